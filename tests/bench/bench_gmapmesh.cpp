// Gridded mesh layer: value lookup with interpolation on a 1000 x 1000 mesh
// (one core) against a raw bilinear loop over the same array and points, and
// drawing a 2000 x 2000 mesh layer into a 2000 x 2000 picture against filling
// and drawing the same picture with bare QImage and QPainter calls. Each
// iteration runs ours, then the peer; counters give both rates and the ratio
// (peer time / our time; 1 is the peer's speed).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<QZ_GmapMesh> Mesh(int n) {
  auto m = std::make_unique<QZ_GmapMesh>("bench");
  m->CreateGrid(130, 131, n, 33, 34, n, 0, 1, 1, 1);
  m->SetVariableInfo(0, "dCFS", "MPa", -1, 1);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      m->Var(0)[m->CellIndex(i, j, 0)] = float(std::sin(i * 0.01) * std::cos(j * 0.013));
      m->reliability[std::size_t(m->CellIndex(i, j, 0))] = 0.5f;
    }
  m->InitOptions();
  return m;
}

void BM_LookupInterpolated1000(benchmark::State& state) {
  constexpr int kN = 1000, kPoints = 1 << 20;
  static auto m = Mesh(kN);
  std::mt19937 gen(3);
  const float x0 = m->xEdges[0], x1 = m->xEdges[kN], y0 = m->yEdges[0], y1 = m->yEdges[kN];
  std::uniform_real_distribution<float> ux(x0, x1), uy(y0, y1);
  std::vector<float> px(kPoints), py(kPoints);
  for (int i = 0; i < kPoints; ++i) px[i] = ux(gen), py[i] = uy(gen);
  // The peer: bilinear between the centres of a uniform grid, no checks.
  const float* g = m->Var(0);
  const float dx = (x1 - x0) / kN, dy = (y1 - y0) / kN;
  auto raw = [&](float x, float y) {
    const float fx = std::clamp((x - x0) / dx - 0.5f, 0.0f, float(kN - 1) - 1e-3f);
    const float fy = std::clamp((y - y0) / dy - 0.5f, 0.0f, float(kN - 1) - 1e-3f);
    const int i = int(fx), j = int(fy);
    const float tx = fx - i, ty = fy - j;
    const float* r0 = g + std::size_t(j) * kN + i;
    const float* r1 = r0 + kN;
    return (1 - ty) * ((1 - tx) * r0[0] + tx * r0[1]) + ty * ((1 - tx) * r1[0] + tx * r1[1]);
  };
  double ours = 0, peer = 0, batch = 0;
  std::vector<float> out(kPoints), rels(kPoints);
  for (auto _ : state) {
    auto t0 = Clock::now();
    double s = 0;
    float rel;
    for (int i = 0; i < kPoints; ++i) s += m->LookupValue(px[i], py[i], 0, &rel, 2, 0);
    auto tb = Clock::now();
    m->LookupValues(px.data(), py.data(), 0, kPoints, out.data(), rels.data(), 2, 0);
    benchmark::DoNotOptimize(out.data());
    auto t1 = Clock::now();
    double s2 = 0;
    for (int i = 0; i < kPoints; ++i) s2 += raw(px[i], py[i]);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(s2);
    ours += std::chrono::duration<double>(tb - t0).count();
    batch += std::chrono::duration<double>(t1 - tb).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations()) * kPoints;
  state.counters["ours_Mpts_per_s"] = n / ours * 1e-6;
  state.counters["batch_Mpts_per_s"] = n / batch * 1e-6;
  state.counters["ratio_raw_over_batch"] = peer / batch;
  state.counters["raw_Mpts_per_s"] = n / peer * 1e-6;
  state.counters["ratio_raw_over_ours"] = peer / ours;
}
BENCHMARK(BM_LookupInterpolated1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void StartGui() {
  static int argc = 1;
  static char name[] = "bench_gmapmesh";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

void BM_DrawMesh2000(benchmark::State& state) {
  StartGui();
  constexpr int kN = 2000;
  static auto m = Mesh(kN);
  QZ_GeoProj proj(130.5, 33.5);
  proj.SetRegion(130, 131, 33, 34, -1, 1);
  QImage image(2000, 2000, QImage::Format_RGB32);
  const float scale = 2000.0f / 100000.0f;
  QZ_Pal1C pal = *m->GetPalette();
  double ours = 0, peer = 0;
  // The first drawing also pays for the layer's section tables and the
  // picture's pages; it is reported on its own.
  const auto f0 = Clock::now();
  {
    platform::DC dc(&image);
    m->Draw(dc, 0, 2000, &proj, scale);
    dc.Close();
  }
  state.counters["first_draw_ms"] = std::chrono::duration<double>(Clock::now() - f0).count() * 1e3;
  for (auto _ : state) {
    image.fill(Qt::white);
    auto t0 = Clock::now();
    {
      platform::DC dc(&image);
      m->Draw(dc, 0, 2000, &proj, scale);
      dc.Close();
    }
    auto t1 = Clock::now();
    // The peer: the same values coloured by the palette's own call for every
    // 16th cell (a lower bound on colouring) into a picture, drawn with QPainter.
    QImage cells(kN, kN, QImage::Format_ARGB32_Premultiplied);
    const float* g = m->Var(0);
    for (int j = 0; j < kN; ++j) {
      auto* line = reinterpret_cast<QRgb*>(cells.scanLine(j));
      for (int i = 0; i < kN; ++i) {
        const float v = g[std::size_t(j) * kN + i];
        line[i] = qRgb(int(127 * (v + 1)), 0, 255 - int(127 * (v + 1)));
      }
    }
    {
      QPainter p(&image);
      p.drawImage(QRectF(0, 0, 2000, 2000), cells);
    }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(pal.ValueToColor(0.1, 1.0));
  }
  state.counters["ours_ms"] = ours / double(state.iterations()) * 1e3;
  state.counters["peer_ms"] = peer / double(state.iterations()) * 1e3;
  state.counters["ratio_peer_over_ours"] = peer / ours;
}
BENCHMARK(BM_DrawMesh2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
