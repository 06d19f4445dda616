// The map program's files of the space-time correlation: the pair table as a
// LEM grid and the rate table as PSDATA01 text.
#include <algorithm>
#include <cstdint>

#include "maplayers/Dem.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "seismicity/Fract4D.h"

int QZ_Fract_4D::SaveSpaceTimeDistributionLem(const std::string& path) {
  if (path.empty() || !HasPairTable() || n <= 0) return 0;
  if (n > 32767) {
    platform::Log(platform::LogLevel::Warning,
                  "%s: %d events are more than the columns of a LEM grid", path.c_str(), n);
    return 0;
  }
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 2;
  h.nx = h.ny = std::int16_t(n);
  h.step = 1;
  h.scale = 1.0f;
  h.y0 = 0, h.x0 = 0, h.y1 = 90, h.x1 = 90;
  h.vmin = 0, h.vmax = 5000;
  h.frameCount = 1;
  h.bands = 1;
  QZ_Dem grid;
  if (!grid.Create(h)) {
    platform::MessageBox::Show("Can not allocate enough memory!!");
    return 0;
  }
  // Every row is filled, the last ones too: right of the diagonal the delay
  // in thousandths of tMax, left of it the distance in thousandths of rMax.
  const double kt = 1000.0 / tMax, kr = 1000.0 / rMax;
  float** cells = grid.GetGrid();
  const std::int64_t rows = n;
  const float* d = D.get();
#pragma omp parallel for schedule(static) if (rows >= 512)
  for (std::int64_t i = 0; i < rows; ++i) {
    float* out = cells[i];
    const float* in = d + i * rows;
    for (std::int64_t j = 0; j < i; ++j) out[j] = float(std::min(double(in[j]) * kr, 5000.0));
    out[i] = 0.0f;
    for (std::int64_t j = i + 1; j < rows; ++j)
      out[j] = float(std::min(double(in[j]) * kt, 5000.0));
  }
  // Every cell lies in 0 .. 5000: 16-bit values over the declared range.
  return grid.WriteLemShorts(path, false);
}

int QZ_Fract_4D::SaveRateSeriesPs0(const std::string& path) {
  if (path.empty() || !HasNGrid() || n <= 0 || !t) return 0;
  platform::AtomicFile f;
  if (!f.Open(path, "w")) return 0;
  const int bR = std::clamp(nR, 1, kMaxBins), bT = std::clamp(nT, 1, kMaxBins);
  const double dr = rMax / bR, dt = tMax / bT;
  f.Printf("PSDATA01 Nr:%d Nt:%d Ndata:%d T(%f:%f)\n", bR, bT, n, t[0], t[n - 1]);
  f.Printf("SAMPLES %d\n", bT);
  f.Printf("Time\tR(t)\tN_sum(t)\tN_near(n)");
  for (int a = 0; a < bR; ++a) f.Printf("\t%f", (a + 1) * dr);
  f.Printf("\n");
  double** g = N.Rows();
  for (int i = 0; i < bT; ++i) {
    f.Printf("%f\t%f\t%f", (i + 1) * dt, R[std::size_t(i)], NtSum[std::size_t(i)]);
    for (int a = 0; a < bR; ++a) f.Printf("\t%f", g[i][a]);
    f.Printf("\n");
  }
  return f.Commit() ? 1 : 0;
}
