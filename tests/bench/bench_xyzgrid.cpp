// Gridding a table of longitude, latitude and value rows beside its peers in
// the same run: placing 4 million rows in memory on a 1001 x 1001 grid
// against one plain pass over the same rows (their extent, the least any
// gridding does), and the whole table file (1 million text rows) against
// reading its bytes once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "maplayers/Dem.h"
#include "maplayers/XyzGrid.h"

namespace {

struct Row {
  double x, y, z;
};

// Built on the first call and then shared: 1 << 22 is 4,194,304 rows of 24 bytes, about 100 MB.
// The fixed seed gives both benchmarks the same rows. Callers fetch the reference before they
// start a clock, so the building stays out of their own timings.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Row> r(std::size_t(1) << 22);
    for (Row& p : r) p = {139 + u(rng), 40 + u(rng), 1000 * u(rng)};
    return r;
  }();
  return rows;
}

xyz_grid::Box TheBox() {
  xyz_grid::Box b;
  b.west = 139, b.east = 140, b.south = 40, b.north = 41;
  // One degree is 3600 seconds of arc, and 3600 / 3.6 = 1000 steps, hence 1001 nodes a side with
  // both edges counted.
  b.xInterval = b.yInterval = 3.6;  // 1001 x 1001 nodes
  return b;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of five passes, in milliseconds; the minimum is the pass least disturbed by other load.
double ExtentPassMs() {
  const auto& rows = Rows();
  double best = 1e30;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    double w = 1e30, e = -1e30, s = 1e30, n = -1e30, lo = 1e30, hi = -1e30;
    for (const Row& p : rows) {
      w = std::min(w, p.x), e = std::max(e, p.x);
      s = std::min(s, p.y), n = std::max(n, p.y);
      lo = std::min(lo, p.z), hi = std::max(hi, p.z);
    }
    // Using all six extremes in one value keeps the compiler from dropping the loop being timed.
    benchmark::DoNotOptimize(w + e + s + n + lo + hi);
    best = std::min(best, 1e3 * Seconds(t0));
  }
  return best;
}

void BM_PlaceRows(benchmark::State& state) {
  const auto& rows = Rows();
  const xyz_grid::Box box = TheBox();
  const double peer = ExtentPassMs();
  QZ_Dem dem;
  std::string why;
  double best = 1e30;
  for (auto _ : state) {
    // A new grid for each iteration, made before the clock starts: place_best_ms covers placing
    // alone, while the time the library itself reports includes this call.
    if (!xyz_grid::MakeGrid(box, dem, &why)) state.SkipWithError(why.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    for (const Row& p : rows) xyz_grid::PlaceRow(dem, box, p.x, p.y, p.z);
    benchmark::DoNotOptimize(dem.GetHeights());
    best = std::min(best, 1e3 * Seconds(t0));
  }
  state.counters["place_best_ms"] = best;
  state.counters["extent_pass_ms"] = peer;
  state.counters["ratio_to_extent_pass"] = best / peer;
}
BENCHMARK(BM_PlaceRows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridFile(benchmark::State& state) {
  // The process id keeps two runs at the same time from writing one file.
  const std::string path = "/tmp/bench_xyzgrid_" + std::to_string(getpid()) + ".csv";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the table");
      return;
    }
    std::fputs("lon,lat,value\r\n", f);
    const auto& rows = Rows();
    // The first 1,048,576 of the shared rows. Six decimals are a thousandth of the 0.001 degree
    // node step, so rounding hardly moves a point.
    for (std::size_t k = 0; k < (std::size_t(1) << 20); ++k)
      std::fprintf(f, "%.6f,%.6f,%.3f\r\n", rows[k].x, rows[k].y, rows[k].z);
    std::fclose(f);
  }
  double readMs = 1e30;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buf(1 << 16);
    unsigned sum = 0;
    std::size_t got;
    // Summing the bytes makes the pass touch what it read, not just copy it into the buffer.
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0)
      for (std::size_t i = 0; i < got; ++i) sum += static_cast<unsigned char>(buf[i]);
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    readMs = std::min(readMs, 1e3 * Seconds(t0));
  }
  QZ_Dem dem;
  std::string why;
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t placed = 0;
    if (!xyz_grid::GridFile(path, TheBox(), dem, &placed, &why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(placed);
    best = std::min(best, 1e3 * Seconds(t0));
  }
  // Reached after a failed GridFile too, since SkipWithError does not leave the function; the
  // table is removed either way.
  std::remove(path.c_str());
  state.counters["grid_file_best_ms"] = best;
  state.counters["byte_read_ms"] = readMs;
  state.counters["ratio_to_byte_read"] = best / readMs;
}
BENCHMARK(BM_GridFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
