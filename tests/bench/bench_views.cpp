// A 2-D view of one million polyline vertices: repainting from the cached
// picture and redrawing the picture, each beside the machine's own limit in
// the same run (a plain image blit, a plain QPainter polyline of the same
// points into an image of the same size). Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "app/QZ_View.h"
#include "platform/DC.h"

namespace {

constexpr int kVertices = 1000000;

void EnsureApp() {
  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals of this call.
  static int argc = 1;
  static char name[] = "bench_views";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    // Qt picks its platform plugin when the application is constructed, so the default must be set
    // before that; a value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

// A noisy trace across the page, in 0.01 mm with y up.
std::vector<platform::POINT> Trace() {
  std::vector<platform::POINT> pts(kVertices);
  for (int i = 0; i < kVertices; ++i) {
    const double t = double(i) / kVertices;
    // x runs from 1000 to just under 16000 in whole units, so about 67 successive vertices share
    // each x. The i % 13 term shifts the phase from vertex to vertex, and y stays between -10000
    // and -2000.
    pts[i] = {std::int32_t(1000 + 15000 * t),
              std::int32_t(-6000 + 4000 * std::sin(t * 200) * std::cos(t * 7 + (i % 13) * 0.1))};
  }
  return pts;
}

class TraceView : public QZ_View {
public:
  TraceView() : pts(Trace()) {}
  void DrawContent(platform::DC& dc) override {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 200)));
    dc.Polyline(pts.data(), int(pts.size()));
  }
  // Public so that BM_RedrawCache can give the plain painter exactly the same vertices.
  std::vector<platform::POINT> pts;
};

// One view serves both benchmarks. The application must exist before any widget, hence EnsureApp
// first; the view is built on the first call, with its cache already drawn, and is never deleted.
TraceView& View() {
  EnsureApp();
  static TraceView* v = [] {
    auto* view = new TraceView;
    view->resize(1000, 800);
    view->OnInitialUpdate();
    view->RebuildCache();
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

void BM_RepaintFromCache(benchmark::State& state) {
  TraceView& v = View();
  QImage screen(v.viewport()->size(), QImage::Format_RGB32);
  const QImage& cache = v.CacheImage();
  // The peer is averaged over 20 blits before the measured loop. The painter is created and ended
  // inside the lambda, so its setup cost counts.
  const double peer = MeanMs(
      [&] {
        QPainter p(&screen);
        p.drawImage(0, 0, cache);
      },
      20);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    v.viewport()->render(&screen);
    benchmark::DoNotOptimize(screen.constBits());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["blit_ms"] = peer;
  state.counters["ratio_to_blit"] = ours / peer;
}
BENCHMARK(BM_RepaintFromCache)->Unit(benchmark::kMillisecond);

void BM_RedrawCache(benchmark::State& state) {
  TraceView& v = View();
  const QSize px = v.ScrollSizePixels();
  std::vector<QPointF> raw(kVertices);
  // Pixels per 0.01 mm, as an inch is 2540 units: at 96 dpi, x = 2540 becomes 96 pixels. y is
  // negated because Qt's axis points down, so -2540 becomes +96.
  const double k = v.logicalDpiX() / 2540.0;
  for (int i = 0; i < kVertices; ++i) raw[i] = QPointF(v.pts[i].x * k, -v.pts[i].y * k);
  QImage img(px, QImage::Format_RGB32);
  const double peer = MeanMs(
      [&] {
        img.fill(Qt::white);
        QPainter p(&img);
        // Width 0 is a cosmetic pen, one pixel wide at any scale, to match the zero-width pen in
        // DrawContent.
        p.setPen(QPen(QColor(0, 0, 200), 0));
        p.drawPolyline(raw.data(), int(raw.size()));
      },
      3);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) v.RebuildCache();
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["raw_polyline_ms"] = peer;
  state.counters["ratio_to_raw"] = ours / peer;
}
BENCHMARK(BM_RedrawCache)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
