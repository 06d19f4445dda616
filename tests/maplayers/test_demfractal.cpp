// Synthetic fractal terrain: the grid's header, refusals, and the spectrum
// the spectral method gives against the power law it is asked for.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "maplayers/Dem.h"
#include "maplayers/DemFourierSynthesis.h"
#include "numerics/FftwPlans.h"
#include "numerics/Rand.h"

namespace {

// Least-squares slope of log P against log k of the radially averaged power
// spectrum between the wave numbers kLo and kHi (cycles over the grid).
double SpectralSlope(QZ_Dem& dem, int kLo, int kHi) {
  const int rows = dem.GetRowCount(), cols = dem.GetColumnCount(), half = cols / 2 + 1;
  std::vector<double> in(std::size_t(rows) * cols), out(2 * std::size_t(rows) * half);
  float** g = dem.GetGrid();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) in[std::size_t(r) * cols + c] = g[r][c];
  EXPECT_TRUE(lv::fftw::RealToHalf2D(in.data(), out.data(), rows, cols));
  std::vector<double> sum(std::size_t(kHi) + 1, 0.0), count(std::size_t(kHi) + 1, 0.0);
  for (int k1 = 0; k1 < rows; ++k1)
    for (int k2 = 0; k2 < half; ++k2) {
      const double ky = k1 <= rows / 2 ? k1 : k1 - rows;
      const int k = int(std::lround(std::sqrt(ky * ky + double(k2) * k2)));
      if (k < kLo || k > kHi) continue;
      const double re = out[2 * (std::size_t(k1) * half + k2)];
      const double im = out[2 * (std::size_t(k1) * half + k2) + 1];
      sum[std::size_t(k)] += re * re + im * im;
      count[std::size_t(k)] += 1;
    }
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  for (int k = kLo; k <= kHi; ++k) {
    if (count[std::size_t(k)] == 0) continue;
    const double x = std::log(double(k)), y = std::log(sum[std::size_t(k)] / count[std::size_t(k)]);
    sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The inverse real DFT by its definition, f(r, c) = sum over k1 < rows,
// k2 < cols of X(k1, k2) exp(+2 pi i (k1 r / rows + k2 c / cols)), the
// columns past cols/2 from the half spectrum's conjugates X(rows - k1,
// cols - k2); summed over k1 and then over k2, with the angles reduced to
// whole turns. Its imaginary parts come back in `imag`.
std::vector<double> DirectInverseRealDft(const std::vector<double>& half, int rows, int cols,
                                         std::vector<double>& imag) {
  using C = std::complex<double>;
  const int h = cols / 2 + 1;
  auto X = [&](int k1, int k2) {
    if (k2 < h)
      return C(half[2 * (std::size_t(k1) * h + k2)], half[2 * (std::size_t(k1) * h + k2) + 1]);
    const int m1 = (rows - k1) % rows, m2 = cols - k2;
    return std::conj(
        C(half[2 * (std::size_t(m1) * h + m2)], half[2 * (std::size_t(m1) * h + m2) + 1]));
  };
  auto turn = [](long k, int n) {
    const double a = 6.283185307179586 * double(k % n) / n;
    return C(std::cos(a), std::sin(a));
  };
  std::vector<C> g(std::size_t(rows) * cols);  // g(r, k2)
  for (int r = 0; r < rows; ++r)
    for (int k2 = 0; k2 < cols; ++k2) {
      C s = 0;
      for (int k1 = 0; k1 < rows; ++k1) s += X(k1, k2) * turn(long(k1) * r, rows);
      g[std::size_t(r) * cols + k2] = s;
    }
  std::vector<double> f(std::size_t(rows) * cols);
  imag.assign(f.size(), 0.0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      C s = 0;
      for (int k2 = 0; k2 < cols; ++k2)
        s += g[std::size_t(r) * cols + k2] * turn(long(k2) * c, cols);
      f[std::size_t(r) * cols + c] = s.real();
      imag[std::size_t(r) * cols + c] = s.imag();
    }
  return f;
}

}  // namespace

TEST(DemFractal, SyntheticTerrainHeaderAndValues) {
  struct Case {
    int method;
    double amplitude, west, east, south, north;
    int cols, rows;
  } cases[] = {
      {0, 5000, 103.5, 104.5, 29.5, 30.5, 64, 48},
      {1, 5000, 103.5, 104.5, 29.5, 30.5, 64, 48},
      {1, 300, 102, 107, 25, 30, 100, 37},  // sizes no power of two
      {0, 300, 102, 107, 25, 30, 129, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.cols) + "x" +
                 std::to_string(c.rows));
    QZ_Rand_Fract_BM relief(0.5, c.amplitude, 100000.0);
    QZ_Dem dem;
    ASSERT_EQ(QZ_Dem::CreateGeometryTerrain(&dem, &relief, c.amplitude, c.west, c.east, c.south,
                                            c.north, c.cols, c.rows, c.method),
              1)
        << dem.LastError();
    const QZ_LemHeader& h = dem.header;
    EXPECT_EQ(h.version, 3);
    EXPECT_EQ(h.frameCount, 1);
    EXPECT_EQ(h.scale, 1.0f);
    EXPECT_EQ(dem.GetColumnCount(), c.cols);
    EXPECT_EQ(dem.GetRowCount(), c.rows);
    EXPECT_FLOAT_EQ(h.x0, float(c.west));
    EXPECT_FLOAT_EQ(h.x1, float(c.east));
    EXPECT_FLOAT_EQ(h.y0, float(c.south));
    EXPECT_FLOAT_EQ(h.y1, float(c.north));
    // Metres a row, as far as the header's 16 bits hold.
    EXPECT_EQ(h.step, std::min(int((c.north - c.south) * 110000 / c.rows), 32767));
    EXPECT_FLOAT_EQ(h.vmin, float(-c.amplitude));
    EXPECT_FLOAT_EQ(h.vmax, float(c.amplitude));
    EXPECT_EQ(std::string(h.title1, std::size_t(h.title1Length)), "Geometry Terrain");
    EXPECT_EQ(std::string(h.title2, std::size_t(h.title2Length)), "--");
    // Around zero, the largest departure exactly the amplitude.
    double peak = 0, sum = 0;
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.cols; ++k) {
        const float v = dem.GetGrid()[r][k];
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(double(v)));
        sum += v;
      }
    EXPECT_NEAR(peak, c.amplitude, c.amplitude * 1e-5);
    EXPECT_NEAR(sum / (c.cols * c.rows), 0.0, c.amplitude * 1e-4);
  }
}

TEST(DemFractal, RefusesWhatMakesNoGrid) {
  struct Case {
    const char* what;
    double west, east, south, north;
    int cols, rows, method;
  } cases[] = {
      {"one column", 0, 1, 0, 1, 1, 10, 0},          {"no rows", 0, 1, 0, 1, 10, 0, 0},
      {"too many columns", 0, 1, 0, 1, 40000, 2, 0}, {"east at west", 1, 1, 0, 1, 10, 10, 0},
      {"north below south", 0, 1, 2, 1, 10, 10, 1},  {"unknown method", 0, 1, 0, 1, 10, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_Dem dem;
    EXPECT_EQ(QZ_Dem::CreateGeometryTerrain(&dem, nullptr, 100, c.west, c.east, c.south, c.north,
                                            c.cols, c.rows, c.method),
              0);
    EXPECT_FALSE(dem.LastError().empty());
    EXPECT_EQ(dem.GetGrid(), nullptr);
  }
  QZ_Dem empty;
  EXPECT_EQ(empty.GenerateTerrain(nullptr, 100, 0), 0);
  EXPECT_EQ(QZ_Dem::CreateGeometryTerrain(nullptr, nullptr, 1, 0, 1, 0, 1, 4, 4, 0), 0);
}

// A fractional Brownian surface of Hurst exponent H has the power spectrum
// P(k) ~ k^-(2H + 2): the fitted slope must match it.
TEST(DemFractal, SpectralMethodFollowsThePowerLaw) {
  for (double H : {0.2, 0.5, 0.8}) {
    SCOPED_TRACE(H);
    QZ_Rand_Fract_BM relief(H, 1000.0, 100000.0);
    QZ_Dem dem;
    ASSERT_EQ(QZ_Dem::CreateGeometryTerrain(&dem, &relief, 1000, 0, 1, 0, 1, 256, 256, 1), 1);
    EXPECT_NEAR(SpectralSlope(dem, 4, 100), -(2 * H + 2), 0.15);
  }
}

// The spectral field is the inverse real DFT of its half spectrum, which is
// Hermitian where the real field needs it (columns 0 and cols/2 along the
// rows): the same field whether the whole 2-D plan (small grids) or the
// transform in parts (grids past 32 768 complex values) runs, and the same
// as FFTW's whole 2-D plan on the larger grids.
TEST(DemFractal, SpectralFieldIsTheInverseRealDftOfItsSpectrum) {
  struct Case {
    int rows, cols;
    double H;
  } cases[] = {{6, 8, 0.5}, {7, 9, 0.3},     {8, 7, 0.8},    {9, 6, 1.0},
               {2, 2, 0.5}, {300, 440, 0.5}, {301, 441, 0.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    const int h = c.cols / 2 + 1;
    const std::uint32_t seed = 12345u + std::uint32_t(c.rows);
    std::vector<double> spectrum(2 * std::size_t(c.rows) * h), field(spectrum.size());
    dem_fourier::HalfSpectrum(spectrum.data(), c.rows, c.cols, c.H, seed);
    ASSERT_TRUE(dem_fourier::Field(field.data(), c.rows, c.cols, c.H, seed));
    // Hermitian columns.
    for (int k2 : {0, c.cols % 2 == 0 ? c.cols / 2 : 0})
      for (int k1 = 0; k1 < c.rows; ++k1) {
        const std::size_t a = 2 * (std::size_t(k1) * h + k2);
        const std::size_t b = 2 * (std::size_t((c.rows - k1) % c.rows) * h + k2);
        ASSERT_EQ(spectrum[a], spectrum[b]) << k1 << " " << k2;
        ASSERT_EQ(spectrum[a + 1], -spectrum[b + 1]) << k1 << " " << k2;
      }
    std::vector<double> imag;
    const std::vector<double> direct = DirectInverseRealDft(spectrum, c.rows, c.cols, imag);
    double scale = 0;
    for (double v : direct) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0);
    double worst = 0, worstImag = 0;
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.cols; ++k) {
        const std::size_t i = std::size_t(r) * c.cols + k;
        worst = std::max(worst, std::fabs(field[2 * std::size_t(r) * h + k] - direct[i]));
        worstImag = std::max(worstImag, std::fabs(imag[i]));
      }
    EXPECT_LE(worst, 1e-12 * scale);
    EXPECT_LE(worstImag, 1e-12 * scale);  // the spectrum is that of a real field
    if (std::size_t(c.rows) * h <= 32768) continue;
    // FFTW's whole 2-D plan on the same spectrum.
    std::vector<double> in = spectrum, whole(std::size_t(c.rows) * c.cols);
    fftw_plan p = fftw_plan_dft_c2r_2d(c.rows, c.cols, reinterpret_cast<fftw_complex*>(in.data()),
                                       whole.data(), FFTW_ESTIMATE);
    ASSERT_NE(p, nullptr);
    fftw_execute(p);
    fftw_destroy_plan(p);
    worst = 0;
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.cols; ++k)
        worst = std::max(worst, std::fabs(field[2 * std::size_t(r) * h + k] -
                                          whole[std::size_t(r) * c.cols + k]));
    EXPECT_LE(worst, 1e-12 * scale);
  }
}

// Diamond-square: a larger exponent gives a smoother surface (smaller
// neighbour differences against the spread of heights).
TEST(DemFractal, DiamondSquareRoughnessFollowsTheExponent) {
  auto roughness = [](double H) {
    QZ_Rand_Fract_BM relief(H, 1000.0, 100000.0);
    QZ_Dem dem;
    EXPECT_EQ(QZ_Dem::CreateGeometryTerrain(&dem, &relief, 1000, 0, 1, 0, 1, 257, 257, 0), 1);
    double d2 = 0, v2 = 0;
    for (int r = 0; r < 257; ++r)
      for (int c = 0; c + 1 < 257; ++c) {
        const double a = dem.GetGrid()[r][c], b = dem.GetGrid()[r][c + 1];
        d2 += (b - a) * (b - a);
        v2 += a * a;
      }
    return d2 / v2;
  };
  const double rough = roughness(0.2), smooth = roughness(0.8);
  EXPECT_GT(rough, 4 * smooth);
}

// The terrain has no preferred rows: no row-to-row step of the field stands
// out from the others more than a column-to-column step does (streams of
// related seeds once drew straight lines across the terrain).
TEST(DemFractal, SpectralTerrainHasNoLinesAlongTheRows) {
  struct Case {
    int rows, cols;
    double H;
    std::uint32_t seed;
  };
  for (const Case& c :
       {Case{400, 400, 0.4, 1}, Case{401, 401, 0.4, 77}, Case{256, 256, 0.4, 5},
        Case{300, 300, 0.6, 123456}, Case{512, 512, 0.4, 0x7fffffffu}, Case{300, 420, 0.4, 9}}) {
    const int half = c.cols / 2 + 1;
    std::vector<double> f(2 * std::size_t(c.rows) * std::size_t(half));
    ASSERT_TRUE(dem_fourier::Field(f.data(), c.rows, c.cols, c.H, c.seed));
    auto at = [&](int r, int k) {
      return f[2 * std::size_t(r) * std::size_t(half) + std::size_t(k)];
    };
    // Mean absolute steps between neighbouring rows and neighbouring columns.
    std::vector<double> rowSteps, colSteps;
    for (int r = 0; r + 1 < c.rows; ++r) {
      double s = 0;
      for (int k = 0; k < c.cols; ++k) s += std::fabs(at(r + 1, k) - at(r, k));
      rowSteps.push_back(s / c.cols);
    }
    for (int k = 0; k + 1 < c.cols; ++k) {
      double s = 0;
      for (int r = 0; r < c.rows; ++r) s += std::fabs(at(r, k + 1) - at(r, k));
      colSteps.push_back(s / c.rows);
    }
    auto worst = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.back() / v[v.size() / 2];
    };
    const double rowWorst = worst(rowSteps), colWorst = worst(colSteps);
    EXPECT_LT(rowWorst, 1.35) << c.rows << " x " << c.cols << " seed " << c.seed;
    EXPECT_LT(colWorst, 1.35) << c.rows << " x " << c.cols << " seed " << c.seed;
  }
}
