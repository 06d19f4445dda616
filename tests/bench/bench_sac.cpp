// Reading and writing SAC data at set size: 1000 traces of 100 000 samples
// (400 MB of samples) as one ".sacs" file and as a folder of SAC files.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

#include <chrono>
#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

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

// LoadSacFiles on a folder of warm files against the machine's yardsticks in the
// same run: read() of each whole file into one buffer, then a byte swap of its
// samples ("ratio": yardstick time over ours, 1 is the yardstick's speed); and
// the same into a new uninitialised array per file, kept until all are read as
// a set keeps its traces ("ratio_new_memory": what first touching fresh pages
// leaves of that). Arg 0: files in our byte order, 1: the other one.
constexpr int kPairedFiles = 300;

std::vector<std::string> PairedFolder(bool swapped) {
  const std::string folder = Scratch() + (swapped ? "paired_swapped/" : "paired/");
  std::vector<std::string> paths;
  if (!std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);
    QZ_WaveData set;
    Fill(set, kPairedFiles);
    ExportSacFiles(folder, &set, 0, 0, -1);
    if (swapped) {
      for (auto& e : std::filesystem::directory_iterator(folder)) {
        std::FILE* f = std::fopen(e.path().c_str(), "r+b");
        std::vector<char> b(std::filesystem::file_size(e.path()));
        if (std::fread(b.data(), 1, b.size(), f) != b.size()) std::abort();
        SacSwapHeader(reinterpret_cast<QZ_SacHeader*>(b.data()));
        SacSwapSamples(reinterpret_cast<float*>(b.data() + 632), (b.size() - 632) / 4);
        std::rewind(f);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
      }
    }
  }
  for (auto& e : std::filesystem::directory_iterator(folder)) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

void BM_LoadSacFilesVsReadSwap(benchmark::State& state) {
  const bool swapped = state.range(0) != 0;
  auto paths = PairedFolder(swapped);
  std::vector<char> buffer(632 + 4 * (size_t)kSamples + 4096);
  auto yardstick = [&] {
    uint32_t check = 0;
    for (const auto& p : paths) {
      if (p.empty()) break;
      const int fd = ::open(p.c_str(), O_RDONLY);
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      ::close(fd);
      auto* w = reinterpret_cast<uint32_t*>(buffer.data() + 632);
      const size_t n = got > 632 ? (size_t)(got - 632) / 4 : 0;
      for (size_t i = 0; i < n; ++i) w[i] = __builtin_bswap32(w[i]);
      check += w[0];
    }
    return check;
  };
  auto yardstickNew = [&] {
    uint32_t check = 0;
    std::vector<std::unique_ptr<uint32_t[]>> kept;
    for (const auto& p : paths) {
      if (p.empty()) break;
      const int fd = ::open(p.c_str(), O_RDONLY);
      const size_t n = (std::filesystem::file_size(p) - 632) / 4;
      std::unique_ptr<uint32_t[]> w(new uint32_t[n]);
      ssize_t got = ::pread(fd, w.get(), 4 * n, 632);
      ::close(fd);
      const size_t m = got > 0 ? (size_t)got / 4 : 0;
      for (size_t i = 0; i < m; ++i) w[i] = __builtin_bswap32(w[i]);
      check += w[0];
      kept.push_back(std::move(w));
    }
    return check;
  };
  paths.push_back("");
  double ours = 0, yard = 0, yardNew = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      QZ_WaveData set;
      benchmark::DoNotOptimize(set.LoadSacFiles(paths));
      auto t1 = std::chrono::steady_clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(yardstick());
    yard += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(yardstickNew());
    yardNew += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double bytes = double(state.iterations()) * kPairedFiles * (632 + 4.0 * kSamples);
  state.counters["ours_GB_s"] = bytes / ours * 1e-9;
  state.counters["read_swap_GB_s"] = bytes / yard * 1e-9;
  state.counters["new_memory_GB_s"] = bytes / yardNew * 1e-9;
  state.counters["ratio"] = yard / ours;
  state.counters["ratio_new_memory"] = yardNew / ours;
}

// ReadFile of a warm ".sacs" set of kPairedFiles records against read() of
// the whole file in 4 MB reads into one buffer ("ratio": read time over ours)
// and against pread() of every record's samples into a new array kept until
// all are read ("ratio_new_memory"), in the same run. ReadFile runs on Arg
// threads (0: the OpenMP default, printed as "threads"), and both yardsticks
// on as many (the reads, the records dealt out among them), into 64-byte
// aligned memory, which this machine's system fills up to five times faster
// than memory 16 bytes off (where malloc puts large blocks). The fastest and
// slowest of our iterations show any stall.
struct BenchSacAlignedDelete {
  void operator()(float* p) const { ::operator delete[](p, std::align_val_t(64)); }
};
void BM_ReadSacsVsRead(benchmark::State& state) {
  const int threadsBefore = omp_get_max_threads();
  const int threads = state.range(0) > 0 ? (int)state.range(0) : threadsBefore;
  omp_set_num_threads(threads);
  const std::string path = Scratch() + "paired.sacs";
  if (!std::filesystem::exists(path)) {
    QZ_WaveData set;
    Fill(set, kPairedFiles);
    QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0);
    // Written back before timing: pages of a file still being written out
    // read at a fraction of the speed of settled ones, which would flatter
    // every reader against the plain read.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
  }
  const size_t fileBytes = std::filesystem::file_size(path);
  constexpr size_t kBufferBytes = 4 << 20;
  // A 64-byte aligned buffer for each of the threads.
  std::vector<char> storage(size_t(threads) * kBufferBytes + 64);
  char* buffers = storage.data() + (64 - (uintptr_t)storage.data() % 64) % 64;
  // The file in 4 MB reads, the reads dealt out on the threads.
  auto yardstick = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const long reads = long((fileBytes + kBufferBytes - 1) / kBufferBytes);
    size_t total = 0;
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : total)
    for (long k = 0; k < reads; ++k) {
      char* buffer = buffers + size_t(omp_get_thread_num()) * kBufferBytes;
      const ssize_t got = ::pread(fd, buffer, kBufferBytes, off_t(k) * off_t(kBufferBytes));
      total += got > 0 ? (size_t)got : 0;
    }
    ::close(fd);
    return total;
  };
  // The headers in file order, then every record's samples into its own new
  // array on the threads.
  auto yardstickNew = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<std::pair<int64_t, int>> records;
    int64_t pos = 4;
    for (int r = 0; r < kPairedFiles; ++r) {
      QZ_SacHeader h;
      if (::pread(fd, &h, sizeof h, pos) != (ssize_t)sizeof h) break;
      pos += 632;
      records.push_back({pos, h.npts});
      pos += 4 * (int64_t)h.npts;
    }
    std::vector<std::unique_ptr<float[], BenchSacAlignedDelete>> kept(records.size());
    const long count = long(records.size());
    long read = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 4) reduction(+ : read)
    for (long r = 0; r < count; ++r) {
      const auto [at, npts] = records[size_t(r)];
      kept[size_t(r)].reset(
          static_cast<float*>(::operator new[](4 * (size_t)npts, std::align_val_t(64))));
      read += ::pread(fd, kept[size_t(r)].get(), 4 * (size_t)npts, at) == 4 * (ssize_t)npts;
    }
    ::close(fd);
    return read;
  };
  double ours = 0, yard = 0, yardNew = 0, best = 1e30, worst = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      QZ_WaveDataSAC_Ex set;
      benchmark::DoNotOptimize(set.ReadFile(path, 1));
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ours += t;
      best = std::min(best, t);
      worst = std::max(worst, t);
      state.SetIterationTime(t);
    }
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(yardstick());
    yard += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(yardstickNew());
    yardNew += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double bytes = double(state.iterations()) * double(fileBytes);
  state.counters["ours_GB_s"] = bytes / ours * 1e-9;
  state.counters["read_GB_s"] = bytes / yard * 1e-9;
  state.counters["new_memory_GB_s"] = bytes / yardNew * 1e-9;
  state.counters["ratio"] = yard / ours;
  state.counters["ratio_new_memory"] = yardNew / ours;
  state.counters["threads"] = threads;
  state.counters["ours_best_ms"] = best * 1e3;
  state.counters["ours_worst_ms"] = worst * 1e3;
  omp_set_num_threads(threadsBefore);
}

}  // namespace

BENCHMARK(BM_WriteSacs)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSacs)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSacFolder)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSacFolder)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSacsVsRead)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSacFilesVsReadSwap)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Scratch());
  return 0;
}
