// The history page of the 2-D faulting document: a full drawing of 100 000
// records of 64 recorded cells (two variables: 128 traces) beside a bare
// QPainter polyline of the same points on a picture of the same size, with
// their ratio, and the increment of a running simulation (ten new records).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>

#include "core/MathUtil.h"
#include "faults/FaultRS.h"
#include "faults/ui/FaultFrames.h"

namespace {

// Qt keeps references to argc and argv for as long as the application lives, so all three are
// static. An application that already exists is reused; the one made here is never deleted.
void BenchHistEnsureApp() {
  static int argc = 1;
  static char name[] = "bench_faulting_views";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    // A platform chosen in the environment wins; the default lets the run work without a display.
    // It must be set before the QApplication is constructed, which is when Qt reads it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

constexpr int kBenchHistCells = 64;
constexpr int kBenchHistRecords = 100000;

QZ_FaultHistoryRecord BenchHistRecord(int k) {
  QZ_FaultHistoryRecord r;
  r.time = k * 0.0076;  // 100 000 records over 760 years
  for (auto& v : r.values) v.resize(kBenchHistCells);
  for (int c = 0; c < kBenchHistCells; ++c) {
    // Each cell repeats a 100-year cycle, shifted 3 years from its neighbour: at time 97, cell 0
    // has phase 97 and cell 1 has phase 0.
    const double phase = std::fmod(r.time + 3.0 * c, 100.0);
    r.values[0][c] = static_cast<float>(0.1 * std::sin(0.06 * phase + c));
    r.values[1][c] = 1.0f;
    r.values[2][c] = static_cast<float>(0.002 * r.time + (phase > 99.5 ? 0.2 : 0.0));
    // The last half year of a cycle is the event: the value climbs from -10 to about -7, then
    // jumps to -1 for some 66 records (0.5 / 0.0076).
    r.values[3][c] = static_cast<float>(phase > 99.5 ? -1.0 : -10.0 + 0.03 * phase);
  }
  return r;
}

struct BenchHistSetup {
  CFlt2D_Doc doc;
  CFlt2D_HistView* view = nullptr;
  BenchHistSetup() {
    BenchHistEnsureApp();
    doc.OnNewDocument();
    QZ_Fault0_3X* m = doc.Friction();
    m->nRec = kBenchHistCells;
    m->rec.resize(kBenchHistCells);
    m->history.clear();
    // The spare 1000 places hold the 500 records that the increment benchmark appends, so growth
    // does not reallocate within its run.
    m->history.reserve(kBenchHistRecords + 1000);
    for (int k = 0; k < kBenchHistRecords; ++k) m->history.push_back(BenchHistRecord(k));
    QZ_Running* r = doc.GetRunning();
    r->histVariable1 = 3, r->histVariable2 = 0, r->histHatch = 0;
    // The time axis ends beyond the last appended record, at about 764 years.
    r->histOrigin[0] = 0, r->histEnd[0] = 800;
    view = new CFlt2D_HistView();
    view->lineSpacing = 100;
    view->AttachDocument(&doc);
    view->resize(1000, 700);
    view->OnInitialUpdate();
  }
  ~BenchHistSetup() {
    // The view lets go of the document before it is deleted; doc, a member, is destroyed only
    // after this body.
    view->DetachDocument();
    delete view;
  }
};

// Built on the first call and shared by both benchmarks, so records appended by one remain for the
// other.
BenchHistSetup& BenchHist() {
  static BenchHistSetup s;
  return s;
}

void BM_FaultHistoryFullDrawing(benchmark::State& state) {
  BenchHistSetup& s = BenchHist();
  const QImage& pic = s.view->Picture();
  for (auto _ : state) {
    s.view->FullPicture();
    benchmark::DoNotOptimize(pic.constBits());
  }
  // The peer: the same points as bare polylines on a picture of that size.
  const auto o0 = std::chrono::steady_clock::now();
  // One more drawing is timed by hand, since the ratio needs a figure inside this function.
  s.view->FullPicture();
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - o0).count();
  const QImage like = s.view->Picture();
  QZ_Fault0_3X* m = s.doc.Friction();
  const auto t0 = std::chrono::steady_clock::now();
  QImage img(like.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setPen(QPen(Qt::red, 0));  // cosmetic one-pixel pen: the fastest form
    std::vector<QPointF> pts(kBenchHistRecords);
    for (int q = 0; q < 2; ++q)
      for (int c = 0; c < kBenchHistCells; ++c) {
        // 3 * (1 - q) picks values[3] for q = 0 and values[0] for q = 1, the two variables set for
        // the view. Filling pts counts towards the peer's time.
        for (int k = 0; k < kBenchHistRecords; ++k)
          pts[k] =
              QPointF(100 + m->history[k].time, 50 + 8 * c + m->history[k].values[3 * (1 - q)][c]);
        p.drawPolyline(pts.data(), kBenchHistRecords);
      }
  }
  const double peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["peer_ms"] = peer * 1e3;
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_FaultHistoryFullDrawing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FaultHistoryIncrement(benchmark::State& state) {
  BenchHistSetup& s = BenchHist();
  QZ_Fault0_3X* m = s.doc.Friction();
  // Drops records left by an earlier run, so that k continues the time series without a gap.
  m->history.resize(kBenchHistRecords);
  s.view->FullPicture();
  int k = kBenchHistRecords;
  for (auto _ : state) {
    // Making the records is kept out of the measured time.
    state.PauseTiming();
    for (int j = 0; j < 10; ++j) m->history.push_back(BenchHistRecord(k++));
    state.ResumeTiming();
    s.view->AddToPicture();
  }
}
BENCHMARK(BM_FaultHistoryIncrement)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
