// Triangle-mesh layer: points, Delaunay triangles, Thiessen cells, drawing.
#include "maplayers/GmapTriMesh.h"

#include "core/PlotHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "maplayers/GeoProj.h"
#include "numerics/Rand.h"
#include "platform/DC.h"
#include "platform/Portable.h"

namespace {

// Turns the objects of a read layer into points, triangulates them and draws the mesh with filled
// cells or triangles, mesh lines and an overlay variable. ReadFile runs the whole chain: points,
// duplicate removal and value ranges, option rows, then triangles, cells and cell edges. Vertex k
// is built from point k, and cell k belongs to vertex k, so a change to the point list needs a new
// Triangulate. The option rows in the header are the shared state: OnOptionChanged reacts to
// edits, while Draw reads most settings straight from the rows. Lookups by position search the
// cells, not the triangles.
double Cross(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Keeps the side of the line through m with normal n where (q - m).n <= 0.
std::vector<QZ_Vector2D> ClipHalfPlane(const std::vector<QZ_Vector2D>& poly, double mx, double my,
                                       double nx, double ny) {
  // Walks the polygon edge by edge: a kept corner is copied, and an edge that crosses the line
  // adds the crossing point. The corner order is preserved, which InfoAt depends on. An empty
  // polygon gives an empty result, since the loop with its modulo never runs.
  std::vector<QZ_Vector2D> out;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const QZ_Vector2D& p = poly[i];
    const QZ_Vector2D& q = poly[(i + 1) % n];
    const double dp = (p.x - mx) * nx + (p.y - my) * ny;
    const double dq = (q.x - mx) * nx + (q.y - my) * ny;
    if (dp <= 0) out.push_back(p);
    // Both tests are strict, so a corner lying exactly on the line is pushed once by the test
    // above and not again as a crossing.
    if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
      // The signed distances give the crossing by proportion: dp = -1 and dq = 3 give t = 0.25, a
      // quarter of the way from p to q.
      const double t = dp / (dp - dq);
      out.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y));
    }
  }
  return out;
}

}  // namespace

// Builds each Thiessen cell by starting from the bounds rectangle and cutting it with the
// perpendicular bisector towards every Delaunay neighbour. Needs the bounds and the triangles to
// be in place. The cost depends on the number of neighbours, not on all point pairs.
int QZ_Geometry::BuildCells() {
  const std::size_t n = vertices.size();
  cells.assign(n, {});
  std::vector<std::vector<int>> nb(n);
  for (const QZ_GeoTriangle& t : triangles) {
    const int c[3] = {t.ia, t.ib, t.ic};
    for (int k = 0; k < 3; ++k) {
      // Each corner records the other two. An edge shared by two triangles enters the same
      // neighbour twice, which the sort and unique below remove.
      nb[std::size_t(c[k])].push_back(c[(k + 1) % 3]);
      nb[std::size_t(c[k])].push_back(c[(k + 2) % 3]);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (nb[i].empty()) continue;  // a point in no triangle has an empty cell
    std::sort(nb[i].begin(), nb[i].end());
    nb[i].erase(std::unique(nb[i].begin(), nb[i].end()), nb[i].end());
    // Counter-clockwise start order. Clipping keeps it, and InfoAt's sign test works only for
    // cells in this order.
    std::vector<QZ_Vector2D> poly = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}};
    const Vertex& a = vertices[i];
    for (int j : nb[i]) {
      const Vertex& b = vertices[std::size_t(j)];
      // The midpoint of a and b with normal b - a keeps the half nearer to a. For a = (0,0) and b
      // = (2,0) the line is x = 1 and the side x <= 1 stays.
      poly = ClipHalfPlane(poly, 0.5 * (a.x + b.x), 0.5 * (a.y + b.y), b.x - a.x, b.y - a.y);
      if (poly.empty()) break;
    }
    cells[i] = std::move(poly);
    // Hull vertices get flag -1, which fails the default flag range starting at 0, so their cells,
    // cut only by the bounds on the outer side, are not drawn by default. Only the vertex is
    // marked; the flag in the point list is unchanged.
    if (i < hull_.size() && hull_[i]) vertices[i].flag = -1;
  }
  return int(n);
}

// ---------------------------------------------------------------------------

QZ_GmapTriMesh::QZ_GmapTriMesh(const std::string& p) : QZ_Gmap(p) {
  // The palette is created here because InitOptions, Draw and DrawLegend use it without a null
  // check.
  path = p;
  kind = 4;
  ResetOptionRows();
  header.varCount = 0;
  header.rowCount = 0;
  palette = std::make_unique<QZ_Pal1C>();
  palette->SetType(8);
}

QZ_GmapTriMesh::~QZ_GmapTriMesh() = default;

std::string QZ_GmapTriMesh::GetVariableLabel(int i) const {
  if (i < 0 || i >= 32) return {};
  return varUnits[i].empty() ? varNames[i] : varNames[i] + ", " + varUnits[i];
}

// Collects the numeric fields as variables, copies the objects into points, then cleans, sets the
// options and triangulates. These steps also run after a failed read, so data of an earlier file
// does not stay behind. Returns 1 only when the read succeeded and at least one point is left.
int QZ_GmapTriMesh::ReadFile(int mode) {
  // A failed read leaves no objects and no variables: an empty layer that
  // draws nothing, reported as 0.
  const int read = QZ_Gmap::ReadFile(mode);
  varCount = 0;
  for (int i = 0; i < header.varCount && i < QZ_GmapHeader::kMaxVars; ++i) {
    const int f = header.varIndex[i];
    // An index outside the field table is skipped, as are non-numeric fields below, so varCount
    // can end up smaller than header.varCount.
    if (f < 0 || f >= QZ_GmapHeader::kMaxFields) continue;
    const QZ_GmapField& field = header.fields[f];
    if (field.type[0] != 'N' || varCount >= 32) continue;
    // The field name is split at its first comma: "Vel,mm" becomes name "Vel" and unit "mm", and
    // GetVariableLabel joins them again as "Vel, mm".
    const std::size_t comma = field.name.find(',');
    varNames[varCount] = comma == std::string::npos ? field.name : field.name.substr(0, comma);
    varUnits[varCount] = comma == std::string::npos ? std::string() : field.name.substr(comma + 1);
    ++varCount;
  }
  points.clear();
  points.reserve(objects.size());
  // A tiny jitter keeps regular grids off exactly cocircular sets: symmetric
  // (+-0.00005 degree, about 5 m) and from a fixed seed, so positions carry
  // no bias and every read of a file gives the same mesh.
  std::uint32_t seed = 12345u;
  // The seed is captured by reference and advances with each call, x before y, so a point's offset
  // depends on its place in the object list. Unsigned wrap-around is part of the generator. The
  // top 24 bits give a fraction in [0, 1), shifted by a half to centre it on zero.
  auto jitter = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (double(seed >> 8) / double(1u << 24) - 0.5) * 0.0001;
  };
  for (const auto& obj : objects) {
    QZ_TriMeshPoint pt;
    const QZ_XYZ pos = obj->GetPosition();
    pt.x = pos.x + jitter();
    pt.y = pos.y + jitter();
    const int nv = obj->GetValueCount();
    const float* v = obj->GetValues();
    pt.z = nv > 0 ? v[0] : 0;
    pt.flag = 1;
    // Bounded by both counts, because an object may carry fewer values than there are variables.
    for (int k = 0; k < varCount && k < nv; ++k) pt.values[k] = v[k];
    points.push_back(pt);
  }
  currentVar = 0;
  // The order matters: InitOptions shows the ranges computed here, and Triangulate must see the
  // list after duplicates are gone, since vertices refer to points by index.
  CleanPointsAndRanges();
  InitOptions();
  Triangulate();
  // Set only when the read itself worked but gave no points.
  if (read && points.empty()) error_ = "no point in " + path;
  return read && !points.empty() ? 1 : 0;
}

// Computes the range of each variable and removes points that lie within 0.0001 degree of an
// earlier one in both x and y. The ranges are taken before the removal, so values of dropped
// points still count in them.
int QZ_GmapTriMesh::CleanPointsAndRanges() {
  for (int k = 0; k < varCount && k < 32; ++k) {
    varMin[k] = 1e20f;
    varMax[k] = -1e20f;
    for (const QZ_TriMeshPoint& p : points) {
      varMin[k] = std::min(varMin[k], p.values[k]);
      varMax[k] = std::max(varMax[k], p.values[k]);
    }
  }
  // Duplicates: points sorted by x, so only near neighbours in x are compared.
  const std::size_t n = points.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return points[a].x < points[b].x; });
  // The inverse of order: rank[i] is where point i stands in the x-sorted sequence, so the scan
  // can start at its own place and go outwards.
  std::vector<std::size_t> rank(n);
  for (std::size_t r = 0; r < n; ++r) rank[order[r]] = r;
  // In list order, each point that is still there removes the later points
  // near it; the candidates are its neighbours in x.
  std::vector<char> dead(n, 0);
  // The condition j > i lets the earlier point in the list win, whatever the x order.
  auto near = [&](std::size_t i, std::size_t j) {
    return j > i && !dead[j] && std::fabs(points[j].y - points[i].y) < 0.0001;
  };
  for (std::size_t i = 0; i < n; ++i) {
    // A removed point removes nothing itself. With equal y and x = 0, 0.00008 and 0.00016, the
    // first drops the second, and the third stays because it is 0.00016 from the first.
    if (dead[i]) continue;
    for (std::size_t r = rank[i] + 1; r < n && points[order[r]].x - points[i].x < 0.0001; ++r)
      if (near(i, order[r])) dead[order[r]] = 1;
    // The decrement inside the test makes r the left neighbour in the body and ends the loop at
    // rank 0 without indexing below zero.
    for (std::size_t r = rank[i]; r-- > 0 && points[i].x - points[order[r]].x < 0.0001;)
      if (near(i, order[r])) dead[order[r]] = 1;
  }
  // Compacts in place and keeps the list order; w never passes i, so no unread point is
  // overwritten.
  std::size_t w = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!dead[i]) points[w++] = points[i];
  points.resize(w);
  for (int k = 0; k < varCount && k < 32; ++k) {
    varMin[k] = QZ_Math::FloorOneDigitF(varMin[k]);
    varMax[k] = QZ_Math::CeilOneDigitF(varMax[k]);
  }
  return 1;
}

// Appends a staggered lattice of nodes over the region (west, east, south, north) to the list,
// without clearing it. Odd rows are shifted by half a step and have one node fewer. With a 10 by
// 10 region and n = 11, dx is 1, m is ceil(10 / 0.866) = 12, and 7 rows of 11 plus 6 rows of 10
// give 137 nodes.
void QZ_GmapTriMesh::AddLatticeNodes(std::vector<QZ_TriMeshPoint>& list, const float region[4],
                                     int n, int jitter, int mark) {
  const double W = region[0], E = region[1], S = region[2], N = region[3];
  const double w = E - W, h = N - S;
  // Written as !(w > 0) so that a NaN extent is rejected too.
  if (n < 2 || !(w > 0) || !(h > 0)) return;
  const double dx = w / (n - 1);
  // The row height of equilateral triangles with side dx; rounding up lets whole rows fill the
  // height exactly.
  const int m = std::max(1, int(std::ceil(h / (std::sqrt(3.0) * dx / 2))));
  if (double(m) * n > 4e6) return;  // far more nodes than any map shows
  const double dy = h / m;
  const double f = jitter == 0 ? 0.02 : 0.1;
  for (int r = 0; r <= m; ++r) {
    const int p = r % 2;
    for (int j = 0; j <= n - 1 - p; ++j) {
      double x = W + (j + 0.5 * p) * dx, y = S + r * dy;
      // The end nodes of a row keep their x, and the first and last rows keep their y, so the
      // corners and the border of the region stay covered.
      const bool inner = j > 0 && j < n - 1 - p;
      if (jitter == 0 || jitter == 1) {
        if (inner) x += RandomUniform(-f * dx, f * dx);
        if (r > 0 && r < m) y += RandomUniform(-f * dy, f * dy);
      } else {
        // Other jitter values drop the lattice position and scatter the inner nodes over the
        // region, leaving a 1% margin.
        if (inner) x = W + RandomUniform(0.01 * w, 0.99 * w);
        if (r > 0 && r < m) y = S + RandomUniform(0.01 * h, 0.99 * h);
      }
      QZ_TriMeshPoint pt;
      pt.x = x, pt.y = y, pt.flag = std::int16_t(mark);
      list.push_back(pt);
    }
  }
}

// Rebuilds the vertices from the points and then the whole geometry. Copying the flags afresh also
// clears hull marks from an earlier run. Returns 0 without a mesh for fewer than 5 points,
// otherwise 2.
int QZ_GmapTriMesh::Triangulate() {
  geometry.vertices.clear();
  geometry.vertices.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    QZ_GeoVertex v;
    v.x = points[i].x, v.y = points[i].y, v.z = points[i].z;
    v.value = points[i].values[std::clamp(currentVar, 0, 31)];
    v.index = int(i);
    v.flag = points[i].flag;
    geometry.vertices.push_back(v);
  }
  // Stays false on the early return, which keeps Draw and InfoAt away from the geometry.
  triangulated = false;
  if (geometry.vertices.size() < 5) {
    geometry.triangles.clear();
    geometry.cells.clear();
    return 0;
  }
  // The bounds reach a quarter of the extent beyond each side: a layer from 0 to 40 east gets -10
  // to 50.
  const double ew = header.east - header.west, ns = header.north - header.south;
  geometry.SetBounds(header.west - ew / 4, header.east + ew / 4, header.south - ns / 4,
                     header.north + ns / 4);
  geometry.Triangulate();
  // BuildCells reads the triangles, so it has to follow the triangulation.
  geometry.BuildCells();
  geometry.BuildCellEdges();
  triangulated = true;
  return 2;
}

// Swaps in the values of the current variable without a new triangulation. Positions, flags and
// cells stay as they are, which works only while vertex k still matches point k.
int QZ_GmapTriMesh::CopyValuesToVertices() {
  const int cv = std::clamp(currentVar, 0, 31);
  for (std::size_t k = 0; k < points.size() && k < geometry.vertices.size(); ++k)
    geometry.vertices[k].value = points[k].values[cv];
  return int(points.size());
}

void QZ_GmapTriMesh::SetOptionRow(int i, const char* label, const char* hint,
                                  const std::string& kind, double value, double second, int type) {
  QZ_OptionRow& r = header.rows[i];
  r.label = label;
  r.hint = hint;
  r.kind = kind;
  r.value = value;
  r.value2 = second;
  r.type = std::int16_t(type);
}

// Fills the option rows from the current variable and its range, so currentVar, varMin and varMax
// must be set first. Row numbers are fixed: OnOptionChanged, FlagPasses and Draw address the rows
// by the same numbers.
void QZ_GmapTriMesh::InitOptions() {
  const int cv = std::clamp(currentVar, 0, 31);
  palette->Set(varMin[cv], varMax[cv], palette->hue1, palette->hue2, palette->type);
  palette->SetName(GetVariableLabel(cv));
  auto row = [&](int i, const char* label, const char* hint, const std::string& kindText,
                 double value, double second,
                 int type) { SetOptionRow(i, label, hint, kindText, value, second, type); };
  // The number before each colon is the variable index that the row's value holds; -1 is the
  // overlay's entry for none.
  std::string funcs, overlays = "-1: None\n";
  char line[128];
  for (int i = 0; i < varCount; ++i) {
    std::snprintf(line, sizeof line, "%02d: %s\n", i, GetVariableLabel(i).c_str());
    funcs += line;
    overlays += line;
  }
  const double none = -2e50;
  row(0, "Seperate", "Visualization options", "", 0, none, 0);
  row(1, "Line", "Line color", "0:None\n1:Red\n2:Black\n3:White\n4:Pink\n5:Brown\n6:Orig.\n", 2,
      none, 3);
  row(2, "Line width", "Factor for line width", "#", 1, none, 3);
  row(3, " ", " ", " ", 0, -1, 0);
  row(4, "Do..", "Smoothing or refining", "0: Smooth(NB)\n1: Smooth(SP)\n2: Refine\n", 0, 5, 0);
  row(5, "Func", "Select a function to be plotted", funcs, cv, none, 1);
  row(6, "Filling", "Select a palette", "QZ_PAL1C", palette->type, none, 3);
  row(7, "Hue", "Hue range (0-360)", "###", palette->hue1, palette->hue2, 3);
  row(8, "", "Plot range", "###", varMin[cv], varMax[cv], 3);
  header.rows[8].label = varNames[cv];
  row(9, "Interpolation", "Select an interpolation method", "0:None\n1:Voronoi\n2:Triangle\n", 1,
      none, 3);
  row(10, "Mesh", "Show or hide mesh lines",
      "0: None\n1: Voronoi\n2: Triangle\n3: Voronoi + Triangle\n", 1, none, 3);
  row(11, "Overlay", "Select a function to be plotted", overlays, -1, none, 1);
  // The default 0 to -1 means flags from 0 upwards with no upper limit, see FlagPasses.
  row(12, "Flag", "Flag range for show", "###", 0, -1, 3);
  row(13, "Line color", "0x??????, RGB for outline", "0x999999", 16711680, none, 3);
  row(14, "Line width", "Factor for line width", "#", 1, none, 3);
  row(15, "Do..", "Profile and fault locking depth estimation",
      "0: Make data list [type=1]\n1: Make profile [type=1]\n", 0, 15, 1);
  row(16, "(A,A')Lo:", "Lo of A and A'", "#.#", 108, 110, 3);
  row(17, "(A,A')La:", "La of A and A'", "#.#", 28, 38, 3);
  row(18, "W", "deg, Width of the zone", "#.#", 1, 0, 1);
  overlayVar = -1;
  header.rowCount = 19;
  helpDoc = "Lunavex_TriMesh.pdf";
}

// Applies a changed row to the layer's state. An unchanged or out-of-range function choice returns
// 0 and leaves everything alone.
int QZ_GmapTriMesh::OnOptionChanged(int r) {
  if (r == 5) {
    const int v = int(header.rows[5].value);
    if (v == currentVar || v < 0 || v >= std::max(varCount, 1)) return 0;
    currentVar = v;
    CopyValuesToVertices();
    // The hues and type set here last until the next Draw, which sets them again from rows 6 and
    // 7.
    palette->Set(varMin[v], varMax[v], 20, 240, 3);
    palette->SetName(GetVariableLabel(v));
    header.rows[8].label = varNames[v];
    // Rounded outwards to one decimal so that no value falls outside the shown range: 1.27 to 3.41
    // becomes 1.2 to 3.5. Draw takes its value range from this row.
    header.rows[8].value = std::floor(10 * palette->vmin) * 0.1;
    header.rows[8].value2 = std::ceil(10 * palette->vmax) * 0.1;
    refreshRows[0] = 8;
    return 3;
  }
  if (r == 11) {
    const int v = int(header.rows[11].value);
    if (v == overlayVar) return 0;
    overlayVar = v;
    return 2;
  }
  if (r == 8 || r == 9) return 2;
  return 0;
}

// An upper limit of 0 or less counts as no limit. With 2 to 5, flag 3 passes and 6 does not; hull
// vertices with -1 pass only when the lower limit is -1 or less.
bool QZ_GmapTriMesh::FlagPasses(int flag) const {
  const int fmin = int(header.rows[12].value), fmax = int(header.rows[12].value2);
  return flag >= fmin && (fmax <= 0 || flag <= fmax);
}

// Paints in layers: filled cells or triangles first, then mesh lines, then the overlay on top.
// Each block puts back the pen and brush it selected. The return value is 0 on every path.
int QZ_GmapTriMesh::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* pr, float scale) {
  if (!pr) return 0;
  const float* reg = pr->GetRegionF();
  const float east = reg[QZ_GeoProj::kEast], west = reg[QZ_GeoProj::kWest];
  const float north = reg[QZ_GeoProj::kNorth], south = reg[QZ_GeoProj::kSouth];
  if (east < header.west || west > header.east || north < header.south || south > header.north)
    return 0;
  // The palette is updated before the triangulated test, so DrawLegend follows the rows even when
  // there is no mesh.
  palette->SetType(int(header.rows[6].value));
  palette->SetHueRange(header.rows[7].value, header.rows[7].value2);
  palette->SetValueRange(header.rows[8].value, header.rows[8].value2);
  palette->UpdateRange();
  const int mode = int(header.rows[9].value), lines = int(header.rows[10].value);
  if (!triangulated) return 0;
  // Clamped into the region, then to device units; true when it was outside.
  auto toDevice = [&](double lon, double lat, platform::POINT& out) {
    const bool outside = lon < west || lon > east || lat < south || lat > north;
    lon = std::clamp(lon, double(west), double(east));
    lat = std::clamp(lat, double(south), double(north));
    double m[2];
    pr->ToMapXYOffsetF(float(lon), float(lat), m);
    out.x = int(ox + scale * m[0]);
    out.y = int(oy + scale * m[1]);
    return outside;
  };
  const auto& V = geometry.vertices;
  std::vector<platform::POINT> pts;
  // Fills pts with the device corners of cell i and returns false for an empty cell or one with no
  // corner inside the region.
  auto cellPoints = [&](std::size_t i) {
    pts.clear();
    bool all = true;
    for (const QZ_Vector2D& c : geometry.cells[i]) {
      platform::POINT q;
      // toDevice stands first so that it runs for every corner; after the && it would be skipped
      // once all is false, leaving q unset.
      all = toDevice(c.x, c.y, q) && all;
      pts.push_back(q);
    }
    return !pts.empty() && !all;
  };
  // A direction bar of 1000 units through a point, at (90 - value) degrees.
  auto bar = [&](int cx, int cy, double value) {
    // Turns an azimuth, clockwise from north, into an angle counter-clockwise from the x axis: 0
    // gives (0, 500) and 90 gives (500, 0).
    const double th = (90.0 - value) * 3.14159265358979323846 / 180.0;
    const int dx = int(500 * std::cos(th)), dy = int(500 * std::sin(th));
    DrawArrow(dc, cx - dx, cy - dy, cx + dx, cy + dy);
  };
  const bool azimuth = varNames[std::clamp(currentVar, 0, 31)].find("_Az") != std::string::npos;
  if (mode == 1) {
    const platform::Pen oldPen = dc.SelectPen(platform::Pen::Null());
    for (std::size_t i = 0; i < V.size() && i < geometry.cells.size(); ++i) {
      if (!FlagPasses(V[i].flag) || !cellPoints(i)) continue;
      if (azimuth) {
        long sx = 0, sy = 0;
        for (const platform::POINT& q : pts) sx += q.x, sy += q.y;
        // The null pen is active during cell filling, so the bar needs a solid one for the moment.
        const platform::Pen line = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
        // The mean of the clamped corners places the bar. The size is cast to long because
        // dividing a negative sum by an unsigned count would give a wrong result. pts is not empty
        // here, as cellPoints returned true.
        bar(int(sx / long(pts.size())), int(sy / long(pts.size())), V[i].value);
        dc.SelectPen(line);
        continue;
      }
      const platform::Brush old =
          dc.SelectBrush(platform::Brush(palette->ValueToColor(V[i].value, 1)));
      dc.Polygon(pts.data(), int(pts.size()));
      dc.SelectBrush(old);
    }
    dc.SelectPen(oldPen);
  } else if (mode == 2) {
    for (const QZ_GeoTriangle& t : geometry.triangles) {
      const int c[3] = {t.ia, t.ib, t.ic};
      bool pass = true, all = true;
      platform::POINT corner[3];
      double value[3];
      for (int k = 0; k < 3; ++k) {
        const auto& v = V[std::size_t(c[k])];
        // All three corners must pass, so one hull vertex hides its triangles under the default
        // range.
        pass = pass && FlagPasses(v.flag);
        all = toDevice(v.x, v.y, corner[k]) && all;
        value[k] = v.value;
      }
      if (pass && !all) palette->FillTriangle(dc, corner, value);
    }
  }
  // The row value works as two bits: 1 for cell edges, 2 for triangles, 3 for both.
  if (lines & 1) {
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 10, 0x208020));
    // Each cell edge once (a shared edge is not drawn twice).
    for (const QZ_GeoCellEdge& e : geometry.cellEdges) {
      if (e.point < 0 || std::size_t(e.point) >= V.size() ||
          !FlagPasses(V[std::size_t(e.point)].flag))
        continue;
      platform::POINT q[2];
      const bool out0 = toDevice(e.a.x, e.a.y, q[0]);
      // An edge is skipped only when both ends are outside; otherwise the outer end is drawn at
      // its clamped position.
      if (toDevice(e.b.x, e.b.y, q[1]) && out0) continue;
      dc.Polyline(q, 2);
    }
    dc.SelectPen(old);
  }
  if (lines & 2) {
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0xFF0000));
    for (const QZ_GeoTriangle& t : geometry.triangles) {
      const int c[3] = {t.ia, t.ib, t.ic};
      bool pass = true, all = true;
      platform::POINT q[4];
      for (int k = 0; k < 3; ++k) {
        pass = pass && FlagPasses(V[std::size_t(c[k])].flag);
        all = toDevice(V[std::size_t(c[k])].x, V[std::size_t(c[k])].y, q[k]) && all;
      }
      q[3] = q[0];
      if (pass && !all) dc.Polyline(q, 4);
    }
    dc.SelectPen(old);
  }
  // The overlay variable: circles growing with the value over the palette's
  // range, or direction bars for an azimuth.
  if (overlayVar >= 0 && overlayVar < std::min(varCount, 32)) {
    int width = int(header.rows[14].value);
    // MM_HIMETRIC units are 0.01 mm, so a factor of 1 becomes a line of 0.1 mm.
    if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
    const platform::Pen old = dc.SelectPen(platform::Pen(
        platform::PS_SOLID, width, platform::COLORREF(std::int64_t(header.rows[13].value))));
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Hollow());
    const bool az = varNames[overlayVar].find("_Az") != std::string::npos;
    const double span = palette->vmax - palette->vmin;
    for (std::size_t i = 0; i < points.size() && i < V.size(); ++i) {
      const QZ_TriMeshPoint& p = points[i];
      // Points outside are skipped here rather than clamped, which would pile them up on the
      // border.
      if (!FlagPasses(V[i].flag) || p.x < west || p.x > east || p.y < south || p.y > north)
        continue;
      platform::POINT q;
      toDevice(p.x, p.y, q);
      const double v = p.values[overlayVar];
      if (az) {
        bar(q.x, q.y, v);
        continue;
      }
      // The radius grows linearly: with a range of 10 to 30, a value of 20 gives 125. Values at or
      // below the minimum draw nothing, values above the maximum exceed 250, and a zero span
      // avoids the division.
      const int r = span != 0 ? int((v - palette->vmin) * 250.0 / span) : 0;
      if (r > 0) dc.Ellipse(q.x - r, q.y - r, q.x + r, q.y + r);
    }
    dc.SelectBrush(oldBrush);
    dc.SelectPen(old);
  }
  return 0;
}

int QZ_GmapTriMesh::DrawLegend(platform::DC& dc, int x, int y, int h, int w) {
  palette->DrawVerticalBar(dc, x, y + h, h, w, 1.0);
  return 1;
}

// Finds the cell containing the position by a linear scan. The result points to the member info,
// so the layer owns it and the next hit overwrites it. Flags are not tested, so a cell hidden in
// Draw still answers.
QZ_GeoObj* QZ_GmapTriMesh::InfoAt(double x, double y) {
  if (!triangulated) return nullptr;
  for (std::size_t i = 0; i < geometry.cells.size(); ++i) {
    const auto& cell = geometry.cells[i];
    // Without this, an empty cell would skip the edge loop and count as containing every position.
    if (cell.size() < 3) continue;
    // Inside means strictly left of every edge of a counter-clockwise cell; a position exactly on
    // an edge belongs to neither neighbour.
    bool inside = true;
    for (std::size_t k = 0; k < cell.size() && inside; ++k)
      inside = Cross(cell[k], cell[(k + 1) % cell.size()], QZ_Vector2D(x, y)) > 0;
    if (!inside) continue;
    const int index = geometry.vertices[i].index;
    if (index < 0 || std::size_t(index) >= points.size()) return nullptr;
    const QZ_TriMeshPoint& p = points[std::size_t(index)];
    char text[256];
    std::snprintf(text, sizeof text, "Lo=%.4f, la=%.4f, %s=%.4f", p.x, p.y,
                  varNames[std::clamp(currentVar, 0, 31)].c_str(),
                  double(p.values[std::clamp(currentVar, 0, 31)]));
    info.SetPosition(float(p.x), float(p.y));
    info.SetText(text);
    return &info;
  }
  return nullptr;
}

// Returns the text by value, so it stays valid after a later lookup changes info.
std::string QZ_GmapTriMesh::ValueTextAt(double x, double y, QZ_GeoProj*) {
  const QZ_GeoObj* found = InfoAt(x, y);
  return found ? found->GetText() : std::string();
}
