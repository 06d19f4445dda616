// The terrain picture's relief applied to pixel rows in one pass: the bytes
// are those of the cell factors applied byte by byte (b * f kept within
// 0 .. 255, truncated; a cell without data and the fourth byte kept), for
// both kinds of relief, 3- and 4-byte pixels, and grids that put products
// of bytes and factors on whole numbers (flat ground, terraces, the factor
// 1 of level ground in the slope relief), steep cliffs, holes and values
// that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "maplayers/Dem.h"

namespace {

struct ReliefGrid {
  int cols = 0, rows = 0;
  std::vector<float> z;
  const float* Row(int r) const { return z.data() + std::size_t(r) * std::size_t(cols); }
};

// kind 0: rolling relief; 1: terraces of whole metres with flat steps;
// 2: cliffs of kilometres beside flat ground; 3: holes (no data, -3000 and
// just above -2900), infinities and values that are not numbers.
ReliefGrid MakeReliefGrid(int kind, int cols, int rows) {
  ReliefGrid g;
  g.cols = cols, g.rows = rows;
  g.z.resize(std::size_t(cols) * std::size_t(rows));
  std::mt19937 rng(7 + kind);
  std::uniform_real_distribution<double> u(0, 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double h = 1500 * std::sin(c * 0.013) * std::cos(r * 0.011) + 1200 +
                 60 * std::sin(c * 0.09 + r * 0.05);
      if (kind == 1) h = (c / 7 + r / 5) % 3 == 0 ? std::floor(h / 50) * 50 : std::round(h);
      if (kind == 2) h = (c / 40 + r / 30) % 2 ? 4000.0 * ((c + r) % 5) : 0.0;
      if (kind == 3) {
        const double pick = u(rng);
        if (pick < 0.05)
          h = QZ_Dem::kNoData;
        else if (pick < 0.07)
          h = -3000;
        else if (pick < 0.09)
          h = -2900;
        else if (pick < 0.1)
          h = std::numeric_limits<double>::quiet_NaN();
        else if (pick < 0.11)
          h = pick < 0.105 ? HUGE_VAL : -HUGE_VAL;
        else if (pick < 0.3)
          h = 0;
      }
      g.z[std::size_t(r) * std::size_t(cols) + std::size_t(c)] = float(h);
    }
  return g;
}

// The bytes as the factors give them, pixel by pixel.
void ShadeByFactors(const ReliefGrid& g, int r, int n0, int n1, double d, int mode, double a,
                    double q, const double l[3], unsigned char* px, int pixelBytes) {
  std::vector<double> factor(std::size_t(g.cols));
  std::vector<unsigned char> valid(std::size_t(g.cols));
  QZ_ReliefFactors(g.Row(r), g.Row(r + 1), n0, n1, d, mode, a, q, l[0], l[1], l[2], factor.data(),
                   valid.data());
  for (int j = n0; j < n1; ++j) {
    if (!valid[std::size_t(j)]) continue;
    for (int b = 0; b < 3; ++b) {
      unsigned char& v = px[std::size_t(pixelBytes) * std::size_t(j) + std::size_t(b)];
      const double t = v * factor[std::size_t(j)];
      // A factor that is not a number darkens the byte to 0.
      v = (unsigned char)(t > 0 ? std::min(t, 255.0) : 0.0);
    }
  }
}

}  // namespace

TEST(DemRelief, OnePassGivesTheBytesOfTheFactors) {
  struct Case {
    int kind, mode;
    double d, a;
    double light[3];
  };
  const Case cases[] = {
      {0, 1, 30, 0.2, {0.5, 0.5, 0.7071}},
      {0, 2, 30, 0.2, {0, 0, 1}},
      {0, 1, -30, 0.0, {-0.3, 0.8, 0.52}},
      {0, 1, 0.004, 0.2, {0.5, 0.5, 0.7071}},
      {1, 1, 30, 0.2, {0, 0, 1}},
      {1, 2, 30, 0.2, {0, 0, 1}},
      {1, 1, 100, 0.5, {0.6, 0.0, 0.8}},
      {2, 1, 30, 0.2, {0.5, 0.5, 0.7071}},
      {2, 2, 0.5, 0.2, {0, 0, 1}},
      {2, 1, 1e-3, 0.2, {0.0, 1.0, 0.0}},
      {3, 1, 30, 0.2, {0.5, 0.5, 0.7071}},
      {3, 2, 30, 0.2, {0, 0, 1}},
      {0, 1, 30, 0.2, {135.0 / 255, 40.0 / 255, 2.0}},
  };
  const int cols = 523, rows = 40;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byteOf(0, 255);
  for (const Case& c : cases) {
    const ReliefGrid g = MakeReliefGrid(c.kind, cols, rows);
    const double q = 0.999 / (c.a + 1);
    for (const int pixelBytes : {3, 4}) {
      long differing = 0;
      for (int r = 0; r + 1 < rows; ++r) {
        std::vector<unsigned char> px(std::size_t(pixelBytes) * std::size_t(cols));
        // Bytes of every value, runs of 0 and 255 and of one colour among them.
        for (std::size_t k = 0; k < px.size(); ++k)
          px[k] = r % 4 == 0   ? 0
                  : r % 4 == 1 ? 255
                  : r % 4 == 2 ? std::uint8_t(k % 256)
                               : std::uint8_t(byteOf(rng));
        std::vector<unsigned char> want = px;
        const int n0 = 1 + r % 3, n1 = cols - 2 - r % 5;
        ShadeByFactors(g, r, n0, n1, c.d, c.mode, c.a, q, c.light, want.data(), pixelBytes);
        QZ_ShadeRelief(g.Row(r), g.Row(r + 1), n0, n1, c.d, c.mode, c.a, q, c.light[0], c.light[1],
                       c.light[2], px.data(), pixelBytes);
        for (std::size_t k = 0; k < px.size(); ++k) differing += px[k] != want[k];
      }
      EXPECT_EQ(differing, 0) << "grid " << c.kind << " mode " << c.mode << " d " << c.d
                              << " pixel bytes " << pixelBytes;
    }
  }
}

// The relief of a row of level ground: the byte times the factor of flat
// ground, the same at every height; mode 2 leaves level ground as it is.
TEST(DemRelief, LevelGroundTakesTheFactorOfItsNormal) {
  const int cols = 64;
  std::vector<float> h0(cols, 812.5f), h1(cols, 812.5f);
  for (const int mode : {1, 2}) {
    std::vector<unsigned char> px(4 * cols);
    for (int k = 0; k < 4 * cols; ++k) px[std::size_t(k)] = std::uint8_t(k * 37 % 256);
    const std::vector<unsigned char> was = px;
    const double a = 0.2, q = 0.999 / 1.2, lz = 0.75;
    QZ_ShadeRelief(h0.data(), h1.data(), 1, cols - 1, 30, mode, a, q, 0.6, 0.2, lz, px.data(), 4);
    const double f = mode == 1 ? (a + lz) * q : 1.0;
    for (int j = 0; j < cols; ++j)
      for (int b = 0; b < 4; ++b) {
        const unsigned char v = was[std::size_t(4 * j + b)];
        const unsigned char expect =
            (j == 0 || j == cols - 1 || b == 3) ? v : (unsigned char)(std::min(v * f, 255.0));
        ASSERT_EQ(px[std::size_t(4 * j + b)], expect) << "mode " << mode << " pixel " << j;
      }
  }
}
