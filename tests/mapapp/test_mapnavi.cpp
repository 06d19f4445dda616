// Navigation tracks in a map: Navi files read and written back, KML and MIF
// exports, manual and live points (a receiver stand-in: a file of NMEA
// sentences named as the receiver device), the receiver row's states, and a
// dropped Navi file that becomes its layer and is drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <string>

#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/GpsReceiver.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"

namespace {

const std::string kMapNaviFixture = std::string(LV_TEST_DATA) + "/dlg/track.nvi";

std::string MapNaviScratch(const QTemporaryDir& dir, const std::string& name) {
  return dir.path().toStdString() + "/" + name;
}

int MapNaviCount(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(MapNavi, ReadsWritesAndExportsTracks) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  QZ_GmapNavi layer(kMapNaviFixture);
  EXPECT_EQ(layer.GetTitle(), "GPS");
  EXPECT_EQ(layer.kind, 2);
  EXPECT_EQ(layer.GetOptionRowCount(), 14) << "with the receiver's port and settings rows";
  ASSERT_EQ(layer.ReadFile(0), 1);
  ASSERT_EQ(layer.GetObjectCount(), 2);
  EXPECT_EQ(layer.GetTitle(), "Survey_B") << "the last track names the layer";
  EXPECT_EQ(layer.GetObjectAt(0)->GetText(), "Survey_A");
  ASSERT_EQ(layer.GetObjectAt(0)->GetVertexCount(), 4);
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[1].x, 139.2);
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[1].y, 35.2);
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[3].z, 20.25);
  EXPECT_FLOAT_EQ(layer.GetObjectAt(0)->position.x, 139.25f) << "the middle point";
  EXPECT_FLOAT_EQ(layer.header.west, 139.05f);
  EXPECT_FLOAT_EQ(layer.header.north, 35.45f);
  // Written and read again: the same tracks, names and points.
  const std::string out = MapNaviScratch(dir, "back.nvi");
  EXPECT_EQ(layer.WriteFile(out), 2);
  QZ_GmapNavi back(out);
  ASSERT_EQ(back.ReadFile(0), 1);
  ASSERT_EQ(back.GetObjectCount(), 2);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < layer.GetObjectAt(t)->GetVertexCount(); ++i) {
      const QZ_XYZ& a = layer.GetObjectAt(t)->vertices[std::size_t(i)];
      const QZ_XYZ& b = back.GetObjectAt(t)->vertices[std::size_t(i)];
      EXPECT_NEAR(a.x, b.x, 1e-6);
      EXPECT_NEAR(a.y, b.y, 1e-6);
      EXPECT_NEAR(a.z, b.z, 1e-6);
    }
  // A track of one point is left out of the exports.
  auto* single = new QZ_GeoObj("one");
  single->vertices.emplace_back(139.3, 35.3, 0);
  layer.AddObject(single);
  const std::string kml = MapNaviScratch(dir, "tracks.kml");
  std::FILE* f = std::fopen(kml.c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(layer.ExportKml(0, f), 2);
  std::fclose(f);
  const std::string kmlText = map_test::ReadAll(kml);
  EXPECT_EQ(MapNaviCount(kmlText, "<LineString>"), 2);
  EXPECT_NE(kmlText.find("<name>Survey_B,1</name>"), std::string::npos) << kmlText;
  EXPECT_NE(kmlText.find("          139.1000,35.1000,12.0000\n"), std::string::npos);
  const std::string mif = MapNaviScratch(dir, "tracks.mif");
  ASSERT_EQ(layer.ExportMif(mif), 1);
  ASSERT_EQ(layer.ExportMif(mif), 1);
  const std::string mifText = map_test::ReadAll(mif);
  EXPECT_EQ(mifText.rfind("Version 300\nCharset \"WindowsJapanese\"\nDelimiter \",\"\n", 0), 0u);
  EXPECT_EQ(MapNaviCount(mifText, "Version 300"), 1) << "the header once";
  EXPECT_EQ(MapNaviCount(mifText, "\nPline 4\n"), 2);
  EXPECT_EQ(MapNaviCount(mifText, "    Pen (4,2,125)\n"), 4);
  QZ_GmapNavi empty("");
  EXPECT_EQ(empty.ExportMif(mif), 0);
  // A file that cannot be opened keeps the tracks.
  layer.SetPath(MapNaviScratch(dir, "missing.nvi"));
  EXPECT_EQ(layer.ReadFile(0), 0);
  EXPECT_EQ(layer.GetObjectCount(), 3);
  // A header with a count beyond the file is read without sizing by it.
  const std::string huge = MapNaviScratch(dir, "huge.nvi");
  map_test::WriteAll(huge,
                     "! Navi data\nnp=2000000000, line=Big\n0\t35\t139\t1\n1\t35.1\t139.1\t2\n");
  QZ_GmapNavi big(huge);
  ASSERT_EQ(big.ReadFile(0), 1);
  ASSERT_EQ(big.GetObjectCount(), 1);
  EXPECT_EQ(big.GetObjectAt(0)->GetVertexCount(), 2);
}

TEST(MapNavi, ManualLiveAndLoggedPoints) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  QZ_GmapNavi layer("_new_");
  // A manual point on a layer without tracks makes the track "new".
  layer.GetOptionRow(QZ_GmapNavi::kRowPosition)->value = 35.5;
  layer.GetOptionRow(QZ_GmapNavi::kRowPosition)->value2 = 139.5;
  EXPECT_EQ(layer.RunOption(nullptr, 2, nullptr), 3);
  ASSERT_EQ(layer.GetObjectCount(), 1);
  EXPECT_EQ(layer.GetObjectAt(0)->GetText(), "new");
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[0].x, 139.5);
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[0].z, 0);
  // The 25001st point leaves the last 5000 and the new one.
  for (int i = 1; i < QZ_GmapNavi::kLivePoints; ++i) layer.AppendPoint(35 + i * 1e-5, 139, i);
  EXPECT_EQ(layer.GetObjectAt(0)->GetVertexCount(), QZ_GmapNavi::kLivePoints);
  EXPECT_EQ(layer.AppendPoint(36, 140, -1), 5001);
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[0].z, 20000);
  EXPECT_DOUBLE_EQ(layer.GetObjectAt(0)->vertices[5000].z, -1);
  // The receiver row: labels and the position row by choice.
  const struct {
    int choice;
    const char* label;
    int positionType;
  } rows[] = {{0, "Add..", 3}, {1, "Find..", 3}, {2, "Start..", 0}};
  for (const auto& r : rows) {
    layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->value = r.choice;
    EXPECT_EQ(layer.OnOptionChanged(QZ_GmapNavi::kRowReceiver), 1);
    EXPECT_EQ(layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->label, r.label);
    EXPECT_EQ(layer.GetOptionRow(QZ_GmapNavi::kRowPosition)->type, r.positionType);
  }
  // GGA sentences: decimal degrees, hemispheres, no fix.
  GpsFix fix;
  ASSERT_TRUE(QZ_GpsReceiver::ParseGga(
      "$GPGGA,123519.00,3530.000,N,13945.000,E,1,08,0.9,545.4,M,46.9,M,,", fix));
  EXPECT_DOUBLE_EQ(fix.latitude, 35.5);
  EXPECT_DOUBLE_EQ(fix.longitude, 139.75);
  EXPECT_DOUBLE_EQ(fix.altitude, 545.4);
  ASSERT_TRUE(QZ_GpsReceiver::ParseGga("$GPGGA,1,3330.000,S,07030.000,W,2,05,1.0,10,M", fix));
  EXPECT_DOUBLE_EQ(fix.latitude, -33.5);
  EXPECT_DOUBLE_EQ(fix.longitude, -70.5);
  EXPECT_FALSE(QZ_GpsReceiver::ParseGga("$GPGGA,1,3530.000,N,13945.000,E,0,00,0,0,M", fix));
  // Garbled lines that still scan: off the globe, or 60 minutes and more.
  for (const char* bad :
       {"$GPGGA,1,9530.000,N,13945.000,E,1,05,1,0,M", "$GPGGA,1,3530.000,N,19945.000,E,1,05,1,0,M",
        "$GPGGA,1,3575.000,N,13945.000,E,1,05,1,0,M", "$GPGGA,1,3530.000,N,13960.500,E,1,05,1,0,M"})
    EXPECT_FALSE(QZ_GpsReceiver::ParseGga(bad, fix)) << bad;
  // A receiver stand-in: the device named in the settings is a file that
  // holds one sentence.
  const std::string device = MapNaviScratch(dir, "receiver");
  map_test::WriteAll(device, "$GPGGA,101530.00,3515.000,N,13915.000,E,1,08,0.9,42.0,M,,M,,*4E\r\n");
  platform::Profile::SetString("Gps", "Device", device);
  layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->value = 1;
  EXPECT_EQ(layer.RunOption(nullptr, 2, nullptr), 1) << "the ports listed";
  const std::string list = layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->kind;
  EXPECT_NE(list.find("2: USB serial " + device + "\n"), std::string::npos) << list;
  EXPECT_EQ(layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->label, "Start..");
  EXPECT_EQ(layer.GetOptionValue(QZ_GmapNavi::kRowReceiver), 2);
  // The automatic log: turned on, it begins with a header that stops a reading.
  platform::FileDialogRecorder dialogs;
  const std::string log = MapNaviScratch(dir, "log.nvi");
  dialogs.Answer(log);
  layer.GetOptionRow(QZ_GmapNavi::kRowAutoSave)->value = 1;
  EXPECT_EQ(layer.OnOptionChanged(QZ_GmapNavi::kRowAutoSave), 0);
  EXPECT_TRUE(layer.AutoSave());
  EXPECT_EQ(layer.WrittenCount(), 5001) << "the current track flushed into it";
  // Start: the port of the chosen line opens and the timer runs.
  EXPECT_EQ(layer.RunOption(nullptr, 2, nullptr), 9);
  EXPECT_EQ(layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->label, "Stop..");
  ASSERT_TRUE(layer.Receiver().IsOpen());
  EXPECT_EQ(layer.Step(0, 0, 0), 3) << "the first fix redraws";
  EXPECT_DOUBLE_EQ(layer.GetOptionValue(QZ_GmapNavi::kRowPosition), 35.25);
  EXPECT_EQ(layer.GetOptionRow(QZ_GmapNavi::kRowPosition)->hint, "t=101530.00, H=42, nP=5002");
  EXPECT_EQ(layer.Step(0, 0, 0), 0) << "nothing more waits";
  // Stop: the link closes, the timer stops.
  EXPECT_EQ(layer.RunOption(nullptr, 2, nullptr), 17);
  EXPECT_FALSE(layer.Receiver().IsOpen());
  layer.GetOptionRow(QZ_GmapNavi::kRowAutoSave)->value = 0;
  layer.OnOptionChanged(QZ_GmapNavi::kRowAutoSave);
  const std::string logText = map_test::ReadAll(log);
  EXPECT_EQ(logText.rfind("! Navi data\nnp=0, line=1\n0\t35.200000\t139.000000\t20000.000000\n", 0),
            0u)
      << logText.substr(0, 80);
  // The log reads back whole: its header's "np=0" counts what follows.
  QZ_GmapNavi fromLog(log);
  ASSERT_EQ(fromLog.ReadFile(0), 1);
  ASSERT_EQ(fromLog.GetObjectCount(), 1);
  EXPECT_EQ(fromLog.GetObjectAt(0)->GetVertexCount(), 5002);
  EXPECT_DOUBLE_EQ(fromLog.GetObjectAt(0)->vertices.back().y, 35.25);
  // A choice line that names no device, and a device that is not there:
  // the link stays closed and the user is told.
  layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->kind =
      "0: Manual\n1: Refresh Ports\n2: Serial (COM4)\n3: USB serial /dev/ttyUSB97\n";
  for (int choice : {2, 3}) {
    layer.GetOptionRow(QZ_GmapNavi::kRowReceiver)->value = choice;
    const std::size_t said = rec.texts.size();
    EXPECT_EQ(layer.RunOption(nullptr, 2, nullptr), 1);
    EXPECT_FALSE(layer.Receiver().IsOpen());
    ASSERT_EQ(rec.texts.size(), said + 1);
    EXPECT_NE(rec.texts.back().find(choice == 2 ? "names no port" : "/dev/ttyUSB97"),
              std::string::npos)
        << rec.texts.back();
  }
  platform::Profile::SetString("Gps", "Device", "");
  platform::Profile::SetFolderForTests({});
}

TEST(MapNavi, DroppedFileMakesItsLayerAndIsDrawn) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  // Every map has its hidden navigation layer.
  bool hidden = false;
  for (const QZ_MapLayer& l : doc.BuiltInLayers())
    if (auto* n = dynamic_cast<QZ_GmapNavi*>(l.layer.get()))
      hidden = n->GetPath() == "_new_" && !n->IsVisible();
  EXPECT_TRUE(hidden);
  ASSERT_EQ(doc.AddFile(kMapNaviFixture), 1) << (rec.texts.empty() ? "" : rec.texts.back());
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_FALSE(maps.empty());
  auto* layer = dynamic_cast<QZ_GmapNavi*>(maps.back().layer.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetObjectCount(), 2);
  EXPECT_EQ(maps.back().section, "[NAVI_MAP]");
  EXPECT_EQ(doc.ActiveLayer(), layer);
  // Green tracks drawn over the map, the last point marked with a red cross.
  layer->GetOptionRow(4)->value = double(platform::RGB(0, 200, 0));
  doc.GetBaseMap()->SetRange(139, 139.5, 35, 35.5, -100000, 0, 0, 0, -1);
  doc.GetBaseMap()->SetProjection(0, 139.25, 35.25);
  CBaseMap* bm = doc.GetBaseMap();
  const int kW = 400, kH = 400;
  const double k = 2540.0 / 96;
  bm->SetScale(bm->FitScale(int((kW - 20) * k), int((kH - 20) * k)));
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  QImage image(kW, kH, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(int(std::lround(96 / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(96 / 0.0254)));
  {
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    dc.SetViewportOrg(10, 10);
    doc.RenderMap(dc, 0, 0, mw, mh);
    dc.Close();
  }
  int green = 0, red = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const QRgb p = image.pixel(x, y);
      green += qRed(p) < 40 && qGreen(p) > 160 && qBlue(p) < 40;
      red += qRed(p) > 215 && qGreen(p) < 40 && qBlue(p) < 40;
    }
  EXPECT_GT(green, 300);
  EXPECT_GT(red, 20);
  // The map's KML carries both tracks.
  QTemporaryDir dir;
  const std::string kml = dir.path().toStdString() + "/map.kml";
  std::FILE* f = std::fopen(kml.c_str(), "w");
  ASSERT_NE(f, nullptr);
  doc.ExportKmlPlacemarks(f);
  std::fclose(f);
  EXPECT_EQ(MapNaviCount(map_test::ReadAll(kml), "<LineString>"), 2);
  // The map file lists it and reads it back as a track layer.
  const std::string gmp = dir.path().toStdString() + "/tracks.gmp";
  ASSERT_TRUE(doc.OnSaveDocument(gmp));
  CTerrovaDoc back;
  ASSERT_EQ(back.ReadMapFile(gmp), 1) << back.LastMessage();
  bool found = false;
  for (const QZ_MapLayer& l : back.Layers(CTerrovaDoc::kObjectMaps))
    if (auto* n = dynamic_cast<QZ_GmapNavi*>(l.layer.get())) found = n->GetObjectCount() == 2;
  EXPECT_TRUE(found);
}

// The factory's navigation rule: the "NAVI_MAP" section or the ".nvi"
// ending, after the rules of catalogues, mechanisms, phases, MIF/KML maps
// and structure lines; a section so tagged makes a track layer of any name.
TEST(MapNavi, TrackRuleComesAfterTheEarlierKinds) {
  const struct {
    const char* tag;
    const char* path;
    bool navi;
  } cases[] = {
      {"", "a/track.nvi", true},
      {"", "a/TRACK.NVI", true},
      {"[NAVI_MAP]", "a/log.txt", true},
      {"[NAVI_MAP] OFF", "a/log.txt", true},
      {"[NAVI_MAP]", "a/roads.mif", false},
      {"[EQ_MAP]", "a/track.nvi", false},
      {"", "a/track.nvi.str", false},
      {"", "a/log.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CTerrovaDoc::IsNaviFile(c.tag, c.path), c.navi) << c.tag << c.path;
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string log = dir.path().toStdString() + "/log.txt";
  map_test::WriteAll(log, map_test::ReadAll(kMapNaviFixture));
  map_test::WriteAll(dir.path().toStdString() + "/tracks.gm0", "[NAVI_MAP]\nlog.txt\nMy tracks\n");
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_EQ(doc.AddFile(dir.path().toStdString() + "/tracks.gm0"), 1);
  auto* layer = dynamic_cast<QZ_GmapNavi*>(doc.Layers(CTerrovaDoc::kObjectMaps).back().layer.get());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetTitle(), "My tracks");
  EXPECT_EQ(layer->GetObjectCount(), 2);
}

// "Run.." 2 appends the tracks to the chosen MIF file as "Do.." 0 does:
// GDAL's ogrinfo reads the file with each track's vertices; a cancelled
// dialog writes nothing; a layer without tracks says so.
TEST(MapNavi, RunAddsTheTracksToAMifFile) {
  map_test::EnsureQt();
  platform::MessageRecorder said;
  QTemporaryDir dir;
  QZ_GmapNavi layer("_new_");
  const double pts[2][3][3] = {{{139.1, 35.1, 12}, {139.2, 35.15, 13}, {139.3, 35.2, 14}},
                               {{140.0, 36.0, 0}, {140.5, 36.25, 1}, {140.75, 36.5, 2}}};
  for (const auto& track : pts) {
    auto* t = new QZ_GeoObj("track");
    for (const auto& p : track) t->vertices.emplace_back(p[0], p[1], p[2]);
    layer.AddObject(t);
  }
  layer.GetOptionRow(QZ_GmapNavi::kRowLogFiles)->value = 2;
  const std::string mif = MapNaviScratch(dir, "run.mif");
  {
    platform::FileDialogRecorder dialogs;
    dialogs.Cancel();
    EXPECT_EQ(layer.RunOption(nullptr, 3, nullptr), 1);
    dialogs.Answer(mif);
    EXPECT_EQ(layer.RunOption(nullptr, 3, nullptr), 0);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].filter, "(*.mif)|*.mif||");
  }
  EXPECT_TRUE(said.texts.empty());
  QProcess ogr;
  ogr.start("ogrinfo", {"-ro", "-al", QString::fromStdString(mif)});
  ASSERT_TRUE(ogr.waitForStarted(10000)) << "ogrinfo (gdal-bin) is needed";
  ASSERT_TRUE(ogr.waitForFinished(30000));
  const std::string out = ogr.readAllStandardOutput().toStdString();
  std::size_t at = 0;
  for (const auto& track : pts) {
    at = out.find("LINESTRING (", at);
    ASSERT_NE(at, std::string::npos) << out << ogr.readAllStandardError().toStdString();
    const char* c = out.c_str() + at + 12;
    for (const auto& p : track) {
      double x = 0, y = 0;
      int used = 0;
      ASSERT_EQ(std::sscanf(c, "%lf %lf%n", &x, &y, &used), 2);
      EXPECT_NEAR(x, p[0], 1e-6);
      EXPECT_NEAR(y, p[1], 1e-6);
      c += used;
      while (*c == ',' || *c == ' ' || (*c >= '0' && *c <= '9') || *c == '.') {
        if (*c == ',') {
          ++c;
          break;
        }
        ++c;
      }
    }
    ++at;
  }
  QZ_GmapNavi empty("_new_");
  empty.GetOptionRow(QZ_GmapNavi::kRowLogFiles)->value = 2;
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(mif);
  EXPECT_EQ(empty.RunOption(nullptr, 3, nullptr), 0);
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_EQ(said.texts[0], "No track was added to " + mif);
}
