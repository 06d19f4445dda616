#pragma once
// What the space-time ETAS engine's source files share (private to them):
// the limits, the C-locale text formatter, the paths in the control file's
// folder, the polygon's inside test and quadrature, and the Gaussian kernel
// of the background smoothing.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CLocale.h"

namespace QZ_EtasSpace {

constexpr int kLine = 256;
constexpr int kMaxNeighbours = 50;
// Below this many quadrature pieces a parallel loop costs more in start-up
// and barriers than it saves.
constexpr double kParallelWork = 2e5;
constexpr double kSpaceTwoPi = 2.0 * M_PI;

inline std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* fmt, ...) {
  platform::CNumericScope c;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return {};
  if (n < int(sizeof buf)) return std::string(buf, n);
  std::string s(size_t(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  va_end(ap);
  s.resize(size_t(n));
  return s;
}

inline std::string InFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return folder + name;
}

inline bool OnSegment(double px, double py, double ax, double ay, double bx, double by) {
  double cr = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  double len = std::hypot(bx - ax, by - ay);
  if (std::fabs(cr) > 1e-12 * std::max(1.0, len)) return false;
  return px >= std::min(ax, bx) - 1e-12 && px <= std::max(ax, bx) + 1e-12 &&
         py >= std::min(ay, by) - 1e-12 && py <= std::max(ay, by) + 1e-12;
}

// Inside (or on the boundary of) the closed polygon px/py (n + 1 points).
inline bool InsideOrOn(const std::vector<double>& px, const std::vector<double>& py, double x,
                       double y) {
  const size_t n = px.size() - 1;
  bool in = false;
  for (size_t k = 0; k < n; ++k) {
    if (OnSegment(x, y, px[k], py[k], px[k + 1], py[k + 1])) return true;
    if ((py[k] > y) != (py[k + 1] > y)) {
      double xc = px[k] + (y - py[k]) * (px[k + 1] - px[k]) / (py[k + 1] - py[k]);
      if (x < xc) in = !in;
    }
  }
  return in;
}

// The quadrature of the polygon integral: for each piece of each edge the
// Simpson weights in the angle at E. F(R, out) fills k values at once.
template <class Fn>
void PolyQuad(const std::vector<double>& px, const std::vector<double>& py, int pieces, double ex,
              double ey, int k, double* out, Fn&& F) {
  for (int q = 0; q < k; ++q) out[q] = 0;
  const size_t n = px.size() ? px.size() - 1 : 0;
  double f1[4], fm[4], f2[4];
  for (size_t e = 0; e < n; ++e) {
    const double dx = (px[e + 1] - px[e]) / pieces, dy = (py[e + 1] - py[e]) / pieces;
    const double b2 = dx * dx + dy * dy;
    // The far end of one piece is the near end of the next: its radius and
    // function values are carried over.
    double x1 = px[e] - ex, y1 = py[e] - ey;
    double r1 = std::sqrt(x1 * x1 + y1 * y1);
    bool have1 = false;
    for (int s = 0; s < pieces; ++s) {
      const double x2 = px[e] + (s + 1) * dx - ex, y2 = py[e] + (s + 1) * dy - ey;
      const double r2 = std::sqrt(x2 * x2 + y2 * y2);
      // Twice the signed area of (P1, P2, E): positive with E to the left.
      const double a = dy * x1 - dx * y1;
      if (std::fabs(a) >= 1e-10 && r1 + r2 > 1e-20) {
        double cs = (r1 * r1 + r2 * r2 - b2) / (2 * r1 * r2);
        // Rounding can take the cosine just beyond 1; only that is cut (a
        // tighter limit would make every small angle the angle of the limit).
        cs = std::clamp(cs, -1.0, 1.0);
        const double beta = std::acos(cs);
        const double w = r1 / (r1 + r2);
        const double qx = x1 + w * dx, qy = y1 + w * dy;
        const double rm = std::sqrt(qx * qx + qy * qy);
        if (!have1) F(r1, f1);
        F(rm, fm);
        F(r2, f2);
        const double sb = (a > 0 ? beta : -beta);
        for (int q = 0; q < k; ++q) {
          out[q] += sb * (f1[q] / 6 + 2 * fm[q] / 3 + f2[q] / 6);
          f1[q] = f2[q];
        }
        have1 = true;
      } else {
        have1 = false;
      }
      x1 = x2;
      y1 = y2;
      r1 = r2;
    }
  }
}

inline double Gauss(double r2, double h) {
  return std::exp(-r2 / (2 * h * h)) / (kSpaceTwoPi * h * h);
}

}  // namespace QZ_EtasSpace
