// Calendar-month event counts of a series and their singular spectrum
// analysis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Rounding.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/SSA.h"

namespace {
// Julian day of 00:00 on day 1 of the month in the zone.
double MonthlySsaBoundary(int year, int month, float zone) {
  // The first instant of a month is both its own start and the end of the month before, so
  // consecutive months join without a gap.
  return JulianDayOfDate(year, month, 1, 0, 0, 0.0f, zone);
}
void MonthlySsaNext(int& year, int& month) {
  if (++month > 12) {
    month = 1;
    ++year;
  }
}
}  // namespace

// The window grows with the logarithm of the series length but is capped just below half of it.
// For 120 months the first rule gives 2 * 12 = 24 and the cap 58, so 24; for 10 months they give
// 12 and 3, so 3. Very short series give zero or less.
int QZ_PSdata::MonthlySsaWindow(int months) {
  if (months < 1) return 0;
  const int w = 2 * RoundToInt(2.5 * std::log(double(months)));
  return std::min(w, months / 2 - 2);
}

// Walks the rows once, moving the month on as events pass its end, so rows must be in time order.
// Months without events in between are stored as zeros, keeping the series evenly spaced.
int QZ_PSdata::MonthlyCounts(std::vector<float>& counts, std::vector<float>& times,
                             double& firstBoundary, int& year0, int& month0) const {
  counts.clear();
  times.clear();
  const double* t = GetColumn(timeColumn);
  if (rowCount == 0 || !t) return 0;
  const double tmin = axisMin[std::size_t(timeColumn)], tmax = axisMax[std::size_t(timeColumn)];
  const double days = (tmax - tmin) * timeScale / 86400;
  // A span of more than 100 000 years is not a catalogue: nothing is counted.
  if (!std::isfinite(days) || days < 0 || days > 3.6e7) return 0;
  const std::size_t capacity = std::size_t(days / 30) + 10;
  counts.reserve(capacity);
  times.reserve(capacity);
  auto jd = [&](double v) { return v * timeScale / 86400 + timeOrigin; };
  QZ_DateTime d;
  JulianDayToDateTime(jd(tmin), d, zoneHours);
  int year = d.year, month = d.month;
  year0 = year;
  month0 = month;
  double b0 = MonthlySsaBoundary(year, month, zoneHours);
  MonthlySsaNext(year, month);
  double b1 = MonthlySsaBoundary(year, month, zoneHours);
  firstBoundary = b0;
  float c = 0;
  for (int r = 0; r < rowCount; ++r) {
    if (t[r] < tmin) continue;
    if (t[r] > tmax) break;
    if (!IsRowSelected(r)) continue;
    const double J = jd(t[r]);
    // An event exactly on a boundary stays in the earlier month. The loop may step over several
    // months, storing each.
    while (b1 < J) {
      counts.push_back(c);
      // Mid-month is taken as day 15 from the month's start, in days from the first boundary, so
      // the first entry is 15.
      times.push_back(float(b0 + 15 - firstBoundary));
      c = 0;
      b0 = b1;
      MonthlySsaNext(year, month);
      b1 = MonthlySsaBoundary(year, month, zoneHours);
    }
    c += 1;
  }
  // The month holding the last counted event is stored too.
  if (c > 0) {
    counts.push_back(c);
    times.push_back(float(b0 + 15 - firstBoundary));
  }
  return int(counts.size());
}

// Returns the window length, or 0 when there are fewer than four months or the decomposition
// fails.
int QZ_PSdata::MonthlyCountSSA(QZ_MultiVarObj* table, int mode) {
  if (!table) return 0;
  std::vector<float> counts, times;
  double b0 = 0;
  int year0 = 0, month0 = 0;
  const int N = MonthlyCounts(counts, times, b0, year0, month0);
  int M = MonthlySsaWindow(N);
  QZ_SSA ssa;
  if (N < 4 || ssa.Decompose(counts.data(), N, M, table, mode) <= 0) return 0;
  double** col = table->GetColumns();
  // Column 0 is written after the decomposition, which works on the same table, so that the
  // components are plotted against days.
  for (int i = 0; i < N; ++i) col[0][i] = times[std::size_t(i)];
  table->vars[0].Set(N, 0, times[std::size_t(N - 1)], "Time", "day", 1);
  table->vars[0].plotStyle = 2;
  table->header[0] = platform::StrFormat("SSA component, N=%d, M=%d", N, M);
  table->header[1] = platform::StrFormat("START_TIME: %d/%d/01", year0, month0);
  table->headerCount = 1;
  return M;
}
