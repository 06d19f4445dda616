// Rendering a map document with a layer of one million objects into a
// 2000 x 2000 picture, against the layer's own drawing of the same objects
// in the same run: the ratio is what the document adds (base map, order,
// group walk) on top of the layers.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <random>

#include "mapapp/BaseMap.h"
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

}  // namespace

BENCHMARK(BM_LayerDrawAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMapDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
