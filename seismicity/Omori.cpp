// Omori-law fits of stacked foreshock and aftershock rates: the rate
// K (t + c)^-p and its integral, fitted with one of c or p fixed or with c
// searched, and the result table of the fore- and aftershock summaries.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"
#include "seismicity/Stati.h"

namespace {

// The parameter the model holds fixed during a fit (one fit at a time, as
// the kit's buffers are shared).
float gFixed = 0;

// Integral of K (s + c)^-p over s from 0 to t, so it is zero at t = 0. For K = 1, c = 1, p = 2 and
// t = 1, q is -1 and the result is (0.5 - 1) / -1 = 0.5.
float OmoriCumulativeValue(float t, float K, float c, float p) {
  const float q = 1 - p;
  // At p = 1 the power form becomes 0/0, so within 0.001 of it the logarithmic limit is used
  // instead.
  if (std::fabs(q) < 0.001f) return K * std::log(t / c + 1);
  return K * (std::pow(t + c, q) - std::pow(c, q)) / q;
}

// Runs one two-parameter fit on double copies of the data with the offset taken off, so the model
// describes only the part above the background. On return out holds the two parameters followed by
// their errors. The fixed parameter must already have been set through SetOmoriFixed. Callers
// treat a negative return as a failed fit.
double OmoriFitTwo(const float* t, const float* y, float offset, int n,
                   QZ_FitKit::ResidualModel model, double start0, double start1, double out[4]) {
  std::vector<double> x(std::size_t(n) + 1, 0.0), v(std::size_t(n), 0.0);
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = t[i], v[std::size_t(i)] = y[i] - offset;
  out[0] = start0, out[1] = start1, out[2] = out[3] = 0;
  return QZ_FitKit::FitNonlinear(x.data(), v.data(), n, model, out, 2);
}

// Mean height above the offset, used as the start value of K in both fixed-parameter fits. It is 0
// for an empty series.
double OmoriMeanAbove(const float* y, float offset, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += y[i] - offset;
  return n > 0 ? s / n : 0;
}

// Up to one significant digit: 0.0347 -> 0.04, 347 -> 400.
double OmoriRoundUp(double v) {
  // The negated test also catches NaN, and the fallback of 1 keeps an axis from zero to this value
  // from collapsing.
  if (!(v > 0)) return 1;
  const double e = std::pow(10.0, std::floor(std::log10(v)));
  // The small subtraction keeps a value that is already round in place: 400 / 100 might come out a
  // hair above 4 and would otherwise jump to 500.
  return std::ceil(v / e - 1e-9) * e;
}

// The log-log line of log10(rate - background) against log10(t + c0).
struct OmoriLogLine {
  double K = 0, p = 0, dK = 0, dp = 0;
};
// A decaying rate has a negative log-log slope, so p is the slope with its sign turned, while its
// error carries over unchanged. The fixed c0 is handed over negated, as the fit's time origin.
OmoriLogLine OmoriFitLogLine(const float* t, const float* rate, int n, float background, float c0) {
  OmoriLogLine l;
  double A = 0, b = 0, sb = 0, sa = 0;
  QZ_Stati::FitPowerLawF(t, rate, -c0, background, n, nullptr, &A, &b, &sb, &sa);
  l.K = A, l.p = -b, l.dK = sa, l.dp = sb;
  return l;
}

}  // namespace

// Residuals of the rate and cumulative forms; p[0] is K and p[1] the free one
// of p (fixed c) or c (fixed p); the fixed one is the file-level value.
void QZ_Stati::OmoriRateModelC(int m, int, const float* p, float* r) {
  // All four residual functions read the observations from the kit's buffers and the fixed
  // parameter from gFixed, because the solver passes them only the free parameters. Each r[i] is
  // data minus model.
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - p[0] * std::pow(x[i] + gFixed, -p[1]);
}
void QZ_Stati::OmoriCumulativeModelC(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - OmoriCumulativeValue(x[i], p[0], gFixed, p[1]);
}
void QZ_Stati::OmoriRateModelP(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - p[0] * std::pow(x[i] + p[1], -gFixed);
}
void QZ_Stati::OmoriCumulativeModelP(int m, int, const float* p, float* r) {
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - OmoriCumulativeValue(x[i], p[0], p[1], gFixed);
}

// Must be called before a fit or a direct call of a residual function. The value stays in force
// until the next call, so a fit that skipped this step would silently use the previous fit's c or
// p.
void QZ_Stati::SetOmoriFixed(float value) { gFixed = value; }

double QZ_Stati::OmoriRate(float t, float K, float c, float p) {
  return double(K) * std::pow(double(t) + c, -double(p));
}

double QZ_Stati::OmoriCumulative(float t, float K, float c, float p) {
  return OmoriCumulativeValue(t, K, c, p);
}

// Fits K and p with par->c held. K starts from the mean height and p from 0.95, near the usual
// decay of 1 but outside the logarithmic branch of the cumulative form.
double QZ_Stati::FitOmoriFixedC(const float* t, const float* y, float offset, int n,
                                QZ_OmoriPar* par, int cumulative) {
  SetOmoriFixed(float(par->c));
  double out[4];
  const double var =
      OmoriFitTwo(t, y, offset, n, cumulative ? OmoriCumulativeModelC : OmoriRateModelC,
                  OmoriMeanAbove(y, offset, n), 0.95, out);
  // On failure par is left as it came, so the caller keeps its start values. dc is set to zero on
  // success because c was given, not estimated.
  if (var < 0) return var;
  par->K = out[0], par->p = out[1], par->dK = out[2], par->dp = out[3], par->dc = 0;
  return var;
}

// Counterpart of FitOmoriFixedC: p is held at par->p, and K and c are fitted, with c starting from
// 0.1. The incoming par->c is not used as a start value.
double QZ_Stati::FitOmoriFixedP(const float* t, const float* y, float offset, int n,
                                QZ_OmoriPar* par, int cumulative) {
  SetOmoriFixed(float(par->p));
  double out[4];
  const double var =
      OmoriFitTwo(t, y, offset, n, cumulative ? OmoriCumulativeModelP : OmoriRateModelP,
                  OmoriMeanAbove(y, offset, n), 0.1, out);
  if (var < 0) return var;
  par->K = out[0], par->c = out[1], par->dK = out[2], par->dc = out[3], par->dp = 0;
  return var;
}

// Finds c by repeated fits of K and p at trial values, keeping the one with the smallest variance.
// The errors dK and dp are those of the winning fixed-c fit, so they do not include the
// uncertainty of c. If every trial fails the return is -1 and K, c and p stay as they came.
double QZ_Stati::FitOmoriSearchC(const float* t, const float* y, float offset, int n,
                                 QZ_OmoriPar* par, int cumulative) {
  QZ_OmoriPar best = *par;
  double bestVar = -1;
  // Each trial works on its own copy of par, so a poor or failed trial cannot disturb the best
  // result so far. Non-finite variances are rejected explicitly, since an infinite one could
  // otherwise be taken as the first best.
  auto tryC = [&](double c) {
    QZ_OmoriPar r = *par;
    r.c = c;
    const double v = FitOmoriFixedC(t, y, offset, n, &r, cumulative);
    if (v >= 0 && std::isfinite(v) && (bestVar < 0 || v < bestVar)) bestVar = v, best = r;
  };
  // Coarse scan by doubling: 21 values from 0.00001 to about 10.49, evenly spaced in log c.
  for (double c = 1e-5; c < 11; c *= 2) tryC(c);
  for (int sweep = 0; sweep < 2 && bestVar >= 0; ++sweep) {
    // The centre is copied before the sweep because tryC may change best.c while it runs. Each
    // sweep covers 0.5 to 1.85 times the centre in steps of 0.15, so a centre of 1 gives 0.5, 0.65
    // and so on up to 1.85.
    const double cs = best.c;
    for (int k = 0; k < 10; ++k) tryC(cs / 2 + 0.15 * cs * k);
  }
  *par = best;
  par->dc = 0;
  return bestVar;
}

// Fits the stacked rates before and after the main shocks and tabulates data and models side by
// side. Mode 0 holds c at c0, mode 1 holds p at p0, and other modes search c. The arrays fore and
// after are overwritten: counts become rates and then running sums, so a caller needing the counts
// must keep a copy. Returns the number of table columns, or 0 for bad arguments or a failed
// allocation; in the latter case the arrays have already been changed.
int QZ_Stati::OmoriFit(const float* t, float* fore, float* after, int nBins, int nMain,
                       float binWidth, float background, float c0, float p0, int mode,
                       QZ_MultiVarObj* table) {
  if (!table || nBins < 1 || nBins > 8000 || nMain < 1 || !(binWidth > 0)) return 0;
  const int n = nBins;
  // Rates.
  const float s = 1.0f / (float(nMain) * binWidth);
  double rawFore = 0, ymax = 0;
  for (int i = 0; i < n; ++i) {
    // Summed before the scaling, because the threshold below is meant for events, not for rates.
    rawFore += fore[i];
    fore[i] *= s;
    after[i] *= s;
    ymax = std::max({ymax, double(fore[i]), double(after[i])});
  }
  // With 50 foreshocks or fewer no foreshock law is fitted. Its model columns are then zero and
  // its part of the heading is left out.
  const bool fitFore = rawFore > 50;
  auto fit = [&](const float* y, float offset, QZ_OmoriPar* r, int cumulative) {
    if (mode == 0)
      FitOmoriFixedC(t, y, offset, n, r, cumulative);
    else if (mode == 1)
      FitOmoriFixedP(t, y, offset, n, r, cumulative);
    else
      FitOmoriSearchC(t, y, offset, n, r, cumulative);
  };
  QZ_OmoriPar rf, ra;
  rf.K = ra.K = 0.1, rf.c = ra.c = c0, rf.p = ra.p = p0;
  OmoriLogLine lf, la;
  if (fitFore) fit(fore, background, &rf, 0);
  fit(after, background, &ra, 0);
  if (mode == 0) {
    if (fitFore) lf = OmoriFitLogLine(t, fore, n, background, c0);
    la = OmoriFitLogLine(t, after, n, background, c0);
  }
  // The rates are saved here because the running sums below replace them in place, while column 1
  // of the table still needs them.
  std::vector<float> rateF(fore, fore + n), rateA(after, after + n);
  // Cumulative numbers.
  fore[0] -= background;
  after[0] -= background;
  for (int i = 1; i < n; ++i) fore[i] += fore[i - 1], after[i] += after[i - 1];
  const double ymaxCum = std::max(fore[n - 1], after[n - 1]);
  QZ_OmoriPar cf, ca;
  cf.K = ca.K = background + 0.1 * (ymax - background), cf.c = ca.c = c0, cf.p = ca.p = p0;
  if (fitFore) fit(fore, 0, &cf, 1);
  fit(after, 0, &ca, 1);

  const int cols = mode == 0 ? 6 : 5;
  // Room for six columns is requested even when five are filled, and a table that is already
  // larger keeps its capacity.
  if (table->GetColumnCapacity() < 6 || table->GetRowCapacity() < 2 * n)
    if (!table->Allocate(std::max(6, table->GetColumnCapacity()),
                         std::max(2 * n, table->GetRowCapacity())))
      return 0;
  double** col = table->GetColumns();
  for (int r = 0; r < 2 * n; ++r) {
    const bool before = r < n;
    // Bin 0 lies next to the main shock on both sides, so the foreshock half is read backwards to
    // make time rise down the table. With n = 3 and a bin width of 1, row 0 takes bin 2 at -2.5,
    // row 2 takes bin 0 at -0.5, and row 3 takes bin 0 at 0.5.
    const int b = before ? n - 1 - r : r - n;
    const double time = before ? -(n - r - 0.5) * binWidth : (b + 0.5) * binWidth;
    // Both laws are functions of the distance from the main shock, so foreshock times enter
    // without their sign.
    const float at = float(std::fabs(time));
    const bool fitted = !before || fitFore;
    const QZ_OmoriPar& rr = before ? rf : ra;
    const QZ_OmoriPar& cr = before ? cf : ca;
    const OmoriLogLine& ll = before ? lf : la;
    col[0][r] = time;
    col[1][r] = before ? rateF[std::size_t(b)] : rateA[std::size_t(b)];
    col[2][r] = before ? fore[b] : after[b];
    // The background was taken off before the fit, so it is added back to make the model
    // comparable with the observed rate in column 1.
    col[3][r] = fitted ? OmoriRate(at, float(rr.K), float(rr.c), float(rr.p)) + background : 0;
    col[4][r] =
        fitted ? OmoriCumulative(at, float(cr.K), float(cr.c), float(cr.p)) + at * background : 0;
    if (cols == 6)
      col[5][r] = fitted ? OmoriRate(at, float(ll.K), c0, float(ll.p)) + background : 0;
  }
  QZ_Var1D* v = table->GetVariables();
  const int rows = 2 * n;
  v[0].Set(rows, -n * binWidth, n * binWidth, "Time", " ", 1);
  v[1].Set(rows, 0, OmoriRoundUp(ymax), "n", "1/ut", 2);
  v[1].plotStyle = 4;
  v[2].Set(rows, 0, OmoriRoundUp(ymaxCum), "N", " ", 2);
  v[3].Set(rows, 0, OmoriRoundUp(ymax), "n~", "1/ut", 2);
  v[4].Set(rows, 0, OmoriRoundUp(ymaxCum), "N~", " ", 2);
  v[3].plotStyle = v[4].plotStyle = 2;
  if (cols == 6) {
    v[5].Set(rows, 0, OmoriRoundUp(ymax), "n~:Log)", "1/ut", 2);
    v[5].plotStyle = 2;
  }
  table->columnCount = cols;
  table->dataRowCount = rows;
  // The heading for fixed c reports the log-log line, not the nonlinear fit whose curve is in
  // column 3. In these headings := marks the parameter that was held, and brackets hold the
  // errors.
  if (mode == 0) {
    const std::string a =
        platform::StrFormat("A.Shocks: log(n~)=log[K=%.2f(%.2f)] - [p=%.2f(%.2f)]log[t+c(:=%.4f)]",
                            la.K, la.dK, la.p, la.dp, double(c0));
    table->header[0] =
        fitFore ? platform::StrFormat(
                      "F.Shocks: log(n~)=log[K=%.2f(%.2f)] - [p=%.2f(%.2f)]log[t+c(:=%.4f)]; ",
                      lf.K, lf.dK, lf.p, lf.dp, double(c0)) +
                      a
                : a;
    table->headerCount = 1;
  } else if (mode == 1) {
    auto line = [&](const char* tag, const QZ_OmoriPar& f, const QZ_OmoriPar& a) {
      const std::string as = platform::StrFormat("A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)",
                                                 a.K, a.dK, a.p, a.c, a.dc);
      return std::string(tag) +
             (fitFore ? platform::StrFormat("F.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.2f(%.2f); ", f.K,
                                            f.dK, f.p, f.c, f.dc)
                      : std::string()) +
             as;
    };
    table->header[0] = line("n~:: ", rf, ra);
    table->header[1] = line("N~:: ", cf, ca);
    table->headerCount = 2;
  } else {
    const std::string ar = platform::StrFormat("A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.4f(%.4f)",
                                               ra.K, ra.dK, ra.p, ra.dp, ra.c, ra.dc);
    table->header[0] =
        "n~:: " +
        (fitFore ? platform::StrFormat("F.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f); ", rf.K,
                                       rf.dK, rf.p, rf.dp, rf.c, rf.dc)
                 : std::string()) +
        ar;
    table->header[1] =
        fitFore ? platform::StrFormat(
                      "N~:: F.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f); A.Shoc=%.2f(%.2f), "
                      "p=%.2f(%.2f), c=%.4f(%.4f)",
                      cf.K, cf.dK, cf.p, cf.dp, cf.c, cf.dc, ca.K, ca.dK, ca.p, ca.dp, ca.c, ca.dc)
                : platform::StrFormat("N~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f)",
                                      ca.K, ca.dK, ca.p, ca.dp, ca.c, ca.dc);
    table->headerCount = 2;
  }
  return cols;
}

// Aftershock-only version of OmoriFit with time, rates and sums as log10, in n rows instead of 2n.
// It has the same modes, return value and checks, and it too overwrites its input. The foreshock
// array is only scaled and consulted for the axis limits.
int QZ_Stati::OmoriFitLog(const float* t, float* fore, float* after, int nBins, int nMain,
                          float binWidth, float background, float c0, float p0, int mode,
                          QZ_MultiVarObj* table) {
  if (!table || nBins < 1 || nBins > 8000 || nMain < 1 || !(binWidth > 0)) return 0;
  const int n = nBins;
  const float s = 1.0f / (float(nMain) * binWidth);
  double ymax = 0;
  for (int i = 0; i < n; ++i) {
    fore[i] *= s;
    after[i] *= s;
    ymax = std::max({ymax, double(fore[i]), double(after[i])});
  }
  auto fit = [&](const float* y, float offset, QZ_OmoriPar* r, int cumulative) {
    if (mode == 0)
      FitOmoriFixedC(t, y, offset, n, r, cumulative);
    else if (mode == 1)
      FitOmoriFixedP(t, y, offset, n, r, cumulative);
    else
      FitOmoriSearchC(t, y, offset, n, r, cumulative);
  };
  QZ_OmoriPar ra;
  ra.K = 0.1, ra.c = c0, ra.p = p0;
  fit(after, background, &ra, 0);
  // Filled in mode 0 only, the one mode that has the sixth column and the heading that use it.
  OmoriLogLine la;
  if (mode == 0) la = OmoriFitLogLine(t, after, n, background, c0);
  std::vector<float> rateA(after, after + n);
  after[0] -= background;
  for (int i = 1; i < n; ++i) after[i] += after[i - 1];
  const double ymaxCum = std::max(double(after[n - 1]), double(fore[n - 1]));
  QZ_OmoriPar ca;
  ca.K = background + 0.1 * (ymax - background), ca.c = c0, ca.p = p0;
  fit(after, 0, &ca, 1);
  const int cols = mode == 0 ? 6 : 5;
  if (table->GetColumnCapacity() < 6 || table->GetRowCapacity() < n)
    if (!table->Allocate(std::max(6, table->GetColumnCapacity()),
                         std::max(n, table->GetRowCapacity())))
      return 0;
  // Empty bins have no logarithm, so zero and negative values are put at -1, the lower end of the
  // value axes. Positive values under 0.1 still get their true logarithm and fall below that end.
  auto lg = [](double v) { return v > 0 ? std::log10(v) : -1.0; };
  double** col = table->GetColumns();
  for (int r = 0; r < n; ++r) {
    // Bin centres are never zero, so the logarithm of the time is finite from the first row on.
    const double tt = (r + 0.5) * binWidth;
    const float at = float(tt);
    col[0][r] = std::log10(tt);
    col[1][r] = lg(rateA[std::size_t(r)]);
    col[2][r] = lg(after[r]);
    col[3][r] = lg(OmoriRate(at, float(ra.K), float(ra.c), float(ra.p)) + background);
    col[4][r] = lg(OmoriCumulative(at, float(ca.K), float(ca.c), float(ca.p)) + at * background);
    if (cols == 6) col[5][r] = lg(OmoriRate(at, float(la.K), c0, float(la.p)) + background);
  }
  QZ_Var1D* v = table->GetVariables();
  // The time axis starts at a tenth of a bin, left of the first centre at half a bin. With a bin
  // width of 1 and 100 bins it runs from -1 to 2.
  v[0].Set(n, std::log10(binWidth / 10), std::log10(n * binWidth), "Time", "log", 1);
  v[1].Set(n, -1, lg(OmoriRoundUp(ymax)), "n", "log 1/ut", 2);
  v[1].plotStyle = 4;
  v[2].Set(n, -1, lg(OmoriRoundUp(ymaxCum)), "N", "log ", 2);
  v[3].Set(n, -1, lg(OmoriRoundUp(ymax)), "n~", "log 1/ut", 2);
  v[4].Set(n, -1, lg(OmoriRoundUp(ymaxCum)), "N~", "log ", 2);
  v[3].plotStyle = v[4].plotStyle = 2;
  if (cols == 6) {
    v[5].Set(n, -1, lg(OmoriRoundUp(ymax)), "n~:Log", "log 1/ut", 2);
    v[5].plotStyle = 2;
  }
  table->columnCount = cols;
  table->dataRowCount = n;
  if (mode == 0) {
    table->header[0] =
        platform::StrFormat("A.Shocks: log(n~)=log[K=%.2f(%.2f)] - [p=%.2f(%.2f)]log[t+c(:=%.4f)]",
                            la.K, la.dK, la.p, la.dp, double(c0));
    table->headerCount = 1;
  } else if (mode == 1) {
    table->header[0] = platform::StrFormat("n~:: A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)",
                                           ra.K, ra.dK, ra.p, ra.c, ra.dc);
    table->header[1] = platform::StrFormat("N~:: A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)",
                                           ca.K, ca.dK, ca.p, ca.c, ca.dc);
    table->headerCount = 2;
  } else {
    table->header[0] =
        platform::StrFormat("n~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.4f(%.4f)", ra.K, ra.dK,
                            ra.p, ra.dp, ra.c, ra.dc);
    table->header[1] =
        platform::StrFormat("N~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f)", ca.K, ca.dK,
                            ca.p, ca.dp, ca.c, ca.dc);
    table->headerCount = 2;
  }
  return cols;
}
