// The grid parting of "Parting large GRD file": the conversion of a row of
// big-endian floats to int16 values x 1000, against the machine's limit in
// the same run (one pass that reads the same 4 bytes and writes 2 bytes a
// value, no conversion); and the whole parting of a 4096 x 2048 grid file
// into 512 x 512 tiles, against reading the file once and writing the same
// bytes once. "ratio" is limit time / our time (1: as fast as the limit).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mapapp/ui/MapUtilities.h"

namespace {

std::vector<unsigned char> BigEndianRow(int n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-9.0f, 10.0f);
  std::vector<unsigned char> b((size_t)n * 4);
  for (int k = 0; k < n; ++k) {
    const float v = u(rng);
    uint32_t x;
    std::memcpy(&x, &v, 4);
    for (int j = 0; j < 4; ++j) b[(size_t)k * 4 + j] = (unsigned char)(x >> (24 - 8 * j));
  }
  return b;
}

// The limit: the same bytes read and half of them written, nothing computed.
__attribute__((noinline)) void CopyHalf(const unsigned char* b, int n, int16_t* out) {
  for (int k = 0; k < n; ++k) {
    uint16_t v;
    std::memcpy(&v, b + 4 * k, 2);
    out[k] = (int16_t)v;
  }
}

void BM_RowToShorts(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<unsigned char> row = BigEndianRow(n);
  std::vector<int16_t> out((size_t)n);
  double ours = 0, limit = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    map_util::GrdFloatsToShorts(row.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
    auto t1 = std::chrono::steady_clock::now();
    CopyHalf(row.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    limit += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = ours > 0 ? limit / ours : 0;
  state.SetBytesProcessed(state.iterations() * n * 4);
}
BENCHMARK(BM_RowToShorts)->Arg(2560)->Arg(92160)->UseManualTime();

void BM_PartGrid(benchmark::State& state) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_bench_mainutil_" +
                          std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  map_util::GrdParting p;
  p.columns = 4096;
  p.rows = 2048;
  p.tile = 512;
  const std::string src = dir + "grid.grd";
  {
    const std::vector<unsigned char> row = BigEndianRow(p.columns);
    std::FILE* f = std::fopen(src.c_str(), "wb");
    std::fwrite("header", 1, 6, f);
    for (int r = 0; r < p.rows; ++r) std::fwrite(row.data(), 1, row.size(), f);
    std::fclose(f);
  }
  const size_t inBytes = (size_t)p.columns * p.rows * 4, outBytes = inBytes / 2;
  std::vector<unsigned char> buf(inBytes);
  double ours = 0, limit = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    if (map_util::PartGrdFile(src, dir, p, &error) != 32) state.SkipWithError(error.c_str());
    auto t1 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(src.c_str(), "rb");
    const size_t got = std::fread(buf.data(), 1, inBytes, f);
    std::fclose(f);
    std::FILE* o = std::fopen((dir + "limit.bin").c_str(), "wb");
    std::fwrite(buf.data(), 1, std::min(got, outBytes), o);
    std::fflush(o);
    fsync(fileno(o));
    std::fclose(o);
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    limit += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ratio"] = ours > 0 ? limit / ours : 0;
  state.SetBytesProcessed(state.iterations() * (int64_t)inBytes);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_PartGrid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
