// Remakes the polynomials of the space-time ETAS pair loops
// (seismicity/EtasSpaceLanes.inc, kPairExpPoly and kLogPoly) and measures
// them against the long-double C library:
//   g++ -O1 -std=c++20 scripts/fit-etas-pair-poly.cpp -o /tmp/fitpoly && /tmp/fitpoly [de dl]
// (de, dl: the degrees of the exponential's and the logarithm's polynomials,
// 10 and 5 by default). Each polynomial interpolates its function at the
// Chebyshev points of its range (in long double), is refined by Remez
// exchange on a fine grid to equal ripple, and is rounded to doubles. The
// errors are then measured on a fine grid and at the range ends with the
// loops' own evaluation (Horner by fused multiply-adds in double).
//  - ln(f/1.5) = s (2 + t P(t)), t = s^2, s = (f - 1.5)/(f + 1.5), f in [1, 2):
//    P near (2 atanh(s)/s - 2)/t on [0, 0.04], its error weighed as in ln f.
//  - e^r on |r| <= ln2/2 (a margin for the reduction's rounding), relative
//    error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using LD = long double;

static std::vector<LD> Solve(std::vector<std::vector<LD>> a, std::vector<LD> b) {
  const int n = int(b.size());
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    std::swap(a[c], a[piv]);
    std::swap(b[c], b[piv]);
    for (int r = c + 1; r < n; ++r) {
      const LD f = a[r][c] / a[c][c];
      for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  std::vector<LD> x(n);
  for (int r = n - 1; r >= 0; --r) {
    LD s = b[r];
    for (int k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
    x[r] = s / a[r][r];
  }
  return x;
}

static LD Poly(const std::vector<LD>& c, LD x) {
  LD s = 0;
  for (int k = int(c.size()) - 1; k >= 0; --k) s = s * x + c[k];
  return s;
}

// Minimax of f (weight w: error measured as (p - f) * w) of degree n on
// [a, b]; the largest weighed error in *err.
template <class F, class Wt>
static std::vector<LD> Fit(F f, Wt w, int n, LD a, LD b, LD* err) {
  std::vector<LD> x(n + 2);
  for (int k = 0; k <= n + 1; ++k) x[k] = (a + b) / 2 - (b - a) / 2 * std::cos(M_PIl * k / (n + 1));
  std::vector<LD> c;
  for (int it = 0; it < 30; ++it) {
    // p(x_k) + (-1)^k E / w(x_k) = f(x_k)
    std::vector<std::vector<LD>> m(n + 2, std::vector<LD>(n + 2));
    std::vector<LD> r(n + 2);
    for (int k = 0; k <= n + 1; ++k) {
      LD xp = 1;
      for (int j = 0; j <= n; ++j) m[k][j] = xp, xp *= x[k];
      m[k][n + 1] = (k % 2 ? -1 : 1) / w(x[k]);
      r[k] = f(x[k]);
    }
    const std::vector<LD> s = Solve(m, r);
    c.assign(s.begin(), s.begin() + n + 1);
    // New extrema: the largest |error| in each run of one sign on a grid.
    const int G = 200000;
    std::vector<LD> nx;
    LD best = 0, bx = a, worst = 0;
    int sign = 0;
    for (int g = 0; g <= G; ++g) {
      const LD xx = a + (b - a) * g / G, e = (Poly(c, xx) - f(xx)) * w(xx);
      worst = std::fmax(worst, std::fabs(e));
      const int sg = e >= 0 ? 1 : -1;
      if (sign != 0 && sg != sign) nx.push_back(bx), best = 0;
      if (std::fabs(e) >= best) best = std::fabs(e), bx = xx;
      sign = sg;
    }
    nx.push_back(bx);
    *err = worst;
    if (int(nx.size()) != n + 2) break;
    x = nx;
  }
  return c;
}

int main(int argc, char** argv) {
  const int de = argc > 1 ? std::atoi(argv[1]) : 10, dl = argc > 2 ? std::atoi(argv[2]) : 5;
  // The logarithm's P(t), the error weighed as in ln f: s t (P - g).
  auto g = [](LD t) {
    if (t < 1e-6L) {
      LD s = 0, tk = 1;
      for (int k = 0; k < 12; ++k) s += 2 * tk / (2 * k + 3), tk *= t;
      return s;
    }
    const LD s = std::sqrt(t);
    return (std::atanh(s) * 2 / s - 2) / t;
  };
  LD errL = 0, errE = 0;
  const std::vector<LD> pl = Fit(
      g, [](LD t) { return t * std::sqrt(t); }, dl, 1e-8L, 0.04L, &errL);
  std::printf("log P (degree %d, minimax error %.3Lg):", dl, errL);
  for (LD v : pl) std::printf(" %.17g,", double(v));
  std::printf("\n");
  const LD h = 0.34657359027997264L * (1 + 1e-6L);
  const std::vector<LD> pe =
      Fit([](LD r) { return std::exp(r); }, [](LD r) { return 1 / std::exp(r); }, de, -h, h, &errE);
  std::printf("exp (degree %d, minimax error %.3Lg), highest first:", de, errE);
  for (int k = de; k >= 0; --k) std::printf(" %.17g,", double(pe[k]));
  std::printf("\n");
  // Measured in doubles as the loops evaluate them.
  std::vector<double> cl(pl.begin(), pl.end()), ce(pe.begin(), pe.end());
  auto lnOf = [&](double f) {
    const double s = (f - 1.5) / (f + 1.5), t = s * s;
    double p = cl[dl];
    for (int j = dl - 1; j >= 0; --j) p = std::fma(p, t, cl[j]);
    // The quotient's own rounding (half an ulp of s, times 2) is common to
    // every form; the polynomial is measured against the exact ln at that s.
    return std::fabs(s * std::fma(p, t, 2.0) - 2 * std::atanh((LD)s));
  };
  auto expOf = [&](double r) {
    double e = ce[de];
    for (int j = de - 1; j >= 0; --j) e = std::fma(e, r, ce[j]);
    return std::fabs(e - std::exp((LD)r)) / std::exp((LD)r);
  };
  LD worstL = 0, worstE = 0, endL = 0, endE = 0;
  const int N = 4000000;
  for (int k = 0; k <= N; ++k) {
    const double f = 1 + double(k) / N * (1 - 0x1p-52);
    worstL = std::fmax(worstL, lnOf(f));
    const double r = -double(h) + 2 * double(h) * k / N;
    worstE = std::fmax(worstE, expOf(r));
  }
  // The ends: f at 1, 2 - ulp and the points next to them; r at +-ln2/2 and
  // next to them.
  for (double f : {1.0, std::nextafter(1.0, 2.0), 1 + 0x1p-40, std::nextafter(2.0, 0.0),
                   2 - 0x1p-40, 1.5, std::nextafter(1.5, 2.0)})
    endL = std::fmax(endL, lnOf(f));
  for (double r : {0.34657359027997264, -0.34657359027997264, 0.3465735902799727,
                   -0.3465735902799727, 0.34657, -0.34657, 0.0, 1e-300})
    endE = std::fmax(endE, expOf(r));
  std::printf(
      "ln(f/1.5) absolute error below %.3Lg (ends %.3Lg); e^r relative error below %.3Lg (ends "
      "%.3Lg)\n",
      worstL, endL, worstE, endE);
}
