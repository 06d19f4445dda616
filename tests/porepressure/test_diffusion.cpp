// Pore-pressure diffusion against analytic solutions: the pressure step
// (erfc), Terzaghi consolidation, the Theis well, steady states; the 2-D and
// 3-D solutions against the 1-D one on set-ups that are uniform across.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <string>
#include <QTemporaryDir>

#include "core/MultiVar.h"
#include "maplayers/Model.h"
#include "numerics/Funct.h"
#include "porepressure/PorePress1D.h"
#include "porepressure/PorePress2D.h"
#include "porepressure/PorePress3D.h"
#include "rockphysics/RockFluid.h"

namespace {

struct Fixture1D {
  QZ_RockFluidSet rf;
  QZ_Running run;
};

// Solutions set their run settings' defaults when made: tests step in
// seconds with a tight tolerance, set afterwards.
void InSeconds(QZ_Running& run, double eps = 1e-10) {
  run.timeUnit = 4;
  run.eps = eps;
}

double MeanPressure(const QZ_PorePress1D& s) {
  // Trapezoid over the layer.
  double sum = 0;
  for (int i = 0; i + 1 < s.n; ++i) sum += 0.5 * (s.p[i] + s.p[i + 1]);
  return sum / (s.n - 1);
}

// Terzaghi's degree of consolidation from the Fourier series.
double TerzaghiU(double tv) {
  double s = 0;
  for (int m = 0; m < 200; ++m) {
    const double M = M_PI * (2 * m + 1) / 2;
    s += 2 / (M * M) * std::exp(-M * M * tv);
  }
  return 1 - s;
}

}  // namespace

TEST(PorePress1D, PressureStepFollowsErfc) {
  Fixture1D f;
  QZ_PorePress1D s(&f.rf, &f.run);
  InSeconds(f.run);
  ASSERT_EQ(s.InitGrid(-200, 0, 201, 1.0f), 1);
  s.SetBoundary(1, 0, 1, 1e6f);  // surface held at 1 MPa, bottom closed
  f.run.eps = 1e-8;
  ASSERT_EQ(s.Advance(1.0, 1000.0), 0);
  for (double z : {-5.0, -20.0, -40.0, -80.0}) {
    const double exact = 1e6 * std::erfc(-z / (2 * std::sqrt(1.0 * 1000.0)));
    EXPECT_NEAR(s.PressureAt(float(z)), exact, 1e4) << "z=" << z;
  }
  EXPECT_EQ(f.run.stepCount, 1000);
}

// Profiles and time series at times that are not whole steps (10 s columns at
// 6 s steps, 100 s rows at 9 s steps): every step count is rounded up, so
// each row is reached in shorter steps that end on its own time, and the
// pressure follows erfc at the time of its column or row. Stepping on from
// the asked time in whole steps put every column 20 % and every row 8 % late
// (3e4 and 1.4e4 Pa high on the 1 MPa step); the implicit steps themselves
// stay within 4e3 Pa of the closed form.
TEST(PorePress1D, TablesBetweenWholeStepsFollowErfcAtTheirOwnTimes) {
  auto exact = [](double z, double t) { return 1e6 * std::erfc(-z / (2 * std::sqrt(t))); };
  const float depths[3] = {-40, -25, -10};
  {
    Fixture1D f;
    QZ_PorePress1D s(&f.rf, &f.run);
    InSeconds(f.run, 1e-8);
    ASSERT_EQ(s.InitGrid(-200, 0, 201, 1.0f), 1);
    s.SetBoundary(1, 0, 1, 1e6f);
    f.run.dt = 6;
    QZ_MultiVarObj prof;
    ASSERT_EQ(prof.Allocate(101, 10), 1);
    s.ProfilesAtTimes("-40, -10, +=10", "10, 1000, +=10", &prof);
    ASSERT_EQ(prof.GetColumnCount(), 101);
    for (int k = 1; k <= 100; ++k) {
      const double t = 10.0 * k;
      EXPECT_EQ(prof.vars[std::size_t(k)].name, "P(t=" + std::to_string(int(t)) + ")");
      for (int i = 0; i < 4; ++i) {
        const double z = -40 + 10 * i;
        if (t >= 200) EXPECT_NEAR(prof.Column(k)[i], exact(z, t), 4e3) << "t=" << t << " z=" << z;
      }
    }
  }
  {
    Fixture1D f;
    QZ_PorePress1D s(&f.rf, &f.run);
    InSeconds(f.run, 1e-8);
    ASSERT_EQ(s.InitGrid(-200, 0, 201, 1.0f), 1);
    s.SetBoundary(1, 0, 1, 1e6f);
    f.run.dt = 9;
    f.run.T = 10000;
    QZ_MultiVarObj table;
    ASSERT_EQ(table.Allocate(4, 120), 1);
    s.TimeSeriesAtDepths("-40, -10, +=15", &table, true);
    ASSERT_EQ(table.vars[0].count, 99);
    for (int r = 0; r < 99; ++r) {
      const double t = 100.0 * (r + 1);
      EXPECT_NEAR(table.Column(0)[r], t, 1e-9 * t);
      for (int j = 0; j < 3; ++j)
        if (t >= 300 && t <= 3000)  // later the closed bottom at 200 m shows
          EXPECT_NEAR(table.Column(j + 1)[r], exact(depths[j], t), 4e3)
              << "t=" << t << " z=" << depths[j];
    }
  }
}

// Long steps (D dt / dz^2 far above 1), where relaxation stops at its
// iteration limit, still follow erfc: such steps are solved directly.
TEST(PorePress1D, LongStepsStillFollowErfc) {
  for (double step : {50.0, 200.0}) {
    Fixture1D f;
    QZ_PorePress1D s(&f.rf, &f.run);
    InSeconds(f.run, 1e-8);
    ASSERT_EQ(s.InitGrid(-200, 0, 201, 1.0f), 1);
    s.SetBoundary(1, 0, 1, 1e6f);
    ASSERT_EQ(s.Advance(step, 1000.0), 0);
    for (double z : {-10.0, -30.0, -60.0}) {
      const double exact = 1e6 * std::erfc(-z / (2 * std::sqrt(1.0 * 1000.0)));
      EXPECT_NEAR(s.PressureAt(float(z)), exact, 4e4) << "step " << step << " z=" << z;
    }
  }
}

TEST(PorePress1D, TerzaghiConsolidation) {
  // Published values of U(Tv) for a layer drained at one face.
  struct Case {
    double tv, u;
  } cases[] = {{0.05, 0.2523}, {0.197, 0.5003}, {0.5, 0.7640}, {1.0, 0.9313}};
  Fixture1D f;
  f.run.eps = 1e-10;
  QZ_PorePress1D s(&f.rf, &f.run);
  InSeconds(f.run);
  const double H = 100, D = 1;
  ASSERT_EQ(s.InitGrid(-float(H), 0, 101, float(D)), 1);
  s.SetBoundary(1, 0, 1, 0);  // drained top; closed bottom
  std::fill(s.p.begin(), s.p.end(), 1.0);
  double t = 0;
  for (const Case& c : cases) {
    EXPECT_NEAR(TerzaghiU(c.tv), c.u, 6e-4);  // the series itself
    const double target = c.tv * H * H / D;
    ASSERT_EQ(s.Advance(1.0, target - t), 0);
    t = target;
    EXPECT_NEAR(1 - MeanPressure(s), c.u, 5e-3) << "Tv=" << c.tv;
  }
}

TEST(PorePress1D, SteadyStateIsLinearBetweenHeldEnds) {
  Fixture1D f;
  f.run.eps = 1e-10;
  QZ_PorePress1D s(&f.rf, &f.run);
  InSeconds(f.run);
  ASSERT_EQ(s.InitGrid(-50, 0, 51, 1.0f), 1);
  s.SetBoundary(0, 0, 1, 2e6f);
  s.SetBoundary(1, 0, 1, 1e6f);
  ASSERT_EQ(s.Advance(2.0, 12500.0), 0);
  for (int i = 0; i < s.n; ++i) EXPECT_NEAR(s.p[i], 2e6 - 1e6 * (s.Z(i) + 50) / 50, 1e3);
  // The flux of a linear profile: -D dp/dz = 2e4 Pa m/s everywhere.
  for (int i = 1; i < s.n - 1; ++i) EXPECT_NEAR(s.q[i], 2e4, 50);
}

TEST(PorePress1D, SourceIsARatePerSecond) {
  // A uniform source between closed ends raises the pressure by rate x time
  // in seconds, whatever unit the steps are given in.
  for (int unit : {1, 2, 4}) {
    QZ_RockFluidSet rf;
    QZ_Running run;
    run.timeUnit = unit;
    run.eps = 1e-10;
    QZ_PorePress1D s(&rf, &run);
    InSeconds(run);
    run.timeUnit = unit;
    // A negligible diffusivity: the closed ends (set before each step) do
    // not pull the profile down.
    ASSERT_EQ(s.InitGrid(-10, 0, 11, 1e-12f), 1);
    std::fill(s.Q.begin(), s.Q.end(), 2.0);
    const double seconds = QZ_Running::UnitSeconds(unit);
    ASSERT_EQ(s.Advance(0.25, 1.0), 0);
    EXPECT_EQ(run.stepCount, 4);
    EXPECT_NEAR(s.p[5], 2.0 * seconds, 1e-6 * 2.0 * seconds) << "unit " << unit;
  }
}

TEST(PorePress1D, StepsAndEndsAsTheModelSays) {
  Fixture1D f;
  QZ_PorePress1D s(&f.rf, &f.run);
  InSeconds(f.run);
  ASSERT_EQ(s.SetUp(), 1);
  f.run.timeUnit = 1;
  // No source before UpdateSource: the pressure stays 0.
  ASSERT_EQ(s.Advance(0.01, 0.0), 0);
  EXPECT_EQ(f.run.stepCount, 1);
  ASSERT_EQ(s.Advance(0.01, 0.03), 0);
  EXPECT_EQ(f.run.stepCount, 4);
  for (double v : s.p) EXPECT_EQ(v, 0.0);
  // The source ramps in the first time unit and is 0 at t0 and t1.
  s.t1 = 10;
  f.run.currentTime = 0;
  s.UpdateSource();
  for (double v : s.Q) EXPECT_EQ(v, 0.0);
  f.run.currentTime = 0.5f;
  s.UpdateSource();
  const double half = s.Q[50];
  f.run.currentTime = 2.0f;
  s.UpdateSource();
  EXPECT_GT(half, 0);
  EXPECT_NEAR(half, 0.5 * s.Q[50], 1e-20);
  // Closed, held and zero-flux ends.
  std::vector<double> a(s.n, 3.0);
  a[1] = 7;
  a[s.n - 2] = 5;
  QZ_BoundaryRecord e[2] = {{0, 1, 0, 0, 0}, {0, 0, 1, 9, 0}};
  s.ApplyEndConditions(e, a.data());
  EXPECT_DOUBLE_EQ(a[0], 7);
  EXPECT_DOUBLE_EQ(a[s.n - 1], 9);
  QZ_BoundaryRecord fl[2] = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
  s.ApplyEndConditions(fl, a.data());
  EXPECT_DOUBLE_EQ(a[0], 7);
  EXPECT_DOUBLE_EQ(a[s.n - 1], 5);
}

TEST(PorePress1D, RefusesLoopsThatNeverEndAndBadGrids) {
  Fixture1D f;
  QZ_PorePress1D s(&f.rf, &f.run);
  InSeconds(f.run);
  for (int n : {0, 1, 1502, 100000}) EXPECT_EQ(s.InitGrid(-1, 0, n, 1.0f), 0) << n;
  EXPECT_EQ(s.Advance(1.0, 1.0), QZ_PorePress1D::kRefused);  // no grid yet
  ASSERT_EQ(s.InitGrid(-1, 0, 1501, 1.0f), 1);
  for (double step : {0.0, -1.0, double(NAN)})
    EXPECT_EQ(s.Advance(step, 10.0), QZ_PorePress1D::kRefused);
  EXPECT_EQ(s.Advance(1e-9, 1e9), QZ_PorePress1D::kRefused);
  EXPECT_EQ(f.run.stepCount, 0);
  EXPECT_FALSE(s.LastError().empty());
}

TEST(PorePress1D, ResetReturnsToTheStartOfTheLastAdvance) {
  Fixture1D f;
  QZ_PorePress1D s(&f.rf, &f.run);
  InSeconds(f.run);
  ASSERT_EQ(s.InitGrid(-10, 0, 11, 1.0f), 1);
  s.SetUpOutputs();
  f.run.timeUnit = 4;
  s.SetBoundary(1, 0, 1, 1.0f);
  f.run.currentTime = 5;
  ASSERT_EQ(s.Advance(1.0, 2.0), 0);
  const std::vector<double> mid = s.p;
  ASSERT_EQ(s.Advance(1.0, 2.0), 0);
  s.Reset();
  EXPECT_EQ(s.p, mid);
  EXPECT_EQ(f.run.currentTime, 0.0f);
}

TEST(PorePress1D, TheisWellAndItsWellFunction) {
  // Published values of W(u).
  struct {
    double u, w;
  } table[] = {{1e-4, 8.6332}, {0.01, 4.0379}, {0.1, 1.8229}, {1.0, 0.2194}, {5.0, 0.001148}};
  for (auto& c : table) EXPECT_NEAR(QZ_Special::WellFunction(c.u), c.w, 2e-4 * c.w + 2e-6);

  // The cylindrical variant with the Theis pressure of a line source
  // imposed at r = 20 m step by step: the pressure outside follows Theis.
  // (The drift term takes the radius of the next node, a bias of order dr/r,
  // so the inner end is many nodes out.)
  QZ_RockFluidSet rf;
  QZ_Running run;
  QZ_PorePress1D_2D_r s(&rf, &run);
  InSeconds(run);
  QZ_RadialFlowRecord rec;
  rec.mu = 1e-3;
  rec.K = 1e-13;
  rec.D = 1.0;
  rec.Q = 1e-3;
  rec.H = 10;
  const double rw = 20;
  ASSERT_EQ(s.InitGrid(float(rw), 620, 601, float(rec.D)), 1);
  // Start from the Theis profile at 500 s.
  rec.t = 500;
  for (int i = 0; i < s.n; ++i) {
    rec.r = s.Z(i);
    s.p[i] = RadialFlowPressure(rec, false);
  }
  for (int k = 501; k <= 4000; ++k) {
    rec.t = k;
    rec.r = rw;
    s.ends[0] = {0, 0, 1, RadialFlowPressure(rec, false), 0};
    ASSERT_EQ(s.Advance(1.0, 1.0), 0);
  }
  for (double r : {30.0, 60.0, 120.0}) {
    rec.r = r;
    const double exact = RadialFlowPressure(rec, false);
    EXPECT_NEAR(s.PressureAt(float(r)), exact, 0.03 * exact) << "r=" << r;
  }
}

TEST(PorePress1D, SphericalSteadyStateFallsAsOneOverR) {
  QZ_RockFluidSet rf;
  QZ_Running run;
  run.timeUnit = 4;
  run.eps = 1e-12;
  QZ_PorePress1D_3D_r s(&rf, &run);
  InSeconds(run);
  ASSERT_EQ(s.InitGrid(20, 120, 101, 1.0f), 1);
  s.SetBoundary(0, 0, 1, 1.0f);
  s.SetBoundary(1, 0, 1, 0.0f);
  ASSERT_EQ(s.Advance(1.0, 40000.0), 0);
  // p = (1/r - 1/120) / (1/20 - 1/120) between held spheres (the drift
  // term's next-node radius is a bias of order dr/r).
  for (double r : {30.0, 50.0, 90.0}) {
    const double exact = (1 / r - 1 / 120.0) / (1 / 20.0 - 1 / 120.0);
    EXPECT_NEAR(s.PressureAt(float(r)), exact, 0.04 * exact) << r;
  }
}

TEST(PorePress1D, InhomogeneousWithUniformFieldMatchesPlain) {
  Fixture1D f;
  QZ_Running run2;
  run2.timeUnit = 4;
  QZ_PorePress1D a(&f.rf, &f.run);
  InSeconds(f.run);
  QZ_PorePress1D_InH b(&f.rf, &run2);
  InSeconds(run2);
  ASSERT_EQ(a.InitGrid(-100, 0, 101, 0.5f), 1);
  ASSERT_EQ(b.InitGrid(-100, 0, 101, 0.5f), 1);
  b.SetDiffusivityField(0.5f, 0.0f, nullptr);
  a.SetBoundary(1, 0, 1, 1.0f);
  b.SetBoundary(1, 0, 1, 1.0f);
  ASSERT_EQ(a.Advance(2.0, 1000.0), 0);
  ASSERT_EQ(b.Advance(2.0, 1000.0), 0);
  for (int i = 0; i < a.n; ++i) EXPECT_NEAR(a.p[i], b.p[i], 1e-9);
  b.SetDiffusivityField(0.1f, 1.0f, nullptr);
  EXPECT_NEAR(b.Di[0], 0.1 - 0.1, 1e-6);  // z = -100 m: 0.1 + 1 x (-100) x 0.001
}

TEST(PorePress2D, UniformAcrossMatchesOneDimension) {
  QZ_Running run;
  QZ_PorePress2D s(0, &run);
  InSeconds(run);
  ASSERT_EQ(s.InitGrid(40, 100, 9, 101, 1.0f), 1);
  run.timeUnit = 4;
  for (auto& r : s.faces[3]) r = {0, 0, 1, 1.0, 0};
  for (int i = 0; i < s.nx; ++i) s.P()[i][s.ny - 1] = 1.0;
  ASSERT_EQ(s.Advance(1.0, 500.0), 0);
  EXPECT_EQ(run.stepCount, 500);

  QZ_RockFluidSet rf;
  QZ_Running run1;
  run1.timeUnit = 4;
  run1.eps = 1e-10;
  QZ_PorePress1D one(&rf, &run1);
  InSeconds(run1);
  ASSERT_EQ(one.InitGrid(-100, 0, 101, 1.0f), 1);
  one.SetBoundary(1, 0, 1, 1.0f);
  ASSERT_EQ(one.Advance(1.0, 500.0), 0);
  for (int j = 60; j < s.ny - 1; j += 5) {
    const double z = s.GetModel()->yAxis[j];
    const double exact = std::erfc(-z / (2 * std::sqrt(500.0)));
    for (int i : {1, s.nx / 2, s.nx - 2}) {
      EXPECT_NEAR(s.P()[i][j], one.p[j], 0.02) << i << "," << j;
      EXPECT_NEAR(s.P()[i][j], exact, 0.03);
    }
  }
  // A step longer than the duration takes one step of the duration.
  const int before = run.stepCount;
  ASSERT_EQ(s.Advance(10.0, 2.0), 0);
  EXPECT_EQ(run.stepCount, before + 1);
  EXPECT_EQ(s.Advance(0.0, 2.0), QZ_PorePress2D::kRefused);
}

TEST(PorePress2D, ClosedBoxWithoutSourceStaysConstant) {
  QZ_Running run;
  QZ_PorePress2D_InH s(0, &run);
  InSeconds(run);
  ASSERT_EQ(s.InitGrid(100, 100, 21, 21, 1.0f), 1);
  for (auto& f : s.faces)
    for (auto& r : f) r = {0, 1, 0, 0, 0};
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) s.P()[i][j] = 3.0;
  ASSERT_EQ(s.Advance(864, 8640), 0);
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) EXPECT_NEAR(s.P()[i][j], 3.0, 1e-9);
}

TEST(PorePress3D, UniformAcrossMatchesOneDimension) {
  QZ_Running run;
  QZ_PorePress3D_InH s(0, &run);
  InSeconds(run);
  ASSERT_EQ(s.InitGrid(0, 40, 0, 40, -100, 0, 5, 5, 101, 1.0f), 1);
  run.timeUnit = 4;
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) {
      s.Face(3, i, j) = {0, 0, 1, 1.0, 0};
      s.p.Cube()[i][j][s.nz - 1] = 1.0;
    }
  ASSERT_EQ(s.Advance(1.0, 500.0), 0);
  EXPECT_EQ(s.stepCount, 500);
  EXPECT_DOUBLE_EQ(s.currentTime, 500.0);
  for (int k = 60; k < s.nz - 1; k += 5) {
    const double z = s.GetModel()->zAxis[k];
    const double exact = std::erfc(-z / (2 * std::sqrt(500.0)));
    EXPECT_NEAR(s.p.Cube()[2][2][k], exact, 0.03) << k;
    EXPECT_NEAR(s.p.Cube()[1][3][k], s.p.Cube()[2][2][k], 1e-3);
  }
  // Nodes shared by face 3 and a y face take the y face's value.
  EXPECT_DOUBLE_EQ(s.p.Cube()[2][0][s.nz - 1], s.p.Cube()[2][2][s.nz - 1]);
  // A step longer than the duration takes one whole step.
  ASSERT_EQ(s.Advance(10.0, 2.0), 0);
  EXPECT_EQ(s.stepCount, 501);
  EXPECT_DOUBLE_EQ(s.currentTime, 510.0);
}

TEST(PorePress3D, FaceTablesKeepTheirOwnShapes) {
  QZ_Running run;
  QZ_PorePress3D_InH s(0, &run);
  InSeconds(run);
  ASSERT_EQ(s.InitGrid(0, 10, 0, 20, -30, 0, 3, 4, 9, 1.0f), 1);
  EXPECT_EQ(s.faces[0].size(), 4u * 9);
  EXPECT_EQ(s.faces[2].size(), 3u * 4);
  EXPECT_EQ(s.faces[4].size(), 3u * 9);
  EXPECT_EQ(s.InitGrid(0, 1, 0, 1, 0, 1, 2, 5, 5, 1.0f), 0);
  EXPECT_EQ(s.InitGrid(0, 1, 0, 1, 0, 1, 5, 5, 1502, 1.0f), 0);
}

// Steps are counted, not summed: 10 steps of 0.1 cover 1.0 (a running sum
// of 0.1 stays below 1.0 after ten additions and used to take an eleventh);
// a duration that is no whole number of steps takes the next larger count.
TEST(PoreDiffusion, EveryAdvanceTakesTheCountedNumberOfSteps) {
  struct Case {
    double step, duration;
    int steps;
  };
  const Case cases[] = {{0.1, 1.0, 10},  {0.1, 0.7, 7},   {1.0 / 3, 1.0, 3}, {0.3, 1.0, 4},
                        {0.01, 0.03, 3}, {0.2, 10.0, 50}, {0.05, 0.0, 1},    {2.0, 0.5, 1}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.step) + " over " + std::to_string(c.duration);
    EXPECT_EQ(QZ_PorePress1D::StepCount(c.step, c.duration), c.steps) << what;
    QZ_RockFluidSet rf;
    {
      QZ_Running run;
      QZ_PorePress1D s(&rf, &run);
      QZ_PorePress1D_InH h(&rf, &run);
      QZ_PorePress1D_2D_r r2(&rf, &run);
      QZ_PorePress1D_3D_r r3(&rf, &run);
      InSeconds(run);
      for (QZ_PorePress1D* one : std::initializer_list<QZ_PorePress1D*>{&s, &h, &r2, &r3}) {
        ASSERT_EQ(one->InitGrid(0, 100, 11, 1.0f), 1);
        run.stepCount = 0;
        ASSERT_EQ(one->Advance(c.step, c.duration), 0);
        EXPECT_EQ(run.stepCount, c.steps) << what;
      }
    }
    {
      QZ_Running run;
      QZ_PorePress2D s(0, &run);
      QZ_PorePress2D_InH h(0, &run);
      InSeconds(run);
      for (QZ_PorePress2D* two : std::initializer_list<QZ_PorePress2D*>{&s, &h}) {
        ASSERT_EQ(two->InitGrid(40, 40, 5, 5, 1.0f), 1);
        run.stepCount = 0;
        ASSERT_EQ(two->Advance(c.step, c.duration), 0);
        // The 2-D solution shortens a step longer than the duration to it.
        EXPECT_EQ(run.stepCount, c.duration > 0 && c.step > c.duration ? 1 : c.steps) << what;
      }
    }
    QZ_Running run;
    QZ_PorePress3D_InH three(0, &run);
    InSeconds(run);
    ASSERT_EQ(three.InitGrid(0, 40, 0, 40, -40, 0, 4, 4, 4, 1.0f), 1);
    ASSERT_EQ(three.Advance(c.step, c.duration), 0);
    EXPECT_EQ(three.stepCount, c.steps) << what;
  }
}
