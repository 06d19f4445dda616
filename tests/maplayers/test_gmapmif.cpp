// The MIF and KML line-work layer: the MIF clauses (points in degrees,
// minutes and seconds, heights, the correction, pens and brushes), the KML
// styles and placemarks, runs inside the region when writing and drawing,
// the direction histogram and the segment conversion; GDAL's own MIF and
// KML drivers cross-check the files both ways.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMif.h"
#include "platform/DC.h"

namespace {

struct MifDir {
  QTemporaryDir dir;
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  std::string Write(const std::string& n, const std::string& text) const {
    std::ofstream(Path(n), std::ios::binary) << text;
    return Path(n);
  }
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const kHead =
    "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 0\n"
    "Columns 2\n  Name Char(20)\n  Length Float\nData\n";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void MifEnsureGui() {
  static int argc = 1;
  static char name[] = "test_gmapmif";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace

// Point lines in degrees, degrees and minutes, or degrees, minutes and
// seconds, with a height or "H="; a correction moves later vertices but
// not rectangles.
TEST(GmapMif, PointFormsHeightsAndCorrection) {
  MifDir d;
  const std::string path =
      d.Write("forms.mif", std::string(kHead) +
                               "Pline 4\n139 30 15 35 40 0\n139 30.5 35 40.25\n139.5 35.7 120\n"
                               "139.5 35.7 H=250\n    Pen (1,2,0)\n"
                               "Correct\na1=1 b1=0 c1=0.01\n"
                               "Line 139 35 140 36\n    Pen (1,2,0)\n"
                               "Rect 139 35 140 36\n    Pen (1,2,0)\n    Brush (2,16777215,255)\n");
  QZ_GmapMif layer(path);
  ASSERT_EQ(layer.ReadFile(), 1) << layer.LastError();
  ASSERT_EQ(layer.GetSymbolCount(), 3);
  const auto& v = layer.GetSymbol(0).vertices;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(v[0].x, 139.504167, 1e-6);
  EXPECT_NEAR(v[0].y, 35.666667, 1e-6);
  EXPECT_NEAR(v[1].x, 139.508333, 1e-6);
  EXPECT_NEAR(v[1].y, 35.670833, 1e-6);
  EXPECT_EQ(v[2].z, 120);
  EXPECT_EQ(v[3].z, 250);
  const auto& line = layer.GetSymbol(1).vertices;
  EXPECT_NEAR(line[0].x, 139.01, 1e-12);
  EXPECT_NEAR(line[1].x, 140.01, 1e-12);
  const QZ_GeoSym& rect = layer.GetSymbol(2);
  EXPECT_EQ(rect.closure, 1);
  EXPECT_EQ(rect.vertices[0].x, 139);
  EXPECT_EQ(rect.vertices[0].y, 36);
  EXPECT_EQ(rect.fillColour, 255u);
  EXPECT_EQ(layer.GetTitle(), "forms.mif");
  EXPECT_EQ(layer.header.fields[1].type[0], 'S');
  EXPECT_EQ(layer.header.fields[2].type[0], 'N');
}

// Pens in decimal and hexadecimal MapInfo colours; a polyline of count 0
// reads up to its pen; an object without a pen does not swallow the next
// object; a region is closed, named and sets the kind code 4.
TEST(GmapMif, PensBrushesCountsAndNames) {
  MifDir d;
  const std::string path =
      d.Write("pens.mif", std::string(kHead) +
                              "Pline 0\n139 35\n139.5 35.5\n140 36\n    Pen (2,3,16711680)\n"
                              "Pline 2\n139 35\n140 35\n    Pen (1,2,0xFF0000)\n"
                              "Pline 2\n139 34\n140 34\n"
                              "Pline 2\n139 33\n140 33\n"
                              "Region 1 name=Lake\n3\n139 35\n140 35\n139.5 36\n    Pen (1,2,255)\n"
                              "    Brush (2,0,65280)\n"
                              "Pline Multiple 2\n2\n139 32\n140 32\n3\n139 31\n139.5 31\n140 31\n"
                              "    Pen (3,2,65280)\n");
  QZ_GmapMif layer(path, "Faults");
  ASSERT_EQ(layer.ReadFile(), 1);
  ASSERT_EQ(layer.GetSymbolCount(), 7);
  EXPECT_EQ(layer.GetSymbol(0).vertices.size(), 3u);
  EXPECT_EQ(layer.GetSymbol(0).penColour, platform::RGB(255, 0, 0));
  EXPECT_EQ(layer.GetSymbol(0).penPattern, 3);
  EXPECT_EQ(layer.GetSymbol(1).penColour, platform::RGB(255, 0, 0));
  // No pen: the default red pen of width 2, and the next polyline is kept.
  EXPECT_EQ(layer.GetSymbol(2).penWidth, 2);
  EXPECT_EQ(layer.GetSymbol(3).vertices[0].y, 33);
  const QZ_GeoSym& lake = layer.GetSymbol(4);
  EXPECT_EQ(lake.closure, 1);
  EXPECT_EQ(lake.penColour, platform::RGB(0, 0, 255));
  EXPECT_EQ(lake.fillColour, 65280u);
  EXPECT_EQ(layer.kind, 4);
  ASSERT_EQ(layer.GetObjectCount(), 1);
  EXPECT_EQ(layer.GetObjectAt(0)->GetText(), "Lake");
  EXPECT_EQ(layer.GetSymbol(5).vertices.size(), 2u);
  EXPECT_EQ(layer.GetSymbol(6).vertices.size(), 3u);
  EXPECT_EQ(layer.GetSymbol(6).penColour, platform::RGB(0, 255, 0));
  EXPECT_EQ(layer.GetSymbol(6).position.x, 139.5);
  EXPECT_EQ(layer.GetTitle(), "Faults");
  // A file without a "Columns" line is refused with a reason.
  QZ_GmapMif junk(d.Write("junk.mif", "\x01\x02 no map\n"));
  EXPECT_EQ(junk.ReadFile(), 0);
  EXPECT_NE(junk.LastError().find("Columns"), std::string::npos);
}

// KML: styles by id (the first when the reference names none, colours 0
// without styles), placemark labels with the folder name, blocks of
// blank-separated triples.
TEST(GmapMif, KmlStylesPlacemarksAndCoordinates) {
  MifDir d;
  const std::string styled = d.Write(
      "styled.kml",
      "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
      "<Style id=\"red\">\n<LineStyle>\n<color>ff0000ff</color>\n<width>1.5</width>\n"
      "</LineStyle>\n<PolyStyle>\n<color>7f00ff00</color>\n</PolyStyle>\n</Style>\n"
      "<Style id=\"Blue\">\n<LineStyle>\n<color>ffff0000</color>\n</LineStyle>\n</Style>\n"
      "<Folder id=\"faults\">\n<name>Active faults</name>\n"
      "<Placemark id=\"f1\">\n<name>North</name>\n<styleUrl>#blue</styleUrl>\n<LineString>\n"
      "<coordinates>\n139,35,0 140,36,10\n</coordinates>\n</LineString>\n</Placemark>\n"
      "<Placemark id=\"f2\">\n<styleUrl>#nothing</styleUrl>\n<LineString>\n"
      "<coordinates>\n139.5,35.5,0\n</coordinates>\n</LineString>\n</Placemark>\n"
      "</Folder>\n</Document>\n</kml>\n");
  QZ_GmapMif layer(styled);
  ASSERT_EQ(layer.ReadFile(), 1) << layer.LastError();
  ASSERT_EQ(layer.GetStyles().size(), 2u);
  EXPECT_EQ(layer.GetStyles()[0].width, 2);
  EXPECT_EQ(layer.GetStyles()[0].fill, platform::RGB(0, 255, 0));
  ASSERT_EQ(layer.GetSymbolCount(), 2);
  EXPECT_EQ(layer.GetSymbol(0).vertices.size(), 2u);
  EXPECT_EQ(layer.GetSymbol(0).vertices[1].z, 10);
  EXPECT_EQ(layer.GetSymbol(0).penColour, platform::RGB(0, 0, 255));
  EXPECT_EQ(layer.GetSymbol(1).vertices.size(), 1u);
  EXPECT_EQ(layer.GetSymbol(1).penColour, platform::RGB(255, 0, 0));
  ASSERT_EQ(layer.GetObjectCount(), 2);
  EXPECT_EQ(layer.GetObjectAt(0)->GetText(), "Active faultsf1: North");
  EXPECT_EQ(layer.GetObjectAt(1)->GetText(), "f2");
  EXPECT_EQ(layer.GetTitle(), "faults");

  const std::string plain =
      d.Write("plain.kml",
              "<kml><Document><Placemark><LineString><coordinates>139,35 140,35</coordinates>"
              "</LineString></Placemark></Document></kml>\n");
  QZ_GmapMif bare(plain);
  ASSERT_EQ(bare.ReadFile(), 1);
  ASSERT_EQ(bare.GetSymbolCount(), 1);
  EXPECT_EQ(bare.GetSymbol(0).penColour, 0u);
  EXPECT_EQ(bare.GetSymbol(0).vertices.size(), 2u);
  QZ_GmapMif broken(d.Write("broken.kml", "<kml><Document><Placemark"));
  EXPECT_EQ(broken.ReadFile(), 0);
  EXPECT_FALSE(broken.LastError().empty());
}

// A polyline that leaves the region and comes back is written as two MIF
// polylines and two KML placemarks, each run with the vertex on each side;
// the files are written whole or not at all.
TEST(GmapMif, RunsInsideTheRegionWhenWriting) {
  MifDir d;
  const std::string path = d.Write("runs.mif", std::string(kHead) +
                                                   "Pline 5\n139.2 35.5\n139.6 35.5\n141.5 35.5\n"
                                                   "139.8 35.6\n139.4 35.6\n    Pen (1,2,255)\n");
  QZ_GmapMif layer(path, "Active faults");
  ASSERT_EQ(layer.ReadFile(), 1);
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  const auto runs = QZ_GmapMif::Runs(layer.GetSymbol(0), &proj);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], std::make_pair(0, 2));
  EXPECT_EQ(runs[1], std::make_pair(2, 4));
  const std::string out = d.Path("out.mif");
  EXPECT_EQ(layer.WriteFile(out, &proj), 2);
  const std::string mif = ReadText(out);
  EXPECT_EQ(Count(mif, "\nPline 3\n"), 2);
  // MapInfo 255 is blue, kept as the COLORREF of blue and written back.
  EXPECT_NE(mif.find("    Pen (1,2,255)\n"), std::string::npos) << mif;
  EXPECT_NE(mif.find("139.200000\t35.500000\n"), std::string::npos) << mif;
  EXPECT_EQ(ReadText(d.Path("out.mid")), "0,0,0,0,0,0,0,\"F\"\n0,0,0,0,0,0,0,\"F\"\n");
  EXPECT_EQ(mif.rfind("Version 300\nCharset \"WindowsJapanese\"\n", 0), 0u);
  QZ_GmapMif again(out);
  ASSERT_EQ(again.ReadFile(), 1);
  EXPECT_EQ(again.GetSymbolCount(), 2);
  EXPECT_EQ(again.GetSymbol(0).penColour, platform::RGB(0, 0, 255));

  const std::string kml = d.Path("out.kml");
  EXPECT_EQ(layer.WriteFile(kml, &proj), 2);
  const std::string k = ReadText(kml);
  EXPECT_EQ(Count(k, "<Placemark>"), 2);
  EXPECT_NE(k.find("<styleUrl>#s_fault</styleUrl>"), std::string::npos);
  EXPECT_NE(k.find("<name>Active faults,1</name>"), std::string::npos);
  QZ_GmapMif back(kml);
  ASSERT_EQ(back.ReadFile(), 1) << back.LastError();
  EXPECT_EQ(back.GetSymbolCount(), 2);
  EXPECT_EQ(back.GetSymbol(1).vertices.size(), 3u);
  // An unwritable target keeps nothing half-written.
  EXPECT_EQ(layer.WriteFile(d.Path("none/out.mif"), &proj), 0);
}

// Direction histogram: an east-west line of 3 units and a north-south one
// of 1 unit give the east and west bins and the north bin their shares;
// the last row repeats the first.
TEST(GmapMif, DirectionHistogram) {
  MifDir d;
  const std::string path = d.Write("dir.mif", std::string(kHead) +
                                                  "Pline 3\n139.2 35.5\n139.5 35.5\n139.8 35.5\n"
                                                  "Pen (1,2,0)\nLine 139.5 35.2 139.5 35.4\n");
  QZ_GmapMif layer(path, "dir");
  ASSERT_EQ(layer.ReadFile(), 1);
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  QZ_MultiVarObj table;
  EXPECT_EQ(layer.RunOption(&proj, 1, &table), kQZ_RedrawView);
  EXPECT_EQ(layer.RunOption(&proj, 2, &table), 0);
  ASSERT_EQ(table.dataRowCount, 37);
  double** c = table.GetColumns();
  EXPECT_EQ(c[0][0], 5);
  EXPECT_EQ(c[0][36], 365);
  double sum = 0;
  for (int k = 0; k < 36; ++k) sum += c[1][k];
  EXPECT_NEAR(sum, 36, 1e-9);
  EXPECT_EQ(c[1][36], c[1][0]);
  EXPECT_GT(c[1][0], 0);
  EXPECT_GT(c[1][9], 0);  // 90 degrees: the north-pointing line
  EXPECT_EQ(table.header[0], "File: dir)");
}

// Drawing: line code 5 is brown; a closed region is filled with code 1
// in red.
TEST(GmapMif, DrawingColours) {
  MifEnsureGui();
  MifDir d;
  const std::string path =
      d.Write("draw.mif", std::string(kHead) +
                              "Region 1\n4\n139.2 35.2\n139.8 35.2\n139.8 35.8\n"
                              "139.2 35.8\n    Pen (1,2,0)\n    Brush (2,255,0)\n");
  QZ_GmapMif layer(path, "draw");
  ASSERT_EQ(layer.ReadFile(), 1);
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  layer.header.rows[5].value = 5;
  layer.header.rows[6].value = 3;
  layer.header.rows[4].value = 1;
  QImage image(300, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    EXPECT_EQ(layer.Draw(dc, 0, 300, &proj, float(200.0 / 100000)), 1);
  }
  int brown = 0, red = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const QRgb c = image.pixel(x, y);
      if (c == qRgb(125, 64, 0)) ++brown;
      if (c == qRgb(255, 0, 0)) ++red;
    }
  EXPECT_GT(brown, 100);
  EXPECT_GT(red, 1000);
}

// Segment files become MIF regions, one per segment between ">" lines.
TEST(GmapMif, SegmentsToMifRegions) {
  MifDir d;
  const std::string in =
      d.Write("seg.xy", "title\n139 35\n140 35\n140 36\n>\n141 35\n142 35\n142 36\n>\n>\n");
  std::string why;
  EXPECT_EQ(QZ_GmapMif::ConvertSegmentsToMif(in, &why), 2) << why;
  QZ_GmapMif layer(in + ".mif");
  ASSERT_EQ(layer.ReadFile(), 1) << layer.LastError();
  ASSERT_EQ(layer.GetSymbolCount(), 2);
  EXPECT_EQ(layer.GetSymbol(1).vertices[0].x, 141);
  EXPECT_EQ(layer.GetSymbol(0).closure, 1);
  EXPECT_NE(ReadText(in + ".mif").find("    Center 139.666667 35.333333\n"), std::string::npos);
  EXPECT_EQ(QZ_GmapMif::ConvertSegmentsToMif(d.Path("absent.xy"), &why), 0);
}

// GDAL's drivers: ogr2ogr turns our MIF fixture into KML and both read here
// give the same vertices; GDAL reads the MIF and KML we write.
TEST(GmapMif, GdalCrossCheck) {
  if (QStandardPaths::findExecutable("ogr2ogr").isEmpty() ||
      QStandardPaths::findExecutable("ogrinfo").isEmpty())
    GTEST_SKIP() << "GDAL's ogr2ogr and ogrinfo are not installed";
  MifDir d;
  const std::string mif = d.Write(
      "fixture.mif", std::string(kHead) +
                         "Pline 3\n139.25 35.5\n139.5 35.75\n139.75 35.5\n    Pen (1,2,255)\n"
                         "Pline 2\n139.1 35.1\n139.9 35.2\n    Pen (1,2,0)\n");
  d.Write("fixture.mid", "\"a\",1.5\n\"b\",2.5\n");
  const std::string kml = d.Path("fixture.kml");
  QProcess ogr;
  ogr.start("ogr2ogr", {"-f", "KML", QString::fromStdString(kml), QString::fromStdString(mif)});
  ASSERT_TRUE(ogr.waitForFinished(60000));
  ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
  QZ_GmapMif a(mif), b(kml);
  ASSERT_EQ(a.ReadFile(), 1);
  ASSERT_EQ(b.ReadFile(), 1) << b.LastError();
  ASSERT_EQ(a.GetSymbolCount(), b.GetSymbolCount());
  for (int i = 0; i < a.GetSymbolCount(); ++i) {
    ASSERT_EQ(a.GetSymbol(i).vertices.size(), b.GetSymbol(i).vertices.size());
    for (std::size_t k = 0; k < a.GetSymbol(i).vertices.size(); ++k) {
      EXPECT_NEAR(a.GetSymbol(i).vertices[k].x, b.GetSymbol(i).vertices[k].x, 1e-9);
      EXPECT_NEAR(a.GetSymbol(i).vertices[k].y, b.GetSymbol(i).vertices[k].y, 1e-9);
    }
  }
  for (const char* name : {"ours.mif", "ours.kml"}) {
    const std::string out = d.Path(name);
    ASSERT_EQ(a.WriteFile(out), 2) << name;
    QProcess info;
    info.start("ogrinfo", {"-ro", "-al", "-geom=YES", QString::fromStdString(out)});
    ASSERT_TRUE(info.waitForFinished(60000));
    const std::string text = info.readAllStandardOutput().toStdString();
    EXPECT_EQ(info.exitCode(), 0) << name << info.readAllStandardError().toStdString();
    EXPECT_EQ(Count(text, "LINESTRING"), 2) << name << "\n" << text;
    EXPECT_NE(text.find("139.25 35.5"), std::string::npos) << name << "\n" << text;
  }
}
