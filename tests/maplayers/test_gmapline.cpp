// The line-map layer: the header and type table of a line-map file, the
// lines drawn straight from the open file or from objects ("LINK", large
// files), the show ranges of Type and Flag, filled and open lines, the
// 2048-point limit of a streamed line, linked names and broken files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapLine.h"
#include "platform/DC.h"

namespace {

const std::string kGmapLineFixture = std::string(LV_TEST_DATA) + "/linemap/kanto_lines.txt";

void GmapLineGui() {
  static int argc = 1;
  static char name[] = "test_gmapline";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

std::string GmapLineText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void GmapLineWrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The layer drawn over 138..142 E, 34..37 N on a 400 x 300 picture.
struct GmapLinePicture {
  QImage image{400, 300, QImage::Format_RGB32};
  int drawn = 0;
  GmapLinePicture(QZ_GmapLine& layer, double west = 138, double east = 142) {
    GmapLineGui();
    QZ_GeoProj proj(140, 35.5);
    proj.SetRegion(west, east, 34, 37, 0, 0);
    image.fill(Qt::white);
    platform::DC dc(&image);
    drawn = layer.Draw(dc, 0, 300, &proj, 100.0f / 100000);
  }
  int Count(QRgb c) const {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == c;
    return n;
  }
  // The rightmost column holding a pixel that is not white; -1 for none.
  int RightmostInk() const {
    for (int x = image.width() - 1; x >= 0; --x)
      for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return x;
    return -1;
  }
};

const QRgb kGmapLineLakeFill = qRgb(255, 220, 180);

}  // namespace

TEST(GmapLine, ReadsTheHeaderAndStreamsTheLines) {
  QZ_GmapLine layer(kGmapLineFixture);
  EXPECT_EQ(layer.kind, 2);
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  EXPECT_EQ(layer.LinkMode(), 0);
  EXPECT_TRUE(layer.IsStreaming()) << "a small file without LINK stays open";
  EXPECT_EQ(layer.GetObjectCount(), 0);
  EXPECT_EQ(layer.GetTitle(), "Kanto lines");
  EXPECT_EQ(layer.TypeCount(), 2);
  EXPECT_EQ(layer.Styles()[0].width10, 20);
  EXPECT_EQ(layer.Styles()[0].line, platform::RGB(0, 0, 255));
  EXPECT_EQ(layer.Styles()[1].fill, platform::RGB(255, 220, 180));
  EXPECT_FLOAT_EQ(layer.header.west, 139);
  EXPECT_FLOAT_EQ(layer.header.north, 37);
  ASSERT_EQ(layer.GetVariableCount(), 3);
  EXPECT_EQ(layer.GetVariable(1)->name, "Type");
  EXPECT_EQ(layer.GetVariable(2)->name, "Flag");
  // Type's show range 0 .. T-1: the lines of type 2 wait for a wider range.
  EXPECT_EQ(layer.GetVariableMin(1), 0);
  EXPECT_EQ(layer.GetVariableMax(1), 1);
  {
    GmapLinePicture pic(layer);
    EXPECT_EQ(pic.drawn, 2);
    EXPECT_EQ(pic.Count(kGmapLineLakeFill), 0);
  }
  layer.header.upper[1] = 2;
  {
    GmapLinePicture pic(layer);
    EXPECT_EQ(pic.drawn, 4);
    EXPECT_GT(pic.Count(kGmapLineLakeFill), 20) << "the closed lake is filled";
    // Drawn again from the file, the same picture.
    GmapLinePicture again(layer);
    EXPECT_EQ(again.image, pic.image);
  }
  // "Fill" 0: closed lines as outlines only.
  layer.GetOptionRow(4)->value = 0;
  EXPECT_EQ(GmapLinePicture(layer).Count(kGmapLineLakeFill), 0);
  layer.GetOptionRow(4)->value = 3;
  // Flag's show range 0 .. 0: only the open lines.
  layer.header.upper[2] = 0;
  EXPECT_EQ(GmapLinePicture(layer).drawn, 2);
}

TEST(GmapLine, LinkedAndLargeFilesAreLoadedIntoObjects) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  std::string text = GmapLineText(kGmapLineFixture);
  const std::string linked = "LINE_MAP LINK" + text.substr(text.find('\n'));
  GmapLineWrite(f + "linked.txt", linked);
  QZ_GmapLine layer(f + "linked.txt");
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  EXPECT_EQ(layer.LinkMode(), 1);
  EXPECT_FALSE(layer.IsStreaming()) << "closed after reading";
  ASSERT_EQ(layer.GetObjectCount(), 4);
  const QZ_GeoObj* tone = layer.GetObjectAt(0);
  EXPECT_EQ(tone->GetText(), "Tone river");
  EXPECT_EQ(tone->GetVertexCount(), 4);
  EXPECT_DOUBLE_EQ(tone->position.x, 140.1f);
  EXPECT_DOUBLE_EQ(tone->vertices[1].y, 36.2f);
  // A name beginning with "@" links the file it names in the map's folder;
  // the object keeps the whole name.
  auto* link = dynamic_cast<const QZ_GeoObjFile*>(layer.GetObjectAt(3));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetText(), "@kanto_lines.txt coast link");
  EXPECT_EQ(link->GetLinkPath(), f + "kanto_lines.txt");
  EXPECT_EQ(dynamic_cast<const QZ_GeoObjFile*>(layer.GetObjectAt(0)), nullptr);
  // Drawn from the objects as from the file when every point is inside.
  QZ_GmapLine streamed(kGmapLineFixture);
  ASSERT_EQ(streamed.ReadFile(0), 1);
  layer.header.upper[1] = streamed.header.upper[1] = 2;
  GmapLinePicture a(layer), b(streamed);
  EXPECT_EQ(a.drawn, 4);
  EXPECT_EQ(a.image, b.image);

  // A file above 1,000,000 bytes is loaded as well.
  std::string large = text;
  std::string block = "LINE 1 2 0 Filler\n139.5 35.5\n";
  for (int i = 0; i < 2; ++i) block += "139.5000000000000000 35.5000000000000000\n";
  while (large.size() <= std::size_t(QZ_GmapLine::kLoadAbove)) large += block;
  GmapLineWrite(f + "large.txt", large);
  QZ_GmapLine big(f + "large.txt");
  ASSERT_EQ(big.ReadFile(0), 1) << big.LastError();
  EXPECT_EQ(big.LinkMode(), 2);
  EXPECT_FALSE(big.IsStreaming());
  EXPECT_GT(big.GetObjectCount(), 5000);
}

TEST(GmapLine, ClosedLinesFillFromFourPointsAndLongLinesStopAt2048) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  const std::string head = "LINE_MAP\nt\nRANGE=138 34 142 37\nTYPES=1\n1 10 0 0 0 255 220 180\n";
  // Closed with 3 points (4 with the first repeated) is filled; with 2 it
  // stays a line.
  const struct {
    const char* block;
    bool filled;
  } cases[] = {
      {"LINE 1 3 1 tri\n140 35.5\n139.5 35\n140.5 35\n140 36\n", true},
      {"LINE 1 2 1 pair\n140 35.5\n139.5 35\n140.5 36\n", false},
      {"LINE 1 3 0 open\n140 35.5\n139.5 35\n140.5 35\n140 36\n", false},
  };
  for (const auto& c : cases) {
    GmapLineWrite(f + "c.txt", head + c.block);
    QZ_GmapLine layer(f + "c.txt");
    ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
    layer.header.upper[1] = 1;  // type 1 = T is shown once the range reaches it
    GmapLinePicture pic(layer);
    EXPECT_EQ(pic.drawn, 1) << c.block;
    EXPECT_EQ(pic.Count(kGmapLineLakeFill) > 0, c.filled) << c.block;
  }
  // 3000 points eastward from 139 E: the streamed line keeps its first 2048
  // points inside the view; the loaded line goes on to the end.
  std::string lng = "LINE 1 3000 0 long\n139 35.5\n";
  for (int i = 0; i < 3000; ++i) lng += std::to_string(139.0 + 2.5 * i / 2999.0) + " 35.5\n";
  GmapLineWrite(f + "long.txt", head + lng);
  QZ_GmapLine streamed(f + "long.txt");
  ASSERT_EQ(streamed.ReadFile(0), 1);
  streamed.header.upper[1] = 1;
  const int streamedEnd = GmapLinePicture(streamed).RightmostInk();
  GmapLineWrite(f + "long.txt", "LINE_MAP LINK" + (head + lng).substr(8));
  QZ_GmapLine loaded(f + "long.txt");
  ASSERT_EQ(loaded.ReadFile(0), 1);
  loaded.header.upper[1] = 1;
  const int loadedEnd = GmapLinePicture(loaded).RightmostInk();
  // 2048 of 3000 points reach 139 + 2.5 x 2047 / 2999 = 140.71 E (column 271).
  EXPECT_NEAR(streamedEnd, 271, 3);
  EXPECT_NEAR(loadedEnd, 350, 3);
}

TEST(GmapLine, BrokenFilesAreRefusedAndBadBlocksEndTheLines) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  const struct {
    const char* text;
    const char* why;
  } refused[] = {
      {"[GEO_OBJ_FILE_VER1.0]\nt\n", "neither LINE_MAP nor MAPTXT"},
      {"", "empty"},
      {"MAPTXT\nt\nRANGE=1 2\nTYPES=0\n", "RANGE="},
      {"MAPTXT\nt\nRANGE=1 2 3 4\nTYPES=99999999\n", "more than the file holds"},
      {"MAPTXT\nt\nRANGE=1 2 3 4\nTYPES=2\n1 10 0 0 0 0 0 0\n", "type line 2"},
  };
  for (const auto& r : refused) {
    GmapLineWrite(f + "bad.txt", r.text);
    QZ_GmapLine layer(f + "bad.txt");
    EXPECT_EQ(layer.ReadFile(0), 0) << r.text;
    EXPECT_NE(layer.LastError().find(r.why), std::string::npos) << layer.LastError();
    EXPECT_FALSE(layer.IsStreaming());
  }
  QZ_GmapLine missing(f + "none.txt");
  EXPECT_EQ(missing.ReadFile(0), 0);
  // A line after the blocks that begins none ends them; a count beyond the
  // file ends the loading without a huge allocation.
  const std::string head = "MAPTXT LINK\nt\nRANGE=138 34 142 37\nTYPES=1\n1 10 0 0 0 0 0 0\n";
  GmapLineWrite(f + "end.txt", head +
                                   "LINE 1 2 0 a\n140 35\n140 35\n140.5 35.5\nLINE x\n"
                                   "LINE 1 2 0 b\n140 35\n140 35\n140.5 35.5\n");
  QZ_GmapLine ended(f + "end.txt");
  ASSERT_EQ(ended.ReadFile(0), 1);
  EXPECT_EQ(ended.GetObjectCount(), 1);
  GmapLineWrite(f + "count.txt", head + "LINE 1 2000000000 0 a\n140 35\n140 35\n");
  QZ_GmapLine counted(f + "count.txt");
  ASSERT_EQ(counted.ReadFile(0), 1);
  EXPECT_EQ(counted.GetObjectCount(), 0);
  // A block without a name is dropped; the next one is read.
  GmapLineWrite(f + "unnamed.txt",
                head + "LINE 1 1 0\n140 35\n140 35\nLINE 1 1 0 b\n140 35\n140 35\n");
  QZ_GmapLine unnamed(f + "unnamed.txt");
  ASSERT_EQ(unnamed.ReadFile(0), 1);
  ASSERT_EQ(unnamed.GetObjectCount(), 1);
  EXPECT_EQ(unnamed.GetObjectAt(0)->GetText(), "b");
  // The first line tells a line map from other text maps.
  EXPECT_TRUE(QZ_GmapLine::IsLineMapFile(kGmapLineFixture));
  GmapLineWrite(f + "plain.txt", "[GEO_OBJ_FILE_VER1.0]\nLINE_MAP on the second line\n");
  EXPECT_FALSE(QZ_GmapLine::IsLineMapFile(f + "plain.txt"));
  EXPECT_FALSE(QZ_GmapLine::IsLineMapFile(f + "none.txt"));
  GmapLineWrite(f + "section.gm0", "[LINE_MAP]\nkanto_lines.txt\nRivers\n");
  EXPECT_FALSE(QZ_GmapLine::IsLineMapFile(f + "section.gm0")) << "a description's section line";
}
