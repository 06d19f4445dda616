// Picks the vector loops of the ETAS engines for the processor: 8 lanes
// with AVX-512, 4 with AVX2 and FMA, none otherwise (the engines then run
// their plain loops).
#include "seismicity/EtasSpaceLanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Log.h"

// Sends each ETAS loop to its AVX2 or AVX-512 build; the two share names and signatures and differ
// in their namespace. The first question about the level asks the processor what it supports and,
// where both sets are present, runs both builds on one fixed problem and compares the outputs. The
// level found is kept for the life of the process, and the forwarding functions at the end read it
// on every call.
#define LANES_DECLARE(ns)                                                                          \
  namespace ns {                                                                                   \
  void EtasPairSumsLanes(const EtasPairData& d, int i, double c, double p, double q, bool kernel2, \
                         bool grad, double s[7]);                                                  \
  void EtasPolygonLanes(const double* px, const double* py, int nEdges, int pieces, double ex,     \
                        double ey, int kind, double h, double D, double q, double mj, double d,    \
                        int nk, double* out, EtasQuadScratch* scratch);                            \
  double EtasGaussSumLanes(const double* x, const double* y, const double* coef,                   \
                           const double* inv2h2, int n, double xi, double yi);                     \
  void EtasTemporalSumsLanes(const double* t, const double* m, const double* a, int i, double c,   \
                             double p, bool grad, double s[4]);                                    \
  void EtasLanesElementary(int which, const double* in, double* out, int n);                       \
  void EtasExpSumChunkEnd(const double* t, const double* m, const double* a, int i0, int i1,       \
                          const double* S, int K, bool grad, double* z, double* e);                \
  void EtasExpSumChunk(const double* t, const double* m, const double* a, int i0, int i1, int n,   \
                       const double* S, const double* w0, const double* w1, const double* wp,      \
                       int K, bool grad, double* state, double* out);                              \
  }

// These namespaces must match the LANES_NS each build is compiled with, or the calls below do not
// link.
LANES_DECLARE(etas_lanes_avx2)
LANES_DECLARE(etas_lanes_avx512)

#define LANES_TABLE(ns)                                                                            \
  EtasLanesTable {                                                                                 \
    ns::EtasPairSumsLanes, ns::EtasPolygonLanes, ns::EtasGaussSumLanes, ns::EtasTemporalSumsLanes, \
        ns::EtasLanesElementary, ns::EtasExpSumChunkEnd, ns::EtasExpSumChunk                       \
  }

const EtasLanesTable& EtasLanesAvx2Table() {
  static const EtasLanesTable table = LANES_TABLE(etas_lanes_avx2);
  return table;
}

namespace {

// The fixed problem of the check: 203 events (a partial vector of either
// width) of non-decreasing times, spread positions and magnitudes.
struct CheckEvents {
  // The vectors run in parallel, one entry per event. invD stands for 1/D with D from 0.02 to
  // 0.028, and inv2h2 is half of it, as if h^2 were D.
  std::vector<double> t, x, y, m, coef, invD, inv2h2;
  CheckEvents() {
    for (int j = 0; j < 203; ++j) {
      // The small term drops back to 0 at every seventh event, but the times still rise: from j =
      // 6 to 7 they go from 2.28 to 2.59. The chunked sums need non-decreasing times.
      t.push_back(0.37 * j + 0.01 * (j % 7));
      x.push_back(std::cos(0.7 * j) * (1 + 0.01 * j));
      y.push_back(0.8 * std::sin(1.3 * j));
      m.push_back(0.1 * (j % 23));
      coef.push_back(0.5 + 0.01 * (j % 11));
      invD.push_back(1 / (0.02 * (1 + 0.1 * (j % 5))));
      inv2h2.push_back(0.5 * invD.back());
    }
  }
  int size() const { return static_cast<int>(t.size()); }
};

// Appends every output of the table's loops on the fixed problem to `out`.
void CheckOutputs(const EtasLanesTable& f, std::vector<double>& out) {
  const CheckEvents ev;
  const int n = ev.size();
  // Holds bare pointers into ev, which must stay alive and unchanged while d is in use.
  const EtasPairData d{ev.t.data(), ev.x.data(),    ev.y.data(),
                       ev.m.data(), ev.coef.data(), ev.invD.data()};
  double s[7];
  for (bool kernel2 : {false, true}) {
    // Event 202 has 202 earlier events: 50 vectors of 4 or 25 of 8, with 2 left over either way,
    // so the tail handling is compared too.
    f.pairSums(d, n - 1, 0.01, 1.2, 1.7, kernel2, true, s);
    out.insert(out.end(), s, s + 7);
  }
  f.temporalSums(ev.t.data(), ev.m.data(), ev.coef.data(), n - 1, 0.01, 1.2, true, s);
  out.insert(out.end(), s, s + 4);
  out.push_back(
      f.gaussSum(ev.x.data(), ev.y.data(), ev.coef.data(), ev.inv2h2.data(), n, 0.1, -0.2));
  std::vector<double> in(67), val(67);
  // Inputs keep to each function's domain, since a NaN would count as a disagreement: 0 to 4.356
  // for the logarithms (1 and 5), -1 to 1 with both ends for arccos (2), and 0 down to -24.42 for
  // the exponentials. The 67 values leave 3 over at either width.
  for (int which = 0; which < 6; ++which) {
    for (int i = 0; i < 67; ++i)
      in[i] = which == 1 || which == 5 ? 1e-3 * i * i : which == 2 ? -1 + 2.0 * i / 66 : -0.37 * i;
    f.elementary(which, in.data(), val.data(), 67);
    out.insert(out.end(), val.begin(), val.end());
  }
  // Five points make four edges: the last point repeats the first to close the polygon.
  const double px[] = {-1, 1.2, 0.9, -1.1, -1}, py[] = {-1, -0.8, 1.1, 0.9, -1};
  EtasQuadScratch* scratch = EtasQuadScratchNew();
  double q[4] = {};
  // The background kernel with nk = 1 gives one value, so q[0] alone is kept; the next call asks
  // for the spatial kernel and its three derivatives.
  f.polygon(px, py, 4, 12, 0.1, 0.2, 0, 0.3, 1, 1, 0, 1, 1, q, scratch);
  out.push_back(q[0]);
  f.polygon(px, py, 4, 12, 0.1, 0.2, 1, 1, 0.02, 1.7, 0.5, 0.02, 4, q, scratch);
  out.insert(out.end(), q, q + 4);
  EtasQuadScratchFree(scratch);
  // A multiple of both widths, as the exponential sums require: two vectors of 4 or one of 8.
  constexpr int K = 8;
  // The state starts at zero because no event comes before the first chunk.
  double S[K], w0[K], w1[K], wp[K], z[2 * K], e[K], state[2 * K] = {};
  for (int k = 0; k < K; ++k)
    S[k] = std::pow(10.0, k - 4), w0[k] = 1.0 / (k + 1), w1[k] = 0.5 * w0[k], wp[k] = -w0[k];
  f.expSumChunkEnd(ev.t.data(), ev.m.data(), ev.coef.data(), 0, 100, S, K, true, z, e);
  out.insert(out.end(), z, z + 2 * K);
  out.insert(out.end(), e, e + K);
  std::vector<double> o(4 * n);
  f.expSumChunk(ev.t.data(), ev.m.data(), ev.coef.data(), 0, 100, n, S, w0, w1, wp, K, true, state,
                o.data());
  // The chunk covers events 0 to 99 at four values each, so 400 entries of the 812 in o are
  // compared.
  out.insert(out.end(), o.begin(), o.begin() + 400);
}

}  // namespace

bool EtasLanesAgree(const EtasLanesTable& wide, const EtasLanesTable& reference, const char* name) {
  std::vector<double> a, b;
  CheckOutputs(wide, a);
  CheckOutputs(reference, b);
  // The largest reference output sets an absolute floor for values near zero. With a scale of
  // 1000, an output of 1 may differ by 1e-12 + 1e-11 = 1.1e-11.
  double scale = 0;
  for (double v : b) scale = std::max(scale, std::fabs(v));
  // Each output within 1e-12 of its own size, or of 1e-14 of the largest
  // (sums of another order and rounding of either width).
  std::size_t bad = a.size() == b.size() ? a.size() : 0;
  // The negated comparison makes a NaN in either list a difference.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-12 * std::fabs(b[i]) + 1e-14 * scale)) {
      // The index follows the order in CheckOutputs: 0-13 pair sums, 14-17 temporal sums, 18 the
      // Gaussian sum, 19-420 elementary functions, 421-425 polygon, 426-449 chunk ends, 450-849
      // chunk outputs.
      bad = i;
      break;
    }
  if (bad == a.size() && a.size() == b.size()) return true;
  platform::Log(platform::LogLevel::Warning,
                "ETAS: the %s loops differ from the AVX2 ones (output %zu); AVX2 is used", name,
                bad);
  return false;
}

int EtasPickLanesLevel(bool hasAvx512, bool hasAvx2Fma, const EtasLanesTable& avx512) {
  // This test comes first because the AVX2 loops are the reference of the comparison; a processor
  // reporting AVX-512 without AVX2 and FMA therefore gets level 0.
  if (!hasAvx2Fma) return 0;
  // The order of the operands matters: the comparison executes AVX-512 instructions, so it may run
  // only after the flag is known to be set.
  if (hasAvx512 && EtasLanesAgree(avx512, EtasLanesAvx2Table(), "AVX-512")) return 2;
  return 1;
}

namespace {

// 2: AVX-512, 1: AVX2 with FMA, 0: none. The AVX-512 loops have run on few
// machines of ours: taken only once they agree with the AVX2 ones here.
int Level() {
  // A function-local static is initialised once, and threads arriving meanwhile wait for it, so
  // the comparison and its possible warning happen once per process.
  static const int level =
      EtasPickLanesLevel(__builtin_cpu_supports("avx512f"),
                         __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"),
                         LANES_TABLE(etas_lanes_avx512));
  return level;
}

}  // namespace

bool EtasSpaceLanesAvailable() { return Level() > 0; }

int EtasLanesWidth() { return Level() == 2 ? 8 : Level() == 1 ? 4 : 0; }

// An expression, not a statement, so that the Gaussian sum can return its value. Level 0 would
// also fall to the AVX2 branch, hence callers must ask EtasSpaceLanesAvailable first. The
// namespace prefix keeps each wrapper from calling itself.
#define LANES_CALL(fn, ...) \
  (Level() == 2 ? etas_lanes_avx512::fn(__VA_ARGS__) : etas_lanes_avx2::fn(__VA_ARGS__))

void EtasPairSumsLanes(const EtasPairData& d, int i, double c, double p, double q, bool kernel2,
                       bool grad, double s[7]) {
  LANES_CALL(EtasPairSumsLanes, d, i, c, p, q, kernel2, grad, s);
}

void EtasPolygonLanes(const double* px, const double* py, int nEdges, int pieces, double ex,
                      double ey, int kind, double h, double D, double q, double mj, double d,
                      int nk, double* out, EtasQuadScratch* scratch) {
  LANES_CALL(EtasPolygonLanes, px, py, nEdges, pieces, ex, ey, kind, h, D, q, mj, d, nk, out,
             scratch);
}

double EtasGaussSumLanes(const double* x, const double* y, const double* coef, const double* inv2h2,
                         int n, double xi, double yi) {
  return LANES_CALL(EtasGaussSumLanes, x, y, coef, inv2h2, n, xi, yi);
}

void EtasTemporalSumsLanes(const double* t, const double* m, const double* a, int i, double c,
                           double p, bool grad, double s[4]) {
  LANES_CALL(EtasTemporalSumsLanes, t, m, a, i, c, p, grad, s);
}

void EtasLanesElementary(int which, const double* in, double* out, int n) {
  LANES_CALL(EtasLanesElementary, which, in, out, n);
}

void EtasExpSumChunkEnd(const double* t, const double* m, const double* a, int i0, int i1,
                        const double* S, int K, bool grad, double* z, double* e) {
  LANES_CALL(EtasExpSumChunkEnd, t, m, a, i0, i1, S, K, grad, z, e);
}

void EtasExpSumChunk(const double* t, const double* m, const double* a, int i0, int i1, int n,
                     const double* S, const double* w0, const double* w1, const double* wp, int K,
                     bool grad, double* state, double* out) {
  LANES_CALL(EtasExpSumChunk, t, m, a, i0, i1, n, S, w0, w1, wp, K, grad, state, out);
}

// Plain allocation, independent of the level. The caller owns the buffers and must return them
// through EtasQuadScratchFree; threads must not share one, as the quadrature writes into it.
EtasQuadScratch* EtasQuadScratchNew() { return new EtasQuadScratch; }
void EtasQuadScratchFree(EtasQuadScratch* s) { delete s; }
