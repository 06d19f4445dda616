// Stress resolution against a tensor resolved by hand on the plane's own
// vectors, the vertical rotation against R s R^T, and the moduli and
// poroelastic diffusivity against their textbook closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "rockphysics/RockFluid.h"
#include "rockphysics/StressOps.h"

namespace {
constexpr double kStressOpsPi = 3.141592653589793;
// Degrees to radians: the case table is written in degrees, while the resolving functions are
// handed radians.
constexpr double kD = kStressOpsPi / 180;

struct Vec {
  double x, y, z;
};
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Traction s·n of a symmetric tensor. Slots 3, 4 and 5 hold yz, xz and xy, so each shear component
// enters two rows.
Vec Apply(const double* s, Vec n) {  // s: xx yy zz yz xz xy
  return {s[0] * n.x + s[5] * n.y + s[4] * n.z, s[5] * n.x + s[1] * n.y + s[3] * n.z,
          s[4] * n.x + s[3] * n.y + s[2] * n.z};
}

TEST(ResolveStressOnFault, MatchesTractionOnThePlaneVectors) {
  const double stress[6] = {1.3e5, -0.7e5, 0.4e5, 0.25e5, -0.6e5, 0.9e5};
  struct Case {
    double strike, dip, rake, friction;
  } cases[] = {{0, 90, 0, 0.4},    {30, 60, 90, 0.6}, {135, 45, -90, 0.0}, {200, 70, 180, 0.8},
               {310, 20, 45, 0.6}, {180, 90, 0, 0.4}, {359, 5, -135, 0.2}, {90, 89.9, 170, 0.5}};
  for (const Case& c : cases) {
    const double f = c.strike * kD, d = c.dip * kD, r = c.rake * kD;
    // Upward normal, strike vector and up-dip vector of the plane.
    const Vec n{std::sin(d) * std::cos(f), -std::sin(d) * std::sin(f), std::cos(d)};
    // With strike 0 and dip 90, n is (1, 0, 0), this vector is (0, 1, 0) and u is (0, 0, 1). Rake
    // turns the slip from strike towards up-dip, so rake 90 slips along u.
    const Vec s{std::sin(f), std::cos(f), 0};
    const Vec u{-std::cos(f) * std::cos(d), std::sin(f) * std::cos(d), std::sin(d)};
    const Vec slip{std::cos(r) * s.x + std::sin(r) * u.x, std::cos(r) * s.y + std::sin(r) * u.y,
                   std::cos(r) * s.z + std::sin(r) * u.z};
    const Vec t = Apply(stress, n);
    // For the first case the slip is +y on a plane facing +x, so shear is the xy entry 0.9e5 and
    // normal the xx entry 1.3e5. A positive normal stress raises the Coulomb value: 0.9e5 + 0.4 *
    // 1.3e5 = 1.42e5.
    const double shear = Dot(t, slip), normal = Dot(t, n);
    QZ_StressOnPlane res;
    EXPECT_EQ(ResolveStressOnFault(stress, f, d, r, c.friction, res), 0);
    SCOPED_TRACE(c.strike);
    EXPECT_NEAR(res.shear, shear, 1.0);  // angles in single precision: ~1e-7 relative
    EXPECT_NEAR(res.normal, normal, 1.0);
    EXPECT_NEAR(res.coulomb, shear + c.friction * normal, 1.0);
    EXPECT_EQ(res.spare, 0.0);
    // Friction sits in the fifth slot. The fourth has no counterpart in the direct call, and the
    // exact comparison below requires that -7.5 leaves the Coulomb stress unchanged.
    const double receiver[5] = {f, d, r, -7.5, c.friction};
    QZ_StressOnPlane viaRecord;
    ResolveStressOnReceiver(stress, receiver, viaRecord);
    EXPECT_EQ(viaRecord.coulomb, res.coulomb);
  }
}

TEST(RotateStressTensorZ, EqualsRotationMatrixProductAndWorksInPlace) {
  const double in[6] = {3, -1, 2, 0.5, -0.25, 0.75};
  for (double a : {0.0, 0.3, 1.2, 2.9, -2.0}) {
    const double c = std::cos(a), s = std::sin(a);
    // The rows of R are the axes turned by a about z, so zz stays 2 at every angle and a = 0
    // returns the input.
    const double R[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const double S[3][3] = {{in[0], in[5], in[4]}, {in[5], in[1], in[3]}, {in[4], in[3], in[2]}};
    double T[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) T[i][j] += R[i][k] * S[k][l] * R[j][l];
    double out[6];
    std::copy(in, in + 6, out);
    // Input and output are the same array, so xx, yy and xy must all be read before any of them is
    // overwritten.
    RotateStressTensorZ(c, s, out, out);
    const double want[6] = {T[0][0], T[1][1], T[2][2], T[1][2], T[0][2], T[0][1]};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], want[k], 1e-12) << a << " " << k;
  }
}

TEST(ModuliFromLame, PoissonSolidAndGeneralCase) {
  double nu, K, E, M;
  ModuliFromLame(3e10, 3e10, nu, K, E, M);  // lambda = mu: Poisson solid
  EXPECT_DOUBLE_EQ(nu, 0.25);
  EXPECT_DOUBLE_EQ(K, 5e10);
  EXPECT_DOUBLE_EQ(E, 7.5e10);
  EXPECT_DOUBLE_EQ(M, 9e10);
  // Unequal constants tell the two arguments apart: mu is the second, nu is 1/3, and E and K both
  // come to about 2.667e10.
  ModuliFromLame(2e10, 1e10, nu, K, E, M);
  EXPECT_NEAR(E, 2 * 1e10 * (1 + nu), 1e-3);
  EXPECT_NEAR(K, E / (3 * (1 - 2 * nu)), 1e-3);
}

TEST(RockFluidSet, DefaultsDensitiesAndPoroelasticDiffusivity) {
  QZ_RockFluidSet s;
  SetDefaultSandstoneFluids(s);
  EXPECT_EQ(s.rockName, "Tako Sandstone");
  // Equal shares of 1000 and 620 give 810, which then fills the 0.24 pore share of the bulk
  // density: 1900 + 194.4 = 2094.4.
  EXPECT_DOUBLE_EQ(FluidDensity(s), 0.5 * 1000 + 0.5 * 620);
  EXPECT_DOUBLE_EQ(BulkDensity(s), 0.76 * 2500 + 0.24 * 810);
  EXPECT_DOUBLE_EQ(BulkDensityAt(s, 1.0f, 0.0f), 0.76 * 2500 + 0.24 * 1000);
  // Diffusivity in Poisson's-ratio form (Detournay and Cheng):
  // c = 2 kappa G (1 - nu)(nu_u - nu) / (alpha^2 (1 - 2 nu)^2 (1 - nu_u)).
  for (auto set : {SetDefaultSandstoneFluids, SetDefaultCrustFluids}) {
    set(s);
    const double K = s.Kd, Ku = s.Ku, G = s.Gd;
    const double nu = (3 * K - 2 * G) / (2 * (3 * K + G));
    const double nuu = (3 * Ku - 2 * G) / (2 * (3 * Ku + G));
    const double alpha = 1 - K / s.Ks;
    // Mobility uses the wetting viscosity alone, whatever the saturation.
    const double kappa = s.permeability / s.wetting.viscosity;
    const double c = 2 * kappa * G * (1 - nu) * (nuu - nu) /
                     (alpha * alpha * (1 - 2 * nu) * (1 - 2 * nu) * (1 - nuu));
    // The tolerance scales with c because the two parameter sets need not give diffusivities of
    // similar size.
    EXPECT_NEAR(HydraulicDiffusivity(s), c, 1e-9 * c) << s.rockName;
  }
}

}  // namespace
