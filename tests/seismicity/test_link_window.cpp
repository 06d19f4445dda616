// Link-window declustering on small hand-made catalogues: the interaction
// radius and its cap, the look-ahead time, joins and merges of clusters and
// the cluster table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/MultiVar.h"
#include "seismicity/PointProcCluster2000.h"

namespace {
struct Cat {
  std::vector<double> t, x, y, m;
};
}  // namespace

TEST(LinkWindowDeclustering, EdgeCases) {
  struct Case {
    const char* what;
    Cat c;
    std::vector<double> marks;
    int clusters;
  } cases[] = {
      // Radius (10 + 1) 0.011 10^1.2 = 1.9: linked; ties keep the first.
      {"two M3 one day apart", {{0, 1}, {0, 0}, {0, 0}, {3, 3}}, {0, 1}, 1},
      {"two M3 1.8 apart", {{0, 1}, {0, 1.8}, {0, 0}, {3, 3}}, {0, 1}, 1},
      {"two M3 2.0 apart", {{0, 1}, {0, 2.0}, {0, 0}, {3, 3}}, {0, 0}, 0},
      // Radii above 30 are cut to 30.
      {"two M8 40 apart", {{0, 0.5}, {0, 40}, {0, 0}, {8, 8}}, {0, 0}, 0},
      {"two M8 29 apart", {{0, 0.5}, {0, 29}, {0, 0}, {8, 8}}, {0, 1}, 1},
      // Beyond tau_min = 1 from an unclustered event: not linked.
      {"M3 then M3 1.5 days later", {{0, 1.5}, {0, 0}, {0, 0}, {3, 3}}, {0, 0}, 0},
      // The larger later event is the largest: the first is marked.
      {"M3 then M5", {{0, 0.5}, {0, 0}, {0, 0}, {3, 5}}, {1, 0}, 1},
      // Clusters 0 = {0, 3} and 1 = {1, 2}; the M6 of cluster 1 links event 3:
      // merged into cluster 0, whose largest event becomes the M6.
      {"merge",
       {{0, 0.05, 0.1, 0.2}, {20, 0, 0.5, 20.5}, {0, 0, 0, 0}, {3, 3, 6, 3}},
       {1, 1, 0, 1},
       1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    const int n = int(cs.c.t.size());
    QZ_PointProc_Cluster2000 d;
    ASSERT_EQ(d.SetEvents(2451545.0, 86400, cs.c.t.data(), cs.c.x.data(), cs.c.y.data(), nullptr,
                          cs.c.m.data(), n),
              1);
    std::vector<double> out(std::size_t(n), -1);
    QZ_MultiVarObj table;
    ASSERT_EQ(d.Decluster(out.data(), &table), 1);
    EXPECT_EQ(out, cs.marks);
    EXPECT_EQ(d.ClusterCount(), cs.clusters);
    EXPECT_EQ(table.dataRowCount, cs.clusters);
    EXPECT_EQ(table.columnCount, 8);
  }
}

TEST(LinkWindowDeclustering, ClusterTableColumns) {
  // Largest first: fore 0.5; equivalent magnitude log10(sum 10^(1.2 m))/1.2;
  // centroid the mean position; M1 - M2 and T2 - T1.
  Cat c{{10, 10.2, 10.5}, {0, 0.6, 0.3}, {0, 0, 0.3}, {4, 3, 3.5}};
  QZ_PointProc_Cluster2000 d;
  ASSERT_EQ(
      d.SetEvents(2451545.0, 86400, c.t.data(), c.x.data(), c.y.data(), nullptr, c.m.data(), 3), 1);
  EXPECT_FLOAT_EQ(d.Mc, 3.0f);  // the lowest magnitude
  d.xk = 0.5f, d.rfact = 10, d.tauMin = 1, d.tauMax = 10, d.P = 0.95f;
  QZ_MultiVarObj table;
  std::vector<double> out(3);
  ASSERT_EQ(d.Decluster(out.data(), &table), 1);
  ASSERT_EQ(table.dataRowCount, 1);
  double** col = table.GetColumns();
  EXPECT_NEAR(col[0][0], 0.0, 1e-12);  // times after the first event
  EXPECT_NEAR(col[1][0], 0.3, 1e-9);
  EXPECT_NEAR(col[2][0], 0.1, 1e-9);
  const double eq = std::log10(std::pow(10, 4.8) + std::pow(10, 3.6) + std::pow(10, 4.2)) / 1.2;
  EXPECT_NEAR(col[4][0], eq, 1e-5);
  EXPECT_NEAR(col[5][0], 0.5, 1e-6);
  EXPECT_NEAR(col[6][0], 0.5, 1e-6);
  EXPECT_NEAR(col[7][0], 0.5, 1e-6);
  EXPECT_EQ(out, (std::vector<double>{0, 1, 1}));
  EXPECT_EQ(table.header[0],
            "Decluster: xk=0.50, Mc=3.00, tau_mi=1.0, tau_mx=10.0, rfact=10.0, P=0.95");
  EXPECT_EQ(table.header[1].rfind("START_TIME: 2000/01/11", 0), 0u) << table.header[1];
  // Largest last: fore 1.5.
  Cat l{{0, 0.5}, {0, 0}, {0, 0}, {3, 4}};
  ASSERT_EQ(d.SetEvents(0, 86400, l.t.data(), l.x.data(), l.y.data(), nullptr, l.m.data(), 2), 1);
  d.Decluster(out.data(), &table);
  EXPECT_NEAR(table.GetColumns()[5][0], 1.5, 1e-6);
  // One instant: duration 0 uses 0.001 and fore is 0.5.
  Cat s{{0, 0}, {0, 0}, {0, 0}, {3, 3}};
  d.SetEvents(0, 86400, s.t.data(), s.x.data(), s.y.data(), nullptr, s.m.data(), 2);
  d.Decluster(out.data(), &table);
  EXPECT_NEAR(table.GetColumns()[5][0], 0.5, 1e-6);
  // Refused input.
  EXPECT_EQ(d.SetEvents(0, 86400, s.t.data(), s.x.data(), s.y.data(), nullptr, s.m.data(), 0), 0);
}

TEST(LinkWindowDeclustering, LookAheadGrowsWithTheClusterMagnitude) {
  // After an M6 (Mc 2, xk 0.5: dM = 1) a member dt after the main shock
  // looks ahead -ln(0.05) dt = 3 dt: 2.7 days from t = 0.9, then 10 (the cap)
  // from t = 3.5; an event 8 days later is linked, one 12 days later is not.
  for (double gap : {8.0, 12.0}) {
    Cat c{{0, 0.9, 3.5, 3.5 + gap}, {0, 0.3, 0.6, 0.9}, {0, 0, 0, 0}, {6, 3, 3, 3}};
    QZ_PointProc_Cluster2000 d;
    d.SetEvents(0, 86400, c.t.data(), c.x.data(), c.y.data(), nullptr, c.m.data(), 4);
    d.Mc = 2.0f;
    std::vector<double> out(4);
    d.Decluster(out.data(), nullptr);
    EXPECT_EQ(out, (std::vector<double>{0, 1, 1, gap < 10 ? 1.0 : 0.0})) << gap;
  }
}
