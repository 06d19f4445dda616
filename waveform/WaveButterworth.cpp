// Fourth-order Butterworth high-pass and band-pass filters of a whole set:
// two second-order sections per edge from the bilinear transform with the
// corner prewarped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Log.h"
#include "waveform/WaveData.h"

namespace {

struct WaveButterSection {
  double b0, b1, b2, a1, a2;
};

// The two sections of a fourth-order low- or high-pass at corner fc (Hz).
std::vector<WaveButterSection> WaveButterSections(double fc, double dt, bool high) {
  std::vector<WaveButterSection> out;
  const double k = std::tan(M_PI * fc * dt);
  for (double q : {1.0 / (2 * std::cos(M_PI / 8)), 1.0 / (2 * std::cos(3 * M_PI / 8))}) {
    const double norm = 1.0 / (1 + k / q + k * k);
    WaveButterSection s{};
    if (high) {
      s.b0 = norm;
      s.b1 = -2 * norm;
    } else {
      s.b0 = k * k * norm;
      s.b1 = 2 * s.b0;
    }
    s.b2 = s.b0;
    s.a1 = 2 * (k * k - 1) * norm;
    s.a2 = (1 - k / q + k * k) * norm;
    out.push_back(s);
  }
  return out;
}

// K sections in one pass over the samples: each sample goes through them
// in turn (the same operations in the same order as K passes, so the same
// values), and the recurrences of the sections overlap in the processor
// instead of waiting pass after pass.
template <int K>
void WaveButterCascade(const WaveButterSection* sec, float* samples, int n) {
  double x1[K] = {}, x2[K] = {}, y1[K] = {}, y2[K] = {};
  for (int i = 0; i < n; ++i) {
    double v = samples[i];
    for (int k = 0; k < K; ++k) {
      const WaveButterSection& s = sec[k];
      const double y = s.b0 * v + s.b1 * x1[k] + s.b2 * x2[k] - s.a1 * y1[k] - s.a2 * y2[k];
      x2[k] = x1[k], x1[k] = v, y2[k] = y1[k], y1[k] = y;
      v = y;
    }
    samples[i] = float(v);
  }
}

void WaveButterApply(const std::vector<WaveButterSection>& sections, QZ_WaveTrace& t) {
  const int n = std::min(t.GetSampleCount(), int(t.samples.size()));
  float* out = t.samples.data();
  if (sections.size() == 2) {
    WaveButterCascade<2>(sections.data(), out, n);
  } else if (sections.size() == 4) {
    WaveButterCascade<4>(sections.data(), out, n);
  } else {
    std::vector<double> x(out, out + n);
    for (const WaveButterSection& s : sections) {
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (int i = 0; i < n; ++i) {
        const double x0 = x[size_t(i)];
        const double y = s.b0 * x0 + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1, x1 = x0, y2 = y1, y1 = y;
        x[size_t(i)] = y;
      }
    }
    for (int i = 0; i < n; ++i) out[i] = float(x[size_t(i)]);
  }
  t.UpdateStatistics(false);
}

}  // namespace

bool QZ_WaveData::BandPass(double fl, double fh) {
  if (traces.empty()) return false;
  const double dt = traces[0]->GetDelta();
  const double nyquist = dt > 0 ? 0.5 / dt : 0;
  if (!(fl > 0) || !(fh > fl) || !(fh < nyquist)) {
    platform::Log(platform::LogLevel::Warning,
                  "Band-pass %g-%g Hz refused at a Nyquist frequency of %g Hz", fl, fh, nyquist);
    return false;
  }
  std::vector<WaveButterSection> sections = WaveButterSections(fl, dt, true);
  for (const WaveButterSection& s : WaveButterSections(fh, dt, false)) sections.push_back(s);
  for (auto& t : traces) WaveButterApply(sections, *t);
  return true;
}

bool QZ_WaveTrace::BandPass(double fl, double fh) {
  const double dt = GetDelta();
  const double nyquist = dt > 0 ? 0.5 / dt : 0;
  if (!(fl > 0) || !(fh > fl) || !(fh < nyquist) || GetSampleCount() <= 0) return false;
  std::vector<WaveButterSection> sections = WaveButterSections(fl, dt, true);
  for (const WaveButterSection& s : WaveButterSections(fh, dt, false)) sections.push_back(s);
  WaveButterApply(sections, *this);
  return true;
}

bool QZ_WaveData::HighPass(double fc) {
  if (traces.empty()) return false;
  const double dt = traces[0]->GetDelta();
  const double nyquist = dt > 0 ? 0.5 / dt : 0;
  if (!(fc > 0) || !(fc < nyquist)) {
    platform::Log(platform::LogLevel::Warning,
                  "High-pass %g Hz refused at a Nyquist frequency of %g Hz", fc, nyquist);
    return false;
  }
  const std::vector<WaveButterSection> sections = WaveButterSections(fc, dt, true);
  for (auto& t : traces) WaveButterApply(sections, *t);
  return true;
}
