// Automatic P and S picks and the local magnitude of event sets, as the
// library batch runs them: 1 000 sets of 10 three-component stations (6 000
// samples each, 100 Hz) on all threads, beside a plain pass over the same
// samples (building them and summing their absolute values), so the ratio is
// the cost of the picks per sample read.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "earth/LayeredEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

constexpr int kBenchStations = 10, kBenchSamples = 6000;
constexpr double kBenchDelta = 0.01, kBenchVp = 6.0, kBenchVs = 3.5;

std::unique_ptr<QZ_Earth_LayEHS> BenchHalfSpace() {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->layers.assign(4, QZ_EarthLayer{});
  m->layerCount = 0;
  m->layers[0].vp[QZ_EarthLayer::kLayer] = kBenchVp;
  m->layers[0].vs[QZ_EarthLayer::kLayer] = kBenchVs;
  return m;
}

// A cheap normal-ish deviate (sum of four uniforms) from a 64-bit state.
struct BenchNoise {
  uint64_t s;
  double Next() {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      sum += double(s >> 11) * (1.0 / 9007199254740992.0);
    }
    return (sum - 2.0) * 1.7320508;
  }
};

// Set k: stations around an event at 10 km, noise with P and S onsets of
// the half-space times.
void BenchBuildSet(int k, QZ_WaveData& set) {
  BenchNoise noise{0x9E3779B97F4A7C15ull * uint64_t(k + 1)};
  const double evla = 35.0, evlo = 139.0, depth = 10.0;
  for (int s = 0; s < kBenchStations; ++s) {
    auto st = std::make_unique<CStationObj>("XX", "B" + std::to_string(s));
    const double az = 2 * M_PI * s / kBenchStations, r = 0.1 + 0.03 * s;
    st->latitude = float(evla + r * std::cos(az)), st->longitude = float(evlo + r * std::sin(az));
    st->selected = 1;
    CStationObj* sp = set.AddStation(std::move(st));
    const double dist =
        QZ_Math::GreatCircleDistance(float(evlo), evla, sp->longitude, sp->latitude) / 1000.0;
    const double hyp = std::hypot(dist, depth);
    const int p = int(hyp / kBenchVp / kBenchDelta), sOn = int(hyp / kBenchVs / kBenchDelta);
    for (const char* ch : {"HHE", "HHN", "HHZ"}) {
      const bool vertical = ch[2] == 'Z';
      auto t = std::make_unique<QZ_WaveTrace>(kBenchSamples);
      for (int i = 0; i < kBenchSamples; ++i) {
        double v = noise.Next();
        if (i >= p) {
          const double tt = (i - p) * kBenchDelta;
          v += (vertical ? 30.0 : 8.0) * std::cos(2 * M_PI * 7 * tt) * std::exp(-tt);
        }
        if (i >= sOn) {
          const double tt = (i - sOn) * kBenchDelta;
          v += (vertical ? 10.0 : 60.0) * std::cos(2 * M_PI * 4 * tt) * std::exp(-0.5 * tt);
        }
        t->samples[size_t(i)] = float(v);
      }
      t->hdr.delta = kBenchDelta;
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
      std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "mm");
      QZ_SacHeader h;
      SacNewHeader(&h, float(kBenchDelta), kBenchSamples, 0.0f);
      SacSetText(h.kcmpnm, 8, ch);
      h.evla = float(evla), h.evlo = float(evlo), h.evdp = float(depth);
      h.stla = sp->latitude, h.stlo = sp->longitude;
      t->SetSacHeader(h);
      t->station = sp;
      t->UpdateStatistics(false);
      set.AddTrace(std::move(t));
    }
  }
}

double BenchPlainPass(const QZ_WaveData& set) {
  double sum = 0;
  for (const auto& t : set.traces)
    for (int i = 0; i < t->GetSampleCount(); ++i) sum += std::fabs(t->samples[size_t(i)]);
  return sum;
}

// Seconds for `sets` sets on the threads given: build only (0), build and
// the plain pass (1), build, picks and magnitude (2). The stations picked.
double BenchRun(int sets, int threads, int mode, const QZ_Earth_LayEHS* model, long* picked) {
  long count = 0;
  double guard = 0;
  const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic) num_threads(threads) reduction(+ : count, guard)
  for (int k = 0; k < sets; ++k) {
    QZ_WaveData set;
    BenchBuildSet(k, set);
    if (mode == 1) guard += BenchPlainPass(set);
    if (mode == 2) {
      float ml = -9;
      count += QZ_GmapSeisEvt::PickSetStations(set, 1, model, 0.1f, 5.0f, 2.0f, &ml);
      guard += ml;
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(guard);
  if (picked) *picked = count;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_PickSets(benchmark::State& state) {
  auto model = BenchHalfSpace();
  for (auto _ : state) benchmark::DoNotOptimize(BenchRun(16, 1, 2, model.get(), nullptr));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PickSets)->Unit(benchmark::kMillisecond);

void BM_PlainPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BenchRun(16, 1, 1, nullptr, nullptr));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

// The figures of the goal in one run.
void BenchPrintRatio() {
  auto model = BenchHalfSpace();
  const int sets = 1000, threads = std::min(8, omp_get_max_threads());
  long picked = 0;
  const double build = BenchRun(sets, threads, 0, model.get(), nullptr);
  // The yardstick on built sets: 1 000 plain passes over a pool of them.
  std::vector<QZ_WaveData> pool(16);
  for (int k = 0; k < 16; ++k) BenchBuildSet(k, pool[size_t(k)]);
  double guard = 0;
  const auto p0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static) num_threads(threads) reduction(+ : guard)
  for (int k = 0; k < sets; ++k) guard += BenchPlainPass(pool[size_t(k % 16)]);
  const auto p1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(guard);
  const double passNet = std::chrono::duration<double>(p1 - p0).count();
  const double picks = BenchRun(sets, threads, 2, model.get(), &picked);
  const double one =
      BenchRun(50, 1, 2, model.get(), nullptr) - BenchRun(50, 1, 0, nullptr, nullptr);
  const double picksNet = std::max(1e-6, picks - build);
  std::printf(
      "%d sets x %d stations x 3 traces x %d samples on %d threads: picks and ML %.2f s "
      "(%ld stations picked; goal < 10 s), one thread %.1f ms per set; plain pass over the same "
      "samples %.3f s; picks / plain pass = %.0f (building the samples, %.2f s, taken off the "
      "picks)\n",
      sets, kBenchStations, kBenchSamples, threads, picksNet, picked, one / 50 * 1000, passNet,
      picksNet / passNet, build);
}

}  // namespace

int main(int argc, char** argv) {
  BenchPrintRatio();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
