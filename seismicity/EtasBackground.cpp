// The moving-window estimate of a time-varying background rate and the grid
// search of the Omori-Utsu offset c of the temporal ETAS model.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <gsl/gsl_bspline.h>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/Etas.h"
#include "seismicity/EtasBackgroundLinAlg.h"

// Fits the temporal ETAS model with a background rate that differs from event to event, and scans
// trial values of c, window half-width or spline dimension for the lowest AIC. A forcing fit
// alternates two steps: FitML fits the triggering parameters against the rates in rec.R0t, then a
// window or spline smoother turns the events' background probabilities into new rates. rec and
// lastStatus_ carry state between the methods, so order matters: StartForcingFit lays down a flat
// rate first, and rec.type is restored afterwards. R0t spans the whole series, while the smoothers
// and phi cover winFirst_ to winLast_.
double QZ_SelfExcite::EstimateForcingRateWindow(double* phi, int m) {
  if (count_ == 0 || !phi || m < 0) return 0;
  const QZ_ETASPar& r = rec;
  if (int(rec.R0t.size()) != count_) rec.R0t.assign(size_t(count_), rec.p0);
  const int w = winFirst_, n = winLast_ - winFirst_ + 1;
  const double* t = t_.data() + w;
  const double* mm = m_.data() + w;
  double* R0 = rec.R0t.data() + w;
#pragma omp parallel for schedule(static, 8) if (n > 400)
  for (int i = 0; i < n; ++i) {
    double lam = R0[i];
    for (int j = 0; j < i; ++j)
      lam += r.K0 * std::exp(r.alfa * mm[j]) * std::pow(t[i] - t[j] + r.c, -r.p);
    // The share of the total intensity at event i that is background, so it lies near 1 for an
    // isolated event and near 0 inside an aftershock cluster.
    phi[i] = lam > 0 ? R0[i] / lam : 1.0;
  }
  // The first and last usable centres are m + 1 and n - m - 2, so at least 2m + 3 events are
  // needed. With fewer, phi is still filled but the rates stay as they were.
  if (2 * m + 2 < n) {
    std::vector<double> est(R0, R0 + n);
#pragma omp parallel for schedule(static) if (n > 4000)
    for (int i = m + 1; i <= n - m - 2; ++i) {
      double s = 0;
      for (int k = -m; k <= m; ++k) s += phi[i + k];
      // Twice the distance between the midpoints of the gaps on either side of the 2m + 1 events,
      // hence the factor 2 below. With m = 1, unit spacing and phi = 1 the sum is 3 and the span
      // 6, giving a rate of 1.
      const double span = (t[i + m] + t[i + m + 1]) - (t[i - m] + t[i - m - 1]);
      // Events at one instant give no span: the entry keeps its value.
      if (span > 0) est[i] = 2 * s / span;
    }
    // Events too near either end for a full window take the nearest full estimate.
    for (int i = 0; i <= m; ++i) est[i] = est[m + 1];
    for (int i = n - m - 1; i < n; ++i) est[i] = est[n - m - 2];
    std::copy(est.begin(), est.end(), R0);
  }
  // The AIC penalty for the smoothing: twice the number of separate windows, cut to an integer.
  // With n = 100 and m = 3 it is 200 / 7 = 28, so wider windows cost less.
  return double((2 * n) / (2 * m + 1));
}

// Smooths in two stages: the moving window supplies phi and first rates, then a B-spline is fitted
// to those rates and replaces them. The penalty depends on dimension and order alone and is
// returned even when the spline is not applied.
float QZ_SelfExcite::EstimateForcingRateSpline(double* phi, int dimension, int order) {
  const float penalty = float(2 * dimension + order);
  if (count_ == 0 || !phi) return penalty;
  EstimateForcingRateWindow(phi, rec.ne_2_opt);
  const int w = winFirst_, n = winLast_ - winFirst_ + 1;
  // The window step returns before sizing R0t when its half-width is negative.
  if (int(rec.R0t.size()) != count_) return penalty;
  double* R0 = rec.R0t.data() + w;
  const double* t = t_.data() + w;
  std::vector<double> sorted(R0, R0 + n);
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  // Caps the rates at twice the median, so that a short burst cannot pull the whole spline
  // upwards. For rates 1, 2, 3, 20 the element at index 2 is 3, the cap is 6, and 20 becomes 6.
  const double cap = 2 * sorted[size_t(n / 2)];
  for (int i = 0; i < n; ++i) R0[i] = std::min(R0[i], cap);
  // The spline needs at least as many events as coefficients and a span of
  // time; otherwise the moving-window estimate stays.
  if (order < 1 || dimension < order || n < dimension || !(t[n - 1] > t[0]) || dimension > 10000) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS background spline of dimension %d and order %d does not fit %d events; "
                  "the moving-window rate is kept",
                  dimension, order, n);
    return penalty;
  }
  // GSL yields breakpoints + order - 2 coefficients, so this count gives exactly dimension of
  // them: order 4 and dimension 10 need 8 breakpoints.
  gsl_bspline_workspace* ws = gsl_bspline_alloc(size_t(order), size_t(dimension - order + 2));
  if (!ws) return penalty;
  gsl_bspline_knots_uniform(t[0], t[n - 1], ws);
  gsl_vector* B = gsl_vector_alloc(size_t(dimension));
  std::vector<double> A(size_t(n) * size_t(dimension));  // column-major
  for (int i = 0; i < n; ++i) {
    gsl_bspline_eval(t[i], B, ws);
    for (int j = 0; j < dimension; ++j) A[size_t(i) + size_t(j) * n] = gsl_vector_get(B, size_t(j));
  }
  gsl_vector_free(B);
  gsl_bspline_free(ws);
  EtasBackgroundSplineValues(A.data(), R0, n, dimension, R0);  // reads R0 before writing it
  // A fitted curve can dip below zero between high and low rates, but a rate cannot be negative.
  for (int i = 0; i < n; ++i) R0[i] = std::max(R0[i], 0.0);
  return penalty;
}

// Fits the model once for each c in the range, keeps the fit with the lowest AIC in rec, and
// returns the number of values tried. An empty series or range returns 0 and leaves rec untouched.
int QZ_SelfExcite::GridSearchC(const std::string& range, QZ_MultiVarObj* table) {
  gridFailures_ = 0;
  if (count_ == 0) return 0;
  constexpr int kMaxValues = 10000;
  QZ_Range rg(range, kMaxValues);
  const int nv = rg.count;
  if (nv <= 0) return 0;
  std::vector<double> col[6];
  for (auto& c : col) c.reserve(size_t(nv));
  const QZ_ETASPar start = rec;
  QZ_ETASPar best = rec;
  double bestAic = 1e20;
  EtasFitStatus bestStatus = EtasFitStatus::NoEvents;
  int failures = 0;
  for (int k = 0; k < nv; ++k) {
    // Each trial restarts from the same parameters, so its result does not depend on the c tried
    // before it.
    rec = start;
    rec.c = rg.GetValue(k);
    const double aic = FitML(1, 1);
    if (!LastFitSucceeded()) ++failures;
    col[0].push_back(rec.c);
    col[1].push_back(rec.p0);
    col[2].push_back(rec.K0);
    col[3].push_back(rec.alfa);
    col[4].push_back(rec.p);
    col[5].push_back(aic);
    // The first trial is taken whatever its AIC, so best always holds a fitted record. On a tie
    // the earlier c stays.
    if (k == 0 || aic < bestAic) {
      bestAic = aic;
      best = rec;
      bestStatus = LastFitStatus();
    }
  }
  rec = best;
  FitML(0, 1);  // the model's series and transformed times follow the best c
  // The model reports how the fit of its c ended, not the evaluation above.
  lastStatus_ = bestStatus;
  gridFailures_ = failures;
  if (table && table->Allocate(6, nv)) {
    static const char* const names[6] = {"c", "p0", "K", "Alfa", "p", "AIC"};
    for (int c = 0; c < 6; ++c) {
      std::copy(col[c].begin(), col[c].end(), table->Column(c));
      QZ_Var1D& v = table->vars[size_t(c)];
      v.Set(nv, 0, 1, names[c], "", c == 0 ? 1 : 2);
      v.ComputeRange();
    }
    // These ranges replace the computed ones: the c axis shows the searched interval, and alfa and
    // p get a fixed scale.
    table->vars[0].SetRange(rg.start, rg.end);
    table->vars[0].logMode = rg.multiplicative ? 1 : 0;
    table->vars[3].SetRange(0, 3);
    table->vars[4].SetRange(0, 3);
    table->columnCount = 6;
    table->dataRowCount = nv;
    table->header[0] = "ETAS grid search for c";
    table->headerCount = 1;
  }
  return nv;
}

namespace {

// The type under which the triggering parameters of a time-varying background
// model are fitted while the background is held.
int FittedUnderType(int type) {
  // Types 15 and 18 share a fitted type because they differ only in the smoother, spline for 15
  // and moving window for 18.
  switch (type) {
    case 15: return 12;
    case 16: return 11;
    case 17: return 10;
    case 18: return 12;
    default: return type;
  }
}

}  // namespace

// Alternates the parameter fit and the window smoothing until rec.fs stops changing, and returns
// the last FitML value plus the smoothing penalty. That value was computed with the rates as they
// stood before the final smoothing.
double QZ_SelfExcite::FitForcingRateWindow(double* work, int m) {
  double fsPrev = 1e10, result = 0;
  bool settled = false;
  for (int pass = 0; pass < 1000 && !settled; ++pass) {
    const double v = FitML(1, 0);
    result = v + EstimateForcingRateWindow(work, m);
    // fsPrev starts at 1e10 so that the first pass cannot pass the difference test. An fs above
    // 100 ends the alternation at once and also counts as settled.
    settled = std::fabs(rec.fs - fsPrev) < rec.eps || rec.fs > 100;
    fsPrev = rec.fs;
  }
  // An alternation that used all its passes did not settle.
  if (!settled && LastFitSucceeded()) lastStatus_ = EtasFitStatus::IterationLimit;
  rec.ne_2 = m;
  return result;
}

// Same alternation as the window version, but with at most 100 passes and a tolerance ten times
// wider.
double QZ_SelfExcite::FitForcingRateSpline(double* work, int dimension) {
  double fsPrev = 1e10, result = 0;
  bool settled = false;
  for (int pass = 0; pass < 100 && !settled; ++pass) {
    const double v = FitML(1, 0);
    result = v + double(EstimateForcingRateSpline(work, dimension, rec.order));
    settled = std::fabs(rec.fs - fsPrev) < 10 * rec.eps || rec.fs > 100;
    fsPrev = rec.fs;
  }
  // Only a successful status is overwritten, so a failure reported by FitML stays visible.
  if (!settled && LastFitSucceeded()) lastStatus_ = EtasFitStatus::IterationLimit;
  return result;
}

// Fits under type 6 and spreads the resulting p0 over the window as the flat starting rate. It
// leaves rec.type at the fitted type, so callers save the type beforehand and put it back when
// done.
void QZ_SelfExcite::StartForcingFit(int type) {
  rec.type = 6;
  FitML(1, 0);
  if (int(rec.R0t.size()) != count_) rec.R0t.assign(size_t(count_), rec.p0);
  // Needed even when R0t already has the right size, since it may hold rates from an earlier fit.
  for (int i = winFirst_; i <= winLast_; ++i) rec.R0t[size_t(i)] = rec.p0;
  rec.type = FittedUnderType(type);
}

// Refits with one given smoothing, which is the spline dimension for type 15 and the window
// half-width for types 16 to 18. Unsuitable input returns the stored AIC without fitting.
double QZ_SelfExcite::RefitForcingRate(int smoothing) {
  const int type = rec.type;
  if (smoothing < 1 || count_ == 0 || type < 15 || type > 18) return rec.AIC;
  std::vector<double> work(size_t(WindowCount()), 0.0);
  StartForcingFit(type);
  rec.AIC = type == 15 ? FitForcingRateSpline(work.data(), smoothing)
                       : FitForcingRateWindow(work.data(), smoothing);
  rec.type = type;
  return rec.AIC;
}

namespace {

// Line 2 of the forcing-rate headers: f.s. and the triggering parameters,
// ":=" marking those held fixed.
std::string ForcingLine(const QZ_ETASPar& r) {
  // The type must already be back at 15 to 18 here; under the fitted types no parameter would be
  // marked as held.
  const char* f = "f.s.=%.1f, K0=%f, alfa=%5.3f, c=%6.4f, p=%4.2f\n";
  if (r.type == 16)
    f = "f.s.=%.1f, K0=%f, alfa=%5.3f, c:=%6.4f, p=%4.2f\n";
  else if (r.type == 17)
    f = "f.s.=%.1f, K0=%f, alfa:=%5.3f, c:=%6.4f, p:=%4.2f\n";
  return platform::StrFormat(f, r.fs, r.K0, r.alfa, r.c, r.p);
}

// An axis end raised to one significant digit.
double RaisedToOneDigit(double v) {
  // Zero, negative and non-finite values give an axis end of 1. Otherwise 347 has e = 100 and
  // becomes 400, and 0.023 becomes 0.03.
  if (!(v > 0) || !std::isfinite(v)) return 1;
  const double e = std::pow(10.0, std::floor(std::log10(v)));
  return std::ceil(v / e) * e;
}

}  // namespace

// Tries every usable smoothing value in the range, refits with the best one and returns it. The
// table receives one rate column per trial, and its child one summary row per trial.
int QZ_SelfExcite::FitForcingRate(QZ_MultiVarObj* table, const std::string& range) {
  const int type = rec.type;
  if (count_ == 0 || type < 15 || type > 18) return 0;
  const int N = WindowCount();
  QZ_Range rg(range, 500);
  std::vector<int> values;
  for (int k = 0; k < rg.count; ++k) {
    const int v = int(rg.GetValue(k));
    // The list ends at the first value whose window would not fit, so later values are dropped
    // too. With N = 20, 9 is kept (19 events) and 10 stops the list (21).
    if (2 * v + 1 >= N) break;
    values.push_back(v);
  }
  const int n = int(values.size());
  std::vector<double> work(size_t(N), 0.0);
  std::vector<std::vector<double>> trials(static_cast<size_t>(n));
  std::vector<std::array<double, 10>> rows(static_cast<size_t>(n));
  // Called once, not per trial: each trial continues from the rates and parameters of the one
  // before, so the order of the range can influence the results.
  StartForcingFit(type);
  const int w = winFirst_;
  const double tN = t_[size_t(winLast_)];
  int best = 0;
  double bestAic = 1e30;
  EtasFitStatus bestStatus = lastStatus_;
  for (int k = 0; k < n; ++k) {
    const int v = values[size_t(k)];
    rec.AIC =
        type == 15 ? FitForcingRateSpline(work.data(), v) : FitForcingRateWindow(work.data(), v);
    trials[size_t(k)].assign(rec.R0t.begin() + w, rec.R0t.begin() + w + N);
    // Expected triggered events from the background probabilities, and the
    // expected direct aftershocks of the window's events up to its end.
    double N1 = 0, N2 = 0;
    const bool one = std::fabs(rec.p - 1) <= 1e-6;
    for (int i = 0; i < N; ++i) {
      N1 += 1 - work[size_t(i)];
      const double u = tN - t_[size_t(w + i)];
      // The Omori-Utsu decay integrated from 0 to u. The power form divides by 1 - p, so p near 1
      // needs the logarithm. With c = 1, u = 1 and p = 2 it gives (0.5 - 1) / -1 = 0.5.
      const double g =
          one ? std::log((u + rec.c) / rec.c)
              : (std::pow(u + rec.c, 1 - rec.p) - std::pow(rec.c, 1 - rec.p)) / (1 - rec.p);
      N2 += rec.K0 * std::exp(rec.alfa * m_[size_t(w + i)]) * g;
    }
    // The gap between N1 and N2 is only reported; the choice below rests on AIC alone.
    rows[size_t(k)] = {double(v), rec.AIC, rec.fs, rec.K0, rec.alfa,
                       rec.c,     rec.p,   N1,     N2,     std::fabs(N2 - N1)};
    if (rec.AIC < bestAic) {
      bestAic = rec.AIC;
      best = k;
      bestStatus = lastStatus_;
    }
  }
  const int bestValue = n ? values[size_t(best)] : 0;
  // Brings rec, R0t and work back to the best value, since they still hold the last trial. With no
  // usable values this runs with 0 and keeps its own status.
  rec.AIC = type == 15 ? FitForcingRateSpline(work.data(), bestValue)
                       : FitForcingRateWindow(work.data(), bestValue);
  if (n) lastStatus_ = bestStatus;
  // ne_2_opt is also the half-width of the window step inside the spline smoother, so a window
  // search affects later spline fits.
  if (type == 15)
    rec.dim = bestValue;
  else
    rec.ne_2_opt = bestValue;
  rec.type = type;
  TransformedTimes();
  // Columns are time, index, n trial rates and phi; phi sits at n + 2, just past columnCount.
  if (table && table->Allocate(n + 3, N)) {
    QZ_Var1D* vars = table->GetVariables();
    for (int i = 0; i < N; ++i) {
      table->Column(0)[i] = t_[size_t(w + i)];
      table->Column(1)[i] = i;
      table->Column(n + 2)[i] = work[size_t(i)];
    }
    vars[0].Set(N, 0, 1, "time", "day", 1);
    vars[0].ComputeRange();
    vars[1].Set(N, 0, 1, "#", "", 0);
    vars[1].ComputeRange();
    for (int k = 0; k < n; ++k) {
      std::copy(trials[size_t(k)].begin(), trials[size_t(k)].end(), table->Column(2 + k));
      const std::string name =
          platform::StrFormat(type == 15 ? "Dim:%d" : "ne/2:%d", values[size_t(k)]);
      vars[2 + k].Set(N, 0.1, 100, name.c_str(), " ", k == best ? 2 : 0);
    }
    vars[n + 2].Set(N, 0, 1, "phi", "", 0);
    table->columnCount = n + 2;
    table->dataRowCount = N;
    table->header[0] =
        type == 15
            ? platform::StrFormat("Time-varying forcing rate (SPLINE), the best dim=%d: oder=%d, ",
                                  bestValue, rec.order)
            : platform::StrFormat("Time-varying forcing rate The best: ne_2=%d, ", bestValue);
    table->header[1] = ForcingLine(rec);
    table->header[2] = "START_TIME: " + FormatJulianDay(originDate_, 0);
    table->headerCount = 2;
    table->child = std::make_unique<QZ_MultiVarObj>();
    QZ_MultiVarObj& c = *table->child;
    if (n > 0 && c.Allocate(10, n)) {
      static const char* const names[10] = {"ne/2", "AIC", "p0", "K",  "Alfa",
                                            "c",    "p",   "N1", "N2", "|N2-N1|"};
      static const double axis[10][2] = {{0, 1}, {0, 1},     {0, 100}, {0, 1}, {0, 3},
                                         {0, 1}, {0.5, 1.5}, {0, 1},   {0, 1}, {0, 1}};
      for (int col = 0; col < 10; ++col) {
        for (int k = 0; k < n; ++k) c.Column(col)[k] = rows[size_t(k)][size_t(col)];
        const char* name = col == 0 && type == 15 ? "Dim" : names[col];
        QZ_Var1D& v = c.GetVariables()[col];
        v.Set(n, 0, 1, name, col == 2 ? "%" : "", col == 0 ? 1 : 2);
        v.ComputeRange();
        // K, alfa, c and p get fixed axes, while N1, N2 and their difference are event counts and
        // are scaled to the window's N.
        if (col >= 3 && col <= 6) v.SetRange(axis[col][0], axis[col][1]);
        if (col >= 7) v.SetRange(0, N);
      }
      c.columnCount = 10;
      c.dataRowCount = n;
      c.header[0] =
          type == 15
              ? platform::StrFormat("Time-varying forcing rate (SPLINE) (ne_2=%d):", rec.ne_2_opt)
              : platform::StrFormat("Time-varying forcing rate The best: ne_2=%d", bestValue);
      c.header[1] = " " + ForcingLine(rec);
      c.headerCount = 2;
    }
  }
  return bestValue;
}

// With m > 0 and a type from 15 to 18 it refits first, using m as dimension or half-width;
// otherwise it tabulates the stored rates. Without a usable table it still returns the AIC.
double QZ_SelfExcite::ForcingRateSeries(QZ_MultiVarObj* table, int m) {
  const int type = rec.type;
  if (count_ == 0) return rec.AIC;
  if (m > 0 && type >= 15 && type <= 18) {
    std::vector<double> work(size_t(WindowCount()), 0.0);
    StartForcingFit(type);
    rec.AIC =
        type == 15 ? FitForcingRateSpline(work.data(), m) : FitForcingRateWindow(work.data(), m);
    rec.type = type;
    TransformedTimes();
  }
  const int N = WindowCount(), w = winFirst_;
  if (!table || !table->Allocate(5, N)) return rec.AIC;
  const bool perEvent = int(rec.R0t.size()) == count_;
  double* tc = table->Column(0);
  double* ic = table->Column(1);
  double* rc = table->Column(2);
  double* fc = table->Column(3);
  double rmax = 0;
  for (int i = 0; i < N; ++i) {
    tc[i] = t_[size_t(w + i)];
    ic[i] = i;
    rc[i] = perEvent ? rec.R0t[size_t(w + i)] : rec.p0;
    // Trapezoidal integral of the rate, starting at 0 on the first event. Rates 2 and 4 at days 1
    // and 3 add (4 + 2) * 2 / 2 = 6. Each entry needs the previous one, so the loop must run in
    // order.
    fc[i] = i == 0 ? 0.0 : fc[i - 1] + (rc[i] + rc[i - 1]) * (tc[i] - tc[i - 1]) / 2;
    rmax = std::max(rmax, rc[i]);
  }
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(N, 0, N ? tc[N - 1] : 1, "time", "day", 1);
  vars[1].Set(N, 0, RaisedToOneDigit(N), "#", "", 2);
  vars[2].Set(N, 0, RaisedToOneDigit(rmax), "R0(t)", "", 2);
  vars[3].Set(N, 0, RaisedToOneDigit(N), "f.s.", "", 2);
  table->columnCount = 4;
  table->dataRowCount = N;
  table->headerCount = 1;
  table->header[0] = "Forcing rate";
  if (type >= 15 && type <= 18) {
    table->header[0] =
        type == 15   ? std::string("Time-varying forcing rate (SPLINE):")
        : type == 18 ? platform::StrFormat("Time-varying forcing rate The best: ne_2=%d", rec.ne_2)
                     : platform::StrFormat("Time-varying forcing rate: ne_2=%d", rec.ne_2);
    table->header[1] = " " + ForcingLine(rec);
    table->headerCount = 2;
  }
  // Stored one past the counted header lines: index 2 for types 15 to 18, index 1 otherwise.
  table->header[size_t(table->headerCount)] = "START_TIME: " + FormatJulianDay(originDate_, 0);
  return rec.AIC;
}
