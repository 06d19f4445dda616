// The earth-model layer without a window: its rows, the FK input file that
// the FK engine's reader takes back, Halvect's parameter text and start, the
// library check, CAP result lines, the depth search and the CMT block.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include <memory>
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "platform/Log.h"
#include "platform/Portable.h"
#include <cstring>

namespace fs = std::filesystem;

namespace {

std::string GmapSlurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct StartRecord {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
};

// One private profile for the whole test program, removed after its last
// test: every test that asks a dialog or a setting (the fixture's and the
// others alike) keeps away from the user's profile, and nothing is left.
class GmapEarthProfileEnv : public ::testing::Environment {
public:
  static std::string Folder() {
    return (fs::temp_directory_path() / ("lv_gmapearth_profile_" + std::to_string(::getpid())))
        .string();
  }
  void SetUp() override { platform::Profile::SetFolderForTests(Folder()); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  }
};
::testing::Environment* const kGmapEarthProfileEnv =
    ::testing::AddGlobalTestEnvironment(new GmapEarthProfileEnv);

class GmapEarthTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("lv_gmapearth_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "lib");
    // A Halvect of our own: the setting names it.
    std::ofstream(root / "Halvect") << "#!/bin/sh\n";
    platform::Profile::SetString("Settings", "HalvectPath", (root / "Halvect").string());
    platform::Shell::SetStartHookForTests(
        [this](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
          starts.push_back({p, a, f});
          return true;
        });
    platform::Shell::SetOpenHookForTests([this](const std::string& p) {
      opened.push_back(p);
      return true;
    });
    layer.header.rows[12].kind = (root / "lib").string() + "/";
  }
  void TearDown() override {
    platform::Shell::SetStartHookForTests(nullptr);
    platform::Shell::SetOpenHookForTests(nullptr);
    fs::remove_all(root);
  }
  fs::path root;
  QZ_GmapEarth layer;
  std::vector<StartRecord> starts;
  std::vector<std::string> opened;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
};

}  // namespace

TEST_F(GmapEarthTest, RowsOfANewLayerAndTheMagnitudeRule) {
  QZ_GmapEarth fresh;
  EXPECT_EQ(fresh.GetOptionRowCount(), 32);
  EXPECT_EQ(fresh.GetTitle(), "Earth Model");
  EXPECT_DOUBLE_EQ(fresh.GetOptionRow(19)->value, 1.0);
  EXPECT_DOUBLE_EQ(fresh.GetOptionRow(19)->value2, 0.25);
  EXPECT_EQ(fresh.GetOptionRow(27)->value, 8);
  EXPECT_EQ(fresh.GetOptionRow(27)->value2, 18);
  EXPECT_EQ(fresh.GetOptionRow(30)->type, 3);
  EXPECT_EQ(fresh.GetOptionRow(5)->type, 4);
  EXPECT_EQ(fresh.GetOptionRow(4)->hint, "Green function:: 4LAYERS: A typical 4-Layer model");
  EXPECT_EQ(fresh.GetOptionRow(12)->kind, "Not defined!");
  // Mw 6 in row 17: duration 10^0.5 s and a quarter of it.
  fresh.GetOptionRow(17)->value2 = 6.0;
  EXPECT_EQ(fresh.OnOptionChanged(17), 1);
  EXPECT_NEAR(fresh.GetOptionRow(19)->value, 3.1623, 5e-5);
  EXPECT_NEAR(fresh.GetOptionRow(19)->value2, 0.7906, 5e-5);
  EXPECT_EQ(fresh.refreshRows[0], 19);
  fresh.GetOptionRow(17)->value2 = 4.0;
  EXPECT_EQ(fresh.OnOptionChanged(16), 0);
  EXPECT_NEAR(fresh.GetOptionRow(19)->value, 3.1623, 5e-5);
  // The same model chosen again: the hint loses its blank.
  files.Answer((root / "lib").string());
  fresh.GetOptionRow(2)->value = 2;
  EXPECT_EQ(fresh.RunOption(nullptr, 2, nullptr), 5);
  EXPECT_EQ(fresh.GetOptionRow(4)->hint, "Green function::4LAYERS: A typical 4-Layer model");
  EXPECT_EQ(fresh.GetOptionRow(1)->value, 1);
  // Save cancelled: nothing changes.
  files.Cancel();
  fresh.GetOptionRow(2)->value = 6;
  EXPECT_EQ(fresh.RunOption(nullptr, 2, nullptr), 0);
  EXPECT_TRUE(fresh.modelFilePath.empty());
  // Option commands.
  fresh.GetOptionRow(31)->value = 3;
  EXPECT_EQ(fresh.RunOption(nullptr, 22, nullptr), 0);
  EXPECT_EQ(fresh.radiationColourScale, 0);
}

TEST_F(GmapEarthTest, FkInputReadBackGivesTheModelAndHalvectStartsInTheLibrary) {
  layer.GetOptionRow(2)->value = 0;
  const fs::path vel = root / "lib" / "three.vel";
  ASSERT_EQ(layer.GetEarthModel()->WriteModelFile(vel.string()), 1);
  // Row 11 item 0: one depth, one distance.
  layer.GetOptionRow(11)->value = 0;
  EXPECT_EQ(layer.RunOption(nullptr, 4, nullptr), 0);
  const fs::path fk = root / "lib" / "FK_inp_dt0160ms.txt";
  ASSERT_TRUE(fs::exists(fk));
  QZ_TextReader r;
  ASSERT_TRUE(r.Open(fk.string(), QZ_TextReader::kReadText));
  QZ_FkInput in;
  std::string why;
  ASSERT_TRUE(ReadFkInput(r.GetFile(), in, &why)) << why;
  const QZ_Earth_LayEHS& m = *layer.GetEarthModel();
  ASSERT_EQ(in.layerCount, m.layerCount + 1);
  for (int i = 0; i < in.layerCount; ++i) {
    EXPECT_NEAR(in.rows[size_t(6 * i + 0)], m.layers[size_t(i)].thickness, 0.006) << i;
    EXPECT_NEAR(in.rows[size_t(6 * i + 1)], m.layers[size_t(i)].vp[0], 6e-5) << i;
    EXPECT_NEAR(in.rows[size_t(6 * i + 2)], m.layers[size_t(i)].vs[0], 6e-5) << i;
    EXPECT_NEAR(in.rows[size_t(6 * i + 3)], m.layers[size_t(i)].density[0], 6e-5) << i;
  }
  EXPECT_EQ(in.par.nums, 1024);
  EXPECT_NEAR(in.par.delt, 0.16, 1e-6);
  EXPECT_DOUBLE_EQ(in.par.kmax, 15);
  ASSERT_TRUE(in.hasDistances);
  ASSERT_EQ(in.distances.size(), 1u);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, (root / "Halvect").string());
  EXPECT_EQ(starts[0].args,
            std::vector<std::string>{"FK_inp_dt0160ms.txt;Hs=0.0R=defined_in_the_INP_file"});
  EXPECT_EQ(starts[0].folder, (root / "lib").string() + "/");
  // Row 11 item 1: the library of every depth, distances left to Halvect.
  layer.GetOptionRow(11)->value = 1;
  layer.RunOption(nullptr, 4, nullptr);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].args, std::vector<std::string>{
                                "FK_inp_dt0160ms.txt;Hs=0.0,5.0,10.0,15.0,20.0,25.0?R=0,300,+=1"});
  EXPECT_EQ(QZ_GmapEarth::FkInputName(0.05f), "FK_inp_dt0050ms.txt");
  // No program: asked for; cancelled, the user is told and nothing starts.
  platform::Profile::SetString("Settings", "HalvectPath", "");
  files.Cancel();
  layer.GetOptionRow(26)->value = 2;
  layer.RunOption(nullptr, 17, nullptr);
  EXPECT_EQ(starts.size(), 2u);
  EXPECT_TRUE(messages.Saw("Halvect was not started"));
}

// The FK input a CAP run's Green functions are computed from, beside its
// model: written at the run's own interval (not the layer's row 7) with the
// stations' distances; one already there is kept as it is; a folder that
// cannot hold it, or no interval, is refused.
TEST_F(GmapEarthTest, FkInputOfACapRunIsWrittenOnceAtItsInterval) {
  const fs::path lib = root / "caplib";
  fs::create_directories(lib);
  const float dist[2] = {21.4f, 63.3f};
  std::string path;
  ASSERT_EQ(layer.EnsureFkInput(lib.string(), 0.08, dist, 2, &path), 1);
  EXPECT_EQ(path, (lib / "FK_inp_dt0080ms.txt").string());
  {
    QZ_TextReader r;
    ASSERT_TRUE(r.Open(path, QZ_TextReader::kReadText));
    QZ_FkInput in;
    std::string why;
    ASSERT_TRUE(ReadFkInput(r.GetFile(), in, &why)) << why;
    EXPECT_EQ(in.layerCount, layer.GetEarthModel()->layerCount + 1);
    EXPECT_NEAR(in.par.delt, 0.08, 1e-6);
    EXPECT_EQ(in.par.nums, 1024) << "the layer's row 7 gives the samples";
    ASSERT_TRUE(in.hasDistances);
    ASSERT_EQ(in.distances.size(), 2u);
    EXPECT_NEAR(in.distances[0], 21.4, 0.01);
    EXPECT_NEAR(in.distances[1], 63.3, 0.01);
  }
  EXPECT_DOUBLE_EQ(layer.GetOptionRow(7)->value, 0.16) << "the layer's own interval stays";
  std::ofstream(path) << "the user's own FK input\n";
  EXPECT_EQ(layer.EnsureFkInput(lib.string() + "/", 0.08, dist, 2, &path), 0);
  {
    std::ifstream kept(path);
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), "the user's own FK input\n");
  }
  std::ofstream(root / "plain") << "x";
  EXPECT_EQ(layer.EnsureFkInput((root / "plain").string(), 0.08, dist, 2, &path), -1);
  EXPECT_EQ(layer.EnsureFkInput(lib.string(), 0, dist, 2, &path), -1);
  EXPECT_EQ(layer.EnsureFkInput("", 0.08, dist, 2, &path), -1);
}

TEST_F(GmapEarthTest, LibraryCheckFindsSetsAndListsWhatIsMissing) {
  fs::create_directories(root / "sac");
  layer.header.rows[23].kind = (root / "sac").string() + "/";
  const float dist[3] = {30, 45, 60};
  for (int i = 0; i < 3; ++i) {
    QZ_SacHeader h;
    SacNewHeader(&h, 0.16f, 4, 0);
    h.dist = dist[i];
    h.az = 10.0f * i;
    h.t1 = 5, h.t2 = 9;
    float d[4] = {0, 1, 0, -1};
    const std::string name = "EV_ST" + std::to_string(i) + "_Z.sac";
    ASSERT_EQ(SacWriteFile((root / "sac" / name).c_str(), &h, d, 1.0f), 0);
  }
  // 30 km has its component-0 file, 45 km a ".sacs" set, 60 km nothing.
  const fs::path g = root / "lib" / "GreenFun_dt0160ms";
  fs::create_directories(g);
  std::ofstream(g / (QZ_FK::GreenFileName(0, 0, 30, 0, 0) + "0.sac")) << "x";
  std::ofstream(g / (QZ_FK::GreenFileName(0, 0, 45, 1, 1) + ".sacs")) << "x";
  layer.GetOptionRow(24)->value = 0;
  EXPECT_EQ(layer.RunOption(nullptr, 16, nullptr), 1);
  EXPECT_EQ(layer.GetOptionRow(25)->value, 3);
  EXPECT_EQ(layer.GetOptionRow(25)->value2, 1);
  const std::string todo = GmapSlurp(root / "lib" / "Grn_tobemade_list.txt");
  EXPECT_EQ(todo,
            "! list of distace at which no associated Grenen functions existing\n"
            "d_grn=60.0000, tp=5.0000 ts=9.0000\n");
  const std::string list = GmapSlurp(root / "sac_list.txt");
  EXPECT_NE(list.find("EV_ST0, az=0.00, d=30.0000000, d_grn=30.0, tp=  5.00 ts=  9.00\n"),
            std::string::npos)
      << list;
  // The FK input for the missing distance was written, Halvect not started.
  const std::string fk = GmapSlurp(root / "lib" / "FK_inp_dt0160ms.txt");
  EXPECT_NE(fk.find("<Distance num=1>\n  60.00\n</Distance>\n"), std::string::npos) << fk;
  EXPECT_TRUE(starts.empty());
  // Without a library folder the check refuses.
  layer.header.rows[12].kind = "Not defined!";
  EXPECT_EQ(layer.RunOption(nullptr, 16, nullptr), 0);
  EXPECT_TRUE(messages.Saw("You have to load velocity model before this operation!"));
}

TEST(CapResultLines, StationLinesOfTwentyAndTwentyThreeValues) {
  struct Case {
    const char* line;
    bool ok;
    int windows, p, sv, sh;
  } cases[] = {
      {"ST1  30.00/020/045/070/0.50 1 1.00e-01 90 0.20 1 2.00e-01 80 0.10 1 3.00e-01 70 0.30 1 "
       "-1 0, tp=5.20",
       true, 3, 1, -1, 0},
      {"ST2  30.00/020/045/070/0.50 1 1.00e-01 90 0.20 1 2.00e-01 80 0.10 1 3.00e-01 70 0.30 1 "
       "-1 0 4 5 6, tp=5.20",
       true, 3, 0, 0, 0},
      {"ST3  30.00/020/045/070/0.50 1 1.00e-01 90 0.20 1 2.00e-01 80 0.10 1 3.00e-01 70 0.30 "
       "1 1.00e-01 90 0.20 1 2.00e-01 80 0.10 -1 1 0, tp=7.5",
       true, 5, -1, 1, 0},
      {"ST4  30.00/020/045/070/0.50 1 1.00e-01 90", false, 0, 0, 0, 0},
      // A short station name leaves the run nothing to write before the values.
      {" 30.00/020/045/070/0.50  1 1.00e-01 90 0.20 1 2.00e-01 80 0.10 1 3.00e-01 70 0.30 1 "
       "-1 0 , tp=-1.00",
       true, 3, 1, -1, 0},
      {"Rmx=60, Tmx=20", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QZ_CapResultStation s;
    ASSERT_EQ(ParseCapStationLine(c.line, s), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(s.windows, c.windows);
    EXPECT_EQ(s.polarity[0], c.p);
    EXPECT_EQ(s.polarity[1], c.sv);
    EXPECT_EQ(s.polarity[2], c.sh);
    EXPECT_FLOAT_EQ(s.distance, 30);
    EXPECT_FLOAT_EQ(s.azimuth, 20);
  }
  double gdc, giso, gclvd;
  CapShares(0.1, -0.2, gdc, giso, gclvd);
  EXPECT_NEAR(gdc, 0.9504, 1e-12);
  EXPECT_NEAR(giso, 0.01, 1e-12);
  EXPECT_NEAR(gclvd, -0.0396, 1e-12);
  EXPECT_NEAR(gdc + std::fabs(giso) + std::fabs(gclvd), 1.0, 1e-12);
}

namespace {

void GmapWriteResult(const fs::path& p, float depth, double misfit, double aic) {
  std::ofstream f(p);
  char b[512];
  std::snprintf(b, sizeof b,
                "Event: 2026_12_17_04_00_00, lo=103.2000, la=30.5000, dep=10.00, Model: HS, "
                "Depth:%.2f\n",
                depth);
  f << b;
  std::snprintf(b, sizeof b,
                "FM  30 60  40, Mw 4.30, rms %.6e 100, ERR ellipsoid 1.0000 1.0000 1.0000, ISO "
                "0.00 0.00, CLVD 0.00 0.00\n",
                misfit);
  f << b;
  std::snprintf(b, sizeof b, " Var. reduc.=80.00, AIC=%.0f\n", aic);
  f << b;
  f << " MomentTensor = 3.548e+22(dyne*cm)  0.100  0.200  0.300  0.400  0.500  0.600\n";
  f << "Rmx=100, Tmx=50\n";
}

}  // namespace

TEST(CapDepthSearch, ParabolaThroughThreeDepthsAndTheCmtBlock) {
  const fs::path dir = fs::temp_directory_path() / ("lv_capdepth_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  GmapWriteResult(dir / "CAP_out_HS0400.txt", 4, 0.5, 300);
  GmapWriteResult(dir / "CAP_out_HS0600.txt", 6, 0.4, 200);
  GmapWriteResult(dir / "CAP_out_HS0800.txt", 8, 0.5, 250);
  GmapWriteResult(dir / "CAP_out_HS3000.txt", 30, 0.1, 100);  // outside the range
  QZ_CapDepthSearch ds;
  ASSERT_TRUE(RunCapDepthSearch(dir.string(), 0, 20, false, ds));
  ASSERT_EQ(ds.records.size(), 3u);
  EXPECT_NEAR(ds.bestDepth, 6.0, 1e-9);
  // U = 2 x 2 x 4 / (2 x 0.1 + 2 x 0.1) = 40.
  EXPECT_NEAR(ds.depthError, std::sqrt(40 * 0.4 / 100), 1e-5);
  EXPECT_TRUE(ds.errorKnown);
  EXPECT_NEAR(ds.curve[1], 0, 1e-9);
  EXPECT_NEAR(ds.curve[0], 100, 1e-9);
  // AIC: the refined minimum lies at zero or below: no real error, never NaN.
  QZ_CapDepthSearch da;
  ASSERT_TRUE(RunCapDepthSearch(dir.string(), 0, 20, true, da));
  EXPECT_FALSE(da.errorKnown);
  EXPECT_EQ(da.summary.find("nan"), std::string::npos) << da.summary;
  EXPECT_NE(da.summary.find("(none)"), std::string::npos) << da.summary;
  // Two files in the range: no result.
  QZ_CapDepthSearch two;
  EXPECT_FALSE(RunCapDepthSearch(dir.string(), 5, 9, false, two));
  // The CMT block: appended to what the file held.
  const fs::path cmt = dir / "best.cmt";
  std::ofstream(cmt) << "old\n";
  ASSERT_TRUE(AppendCmtBlock(cmt.string(), ds.records[size_t(ds.best)], ds.bestDepth));
  const std::string t = GmapSlurp(cmt);
  EXPECT_EQ(t.rfind("old\n-----", 0), 0u);
  EXPECT_NE(t.find("  Date: 2026/12/17   Centroid Time: 04:00:00.00 GMT\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find("  Located: Lat=30.5000  Lon=103.2000 Depth=10.00\n"), std::string::npos);
  EXPECT_NE(t.find("  CMT depth= 6.00   Half duration= 0.0\n"), std::string::npos);
  EXPECT_NE(t.find("  Moment Tensor: Expo=23  0.035 0.071 0.106 0.142 0.177 0.213\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  Fault plane:  strike= 30    dip= 60   slip=40\n"), std::string::npos);
  // What cannot be read whole is not written anew.
  const fs::path folder = dir / "a.cmt";
  fs::create_directories(folder / "inner");
  EXPECT_FALSE(AppendCmtBlock(folder.string(), ds.records[size_t(ds.best)], ds.bestDepth));
  EXPECT_TRUE(fs::is_directory(folder / "inner"));
  std::string bytes;
  EXPECT_TRUE(CapReadForRewrite((dir / "none.cmt").string(), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(CapReadForRewrite(folder.string(), bytes));
  fs::remove_all(dir);
}

// Centroid seconds of an event name however it was cut: the field after the
// minutes is the stamp's milliseconds of the minute, of which a 19-character
// name keeps the whole seconds.
TEST(CapEventTime, SecondsOfEveryCut) {
  struct Case {
    const char* name;
    bool ok;
    int minute;
    double second;
  } cases[] = {
      {"2026_12_17_04_05_37", true, 5, 37},
      {"2026_12_17_04_05_37123", true, 5, 37.123},
      {"2026_12_17_04_05_371", true, 5, 37.1},
      {"2026_12_17_04_05_37123_d0030_a020_SCST1", true, 5, 37.123},
      {"20261217_040537", true, 5, 37},
      {"20261217_04053712", true, 5, 37.12},
      {"2026_12_17_04_05", true, 5, 0},
      {"ST1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int y, mo, d, h, mi;
    double s;
    ASSERT_EQ(CapEventTime(c.name, y, mo, d, h, mi, s), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(y, 2026);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(d, 17);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(mi, c.minute);
    EXPECT_NEAR(s, c.second, 1e-9);
  }
}

// P of the radiation table against the far-field pattern of a double couple
// (Aki and Richards 2002, eq. 4.88) for a strike-slip, a thrust and an
// oblique source at take-off 45 degrees.
TEST(GmapEarthRadiation, TableAgainstTheDoubleCouplePattern) {
  QZ_GmapEarth layer;
  const double d2r = 3.14159265358979323846 / 180.0;
  struct Mech {
    double s, d, r;
  } mechs[] = {{0, 90, 0}, {30, 45, 90}, {120, 60, -35}};
  for (const Mech& m : mechs) {
    SCOPED_TRACE(testing::Message() << m.s << "/" << m.d << "/" << m.r);
    QZ_MultiVarObj t;
    ASSERT_EQ(layer.RadiationTable(0, 0, m.s, m.d, m.r, 45, &t), 1);
    ASSERT_EQ(t.columnCount, 4);
    ASSERT_EQ(t.dataRowCount, 121);
    double** c = t.GetColumns();
    EXPECT_DOUBLE_EQ(c[0][120], 360.0);
    EXPECT_NEAR(c[1][120], c[1][0], 1e-12);
    const double i = 45 * d2r, l = m.r * d2r, d = m.d * d2r;
    for (int k = 0; k <= 120; ++k) {
      const double f = (c[0][k] - m.s) * d2r;
      const double ar = std::cos(l) * std::sin(d) * std::pow(std::sin(i), 2) * std::sin(2 * f) -
                        std::cos(l) * std::cos(d) * std::sin(2 * i) * std::cos(f) +
                        std::sin(l) * std::sin(2 * d) *
                            (std::pow(std::cos(i), 2) - std::pow(std::sin(i) * std::sin(f), 2)) +
                        std::sin(l) * std::cos(2 * d) * std::sin(2 * i) * std::sin(f);
      ASSERT_NEAR(c[1][k], ar, 1e-9) << "azimuth " << c[0][k];
    }
  }
  // A strike-slip source has four P lobes over the azimuths.
  QZ_MultiVarObj t;
  layer.RadiationTable(0, 0, 0, 90, 0, 45, &t);
  int changes = 0;
  for (int k = 1; k <= 120; ++k)
    changes += (t.GetColumns()[1][k] > 1e-9) != (t.GetColumns()[1][k - 1] > 1e-9) ? 1 : 0;
  EXPECT_EQ(changes, 4);
}

// Travel-time tables: one depth and 301 distances; a depth at a layer top
// is taken 1 m below it; the notes list the model.
TEST(GmapEarthTravel, TablesOfTheModel) {
  QZ_GmapEarth layer;
  const QZ_Earth_LayEHS& m = *layer.GetEarthModel();
  std::vector<float> r(301);
  for (int i = 0; i < 301; ++i) r[size_t(i)] = float(i);
  float hs[1] = {float(m.layers[1].topDepth)};
  QZ_MultiVarObj t;
  ASSERT_EQ(layer.PlotTravelTimes(&t, hs, 1, r.data(), 0, 301), 1);
  EXPECT_EQ(t.columnCount, 9);
  EXPECT_EQ(t.dataRowCount, 301);
  EXPECT_FLOAT_EQ(hs[0], float(m.layers[1].topDepth + 0.001));
  EXPECT_EQ(std::string(t.GetVariables()[1].name),
            "Tp(1,H" + platform::StrFormat("%3.1f", hs[0]) + ")");
  // Both routines agree on the first arrivals.
  for (int k = 0; k < 301; k += 50) {
    EXPECT_NEAR(t.GetColumns()[1][k], t.GetColumns()[5][k], 0.02) << k;
    EXPECT_NEAR(t.GetColumns()[3][k], t.GetColumns()[7][k], 0.03) << k;
  }
  EXPECT_DOUBLE_EQ(t.GetVariables()[1].vmax, QZ_Math::CeilOneDigit(t.GetColumns()[3][300]));
  EXPECT_EQ(t.header[2].rfind("top:  ", 0), 0u);
  QZ_MultiVarObj d;
  ASSERT_EQ(layer.PlotTravelTimeDerivatives(&d, hs, 1, r.data(), 0, 301), 1);
  EXPECT_EQ(d.columnCount, 4);
  // Both depth columns carry one name; the first arrival far out comes
  // sooner from a deeper source, by less than 1/v of the source layer.
  EXPECT_EQ(d.GetVariables()[2].name, d.GetVariables()[3].name);
  const double v1 = m.layers[1].vp[2];
  EXPECT_LT(d.GetColumns()[3][300], 0.0);
  EXPECT_GT(d.GetColumns()[3][300], -1.0 / v1);
  QZ_MultiVarObj terms;
  ASSERT_EQ(layer.PlotTravelTimeTerms(&terms, 10, 2.5, r.data(), 301), 1);
  EXPECT_EQ(terms.columnCount, 11);
}

// The surface radiation grid: every cell holds the amplitudes at the
// take-off angles of its first arrivals, computed alone for a few cells.
TEST(GmapEarthRadiation, SurfaceGridCells) {
  QZ_GmapEarth layer;
  QZ_SourcePar& s = *layer.GetCapInversion()->source;
  s.strike = 40, s.dip = 70, s.rake = -20, s.sourceDepth = 8, s.longitude = 103, s.latitude = 30;
  QZ_GeoProj proj(103, 30);
  proj.SetRegion(102, 104, 29, 31, 0, 0);
  std::unique_ptr<QZ_Gmap> grid(layer.MakeRadiationGrid(&proj, 200, 200));
  ASSERT_TRUE(grid);
  auto* mesh = dynamic_cast<QZ_GmapMesh*>(grid.get());
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetTitle(), "Radiation");
  double M[3][3];
  BuildMomentTensor(0, 0, 40, 70, -20, M);
  const double dx = 2.0 / 199;
  for (int cell : {0, 12345, 20100, 39999}) {
    const int i = cell / 200, j = cell % 200;
    const double x = 102 + (j + 0.5) * dx, y = 29 + (i + 0.5) * dx;
    QZ_FK fk;
    fk.SetModel(*layer.GetEarthModel());
    fk.SetSourceReceiver(8, 0);
    const double r = QZ_Math::GreatCircleDistance(103, 30, x, y) * 0.001;
    const double az = QZ_Math::GreatCircleAzimuth(103, 30, x, y);
    float p[5], q[5];
    fk.Do_TravTime(8, 0, float(r), 1, p);
    fk.Do_TravTime(8, 0, float(r), 2, q);
    const double want[3] = {QZ_SourcePar::RadiationAmplitude(M, p[4], az, 1),
                            QZ_SourcePar::RadiationAmplitude(M, q[4], az, 2),
                            QZ_SourcePar::RadiationAmplitude(M, q[4], az, 3)};
    for (int v = 0; v < 3; ++v)
      EXPECT_NEAR(mesh->LookupValue(float(x), float(y), 0, nullptr, 0, v), want[v], 1e-4)
          << cell << " " << v;  // take-off angles interpolated 50 m apart
  }
}

namespace {

// A line with texts at given columns (counted from 1).
std::string PhaseLine(std::initializer_list<std::pair<int, const char*>> parts) {
  std::string l;
  for (const auto& [col, text] : parts) {
    if (int(l.size()) < col - 1) l.resize(size_t(col - 1), ' ');
    l.replace(size_t(col - 1), std::strlen(text), text);
  }
  return l + "\n";
}

QZ_PhaseFile PhaseRead(const std::string& text, int layout, int expect = 1) {
  auto f = platform::File::FromBytes(text, "phase.txt");
  QZ_PhaseFile p;
  EXPECT_EQ(ReadPhaseFile(f.get(), layout, p), expect);
  return p;
}

}  // namespace

// The three layouts: a zone line, a bulletin station continued from the
// line above, a station-report pick after midnight; codes too long for a
// pick record are cut with a log line.
TEST(PhaseFiles, LayoutsZonesAndPicks) {
  EXPECT_EQ(QZ_PhaseFile::LayoutOf("/data/CEDC_S/ev.txt"), 2);
  EXPECT_EQ(QZ_PhaseFile::LayoutOf("/data/ev.phase"), 1);
  EXPECT_EQ(QZ_PhaseFile::LayoutOf("/data/ev.txt"), 0);
  {
    platform::LogRecorder log;
    const QZ_PhaseFile p = PhaseRead(
        "Time zone = 8\n2013 4 20 8 2 46.5 30.3 103.0 13.0 7.0\nMY01\t5.25\t1\tP\n"
        "MY01\t9.5\t1\tS\nAVERYLONGSTATIONCODE 3.0 1 Pgx\n#end\nIGNORED 1 1 P\n",
        0);
    EXPECT_FLOAT_EQ(p.zone, 8);
    EXPECT_EQ(p.hour, 8);
    EXPECT_FLOAT_EQ(p.magnitude, 7.0f);
    ASSERT_EQ(p.picks.size(), 3u);
    EXPECT_EQ(p.picks[0].station, "MY01");
    EXPECT_FLOAT_EQ(p.picks[0].time, 5.25f);
    EXPECT_EQ(p.picks[1].phase, "S");
    EXPECT_EQ(p.picks[2].station, "AVERYLONGST");
    EXPECT_EQ(p.picks[2].phase, "Pgx");
    EXPECT_TRUE(log.Contains("cut to 11"));
    // The slash template of the event line, and no event line at all.
    EXPECT_EQ(PhaseRead("2013/04/20 08:02:46.5 30.3 103.0 13.0 4.1\n", 0).minute, 2);
    PhaseRead("Zone = 9\n", 0, -1);
    PhaseRead("", 0, 0);
  }
  {
    const std::string text =
        "2013 4 20 8 2 46.5 30.3 0 103.0 0 13.0 0 5.5\nskipped\nskipped\n" +
        PhaseLine({{3, "AB"}, {6, "CDE"}, {31, "P"}, {33, "U"}, {35, "2013 04 20 08 02 50.50"}}) +
        PhaseLine({{31, "S"}, {33, "D"}, {35, "2013 04 20 08 02 55.00"}});
    const QZ_PhaseFile p = PhaseRead(text, 1);
    EXPECT_FLOAT_EQ(p.magnitude, 5.5f);
    ASSERT_EQ(p.picks.size(), 2u);
    EXPECT_EQ(p.picks[0].station, "ABCDE");
    EXPECT_NEAR(p.picks[0].time, 4.0, 1e-3);
    EXPECT_FLOAT_EQ(p.picks[0].polarity, 1);
    EXPECT_EQ(p.picks[1].station, "ABCDE");
    EXPECT_EQ(p.picks[1].phase, "S");
    EXPECT_NEAR(p.picks[1].time, 8.5, 1e-3);
    EXPECT_FLOAT_EQ(p.picks[1].polarity, -1);
  }
  {
    const std::string text = "2013 4 20 23 59 58 30.3 103.0 13.0 3.5\n" +
                             PhaseLine({{1, "XY ZAB"}, {18, "Pg "}, {33, "00:00:05.0"}}) +
                             PhaseLine({{1, "XY ZAB"}, {18, "Xx "}, {33, "00:00:09.0"}});
    const QZ_PhaseFile p = PhaseRead(text, 2);
    ASSERT_EQ(p.picks.size(), 1u);
    EXPECT_EQ(p.picks[0].station, "XYZAB");
    EXPECT_EQ(p.picks[0].phase, "P");
    EXPECT_NEAR(p.picks[0].time, 7.0, 1e-3);
  }
}

// Three channels of one station with a plain phase file: one station
// written, headers completed, b moved by the origin offset, e one sample
// short of npts x delta.
TEST_F(GmapEarthTest, SacFolderWithPhases) {
  QZ_WaveData set;
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2013/04/20");
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "08:02:46");
  set.setHeader.acqMicroseconds = 123000;
  EXPECT_EQ(QZ_GmapEarth::SetStamp(set), "2013_04_20_08_02_46123");
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", "MY01"));
  st->latitude = 30.5f, st->longitude = 103.5f;
  for (const char* ch : {"BHN", "BHE", "BHZ"}) {
    auto t = std::make_unique<QZ_WaveTrace>(100);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
    t->hdr.delta = 0.1;
    t->hdr.sampleCount = 100;
    t->station = st;
    set.traces.push_back(std::move(t));
  }
  fs::create_directories(root / "ev" / "SAC_ORG");
  std::ofstream(root / "ev" / "phase.txt")
      << "2013 4 20 8 2 50.123 30.3 103.0 13.0 7.0\nXXMY01 4.5 1 P\nXXMY01 8.0 1 S\n";
  const std::string folder = (root / "ev" / "SAC_ORG").string() + "/";
  EXPECT_EQ(layer.WriteSacWithPhases(&set, "", 1, 0, folder), 1);
  // The magnitude has its own field; row 14's second value stays the
  // rupture direction (none).
  EXPECT_FLOAT_EQ(layer.eventMagnitude, 7.0f);
  EXPECT_FLOAT_EQ(float(layer.GetOptionRow(14)->value2), -1.0f);
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(e.path().filename().string().rfind("2013_04_20_08_02_46123_d00", 0), 0u) << e.path();
  }
  EXPECT_EQ(files, 3);
  const QZ_SacHeader& z = *set.traces[2]->hdr.sac.get();
  EXPECT_FLOAT_EQ(z.user0, 7.0f);
  EXPECT_FLOAT_EQ(z.cmpinc, -90);
  EXPECT_FLOAT_EQ(z.cmpaz, 0);
  EXPECT_NEAR(z.b, -4.0, 1e-3);  // the set starts 4 s before the origin
  EXPECT_FLOAT_EQ(z.e, z.b + 99 * 0.1f);
  EXPECT_NEAR(z.t1, 4.5f, 1e-4);
  EXPECT_EQ(SacGetText(z.kt1, 8), "tp_ob");
  EXPECT_NEAR(z.t2, 8.0f, 1e-4);
  EXPECT_GT(z.dist, 30);
  EXPECT_LT(z.dist, 60);
  EXPECT_GT(z.t5, 0);
  EXPECT_FLOAT_EQ(set.traces[1]->hdr.sac.get()->cmpaz, 90);
  // A phase file an hour off is refused with the message.
  std::ofstream(root / "ev" / "phase.txt") << "2013 4 20 10 2 50 30.3 103.0 13.0 7.0\n";
  QZ_WaveData other;
  std::snprintf(other.setHeader.acqDate, sizeof other.setHeader.acqDate, "2013/04/20");
  std::snprintf(other.setHeader.acqTime, sizeof other.setHeader.acqTime, "08:02:46");
  EXPECT_EQ(layer.WriteSacWithPhases(&other, "", 1, 0, folder), 0);
  EXPECT_TRUE(messages.Saw("Wrong time in SAC/SEED or phase file!"));
  // Codes from a recording are file-name tokens inside the folder, with
  // phases and after processing alike.
  std::ofstream(root / "ev" / "phase.txt") << "2013 4 20 8 2 50.123 30.3 103.0 13.0 7.0\n";
  QZ_WaveData bad;
  std::snprintf(bad.setHeader.acqDate, sizeof bad.setHeader.acqDate, "2013/04/20");
  std::snprintf(bad.setHeader.acqTime, sizeof bad.setHeader.acqTime, "08:02:46");
  CStationObj* evil = bad.AddStation(std::make_unique<CStationObj>("..", "/../x"));
  evil->latitude = 30.5f, evil->longitude = 103.5f;
  evil->selected = 1;
  for (const char* ch : {"BHN", "BHE", "B/Z"}) {
    auto t = std::make_unique<QZ_WaveTrace>(100);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
    t->hdr.delta = 0.1;
    t->hdr.sampleCount = 100;
    t->station = evil;
    bad.traces.push_back(std::move(t));
  }
  const fs::path inside = root / "ev" / "inside";
  fs::create_directories(inside);
  EXPECT_EQ(layer.WriteSacWithPhases(&bad, "", 1, 0, inside.string() + "/"), 1);
  EXPECT_EQ(layer.WriteTracesToSac(&bad, inside.string() + "/", 0, false), 1);
  int inFolder = 0;
  for (const auto& e : fs::directory_iterator(inside)) {
    ++inFolder;
    EXPECT_EQ(e.path().filename().string().find('/'), std::string::npos);
  }
  EXPECT_EQ(inFolder, 6);
  // A distance or an azimuth that is not a number in range names no file
  // ("d-2147483648"): the traces are refused and the box says so.
  {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[][2] = {{7.6e28f, 10}, {-1, 10}, {nan, 10}, {30, 7.6e28f}, {30, nan}};
    for (const auto& c : cases) {
      for (auto& t : bad.traces) t->hdr.sac.get()->dist = c[0], t->hdr.sac.get()->az = c[1];
      const fs::path refused = root / "ev" / "refused";
      fs::remove_all(refused);
      fs::create_directories(refused);
      EXPECT_EQ(layer.WriteTracesToSac(&bad, refused.string() + "/", 0, false), 0);
      EXPECT_TRUE(fs::is_empty(refused)) << c[0] << " " << c[1];
      EXPECT_TRUE(messages.Saw("their distance or azimuth is not a number in range"));
      fs::remove_all(refused);
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      EXPECT_TRUE(e.path().parent_path() == inside ||
                  e.path().parent_path() == fs::path(folder).parent_path() ||
                  e.path().filename() == "phase.txt" || e.path().filename() == "Halvect" ||
                  e.path().string().find("profile") != std::string::npos)
          << e.path();
}

// Synthetic seismograms of the rows' source from the library's Green-function
// sets: 72 azimuths at the first distance, or one record per listed distance;
// without sets nothing is written and the user is told.
TEST_F(GmapEarthTest, SyntheticsOverAzimuthsAndDistances) {
  platform::LogRecorder quiet;
  QZ_OptionRow* r = layer.header.rows;
  r[7].value = 0.1;
  r[6].kind = "R=50,60,+=10";
  r[14].value = 30;
  r[15].value = 60, r[15].value2 = 40;
  r[17].value = 10, r[17].value2 = 4.0;
  r[19].value = 1.0, r[19].value2 = 0.25;
  const fs::path green = root / "lib" / "GreenFun_dt0100ms";
  fs::create_directories(green);
  fs::create_directories(root / "syn");
  auto countFiles = [&](const std::string& prefix) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(root / "syn"))
      n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
  };
  // No sets: a message, no files.
  r[20].value = 0;
  files.Answer((root / "syn").string());
  EXPECT_EQ(layer.RunOption(nullptr, 12, nullptr), 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("No synthetic seismogram was made"), std::string::npos);
  EXPECT_EQ(countFiles("syn_"), 0);
  // Nine records (three terms by three components), one impulse each.
  for (float dist : {50.0f, 60.0f}) {
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(9);
    for (int k = 0; k < 9; ++k) {
      SacNewHeader(&set.sacHeaders[size_t(k)], 0.1f, 256, 0.0f);
      set.sacHeaders[size_t(k)].dist = dist;
      set.sacData[size_t(k)] = static_cast<float*>(std::calloc(256, sizeof(float)));
      set.sacData[size_t(k)][20 + k] = 1.0f;
    }
    ASSERT_EQ(
        set.WriteSacsFile((green / (QZ_FK::GreenFileName(10, 0, dist, 0, 1) + ".sacs")).string()),
        0);
  }
  files.Answer((root / "syn").string());
  EXPECT_EQ(layer.RunOption(nullptr, 12, nullptr), 0);
  EXPECT_EQ(countFiles("syn_Az"), 72 * 3);
  EXPECT_EQ(countFiles("syn_Az000_dhs01000hr00000_x00500_"), 3);
  EXPECT_EQ(countFiles("syn_Az355_dhs01000hr00000_x00500_"), 3);
  fs::remove_all(root / "syn");
  fs::create_directories(root / "syn");
  r[20].value = 5;  // velocities over the distance list
  files.Answer((root / "syn").string());
  EXPECT_EQ(layer.RunOption(nullptr, 12, nullptr), 0);
  EXPECT_EQ(countFiles("syn_"), 6);
  EXPECT_EQ(countFiles("syn_Az000_dhs01000hr00000_x00600_"), 3);
  EXPECT_EQ(messages.texts.size(), 1u);
}

// Synthetics after a phase file: reading an M 4.6 phase file leaves the
// rupture direction unset, so the synthetics over the distance list are byte
// for byte those of the same run before the file was read. (The magnitude
// once went into the direction's field: every pulse then came out shaped by
// a 4.6 degree rupture.)
TEST_F(GmapEarthTest, SyntheticsAfterAPhaseFileEqualTheRunWithoutDirection) {
  platform::LogRecorder quiet;
  QZ_OptionRow* r = layer.header.rows;
  r[7].value = 0.1;
  r[6].kind = "R=50,60,+=10";
  r[14].value = 30;
  ASSERT_FLOAT_EQ(float(r[14].value2), -1.0f);
  r[15].value = 60, r[15].value2 = 40;
  r[17].value = 10, r[17].value2 = 4.0;
  r[19].value = 1.0, r[19].value2 = 0.25;
  const fs::path green = root / "lib" / "GreenFun_dt0100ms";
  fs::create_directories(green);
  for (float dist : {50.0f, 60.0f}) {
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(9);
    for (int k = 0; k < 9; ++k) {
      SacNewHeader(&set.sacHeaders[size_t(k)], 0.1f, 256, 0.0f);
      set.sacHeaders[size_t(k)].dist = dist;
      set.sacData[size_t(k)] = static_cast<float*>(std::calloc(256, sizeof(float)));
      set.sacData[size_t(k)][20 + k] = 1.0f;
    }
    ASSERT_EQ(
        set.WriteSacsFile((green / (QZ_FK::GreenFileName(10, 0, dist, 0, 1) + ".sacs")).string()),
        0);
  }
  auto run = [&](const std::string& name) {
    const fs::path out = root / name;
    fs::create_directories(out);
    r[20].value = 5;  // velocities over the distance list
    files.Answer(out.string());
    EXPECT_EQ(layer.RunOption(nullptr, 12, nullptr), 0);
    std::map<std::string, std::string> got;
    for (const auto& e : fs::directory_iterator(out)) {
      std::ifstream in(e.path(), std::ios::binary);
      got[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return got;
  };
  const auto before = run("syn_before");
  ASSERT_EQ(before.size(), 6u);

  QZ_WaveData set;
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2013/04/20");
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "08:02:46");
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", "MY01"));
  st->latitude = 30.5f, st->longitude = 103.5f;
  for (const char* ch : {"BHN", "BHE", "BHZ"}) {
    auto t = std::make_unique<QZ_WaveTrace>(100);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
    t->hdr.delta = 0.1;
    t->hdr.sampleCount = 100;
    t->station = st;
    set.traces.push_back(std::move(t));
  }
  fs::create_directories(root / "ev" / "SAC_ORG");
  std::ofstream(root / "ev" / "phase.txt")
      << "2013 4 20 8 2 50.123 30.3 103.0 13.0 4.6\nXXMY01 4.5 1 P\n";
  ASSERT_EQ(layer.WriteSacWithPhases(&set, "", 1, 0, (root / "ev" / "SAC_ORG").string() + "/"), 1);
  EXPECT_FLOAT_EQ(layer.eventMagnitude, 4.6f);
  EXPECT_FLOAT_EQ(float(r[14].value2), -1.0f);
  const auto after = run("syn_after");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_TRUE(after.at(name) == bytes) << name;
  }
}

// The CAP input of a loaded waveform set, line for line against a fixture:
// two broadband stations (one with a four-character code), one station that
// gives only its polarity, one that is not selected.
TEST_F(GmapEarthTest, CapInputLineForLineAgainstTheFixture) {
  QZ_OptionRow* r = layer.header.rows;
  layer.GetEarthModel()->name = "CRUST2: two layers";
  r[12].kind = (root / "lib").string() + "/";
  r[23].kind = (root / "event" / "sac").string() + "/";
  r[7].value = 0.1;
  r[17].value = 12.5, r[17].value2 = 4.4;
  r[18].value = 0;
  r[19].value = 0.6, r[19].value2 = 0.2;
  QZ_CapParams& p = layer.GetCapInversion()->params;
  p.tie = 0.5f;
  p.repeat = 1;
  for (int i = 0; i < 5; ++i) p.cutoff[i] = 10.0f * (i + 1);
  p.pnlCorners[0] = 0.05f, p.pnlCorners[1] = 0.4f;
  p.surfaceCorners[0] = 0.05f, p.surfaceCorners[1] = 0.3f;
  QZ_WaveData set;
  std::snprintf(set.GetSetHeader().acqDate, 16, "2026/12/17");
  std::snprintf(set.GetSetHeader().acqTime, 16, "04:05:06");
  set.GetSetHeader().acqMicroseconds = 250000;
  auto add = [&](const char* net, const char* code, const char* comp, float dist, float az,
                 int sign, float tp, bool selected) {
    CStationObj* s = set.AddStation(std::make_unique<CStationObj>(net, code));
    s->component = comp;
    s->distance = dist, s->azimuth = az, s->signs[0] = int16_t(sign), s->pTime = tp;
    s->selected = selected ? 1 : 0;
  };
  add("SC", "CD2", "BHZ", 52.4f, 40.6f, 1, 8.3f, true);
  add("SC", "PX1", "EHZ", 33.0f, 300.0f, 1, 5.6f, true);
  add("XX", "AB", "BHZ", 81.7f, 200.2f, -1, 13.1f, true);
  add("XX", "OFF", "BHZ", 90.0f, 10.0f, 1, 14.0f, false);
  const fs::path folder = root / "CAP";
  const std::string name = layer.WriteCapInputFile(folder.string() + "/", 12.5f, &set);
  ASSERT_EQ(name, "CAP_inp_0125.txt");
  std::ifstream a(folder / name, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(a)), {});
  std::ifstream b(
      fs::path(LV_TEST_DATA).parent_path() / "earth_gmap" / "data" / "cap_inp_fixture.txt",
      std::ios::binary);
  std::string want((std::istreambuf_iterator<char>(b)), {});
  ASSERT_FALSE(want.empty());
  for (auto [key, value] :
       {std::pair<std::string, std::string>{"@LIB@", r[12].kind}, {"@SAC@", r[23].kind}})
    want.replace(want.find(key), key.size(), value);
  std::istringstream gs(got), ws(want);
  int line = 0;
  for (std::string g, w; std::getline(ws, w);) {
    ++line;
    ASSERT_TRUE(std::getline(gs, g)) << "the file ends before line " << line;
    EXPECT_EQ(g, w) << "line " << line;
  }
  std::string extra;
  EXPECT_FALSE(std::getline(gs, extra)) << "more lines than the fixture: " << extra;
}

namespace {
QZ_WaveData* g_testDocumentSet = nullptr;
std::vector<std::vector<std::string>> g_openedLists;
}  // namespace

// The commands on the active document's waveform set, with a test document
// holding one: load and show the SAC folder through the document, resample
// and write the set; without a set they do nothing.
TEST_F(GmapEarthTest, WaveformCommandsGoThroughTheActiveDocument) {
  platform::LogRecorder quiet;
  QZ_GmapEarthHost& host = QZ_GmapEarth::Host();
  const QZ_GmapEarthHost saved = host;
  g_openedLists.clear();
  g_testDocumentSet = nullptr;
  host.activeWaveData = [] { return g_testDocumentSet; };
  host.openWaveFiles = [](const std::vector<std::string>& f, int, int) {
    g_openedLists.push_back(f);
    return int(f.size());
  };
  QZ_OptionRow* r = layer.header.rows;
  r[7].value = 0.1;
  const fs::path sac = root / "event" / "sac";
  fs::create_directories(sac);
  for (const char* n : {"b.sac", "a.sac", "c.SAC", ".hidden.sac"}) std::ofstream(sac / n) << "x";
  r[23].kind = sac.string() + "/";
  // Load: the folder's SAC files in name order go to the document.
  r[22].value = 2;
  EXPECT_EQ(layer.RunOption(nullptr, 15, nullptr), 0);
  ASSERT_EQ(g_openedLists.size(), 1u);
  EXPECT_EQ(g_openedLists[0],
            (std::vector<std::string>{(sac / "a.sac").string(), (sac / "b.sac").string()}));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back(), "2 files been loaded!");
  // Without a set, resampling and writing do nothing.
  for (int item : {4, 5, 6}) {
    r[22].value = item;
    EXPECT_EQ(layer.RunOption(nullptr, 15, nullptr), 0) << item;
  }
  EXPECT_EQ(messages.texts.size(), 2u);
  // A document with a set of two traces at 0.05 s.
  QZ_WaveData set;
  std::snprintf(set.GetSetHeader().acqDate, 16, "2026/12/17");
  std::snprintf(set.GetSetHeader().acqTime, 16, "04:05:06");
  for (const char* comp : {"BHZ", "BHN"}) {
    CStationObj* st = set.AddStation(std::make_unique<CStationObj>("SC", "CD2"));
    st->component = comp;
    st->distance = 50, st->azimuth = 40;
    st->selected = 1;
    auto t = std::make_unique<QZ_WaveTrace>(400);
    t->SetDelta(0.05);
    QZ_SacHeader h;
    SacNewHeader(&h, 0.05f, 400, 0.0f);
    h.dist = 50, h.az = 40;
    t->SetSacHeader(h);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", comp);
    for (int i = 0; i < 400; ++i) t->GetSamples()[i] = float(std::sin(0.05 * i));
    t->station = st;
    set.AddTrace(std::move(t));
  }
  g_testDocumentSet = &set;
  r[22].value = 5;
  EXPECT_EQ(layer.RunOption(nullptr, 15, nullptr), 0);
  EXPECT_EQ(messages.texts.back(),
            "Seismograms have been resampled with sampling interval dt=0.1000s!");
  EXPECT_NEAR(set.GetTrace(0)->GetDelta(), 0.1, 1e-6);
  EXPECT_NEAR(set.GetTrace(0)->GetSampleCount(), 200, 1);
  // Written into a folder the user chooses, which becomes the SAC folder.
  const fs::path out = root / "rtz";
  fs::create_directories(out);
  files.Answer(out.string());
  r[22].value = 6;
  EXPECT_EQ(layer.RunOption(nullptr, 15, nullptr), 1);
  EXPECT_EQ(r[23].kind, out.string() + "/");
  int written = 0;
  for (const auto& e : fs::directory_iterator(out)) written += e.path().extension() == ".sac";
  EXPECT_EQ(written, 2);
  host = saved;
  g_testDocumentSet = nullptr;
}

namespace {
std::unique_ptr<QZ_WaveData> g_quickDocumentSet;
std::vector<int> g_quickModes;
}  // namespace

// The quick inversion of a folder of original SAC files through a test
// document that loads what the layer lists: the files get their phases,
// the document's set is rotated, resampled and written as the RTZ folder,
// the FK input of the library is written without a start, the CAP input is
// opened and Halvect started to confirm the depths. The phase file's
// magnitude picks the load mode: above 4.0 mode 1, else 3.
TEST_F(GmapEarthTest, QuickInversionOfASacFolderThroughTheDocument) {
  platform::LogRecorder quiet;
  QZ_GmapEarthHost& host = QZ_GmapEarth::Host();
  const QZ_GmapEarthHost saved = host;
  host.activeWaveData = [] { return g_quickDocumentSet.get(); };
  // The document's open operation: load (1) with the layer's mode (1 or 3).
  host.openWaveFiles = [](const std::vector<std::string>& f, int operation, int mode) {
    EXPECT_EQ(operation, 1);
    g_quickModes.push_back(mode);
    g_quickDocumentSet = std::make_unique<QZ_WaveDataSAC>();
    return g_quickDocumentSet->LoadSacFiles(f) > 0 ? int(f.size()) : 0;
  };
  const fs::path vel = root / "model" / "crust.vel";
  fs::create_directories(vel.parent_path());
  std::ofstream(vel) << "!CRUST2: two layers\n"
                        "number of layers=3   format=2 (given thickness of each layer)\n"
                        "  5.0 5.80 3.35 2.60 600 300\n"
                        " 25.0 6.40 3.70 2.80 800 400\n"
                        "  0.0 7.90 4.50 3.30 1200 600\n";
  const fs::path event = root / "ev", orig = event / "orig";
  struct Case {
    float magnitude;
    int mode;
  } cases[] = {{4.0f, 3}, {4.1f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magnitude);
    fs::remove_all(event);
    fs::create_directories(orig);
    std::ofstream(event / "phase.txt")
        << platform::StrFormat("2026 12 17 4 0 0.0 30.0 103.0 10.0 %.1f\n", c.magnitude);
    const float lon[2] = {103.3f, 102.6f}, lat[2] = {30.2f, 29.8f};
    for (int s = 0; s < 2; ++s)
      for (const char* comp : {"BHE", "BHN", "BHZ"}) {
        QZ_SacHeader h;
        SacNewHeader(&h, 0.05f, 1200, 0.0f);
        SacSetText(h.knetwk, 8, "SC");
        SacSetText(h.kstnm, 8, s ? "ST2" : "ST1");
        SacSetText(h.kcmpnm, 8, comp);
        h.stla = lat[s], h.stlo = lon[s], h.stel = 0;
        h.nzyear = 2026, h.nzjday = 351, h.nzhour = 4, h.nzmin = 0, h.nzsec = 0, h.nzmsec = 0;
        std::vector<float> x(1200);
        for (int i = 0; i < 1200; ++i) x[size_t(i)] = float(std::sin(0.03 * i + s + comp[2]));
        // Named as the layer names the files it writes with phases, so that
        // the rewrite replaces them.
        const std::string name = platform::StrFormat(
            "2026_12_17_04_00_00000_d%04d_a%03d_SCST%d_%s.sac",
            int(QZ_Math::GreatCircleDistance(103.0, 30.0, lon[s], lat[s]) / 1000.0f),
            int(QZ_Math::GreatCircleAzimuth(103.0, 30.0, lon[s], lat[s])), s + 1, comp);
        ASSERT_EQ(SacWriteFile((orig / name).c_str(), &h, x.data(), 1.0f), 0);
      }
    g_quickModes.clear();
    g_quickDocumentSet.reset();
    starts.clear();
    opened.clear();
    QZ_OptionRow* r = layer.header.rows;
    r[7].value = 0.1, r[7].value2 = 512;
    r[5].kind = "Hs=5";
    r[2].value = 8;
    files.Answer(vel.string());
    files.Answer(orig.string());
    ASSERT_EQ(layer.RunOption(nullptr, 2, nullptr), 5);
    // The phase file's magnitude in its own field; the rupture direction of
    // row 14 stays unset.
    EXPECT_FLOAT_EQ(layer.eventMagnitude, c.magnitude);
    EXPECT_FLOAT_EQ(float(r[14].value2), -1.0f);
    EXPECT_EQ(g_quickModes, std::vector<int>{c.mode});
    EXPECT_EQ(r[12].kind, vel.parent_path().string() + "/");
    EXPECT_EQ(r[23].kind, event.string() + "/SAC_RTZ10/");
    EXPECT_DOUBLE_EQ(r[7].value2, 1024);
    ASSERT_TRUE(g_quickDocumentSet);
    EXPECT_NEAR(g_quickDocumentSet->GetTrace(0)->GetDelta(), 0.1, 1e-6);
    // Six rotated files: R, T and Z of each station.
    int rtz[3] = {};
    EXPECT_EQ(std::distance(fs::directory_iterator(orig), fs::directory_iterator()), 6);
    for (const auto& e : fs::directory_iterator(event / "SAC_RTZ10")) {
      const std::string n = e.path().filename().string();
      for (int k = 0; k < 3; ++k)
        rtz[k] +=
            n.size() > 6 && n.compare(n.size() - 6, 6, std::string("_") + "RTZ"[k] + ".sac") == 0;
    }
    EXPECT_EQ(rtz[0], 2);
    EXPECT_EQ(rtz[1], 2);
    EXPECT_EQ(rtz[2], 2);
    // The library lacks both distances: their FK input, not started by it.
    EXPECT_TRUE(fs::exists(root / "model" / "FK_inp_dt0100ms.txt"));
    const fs::path input = event / "CAP10_DC" / "CAP_inp_0050.txt";
    ASSERT_TRUE(fs::exists(input));
    const std::string text = GmapSlurp(input);
    EXPECT_NE(text.find("SCST1"), std::string::npos) << text;
    EXPECT_NE(text.find("SCST2"), std::string::npos) << text;
    EXPECT_NE(std::find(opened.begin(), opened.end(), input.string()), opened.end());
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].args.size(), 1u);
    EXPECT_EQ(starts[0].args[0], input.string() + ";Hs=1,2,3,4,5,6,7,8,9?");
    EXPECT_EQ(layer.GetOptionRow(0)->hint, "Earth::" + layer.GetEarthModel()->name);
  }
  // Item 7: a mini-SEED volume converted into the event's "SAC_ORG/" first
  // (its high-gain channels kept), one file asked for.
  const fs::path seedEvent = root / "seedev";
  fs::create_directories(seedEvent);
  fs::copy_file(
      fs::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "waveform" / "event.mseed",
      seedEvent / "event.mseed");
  std::ofstream(seedEvent / "phase.txt") << "2026 3 14 5 21 30.0 36.1 140.1 45.0 4.2\n";
  g_quickModes.clear();
  g_quickDocumentSet.reset();
  starts.clear();
  QZ_OptionRow* r = layer.header.rows;
  r[2].value = 7;
  files.Answer(vel.string());
  files.Answer((seedEvent / "event.mseed").string());
  messages.Answer(platform::IDNO);  // "Add more files!"
  ASSERT_EQ(layer.RunOption(nullptr, 2, nullptr), 5);
  EXPECT_TRUE(messages.Saw("Seed has been converted to SAC"));
  EXPECT_FALSE(fs::is_empty(seedEvent / "SAC_ORG"));
  EXPECT_EQ(g_quickModes, std::vector<int>{1});
  EXPECT_EQ(r[23].kind, seedEvent.string() + "/SAC_RTZ10/");
  EXPECT_FALSE(fs::is_empty(seedEvent / "SAC_RTZ10"));
  EXPECT_TRUE(fs::exists(seedEvent / "CAP10_DC" / "CAP_inp_0050.txt"));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args[0],
            (seedEvent / "CAP10_DC" / "CAP_inp_0050.txt").string() + ";Hs=1,2,3,4,5,6,7,8,9?");
  host = saved;
  g_quickDocumentSet.reset();
}

// Station counts of the CAP input by magnitude: at Mw 3.9 every written
// station counts as a waveform station, from Mw 4.0 on the broadband ones
// and the polarity ones apart; a selected short-period station without a
// polarity is not written.
TEST_F(GmapEarthTest, CapInputStationCountsByMagnitude) {
  QZ_OptionRow* r = layer.header.rows;
  r[23].kind = (root / "event" / "sac").string() + "/";
  r[7].value = 0.1;
  QZ_WaveData set;
  std::snprintf(set.GetSetHeader().acqDate, 16, "2026/12/17");
  std::snprintf(set.GetSetHeader().acqTime, 16, "04:05:06");
  auto add = [&](const char* code, const char* comp, float dist, int sign, bool selected) {
    CStationObj* s = set.AddStation(std::make_unique<CStationObj>("SC", code));
    s->component = comp;
    s->distance = dist, s->azimuth = 90, s->signs[0] = int16_t(sign), s->pTime = 5;
    s->selected = selected ? 1 : 0;
  };
  add("BB1", "BHZ", 40, 0, true);
  add("BB2", "BHZ", 60, -1, true);
  add("SP1", "EHZ", 30, 1, true);
  add("SP2", "EHZ", 35, 0, true);
  add("OFF", "BHZ", 90, 1, false);
  struct Case {
    double mw;
    const char* counts;
  } cases[] = {{3.9, "    3 0 "}, {4.0, "    2 1 "}, {4.5, "    2 1 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mw);
    r[17].value2 = c.mw;
    const std::string name = layer.WriteCapInputFile((root / "CAP").string() + "/", 10, &set);
    ASSERT_EQ(name, "CAP_inp_0100.txt");
    std::istringstream in(GmapSlurp(root / "CAP" / name));
    std::vector<std::string> stations;
    std::string countLine;
    for (std::string l; std::getline(in, l);) {
      if (l.find("! nSta") != std::string::npos) countLine = l;
      if (l.find(", ") != std::string::npos && l.rfind("2026_12_17", 0) == 0) stations.push_back(l);
    }
    EXPECT_EQ(countLine.rfind(c.counts, 0), 0u) << countLine;
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_NE(stations[0].find("_SCBB1,"), std::string::npos) << stations[0];
    EXPECT_NE(stations[1].find("_SCBB2,"), std::string::npos) << stations[1];
    EXPECT_NE(stations[2].find("_SCSP1,"), std::string::npos) << stations[2];
    EXPECT_NE(stations[1].find(" -1  0  0 "), std::string::npos) << stations[1];
  }
}

namespace {
std::vector<QZ_EarthPageFn> g_shownPages;
std::vector<std::unique_ptr<QZ_Gmap>> g_resultLayers;
}  // namespace

// The "Show results." row item by item: the page each item hands to the
// graph pane, its result bits and what it keeps; a cancelled dialog ends
// the item with 0 and no file; the surface radiation goes to the frame as
// a result layer.
TEST_F(GmapEarthTest, ShowResultsRowItemByItem) {
  platform::LogRecorder quiet;
  QZ_GmapEarthHost& host = QZ_GmapEarth::Host();
  const QZ_GmapEarthHost saved = host;
  g_shownPages.clear();
  g_resultLayers.clear();
  host.showGraphPage = [](QZ_EarthPageFn page, void*) {
    g_shownPages.push_back(page);
    return true;
  };
  host.addResultLayer = [](QZ_Gmap* layer) {
    g_resultLayers.emplace_back(layer);
    return true;
  };
  const fs::path out = root / "cap";
  fs::create_directories(out);
  const std::string file = (out / "CAP_out_HS0600.txt").string();
  GmapWriteResult(file, 6, 0.4, 10);
  std::ofstream(root / "ev.cmt") << "";
  QZ_OptionRow* r = layer.header.rows;
  struct Case {
    int item;
    bool answer;
    int result;
    QZ_EarthPageFn page;
  } cases[] = {
      {2, true, 0, &QZ_GmapEarth::DrawCapResultPage},
      {6, true, 0, &QZ_GmapEarth::DrawCapResultPage},
      {8, true, 1, &QZ_GmapEarth::DrawCapDepthSearch},
      {9, true, 1, &QZ_GmapEarth::DrawCapDepthSearch},
      {10, true, 1, &QZ_GmapEarth::DrawCapTimeShifts},
      {12, true, 1, &QZ_GmapEarth::DrawCapDepthSearch},
      {3, false, 0, nullptr},
      {9, false, 0, nullptr},
      {10, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << (c.answer ? " answered" : " cancelled"));
    g_shownPages.clear();
    layer.capOutPath.clear();
    layer.refreshRows[0] = layer.refreshRows[1] = layer.refreshRows[2] = -1;
    if (c.answer)
      files.Answer(c.item == 12 ? (root / "ev.cmt").string() : file);
    else
      files.Cancel();
    r[27].value = c.item;
    EXPECT_EQ(layer.RunOption(nullptr, 18, nullptr), c.result);
    if (!c.page) {
      EXPECT_TRUE(g_shownPages.empty());
      EXPECT_TRUE(layer.capOutPath.empty());
      continue;
    }
    ASSERT_EQ(g_shownPages.size(), 1u);
    EXPECT_EQ(g_shownPages[0], c.page);
    if (c.item <= 6) EXPECT_EQ(layer.capResultPage, c.item - 2);
    if (c.item == 8 || c.item == 9) {
      EXPECT_EQ(layer.aicCurve, c.item - 8);
      EXPECT_EQ(layer.refreshRows[0], 14);
      EXPECT_EQ(layer.refreshRows[2], 16);
    }
    if (c.item == 12)
      EXPECT_EQ(layer.cmtPath, (root / "ev.cmt").string());
    else
      EXPECT_EQ(layer.capOutPath, file);
  }
  // Every command empties the CMT file of the last one.
  r[27].value = 3;
  files.Cancel();
  layer.RunOption(nullptr, 18, nullptr);
  EXPECT_TRUE(layer.cmtPath.empty());
  // The radiation on the surface: a grid layer of the map region for the
  // frame; without a region none.
  QZ_GeoProj proj(103, 30);
  proj.SetRegion(102.5, 103.5, 29.5, 30.5, 0, 0);
  QZ_SourcePar& s = *layer.GetCapInversion()->source;
  s.strike = 30, s.dip = 60, s.rake = 40, s.sourceDepth = 8, s.longitude = 103, s.latitude = 30;
  r[27].value = 17;
  EXPECT_EQ(layer.RunOption(&proj, 18, nullptr), 0);
  r[27].value = 18;
  EXPECT_EQ(layer.RunOption(nullptr, 18, nullptr), 0);
  ASSERT_EQ(g_resultLayers.size(), 1u);
  EXPECT_EQ(g_resultLayers[0]->GetTitle(), "Radiation");
  EXPECT_EQ(g_resultLayers[0]->GetPath(), "_new_");
  // Station order and colour scale.
  for (auto [item, order, scale] : {std::tuple{1, 1, 1}, {3, 1, 0}, {0, 0, 0}, {2, 0, 1}}) {
    r[31].value = item;
    EXPECT_EQ(layer.RunOption(nullptr, 22, nullptr), 0);
    EXPECT_EQ(layer.stationOrder, order);
    EXPECT_EQ(layer.radiationColourScale, scale);
  }
  host = saved;
  g_resultLayers.clear();
}

// The lists around a run: the to-be-made list becomes an FK input of its
// distances (none: distances left to Halvect's question), the station lines
// of a result file go back into an input file (windows under 50 per cent
// correlation off; other minima after line 5 stop it), a bootstrap list
// fills its table, and the trapezoid source function its own.
TEST_F(GmapEarthTest, ToDoListResultLinesBootstrapAndSourceFunction) {
  QZ_OptionRow* r = layer.header.rows;
  r[7].value = 0.16;
  const fs::path lib = root / "lib";
  fs::create_directories(lib / "GreenFun_dt0160ms");
  std::ofstream(lib / "Grn_tobemade_list.txt")
      << "! list of distace at which no associated Grenen functions existing\n"
         "d_grn=12.3000, tp=2.0000 ts=3.5000\nd_grn=12.3000, tp=2.0000 ts=3.5000\n"
         "d_grn=12.3000, tp=2.0000 ts=3.5000\n";
  const float depths[2] = {5, 10};
  ASSERT_EQ(layer.ReadGreenToDoList(depths, 2, false), 1);
  const std::string fk = GmapSlurp(lib / "FK_inp_dt0160ms.txt");
  EXPECT_NE(fk.find("<Distance num=3>\n  12.30\n  12.30\n  12.30\n</Distance>\n"),
            std::string::npos)
      << fk;
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args,
            std::vector<std::string>{"FK_inp_dt0160ms.txt;Hs=5.0,10.0R=defined_in_the_INP_file"});
  std::ofstream(lib / "Grn_tobemade_list.txt")
      << "! list of distace at which no associated Grenen functions existing\n";
  ASSERT_EQ(layer.ReadGreenToDoList(depths, 1, false), 1);
  EXPECT_EQ(GmapSlurp(lib / "FK_inp_dt0160ms.txt").find("<Distance"), std::string::npos);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].args, std::vector<std::string>{"FK_inp_dt0160ms.txt;Hs=5.0?"});

  // Result lines back into an input file.
  const fs::path out = root / "CAP_out_HS1000.txt";
  const char* head =
      "Event: 2026_12_17_04_00_00, lo=103.2000, la=30.5000, dep=10.00, Model: HS, "
      "Depth:10.00\n"
      "FM  30 60  40, Mw 4.30, rms 1.000000e-01 100, ERR ellipsoid 1.0000 1.0000 1.0000, ISO "
      "0.05 0.00, CLVD -0.10 0.00\n Var. reduc.=80.00, AIC=10\n"
      " MomentTensor = 3.548e+22(dyne*cm)  0.100  0.200  0.300  0.400  0.500  0.600\n"
      "Rmx=100, Tmx=50\n";
  std::ofstream(out) << head
                     << "000_d0030_a020_SCST1  30.00/020/045/070/0.50 1 1.00e-01 90 0.20 1 "
                        "2.00e-01 40 0.10 1 3.00e-01 70 0.30 1 1.00e-01 49 0.20 0 2.00e-01 80 "
                        "0.10 1 -1 0, tp=5.20\n";
  const fs::path input = root / "CAP_inp_0100.txt";
  std::ofstream(input) << "# Input file for qzCAP\n";
  layer.capOutPath = out.string();
  files.Answer(input.string());
  ASSERT_EQ(layer.SaveCapResultsToInput(), 1);
  EXPECT_EQ(GmapSlurp(input),
            "# Input file for qzCAP\n000_d0030_a020_SCST1, 30.00 1 -1 0 1 0 1 0 0 5.2 0.0\n");
  EXPECT_FLOAT_EQ(float(layer.GetCapInversion()->source->strike), 30);
  EXPECT_FLOAT_EQ(float(layer.GetCapInversion()->source->iso), 0.05f);
  std::ofstream(out) << head
                     << "FM  32 58  41, Mw 4.31, rms 1.100000e-01\n"
                        "000_d0030_a020_SCST1  30.00/020/045/070/0.50 1 1.00e-01 90 0.20 1 "
                        "2.00e-01 40 0.10 1 3.00e-01 70 0.30 1 -1 0, tp=5.20\n";
  files.Answer(input.string());
  EXPECT_EQ(layer.SaveCapResultsToInput(), 0);
  EXPECT_EQ(GmapSlurp(input),
            "# Input file for qzCAP\n000_d0030_a020_SCST1, 30.00 1 -1 0 1 0 1 0 0 5.2 0.0\n");

  // A bootstrap list: the title, then the rows holding all four keys.
  const fs::path boot = root / "CAP_Boot_list.txt";
  std::ofstream(boot) << "Bootstrap of the event\nFM 30 60 40 Mw 4.3 ms 0.1 t=80\n"
                         "FM 31 61 41 Mw 4.2 ms 0.2\nFM 29 59 39 Mw 4.4 ms 0.3 t=70\n";
  QZ_MultiVarObj t;
  ASSERT_EQ(ReadCapBootstrapList(boot.string(), &t), 1);
  ASSERT_EQ(t.dataRowCount, 2);
  EXPECT_EQ(t.header[0], "Bootstrap of the event");
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][1], 29);
  EXPECT_DOUBLE_EQ(t.GetColumns()[4][1], 4.4);
  EXPECT_DOUBLE_EQ(t.GetColumns()[6][1], 70);
  QZ_MultiVarObj untouched;
  EXPECT_EQ(ReadCapBootstrapList((root / "none.txt").string(), &untouched), 0);
  EXPECT_EQ(untouched.dataRowCount, 0);

  // The trapezoid of rise 0.2 s and duration 0.5 s at 0.1 s and its integral.
  QZ_MultiVarObj src;
  ASSERT_EQ(layer.SourceFunctionTable(&src, 0.1, 0.2, 0.5), 1);
  const double want[7] = {0, 0.1, 0.2, 0.2, 0.2, 0.2, 0.1};
  ASSERT_EQ(src.dataRowCount, 7);
  double sum = 0;
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(src.GetColumns()[0][i], 0.1 * i, 1e-12);
    EXPECT_NEAR(src.GetColumns()[1][i], want[i], 1e-12);
    sum += want[i];
    EXPECT_NEAR(src.GetColumns()[2][i], sum, 1e-12);
  }
}

// The second plane and the P and T axes of the result pages against the
// moment tensor itself (north, east, down): T and P are the eigenvectors of
// the largest and the smallest eigenvalue, the second plane's normal is the
// first plane's slip; azimuths lie in [0, 360), plunges in [0, 90].
TEST(CapResultLines, AxesAndSecondPlaneAgainstTheMomentTensor) {
  const double d2r = 3.14159265358979323846 / 180.0;
  auto normalOf = [&](double s, double d) {
    return Eigen::Vector3d(-std::sin(d * d2r) * std::sin(s * d2r),
                           std::sin(d * d2r) * std::cos(s * d2r), -std::cos(d * d2r));
  };
  auto slipOf = [&](double s, double d, double r) {
    return Eigen::Vector3d(std::cos(r * d2r) * std::cos(s * d2r) +
                               std::cos(d * d2r) * std::sin(r * d2r) * std::sin(s * d2r),
                           std::cos(r * d2r) * std::sin(s * d2r) -
                               std::cos(d * d2r) * std::sin(r * d2r) * std::cos(s * d2r),
                           -std::sin(d * d2r) * std::sin(r * d2r));
  };
  auto axisOf = [&](double az, double pl) {
    return Eigen::Vector3d(std::cos(pl * d2r) * std::cos(az * d2r),
                           std::cos(pl * d2r) * std::sin(az * d2r), std::sin(pl * d2r));
  };
  int mechanisms = 0;
  for (double s = 0; s < 360; s += 37)
    for (double d = 10; d <= 90; d += 20)
      for (double r = -170; r <= 180; r += 50) {
        SCOPED_TRACE(testing::Message() << s << "/" << d << "/" << r);
        QZ_CapBest b;
        b.strike = float(s), b.dip = float(d), b.rake = float(r);
        CapPlanesAndAxes(b);
        double M[3][3];
        BuildMomentTensor(0, 0, s, d, r, M);
        Eigen::Matrix3d m;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) m(i, j) = M[i][j];
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(m);
        const Eigen::Vector3d p = eig.eigenvectors().col(0), t = eig.eigenvectors().col(2);
        for (float az : {b.pAz, b.tAz}) {
          EXPECT_GE(az, 0.0f);
          EXPECT_LT(az, 360.0f);
        }
        for (float pl : {b.pPl, b.tPl}) {
          EXPECT_GE(pl, -1e-3f);
          EXPECT_LE(pl, 90.0f + 1e-3f);
        }
        EXPECT_NEAR(std::fabs(axisOf(b.tAz, b.tPl).dot(t)), 1.0, 2e-4);
        EXPECT_NEAR(std::fabs(axisOf(b.pAz, b.pPl).dot(p)), 1.0, 2e-4);
        EXPECT_NEAR(std::fabs(normalOf(b.strike2, b.dip2).dot(slipOf(s, d, r))), 1.0, 2e-4);
        EXPECT_NEAR(std::fabs(slipOf(b.strike2, b.dip2, b.rake2).dot(normalOf(s, d))), 1.0, 2e-4);
        ++mechanisms;
      }
  EXPECT_EQ(mechanisms, 10 * 5 * 8);
}

// Recordings of the samples into the SAC folder with their phase file: a
// mini-SEED volume and a WIN32 event file, their high-gain channels kept by
// the channel mask of the quick inversion (3) and dropped by the broadband
// one (1); every written file carries the event and its distance.
TEST_F(GmapEarthTest, RecordingsIntoTheSacFolder) {
  platform::LogRecorder quiet;
  const fs::path samples = fs::path(LV_TEST_DATA).parent_path().parent_path() / "samples";
  const fs::path event = root / "ev", sacs = event / "SAC_ORG";
  fs::create_directories(sacs);
  std::ofstream(event / "phase.txt") << "2026 3 14 5 21 30.0 36.1 140.1 45.0 4.2\n";
  layer.header.rows[23].kind = sacs.string() + "/";
  for (const char* name : {"event.mseed", "D20260314052130.evt"}) {
    SCOPED_TRACE(name);
    fs::remove_all(sacs);
    fs::create_directories(sacs);
    // The event file's channel table lies beside it.
    for (const auto& e : fs::directory_iterator(samples / "waveform"))
      if (e.path().stem() == fs::path(name).stem() && e.path().extension() != ".txt")
        fs::copy_file(e.path(), event / e.path().filename(), fs::copy_options::skip_existing);
    EXPECT_EQ(layer.AddWaveFile((event / name).string(), 1, 1), 0);
    EXPECT_TRUE(fs::is_empty(sacs));
    const int stations = layer.AddWaveFile((event / name).string(), 3, 1);
    EXPECT_GE(stations, 1);
    int files = 0;
    for (const auto& e : fs::directory_iterator(sacs)) {
      ++files;
      QZ_SacHeader h{};
      ASSERT_EQ(SacReadHeader(e.path().c_str(), &h), 1) << e.path();
      EXPECT_FLOAT_EQ(h.evla, 36.1f);
      EXPECT_FLOAT_EQ(h.evdp, 45.0f);
      EXPECT_FLOAT_EQ(h.user0, 4.2f);
      EXPECT_GT(h.dist, 0);
      EXPECT_GT(h.t5, 0);
      EXPECT_EQ(e.path().filename().string().rfind("2026_03_14_05_21_30000_d", 0), 0u) << e.path();
    }
    EXPECT_EQ(files / 3, stations);
    EXPECT_FLOAT_EQ(layer.eventMagnitude, 4.2f);
    EXPECT_FLOAT_EQ(float(layer.GetOptionRow(14)->value2), -1.0f);
  }
}
