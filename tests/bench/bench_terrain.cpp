// Preparing the 3-D surface of a 1024 x 1024 elevation model (positions,
// normals, shaded palette colours), beside the machine's limit in the same
// run: a plain loop that writes the same nine floats per node from the grid
// (scaled positions, a fixed normal and colour), that is the memory traffic
// alone.
//
// Terrain analyses of a 4096 x 4096 grid: openness over 8 directions and 50
// cells beside a plain 8-direction maximum scan of the same profiles (no
// angles, no slope), pit filling beside one plain 8-neighbour minimum pass;
// and pasting 16 tiles of three levels each into a 1600 x 1000 working grid
// beside reading the same level files raw.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <cmath>
#include <memory>
#include <vector>

#include "app/QZ_DemLayer.h"
#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/ImgObjDem.h"

namespace {

constexpr int kSide = 1024;

std::shared_ptr<QZ_Dem> Model() {
  static std::shared_ptr<QZ_Dem> dem = [] {
    auto d = std::make_shared<QZ_Dem>();
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = kSide;
    h.ny = kSide;
    h.x0 = 0;
    h.x1 = kSide;
    h.y0 = 0;
    h.y1 = kSide;
    d->Create(h);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        d->GetGrid()[j][i] = float(500 * std::sin(i * 0.01) * std::cos(j * 0.013));
    d->header.vmin = -500;
    d->header.vmax = 500;
    return d;
  }();
  return dem;
}

void BM_PrepareTerrain(benchmark::State& state) {
  std::shared_ptr<QZ_Dem> dem = Model();
  std::vector<float> v(9 * std::size_t(kSide) * kSide);
  QElapsedTimer t;
  const int runs = 5;
  t.start();
  for (int r = 0; r < runs; ++r) {
    float** g = dem->GetGrid();
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        float* p = &v[9 * (std::size_t(j) * kSide + i)];
        p[0] = (i + 0.5f) * 0.01f;
        p[1] = (j + 0.5f) * 0.01f;
        p[2] = g[j][i] * 0.01f;
        p[3] = 0;
        p[4] = 0;
        p[5] = 1;
        p[6] = p[7] = p[8] = 0.5f;
      }
    benchmark::DoNotOptimize(v.data());
  }
  const double peer = t.nsecsElapsed() / 1e6 / runs;
  QZ_DemLayer record(dem);
  QZ_Pal1C pal;
  pal.Set(-500, 500, 240, 40, 3);
  const double zero[3] = {0, 0, 0};
  // A first pass outside the timing: the arrays exist from then on, as they
  // do for a view that re-prepares its terrains.
  record.Prepare(0.01f, 0.01f, zero, QZ_Vector3D(135.0, 60.0), 1, &pal);
  t.restart();
  for (auto _ : state) {
    record.Prepare(0.01f, 0.01f, zero, QZ_Vector3D(135.0, 60.0), int(state.range(0)), &pal);
    benchmark::DoNotOptimize(record.vertices.data());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["plain_write_ms"] = peer;
  state.counters["ratio_to_plain"] = ours / peer;
}
BENCHMARK(BM_PrepareTerrain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kBig = 4096;
constexpr int kRadiusCells = 50;
constexpr double kBigCell = 30;

// A rough 4096 x 4096 terrain of 30 m cells.
QZ_Dem& BigModel() {
  static QZ_Dem d;
  if (d.GetColumnCount() == 0) {
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = std::int16_t(kBig), h.ny = std::int16_t(kBig), h.scale = 1;
    h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
    h.bounds[2] = float(kBig * kBigCell), h.bounds[3] = float(kBig * kBigCell);
    d.Create(h);
    float** g = d.GetGrid();
#pragma omp parallel for schedule(static)
    for (int r = 0; r < kBig; ++r)
      for (int c = 0; c < kBig; ++c)
        g[r][c] =
            float(800 * std::sin(c * 0.003) * std::cos(r * 0.0041) +
                  60 * std::sin(c * 0.05 + r * 0.031) + 7 * std::sin(c * 1.3) * std::cos(r * 0.9));
  }
  return d;
}

// The peer: for every inner cell the largest rise per distance along the
// eight profiles of K cells, as one number per cell.
double PlainDirectionalMaximum(QZ_Dem& d, std::vector<float>& out) {
  const int nx = d.GetColumnCount(), ny = d.GetRowCount(), K = kRadiusCells;
  float* const* z = d.GetGrid();
  std::vector<float> inv(K);
  for (int i = 1; i < K; ++i) inv[std::size_t(i)] = float(1.0 / (i * kBigCell));
  QElapsedTimer t;
  t.start();
#pragma omp parallel for schedule(static)
  for (int r = K; r < ny - K; ++r)
    for (int c = K; c < nx - K; ++c) {
      const float h0 = z[r][c];
      float best = -1e30f;
      static const int dirs[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                     {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
      for (const auto& dd : dirs) {
        float m = -1e30f;
        for (int i = 1; i < K; ++i)
          m = std::max(m, (z[r + i * dd[0]][c + i * dd[1]] - h0) * inv[std::size_t(i)]);
        best = std::max(best, m);
      }
      out[std::size_t(r) * nx + c] = best;
    }
  return t.nsecsElapsed() / 1e6;
}

void BM_Openness4096(benchmark::State& state) {
  QZ_Dem& d = BigModel();
  std::vector<float> plain(std::size_t(kBig) * kBig);
  const double peer = PlainDirectionalMaximum(d, plain);
  std::vector<float> block(std::size_t(5) * kBig * kBig);
  std::vector<float*> cols[5];
  float** grids[5];
  for (int g = 0; g < 5; ++g) {
    for (int c = 0; c < kBig; ++c)
      cols[g].push_back(block.data() + (std::size_t(g) * kBig + c) * kBig);
    grids[g] = cols[g].data();
  }
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    d.ComputeOpenness(grids, float(kRadiusCells * kBigCell), 1.0f);
    benchmark::DoNotOptimize(block.data());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["openness_ms"] = ours;
  state.counters["plain_max_scan_ms"] = peer;
  state.counters["ratio_to_plain"] = ours / peer;
}
BENCHMARK(BM_Openness4096)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FillPits4096(benchmark::State& state) {
  QZ_Dem& src = BigModel();
  QZ_Dem d;
  d.Create(src.header);
  const std::size_t n = std::size_t(kBig) * kBig;
  // The peer: one pass of the 8-neighbour minimum into a second grid.
  std::vector<float> out(n);
  QElapsedTimer t;
  t.start();
  {
    float* const* z = src.GetGrid();
#pragma omp parallel for schedule(static)
    for (int r = 1; r < kBig - 1; ++r)
      for (int c = 1; c < kBig - 1; ++c)
        out[std::size_t(r) * kBig + c] =
            std::min({z[r - 1][c - 1], z[r - 1][c], z[r - 1][c + 1], z[r][c - 1], z[r][c + 1],
                      z[r + 1][c - 1], z[r + 1][c], z[r + 1][c + 1]});
  }
  const double peer = t.nsecsElapsed() / 1e6;
  benchmark::DoNotOptimize(out.data());
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy_n(src.GetHeights(), n, d.GetHeights());
    state.ResumeTiming();
    t.restart();
    benchmark::DoNotOptimize(d.FillPits());
    total += t.nsecsElapsed() / 1e6;
  }
  const double ours = total / double(state.iterations());
  state.counters["fill_ms"] = ours;
  state.counters["plain_min_pass_ms"] = peer;
  state.counters["ratio_to_plain"] = ours / peer;
}
BENCHMARK(BM_FillPits4096)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PasteTiles(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  // 16 tiles (4 x 4 over 4 x 4 degrees), each of 800, 400 and 200 cells a side.
  std::vector<std::unique_ptr<QZ_ImgObjDem>> tiles;
  std::vector<std::string> files;
  for (int k = 0; k < 16; ++k) {
    const double w = 136 + k % 4, s = 33 + k / 4;
    auto obj = std::make_unique<QZ_ImgObjDem>(w, s + 1, w + 1, s);
    for (int side : {800, 400, 200}) {
      QZ_Dem t;
      QZ_LemHeader h = QZ_ZeroLemHeader();
      h.nx = std::int16_t(side), h.ny = std::int16_t(side), h.scale = 1;
      h.x0 = float(w), h.x1 = float(w + 1), h.y0 = float(s), h.y1 = float(s + 1);
      QZ_Dem::SetUtmExtent(&h);
      t.Create(h);
      for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) t.GetGrid()[r][c] = float(100 + k + (r + c) % 97);
      const std::string f = base + "t" + std::to_string(k) + "_" + std::to_string(side) + ".lem";
      t.WriteLem(f, true);
      obj->AddSource(side, side, f);
      files.push_back(f);
    }
    tiles.push_back(std::move(obj));
  }
  QZ_GeoProj proj(138, 35);
  proj.SetRegion(136, 140, 33, 37, 0, 0);
  QZ_Dem target;
  QZ_LemHeader th = QZ_ZeroLemHeader();
  th.nx = 1600, th.ny = 1000, th.scale = 1, th.x0 = 136, th.x1 = 140, th.y0 = 33, th.y1 = 37;
  target.Create(th);
  // The peer: reading the level files the paste reads, raw.
  QElapsedTimer t;
  t.start();
  std::vector<char> buf(800 * 800 * 4 + 1024);
  for (int k = 0; k < 16; ++k) {
    const int level = tiles[std::size_t(k)]->ChooseLevel(1600, 4.0);
    if (std::FILE* f = std::fopen(tiles[std::size_t(k)]->sourcePath[level].c_str(), "rb")) {
      benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
      std::fclose(f);
    }
  }
  const double peer = t.nsecsElapsed() / 1e6;
  t.restart();
  for (auto _ : state) {
    for (auto& obj : tiles) obj->FillDem(target, proj);
    benchmark::DoNotOptimize(target.GetHeights());
  }
  const double ours = t.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["paste_ms"] = ours;
  state.counters["raw_read_ms"] = peer;
  state.counters["ratio_to_raw_read"] = ours / peer;
}
BENCHMARK(BM_PasteTiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
