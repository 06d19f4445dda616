// Picks the vector loops of the ETAS engines for the processor: 8 lanes
// with AVX-512, 4 with AVX2 and FMA, none otherwise (the engines then run
// their plain loops).
#include "seismicity/EtasSpaceLanes.h"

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

LANES_DECLARE(etas_lanes_avx2)
LANES_DECLARE(etas_lanes_avx512)

namespace {

// 2: AVX-512, 1: AVX2 with FMA, 0: none.
int Level() {
  static const int level = __builtin_cpu_supports("avx512f")                                 ? 2
                           : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1
                                                                                             : 0;
  return level;
}

}  // namespace

bool EtasSpaceLanesAvailable() { return Level() > 0; }

int EtasLanesWidth() { return Level() == 2 ? 8 : Level() == 1 ? 4 : 0; }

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

EtasQuadScratch* EtasQuadScratchNew() { return new EtasQuadScratch; }
void EtasQuadScratchFree(EtasQuadScratch* s) { delete s; }
