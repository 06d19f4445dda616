// Wave-induced-flow models against their published frequency limits:
// Biot's low-frequency limit is Gassmann and its high-frequency limit Biot's
// closed form; squirt flow stiffens from the dry frame to Gassmann; White's
// patches and the random media run from Gassmann-Wood to Gassmann-Hill; the
// Darcy-Brinkman-Biot fast wave starts at the rigid-grain Gassmann speed.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowModels.h"

namespace {
using cplx = std::complex<double>;

// The Gassmann case of the textbooks: K0 36.6, Kdry 12, Kf 2.25 GPa, porosity 0.2.
QZ_RockFluidSet GassmannRock() {
  QZ_RockFluidSet s;
  SetDefaultSandstoneFluids(s);
  s.Ks = 36.6e9;
  s.Kd = 12e9;
  s.Gd = 10e9;
  s.porosity = 0.2;
  s.mineralDensity = 2650;
  s.permeability = 1e-13;
  s.wetting = {2.25e9, 1000, 0.001, "Water"};
  s.nonWetting = {0.05e9, 100, 2e-5, "Gas"};
  s.So = 0;
  s.Ku = GassmannModulus(s.Kd, s.Ks, s.wetting.K, s.porosity);
  return s;
}

double Velocity(double H, double rho) { return std::sqrt(H / rho); }

// Power series of J0 and J1 (independent of the continued fraction).
cplx SeriesRatio(cplx z) {
  cplx j0 = 0, j1 = 0, term0 = 1, term1 = z / 2.0;
  for (int k = 0; k < 80; ++k) {
    j0 += term0;
    j1 += term1;
    term0 *= -z * z / (4.0 * (k + 1) * (k + 1));
    term1 *= -z * z / (4.0 * (k + 1) * (k + 2));
  }
  return 2.0 * j1 / (z * j0);
}
}  // namespace

TEST(RockWaveFlow, BesselRatioAgainstSeriesAndRealBessel) {
  for (cplx z : {cplx(0.3, 0.3), cplx(2, 2), cplx(5, -1), cplx(0, 8), cplx(7, 7)})
    EXPECT_LT(std::abs(BesselJ1J0Ratio(z) - SeriesRatio(z)), 1e-9 * std::abs(SeriesRatio(z))) << z;
  for (double x : {0.5, 3.0, 10.0, 150.0, 250.0, 1000.0}) {
    const double expect = 2 * QZ_Special::BesselJn(1, x) / (x * QZ_Special::BesselJn(0, x));
    EXPECT_NEAR(BesselJ1J0Ratio(x).real(), expect, 1e-6 * std::fabs(expect) + 1e-12) << x;
  }
  EXPECT_NEAR(std::abs(BesselJ1J0Ratio(0.0) - 1.0), 0, 1e-15);
  // Both branches meet at |z| = 200, also far from the real axis.
  const cplx a = BesselJ1J0Ratio(std::polar(200 - 1e-9, 0.7)),
             b = BesselJ1J0Ratio(std::polar(200 + 1e-9, 0.7));
  EXPECT_LT(std::abs(a - b), 1e-9 * std::abs(a));
}

TEST(RockWaveFlow, BiotAndSquirtLimits) {
  QZ_RockFluidSet s = GassmannRock();
  QZ_ElasticLDM_BISQ m;
  m.SetRockFluid(&s);
  m.tortuosity = 2.0;
  const double Ksat = GassmannModulus(s.Kd, s.Ks, s.wetting.K, s.porosity);
  ASSERT_NEAR(Ksat / 1e9, 16.44, 0.01);  // the published value
  const double rho = (1 - s.porosity) * s.mineralDensity + s.porosity * s.wetting.density;
  const double vGassmann = Velocity(Ksat + 4 * s.Gd / 3, rho);
  const double vDry = Velocity(s.Kd + 4 * s.Gd / 3, rho);
  double vBiotHigh = 0, vsHigh = 0;
  BiotHighFrequency(s.Kd, s.Gd, s.Ks, s.mineralDensity, s.wetting.K, s.wetting.density, s.porosity,
                    m.tortuosity, vBiotHigh, vsHigh);
  struct Case {
    const char* what;
    int variant;
    double f, R, expect, tol;
  } cases[] = {
      {"Biot low frequency = Gassmann", 0, 1e-4, 1e-3, vGassmann, 1e-6},
      {"Biot high frequency = Biot's closed form", 0, 1e12, 1e-3, vBiotHigh, 1e-4},
      {"squirt low frequency = dry frame", 1, 1e-6, 1e-3, vDry, 1e-4},
      {"squirt high frequency = Gassmann", 1, 1e15, 1e-3, vGassmann, 1e-4},
      {"BISQ with a long squirt length = Biot (low)", 2, 1e-2, 1e3, vGassmann, 1e-3},
  };
  for (const Case& c : cases) {
    QZ_LDMResult r;
    m.R = c.R;
    m.ComputeVariant(c.variant, c.f, 1.0, &r, nullptr, nullptr);
    EXPECT_NEAR(r.v[1], c.expect, c.tol * c.expect) << c.what;
    EXPECT_NEAR(r.v[17], rho, 1e-9) << c.what;
    EXPECT_EQ(r.v[4], 0) << c.what;
  }
  // Between the limits Biot disperses upwards and attenuates.
  QZ_LDMResult mid;
  const double fc = s.wetting.viscosity * s.porosity /
                    (2 * 3.14159265358979 * s.permeability * s.wetting.density);
  m.ComputeVariant(0, fc, 1.0, &mid, nullptr, nullptr);
  EXPECT_GT(mid.v[1], vGassmann);
  EXPECT_LT(mid.v[1], vBiotHigh);
  EXPECT_GT(mid.v[5], 1e-3);
  // Only the extended squirt model attenuates shear; an unknown variant
  // fails with a cleared record and still gives the bounds.
  QZ_LDMResult xs;
  m.R = 1e-3;
  m.ComputeVariant(4, 1e3, 0.7, &xs, nullptr, nullptr);
  EXPECT_NE(xs.v[4], 0);
  EXPECT_TRUE(std::isfinite(xs.v[1]));
  QZ_LDMResult keep;
  keep.v[1] = 42;
  double h = 0, w = 0;
  EXPECT_EQ(m.ComputeVariant(9, 1e3, 0.5, &keep, &h, &w), 1);
  EXPECT_EQ(keep.v[1], 0);
  EXPECT_GT(h, w);
}

TEST(RockWaveFlow, PatchyModelsRunFromWoodToHill) {
  QZ_RockFluidSet s = GassmannRock();
  s.shellRadius = 0.01;
  s.correlationDistance = 0.01;
  const double Sw = 0.6;
  double hill = 0, wood = 0;
  QZ_ElasticLDM base;
  base.SetRockFluid(&s);
  base.ComputeHillWoodVelocities(0, Sw, &hill, &wood);
  ASSERT_GT(hill, wood * 1.02);  // water and gas: a wide gap
  QZ_ElasticLDM_White white;
  white.SetRockFluid(&s);
  QZ_ElasticLDM_CRM_Norm gauss(0, s.correlationDistance);
  gauss.SetRockFluid(&s);
  QZ_ElasticLDM_CRM_Expon expon(0, s.correlationDistance);
  expon.SetRockFluid(&s);
  struct Case {
    const char* what;
    QZ_ElasticLDM* m;
    int variant;
  } cases[] = {{"White spheres", &white, 0},
               {"White layers", &white, 1},
               {"Gaussian medium", &gauss, -1},
               {"exponential medium", &expon, -1}};
  for (const Case& c : cases) {
    if (c.variant >= 0) white.Variant = c.variant;
    QZ_LDMResult lo, hi;
    c.m->ComputeModel(1e-7, Sw, &lo, nullptr, nullptr);
    c.m->ComputeModel(1e9, Sw, &hi, nullptr, nullptr);
    EXPECT_NEAR(lo.v[1], wood, 2e-3 * wood) << c.what;
    EXPECT_NEAR(hi.v[1], hill, 2e-3 * hill) << c.what;
    EXPECT_LT(std::fabs(lo.v[5]), 1e-4) << c.what;
    QZ_LDMResult mid;
    double best = 0;
    for (double f = 1e-3; f < 1e7; f *= 3) {
      c.m->ComputeModel(f, Sw, &mid, nullptr, nullptr);
      best = std::max(best, mid.v[5]);
    }
    EXPECT_GT(best, 1e-3) << c.what << ": attenuation peak between the limits";
  }
  // The layered variant's own limits are the same two bounds.
  white.Variant = 1;
  QZ_LDMResult r;
  double h1 = 0, w1 = 0;
  white.ComputeModel(10, Sw, &r, &h1, &w1);
  EXPECT_NEAR(h1, hill, 1e-9 * hill);
  EXPECT_NEAR(w1, wood, 2e-3 * wood);
  // Equal fluids: no flow, no attenuation, Gassmann at any frequency.
  s.nonWetting = s.wetting;
  const double Ksat = GassmannModulus(s.Kd, s.Ks, s.wetting.K, s.porosity);
  const double v =
      std::sqrt((Ksat + 4 * s.Gd / 3) / ((1 - s.porosity) * s.mineralDensity + s.porosity * 1000));
  for (int variant : {0, 1}) {
    white.Variant = variant;
    white.ComputeModel(500, Sw, &r, nullptr, nullptr);
    EXPECT_NEAR(r.v[1], v, 1e-6 * v) << variant;
    EXPECT_NEAR(r.v[5], 0, 1e-9) << variant;
  }
  // The diffusion variant attenuates (1/Q >= 0) with finite velocities.
  s = GassmannRock();
  s.shellRadius = 0.01;
  white.Variant = 3;
  double peak = 0;
  for (double f = 1e-4; f < 1e8; f *= 4) {
    white.ComputeModel(f, Sw, &r, nullptr, nullptr);
    EXPECT_TRUE(std::isfinite(r.v[1]) && r.v[1] > 0) << f;
    EXPECT_GE(r.v[5], -1e-12) << f;
    peak = std::max(peak, r.v[5]);
  }
  EXPECT_GT(peak, 1e-4);
  // Self-similar patches compute nothing when b1 <= b0.
  white.Variant = 2;
  white.b0 = 0.01;
  white.b1 = 0.005;
  white.ComputeModel(500, Sw, &r, nullptr, nullptr);
  EXPECT_EQ(r.v[1], 0);
}

// The diffusion variant across saturations: Gassmann-Wood at low frequency,
// Gassmann-Hill at high frequency and between them at every frequency with
// 1/Q >= 0; Gassmann with fluid 1 at full saturation and with equal fluids.
// The self-similar variant's full-saturation limit is Gassmann's as well.
TEST(RockWaveFlow, DiffusionPatchesStayBetweenWoodAndHill) {
  QZ_RockFluidSet s = GassmannRock();
  s.shellRadius = 0.01;
  QZ_ElasticLDM_White white;
  white.SetRockFluid(&s);
  white.Variant = 3;
  double vp1 = 0, vs1 = 0, rho1 = 0;
  white.ComputeFullSaturation1(nullptr, &rho1, &vp1, &vs1);
  QZ_LDMResult r;
  for (double Sw : {1e-3, 0.05, 0.3, 0.6, 0.9, 0.999}) {
    SCOPED_TRACE(Sw);
    double hill = 0, wood = 0;
    white.ComputeModel(1, Sw, &r, &hill, &wood);
    ASSERT_LT(wood, hill);
    white.ComputeModel(1e-6, Sw, &r, nullptr, nullptr);
    EXPECT_NEAR(r.v[1], wood, 1e-4 * wood);
    // Hill once the diffusion length is far below the shell's thickness
    // (thin at small Sw: 3 um at Sw = 0.001).
    white.ComputeModel(1e16, Sw, &r, nullptr, nullptr);
    EXPECT_NEAR(r.v[1], hill, 1e-2 * (hill - wood));
    double last = 0;
    for (double f = 1e-4; f < 1e9; f *= 2) {
      white.ComputeModel(f, Sw, &r, nullptr, nullptr);
      EXPECT_GE(r.v[1], wood * (1 - 1e-9)) << f;
      EXPECT_LE(r.v[1], hill * (1 + 1e-9)) << f;
      EXPECT_GE(r.v[1], last * (1 - 1e-9)) << f;  // stiffer as the flow has less time
      EXPECT_GE(r.v[5], -1e-8) << f;              // rounding where E is near 0 or 1
      last = r.v[1];
    }
  }
  for (double f : {1e-3, 10.0, 1e6}) {
    white.ComputeModel(f, 1.0, &r, nullptr, nullptr);
    EXPECT_NEAR(r.v[1], vp1, 1e-4 * vp1) << f;  // vp1 takes 4/3 as 1.3333
    EXPECT_NEAR(r.v[5], 0, 1e-12) << f;
  }
  white.Variant = 2;
  white.b0 = 1e-4;
  white.b1 = 0.01;
  white.ComputeModel(100, 1.0, &r, nullptr, nullptr);
  EXPECT_NEAR(r.v[1], vp1, 1e-3 * vp1);
  EXPECT_NEAR(r.v[0], vs1, 1e-3 * vs1);
  EXPECT_NEAR(r.v[17], rho1, 1e-9 * rho1);
  white.Variant = 3;
  s.nonWetting = s.wetting;
  for (double Sw : {0.2, 0.6})
    for (double f : {1e-2, 1e2, 1e6}) {
      white.ComputeModel(f, Sw, &r, nullptr, nullptr);
      EXPECT_NEAR(r.v[1], vp1, 1e-4 * vp1) << Sw << " " << f;
      EXPECT_NEAR(r.v[5], 0, 1e-12) << Sw << " " << f;
    }
}

TEST(RockWaveFlow, PartnerAndFractalMedium) {
  QZ_RockFluidSet s = GassmannRock();
  s.correlationDistance = 0.01;
  s.hurst = 0.5;
  QZ_ElasticLDM_BISQ bisq;
  bisq.SetRockFluid(&s);
  std::unique_ptr<QZ_ElasticLDM_CRM> crm(CreateRandomMediumModel(3, &s));
  ASSERT_TRUE(crm);
  EXPECT_EQ(crm->kind, 3);
  EXPECT_EQ(crm->PlotCount(), 19);
  // With a partner, at Sw = 1 the modulus is the partner's.
  crm->partner = &bisq;
  QZ_LDMResult a, b;
  crm->ComputeModel(100, 1.0, &a, nullptr, nullptr);
  bisq.ComputeModel(100, 1.0, &b, nullptr, nullptr);
  EXPECT_NEAR(a.v[18], b.v[18], 1e-9 * b.v[18]);
  crm->partner = nullptr;
  // The fractal medium also ends at the uniform limit at low frequency.
  double hill = 0, wood = 0;
  crm->ComputeModel(1e-8, 0.5, &a, &hill, &wood);
  EXPECT_NEAR(a.v[1], wood, 2e-3 * wood);
  EXPECT_EQ(CreateRandomMediumModel(4, &s), nullptr);
}

TEST(RockWaveFlow, DarcyBrinkmanBiotLowFrequencyIsRigidGrainGassmann) {
  double out[12];
  DarcyBrinkmanBiotWaves(out, 1e-3f, 0.0f);
  const double phi = 0.38, rho = (1 - phi) * 2445 + phi * 995;
  const double v = std::sqrt((6e9 + 2.209e9 / phi) / rho);
  EXPECT_NEAR(out[0], v, 1e-3 * v);
  for (int k : {2, 5, 8, 9, 10, 11}) EXPECT_LE(std::fabs(out[k]), 90.0) << k;
  QZ_MultiVarObj t;
  t.Allocate(14, 100);
  QZ_ElasticLDM plain;
  EXPECT_EQ(plain.TabulateDbbVsFrequency(&t, 100, "1, 1e6, *=1.3"), 1);
  EXPECT_EQ(t.GetColumnCount(), 13);
  EXPECT_GT(t.dataRowCount, 40);
  EXPECT_EQ(t.GetVariables()[0].logMode, 1);
  EXPECT_EQ(t.header[0], "Darcy_Brinkman_Bio(), X=100.0000");
}

TEST(RockWaveFlow, TwoFluidModels) {
  QZ_RockFluidSet s;
  SetDefaultSandstoneFluids(s);
  // The three-phase model at 100 Hz and Sw 0.5: a fast P wave of about
  // 2.61 km/s, S of about 1.69 km/s and two slow diffusive P waves.
  QZ_ElasticLDM_Triphase tri;
  tri.SetRockFluid(&s);
  QZ_LDMResult r;
  EXPECT_EQ(tri.ComputeModel(100, 0.5, &r, nullptr, nullptr), 0);
  EXPECT_NEAR(r.v[1] / 1000, 2.61, 0.02);
  EXPECT_NEAR(r.v[0] / 1000, 1.69, 0.02);
  EXPECT_LT(r.v[2], 50);
  EXPECT_LT(r.v[3], 50);
  EXPECT_GT(tri.Pc, 0);
  const double pc = tri.Pc;
  tri.ComputeModel(100, 0.7, &r, nullptr, nullptr);
  EXPECT_NE(tri.Pc, pc);

  QZ_ElasticLDM_TwoFluid two;
  two.SetRockFluid(&s);
  EXPECT_EQ(two.ComputeModel(0.01, 0.5, &r, nullptr, nullptr), 0);
  const double phi = s.porosity,
               S = s.residualWetting + (1 - s.residualWetting - s.residualNonWetting) * 0.5;
  const double rho =
      (1 - phi) * s.mineralDensity + phi * (S * s.wetting.density + (1 - S) * s.nonWetting.density);
  EXPECT_NEAR(r.v[0], std::sqrt((1 - phi) * s.Gd / rho), 0.01 * r.v[0]);
  EXPECT_NEAR(r.v[17], rho, 1e-6 * rho);
  EXPECT_GT(r.v[1], r.v[2]);
  EXPECT_NEAR(r.v[7], 2, 0.1);  // the slowest wave is diffusive
  EXPECT_GT(two.Kcp, 0);
  // Too small a wetting stiffness fails the static test: 1 and an empty record.
  two.Mww = 1e6;
  EXPECT_EQ(two.ComputeModel(100, 0.5, &r, nullptr, nullptr), 1);
  for (double v : r.v) EXPECT_EQ(v, 0);
  EXPECT_GT(two.Kcp, 0);
  // Cubic roots come out ordered by modulus and solve the equation.
  const cplx c[4] = {1.0, -cplx(1e6 + 11, 0), cplx(10 + 1e7 + 1e6, 0), -1e7};
  cplx z[3];
  ASSERT_TRUE(CubicRoots(c, z));
  EXPECT_NEAR(z[0].real(), 1, 1e-9);
  EXPECT_NEAR(z[1].real(), 10, 1e-8);
  EXPECT_NEAR(z[2].real(), 1e6, 1e-3);
}

TEST(RockWaveFlow, PlotTablesKeepTheirCapacityAndRestoreTheRecord) {
  QZ_RockFluidSet s;
  SetDefaultSandstoneFluids(s);
  QZ_ElasticLDM_White white;
  white.SetRockFluid(&s);
  QZ_MultiVarObj t;
  t.Allocate(16, 500);
  white.PlotVsSaturation(&t, 1000, "0.0, 1.0, 0.01");
  EXPECT_EQ(t.dataRowCount, 101);
  EXPECT_EQ(t.GetColumnCount(), 15);
  EXPECT_EQ(t.GetColumns()[0][0], 0);
  EXPECT_EQ(t.GetColumns()[1][0], 1);
  const double b = s.shellRadius, a = s.correlationDistance;
  white.PlotPatchFamiliesVsSw(&t, 1000, "0, 1, 0.1", "0.1, 100, *=1.1", 0);
  EXPECT_EQ(t.GetColumnCount(), 16);  // cut to the column capacity
  EXPECT_EQ(s.shellRadius, b);
  white.PlotVsPatchSize(&t, 0.5, 1000, "1, 1, 1");
  EXPECT_EQ(s.shellRadius, b);
  QZ_ElasticLDM_CRM_Norm crm(0, a);
  crm.SetRockFluid(&s);
  crm.PlotFamiliesVsFrequency(&t, 0.5, "1, 1e5, *=10", "0.1, 1, *=2", 1);
  EXPECT_EQ(s.correlationDistance, a);
  EXPECT_EQ(t.GetColumnCount(), QZ_Range("0.1, 1, *=2", 100).count + 1);
  crm.PlotCorrelation(&t, 0.5);
  EXPECT_NEAR(t.dataRowCount, 100, 1);
  EXPECT_NEAR(t.GetColumns()[1][50], 1.0, 1e-9);  // r = 0
  // 2F1(1, c; c; x) = 1 / (1 - x).
  EXPECT_EQ(crm.PlotHypergeometric(&t, 1, 0.5, 0.5, 0, 0.5), 0);
  ASSERT_EQ(t.dataRowCount, 201);
  EXPECT_EQ(t.GetColumns()[0][0], 0);
  EXPECT_NEAR(t.GetColumns()[0][200], 0.5, 1e-12);
  EXPECT_NEAR(t.GetColumns()[1][200], 2.0, 1e-9);
  EXPECT_NEAR(t.GetColumns()[1][100], 1 / 0.75, 1e-9);
  QZ_ElasticLDM base;
  EXPECT_EQ(base.GetPlotMenuText(),
            "00:[V,Q](Sw)\n01:[V,Q](f)\n02:Vp(Sw,f)\n03:Qp(Sw,f)\n04:logQp(Sw,f)\n05:Vs(Sw,f)\n"
            "06:Qs(Sw,f)\n");
  // A table too narrow for a plot is left alone; no set means no rows.
  QZ_MultiVarObj narrow;
  narrow.Allocate(3, 10);
  EXPECT_EQ(white.PlotVsSaturation(&narrow, 1, "0, 1, 0.5"), 0);
  EXPECT_EQ(narrow.GetColumnCount(), 0);
  EXPECT_EQ(base.PlotVsSaturation(&t, 1, "0, 1, 0.5"), 0);
}
