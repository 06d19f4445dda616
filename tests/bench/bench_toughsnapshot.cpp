// One snapshot of a 200 x 200 x 50 binary results file (three variables)
// loaded by the simulator result layer, beside a raw read of the same bytes
// from the same file in the same run; "raw_over_ours" near 1 means the load
// costs little beyond the read itself.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/GmapTough.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNx = 200, kNy = 200, kNz = 50, kVars = 3, kShots = 2;

std::string Axis(int n, double step) {
  std::string t;
  // The inclusive bound writes the n + 1 edges of n cells: 201 lines from 0 to 2000 for 200 cells
  // of step 10.
  for (int i = 0; i <= n; ++i) t += std::to_string(i * step) + "\n";
  return t;
}

// The mesh description (axes only) and "r_bin" of kShots snapshots.
void WriteCase(const std::string& dir) {
  // The unnamed stream is destroyed at the end of this statement, so the mesh text is flushed and
  // closed before a reader opens it.
  std::ofstream(dir + "mesh_grid_in.txt")
      << "<FV_mesh_maker>\n<x-grid>\n" << Axis(kNx, 10) << "</x-grid>\n<y-grid>\n"
      << Axis(kNy, 10) << "</y-grid>\n<z-grid>\n" << Axis(kNz, -10) << "</z-grid>\n"
      << "</FV_mesh_maker>\n";
  std::FILE* f = std::fopen((dir + "r_bin").c_str(), "wb");
  const std::string names = "P;T;Sg;";
  char head[8] = {};
  const std::int32_t L = std::int32_t(names.size());
  // The name length, 7 here, goes into bytes 4 to 7 of the zeroed head. Head and names together
  // take 8 + 7 = 15 bytes, which is the offset of the first record used in the raw read below, so
  // changing the names changes that offset too.
  std::memcpy(head + 4, &L, 4);
  std::fwrite(head, 1, 8, f);
  std::fwrite(names.data(), 1, names.size(), f);
  const std::size_t n = std::size_t(kNx) * kNy * kNz;
  std::vector<double> values(n * kVars);
  for (int s = 0; s < kShots; ++s) {
    const double t = 86400.0 * (s + 1);
    // Adding s makes the two snapshots differ in every value.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1e5 + double(i % 977) + s;
    std::fwrite(&t, 8, 1, f);
    std::fwrite(values.data(), 8, values.size(), f);
  }
  std::fclose(f);
}

double RawSeconds(const std::string& file, std::size_t bytes, long offset) {
  // The buffer is allocated and zeroed before the clock starts, so the time covers only open,
  // seek, read and close.
  std::vector<double> buf(bytes / 8);
  const auto t0 = Clock::now();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  std::fseek(f, offset, SEEK_SET);
  benchmark::DoNotOptimize(std::fread(buf.data(), 8, buf.size(), f));
  std::fclose(f);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ToughSnapshot200x200x50(benchmark::State& state) {
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString() + "/";
  WriteCase(dir);
  QZ_GmapTough g(dir + "r_bin");
  if (g.ReadFile(0) != 1 || g.snapshotCount != kShots) {
    state.SkipWithError(("results not read: " + g.LastError()).c_str());
    return;
  }
  // One record is the time value and all variables: 2000000 cells * 3 * 8 + 8 = 48000008 bytes.
  const std::size_t record = std::size_t(kNx) * kNy * kNz * kVars * 8 + 8;
  double ours = 1e300, raw = 1e300;
  int shot = 0;
  for (auto _ : state) {
    // Alternating 1, 0, 1, 0 means no load asks for the snapshot that the previous iteration
    // loaded.
    shot = 1 - shot;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(g.LoadSnapshot(shot));
    ours = std::min(ours, std::chrono::duration<double>(Clock::now() - t0).count());
    // Snapshot 1 starts at 15 + 48000008 = 48000023. This read runs inside the benchmark loop, so
    // the framework's own time covers both reads; the counters hold the best time of each
    // separately.
    raw = std::min(raw, RawSeconds(dir + "r_bin", record, long(15 + shot * record)));
  }
  state.counters["ours_s"] = ours;
  state.counters["raw_read_s"] = raw;
  state.counters["raw_over_ours"] = raw / ours;
  state.counters["cells"] = double(kNx) * kNy * kNz;
}
BENCHMARK(BM_ToughSnapshot200x200x50)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
