// Critical-point fits of normalised cumulative energy and the self-similar
// extrapolation of the relative energy rate.
#include "seismicity/PointProcCPB.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "numerics/Rand.h"
#include "seismicity/Etas.h"
#include "seismicity/Stati.h"

namespace pointproc_cpb {

// Fits power-law and log-periodic models to cumulative energy approaching a critical time tc and
// extends the curves past the fitted data. One path normalises time and energy and fits three
// models against the fraction of time left. The other fits the relative energy rate before Tk with
// tc as a free parameter, once or on many noisy copies. The residual functions take their data
// from the fit kit's shared buffers, not from arguments. Parameter arrays hold the values first,
// then as many half-widths.
double PowerLawAt(double x, const double* q) {
  double a[4] = {x, q[0], q[1], q[2]};
  return QZ_Funct::PowerLaw(a);
}
// The curve functions take a single array, x first and the parameters after it. Just five values
// of q are read, so a longer parameter array with tc at index 5 can be passed as it is.
double LogPeriodicAt(double x, const double* q) {
  double a[6] = {x, q[0], q[1], q[2], q[3], q[4]};
  return QZ_Funct::LogPeriodic(a);
}
double NgsAt(double x, const double* q) {
  double a[6] = {x, q[0], q[1], q[2], q[3], q[4]};
  return QZ_Funct::LogPeriodicExp(a);
}
// Must stay the derivative in x of the curve in NgsAt: the relative-rate code divides the two to
// get the logarithmic slope.
double NgsDerivativeAt(double x, const double* q) {
  double a[6] = {x, q[0], q[1], q[2], q[3], q[4]};
  return QZ_Funct::LogPeriodicExp2(a);
}

// Shown after "BIC=": n ln(RSS/n) + k ln n of the fit, RSS from the
// residual variance (the sum of squares over n - k).
double Bic(double variance, int n, int k) {
  // Too few points, or a variance that is zero, negative or NaN, would leave the logarithm
  // undefined; 0 is returned instead.
  if (n <= k || !(variance > 0)) return 0;
  // Undoes the division by n - k. Variance 0.01 with n = 100 and k = 3 gives rss = 0.97 and a
  // result of 100 ln(0.0097) + 3 ln(100), about -449.7.
  const double rss = variance * (n - k);
  return n * std::log(rss / n) + k * std::log(double(n));
}

// Writes data minus model for m points. The parameters are widened to double before the model is
// called, and at most six are copied, the size of q.
template <typename F>
void ResidualsOf(int m, int k, const float* p, float* r, F model) {
  const std::vector<float>& x = QZ_FitKit::BufferX();
  const std::vector<float>& y = QZ_FitKit::BufferY();
  double q[6];
  for (int j = 0; j < k && j < 6; ++j) q[j] = p[j];
  for (int i = 0; i < m; ++i)
    r[i] = float(double(y[std::size_t(i)]) - model(double(x[std::size_t(i)]), q));
}

// The relative rate r_i = (dE/dt)_i / E_i of the derivative column of E
// against t.
std::vector<double> RelativeRate(const double* t, const double* E, int n,
                                 std::vector<double>* rate = nullptr) {
  std::vector<double> d(static_cast<std::size_t>(n), 0.0), r(static_cast<std::size_t>(n), 0.0);
  // The slope between two points, taken as 0 when their times coincide so that simultaneous events
  // do not divide by zero.
  auto q = [&](int a, int b) { return t[b] != t[a] ? (E[b] - E[a]) / (t[b] - t[a]) : 0.0; };
  if (n >= 2) {
    // The ends use their one neighbouring slope, inner points the mean of both. For t = 0, 1, 3
    // and E = 0, 2, 8 the slopes are 2 and 3, so d = 2, 2.5, 3. A single point keeps rate 0.
    d[0] = q(0, 1);
    for (int j = 1; j < n - 1; ++j) d[std::size_t(j)] = (q(j, j + 1) + q(j - 1, j)) * 0.5;
    d[std::size_t(n - 1)] = q(n - 2, n - 1);
  }
  // The small addend keeps the quotient finite where the cumulative energy is still 0.
  for (int i = 0; i < n; ++i) r[std::size_t(i)] = d[std::size_t(i)] / (E[i] + 1e-8);
  if (rate) *rate = d;
  return r;
}

// Counts the leading points before Tk, so t must ascend. The cap at n - 1 makes the result usable
// as an index too, the first point left out of the fit: for times 1 to 10, Tk = 6 gives 5 and Tk =
// 20 gives 9.
int FitCount(const double* t, int n, double Tk) {
  int k = 0;
  while (k < n && t[k] < Tk) ++k;
  return std::min(k, n - 1);
}

// The NGS relative-rate fit over the first m points: p = a, b, c, alfa,
// omg, tc (then six half-widths). The residual variance.
double FitRelativeRate(const double* t, const double* r, int m, double Tk, double* p) {
  // The start for tc lies beyond Tk, and so, for positive Tk, beyond all fitted times, where the
  // residual is defined. p needs room for twelve values.
  const double start[6] = {0.02, 0.1, -6.0, 0.8, 3.0, 1.2 * Tk};
  std::copy(start, start + 6, p);
  std::fill(p + 6, p + 12, 0.0);
  // Six parameters need at least seven points to leave a degree of freedom. With fewer, p keeps
  // the start values and zero half-widths.
  if (m < 7) return -1;
  return QZ_Stati::FitNonlinear(t, r, m, CpbRelativeRateResiduals, p, 6);
}

}  // namespace pointproc_cpb

void CpbPowerLawResiduals(int m, int n, const float* p, float* residual) {
  pointproc_cpb::ResidualsOf(m, n, p, residual, pointproc_cpb::PowerLawAt);
}
void CpbLogPeriodicResiduals(int m, int n, const float* p, float* residual) {
  pointproc_cpb::ResidualsOf(m, n, p, residual, pointproc_cpb::LogPeriodicAt);
}
void CpbLogPeriodicExpResiduals(int m, int n, const float* p, float* residual) {
  pointproc_cpb::ResidualsOf(m, n, p, residual, pointproc_cpb::NgsAt);
}
// With E proportional to f(x) and x = (tc - t) / tc, dE/dt / E equals -f'(x) / (f(x) tc). The
// residual is therefore r tc + f'/f, which is zero for a perfect model.
void CpbRelativeRateResiduals(int m, int n, const float* p, float* residual) {
  const std::vector<float>& t = QZ_FitKit::BufferX();
  const std::vector<float>& r = QZ_FitKit::BufferY();
  double q[5];
  for (int j = 0; j < 5; ++j) q[j] = p[j];
  // With five parameters the critical time is fixed at 1; a sixth one makes it free.
  const double tc = n > 5 ? p[5] : 1.0;
  for (int i = 0; i < m; ++i) {
    const double x = (tc - t[std::size_t(i)]) / tc;
    // Times at or past a positive tc, and NaN, get a huge residual, which drives the fit away from
    // a tc inside the data.
    if (!(x >= 1e-18)) {
      residual[i] = 1e10f;
      continue;
    }
    const double f = pointproc_cpb::NgsAt(x, q), df = pointproc_cpb::NgsDerivativeAt(x, q);
    // Dividing by x weights points by their closeness to tc: at tc = 10, t = 9 gives x = 0.1 and
    // ten times the weight of t = 0.
    const double v = (double(r[std::size_t(i)]) * tc + (f != 0 ? df / f : 1e10)) / x;
    // Keeps the value finite and bounded, as one infinite or NaN residual would spoil the whole
    // sum of squares.
    residual[i] = std::isfinite(v) ? float(std::clamp(v, -1e10, 1e10)) : 1e10f;
  }
}

// Overwrites the caller's t and E with their normalised values, but not when it returns 0 from the
// checks at the top. The curve is then sampled on the grid given by range and handed to
// FitCriticalPoint.
int QZ_PointProc_CPB::NormalizedEnergyCurves(double* t, double* E, int n, double t0, double tc,
                                             double E0, double Ec, const std::string& range,
                                             QZ_MultiVarObj* table) {
  if (!t || !E || n < 1 || !table || tc == t0 || Ec == E0) return 0;
  QZ_Range r(range, 10000);
  if (r.count < 2 || !table->Allocate(8, r.count + 10)) return 0;
  // Time becomes 1 at t0 and 0 at tc, energy 0 at E0 and 1 at Ec. With t0 = 2000 and tc = 2010, t
  // = 2005 becomes 0.5, so ascending times turn into descending values.
  for (int i = 0; i < n; ++i) t[i] = (tc - t[i]) / (tc - t0), E[i] = (E[i] - E0) / (Ec - E0);
  double** c = table->GetColumns();
  const int m = r.count;
  for (int k = 0; k < m; ++k) {
    const double x = r.GetValue(k);
    c[0][k] = x;
    c[1][k] = 0;
    // As t now descends, the first match is the earliest event at or after the time x stands for.
    // The tolerance lets an event exactly on a grid point match despite rounding.
    for (int i = 0; i < n; ++i)
      if (t[i] - 1e-8 <= x) {
        c[1][k] = E[i];
        break;
      }
  }
  // Grid points that no event reached still hold 0; they take the value of the row below. 0, 0.8,
  // 0.5 becomes 0.8, 0.8, 0.5, so the column never rises with the row number.
  for (int k = m - 2; k >= 0; --k) c[1][k] = std::max(c[1][k], c[1][k + 1]);
  QZ_Var1D* v = table->GetVariables();
  // The axis runs from 1 down to 0 so that time advances towards tc.
  v[0].Set(m, 1, 0, "(tc-t)/tc", "", 1);
  v[1].Set(m, 0, 1, "E(t)/E(tc)", "", 2);
  // Both counts must be set before FitCriticalPoint, which refuses fewer than two columns and
  // takes its number of points from dataRowCount.
  table->columnCount = 2;
  table->dataRowCount = m;
  const int cols = FitCriticalPoint(table);
  table->header[0] = EtasText("T(%.2f, %.2f)", t0, tc);
  return cols;
}

int QZ_PointProc_CPB::FitCriticalPoint(QZ_MultiVarObj* table) {
  using namespace pointproc_cpb;
  if (!table || table->columnCount < 2 || table->GetColumnCapacity() < 8) return 0;
  const int m = table->dataRowCount;
  double** c = table->GetColumns();
  const double* x = c[0];
  const double* y = c[1];
  // Three start values, with the upper half of the array left for the half-widths that the header
  // prints in brackets. The two five-parameter fits below use arrays of ten in the same way.
  double amr[6] = {1.0, -1.0, 0.3};
  const double vA = QZ_Stati::FitNonlinear(x, y, m, CpbPowerLawResiduals, amr, 3);
  double rgs[10] = {-0.971, 0.05, 2.36, 0.3, 3.0};
  const double vR = QZ_Stati::FitNonlinear(x, y, m, CpbLogPeriodicResiduals, rgs, 5);
  double ngs[10] = {0.02, 0.1, -6.0, 0.8, 3.0};
  const double vN = QZ_Stati::FitNonlinear(x, y, m, CpbLogPeriodicExpResiduals, ngs, 5);
  for (int k = 0; k < m; ++k) {
    c[2][k] = PowerLawAt(x[k], amr);
    c[3][k] = LogPeriodicAt(x[k], rgs);
    c[4][k] = NgsAt(x[k], ngs);
  }
  QZ_Var1D* v = table->GetVariables();
  v[2].Set(m, 0, 1, "AMR", "", 2);
  v[3].Set(m, 0, 1, "NGS", "", 2);
  v[4].Set(m, 0, 1, "SM_NGS", "", 2);
  table->columnCount = 5;
  table->header[1] = EtasText("AMR: A=%.2f(%.2f), B=%.2f(%.2f), m=%.2f(%.2f), BIC=%.2f", amr[0],
                              amr[3], amr[1], amr[4], amr[2], amr[5], Bic(vA, m, 3));
  table->header[2] = EtasText(
      "RGS: a1=%.2f(%.2f), a2=%.2f(%.2f), fai=%.2f(%.2f), alfa=%.2f(%.2f), omg=%.2f(%.2f), "
      "BIC=%.2f",
      rgs[0], rgs[5], rgs[1], rgs[6], rgs[2], rgs[7], rgs[3], rgs[8], rgs[4], rgs[9],
      Bic(vR, m, 5));
  table->header[3] = EtasText(
      "Self-similar extrapolation of NGS: a=%.2f(%.2f), b=%.2f(%.2f), b=%.2f(%.2f), "
      "alfa=%.2f(%.2f), omg=%.2f(%.2f), BIC=%.2f",
      ngs[0], ngs[5], ngs[1], ngs[6], ngs[2], ngs[7], ngs[3], ngs[8], ngs[4], ngs[9],
      Bic(vN, m, 5));
  // Turns the two amplitudes into modulus and phase: a = 0.02 and b = 0.1 give Ro = 0.10 and Fai =
  // 0.20. The phase width is the shift when a grows and b shrinks by its half-width; for widths
  // 0.01 and 0.02 that is atan(0.03 / 0.08) - 0.20 = 0.16.
  const double Ro = std::hypot(ngs[0], ngs[1]), Fai = std::atan(ngs[0] / ngs[1]);
  table->header[4] = EtasText(" Ro=%.2f(%.2f), Fai=%.2f(%.2f)", Ro, std::hypot(ngs[5], ngs[6]), Fai,
                              std::atan((ngs[0] + ngs[5]) / (ngs[1] - ngs[6])) - Fai);
  table->headerCount = 5;
  // columnCount is 5 at this point, and the code below relies on the two slopes landing in columns
  // 5 and 6, in this order.
  table->AddDerivativeColumn(1);
  table->AddDerivativeColumn(4);
  for (int k = 0; k < m; ++k) c[7][k] = NgsDerivativeAt(x[k], ngs);
  table->columnCount = 8;
  float top = 0;
  for (int col = 5; col <= 7; ++col)
    for (int k = 0; k < m; ++k) {
      // Energy grows as x falls, so the slopes in x are negative; the change of sign shows them as
      // positive rates. Column 7 shares the axis but does not help set its top.
      c[col][k] = -c[col][k];
      if (col < 7) top = std::max(top, float(c[col][k]));
    }
  const char* names[3] = {"dE/dx", "dSM_NGS/dx", "df/dx"};
  for (int col = 5; col <= 7; ++col)
    v[col].Set(m, 0, EtasRoundUpOneDigit(std::max(top, 0.0f)), names[col - 5], "", 2);
  return 8;
}

// Fits the points before Tk only, then evaluates the curve at all n times, so that the later
// points show how well the extrapolation holds.
int QZ_PointProc_CPB::SelfSimilarExtrapolationNGS(const double* t, const double* E, int n,
                                                  double Tk, QZ_MultiVarObj* table) {
  using namespace pointproc_cpb;
  if (!t || !E || n < 2 || !table || !table->Allocate(8, n + 10)) return 0;
  std::vector<double> d;
  const std::vector<double> r = RelativeRate(t, E, n, &d);
  const int nf = FitCount(t, n, Tk);
  double p[12];
  FitRelativeRate(t, r.data(), nf, Tk, p);
  const double tc = p[5];
  double** c = table->GetColumns();
  // Times at or past tc are held just below it, since the model needs a positive x.
  auto fAt = [&](double ti) {
    const double tt = std::min(ti, tc - 1e-8);
    return NgsAt((tc - tt) / tc, p);
  };
  // The fit fixes just the shape of the curve, as a relative rate has no amplitude. The factor
  // makes the curve meet the data at the first point left out: E = 50 where f = 0.4 gives 125.
  const double scale = fAt(t[nf]) != 0 ? E[nf] / fAt(t[nf]) : 1.0;
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < n; ++i) {
    const double tt = std::min(t[i], tc - 1e-8), x = (tc - tt) / tc;
    c[0][i] = t[i], c[1][i] = E[i], c[2][i] = d[std::size_t(i)], c[3][i] = r[std::size_t(i)];
    c[4][i] = NgsAt(x, p) * scale;
    const double f = NgsAt(x, p);
    // The mismatch the fit minimises, without its 1 / x weight, so values near 0 mean agreement.
    c[5][i] = r[std::size_t(i)] * tc + (f != 0 ? NgsDerivativeAt(x, p) / f : 0.0);
    lo = std::min(lo, c[5][i]), hi = std::max(hi, c[5][i]);
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, t[0], t[n - 1] > t[0] ? t[n - 1] : t[0] + 1, "t", timeUnitText.c_str(), 1);
  v[1].Set(n, 0, E[n - 1] > 0 ? E[n - 1] : 1, "E(t)", "", 2);
  v[2].Set(n, 0, 1, "dE/dt", "", 2);
  v[2].ComputeRange();
  v[3].Set(n, 0, 1, "dE/dt/E", "", 2);
  v[3].ComputeRange();
  v[4].Set(n, 0, E[n - 1] > 0 ? E[n - 1] : 1, "E.P.", "", 2);
  v[5].Set(n, lo, hi > lo ? hi : lo + 1, "Eerr", "", 2);
  table->columnCount = 6;
  table->dataRowCount = n;
  table->header[0] = EtasText("Tk=%.2f", Tk);
  table->header[1] = EtasText(
      "Self-similar extrapolation of NGS: a=%.2f(%.2f), b=%.2f(%.2f), c=%.2f(%.2f), "
      "alfa=%.2f(%.2f), omg=%.2f(%.2f), tc=%.2f(%.2f)",
      p[0], p[6], p[1], p[7], p[2], p[8], p[3], p[9], p[4], p[10], p[5], p[11]);
  const double Ro = std::hypot(p[0], p[1]), Fai = std::atan(p[0] / p[1]);
  table->header[2] = EtasText(" Ro=%.2f(%.2f), Fai=%.2f(%.2f)", Ro, std::hypot(p[6], p[7]), Fai,
                              std::atan((p[0] + p[6]) / (p[1] - p[7])) - Fai);
  table->headerCount = 3;
  return 6;
}

namespace pointproc_cpb {

// The Monte-Carlo runs of both extrapolations: each row of `params` holds
// k, Ro, Fai, c, alfa, omg, tc; extrapolated (when curves is given) into
// columns 5.. along the extended axis ext of length L. The noise of the
// last run stays in noise.
void MonteCarloRuns(const double* t, const double* E, int n, double Tk, int nMC, double err,
                    std::vector<std::vector<double>>& params, const std::vector<double>* ext,
                    QZ_MultiVarObj* curves, std::vector<double>& noise, int& longest) {
  std::vector<double> d;
  const std::vector<double> r = RelativeRate(t, E, n, &d);
  // The same points are used in each run, so the spread of the parameters comes from the noise
  // alone.
  const int nf = FitCount(t, n, Tk);
  SeedRandomGenerators();
  QZ_Rand_Uni uni(-err, err);
  noise.assign(std::size_t(n), 0.0);
  std::vector<double> rn(static_cast<std::size_t>(n));
  params.assign(std::size_t(nMC), std::vector<double>(7, 0.0));
  longest = 0;
  for (int k = 0; k < nMC; ++k) {
    // Fresh uniform noise within err on either side for each run, added to the relative rate and
    // not scaled by it.
    uni.Generate(noise.data(), n);
    for (int i = 0; i < n; ++i)
      rn[std::size_t(i)] = d[std::size_t(i)] / E[i] + noise[std::size_t(i)];
    double p[12];
    FitRelativeRate(t, rn.data(), nf, Tk, p);
    const double tc = p[5];
    params[std::size_t(k)] = {
        double(k), std::hypot(p[0], p[1]), std::atan(p[0] / p[1]), p[2], p[3], p[4], tc};
    if (curves && ext) {
      // Each run owns one column, so the caller must have allocated 5 + nMC columns and as many
      // rows as ext has entries.
      double* col = curves->GetColumns()[5 + k];
      const int L = int(ext->size());
      int rows = L;
      for (int i = 0; i < L; ++i) {
        const double ti = (*ext)[std::size_t(i)];
        // The curve ends just before this run's tc. For times 1 to 9 and tc = 6.5 six values are
        // written, and the column's own row count is set to 6 because the cells below are not
        // filled.
        if (tc - ti < 1e-5) {
          rows = i;
          break;
        }
        col[i] = NgsAt((tc - ti) / tc, p);
      }
      curves->GetColumnVar(5 + k)->Set(rows, 0, 1, "E.P.", "", 2);
      curves->GetColumnVar(5 + k)->ComputeRange();
      longest = std::max(longest, rows);
    }
  }
}

// Turns one row per run into one column per parameter. The table must already have seven columns
// and nMC rows.
void ParameterColumns(QZ_MultiVarObj& t, const std::vector<std::vector<double>>& rows, int nMC) {
  static const char* const kNames[7] = {"k", "Ro", "Fai", "c", "Alf", "Omg", "tc"};
  static const double kAxes[7][2] = {{0, 0}, {0, 5}, {-5, 5}, {-10, 10}, {0, 1}, {0, 5}, {0, 5}};
  double** c = t.GetColumns();
  for (int k = 0; k < nMC; ++k)
    for (int j = 0; j < 7; ++j) c[j][k] = rows[std::size_t(k)][std::size_t(j)];
  QZ_Var1D* v = t.GetVariables();
  for (int j = 0; j < 7; ++j)
    v[j].Set(nMC, kAxes[j][0], j == 0 ? nMC : kAxes[j][1], kNames[j], "", j == 0 ? 1 : 2);
  t.columnCount = 7;
  t.dataRowCount = nMC;
}

std::string Summary(const std::vector<std::vector<double>>& rows, int nMC) {
  double mean[7] = {}, sd[7] = {};
  // Starts at 1 because entry 0 is the run number, which has no meaningful mean.
  for (int j = 1; j < 7; ++j) {
    std::vector<double> v(static_cast<std::size_t>(nMC));
    for (int k = 0; k < nMC; ++k) v[std::size_t(k)] = rows[std::size_t(k)][std::size_t(j)];
    const QZ_StatSummary s = QZ_Stati::SimpleStatistics(v.data(), nMC);
    mean[j] = s.mean, sd[j] = s.stdDev;
  }
  return EtasText(
      "Self-similar extrapolation of RGS: Ro=%.2f(%.2f), Fai=%.2f(%.2f), c=%.2f(%.2f), "
      "alfa=%.2f(%.2f), omg=%.2f(%.2f), tc=%.2f(%.2f)",
      mean[1], sd[1], mean[2], sd[2], mean[3], sd[3], mean[4], sd[4], mean[5], sd[5], mean[6],
      sd[6]);
}

}  // namespace pointproc_cpb

// Repeats the relative-rate fit on nMC noisy copies and tabulates an extrapolated curve per run.
// Columns 0 to 4 hold time, energy, rate, relative rate and the last run's noise; the parameters
// go to the child table.
int QZ_PointProc_CPB::SelfSimilarExtrapolationRGS(const double* t, const double* E, int n,
                                                  double Tk, QZ_MultiVarObj* table, int nMC,
                                                  float Err) {
  using namespace pointproc_cpb;
  if (!t || !E || n < 3 || !table || nMC < 1 || nMC > 10000) return 0;
  if (!table->Allocate(nMC + 8, 2 * n)) return 0;
  double** c = table->GetColumns();
  std::vector<double> ext(std::size_t(2 * n - 1));
  for (int i = 0; i < n; ++i) ext[std::size_t(i)] = t[i];
  // Extends the axis by mirroring the times about the last one, which keeps the event spacing: 1,
  // 2, 4 continues with 6, 7. That makes 2n - 1 times.
  for (int k = 0; k + 1 < n; ++k) ext[std::size_t(n + k)] = 2 * t[n - 1] - t[n - 2 - k];
  for (int i = 0; i < 2 * n - 1; ++i) {
    c[0][i] = ext[std::size_t(i)];
    c[1][i] = i < n ? E[i] : E[n - 1];
  }
  std::vector<double> d;
  RelativeRate(t, E, n, &d);
  for (int i = 0; i < n; ++i) {
    c[2][i] = d[std::size_t(i)];
    // A provisional relative rate over the mean energy of two neighbours. It serves to choose the
    // noise level and is overwritten after the runs.
    c[3][i] = i < n - 1 ? 2 * d[std::size_t(i)] / (E[i] + E[i + 1]) : 0.0;
  }
  c[3][n - 1] = n >= 2 ? c[3][n - 2] : 0.0;
  double err = Err;
  // A negative Err asks for a level taken from the data, 5 percent of the median relative rate: a
  // median of 0.4 gives noise within 0.02 either way. Median works on a copy of the column.
  if (err < 0) {
    std::vector<double> r3(c[3], c[3] + n);
    err = 0.05 * QZ_Math::Median(r3.data(), n);
  }
  std::vector<std::vector<double>> rows;
  std::vector<double> noise;
  int longest = 0;
  MonteCarloRuns(t, E, n, Tk, nMC, err, rows, &ext, table, noise, longest);
  for (int i = 0; i < n; ++i) c[3][i] = d[std::size_t(i)] / E[i], c[4][i] = noise[std::size_t(i)];
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(2 * n - 1, ext.front(), ext.back(), "Time", timeUnitText.c_str(), 1);
  v[1].Set(n, 0, E[n - 1] > 0 ? E[n - 1] : 1, "E(t)", "", 2);
  const char* names[3] = {"dE/dt", "dE/dt/E", "Err"};
  for (int k = 2; k <= 4; ++k) {
    v[k].Set(n, 0, 1, names[k - 2], "", 2);
    v[k].ComputeRange();
  }
  table->columnCount = 5 + nMC;
  // Curves can run past the n data points or stop short of them, so the table is as long as the
  // longer of the two.
  table->dataRowCount = std::max(n, longest);
  // An existing child table is reused. If its allocation fails, the curves and the summary are
  // still delivered.
  if (!table->child) table->child = std::make_unique<QZ_MultiVarObj>();
  if (table->child->Allocate(8, nMC + 4)) ParameterColumns(*table->child, rows, nMC);
  table->header[0] = EtasText("Tk=%.2f, nMC=%d, Err=%.4f", Tk, nMC, err);
  table->header[1] = Summary(rows, nMC);
  table->headerCount = 2;
  return table->columnCount;
}

// The same runs without curves: passing null for ext and table skips the extrapolation, and the
// parameters go straight into the caller's table. Err is used as given, without the median rule.
int QZ_PointProc_CPB::EnergyRateMonteCarlo(const double* t, const double* E, int n, double Tk,
                                           QZ_MultiVarObj* table, int nMC, float Err) {
  using namespace pointproc_cpb;
  if (!t || !E || n < 3 || !table || nMC < 1 || nMC > 10000) return 0;
  std::vector<std::vector<double>> rows;
  std::vector<double> noise;
  int longest = 0;
  MonteCarloRuns(t, E, n, Tk, nMC, Err, rows, nullptr, nullptr, noise, longest);
  if (!table->Allocate(8, nMC + 4)) return 0;
  ParameterColumns(*table, rows, nMC);
  table->header[0] = EtasText("Tk=%.2f, nMC=%d, Err=%.4f", Tk, nMC, double(Err));
  table->headerCount = 1;
  return 7;
}
