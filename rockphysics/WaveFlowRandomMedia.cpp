// Continuous random media: the model over a correlation function, its
// Gaussian, exponential and fractal correlations, their plots and families,
// and the model made from a set's lengths.
#include "rockphysics/WaveFlowModels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Cmath.h"
#include "numerics/Rand.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowCommon.h"

// ---------------------------------------------------------------- random media

QZ_ElasticLDM_CRM::QZ_ElasticLDM_CRM(double sc, double len) : shortCut(sc), length(len) {
  name_ = "CRM_";
  for (const char* f : {"%02d:Vp  (Sw,L)", "%02d:Qp  (Sw,L)", "%02d:lgQp(Sw,L)", "%02d:Vs  (Sw,L)",
                        "%02d:Qs  (Sw,L)", "%02d:Vp  (Fr,L)", "%02d:Qp  (Fr,L)", "%02d:lgQp(Fr,L)",
                        "%02d:Vs  (Fr,L)", "%02d:Qs  (Fr,L)"})
    AppendItem(f);
}

// Relative variance of the Biot modulus M over the two fluids, mean(M^2) / mean(M)^2 - 1. With Sw
// = 0.5, M1 = 3 and M2 = 1 the mean is 2 and the result is 5 / 4 - 1 = 0.25. It is zero when one
// fluid fills the rock or both give the same M.
double QZ_ElasticLDM_CRM::ModulusVariance(double Sw) {
  if (!rf_) return 0;
  double M1, H1, M2, H2;
  BiotModuli(*rf_, rf_->wetting.K, M1, H1);
  BiotModuli(*rf_, rf_->nonWetting.K, M2, H2);
  const double m = Sw * M1 + (1 - Sw) * M2;
  return (Sw * M1 * M1 + (1 - Sw) * M2 * M2) / (m * m) - 1;
}

// Complex P modulus at one frequency and saturation. The relaxed modulus HW is raised towards the
// unrelaxed HH by Phi, which a derived class supplies through CorrelationFunction. The return
// value is 0 on every path, so a missing record shows as a cleared result and not as an error
// code.
int QZ_ElasticLDM_CRM::ComputeModel(double f, double Sw, QZ_LDMResult* r, double* vpHill,
                                    double* vpWood) {
  if (!r) return 0;
  r->Clear();
  if (!rf_) return 0;
  const QZ_RockFluidSet& s = *rf_;
  const double w = 2 * kWaveFlowPi * f, phi = s.porosity, Km = s.Ks;
  // g is the Biot-Willis coefficient and L the P modulus of the dry frame; a pore fluid adds g * g
  // * M to L.
  const double g = 1 - s.Kd / Km, L = s.Kd + 4 * s.Gd / 3;
  double M1, H1, M2, H2;
  BiotModuli(s, s.wetting.K, M1, H1);
  BiotModuli(s, s.nonWetting.K, M2, H2);
  const double rs1 = phi * s.wetting.density + (1 - phi) * s.mineralDensity;
  const double rs2 = phi * s.nonWetting.density + (1 - phi) * s.mineralDensity;
  const double rho = Sw * rs1 + (1 - Sw) * rs2;
  const double Mm = Sw * M1 + (1 - Sw) * M2;
  const double eta = Sw * s.wetting.viscosity + (1 - Sw) * s.nonWetting.viscosity;
  const double Hm = g * g * Mm + L, Nm = Mm * L / Hm;
  // The two limits of the medium: HH averages the saturated P moduli harmonically, with no flow
  // between patches, while KW, MW and HW first mix the fluids by Wood's law, with the pressure
  // fully equalised.
  const double HH = 1 / (Sw / H1 + (1 - Sw) / H2);
  const double KW = 1 / (Sw / s.wetting.K + (1 - Sw) / s.nonWetting.K);
  const double MW = 1 / ((g - phi) / Km + phi / KW);
  const double HW = g * g * MW + L;
  if (vpHill) *vpHill = std::sqrt(HH / rho);
  if (vpWood) *vpWood = std::sqrt(HW / rho);
  const double var = (Sw * M1 * M1 + (1 - Sw) * M2 * M2) / (Mm * Mm) - 1;
  // delta is the relative gap between the two limits, and nu weights the second-order term below
  // by the contrast in M. With a single fluid var is zero, so nu is zero too.
  const double nu = g * g * Nm * var / (4 * Hm), delta = (HH - HW) / HW;
  const cplx z = std::sqrt(kWaveFlowI * w * eta / (s.permeability * Nm));
  const cplx Phi = CorrelationFunction(z, s.correlationDistance);
  // Phi = 0 leaves HW and Phi = 1 gives HW * (1 + delta) = HH, whatever nu is, because the two
  // weights add up to one.
  cplx M = HW * (1.0 + delta * ((1 - nu) * Phi + nu * Phi * Phi));
  // A partner model takes the share Sw of the final modulus and this medium the rest. The partner
  // hands its modulus over in v[18] and v[19], so it must fill those slots; density and the two
  // limit velocities stay this model's own.
  if (partner) {
    QZ_LDMResult pr;
    partner->ComputeModel(f, Sw, &pr, nullptr, nullptr);
    M = (1 - Sw) * M + Sw * cplx(pr.v[18], pr.v[19]);
  }
  r->v[1] = std::sqrt(M.real() / rho);
  // z is built on +i, which gives Phi a negative imaginary part, so the minus sign makes the loss
  // positive.
  r->v[5] = -M.imag() / M.real();
  r->v[0] = std::sqrt(s.Gd / rho);
  r->v[17] = rho;
  r->v[18] = M.real();
  r->v[19] = M.imag();
  return 0;
}

int QZ_ElasticLDM_CRM::PlotCorrelation(QZ_MultiVarObj* t, double L) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
  // The law is picked before Allocate, so an unknown kind returns with the table untouched.
  std::unique_ptr<QZ_Rand> d;
  if (kind == 1)
    d = std::make_unique<QZ_Rand_Norm>(0.0, 1.0);
  else if (kind == 2)
    d = std::make_unique<QZ_Rand_Expon>(1.0);
  else if (kind == 3)
    d = std::make_unique<QZ_Rand_Fract>(0.001, rf_->hurst, -1);
  else
    return 0;
  t->Allocate(0, 0);
  double** c = t->GetColumns();
  int n = 0;
  if (L > 0 && std::isfinite(L)) {
    // A hundred steps across -L to L, the right end left out apart from rounding, and cut off when
    // the rows run out. L = 0.5 m gives a step of 0.01 m, plotted from -50 cm; the correlation
    // itself takes the distance in metres.
    const double step = L / 50;
    for (double r = -L; r < L && n < t->GetRowCapacity(); r += step, ++n) {
      c[0][n] = r * 100;
      c[1][n] = d->Correlation(std::fabs(r), rf_->correlationDistance);
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 2;
  t->dataRowCount = n;
  v[0].Set(n, -100 * L, 100 * L, "r", "cm", 1);
  v[1].Set(n, 0, 1, "B(r)", " ", 2);
  t->header[0] = platform::StrFormat("CRM: %s ", name_.c_str());
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM_CRM::PlotHypergeometric(QZ_MultiVarObj* t, double a, double b, double c0,
                                          double x0, double x1) {
  if (!t || t->GetColumnCapacity() < 4 || t->GetRowCapacity() < 201) return 0;
  t->Allocate(0, 0);
  double** c = t->GetColumns();
  for (int k = 0; k <= 200; ++k) {
    // Computed from k rather than by adding steps, so rounding does not build up and both ends are
    // included: x0 = -1 and x1 = 0 give -0.75 at k = 50.
    const double x = x0 + k * (x1 - x0) / 200;
    const cplx h = Hypergeometric2F1(a, b, c0, x);
    c[0][k] = x;
    c[1][k] = h.real();
    c[2][k] = h.imag();
    c[3][k] = std::abs(h);
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 4;
  t->dataRowCount = 201;
  v[0].Set(201, x0, x1, "x", " ", 1);
  v[1].Set(201, -1, 1, "c2F1.re", " ", 2);
  v[2].Set(201, -1, 1, "c2F1.im", " ", 2);
  v[3].Set(201, -1, 1, "c2F1.abs", " ", 2);
  t->header[0] =
      platform::StrFormat("Hypergeometric function: 2F1(a=%f, b=%f, c=%f, (0,x))", a, b, c0);
  t->headerCount = 1;
  return 0;
}

// Draws one curve for each correlation length in sclRange. With vsSw the rows run over saturation
// and fixed is the frequency in Hz; otherwise the rows are frequencies and fixed is Sw.
int QZ_ElasticLDM_CRM::Families(QZ_MultiVarObj* t, bool vsSw, double fixed, const char* rowText,
                                const char* sclRange, int type) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  QZ_Range rows(rowText ? rowText : "", t->GetRowCapacity());
  QZ_Range ls(sclRange ? sclRange : "", t->GetColumnCapacity() - 1);
  const int n = std::max(0, std::min(rows.count, t->GetRowCapacity()));
  const int nl = std::max(0, std::min(ls.count, t->GetColumnCapacity() - 1));
  const double saved = rf_->correlationDistance;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double x = rows.GetValue(i);
    c[0][i] = x;
    for (int k = 1; k <= nl; ++k) {
      // ComputeModel reads the length from the shared record, so the record itself is changed
      // here. The range is in centimetres: 5 becomes 0.05 m. Without the restore after the loop,
      // other users of the record would see the last length.
      rf_->correlationDistance = 0.01 * ls.GetValue(k - 1);
      if (vsSw)
        ComputeModel(fixed, x, &r, nullptr, nullptr);
      else
        ComputeModel(x, fixed, &r, nullptr, nullptr);
      c[k][i] = PlotQuantity(r, type);
    }
  }
  rf_->correlationDistance = saved;
  SetFamilyAxes(t, n, rows, vsSw, ls, nl, "SCL");
  QZ_Var1D* v = t->GetVariables();
  for (int k = 1; k <= nl; ++k) {
    const double p = ls.GetValue(k - 1);
    switch (type) {
      case 0:
        v[k].Set(n, ymin, ymax, platform::StrFormat("Vp1(SCL=%f)", p).c_str(), "m/s", 2);
        break;
      case 1: v[k].Set(n, 0, 0.1, platform::StrFormat("Ap1(SCL=%f)", p).c_str(), " ", 2); break;
      case 2: v[k].Set(n, -4, 0, platform::StrFormat("logAp1(SCL=%f)", p).c_str(), " ", 2); break;
      case 3:
        v[k].Set(n, ymin, ymax, platform::StrFormat("Vsh(SCL=%f)", p).c_str(), "m/s", 2);
        break;
      case 4: v[k].Set(n, -4, 0, platform::StrFormat("logASh(SCL=%f)", p).c_str(), " ", 2); break;
      default: v[k].Set(n, -1, 1, "Out of range", " ", 2); break;
    }
  }
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  t->header[0] =
      vsSw ? platform::StrFormat("LDM:%s, f=%dHz, Vp(Sw=1)=%4.0f", name_.c_str(),
                                 static_cast<int>(fixed), vp1)
           : platform::StrFormat("LDM:%s, Sw=%4.2f, Vp(Sw=1)=%4.0f", name_.c_str(), fixed, vp1);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM_CRM::PlotFamiliesVsSaturation(QZ_MultiVarObj* t, double f, const char* swRange,
                                                const char* sclRange, int type) {
  return Families(t, true, f, swRange, sclRange, type);
}
int QZ_ElasticLDM_CRM::PlotFamiliesVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange,
                                               const char* sclRange, int type) {
  return Families(t, false, Sw, fRange, sclRange, type);
}

QZ_ElasticLDM_CRM_Norm::QZ_ElasticLDM_CRM_Norm(double sc, double len) : QZ_ElasticLDM_CRM(sc, len) {
  name_ += platform::StrFormat("Normal:(SCL=%f)", len);
  kind = 1;
}
// Gaussian case of the interpolation function, with u = -i z a. It goes from 0 at low frequency to
// 1 at high frequency, the two ends ComputeModel needs.
cplx QZ_ElasticLDM_CRM_Norm::CorrelationFunction(cplx z, double a) {
  const cplx u = -kWaveFlowI * z * a;
  // u exp(u^2) erfc(u) loses everything to overflow for large |u|; its
  // asymptotic form 1/sqrt(pi) (1 - 1/(2u^2) + 3/(4u^4)) is used there.
  if (std::abs(u) > 6 && u.real() > 0) {
    // The bracket's 1 cancels the leading term of the asymptotic form, so the series starts at 1 /
    // (2 u^2) and the product tends to 1. At |u| = 6 the first correction, 3 / (2 u^2), is about
    // 0.04.
    const cplx u2 = u * u;
    return 2.0 * u2 * (1.0 / (2.0 * u2) - 3.0 / (4.0 * u2 * u2) + 15.0 / (8.0 * u2 * u2 * u2));
  }
  return 2.0 * u * u *
         (1.0 - std::sqrt(kWaveFlowPi) * u * std::exp(u * u) * (1.0 - QZ_Cmath::Erf(u)));
}

QZ_ElasticLDM_CRM_Expon::QZ_ElasticLDM_CRM_Expon(double sc, double len)
    : QZ_ElasticLDM_CRM(sc, len) {
  name_ += platform::StrFormat("Exponential:(SCL=%f)", len);
  kind = 2;
}
// Exponential case in closed form: with p = -i z a it equals (p / (1 + p))^2, which is 0 for p = 0
// and approaches 1 for large |p|.
cplx QZ_ElasticLDM_CRM_Expon::CorrelationFunction(cplx z, double a) {
  const cplx d = kWaveFlowI * z * a - 1.0;
  return -z * z * a * a / (d * d);
}

QZ_ElasticLDM_CRM_Fract::QZ_ElasticLDM_CRM_Fract(double sc, double len, double h)
    : QZ_ElasticLDM_CRM(sc, len), hurst(h) {
  name_ += platform::StrFormat("Fractal:(SScut=%f, SCL=%f, Hurst exp.=%4.2f)", sc, len, h);
  kind = 3;
  AppendItem("%02d:[V,Q](H)");
  AppendItem("%02d:[V,Q](Sw)|H");
}
cplx QZ_ElasticLDM_CRM_Fract::CorrelationFunction(cplx z, double a) {
  const double nu = hurst;
  // The negated test also catches NaN. Returning zero leaves ComputeModel at its relaxed modulus
  // HW and keeps tgamma(nu) off its pole at 0.
  if (!(nu > 0)) return 0;
  const cplx za2 = z * z * a * a;
  const cplx P =
      std::tgamma(nu + 1.5) * a * a * a /
      (std::tgamma(nu) * std::pow(kWaveFlowPi, 1.5) * std::exp((nu + 1.5) * std::log(1.0 + za2)));
  const cplx F = Hypergeometric2F1(1.0, nu + 1, 0.5, -za2);
  return -(2 * nu * za2 * F + 2 * kWaveFlowPi * kWaveFlowPi * kWaveFlowI * z * z * z * P);
}

// Types 1, 2 and 3 give the Gaussian, exponential and fractal models; another type or a null set
// gives null. The caller owns the returned object. Its name is fixed with the lengths of this
// moment, whereas ComputeModel reads the correlation distance from the record on each call.
QZ_ElasticLDM_CRM* CreateRandomMediumModel(int type, QZ_RockFluidSet* s) {
  if (!s) return nullptr;
  QZ_ElasticLDM_CRM* m = nullptr;
  if (type == 1)
    m = new QZ_ElasticLDM_CRM_Norm(0, s->correlationDistance);
  else if (type == 2)
    m = new QZ_ElasticLDM_CRM_Expon(0, s->correlationDistance);
  else if (type == 3)
    m = new QZ_ElasticLDM_CRM_Fract(s->cutOff, s->correlationDistance, s->hurst);
  if (m) m->SetRockFluid(s);
  return m;
}
