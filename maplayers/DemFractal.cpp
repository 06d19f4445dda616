// Synthetic fractal relief on a grid: diamond-square midpoint displacement
// or spectral synthesis with a power-law spectrum.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>

#include "maplayers/Dem.h"
#include "maplayers/DemFourierSynthesis.h"
#include "numerics/FftwPlans.h"
#include "numerics/Rand.h"
#include "platform/Portable.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One random stream a spectrum row: SplitMix64 started from the program's
// seed and the row. Rows must not share structure: streams of the 15-bit
// linear congruential generator started from related seeds give the rows'
// first draws phases that advance almost linearly from row to row, which
// adds up to straight lines across the terrain.
class RowStream {
public:
  RowStream(std::uint32_t seed, std::uint32_t row)
      : state_(Mix((std::uint64_t(seed) << 32 | row) + 0x9e3779b97f4a7c15ull)) {}
  // Uniform in (0, 1), 53 bits.
  double Uniform() {
    state_ += 0x9e3779b97f4a7c15ull;
    return (double(Mix(state_) >> 11) + 0.5) * 0x1.0p-53;
  }

private:
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

int NextPowerOfTwo(int v) {
  int n = 2;
  while (n < v) n *= 2;
  return n;
}

// The Hurst exponent the fill uses: the distribution's, kept within 0..1.
double HurstOf(const QZ_Rand_Fract* d) {
  const double h = d ? d->H : 0.5;
  return std::isfinite(h) ? std::clamp(h, 0.0, 1.0) : 0.5;
}

// Diamond-square on the smallest periodic (n+1) x (n+1) lattice that holds
// the grid; the grid takes its south-western part.
bool FillDiamondSquare(float** grid, int cols, int rows, double H) {
  const int n = NextPowerOfTwo(std::max(cols, rows) - 1);
  std::vector<float> g;
  try {
    g.assign(std::size_t(n + 1) * std::size_t(n + 1), 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!QZ_Rand_Fract_BM::GenerateFractalSurface(g.data(), n, 1.0, H)) return false;
  for (int r = 0; r < rows; ++r)
    std::copy_n(g.data() + std::size_t(r) * std::size_t(n + 1), cols, grid[r]);
  return true;
}

// Spectral synthesis: the field of dem_fourier::Field, made in place in
// one grid of doubles.
bool FillSpectral(float** grid, int cols, int rows, double H) {
  const int half = cols / 2 + 1;
  const std::size_t nc = std::size_t(rows) * std::size_t(half);
  std::vector<double> coeffs;  // transformed in place
  try {
    coeffs.resize(2 * nc);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Our own streams, one a row, started from the program's generator: the
  // same program seed gives the same terrain, whatever the thread count.
  const std::uint32_t seed =
      std::uint32_t(platform::Rand15Next()) << 15 | std::uint32_t(platform::Rand15Next());
  if (!dem_fourier::Field(coeffs.data(), rows, cols, H, seed)) return false;
#pragma omp parallel for schedule(static) if (nc > 65536)
  for (int r = 0; r < rows; ++r) {
    const double* row = coeffs.data() + 2 * std::size_t(r) * std::size_t(half);
    for (int c = 0; c < cols; ++c) grid[r][c] = float(row[c]);
  }
  return true;
}

}  // namespace

int QZ_Dem::CreateGeometryTerrain(QZ_Dem* dem, const QZ_Rand_Fract* distribution, double amplitude,
                                  double west, double east, double south, double north, int cols,
                                  int rows, int method) {
  if (!dem) return 0;
  dem->Clear();
  if (cols < 2 || rows < 2 || cols > 32767 || rows > 32767 ||
      std::int64_t(cols) * rows > kMaxSamples) {
    dem->error_ = "a synthetic terrain needs 2 to 32767 columns and rows";
    return 0;
  }
  if (!(east > west) || !(north > south) || !std::isfinite(amplitude)) {
    dem->error_ = "a synthetic terrain needs a region with east above west and north above south";
    return 0;
  }
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 4;
  h.nx = std::int16_t(cols);
  h.ny = std::int16_t(rows);
  h.frameCount = 1;
  h.bands = 1;
  h.scale = 1.0f;
  h.x0 = float(west), h.x1 = float(east), h.y0 = float(south), h.y1 = float(north);
  h.step = std::int16_t(std::clamp(std::trunc((north - south) * 110000.0 / rows), 0.0, 32767.0));
  h.vmin = float(-std::fabs(amplitude)), h.vmax = float(std::fabs(amplitude));
  h.SetTitle1("Geometry Terrain");
  h.SetTitle2("--");
  if (!dem->Create(h)) {
    dem->error_ = "no memory for a synthetic terrain";
    return 0;
  }
  // The projected box; the cell size stays the one above (metres along
  // the meridian per row).
  SetUtmExtent(&dem->header);
  dem->header.step = h.step;
  if (!dem->GenerateTerrain(distribution, amplitude, method)) {
    const std::string why = dem->error_;
    dem->Clear();
    dem->error_ = why;
    return 0;
  }
  return 1;
}

int QZ_Dem::GenerateTerrain(const QZ_Rand_Fract* distribution, double amplitude, int method) {
  float** grid = GetGrid();
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (!grid || cols < 2 || rows < 2) {
    error_ = "no grid to fill with fractal terrain";
    return 0;
  }
  if (method != 0 && method != 1) {
    error_ = "unknown fractal terrain method (0 diamond-square, 1 spectral)";
    return 0;
  }
  const double H = HurstOf(distribution);
  const bool ok =
      method == 0 ? FillDiamondSquare(grid, cols, rows, H) : FillSpectral(grid, cols, rows, H);
  if (!ok) {
    error_ = "no memory for the fractal terrain";
    return 0;
  }
  // Around zero, the highest peak or deepest trough at |amplitude|.
  const bool big = std::int64_t(cols) * rows > 65536;
  double sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : sum) if (big)
  for (int r = 0; r < rows; ++r) {
    double s = 0;
    for (int c = 0; c < cols; ++c) s += grid[r][c];
    sum += s;
  }
  const double mean = sum / (double(cols) * rows);
  double peak = 0;
#pragma omp parallel for schedule(static) reduction(max : peak) if (big)
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) peak = std::max(peak, std::fabs(grid[r][c] - mean));
  const double f = peak > 0 ? std::fabs(amplitude) / peak : 0.0;
#pragma omp parallel for schedule(static) if (big)
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) grid[r][c] = float((grid[r][c] - mean) * f);
  header.vmin = float(-std::fabs(amplitude));
  header.vmax = float(std::fabs(amplitude));
  return 1;
}

namespace dem_fourier {

// Complex Gaussian coefficients with amplitude k^(-beta/2), beta = 2H + 2
// (the power spectrum of a fractional Brownian surface with Hurst exponent H,
// fractal dimension 3 - H).
void HalfSpectrum(double* coeffs, int rows, int cols, double H, std::uint32_t seed) {
  const int half = cols / 2 + 1;
  const std::size_t nc = std::size_t(rows) * std::size_t(half);
  const double beta = 2 * H + 2;
#pragma omp parallel for schedule(static) if (nc > 65536)
  for (int k1 = 0; k1 < rows; ++k1) {
    RowStream rng(seed, std::uint32_t(k1));
    auto uniform = [&rng] { return rng.Uniform(); };
    const double ky = double(k1 <= rows / 2 ? k1 : k1 - rows) / rows;
    double* row = coeffs + 2 * std::size_t(k1) * std::size_t(half);
    for (int k2 = 0; k2 < half; ++k2) {
      const double kx = double(k2) / cols;
      const double k2sum = kx * kx + ky * ky;
      // Box-Muller: a complex normal deviate of unit variance per part.
      const double rad = std::sqrt(-2.0 * std::log(uniform())), phi = kTwoPi * uniform();
      // k^(-beta/2) = exp(-beta/4 log k^2)
      const double a = k2sum > 0 ? std::exp(-0.25 * beta * std::log(k2sum)) * rad : 0.0;
      row[2 * k2] = a * std::cos(phi);
      row[2 * k2 + 1] = a * std::sin(phi);
    }
  }
  // The columns held in full belong to a real field only when Hermitian
  // along the rows; otherwise the field would depend on how the transform
  // reads them. The first half of each such column keeps its draws.
  const int fullColumns[2] = {0, cols % 2 == 0 ? cols / 2 : -1};
  for (const int k2 : fullColumns) {
    if (k2 < 0) continue;
    auto at = [&](int k1) { return coeffs + 2 * (std::size_t(k1) * std::size_t(half) + k2); };
    at(0)[1] = 0.0;
    for (int k1 = 1; k1 < rows - k1; ++k1) {
      at(rows - k1)[0] = at(k1)[0];
      at(rows - k1)[1] = -at(k1)[1];
    }
    if (rows % 2 == 0) at(rows / 2)[1] = 0.0;
  }
}

bool Field(double* coeffs, int rows, int cols, double H, std::uint32_t seed) {
  HalfSpectrum(coeffs, rows, cols, H, seed);
  return lv::fftw::HalfToReal2DInPlace(coeffs, rows, cols);
}

}  // namespace dem_fourier
