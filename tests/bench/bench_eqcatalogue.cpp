// Reading a one-million-event EQT catalogue, timed against a raw read of the
// same file (the machine's limit for getting the bytes in); filtering the
// catalogue layer's million events into drawn points and drawing them on a
// picture, timed against a plain loop over the same events.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QImage>

#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/DC.h"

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

QZ_GmapPs_EQ& Layer() {
  static QZ_GmapPs_EQ* layer = [] {
    auto* l = new QZ_GmapPs_EQ(Catalogue(), "bench");
    l->ReadFile(0);
    return l;
  }();
  return *layer;
}

// The filter pass of the layer: time window, ranges, region, drawn points and labels.
void BM_ProjectLayer1M(benchmark::State& state) {
  QZ_GmapPs_EQ& l = Layer();
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(128, 142, 28, 42, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(l.Project(&proj));
  state.counters["drawn"] = double(l.drawn.size());
  state.counters["labels"] = double(l.GetObjectCount());
}
BENCHMARK(BM_ProjectLayer1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Filter and draw on a 1000 x 1000 picture (single-pixel symbols at this scale).
void BM_ProjectDrawLayer1M(benchmark::State& state) {
  QZ_GmapPs_EQ& l = Layer();
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(128, 142, 28, 42, 0, 0);
  l.GetOptionRow(1)->value = 0;
  l.GetOptionRow(6)->value = 0.02;  // small symbols: radius 1 to 2 pixels
  QImage image(1000, 1000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(0xFFFFFFFF);
    platform::DC dc(&image);
    benchmark::DoNotOptimize(l.Draw(dc, 0, 1000, &proj, 1000.0f / 1.4e6f));
    dc.Close();
  }
}
BENCHMARK(BM_ProjectDrawLayer1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer of the filter pass: one loop over the events that tests the same
// ranges and projects the survivors, without any of the layer's records.
void BM_FilterLoopPeer(benchmark::State& state) {
  QZ_GmapPs_EQ& l = Layer();
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(128, 142, 28, 42, 0, 0);
  std::vector<double> xy;
  xy.reserve(2 * l.quakes.size());
  for (auto _ : state) {
    xy.clear();
    for (const QZ_EqEvent& e : l.quakes) {
      const double t = EventJulianDay(e, 0);
      if (t < 0 || e.magnitude < 0 || e.depth > 1000) continue;
      if (!proj.InRegionF(float(e.longitude), float(e.latitude))) continue;
      double p[2];
      proj.ToMapXYF(float(e.longitude), float(e.latitude), p);
      xy.push_back(p[0]);
      xy.push_back(p[1]);
    }
    benchmark::DoNotOptimize(xy.data());
  }
}
BENCHMARK(BM_FilterLoopPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
