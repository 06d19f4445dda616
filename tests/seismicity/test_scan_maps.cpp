#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>

#include "platform/JobControl.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "seismicity/ScanGrid.h"
#include "seismicity/WindowStats.h"

namespace {

QZ_ScanSettings ScanIdentity() {
  QZ_ScanSettings set;
  // Degrees stand for kilometres of the series here.
  set.toSeries = [](double lon, double lat, double xy[2]) { xy[0] = lon, xy[1] = lat; };
  return set;
}

}  // namespace

// Two halves of b = 0.8 (x < 0) and 1.2 (x > 0), 20 000 events each: the
// b-value map recovers each away from the border, node by node within
// three Aki errors b / sqrt(N) and on average within two errors of the mean.
TEST(ScanMaps, BValueMapRecoversTwoRegions) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev(40000);
  for (int i = 0; i < 40000; ++i) {
    const bool east = i % 2;
    const double b = east ? 1.2 : 0.8;
    ev[i].x = east ? 50 * u(rng) : -50 * u(rng);
    ev[i].y = 100 * u(rng) - 50;
    ev[i].z = -10;
    ev[i].time = float(i) * 0.01f;
    ev[i].magnitude = float(2.0 - std::log10(1 - u(rng)) / b);
  }
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(ev, 2450000.5, 0, "two b", "km", "day"), 40000);
  s.GetMFdist()->Mc = 2.0f;
  s.dMSetting = 0;  // continuous magnitudes
  QZ_ScanSettings set = ScanIdentity();
  set.events = 200, set.radius = 40;
  std::string why;
  auto g = s.ScanStatisticsMap(set, -45, 45, 10, -45, 45, 10, -15, -5, &why);
  ASSERT_TRUE(g) << why;
  ASSERT_EQ(g->variables.size(), 7u);
  EXPECT_EQ(g->variables[0].name, "b_ML");
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) {
      const double x = g->NodeLon(i);
      if (std::fabs(x) < 8) continue;
      const int east = x > 0;
      const double want = east ? 1.2 : 0.8, b = g->variables[0].values[j * 10 + i];
      EXPECT_NEAR(b, want, 3 * want / std::sqrt(200.0)) << x << " " << g->NodeLat(j);
      // The least-squares slope comes close too.
      EXPECT_NEAR(g->variables[1].values[j * 10 + i], want, 0.35);
      sum[east] += b, ++count[east];
    }
  ASSERT_GT(count[0], 20);
  ASSERT_GT(count[1], 20);
  for (int e = 0; e < 2; ++e) {
    const double want = e ? 1.2 : 0.8;
    EXPECT_NEAR(sum[e] / count[e], want, 2 * want / std::sqrt(200.0 * count[e])) << e;
  }
  // Density: 200+ events in a disk, as many per unit area as the catalogue.
  EXPECT_NEAR(g->variables[6].values[55], 40000 / (100.0 * 100.0), 1.5);
  EXPECT_EQ(g->variables[6].vmax, 10.0f);
}

// A rate tripled at one place after the main event: Beta and z are large
// there and small far from it.
TEST(ScanMaps, BetaAndZMapsFindTheRateChange) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < 40000; ++i) {
    QZ_PsEvent e;
    e.time = float(1000 * u(rng)), e.x = 100 * u(rng) - 50, e.y = 100 * u(rng) - 50, e.z = -10;
    e.magnitude = 3;
    ev.push_back(e);
  }
  // Two more events for each one in [0, 30]^2 after day 500.
  const size_t n0 = ev.size();
  for (size_t i = 0; i < n0; ++i)
    if (ev[i].time >= 500 && ev[i].x >= 0 && ev[i].x <= 30 && ev[i].y >= 0 && ev[i].y <= 30)
      for (int k = 0; k < 2; ++k) {
        QZ_PsEvent e = ev[i];
        e.time = float(500 + 500 * u(rng));
        ev.push_back(e);
      }
  std::sort(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.time < b.time; });
  QZ_PSdata s;
  ASSERT_GT(s.LoadEvents(ev, 2450000.5, 0, "beta", "km", "day"), 40000);
  s.GetMFdist()->Mc = 2.0f;
  QZ_ScanSettings set = ScanIdentity();
  set.radius = 5, set.events = 10;
  set.mainJulianDay = s.timeOrigin + 500;
  set.timeBin = 50, set.window = 400;
  std::string why;
  // Nodes half a spacing inside: lon -50 + (i + 0.5) 10, so node (6, 6) at 15.
  auto beta = s.BetaMap(set, -50, 40, 10, -50, 40, 10, -15, -5, &why);
  ASSERT_TRUE(beta) << why;
  auto z = s.ZTestMap(set, -45, 45, 10, -45, 45, 10, -15, -5, &why);
  ASSERT_TRUE(z) << why;
  EXPECT_EQ(z->title.rfind("z-test: ", 0), 0u);
  // Far from the change Beta and z are normal deviates: their median is
  // small and at most one node in 60 passes 3.5.
  std::vector<float> farBeta, farZ;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) {
      const double bx = beta->NodeLon(i), by = beta->NodeLat(j);
      const float b = beta->variables[0].values[j * 10 + i];
      // lambda = 15.7 events a bin, tripled: Beta about 2 sqrt(lambda) = 8.
      if (std::hypot(bx - 15, by - 15) < 1) EXPECT_GT(b, 4) << bx << " " << by;
      if (std::hypot(bx - 15, by - 15) > 30) farBeta.push_back(std::fabs(b));
      const double zx = z->NodeLon(i), zy = z->NodeLat(j);
      const float zv = z->variables[0].values[j * 10 + i];
      // Rw - R0 = lambda over sqrt(3 lambda / 8 + (lambda^2 + 2 lambda) / 20): z about 3.5.
      if (std::hypot(zx - 15, zy - 15) < 1) {
        EXPECT_GT(zv, 1.5) << zx << " " << zy;
        EXPECT_LT(zv, 6) << zx << " " << zy;
      }
      if (std::hypot(zx - 15, zy - 15) > 30) farZ.push_back(std::fabs(zv));
    }
  for (auto* v : {&farBeta, &farZ}) {
    ASSERT_GT(v->size(), 40u);
    std::sort(v->begin(), v->end());
    EXPECT_LT((*v)[v->size() / 2], 1.5);
    EXPECT_LT((*v)[v->size() - 2], 3.5);
  }
  EXPECT_DOUBLE_EQ(z->NodeLon(0), -45);
  EXPECT_DOUBLE_EQ(beta->NodeLon(0), -45);
}

TEST(ScanMaps, RefusedAndStoppedScansMakeNoGrid) {
  std::vector<QZ_PsEvent> ev(100);
  for (int i = 0; i < 100; ++i) ev[i].time = float(i), ev[i].magnitude = 3, ev[i].z = -10;
  QZ_PSdata s;
  s.LoadEvents(ev, 2450000.5, 0, "few", "km", "day");
  QZ_ScanSettings set = ScanIdentity();
  std::string why;
  EXPECT_FALSE(s.ScanStatisticsMap(set, 0, 1, 1, 0, 1, 5, -15, -5, &why));
  EXPECT_NE(why.find("2 x 2"), std::string::npos) << why;
  EXPECT_FALSE(s.BetaMap(set, 0, 1, 100000, 0, 1, 100000, -15, -5, &why));
  EXPECT_NE(why.find("more than"), std::string::npos) << why;
  platform::JobControl control;
  control.RequestStop();
  s.control = &control;
  EXPECT_FALSE(s.ZTestMap(set, 0, 1, 100, 0, 1, 100, -15, -5, &why));
  EXPECT_NE(why.find("stopped"), std::string::npos) << why;
  s.control = nullptr;
  EXPECT_TRUE(s.ZTestMap(set, 0, 1, 4, 0, 1, 4, -15, -5, &why));
}

namespace {
// Cells of a vertical profile along y = 0 from x = -40 to 40, heights z0 to
// z1 (the along-profile index outer).
std::vector<QZ_ScanCell> ScanMapsProfileCells(int nh, int nz, double z0, double z1) {
  std::vector<QZ_ScanCell> cells;
  for (int j = 0; j < nh; ++j)
    for (int i = 0; i < nz; ++i)
      cells.push_back({-40 + 80.0 * j / (nh - 1), 0, z0 + (z1 - z0) * i / (nz - 1)});
  return cells;
}
}  // namespace

// A shallow layer of b = 0.8 over a deep one of b = 1.2 (10 000 events
// each): the profile's depth rows recover each within three Aki errors
// away from the boundary; cells with too few events hold -32500.
TEST(ScanMaps, ProfileRecoversTwoLayers) {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev(20000);
  for (int i = 0; i < 20000; ++i) {
    const bool deep = i % 2;
    const double b = deep ? 1.2 : 0.8;
    ev[size_t(i)].x = 100 * u(rng) - 50;
    ev[size_t(i)].y = 40 * u(rng) - 20;
    ev[size_t(i)].z = deep ? -10 - 10 * u(rng) : -10 * u(rng);
    ev[size_t(i)].time = float(i) * 0.01f;
    ev[size_t(i)].magnitude = float(2.0 - std::log10(1 - u(rng)) / b);
  }
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(ev, 2450000.5, 0, "two layers", "km", "day"), 20000);
  s.GetMFdist()->Mc = 2.0f;
  s.dMSetting = 0;
  QZ_ScanSettings set = ScanIdentity();
  set.events = 200, set.radius = 30;
  const int nh = 9, nz = 5;  // heights -20, -15, -10, -5, 0: slabs of +-5
  std::string why;
  auto p = s.ScanStatisticsProfile(set, ScanMapsProfileCells(nh, nz, -20, 0), nh, -20, 0, nz, &why);
  ASSERT_TRUE(p) << why;
  ASSERT_EQ(p->variables.size(), 6u);
  EXPECT_EQ(p->variables[0].name, "b_ML");
  EXPECT_EQ(p->variables[2].name, "q of NTF");
  EXPECT_EQ(p->variables[5].name, "p(Tide)");
  for (int j = 0; j < nh; ++j)
    for (int i : {0, 1, 3, 4}) {
      // Rows at -20 and 0 reach half a slab only: fewer events, still enough.
      const double want = i <= 1 ? 1.2 : 0.8;
      const float b = p->variables[0].values[size_t(j) * nz + i];
      EXPECT_NEAR(b, want, 3 * want / std::sqrt(200.0)) << j << " " << i;
      // Without tidal phases the tidal test holds 0.
      EXPECT_EQ(p->variables[5].values[size_t(j) * nz + i], 0.0f);
      // q of the nonextensive model lies in its range.
      const float q = p->variables[2].values[size_t(j) * nz + i];
      EXPECT_TRUE(q == -32500.0f || (q > 1 && q < 2)) << q;
    }
  // A radius too small for 200 events: every cell without a result.
  set.radius = 1;
  p = s.ScanStatisticsProfile(set, ScanMapsProfileCells(nh, nz, -20, 0), nh, -20, 0, nz, &why);
  ASSERT_TRUE(p) << why;
  for (const auto& v : p->variables)
    EXPECT_EQ(std::count(v.values.begin(), v.values.end(), -32500.0f), nh * nz) << v.name;
}

// A rate tripled after the main event in the deep half only: the Beta
// profile is large in its deep rows and small in its shallow ones; profiles
// with fewer than 2 cells a side, cells that do not match, and stopped
// scans make no profile.
TEST(ScanMaps, BetaProfileFindsTheDeepRateChange) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < 30000; ++i) {
    QZ_PsEvent e;
    e.time = float(1000 * u(rng)), e.x = 100 * u(rng) - 50, e.y = 20 * u(rng) - 10;
    e.z = -20 * u(rng), e.magnitude = 3;
    ev.push_back(e);
    if (e.time >= 500 && e.z < -12)
      for (int k = 0; k < 2; ++k) {
        e.time = float(500 + 500 * u(rng));
        ev.push_back(e);
      }
  }
  std::sort(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.time < b.time; });
  QZ_PSdata s;
  ASSERT_GT(s.LoadEvents(ev, 2450000.5, 0, "deep change", "km", "day"), 30000);
  s.GetMFdist()->Mc = 2.0f;
  QZ_ScanSettings set = ScanIdentity();
  set.radius = 10, set.mainJulianDay = s.timeOrigin + 500, set.timeBin = 50;
  const int nh = 7, nz = 5;
  std::string why;
  auto p = s.BetaProfile(set, ScanMapsProfileCells(nh, nz, -20, 0), nh, -20, 0, nz, &why);
  ASSERT_TRUE(p) << why;
  ASSERT_EQ(p->variables.size(), 2u);
  EXPECT_EQ(p->variables[1].name, "Beta_null");
  EXPECT_EQ(p->currentVar, 1);
  for (int j = 0; j < nh; ++j) {
    // Height -20 (slab -25 .. -15) and -15 (-20 .. -10): mostly the change.
    EXPECT_GT(p->variables[0].values[size_t(j) * nz + 0], 4) << j;
    EXPECT_GT(p->variables[0].values[size_t(j) * nz + 1], 4) << j;
    // Height 0 (slab -5 .. 5): none of it.
    EXPECT_LT(std::fabs(p->variables[0].values[size_t(j) * nz + 4]), 4) << j;
  }
  EXPECT_FALSE(s.BetaProfile(set, ScanMapsProfileCells(nh, 2, -20, 0), nh, -20, 0, 1, &why));
  EXPECT_NE(why.find("at least 2"), std::string::npos) << why;
  EXPECT_FALSE(
      s.ScanStatisticsProfile(set, ScanMapsProfileCells(3, 3, -20, 0), nh, -20, 0, nz, &why));
  EXPECT_NE(why.find("do not match"), std::string::npos) << why;
  platform::JobControl control;
  control.RequestStop();
  s.control = &control;
  EXPECT_FALSE(s.BetaProfile(set, ScanMapsProfileCells(nh, nz, -20, 0), nh, -20, 0, nz, &why));
  EXPECT_NE(why.find("stopped"), std::string::npos) << why;
  s.control = nullptr;
}

// q(NTF) at a node is the moving-window estimator's q over the same
// events: all events within 5 km, the node takes them all, and the window
// over every row gives the same q.
TEST(ScanMaps, NodeQEqualsTheWindowQ) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev(3000);
  for (int i = 0; i < 3000; ++i) {
    ev[size_t(i)].time = float(i);
    ev[size_t(i)].x = 6 * u(rng), ev[size_t(i)].y = 6 * u(rng);
    ev[size_t(i)].z = -10;
    ev[size_t(i)].magnitude = float(2.0 - std::log10(1 - u(rng)));
  }
  QZ_PSdata s;
  ASSERT_EQ(s.LoadEvents(ev, 2450000.5, 0, "one spot", "km", "day"), 3000);
  s.GetMFdist()->Mc = 2.0f;
  QZ_WindowStats w;
  s.WindowBasicStats(0, 2999, w);
  ASSERT_TRUE(w.valid & (1u << 6));
  QZ_PointStats p;
  ASSERT_EQ(QZ_LocalStatistics(s, 3, 3, -10, 5, 10, 2999, p), 1) << p.used;
  EXPECT_EQ(p.used, 3000);
  ASSERT_TRUE(p.qFitted);
  EXPECT_DOUBLE_EQ(p.q, w.stats[6].b);
  EXPECT_GT(p.q, 1.0);
  EXPECT_LT(p.q, 2.0);
}
