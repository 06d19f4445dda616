// Elevation documents: the mode-1 (sun-shaded) picture of a 5000 x 5000 grid
// beside GDAL's hillshade of the same grid, and the least-squares bicubic
// spline smoothing of a 1000 x 1000 grid (20 coefficients a side) beside
// SciPy's LSQBivariateSpline with the same 16 evenly spaced interior knots,
// both peers timed in the same run. The peers run in a Python process of
// their own (GDAL's and SciPy's Python bindings, Debian's python3-gdal and
// python3-scipy) that reads the grid from a raw file first and times only
// the call, so file reading and start-up are not counted. The ratio
// counters print peer time / our time (above 1: we are faster); load1 is the
// machine's load average when the case ran (the machine is shared).
//
// The map's terrain picture of 1600 x 1000 cells (the terrain layer's
// default palette, then the relief factors of its shading applied to every
// pixel) beside the machine's limit for it: one pass that reads the heights
// and writes the pixels (memory bandwidth). ratio = limit / ours (1 would be
// the limit; times_limit = ours / limit); per_pixel_ms is the colouring that
// asks the palette for every cell, as the picture was made before its colour
// table; first_ms the picture right after a change of the palette (its table
// made anew); former_ms the picture shaded through a row of factors and a
// factor per column, as before the one-pass relief (same_pixels: 1 when the
// two pictures are equal byte for byte). The limit's team is the picture's
// (the default OpenMP team of the run).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Palette.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "platform/ImageKit.h"

namespace {

using DemShadeClock = std::chrono::steady_clock;

double DemShadeLoad() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// A grid of n x n cells of `cell` metres over a degree box, rolling relief.
std::unique_ptr<QZ_Dem> DemShadeGrid(int n, double cell) {
  auto dem = std::make_unique<QZ_Dem>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3, h.valueBytes = 4, h.frameCount = 1, h.bands = 1, h.scale = 1;
  h.nx = std::int16_t(std::uint16_t(n));
  h.ny = std::int16_t(std::uint16_t(n));
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.bounds[0] = 0, h.bounds[1] = 0;
  h.bounds[2] = float(n * cell), h.bounds[3] = float(n * cell);
  if (!dem->Create(h)) return nullptr;
  float** g = dem->GetGrid();
#pragma omp parallel for schedule(static)
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      g[r][c] = float(800 + 600 * std::sin(c * 0.004) * std::cos(r * 0.003) +
                      40 * std::sin(c * 0.05 + r * 0.07));
  dem->header.vmin = -400, dem->header.vmax = 2000;
  return dem;
}

// The grid's rows from the north as raw little-endian floats.
bool DemShadeWriteRaw(const QZ_Dem& dem, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  const int nx = dem.GetColumnCount(), ny = dem.GetRowCount();
  float** g = const_cast<QZ_Dem&>(dem).GetGrid();
  for (int r = ny - 1; r >= 0; --r)
    f.write(reinterpret_cast<const char*>(g[r]), std::streamsize(sizeof(float)) * nx);
  return bool(f);
}

// Runs the peer script with its arguments; the seconds it printed last
// (a line "seconds <t>"), -1 when it failed. Other lines go to *out.
double DemShadePeer(const QString& script, const QStringList& args, std::string* out) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start("/usr/bin/python3", QStringList{"-c", script} + args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  double seconds = -1;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (line.startsWith("seconds "))
      seconds = line.mid(8).toDouble();
    else if (out && !line.isEmpty())
      *out += line.toStdString() + "\n";
  }
  return seconds;
}

const char* kDemShadeGdal = R"(
import sys, time, numpy as np
from osgeo import gdal
path, n, cell = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
z = np.fromfile(path, dtype='<f4').reshape(n, n)
ds = gdal.GetDriverByName('MEM').Create('', n, n, 1, gdal.GDT_Float32)
ds.SetGeoTransform((0, cell, 0, n * cell, 0, -cell))
ds.GetRasterBand(1).WriteArray(z)
best = 1e30
for k in range(3):
    t0 = time.perf_counter()
    out = gdal.DEMProcessing('', ds, 'hillshade', format='MEM', azimuth=315, altitude=60)
    out.GetRasterBand(1).ReadAsArray()
    best = min(best, time.perf_counter() - t0)
    out = None
print('seconds', best)
)";

const char* kDemShadeScipy = R"(
import sys, time, numpy as np
from scipy.interpolate import LSQBivariateSpline
path, nx, ny, w, e, s, n, coef, order = sys.argv[1:10]
nx, ny, coef, order = int(nx), int(ny), int(coef), int(order)
w, e, s, n = float(w), float(e), float(s), float(n)
z = np.fromfile(path, dtype='<f4').reshape(ny, nx)[::-1].astype(np.float64)  # row 0 south
x = np.linspace(w, e, nx)
y = np.linspace(s, n, ny)
inner = coef - order
tx = w + (e - w) * np.arange(1, inner + 1) / (inner + 1)
ty = s + (n - s) * np.arange(1, inner + 1) / (inner + 1)
X, Y = np.meshgrid(x, y)
t0 = time.perf_counter()
spl = LSQBivariateSpline(X.ravel(), Y.ravel(), z.ravel(), tx, ty, kx=order - 1, ky=order - 1)
fit = spl(x, y, grid=True).T  # rows along y
t1 = time.perf_counter()
fit.astype('<f4')[::-1].tofile(path + '.fit')
print('seconds', t1 - t0)
)";

void BM_ShadedPictureBesideGdalHillshade(benchmark::State& state) {
  const int n = int(state.range(0));
  const double cell = 30.0;
  std::unique_ptr<QZ_Dem> dem = DemShadeGrid(n, cell);
  if (!dem) {
    state.SkipWithError("no memory for the grid");
    return;
  }
  // The elevation document's default palette (hues 210 to 20, kind 5).
  QZ_Pal1C pal;
  pal.Set(-400, 2000, 210, 20, 5);
  const QZ_Vector3D light(135.0, 30.0);  // gdaldem's azimuth 315, altitude 60
  double ours = 1e30;
  for (auto _ : state) {
    const auto t0 = DemShadeClock::now();
    platform::ImageDesc picture = dem->MakeLegendImage(&pal, 1, &light);
    benchmark::DoNotOptimize(picture.dib.Row(0));
    const double t = std::chrono::duration<double>(DemShadeClock::now() - t0).count();
    state.SetIterationTime(t);
    ours = std::min(ours, t);
  }
  QTemporaryDir dir;
  const std::string raw = dir.path().toStdString() + "/grid.f32";
  double gdal = -1;
  if (DemShadeWriteRaw(*dem, raw))
    gdal = DemShadePeer(kDemShadeGdal,
                        {QString::fromStdString(raw), QString::number(n), QString::number(cell)},
                        nullptr);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["gdal_ms"] = gdal * 1e3;
  state.counters["ratio"] = gdal > 0 ? gdal / ours : 0;
  state.counters["threads"] = omp_get_max_threads();
  state.counters["load1"] = DemShadeLoad();
  if (gdal < 0) state.SetLabel("GDAL's Python bindings did not run: no peer time");
}

void BM_SmoothSplineBesideScipy(benchmark::State& state) {
  const int n = int(state.range(0)), coef = 20, order = 4;
  std::unique_ptr<QZ_Dem> source = DemShadeGrid(n, 30.0);
  if (!source) {
    state.SkipWithError("no memory for the grid");
    return;
  }
  QZ_Dem work;
  double ours = 1e30;
  for (auto _ : state) {
    state.PauseTiming();
    work.Create(source->header);
    std::copy(source->GetHeights(), source->GetHeights() + std::int64_t(n) * n, work.GetHeights());
    state.ResumeTiming();
    const auto t0 = DemShadeClock::now();
    work.SmoothSpline(coef, order);
    const double t = std::chrono::duration<double>(DemShadeClock::now() - t0).count();
    state.SetIterationTime(t);
    ours = std::min(ours, t);
  }
  QTemporaryDir dir;
  const std::string raw = dir.path().toStdString() + "/grid.f32";
  double scipy = -1, largest = -1;
  if (DemShadeWriteRaw(*source, raw)) {
    const QZ_LemHeader& h = source->header;
    scipy =
        DemShadePeer(kDemShadeScipy,
                     {QString::fromStdString(raw), QString::number(n), QString::number(n),
                      QString::number(h.bounds[0], 'g', 12), QString::number(h.bounds[2], 'g', 12),
                      QString::number(h.bounds[1], 'g', 12), QString::number(h.bounds[3], 'g', 12),
                      QString::number(coef), QString::number(order)},
                     nullptr);
    // The two surfaces agree: the largest difference over the grid.
    std::ifstream fit(raw + ".fit", std::ios::binary);
    std::vector<float> theirs(std::size_t(n) * n);
    if (scipy > 0 &&
        fit.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size() * 4))) {
      largest = 0;
      float** g = work.GetGrid();
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          largest = std::max(largest,
                             std::fabs(double(g[r][c]) - theirs[std::size_t(n - 1 - r) * n + c]));
    }
  }
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["scipy_ms"] = scipy * 1e3;
  state.counters["ratio"] = scipy > 0 ? scipy / ours : 0;
  state.counters["max_diff_m"] = largest;
  state.counters["threads"] = omp_get_max_threads();
  state.counters["load1"] = DemShadeLoad();
  if (scipy < 0) state.SetLabel("SciPy did not run: no peer time");
}

void BM_TerrainPicture1600x1000(benchmark::State& state) {
  const int cols = 1600, rows = 1000;
  auto dem = std::make_unique<QZ_Dem>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3, h.valueBytes = 4, h.frameCount = 1, h.bands = 1, h.scale = 1;
  h.nx = std::int16_t(cols), h.ny = std::int16_t(rows);
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.bounds[2] = float(cols * 30.0), h.bounds[3] = float(rows * 30.0);
  if (!dem->Create(h)) {
    state.SkipWithError("no memory for the grid");
    return;
  }
  float** g = dem->GetGrid();
#pragma omp parallel for schedule(static)
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      g[r][c] = float(1500 * std::sin(c * 0.004) * std::cos(r * 0.003) + 1600 +
                      40 * std::sin(c * 0.05 + r * 0.07));
  QZ_Pal1C pal;
  pal.Set(-4000, 4000, 20, 240, 5);  // the terrain layer's "H, m"
  const QZ_Vector3D light(135.0, 30.0);
  const double d = 30.0, a = 0.2, q = 0.999 / (a + 1);
  // The relief in one pass over each picture row, the factors and the
  // bytes together.
  auto picture = [&] {
    platform::ImageDesc im = dem->MakeLegendImage(&pal, 0, nullptr);
    std::uint8_t* base = im.dib.Row(rows - 1);
    const std::int64_t stride = im.dib.Stride();
#pragma omp parallel for schedule(dynamic, 8)
    for (int r = 0; r < rows - 2; ++r)
      QZ_ShadeRelief(g[r], g[r + 1], 1, cols - 2, d, 1, a, q, light.x, light.y, light.z,
                     base + r * stride, 3);
    return im;
  };
  // As the map shaded its picture before: the factors of a row, a factor
  // per column (1 where the relief leaves the pixel), then the bytes.
  auto former = [&] {
    platform::ImageDesc im = dem->MakeLegendImage(&pal, 0, nullptr);
    std::uint8_t* base = im.dib.Row(rows - 1);
    const std::int64_t stride = im.dib.Stride();
#pragma omp parallel
    {
      std::vector<double> factor(static_cast<std::size_t>(cols));
      std::vector<unsigned char> valid(static_cast<std::size_t>(cols));
      std::vector<double> fx(static_cast<std::size_t>(cols));
#pragma omp for schedule(static)
      for (int r = 0; r < rows - 2; ++r) {
        QZ_ReliefFactors(g[r], g[r + 1], 1, cols - 2, d, 1, a, q, light.x, light.y, light.z,
                         factor.data(), valid.data());
        for (int c = 0; c < cols; ++c)
          fx[std::size_t(c)] =
              c >= 1 && c < cols - 2 && valid[std::size_t(c)] ? factor[std::size_t(c)] : 1.0;
        std::uint8_t* px = base + r * stride;
        for (int c = 0; c < cols; ++c)
          for (int b = 0; b < 3; ++b)
            px[3 * c + b] =
                (unsigned char)(std::clamp(px[3 * c + b] * fx[std::size_t(c)], 0.0, 255.0));
      }
    }
    return im;
  };
  auto best = [](auto&& f, int n) {
    double t = 1e30;
    for (int k = 0; k < n; ++k) {
      const auto t0 = DemShadeClock::now();
      f();
      t = std::min(t, std::chrono::duration<double>(DemShadeClock::now() - t0).count());
    }
    return t;
  };
  // A picture after a change of the palette makes its colour table anew.
  benchmark::DoNotOptimize(picture().dib.Row(0));
  double first = 1e30;
  for (int k = 0; k < 3; ++k) {
    pal.SetHueRange(20, 240 + k + 1);
    pal.UpdateRange();
    first = std::min(first, best([&] { benchmark::DoNotOptimize(picture().dib.Row(0)); }, 1));
  }
  pal.Set(-4000, 4000, 20, 240, 5);
  // The limit: the heights read and the picture's bytes written once, by
  // the same team in the same blocks of rows taken in turn; timed after
  // each of our pictures, so that both see the same moments of a shared
  // machine.
  std::vector<std::uint8_t> pixels(std::size_t(cols) * rows * 3);
  auto limitPass = [&] {
#pragma omp parallel for schedule(dynamic, 8)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const std::uint8_t v = std::uint8_t(int(g[r][c]) >> 4);
        std::uint8_t* p = &pixels[(std::size_t(r) * cols + c) * 3];
        p[0] = v, p[1] = std::uint8_t(v + 1), p[2] = std::uint8_t(v + 2);
      }
    benchmark::DoNotOptimize(pixels.data());
  };
  limitPass();
  double ours = 1e30, limit = 1e30;
  for (auto _ : state) {
    const auto t0 = DemShadeClock::now();
    platform::ImageDesc im = picture();
    benchmark::DoNotOptimize(im.dib.Row(0));
    const double t = std::chrono::duration<double>(DemShadeClock::now() - t0).count();
    state.SetIterationTime(t);
    ours = std::min(ours, t);
    limit = std::min(limit, best(limitPass, 1));
  }
  double formerMs = 1e30;
  bool same = true;
  {
    const platform::ImageDesc now = picture(), was = former();
    for (int r = 0; r < rows && same; ++r)
      same = std::memcmp(now.dib.Row(r), was.dib.Row(r), std::size_t(3 * cols)) == 0;
    formerMs = best([&] { benchmark::DoNotOptimize(former().dib.Row(0)); }, 5) * 1e3;
  }
  // The two steps apart: the colours alone, and the relief over a kept picture.
  const double coloursMs =
      best([&] { benchmark::DoNotOptimize(dem->MakeLegendImage(&pal, 0, nullptr).dib.Row(0)); },
           5) *
      1e3;
  double reliefMs = 0;
  {
    platform::ImageDesc im = dem->MakeLegendImage(&pal, 0, nullptr);
    std::uint8_t* base = im.dib.Row(rows - 1);
    const std::int64_t stride = im.dib.Stride();
    reliefMs = best(
                   [&] {
#pragma omp parallel for schedule(dynamic, 8)
                     for (int r = 0; r < rows - 2; ++r)
                       QZ_ShadeRelief(g[r], g[r + 1], 1, cols - 2, d, 1, a, q, light.x, light.y,
                                      light.z, base + r * stride, 3);
                     benchmark::DoNotOptimize(base);
                   },
                   5) *
               1e3;
  }
  const double perPixel = best(
      [&] {
#pragma omp parallel for schedule(static)
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < cols; ++c) {
            unsigned char rgb[3];
            pal.ValueToRGBBytes(g[r][c], rgb, 1.0);
            std::memcpy(&pixels[(std::size_t(r) * cols + c) * 3], rgb, 3);
          }
        benchmark::DoNotOptimize(pixels.data());
      },
      3);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["first_ms"] = first * 1e3;
  state.counters["per_pixel_ms"] = perPixel * 1e3;
  state.counters["limit_ms"] = limit * 1e3;
  state.counters["ratio"] = limit / ours;
  state.counters["times_limit"] = ours / limit;
  state.counters["former_ms"] = formerMs;
  state.counters["colours_ms"] = coloursMs;
  state.counters["relief_ms"] = reliefMs;
  state.counters["same_pixels"] = same ? 1 : 0;
  state.counters["threads"] = omp_get_max_threads();
  state.counters["load1"] = DemShadeLoad();
  if (!same) state.SetLabel("the one-pass relief differs from the factors' pixels");
}

}  // namespace

BENCHMARK(BM_ShadedPictureBesideGdalHillshade)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_TerrainPicture1600x1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_SmoothSplineBesideScipy)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
