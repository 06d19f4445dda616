#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"

namespace {
QZ_PsEvent At(double t, double x, double m, double z = -10) {
  QZ_PsEvent e;
  e.time = float(t);
  e.x = x;
  e.y = 0;
  e.z = z;
  e.magnitude = float(m);
  return e;
}

// Daily counts at the origin (slab -15..-5), plus events that never take
// part: far away, too deep, below Mc.
QZ_PSdata& Rates(QZ_PSdata& s, const std::vector<int>& counts, int lateBurst) {
  // The catalogue starts with a far event at 0, so that no event of the
  // point lies on a bin boundary.
  std::vector<QZ_PsEvent> ev{At(0, 100, 3)};
  for (size_t d = 0; d < counts.size(); ++d) {
    for (int k = 0; k < counts[d]; ++k) ev.push_back(At(d + 0.05 + 0.9 * k / counts[d], 0, 3));
    ev.push_back(At(d + 0.5, 100, 3));     // outside the circle
    ev.push_back(At(d + 0.5, 0, 3, -30));  // outside the slab
    ev.push_back(At(d + 0.5, 0, 0.5));     // below Mc
  }
  for (int k = 0; k < lateBurst; ++k) ev.push_back(At(counts.size() + 1.5, 0, 3));
  s.LoadEvents(ev, 2455000.5, 0, "rates", "km", "day");
  s.GetMFdist()->Mc = 1.0f;
  return s;
}
}  // namespace

// Hand-worked values: ten bins of 1, 3, 1, 3 ... events (mean 2, sample
// sd sqrt(10/9)) then 8 events in the main event's bin.
TEST(PointStats, BetaStatisticOfKnownCounts) {
  QZ_PSdata s;
  Rates(s, {1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 8}, 50);
  const double t0 = s.GetColumn(s.timeColumn)[0];
  struct Case {
    double mainDay;
    float bp, bn;
    int ok;
  } cases[] = {
      // lambda = 20/10 = 2: (8 - 2)/sqrt 2; (8 - 2)/sqrt(10/9).
      {10.0, float(6 / std::sqrt(2.0)), float(6 / std::sqrt(10.0 / 9)), 1},
      // The first bin alone precedes: lambda 1 (one event), sd of one count 0.
      {1.0, float((3 - 1) / 1.0), 0.0f, 1},
      {0.5, 0, 0, 0},  // no whole bin before the main event
  };
  for (const Case& c : cases) {
    float bp = -1, bn = -1;
    const double jd = s.timeOrigin + (t0 + c.mainDay) * s.timeScale / 86400;
    EXPECT_EQ(QZ_BetaAtPoint(s, 0, 0, -10, 5, 10, jd, 1.0f, bp, bn), c.ok) << c.mainDay;
    EXPECT_NEAR(bp, c.bp, 1e-4) << c.mainDay;
    EXPECT_NEAR(bn, c.bn, 1e-4) << c.mainDay;
  }
}

// Ten bins of 2 events, then 6 and 6 in the window after the main event:
// R0 = 32/12, V0 = (10 (2/3)^2 + 2 (10/3)^2)/11, z = (6 - R0)/sqrt(V0/12).
TEST(PointStats, ZTestOfKnownCounts) {
  QZ_PSdata s;
  Rates(s, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6, 6}, 0);
  const double t0 = s.GetColumn(s.timeColumn)[0];
  const double jd = s.timeOrigin + (t0 + 10.0) * s.timeScale / 86400;
  float z = 0, r0 = 0, sd = 0;
  QZ_ZTestAtPoint(s, 0, 0, -10, 5, 10, jd, 1.0f, 2.0f, 10, z, r0, sd);
  const double R0 = 32.0 / 12, V0 = (10 * 4.0 / 9 + 2 * 100.0 / 9) / 11;
  EXPECT_NEAR(r0, R0, 1e-5);
  EXPECT_NEAR(sd, std::sqrt(V0), 1e-5);
  EXPECT_NEAR(z, (6 - R0) / std::sqrt(V0 / 12), 1e-4);
  // Fewer events than asked: z = 0; a main event after the catalogue: 0.
  QZ_ZTestAtPoint(s, 0, 0, -10, 5, 10, jd, 1.0f, 2.0f, 1000, z, r0, sd);
  EXPECT_EQ(z, 0.0f);
  QZ_ZTestAtPoint(s, 0, 0, -10, 5, 10, jd + 100, 1.0f, 2.0f, 10, z, r0, sd);
  EXPECT_EQ(z, 0.0f);
}

// The nearest events of a point: 4000 events uniform in a disc of radius 10
// with b = 1 about the origin, and a b = 1.5 cluster 200 km away that never
// enters. 100 events need a radius near 10 sqrt(100/4000).
TEST(PointStats, LocalBValueOfTheNearestEvents) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < 8000; ++i) {
    const bool near = i % 2 == 0;
    const double rr = 10 * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
    QZ_PsEvent e = At(i * 0.01, (near ? 0 : 200) + rr * std::cos(a), 0);
    e.y = rr * std::sin(a);
    e.z = -10;
    e.magnitude = float(2.0 - std::log10(1.0 - u(rng)) / (near ? 1.0 : 1.5));
    ev.push_back(e);
  }
  QZ_PSdata s;
  s.LoadEvents(ev, 2455000.5, 0, "disc", "km", "day");
  s.GetMFdist()->Mc = 2.0f;
  s.dMSetting = 0;
  struct Case {
    int n;
    int ok;
    double rLo, rHi;
  } cases[] = {{100, 1, 1.4, 2.6}, {3000, 1, 8.4, 9.0}, {5000, 0, 50, 50}};
  for (const Case& c : cases) {
    QZ_PointStats st;
    std::vector<double> mags;
    EXPECT_EQ(QZ_LocalStatistics(s, 0, 0, -10, 5, 50, c.n, st, &mags), c.ok) << c.n;
    EXPECT_GE(st.radius, c.rLo) << c.n;
    EXPECT_LE(st.radius, c.rHi) << c.n;
    if (c.ok) {
      EXPECT_GT(st.used, c.n);
      EXPECT_EQ(int(mags.size()), st.used);
    } else {
      EXPECT_EQ(st.used, 4000);  // every qualifying event within 1.01 rmax
    }
  }
  QZ_PointStats all;
  ASSERT_EQ(QZ_LocalStatistics(s, 0, 0, -10, 5, 50, 3000, all), 1);
  EXPECT_NEAR(all.b, 1.0, 0.06);
  EXPECT_GT(all.sigmaB, 0);
}

// The published forms on tables worked by hand, through the plain pass and
// through the scans' index alike.
//
// Beta (Matthews and Reasenberg 1988): n events in a reference span T, n_a
// in a span T_a after the main event, t = T_a / T; beta = (n_a - n t) /
// sqrt(n t (1 - t)). Daily counts 2, 1, 3, 2 before the main event at day 4
// and 6 in [4, 5) (later events do not count): n = 8, t = 1/4, n t = 2,
// n t (1 - t) = 1.5, beta = 4 / sqrt(1.5) = 3.265986. The Poisson form
// divides by sqrt(n t) = sqrt(2): 4 / sqrt(2) = 2.828427 = beta sqrt(1 - t).
// Against the spread of the four bins (mean 2, sample variance 2/3):
// (6 - 2) / sqrt(2/3) = 4.898979.
//
// z (Habermann 1983): z = (M1 - M2) / sqrt(S1^2 / n1 + S2^2 / n2) for mean
// rates M, variances S^2 and bin counts n of two spans. Daily counts 2, 1,
// 2, 1, 4, 5, the window of 2 days from day 4 against all 6 days: M1 = 4.5,
// S1^2 = 0.5, n1 = 2; M2 = 15/6 = 2.5, S2^2 = 13.5/5 = 2.7, n2 = 6; z =
// 2 / sqrt(0.25 + 0.45) = 2 / sqrt(0.7) = 2.390457.
TEST(PointStats, BetaAndZAgainstMatthewsReasenbergAndHabermann) {
  {
    QZ_PSdata s;
    Rates(s, {2, 1, 3, 2, 6}, 5);
    const double t0 = s.GetColumn(s.timeColumn)[0];
    const double jd = s.timeOrigin + (t0 + 4.0) * s.timeScale / 86400;
    const double n = 8, t = 0.25, na = 6;
    const double betaMR = (na - n * t) / std::sqrt(n * t * (1 - t));
    EXPECT_NEAR(betaMR, 3.265986, 1e-6);
    const QZ_ScanEvents ev(s, s.GetMFdist()->Mc, -10, 5, false, jd, 1.0f);
    float bp[2], bn[2];
    QZ_BetaAtPoint(s, 0, 0, -10, 5, 10, jd, 1.0f, bp[0], bn[0]);
    QZ_BetaAtPoint(s, ev, 0, 0, 10, bp[1], bn[1]);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(bp[k], 2.828427, 1e-5) << k;
      EXPECT_NEAR(bp[k], betaMR * std::sqrt(1 - t), 1e-5) << k;
      EXPECT_NEAR(bn[k], 4.898979, 1e-5) << k;
    }
  }
  {
    QZ_PSdata s;
    Rates(s, {2, 1, 2, 1, 4, 5}, 0);
    const double t0 = s.GetColumn(s.timeColumn)[0];
    const double jd = s.timeOrigin + (t0 + 4.0) * s.timeScale / 86400;
    const QZ_ScanEvents ev(s, s.GetMFdist()->Mc, -10, 5, false);
    float z[2], r0[2], sd[2];
    QZ_ZTestAtPoint(s, 0, 0, -10, 5, 10, jd, 1.0f, 2.0f, 10, z[0], r0[0], sd[0]);
    QZ_ZTestAtPoint(s, ev, 0, 0, 10, jd, 1.0f, 2.0f, 10, z[1], r0[1], sd[1]);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(z[k], 2.390457, 1e-5) << k;
      EXPECT_NEAR(r0[k], 2.5, 1e-6) << k;
      EXPECT_NEAR(sd[k], std::sqrt(2.7), 1e-6) << k;
    }
  }
}
