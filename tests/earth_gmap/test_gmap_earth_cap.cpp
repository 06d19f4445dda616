// End to end through the earth-model layer: the layer writes the FK input of
// its model, the FK engine fills the library as Halvect would, records of a
// known double couple at eight stations go into the SAC folder, and the
// layer checks the library, writes the CAP input and runs the inversion; the
// mechanism comes back within a grid step, and the result page reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/EQMT.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

constexpr double kCapE2eDeg = 3.14159265358979323846 / 180.0;

std::string CapE2eSlurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Distance between two double couples as unit tensors (0 the same source).
double CapE2eTensorDistance(double s1, double d1, double r1, double s2, double d2, double r2) {
  double A[3][3], B[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, A);
  BuildMomentTensor(0, 0, s2, d2, r2, B);
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += (A[i][j] - B[i][j]) * (A[i][j] - B[i][j]);
  return std::sqrt(s / 2);
}

// Pages draw text: the fonts need a GUI application.
void CapE2eGuiApp() {
  static int argc = 1;
  static char name[] = "test_earth_gmap";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace

TEST(GmapEarthCap, KnownDoubleCoupleThroughTheLayer) {
  const fs::path root =
      fs::temp_directory_path() / ("lv_gmapearth_e2e_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "lib");
  fs::create_directories(root / "event" / "sac");
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
  platform::Shell::SetOpenHookForTests([](const std::string&) { return true; });
  platform::LogRecorder quiet;

  QZ_GmapEarth layer;
  // A two-layer crust over a half-space keeps the engine quick.
  const fs::path vel = root / "crust.vel";
  std::ofstream(vel) << "!CRUST2: two layers\n"
                        "number of layers=3   format=2 (given thickness of each layer)\n"
                        "  5.0 5.80 3.35 2.60 600 300\n"
                        " 25.0 6.40 3.70 2.80 800 400\n"
                        "  0.0 7.90 4.50 3.30 1200 600\n";
  files.Answer(vel.string());
  layer.GetOptionRow(2)->value = 0;
  ASSERT_EQ(layer.RunOption(nullptr, 2, nullptr), 5)
      << (messages.texts.empty() ? "" : messages.texts[0]);
  ASSERT_GE(layer.GetEarthModel()->layerCount, 1);
  layer.header.rows[12].kind = (root / "lib").string() + "/";
  layer.header.rows[23].kind = (root / "event" / "sac").string() + "/";
  layer.header.rows[7].value = 0.1;
  layer.header.rows[7].value2 = 512;
  layer.header.rows[5].kind = "Hs=10";
  layer.header.rows[17].value = 10;
  layer.header.rows[17].value2 = 4.4;
  layer.header.rows[19].value = 0.6;
  layer.header.rows[19].value2 = 0.2;

  const int kStations = 8;
  float dist[kStations], az[kStations];
  for (int i = 0; i < kStations; ++i) dist[i] = 30.0f + 5.0f * i, az[i] = 45.0f * i + 10.0f;
  ASSERT_EQ(layer.WriteFkInputFile(nullptr, 0, dist, kStations, nullptr, true), 1);
  const fs::path fkPath = root / "lib" / "FK_inp_dt0100ms.txt";
  ASSERT_TRUE(fs::exists(fkPath));
  {
    QZ_FK fk;
    float d[kStations];
    std::copy(dist, dist + kStations, d);
    ASSERT_EQ(fk.Run(fkPath.string(), 10, 0, d, kStations, nullptr), 1);
  }
  const fs::path green = root / "lib" / "GreenFun_dt0100ms";
  // Records of the source: strike 30, dip 60, rake 40, Mw 4.3.
  const double strike = 30, dip = 60, rake = 40, mw = 4.3;
  double M[3][3];
  BuildMomentTensor(0, 0, strike, dip, rake, M);
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  for (int s = 0; s < kStations; ++s) {
    double coef[12];
    MomentTensorAzimuthCoefs(az[s], M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char comp[3] = {'T', 'R', 'Z'};
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader h{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p =
            (green / (QZ_FK::GreenFileName(10, 0, dist[s], 1, 0) + letters[k][j] + ".sac"))
                .string();
        double* g = SacReadFileAsDouble(p.c_str(), &h);
        ASSERT_NE(g, nullptr) << p;
        if (sum.empty()) sum.assign(size_t(h.npts), 0.0);
        const double cj = k == 0 ? c[4 + j] : c[j];
        for (int i = 0; i < h.npts; ++i) sum[size_t(i)] += 1e7 * m0 * cj * g[i];
        std::free(g);
      }
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      QZ_SacHeader o;
      SacNewHeader(&o, 0.1f, h.npts, h.b);
      o.o = 0;
      o.a = h.t1;
      o.t1 = h.t1;
      o.t2 = h.t2;
      o.dist = dist[s];
      o.az = az[s];
      o.evla = o.evlo = 0;
      o.evdp = 10;
      const std::string name =
          "2026_12_17_04_00_00_ST" + std::to_string(s + 1) + "_" + comp[k] + ".sac";
      ASSERT_EQ(
          SacWriteFileFromDouble((root / "event" / "sac" / name).c_str(), &o, sum.data(), 1.0f), 0);
    }
  }
  delete[] src;

  // The library check: eight stations, nothing missing.
  int nS = 0, nG = 0;
  ASSERT_EQ(layer.VerifyGreenLibrary(10, &nS, &nG), 8);
  EXPECT_EQ(nG, 0);
  EXPECT_EQ(CapE2eSlurp(root / "lib" / "Grn_tobemade_list.txt"),
            "! list of distace at which no associated Grenen functions existing\n");

  // The input file: short windows for short records, the rest as set.
  QZ_CAP& cap = *layer.GetCapInversion();
  cap.params.pnlWindow = 10;
  cap.params.surfaceWindow = 20;
  cap.params.pnlShift = 1;
  cap.params.surfaceShift = 2;
  cap.params.tie = 0.5f;
  cap.params.pnlCorners[0] = 0.05f, cap.params.pnlCorners[1] = 0.4f;
  cap.params.surfaceCorners[0] = 0.05f, cap.params.surfaceCorners[1] = 0.3f;
  layer.GetOptionRow(26)->value = 0;
  // The command copies the rows into the settings first; set what the rows hold.
  cap.params.mw = 4.4f;
  const std::string folder = layer.header.rows[23].kind + "../CAP/";
  const std::string name = layer.WriteCapInputFile(folder, 10, nullptr);
  ASSERT_EQ(name, "CAP_inp_0100.txt");
  const std::string input = CapE2eSlurp(fs::path(folder) / name);
  EXPECT_NE(input.find("8 0"), std::string::npos);
  EXPECT_NE(input.find("ID_VELMD=\"crust\""), std::string::npos) << input;
  EXPECT_NE(input.find("2026_12_17_04_00_00_ST1, 30.00 0 0 0 1 1 1 1 1 "), std::string::npos)
      << input;
  // The run through the layer's command; the program's current folder stays
  // where it was (the run's names are taken in the input file's folder).
  files.Answer((fs::path(folder) / name).string());
  layer.GetOptionRow(26)->value = 1;
  const fs::path cwd = fs::current_path();
  layer.RunOption(nullptr, 17, nullptr);
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_TRUE(fs::exists(fs::path(folder) / "CAP_log_crust0100.txt"));
  EXPECT_TRUE(fs::is_directory(fs::path(folder) / "crust100"));
  ASSERT_FALSE(layer.capOutPath.empty()) << CapE2eSlurp(fs::path(folder) / "CAP_log_crust0100.txt");
  QZ_CapBest best;
  ASSERT_TRUE(ReadCapResultHead(layer.capOutPath, best, nullptr));
  QZ_CapBest truth;
  truth.strike = float(strike), truth.dip = float(dip), truth.rake = float(rake);
  CapPlanesAndAxes(truth);
  const bool first = std::fabs(best.strike - strike) <= 5 && std::fabs(best.dip - dip) <= 5 &&
                     std::fabs(best.rake - rake) <= 5;
  const bool second = std::fabs(best.strike - truth.strike2) <= 5 &&
                      std::fabs(best.dip - truth.dip2) <= 5 &&
                      std::fabs(best.rake - truth.rake2) <= 5;
  EXPECT_TRUE(first || second) << best.strike << "/" << best.dip << "/" << best.rake;
  EXPECT_LT(CapE2eTensorDistance(best.strike, best.dip, best.rake, strike, dip, rake), 0.15);
  EXPECT_NEAR(best.mw, mw, 0.06);

  // Result page 1 reads the same file: eight stations with windows on.
  CapE2eGuiApp();
  auto dc = platform::DC::CreateBitmap(800, 800);
  QZ_GmapEarth::DrawCapResultPage(&layer, *dc, 0, 0, 0, 0);
  EXPECT_EQ(layer.lastPageStations, 8);
  EXPECT_FLOAT_EQ(float(layer.GetCapInversion()->source->strike), best.strike);

  // The depth search over runs at 8, 10 and 12 km finds the true depth.
  for (float h : {8.0f, 12.0f}) {
    QZ_FK fk;
    float d[kStations];
    std::copy(dist, dist + kStations, d);
    ASSERT_EQ(fk.Run(fkPath.string(), h, 0, d, kStations, nullptr), 1);
    const std::string n = layer.WriteCapInputFile(folder, h, nullptr);
    ASSERT_FALSE(n.empty());
    QZ_CAP run;
    ASSERT_GE(run.Run((fs::path(folder) / n).string(), false, -10, -999, -1, nullptr), 0);
  }
  QZ_CapDepthSearch ds;
  ASSERT_TRUE(RunCapDepthSearch(folder, 0, 20, false, ds));
  ASSERT_EQ(ds.records.size(), 3u);
  EXPECT_FLOAT_EQ(ds.records[size_t(ds.best)].depth, 10.0f);
  EXPECT_NEAR(ds.bestDepth, 10.0, 1.0);
  platform::Shell::SetOpenHookForTests(nullptr);
  fs::remove_all(root);
}

// The mechanism check: three balls always; with a waveform set a cross per
// station on each ball, and the traces only of stations with three traces.
TEST(GmapEarthMechanismCheck, StationsWithFewerThanThreeTracesGetNoTraces) {
  CapE2eGuiApp();
  QZ_GmapEarth layer;
  QZ_SourcePar& src = *layer.GetCapInversion()->source;
  src.strike = 30, src.dip = 60, src.rake = 40, src.sourceDepth = 10;
  QZ_WaveData set;
  auto addStation = [&](const char* code, int traces, float az, float dist) {
    CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", code));
    for (int c = 0; c < traces; ++c) {
      auto t = std::make_unique<QZ_WaveTrace>(600);
      t->SetDelta(0.1);
      QZ_SacHeader h;
      SacNewHeader(&h, 0.1f, 600, 0.0f);
      h.t1 = 10, h.t2 = 18, h.az = az, h.dist = dist;
      t->SetSacHeader(h);
      for (int i = 0; i < 600; ++i) t->GetSamples()[i] = float(std::sin(0.3 * i) * (c + 1));
      t->station = st;
      set.AddTrace(std::move(t));
    }
  };
  addStation("ST1", 3, 40, 50);
  addStation("ST2", 1, 200, 80);
  // 50 logical units a pixel, y upwards.
  auto draw = [&](bool withSet) {
    src.waveSet = withSet ? &set : nullptr;
    auto dc = platform::DC::CreateBitmap(500, 500);
    dc->SetMapMode(platform::MM_ANISOTROPIC);
    dc->SetWindowExt(25000, 25000);
    dc->SetViewportExt(500, -500);
    QZ_GmapEarth::DrawMechanismCheck(&layer, *dc, 0, 0, 0, 0);
    return dc->Image()->copy();
  };
  auto ink = [](const QImage& im, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += qRed(im.pixel(x, y)) < 128;
    return n;
  };
  const QImage bare = draw(false);
  EXPECT_EQ(layer.lastPageStations, 0);
  EXPECT_GT(ink(bare, 0, 400, 0, 120), 100);  // the balls
  const QImage full = draw(true);
  if (const char* keep = std::getenv("LV_KEEP_PICTURES")) full.save(QString(keep) + "/check.png");
  EXPECT_EQ(layer.lastPageStations, 2);
  // Row of ST1 at y = -7000: its third trace at x 0..4500, its second from
  // x 6000; the row of ST2 at -8000 stays empty.
  EXPECT_GT(ink(full, 0, 90, 130, 151), 20);
  EXPECT_GT(ink(full, 120, 270, 130, 151), 20);
  EXPECT_EQ(ink(full, 0, 300, 152, 175), 0);
  EXPECT_EQ(ink(bare, 0, 300, 125, 175), 0);
}

// Result pages of 31 stations with windows on and one with all windows off:
// pages 1, 2 and 3 draw 15, 15 and 1 rows in order of distance, the label
// of the first counts 3 pages and 31 stations; the station without windows
// gets no row; no window files leave the rows with their texts alone.
TEST(GmapEarthCapPages, ThirtyOneStationsOverThreePages) {
  CapE2eGuiApp();
  const fs::path root =
      fs::temp_directory_path() / ("lv_gmapearth_pages_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path out = root / "CAP_out_HS1000.txt";
  {
    std::ofstream f(out);
    f << "Event: 2026_12_17_04_00_00, lo=103.2000, la=30.5000, dep=10.00, Model: HS, "
         "Depth:10.00\n"
         "FM  30 60  40, Mw 4.30, rms 1.000000e-01 100, ERR ellipsoid 1.0000 1.0000 1.0000, "
         "ISO 0.00 0.00, CLVD 0.00 0.00\n"
         " Var. reduc.=80.00, AIC=10\n"
         " MomentTensor = 3.548e+22(dyne*cm)  0.100  0.200  0.300  0.400  0.500  0.600\n"
         "Rmx=100, Tmx=50\n";
    // Written far to near, so that the pages must sort them.
    for (int i = 31; i >= 0; --i) {
      const int on = i == 0 ? 0 : 1;  // S0000, the nearest, has no window on
      char b[256];
      std::snprintf(b, sizeof b,
                    "S%04d  %.2f/%03d/045/070/0.50 %d 1.00e-01 90 0.20 %d 2.00e-01 80 0.10 %d "
                    "3.00e-01 70 0.30 1 -1 0, tp=5.20\n",
                    i, 20.0 + 2.0 * i, (37 * i) % 360, on, on, on);
      f << b;
    }
  }
  QZ_GmapEarth layer;
  layer.capOutPath = out.string();
  auto rows = [](const std::string& svg) {
    std::vector<int> names;
    for (int i = 0; i <= 31; ++i)
      if (svg.find(platform::StrFormat(">S%04d<", i)) != std::string::npos) names.push_back(i);
    return names;
  };
  std::vector<int> want[3];
  for (int i = 1; i <= 31; ++i) want[(i - 1) / 15].push_back(i);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    layer.capResultPage = page;
    const fs::path svg = root / platform::StrFormat("page%d.svg", page + 1);
    auto dc = platform::DC::CreateSvgFile(svg.string(), 21000, 29700);
    ASSERT_TRUE(dc);
    QZ_GmapEarth::DrawCapResultPage(&layer, *dc, 0, 0, 0, 0);
    ASSERT_TRUE(dc->Close());
    const std::string text = CapE2eSlurp(svg);
    EXPECT_EQ(layer.lastPageStations, 31);
    EXPECT_EQ(rows(text), want[page]);
    EXPECT_NE(
        text.find(platform::StrFormat("--P3/%d (31 stass) (+shift: syn. is earlier)--", page + 1)),
        std::string::npos);
  }
  fs::remove_all(root);
}

namespace {

// A scratch folder removed however the test ends.
struct CapE2eScratch {
  fs::path path;
  explicit CapE2eScratch(const std::string& name)
      : path(fs::temp_directory_path() / (name + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~CapE2eScratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Green functions of a homogeneous crust at two distances, the records of
// strike 30, dip 60, rake 40 (Mw 4.3) under the layer's station names, and
// a CAP input over a coarse grid; the input's path.
std::string CapScanFixture(const fs::path& root) {
  const int kN = 2;
  const float dist[kN] = {30, 45}, az[kN] = {20, 200};
  fs::create_directories(root / "sac");
  std::ofstream(root / "FK_inp_dt0100ms.txt")
      << "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
         "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
         " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
         "<GreenFunction>\nnums=   256\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
         "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\n"
         "pmax=   1.0\ndelk=   0.30\nkmax=   15\n</GreenFunction>\n";
  float d[kN];
  std::copy(dist, dist + kN, d);
  QZ_FK fk;
  if (fk.Run((root / "FK_inp_dt0100ms.txt").string(), 10, 0, d, kN, nullptr) != 1) return {};
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  const double m0 = std::pow(10.0, 1.5 * 4.3 + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  std::string stations;
  for (int s = 0; s < kN; ++s) {
    double coef[12];
    MomentTensorAzimuthCoefs(az[s], M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char comp[3] = {'T', 'R', 'Z'};
    const std::string name = platform::StrFormat("2026_12_17_04_00_00000_d%04d_a%03d_SCST%d",
                                                 int(dist[s]), int(az[s]), s + 1);
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader h{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p =
            (root / "GreenFun_dt0100ms" /
             (QZ_FK::GreenFileName(10, 0, dist[s], 1, 0) + letters[k][j] + ".sac"))
                .string();
        double* g = SacReadFileAsDouble(p.c_str(), &h);
        if (!g) return {};
        if (sum.empty()) sum.assign(size_t(h.npts), 0.0);
        for (int i = 0; i < h.npts; ++i)
          sum[size_t(i)] += 1e7 * m0 * (k == 0 ? c[4 + j] : c[j]) * g[i];
        std::free(g);
      }
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      QZ_SacHeader o;
      SacNewHeader(&o, 0.1f, h.npts, h.b);
      o.o = 0;
      o.a = o.t1 = h.t1;
      o.t2 = h.t2;
      o.dist = dist[s];
      o.az = az[s];
      o.evla = o.evlo = 0;
      o.evdp = 10;
      SacWriteFileFromDouble((root / "sac" / (name + "_" + comp[k] + ".sac")).c_str(), &o,
                             sum.data(), 1.0f);
    }
    stations += platform::StrFormat("%s, %.2f 0 0 0 1 1 1 1 1 -1 0\n", name.c_str(), dist[s]);
  }
  delete[] src;
  const fs::path input = root / "CAP_inp_0100.txt";
  std::ofstream(input)
      << "# Input file for qzCAP\n"
         "grn=\"GreenFun_dt0100ms/\"\npath_sac=\"sac/\"\nID_VELMD=\"HS\"\n"
         "10\n0\n0\n10\n20\n1\n2\n0.1\n0.5\n"
         "0\n40 40 40 40 40\n0\n1.73\n30\n6.0\n3.5\n3.1\n1.0\n0.5\n2.0\n1.0\n1\n0\n"
         "TAP= 0.1 0.6 0.2\n0.05 0.4 0.05 0.3\n"
         "m0= 4.3 4.3 0.1\niso= 0 0 0\nclvd= 0 0 0\n"
         "strike= 0 315 45\ndip= 30 90 30\nrake= -90 90 30\n2 0\n"
      << stations;
  return input.string();
}

}  // namespace

// The rupture scans: 24 directions and 38 velocities (0.10 to 1.95), each a
// CAP run of the input, with the best mechanism of each run in the rows.
// The reference-event comparison of two runs of the same records pairs
// every window from the stations' ".sacs" sets (the run writes no single
// window files unless asked) and finds no shift.
TEST(GmapEarthScans, DirectionAndVelocityScansAndTheReferenceEvent) {
  platform::LogRecorder quiet;
  const CapE2eScratch scratch("lv_gmapearth_scans_");
  const fs::path& root = scratch.path;
  const std::string input = CapScanFixture(root / "target");
  ASSERT_FALSE(input.empty());
  QZ_GmapEarth layer;
  QZ_MultiVarObj dir, vel;
  ASSERT_EQ(layer.ScanRuptureDirection(input, &dir), 1);
  ASSERT_EQ(dir.dataRowCount, 24);
  EXPECT_EQ(std::string(dir.GetVariables()[0].name), "Astrk");
  for (int k = 0; k < 24; ++k) {
    EXPECT_DOUBLE_EQ(dir.GetColumns()[0][k], 15.0 * k);
    EXPECT_GE(dir.GetColumns()[1][k], 0.0);
    EXPECT_LE(dir.GetColumns()[1][k], 1.0);
  }
  ASSERT_EQ(layer.ScanRuptureVelocity(input, &vel, 1), 1);
  ASSERT_EQ(vel.dataRowCount, 38);
  EXPECT_NEAR(vel.GetColumns()[0][0], 0.10, 1e-6);
  EXPECT_NEAR(vel.GetColumns()[0][37], 1.95, 1e-5);
  EXPECT_EQ(vel.header[1], "S- and surface waves");
  // The reference event: the same records run again in a folder of its own.
  const fs::path refRoot = root / "reference";
  fs::create_directories(refRoot);
  fs::copy(root / "target", refRoot, fs::copy_options::recursive);
  QZ_CAP target, reference;
  ASSERT_GE(target.Run(input, false, -10, -999, -1, nullptr), 0);
  ASSERT_GE(reference.Run((refRoot / "CAP_inp_0100.txt").string(), false, -10, -999, -1, nullptr),
            0);
  ASSERT_FALSE(target.ResultPath().empty());
  ASSERT_FALSE(reference.ResultPath().empty());
  std::vector<std::string> windows;
  const int listed = QZ_GmapEarth::ListCapWindowFiles(target.ResultPath(), windows);
  ASSERT_GT(listed, 0);
  // The sets alone: the single window files go.
  for (const std::string& w : windows) {
    ASSERT_TRUE(fs::remove(w)) << w;
    EXPECT_TRUE(fs::exists(fs::path(w).parent_path() /
                           (fs::path(w).filename().string().substr(0, 20) + ".sacs")))
        << w;
  }
  QZ_MultiVarObj cmp;
  ASSERT_EQ(layer.CompareWithReferenceEvent(target.ResultPath(), reference.ResultPath(), &cmp), 1);
  EXPECT_EQ(cmp.dataRowCount, listed);
  for (int i = 0; i < cmp.dataRowCount; ++i) {
    EXPECT_NEAR(cmp.GetColumns()[3][i], 0.0, 1e-9) << i;
    if (i) EXPECT_LE(cmp.GetColumns()[0][i - 1], cmp.GetColumns()[0][i]);
  }
  // Result page 1 draws the windows of the sets: without them only texts,
  // balls and the axis remain.
  CapE2eGuiApp();
  layer.capOutPath = target.ResultPath();
  auto lines = [&](const char* name) {
    const fs::path svg = root / name;
    auto dc = platform::DC::CreateSvgFile(svg.string(), 21000, 29700);
    if (!dc) return -1;
    QZ_GmapEarth::DrawCapResultPage(&layer, *dc, 0, 0, 0, 0);
    if (!dc->Close()) return -1;
    const std::string text = CapE2eSlurp(svg);
    int n = 0;
    for (size_t at = text.find("<polyline"); at != std::string::npos;
         at = text.find("<polyline", at + 1))
      ++n;
    return n;
  };
  const int with = lines("with.svg");
  fs::remove_all(root / "target" / "HS100");
  const int without = lines("without.svg");
  EXPECT_EQ(layer.lastPageStations, 2);
  EXPECT_GE(with, without + 2 * 5 * 2) << with << " " << without;
  fs::remove_all(root);
}

// A result whose first line ends at its "del:" key names no event: the list
// is read without it, not thrown out of.
TEST(GmapEarthScans, ResultLineEndingAtTheEventKeyListsNothing) {
  const fs::path p =
      fs::temp_directory_path() / ("lv_capdel_" + std::to_string(::getpid()) + ".out");
  std::ofstream(p) << "Event HS Model del:";
  std::vector<std::string> windows;
  EXPECT_EQ(QZ_GmapEarth::ListCapWindowFiles(p.string(), windows), 0);
  EXPECT_TRUE(windows.empty());
  fs::remove(p);
}

// CAP working folders of a library: a magnitude-3.5 set gets "_M3.5/" with
// SAC_RTZ80/ and CAP80_DC/ (the defaults of its class: dt 0.08 s), its
// three records and the CAP input at 5 km; a smaller set, one without a
// "mag" label and a file that is no SAC set are passed over; a second run
// uses the folders as they are.
TEST(GmapEarthCapFolders, LibrarySetsFromTheMagnitudeLimit) {
  const fs::path root = fs::temp_directory_path() / ("lv_capfolders_" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path lib = root / "lib", out = root / "out";
  fs::create_directories(lib);
  fs::create_directories(out);
  auto write = [&](const std::string& name, float mag, const char* label) {
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(3);
    const char* cmp[3] = {"BHR", "BHT", "BHZ"};
    for (int k = 0; k < 3; ++k) {
      QZ_SacHeader& h = set.sacHeaders[size_t(k)];
      SacNewHeader(&h, 0.01f, 4000, -5.0f);
      h.nzyear = 2026, h.nzjday = 50, h.nzhour = 1, h.nzmin = 2, h.nzsec = 3, h.nzmsec = 0;
      h.evlo = 139.5f, h.evla = 35.5f, h.evdp = 8, h.stlo = 139.7f, h.stla = 35.6f;
      h.dist = 21.0f, h.az = 58.0f;
      h.user0 = mag;
      SacSetText(h.kuser0, 8, label);
      SacSetText(h.knetwk, 8, "XX");
      SacSetText(h.kstnm, 8, "STA");
      SacSetText(h.kcmpnm, 8, cmp[k]);
      set.sacData[size_t(k)] = static_cast<float*>(std::malloc(sizeof(float) * 4000));
      for (int i = 0; i < 4000; ++i) set.sacData[size_t(k)][i] = float(std::sin(0.01 * i + k));
    }
    ASSERT_EQ(set.WriteSacsFile((lib / name).string()), 0);
  };
  write("ev35.sacs", 3.5f, "mag");
  write("ev25.sacs", 2.5f, "mag");
  write("nolabel.sacs", 4.0f, "-");
  std::ofstream(lib / "broken.sacs") << "not a SAC set";
  std::ofstream(lib / ".hidden.sacs") << "left out";
  platform::LogRecorder quiet;
  platform::MessageRecorder boxes;
  QZ_GmapEarth layer;
  std::string notes;
  EXPECT_EQ(layer.PrepareCapFolders(lib.string(), out.string(), 3.0f, nullptr, &notes), 1);
  const fs::path ev = out / "ev35_M3.5";
  int sac = 0;
  for (const auto& e : fs::directory_iterator(ev / "SAC_RTZ80")) sac += e.is_regular_file();
  EXPECT_EQ(sac, 3);
  const std::string input = CapE2eSlurp(ev / "CAP80_DC" / "CAP_inp_0050.txt");
  EXPECT_NE(input.find("path_sac=\"" + (ev / "SAC_RTZ80").string() + "/\""), std::string::npos)
      << input;
  EXPECT_NE(input.find("TAP= 0.08 "), std::string::npos) << input;
  EXPECT_FLOAT_EQ(layer.GetCapInversion()->params.dt, 0.08f);
  EXPECT_FALSE(fs::exists(out / "ev25_M2.5"));
  EXPECT_FALSE(fs::exists(out / "nolabel_M4.0"));
  EXPECT_NE(notes.find("nolabel.sacs: no \"mag\" label"), std::string::npos) << notes;
  EXPECT_NE(notes.find("broken.sacs: not readable"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("hidden"), std::string::npos) << notes;
  EXPECT_TRUE(boxes.texts.empty());
  // Again over existing folders; a missing library folder is -1.
  EXPECT_EQ(layer.PrepareCapFolders(lib.string(), out.string(), 3.0f), 1);
  EXPECT_EQ(layer.PrepareCapFolders((root / "none").string(), out.string(), 3.0f), -1);
  fs::remove_all(root);
}
