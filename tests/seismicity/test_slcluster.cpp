// Single-link clustering (merge order, positions, curve, correlation length,
// drawing) and the series' distance-from-injection plot with its diffusion
// fronts at their closed-form distances.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <random>
#include <vector>

#include "../core/draw_test_util.h"
#include "platform/DC.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"

namespace {

TEST(SLCluster, MergesTheClosestPairsInOrder) {
  const double x[] = {0, 1, 3}, y[] = {0, 0, 0};
  QZ_SLCluster c;
  c.SetPoints(3, x, y, nullptr, 4, 4);
  ASSERT_EQ(c.MergeCount(), 2);
  EXPECT_FLOAT_EQ(c.Merges()[0].distance, 1);
  EXPECT_EQ(c.Merges()[0].a.x, 0);
  EXPECT_EQ(c.Merges()[0].b.x, 1);
  // The cluster at 0.5 of weight 2 merges with the point at 3.
  EXPECT_FLOAT_EQ(c.Merges()[1].distance, 2.5f);
  EXPECT_EQ(c.Merges()[1].a.x, 3);
  EXPECT_EQ(c.Merges()[1].b.x, 0.5);
  EXPECT_EQ(c.Merges()[1].b.weight, 2);
  EXPECT_EQ(c.Merges()[1].b.mergeIndex, 0);
  EXPECT_NEAR(c.Points()[0].x, 4.0 / 3, 1e-12);
  EXPECT_EQ(c.Points()[0].weight, 3);
  // Without weights the merged position is the midpoint.
  for (int option : {0, 2}) {
    QZ_SLCluster m;
    m.weightOption = option;
    m.SetPoints(3, x, y, nullptr, 4, 4);
    EXPECT_NEAR(m.Points()[0].x, 1.75, 1e-12) << option;
  }
  // Equal distances: the pair met first is merged.
  const double ex[] = {0, 1, 2};
  QZ_SLCluster e;
  e.SetPoints(3, ex, y, nullptr, 4, 4);
  EXPECT_EQ(e.Merges()[0].a.x, 0);
  EXPECT_EQ(e.Merges()[0].b.x, 1);
  // Points far apart (over 100 km in metres) still merge.
  const double fx[] = {0, 3e5, 7e5};
  QZ_SLCluster f;
  f.SetPoints(3, fx, y, nullptr, 1e6f, 10);
  ASSERT_EQ(f.MergeCount(), 2);
  EXPECT_FLOAT_EQ(f.Merges()[0].distance, 3e5f);
}

TEST(SLCluster, CurveAndCorrelationLength) {
  const double x[] = {0, 1, 3}, y[] = {0, 0, 0};
  QZ_SLCluster c;
  c.SetPoints(3, x, y, nullptr, 4, 4);
  // Bin i: the largest merge index whose distance is below i; normalised.
  ASSERT_EQ(c.Curve().size(), 4u);
  EXPECT_EQ(c.Curve()[0], 0);
  EXPECT_EQ(c.Curve()[1], 0);
  EXPECT_EQ(c.Curve()[2], 0);
  EXPECT_EQ(c.Curve()[3], 1);
  // Between bins 2 and 3 at level 0.5: 2.5, times the cube root of 3 points.
  EXPECT_NEAR(c.CorrelationLength(0.5f), 2.5 * std::cbrt(3.0), 1e-5);
  QZ_SLCluster none;
  EXPECT_EQ(none.CorrelationLength(0.5f), 0);
  // A lattice of 27 points 1 apart in 3-D: every merge of the first 13 is
  // at distance 1.
  std::vector<double> lx, ly, lz;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) lx.push_back(i), ly.push_back(j), lz.push_back(k);
  QZ_SLCluster lattice;
  lattice.SetPoints(27, lx.data(), ly.data(), lz.data(), 5, 50);
  ASSERT_EQ(lattice.MergeCount(), 26);
  for (int q = 0; q < 13; ++q) EXPECT_FLOAT_EQ(lattice.Merges()[std::size_t(q)].distance, 1) << q;
}

TEST(SLCluster, DrawsItsTreeAndCurveOnlyWithMerges) {
  auto dc = drawtest::Metric(400, 600);
  QZ_SLCluster empty;
  empty.DrawClusters(*dc, 2000, 14000, 10000, 6000, 0, 10, 0, 10, true);
  empty.DrawCurve(*dc, 2000, 6000, 10000, 4000);
  EXPECT_EQ(drawtest::InkCount(*dc), 0);
  const double x[] = {1, 2, 6, 8, 9}, y[] = {1, 2, 5, 8, 8};
  QZ_SLCluster c;
  c.SetPoints(5, x, y, nullptr, 10, 20);
  c.selectedMerge = c.MergeCount() - 1;
  c.DrawClusters(*dc, 2000, 14000, 10000, 6000, 0, 10, 0, 10, true);
  // The selected merge's members in red at the input points.
  const platform::COLORREF red = drawtest::At(*dc, 2000 + 6000, 14000 + (5 - 10) * 600);
  EXPECT_EQ(red, platform::RGB(255, 0, 0));
  const int tree = drawtest::InkCount(*dc);
  EXPECT_GT(tree, 0);
  c.DrawCurve(*dc, 2000, 6000, 10000, 4000);
  EXPECT_GT(drawtest::InkCount(*dc), tree);
}

// Events at known distances from the injection point and the fronts
// r = sqrt(4 pi D t) and the back front of the injection's end.
TEST(InjectionDistancePlot, EventsAndFrontsAtTheirDistances) {
  QZ_PSdata s;
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < 20; ++i) {
    QZ_PsEvent e;
    e.time = float(5 * i);
    e.x = i == 10 ? 3.0 : 30.0;  // km: one event 3 km away, the others beyond the plot
    e.y = 0;
    e.z = -0.003;
    e.magnitude = 2;
    ev.push_back(e);
  }
  ASSERT_EQ(s.LoadEvents(ev, 0, 0, "t", "km", "day"), 20);
  s.axisMin[std::size_t(s.timeColumn)] = 0;
  s.axisMax[std::size_t(s.timeColumn)] = 100;
  s.options.distanceMax = 10;  // km
  s.diffusivity = 0.3f;
  s.injectionStart = 0;
  s.injectionEnd = 50;
  for (short& m : s.eventMarks) m = 400;  // 0.5 x 400 = 2 mm
  auto dc = drawtest::Metric(500, 420);
  // (x0, y0) = (1000, 9000), 10000 wide, 8000 high: 100 units a day,
  // 0.8 units a metre.
  s.DrawInjectionDistanceTime(*dc, 1000, 9000, 10000, 8000);
  auto near = [&](int x, int y, platform::COLORREF want) {
    for (int dx = -30; dx <= 30; dx += 10)
      for (int dy = -30; dy <= 30; dy += 10)
        if (drawtest::At(*dc, x + dx, y + dy) == want) return true;
    return false;
  };
  // The event at 50 days, 3000 m: drawn there; nothing where the far ones
  // would be.
  auto inkAround = [&](platform::DC& c, int x, int y, int half) {
    const platform::POINT a = c.LPtoDP({x - half, y + half}), b = c.LPtoDP({x + half, y - half});
    return drawtest::InkCount(c, a.x, a.y, b.x + 1, b.y + 1);
  };
  EXPECT_GT(inkAround(*dc, 1000 + 5000, 1000 + 2400, 260), 0);
  // An event 30 km away (at 20 days) is beyond the 10 km of the plot: not
  // drawn where a 40 km plot (0.2 units a metre) draws it.
  EXPECT_EQ(inkAround(*dc, 1000 + 2000, 1000 + 6000, 200), 0);
  {
    auto wide = drawtest::Metric(500, 420);
    s.options.distanceMax = 40;
    s.DrawInjectionDistanceTime(*wide, 1000, 9000, 10000, 8000);
    s.options.distanceMax = 10;
    EXPECT_GT(inkAround(*wide, 1000 + 2000, 1000 + 6000, 200), 0);
  }
  // The front of D = 0.3 at 25 days: r = 2 sqrt(pi 0.3 86400 * 25) m.
  const double r = 2 * std::sqrt(M_PI * 0.3 * 86400 * 25);
  EXPECT_TRUE(near(1000 + 2500, int(1000 + r * 0.8), platform::RGB(255, 0, 0))) << r;
  // Of D = 0.6 at 16 days.
  const double r2 = 2 * std::sqrt(M_PI * 0.6 * 86400 * 16);
  EXPECT_TRUE(near(1000 + 1600, int(1000 + r2 * 0.8), platform::RGB(255, 0, 0))) << r2;
  // The back front of D = 0.3 at 75 days after the start, 25 after the end:
  // r = sqrt(6 D t (t / t0 - 1) ln(t / (t - t0))).
  const double b = std::sqrt(6 * 0.3 * 86400 * 75 * (75.0 / 50 - 1) * std::log(75.0 / 25));
  EXPECT_TRUE(near(1000 + 7500, int(1000 + b * 0.8), platform::RGB(136, 0, 0))) << b;
  // Without a back front when the injection lasts the whole span.
  auto whole = drawtest::Metric(500, 420);
  s.injectionEnd = 100;
  s.DrawInjectionDistanceTime(*whole, 1000, 9000, 10000, 8000);
  int backInk = 0;
  for (int y = 0; y < 420; ++y)
    for (int x = 0; x < 500; ++x) backInk += (whole->Image()->pixel(x, y) & 0xFFFFFF) == 0x880000;
  EXPECT_EQ(backInk, 0);
  // An empty series draws nothing.
  QZ_PSdata none;
  auto blank = drawtest::Metric(100, 100);
  none.DrawInjectionDistanceTime(*blank, 100, 2000, 1000, 1000);
  EXPECT_EQ(drawtest::InkCount(*blank), 0);
}

}  // namespace

namespace {
// The search over every pair of active clusters at each step, as a
// reference: the closest pair, the first in order among equals; the
// others keep their order and the new cluster follows them.
std::vector<QZ_ClusterMerge> SlcReferenceMerges(std::vector<QZ_ClusterPoint> p, int weightOption) {
  std::vector<QZ_ClusterMerge> out;
  int m = int(p.size());
  for (int q = 0; m > 1; ++q, --m) {
    double best = 1e300;
    int br = 0, bs = 1;
    for (int r = 0; r < m; ++r)
      for (int s = r + 1; s < m; ++s) {
        const double dx = p[r].x - p[s].x, dy = p[r].y - p[s].y, dz = p[r].z - p[s].z;
        const double d = dx * dx + dy * dy + dz * dz;
        if (d < best) best = d, br = r, bs = s;
      }
    const QZ_ClusterPoint a = p[br], b = p[bs];
    out.push_back({a, b, float(std::sqrt(best))});
    const double e = weightOption == 1 ? double(a.weight) / (a.weight + b.weight) : 0.5;
    QZ_ClusterPoint c;
    c.x = e * a.x + (1 - e) * b.x, c.y = e * a.y + (1 - e) * b.y, c.z = e * a.z + (1 - e) * b.z;
    c.weight = a.weight + b.weight;
    c.mergeIndex = q;
    std::vector<QZ_ClusterPoint> rest;
    for (int k = 0; k < m; ++k)
      if (k != br && k != bs) rest.push_back(p[k]);
    rest.push_back(c);
    p.assign(rest.begin(), rest.end());
  }
  return out;
}
}  // namespace

TEST(SLCluster, SameMergesAsTheSearchOverEveryPair) {
  // Random points, and points on a grid (many equal distances), each
  // weighting: the same merges in the same order.
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(0.0, 50.0);
  for (int layout = 0; layout < 2; ++layout)
    for (int w = 0; w < 3; ++w) {
      const int n = 300;
      std::vector<double> x(n), y(n), z(n);
      for (int i = 0; i < n; ++i) {
        x[i] = layout ? double(i % 17) : u(rng);
        y[i] = layout ? double(i / 17) : u(rng);
        z[i] = layout ? 0.0 : -u(rng) / 5;
      }
      std::vector<QZ_ClusterPoint> pts(n);
      for (int i = 0; i < n; ++i) pts[i].x = x[i], pts[i].y = y[i], pts[i].z = z[i];
      const std::vector<QZ_ClusterMerge> want = SlcReferenceMerges(pts, w);
      QZ_SLCluster c;
      c.weightOption = w;
      c.SetPoints(n, x.data(), y.data(), z.data(), 50, 50);
      ASSERT_EQ(c.MergeCount(), n - 1);
      for (int q = 0; q < n - 1; ++q) {
        const QZ_ClusterMerge &a = c.Merges()[q], &b = want[q];
        ASSERT_EQ(a.distance, b.distance) << layout << " " << w << " " << q;
        ASSERT_EQ(a.a.x, b.a.x) << q;
        ASSERT_EQ(a.b.y, b.b.y) << q;
        ASSERT_EQ(a.a.weight, b.a.weight) << q;
        ASSERT_EQ(a.b.mergeIndex, b.b.mergeIndex) << q;
      }
    }
}
