// Space-time correlation: the closed cases (two events, a pair at rMax, the
// main-event filter, one coordinate), the counting against a plain pair loop
// written from the definition with the filters on, the pair table, and the
// pair counts against SciPy (pdist and numpy's histogram2d over the same
// bins; skipped without python3 or SciPy). The point series hands its window
// to the analysis.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "core/Range.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract4D.h"
#include "seismicity/PSdata.h"

extern char** environ;

namespace {
struct Fract4DCatalogue {
  std::vector<double> t, x, y, z, m;
};

Fract4DCatalogue Fract4DRandom(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Fract4DCatalogue c;
  double time = 0;
  for (int i = 0; i < n; ++i) {
    time += -std::log(1 - u(rng)) * 0.25;
    c.t.push_back(time);
    c.x.push_back(30 * u(rng));
    c.y.push_back(30 * u(rng));
    c.z.push_back(-10 * u(rng));
    c.m.push_back(2 + 4 * u(rng));
  }
  return c;
}

// The counting as the definition says it, one main event at a time.
struct Fract4DReference {
  std::vector<std::vector<double>> N;
  std::vector<double> near;
  int mains = 0, others = 0;
};

Fract4DReference Fract4DCount(const QZ_Fract_4D& f, const Fract4DCatalogue& c, int dims) {
  const int n = int(c.t.size());
  Fract4DReference r;
  r.N.assign(std::size_t(f.nT), std::vector<double>(std::size_t(f.nR), 0.0));
  r.near.assign(std::size_t(f.nR), 0.0);
  const float dr = f.rMax / float(f.nR), dt = f.tMax / float(f.nT);
  auto dist = [&](int a, int b) {
    double s = (c.x[a] - c.x[b]) * (c.x[a] - c.x[b]);
    if (dims > 1) s += (c.y[a] - c.y[b]) * (c.y[a] - c.y[b]);
    if (dims > 2) s += (c.z[a] - c.z[b]) * (c.z[a] - c.z[b]);
    return float(std::sqrt(s));
  };
  auto pass = [&](int i, int sign, float mag) {
    return sign == 0 || (sign > 0 ? c.m[i] >= mag : c.m[i] <= mag);
  };
  for (int j = 0; j < n; ++j) {
    r.mains += pass(j, f.mainSign, f.mainMag);
    r.others += pass(j, f.otherSign, f.otherMag);
    if (!pass(j, f.mainSign, f.mainMag)) continue;
    for (int k = 0; k < j; ++k) {
      if (!pass(k, f.otherSign, f.otherMag)) continue;
      const int bin = int(dist(k, j) / dr);
      if (bin < f.nR) r.near[std::size_t(bin)] += 1;
    }
    for (int i = j + 1; i < n; ++i) {
      if (!pass(i, f.otherSign, f.otherMag)) continue;
      const int bin = int(dist(i, j) / dr);
      if (bin >= f.nR) continue;
      r.near[std::size_t(bin)] += 1;
      const int d = int((c.t[i] - c.t[j]) / dt);
      if (d < f.nT) r.N[std::size_t(d)][std::size_t(bin)] += 1;
    }
  }
  const double T = c.t[std::size_t(n - 1)] - c.t[0];
  for (auto& row : r.N)
    for (double& v : row) v /= double(dt) * n;
  for (double& v : r.near) v /= n * T;
  return r;
}

int Fract4DRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
}  // namespace

TEST(Fract4D, TwoEventsFillOneBinEach) {
  // The second event 1.5 dr away and 0.5 dt later.
  const double t[] = {0.0, 1.25}, x[] = {0.0, 1.875}, y[] = {0.0, 0.0}, m[] = {3, 3};
  QZ_Fract_4D f(2, t, m, x, y, nullptr);
  ASSERT_TRUE(f.HasPairTable());
  EXPECT_EQ(f.dims, 2);
  ASSERT_EQ(f.Compute(), 1);
  const double dt = 2.5, T = 1.25;
  for (int a = 0; a < f.nT; ++a)
    for (int b = 0; b < f.nR; ++b)
      EXPECT_DOUBLE_EQ(f.GetN()[a][b], a == 0 && b == 1 ? 1 / (2 * dt) : 0.0) << a << " " << b;
  for (int b = 0; b < f.nR; ++b)
    EXPECT_DOUBLE_EQ(f.GetNrMeanValues()[b], b == 1 ? 2 / (2 * T) : 0.0) << b;
  EXPECT_FLOAT_EQ(f.Pair(0, 1), 1.25f);
  EXPECT_FLOAT_EQ(f.Pair(1, 0), 1.875f);
  EXPECT_EQ(f.Pair(0, 0), 0.0f);
  EXPECT_EQ(f.mainCount, 2);
  EXPECT_EQ(f.GetNGrid()->name, "N(r,t)");
  EXPECT_EQ(f.GetR()->unit, "km");
}

TEST(Fract4D, EdgesFiltersAndOneCoordinate) {
  // A later event exactly at rMax lies outside the grid; one coordinate
  // uses |x_j - x_i|.
  {
    const double t[] = {0, 1}, x[] = {0, -25};
    QZ_Fract_4D f(2, t, nullptr, x, nullptr, nullptr);
    EXPECT_EQ(f.dims, 1);
    ASSERT_EQ(f.Compute(), 1);
    double sum = 0;
    for (int a = 0; a < f.nT; ++a)
      for (int b = 0; b < f.nR; ++b) sum += f.GetN()[a][b];
    for (int b = 0; b < f.nR; ++b) sum += f.GetNrMeanValues()[b];
    EXPECT_EQ(sum, 0.0);
    EXPECT_FLOAT_EQ(f.Pair(1, 0), 25.0f);
  }
  // Only magnitude 5.0 or more acts as main event.
  const double t[] = {0, 1, 2, 3}, x[] = {0, 1, 2, 3}, m[] = {4.9, 5.0, 6.0, 3.0};
  QZ_Fract_4D f(4, t, m, x, nullptr, nullptr);
  f.mainSign = 1;
  f.mainMag = 5.0f;
  ASSERT_EQ(f.Compute(), 1);
  EXPECT_EQ(f.mainCount, 2);
  EXPECT_EQ(f.otherCount, 4);
  // Main events 1 and 2: later events 2, 3 and 3, all within the first
  // delay bin, at distances 1, 2 and 1 (bins 0, 1 and 0).
  EXPECT_DOUBLE_EQ(f.GetN()[0][0] * 2.5 * 4, 2.0);
  EXPECT_DOUBLE_EQ(f.GetN()[0][1] * 2.5 * 4, 1.0);
  // Without a pair table nothing is counted and nothing changes.
  QZ_Fract_4D empty;
  EXPECT_EQ(empty.Compute(), 0);
  EXPECT_FALSE(empty.HasNGrid());
  EXPECT_EQ(empty.SetData(3, t, m, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(empty.HasPairTable());
  // A span of no time has no rate (no division by zero).
  const double same[] = {1, 1};
  QZ_Fract_4D zero(2, same, nullptr, x, nullptr, nullptr);
  ASSERT_EQ(zero.Compute(), 1);
  for (int b = 0; b < zero.nR; ++b) EXPECT_TRUE(std::isfinite(zero.GetNrMeanValues()[b]));
  for (int a = 0; a < zero.nT; ++a) EXPECT_TRUE(std::isfinite(zero.GetRValues()[a]));
}

TEST(Fract4D, CountsMatchThePlainPairLoop) {
  const Fract4DCatalogue c = Fract4DRandom(700, 11);
  struct Case {
    int dims, mainSign, otherSign, nR, nT;
    float mainMag, otherMag, rMax, tMax;
  };
  const Case cases[] = {{3, 0, 0, 20, 20, 0, 0, 25, 50},
                        {2, 1, -1, 33, 17, 4.5f, 5.0f, 12, 30},
                        {1, -1, 1, 50, 50, 3.0f, 2.5f, 8, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dims);
    QZ_Fract_4D f;
    ASSERT_EQ(f.SetData(int(c.t.size()), c.t.data(), c.m.data(), c.x.data(),
                        k.dims > 1 ? c.y.data() : nullptr, k.dims > 2 ? c.z.data() : nullptr),
              1);
    f.mainSign = k.mainSign, f.otherSign = k.otherSign, f.mainMag = k.mainMag;
    f.otherMag = k.otherMag, f.nR = k.nR, f.nT = k.nT, f.rMax = k.rMax, f.tMax = k.tMax;
    ASSERT_EQ(f.Compute(), 1);
    const Fract4DReference r = Fract4DCount(f, c, k.dims);
    EXPECT_EQ(f.mainCount, r.mains);
    EXPECT_EQ(f.otherCount, r.others);
    const double dr = double(k.rMax / float(k.nR));
    double S = 0;
    for (int b = 0; b < k.nR; ++b) {
      EXPECT_NEAR(f.GetNrMeanValues()[b], r.near[std::size_t(b)], 1e-12);
      S += dr * r.near[std::size_t(b)];
    }
    double total = 0;
    for (int a = 0; a < k.nT; ++a) {
      double sum = 0;
      for (int b = 0; b < k.nR; ++b) {
        EXPECT_NEAR(f.GetN()[a][b], r.N[std::size_t(a)][std::size_t(b)], 1e-12);
        sum += dr * r.N[std::size_t(a)][std::size_t(b)];
      }
      total += sum;
      EXPECT_NEAR(f.GetNtSumValues()[a], sum, 1e-12);
      double R = 0;
      for (int b = 0; b < k.nR; ++b) {
        const double C = r.N[std::size_t(a)][std::size_t(b)] - r.near[std::size_t(b)];
        EXPECT_NEAR(f.GetC()[a][b], C, 1e-12);
        if (sum != S) {
          EXPECT_NEAR(f.GetG()[a][b], C / (sum - S), 1e-9 * (1 + std::fabs(C / (sum - S))));
          R += dr * dr * b * C / (sum - S);
        }
      }
      EXPECT_NEAR(f.GetRValues()[a], R, 1e-9 * (1 + std::fabs(R)));
    }
    EXPECT_GT(total, 0);
    // The result variables span their tables.
    EXPECT_EQ(f.GetNGrid()->nx, k.nT);
    EXPECT_EQ(f.GetNGrid()->ny, k.nR);
    EXPECT_EQ(f.GetNrMean()->count, k.nR);
    EXPECT_LE(f.GetNGrid()->vmin, f.GetNGrid()->vmax);
  }
}

TEST(Fract4D, PairCountsMatchScipy) {
  const Fract4DCatalogue c = Fract4DRandom(500, 5);
  const auto dir =
      std::filesystem::temp_directory_path() / ("fract4d_scipy_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "events.txt").string(), out = (dir / "counts.txt").string(),
                    script = (dir / "count.py").string();
  {
    std::ofstream s(script);
    s << R"(import sys
try:
    import numpy as np
    from scipy.spatial.distance import pdist
    from scipy.spatial import cKDTree
except ImportError:
    sys.exit(77)
a = np.loadtxt(sys.argv[1])
t, p = a[:, 0], a[:, 1:4]
rmax, tmax, nr, nt = 25.0, 50.0, 20, 20
iu = np.triu_indices(len(t), 1)
d = pdist(p)
dly = t[iu[1]] - t[iu[0]]
h, _, _ = np.histogram2d(dly, d, bins=[np.linspace(0, tmax, nt + 1), np.linspace(0, rmax, nr + 1)])
tree = cKDTree(p)
cum = tree.count_neighbors(tree, np.arange(1, nr + 1) * rmax / nr) - len(t)
with open(sys.argv[2], "w") as f:
    f.write(" ".join(str(int(v)) for v in h.ravel()) + "\n")
    f.write(" ".join(str(int(v)) for v in cum) + "\n")
)";
    std::ofstream e(in);
    e.precision(17);
    for (std::size_t i = 0; i < c.t.size(); ++i)
      e << c.t[i] << ' ' << c.x[i] << ' ' << c.y[i] << ' ' << c.z[i] << '\n';
  }
  int rc = Fract4DRun({"/usr/bin/python3", script, in, out});
  if (rc != 0) rc = Fract4DRun({"python3", script, in, out});
  if (rc == 77 || rc < 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python3 with SciPy is not installed";
  }
  ASSERT_EQ(rc, 0);
  std::ifstream r(out);
  std::vector<double> grid(400), cum(20);
  for (double& v : grid) r >> v;
  for (double& v : cum) r >> v;
  ASSERT_TRUE(r);
  std::filesystem::remove_all(dir);

  QZ_Fract_4D f(int(c.t.size()), c.t.data(), nullptr, c.x.data(), c.y.data(), c.z.data());
  ASSERT_EQ(f.Compute(), 1);
  const int n = int(c.t.size());
  const double T = c.t.back() - c.t.front();
  // Pairs per bin (float distances may move a pair across an edge only
  // where a distance lies within single precision of it).
  double off = 0;
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b)
      off += std::fabs(f.GetN()[a][b] * 2.5 * n - grid[std::size_t(a * 20 + b)]);
  EXPECT_LE(off, 2.0);
  // Every ordered pair within the edge distances (cKDTree counts ordered
  // pairs and the points themselves).
  double running = 0, offCum = 0;
  for (int b = 0; b < 20; ++b) {
    running += f.GetNrMeanValues()[b] * n * T;
    offCum += std::fabs(running - cum[std::size_t(b)]);
  }
  EXPECT_LE(offCum, 4.0);
  EXPECT_GT(running, 1000);
}

TEST(Fract4D, SeriesHandsItsWindow) {
  const Fract4DCatalogue c = Fract4DRandom(60, 3);
  std::vector<QZ_PsEvent> ev(c.t.size());
  for (std::size_t i = 0; i < ev.size(); ++i) {
    ev[i].x = c.x[i], ev[i].y = c.y[i], ev[i].z = c.z[i];
    ev[i].time = float(c.t[i]);
    ev[i].magnitude = float(c.m[i]);
  }
  QZ_PSdata s;
  s.LoadEvents(ev, 2450000.0, 0, "test", "km", "day");
  ASSERT_NE(s.GetFract4D(), nullptr);
  EXPECT_FALSE(s.GetFract4D()->HasNGrid());
  EXPECT_EQ(s.GetFract4D()->timeUnit, "day");
  EXPECT_EQ(s.Fractal4D(1, 5, 12, 3), 0) << "ten rows or fewer";
  ASSERT_EQ(s.Fractal4D(1, 10, 49, 2), 1);
  EXPECT_EQ(s.GetFract4D()->n, 40);
  EXPECT_EQ(s.GetFract4D()->dims, 2);
  EXPECT_TRUE(s.GetFract4D()->HasNGrid());
  ASSERT_EQ(s.Fractal4D(1, 0, 0, 3), 1);
  EXPECT_EQ(s.GetFract4D()->n, s.GetRowCount());
  EXPECT_EQ(s.Fractal4D(0, 0, 0, 3), 1);
  // A new load lets the old columns go.
  s.LoadEvents(ev, 2450000.0, 0, "again", "km", "day");
  EXPECT_FALSE(s.GetFract4D()->HasPairTable());
  EXPECT_EQ(s.Fractal4D(0, 0, 0, 3), 0);
}

TEST(Fract4DDistances, EdgesDelaysAndTheRandomisedCounts) {
  // Events 0 and 1 at one time, 2 later; distances 2 (0-1), 2.5 (0-2), 9
  // (1-2) on edges 1, 2, 3, 4.
  const double t[] = {0, 0, 3}, x[] = {0, 2, -2.5};
  QZ_Fract_4D f(3, t, nullptr, x, nullptr, nullptr);
  QZ_MultiVarObj table;
  EXPECT_EQ(f.DistanceDistribution(&table, 0, "1, 1, +=1", 0), 0) << "one edge makes no bin";
  ASSERT_EQ(f.DistanceDistribution(&table, 0, "1, 4, +=1", 0), 1);
  ASSERT_EQ(table.dataRowCount, 3);
  ASSERT_EQ(table.columnCount, 5);
  EXPECT_EQ(table.GetVariables()[0].GetName(), "Distance");
  EXPECT_EQ(table.GetVariables()[4].GetName(), "n_F");
  EXPECT_DOUBLE_EQ(table.Column(0)[0], 1.5);
  // maxDelay 0: only the pair at one time, at the inner edge 2: bin 1.
  EXPECT_EQ(table.Column(1)[0], 0.0);
  EXPECT_EQ(table.Column(1)[1], 1.0);
  EXPECT_EQ(table.Column(1)[2], 0.0);
  EXPECT_EQ(table.headerCount, 4);
  EXPECT_EQ(table.header[0], "Main events: all, Time_delay=0");
  // Every delay: the pair at 2.5 too (bin 1); the one at 9 lies beyond the
  // last edge.
  ASSERT_EQ(f.DistanceDistribution(&table, 10, "1, 4, +=1", 0), 1);
  EXPECT_EQ(table.Column(1)[1], 2.0);
  // The mean by delay puts the pair at the inner edge into bin 0.
  ASSERT_EQ(f.MeanDistanceByDelay(&table, "0, 10, +=10", "1, 4, +=1"), 1);
  ASSERT_EQ(table.dataRowCount, 1) << "two delay values make one row";
  EXPECT_EQ(table.columnCount, 2);
  EXPECT_DOUBLE_EQ(table.Column(0)[0], 0.0);
  EXPECT_DOUBLE_EQ(table.Column(1)[0], 1.5);
  EXPECT_EQ(table.header[0], "Main events: all");
  ASSERT_EQ(f.MeanDistanceByDelay(&table, "0, 20, +=10", "1, 4, +=1"), 1);
  EXPECT_DOUBLE_EQ(table.Column(1)[1], 2.0) << "bins 0 and 1 of width 1";

  // Randomised times: every pair counts once per set whatever the draw, as
  // long as it falls within maxDelay (the whole span here); a pair drawn at
  // one time (the uniform draws have 15 bits) counts from both ends.
  const Fract4DCatalogue c = Fract4DRandom(200, 8);
  QZ_Fract_4D g(200, c.t.data(), c.m.data(), c.x.data(), c.y.data(), nullptr);
  const double span = c.t.back() - c.t.front();
  ASSERT_EQ(g.DistanceDistribution(&table, float(span) + 1, "0.5, 60, *=1.5", 3), 1);
  double observed = 0, random = 0;
  for (int k = 0; k < table.dataRowCount; ++k) {
    const double w = [&] {
      QZ_Range r("0.5, 60, *=1.5", 500);
      return r.values[std::size_t(k + 1)] - r.values[std::size_t(k)];
    }();
    observed += table.Column(1)[k] * w;
    random += table.Column(2)[k] * w;
    EXPECT_NEAR(table.Column(3)[k], table.Column(1)[k] - table.Column(2)[k], 1e-12);
  }
  EXPECT_GE(random, observed - 1e-9 * observed);
  EXPECT_LE(random, observed * 1.001);
  EXPECT_GT(observed, 15000);
}

TEST(Fract4DDistances, DeclusteredMeansSplitThePairs) {
  const Fract4DCatalogue c = Fract4DRandom(150, 4);
  QZ_Fract_4D f(150, c.t.data(), c.m.data(), c.x.data(), c.y.data(), c.z.data());
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  QZ_MultiVarObj plain, split;
  // Two events and next to no background: the later one is triggered by
  // the earlier, so the bare mean is the total one.
  {
    const double t2[] = {0, 1}, x2[] = {0, 3}, m2[] = {5, 4};
    QZ_Fract_4D two(2, t2, m2, x2, nullptr, nullptr);
    model.rec.p0 = 1e-12;
    model.rec.K0 = 10;
    ASSERT_EQ(two.MeanDistanceByDelayDeclustered(&split, "1, 4, +=1", "1, 8, +=1", model), 1);
    ASSERT_EQ(split.columnCount, 4);
    EXPECT_EQ(split.GetVariables()[2].GetName(), "<r>_Bare");
    for (int w = 0; w < split.dataRowCount; ++w) {
      EXPECT_DOUBLE_EQ(split.Column(1)[w], 2.5);  // the pair at the edge 3: bin [2, 3]
      EXPECT_NEAR(split.Column(2)[w], 2.5, 1e-6);
    }
  }
  // The total is the plain mean by delay.
  ASSERT_EQ(f.MeanDistanceByDelay(&plain, "1, 20, *=2", "0.5, 60, *=1.5"), 1);
  ASSERT_EQ(f.MeanDistanceByDelayDeclustered(&split, "1, 20, *=2", "0.5, 60, *=1.5", model), 1);
  ASSERT_EQ(split.dataRowCount, plain.dataRowCount);
  for (int w = 0; w < split.dataRowCount; ++w)
    EXPECT_DOUBLE_EQ(split.Column(1)[w], plain.Column(1)[w]);
  // A background of its own: each pair splits into its two histograms, so
  // the total mean lies between the bare and the background one.
  model.rec.p0 = 5;
  model.rec.K0 = 0.05;
  ASSERT_EQ(f.MeanDistanceByDelayDeclustered(&split, "1, 20, *=2", "0.5, 60, *=1.5", model), 1);
  const int last = split.dataRowCount - 1;
  const double tot = split.Column(1)[last], bare = split.Column(2)[last],
               bg = split.Column(3)[last];
  EXPECT_LE(std::min(bare, bg), tot + 1e-9);
  EXPECT_GE(std::max(bare, bg), tot - 1e-9);
}
