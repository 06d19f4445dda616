// Automatic P onsets of traces and sets by autoregressive models and AIC.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "numerics/AR.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

constexpr int kWaveArPickModel = 64;    // leading samples of the noise model
constexpr int kWaveArPickWindow = 256;  // the refinement window

// 200 / (greatest - least) of the trace's samples (1 for a flat trace).
// The trace statistics hold physical values (samples times the amplitude
// factor); the scale applies to the samples, so their own range is taken:
// the unit dither and the deviates added below then weigh the same against
// every trace whatever its amplitude factor.
double WaveArPickScale(const QZ_WaveTrace& t) {
  float least = 0, greatest = 0;
  if (t.GetSampleCount() <= 0) return 1.0;
  t.FindMinMax(0, t.GetSampleCount(), &least, &greatest);
  const double range = double(greatest) - least;
  return range > 0 ? 200.0 / range : 1.0;
}

// The restart seed of a pick's own dither generator, drawn from what the
// pick looks at (the trace's station and channel codes, the window and its
// samples): the same trace and window always get the same dither, whatever
// ran before and whatever runs beside it.
int WaveArPickSeed(const QZ_WaveTrace& t, int s, int n) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  if (t.station) {
    mix(t.station->network.data(), t.station->network.size());
    mix(t.station->station.data(), t.station->station.size());
  }
  mix(t.hdr.channel, strnlen(t.hdr.channel, sizeof t.hdr.channel));
  mix(&s, sizeof s);
  mix(&n, sizeof n);
  mix(t.samples.data() + s, size_t(n) * sizeof(float));
  return -1 - int(h % 200000u);
}

}  // namespace

int QZ_WaveTrace::PickArAic(int s, int n) {
  const int count = GetSampleCount();
  if (s < 0 || n <= 2 * kWaveArPickModel || s + n > count) return 0;
  const double scale = WaveArPickScale(*this);
  // The dither r mod 1000 - 500 (in thousandths), r a 15-bit draw.
  QZ_TSanaDeviates dither;
  int seed = WaveArPickSeed(*this, s, n);
  std::vector<double> x(size_t(n) + 1, 0.0);
  for (int i = 0; i < n; ++i) {
    const int r = std::min(32767, int(dither.Uniform(&seed) * 32768.0f));
    x[size_t(i) + 1] = samples[size_t(s + i)] * scale + (r % 1000 - 500) * 0.001;
  }
  double mean = 0;
  const int quarter = std::max(1, n / 4);
  for (int i = 1; i <= quarter; ++i) mean += x[size_t(i)];
  mean /= quarter;
  for (int i = 1; i <= n; ++i) x[size_t(i)] -= mean;
  QZ_TSanaAR ar;
  std::vector<double> e2(size_t(n) + 1, 0.0), crit(size_t(n) + 1, 0.0);
  int coarse = 0;
  double ratio = 0;
  if (ar.PickOneModel(x.data(), n, kWaveArPickModel, &coarse, &ratio, e2.data(), crit.data()) != 0)
    return 0;
  // The window of W values around the coarse pick, median-filtered.
  const int W = std::min(n, kWaveArPickWindow);
  int g = coarse - W / 2;
  if (g < 2) g = 1;
  if (g + W - 1 > n) g = n - W + 1;
  std::vector<double> w(size_t(W) + 1, 0.0);
  for (int i = 1; i <= W; ++i) w[size_t(i)] = x[size_t(g + i - 1)];
  QZ_TSana::RunningMedian(w.data(), W, 4);
  double wm = 0;
  for (int i = 1; i <= W; ++i) wm += w[size_t(i)];
  wm /= W;
  for (int i = 1; i <= W; ++i) w[size_t(i)] -= wm;
  int result = coarse;
  const QZ_TSanaAR::RefineResult r = ar.PickRefine(w.data(), W, kWaveArPickModel);
  if (!r.oneFailed || !r.twoFailed) {
    // The coarse pick and the refined ones found. The refinement works on a
    // 9-point running median, which can move an impulsive onset a few
    // samples early: with all three the middle one is the pick (the coarse
    // one on a tie), so one estimate thrown early does not move it; with
    // two the earlier.
    int pick[3] = {coarse, 0, 0}, k = 1;
    double ratios[3] = {ratio, 0, 0};
    if (!r.oneFailed) pick[k] = r.onePick + g - 1, ratios[k++] = r.oneRatio;
    if (!r.twoFailed) pick[k] = r.twoPick + g - 1, ratios[k++] = r.twoRatio;
    int chosen = 0;
    if (k == 2) {
      chosen = pick[1] < pick[0] ? 1 : 0;
    } else {
      const int lo = std::min({pick[0], pick[1], pick[2]}),
                hi = std::max({pick[0], pick[1], pick[2]});
      const int middle = pick[0] + pick[1] + pick[2] - lo - hi;
      chosen = pick[0] == middle ? 0 : pick[1] == middle ? 1 : 2;
    }
    result = pick[chosen];
    if (chosen != 0)
      ratio = ratios[chosen];
    else if (coarse > g + kWaveArPickModel && coarse < g + W - kWaveArPickModel)
      ratio = ar.SnrAtPick(w.data(), W, kWaveArPickModel, coarse - g + 1);
  }
  const int p = result + s;
  SetPickP(p, 10.0f);
  SetPickPValue(ratio);
  float time = 0;
  MeasurePAmplitude(p, &time);
  int16_t polarity = 0;
  if (p > s + 6 && p < s + n - 6) {
    double before = 0, after = 0;
    for (int k = 1; k <= 5; ++k) {
      after += samples[size_t(p + k)];
      before += samples[size_t(p - k)];
    }
    polarity = after > before ? 1 : -1;
  }
  hdr.ampPickSign = polarity;
  return p;
}

int QZ_WaveTrace::PickBySplit(int start, int count, int order, double* out, int margin) const {
  const int n = GetSampleCount();
  if (!out || start < 0 || count <= 0 || start > n - count || margin <= order ||
      count - margin <= margin)
    return -1;
  // max(|greatest|, |least|) of the samples (the statistics are physical).
  float least = 0, greatest = 0;
  FindMinMax(0, n, &least, &greatest);
  const double top = std::max(std::fabs(double(greatest)), std::fabs(double(least)));
  const double scale = top > 0 ? 1000.0 / top : 1.0;
  QZ_TSanaDeviates deviates;
  int seed = -1;
  std::vector<double> y(size_t(count) + 1, 0.0);
  for (int i = 0; i < count; ++i)
    y[size_t(i) + 1] = samples[size_t(start + i)] * scale + deviates.Gauss(&seed);
  QZ_TSanaAR ar;
  return ar.FindSplitPoint(y.data(), count, order, 0, margin, count - margin, count, out, 1);
}

int QZ_WaveData::PickAllArAic(int s, int n, int order) {
  // One deviate series for the whole call, its own.
  QZ_TSanaDeviates deviates;
  int seed = -1;
  int picked = 0;
  // The window counts samples from the common start t0 (the earliest trace
  // start, at most 0), as the views show it; a trace starting later holds
  // the window's samples from its own index s - offset.
  double t0 = 0;
  for (const auto& t : traces) t0 = std::min(t0, t->GetStartTime());
  for (auto& t : traces) {
    const int count = t->GetSampleCount();
    const double delta = t->GetDelta();
    const long offset = delta > 0 ? std::lround((t->GetStartTime() - t0) / delta) : 0;
    const long from = long(s) - offset;
    const int start = int(std::clamp<long>(from, 0, count));
    const int length = int(std::min<long>(from + n, count) - start);
    if (length <= 100 + 2 * order + 2) continue;
    const double scale = WaveArPickScale(*t);
    std::vector<double> y(size_t(length) + 1, 0.0);
    for (int i = 0; i < length; ++i)
      y[size_t(i) + 1] = t->samples[size_t(start + i)] * scale + deviates.Gauss(&seed);
    std::vector<double> out(size_t(length) + 1, 0.0);
    QZ_TSanaAR ar;
    const int d =
        ar.FindSplitPoint(y.data(), length, order, 0, 50, length - 50, length, out.data(), 1);
    if (d < 0) continue;
    // The least summed criterion marks the strongest change of the window,
    // which on a local record is the S onset as often as the P onset. The P
    // onset is the first one: the noise-model picker looks for an onset in
    // the window before that split; only without one is the split itself
    // the onset, refined on the samples around it.
    const int split = start + 49 + d;
    int p = 0;
    if (split - start > 2 * kWaveArPickModel + 20) p = t->PickArAic(start, split - start);
    if (p <= 0) {
      const int around = std::clamp(split - 128, 0, std::max(0, count - kWaveArPickWindow));
      p = t->PickArAic(around, std::min(kWaveArPickWindow, count - around));
      if (p <= 0 || std::abs(p - split) > kWaveArPickWindow / 2) p = split;
    }
    if (p != t->hdr.pickP) t->SetPickP(p, 10.0f);
    if (QZ_SacHeader* h = t->GetSacHeader()) SacSetText(h->kt1, sizeof h->kt1, "tp_aic");
    ++picked;
  }
  return picked;
}

int QZ_WaveTrace::PickByAic(int start, int count, int order, double* out, int margin) const {
  const int n = GetSampleCount();
  if (!out || start < 0 || count <= 0 || start > n - count || margin <= order ||
      count - margin <= margin)
    return -1;
  double top = 0;
  for (int i = 0; i < count; ++i)
    top = std::max(top, std::fabs(double(samples[size_t(start + i)])));
  if (!(top > 0)) return -1;
  const double scale = 1000.0 / top;
  // The dither keeps the models regular on clipped or quantised windows; it
  // comes from the seeded generator, so that a rerun picks the same sample.
  QZ_TSanaDeviates deviates;
  int seed = -1;
  std::vector<double> y(size_t(count) + 1, 0.0);
  for (int i = 0; i < count; ++i)
    y[size_t(i) + 1] = samples[size_t(start + i)] * scale + deviates.Gauss(&seed);
  QZ_TSanaAR ar;
  return ar.FindSplitPoint(y.data(), count, order, 0, margin, count - margin, count, out, 1);
}

int QZ_WaveTrace::MeasureArrival(int pick, int end, float* least, float* greatest, float* half,
                                 int* offset, float* ratio, int* polarity) const {
  const int n = GetSampleCount();
  const int a = std::max(0, pick), b = std::min(end, n);
  if (least) *least = 0;
  if (greatest) *greatest = 0;
  if (half) *half = 0;
  if (offset) *offset = 0;
  if (ratio) *ratio = 0;
  if (polarity) *polarity = 0;
  if (b <= a) return 0;
  float lo = samples[size_t(a)], hi = lo, peak = 0;
  int at = 0;
  double after = 0;
  for (int i = a; i < b; ++i) {
    const float v = samples[size_t(i)];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (std::fabs(v) > peak) peak = std::fabs(v), at = i - a;
    after += std::fabs(v);
  }
  const int w = b - a;
  double before = 0;
  int m = 0;
  for (int i = a - 1; i >= 0 && m < w; --i, ++m) before += std::fabs(samples[size_t(i)]);
  const double r = m > 0 && before > 0 ? (after / w) / (before / m) : 0.0;
  if (least) *least = lo;
  if (greatest) *greatest = hi;
  if (half) *half = 0.5f * (hi - lo);
  if (offset) *offset = at;
  if (ratio) *ratio = float(r);
  if (polarity && r > 1.5 && a >= 5 && a + 5 <= n) {
    double s1 = 0, s0 = 0;
    for (int k = 0; k < 5; ++k) s1 += samples[size_t(a + k)], s0 += samples[size_t(a - 1 - k)];
    *polarity = s1 > s0 ? 1 : -1;
  }
  return 1;
}
