// GPS velocity layer: empirical covariances with their Gaussian fits, the
// fault-parallel velocity table with the arctangent (screw-dislocation) fit,
// and the two profile drawings of the graph pane.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/PlotHelpers.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapPs.h"
#include "maplayers/LayerHost.h"
#include "platform/DC.h"
#include "seismicity/Stati.h"

namespace {

constexpr double kGpsProfPi = 3.14159265358979323846;
constexpr int kGpsProfClasses = 21;

// Turns a map vector into an azimuth in 0..360, clockwise from north: the angle from the x axis is
// taken away from 90. A vector due west has the angle 180, which gives -90 and ends as 270.
double GpsProfAzimuth(double vx, double vy) {
  const double len = std::hypot(vx, vy);
  // Written as a negated test so that a NaN length leaves here too, together with the zero vector
  // that could not be normalized below.
  if (!(len > 0)) return 0;
  double az = 90.0 - QZ_Vector2D(vx / len, vy / len).AngleDegrees();
  while (az < 0) az += 360.0;
  while (az >= 360.0) az -= 360.0;
  return az;
}

// The line A-A' of rows 27 and 28 in projected map units, with the strip
// directions: u along, n = u turned clockwise.
struct GpsProfStrip {
  double ax = 0, ay = 0, bx = 0, by = 0;  // degrees
  double mA[2] = {}, mB[2] = {};          // map units
  // The defaults matter when A and B coincide: u stays a unit vector to the east instead of coming
  // from a division by zero, and L stays 0, so Place accepts only stations with an along distance
  // of exactly 0.
  double ux = 1, uy = 0, nx = 0, ny = -1, L = 0;
  // Row 27 holds the longitudes and row 28 the latitudes; value belongs to A and value2 to B. The
  // SAR section has no such rows and calls the other constructor with its own end points.
  GpsProfStrip(const QZ_GmapGPS& g, const QZ_GeoProj& p)
      : GpsProfStrip(p, g.header.rows[27].value, g.header.rows[28].value, g.header.rows[27].value2,
                     g.header.rows[28].value2) {}
  GpsProfStrip(const QZ_GeoProj& p, double lo1, double la1, double lo2, double la2) {
    ax = lo1, ay = la1, bx = lo2, by = la2;
    p.ToMapXY(ax, ay, mA);
    p.ToMapXY(bx, by, mB);
    L = std::hypot(mB[0] - mA[0], mB[1] - mA[1]);
    if (L > 0) ux = (mB[0] - mA[0]) / L, uy = (mB[1] - mA[1]) / L;
    // With u = (1, 0), a trace running east, n becomes (0, -1). Positive across distances
    // therefore lie to the right of someone walking from A to B, and swapping A and B flips the
    // sign of X and of the velocity along the trace.
    nx = uy, ny = -ux;
  }
  // Along and across (map units) of a station; false outside 0..L.
  bool Place(const QZ_GeoProj& p, double lon, double lat, double& along, double& across) const {
    double m[2];
    p.ToMapXY(lon, lat, m);
    // The offset from A is split by two dot products with unit vectors, so along and across are
    // true distances in map units. Both are written even when the result is false.
    const double dx = m[0] - mA[0], dy = m[1] - mA[1];
    along = dx * ux + dy * uy;
    across = dx * nx + dy * ny;
    return along >= 0 && along <= L;
  }
};

// The stations of the fault-parallel selection: in the region, not outside
// the polygon, within the strip and Wk of the trace. X in km, Vp and Ep the
// velocity and error along the trace.
struct GpsProfSample {
  double X, Vp, Ep;
};

// Shared by the table and the drawing, so that both pick stations by the same rules. The result
// keeps the order of the station list, and `limit` cuts it after that many accepted stations, not
// after that many inspected ones.
std::vector<GpsProfSample> GpsProfSelect(const QZ_GmapGPS& g, const QZ_GeoProj& p, double wk,
                                         std::size_t limit) {
  std::vector<GpsProfSample> out;
  const GpsProfStrip strip(g, p);
  const std::vector<QZ_Vector2D>& polygon = p.GetPolygon();
  // The cast is needed because GetPointList is called on a const layer; the loop only reads the
  // stations.
  for (const QZ_TriMeshPoint& s : const_cast<QZ_GmapGPS&>(g).GetPointList()) {
    if (out.size() >= limit) break;
    if (!p.InRegion(s.x, s.y)) continue;
    // A polygon with fewer than 3 vertices encloses no area and counts as no polygon at all, so
    // then the region test alone decides.
    if (polygon.size() >= 3 && QZ_InsidePolygon(polygon, s.x, s.y) < 0) continue;
    double along, across;
    if (!strip.Place(p, s.x, s.y, along, across)) continue;
    // Map units are metres here, while Wk and the fitted distances are in km: a station 12500
    // units to the right of the trace gets X = 12.5.
    const double X = across * 0.001;
    if (std::fabs(X) > wk) continue;
    out.push_back({X, s.values[2] * strip.ux + s.values[3] * strip.uy,
                   s.values[4] * strip.ux + s.values[5] * strip.uy});
  }
  return out;
}

// Fits the arctangent profile from the side means; false when a side holds
// fewer than `need` stations.
bool GpsProfFit(const std::vector<GpsProfSample>& v, int need, bool both, double p[8]) {
  double sp = 0, sm = 0;
  int np = 0, nm = 0;
  // One pass adds up both sides of the trace. A station exactly on the trace (X = 0) counts for
  // the plus side.
  for (const GpsProfSample& s : v) (s.X >= 0 ? (sp += s.Vp, ++np) : (sm += s.Vp, ++nm));
  // With `both` set, each side needs `need` stations; otherwise one side with enough is
  // sufficient. As long as `need` is at least 1, this also guarantees that one of the two counts
  // is above 0, which the divisions below rely on.
  if (both ? (np < need || nm < need) : (np < need && nm < need)) return false;
  // An empty side starts from the other side's mean (no step).
  const double mp = np ? sp / np : sm / nm, mm = nm ? sm / nm : mp;
  std::vector<double> x, y;
  for (const GpsProfSample& s : v) x.push_back(s.X), y.push_back(s.Vp);
  // Starting values for the iteration: the full step across the trace, a depth of 10 km, the mid
  // level and no shift. Because atan/PI runs from -0.5 to 0.5, p[0] is the whole difference
  // between the sides. Side means of 12 and 4 give p[0] = 8 and p[2] = 8, whose far ends are 12
  // and 4 again.
  p[0] = mp - mm, p[1] = 10, p[2] = 0.5 * (mp + mm), p[3] = 0;
  for (int k = 4; k < 8; ++k) p[k] = 0;
  if (FitArctanVelocityProfile(x.data(), y.data(), int(x.size()), p) < 0) return false;
  // A fit can return normally and still hold infinities or NaN. Those would spread into the table
  // column, the text and the drawn curve, so such a fit counts as failed.
  for (int k = 0; k < 8; ++k)
    if (!std::isfinite(p[k])) return false;
  return true;
}

std::string GpsProfFitText(const double p[8]) {
  char text[256];
  // p[4] to p[7] are printed in parentheses behind p[0] to p[3] as their errors. The %+ formats
  // write the sign themselves, so a negative shift reads X-3.00 and not X+-3.00.
  std::snprintf(text, sizeof text,
                "Vss(fit)=%.4f(%.4f)*atan[(X%+.2f(%.2f))/%.2f(%.2f)]/PI%+.4f(%.4f)", p[0], p[4],
                p[3], p[7], p[1], p[5], p[2], p[6]);
  return text;
}

// The curve passes through p[2] at X = -p[3] and approaches p[2] plus or minus half of p[0] far
// away. With p[0] = 20, p[1] = 10, p[2] = 5 and p[3] = 0, the value at X = 10 is 20 * 0.25 + 5 =
// 10.
double GpsProfCurve(const double p[8], double X) {
  return p[0] * std::atan((X + p[3]) / p[1]) / kGpsProfPi + p[2];
}

// The two sections of a fault-parallel profile: along the trace, then across
// it through its middle.
void GpsProfSections(QZ_GmapGPS& g, QZ_GeoProj& p, double wk) {
  if (!g.host) return;
  const GpsProfStrip s(g, p);
  g.host->AddSection(&p, s.ax, s.ay, s.bx, s.by, float(wk * 1000), -50000, 90, 0);
  // The middle is taken in map units, where the normal is a unit vector, and the end points are
  // then converted back because the section is given in degrees. Wk = 50 puts them 50000 units to
  // either side of the trace.
  const double mx = 0.5 * (s.mA[0] + s.mB[0]), my = 0.5 * (s.mA[1] + s.mB[1]);
  double b0[2], b1[2];
  p.ToLoLa(mx - wk * 1000 * s.nx, my - wk * 1000 * s.ny, b0);
  p.ToLoLa(mx + wk * 1000 * s.nx, my + wk * 1000 * s.ny, b1);
  g.host->AddSection(&p, b0[0], b0[1], b1[0], b1[1], float(s.L), -50000, 90, 1);
}

}  // namespace

// Returns the number of table columns, or 0 when nothing was made. Besides the table, it writes
// the fitted values into header rows 21 to 23, where StrainCollocationGrid reads its parameters; a
// run thus replaces whatever was typed there.
int QZ_GmapGPS::EstimateCovariance(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!p || !table) return 0;
  // Row 19 is the class width in km. It has to be above 0, since each pair distance is divided by
  // it.
  const double D = header.rows[19].value * 1000;
  if (!(D > 0)) return 0;
  struct Station {
    double mx, my, vx, vy, ex, ey;
  };
  std::vector<Station> st;
  double mvx = 0, mvy = 0;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    if (!p->InRegionF(float(s.x), float(s.y))) continue;
    double m[2];
    p->ToMapXYF(float(s.x), float(s.y), m);
    st.push_back({m[0], m[1], s.values[2], s.values[3], s.values[4], s.values[5]});
    mvx += s.values[2], mvy += s.values[3];
  }
  const long n = long(st.size());
  if (n > 0) mvx /= double(n), mvy /= double(n);
  // Covariances are products of deviations, so the mean of the selected stations comes off first.
  // Without this a common motion of the network would show up as correlation at every distance.
  for (Station& s : st) s.vx -= mvx, s.vy -= mvy;
  // Per class: count, sums of V.x, V.y, E.x, E.y (first station of a pair),
  // Cuu, Cvv.
  constexpr int K = kGpsProfClasses;
  std::vector<double> acc(std::size_t(K) * 7, 0.0);
  // Class 0 pairs each station with itself, so its mean products are the variances at distance
  // zero. The pair loop starts at j = i + 1 and never adds to them twice.
  for (const Station& s : st) {
    acc[0] += 1, acc[1] += s.vx, acc[2] += s.vy, acc[3] += s.ex, acc[4] += s.ey;
    acc[5] += s.vx * s.vx, acc[6] += s.vy * s.vy;
  }
#pragma omp parallel
  {
    // Each thread sums into its own array, so the pair loop needs no locking.
    std::vector<double> local(std::size_t(K) * 7, 0.0);
#pragma omp for schedule(dynamic, 16) nowait
    // The inner loop gets shorter as i grows, so small dynamic chunks spread the work better than
    // equal blocks. nowait is fine because each thread goes on to merge only its own sums.
    for (long i = 0; i < n; ++i) {
      const Station& a = st[std::size_t(i)];
      for (long j = i + 1; j < n; ++j) {
        const Station& b = st[std::size_t(j)];
        const double r = std::hypot(a.mx - b.mx, a.my - b.my);
        // Class k covers distances from (k-1)D up to but not including kD. With D = 10 km, a pair
        // 25 km apart gives floor(2.5) + 1 = 3, and two stations at the same place fall into class
        // 1, not into class 0.
        const double kk = std::floor(r / D) + 1;
        // The class number is compared while still a double: pairs beyond 20 D, and NaN distances,
        // are dropped before the conversion to an index.
        if (!(kk <= K - 1)) continue;
        double* c = &local[std::size_t(kk) * 7];
        c[0] += 1, c[1] += a.vx, c[2] += a.vy, c[3] += a.ex, c[4] += a.ey;
        c[5] += a.vx * b.vx, c[6] += a.vy * b.vy;
      }
    }
#pragma omp critical(GmapGpsCovariance)
    // One thread at a time adds its sums. The order of threads can vary between runs, so the last
    // digits of the sums may too.
    for (std::size_t k = 0; k < local.size(); ++k) acc[k] += local[k];
  }
  // An empty class has no mean: its values are 0 and the fits leave it out.
  for (int k = 0; k < K; ++k) {
    double* c = &acc[std::size_t(k) * 7];
    if (c[0] > 0)
      for (int q = 1; q < 7; ++q) c[q] /= c[0];
  }
  for (Station& s : st) s.vx += mvx, s.vy += mvy;
  if (!table->Allocate(20, 100)) return 0;
  double** col = table->GetColumns();
  for (int k = 0; k < K; ++k) {
    const double* c = &acc[std::size_t(k) * 7];
    // A class is plotted at the middle of its distance range, in km: class 3 with D = 10 km stands
    // at 25. Class 0 is the exception at 0, because it holds no range of distances.
    col[0][k] = k == 0 ? 0 : (k - 0.5) * D * 0.001;
    for (int q = 0; q < 7; ++q) col[1 + q][k] = c[q];
  }
  table->columnCount = 8;
  table->dataRowCount = K;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(K, 0, K * D * 0.001, "r", "km", 1);
  static const char* const kNames[7] = {"Np", "E(u)", "E(v)", "E(nu)", "E(nv)", "Cuu", "Cvv"};
  static const char* const kUnits[7] = {" ", "mm", "mm", "mm", "mm", "mm^2", "mm^2"};
  static const int kFlags[7] = {2, 0, 0, 0, 0, 2, 2};
  for (int q = 0; q < 7; ++q) {
    double lo = col[1 + q][0], hi = lo;
    for (int k = 1; k < K; ++k) lo = std::min(lo, col[1 + q][k]), hi = std::max(hi, col[1 + q][k]);
    v[1 + q].Set(K, lo, hi, kNames[q], kUnits[q], kFlags[q]);
  }
  // The Gaussian fits of the classes before the first negative covariance.
  auto fit = [&](int q, double& ct, double& cn, double& d0) {
    const double* c0 = &acc[0];
    // b becomes the first class with a negative covariance, or K if there is none. An empty class
    // holds 0 and does not end the range; the loop below leaves it out by its count.
    int b = K;
    for (int k = 0; k < K; ++k)
      if (acc[std::size_t(k) * 7 + std::size_t(q)] < 0) {
        b = k;
        break;
      }
    std::vector<double> x, y;
    // Class 0 is kept out of the fit because it also contains the uncorrelated noise, which is
    // separated from the signal afterwards.
    for (int k = 1; k < b; ++k)
      if (acc[std::size_t(k) * 7] > 0)
        x.push_back(col[0][k]), y.push_back(acc[std::size_t(k) * 7 + std::size_t(q)]);
    // The fit starts from the covariance of class 1 and one class width in km.
    double prm[4] = {acc[7 + std::size_t(q)], D * 0.001, 0, 0};
    if (x.size() >= 2 && FitGaussCovariance(x.data(), y.data(), int(x.size()), prm) >= 0 &&
        std::isfinite(prm[0]) && std::isfinite(prm[1])) {
      // The distance is used squared in the kernel, so its sign carries no meaning, yet
      // StrainCollocationGrid refuses values that are not above 0.
      ct = prm[0], d0 = std::fabs(prm[1]);
    } else {
      // Fallback for fewer than two usable classes or a failed fit: the nearest usable class
      // supplies the signal and one class width the distance. If class 1 is already negative there
      // is no usable class, and the signal is 0.
      ct = x.empty() ? 0 : y.front(), d0 = D * 0.001;
    }
    // What the variance holds beyond the fitted signal is noise: a variance of 4 with a signal of
    // 3 leaves 1.
    cn = c0[q] - ct;
  };
  double ctu, cnu, du, ctv, cnv, dv;
  fit(5, ctu, cnu, du);
  fit(6, ctv, cnv, dv);
  char line[256];
  std::snprintf(line, sizeof line, "File: %s", header.shortName.c_str());
  table->header[0] = line;
  std::snprintf(line, sizeof line, "Cuu: Ctu(0)=%.4f, Cnu(0)=%.4f, Du=%.2f km)", ctu, cnu, du);
  table->header[1] = line;
  std::snprintf(line, sizeof line, "Cvv: Ctv(0)=%.4f, Cnv(0)=%.4f, Dv=%.2f km)", ctv, cnv, dv);
  table->header[2] = line;
  table->headerCount = 3;
  header.rows[21].value = ctu, header.rows[21].value2 = ctv;
  header.rows[22].value = cnu, header.rows[22].value2 = cnv;
  header.rows[23].value = du, header.rows[23].value2 = dv;
  return 8;
}

// Fills the table with X, velocity and error, adding the fitted curve as a fourth column if there
// is one. Returns the number of stations; 0 stands both for a table that could not be made and for
// a selection without stations.
int QZ_GmapGPS::MakeFaultParallelTable(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  // Cleared before the first check, so that an early return or a failed fit does not leave the
  // parameters of an earlier run behind.
  lastFit_ = {};
  if (!p || !table) return 0;
  const double wk = header.rows[29].value2;
  // The limit is the size of the whole list, so the table takes all selected stations, while the
  // drawing stops at 2000.
  const std::vector<GpsProfSample> v = GpsProfSelect(*this, *p, wk, GetPointList().size());
  if (!table->Allocate(4, std::max<int>(int(v.size()), 1))) return 0;
  double** col = table->GetColumns();
  double lo = 1e300, hi = -1e300;
  for (std::size_t i = 0; i < v.size(); ++i) {
    col[0][i] = v[i].X, col[1][i] = v[i].Vp, col[2][i] = v[i].Ep;
    lo = std::min(lo, v[i].Vp), hi = std::max(hi, v[i].Vp);
  }
  // Without stations the limits would still be 1e300 and -1e300, so a plain 0 to 1 is used for the
  // axis.
  if (v.empty()) lo = 0, hi = 1;
  lo = QZ_Math::FloorOneDigit(lo), hi = QZ_Math::CeilOneDigit(hi);
  double prm[8];
  // The table wants 4 stations on each side of the trace. The drawing is content with 3 on one
  // side, so it can show a curve where the table has none.
  const bool fitted = GpsProfFit(v, 4, true, prm);
  if (fitted) {
    for (std::size_t i = 0; i < v.size(); ++i) col[3][i] = GpsProfCurve(prm, v[i].X);
    lastFit_.fitted = true;
    std::copy(prm, prm + 8, lastFit_.p);
  }
  const int rows = int(v.size());
  // Column 3 is filled only after a successful fit, so otherwise it must stay out of the count.
  table->columnCount = fitted ? 4 : 3;
  table->dataRowCount = rows;
  QZ_Var1D* var = table->GetVariables();
  var[0].Set(rows, -wk, wk, "D", "km", 1);
  var[1].Set(rows, lo, hi, "Vss", "mm/yr", 2);
  var[1].plotStyle = 1;
  var[2].Set(rows, lo, hi, "Err", "mm/yr", 2);
  var[2].plotStyle = 8;
  if (fitted) {
    var[3].Set(rows, lo, hi, "Vss(fit)", "mm/yr", 2);
    var[3].plotStyle = 1;
  }
  char title[512];
  std::snprintf(title, sizeof title, "File: %s)", header.shortName.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  if (fitted) {
    table->header[1] = GpsProfFitText(prm);
    table->headerCount = 2;
  }
  GpsProfSections(*this, *p, wk);
  return rows;
}

// Tabulates the points of the layer in a strip along the given line. Item 1 gives fault-parallel
// displacement against the distance across the trace, with a fit; other items copy the four values
// of each point. Returns the row count, which may be 0, or -1 when no table could be made.
int QZ_GmapSAR::MakeSectionProfile(QZ_GeoProj* p, int item, double lo1, double la1, double lo2,
                                   double la2, double widthKm, QZ_MultiVarObj* table) {
  lastFit_ = {};
  if (!p || !table) return -1;
  const GpsProfStrip strip(*p, lo1, la1, lo2, la2);
  // A line of no length has no direction to project on, and the strip needs some width. The
  // negated tests also refuse NaN.
  if (!(strip.L > 0) || !(widthKm > 0)) return -1;
  // Fault-parallel displacement from the line of sight: the look vector's
  // horizontal part along the trace must see at least this share of it.
  constexpr double kLeastSensitivity = 0.1;
  struct Row {
    double along, X, v[4], Vp;
  };
  std::vector<Row> rows;
  const std::vector<QZ_Vector2D>& polygon = p->GetPolygon();
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    if (!p->InRegion(s.x, s.y)) continue;
    if (polygon.size() >= 3 && QZ_InsidePolygon(polygon, s.x, s.y) < 0) continue;
    double along, across;
    if (!strip.Place(*p, s.x, s.y, along, across)) continue;
    const double X = across * 0.001;
    if (std::fabs(X) > widthKm) continue;
    Row r{along * 0.001, X, {s.values[0], s.values[1], s.values[2], s.values[3]}, 0};
    if (item == 1) {
      // c is the share of a movement along the trace that appears in the line of sight, the dot
      // product of the horizontal look components with u.
      const double c = s.values[1] * strip.ux + s.values[2] * strip.uy;
      if (!(std::fabs(c) >= kLeastSensitivity)) continue;
      // Assumes that the whole movement is along the trace. A line-of-sight value of 5 mm with c =
      // 0.5 becomes 10 mm; at the smallest accepted share of 0.1 the value, and its noise, grow
      // tenfold.
      r.Vp = s.values[0] / c;
    }
    rows.push_back(r);
  }
  const int n = int(rows.size());
  char title[512];
  std::snprintf(title, sizeof title, "File: %s)", header.shortName.c_str());
  if (item != 1) {
    // At least one row is requested even for an empty selection; dataRowCount still reports the
    // true number.
    if (!table->Allocate(6, std::max(n, 1))) return -1;
    double** col = table->GetColumns();
    for (int i = 0; i < n; ++i) {
      col[0][i] = rows[std::size_t(i)].along, col[1][i] = rows[std::size_t(i)].X;
      for (int k = 0; k < 4; ++k) col[2 + k][i] = rows[std::size_t(i)].v[k];
    }
    table->columnCount = 6;
    table->dataRowCount = n;
    QZ_Var1D* var = table->GetVariables();
    var[0].Set(n, 0, strip.L * 0.001, "D", "km", 1);
    var[1].Set(n, -widthKm, widthKm, "X", "km", 0);
    for (int k = 0; k < 4; ++k)
      var[2 + k].Set(n, varMin[k], varMax[k], varNames[k].c_str(), varUnits[k].c_str(),
                     k == 0 ? 2 : 0);
    table->header[0] = title;
    std::snprintf(title, sizeof title, "W=%f", widthKm);
    table->header[1] = title;
    table->headerCount = 2;
    return n;
  }
  std::vector<GpsProfSample> v;
  // GpsProfFit reads only X and the velocity, so the error can stay 0 here.
  for (const Row& r : rows) v.push_back({r.X, r.Vp, 0});
  if (!table->Allocate(3, std::max(n, 1))) return -1;
  double** col = table->GetColumns();
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < n; ++i) {
    col[0][i] = v[std::size_t(i)].X, col[1][i] = v[std::size_t(i)].Vp;
    lo = std::min(lo, v[std::size_t(i)].Vp), hi = std::max(hi, v[std::size_t(i)].Vp);
  }
  if (v.empty()) lo = 0, hi = 1;
  lo = QZ_Math::FloorOneDigit(lo), hi = QZ_Math::CeilOneDigit(hi);
  double prm[8];
  const bool fitted = GpsProfFit(v, 4, true, prm);
  if (fitted) {
    for (int i = 0; i < n; ++i) col[2][i] = GpsProfCurve(prm, v[std::size_t(i)].X);
    lastFit_.fitted = true;
    std::copy(prm, prm + 8, lastFit_.p);
  }
  table->columnCount = fitted ? 3 : 2;
  table->dataRowCount = n;
  QZ_Var1D* var = table->GetVariables();
  var[0].Set(n, -widthKm, widthKm, "D", "km", 1);
  var[1].Set(n, lo, hi, "Vss", "mm", 2);
  var[1].plotStyle = 1;
  if (fitted) {
    var[2].Set(n, lo, hi, "Vss(fit)", "mm", 2);
    var[2].plotStyle = 1;
  }
  table->header[0] = title;
  table->headerCount = 1;
  if (fitted) {
    table->header[1] = GpsProfFitText(prm);
    table->headerCount = 2;
  }
  return n;
}

namespace {
// The projection of a drawing: the host's map, else the last drawing's.
QZ_GeoProj* GpsProfProjection(QZ_GmapGPS& g) {
  QZ_GeoProj* p = g.host ? g.host->HostProjection() : nullptr;
  return p ? p : g.proj;
}
}  // namespace

// Draws speed and azimuth of the stations near the line A-B against their position on it, in two
// passes over one selection. Row 12 switches the drawing on.
void DrawVelocityProfile(void* data, platform::DC& dc, int xm, int ym, int pw, int ph) {
  auto* g = static_cast<QZ_GmapGPS*>(data);
  if (!g || int(g->header.rows[12].value) == 0) return;
  const auto& rows = g->header.rows;
  const double ax = rows[27].value, ay = rows[28].value, bx = rows[27].value2, by = rows[28].value2,
               wd = rows[29].value;
  const double vmin = rows[8].value, vmax = rows[8].value2, s = rows[1].value;
  // Everything here is measured in degrees of longitude and latitude, without the projection: L,
  // the along distance and the half width `wd` from row 29.
  const double L = std::hypot(bx - ax, by - ay);
  const double ux = L > 0 ? (bx - ax) / L : 1, uy = L > 0 ? (by - ay) / L : 0;
  const double nx = uy, ny = -ux;
  const int left = xm + 2000, base = ym - ph, q = pw, h = ph;
  // A line of no length or an empty value range gives a scale of 0, which puts the points on the
  // axis instead of dividing by zero. ka spreads 180 degrees over the plot height.
  const double kx = L > 0 ? q / L : 0, kv = vmax != vmin ? h / (vmax - vmin) : 0, ka = h / 180.0;
  const double phi = GpsProfAzimuth(ux, uy);
  const int R = int(50 * s);
  struct Item {
    double along, vx, vy, ex, ey;
  };
  std::vector<Item> items;
  for (const QZ_TriMeshPoint& p : g->GetPointList()) {
    const double dx = p.x - ax, dy = p.y - ay;
    const double along = dx * ux + dy * uy;
    if (along < 0 || along > L || std::fabs(dx * nx + dy * ny) > wd) continue;
    items.push_back({along, p.values[2], p.values[3], p.values[4], p.values[5]});
  }
  platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 10 * int(s), 0x800000));
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
  for (const Item& it : items) {
    const int x = int(left + it.along * kx), y = int(base + std::hypot(it.vx, it.vy) * kv);
    dc.Ellipse(x - R, y - R, x + R, y + R);
    // One bar has to stand for two component errors, so the larger one is drawn.
    const int b = std::max(int(it.ex * kv), int(it.ey * kv));
    dc.MoveTo(x, y - b);
    dc.LineTo(x, y + b);
  }
  // The pen returned here is dropped on purpose: `old` already holds the caller's pen, which has
  // to be put back at the end.
  dc.SelectPen(platform::Pen(platform::PS_SOLID, int(10 * s), 255));
  for (const Item& it : items) {
    const double a = GpsProfAzimuth(it.vx, it.vy);
    const int x = int(left + it.along * kx);
    // Azimuths are drawn relative to the line. A station moving parallel to A-B lands at 90 * ka,
    // the middle of the height and the 0 of the right axis; one turned 45 degrees clockwise lands
    // at three quarters.
    const int y = int(base + (a - phi + 90) * ka);
    dc.Ellipse(x - R, y - R, x + R, y + R);
    double amin = a, amax = a;
    // The azimuth bar comes from moving one component at a time by its error. A velocity of (10,
    // 0) with a north error of 10 gives azimuths of 45 and 135 around 90.
    const double alt[4] = {
        GpsProfAzimuth(it.vx - it.ex, it.vy), GpsProfAzimuth(it.vx + it.ex, it.vy),
        GpsProfAzimuth(it.vx, it.vy - it.ey), GpsProfAzimuth(it.vx, it.vy + it.ey)};
    for (double b : alt) amin = std::min(amin, b), amax = std::max(amax, b);
    dc.MoveTo(x, int(base + (amin - phi + 90) * ka));
    dc.LineTo(x, int(base + (amax - phi + 90) * ka));
  }
  // The caller's pen and brush go back before the axes are drawn.
  dc.SelectPen(old);
  dc.SelectBrush(oldBrush);
  DrawAxisX(dc, left, base, q, -1, float(ax), float(bx), 8, "Longitude, deg");
  DrawAxisY(dc, left, base, h, 1, float(vmin), float(vmax), 10, "GPS velocity, mm/year");
  DrawAxisY(dc, left + q, base, h, -1, -90, 90, 12, "Az, deg");
  DrawAxisX(dc, left, base + h, q, 1, float(ay), float(by), 8, "Latitude, deg");
  if (g->host) g->host->AddSection(GpsProfProjection(*g), ax, ay, bx, by, 5000, -50000, 90, 0);
}

// Draws the fault-parallel velocities against the distance from the trace. Stations are selected
// and fitted anew on each call, independent of the table and of lastFit_.
void DrawFaultParallelProfile(void* data, platform::DC& dc, int xm, int ym, int pw, int ph) {
  auto* g = static_cast<QZ_GmapGPS*>(data);
  if (!g) return;
  const auto& rows = g->header.rows;
  const double wk = rows[29].value2, vmin = rows[8].value, vmax = rows[8].value2, s = rows[1].value;
  // The plot is as wide as the page (the projection's drawing factor is the
  // page width over 2000 Wk).
  const int left = xm, base = ym - ph, h = ph, w = pw;
  // The width covers -Wk to Wk, so the trace stands in the middle. With Wk = 50 and w = 10000, kx
  // is 100 and a station at X = -20 is drawn 3000 units from the left edge.
  const double kx = wk > 0 ? w / (2 * wk) : 0, ky = vmax != vmin ? h / (vmax - vmin) : 0;
  const int R = int(50 * s);
  QZ_GeoProj* proj = GpsProfProjection(*g);
  std::vector<GpsProfSample> v;
  // Without a projection the list stays empty: the axes are still drawn, but no stations, curve or
  // sections.
  if (proj) v = GpsProfSelect(*g, *proj, wk, 2000);
  const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
  for (const GpsProfSample& q : v) {
    const int x = int(left + (wk + q.X) * kx), y = int(base + q.Vp * ky);
    dc.Ellipse(x - R, y - R, x + R, y + R);
    dc.MoveTo(x, int(base + (q.Vp - q.Ep) * ky));
    dc.LineTo(x, int(base + (q.Vp + q.Ep) * ky));
  }
  dc.SelectBrush(oldBrush);
  DrawAxisX(dc, left, base, w, -1, float(-wk), float(wk), 10, "Distance from fault trace (km)");
  DrawAxisY(dc, left, base, h, 1, float(vmin), float(vmax), 10, "GPS velocity, mm/year");
  double prm[8];
  if (!v.empty() && GpsProfFit(v, 3, false, prm)) {
    std::vector<platform::POINT> curve;
    for (int c = 0; c < 100; ++c) {
      // The 100 points run from -Wk in steps of Wk/50: c = 50 falls on the trace and c = 99 on
      // 0.98 Wk.
      const double X = (c - 50) * wk / 50;
      curve.push_back({int(left + (wk + X) * kx), int(base + GpsProfCurve(prm, X) * ky)});
    }
    platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 20 * int(s), 0xFF0000));
    dc.Polyline(curve.data(), int(curve.size()));
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, 7829367));
    // The level p[2] and the vertical line drawn next, at X = -p[3], cross at the point where the
    // arctangent is zero, the centre of the fitted step.
    dc.MoveTo(left, int(base + prm[2] * ky));
    dc.LineTo(left + w, int(base + prm[2] * ky));
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 20, 255));
    dc.MoveTo(int(left + (wk - prm[3]) * kx), base);
    dc.LineTo(int(left + (wk - prm[3]) * kx), base + h);
    dc.SelectPen(old);
    DrawAxisY(dc, left + w, base, h, -1, float(vmin), float(vmax), 10, "GPS velocity, mm/year");
    int y = base - 2000;
    DrawMultilineText(dc, left + w / 2, &y, GpsProfFitText(prm));
  }
  if (proj) GpsProfSections(*g, *proj, wk);
}
