// Dislocation sources of the homogeneous half-space, checked against physics
// rather than against stored output: derivatives against finite differences of
// the displacements, equilibrium and a traction-free surface, the rectangle
// against an integral of point sources, the displacement jump across the fault
// and the two-dimensional screw-dislocation limit.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <vector>

#include "earth/Earth.h"

namespace {

constexpr double kOkadaTestPi = 3.14159265358979323846;
using Field = std::function<void(double x, double y, double z, double* out)>;

struct Source {
  const char* label;
  double alpha, depth, dip;
  double s1, s2, s3, s4;  // slips (rectangle) or potencies (point)
};

Field PointField(const Source& s) {
  return [s](double x, double y, double z, double* out) {
    QZ_Earth_EHS::OkadaPoint(s.alpha, x, y, z, s.depth, s.dip, s.s1, s.s2, s.s3, s.s4, out);
  };
}

// Rectangle of length 6 and width 4 centred on the reference point.
Field RectField(const Source& s) {
  return [s](double x, double y, double z, double* out) {
    QZ_Earth_EHS::OkadaRectangle(s.alpha, x, y, z, s.depth, s.dip, 3.0, 3.0, 2.0, 2.0, s.s1, s.s2,
                                 s.s3, out);
  };
}

double OkadaMaxAbs(const double* v, int n) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// Stress from a gradient array with mu = 1 and lambda consistent with alpha.
void Stress(double alpha, const double* g, double s[3][3]) {
  const double mu = 1.0, lambda = mu * (2.0 * alpha - 1.0) / (1.0 - alpha);
  double grad[3][3];  // grad[i][j] = du_i/dx_j
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) grad[i][j] = g[3 + 3 * j + i];
  const double tr = grad[0][0] + grad[1][1] + grad[2][2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      s[i][j] = mu * (grad[i][j] + grad[j][i]) + (i == j ? lambda * tr : 0.0);
}

void CheckDerivatives(const Field& f, double x, double y, double z, const char* label) {
  double g[12], p[12], m[12];
  f(x, y, z, g);
  const double h = 1e-4;
  const double scale = OkadaMaxAbs(g + 3, 9) + 1e-30;
  for (int j = 0; j < 3; ++j) {
    const double dx = j == 0 ? h : 0, dy = j == 1 ? h : 0, dz = j == 2 ? h : 0;
    f(x + dx, y + dy, z + dz, p);
    f(x - dx, y - dy, z - dz, m);
    for (int i = 0; i < 3; ++i) {
      const double fd = (p[i] - m[i]) / (2 * h);
      EXPECT_NEAR(g[3 + 3 * j + i], fd, 1e-6 * scale)
          << label << " d u" << i << "/d x" << j << " at " << x << "," << y << "," << z;
    }
  }
}

void CheckEquilibrium(const Field& f, double alpha, double x, double y, double z,
                      const char* label) {
  const double h = 1e-3;
  double g[12], sp[3][3], sm[3][3], s0[3][3];
  f(x, y, z, g);
  Stress(alpha, g, s0);
  double scale = 0;
  for (auto& row : s0)
    for (double v : row) scale = std::max(scale, std::fabs(v));
  const double r = std::sqrt(x * x + y * y + z * z);
  double div[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j) {
    const double dx = j == 0 ? h : 0, dy = j == 1 ? h : 0, dz = j == 2 ? h : 0;
    f(x + dx, y + dy, z + dz, g);
    Stress(alpha, g, sp);
    f(x - dx, y - dy, z - dz, g);
    Stress(alpha, g, sm);
    for (int i = 0; i < 3; ++i) div[i] += (sp[i][j] - sm[i][j]) / (2 * h);
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(div[i], 0.0, 1e-5 * scale / std::min(r, 1.0) + 1e-12)
        << label << " equilibrium component " << i << " at " << x << "," << y << "," << z;
}

void CheckFreeSurface(const Field& f, double alpha, double x, double y, const char* label) {
  double g[12], s[3][3];
  f(x, y, 0.0, g);
  Stress(alpha, g, s);
  const double scale =
      std::max({std::fabs(s[0][0]), std::fabs(s[1][1]), std::fabs(s[0][1])}) + 1e-30;
  EXPECT_NEAR(s[0][2], 0.0, 1e-9 * scale) << label << " sxz at " << x << "," << y;
  EXPECT_NEAR(s[1][2], 0.0, 1e-9 * scale) << label << " syz at " << x << "," << y;
  EXPECT_NEAR(s[2][2], 0.0, 1e-9 * scale) << label << " szz at " << x << "," << y;
}

const Source kSources[] = {
    {"strike-slip 70", 2.0 / 3.0, 4.0, 70 * kOkadaTestPi / 180, 1, 0, 0, 0},
    {"dip-slip 70", 2.0 / 3.0, 4.0, 70 * kOkadaTestPi / 180, 0, 1, 0, 0},
    {"tensile 70", 2.0 / 3.0, 4.0, 70 * kOkadaTestPi / 180, 0, 0, 1, 0},
    {"inflation", 2.0 / 3.0, 4.0, 70 * kOkadaTestPi / 180, 0, 0, 0, 1},
    {"oblique 30, alpha 0.6", 0.6, 5.0, 30 * kOkadaTestPi / 180, 0.7, -0.4, 0.3, 0},
    {"vertical mixed", 0.7, 4.0, kOkadaTestPi / 2, 0.5, 1.0, -0.8, 0},
    {"horizontal mixed", 2.0 / 3.0, 4.0, 0.0, 0.5, 1.0, -0.8, 0},
};

const double kPoints[][3] = {
    {2, 3, -1}, {-5, 1.5, -6}, {7, -4, -2.5}, {0.5, -6, -9}, {-3, -2, -0.3}};

}  // namespace

TEST(OkadaPoint, DerivativesEquilibriumAndFreeSurface) {
  for (const Source& s : kSources) {
    const Field f = PointField(s);
    for (const auto& p : kPoints) {
      CheckDerivatives(f, p[0], p[1], p[2], s.label);
      CheckEquilibrium(f, s.alpha, p[0], p[1], p[2], s.label);
      CheckFreeSurface(f, s.alpha, p[0], p[1], s.label);
    }
  }
}

TEST(OkadaRectangle, DerivativesEquilibriumAndFreeSurface) {
  for (const Source& s : kSources) {
    if (s.s4 != 0) continue;
    const Field f = RectField(s);
    for (const auto& p : kPoints) {
      CheckDerivatives(f, p[0], p[1], p[2], s.label);
      CheckEquilibrium(f, s.alpha, p[0], p[1], p[2], s.label);
      CheckFreeSurface(f, s.alpha, p[0], p[1], s.label);
    }
  }
}

// A rectangle of uniform slip is the integral of point sources of potency
// slip x area element over its surface (midpoint rule, far from the fault).
TEST(OkadaRectangle, EqualsIntegralOfPointSources) {
  const double L = 6, W = 4;
  const int n = 60;
  for (const Source& s : kSources) {
    if (s.s4 != 0) continue;
    const double sd = std::sin(s.dip),
                 cd = std::fabs(std::cos(s.dip)) < 1e-6 ? 0.0 : std::cos(s.dip);
    for (const auto& p : {std::array<double, 3>{14, 9, -2}, {-12, -15, -20}, {3, 18, 0}}) {
      double rect[12], sum[12] = {0}, one[12];
      QZ_Earth_EHS::OkadaRectangle(s.alpha, p[0], p[1], p[2], s.depth, s.dip, L / 2, L / 2, W / 2,
                                   W / 2, s.s1, s.s2, s.s3, rect);
      const double dA = (L / n) * (W / n);
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          const double xi = -L / 2 + (a + 0.5) * L / n, eta = -W / 2 + (b + 0.5) * W / n;
          // point frame: reference at (xi, eta cos, depth - eta sin)
          QZ_Earth_EHS::OkadaPoint(s.alpha, p[0] - xi, p[1] - eta * cd, p[2], s.depth - eta * sd,
                                   s.dip, s.s1 * dA, s.s2 * dA, s.s3 * dA, 0, one);
          for (int i = 0; i < 12; ++i) sum[i] += one[i];
        }
      const double su = OkadaMaxAbs(rect, 3), sg = OkadaMaxAbs(rect + 3, 9);
      for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(rect[i], sum[i], 2e-4 * (i < 3 ? su : sg)) << s.label << " output " << i;
    }
  }
}

// Across the fault plane the displacement jumps by the slip of the hanging
// wall relative to the foot wall; beyond the fault's extent it is continuous.
TEST(OkadaRectangle, JumpBySlipOnFaultContinuousElsewhere) {
  const double e = 2e-6;
  for (const Source& s : kSources) {
    if (s.s4 != 0) continue;
    const double sd = std::sin(s.dip),
                 cd = std::fabs(std::cos(s.dip)) < 1e-6 ? 0.0 : std::cos(s.dip);
    const double n[3] = {0, -sd, cd};  // normal toward the hanging wall
    const double slipVec[3] = {s.s1 + s.s3 * n[0], s.s2 * cd + s.s3 * n[1],
                               s.s2 * sd + s.s3 * n[2]};
    for (double eta : {-1.2, 0.4, 10.0}) {
      for (double xpos : {1.0, -2.2, 5.0}) {
        const double x = xpos, y = eta * cd, z = -s.depth + eta * sd;
        double up[12], dn[12];
        QZ_Earth_EHS::OkadaRectangle(s.alpha, x + e * n[0], y + e * n[1], z + e * n[2], s.depth,
                                     s.dip, 3, 3, 2, 2, s.s1, s.s2, s.s3, up);
        QZ_Earth_EHS::OkadaRectangle(s.alpha, x - e * n[0], y - e * n[1], z - e * n[2], s.depth,
                                     s.dip, 3, 3, 2, 2, s.s1, s.s2, s.s3, dn);
        const bool onFault = std::fabs(eta) < 2 && std::fabs(xpos) < 3;
        if (z > 0) continue;  // plane above the surface
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(up[i] - dn[i], onFault ? slipVec[i] : 0.0, 1e-5)
              << s.label << " eta " << eta << " x " << xpos << " component " << i;
      }
    }
  }
}

// A long vertical strike-slip fault from the surface to depth W moves the
// surface by -(U/pi) atan(W/y) on the +y side (screw-dislocation solution).
TEST(OkadaRectangle, LongVerticalStrikeSlipMatchesScrewDislocation) {
  const double W = 10, U = 2;
  for (double y : {0.5, 3.0, 10.0, 40.0}) {
    double out[12];
    QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, 0, y, 0, W / 2, kOkadaTestPi / 2, 1e5, 1e5, W / 2,
                                 W / 2, U, 0, 0, out);
    EXPECT_NEAR(out[0], -(U / kOkadaTestPi) * std::atan(W / y), 1e-4) << "y " << y;
    EXPECT_NEAR(out[1], 0.0, 1e-6);
    EXPECT_NEAR(out[2], 0.0, 1e-6);
  }
}

// Nearly vertical and vertical faults must agree: the vertical case takes the
// limit forms of the integrals.
TEST(OkadaRectangle, VerticalLimitMatchesNearlyVertical) {
  for (const auto& p : kPoints) {
    double a[12], b[12];
    QZ_Earth_EHS::OkadaRectangle(0.65, p[0], p[1], p[2], 4, kOkadaTestPi / 2, 3, 3, 2, 2, 0.5, 1.0,
                                 -0.8, a);
    QZ_Earth_EHS::OkadaRectangle(0.65, p[0], p[1], p[2], 4, kOkadaTestPi / 2 - 1e-5, 3, 3, 2, 2,
                                 0.5, 1.0, -0.8, b);
    const double su = OkadaMaxAbs(a, 3), sg = OkadaMaxAbs(a + 3, 9);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a[i], b[i], 1e-4 * (i < 3 ? su : sg)) << i;
  }
}

// An inflation point gives the radial surface pattern of a centre of
// dilatation: ux/uz = x/d and uz falling as d/R^3.
TEST(OkadaPoint, InflationSurfacePatternIsMogi) {
  const double d = 3;
  double a[12], b[12];
  QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 1.0, 0, 0, d, 0.3, 0, 0, 0, 1, a);
  QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 4.0, 0, 0, d, 0.3, 0, 0, 0, 1, b);
  EXPECT_NEAR(a[0] / a[2], 1.0 / d, 1e-9);
  EXPECT_NEAR(b[0] / b[2], 4.0 / d, 1e-9);
  EXPECT_NEAR(a[2] / b[2], std::pow((16.0 + 9.0) / (1.0 + 9.0), 1.5), 1e-9);
  EXPECT_GT(a[2], 0.0);  // inflation lifts the surface
}

TEST(OkadaEdgeCases, SurfaceAndSourcePoints) {
  double a[12], b[12];
  // Above the surface counts as 0.001 below it.
  QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, 2, 3, 0.5, 4, 1.2, 3, 3, 2, 2, 1, 1, 1, a);
  QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, 2, 3, -0.001, 4, 1.2, 3, 3, 2, 2, 1, 1, 1, b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], b[i]);
  QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 2, 3, 0.5, 4, 1.2, 1, 1, 1, 1, a);
  QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 2, 3, -0.001, 4, 1.2, 1, 1, 1, 1, b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], b[i]);
  // The point source at its own position.
  for (double& v : a) v = 7;
  EXPECT_EQ(QZ_Earth_EHS::OkadaPoint(2.0 / 3.0, 0, 0, -4, 4, 1.2, 1, 1, 1, 1, a), 1);
  for (double v : a) EXPECT_EQ(v, 0.0);
  // Zero slip.
  EXPECT_EQ(QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, 2, 3, -1, 4, 1.2, 3, 3, 2, 2, 0, 0, 0, a), 0);
  for (double v : a) EXPECT_EQ(v, 0.0);
}

// On an edge line or at a corner the field is not defined: zeros with the
// count of singular corner terms, never NaN.
TEST(OkadaEdgeCases, SingularPointsGiveZerosAndCount) {
  struct Case {
    const char* label;
    double x, y, z;
    int count;
  } cases[] = {
      {"upper edge line, within strike", 1.0, 0.0, -2.0, 2},
      {"upper corner", 3.0, 0.0, -2.0, 3},
      {"lower edge line", -1.0, 0.0, -6.0, 2},
      {"side edge line", 3.0, 0.0, -4.0, 2},
      {"beyond the strike extent", 4.0, 0.0, -2.0, 0},
  };
  for (const Case& c : cases) {
    double out[12];
    // vertical fault, centre at depth 4, 6 long, 4 wide: top at depth 2
    const int n = QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, c.x, c.y, c.z, 4, kOkadaTestPi / 2, 3, 3,
                                               2, 2, 1, 1, 1, out);
    EXPECT_EQ(n, c.count) << c.label;
    for (double v : out) {
      EXPECT_TRUE(std::isfinite(v)) << c.label;
      if (c.count > 0) {
        EXPECT_EQ(v, 0.0) << c.label;
      }
    }
  }
  // Next to a corner, closer than coordinates are resolved: still no NaN.
  {
    double near[12];
    const int n = QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, 3.0 + 1e-9, 1e-9, -2.0 + 1e-9, 4,
                                               kOkadaTestPi / 2, 3, 3, 2, 2, 1, 1, 1, near);
    EXPECT_GT(n, 0);
    for (double v : near) EXPECT_EQ(v, 0.0);
  }
  // A fault that reaches the surface, receiver on its trace at a corner.
  double out[12];
  EXPECT_GT(QZ_Earth_EHS::OkadaRectangle(2.0 / 3.0, -3, 0, 0, 2, kOkadaTestPi / 2, 3, 3, 2, 2, 1, 0,
                                         0, out),
            0);
  for (double v : out) EXPECT_EQ(v, 0.0);
}

TEST(OkadaEdgeCases, VirtualOperationsIgnoreTimeAndModelConstants) {
  QZ_Earth_EHS model(1e10, 3e10, 2700);
  double a[12], b[12];
  QZ_Earth* e = &model;
  e->Dislocation(0.6, 2, 3, -1, 1e9, 4, 1.2, 3, 3, 2, 2, 1, 0.5, 0.2, a);
  QZ_Earth_EHS::OkadaRectangle(0.6, 2, 3, -1, 4, 1.2, 3, 3, 2, 2, 1, 0.5, 0.2, b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], b[i]);
  e->PointDislocation(0.6, 2, 3, -1, 1e9, 4, 1.2, 1, 0.5, 0.2, 0.1, a);
  QZ_Earth_EHS::OkadaPoint(0.6, 2, 3, -1, 4, 1.2, 1, 0.5, 0.2, 0.1, b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], b[i]);
}

// One model object serves many threads: each evaluation keeps its constants
// on its own stack.
TEST(OkadaEdgeCases, ParallelEvaluationOnOneModelMatchesSerial) {
  QZ_Earth_EHS model(30e9, 30e9, 2700);
  QZ_Earth* e = &model;
  const int n = 400;
  std::vector<double> serial(12 * n), parallel(12 * n);
  auto run = [&](int i, double* out) {
    const double x = -20 + 0.1 * i, y = 7 - 0.03 * i;
    if (i % 2)
      e->Dislocation(0.6, x, y, -1.5, 0, 6, 1.1, 4, 4, 2, 2, 1, 0.4, 0.1, out);
    else
      e->PointDislocation(0.6, x, y, -1.5, 0, 6, 1.1, 1, 0.4, 0.1, 0.2, out);
  };
  for (int i = 0; i < n; ++i) run(i, &serial[12 * i]);
#pragma omp parallel for schedule(dynamic, 3)
  for (int i = 0; i < n; ++i) run(i, &parallel[12 * i]);
  EXPECT_EQ(serial, parallel);
}
