// Differential effective medium stepping and the analytic Eshelby tensor.
#include "rockphysics/ElasticDEM.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Rand.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

using Mat6 = QZ_ElasticDEM::Mat6;

namespace {
constexpr double kSqrt2 = 1.4142135623730951;

// In Mandel form the plain matrix product is the double contraction of the two tensors, so no
// shear weights appear here or in the update formulas.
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
  // Isotropy in the 1-2 plane fixes C12, which is why it is not an argument.
  double C12 = C11 - 2 * C66;
  c[0][0] = c[1][1] = C11;
  c[0][1] = c[1][0] = C12;
  c[0][2] = c[2][0] = c[1][2] = c[2][1] = C13;
  c[2][2] = C33;
  // Mandel form stores twice the shear constant; code that reads C44 or C66 back has to halve the
  // entry.
  c[3][3] = c[4][4] = 2 * C44;
  c[5][5] = 2 * C66;
  return c;
}
}  // namespace

// Works on a copy and writes out only on success, so out may be the input itself and keeps its old
// value on failure.
bool InvertMat6(const Mat6& a, Mat6& out) {
  Mat6 m = a;
  Mat6 inv{};
  for (int i = 0; i < 6; ++i) inv[i][i] = 1;
  for (int c = 0; c < 6; ++c) {
    int p = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    // The threshold is absolute, not relative to the size of the matrix, and the negation refuses
    // NaN as well.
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
  // An isotropic solid is the hexagonal case with C66 = mu, where C12 = lambda + 2 mu - 2 mu =
  // lambda.
  return Hexagonal(lambda + 2 * mu, lambda, lambda + 2 * mu, mu, mu);
}

QZ_ElasticDEM::QZ_ElasticDEM() : rng(GetRandomSeed()) {
  // Three aspect ratios and the share of the group in each porosity increment. The two default
  // shares add up to 1, as Run demands.
  groups[0] = {1, 1, 0.6, 0.9};
  groups[1] = {1, 1, 0.1, 0.1};
}

// Only stores the group; the Eshelby tensor does not see it until SelectInclusionGroup copies the
// axes. A group other than 0 or 1 is ignored without an error.
void QZ_ElasticDEM::SetInclusionGroup(int group, float a1, float a2, float a3, float fraction) {
  if (group < 0 || group > 1) return;
  groups[group] = {a1, a2, a3, fraction};
}
void QZ_ElasticDEM::SelectInclusionGroup(int group) {
  if (group < 0 || group > 1) return;
  aspect = {groups[group][0], groups[group][1], groups[group][2]};
}
void QZ_ElasticDEM::SetHostIsotropic(double lambda, double mu) {
  // Kept in step with the host: lambda = mu gives 0.25. The symmetry class is not touched here,
  // nor by the other host setters.
  poisson = lambda / (lambda + mu) / 2;
  C0 = IsotropicMandel(lambda, mu);
}
void QZ_ElasticDEM::SetHostCubic(double a, double b, double c) {
  double T[81];
  QZ_Elastic::CubicStiffness(a, b, c, T);
  // Goes through the full tensor, so the Mandel factors come from the conversion and not from this
  // method.
  C0 = TensorToMandel(T);
}
void QZ_ElasticDEM::SetHostOrthorhombic(double C11, double C12, double C22, double C23, double C13,
                                        double C33, double C44, double C55, double C66) {
  Mat6 c{};
  c[0][0] = C11;
  c[1][1] = C22;
  c[2][2] = C33;
  c[0][1] = c[1][0] = C12;
  c[1][2] = c[2][1] = C23;
  c[0][2] = c[2][0] = C13;
  c[3][3] = 2 * C44;
  c[4][4] = 2 * C55;
  c[5][5] = 2 * C66;
  C0 = c;
}
void QZ_ElasticDEM::SetHostHexagonal(double C11, double C13, double C33, double C44, double C66) {
  C0 = Hexagonal(C11, C13, C33, C44, C66);
}
// A fluid is entered with the three normal constants equal and both shear constants 0, which makes
// C12 the same value too.
void QZ_ElasticDEM::SetInclusionHexagonal(double C11, double C13, double C33, double C44,
                                          double C66) {
  C1 = Hexagonal(C11, C13, C33, C44, C66);
}

int QZ_ElasticDEM::EshelbyTensor(double nu, Mat6& S) {
  S = Mat6{};
  const double* a = aspect.data();
  // nu = 1 would divide by zero below, and the negated comparison rejects NaN axes too.
  if (!(a[0] > 0 && a[1] > 0 && a[2] > 0) || !std::isfinite(nu) || nu >= 1) {
    lastError = "The aspect ratios of the inclusion must be positive.";
    return 0;
  }
  int idx[3] = {0, 1, 2};
  // Sorting by length lets the formulas speak of long, middle and short axis, while the results go
  // back to the original positions through L, M and Sx. The symmetry axis of the spheroid may thus
  // be any of the three.
  std::sort(idx, idx + 3, [&](int x, int y) { return a[x] > a[y]; });
  const int L = idx[0], M = idx[1], Sx = idx[2];
  const double aL = a[L], aM = a[M], aS = a[Sx];
  // Relative tolerance, so the choice of branch does not depend on the scale of the axes. Nearly
  // equal axes must go to a branch that does not divide by their difference.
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
    // Follows from the sum of 4; the J entries below likewise come from the row sums, so just one
    // integral is evaluated directly.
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
    // The long axis is the odd one here, so the integral of the two equal short axes is computed
    // and the long one follows from the sum.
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
  // With nu = 0.25, Q = 0.5 and R = 1/12. A unit sphere then has S1111 = 0.4 + 0.1111 = 0.5111 and
  // S1122 = 0.1333 - 0.1111 = 0.0222.
  const double Q = 0.375 / (1 - nu), R = (1 - 2 * nu) / (8 * (1 - nu));
  double T[3][3];  // S_iijj
  // T is not symmetric for unequal axes: the factor is the squared axis of the second index, so
  // swapping i and j would give a different tensor.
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
    // Doubled for the Mandel form. The sphere above has S1212 = 0.2444 and is stored as 0.4889.
    S[3 + k][3 + k] = 2 * sij;
  }
  return 1;
}

// Dispatches on the integration method and evaluates the tensor for the present C0, so it has to
// be repeated for each step as the host changes.
int QZ_ElasticDEM::EshelbyOfMethod(Mat6& S) {
  switch (method) {
    case 1: {
      if (symmetryClass != 1) {
        lastError = "The analytical Eshelby tensor needs an isotropic host.";
        return 0;
      }
      double K, G;
      IsotropicModuli(K, G);
      // Poisson's ratio is derived anew from the current moduli: K = 40 and G = 30 give 60 / 300 =
      // 0.2.
      return EshelbyTensor((3 * K - 2 * G) / (2 * (3 * K + G)), S);
    }
    case 2:
      if (symmetryClass < 1 || symmetryClass > 3) {
        lastError = "Simpson's rule needs an isotropic, cubic or hexagonal host.";
        return 0;
      }
      if (!EshelbyIntegralTI()) return 0;
      EshelbyFromIntegral(S);
      return 1;
    case 3: return EshelbyMonteCarlo(S);
    default: lastError = "Unknown method of integration."; return 0;
  }
}

// Adds the strain of a dilute share f of inclusions to the host compliance. Binv * D turns the
// applied strain into the equivalent stress-free strain of the inclusion, and C0inv turns stress
// into applied strain.
int QZ_ElasticDEM::UpdateComplianceForm(double f, const Mat6& S) {
  Mat6 D = Sub(C0, C1), B = Sub(C0, Mul(D, S)), Binv, C0inv;
  if (!InvertMat6(B, Binv) || !InvertMat6(C0, C0inv)) {
    lastError = "The medium became singular; the step was refused.";
    return 0;
  }
  Mat6 comp = Mul(Mul(Binv, D), C0inv);
  // comp is read and overwritten entry by entry, which works because no other entry enters the
  // sum. With f = 0 the host compliance comes back.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) comp[i][j] = C0inv[i][j] + f * comp[i][j];
  Mat6 next;
  if (!InvertMat6(comp, next)) {
    lastError = "The medium became singular; the step was refused.";
    return 0;
  }
  // Stored after both inversions have succeeded. C0 is not touched here, so a refused step leaves
  // the host as it was.
  newCompliance = comp;
  newStiffness = next;
  return 1;
}

// The same dilute correction taken off the stiffness. Both forms agree to first order in f but not
// beyond. In scalars with C0 = 10, C1 = 0, S = 0.5 and f = 0.1, this form gives 10 - 2 = 8, while
// the compliance form gives 1 / 0.12 = 8.33.
int QZ_ElasticDEM::UpdateStiffnessForm(double f, const Mat6& S) {
  Mat6 D = Sub(C0, C1), B = Sub(C0, Mul(D, S)), Binv;
  if (!InvertMat6(B, Binv)) {
    lastError = "The medium became singular; the step was refused.";
    return 0;
  }
  Mat6 inc = Mul(Mul(C0, Binv), D), next;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) next[i][j] = C0[i][j] - f * inc[i][j];
  Mat6 comp;
  // Inverted to fill newCompliance and, at the same time, to refuse a stiffness that has become
  // singular.
  if (!InvertMat6(next, comp)) {
    lastError = "The medium became singular; the step was refused.";
    return 0;
  }
  newStiffness = next;
  newCompliance = comp;
  return 1;
}

// One increment: Eshelby tensor for the current host, update by the chosen scheme, check, then
// acceptance. The aspect ratios must have been selected beforehand. f is the share of the present
// medium that is replaced, not the gain in porosity.
int QZ_ElasticDEM::Step(double f) {
  stepFraction = f;
  if (!(f >= 0 && f < 1)) {
    lastError = "The step fraction must be at least 0 and below 1.";
    return 0;
  }
  Mat6 S;
  if (!EshelbyOfMethod(S)) return 0;
  // Scheme 1 is the compliance form; any other value selects the stiffness form.
  if (!(scheme == 1 ? UpdateComplianceForm(f, S) : UpdateStiffnessForm(f, S))) return 0;
  // Comes before the acceptance, so non-finite moduli do not enter the host.
  if (!AllFinite(newStiffness)) {
    lastError = "The step gave non-finite moduli; it was refused.";
    return 0;
  }
  AcceptNewStiffness();
  // A flat or long inclusion makes the updated medium anisotropic even in an isotropic host.
  // Averaging after each step amounts to random orientation and keeps the condition under which
  // the analytic tensor holds.
  if (symmetryClass == 1) {  // the isotropic class stays exactly isotropic
    double K, G;
    IsotropicModuli(K, G);
    SetHostIsotropic(K - 2 * G / 3, G);
  }
  return 1;
}

void QZ_ElasticDEM::IsotropicModuli(double& K, double& G) const {
  // Voigt average of the Mandel form: 9K = sum C_iijj, 15G = ...
  double A = C0[0][0] + C0[1][1] + C0[2][2];
  double B = C0[0][1] + C0[1][2] + C0[0][2];
  // Halved because Mandel entries are twice the shear constants. With lambda 10 and mu 5, A = 60,
  // B = 30 and Cs = 15, so K = 13.33 and G = 5.
  double Cs = (C0[3][3] + C0[4][4] + C0[5][5]) / 2;
  K = (A + 2 * B) / 9;
  G = (A - B + 3 * Cs) / 15;
}

void QZ_ElasticDEM::EffectiveVelocities(double out[5]) const { EffectiveVelocities(nullptr, out); }

// Either pointer may be null to skip that half of the work. out receives the P and S velocities
// along the axis, then the three anisotropy parameters that InitResultTable names "Eps", "Gama"
// and "Delta".
void QZ_ElasticDEM::EffectiveVelocities(double* V, double* out) const {
  if (V) MandelToVoigt(C0, V);
  if (!out) return;
  double C11 = C0[0][0], C13 = C0[0][2], C33 = C0[2][2], C44 = C0[3][3] / 2, C66 = C0[5][5] / 2;
  out[0] = std::sqrt(C33 / density);
  out[1] = std::sqrt(C44 / density);
  out[2] = (C11 - C33) / (2 * C33);
  out[3] = (C66 - C44) / (2 * C44);
  // Needs C33 different from C44. For an isotropic medium both squares are (lambda + mu)^2 and the
  // result is 0.
  out[4] = ((C13 + C44) * (C13 + C44) - (C33 - C44) * (C33 - C44)) / (2 * C33 * (C33 - C44));
}

void QZ_ElasticDEM::InclusionVoigt(double V[36]) const { MandelToVoigt(C1, V); }

const char* QZ_ElasticDEM::MethodName(int m) {
  static const char* const names[3] = {"1: Analytical Solution (isotropic materical)",
                                       "2: Conpound Simpson Rule (isotropic, cubic, hexaglnal)",
                                       "3: Monte Calro Method"};
  return m >= 1 && m <= 3 ? names[m - 1] : "";
}

namespace {
struct DemColumn {
  const char* name;
  const char* unit;
  double low, high;
};
// The order is a contract with AddResultRow, which writes by column number; entries 2 to 10 also
// follow the order of kDemStiffCells.
const DemColumn kDemColumns[20] = {
    {"Porosity", " ", 0.0, 0.5},   {"Density", "g/cm^3", 1.0, 3.0}, {"C11", "GPa", 0.0, 50.},
    {"C12", "GPa", 0.0, 50.},      {"C13", "GPa", 0.0, 50.},        {"C22", "GPa", 0.0, 50.},
    {"C23", "GPa", 0.0, 50.},      {"C33", "GPa", 0.0, 50.},        {"C44", "GPa", 0.0, 50.},
    {"C55", "GPa", 0.0, 50.},      {"C66", "GPa", 0.0, 50.},        {"Vp(0)", "Km/s", 2.0, 7.0},
    {"Vsv(0)", "Km/s", 1.0, 4.0},  {"Vsh(0)", "Km/s", 1.0, 4.0},    {"Vp(90)", "Km/s", 2.0, 7.0},
    {"Vsv(90)", "Km/s", 1.0, 4.0}, {"Vsh(90)", "Km/s", 1.0, 4.0},   {"Eps", " ", 0.0, 0.5},
    {"Gama", " ", 0.0, 0.5},       {"Delta", " ", 0.0, 0.5}};
// The nine stiffness entries of the table, (row, column) of the Voigt form.
constexpr int kDemStiffCells[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2},
                                      {2, 2}, {3, 3}, {4, 4}, {5, 5}};
}  // namespace

const char* QZ_ElasticDEM::ColumnName(int i) {
  return i >= 0 && i < 20 ? kDemColumns[i].name : "Error";
}
const char* QZ_ElasticDEM::ColumnUnit(int i) {
  return i >= 0 && i < 20 ? kDemColumns[i].unit : "Error";
}
double QZ_ElasticDEM::ColumnLow(int i) { return i >= 0 && i < 20 ? kDemColumns[i].low : 0; }
double QZ_ElasticDEM::ColumnHigh(int i) { return i >= 0 && i < 20 ? kDemColumns[i].high : 0; }

// Must run before AddResultRow, which refuses a table whose column count does not match the
// symmetry class.
void QZ_ElasticDEM::InitResultTable(QZ_MultiVarObj& t) const {
  t.Allocate(0, 0);
  // An isotropic medium needs seven columns of moduli and velocities; the other classes get the
  // full set of twenty.
  const int n = symmetryClass == 1 ? 7 : 20;
  if (t.GetColumnCapacity() < n) return;
  QZ_Var1D* v = t.GetVariables();
  if (n == 7) {
    v[0].Set(0, 0.0, 0.5, "Porosity", " ", 1);
    v[1].Set(0, 0, 50, "K", "GPa", 2);
    v[2].Set(0, 0, 50, "G", "GPa", 2);
    v[3].Set(0, 1.0, 3.0, "Density", "g/cm^3", 2);
    v[4].Set(0, 1, 6, "Vp", "km/s", 2);
    v[5].Set(0, 0, 5, "Vs", "km/s", 2);
    v[6].Set(0, 1.5, 2, "(Vp/Vs)", "", 2);
  } else {
    for (int i = 0; i < 20; ++i) {
      const int flag = i == 0 ? 1 : (i == 11 || i == 14 || i == 17) ? 2 : 0;
      v[i].Set(0, ColumnLow(i), ColumnHigh(i), ColumnName(i), ColumnUnit(i), flag);
    }
  }
  t.columnCount = n;
  t.dataRowCount = 0;
  t.header[0] = "by Lunavex::DEM";
  t.headerCount = 1;
}

void QZ_ElasticDEM::AddResultRow(QZ_MultiVarObj& t) const {
  const int n = symmetryClass == 1 ? 7 : 20;
  // A full table drops further rows silently. The column check also catches a symmetry class
  // changed between the two classes of table since InitResultTable.
  if (t.columnCount != n || t.dataRowCount >= t.GetRowCapacity()) return;
  const int r = t.dataRowCount;
  double** c = t.GetColumns();
  double V[36];
  MandelToVoigt(C0, V);
  if (n == 7) {
    double K, G;
    IsotropicModuli(K, G);
    c[0][r] = porosity;
    c[1][r] = K;
    c[2][r] = G;
    c[3][r] = density;
    c[4][r] = std::sqrt((K + 4 * G / 3) / density);
    c[5][r] = std::sqrt(G / density);
    // A medium without shear stiffness gets a ratio of 0 instead of a division by zero.
    c[6][r] = c[5][r] > 0 ? c[4][r] / c[5][r] : 0;
  } else {
    c[0][r] = porosity;
    c[1][r] = density;
    for (int k = 0; k < 9; ++k) c[2 + k][r] = V[6 * kDemStiffCells[k][0] + kDemStiffCells[k][1]];
    double vp, vsv, vsh;
    QZ_Elastic::PhaseVelocitiesTI(V, density, 0, vp, vsv, vsh, nullptr);
    c[11][r] = vp, c[12][r] = vsv, c[13][r] = vsh;
    QZ_Elastic::PhaseVelocitiesTI(V, density, 90, vp, vsv, vsh, nullptr);
    c[14][r] = vp, c[15][r] = vsv, c[16][r] = vsh;
    double out[5];
    EffectiveVelocities(nullptr, out);
    c[17][r] = out[2], c[18][r] = out[3], c[19][r] = out[4];
  }
  // Raised after the cells are written; each variable carries its own count, which has to follow.
  t.dataRowCount = r + 1;
  QZ_Var1D* v = t.GetVariables();
  for (int k = 0; k < n; ++k) v[k].count = r + 1;
  if (r == 0) {  // ranges from zero to the host's values
    // In the wide table the last three columns, the anisotropy parameters, keep their preset
    // ranges, since a host value at or near 0 would collapse the axis. Porosity is skipped in both
    // tables because its first value is 0.
    const int last = n == 7 ? n : n - 3;
    for (int k = 1; k < last; ++k) v[k].SetRange(0, c[k][0]);
  }
}

int QZ_ElasticDEM::LogSettings() const {
  if (!logging) return 0;
  platform::Log(platform::LogLevel::Info,
                "Aspect ratios of inclusion: a1 = %6.4f, a2 = %6.4f, a3 = %6.4f", aspect[0],
                aspect[1], aspect[2]);
  platform::Log(platform::LogLevel::Info, "interval of ratio     = %f", stepFraction);
  platform::Log(platform::LogLevel::Info, "Model of anisotropy   = %s",
                SymmetryName(symmetryClass));
  platform::Log(platform::LogLevel::Info, "Method of integration = %s", MethodName(method));
  return 1;
}

int QZ_ElasticDEM::LogStiffness(const Mat6& C) const {
  if (!logging) return 0;
  platform::Log(platform::LogLevel::Info, "Porocity of EM = %f", porosity);
  double V[36];
  // Converted so that the log shows plain stiffnesses without the Mandel factor on the shear
  // entries.
  MandelToVoigt(C, V);
  for (int i = 0; i < 6; ++i) {
    std::string line;
    for (int j = 0; j < 6; ++j) line += platform::StrFormat("%11.4f ", V[6 * i + j]);
    platform::Log(platform::LogLevel::Info, "%s", line.c_str());
  }
  return 1;
}

// Repeats the whole DEM build from the saved host for each saturation in the range, with the fluid
// mixture of that saturation as the inclusion, and writes one row for the final medium. Stopping
// or a failed step restores the host and leaves an empty table.
int QZ_ElasticDEM::RunDEM(const QZ_RockFluidSet& set, QZ_MultiVarObj& table, double frequency,
                          const char* range, double phiEnd, double t, const Progress& progress) {
  if (!(phiEnd >= 0 && phiEnd < 1)) {
    lastError = "The final porosity must be at least 0 and below 1.";
    return 0;
  }
  if (!(t > 0 && t < 1)) {
    lastError = "The step fraction must be above 0 and below 1.";
    return 0;
  }
  // Each step leaves 1 - t of the solid, so the count is a ratio of logarithms: phiEnd 0.3 and t
  // 0.01 give 35.5, hence 36 steps. log1p keeps the digits for small t.
  const double steps = phiEnd > 0 ? std::log1p(-phiEnd) / std::log1p(-t) : 0;
  if (steps > 1e6) {
    lastError = "More than 1000000 steps: choose fewer steps or a smaller final porosity.";
    return 0;
  }
  // Five columns describe the fluid and density; five more follow for an isotropic medium and
  // eighteen for the others.
  const int nCols = symmetryClass == 1 ? 10 : 23;
  if (table.GetColumnCapacity() < nCols || table.GetRowCapacity() < 1) {
    lastError = "The result table is too small.";
    return 0;
  }
  QZ_Range sw(range ? range : "", table.GetRowCapacity());
  if (sw.count < 1) {
    lastError = platform::StrFormat("No saturation in the range \"%s\".", range ? range : "");
    return 0;
  }
  table.Allocate(0, 0);
  // Taken before the first change to the medium; each return below it goes through RestoreHost.
  SaveHost();
  double** c = table.GetColumns();
  const int nGroupSteps = (groups[0][3] > 1e-5) + (groups[1][3] > 1e-5);
  // At least one unit per row, so a final porosity of 0 does not lead to a division by zero in the
  // progress share.
  const double work = double(sw.count) * std::max(1.0, std::ceil(steps));
  double done = 0;
  LogSettings();
  for (int r = 0; r < sw.count; ++r) {
    const double Sw = sw.GetValue(r);
    const double Kf = EffectiveFluidModulus(set.wetting.K, set.nonWetting.K, set.third.K, Sw,
                                            set.So, set.mixingLaw, set.brieExponent);
    const double Sn = 1 - Sw - set.So;
    const double rhof =
        Sw * set.wetting.density + Sn * set.nonWetting.density + set.So * set.third.density;
    // Pa become GPa. Equal normal constants and no shear describe a fluid with bulk modulus Kf.
    SetInclusionHexagonal(Kf * 1e-9, Kf * 1e-9, Kf * 1e-9, 0, 0);
    inclusionDensity = rhof * 0.001;
    c[0][r] = Sw;
    c[1][r] = 1 - Sw;
    c[2][r] = rhof * 0.001;
    c[3][r] = Kf * 1e-9;
    // Without this the next saturation would start from the porous medium of the previous row.
    RestoreHost();
    if (symmetryClass == 1) {  // the isotropic state follows the restored host
      double K, G;
      IsotropicModuli(K, G);
      SetHostIsotropic(K - 2 * G / 3, G);
    }
    porosity = 0;
    density = hostDensity;
    double remaining = 1;
    // Stops at the first porosity not below phiEnd, so the result may overshoot: t = 0.1 and
    // phiEnd = 0.25 run through 0.1, 0.19 and 0.271.
    while (porosity < phiEnd) {
      for (int g = 0; g < 2; ++g) {
        if (groups[g][3] <= 1e-5) continue;
        SelectInclusionGroup(g);
        // The groups are inserted one after the other, the second into the medium the first has
        // already changed, with t divided by their shares.
        if (!Step(t * groups[g][3])) {
          RestoreHost();
          table.Allocate(0, 0);
          table.columnCount = 0;
          table.dataRowCount = 0;
          return 0;
        }
      }
      remaining *= 1 - t;
      porosity = 1 - remaining;
      // Mixed afresh from host and inclusion density, so no error builds up over the steps.
      density = (1 - porosity) * hostDensity + porosity * inclusionDensity;
      done += 1;
      // Capped at 1 because rounding may cost a step more than estimated. A callback that returns
      // false ends the run.
      if (progress && nGroupSteps > 0 && !progress(std::min(1.0, done / work))) {
        lastError = "Stopped.";
        RestoreHost();
        table.Allocate(0, 0);
        table.columnCount = 0;
        table.dataRowCount = 0;
        return 0;
      }
    }
    LogStiffness(C0);
    c[4][r] = density;
    double V[36], out[5];
    EffectiveVelocities(V, out);
    double vp, vsv, vsh;
    if (symmetryClass == 1) {
      // For an isotropic stiffness C12 is lambda and C44 is mu, so this is K = lambda + 2 mu / 3.
      c[5][r] = V[1] + 2 * V[21] / 3;
      c[6][r] = V[21];
      QZ_Elastic::PhaseVelocitiesTI(V, density, 0, vp, vsv, vsh, nullptr);
      c[7][r] = vp, c[8][r] = vsv, c[9][r] = vsv > 0 ? vp / vsv : 0;
    } else {
      for (int k = 0; k < 9; ++k) c[5 + k][r] = V[6 * kDemStiffCells[k][0] + kDemStiffCells[k][1]];
      QZ_Elastic::PhaseVelocitiesTI(V, density, 0, vp, vsv, vsh, nullptr);
      c[14][r] = vp, c[15][r] = vsv, c[16][r] = vsh;
      QZ_Elastic::PhaseVelocitiesTI(V, density, 90, vp, vsv, vsh, nullptr);
      c[17][r] = vp, c[18][r] = vsv, c[19][r] = vsh;
      c[20][r] = out[2], c[21][r] = out[3], c[22][r] = out[4];
    }
    // Reported per row as well, so the caller can stop even when the loop above made no step, as
    // with phiEnd = 0.
    if (progress && !progress(std::min(1.0, done / work))) {
      lastError = "Stopped.";
      RestoreHost();
      table.Allocate(0, 0);
      table.columnCount = 0;
      table.dataRowCount = 0;
      return 0;
    }
  }
  RestoreHost();
  const int n = sw.count;
  QZ_Var1D* v = table.GetVariables();
  sw.FillVar1D(v[0], "Sw", "", 1);
  v[1].Set(n, 0, 1, "Sn", "", 0);
  v[2].Set(n, 0, 3, "Den", "g/cm^3", 0);
  v[3].SetRounded(n, "K_inc", "GPa", 2);
  v[4].Set(n, 0, 3, "Den", "g/cm^3", 0);
  if (symmetryClass == 1) {
    const char* names[5] = {"K", "G", "Vp", "Vs", "Vp/Vs"};
    const char* units[5] = {"GPa", "GPa", "km/s", "km/s", " "};
    const int flags[5] = {0, 0, 2, 2, 2};
    for (int k = 0; k < 5; ++k) v[5 + k].SetRounded(n, names[k], units[k], flags[k]);
  } else {
    const char* names[18] = {"C11",    "C12",    "C13",    "C22",   "C23",   "C33",
                             "C44",    "C55",    "C66",    "Vp(0)", "Vs(0)", "Vh(0)",
                             "Vp(90)", "Vs(90)", "Vh(90)", "eps",   "gama",  "delt"};
    for (int k = 0; k < 18; ++k) {
      // The names come in the order the cells were written: nine stiffnesses, six velocities,
      // three dimensionless parameters.
      const char* unit = k < 9 ? "GPa" : k < 15 ? "km/s" : " ";
      const int flag = (k == 9 || k == 12 || k == 15) ? 2 : 0;
      v[5 + k].SetRounded(n, names[k], unit, flag);
    }
  }
  table.columnCount = nCols;
  table.dataRowCount = n;
  table.header[0] = platform::StrFormat("f=%f)", frequency);
  table.headerCount = 1;
  return 1;
}

// Builds porosity in nSteps equal increments with the inclusion already set, recording the host
// and then each step if a table is given. RunDEM instead removes a constant share of what is left.
int QZ_ElasticDEM::Run(double finalPorosity, int nSteps, QZ_MultiVarObj* table) {
  if (!(finalPorosity >= 0 && finalPorosity < 1) || nSteps < 1 || nSteps > 1000000) {
    lastError = "The final porosity must be in 0..1 and the number of steps 1 to 1000000.";
    return 0;
  }
  // Each increment is divided by these shares, so a different sum would make the real pore volume
  // depart from the porosity recorded below.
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
    // The inserted share also displaces pores already present, so it must exceed dphi. For 0.3 in
    // three steps f is 0.1, then 0.1 / 0.9 = 0.111, then 0.1 / 0.8 = 0.125. It stays below 1
    // because the final porosity does.
    double f = dphi / (1 - porosity);
    for (int g = 0; g < 2; ++g) {
      if (groups[g][3] <= 1e-5) continue;
      SelectInclusionGroup(g);
      // A failure here keeps the rows written so far and leaves C0 at the last accepted step,
      // unlike RunDEM.
      if (!Step(f * groups[g][3])) {
        platform::Log(platform::LogLevel::Warning, "DEM: %s", lastError.c_str());
        return 0;
      }
    }
    // Computed from the step number instead of by repeated addition, which would gather rounding
    // errors over many steps.
    porosity = (s + 1) * dphi;
    density = (1 - porosity) * hostDensity + porosity * inclusionDensity;
    if (table) AddResultRow(*table);
  }
  return 1;
}
