// The catalogue simulations of the point-set layers: ETAS events added after
// a catalogue (times, Gutenberg-Richter magnitudes against the Aki estimate,
// probabilities against a hand sum, placement around the parent or at the
// zones, the forced share), the refusals that leave the list alone, and the
// branching simulation (sorted, the background count of the zones, the first
// generation against the Omori-Utsu distribution of the delays).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "numerics/Rand.h"
#include "seismicity/Etas.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The layer defaults the simulations start from.
QZ_ETASPar Defaults() {
  QZ_ETASPar r;
  r.p0 = 0.1, r.K0 = 0.004, r.alfa = 2.3, r.c = 0.05, r.p = 1.0;
  r.Mc = 2.5f, r.b = 1.0;
  r.A1 = 0, r.T1 = 1.0, r.T2 = 0.5;  // no periodic term: a stationary background
  r.MrefSim = 2.5, r.MmaxSim = 6.6, r.Rmi = 0.001, r.Rmx = 500, r.Decay = 1.37;
  r.Mmax = 7.5, r.Tspan = 3652;
  r.Strike = kPi / 4, r.StrikeConj = 3 * kPi / 4;
  return r;
}

// A 4 x 4 grid of zones over a 100 km square, rates 1..16 scaled to p0.
std::vector<EtasSourceZone> Zones(double p0) {
  std::vector<EtasSourceZone> z;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EtasSourceZone c;
      c.x = float(-37500 + 25000 * i), c.y = float(-37500 + 25000 * j);
      c.halfX = c.halfY = 12500;
      c.rate = float(1 + 4 * i + j);
      z.push_back(c);
    }
  for (EtasSourceZone& c : z) c.rate = float(c.rate * p0 / 136);
  return z;
}

bool InsideSomeZone(const std::vector<EtasSourceZone>& zones, const EtasSimPoint& p) {
  for (const EtasSourceZone& z : zones)
    if (std::fabs(p.x - z.x) <= z.halfX * 1.0001 && std::fabs(p.y - z.y) <= z.halfY * 1.0001)
      return true;
  return false;
}

// A catalogue of n events one day apart at the origin, magnitude 3.
std::vector<EtasSimPoint> Catalogue(int n) {
  std::vector<EtasSimPoint> c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) c[std::size_t(i)].t = float(i), c[std::size_t(i)].m = 3.0f;
  return c;
}

}  // namespace

TEST(EtasLayerSimulation, AddedEventsFollowTheModelAndTheirParents) {
  const struct Case {
    const char* name;
    int existing, added;
  } cases[] = {{"fresh", 0, 2000}, {"after a catalogue", 300, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_ETASPar rec = Defaults();
    rec.Tspan = c.added / rec.p0;
    const std::vector<EtasSourceZone> zones = Zones(rec.p0);
    std::vector<EtasSimPoint> list = Catalogue(c.existing);
    ASSERT_EQ(SimulateEtasEvents(rec, zones, list, c.added), c.existing + c.added);
    // The catalogue is kept as it was.
    for (int i = 0; i < c.existing; ++i) {
      EXPECT_EQ(list[std::size_t(i)].t, float(i));
      EXPECT_EQ(list[std::size_t(i)].m, 3.0f);
    }
    double excess = 0, sumOmg = 0;
    int triggered = 0;
    for (std::size_t i = std::size_t(c.existing); i < list.size(); ++i) {
      const EtasSimPoint& p = list[i];
      if (i > 0) {
        EXPECT_GE(p.t, list[i - 1].t) << i;
      }
      EXPECT_GE(p.m, rec.Mc);
      EXPECT_LE(p.m, float(rec.MmaxSim));
      excess += p.m - rec.Mc;
      EXPECT_GE(p.probability, 0.0f);
      EXPECT_LE(p.probability, 1.0f);
      sumOmg += p.probability;
      EXPECT_GE(p.z, -20000.0);
      EXPECT_LE(p.z, -2500.0);
      if (p.seq > 0) {
        // Around the point before it, Rmin..Rmax km along one of the strikes.
        ++triggered;
        const EtasSimPoint& q = list[i - 1];
        EXPECT_EQ(p.seq, q.seq + 1);
        const double dx = p.x - q.x, dy = p.y - q.y, r = std::hypot(dx, dy);
        EXPECT_GE(r, rec.Rmi * 1000 * 0.999) << i;
        EXPECT_LE(r, rec.Rmx * 1000 * 1.001) << i;
        const double a = std::fmod(std::atan2(dy, dx) + 2 * kPi, kPi);
        EXPECT_TRUE(std::fabs(a - kPi / 4) < 1e-6 || std::fabs(a - 3 * kPi / 4) < 1e-6) << a;
      } else {
        EXPECT_TRUE(InsideSomeZone(zones, p)) << i;
      }
    }
    const int n = c.added;
    // Aki's maximum-likelihood b-value of the new magnitudes (the cut at
    // 4.1 units above Mc is negligible), within four standard errors b/sqrt(n).
    const double b = 1 / (std::log(10.0) * excess / n);
    EXPECT_NEAR(b, rec.b, 4 * rec.b / std::sqrt(double(n)));
    // The running-sum rule makes floor(sum of probabilities) events triggered.
    EXPECT_EQ(triggered, int(std::floor(sumOmg)));
    EXPECT_GT(triggered, 0);
    const int total = c.existing + c.added;
    EXPECT_NEAR(rec.fs, 100.0 * (total - triggered) / total, 1e-9);
  }
}

TEST(EtasLayerSimulation, ProbabilitiesOfTheAddedEventsAgainstAHandSum) {
  QZ_ETASPar rec = Defaults();
  rec.Tspan = 10;
  std::vector<EtasSimPoint> list = Catalogue(2);
  list[1].m = 4.0f;
  ASSERT_EQ(SimulateEtasEvents(rec, Zones(rec.p0), list, 3), 5);
  for (std::size_t i = 2; i < 5; ++i) {
    double trig = 0;
    for (std::size_t j = 0; j < i; ++j)
      trig += rec.K0 * std::exp(rec.alfa * (list[j].m - 2.5)) /
              std::pow(double(list[i].t) - list[j].t + rec.c, rec.p);
    // The float times of the list against the double times of the thinning.
    EXPECT_NEAR(list[i].probability, trig / (rec.p0 + trig), 2e-4) << i;
  }
}

TEST(EtasLayerSimulation, RefusedRequestsLeaveTheListAndEmptyZonesStillPlaceEvents) {
  struct Case {
    const char* name;
    void (*edit)(QZ_ETASPar&, std::vector<EtasSourceZone>&, int&);
  } cases[] = {
      {"no zone", [](QZ_ETASPar&, std::vector<EtasSourceZone>& z, int&) { z.clear(); }},
      {"no event asked", [](QZ_ETASPar&, std::vector<EtasSourceZone>&, int& n) { n = 0; }},
      {"above the limit",
       [](QZ_ETASPar&, std::vector<EtasSourceZone>&, int& n) { n = kEtasSimulationLimit; }},
      {"b of 0", [](QZ_ETASPar& r, std::vector<EtasSourceZone>&, int&) { r.b = 0; }},
      {"Rmin above Rmax", [](QZ_ETASPar& r, std::vector<EtasSourceZone>&, int&) { r.Rmi = 600; }},
      {"c of 0", [](QZ_ETASPar& r, std::vector<EtasSourceZone>&, int&) { r.c = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_ETASPar rec = Defaults();
    std::vector<EtasSourceZone> zones = Zones(rec.p0);
    int n = 10;
    c.edit(rec, zones, n);
    std::vector<EtasSimPoint> list = Catalogue(5);
    EXPECT_EQ(SimulateEtasEvents(rec, zones, list, n), 5);
    EXPECT_EQ(list.size(), 5u);
  }
  // No background rate and no event: no time can be drawn.
  QZ_ETASPar quiet = Defaults();
  quiet.p0 = 0;
  std::vector<EtasSimPoint> none;
  EXPECT_EQ(SimulateEtasEvents(quiet, Zones(0.1), none, 10), 0);

  // A span too short for one background event: the points not placed
  // around a predecessor are drawn inside the zones.
  QZ_ETASPar rec = Defaults();
  rec.Tspan = 0;
  const std::vector<EtasSourceZone> zones = Zones(rec.p0);
  std::vector<EtasSimPoint> list;
  ASSERT_EQ(SimulateEtasEvents(rec, zones, list, 40), 40);
  EXPECT_EQ(list[0].seq, 0);  // no predecessor
  for (const EtasSimPoint& p : list)
    if (p.seq == 0) {
      EXPECT_TRUE(InsideSomeZone(zones, p));
    }
}

TEST(EtasLayerSimulation, BranchingCatalogueIsSortedAndFollowsItsGenerations) {
  QZ_ETASPar rec = Defaults();
  const std::vector<EtasSourceZone> zones = Zones(rec.p0);
  std::vector<EtasSimPoint> list(1);  // a point already there stays first
  list[0].t = -1;
  const int count = SimulateCatalogueBranching(rec, zones, list);
  ASSERT_EQ(count, int(list.size()));
  EXPECT_EQ(list[0].t, -1.0f);
  const int background = int(0.1 * 3652);
  int bg = 0, first = 0, mainShocks = 0;
  double expectFirst = 0, varFirst = 0;
  const double T = rec.Tspan, c = rec.c;
  const double nbar = rec.K0 * std::log((T + c) / c);
  for (std::size_t i = 1; i < list.size(); ++i) {
    const EtasSimPoint& p = list[i];
    if (i > 1) {
      EXPECT_GE(p.t, list[i - 1].t);
    }
    EXPECT_GE(p.t, 0.0f);
    EXPECT_LE(p.t, float(T));
    EXPECT_GE(p.m, float(rec.MrefSim));
    if (p.seq == 0) {
      ++bg;
      EXPECT_EQ(p.probability, 0.0f);
      EXPECT_TRUE(InsideSomeZone(zones, p));
      if (p.m == float(rec.Mmax)) ++mainShocks;
      // Its children kept in the span: k of them, each with the Omori-Utsu
      // probability ln((T - t + c)/c) / ln((T + c)/c) of a delay up to T - t.
      const double k = std::floor(std::exp(rec.alfa * (p.m - rec.MrefSim)) * nbar + 0.5);
      if (k >= 1) {
        const double f = std::log((T - p.t + c) / c) / std::log((T + c) / c);
        expectFirst += k * f;
        varFirst += k * f * (1 - f);
      }
    } else {
      EXPECT_EQ(p.probability, 1.0f);
      if (p.seq == 1) ++first;
    }
  }
  EXPECT_EQ(bg, background);
  EXPECT_EQ(mainShocks, 1);
  EXPECT_GT(first, 1000);  // the main event's sequence
  EXPECT_NEAR(first, expectFirst, 5 * std::sqrt(varFirst) + 1);
  EXPECT_LT(list.size(), std::size_t(kEtasBranchingLimit));

  // A supercritical record stops at the catalogue limit.
  QZ_ETASPar wild = Defaults();
  wild.K0 = 0.5;
  std::vector<EtasSimPoint> big;
  EXPECT_EQ(SimulateCatalogueBranching(wild, zones, big), kEtasBranchingLimit);
  EXPECT_TRUE(
      std::is_sorted(big.begin(), big.end(),
                     [](const EtasSimPoint& a, const EtasSimPoint& b) { return a.t < b.t; }));
  // A main magnitude far too large is cut, not overflowed.
  wild = Defaults();
  wild.Mmax = 1500;
  big.clear();
  EXPECT_LE(SimulateCatalogueBranching(wild, zones, big), kEtasBranchingLimit);
  // No span or no rate: nothing.
  for (double span : {0.0, -5.0}) {
    QZ_ETASPar r = Defaults();
    r.Tspan = span;
    std::vector<EtasSimPoint> l;
    EXPECT_EQ(SimulateCatalogueBranching(r, zones, l), 0);
  }
  std::vector<EtasSimPoint> l;
  EXPECT_EQ(SimulateCatalogueBranching(rec, Zones(0), l), 0);
}

// The background catalogue depends on its generator's seed alone: started
// at the same seed it repeats, magnitudes included, whatever other
// simulations drew in between.
TEST(EtasLayerSimulation, BackgroundEventsRepeatFromTheSameSeed) {
  QZ_ETASPar rec = Defaults();
  rec.Tspan = 2000;
  rec.Mmax = 0;  // no main event: every magnitude is drawn
  const std::vector<EtasSourceZone> zones = Zones(rec.p0);
  auto draw = [&](std::uint64_t seed) {
    EtasRandom rng(seed);
    std::vector<EtasSimPoint> list;
    EXPECT_EQ(SimulateBackgroundEvents(rec, zones, list, rng), 200);
    return list;
  };
  const std::vector<EtasSimPoint> a = draw(77);
  // Other draws in between.
  EtasRandom other(3);
  std::vector<float> draws(300);
  SampleGRMagnitudes(draws.data(), 300, 1.0f, 2.0f, other);
  SampleOmoriDelays(draws.data(), 300, 1.1f, 0.05f, 0.0f, 100.0f, other);
  std::vector<EtasSimPoint> more;
  SimulateBackgroundEvents(rec, zones, more, other);
  const std::vector<EtasSimPoint> b = draw(77);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].t, b[i].t) << i;
    EXPECT_EQ(a[i].x, b[i].x) << i;
    EXPECT_EQ(a[i].m, b[i].m) << i;
  }
  const std::vector<EtasSimPoint> c = draw(78);
  int same = 0;
  for (std::size_t i = 0; i < a.size() && i < c.size(); ++i) same += a[i].t == c[i].t;
  EXPECT_LT(same, 5);
  // The magnitudes themselves: truncated Gutenberg-Richter on [Mc, Mc + L],
  // L = log10(n) / b, mean excess 1/(b ln 10) - L 10^(-bL) / (1 - 10^(-bL)).
  const int n = 40000;
  std::vector<float> m(static_cast<std::size_t>(n));
  EtasRandom rng(2024);
  ASSERT_EQ(SampleGRMagnitudes(m.data(), n, 1.0f, 2.0f, rng), n);
  const double L = std::log10(double(n));
  double s = 0;
  int top = 0;
  for (float v : m) {
    ASSERT_GE(v, 2.0f);
    ASSERT_LE(v, float(2.0 + L) + 1e-5f);
    s += v - 2.0;
    top += v > 2.0 + L - 1;  // the top magnitude unit: 9 / (10^L - 1) of them
  }
  const double mean = 1 / std::log(10.0) - L * std::pow(10.0, -L) / (1 - std::pow(10.0, -L));
  EXPECT_NEAR(s / n, mean, 4 * std::sqrt(0.19 / n));
  const double pTop = 9 / (std::pow(10.0, L) - 1);
  EXPECT_NEAR(top, pTop * n, 5 * std::sqrt(pTop * n));
}

// Every simulation run draws from one generator seeded by the run's
// settings: two runs with one seed give identical catalogues, two seeds
// differ, the seed used is kept with the record, and no draw of another
// simulation in between changes a run.
TEST(EtasLayerSimulation, RunsRepeatFromTheirSeed) {
  struct Run {
    const char* kind;
    std::function<std::vector<EtasSimPoint>(QZ_ETASPar&)> run;
  } runs[] = {
      {"added events",
       [](QZ_ETASPar& r) {
         std::vector<EtasSimPoint> l = Catalogue(5);
         SimulateEtasEvents(r, Zones(r.p0), l, 300);
         return l;
       }},
      {"branching",
       [](QZ_ETASPar& r) {
         r.Tspan = 1000;
         std::vector<EtasSimPoint> l;
         SimulateCatalogueBranching(r, Zones(r.p0), l);
         return l;
       }},
  };
  auto same = [](const std::vector<EtasSimPoint>& a, const std::vector<EtasSimPoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].t != b[i].t || a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z ||
          a[i].m != b[i].m)
        return false;
    return true;
  };
  for (const Run& k : runs) {
    SCOPED_TRACE(k.kind);
    QZ_ETASPar r1 = Defaults(), r2 = Defaults(), r3 = Defaults(), r4 = Defaults();
    const std::vector<EtasSimPoint> a = k.run(r1);
    // Another simulation in between.
    QZ_ETASPar other = Defaults();
    other.seed = 99;
    std::vector<double> t(50), m(50);
    SimulateEtasCatalogue(other, 1.0f, 6.0f, t.data(), m.data(), 50);
    const std::vector<EtasSimPoint> b = k.run(r2);
    ASSERT_GT(a.size(), 50u);
    EXPECT_TRUE(same(a, b));
    EXPECT_NE(r1.seedUsed, 0u);
    EXPECT_EQ(r1.seedUsed, r2.seedUsed);
    // Given seeds: the same seed repeats, another differs.
    r3.seed = 11, r4.seed = 12;
    const std::vector<EtasSimPoint> c = k.run(r3), d = k.run(r4);
    EXPECT_EQ(r3.seedUsed, 11u);
    EXPECT_FALSE(same(c, d));
    QZ_ETASPar r5 = Defaults();
    r5.seed = 11;
    EXPECT_TRUE(same(c, k.run(r5)));
  }
  // The temporal catalogue of a record.
  QZ_ETASPar r = Defaults();
  r.seed = 5;
  std::vector<double> t1(200), m1(200), t2(200), m2(200);
  SimulateEtasCatalogue(r, 1.0f, 6.0f, t1.data(), m1.data(), 200);
  SimulateEtasCatalogue(r, 1.0f, 6.0f, t2.data(), m2.data(), 200);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(m1, m2);
  r.seed = 6;
  SimulateEtasCatalogue(r, 1.0f, 6.0f, t2.data(), m2.data(), 200);
  EXPECT_NE(t1, t2);
}
