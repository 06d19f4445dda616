// Rock with two immiscible pore fluids: the three-phase continuum model and
// the linear dynamic model with capillary relaxation.
#include <algorithm>
#include <cmath>

#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowModels.h"

using cplx = std::complex<double>;

namespace {
constexpr double kTwoFluidPi = 3.14159265358979323846;
const cplx kI(0.0, 1.0);

// Laguerre's method on a polynomial a[0] + a[1] x + ... + a[m] x^m.
cplx Laguerre(const cplx* a, int m, cplx x) {
  for (int it = 0; it < 200; ++it) {
    cplx b = a[m], d = 0, f = 0;
    // One Horner pass leaves the polynomial's value in b, its first derivative in d and half its
    // second derivative in f; hence the factor 2 in h.
    for (int j = m - 1; j >= 0; --j) {
      f = x * f + d;
      d = x * d + b;
      b = x * b + a[j];
    }
    // An exact root must leave here, since b is a divisor below.
    if (std::abs(b) == 0) return x;
    const cplx g = d / b, g2 = g * g, h = g2 - 2.0 * f / b;
    const cplx sq = std::sqrt(double(m - 1) * (double(m) * h - g2));
    cplx gp = g + sq, gm = g - sq;
    // Taking the larger denominator avoids cancellation and gives the shorter step.
    if (std::abs(gp) < std::abs(gm)) gp = gm;
    // When both denominators vanish, a step of length 1 + |x| whose direction changes with the
    // iteration gets the search moving. For x^3 - 1 started at 0, the first step is 1 and x
    // becomes -1.
    const cplx dx = std::abs(gp) > 0 ? double(m) / gp : std::polar(1.0 + std::abs(x), double(it));
    const cplx x1 = x - dx;
    if (x1 == x) return x;
    x = x1;
    if (std::abs(dx) <= 1e-15 * std::abs(x)) return x;
  }
  // After 200 iterations the latest estimate is returned without any sign that it has not
  // converged.
  return x;
}
}  // namespace

// Takes coefficients in descending order, c[0] x^3 + ... + c[3], and returns the roots by
// increasing magnitude. Returns false for a zero leading coefficient or a non-finite root; in the
// latter case the output array has already been written.
bool CubicRoots(const cplx c[4], cplx roots[3]) {
  if (std::abs(c[0]) == 0) return false;
  // Ascending coefficients, scaled so that the roots are of order one.
  const double scale = std::cbrt(std::abs(c[3] / c[0]));
  // A zero constant term or an overflowing quotient falls back to no scaling.
  const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  cplx a[4] = {c[3] / (c[0] * s * s * s), c[2] / (c[0] * s * s), c[1] / (c[0] * s), 1.0};
  cplx work[4] = {a[0], a[1], a[2], a[3]};
  for (int m = 3; m >= 1; --m) {
    cplx x = Laguerre(work, m, 0.0);
    // The deflated polynomial carries the rounding error of the roots already removed; restarting
    // on the full cubic keeps that error out of this root.
    x = Laguerre(a, 3, x);  // polish on the full polynomial
    roots[3 - m] = x * s;
    // Deflate.
    cplx b = work[m];
    for (int j = m - 1; j >= 0; --j) {
      const cplx t = work[j];
      work[j] = b;
      b = x * b + t;
    }
  }
  // Both models solve for a squared slowness or squared wavenumber, so the smallest root, the
  // fastest wave for weak loss, comes first.
  std::sort(roots, roots + 3, [](cplx p, cplx q) { return std::abs(p) < std::abs(q); });
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(roots[k].real()) || !std::isfinite(roots[k].imag())) return false;
  return true;
}

// ---------------------------------------------------------------- three phases

QZ_ElasticLDM_Triphase::QZ_ElasticLDM_Triphase() {
  name_ = "Triphase";
  AppendItem("%02d:[V,Q](xia)");
  AppendItem("%02d:[V,Q](Sw)|xia");
}

// Stores the shear velocity in v[0], three compressional velocities in v[1..3], the matching 1/Q
// in v[4] and v[5..7], and the density in v[17]. It returns 0 on every path; a failed cubic shows
// as NaN. Needs f nonzero and Sw strictly between 0 and 1, because w, Sw and 1 - Sw are divisors.
// Pc and PcSlope are object state, overwritten on every evaluation.
int QZ_ElasticLDM_Triphase::ComputeModel(double f, double Sw, QZ_LDMResult* r, double* vpHill,
                                         double* vpWood) {
  if (!r) return 0;
  r->Clear();
  if (!rf_) return 0;
  const QZ_RockFluidSet& s = *rf_;
  const double w = 2 * kTwoFluidPi * f, phi = s.porosity, rs = s.mineralDensity, Ks = s.Ks,
               Kb = s.Kd;
  const double mu = s.Gd, kap = s.permeability;
  const double Kw = s.wetting.K, rw = s.wetting.density, ew = s.wetting.viscosity;
  const double Kn = s.nonWetting.K, rn = s.nonWetting.density, en = s.nonWetting.viscosity;
  const double Sn = 1 - Sw, pn = Sn * phi, pw = Sw * phi, ps = 1 - phi;
  const double mn = pn * rn, mw = pw * rw, ms = ps * rs, rbar = mn + mw + ms;
  double vg[4];
  const double vgTriple[3] = {s.vgN, s.vgEta, s.vgChi};
  VanGenuchtenMualem(vgTriple, s.residualWetting, 1 - s.residualNonWetting, Sw, vg);
  // The density times 9.81 turns the capillary head and its slope into pressures.
  Pc = rw * 9.81 * vg[2];
  PcSlope = rw * 9.81 * vg[3];
  // Tortuosity from porosity: phi = 0.2 gives a = 3, so the solid-fluid coupling densities below
  // are negative, -2 mn and -2 mw.
  const double a = (1 / phi + 1) / 2;
  const double rsn = (1 - a) * mn, rsw = (1 - a) * mw, rwn = -0.1 * a * std::sqrt(mn * mw);
  // The drag coefficients carry a minus sign here, which the signs in the expansions below rely
  // on.
  const double bn = -pn * pn * en / (kap * vg[1]), bw = -pw * pw * ew / (kap * vg[0]);
  const double c = ps * Ks - Kb, A = PcSlope * Sn * Sw;
  const double T = Sn * Kn * A + Kn * Kw + Sw * A * Kw, Sig = A + Sw * Kn + Sn * Kw;
  const double D = T * c + Ks * Ks * phi * Sig;
  // Symmetric stiffness matrix, with index 1 for the solid, 2 for the non-wetting and 3 for the
  // wetting fluid.
  const double a11 = 4 * mu / 3 + Ks * (ps * c * T + phi * Ks * Kb * Sig) / D;
  const double a12 = Sn * Kn * phi * c * Ks * (A + Kw) / D;
  const double a13 = Sw * Kw * phi * c * Ks * (Kn + A) / D;
  const double a22 =
      phi * Sn * Sn * Kn * (Ks * Ks * phi * (Kw + A / Sn) + Sw * A * Kw * c / Sn) / D;
  const double a23 = -Sw * Sn * phi * Kn * Kw * (A * c - Ks * Ks * phi) / D;
  const double a33 =
      phi * Sw * Sw * Kw * (Ks * Ks * phi * (Kn + A / Sw) + Sn * A * Kn * c / Sw) / D;
  // Short aliases for the determinant expansion: E, F and ff are coupling densities, I, J and K
  // the phase masses, M and N the drags, and O to V the upper triangle of the stiffness matrix.
  const double ff = rwn, E = rsn, F = rsw, G = E * F, H = rbar, I = mw, J = mn, K = ms, M = bn,
               N = bw, O = a11, P = a12, S = a13, R = a22, U = a23, V = a33;
  const double w2 = w * w;
  // Determinant of the inertia and drag terms. A drag enters as i / w, so terms with one drag are
  // imaginary over w and terms with both are real over w2; the coefficients below follow the same
  // pattern.
  const cplx C3 = (ff * ff - G) * H + E * I * (J + K) + F * J * (I + K) + 2 * ff * I * J -
                  I * J * K + H * M * N / w2 +
                  kI * (M * (I * J + I * K - F * H) + N * (I * J + J * K - E * H)) / w;
  const double reC2 = (I * J - F * J - E * I + G - ff * ff) * O +
                      2 * P * (G - I * (ff + E) - ff * ff) +
                      (I * K - 2 * ff * I - F * (I + K) - ff * ff - E * I + G) * R +
                      2 * S * (G - J * (ff + F) - ff * ff) + 2 * U * (G + ff * K - ff * ff) +
                      (J * K - 2 * ff * J - F * J - ff * ff - E * (J + K) + G) * V -
                      (M * N * O + 2 * M * N * (U + P + S) + M * N * R + M * N * V) / w2;
  const double imC2 = -(O * (J * N + I * M - E * N - F * M) + 2 * P * (M * (I - F) - E * N) +
                        R * ((I + K) * N + M * (I - F) - E * N) + 2 * S * (N * (J - E) - F * M) -
                        2 * U * (F * M + E * N) + V * (N * (J - E) + M * (J + K - F))) /
                      w;
  const double reC1 = -O * R * (I - F) - O * V * (J - E) + R * V * (F + E + 2 * ff - K) +
                      P * P * (I - F) + S * S * (J - E) + U * U * (K - 2 * ff - E - F) +
                      2 * (R * S - P * U) * (ff + F) + 2 * (P * V - S * U) * (ff + E) -
                      2 * ff * (S * U + P * S);
  const double imC1 = (O * (N * R + M * V) - N * P * P - 2 * P * (N * U - M * V) - M * S * S +
                       2 * S * (N * R - M * U) + (M + N) * (R * V - U * U)) /
                      w;
  // Plain determinant of the stiffness matrix, the coefficient of the cubed unknown.
  const double C0 = O * (R * V - U * U) - V * P * P + S * (2 * P * U - R * S);
  const cplx coef[4] = {C0, cplx(reC1, imC1), cplx(reC2, imC2), C3};
  cplx x[3];
  if (CubicRoots(coef, x)) {
    for (int k = 0; k < 3; ++k) {
      // The unknown is the squared complex slowness, and the principal root has a real part that
      // is not negative. A slowness of 4e-4 - 2e-6 i gives 2500 m/s and 1/Q = 0.01.
      const cplx sl = std::sqrt(x[k]);
      r->v[1 + k] = 1 / sl.real();
      r->v[5 + k] = -2 * sl.imag() / sl.real();
    }
  } else {
    for (int k = 0; k < 3; ++k) r->v[1 + k] = r->v[5 + k] = std::nan("");
  }
  const cplx NS = mu * ((mw * mn - bn * bw / w2) + kI * (bw * mn + bn * mw) / w);
  // Squared shear slowness, from the inertia determinant over mu times its fluid part. Without
  // drag and coupling densities C3 is -mw mn ms, and the quotient reduces to ms / mu.
  const cplx ss = std::sqrt(-C3 / NS);
  r->v[0] = 1 / ss.real();
  r->v[4] = -2 * ss.imag() / ss.real();
  r->v[17] = BulkDensityAt(s, static_cast<float>(Sw), 0.0f);
  if (vpHill || vpWood) ComputeHillWoodVelocities(f, Sw, vpHill, vpWood);
  return 0;
}

// ---------------------------------------------------------------- two fluids

QZ_ElasticLDM_TwoFluid::QZ_ElasticLDM_TwoFluid() {
  name_ = "LDM two immiscible fluids";
  AppendItem("%02d:[V,Q](xia)");
  AppendItem("%02d:[V,Q](Sw)|xia");
}

namespace {
using M3 = cplx[3][3];
cplx Det3(const M3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
// Determinant of the matrix whose column j comes from A where bit j of mask is set, else from B.
cplx MixedDet(const M3& A, const M3& B, int mask) {
  M3 m;
  // Bit j selects column j, so mask 5 takes columns 0 and 2 from A and column 1 from B.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = (mask >> j & 1) ? A[i][j] : B[i][j];
  return Det3(m);
}
}  // namespace

// Sw is the mobile fraction here and is rescaled to S before use. Returns 1 with a cleared record
// when the static stiffness check or the cubic fails. The velocity and 1/Q slots match the
// three-phase model, with phase angles added in v[8..16]. Pc, Kcp and Kds are overwritten on the
// object during the evaluation.
int QZ_ElasticLDM_TwoFluid::ComputeModel(double f, double Sw, QZ_LDMResult* r, double* vpHill,
                                         double* vpWood) {
  if (!r) return 0;
  r->Clear();
  if (!rf_) return 0;
  const QZ_RockFluidSet& s = *rf_;
  const double Swr = s.residualWetting, Snr = s.residualNonWetting;
  // Maps 0..1 onto the range between the residual saturations: with residuals 0.021 and 0.1, Sw =
  // 0.5 becomes S = 0.4605.
  const double S = Swr + (1 - Swr - Snr) * Sw, w = 2 * kTwoFluidPi * f, phi = s.porosity;
  const double pw = phi * S, pn = phi * (1 - S);
  const double mw = s.wetting.density * phi * S, mn = s.nonWetting.density * phi * (1 - S);
  double vg[4];
  const double vgTriple[3] = {s.vgN, s.vgEta, s.vgChi};
  VanGenuchtenMualem(vgTriple, Swr, 1 - Snr, S, vg);
  // The floor keeps the drag finite when a fluid is immobile and its relative permeability drops
  // to zero.
  const double krw = std::max(vg[0], 1e-10), krn = std::max(vg[1], 1e-10);
  Pc = s.wetting.density * 9.81 * vg[2];
  // The 1e-6 keeps the divisor nonzero when no non-wetting fluid is left.
  Kcp = phi * Pc / (pw * (pn + 1e-6));
  // Xialf scales the capillary relaxation; at zero, Gam below loses its frequency term.
  Kds = Kcp * pw * pn * Xialf;
  const double bw = pw * pw * s.wetting.viscosity / (s.permeability * krw);
  const double bn = pn * pn * s.nonWetting.viscosity / (s.permeability * krn);
  // Static stiffness must be positive.
  const double d0 = (1 - phi) * s.Kd, d1 = pw * pw * Mww, d2 = pn * pn * Mnn;
  const double o01 = -(1 - phi) * pw * Msw, o02 = -(1 - phi) * pn * Msn, o12 = pw * pn * Mwn;
  const double minor = d0 * d1 - o01 * o01;
  const double det =
      d0 * (d1 * d2 - o12 * o12) - o01 * (o01 * d2 - o12 * o02) + o02 * (o01 * o12 - d1 * o02);
  // The negated comparisons reject NaN as well as negative values, while a zero determinant is
  // accepted.
  if (!(minor >= 0) || !(det >= 0)) return 1;
  const cplx Gam = kI * w * Kds + phi * phi * (Mww - 2 * Mwn + Mnn + Kcp * S * (1 - S));
  const double ds = Msn - Msw, dw = Mwn - Mww, dn = Mnn - Mwn;
  const double dd[3] = {ds, dw, dn};
  const double Mraw[3][3] = {{0, Msw, Msn}, {Msw, Mww, Mwn}, {Msn, Mwn, Mnn}};
  const double wt[3] = {1 - phi, pw, pn};
  M3 A, B;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      A[i][j] = wt[i] * wt[j] * (Mraw[i][j] - dd[i] * dd[j] * phi * phi / Gam);
  // Mraw[0][0] is zero because the frame modulus is weighted by 1 - phi once, not squared like the
  // loop's entries.
  A[0][0] += (1 - phi) * (s.Kd + 4 * s.Gd / 3);
  const double w2 = w * w;
  // Within each row the drag and the added coupling masses cancel when all phases move alike. The
  // zero at [1][2] means the fluids interact through the solid and the stiffness, not by direct
  // drag.
  B[0][0] = w2 * ((1 - phi) * s.mineralDensity + mw + mn) - kI * w * (bw + bn);
  B[0][1] = B[1][0] = -w2 * mw + kI * w * bw;
  B[0][2] = B[2][0] = -w2 * mn + kI * w * bn;
  B[1][2] = B[2][1] = 0;
  B[1][1] = w2 * (pw * s.wetting.density + mw) - kI * w * bw;
  B[2][2] = w2 * (pn * s.nonWetting.density + mn) - kI * w * bn;
  // det(B - z A) = c0 + c1 z + c2 z^2 + c3 z^3.
  const cplx c0 = Det3(B);
  // Single-bit masks take one column from A and two-bit masks take two; the sign alternates with
  // the number of columns taken from -z A.
  const cplx c1 = -(MixedDet(A, B, 1) + MixedDet(A, B, 2) + MixedDet(A, B, 4));
  const cplx c2 = MixedDet(A, B, 3) + MixedDet(A, B, 5) + MixedDet(A, B, 6);
  const cplx c3 = -Det3(A);
  // Reversed, because CubicRoots expects the highest power first.
  const cplx coef[4] = {c3, c2, c1, c0};
  cplx z[3];
  if (!CubicRoots(coef, z)) {
    r->Clear();
    return 1;
  }
  for (int k = 0; k < 3; ++k) {
    const cplx kk = std::sqrt(z[k]);
    r->v[1 + k] = w / kk.real();
    r->v[5 + k] = -2 * kk.imag() / kk.real();
    M3 Mz;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Mz[i][j] = B[i][j] - z[k] * A[i][j];
    // Fixes the solid amplitude at 1 and solves the first two rows for the two fluid amplitudes;
    // the third row is dependent at a root. A zero dt leaves both amplitudes, and so both angles,
    // at zero.
    const cplx dt = Mz[0][1] * Mz[1][2] - Mz[0][2] * Mz[1][1];
    cplx xw = 0, xn = 0;
    if (std::abs(dt) > 0) {
      xw = (-Mz[0][0] * Mz[1][2] + Mz[0][2] * Mz[1][0]) / dt;
      xn = (-Mz[0][1] * Mz[1][0] + Mz[0][0] * Mz[1][1]) / dt;
    }
    r->v[8 + 3 * k] = 1.0;
    r->v[9 + 3 * k] = std::atan2(xw.imag(), xw.real());
    r->v[10 + 3 * k] = std::atan2(xn.imag(), xn.real());
  }
  // The fluids have no shear stiffness, so their two rows are solved for and substituted into the
  // solid's row. This relies on B[1][2] being zero.
  const cplx rhoEff = (B[0][0] - B[0][1] * B[0][1] / B[1][1] - B[0][2] * B[0][2] / B[2][2]) / w2;
  const cplx ks = std::sqrt(w2 * rhoEff / ((1 - phi) * s.Gd));
  r->v[0] = w / ks.real();
  r->v[4] = -2 * ks.imag() / ks.real();
  r->v[17] = BulkDensityAt(s, static_cast<float>(S), 0.0f);
  if (vpHill || vpWood) ComputeHillWoodVelocities(f, S, vpHill, vpWood);
  return 0;
}
