// The triangle-mesh layers' Delaunay triangulation and Thiessen cells
// against Qhull (qdelaunay, qvoronoi of Debian's qhull-bin): the triangles of
// random and gridded points, the cells of the inner points, the cell edges.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maplayers/GmapTriMesh.h"

namespace {

// Runs a Qhull program on the points; its standard output, empty when the
// program is missing or fails.
std::string RunQhull(const char* program, const QStringList& options,
                     const std::vector<std::array<double, 2>>& pts) {
  const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(program));
  if (exe.isEmpty()) return {};
  std::ostringstream in;
  in.precision(17);
  in << "2\n" << pts.size() << "\n";
  for (const auto& p : pts) in << p[0] << " " << p[1] << "\n";
  QProcess q;
  q.start(exe, options);
  if (!q.waitForStarted(10000)) return {};
  const std::string text = in.str();
  q.write(text.data(), qint64(text.size()));
  q.closeWriteChannel();
  if (!q.waitForFinished(60000) || q.exitCode() != 0) return {};
  return q.readAllStandardOutput().toStdString();
}

using Triple = std::array<int, 3>;

std::set<Triple> QhullTriangles(const std::vector<std::array<double, 2>>& pts) {
  std::istringstream out(RunQhull("qdelaunay", {"Qt", "i"}, pts));
  std::set<Triple> set;
  int count = 0;
  out >> count;
  for (int k = 0; k < count; ++k) {
    Triple t;
    out >> t[0] >> t[1] >> t[2];
    std::sort(t.begin(), t.end());
    set.insert(t);
  }
  return set;
}

// Triangles and cells, clipped to the box of the points widened by 1 on
// every side.
QZ_Geometry Triangulated(const std::vector<std::array<double, 2>>& pts) {
  QZ_Geometry g;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    QZ_GeoVertex v;
    v.x = pts[i][0], v.y = pts[i][1], v.index = int(i);
    g.vertices.push_back(v);
  }
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (const auto& p : pts)
    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]),
    y1 = std::max(y1, p[1]);
  g.SetBounds(x0 - 1, x1 + 1, y0 - 1, y1 + 1);
  g.Triangulate();
  g.BuildCells();
  g.BuildCellEdges();
  return g;
}

std::set<Triple> OurTriangles(const QZ_Geometry& g) {
  std::set<Triple> set;
  for (const QZ_GeoTriangle& t : g.triangles) {
    Triple k{t.ia, t.ib, t.ic};
    std::sort(k.begin(), k.end());
    set.insert(k);
  }
  return set;
}

bool HaveQhull() {
  return !QStandardPaths::findExecutable(QStringLiteral("qdelaunay")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("qvoronoi")).isEmpty();
}

TEST(Delaunay, RandomPointsGiveQhullsTrianglesAndCells) {
  if (!HaveQhull()) GTEST_SKIP() << "qhull-bin (qdelaunay, qvoronoi) is not installed";
  // Points far from the origin in a degree-like range, as map layers have.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::array<double, 2>> pts;
  for (int i = 0; i < 10000; ++i) pts.push_back({135 + 3 * u(rng), 33 + 2 * u(rng)});
  const QZ_Geometry g = Triangulated(pts);
  const std::set<Triple> ours = OurTriangles(g), qhull = QhullTriangles(pts);
  ASSERT_FALSE(qhull.empty());
  EXPECT_EQ(ours.size(), g.triangles.size());  // no triangle twice
  EXPECT_EQ(ours, qhull);
  // Euler: 3n - 3 - h edges, h the hull points.
  std::size_t hullPoints = 0;
  for (const QZ_GeoVertex& v : g.vertices) hullPoints += v.flag < 0;
  EXPECT_EQ(g.GetEdges().size(), 3 * pts.size() - 3 - hullPoints);

  // The cells: every bounded Voronoi region of qvoronoi is the point's cell,
  // vertex for vertex within 1e-9.
  std::istringstream vo(RunQhull("qvoronoi", {"o"}, pts));
  int dim = 0, nv = 0, nr = 0, one = 0;
  vo >> dim >> nv >> nr >> one;
  ASSERT_EQ(nr, int(pts.size()));
  std::vector<std::array<double, 2>> vv(static_cast<std::size_t>(nv));
  for (auto& v : vv) vo >> v[0] >> v[1];
  int compared = 0;
  for (int r = 0; r < nr; ++r) {
    int k = 0;
    vo >> k;
    std::vector<int> ids(static_cast<std::size_t>(k));
    for (int& id : ids) vo >> id;
    if (std::find(ids.begin(), ids.end(), 0) != ids.end()) {  // unbounded (a hull point)
      EXPECT_EQ(g.vertices[std::size_t(r)].flag, -1) << r;
      continue;
    }
    // Regions reaching beyond the clip box are cut there.
    bool inside = true;
    for (int id : ids)
      inside = inside && vv[std::size_t(id)][0] > g.xmin && vv[std::size_t(id)][0] < g.xmax &&
               vv[std::size_t(id)][1] > g.ymin && vv[std::size_t(id)][1] < g.ymax;
    if (!inside) continue;
    const auto& cell = g.cells[std::size_t(r)];
    ASSERT_EQ(cell.size(), ids.size()) << "point " << r;
    for (int id : ids) {
      double best = 1e300;
      for (const QZ_Vector2D& c : cell)
        best = std::min(best, std::max(std::fabs(c.x - vv[std::size_t(id)][0]),
                                       std::fabs(c.y - vv[std::size_t(id)][1])));
      EXPECT_LT(best, 1e-9) << "point " << r;
    }
    EXPECT_NE(g.vertices[std::size_t(r)].flag, -1) << r;
    ++compared;
  }
  EXPECT_GT(compared, 9800);
  // An inner cell's corners are the circumcentres of the triangles around
  // its point (the circumcircle formula on coordinates near 135 keeps
  // about 1e-9 of them: the tolerance is 1e-8).
  for (std::size_t k = 0; k < g.triangles.size(); k += 97) {
    const QZ_GeoTriangle& t = g.GetEdgeTree()[k];
    QZ_GeoCircle c;
    c.SetCircumcircle(t);
    for (const QZ_Vector2D& q : {t.a, t.b, t.c})
      EXPECT_NEAR(std::hypot(q.x - c.centre.x, q.y - c.centre.y), c.radius, 1e-9);
    if (g.vertices[std::size_t(t.ia)].flag < 0) continue;
    const auto& cell = g.GetPointCells()[std::size_t(t.ia)];
    const bool clipped = c.centre.x <= g.xmin || c.centre.x >= g.xmax || c.centre.y <= g.ymin ||
                         c.centre.y >= g.ymax;
    if (clipped) continue;
    double best = 1e300;
    for (const QZ_Vector2D& v : cell)
      best = std::min(best, std::hypot(v.x - c.centre.x, v.y - c.centre.y));
    EXPECT_LT(best, 1e-8) << "triangle " << k;
  }
  // Each cell edge once: inner edges are shared by two cells, so the count
  // is about half the sum of the cells' sides.
  std::size_t sides = 0;
  for (const auto& c : g.cells) sides += c.size();
  EXPECT_LT(g.cellEdges.size(), sides * 6 / 10);
  EXPECT_GT(g.cellEdges.size(), sides * 4 / 10);
}

TEST(Delaunay, GriddedPointsGiveQhullsTrianglesUpToTheSquaresDiagonals) {
  if (!HaveQhull()) GTEST_SKIP() << "qhull-bin (qdelaunay) is not installed";
  // 50 x 50 nodes: every grid square is co-circular, so either diagonal is
  // Delaunay; the grid's own edges and the triangle count are not a choice.
  std::vector<std::array<double, 2>> pts;
  for (int j = 0; j < 50; ++j)
    for (int i = 0; i < 50; ++i) pts.push_back({139.0 + 0.02 * i, 35.0 + 0.02 * j});
  const QZ_Geometry g = Triangulated(pts);
  const std::set<Triple> ours = OurTriangles(g), qhull = QhullTriangles(pts);
  ASSERT_EQ(qhull.size(), 2u * 49 * 49);
  EXPECT_EQ(ours.size(), qhull.size());
  auto gridEdges = [](const std::set<Triple>& tris) {
    std::set<std::pair<int, int>> e;
    for (const Triple& t : tris)
      for (int k = 0; k < 3; ++k) {
        const int a = std::min(t[k], t[(k + 1) % 3]), b = std::max(t[k], t[(k + 1) % 3]);
        if (b - a == 1 || b - a == 50) e.insert({a, b});  // along a grid line
      }
    return e;
  };
  EXPECT_EQ(gridEdges(ours), gridEdges(qhull));
  EXPECT_EQ(gridEdges(ours).size(), 2u * 49 * 50);
  // Every inner node's cell is the square of side 0.02 around it.
  for (int j = 1; j < 49; ++j)
    for (int i = 1; i < 49; ++i) {
      const int k = j * 50 + i;
      const auto& cell = g.cells[std::size_t(k)];
      double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
      for (const QZ_Vector2D& c : cell)
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y),
        y1 = std::max(y1, c.y);
      EXPECT_NEAR(x1 - x0, 0.02, 1e-9) << k;
      EXPECT_NEAR(y1 - y0, 0.02, 1e-9) << k;
      EXPECT_NEAR(0.5 * (x0 + x1), pts[std::size_t(k)][0], 1e-9) << k;
      EXPECT_NE(g.vertices[std::size_t(k)].flag, -1);
    }
  int hull = 0;
  for (const auto& v : g.vertices) hull += v.flag == -1;
  EXPECT_EQ(hull, 4 * 49);
}

TEST(Delaunay, SmallAndDegenerateSets) {
  struct Case {
    std::vector<std::array<double, 2>> pts;
    std::size_t triangles, edges;
    double smallest;  // radians; 100000: none; -1: any positive
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 5, M_PI / 4},  // co-circular square
      {{{0, 0}, {1, 1}, {2, 2}}, 0, 0, 100000.0},          // collinear
      {{{0, 0}, {2, 0}, {1, 0}, {1, 1}}, 2, 5, M_PI / 4},  // a point on the hull edge
      // Far from the origin against its width: still enclosed.
      {{{100000, 0}, {100100, 0}, {100050, 50}, {100050, 10}}, 3, 6, -1},
  };
  for (const Case& c : cases) {
    QZ_Geometry g;
    for (const auto& p : c.pts) {
      QZ_GeoVertex v;
      v.x = p[0], v.y = p[1];
      g.vertices.push_back(v);
    }
    const double smallest = g.Triangulate();
    EXPECT_EQ(g.triangles.size(), c.triangles);
    EXPECT_EQ(g.GetEdges().size(), c.edges);  // each once, the smaller vertex first
    for (const QZ_GeoEdge& e : g.GetEdges()) EXPECT_LT(e.first, e.second);
    if (c.smallest < 0)
      EXPECT_GT(smallest, 0.1);
    else
      EXPECT_NEAR(smallest, c.smallest, 1e-9);
    for (const QZ_GeoTriangle& t : g.triangles) {
      const double cross = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x);
      EXPECT_GT(cross, 0);  // counter-clockwise
    }
  }
  // Two adjacent square cells share one edge, stored once with the lower
  // point.
  QZ_Geometry two;
  for (const auto& p : std::vector<std::array<double, 2>>{{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}}) {
    QZ_GeoVertex v;
    v.x = p[0], v.y = p[1];
    two.vertices.push_back(v);
  }
  two.Triangulate();
  two.SetBounds(0, 2, 0, 2);
  two.BuildCells();
  two.BuildCellEdges();
  int shared = 0;
  for (const auto& e : two.cellEdges)
    if (std::fabs(e.a.x - 1) < 1e-12 && std::fabs(e.b.x - 1) < 1e-12) {
      ++shared;
      EXPECT_EQ(e.point, 0);
    }
  EXPECT_EQ(shared, 1);
}

}  // namespace
