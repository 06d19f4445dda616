// Velocities of a frame built by the differential effective medium and
// saturated by two fluids: porosity-swept and saturation-swept families.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"
#include "rockphysics/Calculators.h"

namespace {
constexpr double kDemCurvesPi = 3.14159265358979323846;
// Serves twice: as the cap on saturations in the porosity-swept tables and as the divisor of the
// stride in the saturation-swept ones.
constexpr int kDemCurvesMax = 18;

// Borrows the caller's arrays without copying, so it may live just as long as the table call that
// fills it. Entry 0 of phi, Kd and Gd must be the pore-free mineral frame, because the methods use
// it as the reference.
struct DemCurvesCtx {
  const double *mineral, *wet, *non;
  const double *phi, *Kd, *Gd;
  int law;
  double e;
  // A law other than 0 or 1 falls through to Brie, the one law that reads e.
  double Kf(double sw) const {
    if (law == 0) return ReussModulus(wet[0], non[0], sw);
    if (law == 1) return VoigtModulus(wet[0], non[0], sw);
    return BrieModulus(wet[0], non[0], sw, e);
  }
  // Volume-weighted density. With phi 0.2, mineral 2.65, wet 1, non 0 and sw 0.5 it is 0.8 * 2.65
  // + 0.2 * 0.5 = 2.22.
  double Rho(int j, double sw) const {
    return (1 - phi[j]) * mineral[2] + phi[j] * (wet[2] * sw + (1 - sw) * non[2]);
  }
  // Kd[0] stands in for the mineral modulus; mineral[0] is not read here. The fluid changes K
  // alone, so Gd needs no counterpart of this method.
  double Ksat(int j, double sw) const { return GassmannModulus(Kd[j], Kd[0], Kf(sw), phi[j]); }
  // Vp/Vs from the moduli; the density cancels out of the ratio, and G must be above 0.
  static double R(double K, double G) { return std::sqrt(K / G + 4.0 / 3); }
  // Equals sqrt(G / rho) over the same root for the mineral, so it is 1 at a step with porosity 0.
  double VsRatio(int j, double sw) const {
    return std::sqrt(mineral[2] * Gd[j] / (Gd[0] * Rho(j, sw)));
  }
  double RpsRatio(int j, double sw) const { return R(Ksat(j, sw), Gd[j]) / R(Kd[0], Gd[0]); }
  double Vp(int j, double sw) const {
    return std::sqrt((1.333333 * Gd[j] + Ksat(j, sw)) / Rho(j, sw));
  }
  double Vs(int j, double sw) const { return std::sqrt(Gd[j] / Rho(j, sw)); }
};

// Empties the table before looking at the pointers, so a refused call leaves no old curves behind.
// The callers fetch the column pointers after this call, not before it.
bool DemCurvesInputs(QZ_MultiVarObj& t, const double* m, const double* w, const double* nw,
                     const double* phi, const double* Kd, const double* Gd, int nDEM) {
  t.Allocate(0, 0);
  return m && w && nw && phi && Kd && Gd && nDEM >= 1;
}

// "Porosity" and, with alpha > 0, "CD"; returns the next free column.
int DemCurvesPorosity(QZ_MultiVarObj& t, const double* phi, int nDEM, double alpha, int porFlag,
                      int cdFlag) {
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  for (int j = 0; j < nDEM; ++j) c[0][j] = phi[j];
  v[0].Set(nDEM, phi[0], phi[nDEM - 1], "Porosity", "", porFlag);
  // The negated test also sends a NaN alpha down the path without a "CD" column.
  if (!(alpha > 0)) return 1;
  // Crack density: phi 0.01 at aspect ratio 0.01 gives 3 / (4 pi), about 0.239.
  for (int j = 0; j < nDEM; ++j) c[1][j] = 3 * phi[j] / (4 * kDemCurvesPi * alpha);
  v[1].Set(nDEM, c[1][0], c[1][nDEM - 1], "CD", "", cdFlag);
  return 2;
}

// Porosity-swept: `per` columns per saturation from f(col, j, sw).
template <class F>
int DemCurvesBySaturation(QZ_MultiVarObj& t, const DemCurvesCtx& x, double alpha, int nDEM,
                          const double* Sw, int n, int porFlag, int cdFlag, int per, F f) {
  // Three columns cover porosity, "CD" and one curve, so DemCurvesPorosity can write its two
  // without a check of its own.
  if (t.GetRowCapacity() < nDEM || t.GetColumnCapacity() < 3) return 0;
  int col = DemCurvesPorosity(t, x.phi, nDEM, alpha, porFlag, cdFlag);
  n = std::min(n, kDemCurvesMax);
  // A saturation gets its whole group of columns or none. With 10 columns, alpha > 0 and per = 2,
  // groups start at 2, 4, 6 and 8, and further saturations are dropped without an error.
  for (int i = 0; i < n && col + per <= t.GetColumnCapacity(); ++i, col += per)
    for (int k = 0; k < per; ++k) f(col + k, k, Sw[i]);
  t.columnCount = col;
  t.dataRowCount = nDEM;
  return col;
}

// Saturation-swept: 101 saturations, every k-th DEM point.
template <class F>
int DemCurvesByPorosity(QZ_MultiVarObj& t, int nDEM, int swFlag, int per, F f) {
  // The row count is fixed at 101, so a table with fewer rows is refused instead of getting a
  // coarser sweep.
  if (t.GetRowCapacity() < 101 || t.GetColumnCapacity() < 1 + per) return 0;
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  for (int i = 0; i <= 100; ++i) c[0][i] = i * 0.01;
  v[0].Set(101, 0, 1, "Sw", "", swFlag);
  // the stride (nDEM - 1) / 18 + 1: 18 points each, 37 every third (12 curves)
  const int k = (nDEM - 1) / kDemCurvesMax + 1;
  int col = 1;
  // The stride is nDEM / 18 rounded up, so nDEM / k never exceeds 18 and the last index m * k
  // stays below nDEM. 18 points give 18 curves, but 19 give stride 2 and just 9 curves, at points
  // 0, 2 to 16.
  for (int m = 0; m < nDEM / k && col + per <= t.GetColumnCapacity(); ++m, col += per)
    for (int q = 0; q < per; ++q) f(col + q, q, m * k);
  t.columnCount = col;
  t.dataRowCount = 101;
  return col;
}
}  // namespace

// Writes a pair of columns per saturation: the shear velocity over that of the mineral, then Vp/Vs
// over that of the mineral.
int DemShearRatioCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                        const double non[3], double alpha, const double* phi, const double* Kd,
                        const double* Gd, int nDEM, const double* Sw, int n, int law, double e) {
  if (!DemCurvesInputs(t, mineral, wet, non, phi, Kd, Gd, nDEM) || !Sw || n < 1) return 0;
  const DemCurvesCtx x{mineral, wet, non, phi, Kd, Gd, law, e};
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  // The lambda captures x, c and v by reference, which holds because it runs before this call
  // returns.
  return DemCurvesBySaturation(t, x, alpha, nDEM, Sw, n, 0, 4, 2, [&](int col, int k, double sw) {
    for (int j = 0; j < nDEM; ++j) c[col][j] = k == 0 ? x.VsRatio(j, sw) : x.RpsRatio(j, sw);
    if (k == 0)
      v[col].Set(nDEM, 1.0, 0.5, platform::StrFormat("Vs~(%3.2f)", sw).c_str(), "", 3);
    else
      v[col].Set(nDEM, 0.8, 1.3, platform::StrFormat("Rps~(%3.2f)", sw).c_str(), "", 2);
  });
}

int DemVpCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                const double non[3], double alpha, const double* phi, const double* Kd,
                const double* Gd, int nDEM, const double* Sw, int n, int law, double e) {
  if (!DemCurvesInputs(t, mineral, wet, non, phi, Kd, Gd, nDEM) || !Sw || n < 1) return 0;
  const DemCurvesCtx x{mineral, wet, non, phi, Kd, Gd, law, e};
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  // Uses the same rounded 1.333333 as DemCurvesCtx::Vp, so the curve starts at exactly 1 when
  // phi[0] is 0; a change to one constant needs the same change in the other.
  const double v0 = std::sqrt((1.333333 * Gd[0] + Kd[0]) / mineral[2]);
  return DemCurvesBySaturation(t, x, alpha, nDEM, Sw, n, 1, 2, 1, [&](int col, int, double sw) {
    for (int j = 0; j < nDEM; ++j) c[col][j] = x.Vp(j, sw) / v0;
    v[col].Set(nDEM, 0.5, 1.0, platform::StrFormat("Vp(%3.2f)", sw).c_str(), "", 2);
  });
}

int DemVsCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                const double non[3], double alpha, const double* phi, const double* Kd,
                const double* Gd, int nDEM, const double* Sw, int n) {
  if (!DemCurvesInputs(t, mineral, wet, non, phi, Kd, Gd, nDEM) || !Sw || n < 1) return 0;
  // Law and exponent are placeholders: Vs never asks for a fluid modulus, and saturation acts on
  // it through the density alone.
  const DemCurvesCtx x{mineral, wet, non, phi, Kd, Gd, 0, 0};
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  const double v0 = std::sqrt(Gd[0] / mineral[2]);
  return DemCurvesBySaturation(t, x, alpha, nDEM, Sw, n, 1, 2, 1, [&](int col, int, double sw) {
    for (int j = 0; j < nDEM; ++j) c[col][j] = x.Vs(j, sw) / v0;
    v[col].Set(nDEM, 0.5, 1.0, platform::StrFormat("Vs(%3.2f)", sw).c_str(), "", 2);
  });
}

// The crack aspect ratio is accepted but not used: saturation is the abscissa here, so there is no
// porosity column for "CD" to follow.
int DemShearRatioSaturationCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                                  const double non[3], double, const double* phi, const double* Kd,
                                  const double* Gd, int nDEM, int law, double e) {
  if (!DemCurvesInputs(t, mineral, wet, non, phi, Kd, Gd, nDEM)) return 0;
  const DemCurvesCtx x{mineral, wet, non, phi, Kd, Gd, law, e};
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  // j is an index into the DEM arrays, already multiplied by the stride, and phi[j] labels the
  // curve with its porosity.
  return DemCurvesByPorosity(t, nDEM, 0, 2, [&](int col, int q, int j) {
    for (int i = 0; i <= 100; ++i)
      c[col][i] = q == 0 ? x.VsRatio(j, i * 0.01) : x.RpsRatio(j, i * 0.01);
    if (q == 0)
      v[col].Set(101, 1.0, 0.5, platform::StrFormat("Vs~(%3.2f)", phi[j]).c_str(), "", 3);
    else
      v[col].Set(101, 0.8, 1.3, platform::StrFormat("Rps~(%3.2f)", phi[j]).c_str(), "", 2);
  });
}

namespace {
// Curves of one kind over saturation, all with the range of all of them.
template <class F>
int DemCurvesSharedRange(QZ_MultiVarObj& t, const double* phi, int nDEM, const char* fmt, F vel) {
  // fmt must hold exactly one floating-point conversion, which receives the porosity of the curve.
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  // Starting bounds that the first ordinary velocity replaces. They cannot reach a variable when
  // the table is refused, since the loop over columns then has nothing to do.
  double lo = 1e10, hi = -1e10;
  const int cols = DemCurvesByPorosity(t, nDEM, 1, 1, [&](int col, int, int j) {
    for (int i = 0; i <= 100; ++i) {
      c[col][i] = vel(j, i * 0.01);
      // With the running bound as first argument, std::min and std::max keep it when the velocity
      // is NaN, so one bad point does not spoil the shared range.
      lo = std::min(lo, c[col][i]), hi = std::max(hi, c[col][i]);
    }
    // The range 0 to 1 is provisional; the real one is known after the last curve and set below.
    v[col].Set(101, 0, 1, platform::StrFormat(fmt, phi[j]).c_str(), "km/s", 2);
  });
  // Begins at 1 so that the saturation axis keeps its own range of 0 to 1.
  for (int col = 1; col < cols; ++col) v[col].SetRange(lo, hi);
  return cols;
}
}  // namespace

// Gives absolute velocities, unlike DemVpCurves, which divides by the mineral velocity.
int DemVpSaturationCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                          const double non[3], double, const double* phi, const double* Kd,
                          const double* Gd, int nDEM, int law, double e) {
  if (!DemCurvesInputs(t, mineral, wet, non, phi, Kd, Gd, nDEM)) return 0;
  const DemCurvesCtx x{mineral, wet, non, phi, Kd, Gd, law, e};
  return DemCurvesSharedRange(t, phi, nDEM, "Vp(F=%3.2f)",
                              [&](int j, double sw) { return x.Vp(j, sw); });
}

int DemVsSaturationCurves(QZ_MultiVarObj& t, const double mineral[3], const double wet[3],
                          const double non[3], double, const double* phi, const double* Kd,
                          const double* Gd, int nDEM) {
  if (!DemCurvesInputs(t, mineral, wet, non, phi, Kd, Gd, nDEM)) return 0;
  // Zero law and exponent are placeholders here as well, since Vs does not read them.
  const DemCurvesCtx x{mineral, wet, non, phi, Kd, Gd, 0, 0};
  return DemCurvesSharedRange(t, phi, nDEM, "Vs(F=%3.2f)",
                              [&](int j, double sw) { return x.Vs(j, sw); });
}
