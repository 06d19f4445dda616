// Elevation grids as objects of the image layer: one object per grid file
// (box from the ".hdr" text, the LEM header or the primary mesh code of the
// name), the palettes found beside them or made by default, the empty
// placeholder, and an elevation object drawing its level through the map.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "core/LemFile.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapImg.h"
#include "maplayers/ImgObjDem.h"
#include "platform/DC.h"

namespace {

struct GmapImgDemDir {
  QTemporaryDir dir;
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  void Write(const std::string& n, const std::string& text) const {
    std::ofstream(Path(n), std::ios::binary) << text;
  }
};

// A version-3 float LEM of cols x rows over the box, value v(r, c).
template <typename F>
bool GmapImgDemLem(const std::string& path, double w, double e, double s, double n, int cols,
                   int rows, F v, const std::string& title = "") {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3, h.valueBytes = 4, h.nx = std::int16_t(cols), h.ny = std::int16_t(rows);
  h.frameCount = 1, h.bands = 1, h.scale = 1.0f;
  h.x0 = float(w), h.x1 = float(e), h.y0 = float(s), h.y1 = float(n);
  if (!title.empty()) h.SetTitle1(title);
  QZ_Dem d;
  if (!d.Create(h)) return false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) d.GetGrid()[r][c] = float(v(r, c));
  return d.WriteLem(path, true) == 1;
}

// A version-1 LEM (20-byte header, 16-bit values) of cols x rows.
std::string GmapImgDemShortLem(int cols, int rows) {
  std::string s;
  auto put = [&](int v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); };
  for (int v : {20, 37, 1, 2, cols, rows, 50, 0}) put(v);
  const float one = 1.0f;
  s.append(reinterpret_cast<const char*>(&one), 4);
  for (int i = 0; i < cols * rows; ++i) put(100 + i);
  return s;
}

const char* kGmapImgDemPal =
    "Elevation\nNo\tR\tG\tB\tValue\n0000\t000\t000\t255\t0.00\n0001\t000\t255\t000\t500.00\n";

}  // namespace

TEST(GmapImgDem, OneObjectPerGridFileWithItsBox) {
  GmapImgDemDir d;
  // Published BIL header (cell sizes) beside a.b.DEM; the older whole-extent
  // form (XDIM 1.5 over 150 columns) gives the same box.
  const std::string bilHead =
      "BYTEORDER M\nLAYOUT BIL\nNROWS 100\nNCOLS 150\nNBANDS 1\nNBITS 16\n"
      "BANDROWBYTES 300\nTOTALROWBYTES 300\nBANDGAPBYTES 0\nNODATA -9999\n";
  d.Write("a.b.hdr", bilHead + "ULXMAP 139.005\nULYMAP 35.995\nXDIM 0.01\nYDIM 0.01\n");
  d.Write("a.b.DEM", std::string(30000, '\0'));
  const std::string wideHead =
      "BYTEORDER M\nLAYOUT BIL\nNROWS 200\nNCOLS 300\nNBANDS 1\nNBITS 16\n"
      "BANDROWBYTES 600\nTOTALROWBYTES 600\nBANDGAPBYTES 0\nNODATA -9999\n";
  d.Write("w.hdr", wideHead + "ULXMAP 139.0025\nULYMAP 35.9975\nXDIM 1.5\nYDIM 1\n");
  d.Write("w.DEM", std::string(120000, '\0'));
  d.Write("x5339.lem", GmapImgDemShortLem(8, 6));
  d.Write("x9990.lem", GmapImgDemShortLem(8, 6));
  d.Write("plain.txt", "no grid\n");
  ASSERT_TRUE(GmapImgDemLem(
      d.Path("v3.lem"), 140, 141, 35, 36, 10, 10, [](int r, int c) { return 10 * r + c; },
      "Kanto"));
  struct Case {
    const char* file;
    bool made;
    double w, e, s, n;
    int cols, rows;
    const char* title;
  } cases[] = {
      {"a.b.DEM", true, 139, 140.5, 35, 36, 150, 100, "a.b.DEM"},
      {"w.DEM", true, 139, 140.5, 35, 36, 300, 200, "w.DEM"},
      // Version 1: the primary mesh 5339 of the name.
      {"x5339.lem", true, 139, 140, 35 + 1 / 3.0, 36, 8, 6, "x5339.lem"},
      {"x9990.lem", false, 0, 0, 0, 0, 0, 0, ""},  // row code 99
      {"plain.txt", false, 0, 0, 0, 0, 0, 0, ""},
      {"missing.lem", false, 0, 0, 0, 0, 0, 0, ""},
      {"v3.lem", true, 140, 141, 35, 36, 10, 10, "Kanto"},
  };
  QZ_GmapImg layer("");
  int objects = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int a = 7, b = 7;
    QZ_ImgObjDem* o = layer.LoadBilDemImage(d.Path(c.file), a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    ASSERT_EQ(o != nullptr, c.made);
    if (c.made) ++objects;
    EXPECT_EQ(layer.PictureCount(), objects);
    if (!o) continue;
    EXPECT_NEAR(o->west, c.w, 1e-6);
    EXPECT_NEAR(o->east, c.e, 1e-6);
    EXPECT_NEAR(o->south, c.s, 1e-6);
    EXPECT_NEAR(o->north, c.n, 1e-6);
    EXPECT_EQ(o->sourceCount, 1);
    EXPECT_EQ(o->sourceWidth[0], c.cols);
    EXPECT_EQ(o->sourceHeight[0], c.rows);
    EXPECT_EQ(o->title, c.title);
    EXPECT_TRUE(o->flags & QZ_ImgObj::kDrawsItself);
  }
  EXPECT_TRUE(layer.kind & 4);
  // Loaded as the layer's picture: the same object, a default palette.
  QZ_GmapImg opened(d.Path("a.b.DEM"));
  float w = 0, e = 0, s = 0, n = 0;
  ASSERT_EQ(opened.LoadImage(&w, &e, &s, &n), 1) << opened.LastError();
  ASSERT_EQ(opened.PictureCount(), 1);
  EXPECT_NE(dynamic_cast<QZ_ImgObjDem*>(opened.Picture(0)), nullptr);
  EXPECT_FLOAT_EQ(e, 140.5f);
  EXPECT_EQ(opened.palettePath, "NULL, using default palette");
  QZ_GmapImg broken(d.Path("none.DEM"));
  EXPECT_EQ(broken.LoadImage(), 0);
  EXPECT_FALSE(broken.LastError().empty());
  auto* v3 = dynamic_cast<QZ_ImgObjDem*>(layer.Picture(objects - 1));
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(v3->lowest, 0.0f);
  EXPECT_EQ(v3->highest, 99.0f);
}

TEST(GmapImgDem, PalettesBesideTheFileOrByDefault) {
  GmapImgDemDir d;
  ASSERT_TRUE(GmapImgDemLem(d.Path("h.lem"), 139, 140, 35, 36, 5, 5,
                            [](int r, int c) { return 3000.0 * (r * 5 + c) / 24; }));
  // Alone: 256 colours over the header's 0 to 3000.
  QZ_GmapImg alone(d.Path("h.lem"));
  float w = 0, e = 0, s = 0, n = 0;
  ASSERT_NE(alone.OpenDemImage(&w, &e, &s, &n), nullptr);
  EXPECT_EQ(w, 139.0f);
  EXPECT_EQ(e, 140.0f);
  EXPECT_EQ(s, 35.0f);
  EXPECT_EQ(n, 36.0f);
  EXPECT_EQ(alone.palettePath, "NULL, using default palette");
  auto* pal = dynamic_cast<QZ_GeoPal*>(alone.GetPalette());
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->GetColorCount(), 256);
  EXPECT_EQ(pal->GetMinValue(), 0.0);
  EXPECT_EQ(pal->GetMaxValue(), 3000.0);
  EXPECT_EQ(alone.GetTitle().size(), 12u);
  QZ_GmapImg none(d.Path("none.lem"));
  EXPECT_EQ(none.OpenDemImage(), nullptr);

  // A palette of the same name is taken; else the first "*.pal" of the folder.
  d.Write("h.pal", kGmapImgDemPal);
  QZ_GmapImg named(d.Path("h.lem"));
  ASSERT_NE(named.OpenDemImage(), nullptr);
  EXPECT_EQ(named.palettePath, d.Path("h.pal"));
  ASSERT_TRUE(GmapImgDemLem(d.Path("k.lem"), 141, 142, 36, 37, 5, 5, [](int, int) { return 1; }));
  QZ_GmapImg other(d.Path("k.lem"));
  ASSERT_NE(other.OpenDemImage(), nullptr);
  EXPECT_EQ(other.palettePath, d.Path("h.pal"));

  // A list: grids counted (also one that gives no object), the first palette
  // of the list taken even after the grids, a second one ignored.
  d.Write("second.pal", "Other\nNo\tR\tG\tB\tValue\n0000\t255\t0\t0\t1.00\n");
  QZ_GmapImg list("");
  const std::vector<std::string> files = {d.Path("h.lem"), d.Path("k.lem"),    d.Path("bad.lem"),
                                          d.Path("x.txt"), d.Path("h.pal"),    d.Path("second.pal"),
                                          std::string(),   d.Path("after.lem")};
  ASSERT_EQ(list.LoadDemFiles(files, &w, &e, &s, &n), 3);
  EXPECT_EQ(list.PictureCount(), 2);
  EXPECT_EQ(list.palettePath, d.Path("h.pal"));
  EXPECT_EQ(w, 139.0f);
  EXPECT_EQ(e, 142.0f);
  EXPECT_EQ(s, 35.0f);
  EXPECT_EQ(n, 37.0f);
  // Nothing made: the box keeps its start; a default palette.
  GmapImgDemDir empty;
  QZ_GmapImg bare("");
  ASSERT_EQ(bare.LoadDemFiles({empty.Path("gone.dem")}, &w, &e, &s, &n), 1);
  EXPECT_EQ(w, 180.0f);
  EXPECT_EQ(e, -180.0f);
  EXPECT_EQ(bare.PictureCount(), 0);

  // The placeholder of a map without a base image.
  QZ_GmapImg null("null");
  EXPECT_EQ(null.SetNullImage(), 1);
  EXPECT_EQ(null.GetTitle(), "Null");
  EXPECT_EQ(null.palettePath, "NULL palette");
  EXPECT_EQ(null.GetPalette()->name, "NULL palette");
  auto* np = dynamic_cast<QZ_GeoPal*>(null.GetPalette());
  ASSERT_NE(np, nullptr);
  EXPECT_EQ(np->GetColorCount(), 256);
  EXPECT_EQ(np->GetMaxValue(), 256.0);
}

TEST(GmapImgDem, ElevationObjectDrawsItsLevelInPlace) {
  GmapImgDemDir d;
  // West half void: its cells stay white.
  ASSERT_TRUE(GmapImgDemLem(d.Path("t.lem"), 0, 1, 0, 1, 10, 10,
                            [](int r, int c) { return c < 5 ? -30000.0 : 10.0 * r + c; }));
  QZ_GeoProj proj{130.5, 30.5};
  proj.SetRegion(130, 131, 30, 31, 0, 0);
  auto painted = [](platform::DC& dc, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 1200; y += 3)
      for (int x = x0; x < x1; x += 3)
        if (dc.GetPixel(x, y) != platform::RGB(255, 255, 255)) ++n;
    return n;
  };
  // The file's own box (0..1) is replaced by the object's.
  QZ_ImgObjDem o(130, 31, 131, 30);
  ASSERT_TRUE(o.AddSource(10, 10, d.Path("t.lem")));
  const QZ_GeoPal pal(0, 100, 256, 90, 0, 1, 1, 1, 1, 0);
  for (int shading : {0, 1}) {
    SCOPED_TRACE(shading);
    QZ_ImgDisplay display;
    display.shading = shading;
    auto dc = platform::DC::CreateBitmap(1200, 1200);
    ASSERT_EQ(o.Draw(*dc, 50, 1100, proj, 0.01f, &display, &pal), 1);
    const int west = painted(*dc, 0, 480), east = painted(*dc, 560, 1200);
    EXPECT_GT(east, 20000);
    // Unshaded, the void half stays white (the lit painter fills it).
    if (!shading) EXPECT_EQ(west, 0);
  }
  // No palette, or a box outside the region: nothing.
  auto dc = platform::DC::CreateBitmap(1200, 1200);
  EXPECT_EQ(o.Draw(*dc, 50, 1100, proj, 0.01f, nullptr, nullptr), 0);
  QZ_ImgObjDem away(140, 31, 141, 30);
  ASSERT_TRUE(away.AddSource(10, 10, d.Path("t.lem")));
  EXPECT_EQ(away.DrawElevation(*dc, 50, 1100, proj, 0.01f, &pal, 0, nullptr), 0);
  EXPECT_EQ(painted(*dc, 0, 1200), 0);
  // A grid without a value range takes the legend's colours by value.
  ASSERT_TRUE(GmapImgDemLem(d.Path("flat.lem"), 0, 1, 0, 1, 4, 4, [](int, int) { return 1; }));
  QZ_ImgObjDem flat(130, 31, 131, 30);
  ASSERT_TRUE(flat.AddSource(4, 4, d.Path("flat.lem")));
  d.Write("l.pal", kGmapImgDemPal);
  const QZ_GeoPal legend(d.Path("l.pal"));
  ASSERT_EQ(legend.GetColorCount(), 2);
  auto dl = platform::DC::CreateBitmap(1200, 1200);
  ASSERT_EQ(flat.DrawElevation(*dl, 50, 1100, proj, 0.01f, &legend, 0, nullptr), 1);
  EXPECT_EQ(dl->GetPixel(600, 600), platform::RGB(0, 255, 0));
}
