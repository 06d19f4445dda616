// Open-to-picture of the Coulomb plan view: a 500 x 500 result grid drawn
// into the view's cached picture (every node a filled cell, graticule, map
// frame, texts), beside the machine's limit in the same run: a plain fill of
// an image of the same size (memory bandwidth). Also the smoothed cells of a
// printed page. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <vector>
#include <cmath>
#include <cstring>
#include <memory>

#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombViews.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

namespace {

namespace R = QZ_ResultColumn;
constexpr int kNodes = 500;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_coulomb_views";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

// A model with the default domain and one 500 x 500 horizontal grid over
// it whose Coulomb stress change is a smooth four-lobed field.
QZ_CoulombVyr& Model() {
  EnsureApp();
  static std::unique_ptr<QZ_CoulombVyr> m = [] {
    auto model = std::make_unique<QZ_CoulombVyr>(nullptr, nullptr);
    QZ_CoulombDomain& d = model->domain;
    d.xmin = -50000, d.xmax = 50000, d.ymin = -50000, d.ymax = 50000;
    d.mapScale = 1000000;
    auto grid = std::make_unique<QZ_DemEx>();
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = kNodes, h.ny = kNodes, h.frameCount = R::Count, h.bands = 1;
    h.SetTitle1("Horizontal grids");
    grid->Create(h);
    for (int i = 0; i < kNodes; ++i)
      for (int j = 0; j < kNodes; ++j) {
        const double x = d.xmin + (d.xmax - d.xmin) * i / (kNodes - 1);
        const double y = d.ymin + (d.ymax - d.ymin) * j / (kNodes - 1);
        grid->Frame(R::X)[i][j] = float(x);
        grid->Frame(R::Y)[i][j] = float(y);
        grid->Frame(R::Z)[i][j] = -7500;
        const double r2 = (x * x + y * y) / 4e8 + 0.05;
        grid->Frame(R::Cfs)[i][j] = float(4e5 * std::cos(2 * std::atan2(y, x)) / r2);
      }
    model->AddResultGrid(std::move(grid), 0);
    return model;
  }();
  return *m;
}

Clb_SurfView& View() {
  EnsureApp();
  static Clb_SurfView* v = [] {
    auto* view = new Clb_SurfView;
    view->SetModel(&Model());
    view->resize(1000, 1000);
    view->OnInitialUpdate();
    return view;
  }();
  return *v;
}

template <class F>
double MeanMs(F f, int runs) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < runs; ++i) f();
  return t.nsecsElapsed() / 1e6 / runs;
}

void BM_PlanPicture(benchmark::State& state) {
  Clb_SurfView& v = View();
  const QSize px = v.ScrollSizePixels();
  QImage img(px, QImage::Format_RGB32);
  // The machine's limit: writing every pixel of the picture once.
  const double peer = MeanMs(
      [&] {
        std::memset(img.bits(), 0xFF, std::size_t(img.sizeInBytes()));
        benchmark::DoNotOptimize(img.constBits());
      },
      50);
  // A plain QPainter fill of the same 250,000 cells (colours ready).
  std::vector<QRect> cells;
  std::vector<QColor> colours;
  const double k = px.width() / double(v.m_scrollSize.cx) * 100000.0 / 1e6 * 100;  // px per km
  for (int i = 0; i < kNodes; ++i)
    for (int j = 0; j < kNodes; ++j) {
      cells.emplace_back(int(i * 0.2 * k), int(j * 0.2 * k), 2, 2);
      colours.emplace_back((i * 7) & 255, (j * 5) & 255, 128);
    }
  const double qt = MeanMs(
      [&] {
        QPainter p(&img);
        for (std::size_t c = 0; c < cells.size(); ++c) p.fillRect(cells[c], colours[c]);
      },
      5);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    v.RebuildCache();
    benchmark::DoNotOptimize(v.CacheImage().constBits());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["pixels"] = double(px.width()) * px.height();
  state.counters["fill_ms"] = peer;
  state.counters["ratio_to_fill"] = ours / peer;
  state.counters["qt_cells_ms"] = qt;
  state.counters["ratio_to_qt_cells"] = ours / qt;
}
BENCHMARK(BM_PlanPicture)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrintedPlanSmoothed(benchmark::State& state) {
  QZ_CoulombVyr& m = Model();
  const QSize px = View().ScrollSizePixels();
  QImage img(px, QImage::Format_RGB32);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  const double peer = MeanMs(
      [&] {
        std::memset(img.bits(), 0xFF, std::size_t(img.sizeInBytes()));
        benchmark::DoNotOptimize(img.constBits());
      },
      50);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    platform::DC dc(&img);
    dc.SetMapMode(platform::MM_HIMETRIC);
    dc.SetPrinting(true);  // 4 x 4 spline sub-cells per cell
    m.Render(dc, 1500, -1000);
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["fill_ms"] = peer;
  state.counters["ratio_to_fill"] = ours / peer;
}
BENCHMARK(BM_PrintedPlanSmoothed)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
