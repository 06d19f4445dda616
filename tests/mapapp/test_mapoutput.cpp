// The map's pictures, HTML pages and Coulomb project, and the fractal and
// point-pattern measures of pictures and epicentres.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "coulomb/Coulomb.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/FractalMeasures.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapExport.h"
#include "maplayers/Dem.h"
#include "platform/DC.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapVyrs.h"
#include "platform/Dib.h"
#include "platform/FileDialog.h"
#include "platform/FileHandOver.h"
#include "platform/ImageKit.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Browser.h"
#include "platform/ui/View.h"
#include "waveform/WaveDataSac.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using platform::GetBValue;
using platform::GetGValue;
using platform::GetRValue;
using platform::RGB;

const std::string kMapoutSamples = LV_SAMPLES;

platform::Dib MapoutDecode(const std::string& path) {
  platform::Dib d;
  const std::string bytes = ReadAll(path);
  EXPECT_EQ(platform::DecodeQt(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                               "gif", d),
            platform::kImgOk);
  return d;
}

}  // namespace

// GIF: an 8-bit picture keeps every index and colour (a noisy picture runs
// the code table full several times); a true-colour one comes back within
// the colour cube's half step.
TEST(MapOutput, GifRoundTrip) {
  EnsureQt();
  QTemporaryDir dir;
  std::mt19937 rng(7);
  for (const auto& [w, h, spread] : std::vector<std::tuple<int, int, int>>{
           {1, 1, 1}, {3, 2, 2}, {17, 5, 256}, {301, 257, 256}, {640, 480, 5}}) {
    platform::Dib d = platform::Dib::Create(w, h, 8);
    std::vector<platform::COLORREF> pal;
    for (int i = 0; i < 256; ++i) pal.push_back(RGB(i, (i * 7) & 255, 255 - i));
    platform::ApplyPaletteToDib(d, pal);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d.Row(y)[x] = std::uint8_t(rng() % unsigned(spread));
    const std::string path = dir.path().toStdString() + "/p.gif";
    ASSERT_EQ(platform::SaveDibAsImage(path, d, 6), platform::kImgOk);
    const platform::Dib back = MapoutDecode(path);
    ASSERT_EQ(back.Width(), w);
    ASSERT_EQ(back.Height(), h);
    int bad = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        bad += (back.GetPixel(x, y) & 0xffffff) != (pal[d.Row(y)[x]] & 0xffffff);
    EXPECT_EQ(bad, 0) << w << " x " << h;
  }
  platform::Dib rgb = platform::Dib::Create(64, 40, 24);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) rgb.SetPixel(x, y, RGB(x * 4, y * 6, (x * y) & 255));
  const std::string path = dir.path().toStdString() + "/t.GIF";
  ASSERT_EQ(platform::SaveDibAsImage(path, rgb, 6), platform::kImgOk);
  const platform::Dib back = MapoutDecode(path);
  ASSERT_EQ(back.Width(), 64);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto a = rgb.GetPixel(x, y), b = back.GetPixel(x, y);
      EXPECT_LE(std::abs(int(GetRValue(a)) - int(GetRValue(b))), 26);
      EXPECT_LE(std::abs(int(GetGValue(a)) - int(GetGValue(b))), 22);
      EXPECT_LE(std::abs(int(GetBValue(a)) - int(GetBValue(b))), 26);
    }
}

// The shown picture by extension (upper case too); the palette conversion
// takes each pixel's nearest entry and refuses a picture with a colour
// table; the line raster is bottom row first, white 0, other 1.
TEST(MapOutput, PictureSaveConvertAndLineRaster) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  CTerrovaDoc doc;
  EXPECT_EQ(doc.SavePicture(dir.path().toStdString() + "/none.jpg"), 0) << "no picture yet";
  auto img = std::make_shared<QImage>(40, 30, QImage::Format_RGB32);
  img->fill(qRgb(255, 255, 255));
  for (int x = 0; x < 40; ++x) img->setPixel(x, 0, qRgb(200, 10, 10));  // the top row
  img->setPixel(5, 29, qRgb(0, 0, 0));                                  // bottom row
  doc.SetMapPicture(img);
  for (const char* name : {"/a.JPG", "/a.jpg", "/a.bmp", "/a.gif", "/a.png", "/a.tif"}) {
    const std::string path = dir.path().toStdString() + name;
    ASSERT_EQ(doc.SavePicture(path), 1) << name;
    const platform::Dib back = platform::LoadImageAsDib(path);
    ASSERT_FALSE(back.IsEmpty()) << name;
    EXPECT_EQ(back.Width(), 40);
    EXPECT_EQ(back.Height(), 30);
    EXPECT_EQ(back.GetPixel(5, 29) & 0xffffff, 0u) << name;
  }
  EXPECT_EQ(doc.SavePicture(dir.path().toStdString() + "/nodir/a.jpg"), 0);
  EXPECT_EQ(doc.SavePicture(dir.path().toStdString() + "/noext"), 0);

  int w = 0, h = 0;
  const std::vector<std::uint8_t> lines = doc.MakeLineRaster(&w, &h);
  ASSERT_EQ(w, 40);
  ASSERT_EQ(h, 30);
  EXPECT_EQ(lines[5], 1);  // stored row 0 = the bottom row
  EXPECT_EQ(lines[6], 0);
  EXPECT_EQ(lines[std::size_t(29 * 40 + 17)], 1);  // the top row last
  int set = 0;
  for (auto v : lines) set += v;
  EXPECT_EQ(set, 41);

  platform::Dib rgb = platform::Dib::Create(3, 1, 24);
  rgb.SetPixel(0, 0, RGB(250, 5, 5));
  rgb.SetPixel(1, 0, RGB(10, 10, 10));
  rgb.SetPixel(2, 0, RGB(100, 120, 240));
  const std::vector<platform::COLORREF> pal = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
  std::string why;
  const platform::Dib eight = ConvertDibToPalette(rgb, pal, &why);
  ASSERT_EQ(eight.BitCount(), 8);
  EXPECT_EQ(eight.Row(0)[0], 1);
  EXPECT_EQ(eight.Row(0)[1], 0);
  EXPECT_EQ(eight.Row(0)[2], 2);
  EXPECT_EQ(eight.GetPixel(0, 0) & 0xffffff, RGB(255, 0, 0));
  EXPECT_TRUE(ConvertDibToPalette(eight, pal, &why).IsEmpty());
  EXPECT_EQ(why, "Not in true color!!");

  auto indexed = std::make_shared<QImage>(img->convertToFormat(QImage::Format_Indexed8));
  doc.SetMapPicture(indexed);
  EXPECT_TRUE(doc.MakeLineRaster(&w, &h).empty());
  EXPECT_EQ(w, 0);
}

namespace {

// An object map of placed objects: plain ones and one linked to a file.
std::unique_ptr<QZ_Gmap> MapoutLayer(const std::string& title, const std::string& link) {
  auto layer = std::make_unique<QZ_Gmap>("");
  layer->SetTitle(title);
  const int xs[] = {10, 50, 90, -30000, 130};
  for (int i = 0; i < 5; ++i) {
    auto* o = new QZ_GeoObj(i == 1 ? std::string("a <b> & \"c\"") : "site " + std::to_string(i));
    o->position = QZ_XYZ(139 + i * 0.1, 35.5, 0);
    o->SetScreenPoint(xs[i], 20 + i);
    layer->AddObject(o);
  }
  auto* f = new QZ_GeoObjFile(link, "photo");
  f->SetScreenPoint(77, 66);
  layer->AddObject(f);
  return layer;
}

bool MapoutXmllintHtml(const std::string& path, std::string* out) {
  QProcess p;
  p.start("xmllint", {"--html", "--noout", QString::fromStdString(path)});
  if (!p.waitForFinished(20000)) return false;
  *out = p.readAllStandardError().toStdString();
  return p.exitStatus() == QProcess::NormalExit;
}

}  // namespace

// The four pages: the frameset, the image map whose AREA coordinates are the
// drawn positions, the menu with escaped titles and labels, one page per
// object without a file (the third listed object is 00002.htm; the object
// never drawn is not listed), a linked file relative to the page folder.
TEST(MapOutput, HtmlPages) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString() + "/";
  QDir().mkpath(QString::fromStdString(root + "web"));
  QDir().mkpath(QString::fromStdString(root + "data"));
  map_test::WriteAll(root + "data/a b.jpg", "jpg");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kMapoutSamples + "/kanto.gmp"), 1);
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  for (auto& l : maps) l.layer->SetVisible(0);
  maps.push_back({MapoutLayer("<script>alert(1)</script>", root + "data/a b.jpg"),
                  "[OBJ_MAP]",
                  "",
                  "",
                  "test",
                  {}});
  auto img = std::make_shared<QImage>(320, 200, QImage::Format_RGB32);
  img->fill(qRgb(250, 240, 200));
  doc.SetMapPicture(img);

  const std::string frameset = root + "web/index.htm";
  ASSERT_EQ(doc.WriteHtmlPages(frameset, true), 1);
  for (const char* f : {"index.htm", "Menu.htm", "Gmap.htm", "Lobj.htm", "Gmap.jpg", "00000.htm",
                        "00001.htm", "00002.htm", "00003.htm"})
    EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "web/" + f))) << f;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(root + "web/00004.htm")));
  const std::string map = ReadAll(root + "web/Gmap.htm"), menu = ReadAll(root + "web/Menu.htm");
  for (const auto& [x, y, w] :
       std::vector<std::tuple<int, int, std::string>>{{10, 20, "00000.htm"},
                                                      {50, 21, "00001.htm"},
                                                      {90, 22, "00002.htm"},
                                                      {130, 24, "00003.htm"},
                                                      {77, 66, "../data/a%20b.jpg"}}) {
    const std::string area = "<AREA SHAPE=CIRCLE COORDS=" + std::to_string(x) + "," +
                             std::to_string(y) + ",10 HREF=\"" + w + "\" target=Lobj>\n";
    EXPECT_NE(map.find(area), std::string::npos) << area;
    EXPECT_NE(menu.find("movePoint(" + std::to_string(x) + ", " + std::to_string(y) + ")"),
              std::string::npos);
  }
  EXPECT_NE(map.find("<IMG USEMAP=#Gmap SRC=Gmap.jpg WIDTH=320 HEIGHT=200 ALT=ClickME!>"),
            std::string::npos);
  EXPECT_EQ(menu.find("<script>alert"), std::string::npos);
  EXPECT_NE(menu.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(menu.find("a &lt;b&gt; &amp; &quot;c&quot;"), std::string::npos);
  EXPECT_NE(ReadAll(root + "web/00001.htm").find("a &lt;b&gt; &amp; &quot;c&quot;"),
            std::string::npos);
  // The relative link resolves to the file.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "web/../data/a b.jpg")));
  EXPECT_EQ(CTerrovaDoc::RelativeLink("C:/maps/web/", "C:/maps/data/a.jpg"), "../data/a.jpg");
  EXPECT_EQ(CTerrovaDoc::RelativeLink("/m/web/", "/m/web/sub/a.jpg"), "sub/a.jpg");
  const QImage jpg(QString::fromStdString(root + "web/Gmap.jpg"));
  EXPECT_EQ(jpg.width(), 320);

  for (const char* f : {"index.htm", "Menu.htm", "Gmap.htm", "Lobj.htm", "00001.htm"}) {
    std::string errors;
    ASSERT_TRUE(MapoutXmllintHtml(root + "web/" + f, &errors)) << "xmllint runs";
    EXPECT_EQ(errors.find("error"), std::string::npos) << f << ": " << errors;
  }

  // A folder that cannot be written: 0, nothing claimed.
  const std::string locked = root + "locked/";
  QDir().mkpath(QString::fromStdString(locked));
  ::chmod(locked.c_str(), 0500);
  if (::access(locked.c_str(), W_OK) != 0)
    EXPECT_EQ(doc.WriteHtmlPages(locked + "i.htm", false), 0);
  ::chmod(locked.c_str(), 0700);
}

// The Coulomb project: the box (no terrain raster) as the area line, the
// scale, the catalogue copied beside it and named in a gmap line (the source
// catalogue unchanged byte for byte), the lake file's name; the Coulomb
// module reads it as a project.
TEST(MapOutput, CoulombTemplate) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string src = dir.path().toStdString() + "/src/";
  QDir().mkpath(QString::fromStdString(src + "map"));
  for (const char* f : {"/kanto_quakes.gmp", "/map/kanto_sites.txt", "/map/kanto_quakes.eqt"})
    map_test::WriteAll(src + f, ReadAll(kMapoutSamples + f));
  const std::string catalogue = ReadAll(src + "map/kanto_quakes.eqt");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(src + "kanto_quakes.gmp"), 1);
  QDir().mkpath(dir.path() + "/out");
  const std::string X = dir.path().toStdString() + "/out/p1.xml";
  ASSERT_EQ(doc.WriteCoulombTemplate(X), 1);
  const std::string xml = ReadAll(X);
  EXPECT_EQ(
      xml.rfind("<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<Lunavex_Coulomb ver=\"0.1\">\n",
                0),
      0u);
  EXPECT_NE(xml.find("     <area>utm, lo_w=139.0000, lo_e=141.0000, la_s=35.0000, la_n=37.0000, "
                     "grid_line=0.5000</area>\n"),
            std::string::npos);
  EXPECT_NE(xml.find("     <gmap>file=\"kanto_quakes.eqt\"</gmap>\n"), std::string::npos);
  EXPECT_EQ(xml.find("kanto_sites"), std::string::npos) << "a .txt layer does not qualify";
  EXPECT_NE(xml.find("   <fault>file=\"p1_Lake.xml\"</fault>\n"), std::string::npos);
  EXPECT_NE(xml.find("     <z-range unit=\"km\">min=-50, max=0,  ngrid=31 </z-range>\n"),
            std::string::npos);
  EXPECT_TRUE(QFile::exists(dir.path() + "/out/kanto_quakes.eqt"));
  EXPECT_EQ(ReadAll(src + "map/kanto_quakes.eqt"), catalogue);
  QZ_Coulomb c;
  std::string error;
  EXPECT_EQ(c.LoadProject(X, &error), 1) << error;

  // The project beside the catalogue itself: the catalogue is not written over.
  const std::string beside = src + "map/p2.xml";
  ASSERT_EQ(doc.WriteCoulombTemplate(beside), 1);
  EXPECT_EQ(ReadAll(src + "map/kanto_quakes.eqt"), catalogue);
  EXPECT_EQ(CTerrovaDoc::CoulombGridName(9.5, 10.5, 5.0, 6.0), "E000950_001050_N00500_00600.lem");
  EXPECT_EQ(doc.WriteCoulombTemplate(dir.path().toStdString() + "/missing/p.xml"), 0);
}

// The Coulomb project with the map's terrain: its elevation grid is written
// beside it and named; a grid of that name that the map reads (a terrain
// layer made of an earlier export) is never replaced, the render takes the
// next free name; a grid that cannot be written fails the export with its
// reason, and no project naming it is left.
TEST(MapOutput, CoulombTemplateGridNeverReplacesWhatTheMapReadsAndFailsAloud) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string src = dir.path().toStdString() + "/src/";
  QDir().mkpath(QString::fromStdString(src + "map"));
  for (const char* f : {"/kanto.gmp", "/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    map_test::WriteAll(src + f, ReadAll(kMapoutSamples + f));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(src + "kanto.gmp"), 1);
  // The terrain raster as a drawing of the map leaves it.
  QImage image(400, 400, QImage::Format_RGB32);
  doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(10000, 10000));
  {
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    int mw = 0, mh = 0;
    doc.GetBaseMap()->PixelSize(&mw, &mh);
    doc.RenderMap(dc, 0, 0, mw, mh);
    dc.Close();
  }
  ASSERT_NE(doc.GetDem(), nullptr);
  ASSERT_NE(doc.GetDem()->GetHeights(), nullptr);
  const std::string out = dir.path().toStdString() + "/out/";
  QDir().mkpath(QString::fromStdString(out));
  const std::string grid = CTerrovaDoc::CoulombGridName(139, 141, 35, 37);
  ASSERT_EQ(doc.WriteCoulombTemplate(out + "p1.xml"), 1);
  EXPECT_NE(ReadAll(out + "p1.xml").find("<dem>file=\"" + grid + "\"</dem>"), std::string::npos);
  const std::string first = ReadAll(out + grid);
  ASSERT_FALSE(first.empty());
  // The grid becomes a terrain layer of the map; the next export keeps it.
  ASSERT_GT(doc.AddTerrainLayer(out + grid), 0);
  map_test::WriteAll(out + grid, first + "kept");  // a mark the render would remove
  ASSERT_EQ(doc.WriteCoulombTemplate(out + "p2.xml"), 1);
  const std::string second = grid.substr(0, grid.size() - 4) + "_2.lem";
  EXPECT_EQ(ReadAll(out + grid), first + "kept") << "the map's own source stays";
  EXPECT_NE(ReadAll(out + "p2.xml").find("<dem>file=\"" + second + "\"</dem>"), std::string::npos);
  EXPECT_FALSE(ReadAll(out + second).empty());
  // A grid that cannot be written (a folder holds its name): no project.
  const std::string bad = dir.path().toStdString() + "/bad/";
  QDir().mkpath(QString::fromStdString(bad + grid + "/inside"));
  rec.texts.clear();
  EXPECT_EQ(doc.WriteCoulombTemplate(bad + "p3.xml"), 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(bad + "p3.xml")));
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_NE(rec.texts.back().find("its elevation grid " + bad + grid + " could not be written"),
            std::string::npos)
      << rec.texts.back();
}

namespace {

// A Koch curve of the given depth drawn into a w x w raster.
std::vector<std::uint8_t> MapoutKoch(int w, int depth) {
  std::vector<std::pair<double, double>> pts = {{0, 0}, {1, 0}};
  for (int d = 0; d < depth; ++d) {
    std::vector<std::pair<double, double>> next;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const auto [x0, y0] = pts[i];
      const auto [x1, y1] = pts[i + 1];
      const double dx = (x1 - x0) / 3, dy = (y1 - y0) / 3;
      const double c = std::cos(M_PI / 3), s = std::sin(M_PI / 3);
      next.push_back({x0, y0});
      next.push_back({x0 + dx, y0 + dy});
      next.push_back({x0 + dx + dx * c - dy * s, y0 + dy + dx * s + dy * c});
      next.push_back({x0 + 2 * dx, y0 + 2 * dy});
    }
    next.push_back(pts.back());
    pts = next;
  }
  std::vector<std::uint8_t> r(std::size_t(w) * std::size_t(w), 0);
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    for (int k = 0; k <= 8; ++k) {
      const double t = k / 8.0;
      const int x = int((pts[i].first + t * (pts[i + 1].first - pts[i].first)) * (w - 1));
      const int y = int((0.05 + pts[i].second + t * (pts[i + 1].second - pts[i].second)) * (w - 1));
      if (x >= 0 && y >= 0 && x < w && y < w)
        r[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 1;
    }
  return r;
}

}  // namespace

// Box counting: a line 1, a filled square 2, the Koch curve log 4 / log 3
// (over the boxes between the pixel and the curve's size).
TEST(MapOutput, BoxCountingDimensions) {
  const int w = 2048;
  std::vector<std::uint8_t> line(std::size_t(w) * w, 0), square(std::size_t(w) * w, 1);
  for (int x = 0; x < w; ++x) line[std::size_t(w / 3) * w + std::size_t(x)] = 1;
  EXPECT_NEAR(BoxCountDimension(BoxCount(line.data(), w, w)), 1.0, 1e-9);
  EXPECT_NEAR(BoxCountDimension(BoxCount(square.data(), w, w)), 2.0, 1e-9);
  const QZ_ScalingFit koch = BoxCount(MapoutKoch(w, 7).data(), w, w);
  // Boxes from 2 to 512 pixels: above the drawing's pixel, below its size.
  std::vector<double> s, n;
  ASSERT_EQ(koch.scales.size(), 11u);
  for (std::size_t i = 1; i + 1 < koch.scales.size(); ++i)
    s.push_back(koch.scales[i]), n.push_back(koch.counts[i]);
  EXPECT_NEAR(-LogLogSlope(s, n), std::log(4.0) / std::log(3.0), 0.03);
  EXPECT_EQ(BoxCount(nullptr, 0, 0).used, 0);
}

// The correlation integral equals a brute-force pair count at every radius
// and has slope 2 for uniform points; Ripley's K of a Poisson pattern is
// pi r^2 within its sampling error.
TEST(MapOutput, CorrelationIntegralAndRipleyK) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 3000;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = u(rng), y[std::size_t(i)] = u(rng);
  const std::vector<double> radii = {0.005, 0.01, 0.02, 0.04, 0.08};
  const QZ_ScalingFit c = CorrelationIntegral(x, y, radii);
  for (std::size_t k = 0; k < radii.size(); ++k) {
    long long pairs = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && std::hypot(x[std::size_t(i)] - x[std::size_t(j)],
                                 y[std::size_t(i)] - y[std::size_t(j)]) <= radii[k])
          ++pairs;
    EXPECT_EQ(c.counts[k], double(pairs)) << radii[k];
  }
  EXPECT_NEAR(c.slope, 2.0, 0.1);
  const std::vector<double> kr = {0.02, 0.05, 0.1};
  const std::vector<double> K = RipleyK(x, y, 0, 1, 0, 1, kr);
  for (std::size_t k = 0; k < kr.size(); ++k)
    EXPECT_NEAR(K[k] / (M_PI * kr[k] * kr[k]), 1.0, 0.08) << kr[k];
  EXPECT_EQ(CorrelationIntegral({1.0}, {1.0}, radii).counts[0], 0.0);
}

// The analyses' numbers: gap runs (the leading run counts, the trailing
// does not), the q = 2 integral as the pair share, coincident points at the
// smallest radius, box counts of a filled square, and the result texts.
TEST(MapOutput, AdvancedAnalysesNumbers) {
  const int w = 40, h = 12;
  std::vector<std::uint8_t> r(std::size_t(w) * h, 0);
  r[3] = r[9] = 1;                // row 0: runs of 3 and 5 pixels, then the trailing run
  r[std::size_t(3 * w + 7)] = 1;  // row 3 is not scanned
  const std::vector<int> bins = GapDistribution(r.data(), w, h);
  ASSERT_EQ(bins.size(), 8u);
  EXPECT_EQ(bins[0], 1);
  EXPECT_EQ(bins[1], 1);
  for (std::size_t b = 2; b < bins.size(); ++b) EXPECT_EQ(bins[b], 0);
  const std::string gap = GapMfrText(bins, "S", 139, 35, 0.5);
  EXPECT_EQ(gap.substr(0, gap.find('\n', gap.find('\n') + 1) + 1),
            "r, (km)@N(r))@Distance Distribution:S~(139 35)\n8  1  1\n");
  EXPECT_NE(gap.find("\n2.500000 1\n"), std::string::npos);

  std::vector<double> x = {0, 0, 3, 10, 50, 200}, y = {0, 0, 4, 0, 0, 0};
  const QZ_CorrTable t = GeneralisedCorrelation(x, y);
  ASSERT_EQ(t.size(), 33u);
  const double N = 6;
  // r_0 = 1: the coincident pair only; r_7 = 5.01: (0,0)-(3,4) twice more.
  EXPECT_NEAR(t[0][0], std::log10(1.0 / (N * (N - 1))), 1e-9);
  EXPECT_NEAR(t[7][0], std::log10(3.0 / (N * (N - 1))), 1e-9);
  // q = 3 at r_0: ((1/N) (1/(N-1))^2)^(1/2).
  EXPECT_NEAR(t[0][1], std::log10(std::sqrt(1.0 / N / ((N - 1) * (N - 1)))), 1e-9);
  EXPECT_NEAR(t[32][0], std::log10(15.0 / 30.0), 1e-9) << "all pairs at 1585";
  const std::string mfr = CorrelationMfrText(t, "S", 6, 139, 35);
  EXPECT_EQ(mfr.rfind("Log(r), km@Log(C(R>r))@S N=6~(139 35)\n33  2  15\n0.000000 ", 0), 0u);
  EXPECT_NE(mfr.find("[OPTION]\n0\n0 2.5\n-5 0\n2,20;20,200\n"), std::string::npos);

  std::vector<std::uint8_t> full(std::size_t(100) * 100, 1);
  const QZ_BoxCounts bc = BoxCountTable(full.data(), 100, 100, false);
  ASSERT_EQ(bc.sides.size(), 22u);
  for (std::size_t i = 0; i < bc.sides.size(); ++i) {
    const int side = bc.sides[i];
    const double k = std::ceil(100.0 / side);
    EXPECT_EQ(bc.n0[i], k * k) << side;
    // N1: the boxes of at least side / 2 pixels (edge boxes are cut).
    const int edge = 100 % side == 0 ? side : 100 % side;
    const int kk = int(k) - 1;
    double n1 = double(kk) * kk;
    if (edge * side >= side / 2) n1 += 2.0 * kk;
    if (edge * edge >= side / 2) n1 += 1;
    EXPECT_EQ(bc.n1[i], n1) << side;
  }
  const QZ_BoxCounts marked = BoxCountTable(full.data(), 100, 100, true);
  EXPECT_EQ(marked.n1[0], 0) << "no unset pixel in any box";
  const std::string ps = BoxCountPsText(bc, "S", 139, 35, 141, 37, 1.0);
  EXPECT_EQ(ps.rfind("PSDATA01 Box-Counting:S Area:(139.0 35.0, 141.0 37.0)\nSAMPLES 22\n"
                     "r(km) N0(r) N1(r)\n0.301030 3.397940 3.397940\n",
                     0),
            0u);
  EXPECT_NE(ps.find("[OPTION]\n0\n0 1.5\n0 4\n2,13;15,200\n"), std::string::npos);
  EXPECT_EQ(PaletteAreaText({0.25, 0.75}, {"sand", "clay"}, 139, 141, 35, 37),
            "PSDATA01 Geological statistics. Area:(w:139 e:141 s:35 n:37)\nSAMPLES 2\n"
            "PalIndex Area(relative)\n000 0.2500 sand\n001 0.7500 clay\n");
}

// The program on the sample map: "Create HTML Pages" (absolute links)
// writes the pages of the shown map with an AREA for each drawn site and the
// Html pane shows the frameset; "Create Lunavex_CFS <XML> file" writes the
// project and hands it to the main program's listener; the source catalogue
// stays as it was.
// The pages of an export land together: one page that cannot be written
// (its file read-only) leaves the folder without any page of the export,
// the old file as it was, and the message says why.
TEST(MapOutput, HtmlPagesLandTogetherOrNotAtAll) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string web = dir.path().toStdString() + "/web/";
  QDir().mkpath(QString::fromStdString(web));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kMapoutSamples + "/kanto.gmp"), 1);
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  for (auto& l : maps) l.layer->SetVisible(0);
  maps.push_back({MapoutLayer("sites", web + "none.jpg"), "[OBJ_MAP]", "", "", "test", {}});
  auto img = std::make_shared<QImage>(320, 200, QImage::Format_RGB32);
  img->fill(qRgb(250, 240, 200));
  doc.SetMapPicture(img);
  map_test::WriteAll(web + "00002.htm", "kept");
  ::chmod((web + "00002.htm").c_str(), 0444);
  EXPECT_EQ(doc.WriteHtmlPages(web + "index.htm", false), 0);
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_NE(rec.texts.back().find("00002.htm: the file is read-only"), std::string::npos)
      << rec.texts.back();
  for (const char* f : {"index.htm", "Menu.htm", "Gmap.htm", "Lobj.htm", "00000.htm", "00001.htm"})
    EXPECT_FALSE(QFile::exists(QString::fromStdString(web + f))) << f;
  EXPECT_EQ(ReadAll(web + "00002.htm"), "kept");
  // Only the picture and the kept file: no temporary folder.
  EXPECT_EQ(QDir(QString::fromStdString(web))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .size(),
            2);
  ::chmod((web + "00002.htm").c_str(), 0644);
  ASSERT_EQ(doc.WriteHtmlPages(web + "index.htm", false), 1);
  EXPECT_NE(ReadAll(web + "00002.htm"), "kept");
}

// No page of the export replaces a file the map reads: a linked file in the
// page folder named as an object's page, as a fixed page or as the frameset
// ends the export before anything is written, and the message names it.
TEST(MapOutput, HtmlPagesNeverReplaceAFileTheMapReads) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string web = dir.path().toStdString() + "/web/";
  QDir().mkpath(QString::fromStdString(web));
  auto img = std::make_shared<QImage>(320, 200, QImage::Format_RGB32);
  img->fill(qRgb(250, 240, 200));
  for (const auto& [linked, frameset] : std::vector<std::pair<std::string, std::string>>{
           {"00002.htm", "index.htm"}, {"Menu.htm", "index.htm"}, {"photo.htm", "photo.htm"}}) {
    SCOPED_TRACE(linked);
    platform::MessageRecorder rec;
    map_test::WriteAll(web + linked, "source");
    CTerrovaDoc doc;
    ASSERT_EQ(doc.ReadMapFile(kMapoutSamples + "/kanto.gmp"), 1);
    auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
    for (auto& l : maps) l.layer->SetVisible(0);
    maps.push_back({MapoutLayer("sites", web + linked), "[OBJ_MAP]", "", "", "test", {}});
    doc.SetMapPicture(img);
    EXPECT_EQ(doc.WriteHtmlPages(web + frameset, false), 0);
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_NE(rec.texts.back().find(web + linked + " (the linked file of \"photo\")"),
              std::string::npos)
        << rec.texts.back();
    EXPECT_EQ(ReadAll(web + linked), "source");
    EXPECT_EQ(QDir(QString::fromStdString(web))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              1)
        << "nothing written, not even the picture";
    QFile::remove(QString::fromStdString(web + linked));
  }
}

TEST(MapOutput, ProgramWritesPagesAndHandsOverTheProject) {
  // The window seams go again after the program (later tests of the
  // binary ask their dialogs without them).
  struct SeamsAfter {
    ~SeamsAfter() { platform::RemoveWindowSeams(); }
  } seamsAfter;
  map_test::SampleProgram s(true);
  ASSERT_TRUE(s.Open("MapOutput"));
  std::vector<std::string> opened;
  platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
  const std::string out = s.dir.path().toStdString() + "/web/";
  QDir().mkpath(QString::fromStdString(out));
  {
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(out + "map.htm");
    s.rec.Answer(platform::IDNO);
    ASSERT_TRUE(s.app.MainFrame()->ExecuteCommand(ID_MAP_HTML_PAGES));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Specify HTML file");
  }
  for (const char* f : {"map.htm", "Menu.htm", "Gmap.htm", "Lobj.htm", "Gmap.jpg"})
    EXPECT_TRUE(QFile::exists(QString::fromStdString(out + f))) << f;
  const std::string gmap = ReadAll(out + "Gmap.htm");
  int areas = 0, placed = 0;
  for (std::size_t at = gmap.find("<AREA"); at != std::string::npos;
       at = gmap.find("<AREA", at + 1))
    ++areas;
  for (auto& l : s.doc->Layers(CTerrovaDoc::kObjectMaps))
    if (l.layer && l.layer->IsVisible())
      for (int i = 0; i < l.layer->GetObjectCount(); ++i) {
        const platform::POINT drawn = l.layer->GetObjectAt(i)->GetScreenPoint();
        if (drawn.x == kQZ_NotDrawn || drawn.y == kQZ_NotDrawn) continue;
        ++placed;
        // The drawn position as a pixel of the picture, inside it.
        const platform::POINT p = s.view->DevicePoint(drawn);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.x, s.view->width());
        EXPECT_LT(p.y, s.view->height());
        EXPECT_NE(gmap.find("COORDS=" + std::to_string(p.x) + "," + std::to_string(p.y) + ",10"),
                  std::string::npos);
      }
  EXPECT_GT(placed, 0) << "the sample's sites are drawn";
  EXPECT_EQ(areas, placed);
  const QImage jpg(QString::fromStdString(out + "Gmap.jpg"));
  EXPECT_EQ(jpg.size(), s.view->size());
  platform::WebView* pane = s.frame->GetHtmlPane(0);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->LocationUrl(), out + "Menu.htm");
  // What the pane shows: the sample's sites as entries; one click opens the
  // site's page in the pane.
  const QString shown = pane->toPlainText();
  EXPECT_TRUE(shown.contains("Kanto sites")) << shown.toStdString();
  pane->Navigate(out + "00000.htm");
  EXPECT_TRUE(pane->toPlainText().contains("Position")) << pane->toPlainText().toStdString();

  // A click on a drawn site shows its page in the pane.
  s.doc->SetTempPagePath(s.dir.path().toStdString() + "/gmap00.htm");
  QPoint site(-1, -1);
  QZ_GeoObj* picked = nullptr;
  for (int y = 0; y < s.view->height() && !picked; y += 3)
    for (int x = 0; x < s.view->width() && !picked; x += 3) {
      QZ_Gmap* l = nullptr;
      QZ_GeoObj* o = s.view->PickAt(x, y, &l);
      if (o && o->GetLinkKind() <= 0 && l && l->GetTitle() == "Kanto sites")
        picked = o, site = {x, y};
    }
  ASSERT_NE(picked, nullptr) << "a site lies on the map";
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(site), QPointF(s.view->mapToGlobal(site)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(s.view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(site), QPointF(s.view->mapToGlobal(site)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(s.view, &release);
  EXPECT_EQ(pane->LocationUrl(), s.dir.path().toStdString() + "/gmap00.htm");
  EXPECT_TRUE(pane->toPlainText().contains(QString::fromStdString(picked->GetFieldsText(0))))
      << pane->toPlainText().toStdString();

  // The main program's side of the hand-over, on a thread of its own as in
  // another process (the sender waits for its answer).
  const std::string title = "LunavexOut" + std::to_string(getpid());
  CGmapFrame::MainProgramTitle() = title;
  std::vector<std::string> received;
  std::atomic<int> listening{0};
  QThread* peer = QThread::create([&] {
    QEventLoop loop;
    platform::FileHandOver listener([&](const std::string& p) {
      received.push_back(p);
      loop.quit();
    });
    listening = listener.Listen(title) ? 1 : -1;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
  });
  peer->start();
  while (listening == 0) QThread::msleep(5);
  ASSERT_EQ(listening, 1);
  const std::string catalogue = ReadAll(s.folder + "map/kanto_quakes.eqt");
  {
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(out + "cfs.xml");
    ASSERT_TRUE(s.app.MainFrame()->ExecuteCommand(ID_MAP_COULOMB_PROJECT));
  }
  peer->wait(25000);
  delete peer;
  CGmapFrame::MainProgramTitle() = "Lunavex";
  platform::SetBrowserForTests(nullptr);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], out + "cfs.xml");
  ASSERT_FALSE(opened.empty());
  EXPECT_NE(opened.back().find("Utl_Coulomb.htm"), std::string::npos);
  QZ_Coulomb c;
  std::string error;
  EXPECT_EQ(c.LoadProject(out + "cfs.xml", &error), 1) << error;
  EXPECT_EQ(ReadAll(s.folder + "map/kanto_quakes.eqt"), catalogue);
}

// The layer commands as one table: code, item, fixture layer, result and what
// the map holds afterwards. Item 1 of 111 imports twice and is cancelled: 3.
// "Create HTML Pages" on a map of many sites goes on the worker thread: the
// read-out shows the pages written, and a Stop before the commit leaves the
// folder as it was (an old page and an old frameset kept, no new file, no
// temporary folder); run to its end, every page is there and the pane shows
// the menu page.
TEST(MapOutput, ProgramWritesManyPagesOnTheWorkerThread) {
  struct SeamsAfter {
    ~SeamsAfter() { platform::RemoveWindowSeams(); }
  } seamsAfter;
  map_test::SampleProgram s;
  ASSERT_TRUE(s.Open("MapOutputMany"));
  const auto addSites = [&](int count) {
    auto layer = std::make_unique<QZ_Gmap>("");
    layer->SetTitle("Many sites");
    for (int i = 0; i < count; ++i) {
      auto* o = new QZ_GeoObj("site " + std::to_string(i) + "\tfield <" + std::to_string(i) + ">");
      o->position =
          QZ_XYZ(139.2 + 0.6 * (i % 257) / 257.0, 35.4 + 0.4 * (i / 257 % 211) / 211.0, 0);
      layer->AddObject(o);
    }
    auto& maps = s.doc->Layers(CTerrovaDoc::kObjectMaps);
    for (auto& l : maps)
      if (l.layer) l.layer->SetVisible(0);
    maps.push_back({std::move(layer), "[OBJ_MAP]", "", "", "many", {}});
  };
  const auto entries = [](const std::string& folder) {
    QStringList l = QDir(QString::fromStdString(folder))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    l.sort();
    return l.join(" ").toStdString();
  };
  const auto run = [&](const std::string& frameset) {
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(frameset);
    s.rec.Answer(platform::IDNO);
    return s.app.MainFrame()->ExecuteCommand(ID_MAP_HTML_PAGES);
  };

  const int kMany = 30000;
  addSites(kMany);
  const std::string web = s.dir.path().toStdString() + "/web/";
  QDir().mkpath(QString::fromStdString(web));
  map_test::WriteAll(web + "00000.htm", "old page");
  map_test::WriteAll(web + "map.htm", "old frameset");
  const std::string before = entries(web);
  {
    const std::size_t messages = s.rec.texts.size();
    ASSERT_TRUE(run(web + "map.htm"));
    ASSERT_TRUE(platform::BackgroundJob::Running()) << "the pages are written off the window";
    std::string readout;
    // (By time, not by turns: on a loaded machine the job's first count may
    // take a while.)
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && platform::BackgroundJob::Running()) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      readout = platform::BackgroundJob::ReadoutText();
      if (readout.find(" %") != std::string::npos && readout.find(": 0 %") == std::string::npos)
        break;
    }
    EXPECT_EQ(readout.rfind("Create HTML Pages: ", 0), 0u) << readout;
    EXPECT_NE(readout.find(" of 30000 pages"), std::string::npos) << readout;
    {
      // The read-out and Stop side by side inside the window's status bar,
      // the read-out as wide as it was made (not squeezed under the button).
      QWidget* label = nullptr;
      QWidget* stop = nullptr;
      for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == QLatin1String("JobProgress")) label = w;
        if (w->objectName() == QLatin1String("JobStop")) stop = w;
      }
      ASSERT_TRUE(label && stop);
      QWidget* bar = label->parentWidget();
      EXPECT_EQ(label->width(), 320);
      EXPECT_LE(label->geometry().right(), stop->geometry().left());
      EXPECT_LE(stop->geometry().right(), bar->width()) << "the Stop inside the bar";
      EXPECT_EQ(bar->width(), bar->window()->width());
    }
    platform::BackgroundJob::Stop();
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_EQ(entries(web), before) << "the folder as it was";
    EXPECT_EQ(ReadAll(web + "00000.htm"), "old page");
    EXPECT_EQ(ReadAll(web + "map.htm"), "old frameset");
    EXPECT_NE(s.app.MainFrame()->StatusText(0).find("Stopped"), std::string::npos)
        << s.app.MainFrame()->StatusText(0);
    EXPECT_EQ(s.rec.texts.size(), messages + 1) << "only the question of the links";
  }

  // A smaller map still over the threshold, run to its end.
  const int kSome = 3000;
  s.doc->Layers(CTerrovaDoc::kObjectMaps).pop_back();
  addSites(kSome);
  const std::string out = s.dir.path().toStdString() + "/out/";
  QDir().mkpath(QString::fromStdString(out));
  ASSERT_TRUE(run(out + "map.htm"));
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  for (const char* f : {"map.htm", "Menu.htm", "Gmap.htm", "Lobj.htm", "Gmap.jpg", "00000.htm"})
    EXPECT_TRUE(QFile::exists(QString::fromStdString(out + f))) << f;
  const int pages = int(QDir(QString::fromStdString(out)).entryList({"?????.htm"}).size());
  EXPECT_EQ(pages, kSome) << "one page a drawn site";
  char last[16];
  std::snprintf(last, sizeof last, "%05d.htm", kSome - 1);
  const std::string page = ReadAll(out + last);
  EXPECT_NE(page.find("field &lt;"), std::string::npos) << page;
  std::string errors;
  ASSERT_TRUE(MapoutXmllintHtml(out + last, &errors)) << "xmllint runs";
  EXPECT_EQ(errors.find("error"), std::string::npos) << errors;
  platform::WebView* pane = s.frame->GetHtmlPane(0);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->LocationUrl(), out + "Menu.htm");
  EXPECT_TRUE(pane->toPlainText().contains("Many sites"));
  EXPECT_NE(s.app.MainFrame()->StatusText(0).find("HTML pages of the map written"),
            std::string::npos)
      << s.app.MainFrame()->StatusText(0);
}

TEST(MapOutput, LayerCommandsTable) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string src = dir.path().toStdString() + "/";
  QDir().mkpath(QString::fromStdString(src + "map"));
  for (const char* f : {"kanto_quakes.gmp", "map/kanto_sites.txt", "map/kanto_quakes.eqt"})
    map_test::WriteAll(src + f, ReadAll(kMapoutSamples + "/" + f));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(src + "kanto_quakes.gmp"), 1);
  QZ_GeoProj* proj = doc.GetProjection();
  QZ_Gmap* eq = nullptr;
  for (auto& l : doc.Layers(CTerrovaDoc::kObjectMaps))
    if (dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = l.layer.get();
  ASSERT_NE(eq, nullptr);
  QZ_Gmap* utility = nullptr;
  for (const auto& l : doc.BuiltInLayers())
    if (dynamic_cast<QZ_GmapVyrs*>(l.layer.get())) utility = l.layer.get();
  ASSERT_NE(utility, nullptr);
  const std::size_t events = dynamic_cast<QZ_GmapPs_EQ*>(eq)->quakes.size();

  struct Row {
    int code, item;
    QZ_Gmap* layer;
    int result;
    const char* says;  // a part of the last message, or ""
  };
  const Row rows[] = {
      {111, 0, eq, 2, ""},
      {111, 1, eq, 3, ""},  // two imports, then cancel
      {111, 1, eq, 0, ""},  // cancel at once
      {111, 4, eq, 0, ""},
      {111, 7, eq, 0, ""},  // the seed-folder dialog cancelled
      {111, 8, eq, 0, "Load a velocity model with precalculated Green functions"},
      {112, 1, eq, 0, "No earth-tide layer is chosen"},
      {701, 2, utility, 1, ""},
      {710, 0, utility, 1, ""},
      {710, 0, utility, 0, "Already existing"},
      {605, 0, eq, 1, ""},
      {250, 0, eq, 0, ""},
      {120, 0, eq, 0, "has no action"},
  };
  platform::FileDialogRecorder files;
  for (const Row& r : rows) {
    if (r.code == 111 && eq->GetOptionRowCount() > 11) eq->GetOptionRow(11)->value = r.item;
    if (r.code == 112 && eq->GetOptionRowCount() > 13) eq->GetOptionRow(13)->value = r.item;
    if (r.code == 701) utility->GetOptionRow(4)->value = r.item;
    if (r.code == 111 && r.item == 1) {
      if (r.result == 3) {
        files.Answer(src + "map/kanto_quakes.eqt");
        files.Answer(src + "map/kanto_quakes.eqt");
      }
      files.Cancel();
    }
    rec.texts.clear();
    EXPECT_EQ(doc.OnLayerCommand(r.layer, proj, r.code, doc.GetLayerTable()), r.result)
        << r.code << " item " << r.item;
    if (*r.says) {
      ASSERT_FALSE(rec.texts.empty()) << r.code << " item " << r.item;
      EXPECT_NE(rec.texts.back().find(r.says), std::string::npos) << rec.texts.back();
    }
  }
  EXPECT_GE(dynamic_cast<QZ_GmapPs_EQ*>(eq)->quakes.size(), 3 * events) << "two imports";
  bool mesh = false, net = false;
  for (int list : {int(CTerrovaDoc::kBaseImages), int(CTerrovaDoc::kObjectMaps)})
    for (auto& l : doc.Layers(list)) {
      mesh |= l.layer && l.layer->GetTitle() == "TriMesh of random points";
      net |= l.layer && l.layer->GetTitle() == "SeismicNet";
    }
  EXPECT_TRUE(mesh);
  EXPECT_TRUE(net);
}

// The SAC sets of the selected events: inside the time window (a name's
// 500 ms counts), the depth and magnitude bounds and the map's region (its
// border included) they are copied; the others, a damaged set and a name of
// another form are not; a read-only output folder is reported and nothing
// counted.
TEST(MapOutput, CollectEventSacs) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString() + "/";
  const std::string from = root + "sets/", to = root + "out/";
  QDir().mkpath(QString::fromStdString(from));
  QDir().mkpath(QString::fromStdString(to));
  const std::string src = root + "map/";
  QDir().mkpath(QString::fromStdString(src));
  for (const char* f : {"kanto_quakes.gmp", "map/kanto_sites.txt", "map/kanto_quakes.eqt"})
    map_test::WriteAll(root + f, ReadAll(kMapoutSamples + "/" + f));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(root + "kanto_quakes.gmp"), 1);
  QZ_GmapPs_EQ* eq = nullptr;
  for (auto& l : doc.Layers(CTerrovaDoc::kObjectMaps))
    if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
  ASSERT_NE(eq, nullptr);
  // The window: 2015-06-01 00:00:00.5 to 2015-06-02 UTC; depth 0-50 km, M 3-8.
  eq->header.lower[2] = JulianDayOfDate(2015, 6, 1, 0, 0, 0.5f, 0);
  eq->header.upper[2] = JulianDayOfDate(2015, 6, 2, 0, 0, 0, 0);
  eq->header.lower[0] = 0, eq->header.upper[0] = 50;
  eq->header.lower[1] = 3, eq->header.upper[1] = 8;
  const float* r = doc.GetProjection()->GetRegionF();
  const double west = r[QZ_GeoProj::kWest], north = r[QZ_GeoProj::kNorth];
  struct Set {
    const char* name;
    float depth, mag;
    double lon, lat;
    bool taken;
  } sets[] = {
      {"2015_ 6_ 1_ 0_ 0_500.sacs", 10, 5, 140, 36, true},    // 0.5 s: the window's start
      {"2015_ 6_ 1_ 0_ 0_499.sacs", 10, 5, 140, 36, false},   // before it
      {"2015_ 6_ 1_12_30_0.sacs", 10, 5, west, north, true},  // on the region's corner
      {"2015_ 6_ 1_12_31_0.sacs", 60, 5, 140, 36, false},     // too deep
      {"2015_ 6_ 1_12_32_0.sacs", 10, 2.5f, 140, 36, false},  // too small
      {"2015_ 6_ 1_12_33_0.sacs", 10, 5, 150, 36, false},     // outside the region
      {"2015_ 6_ 3_ 0_ 0_0.sacs", 10, 5, 140, 36, false},     // after the window
  };
  for (const Set& s : sets) {
    QZ_WaveDataSAC_Ex w;
    w.AllocSacSet(1);
    w.sacHeaders[0].npts = 4;
    w.sacHeaders[0].evdp = s.depth;
    w.sacHeaders[0].user0 = s.mag;
    w.sacHeaders[0].evlo = float(s.lon);
    w.sacHeaders[0].evla = float(s.lat);
    ASSERT_EQ(w.WriteSacsFile(from + s.name), 0) << s.name;  // 0: written
  }
  map_test::WriteAll(from + "2015_ 6_ 1_ 1_ 0_0.sacs", "damaged");
  map_test::WriteAll(from + "notes.sacs", "no time");
  std::string report;
  EXPECT_EQ(doc.CollectEventSacs(eq, doc.GetProjection(), from, to, nullptr, &report), 2) << report;
  for (const Set& s : sets)
    EXPECT_EQ(QFile::exists(QString::fromStdString(to + s.name)), s.taken) << s.name;
  EXPECT_EQ(ReadAll(to + sets[0].name), ReadAll(from + sets[0].name));

  const std::string locked = root + "locked/";
  QDir().mkpath(QString::fromStdString(locked));
  ::chmod(locked.c_str(), 0500);
  if (::access(locked.c_str(), W_OK) != 0) {
    EXPECT_EQ(doc.CollectEventSacs(eq, doc.GetProjection(), from, locked, nullptr, &report), 0);
    EXPECT_NE(report.find("2 could not be written"), std::string::npos) << report;
  }
  ::chmod(locked.c_str(), 0700);
}
