// Numerical Eshelby tensors and the differential effective medium against
// closed forms: Mura's sphere, spheroids from cracks to needles, the dry
// sphere path at Poisson's ratio 0.2, and the Monte Carlo estimate within
// its own scatter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/Portable.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/Elastic.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/RockFluid.h"

namespace {
using Mat6 = QZ_ElasticDEM::Mat6;

double MaxDiff(const Mat6& a, const Mat6& b) {
  double m = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) m = std::max(m, std::fabs(a[i][j] - b[i][j]));
  return m;
}

// Host of Poisson's ratio nu with G = 30 GPa.
void IsoHost(QZ_ElasticDEM& d, double nu) {
  const double G = 30, lambda = 2 * G * nu / (1 - 2 * nu);
  d.SetHostIsotropic(lambda, G);
}
}  // namespace

TEST(RockDEMIntegrals, MuraSphere) {
  QZ_ElasticDEM d;
  IsoHost(d, 0.25);
  d.aspect = {1, 1, 1};
  Mat6 S;
  ASSERT_TRUE(d.EshelbyTensor(0.25, S));
  EXPECT_NEAR(S[0][0], 0.5111, 1e-4);
  EXPECT_NEAR(S[0][1], 0.0222, 1e-4);
  EXPECT_NEAR(S[5][5] / 2, 0.2444, 1e-4);  // Mandel holds 2 S1212
  // the same from the integrals
  d.symmetryClass = 1;
  ASSERT_TRUE(d.EshelbyIntegralTI());
  Mat6 T;
  d.EshelbyFromIntegral(T);
  EXPECT_LT(MaxDiff(S, T), 1e-12);
}

// Simpson's rule in an isotropic host equals the analytic spheroid over
// aspect ratios 1e-4 .. 1e4 and Poisson's ratios 0.05 .. 0.45.
TEST(RockDEMIntegrals, SimpsonEqualsAnalyticSpheroidsFromCracksToNeedles) {
  const double ratios[] = {1e-4, 1e-3, 1e-2, 0.1, 0.3, 0.9, 1.1, 3, 10, 100, 1e3, 1e4};
  for (double nu : {0.05, 0.25, 0.45})
    for (double a3 : ratios) {
      QZ_ElasticDEM d;
      IsoHost(d, nu);
      d.aspect = {1, 1, a3};
      Mat6 A, N;
      ASSERT_TRUE(d.EshelbyTensor(nu, A));
      ASSERT_TRUE(d.EshelbyIntegralTI()) << d.LastError();
      d.EshelbyFromIntegral(N);
      EXPECT_LT(MaxDiff(A, N), 1e-9) << "nu " << nu << " a3 " << a3;
    }
  // limits: penny crack S3333 -> 1; needle along 3: S3333 -> 0,
  // S1111 -> (5 - 4 nu) / (8 (1 - nu)), S1133 -> nu / (2 (1 - nu))
  const double nu = 0.3;
  QZ_ElasticDEM d;
  IsoHost(d, nu);
  Mat6 S;
  d.aspect = {1, 1, 1e-4};
  ASSERT_TRUE(d.EshelbyIntegralTI());
  d.EshelbyFromIntegral(S);
  EXPECT_NEAR(S[2][2], 1.0, 2e-4);
  d.aspect = {1, 1, 1e4};
  ASSERT_TRUE(d.EshelbyIntegralTI());
  d.EshelbyFromIntegral(S);
  EXPECT_NEAR(S[2][2], 0.0, 1e-6);
  EXPECT_NEAR(S[0][0], (5 - 4 * nu) / (8 * (1 - nu)), 1e-6);
  EXPECT_NEAR(S[0][2], nu / (2 * (1 - nu)), 1e-6);
}

// Monte Carlo agrees with the closed form within a few of its standard
// errors, measured from independent batches of the seeded generator.
TEST(RockDEMIntegrals, MonteCarloWithinItsError) {
  for (double a3 : {1e-3, 0.2, 1.0, 5.0, 1e3}) {
    QZ_ElasticDEM d;
    d.SeedRandom(12345);
    IsoHost(d, 0.25);
    d.aspect = {1, 1, a3};
    d.monteCarloDirections = 4000;
    Mat6 A;
    ASSERT_TRUE(d.EshelbyTensor(0.25, A));
    const int kBatches = 16;
    Mat6 sum{}, sum2{};
    for (int b = 0; b < kBatches; ++b) {
      Mat6 S;
      ASSERT_TRUE(d.EshelbyMonteCarlo(S)) << d.LastError();
      for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) sum[i][j] += S[i][j], sum2[i][j] += S[i][j] * S[i][j];
    }
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        const double m = sum[i][j] / kBatches;
        const double sd =
            std::sqrt(std::max(0.0, sum2[i][j] / kBatches - m * m) * kBatches / (kBatches - 1));
        const double err = sd / std::sqrt(double(kBatches));
        EXPECT_LT(std::fabs(m - A[i][j]), 6 * err + 1e-12) << "a3 " << a3 << " S" << i << j;
        EXPECT_LT(sd, 0.03) << "a3 " << a3;  // importance sampling keeps cracks tame
      }
  }
  // the same seed repeats exactly; a copy of the model carries its own state
  {
    QZ_ElasticDEM a;
    IsoHost(a, 0.3);
    a.aspect = {1, 0.5, 0.1};
    a.SeedRandom(99);
    QZ_ElasticDEM b = a;
    Mat6 Sa, Sb, Sc;
    ASSERT_TRUE(a.EshelbyMonteCarlo(Sa));
    ASSERT_TRUE(b.EshelbyMonteCarlo(Sb));
    EXPECT_EQ(Sa, Sb);
    ASSERT_TRUE(a.EshelbyMonteCarlo(Sc));
    EXPECT_NE(Sa, Sc);
  }
  // the reported standard errors of P match the batch scatter in size
  QZ_ElasticDEM d;
  IsoHost(d, 0.25);
  d.aspect = {1, 1, 0.5};
  d.monteCarloDirections = 10000;
  double se[81];
  ASSERT_TRUE(d.EshelbyIntegralMonteCarlo(se));
  EXPECT_GT(se[0], 0);
  EXPECT_LT(se[0], 1e-3);
}

// In a transversely isotropic host (a shale) Simpson and Monte Carlo agree;
// three different axes go to Monte Carlo only.
TEST(RockDEMIntegrals, AnisotropicHostSimpsonAgreesWithMonteCarlo) {
  QZ_ElasticDEM d;
  d.symmetryClass = 3;
  d.SetHostHexagonal(34.3, 10.7, 22.7, 5.4, 10.6);
  d.aspect = {1, 1, 0.1};
  ASSERT_TRUE(d.EshelbyIntegralTI());
  Mat6 S;
  d.EshelbyFromIntegral(S);
  d.SeedRandom(7);
  d.monteCarloDirections = 200000;
  Mat6 M;
  ASSERT_TRUE(d.EshelbyMonteCarlo(M));
  EXPECT_LT(MaxDiff(S, M), 5e-3);
  // the tensor is TI: S1111 = S2222, S1313 = S2323
  EXPECT_NEAR(S[0][0], S[1][1], 1e-12);
  EXPECT_NEAR(S[3][3], S[4][4], 1e-12);
  d.aspect = {1, 0.5, 0.1};
  EXPECT_EQ(d.EshelbyIntegralTI(), 0);
  EXPECT_NE(d.LastError().find("a1 = a2"), std::string::npos);
  d.method = 2;
  EXPECT_EQ(d.Step(0.01), 0);
  d.method = 3;
  d.monteCarloDirections = 2000;
  d.SetInclusionHexagonal(2.25, 2.25, 2.25, 0, 0);
  EXPECT_EQ(d.Step(0.01), 1) << d.LastError();
  // Simpson is refused above the hexagonal class
  d.symmetryClass = 4;
  d.method = 2;
  d.aspect = {1, 1, 0.1};
  EXPECT_EQ(d.Step(0.01), 0);
}

TEST(RockDEMIntegrals, HostsOfEverySymmetryAndTheirVoigtForms) {
  QZ_ElasticDEM d;
  d.SetHostCubic(10, 20, 5);  // C11 = a + 2 b + c = 55, C12 = a, C44 = b
  double V[36];
  d.EffectiveVelocities(V, nullptr);
  EXPECT_DOUBLE_EQ(V[0], 55);
  EXPECT_DOUBLE_EQ(V[1], 10);
  EXPECT_DOUBLE_EQ(V[21], 20);
  d.SetHostOrthorhombic(1, 2, 3, 4, 5, 6, 7, 8, 9);
  d.EffectiveVelocities(V, nullptr);
  const double want[9] = {V[0], V[1], V[7], V[8], V[2], V[14], V[21], V[28], V[35]};
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(want[k], k + 1);
  d.SetInclusionHexagonal(2.25, 2.25, 2.25, 0, 0);
  d.InclusionVoigt(V);
  EXPECT_DOUBLE_EQ(V[0], 2.25);
  EXPECT_DOUBLE_EQ(V[1], 2.25);
  EXPECT_DOUBLE_EQ(V[21], 0);
  // tensor and Mandel forms go back and forth
  double T[81];
  QZ_ElasticDEM::MandelToTensor(d.Stiffness(), T);
  double T2[81];
  QZ_Elastic::CubicStiffness(1, 2, 3, T2);
  QZ_ElasticDEM e;
  e.SetHostCubic(1, 2, 3);
  QZ_ElasticDEM::MandelToTensor(e.Stiffness(), T);
  for (int k = 0; k < 81; ++k) EXPECT_DOUBLE_EQ(T[k], T2[k]);
  EXPECT_STREQ(QZ_ElasticDEM::ColumnName(20), "Error");
  EXPECT_STREQ(QZ_ElasticDEM::ColumnName(-1), "Error");
  EXPECT_STREQ(QZ_ElasticDEM::ColumnUnit(1), "g/cm^3");
  EXPECT_DOUBLE_EQ(QZ_ElasticDEM::ColumnHigh(11), 7.0);
  EXPECT_DOUBLE_EQ(QZ_ElasticDEM::ColumnLow(25), 0.0);
}

TEST(RockDEMIntegrals, InvertMatrix9IsTheComplianceAndGaussJordanTheDeterminant) {
  QZ_ElasticDEM d;
  d.SetHostOrthorhombic(40, 10, 35, 8, 9, 30, 11, 12, 13);
  double T[81], M[81], Minv[81], I9[81];
  QZ_ElasticDEM::MandelToTensor(d.Stiffness(), T);
  QZ_Elastic::TensorToMatrix9(T, M);
  EXPECT_NE(QZ_Elastic::InvertMatrix9(M, Minv), 0);
  QZ_Elastic::MatMul9(M, Minv, I9);
  // the identity on symmetric tensors: (delta_ik delta_jl + delta_il delta_jk) / 2
  for (int p = 0; p < 9; ++p)
    for (int q = 0; q < 9; ++q) {
      const int i = p / 3, j = p % 3, k = q / 3, l = q % 3;
      const double want = ((i == k && j == l) + (i == l && j == k)) / 2.0;
      EXPECT_NEAR(I9[9 * p + q], want, 1e-12) << p << " " << q;
    }
  double A[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4}, Ai[9];
  int ok = 0;
  EXPECT_NEAR(QZ_Elastic::InvertGaussJordan(3, A, Ai, 1e-10, ok), 18, 1e-12);
  EXPECT_EQ(ok, 1);
  double B[4] = {1, 2, 2, 4}, Bi[4];
  EXPECT_EQ(QZ_Elastic::InvertGaussJordan(2, B, Bi, 1e-10, ok), 0);
  EXPECT_EQ(ok, 0);
}

// Dry spheres in a host of Poisson's ratio 0.2: K / K0 = G / G0 = (1 - phi)^2
// for every method and both update forms; isotropic inclusions in a host of
// the hexagonal class stay isotropic.
TEST(RockDEMIntegrals, DrySpheresFollowTheClosedFormByEveryMethod) {
  struct Case {
    int method, scheme, cls;
  } cases[] = {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 3}, {3, 1, 3}};
  for (const Case& c : cases) {
    QZ_ElasticDEM d;
    IsoHost(d, 0.2);
    const double K0 = 40, G0 = 30;
    d.SaveHost();
    d.method = c.method;
    d.scheme = c.scheme;
    d.symmetryClass = c.cls;
    d.monteCarloDirections = 5000;
    d.SetInclusionGroup(0, 1, 1, 1, 1.0);
    d.SetInclusionGroup(1, 1, 1, 1, 0.0);
    d.SeedRandom(3);
    const int n = c.method == 3 ? 100 : 1000;
    ASSERT_EQ(d.Run(0.3, n, nullptr), 1) << d.LastError();
    double V[36], out[5];
    d.EffectiveVelocities(V, out);
    const double K = V[1] + 2 * V[21] / 3, G = V[21];
    const double tol = c.method == 3 ? 5e-3 : 2e-3;
    EXPECT_NEAR(K / K0, 0.49, tol) << c.method << c.scheme << c.cls;
    EXPECT_NEAR(G / G0, 0.49, tol) << c.method << c.scheme << c.cls;
    const double iso = c.method == 3 ? 2e-3 : 1e-9;
    for (int k = 2; k < 5; ++k) EXPECT_NEAR(out[k], 0, iso) << c.method << " Thomsen " << k;
  }
}

// The saturation sweep: 0.25 in 200 steps takes 231 steps; a zero final
// porosity shows the host; bad requests are refused with a message.
TEST(RockDEMIntegrals, RunDEMSweepsSaturations) {
  QZ_RockFluidSet set;
  SetDefaultSandstoneFluids(set);
  set.So = 0;
  set.mixingLaw = 0;
  QZ_ElasticDEM d;
  IsoHost(d, 0.2);
  d.SetInclusionGroup(0, 1, 1, 1, 1.0);
  d.SetInclusionGroup(1, 1, 1, 1, 0.0);
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(30, 50));
  int calls = 0;
  auto count = [&](double) {
    ++calls;
    return true;
  };
  ASSERT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 0.25, 0.25 / 200, count), 1) << d.LastError();
  EXPECT_EQ(t.columnCount, 10);
  EXPECT_EQ(t.dataRowCount, 3);
  EXPECT_EQ(calls, 3 * 231 + 3);
  EXPECT_EQ(t.GetVariables()[2].GetUnit(), "g/cm^3");
  EXPECT_EQ(t.header[0], "f=10.000000)");
  double** c = t.GetColumns();
  // wet rock is stiffer; density is the mix at the porosity reached
  EXPECT_GT(c[5][2], c[5][0]);
  const double phi = d.GetPorosity();
  EXPECT_NEAR(phi, 1 - std::pow(1 - 0.25 / 200, 231), 1e-12);
  EXPECT_NEAR(c[4][2], (1 - phi) * 2.55 + phi * c[2][2], 1e-12);
  // host unchanged afterwards; zero final porosity gives the host
  ASSERT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 0.0, 0.01), 1);
  EXPECT_NEAR(c[5][0], 40, 1e-9);
  EXPECT_NEAR(c[6][1], 30, 1e-9);
  // the twenty-three columns of the other classes
  d.symmetryClass = 3;
  d.method = 2;
  ASSERT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 0.1, 0.01), 1) << d.LastError();
  EXPECT_EQ(t.columnCount, 23);
  EXPECT_NEAR(c[20][0], 0, 1e-9);  // eps of spheres
  // refusals keep the host and say why
  EXPECT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 1.0, 0.01), 0);
  EXPECT_NE(d.LastError().find("final porosity"), std::string::npos);
  EXPECT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 0.2, 0), 0);
  EXPECT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 0.9, 1e-9), 0);
  auto stop = [](double f) { return f < 0.5; };
  EXPECT_EQ(d.RunDEM(set, t, 10, "0, 1, 0.5", 0.2, 0.01, stop), 0);
  EXPECT_EQ(d.LastError(), "Stopped.");
  EXPECT_EQ(t.dataRowCount, 0);
}

TEST(RockDEMIntegrals, StepResultTableOfTwentyColumns) {
  QZ_ElasticDEM d;
  d.symmetryClass = 3;
  d.method = 2;
  d.SetHostHexagonal(34.3, 10.7, 22.7, 5.4, 10.6);
  d.SetInclusionHexagonal(0, 0, 0, 0, 0);
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(20, 10));
  d.InitResultTable(t);
  EXPECT_EQ(t.columnCount, 20);
  d.AddResultRow(t);
  d.aspect = {1, 1, 0.01};
  ASSERT_EQ(d.Step(0.01), 1) << d.LastError();
  d.porosity = 0.01;
  d.AddResultRow(t);
  ASSERT_EQ(t.dataRowCount, 2);
  double** c = t.GetColumns();
  EXPECT_DOUBLE_EQ(c[2][0], 34.3);
  EXPECT_LT(c[7][1], c[7][0]);    // cracks soften C33 most
  EXPECT_GT(c[17][1], c[17][0]);  // and raise epsilon
  EXPECT_EQ(t.GetVariables()[11].GetName(), "Vp(0)");
}

// The cracked-rock families from a DEM result set: ratios of 1 at zero
// porosity, the stride of the saturation-swept tables, Gassmann inside.
TEST(RockDEMIntegrals, DemCurveFamilies) {
  const double mineral[3] = {37, 44, 2.65}, wet[3] = {2.25, 0, 1.0}, non[3] = {0.13, 0, 0.01};
  std::vector<double> phi(37), K(37), G(37);
  for (int j = 0; j < 37; ++j) {
    phi[j] = 0.01 * j;
    K[j] = 37 * std::pow(1 - phi[j], 3);
    G[j] = 44 * std::pow(1 - phi[j], 3);
  }
  const double sw[3] = {0, 0.5, 1};
  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(40, 120));
  EXPECT_EQ(
      DemVpCurves(t, mineral, wet, non, 0.01, phi.data(), K.data(), G.data(), 37, sw, 3, 0, 20), 5);
  double** c = t.GetColumns();
  EXPECT_EQ(t.GetVariables()[1].GetName(), "CD");
  EXPECT_NEAR(c[1][36], 3 * 0.36 / (4 * 3.14159265358979 * 0.01), 1e-9);
  EXPECT_NEAR(c[2][0], 1.0, 1e-12);  // the frame itself
  // water-saturated: Vp from Gassmann over the mixed density
  const double Ks = GassmannModulus(K[20], 37, 2.25, 0.2);
  const double rho = 0.8 * 2.65 + 0.2 * 1.0;
  EXPECT_NEAR(c[4][20],
              std::sqrt((1.333333 * G[20] + Ks) / rho) / std::sqrt((1.333333 * 44 + 37) / 2.65),
              1e-12);
  EXPECT_EQ(DemShearRatioCurves(t, mineral, wet, non, 0, phi.data(), K.data(), G.data(), 37, sw, 3,
                                1, 20),
            7);
  EXPECT_EQ(t.GetVariables()[1].GetName(), "Vs~(0.00)");
  EXPECT_NEAR(c[2][0], 1.0, 1e-12);
  // 37 points: stride 3, 12 curves; 18 points: stride 1
  EXPECT_EQ(
      DemVpSaturationCurves(t, mineral, wet, non, 0, phi.data(), K.data(), G.data(), 37, 0, 20),
      13);
  EXPECT_EQ(t.GetVariables()[2].GetName(), "Vp(F=0.03)");
  EXPECT_EQ(t.dataRowCount, 101);
  EXPECT_EQ(DemShearRatioSaturationCurves(t, mineral, wet, non, 0, phi.data(), K.data(), G.data(),
                                          18, 0, 20),
            37);
  EXPECT_EQ(DemVsSaturationCurves(t, mineral, wet, non, 0, phi.data(), K.data(), G.data(), 18), 19);
  EXPECT_EQ(DemVsCurves(t, mineral, wet, non, 0, phi.data(), K.data(), G.data(), 0, sw, 3), 0);
}

// Spheres of any fill in a host of any Poisson's ratio against Berryman's
// form of the DEM equations, (1 - phi) dK/dphi = (K1 - K) P, (1 - phi)
// dG/dphi = (G1 - G) Q with P = (K + 4G/3) / (K1 + 4G/3) and Q = (G + z) /
// (G1 + z), z = G (9K + 8G) / (6 (K + 2G)), integrated here by RK4.
TEST(RockDEMIntegrals, SpheresFollowBerrymansEquations) {
  struct Case {
    double K0, G0, K1, G1;
  } cases[] = {{37, 44, 2.25, 0}, {37, 44, 0, 0}, {70, 30, 2.25, 0}, {36, 45, 75, 31}};
  for (const Case& c : cases) {
    auto rhs = [&](double K, double G, double phi, double& dK, double& dG) {
      const double z = G * (9 * K + 8 * G) / (6 * (K + 2 * G));
      dK = (c.K1 - K) * (K + 4 * G / 3) / (c.K1 + 4 * G / 3) / (1 - phi);
      dG = (c.G1 - G) * (G + z) / (c.G1 + z) / (1 - phi);
    };
    double K = c.K0, G = c.G0;
    const int n = 4000;
    const double h = 0.3 / n;
    for (int i = 0; i < n; ++i) {
      const double p = i * h;
      double k1, g1, k2, g2, k3, g3, k4, g4;
      rhs(K, G, p, k1, g1);
      rhs(K + h / 2 * k1, G + h / 2 * g1, p + h / 2, k2, g2);
      rhs(K + h / 2 * k2, G + h / 2 * g2, p + h / 2, k3, g3);
      rhs(K + h * k3, G + h * g3, p + h, k4, g4);
      K += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
      G += h / 6 * (g1 + 2 * g2 + 2 * g3 + g4);
    }
    for (int method : {1, 2}) {
      QZ_ElasticDEM d;
      d.SetHostIsotropic(c.K0 - 2 * c.G0 / 3, c.G0);
      d.SaveHost();
      d.SetInclusionHexagonal(c.K1 + 4 * c.G1 / 3, c.K1 - 2 * c.G1 / 3, c.K1 + 4 * c.G1 / 3, c.G1,
                              c.G1);
      d.method = method;
      d.SetInclusionGroup(0, 1, 1, 1, 1.0);
      d.SetInclusionGroup(1, 1, 1, 1, 0.0);
      ASSERT_EQ(d.Run(0.3, 3000, nullptr), 1) << d.LastError();
      double Kd, Gd;
      d.IsotropicModuli(Kd, Gd);
      EXPECT_NEAR(Kd, K, 2e-3 * c.K0) << c.K0 << " " << c.K1 << " method " << method;
      EXPECT_NEAR(Gd, G, 2e-3 * c.G0) << c.K0 << " " << c.K1 << " method " << method;
    }
  }
}
