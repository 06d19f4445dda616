// Rate change, amplitude and onset measures of a trace and the amplitude
// correction of selected stations.
#include <gtest/gtest.h>

#include <cmath>

#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// Sets the count and interval directly in the header and grows the storage if it is too small. No
// statistics or SAC header are made, so tests that need them add them.
std::unique_ptr<QZ_WaveTrace> MeasureTrace(int n, double dt) {
  auto t = std::make_unique<QZ_WaveTrace>(n);
  t->hdr.sampleCount = n;
  t->hdr.delta = dt;
  if (int(t->samples.size()) < n) t->samples.resize(size_t(n));
  return t;
}

}  // namespace

// A factor of 4 keeps sample 4i + 2 of block i. The pick is divided as an integer, 401 / 4 = 100,
// so the later interpolation by 2 gives 200 and not half of 401.
TEST(WaveMeasures, ChangeRateKeepsTheMiddleSampleOfEachBlock) {
  auto t = MeasureTrace(1000, 0.01);
  for (int i = 0; i < 1000; ++i) t->samples[size_t(i)] = float(i);
  t->hdr.pickP = 401;
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 1000, 0);
  t->hdr.sac.set(h);
  t->ChangeRate(4);
  ASSERT_EQ(t->GetSampleCount(), 250);
  EXPECT_EQ(t->samples[0], 2);
  EXPECT_EQ(t->samples[1], 6);
  EXPECT_EQ(t->samples[2], 10);
  EXPECT_EQ(t->hdr.pickP, 100);
  EXPECT_DOUBLE_EQ(t->GetDelta(), 0.04);
  EXPECT_EQ(t->GetSacHeader()->npts, 250);
  EXPECT_FLOAT_EQ(t->GetSacHeader()->delta, 0.04f);
  // Interpolation by 2 doubles the count and halves the interval.
  t->ChangeRate(-2);
  EXPECT_EQ(t->GetSampleCount(), 500);
  EXPECT_DOUBLE_EQ(t->GetDelta(), 0.02);
  EXPECT_EQ(t->hdr.pickP, 200);
  // A factor of 0 leaves the trace unchanged.
  t->ChangeRate(0);
  EXPECT_EQ(t->GetSampleCount(), 500);
}

TEST(WaveMeasures, PeakToPeakOnsetAndWindow) {
  auto t = MeasureTrace(200, 0.01);
  t->hdr.ampFactor = 2;
  // Quiet before 100, a pulse after.
  for (int i = 0; i < 200; ++i)
    t->samples[size_t(i)] = i < 100 ? (i % 2 ? 0.1f : -0.1f) : (i < 120 ? 5.0f : -3.0f);
  // The samples from 90 to 139 hold both 5 and -3, and the result includes the amplitude factor: 4
  // x 2 = 8. From 190 on all samples are -3, so the next spread is 0.
  EXPECT_FLOAT_EQ(t->HalfPeakToPeak(90, 50), (5.0f + 3.0f) * 0.5f * 2);
  EXPECT_FLOAT_EQ(t->HalfPeakToPeak(190, 100), 0);
  float x1, x2, d, dur, r;
  // Starts at a value no measure returns here, so the checks prove that the call wrote it.
  int pol = 9;
  // These amplitudes leave out the factor of 2: x1 is 5. The ratio compares it with the noise
  // before the onset, 5 / 0.1 = 50, and the duration is 10 samples x 0.01.
  EXPECT_EQ(t->OnsetMeasures(100, 110, &x1, &x2, &d, &dur, &r, &pol), 1);
  EXPECT_FLOAT_EQ(x1, 5);
  EXPECT_FLOAT_EQ(dur, 0.1f);
  EXPECT_NEAR(r, 50, 1e-3);
  EXPECT_EQ(pol, 1);
  // Inside the noise the ratio is 1: no polarity.
  t->OnsetMeasures(40, 50, &x1, &x2, &d, &dur, &r, &pol);
  EXPECT_EQ(pol, 0);
  // Outside the trace nothing is read.
  EXPECT_EQ(t->OnsetMeasures(-50, -10, &x1, &x2, &d, &dur, &r, &pol), 1);
  EXPECT_FLOAT_EQ(x1, 0);

  float lo, hi, half, tm;
  // The time is that of the midpoint between the maximum at 100 and the minimum at 120, counted
  // from the window start: 10 samples, 0.1 s.
  EXPECT_EQ(t->WindowMeasures(100, 140, &lo, &hi, &half, &tm, &r, &pol), 1);
  EXPECT_FLOAT_EQ(lo, -3);
  EXPECT_FLOAT_EQ(hi, 5);
  EXPECT_FLOAT_EQ(half, 4);
  EXPECT_NEAR(tm, ((100 + 120) / 2 - 100) * 0.01, 1e-6);
  EXPECT_EQ(pol, 1);
  // Here a window beyond the trace returns 0 with cleared outputs, while OnsetMeasures returns 1
  // for one outside.
  EXPECT_EQ(t->WindowMeasures(300, 400, &lo, &hi, &half, &tm, &r, &pol), 0);
  EXPECT_FLOAT_EQ(hi, 0);
  EXPECT_EQ(pol, 0);
}

TEST(WaveMeasures, PAmplitudeAndFirstMotion) {
  auto t = MeasureTrace(300, 0.01);
  for (int i = 0; i < 300; ++i) t->samples[size_t(i)] = 0.01f;
  // The half sine peaks at sample 115, where its argument is pi / 2. Measured from the pick at 99,
  // that is 16 samples or 0.16 s.
  for (int i = 100; i < 130; ++i)
    t->samples[size_t(i)] = float(std::sin((i - 100) * M_PI / 30) * 40);
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 300, 0);
  h.t1 = 1.0f;  // sample 100
  t->hdr.sac.set(h);
  float after = 0;
  const double a = t->MeasurePAmplitude(99, &after);
  EXPECT_NEAR(a, 40, 0.5);
  EXPECT_NEAR(after, 0.16, 0.02);
  EXPECT_DOUBLE_EQ(t->hdr.ampPick, a);
  EXPECT_FLOAT_EQ(t->GetSacHeader()->user1, float(a));
  EXPECT_EQ(SacGetText(t->GetSacHeader()->kuser1, 8), "Ap");
  // Nothing above the level before the pick: the sample right after it.
  auto flat = MeasureTrace(50, 0.01);
  // The level up to the pick is 3 and what follows is 1, so no later sample exceeds it and sample
  // 20 is taken, 0.01 s after the pick.
  for (int i = 0; i < 50; ++i) flat->samples[size_t(i)] = i < 20 ? 3.0f : 1.0f;
  EXPECT_FLOAT_EQ(float(flat->MeasurePAmplitude(19, &after)), 1.0f);
  EXPECT_FLOAT_EQ(after, 0.01f);

  t->hdr.ampPickSign = 1;
  float area = 0, ratio = 0, duration = 0;
  EXPECT_EQ(t->FirstMotion(&area, &ratio, &duration), 1);
  EXPECT_GT(area, 0);
  EXPECT_GT(duration, 0.05f);
  // Without a SAC header there is no pick to start from.
  EXPECT_EQ(flat->FirstMotion(&area, &ratio, &duration), 1);
  EXPECT_FLOAT_EQ(area, 0);
}

// A factor of -1 has to turn the station's amplitude and marks, the samples and the SAC fields
// together, or they would contradict each other about the polarity.
TEST(WaveMeasures, ScaleSelectedStationsTurnsPolarities) {
  QZ_WaveData set;
  CStationObj* a = set.AddStation(std::make_unique<CStationObj>("XX", "AAA"));
  CStationObj* b = set.AddStation(std::make_unique<CStationObj>("XX", "BBB"));
  a->selected = 1;
  b->selected = 0;
  a->pAmplitude = 2;
  a->signs[0] = 1;
  a->signs[2] = -2;
  for (CStationObj* s : {a, b}) {
    auto t = MeasureTrace(10, 0.01);
    for (int i = 0; i < 10; ++i) t->samples[size_t(i)] = 1;
    QZ_SacHeader h;
    SacNewHeader(&h, 0.01f, 10, 0);
    // ampPick and ampPickSign aren't set by this test. Their final values, -3 and -1, match user1
    // and user5 after the turn; user6 stays at -2 like the station mark.
    h.user1 = 3, h.user5 = 1, h.user6 = -2;
    t->hdr.sac.set(h);
    t->station = s;
    set.AddTrace(std::move(t));
  }
  set.ScaleSelectedStations(-1);
  EXPECT_FLOAT_EQ(a->pAmplitude, -2);
  EXPECT_EQ(a->signs[0], -1);
  EXPECT_EQ(a->signs[2], -2) << "a mark below -1 stays";
  const QZ_WaveTrace* ta = set.GetTrace(0);
  EXPECT_FLOAT_EQ(ta->samples[3], -1);
  EXPECT_FLOAT_EQ(ta->GetSacHeader()->user1, -3);
  EXPECT_FLOAT_EQ(ta->GetSacHeader()->user5, -1);
  EXPECT_FLOAT_EQ(ta->GetSacHeader()->user6, -2);
  EXPECT_DOUBLE_EQ(ta->hdr.ampPick, -3);
  EXPECT_EQ(ta->hdr.ampPickSign, -1);
  EXPECT_FLOAT_EQ(set.GetTrace(1)->samples[3], 1) << "the unselected station stays";
  EXPECT_EQ(a->GetDisplayName(), "XXAAA");
}

TEST(WaveMeasures, SpectraPeakAtTheSineFrequency) {
  // 5 Hz at 100 samples a second.
  auto t = MeasureTrace(1000, 0.01);
  for (int i = 0; i < 1000; ++i)
    t->samples[size_t(i)] = float(std::sin(2 * M_PI * 5 * i * 0.01) + 0.01 * std::sin(i * 1.7));
  t->UpdateStatistics(false);
  std::vector<float> p(1024);
  const int m = t->FftSpectrum(p.data(), 0, true, 0, 1000, 0.1f, 0.1f);
  ASSERT_EQ(m, 128) << "f 256, a window of 512 samples";
  // The search skips bin 0, the zero frequency, so a leftover offset can't win.
  int best = 1;
  for (int i = 1; i < m; ++i)
    if (p[size_t(i)] > p[size_t(best)]) best = i;
  // The bins divide the 50 Hz up to Nyquist, 50 / 128 = 0.39 Hz each, so 5 Hz falls near bin 13
  // and the tolerance allows about one bin.
  EXPECT_NEAR(best * 0.5 / (m * 0.01), 5.0, 0.5);
  // A short length takes the rest of the trace; a window past the end is
  // moved back.
  EXPECT_EQ(t->FftSpectrum(p.data(), 1, false, 900, 10, 0, 0), 16);

  const int k = 100;
  // With k = 100 the step is 0.5 Hz and 5 Hz belongs to bin 10. The result is logarithmic: the
  // greatest value becomes 0 and the smallest are held at -10.
  ASSERT_EQ(t->ArSpectrum(p.data(), 0, 1000, k, true, 0.05f, 0.05f), k);
  best = 0;
  for (int j = 0; j < k; ++j)
    if (p[size_t(j)] > p[size_t(best)]) best = j;
  EXPECT_NEAR(best * 0.5 / (k * 0.01), 5.0, 0.6);
  EXPECT_NEAR(p[size_t(best)], 0.0f, 1e-5) << "normalised to its greatest value";
  for (int j = 0; j < k; ++j) EXPECT_GE(p[size_t(j)], -10.0f);
}
