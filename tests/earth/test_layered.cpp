// The layered model: built-in models, the velocity-model text file in both
// directions and the two model plots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "earth/LayeredEarth.h"
#include "platform/MessageRecorder.h"

namespace {

namespace fs = std::filesystem;

// Exercises the layered model through its text file, built-in profiles and plots. TempDir gives a
// test a scratch folder, whose File method turns literal text into a path that ReadModelFile can
// open. Built-in models serve as known data: they are loaded, written out, read back into a second
// object, and plotted into a QZ_MultiVarObj whose columns are checked by row. Throughout,
// layerCount leaves out the half-space, which sits at layers[layerCount].
struct TempDir {
  fs::path path;
  TempDir() {
    // The name depends on the process alone, so two TempDir objects alive at once in one process
    // would share the folder, and the first one destroyed would delete the other's files.
    path = fs::temp_directory_path() / ("lv_layered_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string File(const std::string& name, const std::string& text) const {
    const std::string p = (path / name).string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. An existing file of the same name is replaced.
    std::ofstream(p) << text;
    return p;
  }
};

}  // namespace

TEST(LayeredModel, NewObject) {
  QZ_Earth_LayEHS m(30e9, 30e9);
  EXPECT_EQ(m.GetModelType(), 2);
  EXPECT_EQ(m.name, "LEHS");
  EXPECT_EQ(m.density, 3000.0);
  EXPECT_EQ(m.layerCount, 1);
  EXPECT_EQ(m.componentCount, 34);
  EXPECT_EQ(m.componentName[0], "ss_uz");
  // Strike-slip and dip-slip take ten places each, so 19 is the last dip-slip term; 33 ends the
  // opening terms.
  EXPECT_EQ(m.componentName[19], "ds_duz/dr");
  EXPECT_EQ(m.componentName[33], "op_duz/dr");
  EXPECT_EQ(m.componentUnit[28], "m");
  // Place 28 is still a displacement, in metres; from 29 on the opening terms are strains and a
  // slope, without unit.
  EXPECT_EQ(m.componentUnit[29], "");
  EXPECT_EQ(m.Describe(0), "LEHS: \n");
  EXPECT_FALSE(m.HasTables());
  // Without tables the layer lookup answers the model's own constants.
  QZ_EarthLayer l;
  m.GetLayerAtDepth(5.0, l);
  EXPECT_EQ(l.mu, 30e9);
  EXPECT_EQ(l.lambda, 30e9);
}

TEST(LayeredModel, BuiltInModels) {
  // One object takes all the models in turn, so each load must fully replace the last. Going from
  // 25 layers down to 6, for example, must not leave old thicknesses or depths behind.
  QZ_Earth_LayEHS m(30e9, 30e9);
  struct Case {
    void (QZ_Earth_LayEHS::*load)();
    const char* name;
    int n;
    double topOfLast, vpFirst;
  } cases[] = {
      {&QZ_Earth_LayEHS::SetModelFourLayer, "4LAYERS: A typical 4-Layer model", 5, 80, 5.68},
      {&QZ_Earth_LayEHS::SetModelScMean, "SCMEAN: Sichuan Average", 7, 40, 5.80},
      {&QZ_Earth_LayEHS::SetModelCtSc, "ctSC: Central Sichuan Basin", 25, 50, 5.22},
      {&QZ_Earth_LayEHS::SetModelDxMean, "DXMEAN: Dianxi Average", 6, 40, 4.88},
      {&QZ_Earth_LayEHS::SetModelIasp91, "IASPE91: IASPEI91 earth model", 21, 958, 5.8},
  };
  for (const Case& c : cases) {
    (m.*c.load)();
    EXPECT_EQ(m.name, c.name);
    ASSERT_EQ(m.layerCount, c.n) << c.name;
    // Index n is valid although layerCount is n: it is the half-space record, whose zero thickness
    // means it has no bottom.
    EXPECT_EQ(m.layers[c.n].topDepth, c.topOfLast) << c.name;
    EXPECT_EQ(m.layers[c.n].thickness, 0.0) << c.name;
    EXPECT_EQ(m.layers[0].vp[0], c.vpFirst) << c.name;
    for (int i = 0; i < c.n; ++i) {
      EXPECT_DOUBLE_EQ(m.layers[i].thickness, m.layers[i + 1].topDepth - m.layers[i].topDepth);
      EXPECT_EQ(m.layers[i].Alfa, 1.0);
      EXPECT_EQ(m.layers[i].lambda, 30e9);  // from the model's constants
    }
  }
  // Single-value models copy the layer value to the top and bottom values.
  m.SetModelScMean();
  // Shear velocity is derived here as vp/1.73, about 3.439 for 5.95. Slots 0, 1 and 2 of a
  // property are its top, bottom and layer values.
  EXPECT_DOUBLE_EQ(m.layers[3].vs[0], 5.95 / 1.73);
  EXPECT_EQ(m.layers[3].vp[1], m.layers[3].vp[2]);
  EXPECT_EQ(m.layers[3].qs[0], 800);
  m.SetModelFourLayer();
  EXPECT_EQ(m.layers[2].Eta_m, 1e19);
  m.SetModelCtSc();
  EXPECT_DOUBLE_EQ(m.layers[4].density[2], 2.7);
  EXPECT_EQ(m.layers[25].qp[2], 1100);
  // IASP91 has gradient layers; the layer value is the mean.
  m.SetModelIasp91();
  EXPECT_EQ(m.layers[5].vs[1], 4.518);
  EXPECT_EQ(m.layers[6].vs[0], 4.522);
  EXPECT_DOUBLE_EQ(m.layers[2].vp[2], (8.04 + 8.045) * 0.5);
  EXPECT_EQ(m.layers[7].qp[1], 1000);
  EXPECT_EQ(m.layers[7].qs[0], 800);
  float vpMax, vFast, vSlow;
  m.GetVelocityRange(vpMax, vFast, vSlow);
  EXPECT_FLOAT_EQ(vpMax, 11.396f);
  // The factor is applied in double precision and rounded to float once, giving about 2.688 here
  // and 2.016 for the slow value.
  EXPECT_FLOAT_EQ(vFast, static_cast<float>(0.8 * 3.36));
  EXPECT_FLOAT_EQ(vSlow, static_cast<float>(0.6 * 3.36));
}

TEST(LayeredModel, ReadModelFileFormats) {
  TempDir dir;
  QZ_Earth_LayEHS m(30e9, 30e9);
  // format 1 (top depths) when no "ormat=" is given; short rows take defaults
  const std::string p1 = dir.File("crust.vel",
                                  "! test model\n V_Love=3.7 V_Rayl=3.3\nsurface_elevation=120\n"
                                  "number of layers=3\n! comment between\n"
                                  "0.0 5.5 3.2 2.6 700 400 1e18 2e18 0.5\n"
                                  "12.0 6.1\n"
                                  "30.0 8.0 4.5 3.3 1200 900\n");
  // The count in the file includes the half-space, so three rows give layerCount 2. Thicknesses
  // come from successive tops: 12 - 0 = 12 and 30 - 12 = 18.
  ASSERT_EQ(m.ReadModelFile(p1), 1);
  EXPECT_EQ(m.name, "crust");
  EXPECT_FLOAT_EQ(m.vLove, 3.7f);
  EXPECT_FLOAT_EQ(m.vRayleigh, 3.3f);
  EXPECT_FLOAT_EQ(m.surfaceElevation, 120.0f);
  ASSERT_EQ(m.layerCount, 2);
  EXPECT_EQ(m.layers[0].thickness, 12.0);
  // Column seven is Eta_k and column eight Eta_m; the two different values catch a swap.
  EXPECT_EQ(m.layers[0].Eta_k, 1e18);
  EXPECT_EQ(m.layers[0].Eta_m, 2e18);
  EXPECT_EQ(m.layers[0].Alfa, 0.5);
  const QZ_EarthLayer& l = m.layers[1];
  EXPECT_EQ(l.thickness, 18.0);
  // The row "12.0 6.1" stops after vp, so vs becomes 6.1/1.73, about 3.526, and the later columns
  // take the fixed defaults checked below.
  EXPECT_DOUBLE_EQ(l.vs[2], 6.1 / 1.73);
  EXPECT_EQ(l.density[2], 2.75);
  EXPECT_EQ(l.qp[2], 1000);
  EXPECT_EQ(l.qs[2], 800);
  EXPECT_EQ(l.Eta_k, 0.0);
  EXPECT_EQ(l.Alfa, 1.0);
  EXPECT_EQ(l.vp[0], 6.1);
  EXPECT_EQ(m.layers[2].thickness, 10.0);  // format 1: the half-space always 10
  EXPECT_EQ(m.layers[2].Eta_k, 0.0);

  // format 2 (thicknesses); one row: only the half-space
  const std::string p2 = dir.File("a.vl", "layers=1 format=2\n 7.5 8.1 4.6 3.3 1000 900 0 0 1\n");
  ASSERT_EQ(m.ReadModelFile(p2), 1);
  EXPECT_EQ(m.layerCount, 0);
  // In format 2 the first column is kept as the thickness, even for the half-space.
  EXPECT_EQ(m.layers[0].thickness, 7.5);
  EXPECT_EQ(m.name, "");  // file name of four characters or fewer

  // no layer-count line: 0 with an empty model
  const std::string p3 = dir.File("bad.vel", "just a comment\nand another\n");
  EXPECT_EQ(m.ReadModelFile(p3), 0);
  EXPECT_EQ(m.layerCount, 0);
  EXPECT_EQ(m.surfaceElevation, 0.0f);
  EXPECT_EQ(m.ReadModelFile((dir.path / "missing.vel").string()), 0);
}

TEST(LayeredModel, WriteAndReadBackBuiltIns) {
  TempDir dir;
  // Every built-in model must survive the text file, including the gradient layers of the last
  // one, for which only the layer values are compared.
  for (int which = 0; which < 5; ++which) {
    QZ_Earth_LayEHS a(30e9, 30e9), b(30e9, 30e9);
    void (QZ_Earth_LayEHS::*loads[5])() = {
        &QZ_Earth_LayEHS::SetModelFourLayer, &QZ_Earth_LayEHS::SetModelScMean,
        &QZ_Earth_LayEHS::SetModelCtSc, &QZ_Earth_LayEHS::SetModelDxMean,
        &QZ_Earth_LayEHS::SetModelIasp91};
    (a.*loads[which])();
    const std::string p = (dir.path / "model.vel").string();
    ASSERT_EQ(a.WriteModelFile(p), 1);
    ASSERT_EQ(b.ReadModelFile(p), 1);
    // The name comes from the file name without its extension, so the built-in title is not
    // carried over.
    EXPECT_EQ(b.name, "model");
    ASSERT_EQ(b.layerCount, a.layerCount);
    for (int i = 0; i <= a.layerCount; ++i) {
      EXPECT_NEAR(b.layers[i].topDepth, a.layers[i].topDepth, 1e-9) << which << " " << i;
      // 5e-5 is the largest error of rounding to four decimals, so writing fewer digits would
      // break this.
      EXPECT_NEAR(b.layers[i].vp[2], a.layers[i].vp[2], 5e-5);
      EXPECT_NEAR(b.layers[i].vs[2], a.layers[i].vs[2], 5e-5);
      EXPECT_NEAR(b.layers[i].density[2], a.layers[i].density[2], 5e-5);
      EXPECT_EQ(b.layers[i].qp[2], a.layers[i].qp[2]);
      EXPECT_EQ(b.layers[i].qs[2], a.layers[i].qs[2]);
    }
    // A format 1 file would give 10 here, so the writer has to keep the half-space thickness by
    // another format.
    EXPECT_EQ(b.layers[b.layerCount].thickness, 0.0);
  }
  QZ_Earth_LayEHS a(30e9, 30e9);
  // Missing parent folders are not created; the write reports failure.
  EXPECT_EQ(a.WriteModelFile((dir.path / "no" / "such" / "folder.vel").string()), 0);
}

TEST(LayeredModel, ModelPlots) {
  QZ_Earth_LayEHS m(30e9, 30e9);
  QZ_MultiVarObj t;
  m.SetModelIasp91();
  ASSERT_EQ(m.PlotModel(t), 1);
  EXPECT_EQ(t.columnCount, 8);
  double** c = t.GetColumns();
  // Each record fills two rows, top and bottom, so record i sits at rows 2i and 2i + 1. The
  // half-space, record 21, therefore ends at row 43.
  EXPECT_EQ(c[0][4], 35.0);    // record 2 top
  EXPECT_EQ(c[0][5], 77.0);    // record 2 bottom
  EXPECT_EQ(c[1][4], 8.04);    // gradient: top value
  EXPECT_EQ(c[1][5], 8.045);   //           bottom value
  EXPECT_EQ(c[0][43], 968.0);  // half-space: top + 10
  // Two-way vertical time to the bottom of the first layer: 2 * 20 km / 5.8 km/s, about 6.9 s.
  EXPECT_FLOAT_EQ(static_cast<float>(c[7][1]), static_cast<float>(2.0 * 20 / 5.8));
  EXPECT_EQ(t.header[0], "Model: IASPE91: IASPEI91 earth model");
  EXPECT_EQ(t.GetVariables()[3].name, "Vp/fVs");

  m.SetModelFourLayer();
  ASSERT_EQ(m.PlotModel(t), 1);
  EXPECT_EQ(c = t.GetColumns(), t.GetColumns());
  EXPECT_EQ(t.GetColumns()[1][2], t.GetColumns()[1][3]);  // steps, not gradients

  // Refined profile: 2 rows per km down to 958 km, none for the half-space.
  m.SetModelIasp91();
  ASSERT_EQ(m.RefineBySpline(t, 3, 0), 1);
  EXPECT_EQ(t.columnCount, 11);
  EXPECT_EQ(t.GetVariables()[0].count, 1916);
  EXPECT_EQ(t.header[0], "Refined by spline(3, 0): IASPE91: IASPEI91 earth model");
  c = t.GetColumns();
  // Rows start at depth 0 and lie 0.5 km apart, so the last of 1916 is at 1915 * 0.5 = 957.5 and
  // the bottom depth itself has no row.
  EXPECT_NEAR(c[0][1915], 957.5, 1e-4);
  // The layer from 35 to 77 km spans 84 rows, so row 71 is one step down the gradient, about
  // 8.04006. The tolerance is far smaller than that step of 6e-5.
  EXPECT_NEAR(c[6][71], 8.04 + 1 * (8.045 - 8.04) / 84, 1e-6);  // unsmoothed copy, row 70 = 35 km
  EXPECT_EQ(c[1][0], c[6][0]);                                  // smoothing keeps the end values
}

TEST(LayeredModel, HalfSpacePlotAndTableReuse) {
  QZ_Earth_EHS m(30e9, 30e9, 3000);
  QZ_MultiVarObj t;
  t.Allocate(4, 10);
  t.GetColumns()[2][50] = 7.0;  // stale value in the caller's block
  ASSERT_EQ(m.PlotModel(t), 1);
  EXPECT_EQ(t.columnCount, 4);
  double** c = t.GetColumns();
  EXPECT_EQ(c[0][9], 90000.0);
  EXPECT_DOUBLE_EQ(c[1][0], std::sqrt(90e9 / 3000));
  EXPECT_DOUBLE_EQ(c[3][5], std::sqrt(3.0));
  EXPECT_EQ(c[2][50], 0.0);  // the block was cleared
  EXPECT_EQ(t.header[0], "Model: ");
  EXPECT_EQ(t.GetVariables()[0].name, "Dep");
  QZ_MultiVarObj none;
  // The homogeneous model needs a table allocated by the caller, unlike the layered one, which
  // filled a fresh object in the test above.
  EXPECT_EQ(m.PlotModel(none), 0);  // no table to write into
  EXPECT_EQ(m.RefineBySpline(t, 3, 0), 0);
}

TEST(LayeredModel, HostileModelFilesLeaveTheModelOrAreBounded) {
  TempDir dir;
  // Refused files: the four-layer model read before stays.
  const char* refused[] = {
      "no count line at all\n",
      "number of layers=0\n",
      "number of layers=-5\n",
      "number of layers=2147483647\n1 2 3\n",
      "number of layers=100001\n1 2 3\n",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    // A new object per text keeps one refused file from hiding what another did to the model.
    QZ_Earth_LayEHS m(30e9, 30e9);
    m.SetModelFourLayer();
    const int layers = m.layerCount;
    const std::string name = m.name;
    EXPECT_EQ(m.ReadModelFile(dir.File("bad.vel", text)), 0);
    EXPECT_EQ(m.layerCount, layers);
    EXPECT_EQ(m.name, name);
  }
  // Read, but too thick to refine in 0.5 km rows: refused with a message,
  // the table untouched.
  const struct {
    // Kept as text because the reader itself must accept "inf" and "nan". At two rows per km, 2e5
    // would need 400000 rows, while 30 needs 60.
    const char* thickness;
    bool refines;
  } cases[] = {{"1e308", false}, {"inf", false},   {"2e5", false},
               {"nan", true},    {"-1e308", true}, {"30", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.thickness);
    QZ_Earth_LayEHS m(30e9, 30e9);
    const std::string text =
        std::string("number of layers=2 format=2\n") + c.thickness + " 6 3.5 2.7\n10 8 4.5 3.3\n";
    ASSERT_EQ(m.ReadModelFile(dir.File("thick.vel", text)), 1);
    QZ_MultiVarObj plot, refined;
    // The plain plot writes two rows per record whatever the thickness, so it succeeds even where
    // refining is refused.
    EXPECT_EQ(m.PlotModel(plot), 1);
    // Recording starts after the read and the plot, so a "too thick" message can only come from
    // RefineBySpline.
    platform::MessageRecorder rec;
    EXPECT_EQ(m.RefineBySpline(refined, 4, 2), c.refines ? 1 : 0);
    EXPECT_EQ(rec.Saw("too thick"), !c.refines);
    if (!c.refines) {
      // The refusal has to come before the table is set up, which leaves the fresh object without
      // columns.
      EXPECT_EQ(refined.columnCount, 0);
    }
  }
}
