/*
 * Checks the fitting code at two levels: QZ_FitKit and the straight-line functions against closed
 * forms and table values, then FitColumns and FitSpline on a QZ_MultiVarObj filled with points
 * whose parameters are known. A table has to be allocated and then filled through FitFill before a
 * fit has anything to work on. The fit adds its curve and residuals as columns and describes
 * itself in a line of text, so results are read back from the columns or by parsing that line. The
 * first argument of FitColumns picks the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"

namespace {

// Needs a table already allocated with at least two columns and x.size() rows, and a y no shorter
// than x, since nothing is checked here. Setting columnCount to 2 is what makes a following fit
// land in columns 2 and 3.
void FitFill(QZ_MultiVarObj& t, const std::vector<double>& x, const std::vector<double>& y) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    t.GetColumns()[0][i] = x[i];
    t.GetColumns()[1][i] = y[i];
  }
  int n = static_cast<int>(x.size());
  t.GetColumnVar(0)->Set(n, 0, 0, "x", "", 1);
  t.GetColumnVar(1)->Set(n, 0, 0, "y", "m", 2);
  t.columnCount = 2;
}

}  // namespace

TEST(FitKit, IncompleteGammaAgainstClosedForms) {
  // Q(1, x) = exp(-x); Q(0.5, x) = erfc(sqrt x); Q(3, x) = exp(-x)(1 + x + x^2/2).
  struct Case {
    double a, x, q;
  };
  // The third closed form gives the factors: for x = 2 it is 1 + 2 + 2 = 5, for x = 6 it is 1 + 6
  // + 18 = 25. The 0.0 in the last case is only a marker, replaced in the loop by a table value.
  for (Case c :
       {Case{1, 0.5, std::exp(-0.5)}, Case{1, 3, std::exp(-3.0)}, Case{0.5, 1, std::erfc(1.0)},
        Case{3, 2, 5 * std::exp(-2.0)}, Case{3, 6, std::exp(-6.0) * 25}, Case{10, 10.5, 0.0}}) {
    if (c.q == 0.0) c.q = 0.397133;  // tabulated Q(10, 10.5)
    EXPECT_NEAR(QZ_FitKit::GammaQ(c.a, c.x), c.q, 2e-6) << c.a << " " << c.x;
  }
  // Gamma(5) = 4! = 24 and Gamma(0.5) = sqrt(pi), so both logarithms are known exactly.
  EXPECT_NEAR(QZ_FitKit::LogGamma(5), std::log(24.0), 1e-9);
  EXPECT_NEAR(QZ_FitKit::LogGamma(0.5), 0.5 * std::log(M_PI), 1e-9);
}

TEST(FitKit, StudentQuantilesFromTables) {
  struct Case {
    double df, t;
  };
  // These are one-sided quantiles: 5% of the distribution lies above t. A two-sided 95% table
  // would list larger numbers, 12.706 for df = 1.
  for (Case c : {Case{1, 6.313752}, Case{5, 2.015048}, Case{10, 1.812461}, Case{30, 1.697261}})
    EXPECT_NEAR(QZ_FitKit::StudentTInverse(0.95, c.df), c.t, 1e-5) << c.df;
}

TEST(FitKit, StraightLineErrorsAndGoodness) {
  std::vector<double> x = {1, 2, 3, 4, 5}, y = {2.1, 3.9, 6.2, 7.8, 10.1};
  QZ_LineFit f;
  FitStraightLineRecord(x.data(), y.data(), 5, nullptr, f);
  // Textbook values: b = Sxy/Sxx, a = ybar - b xbar, s^2 = SSE/(n-2).
  double b = 19.9 / 10.0, a = 6.02 - b * 3;
  EXPECT_NEAR(f.b, b, 1e-12);
  EXPECT_NEAR(f.a, a, 1e-12);
  double sse = 0;
  for (int i = 0; i < 5; ++i) sse += std::pow(y[i] - a - b * x[i], 2);
  EXPECT_NEAR(f.chi2, sse, 1e-12);
  EXPECT_NEAR(f.sigmaB, std::sqrt(sse / 3 / 10.0), 1e-12);
  EXPECT_NEAR(f.sigmaA, std::sqrt(sse / 3 * (1.0 / 5 + 9.0 / 10.0)), 1e-12);
  // With no sigmas passed there is no independent error to judge the scatter by, so q is expected
  // to be exactly 1.
  EXPECT_EQ(f.q, 1.0);

  std::vector<double> sig(5, 0.2);
  // Equal sigmas cancel out of the slope but scale chi2 to 0.107 / 0.04 = 2.675. The first
  // argument of GammaQ is half the degrees of freedom, (5 - 2) / 2 = 1.5.
  FitStraightLineRecord(x.data(), y.data(), 5, sig.data(), f);
  EXPECT_NEAR(f.b, b, 1e-12);
  EXPECT_NEAR(f.q, QZ_FitKit::GammaQ(1.5, 0.5 * sse / 0.04), 1e-12);

  // Two points leave n - 2 = 0 degrees of freedom, so a division by that count must not spoil chi2
  // or R2.
  std::vector<float> xf = {0, 1}, yf = {1, 3};
  FitStraightLineRecordF(xf.data(), yf.data(), 2, nullptr, f);
  EXPECT_DOUBLE_EQ(f.b, 2.0);
  EXPECT_DOUBLE_EQ(f.chi2, 0.0);
  EXPECT_DOUBLE_EQ(f.R2, 1.0);
}

TEST(ColumnFit, StraightLineExactlyAndReplacingOldFits) {
  QZ_MultiVarObj t;
  t.Allocate(6, 100);
  std::vector<double> x = {0, 1, 2, 3, 4}, y;
  for (double v : x) y.push_back(2 + 3 * v);
  FitFill(t, x, y);
  t.header[0] = "title";
  t.headerCount = 1;
  ASSERT_EQ(t.FitColumns(1, 0, nullptr), 4);
  EXPECT_EQ(t.headerCount, 2);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // the line may go on after the R2 value.
  EXPECT_EQ(
      t.header[1].rfind(
          "Fitting(iX=0, iY=1):Linear y(i)=2.0000(0.0000) + 3.0000(0.0000) X(i-0); R2=1.0000", 0),
      0u)
      << t.header[1];
  EXPECT_EQ(t.GetColumnVar(2)->name, "*Fit");
  EXPECT_EQ(t.GetColumnVar(3)->name, "*Fit_Err");
  EXPECT_EQ(t.GetColumnVar(3)->plotStyle, 1);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(t.GetColumns()[3][i], 0.0, 1e-12);

  // With 2 as second argument the first two rows of the fit column are expected to be 0. The
  // earlier fit left about 2 and 5 there, so the zeros also show that its values were overwritten.
  ASSERT_EQ(t.FitColumns(1, 2, nullptr), 4);  // replaces the first fit
  EXPECT_EQ(t.headerCount, 2);
  EXPECT_EQ(t.header[0], "title");
  EXPECT_EQ(t.GetColumns()[2][0], 0.0);
  EXPECT_EQ(t.GetColumns()[2][1], 0.0);
  // A refused fit returns 0 and must leave the four columns of the previous one in place.
  EXPECT_EQ(t.FitColumns(6, 0, nullptr), 0);
  EXPECT_EQ(t.columnCount, 4);
}

TEST(ColumnFit, NonlinearModelsRecoverTheirParameters) {
  // Power law y = 2 x^1.5 with a small deterministic disturbance.
  QZ_MultiVarObj t;
  t.Allocate(6, 100);
  std::vector<double> x, y;
  for (int i = 1; i <= 20; ++i) {
    x.push_back(i * 0.5);
    // The disturbance of up to 1% keeps the residuals from vanishing; on exact data the confidence
    // half-widths could shrink to 0 and the check that ca is positive would fail.
    y.push_back(2.0 * std::pow(i * 0.5, 1.5) * (1 + 0.01 * std::sin(7.0 * i)));
  }
  FitFill(t, x, y);
  ASSERT_EQ(t.FitColumns(2, 0, nullptr), 4);
  double a, b, ca, cb;
  // sscanf stops at the first mismatch and returns the number of values read, so a result of 4
  // also proves the wording of the header up to the last number.
  ASSERT_EQ(std::sscanf(t.header[t.headerCount - 1].c_str(),
                        "Fitting(iX=0, iY=1):Power y=%lf * x^%lf 95C(%lf, %lf)", &a, &b, &ca, &cb),
            4)
      << t.header[t.headerCount - 1];
  EXPECT_LE(std::fabs(a - 2.0), std::max(ca, 1e-3));
  EXPECT_LE(std::fabs(b - 1.5), std::max(cb, 1e-3));
  EXPECT_GT(ca, 0.0);
  EXPECT_NE(t.header[t.headerCount - 1].find("SE="), std::string::npos);

  // Sine in degrees y = 3 sin((x + 30) pi/180) + 1.
  QZ_MultiVarObj s;
  s.Allocate(6, 100);
  x.clear();
  y.clear();
  for (int i = 0; i < 36; ++i) {
    x.push_back(i * 10.0);
    y.push_back(3 * std::sin((i * 10.0 + 30) * M_PI / 180) + 1 + 0.02 * std::cos(5.0 * i));
  }
  FitFill(s, x, y);
  ASSERT_EQ(s.FitColumns(8, 0, nullptr), 4);
  double A, B, C;
  ASSERT_EQ(std::sscanf(s.header[s.headerCount - 1].c_str(),
                        "Fitting(iX=0, iY=1): y= %lf * sin(x + %lf) + %lf", &A, &B, &C),
            3);
  EXPECT_NEAR(A, 3, 0.05);
  EXPECT_NEAR(B, 30, 1.0);
  EXPECT_NEAR(C, 1, 0.05);

  // Given offset: y = 0.5 (x - 1)^2.
  QZ_MultiVarObj o;
  o.Allocate(6, 100);
  x.clear();
  y.clear();
  for (int i = 2; i <= 12; ++i) {
    x.push_back(i);
    y.push_back(0.5 * (i - 1.0) * (i - 1.0));
  }
  FitFill(o, x, y);
  // The offset is handed over by pointer and held fixed. The samples start at x = 2, so x - 1
  // stays positive and the power is defined for each of them.
  float c = 1.0f;
  ASSERT_EQ(o.FitColumns(4, 0, &c), 4);
  ASSERT_EQ(std::sscanf(o.header[o.headerCount - 1].c_str(),
                        "Fitting(iX=0, iY=1):Power y=%lf * (x-c(=%lf))^%lf", &a, &ca, &b),
            3);
  EXPECT_NEAR(a, 0.5, 1e-3);
  EXPECT_NEAR(b, 2.0, 1e-3);
}

TEST(ColumnFit, CoreyAndFreeOffsetModels) {
  // Gas relative permeability with Slr = 0.2 and Sgr = 0.05, x the liquid saturation.
  QZ_MultiVarObj t;
  t.Allocate(6, 100);
  std::vector<double> x, y;
  const double slr = 0.2, sgr = 0.05;
  for (int i = 0; i < 15; ++i) {
    double sw = 0.22 + 0.05 * i;
    // For i = 0, sw = 0.22 gives s = 0.58 / 0.75 = 0.773 and y = 0.0207.
    double s = (1 - sw - slr) / (1 - sgr - slr);
    x.push_back(sw);
    y.push_back((1 - s) * (1 - s) * (1 - s * s));
  }
  FitFill(t, x, y);
  ASSERT_EQ(t.FitColumns(5, 0, nullptr), 4);
  EXPECT_EQ(t.GetColumnVar(2)->name, "*Fit:Krg(Corey)");
  double a, ea, b, eb;
  ASSERT_EQ(std::sscanf(t.header[t.headerCount - 1].c_str(),
                        "Fitting(iX=0, iY=1):Corey Slr=%lf(%lf), Sgr=%lf(%lf)", &a, &ea, &b, &eb),
            4)
      << t.header[t.headerCount - 1];
  EXPECT_NEAR(a, slr, 2e-3);
  EXPECT_NEAR(b, sgr, 2e-3);

  // y = 2 (x - 0.5)^1.5 with the offset fitted as well.
  QZ_MultiVarObj o;
  o.Allocate(6, 100);
  x.clear();
  y.clear();
  for (int i = 1; i <= 30; ++i) {
    x.push_back(0.5 + 0.2 * i);
    y.push_back(2 * std::pow(0.2 * i, 1.5));
  }
  FitFill(o, x, y);
  ASSERT_EQ(o.FitColumns(3, 0, nullptr), 4);
  double c;
  ASSERT_EQ(std::sscanf(o.header[o.headerCount - 1].c_str(),
                        "Fitting(iX=0, iY=1):Power_cus y=%lf * (x-%lf)^%lf", &a, &c, &b),
            3);
  EXPECT_NEAR(a, 2.0, 0.02);
  EXPECT_NEAR(c, 0.5, 0.02);
  EXPECT_NEAR(b, 1.5, 0.02);
}

TEST(ColumnFit, DriverHalfWidthsAndUnsizedBuffers) {
  // More points than the old fixed buffers held.
  int m = 9000;
  std::vector<double> x(m + 1), y(m);
  for (int i = 0; i < m; ++i) {
    x[i] = 0.01 * (i + 1);
    y[i] = 1.5 * std::pow(x[i], 0.8);
  }
  // On entry p holds the starting guess, on return the fitted values.
  double p[4] = {1.0, 1.0, 0, 0};
  double s2 = QZ_FitKit::FitNonlinear(x.data(), y.data(), m, QZ_FitKit::PowerModel, p, 2);
  EXPECT_NEAR(p[0], 1.5, 1e-3);
  EXPECT_NEAR(p[1], 0.8, 1e-3);
  EXPECT_LT(s2, 1e-6);
  EXPECT_EQ(QZ_FitKit::BufferY().size(), static_cast<std::size_t>(m));
  // p has room for four values only, so a count of 11 has to be refused before p is touched.
  EXPECT_EQ(QZ_FitKit::FitNonlinear(x.data(), y.data(), m, QZ_FitKit::PowerModel, p, 11), -1.0);
}

TEST(ColumnFit, SplineSearch) {
  QZ_MultiVarObj t;
  t.Allocate(8, 200);
  t.child = std::make_unique<QZ_MultiVarObj>();
  std::vector<double> x, y;
  for (int i = 0; i < 60; ++i) {
    x.push_back(i / 59.0);
    y.push_back(x.back() * x.back() * x.back());  // a cubic: one polynomial piece is exact
  }
  FitFill(t, x, y);
  // Order 4 means cubic pieces, and a dimension equal to the order leaves no interior knot. The
  // data are therefore matched exactly by the first try, which is why column 3 must be zero to
  // 1e-9.
  const char* text = t.FitSpline(4, 4);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(t.columnCount, 6);
  EXPECT_EQ(t.GetColumnVar(2)->name, "*Fit:Spline");
  EXPECT_EQ(t.GetColumnVar(4)->name, "*Fit(best)");
  for (int i = 0; i < 60; ++i) EXPECT_NEAR(t.GetColumns()[3][i], 0.0, 1e-9);
  EXPECT_EQ(std::string(text).rfind("Fitting(iX=0, iY=1):Spline (order=4, dim=4), BIC=", 0), 0u);
  // Tried dimensions 4 .. 25 (top = dim + 22 = 26 is the refit of the best).
  ASSERT_EQ(t.child->columnCount, 3);
  EXPECT_EQ(t.child->GetColumnVar(0)->count, 22);
  EXPECT_EQ(t.child->GetColumns()[0][0], 4.0);
  EXPECT_EQ(t.child->header[0], "BIC of Spline fitting");

  QZ_MultiVarObj none;
  none.Allocate(4, 10);
  EXPECT_EQ(none.FitSpline(4, 4), nullptr);
}
