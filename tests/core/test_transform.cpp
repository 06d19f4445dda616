#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Transform3D.h"
#include "core/Vector.h"

namespace {

void ExpectVec(const QZ_Vector3D& v, double x, double y, double z, double tol, const char* what) {
  EXPECT_NEAR(v.x, x, tol) << what;
  EXPECT_NEAR(v.y, y, tol) << what;
  EXPECT_NEAR(v.z, z, tol) << what;
}

TEST(Transform3D, RotationsAndShifts) {
  QZ_Transform3D t;
  QZ_Vector3D v(1.0, 2.0, 3.0);
  t.Apply(v);  // a new transform is the identity
  ExpectVec(v, 1, 2, 3, 0, "identity");

  t.SetAxisRotation(QZ_Vector3D(0, 0, 1), static_cast<float>(QZ_PI_2));
  QZ_Vector3D e(1, 0, 0);
  t.Apply(e);
  ExpectVec(e, 0, 1, 0, 1e-7, "z quarter turn");  // right-handed, float sine and cosine

  // right-hand rule about the diagonal: a third of a turn cycles the axes
  const double r3 = 1 / std::sqrt(3.0);
  t.SetAxisRotation(QZ_Vector3D(r3, r3, r3), static_cast<float>(2 * QZ_PI / 3));
  QZ_Vector3D ex(1, 0, 0);
  t.Apply(ex);
  ExpectVec(ex, 0, 1, 0, 1e-6, "diagonal third turn");

  t.SetEulerScaleShift(0, 0, 0, 1, 2, 3, 1, 1, 1);
  float x = 0, y = 0, z = 0;
  t.ApplyToPoint(x, y, z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 3);

  // rotate about x by 90 degrees, then scale by 2 and shift by (10, 0, 0)
  t.SetEulerScaleShift(static_cast<float>(QZ_PI_2), 0, 0, 10, 0, 0, 2, 2, 2);
  QZ_Vector3D yv(0, 1, 0);
  t.Apply(yv);
  ExpectVec(yv, 10, 0, 2, 1e-6, "euler x");

  QZ_Transform3D axes;
  axes.SetAxes(QZ_Vector3D(0, 1, 0), QZ_Vector3D(-1, 0, 0), QZ_Vector3D(0, 0, 1));
  QZ_Vector3D p(1, 0, 0);
  axes.Apply(p);  // (1, 0, 0) maps to row 0
  ExpectVec(p, 0, 1, 0, 0, "axes");
}

TEST(Transform3D, InverseGivesThePointBack) {
  QZ_Transform3D t;
  t.SetEulerScaleShift(0.3f, -1.1f, 2.0f, 5, -7, 0.5f, 2, 0.5f, 3);
  bool ok = false;
  QZ_Transform3D inv = t.Inverse(&ok);
  ASSERT_TRUE(ok);
  QZ_Vector3D v(1.5, -2.0, 4.0);
  t.Apply(v);
  inv.Apply(v);
  ExpectVec(v, 1.5, -2.0, 4.0, 1e-9, "round trip");

  QZ_Transform3D copy = t;
  EXPECT_EQ(copy.m[3][1], t.m[3][1]);

  QZ_Transform3D flat;
  flat.SetEulerScaleShift(0, 0, 0, 0, 0, 0, 1, 0, 1);  // singular
  QZ_Transform3D bad = flat.Inverse(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(bad.m[1][1], 1);
}

TEST(Arrays, OneBasedAndChecked) {
  QZ_Ary_ a(5);
  EXPECT_EQ(a.size, 6);
  for (int i = 1; i <= 5; ++i) a.Set(i, i * 1.5);
  EXPECT_EQ(a.Get(5), 7.5);
  EXPECT_EQ(a.Get(0), 0);
  a.Set(6, 99);  // past the end: ignored
  a.Set(-1, 99);
  EXPECT_EQ(a.Get(6), 0);
  EXPECT_EQ(a.Get(5), 7.5);

  QZ_Ary2D_ t(3, 2);  // rows 0..2, each indexes 0..4
  EXPECT_EQ(t.rowCount, 3);
  EXPECT_EQ(t.columnCount, 4);
  ASSERT_NE(t.Row(2), nullptr);
  EXPECT_EQ(t.Row(2)->size, 5);
  t.Set(4, 2, 8.0);
  EXPECT_EQ(t.Get(4, 2), 8.0);
  EXPECT_EQ(t.Row(2)->Get(4), 8.0);
  EXPECT_EQ(t.Row(3), nullptr);
  t.Set(1, 3, 5.0);  // no such row: ignored
  t.Set(5, 0, 5.0);  // past the row: ignored
  EXPECT_EQ(t.Get(5, 0), 0);
}

struct Grid {
  Grid(int nx, int ny, int nz) : d{nx, ny, nz}, v(size_t(nx) * ny * nz, 0.0) {}
  double& at(int x, int y, int z) { return v[x + d.nx * (y + d.ny * z)]; }
  QZ_GridDims d;
  std::vector<double> v;
};

TEST(GridMinima, QuadraticBowlIsRefinedExactly) {
  Grid g(5, 5, 5);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 5; ++z)
        g.at(x, y, z) = (x - 1.3) * (x - 1.3) + (y - 2) * (y - 2) + (z - 2) * (z - 2);
  QZ_GridRefinement r{};
  int missing = -1, count = -1, best[QZ_GRID_MAX_MINIMA];
  const double f = FindGridMinima3D(g.v.data(), g.d, &r, missing, count, best, g.v.size());
  EXPECT_EQ(count, 1);
  EXPECT_EQ(best[0], 1 + 5 * 2 + 25 * 2);
  EXPECT_EQ(missing, 0);
  EXPECT_NEAR(r.x, 1.3, 1e-12);
  EXPECT_NEAR(r.y, 2, 1e-12);
  EXPECT_NEAR(r.z, 2, 1e-12);
  EXPECT_NEAR(f, 0, 1e-12);
  EXPECT_NEAR(r.Axx, 2, 1e-12);
  EXPECT_NEAR(r.Bxy, 0, 1e-12);

  // A tilted bowl with cross terms: f = 0.5 p^T H p around (2.2, 1.6, 2.4).
  const double c[3] = {2.2, 1.6, 2.4};
  const double H[3][3] = {{2, 0.5, 0.3}, {0.5, 1.5, -0.4}, {0.3, -0.4, 1.0}};
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 5; ++z) {
        const double p[3] = {x - c[0], y - c[1], z - c[2]};
        double s = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) s += 0.5 * p[i] * H[i][j] * p[j];
        g.at(x, y, z) = s + 1;
      }
  const double f2 = FindGridMinima3D(g.v.data(), g.d, &r, missing, count, best);
  EXPECT_EQ(best[0], 2 + 5 * 2 + 25 * 3);  // the cell of least value, (2, 2, 3)
  // second differences of a quadratic are exact
  EXPECT_NEAR(r.Axx, 2, 1e-12);
  EXPECT_NEAR(r.Azz, 1, 1e-12);
  EXPECT_NEAR(r.Bxy, 0.5, 1e-12);
  EXPECT_NEAR(r.Bxz, 0.3, 1e-12);
  EXPECT_NEAR(r.Byz, -0.4, 1e-12);
  // the step system carries the cross terms once against twice the curvatures,
  // so with cross terms the refinement is close, not exact
  EXPECT_NEAR(r.x, c[0], 0.25);
  EXPECT_NEAR(r.y, c[1], 0.25);
  EXPECT_NEAR(r.z, c[2], 0.25);
  EXPECT_LT(f2, g.v[best[0]]);
}

TEST(GridMinima, TenSmallestOfTwelve) {
  // twelve isolated minima every other x, values out of order; every
  // background cell has one of them in its box
  const double vals[12] = {7, 3, 11, 1, 9, 5, 12, 2, 10, 4, 8, 6};
  Grid big(24, 3, 3);
  for (int x = 0; x < 24; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z)
        big.at(x, y, z) = 100 + std::abs(y - 1) + std::abs(z - 1) + (x % 2);
  for (int k = 0; k < 12; ++k) big.at(2 * k, 1, 1) = vals[k];
  QZ_GridRefinement r{};
  int missing = 0, count = 0, best[QZ_GRID_MAX_MINIMA];
  FindGridMinima3D(big.v.data(), big.d, &r, missing, count, best);
  ASSERT_EQ(count, 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(big.v[best[k]], k + 1) << k;
}

TEST(GridMinima, BordersAndGaps) {
  // minimum at a corner: mirrored readings, counted as missing
  Grid g(4, 4, 4);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      for (int z = 0; z < 4; ++z) g.at(x, y, z) = x * x + y * y + z * z;
  QZ_GridRefinement r{};
  int missing = 0, count = 0, best[QZ_GRID_MAX_MINIMA];
  FindGridMinima3D(g.v.data(), g.d, &r, missing, count, best);
  EXPECT_EQ(best[0], 0);
  EXPECT_GT(missing, 0);
  EXPECT_LT(missing, 54);
  EXPECT_GE(r.Axx, 0);  // floored curvature keeps the step finite

  // a gap cell next to the minimum is not read
  Grid h(5, 5, 5);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 5; ++z)
        h.at(x, y, z) = (x - 2) * (x - 2) + (y - 2) * (y - 2) + (z - 2) * (z - 2);
  h.at(3, 2, 2) = QZ_GRID_NOVALUE;
  FindGridMinima3D(h.v.data(), h.d, &r, missing, count, best);
  EXPECT_EQ(missing, 1);
  double q[3][3][3];
  EXPECT_EQ(FillMinimumNeighbourhood3D(h.v.data(), 2 + 5 * 2 + 25 * 2, 2, 2, 2, h.d, q), 1);
  EXPECT_EQ(q[2][1][1], 1.0);  // mirrored from the minus side
  EXPECT_EQ(q[0][1][1], 1.0);
  EXPECT_TRUE(HasSmallerNeighbour3D(h.v.data(), 2 + 5 * 2 + 25 * 3, 2, 2, 3, h.d));
  EXPECT_FALSE(HasSmallerNeighbour3D(h.v.data(), 2 + 5 * 2 + 25 * 2, 2, 2, 2, h.d));
}

TEST(GridMinima, NoMinimumAndBadDimensions) {
  Grid g(3, 3, 3);
  for (double& v : g.v) v = QZ_GRID_NOVALUE;
  QZ_GridRefinement r{};
  r.x = 42;
  int missing = 0, count = 77, best[QZ_GRID_MAX_MINIMA] = {-5};
  EXPECT_EQ(FindGridMinima3D(g.v.data(), g.d, &r, missing, count, best), -1);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(count, 77);  // untouched
  EXPECT_EQ(r.x, 42);
  EXPECT_EQ(best[0], -5);

  // dimensions larger than the grid the caller holds are refused, not read
  Grid small(2, 2, 2);
  missing = 0;
  EXPECT_EQ(FindGridMinima3D(small.v.data(), QZ_GridDims{4, 4, 4}, &r, missing, count, best,
                             small.v.size()),
            -1);
  EXPECT_EQ(missing, 1);
  missing = 0;
  EXPECT_EQ(FindGridMinima3D(small.v.data(), QZ_GridDims{0, 2, 2}, &r, missing, count, best), -1);
  EXPECT_EQ(missing, 1);
}

}  // namespace
