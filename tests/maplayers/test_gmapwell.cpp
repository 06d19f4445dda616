// The well layer: a geo-object text map of wells read by the layer base,
// titled by its file name, drawn only where the map region meets its box,
// its short well list of the wells inside the region and its "Do.." row.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "maplayers/GeoProj.h"
#include "maplayers/GmapWell.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"

namespace {

const std::string kGmapWellFixture = std::string(LV_TEST_DATA) + "/mapwell/Wells_kanto.txt";

std::string GmapWellText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void GmapWellGui() {
  static int argc = 1;
  static char name[] = "test_gmapwell";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace

TEST(GmapWell, ReadsTitlesAndWritesTheShortList) {
  QZ_GmapWell layer(kGmapWellFixture, "");
  EXPECT_EQ(layer.GetTitle(), "Wells_kanto.txt") << "an empty title gives the file name";
  EXPECT_EQ(QZ_GmapWell(kGmapWellFixture, "Field").GetTitle(), "Field");
  ASSERT_EQ(layer.GetOptionRowCount(), 10);
  EXPECT_EQ(layer.GetOptionRow(9)->label, "Do..");
  EXPECT_EQ(layer.GetOptionRow(9)->value2, 11);
  EXPECT_EQ(layer.ReadFile(1), 1);
  EXPECT_EQ(layer.GetObjectCount(), 0) << "a nonzero mode reads nothing";
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  ASSERT_EQ(layer.GetObjectCount(), 4);
  EXPECT_EQ(layer.GetTitle(), "Wells_kanto.txt");
  EXPECT_EQ(layer.GetOptionRowCount(), 10) << "the reader keeps the well rows";
  EXPECT_EQ(layer.header.shapeCount, -2) << "vertical well symbols";

  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  // Three wells inside 139.5..140.3 E, 35.3..36 N; Mito lies outside.
  QZ_GeoProj proj(140, 35.5);
  proj.SetRegion(139.5, 140.3, 35.3, 36.0, 0, 0);
  ASSERT_EQ(layer.WriteFile(f + "short.txt", &proj), 1);
  const std::string list = GmapWellText(f + "short.txt");
  EXPECT_EQ(list, "139.7500 35.6800 " + layer.GetObjectAt(0)->GetText() + "\n" +
                      "140.1200 35.6100 " + layer.GetObjectAt(1)->GetText() + "\n" +
                      "139.6400 35.4500 " + layer.GetObjectAt(2)->GetText() + "\n");
  EXPECT_NE(list.find("Shinjuku-1"), std::string::npos) << list;
  // A region without wells: an empty list file.
  proj.SetRegion(100, 101, 10, 11, 0, 0);
  ASSERT_EQ(layer.WriteFile(f + "none.txt", &proj), 1);
  EXPECT_EQ(GmapWellText(f + "none.txt"), "");
  // A list that cannot be written: 0, nothing left behind.
  EXPECT_EQ(layer.WriteFile(f + "no/such/folder/list.txt", &proj), 0);
  // A file that cannot be read keeps the wells read before.
  EXPECT_FALSE(layer.LoadFile(f + "missing.txt"));
  EXPECT_EQ(layer.GetObjectCount(), 4);
  EXPECT_EQ(layer.GetPath(), kGmapWellFixture);
}

TEST(GmapWell, DoRowAddsFilesAndSavesTheList) {
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  QZ_GmapWell layer(kGmapWellFixture, "");
  ASSERT_EQ(layer.ReadFile(0), 1);
  std::string second = GmapWellText(kGmapWellFixture);
  second = second.substr(0, second.find("139.750")) + "140.900 36.900 3.0 Hitachi-5\n";
  std::ofstream(f + "more.well") << second;
  QZ_GeoProj proj(140, 36);
  proj.SetRegion(139, 141, 35, 37, 0, 0);
  // 0 "Add well": the second file becomes the layer's path; its well is
  // added after the four.
  layer.GetOptionRow(9)->value = 0;
  files.Answer(f + "more.well");
  EXPECT_EQ(layer.RunOption(&proj, 11, nullptr), kQZ_RedrawView);
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].title, "Gmap File");
  EXPECT_EQ(files.requests[0].filter, "(*.txt;*.well)|*.txt;*.well||");
  EXPECT_EQ(layer.GetPath(), f + "more.well");
  ASSERT_EQ(layer.GetObjectCount(), 5);
  EXPECT_FLOAT_EQ(layer.header.north, 36.9f) << "the box takes the new well in";
  EXPECT_FLOAT_EQ(layer.header.south, 35.45f);
  // Cancelled: nothing.
  files.Cancel();
  EXPECT_EQ(layer.RunOption(&proj, 11, nullptr), 0);
  EXPECT_EQ(layer.GetObjectCount(), 5);
  // 1 "Save(short)": the wells inside the map region.
  layer.GetOptionRow(9)->value = 1;
  files.Answer(f + "list.txt");
  EXPECT_EQ(layer.RunOption(&proj, 11, nullptr), 0);
  std::string list = GmapWellText(f + "list.txt");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5) << list;
  EXPECT_EQ(layer.RunOption(&proj, 12, nullptr), 0);
}

TEST(GmapWell, DrawsOnlyWhereTheRegionMeetsItsBox) {
  GmapWellGui();
  QZ_GmapWell layer(kGmapWellFixture, "");
  ASSERT_EQ(layer.ReadFile(0), 1);
  QZ_GeoProj proj(140, 36);
  auto ink = [&](double w, double e, double s, double n) {
    proj.SetRegion(w, e, s, n, 0, 0);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      EXPECT_EQ(layer.Draw(dc, 0, 300, &proj, 100.0f / 100000), 0);
    }
    int n2 = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n2 += image.pixel(x, y) != qRgb(255, 255, 255);
    return n2;
  };
  EXPECT_GT(ink(138, 142, 34, 37), 0);
  EXPECT_EQ(ink(100, 104, 10, 13), 0);
  proj.SetRegion(140.46, 141, 36.37, 37, 0, 0);
  EXPECT_TRUE(layer.Overlaps(&proj)) << "touching corners overlap";
  proj.SetRegion(140.47, 141, 36.38, 37, 0, 0);
  EXPECT_FALSE(layer.Overlaps(&proj));
}
