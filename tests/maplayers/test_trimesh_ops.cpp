// Triangle-mesh layer commands: smoothing, refining, data list and profile.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapTriMesh.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

// n x n points one step apart from (west, south); variable 0 = f(i, j).
// With jitter (up to 0.1 step, fixed seed) no three points are collinear and
// no four cocircular.
template <class F>
void TriOpsGrid(QZ_GmapTriMesh& mesh, int n, double west, double south, double step, F f,
                int vars = 1, bool jitter = false) {
  unsigned seed = 11;
  auto shake = [&]() {
    seed = seed * 1103515245u + 12345u;
    return jitter ? ((seed >> 16) % 1000) / 1000.0 * 0.2 - 0.1 : 0.0;
  };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      QZ_TriMeshPoint p;
      p.x = west + (i + shake()) * step;
      p.y = south + (j + shake()) * step;
      p.values[0] = float(f(i, j));
      p.values[1] = float(10 * i);
      p.flag = 1;
      mesh.GetPointList().push_back(p);
    }
  mesh.varCount = vars;
  mesh.varNames[0] = "V", mesh.varUnits[0] = "mm";
  mesh.varNames[1] = "VErr", mesh.varUnits[1] = "mm";
  mesh.SetDataBox(float(west), float(west + (n - 1) * step), float(south),
                  float(south + (n - 1) * step), -1, 1);
  mesh.CleanPointsAndRanges();
  mesh.InitOptions();
  ASSERT_EQ(mesh.Triangulate(), 2);
}

}  // namespace

TEST(TriMeshOps, EdgesSmoothingKeepsHullsAndSpreadMatchesItsSum) {
  QZ_GmapTriMesh mesh("");
  TriOpsGrid(
      mesh, 5, 0, 0, 1, [](int i, int j) { return (i == 2 && j == 2) ? 100.0 : 0.0; }, 1, true);
  // Euler: a triangulation of n points with h on the hull has 3n - 3 - h
  // edges.
  const auto edges = mesh.Edges();
  int hull = 0;
  for (const auto& v : mesh.GetGeometry().vertices) hull += v.flag < 0 ? 1 : 0;
  EXPECT_EQ(int(edges.size()), 3 * 25 - 3 - hull);
  const std::set<std::pair<int, int>> unique(edges.begin(), edges.end());
  EXPECT_EQ(unique.size(), edges.size());

  // The spike spreads to its neighbours: each neighbour of the centre
  // (index 12) with flag >= 0 gets 100 / (1 + its usable neighbours).
  std::vector<std::vector<int>> nb(25);
  for (const auto& [a, b] : edges) nb[std::size_t(a)].push_back(b), nb[std::size_t(b)].push_back(a);
  const auto& V = mesh.GetGeometry().vertices;
  std::vector<float> before(25);
  for (int k = 0; k < 25; ++k)
    before[std::size_t(k)] = mesh.GetPointList()[std::size_t(k)].values[0];
  EXPECT_EQ(mesh.RunOption(nullptr, 5, nullptr), 2);  // row 4 value 0: Smooth(NB)
  for (int k = 0; k < 25; ++k) {
    const float now = mesh.GetPointList()[std::size_t(k)].values[0];
    if (V[std::size_t(k)].flag < 0) {
      EXPECT_EQ(now, before[std::size_t(k)]) << k;  // hull points keep theirs
      continue;
    }
    double sum = before[std::size_t(k)];
    int count = 1;
    for (int j : nb[std::size_t(k)])
      if (V[std::size_t(j)].flag >= 0) sum += before[std::size_t(j)], ++count;
    EXPECT_NEAR(now, sum / count, 1e-4) << k;
    EXPECT_EQ(V[std::size_t(k)].value, now);  // copied to the vertices
  }

  // Smooth(SP) on two points 0.1 degree apart with values 1 and 3.
  QZ_GmapTriMesh two("");
  for (double v : {1.0, 3.0}) {
    QZ_TriMeshPoint p;
    p.x = v == 1.0 ? 0.0 : 0.1;
    p.values[0] = float(v);
    two.GetPointList().push_back(p);
  }
  two.varCount = 1;
  two.GetOptionRow(4)->value = 1;
  EXPECT_EQ(two.RunOption(nullptr, 5, nullptr), 2);
  // A weighted mean (the plain sum grew with the number of points): self
  // weight 0.5, the other 1 / (2500 d^2 + 0.001).
  const double w = 1.0 / (2500.0 * 0.01 + 0.001);
  EXPECT_NEAR(two.GetPointList()[0].values[0], (0.5 * 1 + 3 * w) / (0.5 + w), 1e-5);
  EXPECT_NEAR(two.GetPointList()[1].values[0], (0.5 * 3 + 1 * w) / (0.5 + w), 1e-5);
  // A constant field stays constant however many points there are.
  QZ_GmapTriMesh flat("");
  TriOpsGrid(
      flat, 6, 0, 0, 0.1, [](int, int) { return 7.0; }, 1, true);
  flat.GetOptionRow(4)->value = 1;
  EXPECT_EQ(flat.RunOption(nullptr, 5, nullptr), 2);
  for (const QZ_TriMeshPoint& p : flat.GetPointList()) EXPECT_NEAR(p.values[0], 7.0, 1e-5);
}

TEST(TriMeshOps, RefineAddsMidpointsWhereTheFirstVariableReachesTheThreshold) {
  platform::LogRecorder log;
  // Negative everywhere: nothing added, the command gives 0.
  QZ_GmapTriMesh neg("");
  TriOpsGrid(
      neg, 4, 0, 0, 1, [](int, int) { return -1.0; }, 1, true);
  neg.GetOptionRow(4)->value = 2;
  neg.GetOptionRow(3)->value = 0;
  EXPECT_EQ(neg.RunOption(nullptr, 5, nullptr), 0);
  EXPECT_EQ(neg.GetPointList().size(), 16u);

  // Value 5 only at one corner point (index 0): every edge from it gets its
  // midpoint, with averaged values and flags.
  QZ_GmapTriMesh mesh("");
  TriOpsGrid(
      mesh, 4, 0, 0, 1, [](int i, int j) { return i == 0 && j == 0 ? 5.0 : 0.0; }, 2, true);
  int fromCorner = 0;
  for (const auto& [a, b] : mesh.Edges()) fromCorner += (a == 0 || b == 0) ? 1 : 0;
  ASSERT_GT(fromCorner, 1);
  mesh.GetOptionRow(4)->value = 2;
  mesh.GetOptionRow(3)->value = 1;
  EXPECT_EQ(mesh.RunOption(nullptr, 5, nullptr), 2);
  ASSERT_EQ(mesh.GetPointList().size(), std::size_t(16 + fromCorner));
  EXPECT_TRUE(mesh.IsTriangulated());
  EXPECT_EQ(mesh.GetGeometry().vertices.size(), mesh.GetPointList().size());
  for (std::size_t k = 16; k < mesh.GetPointList().size(); ++k) {
    const QZ_TriMeshPoint& p = mesh.GetPointList()[k];
    EXPECT_FLOAT_EQ(p.values[0], 2.5f);  // (5 + 0) / 2
    EXPECT_EQ(p.flag, 1);
    // Half-way between the corner and one of the first points.
    const QZ_TriMeshPoint& c = mesh.GetPointList()[0];
    bool half = false;
    for (std::size_t j = 1; j < 16; ++j) {
      const QZ_TriMeshPoint& q = mesh.GetPointList()[j];
      half =
          half || (std::fabs(2 * p.x - c.x - q.x) < 1e-9 && std::fabs(2 * p.y - c.y - q.y) < 1e-9);
    }
    EXPECT_TRUE(half) << p.x << "," << p.y;
  }
  // A polygon away from the corner keeps every edge out.
  QZ_GmapTriMesh far("");
  TriOpsGrid(
      far, 4, 0, 0, 1, [](int i, int j) { return i == 0 && j == 0 ? 5.0 : 0.0; }, 1, true);
  QZ_GeoProj proj(1.5, 1.5);
  proj.SetRegion(-1, 4, -1, 4, 0, 0);
  proj.GetPolygon() = {{2.5, 2.5}, {3.5, 2.5}, {3.5, 3.5}, {2.5, 3.5}};
  EXPECT_EQ(far.Refine(1, &proj), 0);
}

TEST(TriMeshOps, DataListAndProfileTables) {
  QZ_GmapTriMesh mesh("");
  mesh.SetTitle("gps");
  TriOpsGrid(
      mesh, 5, 130, 30, 1, [](int i, int j) { return 3 + i + 10 * j; }, 2);
  QZ_GeoProj proj(132, 32);
  proj.SetRegion(129.5, 132.5, 29.5, 34.5, 0, 0);  // columns 0..2 of the grid
  QZ_MultiVarObj table;
  mesh.GetOptionRow(15)->value = 0;
  EXPECT_EQ(mesh.RunOption(&proj, 15, &table), 2);
  ASSERT_EQ(table.columnCount, 5);
  EXPECT_EQ(table.dataRowCount, 15);
  EXPECT_EQ(table.header[0], "File: gps)");
  const QZ_Var1D* v = table.GetVariables();
  EXPECT_EQ(v[0].GetName(), "i");
  EXPECT_EQ(v[1].GetName(), "Lo");
  EXPECT_EQ(v[2].GetUnit(), "deg");
  EXPECT_EQ(v[3].GetName(), "V");
  EXPECT_EQ(v[3].GetUnit(), "mm");
  EXPECT_EQ(v[3].plotStyle, 1);
  EXPECT_EQ(v[4].plotStyle, 8);  // "VErr"
  for (int r = 0; r < table.dataRowCount; ++r) {
    EXPECT_EQ(table.GetColumns()[0][r], r);
    EXPECT_LE(table.GetColumns()[1][r], 132.5);
  }
  // With a polygon: only the points inside it.
  proj.GetPolygon() = {{129.5, 29.5}, {130.5, 29.5}, {130.5, 34.5}, {129.5, 34.5}};
  EXPECT_EQ(mesh.MakeDataList(&proj, &table), 5);
  EXPECT_EQ(table.dataRowCount, 5);

  // Profile along 32 N from 130 to 134 E, 0.3 degree wide: the row j = 2.
  mesh.GetOptionRow(15)->value = 1;
  mesh.GetOptionRow(16)->value = 129.9, mesh.GetOptionRow(16)->value2 = 134.2;
  mesh.GetOptionRow(17)->value = 32, mesh.GetOptionRow(17)->value2 = 32;
  mesh.GetOptionRow(18)->value = 0.3;
  EXPECT_EQ(mesh.RunOption(&proj, 15, &table), 2);
  EXPECT_EQ(table.dataRowCount, 5);
  EXPECT_EQ(table.header[0], "W=0.300000");
  for (int r = 0; r < 5; ++r) EXPECT_NEAR(table.GetColumns()[3][r], 3 + r + 20, 1e-6);
  EXPECT_EQ(table.GetVariables()[1].GetPlotXY(), 1);  // mostly east-west
  EXPECT_EQ(table.GetVariables()[2].GetPlotXY(), 0);
  // A point beyond the end or the width is left out.
  mesh.GetOptionRow(16)->value2 = 132.2;
  EXPECT_EQ(mesh.MakeProfile(&proj, &table), 3);
  mesh.GetOptionRow(17)->value = 32.002, mesh.GetOptionRow(17)->value2 = 32.002;
  mesh.GetOptionRow(18)->value = 0.001;
  EXPECT_EQ(mesh.MakeProfile(&proj, &table), 0);  // 0.002 degree off the line
  // The section stub answers whether the data box meets the view.
  QImage image(10, 10, QImage::Format_RGB32);
  platform::DC dc(&image);
  EXPECT_EQ(mesh.DrawOverlay(dc, 0, 0, &proj, 1, nullptr), 1);
  QZ_GeoProj away(0, 0);
  away.SetRegion(-1, 1, -1, 1, 0, 0);
  EXPECT_EQ(mesh.DrawOverlay(dc, 0, 0, &away, 1, nullptr), 0);
  dc.Close();
}

TEST(TriMeshOps, OverlayCirclesGrowWithTheOverlayValue) {
  QZ_GmapTriMesh mesh("");
  TriOpsGrid(
      mesh, 5, 0, 0, 1, [](int i, int) { return i; }, 2, true);  // values[1] = 10 i
  QZ_GeoProj proj(2, 2);
  proj.SetRegion(-1, 5, -1, 5, 0, 0);
  mesh.GetOptionRow(9)->value = 0;          // no fill
  mesh.GetOptionRow(10)->value = 0;         // no mesh lines
  mesh.GetOptionRow(13)->value = 0x0000FF;  // red as COLORREF
  mesh.GetOptionRow(14)->value = 1;
  mesh.GetOptionRow(8)->value = 0, mesh.GetOptionRow(8)->value2 = 40;
  auto redPixels = [&](int overlay) {
    mesh.GetOptionRow(11)->value = overlay;
    mesh.OnOptionChanged(11);
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::DC dc(&image);
    double corner[2];
    proj.ToMapXYOffsetF(-1, 5, corner);
    mesh.Draw(dc, 0, 0, &proj, float(380.0 / 700000.0));
    dc.Close();
    int n = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        const QRgb c = image.pixel(x, y);
        n += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
      }
    return n;
  };
  EXPECT_EQ(redPixels(-1), 0);
  // Variable 1 (0 to 40 over the plot range): radii 0, 62, 125, 187, 250
  // units; the circles of the larger values show.
  const int circles = redPixels(1);
  EXPECT_GT(circles, 100);
  EXPECT_EQ(mesh.overlayVar, 1);
}

TEST(TriMeshOps, ReadingJittersSymmetricallyAndReproducibly) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/grid_tri_mesh.txt";
  {
    std::ofstream out(path);
    out << "GEO_OBJ_FILE\nGrid\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA-SHORT]\nh\n";
    for (int j = 0; j < 20; ++j)
      for (int i = 0; i < 20; ++i) out << 135 + 0.01 * i << " " << 35 + 0.01 * j << " 1\n";
  }
  QZ_GmapTriMesh a(path), b(path);
  ASSERT_EQ(a.ReadFile(), 1);
  ASSERT_EQ(b.ReadFile(), 1);
  ASSERT_EQ(a.GetPointList().size(), 400u);
  ASSERT_EQ(b.GetPointList().size(), 400u);
  double sx = 0, sy = 0;
  for (std::size_t k = 0; k < 400; ++k) {
    const QZ_TriMeshPoint& p = a.GetPointList()[k];
    const double dx = p.x - (135 + 0.01 * double(k % 20)), dy = p.y - (35 + 0.01 * double(k / 20));
    EXPECT_LE(std::fabs(dx), 5e-5) << k;
    EXPECT_LE(std::fabs(dy), 5e-5) << k;
    sx += dx, sy += dy;
    EXPECT_EQ(p.x, b.GetPointList()[k].x);
    EXPECT_EQ(p.y, b.GetPointList()[k].y);
  }
  // No drift: the mean offset is far below the old +0.00045 degree.
  EXPECT_LT(std::fabs(sx / 400), 1e-5);
  EXPECT_LT(std::fabs(sy / 400), 1e-5);
  EXPECT_TRUE(a.IsTriangulated());
}

TEST(TriMeshOps, TestLatticeRowsJitterBulgeAndValues) {
  const float box[4] = {10, 0, 5, 0};  // east, west, north, south
  struct {
    int n, mode;
  } cases[] = {{6, 0}, {6, 1}, {11, 2}};
  for (const auto& c : cases) {
    std::vector<QZ_TriMeshPoint> list;
    ASSERT_EQ(QZ_GmapTriMesh::MakeLatticePoints(list, box, c.n, c.mode, 0, 3), 1);
    const double dx = 10.0 / (c.n - 1), dy0 = std::sqrt(3.0) * dx / 2;
    const int m = int(std::ceil(5.0 / dy0));
    // Rows alternate n and n - 1 points.
    EXPECT_EQ(int(list.size()), (m / 2 + 1) * c.n + ((m + 1) / 2) * (c.n - 1)) << c.n;
    for (const QZ_TriMeshPoint& p : list) {
      // Inside the box but for the bulge (5 % of a spacing).
      EXPECT_GE(p.x, -0.05 * dx - 1e-9);
      EXPECT_LE(p.x, 10 + 0.05 * dx + 1e-9);
      EXPECT_GE(p.y, -0.05 * (5.0 / m) - 1e-9);
      EXPECT_LE(p.y, 5 + 0.05 * (5.0 / m) + 1e-9);
      const double v0 = (std::sin(3.14159265358979 * p.x / 10 + 0.3) + 1) *
                        (std::sin(2 * 3.14159265358979 * p.y / 5 + 0.5) + 1) * 100;
      EXPECT_NEAR(p.values[0], v0, 1e-3);
      EXPECT_EQ(p.flag, 0);
    }
    if (c.mode == 0) {  // the first row's second point moves at most 2 % of dx
      EXPECT_NEAR(list[1].x, dx, 0.02 * dx + 1e-9);
    }
  }
  // A box six times as tall as wide: no undefined bulge.
  const float tall[4] = {1, 0, 6, 0};
  std::vector<QZ_TriMeshPoint> list;
  ASSERT_EQ(QZ_GmapTriMesh::MakeLatticePoints(list, tall, 4, 0, -1), 1);
  for (const QZ_TriMeshPoint& p : list) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_EQ(p.values[0], 0.0f);  // valueFlag < 0: no values
  }
  // Refused: too few across, an empty box, too many points.
  const float flat[4] = {1, 1, 1, 0};
  EXPECT_EQ(QZ_GmapTriMesh::MakeLatticePoints(list, box, 1, 0, 0), 0);
  EXPECT_EQ(QZ_GmapTriMesh::MakeLatticePoints(list, flat, 5, 0, 0), 0);
  EXPECT_EQ(QZ_GmapTriMesh::MakeLatticePoints(list, box, 100000, 0, 0), 0);

  QZ_GmapTriMesh mesh("");
  ASSERT_EQ(mesh.SetPoints(box, 6, 0, 0), 1);
  EXPECT_EQ(mesh.varCount, 2);
  EXPECT_EQ(mesh.varNames[1], "V2");
  EXPECT_EQ(mesh.currentVar, 1);
  EXPECT_TRUE(mesh.IsTriangulated());
  EXPECT_EQ(mesh.GetGeometry().vertices[3].value, mesh.GetPointList()[3].values[1]);
}
