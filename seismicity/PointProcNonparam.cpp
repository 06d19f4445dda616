// The non-parametric space-time triggering model: histogram and probability
// steps over the pairs of a catalogue, its cost and the tables of its rates.
#include "seismicity/PointProcNonparam.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/JobControl.h"

namespace pointproc_nonparam {

constexpr double kPi = 3.141592653589793;

// Copies count floats to a row of a table much larger than the caches: the
// whole cache lines inside go straight to memory (the table is not read
// before the next step), the partial ones at the ends are ordinary stores.
void StoreRow(float* dst, const float* src, int count) {
#if defined(__SSE2__)
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(dst);
  const int head = std::min(count, int(((64 - at % 64) % 64) / sizeof(float)));
  if (at % sizeof(float) == 0) {
    int k = 0;
    for (; k < head; ++k) dst[k] = src[k];
    for (; k + 16 <= count; k += 16)
      for (int q = 0; q < 16; q += 4) _mm_stream_ps(dst + k + q, _mm_loadu_ps(src + k + q));
    for (; k < count; ++k) dst[k] = src[k];
    return;
  }
#endif
  std::copy(src, src + count, dst);
}

// Columns jb .. j1 - 1 of a row, column j handed over with its histogram
// copy j mod 4 (the copies of one tile take their columns in order).
template <class Add>
inline void EachColumnWithCopy(int jb, int j1, const Add& add) {
  int j = jb;
  for (; j < j1 && j % 4 != 0; ++j) add(j, std::size_t(j) % 4);
  for (; j + 4 <= j1; j += 4) add(j, 0), add(j + 1, 1), add(j + 2, 2), add(j + 3, 3);
  for (; j < j1; ++j) add(j, std::size_t(j) % 4);
}

// A tile's histogram from its four copies, each slot (0 + 1) + (2 + 3).
inline void FoldCopies(const std::vector<double>& copies, std::size_t slots, double* out) {
  for (std::size_t s = 0; s < slots; ++s) {
    const double* h = copies.data() + s * 4;
    out[s] = (h[0] + h[1]) + (h[2] + h[3]);
  }
}

}  // namespace pointproc_nonparam

void QZ_PointProc_Nonparam::FreeArrays() {
  lam_.clear(), lamPrev_.clear(), Nc_.clear();
  pairBins_.clear();
  pairBins_.shrink_to_fit();
  tileEdges_.clear();
  tileStart_.clear();
  costWeights_.reset();
  costWeightsTried_ = false;
  nr_ = nt_ = nm_ = 0;
  started_ = false;
}

int QZ_PointProc_Nonparam::SetEvents(double referenceJulianDay, double timeUnitSeconds,
                                     const double* t, const double* x, const double* y,
                                     const double* z, const double* m, int n) {
  FreeArrays();
  n_ = 0;
  D_.Resize(0), w_.Resize(0);
  if (!t || !x || !y || !m || n < 1) return 0;
  // The pair table, the probabilities and the per-pair bins: three n x n.
  if (!EtasPairTablesFit(n, 3) || !D_.Resize(n, 3) || !w_.Resize(n, 3)) {
    D_.Resize(0), w_.Resize(0);
    return 0;
  }
  try {
    LoadPointProcEvents(t, x, y, z, m, n, ev_, lo_, hi_);
    phi_.assign(std::size_t(n), 0.0f);
    Om_.assign(std::size_t(n), 0.0f);
  } catch (const std::bad_alloc&) {
    D_.Resize(0), w_.Resize(0);
    return 0;
  }
  n_ = n;
  // Events all at one depth span no volume: they are binned in two
  // dimensions (the distances are the same), else the background rate per
  // volume would be infinite and every event a background one.
  dim_ = z && hi_[2] > lo_[2] ? 3 : 2;
  unitSeconds_ = timeUnitSeconds;
  firstJulianDay_ = referenceJulianDay + t[0] * timeUnitSeconds / 86400;
  T_ = float(ev_.back().t);
  S_ = float((hi_[0] - lo_[0]) * (hi_[1] - lo_[1]) * (dim_ == 3 ? hi_[2] - lo_[2] : 1.0));
#pragma omp parallel for schedule(dynamic, 64)
  for (int i = 0; i < n; ++i) {
    const Event& a = ev_[std::size_t(i)];
    D_[i][i] = 0;
    for (int j = i + 1; j < n; ++j) {
      const Event& b = ev_[std::size_t(j)];
      const double dx = b.x - a.x, dy = b.y - a.y, dz = dim_ == 3 ? b.z - a.z : 0.0;
      D_[i][j] = float(std::fabs(b.t - a.t));
      D_[j][i] = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
  }
  return 1;
}

double QZ_PointProc_Nonparam::Edge(const QZ_Range& r, int k, bool fromZero) {
  // The range's values are the bins' lower edges; distance and time bins
  // start at 0 (coincident events and the earliest aftershocks count), and
  // the last bin reaches to a far edge so that every pair of a catalogue
  // falls in some bin. A range that already reaches past the far edge gets
  // one more of its steps instead.
  if (r.count < 1) return 0.0;
  if (k <= 0) return fromZero ? 0.0 : r.GetValue(0);
  if (k < r.count) return r.GetValue(k);
  const double last = r.GetValue(r.count - 1);
  const double far = fromZero ? kFarSpaceTimeEdge : kFarMagnitudeEdge;
  if (last < far) return far;
  const double before = r.count > 1 ? r.GetValue(r.count - 2) : 0.0;
  if (r.multiplicative && before > 0) return last * (last / before);
  return last + std::max(last - before, 1.0);
}

int QZ_PointProc_Nonparam::LookupBin(const QZ_Range& r, int bins, double v) {
  for (int k = 1; k < r.count; ++k)
    if (r.GetValue(k) > v) return k - 1;
  return bins - 1;
}

int QZ_PointProc_Nonparam::HistogramBin(const QZ_Range& r, int bins, double v, bool fromZero) {
  if (!(v >= Edge(r, 0, fromZero))) return -1;
  for (int k = 0; k < bins; ++k)
    if (v < Edge(r, k + 1, fromZero)) return k;
  return -1;
}

int QZ_PointProc_Nonparam::SetBins(const std::string& distance, const std::string& time,
                                   const std::string& magnitude) {
  FreeArrays();
  rr_ = QZ_Range(distance, kMaxDistanceBins);
  rt_ = QZ_Range(time, kMaxTimeBins);
  rm_ = QZ_Range(magnitude, kMaxMagnitudeBins);
  if (n_ < 1 || rr_.count < 2 || rt_.count < 2 || rm_.count < 1) return 0;
  nr_ = rr_.count, nt_ = rt_.count, nm_ = rm_.count;
  try {
    const std::size_t cells = std::size_t(nr_) * std::size_t(nt_) * std::size_t(nm_);
    lam_.assign(cells, 0.0f);
    lamPrev_.assign(cells, 0.0f);
    Nc_.assign(std::size_t(nm_), 0.0f);
    // Per tile its rows 0 .. last column - 1 by the tile's columns, the
    // tiles one after another (no more than the n x n table).
    const std::size_t plane = std::size_t(nr_) * std::size_t(nt_);
    tileEdges_ = PairTiles(n_, std::size_t(nm_) * 2 * plane);
    tileStart_.assign(tileEdges_.size(), 0);
    for (std::size_t k = 0; k + 1 < tileEdges_.size(); ++k)
      tileStart_[k + 1] = tileStart_[k] + std::size_t(tileEdges_[k + 1]) *
                                              std::size_t(tileEdges_[k + 1] - tileEdges_[k]);
    pairBins_.assign(tileStart_.back(), std::uint16_t(0));
  } catch (const std::bad_alloc&) {
    FreeArrays();
    return 0;
  }
  width_.assign(std::size_t(nt_), 0.0f);
  measure_.assign(std::size_t(nr_), 0.0f);
  for (int b = 0; b < nt_; ++b) width_[std::size_t(b)] = float(TimeEdge(b + 1) - TimeEdge(b));
  for (int a = 0; a < nr_; ++a) {
    const double r0 = DistanceEdge(a), r1 = DistanceEdge(a + 1);
    measure_[std::size_t(a)] =
        float(dim_ == 3 ? 4.0 / 3.0 * pointproc_nonparam::kPi * (r1 * r1 * r1 - r0 * r0 * r0)
                        : pointproc_nonparam::kPi * (r1 * r1 - r0 * r0));
  }
  CacheBins();
  // Zero probabilities until a start is chosen.
  std::fill(w_.cells.begin(), w_.cells.end(), 0.0f);
  std::fill(phi_.begin(), phi_.end(), 0.0f);
  std::fill(Om_.begin(), Om_.end(), 0.0f);
  return 1;
}

std::string QZ_PointProc_Nonparam::CheckBins(const std::string& distance, const std::string& time,
                                             const std::string& magnitude) {
  struct Axis {
    const std::string& text;
    const char* name;
    int least, most;
  } axes[3] = {{distance, "distance", 2, kMaxDistanceBins},
               {time, "time", 2, kMaxTimeBins},
               {magnitude, "magnitude", 1, kMaxMagnitudeBins}};
  for (const Axis& a : axes) {
    // Counted without the bins' limit, so that a longer range is told, not cut.
    const QZ_Range r(a.text, a.most * 100 + 1);
    if (r.count < a.least)
      return EtasText("The %s bins \"%s\" give %d value(s): give at least %d", a.name,
                      a.text.c_str(), r.count, a.least);
    if (r.count > a.most)
      return EtasText("The %s bins \"%s\" give %d values: at most %d are taken", a.name,
                      a.text.c_str(), r.count, a.most);
  }
  return {};
}

void QZ_PointProc_Nonparam::CacheBins() {
  const int n = n_;
  magHist_.assign(std::size_t(n), -1);
  magLook_.assign(std::size_t(n), 0);
  std::fill(Nc_.begin(), Nc_.end(), 0.0f);
  for (int i = 0; i < n; ++i) {
    const double m = ev_[std::size_t(i)].m;
    magHist_[std::size_t(i)] = HistogramBin(rm_, nm_, m, false);
    magLook_[std::size_t(i)] = LookupBin(rm_, nm_, m);
    if (magHist_[std::size_t(i)] >= 0) Nc_[std::size_t(magHist_[std::size_t(i)])] += 1;
  }
#pragma omp parallel for schedule(dynamic, 64)
  for (int i = 0; i < n; ++i) {
    const int plane = nr_ * nt_;
    for (int k = 0; k + 1 < int(tileEdges_.size()); ++k) {
      if (tileEdges_[std::size_t(k) + 1] <= i + 1) continue;
      std::uint16_t* row = BinsRow(k, i);
      for (int j = std::max(i + 1, tileEdges_[std::size_t(k)]); j < tileEdges_[std::size_t(k) + 1];
           ++j) {
        const double r = D_[j][i], t = D_[i][j];
        const int la = LookupBin(rr_, nr_, r), lb = LookupBin(rt_, nt_, t);
        const int ha = HistogramBin(rr_, nr_, r, true), hb = HistogramBin(rt_, nt_, t, true);
        // Where the histogram has a bin it is the looked-up one (both take
        // the first edge above the value): only "outside" needs keeping.
        row[j] = std::uint16_t(la * nt_ + lb + (ha < 0 || hb < 0 ? plane : 0));
      }
    }
  }
}

void QZ_PointProc_Nonparam::StartProbabilities(int start) {
  const int n = n_;
  if (n < 1) return;
  if (start == 2 && started_) return;  // the previous run's
  if (start == 1 && hasKernel_) {
    std::vector<double> t(static_cast<std::size_t>(n)), m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      t[std::size_t(i)] = ev_[std::size_t(i)].t,
      m[std::size_t(i)] = ev_[std::size_t(i)].m - kernel_.Mc;
    QZ_ETASPar r = kernel_;
    r.R0t.clear();
    TriggerProbabilityMatrix(t.data(), m.data(), n, r, Om_.data(), w_.rows());
    phi_[0] = 0, Om_[0] = 0;
    for (int j = 1; j < n; ++j) phi_[std::size_t(j)] = 1.0f - Om_[std::size_t(j)];
    started_ = true;
    return;
  }
  // The democratic start (also for a theoretical start without a kernel
  // and a continuation without a previous run).
  phi_[0] = 0;
  w_[0][0] = 0;
  for (int j = 1; j < n; ++j) phi_[std::size_t(j)] = 1.0f / float(j);
    // Written along the rows (the shares of column j are 1 / j).
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < n - 1; ++i) {
    float* wi = w_[i];
    for (int j = i + 1; j < n; ++j) wi[j] = phi_[std::size_t(j)];
  }
  started_ = true;
}

float QZ_PointProc_Nonparam::InterpolateAt(const int* idx, const float* v) const {
  const QZ_Range* axes[3] = {&rr_, &rt_, &rm_};
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k)
    lo[k] = axes[k]->GetValue(idx[k] - 1), hi[k] = axes[k]->GetValue(idx[k]);
  double s = 0;
  for (int c = 0; c < 8; ++c) {
    const int bit[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
    const int ia = idx[0] - 1 + bit[0], ib = idx[1] - 1 + bit[1], ic = idx[2] - 1 + bit[2];
    if (ia >= nr_ || ib >= nt_ || ic >= nm_) continue;
    double wgt = 1;
    for (int k = 0; k < 3; ++k) wgt *= bit[k] ? v[k] - lo[k] : hi[k] - v[k];
    s += lam_[Index(ia, ib, ic)] * wgt;
  }
  double d = 1;
  for (int k = 0; k < 3; ++k) d *= std::max(std::fabs(hi[k] - lo[k]), 1e-8);
  return float(s / d);
}

float QZ_PointProc_Nonparam::InterpolateRate(float r, float t, float m) const {
  const QZ_Range* axes[3] = {&rr_, &rt_, &rm_};
  const float v[3] = {r, t, m};
  int idx[3];
  for (int k = 0; k < 3; ++k) {
    const QZ_Range& a = *axes[k];
    int i = -1;
    for (int q = 1; q < a.count; ++q)
      if (a.GetValue(q) > v[k]) {
        i = q;
        break;
      }
    if (i < 0) return 0.0f;
    idx[k] = i;
  }
  return InterpolateAt(idx, v);
}

void QZ_PointProc_Nonparam::MakeCostWeights(const double* invR, const double* invT,
                                            const double* fracM, const char* magIn) {
  costWeightsTried_ = true;
  const int n = n_;
  const std::size_t cells = lam_.size();
  // No larger than one pair table, and the four within the tables' limit.
  if (2 * cells > std::size_t(n) || !EtasPairTablesFit(n, 4)) return;
  try {
    // Zeroed below by the thread that fills the rows.
    costWeights_.reset(new double[std::size_t(n) * cells]);
  } catch (const std::bad_alloc&) {
    costWeights_.reset();
    return;
  }
  const double lastR = rr_.GetValue(rr_.count - 1), lastT = rt_.GetValue(rt_.count - 1);
  // Tiles of kTile events j, whose weight rows stay in the cache while the
  // rows i run over the tile's columns.
  constexpr int kTile = 8;
  const int tiles = (n + kTile - 1) / kTile;
#pragma omp parallel for schedule(dynamic, 1)
  for (int q = 0; q < tiles; ++q) {
    const int tile = tiles - 1 - q;
    const int j0 = tile * kTile, j1 = std::min(n, j0 + kTile);
    std::fill(costWeights_.get() + std::size_t(j0) * cells,
              costWeights_.get() + std::size_t(j1) * cells, 0.0);
    // The bins' tile that holds these columns (its edges are multiples of 16).
    const int binTile =
        int(std::upper_bound(tileEdges_.begin(), tileEdges_.end(), j0) - tileEdges_.begin()) - 1;
    for (int i = 0; i < j1 - 1; ++i) {
      if (!magIn[std::size_t(i)]) continue;
      const std::uint16_t* bins = BinsRow(binTile, i);
      const double ti = ev_[std::size_t(i)].t;
      const int ci = magLook_[std::size_t(i)];
      const double fm = fracM[std::size_t(i)];
      const std::uint32_t plane = std::uint32_t(nr_ * nt_);
      for (int j = std::max(j0, i + 1); j < j1; ++j) {
        // The delay as the pair table has it (made again here: the table's
        // rows are far apart, the events are at hand).
        const float r = D_[j][i], t = float(std::fabs(ev_[std::size_t(j)].t - ti));
        if (!(r < lastR) || !(t < lastT)) continue;
        const std::uint32_t code = bins[j], look = code >= plane ? code - plane : code;
        const int a = int(look) / nt_, b = int(look) % nt_;
        const double fr = (r - rr_.values[std::size_t(a)]) * invR[std::size_t(a)];
        const double ft = (t - rt_.values[std::size_t(b)]) * invT[std::size_t(b)];
        double* W = costWeights_.get() + std::size_t(j) * cells;
        for (int c = 0; c < 8; ++c) {
          const int ba = c & 1, bb = (c >> 1) & 1, bc = (c >> 2) & 1;
          const int ia = a + ba, ib = b + bb, ic = ci + bc;
          if (ia >= nr_ || ib >= nt_ || ic >= nm_) continue;
          W[Index(ia, ib, ic)] += (ba ? fr : 1 - fr) * (bb ? ft : 1 - ft) * (bc ? fm : 1 - fm);
        }
      }
    }
  }
}

double QZ_PointProc_Nonparam::ProbabilityStepAndCost(std::vector<double>* nextHistogram) {
  const int n = n_;
  const double lastR = rr_.GetValue(rr_.count - 1), lastT = rt_.GetValue(rt_.count - 1),
               lastM = rm_.GetValue(rm_.count - 1);
  // Per bin the inverse spacing; the fast weights need spacings of at
  // least 1e-8 (else every pair takes the general interpolation).
  bool fast = true;
  auto spacings = [&fast](const QZ_Range& q, std::vector<double>& inv) {
    inv.assign(std::size_t(q.count), 0.0);
    for (int k = 0; k + 1 < q.count; ++k) {
      const double h = std::fabs(q.GetValue(k + 1) - q.GetValue(k));
      fast = fast && h >= 1e-8;
      inv[std::size_t(k)] = h > 0 ? 1 / (q.GetValue(k + 1) - q.GetValue(k)) : 0;
    }
  };
  std::vector<double> invR, invT, invM;
  spacings(rr_, invR);
  spacings(rt_, invT);
  spacings(rm_, invM);
  std::vector<double> fracM(std::size_t(n), 0.0);
  std::vector<char> magIn(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    const double m = ev_[std::size_t(i)].m;
    const int c = magLook_[std::size_t(i)];
    magIn[std::size_t(i)] = m < lastM;
    fracM[std::size_t(i)] = (m - rm_.GetValue(c)) * invM[std::size_t(c)];
  }
  // Expected offspring of an event of magnitude bin c over the time bins up
  // to and including the one that holds the rest of the window: per
  // magnitude bin the running sums over the time bins, added in bin order.
  std::vector<double> running(std::size_t(nm_) * std::size_t(nt_), 0.0);
  std::vector<double> upper(std::size_t(nt_), 0.0);
  for (int b = 0; b < nt_; ++b) upper[std::size_t(b)] = TimeEdge(b + 1);
  for (int c = 0; c < nm_; ++c) {
    double R = 0;
    for (int b = 0; b < nt_; ++b) {
      double s = 0;
      for (int a = 0; a < nr_; ++a) s += double(measure_[std::size_t(a)]) * lam_[Index(a, b, c)];
      R += width_[std::size_t(b)] * s;
      running[std::size_t(c) * std::size_t(nt_) + std::size_t(b)] = R;
    }
  }
  auto offspring = [&](int j) {
    const int c = magLook_[std::size_t(j)];
    const float rest = T_ - float(ev_[std::size_t(j)].t);
    int b = 0;
    while (b + 1 < nt_ && !(upper[std::size_t(b)] > rest)) ++b;
    return nt_ > 0 ? running[std::size_t(c) * std::size_t(nt_) + std::size_t(b)] : 0.0;
  };
  if (fast && !costWeightsTried_)
    MakeCostWeights(invR.data(), invT.data(), fracM.data(), magIn.data());
  const bool weighted = fast && costWeights_ != nullptr;
  const std::size_t cells = lam_.size();
  // Tiles of about equal pair counts (PairTiles), each cut into blocks of
  // at most `width` events j: the rows i run over a block's columns, so
  // that the pair table, the bins and the probabilities are read along
  // rows. Each column's sums run over the rows in order whatever the width:
  // the interpolating pass reads the distances down the columns and takes
  // narrow blocks, the weighted pass reads rows only and takes wide ones.
  constexpr int kBlock = 512, kRowsAhead = 8;
  const int width = weighted ? kBlock : 64;
  Om_[0] = 0;
  phi_[0] = 0;
  // The rates by magnitude bin, then pair code (the (distance, time) bin,
  // again for the pairs outside every histogram bin): a pair's rate is
  // rateOf[code] of its row's magnitude without a multiplication.
  const std::size_t plane = std::size_t(nr_) * std::size_t(nt_);
  std::vector<float> byMag(2 * cells);
  for (std::size_t k = 0; k < plane; ++k)
    for (int c = 0; c < nm_; ++c)
      byMag[std::size_t(c) * 2 * plane + k] = byMag[std::size_t(c) * 2 * plane + plane + k] =
          lam_[k * std::size_t(nm_) + std::size_t(c)];
  // The next histogram by magnitude bin, then pair code; the pairs outside
  // every bin have codes from plane on, which are dropped.
  const std::size_t slots = std::size_t(nm_) * 2 * plane;
  const std::vector<int>& edges = tileEdges_;
  const int tiles = int(edges.size()) - 1;
  std::vector<double> partial(nextHistogram ? std::size_t(tiles) * slots : 0);
  std::vector<double> columnCost(std::size_t(n), 0.0);
#pragma omp parallel
  {
    std::vector<double> copies(nextHistogram ? kHistogramCopies * slots : 0);
#pragma omp for schedule(dynamic, 1) nowait
    for (int q = 0; q < tiles; ++q) {
      const int tile = tiles - 1 - q;
      std::fill(copies.begin(), copies.end(), 0.0);
      for (int j0 = edges[std::size_t(tile)]; j0 < edges[std::size_t(tile) + 1]; j0 += width) {
        const int j1 = std::min(edges[std::size_t(tile) + 1], j0 + width);
        double lam[kBlock], interp[kBlock];
        for (int k = 0; k < kBlock; ++k) lam[k] = mu_, interp[k] = mu_;
        // The rates of the pairs alone (the cost comes from the weights), four
        // rows at a time (each column's total still takes its rows in order).
        int rows4 = 0;
        for (; weighted && rows4 + 4 <= j1 - 1; rows4 += 4) {
          const int i = rows4;
          const std::uint16_t* b[4];
          const float* rate[4];
          for (int q = 0; q < 4; ++q) {
            b[q] = BinsRow(tile, i + q);
            rate[q] = byMag.data() + std::size_t(magLook_[std::size_t(i + q)]) * 2 * plane;
          }
          const int all = std::max(j0, i + 4);
          for (int j = std::max(j0, i + 1); j < std::min(j1, all); ++j) {
            double sum = lam[j - j0];
            for (int q = 0; q < 4 && i + q < j; ++q) sum += rate[q][b[q][j]];
            lam[j - j0] = sum;
          }
          for (int j = all; j < j1; ++j) {
            double sum = lam[j - j0];
            sum += rate[0][b[0][j]];
            sum += rate[1][b[1][j]];
            sum += rate[2][b[2][j]];
            sum += rate[3][b[3][j]];
            lam[j - j0] = sum;
          }
        }
        for (int i = rows4; i < j1 - 1 && weighted; ++i) {
          const std::uint16_t* bins = BinsRow(tile, i);
          const float* rateOf = byMag.data() + std::size_t(magLook_[std::size_t(i)]) * 2 * plane;
          for (int j = std::max(j0, i + 1); j < j1; ++j) lam[j - j0] += rateOf[bins[j]];
        }
        for (int i = 0; i < j1 - 1 && !weighted; ++i) {
          const std::uint16_t* bins = BinsRow(tile, i);
          const float* delay = D_[i];
          const int ci = magLook_[std::size_t(i)];
          const float* lamC = lam_.data() + ci;
          const bool mIn = magIn[std::size_t(i)];
          const double fm = fracM[std::size_t(i)];
          for (int j = std::max(j0, i + 1); j < j1; ++j) {
            const std::size_t code = bins[j], look = code >= plane ? code - plane : code;
            lam[j - j0] += lamC[look * std::size_t(nm_)];
            // The cost's interpolated rate (0 beyond the last value of an axis).
            const float r = D_[j][i], t = delay[j];
            if (!(r < lastR) || !(t < lastT) || !mIn) continue;
            const int a = int(look) / nt_, b = int(look) % nt_;
            if (!fast) {
              const int idx[3] = {a + 1, b + 1, ci + 1};
              const float v3[3] = {r, t, float(ev_[std::size_t(i)].m)};
              interp[j - j0] += InterpolateAt(idx, v3);
              continue;
            }
            const double fr = (r - rr_.values[std::size_t(a)]) * invR[std::size_t(a)];
            const double ft = (t - rt_.values[std::size_t(b)]) * invT[std::size_t(b)];
            double u = 0;
            for (int c = 0; c < 8; ++c) {
              const int ba = c & 1, bb = (c >> 1) & 1, bc = (c >> 2) & 1;
              const int ia = a + ba, ib = b + bb, ic = ci + bc;
              if (ia >= nr_ || ib >= nt_ || ic >= nm_) continue;
              u += lam_[Index(ia, ib, ic)] * (ba ? fr : 1 - fr) * (bb ? ft : 1 - ft) *
                   (bc ? fm : 1 - fm);
            }
            interp[j - j0] += u;
          }
        }
        // The probabilities: each pair's rate (looked up again from its bin,
        // so that the table is written once) over its column's total; with
        // nextHistogram, the next iteration's histogram of them in the same
        // pass, column j adding to copy j mod kHistogramCopies (neighbouring
        // pairs of one bin do not wait for each other's sums).
        float om[kBlock] = {}, inv[kBlock], row[kBlock];
        for (int k = 0; k < kBlock; ++k) inv[k] = lam[k] > 0 ? float(1 / lam[k]) : 0.0f;
        // Four rows at a time: their shares (each column's sum still takes
        // its rows in order), then row by row their histogram and stores.
        float four[4][kBlock];
        int first = 0;
        for (; first + 4 <= j1 - 1; first += 4) {
          const std::uint16_t* b[4];
          const float* rate[4];
          for (int q = 0; q < 4; ++q) {
            b[q] = BinsRow(tile, first + q);
            rate[q] = byMag.data() + std::size_t(magLook_[std::size_t(first + q)]) * 2 * plane;
            const int ahead = first + q + kRowsAhead;
            if (ahead < j1 - 1) {
              __builtin_prefetch(w_[ahead] + std::max(j0, ahead + 1), 1);
              __builtin_prefetch(w_[ahead] + j1 - 1, 1);
            }
          }
          const int all = std::max(j0, first + 4);
          for (int j = std::max(j0, first + 1); j < std::min(j1, all); ++j)
            for (int q = 0; q < 4 && first + q < j; ++q) {
              const float v = rate[q][b[q][j]] * inv[j - j0];
              four[q][j - j0] = v;
              om[j - j0] += v;
            }
          for (int j = all; j < j1; ++j) {
            const float v0 = rate[0][b[0][j]] * inv[j - j0], v1 = rate[1][b[1][j]] * inv[j - j0],
                        v2 = rate[2][b[2][j]] * inv[j - j0], v3 = rate[3][b[3][j]] * inv[j - j0];
            four[0][j - j0] = v0, four[1][j - j0] = v1, four[2][j - j0] = v2, four[3][j - j0] = v3;
            om[j - j0] = om[j - j0] + v0 + v1 + v2 + v3;
          }
          for (int q = 0; q < 4; ++q) {
            const int i = first + q, jb = std::max(j0, i + 1);
            const int c = nextHistogram ? magHist_[std::size_t(i)] : -1;
            const float* share = four[q];
            if (c >= 0) {
              double* hc = copies.data() + std::size_t(c) * 2 * plane * kHistogramCopies;
              const std::uint16_t* bins = b[q];
              auto add = [&](int j, std::size_t copy) {
                hc[std::size_t(bins[j]) * kHistogramCopies + copy] += share[j - j0];
              };
              pointproc_nonparam::EachColumnWithCopy(jb, j1, add);
            }
            if (jb < j1) pointproc_nonparam::StoreRow(w_[i] + jb, share + (jb - j0), j1 - jb);
          }
        }
        for (int i = first; i < j1 - 1; ++i) {
          const int jb = std::max(j0, i + 1);
          const std::uint16_t* bins = BinsRow(tile, i);
          const float* rateOf = byMag.data() + std::size_t(magLook_[std::size_t(i)]) * 2 * plane;
          // The row's probabilities go to the table after the row (StoreRow);
          // the rows are far apart in it: the partial lines at the ends of a
          // row a few rows on are asked for ahead of their writes.
          if (i + kRowsAhead < j1 - 1) {
            float* ahead = w_[i + kRowsAhead];
            __builtin_prefetch(ahead + std::max(j0, i + kRowsAhead + 1), 1);
            __builtin_prefetch(ahead + j1 - 1, 1);
          }
          const int c = nextHistogram ? magHist_[std::size_t(i)] : -1;
          if (c < 0) {
            for (int j = jb; j < j1; ++j) {
              const float v = rateOf[bins[j]] * inv[j - j0];
              row[j - j0] = v;
              om[j - j0] += v;
            }
            pointproc_nonparam::StoreRow(w_[i] + jb, row + (jb - j0), j1 - jb);
            continue;
          }
          double* hc = copies.data() + std::size_t(c) * 2 * plane * kHistogramCopies;
          auto pair = [&](int j, std::size_t copy) {
            const std::size_t bj = bins[j];
            const float v = rateOf[bj] * inv[j - j0];
            row[j - j0] = v;
            om[j - j0] += v;
            hc[bj * kHistogramCopies + copy] += v;
          };
          pointproc_nonparam::EachColumnWithCopy(jb, j1, pair);
          pointproc_nonparam::StoreRow(w_[i] + jb, row + (jb - j0), j1 - jb);
        }
        for (int j = std::max(j0, 1); j < j1; ++j) {
          const double l = lam[j - j0];
          phi_[std::size_t(j)] = l > 0 ? float(mu_ / l) : 1.0f;
          Om_[std::size_t(j)] = l > 0 ? om[j - j0] : 0.0f;
        }
        if (weighted) {
          for (int j = j0; j < j1; ++j) {
            const double* W = costWeights_.get() + std::size_t(j) * cells;
            // Four partial sums (the same order on any thread count).
            double u[4] = {0, 0, 0, 0};
            std::size_t k = 0;
            for (; k + 4 <= cells; k += 4)
              for (int l = 0; l < 4; ++l) u[l] += double(lam_[k + l]) * W[k + l];
            for (; k < cells; ++k) u[0] += double(lam_[k]) * W[k];
            interp[j - j0] = double(mu_) + ((u[0] + u[1]) + (u[2] + u[3]));
          }
        }
        for (int j = j0; j < j1; ++j) {
          const double l = interp[j - j0];
          columnCost[std::size_t(j)] = offspring(j) - (l > 0 ? std::log(l) : -700.0);
        }
      }
      if (nextHistogram) {
        pointproc_nonparam::FoldCopies(copies, slots, partial.data() + std::size_t(tile) * slots);
      }
    }
  }
  if (nextHistogram) MergeTiles(partial, tiles, *nextHistogram);
  // The cost: the background term, then the events in order.
  double J = double(mu_) * T_ * S_;
  for (int j = 0; j < n; ++j) J += columnCost[std::size_t(j)];
  return J;
}

std::vector<int> QZ_PointProc_Nonparam::PairTiles(int n, std::size_t slots) {
  // Column j holds j pairs: the first e columns hold about e^2 / 2, so the
  // edges go as the square roots of equal steps. At most kMostTiles, the
  // per-tile histograms within kPartialBytes, the edges on multiples of 16
  // columns (a cache line of a probability row to one tile).
  constexpr int kMostTiles = 64;
  constexpr std::size_t kPartialBytes = std::size_t(64) << 20;
  const std::size_t byMemory = std::max<std::size_t>(1, kPartialBytes / (sizeof(double) * slots));
  const int tiles = int(std::min<std::size_t>(
      {std::size_t(kMostTiles), byMemory, std::size_t(std::max(1, (n + 15) / 16))}));
  std::vector<int> edges{0};
  for (int k = 1; k < tiles; ++k) {
    const int e = int(std::lround(n * std::sqrt(double(k) / tiles) / 16)) * 16;
    if (e > edges.back() && e < n) edges.push_back(e);
  }
  edges.push_back(n);
  return edges;
}

void QZ_PointProc_Nonparam::MergeTiles(const std::vector<double>& partial, int tiles,
                                       std::vector<double>& S) const {
  // Each cell's sum over the tiles in tile order (the per-tile sums ran
  // over the tile's rows in order, its columns in order within a copy).
  const std::size_t plane = std::size_t(nr_) * std::size_t(nt_),
                    slots = std::size_t(nm_) * 2 * plane;
  S.assign(lam_.size(), 0.0);
  const long long cells = (long long)(S.size());
#pragma omp parallel for schedule(static)
  for (long long cell = 0; cell < cells; ++cell) {
    const std::size_t k = std::size_t(cell) / std::size_t(nm_),
                      c = std::size_t(cell) % std::size_t(nm_);
    double s = 0;
    for (int t = 0; t < tiles; ++t) s += partial[std::size_t(t) * slots + c * 2 * plane + k];
    S[std::size_t(cell)] = s;
  }
}

void QZ_PointProc_Nonparam::HistogramOfProbabilities(std::vector<double>& S) const {
  // The same tiles, rows, copies and merge as the probability step's.
  static_assert(kHistogramCopies == 4, "the copies' helpers hand out and fold four");
  const std::size_t plane = std::size_t(nr_) * std::size_t(nt_),
                    slots = std::size_t(nm_) * 2 * plane;
  const std::vector<int>& edges = tileEdges_;
  const int tiles = int(edges.size()) - 1;
  std::vector<double> partial(std::size_t(tiles) * slots);
#pragma omp parallel
  {
    std::vector<double> copies(kHistogramCopies * slots);
#pragma omp for schedule(dynamic, 1) nowait
    for (int tile = 0; tile < tiles; ++tile) {
      std::fill(copies.begin(), copies.end(), 0.0);
      const int j0 = edges[std::size_t(tile)], j1 = edges[std::size_t(tile) + 1];
      for (int i = 0; i < j1 - 1; ++i) {
        const int c = magHist_[std::size_t(i)];
        if (c < 0) continue;
        const std::uint16_t* bins = BinsRow(tile, i);
        const float* wi = w_[i];
        double* hc = copies.data() + std::size_t(c) * 2 * plane * kHistogramCopies;
        pointproc_nonparam::EachColumnWithCopy(
            std::max(j0, i + 1), j1, [&](int j, std::size_t copy) {
              hc[std::size_t(bins[j]) * kHistogramCopies + copy] += wi[j];
            });
      }
      pointproc_nonparam::FoldCopies(copies, slots, partial.data() + std::size_t(tile) * slots);
    }
  }
  MergeTiles(partial, tiles, S);
}

int QZ_PointProc_Nonparam::Iterate(int count, QZ_MultiVarObj* table, int start, double) {
  const int n = n_;
  if (n < 1 || nr_ < 1) return 0;
  const std::size_t cells = lam_.size();
  std::vector<double> rows[3], S;
  for (auto& r : rows) r.assign(std::size_t(std::max(count, 0)), 0.0);
  for (int p = 0; p < count; ++p) {
    if (control) {
      if (control->StopRequested()) {
        count = p;
        break;
      }
      control->SetProgress(p, count);
    }
    if (p == 0) StartProbabilities(start);
    // Histogram step: each pair's bin was found once (CacheBins); after the
    // first iteration the probability step made it.
    if (p == 0) HistogramOfProbabilities(S);
    for (int a = 0; a < nr_; ++a)
      for (int b = 0; b < nt_; ++b)
        for (int c = 0; c < nm_; ++c) {
          const float N = Nc_[std::size_t(c)];
          if (N < 1) continue;
          lam_[Index(a, b, c)] = float(
              S[Index(a, b, c)] / (double(N) * measure_[std::size_t(a)] * width_[std::size_t(b)]));
        }
    // Background.
    double B = 0;
    for (int j = 0; j < n; ++j) B += phi_[std::size_t(j)];
    const double size = S_ > 0 ? double(S_) : 1e-30, dur = T_ > 0 ? double(T_) : 1e-30;
    mu_ = float(B / (dur * size));
    BT_ = float(B / dur);
    BS_ = float(B / size);
    // Probability step and cost in one pass over the pairs.
    const double J = ProbabilityStepAndCost(p + 1 < count ? &S : nullptr);
    double conv = 0;
    for (std::size_t k = 0; k < cells; ++k) conv += std::fabs(double(lam_[k]) - lamPrev_[k]);
    conv /= double(cells);
    lamPrev_ = lam_;
    rows[0][std::size_t(p)] = BT_;
    rows[1][std::size_t(p)] = conv;
    rows[2][std::size_t(p)] = J;
  }
  if (table && count > 0 && table->Allocate(4, count)) {
    double** c = table->GetColumns();
    for (int p = 0; p < count; ++p) {
      c[0][p] = p + 1;
      for (int k = 0; k < 3; ++k) c[k + 1][p] = rows[k][std::size_t(p)];
    }
    QZ_Var1D* v = table->GetVariables();
    v[0].Set(count, 1, count, "Iteration#", " ", 1);
    v[1].Set(count, 1e-6, 10000, "Rt_0", " ", 2);
    v[2].Set(count, 1e-8, 100, "Convergence", " ", 2);
    v[3].Set(count, 1, 100000, "Cost J", " ", 2);
    table->columnCount = 4;
    table->dataRowCount = count;
    table->header[0] = "";
    table->header[1] = description;
    table->headerCount = 2;
  }
  return 1;
}

int QZ_PointProc_Nonparam::RateDensityTable(QZ_MultiVarObj* table) {
  if (!table || nr_ < 1 || !table->Allocate(nt_ + 1, nr_)) return 0;
  double** c = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  for (int a = 0; a < nr_; ++a) {
    c[0][a] = std::log10(std::max(a == 0 ? rr_.start : DistanceEdge(a), 1e-30));
    for (int b = 0; b < nt_; ++b) {
      double s = 0;
      for (int m = 0; m < nm_; ++m) s += lam_[Index(a, b, m)];
      c[b + 1][a] = s;
    }
  }
  v[0].Set(nr_, std::log10(std::max(rr_.start, 1e-30)), std::log10(std::max(rr_.end, 1e-30)),
           "Distance(log)", spaceUnitText.c_str(), 1);
  for (int b = 0; b < nt_; ++b)
    v[b + 1].Set(nr_, 1e-5, 100000, EtasText("R(r)|t[%d]", b).c_str(), " ", 2);
  table->positionValues.assign(std::size_t(nt_ + 1), 0.0);
  for (int b = 0; b < nt_; ++b)
    table->positionValues[std::size_t(b + 1)] =
        std::log10(std::max(b == 0 ? rt_.start : TimeEdge(b), 1e-30));
  table->positionVar.name = "time(log)";
  table->columnCount = nt_ + 1;
  table->dataRowCount = nr_;
  table->header[0] = "Rate density vs distance and time";
  table->header[1] = description;
  table->headerCount = 2;
  return 1;
}

int QZ_PointProc_Nonparam::BackgroundRateTable(QZ_MultiVarObj* table) {
  const int cols = 2 * nm_ + 2;
  if (!table || nt_ < 1 || !table->Allocate(cols, nt_)) return 0;
  double** c = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  for (int k = 0; k < nt_; ++k) {
    c[0][k] = (TimeEdge(k) + TimeEdge(k + 1)) / 2;
    for (int m = 0; m < nm_; ++m) {
      double sb = 0, sd = 0;
      for (int a = 0; a < nr_; ++a) {
        sb += double(measure_[std::size_t(a)]) * lam_[Index(a, k, m)];
        sd += (double(mu_) + lam_[Index(a, k, m)]) * measure_[std::size_t(a)];
      }
      c[1 + m][k] = sb;
      c[1 + nm_ + m][k] = sd;
    }
    c[cols - 1][k] = BT_;
  }
  v[0].Set(nt_, TimeEdge(0), TimeEdge(nt_), "Time", timeUnitText.c_str(), 1);
  for (int m = 0; m < nm_; ++m) {
    const double e0 = MagnitudeEdge(m), e1 = MagnitudeEdge(m + 1);
    v[1 + m].Set(nt_, 1e-6, 10000, EtasText("R_B(t)|m=%.1f-%.1f", e0, e1).c_str(), " ", 2);
    v[1 + nm_ + m].Set(nt_, 1e-6, 10000, EtasText("R_D(t)|m=%.1f-%.1f", e0, e1).c_str(), " ", 2);
  }
  v[cols - 1].Set(nt_, 1e-6, 10000, "R0_t", " ", 2);
  table->columnCount = cols;
  table->dataRowCount = nt_;
  table->header[0] = description;
  table->headerCount = 1;
  return 1;
}

int QZ_PointProc_Nonparam::DistanceRateTable(QZ_MultiVarObj* table) {
  if (!table || nr_ < 1 || !table->Allocate(nm_ + 1, nr_)) return 0;
  double** c = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  for (int a = 0; a < nr_; ++a) {
    c[0][a] = (DistanceEdge(a) + DistanceEdge(a + 1)) / 2;
    for (int m = 0; m < nm_; ++m) {
      double s = 0;
      for (int b = 0; b < nt_; ++b) s += double(lam_[Index(a, b, m)]) * width_[std::size_t(b)];
      c[m + 1][a] = s;
    }
  }
  v[0].Set(nr_, DistanceEdge(0), DistanceEdge(nr_), "distance", spaceUnitText.c_str(), 1);
  for (int m = 0; m < nm_; ++m)
    v[m + 1].Set(nr_, 1e-6, 10000, EtasText("R(r)|m=%.1f", MagnitudeEdge(m)).c_str(), " ", 2);
  table->columnCount = nm_ + 1;
  table->dataRowCount = nr_;
  table->header[0] = description;
  table->headerCount = 1;
  return 1;
}

int QZ_PointProc_Nonparam::MagnitudeDistributionTable(QZ_MultiVarObj* table) {
  if (!table || nm_ < 1 || !table->Allocate(2, nm_)) return 0;
  double** c = table->GetColumns();
  for (int m = 0; m < nm_; ++m)
    c[0][m] = (MagnitudeEdge(m) + MagnitudeEdge(m + 1)) / 2, c[1][m] = Nc_[std::size_t(m)];
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(nm_, rm_.start, rm_.end, "Magnitude", " ", 1);
  v[1].Set(nm_, 1e-6, 10000, "Number of events", " ", 2);
  table->columnCount = 2;
  table->dataRowCount = nm_;
  table->header[0] = description;
  table->headerCount = 1;
  return 1;
}

int QZ_PointProc_Nonparam::TriggeringProbabilityTable(QZ_MultiVarObj* table) {
  const int n = n_;
  if (!table || n < 1 || !table->Allocate(5, n)) return 0;
  double** c = table->GetColumns();
  double bare = 0, bg = 0;
  for (int j = 0; j < n; ++j) {
    c[0][j] = ev_[std::size_t(j)].t;
    c[1][j] = Om_[std::size_t(j)];
    if (j > 0) bare += Om_[std::size_t(j)], bg += 1.0 - Om_[std::size_t(j)];
    c[2][j] = j;
    c[3][j] = bare;
    c[4][j] = bg;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, EtasRoundUpOneDigit(T_), "time", timeUnitText.c_str(), 1);
  v[1].Set(n, 0, 1, "Omg", " ", 2);
  v[2].Set(n, 0, n, "N(Tot)", " ", 2);
  v[3].Set(n, 0, n, "N(Bare)", " ", 2);
  v[4].Set(n, 0, n, "N(B.G.)", " ", 2);
  table->columnCount = 5;
  table->dataRowCount = n;
  table->header[0] = "Omg: Probability being triggered";
  table->header[1] = description;
  table->header[2] = "START_TIME: " + FormatJulianDay(firstJulianDay_, 0);
  table->headerCount = 2;
  return 1;
}

int QZ_PointProc_Nonparam::MagnitudeFrequencyTable(QZ_MultiVarObj* table, float Mc) {
  if (!table || n_ < 1 || nm_ < 1) return 0;
  QZ_Range bins;
  const double step = std::min(rm_.step > 0 ? rm_.step : 0.1, 0.25);
  bins.Generate(rm_.start, rm_.end, step, 1.0, false, 1000);
  std::vector<float> m(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) m[std::size_t(i)] = float(ev_[std::size_t(i)].m);
  table->MagnitudeFrequencyColumns(m.data(), Om_.data(), n_, &bins, Mc);
  if (table->columnCount > 0) table->dataRowCount = table->GetVariables()[0].count;
  if (table->headerCount < QZ_MultiVarObj::kHeaderSlots)
    table->header[std::size_t(table->headerCount++)] = description;
  return 1;
}

int QZ_PointProc_Nonparam::PairDistanceTable(QZ_MultiVarObj* table) {
  if (!table || n_ < 1 || nr_ < 1) return 0;
  QZ_Range bins;
  const double f = rr_.multiplicative ? std::min(rr_.step, 1.2) : 1.2;
  bins.Generate(std::max(rr_.start, 1e-6), rr_.end, f > 1 ? f : 1.2, 1.0, true, 1000);
  bins.unit = spaceUnitText;
  table->PairDistanceColumns(D_.rows(), Om_.data(), n_, &bins);
  if (table->columnCount > 0) table->dataRowCount = table->GetVariables()[0].count;
  if (table->headerCount < QZ_MultiVarObj::kHeaderSlots)
    table->header[std::size_t(table->headerCount++)] = description;
  return 1;
}

int QZ_PointProc_Nonparam::MeanDistanceTable(QZ_MultiVarObj* table) {
  if (!table || n_ < 1 || nr_ < 1) return 0;
  auto factor = [](const QZ_Range& r) {
    const double s = r.multiplicative ? std::sqrt(r.step) : 1.2;
    return std::max(s, 1.2);
  };
  QZ_Range t, r;
  t.Generate(std::max(rt_.start, 1e-6), rt_.end, factor(rt_), 1.0, true, 1000);
  r.Generate(std::max(rr_.start, 1e-6), rr_.end, factor(rr_), 1.0, true, 1000);
  t.unit = timeUnitText, r.unit = spaceUnitText;
  table->MeanDistanceColumns(D_.rows(), w_.rows(), n_, &t, &r);
  if (table->columnCount > 0) table->dataRowCount = table->GetVariables()[0].count;
  if (table->headerCount < QZ_MultiVarObj::kHeaderSlots)
    table->header[std::size_t(table->headerCount++)] = description;
  return 1;
}
