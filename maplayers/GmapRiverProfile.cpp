// The river-profile analyses of the river-system layer: every river point
// measured along the D-axis (D) and across it (R), R(D) fitted by
// least-squares splines once over the whole profile and once on each side
// of a fault zone, the displacement across the zone, and the Bayesian
// information criterion scanned over the number of spline pieces and the
// zone's position and width.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/DataVar.h"
#include "core/Interpolation.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapRiverSys.h"
#include "numerics/AR.h"
#include "numerics/Imsl.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace {

// One river profile as parallel arrays of equal length, one entry per kept river point.
// RiverProfile keeps D strictly increasing, which the spline fits and the zone search rely on. Lax
// is the length of the axis in map units.
struct RiverProfileRows {
  std::vector<double> D, x, y, z, R;
  double Lax = 0;
  int size() const { return int(D.size()); }
};

// The splines are allocated by the library and must go back through its own release function, not
// through delete.
struct RiverSplineFree {
  void operator()(Imsl_d_spline* s) const { imsl_d_spline_free(s); }
};
using RiverSpline = std::unique_ptr<Imsl_d_spline, RiverSplineFree>;

// The BIC of a fit of n points with error sum of squares sse, c
// coefficients and order k: the penalty is (k + 2c).
double RiverBicOf(int n, double sse, int c, int k) {
  // The floor keeps the logarithm finite for a perfect fit. For n = 100, sse = 50, c = 10 and k =
  // 4 the result is 100 ln 0.5 + 24 ln 100, about 41.2.
  return n * std::log(std::max(sse, 1e-300) / n) + std::log(float(n)) * (k + 2 * c);
}

// A fit of n points from x, y; its BIC with the penalty (k + 2c), or NaN
// when the fit is refused.
double RiverFitBic(int n, const double* x, const double* y, int c, int k, bool knots,
                   RiverSpline* keep = nullptr) {
  // The spline is handed out through keep only on success, so a caller can test its own pointer. A
  // NaN spreads through sums of two fits, and the scans leave it out of their plot ranges.
  double sse = 0;
  RiverSpline s(imsl_d_spline_least_squares(n, x, y, c, k, knots, &sse));
  if (!s) return std::nan("");
  if (keep) *keep = std::move(s);
  return RiverBicOf(n, sse, c, k);
}

const char* RiverYesNo(int flag) { return flag ? "YES" : "NO"; }

}  // namespace

namespace {

// The profile frame of a river: map positions, D along the axis, S across
// it, R by the mode; rows that do not advance in D are dropped; with
// `limit` only rows in [-Lax, Lax].
bool RiverProfile(const QZ_GeoProj& p, const QZ_River& r, int mode, float zc, bool limit,
                  RiverProfileRows& out) {
  // The axis and the river points go through the same projection, so D, S and Lax share the map's
  // units.
  auto map = [&](const QZ_XYZ& v) {
    double xy[2];
    p.ToMapXYF(float(v.x), float(v.y), xy);
    return QZ_Vector2D(xy[0], xy[1]);
  };
  const QZ_Vector2D O = map(r.axisOrigin), E = map(r.axisEnd);
  QZ_Vector2D a = E - O;
  out.Lax = a.Length();
  a.Normalize();
  for (const QZ_XYZ& v : r.points) {
    const QZ_Vector2D P = map(v), d = P - O;
    // D is the projection on the unit axis and S the signed distance from it, positive to the left
    // of the axis direction. For an axis along +x and d = (3, 4), D is 3 and S is 4.
    const double D = a.x * d.x + a.y * d.y;
    const double S = a.x * d.y - a.y * d.x;
    // Rows before the range are skipped, but the first row beyond it ends the profile, even if the
    // river turns back later.
    if (limit && D < -out.Lax) continue;
    if (limit && D > out.Lax) break;
    // Where the river doubles back its points are left out until D passes the last kept value: 1,
    // 3, 2, 4 keeps 1, 3, 4.
    if (!out.D.empty() && !(D > out.D.back())) continue;
    // Mode 1 measures height above zc, mode 2 the distance in the plane across the axis with the
    // sign of S, and any other mode S itself. S = -3 with a height difference of 4 gives -5 in
    // mode 2.
    double R = S;
    if (mode == 1) R = v.z - zc;
    if (mode == 2) R = (S >= 0 ? 1 : -1) * std::sqrt(S * S + (v.z - zc) * (v.z - zc));
    out.D.push_back(D), out.x.push_back(P.x), out.y.push_back(P.y), out.z.push_back(v.z);
    out.R.push_back(R);
  }
  return out.size() > 0;
}

// Zone bounds: the last row i >= 1 with D <= bound, -1 when none.
int RiverLastAtOrBefore(const RiverProfileRows& rows, double bound) {
  // Row 0 is never reported, so a result of 1 or more leaves at least one row before it for the
  // up-stream side.
  int found = -1;
  for (int i = 1; i < rows.size(); ++i)
    if (rows.D[std::size_t(i)] <= bound) found = i;
  return found;
}

// The evenly spaced samples of a smoothing spline of R(D).
bool RiverResample(const RiverProfileRows& rows, int m, int k, std::vector<double>& xs,
                   std::vector<double>& ys, double& dx) {
  // Fits a spline to R(D) and reads it at n even steps. The scans need this even spacing to move
  // their windows by whole samples. Fails with fewer than 4 rows or when the fit is refused.
  const int n = rows.size();
  if (n < 4) return false;
  // Ten coefficients per piece size m, but at most half the rows and never fewer than the order: n
  // = 200 and m = 5 give 50.
  RiverSpline s(imsl_d_spline_least_squares(
      n, rows.D.data(), rows.R.data(), std::max(k, std::min(n / 2, 10 * m)), k, true, nullptr));
  if (!s) return false;
  dx = (rows.D.back() - rows.D.front()) / (n - 1);
  xs.resize(std::size_t(n)), ys.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    xs[std::size_t(i)] = rows.D.front() + i * dx;
    ys[std::size_t(i)] = imsl_d_spline_value(xs[std::size_t(i)], s.get());
  }
  // Callers divide by dx to turn lengths into sample counts, so a step of zero must not get
  // through.
  return dx > 0;
}

void RiverBicRange(QZ_Var1D& v, int n, double lo, double hi, const char* name) {
  // The scans start with lo above hi; if no fit gave a finite BIC they are still so, and the axis
  // becomes 0 to 1.
  if (!(lo <= hi)) lo = 0, hi = 1;
  v.Set(n, QZ_Math::FloorOneDigitF(float(lo)), QZ_Math::CeilOneDigitF(float(hi)), name, " ", 2);
}

}  // namespace

// Smooths R along the river once over the whole profile and once separately on each side of d0,
// then tabulates both curves and their residuals. Returns 0 when the axis isn't crossed, the
// profile is too short or d0 leaves no row before it.
int QZ_GmapRiverSys::SmoothMovingWindow(QZ_GeoProj* p, QZ_MultiVarObj* t, int mode) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t) return 0;
  // The axis is detected before its crossing is sought and before RiverProfile reads its ends. The
  // crossing also supplies zc, the height that modes 1 and 2 measure from.
  DetectDAxis();
  float zc = 0;
  if (FindAxisCrossing(p, &zc) < 0) return 0;
  RiverProfileRows rows;
  if (!RiverProfile(*p, *r, mode, zc, false, rows)) return 0;
  const int n = rows.size();
  // Rows 0 to iA - 1 form the first side and rows iA to n - 1 the second; the check below keeps
  // both from being empty.
  const int iA = RiverLastAtOrBefore(rows, r->d0);
  if (iA < 1 || n < 3 || !t->Allocate(15, n + 10)) return 0;
  double** c = t->GetColumns();
  double len = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t u = std::size_t(i);
    // The length adds up the 3D distances between kept rows, so a stretch dropped by RiverProfile
    // counts as one straight piece.
    if (i > 0)
      len += std::sqrt(std::pow(rows.x[u] - rows.x[u - 1], 2) +
                       std::pow(rows.y[u] - rows.y[u - 1], 2) +
                       std::pow(rows.z[u] - rows.z[u - 1], 2));
    c[0][i] = rows.D[u], c[1][i] = rows.x[u], c[2][i] = rows.y[u], c[3][i] = rows.z[u];
    c[4][i] = len, c[5][i] = rows.R[u], c[6][i] = c[7][i] = rows.R[u];
  }
  // The spline order setting serves here as the number of smoothing passes; 0 asks for none.
  const int passes = std::clamp(splineOrder, 0, 100000);
  QZ_Math::Smooth1D(c[6], n, passes);
  // Each side is smoothed on its own, so a step in R at the zone isn't smeared from one side into
  // the other.
  QZ_Math::Smooth1D(c[7], iA, passes);
  QZ_Math::Smooth1D(c[7] + iA, n - iA, passes);
  // Moves a smoothed stretch by its mean residual plus 0.5. Each side of the two-part curve gets
  // its own shift.
  auto shift = [&](double* s, int from, int to) {
    double mean = 0;
    for (int i = from; i < to; ++i) mean += c[5][i] - s[i];
    mean = to > from ? mean / (to - from) : 0;
    for (int i = from; i < to; ++i) s[i] += mean + 0.5;
  };
  shift(c[6], 0, n);
  shift(c[7], 0, iA);
  shift(c[7], iA, n);
  double lo = 0, hi = 0;
  for (int i = 0; i < n; ++i) {
    c[8][i] = c[5][i] - c[6][i], c[9][i] = c[5][i] - c[7][i];
    lo = std::min(lo, c[5][i]), hi = std::max(hi, c[5][i]);
  }
  // The plot range is symmetric about zero and takes the larger of the two extremes, so R from
  // -3.2 to 2 is scaled by 3.2, rounded up.
  const double w = QZ_Math::CeilOneDigit(std::max(-lo, hi));
  QZ_Var1D* v = t->GetVariables();
  const double dr = QZ_Math::CeilOneDigitF(float(rows.Lax));
  v[0].Set(n, -dr, dr, "D", "m", 1);
  v[1].SetRounded(n, "X", " ", 0);
  v[2].SetRounded(n, "Y", " ", 0);
  v[3].SetRounded(n, "Z", " ", 0);
  v[4].Set(n, 0, QZ_Math::CeilOneDigit(len), "Length", "m", 0);
  v[5].Set(n, -w, w, "R", "m", 2);
  v[6].Set(n, -w, w, "R1", " ", 2);
  v[7].Set(n, -w, w, "R2", " ", 0);
  v[8].Set(n, -w, w, "R-R1", " ", 2);
  v[9].Set(n, -w, w, "R_R2", " ", 0);
  t->columnCount = 10;
  t->dataRowCount = n;
  t->header[0] = platform::StrFormat("River: %s", currentName_.c_str());
  t->header[1] = platform::StrFormat("Moving window: num=%d\n", passes);
  t->headerCount = 2;
  return 1;
}

// Fits R(D) with one spline over the whole profile and with one on each side of the fault zone,
// and takes the displacement from the gap between the two sides. H and V are stored in the river
// and in the header's displacement row. If the two-sided fit isn't possible the table still gets
// the single spline, and H and V stay as they were.
int QZ_GmapRiverSys::SplineDisplacement(QZ_GeoProj* p, QZ_MultiVarObj* t, int mode) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t) return 0;
  DetectDAxis();
  float zc = 0;
  if (FindAxisCrossing(p, &zc) < 0) return 0;
  RiverProfileRows rows;
  if (!RiverProfile(*p, *r, mode, zc, false, rows)) return 0;
  const int n = rows.size();
  const int m = std::max(1, splineDimension);
  int k = std::max(1, splineOrder);
  // A spline needs at least as many coefficients as its order, so the order is lowered to the
  // dimension.
  if (k > m) {
    platform::MessageBox::Show(
        "Spline Order must be less than or equal to Dimension, the Order is reset!");
    k = m;
  }
  if (!t->Allocate(12, n + 10)) return 0;
  double** c = t->GetColumns();
  double len = 0, lo = 0, hi = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t u = std::size_t(i);
    if (i > 0)
      len += std::sqrt(std::pow(rows.x[u] - rows.x[u - 1], 2) +
                       std::pow(rows.y[u] - rows.y[u - 1], 2) +
                       std::pow(rows.z[u] - rows.z[u - 1], 2));
    c[0][i] = rows.D[u], c[1][i] = rows.x[u], c[2][i] = rows.y[u], c[3][i] = rows.z[u];
    c[4][i] = len, c[5][i] = rows.R[u];
    lo = std::min(lo, rows.R[u]), hi = std::max(hi, rows.R[u]);
  }
  const double w = QZ_Math::CeilOneDigit(std::max(-lo, hi));
  RiverSpline one;
  const double bic1 =
      RiverFitBic(n, rows.D.data(), rows.R.data(), 2 * m, k, knotOptimisation >= 1, &one);
  if (!one) return 0;
  for (int i = 0; i < n; ++i) {
    c[6][i] = imsl_d_spline_value(rows.D[std::size_t(i)], one.get());
    c[7][i] = c[5][i] - c[6][i];
  }
  // Where the error of the single spline changes its character: the summed
  // AIC of two AR models split at each row (the series is rows 0..n-1).
  {
    int seed = -1;
    QZ_TSana::UniformDev(&seed);
    // The split search counts its series from 1: y[i] holds row i - 1 of the residual plus random
    // noise, and y[0] stays unused. The seed starts from the same value in every call.
    std::vector<double> y(std::size_t(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) y[std::size_t(i)] = QZ_TSana::GaussDev(&seed) + c[7][i - 1];
    // Half the spline row's first value is kept free at each end of the series, and its second
    // value is passed on as K.
    const int h2 = std::max(0, int(header.rows[kRowSpline].value) / 2);
    const int K = std::max(0, int(header.rows[kRowSpline].value2));
    for (int i = 0; i < n; ++i) c[8][i] = 0;
    QZ_TSanaAR ar;
    // A series with no more than two rows left between the margins isn't searched, and its AIC
    // column stays at 0.
    if (n - 2 * h2 > 2 &&
        ar.FindSplitPoint(y.data(), n, K, 1, h2 + 1, n - h2, n, c[8] + h2, 1) >= 0) {
      // The margins have no result of their own and repeat the nearest one. With n = 100 and h2 =
      // 10, rows 0 to 9 take the value of row 10 and rows 89 to 99 that of row 88.
      for (int i = 0; i < h2; ++i) c[8][i] = c[8][h2];
      for (int i = n - h2 - 1; i < n; ++i) c[8][i] = c[8][std::max(h2, n - h2 - 2)];
    }
  }
  QZ_Var1D* v = t->GetVariables();
  const double dr = QZ_Math::CeilOneDigitF(float(rows.Lax));
  v[0].Set(n, -dr, dr, "D", "m", 1);
  v[1].SetRounded(n, "X", " ", 0);
  v[2].SetRounded(n, "Y", " ", 0);
  v[3].SetRounded(n, "Z", " ", 0);
  v[4].Set(n, 0, QZ_Math::CeilOneDigit(len), "Length", "m", 0);
  v[5].Set(n, -w, w, "R", "m", 2);
  v[6].Set(n, -w, w, "sp", " ", 2);
  v[7].Set(n, -w, w, "R_sp", " ", 2);
  v[8].SetRounded(n, "AIC", " ", 2);
  t->columnCount = 9;
  t->dataRowCount = n;
  int h = 0;
  t->header[h++] = platform::StrFormat("River: %s", currentName_.c_str());
  const double half = r->W / 2;
  // Rows before iC are up-stream, rows from iD on are down-stream, and those between lie in the
  // zone. For D = 0, 10, ..., 100 with d0 = 50 and W = 20, iC is 4 and iD is 6, so rows 4 and 5
  // are left out of both fits.
  const int iC = RiverLastAtOrBefore(rows, r->d0 - half);
  const int iD = RiverLastAtOrBefore(rows, r->d0 + half);
  RiverSpline up, down;
  double bicU = std::nan(""), bicD = std::nan("");
  if (iC >= 1 && iD >= 0) {
    bicU = RiverFitBic(iC, rows.D.data(), rows.R.data(), m, k, knotOptimisation >= 1, &up);
    bicD = RiverFitBic(n - iD, rows.D.data() + iD, rows.R.data() + iD, m, k, knotOptimisation >= 1,
                       &down);
  }
  // Both sides are needed: one refused fit leaves out the two-spline columns and their notes.
  if (up && down) {
    for (int i = 0; i < n; ++i) {
      const double D = rows.D[std::size_t(i)];
      if (i < iC) {
        c[9][i] = imsl_d_spline_value(D, up.get());
        c[10][i] = c[5][i] - c[9][i];
      } else if (i >= iD) {
        c[9][i] = imsl_d_spline_value(D, down.get());
        c[10][i] = c[5][i] - c[9][i];
      }
    }
    const double before = c[9][iC - 1], after = c[9][iD];
    // Inside the zone the curve is a step at d0 between the last up-stream and the first
    // down-stream fitted values, with a residual of 0.
    for (int i = iC; i < iD; ++i) {
      c[9][i] = rows.D[std::size_t(i)] < r->d0 ? before : after;
      c[10][i] = 0;
    }
    // H is the up-stream value minus the down-stream one, both from the fitted curves at the
    // zone's edges. V is the same difference of the measured heights at those two rows, without
    // any fit.
    r->H = float(before - after);
    r->V = float(rows.z[std::size_t(iC - 1)] - rows.z[std::size_t(iD)]);
    header.rows[kRowDisplacement].value = r->H;
    header.rows[kRowDisplacement].value2 = r->V;
    v[9].Set(n, -w, w, "sp2", " ", 2);
    v[10].Set(n, -w, w, "R_sp2", " ", 2);
    t->columnCount = 11;
    const char* yn = RiverYesNo(knotOptimisation);
    t->header[h++] = platform::StrFormat(
        "BIC=%f, Up   stream(N=%d, n=%d, m=%d, optimize knote locations: %s)", bicU, iC, m, k, yn);
    t->header[h++] =
        platform::StrFormat("BIC=%f, Down stream(N=%d, n=%d, m=%d, optimize knote locations: %s)",
                            bicD, n - iD, m, k, yn);
    // The two sides' BIC values are added for comparison with the single spline's in the last
    // note; the lower value marks the preferred model.
    t->header[h++] =
        platform::StrFormat("BIC=%f, Up strem + Down stream. Fault displacement: RL=%.2fm, V=%.2f",
                            bicU + bicD, double(r->H), double(r->V));
  }
  t->header[h++] = platform::StrFormat(
      "BIC=%f,  Up and down stream (N=%d, n=%d, m=%d, optimize knote locations: %s)", bic1, n,
      2 * m, k, RiverYesNo(knotOptimisation));
  t->headerCount = h;
  return 1;
}

// Tabulates the BIC against the number of spline coefficients, for one spline and, where the zone
// leaves rows on both sides, for the two sides and their sum. It reads R across the axis only,
// within one axis length of the origin.
int QZ_GmapRiverSys::BicBySplineSize(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t) return 0;
  RiverProfileRows rows;
  if (!RiverProfile(*p, *r, 0, 0, true, rows)) return 0;
  const int n = rows.size(), k = std::max(1, splineOrder);
  const bool knots = knotOptimisation >= 1;
  // The limit of n / 2 keeps the single spline's 2cc coefficients from exceeding the n rows.
  const int top = std::min(knots ? 50 : 100, n / 2);
  const int iC = RiverLastAtOrBefore(rows, r->d0 - r->W / 2);
  const int iD = RiverLastAtOrBefore(rows, r->d0 + r->W / 2);
  const bool split = iC >= 1 && iD >= 0;
  // One row per size from k + 1 to top: k = 4 and top = 100 give 96 rows, for sizes 5 to 100.
  const int count = top - k;
  if (count < 1 || !t->Allocate(5, count)) return 0;
  double** c = t->GetColumns();
  double lo = 1e10, hi = -1e10;
  for (int row = 0; row < count; ++row) {
    const int cc = k + 1 + row;
    c[0][row] = cc;
    c[1][row] = RiverFitBic(n, rows.D.data(), rows.R.data(), 2 * cc, k, knots);
    if (split) {
      c[2][row] = RiverFitBic(iC, rows.D.data(), rows.R.data(), cc, k, knots);
      c[3][row] = RiverFitBic(n - iD, rows.D.data() + iD, rows.R.data() + iD, cc, k, knots);
      c[4][row] = c[2][row] + c[3][row];
    }
    // Refused fits stay in the table as NaN but don't affect the plot range, which all BIC columns
    // share.
    for (int j = 1; j <= (split ? 4 : 1); ++j)
      if (std::isfinite(c[j][row])) lo = std::min(lo, c[j][row]), hi = std::max(hi, c[j][row]);
  }
  QZ_Var1D* v = t->GetVariables();
  v[0].Set(count, 0, top, "n of spline", " ", 1);
  RiverBicRange(v[1], count, lo, hi, "BIC(1 spline)");
  const char* yn = RiverYesNo(knotOptimisation);
  if (split) {
    RiverBicRange(v[2], count, lo, hi, "BIC(U)");
    v[2].plotXY = 0;
    RiverBicRange(v[3], count, lo, hi, "BIC(D)");
    v[3].plotXY = 0;
    RiverBicRange(v[4], count, lo, hi, "BIC(U+D)");
    t->columnCount = 5;
    t->header[1] =
        platform::StrFormat("Fw=%.0fm, Spline(nPd=%d, nPu=%d, m=%d, optimize knote locations: %s)",
                            double(r->W), n - iD, iC, k, yn);
  } else {
    t->columnCount = 2;
    t->header[1] = platform::StrFormat(
        "Fw=%.0fm, Spline(nP=%d, m=%d, optimize knote locations: %s)", double(r->W), n, k, yn);
  }
  t->header[0] = platform::StrFormat("River: %s", currentName_.c_str());
  t->headerCount = 2;
  t->dataRowCount = count;
  return 1;
}

// Moves a zone of fixed width W along the profile and tabulates the summed BIC of the two sides
// for each centre. The windows keep their lengths at every shift, so the values can be compared;
// the centre with the lowest BIC fits best.
int QZ_GmapRiverSys::BicByZoneCentre(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t) return 0;
  RiverProfileRows rows;
  if (!RiverProfile(*p, *r, 0, 0, true, rows)) return 0;
  const int m = std::max(1, splineDimension), k = std::max(1, splineOrder);
  std::vector<double> xs, ys;
  double dx = 0;
  if (!RiverResample(rows, m, k, xs, ys, dx)) return 0;
  const int n = int(xs.size());
  // Index of the first sample past the axis origin. With none it stays n, which makes Nd negative
  // and ends in the message below.
  int i0 = n;
  for (int i = 0; i < n; ++i)
    if (xs[std::size_t(i)] > 0) {
      i0 = i;
      break;
    }
  // In samples, u is half the zone's width and v the largest shift, a quarter of the axis length.
  // With n = 200, i0 = 100, u = 5 and v = 25 both windows hold 70 samples: shift -25 uses 0 to 69
  // and 80 to 149, shift 25 uses 50 to 119 and 130 to 199.
  const int u = int(r->W / 2 / dx), v = int(rows.Lax / 4 / dx);
  const int Nu = i0 - v - u, Nd = n - v - u - i0;
  if (Nu < m || Nd < m) {
    platform::MessageBox::Show("Insufficient data!");
    return 0;
  }
  const int count = 2 * v + 1;
  if (!t->Allocate(3, count)) return 0;
  double** c = t->GetColumns();
  const bool knots = knotOptimisation >= 1;
#pragma omp parallel for schedule(dynamic)
  for (int s = -v; s <= v; ++s) {
    // Shifts -v to v map to rows 0 to 2v. Each pass writes only its own row, so the parallel
    // passes share no output.
    const int row = s + v;
    c[0][row] = s * dx;
    // R is shown from the resampled curve at the shifted centre, or as 0 where the centre lies
    // outside the profile.
    const int at = int((s * dx - xs[0]) / dx);
    c[1][row] = at >= 0 && at < n ? ys[std::size_t(at)] : 0;
    c[2][row] = RiverFitBic(Nu, xs.data() + v + s, ys.data() + v + s, m, k, knots) +
                RiverFitBic(Nd, xs.data() + i0 + u + s, ys.data() + i0 + u + s, m, k, knots);
  }
  double lo = 1e10, hi = -1e10;
  for (int row = 0; row < count; ++row)
    if (std::isfinite(c[2][row])) lo = std::min(lo, c[2][row]), hi = std::max(hi, c[2][row]);
  QZ_Var1D* var = t->GetVariables();
  const double span = QZ_Math::FloorOneDigit(v * dx);
  var[0].Set(count, -span, span, "D", "m", 1);
  var[1].Set(count, -span, span, "R", "m", 2);
  RiverBicRange(var[2], count, lo, hi, "BIC");
  t->columnCount = 3;
  t->dataRowCount = count;
  t->header[0] = platform::StrFormat("River: %s", currentName_.c_str());
  t->header[1] = platform::StrFormat(
      "FW=%.0fm, Spline(nPu=%d, nPd=%d, n=%d, m=%d, optimize knote locations: %s)", double(r->W),
      Nu, Nd, m, k, RiverYesNo(knotOptimisation));
  t->headerCount = 2;
  return 1;
}

// Keeps the zone's centre at d0 and widens the zone step by step, tabulating the summed BIC of the
// two sides for each step.
int QZ_GmapRiverSys::BicByZoneWidth(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t) return 0;
  RiverProfileRows rows;
  if (!RiverProfile(*p, *r, 0, 0, true, rows)) return 0;
  const int m = std::max(1, splineDimension), k = std::max(1, splineOrder);
  std::vector<double> xs, ys;
  double dx = 0;
  if (!RiverResample(rows, m, k, xs, ys, dx)) return 0;
  const int n = int(xs.size());
  int i0 = n;
  for (int i = 0; i < n; ++i)
    if (xs[std::size_t(i)] > r->d0) {
      i0 = i;
      break;
    }
  const int tw = int(rows.Lax / 10 / dx);
  // Both windows give up tw samples, the room they need to move outwards. At step g the up-stream
  // window starts at tw - g and ends just before i0 - g, and the down-stream one starts at i0 + g;
  // with g below tw neither leaves the profile.
  const int Nu = i0 - tw, Nd = n - i0 - tw;
  if (tw < 1 || Nu < m || Nd < m) {
    platform::MessageBox::Show("Insufficient data!");
    return 0;
  }
  if (!t->Allocate(2, tw)) return 0;
  double** c = t->GetColumns();
  const bool knots = knotOptimisation >= 1;
#pragma omp parallel for schedule(dynamic)
  for (int g = 0; g < tw; ++g) {
    c[0][g] = g * dx;
    c[1][g] = RiverFitBic(Nu, xs.data() + tw - g, ys.data() + tw - g, m, k, knots) +
              RiverFitBic(Nd, xs.data() + i0 + g, ys.data() + i0 + g, m, k, knots);
  }
  double lo = 1e10, hi = -1e10;
  for (int g = 0; g < tw; ++g)
    if (std::isfinite(c[1][g])) lo = std::min(lo, c[1][g]), hi = std::max(hi, c[1][g]);
  QZ_Var1D* var = t->GetVariables();
  var[0].Set(tw, 0, QZ_Math::FloorOneDigit(tw * dx), "FW", "m", 1);
  RiverBicRange(var[1], tw, lo, hi, "BIC");
  t->columnCount = 2;
  t->dataRowCount = tw;
  t->header[0] = platform::StrFormat("River: %s", currentName_.c_str());
  t->header[1] = platform::StrFormat(
      "FC(D=%.0fm), Spline(nPu=%d, nPd=%d, n=%d, m=%d, optimize knote locations: %s)",
      double(r->d0), Nu, Nd, m, k, RiverYesNo(knotOptimisation));
  t->headerCount = 2;
  return 1;
}

// Scans centre and width together: one row per centre and one column per width, each cell the
// summed BIC of the two sides. The widths go to positionValues so that the table can be drawn as a
// map.
int QZ_GmapRiverSys::BicByWidthAndCentre(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t) return 0;
  RiverProfileRows rows;
  if (!RiverProfile(*p, *r, 0, 0, true, rows)) return 0;
  const int m = std::max(1, splineDimension), k = std::max(1, splineOrder);
  std::vector<double> xs, ys;
  double dx = 0;
  if (!RiverResample(rows, m, k, xs, ys, dx)) return 0;
  const int n = int(xs.size());
  int i0 = n;
  for (int i = 0; i < n; ++i)
    if (xs[std::size_t(i)] > 0) {
      i0 = i;
      break;
    }
  // A is the number of widths and B the largest shift of the centre, in samples. The window
  // lengths leave room for the largest shift and width together, so no window passes the profile's
  // ends.
  const int A = int(rows.Lax / 8 / dx), B = int(rows.Lax / 4 / dx);
  const int Nu = i0 - B - A, Nd = n - B - A - i0;
  if (A < 1 || Nd < 2 * m || Nu < 2 * m) {
    platform::MessageBox::Show("Insufficient data!");
    return 0;
  }
  if (!t->Allocate(A + 1, 2 * B + 1)) return 0;
  double** c = t->GetColumns();
  const bool knots = knotOptimisation >= 1;
  // A fit depends only on where its window starts: the up-stream window of
  // centre s and width g starts at i0 + s - g - Nu, the down-stream one at
  // i0 + s + g. Each of the 2B + A windows of a side is fitted once and the
  // grid of (2B + 1) x A pairs sums the cached values.
  const int starts = 2 * B + A;
  const int upFirst = i0 - B - (A - 1) - Nu, downFirst = i0 - B;
  std::vector<double> upBic(static_cast<std::size_t>(starts)), downBic(upBic.size());
  // With uniform knots every window of a side has the same design: one
  // basis serves all of them (the resampled points are evenly spaced).
  const bool shared =
      !knots && SplineWindowSse(n, xs.data(), ys.data(), Nu, upFirst, starts, m, k, upBic.data()) &&
      SplineWindowSse(n, xs.data(), ys.data(), Nd, downFirst, starts, m, k, downBic.data());
  // The arrays hold error sums of squares until this point and BIC values after it. If either
  // shared fit fails, the loop below refills both arrays from the start, so partial results don't
  // survive.
  if (shared) {
    for (double& v : upBic) v = RiverBicOf(Nu, v, m, k);
    for (double& v : downBic) v = RiverBicOf(Nd, v, m, k);
  } else {
#pragma omp parallel for schedule(dynamic)
    for (int j = 0; j < 2 * starts; ++j) {
      // One loop covers both sides: the first half of the indices fits up-stream windows, the
      // second half down-stream ones, each into its own slot.
      if (j < starts)
        upBic[std::size_t(j)] =
            RiverFitBic(Nu, xs.data() + upFirst + j, ys.data() + upFirst + j, m, k, knots);
      else
        downBic[std::size_t(j - starts)] =
            RiverFitBic(Nd, xs.data() + downFirst + j - starts, ys.data() + downFirst + j - starts,
                        m, k, knots);
    }
  }
  for (int s = -B; s <= B; ++s) {
    const int row = s + B;
    c[0][row] = s * dx;
    // The up-stream index reduces to s - g + B + A - 1 and the down-stream one to s + g + B, so
    // both stay within 0 to 2B + A - 1.
    for (int g = 0; g < A; ++g)
      c[g + 1][row] = upBic[std::size_t(i0 + s - g - Nu - upFirst)] +
                      downBic[std::size_t(i0 + s + g - downFirst)];
  }
  double lo = 1e10, hi = -1e10;
  for (int g = 1; g <= A; ++g)
    for (int row = 0; row <= 2 * B; ++row)
      if (std::isfinite(c[g][row])) lo = std::min(lo, c[g][row]), hi = std::max(hi, c[g][row]);
  t->positionValues.assign(std::size_t(A), 0.0);
  // Each step of g moves both edges by one sample, so the width grows by 2dx.
  for (int g = 0; g < A; ++g) t->positionValues[std::size_t(g)] = 2 * g * dx;
  t->positionVar.Set(A, 0, 2 * QZ_Math::FloorOneDigit(A * dx), "F_w", "m", 1);
  QZ_Var1D* var = t->GetVariables();
  const double span = QZ_Math::FloorOneDigit(B * dx);
  var[0].Set(2 * B + 1, -span, span, "F_0", "m", 1);
  for (int g = 1; g <= A; ++g) var[g].Set(2 * B + 1, lo, hi, "BIC", " ", 2);
  t->columnCount = A + 1;
  t->dataRowCount = 2 * B + 1;
  t->header[0] = platform::StrFormat("River: %s", currentName_.c_str());
  t->header[1] =
      platform::StrFormat("Spline(nPd=%d, nPu=%d, n=%d, m=%d, optimize knote locations: %s)", Nd,
                          Nu, m, k, RiverYesNo(knotOptimisation));
  t->header[2] = "BIC";
  t->headerCount = 2;
  return 1;
}

// Tabulates height and slope against the distance along the river, from the measured heights and
// from a spline through them. Unlike the other analyses it keeps the stretches where the river
// doubles back, since distance along the river always grows. It needs no zone and no crossing of
// the axis.
int QZ_GmapRiverSys::ElevationProfile(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t || r->points.empty()) return 0;
  const int total = int(r->points.size());
  if (!t->Allocate(6, total)) return 0;
  double** c = t->GetColumns();
  auto map = [&](const QZ_XYZ& v) {
    double xy[2];
    p->ToMapXYF(float(v.x), float(v.y), xy);
    return QZ_Vector2D(xy[0], xy[1]);
  };
  const QZ_Vector2D O = map(r->axisOrigin), E = map(r->axisEnd);
  QZ_Vector2D a = E - O;
  a.Normalize();
  int N = 0, crossing = -1;
  double length = 0;
  QZ_Vector2D prev = map(r->points[0]);
  c[0][N] = 0, c[1][N] = r->points[0].z, ++N;
  for (int i = 1; i < total; ++i) {
    const QZ_Vector2D P = map(r->points[std::size_t(i)]);
    const float d = float((P - prev).Length());
    // Points that nearly coincide with the last kept one are dropped, so the distances strictly
    // increase for the spline and the slopes. As prev isn't moved, a run of tiny steps is kept
    // once it adds up.
    if (d < 1e-5f) continue;
    length += d;
    prev = P;
    c[0][N] = length, c[1][N] = r->points[std::size_t(i)].z;
    // Marks the first kept row at or past the axis origin; the river's first point isn't tested.
    if (crossing < 0 && a.x * (P.x - O.x) + a.y * (P.y - O.y) >= 0) crossing = N;
    ++N;
  }
  const int k = std::max(1, splineOrder);
  // A quarter of the rows, at most 50, sets the number of coefficients: 80 rows give 20. If the
  // fit is refused, the measured heights take the spline's place below.
  RiverSpline s(imsl_d_spline_least_squares(N, c[0], c[1], std::max(k, std::min(N / 4, 50)), k,
                                            true, nullptr));
  for (int i = 0; i < N; ++i) c[3][i] = s ? imsl_d_spline_value(c[0][i], s.get()) : c[1][i];
  // Averages the angles of the two segments that meet at row i, in degrees and with the sign
  // turned so that falling water is positive. A drop of 1 over 1 followed by a level stretch gives
  // 22.5.
  auto slope = [&](const double* Hh, int i) {
    return -0.5 *
           (std::atan2(Hh[i] - Hh[i - 1], c[0][i] - c[0][i - 1]) +
            std::atan2(Hh[i + 1] - Hh[i], c[0][i + 1] - c[0][i])) *
           57.29577951308232;
  };
  // The slope needs a neighbour on both sides, so the two end rows copy the row next to them; with
  // fewer than three rows all slopes are 0.
  for (int i = 1; i + 1 < N; ++i) c[2][i] = slope(c[1], i), c[4][i] = slope(c[3], i);
  if (N >= 3) {
    c[2][0] = c[2][1], c[4][0] = c[4][1];
    c[2][N - 1] = c[2][N - 2], c[4][N - 1] = c[4][N - 2];
  } else {
    for (int i = 0; i < N; ++i) c[2][i] = c[4][i] = 0;
  }
  QZ_Var1D* v = t->GetVariables();
  v[0].Set(N, 0, QZ_Math::CeilOneDigitF(float(length)), "L", "m", 1);
  // The height range comes from the last and the first row, so it covers a river whose points run
  // from its highest to its lowest.
  const double zlo = QZ_Math::FloorOneDigit(c[1][N - 1]), zhi = QZ_Math::CeilOneDigit(c[1][0]);
  v[1].Set(N, zlo, zhi, "H", "m", 2);
  v[2].Set(N, 0, 90, "Slop", "deg", 0);
  v[3].Set(N, zlo, zhi, "sp.H", "m", 0);
  v[4].Set(N, 0, 90, "sp.Slop", "deg", 2);
  t->columnCount = 5;
  // The column that marks the crossing is shown only when one was found; otherwise the table ends
  // at five columns.
  if (crossing >= 0) {
    for (int i = 0; i < N; ++i) c[5][i] = i == crossing ? 1 : 0;
    v[5].Set(N, 0, 1, "Fmark", " ", 2);
    t->columnCount = 6;
  }
  t->dataRowCount = N;
  t->header[0] = platform::StrFormat("River: %s", currentName_.c_str());
  t->headerCount = 1;
  return 1;
}
