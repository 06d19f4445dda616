#include "seismicity/Etas.h"

#include "numerics/Optimiz.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "seismicity/EtasSpaceLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include <omp.h>

namespace {

constexpr double kReject = 1e30;
// A parallel region is worth its cost only with enough work for each of its
// threads. On a machine busy with other work a region that holds every core
// costs far more than the half millisecond a likelihood of a few thousand
// events takes (bench_etas, BM_EtasParallelRegion, 8 cores at a load of 12
// to 18: 8 threads 80-110 ms a region, 4 threads 0.01-20 ms, 2 threads
// 0.01-0.03 ms; the size sweep shows the same on the likelihood). A pass
// takes one thread for every kSecondsPerThread of work it would take on one
// thread, and runs without a region below two of them: 8 threads come with
// 400 ms of work, which they do in 50 ms each, about 100 ms with the region,
// where their break-even is at 8 x 16 ms.
constexpr double kSecondsPerThread = 0.05;
// The work of the passes in seconds on one thread (the size sweep of
// bench_etas): a node of the exponential sums per event, a pair of the
// vector loops and of the plain loops; the gradient forms take a fifth more.
constexpr double kNodeSeconds = 2.5e-9, kLanePairSeconds = 3e-9, kPlainPairSeconds = 14e-9;
constexpr double kGradientFactor = 1.2;
// Threads of the last pass of the pair sums (EtasPairSumThreads).
std::atomic<int> lastPairThreads{1};

// Threads for a pass that would take `serial` seconds on one thread: 1 (no
// parallel region) below 2 kSecondsPerThread, else one per kSecondsPerThread
// up to the threads OpenMP may use.
int ThreadsFor(double serial) {
  const int most = omp_get_max_threads();
  const double k = std::floor(serial / kSecondsPerThread);
  return most > 1 && k >= 2 ? int(std::min(k, double(most))) : 1;
}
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
// Events per chunk of the exponential sums (fixed, so that the sums do not
// depend on the number of threads).
constexpr int kExpChunk = 128;

// digamma(x) for x > 0: the recurrence up to 16, then the asymptotic series.
double Digamma(double x) {
  double r = 0;
  for (; x < 16; x += 1) r -= 1 / x;
  const double f = 1 / (x * x);
  return r + std::log(x) - 0.5 / x -
         f * (1.0 / 12 - f * (1.0 / 120 - f * (1.0 / 252 - f * (1.0 / 240 - f / 132))));
}

// ln |Gamma(q + iy)| for q > 0 by Stirling's series after the recurrence up
// to q >= 10 (a bound only: the error terms below need a few digits).
double LogAbsGamma(double q, double y) {
  double acc = 0;
  for (; q < 10; q += 1) acc -= 0.5 * std::log(q * q + y * y);
  const double r2 = q * q + y * y;
  return acc + (q - 0.5) * 0.5 * std::log(r2) - y * std::atan2(y, q) - q +
         0.5 * std::log(2 * M_PI) + q / (12 * r2);
}

// x^-p for x in [xmin, xmax] as a sum of exponentials: x^-p = (1/Gamma(p))
// int e^(p u - x e^u) du by the trapezoid rule on u_k = u_0 + k h, so
// x^-p = sum_k w_k e^(-S_k x) with S_k = e^(u_k), w_k = h e^(p u_k)/Gamma(p),
// and likewise x^-(p+1) (w1) and x^-p ln x (wp: the derivative by -p). The
// step keeps the rule's aliasing term 2 |Gamma(q + 2 pi i/h)|/Gamma(q) (and
// its logarithmic weight) below 1e-15 for q = p and p + 1; the ends leave out
// tails below 1e-15 of the integral. The weights carry the factor e^(-S_k c)
// of the kernel's offset, so the sums need only the gaps between events.
struct ExpSumNodes {
  int K = 0;  // a multiple of the vector width, padded with S = 0, w = 0
  std::vector<double> S, w0, w1, wp;
};

bool MakeExpSumNodes(double p, double c, double xmax, bool grad, int width, ExpSumNodes& nd) {
  constexpr double eps = 1e-15;
  if (!(p >= 0.05 && p <= 20 && c > 0 && std::isfinite(xmax) && xmax >= c && width > 0))
    return false;
  const double leps = std::log(eps), pmax = grad ? p + 1 : p;
  double h = 1.0;
  for (; h > 0.05; h *= 0.97) {
    const double y = 2 * M_PI / h;
    bool ok = true;
    for (double q : {p, pmax}) {
      const double e = std::log(2.0) + LogAbsGamma(q, y) - std::lgamma(q) +
                       std::log(1 + std::log(y) + std::fabs(Digamma(q)));
      if (e > leps) ok = false;
    }
    if (ok) break;
  }
  const double vlo = (leps + std::lgamma(p + 1)) / p;
  double X = 40;
  for (int k = 0; k < 30; ++k) X = -leps + pmax * std::log(X);
  const double u0 = vlo - std::log(xmax), u1 = std::log(X) - std::log(c);
  const int K = int(std::ceil((u1 - u0) / h)) + 1;
  nd.K = (K + width - 1) / width * width;
  nd.S.assign(std::size_t(nd.K), 0.0);
  nd.w0.assign(std::size_t(nd.K), 0.0);
  nd.w1.assign(std::size_t(nd.K), 0.0);
  nd.wp.assign(std::size_t(nd.K), 0.0);
  const double lg = std::lgamma(p), lg1 = std::lgamma(p + 1), psi = Digamma(p);
  for (int k = 0; k < K; ++k) {
    const double u = u0 + k * h, S = std::exp(u);
    nd.S[std::size_t(k)] = S;
    nd.w0[std::size_t(k)] = h * std::exp(p * u - lg - S * c);
    nd.w1[std::size_t(k)] = h * std::exp((p + 1) * u - lg1 - S * c);
    nd.wp[std::size_t(k)] = nd.w0[std::size_t(k)] * (psi - u);
  }
  return true;
}

// Events per block of the per-event terms (their logarithms and powers run
// over a block at a time in the vector loops).
constexpr int kRowBlock = 256;

// e^x (which 0) or ln x (which 3) of n values. The exponentials run in the
// vector loops when they are on and every value lies in their range; the
// logarithms always come from the C library (a minimiser's path on short
// windows follows their last bits, and the fits keep the path they had).
void Elementary(int which, const double* in, double* out, int n, bool lanes) {
  bool ok = lanes && which == 0;
  for (int i = 0; i < n && ok; ++i) ok = std::fabs(in[i]) <= 700;
  if (ok) {
    EtasLanesElementary(which, in, out, n);
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = which == 0 ? std::exp(in[i]) : std::log(in[i]);
}

// exp(alfa m_j) of the events b..e-1.
void Productivities(const EtasFitContext& c, double alfa, bool lanes, int b, int e, double* a) {
  double x[kRowBlock] = {};
  for (int j = b; j < e; ++j) x[j - b] = alfa * c.m[j];
  Elementary(0, x, a + b, e - b, lanes);
}

// Per event i of a block: ln(Te - t_i + c) and (Te - t_i + c)^(1-p) (1 for
// p counted as 1), the pieces of the Omori-Utsu integral G.
void OmoriPowers(const EtasFitContext& c, int b, int e, double q, bool one, bool lanes, double* lA,
                 double* Aq) {
  double A[kRowBlock] = {};
  for (int i = b; i < e; ++i) A[i - b] = c.Te - c.t[i] + c.par.c;
  if (!lanes) {
    for (int i = b; i < e; ++i) {
      lA[i - b] = std::log(A[i - b]);
      Aq[i - b] = one ? 1.0 : std::pow(A[i - b], q);
    }
    return;
  }
  Elementary(3, A, lA, e - b, true);
  if (one) {
    std::fill(Aq, Aq + (e - b), 1.0);
    return;
  }
  double x[kRowBlock] = {};
  for (int i = 0; i < e - b; ++i) x[i] = q * lA[i];
  Elementary(0, x, Aq, e - b, true);
}

// ln lambda_i of a block (0 where lambda_i is not positive; bad[i] marks those).
void LogIntensities(const double* lam, int m, bool lanes, double* out, unsigned char* bad) {
  double x[kRowBlock] = {};
  for (int i = 0; i < m; ++i) {
    bad[i] = !(lam[i] > 0);
    x[i] = bad[i] ? 1.0 : lam[i];
  }
  Elementary(3, x, out, m, lanes);
  for (int i = 0; i < m; ++i)
    if (bad[i]) out[i] = 0;
}

// The pair sums of every event i over the events j < i, with x = t_i - t_j
// + c and g = a_j x^-p: sums[4i] = sum g and, with grad, sums[4i + 1..3] =
// sum m_j g, sum g / x, sum g ln x, after a_j = exp(alfa m_j). Calls
// rows(b, e) for blocks of at most kRowBlock events once their sums are
// final (on any thread, in any order), all in one parallel region. Many
// events with times in order take the exponential sums (the work grows as
// n K instead of n^2 / 2); otherwise, or without the vector loops, each row
// sums its pairs.
template <class Rows>
void TemporalPairSums(const EtasFitContext& ctx, double alfa, double c, double p, bool grad,
                      bool lanes, double* a, double* sums, Rows&& rows) {
  static_assert(kExpChunk <= kRowBlock && kRowChunk <= kRowBlock);
  const int n = std::max(ctx.n, 0);
  const double* t = ctx.t;
  const double* m = ctx.m;
  bool ordered = n > 0;
  for (int i = 1; i < n && ordered; ++i) ordered = t[i] >= t[i - 1];
  ExpSumNodes nd;
  if (lanes && ordered && MakeExpSumNodes(p, c, t[n - 1] - t[0] + c, grad, EtasLanesWidth(), nd) &&
      4 * nd.K < n) {
    const int K = nd.K, chunks = (n + kExpChunk - 1) / kExpChunk;
    const int threads = ThreadsFor(double(n) * K * kNodeSeconds * (grad ? kGradientFactor : 1.0));
    lastPairThreads.store(threads, std::memory_order_relaxed);
    // Per chunk: its terms at the next chunk's first event (R, then Q) and
    // the decay over the chunk; then the state at each chunk's start.
    std::vector<double> z(std::size_t(chunks) * 2 * K), e(std::size_t(chunks) * K),
        st(std::size_t(chunks) * 2 * K, 0.0);
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < chunks; ++b) {
        const int i0 = b * kExpChunk, i1 = std::min(n, i0 + kExpChunk);
        Productivities(ctx, alfa, lanes, i0, i1, a);
        if (b + 1 < chunks)
          EtasExpSumChunkEnd(t, m, a, i0, i1, nd.S.data(), K, grad,
                             z.data() + std::size_t(b) * 2 * K, e.data() + std::size_t(b) * K);
      }
#pragma omp single
      for (int b = 0; b + 1 < chunks; ++b) {
        const double* s0 = st.data() + std::size_t(b) * 2 * K;
        double* s1 = st.data() + std::size_t(b + 1) * 2 * K;
        const double* zb = z.data() + std::size_t(b) * 2 * K;
        const double* eb = e.data() + std::size_t(b) * K;
        for (int k = 0; k < K; ++k) {
          s1[k] = eb[k] * s0[k] + zb[k];
          if (grad) s1[K + k] = eb[k] * s0[K + k] + zb[K + k];
        }
      }
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < chunks; ++b) {
        const int i0 = b * kExpChunk, i1 = std::min(n, i0 + kExpChunk);
        EtasExpSumChunk(t, m, a, i0, i1, n, nd.S.data(), nd.w0.data(), nd.w1.data(), nd.wp.data(),
                        K, grad, st.data() + std::size_t(b) * 2 * K, sums);
        rows(i0, i1);
      }
    }
    return;
  }
  // Row chunks from the end (the longest rows first).
  const int rowChunks = (n + kRowChunk - 1) / kRowChunk;
  const int threads =
      ThreadsFor(0.5 * double(n) * n * (lanes ? kLanePairSeconds : kPlainPairSeconds) *
                 (grad ? kGradientFactor : 1.0));
  lastPairThreads.store(threads, std::memory_order_relaxed);
#pragma omp parallel num_threads(threads) if (threads > 1)
  {
#pragma omp for schedule(static)
    for (int b = 0; b < n; b += kRowBlock)
      Productivities(ctx, alfa, lanes, b, std::min(n, b + kRowBlock), a);
#pragma omp for schedule(dynamic, 1)
    for (int ch = 0; ch < rowChunks; ++ch) {
      const int i1 = n - ch * kRowChunk, i0 = std::max(0, i1 - kRowChunk);
      for (int i = i0; i < i1; ++i) {
        double* o = sums + 4 * std::size_t(i);
        if (lanes) {
          EtasTemporalSumsLanes(t, m, a, i, c, p, grad, o);
          continue;
        }
        const double ti = t[i];
        double s = 0, sa = 0, sc = 0, sp = 0;
        for (int j = 0; j < i; ++j) {
          const double x = ti - t[j] + c;
          const double lx = std::log(x);
          const double g = a[j] * std::exp(-p * lx);
          s += g;
          if (grad) {
            sa += m[j] * g;
            sc += g / x;
            sp += g * lx;
          }
        }
        o[0] = s, o[1] = sa, o[2] = sc, o[3] = sp;
      }
      rows(i0, i1);
    }
  }
}

// Types 6 to 13 without derivatives. The productivities, pair sums and
// integrals of the last evaluation are reused while alfa, c and p stay.
double EtasValueLogL(EtasFitContext& c) {
  const QZ_ETASPar& r = c.par;
  const bool fixedBg = r.type >= 10 && r.type <= 12;
  const bool one = std::fabs(r.p - 1) < 1e-6;
  const int n = std::max(c.n, 0);
  const bool lanes = EtasSpaceLanesAvailable() && etasLanes;
  EtasPairSumCache& k = c.last;
  const bool reuse = k.t == c.t && k.m == c.m && k.n == n && k.alfa == r.alfa && k.c == r.c &&
                     k.p == r.p && k.Te == c.Te && k.lanes == lanes;
  if (!reuse) {
    k.t = nullptr;  // invalid until filled
    k.a.assign(static_cast<std::size_t>(n), 0.0);
    k.sums.assign(4 * static_cast<std::size_t>(n), 0.0);
    k.G.assign(static_cast<std::size_t>(n), 0.0);
  }
  std::vector<double> rows(2 * static_cast<std::size_t>(n));
  double* a = k.a.data();
  double* G = k.G.data();
  const double* sums = k.sums.data();
  double* row = rows.data();
  // The Omori-Utsu integral's constant part, once (EtasOmoriIntegral).
  const double q = 1 - r.p, lc = std::log(r.c), cq = std::pow(r.c, q);
  auto rowTerms = [&](int b, int e) {
    double lam[kRowBlock] = {}, lg[kRowBlock], lA[kRowBlock], Aq[kRowBlock];
    unsigned char bad[kRowBlock];
    for (int i = b; i < e; ++i)
      lam[i - b] = (fixedBg ? c.r0t[i] : r.p0) + r.K0 * sums[4 * std::size_t(i)];
    LogIntensities(lam, e - b, lanes, lg, bad);
    if (!reuse) {
      OmoriPowers(c, b, e, q, one, lanes, lA, Aq);
      for (int i = b; i < e; ++i) G[i] = one ? lA[i - b] - lc : (Aq[i - b] - cq) / q;
    }
    for (int i = b; i < e; ++i) {
      row[2 * i] = bad[i - b] ? -1e10 : lg[i - b];
      row[2 * i + 1] = r.K0 * a[i] * G[i];
    }
  };
  if (reuse) {
    for (int b = 0; b < n; b += kRowBlock) rowTerms(b, std::min(n, b + kRowBlock));
  } else {
    TemporalPairSums(c, r.alfa, r.c, r.p, false, lanes, a, k.sums.data(), rowTerms);
    k.t = c.t, k.m = c.m, k.n = n, k.alfa = r.alfa, k.c = r.c, k.p = r.p, k.Te = c.Te;
    k.lanes = lanes;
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
  std::vector<double> ae(static_cast<std::size_t>(n)), sums(4 * static_cast<std::size_t>(n)),
      rows(kTerms * static_cast<std::size_t>(n));
  std::vector<unsigned char> bads(static_cast<std::size_t>(n));
  double* a = ae.data();
  double* rowv = rows.data();
  unsigned char* badv = bads.data();
  const bool lanes = EtasSpaceLanesAvailable() && etasLanes;
  // Powers and logarithms of c, once.
  const double q = 1 - r.p, lc = std::log(r.c), Cq = std::pow(r.c, q), Cp = std::pow(r.c, -r.p);
  auto rowTerms = [&](int b, int e) {
    double lam[kRowBlock] = {}, lg[kRowBlock], lAv[kRowBlock], Aqv[kRowBlock], snv[kRowBlock],
           csv[kRowBlock];
    for (int i = b; i < e; ++i) {
      const double ti = c.t[i], si = ti / c.T;
      double bi = r.p0;
      if (trend) bi += Trend(r, si);
      snv[i - b] = periodic ? std::sin(w * ti) : 0;
      csv[i - b] = periodic ? std::cos(w * ti) : 0;
      if (periodic) bi += r.A1 * snv[i - b] + r.B1 * csv[i - b];
      lam[i - b] = bi + r.K0 * sums[4 * std::size_t(i)];
    }
    LogIntensities(lam, e - b, lanes, lg, badv + b);
    OmoriPowers(c, b, e, q, one, lanes, lAv, Aqv);
    for (int i = b; i < e; ++i) {
      double* o = rowv + std::size_t(kTerms) * std::size_t(i);
      const double* sv = sums.data() + 4 * std::size_t(i);
      const double s = sv[0], sa = sv[1], sc = sv[2], sp = sv[3];
      const double ti = c.t[i];
      const double si = ti / c.T;
      const double sn = snv[i - b], cs = csv[i - b];
      const double inv = badv[i] ? 0.0 : 1 / lam[i - b];
      o[0] = lg[i - b];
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
      const double ea = a[i];
      // A^(1-p) once for the integral, its c- and p-derivatives.
      const double A = c.Te - ti + r.c;
      const double lA = lAv[i - b], Aq = Aqv[i - b];
      const double G = one ? lA - lc : (Aq - Cq) / q;
      o[11] = r.K0 * ea * G;
      o[12] = ea * G;
      o[13] = r.K0 * c.m[i] * ea * G;
      o[14] = r.K0 * ea * (Aq / A - Cp);
      o[15] = one ? 0.0 : r.K0 * ea * -((Aq * lA - Cq * lc) / q - (Aq - Cq) / (q * q));
    }
  };
  TemporalPairSums(c, r.alfa, r.c, r.p, true, lanes, a, sums.data(), rowTerms);
  double t[kTerms] = {};
  for (int i = 0; i < n; ++i) {
    if (badv[i]) {
      rejected = true;
      return 0;
    }
    const double* o = rowv + std::size_t(kTerms) * std::size_t(i);
    for (int k = 0; k < kTerms; ++k) t[k] += o[k];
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

int EtasPairSumThreads() { return lastPairThreads.load(std::memory_order_relaxed); }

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
  int evaluations = 0;
  auto f = [&](double* xv, double* g, int*) {
    if (control) {
      control->ThrowIfStopped();
      if (++evaluations % 8 == 1)
        control->SetText(EtasText("%d events, %d evaluations", ctx.n, evaluations));
    }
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
      for (int i = 0; i < n - 1; ++i) B += (r0[i] + r0[i + 1]) * (ctx.t[i + 1] - ctx.t[i]) / 2;
    }
    if (type != 6) {
      // One power per event: a parallel region would cost more than the loop.
      const bool one = std::fabs(rec.p - 1) < 1e-6;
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
  const bool etas = type >= 6;
  const bool r0tBg = type >= 15;
  const bool lanes = EtasSpaceLanesAvailable() && etasLanes;
  // exp(alfa m_j) of every event and the constant part of the Omori-Utsu
  // integral G, once; Sum of the productivities over [w, i) for i > w, over
  // [0, i) otherwise (running sums, no differences).
  std::vector<double> ae, cum;
  const double q = 1 - r.p, lc = std::log(r.c), cq = std::pow(r.c, q);
  if (etas) {
    ae.resize(std::size_t(count_));
    for (int j = 0; j < count_; ++j) ae[std::size_t(j)] = std::exp(r.alfa * m_[std::size_t(j)]);
    cum.assign(std::size_t(count_), 0.0);
    for (int i = 1; i < count_; ++i)
      cum[std::size_t(i)] = (i == w + 1 ? 0.0 : cum[std::size_t(i - 1)]) + ae[std::size_t(i - 1)];
  }
  // Triggered part over the events j0..i-1 at t_i: sum K0 e^(alfa m_j) G(t_i - t_j). The
  // vector loops sum e^(alfa m_j) (t_i - t_j + c)^(1-p) (or its logarithm) and take
  // off the constant part once.
  auto omoriSum = [&](int j0, int i) {
    if (i <= j0) return 0.0;
    if (lanes) {
      double sv[4];
      const double A = cum[std::size_t(i)];
      if (one) {
        EtasTemporalSumsLanes(t_.data() + j0, m_.data() + j0, ae.data() + j0, i - j0, r.c, 0.0,
                              true, sv);
        return r.K0 * (sv[3] - lc * A);
      }
      EtasTemporalSumsLanes(t_.data() + j0, m_.data() + j0, ae.data() + j0, i - j0, r.c, -q, false,
                            sv);
      return r.K0 * ((sv[0] - cq * A) / q);
    }
    double v = 0;
    for (int j = j0; j < i; ++j) {
      const double x = t_[i] - t_[j] + r.c;
      v += r.K0 * ae[std::size_t(j)] * (one ? std::log(x) - lc : (std::pow(x, q) - cq) / q);
    }
    return v;
  };
  // Background integral of R0t between loaded events a < b.
  auto r0tIntegral = [&](int a, int b) {
    double s = 0;
    for (int j = a; j < b; ++j)
      s += (t_[j + 1] - t_[j]) * (one ? r.R0t[j] : 0.5 * (r.R0t[j] + r.R0t[j + 1]));
    return s;
  };
  const int threads =
      ThreadsFor(0.5 * double(n) * n * (lanes ? kLanePairSeconds : kPlainPairSeconds));
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads) if (threads > 1)
  for (int i = 0; i <= std::min(w, count_ - 1); ++i) {
    const double u = t_[i] - t_[w];
    double v = r0tBg ? r0tIntegral(0, i) : r.p0 * u;
    if (etas) {
      // cum runs from 0 up to w.
      v += omoriSum(0, i);
    } else if (type == 2 || type == 4) {
      for (int j = 0; j < i; ++j) v += r.a0 / r.beta * (1 - std::exp(-r.beta * (t_[i] - t_[j])));
    }
    L[i] = v;
  }
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads) if (threads > 1)
  for (int i = w + 1; i < count_; ++i) {
    double v;
    if (etas) {
      v = L[w] + (r0tBg ? r0tIntegral(w, i) : r.p0 * (t_[i] - t_[w]));
      v += omoriSum(w, i);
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
