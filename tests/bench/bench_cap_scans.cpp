// The earth-model layer's rupture scans of a ten-station event beside as
// many bare CAP runs of the same input (the scans should cost no more than
// the runs they repeat), and the 200 x 200 surface radiation grid beside the
// bare amplitude calls it makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/Log.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "yardstick.h"

namespace fs = std::filesystem;

namespace {

// Builds a synthetic event on disk once, then times the layer's scans and the radiation grid
// against the bare calls they consist of. ScanFixture writes the Green functions, the records and
// the CAP input file, and hands the same path to the timed code that needs them. main prints the
// best-of-three ratios first, then runs the registered benchmarks, and removes the fixture
// directory last, because the runs before it read from there.
constexpr int kScanStations = 10;

// Green functions of a homogeneous crust and records of one double couple.
std::string ScanFixture() {
  // The path is kept only once everything is written. A failed build leaves it empty, so the next
  // call starts again from a cleared directory.
  static std::string input;
  if (!input.empty()) return input;
  const fs::path root =
      fs::temp_directory_path() / ("lv_bench_scans_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "sac");
  std::ofstream(root / "FK_inp_dt0100ms.txt")
      << "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
         "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
         " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
         "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
         "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\n"
         "pmax=   1.0\ndelk=   0.30\nkmax=   15\n</GreenFunction>\n";
  // Stations lie 30 to 66 km out in steps of 4, at azimuths 5 to 329 degrees in steps of 36.
  float dist[kScanStations], az[kScanStations];
  for (int i = 0; i < kScanStations; ++i) dist[i] = 30.0f + 4.0f * i, az[i] = 36.0f * i + 5.0f;
  float d[kScanStations];
  // Run works on a copy, so dist keeps the exact values that later form the Green function file
  // names and the station lines.
  std::copy(dist, dist + kScanStations, d);
  platform::LogRecorder quiet;
  QZ_FK fk;
  fk.Run((root / "FK_inp_dt0100ms.txt").string(), 10, 0, d, kScanStations, nullptr);
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  // The exponent is 6.45 + 16.1 - 20 = 2.55, which makes m0 about 355. Magnitude 4.3 and the
  // angles 30, 60, 40 all fall on steps of the search ranges written to the input below.
  const double m0 = std::pow(10.0, 1.5 * 4.3 + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  std::string stations;
  for (int s = 0; s < kScanStations; ++s) {
    double coef[12];
    MomentTensorAzimuthCoefs(az[s], M, coef);
    // The order must match the letters below: R and Z take c[0] to c[3], T takes c[4] and c[5].
    // For T the second letter, 5, is thus weighted by c[5], which is coef[5]; for R the third
    // letter, 4, is weighted by c[2], which is coef[3].
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char comp[3] = {'T', 'R', 'Z'};
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader h{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p =
            (root / "GreenFun_dt0100ms" /
             (QZ_FK::GreenFileName(10, 0, dist[s], 1, 0) + letters[k][j] + ".sac"))
                .string();
        double* g = SacReadFileAsDouble(p.c_str(), &h);
        // A Green function that cannot be read ends the build with an empty path, which
        // PrintScanRatios and main both test for.
        if (!g) return {};
        // The first component sets the length of the sum, so the components of one station must
        // all have the same number of samples.
        if (sum.empty()) sum.assign(size_t(h.npts), 0.0);
        for (int i = 0; i < h.npts; ++i)
          sum[size_t(i)] += 1e7 * m0 * (k == 0 ? c[4 + j] : c[j]) * g[i];
        std::free(g);
      }
      // Convolution is linear, so one pass over the weighted sum gives the same record as
      // convolving each component.
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      QZ_SacHeader o;
      // h still holds the header of the last component read; its length, begin time and t1 pass on
      // to the record. The step of 0.1 has to agree with delt in the Green function input.
      SacNewHeader(&o, 0.1f, h.npts, h.b);
      o.o = 0, o.a = h.t1, o.dist = dist[s], o.az = az[s], o.evla = o.evlo = 0, o.evdp = 10;
      const std::string name = "EV_ST" + std::to_string(s) + "_" + comp[k] + ".sac";
      SacWriteFileFromDouble((root / "sac" / name).c_str(), &o, sum.data(), 1.0f);
    }
    // The name is the record's file name without the component ending, so EV_ST0 stands for
    // EV_ST0_T.sac and its R and Z partners.
    stations +=
        "EV_ST" + std::to_string(s) + ", " + std::to_string(dist[s]) + " 0 0 0 1 1 1 1 1 -1 0\n";
  }
  delete[] src;
  const fs::path in = root / "CAP_inp_0100.txt";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before its path is returned.
  std::ofstream(in) << "# Input file for qzCAP\n"
                       "grn=\"GreenFun_dt0100ms/\"\npath_sac=\"sac/\"\nID_VELMD=\"HS\"\n"
                       "10\n0\n1\n5.2 3.0 0.4 1.0 180\n10\n20\n1\n2\n0.1\n0.5\n"
                       "0\n40 40 40 40 40\n0\n1.73\n30\n6.0\n3.5\n3.1\n1.0\n0.5\n2.0\n1.0\n1\n2\n"
                       "TAP= 0.1 0.6 0.2\n0.05 0.4 0.05 0.3\n"
                       "m0= 4.0 4.6 0.1\niso= 0 0 0\nclvd= 0 0 0\n"
                       "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n"
                    << kScanStations << " 0\n"
                    << stations;
  input = in.string();
  return input;
}

// Wall time rather than processor time, so work spread over threads counts by its real duration.
double ScanSeconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fixture is built ahead of the loop and stays out of the timing; each pass fills a fresh
// table.
void BM_DirectionScan(benchmark::State& state) {
  const std::string in = ScanFixture();
  platform::LogRecorder quiet;
  QZ_GmapEarth layer;
  for (auto _ : state) {
    QZ_MultiVarObj t;
    layer.ScanRuptureDirection(in, &t);
  }
}
BENCHMARK(BM_DirectionScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BareRuns24(benchmark::State& state) {
  const std::string in = ScanFixture();
  platform::LogRecorder quiet;
  for (auto _ : state) {
    QZ_CAP cap;
    auto sol = std::make_unique<QZ_CapSolution>();
    // The azimuth steps by 15 degrees from 0 to 345, one full circle, while the next argument
    // stays at -1.
    for (int k = 0; k < 24; ++k) cap.Run(in, false, -10, 15.0f * k, -1, sol.get());
  }
}
BENCHMARK(BM_BareRuns24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The source inside the region, 8 km deep.
void ScanPlaceSource(QZ_GmapEarth& layer) {
  // The reference reaches the layer's own source, so the values take effect for the next
  // MakeRadiationGrid on that layer.
  QZ_SourcePar& s = *layer.GetCapInversion()->source;
  s.strike = 30, s.dip = 60, s.rake = 40, s.sourceDepth = 8, s.longitude = 103, s.latitude = 30;
}

void BM_RadiationGrid200(benchmark::State& state) {
  QZ_GmapEarth layer;
  ScanPlaceSource(layer);
  QZ_GeoProj proj(103, 30);
  proj.SetRegion(102, 104, 29, 31, 0, 0);
  // The caller owns the returned grid, so freeing it is part of the measured time.
  for (auto _ : state) delete layer.MakeRadiationGrid(&proj, 200, 200);
}
BENCHMARK(BM_RadiationGrid200)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintScanRatios() {
  const std::string in = ScanFixture();
  if (in.empty()) return;
  platform::LogRecorder quiet;
  QZ_GmapEarth layer;
  QZ_MultiVarObj t1, t2;
  // The best of three alternating rounds: on a shared machine a single
  // round mostly measures the neighbours.
  double dir = 1e300, bare24 = 1e300, vel = 1e300, bare38 = 1e300;
  // Each of the four timings keeps its own minimum, so a ratio may pair a scan and a bare run from
  // different rounds.
  for (int round = 0; round < 3; ++round) {
    dir = std::min(dir, ScanSeconds([&] { layer.ScanRuptureDirection(in, &t1); }));
    bare24 = std::min(bare24, ScanSeconds([&] {
                        QZ_CAP cap;
                        auto sol = std::make_unique<QZ_CapSolution>();
                        for (int k = 0; k < 24; ++k)
                          cap.Run(in, false, -10, 15.0f * k, -1, sol.get());
                      }));
    vel = std::min(vel, ScanSeconds([&] { layer.ScanRuptureVelocity(in, &t2, 0); }));
    bare38 = std::min(bare38, ScanSeconds([&] {
                        QZ_CAP cap;
                        auto sol = std::make_unique<QZ_CapSolution>();
                        // Here the azimuth argument stays at -999 and the last one steps by 0.05,
                        // from 0.1 up to 1.95 at k = 37.
                        for (int k = 0; k < 38; ++k)
                          cap.Run(in, false, -10, -999, 0.1f + 0.05f * k, sol.get());
                      }));
  }
  QZ_GeoProj proj(103, 30);
  proj.SetRegion(102, 104, 29, 31, 0, 0);
  // Placed after the scans, so whatever they leave in these source fields is overwritten before
  // the grid is made.
  ScanPlaceSource(layer);
  const double grid = ScanSeconds([&] { delete layer.MakeRadiationGrid(&proj, 200, 200); });
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  double sink = 0;
  const double amps = ScanSeconds([&] {
    // 40000 nodes times three values of p give the 120000 calls of a 200 x 200 grid. The sum is
    // printed below in the form of a flag, which keeps the compiler from dropping the loop.
    for (int i = 0; i < 40000; ++i)
      for (int p = 1; p <= 3; ++p)
        sink += QZ_SourcePar::RadiationAmplitude(M, 40 + i % 90, i % 360, p);
  });
  std::printf("direction scan %.2f s (%d rows), 24 bare runs %.2f s: ratio %.2f (goal <= 1.1)\n",
              dir, t1.dataRowCount, bare24, dir / bare24);
  std::printf("velocity scan %.2f s (%d rows), 38 bare runs %.2f s: ratio %.2f (goal <= 1.1)\n",
              vel, t2.dataRowCount, bare38, vel / bare38);
  std::printf(
      "radiation grid 200 x 200 %.1f ms; its 120000 bare amplitudes (serial) %.1f ms "
      "(%g)\n",
      grid * 1e3, amps * 1e3, sink > 0 ? 1.0 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Read before Initialize, which removes the benchmark flags it recognises from argv. A listing
  // run neither prints ratios nor builds the fixture.
  const bool listing = yardstick::ListingOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!listing) PrintScanRatios();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (listing) return 0;
  // The fixture's records and Green functions go with the run.
  const std::string in = ScanFixture();
  if (!in.empty()) fs::remove_all(fs::path(in).parent_path());
  return 0;
}
