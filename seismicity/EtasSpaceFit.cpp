// The space-time ETAS fit: the start values from a temporal ETAS fit, the
// minimisers (Davidon, Powell) and the parameter table.
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "numerics/Optimiz.h"
#include "platform/AtomicFile.h"
#include "seismicity/Etas.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::Fmt;
using QZ_EtasSpace::InFolder;
using QZ_EtasSpace::InsideOrOn;

// Gradient norm (in the square-root variables) above which a Davidon fit has
// stopped away from a minimum; converged fits end below 1e-3.
constexpr double kConvergedGradient = 1.0;

}  // namespace

bool QZ_ETASx::StartValuesAreDefaults() const {
  const EtasSpaceControl defaults;
  return std::equal(theta, theta + 8, defaults.theta);
}

bool QZ_ETASx::SeedFromTemporalFit() {
  temporalEvaluations = 0;
  // The events inside the polygon up to the model end; the window holds
  // those from the model start. A fit of start values needs no more than the
  // last 20 000 (their pair sums take a small part of one space-time
  // evaluation).
  constexpr int kMaxTemporalEvents = 20000;
  std::vector<int> inside;
  for (int i = 0; i < int(t.size()) && t[i] <= Tend; ++i)
    if (InsideOrOn(polyX, polyY, x[i], y[i])) inside.push_back(i);
  const int first = std::max(0, int(inside.size()) - kMaxTemporalEvents);
  EtasEventSeries series;
  int windowFirst = -1;
  for (int k = first; k < int(inside.size()); ++k) {
    const int i = inside[static_cast<size_t>(k)];
    if (windowFirst < 0 && t[i] >= Tstart) windowFirst = int(series.times.size());
    series.times.push_back(t[i]);
    series.magnitudes.push_back(std::max(m[i], 0.0));
  }
  const int count = int(series.times.size());
  if (windowFirst < 0 || count - windowFirst < 10 || !(Ib > 0)) {
    log +=
        Fmt("Temporal start values: too few events (%d) or no background integral; the "
            "start values stay\n",
            count - std::max(windowFirst, 0));
    return false;
  }
  QZ_SelfExcite model;
  model.rec.Mc = 0;
  model.rec.type = 13;
  model.optimiser = 0;      // Davidon's variable metric, the gradient form
  model.control = control;  // a Stop ends the run inside this fit too
  model.LoadEvents(0, 86400, series, windowFirst, count - 1, 1);
  // From the start values in the temporal form (K = A (p - 1) c^(p-1), the
  // background events mu I_b over the window); the temporal model's own
  // start runs into a poor optimum on catalogues of many places at once.
  {
    QZ_ETASPar& r = model.rec;
    const double p = theta[PP] > 1.001 ? theta[PP] : 1.1;
    r.p0 = theta[MU] * Ib / (Tend - Tstart);
    r.K0 = theta[AA] * (p - 1) * std::pow(theta[CC], p - 1);
    r.c = theta[CC];
    r.alfa = theta[ALFA];
    r.p = p;
  }
  const long evaluations0 = EtasObjectiveEvaluations();
  model.FitML(1, 1);
  temporalEvaluations = EtasObjectiveEvaluations() - evaluations0;
  const QZ_ETASPar& r = model.rec;
  const double T = model.Times()[static_cast<size_t>(model.WindowLast())] -
                   model.Times()[static_cast<size_t>(model.WindowFirst())];
  const double muNew = r.p0 * (Tend - Tstart) / Ib;
  const double Anew = r.K0 * std::pow(r.c, 1 - r.p) / (r.p - 1);
  const bool usable = model.LastFitSucceeded() && r.p > 1.01 && r.p < 5 && r.c > 0 && r.alfa > 0 &&
                      r.K0 > 0 && T > 0 && std::isfinite(muNew) && muNew > 0 &&
                      std::isfinite(Anew) && Anew > 0;
  if (!usable) {
    log +=
        Fmt("Temporal start values: the temporal fit gave no usable values (%s, p %g); the "
            "start values stay\n",
            EtasFitStatusText(model.LastFitStatus()), r.p);
    return false;
  }
  theta[MU] = muNew;
  theta[AA] = Anew;
  theta[CC] = r.c;
  theta[ALFA] = r.alfa;
  theta[PP] = r.p;
  for (int q = 0; q < 8; ++q) xs[q] = std::sqrt(std::max(theta[q], 0.0));
  log +=
      Fmt("Temporal start values from %d events (%ld evaluations): mu %.6g, A %.6g, c %.6g, "
          "alfa %.6g, p %.6g\n",
          count - windowFirst, temporalEvaluations, theta[MU], theta[AA], theta[CC], theta[ALFA],
          theta[PP]);
  return true;
}

int QZ_ETASx::FitParameters(int iteration) {
  // The memo lives for this fit only (the smoothing passes between fits
  // change the objective).
  struct MemoScope {
    QZ_ETASx& e;
    MemoScope(QZ_ETASx& en, bool grad) : e(en) {
      e.memo_.clear();
      e.memoOn_ = true;
      e.memoGrad_ = grad;
    }
    ~MemoScope() {
      e.memoOn_ = false;
      e.memo_.clear();
    }
  } memoScope(*this, option == 1 || option == 2);
  double xv[8];
  for (int k = 0; k < 8; ++k) xv[k] = std::sqrt(std::max(theta[k], 0.0));
  const int kernel = (option == 2 || option == 4) ? 16 : 15;
  auto obj = [this, kernel](double* xx, double* g, int* flag) {
    double v = Objective(xx, g, kernel);
    *flag = 0;
    if (!std::isfinite(v)) {
      *flag = 1;
      return 1e30;
    }
    return v;
  };
  if (option == 1 || option == 2) {
    double x0[8];
    std::copy(xv, xv + 8, x0);
    int flag = 0;
    const double f0 = obj(x0, nullptr, &flag);
    // Davidon's line search can give up far from a minimum (the gradient is
    // then large where it stopped): one restart from that point, then the
    // fit counts as not converged.
    double f1 = f0, gnorm = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string trace;
      int r = QZ_Optimiz::Davidn(obj, xv, 8, 1e-7, 1000, &trace, nullptr, keepStepLength,
                                 gradientLineSearch);
      log += trace;
      if (!trace.empty() && trace.back() != '\n') log += "\n";
      log += Fmt("opt.Davidn return %d\n", r);
      double x1[8], g1[8];
      std::copy(xv, xv + 8, x1);
      f1 = obj(x1, g1, &flag);
      gnorm = 0;
      for (double v : g1) gnorm += v * v;
      gnorm = std::sqrt(gnorm);
      log += Fmt("opt.Davidn ended at %f, gradient norm %g\n", f1, gnorm);
      if (!(gnorm > kConvergedGradient) || !std::isfinite(f1)) break;
    }
    lastGradientNorm = gnorm;
    lastFitConverged = std::isfinite(gnorm) && gnorm <= kConvergedGradient;
    if (!lastFitConverged) {
      ++unconvergedFits;
      log += Fmt("opt.Davidn did not reach a minimum in iteration %d\n", iteration);
    }
    // A fit never ends above its start value: the start parameters stay.
    if (!(f1 <= f0)) {
      log += Fmt("opt.Davidn ended above its start value (%f > %f): parameters kept\n", f1, f0);
      std::copy(x0, x0 + 8, xv);
      obj(x0, nullptr, &flag);
    }
  } else if (option == 3 || option == 4) {
    double xi[64] = {};
    for (int k = 0; k < 8; ++k) xi[k * 8 + k] = 1;
    if (PowellMinimize(obj, xv, xi, 8, 1e-6, 200) == 1) return 1;
  } else if (!objectiveEvaluated) {
    // No minimisation: the table's AIC is that of the parameters as they are.
    Objective(xv, nullptr, 15);
  }
  for (int k = 0; k < 8; ++k) theta[k] = xv[k] * xv[k];
  for (int k = 0; k < 8; ++k) xs[k] = xv[k];
  // An engine set up from values (not from a control file) keeps no table.
  if (!fromFile_) return 0;
  const std::string path = InFolder(folder_, "Parameters.txt");
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
    std::fclose(f);
  }
  if (text.size() < 10)
    text += "Iter mu A(events/day) c(day) alfa(1/M) p d(deg^2 q gamma(1/M) AIC\n";
  text += Fmt("%d ", iteration);
  for (int k = 0; k < 8; ++k) text += Fmt("%.8f ", theta[k]);
  text += Fmt("%f\n", 2 * lastObjective + 16);
  platform::WriteFileAtomically(path, text);
  return 0;
}
