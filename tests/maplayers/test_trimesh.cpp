// Triangle-mesh layer (triangulation, cells, drawing, text maps) and the
// kernel density maps of the point-set layers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GmapTriMesh.h"
#include "platform/DC.h"

namespace {

void TriMeshStartGui() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// A layer of points on a jittered grid, value = longitude.
void FillGrid(QZ_GmapTriMesh& mesh, int n, double west, double south, double step) {
  unsigned s = 7;
  auto jitter = [&]() {
    s = s * 1103515245u + 12345u;
    return ((s >> 16) % 1000) / 1000.0 * 0.2 - 0.1;
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      QZ_TriMeshPoint p;
      p.x = west + (i + jitter()) * step;
      p.y = south + (j + jitter()) * step;
      p.values[0] = float(p.x);
      mesh.GetPointList().push_back(p);
    }
  mesh.varCount = 1;
  mesh.varNames[0] = "V";
  mesh.SetDataBox(float(west), float(west + (n - 1) * step), float(south),
                  float(south + (n - 1) * step), -1, 1);
  mesh.CleanPointsAndRanges();
  mesh.InitOptions();
}

// Convex-hull vertex count by the monotone chain (strict turns only).
int HullCount(std::vector<std::pair<double, double>> p) {
  std::sort(p.begin(), p.end());
  std::vector<std::pair<double, double>> h(2 * p.size());
  std::size_t k = 0;
  auto cross = [](auto o, auto a, auto b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
  };
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  return int(k) - 1;
}

}  // namespace

// The triangulation is Delaunay (no point strictly inside a circumcircle),
// counter-clockwise, and has Euler's 2n - 2 - h triangles; every interior
// point's cell holds it, hull points are flagged.
TEST(TriMesh, TriangulatesWithEmptyCircumcirclesAndCellsAroundTheirPoints) {
  for (int n : {3, 6, 12}) {
    QZ_GmapTriMesh mesh("");
    FillGrid(mesh, n, 135, 35, 0.1);
    ASSERT_EQ(mesh.Triangulate(), 2);
    const QZ_Geometry& g = mesh.GetGeometry();
    const int np = int(g.vertices.size());
    int hull = 0;
    std::vector<std::pair<double, double>> xy;
    for (const auto& v : g.vertices) hull += v.flag < 0, xy.emplace_back(v.x, v.y);
    EXPECT_EQ(hull, HullCount(xy)) << n;
    EXPECT_EQ(int(g.triangles.size()), 2 * np - 2 - hull) << n;
    for (const QZ_GeoTriangle& t : g.triangles) {
      const double ax = t.a.x, ay = t.a.y, bx = t.b.x, by = t.b.y, cx = t.c.x, cy = t.c.y;
      EXPECT_GT((bx - ax) * (cy - ay) - (by - ay) * (cx - ax), 0);
      for (const auto& v : g.vertices) {
        const double dx = ax - v.x, dy = ay - v.y, ex = bx - v.x, ey = by - v.y, fx = cx - v.x,
                     fy = cy - v.y;
        const double det = (dx * dx + dy * dy) * (ex * fy - fx * ey) -
                           (ex * ex + ey * ey) * (dx * fy - fx * dy) +
                           (fx * fx + fy * fy) * (dx * ey - ex * dy);
        EXPECT_LE(det, 1e-12) << "point inside a circumcircle, n=" << n;
      }
    }
    for (int i = 0; i < np; ++i) {
      if (g.vertices[std::size_t(i)].flag < 0) continue;
      const std::string text =
          mesh.ValueTextAt(g.vertices[std::size_t(i)].x, g.vertices[std::size_t(i)].y, nullptr);
      char want[64];
      std::snprintf(want, sizeof want, "Lo=%.4f", g.vertices[std::size_t(i)].x);
      EXPECT_EQ(text.rfind(want, 0), 0u) << text;
      const QZ_GeoObj* info =
          mesh.InfoAt(g.vertices[std::size_t(i)].x, g.vertices[std::size_t(i)].y);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->GetText(), text);
    }
  }
  QZ_GmapTriMesh few("");
  FillGrid(few, 2, 135, 35, 0.1);  // four points: not triangulated
  EXPECT_EQ(few.Triangulate(), 0);
  EXPECT_EQ(few.ValueTextAt(135, 35, nullptr), "");
  EXPECT_EQ(few.InfoAt(135.0, 35.0), nullptr);
}

// Duplicates within 0.0001 degree go (the later one), 0.0002 away stays;
// ranges round outward to one digit.
TEST(TriMesh, CleansDuplicatesAndRoundsRanges) {
  QZ_GmapTriMesh mesh("");
  const double pos[][3] = {{135, 35, 3}, {135.00005, 35.00005, 47}, {135.0002, 35, 20}};
  for (const auto& q : pos) {
    QZ_TriMeshPoint p;
    p.x = q[0], p.y = q[1], p.values[0] = float(q[2]);
    mesh.GetPointList().push_back(p);
  }
  mesh.varCount = 1;
  mesh.CleanPointsAndRanges();
  ASSERT_EQ(mesh.GetPointList().size(), 2u);
  EXPECT_EQ(mesh.GetPointList()[1].x, 135.0002);
  EXPECT_FLOAT_EQ(mesh.varMin[0], 3);
  EXPECT_FLOAT_EQ(mesh.varMax[0], 50);
  // A chain in list order A, B, C: A removes B (near); C, near B but not A,
  // stays as B is gone first (C lies first in x, B next).
  QZ_GmapTriMesh chain("");
  const double xs[] = {135.00008, 135.0, 134.99995};  // A, B, C
  for (double x : xs) {
    QZ_TriMeshPoint p;
    p.x = x, p.y = 35;
    chain.GetPointList().push_back(p);
  }
  chain.CleanPointsAndRanges();
  ASSERT_EQ(chain.GetPointList().size(), 2u);
  EXPECT_EQ(chain.GetPointList()[1].x, 134.99995);
}

// Filled triangles and cells on a memory picture: inner pixels carry the
// palette colours of the values, hull cells are left out, outside stays white.
TEST(TriMesh, DrawsFilledTrianglesAndCellsIntoAPicture) {
  TriMeshStartGui();
  QZ_GeoProj proj(135.5, 35.5);
  proj.SetRegion(135, 136, 35, 36, 0, 0);
  struct Case {
    int mode, lines;
  } cases[] = {{1, 0}, {2, 0}, {2, 2}};
  for (const Case& c : cases) {
    QZ_GmapTriMesh mesh("");
    FillGrid(mesh, 11, 135, 35, 0.1);  // values 135 .. 136
    mesh.Triangulate();
    mesh.GetOptionRow(9)->value = c.mode;
    mesh.GetOptionRow(10)->value = c.lines;
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    double corner[2], centre[2];
    proj.ToMapXYOffset(136, 35, corner);
    proj.ToMapXYOffset(135.5, 35.5, centre);
    const float scale = float(300.0 / std::fabs(corner[0]));
    const int ox = int(200 - scale * centre[0]), oy = int(200 - scale * centre[1]);
    {
      platform::DC dc(&image);
      EXPECT_EQ(mesh.Draw(dc, ox, oy, &proj, scale), 0);
      dc.Close();
    }
    auto pixelAt = [&](double lon, double lat) {
      double m[2];
      proj.ToMapXYOffset(lon, lat, m);
      return image.pixel(int(ox + scale * m[0]), int(oy + scale * m[1]));
    };
    // A point inside an interior cell / triangle near the centre.
    const QRgb mid = pixelAt(135.52, 35.47);
    const platform::COLORREF want = mesh.GetPalette()->ValueToColor(135.52, 1);
    const int dr = std::abs(qRed(mid) - platform::GetRValue(want));
    const int dg = std::abs(qGreen(mid) - platform::GetGValue(want));
    const int db = std::abs(qBlue(mid) - platform::GetBValue(want));
    EXPECT_LE(dr + dg + db, c.mode == 1 ? 90 : 60) << "mode " << c.mode;
    EXPECT_NE(mid, qRgb(255, 255, 255));
    // Far outside the data: white.
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
    if (c.lines == 2) {  // triangle outlines (0xFF0000: blue) across the middle row
      int blue = 0;
      for (int x = 60; x < 340; ++x) {
        const QRgb p = image.pixel(x, 200);
        blue += qBlue(p) > 200 && qGreen(p) < 60 && qRed(p) < 60;
      }
      EXPECT_GT(blue, 5);
    }
  }
}

// The reader takes 'N' tags as variables ("name,unit"), objects as points.
TEST(TriMesh, ReadsTheTextMapVariablesAndPoints) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/res_tri_mesh.txt";
  std::ofstream(path) << "GEO_OBJ_FILE\nStress\nTAGS=3\n00 P. Pos\n01 N. Vs,km/s\n02 N. Depth\n"
                         "[DATA-SHORT]\nh\n"
                         "135.0 35.0 1 10\n135.5 35.0 2 20\n136.0 35.0 3 30\n135.0 35.5 4 40\n"
                         "135.5 35.5 5 50\n136.0 35.5 6 60\n135.2 35.8 7 70\n";
  QZ_GmapTriMesh mesh(path);
  EXPECT_EQ(mesh.ReadFile(), 1) << mesh.LastError();
  EXPECT_EQ(mesh.LastError(), "");
  ASSERT_EQ(mesh.varCount, 2);
  EXPECT_EQ(mesh.varNames[0], "Vs");
  EXPECT_EQ(mesh.varUnits[0], "km/s");
  EXPECT_EQ(mesh.varNames[1], "Depth");
  EXPECT_EQ(mesh.varUnits[1], "");
  ASSERT_EQ(mesh.GetPointList().size(), 7u);
  EXPECT_NEAR(mesh.GetPointList()[4].x, 135.5, 0.0011);
  EXPECT_FLOAT_EQ(mesh.GetPointList()[4].values[1], 50);
  EXPECT_EQ(mesh.GetPointList()[4].flag, 1);
  EXPECT_TRUE(mesh.IsTriangulated());
  EXPECT_EQ(mesh.GetOptionRowCount(), 19);
  EXPECT_EQ(mesh.GetOptionRow(5)->kind, "00: Vs, km/s\n01: Depth\n");
  QZ_GmapTriMesh missing(dir.path().toStdString() + "/none_tri_mesh.txt");
  // A file that cannot be read is reported (the layer stays empty).
  EXPECT_EQ(missing.ReadFile(), 0);
  EXPECT_NE(missing.LastError(), "");
  EXPECT_EQ(missing.varCount, 0);
  EXPECT_TRUE(missing.GetPointList().empty());
  // A map without points: 0 as well.
  const std::string none = dir.path().toStdString() + "/empty_tri_mesh.txt";
  std::ofstream(none) << "GEO_OBJ_FILE\nStress\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA-SHORT]\nh\n";
  QZ_GmapTriMesh empty(none);
  EXPECT_EQ(empty.ReadFile(), 0);
  EXPECT_NE(empty.LastError().find("no point"), std::string::npos) << empty.LastError();
  EXPECT_FALSE(empty.IsTriangulated());
}

// Hexagonal nodes where enough points lie near, counted by hand: region
// 134..136 x 34..36, nx 4: dx 0.5, f = ceil(2 / (sqrt(3) 0.25)) = 5, dy 1/3.
// Three points fall in cell (i 1, row 2), one in (4, 6) which no node sums.
TEST(TriMesh, HexNodesAndDensitiesMatchAHandCount) {
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  QZ_GmapPs ps("", "t");
  auto add = [&](double lon, double lat, float m) {
    double xy[2];
    proj.ToMapXYOffset(lon, lat, xy);
    QZ_TimedPoint t;
    t.x = xy[0], t.y = xy[1], t.m = m;
    ps.drawn.push_back(t);
  };
  add(134.60, 34.67, 1);
  add(134.62, 34.70, 2);
  add(134.55, 34.64, 3);
  add(135.90, 35.90, 4);
  struct Case {
    int threshold;
    std::set<std::pair<int, int>> nodes;  // (i, j)
  } cases[] = {
      {3, {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3}}},
      {4, {}},
  };
  for (const Case& c : cases) {
    std::vector<QZ_TriMeshPoint> nodes;
    EXPECT_EQ(ps.BuildHexNodes(&proj, nodes, 4, c.threshold), 0);
    std::set<std::pair<int, int>> got;
    for (const QZ_TriMeshPoint& n : nodes) {
      const int j = int(std::lround((n.y - 34) * 3));
      const double h = j % 2 ? 0.5 : 0.25;
      const int i = int(std::lround((n.x - 134) / 0.5 - h));
      EXPECT_NEAR(n.x, 134 + (i + h) * 0.5, 1e-9);
      got.insert({i, j});
    }
    EXPECT_EQ(got, c.nodes) << "threshold " << c.threshold;
  }
  // Kernel sums on the nodes of the density map: each node's "Dens(num)" is
  // the sum of exp(-d/L) over the points, "Dens(Mo)" with 1.5 m weights.
  auto mesh = ps.DensityMap(&proj, nullptr, 4, 3);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetTitle(), "Seis. Dens.");
  EXPECT_EQ(mesh->varNames[1], "Dens(Mo)");
  ASSERT_EQ(mesh->GetPointList().size(), 9u);
  const double L = mesh->latticeStep;
  double width[2];
  proj.GetExtentKm(width);
  EXPECT_NEAR(L, width[0] * 1000 / 4, 1e-3 * L);
  for (const QZ_TriMeshPoint& n : mesh->GetPointList()) {
    double xy[2];
    proj.ToMapXYOffset(n.x, n.y, xy);
    double num = 0, mo = 0;
    for (const QZ_TimedPoint& t : ps.drawn) {
      const double e = std::exp(-std::hypot(xy[0] - t.x, xy[1] - t.y) / L);
      num += e, mo += e * 1.5 * t.m;
    }
    EXPECT_NEAR(n.values[0], num, 1e-5 * num);
    EXPECT_NEAR(n.values[1], mo, 1e-5 * mo);
    EXPECT_EQ(n.flag, int(num));
  }
  // "num": the points within 3 L inside each cell sum to the points inside
  // the cells of the mesh (all four lie within the data box).
  int inCells = 0;
  for (const QZ_TriMeshPoint& n : mesh->GetPointList()) inCells += int(n.values[2]);
  EXPECT_GE(inCells, 3);
  EXPECT_LE(inCells, 4);
  // A polygon around the lone point leaves only it.
  const std::vector<QZ_Vector2D> poly = {{135.8, 35.8}, {136, 35.8}, {136, 36}, {135.8, 36}};
  auto lone = ps.DensityMap(&proj, &poly, 4, 0);
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->GetPointList().size(), 18u);  // rows of 4, 3, 4, 3, 4
  for (const QZ_TriMeshPoint& n : lone->GetPointList()) {
    double xy[2], p[2];
    proj.ToMapXYOffset(n.x, n.y, xy);
    proj.ToMapXYOffset(135.9, 35.9, p);
    EXPECT_NEAR(n.values[0], std::exp(-std::hypot(xy[0] - p[0], xy[1] - p[1]) / L), 1e-5);
  }
}
