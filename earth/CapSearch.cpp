// Cut-and-paste moment-tensor inversion: the grid search over strike, dip and
// rake (one event and the doublet), the first-motion test and the cut of weak
// components.
#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Transform3D.h"
#include "earth/CAP.h"
#include "platform/StrFormat.h"
#include "earth/PointSource.h"
#include "platform/JobControl.h"

// Finds the mechanism whose synthetics best fit the stations' windows. GridSearch recurses through
// the ranges of clvd, iso and Mw and, at level 0, hands a strike, dip and rake grid to InnerSearch
// or InnerDoublet. There a grid point becomes a moment tensor, is tested against the first
// motions, and is then scored station by station: azimuth coefficients, best lags, misfit. Stored
// correlations and products stand in for the waveforms throughout. The plain and AVX2 routes form
// the same sums in the same order, so a change to one has to be made in the other.
int QZ_CAP::CheckFirstMotions(const double M[3][3], const QZ_CapPolarity* pol, int count,
                              double threshold) const {
  for (int i = 0; i < count; ++i) {
    const int code = pol[i].code;
    if (code == 0) continue;
    // The size of the code selects the radiation that is computed and its sign is the observed
    // polarity.
    const double a =
        QZ_SourcePar::RadiationAmplitude(M, pol[i].takeoff, pol[i].azimuth, std::abs(code));
    // A contradiction counts only where the predicted amplitude is large enough to trust the sign.
    // With threshold 0.1 and code 1, an amplitude of -0.05 passes and -0.3 rejects the mechanism.
    // One such reading is enough.
    if (std::fabs(a) >= threshold && a * (code > 0 ? 1 : -1) < 0) return -1;
  }
  return 0;
}

int QZ_CAP::DisableWeakComponents(int ns, QZ_CapStation* st, const QZ_CapSolution& sol,
                                  const float* cutoff, int nc) const {
  int count = 0;
  // Components are switched off in the stations themselves, so the next search leaves them out.
  // The count includes weak components that were off already, because the search fills in their
  // percentages too.
  for (int i = 0; i < ns; ++i)
    for (int k = 0; k < nc; ++k)
      if (sol.correlationPercent[i][k] < cutoff[k]) {
        st[i].components[k].on = 0;
        ++count;
      }
  return count;
}

// ---------------------------------------------------------------------------
// The search.

namespace {

// The figures of one station at one grid point, indexed by window. Only the first nc entries are
// written, so nothing past them may be read.
struct PointResult {
  double error[5], scale[5];
  int percent[5], shift[5];
};

// Degrees to radians, as the moment-tensor coefficients take them.
constexpr double kCapRad = 3.14159265358979323846 / 180.0;

// The best lags of one mechanism at one station: the shift of the SH window,
// the one of the two SV windows and the one of the two Pnl windows, and the
// correlation sums C of the five windows at those lags.
struct LagPick {
  // These zeros stand when no lag wins, which happens when the sums compared are NaN.
  int lagSH = 0, lagSV = 0, lagP = 0;
  double C[5] = {};
};

// The window weights of the lag choice: e1 = w1SH csh + tie sv picks the SH
// lag, e2 = tieSH csh + w1 sv the SV lag (the products formed in the order
// of (1 - tie) * onSH * csh + tie * sv, so the values are those of the plain
// loop).
struct LagWeights {
  // Flags are 1.0 or 0.0, so a window that is off drops out of the lag choice by multiplication.
  // With tie 0 the SH and SV lags are independent; with 0.5 both sums are equal and the lags
  // coincide. The order of declaration matters, since w1SH and tieSH are initialised from onSH.
  double onSH, onR, onZ, onPr, onPz, tie, w1, w1SH, tieSH;
  LagWeights(const QZ_CapComponent* c, float t, int nc)
      : onSH(c[0].on > 0),
        onR(c[1].on > 0),
        onZ(c[2].on > 0),
        onPr(nc > 3 && c[3].on > 0),
        onPz(nc > 4 && c[4].on > 0),
        tie(t),
        w1(1 - t),
        w1SH(static_cast<double>(1 - t) * onSH),
        tieSH(static_cast<double>(t) * onSH) {}
};

// Correlation is linear in the Green's functions, so the data's correlation with any synthetic at
// lag l is a weighted sum of stored rows. SH needs two of them, weighted by a[4] and a[5].
inline double SurfaceSH(const QZ_CapComponent* c, const double* a, int l) {
  return a[4] * c[0].correlation[0][l] + a[5] * c[0].correlation[1][l];
}
// The same sum for an SV or Pnl window, with four rows and the weights a[0] to a[3].
inline double Sum4(const QZ_CapComponent& q, const double* a, int l) {
  return a[0] * q.correlation[0][l] + a[1] * q.correlation[1][l] + a[2] * q.correlation[2][l] +
         a[3] * q.correlation[3][l];
}

// The lags one at a time from lag `from` on, continuing a search that holds
// the best values and lags so far (the first lag of the largest value wins).
void PickLagsFrom(const QZ_CapComponent* c, const double* a, const int* maxShift, int nc,
                  const LagWeights& w, int fromSurf, int fromPnl, double best[3], int at[3]) {
  // The three surface windows share the limit maxShift[0], and the limit itself is a valid lag, so
  // maxShift[0] + 1 lags are tried and the correlation rows must be that long.
  for (int l = fromSurf; l <= maxShift[0]; ++l) {
    const double csh = SurfaceSH(c, a, l), cr = Sum4(c[1], a, l), cz = Sum4(c[2], a, l);
    const double sv = w.onR * cr + w.onZ * cz;
    // SH and SV are scored together, so a station whose SV windows are both off still gets its SV
    // lag from SH when tie is above 0.
    const double e1 = w.w1SH * csh + w.tie * sv;
    const double e2 = w.tieSH * csh + w.w1 * sv;
    if (e1 > best[0]) best[0] = e1, at[0] = l;
    if (e2 > best[1]) best[1] = e2, at[1] = l;
  }
  if (nc > 3)
    for (int l = fromPnl; l <= maxShift[3]; ++l) {
      const double cpr = Sum4(c[3], a, l), cpz = nc > 4 ? Sum4(c[4], a, l) : 0.0;
      const double e = w.onPr * cpr + w.onPz * cpz;
      if (e > best[2]) best[2] = e, at[2] = l;
    }
}

// The sums at the chosen lags (formed as in the search, so the same values).
inline void TakeLags(const QZ_CapComponent* c, const double* a, int nc, const int at[3],
                     LagPick& p) {
  // An index of -1 means no lag was found; the pick then keeps its zero lag and zero correlation.
  if (at[0] >= 0) p.lagSH = at[0], p.C[0] = SurfaceSH(c, a, at[0]);
  // Both SV windows are read at one lag, as they move together; the same holds for the two Pnl
  // windows below.
  if (at[1] >= 0) p.lagSV = at[1], p.C[1] = Sum4(c[1], a, at[1]), p.C[2] = Sum4(c[2], a, at[1]);
  if (nc > 3 && at[2] >= 0) {
    p.lagP = at[2], p.C[3] = Sum4(c[3], a, at[2]);
    p.C[4] = nc > 4 ? Sum4(c[4], a, at[2]) : 0.0;
  }
}

void PickLagsPlain(const QZ_CapStation& s, const double a[6], const int* maxShift, float tie,
                   int nc, LagPick& p) {
  const QZ_CapComponent* c = s.components;
  const LagWeights w(c, tie, nc);
  // Starting from the lowest double lets negative sums win as well. When all windows are off,
  // every sum is 0 and lag 0 is taken.
  double best[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  int at[3] = {-1, -1, -1};
  PickLagsFrom(c, a, maxShift, nc, w, 0, 0, best, at);
  TakeLags(c, a, nc, at, p);
}

// A station's window figures laid out for the misfit of the four windows
// after SH in one vector (lane k - 1 for window k; lanes past the last
// window zero).
struct StationLanes {
  // Stored by product first and window second, so one load brings the same product of four windows
  // into a vector.
  double g[10][4] = {};
  double energy[4] = {}, on[4] = {}, teleseismic[4] = {};
  double shOn = 0;
  bool anyTeleseismic = false;
};

// The on flags are copied here, so the lanes must be laid out again after components are switched
// off; InnerSearch does this on each call.
StationLanes LayOut(const QZ_CapStation& s, int nc) {
  StationLanes o;
  for (int k = 1; k < std::min(nc, 5); ++k) {
    const QZ_CapComponent& q = s.components[k];
    for (int t = 0; t < 10; ++t) o.g[t][k - 1] = q.greenProducts[t];
    o.energy[k - 1] = q.dataEnergy;
    o.on[k - 1] = q.on;
    const bool tele = s.teleseismic && q.on > 0;
    // The blend instruction looks only at the sign bit of a lane, which is why -1.0 serves as true
    // and 0.0 as false.
    o.teleseismic[k - 1] = tele ? -1.0 : 0.0;  // a lane mask by its sign
    o.anyTeleseismic = o.anyTeleseismic || tele;
  }
  o.shOn = s.components[0].on;
  return o;
}

// The vector search's functions are built for AVX2 (the callers choose them
// only on processors that have it); clang takes the target by its own pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
// Folds the four lanes of a vector search into the best value and its lag:
// the lowest lag among the lanes of the largest value (a lane that found
// nothing holds -DBL_MAX and lag -1, and -1 comes out when none found one).
inline void FoldLanes(__m256d best, __m256d lag, int& atOut) {
  // Swapping the halves and then the neighbours spreads the largest value over all lanes. For
  // values 3, 7, 7, 1 with lags 8, 5, 2, 3 the middle lanes match it, and the lower of their lags,
  // 2, is returned.
  __m256d m = _mm256_max_pd(best, _mm256_permute2f128_pd(best, best, 1));
  m = _mm256_max_pd(m, _mm256_permute_pd(m, 5));
  // Lanes that do not hold the largest value get this huge lag so that they cannot win the
  // minimum.
  const __m256d big = _mm256_set1_pd(1e300);
  __m256d l = _mm256_blendv_pd(big, lag, _mm256_cmp_pd(best, m, _CMP_EQ_OQ));
  l = _mm256_min_pd(l, _mm256_permute2f128_pd(l, l, 1));
  l = _mm256_min_pd(l, _mm256_permute_pd(l, 5));
  atOut = static_cast<int>(_mm256_cvtsd_f64(l));
}

// Lanes of lags below `count` from lag l on.
inline __m256d LagMask(int l, int count) {
  // With 10 lags and l at 8, count - l is 2, which is greater than lane numbers 0 and 1 only, so
  // just those two lanes are marked.
  return _mm256_castsi256_pd(
      _mm256_cmpgt_epi64(_mm256_set1_epi64x(count - l), _mm256_setr_epi64x(0, 1, 2, 3)));
}

// The same search with four lags a vector: every window's sums, the lag
// weights and a running best per lane stay in registers, the last lags in a
// masked vector; multiplies and adds apart (no fused multiply-adds), so every
// value is the plain loop's.
__attribute__((always_inline)) inline void PickLagsAvx2(const QZ_CapStation& s, const double a[6],
                                                        const int* maxShift, const LagWeights& w,
                                                        int nc, LagPick& p) {
  const QZ_CapComponent* c = s.components;
  int at[3] = {-1, -1, -1};
  const __m256d A0 = _mm256_set1_pd(a[0]), A1 = _mm256_set1_pd(a[1]), A2 = _mm256_set1_pd(a[2]),
                A3 = _mm256_set1_pd(a[3]);
  const __m256d four = _mm256_set1_pd(4.0), none = _mm256_set1_pd(-1.0),
                lowest = _mm256_set1_pd(-DBL_MAX);
  {
    // The limit is inclusive, hence the extra lag. With 10 lags the loop takes 0 to 7 in two full
    // vectors and the masked step takes 8 and 9.
    const int n = maxShift[0] + 1;
    const double *h0 = c[0].correlation[0].data(), *h1 = c[0].correlation[1].data();
    const double *r0 = c[1].correlation[0].data(), *r1 = c[1].correlation[1].data(),
                 *r2 = c[1].correlation[2].data(), *r3 = c[1].correlation[3].data();
    const double *z0 = c[2].correlation[0].data(), *z1 = c[2].correlation[1].data(),
                 *z2 = c[2].correlation[2].data(), *z3 = c[2].correlation[3].data();
    const __m256d A4 = _mm256_set1_pd(a[4]), A5 = _mm256_set1_pd(a[5]);
    const __m256d onR = _mm256_set1_pd(w.onR), onZ = _mm256_set1_pd(w.onZ);
    const __m256d T = _mm256_set1_pd(w.tie), W1 = _mm256_set1_pd(w.w1);
    const __m256d W1SH = _mm256_set1_pd(w.w1SH), TSH = _mm256_set1_pd(w.tieSH);
    // Each lane keeps its own best value and lag, and the four are brought together only at the
    // end by FoldLanes.
    __m256d b1 = lowest, b2 = lowest, i1 = none, i2 = none;
    __m256d L = _mm256_setr_pd(0, 1, 2, 3);
    // One step scores four consecutive lags. It changes the running bests and L through its
    // captures, so steps have to be made in order of lag.
    auto step = [&](__m256d x0, __m256d x1, __m256d y0, __m256d y1, __m256d y2, __m256d y3,
                    __m256d v0, __m256d v1, __m256d v2, __m256d v3, __m256d * valid)
        __attribute__((always_inline)) {
      const __m256d csh = _mm256_add_pd(_mm256_mul_pd(A4, x0), _mm256_mul_pd(A5, x1));
      __m256d cr = _mm256_add_pd(_mm256_mul_pd(A0, y0), _mm256_mul_pd(A1, y1));
      __m256d cz = _mm256_add_pd(_mm256_mul_pd(A0, v0), _mm256_mul_pd(A1, v1));
      cr = _mm256_add_pd(cr, _mm256_mul_pd(A2, y2));
      cz = _mm256_add_pd(cz, _mm256_mul_pd(A2, v2));
      cr = _mm256_add_pd(cr, _mm256_mul_pd(A3, y3));
      cz = _mm256_add_pd(cz, _mm256_mul_pd(A3, v3));
      const __m256d sv = _mm256_add_pd(_mm256_mul_pd(onR, cr), _mm256_mul_pd(onZ, cz));
      __m256d e1 = _mm256_add_pd(_mm256_mul_pd(W1SH, csh), _mm256_mul_pd(T, sv));
      __m256d e2 = _mm256_add_pd(_mm256_mul_pd(TSH, csh), _mm256_mul_pd(W1, sv));
      if (valid) {  // lags past the window's end lose to anything
        e1 = _mm256_blendv_pd(lowest, e1, *valid);
        e2 = _mm256_blendv_pd(lowest, e2, *valid);
      }
      // The strict comparison lets a lane keep its earlier lag on equal values, as the plain loop
      // does; a NaN compares false and changes nothing.
      const __m256d g1 = _mm256_cmp_pd(e1, b1, _CMP_GT_OQ);
      const __m256d g2 = _mm256_cmp_pd(e2, b2, _CMP_GT_OQ);
      // The operand order matters: _mm256_max_pd returns its second operand when either is NaN, so
      // the old best survives a NaN sum, in agreement with the mask that guards the lag.
      b1 = _mm256_max_pd(e1, b1);  // e1 where e1 > b1
      i1 = _mm256_blendv_pd(i1, L, g1);
      b2 = _mm256_max_pd(e2, b2);
      i2 = _mm256_blendv_pd(i2, L, g2);
      L = _mm256_add_pd(L, four);
    };
    int l = 0;
    for (; l + 4 <= n; l += 4)
      step(_mm256_loadu_pd(h0 + l), _mm256_loadu_pd(h1 + l), _mm256_loadu_pd(r0 + l),
           _mm256_loadu_pd(r1 + l), _mm256_loadu_pd(r2 + l), _mm256_loadu_pd(r3 + l),
           _mm256_loadu_pd(z0 + l), _mm256_loadu_pd(z1 + l), _mm256_loadu_pd(z2 + l),
           _mm256_loadu_pd(z3 + l), nullptr);
    if (l < n) {
      // Masked loads do not touch memory past the rows' end and give 0 in the lanes left out. That
      // 0 could beat negative sums, so the mask is also passed to the step, which replaces those
      // lanes by the lowest value.
      __m256d m = LagMask(l, n);
      const __m256i mi = _mm256_castpd_si256(m);
      step(_mm256_maskload_pd(h0 + l, mi), _mm256_maskload_pd(h1 + l, mi),
           _mm256_maskload_pd(r0 + l, mi), _mm256_maskload_pd(r1 + l, mi),
           _mm256_maskload_pd(r2 + l, mi), _mm256_maskload_pd(r3 + l, mi),
           _mm256_maskload_pd(z0 + l, mi), _mm256_maskload_pd(z1 + l, mi),
           _mm256_maskload_pd(z2 + l, mi), _mm256_maskload_pd(z3 + l, mi), &m);
    }
    FoldLanes(b1, i1, at[0]);
    FoldLanes(b2, i2, at[1]);
  }
  if (nc > 3) {
    const int n = maxShift[3] + 1;
    // With four windows there is no fifth to read, so the fourth is loaded in its place and the
    // step sets the resulting sum to zero.
    const QZ_CapComponent& last = c[nc > 4 ? 4 : 3];
    const double *p0 = c[3].correlation[0].data(), *p1 = c[3].correlation[1].data(),
                 *p2 = c[3].correlation[2].data(), *p3 = c[3].correlation[3].data();
    const double *q0 = last.correlation[0].data(), *q1 = last.correlation[1].data(),
                 *q2 = last.correlation[2].data(), *q3 = last.correlation[3].data();
    const __m256d onPr = _mm256_set1_pd(w.onPr), onPz = _mm256_set1_pd(w.onPz);
    const bool both = nc > 4;
    __m256d b = lowest, i = none;
    __m256d L = _mm256_setr_pd(0, 1, 2, 3);
    auto step = [&](__m256d x0, __m256d x1, __m256d x2, __m256d x3, __m256d y0, __m256d y1,
                    __m256d y2, __m256d y3, __m256d * valid) __attribute__((always_inline)) {
      __m256d cpr = _mm256_add_pd(_mm256_mul_pd(A0, x0), _mm256_mul_pd(A1, x1));
      __m256d cpz = _mm256_add_pd(_mm256_mul_pd(A0, y0), _mm256_mul_pd(A1, y1));
      cpr = _mm256_add_pd(cpr, _mm256_mul_pd(A2, x2));
      cpz = _mm256_add_pd(cpz, _mm256_mul_pd(A2, y2));
      cpr = _mm256_add_pd(cpr, _mm256_mul_pd(A3, x3));
      cpz = _mm256_add_pd(cpz, _mm256_mul_pd(A3, y3));
      if (!both) cpz = _mm256_setzero_pd();
      __m256d e = _mm256_add_pd(_mm256_mul_pd(onPr, cpr), _mm256_mul_pd(onPz, cpz));
      if (valid) e = _mm256_blendv_pd(lowest, e, *valid);
      const __m256d g = _mm256_cmp_pd(e, b, _CMP_GT_OQ);
      b = _mm256_max_pd(e, b);
      i = _mm256_blendv_pd(i, L, g);
      L = _mm256_add_pd(L, four);
    };
    int l = 0;
    for (; l + 4 <= n; l += 4)
      step(_mm256_loadu_pd(p0 + l), _mm256_loadu_pd(p1 + l), _mm256_loadu_pd(p2 + l),
           _mm256_loadu_pd(p3 + l), _mm256_loadu_pd(q0 + l), _mm256_loadu_pd(q1 + l),
           _mm256_loadu_pd(q2 + l), _mm256_loadu_pd(q3 + l), nullptr);
    if (l < n) {
      __m256d m = LagMask(l, n);
      const __m256i mi = _mm256_castpd_si256(m);
      step(_mm256_maskload_pd(p0 + l, mi), _mm256_maskload_pd(p1 + l, mi),
           _mm256_maskload_pd(p2 + l, mi), _mm256_maskload_pd(p3 + l, mi),
           _mm256_maskload_pd(q0 + l, mi), _mm256_maskload_pd(q1 + l, mi),
           _mm256_maskload_pd(q2 + l, mi), _mm256_maskload_pd(q3 + l, mi), &m);
    }
    FoldLanes(b, i, at[2]);
  }
  // The correlations are computed again at the winning lags instead of being carried along in the
  // vectors.
  TakeLags(c, a, nc, at, p);
}

// StationMisfit's sum with the windows after SH in vector lanes (the same
// products and sums lane by lane, the windows' terms added in their order).
__attribute__((always_inline)) inline double StationMisfitAvx2(const QZ_CapStation& s,
                                                               const StationLanes& v,
                                                               const double a[6], const LagPick& p,
                                                               int nc) {
  const QZ_CapComponent& sh = s.components[0];
  double misfit = 0;
  {
    const double* g = sh.greenProducts;
    // The energy of the SH synthetic as a quadratic form in its two coefficients. The mixed
    // product g[2] enters once because it is stored doubled.
    const double S = a[4] * a[4] * g[0] + a[5] * a[5] * g[1] + a[5] * a[4] * g[2];
    double scale = 1.0;
    // A teleseismic window that is on may scale its synthetic freely, and C / S is the scale of
    // least error. With C 6, S 4 and data energy 10 the scale is 1.5 and the error 9 + 10 - 18 =
    // 1, against 2 at scale 1. A correlation of 0 or less gives scale 0, leaving the data energy
    // as the error.
    if (s.teleseismic && sh.on > 0) scale = p.C[0] > 0 && S > 0 ? p.C[0] / S : 0.0;
    const double err = scale * scale * S + sh.dataEnergy - 2 * scale * p.C[0];
    misfit += v.shOn * err;
  }
  // The order follows that of greenProducts as written out in StationMisfit; a coefficient pair
  // out of place would weight the wrong product.
  const double pa[10] = {a[0] * a[0], a[1] * a[1], a[1] * a[0], a[2] * a[2], a[2] * a[1],
                         a[2] * a[0], a[3] * a[3], a[3] * a[2], a[3] * a[1], a[3] * a[0]};
  __m256d S = _mm256_mul_pd(_mm256_set1_pd(pa[0]), _mm256_loadu_pd(v.g[0]));
  for (int t = 1; t < 10; ++t)
    S = _mm256_add_pd(S, _mm256_mul_pd(_mm256_set1_pd(pa[t]), _mm256_loadu_pd(v.g[t])));
  const __m256d C = _mm256_loadu_pd(p.C + 1), one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  __m256d scale = one;
  if (v.anyTeleseismic) {
    const __m256d fit =
        _mm256_and_pd(_mm256_cmp_pd(C, zero, _CMP_GT_OQ), _mm256_cmp_pd(S, zero, _CMP_GT_OQ));
    // The division runs in every lane, also where S is 0 or the lane has no window, and the mask
    // then replaces such results with 0.
    const __m256d ratio = _mm256_blendv_pd(zero, _mm256_div_pd(C, S), fit);
    scale = _mm256_blendv_pd(one, ratio, _mm256_loadu_pd(v.teleseismic));
  }
  const __m256d err = _mm256_sub_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(scale, scale), S), _mm256_loadu_pd(v.energy)),
      _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), scale), C));
  // The terms are stored and added one by one in window order, not summed across the vector, so
  // that rounding matches the scalar sum.
  alignas(32) double terms[4];
  _mm256_store_pd(terms, _mm256_mul_pd(_mm256_loadu_pd(v.on), err));
  for (int k = 1; k < nc; ++k) misfit += terms[k - 1];
  return misfit;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Misfit of one mechanism at one station (coefficients already scaled by
// M0) from its lags; the windows' errors, scales, correlations and shifts
// into r when asked for.
inline double StationMisfit(const QZ_CapStation& s, const double a[6], const LagPick& p, int nc,
                            PointResult* r) {
  const QZ_CapComponent* c = s.components;
  // Five windows but only three lags: SVr and SVz share one, and so do Pnlr and Pnlz.
  const int lags[5] = {p.lagSH, p.lagSV, p.lagSV, p.lagP, p.lagP};
  double misfit = 0;
  for (int k = 0; k < nc; ++k) {
    const QZ_CapComponent& q = c[k];
    const double* g = q.greenProducts;
    double S;
    if (k == 0) {
      S = a[4] * a[4] * g[0] + a[5] * a[5] * g[1] + a[5] * a[4] * g[2];
    } else {
      S = a[0] * a[0] * g[0] + a[1] * a[1] * g[1] + a[1] * a[0] * g[2] + a[2] * a[2] * g[3] +
          a[2] * a[1] * g[4] + a[2] * a[0] * g[5] + a[3] * a[3] * g[6] + a[3] * a[2] * g[7] +
          a[3] * a[1] * g[8] + a[3] * a[0] * g[9];
    }
    const double Ck = p.C[k];
    double scale = 1.0;
    if (s.teleseismic && q.on > 0) scale = Ck > 0 && S > 0 ? Ck / S : 0.0;
    const double err = scale * scale * S + q.dataEnergy - 2 * scale * Ck;
    if (r) {
      // The normalised correlation in percent, cut toward zero: C 6, data energy 10 and S 4 give
      // 600 / 6.32, hence 94. An empty window or a zero synthetic gives 0 and avoids the division.
      const double den = std::sqrt(q.dataEnergy * S);
      r->error[k] = err;
      r->scale[k] = scale;
      r->percent[k] = den > 0 ? static_cast<int>(100 * Ck / den) : 0;
      r->shift[k] = lags[k];
    }
    // A window that is off adds nothing to the misfit, yet its error, scale, percentage and shift
    // have been filled in above.
    misfit += q.on * err;
  }
  return misfit;
}

// The six azimuth coefficients of a station scaled by M0, in the order the
// lag sums take them.
inline void StationCoefs(double sinAz, double cosAz, const double M[3][3], double m0, double a[6]) {
  // The first four coefficients belong to the SV and Pnl windows and the last two to SH.
  // InnerDoublet and WriteWindows pick out the same entries, so a change of order has to reach all
  // three.
  double coef[12];
  MomentTensorAzimuthCoefs(sinAz, cosAz, M, coef);
  a[0] = m0 * coef[9], a[1] = m0 * coef[6], a[2] = m0 * coef[3];
  a[3] = m0 * coef[0], a[4] = m0 * coef[8], a[5] = m0 * coef[5];
}

// Misfit of one mechanism over all stations: the scaled azimuth coefficients
// into coef (six a station) and the lags into picks.
struct PointInput {
  // What all threads read during one search. The pointers are borrowed from InnerSearch's locals
  // and arguments, and weights, lanes, sines and cosines hold one entry a station in the order of
  // st.
  const QZ_CapStation* st;
  int ns;
  const double *sinAz, *cosAz;
  double m0;
  const int* maxShift;
  float tie;
  int nc;
  const LagWeights* weights;
  const StationLanes* lanes;
};

// Besides the sum, the coefficients and lags are left in coef and picks, which need room for 6 *
// ns and ns entries. InnerSearch reads them right afterwards if the point is a new best.
double PointMisfitPlain(const PointInput& in, const double M[3][3], double* coef, LagPick* picks) {
  double misfit = 0;
  for (int s = 0; s < in.ns; ++s) {
    StationCoefs(in.sinAz[s], in.cosAz[s], M, in.m0, coef + 6 * s);
    PickLagsPlain(in.st[s], coef + 6 * s, in.maxShift, in.tie, in.nc, picks[s]);
    misfit += StationMisfit(in.st[s], coef + 6 * s, picks[s], in.nc, nullptr);
  }
  return misfit;
}

// The target attribute matches that of the always_inline functions, which could not be inlined
// here without it. The processor must be known to have AVX2 before this is called.
__attribute__((target("avx2"))) double PointMisfitAvx2(const PointInput& in, const double M[3][3],
                                                       double* coef, LagPick* picks) {
  double misfit = 0;
  for (int s = 0; s < in.ns; ++s) {
    double* a = coef + 6 * s;
    StationCoefs(in.sinAz[s], in.cosAz[s], M, in.m0, a);
    PickLagsAvx2(in.st[s], a, in.maxShift, in.weights[s], in.nc, picks[s]);
    misfit += StationMisfitAvx2(in.st[s], in.lanes[s], a, picks[s], in.nc);
  }
  return misfit;
}

// Misfit of a doublet at one station: both events shift together; the second
// event's windows are its own (cut delaySamples earlier).
double StationMisfitDoublet(const QZ_CapStation& s, const double a1[6], const double a2[6],
                            const int* maxShift, float tie, int nc, PointResult& r) {
  const QZ_CapComponent* c = s.components;
  // SH has two coefficients and is padded with zeros to four so that one loop serves all windows.
  // The padded rows and products are still read, so they must exist and be finite for SH too.
  auto coefs = [](int k, const double* a, double* out) {
    if (k == 0) {
      out[0] = a[4], out[1] = a[5], out[2] = out[3] = 0;
    } else {
      for (int j = 0; j < 4; ++j) out[j] = a[j];
    }
  };
  auto sum = [&](int k, int l) {
    double x[4], y[4];
    coefs(k, a1, x);
    coefs(k, a2, y);
    const QZ_CapComponent& q = c[k];
    double v = 0;
    // Both events are taken at the same lag l, which is what makes them shift as one.
    for (int j = 0; j < 4; ++j) v += x[j] * q.correlation[j][l] + y[j] * q.correlation2[j][l];
    return v;
  };
  const double onSH = c[0].on > 0, onR = c[1].on > 0, onZ = c[2].on > 0;
  const double onPr = nc > 3 && c[3].on > 0, onPz = nc > 4 && c[4].on > 0;
  int lagSH = 0, lagSV = 0, lagP = 0;
  double bestSH = -DBL_MAX, bestSV = -DBL_MAX, bestP = -DBL_MAX, C[5] = {};
  for (int l = 0; l <= maxShift[0]; ++l) {
    const double csh = sum(0, l), cr = sum(1, l), cz = sum(2, l);
    const double sv = onR * cr + onZ * cz;
    const double e1 = (1 - tie) * onSH * csh + tie * sv, e2 = tie * onSH * csh + (1 - tie) * sv;
    if (e1 > bestSH) bestSH = e1, lagSH = l, C[0] = csh;
    if (e2 > bestSV) bestSV = e2, lagSV = l, C[1] = cr, C[2] = cz;
  }
  if (nc > 3)
    for (int l = 0; l <= maxShift[3]; ++l) {
      const double cpr = sum(3, l), cpz = sum(4, l), e = onPr * cpr + onPz * cpz;
      if (e > bestP) bestP = e, lagP = l, C[3] = cpr, C[4] = cpz;
    }
  const int lags[5] = {lagSH, lagSV, lagSV, lagP, lagP};
  double misfit = 0;
  for (int k = 0; k < nc; ++k) {
    const QZ_CapComponent& q = c[k];
    double x[4], y[4];
    coefs(k, a1, x);
    coefs(k, a2, y);
    // Energies from the stored products (off-diagonal ones doubled).
    auto energy = [&](const double* v, const double* g) {
      return v[0] * v[0] * g[0] + v[1] * v[1] * g[1] + v[1] * v[0] * g[2] + v[2] * v[2] * g[3] +
             v[2] * v[1] * g[4] + v[2] * v[0] * g[5] + v[3] * v[3] * g[6] + v[3] * v[2] * g[7] +
             v[3] * v[1] * g[8] + v[3] * v[0] * g[9];
    };
    // The energy of a sum of two synthetics is both energies plus twice their mixed products. With
    // single terms 1 and 2, unit products and a cross product of 0.5, S is 1 + 4 + 2 = 7.
    double S = energy(x, q.greenProducts) + energy(y, q.greenProducts2);
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 4; ++l) S += 2 * x[j] * y[l] * q.crossProducts[4 * j + l];
    const double err = S + q.dataEnergy - 2 * C[k];
    const double den = std::sqrt(q.dataEnergy * S);
    r.error[k] = err;
    // No free scale is fitted for a doublet, not even at a teleseismic station.
    r.scale[k] = 1.0;
    r.percent[k] = den > 0 ? static_cast<int>(100 * C[k] / den) : 0;
    r.shift[k] = lags[k];
    misfit += q.on * err;
  }
  return misfit;
}

}  // namespace

// Tries every ordered pair of orientations, so the work grows with the square of the grid: 1000
// points make a million pairs. Mw, iso and clvd are common to both events. Neither the misfit grid
// nor the list of minima is filled, since a pair has no single grid index.
void QZ_CAP::InnerDoublet(QZ_CapSolution& out, int ns, QZ_CapStation* st, int npol,
                          const QZ_CapPolarity* pol, float threshold, const int* maxShift,
                          float tie, const QZ_CapRange* ranges, QZ_CapGrid& grid, int nc) {
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  const double m1 = firstShare * m0, m2 = secondShare * m0;
  const int n0 = grid.count[0], n1 = grid.count[1], n2 = grid.count[2];
  const long long total = static_cast<long long>(n0) * n1 * n2;
  // Decodes a point number into angles with strike running fastest, then dip, then rake.
  auto angles = [&](long long p, double& s, double& d, double& r) {
    s = grid.origin[0] + static_cast<double>(p % n0) * grid.step[0];
    d = grid.origin[1] + static_cast<double>((p / n0) % n1) * grid.step[1];
    r = grid.origin[2] + static_cast<double>(p / (static_cast<long long>(n0) * n1)) * grid.step[2];
  };
  // Azimuth coefficients of every orientation at every station, once.
  std::vector<double> coef(static_cast<size_t>(total) * ns * 6);
  for (long long p = 0; p < total; ++p) {
    double s, d, r, M[3][3], c12[12];
    angles(p, s, d, r);
    BuildMomentTensor(iso, clvd, s, d, r, M);
    for (int k = 0; k < ns; ++k) {
      MomentTensorAzimuthCoefs(st[k].azimuth, M, c12);
      double* c = &coef[(static_cast<size_t>(p) * ns + k) * 6];
      c[0] = c12[9], c[1] = c12[6], c[2] = c12[3], c[3] = c12[0], c[4] = c12[8], c[5] = c12[5];
    }
  }
  const int nt = threads > 0 ? threads : omp_get_max_threads();
  // Each thread writes only to its own slot of these vectors, so the loop needs no locking.
  std::vector<double> bestMisfit(nt, DBL_MAX);
  std::vector<long long> best1(nt, -1), best2(nt, -1);
  std::vector<std::vector<PointResult>> bestRes(nt, std::vector<PointResult>(ns));
  WatchSearch(total);
  platform::JobControl* const watch = job;
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num();
    std::vector<PointResult> cur(ns);
#pragma omp for schedule(dynamic, 1)
    for (long long p1 = 0; p1 < total; ++p1) {
      if (watch) {
        // An OpenMP loop cannot be left with break, so after a stop request the remaining
        // iterations are passed over.
        if (watch->StopRequested()) continue;
        watch->SetProgress(p1, total);
      }
      double s, d, r, M[3][3];
      angles(p1, s, d, r);
      BuildMomentTensor(iso, clvd, s, d, r, M);
      // Only the first event is held against the first motions; the second is free to take any
      // orientation.
      if (CheckFirstMotions(M, pol, npol, threshold) < 0) continue;
      for (long long p2 = 0; p2 < total; ++p2) {
        double misfit = 0;
        for (int k = 0; k < ns; ++k) {
          const double* c1 = &coef[(static_cast<size_t>(p1) * ns + k) * 6];
          const double* c2 = &coef[(static_cast<size_t>(p2) * ns + k) * 6];
          double a1[6], a2[6];
          for (int j = 0; j < 6; ++j) a1[j] = m1 * c1[j], a2[j] = m2 * c2[j];
          misfit += StationMisfitDoublet(st[k], a1, a2, maxShift, tie, nc, cur[k]);
        }
        if (misfit < bestMisfit[t]) {
          bestMisfit[t] = misfit;
          best1[t] = p1;
          best2[t] = p2;
          bestRes[t] = cur;
        }
      }
    }
  }
  // The exception is thrown here, after the parallel region, because it may not leave the region
  // from inside a thread.
  EndIfStopped();
  int w = 0;
  for (int t = 1; t < nt; ++t) {
    if (best1[t] < 0) continue;
    // Equal misfits are settled by the lower first index and then the lower second one, so the
    // choice among threads does not depend on their numbering.
    const bool better = best1[w] < 0 || bestMisfit[t] < bestMisfit[w] ||
                        (bestMisfit[t] == bestMisfit[w] &&
                         (best1[t] < best1[w] || (best1[t] == best1[w] && best2[t] < best2[w])));
    if (better) w = t;
  }
  out.misfit = DBL_MAX;
  out.minimaCount = 0;
  out.boundaryFlag = 0;
  for (double& c : out.curvature) c = 1.0;
  if (best1[w] < 0) {
    // With every first event rejected, the misfit stays DBL_MAX, the flag is set and the angles in
    // out are left untouched.
    out.boundaryFlag = 1;
    return;
  }
  double s, d, r;
  angles(best1[w], s, d, r);
  out.strike = static_cast<float>(s), out.dip = static_cast<float>(d),
  out.rake = static_cast<float>(r);
  angles(best2[w], s, d, r);
  out.strike2 = static_cast<float>(s), out.dip2 = static_cast<float>(d),
  out.rake2 = static_cast<float>(r);
  out.misfit = bestMisfit[w];
  for (int k = 0; k < ns; ++k)
    for (int c = 0; c < nc; ++c) {
      out.error[k][c] = bestRes[w][k].error[c];
      out.scale[k][c] = bestRes[w][k].scale[c];
      out.correlationPercent[k][c] = bestRes[w][k].percent[c];
      out.shift[k][c] = bestRes[w][k].shift[c];
    }
}

// Announces one level-0 search and resets the progress. The counter grows over all searches of the
// object, so the text shows how far the outer ranges have come. Without a job nothing is counted.
void QZ_CAP::WatchSearch(long long total) {
  if (!job) return;
  ++searches_;
  job->SetText(platform::StrFormat("grid search %d", searches_));
  job->SetProgress(0, total);
}

// Ends the whole inversion by exception, so callers have to let JobStopped pass or handle it. The
// inner searches call it before copying anything to out, so a half-searched grid never looks like
// a solution.
void QZ_CAP::EndIfStopped() {
  if (!job || !job->StopRequested()) return;
  Logf("Stopped by the user\n");
  throw platform::JobStopped{};
}

// Scores the whole grid for the Mw, iso and clvd now set in ranges. It leaves the best point in
// out with its station figures and, if grid.misfit is set, the misfit of each point there; that
// array must hold count[0] * count[1] * count[2] values.
void QZ_CAP::InnerSearch(QZ_CapSolution& out, int ns, QZ_CapStation* st, int npol,
                         const QZ_CapPolarity* pol, float threshold, const int* maxShift, float tie,
                         const QZ_CapRange* ranges, QZ_CapGrid& grid, int nc) {
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  // The same unit of moment as BuildMomentTensors uses for the results, so the two formulas have
  // to stay alike.
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  const int n0 = grid.count[0], n1 = grid.count[1], n2 = grid.count[2];
  const long long total = static_cast<long long>(n0) * n1 * n2;
  const int nt = threads > 0 ? threads : omp_get_max_threads();
  std::vector<double> bestMisfit(nt, DBL_MAX);
  std::vector<long long> bestIndex(nt, -1);
  std::vector<std::vector<PointResult>> bestRes(nt, std::vector<PointResult>(ns));
  std::vector<double> sinAz(static_cast<size_t>(std::max(ns, 0))), cosAz(sinAz.size());
  for (int s = 0; s < ns; ++s) {
    sinAz[static_cast<size_t>(s)] = std::sin(double(st[s].azimuth) * kCapRad);
    cosAz[static_cast<size_t>(s)] = std::cos(double(st[s].azimuth) * kCapRad);
  }
  // The sines and cosines of the grid's angles, once an axis.
  std::vector<MomentTensorAngles> byStrike(static_cast<size_t>(n0)), byDip(static_cast<size_t>(n1)),
      byRake(static_cast<size_t>(n2));
  for (int i = 0; i < n0; ++i)
    byStrike[static_cast<size_t>(i)].SetStrike(grid.origin[0] + i * grid.step[0]);
  for (int j = 0; j < n1; ++j)
    byDip[static_cast<size_t>(j)].SetDip(grid.origin[1] + j * grid.step[1]);
  for (int k = 0; k < n2; ++k)
    byRake[static_cast<size_t>(k)].SetRake(grid.origin[2] + k * grid.step[2]);
  // Asked at run time, since only the functions marked for AVX2 contain such instructions and
  // other processors take the plain route.
  const bool vector = __builtin_cpu_supports("avx2");
  std::vector<LagWeights> weights;
  std::vector<StationLanes> lanes;
  for (int s = 0; s < ns; ++s) {
    weights.emplace_back(st[s].components, tie, nc);
    lanes.push_back(LayOut(st[s], nc));
  }
  const PointInput in{st,       ns,  sinAz.data(), cosAz.data(),   m0,
                      maxShift, tie, nc,           weights.data(), lanes.data()};
  WatchSearch(total);
  platform::JobControl* const watch = job;
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num();
    // Scratch space of one thread, overwritten at each point.
    std::vector<LagPick> picks(static_cast<size_t>(std::max(ns, 0)));
    std::vector<double> coef(picks.size() * 6);
    // Runs of points go to whichever thread is free (a thread the system
    // holds back delays no one); the best point is the same on any schedule,
    // the lowest index winning a tie.
#pragma omp for schedule(dynamic, 64)
    for (long long p = 0; p < total; ++p) {
      if (watch) {
        if (watch->StopRequested()) continue;
        // Chunks are 64 points long and start at multiples of 64, so progress is reported once a
        // chunk.
        if ((p & 63) == 0) watch->SetProgress(p, total);
      }
      const int i = static_cast<int>(p % n0), j = static_cast<int>((p / n0) % n1),
                k = static_cast<int>(p / (static_cast<long long>(n0) * n1));
      // The strike entry is copied and the dip and rake values are filled in from their own
      // tables, so no sine or cosine is computed for the angles of a grid point.
      MomentTensorAngles angles = byStrike[static_cast<size_t>(i)];
      const MomentTensorAngles &d = byDip[static_cast<size_t>(j)],
                               &r = byRake[static_cast<size_t>(k)];
      angles.sd = d.sd, angles.cd = d.cd, angles.s2d = d.s2d, angles.c2d = d.c2d;
      angles.sl = r.sl, angles.cl = r.cl;
      double M[3][3];
      BuildMomentTensor(iso, clvd, angles, M);
      // A mechanism that contradicts a first motion keeps this value. It goes into the grid as
      // such and can never become the best, because the test below is strict.
      double misfit = DBL_MAX;
      if (CheckFirstMotions(M, pol, npol, threshold) >= 0) {
        misfit = vector ? PointMisfitAvx2(in, M, coef.data(), picks.data())
                        : PointMisfitPlain(in, M, coef.data(), picks.data());
      }
      if (grid.misfit) grid.misfit[p] = misfit;
      // The windows' figures only for a new best point (the same sums).
      if (misfit < bestMisfit[t]) {
        bestMisfit[t] = misfit;
        bestIndex[t] = p;
        // picks and coef still belong to this point, so the figures can be worked out now; the
        // next point overwrites them.
        for (int s = 0; s < ns; ++s)
          StationMisfit(st[s], &coef[static_cast<size_t>(s) * 6], picks[static_cast<size_t>(s)], nc,
                        &bestRes[t][static_cast<size_t>(s)]);
      }
    }
  }
  EndIfStopped();
  int w = 0;
  // A thread that found nothing has index -1 and is passed over, and equal misfits go to the lower
  // grid index.
  for (int t = 1; t < nt; ++t)
    if (bestIndex[t] >= 0 && (bestIndex[w] < 0 || bestMisfit[t] < bestMisfit[w] ||
                              (bestMisfit[t] == bestMisfit[w] && bestIndex[t] < bestIndex[w])))
      w = t;
  out.misfit = DBL_MAX;
  out.minimaCount = 0;
  out.boundaryFlag = 0;
  if (bestIndex[w] >= 0 && bestMisfit[w] < DBL_MAX) {
    const long long p = bestIndex[w];
    out.strike = grid.origin[0] + static_cast<float>(p % n0) * grid.step[0];
    out.dip = grid.origin[1] + static_cast<float>((p / n0) % n1) * grid.step[1];
    out.rake =
        grid.origin[2] + static_cast<float>(p / (static_cast<long long>(n0) * n1)) * grid.step[2];
    out.misfit = bestMisfit[w];
    // minima holds grid indices. This single entry stands until GridSearch's interpolation
    // replaces the list.
    out.minima[0] = static_cast<int>(p);
    out.minimaCount = 1;
    for (int s = 0; s < ns; ++s)
      for (int c = 0; c < nc; ++c) {
        out.error[s][c] = bestRes[w][s].error[c];
        out.scale[s][c] = bestRes[w][s].scale[c];
        out.correlationPercent[s][c] = bestRes[w][s].percent[c];
        out.shift[s][c] = bestRes[w][s].shift[c];
      }
  } else {
    // Every point was rejected: the misfit stays DBL_MAX and callers recognise the failure by it.
    out.boundaryFlag = 1;
  }
  // Neutral values, replaced only if the grid is interpolated afterwards.
  for (double& c : out.curvature) c = 1.0;
}

// Each level above 0 searches ranges[level - 1] and calls itself one level down for a trial value,
// so level 3 moves clvd, level 2 iso and level 1 Mw, each trial being a full search below. The
// value under trial is passed down in ranges itself. The interpolate argument is read at level 0
// only. The grid is copied, but its misfit array is shared and overwritten by each search.
void QZ_CAP::GridSearch(QZ_CapSolution& out, int level, int ns, QZ_CapStation* st, int npol,
                        const QZ_CapPolarity* pol, float threshold, const int* maxShift, float tie,
                        QZ_CapRange* ranges, QZ_CapGrid grid, int interpolate, int nc) {
  if (level <= 0 && doubletMode_) {
    InnerDoublet(out, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, nc);
    Logf("%.2f %.2f %.2f %.2e %.1f/%.1f/%.1f\n", ranges[0].value, ranges[1].value, ranges[2].value,
         out.misfit, out.strike, out.dip, out.rake);
    Logf("%.2f %.2f %.2f %.2e %.1f/%.1f/%.1f\n", ranges[0].value, ranges[1].value, ranges[2].value,
         out.misfit, out.strike2, out.dip2, out.rake2);
    return;
  }
  if (level <= 0) {
    InnerSearch(out, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, nc);
    Logf("Mw=%5.2f  iso=%5.2f clvd=%5.2f misfit = %9.3e\n", ranges[0].value, ranges[1].value,
         ranges[2].value, out.misfit);
    // Interpolation needs a filled misfit grid with at least one accepted point, and bootstrap
    // runs do without it.
    if (interpolate == 1 && bootstrapCount < 1 && grid.misfit && out.misfit < DBL_MAX) {
      QZ_GridRefinement ref{};
      int missing = 0, count = 0, best[QZ_GRID_MAX_MINIMA] = {};
      const QZ_GridDims dims{grid.count[0], grid.count[1], grid.count[2]};
      const size_t len = static_cast<size_t>(dims.nx) * dims.ny * dims.nz;
      const double m = FindGridMinima3D(grid.misfit, dims, &ref, missing, count, best, len);
      if (m >= 0) {
        out.misfit = m;
        Logf(" interpolation  misfit = %9.3e\n", m);
        // The refined position is in grid steps: origin 0, step 10 and ref.x 3.4 give a strike of
        // 34.
        out.strike = static_cast<float>(grid.origin[0] + grid.step[0] * ref.x);
        out.dip = static_cast<float>(grid.origin[1] + grid.step[1] * ref.y);
        out.rake = static_cast<float>(grid.origin[2] + grid.step[2] * ref.z);
        const double s0 = grid.step[0], s1 = grid.step[1], s2 = grid.step[2];
        // Turns curvatures per grid step into curvatures per degree: a value of 8 at a step of 10
        // degrees becomes 0.08. Mixed terms take the steps of both axes.
        out.curvature[0] = ref.Axx / (s0 * s0);
        out.curvature[1] = ref.Ayy / (s1 * s1);
        out.curvature[2] = ref.Azz / (s2 * s2);
        out.curvature[3] = ref.Bxy / (s0 * s1);
        out.curvature[4] = ref.Bxz / (s0 * s2);
        out.curvature[5] = ref.Byz / (s1 * s2);
        out.minimaCount = std::min(count, 10);
        for (int i = 0; i < out.minimaCount; ++i) out.minima[i] = best[i];
      }
      // A flat or edge-bound grid keeps its best grid point, marked.
      out.boundaryFlag = missing;
      // A failed interpolation is marked even when it reports no missing side, so out never passes
      // for a refined minimum.
      if (m < 0 && !out.boundaryFlag) out.boundaryFlag = 1;
    }
    return;
  }
  QZ_CapRange& r = ranges[level - 1];
  r.variance = 0;
  // A local copy, because the walk below may reverse its sign.
  double h = r.step;
  auto search = [&](double v, int interp, QZ_CapSolution& s) {
    r.value = static_cast<float>(v);
    GridSearch(s, level - 1, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, interp, nc);
  };
  // The margin absorbs the rounding of float limits and of repeated steps, so an end value that
  // falls a hair outside still counts.
  auto inside = [&](double v) { return v >= r.min - 1e-6 && v <= r.max + 1e-6; };
  // The bootstrap scans the whole range instead of walking downhill, with no interpolation and no
  // variance. From 4 to 6 by 0.5 it tries five values.
  if (bootstrapCount >= 1) {
    double lo = r.min, hi = r.max;
    // A step this small means the parameter is held fixed; a step of 1 then makes the loop run
    // once.
    if (h < 0.001) lo = hi = r.value, h = 1;
    double bestV = r.value, bestM = DBL_MAX;
    auto tmp = std::make_unique<QZ_CapSolution>();
    for (double v = lo; v <= hi + 1e-9; v += h) {
      search(v, 0, *tmp);
      if (tmp->misfit < bestM) {
        bestM = tmp->misfit;
        bestV = v;
        out = *tmp;
      }
    }
    if (bestM == DBL_MAX) out = *tmp;
    // The trials left r.value at the last one tried, so the best is put back for the caller.
    r.value = static_cast<float>(bestV);
    r.variance = 0;
    return;
  }
  const double v0 = r.value;
  // A fixed parameter needs one search only, and its variance stays 0.
  if (h <= 0.001) {
    search(v0, 1, out);
    return;
  }
  auto cur = std::make_unique<QZ_CapSolution>();
  auto next = std::make_unique<QZ_CapSolution>();
  auto prev = std::make_unique<QZ_CapSolution>();
  search(v0, 0, *cur);
  // A start at the upper end has no room for a step up, so the walk begins downward.
  if (!inside(v0 + h)) h = -h;
  if (!inside(v0 + h)) {  // a range of one point
    search(v0, 1, out);
    return;
  }
  double v = v0 + h;
  search(v, 0, *next);
  bool havePrev = false, edge = false;
  // The first step went uphill. If there is room on the other side, the walk is turned round with
  // the start as its next point and the rejected step as the point before it, so no search is
  // repeated.
  if (cur->misfit < next->misfit) {
    if (!inside(v0 - h)) {  // the start is the lower end's minimum
      *prev = *next;
      search(v0, 1, out);
      // With one neighbour only, the misfit is taken as symmetric about the end value; the floor
      // of 1e-300 prevents a division by zero.
      r.variance = static_cast<float>(h * h / std::max(1e-300, prev->misfit - cur->misfit));
      return;
    }
    h = -h;
    v = v0;
    std::swap(cur, next);
    *prev = *cur;
    havePrev = true;
  }
  // At each test next belongs to v, cur to v - h and, once set, prev to v - 2h. The walk goes on
  // while the misfit falls, so it ends with the lowest value found in cur.
  while (cur->misfit > next->misfit) {
    std::swap(prev, cur);
    std::swap(cur, next);
    havePrev = true;
    v += h;
    if (!inside(v)) {
      edge = true;
      // The range ended while the misfit was still falling. The missing neighbour is given prev's
      // misfit, which makes the curve symmetric about the last value inside.
      next->misfit = prev->misfit;
      break;
    }
    search(v, 0, *next);
  }
  // v has gone one step past the minimum, whether the walk ended by a rise or at the edge.
  double value = v - h;
  if (!havePrev) {
    value = v0;  // equal first misfits: keep the first value
  } else if (edge) {
    const double d = prev->misfit - cur->misfit;
    r.variance = d > 0 ? static_cast<float>(h * h / d) : 0.0f;
  } else {
    // A parabola through the last three points gives the variance and the refined value. For h
    // 0.1, v 5.2 and misfits 4, 2, 3 at 5.0, 5.1, 5.2, den is 3, the variance 0.02 / 3 and the
    // value about 5.117.
    const double den = next->misfit + prev->misfit - 2 * cur->misfit;
    if (den > 0) {
      r.variance = static_cast<float>(2 * h * h / den);
      value = v - (h + 0.5 * h * (next->misfit - prev->misfit) / den);
    }
  }
  const float var = r.variance;
  // The last search runs at the refined value and with interpolation. It fills out, leaves r.value
  // at the chosen value and estimates the variances of the lower levels anew for it.
  search(value, 1, out);
  r.variance = var;
}
