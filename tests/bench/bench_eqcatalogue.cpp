// Reading a one-million-event EQT catalogue, timed against a raw read of the
// same file (the machine's limit for getting the bytes in).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"

namespace {

const std::string& Catalogue() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "lv_bench_1m_v2.eqt").string();
    std::vector<QZ_EqEvent> ev(1000000);
    for (std::size_t i = 0; i < ev.size(); ++i) {
      QZ_EqEvent& e = ev[i];
      int y, mo, d, h, mi;
      float sec;
      JulianDayToDate(2451544.5 + i * 30.0 / 86400.0, y, mo, d, h, mi, sec, 0);
      e.year = static_cast<std::int16_t>(y), e.month = static_cast<std::uint8_t>(mo);
      e.day = static_cast<std::uint8_t>(d), e.hour = static_cast<std::uint8_t>(h);
      e.minute = static_cast<std::uint8_t>(mi), e.second = std::round(sec);
      e.latitude = 30 + (i % 1000) * 0.01, e.longitude = 130 + (i % 977) * 0.01;
      e.depth = 10, e.magnitude = 2.5f;
    }
    QZ_EqtWriteOptions o;
    QZ_EqCatalogue::WriteEqt(p, ev, o);
    return p;
  }();
  return path;
}

void BM_ImportEqt1M(benchmark::State& state) {
  const std::string& p = Catalogue();
  for (auto _ : state) {
    std::vector<QZ_EqEvent> ev;
    QZ_EqCatalogue::ImportCatalogue(p, ev, nullptr, nullptr, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(ev.data());
    state.counters["events"] = static_cast<double>(ev.size());
  }
}
BENCHMARK(BM_ImportEqt1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawReadPeer(benchmark::State& state) {
  const std::string& p = Catalogue();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    std::size_t total = 0, n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_RawReadPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
