/*
 * Checks the interpolation, smoothing and series routines of QZ_Math against results known in
 * closed form or worked out by hand. Splines take two steps: a setup or prepare call fills second
 * derivatives into the caller's array, and the value call reads them together with the nodes. The
 * smoothing, taper, envelope and difference routines overwrite their input, so a test that needs
 * the old values keeps a copy. Float grids come from Alloc2DFloat and go back through Free2D.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <vector>

#include "core/Interpolation.h"
#include "core/MathUtil.h"

namespace {

// An end slope of 1e30 asks for a natural end, with second derivative 0. At unit spacing the
// middle node then gives 2/3 * y2[1] = (0 - 1) - (1 - 0) = -2, so y2[1] = -3. At 0.5 the chord
// gives 0.5 and the curvature adds (0.125 - 0.5) * -3 / 6 = 0.1875.
TEST(Spline1D, NaturalThreePoints) {
  const double x[] = {0, 1, 2}, y[] = {0, 1, 0};
  double y2[3];
  QZ_Math::SplineSetup(x, y, 3, 1e30, 1e30, y2);
  EXPECT_NEAR(y2[0], 0, 1e-15);
  EXPECT_NEAR(y2[1], -3, 1e-15);
  EXPECT_NEAR(y2[2], 0, 1e-15);
  double v;
  QZ_Math::SplineValue(x, y, y2, 3, 0.5, &v);
  EXPECT_NEAR(v, 0.6875, 1e-15);
  float xf[] = {0, 1, 2}, yf[] = {0, 1, 0}, y2f[3], vf;
  QZ_Math::SplineSetupF(xf, yf, 3, 1e30f, 1e30f, y2f);
  QZ_Math::SplineValueF(xf, yf, y2f, 3, 0.5f, &vf);
  EXPECT_NEAR(vf, 0.6875f, 1e-6);
}

double Cubic(double t) { return 2 * t * t * t - 3 * t * t + t - 5; }
double CubicSlope(double t) { return 6 * t * t - 6 * t + 1; }

TEST(Spline1D, ClampedSplineReproducesACubic) {
  // With the exact end slopes the spline of a cubic is the cubic itself,
  // also between uneven nodes and when extrapolating the end intervals.
  const std::vector<double> x = {-1, -0.3, 0.2, 1.1, 1.5, 2.6};
  std::vector<double> y, y2(x.size());
  for (double t : x) y.push_back(Cubic(t));
  const int n = static_cast<int>(x.size());
  QZ_Math::SplineSetup(x.data(), y.data(), n, CubicSlope(x[0]), CubicSlope(x[n - 1]), y2.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(y2[i], 12 * x[i] - 6, 1e-11);
  // The nodes span -1 to 2.6, so this range runs about 0.4 past both ends.
  for (double t = -1.4; t <= 3.0; t += 0.05) {
    double v;
    QZ_Math::SplineValue(x.data(), y.data(), y2.data(), n, t, &v);
    EXPECT_NEAR(v, Cubic(t), 1e-10) << t;
  }
}

// Owns an m by n table and its second derivatives as flat row-major blocks, plus the row pointers
// for the double** interface. The pointers aim into data and d2, so neither may be resized, and a
// copied Table2D would still point at the source's storage.
struct Table2D {
  Table2D(int m, int n) : m(m), n(n), data(size_t(m) * n), d2(size_t(m) * n) {
    for (int i = 0; i < m; ++i) {
      rows.push_back(&data[size_t(i) * n]);
      rows2.push_back(&d2[size_t(i) * n]);
    }
  }
  int m, n;
  std::vector<double> data, d2;
  std::vector<double*> rows, rows2;
};

TEST(Spline2D, ParallelRowsMatchSerialAndBilinearIsExact) {
  const int m = 64, n = 7;  // enough rows for the parallel loop
  std::vector<double> x1(m), x2(n);
  for (int i = 0; i < m; ++i) x1[i] = i * 0.7 / 7;
  for (int j = 0; j < n; ++j) x2[j] = j * 1.3 - 2;
  Table2D t(m, n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) t.rows[i][j] = std::sin(3 * x1[i]) * std::cos(0.5 * x2[j]) + x1[i];
  QZ_Math::Spline2DPrepare(x1.data(), x2.data(), t.rows.data(), m, n, t.rows2.data());

  // The same evaluation done serially by hand.
  auto serial = [&](double a1, double a2) {
    // Each row is interpolated along x2 at a2, then a natural spline through these m results along
    // x1 gives the value at a1.
    std::vector<double> col(m), col2(m);
    for (int i = 0; i < m; ++i)
      QZ_Math::SplineValue(x2.data(), t.rows[i], t.rows2[i], n, a2, &col[i]);
    QZ_Math::SplineSetup(x1.data(), col.data(), m, 1e30, 1e30, col2.data());
    double v;
    QZ_Math::SplineValue(x1.data(), col.data(), col2.data(), m, a1, &v);
    return v;
  };
  omp_set_num_threads(4);
  for (double a1 = 0; a1 < 6.3; a1 += 2.5)
    for (double a2 = -2; a2 < 5.8; a2 += 3.0) {
      double v;
      QZ_Math::Spline2DValue(x1.data(), x2.data(), t.rows.data(), t.rows2.data(), m, n, a1, a2, &v);
      // Exact equality is meant: the rows do not depend on each other, so sharing them among
      // threads must not change the result.
      EXPECT_EQ(v, serial(a1, a2));
    }
  // at a node the value is the node's
  double v;
  QZ_Math::Spline2DValue(x1.data(), x2.data(), t.rows.data(), t.rows2.data(), m, n, x1[3], x2[4],
                         &v);
  EXPECT_NEAR(v, t.rows[3][4], 1e-12);

  // natural splines reproduce straight lines, so a bilinear surface is exact
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) t.rows[i][j] = 2 + 3 * x1[i] - x2[j] + 0.5 * x1[i] * x2[j];
  // The rows hold new values, so the second derivatives of the first prepare call no longer fit
  // them.
  QZ_Math::Spline2DPrepare(x1.data(), x2.data(), t.rows.data(), m, n, t.rows2.data());
  QZ_Math::Spline2DValue(x1.data(), x2.data(), t.rows.data(), t.rows2.data(), m, n, 1.234, 0.987,
                         &v);
  EXPECT_NEAR(v, 2 + 3 * 1.234 - 0.987 + 0.5 * 1.234 * 0.987, 1e-12);
}

TEST(TableLookup, InterpolateTableF) {
  const float x[] = {0, 1, 2}, y[] = {0, 10, 20};
  struct Case {
    float xi, want;
  };
  // Both end nodes belong to the table. Outside it the result is 0 and not an extrapolation: 2.5
  // gives 0 instead of 25.
  const Case cases[] = {{1.5f, 15}, {0, 0}, {2, 20}, {2.5f, 0}, {-1, 0}, {0.25f, 2.5f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(QZ_Math::InterpolateTableF(x, y, 3, c.xi), c.want) << c.xi;
}

TEST(RefineGrid, NodesKeptAndShape) {
  float** g = QZ_Math::Alloc2DFloat(3, 3);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g[i][j] = static_cast<float>(i * i + 2 * j + 0.5 * i * j);
  EXPECT_EQ(QZ_Math::RefineGrid(g, 3, 3, 1), nullptr);
  // Factor 2 puts node [i][j] at [2i][2j]. The result is a grid of its own that the caller frees.
  float** r = QZ_Math::RefineGrid(g, 3, 3, 2);
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[2 * i][2 * j], g[i][j], 1e-5);
  // a midpoint along the linear direction: 2j is linear, so exact there
  EXPECT_NEAR(r[0][1], 1.0f, 1e-5);
  EXPECT_TRUE(std::isfinite(r[5][5]));  // extrapolated beyond the last node
  QZ_Math::Free2D(r);
  QZ_Math::Free2D(g);
}

TEST(Smoothing, SeriesAndGrids) {
  double y[] = {0, 3, 0, 3, 0};
  QZ_Math::Smooth1D(y, 5, 1);
  EXPECT_EQ(y[0], 0);
  // The weight is 0.333333333 and not an exact third, hence 0.999999999. y[2] uses the old
  // neighbours, (3 + 0 + 3) * 0.333333333; with the already smoothed y[1] it would be near 1.333.
  EXPECT_NEAR(y[1], 0.999999999, 1e-12);
  EXPECT_NEAR(y[2], 1.999999998, 1e-12);
  EXPECT_EQ(y[4], 0);

  float** g = QZ_Math::Alloc2DFloat(2, 2);
  g[0][0] = 1;
  g[0][1] = 2;
  g[1][0] = 3;
  g[1][1] = 4;
  QZ_Math::Smooth2DFloat(g, 2, 2, 3);  // no interior: unchanged
  EXPECT_EQ(g[1][1], 4);
  QZ_Math::Free2D(g);

  float** h = QZ_Math::Alloc2DFloat(3, 4);  // rows 3, cols 4
  h[1][1] = 10;
  // The column count comes before the row count here, the reverse of Alloc2DFloat. The 10 enters
  // its own cell and the next one with weight 1/5; updating in place would leave 0.4 at [1][2].
  QZ_Math::Smooth2DFloat(h, 4, 3, 1);
  EXPECT_FLOAT_EQ(h[1][1], 2);
  EXPECT_FLOAT_EQ(h[1][2], 2);  // from the values before the pass
  EXPECT_EQ(h[0][1], 0);
  QZ_Math::Free2D(h);

  float** s = QZ_Math::Alloc2DFloat(3, 3);
  float** mask = QZ_Math::Alloc2DFloat(3, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      s[r][c] = static_cast<float>(r * 3 + c);
      mask[r][c] = 1;
    }
  mask[0][0] = 5;  // outside [0, 2]: not counted
  QZ_Math::Smooth2DMasked(s, 3, 3, 1, mask, 0, 2);
  // The masked corner holds 0, so the numerator is 9.2 with or without it. Leaving it out shows in
  // the divisor: 9.2 / 2.1 = 4.381, against 9.2 / 2.3 = 4.
  const float num = 0.5f * 4 + 0.25f * (1 + 7 + 3 + 5) + 0.2f * (2 + 6 + 8);
  EXPECT_NEAR(s[1][1], num / (0.5f + 1.0f + 0.6f), 1e-5);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mask[r][c] = 9;
  QZ_Math::Smooth2DMasked(s, 3, 3, 1, mask, 0, 2);
  EXPECT_EQ(s[1][1], 0);  // nothing counted: copied from the zeroed work grid
  EXPECT_EQ(s[0][0], 0);
  EXPECT_EQ(s[2][2], 8);
  QZ_Math::Free2D(s);
  QZ_Math::Free2D(mask);
}

TEST(Series, TapersEnvelopesSumsAndDifferences) {
  std::vector<double> y(100, 1.0);
  // Mode 3 tapers both ends, mode 2 only the end. A fraction of 0.1 covers 10 of the 100 points.
  QZ_Math::CosineTaper(y.data(), 100, 3, 0.1f);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[99], 0);
  EXPECT_NEAR(y[5], 0.5, 1e-6);  // (1 - cos(pi/2)) / 2
  for (int i = 10; i < 90; ++i) EXPECT_EQ(y[i], 1.0);
  std::vector<double> s(10, 1.0);
  QZ_Math::CosineTaper(s.data(), 10, 2, 0.2f);  // end only
  EXPECT_EQ(s[0], 1.0);
  EXPECT_EQ(s[9], 0.0);
  std::vector<double> over(4, 1.0);
  QZ_Math::CosineTaper(over.data(), 4, 3, 3.0f);  // longer than the series: stays inside it
  EXPECT_EQ(over[0], 0.0);
  std::vector<double> t2(20, 1.0);
  // Front and back have their own fractions: 0.1 of 20 is 2 points, 0.25 is 5, so the back taper
  // covers indices 15 to 19.
  QZ_Math::CosineTaper2(t2.data(), 20, 0.1, 0.25);
  EXPECT_EQ(t2[0], 0);
  EXPECT_NEAR(t2[1], 0.5, 1e-6);
  EXPECT_EQ(t2[2], 1.0);
  EXPECT_EQ(t2[19], 0);
  EXPECT_EQ(t2[14], 1.0);
  EXPECT_LT(t2[15], 1.0);

  double e[] = {0, 2, 0, 4, 0};
  QZ_Math::EnvelopeLinear(e, 5);
  const double ew[] = {0, 2, 3, 4, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e[i], ew[i]);

  double d[] = {3, 5, 4, 8, 10};
  const double orig[] = {3, 5, 4, 8, 10};
  // Backward difference: d[1] = (5 - 3) / 0.5 = 4, and d[0] becomes 0 for want of a predecessor.
  // Summing with the same step restores the series less its first value, which is lost.
  QZ_Math::Differentiate(d, 5, 0.5);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 4);
  QZ_Math::CumulativeSum(d, 5, 0.5);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(d[i], orig[i] - orig[0], 1e-15);
}

TEST(Series, EnvelopeSpline) {
  // an amplitude-modulated oscillation: the envelope follows the crests
  const int n = 400;
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = (1.5 + std::sin(i * 0.01)) * std::cos(i * 0.5);
  std::vector<double> env = y;
  ASSERT_EQ(QZ_Math::EnvelopeSpline(env.data(), n, 8, 4), 1);
  // The carrier's period is about 12.6 samples; some three periods at each end are left out of the
  // comparison.
  for (int i = 40; i < n - 40; i += 20) EXPECT_NEAR(env[i], 1.5 + std::sin(i * 0.01), 0.1) << i;
  // a too small dimension falls back to a linear spline through every point
  std::vector<double> few = {0, 1, 0, 2, 0, 3, 0};
  ASSERT_EQ(QZ_Math::EnvelopeSpline(few.data(), 7, 1, 4), 1);
  EXPECT_NEAR(few[3], 2, 1e-9);
  EXPECT_NEAR(few[5], 3, 1e-9);
  std::vector<double> tiny = {1, 2};
  EXPECT_EQ(QZ_Math::EnvelopeSpline(tiny.data(), 2, 4, 4), 0);
  EXPECT_EQ(tiny[1], 2);
}

}  // namespace
