/*
 * Checks numerical routines by feeding them small series with known answers and reading back the
 * tables they fill. Each table is a QZ_MultiVarObj addressed as GetColumns()[column][row], so the
 * assertions pin column positions and headers as well as values. The first three tests decompose
 * one synthetic series directly and through a table, and cross-correlate two impulses; the last
 * two bin a sample against fitted distributions and look for the peak of a spectrum. Several tests
 * refill the same table, so a later call must replace what an earlier one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "seismicity/TableStats.h"
#include "seismicity/SSA.h"
#include "seismicity/Stati.h"

namespace {

// Slow sine plus linear trend plus a weaker fast cosine; there is no random part, so every run
// sees the same values.
std::vector<float> SsaSeries(int n) {
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i)
    s[i] = static_cast<float>(std::sin(0.3 * i) + 0.05 * i + 0.3 * std::cos(1.7 * i));
  return s;
}

}  // namespace

TEST(SSA, WindowClippingAndReconstruction) {
  std::vector<float> s = SsaSeries(100);
  QZ_MultiVarObj t;
  QZ_SSA ssa;
  // L is both input and output: a request of 60 for 100 samples comes back as 48, while 49 is
  // taken unchanged.
  int L = 60;
  EXPECT_EQ(ssa.Decompose(s.data(), 100, L, &t, 0), 48);
  EXPECT_EQ(L, 48);
  L = 49;
  EXPECT_EQ(ssa.Decompose(s.data(), 100, L, &t, 0), 49);
  // 49 components follow two leading columns, so component k (from 0) sits in column k + 2.
  EXPECT_EQ(t.columnCount, 51);
  EXPECT_EQ(t.GetColumnVar(2)->name, "F~(i)|k=1");
  // The components add up to the series.
  for (int p = 0; p < 100; p += 7) {
    double sum = 0;
    for (int k = 0; k < 49; ++k) sum += t.GetColumns()[k + 2][p];
    EXPECT_NEAR(sum, s[p], 2e-3) << p;
  }
  // With a window of 1 there is nothing to separate, and the single component must be the series
  // itself.
  L = 1;
  ssa.Decompose(s.data(), 100, L, &t, 0);
  for (int p = 0; p < 100; p += 9) EXPECT_NEAR(t.GetColumns()[2][p], s[p], 1e-5);
}

TEST(SSA, EigenTableAndWeightedCorrelations) {
  std::vector<float> s = SsaSeries(80);
  QZ_MultiVarObj t;
  t.child = std::make_unique<QZ_MultiVarObj>();
  QZ_SSA ssa;
  int L = 10;
  ssa.Decompose(s.data(), 80, L, &t, 1);
  // The reference is kept across both Decompose calls, so the second has to refill this child, not
  // replace it.
  QZ_MultiVarObj& e = *t.child;
  ASSERT_EQ(e.columnCount, 4);
  EXPECT_EQ(e.header[0], "Eigen values of SSA");
  // The last row of column 3 is the full 100 percent, reached after all L eigenvalues.
  EXPECT_NEAR(e.GetColumns()[3][L - 1], 100.0, 1e-3);
  EXPECT_GE(e.GetColumns()[1][0], e.GetColumns()[1][1]);  // decreasing eigenvalues

  // Last argument 0 fills the child with an L by L correlation matrix behind one leading column;
  // each component correlates with itself at 1, hence the diagonal check.
  ssa.Decompose(s.data(), 80, L, &t, 0);
  ASSERT_EQ(e.columnCount, L + 1);
  for (int k = 0; k < L; ++k) EXPECT_NEAR(e.GetColumns()[k + 1][k], 1.0, 1e-5);
  EXPECT_EQ(e.positionVar.count, L);
  EXPECT_EQ(e.positionValues[0], 1.0);

  // Asking for the table before any Decompose must leave the target without columns.
  QZ_SSA empty;
  QZ_MultiVarObj none;
  empty.EigenTable(&none);
  EXPECT_EQ(none.columnCount, 0);
}

TEST(TableStats, SsaColumnsAndCrossCorrelation) {
  QZ_MultiVarObj t;
  t.Allocate(6, 300);
  std::vector<float> s = SsaSeries(120);
  for (int i = 0; i < 120; ++i) {
    t.GetColumns()[0][i] = 1990 + i / 12.0;
    t.GetColumns()[1][i] = s[i];
  }
  t.GetColumnVar(0)->Set(120, 1990, 2000, "year", "yr", 1);
  t.GetColumnVar(1)->Set(120, -2, 8, "count", "", 2);
  t.columnCount = 2;
  // The result goes into the input table: its two columns stay in front and 40 components follow,
  // 42 in all, although only 6 columns were allocated.
  ASSERT_EQ(QZ_SsaComponentColumns(t, 0, 1, 0), &t);
  EXPECT_EQ(t.header[0], "SSA component, N=120, M=40");
  EXPECT_EQ(t.columnCount, 42);
  EXPECT_EQ(t.GetColumnVar(0)->name, "year");
  EXPECT_EQ(t.GetColumns()[0][12], 1991.0);
  EXPECT_EQ(t.GetColumnVar(1)->vmax, 8.0);

  QZ_MultiVarObj c;
  c.Allocate(4, 100);
  for (int i = 0; i < 16; ++i) {
    c.GetColumns()[0][i] = i;
    // Column 2 is nonzero only at k = 1, so the sum reduces to a[j + 1], which is 1 when j + 1 =
    // 3, that is at lag 2.
    c.GetColumns()[1][i] = i == 3 ? 1.0 : 0.0;
    c.GetColumns()[2][i] = i == 1 ? 1.0 : 0.0;
  }
  for (int k = 0; k < 3; ++k) c.GetColumnVar(k)->Set(16, 0, 0, "c", "", k == 0 ? 1 : 2);
  c.columnCount = 3;
  ASSERT_EQ(QZ_CrossCorrelateColumns(c, 1, 2), 4);
  EXPECT_EQ(c.GetColumnVar(3)->name, "CC[1, 2]");
  // sum_k a[j+k] b[k] is 1 at lag j = 2 only (up to the transform's rounding).
  for (int j = 0; j < 16; ++j) EXPECT_NEAR(c.GetColumns()[3][j], j == 2 ? 1.0 : 0.0, 1e-9) << j;
  // Success and refusal both return 4 here, so the return value alone does not tell them apart.
  EXPECT_EQ(QZ_CrossCorrelateColumns(c, 1, 2), 4);  // full: refused
}

TEST(EmpiricalSpectra, DistributionBinsAndFits) {
  std::vector<double> v = {0, 1, 1, 2, 2, 2, 3, 3, 4};
  QZ_Var1D var;
  var.SetSeries("m", "", v.data(), nullptr, 9, 0, 0, 0);
  QZ_MultiVarObj t;
  // The reversed limits 1 and 0 select the data's own range, 0 to 4, giving four bins of width 1
  // with the first centre at 0.5.
  EXPECT_EQ(QZ_Stati::EmpiricalDistribution(&var, 0, 0, &t, 1, 0, 4, nullptr), 3);
  EXPECT_EQ(t.columnCount, 3);
  // The largest value equals hi and is skipped: 8 values counted.
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][0], 1.0 / 8);
  EXPECT_DOUBLE_EQ(t.GetColumns()[2][3], 1.0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][0], 0.5);
  // Mean and deviation use all nine values, including the one the bins skip: the squared
  // deviations sum to 12, and sqrt(12 / 8) = 1.2247.
  EXPECT_EQ(t.header[1], "Observation: Mean=2.0000, StdDev=1.2247\n");

  int window = 0;
  // A non-null pointer asks for the fitted columns even though the int it points to is 0.
  EXPECT_EQ(QZ_Stati::EmpiricalDistribution(&var, 0, 0, &t, 0, 5, 5, &window), 3);
  EXPECT_EQ(t.columnCount, 11);
  EXPECT_EQ(t.headerCount, 6);
  EXPECT_EQ(t.GetColumnVar(7)->name, "PDF_Poi");
  // Mean bin index 2 of 5 bins of width 1: mean 2, binomial variance 2 (1 - 2/5).
  EXPECT_EQ(t.header[2].rfind("Binormal: Mean=2.0000, Var=1.2000, 95_mean=", 0), 0u) << t.header[2];
  // With p = 2/5 and 5 trials, P(5) = 0.4^5 = 0.01024, so the cumulative sum ends at 0.98976.
  EXPECT_LT(t.GetColumns()[4][4], 1.0);  // k = 5 lies past the bins
  QZ_MultiVarObj flagged;
  // In this form the value of the last argument decides: 1 adds the fits, and 0 brings the same
  // table back to 3 columns.
  QZ_Stati::EmpiricalDistribution(&var, 0, 0, &flagged, 0, 5, 5, 1);
  EXPECT_EQ(flagged.columnCount, 11);
  QZ_Stati::EmpiricalDistribution(&var, 0, 0, &flagged, 0, 5, 5, 0);
  EXPECT_EQ(flagged.columnCount, 3);
  EXPECT_EQ(t.header[4].rfind(" Possion: Mean=", 0), 0u);
}

TEST(EmpiricalSpectra, SpectrumRowsAndPeaks) {
  std::vector<double> time = {0, 1, 2, 3, 4}, y = {1, 2, 3, 4, 5};
  QZ_Var1D tv, yv;
  tv.SetSeries("t", "s", time.data(), nullptr, 5, 0, 0, 0);
  yv.SetSeries("v", "m", y.data(), nullptr, 5, 0, 0, 0);
  QZ_MultiVarObj t;
  EXPECT_EQ(QZ_Stati::Spectrum(&tv, &yv, 0, 0, &t), 1);
  EXPECT_EQ(t.GetColumnVar(0)->count, 4);  // 5 samples padded to 8
  // k = 0: half of |X_0| dt / M and |X_0|^2 dt / M^2 with X_0 = 15, M = 4.
  EXPECT_DOUBLE_EQ(t.GetColumns()[2][0], 0.5 * 15 / 4);
  EXPECT_DOUBLE_EQ(t.GetColumns()[3][0], 0.5 * 225 / 16);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][0], 4.0);
  EXPECT_EQ(t.GetColumnVar(0)->unit, "1/s");
  EXPECT_EQ(t.GetColumnVar(2)->unit, "m x s");
  EXPECT_EQ(t.header[0], "Power spectrum density of v(m)");

  std::vector<double> tt(64), s(64);
  for (int i = 0; i < 64; ++i) {
    tt[i] = 0.5 * i;
    // 0.25 Hz (bin 8 of 64 at dt 0.5) with a little deterministic noise.
    s[i] = std::sin(2 * M_PI * 0.25 * tt[i]) + 0.1 * std::sin(1.3 * i * i);
  }
  QZ_Var1D a, b;
  a.SetSeries("t", "s", tt.data(), nullptr, 64, 0, 0, 0);
  b.SetSeries("v", "m", s.data(), nullptr, 64, 0, 0, 0);
  QZ_Stati::Spectrum(&a, &b, 0, 0, &t);
  int peak = 0;
  for (int k = 1; k < 32; ++k)
    if (t.GetColumns()[3][k] > t.GetColumns()[3][peak]) peak = k;
  EXPECT_EQ(peak, 8);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][8], 0.25);
  // Starting at 1 keeps the zero-frequency row out of this search, unlike the one above; the peak
  // may also be one bin off.
  int arPeak = 1;
  for (int k = 1; k < 32; ++k)
    if (t.GetColumns()[4][k] > t.GetColumns()[4][arPeak]) arPeak = k;
  EXPECT_NEAR(arPeak, 8, 1);
}
