// Rendering a map document with a layer of one million objects into a
// 2000 x 2000 picture, against the layer's own drawing of the same objects
// in the same run: the ratio is what the document adds (base map, order,
// group walk) on top of the layers. And the terrain of a map: a 2000 x 2000
// raster loaded from a 2000 x 2000 grid, coloured, painted and lit, against
// the machine's limit in the same run (a parallel pass that writes the
// raster and the picture once); the ratio is limit time / our time.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/DC.h"

namespace {

QGuiApplication* Gui() {
  static int argc = 1;
  static char name[] = "bench_mapapp";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return app;
}

QZ_Gmap* MakeLayer(int n) {
  auto* g = new QZ_Gmap("events.txt");
  g->header.fieldCount = 3;
  g->header.varCount = 1;
  g->header.posField = 0;
  g->header.varIndex[0] = 1;
  g->header.fields[1].type[0] = 'N';
  g->header.lower[0] = -1e10;
  g->header.upper[0] = 1e10;
  g->GetOptionRow(3)->value = 0;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lon(130, 140), lat(30, 40);
  for (int i = 0; i < n; ++i) {
    auto* o = new QZ_GeoObj(" ");
    o->position = QZ_XYZ(lon(rng), lat(rng), 0);
    const float v = 1;
    o->SetValues(&v, 1);
    g->AddObject(o);
  }
  return g;
}

struct Fixture {
  CTerrovaDoc doc;
  QZ_Gmap* layer = nullptr;
  Fixture() {
    Gui();
    layer = MakeLayer(1000000);
    doc.AddObject(layer);
    doc.GetBaseMap()->SetRange(130, 140, 30, 40, -100000, 0, 0, 0, -1);
    doc.GetBaseMap()->SetProjection(0, 135, 35);
    doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(2000, 2000));
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void Prepare(platform::DC& dc) {
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowExt(1, 1);
  dc.SetViewportExt(1, -1);
  dc.SetViewportOrg(0, 0);
}

double LayerDrawSeconds(Fixture& f, QImage& image) {
  image.fill(Qt::white);
  const auto t0 = std::chrono::steady_clock::now();
  platform::DC dc(&image);
  Prepare(dc);
  f.layer->Draw(dc, 0, 0, f.doc.GetBaseMap()->GetGeoProj(), f.doc.GetBaseMap()->Factor());
  dc.Close();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RenderMapDocument(benchmark::State& state) {
  Fixture& f = F();
  QImage image(2000, 2000, QImage::Format_RGB32);
  double layerSeconds = 0;
  int layerRuns = 0;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    layerSeconds += LayerDrawSeconds(f, image);
    ++layerRuns;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    image.fill(Qt::white);
    platform::DC dc(&image);
    Prepare(dc);
    benchmark::DoNotOptimize(f.doc.RenderMap(dc, 0, 0, 2000, 2000));
    dc.Close();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
  // Document rendering over the layer's own drawing of the same picture.
  if (layerRuns && layerSeconds > 0)
    state.counters["ratio_vs_layer_draw"] = (total / layerRuns) / (layerSeconds / layerRuns);
}

void BM_LayerDrawAlone(benchmark::State& state) {
  Fixture& f = F();
  QImage image(2000, 2000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    platform::DC dc(&image);
    Prepare(dc);
    benchmark::DoNotOptimize(
        f.layer->Draw(dc, 0, 0, f.doc.GetBaseMap()->GetGeoProj(), f.doc.GetBaseMap()->Factor()));
    dc.Close();
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}

// A 2000 x 2000 float grid over 130..140 E, 30..40 N with its header.
std::string TerrainFile() {
  static std::string stem;
  if (!stem.empty()) return stem + ".flt";
  stem = "/tmp/lv_bench_terrain_" + std::to_string(getpid());
  std::atexit([] {
    std::remove((stem + ".flt").c_str());
    std::remove((stem + ".hdr").c_str());
  });
  const int n = 2000;
  std::FILE* h = std::fopen((stem + ".hdr").c_str(), "wb");
  std::fprintf(h,
               "ncols %d\nnrows %d\nxllcorner 130\nyllcorner 30\ncellsize 0.005\n"
               "byteorder LSBFIRST\n",
               n, n);
  std::fclose(h);
  std::vector<float> row(n);
  std::FILE* f = std::fopen((stem + ".flt").c_str(), "wb");
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c)
      row[std::size_t(c)] = float(1500 * std::sin(c * 0.004) * std::cos(r * 0.003) + 1600);
    std::fwrite(row.data(), 4, std::size_t(n), f);
  }
  std::fclose(f);
  return stem + ".flt";
}

void BM_TerrainRender(benchmark::State& state) {
  Gui();
  CTerrovaDoc doc;
  doc.GetBaseMap()->SetRange(130, 140, 30, 40, -100000, 0, 0, 0, -1);
  doc.GetBaseMap()->SetProjection(0, 135, 35);
  doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(2000, 2000));
  if (!doc.AddFile(TerrainFile())) {
    state.SkipWithError("the terrain grid was not read");
    return;
  }
  int mw = 0, mh = 0;
  doc.GetBaseMap()->PixelSize(&mw, &mh);
  QImage image(mw, mh, QImage::Format_RGB32);
  int shift = 0;
  auto once = [&] {
    image.fill(Qt::white);
    platform::DC dc(&image);
    Prepare(dc);
    // A window that moves by one pixel reloads the raster every time.
    shift ^= 1;
    doc.SetRasterWindow(shift, 0, mw - shift, mh);
    doc.RenderMap(dc, 0, 0, mw, mh);
    dc.Close();
    doc.ShadeTerrain(image.bits(), image.width(), image.height(), long(image.bytesPerLine()), 4, 0,
                     0);
  };
  for (auto _ : state) once();
  auto seconds = [](auto&& f) {
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      f();
      best = std::min(best,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  };
  const double ours = seconds(once);
  std::vector<float> raster(std::size_t(mw) * mh);
  const double limit = seconds([&] {
    unsigned char* bits = image.bits();
    const long stride = long(image.bytesPerLine());
#pragma omp parallel for schedule(static)
    for (int y = 0; y < mh; ++y) {
      float* z = raster.data() + std::size_t(y) * mw;
      unsigned char* px = bits + y * stride;
      for (int x = 0; x < mw; ++x) {
        z[x] = float(x + y);
        px[4 * x] = px[4 * x + 1] = px[4 * x + 2] = std::uint8_t(x);
      }
    }
    benchmark::DoNotOptimize(raster.data());
  });
  state.counters["limit_ms"] = limit * 1e3;
  state.counters["ratio"] = limit / ours;
  state.counters["loads"] = doc.RasterLoads();
  state.SetItemsProcessed(state.iterations() * std::int64_t(mw) * mh);
}

}  // namespace

BENCHMARK(BM_TerrainRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LayerDrawAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMapDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
