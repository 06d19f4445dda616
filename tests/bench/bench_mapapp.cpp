// Rendering a map document with a layer of one million objects into a
// 2000 x 2000 picture, against the layer's own drawing of the same objects
// in the same run: the ratio is what the document adds (base map, order,
// group walk) on top of the layers. And the terrain of a map: a 2000 x 2000
// and a 1600 x 1000 raster loaded from a 2000 x 2000 grid, coloured,
// painted and lit (mean of the runs, best_ms the best), against the
// machine's limit in the same run (a parallel pass that writes the raster
// and the picture once); the ratio is limit time / our best time.
// And the redraw of a map view (1600 x 1000) of a one-million-event
// catalogue over a 5000 x 5000 elevation model from per-layer cached
// pictures: the cold redraw after a zoom to a new level (terrain resampled
// and shaded, catalogue placed and drawn; no raster cached), pans within and
// beyond the pictures' margins and a layer toggle, best and worst of the
// repeats, against the machine's limit measured in the same run (one
// parallel pass reading the whole grid and writing the picture once:
// ratio_limit_* = limit / ours) and against the view's former redraw (the
// whole document rendered into one picture: ratio_* = former / ours).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QProcess>
#include <QString>
#include <omp.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mapapp/BaseMap.h"
#include "mapapp/FractalMeasures.h"
#include "core/DateTime.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapPictures.h"
#include "mapapp/TerrainMesh.h"
#include "maplayers/Dem.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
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

// The terrain of a map of about range(0) x range(1) pixels: 130..140 E from
// 30 N, the northern edge where the map takes that shape (the grid's rows
// beyond it are not shown).
void BM_TerrainRender(benchmark::State& state) {
  Gui();
  CTerrovaDoc doc;
  const int wantW = int(state.range(0)), wantH = int(state.range(1));
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetRange(130, 140, 30, 40, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 135, 35);
  bm->SetScale(bm->FitScale(wantW, wantH));
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  if (double(mw) / mh < 0.99 * wantW / wantH) {
    const double north = 30 + 10.0 * (double(mw) / mh) * wantH / wantW;
    bm->SetRange(130, 140, 30, north, -100000, 0, 0, 0, -1);
    bm->SetProjection(0, 135, 35);
    bm->SetScale(bm->FitScale(wantW, wantH));
  }
  if (!doc.AddFile(TerrainFile())) {
    state.SkipWithError("the terrain grid was not read");
    return;
  }
  bm->PixelSize(&mw, &mh);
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
  state.counters["best_ms"] = ours * 1e3;
  state.counters["limit_ms"] = limit * 1e3;
  state.counters["ratio"] = limit / ours;
  state.counters["loads"] = doc.RasterLoads();
  state.counters["w"] = mw;
  state.counters["h"] = mh;
  state.SetItemsProcessed(state.iterations() * std::int64_t(mw) * mh);
}

// n events 30 s apart from 2000-01-01, uniform over 130..139.8 E, 30..40 N
// at 10 km, each magnitude drawn by mag(u, rng) after its position.
template <class Magnitude>
std::vector<QZ_EqEvent> BenchEvents(std::size_t n, unsigned seed, Magnitude mag) {
  std::vector<QZ_EqEvent> ev(n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (std::size_t i = 0; i < ev.size(); ++i) {
    QZ_EqEvent& e = ev[i];
    int y, mo, d, h, mi;
    float sec;
    JulianDayToDate(2451544.5 + double(i) * 30.0 / 86400.0, y, mo, d, h, mi, sec, 0);
    e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = std::round(sec);
    e.latitude = 30 + 10 * u(rng), e.longitude = 130 + 9.8 * u(rng);
    e.depth = 10, e.magnitude = mag(u, rng);
  }
  return ev;
}

// An EQT catalogue of `events` events (one million by default) over
// 130..139.8 E, 30..40 N, 30 s apart.
std::string CatalogueFile(int events = 1000000) {
  static std::vector<std::string> paths;
  const std::string path = "/tmp/lv_bench_map_quakes_" + std::to_string(getpid()) + "_" +
                           std::to_string(events) + ".eqt";
  for (const std::string& p : paths)
    if (p == path) return p;
  if (paths.empty())
    std::atexit([] {
      for (const std::string& p : paths) std::remove(p.c_str());
    });
  paths.push_back(path);
  const std::vector<QZ_EqEvent> ev = BenchEvents(
      std::size_t(events), 11, [](auto& u, auto& rng) { return float(1 + 4 * u(rng) * u(rng)); });
  QZ_EqtWriteOptions o;
  QZ_EqCatalogue::WriteEqt(path, ev, o);
  return path;
}

// A 5000 x 5000 float grid over 130..140 E, 30..40 N.
std::string LargeTerrainFile() {
  static std::string stem;
  if (!stem.empty()) return stem + ".flt";
  stem = "/tmp/lv_bench_dem5000_" + std::to_string(getpid());
  std::atexit([] {
    std::remove((stem + ".flt").c_str());
    std::remove((stem + ".hdr").c_str());
  });
  const int n = 5000;
  std::FILE* h = std::fopen((stem + ".hdr").c_str(), "wb");
  std::fprintf(h,
               "ncols %d\nnrows %d\nxllcorner 130\nyllcorner 30\ncellsize 0.002\n"
               "byteorder LSBFIRST\n",
               n, n);
  std::fclose(h);
  std::vector<float> row(n);
  std::FILE* f = std::fopen((stem + ".flt").c_str(), "wb");
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c)
      row[std::size_t(c)] = float(1500 * std::sin(c * 0.0016) * std::cos(r * 0.0012) + 1600);
    std::fwrite(row.data(), 4, std::size_t(n), f);
  }
  std::fclose(f);
  return stem + ".flt";
}

// The view of the map: 1600 x 1000 pixels at 96 dpi, the whole map fitted.
struct ViewFixture {
  CTerrovaDoc doc;
  QZ_MapPictures pictures;
  QZ_Gmap* small = nullptr;
  int w = 1600, h = 1000, dpi = 96, ox = 0, oy = 0;
  bool ok = false;
  QZ_GmapPs_EQ* quakes = nullptr;
  explicit ViewFixture(int events = 1000000) {
    Gui();
    doc.GetBaseMap()->SetRange(130, 140, 30, 40, -100000, 0, 0, 0, -1);
    doc.GetBaseMap()->SetProjection(0, 135, 35);
    if (!doc.AddFile(LargeTerrainFile())) return;
    quakes = new QZ_GmapPs_EQ(CatalogueFile(events), "quakes");
    if (!quakes->ReadFile(0)) return;
    doc.AddObject(quakes);
    small = MakeLayer(1000);  // a small layer the user turns on and off
    doc.AddObject(small);
    // Three sections across the map, drawn over the object maps (the map
    // has its built-in layers too).
    for (int k = 0; k < 3; ++k)
      doc.AddSection(doc.GetProjection(), 131, 32 + 3 * k, 139, 33 + 3 * k, 20000, -20000, 90, 1);
    Fit();
    ok = true;
  }
  double K() const { return 2540.0 / dpi; }
  void Fit() {
    CBaseMap* bm = doc.GetBaseMap();
    bm->SetScale(bm->FitScale(int((w - 20) * K()), int((h - 20) * K())));
    int mw = 0, mh = 0;
    bm->PixelSize(&mw, &mh);
    ox = int(std::lround((w - mw / K()) / 2));
    oy = int(std::lround((h - mh / K()) / 2));
  }
  void Zoom(double factor) {
    CBaseMap* bm = doc.GetBaseMap();
    const double before = bm->Factor();
    bm->SetScale(bm->GetScale() / factor);
    const double k = bm->Factor() / before;
    ox = int(std::lround(w / 2 - (w / 2 - ox) * k));
    oy = int(std::lround(h / 2 - (h / 2 - oy) * k));
  }
  // The view's former redraw: the whole document into one picture.
  QImage Former() {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(ox, oy);
      int mw = 0, mh = 0;
      doc.GetBaseMap()->PixelSize(&mw, &mh);
      const double k = K();
      const int left = int(std::max(0, -ox) * k), top = int(std::max(0, -oy) * k);
      doc.SetRasterWindow(left, top, std::min(mw, int((w - ox) * k)) - left,
                          std::min(mh, int((h - oy) * k)) - top);
      doc.RenderMap(dc, 0, 0, mw, mh);
      dc.Close();
    }
    doc.ShadeTerrain(image.bits(), w, h, long(image.bytesPerLine()), 4, ox, oy, K());
    return image;
  }
  QImage Ours() { return pictures.Compose(doc, w, h, ox, oy, dpi, dpi); }
};

template <class F>
double BestMs(int runs, F&& f) {
  double best = 1e30;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Best and worst of repeated timings (the machine is shared: the spread
// tells how far to trust the best).
struct Timing {
  double best = 1e30, worst = 0, median = 0;
};
template <class F>
Timing Time(int runs, F&& f) {
  Timing t;
  std::vector<double> all;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    t.best = std::min(t.best, ms), t.worst = std::max(t.worst, ms);
    all.push_back(ms);
  }
  if (!all.empty()) {
    std::sort(all.begin(), all.end());
    const std::size_t m = all.size() / 2;
    t.median = all.size() % 2 ? all[m] : (all[m - 1] + all[m]) / 2;
  }
  return t;
}

// Best, median and worst of timings taken one by one.
Timing Spread(std::vector<double> all) {
  Timing t;
  if (all.empty()) return t;
  std::sort(all.begin(), all.end());
  t.best = all.front(), t.worst = all.back();
  const std::size_t m = all.size() / 2;
  t.median = all.size() % 2 ? all[m] : (all[m - 1] + all[m]) / 2;
  return t;
}

// The machine's limit for a redraw after a zoom: one parallel pass that
// reads every height of the 5000 x 5000 grid once and writes the view's
// picture once (what any redraw that looks at the whole elevation model
// must at least move through memory).
double LimitMs(ViewFixture& v) {
  QZ_GmapTerrain* t =
      dynamic_cast<QZ_GmapTerrain*>(v.doc.Layers(CTerrovaDoc::kTerrain).at(0).layer.get());
  QZ_Dem* grid = t && t->TileCount() > 0 ? t->Tile(0) : nullptr;
  if (!grid || !grid->GetHeights()) return 0;
  const float* z = grid->GetHeights();
  const std::int64_t cells = std::int64_t(grid->GetColumnCount()) * grid->GetRowCount();
  QImage out(v.w, v.h, QImage::Format_RGB32);
  uchar* bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  const int rows = v.h;
  return BestMs(5, [&] {
    float sum = 0;
#pragma omp parallel reduction(+ : sum)
    {
      const int k = omp_get_thread_num(), team = omp_get_num_threads();
      const std::int64_t from = cells * k / team, to = cells * (k + 1) / team;
      float s = 0;
      for (std::int64_t i = from; i < to; ++i) s += z[i];
      sum += s;
      for (int y = rows * k / team; y < rows * (k + 1) / team; ++y)
        std::memset(bits + qsizetype(y) * stride, int(s) & 0xFF, std::size_t(stride));
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bits);
  });
}

void BM_MapViewRedraw(benchmark::State& state) {
  static ViewFixture v;
  if (!v.ok) {
    state.SkipWithError("the catalogue or the elevation model was not read");
    return;
  }
  double formerMs = 0, rebuildMs = 0, sideBySideMs = 0, warmMs = 0, formerZoomMs = 0;
  double zoomedFormerMs = 0, zoomedWarmMs = 0;
  Timing cold, coldSideBySide, toggle, pan, panFar;
  int loadsBefore = 0, loadsAfter = 0, coldRuns = 0;
  for (auto _ : state) {
    v.Fit();
    v.Former();  // the raster of this view is loaded once for both ways
    formerMs = BestMs(3, [&] { v.Former(); });
    // Every picture drawn again, the raster of the pictures' window kept.
    v.pictures.parallel = false;
    v.pictures.Clear();
    v.Ours();
    rebuildMs = BestMs(3, [&] {
      v.pictures.Clear();
      v.Ours();
    });
    // The same, the changed steps drawn side by side (not the default).
    v.pictures.parallel = true;
    sideBySideMs = BestMs(3, [&] {
      v.pictures.Clear();
      v.Ours();
    });
    v.pictures.parallel = false;
    v.Ours();
    warmMs = BestMs(5, [&] { v.Ours(); });
    toggle = Time(6, [&] {
      v.small->SetVisible(!v.small->IsVisible());
      v.Ours();
    });
    v.small->SetVisible(1);
    v.Ours();
    // A pan within the pictures' margins, and one beyond them (every step
    // drawn again, the raster reloaded for the new window).
    int dir = 1;
    pan = Time(6, [&] {
      v.ox += 60 * dir, v.oy += 40 * dir;
      dir = -dir;
      v.Ours();
    });
    panFar = Time(4, [&] {
      v.ox += 700 * dir;
      dir = -dir;
      v.Ours();
    });
    // The cold redraw: a new zoom level, so the terrain is resampled and
    // shaded and the catalogue placed and drawn again; levels alternate, so
    // no raster is ever cached.
    int zin = 1;
    loadsBefore = v.doc.RasterLoads();
    cold = Time(6, [&] {
      v.Zoom(zin ? 1.25 : 0.8);
      zin ^= 1;
      v.Ours();
    });
    loadsAfter = v.doc.RasterLoads();
    coldRuns = 6;
    // The same with the changed steps drawn side by side.
    v.pictures.parallel = true;
    coldSideBySide = Time(4, [&] {
      v.Zoom(zin ? 1.25 : 0.8);
      zin ^= 1;
      v.Ours();
    });
    v.pictures.parallel = false;
    formerZoomMs = BestMs(4, [&] {
      v.Zoom(zin ? 1.25 : 0.8);
      zin ^= 1;
      v.Former();
    });
    // Zoomed in four times: most events lie outside the view.
    v.Fit();
    v.Zoom(4);
    v.Former();
    zoomedFormerMs = BestMs(3, [&] { v.Former(); });
    v.Ours();
    zoomedWarmMs = BestMs(5, [&] { v.Ours(); });
  }
  const double limitMs = LimitMs(v);
  // Each step alone after a zoom (the terrain raster reloaded once), on a
  // picture of the view's size.
  v.Fit();
  v.Zoom(1.25);
  {
    int mw = 0, mh = 0;
    v.doc.GetBaseMap()->PixelSize(&mw, &mh);
    const double k = v.K();
    const int left = int(std::max(0, -v.ox) * k), top = int(std::max(0, -v.oy) * k);
    v.doc.SetRasterWindow(left, top, std::min(mw, int((v.w - v.ox) * k)) - left,
                          std::min(mh, int((v.h - v.oy) * k)) - top);
  }
  for (const QZ_RenderStep& step : v.doc.RenderSteps()) {
    QImage image(v.w, v.h, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(int(std::lround(v.dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(v.dpi / 0.0254)));
    int mw = 0, mh = 0;
    v.doc.GetBaseMap()->PixelSize(&mw, &mh);
    const double ms = BestMs(1, [&] {
      image.fill(Qt::transparent);
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(v.ox, v.oy);
      v.doc.RenderStep(dc, step, 0, 0, mw, mh);
      dc.Close();
    });
    const char* names[] = {"step_terrain_ms", "step_image_ms",   "step_basemap_ms", "step_layer_ms",
                           "step_polygon_ms", "step_legends_ms", "step_grid_ms"};
    static_assert(sizeof names / sizeof names[0] == QZ_RenderStep::kGrid + 1);
    std::string name = names[step.kind];
    if (step.layer && step.layer != v.small) name = "step_quakes_ms";
    state.counters[name] = ms;
  }
  const double shadeMs = BestMs(3, [&] {
    QImage image(v.w, v.h, QImage::Format_RGB32);
    image.fill(Qt::white);
    v.doc.ShadeTerrain(image.bits(), v.w, v.h, long(image.bytesPerLine()), 4, v.ox, v.oy, v.K());
  });
  state.counters["shade_ms"] = shadeMs;
  state.counters["cold_ms"] = cold.best;
  state.counters["cold_worst_ms"] = cold.worst;
  state.counters["cold_side_by_side_ms"] = coldSideBySide.best;
  state.counters["cold_raster_loads"] = double(loadsAfter - loadsBefore) / std::max(1, coldRuns);
  state.counters["pan_ms"] = pan.best;
  state.counters["pan_worst_ms"] = pan.worst;
  state.counters["pan_far_ms"] = panFar.best;
  state.counters["pan_far_worst_ms"] = panFar.worst;
  state.counters["toggle_ms"] = toggle.best;
  state.counters["toggle_worst_ms"] = toggle.worst;
  state.counters["warm_ms"] = warmMs;
  state.counters["rebuild_ms"] = rebuildMs;
  state.counters["rebuild_side_by_side_ms"] = sideBySideMs;
  state.counters["former_ms"] = formerMs;
  state.counters["former_zoom_ms"] = formerZoomMs;
  state.counters["limit_ms"] = limitMs;
  state.counters["threads"] = omp_get_max_threads();
  // limit / ours: the share of the machine's limit a redraw reaches.
  state.counters["ratio_limit_cold"] = limitMs / cold.best;
  state.counters["ratio_limit_pan_far"] = limitMs / panFar.best;
  // former / ours.
  state.counters["ratio_cold"] = formerZoomMs / cold.best;
  state.counters["ratio_warm"] = formerMs / warmMs;
  state.counters["ratio_toggle"] = formerMs / toggle.best;
  state.counters["ratio_pan"] = formerMs / pan.best;
  state.counters["ratio_zoomed_warm"] = zoomedFormerMs / zoomedWarmMs;
}

// The cold redraw of a map view (1600 x 1000) of a ten-million-event
// catalogue over the 5000 x 5000 elevation model: a new zoom level each time
// (terrain resampled and shaded, every event checked against what the last
// filtering and projection read, placed and drawn again; no picture or
// raster kept), best, median and worst of the repeats, on all threads and
// on one. Beside it the machine's limit on the same threads: one parallel
// pass that reads the same bytes (every height of the grid and every event
// record of the catalogue) and writes the view's picture once, timed right
// after each redraw so that both see the machine alike (limit_ms and
// limit_median_ms; ratio_limit = limit / ours of the best, ratio_limit_median
// of the medians, times_limit_median = ours / limit; the goal is a median
// under 60 ms on 8 cores; picture_print tells whether the picture stays the
// same).
void BM_TenMillionEventColdRedraw(benchmark::State& state) {
  static ViewFixture v(10000000);
  if (!v.ok) {
    state.SkipWithError("the catalogue or the elevation model was not read");
    return;
  }
  const int threads = omp_get_max_threads();
  // The limit: the grid's heights and the events' records read once, the
  // picture written once, all threads.
  QZ_GmapTerrain* t =
      dynamic_cast<QZ_GmapTerrain*>(v.doc.Layers(CTerrovaDoc::kTerrain).at(0).layer.get());
  QZ_Dem* grid = t && t->TileCount() > 0 ? t->Tile(0) : nullptr;
  const std::vector<QZ_EqEvent>& events = v.quakes->quakes;
  if (!grid || !grid->GetHeights() || events.empty()) {
    state.SkipWithError("no grid or no events for the limit");
    return;
  }
  const float* z = grid->GetHeights();
  const std::int64_t cells = std::int64_t(grid->GetColumnCount()) * grid->GetRowCount();
  const std::int64_t n = std::int64_t(events.size());
  QImage out(v.w, v.h, QImage::Format_RGB32);
  uchar* bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  const int rows = v.h;
  auto limitPass = [&] {
    float sum = 0;
#pragma omp parallel reduction(+ : sum)
    {
      const int k = omp_get_thread_num(), team = omp_get_num_threads();
      float s = 0;
      for (std::int64_t i = cells * k / team; i < cells * (k + 1) / team; ++i) s += z[i];
      for (std::int64_t i = n * k / team; i < n * (k + 1) / team; ++i)
        s += events[std::size_t(i)].magnitude + float(events[std::size_t(i)].longitude);
      sum += s;
      for (int y = rows * k / team; y < rows * (k + 1) / team; ++y)
        std::memset(bits + qsizetype(y) * stride, int(s) & 0xFF, std::size_t(stride));
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bits);
  };
  Timing cold, coldOne, limit;
  // Where a cold redraw's time goes, from the document's reports between
  // its steps (the terrain step; the catalogue's and the other layers'
  // steps; the rest: clearing, laying the pictures over each other, the
  // shading of the whole picture), medians of the repeats.
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<Clock::time_point, std::string>> reports;
  CTerrovaDoc::SetProgressSink([&](int value, const std::string& message) {
    reports.emplace_back(Clock::now(), message.empty() ? std::to_string(value) : message);
  });
  std::vector<double> terrainMs, layersMs, restMs;
  int zin = 1;
  auto coldRedraw = [&] {
    v.Zoom(zin ? 1.25 : 0.8);
    zin ^= 1;
    reports.clear();
    const Clock::time_point t0 = Clock::now();
    v.Ours();
    const Clock::time_point t1 = Clock::now();
    double terrain = 0, layers = 0;
    for (std::size_t k = 0; k + 1 < reports.size(); ++k) {
      const double ms =
          std::chrono::duration<double, std::milli>(reports[k + 1].first - reports[k].first)
              .count();
      if (reports[k].second == "Create img from dem") terrain += ms;
      if (reports[k].second == "Drawing ObjM") layers += ms;
    }
    terrainMs.push_back(terrain);
    layersMs.push_back(layers);
    restMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() - terrain - layers);
  };
  auto median = [](std::vector<double> all) {
    if (all.empty()) return 0.0;
    std::sort(all.begin(), all.end());
    return all[all.size() / 2];
  };
  for (auto _ : state) {
    v.Fit();
    v.Ours();
    limitPass();
    terrainMs.clear(), layersMs.clear(), restMs.clear();
    // Each redraw followed by the limit's pass.
    std::vector<double> ours, limits;
    for (int k = 0; k < 9; ++k) {
      coldRedraw();
      ours.push_back(terrainMs.back() + layersMs.back() + restMs.back());
      const Clock::time_point t0 = Clock::now();
      limitPass();
      limits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    cold = Spread(ours), limit = Spread(limits);
    state.counters["cold_terrain_median_ms"] = median(terrainMs);
    state.counters["cold_layers_median_ms"] = median(layersMs);
    state.counters["cold_rest_median_ms"] = median(restMs);
    omp_set_num_threads(1);
    coldOne = Time(2, coldRedraw);
    omp_set_num_threads(threads);
  }
  CTerrovaDoc::SetProgressSink({});
  // The catalogue's own walk of a redraw after a filter change (every event
  // judged, placed and its state set), alone.
  const Timing walk = Time(
      5, [&] { benchmark::DoNotOptimize(v.quakes->Project(v.doc.GetBaseMap()->GetGeoProj())); });
  state.counters["walk_ms"] = walk.best;
  state.counters["walk_median_ms"] = walk.median;
  // A print of the picture of one cold redraw (the fitted view zoomed in
  // once, after a redraw at the fit): a change of the kernels must leave it
  // as it was.
  std::uint64_t picturePrint = 1469598103934665603ull;
  {
    v.Fit();
    v.Ours();
    v.Zoom(1.25);
    const QImage picture = v.Ours();
    for (int y = 0; y < picture.height(); ++y) {
      const uchar* row = picture.constScanLine(y);
      for (int x = 0; x < 4 * picture.width(); ++x)
        picturePrint = (picturePrint ^ row[x]) * 1099511628211ull;
    }
  }
  state.counters["cold_ms"] = cold.best;
  state.counters["cold_worst_ms"] = cold.worst;
  state.counters["cold_median_ms"] = cold.median;
  state.counters["cold_1_thread_ms"] = coldOne.best;
  state.counters["scaling"] = coldOne.best / cold.best;
  state.counters["limit_ms"] = limit.best;
  state.counters["limit_median_ms"] = limit.median;
  state.counters["ratio_limit"] = limit.best / cold.best;
  state.counters["ratio_limit_median"] = limit.median / cold.median;
  state.counters["times_limit_median"] = cold.median / limit.median;
  state.counters["goal_ms"] = 60;
  state.counters["threads"] = threads;
  state.counters["events"] = double(events.size());
  state.counters["events_drawn"] = double(v.quakes->GetPointList()->size());
  state.counters["picture_print"] = double(picturePrint >> 16);  // 48 bits, exact
}

// The catalogue layer's own drawing on the view's picture (1600 x 1000 at
// 96 dpi, 0.01 mm page units, the whole map fitted), in bands by the
// threads against the one-pass drawing of the same picture in the same run
// (ratio = one pass / banded), and the filtering and projection of the
// events alone; differing_pixels must be 0.
void BM_CatalogueLayerDraw(benchmark::State& state) {
  static struct CatFixture {
    CTerrovaDoc doc;
    QZ_GmapPs_EQ* quakes = nullptr;
    int w = 1600, h = 1000, dpi = 96, ox = 0, oy = 0;
    CatFixture() {
      Gui();
      doc.GetBaseMap()->SetRange(130, 140, 30, 40, -100000, 0, 0, 0, -1);
      doc.GetBaseMap()->SetProjection(0, 135, 35);
      quakes = new QZ_GmapPs_EQ(CatalogueFile(), "quakes");
      if (!quakes->ReadFile(0)) {
        delete quakes;
        quakes = nullptr;
        return;
      }
      doc.AddObject(quakes);
      const double k = 2540.0 / dpi;
      CBaseMap* bm = doc.GetBaseMap();
      bm->SetScale(bm->FitScale(int((w - 20) * k), int((h - 20) * k)));
      int mw = 0, mh = 0;
      bm->PixelSize(&mw, &mh);
      ox = int(std::lround((w - mw / k) / 2));
      oy = int(std::lround((h - mh / k) / 2));
    }
    QImage Draw() {
      QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
      image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
      int mw = 0, mh = 0;
      doc.GetBaseMap()->PixelSize(&mw, &mh);
      for (const QZ_RenderStep& step : doc.RenderSteps()) {
        if (step.layer != quakes) continue;
        platform::DC dc(&image);
        dc.SetMapMode(platform::MM_HIMETRIC);
        dc.SetViewportOrg(ox, oy);
        doc.RenderStep(dc, step, 0, 0, mw, mh);
        dc.Close();
      }
      return image;
    }
  } f;
  if (!f.quakes) {
    state.SkipWithError("the catalogue was not read");
    return;
  }
  QImage banded, serial;
  double ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    banded = f.Draw();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  const double bandedMs = BestMs(3, [&] { banded = f.Draw(); });
  QZ_Gmap::allowBandedDrawing = false;
  const double serialMs = BestMs(3, [&] { serial = f.Draw(); });
  QZ_Gmap::allowBandedDrawing = true;
  const double projectMs = BestMs(
      3, [&] { benchmark::DoNotOptimize(f.quakes->Project(f.doc.GetBaseMap()->GetGeoProj())); });
  long differ = 0;
  for (int y = 0; y < f.h; ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(banded.constScanLine(y));
    const QRgb* b = reinterpret_cast<const QRgb*>(serial.constScanLine(y));
    for (int x = 0; x < f.w; ++x) differ += a[x] != b[x];
  }
  (void)ms;
  state.counters["banded_ms"] = bandedMs;
  state.counters["one_pass_ms"] = serialMs;
  state.counters["project_ms"] = projectMs;
  state.counters["ratio"] = serialMs / bandedMs;
  state.counters["differing_pixels"] = double(differ);
  state.counters["threads"] = omp_get_max_threads();
  state.counters["events_drawn"] = double(f.quakes->GetPointList()->size());
}

// The KML document of a map of a million events beside GDAL's KML writer
// (ogr2ogr) of the same points, in the same run.
void BM_KmlOfMillionEvents(benchmark::State& state) {
  Fixture& f = F();
  char folderTemplate[] = "/tmp/bench_kmlXXXXXX";
  const char* made = mkdtemp(folderTemplate);
  if (!made) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string folder = std::string(made) + "/";
  const std::string csv = folder + "points.csv";
  if (std::FILE* out = std::fopen(csv.c_str(), "w")) {
    std::fputs("name,lon,lat\n", out);
    int i = 0;
    for (const auto& o : f.layer->objects)
      std::fprintf(out, "events.txt %d,%.4f,%.4f\n", i++, o->position.x, o->position.y);
    std::fclose(out);
  }
  double oursMs = 0, gdalMs = 0;
  for (auto _ : state) {
    oursMs = BestMs(1, [&] { f.doc.WriteKmlFile(folder + "ours.kml", "ours.jpg"); });
    std::remove((folder + "gdal.kml").c_str());
    gdalMs = BestMs(1, [&] {
      QProcess::execute(QStringLiteral("ogr2ogr"),
                        {QStringLiteral("-f"), QStringLiteral("KML"),
                         QString::fromStdString(folder + "gdal.kml"), QString::fromStdString(csv),
                         QStringLiteral("-oo"), QStringLiteral("X_POSSIBLE_NAMES=lon"),
                         QStringLiteral("-oo"), QStringLiteral("Y_POSSIBLE_NAMES=lat")});
    });
  }
  state.counters["ours_ms"] = oursMs;
  state.counters["ogr2ogr_ms"] = gdalMs;
  state.counters["ratio_ours_over_ogr2ogr"] = gdalMs > 0 ? oursMs / gdalMs : 0;
  for (const char* n : {"ours.kml", "gdal.kml", "points.csv"}) std::remove((folder + n).c_str());
  rmdir(made);
}

// The KML document of a map holding a catalogue of a million events (all of
// them shown: magnitudes 4 to 7), written through the map's own export,
// beside GDAL's KML writer (ogr2ogr) of the same events with the same names
// in the same run (goal: not slower, ratio <= 1). The catalogue is read once.
void BM_KmlOfMillionEventCatalogue(benchmark::State& state) {
  static struct KmlCatFixture {
    CTerrovaDoc doc;
    QZ_GmapPs_EQ* quakes = nullptr;
    std::string folder, csv;
    int events = 0;
    KmlCatFixture() {
      Gui();
      char folderTemplate[] = "/tmp/bench_kmlcatXXXXXX";
      if (const char* made = mkdtemp(folderTemplate)) folder = std::string(made) + "/";
      if (folder.empty()) return;
      const std::vector<QZ_EqEvent> ev =
          BenchEvents(1000000, 13, [](auto& u, auto& rng) { return float(4 + 3 * u(rng)); });
      const std::string eqt = folder + "quakes.eqt";
      QZ_EqtWriteOptions o;
      QZ_EqCatalogue::WriteEqt(eqt, ev, o);
      doc.GetBaseMap()->SetRange(130, 140, 30, 40, -100000, 0, 0, 0, -1);
      doc.GetBaseMap()->SetProjection(0, 135, 35);
      quakes = new QZ_GmapPs_EQ(eqt, "quakes");
      if (!quakes->ReadFile(0)) {
        delete quakes;
        quakes = nullptr;
        return;
      }
      doc.AddObject(quakes);
      // The same events for GDAL, named as the map names them.
      csv = folder + "quakes.csv";
      if (std::FILE* out = std::fopen(csv.c_str(), "w")) {
        std::fputs("name,lon,lat\n", out);
        for (const QZ_EqEvent& e : quakes->quakes) {
          if (e.state == -1) continue;
          std::fprintf(out, "%4d%02d%02d %02d%02d M%.1f,%.4f,%.4f\n", e.year, e.month, e.day,
                       e.hour, e.minute, double(e.magnitude), e.longitude, e.latitude);
          ++events;
        }
        std::fclose(out);
      }
      std::remove(eqt.c_str());
    }
    ~KmlCatFixture() {
      for (const char* n : {"ours.kml", "gdal.kml", "quakes.csv"})
        std::remove((folder + n).c_str());
      if (!folder.empty()) rmdir(folder.c_str());
    }
  } f;
  if (!f.quakes) {
    state.SkipWithError("the catalogue was not read");
    return;
  }
  double oursMs = 0, gdalMs = 0;
  int gdalStatus = 0;
  for (auto _ : state) {
    oursMs = BestMs(3, [&] { f.doc.WriteKmlFile(f.folder + "ours.kml", "ours.jpg"); });
    gdalMs = BestMs(1, [&] {
      std::remove((f.folder + "gdal.kml").c_str());
      gdalStatus = QProcess::execute(
          QStringLiteral("ogr2ogr"),
          {QStringLiteral("-f"), QStringLiteral("KML"),
           QString::fromStdString(f.folder + "gdal.kml"), QString::fromStdString(f.csv),
           QStringLiteral("-oo"), QStringLiteral("X_POSSIBLE_NAMES=lon"), QStringLiteral("-oo"),
           QStringLiteral("Y_POSSIBLE_NAMES=lat")});
    });
  }
  if (gdalStatus != 0) state.SkipWithError("ogr2ogr did not run");
  state.counters["events"] = f.events;
  state.counters["ours_ms"] = oursMs;
  state.counters["ogr2ogr_ms"] = gdalMs;
  state.counters["ratio_ours_over_ogr2ogr"] = gdalMs > 0 ? oursMs / gdalMs : 0;
}

// The 3-D view's terrain mesh of a 2000 x 2000 raster (positions and the
// colours of a 24-bit picture) against the machine's limit in the same run:
// one parallel pass that reads the heights and the picture and writes both
// grids once (ratio = mesh / limit; at most 3 and under 50 ms on 8 cores).
struct MeshBenchPicture {
  const std::uint8_t* bgr;
  int cols;
};
void MeshBenchColour(void* data, int i, int cols, unsigned char* out) {
  const auto* p = static_cast<MeshBenchPicture*>(data);
  std::memcpy(out, p->bgr + std::size_t(i) * p->cols * 3, std::size_t(cols) * 3);
}

void BM_TerrainMesh(benchmark::State& state) {
  const int n = 2000;
  std::vector<float> h(std::size_t(n) * n);
  std::vector<std::uint8_t> bgr(std::size_t(n) * n * 3);
  std::mt19937 rng(5);
  for (std::size_t k = 0; k < h.size(); ++k) h[k] = float(rng() % 3000) - 100.0f;
  for (std::size_t k = 0; k < bgr.size(); ++k) bgr[k] = std::uint8_t(rng());
  MeshBenchPicture pic{bgr.data(), n};
  QZ_TerrainMesh mesh;
  std::string why;
  QZ_BuildTerrainMesh(h.data(), n, n, 1e5, 1e5, 1, 50, &MeshBenchColour, &pic, &mesh, &why);
  std::vector<double> v(std::size_t(n) * n * 3), c(std::size_t(n) * n * 3);
  double best = 1e30, limit = 1e30;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    QZ_BuildTerrainMesh(h.data(), n, n, 1e5, 1e5, 1, 50, &MeshBenchColour, &pic, &mesh, &why);
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(mesh.vertex.data());
    t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const std::size_t k = std::size_t(i) * n + j;
        v[3 * k] = j, v[3 * k + 1] = i, v[3 * k + 2] = h[k];
        c[3 * k] = bgr[3 * k], c[3 * k + 1] = bgr[3 * k + 1], c[3 * k + 2] = bgr[3 * k + 2];
      }
    limit = std::min(
        limit,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(v.data());
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["mesh_ms"] = best;
  state.counters["limit_ms"] = limit;
  state.counters["ratio"] = best / limit;
  state.counters["threads"] = omp_get_max_threads();
}

// One frame of the 3-D view's terrain of a 2000 x 2000 raster (step 3: 665
// strips of 665 quads) in an offscreen framebuffer of 1000 x 750 under the
// machine's OpenGL (llvmpipe under Xvfb), beside the GL's own limit for the
// same quads: one glDrawElements of them as a triangle list (ratio = frame /
// limit; the frame under 250 ms).
void BM_Terrain3DFrame(benchmark::State& state) {
  Gui();
  QSurfaceFormat fmt;
  fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
  fmt.setVersion(2, 1);
  fmt.setDepthBufferSize(24);
  QOpenGLContext ctx;
  ctx.setFormat(fmt);
  QOffscreenSurface surface;
  surface.setFormat(fmt);
  surface.create();
  if (!ctx.create() || !ctx.makeCurrent(&surface)) {
    state.SkipWithError("no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    for (auto _ : state) {
    }
    return;
  }
  const int n = 2000, W = 1000, H = 750;
  std::vector<float> h(std::size_t(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      h[std::size_t(i) * n + j] = float(800 * std::sin(i / 150.0) * std::cos(j / 190.0));
  std::vector<std::uint8_t> bgr(std::size_t(n) * n * 3);
  std::mt19937 rng(9);
  for (std::uint8_t& b : bgr) b = std::uint8_t(rng());
  MeshBenchPicture pic{bgr.data(), n};
  QZ_TerrainMesh mesh;
  std::string why;
  if (!QZ_BuildTerrainMesh(h.data(), n, n, 1e5, 1e5, 1, 50, &MeshBenchColour, &pic, &mesh, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const int step = QZ_TerrainStep(n, 1);
  const std::vector<QZ_TerrainStrip> strips = QZ_TerrainStrips(n, n, step, 0, nullptr, nullptr);
  QOpenGLFramebufferObject fbo(W, H, QOpenGLFramebufferObject::Depth);
  fbo.bind();
  glViewport(0, 0, W, H);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.5 * W / H, 0.5 * W / H, -0.5, 0.5, 1.2, 1000);
  glMatrixMode(GL_MODELVIEW);
  auto camera = [] {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, -1, -20);
    glRotatef(-45, 1, 0, 0);
  };
  // The same quads as one triangle list.
  std::vector<GLuint> tri;
  for (const QZ_TerrainStrip& t : strips)
    for (int j = t.j0; j + step < t.j1; j += step) {
      const GLuint a = GLuint(t.i * n + j), b = GLuint((t.i + step) * n + j),
                   c = GLuint(t.i * n + j + step), d = GLuint((t.i + step) * n + j + step);
      tri.insert(tri.end(), {a, b, c, c, b, d});
    }
  double best = 1e30, limit = 1e30;
  int drawn = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    camera();
    drawn = QZ_DrawTerrainStrips(mesh, strips, step);
    glFinish();
    best = std::min(
        best,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    t0 = std::chrono::steady_clock::now();
    camera();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_DOUBLE, 0, mesh.vertex.data());
    glColorPointer(3, GL_DOUBLE, 0, mesh.colour.data());
    glDrawElements(GL_TRIANGLES, GLsizei(tri.size()), GL_UNSIGNED_INT, tri.data());
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
    limit = std::min(
        limit,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  fbo.release();
  state.counters["frame_ms"] = best;
  state.counters["limit_ms"] = limit;
  state.counters["ratio"] = best / limit;
  state.counters["strips"] = drawn;
  state.counters["step"] = step;
}

}  // namespace

// Box counting of an 8000 x 8000 line raster (a sine trace and a grid) beside
// the machine's limit: one read of every byte of the raster per box size.
static void BM_BoxCounting8000(benchmark::State& state) {
  const int w = 8000;
  std::vector<std::uint8_t> r(std::size_t(w) * w, 0);
  for (int x = 0; x < w; ++x) {
    const int y = int(w / 2 + 0.4 * w * std::sin(x * 0.002));
    r[std::size_t(y) * w + std::size_t(x)] = 1;
    if (x % 500 == 0)
      for (int k = 0; k < w; ++k) r[std::size_t(k) * w + std::size_t(x)] = 1;
  }
  double ours = 0;
  int sizes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const QZ_ScalingFit fit = BoxCount(r.data(), w, w);
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sizes = int(fit.scales.size());
    benchmark::DoNotOptimize(fit.slope);
  }
  const auto t0 = std::chrono::steady_clock::now();
  long long sum = 0;
  for (int k = 0; k < sizes; ++k) {
#pragma omp parallel for reduction(+ : sum)
    for (long long i = 0; i < (long long)r.size(); ++i) sum += r[std::size_t(i)];
  }
  benchmark::DoNotOptimize(sum);
  const double limit = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["read_limit_ms"] = limit * 1e3;
  state.counters["ratio"] = ours / limit;
}
BENCHMARK(BM_BoxCounting8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The generalised correlation integrals (33 radii, 14 orders) of 20 000
// epicentres beside the plain pair counts over the same radii through cells.
static void BM_CorrelationIntegral20k(benchmark::State& state) {
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0, 60);
  std::vector<double> x(20000), y(20000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = g(rng), y[i] = g(rng);
  std::vector<double> radii;
  for (int k = 0; k < 33; ++k) radii.push_back(std::pow(10.0, 0.1 * k));
  double ours = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const QZ_CorrTable t = GeneralisedCorrelation(x, y);
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(t[10][0]);
  }
  const auto t0 = std::chrono::steady_clock::now();
  const QZ_ScalingFit c = CorrelationIntegral(x, y, radii);
  benchmark::DoNotOptimize(c.slope);
  const double peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["pair_count_ms"] = peer * 1e3;
  state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_CorrelationIntegral20k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The HTML pages of a map of 100 000 objects (each object its own page,
// the menu and the image map listing them all) beside the machine's limits
// for the same bytes: one plain write of them into one file (no sync), and
// the floor of the disk for that many files: the files made plainly in one
// folder and synced once (ratio_floor; the faster of one and all threads).
static void BM_HtmlExport100k(benchmark::State& state) {
  Gui();
  CTerrovaDoc doc;
  auto* layer = new QZ_Gmap("");
  layer->SetTitle("sites");
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> px(0, 1599), py(0, 999);
  for (int i = 0; i < 100000; ++i) {
    auto* o = new QZ_GeoObj("site " + std::to_string(i));
    o->position = QZ_XYZ(139 + i * 1e-5, 35.5, 0);
    o->SetScreenPoint(px(rng), py(rng));
    layer->AddObject(o);
  }
  doc.AddObject(layer);
  auto picture = std::make_shared<QImage>(1600, 1000, QImage::Format_RGB32);
  picture->fill(qRgb(250, 240, 200));
  doc.SetMapPicture(picture);
  char folderTemplate[] = "/tmp/bench_htmlXXXXXX";
  const char* made = mkdtemp(folderTemplate);
  if (!made) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string folder = std::string(made) + "/";
  namespace fs = std::filesystem;
  double ours = 0;
  long long bytes = 0, files = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(folder + "web", ec);
    fs::create_directories(folder + "web", ec);
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = doc.WriteHtmlPages(folder + "web/index.htm", false);
    ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (ok != 1) state.SkipWithError("the pages were not written");
    bytes = files = 0;
    for (fs::recursive_directory_iterator it(folder + "web", ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_regular_file()) bytes += (long long)it->file_size(), ++files;
  }
  // The same number of bytes in one plain write.
  std::string all(std::size_t(bytes), 'x');
  const auto t0 = std::chrono::steady_clock::now();
  if (std::FILE* f = std::fopen((folder + "plain.bin").c_str(), "wb")) {
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
  }
  const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // What the file system allows for that many files: the same files made
  // plainly (no temporary names) in a fresh folder, by one thread and by as
  // many threads as the export uses, each set followed by one sync of the
  // file system as the export makes. The faster of the two is the floor.
  std::vector<std::pair<std::string, long long>> sizes;
  {
    std::error_code ec;
    for (fs::directory_iterator it(folder + "web", ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file())
        sizes.push_back({it->path().filename().string(), (long long)it->file_size()});
    fs::remove_all(folder + "web", ec);
  }
  const auto plainFilesIn = [&](const std::string& sub, bool threads, double* sync) {
    std::error_code ec;
    fs::create_directories(folder + sub, ec);
    const long count = long(sizes.size());
    const auto t1 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic, 64) if (threads)
    for (long i = 0; i < count; ++i) {
      const auto& [name, size] = sizes[std::size_t(i)];
      if (std::FILE* f = std::fopen((folder + sub + "/" + name).c_str(), "wb")) {
        std::fwrite(all.data(), 1, std::size_t(size), f);
        std::fclose(f);
      }
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (const int d = ::open((folder + sub).c_str(), O_RDONLY | O_DIRECTORY); d >= 0) {
      ::syncfs(d);
      ::close(d);
    }
    *sync = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
    return std::chrono::duration<double>(t2 - t1).count();
  };
  double sync1 = 0, syncN = 0;
  const double plainFiles = plainFilesIn("plain", false, &sync1);
  std::error_code rmEc;
  fs::remove_all(folder + "plain", rmEc);
  const double plainFilesN = plainFilesIn("plainN", true, &syncN);
  const double floor = std::min(plainFiles + sync1, plainFilesN + syncN);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["plain_write_ms"] = plain * 1e3;
  state.counters["plain_files_ms"] = plainFiles * 1e3;
  state.counters["plain_files_mt_ms"] = plainFilesN * 1e3;
  state.counters["sync_ms"] = std::min(sync1, syncN) * 1e3;
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio_floor"] = floor > 0 ? ours / floor : 0;
  state.counters["ratio_files"] = plainFiles > 0 ? ours / plainFiles : 0;
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
  state.counters["files"] = double(files);
  state.counters["MB"] = bytes / 1e6;
  std::error_code ec;
  fs::remove_all(made, ec);
}
BENCHMARK(BM_HtmlExport100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_Terrain3DFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TerrainMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CatalogueLayerDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MapViewRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TenMillionEventColdRedraw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_TerrainRender)
    ->Args({2000, 2000})
    ->Args({1600, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_LayerDrawAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMapDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KmlOfMillionEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_KmlOfMillionEventCatalogue)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_MAIN();
