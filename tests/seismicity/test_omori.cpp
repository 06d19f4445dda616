// Omori-law fits: exact rates and integrals of known K, c, p fitted back with
// c or p fixed or c searched, and the fore- and aftershock table with its
// fitted curves, the 50-event rule for foreshocks and the header texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "seismicity/Stati.h"

namespace {
constexpr double kK = 50, kC = 0.3, kP = 1.1;
std::vector<float> Centres(int n, float w) {
  std::vector<float> t(std::size_t(n), 0.0f);
  for (int k = 0; k < n; ++k) t[std::size_t(k)] = (float(k) + 0.5f) * w;
  return t;
}
}  // namespace

TEST(Omori, ExactRatesAndIntegralsAreFittedBack) {
  const int n = 40;
  const std::vector<float> t = Centres(n, 0.5f);
  std::vector<float> rate(std::size_t(n), 0.0f), cum(std::size_t(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    rate[std::size_t(i)] = float(kK * std::pow(t[std::size_t(i)] + kC, -kP) + 2.0);  // background 2
    cum[std::size_t(i)] = float(QZ_Stati::OmoriCumulative(t[std::size_t(i)], kK, kC, kP));
  }
  // Closed forms of the integral: p = 1 is logarithmic.
  EXPECT_NEAR(QZ_Stati::OmoriCumulative(2.0f, 3.0f, 0.5f, 1.0f), 3 * std::log(2.0 / 0.5 + 1), 1e-5);
  EXPECT_NEAR(QZ_Stati::OmoriCumulative(2.0f, 3.0f, 0.5f, 1.5f),
              3 * (std::pow(2.5, -0.5) - std::pow(0.5, -0.5)) / -0.5, 1e-5);
  struct Case {
    const char* name;
    int kind;  // 0 fixed c, 1 fixed p, 2 searched c
    int cumulative;
    double tolC;
  } cases[] = {{"fixed c", 0, 0, 0},
               {"fixed p", 1, 0, 1e-3},
               {"searched c", 2, 0, 0.01},
               {"fixed c, N", 0, 1, 0},
               {"fixed p, N", 1, 1, 1e-3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_OmoriPar par;
    par.c = c.kind == 0 ? kC : 0.01;
    par.p = c.kind == 1 ? kP : 0.9;
    const std::vector<float>& y = c.cumulative ? cum : rate;
    const float offset = c.cumulative ? 0.0f : 2.0f;
    const double var =
        c.kind == 0 ? QZ_Stati::FitOmoriFixedC(t.data(), y.data(), offset, n, &par, c.cumulative)
        : c.kind == 1
            ? QZ_Stati::FitOmoriFixedP(t.data(), y.data(), offset, n, &par, c.cumulative)
            : QZ_Stati::FitOmoriSearchC(t.data(), y.data(), offset, n, &par, c.cumulative);
    EXPECT_GE(var, 0);
    EXPECT_LT(var, 1e-3);
    EXPECT_NEAR(par.K, kK, 0.01 * kK);
    EXPECT_NEAR(par.p, kP, 0.005);
    EXPECT_NEAR(par.c, kC, c.tolC + 1e-6);
    // The fixed parameter has no half-width.
    EXPECT_EQ(c.kind == 1 ? par.dp : par.dc, 0.0);
  }
}

TEST(Omori, ForeAndAftershockTableCurvesAndTheFiftyEventRule) {
  const int n = 30, nMain = 4;
  const float w = 1.0f;
  const std::vector<float> t = Centres(n, w);
  for (int foreTotal : {50, 51}) {
    SCOPED_TRACE(foreTotal);
    // Aftershock counts whose rates follow the law exactly; foreshocks
    // spread evenly with the given total.
    std::vector<float> fore(std::size_t(n), 0.0f), after(std::size_t(n), 0.0f);
    for (int k = 0; k < n; ++k)
      after[std::size_t(k)] = float(nMain * w * kK * std::pow(t[std::size_t(k)] + kC, -kP));
    for (int k = 0; k < foreTotal; ++k) fore[std::size_t(k % n)] += 1;
    QZ_MultiVarObj table;
    ASSERT_EQ(QZ_Stati::OmoriFit(t.data(), fore.data(), after.data(), n, nMain, w, 0.0f, 0.01f,
                                 1.0f, 2, &table),
              5);
    ASSERT_EQ(table.dataRowCount, 2 * n);
    EXPECT_EQ(table.GetVariables()[0].GetName(), "Time");
    EXPECT_EQ(table.GetVariables()[4].GetName(), "N~");
    double** c = table.GetColumns();
    // Row n is the first aftershock bin, row n - 1 the first foreshock bin.
    EXPECT_DOUBLE_EQ(c[0][n], 0.5);
    EXPECT_DOUBLE_EQ(c[0][n - 1], -0.5);
    EXPECT_DOUBLE_EQ(c[0][0], -(n - 0.5));
    for (int k : {0, 5, 20}) {
      const double exact = kK * std::pow(k + 0.5 + kC, -kP);
      EXPECT_NEAR(c[1][n + k], exact, 1e-4 * exact);  // rate
      EXPECT_NEAR(c[3][n + k], exact, 0.01 * exact);  // fitted rate
    }
    // Cumulative numbers are running sums of the rates.
    EXPECT_NEAR(c[2][n + 2], c[1][n] + c[1][n + 1] + c[1][n + 2], 1e-3);
    const std::string h = table.header[0];
    EXPECT_EQ(h.rfind("n~:: ", 0), 0u) << h;
    const std::size_t at = h.find("A.Shocks: K=");
    ASSERT_NE(at, std::string::npos) << h;
    EXPECT_NEAR(std::atof(h.c_str() + at + 12), kK, 0.01 * kK) << h;
    EXPECT_NE(h.find("p=1.10("), std::string::npos) << h;
    const bool fitted = foreTotal > 50;
    EXPECT_EQ(h.find("F.Shocks") != std::string::npos, fitted) << h;
    EXPECT_EQ(c[3][n - 1] != 0.0, fitted);
    EXPECT_EQ(table.headerCount, 2);
  }
  // Mode 0: the log-log line with c fixed at its true value.
  std::vector<float> fore(std::size_t(n), 0.0f), after(std::size_t(n), 0.0f);
  for (int k = 0; k < n; ++k)
    after[std::size_t(k)] = float(nMain * w * kK * std::pow(t[std::size_t(k)] + kC, -kP));
  QZ_MultiVarObj table;
  ASSERT_EQ(QZ_Stati::OmoriFit(t.data(), fore.data(), after.data(), n, nMain, w, 0.0f, float(kC),
                               1.0f, 0, &table),
            6);
  EXPECT_EQ(table.header[0].rfind("A.Shocks: log(n~)=log[K=50.00(", 0), 0u) << table.header[0];
  EXPECT_NE(table.header[0].find("[p=1.10("), std::string::npos) << table.header[0];
  EXPECT_NE(table.header[0].find("c(:=0.3000)"), std::string::npos) << table.header[0];
  EXPECT_NEAR(table.GetColumns()[5][n + 3], kK * std::pow(3.5 + kC, -kP), 1e-3);
  // Nothing to fit without bins or main events.
  EXPECT_EQ(
      QZ_Stati::OmoriFit(t.data(), fore.data(), after.data(), 0, 1, w, 0, 0.01f, 1, 2, &table), 0);
  EXPECT_EQ(
      QZ_Stati::OmoriFit(t.data(), fore.data(), after.data(), n, 0, w, 0, 0.01f, 1, 2, &table), 0);
}

TEST(Omori, LogarithmicAxesForAftershocks) {
  const int n = 30, nMain = 2;
  const float w = 0.5f;
  const std::vector<float> t = Centres(n, w);
  std::vector<float> fore(std::size_t(n), 0.0f), after(std::size_t(n), 0.0f);
  for (int k = 0; k < n; ++k)
    after[std::size_t(k)] = float(nMain * w * kK * std::pow(t[std::size_t(k)] + kC, -kP));
  QZ_MultiVarObj table;
  ASSERT_EQ(QZ_Stati::OmoriFitLog(t.data(), fore.data(), after.data(), n, nMain, w, 0.0f, 0.01f,
                                  1.0f, 1, &table),
            5);
  ASSERT_EQ(table.dataRowCount, n);
  double** c = table.GetColumns();
  for (int k : {0, 10, 29}) {
    const double tk = (k + 0.5) * w;
    EXPECT_NEAR(c[0][k], std::log10(tk), 1e-12);
    EXPECT_NEAR(c[1][k], std::log10(kK * std::pow(tk + kC, -kP)), 1e-5);
  }
  // p held at 1 while the data have 1.1: the fitted curve is close, not exact.
  EXPECT_NEAR(c[3][0], c[1][0], 0.15);
  EXPECT_EQ(table.header[0].rfind("n~:: A.Shocks: K=", 0), 0u) << table.header[0];
  EXPECT_NE(table.header[0].find("p:=1.00"), std::string::npos) << table.header[0];
  EXPECT_EQ(table.header[1].rfind("N~:: A.Shocks: K=", 0), 0u) << table.header[1];
  // Empty bins show -1.
  std::vector<float> none(std::size_t(n), 0.0f), zero(std::size_t(n), 0.0f);
  QZ_MultiVarObj empty;
  QZ_Stati::OmoriFitLog(t.data(), zero.data(), none.data(), n, 1, w, 0.0f, 0.01f, 1.0f, 2, &empty);
  EXPECT_DOUBLE_EQ(empty.GetColumns()[1][3], -1.0);
}

// The residual models as toolbox members: the kit's driver fits exact rates
// and integrals back with the fixed parameter set first.
TEST(Omori, ResidualModelsFitThroughTheKit) {
  const double K = 40, c = 0.05, p = 1.1;
  std::vector<double> t(60), rate(60), cum(60);
  for (int i = 0; i < 60; ++i) {
    t[std::size_t(i)] = 0.02 + 0.1 * i;
    rate[std::size_t(i)] =
        QZ_Stati::OmoriRate(float(t[std::size_t(i)]), float(K), float(c), float(p));
    cum[std::size_t(i)] =
        QZ_Stati::OmoriCumulative(float(t[std::size_t(i)]), float(K), float(c), float(p));
  }
  t.push_back(0);  // the driver's spare slot
  struct Case {
    QZ_Stati::ResidualModel model;
    const std::vector<double>* y;
    double fixed, free;  // the fixed parameter and the free one's truth
  } cases[] = {{QZ_Stati::OmoriRateModelC, &rate, c, p},
               {QZ_Stati::OmoriCumulativeModelC, &cum, c, p},
               {QZ_Stati::OmoriRateModelP, &rate, p, c},
               {QZ_Stati::OmoriCumulativeModelP, &cum, p, c}};
  for (const Case& k : cases) {
    QZ_Stati::SetOmoriFixed(float(k.fixed));
    double par[4] = {20, k.free * 0.8, 0, 0};
    QZ_Stati::FitNonlinear(t.data(), k.y->data(), 60, k.model, par, 2);
    EXPECT_NEAR(par[0], K, 0.01 * K);
    EXPECT_NEAR(par[1], k.free, 0.01 * k.free);
  }
}
