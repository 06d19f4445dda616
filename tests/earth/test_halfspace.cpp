// The homogeneous half-space: constants, Hooke's law, the surface point forces
// of Boussinesq and Cerruti (checked by finite differences for equilibrium and
// a traction-free surface), the lumped area load and the great-circle helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "core/GreatCircle.h"
#include "earth/Earth.h"

namespace {

// Checks the homogeneous half-space model against closed-form elasticity, and the great-circle
// helpers against known arcs. The point-force tests pass a force solution as a callable to
// CheckField, which differentiates it numerically and sends its gradients through StressOf and the
// model's own StrainToStress. A wrong Hooke's law would therefore also upset the equilibrium and
// traction checks, so look at the HookesLaw test first when several fail together.
constexpr double kPiH = 3.14159265358979323846;
using ForceField = std::function<void(double, double, double, double*)>;

// Turns the 12 outputs into a symmetric stress tensor. Places 0 to 2 hold the displacement and
// place 3 + 3j + i holds du_i/dx_j, so g[10] is duy/dz and g[8] is duz/dy. Strains go in as xx,
// yy, zz, yz, xz, xy, with each shear the mean of its two gradients.
void StressOf(const QZ_Earth& m, const double* g, double s[3][3]) {
  double e[6] = {g[3], g[7], g[11], 0.5 * (g[10] + g[8]), 0.5 * (g[9] + g[5]), 0.5 * (g[6] + g[4])};
  double t[6];
  m.StrainToStress(e, t);
  s[0][0] = t[0], s[1][1] = t[1], s[2][2] = t[2];
  s[1][2] = s[2][1] = t[3];
  s[0][2] = s[2][0] = t[4];
  s[0][1] = s[1][0] = t[5];
}

// The field must have its force at the origin of the surface. The sample points lie well away from
// that singularity and deeper than either difference step, so no stencil crosses z = 0.
void CheckField(const QZ_Earth& m, const ForceField& f, const char* label) {
  const double pts[][3] = {
      {1.5, 2.0, -1.0}, {-3.0, 0.7, -4.0}, {0.4, -2.5, -0.6}, {5.0, 5.0, -8.0}};
  for (const auto& p : pts) {
    double g[12], a[12], b[12];
    f(p[0], p[1], p[2], g);
    // derivatives against central differences of the displacement
    const double h = 1e-5;
    // Tolerances scale with the gradients at the point itself, because the field fades with
    // distance and a fixed bound would be too loose far away.
    const double gs =
        std::max({std::fabs(g[3]), std::fabs(g[7]), std::fabs(g[11]), std::fabs(g[4])});
    for (int j = 0; j < 3; ++j) {
      f(p[0] + h * (j == 0), p[1] + h * (j == 1), p[2] + h * (j == 2), a);
      f(p[0] - h * (j == 0), p[1] - h * (j == 1), p[2] - h * (j == 2), b);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g[3 + 3 * j + i], (a[i] - b[i]) / (2 * h), 1e-6 * gs)
            << label << " du" << i << "/dx" << j;
    }
    // equilibrium: the divergence of the stress vanishes
    const double k = 1e-3;
    // Stress is built from the analytic gradients already checked above, so one numerical
    // derivative is enough here. Differencing the displacement twice would lose far more digits.
    double div[3] = {0, 0, 0}, sp[3][3], sm[3][3], s0[3][3];
    StressOf(m, g, s0);
    double ss = 0;
    for (auto& r : s0)
      for (double v : r) ss = std::max(ss, std::fabs(v));
    for (int j = 0; j < 3; ++j) {
      f(p[0] + k * (j == 0), p[1] + k * (j == 1), p[2] + k * (j == 2), a);
      f(p[0] - k * (j == 0), p[1] - k * (j == 1), p[2] - k * (j == 2), b);
      StressOf(m, a, sp);
      StressOf(m, b, sm);
      // Sums ds_ij/dx_j over j, one direction per pass, so div is complete only after the loop.
      for (int i = 0; i < 3; ++i) div[i] += (sp[i][j] - sm[i][j]) / (2 * k);
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(div[i], 0.0, 1e-5 * ss) << label << " equilibrium " << i;
    // free surface away from the force
    f(p[0], p[1], 0.0, g);
    StressOf(m, g, s0);
    // The in-plane stresses stay finite at a free surface and give the scale against which the
    // three tractions on the z face must vanish.
    const double sc = std::max({std::fabs(s0[0][0]), std::fabs(s0[1][1]), std::fabs(s0[0][1])});
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(s0[i][2], 0.0, 1e-10 * sc) << label << " traction " << i;
  }
}

}  // namespace

// With lambda = mu the constants reduce to simple ratios: alpha = (lambda + mu)/(lambda + 2 mu) =
// 2/3, Poisson's ratio = 1/4, Young's modulus = 2.5 mu and bulk modulus = 5/3 mu.
TEST(HalfSpace, ConstructionAndConstants) {
  QZ_Earth_EHS m(30e9, 30e9, 2700);
  EXPECT_EQ(m.GetModelType(), 1);
  EXPECT_EQ(m.layerCount, 1);
  ASSERT_EQ(m.layers.size(), 5u);
  EXPECT_EQ(std::memcmp(&m.layers[0], &m.layers[1], sizeof(QZ_EarthLayer)), 0);
  EXPECT_EQ(m.layers[0].Alfa, 1.0);
  EXPECT_DOUBLE_EQ(m.layers[0].vp[QZ_EarthLayer::kLayer], std::sqrt(90e9 / 2700));
  EXPECT_DOUBLE_EQ(m.layers[0].vs[QZ_EarthLayer::kLayer], std::sqrt(30e9 / 2700));
  EXPECT_DOUBLE_EQ(m.layers[0].density[QZ_EarthLayer::kLayer], 2700);
  EXPECT_DOUBLE_EQ(m.alpha, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(m.poisson, 0.25);
  EXPECT_DOUBLE_EQ(m.youngModulus, 2.5 * 30e9);
  EXPECT_DOUBLE_EQ(m.bulkModulus, 5.0 * 30e9 / 3.0);
  EXPECT_DOUBLE_EQ(m.muOverLambdaMu, 1.0 - 2.0 * m.poisson);
  EXPECT_TRUE(m.name.empty());
  EXPECT_FLOAT_EQ(m.vLove, 3.5f);
  EXPECT_FLOAT_EQ(m.vRayleigh, 3.1f);
  // Starting at -1 shows that the zeros below are really written by the call.
  float vp = -1, vf = -1, vs = -1;
  EXPECT_EQ(m.GetVelocityRange(vp, vf, vs), 1);  // only layer values are set: all zero
  EXPECT_EQ(vp, 0.0f);
  EXPECT_EQ(vf, 0.0f);
  EXPECT_EQ(vs, 0.0f);
  QZ_EarthLayer l;
  l.vp[0] = 9;
  EXPECT_EQ(m.GetLayerAtDepth(-5000, l), 0);
  EXPECT_EQ(l.mu, 30e9);
  EXPECT_EQ(l.alpha, m.alpha);
  EXPECT_EQ(l.vp[0], 9);  // untouched
  EXPECT_EQ(m.ReadModel("anything"), 0);
}

TEST(HalfSpace, DescribeShowsModuliInGPa) {
  QZ_Earth_EHS m(32e9, 32e9, 2700);
  EXPECT_EQ(m.Describe(0), "HEHS: Lamda=32GPa, G=32.00GPa, Ro=2700kg/m^3\n");
}

TEST(HalfSpace, HookesLaw) {
  // Unequal moduli expose a swap of lambda and mu. The trace is 1e-3 + 2e-3 - 1e-3 = 2e-3, so s[0]
  // = 0.006 + 0.004 = 0.010; shears take 2 mu alone.
  QZ_Earth_EHS m(2.0, 3.0, 1.0);
  const double e[6] = {1e-3, 2e-3, -1e-3, 4e-4, 5e-4, 6e-4};
  double s[6];
  m.StrainToStress(e, s);
  const double tr = 2e-3;
  EXPECT_DOUBLE_EQ(s[0], 6.0 * 1e-3 + 2.0 * tr);
  EXPECT_DOUBLE_EQ(s[1], 6.0 * 2e-3 + 2.0 * tr);
  EXPECT_DOUBLE_EQ(s[2], 6.0 * -1e-3 + 2.0 * tr);
  EXPECT_DOUBLE_EQ(s[3], 6.0 * 4e-4);
  EXPECT_DOUBLE_EQ(s[4], 6.0 * 5e-4);
  EXPECT_DOUBLE_EQ(s[5], 6.0 * 6e-4);
}

TEST(HalfSpace, PointForcesSatisfyEquilibriumAndFreeSurface) {
  // The second value moves Poisson's ratio from 0.25 to about 0.357, so terms that happen to
  // cancel at lambda = mu are tested too.
  for (double lambda : {1.0, 2.5}) {
    QZ_Earth_EHS m(lambda, 1.0, 1.0);
    CheckField(
        m, [&](double x, double y, double z, double* o) { m.VerticalPointForce(3.0, x, y, z, o); },
        "Boussinesq");
    CheckField(
        m,
        [&](double x, double y, double z, double* o) { m.HorizontalPointForce(3.0, x, y, z, o); },
        "Cerruti");
  }
}

TEST(HalfSpace, PointForceDirections) {
  QZ_Earth_EHS m(30e9, 30e9, 2700);
  double g[12];
  m.VerticalPointForce(1e9, 0, 0, -2, g);  // right below the load
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
  EXPECT_LT(g[2], 0.0);
  m.VerticalPointForce(1e9, 3, 4, 0, g);  // surface: down and toward the load
  EXPECT_LT(g[2], 0.0);
  EXPECT_LT(g[0], 0.0);
  EXPECT_LT(g[1], 0.0);
  // A radial horizontal displacement has no rotation about the vertical axis, hence duy/dx =
  // dux/dy.
  EXPECT_DOUBLE_EQ(g[4], g[6]);
  // Published surface values of Boussinesq: uz = -F(1-nu)/(2 pi mu r),
  // ur = -F(1-2nu)/(4 pi mu r).
  const double r = 5, nu = 0.25, F = 1e9, mu = 30e9;
  EXPECT_NEAR(g[2], -F * (1 - nu) / (2 * kPiH * mu * r), 1e-15);
  // hypot drops the sign, which the two checks on g[0] and g[1] above already cover. Here r =
  // hypot(3, 4) = 5, giving about 2.65e-4.
  EXPECT_NEAR(std::hypot(g[0], g[1]), F * (1 - 2 * nu) / (4 * kPiH * mu * r), 1e-15);
  // Cerruti at the surface: every point moves in +x.
  for (const auto& p : {std::pair{3.0, 4.0}, {-2.0, 1.0}, {0.5, -6.0}, {-4.0, -4.0}}) {
    m.HorizontalPointForce(1e9, p.first, p.second, 0, g);
    EXPECT_GT(g[0], 0.0);
  }
}

TEST(HalfSpace, AreaLoadIsALumpedPointForce) {
  QZ_Earth_EHS m(30e9, 30e9, 2700);
  double a[12], b[12];
  EXPECT_EQ(m.AreaLoad(1, 2, -3, 0, 2, 0, 3, 10, a), 1);
  m.VerticalPointForce(5.88, 1, 2, -3, b);
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]);
}

TEST(GreatCircle, DistanceAndAzimuth) {
  EXPECT_NEAR(QZ_Math::GreatCircleDistance(0, 0, 1, 0), 6367445.0 * kPiH / 180, 1.0);
  // Longitude comes before latitude, and azimuth runs clockwise from north within 0 to 360, so due
  // west is 270 and not -90.
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, 1, 0), 90.0f, 1e-4);
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, 0, 1), 0.0f, 1e-4);
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, -1, 0), 270.0f, 1e-4);
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, 0, -1), 180.0f, 1e-4);
  // identical points: no NaN from a cosine rounded above 1
  const float d = QZ_Math::GreatCircleDistance(135.123f, 35.456, 135.123f, 35.456);
  EXPECT_TRUE(std::isfinite(d));
  // Not exactly zero: a cosine one rounding step below 1 already gives an angle near 1.5e-8, or
  // about 0.1 m on this sphere.
  EXPECT_LT(d, 1.0f);
}
