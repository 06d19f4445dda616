/*
 * Computes continuous wavelet transforms of a sampled series, draws them as images or curves, and
 * also makes and draws the FFT and autoregressive spectra of a series variable. A transform runs
 * in a fixed order: set the levels and a signal, call Transform, then Draw. The derived wavelets
 * supply the mother function, its support and a frequency factor, while the base class does the
 * sampling, summing and plotting. Results lie in one table with a row per sample, whose columns
 * hold the signal, the scales and finally their mean.
 */
#include "numerics/Wavelet.h"

#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/PolyPlot.h"
#include "numerics/AR.h"
#include "numerics/FFT.h"
#include "numerics/Var1DEx.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

namespace {
// Largest result table (complex values) a transform takes.
constexpr long long kWvMaxCells = 1LL << 27;
constexpr float kWvPi = 3.1415926536f;
}  // namespace

// CreateWaveletByName searches these names for substrings, so the spelling matters:
// "Morlete-Power" still contains both "Morlet" and "Power". A name it does not recognise, such as
// "Orna-Veko", gives the Mexican hat.
const std::vector<std::string>& WaveletNames() {
  static const std::vector<std::string> names = {
      "MexicanHat", "Gabor-Real",  "Gabor-Image",  "Gabor-Power",   "Harr",
      "Shannon",    "Morlet-Real", "Morlet-Image", "Morlete-Power", "Orna-Veko"};
  return names;
}

QZ_Wavelet::QZ_Wavelet(int maxLevel, int subLevels) { SetLevels(maxLevel, subLevels); }
QZ_Wavelet::~QZ_Wavelet() { QZ_Wavelet::Release(); }

void QZ_Wavelet::Release() {
  result_.clear();
  result_.shrink_to_fit();
  sampled_.clear();
  signal_.clear();
  // With no samples, Transform and Draw both return at once until a signal is set again.
  n_ = 0;
}

void QZ_Wavelet::ResizeTables() {
  // The sampled wavelet is sized for each scale as it is sampled.
  scales_.assign(std::size_t(K) * (J + 1) + 4, 0.0f);
}

// This zeroes the scale table but leaves an earlier result in place, so Transform has to run
// before the next Draw, which takes the logarithm of the largest scale.
void QZ_Wavelet::SetLevels(int maxLevel, int subLevels) {
  J = std::clamp(maxLevel, 0, kMaxLevel);
  K = std::clamp(subLevels, 1, kMaxSubLevels);
  ResizeTables();
}

bool QZ_Wavelet::SetSignal(const float* v, int n, float dt, float factor) {
  if (!v || n < 1) return false;
  signal_.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) signal_[i] = v[i] * factor;
  n_ = n;
  sampling = dt;
  // The old table belongs to the old signal; while it is empty Draw does nothing.
  result_.clear();
  return true;
}

bool QZ_Wavelet::SetSignalWithNoise(const double* v, int n, double dt, double factor) {
  if (!v || n < 1) return false;
  // The buffer only grows here and may stay longer than n, so readers must stop at n_ and not at
  // the size of signal_.
  if (signal_.size() < std::size_t(n)) signal_.resize(std::size_t(n));
  int seed = -1;
  // The noise is added after the scaling, so its strength does not follow factor.
  for (int i = 0; i < n; ++i) signal_[i] = float(v[i] * factor + QZ_TSana::GaussDev(&seed));
  n_ = n;
  sampling = float(dt);
  result_.clear();
  return true;
}

bool QZ_Wavelet::SampleMother(float scale, int* lo, int* hi) {
  *lo = int(loS * scale);
  *hi = int(hiS * scale);
  // Offsets are whole samples and the scale is counted in samples. A support of -7 to 7 at scale 2
  // gives offsets -14 to 14, that is 29 values, the first being Mother(-7).
  const int count = *hi - *lo + 1;
  sampled_.resize(std::size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) sampled_[i] = Mother(float(*lo + i) / scale);
  return true;
}

bool QZ_Wavelet::Transform() {
  result_.clear();
  if (n_ < 1) return false;
  // Column 0 holds the signal, column j * K + k + 1 the scale 2^(j + k/K), and column S_ the mean
  // over scales. With J = 5, K = 4 and j0 = 1, i0_ is 5 (scale 2), S_ is 25, and each sample has
  // 26 columns. Columns below i0_ stay zero.
  i0_ = j0 * K + 1;
  S_ = (J + 1) * K + 1;
  if ((long long)n_ * (S_ + 1) > kWvMaxCells) return false;
  result_.assign(std::size_t(n_) * (S_ + 1), {0.0f, 0.0f});
  const int cols = S_ + 1;
  for (int p = 0; p < n_; ++p) result_[std::size_t(p) * cols] = {signal_[p], 0.0f};
  scales_[0] = 0.0f;
  for (int j = j0; j <= J; ++j)
    for (int k = 0; k < K; ++k) {
      const int c = j * K + k + 1;
      const float s = std::pow(2.0f, j + float(k) / K);
      scales_[c] = s;
      int lo, hi;
      SampleMother(s, &lo, &hi);
      // A wavelet stretched by s has about s times the energy, so dividing by the root of s makes
      // the scales comparable.
      const float wgt = 1.0f / std::sqrt(s);
      for (int p = 0; p < n_; ++p) {
        std::complex<float> sum = 0.0f;
        // The sum is clipped to the series, so samples beyond its ends count as zero and values
        // near the ends are damped. For p = 3 and lo = -14 it starts at q = 0, which reads
        // sampled_[11], the value for offset -3.
        const int q0 = std::max(0, p + lo), q1 = std::min(n_ - 1, p + hi);
        for (int q = q0; q <= q1; ++q) sum += sampled_[q - p - lo] * signal_[q];
        result_[std::size_t(p) * cols + c] = wgt * sum;
      }
    }
  for (int p = 0; p < n_; ++p) {
    std::complex<float> m = 0.0f;
    // Starting at i0_ keeps the unused zero columns out of the mean. The mean is complex, so in
    // power mode its display is the power of the mean, not the mean of the powers.
    for (int c = i0_; c < S_; ++c) m += result_[std::size_t(p) * cols + c];
    result_[std::size_t(p) * cols + S_] = m / float(S_ - i0_);
  }
  return true;
}

// Mode 1 shows the imaginary part and mode 2 the squared modulus; other modes show the real part.
float QZ_Wavelet::Value(int p, int c) const {
  const std::complex<float> v = At(p, c);
  return displayMode == 1 ? v.imag() : (displayMode == 2 ? std::norm(v) : v.real());
}

// Larger values are drawn at larger y, and columns run downwards from y0, so the largest scale is
// at the bottom. With trace set, the signal takes the top 2000 units and everything else moves
// down by 2500.
void QZ_Wavelet::Draw(platform::DC& dc, int x0, int y0, const QZ_WaveletSettings& st, bool trace) {
  if (n_ < 1 || result_.empty()) return;
  const double W = st.plotWidth * 100.0, Hh = st.plotHeight * 100.0;
  const double dx = W / n_;
  const int dy = int(Hh) / S_;
  using platform::RGB;
  QZ_PolyPlot poly;
  if (trace) {
    const auto [mn, mx] = std::minmax_element(signal_.begin(), signal_.begin() + n_);
    const float span = *mx - *mn != 0 ? *mx - *mn : 1.0f;
    for (int i = 0; i < n_; ++i)
      poly.AddPoint(int(x0 + i * dx), int(y0 + (signal_[i] - *mx) * 2000 / span));
    poly.Draw(dc, platform::PS_SOLID, 10, RGB(0, 0, 255), true, false);
    y0 -= 2500;
  }
  if (st.showImage) {
    QZ_Pal1C pal;
    pal.Set(st.vmin, st.vmax, 0, 240, st.paletteType);
    // Each cell is drawn 10 units larger than its pitch, so rounding to whole units leaves no gaps
    // between neighbours.
    for (int c = i0_; c < S_; ++c)
      for (int p = 0; p < n_; ++p)
        dc.FillSolidRect(int(x0 + p * dx), int(y0 - (c + 0.5) * dy), int(dx + 10), dy + 10,
                         pal.ValueToColor(Value(p, c), 1.0));
    pal.DrawVerticalBar(dc, int(x0 + n_ * dx + 2000), y0, int(std::max(0.3 * Hh, 1000.0)), 500,
                        1.0);
  }
  if (st.showCurves || st.showEveryScale) {
    const float span = st.vmax - st.vmin != 0 ? st.vmax - st.vmin : 1.0f;
    // A step of K draws one curve per octave. The curves share the span from vmin to vmax, so
    // their heights can be compared, unlike the mean below, which is stretched to its own range.
    const int step = st.showEveryScale ? 1 : K;
    for (int c = i0_; c < S_; c += step) {
      for (int p = 0; p < n_; ++p)
        poly.AddPoint(int(x0 + p * dx), int(y0 - c * dy + Value(p, c) * 2000 / span));
      poly.Draw(dc, platform::PS_SOLID, 10, RGB(0, 0, 0), true, false);
    }
    float mn = Value(0, S_), mx = mn;
    for (int p = 0; p < n_; ++p) mn = std::min(mn, Value(p, S_)), mx = std::max(mx, Value(p, S_));
    const float ms = mx - mn != 0 ? mx - mn : 1.0f;
    for (int p = 0; p < n_; ++p)
      poly.AddPoint(int(x0 + p * dx), int(y0 + 2500 + (Value(p, S_) - mx) * 2000 / ms));
    poly.Draw(dc, platform::PS_SOLID, 10, RGB(255, 0, 0), true, false);
  }
  const float largest = std::log10(scales_[std::size_t(S_ - 1)]);
  // F is the logarithm of the frequency at scale 1, and frequency falls as the scale grows, so log
  // f = F - log a. With a factor of 0.32 and a sampling of 0.5, scale 1 is 0.64 and scale 16 is
  // 0.04. Both axes start at column 1, which is scale 1.
  const float F = std::log10(frequencyFactor) + std::log10(1.0f / sampling);
  DrawRotatedAxis(dc, x0 - 250, y0 - dy, (S_ - 2) * dy, 270, 0, 0, largest, "a");
  DrawRotatedAxis(dc, int(x0 + n_ * dx + 250), y0 - dy - (S_ - 2) * dy, (S_ - 2) * dy, 90, 0,
                  F - largest, F, "f");
  if (trace) {
    const int y = y0 - S_ * dy;
    dc.MoveTo(x0, y);
    dc.LineTo(int(x0 + n_ * dx), y);
    // A series shorter than the plot is 1000 units wide gets a tick per sample.
    const int tick = std::max(1, int(std::floor(1000 / dx)));
    // For a width of 20000 and 500 samples dx is 40, so a tick comes every 25 samples; every
    // second tick gets a number.
    for (int p = 0, t = 0; p < n_; p += tick, ++t) {
      const int x = int(x0 + p * dx);
      dc.MoveTo(x, y - 150);
      dc.LineTo(x, y);
      if (t % 2 == 0) DrawNumber(dc, x, y - 250, p * sampling);
    }
    const unsigned old = dc.SetTextAlign(platform::TA_CENTER);
    dc.TextOut(int(x0 + n_ * dx / 2), y - 1900, text);
    dc.SetTextAlign(old);
  }
}

// ---------------------------------------------------------------------------
QZ_WaveletMexican::QZ_WaveletMexican(int J_, int K_) : QZ_Wavelet(J_, K_) {
  text = "MexicanHat: (1-2x^2)exp(-x^2)";
  frequencyFactor = 0.32f;
}
std::complex<float> QZ_WaveletMexican::Mother(float x) {
  // This is the second derivative of exp(-x^2) times -1/2, so its integral is zero and a constant
  // signal gives almost no response away from the ends.
  return {(1 - 2 * x * x) * std::exp(-x * x), 0.0f};
}

QZ_WaveletGabor::QZ_WaveletGabor(int J_, int K_, float w) : QZ_Wavelet(J_, K_), width(w) {
  invWidth2 = 1.0f / (w * w);
  text = platform::StrFormat("Gabor:exp(-x^2/%4.1f^2)exp(ix)", double(w));
  // The support grows with the width so that the Gaussian has decayed at its ends: at width 8 and
  // x = 18 about 0.006 is left.
  const int s = w >= 8 ? 18 : (w >= 4 ? 8 : 5);
  loS = -s;
  hiS = s;
  frequencyFactor = 0.16012f;
  ResizeTables();
}
std::complex<float> QZ_WaveletGabor::Mother(float x) {
  if (std::fabs(x) > 2.35619449017f * width) return 0.0f;
  const float g = std::exp(-x * x * invWidth2);
  // The imaginary part is negative because this is already the conjugate of the wavelet named in
  // the text; Transform multiplies by it as it stands.
  return {g * std::cos(x), -g * std::sin(x)};
}

QZ_WaveletShannon::QZ_WaveletShannon(int J_, int K_) : QZ_Wavelet(J_, K_) {
  text = "Shannon: 2Sinc(2x)-Sinc(x)";
  loS = -16;
  hiS = 16;
  // At scale 1 the samples would fall on whole numbers, where this function is zero except at 0,
  // and the transform would merely repeat the signal. Starting at octave 1 makes scale 2 the
  // first.
  j0 = 1;
  frequencyFactor = 0.68f;
  ResizeTables();
}
std::complex<float> QZ_WaveletShannon::Mother(float x) {
  // Both quotients below are 0/0 at zero; their limits give 2 - 1 = 1.
  if (x == 0) return 1.0f;
  if (std::fabs(x) > 15.707963267949f) return 0.0f;
  const float a = 2 * kWvPi * x, b = kWvPi * x;
  return 2 * std::sin(a) / a - std::sin(b) / b;
}

QZ_WaveletHarr::QZ_WaveletHarr(int J_, int K_) : QZ_Wavelet(J_, K_) {
  text = "Harr: 1 on [0,0.5), -1 on [0.5,1]";
  loS = 0;
  hiS = 1;
  frequencyFactor = 0.8f;
  ResizeTables();
}
std::complex<float> QZ_WaveletHarr::Mother(float x) {
  if (x >= 0 && x < 0.5f) return 1.0f;
  // The closed end counts at scale 1, where the only points sampled are 0 and 1: the result there
  // is the signal at p minus the signal at p + 1.
  if (x >= 0.5f && x <= 1) return -1.0f;
  return 0.0f;
}

QZ_WaveletMorlet::QZ_WaveletMorlet(int J_, int K_, float f) : QZ_Wavelet(J_, K_), f0(f) {
  text = platform::StrFormat("Morlet: f0=%4.1f", double(f));
  loS = -7;
  hiS = 7;
  // At scale 1 an f0 of 5.3 would turn 5.3 radians per sample, more than the pi that a sampled
  // series can represent. From scale 2 on it is 2.65 or less.
  j0 = 1;
  frequencyFactor = 0.848f;
  ResizeTables();
}
std::complex<float> QZ_WaveletMorlet::Mother(float x) {
  if (std::fabs(x) > 7.8539816339745f) return 0.0f;
  const float g = std::exp(-x * x / 2);
  return {g * std::cos(f0 * x), -g * std::sin(f0 * x)};
}

// Matching is case-sensitive and the first family found wins. The caller owns the returned object.
QZ_Wavelet* CreateWaveletByName(const QZ_WaveletSettings& s) {
  auto has = [&s](const char* t) { return s.name.find(t) != std::string::npos; };
  QZ_Wavelet* w;
  if (has("Gabor"))
    w = new QZ_WaveletGabor(s.maxLevel, s.subLevels, s.gaborWidth);
  else if (has("Shannon"))
    w = new QZ_WaveletShannon(s.maxLevel, s.subLevels);
  else if (has("Harr"))
    w = new QZ_WaveletHarr(s.maxLevel, s.subLevels);
  else if (!has("Morlet"))
    w = new QZ_WaveletMexican(s.maxLevel, s.subLevels);
  else
    w = new QZ_WaveletMorlet(s.maxLevel, s.subLevels, 5.3f);
  w->displayMode = 0;
  if (has("Image")) w->displayMode = 1;
  if (has("Power")) w->displayMode = 2;
  return w;
}

// ---------------------------------------------------------------------------
bool QZ_Var1D_ex::ComputeSpectra(int windowCode, int normalise) {
  const int n = count;
  window = windowCode;
  fftSpectrum.clear();
  arSpectrum.clear();
  segment = 0;
  if (!values || n < 1) return false;
  // This finds the largest power of two m with 4m <= n. For n = 1000 it is 128, so the periodogram
  // uses the first 512 samples; for n below 64 none is made.
  int m = 32;
  while (n >= 4 * m) m *= 2;
  m /= 2;
  if (4 * m <= n) {
    segment = m;
    std::vector<float> copy(4 * std::size_t(m));
    double mean = 0.0;
    for (int i = 0; i < 4 * m; ++i) mean += values[i];
    mean /= 4 * m;
    // The mean comes from just the samples used, and the copy leaves the variable's own values
    // unchanged.
    for (int i = 0; i < 4 * m; ++i) copy[i] = float(values[i] - mean);
    fftSpectrum.assign(std::size_t(m), 0.0f);
    QZ_FFT::SpectrumF(copy.data(), fftSpectrum.data(), m, 1, false, windowCode, normalise != 0);
  }
  constexpr int kOrder = 20;
  if (n > kOrder + 1) {
    // The AR routines count samples from 1, so y[0] is unused. Unlike the periodogram, this fit
    // takes all n samples.
    std::vector<double> y(std::size_t(n) + 1), coef(kOrder + 2, 0.0);
    for (int i = 0; i < n; ++i) y[i + 1] = values[i];
    QZ_TSana::RemoveMean(y.data(), n, n);
    QZ_TSanaAR ar;
    int p = 0;
    double var = 0.0;
    if (ar.Fit(y.data(), n, coef.data(), &p, &var, kOrder)) {
      arSpectrum.assign(std::size_t(n / 2) + 10, 0.0);
      ar.Spectrum(coef.data(), p, nullptr, 0, var, arSpectrum.data(), n / 2, normalise != 0, true);
    }
  }
  return !fftSpectrum.empty() || !arSpectrum.empty();
}

void QZ_Var1D_ex::DrawSpectra(platform::DC& dc, int x, int y, int w, int h, float kLow, float kHigh,
                              int dLow, int dHigh, bool waveNumber, bool logAxis) {
  if (segment < 1 && arSpectrum.empty()) return;
  const int m = segment > 0 ? segment : std::max(1, count / 4);
  // The m bins reach up to the Nyquist wave number 0.5/dx. With dx = 0.25 and m = 128 the spacing
  // is 0.015625 and the top is 2.
  const double dk = 0.5 / (m * dx);
  double lo = kLow, hi = kHigh;
  // A range that ends below the first bin is extended to the Nyquist wave number, and a reversed
  // one starts at the first bin.
  if (dk > hi) hi = m * dk;
  if (hi < lo) lo = dk;
  double q = lo, r = hi;
  if (!waveNumber) {
    // Wavelength is the reciprocal, so the ends change places: wave numbers 0.1 to 2 become
    // wavelengths 0.5 to 10. An end at zero becomes 1e15 instead of a division by zero.
    q = std::fabs(hi) < 1e-15 ? 1e15 : 1.0 / hi;
    r = std::fabs(lo) < 1e-15 ? 1e15 : 1.0 / lo;
  }
  if (logAxis) {
    // From here q and r are exponents. The lower end goes to the nearest decade and the upper end
    // to the next one up, so 0.2 to 30 becomes -1 to 2.
    q = q < 1e-15 ? -15 : std::floor(std::log10(q) + 0.5);
    r = r > 1e15 ? 15 : std::ceil(std::log10(r));
  }
  if (r == q) r = q + 1;
  const double xs = w / (r - q);
  const float ys = dHigh != dLow ? float(h / (dHigh - dLow)) : float(h);
  if (logAxis)
    DrawLogLogGrid(dc, x, y - h, w, h, int(q), int(r), dLow, dHigh, "", "");
  else
    DrawSemiLogGrid(dc, x, y - h, w, h, float(q), float(r), dLow, dHigh, "", "");
  const unsigned old = dc.SetTextAlign(platform::TA_CENTER);
  dc.TextOut(x + w / 2, y - h - 1200, (waveNumber ? "Wave number" : "Wavelength ") + unit);
  dc.SetTextAlign(old);
  // Bin 0 is skipped because it has no finite wavelength and no logarithm.
  const int i0 = logAxis ? 2 : 1;
  auto mapX = [&](double u) {
    if (logAxis) u = std::log10(u);
    return int(x + (u - q) * xs);
  };
  QZ_PolyPlot poly;
  if (!fftSpectrum.empty()) {
    for (int i = i0; i < segment; ++i) {
      const double u = waveNumber ? i * dk : 1.0 / (i * dk);
      // The small term keeps the logarithm finite for zero power; values below the lowest decade
      // are drawn on the bottom edge.
      const double lv = std::log10(fftSpectrum[i] + 1e-9) - dLow;
      poly.AddPoint(mapX(u), int((y - h) + std::max(0.0, lv) * ys));
    }
    poly.Draw(dc, platform::PS_SOLID, 25, platform::RGB(0, 0, 255), true, false);
  }
  if (!arSpectrum.empty()) {
    const int t = count / 2;
    const double dk2 = 0.5 / (t * dx);
    for (int i = i0; i < t; ++i) {
      const double u = waveNumber ? i * dk2 : 1.0 / (i * dk2);
      // These values are plotted without log10, so arSpectrum must already hold logarithms, unlike
      // fftSpectrum.
      poly.AddPoint(mapX(u), int((y - h) + std::max(0.0, arSpectrum[i] - dLow) * ys));
    }
    poly.Draw(dc, platform::PS_SOLID, 25, platform::RGB(0, 128, 0), true, false);
  }
}
