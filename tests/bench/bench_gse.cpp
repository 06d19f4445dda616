// GSE2.1 reading (CM6 text of 4 M samples in ten traces, decoded on the
// OpenMP threads) against a raw read of the same file on as many threads in
// the same iteration; "ratio" is the reader's time over the raw read's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fftw3.h>
#include <omp.h>

#include <filesystem>

#include "core/MultiVar.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/WaveDataGse.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/Gse2.h"
#include "waveform/WaveData.h"
#include "yardstick.h"

namespace {

constexpr int kBenchGseSamples = 4000000;

const std::string& BenchGseFile() {
  static std::string path;
  if (!path.empty()) return path;
  char tmpl[] = "/tmp/benchgseXXXXXX";
  path = std::string(mkdtemp(tmpl)) + "/bench.gse";
  QZ_WaveData set;
  std::snprintf(set.GetSetHeader().acqDate, sizeof set.GetSetHeader().acqDate, "2020/01/02");
  std::snprintf(set.GetSetHeader().acqTime, sizeof set.GetSetHeader().acqTime, "03:04:05");
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", "BENCH"));
  st->selected = 1;
  uint32_t s = 1;
  int32_t v = 0;
  const int n = kBenchGseSamples / 10;
  for (int i = 0; i < 10; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    t->SetDelta(0.01);
    t->station = st;
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "H%cZ", 'A' + i);
    for (int k = 0; k < n; ++k) {
      s = s * 1664525u + 1013904223u;
      v += int32_t((s >> 16) % 2001) - 1000;
      t->samples[size_t(k)] = float(v);
    }
    set.AddTrace(std::move(t));
  }
  WriteGse21File(path, set, 0, n, "CM6");
  return path;
}

std::string BenchGseRaw(const std::string& path) {
  std::string b;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) b.append(buf, got);
    std::fclose(f);
  }
  return b;
}

void BM_GseRead_Paired(benchmark::State& state) {
  const std::string& path = BenchGseFile();
  double ours = 0, raw = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bytes = yardstick::ReadOnThreads(path, omp_get_max_threads());
    auto t1 = std::chrono::steady_clock::now();
    QZ_WaveDataGSE set;
    benchmark::DoNotOptimize(set.ReadFile(path, 1));
    auto t2 = std::chrono::steady_clock::now();
    if (set.GetTraceCount() != 10) state.SkipWithError("the file did not read back");
    raw += std::chrono::duration<double>(t1 - t0).count();
    ours += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["MB"] = bytes / 1e6;
  state.counters["ours_Msamples/s"] = state.iterations() * (kBenchGseSamples / 1e6) / ours;
  state.counters["raw_MB/s"] = state.iterations() * (bytes / 1e6) / raw;
  state.counters["ratio"] = ours / raw;
  state.counters["threads"] = omp_get_max_threads();
}

BENCHMARK(BM_GseRead_Paired)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One station's three components of 12 M samples each written as a CM6
// station file (about 100 MB) against one write of the same bytes in the
// same iteration, flushed to the disk as the writer's file is; "ratio" is
// the writer's time over the plain write's.
void BM_GseStationWrite_Paired(benchmark::State& state) {
  const int n = 12000000;
  QZ_WaveData set;
  std::snprintf(set.GetSetHeader().acqDate, sizeof set.GetSetHeader().acqDate, "2020/01/02");
  std::snprintf(set.GetSetHeader().acqTime, sizeof set.GetSetHeader().acqTime, "03:04:05");
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", "BENCH"));
  std::vector<QZ_WaveTrace*> three;
  uint32_t s = 7;
  for (int i = 0; i < 3; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    t->SetDelta(0.01);
    t->station = st;
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "HH%c", "ENZ"[i]);
    int32_t v = 0;
    for (int k = 0; k < n; ++k) {
      s = s * 1664525u + 1013904223u;
      v += int32_t((s >> 16) % 200001) - 100000;
      t->samples[size_t(k)] = float(v % 4000000);
    }
    three.push_back(set.AddTrace(std::move(t)));
  }
  char tmpl[] = "/tmp/benchgsestaXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  double ours = 0, raw = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string written;
    auto t0 = std::chrono::steady_clock::now();
    if (!WriteGse21StationFile(dir + "/sta.gse", set.GetSetHeader(), three.data(), 3, "CM6",
                               &written))
      state.SkipWithError("the station file was not written");
    auto t1 = std::chrono::steady_clock::now();
    const std::string b = BenchGseRaw(written);
    auto t2 = std::chrono::steady_clock::now();
    // One durable write of the same bytes (the writer's file is flushed to
    // the disk before it replaces the old one).
    if (std::FILE* f = std::fopen((dir + "/raw.bin").c_str(), "wb")) {
      std::fwrite(b.data(), 1, b.size(), f);
      std::fflush(f);
      ::fsync(::fileno(f));
      std::fclose(f);
    }
    auto t3 = std::chrono::steady_clock::now();
    bytes = b.size();
    ours += std::chrono::duration<double>(t1 - t0).count();
    raw += std::chrono::duration<double>(t3 - t2).count();
    std::remove(written.c_str());
    std::remove((dir + "/raw.bin").c_str());
  }
  std::remove(dir.c_str());
  state.counters["MB"] = bytes / 1e6;
  state.counters["ours_MB/s"] = state.iterations() * (bytes / 1e6) / ours;
  state.counters["raw_MB/s"] = state.iterations() * (bytes / 1e6) / raw;
  state.counters["ratio"] = ours / raw;
}

// The source-spectrum run over a library of 20 events of 30 traces of
// 8192 samples, against FFTW's real transforms of the same 600 traces in
// the same iteration; "ratio" is the run's time over the transforms',
// "s_per_1000" the run scaled to 1000 events. The arguments are the number
// of threads the run fits its sets on (the transforms run on one) and the
// traces per station (3: three-component stations, whose local magnitude
// the run measures as well).
void BM_LibrarySpectra_Paired(benchmark::State& state) {
  constexpr int kEvents = 20, kTraces = 30, kN = 8192;
  // Traces per station: 1, or 3 (E, N, Z: the local magnitude is measured too).
  const int perStation = int(state.range(1));
  char tmpl[] = "/tmp/benchspeclibXXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  uint32_t r = 3;
  for (int e = 0; e < kEvents; ++e) {
    QZ_WaveData set;
    std::snprintf(set.GetSetHeader().acqDate, sizeof set.GetSetHeader().acqDate, "2024/01/%02d",
                  1 + e);
    std::snprintf(set.GetSetHeader().acqTime, sizeof set.GetSetHeader().acqTime, "00:00:00");
    for (int k = 0; k < kTraces; ++k) {
      CStationObj* st =
          k % perStation == 0
              ? set.AddStation(std::make_unique<CStationObj>("XX", "S" + std::to_string(k)))
              : set.stations.back().get();
      st->selected = 1;
      auto t = std::make_unique<QZ_WaveTrace>(kN);
      t->SetDelta(0.01);
      t->station = st;
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BH%c", "ENZ"[k % 3]);
      QZ_SacHeader h{};
      SacNewHeader(&h, 0.01f, kN, 0.0f);
      h.t1 = 5, h.t2 = 10, h.dist = 10.0f + k, h.idep = 6, h.user0 = 3;
      t->SetSacHeader(h);
      const double tau = 1 / (6.283185307179586 * (2.0 + 0.1 * e));
      for (int i = 0; i < kN; ++i) {
        r = r * 1664525u + 1013904223u;
        const double ts = i * 0.01 - 11.5, tp = i * 0.01 - 5.2;
        t->samples[size_t(i)] =
            float(1e-6 * ((r >> 8) / 16777216.0 - 0.5) + (ts > 0 ? ts * std::exp(-ts / tau) : 0) +
                  (tp > 0 ? 0.3 * tp * std::exp(-tp / tau) : 0));
      }
      set.AddTrace(std::move(t));
    }
    QZ_WaveData::ExportSacs(dir + "ev" + std::to_string(e) + ".sacs", &set, 0, 0, -1, 1, 0);
  }
  QZ_SpectrumSettings s;
  QZ_SpectrumSettings::Reset(s, 100, 3.0f);
  s.estimator = 1;  // FFT spectra
  s.qp0 = 1e9f, s.sWindowStart = 0, s.sWindowEnd = 10, s.fitModel = 3, s.componentBits = 3;
  s.statistic = 1, s.minimumTraces = 3;
  std::vector<float> buf(static_cast<size_t>(kN));
  std::vector<fftwf_complex> out(static_cast<size_t>(kN / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kN, buf.data(), out.data(), FFTW_ESTIMATE);
  double ours = 0, peer = 0;
  int rows = 0;
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(int(state.range(0)));
  for (auto _ : state) {
    QZ_SourceSpectraRun run;
    run.folder = dir;
    run.settings = s;
    QZ_MultiVarObj table;
    auto t0 = std::chrono::steady_clock::now();
    rows = QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(run, &table, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < kEvents * kTraces; ++k) {
      for (int i = 0; i < kN; ++i) buf[size_t(i)] = float((i * 7 + k) % 101);
      fftwf_execute(plan);
      benchmark::DoNotOptimize(out[1][0]);
    }
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  omp_set_num_threads(threadsBefore);
  fftwf_destroy_plan(plan);
  std::filesystem::remove_all(dir);
  state.counters["threads"] = double(state.range(0));
  state.counters["per_station"] = perStation;
  state.counters["rows"] = rows;
  state.counters["s_per_1000"] = ours / state.iterations() * 1000.0 / kEvents;
  state.counters["ratio"] = ours / peer;
}

BENCHMARK(BM_LibrarySpectra_Paired)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 3})
    ->Args({8, 3});

BENCHMARK(BM_GseStationWrite_Paired)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
