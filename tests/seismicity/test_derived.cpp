// Derived columns of a point series, case by case: logarithms,
// normalisation, distance, trend cut, auto- and cross-correlation,
// surrogates, moments, linear combination and rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "seismicity/PSdata.h"

namespace {
// A series of n events (n >= 3) in km: time i, x 10 i, y 20 i, z -1, M 1 + i.
void DerivedLoad(QZ_PSdata& s, int n) {
  std::vector<QZ_PsEvent> ev(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ev[std::size_t(i)].time = float(i);
    ev[std::size_t(i)].x = 10.0 * i;  // km: spans above 5 keep the unit
    ev[std::size_t(i)].y = 20.0 * i;
    ev[std::size_t(i)].z = -1.0;
    ev[std::size_t(i)].magnitude = float(1 + i);
  }
  ASSERT_EQ(s.LoadEvents(ev, 2451545.0, 0, "d", "km", "day"), n);
}

void DerivedSetColumn(QZ_PSdata& s, int c, const std::vector<double>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) s.columns[std::size_t(c)][i] = v[i];
  s.RecomputeColumnStats(c);
}
}  // namespace

TEST(Derived, ColumnOperationsCaseByCase) {
  {  // Log of 0 and -5 is -10; appended with its name.
    QZ_PSdata s;
    DerivedLoad(s, 3);
    DerivedSetColumn(s, 4, {0, -5, 100});
    const int n = s.GetColumnCount();
    ASSERT_EQ(s.MakeLog(4, true), 1);
    ASSERT_EQ(s.GetColumnCount(), n + 1);
    EXPECT_EQ(s.GetColumn(n)[0], -10);
    EXPECT_EQ(s.GetColumn(n)[1], -10);
    EXPECT_DOUBLE_EQ(s.GetColumn(n)[2], 2);
    EXPECT_EQ(s.names[std::size_t(n)], ":Log(M)");
  }
  {  // Normalise: selection 2 .. 6, 4 -> 0.5 both ways, 8 -> 1.5.
    QZ_PSdata s;
    DerivedLoad(s, 3);
    DerivedSetColumn(s, 4, {4, 8, 6});
    s.selectionMin[4] = 2, s.selectionMax[4] = 6;
    ASSERT_EQ(s.Normalise(4, false, true), 1);
    const int a = s.GetColumnCount() - 1;
    EXPECT_DOUBLE_EQ(s.GetColumn(a)[0], 0.5);
    EXPECT_DOUBLE_EQ(s.GetColumn(a)[1], 1.5);
    ASSERT_EQ(s.Normalise(4, true, true), 1);
    EXPECT_DOUBLE_EQ(s.GetColumn(a + 1)[0], 0.5);
    EXPECT_DOUBLE_EQ(s.GetColumn(a + 1)[1], -0.5);
    // A column whose axis maximum is not positive is refused.
    DerivedSetColumn(s, 4, {-4, -8, -6});
    const int n = s.GetColumnCount();
    EXPECT_EQ(s.Normalise(4, false, true), 0);
    EXPECT_EQ(s.GetColumnCount(), n);
  }
  {  // Distance from (1000, 0, 0) m in a km series measures from (1, 0, 0).
    QZ_PSdata s;
    DerivedLoad(s, 3);
    ASSERT_EQ(s.spaceScale, 1000);
    ASSERT_EQ(s.MakeDistance(1000, 0, 0, 4, true), 1);
    const int d = s.GetColumnCount() - 1;
    EXPECT_EQ(s.names[std::size_t(d)], "Dist");
    EXPECT_EQ(s.descriptions[std::size_t(d)], "Distance to (1.000000, 0.000000, 0.000000)");
    const double* x = s.GetColumn(s.xColumn);
    const double* y = s.GetColumn(s.yColumn);
    const double* z = s.GetColumn(s.zColumn);
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(s.GetColumn(d)[r], std::sqrt((x[r] - 1) * (x[r] - 1) + y[r] * y[r] + z[r] * z[r]),
                  1e-12);
  }
  {  // Autocorrelation: 1 at lag 0, last lag a single product / n over ac0.
    QZ_PSdata s;
    DerivedLoad(s, 4);
    DerivedSetColumn(s, 4, {1, 3, 2, 6});
    ASSERT_EQ(s.AutoCorrelation(4, true), 1);
    const int a = s.GetColumnCount() - 1;
    const double d[4] = {-2, 0, -1, 3};  // mean 3
    const double ac0 = (4 + 0 + 1 + 9) / 4.0;
    EXPECT_DOUBLE_EQ(s.GetColumn(a)[0], 1.0);
    EXPECT_DOUBLE_EQ(s.GetColumn(a)[3], d[0] * d[3] / 4.0 / ac0);
    EXPECT_DOUBLE_EQ(s.GetColumn(a)[1], (d[0] * d[1] + d[1] * d[2] + d[2] * d[3]) / 4.0 / ac0);
  }
  {  // Uni-interval surrogate over 0 .. 10 of 4 rows.
    QZ_PSdata s;
    DerivedLoad(s, 4);
    s.axisMin[4] = 0, s.axisMax[4] = 10;
    ASSERT_EQ(s.MakeRandom(4, 0, true), 1);
    const int r = s.GetColumnCount() - 1;
    const double want[4] = {1.25, 3.75, 6.25, 8.75};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(s.GetColumn(r)[i], want[i]);
    EXPECT_EQ(s.selectionMin[std::size_t(r)], 0);
    EXPECT_EQ(s.selectionMax[std::size_t(r)], 10);
  }
  {  // Cumulative moment c = 0, q = 1 of 1, 2, 3; then the second row filtered.
    QZ_PSdata s;
    DerivedLoad(s, 3);
    ASSERT_EQ(s.CumulativeMoment(4, 0, 1, true), 1);
    const int m = s.GetColumnCount() - 1;
    EXPECT_NEAR(s.GetColumn(m)[0], 10, 1e-9);
    EXPECT_NEAR(s.GetColumn(m)[1], 110, 1e-9);
    EXPECT_NEAR(s.GetColumn(m)[2], 1110, 1e-9);
    s.filterFlags[0] = 1;
    s.selectionMin[0] = 1.5, s.selectionMax[0] = 10;  // row 1 (t = 1) left out
    ASSERT_EQ(s.CumulativeMoment(4, 0, 1, true), 1);
    EXPECT_NEAR(s.GetColumn(m + 1)[1], 10, 1e-9);
    EXPECT_NEAR(s.GetColumn(m + 1)[2], 1010, 1e-9);
    EXPECT_EQ(s.columnStyle[std::size_t(m)], 1);
    ASSERT_EQ(s.MagnitudeToMoment(4, 0, 1, true), 1);
    EXPECT_NEAR(s.GetColumn(m + 2)[2], 1000, 1e-9);
    EXPECT_EQ(s.names[std::size_t(m + 2)], "Mo");
  }
  {  // Rotation by 90 degrees maps the centred (1, 0) to (0, -1); means stay.
    QZ_PSdata s;
    DerivedLoad(s, 3);
    DerivedSetColumn(s, 1, {2, 0, 1});  // centred: 1, -1, 0
    DerivedSetColumn(s, 2, {5, 5, 5});  // centred: 0, 0, 0
    ASSERT_EQ(s.Rotate(1, 2, 90), 1);
    EXPECT_NEAR(s.GetColumn(1)[0], 0, 1e-12);
    EXPECT_NEAR(s.GetColumn(2)[0], -1, 1e-12);
    EXPECT_EQ(s.names[1].substr(s.names[1].size() - 7), "Rot: 90");
  }
  {  // Rotation by 45 keeps the means about which it turns... (centred values).
    QZ_PSdata s;
    DerivedLoad(s, 5);
    ASSERT_EQ(s.Rotate(1, 2, 45), 1);
    double mh = 0, mv = 0;
    for (int r = 0; r < 5; ++r) mh += s.GetColumn(1)[r], mv += s.GetColumn(2)[r];
    EXPECT_NEAR(mh, 0, 1e-9);
    EXPECT_NEAR(mv, 0, 1e-9);
  }
  {  // Trend cut of an exact line leaves zeros; linear combination 1 A + 2 B.
    QZ_PSdata s;
    DerivedLoad(s, 5);
    ASSERT_EQ(s.TrendCut(s.yColumn, true), 1);  // y = 2 t against H = time
    const int t = s.GetColumnCount() - 1;
    for (int r = 0; r < 5; ++r) EXPECT_NEAR(s.GetColumn(t)[r], 0, 1e-9);
    ASSERT_EQ(s.LinearCombination(1, 2, 1.0f, 2.0f, true), 1);
    EXPECT_DOUBLE_EQ(s.GetColumn(t + 1)[3], 30 + 2 * 60.0);
    EXPECT_EQ(s.names[std::size_t(t + 1)], "(1.0*X(E), km + 2.0*Y(N), km)");
  }
  {  // 48 columns in use: every appending operation is refused.
    QZ_PSdata s;
    DerivedLoad(s, 8);
    while (s.GetColumnCount() < QZ_PSdata::kMaxColumns) ASSERT_GE(s.AppendColumn(), 0);
    EXPECT_EQ(s.CrossCorrelation(1, 2), 0);
    EXPECT_EQ(s.MakeLog(4, true), 0);
    EXPECT_EQ(s.MakeRandom(4, 1, true), 0);
    EXPECT_EQ(s.GetColumnCount(), QZ_PSdata::kMaxColumns);
    EXPECT_EQ(s.MakeLog(4, false), 1);  // in place still works
  }
}

// The cross-correlation of a column with itself peaks at lag 0.
TEST(Derived, CrossCorrelationOfAColumnWithItself) {
  QZ_PSdata s;
  DerivedLoad(s, 64);
  std::vector<double> v(64);
  for (int i = 0; i < 64; ++i) v[std::size_t(i)] = std::sin(0.7 * i) + 0.1 * (i % 3);
  DerivedSetColumn(s, 4, v);
  ASSERT_EQ(s.CrossCorrelation(4, 4), 1);
  const int c = s.GetColumnCount() - 1;
  for (int k = 1; k < 64; ++k) EXPECT_LE(s.GetColumn(c)[k], s.GetColumn(c)[0] + 1e-9) << k;
  EXPECT_EQ(s.names[std::size_t(c)], ":CrossCor(M,M)");
}

// Embedding correlation against a direct count over the ordered pairs, and
// m = 1 approaching 1 at the largest radius; the cumulative energy's
// sampling, monotone pass and smoothing.
TEST(Derived, EmbeddingCorrelationAndEnergyCurve) {
  QZ_PSdata s;
  DerivedLoad(s, 40);
  std::vector<double> t(40);
  for (int i = 0; i < 40; ++i) t[std::size_t(i)] = i + 0.3 * std::sin(1.7 * i) * std::sin(0.3 * i);
  DerivedSetColumn(s, 0, t);
  for (int m : {1, 3}) {
    QZ_MultiVarObj table;
    ASSERT_EQ(s.EmbeddingCorrelation(&table, m, 0.1f, 30, 0, 39), 1);
    ASSERT_EQ(table.dataRowCount, 30);
    const int N = 40 - m + 1;
    auto dist = [&](int j, int k) {
      double d = 0;
      for (int l = 0; l < m; ++l) d += std::pow(t[std::size_t(j + l)] - t[std::size_t(k + l)], 2);
      return std::sqrt(d);
    };
    double D = 0;
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) D += dist(j, k);
    for (int sIdx : {0, 5, 29}) {
      const double r = double(0.1f) * (sIdx + 1) * D / (double(N) * N);
      int within = 0;
      for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) within += dist(j, k) <= r ? 1 : 0;
      EXPECT_NEAR(table.GetColumns()[1][sIdx], std::log10(r), 1e-9);
      EXPECT_NEAR(table.GetColumns()[2][sIdx], std::log10(within / (double(N) * N)), 1e-9)
          << m << " " << sIdx;
    }
    if (m == 1) EXPECT_NEAR(table.GetColumns()[2][29], 0.0, 0.01);
    EXPECT_EQ(table.header[1].rfind("m(" + std::to_string(m) + ")-dim correlation, a=", 0), 0u);
  }
  QZ_PSdata e;
  DerivedLoad(e, 3);  // times 0, 1, 2; magnitudes 1, 2, 3
  std::vector<double> tau{-1, 0.5, 1.5, 5, 6}, out(5, 0.0);
  ASSERT_EQ(e.CumulativeEnergyCurve(tau.data(), out.data(), 5, 0, 1), 5);
  // Before smoothing: 10, 110, 1110, 1110 (kept), 1110 (kept); the ends of
  // three-point smoothing stay.
  EXPECT_NEAR(out[0], 10, 1e-9);
  EXPECT_NEAR(out[4], 1110, 1e-9);
  for (int k = 1; k < 5; ++k) EXPECT_GE(out[std::size_t(k)], out[std::size_t(k - 1)]);
  EXPECT_TRUE(e.FindTriggerProbability() == e.GetColumn(5));
}

// Trigger probabilities back into the events the rows came from: events
// given out of time order land by their list position; no list, nothing.
TEST(Derived, TriggerProbabilitiesGoBackToTheirEvents) {
  std::vector<QZ_PsEvent> ev(4);
  const float times[4] = {3, 1, 2, 0};
  for (int i = 0; i < 4; ++i) ev[std::size_t(i)].time = times[i], ev[std::size_t(i)].x = 10.0 * i;
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(ev, 2451545.0, 0, "p", "km", "day"), 4);
  double* p = s.FindTriggerProbability();
  ASSERT_TRUE(p);
  for (int r = 0; r < 4; ++r) p[r] = 0.1 * (r + 1);  // rows in time order: events 3, 1, 2, 0
  std::vector<float> events(4, -1.0f);
  EXPECT_EQ(s.StoreTriggerProbabilities(0, 3, nullptr, 4), 0);
  EXPECT_EQ(s.StoreTriggerProbabilities(0, 3, events.data(), 4), 4);
  EXPECT_FLOAT_EQ(events[3], 0.1f);
  EXPECT_FLOAT_EQ(events[1], 0.2f);
  EXPECT_FLOAT_EQ(events[2], 0.3f);
  EXPECT_FLOAT_EQ(events[0], 0.4f);
  EXPECT_EQ(s.triggerMark, 1);
  std::vector<float> part(4, -1.0f);
  EXPECT_EQ(s.StoreTriggerProbabilities(1, 2, part.data(), 4), 3);  // events 1 and 2
  EXPECT_FLOAT_EQ(part[0], -1.0f);
  EXPECT_FLOAT_EQ(part[3], -1.0f);
}
