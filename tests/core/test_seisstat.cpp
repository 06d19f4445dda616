#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/Range.h"
#include "core/SeisStatTables.h"

TEST(SeisStatTables, MagnitudeFrequencyRecoversAGutenbergRichterLaw) {
  // N(>= m) = 10^(4 - m) exactly on bin edges 0, 0.5, .. 3.
  std::vector<float> mags, w;
  for (int k = 0; k <= 6; ++k) {
    double m = 0.5 * k;
    int count = static_cast<int>(std::lround(std::pow(10.0, 4 - m)) -
                                 (k < 6 ? std::lround(std::pow(10.0, 4 - m - 0.5)) : 0));
    for (int i = 0; i < count; ++i) {
      mags.push_back(static_cast<float>(m));
      w.push_back(0.25f);
    }
  }
  QZ_Range bins("0, 3, +=0.5", 0);
  QZ_MultiVarObj t;
  ASSERT_EQ(t.MagnitudeFrequencyColumns(mags.data(), w.data(), static_cast<int>(mags.size()), &bins,
                                        0.0f),
            1);
  EXPECT_EQ(t.columnCount, 4);
  EXPECT_EQ(t.GetColumns()[1][0], 10000.0);
  EXPECT_EQ(t.GetColumns()[2][0], 2500.0);
  EXPECT_EQ(t.GetColumns()[3][0], 7500.0);
  EXPECT_EQ(t.GetColumns()[0][0], 0.25);
  EXPECT_EQ(t.headerCount, 3);
  double b, se, a;
  ASSERT_EQ(std::sscanf(t.header[0].c_str(), "Total siesmicity: b=%lf (%lf), a=%lf", &b, &se, &a),
            3);
  EXPECT_NEAR(b, 1.0, 0.01);
  EXPECT_NEAR(a, 4.0, 0.01);
  EXPECT_EQ(t.GetColumnVar(1)->name, "N(total)");
  EXPECT_EQ(t.GetColumnVar(1)->logMode, 1);

  // Nothing above mc: counts 0, no fit (b and a 0).
  QZ_MultiVarObj e;
  e.MagnitudeFrequencyColumns(mags.data(), w.data(), static_cast<int>(mags.size()), &bins, 9.0f);
  EXPECT_EQ(e.GetColumns()[1][0], 0.0);
  EXPECT_EQ(e.header[0], "Total siesmicity: b=0.00 (0.00), a=0.00");
}

TEST(SeisStatTables, PairsAndMeanDistances) {
  // Three events; distances below the diagonal, delays above.
  std::vector<float> r0 = {0, 1, 5}, r1 = {2, 0, 1}, r2 = {4, 6, 0};
  float* pairs[3] = {r0.data(), r1.data(), r2.data()};
  std::vector<float> flags = {0.5f, 0.5f, 0.0f};
  QZ_Range dist("1, 8, +=2", 0);  // 1 3 5 7 8
  QZ_MultiVarObj p;
  ASSERT_EQ(p.PairDistanceColumns(pairs, flags.data(), 3, &dist), 1);
  // Pair distances 2 (0-1), 4 (0-2), 6 (1-2); bin edge d <= value.
  EXPECT_FLOAT_EQ(static_cast<float>(p.GetColumns()[1][1]), 1.0f / 3);
  EXPECT_FLOAT_EQ(static_cast<float>(p.GetColumns()[1][3]), 1.0f);
  // The pair of two 0.5 flags counts as bare and as background.
  EXPECT_FLOAT_EQ(static_cast<float>(p.GetColumns()[2][1]), 1.0f / 3);
  EXPECT_FLOAT_EQ(static_cast<float>(p.GetColumns()[3][3]), 1.0f);
  EXPECT_EQ(p.header[0], "Number of pairs vs distance");

  std::vector<float> w0 = {0, 1, 0}, w1 = {0, 0, 0.5f}, w2 = {0, 0, 0};
  float* weights[3] = {w0.data(), w1.data(), w2.data()};
  QZ_Range delays("0, 10, +=5", 0);  // 0 5 10: two delays
  QZ_Range bins("0, 8, +=4", 0);     // bins 0-4 and 4-8
  QZ_MultiVarObj m;
  ASSERT_EQ(m.MeanDistanceColumns(pairs, weights, 3, &delays, &bins), 1);
  EXPECT_EQ(m.columnCount, 4);
  // Delay 5 takes the pairs with delays 1 and 5 (distances 2 and 4: bin 0-4) and 1 (distance 6).
  EXPECT_DOUBLE_EQ(m.GetColumns()[1][1], (4.0 * 2 * 2 + 4.0 * 1 * 6) / (4.0 * 3));
  // Bare weights: 1 for 0-1 (bin 0-4), 0 for 0-2, 0.5 for 1-2 (bin 4-8).
  EXPECT_DOUBLE_EQ(m.GetColumns()[2][1], (4.0 * 1 * 2 + 4.0 * 0.5 * 6) / (4.0 * 1.5));
  EXPECT_EQ(m.GetColumns()[1][0], 0.0);  // delay 0: no pair yet
}
