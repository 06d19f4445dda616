// Gas, fault-reactivation and stress-regime tables.
#include "rockphysics/FaultCalculators.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "platform/StrFormat.h"

namespace {
// Fills a caller's table with columns of numbers and matching variable records, one row per
// pressure, depth or angle, and returns a column count. The gas tables step through a numeric
// interval and ask an equation of state for density and velocity. The fault and stress tables take
// their rows, and mostly their curves, from range texts read by QZ_Range. Both kinds call Allocate
// first, then limit rows and columns to the table's capacity before writing. The three
// reactivation tables share ReactivationStress, while the normal and reverse fault profiles share
// FaultProfiles.
constexpr double kDeg = 0.017453292519943295;

using Eos = double (*)(double, double, double*);

// Rows while x < x1 within the capacity; a step that does not advance ends the table.
int GasRows(QZ_MultiVarObj& t, double x0, double x1, double dx, int cols) {
  // The column count is set even when no row fits, so the gas tables keep their shape when the
  // interval is empty. The negated comparisons also turn away NaN bounds and steps.
  t.Allocate(0, 0);
  t.columnCount = std::min(cols, t.GetColumnCapacity());
  if (t.GetColumnCapacity() < cols || !(x0 < x1) || !(dx > 0) || !std::isfinite(x1)) return 0;
  // Rounding up counts a last partial step: 10 to 20 by 3 gives ceil(3.33) = 4 rows, at 10, 13, 16
  // and 19. The clamp runs in 64 bits, so a count too large for int is cut to the row capacity
  // before it is narrowed.
  long long n = static_cast<long long>(std::ceil((x1 - x0) / dx));
  return static_cast<int>(std::clamp<long long>(n, 0, t.GetRowCapacity()));
}

// Pressures come in MPa and go to the equation of state in Pa; the density comes back through the
// pointer and the velocity as the return value. The result is 3 even when no row was written, so
// callers must read dataRowCount to learn whether there is data.
int GasVsPressure(QZ_MultiVarObj& t, double temp, double p0, double p1, double dp, Eos eos,
                  const char* gas) {
  int n = GasRows(t, p0, p1, dp, 3);
  double** c = t.GetColumns();
  int r = 0;
  // P is rebuilt from p0 and the row number, not summed, so rounding errors do not build up over a
  // long table. The test against n protects the columns, the one against p1 keeps the end value
  // out.
  for (double P = p0; r < n && P < p1; ++r, P = p0 + r * dp) {
    double rho = 0;
    double v = eos(P * 1e6, temp, &rho);
    c[0][r] = P;
    c[1][r] = rho;
    c[2][r] = v * 1e-3;  // km/s
  }
  // With fewer than three columns GasRows has returned 0 and the loop wrote nothing; leaving here
  // keeps the variable records from being indexed past the table's columns.
  if (t.GetColumnCapacity() < 3) return 3;
  QZ_Var1D* var = t.GetVariables();
  var[0].Set(r, p0, p1, "Pressure", "MPa", 1);
  var[1].Set(r, 0, 1000, platform::StrFormat("Density of %s", gas).c_str(), "kg/m^3", 2);
  var[2].Set(r, 0, 1, platform::StrFormat("Vp of %s", gas).c_str(), "km/s", 2);
  t.header[0] = platform::StrFormat("t=%5.1f", temp);
  t.headerCount = 1;
  t.dataRowCount = r;
  return 3;
}

// Works like GasVsPressure, but derives pressure and temperature from the depth z in km before
// each call of the equation of state. G is therefore a temperature rise per km.
int GasVsDepth(QZ_MultiVarObj& t, double t0, double G, double z0, double z1, double dz, Eos eos,
               const char* gas) {
  int n = GasRows(t, z0, z1, dz, 5);
  double** c = t.GetColumns();
  int r = 0;
  for (double z = z0; r < n && z < z1; ++r, z = z0 + r * dz) {
    // A water column adds 9.81 MPa per km to 0.1 MPa at the surface. At z = 2 with t0 = 15 and G =
    // 30 this gives P = 19.72 MPa and T = 75.
    double P = 9.81 * z + 0.1, T = t0 + G * z, rho = 0;
    double v = eos(P * 1e6, T, &rho);
    c[0][r] = z;
    c[1][r] = P;
    c[2][r] = T;
    c[3][r] = rho;
    c[4][r] = v * 1e-3;
  }
  if (t.GetColumnCapacity() < 5) return 5;
  QZ_Var1D* var = t.GetVariables();
  var[0].Set(r, z0, z1, "Depth", "km", 1);
  // The upper limit rounds the gradient to 10 MPa per km, so z1 = 3 gives 30 for a computed
  // pressure just under 29.53.
  var[1].Set(r, 0, 10 * z1, "Pressure", "MPa", 2);
  var[2].Set(r, t0, t0 + G * z1, "Temperature", "dC", 2);
  var[3].Set(r, 0, 1000, platform::StrFormat("Density of %s", gas).c_str(), "kg/m^3", 2);
  var[4].Set(r, 0, 1, platform::StrFormat("Vp of %s", gas).c_str(), "km/s", 2);
  t.header[0] = platform::StrFormat("t0=%5.1f, G=%5.1f", t0, G);
  t.headerCount = 1;
  t.dataRowCount = r;
  return 5;
}
}  // namespace

// T and S3e are in Pa, but the factor 1e-6 makes the result MPa, so cap must be given in MPa too.
// With theta = 30 degrees, mu = 0.6, T = 0 and S3e = 20e6, t is 0.577 and the result is 2.309 *
// 12e6 / 0.654 * 1e-6, about 42.4.
double ReactivationStress(double theta, double mu, double T, double S3e, double cap) {
  double t = std::tan(theta);
  // From this angle on 1 - mu * t is zero or negative and the formula would give an infinite or
  // negative stress. For mu = 0.6 the limit is t = 1.667, so a plane at 60 degrees (t = 1.732)
  // gets the cap.
  if (t >= 1.0 / mu) return cap;
  // The 1e-20 keeps 1 / t finite at theta = 0; the huge quotient that follows is then cut to cap
  // for a positive strength term.
  double v = (t + 1.0 / (t + 1e-20)) * (2 * T + mu * S3e) / (1 - mu * t) * 1e-6;
  return v > cap || !std::isfinite(v) ? cap : v;
}

int Co2DensityVelocityVsPressure(QZ_MultiVarObj& t, double temp, double p0, double p1, double dp) {
  return GasVsPressure(t, temp, p0, p1, dp, QZ_Funct::Co2StateEquation, "CO2");
}
int Ch4DensityVelocityVsPressure(QZ_MultiVarObj& t, double temp, double p0, double p1, double dp) {
  return GasVsPressure(t, temp, p0, p1, dp, QZ_Funct::Ch4StateEquation, "CH4");
}
int Co2DensityVelocityVsDepth(QZ_MultiVarObj& t, double t0, double G, double z0, double z1,
                              double dz) {
  return GasVsDepth(t, t0, G, z0, z1, dz, QZ_Funct::Co2StateEquation, "CO2");
}
int Ch4DensityVelocityVsDepth(QZ_MultiVarObj& t, double t0, double G, double z0, double z1,
                              double dz) {
  return GasVsDepth(t, t0, G, z0, z1, dz, QZ_Funct::Ch4StateEquation, "CH4");
}

// One curve per pore pressure ratio Rv, each with the effective stress S3 * (1 - Rv). At Rv = 1
// only the T term is left to resist slip. S3 and T are in Pa.
int FaultReactivationCurves(float mu, float S3, float T, QZ_MultiVarObj& t, const char* angles) {
  t.Allocate(0, 0);
  QZ_Range rows(angles ? angles : "", t.GetRowCapacity());
  // One column is kept for the angles. The limit handed to QZ_Range stays at least 1 even for a
  // tiny table; the check on m below is what rejects that table.
  QZ_Range curves("0, 1, +=0.1", std::max(1, t.GetColumnCapacity() - 1));
  int n = std::min(rows.count, t.GetRowCapacity());
  int m = std::min(curves.count, t.GetColumnCapacity() - 1);
  // Cleared before the check so that a failed call leaves a table of no columns; the real count is
  // set only once the data are complete.
  t.columnCount = 0;
  if (n <= 0 || m <= 0) return 0;
  double cap = QZ_Math::CeilOneDigitF(S3 * 12.0f) * 1e-6;
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  for (int i = 0; i < n; ++i) c[0][i] = rows.GetValue(i);
  rows.FillVar1D(v[0], "Theta", "deg", 1);
  // FillVar1D works from the range itself, so the count is set again to n, which may be smaller
  // when the row capacity cuts the range.
  v[0].count = n;
  // The list only grows, so longer contents survive. Index k + 1 matches the column of the curve,
  // and entry 0, the angle column, is left as it was.
  t.positionValues.resize(std::max<size_t>(t.positionValues.size(), m + 1));
  for (int k = 0; k < m; ++k) {
    double rv = curves.GetValue(k);
    for (int i = 0; i < n; ++i)
      c[k + 1][i] = ReactivationStress(rows.GetValue(i) * kDeg, mu, T, S3 * (1 - rv), cap);
    v[k + 1].Set(n, 0, cap, platform::StrFormat("S1-S3|Rv=%.1f", rv).c_str(), " ", 2);
    t.positionValues[k + 1] = rv;
  }
  t.positionVar.name = "Rv";
  t.header[0] =
      platform::StrFormat("Reactivation of fault. Mu_s=%4.2f, S3=%5.1f MPa, T=%3.0fMPa, Rv=Pf/S3",
                          mu, S3 * 1e-6, T * 1e-6);
  t.headerCount = 1;
  t.columnCount = m + 1;
  t.dataRowCount = n;
  return m + 1;
}

// Writes a pair of columns per S3 value: the odd column uses S3e, the even one S3e - dPf, which
// shows how a further pore pressure rise lowers the strength. The angles stay in column 0.
int FaultShearStrengthCurves(float mu, float T, float Rv, float dPf, QZ_MultiVarObj& t,
                             const char* s3Text, const char* angles) {
  t.Allocate(0, 0);
  QZ_Range rows(angles ? angles : "", t.GetRowCapacity());
  // Curves are counted in pairs after the angle column: a capacity of 8 gives (8 - 1) / 2 = 3
  // pairs and 7 used columns.
  QZ_Range curves(s3Text ? s3Text : "", std::max(1, (t.GetColumnCapacity() - 1) / 2));
  int n = std::min(rows.count, t.GetRowCapacity());
  int m = std::min(curves.count, (t.GetColumnCapacity() - 1) / 2);
  t.columnCount = 0;
  if (n <= 0 || m <= 0) return 0;
  const double u = curves.unitFactor;
  // The last S3 value in the list sets the cap for all curves. It is rounded in the unit of the
  // text and only then turned into MPa through u, which brings the values to Pa.
  double cap = QZ_Math::CeilOneDigit(10 * mu * curves.GetValue(m - 1)) * u * 1e-6;
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  for (int i = 0; i < n; ++i) c[0][i] = rows.GetValue(i);
  rows.FillVar1D(v[0], "Theta", "deg", 1);
  v[0].count = n;
  for (int k = 0; k < m; ++k) {
    double S3 = curves.GetValue(k) * u, S3e = (1 - Rv) * S3;
    for (int i = 0; i < n; ++i) {
      double th = rows.GetValue(i) * kDeg;
      c[1 + 2 * k][i] = ReactivationStress(th, mu, T, S3e, cap);
      c[2 + 2 * k][i] = ReactivationStress(th, mu, T, S3e - dPf, cap);
    }
    v[1 + 2 * k].Set(n, 0, cap, platform::StrFormat("S1-S3|S3=%3.1f", S3 * 1e-6).c_str(), " ", 2);
    v[2 + 2 * k].Set(n, 0, cap, platform::StrFormat("S1-S3|S3=%3.1f,dP=", S3 * 1e-6).c_str(), " ",
                     2);
  }
  t.header[0] = platform::StrFormat(
      "Shear strength of fault. Mu_s=%4.2f,  Rv=Pf/S3=%.2f, dPf=%.1f MPa, T=%3.0fMPa,", mu, Rv,
      dPf * 1e-6, T * 1e-6);
  t.headerCount = 1;
  t.columnCount = 1 + 2 * m;
  t.dataRowCount = n;
  return 1 + 2 * m;
}

// In a reverse fault the least stress is vertical and the greatest horizontal, so the dip is
// itself the angle to S1 and Sv takes the place of S3.
int ReverseFaultReactivationCurves(float mu, float rho, float h, float T, QZ_MultiVarObj& t,
                                   const char* dips, const char* rvText) {
  t.Allocate(0, 0);
  QZ_Range rows(dips ? dips : "", t.GetRowCapacity());
  QZ_Range curves(rvText ? rvText : "", std::max(1, t.GetColumnCapacity() - 1));
  int n = std::min(rows.count, t.GetRowCapacity());
  int m = std::min(curves.count, t.GetColumnCapacity() - 1);
  t.columnCount = 0;
  if (n <= 0 || m <= 0) return 0;
  // h is in metres: rho = 2500 and h = 3000 give Sv = 73.6 MPa, held here in Pa as
  // ReactivationStress expects.
  double Sv = static_cast<double>(rho) * 9.81 * h;
  double cap = QZ_Math::CeilOneDigit(10 * mu * Sv * 1e-6);
  double** c = t.GetColumns();
  QZ_Var1D* v = t.GetVariables();
  for (int i = 0; i < n; ++i) c[0][i] = rows.GetValue(i);
  rows.FillVar1D(v[0], "dip", "deg", 1);
  v[0].count = n;
  t.positionValues.resize(std::max<size_t>(t.positionValues.size(), m + 1));
  for (int k = 0; k < m; ++k) {
    double rv = curves.GetValue(k);
    for (int i = 0; i < n; ++i)
      c[k + 1][i] = ReactivationStress(rows.GetValue(i) * kDeg, mu, T, Sv * (1 - rv), cap);
    v[k + 1].Set(n, 0, cap, platform::StrFormat("Sdif|Rv=%.1f", rv).c_str(), " ", 2);
    t.positionValues[k + 1] = rv;
  }
  t.positionVar.name = "Rv";
  t.header[0] = platform::StrFormat(
      "Reactivation of reverse fault. Mu_s=%4.2f, h=%4.1fkm, T=%3.0fMPa, Rv=Pf/Sv", mu, h * 0.001,
      T * 1e-6);
  t.headerCount = 1;
  t.columnCount = m + 1;
  t.dataRowCount = n;
  return m + 1;
}

namespace {
// The first four columns hold depth, Ph, Pf and Sv, followed by one limiting stress per friction
// value. An empty friction list is accepted and leaves just those four; no depths or fewer than
// four columns returns 0.
int FaultProfiles(bool normal, float rho, float Hw, float Rv, QZ_MultiVarObj& t, const char* depths,
                  const char* frictions) {
  t.Allocate(0, 0);
  QZ_Range rows(depths ? depths : "", t.GetRowCapacity());
  QZ_Range curves(frictions ? frictions : "", std::max(1, t.GetColumnCapacity() - 4));
  int n = std::min(rows.count, t.GetRowCapacity());
  int m = std::max(0, std::min(curves.count, t.GetColumnCapacity() - 4));
  t.columnCount = 0;
  if (n <= 0 || t.GetColumnCapacity() < 4) return 0;
  double** c = t.GetColumns();
  const double hw = 1000.0 * Hw;
  for (int i = 0; i < n; ++i) {
    double z = rows.GetValue(i), zm = 1000 * z, Sv = rho * 9.81 * zm;
    // Depths are in km and are compared with the water level in metres. Above it both pressures
    // are 0 and the full Sv counts as effective stress.
    bool wet = zm >= hw;
    c[0][i] = z;
    c[1][i] = wet ? (zm - hw) * 9810 * 1e-6 : 0;
    c[2][i] = wet ? Rv * Sv * 1e-6 : 0;
    c[3][i] = Sv * 1e-6;
    for (int k = 0; k < m; ++k) {
      double mu = curves.GetValue(k);
      // q is the ratio of greatest to least effective stress at which a well-oriented fault slips.
      // For mu = 0.6 it is (1.166 + 0.6)^2, about 3.12.
      double q = std::pow(std::sqrt(mu * mu + 1) + mu, 2);
      // Friction acts on effective stress, so Pf = Rv * Sv is taken off before scaling by q and
      // added back after. With Sv = 100 MPa, Rv = 0.4 and q = 3.12, the normal case gives 60 /
      // 3.12 + 40 = 59.2 MPa and the reverse case 60 * 3.12 + 40 = 227 MPa.
      double s = normal ? (wet ? (1 - Rv) * Sv / q + Rv * Sv : Sv / q)
                        : (wet ? (1 - Rv) * Sv * q + Rv * Sv : Sv * q);
      c[4 + k][i] = s * 1e-6;
    }
  }
  QZ_Var1D* v = t.GetVariables();
  double hi = normal ? 500 : 1000;
  // The limits are the last depth, then the first, the reverse of the low-to-high order used for
  // the stresses.
  v[0].Set(n, rows.GetValue(n - 1), rows.GetValue(0), "h", "km", 2);
  v[1].Set(n, 0, hi, "Ph", "MPa", 1);
  v[2].Set(n, 0, hi, "Pf", "MPa", 1);
  v[3].Set(n, 0, hi, "Sv", "MPa", 1);
  for (int k = 0; k < m; ++k)
    v[4 + k].Set(
        n, 0, hi,
        platform::StrFormat(normal ? "Sh|Mu=%3.1f" : "SH|Mu=%3.1f", curves.GetValue(k)).c_str(),
        "MPa", 1);
  t.header[0] = platform::StrFormat(normal ? "Shmin for active normal fault. Hw=%4.1fkm, Rv=%4.2f"
                                           : "SHmax for active reverse fault. Hw=%4.1fkm, Rv=%4.2f",
                                    Hw, Rv);
  t.headerCount = 1;
  t.columnCount = 4 + m;
  t.dataRowCount = n;
  return 4 + m;
}
}  // namespace

int NormalFaultShminProfiles(float, float rho, float Hw, float Rv, QZ_MultiVarObj& t,
                             const char* depths, const char* frictions) {
  return FaultProfiles(true, rho, Hw, Rv, t, depths, frictions);
}
int ReverseFaultSHmaxProfiles(float, float rho, float Hw, float Rv, QZ_MultiVarObj& t,
                              const char* depths, const char* frictions) {
  return FaultProfiles(false, rho, Hw, Rv, t, depths, frictions);
}

// Needs all 14 columns; with fewer, or without depths, it returns the column count and writes no
// rows, so the return value alone does not show success.
int StressRegimeProfiles(float rho, float Hw, float Gh, float Bh, float GH, float BH,
                         QZ_MultiVarObj& t, const char* depths) {
  t.Allocate(0, 0);
  QZ_Range rows(depths ? depths : "", t.GetRowCapacity());
  int n = std::min(rows.count, t.GetRowCapacity());
  t.columnCount = std::min(14, t.GetColumnCapacity());
  if (n <= 0 || t.GetColumnCapacity() < 14) return t.columnCount;
  double** c = t.GetColumns();
  for (int i = 0; i < n; ++i) {
    // The extra centimetre keeps l above zero at z = 0, where Gh / l and the ratios to Sv would
    // otherwise divide by zero.
    double z = rows.GetValue(i), l = 1000 * z + 0.01;
    // Pf is not held at 0 above the water level as in FaultProfiles: it goes negative there and
    // enlarges the effective stress in the last four columns.
    double Sv = rho * 9.81 * l * 1e-6, Pf = (l - 1000.0 * Hw) * 9810 * 1e-6;
    double Sh = (Bh + Gh / l) * Sv, SH = (BH + GH / l) * Sv;
    double row[14] = {z,
                      Pf,
                      Sv,
                      Sh,
                      SH,
                      Sh / Sv,
                      SH / Sv,
                      Sh / SH,
                      (Sh - Sv) / (SH - Sv),
                      (SH - Sv) / (SH + Sv),
                      (SH - Sv) / (SH + Sv - 2 * Pf),
                      (SH - Sv) / (SH + Sv - 2 * (Pf + 0.1)),
                      (SH - Sv) / (SH + Sv - 2 * (Pf + 1)),
                      (SH - Sv) / (SH + Sv - 2 * (Pf + 10))};
    // Negative values, values above 1 and NaN all become 1; the negated test is what catches NaN.
    // With SH = 80, Sv = 60 and Pf = 30, column 10 is 20 / 80 = 0.25 and passes unchanged.
    for (int k = 9; k < 14; ++k)
      if (!(row[k] >= 0 && row[k] <= 1)) row[k] = 1;
    for (int k = 0; k < 14; ++k) c[k][i] = row[k];
  }
  static const char* names[14] = {"h",           "Pf",          "Sv",
                                  "Sh",          "SH",          "Sh/Sv",
                                  "SH/Sv",       "Sh/SH",       "(Sh-Sv)/(SH-Sv)",
                                  "maxTs(LS)",   "maxTs(HS)",   "maxTs(HS+0.1)",
                                  "maxTs(HS+1)", "maxTs(HS+10)"};
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(n, rows.GetValue(n - 1), rows.GetValue(0), "h", "km", 2);
  for (int k = 1; k < 14; ++k) {
    // Columns 1 to 4 are stresses in MPa, 5 to 8 stress ratios, and 9 to 13 the values already
    // held within 0 to 1.
    double hi = k <= 4 ? 1000 : (k <= 8 ? 2 : 1);
    v[k].Set(n, 0, hi, names[k], k <= 4 ? "MPa" : " ", 1);
  }
  t.header[0] = platform::StrFormat(
      "Stress regim: Gh=%5.2f, Bh=%5.2f, GH=%5.2f, BH=%5.2f, Hw=%4.1fkm", Gh, Bh, GH, BH, Hw);
  t.header[1] = " +Lithostatic+Hydrastatic ";
  t.headerCount = 2;
  t.dataRowCount = n;
  return 14;
}
