// Reading and writing SAC data at set size: 1000 traces of 100 000 samples
// (400 MB of samples) as one ".sacs" file and as a folder of SAC files.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "waveform/WaveDataSac.h"

namespace {

constexpr int kSamples = 100000;

std::string Scratch() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/benchsacXXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
  }
  return dir;
}

void Fill(QZ_WaveData& set, int traces) {
  std::strcpy(set.GetSetHeader().acqDate, "2020/01/01");
  std::strcpy(set.GetSetHeader().acqTime, "00:00:00");
  const char* comps[3] = {"BHE", "BHN", "BHZ"};
  for (int i = 0; i < traces; ++i) {
    if (i % 3 == 0) {
      auto st = std::make_unique<CStationObj>("XX", "S" + std::to_string(i / 3));
      st->selected = 1;
      set.AddStation(std::move(st));
    }
    auto t = std::make_unique<QZ_WaveTrace>(kSamples);
    std::strcpy(t->hdr.channel, comps[i % 3]);
    t->station = set.GetStationList().back().get();
    for (int k = 0; k < kSamples; ++k) t->samples[(size_t)k] = (float)((k * 7 + i) % 1000);
    set.AddTrace(std::move(t));
  }
}

void BM_WriteSacs(benchmark::State& state) {
  QZ_WaveData set;
  Fill(set, (int)state.range(0));
  std::string path = Scratch() + "set.sacs";
  for (auto _ : state)
    benchmark::DoNotOptimize(QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * (632 + 4LL * kSamples));
}

void BM_ReadSacs(benchmark::State& state) {
  std::string path = Scratch() + "set.sacs";
  for (auto _ : state) {
    QZ_WaveDataSAC_Ex set;
    benchmark::DoNotOptimize(set.ReadFile(path, 1));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * (632 + 4LL * kSamples));
}

void BM_WriteSacFolder(benchmark::State& state) {
  QZ_WaveData set;
  Fill(set, (int)state.range(0));
  std::string folder = Scratch() + "folder/";
  std::filesystem::create_directories(folder);
  for (auto _ : state) benchmark::DoNotOptimize(ExportSacFiles(folder, &set, 0, 0, -1));
  state.SetBytesProcessed(state.iterations() * state.range(0) * (632 + 4LL * kSamples));
}

void BM_ReadSacFolder(benchmark::State& state) {
  std::vector<std::string> paths;
  for (auto& e : std::filesystem::directory_iterator(Scratch() + "folder/"))
    paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  paths.push_back("");
  for (auto _ : state) {
    QZ_WaveData set;
    benchmark::DoNotOptimize(set.LoadSacFiles(paths));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * (632 + 4LL * kSamples));
}

}  // namespace

BENCHMARK(BM_WriteSacs)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSacs)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSacFolder)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSacFolder)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Scratch());
  return 0;
}
