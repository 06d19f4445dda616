// Rock-physics calculators against published and analytic values.
#include <gtest/gtest.h>

#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/FaultCalculators.h"
#include "rockphysics/RockFluid.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(RockCalc, GassmannPublishedCase) {
  // Mavko et al. worked case: K0 36.6, Kdry 12, Kf 2.25 GPa, porosity 0.2.
  EXPECT_NEAR(GassmannModulus(12, 36.6, 2.25, 0.2), 16.44, 0.01);
  EXPECT_DOUBLE_EQ(GassmannModulus(12, 36.6, 2.25, 0.0), 36.6);
  // dry pores give back the dry modulus
  EXPECT_NEAR(GassmannModulus(12, 36.6, 0.0, 0.2), 12.0, 1e-12);
}

TEST(RockCalc, FluidLaws) {
  EXPECT_NEAR(ReussModulus(2.25, 0.1, 0.5), 1.0 / (0.5 / 2.25 + 0.5 / 0.1), 1e-12);
  EXPECT_DOUBLE_EQ(ReussModulus(2.25, 0.0, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(ReussModulus(2.25, 0.0, 1.0), 2.25);
  EXPECT_DOUBLE_EQ(VoigtModulus(2, 1, 0.25), 1.25);
  EXPECT_DOUBLE_EQ(BrieModulus(2, 1, 0.5, 2), 1.25);
  EXPECT_DOUBLE_EQ(EffectiveFluidModulus(2, 1, 3, 0.2, 0.3, 1, 0), 0.4 + 0.5 + 0.9);
  EXPECT_DOUBLE_EQ(EffectiveFluidModulus(2, 1, 3, 0.2, 0.3, 7, 0), 0.0);
}

TEST(RockCalc, VoigtReussHillAndHashinShtrikmanTwoMinerals) {
  // quartz (K 36.6, G 45) and calcite (K 76.8, G 32), half each
  double K[2] = {36.6, 76.8}, G[2] = {45, 32}, f[2] = {0.5, 0.5}, vrh[3], hs[4], hs2[4];
  VoigtReussHill(K, f, 2, vrh);
  EXPECT_NEAR(vrh[0], 56.7, 1e-12);
  EXPECT_NEAR(vrh[1], 1.0 / (0.5 / 36.6 + 0.5 / 76.8), 1e-12);
  EXPECT_NEAR(vrh[2], 0.5 * (vrh[0] + vrh[1]), 1e-12);
  HashinShtrikmanBounds(K, G, f, 2, hs);
  HashinShtrikmanBounds2(K[0], G[0], K[1], G[1], 0.5, hs2);
  // Two-phase closed form: K_HS = K1 + f2 / (1/(K2-K1) + f1/(K1 + 4/3 Gx))
  double klo = 36.6 + 0.5 / (1 / (76.8 - 36.6) + 0.5 / (36.6 + 4.0 / 3 * 32));
  double kup = 36.6 + 0.5 / (1 / (76.8 - 36.6) + 0.5 / (36.6 + 4.0 / 3 * 45));
  EXPECT_NEAR(hs[0], klo, 1e-9);
  EXPECT_NEAR(hs[1], kup, 1e-9);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(hs[i], hs2[i], 1e-9);
  EXPECT_GE(hs[0], vrh[1]);
  EXPECT_LE(hs[1], vrh[0]);
  // Hill's exact result: equal shear moduli fix K
  HashinShtrikmanBounds2(10, 5, 30, 5, 0.3, hs2);
  EXPECT_NEAR(hs2[0], hs2[1], 1e-9);
}

TEST(RockCalc, HashinShtrikmanTableEnds) {
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(8, 200));
  HashinShtrikmanTable(t, 36.6, 45, 2.25, 0, 0);
  ASSERT_EQ(t.columnCount, 5);
  EXPECT_EQ(t.GetVariables()[1].GetName(), "K_HS+");
  double** c = t.GetColumns();
  for (int k = 1; k <= 2; ++k) {
    EXPECT_NEAR(c[k][0], 36.6, 1e-9);
    EXPECT_NEAR(c[k][100], 2.25, 1e-9);
  }
  EXPECT_NEAR(c[3][0], 45, 1e-6);
  EXPECT_NEAR(c[4][100], 0, 1e-6);
  // lower bound with a fluid phase is the Reuss average
  EXPECT_NEAR(c[2][50], 1.0 / (0.5 / 36.6 + 0.5 / 2.25), 1e-9);
}

TEST(RockCalc, KusterToksozSpheresMatchUpperHashinShtrikman) {
  // Spheres of a softer phase in a stiffer host: KT equals the HS upper bound.
  double K, G, hs[4];
  KusterToksozSpheres(36.6, 45, 2.25, 0, 0.2, K, G);
  HashinShtrikmanBounds2(36.6, 45, 2.25, 0, 0.2, hs);
  EXPECT_NEAR(K, hs[1], 1e-9);
  EXPECT_NEAR(G, hs[3], 1e-6);
}

TEST(RockCalc, HertzMindlinAtKnownPressure) {
  // glass beads: mu 29 GPa, nu 0.2, C 9, porosity 0.36, 10 MPa
  double K, G;
  HertzMindlin(9, 0.36, 29e9, 0.2, 10e6, K, G);
  double a = 81 * 0.64 * 0.64 * 29e9 * 29e9 * 10e6 / (kPi * kPi * 0.64);
  EXPECT_NEAR(K, std::cbrt(a / 18), 1);
  EXPECT_NEAR(G / K, 3 * (5 - 0.8) / (5 * 1.8), 1e-9);
  double K8, G8;
  HertzMindlin(9, 0.36, 29e9, 0.2, 80e6, K8, G8);
  EXPECT_NEAR(K8 / K, 2.0, 1e-9);  // P^(1/3)
}

TEST(RockCalc, BiotLocksToGassmannAtHighTortuosity) {
  double Vp, Vs;
  const double Kd = 12e9, Gd = 10e9, Ks = 36.6e9, rs = 2650, Kf = 2.25e9, rf = 1000, phi = 0.2;
  BiotHighFrequency(Kd, Gd, Ks, rs, Kf, rf, phi, 1e8, Vp, Vs);
  double rho = 0.8 * rs + 0.2 * rf;
  double Ksat = GassmannModulus(Kd, Ks, Kf, phi);
  EXPECT_NEAR(Vp, std::sqrt((Ksat + 4 * Gd / 3) / rho), 0.5);
  EXPECT_NEAR(Vs, std::sqrt(Gd / rho), 0.5);
  double Vp3, Vs3;
  BiotHighFrequency(Kd, Gd, Ks, rs, Kf, rf, phi, 3, Vp3, Vs3);
  EXPECT_GT(Vp3, Vp);
  EXPECT_GT(Vs3, Vs);
}

TEST(RockCalc, BatzleWangBrineAndGas) {
  // pure water at 20 C and 0.1 MPa: 1482 m/s, 0.998 g/cm^3 (fit within its accuracy)
  EXPECT_NEAR(BatzleWangWaterVelocity(20, 0.1), 1482.3, 1.0);
  EXPECT_NEAR(BatzleWangWaterDensity(20, 0.1), 0.998, 0.002);
  EXPECT_NEAR(BatzleWangBrineModulus(20, 0.1, 0), 2.19, 0.02);
  // sea water (35 000 ppm) is denser and faster
  EXPECT_NEAR(BatzleWangBrineDensity(20, 0.1, 0.035), 1.024, 0.004);
  EXPECT_NEAR(BatzleWangBrineVelocity(20, 0.1, 0.035), 1521, 4);
  // gas: ideal at low pressure; the Standing-Katz chart reads Z about 0.8 at Tpr 1.5, Ppr 2
  const double G = 0.6, T = 15.56, P = 0.1;
  EXPECT_NEAR(BatzleWangGasZ(T, P, G), 1.0, 0.02);
  EXPECT_NEAR(BatzleWangGasDensity(T, P, G), 28.8 * G * P / (8.31441 * 288.71), 2e-5);
  EXPECT_NEAR(BatzleWangGasModulus(T, P, G) * 1e3 / P, 1.3, 0.05);
  double Tpr = 1.5 * (94.72 + 170.75 * G) - 273.15, Ppr = 2 * (4.892 - 0.4048 * G);
  EXPECT_NEAR(BatzleWangGasZ(Tpr, Ppr, G), 0.80, 0.03);
}

TEST(RockCalc, SteadyFlowPermeabilityIsDarcy) {
  // 13 cm long, 5 cm radius, 2 MPa, 8.5e-4 Pa s, 4 ml/min
  const double Q = 4e-6 / 60, A = kPi * 0.05 * 0.05;
  double k = SteadyFlowPermeability(0.13, 0.05, 2e6, 8.5e-4, Q);
  EXPECT_NEAR(k, Q * 8.5e-4 * 0.13 / (A * 2e6), 1e-25);
  EXPECT_NEAR(k, 4.69e-16, 0.01e-16);
  EXPECT_NEAR(k / kMilliDarcy, 0.475, 0.002);
  EXPECT_DOUBLE_EQ(SteadyFlowPermeability(0.13, 0.0, 2e6, 8.5e-4, Q), 0.0);
}

TEST(RockCalc, PoissonVelocityRatios) {
  EXPECT_NEAR(RayleighRatio(0.25), std::sqrt(2 - 2 / std::sqrt(3.0)), 1e-9);
  EXPECT_NEAR(RayleighRatio(0.0), 0.874, 1e-3);
  EXPECT_NEAR(RayleighRatio(0.5), 0.955, 1e-3);
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(4, 50));
  ASSERT_EQ(PoissonVelocityRatios(t, "0.05, 0.45, +=0.1"), 4);
  ASSERT_GE(t.dataRowCount, 4);
  EXPECT_NEAR(t.GetColumns()[0][2], 0.25, 1e-9);
  EXPECT_NEAR(t.GetColumns()[1][2], std::sqrt(3.0), 1e-9);
  EXPECT_NEAR(t.GetColumns()[2][2], std::sqrt(2.5), 1e-9);
}

TEST(RockCalc, FluidMixingAndGassmannTables) {
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(10, 200));
  ASSERT_EQ(FluidMixingCurves(t, 2.25, 0.1, "0, 1, +=0.25", 0, 3), 4);
  double** c = t.GetColumns();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[0][i], 0.25 * i, 1e-12);
    EXPECT_LE(c[1][i], c[2][i] + 1e-12);
  }
  EXPECT_NEAR(c[3][2], (2.25 - 0.1) * std::pow(0.5, 3) + 0.1, 1e-12);  // the user's exponent
  EXPECT_EQ(t.GetVariables()[1].GetUnit(), "GPa");
  EXPECT_EQ(FluidMixingCurves(t, 2.25, 0.1, "nonsense", 0, 3), 0);

  QZ_RockFluidSet s;
  SetDefaultSandstoneFluids(s);
  ASSERT_EQ(GassmannVelocityCurves(t, s, "0, 1, +=0.3", 5), 9);
  ASSERT_EQ(t.dataRowCount, 5);
  EXPECT_NEAR(c[0][3], 0.9, 1e-12);
  EXPECT_NEAR(c[0][4], 1.0, 1e-12);
  for (int k = 6; k < 9; ++k) EXPECT_DOUBLE_EQ(c[k][0], 0.0);
  EXPECT_EQ(t.GetVariables()[3].GetUnit(), "km/s");
  EXPECT_GT(c[3][0], 0.5);
  EXPECT_LT(c[3][0], 8.0);  // km/s, not m/s
}

TEST(RockCalc, DryModulusCurves) {
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(12, 50));
  EXPECT_EQ(DryModulusCurves(t, 0, 0), 10);
  EXPECT_NEAR(t.GetColumns()[1][40], 0.02 / 1.02, 1e-12);
  EXPECT_EQ(ModulusRatioCurves(t, 36, 2, 0), 12);
}

// ---------------------------------------------------------------- DEM

TEST(RockDEM, EshelbySphereAndPennyCrack) {
  QZ_ElasticDEM dem;
  QZ_ElasticDEM::Mat6 S;
  const double nu = 0.25;
  dem.aspect = {1, 1, 1};
  ASSERT_TRUE(dem.EshelbyTensor(nu, S));
  EXPECT_NEAR(S[0][0], (7 - 5 * nu) / (15 * (1 - nu)), 1e-12);
  EXPECT_NEAR(S[0][1], (5 * nu - 1) / (15 * (1 - nu)), 1e-12);
  EXPECT_NEAR(S[3][3] / 2, (4 - 5 * nu) / (15 * (1 - nu)), 1e-12);
  // nearly spherical spheroids approach the sphere from both sides
  for (double a3 : {0.999, 1.001}) {
    QZ_ElasticDEM::Mat6 T;
    dem.aspect = {1, 1, a3};
    ASSERT_TRUE(dem.EshelbyTensor(nu, T));
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(T[i][j], S[i][j], 3e-3) << i << j << " " << a3;
  }
  // penny-shaped crack: S3333 -> 1, S1111 -> pi (13 - 8 nu) / (32 (1 - nu)) alpha
  dem.aspect = {1, 1, 1e-4};
  ASSERT_TRUE(dem.EshelbyTensor(nu, S));
  EXPECT_NEAR(S[2][2], 1.0, 1e-3);
  EXPECT_NEAR(S[0][0] / 1e-4, kPi * (13 - 8 * nu) / (32 * (1 - nu)), 0.01);
  // long needle along axis 1: S2222 -> (5 - 4 nu) / (8 (1 - nu))
  dem.aspect = {1e4, 1, 1};
  ASSERT_TRUE(dem.EshelbyTensor(nu, S));
  EXPECT_NEAR(S[1][1], (5 - 4 * nu) / (8 * (1 - nu)), 1e-3);
}

TEST(RockDEM, ThreeDifferentAxesAreRefusedNotFatal) {
  QZ_ElasticDEM dem;
  dem.SetHostIsotropic(20, 30);
  dem.SaveHost();
  dem.SetInclusionGroup(0, 1, 0.5, 0.2, 1.0);
  dem.SetInclusionGroup(1, 1, 1, 1, 0.0);
  dem.SelectInclusionGroup(0);
  auto before = dem.Stiffness();
  EXPECT_EQ(dem.Step(0.01), 0);
  EXPECT_NE(dem.LastError().find("not supported"), std::string::npos);
  EXPECT_EQ(dem.Stiffness(), before);
  EXPECT_EQ(dem.Run(0.3, 10, nullptr), 0);
  // unbounded or senseless stepping requests are refused
  dem.SetInclusionGroup(0, 1, 1, 1, 1.0);
  EXPECT_EQ(dem.Run(1.0, 10, nullptr), 0);
  EXPECT_EQ(dem.Run(0.3, 0, nullptr), 0);
  dem.SetInclusionGroup(0, 1, 1, 1, 0.5);
  EXPECT_EQ(dem.Run(0.3, 10, nullptr), 0);
  EXPECT_EQ(dem.LastError(), "The total volum of inclusions mus be 1.0");
}

TEST(RockDEM, DrySpheresAtPoissonOneFifthFollowTheAnalyticPath) {
  // nu = 0.2 is the fixed point of dry spherical pores: K = K0 (1 - phi)^2, G likewise.
  for (int scheme : {1, 2}) {
    QZ_ElasticDEM dem;
    const double G0 = 30, K0 = 40;  // K0 / G0 = 4/3 gives nu = 0.2
    dem.SetHostIsotropic(K0 - 2 * G0 / 3, G0);
    dem.SaveHost();
    dem.scheme = scheme;
    dem.SetInclusionGroup(0, 1, 1, 1, 1.0);
    dem.SetInclusionGroup(1, 1, 1, 1, 0.0);
    QZ_MultiVarObj t;
    ASSERT_TRUE(t.Allocate(7, 2001));
    ASSERT_EQ(dem.Run(0.4, 2000, &t), 1) << dem.LastError();
    ASSERT_EQ(t.dataRowCount, 2001);
    double** c = t.GetColumns();
    EXPECT_NEAR(c[0][2000], 0.4, 1e-12);
    EXPECT_NEAR(c[1][2000], K0 * 0.36, 0.02);
    EXPECT_NEAR(c[2][2000], G0 * 0.36, 0.02);
    // zero porosity is the mineral
    EXPECT_DOUBLE_EQ(c[0][0], 0.0);
    EXPECT_NEAR(c[1][0], K0, 1e-9);
    EXPECT_NEAR(c[4][0], std::sqrt((K0 + 4 * G0 / 3) / 2.55), 1e-9);
    double v[5];
    dem.EffectiveVelocities(v);
    EXPECT_NEAR(v[2], 0.0, 1e-12);
    EXPECT_NEAR(v[3], 0.0, 1e-12);
  }
}

TEST(RockDEM, FluidFilledSpheresStayAboveDryAndBelowHost) {
  QZ_ElasticDEM dem;
  dem.SetHostIsotropic(36.6 - 2 * 45 / 3.0, 45);
  dem.SaveHost();
  dem.SetInclusionHexagonal(2.25, 2.25, 2.25, 0, 0);
  dem.SetInclusionGroup(0, 1, 1, 0.1, 1.0);
  dem.SetInclusionGroup(1, 1, 1, 1, 0.0);
  ASSERT_EQ(dem.Run(0.0, 5, nullptr), 1);
  double K, G;
  dem.IsotropicModuli(K, G);
  EXPECT_NEAR(K, 36.6, 1e-9);
  ASSERT_EQ(dem.Run(0.2, 200, nullptr), 1);
  dem.IsotropicModuli(K, G);
  double hs[4];
  HashinShtrikmanBounds2(36.6, 45, 2.25, 0, 0.2, hs);
  EXPECT_LT(K, hs[1]);
  EXPECT_GT(K, hs[0]);
  EXPECT_LT(G, hs[3]);
}

// ---------------------------------------------------------------- faults and gas

TEST(RockFault, ReactivationRule) {
  const double mu = 0.6;
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(20, 200));
  int cols = FaultReactivationCurves(0.6f, 50e6f, 0, t, "5, 85, +=5");
  ASSERT_EQ(cols, 12);
  EXPECT_EQ(t.GetVariables()[4].GetName(), "S1-S3|Rv=0.3");
  // optimal angle: S1/S3 = q = (sqrt(mu^2 + 1) + mu)^2 with T = 0, Rv = 0
  double th = 0.5 * std::atan(1 / mu), q = std::pow(std::sqrt(mu * mu + 1) + mu, 2);
  double d = ReactivationStress(th, mu, 0, 50e6, 1e9);
  EXPECT_NEAR((d * 1e6 + 50e6) / 50e6, q, 1e-9);
  // Rv = 1: (t + 1/t) 2T / (1 - mu t); locked angles give the cap
  double t30 = std::tan(30 * 0.017453292519943295);
  EXPECT_NEAR(ReactivationStress(30 * 0.017453292519943295, mu, 5e6, 0, 1e9),
              (t30 + 1 / t30) * 10e6 / (1 - mu * t30) * 1e-6, 1e-9);
  double cap = t.GetVariables()[1].vmax;
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][16], cap);  // 85 degrees is locked
}

TEST(RockFault, ShearStrengthPairsLowerWithPorePressure) {
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(20, 100));
  ASSERT_EQ(FaultShearStrengthCurves(0.6f, 0, 0.4f, 5e6f, t, "10, 30, +=10MPa", "10, 80, +=10"), 7);
  EXPECT_EQ(t.GetVariables()[1].GetName(), "S1-S3|S3=10.0");
  EXPECT_EQ(t.GetVariables()[2].GetName(), "S1-S3|S3=10.0,dP=");
  double** c = t.GetColumns();
  const double th = 30 * 0.017453292519943295, tt = std::tan(th);
  EXPECT_NEAR(c[1][2], (tt + 1 / tt) * 0.6 * 0.6 * 10e6 / (1 - 0.6 * tt) * 1e-6, 1e-4);
  EXPECT_LT(c[2][2], c[1][2]);
  EXPECT_DOUBLE_EQ(c[5][7], t.GetVariables()[5].vmax);  // 80 degrees: locked, the cap
}

TEST(RockFault, StressProfiles) {
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(20, 200));
  ASSERT_EQ(NormalFaultShminProfiles(0, 2500, 1.0f, 1.0f, t, "0.5, 3, +=0.5", "0.6, 0.6, +=0.1"),
            5);
  double** c = t.GetColumns();
  double q = std::pow(std::sqrt(1.36) + 0.6, 2);
  EXPECT_DOUBLE_EQ(c[1][0], 0.0);  // above the water table
  EXPECT_NEAR(c[4][0], c[3][0] / q, 1e-9);
  EXPECT_NEAR(c[4][3], c[3][3], 1e-9);  // Rv = 1 below: Shmin = Sv
  ASSERT_EQ(StressRegimeProfiles(2500, 0, 0, 1, 0, 1, t, "0.0, 20, +=0.2 km"), 14);
  EXPECT_NEAR(c[3][5], c[2][5], 1e-12);
  EXPECT_DOUBLE_EQ(c[9][5], 0.0);
  EXPECT_TRUE(std::isnan(c[8][5]));
}

TEST(RockFault, GasTables) {
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(6, 100));
  ASSERT_EQ(Co2DensityVelocityVsDepth(t, 15, 30, 0, 3, 0.1), 5);
  EXPECT_NEAR(t.GetColumns()[1][0], 0.1, 1e-12);
  EXPECT_EQ(t.dataRowCount, 30);
  EXPECT_GT(t.GetColumns()[3][29], t.GetColumns()[3][0]);
  EXPECT_LT(t.GetColumns()[4][0], 1.0);  // km/s
  // a step that never arrives and a reversed range give empty tables
  EXPECT_EQ(Ch4DensityVelocityVsPressure(t, 20, 1, 10, 0), 3);
  EXPECT_EQ(t.dataRowCount, 0);
  EXPECT_EQ(Ch4DensityVelocityVsPressure(t, 20, 10, 1, 1), 3);
  EXPECT_EQ(t.dataRowCount, 0);
  // row capacity bounds the table
  EXPECT_EQ(Ch4DensityVelocityVsPressure(t, 20, 0.1, 1000, 0.1), 3);
  EXPECT_EQ(t.dataRowCount, 100);
}

// Relative permeability: van Genuchten-Mualem (Parker et al. 1987) and
// Brooks-Corey with p = 2 / lambda + eta: k_rw = Se^(p + 1), k_rn =
// (1 - Se)^eta (1 - Se^p), Hc = Se^(-1/lambda) / beta; hand values at an
// effective saturation of 0.5 (eta 1, lambda 2, beta 3: p = 2).
TEST(RockCalc, RelativePermeabilityPublishedForms) {
  QZ_RockFluidSet s;
  SetDefaultCrustFluids(s);
  s.residualWetting = 0.1;
  s.residualNonWetting = 0.1;  // Sw 0.5 -> Se 0.5
  s.vgN = 2;                   // m = 0.5
  s.vgEta = 0.5;
  s.vgChi = 2;
  s.coreyL = 1;
  s.coreyLambda = 2;
  s.coreyEpsilon = 3;
  struct Case {
    int model;
    double sw, se, krw, krn, hc;
  } cases[] = {
      {0, 0.5, 0.5, std::sqrt(0.5) * std::pow(1 - std::sqrt(0.75), 2), std::sqrt(0.5) * 0.75,
       std::sqrt(3.0) / 2},
      {1, 0.5, 0.5, 0.125, 0.5 * 0.75, std::sqrt(2.0) / 3},
      {0, 0.95, 1, 1, 0, 0},  // above 1 - Sr_n: fully effective, no head
      {1, 0.05, 0, 0, 1, HUGE_VAL},
  };
  for (const Case& c : cases) {
    double p[4];
    RelativePermeability(s, c.sw, c.model, p);
    EXPECT_NEAR(p[0], c.se, 1e-12) << c.model << " " << c.sw;
    EXPECT_NEAR(p[1], c.krw, 1e-9) << c.model << " " << c.sw;
    EXPECT_NEAR(p[2], c.krn, 1e-9) << c.model << " " << c.sw;
    if (std::isfinite(c.hc))
      EXPECT_NEAR(p[3], c.hc, 1e-9) << c.model << " " << c.sw;
    else
      EXPECT_FALSE(std::isfinite(p[3]));
  }
  // The table: seven columns, saturations of the range, dHc/dSn > 0 inside.
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(8, 200));
  // The table runs over Se: 0 .. 1 in 0.25 gives 0, 0.25, 0.5, 0.75.
  ASSERT_EQ(RelativePermeabilityTable(t, s, "0, 1, 0.25", 0), 4);
  EXPECT_EQ(t.GetColumnCount(), 7);
  EXPECT_EQ(t.header[0], "Relative permeability");
  EXPECT_EQ(t.vars[2].GetName(), "Kr_w");
  EXPECT_NEAR(t.Column(0)[2], 0.5, 1e-12);
  EXPECT_NEAR(t.Column(1)[2], 0.5, 1e-9);  // Swr + (1 - Swr - Snr) Se
  EXPECT_NEAR(t.Column(2)[2], cases[0].krw, 1e-9);
  EXPECT_GT(t.Column(5)[2], 0);
  EXPECT_NEAR(t.Column(6)[2] * t.Column(5)[2], 1, 1e-9);
  EXPECT_DOUBLE_EQ(t.vars[4].vmax, 20);  // fixed display ranges
  EXPECT_DOUBLE_EQ(t.vars[5].vmax, 2000);
  // the slopes are the analytic derivatives of Hc: central differences agree
  for (int model : {0, 1}) {
    ASSERT_EQ(RelativePermeabilityTable(t, s, "0.1, 0.95, 0.05", model), 17) << model;
    for (int i = 0; i < 17; ++i) {
      const double sw = t.Column(1)[i], h = 1e-6;
      double lo[4], hi[4];
      RelativePermeability(s, sw - h, model, lo);
      RelativePermeability(s, sw + h, model, hi);
      EXPECT_NEAR(t.Column(5)[i], -(hi[3] - lo[3]) / (2 * h), 1e-5 * t.Column(5)[i])
          << model << " " << sw;
    }
  }
  // a bad range or a table too narrow: nothing
  EXPECT_EQ(RelativePermeabilityTable(t, s, "x", 0), 0);
  QZ_MultiVarObj narrow;
  ASSERT_TRUE(narrow.Allocate(3, 10));
  EXPECT_EQ(RelativePermeabilityTable(narrow, s, "0, 1, 0.1", 1), 0);
}
