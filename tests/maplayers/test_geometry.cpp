// Plane geometry: orientation, in-circle, segment crossings, winding tests,
// centroid, convex containment and convex intersection.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "maplayers/Geometry.h"

namespace {

// Counter-clockwise and not closed: the last vertex joins back to the first. The edge answers
// below depend on this order.
const std::vector<QZ_XY> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(Geometry, WindingTestsOnTheUnitSquare) {
  struct Case {
    double x, y;
    int expected;
  };
  // Points on an edge count by the direction of the edge: a step of exactly
  // +-pi is not wrapped.
  const Case cases[] = {{0.5, 0.5, 1},   {2, 0.5, -1},     {1, 0.5, 1}, {0.5, 1, 1},
                        {0, 0.5, -1},    {0.5, 0, -1},     {1, 1, 1},   {0, 0, -1},
                        {-0.1, 0.5, -1}, {0.999, 0.001, 1}};
  std::vector<QZ_XY> clockwise(kSquare.rbegin(), kSquare.rend());
  for (const Case& c : cases) {
    EXPECT_EQ(QZ_Geometry::InsidePolygon(kSquare, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(QZ_Geometry::InsidePolygonLoose(kSquare, c.x, c.y), c.expected) << c.x << "," << c.y;
    // Only |sum| counts, so the reversed polygon answers alike.
    EXPECT_EQ(QZ_Geometry::InsidePolygon(clockwise, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  const std::vector<QZ_XY> two = {{0, 0}, {1, 1}};
  // With two vertices or none the answer is 1 even for a far point, so 1 alone does not prove that
  // there is a real polygon.
  EXPECT_EQ(QZ_Geometry::InsidePolygon(two, 50, -3), 1);
  EXPECT_EQ(QZ_Geometry::InsidePolygon(std::vector<QZ_XY>{}, 50, -3), 1);
  // A concave polygon (an L): the notch is outside.
  const std::vector<QZ_XY> ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  EXPECT_EQ(QZ_Geometry::InsidePolygon(ell, 1.5, 1.5), -1);
  EXPECT_EQ(QZ_Geometry::InsidePolygon(ell, 0.5, 1.5), 1);
}

TEST(Geometry, OrientationAndInCircle) {
  using V = QZ_Vector2D;
  struct Case {
    V a, b, c;
    int expected;
  };
  // Turns give 1 to the left and -1 to the right. Collinear points are told apart by where c lies:
  // -2 beyond b, 0 between a and b or on b, 2 behind a.
  const Case cases[] = {{V(0, 0), V(1, 0), V(2, 0), -2}, {V(0, 0), V(2, 0), V(1, 0), 0},
                        {V(1, 0), V(0, 0), V(2, 0), 2},  {V(0, 0), V(1, 0), V(0, 1), 1},
                        {V(0, 0), V(0, 1), V(1, 0), -1}, {V(0, 0), V(1, 0), V(1, 0), 0}};
  for (const Case& c : cases) EXPECT_EQ(QZ_Geometry::Orientation(c.a, c.b, c.c), c.expected);
  // The first three points fix the circle, here centre (0.5, 0.5) and squared radius 0.5. (0, 1)
  // lies exactly on it, and the rim counts as inside.
  EXPECT_TRUE(QZ_Geometry::InCircle(V(0, 0), V(1, 0), V(1, 1), V(0, 1)));  // co-circular
  EXPECT_TRUE(QZ_Geometry::InCircle(V(0, 0), V(1, 0), V(1, 1), V(0.5, 0.5)));
  EXPECT_FALSE(QZ_Geometry::InCircle(V(0, 0), V(1, 0), V(1, 1), V(3, 3)));
}

TEST(Geometry, SegmentCrossings) {
  using V = QZ_Vector2D;
  // No crossing below has a coordinate of -7, so a -7 left in out shows that the call did not
  // write it.
  V out(-7, -7);
  EXPECT_TRUE(QZ_Geometry::SegmentIntersection(V(0, 0), V(2, 0), V(1, -1), V(1, 1), out));
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_DOUBLE_EQ(out.y, 0);
  EXPECT_FALSE(QZ_Geometry::SegmentIntersection(V(0, 0), V(2, 0), V(3, -1), V(3, 1), out));
  EXPECT_DOUBLE_EQ(out.x, 3);  // written although the segments do not meet
  out = V(-7, -7);
  EXPECT_FALSE(QZ_Geometry::SegmentIntersection(V(0, 0), V(2, 0), V(0, 1), V(2, 1), out));
  EXPECT_DOUBLE_EQ(out.x, -7);  // parallel: untouched

  out = V(-7, -7);
  EXPECT_EQ(QZ_Geometry::SegmentCrossPoint(V(0, 0), V(2, 2), V(0, 2), V(2, 0), out), 1);
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_DOUBLE_EQ(out.y, 1);
  out = V(-7, -7);
  // The lines would meet at (1.5, 1.5), past the end of both segments. Unlike SegmentIntersection,
  // this call leaves out alone on a miss, which the last check confirms for both misses.
  EXPECT_EQ(QZ_Geometry::SegmentCrossPoint(V(0, 0), V(1, 1), V(3, 0), V(2, 1), out), 0);
  EXPECT_EQ(QZ_Geometry::SegmentCrossPoint(V(0, 0), V(1, 0), V(0, 1), V(1, 1), out), 0);
  EXPECT_DOUBLE_EQ(out.x, -7);
}

TEST(Geometry, CentroidAndConvexTests) {
  const QZ_XY c = QZ_Geometry::PolygonCentroid({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
  EXPECT_DOUBLE_EQ(c.x, 2);
  EXPECT_DOUBLE_EQ(c.y, 1);
  const QZ_XY r = QZ_Geometry::PolygonCentroid({{0, 2}, {4, 2}, {4, 0}, {0, 0}});
  EXPECT_DOUBLE_EQ(r.x, 2);  // orientation cancels
  const QZ_XY t = QZ_Geometry::PolygonCentroid({{0, 0}, {3, 0}, {0, 3}});
  EXPECT_NEAR(t.x, 1, 1e-12);
  EXPECT_NEAR(t.y, 1, 1e-12);
  // Collinear vertices enclose no area to divide by, so the result is not finite; callers have to
  // check for this.
  EXPECT_FALSE(std::isfinite(QZ_Geometry::PolygonCentroid({{0, 0}, {1, 1}, {2, 2}}).x));

  using V = QZ_Vector2D;
  const std::vector<V> sq = {V(0, 0), V(1, 0), V(1, 1), V(0, 1)};
  // 2 is inside, 1 on the edge, 0 outside. (0.5, 0) gives 1 here but -1 from InsidePolygon, so the
  // two results are not interchangeable.
  EXPECT_EQ(QZ_Geometry::InsideConvexPolygon(sq, V(0.5, 0.5)), 2);
  EXPECT_EQ(QZ_Geometry::InsideConvexPolygon(sq, V(1, 0.5)), 1);
  EXPECT_EQ(QZ_Geometry::InsideConvexPolygon(sq, V(0.5, 0)), 1);
  EXPECT_EQ(QZ_Geometry::InsideConvexPolygon(sq, V(1.5, 0.5)), 0);
  EXPECT_EQ(QZ_Geometry::InsideConvexPolygon(sq, V(-0.5, -0.5)), 0);
}

// Shoelace sum, positive for counter-clockwise vertices and 0 for an empty list. The positive
// areas expected below therefore also check the winding of the result.
double Area(const std::vector<QZ_Vector2D>& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const QZ_Vector2D& u = p[i];
    const QZ_Vector2D& w = p[(i + 1) % p.size()];
    a += u.x * w.y - w.x * u.y;
  }
  return a / 2;
}

TEST(Geometry, ConvexIntersection) {
  using V = QZ_Vector2D;
  auto square = [](double x, double y, double s) {
    return std::vector<V>{V(x, y), V(x + s, y), V(x + s, y + s), V(x, y + s)};
  };
  const auto over = QZ_Geometry::IntersectConvexPolygons(square(0, 0, 2), square(1, 1, 2));
  EXPECT_NEAR(Area(over), 1.0, 1e-6);
  // The area alone does not say where the overlap lies; the bounds pin it to 1..2 on both axes.
  for (const V& v : over) {
    EXPECT_GE(v.x, 1 - 1e-6);
    EXPECT_LE(v.x, 2 + 1e-6);
    EXPECT_GE(v.y, 1 - 1e-6);
    EXPECT_LE(v.y, 2 + 1e-6);
  }
  const auto inner = QZ_Geometry::IntersectConvexPolygons(square(0, 0, 4), square(1, 1, 1));
  EXPECT_NEAR(Area(inner), 1.0, 1e-9);
  // Containment has to work whichever argument is the inner square.
  const auto inner2 = QZ_Geometry::IntersectConvexPolygons(square(1, 1, 1), square(0, 0, 4));
  EXPECT_NEAR(Area(inner2), 1.0, 1e-9);
  EXPECT_TRUE(QZ_Geometry::IntersectConvexPolygons(square(0, 0, 1), square(5, 5, 1)).empty());
}

}  // namespace
