// The spring-block chain: the 15-bit generator, the block count limit, the
// time step and spacing, the dynamic step's cyclic tridiagonal solve against
// GSL, the long-run slip rate against the plate, the event records, and the
// viscoelastic loading and its refusal.
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_vector.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "core/LinearAlgebra.h"
#include "faults/SpringBlock.h"

namespace {
double SbMeanSlip(LSBmodel1D& m) {
  double s = 0;
  for (int i = 0; i < m.n; ++i) s += m.d(i);
  return s / m.n;
}
}  // namespace

TEST(SpringBlock, GeneratorIsTheSeededFifteenBitOne) {
  // The first values of the platform generator seeded with 1.
  LSBmodel1D m;
  m.Seed(1);
  const int expected[5] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(m.Rand(), e);
  for (int k = 0; k < 10000; ++k) {
    const int r = m.Rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST(SpringBlock, DefaultsAndBlockCountLimit) {
  LSBmodel1D m;
  EXPECT_EQ(m.n, 500);
  EXPECT_DOUBLE_EQ(m.TimeStep(), 0.001);
  EXPECT_DOUBLE_EQ(m.L / m.n, 40.0);
  const double ec0 = m.Ec(0);
  EXPECT_FALSE(m.SetBlockCount(1001));
  EXPECT_EQ(m.n, 500);
  EXPECT_EQ(m.Ec(0), ec0);
  // Ghosts close the ring; stiffnesses are per block spacing.
  EXPECT_EQ(m.Ec(-1), m.Ec(m.n - 1));
  EXPECT_EQ(m.Ec(m.n), m.Ec(0));
  EXPECT_NEAR(m.El(0), 1000 * 500 / 20000.0, 0.1 * 500 / 20000.0 + 1e-12);
  for (int i = 0; i < m.n; ++i) EXPECT_DOUBLE_EQ(m.strength[i], m.mus[i] * m.normal[i]);
}

TEST(SpringBlock, DynamicStepEqualsGslCyclicSolve) {
  for (int n : {3, 17, 500}) {
    LSBmodel1D m;
    ASSERT_TRUE(m.SetBlockCount(n));
    // A state in the middle of an event: some blocks moving.
    ASSERT_TRUE(m.Step());
    for (int i = 0; i < n; i += 3) m.V(i) = 0.001 * (i % 7), m.A(i) = 0.01 * (i % 5);
    std::vector<double> a(n), b(n), c(n), r(n), x(n);
    m.DynamicSystem(a.data(), b.data(), c.data(), r.data());
    ASSERT_EQ(QZ_Math::SolveCyclicTridiagonal(a.data(), b.data(), c.data(), r.data(), x.data(), n),
              1);
    // GSL: A(i,i+1) = above[i], A(i+1,i) = below[i], corners A(n-1,0) =
    // above[n-1], A(0,n-1) = below[n-1].
    gsl_vector* diag = gsl_vector_alloc(n);
    gsl_vector* above = gsl_vector_alloc(n);
    gsl_vector* below = gsl_vector_alloc(n);
    gsl_vector* rhs = gsl_vector_alloc(n);
    gsl_vector* sol = gsl_vector_alloc(n);
    for (int i = 0; i < n; ++i) {
      gsl_vector_set(diag, i, b[i]);
      gsl_vector_set(above, i, c[i]);
      gsl_vector_set(below, i, i + 1 < n ? a[i + 1] : a[0]);
      gsl_vector_set(rhs, i, r[i]);
    }
    ASSERT_EQ(gsl_linalg_solve_cyc_tridiag(diag, above, below, rhs, sol), 0);
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], gsl_vector_get(sol, i), 1e-12 * (1 + std::fabs(x[i]))) << n << " " << i;
    for (gsl_vector* v : {diag, above, below, rhs, sol}) gsl_vector_free(v);
  }
}

TEST(SpringBlock, LongRunSlipsAtThePlateVelocity) {
  // Over 5 000 events the chain's mean slip follows the plate: the slope of
  // the mean slip after a warm-up equals the plate speed within 2 %.
  LSBmodel1D m;
  ASSERT_TRUE(m.SetBlockCount(50));
  for (int k = 0; k < 1000; ++k) ASSERT_TRUE(m.Step());
  const double d0 = SbMeanSlip(m), t0 = m.time;
  for (int k = 0; k < 5000; ++k) ASSERT_TRUE(m.Step());
  const double rate = (SbMeanSlip(m) - d0) / (m.time - t0);
  EXPECT_NEAR(rate / m.PlateSpeed(), 1.0, 0.02);
}

TEST(SpringBlock, EventsAreRunsOfSlippingBlocks) {
  LSBmodel1D m;
  ASSERT_TRUE(m.SetBlockCount(20));
  // Equal blocks with equal margins: the first block in index order fails
  // first under elastic loading.
  for (int i = 0; i < 20; ++i) m.mus[i] = 0.5, m.strength[i] = 5, m.stress(i) = 0;
  for (int i = -1; i <= 20; ++i) m.Ec(i) = 0, m.El(i) = 25;
  for (int i = 0; i < 20; ++i) m.diagonal[i] = -25;
  // Two runs, at 3..5 and 9..10, and one across the ring's end (18, 19, 0).
  for (int i : {0, 3, 4, 5, 9, 10, 18, 19}) m.stress(i) = 5;
  const size_t before = m.events.size();
  ASSERT_TRUE(m.Step());
  ASSERT_EQ(m.events.size() - before, 4u);
  const LSBEvent* e = &m.events[before];
  const int runs[4][2] = {{0, 1}, {3, 3}, {9, 2}, {18, 2}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e[k].first, runs[k][0]) << k;
    EXPECT_EQ(e[k].count, runs[k][1]) << k;
  }
  for (int k = 1; k < 4; ++k) EXPECT_EQ(e[k].time, e[0].time);
  // Blocks never slide backwards.
  for (int i = 0; i < 20; ++i) EXPECT_GE(m.V(i), 0.0);
}

// One block on its own (no coil springs): loaded to its strength N mu it
// drops to the sliding force N mu / skRatio and stays there, so its slip is
// the closed form N mu (1 - 1 / skRatio) / El (the plate moves 1e-12 m in
// the event); the block that never reaches its strength does not move.
TEST(SpringBlock, SingleBlockSlipsByTheDropToItsSlidingFriction) {
  struct Case {
    double mu, N, skRatio, El, mass;
  } cases[] = {{0.5, 10, 1.25, 25, 10},
               {0.6, 10, 2.0, 25, 10},
               {0.5, 40, 1.25, 50, 5},
               {0.3, 5, 1.1, 10, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mu * 1000 + c.N);
    LSBmodel1D m;
    ASSERT_TRUE(m.SetBlockCount(2));
    m.skRatio = c.skRatio;
    for (int i = 0; i < 2; ++i) {
      m.mus[i] = c.mu, m.normal[i] = c.N, m.mass[i] = c.mass;
      m.strength[i] = c.mu * c.N;
      m.d(i) = 0, m.stress(i) = 0;
    }
    for (int i = -1; i <= 2; ++i) m.Ec(i) = 0, m.El(i) = c.El;
    for (int i = 0; i < 2; ++i) m.diagonal[i] = -c.El;
    // Block 1 starts half its strength below zero: block 0 fails first and
    // block 1 ends the loading at half its strength.
    m.d(1) = 0.5 * c.mu * c.N / c.El;
    m.stress(1) = -0.5 * c.mu * c.N;
    ASSERT_TRUE(m.Step());
    const double slip = c.N * c.mu * (1 - 1 / c.skRatio) / c.El;
    EXPECT_NEAR(m.d(0), slip, 1e-6 * slip);
    EXPECT_NEAR(m.d(1), 0.5 * c.mu * c.N / c.El, 1e-9);
    EXPECT_NEAR(m.stress(0), c.N * c.mu / c.skRatio, 1e-6 * c.N * c.mu);
  }
}

TEST(SpringBlock, ViscoelasticLoadingReachesStrengthOrIsRefused) {
  LSBmodel1D m;
  ASSERT_TRUE(m.SetBlockCount(40));
  m.viscoelastic = 1;
  const double t0 = m.time;
  const double dt = m.ViscoelasticLoadingTime();
  ASSERT_GT(dt, 0);
  // On the dt grid, and no later than the elastic loading time.
  EXPECT_NEAR(dt / m.TimeStep(), std::round(dt / m.TimeStep()), 1e-6);
  double elastic = 1e300;
  for (int i = 0; i < m.n; ++i)
    elastic = std::min(elastic, (m.strength[i] - m.stress(i)) / (m.El(i) * m.PlateSpeed()));
  EXPECT_LE(dt, elastic + m.TimeStep());
  ASSERT_TRUE(m.Step());
  EXPECT_GE(m.time - t0, dt);
  EXPECT_FALSE(m.events.empty());
  // No plate motion: no block can reach its strength; nothing changes.
  m.drivingVelocity = 0;
  const double t1 = m.time;
  const size_t events = m.events.size();
  EXPECT_FALSE(m.Step());
  EXPECT_FALSE(m.LastError().empty());
  EXPECT_EQ(m.time, t1);
  EXPECT_EQ(m.events.size(), events);
  m.viscoelastic = 0;
  EXPECT_FALSE(m.Step());
  EXPECT_EQ(m.time, t1);
}
