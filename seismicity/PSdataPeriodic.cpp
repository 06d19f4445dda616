// Periodicity tests and spectra of a point series: events by hour of day,
// the seasonal and lunar rates with Schuster's test, the tidal-phase test
// with Schuster's and a binomial test and the load/unload ratio, Schuster's
// probability over a range of trial periods and the pulse density per phase.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Tokens.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"

namespace {
constexpr double kPsPeriodicPi = 3.14159265358979323846;
// Mean length of the Moon's cycle in days, which turns an age into a phase: 14.765 days is half a
// turn.
constexpr double kPsPeriodicMonth = 29.53;

void PsPeriodicDescribe(QZ_MultiVarObj& t, int c, int n, double lo, double hi, const char* name,
                        const char* unit, int xy, int style) {
  t.vars[c].Set(n, lo, hi, name, unit, xy);
  t.vars[c].plotStyle = static_cast<std::int16_t>(style);
}

// Allocates the table for cols x rows (a row or two spare); false when refused.
bool PsPeriodicAllocate(QZ_MultiVarObj& t, int cols, int rows) {
  if (!t.Allocate(cols, rows + 2) || t.rowCapacity < rows) return false;
  t.columnCount = cols;
  t.dataRowCount = rows;
  return true;
}

std::string PsPeriodicSineText(int n, double p, const QZ_SineFit& f) {
  return platform::StrFormat(
      "N=%d, Schuster's test: p=%.4f, n=%.3f(%.3f) *sin(wt %+.3f(%.3f)) %+.3f(%.3f)", n, p,
      f.amplitude, f.amplitudeHW, f.phase, f.phaseHW, f.offset, f.offsetHW);
}

// Calendar days and events both pass through this conversion, so the two tallies of the seasonal
// test share one calendar.
int PsPeriodicDayOfYear(double jd) {
  int y, mo, d, h, mi;
  float s;
  JulianDayToDate(jd, y, mo, d, h, mi, s, 0);
  return DayOfYear(y, mo, d);
}
}  // namespace

// Each event is a unit vector at its phase, and the result is the chance that random phases give a
// resultant at least this long. Ten events at one phase give exp(-100 / 10), about 4.5e-5, while
// evenly spread ones give nearly 1. No events give 1, meaning no evidence of a period.
double QZ_PSdata::SchusterProbability(double sumCos, double sumSin, int n) {
  if (n <= 0) return 1.0;
  return std::exp(-(sumCos * sumCos + sumSin * sumSin) / n);
}

// The time scale turns a stored time into seconds, and 86400 turns those into days after the
// origin. Times in hours have a scale of 3600, so 48 lies two days after it. The row is not
// range-checked.
double QZ_PSdata::RowJulianDay(int row) const {
  return columns[timeColumn][row] * timeScale / 86400.0 + timeOrigin;
}

// Returns the first match when several columns share a name, and -1 when there is none.
int QZ_PSdata::FindColumn(const std::string& name) const {
  for (int c = 0; c < columnCount; ++c)
    if (EqualsNoCase(names[c], name)) return c;
  return -1;
}

// Counts the selected events per slice of the day and divides by the fullest slice, so the highest
// bar is 1. With 24 slices an event at 13:30 has c = 13.5 and falls in slice 13.
void QZ_PSdata::HourOfDayFrequency(QZ_MultiVarObj* table, int n) {
  if (!table || rowCount == 0 || n < 1 || timeColumn < 0 || timeColumn >= columnCount) return;
  const double h = 24.0 / n;
  // The spare elements take an index that rounding pushes up to n; only the first n are plotted.
  std::vector<float> bins(std::size_t(n) + 2, 0.0f);
  int N = 0;
  for (int i = 0; i < rowCount; ++i) {
    if (!IsRowSelected(i)) continue;
    int y, mo, d, hh, mi;
    float s;
    JulianDayToDate(RowJulianDay(i), y, mo, d, hh, mi, s, 0);
    const double c = hh + mi / 60.0 + s / 3600.0;
    const int k = int(std::floor(c / h));
    if (k >= 0 && k <= n) bins[std::size_t(k)] += 1;
    ++N;
  }
  const float top = *std::max_element(bins.begin(), bins.begin() + n);
  if (!PsPeriodicAllocate(*table, 2, n)) return;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    c[0][i] = (i + 0.5) * 24.0 / n;
    c[1][i] = top > 0 ? bins[std::size_t(i)] / top : 0.0;
  }
  PsPeriodicDescribe(*table, 0, n, 0, 24, "Hour of day", "#", 1, 2);
  PsPeriodicDescribe(*table, 1, n, 0, 1, "N. H-Freq", " ", 2, 4);
  table->header[0] = platform::StrFormat("N=%d)", N);
  table->headerCount = 1;
}

// Compares event rates over the year. Counts are divided by the number of calendar days that the
// series spends in each slot, so a season covered twice does not look twice as active. Schuster's
// test, in contrast, uses the single events without this correction.
void QZ_PSdata::SeasonalSchusterTest(QZ_MultiVarObj* table, int n) {
  if (!table || rowCount == 0 || n < 1 || timeColumn < 0 || timeColumn >= columnCount) return;
  const double w = 365.25 / n;
  std::vector<float> days(std::size_t(n) + 2, 0.0f), count(std::size_t(n) + 2, 0.0f);
  // With 12 slots the width is 30.4375 days, so day 365 falls in slot 11 and day 366 of a leap
  // year in slot 12, a spare one that is not plotted.
  auto slot = [&](int doy) { return std::clamp(int(std::floor(doy / w)), 0, n + 1); };
  const double last = RowJulianDay(rowCount - 1);
  // Steps day by day from the time origin, not from the first event, up to the last row, which
  // must therefore be the latest.
  for (double d = timeOrigin; d < last; d += 1.0)
    days[std::size_t(slot(PsPeriodicDayOfYear(d)))] += 1;
  double C = 0, S = 0;
  int N = 0;
  for (int i = 0; i < rowCount; ++i) {
    if (!IsRowSelected(i)) continue;
    const int doy = PsPeriodicDayOfYear(RowJulianDay(i));
    count[std::size_t(slot(doy))] += 1;
    ++N;
    // The phase uses the whole day number, so events of one day share an angle; day 91 is about a
    // quarter turn.
    const double th = doy * 2 * kPsPeriodicPi / 365.25;
    C += std::cos(th);
    S += std::sin(th);
  }
  const double p = SchusterProbability(C, S, N);
  std::vector<float> x(static_cast<std::size_t>(n)), rate(static_cast<std::size_t>(n));
  float ymax = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    // A slot with one day or none keeps its plain count, which also avoids dividing by zero.
    rate[k] = days[k] > 1 ? count[k] / days[k] : count[k];
    ymax = std::max(ymax, rate[k]);
    x[k] = float((i + 0.5) * 2 * kPsPeriodicPi / n);
  }
  QZ_SineFit fit;
  QZ_Stati::FitSine(x.data(), rate.data(), n, &fit);
  if (!PsPeriodicAllocate(*table, 3, n)) return;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    c[0][i] = (i + 0.5) / n;
    c[1][i] = rate[k];
    // Evaluated at the same slot centres in radians that the fit was given, so curve and rates
    // line up.
    c[2][i] = fit.amplitude * std::sin(x[k] + fit.phase) + fit.offset;
  }
  const double hi = ymax > 0 ? ymax : 1.0;
  PsPeriodicDescribe(*table, 0, n, 0, 1, "Time", "1/year", 1, 2);
  PsPeriodicDescribe(*table, 1, n, 0, hi, "Mean daily rate", " ", 2, 4);
  PsPeriodicDescribe(*table, 2, n, 0, hi, "sin()", " ", 2, 2);
  table->header[0] = PsPeriodicSineText(N, p, fit);
  table->headerCount = 1;
}

// Tests the Moon's age at one and at two cycles per month. Two events half a month apart cancel in
// the first sum, giving p1 = 1, but add up in the second, giving p2 = exp(-4 / 2), about 0.14. The
// second test thus shows events gathering at opposite phases, which the first cannot see.
void QZ_PSdata::MoonAgeSchusterTest(QZ_MultiVarObj* table, int n) {
  if (!table || rowCount == 0 || n < 1 || timeColumn < 0 || timeColumn >= columnCount) return;
  const double L = kPsPeriodicMonth, w = L / n;
  std::vector<float> days(std::size_t(n) + 2, 0.0f), count(std::size_t(n) + 2, 0.0f);
  auto age = [](double jd) { return jd - PreviousNewMoon(jd); };
  auto slot = [&](double a) { return int(std::floor(a / w + 0.5)); };
  const double last = RowJulianDay(rowCount - 1);
  for (double d = timeOrigin; d < last; d += 1.0) {
    const int k = slot(age(d));
    if (k >= 0 && k <= n) days[std::size_t(k)] += 1;
  }
  double C1 = 0, S1 = 0, C2 = 0, S2 = 0;
  int N = 0;
  for (int i = 0; i < rowCount; ++i) {
    if (!IsRowSelected(i)) continue;
    const double a = age(RowJulianDay(i));
    const int k = slot(a);
    // A skipped event is left out of N as well as of the sums, as the probability needs both to
    // cover the same events.
    if (k < 0 || k > n) continue;
    count[std::size_t(k)] += 1;
    ++N;
    const double th = a * 2 * kPsPeriodicPi / L;
    C1 += std::cos(th), S1 += std::sin(th);
    C2 += std::cos(2 * th), S2 += std::sin(2 * th);
  }
  const double p1 = SchusterProbability(C1, S1, N), p2 = SchusterProbability(C2, S2, N);
  std::vector<float> freq(static_cast<std::size_t>(n)), x1(static_cast<std::size_t>(n)),
      x2(static_cast<std::size_t>(n));
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    // Rates per day come first, so that ages the series covers more often are not favoured; they
    // are turned into percentages afterwards.
    freq[k] = days[k] > 1 ? count[k] / days[k] : count[k];
    sum += freq[k];
    x1[k] = float((i + 0.5) * 2 * kPsPeriodicPi / n);
    x2[k] = float((i + 0.5) * 4 * kPsPeriodicPi / n);
  }
  float ymax = 0;
  for (float& f : freq) {
    // The shares add up to 100; with no events they are all zero.
    f = sum > 0 ? float(f * 100.0 / sum) : 0.0f;
    ymax = std::max(ymax, f);
  }
  QZ_SineFit f1, f2;
  QZ_Stati::FitSine(x1.data(), freq.data(), n, &f1);
  QZ_Stati::FitSine(x2.data(), freq.data(), n, &f2);
  if (!PsPeriodicAllocate(*table, 4, n)) return;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    c[0][i] = (i + 0.5) / n;
    c[1][i] = freq[k];
    c[2][i] = f1.amplitude * std::sin(x1[k] + f1.phase) + f1.offset;
    c[3][i] = f2.amplitude * std::sin(x2[k] + f2.phase) + f2.offset;
  }
  const double hi = ymax > 0 ? ymax : 1.0;
  PsPeriodicDescribe(*table, 0, n, 0, 1, "Normalized age of Moon", " ", 1, 2);
  PsPeriodicDescribe(*table, 1, n, 0, hi, "Frequency, %", " ", 2, 4);
  PsPeriodicDescribe(*table, 2, n, 0, hi, "sin()", " ", 2, 2);
  PsPeriodicDescribe(*table, 3, n, 0, hi, "sin()", " ", 2, 2);
  table->header[0] = PsPeriodicSineText(N, p1, f1);
  table->header[1] = PsPeriodicSineText(N, p2, f2);
  table->headerCount = 2;
}

// Asks for the flag as well as the column, so a leftover column without the flag does not count as
// having phases.
bool QZ_PSdata::HasTidalPhases() const {
  return rowCount > 0 && hasTidalPhase != 0 && FindColumn("TidePhs") >= 0;
}

// Takes phases in degrees from -180 to 180 and a bin width w in degrees. Width 30 gives 12 bins,
// and phase 0 falls in bin 6. The tests use the single events, so the bin width hardly matters to
// them, while the ratio and the fitted sine come from the binned shares.
void QZ_PSdata::TidalPhaseTest(QZ_MultiVarObj* table, float w) {
  if (!table || rowCount == 0 || !(w > 0) || w > 360) return;
  const int col = FindColumn("TidePhs");
  if (col < 0) return;
  const int nb = int(360.0f / w);
  std::vector<float> bins(std::size_t(nb) + 2, 0.0f);
  double C = 0, S = 0;
  int N = 0, plus = 0;
  for (int i = 0; i < rowCount; ++i) {
    if (!IsRowSelected(i)) continue;
    const double phi = columns[col][i];
    const int k = int(std::floor((phi + 180.0) / w));
    // An event whose phase has no bin is left out of the bins, N and both tests alike.
    if (k < 0 || k >= nb) continue;
    bins[std::size_t(k)] += 1;
    ++N;
    const double r = phi * kPsPeriodicPi / 180.0;
    C += std::cos(r), S += std::sin(r);
    // Counts events within 90 degrees of phase 0. That is half the circle, which is why the
    // binomial test below uses a chance of 0.5.
    if (phi > -90 && phi < 90) ++plus;
  }
  // The two end bins share the phase +-180: both show their mean.
  const float ends = 0.5f * (bins[0] + bins[std::size_t(nb) - 1]);
  // Counts of 4 and 8 both become 6, so the total, and with it the percentages, is unchanged.
  bins[0] = bins[std::size_t(nb) - 1] = ends;
  const double ps = SchusterProbability(C, S, N);
  const double pb = QZ_Stati::BinomialProbability(N, plus, 0.5f);
  double total = 0;
  for (int k = 0; k < nb; ++k) total += bins[std::size_t(k)];
  std::vector<float> freq(static_cast<std::size_t>(nb)), x(static_cast<std::size_t>(nb));
  float ymax = 0;
  for (int k = 0; k < nb; ++k) {
    const std::size_t u = std::size_t(k);
    freq[u] = total > 0 ? float(bins[u] * 100.0 / total) : 0.0f;
    ymax = std::max(ymax, freq[u]);
    // Bin centres in radians starting from -pi, so the fitted phase refers to tidal phase 0 and
    // not to the left edge of the plot.
    x[u] = float((k + 0.5) * 2 * kPsPeriodicPi / nb - kPsPeriodicPi);
  }
  ymax = std::ceil(ymax);
  // Both sums cover the same number of bins; with an odd number the last bin enters neither.
  // Shares of 60 below phase 0 and 40 above give a ratio of 1.5.
  const int half = nb / 2;
  double lower = 0, upper = 0;
  for (int k = 0; k < half; ++k) lower += freq[std::size_t(k)];
  for (int k = half; k < 2 * half; ++k) upper += freq[std::size_t(k)];
  // No events in the upper half: the ratio has no value (0 shown).
  const double lurr = upper > 0 ? lower / upper : 0.0;
  QZ_SineFit fit;
  QZ_Stati::FitSine(x.data(), freq.data(), nb, &fit);
  if (!PsPeriodicAllocate(*table, 3, nb)) return;
  double** c = table->GetColumns();
  for (int k = 0; k < nb; ++k) {
    const std::size_t u = std::size_t(k);
    c[0][k] = w * (k + 0.5) - 180.0;
    c[1][k] = freq[u];
    c[2][k] = fit.amplitude * std::sin(x[u] + fit.phase) + fit.offset;
  }
  const double hi = ymax > 0 ? ymax : 1.0;
  PsPeriodicDescribe(*table, 0, nb, -180, 180, "Tidal phase angle", "degree", 1, 2);
  PsPeriodicDescribe(*table, 1, nb, 0, hi, "Frequency", "%", 2, 4);
  PsPeriodicDescribe(*table, 2, nb, 0, hi, "sin()", "%", 2, 2);
  table->header[0] = platform::StrFormat(
      "N=%d, Schuster/Binomial tests: ps=%.2e, pb=%.2e, Fitting: n=%.3f(%.3f) *sin(wt "
      "%+.3f(%.3f)) %+.3f(%.3f)",
      N, ps, pb, fit.amplitude, fit.amplitudeHW, fit.phase, fit.phaseHW, fit.offset, fit.offsetHW);
  table->header[1] = platform::StrFormat("LURR=%.2f", lurr);
  table->headerCount = 2;
}

// Gives a half-open row range whose times lie within the selection, both limits included. Times 1
// to 5 with limits 2 and 4 give first = 1 and end = 4. It relies on rows in time order and looks
// at time alone, so callers still test each row's own selection.
void QZ_PSdata::SelectedTimeRange(int& first, int& end) const {
  const double* t = GetColumn(timeColumn);
  first = end = 0;
  if (!t) return;
  const double lo = selectionMin[timeColumn], hi = selectionMax[timeColumn];
  // If no row reaches the lower limit, first and end both stay at the row count and the range is
  // empty.
  first = rowCount;
  for (int i = 0; i < rowCount; ++i)
    if (t[i] >= lo) {
      first = i;
      break;
    }
  end = rowCount;
  for (int i = first; i < rowCount; ++i)
    if (t[i] > hi) {
      end = i;
      break;
    }
}

// Computes Schuster's probability for each trial period in the list. A range with first >= end
// stands for the time selection. Fewer than ten rows in the range, counted before the row
// selection is applied, are refused.
bool QZ_PSdata::SchusterSpectrum(QZ_MultiVarObj* table, const std::string& periods, int first,
                                 int end) {
  if (!table) return false;
  QZ_Range range(periods.c_str(), 0);
  const int np = range.count;
  if (np < 1 || !table->Allocate(4, np + 2) || table->rowCapacity < np) return false;
  table->columnCount = 4;
  table->dataRowCount = np;
  double** c = table->GetColumns();
  const double* t = GetColumn(timeColumn);
  if (!t) return false;
  if (first >= end) SelectedTimeRange(first, end);
  first = std::clamp(first, 0, rowCount);
  end = std::clamp(end, 0, rowCount);
  const double pEnd = range.GetValue(np - 1);
  PsPeriodicDescribe(*table, 0, np, 0, pEnd > 0 ? pEnd : 1, "T", timeUnit.c_str(), 1, 2);
  // The lower limit is tiny but not zero, because this axis is logarithmic.
  PsPeriodicDescribe(*table, 1, np, 1e-9, 1, "p", " ", 2, 3);
  PsPeriodicDescribe(*table, 2, np, 1e-9, 1, "95%", " ", 2, 2);
  PsPeriodicDescribe(*table, 3, np, 1e-9, 1, "99%", " ", 2, 2);
  for (int k = 1; k < 4; ++k) table->vars[k].logMode = 1;
  if (end - first < 10) return false;
  // The selected rows of the range, their offsets from the first one.
  std::vector<double> dt;
  // The offsets are gathered once and stay in time order, so each period can find its last event
  // by binary search.
  dt.reserve(std::size_t(end - first));
  for (int i = first; i < end; ++i)
    if (IsRowSelected(i)) dt.push_back(t[i] - t[first]);
  const double span = float(t[end - 1] - t[first]);
  int N = 0;
  for (int j = 0; j < np; ++j) {
    const double P = range.GetValue(j);
    double C = 0, S = 0;
    N = 0;
    // A period of zero or less cannot be folded; it leaves N at 0 and so gets no probability.
    if (P > 0) {
      // Only whole periods are summed, as a part cycle would favour the phases it covers. With a
      // span of 100 and a period of 30, events up to offset 90 count. A period longer than the
      // span leaves only those at offset 0.
      const double stop = std::floor(span / P) * P, w = 2 * kPsPeriodicPi / P;
      // Events come in time order: the sum stops at the first one past the
      // last whole period.
      const int count = int(std::upper_bound(dt.begin(), dt.end(), stop) - dt.begin());
#pragma omp simd reduction(+ : C, S)
      for (int i = 0; i < count; ++i) {
        const double phi = w * dt[std::size_t(i)];
        C += std::cos(phi);
        S += std::sin(phi);
      }
      N = count;
    }
    c[0][j] = P;
    // Without events the value is NaN, not 1, so a period that was not tested differs from one
    // without a signal.
    c[1][j] = N > 0 ? std::exp(-(C * C + S * S) / N) : std::nan("");
    // The levels shrink with the period, so short periods need a smaller p to stand out: at a span
    // of 100, a period of 10 has 0.005 as its 95% level.
    c[2][j] = span > 0 ? 0.05 * P / span : 0.0;
    c[3][j] = span > 0 ? 0.01 * P / span : 0.0;
  }
  // N is the count for the last period in the list; others may have used more or fewer events.
  table->header[0] = platform::StrFormat("p Spectrum of Schuster's test. N=%d", N);
  table->headerCount = 1;
  return true;
}

// Slides a repeating window of length pulse through the period and counts the events inside it at
// each shift. A period of 24 with a step of 0.5 gives 48 shifts. When the pulse is longer than the
// step the windows overlap, so one event counts in several rows.
bool QZ_PSdata::KorrectDensity(QZ_MultiVarObj* table, float period, float pulse, float step) {
  if (!table || !(period > 0) || !(step > 0)) return false;
  const double rowsD = double(period) / step;
  // Tested as a double before the conversion to int, which a huge ratio would overflow. It also
  // bounds the work, since each row scans all events in the range.
  if (rowsD > 1e6) return false;
  const int rows = int(rowsD);
  if (!table->Allocate(2, rows + 2)) return false;
  table->columnCount = 2;
  table->dataRowCount = rows;
  const double* t = GetColumn(timeColumn);
  if (!t) return false;
  int first = 0, end = 0;
  SelectedTimeRange(first, end);
  if (end - first < 10) return false;
  double** c = table->GetColumns();
  double top = 0;
  for (int k = 0; k < rows; ++k) {
    const float h = step * k;
    const double o = t[first] + h;
    int n = 0;
    for (int i = first; i < end; ++i) {
      if (!IsRowSelected(i)) continue;
      const double d = t[i] - o;
      // The floor keeps the remainder at zero or above for events before the shifted start too:
      // with period 10, an event 3 before it has remainder 7.
      if (d - period * std::floor(d / period) < pulse) ++n;
    }
    // The shift is shown as an angle, so a shift of 6 in a period of 24 is 90 degrees.
    c[0][k] = h * 360.0 / period;
    c[1][k] = n;
    top = std::max(top, double(n));
  }
  PsPeriodicDescribe(*table, 0, rows, 0, 360, "Phase", " ", 1, 2);
  PsPeriodicDescribe(*table, 1, rows, 0, top > 0 ? QZ_Math::CeilOneDigitF(float(top)) : 1,
                     "Density", " ", 2, 4);
  table->header[0] =
      platform::StrFormat("Density vs. phase by KORRECT at T=%.2f with pulse of %.2f %s",
                          double(period), double(pulse), timeUnit.c_str());
  table->headerCount = 1;
  return true;
}
