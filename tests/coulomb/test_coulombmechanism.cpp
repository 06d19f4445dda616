// Per-event tables of focal mechanisms: every event resolved on both of its
// own nodal planes, checked against the single-point chain (the fault field
// at the hypocentre, then the stress resolved on that plane).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "faults/FaultPatch.h"
#include "maplayers/EQMT.h"
#include "maplayers/GeoProj.h"

namespace {
constexpr double kMechanismDeg = 3.141592653589793 / 180;

std::unique_ptr<QZ_FaultPatch> Thrust() {
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(30 * kMechanismDeg, 40 * kMechanismDeg, 80 * kMechanismDeg, 1000, -2000, -6000,
                 16000, 8000, 1.5f);
  f->isSource = 1;
  return f;
}

QZ_EQMT Mechanism(int day, double lon, double lat, double depthKm, double mw, double s1, double d1,
                  double r1, double s2, double d2, double r2, int state = 0) {
  QZ_EQMT m;
  m.eventYear = 2011, m.eventMonth = 3, m.eventDay = std::uint8_t(day), m.eventHour = 6;
  m.eventLongitude = lon, m.eventLatitude = lat, m.eventDepthKm = depthKm, m.Mw = mw;
  m.plane1 = {s1 * kMechanismDeg, d1 * kMechanismDeg, r1 * kMechanismDeg, 1};
  m.plane2 = {s2 * kMechanismDeg, d2 * kMechanismDeg, r2 * kMechanismDeg, 0};
  m.eventState = std::int16_t(state);
  return m;
}

// Shear, normal and dCFS of the source field at (x, y, z) on one plane.
void Expected(const QZ_Coulomb& c, double x, double y, double z, const QZ_NodalPlane& p,
              double out[4], double* evol) {
  QZ_Vector3D u;
  double e[6] = {0, 0, 0, 0, 0, 0};
  c.GetFault(0)->FieldAtReceiver(float(x), float(y), float(z), u, e, c.GetEarth(), 0);
  QZ_FaultRecord r = c.receiver;
  r.strike = p.strike, r.dip = p.dip, r.rake = p.rake;
  double dsig[6];
  c.CoulombAtPoint(&r, x, y, z, e, dsig, out);
  *evol = (e[0] + e[1] + e[2]) * 1e6;
}

TEST(CoulombEvents, MechanismTableResolvesEachEventOnItsOwnPlanes) {
  QZ_Coulomb c;
  c.AddFault(Thrust());
  c.geoProj = std::make_unique<QZ_GeoProj>(0.0, 0.0);
  c.receiver.friction = 0.4;
  c.receiverMode = 2;  // optimal planes elsewhere; the table uses the planes as given
  const std::vector<QZ_EQMT> list = {
      Mechanism(11, 0.03, 0.02, 7, 5.1, 30, 40, 80, 222, 51, 98),
      Mechanism(12, -0.02, 0.04, 9, 4.3, 120, 85, 175, 211, 85, 5),
      Mechanism(13, 0.1, 0.1, 5, 6.0, 0, 90, 0, 90, 90, 180, -2),
  };
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(14, 8), 1);
  ASSERT_EQ(c.EventsDcfsByMechanism(list, 9.0f, t), 1);
  EXPECT_EQ(c.receiverMode, 2);  // restored
  ASSERT_EQ(t.dataRowCount, 2);  // the third ends the list
  ASSERT_EQ(t.columnCount, 14);
  const char* names[] = {"i",        "Time",      "Date",      "R",        "M",
                         "F1:Evol",  "F1:Shear",  "F1:Normal", "F1:dCFS",  "F2:Evol",
                         "F2:Shear", "F2:Normal", "F2:dCFS",   "max. dCFS"};
  for (int k = 0; k < 14; ++k) EXPECT_EQ(t.vars[k].name, names[k]) << k;
  EXPECT_EQ(t.vars[4].unit, "Mw");
  EXPECT_EQ(t.vars[8].plotXY, 2);
  double** col = t.GetColumns();
  EXPECT_DOUBLE_EQ(col[1][0], 0.0);
  EXPECT_NEAR(col[1][1], 1.0, 1e-9);
  EXPECT_NEAR(col[2][0], 2011 + 0.03 + 0.0011, 1e-9);
  EXPECT_DOUBLE_EQ(col[4][1], 4.3);
  c.receiverMode = 0;  // the expectations resolve on the given planes
  for (int i = 0; i < 2; ++i) {
    double xy[2];
    c.geoProj->ToMapXYF(float(list[i].eventLongitude), float(list[i].eventLatitude), xy);
    const double z = -list[i].eventDepthKm * 1000;
    const QZ_NodalPlane* planes[2] = {&list[i].plane1, &list[i].plane2};
    double best = -1e30;
    for (int k = 0; k < 2; ++k) {
      double r[4], evol;
      Expected(c, xy[0], xy[1], z, *planes[k], r, &evol);
      const double tol = 1e-6 * std::fabs(r[2]) + 1e-6;
      EXPECT_NEAR(col[5 + 4 * k][i], evol, 1e-6 * std::fabs(evol) + 1e-9) << i << k;
      EXPECT_NEAR(col[6 + 4 * k][i], r[0], 1e-6 * std::fabs(r[0]) + 1e-6) << i << k;
      EXPECT_NEAR(col[7 + 4 * k][i], r[1], 1e-6 * std::fabs(r[1]) + 1e-6) << i << k;
      EXPECT_NEAR(col[8 + 4 * k][i], r[2], tol) << i << k;
      EXPECT_NE(r[2], 0.0);
      best = std::max(best, r[2]);
    }
    EXPECT_NEAR(col[13][i], best, 1e-6 * std::fabs(best) + 1e-6);
    // The two planes of one mechanism see different changes.
    EXPECT_NE(col[8][i], col[12][i]);
  }
  EXPECT_EQ(t.header[1], "dCFS calculated for evry EQs. Frict=0.40");
  EXPECT_EQ(t.header[2], "BG stress(4): Sh/Sv=   20/z + 1.50, SH/Sv=  50/z + 2.00");
  EXPECT_EQ(t.headerCount, 3);
  EXPECT_EQ(t.header[3],
            "START_TIME: " + FormatJulianDay(JulianDayOfDate(2011, 3, 11, 6, 0, 0, 9.0f), 0));
  // With diffusion on, its line is the fourth and the start time moves down.
  c.porePressureType = 1;
  ASSERT_EQ(c.EventsDcfsByMechanism(list, 9.0f, t), 1);
  EXPECT_EQ(t.headerCount, 4);
  EXPECT_EQ(t.header[3], "1-D pressure-diffusing, C=0.30m^2/s");
  EXPECT_EQ(t.header[4].rfind("START_TIME: ", 0), 0u);
  // Other background models name only their number.
  c.backgroundModel = 1;
  ASSERT_EQ(c.EventsDcfsByMechanism(list, 9.0f, t), 1);
  EXPECT_EQ(t.header[2], "BG stress: 1");
}

TEST(CoulombEvents, MechanismTableEdgeCases) {
  QZ_Coulomb c;
  c.AddFault(Thrust());
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(14, 2), 1);
  // Equal planes give that value as the maximum; a hidden first event is
  // still the reference.
  std::vector<QZ_EQMT> list = {Mechanism(1, 0, 0, 5, 3, 10, 60, 90, 10, 60, 90, -1)};
  for (int d = 2; d < 8; ++d) list.push_back(Mechanism(d, 0, 0, 5, 3, 10, 60, 90, 10, 60, 90));
  ASSERT_EQ(c.EventsDcfsByMechanism(list, 0, t), 1);
  ASSERT_EQ(t.dataRowCount, 6);
  double** col = t.GetColumns();
  EXPECT_DOUBLE_EQ(col[1][0], 1.0);
  EXPECT_DOUBLE_EQ(col[8][0], col[12][0]);
  EXPECT_DOUBLE_EQ(col[13][0], col[8][0]);
  // An empty list gives an empty table; a narrow table is refused.
  ASSERT_EQ(c.EventsDcfsByMechanism({}, 0, t), 1);
  EXPECT_EQ(t.dataRowCount, 0);
  QZ_MultiVarObj narrow;
  narrow.Allocate(8, 10);
  EXPECT_EQ(c.EventsDcfsByMechanism(list, 0, narrow), 0);
}
}  // namespace
