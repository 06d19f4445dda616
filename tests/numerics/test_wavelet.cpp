// Wavelet ladders, mother shapes, the transform of an impulse and of a sine
// (peak at the scale of its period), the drawing, and the two spectra of the
// series variable (segment rule, peak bin of a sine, AR spectrum of an AR(1)).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <memory>
#include <vector>

#include "numerics/Var1DEx.h"
#include "numerics/Wavelet.h"
#include "platform/DC.h"

namespace {
// Kept as a double, so the sine samples lose precision only when they are stored as float.
constexpr double kWaveletPi = 3.141592653589793;
// Creates the application object once for the whole test binary and never deletes it. argc and
// argv are static because QGuiApplication keeps references to them for its lifetime.
void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_numerics";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}
// Counts pixels that differ from white. The mask drops the alpha byte, so only colour matters and
// an untouched bitmap counts 0.
int Ink(const platform::DC& dc) {
  const QImage* img = dc.Image();
  int n = 0;
  for (int y = 0; y < img->height(); ++y)
    for (int x = 0; x < img->width(); ++x) n += (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}
}  // namespace

TEST(Wavelet, NamesLaddersAndMotherShapes) {
  ASSERT_EQ(WaveletNames().size(), 10u);
  // Mode 1 belongs to the image name, 2 to the power names and 0 to the rest. The last row expects
  // the same text, mode and first column as MexicanHat.
  const struct {
    const char* name;
    const char* text;
    int mode, first;
  } rows[] = {
      {"MexicanHat", "MexicanHat: (1-2x^2)exp(-x^2)", 0, 1},
      {"Gabor-Image", "Gabor:exp(-x^2/ 2.0^2)exp(ix)", 1, 1},
      {"Gabor-Power", "Gabor:exp(-x^2/ 2.0^2)exp(ix)", 2, 1},
      {"Shannon", "Shannon: 2Sinc(2x)-Sinc(x)", 0, 5},
      {"Morlete-Power", "Morlet: f0= 5.3", 2, 5},
      {"Orna-Veko", "MexicanHat: (1-2x^2)exp(-x^2)", 0, 1},
  };
  for (const auto& r : rows) {
    QZ_WaveletSettings s;
    s.name = r.name;
    std::unique_ptr<QZ_Wavelet> w(CreateWaveletByName(s));
    EXPECT_EQ(w->text, r.text) << r.name;
    EXPECT_EQ(w->displayMode, r.mode) << r.name;
    // A zero signal is enough here, since only the column range and the scales are read after the
    // transform.
    std::vector<float> sig(64, 0.0f);
    ASSERT_TRUE(w->SetSignal(sig.data(), 64, 1.0f, 1.0f));
    ASSERT_TRUE(w->Transform());
    EXPECT_EQ(w->FirstIndex(), r.first) << r.name;
    EXPECT_EQ(w->EndIndex(), 37) << r.name;  // scales up to 2^8.75, mean in column 37
    EXPECT_FLOAT_EQ(w->Scale(36), std::pow(2.0f, 8.75f));
  }
  // The upper bound of the support falls from 8 to 5 when the third argument goes from 4.0 to 3.9.
  QZ_WaveletGabor g4(8, 4, 4.0f), g39(8, 4, 3.9f);
  EXPECT_EQ(g4.loS, -8);
  EXPECT_EQ(g4.hiS, 8);
  EXPECT_EQ(g39.hiS, 5);
  QZ_WaveletShannon sh(8, 4);
  // By its formula Shannon gives 2 - 1 = 1 at zero. At 16 the test wants an exact 0, not a
  // rounding remainder.
  EXPECT_EQ(sh.Mother(0).real(), 1.0f);
  EXPECT_EQ(sh.Mother(16).real(), 0.0f);
  QZ_WaveletHarr h(8, 4);
  EXPECT_EQ(h.Mother(0.25f).real(), 1.0f);
  EXPECT_EQ(h.Mother(0.75f).real(), -1.0f);
  EXPECT_EQ(h.Mother(1.5f).real(), 0.0f);
}

TEST(Wavelet, ImpulseGivesTheMirroredWaveletAndASinePeaksAtItsScale) {
  const int n = 512, q0 = 256;
  std::vector<float> imp(n, 0.0f);
  // With a single 1 at q0, the sum over the signal keeps one term, Mother((q0 - p) / s) / sqrt(s),
  // which is what each position is compared with.
  imp[q0] = 1.0f;
  QZ_WaveletMexican w(6, 4);
  w.SetSignal(imp.data(), n, 1.0f, 1.0f);
  ASSERT_TRUE(w.Transform());
  for (int c : {1, 9, 17, 22}) {
    const float s = w.Scale(c);
    int best = 0;
    for (int p = 0; p < n; ++p) {
      // The casts cut towards zero, so the support is the whole offsets within four scales: at s =
      // 1 it runs from -4 to 4, and beyond it the result must be 0.
      const int lo = int(-4 * s), hi = int(4 * s);
      const float expect =
          (q0 - p >= lo && q0 - p <= hi) ? w.Mother(float(q0 - p) / s).real() / std::sqrt(s) : 0.0f;
      EXPECT_NEAR(w.At(p, c).real(), expect, 1e-6f) << "c=" << c << " p=" << p;
      if (w.At(p, c).real() > w.At(best, c).real()) best = p;
    }
    EXPECT_EQ(best, q0);
  }

  // Morlet power of a sine with a period of 32 samples peaks where
  // factor / (s dt) = 1/32, within one sub-level.
  std::vector<float> sine(n);
  for (int i = 0; i < n; ++i) sine[i] = float(std::sin(2 * kWaveletPi * i / 32.0));
  QZ_WaveletMorlet m(7, 4, 5.3f);
  m.SetSignal(sine.data(), n, 1.0f, 1.0f);
  ASSERT_TRUE(m.Transform());
  int bestC = m.FirstIndex();
  // The middle sample is used because the wavelet meets the ends of the signal there last.
  // std::norm is the squared magnitude, so the phase of the sine does not matter.
  for (int c = m.FirstIndex(); c < m.EndIndex(); ++c)
    if (std::norm(m.At(n / 2, c)) > std::norm(m.At(n / 2, bestC))) bestC = c;
  EXPECT_NEAR(std::log2(m.Scale(bestC)), std::log2(m.frequencyFactor * 32.0), 0.26);

  // The noisy signal is the signal plus unit-variance deviates.
  std::vector<double> zero(4000, 0.0);
  ASSERT_TRUE(m.SetSignalWithNoise(zero.data(), 4000, 0.5, 1.0));
  ASSERT_TRUE(m.Transform());
  double s2 = 0;
  // Column 0 is read as the signal itself. As the clean signal is zero, its mean square is the
  // noise variance. For normal deviates the spread of that estimate is about sqrt(2 / 4000) =
  // 0.022, well inside the tolerance.
  for (int p = 0; p < 4000; ++p) s2 += double(m.At(p, 0).real()) * m.At(p, 0).real();
  EXPECT_NEAR(s2 / 4000, 1.0, 0.1);
}

TEST(Wavelet, DrawsImageCurvesAndAxes) {
  EnsureGui();
  std::vector<float> sine(128);
  for (int i = 0; i < 128; ++i) sine[i] = float(std::sin(2 * kWaveletPi * i / 16.0));
  QZ_WaveletSettings s;
  s.maxLevel = 5;
  std::unique_ptr<QZ_Wavelet> w(CreateWaveletByName(s));
  w->SetSignal(sine.data(), 128, 0.01f, 1.0f);
  ASSERT_TRUE(w->Transform());
  auto dc = platform::DC::CreateBitmap(500, 500);
  dc->SetMapMode(platform::MM_HIMETRIC);
  // MM_HIMETRIC has y pointing up, so with the origin near the top left corner the negative y
  // passed to Draw lies further down the bitmap.
  dc->SetViewportOrg(20, 20);
  w->Draw(*dc, 2000, -3000, s, true);
  EXPECT_GT(Ink(*dc), 5000);
  std::unique_ptr<QZ_Wavelet> none(CreateWaveletByName(s));
  auto blank = platform::DC::CreateBitmap(100, 100);
  none->Draw(*blank, 0, 0, s, true);  // nothing without a result
  EXPECT_EQ(Ink(*blank), 0);
}

TEST(SpectralVariable, SegmentsPeaksAndArSpectrum) {
  // The rows fit the largest power of two not above n / 4: 1000 / 4 = 250 gives 128, and 100 / 4 =
  // 25 gives 16. For 50 that would be 8, and the row expects no segment and no FFT spectrum.
  const struct {
    int n, m;
    bool fft;
  } seg[] = {{1000, 128, true}, {1024, 256, true}, {100, 16, true}, {64, 16, true}, {50, 0, false}};
  for (const auto& c : seg) {
    std::vector<double> v(c.n);
    for (int i = 0; i < c.n; ++i) v[i] = std::sin(0.3 * i) + 0.01 * i;
    QZ_Var1D_ex x;
    x.values = v.data();
    x.count = c.n;
    // Success is expected even for 50 samples, where only the AR spectrum is filled.
    EXPECT_TRUE(x.ComputeSpectra(2, 1));
    EXPECT_EQ(x.segment, c.m) << c.n;
    EXPECT_EQ(!x.fftSpectrum.empty(), c.fft) << c.n;
    EXPECT_EQ(x.arSpectrum.size(), std::size_t(c.n / 2 + 10));
  }

  // A sine at 0.125 cycles per sample: the FFT bins step 0.5 / m, so the peak is bin 64 of 256.
  const int n = 1024;
  std::vector<double> v(n), ar(n);
  // The peak bin follows from 0.125 / (0.5 / 256) = 64, a whole number, so the sine falls on a bin
  // and not between two.
  for (int i = 0; i < n; ++i) v[i] = std::sin(2 * kWaveletPi * 0.125 * i);
  QZ_Var1D_ex x;
  x.values = v.data();
  x.count = n;
  x.unit = "m";
  ASSERT_TRUE(x.ComputeSpectra(0, 1));
  int best = 0;
  for (int i = 0; i < x.segment; ++i)
    if (x.fftSpectrum[i] > x.fftSpectrum[best]) best = i;
  EXPECT_EQ(best, 64);

  // AR(1) with coefficient 0.8: the normalised log spectrum is 0 at zero
  // frequency and falls to log10((1 - 0.8)^2 / (1 + 0.8)^2) at Nyquist.
  unsigned st = 7;
  double prev = 0;
  for (int i = 0; i < n; ++i) {
    double e = 0;
    // Twelve uniform values, each of variance 1/12, less their mean of 6 give a nearly normal
    // deviate of mean 0 and variance 1. The fixed seed and the unsigned wraparound make the series
    // the same in every run.
    for (int k = 0; k < 12; ++k) {
      st = st * 1103515245u + 12345u;
      e += ((st >> 8) & 0xFFFF) / 65536.0;
    }
    prev = 0.8 * prev + (e - 6);
    ar[i] = prev;
  }
  QZ_Var1D_ex a;
  a.values = ar.data();
  a.count = n;
  ASSERT_TRUE(a.ComputeSpectra(0, 1));
  EXPECT_NEAR(a.arSpectrum[0], 0.0, 0.05);
  // Index n / 2 is Nyquist, where the expected value is 2 * log10(0.2 / 1.8), about -1.91.
  EXPECT_NEAR(a.arSpectrum[n / 2], 2 * std::log10(0.2 / 1.8), 0.2);

  EnsureGui();
  auto dc = platform::DC::CreateBitmap(400, 300);
  dc->SetMapMode(platform::MM_HIMETRIC);
  dc->SetViewportOrg(0, 300);
  // Draws the sine variable x, whose spectra were computed above; v must still be alive, as
  // x.values points into it.
  x.DrawSpectra(*dc, 1000, 6000, 8000, 5000, 0.001f, 0.0001f, -6, 1, true, true);
  EXPECT_GT(Ink(*dc), 500);
}
