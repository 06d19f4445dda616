// Differential effective medium stepping and the analytic Eshelby tensor.
#include "rockphysics/ElasticDEM.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

using Mat6 = QZ_ElasticDEM::Mat6;

namespace {
constexpr double kSqrt2 = 1.4142135623730951;

Mat6 Mul(const Mat6& a, const Mat6& b) {
  Mat6 r{};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k)
      for (int j = 0; j < 6; ++j) r[i][j] += a[i][k] * b[k][j];
  return r;
}
Mat6 Sub(const Mat6& a, const Mat6& b) {
  Mat6 r;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) r[i][j] = a[i][j] - b[i][j];
  return r;
}
bool AllFinite(const Mat6& a) {
  for (auto& row : a)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}
// Hexagonal stiffness (axis 3) in Mandel form.
Mat6 Hexagonal(double C11, double C13, double C33, double C44, double C66) {
  Mat6 c{};
  double C12 = C11 - 2 * C66;
  c[0][0] = c[1][1] = C11;
  c[0][1] = c[1][0] = C12;
  c[0][2] = c[2][0] = c[1][2] = c[2][1] = C13;
  c[2][2] = C33;
  c[3][3] = c[4][4] = 2 * C44;
  c[5][5] = 2 * C66;
  return c;
}
}  // namespace

bool InvertMat6(const Mat6& a, Mat6& out) {
  Mat6 m = a;
  Mat6 inv{};
  for (int i = 0; i < 6; ++i) inv[i][i] = 1;
  for (int c = 0; c < 6; ++c) {
    int p = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    if (!(std::fabs(m[p][c]) > 1e-10)) return false;
    std::swap(m[p], m[c]);
    std::swap(inv[p], inv[c]);
    double d = m[c][c];
    for (int j = 0; j < 6; ++j) m[c][j] /= d, inv[c][j] /= d;
    for (int r = 0; r < 6; ++r) {
      if (r == c || m[r][c] == 0) continue;
      double f = m[r][c];
      for (int j = 0; j < 6; ++j) m[r][j] -= f * m[c][j], inv[r][j] -= f * inv[c][j];
    }
  }
  out = inv;
  return true;
}

Mat6 IsotropicMandel(double lambda, double mu) {
  return Hexagonal(lambda + 2 * mu, lambda, lambda + 2 * mu, mu, mu);
}

QZ_ElasticDEM::QZ_ElasticDEM() {
  groups[0] = {1, 1, 0.6, 0.9};
  groups[1] = {1, 1, 0.1, 0.1};
}

void QZ_ElasticDEM::SetInclusionGroup(int group, float a1, float a2, float a3, float fraction) {
  if (group < 0 || group > 1) return;
  groups[group] = {a1, a2, a3, fraction};
}
void QZ_ElasticDEM::SelectInclusionGroup(int group) {
  if (group < 0 || group > 1) return;
  aspect = {groups[group][0], groups[group][1], groups[group][2]};
}
void QZ_ElasticDEM::SetHostIsotropic(double lambda, double mu) {
  poisson = lambda / (lambda + mu) / 2;
  C0 = IsotropicMandel(lambda, mu);
}
void QZ_ElasticDEM::SetHostHexagonal(double C11, double C13, double C33, double C44, double C66) {
  C0 = Hexagonal(C11, C13, C33, C44, C66);
}
void QZ_ElasticDEM::SetInclusionHexagonal(double C11, double C13, double C33, double C44,
                                          double C66) {
  C1 = Hexagonal(C11, C13, C33, C44, C66);
}

int QZ_ElasticDEM::EshelbyTensor(double nu, Mat6& S) {
  S = Mat6{};
  const double* a = aspect.data();
  if (!(a[0] > 0 && a[1] > 0 && a[2] > 0) || !std::isfinite(nu) || nu >= 1) {
    lastError = "The aspect ratios of the inclusion must be positive.";
    return 0;
  }
  int idx[3] = {0, 1, 2};
  std::sort(idx, idx + 3, [&](int x, int y) { return a[x] > a[y]; });
  const int L = idx[0], M = idx[1], Sx = idx[2];
  const double aL = a[L], aM = a[M], aS = a[Sx];
  auto same = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::max(x, y); };
  double I[3], J[3][3];
  if (same(aM, aL) && same(aS, aL)) {
    for (int i = 0; i < 3; ++i) {
      I[i] = 4.0 / 3;
      for (int j = 0; j < 3; ++j) J[i][j] = (i == j ? 0.8 : 4.0 / 15) / (aL * aL);
    }
  } else if (same(aM, aL)) {  // oblate
    double d = aL * aL - aS * aS, c = aS / aL;
    double IL = 2 * aL * aL * aS / std::pow(d, 1.5) * (std::acos(c) - c * std::sqrt(1 - c * c));
    double IS = 4 - 2 * IL;
    double ILM = (IL - 4.0 / 3 * c * c) / (4 * d);
    double ILS = (4.0 / 3 - IL) / d;
    I[L] = I[M] = IL;
    I[Sx] = IS;
    J[L][M] = J[M][L] = ILM;
    J[L][L] = J[M][M] = 3 * ILM;
    J[L][Sx] = J[Sx][L] = J[M][Sx] = J[Sx][M] = ILS;
    J[Sx][Sx] = 2 * (IL - 2 + 2.0 / 3 / (c * c)) / d;
  } else if (same(aM, aS)) {  // prolate
    double d = aL * aL - aM * aM, c = aL / aM;
    double IM = 2 * aL * aM * aM * (c * std::sqrt(c * c - 1) - std::log(c + std::sqrt(c * c - 1))) /
                std::pow(d, 1.5);
    double IL = 4 - 2 * IM;
    double t = (4.0 / 3 - IL) / d;
    I[L] = IL;
    I[M] = I[Sx] = IM;
    J[L][L] = 4.0 / 3 / (aL * aL) - t;
    J[L][M] = J[L][Sx] = J[M][L] = J[Sx][L] = t / 2;
    J[M][Sx] = J[Sx][M] = (4.0 / 3 / (aS * aS) - J[L][M]) / 4;
    J[M][M] = J[Sx][Sx] = 3 * J[M][Sx];
  } else {
    lastError = platform::StrFormat(
        "Sorry, this aspect ratio is not supported (three different axes: %g, %g, %g).", a[0], a[1],
        a[2]);
    return 0;
  }
  const double Q = 0.375 / (1 - nu), R = (1 - 2 * nu) / (8 * (1 - nu));
  double T[3][3];  // S_iijj
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      T[i][j] =
          i == j ? R * I[i] + Q * a[i] * a[i] * J[i][i] : Q * a[j] * a[j] * J[i][j] - R * I[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) S[i][j] = T[i][j];
  // shear: Mandel 3 = (2,3), 4 = (1,3), 5 = (1,2); value 2 S_ijij
  const int pairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int k = 0; k < 3; ++k) {
    int i = pairs[k][0], j = pairs[k][1];
    double sij = ((a[i] * a[i] + a[j] * a[j]) * Q * J[i][j] + (I[i] + I[j]) * R) / 2;
    S[3 + k][3 + k] = 2 * sij;
  }
  return 1;
}

int QZ_ElasticDEM::Step(double f) {
  stepFraction = f;
  if (!(f >= 0 && f < 1)) {
    lastError = "The step fraction must be at least 0 and below 1.";
    return 0;
  }
  if (method != 1) {
    lastError = "Only the analytical Eshelby tensor (method 1) is available.";
    return 0;
  }
  if (symmetryClass != 1) {
    lastError = "The analytical Eshelby tensor needs an isotropic host.";
    return 0;
  }
  double K, G;
  IsotropicModuli(K, G);
  double nu = (3 * K - 2 * G) / (2 * (3 * K + G));
  Mat6 S;
  if (!EshelbyTensor(nu, S)) return 0;
  Mat6 D = Sub(C0, C1), B = Sub(C0, Mul(D, S)), Binv, C0inv;
  if (!InvertMat6(B, Binv) || !InvertMat6(C0, C0inv)) {
    lastError = "The medium became singular; the step was refused.";
    return 0;
  }
  Mat6 next;
  if (scheme == 1) {
    Mat6 comp = Mul(Mul(Binv, D), C0inv);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) comp[i][j] = C0inv[i][j] + f * comp[i][j];
    if (!InvertMat6(comp, next)) {
      lastError = "The medium became singular; the step was refused.";
      return 0;
    }
  } else {
    Mat6 inc = Mul(Mul(C0, Binv), D);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) next[i][j] = C0[i][j] - f * inc[i][j];
  }
  if (!AllFinite(next)) {
    lastError = "The step gave non-finite moduli; it was refused.";
    return 0;
  }
  C0 = next;
  // The isotropic class stays exactly isotropic.
  IsotropicModuli(K, G);
  SetHostIsotropic(K - 2 * G / 3, G);
  return 1;
}

void QZ_ElasticDEM::IsotropicModuli(double& K, double& G) const {
  // Voigt average of the Mandel form: 9K = sum C_iijj, 15G = ...
  double A = C0[0][0] + C0[1][1] + C0[2][2];
  double B = C0[0][1] + C0[1][2] + C0[0][2];
  double Cs = (C0[3][3] + C0[4][4] + C0[5][5]) / 2;
  K = (A + 2 * B) / 9;
  G = (A - B + 3 * Cs) / 15;
}

void QZ_ElasticDEM::EffectiveVelocities(double out[5]) const {
  double C11 = C0[0][0], C13 = C0[0][2], C33 = C0[2][2], C44 = C0[3][3] / 2, C66 = C0[5][5] / 2;
  out[0] = std::sqrt(C33 / density);
  out[1] = std::sqrt(C44 / density);
  out[2] = (C11 - C33) / (2 * C33);
  out[3] = (C66 - C44) / (2 * C44);
  out[4] = ((C13 + C44) * (C13 + C44) - (C33 - C44) * (C33 - C44)) / (2 * C33 * (C33 - C44));
}

void QZ_ElasticDEM::InitResultTable(QZ_MultiVarObj& t) const {
  t.Allocate(0, 0);
  if (t.GetColumnCapacity() < 7) return;
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(0, 0.0, 0.5, "Porosity", " ", 1);
  v[1].Set(0, 0, 50, "K", "GPa", 2);
  v[2].Set(0, 0, 50, "G", "GPa", 2);
  v[3].Set(0, 1.0, 3.0, "Density", "g/cm^3", 2);
  v[4].Set(0, 1, 6, "Vp", "km/s", 2);
  v[5].Set(0, 0, 5, "Vs", "km/s", 2);
  v[6].Set(0, 1.5, 2, "(Vp/Vs)", "", 2);
  t.columnCount = 7;
  t.dataRowCount = 0;
  t.header[0] = "by Lunavex::DEM";
  t.headerCount = 1;
}

void QZ_ElasticDEM::AddResultRow(QZ_MultiVarObj& t) const {
  if (t.columnCount != 7 || t.dataRowCount >= t.GetRowCapacity()) return;
  int r = t.dataRowCount;
  double K, G;
  IsotropicModuli(K, G);
  double** c = t.GetColumns();
  c[0][r] = porosity;
  c[1][r] = K;
  c[2][r] = G;
  c[3][r] = density;
  c[4][r] = std::sqrt((K + 4 * G / 3) / density);
  c[5][r] = std::sqrt(G / density);
  c[6][r] = c[5][r] > 0 ? c[4][r] / c[5][r] : 0;
  t.dataRowCount = r + 1;
  QZ_Var1D* v = t.GetVariables();
  for (int k = 0; k < 7; ++k) v[k].count = r + 1;
}

int QZ_ElasticDEM::Run(double finalPorosity, int nSteps, QZ_MultiVarObj* table) {
  if (!(finalPorosity >= 0 && finalPorosity < 1) || nSteps < 1 || nSteps > 1000000) {
    lastError = "The final porosity must be in 0..1 and the number of steps 1 to 1000000.";
    return 0;
  }
  double total = groups[0][3] + groups[1][3];
  if (std::fabs(total - 1.0) > 1e-4) {
    lastError = "The total volum of inclusions mus be 1.0";
    return 0;
  }
  RestoreHost();
  porosity = 0;
  density = hostDensity;
  if (table) {
    InitResultTable(*table);
    AddResultRow(*table);
  }
  const double dphi = finalPorosity / nSteps;
  for (int s = 0; s < nSteps; ++s) {
    double f = dphi / (1 - porosity);
    for (int g = 0; g < 2; ++g) {
      if (groups[g][3] <= 1e-5) continue;
      SelectInclusionGroup(g);
      if (!Step(f * groups[g][3])) {
        platform::Log(platform::LogLevel::Warning, "DEM: %s", lastError.c_str());
        return 0;
      }
    }
    porosity = (s + 1) * dphi;
    density = (1 - porosity) * hostDensity + porosity * inclusionDensity;
    if (table) AddResultRow(*table);
  }
  return 1;
}
