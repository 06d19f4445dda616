// Open-to-picture of the Coulomb plan view: a 500 x 500 result grid drawn
// into the view's cached picture (every node a filled cell, graticule, map
// frame, texts), beside the machine's limit in the same run: a plain fill of
// an image of the same size (memory bandwidth). Also the smoothed cells of a
// printed page. Run with QT_QPA_PLATFORM=offscreen.
//
// The 3-D pane: the vertex and colour tables of three 500 x 500 result
// grids (terrain, horizontal, vertical), and one frame of the scene under
// the software renderer beside a bare glDrawArrays of the same triangles in
// the same context (the renderer's own limit). The GL part needs a display:
// run under xvfb-run with QT_QPA_PLATFORM=xcb (it is skipped without a
// context).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>
#include <memory>

#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include "core/MultiVar.h"
#include "coulomb/Coulomb3DData.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/Coulomb3DView.h"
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

// A model with three 500 x 500 result grids over the default box: a terrain
// grid of rolling hills, a horizontal grid at 7.5 km depth and a vertical
// section, each with a smooth Coulomb-stress field and displacements.
QZ_CoulombVyr& Model3D() {
  EnsureApp();
  static std::unique_ptr<QZ_CoulombVyr> m = [] {
    auto model = std::make_unique<QZ_CoulombVyr>(nullptr, nullptr);
    model->AttachDomain(QZ_CoulombDomain());
    model->ClearFaults();
    model->ClearSurfaceLoads();
    model->selectedOutput = 21;
    const char* titles[] = {"Terrain grids", "Horizontal grids(deg)", "Vertical grids"};
    for (int g = 0; g < 3; ++g) {
      auto grid = std::make_unique<QZ_DemEx>();
      QZ_LemHeader h = QZ_ZeroLemHeader();
      h.nx = kNodes, h.ny = kNodes, h.frameCount = R::Count, h.bands = 1;
      h.vmin = -5e5f, h.vmax = 5e5f;
      h.SetTitle1(titles[g]);
      grid->Create(h);
      for (int i = 0; i < kNodes; ++i)
        for (int j = 0; j < kNodes; ++j) {
          const double u = -50000 + 100000.0 * i / (kNodes - 1);
          const double v = -50000 + 100000.0 * j / (kNodes - 1);
          double x = u, y = v, z = -7500;
          if (g == 0) z = 800 * std::sin(u / 7000) * std::cos(v / 9000) + 1000;
          if (g == 2) x = u, y = 0, z = -25000 * double(j) / (kNodes - 1);
          grid->Frame(R::X)[i][j] = float(x);
          grid->Frame(R::Y)[i][j] = float(y);
          grid->Frame(R::Z)[i][j] = float(z);
          const double r2 = (x * x + y * y) / 4e8 + 0.05;
          grid->Frame(R::Cfs)[i][j] = float(4e5 * std::cos(2 * std::atan2(y, x)) / r2);
          grid->Frame(R::Ux)[i][j] = float(0.01 * std::sin(x / 20000));
          grid->Frame(R::Uy)[i][j] = float(0.01 * std::cos(y / 20000));
        }
      model->AddResultGrid(std::move(grid), 1);
    }
    return model;
  }();
  return *m;
}

void BM_Create3DData(benchmark::State& state) {
  QZ_CoulombVyr& m = Model3D();
  QZ_Pal1C pal;
  const Clb_SceneBox b = Clb_SceneBoxOf(m);
  // The machine's limit: writing the six float tables once (memory bandwidth),
  // in pieces dealt out in one team of the OpenMP threads the tables are made
  // on.
  std::size_t floats = 0;
  constexpr std::size_t kPiece = 1 << 16;
  std::vector<std::pair<float*, std::size_t>> pieces;
  for (const auto& e : m.GetResultGrids()) {
    floats += e->work1.size() + e->work2.size();
    for (std::vector<float>* w : {&e->work1, &e->work2})
      for (std::size_t k = 0; k < w->size(); k += kPiece)
        pieces.push_back({w->data() + k, std::min(kPiece, w->size() - k)});
  }
  const double peer = MeanMs(
      [&] {
        const long count = long(pieces.size());
#pragma omp parallel for schedule(static)
        for (long k = 0; k < count; ++k)
          std::memset(pieces[std::size_t(k)].first, 0,
                      pieces[std::size_t(k)].second * sizeof(float));
        benchmark::ClobberMemory();
      },
      20);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    Clb_Create3DData(m, pal, m.display.light, b.s, b.zs);
    benchmark::ClobberMemory();
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["nodes"] = 3.0 * kNodes * kNodes;
  state.counters["ms"] = ours;
  state.counters["write_tables_ms"] = peer;
  state.counters["ratio_to_write"] = ours / peer;
  state.counters["floats"] = double(floats);
}
BENCHMARK(BM_Create3DData)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame of the scene in an offscreen framebuffer of the pane's size,
// against glDrawArrays of the same triangles as a plain triangle list.
void BM_Frame3DBesideDrawArrays(benchmark::State& state) {
  QZ_CoulombVyr& m = Model3D();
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
  const int W = 1000, H = 750;
  QOpenGLFramebufferObject fbo(W, H, QOpenGLFramebufferObject::Depth);
  fbo.bind();
  glViewport(0, 0, W, H);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  {
    const double f = 1.0 / std::tan(22.5 * 3.14159265358979 / 180), n = 3, fa = 1000;
    const double a = double(W) / H;
    const GLdouble p[16] = {
        f / a, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0};
    glLoadMatrixd(p);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  QZ_Pal1C pal;
  const Clb_SceneBox b = Clb_SceneBoxOf(m);
  Clb_Create3DData(m, pal, m.display.light, b.s, b.zs);
  Clb_SceneState st;
  const Clb_Scene3D probe = Clb_BuildScene3D(m, st, pal);
  // The same triangles as one plain list with their colours.
  std::vector<float> tv, tc;
  for (const Clb_SceneSurface& s : probe.grids)
    for (int k = 0; k < s.StripCount(); ++k) {
      const unsigned* idx = s.indices.data() + s.stripFirst[std::size_t(k)];
      for (int q = 0; q + 2 < s.stripCount[std::size_t(k)]; ++q)
        for (int c = 0; c < 3; ++c) {
          const unsigned n = idx[q + c];
          tv.insert(tv.end(), s.V() + 3 * n, s.V() + 3 * n + 3);
          tc.insert(tc.end(), s.C() + 3 * n, s.C() + 3 * n + 3);
        }
    }
  auto camera = [] {
    glLoadIdentity();
    glTranslatef(0, 1.9f, -20);
    glRotatef(-45, 1, 0, 0);
  };
  const double peer = MeanMs(
      [&] {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, tv.data());
        glColorPointer(3, GL_FLOAT, 0, tc.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(tv.size() / 3));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
      },
      5);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    const Clb_Scene3D scene = Clb_BuildScene3D(m, st, pal);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera();
    Clb_DrawScene3D(scene);
    glFinish();
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["triangles"] = double(probe.Triangles());
  state.counters["frame_ms"] = ours;
  state.counters["drawarrays_ms"] = peer;
  state.counters["ratio_to_drawarrays"] = ours / peer;
  state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  fbo.release();
  ctx.doneCurrent();
}
BENCHMARK(BM_Frame3DBesideDrawArrays)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// One Mohr picture (the 180 x 181 orientation cloud, the 100 x 100 rake
// net and the 358 x 179 strike-dip chart) drawn into a bitmap page beside as
// many bare slip-tendency calls with their rakes (the arithmetic's own
// cost, on one thread).
void BM_MohrPicture(benchmark::State& state) {
  EnsureApp();
  QZ_Coulomb c;
  c.backgroundModel = 1;
  c.fluidRockRatio = 0.36f;
  c.receiver.friction = 0.6;
  c.regional[0] = {0.5, 0, 40e6};
  c.regional[1] = {0.5 + M_PI / 2, 0, 30e6};
  c.regional[2] = {0, M_PI / 2, 20e6};
  constexpr int kCalls = 180 * 181 + 100 * 100 + 358 * 179;
  const double peer = MeanMs(
      [&] {
        double sum = 0;
        for (int k = 0; k < kCalls; ++k) {
          double rake = 0;
          sum += c.SlipTendencyHydrostatic(c.regional.data(), 0.6, (k % 360) * 0.01745,
                                           (k % 90) * 0.01745, nullptr, nullptr, &rake) +
                 rake;
        }
        benchmark::DoNotOptimize(sum);
      },
      5);
  auto dc = platform::DC::CreateBitmap(1200, 1200);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(24000, 24000);
  dc->SetViewportExt(1200, -1200);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) QZ_Coulomb::DrawMohrDiagram(&c, *dc, 500, -500, 24000, 24000);
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["bare_calls_ms"] = peer;
  state.counters["ratio_to_bare_calls"] = ours / peer;
}
BENCHMARK(BM_MohrPicture)->Unit(benchmark::kMillisecond)->Iterations(10);

// The stress fit of 10 000 mechanisms (goal: under 0.2 s).
void BM_StressFit10000(benchmark::State& state) {
  QZ_Coulomb c;
  c.referenceDepthKm = 5;
  c.LithostaticStress(2);
  std::vector<std::unique_ptr<QZ_EQMT>> own;
  std::vector<QZ_EQMT*> list;
  for (int k = 0; k < 10000; ++k) {
    own.push_back(std::make_unique<QZ_EQMT>());
    own.back()->SetStrikeDipRake((k * 37 % 360) * 0.01745, (10 + k * 13 % 80) * 0.01745,
                                 ((k * 53 % 360) - 180) * 0.01745);
    own.back()->eventDepthKm = 2 + k % 20;
    list.push_back(own.back().get());
  }
  QZ_MultiVarObj table;
  for (auto _ : state) benchmark::DoNotOptimize(c.MechanismStressFit(&list, table));
}
BENCHMARK(BM_StressFit10000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
