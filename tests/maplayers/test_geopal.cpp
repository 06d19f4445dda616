// The geological legend palette (legend files, numeric ramps, colours of
// values, the unit of a pixel, the legend bar) and the image layer's legend
// read-outs over indexed and true-colour pictures.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapImg.h"
#include "maplayers/ImgObj.h"
#include "platform/DC.h"
#include "platform/Dib.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct GeoPalDir {
  QTemporaryDir dir;
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    WriteText(Path(name), text);
    return Path(name);
  }
};

const char* const kLegend =
    "Geology of the test sheet\n"
    "No\tR\tG\tB\tUnit\tDescription\n"
    "1 255 0 0 Qa\tAlluvium, sand and gravel\n"
    "2 0 255 0 Tm\tMiocene mudstone\n"
    "3 0 0 255 Gr\tCretaceous granite\n";

// An 8-bit picture of w x h whose pixel (x, y from the top) is index
// (x / (w / 4)) % 4, with the colours of the legend above in its table, and
// a side file placing it over 139..141 E, 35..36 N.
std::string WriteIndexedPicture(const GeoPalDir& d, const std::string& name, int w, int h) {
  platform::Dib dib = platform::Dib::Create(w, h, 8);
  std::uint8_t* table = dib.MutablePacked().data() + platform::Dib::kHeaderSize;
  const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  for (int i = 0; i < 4; ++i)
    table[4 * i] = std::uint8_t(colours[i][2]), table[4 * i + 1] = std::uint8_t(colours[i][1]),
              table[4 * i + 2] = std::uint8_t(colours[i][0]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dib.Row(y)[x] = std::uint8_t((x / std::max(1, w / 4)) % 4);
  const std::string path = d.Path(name + ".bmp");
  EXPECT_TRUE(platform::SaveDibToPath(dib, path));
  d.Write(name + ".hdr", "test sheet\n139 36 141 35\n");
  return path;
}

void GeoPalEnsureGui() {
  static int argc = 1;
  static char name[] = "test_geopal";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace

// The header line's flags: "RGB:100" at the end scales percent colours (and
// is cut before "RANK:ON" is looked for); entry lines with and without a
// description; "[" and a line of four numbers end the entries.
TEST(GeoPal, LegendFileHeaderFlagsAndEntryLines) {
  GeoPalDir d;
  struct Case {
    const char* first;
    bool valueTable;
  } cases[] = {{"Title RANK:ON RGB:100", true}, {"Title RGB:100 RANK:ON", false}};
  for (const Case& c : cases) {
    const std::string path = d.Write("a.pal", std::string(c.first) +
                                                  "\n"
                                                  "No\tR\tG\tB\tAge (Ma)   \n"
                                                  "1 100 101 50 10\tfirst class\n"
                                                  "2 0 20 40 20 no tab here\n"
                                                  "3 10 10 10\n"
                                                  "4 1 1 1 never\tread\n");
    QZ_GeoPal pal(path);
    SCOPED_TRACE(c.first);
    ASSERT_EQ(pal.GetColorCount(), 2);
    EXPECT_EQ(pal.name, "Age (Ma)");
    const QZ_GeoPal::Entry& e = pal.GetEntry(0);
    // 100 x 2.55 = 255; 101 is capped at 255; 50 x 2.55 + 0.1 = 127.6.
    EXPECT_EQ(e.r, 255);
    EXPECT_EQ(e.g, 255);
    EXPECT_EQ(e.b, 127);
    EXPECT_EQ(std::string(pal.GetEntryNote(0)), "first class");
    EXPECT_STREQ(pal.GetEntryName(1), "20 no tab here");
    EXPECT_STREQ(pal.GetEntryNote(1), "20 no tab here");
    EXPECT_EQ(pal.GetValueTable() != nullptr, c.valueTable);
    if (c.valueTable) {
      EXPECT_EQ(pal.GetValueTable()[0], 10);
      EXPECT_EQ(pal.GetValueTable()[1], 20);
      EXPECT_EQ(pal.GetValueTable()[2], 1e60);
    }
    EXPECT_EQ(pal.GetMinValue(), 10);
    EXPECT_EQ(pal.GetMaxValue(), 20);
  }
  const std::string bracket =
      d.Write("b.pal", "T\nNo\tR\tG\tB\tUnit\n1 1 1 1 a\tb\n2 2 2 2 c\n[END]\n3 3 3 3 never\n");
  EXPECT_EQ(QZ_GeoPal(bracket).GetColorCount(), 2);
  // A legend that cannot be opened is empty; so is its bar.
  QZ_GeoPal missing(d.Path("none.pal"));
  EXPECT_EQ(missing.GetColorCount(), 0);
  EXPECT_EQ(missing.GetWinPalette(), nullptr);
}

// Legend numbers 1, 2, 3 at entries 0, 1, 2: by number 2 is entry 1; the
// unit of entry 2's colour is numbered 3 (no smaller number names it below
// the count); a colour of no unit says so.
TEST(GeoPal, EntriesByNumberAndUnitOfAColour) {
  GeoPalDir d;
  QZ_GeoPal pal(d.Write("g.pal", kLegend));
  ASSERT_EQ(pal.GetColorCount(), 3);
  EXPECT_STREQ(pal.GetEntryName(2, true), "Tm");
  EXPECT_STREQ(pal.GetEntryName(2, false), "Gr");
  EXPECT_EQ(pal.GetEntryName(3, false), nullptr);
  EXPECT_EQ(pal.GetEntryName(0, true), nullptr);
  EXPECT_EQ(pal.GetEntryCode(1), platform::RGB(0, 255, 0));
  EXPECT_EQ(pal.UnitTextForColour(platform::RGB(0, 0, 255)), "PAL#:003(Gr) Cretaceous granite");
  EXPECT_EQ(pal.UnitTextForColour(platform::RGB(0, 255, 0)), "PAL#:002(Tm) Miocene mudstone");
  EXPECT_EQ(pal.UnitTextForColour(platform::RGB(1, 2, 3)).rfind("Can not abstract", 0), 0u);
  EXPECT_EQ(pal.name, "Unit");
  // The read-out of stored pictures takes colours a few steps off.
  EXPECT_EQ(pal.EntryOfColour(platform::RGB(1, 255, 1)), -1);
  EXPECT_EQ(pal.EntryNearColour(platform::RGB(1, 255, 1), 8), 1);
  EXPECT_EQ(pal.EntryNearColour(platform::RGB(0, 0, 255), 8), 2);
  EXPECT_EQ(pal.EntryNearColour(platform::RGB(20, 255, 0), 8), -1);
}

// Fields and numbers stay inside their bounds: long names and descriptions
// are cut (and noted), numbers outside the index table keep their entry but
// are found by no number, and more than 256 entries stop at 256.
TEST(GeoPal, LegendFieldsAndNumbersBounded) {
  GeoPalDir d;
  std::string text = "T\nNo\tR\tG\tB\tUnit\n";
  text += "5000 1 2 3 " + std::string(40, 'N') + "\t" + std::string(300, 'D') + "\n";
  text += "-7 4 5 6 neg\tnegative number\n";
  for (int i = 0; i < 300; ++i) text += std::to_string(i) + " 9 9 9 u" + std::to_string(i) + "\n";
  QZ_GeoPal pal(d.Write("long.pal", text));
  ASSERT_EQ(pal.GetColorCount(), 256);
  EXPECT_EQ(std::strlen(pal.GetEntryName(0)), 15u);
  EXPECT_EQ(std::strlen(pal.GetEntryNote(0)), 127u);
  EXPECT_EQ(pal.EntryOfNumber(5000), -1);
  EXPECT_EQ(pal.EntryOfNumber(-7), -1);
  EXPECT_STREQ(pal.GetEntryName(0, true), "u0");
  EXPECT_NE(pal.Notes().find("outside 0 to 1279"), std::string::npos);
  EXPECT_NE(pal.Notes().find("cut to 15"), std::string::npos);
}

// Colours of values: between classes the hue runs linearly, below and above
// the table the end classes hold; without a value table the nearest entry
// of the value's place in the range.
TEST(GeoPal, ValueColoursByTheValueTable) {
  GeoPalDir d;
  QZ_GeoPal pal(d.Write("r.pal",
                        "Ranked RANK:ON\nNo\tR\tG\tB\tValue\n"
                        "0 0 255 0 0\tlow\n1 0 255 255 10\tmid\n2 0 0 255 20\thigh\n"));
  ASSERT_EQ(pal.GetColorCount(), 3);
  struct {
    double v, hue;
  } cases[] = {{5, 150}, {-1, 120}, {25, 240}, {10, 180}, {15, 210}, {20, 240}};
  for (const auto& c : cases) {
    double hsv[3];
    pal.ValueToHSV3(c.v, hsv);
    EXPECT_NEAR(hsv[0], c.hue, 1e-9) << c.v;
    EXPECT_NEAR(hsv[1], 1, 1e-9);
    EXPECT_NEAR(hsv[2], 1, 1e-9);
  }
  unsigned char rgb[3];
  pal.ShadedColour(20, 1.0, 0.5, rgb);
  EXPECT_EQ(rgb[2], 127);
  EXPECT_EQ(rgb[0], 0);

  // No "RANK:ON": the range is 0..20 from the names, 20 lies at entry 2.
  QZ_GeoPal plain(d.Write("p.pal", kLegend));
  double hsv[3];
  plain.ValueToHSV3(1e9, hsv);
  EXPECT_NEAR(hsv[0], 240, 1e-9);
  plain.ValueToHSV3(-1e9, hsv);
  EXPECT_NEAR(std::fmod(hsv[0], 360.0), 0, 1e-9);
  plain.ValueToRGBBytes(std::nan(""), rgb, 1);
  EXPECT_EQ(rgb[0], 255);
}

// Numeric legends name their classes "%.2f" below a step of 1, else "%d".
TEST(GeoPal, NumericLegendNames) {
  struct {
    double lo, hi;
    int n;
    std::vector<std::string> names;
  } cases[] = {{0, 1, 5, {"0.00", "0.25", "0.50", "0.75", "1.00"}},
               {0, 100, 11, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
               {3, 3, 1, {"3.00"}}};
  for (const auto& c : cases) {
    QZ_GeoPal pal(c.lo, c.hi, c.n, 90, 0, 1, 1, 1, 1, 0);
    ASSERT_EQ(pal.GetColorCount(), c.n);
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(pal.GetEntryName(i), c.names[std::size_t(i)]);
    EXPECT_EQ(pal.EntryOfNumber(c.n - 1), c.n - 1);
  }
  // Mode 0 runs the hue from hue1 by (hue2 - hue1) / n.
  QZ_GeoPal ramp(0, 255, 256, 90, 0, 1, 1, 1, 1, 0);
  EXPECT_EQ(ramp.GetEntryCode(0), platform::RGB(127, 255, 0));
  EXPECT_NEAR(ramp.GetEntry(128).hue, 45, 0.5);
}

// The bar: cells of the entries' colours down the page, nothing at all with
// "NOLEGEND".
TEST(GeoPal, LegendBarAndNoLegend) {
  GeoPalEnsureGui();
  GeoPalDir d;
  QZ_GeoPal pal(d.Write("g.pal", kLegend));
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    EXPECT_EQ(pal.DrawBar(dc, 10, 10, 150, 40, 1), 1);
  }
  EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(20, 80), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(20, 140), qRgb(0, 0, 255));

  QZ_GeoPal hidden(d.Write("h.pal", std::string("NOLEGEND ") + kLegend));
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  {
    platform::DC dc(&blank);
    EXPECT_EQ(hidden.DrawBar(dc, 10, 10, 150, 40, 1), 0);
  }
  EXPECT_EQ(blank.pixel(20, 20), qRgb(255, 255, 255));
}

// A text pattern file named on the second line: 16 x 16 cells of s pixels,
// "-" white, anything else black; the legend is read either way.
TEST(GeoPal, TextPatternFile) {
  GeoPalDir d;
  d.Write("hatch.txt",
          "patterns\n2 4\n0\nfirst\nxx--\nxx--\n----\n----\n1\nsecond\n-x-x\n-x-x\n-x-x\n-x-x\n");
  QZ_GeoPal pal(d.Write("pat.pal", std::string("T\nPATERN= hatch.txt \n") + (kLegend + 26)));
  ASSERT_EQ(pal.GetColorCount(), 3);
  ASSERT_TRUE(pal.HasPattern());
  EXPECT_EQ(pal.PatternCellWidth(), 4);
  EXPECT_EQ(pal.GetPattern().Width(), 64);
  // The first character of a row line is skipped: "xx--" gives 1, 0, 0, 0.
  EXPECT_EQ(pal.GetPattern().Row(0)[0], 1);
  EXPECT_EQ(pal.GetPattern().Row(0)[1], 0);
  EXPECT_EQ(pal.GetPattern().Row(2)[0], 0);
  EXPECT_EQ(pal.GetPattern().Row(0)[4 + 0], 1);
  EXPECT_EQ(pal.GetPattern().Row(0)[4 + 1], 0);
  EXPECT_EQ(pal.type, 2);
  QZ_GeoPal broken(d.Write("bad.pal", std::string("T\nPATERN=missing.txt\n") + (kLegend + 26)));
  EXPECT_EQ(broken.GetColorCount(), 3);
  EXPECT_FALSE(broken.HasPattern());
}

// The image layer over an indexed picture with its legend beside it: the
// read-out names the unit of the pixel index; outside every picture and in
// the last pixel column nothing.
TEST(GmapImgLegend, ReadOutOfAnIndexedPictureWithItsLegend) {
  GeoPalEnsureGui();
  GeoPalDir d;
  const std::string picture = WriteIndexedPicture(d, "sheet", 40, 20);
  d.Write("sheet.pal", kLegend);
  QZ_GmapImg layer(picture);
  ASSERT_EQ(layer.LoadImage(), 1);
  ASSERT_EQ(layer.PictureCount(), 1);
  ASSERT_NE(layer.Picture(0)->GetPalette(), nullptr);
  ASSERT_NE(layer.Picture(0)->GetDib(0), nullptr);
  QZ_GeoProj proj(140, 35.5);
  proj.SetRegion(138, 142, 34, 37, 0, 0);
  // Columns of 10 pixels: 139.0-139.5 index 0 ... 140.5-141 index 3.
  EXPECT_EQ(layer.ValueTextAt(139.2, 35.5, &proj), "PAL#:000 Qa:Alluvium, sand and gravel");
  EXPECT_EQ(layer.ValueTextAt(140.2, 35.5, &proj), "PAL#:002 Gr:Cretaceous granite");
  // Index 3 has no entry: the number alone.
  EXPECT_EQ(layer.ValueTextAt(140.7, 35.5, &proj), "PAL#:003 ");
  EXPECT_EQ(layer.ValueTextAt(138.5, 35.5, &proj), "");
  EXPECT_EQ(layer.ValueTextAt(140.99, 35.5, &proj), "");  // last pixel column
  EXPECT_EQ(layer.ExtraTextAt(int(platform::RGB(0, 255, 0))), "PAL#:002(Tm) Miocene mudstone");

  // Drawn, the picture takes the legend's colours by index.
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    EXPECT_EQ(layer.Draw(dc, 0, 300, &proj, 100.0f / 100000), 1);
  }
  EXPECT_EQ(image.pixel(130, 100), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(230, 100), qRgb(0, 0, 255));
  // The legend bar is the legend's.
  QImage bar(200, 200, QImage::Format_RGB32);
  {
    platform::DC dc(&bar);
    EXPECT_EQ(layer.DrawLegend(dc, 10, 10, 40, 150), 1);
  }
  EXPECT_EQ(bar.pixel(20, 20), qRgb(255, 0, 0));
}

// A true-colour picture is read by the colour of its pixel; a palette
// loaded through the "Palette" row replaces the picture's own legend.
TEST(GmapImgLegend, TrueColourPictureAndLoadedPalette) {
  GeoPalEnsureGui();
  GeoPalDir d;
  QImage rgb(40, 20, QImage::Format_RGB32);
  rgb.fill(qRgb(0, 255, 0));
  const std::string picture = d.Path("colour.png");
  ASSERT_TRUE(rgb.save(QString::fromStdString(picture)));
  d.Write("colour.hdr", "t\n139 36 141 35\n");
  d.Write("colour.pal", kLegend);
  QZ_GmapImg layer(picture);
  ASSERT_EQ(layer.LoadImage(), 1);
  QZ_GeoProj proj(140, 35.5);
  proj.SetRegion(138, 142, 34, 37, 0, 0);
  EXPECT_EQ(layer.ValueTextAt(140, 35.5, &proj), "PAL#:001 Tm:Miocene mudstone");

  const std::string other = d.Write("other.pal",
                                    "Other\nNo\tR\tG\tB\tUnit\n"
                                    "7 0 255 0 Vo\tVolcanics\n");
  layer.header.rows[QZ_GmapImg::kRowPalette].hint = other;
  layer.palettePath = other;
  layer.OnOptionChanged(QZ_GmapImg::kRowPalette);
  EXPECT_EQ(layer.ValueTextAt(140, 35.5, &proj), "PAL#:000 Vo:Volcanics");
  EXPECT_EQ(layer.LoadPalette(d.Path("absent.pal")), 0);
  EXPECT_EQ(layer.palettePath, other);
}

// Sources: at most nine; a second source keeps the first legend; the read-
// out refuses a source wider than 1500 pixels without a coarser one.
TEST(GmapImgLegend, SourcesLegendsAndWidePictures) {
  GeoPalDir d;
  d.Write("one.pal", kLegend);
  d.Write("two.pal", "Two\nNo\tR\tG\tB\tUnit\n1 1 1 1 X\tx\n");
  QZ_ImgObjBmp object(139, 36, 141, 35);
  EXPECT_TRUE(object.AddSource(100, 50, d.Path("one.bmp"), true));
  EXPECT_TRUE(object.AddSource(50, 25, d.Path("two.bmp"), true));
  ASSERT_NE(object.GetPalette(), nullptr);
  EXPECT_EQ(object.GetPalette()->GetColorCount(), 3);
  for (int i = 2; i < 9; ++i) EXPECT_TRUE(object.AddSource(10, 10, d.Path("x.bmp")));
  EXPECT_FALSE(object.AddSource(10, 10, d.Path("x.bmp")));
  EXPECT_EQ(object.sourceCount, 9);

  const std::string wide = WriteIndexedPicture(d, "wide", 1600, 4);
  QZ_ImgObjBmp big(139, 36, 141, 35);
  big.AddSource(1600, 4, wide);
  QZ_GeoProj proj(140, 35.5);
  proj.SetRegion(138, 142, 34, 37, 0, 0);
  EXPECT_EQ(big.PaletteIndexAt(nullptr, 139.1, 35.5, proj, 0.01f), -1);
  const std::string narrow = WriteIndexedPicture(d, "narrow", 400, 4);
  big.AddSource(400, 4, narrow);
  EXPECT_EQ(big.PaletteIndexAt(nullptr, 140.7, 35.5, proj, 0.01f), 3);
}

// Opacity below 0.02 draws nothing; the height level comes from "_Z".
TEST(GmapImgLegend, OpacityAndHeightLevel) {
  GeoPalEnsureGui();
  GeoPalDir d;
  const std::string picture = WriteIndexedPicture(d, "map_Z250", 40, 20);
  QZ_GmapImg layer(picture);
  ASSERT_EQ(layer.LoadImage(), 1);
  EXPECT_EQ(layer.Picture(0)->zValue, 250);
  QZ_GeoProj proj(140, 35.5);
  proj.SetRegion(138, 142, 34, 37, 0, 0);
  layer.header.rows[QZ_GmapImg::kRowOpacity].value = 0.01;
  layer.OnOptionChanged(QZ_GmapImg::kRowOpacity);
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  EXPECT_EQ(layer.Draw(dc, 0, 300, &proj, 0.001f), 0);
  EXPECT_EQ(layer.DrawGL(&proj, 1, 0, 0, 0), 0);
  layer.header.rows[QZ_GmapImg::kRowDlgFlag].value = 2.7;
  layer.OnOptionChanged(QZ_GmapImg::kRowDlgFlag);
  EXPECT_EQ(layer.dlgFlag, 2);
  // The outlines in plain degrees.
  EXPECT_EQ(layer.DrawOutlines(dc, 138, 34, 100), 1);
}

// A legend whose unit title carries the reader's own markers is written so
// that it reads back with the same entries and colours: "RGB:100" would
// scale the colours again, "PATERN" would take the title line for a pattern
// line and the first entry for the titles.
TEST(GeoPal, WrittenTableReadsBackWhateverTheTitle) {
  GeoPalDir d;
  const std::string path =
      d.Write("w.pal", "Sheet\nNo\tR\tG\tB\tUnit\n1 200 10 0 Qa\tsand\n2 0 250 30 Tm\tmud\n");
  for (const char* title : {"Unit", "Soil RGB:100", "PATERN=x.txt Age", "RGB:100PATERN"}) {
    SCOPED_TRACE(title);
    QZ_GeoPal pal(path);
    ASSERT_EQ(pal.GetColorCount(), 2);
    pal.name = title;
    pal.SetEntryColor(1, 1, 2, 3);
    const std::string out = d.Path("out.pal");
    ASSERT_TRUE(pal.WritePaletteTable(out));
    QZ_GeoPal back(out);
    ASSERT_EQ(back.GetColorCount(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(back.GetEntry(i).r, pal.GetEntry(i).r);
      EXPECT_EQ(back.GetEntry(i).g, pal.GetEntry(i).g);
      EXPECT_EQ(back.GetEntry(i).b, pal.GetEntry(i).b);
      EXPECT_STREQ(back.GetEntryNote(i), pal.GetEntryNote(i));
    }
    EXPECT_EQ(back.GetEntry(1).r, 1);
  }
}

// A large translucent picture drawn over blue at opacity 0.5, at one view,
// panned and zoomed in: the red half mixes half and half, the near-white
// half leaves the blue, and the border between them stays at 140 E in every
// view (the part blended follows the view).
TEST(GmapImgLegend, TranslucentPartFollowsTheView) {
  GeoPalEnsureGui();
  QImage big(2000, 1000, QImage::Format_RGB32);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 2000; ++x)
      big.setPixel(x, y, x < 1000 ? qRgb(255, 0, 0) : qRgb(252, 252, 252));
  QZ_GmapImg layer("");
  QZ_ImgObjBmp* o = layer.AddImage("part.tif", 2000, 1000, 139, 36, 141, 35);
  ASSERT_NE(o, nullptr);
  o->SetPicture(0, big);
  layer.header.rows[QZ_GmapImg::kRowOpacity].value = 0.5;
  layer.OnOptionChanged(QZ_GmapImg::kRowOpacity);
  const struct {
    double west, east, south, north;
    float scale;
  } views[] = {{138.5, 141.5, 34.5, 36.5, 100.0f / 100000},
               {139.5, 142.5, 34.5, 36.5, 100.0f / 100000},
               {139.8, 140.4, 35.3, 35.7, 500.0f / 100000}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.west);
    QZ_GeoProj proj((v.west + v.east) / 2, (v.south + v.north) / 2);
    proj.SetRegion(v.west, v.east, v.south, v.north, 0, 0);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    {
      platform::DC dc(&image);
      EXPECT_EQ(layer.Draw(dc, 0, 300, &proj, v.scale), 1);
    }
    double off[2];
    proj.ToMapXYOffset(140, 35.5, off);
    const double border = v.scale * off[0];
    int left = 0, right = 0, other = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const QRgb c = image.pixel(x, y);
        if (c == qRgb(0, 0, 255)) continue;
        const bool mixed =
            std::abs(qRed(c) - 128) <= 2 && qGreen(c) == 0 && std::abs(qBlue(c) - 127) <= 2;
        if (!mixed)
          ++other;
        else if (x < border - 1.5)
          ++left;
        else if (x > border + 1.5)
          ++right;
      }
    EXPECT_GT(left, 1000);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(other, 0);
  }
}
