// Correlation integrals of event times and hypocentres on a logarithmic grid
// of distances, the dimension fits, their plot and their text files.
//
// The pair loop puts each pair's squared distance into its grid bin once
// (the per-event counts n_i(k) are then running sums over the bins), so the
// work is O(N^2 + N nBins qMax) rather than O(N^2 nBins).
#include "seismicity/Fract.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <omp.h>

#include "core/PlotHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/JobControl.h"

namespace {
// Bins a thread adds to the order sums at a time.
constexpr int kFractSumBins = 8;
}  // namespace

int QZ_Fract::SetParams(float rMin_, float rMax_, int nBins_, int qMin_, int qMax_) {
  rMin = rMin_, rMax = rMax_, nBins = nBins_, qMin = qMin_, qMax = qMax_;
  return 1;
}

int QZ_Fract::Compute() {
  computed_ = false;
  if (!(rMin > 0) || !(rMax > rMin) || nBins < 2 || nBins > 100000 || qMin < 2 || qMax < qMin ||
      qMax > 64)
    return 0;
  const std::size_t nb = std::size_t(nBins);
  counts.assign(nb, 0);
  r.assign(nb, 0), r2.assign(nb, 0), logR.assign(nb, 0);
  r2f_.assign(nb, 0);
  logC.assign(std::size_t(qMax + 2) * nb, 0.0);
  const float step = (std::log10(rMax) - std::log10(rMin)) / float(nBins);
  logStep_ = step;
  log10RMin_ = std::log10(rMin);
  // k = (log10 r - log10 rMin) / step with log10 r = log2(r^2) log10(2) / 2.
  binScale_ = float(0.5 * std::log10(2.0) / step);
  binOffset_ = -log10RMin_ / step;
  // The bits' logarithm errs by under 0.09 (log2 of r^2): within one bin
  // when a bin is wider than that.
  exactGuess_ = 0.09f * binScale_ < 0.5f;
  for (int k = 0; k < nBins; ++k) {
    logR[k] = double(log10RMin_) + double(k) * step;
    r[k] = double(rMin) * std::pow(10.0, double(k) * step);
    r2[k] = r[k] * r[k];
    r2f_[k] = float(r2[k]);
  }
  r2pad_.assign(nb + 2, 0.0f);
  r2pad_[0] = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < nb; ++k) r2pad_[k + 1] = r2f_[k];
  r2pad_[nb + 1] = std::numeric_limits<float>::infinity();
  firstValid = 0, lastValid = nBins;
  return 1;
}

void QZ_Fract::TakeResult(QZ_Fract& from) {
  rMin = from.rMin, rMax = from.rMax, nBins = from.nBins, qMin = from.qMin, qMax = from.qMax;
  unit = from.unit, yLabel = from.yLabel, xLabel = from.xLabel;
  nEvents = from.nEvents, firstValid = from.firstValid, lastValid = from.lastValid;
  logC = std::move(from.logC), counts = std::move(from.counts);
  logR = std::move(from.logR), r = std::move(from.r), r2 = std::move(from.r2);
  r2f_ = std::move(from.r2f_), r2pad_ = std::move(from.r2pad_);
  exactGuess_ = from.exactGuess_, logStep_ = from.logStep_, log10RMin_ = from.log10RMin_;
  binScale_ = from.binScale_, binOffset_ = from.binOffset_;
  computed_ = from.computed_;
  from.computed_ = false;
}

int QZ_Fract::BinOf(float d2) const {
  if (!(d2 > r2f_[0])) return 0;
  if (d2 > r2f_[std::size_t(nBins) - 1]) return nBins;
  // A first guess from the float's exponent and mantissa (log2 within 0.09),
  // then put right against the stored squares (the grid's own rounding
  // decides the edges).
  std::uint32_t bits;
  std::memcpy(&bits, &d2, sizeof bits);
  const float log2d2 = float(bits) * (1.0f / 8388608.0f) - 127.0f;
  int k = int(log2d2 * binScale_ + binOffset_) + 1;
  k = std::clamp(k, 0, nBins - 1);
  while (k > 0 && d2 <= r2f_[std::size_t(k) - 1]) --k;
  while (k < nBins && d2 > r2f_[std::size_t(k)]) ++k;
  return k;
}

void QZ_Fract::GuessBins(const float* d2, int* out, int n) const {
  const float scale = binScale_ * (1.0f / 8388608.0f), offset = binOffset_ - 127.0f * binScale_;
  const int top = nBins - 1;
  for (int j = 0; j < n; ++j) {
    std::int32_t bits;
    std::memcpy(&bits, d2 + j, sizeof bits);
    const int k = int(float(bits) * scale + offset) + 1;
    out[j] = k < 0 ? 0 : (k > top ? top : k);
  }
  if (!exactGuess_) return;
  // The guess is within one bin: one look below and one above put it right
  // (the padded squares: -inf before the first, +inf after the last).
  const float* pad = r2pad_.data();
  for (int j = 0; j < n; ++j) {
    const int g = out[j];
    out[j] = g - int(d2[j] <= pad[g]) + int(d2[j] > pad[g + 1]);
  }
}

int QZ_Fract::FixBin(float d2, int k) const {
  while (k > 0 && d2 <= r2f_[std::size_t(k) - 1]) --k;
  while (k < nBins && d2 > r2f_[std::size_t(k)]) ++k;
  return k;
}

void QZ_Fract::FinishSums(const double* sums) {
  const double N = nEvents;
  for (int q = qMin; q <= qMax; ++q)
    for (int k = 0; k < nBins; ++k) {
      const std::size_t at = std::size_t(q) * std::size_t(nBins) + k;
      const double C = N > 0 ? std::pow(sums[at] / N, 1.0 / double(q - 1)) : 0.0;
      logC[at] = C > 0 ? std::log10(C) : -20.0;
    }
  UpdateValidRange();
  yLabel = "C(r)";
  xLabel = "r, " + unit;
  computed_ = true;
}

void QZ_Fract::UpdateValidRange() {
  firstValid = nBins;
  for (int k = 0; k < nBins; ++k)
    if (LogC(qMin, k) > -19) {
      firstValid = k;
      break;
    }
  int end = nBins;
  for (int k = firstValid; k < nBins; ++k)
    if (LogC(qMin, k) < -19) {
      end = k;
      break;
    }
  lastValid = end - 1;
}

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QZ_FRACT_WIDE 1
namespace {
// The bins of event i's later partners j = j0 .. n-1, eight pairs to a
// vector, counted into four interleaved histograms (hist4[4 k + lane % 4]).
// The same arithmetic as the scalar loop: the squares and sums of the
// differences in single precision without fused multiply-adds, the guess
// from the float's bits, one look below and one above against the padded
// squares. Dims 1: x only; 3: x, y, z.
template <int Dims>
__attribute__((target("avx2"))) inline void FractWideBin8(const float* X, const float* Y,
                                                          const float* Z, __m256 xi, __m256 yi,
                                                          __m256 zi, __m256 vs, __m256 vo,
                                                          const float* pad, int top, int j,
                                                          int* out) {
  const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256(),
                vtop = _mm256_set1_epi32(top);
  const __m256 dx = _mm256_sub_ps(xi, _mm256_loadu_ps(X + j));
  __m256 d2 = _mm256_mul_ps(dx, dx);
  if constexpr (Dims == 3) {
    const __m256 dy = _mm256_sub_ps(yi, _mm256_loadu_ps(Y + j));
    const __m256 dz = _mm256_sub_ps(zi, _mm256_loadu_ps(Z + j));
    d2 = _mm256_add_ps(_mm256_add_ps(d2, _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
  }
  const __m256 bits = _mm256_cvtepi32_ps(_mm256_castps_si256(d2));
  __m256i k =
      _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(bits, vs), vo)), one);
  k = _mm256_min_epi32(_mm256_max_epi32(k, zero), vtop);
  // The squares either side of each guess as one 64-bit load (four lanes
  // to a gather), split into lower and upper squares: the lanes come out as
  // 0 1 4 5 2 3 6 7, and the squared distances and guesses are put in the
  // same order (a histogram does not care for the order).
  const __m256i pairsLo =
      _mm256_i32gather_epi64(reinterpret_cast<const long long*>(pad), _mm256_castsi256_si128(k), 4);
  const __m256i pairsHi = _mm256_i32gather_epi64(reinterpret_cast<const long long*>(pad),
                                                 _mm256_extracti128_si256(k, 1), 4);
  const __m256 a = _mm256_castsi256_ps(pairsLo), b = _mm256_castsi256_ps(pairsHi);
  const __m256 lo = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 hi = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  d2 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(d2), _MM_SHUFFLE(3, 1, 2, 0)));
  k = _mm256_permute4x64_epi64(k, _MM_SHUFFLE(3, 1, 2, 0));
  // A true compare is all ones (-1): k - (d2 <= lo) + (d2 > hi) in lanes.
  k = _mm256_add_epi32(k, _mm256_castps_si256(_mm256_cmp_ps(d2, lo, _CMP_LE_OQ)));
  k = _mm256_sub_epi32(k, _mm256_castps_si256(_mm256_cmp_ps(d2, hi, _CMP_GT_OQ)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), k);
}

template <int Dims>
__attribute__((target("avx2"))) void FractWidePairBins(const float* X, const float* Y,
                                                       const float* Z, int i, int j0, int n,
                                                       float scale, float offset, int top,
                                                       const float* pad, int* hist4) {
  const __m256 xi = _mm256_set1_ps(X[i]);
  const __m256 yi = Dims == 3 ? _mm256_set1_ps(Y[i]) : _mm256_setzero_ps();
  const __m256 zi = Dims == 3 ? _mm256_set1_ps(Z[i]) : _mm256_setzero_ps();
  const __m256 vs = _mm256_set1_ps(scale), vo = _mm256_set1_ps(offset);
  alignas(32) int bins[16];
  int j = j0;
  for (; j + 16 <= n; j += 16) {
    FractWideBin8<Dims>(X, Y, Z, xi, yi, zi, vs, vo, pad, top, j, bins);
    FractWideBin8<Dims>(X, Y, Z, xi, yi, zi, vs, vo, pad, top, j + 8, bins + 8);
    for (int u = 0; u < 16; u += 4) {
      ++hist4[std::size_t(bins[u]) * 4];
      ++hist4[std::size_t(bins[u + 1]) * 4 + 1];
      ++hist4[std::size_t(bins[u + 2]) * 4 + 2];
      ++hist4[std::size_t(bins[u + 3]) * 4 + 3];
    }
  }
  for (; j < n; ++j) {
    const float dx = X[i] - X[j];
    float d2 = dx * dx;
    if constexpr (Dims == 3) {
      const float dy = Y[i] - Y[j], dz = Z[i] - Z[j];
      d2 = d2 + dy * dy + dz * dz;
    }
    std::int32_t b;
    std::memcpy(&b, &d2, sizeof b);
    int k = int(float(b) * scale + offset) + 1;
    k = k < 0 ? 0 : (k > top ? top : k);
    k = k - int(d2 <= pad[k]) + int(d2 > pad[k + 1]);
    ++hist4[std::size_t(k) * 4];
  }
}

bool FractHasWide() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
}  // namespace
#endif

// The order sums of a group of 8 bins over rows of counts, row after row:
// each cell takes the same powers x^(q-1), built by the same products, in
// the same order, on any vector width (a bin without partners adds +0,
// which leaves its sum as it is).
namespace {
__attribute__((always_inline)) inline void FractAddRows(const int* counts, std::size_t stride,
                                                        int rows, double inv, int q1, int q2,
                                                        double* __restrict sums) {
  constexpr int w = kFractSumBins;
  for (int i = 0; i < rows; ++i) {
    const int* n = counts + std::size_t(i) * stride;
    double xs[w], ps[w];
    for (int k = 0; k < w; ++k) xs[k] = n[k] * inv, ps[k] = 1.0;
    for (int q = 2; q <= q2; ++q) {
      for (int k = 0; k < w; ++k) ps[k] *= xs[k];  // x^(q-1)
      if (q < q1) continue;
      double* __restrict row = sums + std::size_t(q) * w;
      for (int k = 0; k < w; ++k) row[k] += ps[k];
    }
  }
}
#ifdef QZ_FRACT_WIDE
__attribute__((target("avx2"))) void FractAddRowsWide(const int* counts, std::size_t stride,
                                                      int rows, double inv, int q1, int q2,
                                                      double* sums) {
  FractAddRows(counts, stride, rows, inv, q1, q2, sums);
}
#endif
}  // namespace

void QZ_Fract::AddCounts(const int* counts, std::size_t stride, int rows, double* sums) const {
  const double inv = nEvents > 1 ? 1.0 / double(nEvents - 1) : 0.0;
#ifdef QZ_FRACT_WIDE
  if (FractHasWide()) return FractAddRowsWide(counts, stride, rows, inv, qMin, qMax, sums);
#endif
  FractAddRows(counts, stride, rows, inv, qMin, qMax, sums);
}

// The rows of the pair loops in blocks of up to blockCounts counts (a
// window of 160 000 events at 50 bins is one block): the running counts
// n_i(k) of a block's rows are made on the OpenMP threads (whole numbers:
// the same on any thread), then added to the order sums row after row, the
// bins shared out between the threads, so that every cell takes its
// additions in row order: the sums of one thread, bit for bit, on any
// number of threads. The Stop flag is looked at before each row (a stopped
// loop skips the rest of the rows and throws at the block's end), the
// progress counts the pairs of the rows done.
struct QZ_Fract::RowScratch {
  std::vector<int> hist4, guess, row;
  std::vector<float> block;
};

template <class Fill>
void QZ_Fract::SumRows(const Fill& fill, std::vector<double>& total) {
  const int N = nEvents, rows = N - 1;
  const std::size_t nb = std::size_t(nBins);
  total.assign(std::size_t(qMax + 2) * nb, 0.0);
  if (rows < 1) return;
  const int per = int(std::clamp(blockCounts / nb, std::size_t(1), std::size_t(rows)));
  // (the last row's last group of bins reads past its end)
  std::vector<int> counts(std::size_t(per) * nb + kFractSumBins);
  const long long pairs = (long long)N * (N - 1) / 2;
  std::atomic<long long> done{0};
  platform::JobControl* const c = control;
  const int chunks = (nBins + kFractSumBins - 1) / kFractSumBins;
  for (int i0 = 0; i0 < rows; i0 += per) {
    const int i1 = std::min(rows, i0 + per);
#pragma omp parallel
    {
      RowScratch s;
      const bool reports = omp_get_thread_num() == 0;
#pragma omp for schedule(dynamic, 1)
      for (int i = i0; i < i1; ++i) {
        if (c && c->StopRequested()) continue;
        // Into the thread's own row first: rows side by side in the block
        // are made at the same time by other threads.
        s.row.resize(nb);
        fill(i, s.row.data(), s);
        std::copy(s.row.begin(), s.row.end(),
                  counts.begin() + std::ptrdiff_t(i - i0) * std::ptrdiff_t(nb));
        const long long d = done.fetch_add(N - 1 - i, std::memory_order_relaxed) + (N - 1 - i);
        if (c && reports) c->SetProgress(d, pairs);
      }
      {
        // Each thread's bins summed apart (cells of other threads' bins
        // share cache lines with them), then put into the total (a stopped
        // loop's sums too: every thread must meet the same loops).
        std::vector<double> part(std::size_t(qMax + 2) * kFractSumBins);
#pragma omp for schedule(dynamic, 1)
        for (int k = 0; k < chunks; ++k) {
          const int k0 = k * kFractSumBins, k1 = std::min(nBins, k0 + kFractSumBins);
          for (int q = 0; q < qMax + 2; ++q)
            for (int b = k0; b < k1; ++b)
              part[std::size_t(q) * kFractSumBins + std::size_t(b - k0)] =
                  total[std::size_t(q) * nb + std::size_t(b)];
          AddCounts(counts.data() + k0, nb, i1 - i0, part.data());
          for (int q = 0; q < qMax + 2; ++q)
            for (int b = k0; b < k1; ++b)
              total[std::size_t(q) * nb + std::size_t(b)] =
                  part[std::size_t(q) * kFractSumBins + std::size_t(b - k0)];
        }
      }
    }
    if (c) {
      c->ThrowIfStopped();
      c->SetProgress(done.load(), pairs);
    }
  }
}

// The running counts of row i of the pair loop of both kinds, with the
// squared distance of a pair from the caller: the squared distances of a
// block of later events first (a loop the compiler puts on vectors), then
// their bins, or all at once on wide vectors.
constexpr int kFractBlock = 512;
template <class Dist2, class Wide>
void QZ_Fract::PairRow(int i, int* n, RowScratch& s, const Dist2& dist2, bool wide,
                       const Wide& wideBins) const {
  const int N = nEvents;
  const std::size_t nb = std::size_t(nBins);
  if (s.hist4.empty()) {
    s.hist4.assign(4 * (nb + 1), 0);
    s.block.assign(kFractBlock, 0.0f);
    s.guess.assign(kFractBlock, 0);
  }
  int* hist4 = s.hist4.data();
  if (wide) {
    wideBins(i, hist4);
  } else {
    float* block = s.block.data();
    int* guess = s.guess.data();
    for (int j0 = i + 1; j0 < N; j0 += kFractBlock) {
      const int j1 = std::min(N, j0 + kFractBlock);
      for (int j = j0; j < j1; ++j) block[j - j0] = dist2(i, j);
      GuessBins(block, guess, j1 - j0);
      if (exactGuess_) {
        // four interleaved counts: no chain of increments of one bin
        int j = 0;
        for (; j + 4 <= j1 - j0; j += 4)
          for (int u = 0; u < 4; ++u) ++hist4[std::size_t(guess[j + u]) * 4 + u];
        for (; j < j1 - j0; ++j) ++hist4[std::size_t(guess[j]) * 4];
      } else {
        for (int j = 0; j < j1 - j0; ++j) ++hist4[std::size_t(FixBin(block[j], guess[j])) * 4];
      }
    }
  }
  // The four counts of each bin together, running over the bins (the bin
  // beyond the grid is only cleared).
  int run = 0;
  for (std::size_t k = 0; k <= nb; ++k) {
    const std::size_t b = k * 4;
    if (k < nb) run += hist4[b] + hist4[b + 1] + hist4[b + 2] + hist4[b + 3], n[k] = run;
    hist4[b] = hist4[b + 1] = hist4[b + 2] = hist4[b + 3] = 0;
  }
}

int QZ_Fract_1D::SetData(const double* t, int n) {
  times.assign(t, t + std::max(n, 0));
  nEvents = int(times.size());
  computed_ = false;
  return 1;
}

void QZ_Fract_1D::TakeResult(QZ_Fract_1D& from) {
  QZ_Fract::TakeResult(from);
  times = std::move(from.times);
}

int QZ_Fract_1D::SetParams(float a, float b, int n, int q1, int q2) {
  QZ_Fract::SetParams(a, b, n, q1, q2);
  return Compute();
}

int QZ_Fract_1D::Compute() {
  if (!QZ_Fract::Compute()) return 0;
  return ComputeC();
}

int QZ_Fract_1D::ComputeC() {
  if (r2f_.empty()) return 0;
  const double* t = times.data();
  const int N = nEvents;
  bool ordered = true;
  for (int i = 1; i < N && ordered; ++i) ordered = float(t[i]) >= float(t[i - 1]);
  if (!ordered) {
    std::vector<float> tf(times.begin(), times.end());
    const float* T = tf.data();
#ifdef QZ_FRACT_WIDE
    const bool wide = exactGuess_ && FractHasWide();
    const float scale = binScale_ * (1.0f / 8388608.0f), offset = binOffset_ - 127.0f * binScale_;
    auto FractWideBins = [&](int i, int* h4) {
      FractWidePairBins<1>(T, nullptr, nullptr, i, i + 1, nEvents, scale, offset, nBins - 1,
                           r2pad_.data(), h4);
    };
#else
    const bool wide = false;
    auto FractWideBins = [](int, int*) {};
#endif
    std::vector<double> total;
    SumRows(
        [&](int i, int* n, RowScratch& s) {
          PairRow(
              i, n, s, [T](int a, int b) { return (T[a] - T[b]) * (T[a] - T[b]); }, wide,
              FractWideBins);
        },
        total);
    FinishSums(total.data());
    return 1;
  }
  // Times in order: the later events within r_k of event i are a run from
  // i + 1, its end moving forward with k (the same single-precision
  // squares as the pair loop).
  std::vector<double> total;
  SumRows(
      [&](int i, int* n, RowScratch&) {
        const float ti = float(t[i]);
        int j = i + 1;
        for (int k = 0; k < nBins; ++k) {
          while (j < N) {
            const float d = ti - float(t[j]);
            if (!(d * d <= r2f_[std::size_t(k)])) break;
            ++j;
          }
          n[k] = j - i - 1;
        }
      },
      total);
  FinishSums(total.data());
  return 1;
}

int QZ_Fract_3D::SetData(const double* x, const double* y, const double* z, int n) {
  n = std::max(n, 0);
  points.resize(std::size_t(n) * 3);
  for (int i = 0; i < n; ++i) {
    points[3 * std::size_t(i)] = x[i];
    points[3 * std::size_t(i) + 1] = y[i];
    points[3 * std::size_t(i) + 2] = z ? z[i] : 0.0;
  }
  nEvents = n;
  computed_ = false;
  return 1;
}

int QZ_Fract_3D::SetParams(float a, float b, int n, int q1, int q2) {
  QZ_Fract::SetParams(a, b, n, q1, q2);
  return Compute();
}

int QZ_Fract_3D::Compute() {
  if (!QZ_Fract::Compute()) return 0;
  // Single-precision coordinates side by side.
  const std::size_t n = std::size_t(nEvents);
  std::vector<float> px(n), py(n), pz(n);
  const float wz = horizontalOnly ? 0.0f : 1.0f;
  for (std::size_t i = 0; i < n; ++i)
    px[i] = float(points[3 * i]), py[i] = float(points[3 * i + 1]),
    pz[i] = float(points[3 * i + 2]) * wz;
  const float *X = px.data(), *Y = py.data(), *Z = pz.data();
#ifdef QZ_FRACT_WIDE
  const bool wide = exactGuess_ && FractHasWide();
  const float scale = binScale_ * (1.0f / 8388608.0f), offset = binOffset_ - 127.0f * binScale_;
  auto FractWideBins = [&](int i, int* h4) {
    FractWidePairBins<3>(X, Y, Z, i, i + 1, nEvents, scale, offset, nBins - 1, r2pad_.data(), h4);
  };
#else
  const bool wide = false;
  auto FractWideBins = [](int, int*) {};
#endif
  std::vector<double> total;
  SumRows(
      [&](int i, int* n, RowScratch& s) {
        PairRow(
            i, n, s,
            [X, Y, Z](int a, int b) {
              return (X[a] - X[b]) * (X[a] - X[b]) + (Y[a] - Y[b]) * (Y[a] - Y[b]) +
                     (Z[a] - Z[b]) * (Z[a] - Z[b]);
            },
            wide, FractWideBins);
      },
      total);
  FinishSums(total.data());
  return 1;
}

namespace {
// Bins b .. e - 1 of a fit range inside the valid range.
void FractRangeBins(const QZ_Fract& f, float lo, float hi, int& b, int& e) {
  b = f.firstValid;
  while (b < f.lastValid && !(std::pow(10.0, f.logR[std::size_t(b)]) > lo)) ++b;
  e = b;
  while (e < f.lastValid && !(std::pow(10.0, f.logR[std::size_t(e)]) > hi)) ++e;
}
}  // namespace

int QZ_Fract::FitDimension(float rLo, float rHi, int q, QZ_LineFit* fit) const {
  if (fit) *fit = QZ_LineFit{};
  if (!computed_ || q < qMin || q > qMax) return 0;
  int b = 0, e = 0;
  FractRangeBins(*this, rLo, rHi, b, e);
  if (e - b < 4) return 0;
  std::vector<double> x(logR.begin() + b, logR.begin() + e), y;
  for (int k = b; k < e; ++k) y.push_back(LogC(q, k));
  QZ_LineFit out;
  FitStraightLineRecord(x.data(), y.data(), e - b, nullptr, out);
  if (fit) *fit = out;
  return 1;
}

void QZ_Fract::PlotAndFit(platform::DC& dc, int x, int y, int width, int height) {
  if (!computed_ || nBins < 2 || yMax <= yMin) return;
  const int kLo = int(std::log10(rMin) - 0.1), kHi = int(std::log10(rMax));
  if (kHi <= kLo) return;
  const int scale = width / (kHi - kLo);
  const double vscale = double(height) / (yMax - yMin);
  const int bottom = y - height;
  DrawLogLogGrid(dc, x, bottom, scale * (kHi - kLo), height, kLo, kHi, yMin, yMax, xLabel.c_str(),
                 yLabel.c_str());
  auto P = [&](int q, int k) {
    return platform::POINT{int(x + (logR[std::size_t(k)] - kLo) * scale),
                           int(bottom + std::max(0.0, LogC(q, k) - yMin) * vscale)};
  };
  {
    platform::PenSelect pen(dc, platform::Pen::Null());
    for (int q = qMin; q <= qMax; q += 2) {
      platform::BrushSelect brush(dc, platform::Brush(platform::RGB(q * 255 / qMax, 0, 0)));
      for (int k = firstValid; k < lastValid; ++k) {
        const platform::POINT p = P(q, k);
        dc.Ellipse(p.x - 100, p.y + 100, p.x + 100, p.y - 100);
      }
    }
  }
  if (lastValid - firstValid >= 2) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 15, platform::RGB(0, 0, 255)));
    std::vector<platform::POINT> line;
    for (int k = firstValid; k < lastValid; ++k) line.push_back(P(qMax, k));
    dc.Polyline(line.data(), int(line.size()));
  }
  int textY = bottom - 1750;
  for (const auto& range : fitRange) {
    if (!(range[1] > range[0])) continue;
    int b = 0, e = 0;
    FractRangeBins(*this, range[0], range[1], b, e);
    if (e - b <= 3) continue;
    char buf[160];
    std::snprintf(buf, sizeof buf, "r[%-4.0f,%-4.0f]", double(range[0]), double(range[1]));
    std::string text = buf;
    for (int q = qMin; q <= qMax; q += 2) {
      std::vector<double> xs, ys;
      for (int k = b; k < e; ++k)
        xs.push_back(fitMode == 1 ? logR[std::size_t(k)] : r[std::size_t(k)]),
            ys.push_back(LogC(q, k));
      QZ_LineFit f;
      FitStraightLineRecord(xs.data(), ys.data(), e - b, nullptr, f);
      platform::PenSelect pen(dc, platform::Pen(platform::PS_DOT, 15, platform::RGB(255, 0, 0)));
      std::vector<platform::POINT> line;
      const int from = b, to = e - 1;
      for (int k = from; k <= to; k += (fitMode == 1 ? std::max(1, to - from) : 1)) {
        const double v = f.a + f.b * xs[std::size_t(k - b)];
        line.push_back({int(x + (logR[std::size_t(k)] - kLo) * scale),
                        int(bottom + std::max(0.0, v - yMin) * vscale)});
      }
      if (line.size() >= 2) dc.Polyline(line.data(), int(line.size()));
      std::snprintf(buf, sizeof buf, "(q=%-2d: D=%.2f, SE=%.2f, R2=%.2f)", q, f.b, f.sigmaB, f.R2);
      text += buf;
    }
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    dc.TextOut(x + 500, textY, text);
    textY -= 600;
  }
}

int QZ_Fract::WriteOptionFile(const std::string& path) const {
  if (!computed_) return 0;
  platform::AtomicFile f(path, "w");
  if (!f.IsOpen()) return 0;
  f.Printf("Log(r), %s@Log(C(R>r))@%s\n", unit.c_str(), name.c_str());
  f.Printf("%d  %d  %d\n", nBins, qMin, qMax);
  for (int k = 0; k < nBins; ++k) {
    f.Printf("%f", logR[std::size_t(k)]);
    for (int q = qMin; q <= qMax; ++q) f.Printf(" %f", LogC(q, k));
    f.Printf("\n");
  }
  f.Printf("[OPTION]\n0\n0 2.5\n-5 0\n2,20;20,200\n");
  return f.Commit() ? 1 : 0;
}

int QZ_Fract::WritePSData01(const std::string& path) const {
  if (!computed_) return 0;
  platform::AtomicFile f(path, "w");
  if (!f.IsOpen()) return 0;
  f.Printf("PSDATA01 %s: n=%d\n", name.c_str(), nEvents);
  f.Printf("SAMPLES %05d\n", nBins);
  f.Printf("Log10(r),mm ");
  for (int q = qMin; q <= qMax; ++q) f.Printf(" Log10(C(R>r)),q=%02d", q);
  f.Printf("\n");
  for (int k = 0; k < nBins; ++k) {
    f.Printf("%f", logR[std::size_t(k)]);
    for (int q = qMin; q <= qMax; ++q) f.Printf(" %f", LogC(q, k));
    f.Printf("\n");
  }
  f.Printf(
      "[PARAMETERS]\nmin=0.0 -4.0 -4.0 -4.0 -4.0 -4.0 -4.0\n"
      "max=2.0  0.0 0.0   0.0  0.0  0.0 -0.0\n");
  return f.Commit() ? 1 : 0;
}
