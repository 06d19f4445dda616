// The poroelastic wave engines: the model reader's edge cases, Biot's
// speeds beside an independent NumPy eigen solution, arrivals and energy of
// runs in a homogeneous sandstone, thread-count independence, and the
// station, snapshot and SAC files.
#include <gtest/gtest.h>
#include <omp.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MultiVar.h"
#include "porepressure/MacWave.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"

namespace {

[[maybe_unused]] std::string MacTestSample(const char* name) {
  return (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / "samples" /
          "poro_wave" / name)
      .string();
}

void MacTestWrite(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string MacTestRead(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A model text: grid n^3 over [0, L], with the given source, station and
// formation lines.
std::string MacTestModel(int n, int L, const std::string& sources, const std::string& formation,
                         const std::string& time = "<t> dt=0.0001 nt=400 </t>",
                         const std::string& snap = "<snap> mp=0 ns=0 ne=0 </snap>") {
  std::string s = "<FV_mesh_maker>\n<mesh>\n<title>\"test\"</title>\n";
  for (const char* a : {"x", "y", "z"})
    s += std::string("<") + a + "> min=0 max=" + std::to_string(L) + " ng=" + std::to_string(n) +
         " </" + a + ">\n";
  s += time + "\n" + snap + "\n</mesh>\n" + sources + "\n<formation>\n" + formation +
       "\n</formation>\n</FV_mesh_maker>\n";
  return s;
}

const char* kMacTestSandstone =
    "stra den=2650 den_f=1000 G=11.25e9 phai=0.2 visc=0.001 perm=1e-9 tort=2.4 Ks=36e9 "
    "Kf=2.25e9 Kd=12e9";

}  // namespace

TEST(MacWaveReader, EdgeCasesOfTheModelText) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/m.mac";
  struct Case {
    const char* what;
    std::string text;
    int ok;
    int stations, markers, formations;
    const char* errorPart;  // in LastError (refused) or a warning (accepted)
  };
  const std::string one = kMacTestSandstone;
  const std::string two = one + "\n" + one;
  const Case cases[] = {
      {"a line of stations stops short of p1",
       MacTestModel(11, 10, "sta_ p0=0,0,5 p1=10,0,5 ta=2", one), 1, 5, 0, 1, nullptr},
      {"one station by p=", MacTestModel(11, 10, "sta_ p=3,3,3", one), 1, 1, 0, 1, nullptr},
      {"a station outside the grid is skipped", MacTestModel(11, 10, "sta_ p=30,3,3", one), 1, 0, 0,
       1, "outside the grid"},
      {"an isotropic source gives six markers",
       MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=iso", one), 1, 0, 6, 1, nullptr},
      {"a shear source gives two",
       MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=SH fx=1 fy=0 fz=0", one), 1, 0, 2, 1, nullptr},
      {"a force gives one", MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=force fx=0", one), 1, 0, 1,
       1, nullptr},
      {"an unknown source type is refused",
       MacTestModel(11, 10, "src_fun pe=7\nsrc_i x=5 y=5 z=5 type=iso", one), 0, 0, 6, 0,
       "source type pe=7"},
      {"a negative source type is refused", MacTestModel(11, 10, "src_fun pe=-1", one), 0, 0, 0, 0,
       "source type"},
      {"rock= past the formations is refused with a message",
       MacTestModel(11, 10, "", one + "\nrock rock=3 Z: 5 10"), 1, 0, 0, 1,
       "rock=3 names no formation"},
      {"no formation line", MacTestModel(11, 10, "", ""), 0, 0, 0, 0, "no formation"},
      {"the file ends inside <mesh>", "<FV_mesh_maker>\n<mesh>\n<x> min=0 max=10 ng=11\n", 0, 0, 0,
       0, "inside the <mesh>"},
      {"no <formation> block", "<mesh>\n</mesh>\n</FV_mesh_maker>\n", 0, 0, 0, 0, "no <formation>"},
      {"one node on an axis", MacTestModel(1, 10, "", one), 0, 0, 0, 0, "ng="},
      {"a polygon of three corners",
       MacTestModel(11, 10, "", two + "\nrock rock=1 P: 0 0 100 0 100 100 0 0"), 1, 0, 0, 2,
       nullptr},
      {"two corners are ignored",
       MacTestModel(11, 10, "", two + "\nrock rock=1 P: 0 0 100 0 100 100"), 1, 0, 0, 2,
       "fewer than 3"},
      {"XYZ: with five numbers is ignored",
       MacTestModel(11, 10, "", two + "\nrock rock=1 XYZ: 0 5 0 5 0"), 1, 0, 0, 2,
       "too few numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MacTestWrite(path, c.text);
    QZ_MacWave3D e;
    EXPECT_EQ(e.ReadModel(path), c.ok);
    if (c.ok) {
      EXPECT_EQ(e.GetStationCount(), c.stations);
      EXPECT_EQ(int(e.GetMarkerList().size()), c.markers);
      EXPECT_EQ(e.GetFormationCount(), c.formations);
      if (c.errorPart) {
        bool found = false;
        for (const auto& w : e.Warnings())
          found = found || w.find(c.errorPart) != std::string::npos;
        EXPECT_TRUE(found) << "no warning with " << c.errorPart;
      }
    } else {
      EXPECT_NE(e.LastError().find(c.errorPart), std::string::npos) << e.LastError();
    }
  }
  // Where the regions go: "Z:" 5..10 over the whole plane, the triangle by
  // the cell centres (from the first node), "XYZ:" with five numbers nowhere.
  MacTestWrite(path, MacTestModel(11, 10, "", two + "\nrock rock=1 Z: 5 10"));
  QZ_MacWave3D z;
  ASSERT_EQ(z.ReadModel(path), 1);
  EXPECT_EQ(z.GetRockMap()[(4 * 11 + 3) * 11 + 3], 0);
  EXPECT_EQ(z.GetRockMap()[(5 * 11 + 3) * 11 + 3], 1);
  EXPECT_EQ(z.GetRockMap()[(10 * 11 + 0) * 11 + 10], 1);
  MacTestWrite(path, MacTestModel(11, 10, "", two + "\nrock rock=1 P: 0 0 10 0 10 10 0 0"));
  QZ_MacWave3D p;
  ASSERT_EQ(p.ReadModel(path), 1);
  EXPECT_EQ(p.GetRockMap()[(2 * 11 + 1) * 11 + 8], 1);  // below the diagonal
  EXPECT_EQ(p.GetRockMap()[(2 * 11 + 8) * 11 + 1], 0);  // above it
  // A force line without fz= pushes along z (markers carry -z).
  MacTestWrite(path, MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=force", one));
  QZ_MacWave3D f;
  ASSERT_EQ(f.ReadModel(path), 1);
  EXPECT_DOUBLE_EQ(f.GetMarkerList()[0].dz, -1.0);
  // The 2-D reader shares the source-type refusal and the region check.
  MacTestWrite(path, MacTestModel(11, 10, "src_fun pe=9", one));
  QZ_MacWave2D e2;
  EXPECT_EQ(e2.ReadModel(path), 0);
  EXPECT_NE(e2.LastError().find("pe=9"), std::string::npos);
}

TEST(MacWaveBiot, SpeedsMatchAnIndependentEigenSolution) {
  // Biot (1956) high-frequency speeds: the eigenvalues of rho^-1 [[P, Q], [Q, R]]
  // with P, Q, R from the Biot-Willis form and the shear speed
  // sqrt(N / (rho11 - rho12^2 / rho22)); Gassmann's (1951) low-frequency
  // limit beside them. NumPy solves the problem from the inputs alone.
  const char* script = R"(
import sys, numpy as np
rs, rf, G, phi, a, Ks, Kf, Kd = map(float, sys.argv[1:9])
N = (1 - phi) * G
alpha = 1 - Kd / Ks
M = 1 / (phi / Kf + (alpha - phi) / Ks)
P = Kd + 4 * N / 3 + (alpha - phi) ** 2 * M
Q = phi * (alpha - phi) * M
R = phi ** 2 * M
rho = np.array([[(1 - phi) * rs + (a - 1) * phi * rf, -(a - 1) * phi * rf],
                [-(a - 1) * phi * rf, a * phi * rf]])
A = np.array([[P, Q], [Q, R]])
v2 = np.sort(np.linalg.eigvals(np.linalg.solve(rho, A)).real)
vr = np.sqrt(N / (rho[0, 0] - rho[0, 1] ** 2 / rho[1, 1]))
Ksat = Kd + alpha ** 2 * M
vg = np.sqrt((Ksat + 4 * N / 3) / ((1 - phi) * rs + phi * rf))
print("%.17g %.17g %.17g %.17g" % (np.sqrt(v2[1]), np.sqrt(v2[0]), vr, vg))
)";
  struct Rock {
    double rs, rf, G, phi, a, Ks, Kf, Kd;
  };
  const Rock rocks[] = {{2650, 1000, 11.25e9, 0.2, 2.4, 36e9, 2.25e9, 12e9},  // the sample
                        {2650, 1000, 20e9, 0.05, 3, 38e9, 2.25e9, 30e9},      // tight
                        {2500, 800, 4e9, 0.35, 1.5, 30e9, 1.5e9, 2e9},        // soft
                        {2500, 1000, 4e9, 0.05, 3, 6e9, 2.5e9, 5e9}};         // defaults
  QTemporaryDir dir;
  for (const Rock& r : rocks) {
    QProcess p;
    QStringList args{"-c", script};
    for (double v : {r.rs, r.rf, r.G, r.phi, r.a, r.Ks, r.Kf, r.Kd})
      args << QString::number(v, 'g', 17);
    p.start("/usr/bin/python3", args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    double vf, vs, vr, vg;
    ASSERT_EQ(
        std::sscanf(p.readAllStandardOutput().constData(), "%lf %lf %lf %lf", &vf, &vs, &vr, &vg),
        4);
    QZ_MacFormation f;
    f.rhoS = r.rs, f.rhoF = r.rf, f.G = r.G, f.phi = r.phi, f.alpha = r.a, f.Ks = r.Ks, f.Kf = r.Kf,
    f.Kd = r.Kd;
    const QZ_MacCoefficients c = QZ_MacDeriveCoefficients(f);
    EXPECT_NEAR(c.Vf / vf, 1.0, 1e-12);
    EXPECT_NEAR(c.Vs / vs, 1.0, 1e-12);
    EXPECT_NEAR(c.Vr / vr, 1.0, 1e-12);
    // Without relative motion (alpha = 1 would be the unbound limit) the
    // combined modulus P + 2Q + R is Gassmann's saturated P modulus.
    const double H = c.P + 2 * c.Q + c.R;
    EXPECT_NEAR(std::sqrt(H / ((1 - f.phi) * f.rhoS + f.phi * f.rhoF)) / vg, 1.0, 1e-12);
  }
  // The log of a run carries the same speeds, in its printed precision.
  const std::string path = dir.path().toStdString() + "/m.mac";
  MacTestWrite(path, MacTestModel(7, 6, "", kMacTestSandstone, "<t> dt=0.0001 nt=0 </t>"));
  QZ_MacWave3D e;
  ASSERT_EQ(e.ReadModel(path), 1);
  ASSERT_EQ(e.Start(dir.path().toStdString() + "/model_out.dat"), 1) << e.LastError();
  const std::string log = MacTestRead(dir.path().toStdString() + "/Log.txt");
  double vf, vr, vs;
  const std::size_t at = log.find("I = 0 Vf =");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "I = 0 Vf = %lf Vr = %lf Vs = %lf", &vf, &vr, &vs), 3);
  EXPECT_NEAR(vf, e.Coefficients()[0].Vf, 1e-6);
  EXPECT_NEAR(vr, e.Coefficients()[0].Vr, 1e-6);
  EXPECT_NEAR(vs, e.Coefficients()[0].Vs, 1e-6);
  EXPECT_NE(log.find("I = 0 J = 6 AAP ="), std::string::npos);
  e.Release();
}

TEST(MacWaveRun, PorosityZeroRefusesStartNamingTheFormation) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/m.mac";
  MacTestWrite(path, MacTestModel(7, 6, "", std::string(kMacTestSandstone) + "\nstra phai=0"));
  QZ_MacWave3D e;
  ASSERT_EQ(e.ReadModel(path), 1);
  EXPECT_EQ(e.Start(dir.path().toStdString() + "/model_out.dat"), 0);
  EXPECT_NE(e.LastError().find("formation 1"), std::string::npos) << e.LastError();
  EXPECT_FALSE(e.IsRunning());
  EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/model_out.dat"));
}

namespace {

// Time of the largest |value| of a station series in the station file,
// component q (0 Vxs .. 6 Pp) of station s.
std::vector<std::vector<double>> MacTestStationSeries(const std::string& path, int stations,
                                                      int values, std::vector<double>* times) {
  std::vector<std::vector<double>> out(stations * values);
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    double t;
    if (std::sscanf(line, "%lf", &t) != 1) break;
    times->push_back(t);
    for (int s = 0; s < stations; ++s) {
      if (!std::fgets(line, sizeof line, f)) break;
      std::istringstream is(line);
      int ix, iz, iy = 0;
      is >> ix >> iy;
      if (values == 7) is >> iz;
      for (int q = 0; q < values; ++q) {
        double v = 0;
        is >> v;
        out[s * values + q].push_back(v);
      }
    }
  }
  std::fclose(f);
  return out;
}

}  // namespace

namespace {

// A 2-D x-z model of the sample sandstone, 241 x 161 nodes 1 m apart, an
// explosive source at (100, 80) and stations along +x every 10 m up to 100 m.
std::string MacTest2DModel(double permeability, double dt, int nt, double fc) {
  std::string s =
      "<FV_mesh_maker>\n<mesh>\n<x> min=0 max=240 ng=241 </x>\n<y> min=0 max=1 </y>\n"
      "<z> min=0 max=200 ng=201 </z>\n";
  s += platform::StrFormat("<t> dt=%g nt=%d </t>\n<snap> mp=0 </snap>\n</mesh>\n", dt, nt);
  s += platform::StrFormat("src_fun pe=6 to=0.012 fc=%g\n", fc);
  s += "src_i x=100 z=80 type=iso\nsta_ p0=100,0,80 p1=210,0,80 ta=10\n<formation>\n";
  s += platform::StrFormat(
      "stra den=2650 den_f=1000 G=11.25e9 phai=0.2 visc=0.001 perm=%g tort=2.4 Ks=36e9 "
      "Kf=2.25e9 Kd=12e9\n</formation>\n</FV_mesh_maker>\n",
      permeability);
  return s;
}

// The time of the largest |value| within [t0, t1].
double MacTestPeakIn(const std::vector<double>& v, const std::vector<double>& t, double t0,
                     double t1) {
  double best = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < v.size() && i < t.size(); ++i)
    if (t[i] >= t0 && t[i] <= t1 && std::fabs(v[i]) > best) best = std::fabs(v[i]), at = i;
  if (at == 0 || at + 1 >= v.size()) return t[at];
  // The vertex of the parabola through the peak sample and its neighbours.
  const double a = std::fabs(v[at - 1]), b = best, c = std::fabs(v[at + 1]);
  const double d = a - 2 * b + c;
  return t[at] + (d != 0 ? 0.5 * (a - c) / d : 0.0) * (t[at + 1] - t[at]);
}

}  // namespace

TEST(MacWaveRun, FastAndSlowArrivalsOfAnExplosiveSource) {
  // Peak times of the solid x velocity at 40 and 100 m give the fast speed;
  // those of the fluid stress at 20 and 30 m, once the fast wave has passed,
  // the slow one (2-D runs). At 1e-12 m2 the waves see the low-frequency (Gassmann 1951) rock;
  // at 1e-9 m2 the slow wave of Biot (1956) propagates (Plona 1980) near its
  // high-frequency speed. (At 1e-12 m2 the explicit friction needs dt far
  // below its stability limit to lock the phases: with gamma dt near the
  // limit the fast wave runs between Gassmann's and Biot's high-frequency
  // speed. 1e-11 m2 is as low-frequency for these waves, omega / omega_c
  // about 0.05, at a step it resolves.)
  struct Case {
    double perm, dt;
    int nt;
  };
  for (const Case& c : {Case{1e-11, 2e-5, 2600}, Case{1e-9, 1e-4, 560}}) {
    SCOPED_TRACE(c.perm);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    MacTestWrite(folder + "/model_par_2D.mac", MacTest2DModel(c.perm, c.dt, c.nt, 100));
    QZ_MacWave2D e;
    ASSERT_EQ(e.ReadModel(folder + "/model_par_2D.mac"), 1) << e.LastError();
    ASSERT_EQ(e.GetStationCount(), 11);
    ASSERT_EQ(e.Start(folder + "/model_out.dat"), 1) << e.LastError();
    double energy = 0;
    while (e.Step(50)) {  // energy stays finite (no instability)
      EXPECT_TRUE(std::isfinite(e.Energy()));
      energy = e.Energy();
    }
    EXPECT_GT(energy, 0);
    e.Release();
    std::vector<double> t;
    const auto s = MacTestStationSeries(folder + "/model_out.dat", 11, 5, &t);
    const QZ_MacFormation& f = e.Formations()[0];
    const QZ_MacCoefficients& k = e.Coefficients()[0];
    const double alpha = 1 - f.Kd / f.Ks, M = 1 / (f.phi / f.Kf + (alpha - f.phi) / f.Ks);
    const double vg = std::sqrt((f.Kd + alpha * alpha * M + 4 * k.N / 3) /
                                ((1 - f.phi) * f.rhoS + f.phi * f.rhoF));
    const double fast = 60 / (MacTestPeakIn(s[10 * 5 + 0], t, 0, 0.012 + 100 / 3000.0 + 0.01) -
                              MacTestPeakIn(s[4 * 5 + 0], t, 0, 0.012 + 40 / 3000.0 + 0.01));
    // The moveout of peaks at these distances (2-D waves, a wavelength of
    // about 50 m) is good to some tenths of a percent: "near" is 1 %, which
    // does not tell Gassmann's speed from Biot's high-frequency one (0.4 %
    // apart for this rock).
    const double tolerance = 0.01;
    std::printf("k %g: fast %g (Gassmann %g, Biot high-frequency %g)\n", c.perm, fast, vg, k.Vf);
    if (c.perm < 1e-10) {
      EXPECT_NEAR(fast / vg, 1.0, tolerance);
    } else {
      const double slow = 10 / (MacTestPeakIn(s[3 * 5 + 4], t, 0.040, 0.055) -
                                MacTestPeakIn(s[2 * 5 + 4], t, 0.028, 0.043));
      std::printf("slow %g (Biot high-frequency %g)\n", slow, k.Vs);
      EXPECT_NEAR(slow / k.Vs, 1.0, 0.1);
      EXPECT_NEAR(fast / k.Vf, 1.0, tolerance);
    }
  }
}

TEST(MacWaveRun, ResultsDoNotDependOnTheThreadCountAndEnergyDecays) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  MacTestWrite(folder + "/m.mac",
               MacTestModel(13, 24, "src_fun pe=6 to=0.005 fc=400\nsrc_i x=12 y=12 z=12 type=iso",
                            std::string(kMacTestSandstone) +
                                "\nstra den=2400 phai=0.1 perm=1e-9 "
                                "G=8e9 Kd=9e9 Ks=36e9 Kf=2.25e9\nrock rock=1 Z: 16 24",
                            "<t> dt=0.0001 nt=60 </t>"));
  std::vector<std::vector<double>> runs;
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    QZ_MacWave3D e;
    ASSERT_EQ(e.ReadModel(folder + "/m.mac"), 1);
    e.MutableFormations()[0].kappa = 1e-9;
    ASSERT_EQ(e.Start(folder + "/out.dat"), 1) << e.LastError();
    e.Step(35);
    std::vector<double> all;
    for (int f = 0; f < QZ_MacWave3D::kFields; ++f)
      all.insert(all.end(), e.GetField(f), e.GetField(f) + 13 * 13 * 13);
    runs.push_back(std::move(all));
  }
  // The x-z engine alike.
  MacTestWrite(folder + "/m2.mac", MacTest2DModel(1e-9, 1e-4, 80, 100));
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    QZ_MacWave2D e;
    ASSERT_EQ(e.ReadModel(folder + "/m2.mac"), 1);
    ASSERT_EQ(e.Start(folder + "/out2.dat"), 1) << e.LastError();
    std::vector<double> all;
    for (int f = 0; f < QZ_MacWave2D::kFields; ++f)
      all.insert(all.end(), e.GetField(f), e.GetField(f) + 241 * 161);
    runs.push_back(std::move(all));
  }
  omp_set_num_threads(threadsBefore);
  for (std::size_t r : {std::size_t(0), std::size_t(2)}) {
    ASSERT_EQ(runs[r].size(), runs[r + 1].size());
    EXPECT_EQ(std::memcmp(runs[r].data(), runs[r + 1].data(), runs[r].size() * sizeof(double)), 0)
        << r;
  }

  // Source-free: a smooth pressure pulse in the middle; the total energy
  // (kinetic of both phases and strain) never grows.
  QZ_MacWave3D e;
  MacTestWrite(folder + "/p.mac",
               MacTestModel(31, 60, "", kMacTestSandstone, "<t> dt=0.0001 nt=200 </t>"));
  ASSERT_EQ(e.ReadModel(folder + "/p.mac"), 1);
  e.MutableFormations()[0].kappa = 1e-9;
  ASSERT_TRUE(e.AllocateForRun());
  for (int f : {QZ_MacWave3D::Txx, QZ_MacWave3D::Tyy, QZ_MacWave3D::Tzz, QZ_MacWave3D::Pp}) {
    double* v = e.MutableField(f);
    for (int k = 0; k < 31; ++k)
      for (int j = 0; j < 31; ++j)
        for (int i = 0; i < 31; ++i)
          v[(k * 31 + j) * 31 + i] =
              (f == QZ_MacWave3D::Pp ? -2e5 : 1e6) *
              std::exp(-((i - 15) * (i - 15) + (j - 15) * (j - 15) + (k - 15) * (k - 15)) / 8.0);
  }
  const double e0 = e.Energy();
  double last = e0;
  for (int n = 0; n < 60; ++n) {
    e.AdvanceOne();
    const double now = e.Energy();
    EXPECT_LE(now, last * (1 + 1e-9)) << "step " << n;
    last = now;
  }
  EXPECT_LT(last, e0);
  EXPECT_GT(last, 0.3 * e0);
}

TEST(MacWaveFiles, StationFileSnapshotsAndSacTraces) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  MacTestWrite(folder + "/m.mac",
               MacTestModel(9, 16, "src_i x=8 y=8 z=8 type=iso\nsta_ p0=2,8,8 p1=8,8,8 ta=2",
                            std::string(kMacTestSandstone), "<t> dt=0.0001 nt=2048 </t>",
                            "<snap> mp=50 ns=50 ne=2000 </snap>"));
  QZ_MacWave3D e;
  ASSERT_EQ(e.ReadModel(folder + "/m.mac"), 1);
  e.MutableFormations()[0].kappa = 1e-9;
  ASSERT_EQ(e.GetStationCount(), 3);
  ASSERT_EQ(e.Start(folder + "/model_out.dat"), 1) << e.LastError();
  EXPECT_EQ(e.GetStepCounter(), 25);
  EXPECT_NEAR(e.GetTime(), 25 * double(1e-4f), 1e-15);  // dt= is read in single precision
  // Just started: 25 blocks of 4 lines; every complete block reaches the
  // SAC files (21 of them, 25 samples each).
  {
    const std::string sac = folder + "/sac25";
    std::filesystem::create_directory(sac);
    ASSERT_EQ(e.ReceiversToSac(folder + "/m.mac", folder + "/model_out.dat", sac), 1);
    int files = 0;
    for (auto& p : std::filesystem::directory_iterator(sac))
      files += p.path().extension() == ".sac";
    EXPECT_EQ(files, 21);
    QZ_SacHeader h;
    float* v = SacReadFile((sac + "/0001_Vz_s.sac").c_str(), &h);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(h.npts, 25);
    EXPECT_FLOAT_EQ(h.e, h.b + (h.npts - 1) * h.delta);
    EXPECT_FLOAT_EQ(h.delta, 1e-4f);
    EXPECT_EQ(std::string(h.kcmpnm, 4), "Vz_s");
    EXPECT_EQ(h.idep, 7);
    std::free(v);
  }
  while (e.Step(100)) {
  }
  e.Release();
  int snapshots = 0;
  for (auto& p : std::filesystem::directory_iterator(folder))
    snapshots += p.path().filename().string().find("_mac.xyz") != std::string::npos;
  EXPECT_EQ(snapshots, 41);
  EXPECT_TRUE(std::filesystem::exists(folder + "/02000_mac.xyz"));
  EXPECT_EQ(std::filesystem::file_size(folder + "/00050_mac.xyz") -
                MacTestRead(folder + "/00050_mac.xyz").find("<data fmt=\"binary, float\">\n") -
                std::strlen("<data fmt=\"binary, float\">\n"),
            13u * 9 * 9 * 9 * 4);
  // The SAC traces equal the station file (velocities and the fluid stress
  // in nano units, vertical components counted upwards).
  std::vector<double> t;
  const auto series = MacTestStationSeries(folder + "/model_out.dat", 3, 7, &t);
  ASSERT_EQ(t.size(), 2125u);  // Step(100) runs whole calls past nt
  const std::string sac = folder + "/sac";
  std::filesystem::create_directory(sac);
  ASSERT_EQ(e.ReceiversToSac(folder + "/m.mac", folder + "/model_out.dat", sac), 1);
  const char* comp[7] = {"Vx_s", "Vy_s", "Vz_s", "Vx_f", "Vy_f", "Vz_f", "Pp"};
  const double factor[7] = {1e9, 1e9, -1e9, 1e9, 1e9, -1e9, 1e9};
  for (int st = 0; st < 3; ++st)
    for (int q = 0; q < 7; ++q) {
      QZ_SacHeader h;
      const std::string name = sac + "/" +
                               (st == 0   ? "0000"
                                : st == 1 ? "0001"
                                          : "0002") +
                               "_" + comp[q] + ".sac";
      float* v = SacReadFile(name.c_str(), &h);
      ASSERT_NE(v, nullptr) << name;
      ASSERT_EQ(h.npts, 2125);
      for (int i = 0; i < h.npts; i += 7)
        ASSERT_EQ(v[i], float(series[st * 7 + q][i] * factor[q])) << name << " " << i;
      std::free(v);
    }
}

namespace {

// A 2-D run that reaches every branch of the x-z steps: two formations
// (a porosity step for the gradient coupling), mirror faces on all four
// sides, explosive, shear and force sources; its fields after 30 steps as
// one print of their bits per field.
std::vector<std::uint64_t> MacTest2DPrints(const std::string& folder) {
  const std::string model =
      "<FV_mesh_maker>\n<mesh>\n"
      "<x> min=0 max=60 ng=61 left-boundary=1 right-boundary=1 </x>\n<y> min=0 max=1 </y>\n"
      "<z> min=0 max=40 ng=41 upper-boundary=1 lower-boundary=1 </z>\n"
      "<t> dt=0.0001 nt=400 </t>\n<snap> mp=0 </snap>\n<opt gma=1 </opt>\n</mesh>\n"
      "src_fun pe=6 to=0.004 fc=400\nsrc_i x=20 z=14 type=iso\n"
      "src_i x=41 z=25 type=force fx=0.3 fz=1\nsrc_i x=33 z=8 type=SH pot=0.5\n"
      "sta_ p0=5,0,5 p1=55,0,5 ta=10\n<formation>\n"
      "stra den=2650 den_f=1000 G=11.25e9 phai=0.2 visc=0.001 perm=1e-9 tort=2.4 Ks=36e9 "
      "Kf=2.25e9 Kd=12e9\n"
      "stra den=2400 den_f=1000 G=8e9 phai=0.1 visc=0.001 perm=1e-9 tort=2.4 Ks=36e9 "
      "Kf=2.25e9 Kd=9e9\nrock rock=1 Z: 22 40\nrock rock=1 XZ: 0 12 0 40\n"
      "</formation>\n</FV_mesh_maker>\n";
  MacTestWrite(folder + "/ref2d.mac", model);
  QZ_MacWave2D e;
  EXPECT_EQ(e.ReadModel(folder + "/ref2d.mac"), 1) << e.LastError();
  EXPECT_EQ(e.Start(folder + "/ref2d_out.dat"), 1) << e.LastError();
  EXPECT_TRUE(e.Warnings().empty());
  e.Step(5);  // after the steps of Start
  EXPECT_GT(e.Energy(), 0);
  EXPECT_TRUE(std::isfinite(e.Energy()));
  std::vector<std::uint64_t> prints;
  for (int f = 0; f < QZ_MacWave2D::kFields; ++f) {
    std::uint64_t p = 1469598103934665603ull;
    for (int c = 0; c < 61 * 41; ++c) {
      std::uint64_t b;
      std::memcpy(&b, e.GetField(f) + c, sizeof b);
      p = (p ^ b) * 1099511628211ull;
    }
    prints.push_back(p);
  }
  e.Release();
  return prints;
}

}  // namespace

TEST(MacWaveRun, TwoDimensionalStepsKeepTheirStoredResults) {
  // The prints were taken from the engine before its steps were rearranged
  // for speed (fluxes computed once per cell and half-step): the steps give
  // the same bits, on one thread and on eight.
  const std::uint64_t stored[QZ_MacWave2D::kFields] = {
      0x69972565a545cf4cull, 0xc756da45681f4e8bull, 0x4a4be2becf032b5full, 0x24662b8e55167b5eull,
      0xe5b58dd79db64535ull, 0x6fa077c228674b3full, 0x2a0f2ec420cb1a81ull, 0x99aeb93eb252018eull};
  QTemporaryDir dir;
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    const std::vector<std::uint64_t> prints = MacTest2DPrints(dir.path().toStdString());
    ASSERT_EQ(prints.size(), std::size_t(QZ_MacWave2D::kFields));
    for (int f = 0; f < QZ_MacWave2D::kFields; ++f)
      EXPECT_EQ(prints[std::size_t(f)], stored[f])
          << threads << " threads, field " << QZ_MacWave2D::FieldName(f) << " print 0x" << std::hex
          << prints[std::size_t(f)];
  }
  omp_set_num_threads(threadsBefore);
}

namespace {

// A 3-D model text on an nx x ny x nz grid of 1 m cells with the given
// source lines (no mirror faces, the sandstone with 1e-9 m2).
std::string MacTestGrid3D(int nx, int ny, int nz, const std::string& sources) {
  std::string s = "<FV_mesh_maker>\n<mesh>\n";
  s += platform::StrFormat("<x> min=0 max=%d ng=%d </x>\n", nx - 1, nx);
  s += platform::StrFormat("<y> min=0 max=%d ng=%d </y>\n", ny - 1, ny);
  s += platform::StrFormat("<z> min=0 max=%d ng=%d </z>\n", nz - 1, nz);
  s += "<t> dt=0.0001 nt=400 </t>\n<snap> mp=0 </snap>\n</mesh>\n";
  s += "src_fun pe=6 to=0.002 fc=500\n" + sources + "\n<formation>\n" + kMacTestSandstone +
       "\n</formation>\n</FV_mesh_maker>\n";
  return s;
}

double MacTestMaxAbs(const double* v, std::size_t n) {
  double m = 0;
  for (std::size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

}  // namespace

TEST(MacWaveRun, CentredSourceGivesFieldsSymmetricInXAndY) {
  // An explosive source in the centre of a cube: each field equals its x-y
  // mirror image (Vxs(i, j, k) = Vys(j, i, k), Txx = Tyy transposed, Txz =
  // Tyz transposed, Tzz, Txy and Pp transposed onto themselves). The split
  // step sweeps x before y (x y z z y x), so the two axes differ by the
  // splitting error: within 5e-3 of each field's largest value after 30
  // steps (measured 2e-3 at most), while a pulse one cell off the centre
  // breaks the symmetry by far more (measured 0.4-1).
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const int n = 31;
  const std::size_t cells = std::size_t(n) * n * n;
  MacTestWrite(folder + "/sym.mac", MacTestGrid3D(n, n, n, ""));
  auto run = [&](int cx) {
    auto e = std::make_unique<QZ_MacWave3D>();
    EXPECT_EQ(e->ReadModel(folder + "/sym.mac"), 1) << e->LastError();
    EXPECT_TRUE(e->AllocateForRun());
    for (int f : {QZ_MacWave3D::Txx, QZ_MacWave3D::Tyy, QZ_MacWave3D::Tzz, QZ_MacWave3D::Pp}) {
      double* v = e->MutableField(f);
      for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i)
            v[(std::size_t(k) * n + j) * n + i] =
                (f == QZ_MacWave3D::Pp ? -2e5 : 1e6) *
                std::exp(-((i - cx) * (i - cx) + (j - 15) * (j - 15) + (k - 15) * (k - 15)) / 8.0);
    }
    for (int s = 0; s < 30; ++s) e->AdvanceOne();
    return e;
  };
  auto asymmetry = [&](const QZ_MacWave3D& e) {
    using W = QZ_MacWave3D;
    const int pairs[][2] = {{W::Vxs, W::Vys}, {W::Vxf, W::Vyf}, {W::Txx, W::Tyy}, {W::Txz, W::Tyz},
                            {W::Tzz, W::Tzz}, {W::Txy, W::Txy}, {W::Pp, W::Pp},   {W::Vzs, W::Vzs}};
    double worst = 0;
    for (const auto& p : pairs) {
      const double *a = e.GetField(p[0]), *b = e.GetField(p[1]);
      const double scale = std::max(MacTestMaxAbs(a, cells), MacTestMaxAbs(b, cells));
      EXPECT_GT(scale, 0) << W::FieldName(p[0]);
      double d = 0;
      for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i)
            d = std::max(d, std::fabs(a[(std::size_t(k) * n + j) * n + i] -
                                      b[(std::size_t(k) * n + i) * n + j]));
      std::printf("%s / %s: largest difference %.3g of %.3g\n", W::FieldName(p[0]),
                  W::FieldName(p[1]), d, scale);
      worst = std::max(worst, scale > 0 ? d / scale : 1.0);
    }
    return worst;
  };
  const auto centred = run(15);
  const double off = asymmetry(*run(16));
  const double on = asymmetry(*centred);
  EXPECT_LT(on, 5e-3);
  EXPECT_GT(off, 50 * on);
}

TEST(MacWaveRun, YInvariantThreeDimensionalModelEqualsTheTwoDimensionalOne) {
  // A pulse of isotropic stress and fluid pressure about a line along y in
  // the 3-D engine against the same pulse in the x-z engine: same rock, grid
  // and step. In a y-invariant field the y sweeps change nothing, and the
  // 3-D step sweeps x z z x (a palindrome) where the 2-D step sweeps z x z x:
  // the two differ by the splitting error of the 2-D order, first order in
  // the step. The middle plane, 20 cells from the y faces the 3-D sweeps
  // leave fixed, is compared after 3 ms (the fast wave travels 11 cells):
  // within 10 % of each field's largest value (the velocities, largest
  // where the pulse's gradients are steep, differ most: 7.6 %; the stresses
  // 0.4-0.8 %, the fluid stress 0.04 %); halving the step halves every
  // difference above 1e-3 (a splitting error, not a fault of either
  // engine). The fixed y faces leak into the middle plane through the
  // stencils' reach: its y velocities stay below 1e-3 of the x velocities.
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const int nx = 41, ny = 41, nz = 41, mid = 20;
  MacTestWrite(folder + "/y3.mac", MacTestGrid3D(nx, ny, nz, ""));
  std::string two =
      "<FV_mesh_maker>\n<mesh>\n<x> min=0 max=40 ng=41 </x>\n<y> min=0 max=1 </y>\n"
      "<z> min=0 max=40 ng=41 </z>\n<t> dt=0.0001 nt=400 </t>\n<snap> mp=0 </snap>\n</mesh>\n"
      "<formation>\n";
  two += std::string(kMacTestSandstone) + "\n</formation>\n</FV_mesh_maker>\n";
  MacTestWrite(folder + "/y2.mac", two);
  using W3 = QZ_MacWave3D;
  using W2 = QZ_MacWave2D;
  const int pairs[][2] = {{W2::Vxs, W3::Vxs}, {W2::Vzs, W3::Vzs}, {W2::Txx, W3::Txx},
                          {W2::Tzz, W3::Tzz}, {W2::Txz, W3::Txz}, {W2::Vxf, W3::Vxf},
                          {W2::Vzf, W3::Vzf}, {W2::Pp, W3::Pp}};
  auto differences = [&](double dt, int steps) {
    std::vector<double> out;
    QZ_MacWave3D e3;
    QZ_MacWave2D e2;
    EXPECT_EQ(e3.ReadModel(folder + "/y3.mac"), 1) << e3.LastError();
    EXPECT_EQ(e2.ReadModel(folder + "/y2.mac"), 1) << e2.LastError();
    e3.dt = e2.dt = dt;
    EXPECT_TRUE(e3.AllocateForRun());
    EXPECT_TRUE(e2.AllocateForRun());
    auto pulse = [](int i, int k) {
      return std::exp(-((i - 20) * (i - 20) + (k - 20) * (k - 20)) / 8.0);
    };
    const int f2[] = {W2::Txx, W2::Tzz, -1, W2::Pp}, f3[] = {W3::Txx, W3::Tzz, W3::Tyy, W3::Pp};
    for (int f = 0; f < 4; ++f)
      for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
          const double v = (f == 3 ? -2e5 : 1e6) * pulse(i, k);
          if (f2[f] >= 0) e2.MutableField(f2[f])[std::size_t(k) * nx + i] = v;
          for (int j = 0; j < ny; ++j)
            e3.MutableField(f3[f])[(std::size_t(k) * ny + j) * nx + i] = v;
        }
    for (int s = 0; s < steps; ++s) e3.AdvanceOne(), e2.AdvanceOne();
    double vy = 0, vx = 0;
    for (int k = 0; k < nz; ++k)
      for (int i = 0; i < nx; ++i) {
        const std::size_t c = (std::size_t(k) * ny + mid) * nx + i;
        vy = std::max(vy, std::fabs(e3.GetField(W3::Vys)[c]));
        vx = std::max(vx, std::fabs(e3.GetField(W3::Vxs)[c]));
      }
    EXPECT_LT(vy, 1e-3 * vx) << vy << " " << vx;
    for (const auto& p : pairs) {
      const double* a = e2.GetField(p[0]);
      const double* b = e3.GetField(p[1]);
      const double scale = MacTestMaxAbs(a, std::size_t(nx) * nz);
      EXPECT_GT(scale, 0) << W2::FieldName(p[0]);
      double d = 0;
      for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
          d = std::max(
              d, std::fabs(a[std::size_t(k) * nx + i] - b[(std::size_t(k) * ny + mid) * nx + i]));
      out.push_back(scale > 0 ? d / scale : 1.0);
    }
    return out;
  };
  const std::vector<double> coarse = differences(1e-4, 30), fine = differences(5e-5, 60);
  for (std::size_t q = 0; q < coarse.size(); ++q) {
    const char* name = W2::FieldName(pairs[q][0]);
    std::printf("%s: difference %.3g of the largest value, %.3g at half the step\n", name,
                coarse[q], fine[q]);
    EXPECT_LT(coarse[q], 0.1) << name;
    if (coarse[q] > 1e-3) EXPECT_LT(fine[q], 0.6 * coarse[q]) << name;
  }
}

// A Stop asked while a step runs: the step ends early (well before a whole
// step's time), is undone (fields, time and count as before it, nothing
// written to the station file), and the run goes on from there to the same
// fields and station file as a run made without a Stop.
TEST(MacWaveRun, AStopInsideAStepUndoesItAndTheRunGoesOnAsWithoutIt) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  MacTestWrite(
      folder + "/m.mac",
      MacTestModel(41, 80, "src_i x=40 y=40 z=40 type=iso\nsta_ p0=30,40,40 p1=40,40,40 ta=2",
                   kMacTestSandstone, "<t> dt=0.0001 nt=400 </t>"));
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(1);  // steps long enough to stop inside one
  std::filesystem::create_directory(folder + "/direct");
  QZ_MacWave3D direct, stopped;
  for (QZ_MacWave3D* e : {&direct, &stopped}) {
    ASSERT_EQ(e->ReadModel(folder + "/m.mac"), 1) << e->LastError();
    ASSERT_EQ(e->Begin(folder + (e == &direct ? "/direct/out.dat" : "/out.dat")), 1)
        << e->LastError();
    ASSERT_EQ(e->Step(2), 1);
  }
  const auto wholeStart = std::chrono::steady_clock::now();
  ASSERT_EQ(direct.Step(1), 1);
  const double wholeMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wholeStart)
          .count();
  ASSERT_EQ(direct.Step(2), 1);

  const std::size_t cells = 41 * 41 * 41;
  std::vector<double> before;
  for (int f = 0; f < QZ_MacWave3D::kFields; ++f)
    before.insert(before.end(), stopped.GetField(f), stopped.GetField(f) + cells);
  const double timeBefore = stopped.GetTime();
  const std::string stationsBefore = MacTestRead(folder + "/out.dat");
  platform::JobControl job;
  stopped.SetStopSource(&job);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(int(wholeMs / 10) + 1));
    job.RequestStop();
  });
  const auto cutStart = std::chrono::steady_clock::now();
  EXPECT_EQ(stopped.Step(1), 0);
  const double cutMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cutStart)
          .count();
  stopper.join();
  EXPECT_LT(cutMs, 0.6 * wholeMs) << "a whole step takes " << wholeMs << " ms";
  EXPECT_EQ(stopped.GetStepCounter(), 2);
  EXPECT_EQ(stopped.GetTime(), timeBefore);
  for (int f = 0; f < QZ_MacWave3D::kFields; ++f)
    ASSERT_EQ(std::memcmp(stopped.GetField(f), before.data() + f * cells, cells * sizeof(double)),
              0)
        << f;
  EXPECT_EQ(MacTestRead(folder + "/out.dat"), stationsBefore);
  // Asked before a step: nothing is made.
  EXPECT_EQ(stopped.Step(1), 0);
  EXPECT_EQ(stopped.GetStepCounter(), 2);

  // The Stop gone, the run goes on as if none had been asked.
  stopped.SetStopSource(nullptr);
  ASSERT_EQ(stopped.Step(3), 1);
  omp_set_num_threads(threadsBefore);
  EXPECT_EQ(stopped.GetStepCounter(), direct.GetStepCounter());
  EXPECT_EQ(stopped.GetTime(), direct.GetTime());
  for (int f = 0; f < QZ_MacWave3D::kFields; ++f)
    ASSERT_EQ(std::memcmp(stopped.GetField(f), direct.GetField(f), cells * sizeof(double)), 0) << f;
  direct.Release();
  stopped.Release();
  EXPECT_EQ(MacTestRead(folder + "/out.dat"), MacTestRead(folder + "/direct/out.dat"));
}
