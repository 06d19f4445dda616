// Natural time analysis of a magnitude sequence.
#include "seismicity/NaturalTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/PlotHelpers.h"
#include "platform/DC.h"

// Copies the magnitudes, and a negative count leaves an empty sequence. The order given is kept,
// since Compute derives each event's natural time from its position.
int QZ_NaturalTime::SetMagnitudes(const double* m, int n) {
  magnitudes.assign(m, m + std::max(n, 0));
  return 1;
}

// With two equal magnitudes p is 0.5 and 0.5 and chi is 0.5 and 1, so the mean is 0.75 and kappa1
// is 0.625 - 0.5625 = 0.0625. A single event gives zero variance and entropy.
bool QZ_NaturalTime::Compute(Result& out) const {
  out = Result{};
  const int N = Count();
  if (N < 1) return false;
  // Energies relative to the largest (the normalised p_k do not change and
  // 10^(1.5 M) stays finite for any magnitude).
  const double mMax = *std::max_element(magnitudes.begin(), magnitudes.end());
  std::vector<double> p(static_cast<std::size_t>(N));
  double sum = 0;
  for (int k = 0; k < N; ++k) sum += (p[k] = std::pow(10.0, 1.5 * (magnitudes[k] - mMax)));
  double mu = 0, m2 = 0, ent = 0;
  for (int k = 0; k < N; ++k) {
    p[k] /= sum;
    const double chi = double(k + 1) / N;
    mu += p[k] * chi, m2 += p[k] * chi * chi, ent += p[k] * chi * std::log(chi);
  }
  out.mean = mu;
  out.kappa1 = m2 - mu * mu;
  // The logarithm is finite because chi starts at 1/N, not at 0, which keeps mu above zero.
  out.entropy = ent - mu * std::log(mu);
  out.omega.resize(201), out.power.resize(201);
  for (int i = 0; i <= 200; ++i) {
    const double w = 0.025 * i;
    double re = 0, im = 0;
    for (int k = 0; k < N; ++k) {
      const double chi = double(k + 1) / N;
      re += p[k] * std::cos(w * chi), im += p[k] * std::sin(w * chi);
    }
    out.omega[i] = w, out.power[i] = re * re + im * im;
  }
  return true;
}

void QZ_NaturalTime::Analyse(platform::DC& dc, int x0, int y0, int W, int H) const {
  // With y upward the lower edge is y0 - H, and every curve and axis below is placed from there.
  const int yb = y0 - H;
  const double sx = W / 5.0, sy = H;
  Result r;
  if (Compute(r)) {
    std::vector<platform::POINT> pts;
    // The clamp keeps a power that rounding lifts just over 1 inside the frame.
    for (int i = 0; i <= 200; ++i)
      pts.push_back({int(x0 + r.omega[i] * sx), int(yb + std::clamp(r.power[i], 0.0, 1.0) * sy)});
    {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, 0));
      dc.Polyline(pts.data(), int(pts.size()));
    }
    pts.clear();
    // The critical curve is drawn only below w = 2, where it has fallen to about 0.72, while the
    // spectrum runs on to 5.
    for (double u = 0; u < 2; u += 0.025)
      pts.push_back({int(x0 + u * sx), int(yb + (1 - 0.07 * u * u) * sy)});
    {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, 255));
      dc.Polyline(pts.data(), int(pts.size()));
    }
    char buf[64];
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    std::snprintf(buf, sizeof buf, "S=%f", r.entropy);
    dc.TextOut(x0 + W / 2, yb + H - 1000, buf);
    std::snprintf(buf, sizeof buf, "K1=%f", r.kappa1);
    dc.TextOut(x0 + W / 2, yb + H - 2000, buf);
  } else {
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    dc.TextOut(x0 + W / 4, yb + H / 2, "No events in the range");
  }
  DrawAxisX(dc, x0, yb, W, 0, 0, 5, 10, "Rand");
  DrawAxisY(dc, x0, yb, H, 1, 0, 1, 10, "|Fai(w)|^2");
  DrawAxisY(dc, x0 + W, yb, H, -1, 0, 1, 10, "|Fai(w)|^2");
}
