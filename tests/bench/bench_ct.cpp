// CT volumes at scanner size: loading a 512^3 LM3 volume (256 MiB) beside a
// plain read of the same file, an XY slice picture of 1024 x 1024 voxels, and
// Rotate of the 512^3 volume beside a copy of it on the same threads. Each pair
// prints its ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/DC.h"
#include "tomography/CtVolume.h"

namespace {

std::string CtBenchFile() {
  static std::string path;
  if (!path.empty()) return path;
  char tmpl[] = "/tmp/benchctXXXXXX";
  path = std::string(mkdtemp(tmpl)) + "/core.lm3";
  QZ_Mat3DHeader h;
  h.tag1 = 20;
  h.tag2 = 37;
  h.version = 3;
  h.nx = h.ny = h.nz = 512;
  h.dx = h.dy = h.dz = 10;
  unsigned char head[kLm3HeaderBytes];
  EncodeLm3Header(h, head);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head, 1, sizeof head, f);
  std::vector<std::uint16_t> slice(512 * 512);
  for (int z = 0; z < 512; ++z) {
    for (std::size_t i = 0; i < slice.size(); ++i)
      slice[i] = std::uint16_t(2800 + (i * 7 + z) % 1200);
    std::fwrite(slice.data(), 2, slice.size(), f);
  }
  std::fclose(f);
  std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
  return path;
}

double g_plainRead = 0, g_load = 0, g_copy = 0;

void BM_PlainRead(benchmark::State& state) {
  const std::string p = CtBenchFile();
  const std::size_t size = std::filesystem::file_size(p);
  for (auto _ : state) {
    // Into fresh memory, as every load must.
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<char[]> buf(new char[size]);
    const int fd = ::open(p.c_str(), O_RDONLY);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t r = ::read(fd, buf.get() + got, size - got);
      if (r <= 0) break;
      got += std::size_t(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf.get());
    g_plainRead = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(size));
}

void BM_LoadLm3(benchmark::State& state) {
  const std::string p = CtBenchFile();
  for (auto _ : state) {
    QZ_Mat3D m;
    const auto t0 = std::chrono::steady_clock::now();
    if (!m.LoadFile(p)) state.SkipWithError("load failed");
    g_load = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(p)));
  state.counters["load/plain read speed"] = g_load > 0 ? g_plainRead / g_load : 0;
}

void BM_SlicePicture1024(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_ct";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  QZ_Mat3D m;
  QZ_Mat3DHeader h;
  h.nx = h.ny = 1024;
  h.nz = 1;
  h.dx = h.dy = h.dz = 10;
  m.Allocate(h);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) m.voxels[0][y][x] = std::uint16_t(2800 + (x * 3 + y) % 1200);
  m.SetUpAfterLoad();
  m.displayMode = QZ_Mat3D::kModeXY;
  int w, hh;
  m.GetDrawingSize(&w, &hh);
  auto dc = platform::DC::CreateBitmap(1100, 1100);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(w, hh);
  dc->SetViewportExt(1024, -1024);
  for (auto _ : state) m.Draw(*dc, 0, 0);
}

// The volume's bytes copied once, in z slabs on the threads OpenMP is given
// (as Rotate deals its slices out).
double CopySeconds(const QZ_Mat3D& m, std::vector<std::uint16_t>& out) {
  const std::size_t area = std::size_t(m.Nx()) * m.Ny();
  const int nz = m.Nz();
  const std::uint16_t* src = m.Samples();
  const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static)
  for (int z = 0; z < nz; ++z) std::memcpy(out.data() + z * area, src + z * area, area * 2);
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CopyVolume(benchmark::State& state) {
  QZ_Mat3D m;
  m.LoadFile(CtBenchFile());
  std::vector<std::uint16_t> out(std::size_t(m.Nx()) * m.Ny() * m.Nz());
  for (auto _ : state) g_copy = CopySeconds(m, out);
  state.SetBytesProcessed(state.iterations() * int64_t(out.size() * 2));
}

// Rotate beside the copy of the same bytes on the same threads, one after
// the other in each iteration.
void BM_Rotate512(benchmark::State& state) {
  QZ_Mat3D m;
  m.LoadFile(CtBenchFile());
  m.Rotate(0);  // the working copy exists before the timing
  std::vector<std::uint16_t> out(std::size_t(m.Nx()) * m.Ny() * m.Nz());
  double rotate = 0, copy = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    m.Rotate(30);
    rotate += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    copy += CopySeconds(m, out);
  }
  state.counters["copy_ms"] = copy / double(state.iterations()) * 1e3;
  state.counters["rotate/copy time"] = copy > 0 ? rotate / copy : 0;
}

}  // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadLm3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SlicePicture1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyVolume)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rotate512)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
