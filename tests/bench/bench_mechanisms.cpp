// The mechanism layer as a Coulomb source: 1 000 mechanisms on a grid of
// 100 000 nodes through the layer (patches built from the mechanisms, then
// the patch fields in parallel row chunks) against the bare batched
// rectangle (QZ_OkadaRectangleBatch) on the same patches in the same run,
// with the ratio printed at the end; 10 000 beach balls drawn on a picture;
// tidal phases of 10 000 events from the solid-tide layer.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "earth/Earth.h"
#include "earth/OkadaBatch.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "maplayers/mech/GmapTide.h"
#include "platform/DC.h"
#include "yardstick.h"

namespace {
namespace R = QZ_ResultColumn;
constexpr int kRows = 316, kCols = 316;  // 99 856 nodes

// The three vectors form one table: cells holds the numbers, rows points into cells, and grid
// points into rows. Layer and Bare both work on it, so neither may run beside the other.
struct MechBench {
  QZ_GeoProj proj{140.0, 36.0};
  QZ_Earth_EHS earth{3e10, 3e10, 2700};
  std::unique_ptr<QZ_GmapPs_EQMT> layer;
  std::vector<float> cells;
  std::vector<float*> rows;
  std::vector<float**> grid;

  // Mechanisms, objects and quakes gain one entry each per pass, so an index means the same event
  // in all three lists. The fixed seed repeats the draws from run to run.
  explicit MechBench(int count) {
    proj.SetRegion(135, 145, 31, 41, -100000, 10000);
    layer = std::make_unique<QZ_GmapPs_EQMT>("", "bench");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < count; ++i) {
      auto m = std::make_unique<QZ_EQMT>();
      m->eventYear = 2011, m->eventMonth = 3, m->eventDay = 11;
      // Epicentres fall in the one-degree square from 139.5 and 35.5, the same square the grid
      // nodes cover, so sources lie under the grid and not off to one side.
      m->eventLongitude = m->centroidLongitude = 139.5 + u(rng);
      m->eventLatitude = m->centroidLatitude = 35.5 + u(rng);
      m->eventDepthKm = float(m->centroidDepthKm = 5 + 10 * u(rng));
      m->Mw = 3.0 + 0.3 * u(rng);  // patches under 500 m: one rectangle each
      // Angles are in radians: strike goes almost round the full circle, dip runs from 0.3 to 1.5,
      // and rake from -1.57 to 1.57.
      m->SetStrikeDipRake(6.28 * u(rng), 0.3 + 1.2 * u(rng), 3.14 * (u(rng) - 0.5));
      // The layer's pickable object and event copy of each mechanism.
      auto obj = std::make_unique<QZ_GeoObj>("m");
      obj->position.x = m->eventLongitude, obj->position.y = m->eventLatitude;
      layer->objects.push_back(std::move(obj));
      layer->quakes.emplace_back();
      layer->mechanisms.push_back(std::move(m));
    }
    // Each column is a block of kRows by kCols floats. Column 2, row 3, node 4 sits at (2 * 316 +
    // 3) * 316 + 4 = 200664. All three vectors get their final size before any address is taken,
    // since a later resize could leave the pointers dangling.
    cells.assign(std::size_t(R::Count) * kRows * kCols, 0.0f);
    rows.resize(std::size_t(R::Count) * kRows);
    grid.resize(R::Count);
    for (int k = 0; k < R::Count; ++k) {
      for (int i = 0; i < kRows; ++i)
        rows[std::size_t(k * kRows + i)] = &cells[(std::size_t(k) * kRows + i) * kCols];
      grid[std::size_t(k)] = &rows[std::size_t(k * kRows)];
    }
    double c[2];
    for (int i = 0; i < kRows; ++i)
      for (int j = 0; j < kCols; ++j) {
        // Row i steps in latitude and j in longitude. Dividing by the count leaves out the far
        // edge: the last node is at 139.5 + 315/316, about 140.497.
        proj.ToMapXY(139.5 + j / double(kCols), 35.5 + i / double(kRows), c);
        grid[R::X][i][j] = float(c[0]);
        grid[R::Y][i][j] = float(c[1]);
        grid[R::Z][i][j] = -3000.0f;
      }
  }
  void Layer() {
    QZ_CoulombSection r;
    r.table = grid.data(), r.rows = kRows, r.cols = kCols;
    r.earth = &earth, r.projection = &proj, r.time = 0;
    layer->ComputeOnSection(r);
  }
  // The same patches through the bare batch, in the same row chunks.
  void Bare(const std::vector<QZ_FaultPatch>& patches) {
    // The medium constant of Okada's solution; with lambda equal to mu it is 2/3.
    const double alpha = (earth.lambda + earth.mu) / (earth.lambda + 2 * earth.mu);
    // With 316 columns this gives 12 rows, or 3792 nodes, a chunk, and 27 chunks, the last holding
    // 4 rows. The max keeps one row a chunk when a row is wider than 4096 nodes and the division
    // gives 0.
    const int chunkRows = std::max(1, 4096 / kCols);
    const int chunks = (kRows + chunkRows - 1) / chunkRows;
#pragma omp parallel for schedule(dynamic, 1)
    // Chunks own separate rows, so threads add into the grid without locks. Buffers are local to
    // the chunk, and patches are added in list order for every node, whatever the thread count.
    for (int c = 0; c < chunks; ++c) {
      const int i0 = c * chunkRows, nr = std::min(chunkRows, kRows - i0), n = nr * kCols;
      std::vector<double> X(static_cast<std::size_t>(n)), Y(static_cast<std::size_t>(n)),
          Z(static_cast<std::size_t>(n)), out(12 * static_cast<std::size_t>(n));
      for (const QZ_FaultPatch& f : patches) {
        QZ_DislocationSetup s;
        float cx = 0, cy = 0;
        QZ_Vector2D s2, n2;
        // The setup is worked out again in every chunk, so its cost is part of the bare time.
        f.GetDislocationSetup(s, cx, cy, s2, n2);
        QZ_OkadaRectangleSource src;
        src.alpha = alpha, src.depth = s.depth, src.dip = s.dip;
        // The rectangle's ends are signed distances from its reference point, which therefore need
        // not be the middle.
        src.al1 = -s.halfLength1, src.al2 = s.halfLength2;
        src.aw1 = -s.halfWidth1, src.aw2 = s.halfWidth2;
        src.disl1 = s.slipStrike, src.disl2 = s.slipDip, src.disl3 = s.slipOpen;
        for (int a = 0; a < nr; ++a)
          for (int b = 0; b < kCols; ++b) {
            const std::size_t q = std::size_t(a) * kCols + std::size_t(b);
            const double dx = grid[R::X][i0 + a][b] - cx, dy = grid[R::Y][i0 + a][b] - cy;
            // Turns map offsets into the fault's frame, x along s2 and y a quarter turn to its
            // left. With s2 = (0, 1), an offset of (0, 100) becomes X = 100, Y = 0. This holds for
            // a unit s2 only.
            X[q] = dx * s2.x + dy * s2.y;
            Y[q] = -dx * s2.y + dy * s2.x;
            Z[q] = grid[R::Z][i0 + a][b];
          }
        QZ_OkadaRectangleBatch(src, n, X.data(), Y.data(), Z.data(), out.data());
        for (int a = 0; a < nr; ++a)
          for (int b = 0; b < kCols; ++b) {
            const double* o = &out[12 * (std::size_t(a) * kCols + std::size_t(b))];
            // The inverse turn for displacement: with s2 = (0, 1), a unit o[0] adds 0 to Ux and 1
            // to Uy.
            grid[R::Ux][i0 + a][b] += float(o[0] * s2.x - o[1] * s2.y);
            grid[R::Uy][i0 + a][b] += float(o[0] * s2.y + o[1] * s2.x);
            grid[R::Uz][i0 + a][b] += float(o[2]);
            grid[R::Exx][i0 + a][b] += float(o[3]);
            grid[R::Eyy][i0 + a][b] += float(o[7]);
            grid[R::Ezz][i0 + a][b] += float(o[11]);
            // Tensor shear is half the sum of the two cross derivatives, not the full engineering
            // value.
            grid[R::Exy][i0 + a][b] += float(0.5 * (o[4] + o[6]));
            grid[R::Exz][i0 + a][b] += float(0.5 * (o[5] + o[9]));
            grid[R::Eyz][i0 + a][b] += float(0.5 * (o[8] + o[10]));
          }
      }
    }
  }
  std::vector<QZ_FaultPatch> Patches() {
    std::vector<QZ_FaultPatch> p(layer->mechanisms.size());
    for (std::size_t i = 0; i < p.size(); ++i) layer->ContributionPatch(i, proj, earth.mu, p[i]);
    return p;
  }
};

// Built at the first call and then kept, so both grid benchmarks and the ratio in main use the
// same mechanisms without making them again.
MechBench& Shared() {
  static MechBench b(1000);
  return b;
}

void BM_MechanismLayerGrid(benchmark::State& state) {
  MechBench& b = Shared();
  for (auto _ : state) b.Layer();
  // One item is one mechanism at one node, 99 856 000 a pass. The 1000 must match the count given
  // in Shared.
  state.SetItemsProcessed(state.iterations() * 1000LL * kRows * kCols);
}
// Wall time is the measure because the work is spread over OpenMP threads, which the main thread's
// CPU time would not show.
BENCHMARK(BM_MechanismLayerGrid)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareOkadaBatchGrid(benchmark::State& state) {
  MechBench& b = Shared();
  // Patches are made before the loop, so the bare time leaves out building them.
  const std::vector<QZ_FaultPatch> patches = b.Patches();
  for (auto _ : state) b.Bare(patches);
  state.SetItemsProcessed(state.iterations() * 1000LL * kRows * kCols);
}
BENCHMARK(BM_BareOkadaBatchGrid)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BeachBalls10000(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count.
  static MechBench b(10000);
  // A screen map at 96 dpi in 0.01 mm units: balls of about 20 pixels.
  QImage image(1600, 1600, QImage::Format_RGB32);
  // 96 dots per inch over 0.0254 m is about 3780 dots per metre.
  image.setDotsPerMeterX(3780), image.setDotsPerMeterY(3780);
  int drawn = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    dc.SetViewportOrg(800, 800);
    drawn = b.layer->Draw(dc, 0, 0, &b.proj, 0.3f);
    dc.Close();
  }
  // The count from the last pass shows whether the time really stands for balls drawn.
  state.counters["drawn"] = drawn;
}
BENCHMARK(BM_BeachBalls10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TidalPhases10000(benchmark::State& state) {
  static MechBench b(10000);
  QZ_GmapTide tide;
  tide.GetOptionRow(18)->value = 1;
  tide.OnOptionChanged(18);
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(140.0, 36.0);
  std::vector<QZ_Gmap*> layers = {&tide};
  c.mapLayers = &layers;
  std::vector<QZ_EQMT*> events;
  // The list only borrows the events; the static fixture owns them.
  for (auto& m : b.layer->mechanisms) events.push_back(m.get());
  for (auto _ : state) benchmark::DoNotOptimize(c.EventsTidalPhaseByMechanism(events, 0, 0, 1));
}
BENCHMARK(BM_TidalPhases10000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The arguments are looked at before Initialize, which takes the flags it knows out of argv.
  const bool listing = yardstick::ListingOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (listing) return 0;
  // The ratio of the layer to the bare batch, timed here side by side
  // (LV_BENCH_NO_RATIO skips it, for profiles of the other parts).
  if (std::getenv("LV_BENCH_NO_RATIO")) return 0;
  MechBench& b = Shared();
  const std::vector<QZ_FaultPatch> patches = b.Patches();
  // The shortest of three runs is kept, as other tasks on the machine can only lengthen a run.
  auto time = [](auto&& f) {
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      f();
      best = std::min(best,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  };
  // All three layer runs finish before the bare ones start, so the two never compete for threads.
  // A ratio of 1.2 means the layer takes 20% longer than the bare batch.
  const double layer = time([&] { b.Layer(); }), bare = time([&] { b.Bare(patches); });
  std::printf(
      "mechanism layer / bare batch on the same patches: %.3f (%.3f s / %.3f s, %d threads)\n",
      layer / bare, layer, bare, omp_get_max_threads());
  benchmark::Shutdown();
  return 0;
}
