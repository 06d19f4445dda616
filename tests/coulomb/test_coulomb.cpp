// The Coulomb engine against what does not come from its own output: the
// four-lobed pattern of a right-lateral strike-slip source (King, Stein and
// Lin 1994, Fig. 2: positive lobes off the fault ends), Hooke's law applied
// to finite differences of the displacement, the optimal plane at
// 45 - phi/2 from sigma-1, the slip-tendency and Mohr-circle values of the
// closed forms, and the lithostatic magnitudes of the default model.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "porepressure/SurfaceLoad.h"
#include "rockphysics/StressOps.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kD = kPi / 180;
namespace R = QZ_ResultColumn;

// Map metres are the "geographic" coordinates of the test events.
class IdentityMapper : public QZ_LonLatMapper {
public:
  // With this mapping an event longitude of 3000 means x = 3000 m, so test events can be placed
  // directly in the coordinates of the faults.
  void ToMapXY(double lon, double lat, double& x, double& y) const override {
    x = lon;
    y = lat;
  }
  void ToLonLat(double x, double y, double& lon, double& lat) const override {
    lon = x;
    lat = y;
  }
};

// Strike 0, dip 90 and rake 180 degrees make the patch vertical and right-lateral. The reference
// point is its centre: 10 km of width around z = -5000 reaches from the surface to 10 km depth.
// The caller owns the patch until it is moved into an engine.
std::unique_ptr<QZ_FaultPatch> StrikeSlipSource() {
  auto f = std::make_unique<QZ_FaultPatch>();
  // Right-lateral, striking north, 20 km long, surface to 10 km.
  f->SetGeometry(0, kPi / 2, kPi, 0, 0, -5000, 20000, 10000, 1.0f);
  f->isSource = 1;
  f->name = "Source";
  return f;
}

// Gives the Coulomb stress change on the receiver at one point. The field of each fault is
// gathered in e, which must therefore start at zero; CoulombAtPoint then turns the sum into the
// stress change dsig and the resolved values, with the Coulomb change in res[2]. The loop does not
// look at isSource.
double DcfsAt(const QZ_Coulomb& c, const QZ_FaultRecord& rcv, double x, double y, double z) {
  QZ_Vector3D u;
  double e[6] = {}, dsig[6], res[4];
  for (const auto& f : c.faults) f->FieldAtReceiver(x, y, z, u, e, c.GetEarth(), 0);
  c.CoulombAtPoint(&rcv, x, y, z, e, dsig, res);
  return res[2];
}

TEST(Coulomb, NewEngineTablesAndTexts) {
  QZ_Coulomb c;
  EXPECT_EQ(c.outputCount, 29);
  EXPECT_EQ(c.outputVariables.size(), 29u);
  EXPECT_EQ(c.outputVariables[21].name, "21:Stress Coulomb");
  EXPECT_EQ(c.displayTypeCount, 6);
  EXPECT_EQ(c.receiverModeCount, 5);
  EXPECT_EQ(c.backgroundEntryCount, 5);
  EXPECT_EQ(c.selectedOutput, 21);
  EXPECT_EQ(c.backgroundModel, 4);
  EXPECT_EQ(c.ReceiverFaultText(1), "S= 180, D=90, R=   0, F=0.60");
  EXPECT_EQ(c.ReceiverFaultText(0), "F=0.60");
  // In mode 2 the plane is searched for at each point, so the caption can't quote a strike, dip
  // and rake and names the mode instead.
  c.receiverMode = 2;
  EXPECT_EQ(c.ReceiverFaultText(1), "Opt. Fault, F=0.60");
  EXPECT_EQ(c.CheckStressAxes(), 0);
  // Swapping the magnitudes leaves the directions perpendicular but puts S1 below S2. A result of
  // 0 means the axes are in order.
  std::swap(c.regional[0].magnitude, c.regional[1].magnitude);
  EXPECT_EQ(c.CheckStressAxes(), 1);
  EXPECT_EQ(c.GetFault(0), nullptr);
  c.AddFault(StrikeSlipSource());
  EXPECT_NE(c.GetFault(0), nullptr);
  EXPECT_EQ(c.GetFault(1), nullptr);
  EXPECT_EQ(c.SourcesText(), "S: Source\n");
  // The constants are copied before the switch, because SetEarthModel has to carry them over into
  // a model of another type.
  const double la = c.GetEarth()->lambda, mu = c.GetEarth()->mu, rho = c.GetEarth()->density;
  EXPECT_EQ(c.SetEarthModel(1), 1);
  EXPECT_EQ(c.GetEarth()->GetModelType(), 2);
  EXPECT_EQ(c.GetEarth()->lambda, la);
  EXPECT_EQ(c.GetEarth()->mu, mu);
  EXPECT_EQ(c.GetEarth()->density, rho);
  EXPECT_EQ(c.SetEarthModel(7), 7);  // other kinds keep the model
  EXPECT_EQ(c.GetEarth()->GetModelType(), 2);
  c.backgroundModel = 2;
  // R = 0.50 means that S2 lies halfway between S1 and S3.
  EXPECT_NE(c.BackgroundStressText().find("R=(S1-S2)/(S1-S3)=0.50"), std::string::npos);
}

// A map layer taking part in Coulomb computations, with its own summary.
class SourceLayer : public QZ_Gmap {
public:
  // The flag decides whether the layer counts as a source. The test uses 1 and 2 as well as 0, so
  // any comparison with exactly 1 would lose a layer.
  SourceLayer(const std::string& summary, int flag) : QZ_Gmap(""), summary_(summary) {
    SourceSelection = flag;
  }
  std::string SelectionSummary() override { return summary_; }

private:
  std::string summary_;
};

// The sources line of captions names every source of the computation: the
// source faults, the switched-on surface loads and the layers whose compute
// flag is set, in that order; receivers, switched-off loads and layers
// without the flag stay out. A grid's caption carries the same lines.
TEST(Coulomb, SourcesTextNamesFaultsLoadsAndLayers) {
  QZ_Coulomb c;
  c.AddFault(StrikeSlipSource());
  auto receiver = StrikeSlipSource();
  receiver->name = "Receiver only";
  receiver->isSource = 0;
  c.AddFault(std::move(receiver));
  for (const char* name : {"Dam lake", "Empty lake"}) {
    auto l = std::make_unique<QZ_SurfLoad>();
    l->name = name;
    c.surfaceLoads.push_back(std::move(l));
  }
  // The first load is left untouched and still shows up in the expected text, so a new load is
  // active by default.
  c.surfaceLoads[1]->active = 0;
  SourceLayer tides("Solid tides", 1), off("Not a source", 0), later("Ocean load", 2);
  std::vector<QZ_Gmap*> layers = {&tides, &off, &later};
  // The engine gets the address of a local vector of plain pointers and owns neither the vector
  // nor the layers; both must outlive the calls that use them.
  c.mapLayers = &layers;
  const std::string expected = "S: Source\nS: Dam lake\nS: Solid tides\nS: Ocean load\n";
  EXPECT_EQ(c.SourcesText(), expected);
  float cells[R::Count][2][2] = {};
  float* rows[R::Count][2];
  float** grid[R::Count];
  // ComputeGrid wants a pointer table indexed by column, then i, then j. Each pointer leads into
  // the flat block cells, so nothing has to be freed.
  for (int k = 0; k < R::Count; ++k) {
    rows[k][0] = cells[k][0], rows[k][1] = cells[k][1];
    grid[k] = rows[k];
  }
  // The four points lie at x = 5000 and 6000 and at 5 km depth; y keeps the zero it was
  // initialised with.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) cells[R::X][i][j] = 5000.0f + 1000 * i, cells[R::Z][i][j] = -5000;
  ASSERT_EQ(c.ComputeGrid(grid, 2, 2, &c.receiver, 0), 1);
  EXPECT_NE(c.caption.find(expected), std::string::npos) << c.caption;
}

TEST(Coulomb, CompleteStressAxesMakesARightHandedSet) {
  QZ_Coulomb c;
  c.regional[0] = {40 * kD, 25 * kD, 50e6};
  // An azimuth of 130 = 40 + 90 with no inclination is perpendicular to the first axis, whatever
  // that axis's inclination. The third axis can then be derived from these two.
  c.regional[1] = {130 * kD, 0, 30e6};
  c.CompleteStressAxes(0, 1, 2);
  EXPECT_EQ(c.CheckStressAxes(), 0);
}

TEST(Coulomb, LithostaticAndBackgroundMagnitudes) {
  QZ_Coulomb c;
  c.LithostaticStress(2);
  // 80.9 MPa is the weight of 3 km of rock, 2750 * 9.81 * 3000 Pa, the same product that appears
  // in the model 4 check below.
  EXPECT_NEAR(c.regional[2].magnitude * 1e-6, 80.9, 0.05);
  EXPECT_NEAR(c.regional[1].magnitude * 1e-6, 121.9, 0.05);
  EXPECT_NEAR(c.regional[0].magnitude * 1e-6, 163.2, 0.05);
  // Model 4 at the surface: the horizontal magnitudes are rho g k.
  double B[6];
  c.BackgroundStressAt(0, 0, 0, B, 0);
  // The sum of the two horizontal entries does not change when the axes turn about the vertical,
  // so the check needs no azimuth. The expected parts are 2750 * 9.81 * 50 = 1348875 and 2750 *
  // 9.81 * 20 = 539550 Pa.
  const double sh = B[0] + B[1];  // horizontal trace = SH + Sh
  EXPECT_NEAR(sh, 1348875 + 539550, 1.0);
  EXPECT_NEAR(B[2], 0.0, 1e-6);
  c.BackgroundStressAt(0, 0, -3000, B, 0);
  // The vertical entry is an effective stress: the rock weight of 80.93 MPa less a water column of
  // 9810 Pa per metre, 29.43 MPa, leaves 51.50 MPa.
  EXPECT_NEAR(B[2], 2750 * 9.81 * 3000 - 3000 * 9810.0, 1.0);
  // Model 1 does not depend on depth.
  c.backgroundModel = 1;
  double B1[6], B2[6];
  c.BackgroundStressAt(0, 0, -100, B1, 0);
  c.BackgroundStressAt(0, 0, -9000, B2, 0);
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(B1[k], B2[k]);
}

TEST(Coulomb, PrincipalAxesOfKnownTensors) {
  QZ_Coulomb c;
  // The order of the six entries is xx, yy, zz, yz, xz, xy, so this is a purely vertical stress.
  // Its other two principal values are both zero and their axes could point anywhere in the
  // horizontal plane, so the loop picks the axis by its value and checks that one alone.
  const double vertical[6] = {0, 0, 5e6, 0, 0, 0};
  QZ_PrincipalAxis ax[3];
  c.PrincipalAxes(vertical, ax);
  int found = 0;
  for (const auto& a : ax) {
    EXPECT_GE(a.azimuth, 0.0);
    // An axis has no head or tail, so half a turn covers every azimuth, and the sign of the plunge
    // is free. That is why the plunge is compared by its size.
    EXPECT_LT(a.azimuth, kPi);
    if (std::fabs(a.value - 5e6) < 1) {
      EXPECT_NEAR(std::fabs(a.plunge), kPi / 2, 1e-6);
      ++found;
    }
  }
  // Without this count the test would pass even if no axis had the expected value.
  EXPECT_EQ(found, 1);
  // A tensor built from axes gives those axes back.
  QZ_PrincipalStress s1{50 * kD, 20 * kD, 90e6}, s2, s3;
  c.regional[0] = s1;
  c.regional[1] = {140 * kD, 0, 60e6};
  c.CompleteStressAxes(0, 1, 2);
  // The magnitude is set after the axes are completed, so that 10 MPa holds whatever
  // CompleteStressAxes leaves there.
  c.regional[2].magnitude = 10e6;
  double t[6];
  c.PrincipalToGeographic(c.regional[0], c.regional[1], c.regional[2], t);
  c.PrincipalAxes(t, ax);
  // The first axis returned has to be the one of greatest value.
  EXPECT_NEAR(ax[0].value, 90e6, 1);
  QZ_Vector3D got, want;
  got.SetAzimuthElevation(ax[0].azimuth, ax[0].plunge);
  want.SetAzimuthElevation(s1.azimuth, s1.inclination);
  // Directions are compared through the absolute dot product, as the axis may come back pointing
  // the opposite way.
  EXPECT_NEAR(std::fabs(got.Dot(want)), 1.0, 1e-9);
}

TEST(Coulomb, StressChangeIsHookesLawOfTheDisplacementGradient) {
  QZ_Coulomb c;
  c.AddFault(StrikeSlipSource());
  const QZ_FaultPatch& f = *c.GetFault(0);
  const double lambda = c.GetEarth()->lambda, mu = c.GetEarth()->mu;
  const double q[3] = {6000, 13000, -4000}, h = 0.5;
  double g[3][3];
  // Pass j fills column j of the displacement gradient, g[i][j] = du_i/dx_j, from two points 0.5 m
  // either side of q. The array s is scratch that the calls require; its contents are not used.
  for (int j = 0; j < 3; ++j) {
    double a[3] = {q[0], q[1], q[2]}, b[3] = {q[0], q[1], q[2]};
    a[j] += h;
    b[j] -= h;
    QZ_Vector3D ua, ub;
    double s[6] = {};
    f.FieldAtReceiver(a[0], a[1], a[2], ua, s, c.GetEarth(), 0);
    f.FieldAtReceiver(b[0], b[1], b[2], ub, s, c.GetEarth(), 0);
    g[0][j] = (ua.x - ub.x) / (2 * h), g[1][j] = (ua.y - ub.y) / (2 * h);
    g[2][j] = (ua.z - ub.z) / (2 * h);
  }
  // The divergence is the relative volume change, which enters all three normal stresses through
  // lambda.
  const double div = g[0][0] + g[1][1] + g[2][2];
  // The entries follow the order xx, yy, zz, yz, xz, xy. The shear entries add both cross
  // derivatives and take mu once, because mu times their sum equals 2 mu times the tensor shear
  // strain.
  const double want[6] = {lambda * div + 2 * mu * g[0][0], lambda * div + 2 * mu * g[1][1],
                          lambda * div + 2 * mu * g[2][2], mu * (g[1][2] + g[2][1]),
                          mu * (g[0][2] + g[2][0]),        mu * (g[0][1] + g[1][0])};
  QZ_Vector3D u;
  double e[6] = {}, dsig[6], res[4];
  f.FieldAtReceiver(q[0], q[1], q[2], u, e, c.GetEarth(), 0);
  c.CoulombAtPoint(&c.receiver, q[0], q[1], q[2], e, dsig, res);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(dsig[k], want[k], 1.0) << k;  // Pa, of ~1e5
  // Resolution on the receiver is the hand-rotated traction of the change.
  QZ_StressOnPlane r;
  // The friction of 0.6 has to match the default receiver, shown as F=0.60 in the text test, or
  // the equality with res[2] would fail.
  ResolveStressOnFault(dsig, c.receiver.strike, c.receiver.dip, c.receiver.rake, 0.6, r);
  EXPECT_DOUBLE_EQ(res[2], r.coulomb);
}

TEST(Coulomb, RightLateralSourceGivesPositiveLobesOffItsEnds) {
  QZ_Coulomb c;
  c.backgroundModel = 1;
  c.AddFault(StrikeSlipSource());
  // This is a copy, so changing it leaves the engine's own receiver alone; DcfsAt passes it in
  // explicitly.
  QZ_FaultRecord rcv = c.receiver;  // receivers parallel to the source, also right-lateral
  rcv.strike = 0;
  rcv.dip = kPi / 2;
  rcv.rake = kPi;
  rcv.friction = 0.4;
  const double z = -5000;
  // The fault reaches from y = -10000 to 10000, so the first two probes lie 5 km beyond its ends
  // and the other two 5 km to either side of its middle.
  struct Probe {
    double x, y;
    int sign;
  } probes[] = {{0, 15000, +1}, {0, -15000, +1}, {5000, 0, -1}, {-5000, 0, -1}};
  for (const Probe& p : probes) {
    const double v = DcfsAt(c, rcv, p.x, p.y, z);
    EXPECT_GT(v * p.sign, 1e4) << p.x << " " << p.y;  // well above 0.1 bar
  }
  // Mirror symmetry of the pattern about both axes.
  EXPECT_NEAR(DcfsAt(c, rcv, 4000, 14000, z), DcfsAt(c, rcv, -4000, -14000, z), 1.0);
  // Left-lateral receivers see the opposite shear (angles resolve in single precision).
  QZ_FaultRecord left = rcv;
  left.rake = 0;
  // Friction is set to zero on both receivers because the normal stress term does not change sign
  // with the slip direction. With it the two results would not be exact opposites.
  left.friction = 0;
  rcv.friction = 0;
  EXPECT_NEAR(DcfsAt(c, left, 0, 15000, z), -DcfsAt(c, rcv, 0, 15000, z), 1.0);
}

TEST(Coulomb, OptimalPlaneOfAPrincipalStateLiesAtTheFrictionAngle) {
  QZ_Coulomb c;
  c.regional[0] = {30 * kD, 0, 100e6};
  c.regional[1] = {120 * kD, 0, 40e6};
  c.regional[2] = {0, kPi / 2, 10e6};
  double t[6];
  // The optimal plane is found from the principal axes of a tensor, so the three axes go into
  // geographic components first and are then extracted again, as they would be for a computed
  // stress.
  c.PrincipalToGeographic(c.regional[0], c.regional[1], c.regional[2], t);
  QZ_PrincipalAxis ax[3];
  c.PrincipalAxes(t, ax);
  for (double mu : {0.2, 0.6, 0.8}) {
    QZ_FaultRecord rcv = c.receiver, plane;
    rcv.friction = mu;
    c.OptimalPlane(ax, rcv, plane);
    QZ_Vector3D s, r, n, d1;
    QZ_EQMT::StrikeDipVectors(plane.strike, plane.dip, s, r, n);
    d1.SetAzimuthElevation(30 * kD, 0);
    // The arcsine of the dot product of normal and sigma-1 is the angle between the plane and
    // sigma-1. For a friction of 0.6, atan gives 30.96 degrees and the expected angle is 45 -
    // 15.48 = 29.52. The absolute value lets either of the two symmetric planes pass.
    EXPECT_NEAR(std::asin(std::fabs(n.Dot(d1))), kPi / 4 - std::atan(mu) / 2, 1e-5) << mu;
    EXPECT_NEAR(plane.rake, kPi / 2, 1e-5);  // thrust under horizontal sigma-1
  }
}

TEST(Coulomb, NearestFaultAndMechanismModes) {
  QZ_Coulomb c;
  c.backgroundModel = 1;
  c.AddFault(StrikeSlipSource());
  QZ_FaultRecord rcv = c.receiver, plane;
  c.receiverMode = 3;
  c.NearestFaultPlane(12000, 0, -5000, rcv, plane);
  // A strike above 1000 radians is no direction; it marks that no fault lies near enough. At 12 km
  // from the source this is the answer, while at 8 km the source's own plane is returned.
  EXPECT_GT(plane.strike, 1000);
  c.NearestFaultPlane(8000, 0, -5000, rcv, plane);
  EXPECT_NEAR(plane.strike, 0, 1e-6);
  EXPECT_NEAR(plane.rake, kPi, 1e-12);
  QZ_Vector3D u;
  double e[6] = {}, dsig[6], res[4];
  c.GetFault(0)->FieldAtReceiver(12000, 0, -5000, u, e, c.GetEarth(), 0);
  c.CoulombAtPoint(&rcv, 12000, 0, -5000, e, dsig, res);
  // With no plane to resolve on, the Coulomb change is exactly zero, even though the field in e is
  // not.
  EXPECT_EQ(res[2], 0.0);
  // Mode 4: the nodal plane of larger dCFS from the nearest mechanism.
  IdentityMapper map;
  std::vector<QZ_EQMT> cmts(2);
  cmts[0].SetStrikeDipRake(30 * kD, 70 * kD, 20 * kD);
  // The mapper passes the values through, so this event lies 1 km in x and in y from the point
  // tested below, while the other is some 90 km away. Depth is in kilometres and positive
  // downward, unlike z.
  cmts[0].eventLongitude = 3000, cmts[0].eventLatitude = 17000, cmts[0].eventDepthKm = 6;
  cmts[1].SetStrikeDipRake(300 * kD, 40 * kD, 90 * kD);
  cmts[1].eventLongitude = 90000, cmts[1].eventLatitude = 0, cmts[1].eventDepthKm = 6;
  c.cmtList = &cmts;
  c.projection = &map;
  c.receiverMode = 4;
  // The field of the previous point is still in e and would be added to the new one.
  e[0] = e[1] = e[2] = e[3] = e[4] = e[5] = 0;
  c.GetFault(0)->FieldAtReceiver(2000, 16000, -5000, u, e, c.GetEarth(), 0);
  c.CoulombAtPoint(&rcv, 2000, 16000, -5000, e, dsig, res);
  QZ_StressOnPlane a, b;
  ResolveStressOnFault(dsig, cmts[0].plane1.strike, cmts[0].plane1.dip, cmts[0].plane1.rake,
                       rcv.friction, a);
  ResolveStressOnFault(dsig, cmts[0].plane2.strike, cmts[0].plane2.dip, cmts[0].plane2.rake,
                       rcv.friction, b);
  // Both nodal planes of the nearest mechanism are resolved by hand with the receiver's friction,
  // and the engine has to have taken the larger value.
  EXPECT_DOUBLE_EQ(res[2], std::max(a.coulomb, b.coulomb));
  // If the two planes gave the same value, the check above could not show which one was chosen.
  EXPECT_NE(a.coulomb, b.coulomb);
}

TEST(SlipTendency, ClosedFormValues) {
  QZ_Coulomb c;
  c.backgroundModel = 1;
  c.regional[0] = {0, 0, 40e6};        // north
  c.regional[1] = {kPi / 2, 0, 30e6};  // east
  c.regional[2] = {0, kPi / 2, 20e6};  // up
  // Normal halfway between S1 and S3: strike 270, dip 45.
  double shear, normal;
  // Strike 270 dips toward north, so at a dip of 45 degrees the normal lies midway between north
  // (40 MPa) and up (20 MPa). The normal stress is (40 + 20) / 2 = 30, the shear (40 - 20) / 2 =
  // 10 and the ratio 1/3. Both stresses come back in MPa.
  const double st =
      c.SlipTendency(c.regional.data(), 0, 0.6, 270 * kD, 45 * kD, &shear, &normal, nullptr);
  EXPECT_NEAR(st, 10.0 / 30.0, 1e-6);
  EXPECT_NEAR(shear, 10.0, 1e-5);
  EXPECT_NEAR(normal, 30.0, 1e-5);
  // A plane whose normal is S1 carries no shear.
  EXPECT_NEAR(
      c.SlipTendency(c.regional.data(), 0, 0.6, 270 * kD, 89.999 * kD, nullptr, nullptr, nullptr),
      0.0, 1e-4);
  c.regional[0].magnitude = 40e6;
  c.regional[2].magnitude = 20e6;
  // With a friction angle of 30.96 degrees, the Mohr circle of centre 30 and radius 10 gives shear
  // 10 cos(phi) = 8.575 and normal 30 - 10 sin(phi) = 24.855. The returned ratio also divides by
  // the friction: 8.575 / (0.6 * 24.855) = 0.575. These stresses are in Pa, unlike those of
  // SlipTendency.
  const double q = c.OptimalStressRatio(c.regional.data(), 0, 0.6, &shear, &normal);
  EXPECT_NEAR(shear * 1e-6, 8.575, 1e-3);
  EXPECT_NEAR(normal * 1e-6, 24.855, 1e-3);
  EXPECT_NEAR(q, 0.575, 1e-3);
  EXPECT_DOUBLE_EQ(QZ_Coulomb::MaxShearRake(0.5, 0, 0.3), kPi / 2);
  EXPECT_DOUBLE_EQ(QZ_Coulomb::MaxShearRake(0.5, kPi, 0.3), kPi / 2);
  double sh, sn;
  QZ_Coulomb::StressOnPlaneFromPrincipal(40, 30, 20, 0, 45 * kD, sh, sn);
  EXPECT_GT(sh, 0);
}

TEST(SlipTendency, NormalisedModelsAgreeWithTheBackgroundStress) {
  // Models 2 and 3: the slip tendency of the normalised stresses equals the
  // ratio of shear to effective normal stress of the background tensor.
  QZ_Coulomb c;
  c.regional[0] = {30 * kD, 0, 60e6};
  c.regional[1] = {120 * kD, 0, 40e6};
  c.regional[2] = {0, kPi / 2, 20e6};
  for (int model : {2, 3}) {
    c.backgroundModel = model;
    double B[6];
    c.BackgroundStressAt(0, 0, -5000, B, 0);
    for (auto [s, d] : {std::pair{10.0, 30.0}, {75.0, 60.0}, {200.0, 45.0}, {320.0, 80.0}}) {
      const double st = c.SlipTendency(c.regional.data(), 0, c.receiver.friction, s * kD, d * kD,
                                       nullptr, nullptr, nullptr);
      // Compression-positive tensor on the plane: shear magnitude over normal.
      QZ_StressOnPlane a, b;
      ResolveStressOnFault(B, s * kD, d * kD, 0, 0, a);
      ResolveStressOnFault(B, s * kD, d * kD, kPi / 2, 0, b);
      // Rakes of 0 and 90 degrees give two perpendicular components of the shear within the plane.
      // Their root sum of squares is the full shear, whatever direction the slip would take and
      // whatever sign each part has.
      const double tau = std::hypot(a.shear, b.shear);
      EXPECT_NEAR(st, tau / a.normal, 1e-5) << model << " " << s;
    }
  }
}

TEST(CriticalStress, RatiosMoveAwayFromOneTowardsTheTarget) {
  QZ_Coulomb thrust;  // S3 vertical
  thrust.regional[0] = {30 * kD, 0, 60e6};
  thrust.regional[1] = {120 * kD, 0, 40e6};
  thrust.regional[2] = {0, kPi / 2, 20e6};
  QZ_MultiVarObj t;
  const int rows = thrust.CriticalStressRatios(0.8, t);
  // The checks below read rows 0 and 1, so the test stops here if the table is too short.
  ASSERT_GT(rows, 2);
  // With S3 vertical both horizontal stresses exceed the vertical one, so the ratios start above
  // 1.05 and grow from row to row.
  EXPECT_GT(t.Column(0)[0], 1.05);
  EXPECT_GT(t.Column(0)[1], t.Column(0)[0]);
  EXPECT_EQ(t.GetColumnVar(2)->name, "ST");
  EXPECT_GE(thrust.ch, 1.05f);
  QZ_Coulomb normal;  // S1 vertical
  normal.regional[0] = {0, kPi / 2, 60e6};
  normal.regional[1] = {30 * kD, 0, 40e6};
  normal.regional[2] = {120 * kD, 0, 20e6};
  QZ_MultiVarObj n;
  ASSERT_GT(normal.CriticalStressRatios(0.8, n), 2);
  // With S1 vertical the horizontal stresses are the smaller ones, so the ratios start below 0.95
  // and fall.
  EXPECT_LT(n.Column(0)[0], 0.95);
  EXPECT_LT(n.Column(0)[1], n.Column(0)[0]);
  // The target of 0.8 is printed with four decimals, and the search is for this exact text.
  EXPECT_NE(n.header[0].find("Sritical stress(0.8000)"), std::string::npos);
}

}  // namespace

namespace {
TEST(Coulomb, AttachDomainFillsTheDefaults) {
  QZ_Coulomb c;
  // The odd values given to the engine, the projection and the domain before the call are there to
  // be overwritten, so that a default which AttachDomain fails to set shows up.
  c.ranges.stressMax = 1;
  c.geoProj = std::make_unique<QZ_GeoProj>(10.0, 45.0);
  c.geoProj->zScale = 4;
  QZ_CoulombDomain d;
  // The grid path is the one setting that has to survive; xmin and nx are replaced.
  d.xmin = 7, d.nx = 3, d.demPath = "kept.grd";
  c.AttachDomain(d);
  const QZ_CoulombDomain& r = c.domain;
  EXPECT_EQ(r.demPath, "kept.grd");
  const double box[] = {r.xmin,        r.xmax,         r.ymin,         r.ymax,
                        r.zmin,        r.zmax,         r.west,         r.east,
                        r.south,       r.north,        r.centreLon,    r.centreLat,
                        r.lineSpacing, r.elevationMin, r.elevationMax, r.lengthUnit};
  const double want[] = {-50000, 50000, -50000, 50000, -25000, 0, 138,  139,
                         36,     37,    138.5,  36.5,  0.25,   0, 6000, 1000};
  for (int k = 0; k < 16; ++k) EXPECT_DOUBLE_EQ(box[k], want[k]) << k;
  // The counts are of nodes, one more than the intervals: 100 km in 100 steps of 1 km, and for nz
  // 25 km in 50 steps of 500 m.
  EXPECT_EQ(r.nx, 101);
  EXPECT_EQ(r.ny, 101);
  EXPECT_EQ(r.nz, 51);
  EXPECT_EQ(r.mapScale, 1000000);
  double lo = 0, hi = 0;
  c.GetDisplayRange(lo, hi, 13);
  EXPECT_DOUBLE_EQ(hi, 500000);
  EXPECT_FLOAT_EQ(c.geoProj->zScale, 1.0f);
  // The projection was built around 10, 45, so a region of 138 to 139 shows that it was moved to
  // the new domain.
  EXPECT_FLOAT_EQ(c.geoProj->GetRegionF()[QZ_GeoProj::kEast], 139.0f);
  EXPECT_FLOAT_EQ(c.geoProj->GetRegionF()[QZ_GeoProj::kWest], 138.0f);
}
}  // namespace
