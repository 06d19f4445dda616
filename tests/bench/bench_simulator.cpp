// One step's read-back of the coupling (primaries, flux accumulation over the
// connections, state and property reads) for 100 000 elements and 300 000
// connections against the stand-in library, beside a plain copy of the same
// bytes (what the library hands over) as the machine's floor.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/Profile.h"
#include "rockphysics/RockFluid.h"
#include "simulator/SimLibrary.h"
#include "simulator/ToughP.h"
#include "yardstick.h"

namespace {

// The simulator object gets pointers to rock and running, so both are declared before it and are
// destroyed after it. The temporary folder is declared first and goes last. For the same reason an
// instance must stay where it was built.
struct BenchSim {
  QTemporaryDir dir;
  QZ_Running running;
  QZ_RockFluidSet rock;
  std::unique_ptr<QZ_ToughP> tp;
  BenchSim() {
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    QZ_SetSimulatorFolder(LV_SIMLIB_DIR);
    const int nx = 100, ny = 100, nz = 10;  // 100 000 elements, ~297 000 connections
    const std::string deck = dir.path().toStdString() + "/deck.txt";
    std::FILE* f = std::fopen(deck.c_str(), "w");
    std::fprintf(f,
                 "ROCKS\nSAND1    0 2.600E+03 2.000E-01 1.000E-13 1.000E-13 1.000E-13\n\nELEME\n");
    // Makes a five-character name from a letter and four digits: id 12345 becomes B2345, and the
    // last id, 99999, becomes J9999. The size 6 leaves room for the terminating null.
    auto name = [&](int i, int j, int k, char* b) {
      const int id = (k * ny + j) * nx + i;
      std::snprintf(b, 6, "%c%04d", 'A' + id / 10000, id % 10000);
    };
    char a[8], b[8];
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          name(i, j, k, a);
          // The record has fixed columns: the widths add up to 80, with the name in columns 1-5
          // and the coordinates in 51-80. A changed width shifts every field after it.
          std::fprintf(f, "%-5s%10s%5d%10.4E%20s%10.3E%10.3E%10.3E\n", a, "", 1, 1e3, "", i * 10.0,
                       j * 10.0, -k * 10.0);
        }
    std::fprintf(f, "\nCONNE\n");
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          name(i, j, k, a);
          // Each element looks only towards the next one along each axis, so a pair is written
          // once. That also makes the upper bounds the only ones to check. The total is 99 000 +
          // 99 000 + 90 000 = 288 000 connections.
          const int d[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
          for (int q = 0; q < 3; ++q) {
            const int I = i + d[q][0], J = j + d[q][1], K = k + d[q][2];
            if (I >= nx || J >= ny || K >= nz) continue;
            name(I, J, K, b);
            std::fprintf(f, "%-5s%-5s%15s%5d%10.4E%10.4E%10.4E%10.4E\n", a, b, "", q + 1, 5.0, 5.0,
                         100.0, 0.0);
          }
        }
    std::fprintf(f, "\nENDCY\n");
    // Closing flushes the buffered text, so the deck is complete on disk before its path goes to
    // StartSimulation.
    std::fclose(f);
    tp = std::make_unique<QZ_ToughP>(&rock, &running);
    tp->BindSimulatorLibrary("tough_plus.dll");
    tp->StartSimulation(deck);
  }
};

// Built on the first call, so a run that never asks for it writes no deck and starts no
// simulation. Every caller steps the same running simulation.
BenchSim& Sim() {
  static BenchSim s;
  return s;
}

void BM_StepReadBack(benchmark::State& state) {
  QZ_ToughP& tp = *Sim().tp;
  for (auto _ : state) benchmark::DoNotOptimize(tp.Step(0));
  state.counters["elements"] = tp.n;
  state.counters["connections"] = tp.nConnections;
}
BENCHMARK(BM_StepReadBack)->Unit(benchmark::kMillisecond);

// The same bytes as one copy: 48 + 64 bytes per element and connection
// records, (NK+2) x 2 state and 4 property doubles per element, NFLUX + 2 flux
// doubles per connection.
void BM_CopySameBytes(benchmark::State& state) {
  QZ_ToughP& tp = *Sim().tp;
  // With NK, NPV and NFLUX all 1, for example, an element counts 48 + 48 + 32 + 8 = 136 bytes and
  // a connection 64 + 24 = 88.
  const std::size_t bytes = std::size_t(tp.n) * (48 + 16 * (tp.NK + 2) + 32 + 8 * tp.NPV) +
                            std::size_t(tp.nConnections) * (64 + 8 * (tp.NFLUX + 2));
  // Both buffers are written here, so first-touch page faults stay out of the timed copies.
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Asked before Initialize, which removes the flags it recognises from argv. A listing run then
  // returns before Sim() is called below.
  const bool listing = yardstick::ListingOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (listing) return 0;
  // The ratio of the two, measured once more side by side.
  QZ_ToughP& tp = *Sim().tp;
  // Must stay the same sum as in BM_CopySameBytes, or the printed ratio and the benchmark's
  // counters describe different copies.
  const std::size_t bytes = std::size_t(tp.n) * (48 + 16 * (tp.NK + 2) + 32 + 8 * tp.NPV) +
                            std::size_t(tp.nConnections) * (64 + 8 * (tp.NFLUX + 2));
  std::vector<char> from(bytes, 1), to(bytes);
  // Mean wall time of ten calls, in milliseconds.
  auto time = [](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 10; ++k) f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
               .count() /
           10;
  };
  const double step = time([&] { benchmark::DoNotOptimize(tp.Step(0)); });
  const double copy = time([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  });
  std::printf(
      "read-back %.2f ms per step (goal < 30), copy of the same bytes %.2f ms, ratio %.1f\n", step,
      copy, step / copy);
  benchmark::Shutdown();
  return 0;
}
