// Critical-point fits: curves made from the power law of accelerating
// moment release and from the log-periodic law return their exponent and
// angular log-frequency, the way the sheet's "Test Fitting" builds them;
// the self-similar extrapolation of the relative rate returns the failure
// time of a curve made from its own model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "seismicity/PointProcCPB.h"

namespace cpb_test {

// The sheet's synthetic sequence: on the range, times (1 - x) 1000 and
// energies y 10000 in time order.
void Synthetic(const char* range, double (*y)(double, const double*), const double* q,
               std::vector<double>& t, std::vector<double>& E) {
  QZ_Range r(range, 10000);
  const int n = r.count;
  t.assign(std::size_t(n), 0), E.assign(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    const double x = r.GetValue(i);
    t[std::size_t(n - 1 - i)] = (1 - x) * 1000;
    E[std::size_t(n - 1 - i)] = y(x, q) * 10000;
  }
}

double Power(double x, const double* q) { return q[0] + q[1] * std::pow(x, q[2]); }
double LogPeriodic(double x, const double* q) {
  double a[6] = {x, q[0], q[1], q[2], q[3], q[4]};
  return QZ_Funct::LogPeriodic(a);
}

}  // namespace cpb_test

TEST(CriticalPoint, PowerLawAndLogPeriodicFitsReturnTheirParameters) {
  const char* range = "t=0.01,1,*=1.02";
  struct Case {
    double A, B, m;
  } power[] = {{1, -1, 0.3}, {1, -1, 0.5}, {1, -0.9, 0.7}};
  for (const Case& c : power) {
    SCOPED_TRACE(c.m);
    const double q[3] = {c.A, c.B, c.m};
    std::vector<double> t, E;
    cpb_test::Synthetic(range, cpb_test::Power, q, t, E);
    QZ_PointProc_CPB cpb;
    QZ_MultiVarObj table;
    ASSERT_EQ(cpb.NormalizedEnergyCurves(t.data(), E.data(), int(t.size()), 0, 1000, 0, 10000,
                                         range, &table),
              8);
    EXPECT_EQ(table.header[0], "T(0.00, 1000.00)");
    double A, hA, B, hB, m, hm;
    ASSERT_EQ(std::sscanf(table.header[1].c_str(), "AMR: A=%lf(%lf), B=%lf(%lf), m=%lf(%lf)", &A,
                          &hA, &B, &hB, &m, &hm),
              6)
        << table.header[1];
    EXPECT_NEAR(m, c.m, 0.011) << table.header[1];
    EXPECT_NEAR(B, c.B, 0.011);
    // The curve never increases with x, and the AMR column follows it.
    double** col = table.GetColumns();
    for (int k = 1; k < table.dataRowCount; ++k) EXPECT_LE(col[1][k], col[1][k - 1] + 1e-12);
    for (int k = 0; k < table.dataRowCount; k += 20) EXPECT_NEAR(col[2][k], col[1][k], 0.01);
    EXPECT_EQ(table.headerCount, 5);
  }
  // The log-periodic law (a1, a2, fai, alfa, omg) near the fit's start.
  struct LCase {
    double a1, a2, fai, alfa, omg;
  } lp[] = {{-0.95, 0.06, 2.3, 0.35, 3.3}, {-0.98, 0.04, 2.4, 0.28, 2.8}};
  for (const LCase& c : lp) {
    SCOPED_TRACE(c.omg);
    const double q[5] = {c.a1, c.a2, c.fai, c.alfa, c.omg};
    std::vector<double> t, E;
    cpb_test::Synthetic(range, cpb_test::LogPeriodic, q, t, E);
    QZ_PointProc_CPB cpb;
    QZ_MultiVarObj table;
    ASSERT_EQ(cpb.NormalizedEnergyCurves(t.data(), E.data(), int(t.size()), 0, 1000, 0, 10000,
                                         range, &table),
              8);
    double v[10];
    ASSERT_EQ(
        std::sscanf(table.header[2].c_str(),
                    "RGS: a1=%lf(%lf), a2=%lf(%lf), fai=%lf(%lf), alfa=%lf(%lf), omg=%lf(%lf)", v,
                    v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9),
        10)
        << table.header[2];
    EXPECT_NEAR(v[8], c.omg, 0.05) << table.header[2];
    EXPECT_NEAR(v[6], c.alfa, 0.02) << table.header[2];
  }
}

TEST(CriticalPoint, RelativeRateExtrapolationReturnsTheFailureTime) {
  // A release following the log-periodic exponential law with tc = 1000
  // (E = 10000 f((tc - t)/tc)), fitted before Tk = 900: the fit's tc.
  std::vector<double> t, E;
  for (int i = 0; i < 300; ++i) {
    const double ti = i * 3.0, x = (1000 - ti) / 1000;
    double a[6] = {x, 0.03, 0.12, -5.5, 0.75, 3.2};
    t.push_back(ti), E.push_back(10000 * QZ_Funct::LogPeriodicExp(a));
  }
  QZ_PointProc_CPB cpb;
  QZ_MultiVarObj table;
  ASSERT_EQ(cpb.SelfSimilarExtrapolationNGS(t.data(), E.data(), int(t.size()), 900, &table), 6);
  double v[12];
  const char* at = std::strstr(table.header[1].c_str(), "tc=");
  ASSERT_NE(at, nullptr) << table.header[1];
  ASSERT_EQ(std::sscanf(at, "tc=%lf(%lf)", v, v + 1), 2);
  std::printf("%s\n", table.header[1].c_str());
  EXPECT_NEAR(v[0], 1000, 10) << table.header[1];
  EXPECT_EQ(table.header[0], "Tk=900.00");
  // The Monte-Carlo forms: nMC rows of parameters, tc near the same value.
  QZ_MultiVarObj mc;
  ASSERT_EQ(cpb.SelfSimilarExtrapolationRGS(t.data(), E.data(), int(t.size()), 900, &mc, 5, -1),
            10);
  ASSERT_TRUE(mc.child);
  EXPECT_EQ(mc.child->dataRowCount, 5);
  EXPECT_EQ(mc.child->GetVariables()[6].GetName(), "tc");
  std::printf("%s\n%s\n", mc.header[0].c_str(), mc.header[1].c_str());
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(mc.child->GetColumns()[6][k], 1000, 50) << k;
  QZ_MultiVarObj rows;
  ASSERT_EQ(cpb.EnergyRateMonteCarlo(t.data(), E.data(), int(t.size()), 900, &rows, 3, 0.0f), 7);
  EXPECT_EQ(rows.dataRowCount, 3);
  // Err 0: the three runs are the plain fit.
  EXPECT_NEAR(rows.GetColumns()[6][2], v[0], 1e-6 * v[0] + 1e-3);
}
