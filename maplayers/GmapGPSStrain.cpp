// Strain-rate and rotation fields from the GPS stations: one estimate per
// triangle of the layer's triangulation, least squares at the nodes of a
// grid from the nearby stations, and Gaussian-kernel collocation at the
// nodes of a grid from all stations of the region.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapGPSStrainLinAlg.h"
#include "maplayers/GmapMesh.h"
#include "platform/JobControl.h"

namespace {

// The most grid nodes on an axis the rows may ask for, and in a grid (six
// variables and a reliability of 4 bytes a node: 112 MB).
constexpr int kGpsStrainMostNodes = 10000;
constexpr long long kGpsStrainMostGridNodes = 4000000;
// The no-value marker of grid nodes without an estimate.
constexpr float kGpsStrainNoValue = -1.1e25f;

// The two design rows of a station at planar offset (dx, dy) from the
// estimation point; unknowns ux, uy, exx, exy, eyy, w.
void GpsStrainRows(double dx, double dy, double east[6], double north[6]) {
  // The rotation enters the two rows with opposite signs, the shear with the same sign; that is
  // what tells them apart. With w alone above 0, a station to the north (dy > 0) moves east, so
  // positive w is clockwise.
  const double e[6] = {1, 0, dx, dy, 0, dy};
  const double n[6] = {0, 1, 0, dx, dy, -dx};
  for (int k = 0; k < 6; ++k) east[k] = e[k], north[k] = n[k];
}

// ux, uy, dilatation, maximum shear, azimuth and rotation of a solution.
void GpsStrainDerived(double ux, double uy, double exx, double exy, double eyy, double w,
                      float out[6]) {
  out[0] = float(ux);
  out[1] = float(uy);
  // Velocities are in mm and offsets in metres, so a gradient is in units of 1e-3; the factor 1e6
  // turns it into 1e-9. One mm over 10 km is 1e-4 mm/m and comes out as 100.
  out[2] = float((exx + eyy) * 1e6);
  // This is the difference of the two principal strains. With exx = 3, eyy = -3 and exy = 4 the
  // root is 10, from principal values of 5 and -5.
  out[3] = float(std::sqrt((exx - eyy) * (exx - eyy) + 4 * exy * exy) * 1e6);
  // The angle of the axis of greatest extension, counted from the x axis towards y. Halving the
  // atan2 result keeps it within -90 to 90: extension along x gives 0, along y 90. A field without
  // shear gives 0 rather than an error.
  out[4] = float(0.5 * std::atan2(2 * exy, exx - eyy) * 57.29577951308232);
  out[5] = float(w * 1000);
}

struct GpsStrainVar {
  const char* name;
  const char* unit;
  float lo, hi;
};
// The order must match the output of GpsStrainDerived, as the callers copy its values by index.
// The collocation grid asks for the first five and so has no rotation.
constexpr GpsStrainVar kGpsStrainGridVars[6] = {
    {"ux", "mm", -10, 10},      {"uy", "mm", -10, 10},    {"e_d", "1e-9", -100, 100},
    {"e_s", "1e-9", -100, 100}, {"Az", "Deg", -180, 180}, {"Rot", "mDeg", -1, 1}};

// A grid over the projection's region, nX by nY nodes, one level; null for
// fewer than 2 nodes on an axis.
std::unique_ptr<QZ_GmapMesh> GpsStrainGrid(const QZ_GeoProj& p, int nX, int nY, const char* path,
                                           int vars) {
  if (nX < 2 || nY < 2) return nullptr;
  const float* r = p.GetRegionF();
  auto grid = std::make_unique<QZ_GmapMesh>(path);
  if (!grid->CreateGrid(r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast], nX, r[QZ_GeoProj::kSouth],
                        r[QZ_GeoProj::kNorth], nY, 0, 0, 1, vars))
    return nullptr;
  for (int v = 0; v < vars; ++v)
    grid->SetVariableInfo(v, kGpsStrainGridVars[v].name, kGpsStrainGridVars[v].unit,
                          kGpsStrainGridVars[v].lo, kGpsStrainGridVars[v].hi);
  grid->SetTitle("Strain");
  grid->InitOptions();  // built-in palette 7
  // The nodes start at 10, and the callers lower the value to 0.1 where they find an estimate. A
  // node without one thus stays recognizable by its reliability as well as by the no-value marker.
  grid->reliability.assign(std::size_t(nX) * std::size_t(nY), 10.0f);
  return grid;
}

// One more grid row done of `rows` (any thread of a grid's team).
void GpsStrainRowDone(platform::JobControl* job, int& done, int rows) {
  if (!job) return;
  int now = 0;
#pragma omp atomic capture
  // Increment and read are one atomic step, so no two threads report the same count. The report
  // itself is outside it, so SetProgress is called from several threads and counts may arrive out
  // of order.
  now = ++done;
  job->SetProgress(now, rows);
}

}  // namespace

// Returns pointers into the layer's own geometry, so they are good only until the layer is
// triangulated again.
std::vector<const QZ_GeoTriangle*> QZ_GmapGPS::TrianglesInRegion(const QZ_GeoProj& p) {
  // The triangulation is made on first need, which is why this method cannot be const.
  if (!IsTriangulated()) Triangulate();
  std::vector<const QZ_GeoTriangle*> in;
  const long n = long(GetPointList().size());
  for (const QZ_GeoTriangle& t : GetGeometry().triangles) {
    const int idx[3] = {t.ia, t.ib, t.ic};
    // The indices are used to look up stations in StrainFromTriangles without another check, so a
    // triangle with a corner outside the list has to go here.
    if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= n || idx[1] >= n || idx[2] >= n)
      continue;
    // All three corners must be in the region; a triangle that crosses its edge is left out.
    if (!p.InRegion(t.a.x, t.a.y) || !p.InRegion(t.b.x, t.b.y) || !p.InRegion(t.c.x, t.c.y))
      continue;
    in.push_back(&t);
  }
  return in;
}

// The data box is the map region and not the extent of the points added later, so the result
// covers the same area as the map.
std::unique_ptr<QZ_GmapTriMesh> QZ_GmapGPS::MeshOverRegion(const QZ_GeoProj& p) {
  auto out = std::make_unique<QZ_GmapTriMesh>("");
  const float* r = p.GetRegionF();
  out->SetDataBox(r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast], r[QZ_GeoProj::kSouth],
                  r[QZ_GeoProj::kNorth], 0, 0);
  return out;
}

// Gives one point per usable triangle, placed at the mean of its stations. Null means that there
// is no projection or that fewer than three estimates were found.
std::unique_ptr<QZ_GmapTriMesh> QZ_GmapGPS::StrainFromTriangles(QZ_GeoProj* p) {
  if (!p) return nullptr;
  const std::vector<const QZ_GeoTriangle*> triangles = TrianglesInRegion(*p);
  auto out = MeshOverRegion(*p);
  const std::vector<QZ_TriMeshPoint>& st = GetPointList();
  for (const QZ_GeoTriangle* tri : triangles) {
    const QZ_GeoTriangle& t = *tri;
    const int idx[3] = {t.ia, t.ib, t.ic};
    double xy[3][2], cx = 0, cy = 0;
    for (int k = 0; k < 3; ++k) {
      const QZ_Vector2D& v = k == 0 ? t.a : k == 1 ? t.b : t.c;
      p->ToMapXY(v.x, v.y, xy[k]);
      // Offsets are taken from the centroid, where they add up to zero. The solved ux and uy are
      // therefore the means of the three station velocities: 9, 10 and 14 mm give 11.
      cx += xy[k][0] / 3, cy += xy[k][1] / 3;
    }
    // Three stations with two components each give six equations for six unknowns, so the solution
    // is exact and leaves no misfit to judge it by. Station k fills rows 2k (east) and 2k + 1
    // (north).
    double A[36], b[6], x[6];  // A row-major
    for (int k = 0; k < 3; ++k) {
      double e[6], nn[6];
      GpsStrainRows(xy[k][0] - cx, xy[k][1] - cy, e, nn);
      for (int c = 0; c < 6; ++c) A[2 * k * 6 + c] = e[c], A[(2 * k + 1) * 6 + c] = nn[c];
      const QZ_TriMeshPoint& s = st[std::size_t(idx[k])];
      b[2 * k] = s.values[2];
      b[2 * k + 1] = s.values[3];
    }
    if (!GmapGPSStrainSolveTriangle(A, b, x)) continue;  // three stations on one line
    QZ_TriMeshPoint q;
    for (int k = 0; k < 3; ++k) {
      const QZ_TriMeshPoint& s = st[std::size_t(idx[k])];
      q.x += s.x / 3, q.y += s.y / 3, q.z += s.z / 3;
    }
    GpsStrainDerived(x[0], x[1], x[2], x[3], x[4], x[5], q.values);
    out->GetPointList().push_back(q);
  }
  // The estimates are triangulated again for drawing, and that takes at least three points.
  if (out->GetPointList().size() < 3) return nullptr;
  static const char* const kNames[6][2] = {{"ux", "mm"},    {"uy", "mm"},  {"e_d", "1e-9"},
                                           {"e_s", "1e-9"}, {"Ax", "deg"}, {"Rot", "mDeg"}};
  out->varCount = 6;
  for (int v = 0; v < 6; ++v) out->varNames[v] = kNames[v][0], out->varUnits[v] = kNames[v][1];
  out->currentVar = 1;
  out->CleanPointsAndRanges();
  out->Triangulate();  // the cells and triangles it is drawn with
  out->SetTitle("Strain");
  out->InitOptions();
  return out;
}

// Solves the six unknowns anew at each node from stations within reach, all with equal weight.
// Returns null without a projection, for a grid that cannot be made or after a stop request.
std::unique_ptr<QZ_GmapMesh> QZ_GmapGPS::StrainLeastSquaresGrid(QZ_GeoProj* p, int nX, int nY,
                                                                platform::JobControl* job) {
  if (!p) return nullptr;
  auto grid = GpsStrainGrid(*p, nX, nY, "Strain", 6);
  if (!grid) return nullptr;
  const float* r = p->GetRegionF();
  const double west = r[QZ_GeoProj::kWest], south = r[QZ_GeoProj::kSouth];
  // Dividing by nX - 1 puts the first and last nodes on the edges of the region: 11 nodes over 10
  // degrees are 1 degree apart. GpsStrainGrid has already refused fewer than 2 nodes, so the
  // divisor is not 0.
  const double sx = (double(r[QZ_GeoProj::kEast]) - west) / (nX - 1);
  const double sy = (double(r[QZ_GeoProj::kNorth]) - south) / (nY - 1);
  // Four class widths of row 19, from km to map units: a width of 10 lets stations up to 40000
  // units away contribute.
  const double reach = 4 * header.rows[19].value * 1000;
  const std::vector<QZ_TriMeshPoint>& st = GetPointList();
  std::vector<std::array<double, 2>> xy(st.size());
  // The stations are projected once, before the threads start; inside the loop the positions are
  // only read.
  for (std::size_t s = 0; s < st.size(); ++s) p->ToMapXY(st[s].x, st[s].y, xy[s].data());
  constexpr int kMostStations = 50;
  int rowsDone = 0;
  if (job) job->SetProgress(0, nY);
#pragma omp parallel for schedule(dynamic)
  for (int j = 0; j < nY; ++j) {
    // An OpenMP loop cannot be left with break, so after a stop request the remaining rows are
    // passed over and the incomplete grid is dropped below.
    if (job && job->StopRequested()) continue;
    // Declared inside the loop so that each row has its own buffers; shared ones would be
    // overwritten by other threads.
    std::vector<double> A(2 * kMostStations * 6), b(2 * kMostStations);  // A row-major
    for (int i = 0; i < nX; ++i) {
      double node[2];
      p->ToMapXY(west + i * sx, south + j * sy, node);
      int k = 0;
      // Stations are taken in list order, and the search ends at 50, the size of the buffers. In a
      // dense network these are the first 50 within reach, not the nearest 50.
      for (std::size_t s = 0; s < st.size() && k < kMostStations; ++s) {
        const double dx = xy[s][0] - node[0], dy = xy[s][1] - node[1];
        if (std::sqrt(dx * dx + dy * dy) > reach) continue;
        double e[6], nn[6];
        GpsStrainRows(dx, dy, e, nn);
        for (int c = 0; c < 6; ++c) A[2 * k * 6 + c] = e[c], A[(2 * k + 1) * 6 + c] = nn[c];
        b[2 * k] = st[s].values[2];
        b[2 * k + 1] = st[s].values[3];
        ++k;
      }
      float v[6];
      const std::size_t cell = std::size_t(j) * std::size_t(nX) + std::size_t(i);
      // At least five stations are required, which gives ten equations for the six unknowns.
      if (k > 4) {
        double x[6];
        GmapGPSStrainSolveNode(A.data(), b.data(), 2 * k, x);
        GpsStrainDerived(x[0], x[1], x[2], x[3], x[4], x[5], v);
        grid->reliability[cell] = 0.1f;
      } else {
        for (float& f : v) f = kGpsStrainNoValue;
      }
      // Rows of the grid do not overlap, so the threads write without a lock.
      for (int c = 0; c < 6; ++c) grid->Var(c)[cell] = v[c];
    }
    GpsStrainRowDone(job, rowsDone, nY);
  }
  if (job && job->StopRequested()) return nullptr;
  return grid;
}

// Predicts the velocities at each node as a Gaussian-weighted sum over the region's stations and
// takes the strain from the analytic derivatives of that sum. It needs the covariance rows 21 to
// 23, as EstimateCovariance fills them.
std::unique_ptr<QZ_GmapMesh> QZ_GmapGPS::StrainCollocationGrid(QZ_GeoProj* p, int nX, int nY,
                                                               platform::JobControl* job) {
  if (!p) return nullptr;
  auto grid = GpsStrainGrid(*p, nX, nY, "Beta", 5);
  if (!grid) return nullptr;
  const float* r = p->GetRegionF();
  const double west = r[QZ_GeoProj::kWest], south = r[QZ_GeoProj::kSouth];
  const double sx = (double(r[QZ_GeoProj::kEast]) - west) / (nX - 1);
  const double sy = (double(r[QZ_GeoProj::kNorth]) - south) / (nY - 1);
  const double Cu = header.rows[21].value, Cv = header.rows[21].value2;
  const double Nu = header.rows[22].value, Nv = header.rows[22].value2;
  const double Du = header.rows[23].value * 1000, Dv = header.rows[23].value2 * 1000;
  // StrainOfChosenMethod tests the same conditions to give the user a reason. The two tests have
  // to be kept in step.
  if (!(Du > 0 && Dv > 0 && Cu + Nu > 0 && Cv + Nv > 0)) return nullptr;
  const double ou = 1 / (Du * Du), ov = 1 / (Dv * Dv);
  // The share of signal in the variance scales the station's contribution: a signal of 3 and a
  // noise of 1 give 0.75, so noisier data pull the field closer to zero.
  const double gu = Cu / (Cu + Nu), gv = Cv / (Cv + Nv);
  // The gradient of the kernel sum at the node: d/dx_node exp(-o r^2) is
  // 2 o (station - node) exp(-o r^2).
  const double ku = 2 * ou * gu, kv = 2 * ov * gv;
  // The stations of the region with their velocities less the mean; the
  // layer's own values are left as they are.
  struct Station {
    double x, y, ve, vn;
  };
  std::vector<Station> in;
  double mve = 0, mvn = 0;
  for (const QZ_TriMeshPoint& s : GetPointList()) {
    if (!p->InRegion(s.x, s.y)) continue;
    double m[2];
    p->ToMapXY(s.x, s.y, m);
    in.push_back({m[0], m[1], s.values[2], s.values[3]});
    mve += s.values[2], mvn += s.values[3];
  }
  if (!in.empty()) mve /= double(in.size()), mvn /= double(in.size());
  // The mean is not added back later, so ux and uy are relative to the mean motion of the region.
  // The strains are unaffected, since a constant has no gradient.
  for (Station& s : in) s.ve -= mve, s.vn -= mvn;
  // All selected stations count at every node, so this is decided once: either the whole grid gets
  // estimates or none of it does.
  const bool enough = in.size() > 4;
  int rowsDone = 0;
  if (job) job->SetProgress(0, nY);
#pragma omp parallel for schedule(static)
  // Each node sums over the same stations, so rows cost about the same and equal blocks suffice.
  for (int j = 0; j < nY; ++j) {
    if (job && job->StopRequested()) continue;
    for (int i = 0; i < nX; ++i) {
      const std::size_t cell = std::size_t(j) * std::size_t(nX) + std::size_t(i);
      float v[6];
      if (enough) {
        double node[2];
        p->ToMapXY(west + i * sx, south + j * sy, node);
        double ux = 0, uy = 0, exx = 0, eyy = 0, exy1 = 0, exy2 = 0;
        for (const Station& s : in) {
          const double dx = s.x - node[0], dy = s.y - node[1], r2 = dx * dx + dy * dy;
          const double wu = std::exp(-ou * r2) * s.ve, wv = std::exp(-ov * r2) * s.vn;
          ux += gu * wu, uy += gv * wv;
          exx += ku * dx * wu, eyy += kv * dy * wv;
          exy1 += ku * dy * wu, exy2 += kv * dx * wv;
        }
        // The shear is the mean of the two cross gradients, d(ux)/dy and d(uy)/dx. The 0 passed
        // for the rotation is not stored, because this grid has five variables.
        GpsStrainDerived(ux, uy, exx, (exy1 + exy2) / 2, eyy, 0, v);
        grid->reliability[cell] = 0.1f;
      } else {
        for (float& f : v) f = kGpsStrainNoValue;
      }
      for (int c = 0; c < 5; ++c) grid->Var(c)[cell] = v[c];
    }
    GpsStrainRowDone(job, rowsDone, nY);
  }
  if (job && job->StopRequested()) return nullptr;
  return grid;
}

// Method 0 works on triangles and gives a point mesh; other values give a grid.
bool QZ_GmapGPS::StrainMakesGrid() const { return int(header.rows[24].value) != 0; }

// Checks the rows in the order of their use and runs the chosen method. On failure the result is
// null and `why`, if given, receives a sentence for the user; on success `why` is emptied.
std::unique_ptr<QZ_Gmap> QZ_GmapGPS::StrainOfChosenMethod(QZ_GeoProj* p, std::string* why,
                                                          platform::JobControl* job) {
  std::string reason;
  std::unique_ptr<QZ_Gmap> made;
  const int method = int(header.rows[24].value);
  // The grid size and the collocation parameters come from editable rows.
  const double gx = header.rows[25].value, gy = header.rows[25].value2;
  // Whole numbers of nodes only: a typed 10.5 is refused, not cut to 10.
  const bool sized = gx >= 2 && gy >= 2 && gx <= kGpsStrainMostNodes && gy <= kGpsStrainMostNodes &&
                     gx == std::floor(gx) && gy == std::floor(gy);
  // Converting a double that does not fit into int is undefined, so the values are cast only after
  // the range test, which NaN fails as well.
  const int nX = sized ? int(gx) : 0, nY = sized ? int(gy) : 0;
  // The product has its own limit, since two permitted sides can still ask for far too much: 2000
  // x 2000 is just accepted, 2001 x 2000 is not.
  const long long nodes = (long long)nX * nY;
  const QZ_OptionRow &c = header.rows[21], &n = header.rows[22], &d = header.rows[23];
  if (!p) {
    reason = "The strain needs the map's projection.";
  } else if (method == 0) {
    made = StrainFromTriangles(p);
    if (!made) reason = "No triangle of stations lies inside the map: no strain was computed.";
  } else if (!sized) {
    reason = "The strain grid needs a whole number of 2 to " + std::to_string(kGpsStrainMostNodes) +
             " nodes in X and in Y (row \"nX, nY\").";
  } else if (nodes > kGpsStrainMostGridNodes) {
    // Checked before the grid is allocated.
    reason = "The strain grid of " + std::to_string(nX) + " x " + std::to_string(nY) +
             " nodes is larger than the " + std::to_string(kGpsStrainMostGridNodes) +
             " nodes a strain grid may hold (row \"nX, nY\"): no strain was computed.";
  } else if (method != 1 &&
             !(d.value > 0 && d.value2 > 0 && c.value + n.value > 0 && c.value2 + n.value2 > 0)) {
    reason =
        "Collocation needs correlation distances above 0 (row \"d0_u, d0_v\") and "
        "covariances whose sums are above 0 (rows \"Ctu(0), Ctv(0)\", \"Cnu(0), Cnv(0)\").";
  } else {
    // Method 1 is least squares; values other than 0 and 1 end up in the collocation.
    made = method == 1 ? StrainLeastSquaresGrid(p, nX, nY, job)
                       : StrainCollocationGrid(p, nX, nY, job);
    // Both grid methods return null for a stop as well as for a failure, so the stop is asked
    // about first to choose the right sentence.
    if (!made && job && job->StopRequested())
      reason = "Stopped by the user: no strain grid was made.";
    else if (!made)
      reason = "The strain grid of " + std::to_string(nX) + " x " + std::to_string(nY) +
               " nodes cannot be made.";
  }
  if (made) made->SetTitle("Strain");
  if (why) *why = reason;
  return made;
}
