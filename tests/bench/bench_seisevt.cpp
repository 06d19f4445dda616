// The seismic-event layer on a phase file of 100 000 events and 2 M picks:
// reading and placing it, timed beside one read() of the same bytes (the
// machine's limit) and the catalogue layer's EQT import of the same events;
// then the one filter pass and the drawing with shift lines of relocated
// events into 1600 x 1000 pixels; and the automatic P and S picks with the
// local magnitude of 1 000 ten-station sets beside a plain pass over their
// samples; and the catalogue's cut of 1 000 event windows from a continuous
// archive of 50 stations beside reading only the bytes of those windows.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <cstdint>
#include <memory>

#include "core/DateTime.h"
#include "waveform/WaveData.h"
#include "waveform/SacHeader.h"
#include "earth/LayeredEarth.h"
#include "core/GreatCircle.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"

namespace {

constexpr int kEvents = 100000, kPicksPerEvent = 20;

// Text on pictures needs the application's fonts.
QGuiApplication* BenchGui() {
  static int argc = 1;
  static char name[] = "bench_seisevt";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return app;
}

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The phase file and the EQT catalogue of the same events.
const std::string& PhaseFile() {
  static const std::string path = [] {
    const std::string p = BenchPath("lv_bench_seisevt_100k.pha");
    // The 50 MB of files go when the run ends.
    std::atexit([] {
      std::remove(BenchPath("lv_bench_seisevt_100k.pha").c_str());
      std::remove(BenchPath("lv_bench_seisevt_100k.eqt").c_str());
    });
    std::vector<QZ_EqEvent> ev(kEvents);
    std::FILE* f = std::fopen(p.c_str(), "w");
    for (int i = 0; i < kEvents; ++i) {
      int y, mo, d, h, mi;
      float s;
      JulianDayToDate(2451544.5 + i * 300.0 / 86400.0, y, mo, d, h, mi, s, 0);
      const double lat = 35 + (i % 1000) * 0.002, lon = 139 + (i % 997) * 0.002;
      std::fprintf(f, "# %4d %02d %02d %02d %02d %05.2f %8.4f %9.4f %.2f %.2f %.2f %.2f %.2f %d\n",
                   y, mo, d, h, mi, double(std::round(s)), lat, lon, 10.0, 2.5, 0.2, 0.4, 0.05, i);
      for (int k = 0; k < kPicksPerEvent; ++k)
        std::fprintf(f, "XX%03d %.2f %.2f %c\n", k, 1.0 + 0.3 * k, 1.0, k % 2 ? 'S' : 'P');
      QZ_EqEvent& e = ev[std::size_t(i)];
      e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
      e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = std::round(s);
      e.latitude = lat, e.longitude = lon, e.depth = 10, e.magnitude = 2.5f;
    }
    std::fclose(f);
    QZ_EqtWriteOptions o;
    QZ_EqCatalogue::WriteEqt(BenchPath("lv_bench_seisevt_100k.eqt"), ev, o);
    return p;
  }();
  return path;
}

// Milliseconds of wall-clock time and of this thread's processor time.
struct BenchClock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  timespec cpu{};
  BenchClock() { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu); }
  double WallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
        .count();
  }
  double CpuMs() const {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec - cpu.tv_sec) * 1e3 + double(now.tv_nsec - cpu.tv_nsec) * 1e-6;
  }
};

// One read() of the whole file into a buffer: wall and processor ms.
void RawRead(const std::string& p, std::vector<char>& buf, double& wall, double& cpu) {
  const BenchClock c;
  const int fd = open(p.c_str(), O_RDONLY);
  std::size_t total = 0;
  ssize_t n;
  while ((n = read(fd, buf.data() + total, buf.size() - total)) > 0) total += std::size_t(n);
  close(fd);
  benchmark::DoNotOptimize(total);
  wall = c.WallMs(), cpu = c.CpuMs();
}

double BenchBest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_ReadPhaseFile(benchmark::State& state) {
  const std::string& p = PhaseFile();
  // The peer in the same run: a raw read of the file right before each read
  // and projection, so that both meet the same load; "x_read" is the ratio
  // of the best of each (wall-clock), "x_read_cpu" that of the reader's and
  // the raw read's processor time (the read is one thread's work).
  std::vector<char> buf(std::filesystem::file_size(p));
  std::vector<double> raw, rawCpu, reading, readingCpu, spent;
  for (auto _ : state) {
    double w, c;
    RawRead(p, buf, w, c);
    raw.push_back(w), rawCpu.push_back(c);
    const BenchClock t0;
    QZ_GmapSeisNet net("", "Seis Net");
    QZ_StationList one;
    one.push_back(std::make_unique<CStationObj>("XX", "000"));
    net.MergeStations(one);
    QZ_GmapSeisEvt layer("", "Seismic Events");
    layer.SetSeisNetLayer(&net);
    layer.ReadEventsAndPhases(p, nullptr);
    reading.push_back(t0.WallMs()), readingCpu.push_back(t0.CpuMs());
    QZ_GeoProj proj(140, 36);
    proj.SetRegion(138, 142, 34, 38, 0, 0);
    benchmark::DoNotOptimize(layer.Project(&proj));
    spent.push_back(t0.WallMs());
    state.counters["events"] = double(layer.quakes.size());
  }
  const double r = BenchBest(raw), rc = BenchBest(rawCpu), rd = BenchBest(reading);
  const double rdc = BenchBest(readingCpu), all = BenchBest(spent);
  state.counters["raw_read_ms"] = r;
  state.counters["read_ms"] = rd;
  state.counters["x_read"] = all / r;
  state.counters["x_read_cpu"] = rdc / rc;
  std::printf(
      "phase file (best of %zu): read in %.1f ms, read and projected in %.1f ms, %.1f x one "
      "read() of it (%.1f ms); processor time of the read %.1f ms, %.1f x the raw read's "
      "(%.1f ms)\n",
      raw.size(), rd, all, all / r, r, rdc, rdc / rc, rc);
}
BENCHMARK(BM_ReadPhaseFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// Peer: one read() of the whole file.
void BM_RawReadPeer(benchmark::State& state) {
  const std::string& p = PhaseFile();
  std::vector<char> buf(std::filesystem::file_size(p));
  for (auto _ : state) {
    const int fd = open(p.c_str(), O_RDONLY);
    std::size_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf.data() + total, buf.size() - total)) > 0) total += std::size_t(n);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.counters["MB"] = double(buf.size()) / 1e6;
}
BENCHMARK(BM_RawReadPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: the catalogue layer's import of the same events as EQT.
void BM_EqtImportPeer(benchmark::State& state) {
  PhaseFile();
  const std::string p = BenchPath("lv_bench_seisevt_100k.eqt");
  for (auto _ : state) {
    std::vector<QZ_EqEvent> ev;
    QZ_EqCatalogue::ImportCatalogue(p, ev, nullptr, nullptr, nullptr, nullptr, 0);
    benchmark::DoNotOptimize(ev.data());
  }
}
BENCHMARK(BM_EqtImportPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The filter pass and the drawing with shift lines and error crosses of
// 100 000 relocated events.
void BM_FilterDrawShifts(benchmark::State& state) {
  static QZ_GmapSeisNet net("", "Seis Net");
  static QZ_GmapSeisEvt* layer = [] {
    auto* l = new QZ_GmapSeisEvt("", "Seismic Events");
    QZ_StationList one;
    one.push_back(std::make_unique<CStationObj>("XX", "000"));
    net.MergeStations(one);
    l->SetSeisNetLayer(&net);
    l->ReadEventsAndPhases(PhaseFile(), nullptr);
    for (std::size_t i = 0; i < l->quakes.size(); ++i) {
      auto r = std::make_unique<QZ_RelocatedHypocentre>();
      r->latitude = l->quakes[i].latitude + 0.001, r->longitude = l->quakes[i].longitude - 0.001;
      r->depth = 9, r->ex = 50, r->ey = 60, r->ez = 80;
      l->seis[i].relocated = std::move(r);
    }
    l->GetOptionRow(6)->value = 0.02;
    return l;
  }();
  QZ_GeoProj proj(140, 36);
  proj.SetRegion(138, 142, 34, 38, 0, 0);
  BenchGui();
  // The map view's drawing: hundredths of a millimetre on a 96 dpi picture
  // (the pen of width 20 is 0.2 mm), the 4.4e5 m region across 1000 pixels;
  // "ink" counts the pixels drawn.
  QImage image(1600, 1000, QImage::Format_RGB32);
  image.setDotsPerMeterX(int(std::lround(96 / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(96 / 0.0254)));
  const float perPixel = 2540.0f / 96;
  long ink = 0;
  for (auto _ : state) {
    image.fill(0xFFFFFFFF);
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    benchmark::DoNotOptimize(layer->Draw(dc, 0, 0, &proj, 1000.0f * perPixel / 4.4e5f));
    dc.Close();
    state.PauseTiming();
    ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) ink += line[x] != 0xFFFFFFFF;
    }
    state.ResumeTiming();
  }
  state.counters["shown"] = double(layer->ShownCount());
  state.counters["ink"] = double(ink);
}
BENCHMARK(BM_FilterDrawShifts)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- automatic picks and the local magnitude of event sets, as the library
// batch runs them: sets of 10 three-component stations (6 000 samples each,
// 100 Hz) beside a plain pass over the same samples (building them and
// summing their absolute values), so the ratio is the cost of the picks per
// sample read.

constexpr int kBenchStations = 10, kBenchSamples = 6000;
constexpr double kBenchDelta = 0.01, kBenchVp = 6.0, kBenchVs = 3.5;

std::unique_ptr<QZ_Earth_LayEHS> BenchHalfSpace() {
  auto m = std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10);
  m->layers.assign(4, QZ_EarthLayer{});
  m->layerCount = 0;
  m->layers[0].vp[QZ_EarthLayer::kLayer] = kBenchVp;
  m->layers[0].vs[QZ_EarthLayer::kLayer] = kBenchVs;
  return m;
}

// A cheap normal-ish deviate (sum of four uniforms) from a 64-bit state.
struct BenchNoise {
  uint64_t s;
  double Next() {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      sum += double(s >> 11) * (1.0 / 9007199254740992.0);
    }
    return (sum - 2.0) * 1.7320508;
  }
};

// Set k: stations around an event at 10 km, noise with P and S onsets of
// the half-space times.
void BenchBuildSet(int k, QZ_WaveData& set) {
  BenchNoise noise{0x9E3779B97F4A7C15ull * uint64_t(k + 1)};
  const double evla = 35.0, evlo = 139.0, depth = 10.0;
  for (int s = 0; s < kBenchStations; ++s) {
    auto st = std::make_unique<CStationObj>("XX", "B" + std::to_string(s));
    const double az = 2 * M_PI * s / kBenchStations, r = 0.1 + 0.03 * s;
    st->latitude = float(evla + r * std::cos(az)), st->longitude = float(evlo + r * std::sin(az));
    st->selected = 1;
    CStationObj* sp = set.AddStation(std::move(st));
    const double dist =
        QZ_Math::GreatCircleDistance(float(evlo), evla, sp->longitude, sp->latitude) / 1000.0;
    const double hyp = std::hypot(dist, depth);
    const int p = int(hyp / kBenchVp / kBenchDelta), sOn = int(hyp / kBenchVs / kBenchDelta);
    for (const char* ch : {"HHE", "HHN", "HHZ"}) {
      const bool vertical = ch[2] == 'Z';
      auto t = std::make_unique<QZ_WaveTrace>(kBenchSamples);
      for (int i = 0; i < kBenchSamples; ++i) {
        double v = noise.Next();
        if (i >= p) {
          const double tt = (i - p) * kBenchDelta;
          v += (vertical ? 30.0 : 8.0) * std::cos(2 * M_PI * 7 * tt) * std::exp(-tt);
        }
        if (i >= sOn) {
          const double tt = (i - sOn) * kBenchDelta;
          v += (vertical ? 10.0 : 60.0) * std::cos(2 * M_PI * 4 * tt) * std::exp(-0.5 * tt);
        }
        t->samples[size_t(i)] = float(v);
      }
      t->hdr.delta = kBenchDelta;
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
      std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "mm");
      QZ_SacHeader h;
      SacNewHeader(&h, float(kBenchDelta), kBenchSamples, 0.0f);
      SacSetText(h.kcmpnm, 8, ch);
      h.evla = float(evla), h.evlo = float(evlo), h.evdp = float(depth);
      h.stla = sp->latitude, h.stlo = sp->longitude;
      t->SetSacHeader(h);
      t->station = sp;
      t->UpdateStatistics(false);
      set.AddTrace(std::move(t));
    }
  }
}

double BenchPlainPass(const QZ_WaveData& set) {
  double sum = 0;
  for (const auto& t : set.traces)
    for (int i = 0; i < t->GetSampleCount(); ++i) sum += std::fabs(t->samples[size_t(i)]);
  return sum;
}

// Seconds for `sets` sets on the threads given: build only (0), build and
// the plain pass (1), build, picks and magnitude (2). The stations picked.
double BenchRun(int sets, int threads, int mode, const QZ_Earth_LayEHS* model, long* picked) {
  long count = 0;
  double guard = 0;
  const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(dynamic) num_threads(threads) reduction(+ : count, guard)
  for (int k = 0; k < sets; ++k) {
    QZ_WaveData set;
    BenchBuildSet(k, set);
    if (mode == 1) guard += BenchPlainPass(set);
    if (mode == 2) {
      float ml = -9;
      count += QZ_GmapSeisEvt::PickSetStations(set, 1, model, 0.1f, 5.0f, 2.0f, &ml);
      guard += ml;
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(guard);
  if (picked) *picked = count;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_PickSets(benchmark::State& state) {
  auto model = BenchHalfSpace();
  for (auto _ : state) benchmark::DoNotOptimize(BenchRun(16, 1, 2, model.get(), nullptr));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PickSets)->Unit(benchmark::kMillisecond);

void BM_PlainPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BenchRun(16, 1, 1, nullptr, nullptr));
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

// The figures of the goal in one run: 1 000 sets on up to 8 threads beside
// the plain pass over the same samples, printed and given as counters.
void BM_PickSetsGoal(benchmark::State& state) {
  auto model = BenchHalfSpace();
  const int sets = 1000, threads = std::min(8, omp_get_max_threads());
  for (auto _ : state) {
    long picked = 0;
    const double build = BenchRun(sets, threads, 0, model.get(), nullptr);
    const double picks = BenchRun(sets, threads, 2, model.get(), &picked);
    // The yardstick on built sets: 1 000 plain passes over a pool of them.
    std::vector<QZ_WaveData> pool(16);
    for (int k = 0; k < 16; ++k) BenchBuildSet(k, pool[size_t(k)]);
    double guard = 0;
    const auto p0 = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static) num_threads(threads) reduction(+ : guard)
    for (int k = 0; k < sets; ++k) guard += BenchPlainPass(pool[size_t(k % 16)]);
    const auto p1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(guard);
    const double pass = std::chrono::duration<double>(p1 - p0).count();
    const double one =
        BenchRun(50, 1, 2, model.get(), nullptr) - BenchRun(50, 1, 0, nullptr, nullptr);
    const double net = std::max(1e-6, picks - build);
    std::printf(
        "%d sets x %d stations x 3 traces x %d samples on %d threads: picks and ML %.2f s "
        "(%ld stations picked; goal < 10 s), one thread %.1f ms per set; plain pass over the "
        "same samples %.3f s; picks / plain pass = %.0f (building the samples, %.2f s, taken "
        "off the picks)\n",
        sets, kBenchStations, kBenchSamples, threads, net, picked, one / 50 * 1000, pass,
        net / pass, build);
    state.counters["seconds"] = net;
    state.counters["ratio_to_plain_pass"] = net / pass;
  }
}
BENCHMARK(BM_PickSetsGoal)->Unit(benchmark::kSecond)->Iterations(1);

// ---- the catalogue's cut of event windows from continuous records: day SAC
// files of 50 stations at 20 Hz over three days (1.04 GB, made once under
// the temporary folder and removed at exit), 1 000 events spread over them,
// a window of 60 s from 10 s before each origin. The yardstick in the same
// run reads only the bytes of those windows from the same files (open, one
// pread per station and event, close) on as many threads as the cut.

constexpr int kCutStations = 50, kCutDays = 3, kCutEvents = 1000;
constexpr float kCutDelta = 0.05f;
constexpr double kCutLead = 10, kCutLength = 60;
constexpr int kCutSamples = int(86400 / 0.05);

std::string CutRoot() { return BenchPath("lv_bench_cut_ctn/"); }

std::string CutFile(int day, int station) {
  char name[64];
  std::snprintf(name, sizeof name, "202603/202603%02d.XX.S%03d.HHZ.sac", day + 1, station);
  return CutRoot() + name;
}

// Event k's origin in seconds from 1 March 00:00 UTC.
double CutOrigin(int k) { return 120.0 + k * (kCutDays * 86400.0 - 300.0) / kCutEvents; }

const std::vector<QZ_EqEvent>& CutArchive() {
  static const std::vector<QZ_EqEvent> events = [] {
    std::filesystem::remove_all(CutRoot());
    std::filesystem::create_directories(CutRoot() + "202603");
    std::atexit([] { std::filesystem::remove_all(BenchPath("lv_bench_cut_ctn/")); });
    std::vector<float> x(static_cast<size_t>(kCutSamples));
    for (int day = 0; day < kCutDays; ++day)
      for (int s = 0; s < kCutStations; ++s) {
        for (int i = 0; i < kCutSamples; ++i) x[size_t(i)] = float((i * (s + 3)) % 4001 - 2000);
        QZ_SacHeader h;
        SacNewHeader(&h, kCutDelta, kCutSamples, 0.0f);
        h.nzyear = 2026, h.nzjday = 60 + day, h.nzhour = 0, h.nzmin = 0, h.nzsec = 0;
        h.nzmsec = 0;
        const std::string sta = "S" + std::to_string(1000 + s).substr(1);
        SacSetStationCodes(&h, "XX", sta.c_str(), "HHZ");
        h.stla = float(35.0 + 0.1 * (s % 10)), h.stlo = float(139.0 + 0.1 * (s / 10));
        SacWriteFile(CutFile(day, s).c_str(), &h, x.data(), 1.0f);
      }
    // The archive lies on the disk before the cut, as a real one does (the
    // one sync of the cut's sets is not to write the archive as well).
    ::sync();
    std::vector<QZ_EqEvent> ev(kCutEvents);
    for (int k = 0; k < kCutEvents; ++k) {
      int y, mo, d, hh, mi;
      float sec;
      JulianDayToDate(2461100.5 + CutOrigin(k) / 86400.0, y, mo, d, hh, mi, sec, 0);
      QZ_EqEvent& e = ev[size_t(k)];
      e.year = int16_t(y), e.month = uint8_t(mo), e.day = uint8_t(d), e.hour = uint8_t(hh);
      e.minute = uint8_t(mi), e.second = std::round(sec * 100) / 100;
      e.latitude = 35.4 + 0.001 * (k % 100), e.longitude = 139.4 + 0.001 * (k % 97);
      e.depth = 5.0f + float(k % 30), e.magnitude = 1.0f + 0.01f * float(k % 300);
    }
    return ev;
  }();
  return events;
}

// Seconds to read the bytes of every event's window of every station; with
// a folder, each event's bytes are also written there as one file through
// the program's atomic writer (each flushed to the disk and renamed), or,
// batched, as the members of one batch made durable with one sync: the
// floor of reading and writing them.
double CutYardstick(int threads, long* bytes, const std::string& writeTo = {},
                    bool batched = false) {
  long total = 0;
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<platform::AtomicFileSet> batch;
  if (batched) batch = std::make_unique<platform::AtomicFileSet>(writeTo);
#pragma omp parallel for schedule(dynamic) num_threads(threads) reduction(+ : total)
  for (int k = 0; k < kCutEvents; ++k) {
    const double at = CutOrigin(k);
    const int day = int(at / 86400.0);
    const long first = std::lround((at - kCutLead - day * 86400.0) / kCutDelta);
    const long count = std::lround(kCutLength / kCutDelta);
    const size_t one = size_t(count) * 4 + 632;
    std::vector<char> buf(one * kCutStations);
    for (int s = 0; s < kCutStations; ++s) {
      const int fd = open(CutFile(day, s).c_str(), O_RDONLY);
      if (fd < 0) continue;
      const ssize_t n =
          pread(fd, buf.data() + one * size_t(s) + 632, size_t(count) * 4, off_t(632 + 4 * first));
      close(fd);
      if (n > 0) total += n;
    }
    if (!writeTo.empty()) {
      platform::AtomicFile out;
      const std::string name = writeTo + "event_" + std::to_string(k) + ".sacs";
      if (batch)
        out.Open(name, "wb", *batch, k);
      else
        out.Open(name);
      out.Write(buf.data(), buf.size());
      out.Commit();
    }
    benchmark::DoNotOptimize(buf.data());
  }
  if (batch) batch->Commit();
  const auto t1 = std::chrono::steady_clock::now();
  *bytes = total;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_ContinuousCuts(benchmark::State& state) {
  const std::vector<QZ_EqEvent>& events = CutArchive();
  auto model = BenchHalfSpace();
  const std::string out = BenchPath("lv_bench_cut_sets/");
  const int threads = std::min(8, omp_get_max_threads());
  for (auto _ : state) {
    long bytes = 0;
    double yard = CutYardstick(threads, &bytes);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    const int written = QZ_GmapPs_EQ::ScanContinuousRecords(
        events, 0.0f, kCutLead, kCutLength, model.get(), CutRoot(), out, &why, nullptr);
    const double cut = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    yard = std::min(yard, CutYardstick(threads, &bytes));
    uintmax_t outBytes = 0;
    for (const auto& f : std::filesystem::directory_iterator(out)) outBytes += f.file_size();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const double readWrite = CutYardstick(threads, &bytes, out);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    ::sync();
    const double readBatch = CutYardstick(threads, &bytes, out, true);
    std::filesystem::remove_all(out);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "%d events x %d stations (day SAC files at 20 Hz, %.2f GB): cut of %d sets (%.0f MB "
        "written) %.2f s; reading only the %.0f MB of the windows (open, pread, close) %.2f s "
        "on %d threads; cut / read = %.2f (goal <= 2); reading them and writing each event's "
        "bytes through the atomic writer %.2f s, cut / (read + write) = %.2f; the same as one "
        "batch with one sync %.2f s, cut / (read + batch) = %.2f; load average "
        "%.2f %.2f %.2f%s%s\n",
        kCutEvents, kCutStations, double(kCutDays) * kCutStations * (632 + 4.0 * kCutSamples) / 1e9,
        written, double(outBytes) / 1e6, cut, double(bytes) / 1e6, yard, threads, cut / yard,
        readWrite, cut / readWrite, readBatch, cut / readBatch, load[0], load[1], load[2],
        why.empty() ? "" : "; ", why.c_str());
    state.counters["cut_s"] = cut;
    state.counters["read_s"] = yard;
    state.counters["ratio"] = cut / yard;
    state.counters["read_write_s"] = readWrite;
    state.counters["ratio_read_write"] = cut / readWrite;
    state.counters["read_batch_s"] = readBatch;
    state.counters["ratio_read_batch"] = cut / readBatch;
    state.counters["sets"] = written;
  }
}
BENCHMARK(BM_ContinuousCuts)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
