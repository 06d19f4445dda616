// The stress plots of the regional stress against closed forms: Mohr-circle
// tangency and normalisation, Mohr's theorem for every plane orientation,
// the largest slip tendency of the stereoplot net, the optimal plane of
// Coulomb failure, the rake misfit of the stress fit; the drawings leave
// the engine and the mechanisms byte for byte as they were and place the
// mechanisms where the chart says.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEventCommands.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
#include "platform/DC.h"

namespace {
constexpr double kSpDeg = 0.017453292519943295;

void StressPlotApp() {
  static int argc = 1;
  static char name[] = "test_coulomb";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// S1 north, S2 east (horizontal), S3 up, model 1, no pore pressure.
void StressPlotState(QZ_Coulomb& c, double s1, double s2, double s3) {
  c.backgroundModel = 1;
  c.fluidRockRatio = 0;
  c.receiver.friction = 0.6;
  c.regional[0] = {0, 0, s1 * 1e6};
  c.regional[1] = {M_PI / 2, 0, s2 * 1e6};
  c.regional[2] = {0, M_PI / 2, s3 * 1e6};
}

QZ_Vector3D StressPlotAxis(const QZ_PrincipalStress& s) {
  QZ_Vector3D v;
  v.SetAzimuthElevation(s.azimuth, s.inclination);
  return v;
}

QZ_Vector3D StressPlotNormal(double strike, double dip) {
  return QZ_Vector3D(std::sin(dip) * std::cos(strike), -std::sin(dip) * std::sin(strike),
                     std::cos(dip));
}
}  // namespace

// The friction line from P0 touches the S1-S3 circle for every friction and
// stress state; model 2 normalises to S1 - S3 = 2 with P0 = 0; the axis
// maximum follows the model.
TEST(StressPlots, MohrCircleTangencyAndScale) {
  for (double mu : {0.1, 0.3, 0.6, 0.85, 1.2, 2.0})
    for (auto [S1, S3] : {std::pair{40.0, 20.0}, {100.0, 5.0}, {5.0, 4.9}, {250.0, 120.0}}) {
      SCOPED_TRACE(testing::Message() << "mu " << mu << " S1 " << S1 << " S3 " << S3);
      const double P0 = QZ_Coulomb::MohrTangentPressure(S1, S3, mu);
      const double centre = (S1 + S3) / 2, radius = (S1 - S3) / 2;
      // Distance of the centre from tau = mu (sigma - P0) equals the radius.
      EXPECT_NEAR(mu * (centre - P0) / std::sqrt(1 + mu * mu), radius, 1e-9 * S1);
    }
  QZ_Coulomb c;
  c.backgroundModel = 2;
  c.receiver.friction = 0.6;
  c.shapeRatio = 0.5f;
  QZ_Coulomb::MohrScale m = c.MohrStresses();
  EXPECT_NEAR(m.S1, std::sqrt(1.36) / 0.6 + 1, 1e-12);
  EXPECT_NEAR(m.S2, m.S1 - 1, 1e-12);
  EXPECT_NEAR(m.S3, m.S1 - 2, 1e-12);
  EXPECT_NEAR(QZ_Coulomb::MohrTangentPressure(m.S1, m.S3, 0.6), 0, 1e-12);
  EXPECT_EQ(m.X, 4);
  EXPECT_DOUBLE_EQ(m.H, 2500);
  struct Scale {
    int model;
    double S1, X;
  } scales[] = {{1, 40, 40}, {1, 43, 60}, {1, 7, 8}, {4, 43, 43}, {3, 1.5, 1.5}};
  for (const Scale& s : scales) {
    StressPlotState(c, s.S1, s.S1 * 0.8, s.S1 * 0.5);
    c.backgroundModel = s.model;
    EXPECT_DOUBLE_EQ(c.MohrStresses().X, s.X) << s.model << " " << s.S1;
  }
}

// Mohr's theorem: the stress point of every plane orientation lies inside
// the S1-S3 circle and outside the two smaller ones; its slip tendency is
// tau / sigma_n of the same point.
TEST(StressPlots, EveryPlaneLiesBetweenTheCircles) {
  const double S1 = 60, S2 = 35, S3 = 12;
  QZ_Coulomb c;
  StressPlotState(c, S1, S2, S3);
  for (int s = 0; s < 360; s += 7)
    for (int d = 0; d <= 90; d += 3) {
      double t = 0, sn = 0;
      QZ_Coulomb::StressOnPlaneFromPrincipal(S1, S2, S3, s * kSpDeg, d * kSpDeg, t, sn);
      auto inside = [&](double a, double b) {
        return std::hypot(sn - (a + b) / 2, t) - (a - b) / 2;
      };
      EXPECT_LE(inside(S1, S3), 1e-9);
      EXPECT_GE(inside(S1, S2), -1e-9);
      EXPECT_GE(inside(S2, S3), -1e-9);
      // The geographic slip tendency of the plane is tau / sigma_n.
      double gt = 0, gn = 0;
      const double ts = c.SlipTendencyHydrostatic(c.regional.data(), 0.6, s * kSpDeg, d * kSpDeg,
                                                  &gt, &gn, nullptr);
      const QZ_Vector3D n = StressPlotNormal(s * kSpDeg, d * kSpDeg);
      const double l1 = n.y, l2 = n.x, l3 = n.z;
      const double cn = S1 * l1 * l1 + S2 * l2 * l2 + S3 * l3 * l3;
      const double ct = std::sqrt(
          std::max(0.0, S1 * S1 * l1 * l1 + S2 * S2 * l2 * l2 + S3 * S3 * l3 * l3 - cn * cn));
      EXPECT_NEAR(ts, ct / cn, 1e-5);
    }
}

// Model 1 without pore pressure: the net's largest slip tendency is the
// closed form (S1 - S3) / (2 sqrt(S1 S3)), never exceeded.
TEST(StressPlots, LargestSlipTendencyOfTheNet) {
  const double states[][3] = {{40, 30, 20}, {100, 50, 10}, {25, 24, 23}, {80, 20, 19}};
  for (const auto& s : states) {
    QZ_Coulomb c;
    StressPlotState(c, s[0], s[1], s[2]);
    const double closed = (s[0] - s[2]) / (2 * std::sqrt(s[0] * s[2]));
    const double full = c.StereoplotMaxTendency(1), coarse = c.StereoplotMaxTendency(2);
    EXPECT_LE(full, closed * (1 + 1e-6)) << s[0];
    EXPECT_GT(full, closed * 0.995) << s[0];
    EXPECT_LE(coarse, full * (1 + 1e-12));
  }
}

// The optimal plane lies (90 - atan mu) / 2 from S1 and holds S2; its slip
// runs along S1 as projected on it: a thrust under horizontal compression
// over a vertical S3, a normal fault under a vertical S1.
TEST(StressPlots, OptimalPlaneOfCoulombFailure) {
  struct Regime {
    const char* name;
    QZ_PrincipalStress a[3];
    double rake;  // expected, degrees (1000: strike slip, 0 or 180)
  } regimes[] = {
      {"thrust", {{M_PI / 2, 0, 50e6}, {0, 0, 30e6}, {0, M_PI / 2, 10e6}}, 90},
      {"normal", {{0, M_PI / 2, 50e6}, {M_PI / 2, 0, 30e6}, {0, 0, 10e6}}, -90},
      {"strike slip", {{M_PI / 4, 0, 50e6}, {0, M_PI / 2, 30e6}, {3 * M_PI / 4, 0, 10e6}}, 1000},
      {"oblique", {{0.3, 0.4, 50e6}, {0.3 + M_PI / 2, 0, 30e6}, {0, 0, 10e6}}, -2000},
  };
  // The oblique state's third axis completes the right-handed set.
  {
    QZ_Vector3D a1 = StressPlotAxis(regimes[3].a[0]), a2 = StressPlotAxis(regimes[3].a[1]);
    QZ_Vector3D a3 = CrossProduct(a1, a2);
    a3.Normalize();
    if (a3.z < 0) a3 = -a3;
    regimes[3].a[2].azimuth = std::atan2(a3.x, a3.y);
    regimes[3].a[2].inclination = std::asin(a3.z);
  }
  for (double mu : {0.2, 0.6, 1.0})
    for (const Regime& r : regimes) {
      SCOPED_TRACE(testing::Message() << r.name << " mu " << mu);
      QZ_Coulomb c;
      for (int k = 0; k < 3; ++k) c.regional[std::size_t(k)] = r.a[k];
      c.receiver.friction = mu;
      const QZ_NodalPlane p = c.OptimalRadiationPlane();
      const QZ_Vector3D n = StressPlotNormal(p.strike, p.dip);
      const QZ_Vector3D a1 = StressPlotAxis(r.a[0]), a2 = StressPlotAxis(r.a[1]);
      const double fromS1 = std::asin(std::fabs(n.Dot(a1))) / kSpDeg;
      EXPECT_NEAR(fromS1, (90 - std::atan(mu) / kSpDeg) / 2, 1e-4);
      EXPECT_NEAR(n.Dot(a2), 0, 1e-6);
      EXPECT_GE(p.strike, 0);
      EXPECT_LT(p.strike, 2 * M_PI);
      // The slip is S1 projected on the plane (either sense).
      QZ_Vector3D proj = a1 - n.Dot(a1) * n;
      proj.Normalize();
      const QZ_Vector3D slip = QZ_EQMT::SlipVector(p.strike, p.dip, p.rake);
      EXPECT_NEAR(std::fabs(slip.Dot(proj)), 1, 1e-5);
      if (r.rake < 999 && r.rake > -999)
        EXPECT_NEAR(p.rake / kSpDeg, r.rake, 1e-3);
      else if (r.rake == 1000)
        EXPECT_NEAR(std::fabs(std::sin(p.rake)), 0, 1e-5);
      // Shortening along S1: the hanging wall moves against the S1 sense
      // that points into it, so the plane's Coulomb shear is positive.
      double t = 0, sn = 0, rp = 0;
      c.backgroundModel = 1;
      c.fluidRockRatio = 0;
      c.SlipTendencyHydrostatic(c.regional.data(), mu, p.strike, p.dip, &t, &sn, &rp);
      // The direction of largest shear, in the same sense.
      EXPECT_NEAR(std::cos(rp - p.rake), 1, 1e-3);
    }
  // Equal largest magnitudes: the first axis is S1; equal smallest: the
  // last one is S3.
  QZ_Coulomb c;
  c.receiver.friction = 0.6;
  c.regional[0] = {M_PI / 2, 0, 50e6};
  c.regional[1] = {0, 0, 50e6};
  c.regional[2] = {0, M_PI / 2, 10e6};
  QZ_NodalPlane p = c.OptimalRadiationPlane();
  EXPECT_NEAR(StressPlotNormal(p.strike, p.dip).Dot(StressPlotAxis(c.regional[1])), 0, 1e-6);
  c.regional[0] = {M_PI / 2, 0, 50e6};
  c.regional[1] = {0, 0, 10e6};
  c.regional[2] = {0, M_PI / 2, 10e6};
  p = c.OptimalRadiationPlane();
  EXPECT_NEAR(StressPlotNormal(p.strike, p.dip).Dot(StressPlotAxis(c.regional[1])), 0, 1e-6);
  // Only the command makes it the receiver.
  const QZ_FaultRecord before = c.receiver;
  c.OptimalRadiationPlane();
  EXPECT_EQ(std::memcmp(&before, &c.receiver, sizeof before), 0);
  c.SetReceiverToOptimalPlane();
  EXPECT_NEAR(c.receiver.strike, p.strike, 1e-12);
  EXPECT_NEAR(c.receiver.rake, p.rake, 1e-12);
}

// The rake misfit is the short angle between observed and predicted rake,
// and a mechanism slipping along the predicted rake has misfit 0 and
// tensor correlation 1; the fit leaves the planes in their order.
TEST(StressPlots, StressFitMisfitIsTheShortAngle) {
  QZ_Coulomb c;
  StressPlotState(c, 40, 30, 20);
  std::vector<std::unique_ptr<QZ_EQMT>> own;
  std::vector<QZ_EQMT*> list;
  struct Case {
    double strike, dip, offset;  // offset of the observed rake from the predicted, degrees
  } cases[] = {{30, 60, 0}, {100, 45, 10}, {200, 80, -170}, {300, 30, 175}, {10, 20, 179}};
  std::vector<double> want;
  for (const Case& k : cases) {
    double t = 0, sn = 0, rp = 0;
    c.SlipTendencyHydrostatic(c.regional.data(), 0.6, k.strike * kSpDeg, k.dip * kSpDeg, &t, &sn,
                              &rp);
    own.push_back(std::make_unique<QZ_EQMT>());
    own.back()->SetStrikeDipRake(k.strike * kSpDeg, k.dip * kSpDeg, rp + k.offset * kSpDeg);
    own.back()->eventDepthKm = 5;
    list.push_back(own.back().get());
    want.push_back(std::fabs(k.offset));
  }
  const QZ_NodalPlane first = own[2]->plane1;
  QZ_MultiVarObj table;
  ASSERT_EQ(c.MechanismStressFit(&list, table), int(own.size()));
  double** col = table.GetColumns();
  for (std::size_t i = 0; i < own.size(); ++i)
    for (int k = 0; k < 2; ++k) {
      // Against the predicted rake of the plane the table lists.
      const int c0 = 8 + 7 * k;
      double t = 0, sn = 0, rp = 0;
      c.SlipTendencyHydrostatic(c.regional.data(), 0.6, col[c0][i] * kSpDeg,
                                col[c0 + 1][i] * kSpDeg, &t, &sn, &rp);
      double d = std::fmod(std::fabs(col[c0 + 2][i] - rp / kSpDeg), 360.0);
      if (d > 180) d = 360 - d;
      EXPECT_NEAR(col[c0 + 3][i], d, 1e-6) << i << " plane " << k + 1;

      EXPECT_GE(col[c0 + 3][i], 0);
      EXPECT_LE(col[c0 + 3][i], 180);
    }
  // The given plane (either column group): an observed rake 170 degrees
  // below the prediction has misfit 170, 175 and 179 above their own.
  for (std::size_t i = 0; i < own.size(); ++i) {
    const int k = std::fabs(col[8][i] - cases[i].strike) < 1e-6 ? 0 : 1;
    ASSERT_NEAR(col[8 + 7 * k][i], cases[i].strike, 1e-6) << i;
    EXPECT_NEAR(col[11 + 7 * k][i], want[i], 1e-6) << i;
  }
  EXPECT_NEAR(table.GetColumns()[12][0], 1, 1e-9);
  EXPECT_EQ(std::memcmp(&first, &own[2]->plane1, sizeof first), 0);
}

// Every drawing leaves the engine and the mechanisms it places as they
// were (model 2's normalisation and the depths of the mechanisms are
// computed aside), and the chart's beach balls stand where their plane's
// strike and dip put them.
TEST(StressPlots, DrawingsOnlyReadTheEngine) {
  StressPlotApp();
  std::vector<QZ_EQMT> cmts(3);
  cmts[0].SetStrikeDipRake(-40 * kSpDeg, 60 * kSpDeg, 30 * kSpDeg);
  cmts[0].eventDepthKm = 8;
  cmts[0].Mw = 5.5;
  cmts[1].eventState = -1;
  cmts[2].SetStrikeDipRake(120 * kSpDeg, 35 * kSpDeg, 90 * kSpDeg);
  cmts[2].eventDepthKm = 15;
  for (int model : {1, 2, 4}) {
    SCOPED_TRACE(model);
    auto c = std::make_unique<QZ_Coulomb>();
    StressPlotState(*c, 40, 30, 20);
    c->backgroundModel = model;
    c->fluidRockRatio = 0.36f;
    c->referenceDepthKm = 5;
    c->LithostaticStress(2);
    c->cmtList = &cmts;
    std::vector<unsigned char> engine(sizeof(QZ_Coulomb)), mechs(sizeof(QZ_EQMT) * cmts.size());
    std::memcpy(engine.data(), static_cast<const void*>(c.get()), engine.size());
    std::memcpy(mechs.data(), static_cast<const void*>(cmts.data()), mechs.size());
    for (auto draw : {&QZ_Coulomb::DrawMohrDiagram, &QZ_Coulomb::DrawSlipTendencyStereoplots,
                      &QZ_Coulomb::DrawOptimalPlaneRadiation}) {
      auto dc = platform::DC::CreateBitmap(500, 500);
      ASSERT_TRUE(dc);
      dc->SetMapMode(platform::MM_ANISOTROPIC);
      dc->SetWindowExt(30000, 30000);
      dc->SetViewportExt(500, -500);
      draw(c.get(), *dc, 1000, 0, 28000, 28000);
      EXPECT_EQ(std::memcmp(engine.data(), static_cast<const void*>(c.get()), engine.size()), 0);
      EXPECT_EQ(std::memcmp(mechs.data(), static_cast<const void*>(cmts.data()), mechs.size()), 0);
    }
  }
  // The chart of the stereoplots: the ball of the first mechanism (its
  // chosen plane here plane 1, strike 320 degrees) is centred at
  // (Xs + 1591.5494 strike, Ys + 3183.0989 dip).
  QZ_Coulomb c;
  StressPlotState(c, 40, 30, 20);
  c.cmtList = &cmts;
  c.nodalPlaneChoice = 1;
  auto dc = platform::DC::CreateBitmap(1000, 1000);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(30000, 30000);
  dc->SetViewportExt(1000, -1000);
  const int a = 0, b = 0;
  QZ_Coulomb::DrawSlipTendencyStereoplots(&c, *dc, a, b, 28000, 28000);
  dc->SetMapMode(platform::MM_TEXT);
  if (const char* out = std::getenv("LV_STRESS_PLOT_PNG")) dc->Image()->save(out);
  const double px = a + 12500 + 1591.5494 * 320 * kSpDeg, py = b - 19000 + 3183.0989 * 60 * kSpDeg;
  const int ix = int(px / 30), iy = int(-py / 30);
  int black = 0;
  for (int dy = -5; dy <= 5; ++dy)
    for (int dx = -5; dx <= 5; ++dx)
      if (dc->GetPixel(ix + dx, iy + dy) == platform::RGB(0, 0, 0)) ++black;
  EXPECT_GT(black, 10);
  // Far from every ball the chart holds palette colours only.
  int plain = 0;
  const int qx = int((a + 12500 + 1591.5494 * 30 * kSpDeg) / 30),
            qy = int(-(b - 19000 + 3183.0989 * 10 * kSpDeg) / 30);
  for (int dx = -5; dx <= 5; ++dx)
    if (dc->GetPixel(qx + dx, qy) != platform::RGB(0, 0, 0)) ++plain;
  EXPECT_EQ(plain, 11);
}

// The sense of the largest shear: a thrust plane under horizontal
// compression over a vertical S3 slips reverse (rake 90), a normal-fault
// plane under a vertical S1 slips down the dip (rake -90).
TEST(StressPlots, LargestShearRakeHasTheSenseOfSlip) {
  struct Case {
    const char* name;
    QZ_PrincipalStress a[3];
    double strike, dip, rake;
  } cases[] = {
      {"thrust", {{M_PI / 2, 0, 50e6}, {0, 0, 30e6}, {0, M_PI / 2, 10e6}}, 0, 30, 90},
      {"normal", {{0, M_PI / 2, 50e6}, {0, 0, 30e6}, {M_PI / 2, 0, 10e6}}, 0, 60, -90},
      {"normal, west dip", {{0, M_PI / 2, 50e6}, {0, 0, 30e6}, {M_PI / 2, 0, 10e6}}, 180, 50, -90},
      {"normal, south dip", {{0, M_PI / 2, 50e6}, {M_PI / 2, 0, 30e6}, {0, 0, 10e6}}, 90, 60, -90},
      {"normal, north dip", {{0, M_PI / 2, 50e6}, {M_PI / 2, 0, 30e6}, {0, 0, 10e6}}, 270, 60, -90},
      {"thrust, north dip", {{0, 0, 50e6}, {M_PI / 2, 0, 30e6}, {0, M_PI / 2, 10e6}}, 270, 30, 90},
  };
  for (const Case& k : cases) {
    QZ_Coulomb c;
    c.backgroundModel = 1;
    c.fluidRockRatio = 0;
    for (int i = 0; i < 3; ++i) c.regional[std::size_t(i)] = k.a[i];
    double t = 0, sn = 0, rp = 0;
    c.SlipTendencyHydrostatic(c.regional.data(), 0.6, k.strike * kSpDeg, k.dip * kSpDeg, &t, &sn,
                              &rp);
    EXPECT_NEAR(rp / kSpDeg, k.rake, 1e-3) << k.name;
  }
}

// Over the whole range of orientations and for the three models that give
// a rake, the rake of largest shear is the rake along which the hanging
// wall's shear stress (slip against the footwall's traction on it) is
// largest, found here by scanning every degree of rake.
TEST(StressPlots, LargestShearRakeMaximisesTheResolvedShear) {
  const QZ_PrincipalStress oblique[3] = {{0.3, 0.4, 50e6}, {0.3 + M_PI / 2, 0, 30e6}, {0, 0, 0}};
  QZ_Vector3D a1 = StressPlotAxis(oblique[0]), a2 = StressPlotAxis(oblique[1]);
  QZ_Vector3D a3 = CrossProduct(a1, a2);
  a3.Normalize();
  QZ_PrincipalStress reg[3] = {
      oblique[0], oblique[1], {std::atan2(a3.x, a3.y), std::asin(a3.z), 10e6}};
  a3 = StressPlotAxis(reg[2]);
  for (int model : {1, 2, 3}) {
    QZ_Coulomb c;
    c.backgroundModel = model;
    c.fluidRockRatio = 0;
    c.shapeRatio = 0.5f;
    c.ch = 0.5f, c.cH = 1.5f;
    for (int k = 0; k < 3; ++k) c.regional[std::size_t(k)] = reg[k];
    // The principal magnitudes each model resolves.
    double S[3] = {50, 30, 10};
    if (model == 2) S[0] = 1, S[1] = 0.5, S[2] = 0;
    if (model == 3) S[0] = 1, S[1] = 0.5 / 1.5, S[2] = 1 / 1.5;
    if (model == 3) std::swap(a2, a3), std::swap(S[1], S[2]);  // keep S1 > S2 > S3 below
    for (int s = 5; s < 360; s += 25)
      for (int d = 5; d <= 85; d += 16) {
        double t = 0, sn = 0, rp = 0;
        c.SlipTendencyHydrostatic(c.regional.data(), 0.6, s * kSpDeg, d * kSpDeg, &t, &sn, &rp);
        const QZ_Vector3D n = StressPlotNormal(s * kSpDeg, d * kSpDeg);
        const QZ_Vector3D traction =
            S[0] * n.Dot(a1) * a1 + S[1] * n.Dot(a2) * a2 + S[2] * n.Dot(a3) * a3;
        double best = -1e300, bestRake = 0;
        for (int r = -180; r < 180; ++r) {
          const double v = -QZ_EQMT::SlipVector(s * kSpDeg, d * kSpDeg, r * kSpDeg).Dot(traction);
          if (v > best) best = v, bestRake = r;
        }
        double diff = std::fmod(std::fabs(rp / kSpDeg - bestRake), 360.0);
        if (diff > 180) diff = 360 - diff;
        EXPECT_LE(diff, 0.5 + 1e-9) << "model " << model << " strike " << s << " dip " << d;
      }
    if (model == 3) std::swap(a2, a3);
  }
}

// The per-event commands both documents run: the dCFS table of a catalogue
// is the engine's own, a tidal phase without an earth-tide source is
// refused with its reason and changes nothing.
TEST(CoulombEventCommand, CatalogueTableAndTidalPhaseWithoutTide) {
  QZ_Coulomb c;
  QZ_GmapPs_EQ layer("events.eqt", "events");
  for (int k = 0; k < 3; ++k) {
    QZ_EqEvent e;
    e.year = 2004, e.month = 10, e.day = std::uint8_t(23 + k), e.hour = 18;
    e.longitude = 138 + 0.01 * k, e.latitude = 36, e.depth = 10, e.magnitude = 5;
    e.tidalPhase = 7;
    layer.quakes.push_back(e);
  }
  QZ_MultiVarObj table, own;
  std::string why;
  ASSERT_EQ(QZ_CoulombEventCommand(c, &layer, 112, 5, &table, &why), 1) << why;
  ASSERT_TRUE(own.Allocate(8, 3));
  c.EventsDcfs(layer.quakes, layer.GetTimeZone(), own, nullptr);
  EXPECT_EQ(table.dataRowCount, own.dataRowCount);
  for (int col = 0; col < 8; ++col)
    for (int r = 0; r < own.dataRowCount; ++r)
      EXPECT_EQ(table.GetColumns()[col][r], own.GetColumns()[col][r]);
  EXPECT_EQ(QZ_CoulombEventCommand(c, &layer, 112, 5, nullptr, &why), 0);
  EXPECT_EQ(why, "The command needs a table.");
  layer.tidalFlag = 0;
  EXPECT_EQ(QZ_CoulombEventCommand(c, &layer, 112, 2, nullptr, &why), 0);
  EXPECT_NE(why.find("No earth-tide layer"), std::string::npos);
  EXPECT_EQ(layer.quakes[0].tidalPhase, 7);
  EXPECT_EQ(layer.tidalFlag, 0);
}

// The mechanism's axes on an equal-angle net: a vertical strike-slip fault
// has its B axis in the centre and its P and T axes horizontal, on the rim
// at their trends (north up).
TEST(StressPlots, MechanismAxesOnTheNet) {
  StressPlotApp();
  QZ_EQMT m;
  m.SetStrikeDipRake(0, M_PI / 2, 0);  // left-lateral on a north-striking plane
  auto dc = platform::DC::CreateBitmap(400, 400);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(4000, 4000);
  dc->SetViewportExt(400, -400);
  const int R = 1500, cx = 2000, cy = -2000;
  m.DrawAxesOnNet(*dc, cx, cy, R, 7);
  dc->SetMapMode(platform::MM_TEXT);
  auto pixel = [&](const QZ_Vector3D& axis) {
    QZ_Vector3D v = axis.z > 0 ? -axis : axis;
    const double trend = std::atan2(v.x, v.y), plunge = std::asin(-v.z);
    const double r = R * std::tan((M_PI / 2 - plunge) / 2);
    return std::pair{int((cx + r * std::sin(trend)) / 10), int(-(cy + r * std::cos(trend)) / 10)};
  };
  EXPECT_NEAR(std::fabs(m.bAxis.z), 1, 1e-3);  // axes kept in single precision
  const auto [bx, by] = pixel(m.bAxis);
  EXPECT_EQ(dc->GetPixel(bx, by), platform::RGB(128, 128, 128));
  const auto [px, py] = pixel(m.pAxis);
  EXPECT_EQ(dc->GetPixel(px, py), platform::RGB(0, 0, 0));
  const auto [tx, ty] = pixel(m.tAxis);
  // The T axis' white dot with its bar (black) through the middle.
  int white = 0;
  for (int d = -3; d <= 3; ++d)
    white += dc->GetPixel(tx + d, ty + 2) == platform::RGB(255, 255, 255);
  EXPECT_GT(white, 0);
  EXPECT_NEAR(std::hypot(px - 200.0, py - 200.0), 150, 4);  // on the rim
}
