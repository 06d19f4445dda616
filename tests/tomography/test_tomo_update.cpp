// The model update from the rays (back-projection with soft bounds), its
// checkerboard recovery, and the bootstrap.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/Vector.h"
#include "tomo_test_util.h"
#include "tomography/TomoRay.h"

using tomo_test::MakeCrosshole;
using tomo_test::MakeMesh;

namespace {

// One pair along y = 0 (a row of mesh lines: the ray runs along line points,
// several segments in one cell) through a homogeneous 3 km/s model.
struct OnePair {
  QZ_Mesh2DSeis mesh;
  LObsData obs;
  QZ_RayGrid grid;
  // Holds plain pointers into the value arrays of the other members, so these arrays must not be
  // resized or replaced while p is in use.
  TomoParams p;
  // The stations size the time and weight tables, so they come before the entries are set. The
  // traced time is about 49.8 / 3 = 16.6 us and the observed one 19.92 us, which leaves a residual
  // of about 3.32 us.
  OnePair() {
    MakeMesh(mesh, -25, -60, 25, 60, 5, 9, 3.0f);
    obs.SetStations({{-24.9f, 0, -1}}, {{24.9f, 0, -1}});
    obs.LocateInMesh(mesh);
    grid.Init(&mesh, &obs, 20);
    grid.Trace(nullptr, 0, nullptr);
    obs.Tobs[0][0] = 49.8 / 2.5;  // the true medium is 2.5 km/s
    obs.Wt[0][0] = 1;
    tomo_test::BindCells(p, mesh, obs, grid);
  }
  // Lists the cells along the ray, joining neighbouring segments in the same cell and skipping the
  // closing entry with cell -1.
  std::vector<int> CrossedCells() const {
    std::vector<int> c;
    for (const RaySegment& s : grid.Rays()[0].segments)
      if (s.cell >= 0 && (c.empty() || c.back() != s.cell)) c.push_back(s.cell);
    return c;
  }
  // Tells whether two successive segments share a cell, the case in which an update has to add up
  // lengths within one cell.
  bool HasMultiSegmentEntry() const {
    const auto& segs = grid.Rays()[0].segments;
    for (std::size_t i = 1; i < segs.size(); ++i)
      if (segs[i].cell >= 0 && segs[i].cell == segs[i - 1].cell) return true;
    return false;
  }
};

}  // namespace

TEST(TomoUpdate, OneRayCorrectsTheSlownessOfItsCellsByItsResidual) {
  OnePair f;
  // Without such a cell the test would pass without touching the summing of segments, so the setup
  // is checked first.
  ASSERT_TRUE(f.HasMultiSegmentEntry());
  double misfit = -1;
  EXPECT_EQ(f.grid.Update(f.p, &misfit), 1);
  // Update doesn't trace again, so TravelTimes still holds the time in the old model and r is the
  // residual that Update worked with.
  const double r = 49.8 / 2.5 - f.grid.TravelTimes()[0][0];
  EXPECT_NEAR(misfit, r * r, 1e-9);
  // Every crossed cell gets slowness 1/3 + r / L: V = 2.5 for a straight ray.
  const double L = f.grid.Rays()[0].length;
  // With r = 3.32 and L = 49.8 the slowness rises by 0.0667 from 0.3333 to 0.4, which is V = 2.5.
  const double expected = 1.0 / (1.0 / 3.0 + r / L);
  for (int c : f.CrossedCells())
    EXPECT_NEAR(f.mesh.cellValues->V[std::size_t(c)], expected, 1e-5) << c;
  EXPECT_NEAR(expected, 2.5, 0.01);
  // Cells without rays keep their value.
  EXPECT_DOUBLE_EQ(f.mesh.cellValues->V[0], 3.0);
}

TEST(TomoUpdate, EdgeCases) {
  struct Case {
    const char* what;
    double weight, fuzzy, observedV, dampLow;
    int anisoMode;
    double expectV;  // of the crossed cells
    double misfit;   // -1: not checked
  };
  // The lower bound is 2.0, a slowness of 0.5. An observed 1.5 asks for a slowness of 0.6667;
  // dampLow 0 accepts it, 1 cuts it back to 0.5, and 0.5 removes half the overshoot, leaving
  // 0.5833 or V = 1.714.
  const Case cases[] = {
      {"weight 0.05: not used", 0.05, 0, 2.5, 0, 0, 3.0, 0.0},
      {"fuzzy 1: kept", 1, 1, 2.5, 0, 0, 3.0, -1},
      {"beyond vLow, dampLow 0: kept", 1, 0, 1.5, 0, 0, 1.5, -1},
      {"beyond vLow, dampLow 1: set to vLow", 1, 0, 1.5, 1, 0, 2.0, -1},
      {"beyond vLow, dampLow 0.5: half the overshoot", 1, 0, 1.5, 0.5, 0, 1.0 / 0.5833333, -1},
  };
  for (const Case& c : cases) {
    // A new setup for each case, since Update changes the cell values in place.
    OnePair f;
    f.obs.Wt[0][0] = c.weight;
    // The time is taken from the traced length, so the velocity the update aims at is observedV
    // itself, even if the ray isn't quite straight.
    f.obs.Tobs[0][0] = f.grid.Rays()[0].length / c.observedV;
    f.p.dampLow = float(c.dampLow);
    f.p.anisoMode = c.anisoMode;
    for (int k : f.CrossedCells()) f.mesh.cellValues->Fuzzy[std::size_t(k)] = c.fuzzy;
    double m = -1;
    f.grid.Update(f.p, &m);
    for (int k : f.CrossedCells())
      EXPECT_NEAR(f.mesh.cellValues->V[std::size_t(k)], c.expectV, 2e-3) << c.what;
    // Exactly 0, because the only pair is left out and nothing is added to the sum.
    if (c.misfit >= 0) EXPECT_DOUBLE_EQ(m, c.misfit) << c.what;
  }
}

TEST(TomoUpdate, AnisotropicSlownessUpdateKeepsTheRatioWithGamaOne) {
  OnePair f;
  f.p.anisoMode = 1;
  f.p.anisoRelax = 1;
  // The ratio starts at 0.1 in each cell. Only V may take up the residual, falling from 3.0 to
  // below 2.6.
  for (double& a : f.mesh.cellValues->dV) a = 0.1;
  f.grid.Update(f.p, nullptr);
  for (int k : f.CrossedCells()) {
    EXPECT_NEAR(f.mesh.cellValues->dV[std::size_t(k)], 0.1, 1e-6);
    EXPECT_LT(f.mesh.cellValues->V[std::size_t(k)], 2.6);
  }
  // Without observations or weights the update refuses.
  f.p.weights = nullptr;
  // A refusal gives -1, distinct from the 1 and 2 that a finished update returns for cells and
  // nodes.
  EXPECT_EQ(f.grid.Update(f.p, nullptr), -1);
}

TEST(TomoUpdate, NodeValuesAverageTheCorrectionsOfAllTheirCells) {
  OnePair f;
  f.p.valueKind = 2;
  // The four pointers must change together with valueKind: this mesh has 72 cells but 49 nodes, so
  // a cell index into a node array would run past its end.
  f.p.values = f.mesh.nodeValues->V.data(), f.p.fuzzy = f.mesh.nodeValues->Fuzzy.data();
  f.p.aniso = f.mesh.nodeValues->dV.data(), f.p.direction = f.mesh.nodeValues->Dir.data();
  f.p.computed = nullptr;  // integrated along the rays from the node values
  f.p.slownessUpdate = 1;
  const double before =
      f.mesh.nodeValues->V[std::size_t(f.mesh.triangles[f.CrossedCells()[0]].nodes[0])];
  ASSERT_EQ(f.grid.Update(f.p, nullptr), 2);
  int changed = 0;
  for (double v : f.mesh.nodeValues->V) changed += std::fabs(v - before) > 1e-9;
  EXPECT_GT(changed, 0);
  // A node far from the ray only touches cells with correction 0.
  EXPECT_DOUBLE_EQ(f.mesh.nodeValues->V[0], 3.0);
}

TEST(TomoUpdate, CheckerboardIsRecoveredFromSyntheticTimes) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 9, 21, 3.0f);
  mesh.SetCheckerboard(2, 2, 5, 3.0, 0.15);
  // A copy of the pattern, taken before the cells are reset to 3.0.
  const std::vector<double> truth = mesh.cellValues->V;
  LObsData obs;
  MakeCrosshole(obs, -24.9f, 24.9f, -58, 58, 16);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 10);
  grid.Trace(nullptr, 0, nullptr);
  obs.SetFromCalculated(grid.TravelTimes(), 1);
  // Start from 3.0; a few cells held fixed.
  mesh.SetAllVelocity(3.0);
  const int fixedCells[] = {5, 40, 77};
  for (int c : fixedCells) mesh.cellValues->Fuzzy[std::size_t(c)] = 1;
  TomoParams p;
  tomo_test::BindCells(p, mesh, obs, grid);
  std::vector<double> misfit;
  for (int it = 0; it < 12; ++it) {
    // The rays are traced anew in each round because they bend with the changed velocities;
    // updating along old rays would fit times that no longer belong to the model.
    grid.Trace(nullptr, 0, &p);
    double m = 0;
    ASSERT_EQ(grid.Update(p, &m), 1);
    mesh.CellsToNodes();
    // The misfit is that of the times traced before the update, so misfit[0] belongs to the
    // uniform start model.
    misfit.push_back(m);
  }
  EXPECT_LT(misfit[1], misfit[0]);
  EXPECT_LT(misfit[3], misfit[1]);
  EXPECT_LT(misfit[11], 0.3 * misfit[0]);
  // Pattern correlation over the cells between the boreholes.
  std::vector<double> a, b;
  for (int t = 0; t < mesh.triangleCount; ++t) {
    const QZ_Vector2D c = mesh.TriangleCentroid(t);
    if (std::fabs(c.x) > 20 || std::fabs(c.y) > 50) continue;
    a.push_back(truth[std::size_t(t)] - 3.0);
    b.push_back(mesh.cellValues->V[std::size_t(t)] - 3.0);
  }
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
  const double mb = std::accumulate(b.begin(), b.end(), 0.0) / b.size();
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma),
        sbb += (b[i] - mb) * (b[i] - mb);
  // A correlation ignores offset and scale, so it judges the pattern alone; anomalies recovered in
  // the right places at half their strength would still give 1.
  const double corr = sab / std::sqrt(saa * sbb);
  std::printf("misfit %.5f -> %.5f, correlation %.3f over %zu cells\n", misfit[0], misfit[11], corr,
              a.size());
  EXPECT_GT(corr, 0.6);
  for (int c : fixedCells) EXPECT_DOUBLE_EQ(mesh.cellValues->V[std::size_t(c)], 3.0);
}

TEST(TomoBootstrap, CurvesAreFilledAndIterationsCappedAtFifty) {
  QZ_Mesh2DSeis mesh;
  MakeMesh(mesh, -25, -60, 25, 60, 5, 9, 3.3f);
  LObsData obs;
  MakeCrosshole(obs, -24.9f, 24.9f, -52.5f, 52.5f, 6);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 3);
  grid.Trace(nullptr, 0, nullptr);
  obs.SetFromCalculated(grid.TravelTimes(), 1);
  obs.AddNoise(0, 0.2, 1);
  TomoParams p;
  tomo_test::BindCells(p, mesh, obs, grid);
  const TomoGrid observed = obs.Tobs;
  EXPECT_EQ(grid.RunBootstrap(p, 80, 2), 1);
  // The call asks for 80 iterations; the capped number is written back into p.
  EXPECT_EQ(p.iterations, 50);
  EXPECT_EQ(p.resamples, 2);
  // The curves lie one after another in blocks of 50, and the last block, 100 to 149, holds the
  // misfit per iteration.
  for (int i = 0; i < 150; ++i) EXPECT_TRUE(std::isfinite(p.curves[std::size_t(i)])) << i;
  EXPECT_GT(p.curves[100], p.curves[149]);  // the misfit falls
  EXPECT_EQ(obs.Tobs.v, observed.v);        // observations restored
  // No pair weighs above 0.8: the resampling ends and keeps the observations.
  for (double& w : obs.Wt.v) w = 0.5;
  TomoGrid target = obs.Tobs;
  grid.ResampleObservations(p, observed, grid.TravelTimes(), target);
  EXPECT_EQ(target.v, observed.v);
  // A stop after the first resample ends the run.
  for (double& w : obs.Wt.v) w = 1;
  int asked = 0;
  // The callback returns false at its first call, since 1 < 1 fails. The run then ends with the
  // one resample already done and still reports success.
  EXPECT_EQ(grid.RunBootstrap(p, 3, 100, [&] { return ++asked < 1; }), 1);
  EXPECT_EQ(p.resamples, 1);
}
