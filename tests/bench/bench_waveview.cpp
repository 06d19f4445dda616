// "Waves" redrawn with 100 traces of 360 000 samples (an hour at 100 Hz)
// into a 1600 x 1000 picture, beside a plain min/max pass over the same
// samples on one thread and on all (the machine's floor for reading them).
// Counters: ms of each and the ratio of the redraw to the parallel pass.
// Run with QT_QPA_PLATFORM=offscreen (set when unset).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisWaveView.h"
#include "platform/DC.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

constexpr int kBenchWaveTraces = 100;
constexpr int kBenchWaveSamples = 360000;

void BenchWaveApp() {
  static int argc = 1;
  static char name[] = "bench_waveview";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
}

std::unique_ptr<QZ_WaveData> BenchWaveSet() {
  auto set = std::make_unique<QZ_WaveData>();
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 1);
  for (int k = 0; k < kBenchWaveTraces; ++k) {
    auto t = std::make_unique<QZ_WaveTrace>(kBenchWaveSamples);
    t->hdr.sampleCount = kBenchWaveSamples;
    t->SetDelta(0.01);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BHZ");
    float* x = t->GetSamples();
    for (int i = 0; i < kBenchWaveSamples; ++i)
      x[i] = g(rng) + 5 * std::sin(0.002f * i + k) * (i % 36000 < 500);
    t->UpdateStatistics(false);
    set->AddTrace(std::move(t));
  }
  return set;
}

double BenchWavePass(const QZ_WaveData& set, bool parallel) {
  double sum = 0;
  const int n = int(set.traces.size());
#pragma omp parallel for reduction(+ : sum) if (parallel)
  for (int k = 0; k < n; ++k) {
    const float* x = set.traces[size_t(k)]->GetSamples();
    float lo = x[0], hi = x[0];
    for (int i = 1; i < kBenchWaveSamples; ++i) {
      lo = std::min(lo, x[i]);
      hi = std::max(hi, x[i]);
    }
    sum += hi - lo;
  }
  return sum;
}

void BM_WavesRedraw(benchmark::State& state) {
  BenchWaveApp();
  // A map with an event layer (made by a one-trace load), given the set.
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/one.sacs";
  {
    QZ_WaveDataSAC_Ex one;
    one.AllocSacSet(1);
    QZ_SacHeader h{};
    one.MakeDefaultSacHeader(&h, 0.01f, 100, 0);
    one.sacHeaders[0] = h;
    one.sacData[0] = static_cast<float*>(std::calloc(100, sizeof(float)));
    one.WriteSacsFile(path);
  }
  CTerrovaDoc doc;
  if (doc.LoadWaveFile(path) <= 0) {
    state.SkipWithError("no event layer");
    return;
  }
  QZ_GmapSeisEvt* layer = doc.SeismicEventLayer();
  layer->AdoptWaveData(BenchWaveSet());
  QZ_WaveData& set = *layer->GetWaveData();
  set.display.firstSample = 0;
  set.display.lastSample = kBenchWaveSamples;
  mapwave::CWaveView view;
  view.AttachDocument(&doc);
  view.OnUpdate(nullptr, 0, nullptr);
  QImage image(1600, 1000, QImage::Format_RGB32);
  // The page (0.01 mm): the margin, the drawing width and room on the right;
  // the rows' height and the axis texts below them.
  const platform::SIZE page{set.display.drawingWidth + 6000,
                            2 * std::max(set.display.drawingHeight, 1000) + 5000};
  double redraw = 0, serial = 0, parallel = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    auto t0 = std::chrono::steady_clock::now();
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_ANISOTROPIC);
      dc.SetWindowOrg(0, 0);
      dc.SetWindowExt(page.cx, page.cy);
      dc.SetViewportExt(1600, -1000);
      view.DrawContent(dc);
    }
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BenchWavePass(set, false));
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BenchWavePass(set, true));
    auto t3 = std::chrono::steady_clock::now();
    redraw += std::chrono::duration<double, std::milli>(t1 - t0).count();
    serial += std::chrono::duration<double, std::milli>(t2 - t1).count();
    parallel += std::chrono::duration<double, std::milli>(t3 - t2).count();
  }
  const double n = double(state.iterations());
  state.counters["redraw_ms"] = redraw / n;
  state.counters["pass1_ms"] = serial / n;
  state.counters["passN_ms"] = parallel / n;
  state.counters["ratio"] = redraw / std::max(parallel, 1e-9);
  state.counters["rows"] = view.DrawnRows();
  state.counters["threads"] = omp_get_max_threads();
  // The last picture, for comparing two builds' drawings.
  if (const char* out = std::getenv("LV_BENCH_WAVE_PICTURE")) image.save(QString(out));
  view.DetachDocument();
}
BENCHMARK(BM_WavesRedraw)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
