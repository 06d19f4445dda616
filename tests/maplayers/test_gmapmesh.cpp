// Gridded mesh layer: grid set-up and option rows, value lookup with and
// without interpolation at known points, file round trips of every variant,
// plain mesh texts, refusal of short files, drawing on a picture, and window
// statistics of a known field.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"

namespace {

class MeshDir {
public:
  std::string Path(const std::string& n) const { return dir_.path().toStdString() + "/" + n; }
  std::string Write(const std::string& n, const std::string& bytes) const {
    std::ofstream(Path(n), std::ios::binary) << bytes;
    return Path(n);
  }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

private:
  QTemporaryDir dir_;
};

// nx x ny x nz cells with edges 0, 1, 2, ... on every axis; variable 0 holds
// f(i, j, k), R = 0.5 everywhere.
std::unique_ptr<QZ_GmapMesh> UnitMesh(int nx, int ny, int nz, int vars,
                                      double (*f)(double, double, double)) {
  auto m = std::make_unique<QZ_GmapMesh>("unit");
  EXPECT_EQ(m->CreateGrid(0, float(nx - 1), nx, 0, float(ny - 1), ny, 0, float(nz - 1), nz, vars),
            1);
  if (nz == 1) m->zEdges = {0, 1};
  for (int v = 0; v < vars; ++v) m->SetVariableInfo(v, "V" + std::to_string(v), "m", 0, 100);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int c = m->CellIndex(i, j, k);
        for (int v = 0; v < vars; ++v) m->Var(v)[c] = float(f(i + 0.5, j + 0.5, k + 0.5) + v);
        m->reliability[std::size_t(c)] = 0.5f;
      }
  m->InitOptions();
  return m;
}

double Linear(double x, double y, double z) { return 1 + 2 * x + 3 * y + 5 * z; }

TEST(GmapMesh, CellLookupFindsTheCellFromItsEdges) {
  auto m = UnitMesh(3, 3, 1, 1, Linear);  // edges 0..3, centres 0.5, 1.5, 2.5
  struct Case {
    float x, y;
    int sub;
    float expected;  // -9999: outside
  };
  const float c0 = float(Linear(0.5, 1.5, 0.5)), c1 = float(Linear(1.5, 1.5, 0.5)),
              c2 = float(Linear(2.5, 1.5, 0.5));
  const Case cases[] = {
      {0.5f, 1.5f, 0, c0},  // the first centre is inside (no half-cell offset)
      {0.1f, 1.5f, 0, c0},  // the first half cell too
      {1.0f, 1.5f, 0, c1},  // an edge belongs to the cell above it
      {1.5f, 1.5f, 0, c1},  // a centre gives its own cell
      {2.7f, 1.5f, 0, c2},  // the last cell is reached without interpolation
      {3.0f, 1.5f, 0, c2},  // the last edge belongs to the last cell
      {-0.1f, 1.5f, 0, -9999}, {3.1f, 1.5f, 0, -9999},
      {1.0f, 3.5f, 0, -9999},  {1.0f, 1.5f, 2, (c0 + c1) / 2},  // halfway between two centres
      {2.7f, 1.5f, 2, c2},                                      // beyond the last centre: constant
      {0.2f, 1.5f, 2, c0},
  };
  for (const Case& c : cases) {
    float rel = 7;
    const float v = m->LookupValue(c.x, c.y, 0, &rel, c.sub, 0);
    EXPECT_FLOAT_EQ(v, c.expected) << c.x << "," << c.y << " sub " << c.sub;
    EXPECT_FLOAT_EQ(rel, c.expected == -9999 ? -1.0f : 0.5f) << c.x << "," << c.y;
  }
  // A linear field is reproduced exactly between the centres (bilinear).
  for (float x : {0.6f, 1.25f, 2.4f})
    for (float y : {0.5f, 1.1f, 2.5f}) {
      float rel;
      EXPECT_NEAR(m->LookupValue(x, y, 0, &rel, 2, 0), Linear(x, y, 0.5), 1e-4) << x << "," << y;
    }
  // The map's value query never interpolates.
  EXPECT_FLOAT_EQ(float(m->ValueAt(1.0, 1.5)), c1);
}

TEST(GmapMesh, InterpolationRulesAndDataGaps) {
  auto m = UnitMesh(4, 4, 4, 1, Linear);
  float rel;
  for (float z : {0.6f, 1.7f, 3.4f})
    EXPECT_NEAR(m->LookupValue(1.3f, 2.2f, z, &rel, 2, 0), Linear(1.3, 2.2, z), 1e-4);
  EXPECT_FLOAT_EQ(m->LookupValue(1.3f, 2.2f, 4.5f, &rel, 2, 0), -9999.0f);  // above the top
  // Velocities interpolate as slownesses; IDs are never interpolated.
  auto vp = UnitMesh(2, 2, 1, 1, [](double x, double, double) { return x < 1 ? 2.0 : 4.0; });
  vp->varNames[0] = "Vp";
  EXPECT_NEAR(vp->LookupValue(1.0f, 0.5f, 0, &rel, 2, 0), 8.0 / 3.0, 1e-5);
  vp->varNames[0] = "Zone ID";
  EXPECT_FLOAT_EQ(vp->LookupValue(1.0f, 0.5f, 0, &rel, 2, 0), 4.0f);
  // A neighbour without data: the cell's value with reliability -1.
  vp->varNames[0] = "T";
  vp->reliability[1] = -1;
  EXPECT_FLOAT_EQ(vp->LookupValue(0.7f, 0.5f, 0, &rel, 2, 0), 2.0f);
  EXPECT_FLOAT_EQ(rel, -1.0f);
  // Differential display subtracts the base data.
  m->snapshotCount = 2;
  ASSERT_EQ(m->SetAsBaseData(), 1);
  for (float& v : m->varData[0]) v += 10;
  m->differential = 1;
  EXPECT_NEAR(m->LookupValue(1.3f, 2.2f, 1.5f, &rel, 2, 0), 10.0, 1e-4);
}

TEST(GmapMesh, GridAndOptionRows) {
  QZ_GmapMesh m("x");
  ASSERT_EQ(m.CreateGrid(130, 131, 100, 33, 34, 50, 0, 1, 1, 40), 1);
  EXPECT_EQ(m.varCount, 32);
  EXPECT_EQ(m.CreateGrid(0, 1, 0, 0, 1, 5, 0, 1, 1, 1), 0);  // no cells: refused
  m.SetVariableInfo(0, "dCFS", "MPa", -1, 1);
  m.SetVariableInfo(1, "AMP_s", "", 0, 1);
  m.InitOptions();
  EXPECT_EQ(m.GetPalette()->name, "dCFS, MPa");
  EXPECT_EQ(m.overlapVar, 1);
  EXPECT_EQ(m.GetOptionRow(7)->hint, "(1-10, 1-5)1: Number of sub grids and arrow interval");
  m.GetOptionRow(7)->value = 50;
  EXPECT_EQ(m.OnOptionChanged(7), 1);
  EXPECT_EQ(m.GetOptionRow(7)->value, 10);
  EXPECT_EQ(m.GetOptionRow(8)->kind.find("1: Zone/Sect"), std::string::npos);  // 2-D
  EXPECT_EQ(m.GetOptionRow(11)->type, 0);
  EXPECT_EQ(m.GetOptionRow(9)->kind, "0:Raw data\n3:Save to sheet file\n");
  // Moving the W-E section from the last row wraps to the first row's centre.
  m.GetOptionRow(12)->value = m.yEdges[49] + 0.001;
  m.GetOptionRow(17)->value = 0;
  EXPECT_EQ(m.RunOption(nullptr, 12, nullptr), 3);
  EXPECT_NEAR(m.GetOptionRow(12)->value, (m.yEdges[0] + m.yEdges[1]) / 2, 1e-5);
  m.GetOptionRow(17)->value = 3;  // "03: No cut"
  EXPECT_EQ(m.RunOption(nullptr, 12, nullptr), 3);
  EXPECT_LT(m.GetOptionRow(13)->value, m.xEdges[0]);
  // A variable not yet filled is refused with a message.
  m.varNames[2] = "New-1";
  platform::MessageRecorder boxes;
  m.GetOptionRow(1)->value = 2;
  EXPECT_EQ(m.OnOptionChanged(1), 1);
  EXPECT_EQ(m.currentVar, 0);
  EXPECT_TRUE(boxes.Saw("No data been pushed"));
  // A first variable named with "ID" gets the zone display variable.
  m.varNames[0] = "Zone ID";
  m.InitOptions();
  ASSERT_EQ(m.GetVariableCount(), 1);
  EXPECT_EQ(m.GetVariable(0)->name, "Zone ID");
  EXPECT_EQ(m.GetVariable(0)->third, "decim=0");
}

struct RoundTrip {
  int nx, ny, nz, text;
};

TEST(GmapMesh, FileRoundTrips) {
  MeshDir d;
  const RoundTrip cases[] = {{5, 4, 1, 0}, {5, 4, 3, 0}, {5, 4, 1, 1}, {5, 4, 3, 1}};
  for (const RoundTrip& c : cases) {
    auto m = UnitMesh(c.nx, c.ny, c.nz, 2, Linear);
    m->reliability[3] = 0.25f;
    if (c.nz > 1) m->zEdges = {-3000, -2000, -1000, 0};
    const std::string p = d.Path("m" + std::to_string(c.nz) + std::to_string(c.text) + ".xyz");
    ASSERT_EQ(m->WriteGmapFile(p, c.text), 1);
    auto b = makeMeshLayerFromFile(p, nullptr);
    ASSERT_TRUE(b) << p;
    auto* r = static_cast<QZ_GmapMesh*>(b.get());
    EXPECT_EQ(r->nx, c.nx);
    EXPECT_EQ(r->ny, c.ny);
    EXPECT_EQ(r->nz, c.nz);
    EXPECT_EQ(r->varCount, c.text ? 1 : 2);  // text files carry the current variable
    EXPECT_EQ(r->varNames[0], "V0");
    EXPECT_EQ(r->varUnits[0], "m");
    for (int i = 0; i <= c.nx; ++i) EXPECT_NEAR(r->xEdges[i], m->xEdges[i], 1e-5) << p;
    for (int j = 0; j <= c.ny; ++j) EXPECT_NEAR(r->yEdges[j], m->yEdges[j], 1e-5) << p;
    if (c.nz > 1)
      for (int k = 0; k <= c.nz; ++k) EXPECT_NEAR(r->zEdges[k], m->zEdges[k], 1e-3) << p;
    for (std::size_t q = 0; q < m->reliability.size(); ++q) {
      EXPECT_NEAR(r->Var(0)[q], m->Var(0)[q], 1e-5) << p << " cell " << q;
      EXPECT_FLOAT_EQ(r->reliability[q], m->reliability[q]) << p << " cell " << q;
      if (!c.text) EXPECT_FLOAT_EQ(r->Var(1)[q], m->Var(1)[q]);
    }
  }
  // A text file leaves out the cells outside the reliability range.
  auto m = UnitMesh(3, 3, 2, 1, Linear);
  m->zEdges = {-2, -1, 0};
  m->reliability[4] = 2.0f;
  const std::string p = d.Path("filtered.xyz");
  ASSERT_EQ(m->WriteGmapFile(p, 1), 1);
  auto b = makeMeshLayerFromFile(p, nullptr);
  ASSERT_TRUE(b);
  EXPECT_EQ(static_cast<QZ_GmapMesh*>(b.get())->reliability[4], -1.0f);
  EXPECT_NE(MeshDir::Read(p).find("\r\n"), std::string::npos);

  // The sheet export: coordinates and every variable of every cell.
  auto s = UnitMesh(2, 2, 1, 2, Linear);
  ASSERT_EQ(s->ExportSheet(d.Path("s.txt")), 1);
  const std::string sheet = MeshDir::Read(d.Path("s.txt"));
  EXPECT_EQ(sheet.substr(0, sheet.find('\n')), "X,Y,V0,V1");
  EXPECT_NE(sheet.find("0.500000,1.500000,9.000000,10.000000\n"), std::string::npos);
}

TEST(GmapMesh, BinaryLayoutPolygonAndOtherWriters) {
  MeshDir d;
  auto m = UnitMesh(3, 2, 2, 2, Linear);
  const std::string p = d.Path("b_bin.xyz");
  ASSERT_EQ(m->WriteGmapFile(p, 0), 1);
  std::string bytes = MeshDir::Read(p);
  const std::size_t data = bytes.find("<data fmt=\"binary\">\n") + 20;
  float v;
  std::memcpy(&v, bytes.data() + data + 4 * 12, 4);  // block 1 starts 4 nx ny nz bytes later
  EXPECT_EQ(v, m->Var(1)[0]);
  // Cut inside the R block: R becomes 0.5 everywhere.
  m->reliability.assign(12, 0.9f);
  ASSERT_EQ(m->WriteGmapFile(p, 0), 1);
  bytes = MeshDir::Read(p);
  const std::string cut = d.Write("cut.xyz", bytes.substr(0, data + 4 * 24 + 8));
  // A polygon companion is read with the mesh.
  d.Write("cut.pol", "130 33\n131 33\n131 34\nend\n");
  QZ_GmapMesh r(cut);
  ASSERT_EQ(r.ReadFile(0), 1);
  EXPECT_EQ(r.reliability[5], 0.5f);
  ASSERT_EQ(r.polygon.size(), 3u);
  EXPECT_EQ(r.polygon[1].x, 131);
  // Cut inside a variable block: refused before allocating.
  QZ_GmapMesh t(d.Write("short.xyz", bytes.substr(0, data + 10)));
  EXPECT_EQ(t.ReadFile(0), 0);
  EXPECT_NE(t.LastError().find("shorter"), std::string::npos);
  // Huge counts in a tiny file: refused.
  QZ_GmapMesh h(d.Write("huge.xyz",
                        "! 3D Mesh(Gmap formatted) file\n<meta>nGX=30000, nGY=30000, nGZ=900, "
                        "W=0, E=1, S=0, N=1</meta>\n<var>name=\"a\"</var>\n<data fmt=\"binary\">\n"
                        "abcd"));
  EXPECT_EQ(h.ReadFile(0), 0);
  // The pore-pressure solvers' first and data lines, with NX= keys.
  std::string pp =
      "<Gmap formatted mesh data, t=3.5>\n<meta>NX=2, NY=1, NZ=1, W=0, E=1, S=0, N=0</meta>\n"
      "<var>name=\"P\", unit=\"MPa\", min=0, max=2</var>\n<data fmt=\"binary, float\">\n";
  for (float x : {1.0f, 2.0f, 0.3f, 0.4f}) pp.append(reinterpret_cast<const char*>(&x), 4);
  QZ_GmapMesh q(d.Write("pp.xyz", pp));
  ASSERT_EQ(q.ReadFile(0), 1);
  EXPECT_EQ(q.nx, 2);
  EXPECT_EQ(q.Var(0)[1], 2.0f);
  EXPECT_EQ(q.reliability[1], 0.4f);
  EXPECT_NEAR(q.xEdges[0], -0.5, 1e-6);  // W and E are the outer centres
}

TEST(GmapMesh, PlainMeshTexts) {
  MeshDir d;
  struct Case {
    const char* order;
    int firstRowCell;  // cell of the first data row
    int secondRowCell;
  };
  // 3 x 2 cells; the walk decides where rows go.
  const Case cases[] = {{"XY", 0, 1}, {"XY-", 3, 4}, {"YX", 0, 3}, {"Y-X", 3, 0}};
  for (const Case& c : cases) {
    std::string text = "title line\n<meta>nGX=3, nGY=2, W=10, E=12, S=20, N=21, ORDER=\"" +
                       std::string(c.order) + "\" V1=\"Temp, K\"</meta>\n";
    for (int r = 0; r < 6; ++r) text += "0 0 " + std::to_string(100 + r) + "\n";
    QZ_GmapMesh m(d.Write(std::string("p") + c.order + ".xyz", text));
    ASSERT_EQ(m.ReadFile(0), 1) << c.order << m.LastError();
    EXPECT_EQ(m.varNames[0], "Temp");
    EXPECT_EQ(m.varUnits[0], "K");
    EXPECT_EQ(m.Var(0)[c.firstRowCell], 100) << c.order;
    EXPECT_EQ(m.Var(0)[c.secondRowCell], 101) << c.order;
    EXPECT_EQ(m.reliability[0], 0.5f);
    EXPECT_EQ(m.varMin[0], 100);
    EXPECT_EQ(m.varMax[0], 105);
    EXPECT_NEAR(m.header.west, 9.5, 1e-5);  // the box becomes the outer edges
  }
  // Scattered rows go to the cell whose edges hold them; a row on an inner
  // edge belongs to the cell above; cells without a row have no data.
  const std::string rand =
      "t\n<meta>nGX=2, nGY=2, W=0, E=1, S=0, N=1, ORDER=\"RAND\" V1=\"a\"</meta>\n"
      "0.5 0.1 7 0.9\n0.2 0.9 8\n";
  QZ_GmapMesh s(d.Write("rand.xyz", rand));
  ASSERT_EQ(s.ReadFile(0), 1);
  EXPECT_EQ(s.Var(0)[1], 7);
  EXPECT_EQ(s.reliability[1], 0.9f);
  EXPECT_EQ(s.Var(0)[2], 8);
  EXPECT_EQ(s.reliability[2], 0.5f);
  EXPECT_EQ(s.reliability[0], -1);
  // Uniform rows without coordinates, several values per row.
  QZ_GmapMesh u(d.Write("uni.xyz",
                        "t\n<meta>nGX=2, nGY=2, W=0, E=1, S=0, N=1, ORDER=\"UNI_GRID\" "
                        "V1=\"a\"</meta>\n1 2 3\n4\n"));
  ASSERT_EQ(u.ReadFile(0), 1);
  EXPECT_EQ(u.Var(0)[2], 3);
  // A header that promises far more cells than the file holds is refused.
  QZ_GmapMesh big(d.Write("big.xyz",
                          "t\n<meta>nGX=20000, nGY=20000, W=0, E=1, S=0, N=1 "
                          "V1=\"a\"</meta>\n1 2 3\n"));
  EXPECT_EQ(big.ReadFile(0), 0);
}

TEST(GmapMesh, LemVolumeOpensAsLayers) {
  MeshDir d;
  QZ_DemEx v;
  QZ_LemHeader h;
  h.nx = 3, h.ny = 2, h.frameCount = 5;
  h.x0 = 140, h.x1 = 142, h.y0 = 35, h.y1 = 36, h.vmin = 0, h.vmax = 50;
  h.SetTitle1("Pressure, MPa");
  ASSERT_EQ(v.Create(h), 1);
  for (int f = 0; f < 5; ++f) {
    v.FrameInfo(f)->time = 10.0 * f;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 2; ++r) v.Frame(f)[c][r] = float(f * 10 + c + 3 * r);
  }
  v.Frame(1)[0][0] = -30000;
  ASSERT_TRUE(v.WriteTerrainMesh(d.Path("vol.lem"), 4, 0, 0));
  QZ_GmapMesh m(d.Path("vol.lem"));
  ASSERT_EQ(m.ReadFile(0), 1) << m.LastError();
  EXPECT_EQ(m.nz, 5);
  EXPECT_EQ(m.varCount, 1);
  EXPECT_EQ(m.varNames[0], "Pressure");
  EXPECT_EQ(m.varUnits[0], "MPa");
  EXPECT_EQ(m.Var(0)[m.CellIndex(2, 1, 3)], 35.0f);
  EXPECT_EQ(m.reliability[std::size_t(m.CellIndex(0, 0, 1))], -1.0f);
  EXPECT_EQ(m.reliability[0], 0.1f);
  EXPECT_NEAR(m.zEdges[1], 5.0, 1e-5);
}

void StartGui() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// Draws the layer over the plain projection of its own box into a 400 x 400
// picture and returns it.
QImage DrawLayer(QZ_GmapMesh& m, float west, float east, float south, float north) {
  QZ_GeoProj proj((west + east) / 2, (south + north) / 2);
  proj.SetRegion(west, east, south, north, -1e4, 1e4);
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  // Logical y upward, as in the map views.
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowExt(400, 400);
  dc.SetViewportExt(400, -400);
  dc.SetViewportOrg(0, 400);
  const float scale = 400.0f / float((east - west) * 100000.0);
  m.Draw(dc, 0, 400, &proj, scale);
  dc.Close();
  return image;
}

TEST(GmapMesh, DrawsColouredCellsWithoutMessageBoxes) {
  StartGui();
  for (int n : {4, 100}) {  // cell rectangles, and the one-picture path
    auto m = UnitMesh(n, n, 1, 1, [](double x, double, double) { return x < 2 ? 0.0 : 1.0; });
    m->GetOptionRow(5)->value = 0;
    m->GetOptionRow(5)->value2 = 1;
    m->reliability[std::size_t(m->CellIndex(n - 1, n - 1, 0))] = -1;  // no data: not drawn
    m->GetOptionRow(7)->value = 1;
    platform::MessageRecorder boxes;
    const QImage img = DrawLayer(*m, 0, float(n), 0, float(n));
    EXPECT_TRUE(boxes.texts.empty());
    const platform::COLORREF low = m->GetPalette()->ValueToColor(0, 1.0);
    const platform::COLORREF high = m->GetPalette()->ValueToColor(1, 1.0);
    auto at = [&](double x, double y) {
      const QRgb c = img.pixel(int(x / n * 400), 399 - int(y / n * 400));
      return platform::RGB(qRed(c), qGreen(c), qBlue(c));
    };
    EXPECT_EQ(at(0.5, 0.5), low) << n;
    EXPECT_EQ(at(n - 1.5, 0.5), high) << n;
    EXPECT_EQ(at(n - 0.5, n - 0.5), platform::RGB(255, 255, 255)) << n;
  }
  // A sub-division too fine for the picture is reduced, without a box.
  auto big = UnitMesh(1100, 10, 1, 1, Linear);
  big->GetOptionRow(7)->value = 2;
  platform::MessageRecorder boxes;
  DrawLayer(*big, 0, 1100, 0, 10);
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(big->sectionNx, 1100);
}

TEST(GmapMesh, WindowStatisticsOfAKnownField) {
  // v = i + 10 k on 4 x 3 x 2 cells; the window covers all of it.
  auto m =
      UnitMesh(4, 3, 2, 1, [](double x, double, double z) { return (x - 0.5) + 10 * (z - 0.5); });
  QZ_GeoProj proj(2, 1.5);
  proj.SetRegion(-1, 5, -1, 4, -10, 10);
  QZ_MultiVarObj t;
  ASSERT_EQ(m->WindowStatistics(&proj, &t, nullptr), 1);
  double** c = t.GetColumns();
  for (int k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(c[0][k], k);
    EXPECT_NEAR(c[1][k], 1.5 + 10 * k, 1e-5);  // mean
    EXPECT_DOUBLE_EQ(c[2][k], 10 * k);         // min
    EXPECT_DOUBLE_EQ(c[3][k], 3 + 10 * k);     // max
    EXPECT_NEAR(c[4][k], 1.25, 1e-5);          // variance over m (0,1,2,3)
  }
  EXPECT_NE(t.header[0].find("Mean, min, max, and Variance of V0 (m)"), std::string::npos);
  // Decreasing z edges: rows reversed so that column 0 increases.
  m->zEdges = {2, 1, 0};
  ASSERT_EQ(m->WindowStatistics(&proj, &t, nullptr), 1);
  EXPECT_LT(t.GetColumns()[0][0], t.GetColumns()[0][1]);
  // Maximum per level, node list, a point series and a line profile.
  m->zEdges = {0, 1, 2};
  ASSERT_EQ(m->WindowMaximumSeries(&proj, &t), 1);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][1], 13);
  EXPECT_EQ(m->WindowMaximum(&proj, &t), 0);  // one snapshot
  ASSERT_EQ(m->WindowNodeTable(&proj, &t), 1);
  EXPECT_EQ(t.columnCount, 2);
  EXPECT_EQ(t.dataRowCount, 24);
  m->GetOptionRow(19)->value = 2.2, m->GetOptionRow(20)->value = 1.5,
  m->GetOptionRow(21)->value = 0.5;
  ASSERT_EQ(m->PointTimeSeries(&proj, &t), 1);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][0], 2);
  m->GetOptionRow(19)->value2 = 2.2, m->GetOptionRow(20)->value2 = 1.5,
  m->GetOptionRow(21)->value2 = 0.5;  // p1 = p2: every sample at p1
  ASSERT_EQ(m->LineProfile(&proj, &t), 1);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][200], 0);
  // Outside the view: nothing.
  QZ_GeoProj far(100, 50);
  far.SetRegion(99, 101, 49, 51, 0, 1);
  EXPECT_EQ(m->WindowStatistics(&far, &t, nullptr), 0);
}

}  // namespace

namespace {

TEST(GmapMesh, SnapshotStepsIsoDepthAndSmoothing) {
  // Animation over three snapshots: redraw each, then stop; AVI bits for mode 5.
  auto m = UnitMesh(3, 3, 4, 1, [](double, double, double z) { return 4 - z; });
  m->snapshotCount = 3;
  m->InitOptions();
  EXPECT_NE(m->GetOptionRow(17)->kind.find("04: Auto play\n"), std::string::npos);
  EXPECT_NE(m->GetOptionRow(17)->kind.find("08\n"), std::string::npos);
  m->GetOptionRow(17)->value = 4;
  EXPECT_EQ(m->RunOption(nullptr, 12, nullptr), 8);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(m->Step(0, 0, 0), 2);
  EXPECT_EQ(m->Step(0, 0, 0), 0x10);
  m->GetOptionRow(17)->value = 5;
  EXPECT_EQ(m->Step(0, 0, 0), 0x802);
  EXPECT_EQ(m->Step(0, 0, 0), 0x1002);
  EXPECT_EQ(m->Step(0, 0, 0), 0x1002);
  EXPECT_EQ(m->Step(0, 0, 0), 0x2010);
  m->GetOptionRow(17)->value = 0;
  EXPECT_EQ(m->Step(0, 0, 0), 0x10);
  // v = 4 - z (3.5 .. 0.5 upward) crosses 2.0 at z_1 + (z_2 - z_1) (2.5 - 2) / (2.5 - 1.5).
  m->BuildIsoDepthMap(2.0f, 2);
  EXPECT_EQ(m->isoNx, 5);
  EXPECT_EQ(m->isoNy, 5);
  EXPECT_NEAR(m->isoDepthTable[12], 1.5, 1e-5);
  // Smoothing keeps a constant field and the border.
  auto c = UnitMesh(5, 5, 1, 1, [](double, double, double) { return 3.0; });
  c->Var(0)[12] = 8;
  c->SmoothCurrentVariable(1);
  EXPECT_LT(c->Var(0)[12], 8);
  EXPECT_GT(c->Var(0)[12], 3);
  EXPECT_FLOAT_EQ(c->Var(0)[0], 3);
}

}  // namespace

namespace {

TEST(GmapMesh, HeaderOnlyReadGivesCountsAndNoGrid) {
  MeshDir d;
  QZ_GmapMesh m(d.Write("h.xyz",
                        "t\n<meta>nGX=4, nGY=3, W=0, E=1, S=0, N=1 V1=\"a, b\" "
                        "V2=\"c\"</meta>\n1 2 3\n"));
  ASSERT_EQ(m.ReadFile(1), 1);
  EXPECT_EQ(m.nx, 4);
  EXPECT_EQ(m.varCount, 2);
  EXPECT_EQ(m.varUnits[0], "b");
  EXPECT_FALSE(m.HasGrid());
  // Nothing that needs the arrays touches them.
  float rel;
  EXPECT_EQ(m.LookupValue(0.5f, 0.5f, 0, &rel, 2, 0), -9999.0f);
  QZ_MultiVarObj t;
  QZ_GeoProj proj(0.5, 0.5);
  proj.SetRegion(0, 1, 0, 1, 0, 1);
  EXPECT_EQ(m.WindowStatistics(&proj, &t, nullptr), 0);
  EXPECT_EQ(m.WriteGmapFile(d.Path("none.xyz"), 0), 0);
}

}  // namespace

namespace {

TEST(GmapMesh, ManyPointsAnswerAsSingleLookups) {
  // Even edges (the direct path) and uneven ones, with a gap and a base.
  for (bool uneven : {false, true}) {
    auto m = UnitMesh(6, 5, 1, 1, Linear);
    if (uneven) m->xEdges = {0, 0.5f, 2, 2.5f, 4, 4.2f, 5};
    m->reliability[7] = -1;
    m->snapshotCount = 2;
    m->SetAsBaseData();
    for (float& v : m->varData[0]) v *= 2;
    m->differential = 1;
    std::vector<float> xs, ys;
    for (float x = -0.3f; x < 6.2f; x += 0.37f)
      for (float y = -0.2f; y < 5.3f; y += 0.41f) xs.push_back(x), ys.push_back(y);
    for (int sub : {0, 2}) {
      std::vector<float> out(xs.size()), rel(xs.size());
      m->LookupValues(xs.data(), ys.data(), 0, int(xs.size()), out.data(), rel.data(), sub, 0);
      for (std::size_t q = 0; q < xs.size(); ++q) {
        float r;
        const float v = m->LookupValue(xs[q], ys[q], 0, &r, sub, 0);
        EXPECT_NEAR(out[q], v, 1e-4) << xs[q] << "," << ys[q] << " sub " << sub;
        EXPECT_NEAR(rel[q], r, 1e-5) << xs[q] << "," << ys[q] << " sub " << sub;
      }
    }
  }
}

}  // namespace
