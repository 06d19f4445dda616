// The model texts and state files of the pore-pressure solutions: what they
// set, what they refuse, and the series and tables they fill.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/MultiVar.h"
#include "maplayers/Model.h"
#include "porepressure/PorePress1D.h"
#include "porepressure/PorePress2D.h"
#include "rockphysics/RockFluid.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string Sample(const char* name) {
  return (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / name).string();
}

}  // namespace

TEST(PorePressReaders, SampleModelTextSetsEveryField) {
  QZ_RockFluidSet rf;
  QZ_Running run;
  QZ_PorePress1D s(&rf, &run);
  ASSERT_EQ(s.ReadModelFile(Sample("samples/pore_pressure_1d.fq").c_str()), 1) << s.LastError();
  EXPECT_DOUBLE_EQ(s.params.gravity, 9.81);
  EXPECT_DOUBLE_EQ(rf.porosity, 0.1);
  EXPECT_NEAR(rf.permeability, 1e-13, 1e-25);
  EXPECT_FLOAT_EQ(float(s.D), 0.05f);
  EXPECT_NEAR(rf.Ks, 36e9, 1);
  EXPECT_NEAR(rf.Ku, 14e9, 1);
  EXPECT_DOUBLE_EQ(rf.wetting.viscosity, 0.001);
  // "chi=" and "eta=" are two parameters.
  EXPECT_DOUBLE_EQ(rf.vgChi, 1.89);
  EXPECT_DOUBLE_EQ(rf.vgEta, 0.5);
  EXPECT_EQ(rf.relPermModel, 0);
  EXPECT_EQ(s.n, 101);
  EXPECT_DOUBLE_EQ(s.Z(0), -1000);
  EXPECT_EQ(s.ends[0].alpha, 1);
  EXPECT_EQ(s.ends[1].beta, 1);
  EXPECT_EQ(s.ends[1].gamma, 1e6);
  EXPECT_EQ(run.timeUnit, 1);
  EXPECT_FLOAT_EQ(run.T, 2);
  EXPECT_DOUBLE_EQ(run.eps, 1e-6);
  EXPECT_EQ(s.timeDisplay[1], 1);
}

TEST(PorePressReaders, ModelTextsThatCannotBuildAGridAreRefused) {
  QTemporaryDir dir;
  const std::string text = ReadAll(Sample("samples/pore_pressure_1d.fq"));
  struct Case {
    const char* what;
    std::string body;
    int expected;
  } cases[] = {
      {"ends before the grid", text.substr(0, text.find("</pore-fluid>")), 0},
      {"1502 nodes",
       [&] {
         std::string t = text;
         t.replace(t.find("ng=101"), 6, "ng=1502");
         return t;
       }(),
       0},
      {"one node",
       [&] {
         std::string t = text;
         t.replace(t.find("ng=101"), 6, "ng=1");
         return t;
       }(),
       0},
      {"ends after the grid: defaults stay", text.substr(0, text.find("</geometry>")), 1},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir.filePath("m.fq").toStdString();
    WriteAll(path, c.body);
    QZ_RockFluidSet rf;
    QZ_Running run;
    QZ_PorePress1D s(&rf, &run);
    EXPECT_EQ(s.ReadModelFile(path.c_str()), c.expected) << c.what;
    if (!c.expected) EXPECT_FALSE(s.LastError().empty()) << c.what;
  }
  QZ_RockFluidSet rf;
  QZ_Running run;
  QZ_PorePress1D s(&rf, &run);
  EXPECT_EQ(s.ReadModelFile(dir.filePath("absent.fq").toStdString().c_str()), 0);
}

TEST(PorePressReaders, StateFilesStoreAndCheckTheNodeCount) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("s.bin").toStdString();
  QZ_RockFluidSet rf;
  QZ_Running run;
  QZ_PorePress1D a(&rf, &run), b(&rf, &run), c(&rf, &run);
  ASSERT_EQ(a.InitGrid(-1, 0, 11, 1.0f), 1);
  ASSERT_EQ(b.InitGrid(-1, 0, 11, 1.0f), 1);
  ASSERT_EQ(c.InitGrid(-1, 0, 12, 1.0f), 1);
  for (int i = 0; i < a.n; ++i) a.p[i] = i * 1.5;
  ASSERT_TRUE(a.SaveState(path.c_str(), 42.0));
  EXPECT_EQ(ReadAll(path).size(), 8u + 11 * 8 + 16);
  double t = 0;
  ASSERT_TRUE(b.LoadState(path.c_str(), t));
  EXPECT_EQ(t, 42.0);
  EXPECT_EQ(b.p, a.p);
  // Another node count: refused, nothing changed.
  std::vector<double> before = c.p;
  t = 0;
  EXPECT_FALSE(c.LoadState(path.c_str(), t));
  EXPECT_EQ(c.p, before);
  EXPECT_EQ(t, 0.0);
  // A file without the count is accepted when its size fits; a short one not.
  std::string bytes = ReadAll(path);
  WriteAll(path, bytes.substr(0, bytes.size() - 16));
  EXPECT_TRUE(b.LoadState(path.c_str(), t));
  WriteAll(path, bytes.substr(0, bytes.size() - 24));
  EXPECT_FALSE(b.LoadState(path.c_str(), t));
}

TEST(PorePressReaders, SeriesFilesAndTables) {
  QTemporaryDir dir;
  QZ_RockFluidSet rf;
  QZ_Running run;
  QZ_PorePress1D s(&rf, &run);
  const std::string model = dir.filePath("case1.fq").toStdString();
  WriteAll(model, ReadAll(Sample("samples/pore_pressure_1d.fq")));
  ASSERT_EQ(s.ReadModelFile(model.c_str()), 1);
  s.SetUpOutputs();
  s.SetBoundary(1, 0, 1, 1e6f);
  EXPECT_EQ(s.WriteSeries(0), 3);
  ASSERT_EQ(s.Advance(0.01, 0.05), 0);
  EXPECT_EQ(s.WriteSeries(1), 3);
  EXPECT_EQ(s.WriteSeries(2), 3);
  // Two frames: 8-byte time and 201 floats each.
  EXPECT_EQ(ReadAll(model + "_P_L.dat").size(), 2u * (8 + 101 * 4));
  EXPECT_EQ(ReadAll(model + "_Qw.dat").size(), 2u * (8 + 101 * 4));

  // Time series: T 720 days, rows every 7.2 days, the table's room respected.
  QZ_MultiVarObj table;
  ASSERT_EQ(table.Allocate(4, 50), 1);
  run.T = 720;
  run.dt = 10;
  s.TimeSeriesAtDepths("-300, -100, +=100", &table, true);
  EXPECT_EQ(table.GetColumnCount(), 4);
  EXPECT_EQ(table.vars[0].count, std::min(99, table.GetRowCapacity()));  // T/7.2 - 1 rows at most
  EXPECT_NEAR(table.Column(0)[0], 7.2, 1e-4);
  EXPECT_NEAR(table.Column(0)[1], 14.4, 1e-4);
  EXPECT_LT(table.Column(1)[49], table.Column(3)[49]);  // nearer the surface, higher

  // Profiles at times: one column per time after the depths.
  QZ_MultiVarObj prof;
  ASSERT_EQ(prof.Allocate(5, 30), 1);
  s.ProfilesAtTimes("-1000, 0, +=100", "1, 3, +=1", &prof);
  EXPECT_EQ(prof.GetColumnCount(), 4);
  EXPECT_EQ(prof.vars[1].name, "P(t=1)");

  // The pressure-front search refuses a threshold that never ends it.
  QZ_RadialFlowRecord rec;
  QZ_MultiVarObj front;
  EXPECT_EQ(PressureFrontRadius(rec, 0.1f, 1e-9f, 1e-9f, "1, 10, +=1", &front, 0.0f), 0);
  rec.t = 86400;
  EXPECT_EQ(PressureFrontRadius(rec, 0.1f, 1e-9f, 1e-9f, "1, 3, +=1", &front, 1e30f), 1);
  EXPECT_DOUBLE_EQ(front.Column(2)[0], 0.1);
}

TEST(PorePressReaders, GridModelTextOfTheSection) {
  QZ_Running run;
  QZ_PorePress2D s(0, &run);
  ASSERT_EQ(s.ReadGridModel(Sample("tests/fuzz/corpus/porepressure/grid.txt").c_str()), 1)
      << s.LastError();
  EXPECT_EQ(s.nx, 4);  // listed coordinates up to the '[' line
  EXPECT_EQ(s.ny, 6);  // the '[' line was consumed, not read as Y-GRID
  EXPECT_DOUBLE_EQ(s.GetModel()->xAxis[2], 600);
  EXPECT_DOUBLE_EQ(s.D, 0.2);
  EXPECT_DOUBLE_EQ(s.P()[1][5], 1e6);  // the polygon zone
  // Top face: held at 5 MPa from x = 0 to 1000 by the ':' line.
  EXPECT_DOUBLE_EQ(s.faces[3][1].gamma, 5e6);
  EXPECT_DOUBLE_EQ(s.faces[3][1].beta, 1);
  // Bottom: a Gaussian of 1 MPa at 500 m, width 200 m over the whole face.
  EXPECT_NEAR(s.faces[2][2].gamma, 1e6 * std::exp(-0.25), 1);
  EXPECT_EQ(run.timeUnit, 3);
  EXPECT_DOUBLE_EQ(run.dt, 0.5);

  QTemporaryDir dir;
  const std::string bad = dir.filePath("g.txt").toStdString();
  WriteAll(bad, "SORVIK_V2000.1\nT\nx\nx\nx\nX-RANGE=0 1\nY-RANGE=0 1\nX-GRID=5000\nY-GRID=5\n");
  EXPECT_EQ(s.ReadGridModel(bad.c_str()), 0);
  WriteAll(bad, "not a grid\n");
  EXPECT_EQ(s.ReadGridModel(bad.c_str()), 0);
}

TEST(PorePressReaders, LemSeriesOfTheSection) {
  QTemporaryDir dir;
  const std::string model = dir.filePath("sect.txt").toStdString();
  WriteAll(model, ReadAll(Sample("tests/fuzz/corpus/porepressure/grid.txt")));
  QZ_Running run;
  QZ_PorePress2D s(0, &run);
  ASSERT_EQ(s.ReadGridModel(model.c_str()), 1);
  EXPECT_EQ(s.WriteLemSeries(1), 0);  // nothing open yet
  EXPECT_EQ(s.WriteLemSeries(0), 3);
  ASSERT_EQ(s.AdvanceAndRefresh(0.5, 0, 1.0), 0);
  EXPECT_EQ(s.WriteLemSeries(1), 3);
  EXPECT_EQ(s.WriteLemSeries(2), 1);
  // Named after the model path without its extension; header, then two
  // frames of an 8-byte time and 4 x 6 doubles.
  const std::string lem = ReadAll(dir.filePath("sect-var00.lem").toStdString());
  ASSERT_GT(lem.size(), 2u * (8 + 24 * 8));
  const std::size_t header = lem.size() - 2 * (8 + 24 * 8);
  double t0 = 0, t1 = 0;
  std::memcpy(&t0, lem.data() + header, 8);
  std::memcpy(&t1, lem.data() + header + 8 + 24 * 8, 8);
  EXPECT_EQ(t0, t1);  // the owner moves the clock, not the advance
  EXPECT_TRUE(QFile::exists(dir.filePath("sect-var02.lem")));
}

TEST(PorePressReaders, SnapshotAndMonteCarloTables) {
  QZ_RockFluidSet rf;
  QZ_Running run;
  QZ_PorePress1D s(&rf, &run);
  ASSERT_EQ(s.InitGrid(-100, 0, 11, 1.0f), 1);
  s.SetUpOutputs();
  s.SetBoundary(1, 0, 1, 1.0f);
  // 30 stored snapshots at t = 1 .. 30: at most 20 time columns are written.
  for (int k = 1; k <= 30; ++k) {
    run.currentTime = float(k);
    ASSERT_EQ(s.Advance(0.01, 0.01), 0);
    s.StoreSnapshot();
  }
  QZ_MultiVarObj table;
  ASSERT_EQ(table.Allocate(30, 20), 1);
  s.SnapshotTable(&table, 0.5f, 100.0f, 1.0f);
  EXPECT_EQ(table.GetColumnCount(), 21);
  EXPECT_EQ(table.vars[1].name, "P_L(t= 1.0day)");
  // No snapshot at or after t0: column 0 only; a table with little room is
  // filled only as far as it goes.
  s.SnapshotTable(&table, 50.0f, 100.0f, 1.0f);
  EXPECT_EQ(table.GetColumnCount(), 1);
  QZ_MultiVarObj small;
  ASSERT_EQ(small.Allocate(4, 20), 1);
  s.SnapshotTable(&small, 0.5f, 100.0f, 1.0f);
  EXPECT_LE(small.GetColumnCount(), small.GetColumnCapacity());

  // Monte-Carlo: D varies per trial and is restored afterwards.
  const double D0 = s.D;
  QZ_MultiVarObj mc;
  s.MonteCarloDiffusivity(0.05f, "-50, -30, +=10", nullptr, 8, &mc);
  EXPECT_EQ(mc.GetColumnCount(), 5);
  EXPECT_DOUBLE_EQ(s.D, D0);
  double lo = 1e30, hi = 0;
  for (int i = 0; i < 8; ++i)
    lo = std::min(lo, mc.Column(1)[i]), hi = std::max(hi, mc.Column(1)[i]);
  EXPECT_LT(lo, hi);
}
