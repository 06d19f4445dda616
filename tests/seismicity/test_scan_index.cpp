#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "seismicity/ScanIndex.h"

namespace {

// A catalogue for the index checks. lattice: epicentres on whole numbers,
// so that many events share a distance from a node (ties at the bins'
// edges and at the radius); duplicates: every fifth event repeated.
struct IndexCase {
  const char* name;
  int events;
  bool lattice, duplicates, tidal;
  float radius;
  int wanted;
};

void IndexFillSeries(QZ_PSdata& s, const IndexCase& c, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < c.events; ++i) {
    QZ_PsEvent e;
    e.time = float(3650 * u(rng));
    // A dense cluster and a sparse background.
    const bool cluster = u(rng) < 0.4;
    e.x = cluster ? 10 + 5 * u(rng) : 100 * u(rng) - 50;
    e.y = cluster ? -5 + 5 * u(rng) : 100 * u(rng) - 50;
    if (c.lattice) e.x = std::round(e.x), e.y = std::round(e.y);
    e.z = -20 * u(rng) + (u(rng) < 0.05 ? 15 : 0);  // a few above Z = 9
    e.magnitude = float(1.5 - std::log10(1 - u(rng)));
    e.tidalPhase = float(360 * u(rng) - 180);
    ev.push_back(e);
    if (c.duplicates && i % 5 == 0) ev.push_back(e);
  }
  std::stable_sort(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.time < b.time; });
  ASSERT_GT(s.LoadEvents(ev, 2450000.5, 0, c.name, "km", "day", 0, 0, nullptr, c.tidal ? 1 : 0), 0);
  s.GetMFdist()->Mc = 2.0f;
  s.dMSetting = 0.1f;
}

void IndexExpectSame(const QZ_PointStats& a, const QZ_PointStats& b, const char* what) {
  EXPECT_EQ(a.used, b.used) << what;
  EXPECT_EQ(a.radius, b.radius) << what;
  EXPECT_EQ(a.b, b.b) << what;
  EXPECT_EQ(a.sigmaB, b.sigmaB) << what;
  EXPECT_EQ(a.a, b.a) << what;
  EXPECT_EQ(std::memcmp(&a.season, &b.season, sizeof a.season), 0) << what;
  EXPECT_EQ(std::memcmp(&a.moonAge, &b.moonAge, sizeof a.moonAge), 0) << what;
  EXPECT_EQ(std::memcmp(&a.tide, &b.tide, sizeof a.tide), 0) << what;
}

}  // namespace

// The tree's disk and nearest queries against a plain pass over random
// points, ties included (points on a lattice, repeated points, a query on
// a point), and the points that are not finite left out.
TEST(ScanIndex, DiskAndNearestEqualAPlainPass) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  for (int round = 0; round < 6; ++round) {
    const int n = round == 0 ? 0 : (round == 1 ? 5 : 3000);
    std::vector<double> x(size_t(n) + 2), y(size_t(n) + 2);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
      x[size_t(i)] = 40 * u(rng), y[size_t(i)] = 40 * u(rng);
      if (round >= 3)
        x[size_t(i)] = std::round(x[size_t(i)]), y[size_t(i)] = std::round(y[size_t(i)]);
      if (round == 4 && i % 3 == 0) x[size_t(i)] = 7, y[size_t(i)] = 9;  // one spot, many events
      if (i % 7 != 3) ids.push_back(i);  // not every event is in the slab
    }
    x[size_t(n)] = NAN, y[size_t(n)] = 1, ids.push_back(n);
    x[size_t(n) + 1] = 1, y[size_t(n) + 1] = INFINITY, ids.push_back(n + 1);
    QZ_ScanIndex index;
    index.Build(x.data(), y.data(), ids);
    EXPECT_EQ(index.Size(), int(ids.size()) - 2);
    for (int q = 0; q < 60; ++q) {
      const double qx = q % 5 == 0 && n > 0 ? x[0] : 60 * u(rng) - 10;
      const double qy = q % 5 == 0 && n > 0 ? y[0] : 60 * u(rng) - 10;
      const double r2 = q % 3 == 0 ? 25.0 : 100 * u(rng);
      std::vector<std::pair<int, double>> plain, tree;
      std::vector<double> all;
      for (int i : ids) {
        const double dx = x[size_t(i)] - qx, dy = y[size_t(i)] - qy, d2 = dx * dx + dy * dy;
        if (d2 <= r2) plain.emplace_back(i, d2);
        if (d2 < r2) all.push_back(d2);
      }
      index.Within(qx, qy, r2, tree);
      std::sort(tree.begin(), tree.end());
      EXPECT_EQ(tree, plain) << round << " " << q;
      std::sort(all.begin(), all.end());
      for (int k : {1, 7, 100, 5000}) {
        std::vector<double> near;
        index.Nearest(qx, qy, k, r2, near);
        const std::vector<double> want(all.begin(), all.begin() + std::min<size_t>(k, all.size()));
        EXPECT_EQ(near, want) << round << " " << q << " " << k;
      }
    }
  }
}

// The scans' selections through the index give the plain passes' results
// exactly, node by node: the b-value statistics of the nearest events
// (successes, failures with their counts and radii, nodes with no event),
// the Beta statistic (rows in time order and not) and the z-test.
TEST(ScanIndex, ScanStatisticsEqualThePlainPasses) {
  const IndexCase cases[] = {
      {"uniform", 4000, false, false, true, 20, 50},
      {"lattice ties", 4000, true, true, false, 20, 30},
      {"few events", 60, false, false, false, 30, 100},
      {"large N", 9000, true, false, true, 50, 400},
  };
  for (const IndexCase& c : cases) {
    QZ_PSdata s;
    IndexFillSeries(s, c, 17);
    const float mc = s.GetMFdist()->Mc, zc = -10, dz = 6;
    const double mainJd = s.timeOrigin + 2000;
    const float dT = 30, Tw = 300;
    const QZ_ScanEvents ev(s, mc, zc, dz, true, mainJd, dT);
    QZ_ScanEvents schusterOnly(s, mc, zc, dz, true);
    schusterOnly.sineFits = false;
    int successes = 0, failures = 0;
    for (int j = 0; j < 13; ++j)
      for (int i = 0; i < 13; ++i) {
        // Nodes over the catalogue and beyond it (no event within reach),
        // on lattice points too.
        const float x = float(-72 + 12 * i), y = float(-72 + 12 * j);
        QZ_PointStats a, b;
        std::vector<double> ma, mb;
        const int ra = QZ_LocalStatistics(s, x, y, zc, dz, c.radius, c.wanted, a, &ma);
        const int rb = QZ_LocalStatistics(s, ev, x, y, c.radius, c.wanted, b, &mb);
        EXPECT_EQ(ra, rb) << c.name << " " << x << " " << y;
        IndexExpectSame(a, b, c.name);
        EXPECT_EQ(ma, mb) << c.name << " " << x << " " << y;  // same events, same order
        (ra ? successes : failures)++;
        // The maps' Schuster probabilities without the sine fits.
        QZ_PointStats q;
        QZ_LocalStatistics(s, schusterOnly, x, y, c.radius, c.wanted, q);
        EXPECT_EQ(q.b, a.b) << c.name;
        EXPECT_EQ(q.season.schuster, a.season.schuster) << c.name;
        EXPECT_EQ(q.moonAge.schuster, a.moonAge.schuster) << c.name;
        EXPECT_EQ(q.tide.schuster, a.tide.schuster) << c.name;
        float bp[2], bn[2];
        QZ_BetaAtPoint(s, x, y, zc, dz, c.radius, mainJd, dT, bp[0], bn[0]);
        QZ_BetaAtPoint(s, ev, x, y, c.radius, bp[1], bn[1]);
        EXPECT_EQ(bp[0], bp[1]) << c.name << " " << x << " " << y;
        EXPECT_EQ(bn[0], bn[1]) << c.name << " " << x << " " << y;
        float z[2], r0[2], sd[2];
        QZ_ZTestAtPoint(s, x, y, zc, dz, c.radius, mainJd, dT, Tw, c.wanted / 2, z[0], r0[0],
                        sd[0]);
        QZ_ZTestAtPoint(s, ev, x, y, c.radius, mainJd, dT, Tw, c.wanted / 2, z[1], r0[1], sd[1]);
        EXPECT_EQ(z[0], z[1]) << c.name;
        EXPECT_EQ(r0[0], r0[1]) << c.name;
        EXPECT_EQ(sd[0], sd[1]) << c.name;
      }
    if (std::string(c.name) != "few events") {
      EXPECT_GT(successes, 10) << c.name;
    }
    EXPECT_GT(failures, 10) << c.name;
  }
  // Rows out of time order: the Beta count stops at the first late event
  // of the disk, as the plain pass does.
  QZ_PSdata s;
  IndexFillSeries(s, cases[0], 23);
  double* t = s.GetColumn(s.timeColumn);
  for (int i = 0; i + 1 < s.GetRowCount(); i += 9) std::swap(t[i], t[i + 1]);
  t[0] = 0;  // the first row stays the earliest
  const double mainJd = s.timeOrigin + 1500;
  const QZ_ScanEvents ev(s, s.GetMFdist()->Mc, -10, 6, false, mainJd, 20);
  EXPECT_FALSE(ev.timeOrdered);
  int differ = 0;
  for (int k = 0; k < 40; ++k) {
    const float x = float(-50 + 2.5 * k), y = float(30 - 2 * k);
    float bp[2], bn[2];
    QZ_BetaAtPoint(s, x, y, -10, 6, 25, mainJd, 20, bp[0], bn[0]);
    QZ_BetaAtPoint(s, ev, x, y, 25, bp[1], bn[1]);
    EXPECT_EQ(bp[0], bp[1]) << x << " " << y;
    EXPECT_EQ(bn[0], bn[1]) << x << " " << y;
    differ += bp[0] != 0;
  }
  EXPECT_GT(differ, 20);
}
