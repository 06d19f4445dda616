// Reading a whole 50 m sheet of elevation mesh text (64 files of 200 x 200
// values, about 13 MB) beside the machine's limit in the same run: a plain
// copy of the same bytes (memcpy) and a plain pass that reads every byte once
// (the least any text reader does).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "maplayers/GsiMesh.h"

namespace {

std::string MeshText(int seed) {
  char counts[16];
  std::snprintf(counts, sizeof counts, "%3d%3d", 200, 200);
  std::string text = "53390000 MEM 1999      ";
  text += counts;
  text.resize(225, ' ');
  text += std::string(200, '1') + "\r\n";
  for (int i = 0; i < 200; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%9d", i + 1);
    text += head;
    for (int c = 0; c < 200; ++c) {
      char v[16];
      const int value = (seed * 7919 + i * 131 + c * 17) % 40000 - 500;
      std::snprintf(v, sizeof v, "%5d", value < -100 ? -9999 : value);
      text += v;
    }
    text += "\r\n";
  }
  return text;
}

const std::vector<std::string>& Sheet() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f;
    for (int k = 0; k < 64; ++k) f.push_back(MeshText(k));
    return f;
  }();
  return files;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The peers, best of a few runs: copying the bytes, and one pass over them.
void Peers(double& copyMs, double& scanMs) {
  const auto& files = Sheet();
  std::size_t total = 0;
  for (const auto& t : files) total += t.size();
  std::vector<char> buf(total);
  copyMs = scanMs = 1e30;
  for (int r = 0; r < 5; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (const auto& t : files) {
      std::memcpy(buf.data() + at, t.data(), t.size());
      at += t.size();
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
    copyMs = std::min(copyMs, 1e3 * Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    unsigned sum = 0;
    for (const auto& t : files)
      for (char c : t) sum += static_cast<unsigned char>(c) ^ (sum >> 3);
    benchmark::DoNotOptimize(sum);
    scanMs = std::min(scanMs, 1e3 * Seconds(t0));
  }
}

void BM_ParseSheet(benchmark::State& state) {
  const auto& files = Sheet();
  std::size_t total = 0;
  for (const auto& t : files) total += t.size();
  double copyMs, scanMs;
  Peers(copyMs, scanMs);
  QZ_GsiMeshFile m;
  std::string why;
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& t : files) {
      if (!gsi_mesh::Parse(t, m, &why)) state.SkipWithError(why.c_str());
      benchmark::DoNotOptimize(m.values.data());
    }
    best = std::min(best, 1e3 * Seconds(t0));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(total));
  state.counters["parse_best_ms"] = best;
  state.counters["memcpy_ms"] = copyMs;
  state.counters["byte_pass_ms"] = scanMs;
  state.counters["ratio_to_memcpy"] = best / copyMs;
  state.counters["ratio_to_byte_pass"] = best / scanMs;
}
BENCHMARK(BM_ParseSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
