#pragma once
// The inner loops of the ETAS engines in vectors: the pair sums of one
// event's space-time or temporal intensity, the background-rate sum and the
// polygon quadrature of one event. Built for AVX-512 (8 lanes) and AVX2 (4
// lanes) in files of their own and called only when the processor has one of
// them (EtasSpaceLanesAvailable); the engines keep their plain loops otherwise.
#include <vector>

// Rows of the pair sums a thread takes at a time from the likelihood's
// dynamic schedule (longest rows first): a row of 100 000 events takes about
// a third of a millisecond on one core, so a chunk of 4 rows leaves the other
// threads at most about a millisecond idle at the end, and taking a chunk
// costs nothing beside its rows.
constexpr int kEtasRowChunk = 4;

// Per-call event factors the pair sums read, one entry per event.
struct EtasPairData {
  const double* t;  // times
  const double* x;  // projected positions
  const double* y;
  const double* m;     // magnitudes above mc
  const double* coef;  // A e^(alfa m_j) (p-1)/c (q-1)/(pi D_j) (kernel 1), or without (p-1)/c
  const double* invD;  // 1 / D_j, D_j = d e^(gamma m_j)
};

// Pair sums of event i over the events 0..i-1: s[0] = sum of the pair terms w;
// with grad also s[1] = sum w/(c+dt), s[2] = sum w m_j, s[3] = sum w L1,
// s[4] = sum w (q z/(1+z) - 1), s[5] = sum w L2, s[6] = sum w m_j (q z/(1+z) - 1),
// with L1 = ln(1 + dt/c) (kernel 1) or ln(c + dt) (kernel 2), z = r^2/D_j,
// L2 = ln(1 + z).
void EtasPairSumsLanes(const EtasPairData& d, int i, double c, double p, double q, bool kernel2,
                       bool grad, double s[7]);

// Per-thread buffers of the quadrature (grown as needed).
struct EtasQuadScratch {
  std::vector<double> X, Y, R, Rm, Wm, SB, F3;
};
EtasQuadScratch* EtasQuadScratchNew();
void EtasQuadScratchFree(EtasQuadScratch* s);

// The polygon quadrature around (ex, ey) with `pieces` pieces per edge.
// kind 0: the Gaussian background kernel of bandwidth h (out[0]); kind 1: the
// ETAS spatial kernel with D, q (out[0]) and, when nk = 4, its derivatives with
// respect to gamma (m_j, d given), d and q (out[1..3]).
void EtasPolygonLanes(const double* px, const double* py, int nEdges, int pieces, double ex,
                      double ey, int kind, double h, double D, double q, double mj, double d,
                      int nk, double* out, EtasQuadScratch* scratch);

// Sum over the n events j of coef_j e^(-r_ij^2 inv2h2_j): the background rate
// with coef_j = phi_j / (2 pi h_j^2) and inv2h2_j = 1 / (2 h_j^2).
double EtasGaussSumLanes(const double* x, const double* y, const double* coef, const double* inv2h2,
                         int n, double xi, double yi);

// The temporal ETAS pair sums of event i over the events 0..i-1, with
// x = t_i - t_j + c and g = a_j x^-p: s[0] = sum g and, with grad, s[1] =
// sum m_j g, s[2] = sum g / x, s[3] = sum g ln x.
void EtasTemporalSumsLanes(const double* t, const double* m, const double* a, int i, double c,
                           double p, bool grad, double s[4]);

// The same temporal sums of all events at once, through x^-p written as a sum
// of K exponentials sum_k w_k e^(-S_k x) (K a multiple of the width, padded
// with S = 0, w = 0): each node's sum over the earlier events follows a
// recursion over the events (times non-decreasing). The events run in chunks
// [i0, i1); the first call gives, per node, the chunk's own terms at t[i1]
// (z: K values, with grad K more of the m-weighted ones) and the decay
// e^(-S (t[i1] - t[i0])) (e). The second starts from the nodes' state at
// t[i0] (state: 2K values, overwritten) and writes out[4i..4i+3] for each
// event of the chunk: sum_k w0_k R_k and, with grad, the m-weighted sum
// (w0), sum w1_k R_k and sum wp_k R_k.
void EtasExpSumChunkEnd(const double* t, const double* m, const double* a, int i0, int i1,
                        const double* S, int K, bool grad, double* z, double* e);
void EtasExpSumChunk(const double* t, const double* m, const double* a, int i0, int i1, int n,
                     const double* S, const double* w0, const double* w1, const double* wp, int K,
                     bool grad, double* state, double* out);

// The loops of one instruction set, for the dispatcher's check.
struct EtasLanesTable {
  void (*pairSums)(const EtasPairData&, int, double, double, double, bool, bool, double*);
  void (*polygon)(const double*, const double*, int, int, double, double, int, double, double,
                  double, double, double, int, double*, EtasQuadScratch*);
  double (*gaussSum)(const double*, const double*, const double*, const double*, int, double,
                     double);
  void (*temporalSums)(const double*, const double*, const double*, int, double, double, bool,
                       double*);
  void (*elementary)(int, const double*, double*, int);
  void (*expSumChunkEnd)(const double*, const double*, const double*, int, int, const double*, int,
                         bool, double*, double*);
  void (*expSumChunk)(const double*, const double*, const double*, int, int, int, const double*,
                      const double*, const double*, const double*, int, bool, double*, double*);
};
const EtasLanesTable& EtasLanesAvx2Table();

// Whether `wide` gives what `reference` gives on a fixed problem of a few
// hundred events (every loop, every output within 1e-12 of its size or 1e-14
// of the largest); when not, says so in one log line naming `name`.
bool EtasLanesAgree(const EtasLanesTable& wide, const EtasLanesTable& reference, const char* name);

// The dispatcher's level on a processor with (or without) AVX-512 and AVX2
// with FMA: 2 (AVX-512) only once `avx512` agrees with the AVX2 loops there,
// else 1 (AVX2), or 0 without AVX2.
int EtasPickLanesLevel(bool hasAvx512, bool hasAvx2Fma, const EtasLanesTable& avx512);

bool EtasSpaceLanesAvailable();
// Doubles per vector of the loops in use (8, 4, or 0 without them).
int EtasLanesWidth();

// The elementary functions of the loops on n values (which: 0 e^x for
// x <= 0 (and up to 709), 1 ln(1 + x) for x >= 0, 2 arccos x, 3 e^x in the
// form of the quadrature and smoothing, 4 and 5 e^x and ln(1 + x) as the
// space-time pair loops take them), for the accuracy tests and the temporal
// likelihood's per-event powers.
void EtasLanesElementary(int which, const double* in, double* out, int n);
