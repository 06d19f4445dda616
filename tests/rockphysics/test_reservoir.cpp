// Closed-form reservoir responses against tabulated special-function values
// (Theis' W(u), erfc) and their published limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "numerics/Funct.h"
#include "rockphysics/ReservoirFormulas.h"

namespace {
constexpr double kReservoirPi = 3.14159265358979323846;
constexpr double kErfc1 = 0.1572992070502851;  // erfc(1)
}  // namespace

TEST(RockReservoir, DiffusivityAndCriticalRatio) {
  // Defaults of the well page: 1.4e-13 / ((4e-10 + 1e-9) 0.001 0.1) = 1 m^2/s.
  EXPECT_NEAR(ReservoirDiffusivity(1.4e-13, 1e-3, 4e-10, 1e-9, 0.1), 1.0, 1e-12);
  // Friction 0.6 locks faults beyond a ratio of about 3.12 (Jaeger and Cook) (Sibson 1985).
  EXPECT_NEAR(CriticalStressRatio(0.6), 3.1194, 1e-4);
  EXPECT_DOUBLE_EQ(CriticalStressRatio(0), 1);
}

TEST(RockReservoir, ChannelTheisAndPointSource) {
  const double day = 86400;
  QZ_ChannelArgs c;
  c.Px = 1e6;
  c.D = 1;
  c.T = 75 * day;
  QZ_InjectionArgs w;
  w.Q = 1e-4, w.mu = 1e-3, w.K = 1.4e-13, w.H = 0.1, w.D = 1, w.Ts = day, w.Te = 3 * day;
  const double theis = w.Q * w.mu / (4 * kReservoirPi * w.K * w.H);
  QZ_PointSourceArgs p;
  p.q = 5e6, p.D = 0.05, p.T = 50 * day;
  struct Case {
    const char* what;
    double (*f)(QZ_FormulaArgs*);
    QZ_FormulaArgs* args;
    double first, second, expected, tol;
  } cases[] = {
      {"step at the end", &ChannelFlowPressure, &c, day, 0, 1e6, 1e-6},
      {"erfc(1) inside", &ChannelFlowPressure, &c, day, 2 * std::sqrt(day), 1e6 * kErfc1, 1e-3},
      {"after the period", &ChannelFlowPressure, &c, 76 * day, 0, 0, 1e-6},
      {"Theis before Ts", &InjectionPeriodPressure, &w, day, 10, 0, 0},
      // u = r^2 / (4 D (t - Ts)) = 0.01: W = 4.0379 (Theis' table)
      {"Theis W(0.01)", &InjectionPeriodPressure, &w, day + 100, 2, theis * 4.0379, theis * 1e-4},
      // u = 1: W = 0.2194
      {"Theis W(1)", &InjectionPeriodPressure, &w, day + 100, 20, theis * 0.2194, theis * 1e-4},
      {"point source steady", &PointSourcePeriodPressure, &p, 49 * day, 1,
       p.q / (4 * kReservoirPi * p.D * 1), 2e-3 * p.q / (4 * kReservoirPi * p.D)},
      {"point source erfc(1)", &PointSourcePeriodPressure, &p, 100, 2 * std::sqrt(0.05 * 100),
       p.q * kErfc1 / (4 * kReservoirPi * p.D * 2 * std::sqrt(5.0)), 1e-3},
      {"point source before 1e-5 s", &PointSourcePeriodPressure, &p, 1e-6, 1, 0, 0},
  };
  for (const Case& k : cases) {
    k.args->first = k.first;
    k.args->second = k.second;
    EXPECT_NEAR(k.f(k.args), k.expected, k.tol) << k.what;
  }
  // After Te the Theis response is the difference of two wells.
  w.first = 4 * day, w.second = 50;
  const double both = InjectionPeriodPressure(&w);
  w.Te = 0;
  const double on = InjectionPeriodPressure(&w);
  w.first = 4 * day - 2 * day;  // the second well started 2 days later, shift by Te - Ts
  const double off = InjectionPeriodPressure(&w);
  EXPECT_NEAR(both, on - off, 1e-9 * on);
}

TEST(RockReservoir, OpenWellLimitsAndFrontTable) {
  // Long periods: the well follows the aquifer (amplitude 1, no phase lag);
  // short periods: damped and lagging (Hsieh et al. 1987).
  QZ_OpenWellArgs a;
  a.K = 1e-13;
  a.first = 1e9, a.second = 1e-4;
  double amp, ph;
  OpenWellResponse(a, amp, ph);
  EXPECT_NEAR(amp, 1, 1e-3);
  EXPECT_NEAR(ph, 0, 0.1);
  a.first = 10;
  OpenWellResponse(a, amp, ph);
  EXPECT_LT(amp, 0.5);
  EXPECT_LT(ph, -10);
  EXPECT_GT(ph, -90);
  EXPECT_DOUBLE_EQ(OpenWellAmplitude(&a), amp);

  QZ_MultiVarObj t;
  ASSERT_TRUE(t.Allocate(9, 200));
  ASSERT_EQ(TriggeringFrontTable("t=0, 100, 1 day", 50, 1, t), 101);
  EXPECT_EQ(t.GetColumnCount(), 9);
  EXPECT_EQ(t.vars[2].GetName(), "r(D=1.00)");
  EXPECT_NEAR(t.Column(2)[1], std::sqrt(4 * kReservoirPi * 86400), 1e-6);
  EXPECT_EQ(t.Column(6)[50], 0);  // still injecting at 50 days
  const double td = 100, T = 50, s = td * 86400;
  EXPECT_NEAR(t.Column(6)[100], std::sqrt(6 * s * (td / T - 1) * std::log(td / (td - T))), 1e-6);
  EXPECT_EQ(TriggeringFrontTable("bad", 50, 1, t), 0);
  QZ_MultiVarObj narrow;
  ASSERT_TRUE(narrow.Allocate(4, 10));
  EXPECT_EQ(TriggeringFrontTable("0, 10, 1", 5, 1, narrow), 0);
}

TEST(RockReservoir, PumpingPeriodsCountToTheLastRowAndBeyondFive) {
  // Six runs of two samples each, the last one still pumping at the last row.
  std::vector<double> t, q;
  for (int i = 0; i < 18; ++i) {
    t.push_back(i * 0.5);
    q.push_back(i % 3 == 2 ? 0 : 60);  // 60 l/min = 0.001 m^3/s
  }
  q[16] = q[17] = 120;
  const std::vector<QZ_PumpingPeriod> p = PumpingPeriods(t.data(), q.data(), int(t.size()));
  ASSERT_EQ(p.size(), 6u);
  EXPECT_DOUBLE_EQ(p[0].Ts, 0);     // the first sample starts the record
  EXPECT_DOUBLE_EQ(p[0].Te, 0.75);  // half a sample after its last row
  EXPECT_DOUBLE_EQ(p[1].Ts, 1.25);
  EXPECT_NEAR(p[0].Q, 0.001, 1e-15);
  EXPECT_DOUBLE_EQ(p[5].Ts, 7.25);
  EXPECT_DOUBLE_EQ(p[5].Te, 8.75);  // still running: half a sample past the record
  EXPECT_NEAR(p[5].Q, (60 + 120 + 120) / 3.0 / 60000, 1e-15);  // rows 15 to 17
  // A rate of exactly 1e-10 continues a period without starting one.
  const double t2[4] = {0, 1, 2, 3}, q2[4] = {1e-10, 5, 1e-10, 0};
  const std::vector<QZ_PumpingPeriod> p2 = PumpingPeriods(t2, q2, 4);
  ASSERT_EQ(p2.size(), 1u);
  EXPECT_DOUBLE_EQ(p2[0].Ts, 0.5);
  EXPECT_DOUBLE_EQ(p2[0].Te, 2.5);
  EXPECT_TRUE(PumpingPeriods(t2, q2, 0).empty());

  // The superposed response equals the Theis sum of the periods.
  QZ_InjectionArgs a;
  a.mu = 1e-3, a.K = 1e-13, a.D = 0.5, a.H = 10;
  std::vector<double> out(t.size(), 7.0);
  PumpingResponse(p, a, 20, t.data(), int(t.size()), out.data(), true);
  const double c = a.mu / (4 * kReservoirPi * a.K * a.H);
  const double tl = t.back() * 86400;
  double expect = 0;
  for (const QZ_PumpingPeriod& s : p) {
    const double u0 = 400 / (4 * a.D * (tl - s.Ts * 86400));
    double w = QZ_Special::WellFunction(u0);
    if (tl > s.Te * 86400) w -= QZ_Special::WellFunction(400 / (4 * a.D * (tl - s.Te * 86400)));
    expect += c * s.Q * w;
  }
  EXPECT_NEAR(out.back(), expect, 1e-9 * std::fabs(expect));
  EXPECT_EQ(out[0], 0);  // at the start of the first period
}
