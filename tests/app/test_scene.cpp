// Geometry of the 3-D scenes that needs no OpenGL context: the sphere mesh,
// the stroke font's table and the arrow's points.
#include <gtest/gtest.h>

#include <cmath>

#include "app/GlDraw.h"
#include "app/QZ_Icosphere.h"
#include "app/QZ_glView.h"

namespace {

// Leaves w out, so a mesh corner, whose w is 1, is measured by x, y and z alone.
float Len(const QZ_Float4& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

TEST(Icosphere, CountsUnitCornersAndOutwardWinding) {
  // Each level splits a triangle into four, so the count is 20 * 4^depth: depth 2 gives 20 * 16 =
  // 320. A negative depth counts as 0.
  struct Case {
    int depth;
    std::size_t triangles;
  } cases[] = {{-3, 20}, {0, 20}, {1, 80}, {2, 320}, {4, 5120}, {5, 20480}};
  for (const Case& c : cases) {
    std::vector<QZ_Triangle4F> mesh;
    BuildIcosphere(mesh, c.depth);
    ASSERT_EQ(mesh.size(), c.triangles) << c.depth;
    for (const QZ_Triangle4F& t : mesh) {
      for (const QZ_Float4* p : {&t.a, &t.b, &t.c}) {
        ASSERT_NEAR(Len(*p), 1.0f, 2e-6f) << c.depth;
        ASSERT_EQ(p->w, 1.0f);
      }
      // (b - a) x (c - a) points away from the centre.
      const float ux = t.b.x - t.a.x, uy = t.b.y - t.a.y, uz = t.b.z - t.a.z;
      const float vx = t.c.x - t.a.x, vy = t.c.y - t.a.y, vz = t.c.z - t.a.z;
      const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      // The sphere is centred on the origin, so corner a itself serves as the outward direction.
      // Swapping two corners of a triangle would turn the sign.
      ASSERT_GT(nx * t.a.x + ny * t.a.y + nz * t.a.z, 0.0f) << c.depth;
    }
  }
  // Depth 0: the icosahedron, every edge 2 / sqrt(t^2 + 1).
  std::vector<QZ_Triangle4F> ico;
  BuildIcosphere(ico, 0);
  // Here t is about 1.618, so the edge is 2 / sqrt(3.618) = 1.0515, the figure checked below.
  const float t = (1 + std::sqrt(5.0f)) / 2, edge = 2 / std::sqrt(t * t + 1);
  for (const QZ_Triangle4F& tri : ico) {
    const QZ_Float4 d{tri.a.x - tri.b.x, tri.a.y - tri.b.y, tri.a.z - tri.b.z, 0};
    EXPECT_NEAR(Len(d), edge, 1e-5f);
  }
  EXPECT_NEAR(edge, 1.0515f, 1e-4f);
  // Depth 1: triangle 0 is the middle of face (0, 8, 4), 20..22 its corners.
  std::vector<QZ_Triangle4F> one;
  BuildIcosphere(one, 1);
  const QZ_Float4 a = ico[0].a, b = ico[0].b, c = ico[0].c;
  EXPECT_FLOAT_EQ(one[20].a.x, a.x);
  EXPECT_FLOAT_EQ(one[21].a.x, c.x);
  EXPECT_FLOAT_EQ(one[22].a.x, b.x);
  EXPECT_FLOAT_EQ(one[0].a.x, one[20].b.x);  // the middle starts at the a-b midpoint
}

TEST(StrokeFont, PrintableCharactersOnlyAndTheExamples) {
  const std::int32_t* const* font = GlStrokeFont();
  for (int code = 0; code < 256; ++code) {
    const bool printable = code >= 32 && code <= 126;
    ASSERT_EQ(font[code] != nullptr, printable) << code;
    if (!printable) continue;
    // A glyph is its code, then strokes, then -1. A stroke is one leading value, a point count n
    // and n pairs of x and y.
    const std::int32_t* g = font[code];
    ASSERT_EQ(g[0], code);
    const std::int32_t* p = g + 1;
    int strokes = 0;
    while (*p != -1) {
      const int n = p[1];
      // Must stop the test: with n = -1 the step 2 + 2 * n would be 0 and the walk would not end.
      ASSERT_GT(n, 0) << char(code);
      for (int i = 0; i < n; ++i) {
        ASSERT_GE(p[2 + 2 * i], 0) << char(code);
        ASSERT_LE(p[2 + 2 * i], 100) << char(code);
        ASSERT_GE(p[3 + 2 * i], -25) << char(code);
        ASSERT_LE(p[3 + 2 * i], 100) << char(code);
      }
      // In 'A' the first stroke has n = 3, so the step is 8 and lands on the second stroke's
      // leading 1.
      p += 2 + 2 * n;
      ++strokes;
    }
    EXPECT_EQ(strokes == 0, code == ' ') << char(code);
  }
  const std::int32_t a[] = {'A', 1, 3, 0, 0, 50, 100, 100, 0, 1, 2, 25, 50, 75, 50, -1};
  EXPECT_TRUE(std::equal(std::begin(a), std::end(a), font['A']));
  const std::int32_t one[] = {'1', 1, 3, 25, 83, 50, 100, 50, 0, -1};
  EXPECT_TRUE(std::equal(std::begin(one), std::end(one), font['1']));
}

TEST(Arrow, PointsAlongTheTurnedYAxis) {
  // No turn: tip at (x, y + length, z), heads 0.3 back and 0.1 aside.
  std::vector<float> p = GlArrowPoints(1, 2, 3, 0, 0, 2);
  // Eight points of x, y and z. The second, p[3] to p[5], is the tip.
  ASSERT_EQ(p.size(), 24u);
  EXPECT_NEAR(p[3], 1, 1e-6);
  EXPECT_NEAR(p[4], 4, 1e-6);
  EXPECT_NEAR(p[5], 3, 1e-6);
  // The head scales with the length 2: 0.1 * 2 aside gives 1 + 0.2, and 0.3 * 2 back gives 4 -
  // 0.6.
  EXPECT_NEAR(p[6], 1.2f, 1e-6);
  EXPECT_NEAR(p[7], 3.4f, 1e-6);
  // Azimuth -90 degrees turns +y onto +x.
  p = GlArrowPoints(0, 0, 0, float(-M_PI / 2), 0, 1);
  EXPECT_NEAR(p[3], 1, 1e-6);
  EXPECT_NEAR(p[4], 0, 1e-6);
}

TEST(GlPalette, ComponentFromIndex) {
  struct Case {
    // The field is shifted down, masked and stretched to 0..255: 0x28 >> 3 is 5, and 5 * 255 / 7
    // gives 182. A width of 4 bits gives 0, even with those bits set.
    int index, bits, shift, level;
  } cases[] = {{0xFF, 3, 0, 255}, {0x05, 3, 0, 182}, {0x28, 3, 3, 182}, {0xC0, 2, 6, 255},
               {0x80, 2, 6, 170}, {0x01, 1, 0, 255}, {0x02, 1, 0, 0},   {0x7F, 4, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(QZ_glView::ComponentFromIndex(c.index, c.bits, c.shift), c.level) << c.index;
}

}  // namespace
