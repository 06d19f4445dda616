/*
 * Converts elastic tensors between their 81-entry, 9x9 and 6x6 forms, builds stiffnesses of a
 * given symmetry, and derives velocities, isotropic averages and inverses from them. The methods
 * work on arrays the caller owns and share nothing but the constant index tables, so no order of
 * calls is imposed by hidden state. InvertMatrix9 shows the usual path: reduce to 6x6, invert
 * there, expand again. Because the 6x6 form carries no factors of 2, code that contracts or
 * inverts it must supply them itself.
 */
#include "rockphysics/Elastic.h"

#include <cmath>

// Indexed by 3i + j from zero. The shear entries are read from the pairs 12, 13 and 32 (index 7),
// while the -1 at indices 3, 5 and 6 skips 21, 23 and 31.
const int QZ_Elastic::kPairToVoigt[9] = {0, 5, 4, -1, 1, -1, -1, 3, 2};
// Inverse of the table above and must change together with it: Voigt index 3 leads to pair 7,
// which leads back to 3. The mirror in VoigtToMatrix9 relies on the same choice of pairs.
const int QZ_Elastic::kVoigtToPair[6] = {0, 4, 8, 7, 2, 1};
const int QZ_Elastic::kAnyPairToVoigt[9] = {0, 5, 4, 5, 1, 3, 4, 3, 2};
const char* const QZ_Elastic::kSymmetryNames[6] = {"1: Isotropic",      "2: Cubic",
                                                   "3: Hexagonal (TI)", "4: Orthorhombic",
                                                   "5: Monoclinic",     "6: Triclinic"};

namespace {
constexpr double kElasticPi = 3.14159265358979323846;
inline int Idx(int i, int j, int k, int l) { return 27 * i + 9 * j + 3 * k + l; }
}  // namespace

QZ_Elastic::QZ_Elastic() = default;

const char* QZ_Elastic::SymmetryName(int k) {
  return k >= 1 && k <= 6 ? kSymmetryNames[k - 1] : "";
}

// A zero or negative n gives 1, as the loop does not run.
double QZ_Elastic::PowerN(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

double QZ_Elastic::Permutation(int i, int j, int k) {
  if (i == j || j == k || i == k) return 0.0;
  // For distinct indices out of 1, 2, 3, an even order has at least one neighbouring step of +1:
  // 3,1,2 passes by its second step and gives 1, while 1,3,2 has none and gives -1.
  return (j == i + 1 || k == j + 1) ? 1.0 : -1.0;
}

void QZ_Elastic::SwapValues(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

void QZ_Elastic::MatMul9(const double* A, const double* B, double* C) {
  double out[81];
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) {
      double s = 0;
      for (int k = 0; k < 9; ++k) s += A[9 * r + k] * B[9 * k + c];
      out[9 * r + c] = s;
    }
  for (int i = 0; i < 81; ++i) C[i] = out[i];  // C may be A or B
}

// 9(3i + j) + 3k + l equals 27i + 9j + 3k + l, so both layouts agree and this is an entry-by-entry
// copy.
void QZ_Elastic::TensorToMatrix9(const double* T, double* M) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) M[9 * (3 * i + j) + 3 * k + l] = T[Idx(i, j, k, l)];
}

// Gives C1111 = lambda + 2 mu, C1122 = lambda and C1212 = mu; lambda 10 and mu 5 yield 20, 10 and
// 5.
void QZ_Elastic::IsotropicStiffness(double lambda, double mu, double* T) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
          T[Idx(i, j, k, l)] = lambda * Delta(i, j) * Delta(k, l) +
                               mu * (Delta(i, k) * Delta(j, l) + Delta(i, l) * Delta(j, k));
}

// Gives C1111 = a + 2b + c, C1122 = a and C1212 = b, so c measures the departure from isotropy and
// c = 0 is the isotropic case.
void QZ_Elastic::CubicStiffness(double a, double b, double c, double* T) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
          T[Idx(i, j, k, l)] = a * Delta(i, j) * Delta(k, l) +
                               b * (Delta(i, k) * Delta(j, l) + Delta(i, l) * Delta(j, k)) +
                               c * Delta4(i, j, k, l);
}

// Writes just the entries that the symmetry ties to the five given ones. The rest are left alone,
// so the caller must have zeroed them.
void QZ_Elastic::FillHexagonal(double* T) {
  const double c11 = T[Idx(0, 0, 0, 0)], c13 = T[Idx(0, 0, 2, 2)], c44 = T[Idx(1, 2, 1, 2)],
               c66 = T[Idx(0, 1, 0, 1)];
  T[Idx(1, 1, 1, 1)] = c11;
  // The 1-2 plane is isotropic, which fixes C1122: C1111 = 40 and C1212 = 12 give 16.
  T[Idx(0, 0, 1, 1)] = T[Idx(1, 1, 0, 0)] = c11 - 2 * c66;
  T[Idx(1, 1, 2, 2)] = T[Idx(2, 2, 0, 0)] = T[Idx(2, 2, 1, 1)] = c13;
  T[Idx(2, 1, 2, 1)] = T[Idx(2, 1, 1, 2)] = T[Idx(1, 2, 2, 1)] = T[Idx(0, 2, 0, 2)] =
      T[Idx(2, 0, 2, 0)] = T[Idx(2, 0, 0, 2)] = T[Idx(0, 2, 2, 0)] = c44;
  T[Idx(0, 1, 1, 0)] = T[Idx(1, 0, 1, 0)] = T[Idx(1, 0, 0, 1)] = c66;
}

// Copies each given constant to its symmetric places, reading 1122, 1133, 2233, 1212, 1313 and
// 2323. The three entries 1111, 2222 and 3333 have no partners and stay as they are.
void QZ_Elastic::FillOrthorhombic(double* T) {
  T[Idx(1, 1, 0, 0)] = T[Idx(0, 0, 1, 1)];
  T[Idx(2, 2, 0, 0)] = T[Idx(0, 0, 2, 2)];
  T[Idx(2, 2, 1, 1)] = T[Idx(1, 1, 2, 2)];
  T[Idx(0, 1, 1, 0)] = T[Idx(1, 0, 0, 1)] = T[Idx(1, 0, 1, 0)] = T[Idx(0, 1, 0, 1)];
  T[Idx(0, 2, 2, 0)] = T[Idx(2, 0, 0, 2)] = T[Idx(2, 0, 2, 0)] = T[Idx(0, 2, 0, 2)];
  T[Idx(1, 2, 2, 1)] = T[Idx(2, 1, 1, 2)] = T[Idx(2, 1, 2, 1)] = T[Idx(1, 2, 1, 2)];
}

// Picks 36 of the 81 entries without averaging, so M must already have the minor symmetries;
// differing mirror entries would be lost silently.
void QZ_Elastic::Matrix9ToVoigt(const double* M, double* V) {
  for (int p = 0; p < 9; ++p) {
    const int a = kPairToVoigt[p];
    if (a < 0) continue;
    for (int q = 0; q < 9; ++q) {
      const int b = kPairToVoigt[q];
      if (b >= 0) V[6 * a + b] = M[9 * p + q];
    }
  }
}

void QZ_Elastic::VoigtToMatrix9(const double* V, double* M) {
  // Pair 12 mirrors to 21, 13 to 31, 32 to 23.
  auto mirror = [](int p) { return p == 1 ? 3 : p == 2 ? 6 : p == 7 ? 5 : -1; };
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b) {
      const int p = kVoigtToPair[a], q = kVoigtToPair[b];
      const double v = V[6 * a + b];
      M[9 * p + q] = v;
      const int pm = mirror(p), qm = mirror(q);
      // A normal-normal entry fills one cell, a mixed one two and a shear-shear one four: 9 + 18 +
      // 18 + 36 = 81, so M is written completely.
      if (qm >= 0) M[9 * p + qm] = v;
      if (pm >= 0) M[9 * pm + q] = v;
      if (pm >= 0 && qm >= 0) M[9 * pm + qm] = v;
    }
}

void QZ_Elastic::PhaseVelocitiesTI(const double* V, double rho, double angle, double& vp,
                                   double& vsv, double& vsh, double* vpWeak) {
  const double c11 = V[0], c13 = V[2], c33 = V[14], c44 = V[21], c66 = V[35];
  const double t = angle * kElasticPi / 180;
  const double sn = std::sin(t) * std::sin(t), cs = std::cos(t) * std::cos(t), f = std::sin(2 * t);
  const double g = (c11 - c44) * sn - (c33 - c44) * cs;
  // On the axis f is 0 and L is |c33 - c44|. With c33 = 40 and c44 = 10, m = 50 and L = 30, so
  // vp^2 = 40 / rho and vsv^2 = 10 / rho.
  const double L = std::sqrt((c13 + c44) * (c13 + c44) * f * f + g * g);
  const double m = c11 * sn + c33 * cs + c44;
  vp = std::sqrt((m + L) / (2 * rho));
  // For a fluid with c44 = 0 m equals L on the axis, and rounding could push the difference below
  // zero; the test gives 0 instead of NaN.
  vsv = m > L ? std::sqrt((m - L) / (2 * rho)) : 0.0;
  const double v = c66 * sn + c44 * cs;
  vsh = v > 0 ? std::sqrt(v / rho) : 0.0;
  if (vpWeak) {
    // The weak form divides by c33 and by c33 - c44, so neither may be 0 when vpWeak is asked for.
    const double eps = (c11 - c33) / (2 * c33);
    const double delta =
        ((c13 + c44) * (c13 + c44) - (c33 - c44) * (c33 - c44)) / (2 * c33 * (c33 - c44));
    *vpWeak = std::sqrt(c33 / rho) * (1 + delta * sn * cs + eps * sn * sn);
  }
}

void QZ_Elastic::PhaseVelocitiesTIAngles(const double* V, double rho, const double* angles,
                                         double* vp, double* vsv, double* vsh, double* vpWeak,
                                         int n) {
  for (int i = 0; i < n; ++i)
    PhaseVelocitiesTI(V, rho, angles[i], vp[i], vsv[i], vsh[i], vpWeak ? &vpWeak[i] : nullptr);
}

namespace {
void SumsABC(const double* V, double& A, double& B, double& C) {
  A = V[0] + V[7] + V[14];
  // Takes one of each symmetric pair of off-diagonal entries, which presumes a symmetric matrix.
  B = V[6 * 1 + 2] + V[6 * 2 + 0] + V[6 * 0 + 1];
  C = V[21] + V[28] + V[35];
}
}  // namespace

void QZ_Elastic::VoigtAverage(const double* V, double& lambda, double& mu) {
  double A, B, C;
  SumsABC(V, A, B, C);
  // An isotropic input comes back unchanged: lambda 10 and mu 5 give A = 60, B = 30, C = 15, hence
  // 150 / 15 = 10 and 75 / 15 = 5.
  lambda = (A + 4 * B - 2 * C) / 15;
  mu = (A - B + 3 * C) / 15;
}

void QZ_Elastic::ReussAverage(const double* S, double& lambda, double& mu) {
  double A, B, C;
  SumsABC(S, A, B, C);
  const double c = (A - B + 3 * C) / 15;
  // c is the averaged S1212, which is 1 / (4 mu) for an isotropic solid when the shear entries
  // carry no factor 4.
  mu = 0.25 / c;
  const double K = 1 / (A + 2 * B);
  lambda = K - 2 * mu / 3;
}

void QZ_Elastic::SwapRows(int n, double* A, int r1, int r2) {
  for (int j = 0; j < n; ++j) SwapValues(A[n * r1 + j], A[n * r2 + j]);
}

double QZ_Elastic::InvertGaussJordan(int n, double* A, double* Ainv, double threshold,
                                     int& success) {
  for (int i = 0; i < n * n; ++i) Ainv[i] = 0;
  for (int i = 0; i < n; ++i) Ainv[n * i + i] = 1;
  double det = 1;
  success = 0;
  for (int i = 0; i < n; ++i) {
    int p = i;
    for (int r = i + 1; r < n; ++r)
      if (std::fabs(A[n * r + i]) > std::fabs(A[n * p + i])) p = r;
    const double piv = A[n * p + i];
    // Written as a negation so that a NaN pivot is refused too. On this exit A and Ainv are left
    // partly reduced.
    if (!(std::fabs(piv) > threshold)) return 0;
    if (p != i) {
      SwapRows(n, A, p, i);
      SwapRows(n, Ainv, p, i);
      det = -det;
    }
    // The determinant is the product of the pivots before scaling, with a sign change for each row
    // swap.
    det *= piv;
    const double inv = 1 / piv;
    for (int j = 0; j < n; ++j) A[n * i + j] *= inv, Ainv[n * i + j] *= inv;
    for (int r = 0; r < n; ++r) {
      if (r == i) continue;
      // Copied first, because the loop below overwrites this very entry with 0 when j reaches i.
      const double f = A[n * r + i];
      if (f == 0) continue;
      for (int j = 0; j < n; ++j) {
        A[n * r + j] -= f * A[n * i + j];
        Ainv[n * r + j] -= f * Ainv[n * i + j];
      }
    }
  }
  success = 1;
  return det;
}

double QZ_Elastic::InvertMatrix9(const double* M, double* out) {
  double V[36], W[36];
  Matrix9ToVoigt(M, V);
  // A double contraction counts each shear pair twice. Doubling the shear rows before and halving
  // them after the inversion accounts for that on both sides: C44 = 10 alone becomes 20, then
  // 0.05, then 0.025 = 1 / (4 * 10).
  for (int r = 3; r < 6; ++r)
    for (int j = 0; j < 6; ++j) V[6 * r + j] *= 2;
  int ok = 0;
  const double det = InvertGaussJordan(6, V, W, 1e-10, ok);
  for (int r = 3; r < 6; ++r)
    for (int j = 0; j < 6; ++j) W[6 * r + j] *= 0.5;
  // Runs even after a failed inversion, so the caller must test for a result of 0 before using
  // out.
  VoigtToMatrix9(W, out);
  return ok ? det : 0;
}
