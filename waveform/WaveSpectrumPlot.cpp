// Displacement spectra, the spectral axes, the source-model amplitude and
// the H/V ratio plot of the waveform window.
#include "waveform/WaveSpectrumPlot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/Interpolation.h"
#include "core/PlotHelpers.h"
#include "core/Tokens.h"
#include "numerics/AR.h"
#include "platform/DC.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"

namespace {

// A copy of the trace with its samples (a displacement copy for "/s").
QZ_WaveTrace SpecPlotDisplacement(const QZ_WaveTrace& t) {
  QZ_WaveTrace c(t.hdr);
  const int n = t.GetSampleCount();
  // The copy runs only if the trace built from the header already has room for all n samples,
  // since std::copy does not grow its target.
  if (n > 0 && int(c.samples.size()) >= n)
    std::copy(t.samples.begin(), t.samples.begin() + n, c.samples.begin());
  c.station = t.station;
  // Velocity is integrated once, acceleration twice.
  for (int k = QZ_UnitTimeDerivatives(t.hdr.unit); k > 0; --k) c.Integrate();
  return c;
}

}  // namespace

int QZ_UnitTimeDerivatives(const char* unit) {
  if (!unit) return 0;
  const char* at = std::strstr(unit, "/s");
  if (!at) return 0;
  // Only the text after the first "/s" decides between 1 and 2: "m/s" leaves nothing and gives 1,
  // "m/s^2" leaves "^2" and gives 2. The tests run left to right and stop at the first mismatch,
  // so they do not read past the terminator.
  const char* rest = at + 2;
  if (std::strstr(rest, "/s") || rest[0] == '2' || (rest[0] == '^' && rest[1] == '2') ||
      (rest[0] == '*' && rest[1] == '*' && rest[2] == '2'))
    return 2;
  return 1;
}

QZ_TraceSpectra QZ_DisplacementSpectra(const QZ_WaveTrace& t, const QZ_SpectrumSettings& s,
                                       int start, int length, bool normalise, bool scaleByCount,
                                       bool wantFft, bool wantAr) {
  QZ_TraceSpectra out;
  const int n = t.GetSampleCount();
  const double dt = t.GetDelta();
  // Written as !(dt > 0) so that a NaN interval is refused too; the caller then gets empty vectors
  // and steps of 0.
  if (n <= 0 || !(dt > 0)) return out;
  // A displacement trace is read as it is; others on an integrated copy.
  const bool integrate = QZ_UnitTimeDerivatives(t.hdr.unit) > 0;
  const QZ_WaveTrace copy = integrate ? SpecPlotDisplacement(t) : QZ_WaveTrace(0);
  // d refers to either the integrated copy or the trace itself, so a displacement trace is not
  // duplicated. The copy must stay alive as long as d is used.
  const QZ_WaveTrace& d = integrate ? copy : t;
  if (wantFft) {
    std::vector<float> p(size_t(std::max(n, 64)) + 64, 0.0f);
    const int m = d.FftSpectrum(p.data(), s.window, normalise, start, length, s.taper, s.taper);
    if (m > 0) {
      std::vector<double> y(size_t(m) + 1, 0.0);
      for (int i = 0; i < m; ++i)
        y[size_t(i)] = 0.5 * std::log10((scaleByCount ? m : 1) * double(p[size_t(i)]) + 1e-25);
      if (s.smoothingPoints > 1) QZ_Math::Smooth1D(y.data(), m, (s.smoothingPoints - 1) / 2);
      out.fft.assign(y.begin(), y.begin() + m);
      // The m values span zero up to just below the Nyquist frequency: m = 128 and dt = 0.01 give
      // steps of about 0.39 Hz, and the last value lies near 49.6 Hz.
      out.fftStep = 0.5 / (m * dt);
    }
  }
  if (wantAr) {
    const int k = 1000;
    std::vector<float> p(size_t(k), 0.0f);
    if (d.ArSpectrum(p.data(), start, length, k, normalise, s.taper, s.taper) == k) {
      out.ar.resize(size_t(k));
      // The AR values are logs already, so scaling by the count is an addition: log10(1000) = 3,
      // which the halving turns into 1.5 decades of amplitude.
      const double offset = scaleByCount ? std::log10(double(k)) : 0.0;
      for (int i = 0; i < k; ++i) out.ar[size_t(i)] = float(0.5 * (p[size_t(i)] + offset));
      out.arStep = 0.5 / (k * dt);
    }
  }
  return out;
}

// Only the curves switched on in the settings are searched. On false, lo and hi are left
// untouched, so the caller needs values of its own for that case.
bool QZ_SpectrumDecadesOf(const QZ_SpectrumSettings& s, const QZ_TraceSpectra& sp, int* lo,
                          int* hi) {
  double x0 = 0, x1 = 1;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  double vmin = HUGE_VAL, vmax = -HUGE_VAL;
  auto take = [&](const std::vector<float>& v, double step) {
    // Starts at 1 to leave out the zero-frequency value, which has no finite wavelength or
    // logarithm.
    for (std::size_t i = 1; i < v.size(); ++i) {
      const double a = QZ_SpectrumAbscissa(s, double(i) * step);
      // The FFT's floor 0.5 log10(1e-25) is no amplitude.
      if (a < x0 || a > x1 || !std::isfinite(v[i]) || v[i] <= -12.4f) continue;
      vmin = std::min(vmin, double(v[i]));
      vmax = std::max(vmax, double(v[i]));
    }
  };
  if (s.psdByFft) take(sp.fft, sp.fftStep);
  if (s.psdByAr) take(sp.ar, sp.arStep);
  // With nothing taken, vmin is still +infinity and vmax -infinity, so this comparison fails.
  if (!(vmax >= vmin)) return false;
  // The 1e-9 margins push a value lying exactly on a decade inside the range: 2.0 alone gives 1 to
  // 3. Values from -3.2 to 1.5 give -4 to 2; a smallest value of -12 under a top of 2 is cut to
  // -8.
  const int top = int(std::ceil(vmax + 1e-9));
  int bottom = int(std::floor(vmin - 1e-9));
  bottom = std::max(bottom, top - 10);
  if (bottom >= top) bottom = top - 1;
  *lo = bottom;
  *hi = top;
  return true;
}

void QZ_SpectrumAxisRange(const QZ_SpectrumSettings& s, double* x0, double* x1) {
  auto inv = [](double f) { return std::fabs(f) < 1e-15 ? 1e15 : 1.0 / f; };
  // Reciprocals reverse the order, so the left end in wavelength mode comes from the highest
  // frequency: 0.01 to 10 Hz becomes 0.1 to 100, or decades -1 to 2 with log X.
  double a = s.frequencyAxis ? s.frequencyMin : inv(s.frequencyMax);
  double b = s.frequencyAxis ? s.frequencyMax : inv(s.frequencyMin);
  if (s.logX) {
    // Settings are floats: 0.01f lies a hair below 10^-2 and is still decade -2.
    a = a < 1e-15 ? -15 : std::floor(std::log10(a) + 1e-6);
    b = b > 1e15 ? 15 : std::ceil(std::log10(b) - 1e-6);
  }
  *x0 = a;
  *x1 = b;
}

double QZ_SpectrumAbscissa(const QZ_SpectrumSettings& s, double f) {
  double a = s.frequencyAxis ? f : (std::fabs(f) < 1e-15 ? 1e15 : 1.0 / f);
  // A value without a logarithm is sent far left of the axis, whose lowest decade is -15, so the
  // range tests of the callers drop it.
  if (s.logX) a = a > 0 ? std::log10(a) : -1e300;
  return a;
}

std::string QZ_SpectrumAxisTitle(const std::string& label, bool frequencyAxis, bool hv) {
  std::string part = label;
  if (hv) {
    std::size_t at = label.find('(');
    if (at == std::string::npos) at = label.find(',');
    // A label with neither mark leaves an empty part, which ends as "Wave number" in frequency
    // mode. "Time (msec)" leaves "(msec)" and gives "Frequence, KHz".
    part = at == std::string::npos ? std::string() : label.substr(at);
  }
  if (!frequencyAxis) return "Wavelength " + part;
  const std::string up = UpperAscii(part);
  const char* unit = nullptr;
  if (hv) {
    if (up.find("USEC") != std::string::npos)
      unit = "MHz";
    else if (up.find("MSEC") != std::string::npos)
      unit = "KHz";
  } else {
    if (up.find("MSEC") != std::string::npos)
      unit = "KHz";
    else if (up.find("USEC") != std::string::npos)
      unit = "MHz";
  }
  // Tested last because "MSEC" and "USEC" contain "SEC" themselves.
  if (!unit && up.find("SEC") != std::string::npos) unit = "Hz";
  if (!unit) return "Wave number";
  return std::string(hv ? "Frequence, " : "Frequence ") + unit;
}

namespace {

// The path of the model spectrum at distance r (m) and frequency f: the
// phase's velocity (m/s), the quality factor at f (Q0 f^alpha, S's Q0 the
// P one over Qp/Qs; a negative Q0 takes the trace's own Q, unused63 for P
// and unused64 for S, where set) and the geometric spreading (1/r; for S
// beyond rbs km, 1/sqrt(r rbs)).
struct ModelPathTerms {
  double v, qf, g;
};
// Shared by the amplitude and its log10 form, so a change here moves both alike and keeps a fit
// consistent with the drawn model.
ModelPathTerms ModelPathTermsOf(const QZ_SpectrumSettings& s, double r, double f,
                                const QZ_WaveTrace* trace) {
  const bool sType = s.phase >= 2;
  const double v = 1000.0 * (sType ? s.vs : s.vp);
  const double ratio = s.qpQs != 0 ? s.qpQs : 1.0;
  double q = std::fabs(s.qp0);
  if (sType) q /= ratio;
  if (s.qp0 < 0) {
    const QZ_SacHeader* h = trace ? trace->GetSacHeader() : nullptr;
    const double w63 = h ? h->unused63 : 0, w64 = h ? h->unused64 : 0;
    // The sign of qp0 is a switch and its size the fallback. With qp0 = -200 and a ratio of 2, an
    // S phase uses unused64 if positive, undivided, and otherwise 200 / 2 = 100.
    q = sType ? (w64 > 0 ? w64 : std::fabs(s.qp0) / ratio) : (w63 > 0 ? w63 : std::fabs(s.qp0));
  }
  double g = r > 0 ? 1.0 / r : 0.0;
  // Both laws give the same value at r = rbs, so the spreading has no jump there. With rbs = 100
  // km and r = 400 km it is 5e-6, where 1/r would give 2.5e-6.
  if (sType && r > s.rbs * 1000.0) g = 1.0 / std::sqrt(r * s.rbs * 1000.0);
  // The lower bound on f keeps the power finite at zero frequency when alpha is negative.
  const double qf = q * std::pow(std::max(f, 1e-30), double(s.alpha));
  return {v, qf, g};
}

}  // namespace

float QZ_ModelSpectralAmplitude(const QZ_SpectrumSettings& s, float mw, float fc, float n, double r,
                                double f, double* attenuation, double* source,
                                const QZ_WaveTrace* trace) {
  const ModelPathTerms path = ModelPathTermsOf(s, r, f, trace);
  const double v = path.v, qf = path.qf, g = path.g;
  // A quality factor that is not positive means total attenuation. The kappa factor k is kept
  // apart, so the attenuation handed back through the pointer does not include it.
  const double p = qf > 0 ? std::exp(-M_PI * f * (r / (s.vg * 1000.0)) / qf) : 0.0;
  const double k = std::exp(-M_PI * s.kappa * f);
  const double gam = s.gamma != 0 ? s.gamma : 1.0;
  // gamma sets how sharp the corner is without moving the plateau: with n = 2, f = fc gives 0.5
  // for gamma 1 and about 0.71 for gamma 2.
  const double src = fc > 0 ? std::pow(1.0 + std::pow(f / fc, gam * n), -1.0 / gam) : 0.0;
  // Mo in N m from Mw.
  const double mo = std::pow(10.0, 1.5 * double(mw) + 9.05);
  if (attenuation) *attenuation = p;
  if (source) *source = src;
  return float(src * 1000.0 * mo / (4 * M_PI * 0.83 * s.density * v * v * v) * p * k * g);
}

double QZ_ModelPathLog10(const QZ_SpectrumSettings& s, double r, double f,
                         const QZ_WaveTrace* trace) {
  const ModelPathTerms path = ModelPathTermsOf(s, r, f, trace);
  const double v = path.v, qf = path.qf, g = path.g;
  if (!(qf > 0) || !(g > 0)) return -HUGE_VAL;
  // The exponents are added as logarithms instead of multiplying the exponentials. An exponent of
  // -1000 would underflow to 0 as a factor, but here it stays a finite -434 decades.
  const double lnP = -M_PI * f * (r / (s.vg * 1000.0)) / qf;
  const double lnK = -M_PI * s.kappa * f;
  const double scale = 1000.0 * std::pow(10.0, 9.05) / (4 * M_PI * 0.83 * s.density * v * v * v);
  return std::log10(scale * g) + (lnP + lnK) / M_LN10;
}

namespace {

// log10 AR power of n samples from start (times the amplitude factor).
std::vector<double> SpecPlotArLog(const QZ_WaveTrace& t, int start, int n) {
  const int k = 1000;
  // Starts at the floor, so a window of 22 samples or fewer, or a failed fit, returns a flat -25
  // of the usual size. No taper is applied here, unlike in ArSpectrum.
  std::vector<double> out(size_t(k) + 1, -25.0);
  const int count = t.GetSampleCount();
  start = std::clamp(start, 0, std::max(0, count - 1));
  n = std::clamp(n, 0, count - start);
  if (n <= 22) return out;
  std::vector<double> y(size_t(n) + 1, 0.0);
  for (int i = 0; i < n; ++i) y[size_t(i) + 1] = t.samples[size_t(start + i)] * t.hdr.ampFactor;
  QZ_TSana::RemoveMean(y.data(), n, n);
  std::vector<double> a(size_t(QZ_TSana::kMaxOrder) + 1, 0.0);
  int order = 0;
  double variance = 0;
  QZ_TSanaAR ar;
  if (!ar.Fit(y.data(), n, a.data(), &order, &variance, 20) || !std::isfinite(variance)) return out;
  ar.Spectrum(a.data(), order, nullptr, 0, variance, out.data(), k, false, true);
  return out;
}

}  // namespace

std::vector<double> QZ_HVRatioCurve(const QZ_WaveTrace& h1, const QZ_WaveTrace& h2,
                                    const QZ_WaveTrace& v, int start, int length) {
  const std::vector<double> a = SpecPlotArLog(h1, start, length);
  const std::vector<double> b = SpecPlotArLog(h2, start, length);
  const std::vector<double> c = SpecPlotArLog(v, start, length);
  std::vector<double> r(a.size());
  // Averaging the two logs gives the geometric mean of the horizontals: logs of 3 and 1 over a
  // vertical of 0 give 2. An index means the same frequency in all three only if the traces share
  // a sampling interval. If all three are at the floor, the curve is 0 throughout.
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = (a[i] + b[i]) / 2 - c[i];
  return r;
}

// The settings are taken by reference and may be changed: the frequency limits corrected below
// remain with the caller after the plot.
int QZ_DrawHVRatio(platform::DC& dc, int x, int y, QZ_WaveData& set, QZ_WaveTrace* const tr[3],
                   QZ_SpectrumSettings& s) {
  using namespace platform;
  if (!tr[0] || !tr[1] || !tr[2]) return 0;
  const int w = s.plotWidth, h = s.plotHeight;
  const QZ_WaveDisplay& d = set.display;
  const int start = int(std::max<int64_t>(0, d.firstSample));
  // At least one sample, because the horizontal scale passed to Draw divides by n.
  const int n = int(std::max<int64_t>(1, d.lastSample - d.firstSample));
  const int x0p = x + 500;
  dc.SetTextAlign(TA_LEFT | TA_BASELINE);
  const int y1 = y - h / 2 + h / 8, y2 = y1 + h / 8, y3 = y2 + h / 8;
  const int ys[3] = {y3, y2, y1};
  const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  // The three components at one scale that fits the largest into its band
  // of h / 8, each centred on its band and held within it.
  const int band = std::max(1, h / 16);
  float mids[3] = {0, 0, 0};
  double largest = 0;
  for (int k = 0; k < 3; ++k) {
    float lo = 0, hi = 0, half = 0;
    tr[k]->FindMinMax(start, start + n, &lo, &hi, &half);
    mids[k] = 0.5f * (lo + hi);
    largest = std::max(largest, double(half));
  }
  // With h = 8000 the band is 500, so a largest half range of 2 gives 225 page units per amplitude
  // unit. Three flat traces fall back to 1 instead of dividing by zero.
  const float as = largest > 0 ? float(0.9 * band / largest) : 1.0f;
  for (int k = 0; k < 3; ++k) {
    tr[k]->Draw(&dc, x0p, ys[k], start, start + n, float(w) / float(n), as, 0, 10, colours[k], band,
                mids[k]);
    dc.TextOut(x0p + w + 250, ys[k], tr[k]->hdr.lineId);
  }
  const std::vector<double> ratio = QZ_HVRatioCurve(*tr[0], *tr[1], *tr[2], start, n);
  const double dt = tr[0]->GetDelta() > 0 ? tr[0]->GetDelta() : 1.0;
  const double df = 0.5 / (1000 * dt);
  // If even the first AR step lies beyond the upper limit, the limit becomes the Nyquist
  // frequency: dt = 0.01 gives df = 0.05 and 50 Hz. This comes before the test of the lower limit,
  // and both before the axis range is taken.
  if (df > s.frequencyMax) s.frequencyMax = float(1000 * df);
  if (s.frequencyMax < s.frequencyMin) s.frequencyMin = float(df);
  double a0 = 0, a1 = 1;
  QZ_SpectrumAxisRange(s, &a0, &a1);
  const int bottom = int(y - 0.5 * h - 1000 - h);
  const int span = s.ratioDecadeMax - s.ratioDecadeMin;
  // Whole page units per decade, rounded down: h = 8000 over three decades gives 2666. Equal
  // decade limits use the full height, which avoids a division by zero.
  const int sy = span != 0 ? h / span : h;
  const double sx = a1 > a0 ? w / (a1 - a0) : 0;
  const std::string title =
      QZ_SpectrumAxisTitle(set.setHeader.timeUnits, s.frequencyAxis != 0, true);
  if (s.logX)
    DrawLogLogGrid(dc, x0p, bottom, w, h, int(a0), int(a1), s.ratioDecadeMin, s.ratioDecadeMax, "",
                   "H/V");
  else
    DrawSemiLogGrid(dc, x0p, bottom, w, h, float(a0), float(a1), s.ratioDecadeMin, s.ratioDecadeMax,
                    "", "H/V");
  dc.SetTextAlign(TA_CENTER | TA_BASELINE);
  dc.TextOut(x0p + w / 2, bottom - 150, title);
  std::vector<POINT> pts;
  bool started = false;
  // ratio holds 1001 values, so the index stays inside it. In frequency mode the abscissa grows
  // with i: points left of the axis are skipped, and the first one beyond a1 ends the curve.
  for (int i = s.logX ? 2 : 1; i < 1000; ++i) {
    const double a = QZ_SpectrumAbscissa(s, i * df);
    if (!started && a < a0) continue;
    if (a > a1) break;
    started = true;
    // Ratios beyond the decades stay on the frame's bottom or top.
    const double up = std::clamp(sy * (ratio[size_t(i)] - s.ratioDecadeMin), 0.0, double(h));
    pts.push_back({int(x0p + (a - a0) * sx), int(bottom + up)});
  }
  PenSelect pen(dc, Pen(PS_SOLID, 50, RGB(0, 0, 0)));
  if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
  return int(pts.size());
}
