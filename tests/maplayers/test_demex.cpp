// Terrain meshes: the mesh file in both sample widths, frame selection on
// writing, point files with gap filling and plane removal, image stacks,
// synthetic terrains, and refusal of short files.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "core/DataVar.h"
#include "maplayers/DemEx.h"
#include "numerics/Rand.h"

namespace {

class TerrainDir {
public:
  std::string Path(const std::string& n) const { return dir_.path().toStdString() + "/" + n; }
  std::string Write(const std::string& n, const std::string& bytes) const {
    std::ofstream(Path(n), std::ios::binary) << bytes;
    return Path(n);
  }

private:
  QTemporaryDir dir_;
};

QZ_LemHeader MeshHeader(int cols, int rows, int frames, float vmin, float vmax) {
  QZ_LemHeader h;
  h.nx = std::int16_t(cols);
  h.ny = std::int16_t(rows);
  h.frameCount = std::int16_t(frames);
  h.vmin = vmin;
  h.vmax = vmax;
  h.x0 = 0, h.x1 = 1, h.y0 = 0, h.y1 = 1;
  return h;
}

TEST(DemEx, MeshFileRoundTripsInBothSampleWidths) {
  TerrainDir d;
  QZ_DemEx m;
  ASSERT_EQ(m.Create(MeshHeader(4, 3, 4, -1, 1)), 1);
  for (int f = 0; f < 4; ++f) {
    m.FrameInfo(f)->SetName("frame" + std::to_string(f));
    m.FrameInfo(f)->time = f * 1.5;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) m.Frame(f)[c][r] = float(0.1 * c - 0.2 * r + 0.01 * f);
  }
  for (int bytes : {4, 2}) {
    const std::string p = d.Path("m" + std::to_string(bytes) + ".lem");
    ASSERT_TRUE(m.WriteTerrainMesh(p, bytes, 2, 1));  // first > last: every frame
    QZ_DemEx r;
    ASSERT_EQ(r.ReadTerrainMesh(p), 1) << r.LastError();
    EXPECT_EQ(r.GetFrameCount(), 4);
    EXPECT_STREQ(r.FrameInfo(3)->name, "frame3");
    EXPECT_EQ(r.FrameInfo(2)->time, 3.0);
    if (bytes == 2) EXPECT_NEAR(r.header.scale, 0.0001, 1e-9);  // s = 10000 for -1 .. 1
    for (int f = 0; f < 4; ++f)
      for (int c = 0; c < 4; ++c)
        for (int r2 = 0; r2 < 3; ++r2)
          EXPECT_NEAR(r.Frame(f)[c][r2], m.Frame(f)[c][r2], bytes == 4 ? 0 : 1.01e-4);
    // The view holds frame 0 with the frame's range.
    ASSERT_NE(r.LoadFrameA(1), nullptr);
    EXPECT_EQ(r.View()->name, "frame1");
    EXPECT_EQ(r.LoadFrameB(4), nullptr);
  }
  // A frame range: frames 1 and 2 only.
  ASSERT_TRUE(m.WriteTerrainMesh(d.Path("part.lem"), 4, 1, 2));
  QZ_DemEx part;
  ASSERT_EQ(part.ReadTerrainMesh(d.Path("part.lem")), 1);
  EXPECT_EQ(part.GetFrameCount(), 2);
  EXPECT_STREQ(part.FrameInfo(0)->name, "frame1");
  EXPECT_EQ(m.GetFrameCount(), 4);  // restored after the write
}

TEST(DemEx, RefusesShortFilesAndBoundsFrameNames) {
  TerrainDir d;
  QZ_DemEx m;
  ASSERT_EQ(m.Create(MeshHeader(3, 3, 2, 0, 1)), 1);
  ASSERT_TRUE(m.WriteTerrainMesh(d.Path("ok.lem"), 4, 0, 0));
  std::ifstream in(d.Path("ok.lem"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A frame record whose name has no terminating zero.
  std::memset(&bytes[512], 'A', 64);
  QZ_DemEx r;
  ASSERT_EQ(r.ReadTerrainMesh(d.Write("noz.lem", bytes)), 1);
  EXPECT_EQ(std::strlen(r.FrameInfo(0)->name), 63u);
  // Cut short: refused before allocating, the object stays empty.
  EXPECT_EQ(r.ReadTerrainMesh(d.Write("cut.lem", bytes.substr(0, bytes.size() - 3))), 0);
  EXPECT_EQ(r.Frame(0), nullptr);
  EXPECT_NE(r.LastError().find("shorter"), std::string::npos);
  // Counts far beyond the file.
  QZ_LemHeader h = MeshHeader(30000, 30000, 100, 0, 1);
  h.SetTitle2("meta_struct");
  unsigned char raw[512];
  h.Encode(raw);
  EXPECT_EQ(r.ReadTerrainMesh(d.Write("huge.lem", std::string(reinterpret_cast<char*>(raw), 512))),
            0);
  EXPECT_EQ(r.ReadTerrainMesh(d.Write("junk.lem", std::string(600, 'x'))), 0);
}

TEST(DemEx, PointFileGivesAPlaneFreeHeightGrid) {
  TerrainDir d;
  std::string text = "<x- min=0 max=10 elt=1>\n<y- min=0 max=5 elt=1>\n<z- min=100 max=200>\n";
  // A tilted plane 100 + 2c + r with one bump: after the fit the plane is gone.
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < 5; ++r)
      text += std::to_string(c + 0.5) + " " + std::to_string(r + 0.2) + " " +
              std::to_string(110 + 2 * c + r + (c == 3 && r == 2 ? 5 : 0)) + "\n";
  QZ_DemEx m;
  ASSERT_EQ(m.BuildTerrainFromPoints(d.Write("p.txt", text)), 1) << m.LastError();
  EXPECT_EQ(m.GetColumnCount(), 10);
  EXPECT_EQ(m.GetRowCount(), 5);
  EXPECT_EQ(m.header.scale, 1.0f);
  EXPECT_EQ(m.header.vmin, -50);
  EXPECT_EQ(m.header.vmax, 50);
  float** g = m.Frame(0);
  // The bump stands out against its neighbours by about its height.
  EXPECT_NEAR(g[3][2] - g[5][2], 5, 0.5);
  EXPECT_NEAR(g[7][1] - g[1][3], 0, 0.5);  // the tilt is gone
  // Corners only: inner nodes are filled from neighbours.
  std::string corners = "<x- min=0 max=4 elt=1>\n<y- min=0 max=4 elt=1>\n<z- min=0 max=10>\n";
  for (const char* p :
       {"0.5 0.5 3", "3.5 0.5 3", "0.5 3.5 3", "3.5 3.5 3", "1.5 0.5 3", "0.5 1.5 3"})
    corners += std::string(p) + "\n";
  QZ_DemEx c;
  ASSERT_EQ(c.BuildTerrainFromPoints(d.Write("c.txt", corners)), 1);
  EXPECT_GT(c.Frame(0)[1][1], -1e9);
  EXPECT_EQ(c.BuildTerrainFromPoints(d.Write("bad.txt", "<x- min=0 max=1 elt=0>\n")), 0);
}

// A surface scan as x y z text (".xyz"), shown as a height grid, written as
// a LEM grid and read back the same; a file that is neither is refused.
TEST(DemEx, ScanFilesReadAsXyzOrLemAndWriteLem) {
  TerrainDir d;
  std::string text = "<x- min=0 max=8 elt=1>\n<y- min=0 max=4 elt=1>\n<z- min=0 max=10 scl=1>\n";
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 4; ++r)
      text += std::to_string(c + 0.5) + " " + std::to_string(r + 0.5) + " " +
              std::to_string(5 + (c == 2 && r == 1 ? 3 : 0)) + "\n";
  QZ_DemEx scan;
  ASSERT_EQ(scan.ReadScanFile(d.Write("s.xyz", text)), 1) << scan.LastError();
  ASSERT_EQ(scan.GetColumnCount(), 8);
  ASSERT_EQ(scan.GetRowCount(), 4);
  QZ_Dem shown;
  ASSERT_EQ(scan.FrameToDem(0, shown), 1);
  ASSERT_TRUE(shown.GetHeights());
  EXPECT_FLOAT_EQ(shown.GetHeights()[1 * 8 + 2], scan.Frame(0)[2][1]);
  EXPECT_GT(scan.Frame(0)[2][1] - scan.Frame(0)[5][2], 1.5);  // the bump
  const std::string lem = d.Path("s.lem");
  ASSERT_TRUE(scan.WriteLemFile(lem, 4, 0, 0));
  QZ_DemEx back;
  ASSERT_EQ(back.ReadScanFile(lem), 1) << back.LastError();
  ASSERT_EQ(back.GetColumnCount(), 8);
  ASSERT_EQ(back.GetRowCount(), 4);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(back.Frame(0)[c][r], scan.Frame(0)[c][r]);
  QZ_DemEx bad;
  EXPECT_EQ(bad.ReadScanFile(d.Write("junk.lem", std::string(600, 'x'))), 0);
  EXPECT_FALSE(bad.LastError().empty());
  EXPECT_EQ(bad.ReadScanFile(d.Write("junk.xyz", "<x- min=0 max=1 elt=0>\n")), 0);
}

// Picture grids: a square random field of the given side and size, a
// fractal terrain on a power-of-two lattice; sizes below 2 refused.
TEST(DemEx, RandomFieldAndFractalTerrainGrids) {
  QZ_RandFieldParams p;
  p.kind = "1:Gauss";
  p.min = -1, p.max = 1, p.scl = 0.005f;
  QZ_Rand_SpatialCorrelated G(p);
  QZ_DemEx f;
  ASSERT_EQ(f.FillRandomField(&G, 0.05f, 64), 1) << f.LastError();
  EXPECT_EQ(f.GetColumnCount(), 64);
  EXPECT_EQ(f.GetRowCount(), 64);
  EXPECT_FLOAT_EQ(f.header.x1, 0.05f);
  EXPECT_LT(f.header.vmin, f.header.vmax);
  QZ_Dem shown;
  ASSERT_EQ(f.FrameToDem(0, shown), 1);
  EXPECT_FLOAT_EQ(shown.GetHeights()[5 * 64 + 7], f.Frame(0)[7][5]);
  EXPECT_EQ(f.FillRandomField(&G, 0.05f, 1), 0);
  EXPECT_FALSE(f.LastError().empty());
  QZ_DemEx t;
  ASSERT_EQ(t.FillFractalTerrain(nullptr, 1.0, 0.5, 100, 100, 0, 0), 1) << t.LastError();
  EXPECT_EQ(t.GetColumnCount(), 65);  // 64 + 1 nodes
  EXPECT_LT(t.header.vmin, t.header.vmax);
  EXPECT_EQ(t.FillFractalTerrain(nullptr, 1.0, 0.5, 1, 1, 0, 0), 0);
}

TEST(DemEx, ImageStacksAndSyntheticTerrains) {
  TerrainDir d;
  std::string lm3;
  auto put16 = [&](std::int16_t v) { lm3.append(reinterpret_cast<const char*>(&v), 2); };
  for (std::int16_t v : {20, 37, 1, 0, 2, 2, 3, 0}) put16(v);
  for (int i = 0; i < 12; ++i) put16(std::int16_t(100 + i));
  QZ_DemEx s;
  ASSERT_EQ(s.ReadTerrainMesh(d.Write("stack.lm3", lm3)), 1) << s.LastError();
  EXPECT_EQ(s.GetFrameCount(), 3);
  EXPECT_EQ(s.FrameInfo(2)->time, 2000.0);
  EXPECT_EQ(s.header.x0, -300.0f);
  EXPECT_EQ(s.Frame(1)[1][0], 105.0f);  // slice 1, row 0, column 1
  EXPECT_EQ(s.header.vmin, 100.0f);
  EXPECT_EQ(s.header.vmax, 111.0f);
  EXPECT_EQ(s.ReadTerrainMesh(d.Write("short.lm3", lm3.substr(0, 30))), 0);

  QZ_DemEx f;
  ASSERT_EQ(f.BuildFractalTerrain(nullptr, 1000.0, 0.6, 5000, 33, 0, 0), 1);
  EXPECT_EQ(f.GetRowCount(), 33);
  EXPECT_STREQ(f.header.title1, "Geometry Terrain");
  EXPECT_FLOAT_EQ(f.Frame(0)[32][0], 5000);
  for (int c = 0; c < 33; ++c) {
    EXPECT_GE(f.Frame(2)[c][7], 0);
    EXPECT_LE(f.Frame(2)[c][7], 8000);
  }
  const float box[12] = {10, 0, 10, 0, 100, 50, 5, 0, 0, 0, -10, 10};
  ASSERT_EQ(f.BuildFractalTerrainInBox(nullptr, 100, 0.5, box, 8, 0), 1);
  EXPECT_EQ(f.GetRowCount(), 8);
  // The nodes span the box (x from 5 over 100, y from 0 over 50): the
  // terrain stands inside the model's box, its corners on the box's.
  EXPECT_FLOAT_EQ(f.Frame(0)[0][0], 5);
  EXPECT_FLOAT_EQ(f.Frame(0)[7][0], 105);
  EXPECT_FLOAT_EQ(f.Frame(1)[0][0], 0);
  EXPECT_FLOAT_EQ(f.Frame(1)[0][7], 50);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) {
      EXPECT_GE(f.Frame(0)[c][r], 5);
      EXPECT_LE(f.Frame(0)[c][r], 105);
      EXPECT_GE(f.Frame(1)[c][r], 0);
      EXPECT_LE(f.Frame(1)[c][r], 50);
      EXPECT_GE(f.Frame(2)[c][r], -10);
      EXPECT_LE(f.Frame(2)[c][r], 10);
    }
}

}  // namespace
