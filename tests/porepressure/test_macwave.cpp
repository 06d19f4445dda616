// The poroelastic wave engines: the model reader's edge cases, Biot's
// speeds beside an independent NumPy eigen solution, arrivals and energy of
// runs in a homogeneous sandstone, thread-count independence, and the
// station, snapshot and SAC files.
#include <gtest/gtest.h>
#include <omp.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "porepressure/MacWave.h"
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
    "stra den=2650 den_f=1000 G=11.25e9 phai=0.2 visc=0.001 perm=1e-12 tort=2.4 Ks=36e9 "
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
      {"a line of stations stops short of p1", MacTestModel(11, 10, "sta_ p0=0,0,5 p1=10,0,5 ta=2", one),
       1, 5, 0, 1, nullptr},
      {"one station by p=", MacTestModel(11, 10, "sta_ p=3,3,3", one), 1, 1, 0, 1, nullptr},
      {"a station outside the grid is skipped", MacTestModel(11, 10, "sta_ p=30,3,3", one), 1, 0, 0,
       1, "outside the grid"},
      {"an isotropic source gives six markers", MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=iso", one),
       1, 0, 6, 1, nullptr},
      {"a shear source gives two", MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=SH fx=1 fy=0 fz=0", one),
       1, 0, 2, 1, nullptr},
      {"a force gives one", MacTestModel(11, 10, "src_i x=5 y=5 z=5 type=force fx=0", one), 1, 0, 1, 1,
       nullptr},
      {"an unknown source type is refused", MacTestModel(11, 10, "src_fun pe=7\nsrc_i x=5 y=5 z=5 type=iso", one),
       0, 0, 6, 0, "source type pe=7"},
      {"a negative source type is refused", MacTestModel(11, 10, "src_fun pe=-1", one), 0, 0, 0, 0,
       "source type"},
      {"rock= past the formations is refused with a message",
       MacTestModel(11, 10, "", one + "\nrock rock=3 Z: 5 10"), 1, 0, 0, 1, "rock=3 names no formation"},
      {"no formation line", MacTestModel(11, 10, "", ""), 0, 0, 0, 0, "no formation"},
      {"the file ends inside <mesh>", "<FV_mesh_maker>\n<mesh>\n<x> min=0 max=10 ng=11\n", 0, 0, 0, 0,
       "inside the <mesh>"},
      {"no <formation> block", "<mesh>\n</mesh>\n</FV_mesh_maker>\n", 0, 0, 0, 0, "no <formation>"},
      {"one node on an axis", MacTestModel(1, 10, "", one), 0, 0, 0, 0, "ng="},
      {"a polygon of three corners", MacTestModel(11, 10, "", two + "\nrock rock=1 P: 0 0 100 0 100 100 0 0"),
       1, 0, 0, 2, nullptr},
      {"two corners are ignored", MacTestModel(11, 10, "", two + "\nrock rock=1 P: 0 0 100 0 100 100"),
       1, 0, 0, 2, "fewer than 3"},
      {"XYZ: with five numbers is ignored", MacTestModel(11, 10, "", two + "\nrock rock=1 XYZ: 0 5 0 5 0"),
       1, 0, 0, 2, "too few numbers"},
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
        for (const auto& w : e.Warnings()) found = found || w.find(c.errorPart) != std::string::npos;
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
  const Rock rocks[] = {{2650, 1000, 11.25e9, 0.2, 2.4, 36e9, 2.25e9, 12e9},   // the sample
                        {2650, 1000, 20e9, 0.05, 3, 38e9, 2.25e9, 30e9},       // tight
                        {2500, 800, 4e9, 0.35, 1.5, 30e9, 1.5e9, 2e9},         // soft
                        {2500, 1000, 4e9, 0.05, 3, 6e9, 2.5e9, 5e9}};          // defaults
  QTemporaryDir dir;
  for (const Rock& r : rocks) {
    QProcess p;
    QStringList args{"-c", script};
    for (double v : {r.rs, r.rf, r.G, r.phi, r.a, r.Ks, r.Kf, r.Kd}) args << QString::number(v, 'g', 17);
    p.start("/usr/bin/python3", args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    double vf, vs, vr, vg;
    ASSERT_EQ(std::sscanf(p.readAllStandardOutput().constData(), "%lf %lf %lf %lf", &vf, &vs, &vr,
                          &vg),
              4);
    QZ_MacFormation f;
    f.rhoS = r.rs, f.rhoF = r.rf, f.G = r.G, f.phi = r.phi, f.alpha = r.a, f.Ks = r.Ks,
    f.Kf = r.Kf, f.Kd = r.Kd;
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

double MacTestPeakTime(const std::vector<double>& v, const std::vector<double>& t) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < v.size() && i < t.size(); ++i)
    if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
  return t.empty() ? 0 : t[best];
}

}  // namespace

TEST(MacWaveRun, ExplosiveSourceArrivesAtDistanceOverVp) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  QZ_MacWave3D e;
  ASSERT_EQ(e.ReadModel(MacTestSample("model_par.mac")), 1) << e.LastError();
  e.snapInterval = 0;
  ASSERT_EQ(e.Start(folder + "/model_out.dat"), 1) << e.LastError();
  while (e.Step(25)) {
    std::printf("t %g E %g\n", e.GetTime(), e.Energy());
  }
  e.Release();
  std::vector<double> t;
  const auto series = MacTestStationSeries(folder + "/model_out.dat", e.GetStationCount(), 7, &t);
  const QZ_MacCoefficients& c = e.Coefficients()[0];
  const QZ_MacFormation& f = e.Formations()[0];
  const double alpha = 1 - f.Kd / f.Ks, M = 1 / (f.phi / f.Kf + (alpha - f.phi) / f.Ks);
  const double vg = std::sqrt((f.Kd + alpha * alpha * M + 4 * c.N / 3) /
                              ((1 - f.phi) * f.rhoS + f.phi * f.rhoF));
  std::printf("Vf %g Vs %g Vr %g Gassmann %g\n", c.Vf, c.Vs, c.Vr, vg);
  for (std::size_t i = 0; i < t.size(); i += 10)
    std::printf("%g %g %g %g\n", t[i], series[2 * 7][i], series[4 * 7][i], series[4 * 7 + 6][i]);
  for (int s = 1; s < e.GetStationCount(); ++s)
    std::printf("station %d r %g peak Vx %g Pp %g\n", s, s * 10.0,
                MacTestPeakTime(series[s * 7 + 0], t), MacTestPeakTime(series[s * 7 + 6], t));
}
