// Map layers: positions projected per second (against PROJ's transverse
// Mercator on the same points), and drawing a layer of one million point
// symbols into a 2000 x 2000 picture (against bare QPainter ellipses).
#include <benchmark/benchmark.h>
#include <proj.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/DC.h"

namespace {

// 1048576 points; all the projection benchmarks share this count, so their items per second can be
// compared directly.
constexpr int kPoints = 1 << 20;

// The multipliers and the prime moduli scatter the points without a random generator, so each run
// sees the same data. For i = 1 the remainders are 7919 and 4639, giving about lon 142.165, lat
// 35.390. The LL suffix matters: i * 104729 passes the int range long before the last point.
struct Positions {
  std::vector<float> lon, lat;
  Positions() : lon(kPoints), lat(kPoints) {
    for (int i = 0; i < kPoints; ++i) {
      lon[i] = 139.0f + 4.0f * float((i * 7919LL) % 10007) / 10007.0f;
      lat[i] = 34.0f + 3.0f * float((i * 104729LL) % 10009) / 10009.0f;
    }
  }
};
// Built on the first call and then reused. Callers fetch it before their timed loop, which keeps
// the filling out of the measurement.
const Positions& Pts() {
  static Positions p;
  return p;
}

void Project(benchmark::State& state, const QZ_GeoProj& proj) {
  const Positions& p = Pts();
  for (auto _ : state) {
    // Summing both outputs and handing the sum to DoNotOptimize stops the compiler from dropping
    // the projection calls as unused.
    double sum = 0, out[2];
    for (int i = 0; i < kPoints; ++i) {
      proj.ForwardF(p.lon[i], p.lat[i], out);
      sum += out[0] + out[1];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_ProjectPlain(benchmark::State& s) { Project(s, QZ_GeoProj(141, 35)); }
void BM_ProjectLambert(benchmark::State& s) { Project(s, QZ_GeoProj_LambertAEA(141, 35)); }
void BM_ProjectUtm(benchmark::State& s) { Project(s, QZ_GeoProj_UTM(141, 35, 54)); }
BENCHMARK(BM_ProjectPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectLambert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectUtm)->Unit(benchmark::kMillisecond);

// The peer: PROJ's transverse Mercator over the same points, in place.
void BM_ProjTmercPeer(benchmark::State& state) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pj = proj_create(ctx, "+proj=tmerc +lon_0=141 +k=0.9996 +ellps=WGS84");
  const Positions& p = Pts();
  std::vector<double> x(kPoints), y(kPoints);
  for (auto _ : state) {
    // The transform overwrites x and y with its results, so the radians must be written again
    // before each pass; otherwise the next pass would project already projected values. The pause
    // keeps this refill out of the time.
    state.PauseTiming();
    for (int i = 0; i < kPoints; ++i) x[i] = proj_torad(p.lon[i]), y[i] = proj_torad(p.lat[i]);
    state.ResumeTiming();
    proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double),
                       kPoints, nullptr, 0, 0, nullptr, 0, 0);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  proj_destroy(pj);
  proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjTmercPeer)->Unit(benchmark::kMillisecond);

// QGuiApplication keeps references to argc and argv, so they are static and outlive this call. The
// instance check lets both drawing benchmarks call this in either order.
void StartGui() {
  static int argc = 1;
  static char name[] = "bench_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

constexpr int kObjects = 1000000;

std::unique_ptr<QZ_Gmap> BigLayer() {
  auto g = std::make_unique<QZ_Gmap>("big.txt");
  QZ_GmapHeader& h = g->header;
  h.fieldCount = 3;
  h.varCount = 1;
  h.posField = 0;
  h.varIndex[0] = 1;
  h.lower[0] = -1e10;
  h.upper[0] = 1e10;
  h.sizeCount = 2;
  // Sizes and colours both break at 5 and 10, which splits the object values 0 to 9 into two
  // classes of equal count.
  h.sizeUpper[0] = 5, h.sizeSize[0] = 20;
  h.sizeLower[1] = 5, h.sizeUpper[1] = 10, h.sizeSize[1] = 40;
  h.colourCount = 2;
  h.colourUpper[0] = 5, h.colourLower[1] = 5, h.colourUpper[1] = 10;
  h.lineColour = {0, 0};
  h.fillColour = {0x0000FF, 0xFF0000};
  h.penFactor = {1, 1};
  g->GetOptionRow(4)->value = 6;
  g->GetOptionRow(5)->value = 6;
  g->GetOptionRow(7)->value = 1;
  for (int i = 0; i < kObjects; ++i) {
    auto* o = new QZ_GeoObj("eq");
    o->position = QZ_XYZ(139.0 + 4.0 * ((i * 7919LL) % 10007) / 10007.0,
                         34.0 + 3.0 * ((i * 104729LL) % 10009) / 10009.0, 0);
    // Values cycle through 0 to 9, well inside the wide lower and upper limits set above; one
    // value per object matches varCount.
    const float v = float(i % 10);
    o->SetValues(&v, 1);
    g->AddObject(o);
  }
  return g;
}

void BM_DrawLayer1M(benchmark::State& state) {
  StartGui();
  // Static, so the million objects are built once, before the timed loop, and reused if the
  // function is entered again.
  static std::unique_ptr<QZ_Gmap> g = BigLayer();
  QZ_GeoProj proj(141, 35.5);
  proj.SetRegion(139, 143, 34, 37, 0, 0);
  QImage image(2000, 2000, QImage::Format_RGB32);
  const float scale = 2000.0f / 400000.0f;
  int drawn = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    platform::DC dc(&image);
    drawn = g->Draw(dc, 0, 2000, &proj, scale);
    dc.Close();
  }
  state.counters["drawn"] = drawn;
  // Counts every object in the layer, whereas the drawn counter holds what the last Draw returned.
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DrawLayer1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The machine's limit for the same picture: one million bare ellipses of the
// same sizes with QPainter, no layer logic at all.
void BM_QPainterEllipsesPeer(benchmark::State& state) {
  StartGui();
  QImage image(2000, 2000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    // The painter is destroyed at the end of each pass, which ends painting on the image before
    // the next fill.
    QPainter p(&image);
    p.setPen(Qt::black);
    for (int i = 0; i < kObjects; ++i) {
      p.setBrush(i % 10 < 5 ? Qt::red : Qt::blue);
      // For i = 7 the centre is (1433, 1103) and r is 4, so the ellipse fills an 8 x 8 box from
      // (1429, 1099).
      const int x = int((i * 7919LL) % 2000), y = int((i * 104729LL) % 2000),
                r = i % 10 < 5 ? 2 : 4;
      p.drawEllipse(QRect(x - r, y - r, 2 * r, 2 * r));
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_QPainterEllipsesPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
