// Injection wells of a point series and the event and injection rate tables.
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Rounding.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"
#include "seismicity/Well.h"

// Keeps the injection wells of a series and builds tables that pair event counts with injected
// volume, by calendar month or by bins of fixed length. Both tables size their columns from the
// number of active wells, then ask for the rate and volume of those wells row by row, in list
// order. Event times are column values, turned into Julian days through timeScale (seconds per
// unit) and timeOrigin before the wells are asked. The event loops stop at the first time above
// the axis maximum, so the time column must ascend.
int QZ_PSdata::AddWellFromFile(const std::string& path, const QZ_WellProjection& projection,
                               double referenceTime, std::string* error) {
  auto well = std::make_unique<QZ_Well>();
  if (!well->ReadFile(path, projection, referenceTime > 0 ? referenceTime : timeOrigin)) {
    if (error) *error = well->LastError();
    return 0;
  }
  return AddWell(std::move(well));
}

// Takes ownership of the well. A null pointer adds nothing, and the list size comes back either
// way, so the result alone does not tell whether a well was added.
int QZ_PSdata::AddWell(std::unique_ptr<QZ_Well> well) {
  if (well) wells.push_back(std::move(well));
  return int(wells.size());
}

// The test must match the one in WellRates: the tables reserve two columns per well counted here,
// and WellRates writes two values per well it does not skip.
int QZ_PSdata::CountActiveWells() const {
  int n = 0;
  for (const auto& w : wells) n += w->selected > 0;
  return n;
}

// Writes mean rate, then volume, for each active well and returns the number of values, so out
// needs room for twice CountActiveWells. A volume of 300 over 30 days gives rate 10; an empty or
// reversed interval gives rate 0.
int QZ_PSdata::WellRates(double t1, double t2, double* out) const {
  int k = 0;
  for (const auto& w : wells) {
    if (w->selected <= 0) continue;
    double v = 0;
    w->InjectedVolume(t1, t2, v);
    out[k++] = t2 > t1 ? v / (t2 - t1) : 0;
    out[k++] = v;
  }
  return k;
}

// A negative k selects the current pointFunction. If the index is still outside 0 to 23, vmin and
// vmax keep what the caller put there.
void QZ_PSdata::GetFunctionRange(float& vmin, float& vmax, int k) const {
  if (k < 0) k = pointFunction;
  if (k < 0 || k >= 24) return;
  vmin = statItems[k].min, vmax = statItems[k].max;
}

void QZ_PSdata::SetFunctionRange(float vmin, float vmax, int k) {
  if (k < 0) k = pointFunction;
  if (k < 0 || k >= 24) return;
  statItems[k].min = vmin, statItems[k].max = vmax;
}

namespace {

double PsWellMonthStart(int y, int m, float zone) {
  return JulianDayOfDate(y, m, 1, 0, 0, 0.0f, zone);
}
// December rolls over into the next year: 2020, 12 becomes 2021, 1.
void PsWellNextMonth(int& y, int& m) {
  if (++m > 12) m = 1, ++y;
}

}  // namespace

// Columns 0 to 4 hold year, month, mid-month time, count and running count. Each active well adds
// a rate and a running volume, and two or more wells add a pair of totals. Three wells give K =
// 13: wells in 5 to 10, totals in 11 and 12.
void QZ_PSdata::MonthlyRates(QZ_MultiVarObj* table) {
  const double* t = GetColumn(timeColumn);
  if (!table || !t || rowCount < 1) return;
  const int nW = CountActiveWells();
  const int K = 2 * nW + 5 + (nW >= 2 ? 2 : 0);
  const double tmin = axisMin[timeColumn], tmax = axisMax[timeColumn];
  // Months are estimated at 30 days each with 100 spare rows, which covers the partial months at
  // both ends. The negated comparison also rejects a NaN span.
  const double months = (tmax - tmin) * timeScale / 86400.0 / 30.0 + 100;
  if (!(months < 1e6) || !table->Allocate(K, int(months))) return;
  const int capacity = table->rowCapacity;
  double** c = table->GetColumns();
  auto jd = [this](double v) { return v * timeScale / 86400.0 + timeOrigin; };
  const double jd0 = jd(tmin);
  int y, m, d, h, mi;
  float sec;
  JulianDayToDate(jd0, y, m, d, h, mi, sec, zoneHours);
  // The first row covers the whole calendar month that holds tmin, so its midpoint can lie before
  // jd0: with tmin 19 days into a 30-day month, column 2 gets 15 - 19 = -4.
  double b0 = PsWellMonthStart(y, m, zoneHours);
  int ny = y, nm = m;
  PsWellNextMonth(ny, nm);
  double b1 = PsWellMonthStart(ny, nm, zoneHours);
  std::vector<double> scratch(2 * nW + 2);
  int count = 0, sum = 0, r = 0;
  // Writes the open month as row r, then opens the next one. count restarts while sum runs on, and
  // each well's volume adds to the row above. On a full table it returns without moving the month
  // on, so a loop around it must test r as well.
  auto close = [&]() {
    if (r >= capacity) return;
    c[0][r] = y, c[1][r] = m, c[2][r] = (b0 + b1) / 2 - jd0, c[3][r] = count, c[4][r] = sum;
    if (nW) {
      WellRates(b0, b1, scratch.data());
      for (int j = 0; j < nW; ++j) {
        c[5 + 2 * j][r] = scratch[2 * j];
        c[6 + 2 * j][r] = (r ? c[6 + 2 * j][r - 1] : 0) + scratch[2 * j + 1];
      }
    }
    count = 0, ++r;
    y = ny, m = nm;
    PsWellNextMonth(ny, nm);
    b0 = b1, b1 = PsWellMonthStart(ny, nm, zoneHours);
  };
  for (int i = 0; i < rowCount; ++i) {
    if (t[i] < tmin) continue;
    if (t[i] > tmax) break;
    if (!IsRowSelected(i)) continue;
    // Every month that ended before this event is closed first, so months without events still get
    // a row, with count 0 and their injection.
    const double J = jd(t[i]);
    while (b1 < J && r < capacity) close();
    ++count, ++sum;
  }
  // The month of the last counted event is still open here; later months up to tmax get no row.
  close();
  const int rows = r;
  double maxCount = 0, maxRate = 0;
  for (int i = 0; i < rows; ++i) {
    maxCount = std::max(maxCount, c[3][i]);
    double total = 0, totalVol = 0;
    for (int j = 0; j < nW; ++j) {
      maxRate = std::max(maxRate, c[5 + 2 * j][i]);
      total += c[5 + 2 * j][i], totalVol += c[6 + 2 * j][i];
    }
    if (nW >= 2) {
      c[K - 2][i] = total, c[K - 1][i] = totalVol;
      maxRate = std::max(maxRate, total);
    }
  }
  table->columnCount = K;
  table->dataRowCount = rows;
  table->vars[0].Set(rows, 1900, 2100, "yyyy", "", 0);
  table->vars[1].Set(rows, 1, 12, "mm", "", 0);
  table->vars[2].Set(rows, 0, CeilToInt(rows ? c[2][rows - 1] : 0) + 15, "Time", "day", 1);
  table->vars[3].Set(rows, 0, maxCount, "Evt Rate", "1/Mon", 2);
  table->vars[3].plotStyle = 4;
  table->vars[4].Set(rows, 0, QZ_Math::CeilOneDigitF(float(sum)), "Sum", " ", 2);
  // Column K - 1 is the total volume with several wells and the well's own volume with one.
  // Without wells K is 5 and that column is the event sum, hence the test.
  const double lastSum = rows && K > 5 ? c[K - 1][rows - 1] : 0;
  for (int j = 0; j < nW + (nW >= 2 ? 1 : 0); ++j) {
    table->vars[5 + 2 * j].Set(rows, 0, maxRate, "Inj Rate", "1/Mon", 0);
    table->vars[6 + 2 * j].Set(rows, 0, QZ_Math::CeilOneDigitF(float(lastSum)), "Sum", " ", 2);
  }
  table->header[0] = platform::StrFormat("Data: %s\n", title.c_str());
  table->header[1] = "START_TIME: " + FormatJulianDay(jd0, zoneHours);
  table->headerCount = 1;
}

// e is the bin length in days. Columns 0 to 3 hold bin middle, count, change from the bin before
// and running count; the well pairs start at column 4.
void QZ_PSdata::IntervalRates(QZ_MultiVarObj* table, float e) {
  const double* t = GetColumn(timeColumn);
  if (!table || !t || rowCount < 1 || !(e > 0)) return;
  const int nW = CountActiveWells();
  const int K = 2 * nW + (nW > 1 ? 6 : 4);
  const double tmin = axisMin[timeColumn], tmax = axisMax[timeColumn];
  // Bins per unit of the time column. With times in days and e = 7, a span of 30 gives ceil(4.29)
  // = 5 bins, and an event 15 days after tmin falls in bin floor(2.14) = 2.
  const double f = timeScale / 86400.0 / e;
  const double bins = std::ceil((tmax - tmin) * f);
  if (!(bins < 5e7)) return;
  int nb = std::max(1, int(bins));
  // The table keeps its block when that holds the bins, else grows to them.
  const int rowsWanted = std::max(table->rowCapacity, nb + 10);
  if (!table->Allocate(K, rowsWanted)) return;
  nb = std::min(nb, table->rowCapacity - 10);
  double** c = table->GetColumns();
  // The counts are added up in place, so earlier contents must be cleared first.
  for (int k = 0; k < K; ++k) std::fill(c[k], c[k] + nb, 0.0);
  for (int i = 0; i < rowCount; ++i) {
    if (t[i] < tmin) continue;
    if (t[i] > tmax) break;
    const double k = std::floor((t[i] - tmin) * f);
    if (k >= 0 && k < nb) c[1][int(k)] += 1;
  }
  const double jdMin = tmin * timeScale / 86400.0 + timeOrigin;
  std::vector<double> scratch(2 * nW + 2);
  double maxCount = 0;
  for (int i = 0; i < nb; ++i) {
    c[0][i] = e * (i + 0.5);
    c[2][i] = c[1][i] - (i ? c[1][i - 1] : 0);
    c[3][i] = c[1][i] + (i ? c[3][i - 1] : 0);
    maxCount = std::max(maxCount, c[1][i]);
    if (!nW) continue;
    const double A = e * double(i) + jdMin;
    WellRates(A, A + e, scratch.data());
    double total = 0, totalVol = 0;
    for (int j = 0; j < nW; ++j) {
      // WellRates gives volume per day; times e it is volume per bin, as the unit text says. A
      // rate of 10 in 7-day bins is stored as 70.
      c[4 + 2 * j][i] = e * scratch[2 * j];
      c[5 + 2 * j][i] = (i ? c[5 + 2 * j][i - 1] : 0) + scratch[2 * j + 1];
      total += c[4 + 2 * j][i], totalVol += c[5 + 2 * j][i];
    }
    if (nW > 1) c[2 * nW + 4][i] = total, c[2 * nW + 5][i] = totalVol;
  }
  double maxRate = 0, maxSum = 0;
  // The last two columns are the totals, or the single well's own pair. Without wells they would
  // be event columns 2 and 3, hence the test of nW.
  for (int i = 0; i < nb && nW; ++i)
    maxRate = std::max(maxRate, c[K - 2][i]), maxSum = std::max(maxSum, c[K - 1][i]);
  const double R1 = QZ_Math::CeilOneDigit(maxCount);
  const bool whole = e == std::floor(e);
  const std::string countUnit = e == 1  ? std::string("1/day")
                                : whole ? platform::StrFormat("1/%.0fday", e)
                                        : platform::StrFormat("1/%.1fday", e);
  const std::string volUnit =
      e == 1 ? std::string("m^3/day") : platform::StrFormat("m^3/%.0fday", e);
  table->columnCount = K;
  table->dataRowCount = nb;
  table->vars[0].Set(nb, 0, e * nb, "Time", "day", 1);
  table->vars[1].Set(nb, 0, R1, "Evt Rate", countUnit.c_str(), 2);
  table->vars[1].plotStyle = 4;
  table->vars[2].Set(nb, 0, R1, "dRate", countUnit.c_str(), 2);
  table->vars[2].plotStyle = 4;
  table->vars[3].Set(nb, 0, QZ_Math::CeilOneDigit(nb ? c[3][nb - 1] : 0), "Evt Sum", " ", 2);
  for (int j = 0; j < nW + (nW > 1 ? 1 : 0); ++j) {
    table->vars[4 + 2 * j].Set(nb, 0, QZ_Math::CeilOneDigit(maxRate), "Inj Rate", volUnit.c_str(),
                               0);
    table->vars[5 + 2 * j].Set(nb, 0, QZ_Math::CeilOneDigit(maxSum), "Inj Sum", "m^3", 2);
  }
  const QZ_StatSummary st = QZ_Stati::SimpleStatistics(c[1], nb);
  table->header[0] =
      e > 1 ? platform::StrFormat("Data: %s;  %.0f-daily frequency\n", title.c_str(), e)
            : platform::StrFormat("Data: %s;  daily frequency\n", title.c_str());
  table->header[1] = platform::StrFormat(
      "Statistics: Mean=%.4f, 5-95 percent confidence interval=(%.4f, %.4f), StdVar=%.4f, "
      "StdDev=%.4f \n",
      st.mean, st.meanLower, st.meanUpper, std::sqrt(std::max(0.0, st.variance)), st.stdDev);
  table->header[2] = "START_TIME: " + FormatJulianDay(jdMin, zoneHours);
  table->headerCount = 2;
}
