// Differentiation and integration of traces: sines of several frequencies
// come out scaled by 2 pi f (and back), a ramp differentiates to its slope
// to the last sample, and the unit texts follow the steps both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "waveform/WaveData.h"

namespace {

std::unique_ptr<QZ_WaveTrace> CalcSine(int n, double dt, double f, const char* unit,
                                       double phase = 0) {
  auto t = std::make_unique<QZ_WaveTrace>(n);
  t->hdr.sampleCount = n;
  t->SetDelta(dt);
  std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "%s", unit);
  for (int i = 0; i < n; ++i)
    t->samples[size_t(i)] = float(std::sin(2 * M_PI * f * i * dt + phase));
  t->UpdateStatistics(false);
  return t;
}

// The amplitude of the frequency-f sinusoid in samples [a, b) (whole
// periods), by projection on sine and cosine.
double CalcAmplitude(const QZ_WaveTrace& t, double f, int a, int b) {
  const double dt = t.GetDelta(), w = 2 * M_PI * f;
  const int period = int(std::lround(1 / (f * dt)));
  b = a + (b - a) / period * period;
  double s = 0, c = 0;
  for (int i = a; i < b; ++i) {
    s += t.samples[size_t(i)] * std::sin(w * i * dt);
    c += t.samples[size_t(i)] * std::cos(w * i * dt);
  }
  return 2 * std::hypot(s, c) / (b - a);
}

}  // namespace

TEST(WaveCalculus, SinesScaleByTwoPiF) {
  // From a tenth of a hertz to 40 % of the Nyquist frequency at 100 Hz.
  for (double f : {0.1, 0.5, 1.0, 5.0, 10.0, 20.0}) {
    const double dt = 0.01, w = 2 * M_PI * f;
    const int n = int(std::max(60.0, 60 / f) / dt);
    auto d = CalcSine(n, dt, f, "um");
    ASSERT_EQ(d->Differentiate(), 1);
    // The five-point stencil's own gain: sin(wdt)(4 - cos(wdt))/(3 dt).
    const double stencil = std::sin(w * dt) * (4 - std::cos(w * dt)) / (3 * dt);
    const int a = n / 2, b = n - 3;
    EXPECT_NEAR(CalcAmplitude(*d, f, a, b) / stencil, 1.0, 1e-4) << f;
    if (f <= 5) EXPECT_NEAR(CalcAmplitude(*d, f, a, b) / w, 1.0, 2e-3) << f;
    EXPECT_STREQ(d->hdr.unit, "um/s");

    // A sine under a Hann window over the whole trace, so that its integral
    // starts and ends at rest (the integrator starts at 0); measured over
    // two periods about the middle, where the window is flat.
    if (f > 10) continue;
    auto i = CalcSine(n, dt, f, "um/s");
    for (int k = 0; k < n; ++k)
      i->samples[size_t(k)] *= float(0.5 * (1 - std::cos(2 * M_PI * k / (n - 1))));
    ASSERT_EQ(i->Integrate(), 1);
    // The trapezoid's gain is (dt/2) cot(wdt/2); the low cut lies far below 0.1 Hz.
    const double trapezoid = dt / 2 / std::tan(w * dt / 2);
    const int period = int(1 / (f * dt));
    const double got = CalcAmplitude(*i, f, n / 2 - period, n / 2 + period);
    EXPECT_NEAR(got / trapezoid, 1.0, 0.01) << f;
    if (f <= 1) EXPECT_NEAR(got * w, 1.0, 0.01) << f;
    EXPECT_STREQ(i->hdr.unit, "um");
  }
}

TEST(WaveCalculus, RampAndShortTraces) {
  auto t = std::make_unique<QZ_WaveTrace>(100);
  t->hdr.sampleCount = 100;
  t->SetDelta(0.5);
  for (int i = 0; i < 100; ++i) t->samples[size_t(i)] = float(3 * i * 0.5 + 7);
  QZ_SacHeader h{};
  h.idep = 7;
  t->SetSacHeader(h);
  ASSERT_EQ(t->Differentiate(), 1);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(t->samples[size_t(i)], 3.0, 1e-4) << i;
  EXPECT_EQ(t->GetSacHeader()->idep, 8);
  ASSERT_EQ(t->Integrate(), 1);
  EXPECT_EQ(t->GetSacHeader()->idep, 7);

  auto s = std::make_unique<QZ_WaveTrace>(4);
  s->hdr.sampleCount = 4;
  std::snprintf(s->hdr.unit, sizeof s->hdr.unit, "m");
  EXPECT_EQ(s->Differentiate(), 0);
  EXPECT_EQ(s->Integrate(), 0);
  EXPECT_STREQ(s->hdr.unit, "m") << "nothing changes";
}

TEST(WaveCalculus, UnitTextsFollowTheSteps) {
  struct Case {
    const char* unit;
    const char* derived;
    double factor;
  } cases[] = {
      {"cm/s", "Gal", 1},  {"mm/s", "mGal", 100},      {"cm", "cm/s", 1},
      {"mm", "mm/s", 1},   {"um", "um/s", 1},          {"um/s", "um/s/s", 1},
      {"m", "m/s", 1},     {"m/s", "m/s/s", 1},        {"nm/s", "nm/s/s", 1},
      {"Gal", "Gal/s", 1}, {"counts", "counts /s", 1}, {"counts *s", "counts", 1},
  };
  for (const Case& c : cases) {
    double f = 0;
    EXPECT_EQ(QZ_WaveTrace::DifferentiatedUnit(c.unit, &f), c.derived) << c.unit;
    EXPECT_EQ(f, c.factor) << c.unit;
    // Integration undoes the step and its factor.
    double back = 0;
    EXPECT_EQ(QZ_WaveTrace::IntegratedUnit(c.derived, &back), c.unit) << c.derived;
    EXPECT_DOUBLE_EQ(f * back, 1.0) << c.derived;
  }
  double f = 0;
  EXPECT_EQ(QZ_WaveTrace::IntegratedUnit("m/s2", &f), "m/s");
  EXPECT_EQ(QZ_WaveTrace::IntegratedUnit("volts", &f), "volts *s");

  // A trace in mm/s differentiated and integrated keeps a factor of 1.
  auto t = CalcSine(1000, 0.01, 1, "mm/s");
  t->Differentiate();
  EXPECT_STREQ(t->hdr.unit, "mGal");
  EXPECT_DOUBLE_EQ(t->GetAmplitudeFactor(), 100);
  t->Integrate();
  EXPECT_STREQ(t->hdr.unit, "mm/s");
  EXPECT_DOUBLE_EQ(t->GetAmplitudeFactor(), 1);

  // The set's unit text and the kept samples.
  QZ_WaveData set;
  set.AddTrace(CalcSine(1000, 0.01, 1, "cm/s"));
  std::snprintf(set.setHeader.waveUnits, sizeof set.setHeader.waveUnits, "mm/s");
  const float before = set.GetTrace(0)->samples[10];
  EXPECT_EQ(set.Differentiate(), 1);
  EXPECT_STREQ(set.setHeader.waveUnits, "Gal/10");
  EXPECT_FLOAT_EQ(set.GetTrace(0)->backup[10], before);
  EXPECT_STREQ(set.GetTrace(0)->hdr.unit, "Gal");
  EXPECT_EQ(set.Integrate(), 1);
  EXPECT_STREQ(set.setHeader.waveUnits, "mm/s");
  std::snprintf(set.setHeader.waveUnits, sizeof set.setHeader.waveUnits, "mGal");
  set.Integrate();
  EXPECT_STREQ(set.setHeader.waveUnits, "0.01mm/s");
}
