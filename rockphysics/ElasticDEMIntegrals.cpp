// Numerical Eshelby tensors of the differential effective medium: Simpson's
// rule for spheroids in a transversely isotropic medium, Monte Carlo over
// random directions in any medium, and the Eshelby tensor from the integral
// tensor P_pqij = <N_pq n_i n_j>.
//
// Both integrals are taken over the direction u uniform on the unit sphere
// mapped to n = (u1 / a1, u2 / a2, u3 / a3) / |...|: the density of n is then
// exactly the ellipsoid weight a1 a2 a3 / (4 pi |A n|^3), so the mean of
// N(n) n n over the mapped directions is P for every aspect ratio. For a
// spheroid (a1 = a2) with x = u3 and s = 1 - x^2 the mapped direction is
// (sqrt(s) cos phi, sqrt(s) sin phi, sqrt(rho) x), rho = (a1 / a3)^2, and the
// integrands over x are rational functions of s and rho x^2 of degree 0.
// Their one feature sits where rho x^2 = s, which for cracks and needles lies
// within 1e-4 of an end of 0..1; the Simpson nodes are therefore spaced
// evenly in u = ln(x^2 / s) (dx = x s du / 2) over -75..37, where the weight
// x s / 2 falls below 1e-16 of its peak at both ends; the feature at
// u = -ln(rho) stays well inside for every aspect ratio from 1e-6 to 1e6.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Log.h"
#include "platform/Portable.h"
#include "rockphysics/ElasticDEM.h"

using Mat6 = QZ_ElasticDEM::Mat6;

namespace {
constexpr double kDemIntSqrt2 = 1.4142135623730951;
constexpr int kDemIntPairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
inline int DemIntIdx(int i, int j, int k, int l) { return 27 * i + 9 * j + 3 * k + l; }
inline double DemIntWeight(int a) { return a < 3 ? 1.0 : kDemIntSqrt2; }

// Simpson nodes over u = ln(x^2 / s) from -75 to 37 in 8192 intervals: x^2,
// s and the weight (h / 3) (1, 4, 2, ..., 4, 1) x s / 2. The same for every
// medium and shape.
constexpr int kDemIntNodes = 8193;
struct DemIntNodes {
  std::vector<double> x2, s, w;
  DemIntNodes() : x2(kDemIntNodes), s(kDemIntNodes), w(kDemIntNodes) {
    const double u0 = -75.0, u1 = 37.0, h = (u1 - u0) / (kDemIntNodes - 1);
    for (int i = 0; i < kDemIntNodes; ++i) {
      const double q = std::exp(u0 + i * h);  // x^2 / s
      s[i] = 1 / (1 + q);
      x2[i] = q / (1 + q);
      const double c = (i == 0 || i == kDemIntNodes - 1) ? 1.0 : (i % 2 ? 4.0 : 2.0);
      w[i] = c * h / 3 * std::sqrt(x2[i]) * s[i] / 2;
    }
  }
};
const DemIntNodes& DemIntSimpsonNodes() {
  static const DemIntNodes nodes;
  return nodes;
}
// (0, 1) from two 15-bit draws of the project's generator.
double DemIntUniform(platform::Rand15& g) {
  const int hi = g.Next(), lo = g.Next();
  return (hi * 32768.0 + lo + 0.5) / 1073741824.0;
}
}  // namespace

void QZ_ElasticDEM::MandelToVoigt(const Mat6& M, double V[36]) {
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) V[6 * a + b] = M[a][b] / (DemIntWeight(a) * DemIntWeight(b));
}

void QZ_ElasticDEM::MandelToTensor(const Mat6& M, double* T) {
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) {
      const double v = M[a][b] / (DemIntWeight(a) * DemIntWeight(b));
      const int i = kDemIntPairs[a][0], j = kDemIntPairs[a][1];
      const int k = kDemIntPairs[b][0], l = kDemIntPairs[b][1];
      T[DemIntIdx(i, j, k, l)] = T[DemIntIdx(j, i, k, l)] = T[DemIntIdx(i, j, l, k)] =
          T[DemIntIdx(j, i, l, k)] = v;
    }
}

Mat6 QZ_ElasticDEM::TensorToMandel(const double* T) {
  Mat6 M{};
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) {
      const int i = kDemIntPairs[a][0], j = kDemIntPairs[a][1];
      const int k = kDemIntPairs[b][0], l = kDemIntPairs[b][1];
      // mean over the minor symmetries (exact ones give the component itself)
      const double v = (T[DemIntIdx(i, j, k, l)] + T[DemIntIdx(j, i, k, l)] +
                        T[DemIntIdx(i, j, l, k)] + T[DemIntIdx(j, i, l, k)]) /
                       4;
      M[a][b] = DemIntWeight(a) * DemIntWeight(b) * v;
    }
  return M;
}

// ---- Simpson's rule, transversely isotropic medium

double QZ_ElasticDEM::TIAuxiliary(double x2, double s) const {
  return tiC44 * s + tiC33 * tiRho * x2;
}

double QZ_ElasticDEM::TIInverseDelta(double x2, double s) const {
  const double t = tiRho * x2, b = tiC13 + tiC44;
  const double delta =
      (tiC44 * t + tiC66 * s) * ((tiC11 * s + tiC44 * t) * TIAuxiliary(x2, s) - s * t * b * b);
  return 1 / delta;
}

void QZ_ElasticDEM::IntegrandsTI(double x2, double s, double out[7]) const {
  const double t = tiRho * x2, b = tiC13 + tiC44, b2 = b * b;
  const double A = TIAuxiliary(x2, s), id = TIInverseDelta(x2, s);
  const double e = tiC11 * s + tiC44 * t, g = tiC66 * s + tiC44 * t;
  out[0] = s / 8 * id * (A * ((tiC11 + 3 * tiC66) * s + 4 * tiC44 * t) - s * t * b2);
  out[1] = t * id * e * g;
  out[2] = s / 8 * id * (A * ((3 * tiC11 + tiC66) * s + 4 * tiC44 * t) - 3 * s * t * b2);
  out[3] = t / 2 * id * (A * ((tiC11 + tiC66) * s + 2 * tiC44 * t) - s * t * b2);
  out[4] = s / 2 * id * e * g;
  out[5] = s * s / 8 * id * (t * b2 - A * (tiC11 - tiC66));
  out[6] = -(t * s * b / 2) * id * g;
}

double QZ_ElasticDEM::IntegrandTI(int k, double x2, double s) const {
  if (k < 0 || k > 6) return 0;
  double v[7];
  IntegrandsTI(x2, s, v);
  return v[k];
}

int QZ_ElasticDEM::EshelbyIntegralTI() {
  P.fill(0);
  const double a1 = aspect[0], a2 = aspect[1], a3 = aspect[2];
  if (!(a1 > 0 && a2 > 0 && a3 > 0)) {
    lastError = "The aspect ratios of the inclusion must be positive.";
    return 0;
  }
  if (std::fabs(a1 - a2) > 1e-9 * std::max(a1, a2)) {
    lastError =
        "Simpson's rule needs a spheroid with a1 = a2 (vertical symmetry axis); use the "
        "Monte Carlo method for three different axes.";
    return 0;
  }
  tiC11 = C0[0][0];
  tiC13 = C0[0][2];
  tiC33 = C0[2][2];
  tiC44 = C0[3][3] / 2;
  tiC66 = (C0[0][0] - C0[0][1]) / 2;
  tiRho = (a1 / a3) * (a1 / a3);
  if (!(tiC44 > 0 && tiC66 > 0 && tiC33 > 0 && tiC11 > 0)) {
    lastError = "Simpson's rule needs positive C11, C33, C44 and C66 of the host.";
    return 0;
  }
  const DemIntNodes& nd = DemIntSimpsonNodes();
  double sum[7] = {0, 0, 0, 0, 0, 0, 0};
  // 8193 nodes take a fraction of a millisecond: threads only pay for more
#pragma omp parallel for reduction(+ : sum[:7]) schedule(static) if (kDemIntNodes > 100000)
  for (int i = 0; i < kDemIntNodes; ++i) {
    double v[7];
    IntegrandsTI(nd.x2[i], nd.s[i], v);
    for (int k = 0; k < 7; ++k) sum[k] += nd.w[i] * v[k];
  }
  auto put = [&](int i, int j, int k, int l, double v) { P[DemIntIdx(i, j, k, l)] = v; };
  put(0, 0, 0, 0, sum[0]);
  put(1, 1, 1, 1, sum[0]);
  put(2, 2, 2, 2, sum[1]);
  put(0, 0, 1, 1, sum[2]);
  put(1, 1, 0, 0, sum[2]);
  put(0, 0, 2, 2, sum[3]);
  put(1, 1, 2, 2, sum[3]);
  put(2, 2, 0, 0, sum[4]);
  put(2, 2, 1, 1, sum[4]);
  put(0, 1, 0, 1, sum[5]);
  put(0, 1, 1, 0, sum[5]);
  put(1, 0, 0, 1, sum[5]);
  put(1, 0, 1, 0, sum[5]);
  for (int a = 0; a < 2; ++a) {
    put(a, 2, a, 2, sum[6]);
    put(a, 2, 2, a, sum[6]);
    put(2, a, a, 2, sum[6]);
    put(2, a, 2, a, sum[6]);
  }
  return 1;
}

// ---- Monte Carlo, any medium

void QZ_ElasticDEM::RandomDirection(double n[3]) {
  double x1, x2, r;
  do {
    x1 = 2 * DemIntUniform(rng) - 1;
    x2 = DemIntUniform(rng);
    r = x1 * x1 + x2 * x2;
  } while (r >= 1 || r == 0);
  const double z = 2 * DemIntUniform(rng) - 1, c = std::sqrt(1 - z * z);
  n[0] = c * (x1 * x1 - x2 * x2) / r;
  n[1] = c * 2 * x1 * x2 / r;
  n[2] = z;
}

double QZ_ElasticDEM::ChristoffelDeterminant(const double K[9]) {
  return K[0] * (K[4] * K[8] - K[5] * K[7]) - K[1] * (K[3] * K[8] - K[5] * K[6]) +
         K[2] * (K[3] * K[7] - K[4] * K[6]);
}

double QZ_ElasticDEM::ChristoffelCofactor(const double K[9], int p, int q) {
  // (1/2) e_pab e_qcd K_ac K_bd: the (q, p) cofactor, equal to (p, q) for symmetric K
  const int a = (p + 1) % 3, b = (p + 2) % 3, c = (q + 1) % 3, d = (q + 2) % 3;
  return K[3 * a + c] * K[3 * b + d] - K[3 * a + d] * K[3 * b + c];
}

int QZ_ElasticDEM::EshelbyIntegralMonteCarlo(double* stdErr) {
  P.fill(0);
  const double a[3] = {aspect[0], aspect[1], aspect[2]};
  if (!(a[0] > 0 && a[1] > 0 && a[2] > 0)) {
    lastError = "The aspect ratios of the inclusion must be positive.";
    return 0;
  }
  const int N = monteCarloDirections;
  if (N < 1 || N > 100000000) {
    lastError = "The number of random directions must be 1 to 100000000.";
    return 0;
  }
  std::vector<double> dirs(3 * size_t(N));
  for (int m = 0; m < N; ++m) {
    double u[3];
    RandomDirection(u);
    const double v[3] = {u[0] / a[0], u[1] / a[1], u[2] / a[2]};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) dirs[3 * m + k] = v[k] / len;
  }
  double C[81];
  MandelToTensor(C0, C);
  double sum[36] = {}, sum2[36] = {};
  int bad = 0;
#pragma omp parallel for reduction(+ : sum[:36], sum2[:36], bad) schedule(static) if (N >= 20000)
  for (int m = 0; m < N; ++m) {
    const double* n = &dirs[3 * size_t(m)];
    double K[9];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        double v = 0;
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) v += C[DemIntIdx(i, r, k, s)] * n[r] * n[s];
        K[3 * i + k] = v;
      }
    const double det = ChristoffelDeterminant(K);
    if (!(det > 0)) {
      ++bad;
      continue;
    }
    int c = 0;
    for (int p = 0; p < 3; ++p)
      for (int q = p; q < 3; ++q) {
        const double Npq = ChristoffelCofactor(K, p, q) / det;
        for (int i = 0; i < 3; ++i)
          for (int j = i; j < 3; ++j, ++c) {
            const double v = Npq * n[i] * n[j];
            sum[c] += v;
            sum2[c] += v * v;
          }
      }
  }
  if (bad) {
    lastError = "The medium is not stable: its Christoffel matrix is singular in some directions.";
    return 0;
  }
  if (stdErr)
    for (int k = 0; k < 81; ++k) stdErr[k] = 0;
  int c = 0;
  for (int p = 0; p < 3; ++p)
    for (int q = p; q < 3; ++q)
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j, ++c) {
          const double mean = sum[c] / N;
          const double var = N > 1 ? std::max(0.0, (sum2[c] / N - mean * mean) * N / (N - 1)) : 0;
          const int idx[4] = {DemIntIdx(q, p, i, j), DemIntIdx(p, q, i, j), DemIntIdx(q, p, j, i),
                              DemIntIdx(p, q, j, i)};
          for (int x : idx) {
            P[x] = mean;
            if (stdErr) stdErr[x] = std::sqrt(var / N);
          }
        }
  return 1;
}

int QZ_ElasticDEM::EshelbyMonteCarlo(Mat6& S) {
  if (logging)
    platform::Log(platform::LogLevel::Info, "Eshelby's tensor loop # = %d", monteCarloDirections);
  if (!EshelbyIntegralMonteCarlo()) return 0;
  EshelbyFromIntegral(S);
  return 1;
}

void QZ_ElasticDEM::EshelbyFromIntegral(Mat6& S) const {
  double C[81], T[81];
  MandelToTensor(C0, C);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
          double v = 0;
          for (int m = 0; m < 3; ++m)
            for (int a = 0; a < 3; ++a)
              v += (P[DemIntIdx(i, m, j, a)] + P[DemIntIdx(j, m, i, a)]) * C[DemIntIdx(m, a, k, l)];
          T[DemIntIdx(i, j, k, l)] = v / 2;
        }
  S = TensorToMandel(T);
}
