// Line of sight along a track: observed values of four InSAR track layers
// solved for east and vertical displacement, and the modelled displacement
// of a long strike-slip fault (the screw-dislocation closed form) projected
// on look vectors built from incidence and heading.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "faults/FaultPatch.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"

namespace {
constexpr double kLosPi = 3.141592653589793;
constexpr double kDeg = kLosPi / 180;

// Unit look vector from the ground to a right-looking satellite of heading
// alpha (clockwise from north) seen at incidence theta: east, north, up.
struct Look {
  double e, n, u;
};
Look LookVector(double incidenceDeg, double headingDeg) {
  const double th = incidenceDeg * kDeg, al = headingDeg * kDeg;
  return {-std::sin(th) * std::cos(al), std::sin(th) * std::sin(al), std::cos(th)};
}
// Line of sight of a displacement (mm), positive away from the satellite.
double Los(const Look& l, double ue, double un, double uz) {
  return -(l.e * ue + l.n * un + l.u * uz);
}

// A track layer whose nearest point everywhere carries one LOS value and look
// vector (floats 7 to 10 of the point's values).
class TrackLayer : public QZ_Gmap {
public:
  TrackLayer(const std::string& title, const Look& l, double los) : QZ_Gmap("track.txt") {
    SetTitle(title);
    const float v[10] = {0, 0, 0, 0, 0, 0, float(los), float(l.e), float(l.n), float(l.u)};
    point_.SetValues(v, 10);
  }
  QZ_GeoObj* NearestPoint(double lon, double lat) override {
    asked.emplace_back(lon, lat);
    return &point_;
  }
  std::vector<std::pair<double, double>> asked;

private:
  QZ_GeoObj point_;
};

const Look kLooks[4] = {LookVector(34, -12), LookVector(34, 192), LookVector(39, -10),
                        LookVector(39, 190)};
const char* kTitles[4] = {"S1 1_Asc", "S1 1_Desc", "S2 2_Asc", "S2 2_Desc"};

TEST(CoulombLos, FourTracksGiveEastAndVerticalDisplacement) {
  // A displacement without a north part is recovered exactly from the four
  // tracks (the solve leaves the north component out).
  const double ue = 30, uz = -20;
  std::vector<std::unique_ptr<TrackLayer>> owned;
  std::vector<QZ_Gmap*> layers;
  for (int k = 0; k < 4; ++k) {
    owned.push_back(std::make_unique<TrackLayer>(kTitles[k], kLooks[k], Los(kLooks[k], ue, 0, uz)));
    layers.push_back(owned.back().get());
  }
  QZ_Coulomb c;
  c.mapLayers = &layers;
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(21, 20), 1);
  // Two segments of 0.5 deg, step 1/8 deg: three samples each, the last step
  // of each segment unsampled, the distance running on with the samples.
  const std::vector<QZ_Vector2D> track = {{135.0, 35.0}, {135.5, 35.0}, {135.5, 35.5}};
  ASSERT_EQ(c.SampleLosAlongTrack(track, 9, t), 6);
  double** col = t.GetColumns();
  const double dist[6] = {0, 0.125, 0.25, 0.375, 0.5, 0.625};
  const double lon[6] = {135, 135.125, 135.25, 135.5, 135.5, 135.5};
  const double lat[6] = {35, 35, 35, 35, 35.125, 35.25};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(col[0][i], dist[i]) << i;
    EXPECT_DOUBLE_EQ(col[1][i], lon[i]) << i;
    EXPECT_DOUBLE_EQ(col[2][i], lat[i]) << i;
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(float(col[3 + 4 * k][i]), float(Los(kLooks[k], ue, 0, uz)));
      EXPECT_FLOAT_EQ(float(col[4 + 4 * k][i]), float(kLooks[k].e));
      EXPECT_FLOAT_EQ(float(col[5 + 4 * k][i]), float(kLooks[k].n));
      EXPECT_FLOAT_EQ(float(col[6 + 4 * k][i]), float(kLooks[k].u));
    }
    EXPECT_NEAR(col[19][i], ue, 1e-3);
    EXPECT_NEAR(col[20][i], uz, 1e-3);
  }
  EXPECT_EQ(owned[0]->asked.size(), 6u);
  EXPECT_DOUBLE_EQ(owned[0]->asked[4].second, 35.125);
  const char* names[21] = {
      "Dist",      "Lo",        "La",       "LOS_1_Asc", "Ae:1_Asc",  "An:1_Asc", "Az:1_Asc",
      "LOS_1_Des", "Ae:1_Des",  "An:1_Des", "Az:1_Des",  "LOS_2_Asc", "Ae:2_Asc", "An:2_Asc",
      "Az:2_Asc",  "LOS_2_Des", "Ae:2_Des", "An:2_Des",  "Az:2_Des",  "Ue",       "Uz"};
  for (int k = 0; k < 21; ++k) EXPECT_EQ(t.vars[k].name, names[k]) << k;
  EXPECT_EQ(t.columnCount, 21);
  EXPECT_EQ(t.dataRowCount, 6);
  EXPECT_EQ(t.header[0].rfind("Pol: (135,35) (", 0), 0u) << t.header[0];
  // The LOS range is symmetric about the largest magnitude, one digit up.
  double m = 0;
  for (const Look& l : kLooks) m = std::max(m, std::fabs(Los(l, ue, 0, uz)));
  EXPECT_GE(t.vars[3].vmax, m);
  EXPECT_DOUBLE_EQ(t.vars[3].vmin, -t.vars[3].vmax);
  EXPECT_EQ(t.vars[3].unit, "mm");
  EXPECT_EQ(t.vars[3].plotXY, 2);
}

TEST(CoulombLos, TrackNamesAndUndeterminedRows) {
  const Look l = kLooks[0];
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(21, 20), 1);
  const std::vector<QZ_Vector2D> track = {{135.0, 35.0}, {135.5, 35.0}};
  struct Case {
    const char* title;
    int column;  // the LOS column it fills, -1 none
  } cases[] = {{"Desc 1_Desc only", 7}, {"1_Asc and 2_Desc", 3}, {"2_Asc", 11}, {"Other", -1}};
  for (const Case& cs : cases) {
    TrackLayer layer(cs.title, l, 12.5);
    std::vector<QZ_Gmap*> layers = {&layer};
    QZ_Coulomb c;
    c.mapLayers = &layers;
    t.Allocate(0, 0);
    ASSERT_EQ(c.SampleLosAlongTrack(track, 5, t), 3) << cs.title;
    for (int k = 3; k <= 15; k += 4)
      EXPECT_EQ(t.GetColumns()[k][1], k == cs.column ? 12.5 : 0.0) << cs.title << " col " << k;
    // One track cannot give two unknowns: the solution is 0.
    EXPECT_EQ(t.GetColumns()[19][1], 0.0);
    EXPECT_EQ(t.GetColumns()[20][1], 0.0);
  }
  // No layers: the observed columns keep what the table held.
  QZ_Coulomb bare;
  t.Allocate(0, 0);
  t.GetColumns()[3][0] = 7.0;
  ASSERT_EQ(bare.SampleLosAlongTrack(track, 5, t), 3);
  EXPECT_EQ(t.GetColumns()[3][0], 7.0);
  // Refused: fewer than two samples, too narrow a table; a degenerate track
  // lays out nothing.
  EXPECT_EQ(bare.SampleLosAlongTrack(track, 1, t), 0);
  QZ_MultiVarObj narrow;
  narrow.Allocate(10, 10);
  EXPECT_EQ(bare.SampleLosAlongTrack(track, 5, narrow), 0);
  EXPECT_EQ(bare.SampleLosAlongTrack({{135, 35}, {135, 35}}, 5, t), 0);
  EXPECT_EQ(bare.SampleLosAlongTrack({{135, 35}}, 5, t), 0);
  // A segment shorter than the step gives no sample, and the distance runs
  // on only with samples.
  const std::vector<QZ_Vector2D> kinked = {{135, 35}, {135.5, 35}, {135.5, 35.01}, {136, 35.01}};
  ASSERT_EQ(bare.SampleLosAlongTrack(kinked, 9, t), 6);
  const double step = 1.01 / 8;
  EXPECT_DOUBLE_EQ(t.GetColumns()[2][2], 35.0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[2][3], 35.01);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][3], 135.5);
  EXPECT_NEAR(t.GetColumns()[0][3], 3 * step, 1e-12);
  // A huge sample count stops at the table's rows.
  EXPECT_EQ(bare.SampleLosAlongTrack(track, 1 << 30, t), t.rowCapacity);
}

// A published closed form: the surface displacement across a long vertical
// strike-slip fault slipping s from the surface to depth D is
// (s / pi) atan(D / x) along strike (Weertman and Weertman 1964; Savage and
// Burford 1973). Its line of sight is the look vector's north part times it.
TEST(CoulombLos, ModelledDisplacementOnTheLookVectors) {
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(135.0, 35.0);
  auto f = std::make_unique<QZ_FaultPatch>();
  const double D = 10000, s = 2.0;
  f->SetGeometry(0, kLosPi / 2, 0, 0, 0, -5000, 2000000, 10000, float(s));
  f->isSource = 1;
  c.AddFault(std::move(f));
  std::vector<std::unique_ptr<TrackLayer>> owned;
  std::vector<QZ_Gmap*> layers;
  for (int k = 0; k < 4; ++k) {
    owned.push_back(std::make_unique<TrackLayer>(kTitles[k], kLooks[k], 1.0));
    layers.push_back(owned.back().get());
  }
  c.mapLayers = &layers;
  QZ_MultiVarObj t;
  const std::vector<QZ_Vector2D> track = {{134.75, 35.0}, {135.25, 35.0}};
  const int rows = c.LosProfile(track, 9, t, nullptr, 0);
  ASSERT_EQ(rows, 7);
  ASSERT_EQ(t.columnCount, 28);
  double** col = t.GetColumns();
  int checked = 0;
  for (int i = 0; i < rows; ++i) {
    double xy[2];
    c.geoProj->ToMapXYF(float(col[1][i]), float(col[2][i]), xy);
    if (std::fabs(xy[0]) < 1000) continue;                       // on the trace
    const double uy = 1000 * s / kLosPi * std::atan(D / xy[0]);  // mm, odd in x
    EXPECT_NEAR(std::fabs(col[22][i]), std::fabs(uy), 3e-3 * std::fabs(uy)) << "x=" << xy[0];
    EXPECT_NEAR(col[21][i], 0, 0.05);
    EXPECT_NEAR(col[23][i], 0, 0.05);
    for (int k = 0; k < 4; ++k) {
      const double want = Los(kLooks[k], col[21][i], col[22][i], col[23][i]);
      EXPECT_NEAR(col[24 + k][i], want, 1e-6 * std::fabs(want) + 1e-9);  // float look vectors
      EXPECT_NEAR(std::fabs(col[24 + k][i]), std::fabs(kLooks[k].n * uy),
                  3e-3 * std::fabs(uy) + 0.05);
    }
    ++checked;
  }
  EXPECT_GE(checked, 6);
  // Both sides move opposite ways.
  EXPECT_LT(col[22][0] * col[22][rows - 1], 0);
  const char* names[7] = {"Ux", "Uy", "Uz", "LOS_1a", "LOS_1d", "LOS_2a", "LOS_2d"};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(t.vars[21 + k].name, names[k]);
  EXPECT_EQ(t.vars[23].plotXY, 2);
  EXPECT_EQ(t.vars[27].plotXY, 2);
}

// The horizontal grid's line-of-sight columns: each track layer fills the
// column of the first track its title names with -(U . look) at every node;
// a title naming no track fills nothing.
TEST(CoulombLos, HorizontalGridLineOfSightColumns) {
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(135.0, 35.0);
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(0, kLosPi / 2, 0, 0, 0, -5000, 2000000, 10000, 2.0f);
  f->isSource = 1;
  c.AddFault(std::move(f));
  TrackLayer desc("S1 1_Desc only", kLooks[1], 0), both("1_Asc and 2_Desc", kLooks[0], 0),
      other("GPS", kLooks[2], 0);
  std::vector<QZ_Gmap*> layers = {&desc, &both, &other};
  c.mapLayers = &layers;
  namespace R = QZ_ResultColumn;
  auto mesh = c.HorizontalGridsDeg(134.8, 135.2, 5, 34.9, 35.1, 3, 0, nullptr, 0);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(desc.asked.size(), 15u);
  int moving = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) {
      const double ux = mesh->Frame(R::Ux)[i][j], uy = mesh->Frame(R::Uy)[i][j],
                   uz = mesh->Frame(R::Uz)[i][j];
      EXPECT_NEAR(mesh->Frame(R::Los2)[i][j], Los(kLooks[1], ux, uy, uz), 1e-6);
      EXPECT_NEAR(mesh->Frame(R::Los1)[i][j], Los(kLooks[0], ux, uy, uz), 1e-6);
      EXPECT_EQ(mesh->Frame(R::Los3)[i][j], 0.0f);
      EXPECT_EQ(mesh->Frame(R::Los4)[i][j], 0.0f);
      moving += std::fabs(uy) > 1e-3;
    }
  EXPECT_GE(moving, 10);
}
}  // namespace
