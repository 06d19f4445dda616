// The moving-window estimate of a time-varying background rate and the grid
// search of the Omori-Utsu offset c of the temporal ETAS model.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gsl/gsl_bspline.h>

#include <Eigen/Dense>

#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/Log.h"
#include "seismicity/Etas.h"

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
    phi[i] = lam > 0 ? R0[i] / lam : 1.0;
  }
  if (2 * m + 2 < n) {
    std::vector<double> est(R0, R0 + n);
#pragma omp parallel for schedule(static) if (n > 4000)
    for (int i = m + 1; i <= n - m - 2; ++i) {
      double s = 0;
      for (int k = -m; k <= m; ++k) s += phi[i + k];
      const double span = (t[i + m] + t[i + m + 1]) - (t[i - m] + t[i - m - 1]);
      // Events at one instant give no span: the entry keeps its value.
      if (span > 0) est[i] = 2 * s / span;
    }
    for (int i = 0; i <= m; ++i) est[i] = est[m + 1];
    for (int i = n - m - 1; i < n; ++i) est[i] = est[n - m - 2];
    std::copy(est.begin(), est.end(), R0);
  }
  return double((2 * n) / (2 * m + 1));
}

float QZ_SelfExcite::EstimateForcingRateSpline(double* phi, int dimension, int order) {
  const float penalty = float(2 * dimension + order);
  if (count_ == 0 || !phi) return penalty;
  EstimateForcingRateWindow(phi, rec.ne_2_opt);
  const int w = winFirst_, n = winLast_ - winFirst_ + 1;
  if (int(rec.R0t.size()) != count_) return penalty;
  double* R0 = rec.R0t.data() + w;
  const double* t = t_.data() + w;
  std::vector<double> sorted(R0, R0 + n);
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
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
  gsl_bspline_workspace* ws = gsl_bspline_alloc(size_t(order), size_t(dimension - order + 2));
  if (!ws) return penalty;
  gsl_bspline_knots_uniform(t[0], t[n - 1], ws);
  gsl_vector* B = gsl_vector_alloc(size_t(dimension));
  Eigen::MatrixXd A(n, dimension);
  for (int i = 0; i < n; ++i) {
    gsl_bspline_eval(t[i], B, ws);
    for (int j = 0; j < dimension; ++j) A(i, j) = gsl_vector_get(B, size_t(j));
  }
  gsl_vector_free(B);
  gsl_bspline_free(ws);
  const Eigen::VectorXd y = Eigen::Map<const Eigen::VectorXd>(R0, n);
  const Eigen::VectorXd v = A * A.colPivHouseholderQr().solve(y);
  for (int i = 0; i < n; ++i) R0[i] = std::max(v(i), 0.0);
  return penalty;
}

int QZ_SelfExcite::GridSearchC(const std::string& range, QZ_MultiVarObj* table) {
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
  for (int k = 0; k < nv; ++k) {
    rec = start;
    rec.c = rg.GetValue(k);
    const double aic = FitML(1, 1);
    col[0].push_back(rec.c);
    col[1].push_back(rec.p0);
    col[2].push_back(rec.K0);
    col[3].push_back(rec.alfa);
    col[4].push_back(rec.p);
    col[5].push_back(aic);
    if (k == 0 || aic < bestAic) {
      bestAic = aic;
      best = rec;
    }
  }
  rec = best;
  FitML(0, 1);  // the model's series and transformed times follow the best c
  if (table && table->Allocate(6, nv)) {
    static const char* const names[6] = {"c", "p0", "K", "Alfa", "p", "AIC"};
    for (int c = 0; c < 6; ++c) {
      std::copy(col[c].begin(), col[c].end(), table->Column(c));
      QZ_Var1D& v = table->vars[size_t(c)];
      v.Set(nv, 0, 1, names[c], "", c == 0 ? 1 : 2);
      v.ComputeRange();
    }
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
  switch (type) {
    case 15: return 12;
    case 16: return 11;
    case 17: return 10;
    case 18: return 12;
    default: return type;
  }
}

}  // namespace

double QZ_SelfExcite::FitForcingRateWindow(double* work, int m) {
  double fsPrev = 1e10, result = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    const double v = FitML(1, 0);
    result = v + EstimateForcingRateWindow(work, m);
    if (std::fabs(rec.fs - fsPrev) < rec.eps || rec.fs > 100) break;
    fsPrev = rec.fs;
  }
  rec.ne_2 = m;
  return result;
}

double QZ_SelfExcite::FitForcingRateSpline(double* work, int dimension) {
  double fsPrev = 1e10, result = 0;
  for (int pass = 0; pass < 100; ++pass) {
    const double v = FitML(1, 0);
    result = v + double(EstimateForcingRateSpline(work, dimension, rec.order));
    if (std::fabs(rec.fs - fsPrev) < 10 * rec.eps || rec.fs > 100) break;
    fsPrev = rec.fs;
  }
  return result;
}

double QZ_SelfExcite::RefitForcingRate(int smoothing) {
  const int type = rec.type;
  if (smoothing < 1 || count_ == 0 || type < 15 || type > 18) return rec.AIC;
  std::vector<double> work(size_t(WindowCount()), 0.0);
  rec.type = 6;
  FitML(1, 0);
  if (int(rec.R0t.size()) != count_) rec.R0t.assign(size_t(count_), rec.p0);
  for (int i = winFirst_; i <= winLast_; ++i) rec.R0t[size_t(i)] = rec.p0;
  rec.type = FittedUnderType(type);
  rec.AIC = type == 15 ? FitForcingRateSpline(work.data(), smoothing)
                       : FitForcingRateWindow(work.data(), smoothing);
  rec.type = type;
  return rec.AIC;
}
