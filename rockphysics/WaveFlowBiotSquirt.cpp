// Biot, squirt and combined Biot-squirt (BISQ) flow: the model and its
// variants, their plots against frequency and squirt-flow length, and the
// Bessel ratio of the squirt term.
#include "rockphysics/WaveFlowModels.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowCommon.h"

// Gives 2 J1(z) / (z J0(z)), which tends to 1 at small z and to 0 for large z off the real axis.
// The squirt terms use it as the share of fluid stiffness lost to flow.
cplx BesselJ1J0Ratio(cplx z) {
  const double az = std::abs(z);
  // Covers z = 0, which the other branches and the final quotient would divide by.
  if (az < 1e-6) return 1.0 - z * z / 8.0;
  cplx ratio;  // J1 / J0
  if (az > 200) {
    // Hankel's expansion, the ratio formed through tan so that large
    // imaginary parts do not overflow.
    const cplx t = std::tan(z - kWaveFlowPi / 4), z2 = z * z;
    const cplx z3 = z2 * z, z4 = z2 * z2;
    const cplx P0 = 1.0 - 9.0 / (128.0 * z2) + 11025.0 / (98304.0 * z4);
    const cplx P1 = 1.0 + 15.0 / (128.0 * z2) - 14175.0 / (98304.0 * z4);
    const cplx Q0 = -1.0 / (8.0 * z) + 75.0 / (1024.0 * z3);
    const cplx Q1 = 3.0 / (8.0 * z) - 105.0 / (1024.0 * z3);
    // J1 is P1 sin + Q1 cos and J0 is P0 cos - Q0 sin of the shifted argument; dividing both by
    // the cosine leaves just the tangent.
    ratio = (P1 * t + Q1) / (P0 - Q0 * t);
  } else {
    // Backward continued fraction r_n = J_n / J_{n-1} = 1 / (2n / z - r_{n+1}).
    const int N = static_cast<int>(az) + 60;
    cplx r = 0;
    for (int n = N; n >= 1; --n) {
      cplx d = 2.0 * n / z - r;
      // Replaces a vanishing denominator so that the recurrence can continue.
      if (std::abs(d) < 1e-300) d = 1e-300;
      r = 1.0 / d;
    }
    ratio = r;
  }
  return 2.0 * ratio / z;
}

// ---------------------------------------------------------------- Biot and squirt flow

namespace {
// Inputs shared by the variants, all SI: r1 and r2 are the solid and fluid mass per bulk volume,
// ra the coupling density, wc the characteristic angular frequency, and F the pore-fluid stiffness
// including grain compressibility.
struct BisqCommon {
  double Km, rhos, Kd, Gd, phi, kappa, Kf, rhof, etaf, g, M, r1, r2, ra, wc, F, rho, w;
};
BisqCommon Common(const QZ_RockFluidSet& s, double alpha, double f, double Sw) {
  BisqCommon c{};
  const QZ_MixedFluid m = MixFluids(s, Sw);
  c.Km = s.Ks, c.rhos = s.mineralDensity, c.Kd = s.Kd, c.Gd = s.Gd, c.phi = s.porosity;
  c.kappa = s.permeability, c.Kf = m.K, c.rhof = m.density, c.etaf = m.viscosity;
  c.w = 2 * kWaveFlowPi * f;
  c.g = 1 - c.Kd / c.Km;
  c.M = c.Kd + 4 * c.Gd / 3;
  c.r1 = (1 - c.phi) * c.rhos;
  c.r2 = c.phi * c.rhof;
  // A tortuosity of 1 gives no coupling mass; 2 with phi = 0.2 and fluid density 1000 gives 200.
  c.ra = -(1 - alpha) * c.phi * c.rhof;
  // Viscous drag outweighs fluid inertia well below this frequency. Water with phi = 0.24 and
  // permeability 1e-14 gives 2.4e7 rad/s.
  c.wc = c.etaf * c.phi / (c.kappa * c.rhof);
  c.F = 1 / (1 / c.Kf + (c.g - c.phi) / (c.phi * c.Km));
  c.rho = (1 - c.phi) * c.rhos + c.phi * c.rhof;
  return c;
}
void StoreModulus(const BisqCommon& c, cplx Mc, QZ_LDMResult* r) {
  r->v[1] = std::sqrt(Mc.real() / c.rho);
  // Velocity comes from the real part of the modulus alone, and a negative imaginary part counts
  // as loss. Shear uses the dry modulus, so its 1/Q is stored as 0.
  r->v[5] = -Mc.imag() / Mc.real();
  r->v[0] = std::sqrt(c.Gd / c.rho);
  r->v[4] = 0;
  r->v[17] = c.rho;
  r->v[18] = Mc.real();
  r->v[19] = Mc.imag();
}
// The Biot-type quadratic with the (squirt) fluid modulus Fs.
cplx BiotQuadratic(const BisqCommon& c, cplx Fs, double Sw) {
  const cplx E = 1.0 + c.ra / c.r2 + kWaveFlowI * c.wc / c.w;
  const cplx A = Fs * c.M * c.phi / (c.r2 * c.r2);
  const cplx B =
      (Fs * (2 * c.g - c.phi * (1 + c.r1 / c.r2)) - (c.M + Sw * Fs * c.g * c.g / c.phi) * E) / c.r2;
  const cplx C = c.r1 / c.r2 + (1 + c.r1 / c.r2) * (c.ra / c.r2 + kWaveFlowI * c.wc / c.w);
  // Solves A Y^2 + B Y + C = 0 for Y = density / modulus. For real A = 1, B = -5, C = 4 this sign
  // picks Y = 1 rather than 4: the smaller Y, hence the stiffer, faster wave.
  const cplx Y = -0.5 * (B + std::sqrt(B * B - 4.0 * A * C)) / A;
  return c.rho / Y;
}
}  // namespace

QZ_ElasticLDM_BISQ::QZ_ElasticLDM_BISQ() {
  name_ = "BISQ";
  AppendItem("%02d:[V,Q](R)");
}

int QZ_ElasticLDM_BISQ::ComputeModel(double f, double Sw, QZ_LDMResult* r, double* h, double* w) {
  return ComputeVariant(variant, f, Sw, r, h, w);
}

// Evaluates variant v without touching the variant member, so a plot can run through all five. An
// unknown number returns 1 with the record left cleared, though the Hill and Wood outputs are
// still computed if requested. Needs f nonzero, since wc / w is used.
int QZ_ElasticLDM_BISQ::ComputeVariant(int v, double f, double Sw, QZ_LDMResult* r, double* h,
                                       double* w) {
  if (!rf_ || !r) return 0;
  const QZ_RockFluidSet& s = *rf_;
  const BisqCommon c = Common(s, tortuosity, f, Sw);
  // Every point starts from a cleared record, so that no field of an earlier
  // point (or of another variant) is shown.
  r->Clear();
  int status = 0;
  switch (v) {
    case 0: StoreModulus(c, BiotQuadratic(c, c.F, Sw), r); break;
    case 1: {
      // The 0.01 keeps the effective length above zero in a rock without wetting fluid: at Sw = 0
      // it is R / 10.
      const double Rp = R * std::sqrt(Sw + 0.01);
      const cplx z = Rp * std::sqrt(kWaveFlowI * c.w * c.etaf * c.phi / (c.kappa * c.F));
      // At low frequency z goes to 0, the Bessel ratio to 1 and Fsq to 0, so the modulus falls
      // back to that of the dry frame.
      const cplx Fsq = c.F * (1.0 - BesselJ1J0Ratio(z));
      StoreModulus(c, c.M + Sw * Fsq * c.g * c.g / c.phi, r);
      break;
    }
    case 2: {
      const double Rp = R * std::sqrt(Sw + 0.01);
      const cplx E = 1.0 + c.ra / c.r2 + kWaveFlowI * c.wc / c.w;
      // Unlike the pure squirt case, the argument includes fluid inertia and coupling mass through
      // E.
      const cplx z = Rp * c.w * std::sqrt(c.rhof * E / c.F);
      const cplx Fsq = c.F * (1.0 - BesselJ1J0Ratio(z));
      StoreModulus(c, BiotQuadratic(c, Fsq, Sw), r);
      break;
    }
    case 3: {
      const double ge = (2 * c.phi + c.g) / 3;
      // Relative fluid motion. At low frequency D goes to 0 and rhoe equals the bulk density;
      // without coupling mass it goes to -1 at high frequency and the fluid's inertia drops out.
      // Mx is real, so the loss comes from rhoe alone.
      const cplx D = -1.0 / (1.0 + c.ra / (c.rhof * c.phi) + kWaveFlowI * c.wc / c.w);
      const double Mx = c.M + Sw * c.F * ge * ge / c.phi;
      const cplx rhoe = (1 - c.phi) * c.rhos + c.phi * c.rhof * (1.0 + D);
      const cplx Y = rhoe / Mx;
      StoreModulus(c, c.rho / Y, r);
      break;
    }
    case 4: {
      const double Ku = s.Ku;
      // Frame modulus at low frequency: Km = 35, Ku = 8 and Kd = 6 GPa give about 14.2 GPa.
      const double Kur = 1 / (1 / c.Km - 1 / Ku + 1 / c.Kd);
      const double Q = c.Km / (c.g - c.phi);
      const double invF = 1 / c.Kf + 1 / (c.phi * Q);
      const double lam = -1 / ((c.phi * c.Kd * invF / (c.g * c.g) + 1) * c.g);
      const double beta = 1 - Kur / c.Km;
      const double Rp = R * std::sqrt(c.etaf / s.wetting.viscosity);
      const cplx z = Rp * std::sqrt(kWaveFlowI * c.w);
      const cplx S = BesselJ1J0Ratio(z);
      // As S goes from 1 to 0 with rising frequency, Kn rises from Kur to the grain modulus, since
      // beta * Km equals Km - Kur.
      const cplx Kn = Kur + beta * c.Km * (1.0 - S);
      const cplx K1 = Kn / (1.0 + beta * S * lam);
      const cplx Kx = 1.0 / (1.0 / K1 + 1 / Ku - 1 / c.Km);
      const cplx Ksat = Kx / (1.0 + (1.0 - Kx / K1) * lam);
      const cplx invKd2 = 1.0 / Kn + 1 / Ku - 1 / c.Km;
      // Shear takes 4/15 of the change in dry bulk compliance. At low frequency invKd2 reduces to
      // 1 / Kd, so Gsat returns to the dry shear modulus.
      const cplx Gsat = 1.0 / (1 / c.Gd - (4.0 / 15) * (1 / c.Kd - invKd2));
      const cplx P = Ksat + 4.0 * Gsat / 3.0;
      // Written out instead of calling StoreModulus because this variant has a complex shear
      // modulus and so a shear loss.
      r->v[1] = std::sqrt(P.real() / c.rho);
      r->v[5] = -P.imag() / P.real();
      r->v[0] = std::sqrt(Gsat.real() / c.rho);
      r->v[4] = -Gsat.imag() / Gsat.real();
      r->v[17] = c.rho;
      r->v[18] = P.real();
      r->v[19] = P.imag();
      break;
    }
    default: status = 1; break;  // no such variant
  }
  if (h || w) ComputeHillWoodVelocities(f, Sw, h, w);
  return status;
}

void QZ_ElasticLDM_BISQ::PlotVariantsVsFrequency(QZ_MultiVarObj* t, const char* fRange, int shear) {
  // Eleven columns hold the frequency and a velocity and attenuation pair for five variants.
  if (!t || !rf_ || t->GetColumnCapacity() < 11 || t->GetRowCapacity() < 1) return;
  t->Allocate(0, 0);
  const double Sw = rf_->Sw;
  QZ_Range range(fRange ? fRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double f = range.GetValue(i);
    c[0][i] = f;
    for (int v = 0; v < 5; ++v) {
      r.Clear();
      ComputeVariant(v, f, Sw, &r, nullptr, nullptr);
      // Variant v fills columns 2v + 1 and 2v + 2, so the last one lands in 9 and 10.
      c[2 * v + 1][i] = shear ? r.v[0] : r.v[1];
      c[2 * v + 2][i] = shear ? r.v[4] : r.v[5];
    }
  }
  // The order must follow the case numbers in ComputeVariant, because the columns are labelled by
  // index.
  static const char* kNames[5] = {"Biot", "Squirt", "BISQ", "BISQ_RF", "BISQ_XS"};
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 11;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "Freq", "Hz", 1);
  for (int k = 0; k < 5; ++k) {
    v[2 * k + 1].Set(n, ymin, ymax,
                     platform::StrFormat(shear ? "Vs_%s" : "Vp_%s", kNames[k]).c_str(), "m/s", 2);
    v[2 * k + 2].Set(n, 0, 0.1, platform::StrFormat(shear ? "As_%s" : "Ap_%s", kNames[k]).c_str(),
                     " ", 2);
  }
  t->header[0] = "LDM:" + name_;
  t->headerCount = 1;
}

void QZ_ElasticLDM_BISQ::PlotVsSquirtLength(QZ_MultiVarObj* t, int, double f, const char* rRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 5 || t->GetRowCapacity() < 1) return;
  t->Allocate(0, 0);
  const int cap = std::min(t->GetColumnCapacity() - 1, t->GetRowCapacity());
  QZ_Range range(rRange ? rRange : "", cap);
  const int n = std::max(0, std::min(range.count, cap));
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  // ComputeModel reads the length from the member R, so the sweep overwrites it and must put the
  // old value back afterwards.
  const double saved = R;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    R = range.GetValue(i);
    r.Clear();
    // Uses whichever variant is currently selected, so the same sweep serves all of them.
    ComputeModel(f, rf_->Sw, &r, nullptr, nullptr);
    c[0][i] = R;
    c[1][i] = r.v[1];
    c[2][i] = r.v[5];
    c[3][i] = r.v[0];
    c[4][i] = r.v[4];
  }
  R = saved;
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 5;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "R", "m", 1);
  v[1].Set(n, ymin, ymax, "Vp", "m/s", 2);
  v[2].Set(n, 0, 0.1, "1/Qp", " ", 2);
  v[3].Set(n, ymin, ymax, "Vs", "", 2);
  v[4].Set(n, 0, 0.1, "1/Qs", "", 2);
  t->header[0] = "LDM:" + name_;
  t->headerCount = 1;
}
