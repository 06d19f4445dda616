// Mechanism layers as Coulomb sources: the point report, the result tables
// and the grids of the engine add the field of each shown mechanism's fault
// patch, equal to that patch's own field, up to the requested time.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/mech/GmapPsEqmt.h"

namespace {
namespace R = QZ_ResultColumn;

struct SourceFixture {
  QTemporaryDir dir;
  QZ_Coulomb c;
  std::unique_ptr<QZ_GmapPs_EQMT> layer;
  std::vector<QZ_Gmap*> layers;
  SourceFixture() {
    const std::string p = dir.path().toStdString() + "/two_csv.txt";
    std::ofstream(p) << "! CSV formatted file, time zone: 0\n"
                        "2011/03/11 06:00:00, 0.01, 0.02, 8, 6.0, 30, 40, 80\n"
                        "2011/03/12 06:00:00, -0.02, 0.01, 6, 5.5, 120, 85, 175\n";
    layer = std::make_unique<QZ_GmapPs_EQMT>(p, "two");
    layer->ReadFile(0);
    layer->SourceSelection = 1;
    c.geoProj = std::make_unique<QZ_GeoProj>(0.0, 0.0);
    layers = {layer.get()};
    c.mapLayers = &layers;
  }
  // The sum of the patches' own fields at (x, y, z) up to mechanism `upTo`.
  void Expected(float x, float y, float z, std::size_t upTo, QZ_Vector3D& u, double* e) {
    u = QZ_Vector3D(0, 0, 0);
    for (int k = 0; k < 6; ++k) e[k] = 0;
    for (std::size_t i = 0; i < upTo; ++i) {
      QZ_FaultPatch f;
      layer->ContributionPatch(i, *c.geoProj, c.GetEarth()->mu, f);
      f.FieldAtReceiver(x, y, z, u, e, c.GetEarth(), 0);
    }
  }
};

TEST(MechanismSources, PointReportAddsEachPatchUpToTheTime) {
  SourceFixture s;
  ASSERT_EQ(s.layer->mechanisms.size(), 2u);
  const double second = JulianDayOfDate(2011, 3, 12, 6, 0, 0, 0);
  struct Case {
    double time;
    std::size_t contributing;
  } cases[] = {{0, 2}, {second + 1, 2}, {second, 1}, {second - 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.time);
    QZ_Vector3D u, ue;
    double strain[6], stress[6], result[4], e[6];
    s.c.PointReport(3000.0f, -2000.0f, -4000.0f, nullptr, u, strain, stress, result, k.time, 1, "");
    s.Expected(3000.0f, -2000.0f, -4000.0f, k.contributing, ue, e);
    EXPECT_NEAR(u.x, ue.x, 1e-12 + 1e-9 * std::fabs(ue.x));
    EXPECT_NEAR(u.z, ue.z, 1e-12 + 1e-9 * std::fabs(ue.z));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(strain[i], e[i], 1e-15 + 1e-9 * std::fabs(e[i]));
    if (k.contributing > 0) {
      EXPECT_GT(std::fabs(ue.x) + std::fabs(ue.z), 1e-6);
    }
  }
  // Off as a source: nothing is added. A compute flag above 1 adds only on
  // a fresh evaluation; one that goes on from preloaded values (reset off)
  // keeps them as they were.
  struct Flag {
    int selection, reset;
    bool adds;
  } flags[] = {{0, 1, false}, {1, 0, true}, {2, 1, true}, {2, 0, false}};
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.selection * 10 + f.reset);
    s.layer->SourceSelection = f.selection;
    QZ_Vector3D u, ue;
    double strain[6] = {}, stress[6], result[4], e[6];
    s.c.PointReport(3000.0f, -2000.0f, -4000.0f, nullptr, u, strain, stress, result, 0, f.reset,
                    "");
    s.Expected(3000.0f, -2000.0f, -4000.0f, f.adds ? 2 : 0, ue, e);
    EXPECT_NEAR(u.x, ue.x, 1e-12 + 1e-9 * std::fabs(ue.x));
    EXPECT_NEAR(strain[0], e[0], 1e-15 + 1e-9 * std::fabs(e[0]));
  }
}

TEST(MechanismSources, GridNodesGetThePatchField) {
  SourceFixture s;
  constexpr int kRows = 3, kCols = 4;
  std::vector<float> cells(std::size_t(R::Count) * kRows * kCols, 0.0f);
  std::vector<float*> rows(std::size_t(R::Count) * kRows);
  std::vector<float**> grid(R::Count);
  for (int k = 0; k < R::Count; ++k) {
    for (int i = 0; i < kRows; ++i)
      rows[std::size_t(k * kRows + i)] = &cells[(std::size_t(k) * kRows + i) * kCols];
    grid[std::size_t(k)] = &rows[std::size_t(k * kRows)];
  }
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kCols; ++j) {
      grid[R::X][i][j] = -6000.0f + 3000 * j;
      grid[R::Y][i][j] = -3000.0f + 3000 * i;
      grid[R::Z][i][j] = -5000.0f;
    }
  ASSERT_EQ(s.c.ComputeGrid(grid.data(), kRows, kCols, nullptr, 0), 1);
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kCols; ++j) {
      QZ_Vector3D ue;
      double e[6];
      s.Expected(grid[R::X][i][j], grid[R::Y][i][j], -5000.0f, 2, ue, e);
      EXPECT_NEAR(grid[R::Ux][i][j], ue.x, 1e-6 + 1e-5 * std::fabs(ue.x));
      EXPECT_NEAR(grid[R::Uz][i][j], ue.z, 1e-6 + 1e-5 * std::fabs(ue.z));
    }
}

}  // namespace

namespace {

TEST(MechanismStressFit, PlanesRatedInTheRegionalStress) {
  constexpr double d = 3.141592653589793 / 180.0;
  QZ_Coulomb c;
  QZ_MultiVarObj table;
  EXPECT_EQ(c.MechanismStressFit(nullptr, table), 0);
  EXPECT_EQ(table.dataRowCount, 0);
  const float depth0 = c.referenceDepthKm;
  // A thrust at 10 km whose plane 1 (oblique to the axes, so that S2 does
  // not lie in it) slips along the largest shear of the stress there; plane
  // 2 (its auxiliary plane) does not.
  c.referenceDepthKm = 10;
  c.LithostaticStress(2);
  double shear = 0, normal = 0, rp = 0;
  const double st = c.SlipTendencyHydrostatic(c.regional.data(), c.receiver.friction, 50 * d,
                                              35 * d, &shear, &normal, &rp);
  c.referenceDepthKm = depth0;
  c.LithostaticStress(2);
  QZ_EQMT fit, skipped, stop, after;
  fit.SetStrikeDipRake(50 * d, 35 * d, rp);
  if (std::fabs(fit.plane1.strike - 50 * d) > 1e-9) {  // the given plane first
    std::swap(fit.plane1, fit.plane2);
    std::swap(fit.normal1, fit.normal2);
    std::swap(fit.slip1, fit.slip2);
  }
  fit.eventDepthKm = 10;
  fit.eventLongitude = 140;
  fit.Mw = 6;
  skipped.eventState = -1;
  stop.eventState = -2;
  std::vector<QZ_EQMT*> list = {&skipped, &fit, &stop, &after};
  ASSERT_EQ(c.MechanismStressFit(&list, table), 1);
  ASSERT_EQ(table.columnCount, 22);
  double** col = table.GetColumns();
  EXPECT_EQ(col[1][0], 140);
  EXPECT_EQ(col[3][0], 10);
  EXPECT_NEAR(col[8][0], 50, 1e-9);
  EXPECT_NEAR(col[11][0], 0, 1e-6);  // rake misfit
  EXPECT_NEAR(col[12][0], 1, 1e-9);  // tensor correlation
  EXPECT_NEAR(col[13][0], st, 1e-9);
  EXPECT_NEAR(col[14][0], (c.receiver.friction * normal - shear) / c.receiver.friction, 1e-9);
  EXPECT_LT(col[19][0], 1 - 1e-6);
  EXPECT_EQ(col[5][0], 1);
  EXPECT_EQ(col[6][0], col[13][0]);
  EXPECT_NEAR(fit.plane1.strike, 50 * d, 1e-12);  // the better plane stays first
  EXPECT_FLOAT_EQ(c.referenceDepthKm, depth0);
  EXPECT_EQ(std::string(table.GetVariables()[12].GetName()), "CT1");
  // The same event with its planes listed the other way round: plane 2
  // fits, "Flt" says so, and the layer's mechanism keeps its plane order.
  QZ_EQMT turned = fit;
  std::swap(turned.plane1, turned.plane2);
  std::swap(turned.normal1, turned.normal2);
  std::swap(turned.slip1, turned.slip2);
  std::vector<QZ_EQMT*> one = {&turned};
  ASSERT_EQ(c.MechanismStressFit(&one, table), 1);
  EXPECT_EQ(table.GetColumns()[5][0], 2);
  EXPECT_NEAR(table.GetColumns()[6][0], st, 1e-9);
  EXPECT_NEAR(turned.plane2.strike, 50 * d, 1e-12);
  EXPECT_NEAR(turned.plane2.rake, rp, 1e-12);
  EXPECT_NEAR(turned.plane1.strike, fit.plane2.strike, 1e-12);
  EXPECT_NEAR(turned.fitAngle, 0, 1e-6);  // the better plane's misfit
  // From the layer's "Draw.." row, item 3, with the document's model.
  SourceFixture f;
  f.layer->coulomb = &f.c;
  f.layer->GetOptionRow(20)->value = 3;
  EXPECT_EQ(f.layer->RunOption(nullptr, 10, &table), 4);
  EXPECT_EQ(table.dataRowCount, 2);
  EXPECT_EQ(table.GetColumns()[4][1], 5.5);
}

}  // namespace
