// Grid-search rays against closed forms: straight rays in a homogeneous
// model, circular rays in a constant-gradient model, and the graph's
// discretisation error falling with the number of points per line.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Vector.h"
#include "tomo_test_util.h"
#include "tomography/TomoRay.h"

using tomo_test::MakeCrosshole;
using tomo_test::MakeMesh;

namespace {

// Traces rays with QZ_RayGrid through models whose travel times are known and compares times,
// lengths and paths. The tests share one order of calls: build the mesh and its values, set the
// stations, locate them in the mesh, then Init and Trace, and only then read results.
// MaxRelativeError does this for a homogeneous model, where the exact time is distance over 3.3,
// and returns the largest relative excess over 64 pairs. Other tests cover a velocity gradient,
// the segment chain of a ray, threads, the placing of line points and a crack.
double MaxRelativeError(int lineNodes) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 5, 9, 3.3f);
  LObsData obs;
  MakeCrosshole(obs, -24.9f, 24.9f, -52.5f, 52.5f, 8);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  EXPECT_TRUE(grid.Init(&mesh, &obs, lineNodes));
  EXPECT_TRUE(grid.Trace(nullptr, 0, nullptr));
  double worst = 0;
  for (int s = 0; s < 8; ++s)
    for (int r = 0; r < 8; ++r) {
      const double straight = obs.PairDistance(s, r) / 3.3;
      const double t = grid.TravelTimes()[s][r];
      // A graph path is never shorter than the straight line.
      EXPECT_GE(t, straight * (1 - 1e-6)) << s << " " << r;
      worst = std::max(worst, (t - straight) / straight);
    }
  return worst;
}

}  // namespace

TEST(TomoRayGrid, HomogeneousTimesApproachDistanceOverVelocityAsLineNodesGrow) {
  struct Case {
    int lineNodes;
    double bound;  // largest relative excess allowed
  };
  // A pair straight across needs 49.8 / 3.3 = 15.09 us, so the bound of 0.002 for 20 points per
  // line allows about 0.03 us too much.
  const Case cases[] = {{1, 0.08}, {5, 0.025}, {20, 0.002}};
  // Starts above the first bound, so the first case passes the comparison and each later one must
  // beat its predecessor.
  double previous = 1;
  for (const Case& c : cases) {
    const double e = MaxRelativeError(c.lineNodes);
    std::printf("lineNodes %d: largest relative excess %.5f\n", c.lineNodes, e);
    EXPECT_LT(e, c.bound) << "lineNodes " << c.lineNodes;
    EXPECT_LT(e, previous) << "lineNodes " << c.lineNodes;
    previous = e;
  }
}

TEST(TomoRayGrid, ConstantGradientMatchesTheCircularRayTime) {
  // v = v0 + g y (km/s = mm/us, y in mm); t = acosh(1 + g^2 D^2 / (2 vs vr)) / g.
  const double v0 = 3.0, g = 0.02;
  QZ_Mesh2DSeis mesh;
  mesh.GenerateRegular(-30, -30, 30, 30, 41, 47);
  mesh.InitValues(3.0f, 0, 0);
  // A cell holds one velocity, so the gradient becomes steps: a centroid at y = 10 gets 3.2. The
  // tolerance of 2e-3 below has to cover these steps as well as the graph's own error.
  for (int t = 0; t < mesh.triangleCount; ++t)
    mesh.cellValues->V[std::size_t(t)] = v0 + g * mesh.TriangleCentroid(t).y;
  mesh.CellsToNodes();
  struct Pair {
    float xs, ys, xr, yr;
  };
  const Pair pairs[] = {{-20, 0, 20, 0},
                        {-20, -15, 20, -15},
                        {-20, 12, 20, 12},
                        {-20, -10, 20, 10},
                        {-5, -20, 5, 20}};
  std::vector<LObsPoint> src, rcv;
  // Pair i becomes source i and receiver i. The tracer computes all 25 combinations, but only the
  // diagonal is compared with the closed form.
  for (const Pair& p : pairs) src.push_back({p.xs, p.ys, -1}), rcv.push_back({p.xr, p.yr, -1});
  LObsData obs;
  obs.SetStations(src, rcv);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  ASSERT_TRUE(grid.Init(&mesh, &obs, 10));
  grid.Trace(nullptr, 0, nullptr);
  for (int i = 0; i < int(std::size(pairs)); ++i) {
    const Pair& p = pairs[i];
    const double D = std::hypot(p.xr - p.xs, p.yr - p.ys);
    const double vs = v0 + g * p.ys, vr = v0 + g * p.yr;
    // For the last pair D^2 = 100 + 1600 = 1700, vs = 2.6 and vr = 3.4, which gives acosh(1.03846)
    // / 0.02, about 13.82 us.
    const double exact = std::acosh(1 + g * g * D * D / (2 * vs * vr)) / g;
    const double t = grid.TravelTimes()[i][i];
    EXPECT_NEAR(t, exact, 2e-3 * exact) << "pair " << i;
  }
  // The published case: D 40 mm at v 3 km/s: 13.2941 us curved, 13.3333 straight.
  EXPECT_NEAR(std::acosh(1 + g * g * 1600 / 18) / g, 13.2941, 1e-4);
  const double t0 = grid.TravelTimes()[0][0];
  EXPECT_LT(t0, 40.0 / 3.0 - 0.02);  // the ray bends: faster than the straight line
  EXPECT_NEAR(t0, 13.2941, 0.02);
}

TEST(TomoRayGrid, RaysRunFromReceiverToSourceWithTheirLengths) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 5, 9, 3.3f);
  LObsData obs;
  // Pair 1: source and receiver in the same cell.
  obs.SetStations({{-24.9f, 0, -1}, {-24.0f, 1.0f, -1}}, {{24.9f, 0, -1}, {-23.5f, 1.2f, -1}});
  obs.LocateInMesh(mesh);
  // Makes sure the setup still produces the case: with another mesh the two stations could land in
  // different cells.
  ASSERT_EQ(obs.sources[1].cell, obs.receivers[1].cell);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 20);
  grid.Trace(nullptr, 0, nullptr);
  ASSERT_EQ(grid.Rays().size(), 4u);
  for (const QZ_Ray& ray : grid.Rays()) {
    ASSERT_GE(ray.segments.size(), 3u);  // never directly: through a node or a line point
    const RaySegment& first = ray.segments.front();
    EXPECT_FLOAT_EQ(first.x, obs.receivers[std::size_t(ray.receiver)].x);
    // The chain ends with a closing entry at the source that has no cell and no length. Code that
    // walks the segments must test cell before using it as an index, as the time sum below does.
    const RaySegment& last = ray.segments.back();
    EXPECT_EQ(last.cell, -1);
    EXPECT_FLOAT_EQ(last.length, 0);
    EXPECT_FLOAT_EQ(last.x, obs.sources[std::size_t(ray.source)].x);
    double sum = 0, time = 0;
    for (const RaySegment& s : ray.segments) {
      sum += s.length;
      if (s.cell >= 0) time += s.length / mesh.cellValues->V[std::size_t(s.cell)];
      // A segment of length 0 has no direction, so only the others must carry a unit vector.
      if (s.length > 0) EXPECT_NEAR(std::hypot(s.dx, s.dy), 1.0, 1e-5);
    }
    EXPECT_NEAR(sum, ray.length, 1e-3);
    EXPECT_NEAR(grid.RayLengths()[ray.source][ray.receiver], ray.length, 1e-3);
    EXPECT_NEAR(grid.TravelTimes()[ray.source][ray.receiver], time, 1e-4);
  }
}

TEST(TomoRayGrid, ThreadsGiveTheSerialResult) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 17, 3.0f);
  mesh.SetCheckerboard(1, 2, 5, 3.0, 0.3);
  LObsData obs;
  MakeCrosshole(obs, -24.9f, 24.9f, -55, 55, 12);
  obs.LocateInMesh(mesh);
  QZ_RayGrid a, b;
  a.Init(&mesh, &obs, 8);
  b.Init(&mesh, &obs, 8);
  a.SetThreads(1);
  b.SetThreads(4);
  a.Trace(nullptr, 0, nullptr);
  b.Trace(nullptr, 0, nullptr);
  // Compared exactly, not within a tolerance: the thread count may change who traces a source but
  // not one bit of its times.
  EXPECT_EQ(a.TravelTimes().v, b.TravelTimes().v);
  ASSERT_EQ(a.Rays().size(), b.Rays().size());
  for (std::size_t i = 0; i < a.Rays().size(); ++i)
    EXPECT_EQ(a.Rays()[i].segments.size(), b.Rays()[i].segments.size());
}

TEST(TomoRayGrid, LinePointsSitAtEvenSpacing) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, 0, 0, 10, 10, 3, 3, 3.0f);
  LObsData obs;
  MakeCrosshole(obs, 0.1f, 9.9f, 1, 9, 1);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 20);
  const QZ_MeshLine& l = mesh.lines[0];
  const QZ_MeshNode &a = mesh.nodes[std::size_t(l.a)], &b = mesh.nodes[std::size_t(l.b)];
  // Twenty points cut the line into 21 equal parts, and k = 0 and k = 21 would be the end nodes,
  // which are points of their own. The point k = 7 thus lies one third of the way from a to b.
  for (int k = 1; k <= 20; ++k) {
    const int p = grid.FirstLinePoint() + k - 1;
    EXPECT_NEAR(grid.PointX(p), a.x + k * (b.x - a.x) / 21.0, 1e-5);
    EXPECT_NEAR(grid.PointY(p), a.y + k * (b.y - a.y) / 21.0, 1e-5);
  }
  // The 2 counts the one source and the one receiver.
  EXPECT_EQ(grid.PointCount(), 2 + mesh.nodeCount + 20 * mesh.lineCount);
}

TEST(TomoRayGrid, ACrackForcesADetourAndAReceiverBeyondReachIsUnreached) {
  // A crack across the middle from the bottom up to y = 40: rays at y < 40
  // go round its top end.
  const std::string text = [] {
    QZ_Mesh2DSeis m;
    MakeMesh(m, -25, -60, 25, 60, 9, 17, 3.0f);
    std::string p = tomo_test::TempPath("crack.msd");
    m.WriteModelFile(p, 3);
    std::string t = tomo_test::ReadText(p);
    return t;
  }();
  const std::size_t at = text.find("Z_CELL_VALUES");
  // The crack section goes in front of the cell values. The crack starts at y = -70, below the
  // mesh edge at -60, so there is no way round its lower end.
  const std::string cracked =
      text.substr(0, at) + "K-CRACK 1\n  1 0.3 -70.0 0.3 40.0\n" + text.substr(at);
  QZ_Mesh2DSeis mesh;
  ASSERT_TRUE(mesh.ReadModelFile(tomo_test::WriteText("cracked.msd", cracked)));
  ASSERT_EQ(mesh.crackCount, 1);
  LObsData obs;
  // The third receiver at x = 200 lies far outside the mesh, which ends at x = 25.
  obs.SetStations({{-20, 0, -1}, {-20, 55, -1}}, {{20, 0, -1}, {20, 55, -1}, {200, 0, -1}});
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 5);
  grid.Trace(nullptr, 0, nullptr);
  const auto& T = grid.TravelTimes();
  // From (-20, 0) over the tip at (0.3, 40) to (20, 0) is 44.86 + 44.59 = 89.44 mm, or 29.8 us,
  // against 13.3 us straight through. The factor 0.995 leaves room for rounding and the mesh.
  const double detour = (std::hypot(20.3, 40.0) + std::hypot(19.7, 40.0)) / 3.0;
  EXPECT_GT(T[0][0], detour * 0.995);  // round the crack's end, not through it
  EXPECT_LT(T[0][0], 9999);
  EXPECT_NEAR(T[1][1], 40.0 / 3.0, 0.05);  // above the crack: straight
  EXPECT_GE(T[0][2], 1e10);                // outside the mesh
  // A receiver that can't be reached still has its entry in the list of rays, with length 0, so
  // users of Rays must expect such entries.
  for (const QZ_Ray& r : grid.Rays())
    if (r.receiver == 2) EXPECT_EQ(r.length, 0);
}
