// Wave-induced-flow models of partly saturated rock.
#include "rockphysics/WaveFlowModels.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Cmath.h"
#include "numerics/Rand.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"

using cplx = std::complex<double>;

namespace {
constexpr double kWaveFlowPi = 3.14159265358979323846;
const cplx kWaveFlowI(0.0, 1.0);

// Rows of a range text, never more than the table holds.
int RangeRows(QZ_Range& r, QZ_MultiVarObj*, int limit) {
  return std::max(0, std::min(r.count, limit));
}

double Log10Floor(double v) { return std::log10(std::max(v, 1e-5)); }

// x - tanh(x), by its series where the difference cancels.
cplx XMinusTanh(cplx x, cplx tx) {
  if (std::abs(x) > 0.1) return x - tx;
  const cplx x2 = x * x;
  return x * x2 * (1.0 / 3 - x2 * (2.0 / 15 - x2 * (17.0 / 315 - x2 * (62.0 / 2835))));
}

// Biot modulus and saturated P modulus of the frame with a fluid of modulus Kf.
void BiotModuli(const QZ_RockFluidSet& s, double Kf, double& M, double& H) {
  const double g = 1 - s.Kd / s.Ks, L = s.Kd + 4 * s.Gd / 3;
  M = 1 / ((g - s.porosity) / s.Ks + s.porosity / Kf);
  H = g * g * M + L;
}
// Axes of a family table: saturation or frequency rows (first column), one
// column per family member of the position variable `name` (cm).
void SetFamilyAxes(QZ_MultiVarObj* t, int n, const QZ_Range& rows, bool vsSw,
                   const QZ_Range& family, int members, const char* name) {
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = members + 1;
  t->dataRowCount = n;
  if (vsSw)
    v[0].Set(n, rows.start, rows.end, "Sw", "", 0);
  else
    v[0].Set(n, rows.start, rows.end, "f", "Hz", 0);
  t->positionValues.assign(static_cast<size_t>(members) + 1, 0.0);
  for (int k = 0; k < members; ++k) t->positionValues[k + 1] = family.GetValue(k);
  t->positionVar.name = name;
  t->positionVar.unit = "cm";
  t->positionVar.SetPlotXY(0);
}
}  // namespace

void QZ_LDMResult::Clear() { std::fill(std::begin(v), std::end(v), 0.0); }

cplx BesselJ1J0Ratio(cplx z) {
  const double az = std::abs(z);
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
    ratio = (P1 * t + Q1) / (P0 - Q0 * t);
  } else {
    // Backward continued fraction r_n = J_n / J_{n-1} = 1 / (2n / z - r_{n+1}).
    const int N = static_cast<int>(az) + 60;
    cplx r = 0;
    for (int n = N; n >= 1; --n) {
      cplx d = 2.0 * n / z - r;
      if (std::abs(d) < 1e-300) d = 1e-300;
      r = 1.0 / d;
    }
    ratio = r;
  }
  return 2.0 * ratio / z;
}

// ---------------------------------------------------------------- base

QZ_ElasticLDM::QZ_ElasticLDM() {
  items_ = {"00:[V,Q](Sw)",   "01:[V,Q](f)", "02:Vp(Sw,f)", "03:Qp(Sw,f)",
            "04:logQp(Sw,f)", "05:Vs(Sw,f)", "06:Qs(Sw,f)"};
  count_ = 7;
}

void QZ_ElasticLDM::AppendItem(const char* format) {
  if (count_ >= 32) return;
  items_.push_back(platform::StrFormat(format, count_));
  ++count_;
}

std::string QZ_ElasticLDM::GetPlotMenuText() const {
  std::string s;
  for (int i = 0; i < count_; ++i) s += items_[i] + "\n";
  return s;
}

int QZ_ElasticLDM::ComputeModel(double, double, QZ_LDMResult* r, double*, double*) {
  if (r) r->Clear();
  return 0;
}

void QZ_ElasticLDM::FullSaturation(int which, double* ksat, double* rho, double* vp,
                                   double* vs) const {
  double k = 0, d = 0, p = 0, q = 0;
  if (rf_) {
    const QZ_FluidPhase& f = which == 1 ? rf_->wetting : rf_->nonWetting;
    k = GassmannModulus(rf_->Kd, rf_->Ks, f.K, rf_->porosity);
    d = (1 - rf_->porosity) * rf_->mineralDensity + rf_->porosity * f.density;
    p = std::sqrt((1.3333 * rf_->Gd + k) / d);
    q = std::sqrt(rf_->Gd / d);
  }
  if (ksat) *ksat = k;
  if (rho) *rho = d;
  if (vp) *vp = p;
  if (vs) *vs = q;
}
void QZ_ElasticLDM::ComputeFullSaturation1(double* k, double* rho, double* vp, double* vs) const {
  FullSaturation(1, k, rho, vp, vs);
}
void QZ_ElasticLDM::ComputeFullSaturation2(double* k, double* rho, double* vp, double* vs) const {
  FullSaturation(2, k, rho, vp, vs);
}

void QZ_ElasticLDM::ComputeHillWoodVelocities(double, double Sw, double* vpHill,
                                              double* vpWood) const {
  if (!rf_) return;
  const QZ_RockFluidSet& s = *rf_;
  const double g = 1 - s.Kd / s.Ks, L = s.Kd + 4 * s.Gd / 3, phi = s.porosity;
  double M1, H1, M2, H2;
  BiotModuli(s, s.wetting.K, M1, H1);
  BiotModuli(s, s.nonWetting.K, M2, H2);
  const double rho = Sw * (phi * s.wetting.density + (1 - phi) * s.mineralDensity) +
                     (1 - Sw) * (phi * s.nonWetting.density + (1 - phi) * s.mineralDensity);
  if (vpHill) *vpHill = std::sqrt(1 / (Sw / H1 + (1 - Sw) / H2) / rho);
  if (vpWood) {
    const double KW = 1 / (Sw / s.wetting.K + (1 - Sw) / s.nonWetting.K);
    const double MW = 1 / ((g - phi) / s.Ks + phi / KW);
    *vpWood = std::sqrt((g * g * MW + L) / rho);
  }
}

void QZ_ElasticLDM::VelocityAxis(float& ymin, float& ymax) const {
  double vp1 = 0, vp2 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  ComputeFullSaturation2(nullptr, nullptr, &vp2, nullptr);
  ymax = static_cast<float>(std::ceil(vp1 * 0.01) * 100 + 100);
  ymin = static_cast<float>(std::floor(vp2 * 0.01) * 100 - 100);
  if (!std::isfinite(ymax) || !std::isfinite(ymin) || ymin >= ymax) ymin = 0, ymax = 1;
}

int QZ_ElasticLDM::PlotVsSaturation(QZ_MultiVarObj* t, double f, const char* swRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 13 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range range(swRange ? swRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  double vp1, vs1;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, &vs1);
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  QZ_LDMResult r;
  double** c = t->GetColumns();
  const QZ_RockFluidSet& s = *rf_;
  for (int i = 0; i < n; ++i) {
    const double Sw = range.GetValue(i);
    double h = 0, w = 0;
    ComputeModel(f, Sw, &r, &h, &w);
    const double KV = VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
    const double ks = GassmannModulus(s.Kd, s.Ks, KV, s.porosity);
    c[0][i] = Sw;
    c[1][i] = 1 - Sw;
    c[2][i] = r.v[17];
    c[3][i] = r.v[0];
    c[4][i] = (r.v[0] - vs1) * 100 / vs1;
    c[5][i] = r.v[4];
    c[6][i] = r.v[1];
    c[7][i] = (r.v[1] - vp1) * 100 / vp1;
    c[8][i] = r.v[5];
    c[9][i] = r.v[1] / r.v[0];
    c[10][i] = h;
    c[11][i] = w;
    c[12][i] = std::sqrt((1.3333 * s.Gd + ks) / r.v[17]);
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 13;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "Sw", "", 1);
  v[1].Set(n, 0, 1, "Sg", "", 0);
  v[2].Set(n, 0, 2500, "Density", "kg/m^3", 0);
  v[3].Set(n, 0.5 * ymin, 0.75 * ymax, "Vs", "m/s", 2);
  v[4].Set(n, 0, 10, "dVs/Vs(1)", "%", 0);
  v[5].Set(n, 0, 0.1, "Ash", "", 2);
  v[6].Set(n, ymin, ymax, "Vp", "m/s", 2);
  v[7].Set(n, -20, 0, "dVp/Vp(1)", "%", 0);
  v[8].Set(n, 0, 0.1, "Ap", "", 2);
  v[9].Set(n, 1.5, 2, "Vp/Vs", "", 2);
  v[10].Set(n, ymin, ymax, "Vp_Hill", "m/s", 2);
  v[11].Set(n, ymin, ymax, "Vp_Reuss(Wood)", "m/s", 2);
  v[12].Set(n, ymin, ymax, "Vp_Voight", "m/s", 2);
  t->header[0] = platform::StrFormat("LDM:%s, Frq=%7.0f, ", name_.c_str(), f);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM::PlotVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 8 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range range(fRange ? fRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  QZ_LDMResult r;
  double** c = t->GetColumns();
  const QZ_RockFluidSet& s = *rf_;
  const double KV = VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
  const double ks = GassmannModulus(s.Kd, s.Ks, KV, s.porosity);
  for (int i = 0; i < n; ++i) {
    const double f = range.GetValue(i);
    double h = 0, w = 0;
    ComputeModel(f, Sw, &r, &h, &w);
    c[0][i] = f;
    c[1][i] = r.v[1];
    c[2][i] = r.v[5];
    c[3][i] = r.v[0];
    c[4][i] = r.v[4];
    c[5][i] = h;
    c[6][i] = w;
    c[7][i] = std::sqrt((1.3333 * s.Gd + ks) / r.v[17]);
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 8;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "Freq", "Hz", 1);
  v[1].Set(n, ymin, ymax, "Vp1", "m/s", 2);
  v[2].Set(n, 0, 0.1, "Ap1", "1/m", 2);
  v[3].Set(n, ymin / 2, ymax / 1.5, "Vsh", "m/s", 2);
  v[4].Set(n, 0, 0.1, "Ash", "1/m", 2);
  v[5].Set(n, ymin, ymax, "Vp_Hill", "m/s", 2);
  v[6].Set(n, ymin, ymax, "Vp_Wood", "m/s", 2);
  v[7].Set(n, ymin, ymax, "Vp_Voight", "m/s", 2);
  t->header[0] = platform::StrFormat("%s: Sw=%4.2f", name_.c_str(), Sw);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM::PlotFamilies(QZ_MultiVarObj* t, const char* swRange, const char* fRange,
                                int type) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range rows(swRange ? swRange : "", t->GetRowCapacity());
  QZ_Range cols(fRange ? fRange : "", t->GetColumnCapacity() - 1);
  const int n = RangeRows(rows, t, t->GetRowCapacity());
  const int m = std::max(0, std::min(cols.count, t->GetColumnCapacity() - 1));
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double Sw = rows.GetValue(i);
    c[0][i] = Sw;
    for (int k = 1; k <= m; ++k) {
      ComputeModel(cols.GetValue(k - 1), Sw, &r, nullptr, nullptr);
      double val = 0;
      switch (type) {
        case 0: val = r.v[1]; break;
        case 1: val = r.v[5]; break;
        case 2: val = Log10Floor(r.v[5]); break;
        case 3: val = r.v[0]; break;
        case 4: val = Log10Floor(r.v[4]); break;
        default: break;
      }
      c[k][i] = val;
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = m + 1;
  t->dataRowCount = n;
  v[0].Set(n, rows.start, rows.end, "Sw", "", 1);
  t->positionValues.assign(static_cast<size_t>(m) + 1, 0.0);
  for (int k = 0; k < m; ++k) t->positionValues[k + 1] = cols.GetValue(k);
  t->positionVar.name = "Freq";
  t->positionVar.unit = "Hz";
  t->positionVar.SetPlotXY(0);
  for (int k = 1; k <= m; ++k) {
    const double f = cols.GetValue(k - 1);
    switch (type) {
      case 0: v[k].Set(n, ymin, ymax, platform::StrFormat("Vp1(f=%f)", f).c_str(), "m/s", 2); break;
      case 1: v[k].Set(n, 0, 0.1, platform::StrFormat("Ap1(f=%f)", f).c_str(), " ", 2); break;
      case 2: v[k].Set(n, -5, 0, platform::StrFormat("logAp1(f=%f)", f).c_str(), " ", 2); break;
      case 3: v[k].Set(n, ymin, ymax, platform::StrFormat("Vsh(f=%f)", f).c_str(), "m/s", 2); break;
      case 4: v[k].Set(n, -5, 0, platform::StrFormat("logASh(f=%f)", f).c_str(), " ", 2); break;
      default: v[k].Set(n, -1, 1, "Out of range", " ", 2); break;
    }
  }
  t->header[0] = name_;
  t->headerCount = 1;
  return 0;
}

// ---------------------------------------------------------------- patch-size plots

namespace {
double KindValue(const QZ_LDMResult& r, int kind) {
  switch (kind) {
    case 0: return r.v[1];
    case 1: return r.v[5];
    case 2: return Log10Floor(r.v[5]);
    case 3: return r.v[0];
    case 4: return Log10Floor(r.v[4]);
    default: return 0;
  }
}
void KindColumn(QZ_Var1D& v, int n, int kind, double p, float ymin, float ymax) {
  switch (kind) {
    case 0: v.Set(n, ymin, ymax, platform::StrFormat("Vp1(b=%f)", p).c_str(), "m/s", 2); break;
    case 1: v.Set(n, 0, 0.1, platform::StrFormat("Ap1(b=%f)", p).c_str(), " ", 2); break;
    case 2: v.Set(n, -5, 0, platform::StrFormat("logAp1(b=%f)", p).c_str(), " ", 2); break;
    case 3: v.Set(n, ymin, ymax, platform::StrFormat("Vsh(b=%f)", p).c_str(), "m/s", 2); break;
    case 4: v.Set(n, -5, 0, platform::StrFormat("logASh(b=%f)", p).c_str(), " ", 2); break;
    default: v.Set(n, -1, 1, "Out of range", " ", 2); break;
  }
}
}  // namespace

int QZ_ElasticLDM::PlotVsPatchSize(QZ_MultiVarObj* t, double Sw, double f, const char* bRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 6 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range range(bRange ? bRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  const double saved = rf_->shellRadius;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double p = range.GetValue(i);
    rf_->shellRadius = 0.01 * p;
    ComputeModel(f, Sw, &r, nullptr, nullptr);
    c[0][i] = p;
    c[1][i] = std::log10(f * p * p);
    c[2][i] = r.v[1];
    c[3][i] = r.v[5];
    c[4][i] = Log10Floor(r.v[5]);
    c[5][i] = r.v[0];
  }
  rf_->shellRadius = saved;
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 6;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "b", "cm", 1);
  v[1].Set(n, -3, 5, "log(fb^2)", "Hz x cm^2", 0);
  v[2].Set(n, ymin, ymax, "Vp", "m/s", 2);
  v[3].Set(n, 0, 0.1, "Ap", " ", 2);
  v[4].Set(n, -4, 0, "logAp", " ", 2);
  v[5].Set(n, ymin, ymax, "Va", "m/s", 2);
  t->header[0] = platform::StrFormat("LDM:%s, Sw=%4.2f, f=%f", name_.c_str(), Sw, f);
  t->headerCount = 1;
  return 0;
}

namespace {
// Shared body of the two patch-family plots.
int PatchFamilies(QZ_ElasticLDM& m, QZ_RockFluidSet& s, QZ_MultiVarObj* t, bool vsSw, double fixed,
                  const char* rowText, const char* bRange, int kind, float ymin, float ymax) {
  t->Allocate(0, 0);
  QZ_Range rows(rowText ? rowText : "", t->GetRowCapacity());
  QZ_Range bs(bRange ? bRange : "", t->GetColumnCapacity() - 1);
  const int n = std::max(0, std::min(rows.count, t->GetRowCapacity()));
  const int nb = std::max(0, std::min(bs.count, t->GetColumnCapacity() - 1));
  const double saved = s.shellRadius;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double x = rows.GetValue(i);
    c[0][i] = x;
    for (int k = 1; k <= nb; ++k) {
      s.shellRadius = 0.01 * bs.GetValue(k - 1);
      if (vsSw)
        m.ComputeModel(fixed, x, &r, nullptr, nullptr);
      else
        m.ComputeModel(x, fixed, &r, nullptr, nullptr);
      c[k][i] = KindValue(r, kind);
    }
  }
  s.shellRadius = saved;
  SetFamilyAxes(t, n, rows, vsSw, bs, nb, "b");
  QZ_Var1D* v = t->GetVariables();
  for (int k = 1; k <= nb; ++k) KindColumn(v[k], n, kind, bs.GetValue(k - 1), ymin, ymax);
  return n;
}
}  // namespace

int QZ_ElasticLDM::PlotPatchFamiliesVsSw(QZ_MultiVarObj* t, double f, const char* swRange,
                                         const char* bRange, int kind) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  PatchFamilies(*this, *rf_, t, true, f, swRange, bRange, kind, ymin, ymax);
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  t->header[0] = platform::StrFormat("LDM:%s, f=%dHz, Vp(Sw=1)=%4.0f", name_.c_str(),
                                     static_cast<int>(f), vp1);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM::PlotPatchFamiliesVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange,
                                                const char* bRange, int kind) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  PatchFamilies(*this, *rf_, t, false, Sw, fRange, bRange, kind, ymin, ymax);
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  t->header[0] = platform::StrFormat("LDM:%s, Sw=%4.2f, Vp(Sw=1)=%4.0f", name_.c_str(), Sw, vp1);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM::PlotAttenuationFamilies(QZ_MultiVarObj* t, const char* swRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 8 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range rows(swRange ? swRange : "", t->GetRowCapacity());
  const int n = RangeRows(rows, t, t->GetRowCapacity());
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double Sw = rows.GetValue(i);
    c[0][i] = Sw;
    c[1][i] = 1 - Sw;
    for (int k = 0; k < 6; ++k) {
      ComputeModel(std::pow(10.0, 3.0 + 0.5 * k), Sw, &r, nullptr, nullptr);
      c[2 + k][i] = r.v[5];
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 8;
  t->dataRowCount = n;
  v[0].Set(n, rows.start, rows.end, "Sw", "", 0);
  v[1].Set(n, 0, 1, "Sg", "", 0);
  for (int k = 0; k < 6; ++k)
    v[2 + k].Set(n, 0, 0.1, platform::StrFormat("Ap(%3.1f)", 3.0 + 0.5 * k).c_str(), "", 2);
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  t->header[0] = platform::StrFormat("LDM:%s, fb^2, Hz*cm^2, Vp(Sw=1)=%4.0f", name_.c_str(), vp1);
  t->headerCount = 1;
  return 0;
}

int QZ_ElasticLDM::PlotVelocityChangeFamilies(QZ_MultiVarObj* t, const char* swRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 10 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range rows(swRange ? swRange : "", t->GetRowCapacity());
  const int n = RangeRows(rows, t, t->GetRowCapacity());
  const QZ_RockFluidSet& s = *rf_;
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    const double Sw = rows.GetValue(i);
    const double rho = (1 - s.porosity) * s.mineralDensity +
                       s.porosity * (Sw * s.wetting.density + (1 - Sw) * s.nonWetting.density);
    c[0][i] = Sw;
    c[1][i] = 1 - Sw;
    for (int k = 0; k < 2; ++k) {
      const double Kf = k == 0 ? ReussModulus(s.wetting.K, s.nonWetting.K, Sw)
                               : VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
      const double ks = GassmannModulus(s.Kd, s.Ks, Kf, s.porosity);
      c[2 + k][i] = 100 * (std::sqrt((1.3333 * s.Gd + ks) / rho) - vp1) / vp1;
    }
    for (int k = 0; k < 6; ++k) {
      ComputeModel(std::pow(10.0, 3.0 + 0.5 * k), Sw, &r, nullptr, nullptr);
      c[4 + k][i] = 100 * (r.v[1] - vp1) / vp1;
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 10;
  t->dataRowCount = n;
  v[0].Set(n, rows.start, rows.end, "Sw", "", 0);
  v[1].Set(n, 0, 1, "Sg", "", 0);
  v[2].Set(n, -20, 0, "Reuss", "%", 2);
  v[3].Set(n, -20, 0, "Voit", "%", 2);
  for (int k = 0; k < 6; ++k)
    v[4 + k].Set(n, -20, 0, platform::StrFormat("dV(%3.1f)", 3.0 + 0.5 * k).c_str(), "%", 2);
  t->header[0] = platform::StrFormat("LDM:%s, fb^2, Hz*cm^2, Vp(Sw=1)=%4.0f", name_.c_str(), vp1);
  t->headerCount = 1;
  return 0;
}

// ---------------------------------------------------------------- Biot and squirt flow

namespace {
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
  c.ra = -(1 - alpha) * c.phi * c.rhof;
  c.wc = c.etaf * c.phi / (c.kappa * c.rhof);
  c.F = 1 / (1 / c.Kf + (c.g - c.phi) / (c.phi * c.Km));
  c.rho = (1 - c.phi) * c.rhos + c.phi * c.rhof;
  return c;
}
void StoreModulus(const BisqCommon& c, cplx Mc, QZ_LDMResult* r) {
  r->v[1] = std::sqrt(Mc.real() / c.rho);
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
      const double Rp = R * std::sqrt(Sw + 0.01);
      const cplx z = Rp * std::sqrt(kWaveFlowI * c.w * c.etaf * c.phi / (c.kappa * c.F));
      const cplx Fsq = c.F * (1.0 - BesselJ1J0Ratio(z));
      StoreModulus(c, c.M + Sw * Fsq * c.g * c.g / c.phi, r);
      break;
    }
    case 2: {
      const double Rp = R * std::sqrt(Sw + 0.01);
      const cplx E = 1.0 + c.ra / c.r2 + kWaveFlowI * c.wc / c.w;
      const cplx z = Rp * c.w * std::sqrt(c.rhof * E / c.F);
      const cplx Fsq = c.F * (1.0 - BesselJ1J0Ratio(z));
      StoreModulus(c, BiotQuadratic(c, Fsq, Sw), r);
      break;
    }
    case 3: {
      const double ge = (2 * c.phi + c.g) / 3;
      const cplx D = -1.0 / (1.0 + c.ra / (c.rhof * c.phi) + kWaveFlowI * c.wc / c.w);
      const double Mx = c.M + Sw * c.F * ge * ge / c.phi;
      const cplx rhoe = (1 - c.phi) * c.rhos + c.phi * c.rhof * (1.0 + D);
      const cplx Y = rhoe / Mx;
      StoreModulus(c, c.rho / Y, r);
      break;
    }
    case 4: {
      const double Ku = s.Ku;
      const double Kur = 1 / (1 / c.Km - 1 / Ku + 1 / c.Kd);
      const double Q = c.Km / (c.g - c.phi);
      const double invF = 1 / c.Kf + 1 / (c.phi * Q);
      const double lam = -1 / ((c.phi * c.Kd * invF / (c.g * c.g) + 1) * c.g);
      const double beta = 1 - Kur / c.Km;
      const double Rp = R * std::sqrt(c.etaf / s.wetting.viscosity);
      const cplx z = Rp * std::sqrt(kWaveFlowI * c.w);
      const cplx S = BesselJ1J0Ratio(z);
      const cplx Kn = Kur + beta * c.Km * (1.0 - S);
      const cplx K1 = Kn / (1.0 + beta * S * lam);
      const cplx Kx = 1.0 / (1.0 / K1 + 1 / Ku - 1 / c.Km);
      const cplx Ksat = Kx / (1.0 + (1.0 - Kx / K1) * lam);
      const cplx invKd2 = 1.0 / Kn + 1 / Ku - 1 / c.Km;
      const cplx Gsat = 1.0 / (1 / c.Gd - (4.0 / 15) * (1 / c.Kd - invKd2));
      const cplx P = Ksat + 4.0 * Gsat / 3.0;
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
      c[2 * v + 1][i] = shear ? r.v[0] : r.v[1];
      c[2 * v + 2][i] = shear ? r.v[4] : r.v[5];
    }
  }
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
  const double saved = R;
  QZ_LDMResult r;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    R = range.GetValue(i);
    r.Clear();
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

// ---------------------------------------------------------------- random media

QZ_ElasticLDM_CRM::QZ_ElasticLDM_CRM(double sc, double len) : shortCut(sc), length(len) {
  name_ = "CRM_";
  for (const char* f : {"%02d:Vp  (Sw,L)", "%02d:Qp  (Sw,L)", "%02d:lgQp(Sw,L)", "%02d:Vs  (Sw,L)",
                        "%02d:Qs  (Sw,L)", "%02d:Vp  (Fr,L)", "%02d:Qp  (Fr,L)", "%02d:lgQp(Fr,L)",
                        "%02d:Vs  (Fr,L)", "%02d:Qs  (Fr,L)"})
    AppendItem(f);
}

double QZ_ElasticLDM_CRM::ModulusVariance(double Sw) {
  if (!rf_) return 0;
  double M1, H1, M2, H2;
  BiotModuli(*rf_, rf_->wetting.K, M1, H1);
  BiotModuli(*rf_, rf_->nonWetting.K, M2, H2);
  const double m = Sw * M1 + (1 - Sw) * M2;
  return (Sw * M1 * M1 + (1 - Sw) * M2 * M2) / (m * m) - 1;
}

int QZ_ElasticLDM_CRM::ComputeModel(double f, double Sw, QZ_LDMResult* r, double* vpHill,
                                    double* vpWood) {
  if (!r) return 0;
  r->Clear();
  if (!rf_) return 0;
  const QZ_RockFluidSet& s = *rf_;
  const double w = 2 * kWaveFlowPi * f, phi = s.porosity, Km = s.Ks;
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
  const double HH = 1 / (Sw / H1 + (1 - Sw) / H2);
  const double KW = 1 / (Sw / s.wetting.K + (1 - Sw) / s.nonWetting.K);
  const double MW = 1 / ((g - phi) / Km + phi / KW);
  const double HW = g * g * MW + L;
  if (vpHill) *vpHill = std::sqrt(HH / rho);
  if (vpWood) *vpWood = std::sqrt(HW / rho);
  const double var = (Sw * M1 * M1 + (1 - Sw) * M2 * M2) / (Mm * Mm) - 1;
  const double nu = g * g * Nm * var / (4 * Hm), delta = (HH - HW) / HW;
  const cplx z = std::sqrt(kWaveFlowI * w * eta / (s.permeability * Nm));
  const cplx Phi = CorrelationFunction(z, s.correlationDistance);
  cplx M = HW * (1.0 + delta * ((1 - nu) * Phi + nu * Phi * Phi));
  if (partner) {
    QZ_LDMResult pr;
    partner->ComputeModel(f, Sw, &pr, nullptr, nullptr);
    M = (1 - Sw) * M + Sw * cplx(pr.v[18], pr.v[19]);
  }
  r->v[1] = std::sqrt(M.real() / rho);
  r->v[5] = -M.imag() / M.real();
  r->v[0] = std::sqrt(s.Gd / rho);
  r->v[17] = rho;
  r->v[18] = M.real();
  r->v[19] = M.imag();
  return 0;
}

int QZ_ElasticLDM_CRM::PlotCorrelation(QZ_MultiVarObj* t, double L) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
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
      rf_->correlationDistance = 0.01 * ls.GetValue(k - 1);
      if (vsSw)
        ComputeModel(fixed, x, &r, nullptr, nullptr);
      else
        ComputeModel(x, fixed, &r, nullptr, nullptr);
      double val = 0;
      switch (type) {
        case 0: val = r.v[1]; break;
        case 1: val = r.v[5]; break;
        case 2: val = Log10Floor(r.v[5]); break;
        case 3: val = r.v[0]; break;
        case 4: val = Log10Floor(r.v[4]); break;
        default: break;
      }
      c[k][i] = val;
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
cplx QZ_ElasticLDM_CRM_Norm::CorrelationFunction(cplx z, double a) {
  const cplx u = -kWaveFlowI * z * a;
  // u exp(u^2) erfc(u) loses everything to overflow for large |u|; its
  // asymptotic form 1/sqrt(pi) (1 - 1/(2u^2) + 3/(4u^4)) is used there.
  if (std::abs(u) > 6 && u.real() > 0) {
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
  if (!(nu > 0)) return 0;
  const cplx za2 = z * z * a * a;
  const cplx P =
      std::tgamma(nu + 1.5) * a * a * a /
      (std::tgamma(nu) * std::pow(kWaveFlowPi, 1.5) * std::exp((nu + 1.5) * std::log(1.0 + za2)));
  const cplx F = Hypergeometric2F1(1.0, nu + 1, 0.5, -za2);
  return -(2 * nu * za2 * F + 2 * kWaveFlowPi * kWaveFlowPi * kWaveFlowI * z * z * z * P);
}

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

// ---------------------------------------------------------------- White's patches

QZ_ElasticLDM_White::QZ_ElasticLDM_White() {
  name_ = "SPM";
  for (const char* f : {"%02d:Vp  (Sw,b)", "%02d:Qp  (Sw,b)", "%02d:lgQp(Sw,b)", "%02d:Vs  (Sw,b)",
                        "%02d:Qs  (Sw,b)", "%02d:Vp  (Fr,b)", "%02d:Qp  (Fr,b)", "%02d:lgQp(Fr,b)",
                        "%02d:Vs  (Fr,b)", "%02d:Qs  (Fr,b)", "%02d:V(Sw,fb^2)", "%02d:Q(Sw,fb^2)",
                        "%02d:[V,Q](b)"})
    AppendItem(f);
}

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

void QZ_ElasticLDM_White::SphericalCore(const Fluid& A, const Fluid& B, double a, double b,
                                        double f, QZ_LDMResult* r) const {
  const QZ_RockFluidSet& s = *rf_;
  const double Km = s.Ks, Kd = s.Kd, Gd = s.Gd, phi = s.porosity, kap = s.permeability;
  const double al = 1 - Kd / Km;
  const double sA = (a / b) * (a / b) * (a / b), sB = 1 - sA, w = 2 * kWaveFlowPi * f;
  const double rho = phi * (sA * A.rho + sB * B.rho) + (1 - phi) * s.mineralDensity;
  const double KA = GassmannModulus(Kd, Km, A.K, phi), KB = GassmannModulus(Kd, Km, B.K, phi);
  const double N = (3 * KA + 4 * Gd) * KB + 4 * Gd * (KA - KB) * sA;
  const double Kinf = N / ((3 * KA + 4 * Gd) - 3 * (KA - KB) * sA);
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
  const double W = 3 * a * a * (RA - RB) * (QB - QA) / (b * b * b);
  const cplx K = Kinf / (1.0 - Kinf * W / (kWaveFlowI * w * (ZA + ZB)));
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
  double S = InnerFluid1 ? 1 - Sw : Sw;
  S = std::clamp(S, 1e-10, 0.9999999999);
  const double b = s.shellRadius, a = b * std::cbrt(1 - S);
  if (InnerFluid1)
    SphericalCore(f1, f2, a, b, f, r);
  else
    SphericalCore(f2, f1, a, b, f, r);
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
    const cplx arg = std::sqrt(kWaveFlowI * w / D) * Sx[i] * hh / 2.0;
    Z[i] = std::sqrt(D) * (fl[i]->viscosity / kap) / std::tan(arg);
  }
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
  const double invH0 = 1 / Hinf + dr * dr / (M[0] * Md / (H[0] * S1) + M[1] * Md / (H[1] * S2));
  if (href) *href = std::sqrt(Hinf / rho);
  if (wref) *wref = std::sqrt(1 / invH0 / rho);
}

void QZ_ElasticLDM_White::SelfSimilar(double f, double Sw, QZ_LDMResult* r, double* h,
                                      double* w) const {
  const QZ_RockFluidSet& s = *rf_;
  const Fluid f1{s.wetting.K, s.wetting.density, s.wetting.viscosity};
  const Fluid f2{s.nonWetting.K, s.nonWetting.density, s.nonWetting.viscosity};
  double a = b0 * std::cbrt(1 - Sw), b = b0;
  if (!(b0 < a)) {
    // At most a few thousand scales: the ratio b / a is at least 1 + 1e-12
    // only in theory, so the loop is bounded as well.
    for (int k = 0; b1 > b && k < 100000; ++k) {
      SphericalCore(f2, f1, a, b, f, r);
      if (b <= a) break;
      const double nb = b * b / a;
      a = b;
      b = nb;
    }
  }
  if (h || w) ComputeHillWoodVelocities(f, Sw, h, w);
}

void QZ_ElasticLDM_White::Diffusion(double f, double Sw, QZ_LDMResult* r, double* h,
                                    double* w) const {
  const QZ_RockFluidSet& s = *rf_;
  const double Dm = HydraulicDiffusivity(s);
  const double S = std::max(Sw, 1e-10);
  const double b = s.shellRadius, a = b * std::cbrt(1 - S), om = 2 * kWaveFlowPi * f;
  const cplx q = std::sqrt(kWaveFlowI * om / Dm);
  const cplx T = std::tanh(q * (b - a));
  const cplx E = 3.0 * a / ((kWaveFlowI * om / Dm) * (b * b * b - a * a * a)) *
                 (1.0 - q * a * (1.0 - q * b * T) / (q * b - T));
  const double L = 1 - s.Kd / s.Ku;
  // The dimensionless stiffness ratio x = Kd / (Ku + 4 Gd / 3) in the factor
  // (1 + x) / (3 (1 - x)).
  const double x = s.Kd / (s.Ku + 4 * s.Gd / 3);
  const double beta = (1 + x) / (3 * (1 - x));
  const double c1 = (1 - beta * (1 - S)) * L, c2 = L * (1 - S) * (1 - beta);
  const cplx K = s.Ku * (1.0 - c2 * (1.0 - E)) / (1.0 - c1 * (1.0 - E));
  const cplx H = K + 4 * s.Gd / 3;
  const double rho = ((1 - S) * s.nonWetting.density + S * s.wetting.density) * s.porosity +
                     (1 - s.porosity) * s.mineralDensity;
  r->v[1] = std::sqrt(H.real() / rho);
  // Its modulus carries the opposite sign convention to the plots (the
  // spherical patches take the conjugate): +Im H / Re H is the attenuation.
  r->v[5] = H.imag() / H.real();
  r->v[0] = std::sqrt(s.Gd / rho);
  r->v[17] = rho;
  if (h || w) ComputeHillWoodVelocities(f, S, h, w);
}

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
    double h = 0, w = 0;
    ComputeModel(f, Sw, &r, &h, &w);
    c[0][i] = f;
    c[1][i] = std::log10(f * bcm * bcm);
    c[2][i] = r.v[5];
    c[3][i] = Log10Floor(r.v[5]);
    c[4][i] = r.v[1];
    c[5][i] = h;
    c[6][i] = w;
    for (int k = 0; k < 2; ++k) {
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

// ---------------------------------------------------------------- Darcy-Brinkman-Biot

void DarcyBrinkmanBiotWaves(double out[12], float omegaF, float XF) {
  const double phi = 0.38, al = 1.296, rf = 995, rs = 2445, eta = 0.001, kap = 1.99e-11;
  const double Kf = 2.209e9, Lam = 6e9, w = omegaF, X = XF;
  const double ra = (al - 1) * phi * rf, r12 = -ra, r11 = (1 - phi) * rs + ra, r22 = phi * rf + ra;
  const double b = phi * phi * eta / kap;
  const cplx A = (r11 * r22 - r12 * r12) - kWaveFlowI * b * (r11 + r22 + 2 * r12) / w;
  const cplx B = (r22 * Lam + (1 - phi) * (1 - phi) * Kf * r22 / phi + phi * Kf * r11 -
                  2 * (1 - phi) * Kf * r12) -
                 kWaveFlowI * (b * (phi * Lam + Kf) / (phi * w) + phi * eta * (r11 - r22) * w);
  const cplx C = phi * Kf * Lam + kWaveFlowI * phi * eta * ((2 * phi - 1) * Kf / phi - Lam) * w;
  const cplx root = std::sqrt(B * B - 4.0 * A * C);
  const cplx wk[3] = {(B + root) / (2.0 * A), (B - root) / (2.0 * A), B / (2.0 * A)};
  cplx V[3];
  for (int k = 0; k < 3; ++k) {
    V[k] = std::sqrt(wk[k]);
    out[3 * k] = V[k].real();
    out[3 * k + 1] = -(w / V[k]).imag();
    out[3 * k + 2] = std::atan(V[k].imag() / V[k].real()) * 180 / kWaveFlowPi;
  }
  const double Q = (1 - phi) * Kf, R = phi * Kf, g = (1 - phi) / phi;
  cplx beta[2], e[2];
  for (int k = 0; k < 2; ++k) {
    beta[k] = (Q / wk[k] + ra - kWaveFlowI * b / w + phi * eta * w / wk[k]) /
              (r22 - R / wk[k] - kWaveFlowI * b / w + phi * eta * w / wk[k]);
    e[k] = std::exp(-kWaveFlowI * (w / V[k]) * X);
  }
  const cplx db = beta[0] - beta[1];
  const cplx P = ((beta[0] + g) * e[0] - (beta[1] + g) * e[1]) / db;
  const cplx W = (beta[0] * V[0] * e[0] - beta[1] * V[1] * e[1]) / (Kf * db);
  const cplx U = (V[0] * e[0] - V[1] * e[1]) / (Kf * db);
  out[9] = std::atan(P.imag() / P.real()) * 180 / kWaveFlowPi;
  out[10] = std::atan(W.imag() / W.real()) * 180 / kWaveFlowPi;
  out[11] = std::atan(U.imag() / U.real()) * 180 / kWaveFlowPi;
}

namespace {
int DbbTable(QZ_MultiVarObj* t, bool vsOmega, float fixed, const char* text) {
  if (!t) return 1;
  if (t->GetColumnCapacity() < 14 || t->GetRowCapacity() < 14) {
    if (!t->Allocate(std::max(14, t->GetColumnCapacity()), std::max(14, t->GetRowCapacity())))
      return 1;
  }
  t->Allocate(0, 0);
  QZ_Range range(text ? text : "", t->GetRowCapacity());
  const int n = std::max(0, std::min(range.count, t->GetRowCapacity()));
  double** c = t->GetColumns();
  double out[12];
  for (int i = 0; i < n; ++i) {
    const double x = range.GetValue(i);
    c[0][i] = x;
    if (vsOmega)
      DarcyBrinkmanBiotWaves(out, static_cast<float>(x), fixed);
    else
      DarcyBrinkmanBiotWaves(out, fixed, static_cast<float>(x));
    for (int k = 0; k < 12; ++k) c[k + 1][i] = out[k];
  }
  static const char* kNames[12] = {"RZ1", "DMP1", "PHS1", "RZ2",  "DMP2", "PHS2",
                                   "RZ3", "DMP3", "PHS3", "PHSP", "PHSW", "PHSU"};
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 13;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, vsOmega ? "Omg" : "X", " ", 1);
  v[0].logMode = vsOmega ? 1 : 0;
  for (int k = 0; k < 12; ++k) v[k + 1].SetRounded(n, kNames[k], " ", 2);
  t->header[0] = vsOmega ? platform::StrFormat("Darcy_Brinkman_Bio(), X=%.4f", fixed)
                         : platform::StrFormat("Darcy_Brinkman_Bio(), Omg=%.4f", fixed);
  t->headerCount = 1;
  return 1;
}
}  // namespace

int QZ_ElasticLDM::TabulateDbbVsFrequency(QZ_MultiVarObj* t, float X, const char* omegaRange) {
  return DbbTable(t, true, X, omegaRange);
}
int QZ_ElasticLDM::TabulateDbbVsDistance(QZ_MultiVarObj* t, float omega, const char* xRange) {
  return DbbTable(t, false, omega, xRange);
}
