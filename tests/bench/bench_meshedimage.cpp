// Colouring one 50 m sheet (1600 x 1600 heights) of a meshed elevation
// image into its picture, by a palette table and by the default scale,
// beside the machine's limit in the same run: a plain loop that reads the
// same heights and writes one fixed colour per cell into the same picture
// (the memory traffic alone), its rows dealt out on the same OpenMP threads
// as the colouring's.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <cstdint>

#include "core/Palette.h"
#include "mapapp/GmapImgMeshed.h"
#include "mapapp/PaletteTable.h"
#include "maplayers/Dem.h"

namespace {

constexpr int kSide = 1600;

QZ_Dem& Sheet() {
  static QZ_Dem dem;
  static bool made = [] {
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = kSide, h.ny = kSide, h.x0 = 139, h.x1 = 140, h.y0 = 35.33f, h.y1 = 36;
    dem.Create(h);
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j)
        dem.GetGrid()[i][j] = (i + j) % 97 == 0
                                  ? -30000.0f
                                  : float(1500 + 1500 * std::sin(i * 0.01) * std::cos(j * 0.013));
    return true;
  }();
  (void)made;
  return dem;
}

QZ_PaletteTable Table() {
  QZ_PaletteTable t;
  for (int k = 0; k < 20; ++k)
    t.entries.push_back({k, static_cast<unsigned char>(10 * k), 100,
                         static_cast<unsigned char>(200 - 5 * k), 150.0 * (k + 1)});
  return t;
}

double PlainWriteMs(QZ_Dem& dem, QImage& out) {
  QElapsedTimer t;
  const int runs = 5;
  t.start();
  for (int r = 0; r < runs; ++r) {
    float** g = dem.GetGrid();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < kSide; ++i) {
      const float* src = g[kSide - 1 - i];
      auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(i));
      for (int j = 0; j < kSide; ++j) dst[j] = src[j] > -29990.0f ? 0xff336699u : 0u;
    }
    benchmark::DoNotOptimize(out.bits());
  }
  return t.nsecsElapsed() / 1e6 / runs;
}

void BM_ColourSheet(benchmark::State& state) {
  QZ_Dem& dem = Sheet();
  const QZ_PaletteTable table = state.range(0) ? Table() : QZ_PaletteTable();
  QZ_Pal1C scale;
  scale.SetName("H, m");
  scale.Set(0, 3000, 20, 240, 5);
  QImage out(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  const double peer = PlainWriteMs(dem, out);
  QZ_GmapImg_Meshed::ColourGrid(dem, table, scale, out);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    QZ_GmapImg_Meshed::ColourGrid(dem, table, scale, out);
    benchmark::DoNotOptimize(out.bits());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["plain_write_ms"] = peer;
  state.counters["ratio_to_plain"] = ours / peer;
}
// Arg 1: by a 20-entry palette table; 0: by the default scale.
BENCHMARK(BM_ColourSheet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
