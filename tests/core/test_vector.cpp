/*
 * Checks the 2D and 3D vectors, their archive format, the conversions from floating point to int
 * and the great-circle formulas against values worked out by hand. The tests share no state but
 * the tolerance kEps, so they can run in any order. Exact equality is asked for where the
 * arithmetic has no rounding, and a tolerance where sines, roots or divisions come in. Two angle
 * conventions appear side by side: mathematical angles counted from +x toward +y, and map azimuths
 * counted clockwise from north.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>

#include "core/GreatCircle.h"
#include "core/Rounding.h"
#include "core/Vector.h"
#include "draw_test_util.h"

namespace {

constexpr double kEps = 1e-12;

TEST(Vector2D, AngleLiesInZeroToTwoPi) {
  struct Case {
    double x, y, angle;
  };
  // The last two cases lie below the x axis, where atan2 gives negative angles: (0, -1) has to
  // come out as 3/2 pi and not as -pi/2.
  const Case cases[] = {
      {1, 0, 0}, {0, 1, QZ_PI_2}, {-1, 0, QZ_PI}, {0, -1, 3 * QZ_PI_2}, {1, -1, 7 * QZ_PI / 4},
  };
  for (const auto& c : cases) {
    QZ_Vector2D v(c.x, c.y);
    EXPECT_NEAR(v.Angle(), c.angle, kEps) << c.x << "," << c.y;
    EXPECT_NEAR(v.AngleDegrees(), c.angle * 180 / QZ_PI, 1e-9);
  }
}

TEST(Vector2D, TurnsAndRotations) {
  QZ_Vector2D a(1, 0);
  a.RotateDegrees(90);  // clockwise
  EXPECT_NEAR(a.x, 0, kEps);
  EXPECT_NEAR(a.y, -1, kEps);

  QZ_Vector2D b(1, 0);
  // Quarter turns are held to exact equality. A version built on the cosine of pi/2, which is
  // about 6e-17 in double precision, would fail here.
  b.TurnClockwise();
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, -1);
  b.TurnCounterClockwise();
  EXPECT_EQ(b.x, 1);
  EXPECT_EQ(b.y, 0);

  QZ_Vector2D c(3, 4);
  // A positive angle turns clockwise, so the direction of (3, 4) drops from 53.13 to 23.13
  // degrees.
  c.Rotate(QZ_PI / 6);
  EXPECT_NEAR(c.Length(), 5, kEps);  // rotation keeps the length
  EXPECT_NEAR(c.AngleDegrees(), std::atan2(4.0, 3.0) * QZ_RAD2DEG - 30, 1e-9);

  // A single number is read as a direction in degrees, not as a component.
  QZ_Vector2D d(60.0);  // unit vector from degrees
  EXPECT_NEAR(d.x, 0.5, kEps);
  EXPECT_NEAR(d.y, std::sqrt(3.0) / 2, kEps);
}

TEST(Vector2D, ArithmeticAndProducts) {
  QZ_Vector2D a(1, 2), b(3, -1);
  QZ_Vector2D s = a + b, d = a - b, m = a * 2.5;
  EXPECT_EQ(s.x, 4);
  EXPECT_EQ(s.y, 1);
  EXPECT_EQ(d.x, -2);
  EXPECT_EQ(d.y, 3);
  EXPECT_EQ(m.x, 2.5);
  EXPECT_EQ(m.y, 5);
  a += b;
  EXPECT_EQ(a.x, 4);
  EXPECT_EQ(a.y, 1);
  a *= 0.5;
  EXPECT_EQ(a.x, 2);
  EXPECT_EQ(a.y, 0.5);
  a -= QZ_Vector2D(1, 1);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.y, -0.5);
  QZ_Vector2D h = 2.0f * a, q = a / 4;
  EXPECT_EQ(h.y, -1);
  EXPECT_EQ(q.x, 0.25);
  EXPECT_EQ(DotProduct(QZ_Vector2D(1, 2), QZ_Vector2D(3, -1)), 1);
  // b counter-clockwise of a gives a positive area
  EXPECT_GT(CrossProduct(QZ_Vector2D(1, 0), QZ_Vector2D(0, 1)), 0);
  // 1 * (-1) - 2 * 3 = -7; the sign is negative because b lies clockwise of a.
  EXPECT_EQ(CrossProduct(QZ_Vector2D(1, 2), QZ_Vector2D(3, -1)), -7);
  EXPECT_EQ(QZ_Vector2D(3, 4).LengthSquared(), 25);
}

// A zero vector has no direction, yet Normalize has to return a unit vector and not NaN from 0/0.
// The choice is the last axis: y in 2D, z in 3D.
TEST(Vector, NormalizeZeroGoesToLastAxis) {
  QZ_Vector2D z2;
  z2.Normalize();
  EXPECT_EQ(z2.x, 0);
  EXPECT_EQ(z2.y, 1);
  QZ_Vector3D z3;
  z3.Normalize();
  EXPECT_EQ(z3.x, 0);
  EXPECT_EQ(z3.y, 0);
  EXPECT_EQ(z3.z, 1);
  // The length is the whole number 7, since 4 + 9 + 36 = 49.
  QZ_Vector3D v(2.0, 3.0, 6.0);
  v.Normalize();
  EXPECT_NEAR(v.x, 2.0 / 7, kEps);
  EXPECT_NEAR(v.z, 6.0 / 7, kEps);
}

TEST(Vector3D, AngleConstructorsAndToAngles) {
  // Two doubles are angles in degrees, whereas three are components, so leaving out an argument
  // changes the meaning without a compile error.
  QZ_Vector3D v(90.0, 90.0);  // azimuth from +x toward +y, polar from +z
  EXPECT_NEAR(v.x, 0, kEps);
  EXPECT_NEAR(v.y, 1, kEps);
  EXPECT_NEAR(v.z, 0, kEps);

  QZ_Vector3D n;
  n.SetAzimuthElevation(QZ_PI_2, 0);  // east, clockwise from north
  EXPECT_NEAR(n.x, 1, kEps);
  EXPECT_NEAR(n.y, 0, kEps);
  n.SetAzimuthElevation(0, QZ_PI / 6);
  EXPECT_NEAR(n.y, std::sqrt(3.0) / 2, kEps);
  EXPECT_NEAR(n.Elevation(), QZ_PI / 6, kEps);

  struct Case {
    QZ_Vector3D v;
    double az, polar;
  };
  // Vectors with negative z are described by their opposite, so the polar angle stays within 0 to
  // pi/2 and the azimuth moves by pi. (0, 0.6, -0.8) becomes (0, -0.6, 0.8), with azimuth 270
  // degrees and polar angle acos(0.8).
  const Case cases[] = {
      {QZ_Vector3D(0.0, 0.0, -1.0), QZ_PI, 0},                         // flipped vertical
      {QZ_Vector3D(0.0, 0.6, -0.8), QZ_PI_2 + QZ_PI, std::acos(0.8)},  // lower hemisphere
      {QZ_Vector3D(0.0, 0.0, 1.0), 0, 0},
      {QZ_Vector3D(0.6, 0.0, 0.8), 0, std::acos(0.8)},
  };
  for (const auto& c : cases) {
    double az, polar;
    c.v.ToAngles(az, polar);
    EXPECT_NEAR(az, c.az, 1e-9);
    EXPECT_NEAR(polar, c.polar, 1e-9);
  }
  double azd, pd;
  QZ_Vector3D(0.0, 0.6, -0.8).ToAnglesDegrees(azd, pd);
  EXPECT_NEAR(azd, 270, 1e-9);
  EXPECT_NEAR(pd, std::acos(0.8) * 180 / QZ_PI, 1e-9);

  // a unit vector one rounding step above z = 1 still has defined angles
  double az, polar;
  // acos of a number just above 1 is NaN, so ToAngles has to bound z before it takes the angle.
  QZ_Vector3D(0.0, 0.0, 1.0000000000000002).ToAngles(az, polar);
  EXPECT_EQ(polar, 0);
}

TEST(Vector3D, ProductsAndOperators) {
  QZ_Vector3D x(1, 0, 0), y(0, 1, 0);
  QZ_Vector3D c = CrossProduct(x, y);
  EXPECT_EQ(c.z, 1);
  // Parallel vectors have a zero cross product, and the result is the z axis, the same one
  // Normalize gives a zero vector.
  QZ_Vector3D u = UnitCrossProduct(QZ_Vector3D(2, 0, 0), QZ_Vector3D(5, 0, 0));
  EXPECT_EQ(u.x, 0);
  EXPECT_EQ(u.y, 0);
  EXPECT_EQ(u.z, 1);
  QZ_Vector3D a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(DotProduct(a, b), 32);
  EXPECT_EQ(a.Dot(b), 32);
  QZ_Vector3D s = 2.0 * a - b;
  EXPECT_EQ(s.x, -2);
  EXPECT_EQ(s.y, -1);
  EXPECT_EQ(s.z, 0);
  QZ_Vector3D m = -a;
  EXPECT_EQ(m.y, -2);
  a -= b;
  EXPECT_EQ(a.x, -3);
  // The steps build on each other: z was 3, became -3 after subtracting b, and is now doubled to
  // -6.
  a *= 2;
  EXPECT_EQ(a.z, -6);
  QZ_Vector3D f(1.5f, 2.5f, 3.5f);
  EXPECT_EQ(f.z, 3.5);
}

TEST(Vector, SerializeRoundTripsBitForBit) {
  QZ_Vector2D a(0.1, -1e300);
  // Negative zero compares equal to zero with ==, so only the byte comparison further down can
  // show that its sign survives.
  QZ_Vector3D b(1.0 / 3, 2.0 / 7, -0.0);
  QZ_Archive out(true);
  a.Serialize(out);
  EXPECT_EQ(out.Data().size(), 16u);
  b.Serialize(out);
  EXPECT_EQ(out.Data().size(), 40u);
  // An archive made from bytes reads, while one made with true writes. The vectors carry no tags,
  // so they must be read in the order in which they were written: 16 bytes for a, then 24 for b.
  QZ_Archive in(out.Data());
  QZ_Vector2D a2;
  QZ_Vector3D b2;
  a2.Serialize(in);
  b2.Serialize(in);
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(std::memcmp(&a.x, &a2.x, 8), 0);
  EXPECT_EQ(std::memcmp(&a.y, &a2.y, 8), 0);
  EXPECT_EQ(std::memcmp(&b.z, &b2.z, 8), 0);
  EXPECT_EQ(b2.x, b.x);
  // little-endian 8-byte doubles: 1.0 is 00 .. F0 3F
  QZ_Archive one(true);
  QZ_Vector2D(1.0, 0.0).Serialize(one);
  EXPECT_EQ(static_cast<unsigned char>(one.Data()[7]), 0x3F);
  EXPECT_EQ(static_cast<unsigned char>(one.Data()[6]), 0xF0);
  // a short archive fails instead of reading past its end
  QZ_Archive shortIn(std::string(10, '\0'));
  // Ten bytes cover x but leave just 2 of the 8 that y needs.
  QZ_Vector2D c(5, 5);
  c.Serialize(shortIn);
  EXPECT_TRUE(shortIn.Failed());
}

TEST(Vector, PointAndFloat4) {
  QZ_Point3F p;
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.z, 0);
  p.Set(1, 2, 3);
  EXPECT_EQ(p.y, 2);
  QZ_Float4 q;
  for (int i = 0; i < 4; ++i) q[i] = float(i + 1);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(q.w, 4);
}

TEST(Vector, IntegerConversions) {
  struct Case {
    double x;
    int floor, ceil, round;
  };
  // Halves round up toward plus infinity, not away from zero: -0.5 gives 0, -2.5 gives -2 and 1.5
  // gives 2. std::round would give -3 for -2.5.
  const Case cases[] = {
      {-0.1, -1, 0, 0},   {-0.5, -1, 0, 0}, {1.5, 1, 2, 2},
      {-2.5, -3, -2, -2}, {2.49, 2, 3, 2},  {3, 3, 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
    EXPECT_EQ(CeilToInt(c.x), c.ceil) << c.x;
    EXPECT_EQ(RoundToInt(c.x), c.round) << c.x;
    EXPECT_EQ(RoundFloatToInt(static_cast<float>(c.x)), c.round) << c.x;
  }
  // Beyond the range of int the conversions saturate and NaN gives 0: a
  // damaged file's number or a far-off point converts without undefined
  // behaviour. Device coordinates stay within +-2^28.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  // 3e9 is the near case, just past the int maximum of 2147483647; the others are far outside it.
  for (double x : {3e9, 1e300, inf}) {
    EXPECT_EQ(FloorToInt(x), big) << x;
    EXPECT_EQ(CeilToInt(-x), small) << x;
    EXPECT_EQ(RoundToInt(x), big) << x;
    EXPECT_EQ(RoundFloatToInt(float(-x)), small) << x;
    EXPECT_EQ(TruncToInt(-x), small) << x;
    EXPECT_EQ(DeviceCoord(x), 1 << 28) << x;
    EXPECT_EQ(DeviceCoord(-x), -(1 << 28)) << x;
  }
  // The declared pointer type accepts functions taking a double, which is why RoundFloatToInt gets
  // its own line.
  for (int (*f)(double) : {FloorToInt, CeilToInt, RoundToInt, TruncToInt, DeviceCoord})
    EXPECT_EQ(f(nan), 0);
  EXPECT_EQ(RoundFloatToInt(float(nan)), 0);
  // Truncation goes toward zero, where FloorToInt would give -3.
  EXPECT_EQ(TruncToInt(-2.7), -2);
  EXPECT_EQ(DeviceCoord(-2.7), -2);
  EXPECT_EQ(DeviceCoord(12345.9), 12345);
}

TEST(Vector3D, DrawTextWritesAtTheAlignment) {
  drawtest::EnsureGui();
  auto dc = platform::DC::CreateBitmap(300, 40);
  QZ_Vector3D(1.0, -2.5, 100.0).DrawText(*dc, 150, 5, platform::TA_CENTER | platform::TA_TOP);
  EXPECT_EQ(dc->GetTextAlign(), platform::TA_CENTER | platform::TA_TOP);
  // centred text leaves ink on both sides of the reference point
  EXPECT_GT(drawtest::InkCount(*dc, 0, 0, 150, 40), 0);
  EXPECT_GT(drawtest::InkCount(*dc, 150, 0, 300, 40), 0);
}

TEST(GreatCircle, EquatorAndMeridian) {
  // one degree of arc on the 6367445 m sphere
  EXPECT_NEAR(QZ_Math::GreatCircleDistance(0, 0, 1, 0), 6367445 * QZ_PI / 180, 0.02);
  EXPECT_NEAR(QZ_Math::GreatCircleDistance(10, 20, 10, 20), 0,
              0.2);  // law of cosines: ~0.1 m floor
  // Pole to pole is half the circumference, pi times the radius.
  EXPECT_NEAR(QZ_Math::GreatCircleDistance(0, 90, 0, -90), 6367445 * QZ_PI, 1);
  // Longitude comes before latitude in each pair: a step of 1 in the third argument leads east, a
  // step in the fourth leads north.
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, 1, 0), 90, 1e-4);
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, 0, 1), 0, 1e-4);
  // West is 270 and not -90.
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, -1, 0), 270, 1e-4);
  EXPECT_NEAR(QZ_Math::GreatCircleAzimuth(0, 0, 0, -1), 180, 1e-4);
}

}  // namespace
