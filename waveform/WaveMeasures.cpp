// Sample-rate change, amplitude and onset measurements of a trace, and the
// amplitude correction of the selected stations of a set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/MathUtil.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// Sample i of a trace, 0 outside it.
float MeasureAt(const QZ_WaveTrace& t, int64_t i) {
  return i >= 0 && i < t.GetSampleCount() ? t.samples[size_t(i)] : 0.0f;
}

// The mean absolute sample over [a, b) clipped to the trace; 0 when empty.
double MeasureMeanAbs(const QZ_WaveTrace& t, int64_t a, int64_t b) {
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, t.GetSampleCount());
  if (b <= a) return 0;
  double s = 0;
  for (int64_t i = a; i < b; ++i) s += std::fabs(t.samples[size_t(i)]);
  return s / double(b - a);
}

// +1 when the five samples from i on outweigh the five before, else -1.
int MeasureDirection(const QZ_WaveTrace& t, int64_t i) {
  // Signed sums are compared, not magnitudes. Samples outside the trace count as 0, and equal sums
  // give -1.
  double after = 0, before = 0;
  for (int k = 0; k < 5; ++k) after += MeasureAt(t, i + k), before += MeasureAt(t, i - 1 - k);
  return after > before ? 1 : -1;
}

}  // namespace

// A positive a keeps one sample in a, a negative one interpolates to -a times as many, and 0 or an
// empty trace changes nothing. The interval, the picks and the SAC header follow, so that they
// still name the same times to within a sample.
void QZ_WaveTrace::ChangeRate(int a) {
  const int n = GetSampleCount();
  if (a == 0 || n <= 0) return;
  if (a > 0) {
    const int m = n / a;
    // Takes the middle sample of each group: with a = 4, samples 2 and 6 move to 0 and 1. The
    // source never lies before the target, so working in place loses nothing that is still needed.
    for (int i = 0; i < m; ++i) samples[size_t(i)] = samples[size_t(a / 2 + i * a)];
    hdr.sampleCount = m;
    hdr.delta *= a;
    hdr.pickP /= a;
    hdr.pickS /= a;
  } else {
    const int f = -a;
    const int64_t want = int64_t(n) * f;
    if (want > (1 << 30) || !Resize(int(want))) return;
    QZ_Math::ResampleInPlace(samples.data(), n, int(want));
    hdr.sampleCount = int(want);
    hdr.delta /= f;
    hdr.pickP *= f;
    hdr.pickS *= f;
  }
  if (QZ_SacHeader* h = GetSacHeader()) {
    h->npts = hdr.sampleCount;
    h->delta = float(hdr.delta);
  }
  UpdateStatistics(false);
}

// The window is cut at the trace end; a negative start or an empty window gives 0. Samples 3, -1
// and 7 with ampFactor 2 give 8.
float QZ_WaveTrace::HalfPeakToPeak(int64_t start, int64_t length) const {
  const int64_t end = std::min<int64_t>(start + length, GetSampleCount());
  if (start < 0 || start >= end) return 0;
  float hi = samples[size_t(start)], lo = hi;
  for (int64_t i = start; i < end; ++i)
    hi = std::max(hi, samples[size_t(i)]), lo = std::min(lo, samples[size_t(i)]);
  return float((hi - lo) * 0.5f * float(hdr.ampFactor));
}

// Compares the window with an equally long one before it: 100 to 150 is set against 50 to 100. The
// ratio is 0 when that stretch is silent or outside the trace, and polarity stays 0 below a ratio
// of 1.5. Null outputs are skipped.
int QZ_WaveTrace::OnsetMeasures(int64_t i1, int64_t i2, float* atOnset, float* atEnd,
                                float* difference, float* duration, float* ratio,
                                int* polarity) const {
  const double after = MeasureMeanAbs(*this, i1, i2);
  const double before = MeasureMeanAbs(*this, 2 * i1 - i2, i1);
  const double r = before > 0 ? after / before : 0;
  const float x1 = MeasureAt(*this, i1), x2 = MeasureAt(*this, i2);
  if (atOnset) *atOnset = x1;
  if (atEnd) *atEnd = x2;
  if (difference) *difference = x2 - x1;
  if (duration) *duration = float((i2 - i1) * hdr.delta);
  if (ratio) *ratio = float(r);
  if (polarity) *polarity = r < 1.5 ? 0 : MeasureDirection(*this, i1);
  return 1;
}

// The stretch before the window is half as long: for 200 to 300 it is 150 to 200. Outputs are
// zeroed first, so a window outside the trace returns 0 with defined values. The time is the
// midpoint of the two extremes counted from a: extremes at 210 and 250 give 30 samples.
int QZ_WaveTrace::WindowMeasures(int64_t a, int64_t b, float* least, float* greatest, float* half,
                                 float* time, float* ratio, int* polarity) const {
  const int64_t from = std::max<int64_t>(a, 0), to = std::min<int64_t>(b, GetSampleCount());
  for (float* o : {least, greatest, half, time, ratio})
    if (o) *o = 0;
  if (polarity) *polarity = 0;
  if (to <= from) return 0;
  int64_t iLo = from, iHi = from;
  for (int64_t i = from; i < to; ++i) {
    if (samples[size_t(i)] < samples[size_t(iLo)]) iLo = i;
    if (samples[size_t(i)] > samples[size_t(iHi)]) iHi = i;
  }
  const double inside = MeasureMeanAbs(*this, from, to);
  const double before = MeasureMeanAbs(*this, (3 * a - b) / 2, a);
  const double r = before > 0 ? inside / before : 0;
  if (least) *least = samples[size_t(iLo)];
  if (greatest) *greatest = samples[size_t(iHi)];
  if (half) *half = (samples[size_t(iHi)] - samples[size_t(iLo)]) * 0.5f;
  if (time) *time = float(((iHi + iLo) / 2 - a) * hdr.delta);
  if (ratio) *ratio = float(r);
  if (polarity) *polarity = r > 1.5 ? MeasureDirection(*this, a) : 0;
  return 1;
}

// Starts from the mean absolute level up to p; a later sample that exceeds the level becomes the
// candidate and raises it. The signed result also goes into ampPick and the SAC field user1, while
// a p outside the usable range leaves both untouched.
double QZ_WaveTrace::MeasurePAmplitude(int p, float* time) {
  const int n = GetSampleCount();
  if (time) *time = 0;
  if (p < 0 || p >= n - 1) return 0;
  double t = 0;
  for (int i = 0; i <= p; ++i) t += std::fabs(samples[size_t(i)]);
  t /= double(p + 1);
  // The sample right after the pick stands when none rises above the level.
  int candidate = p + 1;
  for (int j = p + 1; j < n; ++j) {
    const double v = std::fabs(samples[size_t(j)]);
    if (v > t) {
      t = v;
      candidate = j;
    } else if (j - candidate >= 10 &&
               double(samples[size_t(j)]) * samples[size_t(candidate)] < 1.0) {
      // The search ends ten or more samples after the candidate, at a sample of opposite sign or
      // one so small that the product stays below 1.
      break;
    }
  }
  const double value = samples[size_t(candidate)];
  hdr.ampPick = value;
  if (time) *time = float((candidate - p) * hdr.delta);
  if (QZ_SacHeader* h = GetSacHeader()) {
    h->user1 = float(value);
    SacSetText(h->kuser1, 8, "Ap");
  }
  return value;
}

// Sums the motion after the onset t1 until it clearly reverses. Returns -1 when the area disagrees
// with ampPickSign and otherwise 1, which is also the answer, with zeroed outputs, when there is
// no header, no valid interval or no onset inside the trace.
int QZ_WaveTrace::FirstMotion(float* area, float* ratio, float* duration) const {
  const QZ_SacHeader* h = GetSacHeader();
  const int n = GetSampleCount();
  if (area) *area = 0;
  if (ratio) *ratio = 0;
  if (duration) *duration = 0;
  if (!h || !(h->delta > 0) || n <= 1) return 1;
  const double pos = (double(h->t1) - h->b) / h->delta;
  // Has to come before the conversion to int, which is undefined for values out of range.
  if (!std::isfinite(pos) || pos < 0 || pos >= n - 1) return 1;
  const int e = int(pos);
  const int a0 = std::max(e - 20, 0);
  double m = 0;
  for (int i = a0; i <= e; ++i) m += samples[size_t(i)];
  m /= double(e - a0 + 1);
  double s = 0;
  for (int i = a0; i <= e; ++i) s += std::fabs(samples[size_t(i)] - m);
  s /= double(e - a0 + 1);
  double dev = 0, sum = 0;
  int j = e;
  for (; j + 1 < n; ++j) {
    dev += std::fabs(samples[size_t(j)] - m);
    // The mean of two neighbours, measured from the level m before the onset. With a pick sign of
    // 0 the loop never breaks, and the sum runs to the end of the trace.
    const double g = (double(samples[size_t(j)]) + samples[size_t(j + 1)]) / 2 - m;
    if (j - e > 5 && ((hdr.ampPickSign > 0 && g < -2 * s) || (hdr.ampPickSign < 0 && g > 2 * s)))
      break;
    sum += g;
  }
  const double a = hdr.ampFactor * 0.001 * h->delta / double(j - e + 1) * sum;
  if (duration) *duration = float((j - e) * h->delta);
  if (ratio) *ratio = float(dev / (s + 1e-5));
  if (area) *area = float(a);
  return hdr.ampPickSign * a >= 0 ? 1 : -1;
}

void QZ_WaveData::ScaleSelectedStations(float b) {
  auto turn = [b](int16_t& mark) {
    if (b < 0 && mark >= -1) mark = int16_t(-mark);
  };
  for (auto& st : stations) {
    if (!st->selected) continue;
    st->pAmplitude *= b;
    st->sAmplitude *= b;
    turn(st->signs[0]);
    turn(st->signs[2]);
    for (auto& tp : traces) {
      QZ_WaveTrace& t = *tp;
      if (t.station != st.get()) continue;
      QZ_SacHeader* h = t.GetSacHeader();
      // Without a SAC header every sample is scaled and the trace's own
      // amplitude fields follow.
      const int n = h ? std::min(h->npts, t.GetSampleCount()) : t.GetSampleCount();
      for (int i = 0; i < n; ++i) t.samples[size_t(i)] *= b;
      t.UpdateStatistics(false);
      if (!h) {
        t.hdr.ampPick *= b;
        t.hdr.sAmpPick *= b;
        turn(t.hdr.ampPickSign);
        turn(t.hdr.sAmpPickSign);
        continue;
      }
      h->user1 *= b;
      h->user2 *= b;
      // An undefined SAC value of -12345 fails this test and is kept.
      if (b < 0 && h->user5 > -2) h->user5 = -h->user5;
      if (b < 0 && h->user6 > -2) h->user6 = -h->user6;
      t.hdr.ampPick = h->user1;
      t.hdr.ampPickSign = int16_t(h->user5);
      t.hdr.sAmpPick = h->user2;
      t.hdr.sAmpPickSign = int16_t(h->user6);
    }
  }
  ++modified;
}
