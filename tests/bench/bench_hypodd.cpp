// Double-difference relocation: pairing of 10 000 events against a raw read
// of their phase file; relocation of a 2 000-event cluster over 5 iteration
// sets against its floor (its solver steps at the rate of a stream over the
// same bytes on the solver's threads, and reads of its input files), and an
// LSQR solve of the same size, a step against that stream; dt.cc of event
// sets (each decoded once) against a plain correlation loop over the same
// windows. Each prints its ratio and the yardstick's own figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "mapapp/hypodd/HypoDD.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The process's peak resident memory so far, in MB.
double BenchPeakMb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  // Linux counts ru_maxrss in kilobytes. It is a high-water mark for the whole process: freeing
  // memory does not lower it, and a peak reached by a benchmark that ran earlier still counts.
  return double(u.ru_maxrss) / 1024.0;
}

// The process number in the name keeps two runs at the same time apart. The caller removes the
// folder at its end.
std::string BenchDir(const char* name) {
  const std::string d = std::string("/tmp/bench_hypodd_") + name + "_" + std::to_string(getpid());
  std::filesystem::create_directories(d);
  return d;
}

// The invented cluster that the input files are written from. The travel times in truth are stored
// station by station, so station s and event i meet at [s * nev + i]; la, lo and de are indexed by
// event alone.
struct BenchCluster {
  QZ_HypoDD truth;
  std::vector<double> la, lo;
  std::vector<float> de;
};

// Events in a cloud around 35 N 120 E, stations on rings around it.
BenchCluster BenchMake(int nev, int nst, double size, std::mt19937& rng) {
  BenchCluster c;
  std::uniform_real_distribution<double> u(-1, 1);
  // The relocation benchmark writes these layer tops, velocities and the ratio again as text in
  // hypodd.inp. Change both together, or the relocation works in another model than the one its
  // data came from.
  c.truth.model.top = {0, 4, 12, 25};
  c.truth.model.vp = {4.8f, 5.9f, 6.4f, 7.9f};
  c.truth.ratio = 1.73f;
  for (int s = 0; s < nst; ++s) {
    // Azimuths are evenly spaced and the radius steps through 10, 25, 40, 55 and 70 km. With 20
    // stations, station 1 lies at 18 degrees and 25 km. The divisors 111.2 and 91.1 are kilometres
    // per degree of latitude and of longitude at 35 N.
    const double az = 2 * M_PI * s / nst, r = 10 + 60.0 * (s % 5) / 4;
    QZ_HypoDD::Station st;
    st.name = "S" + std::to_string(s);
    st.lat = 35 + r * std::cos(az) / 111.2;
    st.lon = 120 + r * std::sin(az) / 91.1;
    c.truth.sta.push_back(st);
  }
  c.la.resize(nev), c.lo.resize(nev), c.de.resize(nev);
  for (int i = 0; i < nev; ++i) {
    // Events fill a box that reaches size km each way from the centre, and half of that in depth
    // around 8 km. A size of 3 gives depths from 6.5 to 9.5 km.
    c.la[i] = 35 + size * u(rng) / 111.2;
    c.lo[i] = 120 + size * u(rng) / 91.1;
    c.de[i] = float(8 + 0.5 * size * u(rng));
  }
  // This comes last because the tables need the model, the stations and the events in place. The
  // benchmarks read ttP and ttS straight from here when they write their data files.
  c.truth.TravelTimesAndPartials(nev, c.la.data(), c.lo.data(), c.de.data());
  return c;
}

// Writes stations, phases and the ph2dt input once, outside the timed loop, then times one
// RunPh2dt and one read of the phase file back to back.
void BM_Pairing10000Events(benchmark::State& state) {
  std::mt19937 rng(1);
  const int nev = 10000, nst = 20;
  BenchCluster c = BenchMake(nev, nst, 15, rng);
  const std::string dir = BenchDir("pair");
  {
    FILE* f = std::fopen((dir + "/station.dat").c_str(), "w");
    for (const auto& s : c.truth.sta)
      std::fprintf(f, "%s %.5f %.5f 0\n", s.name.c_str(), s.lat, s.lon);
    std::fclose(f);
    f = std::fopen((dir + "/phase.pha").c_str(), "w");
    for (int i = 0; i < nev; ++i) {
      // Origin times are i seconds after midnight, so event 3725 gets 1 h 2 min 5 s and all 10 000
      // fit in one day. Event numbers start at 1, one above the index.
      std::fprintf(f, "# 2020 1 1 %d %d %.2f %.5f %.5f %.3f 1.0 0.1 0.1 0.05 %d\n", (i / 3600) % 24,
                   (i / 60) % 60, double(i % 60), c.la[i], c.lo[i], c.de[i], i + 1);
      for (int s = 0; s < nst; ++s) {
        // The phase format takes travel times, not clock times, so the table value goes in
        // unchanged. S gets half the weight of P.
        std::fprintf(f, "%s %.3f 1.0 P\n", c.truth.sta[s].name.c_str(),
                     c.truth.ttP[std::size_t(s) * nev + i]);
        std::fprintf(f, "%s %.3f 0.5 S\n", c.truth.sta[s].name.c_str(),
                     c.truth.ttS[std::size_t(s) * nev + i]);
      }
    }
    std::fclose(f);
    QZ_D2 d2;
    d2.workingFolder = dir;
    d2.minObs = 8;
    d2.maxObs = 50;
    // The sizes are four above what the files hold: 10004 for the events, 24 for the stations and
    // 44 for the 40 picks (P and S at 20 stations) of each event.
    d2.WritePh2dtInput(nev + 4, nst + 4, 2 * nst + 4);
  }
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QZ_HypoDD e;
    const int n = e.RunPh2dt(dir + "/ph2dt.inp");
    const auto t1 = Clock::now();
    // The peer: reading the phase file's bytes.
    std::vector<char> buf(1 << 20);
    // The pairing has just read the same file, so this read will usually come from the page cache.
    // It then measures the cost of moving the bytes rather than the speed of the disc.
    FILE* f = std::fopen((dir + "/phase.pha").c_str(), "rb");
    std::size_t bytes = 0;
    while (std::size_t k = std::fread(buf.data(), 1, buf.size(), f)) bytes += k;
    std::fclose(f);
    const auto t2 = Clock::now();
    state.counters["dtimes"] = n;
    state.counters["pairing_s"] = Seconds(t0, t1);
    state.counters["ratio_to_raw_read"] = Seconds(t0, t1) / Seconds(t1, t2);
    std::printf(
        "pairing of %d events: %.2f s (%d differential times); raw read of %zu bytes "
        "%.4f s; ratio %.0f\n",
        nev, Seconds(t0, t1), n, bytes, Seconds(t1, t2), Seconds(t0, t1) / Seconds(t1, t2));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Pairing10000Events)->Unit(benchmark::kSecond)->Iterations(1);

// Pairing of 100 000 events (a cloud of 60 x 60 x 16 km, 20 stations, P and
// S at each) beside the machine's limits: its time against the 30 s budget
// and against a raw read of the phase file, its peak memory against 2 GB.
void BM_Pairing100000Events(benchmark::State& state) {
  std::mt19937 rng(3);
  const int nev = 100000, nst = 20;
  BenchCluster c = BenchMake(nev, nst, 30, rng);
  const std::string dir = BenchDir("pair100k");
  {
    FILE* f = std::fopen((dir + "/station.dat").c_str(), "w");
    for (const auto& s : c.truth.sta)
      std::fprintf(f, "%s %.5f %.5f 0\n", s.name.c_str(), s.lat, s.lon);
    std::fclose(f);
    f = std::fopen((dir + "/phase.pha").c_str(), "w");
    for (int i = 0; i < nev; ++i) {
      // Events are spread over years, with the day kept to 28 or less so that the date exists in
      // every month. Event index 99999 becomes 2011, month 7, day 23, 15 h 5 min 39 s.
      std::fprintf(f, "# %d %d %d %d %d %.2f %.5f %.5f %.3f 1.0 0.1 0.1 0.05 %d\n", 2000 + i / 8760,
                   1 + (i / 720) % 12, 1 + (i / 24) % 28, i % 24, (i / 7) % 60, double(i % 60),
                   c.la[i], c.lo[i], c.de[i], i + 1);
      for (int s = 0; s < nst; ++s) {
        std::fprintf(f, "%s %.3f 1.0 P\n", c.truth.sta[s].name.c_str(),
                     c.truth.ttP[std::size_t(s) * nev + i]);
        std::fprintf(f, "%s %.3f 0.5 S\n", c.truth.sta[s].name.c_str(),
                     c.truth.ttS[std::size_t(s) * nev + i]);
      }
    }
    std::fclose(f);
    QZ_D2 d2;
    d2.workingFolder = dir;
    d2.minObs = 8;
    d2.maxObs = 50;
    d2.WritePh2dtInput(nev + 4, nst + 4, 2 * nst + 4);
  }
  // What the tables took before the pairing (the cloud's travel-time tables).
  c.truth = QZ_HypoDD();
  for (auto _ : state) {
    // This peak includes the setup, even the tables just released. If the figure after the run is
    // no higher, the pairing stayed within memory the process had already reached once.
    const double rssBefore = BenchPeakMb();
    const auto t0 = Clock::now();
    QZ_HypoDD e;
    const int n = e.RunPh2dt(dir + "/ph2dt.inp");
    const auto t1 = Clock::now();
    // Taken before the raw read allocates its buffer, so that buffer is not charged to the
    // pairing.
    const double rssAfter = BenchPeakMb();
    std::vector<char> buf(1 << 20);
    FILE* f = std::fopen((dir + "/phase.pha").c_str(), "rb");
    std::size_t bytes = 0;
    while (std::size_t k = std::fread(buf.data(), 1, buf.size(), f)) bytes += k;
    std::fclose(f);
    const auto t2 = Clock::now();
    state.counters["dtimes"] = n;
    state.counters["pairing_s"] = Seconds(t0, t1);
    state.counters["ratio_to_30s"] = Seconds(t0, t1) / 30.0;
    state.counters["peak_MB"] = rssAfter;
    state.counters["ratio_peak_to_2GB"] = rssAfter / 2048.0;
    std::printf(
        "pairing of %d events: %.2f s (%d differential times), %.2f of the 30 s budget; raw read "
        "of %zu bytes %.3f s, ratio %.0f; peak memory %.0f MB (%.0f MB before), %.2f of 2 GB\n",
        nev, Seconds(t0, t1), n, Seconds(t0, t1) / 30.0, bytes, Seconds(t1, t2),
        Seconds(t0, t1) / Seconds(t1, t2), rssAfter, rssBefore, rssAfter / 2048.0);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Pairing100000Events)->Unit(benchmark::kSecond)->Iterations(1);

// Builds a noise-free data set from known positions, relocates it from disturbed starting
// positions, then measures an equal-sized LSQR system, a plain stream and the file reads. The
// floor is put together from the last two and the step counts in the log.
void BM_Relocation2000Events(benchmark::State& state) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1, 1);
  const int nev = 2000, nst = 20, ngh = 10;
  BenchCluster c = BenchMake(nev, nst, 3, rng);
  const std::string dir = BenchDir("reloc");
  {
    FILE* f = std::fopen((dir + "/station.sel").c_str(), "w");
    for (const auto& s : c.truth.sta)
      std::fprintf(f, "%s %.5f %.5f 0\n", s.name.c_str(), s.lat, s.lon);
    std::fclose(f);
    f = std::fopen((dir + "/event.sel").c_str(), "w");
    // Starting positions are moved from the true ones by up to 0.5 km on each axis, while dt.ct
    // keeps the true travel times. That misfit is what the relocation has to remove.
    for (int i = 0; i < nev; ++i)
      std::fprintf(f, "20200101 %08d %.6f %.6f %.4f 1.0 0 0 0 %d 0\n", 1000000 + i,
                   c.la[i] + 0.5 * u(rng) / 111.2, c.lo[i] + 0.5 * u(rng) / 91.1,
                   c.de[i] + 0.5 * u(rng), i + 1);
    std::fclose(f);
    f = std::fopen((dir + "/dt.ct").c_str(), "w");
    for (int i = 0; i < nev; ++i)
      for (int k = 1; k <= ngh; ++k) {
        // Each event is linked to the ones 37, 74, up to 370 places on, wrapping at the end: index
        // 1990 with k = 1 gives 27. As 370 is far below half of 2000, no pair comes up twice and
        // no event meets itself.
        const int j = (i + k * 37) % nev;
        std::fprintf(f, "# %d %d\n", i + 1, j + 1);
        for (int s = 0; s < nst; ++s) {
          std::fprintf(f, "%s %.5f %.5f 1.0 P\n", c.truth.sta[s].name.c_str(),
                       c.truth.ttP[std::size_t(s) * nev + i],
                       c.truth.ttP[std::size_t(s) * nev + j]);
          std::fprintf(f, "%s %.5f %.5f 1.0 S\n", c.truth.sta[s].name.c_str(),
                       c.truth.ttS[std::size_t(s) * nev + i],
                       c.truth.ttS[std::size_t(s) * nev + j]);
        }
      }
    std::fclose(f);
    f = std::fopen((dir + "/hypodd.inp").c_str(), "w");
    // The limits in the first line must stay above the real sizes, here 2000 events, 20 stations
    // and 2000 x 10 x 20 x 2 = 800 000 data. Raise them when nev, nst or ngh grows.
    std::fprintf(
        f,
        "hypoDD_2 numevt=2010, numsta=30, numdat=1000000, numcluster=20, ouopt=1\n"
        "dt.cc\ndt.ct\nevent.sel\nstation.sel\nbench\n2 3 300\n0 8 -999 -999 -999\n2 2 0 5\n");
    // Five sets of one iteration each, with the damping in the last column falling from 40 to 20
    // in steps of 5.
    for (int k = 0; k < 5; ++k) std::fprintf(f, "1 0.01 0.01 -9 -9 1.0 0.5 -9 -9 %d\n", 40 - 5 * k);
    std::fprintf(f, "0\n4 1.73\n0 4 12 25\n4.8 5.9 6.4 7.9\n0\n");
    std::fclose(f);
  }
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QZ_HypoDD e;
    const int ok = e.RunDoubleDifferenceRelocation(dir + "/hypodd.inp");
    const auto t1 = Clock::now();
    // The solver's steps and their rows, from the log.
    long long stepRows = 0;
    int steps = 0;
    {
      // An ndt line sets the row count that holds for the lsqr lines after it, so each solve is
      // weighted with its own data count. For example, 30 steps at ndt=800000 add 24 million rows.
      // Without a log the counts stay zero and the floor is the file reads alone.
      std::FILE* f = std::fopen((dir + "/HypoDD_Lunavex.log").c_str(), "r");
      char line[512];
      int ndt = 0, itn = 0;
      while (f && std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, " ndt=%d", &ndt) == 1) continue;
        if (std::sscanf(line, " lsqr iterations = %d", &itn) == 1) {
          steps += itn;
          stepRows += (long long)itn * ndt;
        }
      }
      if (f) std::fclose(f);
    }
    // One LSQR solve of the same size, its rows built as the relocation
    // builds them (two events, eight values a row).
    QZ_LsqrMatrix a;
    const int ndt = nev * ngh * nst * 2;
    a.rows = a.pairRows = ndt;
    // Four unknowns per event, 8000 columns in all.
    a.cols = 4 * nev;
    a.rowsInOrder = true;
    a.pairEv.resize(2 * std::size_t(ndt));
    a.pairVal.resize(8 * std::size_t(ndt));
    std::vector<float> b(ndt);
    for (int r = 0; r < ndt; ++r) {
      // Repeats the pairing of dt.ct, 40 rows to a pair and 10 pairs to an event. Row 450 is in
      // pair 11, so e1 = 1, the offset is 74 and e2 = 75. The gathers thus jump through memory as
      // they do for that data.
      const int e1 = (r / (2 * nst)) / ngh, e2 = (e1 + 37 * (1 + (r / (2 * nst)) % ngh)) % nev;
      a.pairEv[2 * std::size_t(r)] = e1;
      a.pairEv[2 * std::size_t(r) + 1] = e2;
      for (int k = 0; k < 4; ++k) {
        // The first four values belong to e1 and the last four to e2. The fourth of each is fixed
        // at 1 and -1, the pattern of an origin-time difference; the others are random between -1
        // and 1.
        a.pairVal[8 * std::size_t(r) + k] = k == 3 ? 1.f : float(u(rng));
        a.pairVal[8 * std::size_t(r) + 4 + k] = k == 3 ? -1.f : float(u(rng));
      }
      b[r] = float(u(rng));
    }
    // A solve (this system meets single precision within a few steps),
    // then the step's pass alone.
    std::vector<float> x(a.cols), se(a.cols), uu = b, v(a.cols, 0.01f), q(a.cols);
    const auto t2 = Clock::now();
    const QZ_LsqrResult r = HypoDDLsqr(a, 20, uu.data(), x.data(), se.data(), 0, 0, 0, 100);
    const auto t3 = Clock::now();
    const int reps = 20;
    for (int k = 0; k < reps; ++k)
      benchmark::DoNotOptimize(a.Step(0.5f, 2.0f, v.data(), uu.data(), q.data()));
    const auto t3b = Clock::now();
    // The machine's yardstick on the solver's threads: a stream over the
    // bytes one step moves (each row's eight values and two event numbers
    // read, its value read and written), without the step's gathers.
    const int threads = QZ_LsqrMatrix::kStepThreads;
    Clock::time_point t2b = Clock::now();
    // One pass more than is counted: the clock restarts at k == 1, which leaves the first pass out
    // as a warm-up.
    for (int k = 0; k < reps + 1; ++k) {
      if (k == 1) t2b = Clock::now();
      const float* pv = a.pairVal.data();
      const int* pe = a.pairEv.data();
      float* y = uu.data();
#pragma omp parallel for schedule(static) num_threads(threads)
      for (int i = 0; i < ndt; ++i) {
        const float* g = pv + 8 * std::size_t(i);
        // The event numbers enter the sum so that their bytes are really read. Halving the result
        // below keeps y bounded over the repeated passes.
        float t = y[i] + float(pe[2 * i] - pe[2 * i + 1]);
        for (int c = 0; c < 8; ++c) t += g[c];
        y[i] = 0.5f * t;
      }
    }
    const auto t4 = Clock::now();
    benchmark::DoNotOptimize(uu.data());
    // Per row: eight floats (32 bytes), two event numbers (8), and one float read and written (8).
    // For 800 000 rows that is 38.4 MB.
    const double stepBytes = 48.0 * ndt;
    // The lower bound of 1 guards the division when the solve takes no step.
    const double perIter = Seconds(t2, t3) / std::max(1, r.itn);
    const double perPass = Seconds(t3, t3b) / reps;
    const double stream = Seconds(t2b, t4) / reps;
    // The relocation against its floor: the steps' bytes at the stream's
    // rate and two reads (the run loads its data twice) of its input files.
    const auto t5 = Clock::now();
    std::size_t inputBytes = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (const char* name : {"/dt.ct", "/event.sel", "/station.sel"}) {
        std::vector<char> buf(1 << 20);
        const int fd = ::open((dir + name).c_str(), O_RDONLY);
        if (fd < 0) continue;
        // Both the end of the file (0) and a read error (negative) end the loop. The byte count
        // runs on over both passes.
        for (ssize_t k; (k = ::read(fd, buf.data(), buf.size())) > 0;) inputBytes += std::size_t(k);
        ::close(fd);
      }
    const auto t6 = Clock::now();
    // stream / ndt is the time per row. If a pass over 800 000 rows took 4 ms, a row would cost 5
    // ns, and 80 million step rows would add 0.4 s to the time of the reads.
    const double floor = Seconds(t5, t6) + stream / ndt * double(stepRows);
    state.counters["relocation_s"] = Seconds(t0, t1);
    state.counters["relocation_over_floor"] = Seconds(t0, t1) / floor;
    state.counters["step_pass_over_stream"] = perPass / stream;
    std::printf(
        "relocation of %d events, %d data, 5 iteration sets: %.2f s (%s), %d solver steps; "
        "floor %.2f s (%d steps at the stream's rate %.2f s, two reads of %.0f MB %.2f s): "
        "ratio %.1f\n",
        nev, ndt, Seconds(t0, t1), ok ? "ended normally" : "FAILED", steps, floor, steps,
        stream / ndt * double(stepRows), inputBytes / 1e6, Seconds(t5, t6),
        Seconds(t0, t1) / floor);
    std::printf(
        "LSQR of the same size: %d steps %.3f s (%.2f ms a step with the solve's setup); the "
        "step's pass %.2f ms against a stream of its %.0f MB on %d threads %.2f ms (%.1f GB/s): "
        "ratio %.2f\n",
        r.itn, Seconds(t2, t3), perIter * 1e3, perPass * 1e3, stepBytes / 1e6, threads,
        stream * 1e3, stepBytes / stream / 1e9, perPass / stream);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Relocation2000Events)->Unit(benchmark::kSecond)->Iterations(1);

// dt.cc of sets x 20 stations (three components, 2 s windows, 1 s lags at
// 100 Hz) against a plain loop over the same windows from memory. The
// epicentres lie on a grid of 4.8 km, so each event has up to 12 neighbours
// within the 10 km separation limit; every set is decoded once.
void BM_DtCc(benchmark::State& state) {
  const int sets = int(state.range(0)), nst = 20, npts = 1000, columns = 40;
  const std::string dir = BenchDir("dtcc");
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 1);
  std::vector<std::vector<float>> traces(std::size_t(sets) * nst * 3);
  std::vector<double> lat(sets), lon(sets);
  const double step = 4.8 / 111.195;  // degrees of 4.8 km
  {
    FILE* ev = std::fopen((dir + "/event.sel").c_str(), "w");
    for (int s = 0; s < sets; ++s) {
      // Sets fill rows of 40, so set 85 sits in row 2, column 5. Dividing by the cosine keeps the
      // east-west spacing at 4.8 km at 30 N. Two steps along an axis are 9.6 km and still count;
      // two by one is 10.7 km and does not, which gives the 12 neighbours.
      lat[s] = 30 + (s / columns) * step;
      lon[s] = 100 + (s % columns) * step / std::cos(30 * M_PI / 180);
      QZ_WaveDataSAC_Ex w;
      w.AllocSacSet(nst * 3);
      for (int k = 0; k < nst * 3; ++k) {
        QZ_SacHeader& h = w.sacHeaders[k];
        SacNewHeader(&h, 0.01f, npts, 0);
        // One set per minute from 10 January: set 85 is at 1:25. The event.sel line below is built
        // from the same terms, and the two have to agree. The day of the year can double as the
        // day of the month only because the month is January.
        h.nzyear = 2020, h.nzjday = 10 + s / 1440, h.nzhour = s / 60 % 24, h.nzmin = s % 60,
        h.nzsec = 0, h.nzmsec = 0;
        // t1 and t2 mark 3 s and 6 s, which are samples 300 and 600 at 100 Hz. The plain loop has
        // these two as fixed numbers.
        h.evla = float(lat[s]), h.evlo = float(lon[s]), h.dist = 20, h.t1 = 3.0f, h.t2 = 6.0f;
        char name[8];
        std::snprintf(name, sizeof name, "S%02d", k / 3);
        // SAC text fields are eight characters padded with blanks and carry no terminator.
        std::memset(h.kstnm, ' ', 8), std::memcpy(h.kstnm, name, std::strlen(name));
        std::memcpy(h.knetwk, "XX      ", 8);
        std::memcpy(h.kcmpnm, k % 3 == 0 ? "BHN     " : k % 3 == 1 ? "BHE     " : "BHZ     ", 8);
        float* p = static_cast<float*>(std::malloc(sizeof(float) * npts));
        for (int i = 0; i < npts; ++i) p[i] = g(rng);
        w.sacData[k] = p;
        // The plain loop works from this copy, so it needs no file access or decoding.
        traces[std::size_t(s) * nst * 3 + k].assign(p, p + npts);
      }
      char file[64];
      std::snprintf(file, sizeof file, "/e%04d.sacs", s);
      w.WriteSacsFile(dir + file);
      std::fprintf(ev, "202001%02d %02d%02d0000 %.5f %.5f 5 1 0 0 0 %d 0\n", 10 + s / 1440,
                   s / 60 % 24, s % 60, lat[s], lon[s], s + 1);
    }
    std::fclose(ev);
  }
  std::vector<std::string> names;
  for (int s = 0; s < sets; ++s) {
    char file[64];
    std::snprintf(file, sizeof file, "e%04d.sacs", s);
    names.push_back(file);
  }
  QZ_Cc2DtPar par;
  par.ccmi = 2;  // no link: the measurement without writing
  for (auto _ : state) {
    const auto t0 = Clock::now();
    QZ_WaveXcorr x;
    x.WriteDtCcPairs(dir, names, dir + "/event.sel", dir + "/dt.cc", par);
    const auto t1 = Clock::now();
    double keep = 0;
    int pairs = 0;
    const int shift = 100, window = 200;
    for (int a = 0; a < sets; ++a)
      for (int b = a + 1; b < sets; ++b) {
        // Same distance limit as the run, so both sides work on the same pairs. The coordinates
        // are cut to float because the headers store them so.
        if (QZ_Math::GreatCircleDistance(float(lon[a]), float(lat[a]), float(lon[b]),
                                         float(lat[b])) /
                1000.0f >
            par.maxDistSep)
          continue;
        ++pairs;
        for (int k = 0; k < nst * 3; ++k) {
          const float* A = traces[std::size_t(a) * nst * 3 + k].data();
          const float* B = traces[std::size_t(b) * nst * 3 + k].data();
          // The vertical component (k % 3 == 2) is measured at the mark at 3 s, the two
          // horizontals at the one at 6 s.
          const int p = k % 3 == 2 ? 300 : 600;
          double best = 0;
          for (int l = -shift; l < shift; ++l) {
            // One window moves back while the other stays at p: l = -100 at p = 300 starts A at
            // 200 and B at 300, and l = 50 starts A at 300 and B at 250. Samples 200 to 799 are
            // the widest span touched, well inside the 1000 of a trace.
            const float* wa = A + (l < 0 ? p + l : p);
            const float* wb = B + (l > 0 ? p - l : p);
            double xy = 0, xx = 0, yy = 0;
            for (int i = 0; i < window; ++i) {
              xy += double(wa[i]) * wb[i];
              xx += double(wa[i]) * wa[i];
              yy += double(wb[i]) * wb[i];
            }
            // The tiny term keeps the division defined for windows of zeros. As best starts at 0,
            // negative correlations are dropped.
            best = std::max(best, xy / std::sqrt(xx * yy + 1e-30));
          }
          keep += best;
        }
      }
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(keep);
    state.counters["ratio_to_plain_loop"] = Seconds(t0, t1) / Seconds(t1, t2);
    std::printf(
        "dt.cc of %d sets x %d stations (%d pairs within %.0f km of %d): %.2f s; plain loop "
        "%.2f s; ratio %.2f\n",
        sets, nst, pairs, double(par.maxDistSep), sets * (sets - 1) / 2, Seconds(t0, t1),
        Seconds(t1, t2), Seconds(t0, t1) / Seconds(t1, t2));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DtCc)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
