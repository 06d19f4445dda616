#include "numerics/FDM.h"

#include "core/Vector.h"
#include "numerics/SumBelow.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <omp.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Chebyshev acceleration: 1 for the first unit, 1/(1 - rho^2/2) after it,
// then 1/(1 - rho^2/4 * omega) after every further unit.
class OmegaSchedule {
public:
  explicit OmegaSchedule(double rho) : q_(0.25 * rho * rho) {}
  double value() const { return omega_; }
  void advance() {
    omega_ = first_ ? 1.0 / (1.0 - 2.0 * q_) : 1.0 / (1.0 - q_ * omega_);
    first_ = false;
  }

private:
  double q_;
  double omega_ = 1.0;
  bool first_ = true;
};

// One sweep of the 1-D relaxation, returning the sum of |residual|. Each
// point needs the one just updated before it, a chain no thread count can
// shorten; the chain is cut to one multiply and one subtraction per point,
// u'[k] = p - q u'[k-1], with everything that does not wait for u'[k-1]
// (the division included) formed beside it. The same update as
// u[k] -= omega r / c[k], apart from rounding.
template <bool WithSource>
double fdmSweep1D(int n, const double* a, const double* b, const double* c, const double* f,
                  double* u, double omega) {
  double anorm = 0.0;
  double prev = n > 0 ? u[0] : 0.0;
  for (int k = 1; k <= n - 2; ++k) {
    const double g = omega / c[k];
    double rest = a[k] * u[k + 1] + c[k] * u[k];
    if constexpr (WithSource) rest -= f[k];
    const double p = u[k] - g * rest, q = g * b[k];
    const double next = p - q * prev;
    anorm += std::fabs(rest + b[k] * prev);
    u[k] = next;
    prev = next;
  }
  return anorm;
}

}  // namespace

// ---------------------------------------------------------------- 1-D

int QZ_FDM1D::SolveSOR(int n, const double* a, const double* b, const double* c, const double* f,
                       double* u, double rho, double eps) {
  double anormf = 0.0;
  for (int k = 1; k <= n - 2; ++k) anormf += std::fabs(f[k]);
  if (anormf < 1e-50) return SolveSORNoSource(n, a, b, c, u, rho, eps);
  OmegaSchedule omega(rho);
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    anorm = fdmSweep1D<true>(n, a, b, c, f, u, omega.value());
    omega.advance();
    if (anorm < eps * anormf) return kConverged;
  }
  return anorm < anormf ? kLimitAcceptable : kNotConverged;
}

int QZ_FDM1D::SolveSORNoSource(int n, const double* a, const double* b, const double* c, double* u,
                               double rho, double eps) {
  OmegaSchedule omega(rho);
  double anorm = 0.0;
  for (int it = 1; it <= limit_; ++it) {
    anorm = fdmSweep1D<false>(n, a, b, c, nullptr, u, omega.value());
    omega.advance();
    if (it >= 2 && anorm < eps) return kConverged;
  }
  return anorm < 1.0 ? kLimitAcceptable : kNotConverged;
}

bool QZ_FDM1D::SolveDirect(int n, const double* a, const double* b, const double* c,
                           const double* f, double* u) {
  if (n < 3) return true;
  const int m = n - 2;
  std::vector<double> cp(static_cast<std::size_t>(m)), dp(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    const int k = i + 1;
    double rhs = f ? f[k] : 0.0;
    if (k == 1) rhs -= b[k] * u[0];
    if (k == n - 2) rhs -= a[k] * u[n - 1];
    const double denom = c[k] - (i > 0 ? b[k] * cp[std::size_t(i - 1)] : 0.0);
    if (!(std::fabs(denom) > 1e-300) || !std::isfinite(denom)) return false;
    cp[std::size_t(i)] = k == n - 2 ? 0.0 : a[k] / denom;
    dp[std::size_t(i)] = (rhs - (i > 0 ? b[k] * dp[std::size_t(i - 1)] : 0.0)) / denom;
  }
  for (int i = m - 1; i >= 0; --i)
    u[i + 1] = dp[std::size_t(i)] - (i < m - 1 ? cp[std::size_t(i)] * u[i + 2] : 0.0);
  return true;
}

void QZ_FDM1D::Gradient(int n, double dx, const double* u, double* g) {
  if (n < 2) return;
  for (int i = 1; i <= n - 2; ++i) g[i] = (u[i + 1] - u[i - 1]) * (0.5 / dx);
  g[0] = (u[1] - u[0]) / dx;
  g[n - 1] = (u[n - 1] - u[n - 2]) / dx;
}

// ---------------------------------------------------------------- 2-D

namespace {

// Grids at least this large relax on all threads; smaller ones do not repay
// starting them.
constexpr long kParallelPoints = 32768;

// Sums of |residual| are formed per row and added in row order, so the norm
// (and with it the iteration count) is the same on any number of threads.
double sumInOrder(const std::vector<double>& rows) {
  double s = 0.0;
  for (double r : rows) s += r;
  return s;
}

// The factors of both passes of every iteration, worked out before the sweeps.
struct OmegaTable {
  std::vector<double> w1, w2;
  OmegaTable(double rho, int limit) {
    OmegaSchedule s(rho);
    for (int it = 0; it < limit; ++it) {
      w1.push_back(s.value());
      s.advance();
      w2.push_back(s.value());
      s.advance();
    }
  }
};

// A pause of the processor in a thread's spin before it sleeps.
inline void spinOnce() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How many times the calling thread was taken off its processor for another
// task so far, -1 where the system does not say.
long involuntarySwitches() {
#if defined(RUSAGE_THREAD)
  rusage ru;
  if (getrusage(RUSAGE_THREAD, &ru) == 0) return ru.ru_nivcsw;
#endif
  return -1;
}

// How long a thread at the iteration gate spins before it sleeps. The others'
// last chunks end within about as long as its own last chunk took, and waking
// a thread that slept costs tens of microseconds on a virtual machine (as long
// as a chunk of a 512 x 512 grid), so it spins for up to four times that (at
// most a millisecond) while its processor is its own: a thread that sleeps
// wakes late and makes the next iteration's wait longer for the others. Once
// the system has lately taken the processor for other tasks (calm false),
// spinning only spends the thread's share of it that the scheduler later
// takes from its chunks: then it spins briefly and sleeps.
std::chrono::nanoseconds gateSpin(std::chrono::nanoseconds lastChunk, bool calm) {
  using std::chrono::microseconds;
  if (!calm) return microseconds(5);
  return std::clamp<std::chrono::nanoseconds>(4 * lastChunk, microseconds(5), microseconds(1000));
}

// A thread's processor counts as its own when the system has not taken it for
// another task within this time.
constexpr std::chrono::milliseconds kGateCalm{5};

// How many threads a sweep over `points` grid points may use.
int sweepThreads(long points) {
  return points >= kParallelPoints ? std::max(1, omp_get_max_threads()) : 1;
}

// Units 1 .. units (rows or planes) cut into chunks, each of at least two
// units when there are several; one chunk on one thread.
struct Chunks {
  int units = 0, count = 1;
  Chunks(int u, int threads, int perThread) : units(u) {
    count = threads > 1 ? std::max(1, std::min(u / 2, threads * perThread)) : 1;
  }
  int first(int c) const { return 1 + int(long(units) * c / count); }
  int last(int c) const { return int(long(units) * (c + 1) / count); }
};

// Seams between neighbouring chunks. Both chunks of a seam arrive once per
// iteration; the second to arrive is told so and does the seam's work. Each
// seam has a cache line of its own (the threads at other seams do not contend
// for it).
class Seams {
public:
  explicit Seams(size_t n) : a_(new Seam[std::max<size_t>(n, 1)]()) {}
  bool secondArrival(size_t s) {
    return (a_[s].n.fetch_add(1, std::memory_order_acq_rel) & 1u) != 0;
  }

private:
  struct alignas(64) Seam {
    std::atomic<unsigned> n{0};
  };
  std::unique_ptr<Seam[]> a_;
};

// Runs the iterations of a sweep on a team of threads without barriers: the
// chunks of each iteration are handed to whichever thread asks next, and the
// thread that completes an iteration's last chunk decides (finish) whether
// another follows. A thread the machine holds back delays no one while it
// holds no chunk, and a thread with no chunk of the open iteration sleeps
// (after a spin of about its last chunk's time, gateSpin) instead of taking
// processor time from those that have one, whatever the OpenMP wait policy.
// body(c, it) does chunk c of iteration it (0-based); finish(it) returns true
// to stop.
// With `fixed`, chunk c of every iteration goes to thread c mod threads
// instead, so each thread works on the same part of the grids every
// iteration (they stay in its caches when the grids fit in them).
template <class Body, class Finish>
void runIterations(int chunks, int limit, int threads, const Body& body, const Finish& finish,
                   bool fixed = false) {
  if (limit <= 0 || chunks <= 0) return;
  threads = std::max(1, std::min(threads, chunks));
  constexpr int kStopped = std::numeric_limits<int>::max();
  std::atomic<long> ticket{0}, done{0};
  std::atomic<int> open{0};  // the iteration whose chunks may run, kStopped at the end
#pragma omp parallel num_threads(threads) if (threads > 1)
  {
    using Clock = std::chrono::steady_clock;
    Clock::duration lastChunk{};
    // When the processor was last seen taken: a thread starts out calm (the
    // OpenMP team's threads slept before the sweep, and the sweep's own
    // threads would otherwise begin with the brief spin for kGateCalm).
    Clock::time_point taken = Clock::now() - 2 * kGateCalm;
    long switches = involuntarySwitches();
    const int team = omp_get_num_threads(), me = omp_get_thread_num();
    const long mine = (chunks - me + team - 1) / team;  // chunks of an iteration, when fixed
    for (long q = 0;; ++q) {
      const long t =
          fixed ? (mine > 0 ? (q / mine) * chunks + me + team * (q % mine) : long(limit) * chunks)
                : ticket.fetch_add(1, std::memory_order_relaxed);
      const int it = int(t / chunks), c = int(t % chunks);
      if (it >= limit) break;
      int now = open.load(std::memory_order_acquire);
      if (now < it) {
        const Clock::time_point arrived = Clock::now();
        if (const long n = involuntarySwitches(); n != switches || n < 0)
          switches = n, taken = arrived;
        const Clock::time_point until = arrived + gateSpin(lastChunk, arrived - taken > kGateCalm);
        bool spinning = true;
        for (int spins = 1; now < it; now = open.load(std::memory_order_acquire), ++spins) {
          if (spinning && spins % 16 == 0) spinning = Clock::now() < until;
          if (spinning)
            spinOnce();
          else
            open.wait(now, std::memory_order_acquire);
        }
      }
      if (now == kStopped) break;
      const Clock::time_point start = Clock::now();
      body(c, it);
      lastChunk = Clock::now() - start;
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == long(it + 1) * chunks) {
        open.store(finish(it) || it + 1 >= limit ? kStopped : it + 1, std::memory_order_release);
        open.notify_all();
      }
    }
  }
}

// Chunk c of one iteration over units whose second pass needs the first pass
// of the unit and of its two neighbours, and whose first pass needs that the
// second pass of its neighbours has not begun (each pass reads the other
// colour). Pass 1 of the chunk's units with pass 2 one unit behind; pass 2 of
// the grid's first and last units; pass 2 of the two units at a seam with a
// neighbouring chunk by whichever chunk arrives there second. Every point gets
// the value of two separate passes over the whole grid.
template <class P1, class P2>
void streamChunk(const Chunks& ch, int c, Seams& seams, size_t seamBase, const P1& p1,
                 const P2& p2) {
  const int r0 = ch.first(c), r1 = ch.last(c);
  p1(r0);
  for (int x = r0 + 1; x <= r1; ++x) {
    p1(x);
    if (x - 1 > r0) p2(x - 1);
  }
  if (c == 0) p2(r0);
  if (c == ch.count - 1 && r1 > r0) p2(r1);
  if (c > 0 && seams.secondArrival(seamBase + size_t(c - 1))) {
    p2(ch.last(c - 1));
    p2(r0);
  }
  if (c < ch.count - 1 && seams.secondArrival(seamBase + size_t(c))) {
    p2(r1);
    p2(r1 + 1);
  }
}

// A stream whose chunks each stay with one thread every iteration (runIterations
// with fixed chunks), one chunk a thread. Chunk c of iteration it does pass 1
// of its two end units first and says so to its neighbours, then pass 1 of
// the units between with pass 2 one unit behind, then pass 2 of its end units
// once the neighbouring chunks have done pass 1 of their ends beside them.
// Every chunk does the work of its own units, so a thread that arrives late
// is given no more (with seams the chunk arriving second does both units of
// the seam), and it waits only for a neighbour that has not yet begun the
// iteration. Every point gets the value of two separate passes, as with
// streamChunk, which a team with fewer threads than chunks runs instead.
class FixedChunkStream {
public:
  FixedChunkStream(int units, int threads)
      : ch_(units, threads, 1), seams_(size_t(ch_.count)), ends_(new End[size_t(ch_.count)]()) {}
  int Count() const { return ch_.count; }
  template <class P1, class P2>
  void Run(int c, int it, const P1& p1, const P2& p2) {
    if (omp_get_num_threads() < ch_.count) {
      streamChunk(ch_, c, seams_, 0, p1, p2);
      return;
    }
    const int r0 = ch_.first(c), r1 = ch_.last(c);
    p1(r0);
    if (r1 > r0) p1(r1);
    ends_[size_t(c)].done.store(it + 1, std::memory_order_release);
    ends_[size_t(c)].done.notify_all();
    for (int x = r0 + 1; x < r1; ++x) {
      p1(x);
      if (x - 1 > r0) p2(x - 1);
    }
    if (r1 - 1 > r0) p2(r1 - 1);
    if (c > 0) waitFor(c - 1, it);
    p2(r0);
    if (r1 > r0) {
      if (c < ch_.count - 1) waitFor(c + 1, it);
      p2(r1);
    }
  }

private:
  struct alignas(64) End {
    std::atomic<int> done{0};  // the iterations whose end units had pass 1
  };
  // A neighbour begins the iteration within microseconds of this thread: a
  // short spin, then sleep until it says it has done its ends.
  void waitFor(int c, int it) {
    std::atomic<int>& d = ends_[size_t(c)].done;
    int seen = d.load(std::memory_order_acquire);
    for (int spins = 0; seen <= it; seen = d.load(std::memory_order_acquire))
      if (++spins < 1024)
        spinOnce();
      else
        d.wait(seen, std::memory_order_acquire);
  }
  Chunks ch_;
  Seams seams_;
  std::unique_ptr<End[]> ends_;
};

// The iterations of a two-pass sweep whose units (planes or slabs) run as a
// FixedChunkStream, one chunk a thread: unit(x, pass, omega) does pass 1 or 2
// of unit x with that pass's factor of the iteration.
template <class Unit, class Finish>
void streamIterations(int units, int limit, int threads, const OmegaTable& w, const Finish& finish,
                      const Unit& unit) {
  FixedChunkStream stream(units, threads);
  runIterations(
      stream.Count(), limit, threads,
      [&](int k, int it) {
        const double w1 = w.w1[size_t(it)], w2 = w.w2[size_t(it)];
        stream.Run(
            k, it, [&](int x) { unit(x, 1, w1); }, [&](int x) { unit(x, 2, w2); });
      },
      finish, true);
}

#if defined(__x86_64__)
// (The processor's features are read first: this runs before main.)
const bool kFdmWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Points j, j + 2, ... of one colour of a row, four at a time while j + 6 <=
// last, with the arithmetic of the plain loops point by point (same products
// and sums in the same order, no contraction): the residual is the sum of the
// terms of the other rows (coef[t] nbr[t]), then cp row[j + 1], cm row[j - 1]
// and ce row[j], less the source; row[j] -= omega r / ce. The values of u are
// those of the plain loops bit for bit. The row's norm is summed in four lanes
// and the lanes added in a fixed order at the end (one dependent addition per
// four points, not four): it differs from a point-order sum by rounding only,
// and is the same on any number of threads. Returns the first j not done.
// Lanes hold the points q[0], q[4], q[2], q[6] (the even places of eight),
// or q[1], q[5], q[3], q[7].
__attribute__((target("avx2"))) inline __m256d FdmEvens(const double* q) {
  return _mm256_unpacklo_pd(_mm256_loadu_pd(q), _mm256_loadu_pd(q + 4));
}
__attribute__((target("avx2"))) inline __m256d FdmOdds(const double* q) {
  return _mm256_unpackhi_pd(_mm256_loadu_pd(q), _mm256_loadu_pd(q + 4));
}

// Others (the terms of the other rows) and WithSource are template
// arguments, so the terms unroll and every pointer stays in a register.
template <int Others, bool WithSource>
__attribute__((target("avx2"))) int FdmRelaxColourWide(int j, int last, const double* const* coef,
                                                       const double* const* nbr, const double* cp,
                                                       const double* cm, const double* ce,
                                                       const double* src, double* row, double omega,
                                                       double& anorm) {
  const __m256d om = _mm256_set1_pd(omega), sign = _mm256_set1_pd(-0.0);
  __m256d acc = _mm256_setzero_pd();
  const double* cf[Others];
  const double* nb[Others];
  for (int t = 0; t < Others; ++t) cf[t] = coef[t], nb[t] = nbr[t];
  for (; j + 6 <= last; j += 8) {
    __m256d r = _mm256_mul_pd(FdmEvens(cf[0] + j), FdmEvens(nb[0] + j));
    for (int t = 1; t < Others; ++t)
      r = _mm256_add_pd(r, _mm256_mul_pd(FdmEvens(cf[t] + j), FdmEvens(nb[t] + j)));
    const __m256d lo = _mm256_loadu_pd(row + j), hi = _mm256_loadu_pd(row + j + 4);
    const __m256d centre = _mm256_unpacklo_pd(lo, hi);
    r = _mm256_add_pd(r,
                      _mm256_mul_pd(FdmEvens(cp + j), _mm256_unpackhi_pd(lo, hi)));  // row[j + 1]
    r = _mm256_add_pd(r, _mm256_mul_pd(FdmEvens(cm + j), FdmEvens(row + j - 1)));
    const __m256d cc = FdmEvens(ce + j);
    r = _mm256_add_pd(r, _mm256_mul_pd(cc, centre));
    if constexpr (WithSource) r = _mm256_sub_pd(r, FdmEvens(src + j));
    acc = _mm256_add_pd(acc, _mm256_andnot_pd(sign, r));
    // Back to the row's places one by one (the other colour's places, which
    // other threads may read, are not written): the lanes are j, j + 4, j + 2, j + 6.
    const __m256d v = _mm256_sub_pd(centre, _mm256_div_pd(_mm256_mul_pd(om, r), cc));
    const __m128d v0 = _mm256_castpd256_pd128(v), v1 = _mm256_extractf128_pd(v, 1);
    _mm_storel_pd(row + j, v0);
    _mm_storeh_pd(row + j + 4, v0);
    _mm_storel_pd(row + j + 2, v1);
    _mm_storeh_pd(row + j + 6, v1);
  }
  alignas(32) double r4[4];
  _mm256_store_pd(r4, acc);
  anorm += (r4[0] + r4[2]) + (r4[1] + r4[3]);
  return j;
}
#else
constexpr bool kFdmWide = false;
template <int Others, bool WithSource>
int FdmRelaxColourWide(int j, int, const double* const*, const double* const*, const double*,
                       const double*, const double*, const double*, double*, double, double&) {
  return j;
}
#endif

// One row of one odd-even pass (1 or 2): row i starts at j = 1 + ((i - 1) + (pass - 1)) mod 2.
template <bool WithSource>
double relaxRow2D(int i, int ny, int pass, double** a, double** b, double** c, double** d,
                  double** e, double** f, double** u, double omega) {
  double anorm = 0.0;
  const double *ai = a[i], *bi = b[i], *ci = c[i], *di = d[i], *ei = e[i];
  const double *up = u[i + 1], *um = u[i - 1];
  double* ui = u[i];
  int j = 1 + ((i - 1) + (pass - 1)) % 2;
  if (kFdmWide) {
    const double* coef[2] = {ai, bi};
    const double* nbr[2] = {up, um};
    j = FdmRelaxColourWide<2, WithSource>(j, ny - 2, coef, nbr, ci, di, ei,
                                          WithSource ? f[i] : nullptr, ui, omega, anorm);
  }
  for (; j <= ny - 2; j += 2) {
    double resid =
        ai[j] * up[j] + bi[j] * um[j] + ci[j] * ui[j + 1] + di[j] * ui[j - 1] + ei[j] * ui[j];
    if constexpr (WithSource) resid -= f[i][j];
    anorm += std::fabs(resid);
    ui[j] -= omega * resid / ei[j];
  }
  return anorm;
}

// The iterations of the 2-D solvers: a point's four neighbours are of the
// other colour, so rows are the units of streamChunk. stopAfter(it, anorm)
// says whether iteration it (0-based) with norm anorm ends the solve.
template <bool WithSource, class StopAfter>
double iterate2D(int nx, int ny, double** a, double** b, double** c, double** d, double** e,
                 double** f, double** u, const OmegaTable& w, int limit,
                 const StopAfter& stopAfter) {
  const int rows = nx - 2;
  double anorm = 0.0;
  if (rows <= 0) {
    for (int it = 0; it < limit; ++it)
      if (stopAfter(it, 0.0)) break;
    return 0.0;
  }
  const int threads = sweepThreads(long(nx) * ny);
  const Chunks ch(rows, threads, 4);
  Seams seams(size_t(ch.count));
  std::vector<double> norm1(static_cast<size_t>(rows)), norm2(norm1.size());
  runIterations(
      ch.count, limit, threads,
      [&](int k, int it) {
        const double w1 = w.w1[size_t(it)], w2 = w.w2[size_t(it)];
        streamChunk(
            ch, k, seams, 0,
            [&](int i) {
              norm1[size_t(i - 1)] = relaxRow2D<WithSource>(i, ny, 1, a, b, c, d, e, f, u, w1);
            },
            [&](int i) {
              norm2[size_t(i - 1)] = relaxRow2D<WithSource>(i, ny, 2, a, b, c, d, e, f, u, w2);
            });
      },
      [&](int it) {
        anorm = sumInOrder(norm1) + sumInOrder(norm2);
        return stopAfter(it, anorm);
      });
  return anorm;
}

}  // namespace

int QZ_FDM2D::SolveSOR(int nx, int ny, double** a, double** b, double** c, double** d, double** e,
                       double** f, double** u, double rho, double eps) {
  double anormf = 0.0;
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j) anormf += std::fabs(f[i][j]);
  if (anormf < 1e-50) return SolveSORNoSource(nx, ny, a, b, c, d, e, u, rho, 1e-5);
  const OmegaTable w(rho, limit_);
  int result = -1;
  const double anorm =
      iterate2D<true>(nx, ny, a, b, c, d, e, f, u, w, limit_, [&](int, double norm) {
        if (norm < eps * anormf) result = kConverged;
        return result >= 0;
      });
  if (result >= 0) return result;
  return anorm < anormf ? kLimitAcceptable : kNotConverged;
}

int QZ_FDM2D::SolveSORNoSource(int nx, int ny, double** a, double** b, double** c, double** d,
                               double** e, double** u, double rho, double eps) {
  const OmegaTable w(rho, limit_);
  int result = -1;
  const double anorm =
      iterate2D<false>(nx, ny, a, b, c, d, e, nullptr, u, w, limit_, [&](int it, double norm) {
        if (it >= 1 && norm < eps)
          result = kConverged;
        else if (Cancelled())
          result = kCancelled;
        return result >= 0;
      });
  if (result >= 0) return result;
  return anorm < 1.0 ? kLimitAcceptable : kNotConverged;
}

void QZ_FDM2D::Gradient(int nx, int ny, double dx, double dy, double** u, QZ_Vector2D** g) {
  if (nx < 2 || ny < 2) return;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      double gx, gy;
      if (i == 0)
        gx = (u[1][j] - u[0][j]) / dx;
      else if (i == nx - 1)
        gx = (u[nx - 1][j] - u[nx - 2][j]) / dx;
      else
        gx = (u[i + 1][j] - u[i - 1][j]) * (0.5 / dx);
      if (j == 0)
        gy = (u[i][1] - u[i][0]) / dy;
      else if (j == ny - 1)
        gy = (u[i][ny - 1] - u[i][ny - 2]) / dy;
      else
        gy = (u[i][j + 1] - u[i][j - 1]) * (0.5 / dy);
      g[i][j].x = gx;
      g[i][j].y = gy;
    }
  }
}

// ---------------------------------------------------------------- 3-D

namespace {

// The 3-D sweeps work on copies of the grids with the two colours apart: each
// row is cut into its even places k = 0, 2, ... and its odd places, each half
// row in `half` values (a multiple of four). A slab (a plane i, or with `byJ`
// all rows of one j) holds the halves of one colour of its rows one after the
// other, then those of the other colour (`gap` values further on), each
// colour's halves after a lead of four values. The colour of a half of row
// (i, j) with places of parity q is (q + (i - 1) di + (j - 1) dj) mod 2, as
// the sweep colours its points. A pass over a slab then streams contiguous
// memory in every grid and uses every value of the cache lines it loads (in
// the grids' own layout each pass loads every line for half its values).
// The groups of four a pass forms start at place 1 of an even half (k = 2)
// and place 0 of an odd half (k = 1): odd halves start on a multiple of four
// values and even halves one value before one (in the lead, or in the unused
// last value of the half before), so with copies on cache-line boundaries
// every group's loads and stores are whole aligned 32-byte vectors, but one
// of the two loads of the other colour's neighbours.
struct FdmSplitLayout {
  int nx, ny, nz, half, gap;
  long di, dj;
  bool byJ;
  FdmSplitLayout(int x, int y, int z, long colourI, long colourJ, bool slabsByJ)
      : nx(x),
        ny(y),
        nz(z),
        half(halfFor(z, ((slabsByJ ? colourI : colourJ) & 1) != 0)),
        gap(gapFor((slabsByJ ? x : y) * half + 4)),
        di(colourI),
        dj(colourJ),
        byJ(slabsByJ) {}
  size_t size() const { return size_t(byJ ? ny : nx) * 2 * size_t(gap); }
  // Where the half of row (i, j) with places of parity q starts.
  size_t offset(int i, int j, int q) const {
    const long colour = (q + long(i - 1) * di + long(j - 1) * dj) & 1;
    const size_t slab = size_t(byJ ? j : i), place = size_t(byJ ? i : j);
    return slab * 2 * size_t(gap) + size_t(colour) * size_t(gap) + place * size_t(half) + 4 -
           (q == 0 ? 1 : 0);
  }
  // An even half (z + 1) / 2 values long begins one value early. When a
  // slab's colour holds halves of both parities (`mixed`: their parity
  // alternates from place to place), an odd half must leave the last value
  // of its room free for the even half after it.
  static int halfFor(int z, bool mixed) {
    const int even = (z + 1) / 2, odd = z / 2, h = (even + 3) / 4 * 4;
    return mixed && odd == h ? h + 4 : h;
  }
  // A pass streams its colour's halves of a slab and the other colour's of
  // the slab and of its two neighbours, in every grid gap, 2 gap or 3 gap
  // values from one another. Where one of those distances in bytes is near a
  // multiple of 4096 the streams meet in the same sets of the first-level
  // cache and loads wait on stores to other addresses with the same low bits
  // (the colours' sections of 96 x 48 values, 36 KiB apart, ran 5-10 %
  // slower on 8 threads): the sections are spaced out by up to 124 values.
  static int gapFor(int values) {
    auto clear = [](long bytes) {
      const long r = bytes % 4096;
      return std::min(r, 4096 - r) >= 512;
    };
    int g = values;
    while (!(clear(8L * g) && clear(16L * g) && clear(24L * g))) g += 4;
    return g;
  }
};

// Copies of grids in the split layout, in `store` (kept by the solver between
// solves). Coefficient grids whose rows are the same share one copy; the
// last grid given is u, which always has its own and is read on the boundary
// rows too (coefficients only on interior rows, as the sweeps read them).
class FdmSplitGrids {
public:
  FdmSplitGrids(const FdmSplitLayout& l, const std::vector<double***>& grids)
      : l_(l), copyOf_(grids.size()) {
    for (size_t n = 0; n < grids.size(); ++n) {
      size_t c = 0;
      while (c < sources_.size() && !(n + 1 < grids.size() && sameRows(sources_[c], grids[n]))) ++c;
      if (c == sources_.size()) sources_.push_back(grids[n]);
      copyOf_[n] = c;
    }
  }
  // The bytes the copies take.
  double Bytes() const { return double(l_.size()) * double(sources_.size()) * sizeof(double); }
  // Makes the copies in `store` and fills them, or returns false when they
  // would take more than `limit` bytes or cannot be allocated; then `store`
  // is emptied (its memory given back) and the grids are left as they are.
  bool Make(std::vector<std::vector<double>>& store, size_t limit, int threads) {
    if (Bytes() > double(limit)) {
      std::vector<std::vector<double>>().swap(store);
      return false;
    }
    try {
      allocate(store);
    } catch (const std::bad_alloc&) {
      tables_.clear();
      std::vector<std::vector<double>>().swap(store);
      return false;
    }
    fill(threads);
    return true;
  }
  // The split copy of grids[n]: its rows' halves with places of parity q.
  double*** Half(size_t n, int q) { return tables_[copyOf_[n]][q].planes.data(); }
  // The interior points of the copy of u back into u, slab by slab (as fill).
  void CopyBack(double*** u, int threads) {
    double ***even = Half(copyOf_.size() - 1, 0), ***odd = Half(copyOf_.size() - 1, 1);
    const int slabs = l_.byJ ? l_.ny : l_.nx, places = l_.byJ ? l_.nx : l_.ny;
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
    for (int sl = 1; sl <= slabs - 2; ++sl)
      for (int pl = 1; pl <= places - 2; ++pl) {
        const int i = l_.byJ ? pl : sl, j = l_.byJ ? sl : pl;
        const double *ev = even[i][j], *od = odd[i][j];
        double* const row = u[i][j];
        // Point k = 2 m + q is value m of the half of parity q. (One loop a
        // half: GCC's shift and overflow checks (-fsanitize=undefined)
        // turned the single loop over k with "k >> 1" inside this OpenMP
        // region into one that wrote other values, and the sanitized build's
        // solutions differed from the optimised one's.)
        const int last = l_.nz - 2;
        for (int m = 0; 2 * m + 1 <= last; ++m) row[2 * m + 1] = od[m];
        for (int m = 1; 2 * m <= last; ++m) row[2 * m] = ev[m];
      }
  }

private:
  struct Table {
    std::vector<double*> rows;
    std::vector<double**> planes;
  };
  void allocate(std::vector<std::vector<double>>& store) {
    const size_t size = l_.size();
    if (store.size() < sources_.size()) store.resize(sources_.size());
    tables_.resize(sources_.size());
    for (size_t c = 0; c < sources_.size(); ++c) {
      // Room to start the copy on a cache line.
      std::vector<double>& v = store[c];
      if (v.size() < size + 7) {
        std::vector<double>().swap(v);
        v.resize(size + 7);
      }
      double* const start = v.data() + (8 - reinterpret_cast<uintptr_t>(v.data()) / 8 % 8) % 8;
      for (int q = 0; q < 2; ++q) {
        Table& t = tables_[c][q];
        t.rows.resize(size_t(l_.nx) * l_.ny);
        t.planes.resize(size_t(l_.nx));
        for (int i = 0; i < l_.nx; ++i)
          for (int j = 0; j < l_.ny; ++j)
            t.rows[size_t(i) * l_.ny + j] = start + l_.offset(i, j, q);
        for (int i = 0; i < l_.nx; ++i) t.planes[size_t(i)] = &t.rows[size_t(i) * l_.ny];
      }
    }
  }
  // Slab by slab in static shares, about as the sweeps' chunks take them, so
  // that each thread's first sweep finds much of its slabs in its own caches.
  void fill(int threads) {
    const size_t uCopy = sources_.size() - 1;
    const int slabs = l_.byJ ? l_.ny : l_.nx, places = l_.byJ ? l_.nx : l_.ny;
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
    for (int sl = 0; sl < slabs; ++sl)
      for (size_t c = 0; c < sources_.size(); ++c)
        for (int pl = 0; pl < places; ++pl) {
          const int i = l_.byJ ? pl : sl, j = l_.byJ ? sl : pl;
          const bool inI = i >= 1 && i <= l_.nx - 2, inJ = j >= 1 && j <= l_.ny - 2;
          if (c == uCopy ? (inI || inJ) : (inI && inJ))
            splitRow(sources_[c][i][j], tables_[c][0].planes[size_t(i)][j],
                     tables_[c][1].planes[size_t(i)][j]);
        }
  }
  bool sameRows(double*** x, double*** y) const {
    if (x == y) return true;
    for (int i = 1; i <= l_.nx - 2; ++i)
      for (int j = 1; j <= l_.ny - 2; ++j)
        if (x[i][j] != y[i][j]) return false;
    return true;
  }
  void splitRow(const double* s, double* even, double* odd) const {
    for (int k = 0; k < l_.nz; k += 2) even[k >> 1] = s[k];
    for (int k = 1; k < l_.nz; k += 2) odd[k >> 1] = s[k];
  }
  FdmSplitLayout l_;
  std::vector<double***> sources_;
  std::vector<size_t> copyOf_;
  std::vector<std::array<Table, 2>> tables_;
};

#if defined(__x86_64__)
// One row of one colour in the split layout: the other rows' coefficients
// and values (c[t] n[t]), the coefficients of the point after and before and
// of the centre, the source, the other colour's half and the row itself.
struct FdmSplitRow {
  const double *c0, *c1, *c2, *c3, *n0, *n1, *n2, *n3, *cp, *cm, *ce, *src, *other;
  double* row;
};

// Whole groups of four are read whole, the last group of a row through a mask
// (masked lanes read zeros).
struct FdmLoadAll {
  __attribute__((target("avx2"))) __m256d operator()(const double* q) const {
    return _mm256_loadu_pd(q);
  }
};
struct FdmLoadMasked {
  __m256i mask;
  __attribute__((target("avx2"))) __m256d operator()(const double* q) const {
    return _mm256_maskload_pd(q, mask);
  }
};

// The residual of the group of four points from m on, with the plain loop's
// products and sums in its order: the other rows' terms, then cp other[m]
// (the point after), cm other[m - 1] (the point before) and ce row[m], less
// the source. cc and centre get ce and row at the group.
template <bool WithSource, class Load>
__attribute__((target("avx2"), always_inline)) inline __m256d FdmSplitResidual(
    const FdmSplitRow& s, int m, const Load& load, __m256d& cc, __m256d& centre) {
  __m256d r = _mm256_mul_pd(load(s.c0 + m), load(s.n0 + m));
  r = _mm256_add_pd(r, _mm256_mul_pd(load(s.c1 + m), load(s.n1 + m)));
  r = _mm256_add_pd(r, _mm256_mul_pd(load(s.c2 + m), load(s.n2 + m)));
  r = _mm256_add_pd(r, _mm256_mul_pd(load(s.c3 + m), load(s.n3 + m)));
  r = _mm256_add_pd(r, _mm256_mul_pd(load(s.cp + m), load(s.other + m)));
  r = _mm256_add_pd(r, _mm256_mul_pd(load(s.cm + m), load(s.other + m - 1)));
  cc = load(s.ce + m), centre = load(s.row + m);
  r = _mm256_add_pd(r, _mm256_mul_pd(cc, centre));
  if constexpr (WithSource) r = _mm256_sub_pd(r, load(s.src + m));
  return r;
}

// The group's new values: centre - omega r / ce.
__attribute__((target("avx2"), always_inline)) inline __m256d FdmSplitUpdate(__m256d centre,
                                                                             __m256d om, __m256d r,
                                                                             __m256d cc) {
  return _mm256_sub_pd(centre, _mm256_div_pd(_mm256_mul_pd(om, r), cc));
}

// Points m .. last of one colour of a row in the split layout, four at a time
// while m + 3 <= last (the same points as FdmRelaxColourWide's groups), with
// the arithmetic of the plain loop point by point: the terms of the other
// rows (coef[t] nbr[t]), then cp other[m] (the point after), cm other[m - 1]
// (the point before) and ce row[m], less the source; row[m] -= omega r / ce.
// The row's norm is summed in four lanes, the points m, m + 1, m + 2, m + 3,
// and the lanes added as (0 + 1) + (2 + 3): the same sum, bit for bit, as
// FdmRelaxColourWide's over the grid's own layout. Returns the first m not done.
template <bool WithSource>
__attribute__((target("avx2"))) int FdmRelaxSplitWide(int m, int last, const double* const* coef,
                                                      const double* const* nbr, const double* cp,
                                                      const double* cm, const double* ce,
                                                      const double* src, const double* other,
                                                      double* row, double omega, double& anorm) {
  const __m256d om = _mm256_set1_pd(omega), sign = _mm256_set1_pd(-0.0);
  __m256d acc = _mm256_setzero_pd();
  const FdmSplitRow s{coef[0], coef[1], coef[2], coef[3], nbr[0], nbr[1], nbr[2],
                      nbr[3],  cp,      cm,      ce,      src,    other,  row};
  for (; m + 3 <= last; m += 4) {
    __m256d cc, centre;
    const __m256d r = FdmSplitResidual<WithSource>(s, m, FdmLoadAll{}, cc, centre);
    acc = _mm256_add_pd(acc, _mm256_andnot_pd(sign, r));
    _mm256_storeu_pd(row + m, FdmSplitUpdate(centre, om, r, cc));
  }
  alignas(32) double r4[4];
  _mm256_store_pd(r4, acc);
  anorm += (r4[0] + r4[1]) + (r4[2] + r4[3]);
  return m;
}
#else
template <bool WithSource>
int FdmRelaxSplitWide(int m, int, const double* const*, const double* const*, const double*,
                      const double*, const double*, const double*, const double*, double*, double,
                      double&) {
  return m;
}
#endif

// One colour of row (i, j) of split grids: the points k = k0, k0 + 2, ... up
// to nz - 2, with the plain loop's arithmetic (u[k] -= omega r / g). sp[2 n +
// q] is grid n's table of halves with places of parity q, the grids a .. g, h
// with a source, then u. Returns the row's sum of |residual|.
template <bool WithSource>
double relaxSplitRow3D(int nz, int i, int j, int k0, double*** const* sp, double omega) {
  constexpr int kU = WithSource ? 16 : 14;
  const int p = k0 & 1, span = nz - 2 - p, last = span >= 0 ? span / 2 : -1;
  const double *ar = sp[p][i][j], *br = sp[2 + p][i][j], *cr = sp[4 + p][i][j],
               *dr = sp[6 + p][i][j], *er = sp[8 + p][i][j], *fr = sp[10 + p][i][j],
               *gr = sp[12 + p][i][j];
  const double* hr = WithSource ? sp[14 + p][i][j] : nullptr;
  double*** const uh = sp[kU + p];
  const double *uip = uh[i + 1][j], *uim = uh[i - 1][j], *ujp = uh[i][j + 1], *ujm = uh[i][j - 1];
  // The other half, placed so that uo[m] is the point after k = 2 m + p and
  // uo[m - 1] the point before it.
  const double* uo = sp[kU + 1 - p][i][j] + p;
  double* ur = uh[i][j];
  double rn = 0.0;
  int m = k0 >> 1;
  if (kFdmWide) {
    const double* coef[4] = {ar, br, cr, dr};
    const double* nbr[4] = {uip, uim, ujp, ujm};
    m = FdmRelaxSplitWide<WithSource>(m, last, coef, nbr, er, fr, gr, hr, uo, ur, omega, rn);
  }
  for (; m <= last; ++m) {
    double r = ar[m] * uip[m] + br[m] * uim[m] + cr[m] * ujp[m] + dr[m] * ujm[m] + er[m] * uo[m] +
               fr[m] * uo[m - 1] + gr[m] * ur[m];
    if constexpr (WithSource) r -= hr[m];
    rn += std::fabs(r);
    ur[m] -= omega * r / gr[m];
  }
  return rn;
}

#if defined(__x86_64__)
// Rows t = 0 .. count - 1 of one colour of a slab of split grids, every
// pointer of row t that of row 0 plus t step: per row the points m0 .. last
// with FdmRelaxSplitWide's groups, arithmetic and lanes, then the last one to
// three points as one masked group whose values are added to the row's norm
// one by one in point order (as the plain loop adds them), so the values and
// norms are those of relaxSplitRow3D bit for bit. norm[t normStep] gets row
// t's sum of |residual|. Masked lanes load zeros and are neither stored nor
// summed. With `alternate`, the odd rows t take the other parity of places:
// their points m1 .. last1, and their halves of that parity `shift` values
// further on in every grid (the other half where row 0's is). Returns the
// rows' norms added in row order.
template <bool WithSource>
__attribute__((target("avx2"))) double FdmRelaxSplitRows(
    int count, long step, bool alternate, int m0, int last, int m1, int last1, long shift,
    const double* const* coef, const double* const* nbr, const double* cp, const double* cm,
    const double* ce, const double* src, const double* other, double* row, double omega,
    double* norm, long normStep) {
  const __m256d om = _mm256_set1_pd(omega), sign = _mm256_set1_pd(-0.0);
  const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
  const int tails[2] = {last >= m0 ? (last - m0 + 1) % 4 : 0,
                        last1 >= m1 ? (last1 - m1 + 1) % 4 : 0};
  const int starts[2] = {m0, m1}, wides[2] = {last - tails[0], last1 - tails[1]};
  const __m256i masks[2] = {_mm256_cmpgt_epi64(_mm256_set1_epi64x(tails[0]), lanes),
                            _mm256_cmpgt_epi64(_mm256_set1_epi64x(tails[1]), lanes)};
  double total = 0.0;
  for (int t = 0; t < count; ++t) {
    const int kind = alternate ? (t & 1) : 0, tail = tails[kind], wide = wides[kind];
    const __m256i mask = masks[kind];
    const long o = long(t) * step + (kind ? shift : 0), oo = long(t) * step;
    const FdmSplitRow s{coef[0] + o, coef[1] + o, coef[2] + o, coef[3] + o,
                        nbr[0] + o,  nbr[1] + o,  nbr[2] + o,  nbr[3] + o,
                        cp + o,      cm + o,      ce + o,      WithSource ? src + o : nullptr,
                        other + oo,  row + o};
    __m256d acc = _mm256_setzero_pd();
    int m = starts[kind];
    for (; m + 3 <= wide; m += 4) {
      __m256d cc, centre;
      const __m256d r = FdmSplitResidual<WithSource>(s, m, FdmLoadAll{}, cc, centre);
      acc = _mm256_add_pd(acc, _mm256_andnot_pd(sign, r));
      _mm256_storeu_pd(s.row + m, FdmSplitUpdate(centre, om, r, cc));
    }
    alignas(32) double r4[4];
    _mm256_store_pd(r4, acc);
    double rn = (r4[0] + r4[1]) + (r4[2] + r4[3]);
    if (tail > 0) {
      __m256d cc, centre;
      const __m256d r = FdmSplitResidual<WithSource>(s, m, FdmLoadMasked{mask}, cc, centre);
      _mm256_maskstore_pd(s.row + m, mask, FdmSplitUpdate(centre, om, r, cc));
      _mm256_store_pd(r4, _mm256_andnot_pd(sign, r));
      for (int q = 0; q < tail; ++q) rn += r4[q];
    }
    norm[long(t) * normStep] = rn;
    total += rn;
  }
  return total;
}
#endif

// One colour of `count` rows of a slab of split grids, from row (i, j) on in
// steps (di, dj), rows of the same start k0 (with `alternate`, the odd rows t
// start at the other k): in a slab the halves a pass updates lie one after
// the other, so row t's half starts `step` values after row 0's in every grid
// (with `alternate`, one value more or less for the odd rows t, whose halves
// have the other parity) and the pointers are set once. The same values and
// norms as relaxSplitRow3D row by row; norm[t normStep] gets row t's norm.
// Returns the rows' norms added in row order.
template <bool WithSource>
double relaxSplitSlab3D(int nz, long step, bool alternate, int i, int j, int di, int dj, int count,
                        int k0, double*** const* sp, double omega, double* norm, long normStep) {
#if defined(__x86_64__)
  if (kFdmWide && count > 0) {
    constexpr int kU = WithSource ? 16 : 14;
    const int p = k0 & 1, span = nz - 2 - p, last = span >= 0 ? span / 2 : -1;
    const int span1 = nz - 3 + p, last1 = span1 >= 0 ? span1 / 2 : -1;
    double*** const uh = sp[kU + p];
    const double* coef[4] = {sp[p][i][j], sp[2 + p][i][j], sp[4 + p][i][j], sp[6 + p][i][j]};
    const double* nbr[4] = {uh[i + 1][j], uh[i - 1][j], uh[i][j + 1], uh[i][j - 1]};
    return FdmRelaxSplitRows<WithSource>(count, step, alternate, k0 >> 1, last, (3 - k0) >> 1,
                                         last1, 1 - 2 * p, coef, nbr, sp[8 + p][i][j],
                                         sp[10 + p][i][j], sp[12 + p][i][j],
                                         WithSource ? sp[14 + p][i][j] : nullptr,
                                         sp[kU + 1 - p][i][j] + p, uh[i][j], omega, norm, normStep);
  }
#else
  (void)step;
#endif
  double total = 0.0;
  for (int t = 0; t < count; ++t) {
    const double rn = relaxSplitRow3D<WithSource>(nz, i + t * di, j + t * dj,
                                                  alternate && (t & 1) ? 3 - k0 : k0, sp, omega);
    norm[long(t) * normStep] = rn;
    total += rn;
  }
  return total;
}

// The same row on the caller's grids in place (when the copies cannot be
// made): gr holds a .. g, h with a source, then u. The same groups of four,
// arithmetic and norm lanes, so the same values bit for bit.
template <bool WithSource>
double relaxGridRow3D(int nz, int i, int j, int k0, double*** const* gr, double omega) {
  double*** const u = gr[WithSource ? 8 : 7];
  const double *ar = gr[0][i][j], *br = gr[1][i][j], *cr = gr[2][i][j], *dr = gr[3][i][j],
               *er = gr[4][i][j], *fr = gr[5][i][j], *g = gr[6][i][j];
  const double* hr = WithSource ? gr[7][i][j] : nullptr;
  const double *uip = u[i + 1][j], *uim = u[i - 1][j], *ujp = u[i][j + 1], *ujm = u[i][j - 1];
  double* ur = u[i][j];
  double rn = 0.0;
  int k = k0;
  if (kFdmWide) {
    const double* coef[4] = {ar, br, cr, dr};
    const double* nbr[4] = {uip, uim, ujp, ujm};
    k = FdmRelaxColourWide<4, WithSource>(k, nz - 2, coef, nbr, er, fr, g, hr, ur, omega, rn);
  }
  for (; k <= nz - 2; k += 2) {
    double r = ar[k] * uip[k] + br[k] * uim[k] + cr[k] * ujp[k] + dr[k] * ujm[k] +
               er[k] * ur[k + 1] + fr[k] * ur[k - 1] + g[k] * ur[k];
    if constexpr (WithSource) r -= hr[k];
    rn += std::fabs(r);
    ur[k] -= omega * r / g[k];
  }
  return rn;
}

// The copy limit in bytes, kFdmNoLimitSet until set: then a quarter of the
// physical memory.
constexpr size_t kFdmNoLimitSet = std::numeric_limits<size_t>::max();
std::atomic<size_t> gFdmCopyLimit{kFdmNoLimitSet};

size_t fdmCopyLimit() {
  const size_t set = gFdmCopyLimit.load(std::memory_order_relaxed);
  if (set != kFdmNoLimitSet) return set;
  static const size_t quarter = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? size_t(pages) / 4 * size_t(page) : kFdmNoLimitSet - 1;
  }();
  return quarter;
}

// Makes the split copies, or says once per solver (logged) that it solves in place.
bool makeCopies(FdmSplitGrids& split, std::vector<std::vector<double>>& store, int threads,
                bool& logged) {
  if (split.Make(store, fdmCopyLimit(), threads)) return true;
  if (!logged) {
    platform::Log(platform::LogLevel::Warning,
                  "3-D relaxation: %.0f MB of grid copies over the limit of %.0f MB or not "
                  "available; solving on the grids in place",
                  split.Bytes() / 1048576.0, double(fdmCopyLimit()) / 1048576.0);
    logged = true;
  }
  return false;
}

// The residual norm of an iteration of the 3-D sweeps: the rows' sums of
// |residual| added in row order, the first pass's rows (row1) then the
// second's (row2), as the serial sweep adds them. On many threads that chain
// of additions, one a row, was the longest step of an iteration's end, so the
// stream's units also hand in the sums of their own rows (unit1, unit2), and
// a test of the norm against a limit is decided from their total unless
// rounding could put the two sums on different sides of the limit: then the
// norm is added up in order. Either way the outcome is that of the ordered sum.
class FdmNorm3D {
public:
  FdmNorm3D(size_t rows, size_t units) : row1(rows), row2(rows), unit1(units), unit2(units) {}
  // The norm, added in row order.
  double Value() const { return sumInOrder(row1) + sumInOrder(row2); }
  // Whether Value() < limit.
  bool Below(double limit) const {
    double total = 0.0;
    for (double x : unit1) total += x;
    for (double x : unit2) total += x;
    return lv::sums::OrderedSumBelow(total, row1.size() + row2.size(), limit,
                                     [this] { return Value(); });
  }
  std::vector<double> row1, row2, unit1, unit2;
};

}  // namespace

size_t QZ_FDM3D::SetCopyLimit(size_t bytes) {
  const size_t former = fdmCopyLimit();
  gFdmCopyLimit.store(std::min(bytes, kFdmNoLimitSet - 1), std::memory_order_relaxed);
  return former;
}

int QZ_FDM3D::SolveSOR(int nx, int ny, int nz, double*** a, double*** b, double*** c, double*** d,
                       double*** e, double*** f, double*** g, double*** h, double*** u,
                       double eps) {
  double anormf = 0.0;
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j)
      for (int k = 1; k <= nz - 2; ++k) anormf += std::fabs(h[i][j][k]);
  if (anormf < 1e-50) return SolveSORNoSource(nx, ny, nz, a, b, c, d, e, f, g, u, eps);
  const OmegaTable w(1.0 - 6.28 / nx, limit_);
  const size_t rowCount = size_t(std::max(0, nx - 2)) * std::max(0, ny - 2);
  const int planes = nx - 2;
  FdmNorm3D norm(rowCount, size_t(std::max(0, planes)));
  int result = -1;
  auto stopAfter = [&](int) {
    if (norm.Below(eps * anormf)) result = kConverged;
    return result >= 0;
  };
  if (planes <= 0) {
    for (int it = 0; it < limit_; ++it)
      if (stopAfter(it)) break;
    return norm.Value() < anormf ? kLimitAcceptable : kNotConverged;
  }
  const int threads = sweepThreads(long(nx) * ny * nz);
  // The colour of a point is that of i + k.
  const FdmSplitLayout layout(nx, ny, nz, 1, 0, false);
  FdmSplitGrids split(layout, {a, b, c, d, e, f, g, h, u});
  const bool copies = makeCopies(split, split_, threads, inPlaceLogged_);
  double*** sp[18];  // the split copies of a .. h and u, both halves
  for (int n = 0; n < 18 && copies; ++n) sp[n] = split.Half(size_t(n / 2), n % 2);
  double*** const grids[9] = {a, b, c, d, e, f, g, h, u};
  // The start of k is shared by all rows of a plane and alternates by plane:
  // neighbours along i and k are of the other colour, those along j of the same
  // (each plane sweeps its rows in order). Planes are the units of the stream,
  // one chunk a thread, the same every iteration.
  auto plane = [&](int i, int pass, double wp) {
    const int k0 = 1 + ((i - 1) + (pass - 1)) % 2;
    double* const rows = (pass == 1 ? norm.row1 : norm.row2).data() + size_t(i - 1) * (ny - 2);
    double& unit = (pass == 1 ? norm.unit1 : norm.unit2)[size_t(i - 1)];
    if (copies) {
      unit =
          relaxSplitSlab3D<true>(nz, layout.half, false, i, 1, 0, 1, ny - 2, k0, sp, wp, rows, 1);
      return;
    }
    double total = 0.0;
    for (int j = 1; j <= ny - 2; ++j) {
      rows[j - 1] = relaxGridRow3D<true>(nz, i, j, k0, grids, wp);
      total += rows[j - 1];
    }
    unit = total;
  };
  streamIterations(planes, limit_, threads, w, stopAfter, plane);
  if (copies) split.CopyBack(u, threads);
  if (result >= 0) return result;
  return norm.Value() < anormf ? kLimitAcceptable : kNotConverged;
}

namespace {

// One row of one pass (1 or 2) of the source-free 3-D sweep, on split grids
// sp or, with sp null, on the caller's grids gr (a .. g and u) in place.
// Row r = (i - 1) (ny - 2) + (j - 1) starts at k = 1 + (pass - 1 + r) mod 2:
// the colours run on from row to row across planes.
double relaxRowNoSource3D(int nz, int i, int j, int pass, int rowsPerPlane, double*** const* sp,
                          double*** const* gr, double omega) {
  const long r = long(i - 1) * rowsPerPlane + (j - 1);
  const int k0 = 1 + int((pass - 1 + r) % 2);
  return sp ? relaxSplitRow3D<false>(nz, i, j, k0, sp, omega)
            : relaxGridRow3D<false>(nz, i, j, k0, gr, omega);
}

}  // namespace

int QZ_FDM3D::SolveSORNoSource(int nx, int ny, int nz, double*** a, double*** b, double*** c,
                               double*** d, double*** e, double*** f, double*** g, double*** u,
                               double eps) {
  const OmegaTable w(1.0 - 6.28 / nx, limit_);
  const int planes = nx - 2, rowsPerPlane = ny - 2;
  const size_t rowCount = size_t(std::max(0, planes)) * std::max(0, rowsPerPlane);
  // The units of the stream: planes with an odd number of rows per plane,
  // rows of one j through all planes with an even number (below).
  const bool byJ = rowsPerPlane % 2 == 0;
  FdmNorm3D norm(rowCount, rowCount == 0 ? 0 : size_t(byJ ? rowsPerPlane : planes));
  int result = -1;
  auto stopAfter = [&](int it) {
    if (it >= 1 && norm.Below(eps))
      result = kConverged;
    else if (Cancelled())
      result = kCancelled;
    return result >= 0;
  };
  if (rowCount == 0) {
    for (int it = 0; it < limit_; ++it)
      if (stopAfter(it)) break;
    if (result >= 0) return result;
    return norm.Value() < 1.0 ? kLimitAcceptable : kNotConverged;
  }
  const int threads = sweepThreads(long(nx) * ny * nz);
  // The colour of a point is that of its row's number r plus k.
  const FdmSplitLayout layout(nx, ny, nz, rowsPerPlane, 1, byJ);
  FdmSplitGrids split(layout, {a, b, c, d, e, f, g, u});
  const bool copies = makeCopies(split, split_, threads, inPlaceLogged_);
  double*** sp[16];  // the split copies of a .. g and u, both halves
  for (int n = 0; n < 16 && copies; ++n) sp[n] = split.Half(size_t(n / 2), n % 2);
  double*** const grids[8] = {a, b, c, d, e, f, g, u};
  double*** const* const copied = copies ? sp : nullptr;
  // Row (i, j) of pass p, its norm stored; returns the norm.
  auto pass = [&](int i, int j, int p, double wp) {
    const double rn = relaxRowNoSource3D(nz, i, j, p, rowsPerPlane, copied, grids, wp);
    (p == 1 ? norm.row1 : norm.row2)[size_t(i - 1) * rowsPerPlane + (j - 1)] = rn;
    return rn;
  };
  auto unitOf = [&](int p, int unit) -> double& {
    return (p == 1 ? norm.unit1 : norm.unit2)[size_t(unit - 1)];
  };
  // In the copies the halves a pass updates in rows r and r + 1 of a plane
  // (odd rows per plane; their starts alternate), or in rows (i, j) and
  // (i + 1, j) (even rows per plane; the same start), lie half values apart
  // in every grid (one value more or less when their starts alternate).
  auto rowStart = [&](int i, int j, int p) {
    return 1 + int((p - 1 + long(i - 1) * rowsPerPlane + (j - 1)) % 2);
  };
  auto plane = [&](int i, int p, double wp) {
    if (!copies) {
      double total = 0.0;
      for (int j = 1; j <= rowsPerPlane; ++j) total += pass(i, j, p, wp);
      unitOf(p, i) = total;
      return;
    }
    unitOf(p, i) = relaxSplitSlab3D<false>(
        nz, layout.half, true, i, 1, 0, 1, rowsPerPlane, rowStart(i, 1, p), sp, wp,
        (p == 1 ? norm.row1 : norm.row2).data() + size_t(i - 1) * rowsPerPlane, 1);
  };
  auto slabJ = [&](int j, int p, double wp) {
    if (!copies) {
      double total = 0.0;
      for (int i = 1; i <= planes; ++i) total += pass(i, j, p, wp);
      unitOf(p, j) = total;
      return;
    }
    unitOf(p, j) = relaxSplitSlab3D<false>(
        nz, layout.half, false, 1, j, 1, 0, planes, rowStart(1, j, p), sp, wp,
        (p == 1 ? norm.row1 : norm.row2).data() + (j - 1), rowsPerPlane);
  };
  // Chunks are one a thread, the same every iteration.
  if (rowsPerPlane % 2 == 1) {
    // Neighbours along i, j and k are all of the other colour: planes are the
    // units of the stream.
    streamIterations(planes, limit_, threads, w, stopAfter, plane);
  } else {
    // Neighbours along i share a colour (each pass is ordered along i), those
    // along j and k are of the other colour: the units of the stream are the
    // rows of one j through all planes in order (the slabs of the copies).
    streamIterations(rowsPerPlane, limit_, threads, w, stopAfter, slabJ);
  }
  if (copies) split.CopyBack(u, threads);
  if (result >= 0) return result;
  return norm.Value() < 1.0 ? kLimitAcceptable : kNotConverged;
}

void QZ_FDM3D::Gradient(int nx, int ny, int nz, double dx, double dy, double dz, double*** u,
                        QZ_Vector3D*** g) {
  for (int i = 1; i <= nx - 2; ++i)
    for (int j = 1; j <= ny - 2; ++j)
      for (int k = 1; k <= nz - 2; ++k) {
        g[i][j][k].x = (u[i + 1][j][k] - u[i - 1][j][k]) * (0.5 / dx);
        g[i][j][k].y = (u[i][j + 1][k] - u[i][j - 1][k]) * (0.5 / dy);
        g[i][j][k].z = (u[i][j][k + 1] - u[i][j][k - 1]) * (0.5 / dz);
      }
}
