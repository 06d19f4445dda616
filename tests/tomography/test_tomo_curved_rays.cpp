// Shooting and wavefront-migration rays against closed forms: straight rays
// and circles in a homogeneous model; circular arcs in a constant gradient
// v = v0 + g y, where t = acosh(1 + g^2 D^2 / (2 vs vr)) / g, a ray along
// the gradient takes ln(v1 / v0) / g and a ray across it has radius v / g.
#include <gtest/gtest.h>

#include <cmath>

#include "core/DataVar.h"
#include "tomo_test_util.h"
#include "tomography/TomoRay.h"

using tomo_test::MakeCrosshole;
using tomo_test::MakeMesh;

namespace {

constexpr double kV0 = 3.0, kG = 0.02;  // km/s at y = 0, per us

double GradientV(double y) { return kV0 + kG * y; }

double ArcTime(double D, double vs, double vr) {
  return std::acosh(1 + kG * kG * D * D / (2 * vs * vr)) / kG;
}

// A mesh over the box with node velocities v0 + g y (linear in every cell).
void MakeGradientMesh(QZ_Mesh2DSeis& mesh, float x0, float y0, float x1, float y1, int n, int m) {
  mesh.GenerateRegular(x0, y0, x1, y1, n, m);
  mesh.InitValues(3.0f, 0, 0);
  for (int i = 0; i < mesh.nodeCount; ++i)
    mesh.nodeValues->V[std::size_t(i)] = GradientV(mesh.nodes[std::size_t(i)].y);
  mesh.NodesToCells();
}

}  // namespace

TEST(TomoRayShoot, HomogeneousRaysAreStraightWithDistanceOverVelocity) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.3f);
  mesh.CellsToNodes();
  LObsData obs;
  MakeCrosshole(obs, -24.9f, 25.0f, -52.5f, 52.5f, 8);
  obs.LocateInMesh(mesh);
  QZ_RayShoot shoot;
  ASSERT_TRUE(shoot.Init(&mesh, &obs, 20));
  ASSERT_TRUE(shoot.Trace(nullptr, 0, nullptr));
  EXPECT_NEAR(shoot.Tolerance(), 1.5, 1e-6);  // 0.1 x the source spacing
  double worst = 0;
  for (int s = 0; s < 8; ++s)
    for (int r = 0; r < 8; ++r) {
      const double exact = obs.PairDistance(s, r) / 3.3;
      const double t = shoot.TravelTimes()[s][r];
      ASSERT_GT(t, 0) << s << " " << r;
      EXPECT_NEAR(t, exact, shoot.Tolerance() / 3.3) << s << " " << r;
      worst = std::max(worst, std::fabs(t - exact) / exact);
    }
  std::printf("shooting, homogeneous: largest relative error %.2e\n", worst);
  // The rays are straight: every segment start lies on the source-receiver line.
  ASSERT_EQ(shoot.Rays().size(), 64u);
  for (const QZ_Ray& ray : shoot.Rays()) {
    EXPECT_EQ(ray.shot, 1);
    const LObsPoint& s = obs.sources[std::size_t(ray.source)];
    const RaySegment& end = ray.segments.back();
    EXPECT_EQ(end.cell, -1);
    const double ux = end.x - s.x, uy = end.y - s.y, L = std::hypot(ux, uy);
    EXPECT_NEAR(ray.length, L, 1e-3);
    for (const RaySegment& seg : ray.segments)
      EXPECT_NEAR(((seg.x - s.x) * uy - (seg.y - s.y) * ux) / L, 0, 1e-3);
  }
}

TEST(TomoRayShoot, GradientShotsMatchTheClosedForms) {
  QZ_Mesh2DSeis mesh;
  MakeGradientMesh(mesh, -30, -30, 30, 30, 41, 47);
  // Shots ending on the boundary, short and long, up, down and level.
  const struct {
    float x, y;
    double deg;
  } shots[] = {{-20, 0, 0},   {-20, 0, 30},    {-20, 0, -40},  {-28, -25, 10},
               {10, 20, 170}, {0.3f, 25, -60}, {-29, 29, -45}, {5, -5, 120}};
  std::vector<LObsPoint> src;
  for (const auto& s : shots) src.push_back({s.x, s.y, -1});
  src.push_back({0.3f, -20, -1});  // straight up the gradient
  src.push_back({0.3f, 0, -1});    // across the gradient
  LObsData obs;
  obs.SetStations(src, {{30, 0, -1}});
  obs.LocateInMesh(mesh);
  QZ_RayShoot shoot;
  ASSERT_TRUE(shoot.Init(&mesh, &obs, 0));
  ASSERT_TRUE(shoot.Trace(nullptr, 0, nullptr));
  for (int i = 0; i < int(std::size(shots)); ++i) {
    const double a = shots[i].deg * M_PI / 180;
    QZ_RayShoot::Shot end;
    ASSERT_TRUE(shoot.Follow(i, std::cos(a), std::sin(a), end, nullptr));
    // The end lies on the boundary.
    const double edge = std::min({std::fabs(end.x - 30), std::fabs(end.x + 30),
                                  std::fabs(end.y - 30), std::fabs(end.y + 30)});
    EXPECT_LT(edge, 1e-5) << "shot " << i;  // float node positions
    const double D = std::hypot(end.x - shots[i].x, end.y - shots[i].y);
    const double exact = ArcTime(D, GradientV(shots[i].y), GradientV(end.y));
    EXPECT_NEAR(end.time, exact, 1e-5 * exact) << "shot " << i;
    // The arc is longer than its chord and shorter than the detour.
    EXPECT_GE(end.length, D * (1 - 1e-9)) << "shot " << i;
  }
  const int up = int(std::size(shots)), across = up + 1;
  QZ_RayShoot::Shot end;
  ASSERT_TRUE(shoot.Follow(up, 0, 1, end, nullptr));
  EXPECT_NEAR(end.x, 0.3, 1e-6);  // along the gradient it stays straight
  EXPECT_NEAR(end.y, 30, 1e-5);
  const double along = std::log(GradientV(end.y) / GradientV(-20)) / kG;
  EXPECT_NEAR(end.time, along, 1e-9 * along);
  EXPECT_NEAR(end.time, std::log(GradientV(30) / GradientV(-20)) / kG, 1e-6 * along);
  std::vector<QZ_RayShoot::Step> steps;
  ASSERT_TRUE(shoot.Follow(across, 1, 0, end, &steps));
  ASSERT_FALSE(steps.empty());
  EXPECT_NEAR(steps[0].radius, GradientV(0) / kG, 1e-6 * GradientV(0) / kG);
  // It bends towards the lower velocity: the centre lies on v = 0 below.
  EXPECT_NEAR(steps[0].cy, -kV0 / kG, 1e-6);
  EXPECT_LT(end.y, 0);
}

TEST(TomoRayShoot, CrossholeReceiverTimesInAGradient) {
  QZ_Mesh2DSeis mesh;
  MakeGradientMesh(mesh, -20, -30, 20, 30, 17, 29);
  // Sources on the left edge, receivers on the right edge, 6 mm apart.
  std::vector<LObsPoint> src, rcv;
  for (int k = 0; k < 9; ++k) {
    src.push_back({-20, -24.0f + 6 * k, -1});
    rcv.push_back({20, -24.0f + 6 * k, -1});
  }
  LObsData obs;
  obs.SetStations(src, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayShoot shoot;
  shoot.Init(&mesh, &obs, 0);
  shoot.Trace(nullptr, 0, nullptr);
  EXPECT_NEAR(shoot.Tolerance(), 0.6, 1e-6);
  double worst = 0;
  int timed = 0;
  for (int s = 0; s < 9; ++s)
    for (int r = 0; r < 9; ++r) {
      const double t = shoot.TravelTimes()[s][r];
      if (t == 0) continue;
      ++timed;
      const double exact = ArcTime(obs.PairDistance(s, r), GradientV(src[std::size_t(s)].y),
                                   GradientV(rcv[std::size_t(r)].y));
      // Stated bound: the ray ends within the tolerance of the receiver.
      EXPECT_NEAR(t, exact, shoot.Tolerance() / GradientV(-30)) << s << " " << r;
      worst = std::max(worst, std::fabs(t - exact) / exact);
    }
  EXPECT_GE(timed, 75);  // the steep corner pairs may find no bracket
  // The published level case: D 40 mm at 3 km/s, 13.2941 us.
  EXPECT_NEAR(shoot.TravelTimes()[4][4], 13.2941, 1e-3);
  std::printf("shooting, gradient crosshole: %d of 81 timed, largest relative error %.2e\n", timed,
              worst);
}

TEST(TomoRayShoot, FanHitsAcceptBisectionMissesAndTheOneSourceTolerance) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -20, -30, 20, 30, 9, 17, 3.0f);
  mesh.CellsToNodes();
  LObsData obs;
  // Receiver 0 on the end of the fan ray at angle 0; receiver 1 inside the
  // model 0.5 mm from the edge (rays end at the edge: within ten tolerances,
  // never within one); receiver 2 in the middle of the model; receiver 3
  // just inside the edge, level with the source (no two ray ends lie on
  // either side of it, but their chord passes within the tolerance).
  obs.SetStations({{-20, 0.25f, -1}},
                  {{20, 0.25f, -1}, {19.5f, 5, -1}, {0, 0, -1}, {19.95f, 0.25f, -1}});
  obs.LocateInMesh(mesh);
  QZ_RayShoot shoot;
  shoot.Init(&mesh, &obs, 0);
  // One source: a fraction of the model's larger side.
  EXPECT_NEAR(shoot.Tolerance(), 0.002 * 60, 1e-9);
  shoot.Trace(nullptr, 0, nullptr);
  EXPECT_FLOAT_EQ(shoot.ShotDirX(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(shoot.ShotDirY(0, 0), 0.0f);
  EXPECT_NEAR(shoot.TravelTimes()[0][0], 40.0 / 3.0, 1e-5);
  EXPECT_EQ(shoot.TravelTimes()[0][1], 0);
  EXPECT_EQ(shoot.RayLengths()[0][1], 0);
  EXPECT_LT(shoot.ShotDirX(0, 1), 1.5f);  // drawn with its approximate direction
  EXPECT_EQ(shoot.TravelTimes()[0][2], 0);
  EXPECT_FLOAT_EQ(shoot.ShotDirX(0, 2), 2.0f);
  EXPECT_NEAR(shoot.TravelTimes()[0][3], 39.95 / 3.0, 1e-4);
  ASSERT_EQ(shoot.Rays().size(), 2u);  // only the pairs with a time have a ray
  EXPECT_EQ(shoot.Rays()[0].receiver, 0);
  EXPECT_EQ(shoot.Rays()[1].receiver, 3);
}

TEST(TomoRayShoot, CollinearCornersAreCrossedStraight) {
  QZ_Mesh2DSeis mesh;
  MakeGradientMesh(mesh, -20, -30, 20, 30, 9, 13);
  // Move one inner node onto the line of two neighbours of one of its cells:
  // that cell's corners become collinear.
  int cell = -1;
  for (int t = 0; t < mesh.triangleCount && cell < 0; ++t) {
    const QZ_MeshTriangle& tr = mesh.triangles[std::size_t(t)];
    QZ_MeshNode& a = mesh.nodes[std::size_t(tr.nodes[0])];
    const QZ_MeshNode& b = mesh.nodes[std::size_t(tr.nodes[1])];
    const QZ_MeshNode& c = mesh.nodes[std::size_t(tr.nodes[2])];
    if (std::fabs(a.x) < 15 && std::fabs(a.y) < 20 && b.y == c.y) {
      a.y = b.y;
      a.x = (b.x + c.x) / 2;
      cell = t;
    }
  }
  ASSERT_GE(cell, 0);
  LObsData obs;
  MakeCrosshole(obs, -20, 20, -20, 20, 5);
  obs.LocateInMesh(mesh);
  QZ_RayShoot shoot;
  shoot.Init(&mesh, &obs, 0);
  ASSERT_TRUE(shoot.Trace(nullptr, 0, nullptr));
  for (double t : shoot.TravelTimes().v) EXPECT_TRUE(std::isfinite(t));
  for (const QZ_Ray& r : shoot.Rays())
    for (const RaySegment& s : r.segments) EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

TEST(TomoRayShoot, ThreadsGiveTheSerialResult) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.0f);
  mesh.SetCheckerboard(2, 2, 5, 3.0, 0.3);
  LObsData obs;
  MakeCrosshole(obs, -25, 25, -55, 55, 12);
  obs.LocateInMesh(mesh);
  QZ_RayShoot a, b;
  a.Init(&mesh, &obs, 0), b.Init(&mesh, &obs, 0);
  a.SetThreads(1), b.SetThreads(4);
  a.Trace(nullptr, 0, nullptr), b.Trace(nullptr, 0, nullptr);
  EXPECT_EQ(a.TravelTimes().v, b.TravelTimes().v);
  ASSERT_EQ(a.Rays().size(), b.Rays().size());
  EXPECT_GT(a.Rays().size(), 100u);
}

TEST(TomoRayShoot, NodeCheckerboardIsRecoveredByIterations) {
  QZ_Mesh2DSeis truth;
  MakeMesh(truth, -25, -60, 25, 60, 9, 17, 3.0f);
  truth.SetCheckerboard(2, 3, 5, 3.0, 0.15);
  LObsData obs;
  std::vector<LObsPoint> src, rcv;
  for (int k = 0; k < 16; ++k) {
    const float y = -56.0f + 112.0f * float(k) / 15;
    src.push_back({-25, y, -1}), rcv.push_back({25, y, -1});
  }
  // Sources along the top as well, for crossing rays.
  for (int k = 0; k < 8; ++k) rcv.push_back({-21.0f + 6.0f * float(k), 60, -1});
  obs.SetStations(src, rcv);
  obs.LocateInMesh(truth);
  QZ_RayShoot forward;
  forward.Init(&truth, &obs, 0);
  forward.Trace(nullptr, 0, nullptr);
  obs.Tobs = forward.TravelTimes();
  obs.Wt.Assign(obs.nSources, obs.nReceivers, 0);
  for (std::size_t k = 0; k < obs.Wt.v.size(); ++k) obs.Wt.v[k] = obs.Tobs.v[k] > 0 ? 1 : 0;

  QZ_Mesh2DSeis model;
  MakeMesh(model, -25, -60, 25, 60, 9, 17, 3.0f);
  model.CellsToNodes();
  QZ_RayShoot shoot;
  shoot.Init(&model, &obs, 0);
  TomoParams p;
  p.observed = &obs.Tobs, p.weights = &obs.Wt, p.computed = &shoot.TravelTimes();
  p.values = model.nodeValues->V.data(), p.aniso = model.nodeValues->dV.data();
  p.direction = model.nodeValues->Dir.data(), p.fuzzy = model.nodeValues->Fuzzy.data();
  p.valueKind = 2, p.slownessUpdate = 1;
  double first = 0, misfit = 0;
  for (int it = 0; it < 12; ++it) {
    shoot.Trace(nullptr, 0, &p);
    ASSERT_EQ(shoot.Update(p, &misfit), 2);
    if (it == 0) first = misfit;
    model.NodesToCells();
  }
  std::printf("checkerboard by shooting: misfit %.4g -> %.4g\n", first, misfit);
  EXPECT_LT(misfit, 0.2 * first);
  // The recovered pattern correlates with the true one.
  double sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < model.nodeCount; ++i) {
    const double a = truth.nodeValues->V[std::size_t(i)] - 3.0;
    const double b = model.nodeValues->V[std::size_t(i)] - 3.0;
    sxy += a * b, sxx += a * a, syy += b * b;
  }
  const double corr = sxy / std::sqrt(sxx * syy + 1e-30);
  std::printf("checkerboard by shooting: correlation %.3f\n", corr);
  EXPECT_GT(corr, 0.5);
}

TEST(TomoRayWFmig, HomogeneousFrontsAreCirclesAndTimesWithinOneStep) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.3f);
  mesh.CellsToNodes();
  LObsData obs;
  MakeCrosshole(obs, -24, 24, -52.5f, 52.5f, 8);
  obs.LocateInMesh(mesh);
  QZ_RayWFmig wf;
  ASSERT_TRUE(wf.Init(&mesh, &obs, 20));
  ASSERT_TRUE(wf.Trace(nullptr, 0, nullptr));
  EXPECT_NEAR(wf.Ds(), 1.2, 1e-6);  // 0.01 x the larger side
  EXPECT_NEAR(wf.Dt(), 1.2 / 3.3, 1e-6);
  double worst = 0;
  for (int s = 0; s < 8; ++s)
    for (int r = 0; r < 8; ++r) {
      const double exact = obs.PairDistance(s, r) / 3.3;
      const double t = wf.TravelTimes()[s][r];
      ASSERT_GT(t, 0) << s << " " << r;
      EXPECT_NEAR(t, exact, wf.Dt()) << s << " " << r;
      worst = std::max(worst, std::fabs(t - exact));
      EXPECT_NEAR(wf.RayLengths()[s][r], obs.PairDistance(s, r), 0.02 * obs.PairDistance(s, r));
    }
  std::printf("wavefront, homogeneous: largest error %.3f us (dt %.3f)\n", worst, wf.Dt());
  // The fronts of the last source are circles of radius (k + 2) v dt.
  const QZ_RayWFmig::Fronts& f = wf.LastFronts();
  const LObsPoint& s = obs.sources.back();
  for (int k = 0; k + 1 < f.frontCount; k += 7)
    for (int q = f.frontStart[std::size_t(k)]; q < f.frontStart[std::size_t(k + 1)]; ++q) {
      const auto& p = f.points[std::size_t(q)];
      EXPECT_NEAR(std::hypot(p.x - s.x, p.y - s.y), (k + 2) * 3.3 * wf.Dt(), 0.02 * wf.Ds())
          << "front " << k;
    }
}

TEST(TomoRayWFmig, GradientTimesAndThePublishedLevelCase) {
  QZ_Mesh2DSeis mesh;
  MakeGradientMesh(mesh, -30, -30, 30, 30, 41, 47);
  std::vector<LObsPoint> src = {{-20, 0, -1}, {-20, -15, -1}, {-25, 20, -1}};
  std::vector<LObsPoint> rcv = {{20, 0, -1}, {20, 10, -1}, {20, -20, -1}, {5, 25, -1}};
  LObsData obs;
  obs.SetStations(src, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayWFmig wf;
  wf.Init(&mesh, &obs, 0);
  ASSERT_TRUE(wf.Trace(nullptr, 0, nullptr));
  QZ_RayGrid grid;  // beside it, on the same model
  grid.Init(&mesh, &obs, 10);
  grid.Trace(nullptr, 0, nullptr);
  for (int s = 0; s < 3; ++s)
    for (int r = 0; r < 4; ++r) {
      const double exact = ArcTime(obs.PairDistance(s, r), GradientV(src[std::size_t(s)].y),
                                   GradientV(rcv[std::size_t(r)].y));
      const double t = wf.TravelTimes()[s][r];
      EXPECT_NEAR(t, exact, 1.5 * wf.Dt()) << s << " " << r;
      std::printf("pair %d %d: exact %.4f wavefront %.4f grid %.4f\n", s, r, exact, t,
                  grid.TravelTimes()[s][r]);
    }
  EXPECT_NEAR(wf.TravelTimes()[0][0], 13.2941, wf.Dt());
  // The back-traced ray runs from the receiver to the source on the circle
  // centred on v = 0 (150 mm below), so it bulges above the chord.
  const auto path = wf.PathOf(0, 0);
  ASSERT_GE(path.size(), 3u);
  EXPECT_NEAR(path.front()[0], 20, 1e-5);
  EXPECT_NEAR(path.back()[0], -20, 1e-4);
  EXPECT_NEAR(path.back()[1], 0, 1e-4);
  float highest = 0;
  for (const auto& p : path) highest = std::max(highest, p[1]);
  const double c = kV0 / kG, sagitta = std::sqrt(c * c + 400) - c;
  EXPECT_NEAR(highest, sagitta, 0.5 * wf.Ds());
}

TEST(TomoRayWFmig, EdgeCasesOfTheFronts) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.0f);
  mesh.CellsToNodes();
  LObsData obs;
  // Source 0 near the left edge; receiver 0 inside its initial circle
  // (radius 2 v dt = 2.4 mm).
  obs.SetStations({{-24.5f, 0, -1}, {0, 0, -1}}, {{-23.5f, 0.5f, -1}, {20, 0, -1}});
  obs.LocateInMesh(mesh);
  QZ_RayWFmig wf;
  wf.Init(&mesh, &obs, 0);
  ASSERT_TRUE(wf.Trace(nullptr, 0, nullptr));
  EXPECT_EQ(wf.TravelTimes()[0][0], 0);
  EXPECT_EQ(wf.RayLengths()[0][0], 0);
  EXPECT_TRUE(wf.PathOf(0, 0).empty());
  EXPECT_GT(wf.TravelTimes()[0][1], 0);
  wf.PropagateWavefront(0, nullptr);
  const QZ_RayWFmig::Fronts& f = wf.LastFronts();
  // An open front: fewer than the 121 points of a full circle, starting just
  // after the gap at the left edge and running round to its other side.
  const int n = f.frontStart[1] - f.frontStart[0];
  EXPECT_LT(n, 121);
  EXPECT_GT(n, 60);
  const auto& a = f.points[std::size_t(f.frontStart[0])];
  const auto& b = f.points[std::size_t(f.frontStart[1] - 1)];
  const double margin = 2 * 2 * 3.0 * wf.Dt() * std::sin(3 * M_PI / 180);
  EXPECT_LT(a.x, -25 + margin + 1e-4);
  EXPECT_LT(b.x, -25 + margin + 1e-4);
  EXPECT_LT(a.y, 0);  // just after the gap, going anticlockwise from below
  EXPECT_GT(b.y, 0);
  // Spacing is kept: neighbours on a later front are 0.05 .. 2 ds apart
  // or come from neighbouring parents.
  const int k = f.frontCount / 2;
  for (int q = f.frontStart[std::size_t(k)]; q + 1 < f.frontStart[std::size_t(k + 1)]; ++q) {
    const auto& p0 = f.points[std::size_t(q)];
    const auto& p1 = f.points[std::size_t(q + 1)];
    EXPECT_GT(std::hypot(p1.x - p0.x, p1.y - p0.y), 0.04 * wf.Ds());
    EXPECT_LT(std::hypot(p1.x - p0.x, p1.y - p0.y), 4.1 * wf.Ds());
  }
}

TEST(TomoRayWFmig, ManyPairsKeepEveryPathAndThreadsGiveTheSerialResult) {
  // 28 x 28 pairs of about 50 path points: past 16-bit path indices.
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.0f);
  mesh.SetCheckerboard(2, 2, 5, 3.0, 0.3);
  LObsData obs;
  MakeCrosshole(obs, -24, 24, -55, 55, 28);
  obs.LocateInMesh(mesh);
  QZ_RayWFmig a, b;
  a.Init(&mesh, &obs, 0), b.Init(&mesh, &obs, 0);
  a.SetThreads(1), b.SetThreads(4);
  ASSERT_TRUE(a.Trace(nullptr, 0, nullptr));
  ASSERT_TRUE(b.Trace(nullptr, 0, nullptr));
  EXPECT_EQ(a.TravelTimes().v, b.TravelTimes().v);
  std::size_t points = 0;
  for (int s = 0; s < 28; ++s)
    for (int r = 0; r < 28; ++r) {
      const auto path = a.PathOf(s, r);
      ASSERT_GE(path.size(), 2u) << s << " " << r;
      points += path.size();
      EXPECT_NEAR(path.back()[0], obs.sources[std::size_t(s)].x, 1e-4);
      EXPECT_NEAR(path.back()[1], obs.sources[std::size_t(s)].y, 1e-4);
    }
  EXPECT_GT(points, 32767u);
  EXPECT_EQ(a.Rays().size(), 784u);
}

TEST(TomoRayWFmig, EllipticAnisotropyInTheInitialFrontAndTheAdvance) {
  // 3 km/s across the x axis, 20 % faster along it: the ray velocity in a
  // direction phi from the axis is e v / sqrt(e^2 + cos^2 phi (1 - e^2)).
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.0f);
  mesh.CellsToNodes();
  mesh.SetAllDv(0.2);
  mesh.SetAllDirection(0);
  LObsData obs;
  const std::vector<LObsPoint> rcv = {{20, 0, -1}, {0, 40, -1}, {15, 15, -1}, {-12, -30, -1}};
  obs.SetStations({{0, 0, -1}}, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayWFmig wf;
  wf.Init(&mesh, &obs, 0);
  TomoParams p;
  p.anisoMode = 1;
  ASSERT_TRUE(wf.Trace(nullptr, 0, &p));
  const double e = 1.2;
  for (std::size_t k = 0; k < rcv.size(); ++k) {
    const double d = std::hypot(rcv[k].x, rcv[k].y), c = rcv[k].x / d;
    const double exact = d * std::sqrt(e * e + c * c * (1 - e * e)) / (e * 3.0);
    EXPECT_NEAR(wf.TravelTimes()[0][k], exact, wf.Dt()) << "receiver " << k;
    std::printf("anisotropic receiver %zu: exact %.4f wavefront %.4f\n", k, exact,
                wf.TravelTimes()[0][k]);
  }
  // The initial front is the ellipse of 2 dt: 2 dt e v along the axis.
  wf.PropagateWavefront(0, &p);
  const auto& f = wf.LastFronts();
  double far = 0, near = 1e9;
  for (int q = f.frontStart[0]; q < f.frontStart[1]; ++q) {
    const double r = std::hypot(f.points[std::size_t(q)].x, f.points[std::size_t(q)].y);
    far = std::max(far, r), near = std::min(near, r);
  }
  EXPECT_NEAR(far, 2 * wf.Dt() * e * 3.0, 1e-4);
  EXPECT_NEAR(near, 2 * wf.Dt() * 3.0, 1e-4);
}

TEST(TomoRayTracers, TheThreeTracersOnOneGradientModel) {
  // Sources and receivers on opposite edges (the shooting rays end there),
  // offsets from 40 to 72 mm; each tracer within its own bound of the
  // closed form: shooting its tolerance, the wavefront one time step, the
  // grid search its cells' constant velocities.
  QZ_Mesh2DSeis mesh;
  MakeGradientMesh(mesh, -20, -30, 20, 30, 17, 29);
  std::vector<LObsPoint> src, rcv;
  for (int k = 0; k < 5; ++k) {
    src.push_back({-20, -28.0f + 14 * k, -1});
    rcv.push_back({20, -28.0f + 14 * k, -1});
  }
  LObsData obs;
  obs.SetStations(src, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayShoot shoot;
  QZ_RayWFmig wf;
  QZ_RayGrid grid;
  shoot.Init(&mesh, &obs, 0), wf.Init(&mesh, &obs, 0), grid.Init(&mesh, &obs, 20);
  ASSERT_TRUE(shoot.Trace(nullptr, 0, nullptr));
  ASSERT_TRUE(wf.Trace(nullptr, 0, nullptr));
  ASSERT_TRUE(grid.Trace(nullptr, 0, nullptr));
  double worst[3] = {0, 0, 0};
  for (int s = 0; s < 5; ++s)
    for (int r = 0; r < 5; ++r) {
      const double exact = ArcTime(obs.PairDistance(s, r), GradientV(src[std::size_t(s)].y),
                                   GradientV(rcv[std::size_t(r)].y));
      const double t[3] = {shoot.TravelTimes()[s][r], wf.TravelTimes()[s][r],
                           grid.TravelTimes()[s][r]};
      EXPECT_NEAR(t[0], exact, shoot.Tolerance() / GradientV(-30)) << s << " " << r;
      EXPECT_NEAR(t[1], exact, wf.Dt()) << s << " " << r;
      EXPECT_NEAR(t[2], exact, 3e-3 * exact) << s << " " << r;
      for (int k = 0; k < 3; ++k) worst[k] = std::max(worst[k], std::fabs(t[k] - exact) / exact);
    }
  std::printf("largest relative errors: shooting %.2e, wavefront %.2e, grid search %.2e\n",
              worst[0], worst[1], worst[2]);
  EXPECT_LT(worst[0], worst[2]);  // the exact arcs beat the graph
}

TEST(TomoMesh, RasterizeNodeValuesIsTheNodesPlaneInEveryCell) {
  QZ_Mesh2DSeis mesh;
  MakeGradientMesh(mesh, -20, -30, 20, 30, 9, 13);
  // A field linear in x and y is reproduced exactly at the raster's centres.
  for (int i = 0; i < mesh.nodeCount; ++i)
    mesh.nodeValues->V[std::size_t(i)] =
        2 + 0.01 * mesh.nodes[std::size_t(i)].x + 0.03 * mesh.nodes[std::size_t(i)].y;
  QZ_Var1D var;
  // One value a node (no components).
  var.Attach("V(Node)", "km/sec", mesh.nodeValues->V.data(), nullptr, mesh.nodeCount, 0, 0, 0, 1, 0,
             0);
  std::vector<double> grid;
  std::vector<int> map;
  double mean = 0;
  const int nx = 40, ny = 60;
  ASSERT_TRUE(mesh.RasterizeNodeValues(&var, grid, nx, ny, 1.0, map, &mean, 0));
  ASSERT_EQ(grid.size(), std::size_t(nx * ny));
  double sum = 0;
  for (double v : mesh.nodeValues->V) sum += v;
  EXPECT_NEAR(mean, sum / mesh.nodeCount, 1e-12);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const double x = -20 + i + 0.5, y = -30 + j + 0.5;
      const std::size_t k = std::size_t(i) * ny + std::size_t(j);
      ASSERT_GE(map[k], 0);
      EXPECT_TRUE(mesh.TriangleContains(float(x), float(y), map[k]));
      EXPECT_NEAR(grid[k], 2 + 0.01 * x + 0.03 * y, 1e-5);
    }
  // Past the mesh: no cell, the mean.
  ASSERT_TRUE(mesh.RasterizeNodeValues(&var, grid, 50, 60, 1.0, map, &mean, 0));
  EXPECT_EQ(map[std::size_t(45) * 60 + 10], -1);
  EXPECT_DOUBLE_EQ(grid[std::size_t(45) * 60 + 10], mean);
  EXPECT_EQ(mesh.IsOutsideExtent(45 - 20 + 0.5f, -20), 1);
  EXPECT_EQ(mesh.IsOutsideExtent(0, 0), 0);
  // Another mode, cell values or a short variable are refused.
  EXPECT_FALSE(mesh.RasterizeNodeValues(&var, grid, nx, ny, 1.0, map, &mean, 1));
  QZ_Var1D cells;
  cells.Attach("V(Cell)", "km/sec", mesh.cellValues->V.data(), nullptr, mesh.triangleCount, 0, 0, 0,
               1, 0, 0);
  EXPECT_FALSE(mesh.RasterizeNodeValues(&cells, grid, nx, ny, 1.0, map, &mean, 0));
  QZ_Var1D shortVar;
  shortVar.Attach("V(Node)", "km/sec", mesh.nodeValues->V.data(), nullptr, 3, 0, 0, 0, 1, 0, 0);
  EXPECT_FALSE(mesh.RasterizeNodeValues(&shortVar, grid, nx, ny, 1.0, map, &mean, 0));
}
