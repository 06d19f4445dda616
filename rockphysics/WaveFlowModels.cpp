// Wave-induced-flow models of partly saturated rock: the common base (full
// saturation, Hill and Wood bounds, table plots against saturation,
// frequency and patch size, and the model families on one table). The
// families: Biot and squirt flow in WaveFlowBiotSquirt.cpp, continuous random
// media in WaveFlowRandomMedia.cpp, White's patches in
// WaveFlowWhitePatches.cpp, the Darcy-Brinkman-Biot waves in
// WaveFlowDarcyBrinkman.cpp.
#include "rockphysics/WaveFlowModels.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowCommon.h"

// Axes of a family table: saturation or frequency rows (first column), one
// column per family member of the position variable `name` (cm).
void SetFamilyAxes(QZ_MultiVarObj* t, int n, const QZ_Range& rows, bool vsSw,
                   const QZ_Range& family, int members, const char* name) {
  // Sets the row variable and the family positions only. The caller still has to set variables 1
  // to members, whose names and limits depend on the plotted quantity.
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = members + 1;
  t->dataRowCount = n;
  if (vsSw)
    v[0].Set(n, rows.start, rows.end, "Sw", "", 0);
  else
    v[0].Set(n, rows.start, rows.end, "f", "Hz", 0);
  // Entry 0 stands for the row column and stays 0, so positionValues has the same index as the
  // columns: with three members it has four entries and member 0 is at index 1.
  t->positionValues.assign(static_cast<size_t>(members) + 1, 0.0);
  for (int k = 0; k < members; ++k) t->positionValues[k + 1] = family.GetValue(k);
  t->positionVar.name = name;
  t->positionVar.unit = "cm";
  t->positionVar.SetPlotXY(0);
}

void QZ_LDMResult::Clear() { std::fill(std::begin(v), std::end(v), 0.0); }

// ---------------------------------------------------------------- base

QZ_ElasticLDM::QZ_ElasticLDM() {
  // The two-digit prefix of each label equals its index in items_, and AppendItem carries the
  // numbering on from there.
  items_ = {"00:[V,Q](Sw)",   "01:[V,Q](f)", "02:Vp(Sw,f)", "03:Qp(Sw,f)",
            "04:logQp(Sw,f)", "05:Vs(Sw,f)", "06:Qs(Sw,f)"};
  count_ = 7;
}

// The format must take exactly one int, the index of the new item. The first item appended to the
// base list gets 7.
void QZ_ElasticLDM::AppendItem(const char* format) {
  // A full menu of 32 items ignores further ones without a message.
  if (count_ >= 32) return;
  items_.push_back(platform::StrFormat(format, count_));
  ++count_;
}

// Indexes items_ up to count_, so a derived class that changes one directly must change the other
// too.
std::string QZ_ElasticLDM::GetPlotMenuText() const {
  std::string s;
  for (int i = 0; i < count_; ++i) s += items_[i] + "\n";
  return s;
}

// A derived model overrides this to supply the physics; the plot methods call it once for each
// table point. r may be null here.
int QZ_ElasticLDM::ComputeModel(double, double, QZ_LDMResult* r, double*, double*) {
  if (r) r->Clear();
  return 0;
}

// Gassmann velocities of the frame filled with a single fluid: which == 1 takes the wetting phase,
// any other value the non-wetting one. Null outputs are skipped, and without a rock-fluid set the
// requested outputs are 0.
void QZ_ElasticLDM::FullSaturation(int which, double* ksat, double* rho, double* vp,
                                   double* vs) const {
  double k = 0, d = 0, p = 0, q = 0;
  if (rf_) {
    const QZ_FluidPhase& f = which == 1 ? rf_->wetting : rf_->nonWetting;
    k = GassmannModulus(rf_->Kd, rf_->Ks, f.K, rf_->porosity);
    // Bulk density is the volume average of mineral and pore fluid. It divides both moduli below,
    // so it must not be zero.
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

// The frequency is ignored because both bounds are static limits. Without a rock-fluid set the
// outputs keep their old values, so callers should preset them.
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
  // Hill's patchy limit averages the saturated P moduli harmonically, each patch being saturated
  // by one fluid. With Sw = 0.5, H1 = 20 GPa and H2 = 10 GPa the modulus is 1 / (0.025 + 0.05) =
  // 13.3 GPa.
  if (vpHill) *vpHill = std::sqrt(1 / (Sw / H1 + (1 - Sw) / H2) / rho);
  if (vpWood) {
    // Wood's uniform limit mixes the fluids first, harmonically, and then puts the one mixed fluid
    // into the Biot moduli. At Sw = 0 and Sw = 1 only one fluid is left, and the result meets the
    // Hill velocity.
    const double KW = 1 / (Sw / s.wetting.K + (1 - Sw) / s.nonWetting.K);
    const double MW = 1 / ((g - phi) / s.Ks + phi / KW);
    *vpWood = std::sqrt((g * g * MW + L) / rho);
  }
}

// Widens the span between the two full-saturation velocities to whole hundreds plus a margin of
// 100 on each side. For vp1 = 3456 and vp2 = 3210 the axis runs from 3100 to 3600.
void QZ_ElasticLDM::VelocityAxis(float& ymin, float& ymax) const {
  double vp1 = 0, vp2 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  ComputeFullSaturation2(nullptr, nullptr, &vp2, nullptr);
  ymax = static_cast<float>(std::ceil(vp1 * 0.01) * 100 + 100);
  ymin = static_cast<float>(std::floor(vp2 * 0.01) * 100 - 100);
  // ymax comes from the wetting fluid and ymin from the other, so a much faster non-wetting state
  // can turn the limits round. That case and NaN or infinite velocities fall back to 0 to 1.
  if (!std::isfinite(ymax) || !std::isfinite(ymin) || ymin >= ymax) ymin = 0, ymax = 1;
}

// The return value is 0 both when the table is filled and when the guard turns the call away, so
// it does not tell the two apart.
int QZ_ElasticLDM::PlotVsSaturation(QZ_MultiVarObj* t, double f, const char* swRange) {
  if (!t || !rf_ || t->GetColumnCapacity() < 13 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range range(swRange ? swRange : "", t->GetRowCapacity());
  const int n = RangeRows(range, t, t->GetRowCapacity());
  double vp1, vs1;
  // Velocities at full wetting saturation are the reference of the percent columns 4 and 7.
  ComputeFullSaturation1(nullptr, nullptr, &vp1, &vs1);
  float ymin, ymax;
  VelocityAxis(ymin, ymax);
  QZ_LDMResult r;
  double** c = t->GetColumns();
  const QZ_RockFluidSet& s = *rf_;
  for (int i = 0; i < n; ++i) {
    const double Sw = range.GetValue(i);
    // Preset to 0 because a model may leave the bounds alone, as the base does; columns 10 and 11
    // then show 0.
    double h = 0, w = 0;
    ComputeModel(f, Sw, &r, &h, &w);
    // The Voigt mix of the two fluids put through Gassmann gives the modulus for column 12, a
    // reference curve that takes only its density from the model.
    const double KV = VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
    const double ks = GassmannModulus(s.Kd, s.Ks, KV, s.porosity);
    c[0][i] = Sw;
    c[1][i] = 1 - Sw;
    c[2][i] = r.v[17];
    c[3][i] = r.v[0];
    // Percent change against the wetting state: 1980 against 2000 gives -1.
    c[4][i] = (r.v[0] - vs1) * 100 / vs1;
    c[5][i] = r.v[4];
    c[6][i] = r.v[1];
    c[7][i] = (r.v[1] - vp1) * 100 / vp1;
    c[8][i] = r.v[5];
    c[9][i] = r.v[1] / r.v[0];
    c[10][i] = h;
    c[11][i] = w;
    // Uses the density in r.v[17], so a model has to fill that slot as well as the velocities.
    c[12][i] = std::sqrt((1.3333 * s.Gd + ks) / r.v[17]);
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 13;
  t->dataRowCount = n;
  v[0].Set(n, range.start, range.end, "Sw", "", 1);
  v[1].Set(n, 0, 1, "Sg", "", 0);
  v[2].Set(n, 0, 2500, "Density", "kg/m^3", 0);
  // The shear axis is scaled from the P axis: limits of 3100 and 3600 give 1550 to 2700.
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
  // Saturation is fixed in this plot, so the Voigt modulus is the same in every row and is
  // computed once before the loop.
  const double KV = VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
  const double ks = GassmannModulus(s.Kd, s.Ks, KV, s.porosity);
  for (int i = 0; i < n; ++i) {
    const double f = range.GetValue(i);
    double h = 0, w = 0;
    // The model takes frequency first and saturation second. Here the row supplies the frequency,
    // whereas in PlotVsSaturation it supplies the saturation.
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
  // The shear axis again comes from the P axis, with other factors: 3100 and 3600 give 1550 to
  // 2400.
  v[3].Set(n, ymin / 2, ymax / 1.5, "Vsh", "m/s", 2);
  v[4].Set(n, 0, 0.1, "Ash", "1/m", 2);
  v[5].Set(n, ymin, ymax, "Vp_Hill", "m/s", 2);
  v[6].Set(n, ymin, ymax, "Vp_Wood", "m/s", 2);
  v[7].Set(n, ymin, ymax, "Vp_Voight", "m/s", 2);
  t->header[0] = platform::StrFormat("%s: Sw=%4.2f", name_.c_str(), Sw);
  t->headerCount = 1;
  return 0;
}

// One row per saturation and one column per frequency, with the model evaluated at each crossing,
// so the cost grows as rows times columns.
int QZ_ElasticLDM::PlotFamilies(QZ_MultiVarObj* t, const char* swRange, const char* fRange,
                                int type) {
  if (!t || !rf_ || t->GetColumnCapacity() < 2 || t->GetRowCapacity() < 1) return 0;
  t->Allocate(0, 0);
  QZ_Range rows(swRange ? swRange : "", t->GetRowCapacity());
  // One column is kept back for Sw, so a table of 8 columns holds at most 7 frequencies.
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
      c[k][i] = PlotQuantity(r, type);
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = m + 1;
  t->dataRowCount = n;
  v[0].Set(n, rows.start, rows.end, "Sw", "", 1);
  // Same layout as in SetFamilyAxes. That function writes cm as the unit, which does not fit a
  // family of frequencies, so the position variable is set here in Hz.
  t->positionValues.assign(static_cast<size_t>(m) + 1, 0.0);
  for (int k = 0; k < m; ++k) t->positionValues[k + 1] = cols.GetValue(k);
  t->positionVar.name = "Freq";
  t->positionVar.unit = "Hz";
  t->positionVar.SetPlotXY(0);
  for (int k = 1; k <= m; ++k) {
    const double f = cols.GetValue(k - 1);
    // These cases must stay in step with PlotQuantity, which chose the values. The logarithmic
    // axes start at -5 because Log10Floor cuts at 1e-5. An unknown type has a column of zeros.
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
// Uses the same numbering as PlotQuantity. KindColumn names and scales what is returned here, so a
// new kind needs a case in both.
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
// p is the patch size in cm as typed in the range, not the value in metres given to the model.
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

// The patch size reaches the model through the shared rock-fluid set and not as an argument, so
// the set is changed while the loop runs.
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
    // The range is in cm and the set in metres: 5 becomes 0.05.
    rf_->shellRadius = 0.01 * p;
    ComputeModel(f, Sw, &r, nullptr, nullptr);
    c[0][i] = p;
    // Uses p in cm to match the Hz x cm^2 label: f = 100 and b = 10 give log10(10000) = 4. The
    // product must be positive for a finite value.
    c[1][i] = std::log10(f * p * p);
    c[2][i] = r.v[1];
    c[3][i] = r.v[5];
    c[4][i] = Log10Floor(r.v[5]);
    c[5][i] = r.v[0];
  }
  // Puts the caller's patch size back. A return added between the save and this line would leave
  // the last plotted size in the set for other users of it.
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
  // Callers must have checked the table and the rock-fluid set already, as nothing is tested here.
  // s has to be the set that m reads, otherwise changing shellRadius has no effect on the model.
  t->Allocate(0, 0);
  QZ_Range rows(rowText ? rowText : "", t->GetRowCapacity());
  // One column is kept back for the row variable.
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
      // The size is set again before every evaluation because the inner loop runs through all
      // patch sizes for each row.
      s.shellRadius = 0.01 * bs.GetValue(k - 1);
      // fixed is the frequency when the rows are saturations, and the saturation when the rows are
      // frequencies.
      if (vsSw)
        m.ComputeModel(fixed, x, &r, nullptr, nullptr);
      else
        m.ComputeModel(x, fixed, &r, nullptr, nullptr);
      c[k][i] = KindValue(r, kind);
    }
  }
  s.shellRadius = saved;
  // Rows and positions are set first, then KindColumn sets each member column. The header line is
  // left to the callers, whose texts differ.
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
  // The limits are worked out here and handed over because VelocityAxis is protected and the free
  // function PatchFamilies cannot call it.
  VelocityAxis(ymin, ymax);
  PatchFamilies(*this, *rf_, t, true, f, swRange, bRange, kind, ymin, ymax);
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  // The cast matches %d and drops the fraction, so 12.7 is shown as 12.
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
  // false makes the rows frequencies, and Sw is passed as the fixed value.
  PatchFamilies(*this, *rf_, t, false, Sw, fRange, bRange, kind, ymin, ymax);
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  // Replaces the header after the shared body has run; Vp(Sw=1) gives the reader the fully wetted
  // reference velocity.
  t->header[0] = platform::StrFormat("LDM:%s, Sw=%4.2f, Vp(Sw=1)=%4.0f", name_.c_str(), Sw, vp1);
  t->headerCount = 1;
  return 0;
}

// Needs 8 columns: Sw, Sg and six attenuation curves. The family is built in, so only the
// saturation range comes from the caller.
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
      // Half-decade steps: k = 0 gives 1000, k = 1 about 3162 and k = 5 about 316228. The value
      // goes in as the model's frequency, and the patch size of the set is not touched.
      ComputeModel(std::pow(10.0, 3.0 + 0.5 * k), Sw, &r, nullptr, nullptr);
      c[2 + k][i] = r.v[5];
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 8;
  t->dataRowCount = n;
  v[0].Set(n, rows.start, rows.end, "Sw", "", 0);
  v[1].Set(n, 0, 1, "Sg", "", 0);
  // The exponent formula is repeated from the loop above and must change with it, or the names no
  // longer match the curves.
  for (int k = 0; k < 6; ++k)
    v[2 + k].Set(n, 0, 0.1, platform::StrFormat("Ap(%3.1f)", 3.0 + 0.5 * k).c_str(), "", 2);
  double vp1 = 0;
  ComputeFullSaturation1(nullptr, nullptr, &vp1, nullptr);
  t->header[0] = platform::StrFormat("LDM:%s, fb^2, Hz*cm^2, Vp(Sw=1)=%4.0f", name_.c_str(), vp1);
  t->headerCount = 1;
  return 0;
}

// Needs 10 columns: Sw, Sg, two static reference curves and six model curves, the last eight as
// percent change from the fully wetted P velocity.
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
    // Density is computed here and not read from r.v[17], because at this point of the row r still
    // holds the previous row's result, or zeros in the first row.
    const double rho = (1 - s.porosity) * s.mineralDensity +
                       s.porosity * (Sw * s.wetting.density + (1 - Sw) * s.nonWetting.density);
    c[0][i] = Sw;
    c[1][i] = 1 - Sw;
    for (int k = 0; k < 2; ++k) {
      // k = 0 is the soft Reuss mix of the fluids and k = 1 the stiff Voigt mix. At Sw = 1 both
      // reduce to the wetting fluid, so both curves end at about 0 percent.
      const double Kf = k == 0 ? ReussModulus(s.wetting.K, s.nonWetting.K, Sw)
                               : VoigtModulus(s.wetting.K, s.nonWetting.K, Sw);
      const double ks = GassmannModulus(s.Kd, s.Ks, Kf, s.porosity);
      c[2 + k][i] = 100 * (std::sqrt((1.3333 * s.Gd + ks) / rho) - vp1) / vp1;
    }
    for (int k = 0; k < 6; ++k) {
      ComputeModel(std::pow(10.0, 3.0 + 0.5 * k), Sw, &r, nullptr, nullptr);
      // With vp1 = 3000 a model velocity of 2850 gives -5. vp1 must not be zero.
      c[4 + k][i] = 100 * (r.v[1] - vp1) / vp1;
    }
  }
  QZ_Var1D* v = t->GetVariables();
  t->columnCount = 10;
  t->dataRowCount = n;
  v[0].Set(n, rows.start, rows.end, "Sw", "", 0);
  v[1].Set(n, 0, 1, "Sg", "", 0);
  // The axis covers decreases only, from -20 to 0 percent, since the reference is the fully wetted
  // state.
  v[2].Set(n, -20, 0, "Reuss", "%", 2);
  v[3].Set(n, -20, 0, "Voit", "%", 2);
  for (int k = 0; k < 6; ++k)
    v[4 + k].Set(n, -20, 0, platform::StrFormat("dV(%3.1f)", 3.0 + 0.5 * k).c_str(), "%", 2);
  t->header[0] = platform::StrFormat("LDM:%s, fb^2, Hz*cm^2, Vp(Sw=1)=%4.0f", name_.c_str(), vp1);
  t->headerCount = 1;
  return 0;
}
