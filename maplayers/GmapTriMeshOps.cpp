// Triangle-mesh layer commands: smoothing, refining, the data list and the
// profile tables, the section stub and the OpenGL drawing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapTriMesh.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

// The region (west, east, south, north) of a projection.
struct Region {
  float west, east, south, north;
  // p must not be null here. MakeDataList tests it first, and DrawGL relies on BoxMeetsRegion to
  // turn a null projection away.
  explicit Region(const QZ_GeoProj* p) {
    const float* r = p->GetRegionF();
    west = r[QZ_GeoProj::kWest], east = r[QZ_GeoProj::kEast];
    south = r[QZ_GeoProj::kSouth], north = r[QZ_GeoProj::kNorth];
  }
  bool Holds(double x, double y) const {
    return x >= west && x <= east && y >= south && y <= north;
  }
};

}  // namespace

std::vector<std::pair<int, int>> QZ_GmapTriMesh::Edges() const {
  if (!triangulated) return {};
  std::vector<std::pair<int, int>> out;
  out.reserve(geometry.edges.size());
  // Entries with a negative first end are left out, so the result can be shorter than
  // geometry.edges. The second end is passed on unchecked, so callers test both ends against their
  // own limits.
  for (const QZ_GeoEdge& e : geometry.edges)
    if (e.first >= 0) out.emplace_back(e.first, e.second);
  return out;
}

bool QZ_GmapTriMesh::BoxMeetsRegion(const QZ_GeoProj* p) const {
  if (!p) return false;
  const Region r(p);
  // Two boxes miss each other when one ends before the other begins. The comparisons are strict,
  // so boxes that share just a border still meet: a region ending at 120 east meets data starting
  // at 120.
  return !(r.east < header.west || r.west > header.east || r.north < header.south ||
           r.south > header.north);
}

// Takes the values from the vertices and writes the means to the points; CopyValuesToVertices then
// carries them back. Vertex k and point k are taken as the same place, so the points must not be
// reordered between triangulating and smoothing.
int QZ_GmapTriMesh::SmoothNeighbours() {
  const int cv = std::clamp(currentVar, 0, 31);
  const std::size_t n = geometry.vertices.size();
  if (!triangulated || n == 0) return 0;
  constexpr int kMaxNeighbours = 15;
  std::vector<std::vector<int>> nb(n);
  for (const auto& [a, b] : Edges()) {
    // A negative index turns into a huge number in the cast, so one comparison rejects indices on
    // both sides of the range.
    if (std::size_t(a) >= n || std::size_t(b) >= n) continue;
    if (nb[std::size_t(a)].size() < kMaxNeighbours) nb[std::size_t(a)].push_back(b);
    if (nb[std::size_t(b)].size() < kMaxNeighbours) nb[std::size_t(b)].push_back(a);
  }
  // The means go to an array of their own, so each one is formed from unsmoothed values and the
  // order of the vertices does not matter.
  std::vector<double> average(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const QZ_GeoVertex& v = geometry.vertices[i];
    if (v.flag < 0) continue;
    // The vertex counts itself, so the divisor is at least 1: a value of 6 with neighbours 1 and 2
    // becomes 9 / 3 = 3.
    double sum = v.value;
    int count = 1;
    for (int j : nb[i]) {
      const QZ_GeoVertex& w = geometry.vertices[std::size_t(j)];
      if (w.flag < 0) continue;
      sum += w.value;
      ++count;
    }
    average[i] = sum / count;
  }
  // A vertex with a negative flag still has the initial 0 in average; the flag test keeps that 0
  // out of its point.
  for (std::size_t k = 0; k < n && k < points.size(); ++k)
    if (geometry.vertices[k].flag >= 0) points[k].values[cv] = float(average[k]);
  CopyValuesToVertices();
  return 1;
}

int QZ_GmapTriMesh::SmoothSpread() {
  const int cv = std::clamp(currentVar, 0, 31);
  const std::size_t n = points.size();
  std::vector<double> s(n);
#pragma omp parallel for schedule(static) if (n > 2000)
  // Each pass reads the shared points and writes just its own s[p], which lets the passes run in
  // parallel. Storing into points here would mix smoothed and unsmoothed values.
  for (std::size_t p = 0; p < n; ++p) {
    double sum = 0.5 * points[p].values[cv], weight = 0.5;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == p) continue;
      const double dx = points[p].x - points[r].x, dy = points[p].y - points[r].y;
      // The 0.001 keeps the division finite for coinciding points, whose weight becomes 1000. At
      // 0.02 degrees the weight is about 1, at 1 degree about 0.0004, against 0.5 for the point
      // itself.
      const double w = 1.0 / (2500.0 * (dx * dx + dy * dy) + 0.001);
      sum += w * points[r].values[cv];
      weight += w;
    }
    s[p] = sum / weight;
  }
  for (std::size_t p = 0; p < n; ++p) points[p].values[cv] = float(s[p]);
  CopyValuesToVertices();
  return 1;
}

int QZ_GmapTriMesh::Refine(int threshold, QZ_GeoProj* p) {
  if (!triangulated) return 0;
  std::vector<QZ_Vector2D> polygon;
  if (p && p->GetPolygon().size() > 2) polygon = p->GetPolygon();
  const std::size_t before = points.size();
  const std::size_t n = std::min(points.size(), geometry.vertices.size());
  // pa and pb refer into points, so appending there inside the loop could move the array and leave
  // them dangling.
  std::vector<QZ_TriMeshPoint> added;
  for (const auto& [a, b] : Edges()) {
    if (std::size_t(a) >= n || std::size_t(b) >= n) continue;
    const QZ_TriMeshPoint& pa = points[std::size_t(a)];
    const QZ_TriMeshPoint& pb = points[std::size_t(b)];
    // One end at or above the threshold is enough. With threshold 20 an edge from 10 to 30 is
    // split, and its midpoint gets the mean, 20.
    if (pa.values[0] < float(threshold) && pb.values[0] < float(threshold)) continue;
    const QZ_GeoVertex& va = geometry.vertices[std::size_t(a)];
    const QZ_GeoVertex& vb = geometry.vertices[std::size_t(b)];
    if (!polygon.empty() && QZ_InsidePolygon(polygon, va.x, va.y) < 0 &&
        QZ_InsidePolygon(polygon, vb.x, vb.y) < 0)
      continue;
    QZ_TriMeshPoint m;
    m.x = (va.x + vb.x) / 2, m.y = (va.y + vb.y) / 2, m.z = (va.z + vb.z) / 2;
    for (int k = 0; k < varCount && k < 32; ++k) m.values[k] = (pa.values[k] + pb.values[k]) / 2;
    // The cast drops the fraction towards zero: flags 1 and 2 give 1, flags -1 and 0 give 0.
    m.flag = std::int16_t(int((pa.flag + pb.flag) * 0.5));
    added.push_back(m);
  }
  // Each pass at most doubles the points plus the edges; a bound keeps a
  // repeated command from growing without end.
  constexpr std::size_t kMaxPoints = 4000000;
  if (before + added.size() > kMaxPoints) {
    platform::Log(platform::LogLevel::Warning,
                  "Refining %s would make %zu points (at most %zu): not refined",
                  header.shortName.c_str(), before + added.size(), kMaxPoints);
    return 0;
  }
  points.insert(points.end(), added.begin(), added.end());
  // Cleaning comes before triangulating because it removes points and so shifts the indices the
  // triangulation refers to.
  CleanPointsAndRanges();
  Triangulate();
  // Cleaning can remove more points than were added; the comparison keeps the unsigned difference
  // from wrapping round.
  return int(points.size() > before ? points.size() - before : 0);
}

namespace {

// The value columns 3.. of the data list and the profile.
void DescribeValueColumns(QZ_MultiVarObj* table, const QZ_GmapTriMesh& m, int rows) {
  QZ_Var1D* v = table->GetVariables();
  for (int k = 0; k < m.varCount && k < 32; ++k) {
    QZ_Var1D& c = v[3 + k];
    c.SetRounded(rows, m.varNames[k].c_str(), m.varUnits[k].c_str(), k < m.currentVar ? 0 : 2);
    const bool err = m.varNames[k].find("Err") != std::string::npos ||
                     m.varNames[k].find("err") != std::string::npos;
    c.plotStyle = err ? 8 : 1;
  }
}

}  // namespace

int QZ_GmapTriMesh::MakeDataList(QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!table || !p) return 0;
  const int vc = std::clamp(varCount, 0, 32);
  const int cap = int(std::min<std::size_t>(points.size(), 4000000));
  // At least one row is requested, so a layer without points still gets a table, with a row count
  // of 0.
  if (!table->Allocate(vc + 3, std::max(cap, 1))) return 0;
  const Region reg(p);
  const std::vector<QZ_Vector2D>& polygon = p->GetPolygon();
  double** col = table->GetColumns();
  int r = 0;
  for (const QZ_TriMeshPoint& pt : points) {
    if (r >= cap) break;
    if (!reg.Holds(pt.x, pt.y)) continue;
    if (polygon.size() >= 3 && QZ_InsidePolygon(polygon, pt.x, pt.y) < 0) continue;
    col[0][r] = r, col[1][r] = pt.x, col[2][r] = pt.y;
    for (int k = 0; k < vc; ++k) col[3 + k][r] = pt.values[k];
    ++r;
  }
  table->columnCount = vc + 3;
  table->dataRowCount = r;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, r, "i", " ", 1);
  v[1].Set(r, reg.west, reg.east, "Lo", "deg", 0);
  v[2].Set(r, reg.south, reg.north, "La", "deg", 0);
  DescribeValueColumns(table, *this, r);
  char title[512];
  std::snprintf(title, sizeof title, "File: %s)", header.shortName.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return vc + 3;
}

int QZ_GmapTriMesh::MakeProfile(QZ_GeoProj*, QZ_MultiVarObj* table) {
  if (!table) return 0;
  const int vc = std::clamp(varCount, 0, 32);
  constexpr int kRows = 10000;
  if (!table->Allocate(vc + 3, kRows)) return 0;
  const double ax = header.rows[16].value, ay = header.rows[17].value;
  const double bx = header.rows[16].value2, by = header.rows[17].value2;
  const double w = header.rows[18].value;
  const double L = std::hypot(bx - ax, by - ay);
  // u is the unit vector along the segment; its products with a point's offset give the distance
  // along and across. From A (100, 30) to A' (104, 33), L is 5 and u is (0.8, 0.6); the point
  // (102, 32) lies 2.8 along and 0.4 across, so it is kept for W of 0.4 or more. Coinciding ends
  // give L = 0 and u = (1, 0) instead of a division by zero.
  const double ux = L > 0 ? (bx - ax) / L : 1, uy = L > 0 ? (by - ay) / L : 0;
  const double nx = uy, ny = -ux;  // u turned clockwise
  double** col = table->GetColumns();
  int r = 0;
  for (const QZ_TriMeshPoint& pt : points) {
    if (r >= kRows) break;
    const double dx = pt.x - ax, dy = pt.y - ay;
    const double along = dx * ux + dy * uy;
    if (std::fabs(dx * nx + dy * ny) > w || along < 0 || along > L) continue;
    col[0][r] = r, col[1][r] = pt.x, col[2][r] = pt.y;
    for (int k = 0; k < vc; ++k) col[3 + k][r] = pt.values[k];
    ++r;
  }
  // The coordinate that changes more along the segment becomes the x column, marked by 1, and the
  // other gets 0. If both change equally, e is 0 and latitude is the x column.
  const int e = std::fabs(ay - by) < std::fabs(ax - bx) ? 1 : 0;
  table->columnCount = vc + 3;
  table->dataRowCount = r;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(r, 0, r, "i", " ", 0);
  v[1].Set(r, ax, bx, "Lo", "deg", e);
  v[2].Set(r, ay, by, "La", "deg", 1 - e);
  DescribeValueColumns(table, *this, r);
  char title[64];
  std::snprintf(title, sizeof title, "W=%f", w);
  table->header[0] = title;
  table->headerCount = 1;
  return r;
}

int QZ_GmapTriMesh::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  if (code == 5) {
    // The choices read their numbers from option rows as doubles, and the casts drop any fraction.
    const int choice = int(header.rows[4].value);
    if (choice == 0) return SmoothNeighbours(), 2;
    if (choice == 1) return SmoothSpread(), 2;
    if (choice == 2) {
      // Refine re-triangulates when it adds points.
      return Refine(int(header.rows[3].value), p) > 0 ? 2 : 0;
    }
    return 0;
  }
  if (code == 6) return CopyValuesToVertices(), 2;
  if (code == 15) {
    if (int(header.rows[15].value) == 0)
      MakeDataList(p, table);
    else
      MakeProfile(p, table);
    return 2;
  }
  return 0;
}

int QZ_GmapTriMesh::DrawOverlay(platform::DC&, int, int, QZ_GeoProj* p, float,
                                const QZ_SectionMapping*) {
  return BoxMeetsRegion(p) ? 1 : 0;
}

// Fill and lines are independent: row 9 switches the coloured triangles on, while row 10 is a bit
// mask, 1 for the cells, 2 for the triangle edges and 3 for both. The palette is set from rows 6
// to 8 before any colour is asked for.
int QZ_GmapTriMesh::DrawGL(QZ_GeoProj* p, float s, float bx, float by, float bz) {
  if (!BoxMeetsRegion(p) || geometry.vertices.size() < 3 || !triangulated) return 0;
  const Region reg(p);
  palette->SetType(int(header.rows[6].value));
  palette->SetHueRange(header.rows[7].value, header.rows[7].value2);
  palette->SetValueRange(header.rows[8].value, header.rows[8].value2);
  palette->UpdateRange();
  const int mode = int(header.rows[9].value), lines = int(header.rows[10].value);
  const std::size_t nv = geometry.vertices.size();
  auto vertexOf = [&](int i) -> const QZ_GeoVertex* {
    return i >= 0 && std::size_t(i) < nv ? &geometry.vertices[std::size_t(i)] : nullptr;
  };
  auto at = [&](double lon, double lat, double z) {
    double xy[2];
    p->ToMapXYF(float(lon), float(lat), xy);
    glVertex3f(float(bx + s * xy[0]), float(by + s * xy[1]), float(z));
  };
  // Fills c with the corners and accepts the triangle if all three exist and lie in the region. A
  // triangle crossing the border is therefore dropped whole, not clipped.
  auto inside = [&](const QZ_GeoTriangle& t, const QZ_GeoVertex* c[3]) {
    c[0] = vertexOf(t.ia), c[1] = vertexOf(t.ib), c[2] = vertexOf(t.ic);
    for (int k = 0; k < 3; ++k)
      if (!c[k] || !reg.Holds(c[k]->x, c[k]->y)) return false;
    return true;
  };
  if (mode >= 1) {
    glBegin(GL_TRIANGLES);
    for (const QZ_GeoTriangle& t : geometry.triangles) {
      const QZ_GeoVertex* c[3];
      if (!inside(t, c)) continue;
      for (int k = 0; k < 3; ++k) {
        float rgb[3];
        palette->ValueToGLColor(float(c[k]->value), rgb, 1.0f);
        // The colour is OpenGL state taken up by the next vertex, so it has to be set before at()
        // is called.
        glColor3fv(rgb);
        at(c[k]->x, c[k]->y, s * c[k]->z + bz);
      }
    }
    glEnd();
  }
  if (lines & 1) {
    glColor3f(0, 1, 0);
    for (const std::vector<QZ_Vector2D>& cell : geometry.cells) {
      // all_of is true for an empty range, hence the separate test for empty cells. Cells have no
      // height of their own and are drawn flat at bz.
      if (cell.empty() || !std::all_of(cell.begin(), cell.end(),
                                       [&](const QZ_Vector2D& q) { return reg.Holds(q.x, q.y); }))
        continue;
      glBegin(GL_LINE_LOOP);
      for (const QZ_Vector2D& q : cell) at(q.x, q.y, bz);
      glEnd();
    }
  }
  if (lines & 2) {
    glColor3f(0.2f, 0.2f, 0.5f);
    for (const QZ_GeoTriangle& t : geometry.triangles) {
      const QZ_GeoVertex* c[3];
      if (!inside(t, c)) continue;
      glBegin(GL_LINE_LOOP);
      for (int k = 0; k < 3; ++k) at(c[k]->x, c[k]->y, s * c[k]->z + bz);
      glEnd();
    }
  }
  return 0;
}

int QZ_GmapTriMesh::MakeLatticePoints(std::vector<QZ_TriMeshPoint>& list, const float box[4], int n,
                                      int mode, int valueFlag, std::uint32_t seed) {
  const double E = box[0], W = box[1], N = box[2], S = box[3];
  const double w = E - W, h = N - S;
  if (n < 2 || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return 0;
  const double cx = (E + W) / 2, cy = (N + S) / 2;
  // dy0 is the row distance of equilateral triangles; the row count is rounded up and dy then
  // fitted to the height. A 10 by 10 box with n = 11 has dx = 1, dy0 = 0.866 and 10 / 0.866 =
  // 11.5, so 12 intervals of 0.833.
  const double dx = w / (n - 1), dy0 = std::sqrt(3.0) * dx / 2;
  const double rows = std::ceil(h / dy0);
  // Counted before anything is made.
  constexpr double kMaxPoints = 4e6;
  if (!(rows >= 1) || (rows + 1) * n > kMaxPoints) {
    platform::Log(platform::LogLevel::Warning, "A lattice of %d across over %.4g x %.4g is refused",
                  n, w, h);
    return 0;
  }
  const int m = int(rows);
  const double dy = h / m;
  // The standard 15-bit generator's arithmetic on the layer's own seed, so a
  // lattice can be made again.
  auto rand15 = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) & 0x7FFF);
  };
  auto uniform = [&](double a, double b) { return a + (b - a) * rand15() / 32768.0; };
  constexpr double kPi = 3.14159265358979323846;
  for (int r = 0; r <= m; ++r) {
    // Odd rows are shifted by half a spacing and hold one point fewer, so n = 11 gives rows of 11
    // and 10 in turn.
    const int p = r % 2;
    for (int j = 0; j <= n - 1 - p; ++j) {
      double x = W + (j + p / 2.0) * dx, y = S + r * dy;
      const bool last = j >= n - 1;
      // Points of the first and last row keep their y and those of the outer columns their x, so
      // the random shifts do not eat into the outline of the box.
      const bool inner = j > 0 && !last, innerRow = r > 0 && r < m;
      if (mode == 0 || mode == 1) {
        const double a = mode == 0 ? 0.02 : 0.1;
        if (inner) x += uniform(-a * dx, a * dx);
        if (innerRow) y += uniform(-a * dy, a * dy);
      } else {
        if (inner) x = W + uniform(0.01, w - 0.01);
        if (innerRow) y = S + uniform(0.01, h - 0.01);
      }
      // The edge bulge; its root is taken as 0 where the box is more than
      // 1.4 times as long one way as the other (it would be negative).
      const double bx = std::sqrt(std::max(0.0, 0.7 - std::fabs(y - cy) / w)) * dx * 0.05;
      const double by = std::sqrt(std::max(0.0, 0.7 - std::fabs(x - cx) / h)) * dy * 0.05;
      // The shift is largest at the middle of a side, about 0.042 of a spacing, and shrinks
      // towards the corners, so the sides curve slightly instead of being straight lines of
      // points.
      if (j == 0) x -= bx;
      if (j == n - 1) x += bx;
      if (r == 0) y -= by;
      if (r == m) y += by;
      QZ_TriMeshPoint pt;
      pt.x = x, pt.y = y;
      if (valueFlag >= 0) {
        pt.values[0] = float((std::sin(kPi * (x - W) / w + 0.3) + 1) *
                             (std::sin(2 * kPi * (y - S) / h + 0.5) + 1) * 100);
        pt.values[1] = float((std::sin(kPi * (x - W) / w + 0.6) + 1) *
                             (std::sin(2 * kPi * (y - S) / h + 0.1) + 1) * 10);
      }
      list.push_back(pt);
    }
  }
  return 1;
}

int QZ_GmapTriMesh::SetPoints(const float box[4], int n, int mode, int valueFlag) {
  // box is ordered east, west, north, south, while SetDataBox takes west, east, south, north. The
  // box is stored before the lattice is tried, so it stays changed when the result is 0.
  SetDataBox(box[1], box[0], box[3], box[2], header.zmin, header.zmax);
  if (!MakeLatticePoints(points, box, n, mode, valueFlag)) return 0;
  varCount = 2;
  varNames[0] = "V1", varNames[1] = "V2";
  varUnits[0] = varUnits[1] = " ";
  currentVar = 1;
  // The variable count is set before this call, which works out the ranges, and the
  // near-duplicates must be gone before Triangulate numbers the points.
  CleanPointsAndRanges();
  InitOptions();
  Triangulate();
  return 1;
}
