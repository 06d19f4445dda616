// Elastic tensor forms against closed forms: isotropic stiffness and its
// compliance (E, nu), Voigt and Reuss averages of an isotropic medium, the
// hexagonal and cubic completions, and phase velocities along and across the
// symmetry axis.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rockphysics/Elastic.h"

namespace {
constexpr double lam = 30, mu = 20;  // GPa

TEST(ElasticTensor, IsotropicFormsAndAverages) {
  std::vector<double> T(81), M(81), V(36, 0.0), back(81, 0.0);
  QZ_Elastic::IsotropicStiffness(lam, mu, T.data());
  QZ_Elastic::TensorToMatrix9(T.data(), M.data());
  QZ_Elastic::Matrix9ToVoigt(M.data(), V.data());
  EXPECT_DOUBLE_EQ(V[0], lam + 2 * mu);
  EXPECT_DOUBLE_EQ(V[1], lam);
  EXPECT_DOUBLE_EQ(V[21], mu);  // C44 = C2323
  EXPECT_DOUBLE_EQ(V[3], 0);
  QZ_Elastic::VoigtToMatrix9(V.data(), back.data());
  EXPECT_EQ(back, M);  // both minor symmetries restored
  double l = 0, m = 0;
  QZ_Elastic::VoigtAverage(V.data(), l, m);
  EXPECT_NEAR(l, lam, 1e-12);
  EXPECT_NEAR(m, mu, 1e-12);
  // Compliance from Young's modulus and Poisson's ratio; shear entries
  // 1 / (4 mu).
  const double E = mu * (3 * lam + 2 * mu) / (lam + mu), nu = lam / (2 * (lam + mu));
  std::vector<double> S(36, 0.0);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) S[6 * a + b] = a == b ? 1 / E : -nu / E;
  for (int a = 3; a < 6; ++a) S[7 * a] = 1 / (4 * mu);
  QZ_Elastic::ReussAverage(S.data(), l, m);
  EXPECT_NEAR(l, lam, 1e-9);
  EXPECT_NEAR(m, mu, 1e-9);
  // The hexagonal and cubic completions of isotropic constants.
  std::vector<double> H(81, 0.0), C(81);
  H[0] = lam + 2 * mu;                           // C1111
  H[0 * 27 + 0 * 9 + 2 * 3 + 2] = lam;           // C1133
  H[2 * 27 + 2 * 9 + 2 * 3 + 2] = lam + 2 * mu;  // C3333
  H[1 * 27 + 2 * 9 + 1 * 3 + 2] = mu;            // C2323
  H[0 * 27 + 1 * 9 + 0 * 3 + 1] = mu;            // C1212
  QZ_Elastic::FillHexagonal(H.data());
  EXPECT_EQ(H, T);
  QZ_Elastic::CubicStiffness(lam, mu, 0, C.data());
  EXPECT_EQ(C, T);
}

TEST(ElasticTensor, PhaseVelocitiesOfATransverselyIsotropicMedium) {
  const double rho = 2.5;
  // Isotropic: the same velocities at every angle.
  std::vector<double> V(36, 0.0);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) V[6 * a + b] = a == b ? lam + 2 * mu : lam;
  for (int a = 3; a < 6; ++a) V[7 * a] = mu;
  const double angles[] = {0, 30, 60, 90};
  double vp[4], vsv[4], vsh[4], weak[4];
  QZ_Elastic::PhaseVelocitiesTIAngles(V.data(), rho, angles, vp, vsv, vsh, weak, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(vp[i], std::sqrt((lam + 2 * mu) / rho), 1e-12) << angles[i];
    EXPECT_NEAR(vsv[i], std::sqrt(mu / rho), 1e-7) << angles[i];
    EXPECT_NEAR(vsh[i], std::sqrt(mu / rho), 1e-12) << angles[i];
    EXPECT_NEAR(weak[i], vp[i], 1e-12) << angles[i];
  }
  // Anisotropic: along the axis C33 and C44, across it C11, C44 and C66.
  const double c11 = 60, c33 = 45, c13 = 18, c44 = 15, c66 = 20;
  V.assign(36, 0.0);
  V[0] = V[7] = c11, V[14] = c33, V[2] = V[12] = V[8] = V[13] = c13, V[1] = V[6] = c11 - 2 * c66;
  V[21] = V[28] = c44, V[35] = c66;
  double p, sv, sh;
  QZ_Elastic::PhaseVelocitiesTI(V.data(), rho, 0, p, sv, sh, nullptr);
  EXPECT_NEAR(p, std::sqrt(c33 / rho), 1e-12);
  EXPECT_NEAR(sv, std::sqrt(c44 / rho), 1e-7);
  EXPECT_NEAR(sh, std::sqrt(c44 / rho), 1e-12);
  QZ_Elastic::PhaseVelocitiesTI(V.data(), rho, 90, p, sv, sh, nullptr);
  EXPECT_NEAR(p, std::sqrt(c11 / rho), 1e-12);
  EXPECT_NEAR(sv, std::sqrt(c44 / rho), 1e-7);
  EXPECT_NEAR(sh, std::sqrt(c66 / rho), 1e-12);
}

TEST(ElasticTensor, SymbolsAndTables) {
  struct P {
    int i, j, k;
    double e;
  };
  for (const P& c : {P{1, 2, 3, 1}, P{2, 3, 1, 1}, P{3, 1, 2, 1}, P{1, 3, 2, -1}, P{2, 1, 3, -1},
                     P{3, 2, 1, -1}, P{1, 1, 2, 0}})
    EXPECT_EQ(QZ_Elastic::Permutation(c.i, c.j, c.k), c.e) << c.i << c.j << c.k;
  EXPECT_EQ(QZ_Elastic::PowerN(2, 10), 1024);
  EXPECT_EQ(QZ_Elastic::PowerN(7, 0), 1);
  for (int a = 0; a < 6; ++a) {
    EXPECT_EQ(QZ_Elastic::kPairToVoigt[QZ_Elastic::kVoigtToPair[a]], a);
    EXPECT_EQ(QZ_Elastic::kAnyPairToVoigt[QZ_Elastic::kVoigtToPair[a]], a);
  }
  EXPECT_STREQ(QZ_Elastic::SymmetryName(3), "3: Hexagonal (TI)");
  EXPECT_STREQ(QZ_Elastic::SymmetryName(7), "");
  std::vector<double> I(81, 0.0), A(81);
  for (int r = 0; r < 9; ++r) I[10 * r] = 1;
  for (int i = 0; i < 81; ++i) A[i] = i * 0.5;
  std::vector<double> C(81);
  QZ_Elastic::MatMul9(A.data(), I.data(), C.data());
  EXPECT_EQ(C, A);
}
}  // namespace
