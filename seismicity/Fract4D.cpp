// Space-time correlation: the pair table and the counting of N(r,t), the
// time-independent expectation Nr_mean(r) and the derived C, G, N_sum and R.
#include "seismicity/Fract4D.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/Log.h"

namespace {
// Per-thread counts of one counting pass.
struct Fract4DCounts {
  std::vector<std::int64_t> grid;  // [delay bin * kMaxBins + distance bin]
  std::vector<std::int64_t> near;  // [distance bin]
  void Reset() {
    grid.assign(std::size_t(QZ_Fract_4D::kMaxBins) * QZ_Fract_4D::kMaxBins, 0);
    near.assign(QZ_Fract_4D::kMaxBins, 0);
  }
};
}  // namespace

QZ_Fract_4D::QZ_Fract_4D(int count, const double* tt, const double* m, const double* xx,
                         const double* yy, const double* zz) {
  nGrid.name = "N(r,t)", cGrid.name = "C(r,t)", gGrid.name = "G(r,t)";
  nrMeanVar.name = "Nr_mean(r)", ntSumVar.name = "Nt_sum(t)", rVar.name = "R(t)";
  rVar.unit = "km";
  if (count != 0) SetData(count, tt, m, xx, yy, zz);
  rMax = 25.0f;
  tMax = 50.0f;
  nR = nT = 20;
}

QZ_Fract_4D::~QZ_Fract_4D() = default;

bool QZ_Fract_4D::Passes(int i, int sign, float threshold) const {
  if (sign == 0 || !mag) return true;
  const double m = mag[i];
  return sign > 0 ? m >= threshold : m <= threshold;
}

int QZ_Fract_4D::SetData(int count, const double* tt, const double* m, const double* xx,
                         const double* yy, const double* zz) {
  n = 0;
  t = tt, mag = m, x = xx, y = yy, z = yy ? zz : nullptr;
  dims = !xx ? 0 : !yy ? 1 : !z ? 2 : 3;
  tMin = xMin = yMin = zMin = 1e10;
  tMaxData = xMax = yMax = zMax = -1e10;
  // Without events there is no grid: the results of earlier events go too.
  auto forget = [this] {
    for (QZ_OwnedTable2D* g : {&N, &C, &G}) g->Clear();
    NrMean.clear(), NtSum.clear(), R.clear();
    for (QZ_Var2D* v : {&nGrid, &cGrid, &gGrid})
      v->Attach(v->name.c_str(), " ", nullptr, nullptr, 0, 0, 0, 0, 1, 1, 0, 0);
    for (QZ_Var1D* v : {&nrMeanVar, &ntSumVar, &rVar})
      v->Attach(v->name.c_str(), " ", nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0);
    mainCount = otherCount = 0;
    return 0;
  };
  if (count <= 0 || !tt || !xx) {
    D.reset(), dSize = 0;
    return forget();
  }
  if (count > kMaxEvents) {
    D.reset(), dSize = 0;
    platform::Log(platform::LogLevel::Warning,
                  "space-time correlation: %d events are more than the %d a pair table is made "
                  "for",
                  count, kMaxEvents);
    return forget();
  }
  if (N.Empty()) {
    N.Make(kMaxBins, kMaxBins);
    C.Make(kMaxBins, kMaxBins);
    G.Make(kMaxBins, kMaxBins);
    NrMean.assign(kMaxBins, 0.0);
    NtSum.assign(kMaxBins, 0.0);
    R.assign(kMaxBins, 0.0);
  }
  for (int i = 0; i < count; ++i) {
    tMin = std::min(tMin, tt[i]), tMaxData = std::max(tMaxData, tt[i]);
    xMin = std::min(xMin, xx[i]), xMax = std::max(xMax, xx[i]);
    if (y) yMin = std::min(yMin, y[i]), yMax = std::max(yMax, y[i]);
    if (z) zMin = std::min(zMin, z[i]), zMax = std::max(zMax, z[i]);
  }
  // The table of an earlier window of the same size is written over.
  const std::size_t need = std::size_t(count) * std::size_t(count);
  if (dSize != need) {
    D.reset(), dSize = 0;
    D.reset(new (std::nothrow) float[need]);
    if (!D) {
      platform::Log(platform::LogLevel::Warning,
                    "space-time correlation: no memory for the pair table of %d events", count);
      return forget();
    }
    dSize = need;
  }
  n = count;
  // Row r: the distances to the earlier events (columns c < r), 0 on the
  // diagonal, the delays to the later ones (c > r); each row is written by
  // one thread, front to back.
  const std::int64_t rows = n;
  float* d = D.get();
  const double *X = x, *Y = y, *Z = z, *T = t;
  const int k = dims;
#pragma omp parallel for schedule(dynamic, 16) if (rows >= 256)
  for (std::int64_t r = 0; r < rows; ++r) {
    float* row = d + r * rows;
    const double xr = X[r], yr = k > 1 ? Y[r] : 0.0, zr = k > 2 ? Z[r] : 0.0, tr = T[r];
    if (k == 1) {
      for (std::int64_t c = 0; c < r; ++c) row[c] = float(std::fabs(X[c] - xr));
    } else if (k == 2) {
      for (std::int64_t c = 0; c < r; ++c) {
        const double dx = X[c] - xr, dy = Y[c] - yr;
        row[c] = float(std::sqrt(dx * dx + dy * dy));
      }
    } else {
      for (std::int64_t c = 0; c < r; ++c) {
        const double dx = X[c] - xr, dy = Y[c] - yr, dz = Z[c] - zr;
        row[c] = float(std::sqrt(dx * dx + dy * dy + dz * dz));
      }
    }
    row[r] = 0.0f;
    for (std::int64_t c = r + 1; c < rows; ++c) row[c] = float(std::fabs(T[c] - tr));
  }
  return 1;
}

int QZ_Fract_4D::Compute() {
  if (!D || n <= 0) return 0;
  const int bR = std::clamp(nR, 1, kMaxBins), bT = std::clamp(nT, 1, kMaxBins);
  nR = bR, nT = bT;
  const float dr = rMax / float(bR), dt = tMax / float(bT);
  const double T = t[n - 1] - t[0];
  // Which events act as main events and which are counted.
  std::vector<unsigned char> isMain(static_cast<std::size_t>(n)),
      isOther(static_cast<std::size_t>(n));
  mainCount = otherCount = 0;
  for (int i = 0; i < n; ++i) {
    isMain[std::size_t(i)] = PassesMain(i);
    isOther[std::size_t(i)] = PassesOther(i);
    mainCount += isMain[std::size_t(i)];
    otherCount += isOther[std::size_t(i)];
  }
  // Row i holds the distances of the pairs (c, i), c < i: for a main event c
  // the later event i counts in the grid and in Nr_mean, for a main event i
  // the earlier event c counts in Nr_mean only.
  Fract4DCounts total;
  total.Reset();
  const std::int64_t rows = n;
  const float* d = D.get();
  const double* tt = t;
  const unsigned char *M = isMain.data(), *O = isOther.data();
  const bool usable = dr > 0 && dt > 0 && std::isfinite(dr) && std::isfinite(dt);
#pragma omp parallel if (rows >= 256 && usable)
  {
    Fract4DCounts local;
    local.Reset();
    std::int64_t* grid = local.grid.data();
    std::int64_t* near = local.near.data();
#pragma omp for schedule(dynamic, 16) nowait
    for (std::int64_t i = 1; i < rows; ++i) {
      if (!usable) continue;
      const float* row = d + i * rows;
      const bool laterMain = M[i], laterOther = O[i];
      const double ti = tt[i];
      for (std::int64_t c = 0; c < i; ++c) {
        const bool a = M[c] && laterOther, b = laterMain && O[c];
        if (!a && !b) continue;
        const int bin = int(row[c] / dr);
        if (bin >= bR) continue;
        near[bin] += int(a) + int(b);
        if (a) {
          const double delay = (ti - tt[c]) / dt;
          if (delay >= 0 && delay < bT) ++grid[std::int64_t(delay) * kMaxBins + bin];
        }
      }
    }
#pragma omp critical(fract4d_reduce)
    {
      for (std::size_t k = 0; k < total.grid.size(); ++k) total.grid[k] += local.grid[k];
      for (std::size_t k = 0; k < total.near.size(); ++k) total.near[k] += local.near[k];
    }
  }
  double **Nr = N.Rows(), **Cr = C.Rows(), **Gr = G.Rows();
  for (int a = 0; a < kMaxBins; ++a)
    for (int b = 0; b < kMaxBins; ++b) Nr[a][b] = Cr[a][b] = Gr[a][b] = 0.0;
  std::fill(NrMean.begin(), NrMean.end(), 0.0);
  std::fill(NtSum.begin(), NtSum.end(), 0.0);
  std::fill(R.begin(), R.end(), 0.0);
  // A span of no time (one event, or all at one time) has no rate: the
  // expectation stays 0.
  const double nd = double(n), dtd = double(dt), drd = double(dr);
  double S = 0;
  for (int b = 0; b < bR; ++b) {
    NrMean[std::size_t(b)] = T > 0 ? double(total.near[std::size_t(b)]) / (nd * T) : 0.0;
    S += drd * NrMean[std::size_t(b)];
  }
  for (int a = 0; a < bT; ++a) {
    double sum = 0;
    for (int b = 0; b < bR; ++b) {
      Nr[a][b] = double(total.grid[std::size_t(a) * kMaxBins + std::size_t(b)]) / (dtd * nd);
      sum += drd * Nr[a][b];
    }
    NtSum[std::size_t(a)] = sum;
    const double excess = sum - S;
    double r = 0;
    for (int b = 0; b < bR; ++b) {
      Cr[a][b] = Nr[a][b] - NrMean[std::size_t(b)];
      // No excess events at this delay: no density of them either.
      Gr[a][b] = excess != 0 ? Cr[a][b] / excess : 0.0;
      r += drd * (drd * b) * Gr[a][b];
    }
    R[std::size_t(a)] = r;
  }
  nGrid.Attach("N(r,t)", " ", Nr, nullptr, bT, bR, 0, 1.0, -1.0, 1.0, 0, 0);
  cGrid.Attach("C(r,t)", " ", Cr, nullptr, bT, bR, 0, 1.0, -1.0, 1.0, 0, 0);
  gGrid.Attach("G(r,t)", " ", Gr, nullptr, bT, bR, 0, 1.0, -1.0, 1.0, 0, 0);
  nrMeanVar.Attach("Nr_mean(r)", " ", NrMean.data(), nullptr, bR, 0, 1.0, -1.0, 1.0, 0, 0);
  ntSumVar.Attach("Nt_sum(t)", " ", NtSum.data(), nullptr, bT, 0, 1.0, -1.0, 1.0, 0, 0);
  rVar.Attach("R(t)", "km", R.data(), nullptr, bT, 0, 1.0, -1.0, 1.0, 0, 0);
  for (QZ_Var2D* v : {&nGrid, &cGrid, &gGrid}) v->UpdateDisplay(true);
  for (QZ_Var1D* v : {&nrMeanVar, &ntSumVar, &rVar}) v->UpdateDisplay(true, false);
  return 1;
}
