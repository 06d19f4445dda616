// The "Run.." row of the simulation layer: a fresh ETAS catalogue, events
// added to it, predictions after the observed events (a second one replaces
// the first), the after-main-event sequence, the rows and time window each
// run updates, the requests that change nothing, and declustering of the
// simulated probabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/DateTime.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"

namespace {

struct SimLayer {
  QZ_GeoProj proj{135, 35};
  QZ_GmapPs_ sim{"", ""};
  SimLayer() { proj.SetRegion(134, 136, 34, 36, 0, 0); }
  // Method and the first value of row 24, then "Run.." item 0.
  int Run(int method, double number, double second = -1) {
    sim.GetOptionRow(23)->value = method;
    sim.OnOptionChanged(23);
    sim.GetOptionRow(24)->value = number;
    if (second >= 0) sim.GetOptionRow(24)->value2 = second;
    sim.GetOptionRow(26)->value = 0;
    return sim.RunOption(&proj, 12, nullptr);
  }
  bool InTimeOrder() const {
    for (std::size_t i = 1; i < sim.events.size(); ++i)
      if (sim.events[i].t < sim.events[i - 1].t) return false;
    return true;
  }
};

}  // namespace

TEST(SimulationLayer, RunCreatesAddsPredictsAndSimulatesAfterAMainEvent) {
  SimLayer s;
  QZ_GmapPs_& sim = s.sim;
  // A fresh catalogue: N events, the window to the day after the last one,
  // the count in row 24, the forced share in row 25, three rows refreshed.
  ASSERT_EQ(s.Run(0, 400), 7);
  ASSERT_EQ(sim.events.size(), 400u);
  EXPECT_TRUE(s.InTimeOrder());
  QZ_DateTime last;
  JulianDayToDateTime(sim.events.back().t + sim.GetStartTime(), last, 0);
  EXPECT_DOUBLE_EQ(sim.header.upper[2],
                   JulianDayOfDate(last.year, last.month, last.day + 1, 0, 0, 0, 0));
  EXPECT_EQ(sim.GetOptionRow(24)->value2, 400);
  EXPECT_GT(sim.etas.fs, 0);
  EXPECT_LE(sim.etas.fs, 100);
  EXPECT_EQ(sim.GetOptionRow(25)->value, sim.etas.fs);
  EXPECT_EQ(sim.refreshRows[0], 24);
  EXPECT_EQ(sim.refreshRows[1], 25);
  EXPECT_EQ(sim.refreshRows[2], 36);
  EXPECT_NEAR(sim.etas.Tspan, 400 / 0.1, 1e-9);
  EXPECT_EQ(sim.drawn.size(), 400u);  // the new window shows them all
  EXPECT_EQ(sim.GetTitle().rfind("Simulated: N=400, t(0.1000, 0.0000)", 0), 0u);
  // The region block of the projection went into the record.
  EXPECT_EQ(sim.etas.region[QZ_GeoProj::kXmax], s.proj.GetRegionF()[QZ_GeoProj::kXmax]);
  // Every event lies in the map box or within Rmax of it.
  const float* g = s.proj.GetRegionF();
  for (const QZ_TimedPoint& e : sim.events) {
    EXPECT_GE(e.x, g[QZ_GeoProj::kXmin] - 500000.0);
    EXPECT_LE(e.x, g[QZ_GeoProj::kXmax] + 500000.0);
  }
  EXPECT_EQ(sim.observedCount, 0);  // a simulated catalogue is not observed

  // Adding: the catalogue stays, 150 events follow it.
  const std::vector<QZ_TimedPoint> first = sim.events;
  ASSERT_EQ(s.Run(1, 150), 7);
  EXPECT_EQ(sim.GetOptionRow(24)->label, "+Number");
  ASSERT_EQ(sim.events.size(), 550u);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(sim.events[i].t, first[i].t);
  EXPECT_GT(sim.events[400].t, first.back().t);
  EXPECT_TRUE(s.InTimeOrder());

  // Predictions: the first one marks the 550 events as observed; a second
  // one replaces the first one's events.
  ASSERT_EQ(s.Run(2, 100), 7);
  EXPECT_EQ(sim.observedCount, 550);
  EXPECT_EQ(sim.events.size(), 650u);
  EXPECT_EQ(sim.etas.Tstart, sim.events[549].t);
  const std::vector<QZ_TimedPoint> observed(sim.events.begin(), sim.events.begin() + 550);
  ASSERT_EQ(s.Run(3, 30), 7);
  ASSERT_EQ(sim.events.size(), 580u);
  for (std::size_t i = 0; i < observed.size(); ++i) EXPECT_EQ(sim.events[i].t, observed[i].t);
  EXPECT_GT(sim.events[550].t, sim.events[549].t);
  EXPECT_EQ(sim.GetOptionRow(24)->value2, 100);  // the Monte-Carlo number stays
  EXPECT_TRUE(s.InTimeOrder());
  // A prediction that cannot run keeps the last one's events.
  const float lastTime = sim.events.back().t;
  EXPECT_EQ(s.Run(2, 0), 0);
  ASSERT_EQ(sim.events.size(), 580u);
  EXPECT_EQ(sim.events.back().t, lastTime);

  // After a main event: the defaults of the row (3652 days, M 7.5), the
  // sequence in time order, the main event among them; the magnitude stays.
  ASSERT_EQ(s.Run(4, 3652), 7);
  EXPECT_EQ(sim.GetOptionRow(24)->label, "Days, Main");
  EXPECT_EQ(sim.GetOptionRow(24)->value2, 7.5);
  EXPECT_GT(sim.events.size(), 1000u);
  EXPECT_TRUE(s.InTimeOrder());
  float top = 0;
  for (const QZ_TimedPoint& e : sim.events) top = std::max(top, e.m);
  EXPECT_EQ(top, 7.5f);
  EXPECT_LE(sim.events.back().t, 3652.0f);
}

TEST(SimulationLayer, RequestsThatCannotRunChangeNothing) {
  SimLayer s;
  QZ_GmapPs_& sim = s.sim;
  // A prediction needs events.
  EXPECT_EQ(s.Run(2, 100), 0);
  EXPECT_TRUE(sim.events.empty());
  ASSERT_EQ(s.Run(0, 50), 7);
  const std::vector<QZ_TimedPoint> kept = sim.events;
  const double window = sim.header.upper[2];
  struct Case {
    const char* name;
    int method;
    double number;
    bool projection;
  } cases[] = {{"no event asked", 0, 0, true},
               {"a negative number", 1, -5, true},
               {"more than a simulation holds", 0, 2e9, true},
               {"no map box for the cells", 0, 50, false},
               {"an after-main span of 0", 4, 0, true},
               {"an unknown method", 7, 50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.GetOptionRow(23)->value = c.method;
    sim.OnOptionChanged(23);
    sim.GetOptionRow(24)->value = c.number;
    EXPECT_EQ(sim.RunOption(c.projection ? &s.proj : nullptr, 12, nullptr), 0);
    ASSERT_EQ(sim.events.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(sim.events[i].t, kept[i].t);
    EXPECT_EQ(sim.header.upper[2], window);
  }
  // A zero background rate cannot start a fresh catalogue.
  sim.GetOptionRow(15)->value = 0;
  EXPECT_EQ(s.Run(0, 50), 0);
  EXPECT_EQ(sim.events.size(), kept.size());
  // A layer with a file has no simulation rows: only Decluster runs.
  QZ_GmapPs_ file("a.ps0", "A");
  file.GetOptionRow(26)->value = 0;
  EXPECT_EQ(file.RunOption(&s.proj, 12, nullptr), 0);
}

TEST(SimulationLayer, DeclusteringKeepsAsManyEventsAsTheProbabilitiesAddUpTo) {
  SimLayer s;
  ASSERT_EQ(s.Run(0, 600), 7);
  double sum = 0;
  for (const QZ_TimedPoint& e : s.sim.events) sum += e.probability;
  s.sim.GetOptionRow(26)->value = 1;
  EXPECT_EQ(s.sim.RunOption(&s.proj, 12, nullptr), 1);
  int ones = 0;
  for (const QZ_TimedPoint& e : s.sim.events) {
    EXPECT_TRUE(e.probability == 0.0f || e.probability == 1.0f);
    ones += e.probability == 1.0f;
  }
  EXPECT_NEAR(ones, sum, 1.0);
  // The simulated forced share counts the events placed as aftershocks,
  // which are as many.
  EXPECT_NEAR(s.sim.etas.fs, 100.0 * (600 - ones) / 600, 100.0 / 600 + 1e-9);
}
