// Focal-mechanism geometry against closed forms: the moment tensor of Aki and
// Richards (Box 4.4), the auxiliary plane as the exchange of normal and slip,
// the class tests of pure mechanisms, and the optimal plane at 45 - phi/2
// from sigma-1.
#include <gtest/gtest.h>

#include <cmath>

#include "maplayers/EQMT.h"

namespace {
constexpr double kPi = 3.141592653589793;
// Degrees to radians. The tables below are in degrees for reading, while the geometry functions
// take and return radians.
constexpr double kD = kPi / 180;

TEST(EQMT, MomentTensorMatchesAkiRichards) {
  struct Case {
    double strike, dip, rake;
  } cases[] = {{0, 45, 90}, {30, 60, -90}, {120, 30, 45}, {250, 75, 160}, {10, 50, -20}};
  for (const Case& c : cases) {
    const double f = c.strike * kD, d = c.dip * kD, l = c.rake * kD;
    // Aki and Richards, x north, y east, z down, unit moment.
    const double xx = -(std::sin(d) * std::cos(l) * std::sin(2 * f) +
                        std::sin(2 * d) * std::sin(l) * std::pow(std::sin(f), 2));
    const double xy = std::sin(d) * std::cos(l) * std::cos(2 * f) +
                      0.5 * std::sin(2 * d) * std::sin(l) * std::sin(2 * f);
    const double xz =
        -(std::cos(d) * std::cos(l) * std::cos(f) + std::cos(2 * d) * std::sin(l) * std::sin(f));
    const double yy = std::sin(d) * std::cos(l) * std::sin(2 * f) -
                      std::sin(2 * d) * std::sin(l) * std::pow(std::cos(f), 2);
    const double yz =
        -(std::cos(d) * std::cos(l) * std::sin(f) - std::cos(2 * d) * std::sin(l) * std::cos(f));
    const double zz = std::sin(2 * d) * std::sin(l);
    QZ_EQMT m;
    // Plane 1 is set directly, so the tensor formula is tested alone, without the dip limit and
    // plane reordering of SetStrikeDipRake.
    m.plane1 = QZ_NodalPlane{f, d, l, 1};
    double M[3][3];
    m.MomentTensor(M);  // east, north, up
    SCOPED_TRACE(c.strike);
    // Going from north, east, down to east, north, up swaps the first two axes and flips the
    // third. Terms with one vertical index therefore change sign, while zz, with two, does not.
    // For strike 0, dip 45, rake 90 this gives M[0][0] = -1 and M[2][2] = 1.
    EXPECT_NEAR(M[0][0], yy, 1e-12);
    EXPECT_NEAR(M[1][1], xx, 1e-12);
    EXPECT_NEAR(M[2][2], zz, 1e-12);
    EXPECT_NEAR(M[0][1], xy, 1e-12);
    EXPECT_NEAR(M[0][2], -yz, 1e-12);
    EXPECT_NEAR(M[1][2], -xz, 1e-12);
  }
}

TEST(EQMT, AuxiliaryPlaneExchangesNormalAndSlip) {
  // Published pair: a 45-degree thrust striking 45 has its auxiliary plane
  // striking 225 at 45 degrees, also pure thrust.
  const QZ_NodalPlane aux = QZ_EQMT::AuxiliaryPlane({45 * kD, 45 * kD, 90 * kD, 1});
  EXPECT_NEAR(aux.strike, 225 * kD, 1e-5);
  EXPECT_NEAR(aux.dip, 45 * kD, 1e-5);
  EXPECT_NEAR(aux.rake, 90 * kD, 1e-5);
  for (double rake : {-150.0, -60.0, 10.0, 80.0, 135.0}) {
    const QZ_NodalPlane p{70 * kD, 55 * kD, rake * kD, 1};
    const QZ_NodalPlane a = QZ_EQMT::AuxiliaryPlane(p);
    QZ_Vector3D r, s, n, d, ra, sa, na, da;
    QZ_EQMT::PlaneVectors(p, r, s, n, d);
    QZ_EQMT::PlaneVectors(a, ra, sa, na, da);
    // Same double couple: n d^T + d n^T is unchanged.
    const double dn[3] = {n.x, n.y, n.z}, dd[3] = {d.x, d.y, d.z};
    const double an[3] = {na.x, na.y, na.z}, ad[3] = {da.x, da.y, da.z};
    // The symmetric sum stays the same when n and d trade places or both reverse, so the check
    // does not depend on which sign the auxiliary plane's vectors come out with.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(dn[i] * dd[j] + dd[i] * dn[j], an[i] * ad[j] + ad[i] * an[j], 1e-6) << rake;
  }
}

TEST(EQMT, ClassesRakeIndexAndPlaneOrder) {
  QZ_EQMT thrust, normal, strikeSlip;
  thrust.SetStrikeDipRake(0, 45 * kD, 90 * kD);
  EXPECT_TRUE(thrust.IsThrust());
  EXPECT_NEAR(thrust.tAxis.z, -1.0, 1e-6);  // vertical, pointing down
  // The index runs from 1 for pure thrust through 0 for strike-slip to -1 for pure normal
  // faulting.
  EXPECT_FLOAT_EQ(thrust.GetRakeIndex(), 1.0f);
  normal.SetStrikeDipRake(0, 45 * kD, -90 * kD);
  EXPECT_TRUE(normal.IsNormal());
  EXPECT_FLOAT_EQ(normal.GetRakeIndex(), -1.0f);
  strikeSlip.SetStrikeDipRake(0, kPi / 2, 0);
  EXPECT_DOUBLE_EQ(strikeSlip.plane1.dip, 1.5393804002589986);  // near-vertical becomes 0.49 pi
  EXPECT_TRUE(strikeSlip.IsStrikeSlip());
  EXPECT_NEAR(strikeSlip.GetRakeIndex(), 0.0f, 1e-3);
  QZ_EQMT steep;
  // A dip of pi/2 - 0.1 = 1.4708 is below the 1.5394 limit and must come through unchanged.
  steep.SetStrikeDipRake(0, kPi / 2 - 0.1, 0);
  EXPECT_DOUBLE_EQ(steep.plane1.dip, kPi / 2 - 0.1);
  // A rake outside +-90 puts the auxiliary plane first; the axes stay.
  QZ_EQMT a, b;
  a.SetStrikeDipRake(30 * kD, 60 * kD, 80 * kD);
  b.SetStrikeDipRake(30 * kD, 60 * kD, 100 * kD);
  // The given flag travels with the plane that was entered, so after the swap it marks plane 2,
  // which still holds the rake of 100 degrees.
  EXPECT_EQ(b.plane1.given, 0);
  EXPECT_EQ(b.plane2.given, 1);
  EXPECT_NEAR(b.plane2.rake, 100 * kD, 1e-12);
  EXPECT_LE(std::fabs(b.plane1.rake), kPi / 2);
  QZ_EQMT c;
  c.SetStrikeDipRake(30 * kD, 60 * kD, 100 * kD);
  EXPECT_NEAR(c.pAxis.Dot(b.pAxis), 1.0, 1e-12);
  EXPECT_NEAR(a.plane1.rake, 80 * kD, 1e-12);
}

TEST(EQMT, RakeOfDirectionRecoversTheSlip) {
  for (double rake : {-170.0, -90.0, -30.0, 0.0, 45.0, 90.0, 150.0}) {
    const double f = 40 * kD, d = 35 * kD, l = rake * kD;
    const QZ_Vector3D v = QZ_EQMT::SlipVector(f, d, l);
    // The vector is east, north, up, so the trend is atan2(east, north), and the plunge, positive
    // downwards, needs the minus sign. With a dip of 35 degrees no slip is vertical, so the trend
    // is defined for every rake.
    const double trend = std::atan2(v.x, v.y), plunge = -std::asin(v.z);
    double got = QZ_EQMT::RakeOfDirection(f, d, trend, plunge);
    // Taking the remainder over a full turn makes angles such as -170 and 190 degrees equal.
    EXPECT_NEAR(std::remainder(got - l, 2 * kPi), 0.0, 1e-6) << rake;
    // The opposite direction lies in the same plane and must give a rake half a turn away.
    got = QZ_EQMT::RakeOfDirection(f, d, trend + kPi, -plunge);
    EXPECT_NEAR(std::remainder(got - l - kPi, 2 * kPi), 0.0, 1e-6) << rake;
  }
}

TEST(EQMT, OptimalPlaneLiesAtHalfTheFrictionComplementFromSigma1) {
  struct Case {
    // Sigma-1 and sigma-3 must be perpendicular in every row, because sigma-2 is built from their
    // cross product. In the last row 20 degrees up at azimuth 120 and 70 up at 300 are 90 degrees
    // apart.
    double az1, el1, az3, el3;
  } orientations[] = {{0, 0, 0, 90}, {30, 0, 120, 0}, {75, 90, 165, 0}, {120, 20, 300, 70}};
  for (const Case& o : orientations)
    for (double mu : {0.0, 0.4, 0.6, 0.85}) {
      QZ_PrincipalStress axes[3];
      axes[0] = {o.az1 * kD, o.el1 * kD, 100e6};
      axes[2] = {o.az3 * kD, o.el3 * kD, 20e6};
      QZ_Vector3D d1, d3;
      d1.SetAzimuthElevation(axes[0].azimuth, axes[0].inclination);
      d3.SetAzimuthElevation(axes[2].azimuth, axes[2].inclination);
      const QZ_Vector3D d2 = CrossProduct(d3, d1);
      // Turns the vector back into azimuth from north and inclination above the horizontal, the
      // form the other two axes have.
      axes[1] = {std::atan2(d2.x, d2.y), std::asin(d2.z), 50e6};
      QZ_FaultRecord in, out;
      in.friction = mu;
      ASSERT_TRUE(QZ_EQMT::OptimalPlaneFromStress(axes, in, out));
      QZ_Vector3D s, r, n;
      QZ_EQMT::StrikeDipVectors(out.strike, out.dip, s, r, n);
      // Without friction this is 45 degrees; for 0.6, phi is 30.96 and the angle is 29.52 degrees.
      const double want = (kPi / 2 - std::atan(mu)) / 2;  // 45 - phi/2
      SCOPED_TRACE(testing::Message() << o.az1 << " " << mu);
      // Within about 0.58 degrees of horizontal or vertical the two angle checks are left out,
      // while the friction and slip checks still apply.
      if (out.dip > 0.0101 && out.dip < kPi / 2 - 0.0101) {
        // The arcsine of the normal's component along sigma-1 is the angle between the plane and
        // that axis. The absolute value allows for a normal pointing either way.
        EXPECT_NEAR(std::asin(std::fabs(n.Dot(d1))), want, 2e-6);  // plane to sigma-1
        EXPECT_NEAR(n.Dot(d2), 0.0, 2e-6);                         // contains sigma-2
      }
      EXPECT_EQ(out.friction, mu);
      // The slip runs along the sigma-1 projection: maximum shear drive.
      const QZ_Vector3D slip = QZ_EQMT::SlipVector(out.strike, out.dip, out.rake);
      // Removing the part along the normal leaves sigma-1 projected onto the plane. The ratio
      // below is then the cosine between slip and projection, with either sense accepted.
      const QZ_Vector3D along = d1 - n.Dot(d1) * n;
      EXPECT_NEAR(std::fabs(slip.Dot(along)) / along.Length(), 1.0, 1e-5);
    }
}

TEST(EQMT, EqualMagnitudesTakeFirstAndLastAxes) {
  // With three equal magnitudes, sorting by size cannot tell the axes apart, so their positions in
  // the array decide.
  QZ_PrincipalStress axes[3] = {{0, 0, 1e6}, {kPi / 2, 0, 1e6}, {0, kPi / 2, 1e6}};
  QZ_FaultRecord in, out;
  in.friction = 0.6;
  QZ_EQMT::OptimalPlaneFromStress(axes, in, out);
  // sigma-1 north, sigma-3 vertical: the plane strikes east-west.
  EXPECT_NEAR(std::fabs(std::sin(out.strike)), 1.0, 1e-5);
}

}  // namespace
