// Main-event stacking of a point series with its Omori-law fit, the
// aftershock productivity by magnitude, and counts along an axis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"

// Reduces a time-ordered point series to binned counts and writes them to a table.
// StackForeAftershocks piles up the events before and after each main event by time lag and hands
// the sums to an Omori fit; AftershockProductivity averages the later events per magnitude bin and
// fits a line to their logarithms; CountEventsAlongAxis makes a plain histogram of one column.
// They count selected rows only, and the first two search the time column by bisection, so its
// rows must be in ascending order.
int QZ_PSdata::StackForeAftershocks(QZ_MultiVarObj* table, bool logLog, const QZ_PSdata* cause) {
  const QZ_PSdataOptions& o = options;
  const double* t = GetColumn(timeColumn);
  const double* x = GetColumn(xColumn);
  const double* y = GetColumn(yColumn);
  if (!table || rowCount == 0 || !t || !x || !y || o.stackGrids < 1 || !(o.stackTimeMax > 0))
    return 0;
  const int nT = o.stackGrids;
  const double dt = double(o.stackTimeMax) / nT;
  // The walks below let a lag of k == nT through, which lands in the spare slots; the totals sf
  // and sa leave it out.
  std::vector<float> fore(std::size_t(nT) + 5, 0.0f), after(std::size_t(nT) + 5, 0.0f),
      centre(std::size_t(nT) + 5, 0.0f);
  for (int i = 0; i < nT; ++i) centre[std::size_t(i)] = float((i + 0.5) * dt);
  // Distances are compared as squares, which needs no root; both limits are inclusive.
  const double r0 = double(options.distanceMin) * options.distanceMin,
               r1 = double(options.distanceMax) * options.distanceMax;
  auto within = [&](int j, double mx, double my) {
    const double dx = x[j] - mx, dy = y[j] - my, d2 = dx * dx + dy * dy;
    return d2 >= r0 && d2 <= r1;
  };
  // Foreshocks: rows first-1 down to 0; aftershocks: rows from `from` on.
  // Rows are in time order, so a lag past the last bin ends either walk.
  auto stack = [&](double tm, double mx, double my, int before, int from) {
    for (int j = before - 1; j >= 0; --j) {
      // The lag is counted backwards from the main event: tm = 10, t = 7.4 and dt = 1 give bin 2.
      const int k = int(std::floor((tm - t[j]) / dt));
      if (k > nT) break;
      if (k >= 0 && IsRowSelected(j) && within(j, mx, my)) fore[std::size_t(k)] += 1;
    }
    for (int j = from; j < rowCount; ++j) {
      const int k = int(std::floor((t[j] - tm) / dt));
      if (k > nT || k < 0) break;
      if (IsRowSelected(j) && within(j, mx, my)) after[std::size_t(k)] += 1;
    }
  };
  int nm = 0;
  const QZ_PSdata& mains = cause ? *cause : *this;
  if (o.mainEventMode == 1) {
    // Turns a day number into the series' time unit by way of seconds: with timeScale = 86400, a
    // main event 3 days after timeOrigin gives t0 = 3.
    const double t0 = (o.mainEventT0 - timeOrigin) * 86400.0 / timeScale;
    // The first row at or after t0 lends its position to the main event and is itself left out of
    // both walks. Without such a row there is nothing to centre on.
    const int m = int(std::lower_bound(t, t + rowCount, t0) - t);
    if (m >= rowCount) return 0;
    stack(t0, x[m], y[m], m, m + 1);
    nm = 1;
  } else {
    const double* mt = mains.GetColumn(mains.timeColumn);
    const double* mx = mains.GetColumn(mains.xColumn);
    const double* my = mains.GetColumn(mains.yColumn);
    const double* mm = mains.GetColumn(mains.magnitudeColumn);
    if (!mt || !mx || !my || !mm) return 0;
    for (int i = 0; i < mains.rowCount; ++i) {
      // Both magnitude limits are inclusive. The windows of several main events may overlap, so
      // one row can be counted more than once.
      if (!mains.IsRowSelected(i) || mm[i] < o.mainMcMin || mm[i] > o.mainMcMax) continue;
      ++nm;
      if (!cause) {
        // Starting on either side of row i keeps the main event out of its own stack.
        stack(mt[i], mx[i], my[i], i, i + 1);
      } else {
        // Target rows at or before the main event are its foreshocks.
        const int split = int(std::upper_bound(t, t + rowCount, mt[i]) - t);
        stack(mt[i], mx[i], my[i], split, split);
      }
    }
  }
  // Guards the divisions by nm below.
  if (nm == 0) return 0;
  long long sf = 0, sa = 0;
  for (int i = 0; i < nT; ++i)
    sf += (long long)fore[std::size_t(i)], sa += (long long)after[std::size_t(i)];
  // Whole-number division drops the remainder: 7 foreshocks over 3 main events are reported as 2.
  const long long nf = sf / nm, na = sa / nm;
  const int fitted =
      logLog ? QZ_Stati::OmoriFitLog(centre.data(), fore.data(), after.data(), nT, nm, float(dt),
                                     o.omoriN0, o.omoriC, o.omoriP, o.omoriModel, table)
             : QZ_Stati::OmoriFit(centre.data(), fore.data(), after.data(), nT, nm, float(dt),
                                  o.omoriN0, o.omoriC, o.omoriP, o.omoriModel, table);
  if (fitted <= 0) return 0;
  // Leaves room for the two lines added below, whatever count the table already carries.
  int h = std::clamp(table->headerCount, 0, QZ_MultiVarObj::kHeaderSlots - 2);
  if (o.mainEventMode == 1)
    table->header[std::size_t(h++)] =
        platform::StrFormat("Main event: at %s", FormatJulianDay(o.mainEventT0, 0).c_str());
  else
    table->header[std::size_t(h++)] =
        platform::StrFormat("Main event:%s, Mm=[%.1f, %.1f], Nm=%d. R[%.0f, %.0f], ",
                            mains.title.c_str(), double(o.mainMcMin), double(o.mainMcMax), nm,
                            double(options.distanceMin), double(options.distanceMax));
  table->header[std::size_t(h++)] = platform::StrFormat(
      "F/A events normalized by Nm: Nf=%lld, Na=%lld, PS: %s", nf, na, title.c_str());
  table->headerCount = h;
  return nm;
}

// T is in the unit of the time column. The table is written only after the fit, so an early return
// leaves it unchanged.
void QZ_PSdata::AftershockProductivity(QZ_MultiVarObj* table, float T, int n) {
  const double* t = GetColumn(timeColumn);
  const double* m = GetColumn(magnitudeColumn);
  if (!table || rowCount == 0 || !t || !m || n < 1) return;
  const double lo = axisMin[magnitudeColumn], hi = axisMax[magnitudeColumn];
  const double dm = (hi - lo) / n;
  if (!(dm > 0)) return;
  std::vector<double> centre(static_cast<std::size_t>(n)), N(std::size_t(n), 0.0);
  std::vector<int> mains(std::size_t(n), 0);
  for (int k = 0; k < n; ++k) centre[std::size_t(k)] = lo + (k + 0.5) * dm;
  // Rows that count (selected, M at or above the axis minimum) as a running
  // total: the later rows within T of row i are those up to the last row
  // at or before t_i + T (rows are in time order, so the first counted row
  // past T ends the walk and every later one lies past T too).
  std::vector<int> counted(std::size_t(rowCount) + 1, 0);
  for (int i = 0; i < rowCount; ++i)
    counted[std::size_t(i) + 1] =
        counted[std::size_t(i)] + (IsRowSelected(i) && m[i] >= lo ? 1 : 0);
  for (int i = 0; i < rowCount; ++i) {
    // An unchanged running total means that row i itself does not count.
    if (counted[std::size_t(i) + 1] == counted[std::size_t(i)]) continue;
    // With lo = 2, hi = 6 and n = 8, dm is 0.5 and M = 3.7 falls in bin 3. M = 6 gives k = 8 and
    // is skipped as a main event, yet still counts as a later event of earlier rows.
    const int k = int((m[i] - lo) / dm);
    if (k < 0 || k >= n) continue;
    mains[std::size_t(k)] += 1;
    const int end = int(std::upper_bound(t + i + 1, t + rowCount, t[i] + T) - t);
    // For i = 4 and end = 9 the difference covers rows 5 to 8, so the event itself is not among
    // its followers.
    N[std::size_t(k)] += counted[std::size_t(end)] - counted[std::size_t(i) + 1];
  }
  std::vector<double> yv(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const std::size_t u = std::size_t(k);
    // Turns the sum into a mean per main event; a bin without main events stays at 0.
    if (mains[u] > 0) N[u] /= mains[u];
    // log10 has no finite value at 0, so such a bin takes 0.00001 instead.
    yv[u] = N[u] > 0 ? std::log10(N[u]) : 0.00001;
  }
  QZ_LineFit fit;
  FitStraightLineRecord(centre.data(), yv.data(), n, nullptr, fit);
  if (!table->Allocate(2, n + 2) || table->rowCapacity < n) return;
  table->columnCount = 2;
  table->dataRowCount = n;
  double** c = table->GetColumns();
  for (int k = 0; k < n; ++k) c[0][k] = centre[std::size_t(k)], c[1][k] = yv[std::size_t(k)];
  table->vars[0].Set(n, lo, hi, "m", " ", 1);
  table->vars[1].Set(n, -1, 2, "N", " ", 2);
  table->header[0] = platform::StrFormat("%s, M> = %4.1f", title.c_str(), lo);
  table->header[1] =
      platform::StrFormat("Aftershock productivity, N=C10^(aM): C=%f(%f), a=%f(%f), Chi2=%f", fit.a,
                          fit.sigmaA, fit.b, fit.sigmaB, fit.chi2);
  table->headerCount = 2;
}

// The limits are read from the column's axis range, and only after GetColumn has accepted the
// index.
void QZ_PSdata::CountEventsAlongAxis(int column, int n, QZ_MultiVarObj* table) {
  const double* v = GetColumn(column);
  if (!table || !v || n < 1 || !table->Allocate(2, n + 2) || table->rowCapacity < n) return;
  table->columnCount = 2;
  table->dataRowCount = n;
  const double lo = axisMin[column], hi = axisMax[column];
  const float dm = float((hi - lo) / n);
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) c[0][i] = lo + dm * (i + 0.5), c[1][i] = 0;
  // An axis without extent skips the division and leaves the counts at 0.
  if (dm > 0)
    for (int r = 0; r < rowCount; ++r) {
      if (!IsRowSelected(r)) continue;
      // floor sends a value just below lo to -1, where a cast to int would round it up into bin 0.
      const double k = std::floor((v[r] - lo) / dm);
      if (k >= 0 && k < n) c[1][int(k)] += 1;
    }
  table->vars[0].Set(n, hi, lo, "H", "m", 2);
  table->vars[1].Set(n, 0, 100, "AE#", " ", 1);
  table->header[0] = platform::StrFormat("Event number along axis:%d", column);
  table->headerCount = 1;
}
