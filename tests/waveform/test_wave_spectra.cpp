// The spectral settings' defaults, the spectral axes, displacement spectra
// of velocity traces, the FFT spectrum against SciPy on the same tapered
// window, the AR spectrum of an AR(2) series against its analytic
// spectrum, the source model's shape, the H/V ratio and the automatic P
// picks of traces and sets.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include "core/DataVar.h"
#include "numerics/AR.h"
#include "core/MultiVar.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"
#include "waveform/WaveSpectrumPlot.h"

extern char** environ;

namespace {

std::unique_ptr<QZ_WaveTrace> SpectraTrace(int n, double dt, const char* unit) {
  auto t = std::make_unique<QZ_WaveTrace>(n);
  t->hdr.sampleCount = n;
  t->hdr.delta = dt;
  std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "%s", unit);
  if (int(t->samples.size()) < n) t->samples.resize(size_t(n));
  return t;
}

int SpectraRun(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(SpectrumSettings, ResetByRateAndMagnitude) {
  struct Case {
    int rate;
    float magnitude;
    int psdMax, bandBits;
    float fMin, sEnd, rmx, fitLow, fitHigh;
  };
  const Case cases[] = {
      {100, 3.0f, 2, 1, 0.01f, 60, 250, 0.1f, 10}, {100, 2.99f, 2, 3, 0.01f, 30, 250, 0.1f, 10},
      {249, 4.0f, 2, 1, 0.01f, 60, 250, 0.1f, 10}, {250, 4.0f, -2, 3, 1.0f, 1.2f, 50, 1, 100},
      {1000, 1.0f, -2, 3, 1.0f, 1.2f, 50, 1, 100},
  };
  for (const Case& c : cases) {
    QZ_SpectrumSettings s;
    s.componentChoice = 2;
    s.window = 2;
    s.stressDrop[0] = 7;
    s.traceCount = 5;
    QZ_SpectrumSettings::Reset(s, c.rate, c.magnitude);
    EXPECT_EQ(s.psdDecadeMax, c.psdMax) << c.rate;
    EXPECT_EQ(s.bandBits, c.bandBits) << c.rate << " " << c.magnitude;
    EXPECT_FLOAT_EQ(s.frequencyMin, c.fMin);
    EXPECT_FLOAT_EQ(s.sWindowEnd, c.sEnd) << c.rate << " " << c.magnitude;
    EXPECT_FLOAT_EQ(s.rmx, c.rmx);
    EXPECT_FLOAT_EQ(s.fitBandLow, c.fitLow);
    EXPECT_FLOAT_EQ(s.fitBandHigh, c.fitHigh);
    EXPECT_EQ(s.window, 1) << "reset to the square window";
    EXPECT_EQ(s.componentChoice, 2) << "the component table choice stays";
    EXPECT_FLOAT_EQ(s.stressDrop[0], 7) << "results other than Mw and fc stay";
    EXPECT_EQ(s.traceCount, 5);
    EXPECT_FLOAT_EQ(s.mw[0], c.magnitude);
    EXPECT_NEAR(s.fc[0], std::pow(10.0, (c.magnitude - 3.0) / 3.0), 1e-5);
  }
}

TEST(SpectrumAxes, TitlesAndDecades) {
  struct Title {
    const char* label;
    bool frequency, hv;
    const char* title;
  };
  const Title titles[] = {
      {"Time(sec)", true, false, "Frequence Hz"},
      {"Time(msec)", true, false, "Frequence KHz"},
      {"Time(usec)", true, false, "Frequence MHz"},
      {"Depth(m)", true, false, "Wave number"},
      {"Time(sec)", false, false, "Wavelength Time(sec)"},
      {"Time(sec)", true, true, "Frequence, Hz"},
      {"Time sec", true, true, "Wave number"},
      {"Time,usec", true, true, "Frequence, MHz"},
      {"Time(sec)", false, true, "Wavelength (sec)"},
  };
  for (const Title& t : titles)
    EXPECT_EQ(QZ_SpectrumAxisTitle(t.label, t.frequency, t.hv), t.title) << t.label;
  QZ_SpectrumSettings s;
  s.frequencyMin = 0.01f;
  s.frequencyMax = 1000;
  double x0 = 0, x1 = 0;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  EXPECT_EQ(x0, -2);
  EXPECT_EQ(x1, 3);
  s.frequencyAxis = 0;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  EXPECT_EQ(x0, -3) << "the period of 1000 Hz";
  EXPECT_EQ(x1, 2);
  s.frequencyMin = 0;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  EXPECT_EQ(x1, 15) << "a zero frequency is 1e15 s";
  s.logX = 0;
  s.frequencyAxis = 1;
  s.frequencyMin = 2;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  EXPECT_EQ(x0, 2);
  EXPECT_EQ(x1, 1000);
}

TEST(DisplacementSpectra, AVelocityTraceGivesTheSpectrumOfItsDisplacement) {
  // v = 2 pi f cos(2 pi f t) (um/s) is the rate of d = sin(2 pi f t) (um).
  const int n = 4096;
  const double dt = 0.01, f = 5.0;
  auto v = SpectraTrace(n, dt, "um/s");
  auto d = SpectraTrace(n, dt, "um");
  for (int i = 0; i < n; ++i) {
    v->samples[size_t(i)] = float(2 * M_PI * f * std::cos(2 * M_PI * f * i * dt));
    d->samples[size_t(i)] = float(std::sin(2 * M_PI * f * i * dt));
  }
  v->UpdateStatistics(false);
  d->UpdateStatistics(false);
  const std::vector<float> before(v->samples.begin(), v->samples.begin() + n);
  QZ_SpectrumSettings s;
  const QZ_TraceSpectra sv = QZ_DisplacementSpectra(*v, s, 0, n, false, false);
  const QZ_TraceSpectra sd = QZ_DisplacementSpectra(*d, s, 0, n, false, false);
  ASSERT_EQ(sv.fft.size(), sd.fft.size());
  ASSERT_FALSE(sv.fft.empty());
  const int peak = int(std::lround(f / sv.fftStep));
  EXPECT_NEAR(sv.fft[size_t(peak)], sd.fft[size_t(peak)], 0.05) << "log10 amplitudes at 5 Hz";
  EXPECT_NEAR(sv.ar[size_t(std::lround(f / sv.arStep))], sd.ar[size_t(std::lround(f / sd.arStep))],
              0.3);
  EXPECT_STREQ(v->hdr.unit, "um/s") << "the trace keeps its unit";
  for (int i = 0; i < n; ++i) ASSERT_EQ(v->samples[size_t(i)], before[size_t(i)]) << i;
}

TEST(DisplacementSpectra, FftSpectrumMatchesScipyOnTheSameTaperedWindow) {
  const int n = 1000;
  const double dt = 0.01;
  auto t = SpectraTrace(n, dt, "um");
  std::mt19937 gen(3);
  std::normal_distribution<double> e(0.0, 1.0);
  for (int i = 0; i < n; ++i)
    t->samples[size_t(i)] = float(3 * std::sin(2 * M_PI * 7 * i * dt) +
                                  std::sin(2 * M_PI * 21 * i * dt) + 0.3 * e(gen));
  t->UpdateStatistics(false);
  std::vector<float> p(1024);
  const float taper = 0.1f;
  const int m = t->FftSpectrum(p.data(), 1, false, 0, n, taper, taper);
  ASSERT_EQ(m, 128);
  char tmpl[] = "/tmp/lv_spectraXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, in = dir + "/x.txt", out = dir + "/p.txt", py = dir + "/w.py";
  {
    std::ofstream f(in);
    f.precision(9);
    for (int i = 0; i < 4 * m; ++i) f << t->samples[size_t(i)] << "\n";
  }
  {
    std::ofstream f(py);
    f << R"(import sys
try:
    import numpy as np
    from scipy import signal
except ImportError:
    sys.exit(77)
x = np.loadtxt(sys.argv[1])
x = x - x.mean()
n = len(x)
m1 = int(n * float(sys.argv[3]))
i = np.arange(m1)
w = (1 - np.cos(i * 3.1415926 / m1)) / 2
x[:m1] *= w
x[n - 1 - i] *= w
f, p = signal.welch(x, fs=100.0, window='boxcar', nperseg=n // 2, noverlap=0,
                    detrend=False, scaling='spectrum', average='mean')
np.savetxt(sys.argv[2], p)
)";
  }
  int rc = SpectraRun({"/usr/bin/python3", py, in, out, "0.1"});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  std::vector<double> want;
  for (double v; f >> v;) want.push_back(v);
  ASSERT_EQ(int(want.size()), m + 1);
  // Same shape: one constant factor between the two over the inner bins.
  const double k = p[18] / want[18];
  int checked = 0;
  for (int i = 1; i < m; ++i) {
    if (want[size_t(i)] < 1e-6 * want[18]) continue;
    EXPECT_NEAR(p[size_t(i)] / want[size_t(i)] / k, 1.0, 2e-3) << i;
    ++checked;
  }
  EXPECT_GT(checked, 100);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(py.c_str());
  rmdir(dir.c_str());
}

TEST(DisplacementSpectra, ArSpectrumOfAnAr2SeriesFollowsItsAnalyticSpectrum) {
  const int n = 6000;
  const double a1 = 1.2, a2 = -0.6, sigma = 1.0;
  auto t = SpectraTrace(n, 0.01, "um");
  std::mt19937 gen(17);
  std::normal_distribution<double> e(0.0, sigma);
  double p1 = 0, p2 = 0;
  for (int i = 0; i < n + 500; ++i) {
    const double v = a1 * p1 + a2 * p2 + e(gen);
    p2 = p1;
    p1 = v;
    if (i >= 500) t->samples[size_t(i - 500)] = float(v);
  }
  t->UpdateStatistics(false);
  const int k = 200;
  std::vector<float> out(static_cast<size_t>(k), 0.0f);
  ASSERT_EQ(t->ArSpectrum(out.data(), 0, n, k, false, 0, 0), k);
  for (int j = 1; j < k; ++j) {
    const double w = M_PI * j / k;
    const std::complex<double> A = 1.0 - a1 * std::polar(1.0, -w) - a2 * std::polar(1.0, -2 * w);
    const double analytic = std::log10(sigma * sigma / std::norm(A) / k);
    EXPECT_NEAR(out[size_t(j)], analytic, 0.08) << j;
  }
}

TEST(SourceModel, LevelCornerAndFallOff) {
  QZ_SpectrumSettings s;
  QZ_SpectrumSettings::Reset(s, 100, 3);
  s.kappa = 0;
  s.qp0 = 1e9;  // no attenuation to speak of
  const double r = 20000, mw = 3.0, fc = 2.0, n = 2.0;
  const double mo = std::pow(10.0, 1.5 * mw + 9.05);
  const double v = s.vs * 1000.0;
  const double level = 1000 * mo / (4 * M_PI * 0.83 * s.density * v * v * v) / r;
  double att = 0, src = 0;
  for (double gamma : {1.0, 2.0}) {
    s.gamma = float(gamma);
    const float low = QZ_ModelSpectralAmplitude(s, mw, fc, n, r, 1e-4, &att, &src, nullptr);
    EXPECT_NEAR(low / level, 1.0, 1e-3) << "the long-period level";
    QZ_ModelSpectralAmplitude(s, mw, fc, n, r, fc, &att, &src, nullptr);
    EXPECT_NEAR(src, std::pow(2.0, -1.0 / gamma), 1e-9) << "at the corner";
    const float a = QZ_ModelSpectralAmplitude(s, mw, fc, n, r, 100 * fc, &att, &src, nullptr);
    const float b = QZ_ModelSpectralAmplitude(s, mw, fc, n, r, 200 * fc, &att, &src, nullptr);
    EXPECT_NEAR(std::log2(double(a) / b), n, 1e-3) << "fall-off n";
  }
  // Attenuation exp(-pi f R / (Vg Q f^alpha)) and the cylindrical spreading beyond Rbs.
  s.qp0 = 600;
  s.qpQs = 1;
  QZ_ModelSpectralAmplitude(s, mw, fc, n, r, 4.0, &att, &src, nullptr);
  EXPECT_NEAR(att, std::exp(-M_PI * 4.0 * (r / (s.vg * 1000.0)) / (600 * std::pow(4.0, s.alpha))),
              1e-9);
  s.qp0 = 1e9;
  const double far = 400000;
  const float spread =
      QZ_ModelSpectralAmplitude(s, mw, fc, n, far, 1e-4, &att, &src, nullptr) / float(level * r);
  EXPECT_NEAR(spread, 1 / std::sqrt(far * s.rbs * 1000.0), 1e-9);
}

TEST(HVRatio, IdenticalComponentsGiveAFlatRatioOfOne) {
  const int n = 2000;
  auto h1 = SpectraTrace(n, 0.01, "um"), h2 = SpectraTrace(n, 0.01, "um"),
       v = SpectraTrace(n, 0.01, "um");
  std::mt19937 gen(9);
  std::normal_distribution<double> e(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    const float x = float(e(gen) + std::sin(0.2 * i));
    h1->samples[size_t(i)] = h2->samples[size_t(i)] = v->samples[size_t(i)] = x;
  }
  const std::vector<double> r = QZ_HVRatioCurve(*h1, *h2, *v, 0, n);
  ASSERT_EQ(r.size(), 1001u);
  for (double x : r) EXPECT_NEAR(x, 0, 1e-12);
  // Horizontals ten times the vertical: a ratio of 10, log 1.
  for (int i = 0; i < n; ++i) h1->samples[size_t(i)] = h2->samples[size_t(i)] *= 10;
  for (double x : QZ_HVRatioCurve(*h1, *h2, *v, 0, n)) EXPECT_NEAR(x, 2, 1e-6) << "power ratio";
}

TEST(ArAicPick, TraceAndSetPicksLandOnTheOnsets) {
  QZ_WaveData set;
  const int n = 3000;
  const int onsets[3] = {1200, 1500, 1800};
  std::mt19937 gen(21);
  std::normal_distribution<double> e(0.0, 1.0);
  for (int k = 0; k < 3; ++k) {
    auto t = SpectraTrace(n, 0.01, "counts");
    QZ_SacHeader h{};
    SacNewHeader(&h, 0.01f, n, 0.0f);
    t->SetSacHeader(h);
    for (int i = 0; i < n; ++i) {
      double x = e(gen);
      if (i >= onsets[k])
        x += 30 * std::exp(-(i - onsets[k]) / 300.0) * std::sin(0.4 * (i - onsets[k]));
      t->samples[size_t(i)] = float(x);
    }
    t->UpdateStatistics(false);
    set.AddTrace(std::move(t));
  }
  // One trace, the samples around its onset.
  QZ_WaveTrace& first = *set.GetTrace(0);
  const int p = first.PickArAic(700, 1000);
  EXPECT_NEAR(p, onsets[0], 6);
  EXPECT_EQ(first.hdr.pickP, p);
  EXPECT_NEAR(first.GetSacHeader()->t1, p * 0.01, 1e-4);
  EXPECT_GT(first.hdr.pickPValue, 1) << "the ratio of the pick";
  EXPECT_NE(first.hdr.ampPickSign, 0);
  // Too short a window picks nothing and leaves the trace.
  EXPECT_EQ(first.PickArAic(0, 100), 0);
  EXPECT_EQ(first.hdr.pickP, p);
  // Every trace of the set.
  EXPECT_EQ(set.PickAllArAic(0, n, 5), 3);
  for (int k = 0; k < 3; ++k) {
    const QZ_WaveTrace& t = *set.GetTrace(k);
    EXPECT_NEAR(t.hdr.pickP, onsets[k], 15) << k;
    EXPECT_EQ(std::string(t.GetSacHeader()->kt1, 6), "tp_aic");
  }
}

// A pick depends only on its trace and window: the same whatever the C
// generator and the process-wide deviates went through before, in any order
// and with the traces picked side by side on several threads.
TEST(ArAicPick, PicksRepeatWhateverRanBeforeAndSideBySide) {
  const int n = 3000, traces = 12;
  std::mt19937 gen(4);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<std::vector<float>> x(traces, std::vector<float>(size_t(n)));
  for (int k = 0; k < traces; ++k)
    for (int i = 0; i < n; ++i) {
      const int onset = 1100 + 37 * k;
      double v = e(gen);
      if (i >= onset) v += 30 * std::exp(-(i - onset) / 300.0) * std::sin(0.4 * (i - onset));
      x[size_t(k)][size_t(i)] = float(v);
    }
  struct Result {
    int p = 0, all = 0;
    float value = 0;
  };
  auto run = [&](int k) {
    auto t = SpectraTrace(n, 0.01, "counts");
    QZ_SacHeader h{};
    SacNewHeader(&h, 0.01f, n, 0.0f);
    t->SetSacHeader(h);
    std::copy(x[size_t(k)].begin(), x[size_t(k)].end(), t->samples.begin());
    t->UpdateStatistics(false);
    Result r;
    r.p = t->PickArAic(600, 1400);
    r.value = t->hdr.pickPValue;
    QZ_WaveData one;
    one.AddTrace(std::move(t));
    one.PickAllArAic(0, n, 5);
    r.all = one.GetTrace(0)->hdr.pickP;
    return r;
  };
  std::vector<Result> first(traces), again(traces), side(traces);
  for (int k = 0; k < traces; ++k) first[size_t(k)] = run(k);
  std::srand(12345);
  for (int i = 0; i < 1001; ++i) (void)std::rand();
  int seed = -7;
  (void)QZ_TSana::GaussDev(&seed);  // leaves a kept deviate behind
  for (int k = traces - 1; k >= 0; --k) again[size_t(k)] = run(k);
#pragma omp parallel for schedule(dynamic) num_threads(4)
  for (int k = 0; k < traces; ++k) side[size_t(k)] = run(k);
  for (int k = 0; k < traces; ++k) {
    EXPECT_GT(first[size_t(k)].p, 0) << k;
    EXPECT_NEAR(first[size_t(k)].p, 1100 + 37 * k, 6) << k;
    for (const auto* r : {&again[size_t(k)], &side[size_t(k)]}) {
      EXPECT_EQ(r->p, first[size_t(k)].p) << k;
      EXPECT_EQ(r->value, first[size_t(k)].value) << k;
      EXPECT_EQ(r->all, first[size_t(k)].all) << k;
    }
  }
}

// A negative seed restarts the process-wide normal series even when the
// last call kept the second deviate of a pair.
TEST(ArAicPick, NegativeSeedRestartsTheNormalSeries) {
  int seed = -1;
  const float a = QZ_TSana::GaussDev(&seed);
  (void)QZ_TSana::GaussDev(&seed);
  (void)QZ_TSana::GaussDev(&seed);  // a pair's second deviate is now kept
  seed = -1;
  EXPECT_EQ(QZ_TSana::GaussDev(&seed), a);
  QZ_TSanaDeviates own;
  int s2 = -1;
  EXPECT_EQ(own.Gauss(&s2), a) << "the same series as the process-wide one";
}

TEST(ArAicPick, SplitCurveHasItsLeastAtTheOnsetAndRefusesBadWindows) {
  const int n = 2000, onset = 1234;
  std::mt19937 gen(8);
  std::normal_distribution<double> e(0.0, 1.0);
  auto t = SpectraTrace(n, 0.01, "counts");
  for (int i = 0; i < n; ++i) {
    double x = e(gen);
    if (i >= onset) x += 40 * std::exp(-(i - onset) / 400.0) * std::sin(0.3 * (i - onset));
    t->samples[size_t(i)] = float(x);
  }
  t->UpdateStatistics(false);
  // The window of 1000 samples from 700: the criterion at every split of
  // 50 .. 950, its least at the onset.
  std::vector<double> out(1000, 0.0);
  const int best = t->PickBySplit(700, 1000, 5, out.data(), 50);
  ASSERT_GE(best, 0);
  EXPECT_NEAR(700 + 50 + best, onset, 8);
  const auto least = std::min_element(out.begin(), out.begin() + 900);
  EXPECT_EQ(least - out.begin(), best);
  EXPECT_GT(out[0], *least + 10) << "the noise side scores worse than the split";
  EXPECT_GT(out[899], *least + 10) << "the signal side scores worse than the split";
  // The same window twice gives the same curve (the noise is seeded).
  std::vector<double> again(1000, 0.0);
  EXPECT_EQ(t->PickBySplit(700, 1000, 5, again.data(), 50), best);
  EXPECT_EQ(again[size_t(best)], out[size_t(best)]);
  // Windows past the end, margins not beyond the order, or no room between
  // the margins are refused.
  struct Bad {
    int start, count, order, margin;
  } bad[] = {{1500, 1000, 5, 50}, {-1, 500, 5, 50}, {0, 500, 5, 5}, {0, 100, 5, 50}, {0, 0, 5, 50}};
  for (const Bad& b : bad)
    EXPECT_EQ(t->PickBySplit(b.start, b.count, b.order, out.data(), b.margin), -1)
        << b.start << " " << b.count << " " << b.margin;
}

TEST(SetFilters, FourthOrderButterworthMatchesScipy) {
  const int n = 2000;
  const double dt = 0.01;
  QZ_WaveData set;
  std::mt19937 gen(5);
  std::normal_distribution<double> e(0.0, 1.0);
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(e(gen) + 5 * std::sin(2 * M_PI * 0.3 * i * dt));
  for (int k = 0; k < 2; ++k) {
    auto t = SpectraTrace(n, dt, "um");
    std::copy(x.begin(), x.end(), t->samples.begin());
    set.AddTrace(std::move(t));
  }
  ASSERT_TRUE(set.BandPass(1.0, 10.0));
  ASSERT_TRUE(set.HighPass(0.5)) << "the band-passed samples high-passed again";
  // Refused: corners at or beyond Nyquist, or out of order; nothing changes.
  const std::vector<float> kept(set.GetTrace(1)->samples.begin(),
                                set.GetTrace(1)->samples.begin() + n);
  EXPECT_FALSE(set.BandPass(1.0, 50.0));
  EXPECT_FALSE(set.BandPass(5.0, 2.0));
  EXPECT_FALSE(set.HighPass(0));
  EXPECT_EQ(
      std::vector<float>(set.GetTrace(1)->samples.begin(), set.GetTrace(1)->samples.begin() + n),
      kept);
  char tmpl[] = "/tmp/lv_butterXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, in = dir + "/x.txt", out = dir + "/y.txt", py = dir + "/b.py";
  {
    std::ofstream f(in);
    f.precision(9);
    for (float v : x) f << v << "\n";
  }
  {
    std::ofstream f(py);
    f << R"(import sys
try:
    import numpy as np
    from scipy import signal
except ImportError:
    sys.exit(77)
x = np.loadtxt(sys.argv[1])
hp = signal.butter(4, 1.0, 'highpass', fs=100.0, output='sos')
lp = signal.butter(4, 10.0, 'lowpass', fs=100.0, output='sos')
hp2 = signal.butter(4, 0.5, 'highpass', fs=100.0, output='sos')
y = signal.sosfilt(hp2, signal.sosfilt(lp, signal.sosfilt(hp, x)))
np.savetxt(sys.argv[2], y, fmt='%.9e')
)";
  }
  int rc = SpectraRun({"/usr/bin/python3", py, in, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  double peak = 0;
  std::vector<double> want;
  for (double v; f >> v;) want.push_back(v), peak = std::max(peak, std::fabs(v));
  ASSERT_EQ(int(want.size()), n);
  for (int i = 0; i < n; ++i)
    ASSERT_NEAR(set.GetTrace(0)->samples[size_t(i)], want[size_t(i)], 2e-5 * peak) << i;
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(py.c_str());
  rmdir(dir.c_str());
}

// Brune displacement pulses t exp(-2 pi fc t) (amplitude spectrum
// proportional to 1 / (1 + (f / fc)^2)) after the S pick of vertical
// broadband traces: the fit gives fc and the fall-off 2 back, and the
// rupture dimension follows the coefficients of the rupture model.
TEST(SourceSpectra, BrunePulsesGiveTheirCornerAndFallOff) {
  const double dt = 0.01, fcTrue = 3.0;
  const int n = 3000;
  QZ_WaveData set;
  std::mt19937 gen(13);
  std::normal_distribution<double> e(0.0, 1e-6);
  for (int k = 0; k < 3; ++k) {
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "ST" + std::to_string(k)));
    st->selected = 1;
    st->distance = 20.0f + 10 * k;
    auto t = SpectraTrace(n, dt, "nm");
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BHZ");
    QZ_SacHeader h{};
    SacNewHeader(&h, float(dt), n, 0.0f);
    h.t1 = 5.0f;
    h.t2 = 10.0f;
    h.evdp = 10.0f;
    h.user0 = 3.0f;
    t->SetSacHeader(h);
    const double tau = 1 / (2 * M_PI * fcTrue);
    for (int i = 0; i < n; ++i) {
      const double ts = i * dt - 11.5, tp = i * dt - 5.2;
      double v = e(gen);
      if (ts > 0) v += ts * std::exp(-ts / tau);
      if (tp > 0) v += 0.3 * tp * std::exp(-tp / tau);
      t->samples[size_t(i)] = float(v);
    }
    t->UpdateStatistics(false);
    t->station = st;
    set.AddTrace(std::move(t));
  }
  QZ_SpectrumSettings s;
  QZ_SpectrumSettings::Reset(s, 100, 3.0f);
  s.qp0 = 1e9f;  // no attenuation
  s.sWindowStart = 0;
  s.sWindowEnd = 10;
  s.fitModel = 3;
  s.componentBits = 2;
  s.statistic = 1;
  for (int model : {0, 1}) {
    s.ruptureModel = model;
    s.vrVs = 0.9f;
    QZ_MultiVarObj table;
    ASSERT_EQ(set.SpectraQAndSiteTerms(s, &table, 0), 3) << model;
    EXPECT_NEAR(s.fc[0], fcTrue, 0.15 * fcTrue) << model;
    EXPECT_NEAR(s.nFit[0], 2.0, 0.3) << model;
    const double ks = model == 0 ? 0.21 : 0.317;
    EXPECT_NEAR(s.ruptureDimension[0], 2000 * ks * s.vs / s.fc[0], 0.05 * s.ruptureDimension[0])
        << "kS at 0.9 Vs";
    EXPECT_EQ(table.columnCount, 16);
    EXPECT_EQ(table.dataRowCount, 6) << "three traces and three statistics rows";
    EXPECT_EQ(table.vars[3].name, "Fc");
    EXPECT_NEAR(table.GetColumns()[3][4], s.fc[0], 1e-4) << "the median row is the result";
    EXPECT_FLOAT_EQ(s.distanceRange[0], 20);
    EXPECT_FLOAT_EQ(s.distanceRange[1], 40);
  }
  // The rupture-velocity sweep: row 8 is Vr 0.9 with the fit's dimension;
  // the error grid over Q0 and alpha; both restore the settings.
  {
    s.ruptureModel = 0;
    s.vrVs = 0.9f;
    set.SpectraQAndSiteTerms(s, nullptr, 0);
    const float dim = s.ruptureDimension[0];
    QZ_MultiVarObj sweep;
    ASSERT_EQ(set.RuptureVelocitySweep(s, &sweep), 21);
    EXPECT_EQ(sweep.dataRowCount, 21);
    EXPECT_NEAR(sweep.GetColumns()[0][8], 0.9, 1e-6);
    EXPECT_NEAR(sweep.GetColumns()[1][8], dim, 1e-3 * dim);
    EXPECT_GT(sweep.GetColumns()[1][0], sweep.GetColumns()[1][20]) << "kS falls with Vr";
    EXPECT_FLOAT_EQ(s.vrVs, 0.9f);
    QZ_MultiVarObj grid;
    s.qp0 = 600;
    ASSERT_EQ(set.AttenuationErrorGrid(s, &grid), 1);
    EXPECT_EQ(grid.columnCount, 20);
    EXPECT_EQ(grid.dataRowCount, 19);
    EXPECT_EQ(grid.vars[1].name, "SE|Q0=100");
    EXPECT_EQ(grid.vars[19].name, "SE|Q0=1000");
    EXPECT_FLOAT_EQ(s.qp0, 600);
    // The unattenuated pulses fit best with the weakest attenuation (Q0
    // 1000, alpha 1); pairs that leave no trace accepted hold 0.
    const double best = grid.GetColumns()[19][18];
    EXPECT_GT(best, 0);
    for (int k = 1; k <= 19; ++k)
      for (int i = 0; i < 19; ++i)
        if (grid.GetColumns()[k][i] > 0) EXPECT_LE(best, grid.GetColumns()[k][i] * (1 + 1e-6));
    s.qp0 = 1e9f;
  }
  // Horizontal components only: nothing passes.
  s.componentBits = 1;
  EXPECT_EQ(set.SpectraQAndSiteTerms(s, nullptr, 0), 0);
  EXPECT_EQ(s.traceCount, 0);
  // A trace whose S window runs off its end is rejected after its S/N test:
  // its loud P onset must not enter the S/N, SE or AIC means of the others.
  s.componentBits = 2;
  ASSERT_EQ(set.SpectraQAndSiteTerms(s, nullptr, 0), 3);
  const float sn[3] = {s.sn[0], s.sn[1], s.sn[2]};
  const float se[3] = {s.se[0], s.se[1], s.se[2]};
  const float aic[3] = {s.aic[0], s.aic[1], s.aic[2]};
  {
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "ST9"));
    st->selected = 1;
    st->distance = 25.0f;
    auto t = SpectraTrace(n, dt, "nm");
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BHZ");
    QZ_SacHeader h{};
    SacNewHeader(&h, float(dt), n, 0.0f);
    h.t1 = 5.0f;
    h.t2 = float(n * dt - 1.0);  // one second of S window: too short
    h.evdp = 10.0f;
    h.user0 = 3.0f;
    t->SetSacHeader(h);
    for (int i = 0; i < n; ++i) {
      const double tp = i * dt - 5.2;
      t->samples[size_t(i)] =
          float(e(gen) + (tp > 0 ? 100 * tp * std::exp(-tp * 2 * M_PI * 3) : 0));
    }
    t->UpdateStatistics(false);
    t->station = st;
    set.AddTrace(std::move(t));
  }
  ASSERT_EQ(set.SpectraQAndSiteTerms(s, nullptr, 0), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(s.sn[k], sn[k]) << k;
    EXPECT_FLOAT_EQ(s.se[k], se[k]) << k;
    EXPECT_FLOAT_EQ(s.aic[k], aic[k]) << k;
  }
}

namespace {

// One trace's spectrum for GSL's fit: log10 amplitudes y at f, the path
// part of the model, the source's gamma and whether n is free.
struct SpectraGslData {
  std::vector<double> f, y, path;
  double gamma = 1, n = 2;
  bool freeN = true;
};

// y - (1.5 Mw + path + log10 S(f; fc, n)), p = (Mw, ln fc[, n]).
int SpectraGslResiduals(const gsl_vector* p, void* data, gsl_vector* r) {
  const SpectraGslData& d = *static_cast<const SpectraGslData*>(data);
  const double mw = gsl_vector_get(p, 0), fc = std::exp(gsl_vector_get(p, 1));
  const double n = d.freeN ? gsl_vector_get(p, 2) : d.n;
  for (size_t i = 0; i < d.f.size(); ++i) {
    const double src = std::pow(1 + std::pow(d.f[i] / fc, d.gamma * n), -1 / d.gamma);
    gsl_vector_set(r, i, d.y[i] - (1.5 * mw + d.path[i] + std::log10(src)));
  }
  return GSL_SUCCESS;
}

// GSL's Levenberg-Marquardt (double precision, finite-difference
// Jacobian) from a grid of starts; the best (Mw, fc, n) and its cost.
std::array<double, 4> SpectraGslFit(SpectraGslData& d) {
  std::array<double, 4> best = {0, 0, 0, HUGE_VAL};
  const size_t np = d.freeN ? 3 : 2;
  gsl_set_error_handler_off();
  for (double fc0 : {0.5, 1.0, 2.0, 4.0, 8.0})
    for (double n0 : {1.5, 2.0, 3.0}) {
      if (!d.freeN && n0 != 2.0) continue;
      gsl_multifit_nlinear_parameters fp = gsl_multifit_nlinear_default_parameters();
      gsl_multifit_nlinear_workspace* w =
          gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &fp, d.f.size(), np);
      gsl_multifit_nlinear_fdf fdf{};
      fdf.f = SpectraGslResiduals;
      fdf.n = d.f.size();
      fdf.p = np;
      fdf.params = &d;
      double start[3] = {3.0, std::log(fc0), n0};
      gsl_vector_view x0 = gsl_vector_view_array(start, np);
      int info = 0;
      gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
      gsl_multifit_nlinear_driver(500, 1e-12, 1e-12, 1e-12, nullptr, nullptr, &info, w);
      const gsl_vector* r = gsl_multifit_nlinear_residual(w);
      double cost = 0;
      for (size_t i = 0; i < r->size; ++i) cost += gsl_vector_get(r, i) * gsl_vector_get(r, i);
      const gsl_vector* x = gsl_multifit_nlinear_position(w);
      if (std::isfinite(cost) && cost < best[3])
        best = {gsl_vector_get(x, 0), std::exp(gsl_vector_get(x, 1)),
                d.freeN ? gsl_vector_get(x, 2) : d.n, cost};
      gsl_multifit_nlinear_free(w);
    }
  return best;
}

}  // namespace

// The fit of each trace's spectrum (the fast one: Mw by least squares for
// each fc and n) lands on the least-squares minimum GSL's Levenberg-
// Marquardt finds over the same points from a grid of starts: Brune
// (gamma 1) and Boatwright (gamma 2) sources, n free (model 3) or held
// (model 2), with attenuation and kappa in the path.
TEST(SourceSpectra, EachTraceFitIsTheLeastSquaresMinimumGslFinds) {
  const double dt = 0.01;
  const int n = 3000;
  QZ_WaveData set;
  std::mt19937 gen(29);
  std::normal_distribution<double> e(0.0, 1e-6);
  const double corners[3] = {2.5, 3.5, 5.0};
  for (int k = 0; k < 3; ++k) {
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "G" + std::to_string(k)));
    st->selected = 1;
    st->distance = 15.0f + 12 * k;
    auto t = SpectraTrace(n, dt, "nm");
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BHZ");
    QZ_SacHeader h{};
    SacNewHeader(&h, float(dt), n, 0.0f);
    h.t1 = 5.0f, h.t2 = 10.0f, h.evdp = 8.0f, h.user0 = 2.5f;
    t->SetSacHeader(h);
    const double tau = 1 / (2 * M_PI * corners[k]);
    for (int i = 0; i < n; ++i) {
      const double ts = i * dt - 11.5, tp = i * dt - 5.2;
      double v = e(gen);
      if (ts > 0) v += ts * std::exp(-ts / tau);
      if (tp > 0) v += 0.3 * tp * std::exp(-tp / tau);
      t->samples[size_t(i)] = float(v);
    }
    t->UpdateStatistics(false);
    t->station = st;
    set.AddTrace(std::move(t));
  }
  struct Case {
    int model;
    float gamma, qp0, kappa;
  } cases[] = {{3, 1, 1e9f, 0}, {3, 1, 300, 0.02f}, {2, 1, 500, 0}, {3, 2, 1e9f, 0.01f}};
  for (const Case& c : cases) {
    QZ_SpectrumSettings s;
    QZ_SpectrumSettings::Reset(s, 100, 2.5f);
    s.sWindowStart = 0, s.sWindowEnd = 10, s.componentBits = 2, s.statistic = 1;
    s.fitModel = c.model, s.gamma = c.gamma, s.qp0 = c.qp0, s.kappa = c.kappa;
    // Wide enough that every fit is accepted.
    s.fitBandLow = 0.3f, s.fitBandHigh = 20;
    QZ_MultiVarObj fits, spectra;
    QZ_SpectrumSettings s1 = s;
    // The data have no attenuation: with Q and kappa in the model one fit
    // may fall outside the accepted band.
    const int accepted = set.SpectraQAndSiteTerms(s, &fits, 0);
    ASSERT_GE(accepted, 2) << c.model << " " << c.gamma;
    ASSERT_EQ(set.SpectraQAndSiteTerms(s1, &spectra, 1), accepted);
    double** fc = fits.GetColumns();
    double** sc = spectra.GetColumns();
    for (int j = 0; j < accepted; ++j) {
      // The fit band's points of the trace's spectrum (bin i at i df).
      const double df = sc[0][0];
      const int i1 = std::max(1, int(s.fitBandLow / df));
      const int last = std::min(spectra.dataRowCount, int(s.fitBandHigh / df));
      SpectraGslData d;
      d.gamma = c.gamma, d.n = s.n, d.freeN = c.model == 3;
      const double r = 1000 * fc[9][j];  // the hypocentral distance of the fit table
      for (int i = i1; i < last; ++i) {
        d.f.push_back(i * df);
        d.y.push_back(std::log10(sc[2 * j + 1][i - 1]));
        d.path.push_back(QZ_ModelPathLog10(s, r, i * df, nullptr));
      }
      const std::array<double, 4> g = SpectraGslFit(d);
      EXPECT_NEAR(fc[2][j], g[0], 1e-6)
          << "Mw, model " << c.model << " gamma " << c.gamma << " #" << j;
      EXPECT_NEAR(fc[3][j], g[1], 1e-6 * g[1]) << "fc, model " << c.model << " #" << j;
      EXPECT_NEAR(fc[4][j], g[2], 1e-6) << "n, model " << c.model << " #" << j;
    }
  }
}

// A local record: a P onset in the noise, then an S onset five times
// stronger, both with noise-like codas. The set's picks find P (not the
// stronger S) for any amplitude factor, and a trace that starts 2 s after
// the others is picked in the same window of the common time axis.
TEST(ArAicPick, SetPicksFindThePOnsetBeforeAStrongerSWhateverTheFactorAndStart) {
  struct Case {
    double factor, start;
  };
  const Case cases[] = {{1e-6, 0}, {1.0, 0}, {1000.0, 0}, {1.0, 2.0}};
  const int n = 2500, p0 = 767, s0 = 1329;
  QZ_WaveData set;
  std::mt19937 gen(7);
  std::normal_distribution<double> e(0.0, 1.0);
  for (const Case& c : cases) {
    const int shift = int(std::lround(c.start / 0.01));
    auto t = SpectraTrace(n, 0.01, "counts");
    QZ_SacHeader h{};
    SacNewHeader(&h, 0.01f, n, float(c.start));
    t->SetSacHeader(h);
    t->hdr.startTime = c.start;
    t->hdr.ampFactor = c.factor;
    double coda = 0;
    for (int i = 0; i < n; ++i) {
      const int g = i + shift;  // the sample's index on the common axis
      coda = 0.9 * coda + e(gen);
      double x = 20 * e(gen);
      if (g >= p0) x += 400 * std::exp(-(g - p0) / 150.0) * coda;
      if (g >= s0) x += 2000 * std::exp(-(g - s0) / 250.0) * coda;
      t->samples[size_t(i)] = float(x);
    }
    t->UpdateStatistics(false);
    set.AddTrace(std::move(t));
  }
  // The window 6-14 s of the common axis: its samples 400-1200 of the
  // late trace.
  EXPECT_EQ(set.PickAllArAic(600, 800, 5), 4);
  for (std::size_t k = 0; k < 4; ++k) {
    const QZ_WaveTrace& t = *set.GetTrace(int(k));
    const int onset = p0 - int(std::lround(cases[k].start / 0.01));
    EXPECT_NEAR(t.hdr.pickP, onset, 10)
        << "factor " << cases[k].factor << ", start " << cases[k].start;
    EXPECT_NEAR(t.GetSacHeader()->t1, t.hdr.pickP * 0.01 + cases[k].start, 1e-4);
  }
}
