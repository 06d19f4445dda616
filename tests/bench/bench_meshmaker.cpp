// The mesh maker at its naming limit beside its peers in the same run: an
// XYZ mesh of 99 x 99 x 26 cells (254 826 elements, about 750 000
// connections) with its INCON file and FLAC3D grid against a plain write of
// the same bytes; the index reader of that mesh against one raw read of the
// file; the Voronoi maker over 2 000 sites against its goal of 2 s. Goals on
// one core: write < 1.5 s, index < 0.5 s, Voronoi < 2 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/MeshMaker.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps two runs at the same time apart. The path ends in a slash
// because callers append bare file names to it.
const std::string& BenchMeshFolder() {
  static const std::string dir = [] {
    std::string d =
        (fs::temp_directory_path() / ("bench_meshmaker_" + std::to_string(getpid()))).string() +
        "/";
    fs::create_directories(d);
    std::atexit([] { fs::remove_all(BenchMeshFolder()); });
    return d;
  }();
  return dir;
}

double BenchSeconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// n cells need n + 1 nodes: (26, 40, -1040) gives 27 values from -1040 to 0. Multiplying i by d,
// not adding d repeatedly, keeps rounding errors from piling up.
std::vector<double> BenchNodes(int n, double d, double start) {
  std::vector<double> v(n + 1);
  for (int i = 0; i <= n; ++i) v[i] = start + i * d;
  return v;
}

// One raw read of the whole file into a buffer of its size.
std::string BenchRead(const std::string& p) {
  std::string bytes(fs::file_size(p), '\0');
  if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
    // The string is cut to the bytes really read, so a short read does not count as a full one.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  return bytes;
}

// Hands back the writer's result, which the benchmark takes as failure when it is zero. The nodes
// span 0 to 4950 both ways and -1040 to 0 in height, so the CAP range lies inside the mesh.
int BenchWriteLimit() {
  QZ_TPmesh m;
  m.AddRockDefinition("rock=\"rock1\"");
  m.AddRockDefinition("rock=\"CAP\" Z: -500 -300");
  m.inconDefinitions.push_back(QZ_InconDefine{"all", {0, 10, 0, 0, 10, 0.03f}, 6, -1e30f});
  return m.WriteXYZMesh(BenchMeshFolder() + "Mesh.txt", BenchNodes(99, 50, 0),
                        BenchNodes(99, 50, 0), BenchNodes(26, 40, -1040), 0, QZ_TPmesh::DipBand{},
                        QZ_TPmesh::DipBand{}, nullptr, 0);
}

void BM_WriteXYZAtTheNamingLimit(benchmark::State& state) {
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!BenchWriteLimit()) state.SkipWithError(QZ_TPmesh::LastError().c_str());
    ours = BenchSeconds(t0);
    // Reading the files back only prepares the plain write, so it is kept out of the benchmark's
    // time.
    state.PauseTiming();
    std::string bytes;
    for (const char* f : {"Mesh.txt", "INCON.txt", "Flac3D.f3grid"})
      bytes += BenchRead(BenchMeshFolder() + f);
    state.ResumeTiming();
    // The plain write runs with the timer on, so the library's own time covers both writes. The
    // separate figures are the counters, taken from their own clocks.
    auto t1 = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen((BenchMeshFolder() + "plain.bin").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // fflush hands the stdio buffer to the system and fsync then waits for the device. In the
    // other order, bytes still in the buffer would miss the sync.
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
    plain = BenchSeconds(t1);
    state.counters["MB"] = bytes.size() / 1e6;
  }
  // Both times are overwritten in each pass, so the counters show the last pass and not a mean.
  state.counters["ours_s"] = ours;
  state.counters["plain_write_s"] = plain;
  state.counters["ratio_to_plain_write"] = ours / plain;
  state.counters["goal_s"] = 1.5;
  std::printf(
      "XYZ 99x99x26 write: %.3f s, plain write of the same bytes %.3f s, ratio %.1f "
      "(goal < 1.5 s)\n",
      ours, plain, ours / plain);
}
BENCHMARK(BM_WriteXYZAtTheNamingLimit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadMeshIndex(benchmark::State& state) {
  // Makes the mesh when a filter has left out the write benchmark; otherwise its file is used
  // again.
  if (!fs::exists(BenchMeshFolder() + "Mesh.txt")) BenchWriteLimit();
  const std::string path = BenchMeshFolder() + "Mesh.txt";
  double ours = 0, raw = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    QZ_MeshAxes a;
    std::vector<QZ_MeshIndexRecord> r;
    if (!QZ_TPmesh::ReadMeshIndex(path, a, r)) state.SkipWithError("index failed");
    benchmark::DoNotOptimize(r.data());
    ours = BenchSeconds(t0);
    // The index reader has just gone through this file, so the raw read usually comes from the
    // system's cache and sets a strict limit.
    auto t1 = std::chrono::steady_clock::now();
    std::string bytes = BenchRead(path);
    benchmark::DoNotOptimize(bytes.data());
    raw = BenchSeconds(t1);
    state.counters["elements"] = static_cast<double>(r.size());
  }
  state.counters["ours_s"] = ours;
  state.counters["raw_read_s"] = raw;
  state.counters["ratio_to_raw_read"] = ours / raw;
  std::printf("ReadMeshIndex: %.3f s, raw read %.3f s, ratio %.1f (goal < 0.5 s)\n", ours, raw,
              ours / raw);
}
BENCHMARK(BM_ReadMeshIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Voronoi2000Sites(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1000);
  std::string in = "locat\n";
  char buf[128];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(buf, sizeof buf, "V%04d    1 %.6f %.6f 0 10\n", i, u(rng), u(rng));
    in += buf;
  }
  in += "\nbound\n0 0\n1000 0\n1000 1000\n0 1000\n\n";
  const std::string path = BenchMeshFolder() + "voronoi.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the maker opens it.
  std::ofstream(path) << in;
  double ours = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // A new maker in each pass, so nothing from the last mesh shortens the next.
    QZ_TPmesh m;
    if (!m.MakeVoronoiMesh(path)) state.SkipWithError("voronoi failed");
    ours = BenchSeconds(t0);
  }
  state.counters["ours_s"] = ours;
  // Below 1 the goal is met: 1.5 s gives 0.75. The goal is only reported; missing it does not fail
  // the run.
  state.counters["ratio_to_goal_2s"] = ours / 2.0;
  std::printf("Voronoi 2000 sites: %.3f s, ratio to the 2 s goal %.2f\n", ours, ours / 2.0);
}
BENCHMARK(BM_Voronoi2000Sites)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
