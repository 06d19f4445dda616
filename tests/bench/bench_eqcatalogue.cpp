// Reading a one-million-event EQT catalogue, timed against a raw read of the
// same file (the machine's limit for getting the bytes in); filtering the
// catalogue layer's million events into drawn points and drawing them on a
// picture, timed against a plain loop over the same events; the EQT writer's
// lines, timed against the same lines through platform::StrFormat and
// against plain snprintf calls into one buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QImage>

#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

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

// platform::StrFormat as it was: the text's length first, then the text.
std::string TwoPassFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string TwoPassFormat(const char* fmt, ...) {
  platform::CNumericScope cLocale;
  va_list ap, ap2;
  va_start(ap, fmt);
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string s;
  if (n > 0) {
    s.resize(std::size_t(n));
    std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  va_end(ap);
  return s;
}

// The writer's lines of a million events four ways in one run: the
// catalogue's own (FormatEqtLine: one C-locale scope a line, the fields into
// a stack buffer), the same fields through platform::StrFormat (a C-locale
// scope a call, a line formatted once), through the two-pass StrFormat it
// replaced, and the peer, snprintf into one buffer under one scope. The
// counters give each in ns a line and against the peer.
void BM_EqtLines1M(benchmark::State& state) {
  std::vector<QZ_EqEvent> ev(1000000);
  for (std::size_t i = 0; i < ev.size(); ++i) {
    QZ_EqEvent& e = ev[i];
    e.year = 2000, e.month = std::uint8_t(1 + i % 12), e.day = std::uint8_t(1 + i % 28);
    e.hour = std::uint8_t(i % 24), e.minute = std::uint8_t(i % 60), e.second = float(i % 60);
    e.latitude = 30 + (i % 1000) * 0.01, e.longitude = 130 + (i % 977) * 0.01;
    e.depth = float(i % 70), e.magnitude = 2.5f;
  }
  const QZ_EqtWriteOptions o;
  std::string out;
  out.reserve(ev.size() * 80);
  using Clock = std::chrono::steady_clock;
  double own = 0, fmt = 0, twoPass = 0, peer = 0;
  std::size_t bytes[4] = {};
  for (auto _ : state) {
    auto t0 = Clock::now();
    out.clear();
    for (const QZ_EqEvent& e : ev) out += QZ_EqCatalogue::FormatEqtLine(e, o);
    bytes[0] = out.size();
    auto t1 = Clock::now();
    out.clear();
    for (const QZ_EqEvent& e : ev) {
      out += platform::StrFormat(
          "%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t", e.year, e.month,
          e.day, e.hour, e.minute, e.second, e.latitude, e.longitude, e.depth, e.magnitude);
      out += '\n';
    }
    bytes[1] = out.size();
    auto t2 = Clock::now();
    out.clear();
    for (const QZ_EqEvent& e : ev) {
      out += TwoPassFormat("%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t",
                           e.year, e.month, e.day, e.hour, e.minute, e.second, e.latitude,
                           e.longitude, e.depth, e.magnitude);
      out += '\n';
    }
    bytes[3] = out.size();
    auto t2b = Clock::now();
    out.clear();
    {
      platform::CNumericScope c;
      char buf[512];
      for (const QZ_EqEvent& e : ev) {
        const int n =
            std::snprintf(buf, sizeof buf,
                          "%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t\n",
                          e.year, e.month, e.day, e.hour, e.minute, e.second, e.latitude,
                          e.longitude, e.depth, e.magnitude);
        out.append(buf, std::size_t(n));
      }
    }
    bytes[2] = out.size();
    auto t3 = Clock::now();
    own += std::chrono::duration<double>(t1 - t0).count();
    fmt += std::chrono::duration<double>(t2 - t1).count();
    twoPass += std::chrono::duration<double>(t2b - t2).count();
    peer += std::chrono::duration<double>(t3 - t2b).count();
    benchmark::DoNotOptimize(out.data());
  }
  if (bytes[0] != bytes[1] || bytes[0] != bytes[2] || bytes[0] != bytes[3])
    state.SkipWithError("the three texts differ");
  const double k = 1e9 / double(state.iterations()) / double(ev.size());
  state.counters["own_ns"] = own * k;
  state.counters["strformat_ns"] = fmt * k;
  state.counters["peer_ns"] = peer * k;
  state.counters["own_x"] = own / peer;
  state.counters["strformat_x"] = fmt / peer;
  state.counters["twopass_ns"] = twoPass * k;
  state.counters["twopass_x"] = twoPass / peer;
}
BENCHMARK(BM_EqtLines1M)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
