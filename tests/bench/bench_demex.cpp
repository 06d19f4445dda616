// Elevation grids: grey relief of a 4000 x 4000 and a 10 000 x 10 000 grid
// (OpenMP over rows) against the machine's limit, a parallel streaming pass
// that reads the grid and writes the picture once; and the GeoTIFF reader
// against a raw read of the same file on the reader's threads. The ratio counters print
// limit time / our time (1.0 = at the limit); load1 is the machine's load
// average over the last minute when the case ran (the machine is shared).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <geotiff.h>
#include <geovalues.h>
#include <tiffio.h>
#include <unistd.h>
#include <xtiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "platform/ImageKit.h"
#include "yardstick.h"

namespace {

using Clock = std::chrono::steady_clock;

double LoadAverage() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

double Seconds(const std::function<void()>& f, int repeat) {
  double best = 1e30;
  for (int k = 0; k < repeat; ++k) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

std::unique_ptr<QZ_Dem> Terrain(int n) {
  auto dem = std::make_unique<QZ_Dem>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = std::int16_t(std::uint16_t(n));
  h.ny = std::int16_t(std::uint16_t(n));
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.bounds[2] = float(n * 30.0);
  h.scale = 1;
  dem->Create(h);
  float** g = dem->GetGrid();
#pragma omp parallel for schedule(static)
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      g[r][c] = float(800 * std::sin(c * 0.003) * std::cos(r * 0.002) + 40 * std::sin(c * 0.1));
  return dem;
}

// The limit: read every height once and write every pixel once, in parallel.
void Stream(const QZ_Dem& dem, std::vector<std::uint8_t>& out) {
  const int n = const_cast<QZ_Dem&>(dem).GetColumnCount();
  const float* h = const_cast<QZ_Dem&>(dem).GetHeights();
  const std::int64_t stride = (3 * std::int64_t(n) + 3) / 4 * 4;
#pragma omp parallel for schedule(static)
  for (int r = 0; r < n; ++r) {
    std::uint8_t* px = out.data() + r * stride;
    const float* row = h + std::int64_t(r) * n;
    for (int c = 0; c < n; ++c) {
      const std::uint8_t v = std::uint8_t(int(row[c]) & 0xff);
      px[3 * c] = px[3 * c + 1] = px[3 * c + 2] = v;
    }
  }
}

void BM_ShadedRelief(benchmark::State& state) {
  const int n = int(state.range(0));
  auto dem = Terrain(n);
  const QZ_Vector3D light(135.0, 45.0);
  std::vector<std::uint8_t> out(std::size_t((3 * std::int64_t(n) + 3) / 4 * 4) * n);
  for (auto _ : state) {
    platform::ImageDesc im = dem->MakeShadeImage(1.0f, &light);
    benchmark::DoNotOptimize(im.dib.Packed().data());
  }
  const double ours = Seconds([&] { dem->MakeShadeImage(1.0f, &light); }, 2);
  const double limit = Seconds([&] { Stream(*dem, out); }, 3);
  // The picture's own allocation (zeroed, first touch) is part of every build.
  const double alloc = Seconds(
      [&] { benchmark::DoNotOptimize(platform::Dib::Create(n, n, 24).Packed().data()); }, 2);
  state.counters["limit_ms"] = limit * 1e3;
  state.counters["alloc_ms"] = alloc * 1e3;
  state.counters["ratio"] = limit / ours;
  state.counters["ratio_no_alloc"] = limit / std::max(1e-9, ours - alloc);
  state.counters["load1"] = LoadAverage();
  state.SetItemsProcessed(state.iterations() * std::int64_t(n) * n);
}
BENCHMARK(BM_ShadedRelief)
    ->Arg(4000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

const std::string& TiffFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = "/tmp/lv_bench_dem_" + std::to_string(getpid()) + ".tif";
  std::atexit([] { std::remove(path.c_str()); });
  const int n = 4000;
  TIFF* tif = XTIFFOpen(path.c_str(), "w");
  GTIF* gt = GTIFNew(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, n);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, n);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  const double scale[3] = {1.0 / n, 1.0 / n, 0};
  const double tie[6] = {0, 0, 0, 139, 36, 0};
  TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
  TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
  GTIFKeySet(gt, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
  GTIFKeySet(gt, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
  GTIFKeySet(gt, GeographicTypeGeoKey, TYPE_SHORT, 1, GCS_WGS_84);
  std::vector<std::int16_t> row(n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[std::size_t(c)] = std::int16_t((r * 7 + c * 3) % 4000);
    TIFFWriteScanline(tif, row.data(), std::uint32_t(r), 0);
  }
  GTIFWriteKeys(gt);
  GTIFFree(gt);
  XTIFFClose(tif);
  return path;
}

// The peer: the file's bytes read into fresh memory (as any reader must) on
// the reader's team (up to four of the OpenMP threads).
int ReaderThreads() { return std::max(1, std::min(4, omp_get_max_threads())); }

void BM_GeoTiffRead(benchmark::State& state) {
  const std::string& p = TiffFile();
  std::FILE* f = std::fopen(p.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  std::vector<char> buf(std::size_t(std::ftell(f)));
  std::fclose(f);
  QZ_Dem dem;
  for (auto _ : state) benchmark::DoNotOptimize(dem.ReadFile(p));
  const double ours = Seconds([&] { dem.ReadFile(p); }, 3);
  const double raw =
      Seconds([&] { benchmark::DoNotOptimize(yardstick::ReadOnThreads(p, ReaderThreads())); }, 3);
  state.counters["raw_ms"] = raw * 1e3;
  state.counters["threads"] = ReaderThreads();
  state.counters["ratio"] = raw / ours;
  state.counters["load1"] = LoadAverage();
  // Every sample must be the one written (raster row r is grid row n-1-r).
  std::int64_t wrong = 0;
  float** grid = dem.GetGrid();
  const int n = dem.GetColumnCount();
  for (int r = 0; grid && r < n; ++r)
    for (int c = 0; c < n; ++c) wrong += grid[n - 1 - r][c] != float((r * 7 + c * 3) % 4000);
  state.counters["wrong"] = grid && dem.GetRowCount() == n ? double(wrong) : -1.0;
  state.SetBytesProcessed(state.iterations() * std::int64_t(buf.size()));
}
BENCHMARK(BM_GeoTiffRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// "Smooth Terrain Layer": the in-place moving average of a 4000 x 4000 grid.
// Each cell takes the mean of neighbours already smoothed, so the pass is
// serial by nature; the yardstick is one serial four-neighbour stencil pass
// into a second grid (the same reads and writes, no order between cells).
void BM_SmoothMovingAverage(benchmark::State& state) {
  const int n = 4000;
  auto dem = Terrain(n);
  std::vector<float> out(std::size_t(n) * n);
  float** g = dem->GetGrid();
  const double stencil = Seconds(
      [&] {
        for (int r = 1; r + 1 < n; ++r)
          for (int c = 1; c + 1 < n; ++c)
            out[std::size_t(r) * n + c] =
                0.25f * (g[r][c - 1] + g[r][c + 1] + g[r - 1][c] + g[r + 1][c]);
      },
      3);
  benchmark::DoNotOptimize(out.data());
  double ours = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(dem->SmoothMovingAverage());
    ours = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["stencil_ms"] = stencil * 1e3;
  state.counters["ratio"] = stencil / ours;
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_SmoothMovingAverage)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
