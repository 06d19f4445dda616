/*
 * Checks the one-, two- and three-dimensional grid models: default axes, node lookup, zone and
 * boundary text, cell picking, file output and drawing. Values live in tables indexed [x][y],
 * which the tests fill by hand, pass to a model and read back at nodes worked out from the axes.
 * Most cases use the default 16 x 21 model with x = 100 i and y = -4000 + 60 j, so an expected
 * index follows from a coordinate. Drawings go to a bitmap with y pointing up and are judged by
 * single pixels or by the amount of ink.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "core/Palette.h"
#include "core/TextReader.h"
#include "maplayers/Model.h"
#include "platform/MessageRecorder.h"

using namespace platform;

namespace {

// The arguments are static because Qt refers to them for the whole life of the application object,
// and the check keeps a second one from being created.
void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// A [nx][ny] table of doubles.
struct ModelGrid {
  // All values lie in one block and rows holds pointers into it, so resizing store, or copying the
  // struct and dropping the source, would leave those pointers dangling.
  std::vector<double> store;
  std::vector<double*> rows;
  ModelGrid(int nx, int ny, double fill = 0) : store(std::size_t(nx) * ny, fill), rows(std::size_t(nx)) {
    // With ny = 21, row 3 starts at store[63], so [3][5] is store[68].
    for (int i = 0; i < nx; ++i) rows[std::size_t(i)] = &store[std::size_t(i) * ny];
  }
  double** get() { return rows.data(); }
};

// Members are destroyed in reverse order, so the reader goes before the directory that holds its
// file. Keep the object alive while the pointer from Open is in use.
struct ZoneFile {
  QTemporaryDir dir;
  QZ_TextReader reader;
  QZ_File* Open(const std::string& text) {
    const std::string path = dir.filePath("zones.txt").toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return reader.Open(path);
  }
};

}  // namespace

TEST(Model, DefaultsAndAxes) {
  QZ_Model2D m;
  EXPECT_EQ(m.name, "null");
  ASSERT_EQ(m.nx, 16);
  ASSERT_EQ(m.ny, 21);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.xAxis[i], 100.0 * i, 1e-9);
  for (int j = 0; j < 21; ++j) EXPECT_NEAR(m.yAxis[j], -4000 + 60.0 * j, 1e-9);
  // The selection starts at the middle node by integer division: 16 / 2 = 8 and 21 / 2 = 10.
  EXPECT_EQ(m.selX, 8);
  EXPECT_EQ(m.selY, 10);
  QZ_Model1D d;
  EXPECT_EQ(d.n, 16);
  EXPECT_NEAR(d.axis[15], 1500, 1e-9);
  QZ_Model3D c;
  EXPECT_EQ(c.nz, 21);
  EXPECT_DOUBLE_EQ(c.dz, 60);
  EXPECT_EQ(c.selZ, 10);

  // More nodes than an axis holds are clipped, with a message.
  MessageRecorder rec;
  m.SetGrid(0, 1, 5000, 0, 1, 3, "m", "m", "big");
  EXPECT_EQ(m.nx, QZ_Model2D::kMaxNodes);
  // Only the x axis asks for too many nodes, so one message is expected; the 3 nodes in y pass
  // silently.
  EXPECT_EQ(rec.texts.size(), 1u);
}

TEST(Model, LocateBelowOnAndAboveTheNodes) {
  QZ_Model1D d;  // 0, 100, ... 1500
  struct Case {
    float v;
    int i;
    float frac;
  };
  // Locate limits the index to a real interval but not the fraction, which then extrapolates. 1600
  // uses the last interval, 1400 to 1500, and gives (1600 - 1400) / 100 = 2. A value on a node
  // belongs to the interval that starts there.
  const Case cases[] = {{-50, 0, -0.5f}, {1600, 14, 2.0f}, {300, 3, 0.0f}, {350, 3, 0.5f}};
  for (const Case& c : cases) {
    float f = 99;
    EXPECT_EQ(d.Locate(c.v, &f), c.i) << c.v;
    EXPECT_FLOAT_EQ(f, c.frac) << c.v;
  }
  QZ_Model2D m;
  float f;
  // (-3910 + 4000) / 60 = 1.5, so interval 1 and half of it.
  EXPECT_EQ(m.LocateY(-3910, &f), 1);
  EXPECT_NEAR(f, 0.5, 1e-6);
  EXPECT_EQ(m.IsOutside(-1, -3000), 1);
  EXPECT_EQ(m.IsOutside(10, -3000), 0);
}

TEST(Model, ZoneLinesAndPolygons) {
  QZ_Model2D m;
  {
    // The fill of -1 tells untouched nodes from those the zone has set.
    ModelGrid g(16, 21, -1);
    ZoneFile zf;
    // The value 5 stands in the opening tag, followed by the corners. The square covers x nodes 3
    // to 6 and y nodes 5 to 10, since (-3700 + 4000) / 60 = 5 and (-3400 + 4000) / 60 = 10. Nodes
    // on its outline count as inside.
    QZ_File* f = zf.Open("<P 5\n300 -3700\n600 -3700\n600 -3400\n300 -3400\n</P>\n</zones>\n");
    ASSERT_TRUE(f);
    m.ReadPolygonZones(f, g.get(), 0);
    EXPECT_EQ(g.get()[3][5], 5);   // a corner of the square
    EXPECT_EQ(g.get()[4][7], 5);   // inside
    EXPECT_EQ(g.get()[6][10], 5);  // the opposite corner
    EXPECT_EQ(g.get()[2][7], -1);
    EXPECT_EQ(g.get()[7][7], -1);
    EXPECT_EQ(g.get()[4][11], -1);
  }
  {
    ModelGrid g(16, 21, -1);
    // A lone number fills the whole table. The lines below are applied to the same table, each
    // overwriting what it covers, so their order decides the result.
    m.ReadZoneLine("7", g.get(), 0);
    EXPECT_EQ(g.get()[0][0], 7);
    EXPECT_EQ(g.get()[15][20], 7);
    // A ramp in x from 1 at 0 to 2 at 1500, the same for every y; node 5 at x = 500 gets 1.333.
    m.ReadZoneLine("X 0 1500 1 2", g.get(), 0);
    for (int j = 0; j < 21; ++j) {
      EXPECT_DOUBLE_EQ(g.get()[0][j], 1);
      EXPECT_DOUBLE_EQ(g.get()[15][j], 2);
      EXPECT_NEAR(g.get()[5][j], 1 + 500.0 / 1500, 1e-12);
    }
    // Centre, radius, then the values at the centre and at the rim, with a linear fall between
    // them.
    m.ReadZoneLine("C 700 -3400 200 10 0", g.get(), 0);
    EXPECT_DOUBLE_EQ(g.get()[7][10], 10);                    // the centre node
    EXPECT_NEAR(g.get()[8][10], 5, 1e-9);                    // 100 away: half-way down
    EXPECT_NEAR(g.get()[9][10], 0, 1e-9);                    // on the circle
    EXPECT_NEAR(g.get()[10][10], 1 + 1000.0 / 1500, 1e-12);  // farther: unchanged
    // A box on the nodes 200..400 x -4000..-3880.
    m.ReadZoneLine("200 400 -4000 -3880 9", g.get(), 0);
    EXPECT_EQ(g.get()[2][0], 9);
    EXPECT_EQ(g.get()[4][2], 9);
    EXPECT_NE(g.get()[5][2], 9);
    EXPECT_NE(g.get()[4][3], 9);
  }
  {
    // Centred grids use cell midpoints and never write past the used size.
    ModelGrid g(15, 20, 0);
    // With no rim value the disc is uniform: the cell lies 30 from the centre, half the radius,
    // and still gets the full 4.
    m.ReadZoneLine("C 750 -3400 60 4", g.get(), 1);
    EXPECT_DOUBLE_EQ(g.get()[7][9], 4);  // cell centred at (750, -3430)
  }
  // One-dimensional zone lines and the boundary block.
  QZ_Model1D d;
  std::vector<double> v(16, 0.0);
  ZoneFile zf;
  // The first line is a ramp over nodes 0 to 5, the second a constant over nodes 10 to 15, and
  // node 7 between them stays 0. Reading stops after the closing zones tag, indented or not, which
  // leaves the file at the boundary block, so the two reads must keep this order.
  QZ_File* f = zf.Open("0 500 1 2\n 1000 1500 3\n  </zones>\nbottom q=2.5\nup a=1 c=3\n</bound>\n");
  ASSERT_TRUE(f);
  d.ReadZoneLines(f, v.data(), 0);
  EXPECT_DOUBLE_EQ(v[0], 1);
  EXPECT_DOUBLE_EQ(v[5], 2);
  EXPECT_DOUBLE_EQ(v[12], 3);
  EXPECT_DOUBLE_EQ(v[7], 0);
  QZ_BoundaryCond sides[6];
  d.ReadBoundaryBlock(f, sides);
  // The name at the start of a line picks the side: bottom is side 0 and up is side 1. Giving q
  // sets type 1; a and c leave type 0, and b is 1 although the text does not give it.
  EXPECT_EQ(sides[0].type, 1);
  EXPECT_FLOAT_EQ(float(sides[0].q), 2.5f);
  EXPECT_EQ(sides[1].type, 0);
  EXPECT_DOUBLE_EQ(sides[1].a, 1);
  EXPECT_DOUBLE_EQ(sides[1].b, 1);
  EXPECT_DOUBLE_EQ(sides[1].c, 3);
}

TEST(Model, CellPickingFindsTheNodeBand) {
  QZ_Model2D m;  // 1500 x 1200 model units drawn at 1 unit per unit from (0, 1200)
  // The start value -2 differs from both a found index and the -1 of a miss, so each result is
  // known to be written by the call.
  int i = -2, j = -2;
  EXPECT_EQ(m.CellAtPoint(320, 650, 0, 1200, 1.0, 1.0, &i, &j), 1);
  EXPECT_EQ(i, 3);   // x 320 is nearest node 300
  EXPECT_EQ(j, 11);  // y = -4000 + 650 = -3350, nearest node -3340
  EXPECT_EQ(m.CellAtPoint(320, 5000, 0, 1200, 1.0, 1.0, &i, &j), 0);
  EXPECT_EQ(i, -1);
  // Without output pointers the pick goes to the model's own selection, which started at 8 and 10.
  EXPECT_EQ(m.CellAtPoint(320, 650, 0, 1200, 1.0, 1.0), 1);
  EXPECT_EQ(m.selX, 3);
  EXPECT_EQ(m.selY, 11);
}

TEST(Model, GridImageCellsAndNoValue) {
  EnsureGui();
  QZ_Model2D m;
  m.SetGrid(0, 300, 4, 0, 300, 4, "m", "m", "g");
  QZ_Pal1C pal;
  pal.Set(0, 1, 20, 240, 3);
  auto dc = DC::CreateBitmap(300, 300);
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(1, 1);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, 300);
  ModelGrid g(3, 3, 0.5);  // cell-based: 3 x 3 values for 4 x 4 nodes
  // A huge negative number marks a cell without a value, which must stay unpainted.
  g.get()[0][0] = -9.9e29;
  m.DrawGrid(*dc, 0, 300, 1.0, 1.0, &pal, g.get(), 3, 3, 1);
  auto at = [&](int x, int y) {
    const QRgb c = dc->Image()->pixel(x, 300 - y);
    // QImage and RGB() order the colour bytes differently, so the pixel is rebuilt before it is
    // compared with a palette colour.
    return RGB(qRed(c), qGreen(c), qBlue(c));
  };
  // Cell (1, 1) spans the midpoints 150..250 of the nodes.
  EXPECT_EQ(at(200, 200), pal.ValueToColor(0.5, 1));
  EXPECT_EQ(at(120, 120), RGB(255, 255, 255));  // the no-value cell (0, 0): 50..150
  EXPECT_EQ(at(20, 20), RGB(255, 255, 255));    // below the first midpoint
  EXPECT_EQ(at(280, 280), RGB(255, 255, 255));  // the last values are not drawn
}

TEST(Model, LemFileAndTextTable) {
  QZ_Model2D m;
  ModelGrid g(16, 21, 0);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 21; ++j) g.get()[i][j] = i + 100 * j;
  QZ_Var2D v;
  v.Attach("pressure", "MPa", g.get(), nullptr, 16, 21, 0, 0, 1, 1, 0, 0);
  QTemporaryDir dir;
  const std::string path = dir.filePath("p.lem").toStdString();
  ASSERT_EQ(m.SaveLem(path, &v, "title", 2.5), 1);
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // A header of 512 bytes, the time as one double, then 16 * 21 doubles: 3208 bytes in all.
  ASSERT_EQ(bytes.size(), 512u + 8u + 16u * 21u * 8u);
  EXPECT_EQ(bytes[0], 20);
  EXPECT_EQ(bytes[2], 37);
  EXPECT_EQ(bytes[8], 16);
  EXPECT_EQ(bytes[10], 21);
  EXPECT_EQ(bytes[12], 93);  // trunc(1500 / 16)
  EXPECT_EQ(bytes[48], 12);  // "pressure MPa"
  EXPECT_EQ(std::string(bytes.begin() + 50, bytes.begin() + 62), "pressure MPa");
  double time, second;
  // memcpy reads the doubles out of the byte buffer without alignment or aliasing trouble.
  std::memcpy(&time, &bytes[512], 8);
  std::memcpy(&second, &bytes[520 + 8], 8);
  EXPECT_EQ(time, 2.5);
  // The values start at byte 520. If y were the inner index, the second one would be 100.
  EXPECT_EQ(second, 1);  // value [1][0], x inner
  // The folder does not exist, so the file cannot be opened and the call reports 0.
  EXPECT_EQ(m.SaveLem(dir.filePath("no/such/p.lem").toStdString(), &v, "t", 0), 0);

  // Text table: title, name, then one line per y from the last down.
  auto lines = [&](const QZ_Var2D& var) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(m.WriteTable(&var, "t", f), 1);
    std::rewind(f);
    std::vector<std::string> out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) out.push_back(buf);
    std::fclose(f);
    return out;
  };
  const auto real = lines(v);
  ASSERT_EQ(real.size(), 2u + 21u);
  EXPECT_EQ(real[1], "NAME:pressure MPa\n");
  // The first row of values is the last y, j = 20, and at i = 0 it holds 100 * 20 = 2000.
  EXPECT_EQ(real[2].rfind("2000.000000\t", 0), 0u);
  // A complex grid of the same shape writes the same layout of moduli.
  ModelGrid c(16, 42, 0);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 21; ++j) {
      // Real and imaginary parts alternate along y, which is why the table has 2 * 21 = 42
      // columns. The modulus of 3 + 4i is 5.
      c.get()[i][2 * j] = 3;
      c.get()[i][2 * j + 1] = 4;
    }
  QZ_Var2D cv;
  cv.Attach("p", "MPa", c.get(), nullptr, 16, 21, 1, 0, 1, 1, 0, 0);
  const auto cx = lines(cv);
  ASSERT_EQ(cx.size(), real.size());
  // Fifteen tabs separate 16 values, one per x node, with none after the last.
  EXPECT_EQ(std::count(cx[5].begin(), cx[5].end(), '\t'), 15);
  EXPECT_EQ(cx[5].rfind("5.000000\t", 0), 0u);
}

TEST(Model, ContoursProfilesAndSeriesDrawInTheModelFrame) {
  EnsureGui();
  QZ_Model2D m;  // 1500 x 1200 model units
  ModelGrid g(16, 21, 0), g2(16, 21, 0);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 21; ++j) {
      g.get()[i][j] = i;
      g2.get()[i][j] = 15 - i;
    }
  QZ_Var2D v;
  v.Attach("T", "C", g.get(), g2.get(), 16, 21, 0, 0, 15, 1, 0, 0);
  auto make = [] {
    auto dc = DC::CreateBitmap(400, 400);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(10, 10);
    dc->SetViewportExt(1, -1);  // ten units per pixel, y up
    dc->SetViewportOrg(0, 400);
    return dc;
  };
  auto ink = [](const DC& dc) {
    int n = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) n += (dc.Image()->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  QZ_ColorRank ranks(3, 10, 0, 1, -1e30f);
  {
    auto dc = make();
    m.DrawContours(*dc, 1000, 2000, 1.0, 1.0, &v, &ranks, 3);
    // The model covers 150 x 120 = 18000 pixels at ten units each, so more than 10000 means filled
    // bands and not just lines.
    EXPECT_GT(ink(*dc), 10000);
    EXPECT_EQ(ranks.title, "T,C");
    // The ranks were set up for 0 to 1; drawing has replaced that with the data's range, 0 to 15,
    // and has set the title.
    EXPECT_FLOAT_EQ(ranks.min, 0);
    EXPECT_FLOAT_EQ(ranks.max, 15);
  }
  {
    auto dc = make();
    m.DrawProfileAtX(*dc, 1000, 2000, 1.0, 1.0, &v, nullptr, 1);
    m.DrawProfileAtY(*dc, 1000, 2000, 1.0, 1.0, &v, &v);
    m.DrawAxes(*dc, 1000, 2000, 1.0, 1.0, "model");
    m.DrawFrame(*dc, 1000, 2000, 1.0, 1.0);
    EXPECT_GT(ink(*dc), 500);
  }
  {
    double s[16];
    for (int i = 0; i < 16; ++i) s[i] = i * i;
    QZ_Var1D series;
    series.SetSeries("rate", "1/d", s, nullptr, 16, 0, 0, 0);
    auto dc = make();
    m.DrawSeriesX(*dc, 1000, 2000, 1.0, 1.0, &series, 1);
    m.DrawSeriesY(*dc, 1000, 2000, 1.0, 1.0, &series, 2);
    EXPECT_GT(ink(*dc), 200);
  }
  {
    // Complex grids are drawn as their moduli: 3 + 4i everywhere is 5.
    ModelGrid c(16, 42, 0);
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 21; ++j) {
        c.get()[i][2 * j] = 3;
        c.get()[i][2 * j + 1] = 4;
      }
    QZ_Var2D cv;
    cv.Attach("z", "", c.get(), nullptr, 16, 21, 1, 0, 10, 1, 0, 0);
    QZ_Pal1C pal;
    pal.Set(0, 10, 20, 240, 3);
    auto dc = make();
    m.Draw(*dc, 0, 4000, 1.0, 1.0, &pal, &cv, 1);
    // Pixel (75, 60) is logical (750, 3400), the middle of a model drawn from 0 to 1500 and from
    // 2800 to 4000. The parts alone, 3 or 4, would not give the modulus 5.
    const QRgb px = dc->Image()->pixel(75, 400 - 340);
    EXPECT_EQ(RGB(qRed(px), qGreen(px), qBlue(px)), pal.ValueToColor(5, 1));
  }
}
