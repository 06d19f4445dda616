// The two-dimensional mesh: its text, adjacency, the regular staggered mesh,
// point queries, cracks, interpolation onto the background grid, selection
// and drawings checked on a picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Vector.h"
#include "maplayers/Mesh2D.h"
#include "platform/DC.h"
#include "platform/Log.h"

using namespace platform;

namespace {

// With no text it writes nothing, so the path can name a file that is absent or one that Save is
// to create. The temporary stream closes at the end of its statement, so the text is on disk
// before Load opens it.
std::string Temp(const QTemporaryDir& d, const std::string& name, const std::string& text = {}) {
  const std::string p = d.path().toStdString() + "/" + name;
  if (!text.empty()) std::ofstream(p, std::ios::binary) << text;
  return p;
}

// Numbers in the text count from 1 and in memory from 0: nodes 1 2 3 load as 0 1 2, and the 4 in
// the triangle's row loads as zone 3. Of the seven numbers under the first heading, six go to
// origin and the seventh to originTag.
const char* kOneTriangle =
    "ORG-3D-POSITION\n1 2 3 4 5 6 7\nNODE 3\n1 0 0\n2 10 0\n3 0 10\nLINE 3\n1 1 2\n2 2 3\n3 3 1\n"
    "TRIANGLE_CELL 1\n1 4 1 2 3\nX_TRI_LINES 1\n1 1 2 3\n<end>\nafter the mesh\n";

}  // namespace

TEST(Mesh2D, OneTriangleAdjacency) {
  QTemporaryDir d;
  QZ_Mesh2D m;
  ASSERT_EQ(m.Load(Temp(d, "one.txt", kOneTriangle)), 1) << m.LastError();
  ASSERT_EQ(m.nodeCount, 3);
  ASSERT_EQ(m.lineCount, 3);
  ASSERT_EQ(m.triangleCount, 1);
  EXPECT_EQ(m.triangles[0].zone, 3);
  EXPECT_FLOAT_EQ(m.origin[5], 6);
  EXPECT_EQ(m.originTag, 7);
  // With a single triangle every line is a border line, so each has one neighbour, and it is
  // triangle 0.
  for (const QZ_MeshLine& l : m.lines) {
    EXPECT_EQ(l.triangleCount, 1);
    EXPECT_EQ(l.triangles[0], 0);
  }
  for (const QZ_MeshNode& n : m.nodes) {
    EXPECT_EQ(n.triangleCount, 1);
    EXPECT_EQ(n.lineCount, 2);
  }
  EXPECT_DOUBLE_EQ(m.x1, 10);
  EXPECT_DOUBLE_EQ(m.width, 10);
  EXPECT_EQ(m.crackCount, 0);
  EXPECT_EQ(m.triangles[0].crackCrossings, 0);
  // Background grid: trunc(10 sqrt(3)) = 17 columns over the box.
  EXPECT_EQ(m.nx, 17);
  EXPECT_EQ(m.ny, 17);
  ASSERT_NE(m.grid, nullptr);
  // Grid points sit at the middle of their columns: a column is 10 / 17 = 0.588 wide, so the first
  // point is at 0.294.
  EXPECT_NEAR(m.xAxis[0], 10.0 / 17 / 2, 1e-5);
  EXPECT_EQ(m.name, "V");
}

TEST(Mesh2D, TextRoundTripWithCracks) {
  QTemporaryDir d;
  QZ_Mesh2D a;
  // Five nodes across 50 units give a step of 12.5, and nine rows over 120 units lie 15 apart, at
  // -60, -45 and so on up to 60.
  a.GenerateRegular(-25, -60, 25, 60, 5, 9);
  // The crack lies at y = 0.5, just off the row at y = 0, so it cuts through triangles instead of
  // running along mesh lines. Its ends reach 5 units past the box on both sides. The vector and
  // crackCount are set separately and must agree.
  a.cracks.push_back({-30, 0.5f, 30, 0.5f});
  a.crackCount = 1;
  // A regular mesh numbers its zones by triangle, so 17 on triangle 3 can only come back if the
  // zone is really written and read.
  a.triangles[3].zone = 17;
  const std::string p = Temp(d, "mesh.txt");
  ASSERT_EQ(a.Save(p), 1);
  QZ_Mesh2D b;
  ASSERT_EQ(b.Load(p), 1) << b.LastError();
  ASSERT_EQ(b.nodeCount, a.nodeCount);
  ASSERT_EQ(b.lineCount, a.lineCount);
  ASSERT_EQ(b.triangleCount, a.triangleCount);
  ASSERT_EQ(b.crackCount, 1);
  for (int i = 0; i < a.nodeCount; ++i) {
    // Coordinates pass through decimal text and may lose digits, while the indices compared below
    // must match exactly.
    EXPECT_NEAR(b.nodes[i].x, a.nodes[i].x, 0.005);
    EXPECT_NEAR(b.nodes[i].y, a.nodes[i].y, 0.005);
  }
  for (int i = 0; i < a.lineCount; ++i) {
    EXPECT_EQ(b.lines[i].a, a.lines[i].a);
    EXPECT_EQ(b.lines[i].b, a.lines[i].b);
  }
  for (int t = 0; t < a.triangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(b.triangles[t].nodes[k], a.triangles[t].nodes[k]);
      EXPECT_EQ(b.triangles[t].lines[k], a.triangles[t].lines[k]);
      EXPECT_EQ(b.triangles[t].zone, a.triangles[t].zone);
    }
  EXPECT_FLOAT_EQ(b.cracks[0].x2, 30);
  // The crack crosses the cells between the rows at y = 0 and y = 15.
  int cracked = 0;
  // The comparison counts as 1 or 0, so this is the number of triangles crossed at least once.
  for (const QZ_MeshTriangle& t : b.triangles) cracked += t.crackCrossings > 0;
  EXPECT_GT(cracked, 0);
  EXPECT_EQ(b.MarkCrackedTriangles(), 1);

  // Without cracks no crack section is written.
  QZ_Mesh2D c;
  c.GenerateRegular(0, 0, 10, 10, 3, 3);
  std::FILE* f = std::tmpfile();
  c.WriteText(f);
  // C requires a repositioning between writing and reading the same stream, and the reading has to
  // start at the top.
  std::rewind(f);
  char buf[4096] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n).find("K-CRACK"), std::string::npos);
  for (const QZ_MeshTriangle& t : c.triangles) EXPECT_EQ(t.crackCrossings, 0);
}

TEST(Mesh2D, RegularMeshCounts) {
  QZ_Mesh2D m;
  m.GenerateRegular(-25, -60, 25, 60, 5, 9);
  // Five rows of 5 nodes and four rows of 6 make 25 + 24 = 49. Each of the 8 strips between rows
  // has 4 segments on one side and 5 on the other, hence 9 triangles, and 8 * 9 = 72.
  EXPECT_EQ(m.nodeCount, 49);
  EXPECT_EQ(m.triangleCount, 72);
  for (int t = 0; t < 72; ++t) EXPECT_EQ(m.triangles[t].zone, t);
  // Rows alternate 5 and 6 nodes; the odd rows start and end at the box.
  EXPECT_FLOAT_EQ(m.nodes[5].x, -25);
  EXPECT_FLOAT_EQ(m.nodes[6].x, -25 + 0.5f * 12.5f);
  EXPECT_FLOAT_EQ(m.nodes[10].x, 25);
  // The first two rows hold 5 + 6 = 11 nodes, so node 11 opens the third row, at -60 + 2 * 15 =
  // -30.
  EXPECT_FLOAT_EQ(m.nodes[11].y, -30);
  // Every triangle's lines join its own corners, and each line borders one
  // or two triangles.
  for (const QZ_MeshTriangle& t : m.triangles)
    for (int k = 0; k < 3; ++k) {
      const QZ_MeshLine& l = m.lines[t.lines[k]];
      int ends = 0;
      // Each end of the line is compared with all three corners. A line that belongs to the
      // triangle scores 2, one that merely touches a corner scores 1.
      for (int c = 0; c < 3; ++c) ends += (l.a == t.nodes[c]) + (l.b == t.nodes[c]);
      EXPECT_EQ(ends, 2);
    }
  for (const QZ_MeshLine& l : m.lines) {
    EXPECT_GE(l.triangleCount, 1);
    EXPECT_LE(l.triangleCount, 2);
  }
  // Row count from equilateral spacing.
  QZ_Mesh2D e;
  e.GenerateRegular(0, 0, 100, 100, 11, 0);
  // The step is 10 and the row height 10 * sqrt(3) / 2 = 8.66, so 11 strips fit into 100. That
  // makes 12 rows, six of 11 nodes and six of 12, 138 in all; each strip holds 10 + 11 = 21
  // triangles.
  EXPECT_EQ(e.nodeCount, 12 * 11 + 6);
  EXPECT_EQ(e.triangleCount, 11 * 21);
}

TEST(Mesh2D, PointQueriesAndSelection) {
  QZ_Mesh2D m;
  m.GenerateRegular(0, 0, 10, 10, 2, 2);  // m < 3: rows from spacing
  ASSERT_GE(m.triangleCount, 2);
  // Triangle 0 (0,0)-(0,r)-(.5..) shares an edge with triangle 1: the lower number wins.
  const QZ_MeshLine& shared = m.lines[m.triangles[0].lines[1]];
  // The midpoint of the shared edge belongs to both triangles, which sets up the tie.
  const float mx = (m.nodes[shared.a].x + m.nodes[shared.b].x) / 2;
  const float my = (m.nodes[shared.a].y + m.nodes[shared.b].y) / 2;
  EXPECT_EQ(m.TriangleAtPoint(mx, my), std::min<int>(shared.triangles[0], shared.triangles[1]));
  EXPECT_EQ(m.TriangleAtPoint(-1, 5), -1);
  EXPECT_EQ(m.NearestNode(0.05f, 0.05f), 0);
  // A point 40 units above the box gets -1 and not the least distant node, so callers must check
  // the result before using it as an index.
  EXPECT_EQ(m.NearestNode(5, 50), -1);
  const QZ_Vector2D c = m.TriangleCentroid(0);
  EXPECT_EQ(m.TriangleAtPoint(float(c.x), float(c.y)), 0);

  // The first argument picks the kind, 1 for triangles and 2 for nodes; the other kind must stay
  // as it was.
  m.SetAllSelected(1, 1);
  for (const QZ_MeshTriangle& t : m.triangles) EXPECT_EQ(t.selected, 1);
  for (const QZ_MeshNode& n : m.nodes) EXPECT_EQ(n.selected, 0);
  // From here both kinds are selected. Inverting kind 1 clears the triangles alone, then the
  // toggles turn triangle 0 on and node 0 off. Triangle 1 and node 1 show the state before the
  // toggles.
  m.SetAllSelected(2, 1);
  m.InvertSelection(1);
  m.ToggleSelected(1, 0);
  m.ToggleSelected(2, 0);
  EXPECT_EQ(m.triangles[0].selected, 1);
  EXPECT_EQ(m.triangles[1].selected, 0);
  EXPECT_EQ(m.nodes[0].selected, 0);
  EXPECT_EQ(m.nodes[1].selected, 1);
  m.ToggleSelected(1, 9999);  // out of range: nothing
}

TEST(Mesh2D, InterpolationReproducesAPlane) {
  QZ_Mesh2D m;
  m.GenerateRegular(0, 0, 40, 30, 5, 4);
  std::vector<double> v(std::size_t(m.nodeCount));
  // Linear interpolation inside a triangle reproduces a plane exactly, so any larger difference on
  // the grid means wrong weights or a wrong triangle.
  for (int i = 0; i < m.nodeCount; ++i) v[i] = 2 * m.nodes[i].x - 3 * m.nodes[i].y + 7;
  QZ_Var1D var;
  var.SetSeries("Node T", "C", v.data(), nullptr, m.nodeCount, 0, 0, 0);
  double** g = QZ_Math::Alloc2DDouble(m.nx, m.ny);
  short** tri = QZ_Math::Alloc2DShort(m.nx, m.ny);
  double mean = 0;
  m.InterpolateToGrid(&var, g, m.nx, m.ny, tri, &mean, 0);
  int inside = 0;
  for (int i = 0; i < m.nx; ++i)
    for (int j = 0; j < m.ny; ++j) {
      // A negative entry marks a grid point that no triangle holds, so there is no plane value to
      // compare.
      if (tri[i][j] < 0) continue;
      ++inside;
      EXPECT_NEAR(g[i][j], 2 * m.xAxis[i] - 3 * m.yAxis[j] + 7, 1e-3);
      EXPECT_TRUE(m.TriangleContains(float(m.xAxis[i]), float(m.yAxis[j]), tri[i][j]));
    }
  // Without this count the loop would also pass if every point had been skipped.
  EXPECT_GT(inside, m.nx * m.ny / 2);
  // Cell values: each point takes the value of the first triangle holding it.
  std::vector<double> cells(std::size_t(m.triangleCount));
  // Each cell's value is its own number, so a point in triangle 5 must read 5 and the grid can be
  // compared directly with tri.
  for (int t = 0; t < m.triangleCount; ++t) cells[t] = t;
  QZ_Var1D cv;
  cv.SetSeries("Cell", "-", cells.data(), nullptr, m.triangleCount, 0, 0, 0);
  m.InterpolateToGrid(&cv, g, m.nx, m.ny, tri, &mean, 0);
  for (int i = 0; i < m.nx; ++i)
    for (int j = 0; j < m.ny; ++j)
      if (tri[i][j] >= 0) {
        EXPECT_EQ(g[i][j], tri[i][j]);
        EXPECT_EQ(m.TriangleAtPoint(float(m.xAxis[i]), float(m.yAxis[j])), tri[i][j]);
      } else {
        EXPECT_EQ(g[i][j], 0);  // outside: the minimum
      }
  // The mean is taken over the cell values 0 to N - 1 and not over the grid points, hence (N - 1)
  // / 2.
  EXPECT_NEAR(mean, (m.triangleCount - 1) / 2.0, 1e-9);
  QZ_Math::Free2D(g);
  QZ_Math::Free2D(tri);
  // LEM export of a node variable.
  QTemporaryDir d;
  EXPECT_EQ(m.ExportLayerLem(Temp(d, "t.lem"), &var, "T", 1.5), 1);
}

TEST(Mesh2D, BrokenTextsAreRefused) {
  // The first two texts announce more nodes than they have rows; the others refer to items that do
  // not exist. In the last one node 0 would become index -1 once numbers count from 0.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"huge count", "NODE 2000000000\n1 0 0\n"},
      {"count beyond the file", "NODE 30000\n1 0 0\n"},
      {"line to a missing node", "NODE 2\n1 0 0\n2 1 1\nLINE 1\n1 1 9\n"},
      {"triangle to a missing line",
       "NODE 3\n1 0 0\n2 1 0\n3 0 1\nLINE 1\n1 1 2\nTRIANGLE_CELL 1\n1 1 1 2 3\nX_TRI_LINES 1\n1 1 "
       "2 3\n"},
      {"negative node", "NODE 1\n1 0 0\nLINE 1\n1 0 1\n"},
  };
  QTemporaryDir d;
  for (const auto& c : cases) {
    LogRecorder log;
    QZ_Mesh2D m;
    EXPECT_EQ(m.Load(Temp(d, "bad.txt", c.text)), 0) << c.name;
    EXPECT_FALSE(m.LastError().empty()) << c.name;
    // A refused text must not leave a half-read mesh: the nodes read before the error are gone
    // too, and no grid exists.
    EXPECT_EQ(m.nodeCount, 0) << c.name;
    EXPECT_EQ(m.grid, nullptr);
  }
  QZ_Mesh2D m;
  EXPECT_EQ(m.Load(Temp(d, "absent.txt")), 0);
  // Unreadable counts leave their rows to be skipped: an empty, sound mesh.
  EXPECT_EQ(m.Load(Temp(d, "odd.txt", "NODE x\n1 2 3\nLATER\n")), 1);
  EXPECT_EQ(m.nodeCount, 0);
}

TEST(Mesh2D, DrawingOnAPicture) {
  // Qt keeps references to argc and argv for as long as the application object lives, so they are
  // static.
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object per process, so it is created only if no earlier test did so.
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  QZ_Mesh2D m;
  m.GenerateRegular(0, 0, 100, 100, 3, 3);
  auto dc = DC::CreateBitmap(300, 300);
  dc->SetMapMode(MM_ANISOTROPIC);
  // Ten logical units make one pixel, with y pointing up from the bottom edge: logical (1500, 500)
  // falls at pixel column 150, about 50 rows above the bottom.
  dc->SetWindowExt(10, 10);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, 300);
  // (x, y) is the upper-left corner; 20 units per model unit: 2000 x 2000.
  m.DrawLines(*dc, 500, 2500, 20, 20);
  const QImage* img = dc->Image();
  auto at = [&](int lx, int ly) { return img->pixelColor(lx / 10, 299 - ly / 10); };
  // A one-pixel line lands within a pixel of its logical row.
  auto lineNear = [&](int lx, int ly) {
    for (int d = -1; d <= 1; ++d)
      if (img->pixelColor(lx / 10, 299 - ly / 10 + d) == QColor(0x40, 0x40, 0x40)) return true;
    return false;
  };
  // The bottom edge of the mesh runs along y = 500 (logical) from x 500 to 2500.
  EXPECT_TRUE(lineNear(1500, 500));
  EXPECT_TRUE(lineNear(1500, 2500));
  EXPECT_EQ(at(2800, 1500), QColor(255, 255, 255));

  // Cell values filled in one colour each.
  std::vector<double> cells(std::size_t(m.triangleCount), 5.0);
  QZ_Var1D cv;
  cv.SetSeries("Cell", "-", cells.data(), nullptr, m.triangleCount, 0, 0, 0);
  // All cells hold 5, so their own range would have no width; with 0 to 10 the value sits in the
  // middle of the scale.
  cv.vmin = 0, cv.vmax = 10;
  QZ_ColorRank ranks(3, 10, 0, 10);
  auto filled = DC::CreateBitmap(300, 300);
  filled->SetMapMode(MM_ANISOTROPIC);
  filled->SetWindowExt(10, 10);
  filled->SetViewportExt(1, -1);
  filled->SetViewportOrg(0, 300);
  m.DrawFilled(*filled, 500, 2500, 20, 20, &cv, &ranks, 1, 0);
  const QImage* fi = filled->Image();
  // Pixel (150, 150) is logical (1500, 1500), the middle of the mesh, while (290, 10) is logical
  // (2900, 2900), beyond its upper right corner.
  EXPECT_NE(fi->pixelColor(150, 150), QColor(255, 255, 255));
  EXPECT_EQ(fi->pixelColor(290, 10), QColor(255, 255, 255));
  // Selection crosses and symbols draw without faults.
  m.SetAllSelected(1, 1);
  m.DrawSelection(*dc, 500, 2500, 20, 20);
  m.DrawValueSymbols(*dc, 500, 2500, 20, 20, &cv, 2);
}
