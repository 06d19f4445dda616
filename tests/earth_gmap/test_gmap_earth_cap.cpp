// End to end through the earth-model layer: the layer writes the FK input of
// its model, the FK engine fills the library as Halvect would, records of a
// known double couple at eight stations go into the SAC folder, and the
// layer checks the library, writes the CAP input and runs the inversion; the
// mechanism comes back within a grid step, and the result page reads it.
#include <gtest/gtest.h>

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

#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/EQMT.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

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
