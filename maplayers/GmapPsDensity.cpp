// Kernel density maps of the drawn points on a triangle-mesh layer.
#include <algorithm>
#include <cmath>

#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapTriMesh.h"
#include "numerics/Rand.h"

namespace {

// Map position of a geographic point in the frame of the drawn points.
void ToMap(const QZ_GeoProj& p, bool corner, double lon, double lat, double out[2]) {
  if (corner)
    p.ToMapXYOffsetF(float(lon), float(lat), out);
  else
    p.ToMapXYF(float(lon), float(lat), out);
}

// Goes back from a map position to longitude (out[0]) and latitude (out[1]). It needs the same
// corner value as ToMap, otherwise nodes and points end up in different frames and their distances
// mean nothing.
void ToLoLa(const QZ_GeoProj& p, bool corner, double x, double y, double out[2]) {
  if (corner)
    p.ToLoLaOffsetF(float(x), float(y), out);
  else
    p.ToLoLaF(float(x), float(y), out);
}

}  // namespace

// Appends one node for each grid cell whose 3 by 3 neighbourhood holds at least threshold drawn
// points, so with a threshold of 1 or more empty areas get none. Entries already in nodes stay,
// and the result is 0 whether or not nodes were added.
int QZ_GmapPs::BuildHexNodes(QZ_GeoProj* p, std::vector<QZ_TriMeshPoint>& nodes, int nx,
                             int threshold) {
  SeedRandomGenerators();
  if (!p || nx < 1) return 0;
  const float* r = p->GetRegionF();
  const double west = r[QZ_GeoProj::kWest], east = r[QZ_GeoProj::kEast];
  const double south = r[QZ_GeoProj::kSouth], north = r[QZ_GeoProj::kNorth];
  const double dx = (east - west) / nx;
  // The negated comparisons refuse a NaN region as well as an empty or reversed one.
  if (!(dx > 0) || !(north > south)) return 0;
  // Rows lie about sqrt(3)/2 of a column apart, as in a triangular lattice. A 10 by 10 degree
  // region with nx = 10 gives dx = 1, f = ceil(11.55) = 12 and dy = 10 / 13 = 0.77.
  const double fd = std::ceil((north - south) / (std::sqrt(3.0) * dx / 2));
  if (!(fd >= 0) || fd * double(nx) > 4e6) return 0;  // a grid beyond any map
  const int f = int(fd);
  const double dy = (north - south) / (f + 1);
  // Rounding to the nearest line can yield column nx or row f + 1 for a point on the far edge, so
  // both indices must be valid in the array.
  const int cols = nx + 1, rows = f + 2;
  std::vector<int> c(std::size_t(cols) * std::size_t(rows), 0);
  auto at = [&](int i, int j) -> int& {
    return c[std::size_t(j) * std::size_t(cols) + std::size_t(i)];
  };
  for (const QZ_TimedPoint& t : drawn) {
    double ll[2];
    ToLoLa(*p, cornerOffsets_, t.x, t.y, ll);
    const double fj = std::floor((ll[1] - south) / dy + 0.5);
    // The range is tested on the double before the cast, because converting NaN or an out-of-range
    // value to int is undefined.
    if (!(fj >= 0 && fj <= f + 1)) continue;
    const int j = int(fj);
    const double fi = std::floor((ll[0] - west) / dx + (j % 2 ? 0.1 : 0.5));
    if (!(fi >= 0 && fi <= nx)) continue;
    ++at(int(fi), j);
  }
  for (int j = 0; j <= f; ++j) {
    for (int i = 0; i < nx; ++i) {
      int sum = 0;
      for (int jj = j - 1; jj <= j + 1; ++jj)
        for (int ii = i - 1; ii <= i + 1; ++ii) {
          if (ii < 0 || ii > nx - 1) continue;
          const bool extra = i == 0 && j == f && jj == f + 1;
          if ((jj < 0 || jj > f) && !extra) continue;
          sum += at(ii, jj);
        }
      if (sum >= threshold) {
        QZ_TriMeshPoint n;
        n.x = west + (i + (j % 2 ? 1.0 : 0.5) * 0.5) * dx;
        n.y = south + j * dy;
        nodes.push_back(n);
      }
    }
  }
  return 0;
}

// Slots 0 and 1 of the node values get kernel sums on every pass, slot 2 a count per mesh cell
// from pass 3 on. Pass 3 reads the cells, so the mesh must already be triangulated for its present
// nodes. Moving nodes makes that geometry stale, and the caller has to triangulate again.
int QZ_GmapPs::AccumulateDensity(QZ_GmapTriMesh& mesh, QZ_GeoProj* p,
                                 const std::vector<QZ_Vector2D>* polygon, int pass,
                                 bool moveNodes) {
  if (!p) return 1;
  const double L = mesh.latticeStep, R = 3 * L;
  mesh.maxima[0] = mesh.maxima[1] = 0;
  // Fewer than three vertices enclose no area; such a polygon counts as none and all drawn points
  // take part.
  const bool usePolygon = polygon && polygon->size() > 2;
  // Which drawn points take part, and their positions.
  std::vector<const QZ_TimedPoint*> use;
  use.reserve(drawn.size());
  for (const QZ_TimedPoint& t : drawn) {
    if (usePolygon) {
      double ll[2];
      ToLoLa(*p, cornerOffsets_, t.x, t.y, ll);
      if (QZ_InsidePolygon(*polygon, ll[0], ll[1]) < 0) continue;
    }
    use.push_back(&t);
  }
  auto& nodes = mesh.GetPointList();
  const long n = long(nodes.size());
#pragma omp parallel for schedule(static) if (n * long(use.size()) > 200000)
  // Each iteration writes only to its own node, and the maxima are gathered serially afterwards,
  // so the threads share no written data.
  for (long k = 0; k < n; ++k) {
    QZ_TriMeshPoint& node = nodes[std::size_t(k)];
    double xy[2];
    ToMap(*p, cornerOffsets_, node.x, node.y, xy);
    double num = 0, mo = 0;
    // A point on the node adds 1, one at distance L adds exp(-1) = 0.37. A step that is not
    // positive leaves both sums at 0, which also avoids dividing by zero.
    if (L > 0)
      for (const QZ_TimedPoint* t : use) {
        const double d = std::hypot(xy[0] - t->x, xy[1] - t->y);
        const double e = std::exp(-d / L);
        num += e;
        mo += e * 1.5 * t->m;
      }
    node.values[0] = float(num);
    node.values[1] = float(mo);
    // The cap keeps the value within 16 bits; the fraction is dropped, so 12.7 becomes 12.
    node.flag = std::int16_t(std::min(num, 32767.0));
  }
  for (const QZ_TriMeshPoint& node : nodes) {
    mesh.maxima[0] = std::max(mesh.maxima[0], node.values[0]);
    mesh.maxima[1] = std::max(mesh.maxima[1], node.values[1]);
  }
  if (pass < 3) return 1;
  const QZ_Geometry& g = mesh.GetGeometry();
  mesh.maxima[2] = 0;
  std::vector<QZ_XY> cell;
  for (std::size_t k = 0; k < g.cells.size() && k < nodes.size(); ++k) {
    if (g.cells[k].size() < 3) continue;
    // Cells follow the order of the geometry's vertices, and the vertex index leads back to the
    // node.
    QZ_TriMeshPoint& node = nodes[std::size_t(g.vertices[k].index)];
    cell.clear();
    for (const QZ_Vector2D& v : g.cells[k]) {
      double xy[2];
      ToMap(*p, cornerOffsets_, v.x, v.y, xy);
      cell.emplace_back(xy[0], xy[1]);
    }
    double xy[2];
    ToMap(*p, cornerOffsets_, node.x, node.y, xy);
    int count = 0;
    double sx = 0, sy = 0;
    for (const QZ_TimedPoint* t : use) {
      // Points 3 L or more away are not counted even if a large cell contains them. Testing the
      // distance first also spares them the polygon test.
      if (std::hypot(xy[0] - t->x, xy[1] - t->y) >= R) continue;
      if (QZ_Geometry::InsidePolygonLoose(cell, t->x, t->y) < 0) continue;
      ++count;
      sx += t->x, sy += t->y;
    }
    node.values[2] = float(count);
    mesh.maxima[2] = std::max(mesh.maxima[2], float(count));
    // The node goes to the mean position of its cell's points, averaged on the map and then
    // converted back. A single point does not pull its node.
    if (moveNodes && count > 1) {
      double ll[2];
      ToLoLa(*p, cornerOffsets_, sx / count, sy / count, ll);
      node.x = ll[0], node.y = ll[1];
    }
  }
  return 1;
}

// With mode 0 the nodes form a lattice; any other mode takes |mode| as the threshold for
// BuildHexNodes, and a negative one also relaxes the nodes. So mode -3 needs 3 points nearby and
// then runs five rounds. The caller owns the mesh, which is null without a projection.
std::unique_ptr<QZ_GmapTriMesh> QZ_GmapPs::DensityMap(QZ_GeoProj* p,
                                                      const std::vector<QZ_Vector2D>* polygon,
                                                      int nx, int mode) {
  if (!p) return nullptr;
  const float* r = p->GetRegionF();
  const float west = r[QZ_GeoProj::kWest], east = r[QZ_GeoProj::kEast];
  const float south = r[QZ_GeoProj::kSouth], north = r[QZ_GeoProj::kNorth];
  auto mesh = std::make_unique<QZ_GmapTriMesh>("");
  const double width = double(r[QZ_GeoProj::kXmax]) - r[QZ_GeoProj::kXmin];
  mesh->latticeStep = nx != 0 ? float(width / nx) : float(width);
  if (mode == 0) {
    const float box[4] = {west, east, south, north};
    QZ_GmapTriMesh::AddLatticeNodes(mesh->GetPointList(), box, nx < 1 ? 10 : std::abs(nx),
                                    nx < 1 ? 2 : 0, 0);
  } else {
    BuildHexNodes(p, mesh->GetPointList(), nx, std::abs(mode));
  }
  // Pass 2, because there is no triangulation yet whose cells could be counted.
  AccumulateDensity(*mesh, p, polygon, 2, false);
  mesh->varCount = 3;
  mesh->varNames[0] = "Dens(num)";
  mesh->varNames[1] = "Dens(Mo)";
  mesh->varNames[2] = "num";
  for (int k = 0; k < 3; ++k) mesh->varUnits[k].clear();
  mesh->functionFlag = 0;
  mesh->SetTitle("Seis. Dens.");
  auto finish = [&]() {
    mesh->SetDataBox(west + 0.0001f, east - 0.0001f, south + 0.0001f, north - 0.0001f, -1, 1);
    mesh->CleanPointsAndRanges();
    mesh->InitOptions();
    mesh->Triangulate();
  };
  finish();
  if (mode < 0 && nx > 0) {
    const double step = (east - west) * 0.4 / nx;
    for (int passNo = 0; passNo < 5; ++passNo) {
      AccumulateDensity(*mesh, p, polygon, 3, true);
      auto& nodes = mesh->GetPointList();
      for (std::size_t a = 0; a < nodes.size(); ++a)
        for (std::size_t b = 0; b < nodes.size(); ++b) {
          if (a == b) continue;
          QZ_TriMeshPoint &P = nodes[a], &Q = nodes[b];
          double ux = P.x - Q.x, uy = P.y - Q.y;
          const double d = std::hypot(ux, uy);
          if (d >= step) continue;
          if (d > 0) {
            ux /= d, uy /= d;
          } else {
            ux = 0, uy = 1;
          }
          // Nodes closer than 0.4 of a column are parted: Q takes the midpoint and P jumps five
          // steps away from it. With step 0.2, P at x = 1.0 and Q at 1.1, Q moves to 1.05 and P to
          // 0.05. Coinciding nodes have no direction, so P goes north.
          Q.x = 0.5 * (P.x + Q.x), Q.y = 0.5 * (P.y + Q.y);
          P.x = Q.x + 5 * step * ux, P.y = Q.y + 5 * step * uy;
        }
      finish();
    }
  }
  // The last round moved nodes after computing their sums, so all values are computed again at the
  // final positions.
  AccumulateDensity(*mesh, p, polygon, 3, false);
  return mesh;
}
