// Correlation dimensions against sets of known dimension (Grassberger and
// Procaccia 1983): points on a line (1), in a square (2), on the
// middle-thirds Cantor set (ln 2 / ln 3); the grid's edge cases; natural
// time against its closed forms (Varotsos et al. 2011); the Allan factor of
// Poisson and periodic catalogues (Lowen and Teich 1995); the inter-event
// histogram's bin edges.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "platform/JobControl.h"
#include "seismicity/Fract.h"
#include "seismicity/NaturalTime.h"

namespace {

double FractTestDimension(QZ_Fract& f, float lo, float hi, int q = 2) {
  QZ_LineFit fit;
  EXPECT_EQ(f.FitDimension(lo, hi, q, &fit), 1);
  return fit.b;
}

std::vector<double> FractTestCantor(int level) {
  std::vector<double> pts{0.0};
  double scale = 1;
  for (int l = 0; l < level; ++l) {
    scale /= 3;
    std::vector<double> next;
    for (double p : pts) next.push_back(p), next.push_back(p + 2 * scale);
    pts.swap(next);
  }
  return pts;
}

}  // namespace

TEST(Fract, DimensionsOfLinePlaneAndCantorSet) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  struct Case {
    const char* name;
    int dims;  // 1 a line in space, 2 a square, 0 the Cantor set in time
    double expected, tolerance;
    float lo, hi;
  } cases[] = {
      {"line", 1, 1.0, 0.05, 0.002f, 0.05f},
      {"square", 2, 2.0, 0.1, 0.005f, 0.05f},
      {"cantor", 0, std::log(2.0) / std::log(3.0), 0.03, 2e-5f, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dims == 0) {
      QZ_Fract_1D f;
      const std::vector<double> t = FractTestCantor(12);
      f.SetData(t.data(), int(t.size()));
      f.SetParams(1e-6f, 1.0f, 60, 2, 16);
      ASSERT_TRUE(f.HasResult());
      EXPECT_NEAR(FractTestDimension(f, c.lo, c.hi), c.expected, c.tolerance);
      continue;
    }
    const int n = 3000;
    std::vector<double> x(n), y(n), z(n);
    for (int i = 0; i < n; ++i) {
      x[i] = u(rng);
      y[i] = c.dims == 2 ? u(rng) : 0.5 * x[i];
      z[i] = c.dims == 2 ? 7.0 : -0.25 * x[i];
    }
    QZ_Fract_3D f;
    f.SetData(x.data(), y.data(), z.data(), n);
    ASSERT_EQ(f.SetParams(1e-4f, 10.0f, 50, 2, 16), 1);
    EXPECT_NEAR(FractTestDimension(f, c.lo, c.hi), c.expected, c.tolerance);
    // Horizontal only: the plane's constant depth changes nothing.
    if (c.dims == 2) {
      f.horizontalOnly = 1;
      f.Compute();
      EXPECT_NEAR(FractTestDimension(f, c.lo, c.hi), c.expected, c.tolerance);
    }
  }
}

TEST(Fract, GridEdgeCases) {
  // Two events closer than rMin, and N events at one time: C_q = 1/2 in
  // every bin for every order.
  for (int n : {2, 7}) {
    std::vector<double> t(std::size_t(n), 5.0);
    if (n == 2) t[1] = 5.0 + 1e-6;
    QZ_Fract_1D f;
    f.SetData(t.data(), n);
    ASSERT_EQ(f.SetParams(0.001f, 1000.0f, 50, 2, 16), 1);
    if (n == 2) {
      for (int q : {2, 3, 16})
        for (int k : {0, 25, 49})
          EXPECT_NEAR(f.LogC(q, k), std::log10(std::pow(0.5, 1.0 / (q - 1))), 1e-9);
    } else {
      for (int k : {0, 49}) EXPECT_NEAR(f.LogC(2, k), std::log10(0.5), 1e-9);
    }
    EXPECT_EQ(f.firstValid, 0);
    EXPECT_EQ(f.lastValid, 49);
  }
  // The grid: rMin .. one step short of rMax; a fit over three bins or an
  // order outside qMin..qMax is refused with a cleared record.
  std::vector<double> t(100);
  for (int i = 0; i < 100; ++i) t[i] = i;
  QZ_Fract_1D f;
  f.SetData(t.data(), 100);
  f.SetParams(1.0f, 1000.0f, 30, 2, 5);
  EXPECT_NEAR(f.r[0], 1.0, 1e-6);
  EXPECT_NEAR(f.logR[29], 3.0 - 0.1, 1e-6);
  QZ_LineFit fit;
  fit.b = 9;
  EXPECT_EQ(f.FitDimension(1.0f, 2.2f, 2, &fit), 0);  // bins 2 .. 2.0: three
  EXPECT_EQ(fit.b, 0);
  EXPECT_EQ(f.FitDimension(1.0f, 100.0f, 6, &fit), 0);
  EXPECT_EQ(f.FitDimension(1.0f, 50.0f, 2, &fit), 1);
  EXPECT_NEAR(fit.b, 1.0, 0.1);  // an evenly spaced series is a line
  // A grid that cannot be made is refused.
  EXPECT_EQ(f.SetParams(0.0f, 1.0f, 30, 2, 5), 0);
  EXPECT_FALSE(f.HasResult());
}

TEST(NaturalTime, ClosedForms) {
  QZ_NaturalTime nt;
  QZ_NaturalTime::Result r;
  EXPECT_FALSE(nt.Compute(r));
  // One event: kappa1 = S = 0 and |Phi|^2 = 1 everywhere.
  const double one = 4.0;
  nt.SetMagnitudes(&one, 1);
  ASSERT_TRUE(nt.Compute(r));
  EXPECT_NEAR(r.kappa1, 0, 1e-15);
  EXPECT_NEAR(r.entropy, 0, 1e-15);
  for (double p : r.power) EXPECT_NEAR(p, 1.0, 1e-12);
  // Equal magnitudes: kappa1 = (N^2 - 1) / (12 N^2), also for large M.
  for (int n : {2, 10, 1000}) {
    std::vector<double> m(std::size_t(n), 9.0);
    nt.SetMagnitudes(m.data(), n);
    ASSERT_TRUE(nt.Compute(r));
    EXPECT_NEAR(r.kappa1, (double(n) * n - 1) / (12.0 * n * n), 1e-12) << n;
    EXPECT_NEAR(r.power[0], 1.0, 1e-12);
  }
  // The critical state: energies growing as chi^a with a chosen so that
  // kappa1 = (a + 1) / ((a + 3)(a + 2)^2) = 0.070; the spectrum then
  // follows the critical curve 1 - 0.07 w^2 at small w.
  double lo = 0, hi = 1;
  for (int it = 0; it < 60; ++it) {
    const double a = 0.5 * (lo + hi);
    ((a + 1) / ((a + 3) * (a + 2) * (a + 2)) > 0.070 ? lo : hi) = a;
  }
  const double a = lo;
  const int n = 20000;
  std::vector<double> m(n);
  for (int k = 0; k < n; ++k) m[k] = a * std::log10((k + 1.0) / n) / 1.5 + 3;
  nt.SetMagnitudes(m.data(), n);
  ASSERT_TRUE(nt.Compute(r));
  EXPECT_NEAR(r.kappa1, 0.070, 5e-4);
  for (int i = 0; i <= 40; ++i)  // w up to 1
    EXPECT_NEAR(r.power[i], 1 - 0.07 * r.omega[i] * r.omega[i], 3e-3) << r.omega[i];
}

TEST(InterEvent, AllanFactorOfPoissonAndPeriodicCatalogues) {
  // Poisson: AF near 1 at every counting time; one event per unit time:
  // AF = 0 at whole multiples of the period.
  std::mt19937_64 rng(3);
  std::exponential_distribution<double> gap(1.0);
  std::vector<double> poisson(20000), periodic(20000);
  double t = 0;
  for (int i = 0; i < 20000; ++i) poisson[i] = (t += gap(rng)), periodic[i] = i + 0.5;
  QZ_MultiVarObj table;
  QZ_Fract_1D f;
  f.SetData(poisson.data(), 20000);
  ASSERT_EQ(f.AllanFactor(poisson.data(), nullptr, 20000, &table, "1, 100, *=2"), 1);
  ASSERT_GE(table.dataRowCount, 5);
  for (int w = 0; w < table.dataRowCount; ++w)
    EXPECT_NEAR(table.GetColumns()[1][w], 1.0, 0.25) << table.GetColumns()[0][w];
  f.SetData(periodic.data(), 20000);
  // Counting times 2, 4, .. 16 (midpoints of 1, 3, .. 17): whole multiples.
  ASSERT_EQ(f.AllanFactor(periodic.data(), nullptr, 20000, &table, "1, 17, +=2"), 1);
  for (int w = 0; w < 8; ++w) EXPECT_NEAR(table.GetColumns()[1][w], 0.0, 1e-12);
  // Negative times count from the first event, not out of the array.
  std::vector<double> shifted = periodic;
  for (double& x : shifted) x -= 100000;
  f.SetData(shifted.data(), 20000);
  ASSERT_EQ(f.AllanFactor(shifted.data(), nullptr, 20000, &table, "1, 17, +=2"), 1);
  for (int w = 0; w < 8; ++w) EXPECT_NEAR(table.GetColumns()[1][w], 0.0, 1e-12);
  // Unordered times and too short ranges are refused, the table kept.
  std::vector<double> bad{3, 1, 2};
  f.SetData(bad.data(), 3);
  EXPECT_EQ(f.AllanFactor(bad.data(), nullptr, 3, &table, "1, 17, +=2"), 0);
  EXPECT_EQ(f.AllanFactor(periodic.data(), nullptr, 20000, &table, "1"), 0);
}

TEST(InterEvent, HistogramEdgesAndGammaLaw) {
  // Intervals 1, 2, 2, 3, 10: an interval on the first edge is left out,
  // one on an inner edge falls below it, one above the last edge is out.
  const double t[] = {0, 1, 3, 5, 8, 18};
  const std::vector<double> edges{1, 2, 3, 4};
  std::vector<double> counts(3, 0.0);
  QZ_Fract_1D::CountIntervals(t, 6, edges, counts);
  EXPECT_EQ(counts[0], 2);  // the two intervals of 2
  EXPECT_EQ(counts[1], 1);  // 3
  EXPECT_EQ(counts[2], 0);
  // Poisson intervals: the moments of the normalised time are those of an
  // exponential law (mean 1, variance 1), the Gamma law's shape near 1.
  std::mt19937_64 rng(9);
  std::exponential_distribution<double> gap(2.0);
  std::vector<double> times(50000);
  double s = 0;
  for (double& x : times) x = (s += gap(rng));
  std::vector<double> mag(times.size(), 3.0);
  QZ_MultiVarObj table;
  QZ_Fract_1D f;
  ASSERT_EQ(f.InterEventTimePdf(times.data(), mag.data(), int(times.size()), &table,
                                "0.0001, 10, *=1.2", nullptr),
            1);
  EXPECT_EQ(table.columnCount, 6);
  const std::string& h = table.header[0];
  const std::size_t at = h.find("E{t}=");
  ASSERT_NE(at, std::string::npos) << h;
  EXPECT_NEAR(std::stod(h.substr(at + 5)), 1.0, 0.03) << h;
  const std::size_t var = h.find("Var{t}=");
  ASSERT_NE(var, std::string::npos) << h;
  EXPECT_NEAR(std::stod(h.substr(var + 7)), 1.0, 0.1) << h;
  EXPECT_NE(table.header[3].find("not simulated"), std::string::npos);
}

TEST(Fract, BinnedPairLoopCountsAsTheDirectSum) {
  // The integrals of the binned loop against the sums written out: n_i(k)
  // the later events with (single-precision) d^2 <= r_k^2, for a coarse
  // grid (bins found by one look each side) and a fine one.
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  const int n = 300;
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) x[i] = u(rng), y[i] = u(rng), z[i] = -u(rng);
  for (int bins : {20, 2000}) {
    QZ_Fract_3D f;
    f.SetData(x.data(), y.data(), z.data(), n);
    ASSERT_EQ(f.SetParams(0.05f, 20.0f, bins, 2, 6), 1);
    for (int k = 0; k < bins; k += bins / 10) {
      const float r2 = float(f.r2[k]);
      double s2 = 0, s4 = 0;
      for (int i = 0; i + 1 < n; ++i) {
        int c = 0;
        for (int j = i + 1; j < n; ++j) {
          const float dx = float(x[i]) - float(x[j]), dy = float(y[i]) - float(y[j]),
                      dz = float(z[i]) - float(z[j]);
          c += dx * dx + dy * dy + dz * dz <= r2;
        }
        const double p = double(c) / (n - 1);
        s2 += p, s4 += p * p * p;
      }
      const double c2 = s2 / n, c4 = std::cbrt(s4 / n);
      EXPECT_NEAR(f.LogC(2, k), c2 > 0 ? std::log10(c2) : -20, 1e-9) << bins << " " << k;
      EXPECT_NEAR(f.LogC(4, k), c4 > 0 ? std::log10(c4) : -20, 1e-9) << bins << " " << k;
    }
  }
}

TEST(Fract, TimesOutOfOrderCountTheSamePairs) {
  // Order 2 counts every pair once whatever the order: the walk over
  // ordered times and the pair loop over shuffled ones agree.
  std::mt19937_64 rng(4);
  std::exponential_distribution<double> gap(1.0);
  std::vector<double> t(400);
  double s = 0;
  for (double& v : t) v = (s += gap(rng));
  std::vector<double> shuffled = t;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  QZ_Fract_1D a, b;
  a.SetData(t.data(), 400);
  b.SetData(shuffled.data(), 400);
  ASSERT_EQ(a.SetParams(0.01f, 100.0f, 40, 2, 4), 1);
  ASSERT_EQ(b.SetParams(0.01f, 100.0f, 40, 2, 4), 1);
  for (int k = 0; k < 40; ++k) EXPECT_NEAR(a.LogC(2, k), b.LogC(2, k), 1e-9) << k;
}

TEST(Fract, PairCountsAtEveryBinForEveryKindAndLength) {
  // Every bin's count against the pairs counted one by one: hypocentres,
  // epicentres and unordered times; lengths that leave every remainder of
  // the loop's groups of pairs; times placed on the grid's own radii (squared
  // distances at the bin edges, where a guess must be put right). Order 2
  // is the pair count itself, order 3 the sum of squared per-event counts.
  struct Case {
    int kind;  // 0 hypocentres, 1 epicentres, 2 unordered times
    int n, bins;
  };
  const Case cases[] = {{0, 301, 50}, {0, 37, 20}, {1, 130, 50}, {2, 259, 50},
                        {2, 23, 2000}, {0, 17, 2000}};
  for (const Case& c : cases) {
    std::mt19937_64 rng(std::uint64_t(c.n) * 7 + c.kind);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    std::vector<double> x(c.n), y(c.n), z(c.n);
    for (int i = 0; i < c.n; ++i) x[i] = u(rng), y[i] = u(rng), z[i] = -u(rng);
    std::unique_ptr<QZ_Fract> f;
    if (c.kind == 2) {
      // Half the times at 0 or on the radii of the grid, shuffled.
      QZ_Fract_3D grid;
      grid.SetData(x.data(), y.data(), z.data(), 2);
      grid.SetParams(0.05f, 20.0f, c.bins, 2, 3);
      for (int i = 0; i < c.n; i += 2)
        x[i] = i % 4 == 0 ? 0.0 : grid.r[std::size_t((i / 4) % c.bins)];
      std::shuffle(x.begin(), x.end(), rng);
      auto t = std::make_unique<QZ_Fract_1D>();
      t->SetData(x.data(), c.n);
      f = std::move(t);
    } else {
      auto h = std::make_unique<QZ_Fract_3D>();
      h->horizontalOnly = c.kind == 1;
      h->SetData(x.data(), y.data(), z.data(), c.n);
      f = std::move(h);
    }
    ASSERT_EQ(f->SetParams(0.05f, 20.0f, c.bins, 2, 3), 1);
    for (int k = 0; k < c.bins; ++k) {
      const float r2 = float(f->r2[std::size_t(k)]);
      double s2 = 0, s3 = 0;
      for (int i = 0; i + 1 < c.n; ++i) {
        int m = 0;
        for (int j = i + 1; j < c.n; ++j) {
          const float dx = float(x[i]) - float(x[j]);
          float d2 = dx * dx;
          if (c.kind != 2) {
            const float dy = float(y[i]) - float(y[j]);
            const float dz = c.kind == 0 ? float(z[i]) - float(z[j]) : 0.0f;
            d2 = d2 + dy * dy + dz * dz;
          }
          m += d2 <= r2;
        }
        const double p = double(m) / (c.n - 1);
        s2 += p, s3 += p * p;
      }
      const double c2 = s2 / c.n, c3 = std::sqrt(s3 / c.n);
      const std::string where = "kind " + std::to_string(c.kind) + " n " + std::to_string(c.n) +
                                " bins " + std::to_string(c.bins) + " k " + std::to_string(k);
      EXPECT_NEAR(f->LogC(2, k), c2 > 0 ? std::log10(c2) : -20, 1e-12) << where;
      EXPECT_NEAR(f->LogC(3, k), c3 > 0 ? std::log10(c3) : -20, 1e-12) << where;
    }
  }
}

TEST(Fract, SumsAreThoseOfOnePlainSerialLoopOnAnyThreadCountAndStopEndsThem) {
  // The table bit for bit against the sums written out row after row (the
  // same single-precision squares, powers by the same products, each cell
  // summed in row order), on 1 thread in one block of rows and on 5 in
  // blocks of 97, for every kind of loop; the progress counts every pair,
  // and a Stop asked for ends the loop with JobStopped and no result.
  struct Case {
    int kind;  // 0 hypocentres, 1 epicentres, 2 unordered times, 3 times in order
    int n, bins, q1, q2;
  };
  const Case cases[] = {
      {0, 1500, 50, 2, 16}, {1, 900, 37, 3, 15}, {2, 1100, 50, 2, 15}, {3, 2500, 50, 2, 16}};
  const int threads = omp_get_max_threads();
  for (const Case& c : cases) {
    std::mt19937_64 rng(std::uint64_t(c.n) * 13 + c.kind);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    std::exponential_distribution<double> gap(2.0);
    std::vector<double> x(c.n), y(c.n), z(c.n);
    double t = 0;
    for (int i = 0; i < c.n; ++i)
      x[i] = c.kind == 3 ? (t += gap(rng)) : u(rng), y[i] = u(rng), z[i] = -u(rng);
    auto make = [&]() -> std::unique_ptr<QZ_Fract> {
      if (c.kind >= 2) {
        auto f = std::make_unique<QZ_Fract_1D>();
        f->SetData(x.data(), c.n);
        return f;
      }
      auto f = std::make_unique<QZ_Fract_3D>();
      f->horizontalOnly = c.kind == 1;
      f->SetData(x.data(), y.data(), z.data(), c.n);
      return f;
    };
    const std::string where = "kind " + std::to_string(c.kind);
    std::vector<std::unique_ptr<QZ_Fract>> runs;
    // One block of rows on one thread; blocks of 97 rows on 5.
    const std::size_t blocks = QZ_Fract::blockCounts;
    for (int th : {1, 5}) {
      omp_set_num_threads(th);
      QZ_Fract::blockCounts = th == 1 ? blocks : std::size_t(97) * std::size_t(c.bins);
      runs.push_back(make());
      platform::JobControl control;
      runs.back()->control = &control;
      ASSERT_EQ(runs.back()->SetParams(0.01f, 30.0f, c.bins, c.q1, c.q2), 1) << where;
      EXPECT_EQ(control.Done(), (long long)c.n * (c.n - 1) / 2) << where;
      EXPECT_EQ(control.Total(), control.Done()) << where;
    }
    omp_set_num_threads(threads);
    QZ_Fract::blockCounts = blocks;
    const QZ_Fract& f = *runs[0];
    const std::size_t cells = std::size_t(c.q2 + 2) * std::size_t(c.bins);
    ASSERT_EQ(f.logC.size(), cells);
    ASSERT_EQ(runs[1]->logC.size(), cells);
    EXPECT_EQ(std::memcmp(f.logC.data(), runs[1]->logC.data(), cells * sizeof(double)), 0) << where;
    std::vector<float> r2(std::size_t(c.bins));
    for (int k = 0; k < c.bins; ++k) r2[std::size_t(k)] = float(f.r2[std::size_t(k)]);
    std::vector<double> sums(cells, 0.0);
    const double inv = 1.0 / double(c.n - 1);
    std::vector<int> m(std::size_t(c.bins));
    for (int i = 0; i + 1 < c.n; ++i) {
      std::fill(m.begin(), m.end(), 0);
      for (int j = i + 1; j < c.n; ++j) {
        const float dx = float(x[i]) - float(x[j]);
        float d2 = dx * dx;
        if (c.kind < 2) {
          const float dy = float(y[i]) - float(y[j]);
          const float dz = c.kind == 0 ? float(z[i]) - float(z[j]) : 0.0f;
          d2 = d2 + dy * dy + dz * dz;
        }
        for (int k = 0; k < c.bins; ++k) m[std::size_t(k)] += d2 <= r2[std::size_t(k)];
      }
      for (int k = 0; k < c.bins; ++k) {
        const double xk = m[std::size_t(k)] * inv;
        double p = 1.0;
        for (int q = 2; q <= c.q2; ++q) {
          p *= xk;
          if (q >= c.q1) sums[std::size_t(q) * std::size_t(c.bins) + std::size_t(k)] += p;
        }
      }
    }
    int differ = 0;
    for (int q = c.q1; q <= c.q2; ++q)
      for (int k = 0; k < c.bins; ++k) {
        const double C = std::pow(sums[std::size_t(q) * std::size_t(c.bins) + std::size_t(k)] / c.n,
                                  1.0 / double(q - 1));
        const double want = C > 0 ? std::log10(C) : -20.0, got = f.LogC(q, k);
        differ += std::memcmp(&want, &got, sizeof got) != 0;
      }
    EXPECT_EQ(differ, 0) << where;

    platform::JobControl stop;
    stop.RequestStop();
    std::unique_ptr<QZ_Fract> g = make();
    g->control = &stop;
    EXPECT_THROW(g->SetParams(0.01f, 30.0f, c.bins, c.q1, c.q2), platform::JobStopped) << where;
    EXPECT_FALSE(g->HasResult()) << where;
    EXPECT_EQ(stop.Done(), 0) << where;  // no row was counted
  }
}
