// White's patch models: spherical, layered, self-similar and diffusion
// patches, and their plots against saturation and frequency.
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

namespace {

// x - tanh(x), by its series where the difference cancels.
cplx XMinusTanh(cplx x, cplx tx) {
  // Close to zero x and tanh(x) agree in most digits, so their difference is summed as x^3/3 -
  // 2x^5/15 + ... instead. At x = 0.1 that is 0.000333 - 0.0000013, about 0.000332. tx must be
  // tanh(x).
  if (std::abs(x) > 0.1) return x - tx;
  const cplx x2 = x * x;
  return x * x2 * (1.0 / 3 - x2 * (2.0 / 15 - x2 * (17.0 / 315 - x2 * (62.0 / 2835))));
}

}  // namespace

// ---------------------------------------------------------------- White's patches

QZ_ElasticLDM_White::QZ_ElasticLDM_White() {
  name_ = "SPM";
  for (const char* f : {"%02d:Vp  (Sw,b)", "%02d:Qp  (Sw,b)", "%02d:lgQp(Sw,b)", "%02d:Vs  (Sw,b)",
                        "%02d:Qs  (Sw,b)", "%02d:Vp  (Fr,b)", "%02d:Qp  (Fr,b)", "%02d:lgQp(Fr,b)",
                        "%02d:Vs  (Fr,b)", "%02d:Qs  (Fr,b)", "%02d:V(Sw,fb^2)", "%02d:Q(Sw,fb^2)",
                        "%02d:[V,Q](b)"})
    AppendItem(f);
}

// Dispatches on Variant; another value leaves the cleared result. h and w are optional and take
// the P velocities of the unrelaxed and the relaxed limit.
int QZ_ElasticLDM_White::ComputeModel(double f, double Sw, QZ_LDMResult* r, double* h, double* w) {
  if (!r) return 0;
  r->Clear();
  if (!rf_) return 0;
  switch (Variant) {
    case 0: Spherical(f, Sw, r, h, w); break;
    case 1: Layered(f, Sw, r, h, w); break;
    case 2: SelfSimilar(f, Sw, r, h, w); break;
    case 3: Diffusion(f, Sw, r, h, w); break;
    default: break;
  }
  return 0;
}

// One porous sphere of radius a holding fluid A, inside a shell holding fluid B out to radius b.
// The result starts from the no-flow modulus Kinf and is corrected for the pressure exchange
// across the surface at a, expressed through the impedances ZA and ZB. Needs 0 < a < b.
void QZ_ElasticLDM_White::SphericalCore(const Fluid& A, const Fluid& B, double a, double b,
                                        double f, QZ_LDMResult* r) const {
  const QZ_RockFluidSet& s = *rf_;
  const double Km = s.Ks, Kd = s.Kd, Gd = s.Gd, phi = s.porosity, kap = s.permeability;
  const double al = 1 - Kd / Km;
  const double sA = (a / b) * (a / b) * (a / b), sB = 1 - sA, w = 2 * kWaveFlowPi * f;
  const double rho = phi * (sA * A.rho + sB * B.rho) + (1 - phi) * s.mineralDensity;
  const double KA = GassmannModulus(Kd, Km, A.K, phi), KB = GassmannModulus(Kd, Km, B.K, phi);
  const double N = (3 * KA + 4 * Gd) * KB + 4 * Gd * (KA - KB) * sA;
  // Without contrast, KA = KB = K, N becomes (3K + 4Gd) K and Kinf falls back to K.
  const double Kinf = N / ((3 * KA + 4 * Gd) - 3 * (KA - KB) * sA);
  // Q relates the fluid pressure to the load on a closed region, and q is the wave number of the
  // slow pressure wave. The parameter Ks is the region's saturated bulk modulus here, not the
  // grain modulus s.Ks, which is Km.
  auto side = [&](const Fluid& x, double Ks, double& Q, cplx& q) {
    const double M = 1 / (phi / x.K + (1 - phi) / Km - Kd / (Km * Km));
    Q = al * M / Ks;
    const double KE = M * (1 - x.K * (1 - Ks / Km) * al / (phi * Ks * (1 - x.K / Km)));
    q = std::sqrt(kWaveFlowI * w * x.eta / (kap * KE));
  };
  double QA, QB;
  cplx qA, qB;
  side(A, KA, QA, qA);
  side(B, KB, QB, qB);
  // The patch impedances in their hyperbolic form: the exponential form
  // cancels to nothing at low frequency (its denominator is of order (qa)^3)
  // and overflows at high frequency.
  const cplx x = qA * a, tx = std::tanh(x);
  const cplx ZA = (A.eta / kap) * a * tx / XMinusTanh(x, tx);
  const cplx ya = qB * a, yb = qB * b, d = qB * (b - a), td = std::tanh(d);
  const cplx ZB = (B.eta / kap) * a * (yb - td) / (ya * yb * td + XMinusTanh(d, td));
  const double RA = (KA - Kd) / al * (3 * KB + 4 * Gd) / N;
  const double RB = (KB - Kd) / al * (3 * KA + 4 * Gd) / N;
  // The contrast enters both factors, so equal fluids make W zero and leave K = Kinf without loss.
  const double W = 3 * a * a * (RA - RB) * (QB - QA) / (b * b * b);
  const cplx K = Kinf / (1.0 - Kinf * W / (kWaveFlowI * w * (ZA + ZB)));
  // The wave numbers use +i w; the conjugate turns the imaginary part to the sign that v[5] = -Im
  // / Re expects, the one the random media models also store in v[19].
  const cplx H = std::conj(K + 4 * Gd / 3);
  r->v[1] = std::sqrt(H.real() / rho);
  r->v[5] = -H.imag() / H.real();
  r->v[0] = std::sqrt(Gd / rho);
  r->v[17] = rho;
  r->v[18] = H.real();
  r->v[19] = H.imag();
}

void QZ_ElasticLDM_White::Spherical(double f, double Sw, QZ_LDMResult* r, double* h, double* w) {
  const QZ_RockFluidSet& s = *rf_;
  const Fluid f1{s.wetting.K, s.wetting.density, s.wetting.viscosity};
  const Fluid f2{s.nonWetting.K, s.nonWetting.density, s.nonWetting.viscosity};
  // S is the saturation of whichever fluid fills the shell, so the centre has the volume fraction
  // 1 - S. With the non-wetting fluid inside and Sw = 0.875, a = b * cbrt(0.125) = b / 2; with
  // InnerFluid1 the same Sw gives S = 0.125 and a = 0.956 b.
  double S = InnerFluid1 ? 1 - Sw : Sw;
  // Keeps a off 0 and off b, where the impedances would divide by zero.
  S = std::clamp(S, 1e-10, 0.9999999999);
  const double b = s.shellRadius, a = b * std::cbrt(1 - S);
  if (InnerFluid1)
    SphericalCore(f1, f2, a, b, f, r);
  else
    SphericalCore(f2, f1, a, b, f, r);
  // The squirt model takes the share Sw of the modulus and the patches the rest. Density stays
  // that of the patches, and v[4] comes from the squirt result.
  if (SquirtModel) {
    QZ_LDMResult q;
    SquirtModel->ComputeModel(f, Sw, &q, nullptr, nullptr);
    const cplx H = Sw * cplx(q.v[18], q.v[19]) + (1 - Sw) * cplx(r->v[18], r->v[19]);
    const double rho = r->v[17];
    r->v[1] = std::sqrt(H.real() / rho);
    r->v[5] = -H.imag() / H.real();
    r->v[0] = std::sqrt(s.Gd / rho);
    r->v[4] = q.v[4];
    r->v[18] = H.real();
    r->v[19] = H.imag();
  }
  if (h || w) ComputeHillWoodVelocities(f, Sw, h, w);
}

// Alternating flat layers of the two fluids with period shellRadius, S1 and S2 being their shares
// of the thickness. The compliance 1 / H is the layers' harmonic average plus a term for flow
// across the interfaces.
void QZ_ElasticLDM_White::Layered(double f, double Sw, QZ_LDMResult* r, double* href,
                                  double* wref) const {
  const QZ_RockFluidSet& s = *rf_;
  const double S1 = std::clamp(Sw, 1e-10, 0.9999999999), S2 = 1 - S1;
  const double al = 1 - s.Kd / s.Ks, Md = s.Kd + 4 * s.Gd / 3, kap = s.permeability;
  const double hh = s.shellRadius, w = 2 * kWaveFlowPi * f;
  double M[2], H[2], rr[2];
  cplx Z[2];
  const QZ_FluidPhase* fl[2] = {&s.wetting, &s.nonWetting};
  const double Sx[2] = {S1, S2};
  for (int i = 0; i < 2; ++i) {
    BiotModuli(s, fl[i]->K, M[i], H[i]);
    const double D = kap * M[i] * Md / (fl[i]->viscosity * H[i]);
    rr[i] = al * M[i] / H[i];
    // Half the layer's thickness counts, since by symmetry no fluid crosses its middle.
    const cplx arg = std::sqrt(kWaveFlowI * w / D) * Sx[i] * hh / 2.0;
    Z[i] = std::sqrt(D) * (fl[i]->viscosity / kap) / std::tan(arg);
  }
  // Enters squared, so the order of the layers does not matter, and equal pressure responses leave
  // a real modulus with no loss.
  const double dr = rr[0] - rr[1];
  const cplx invH =
      S1 / H[0] + S2 / H[1] + (2.0 / (std::sqrt(kWaveFlowI * w) * hh)) * dr * dr / (Z[0] + Z[1]);
  const cplx Hc = 1.0 / invH;
  const double rho = S1 * (s.porosity * s.wetting.density + (1 - s.porosity) * s.mineralDensity) +
                     S2 * (s.porosity * s.nonWetting.density + (1 - s.porosity) * s.mineralDensity);
  r->v[1] = std::sqrt(Hc.real() / rho);
  r->v[5] = -Hc.imag() / Hc.real();
  r->v[0] = std::sqrt(s.Gd / rho);
  r->v[17] = rho;
  const double Hinf = 1 / (S1 / H[0] + S2 / H[1]);
  // Zero-frequency limit of invH: for small arguments 1 / tan(arg) becomes 1 / arg, the powers of
  // w cancel, and each Z leaves M * Md / (H * S). In this form no division by w is needed.
  const double invH0 = 1 / Hinf + dr * dr / (M[0] * Md / (H[0] * S1) + M[1] * Md / (H[1] * S2));
  if (href) *href = std::sqrt(Hinf / rho);
  if (wref) *wref = std::sqrt(1 / invH0 / rho);
}

// Patches repeated over growing scales, from b0 until b reaches b1. Below full saturation, b1 <=
// b0 means that the loop does not run and r stays as ComputeModel cleared it.
void QZ_ElasticLDM_White::SelfSimilar(double f, double Sw, QZ_LDMResult* r, double* h,
                                      double* w) const {
  const QZ_RockFluidSet& s = *rf_;
  const Fluid f1{s.wetting.K, s.wetting.density, s.wetting.viscosity};
  const Fluid f2{s.nonWetting.K, s.nonWetting.density, s.nonWetting.viscosity};
  if (Sw >= 1 && b1 > b0) {
    // Full saturation has no patches: Gassmann's rock with fluid 1.
    double K = 0, rho = 0, vp = 0, vs = 0;
    ComputeFullSaturation1(&K, &rho, &vp, &vs);
    r->v[1] = vp, r->v[0] = vs, r->v[5] = 0, r->v[17] = rho;
    r->v[18] = vp * vp * rho, r->v[19] = 0;
    if (h || w) ComputeHillWoodVelocities(f, 1.0, h, w);
    return;
  }
  double a = b0 * std::cbrt(1 - std::max(Sw, 0.0)), b = b0;
  if (!(b0 < a)) {
    // At most a few thousand scales: the ratio b / a is at least 1 + 1e-12
    // only in theory, so the loop is bounded as well.
    for (int k = 0; b1 > b && k < 100000; ++k) {
      SphericalCore(f2, f1, a, b, f, r);
      if (b <= a) break;
      // Grows both radii by the same factor and so keeps a / b, hence the saturation: 0.5 and 1
      // become 1 and 2, then 2 and 4.
      const double nb = b * b / a;
      a = b;
      b = nb;
    }
  }
  if (h || w) ComputeHillWoodVelocities(f, Sw, h, w);
}

void QZ_ElasticLDM_White::Diffusion(double f, double Sw, QZ_LDMResult* r, double* h,
                                    double* w) const {
  // Concentric spheres: fluid 2 fills the inner sphere of radius a (the
  // fraction 1 - S), fluid 1 the shell out to b. Under a uniform shear
  // modulus the radial equilibrium keeps Md e - alpha p one constant C over
  // the whole sphere, so the shell's pressure diffuses (D = Dm) between its
  // undrained value and the inner sphere's pressure p2: p = pu + (p2 - pu) g,
  // g(a) = 1, g'(b) = 0, whose shell average is E below. The inner sphere's
  // fluid balance gives p2, the mean strain the modulus:
  //   Md / H = 1 - S (1 - E) alpha^2 M1 / H1
  //              - alpha^2 (1 - S + S E)^2 / ((1 - S) H2 / M2 + S E H1 / M1),
  // Gassmann-Wood as E -> 1 (low frequency), Gassmann-Hill as E -> 0.
  const QZ_RockFluidSet& s = *rf_;
  const double Dm = HydraulicDiffusivity(s);
  // S = 1 is allowed here: a is 0, E stays 0, inner is 0, and H = Md / (1 - al^2 M1 / H1), which
  // is H1 when H1 = Md + al^2 M1.
  const double S = std::clamp(Sw, 1e-10, 1.0);
  const double b = s.shellRadius, a = b * std::cbrt(1 - S), om = 2 * kWaveFlowPi * f;
  cplx E = 0.0;
  if (a > 0 && om > 0) {
    const cplx q = std::sqrt(kWaveFlowI * om / Dm);
    const cplx T = std::tanh(q * (b - a));
    // Close to 1 when the pressure has time to spread through the shell within a period, close to
    // 0 when the change stays near the surface at a.
    E = 3.0 * a / ((kWaveFlowI * om / Dm) * (b * b * b - a * a * a)) *
        (1.0 - q * a * (1.0 - q * b * T) / (q * b - T));
  } else if (a > 0) {
    E = 1.0;  // no frequency: drained to the inner pressure
  }
  const double al = 1 - s.Kd / s.Ks, Md = s.Kd + 4 * s.Gd / 3;
  double M1, H1, M2, H2;
  BiotModuli(s, s.wetting.K, M1, H1);
  BiotModuli(s, s.nonWetting.K, M2, H2);
  const cplx open = 1.0 - S + S * E;
  // At S = 1 the denominator would be 0 because E is 0 as well, hence the separate case.
  const cplx inner =
      S < 1 ? al * al * open * open / ((1 - S) * H2 / M2 + S * E * H1 / M1) : cplx(0.0);
  const cplx H = Md / (1.0 - S * (1.0 - E) * al * al * M1 / H1 - inner);
  const double rho = ((1 - S) * s.nonWetting.density + S * s.wetting.density) * s.porosity +
                     (1 - s.porosity) * s.mineralDensity;
  r->v[1] = std::sqrt(H.real() / rho);
  // The diffusion carries exp(+i w t): +Im H / Re H is the attenuation.
  r->v[5] = H.imag() / H.real();
  r->v[0] = std::sqrt(s.Gd / rho);
  r->v[17] = rho;
  if (h || w) ComputeHillWoodVelocities(f, S, h, w);
}

// Runs twice over the same saturations: columns 0 to 10 with fluid 2 in the centre, then 11 to 14,
// labelled with ~, with fluid 1 there. Spherical is the variant that reads InnerFluid1; for the
// others the second pass repeats the first.
int QZ_ElasticLDM_White::PlotVsSaturation(QZ_MultiVarObj* t, double f, const char* swRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 15 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range range(swRange ? swRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  double vp1, vs1;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, &vs1);
  const bool saved = InnerFluid1;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int pass = 0; pass < 2; ++pass) {
    InnerFluid1 = pass == 1;
    for (int i = 0; i < n; ++i) {
      const double Sw = range.GetValue(i);
      ComputeModel(f, Sw, &r, nullptr, nullptr);
      // Attenuation per metre, pi f / (Q V): 100 Hz, 1/Q = 0.05 and 3000 m/s give about 0.0052.
      const double alf = f * kWaveFlowPi * r.v[5] / r.v[1];
      if (pass == 0) {
        c[0][i] = Sw;
        c[1][i] = 1 - Sw;
        c[2][i] = r.v[17];
        c[3][i] = r.v[0];
        c[4][i] = 100 * (r.v[0] - vs1) / vs1;
        c[5][i] = r.v[4];
        c[6][i] = r.v[1];
        c[7][i] = 100 * (r.v[1] - vp1) / vp1;
        c[8][i] = r.v[5];
        c[9][i] = alf;
        c[10][i] = r.v[1] / r.v[0];
      } else {
        c[11][i] = r.v[1];
        c[12][i] = 100 * (r.v[1] - vp1) / vp1;
        c[13][i] = r.v[5];
        c[14][i] = alf;
      }
    }
  }
  // The flag belongs to the model and steers later calls, so it goes back to its former value.
  InnerFluid1 = saved;
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 15;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "Sw", "", 1);
  v[1].Set(n, 0, 1, "Sn", "", 0);
  v[2].Set(n, 0, 2500, "kg/m^3", "", 0);
  v[3].SetRounded(n, "Vs", "m/s", 0);
  v[4].Set(n, 0, 10, "dVs/Vs(1)", "%", 0);
  v[5].Set(n, 0, 0.1, "1/Qs", "", 2);
  v[6].SetRounded(n, "Vp", "m/s", 2);
  v[7].Set(n, -20, 0, "dVp/Vp(1)", "%", 0);
  v[8].Set(n, 0, 0.1, "1/Qp", "", 2);
  v[9].Set(n, 0, 20, "Alf_p", "", 0);
  v[10].Set(n, 1.5, 2, "Vp/Vs", "", 2);
  v[11].SetRounded(n, "~Vp", "m/s", 2);
  v[12].Set(n, -20, 0, "~dVp/Vp(1)", "%", 0);
  v[13].Set(n, 0, 0.1, "~1/Qp", "", 2);
  v[14].Set(n, 0, 20, "~Alf_p", "", 0);
  const double bcm = 100 * rf_->shellRadius;
  t->header[0] = platform::StrFormat("LDM:%s, fb^2=%7.0f (f=%7.0f, b=%fcm)", name_.c_str(),
                                     f * bcm * bcm, f, bcm);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM_White::PlotVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 9 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range range(fRange ? fRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  const QZ_RockFluidSet& s = *rf_;
  const double bcm = 100 * s.shellRadius;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double f = range.GetValue(i);
    // Reset on each row, so a variant that writes no limits plots zero instead of the previous
    // row's values.
    double h = 0, w = 0;
    ComputeModel(f, Sw, &r, &h, &w);
    c[0][i] = f;
    c[1][i] = std::log10(f * bcm * bcm);
    // With b in centimetres, 1 Hz and 10 cm give log10(100) = 2. The frequency must be positive
    // for a finite value.
    c[2][i] = r.v[5];
    c[3][i] = Log10Floor(r.v[5]);
    c[4][i] = r.v[1];
    c[5][i] = h;
    c[6][i] = w;
    for (int k = 0; k < 2; ++k) {
      // Column 7 takes the Reuss fluid mix and column 8 the Voigt mix, each put through Gassmann's
      // relation. The density comes from r, so this has to follow ComputeModel.
      const double Kf = k == 0 ? ReussModulus(s.wetting.K, s.nonWetting.K, Sw)
                               : VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
      const double K = GassmannModulus(s.Kd, s.Ks, Kf, s.porosity);
      c[7 + k][i] = std::sqrt((K + 1.3333 * s.Gd) / r.v[17]);
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 9;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "Freq", "Hz", 1);
  v[1].Set(n, -3, 7, "log(fb^2)", "cm^2s", 2);
  v[2].Set(n, 0, 0.1, "Ap1", "1/m", 2);
  v[3].Set(n, -8, 0, "log(Ap1)", "1/m", 0);
  v[4].Set(n, ymin, ymax, "Vp1", "m/s", 2);
  v[5].Set(n, ymin, ymax, "Vp_hill", "m/s", 2);
  v[6].Set(n, ymin, ymax, "Vp_wood", "m/s", 2);
  v[7].Set(n, ymin, ymax, "Vp_Reuss", "m/s", 2);
  v[8].Set(n, ymin, ymax, "Vp_Voit", "m/s", 2);
  t->header[0] = platform::StrFormat("LDM:%s, Sw=%4.2f, b=%fcm", name_.c_str(), Sw, bcm);
  t->headerCount = 1;
  return 0;
}
