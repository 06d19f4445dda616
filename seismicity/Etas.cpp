#include "seismicity/Etas.h"

#include "numerics/Optimiz.h"
#include "platform/Log.h"
#include "seismicity/EtasSpaceLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kReject = 1e30;
// Below this many events a parallel loop costs more in start-up than it saves.
constexpr int kParallelMin = 400;
// The vector loops of the pair sums (EtasUseVectorLoops).
bool etasLanes = true;
// Objective evaluations since the program started (EtasObjectiveEvaluations).
std::atomic<long> objectiveEvaluations{0};

// Parameter identifiers; the first eight are held as square roots.
enum Pid { P0, BETA, K0, ALFA, C, PP, A1, B1, P1, P2, P3, A0, AA1, kPidCount };

struct TypeLayout {
  int k;
  Pid ids[8];
};

const TypeLayout kLayout[QZ_ETASPar::kTypeCount] = {
    {1, {P0}},
    {4, {P0, P1, P2, P3}},
    {3, {P0, A0, BETA}},
    {4, {P0, A0, AA1, BETA}},
    {6, {P0, P1, P2, P3, A0, BETA}},
    {7, {P0, P1, P2, P3, A0, AA1, BETA}},
    {1, {P0}},
    {3, {P0, K0, ALFA}},
    {3, {P0, K0, PP}},
    {4, {P0, K0, ALFA, PP}},
    {1, {K0}},
    {3, {K0, ALFA, PP}},
    {4, {K0, ALFA, PP, C}},
    {5, {P0, K0, ALFA, PP, C}},
    {8, {P0, K0, ALFA, PP, C, P1, P2, P3}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {7, {P0, K0, ALFA, PP, C, A1, B1}},
};

double& Field(QZ_ETASPar& r, Pid id) {
  switch (id) {
    case P0: return r.p0;
    case BETA: return r.beta;
    case K0: return r.K0;
    case ALFA: return r.alfa;
    case C: return r.c;
    case PP: return r.p;
    case A1: return r.A1;
    case B1: return r.B1;
    case P1: return r.p1;
    case P2: return r.p2;
    case P3: return r.p3;
    case A0: return r.a0;
    default: return r.a1;
  }
}

bool Squared(Pid id) { return id <= B1; }

bool ValidType(int type) { return type >= 0 && type < QZ_ETASPar::kTypeCount; }

double Omega(const QZ_ETASPar& r) { return 2.0 * M_PI / r.T1; }

double Trend(const QZ_ETASPar& r, double s) { return r.p1 * s + r.p2 * s * s + r.p3 * s * s * s; }

// Types 0 and 1.
double PoissonLogL(const EtasFitContext& c, bool& rejected) {
  const QZ_ETASPar& r = c.par;
  if (r.type == 0) {
    if (r.p0 <= 0) {
      rejected = true;
      return 0;
    }
    return c.n * std::log(r.p0) - r.p0 * c.T;
  }
  double sum = 0;
  for (int i = 0; i < c.n; ++i) {
    const double lam = r.p0 + Trend(r, c.t[i] / c.T);
    if (!(lam >= 1e-30)) {
      rejected = true;
      return 0;
    }
    sum += std::log(lam);
  }
  return sum - c.T * (r.p0 + r.p1 / 2 + r.p2 / 3 + r.p3 / 4);
}

// Types 2 to 5.
double ExponentialLogL(const EtasFitContext& c, bool& rejected) {
  const QZ_ETASPar& r = c.par;
  const bool trend = r.type == 4 || r.type == 5;
  const bool recursion = r.type == 2 || r.type == 4;
  const double a1 = recursion ? 0.0 : r.a1;
  double sumLog = 0, integral = 0, R = 0;
  for (int i = 0; i < c.n; ++i) {
    const double bi = r.p0 + (trend ? Trend(r, c.t[i] / c.T) : 0.0);
    if (trend && bi <= 0) {
      rejected = true;
      return 0;
    }
    double lam;
    if (recursion) {
      if (i > 0) R = std::exp(-r.beta * (c.t[i] - c.t[i - 1])) * (R + r.a0);
      lam = bi + R;
    } else {
      double s = 0;
      for (int j = 0; j < i; ++j) {
        const double d = c.t[i] - c.t[j];
        s += (r.a0 + a1 * d) * std::exp(-r.beta * d);
      }
      lam = bi + s;
    }
    sumLog += lam > 0 ? std::log(lam) : -1e10;
    const double u = c.Te - c.t[i];
    const double e = std::exp(-r.beta * u);
    integral += recursion ? (1 - e) : e * ((a1 * u + r.a0) * r.beta + a1);
  }
  double B = trend ? c.T * (r.p0 + r.p1 / 2 + r.p2 / 3 + r.p3 / 4) : r.p0 * c.T;
  if (recursion)
    integral = B + r.a0 / r.beta * integral;
  else
    integral = B + ((r.a0 * r.beta + a1) * c.n - integral) / (r.beta * r.beta);
  return sumLog - integral;
}

bool ValueLimitsReject(const QZ_ETASPar& r) {
  switch (r.type) {
    case 7: return r.alfa > 4;
    case 8: return r.p > 3;
    case 9: return r.alfa > 4 || r.p > 3;
    case 12: return r.alfa > 3 || r.p > 3 || r.c > 0.5;
    case 13: return r.alfa > 4 || r.p > 3 || r.c > 1.5;
    default: return false;
  }
}

// Rows of the pair sums are handed out in chunks to whichever thread is free
// (a thread preempted on a shared machine no longer holds up the others);
// every row writes its own terms and one thread adds them in row order, so
// the sums do not depend on the schedule or the number of threads. The last
// rows, which hold the most pairs, go first.
constexpr int kRowChunk = 16;

// Types 6 to 13 without derivatives.
double EtasValueLogL(const EtasFitContext& c) {
  const QZ_ETASPar& r = c.par;
  const bool fixedBg = r.type >= 10 && r.type <= 12;
  const bool one = std::fabs(r.p - 1) < 1e-6;
  const int n = std::max(c.n, 0);
  // exp(alfa m_j) once per event, and (x)^-p as exp(-p ln x): two
  // transcendentals per pair instead of three.
  std::vector<double> ae(static_cast<std::size_t>(n)), rows(2 * static_cast<std::size_t>(n));
  double* a = ae.data();
  double* row = rows.data();
  const bool lanes = EtasSpaceLanesAvailable() && etasLanes;
#pragma omp parallel if (n > kParallelMin)
  {
#pragma omp for schedule(static)
    for (int j = 0; j < n; ++j) a[j] = std::exp(r.alfa * c.m[j]);
#pragma omp for schedule(dynamic, kRowChunk)
    for (int k = 0; k < n; ++k) {
      const int i = n - 1 - k;
      double s = 0;
      const double ti = c.t[i];
      if (lanes) {
        double sv[4];
        EtasTemporalSumsLanes(c.t, c.m, a, i, r.c, r.p, false, sv);
        s = sv[0];
      } else {
        for (int j = 0; j < i; ++j) s += a[j] * std::exp(-r.p * std::log(ti - c.t[j] + r.c));
      }
      const double lam = (fixedBg ? c.r0t[i] : r.p0) + r.K0 * s;
      row[2 * i] = lam > 0 ? std::log(lam) : -1e10;
      row[2 * i + 1] = r.K0 * a[i] * EtasOmoriIntegral(c.Te - ti, r.c, r.p, one);
    }
  }
  double sumLog = 0, integral = 0;
  for (int i = 0; i < n; ++i) sumLog += row[2 * i], integral += row[2 * i + 1];
  double bg = 0;
  if (fixedBg) {
    for (int i = 0; i < n - 1; ++i) bg += (c.t[i + 1] - c.t[i]) * c.r0t[i];
  } else {
    bg = r.p0 * c.T;
  }
  return sumLog - integral - bg;
}

// Types 7, 8, 9, 13 (under DFP), 14 and 19, with the derivatives of log L by
// every parameter in d (indexed by Pid): value and all derivatives in one pass
// over the pairs.
double EtasGradientLogL(const EtasFitContext& c, double* d, bool& rejected) {
  const QZ_ETASPar& r = c.par;
  const bool trend = r.type == 14, periodic = r.type == 19;
  if (r.p0 <= 0 || r.alfa > 10 || r.p > ((trend || periodic) ? 2 : 3)) {
    rejected = true;
    return 0;
  }
  const bool one = r.p == 1.0;
  const double w = periodic ? Omega(r) : 0;
  const int n = std::max(c.n, 0);
  // Per row: log lambda, 1/lambda, and the row's terms of the derivatives
  // (K, alfa, c, p, trend 1-3, A, B), then the integral terms I, dI/dK,
  // dI/dalfa, dI/dc, dI/dp.
  constexpr int kTerms = 16;
  std::vector<double> ae(static_cast<std::size_t>(n)), rows(kTerms * static_cast<std::size_t>(n));
  std::vector<unsigned char> bads(static_cast<std::size_t>(n));
  double* a = ae.data();
  double* rowv = rows.data();
  unsigned char* badv = bads.data();
  const bool lanes = EtasSpaceLanesAvailable() && etasLanes;
#pragma omp parallel if (n > kParallelMin)
  {
#pragma omp for schedule(static)
    for (int j = 0; j < n; ++j) a[j] = std::exp(r.alfa * c.m[j]);
#pragma omp for schedule(dynamic, kRowChunk)
    for (int k = 0; k < n; ++k) {
      const int i = n - 1 - k;
      double* o = rowv + std::size_t(kTerms) * std::size_t(i);
      const double ti = c.t[i];
      double s = 0, sa = 0, sc = 0, sp = 0;
      if (lanes) {
        double sv[4];
        EtasTemporalSumsLanes(c.t, c.m, a, i, r.c, r.p, true, sv);
        s = sv[0], sa = sv[1], sc = sv[2], sp = sv[3];
      }
      for (int j = 0; j < (lanes ? 0 : i); ++j) {
        const double x = ti - c.t[j] + r.c;
        const double lx = std::log(x);
        const double g = a[j] * std::exp(-r.p * lx);
        s += g;
        sa += c.m[j] * g;
        sc += g / x;
        sp += g * lx;
      }
      const double si = ti / c.T;
      double bi = r.p0;
      if (trend) bi += Trend(r, si);
      const double sn = periodic ? std::sin(w * ti) : 0, cs = periodic ? std::cos(w * ti) : 0;
      if (periodic) bi += r.A1 * sn + r.B1 * cs;
      const double lam = bi + r.K0 * s;
      badv[i] = !(lam > 0);
      const double inv = badv[i] ? 0.0 : 1 / lam;
      o[0] = badv[i] ? 0.0 : std::log(lam);
      o[1] = inv;
      o[2] = s * inv;
      o[3] = r.K0 * sa * inv;
      o[4] = -r.p * r.K0 * sc * inv;
      o[5] = -r.K0 * sp * inv;
      o[6] = si * inv;
      o[7] = si * si * inv;
      o[8] = si * si * si * inv;
      o[9] = sn * inv;
      o[10] = cs * inv;
      const double u = c.Te - ti;
      const double e = a[i];
      const double G = EtasOmoriIntegral(u, r.c, r.p, one);
      o[11] = r.K0 * e * G;
      o[12] = e * G;
      o[13] = r.K0 * c.m[i] * e * G;
      o[14] = r.K0 * e * (std::pow(u + r.c, -r.p) - std::pow(r.c, -r.p));
      o[15] = 0;
      if (!one) {
        const double q = 1 - r.p, A = u + r.c;
        const double Aq = std::pow(A, q), Cq = std::pow(r.c, q);
        o[15] = r.K0 * e * -((Aq * std::log(A) - Cq * std::log(r.c)) / q - (Aq - Cq) / (q * q));
      }
    }
  }
  double t[kTerms] = {};
  for (int i = 0; i < n; ++i) {
    if (badv[i]) {
      rejected = true;
      return 0;
    }
    const double* o = rowv + std::size_t(kTerms) * std::size_t(i);
    for (int q = 0; q < kTerms; ++q) t[q] += o[q];
  }
  const double sl = t[0], dp0 = t[1], dK = t[2], da = t[3], dc = t[4], dp = t[5], d1 = t[6],
               d2 = t[7], d3 = t[8], dA = t[9], dB = t[10];
  const double I = t[11], iK = t[12], ia = t[13], ic = t[14], ip = t[15];
  double bg = r.p0 * c.T;
  double bA = 0, bB = 0;
  if (trend) bg = c.T * (r.p0 + r.p1 / 2 + r.p2 / 3 + r.p3 / 4);
  if (periodic) {
    bA = (std::cos(w * c.Ts) - std::cos(w * c.Te)) / w;
    bB = (std::sin(w * c.Te) - std::sin(w * c.Ts)) / w;
    bg += r.A1 * bA + r.B1 * bB;
  }
  d[P0] = dp0 - c.T;
  d[K0] = dK - iK;
  d[ALFA] = da - ia;
  d[C] = dc - ic;
  d[PP] = one ? 0.0 : dp - ip;
  d[P1] = d1 - c.T / 2;
  d[P2] = d2 - c.T / 3;
  d[P3] = d3 - c.T / 4;
  d[A1] = dA - bA;
  d[B1] = dB - bB;
  return sl - I - bg;
}

}  // namespace

const char* QZ_ETASPar::TypeName(int type) {
  static const char* const names[kTypeCount] = {"00:Poison(R0)",
                                                "01:Trend(R0,p1,p2,p3)",
                                                "02:SE(R0,a0,b)",
                                                "03:SE(R0,a0,a1,b)",
                                                "04:T+SE(R0,p1,p2,p3,a0,b)",
                                                "05:T+SE(R0,p1,p2,p3,a0,a1,b)",
                                                "06:ETAS(R0)|K,a,c,p",
                                                "07:ETAS(R0,K,a)|c,p",
                                                "08:ETAS(R0,K,p)|a,c",
                                                "09:ETAS(R0,K,a,p)|c",
                                                "10:ETAS(K)|R0,a,c,p",
                                                "11:ETAS(K,a,p)|R0,c",
                                                "12:ETAS(K,a,c,p)|R0",
                                                "13:ETAS(R0,K,a,c,p)",
                                                "14:ETAS(R0,p1,p2,p3,K,a,c,p)",
                                                "15:ETAS(R0(Spline),K,a,c,p)",
                                                "16:ETAS(R0(t),K,a,p)|c",
                                                "17:ETAS(R0(t),K)|a,c,p",
                                                "18:ETAS(R0(t),K,a,c,p)",
                                                "19:ETAS(R0, A1*Sin(wt)+B1Cos(wt),K,a,c,p)"};
  return ValidType(type) ? names[type] : "";
}

std::string QZ_ETASPar::Describe(const QZ_ETASPar& r) {
  char buf[256];
  std::string out = TypeName(r.type);
  out += "\n";
  auto add = [&](const char* fmt, auto... v) {
    std::snprintf(buf, sizeof buf, fmt, v...);
    out += buf;
  };
  const int t = r.type;
  if (t >= 10 && t <= 12)
    add("(M>=%3.1f)\np0:=%f(%4.1f)", double(r.Mc), r.p0, r.fs);
  else if (t == 15)
    add("(M>=%3.1f)\nRmd_0(t)(SPLINE), p0=%4.1f", double(r.Mc), r.fs);
  else if (t >= 16 && t <= 18)
    add("(M>=%3.1f)\nRmd_0(t), p0=%4.1f", double(r.Mc), r.fs);
  else
    add("(M>=%3.1f)\np0=%f(%4.1f)", double(r.Mc), r.p0, r.fs);
  auto trend = [&] { add(", p1=%f, p2=%f, p3=%f\n", r.p1, r.p2, r.p3); };
  auto etas = [&](const char* fmt) { add(fmt, r.K0, r.alfa, r.c, r.p); };
  const char* l9 = ", K0=%f, alfa=%5.3f, c:=%6.4f, p=%4.2f\n";
  const char* l10 = ", K0=%f, alfa:=%5.3f, c:=%6.4f, p:=%4.2f\n";
  const char* l13 = ", K0=%f, alfa=%5.3f, c=%6.4f, p=%4.2f\n";
  switch (t) {
    case 1: trend(); break;
    case 2: add(", a0=%f, beta=%f\n", r.a0, r.beta); break;
    case 3: add(", a0=%f, a1=%f, beta=%f. \n", r.a0, r.a1, r.beta); break;
    case 4:
      trend();
      add(", a0=%f, beta=%f\n", r.a0, r.beta);
      break;
    case 5:
      trend();
      add(", a0=%f, a1=%f, beta=%f\n", r.a0, r.a1, r.beta);
      break;
    case 6: etas(", K0:=%f, alfa:=%5.3f, c:=%6.4f, p:=%4.2f\n"); break;
    case 7: etas(", K0=%f, alfa=%5.3f, c:=%6.4f, p:=%4.2f\n"); break;
    case 8: etas(", K0=%f, alfa:=%5.3f, c:=%6.4f, p=%4.2f\n"); break;
    case 9:
    case 11: etas(l9); break;
    case 10: etas(l10); break;
    case 12:
    case 13: etas(l13); break;
    case 14:
      trend();
      etas(l13);
      break;
    case 15:
      out += "SPLINE:\n";
      etas(l13);
      break;
    case 16:
      out += "time-varying Rmd0:\n";
      etas(l9);
      break;
    case 17:
      out += "time-varying Rmd0:\n";
      etas(l10);
      break;
    case 18:
      out += "time-varying Rmd0:\n";
      etas(l13);
      break;
    case 19:
      add(" + periodicity(A1=%f, B1=%f):\n", r.A1, r.B1);
      etas(l13);
      break;
    default: break;
  }
  add("AIC=%f", r.AIC);
  return out;
}

void EtasUseVectorLoops(bool on) { etasLanes = on; }

double EtasOmoriIntegral(double u, double c, double p, bool pIsOne) {
  if (pIsOne) return std::log(u + c) - std::log(c);
  return (std::pow(u + c, 1 - p) - std::pow(c, 1 - p)) / (1 - p);
}

int EtasParameterCount(int type) { return ValidType(type) ? kLayout[type].k : 0; }

bool EtasUsesGradientForm(int type, int optimiser) {
  if (type == 14 || type == 19) return true;
  return optimiser == 0 && (type == 7 || type == 8 || type == 9 || type == 13);
}

int EtasParameterVector(const QZ_ETASPar& par, double* x) {
  if (!ValidType(par.type)) return 0;
  QZ_ETASPar& r = const_cast<QZ_ETASPar&>(par);  // Field() only reads here
  const TypeLayout& L = kLayout[par.type];
  for (int k = 0; k < L.k; ++k) {
    const double v = Field(r, L.ids[k]);
    x[k] = Squared(L.ids[k]) ? std::sqrt(std::max(v, 0.0)) : v;
  }
  return L.k;
}

void EtasStoreVector(QZ_ETASPar& par, const double* x) {
  if (!ValidType(par.type)) return;
  const TypeLayout& L = kLayout[par.type];
  for (int k = 0; k < L.k; ++k) Field(par, L.ids[k]) = Squared(L.ids[k]) ? x[k] * x[k] : x[k];
}

long EtasObjectiveEvaluations() { return objectiveEvaluations.load(std::memory_order_relaxed); }

double EtasObjective(EtasFitContext& ctx, const double* x, double* grad) {
  objectiveEvaluations.fetch_add(1, std::memory_order_relaxed);
  QZ_ETASPar& r = ctx.par;
  const int k = EtasParameterCount(r.type);
  if (k == 0) return kReject;
  EtasStoreVector(r, x);
  bool rejected = false;
  double logL;
  if (r.type <= 1) {
    logL = PoissonLogL(ctx, rejected);
    if (rejected) return r.type == 0 ? 1e10 : kReject;
  } else if (r.type <= 5) {
    logL = ExponentialLogL(ctx, rejected);
  } else if (EtasUsesGradientForm(r.type, ctx.optimiser)) {
    double d[kPidCount] = {};
    logL = EtasGradientLogL(ctx, d, rejected);
    if (!rejected && grad) {
      const TypeLayout& L = kLayout[r.type];
      for (int q = 0; q < k; ++q)
        grad[q] = -2 * (Squared(L.ids[q]) ? 2 * x[q] * d[L.ids[q]] : d[L.ids[q]]);
    }
  } else {
    const bool limits = r.type == 12 || ctx.optimiser != 0;
    if (limits && ValueLimitsReject(r)) return kReject;
    logL = EtasValueLogL(ctx);
  }
  if (rejected) return kReject;
  return -2 * logL + 2 * k;
}

QZ_SelfExcite::QZ_SelfExcite() {}

int QZ_SelfExcite::LoadEvents(double startDate, double timeUnitSeconds, const EtasEventSeries& ev,
                              int first, int last, int reset) {
  const int count = int(std::min(ev.times.size(), ev.magnitudes.size()));
  if (ev.times.size() != ev.magnitudes.size())
    platform::Log(platform::LogLevel::Warning,
                  "ETAS events: %zu times but %zu magnitudes; the shorter list is used",
                  ev.times.size(), ev.magnitudes.size());
  first = std::clamp(first, 0, std::max(count - 1, 0));
  last = std::clamp(last, 0, std::max(count - 1, 0));
  if (first >= last) {
    first = 0;
    last = count - 1;
  }
  t_.assign(count, 0);
  num_.assign(count, 0);
  m_.assign(count, 0);
  phase_.assign(count, 0);
  src_.assign(count, 0);
  count_ = 0;
  int wf = -1, wl = -1;
  auto keep = [&](int k) {
    if (!(float(ev.magnitudes[k]) >= rec.Mc)) return;
    src_[count_] = k;
    t_[count_] = ev.times[k];
    m_[count_] = ev.magnitudes[k] - rec.Mc;
    const double ph = size_t(k) < ev.phases.size() ? ev.phases[k] : 0.0;
    phase_[count_] = (ph + 180.0) * M_PI / 180.0;
    ++count_;
  };
  for (int k = 0; k < first && count > 0; ++k) keep(k);
  for (int k = first; k <= last && count > 0; ++k) {
    const int before = count_;
    keep(k);
    if (count_ > before) {
      if (wf < 0) wf = before;
      wl = before;
    }
  }
  for (int k = last + 1; k < count; ++k) keep(k);
  if (wf < 0) count_ = 0;  // no window event at or above Mc
  if (count_ == 0) {
    winFirst_ = winLast_ = 0;
    return 1;
  }
  winFirst_ = wf;
  winLast_ = wl;
  const double origin = t_[winFirst_];
  for (int i = 0; i < count_; ++i) {
    t_[i] -= origin;
    num_[i] = i - winFirst_;
  }
  timeUnit = timeUnitSeconds;
  originDate_ = startDate + origin * timeUnitSeconds / 3600 / 24;
  rec.p0 = (winLast_ - winFirst_ + 1) / (t_[winLast_] - t_[winFirst_]);
  if (reset) InitParameters();
  return 1;
}

int QZ_SelfExcite::SetTargetWindow(int first, int last) {
  if (count_ == 0) return 1;
  first = std::clamp(first, 0, count_ - 1);
  last = std::clamp(last, 0, count_ - 1);
  if (first >= last) {
    first = 0;
    last = count_ - 1;
  }
  winFirst_ = first;
  winLast_ = last;
  for (int i = 0; i < count_; ++i) num_[i] = i - first;
  return 1;
}

void QZ_SelfExcite::InitParameters() {
  if (count_ == 0) return;
  const double x = (winLast_ - winFirst_ + 1) / (t_[winLast_] - t_[winFirst_]);
  rec.p0 = x;
  rec.p1 = rec.p2 = rec.p3 = 0;
  rec.a0 = x;
  rec.a1 = 0;
  rec.beta = x;
  rec.K0 = x / 100;
  rec.alfa = 2.0;
  rec.c = 0.1;
  rec.p = 1.123;
  rec.A1 = rec.B1 = 0;
  rec.T1 = 0.5;
  rec.A2 = rec.B2 = 0;
  rec.T2 = 1.0;
}

void QZ_SelfExcite::ReverseTime() {
  if (count_ == 0) return;
  const double tl = t_[count_ - 1];
  std::vector<double> t(count_), m(count_), ph(count_);
  for (int j = 0; j < count_; ++j) {
    t[j] = tl - t_[count_ - 1 - j];
    m[j] = m_[count_ - 1 - j];
    ph[j] = phase_[count_ - 1 - j];
    num_[j] = j;
  }
  std::copy(t.begin(), t.end(), t_.begin());
  std::copy(m.begin(), m.end(), m_.begin());
  std::copy(ph.begin(), ph.end(), phase_.begin());
}

double QZ_SelfExcite::MagnitudeAboveMc(int i) const { return i >= 0 && i < count_ ? m_[i] : 0.0; }

const char* EtasFitStatusText(EtasFitStatus s) {
  switch (s) {
    case EtasFitStatus::Evaluated:
    case EtasFitStatus::Converged: return "";
    case EtasFitStatus::IterationLimit:
      return "Not converged: the optimiser stopped at its iteration limit";
    case EtasFitStatus::Diverged: return "Not converged: the AIC went beyond 1e9";
    case EtasFitStatus::Rejected:
      return "Failed: no admissible parameters were found (penalty AIC)";
    case EtasFitStatus::NoGradient:
    case EtasFitStatus::NoObjective: return "The optimiser cannot work on this model";
    case EtasFitStatus::NoOptimiser: return "No optimisation: the start point is evaluated";
    case EtasFitStatus::NoEvents: return "No events loaded";
  }
  return "";
}

double QZ_SelfExcite::FitML(int fit, int rebuild) {
  lastFitMoved_ = fit != 0;
  lastStatus_ = fit ? EtasFitStatus::Converged : EtasFitStatus::Evaluated;
  if (count_ == 0) {
    lastStatus_ = EtasFitStatus::NoEvents;
    return 0;
  }
  const int type = rec.type;
  const int k = EtasParameterCount(type);
  if (k == 0) {
    platform::Log(platform::LogLevel::Warning,
                  "ETAS fit: model %s is fitted through its time-varying background, not here",
                  QZ_ETASPar::TypeName(type));
    lastFitMoved_ = false;
    lastStatus_ = EtasFitStatus::NoObjective;
    return 0;
  }
  if (int(rec.R0t.size()) != count_) rec.R0t.assign(count_, rec.p0);
  EtasFitContext ctx;
  ctx.n = winLast_ - winFirst_ + 1;
  ctx.t = t_.data() + winFirst_;
  ctx.m = m_.data() + winFirst_;
  ctx.r0t = rec.R0t.data() + winFirst_;
  ctx.Ts = t_[winFirst_];
  ctx.Te = t_[winLast_];
  ctx.T = ctx.Te - ctx.Ts;
  ctx.optimiser = optimiser;
  ctx.par = rec;
  double x[QZ_Minimise::kMaxParams] = {};
  EtasParameterVector(rec, x);
  // The minimisers ask again for points they have already seen (a line search
  // ends on a point it evaluated, then the step asks for value and gradient
  // there). The last few points are kept; the gradient forms compute the
  // gradient with the value anyway, so it is kept too.
  struct Seen {
    double x[QZ_Minimise::kMaxParams], v, g[QZ_Minimise::kMaxParams];
    bool valid = false, hasGrad = false;
  };
  const bool gradForm = type > 5 && EtasUsesGradientForm(type, optimiser);
  Seen seen[8];
  int nextSeen = 0;
  auto f = [&](double* xv, double* g, int*) {
    for (const Seen& e : seen) {
      if (!e.valid || !std::equal(xv, xv + k, e.x)) continue;
      if (g && e.hasGrad) std::copy(e.g, e.g + k, g);
      return e.v;
    }
    Seen& e = seen[nextSeen];
    nextSeen = (nextSeen + 1) % 8;
    std::copy(xv, xv + k, e.x);
    e.v = EtasObjective(ctx, xv, gradForm ? e.g : g);
    e.hasGrad = gradForm && e.v != kReject;
    e.valid = true;
    if (g && e.hasGrad) std::copy(e.g, e.g + k, g);
    return e.v;
  };
  if (fit) {
    double lo[QZ_Minimise::kMaxParams], hi[QZ_Minimise::kMaxParams];
    for (int q = 0; q < k; ++q) {
      lo[q] = 0.5 * x[q];
      hi[q] = 2 * x[q];
      if (lo[q] > hi[q]) std::swap(lo[q], hi[q]);
    }
    if (type <= 9) {
      lo[0] = 0.01 * x[0];
      hi[0] = 0.99 * x[0];
    }
    // Powell reports its sweep limit and values beyond 1e9 by result 1.
    auto powell = [&] {
      double last = 0;
      if (PowellMinimize(f, x, nullptr, k, rec.eps, 100, &last) == 1)
        lastStatus_ = std::isfinite(last) && std::fabs(last) <= 1e9 ? EtasFitStatus::IterationLimit
                                                                    : EtasFitStatus::Diverged;
    };
    switch (optimiser) {
      case 0:
        if (!EtasUsesGradientForm(type, 0)) {
          platform::Log(platform::LogLevel::Warning,
                        "ETAS fit: the quasi-Newton method needs a gradient, which model %s "
                        "does not have; the start values are kept",
                        QZ_ETASPar::TypeName(type));
          lastFitMoved_ = false;
          lastStatus_ = EtasFitStatus::NoGradient;
        } else {
          // The method asks for a gradient once at the start and once after
          // each step, and ends by itself after ten passes of k steps. Having
          // used them all with a gradient still above the tolerance, it
          // stopped at its limit.
          int gradientCalls = 0;
          auto counted = [&](double* xv, double* g, int* fl) {
            if (g) ++gradientCalls;
            return f(xv, g, fl);
          };
          QZ_Optimiz::Davidn(counted, x, k, rec.eps, 100);
          if (gradientCalls >= 1 + 10 * k) {
            double g[QZ_Minimise::kMaxParams] = {};
            int fl = 0;
            f(x, g, &fl);
            double gg = 0;
            for (int q = 0; q < k; ++q) gg += g[q] * g[q];
            if (!(std::sqrt(gg) <= rec.eps)) lastStatus_ = EtasFitStatus::IterationLimit;
          }
        }
        break;
      case 1: powell(); break;
      case 2:
        if (QZ_Optimiz::HookeJeeves(f, x, k, 0.5, rec.eps, 500) >= 500)
          lastStatus_ = EtasFitStatus::IterationLimit;
        break;
      case 3: QZ_Optimiz::Spsa(f, x, lo, hi, k, 5000); break;
      case 5:
        QZ_Optimiz::Spsa(f, x, lo, hi, k, 5000);
        powell();
        break;
      case 9: QZ_Optimiz::GridScan(f, x, lo, hi, k, 20); break;
      default:
        lastFitMoved_ = false;
        lastStatus_ = EtasFitStatus::NoOptimiser;
        break;
    }
  }
  int flag = 0;
  const double aic = f(x, nullptr, &flag);
  // Penalty values (rejected points) and values beyond 1e9 are no fit,
  // whatever the minimiser reported.
  if (aic == kReject || (type == 0 && aic == 1e10))
    lastStatus_ = EtasFitStatus::Rejected;
  else if (!std::isfinite(aic) || std::fabs(aic) > 1e9)
    lastStatus_ = EtasFitStatus::Diverged;
  if (fit && lastStatus_ != EtasFitStatus::Converged)
    platform::Log(platform::LogLevel::Warning, "ETAS fit of model %s: %s (AIC %g)",
                  QZ_ETASPar::TypeName(type), EtasFitStatusText(lastStatus_), aic);
  EtasStoreVector(ctx.par, x);
  std::vector<double> r0t = std::move(rec.R0t);
  rec = ctx.par;
  rec.R0t = std::move(r0t);
  rec.AIC = aic;
  const int n = ctx.n;
  if (rebuild && type != 15 && type != 16 && type != 17 && type != 18) {
    const double w = Omega(rec);
    for (int i = 0; i < count_; ++i) {
      double v = rec.p0;
      if (type == 1 || type == 4 || type == 5 || type == 14)
        v += Trend(rec, (t_[i] - ctx.Ts) / ctx.T);
      if (type == 19) v += rec.A1 * std::sin(w * t_[i]) + rec.B1 * std::cos(w * t_[i]);
      rec.R0t[i] = v;
    }
  }
  if (type <= 5) {
    rec.fs = 100 * rec.p0 * ctx.T / n;
    if (type == 1 || type == 4 || type == 5)
      rec.fs += 100 * ctx.T * (rec.p1 / 2 + rec.p2 / 3 + rec.p3 / 4) / n;
  } else {
    double B = 0, N = 0;
    const double* r0 = rec.R0t.data() + winFirst_;
    if (type == 14) {
      B = rec.p0 * ctx.T;
    } else {
#pragma omp parallel for schedule(static) reduction(+ : B) if (n > kParallelMin)
      for (int i = 0; i < n - 1; ++i) B += (r0[i] + r0[i + 1]) * (ctx.t[i + 1] - ctx.t[i]) / 2;
    }
    if (type != 6) {
      const bool one = std::fabs(rec.p - 1) < 1e-6;
#pragma omp parallel for schedule(static) reduction(+ : N) if (n > kParallelMin)
      for (int i = 0; i < n; ++i)
        N += rec.K0 * std::exp(rec.alfa * ctx.m[i]) *
             EtasOmoriIntegral(ctx.Te - ctx.t[i], rec.c, rec.p, one);
    }
    rec.fs = B + N > 0 ? 100 * B / (B + N) : 100;
  }
  TransformedTimes();
  return aic;
}

void QZ_SelfExcite::TransformedTimes() {
  if (count_ == 0) return;
  const QZ_ETASPar& r = rec;
  const int type = r.type, w = winFirst_, n = count_;
  const double T = t_[winLast_] - t_[winFirst_];
  const bool one = std::fabs(r.p - 1) < 1e-6;
  const bool hasR0t = int(r.R0t.size()) == count_;
  if (type == 3 || type == 5 || type == 10 || ((type >= 15 && type <= 19) && !hasR0t)) {
    const double base = num_[w];
    for (int i = 0; i < count_; ++i) num_[i] -= base;
    return;
  }
  std::vector<double> L(count_, 0.0);
  auto trendTerm = [&](int i) {
    const double s = (t_[i] - t_[w]) / T;
    return T * (r.p1 * s * s / 2 + 0.333333 * r.p2 * s * s * s + r.p3 * s * s * s * s / 4);
  };
  auto omori = [&](int j, double ti) {
    return r.K0 * std::exp(r.alfa * m_[j]) * EtasOmoriIntegral(ti - t_[j], r.c, r.p, one);
  };
  // Background integral of R0t between loaded events a < b.
  auto r0tIntegral = [&](int a, int b) {
    double s = 0;
    for (int j = a; j < b; ++j)
      s += (t_[j + 1] - t_[j]) * (one ? r.R0t[j] : 0.5 * (r.R0t[j] + r.R0t[j + 1]));
    return s;
  };
  const bool etas = type >= 6;
  const bool r0tBg = type >= 15;
#pragma omp parallel for schedule(static) if (n > kParallelMin)
  for (int i = 0; i <= std::min(w, count_ - 1); ++i) {
    const double u = t_[i] - t_[w];
    double v = r0tBg ? r0tIntegral(0, i) : r.p0 * u;
    for (int j = 0; j < i; ++j) {
      const double d = t_[i] - t_[j];
      if (type == 2 || type == 4)
        v += r.a0 / r.beta * (1 - std::exp(-r.beta * d));
      else if (etas)
        v += omori(j, t_[i]);
    }
    L[i] = v;
  }
#pragma omp parallel for schedule(static) if (n > kParallelMin)
  for (int i = w + 1; i < count_; ++i) {
    double v;
    if (etas) {
      v = L[w] + (r0tBg ? r0tIntegral(w, i) : r.p0 * (t_[i] - t_[w]));
      for (int j = w; j < i; ++j) v += omori(j, t_[i]);
    } else {
      v = r.p0 * (t_[i] - t_[w]);
      if (type == 2 || type == 4)
        for (int j = 0; j < i; ++j) v += r.a0 / r.beta * (1 - std::exp(-r.beta * (t_[i] - t_[j])));
    }
    L[i] = v;
  }
  if (type == 1 || type == 4 || type == 14)
    for (int i = 0; i < count_; ++i) L[i] += trendTerm(i);
  const double base = L[w];
  for (int i = 0; i < count_; ++i) num_[i] = L[i] - base;
  if (r0tBg) {
    const double span = num_[winLast_];
    if (span > 0)
      for (int i = 0; i < count_; ++i) num_[i] *= count_ / span;
  }
}
