// Waveform readers against a peer in the same run: Steim-2 miniSEED decoding
// (ours and libmseed's, samples per second), SEG-2 and SAC reading against a
// raw read of the same file's bytes on the reader's threads (MB/s).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "waveform/MiniSeed.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataSeg2.h"
#include "yardstick.h"

#ifdef LV_HAVE_LIBMSEED
#include <libmseed.h>
#endif

namespace {

constexpr int kSamples = 4000000;

// Creates the folder on the first call and returns the same one afterwards, so files written by
// one benchmark are found by another. The trailing slash lets callers append a bare file name.
std::string Scratch() {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/benchreadXXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
  }
  return dir;
}

// A random walk from a fixed seed, so each call returns the same samples. Each step lies in -1000
// to 1000, taken from the upper half of s because the low bits of such a generator repeat after
// short periods.
std::vector<int32_t> Signal() {
  std::vector<int32_t> x(kSamples);
  uint32_t s = 1;
  int32_t v = 0;
  for (int i = 0; i < kSamples; ++i) {
    s = s * 1664525u + 1013904223u;
    v += (int32_t)((s >> 16) % 2001) - 1000;  // mostly 8- to 15-bit differences
    x[(size_t)i] = v;
  }
  return x;
}

// Returns an empty vector when the file can't be opened or is read short. The vector is new on
// each call, so the raw-read timings include allocating and zeroing it as well as the read.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> b;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    b.resize((size_t)std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    std::fclose(f);
  }
  return b;
}

#ifdef LV_HAVE_LIBMSEED
// Record handler for msr_pack: h is the byte vector passed there, and the record is copied because
// the buffer belongs to the library.
void Collect(char* rec, int len, void* h) {
  auto* v = static_cast<std::vector<uint8_t>*>(h);
  v->insert(v->end(), (uint8_t*)rec, (uint8_t*)rec + len);
}

// Packs the signal once into memory and keeps it. Callers fetch it before their timed loop, so the
// encoding isn't measured.
const std::vector<uint8_t>& Steim2File() {
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    std::vector<int32_t> x = Signal();
    MSRecord* msr = msr_init(nullptr);
    std::strcpy(msr->network, "XX");
    std::strcpy(msr->station, "BENCH");
    std::strcpy(msr->channel, "HHZ");
    msr->dataquality = 'D';
    msr->starttime = ms_time2hptime(2020, 1, 0, 0, 0, 0);
    msr->samprate = 100;
    msr->encoding = DE_STEIM2;
    msr->byteorder = 1;
    // The decoding loops step through the bytes by this same 4096; changing one without the others
    // would misalign every record after the first.
    msr->reclen = 4096;
    msr->datasamples = x.data();
    msr->numsamples = kSamples;
    msr->sampletype = 'i';
    int64_t packed = 0;
    // The flush argument of 1 also packs the samples left over at the end into a last, partly
    // filled record.
    msr_pack(msr, Collect, &bytes, &packed, 1, 0);
    // The samples belong to x, and msr_free would free whatever datasamples points to, so the
    // pointer is cleared first.
    msr->datasamples = nullptr;
    msr_free(&msr);
  }
  return bytes;
}

void BM_MiniSeedSteim2_Ours(benchmark::State& state) {
  const auto& b = Steim2File();
  for (auto _ : state) {
    // A new set in each iteration, so no traces pile up; building and destroying it are part of
    // the measured time.
    QZ_WaveDataSeed set;
    benchmark::DoNotOptimize(set.DecodeMiniSeed(b.data(), b.size(), "bench.mseed"));
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

// The record decoding alone, as the libmseed loop below does it (no set).
void BM_MiniSeedSteim2_OursRecordsOnly(benchmark::State& state) {
  const auto& b = Steim2File();
  // Large enough for any record here: 4096 bytes hold at most 63 frames of 64 bytes after the
  // header, each with up to 15 data words of at most 7 differences, so no more than 6615 samples.
  std::vector<float> out(8192);
  for (auto _ : state) {
    int64_t total = 0;
    for (size_t off = 0; off + 4096 <= b.size(); off += 4096) {
      lv_wave::MseedRecord r;
      std::string error;
      if (lv_wave::MseedParseHeader(b.data() + off, b.size() - off, r, error))
        total += lv_wave::MseedDecode(b.data() + off, r, out.data(), error);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_MiniSeedSteim2_Libmseed(benchmark::State& state) {
  auto b = Steim2File();  // msr_parse takes a mutable buffer
  for (auto _ : state) {
    MSRecord* msr = nullptr;
    int64_t total = 0;
    for (size_t off = 0; off + 4096 <= b.size(); off += 4096) {
      // The record struct is allocated by the first call and reused by the later ones, so one
      // msr_free after the loop is enough. The data flag of 1 makes the library unpack the
      // samples; with 0 it would parse headers only.
      if (msr_parse((char*)b.data() + off, 4096, &msr, 4096, 1, 0) == MS_NOERROR)
        total += msr->numsamples;
    }
    msr_free(&msr);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}

// Both decoders in the same iteration, so that a loaded machine slows both
// alike; "ratio" is libmseed's time over ours.
void BM_MiniSeedSteim2_Paired(benchmark::State& state) {
  auto b = Steim2File();
  std::vector<float> out(8192);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // Time from t0 to t1 is ours and from t1 to t2 the peer's, including its msr_free. Both walk
    // the same bytes with the same record step.
    auto t0 = std::chrono::steady_clock::now();
    int64_t total = 0;
    for (size_t off = 0; off + 4096 <= b.size(); off += 4096) {
      lv_wave::MseedRecord r;
      std::string error;
      if (lv_wave::MseedParseHeader(b.data() + off, b.size() - off, r, error))
        total += lv_wave::MseedDecode(b.data() + off, r, out.data(), error);
    }
    auto t1 = std::chrono::steady_clock::now();
    MSRecord* msr = nullptr;
    for (size_t off = 0; off + 4096 <= b.size(); off += 4096)
      if (msr_parse((char*)b.data() + off, 4096, &msr, 4096, 1, 0) == MS_NOERROR)
        total -= msr->numsamples;
    msr_free(&msr);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(total);
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  // ours is summed over all iterations, so the samples are too: 10 iterations of 4 million in 0.5
  // s give 80 Msamples/s.
  state.counters["ours_Msamples/s"] = state.iterations() * (kSamples / 1e6) / ours;
  state.counters["libmseed_Msamples/s"] = state.iterations() * (kSamples / 1e6) / peer;
  state.counters["ratio"] = peer / ours;
}

BENCHMARK(BM_MiniSeedSteim2_Paired)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MiniSeedSteim2_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MiniSeedSteim2_OursRecordsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MiniSeedSteim2_Libmseed)->Unit(benchmark::kMillisecond);
#endif

// Writes two files from the same ten traces on the first call: the SEG-2 file whose path it
// returns, and bench.sacs, which the SACS benchmarks read.
const std::string& Seg2File() {
  static std::string path;
  if (path.empty()) {
    path = Scratch() + "bench.sg2";
    QZ_WaveData set;
    std::vector<int32_t> x = Signal();
    for (int i = 0; i < 10; ++i) {
      auto t = std::make_unique<QZ_WaveTrace>(kSamples / 10);
      // Trace i takes its own tenth of the signal: sample 5 of trace 3 is x[3 * 400000 + 5] =
      // x[1200005].
      for (int k = 0; k < kSamples / 10; ++k)
        t->samples[(size_t)k] = (float)x[(size_t)(i * (kSamples / 10) + k)];
      set.AddTrace(std::move(t));
    }
    set.WriteSeg2File(path, 0, 0, 4);
    QZ_WaveData::ExportSacs(Scratch() + "bench.sacs", &set, 0, 0, -1, 1, 0);
  }
  return path;
}

void BM_RawRead(benchmark::State& state) {
  const std::string& path = Seg2File();
  size_t n = 0;
  for (auto _ : state) {
    auto b = ReadBytes(path);
    n = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)n);
}

void BM_Seg2Read(benchmark::State& state) {
  const std::string& path = Seg2File();
  // Reading the file once before the loop gives the byte count for the MB/s figure and can also
  // bring the file into the system's cache before timing starts.
  size_t n = ReadBytes(path).size();
  for (auto _ : state) {
    QZ_WaveDataSeg2 set;
    benchmark::DoNotOptimize(set.ReadFile(path, 1));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)n);
}

void BM_SacsRead(benchmark::State& state) {
  // Called only for its side effect of writing bench.sacs, so this benchmark also works when a
  // filter runs it alone.
  Seg2File();
  std::string path = Scratch() + "bench.sacs";
  size_t n = ReadBytes(path).size();
  for (auto _ : state) {
    QZ_WaveDataSAC_Ex set;
    benchmark::DoNotOptimize(set.ReadFile(path, 1));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)n);
}

// The set file's own bytes read raw on the threads OpenMP gives its reader:
// the file in as many parts, each pread() by its thread into new memory.
void BM_RawReadSacs(benchmark::State& state) {
  Seg2File();
  const std::string path = Scratch() + "bench.sacs";
  const size_t n = ReadBytes(path).size();
  // Taken from OpenMP so that the raw read uses as many threads as a parallel region would get by
  // default.
  const int threads = omp_get_max_threads();
  for (auto _ : state)
    if (yardstick::ReadOnThreads(path, threads) != n) state.SkipWithError("short read");
  state.SetBytesProcessed(state.iterations() * (int64_t)n);
  state.counters["threads"] = threads;
}

// One SAC file of all the samples, and a raw read of the same file.
const std::string& SacFile() {
  static std::string path;
  if (path.empty()) {
    const std::string folder = Scratch() + "sac/";
    std::filesystem::create_directories(folder);
    QZ_WaveData set;
    std::vector<int32_t> x = Signal();
    auto t = std::make_unique<QZ_WaveTrace>(kSamples);
    for (int k = 0; k < kSamples; ++k) t->samples[(size_t)k] = (float)x[(size_t)k];
    t->SetDelta(0.01);
    set.AddTrace(std::move(t));
    ExportSacFiles(folder, &set, 0, 0, -1, nullptr);
    // The exporter chooses the file name, so the path is found by listing the folder, which
    // received a single trace.
    for (const auto& e : std::filesystem::directory_iterator(folder)) path = e.path().string();
  }
  return path;
}

void BM_RawReadSac(benchmark::State& state) {
  const std::string& path = SacFile();
  size_t n = 0;
  for (auto _ : state) {
    auto b = ReadBytes(path);
    n = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)n);
}

void BM_SacRead(benchmark::State& state) {
  const std::string& path = SacFile();
  size_t n = ReadBytes(path).size();
  for (auto _ : state) {
    QZ_WaveDataSAC set;
    benchmark::DoNotOptimize(set.ReadFile(path, 1));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)n);
}

// main looks these benchmarks up by their plain names. Options such as Iterations, MinTime or an
// argument add a suffix to the reported name, and the ratio would then drop out without a message.
// Paired benchmarks need the same time unit as well, because the stored times are in the unit set
// here.
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seg2Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SacsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSacs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SacRead)->Unit(benchmark::kMillisecond);

// The console table, and the times kept for the ratios printed after it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    // The base class prints the table, so without this call the console would show only the
    // ratios.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints nothing when either name has no stored time, as after a filter or in a build without
  // libmseed. A peer time of 30 ms against 20 ms of ours prints 1.50.
  auto ratio = [&](const char* peer, const char* ours, const char* what) {
    auto a = reporter.seconds.find(peer), b = reporter.seconds.find(ours);
    if (a != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0)
      std::printf("%-44s %.2f\n", what, a->second / b->second);
  };
  std::printf("\nratios (peer time over ours; 1 is the peer's speed):\n");
  ratio("BM_MiniSeedSteim2_Libmseed", "BM_MiniSeedSteim2_Ours",
        "Steim-2 set read vs libmseed decode");
  ratio("BM_MiniSeedSteim2_Libmseed", "BM_MiniSeedSteim2_OursRecordsOnly",
        "Steim-2 record decode vs libmseed decode");
  ratio("BM_RawRead", "BM_Seg2Read", "SEG-2 read vs raw read");
  ratio("BM_RawReadSacs", "BM_SacsRead", "SAC set read vs raw read of it (same threads)");
  ratio("BM_RawReadSac", "BM_SacRead", "SAC file read vs raw read");
  benchmark::Shutdown();
  return 0;
}
