// The map program: georeferenced pictures as base images, saving a map into
// another folder and as a map description, kinds whose layers are not built
// yet, and the hand-over that answers only once the file was added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "map_test_util.h"
#include "basemap_sample.h"
#include "app/AboutBox.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const std::string kSamples = LV_SAMPLES;

// A map over 139..141 E, 35..37 N with no layer of its own.
const char* const kEmptyMap =
    "GMAP_FILE\nPictures\nA map for pictures\n[BASE_MAP]\nNULL\n"
    "139 141 35 37 0 0 -1\n";

// 100 x 80 pixels: the western half red, the eastern half blue.
QImage TwoColourPicture() {
  QImage im(100, 80, QImage::Format_RGB32);
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      im.setPixel(x, y, x < 50 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return im;
}

// The map rendered on a white picture; `at` gives the pixel of a longitude
// and latitude from the map frame's corners (the plain longitude-latitude
// projection is linear in both).
struct Rendered {
  QImage image;
  QPoint nw, se;
  double w = 139, e = 141, s = 35, n = 37;
  QRgb At(double lon, double lat) const {
    const double fx = (lon - w) / (e - w), fy = (n - lat) / (n - s);
    return image.pixel(int(nw.x() + fx * (se.x() - nw.x())), int(nw.y() + fy * (se.y() - nw.y())));
  }
};

Rendered Render(CTerrovaDoc& doc) {
  Rendered r;
  r.image = QImage(600, 500, QImage::Format_RGB32);
  r.image.fill(Qt::white);
  doc.GetBaseMap()->SetScale(doc.GetBaseMap()->FitScale(15000, 12000));
  platform::DC dc(&r.image);
  dc.SetMapMode(platform::MM_HIMETRIC);
  int mw = 0, mh = 0;
  doc.GetBaseMap()->PixelSize(&mw, &mh);
  doc.RenderMap(dc, 0, 0, mw, mh);
  const platform::POINT a = dc.LPtoDP({0, 0}), b = dc.LPtoDP({mw, -mh});
  r.nw = QPoint(a.x, a.y);
  r.se = QPoint(b.x, b.y);
  dc.Close();
  return r;
}

bool Reddish(QRgb c) { return qRed(c) > 190 && qGreen(c) < 90 && qBlue(c) < 90; }
bool Bluish(QRgb c) { return qBlue(c) > 190 && qRed(c) < 90 && qGreen(c) < 90; }

// The test program started again with LV_HANDOVER_SEND hands a file over
// (test_mapapp.cpp): 0 when the map program took it, 3 when it did not.
int HandOver(const std::string& title, const std::string& path) {
  QProcess sender;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LV_HANDOVER_SEND", QString::fromStdString(title + "\n" + path));
  sender.setProcessEnvironment(env);
  sender.start(QCoreApplication::applicationFilePath(), {});
  if (!sender.waitForStarted(5000)) return -1;
  QElapsedTimer t;
  t.start();
  while (sender.state() != QProcess::NotRunning && t.elapsed() < 40000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.waitForFinished(10);
  }
  QApplication::processEvents();
  if (sender.state() != QProcess::NotRunning) {
    sender.kill();
    sender.waitForFinished();
    return -1;
  }
  return sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
}

}  // namespace

// A picture with a side file or a degree box in its name becomes a base
// image (kind code 4) drawn over its box through the projection, at its
// opacity; pictures named ".tif" that hold no heights are images too.
TEST(MapImage, GeoreferencedPicturesBecomeBaseImagesDrawnInTheirBox) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "pictures.gmp", kEmptyMap);
  const QImage picture = TwoColourPicture();
  const std::string side = "Two colours\n139.5 36.5 140.5 35.5\n";  // west north east south
  struct Case {
    const char* file;
    bool sideFile;
  } cases[] = {
      {"photo.png", true}, {"(E1393000N363000E1403000N353000)aerial.jpg", false},
      {"SCAN.TIF", true},  {"scan.tif", true},  // a picture, not an elevation grid
      {"scan.bmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = f + c.file;
    ASSERT_EQ(platform::SaveDibAsImage(path, platform::Dib::FromImage(picture),
                                       QString(c.file).endsWith("jpg") ? 95 : 1),
              platform::kImgOk);
    if (c.sideFile) WriteAll(path.substr(0, path.size() - 3) + "hdr", side);
    CTerrovaDoc doc;
    ASSERT_EQ(doc.ReadMapFile(f + "pictures.gmp"), 1);
    ASSERT_EQ(doc.AddFile(path), 1) << doc.LastMessage();
    auto& images = doc.Layers(CTerrovaDoc::kBaseImages);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].section, "[BASE_IMG]");
    EXPECT_EQ(images[0].kind, "image");
    EXPECT_EQ(images[0].layer->kind, 4);
    auto* layer = dynamic_cast<QZ_GmapImg*>(images[0].layer.get());
    ASSERT_NE(layer, nullptr);
    EXPECT_NEAR(layer->header.west, 139.5, 1e-4);
    EXPECT_NEAR(layer->header.north, 36.5, 1e-4);
    EXPECT_TRUE(doc.Layers(CTerrovaDoc::kTerrain).empty());

    const Rendered r = Render(doc);
    if (const char* out = std::getenv("LV_MAP_PICTURES"))
      r.image.save(QString(out) + "/image_" + QString::number(&c - cases) + ".png");
    EXPECT_TRUE(Reddish(r.At(139.75, 36.2))) << std::hex << r.At(139.75, 36.2);
    EXPECT_TRUE(Bluish(r.At(140.25, 36.2))) << std::hex << r.At(140.25, 36.2);
    EXPECT_TRUE(Reddish(r.At(139.52, 36.48)));
    EXPECT_TRUE(Bluish(r.At(140.48, 35.52)));
    for (const auto& outside : {std::pair{139.45, 36.2}, std::pair{140.55, 36.2},
                                std::pair{140.2, 36.55}, std::pair{140.2, 35.45}})
      EXPECT_EQ(r.At(outside.first, outside.second), qRgb(255, 255, 255))
          << outside.first << " " << outside.second;
  }

  // Opacity: half and half with the white below; nearly none draws nothing.
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(f + "pictures.gmp"), 1);
  ASSERT_EQ(doc.AddFile(f + "photo.png"), 1);
  QZ_Gmap* layer = doc.Layers(CTerrovaDoc::kBaseImages)[0].layer.get();
  layer->GetOptionRow(QZ_GmapImg::kRowOpacity)->value = 0.5;
  layer->OnOptionChanged(QZ_GmapImg::kRowOpacity);
  const QRgb half = Render(doc).At(139.75, 36.2);
  EXPECT_NEAR(qRed(half), 255, 3);
  EXPECT_NEAR(qGreen(half), 128, 3);
  EXPECT_NEAR(qBlue(half), 128, 3);
  layer->GetOptionRow(QZ_GmapImg::kRowOpacity)->value = 0.01;
  layer->OnOptionChanged(QZ_GmapImg::kRowOpacity);
  EXPECT_EQ(Render(doc).At(139.75, 36.2), qRgb(255, 255, 255));

  // Saved and read back: the same base image, with its opacity.
  ASSERT_TRUE(doc.OnSaveDocument(f + "pictures.gmp"));
  CTerrovaDoc again;
  ASSERT_EQ(again.ReadMapFile(f + "pictures.gmp"), 1);
  ASSERT_EQ(again.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
  EXPECT_EQ(again.Layers(CTerrovaDoc::kBaseImages)[0].path, "photo.png");
  EXPECT_NEAR(again.Layers(CTerrovaDoc::kBaseImages)[0].layer->GetOptionValue(2), 0.01, 1e-6);

  // The real program: a picture dropped on the map view is listed and drawn.
  {
    QTemporaryDir home;
    platform::Profile::SetFolderForTests(home.path().toStdString());
    platform::InstallWindowSeams();
    platform::MessageRecorder shownRec;
    {
      CLunavex_MapApp app;
      WriteAll(f + "empty.gmp", kEmptyMap);
      ASSERT_TRUE(
          app.InitInstance({f + "empty.gmp"}, f, "Lunavex_MapImage" + std::to_string(getpid())));
      auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
      ASSERT_NE(frame, nullptr);
      auto* shown = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
      ASSERT_NE(shown, nullptr);
      CTerrovaView* view = frame->MapView();
      view->resize(600, 500);
      view->ZoomFit();
      auto redPixels = [](const QImage& im) {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
          for (int x = 0; x < im.width(); ++x) n += Reddish(im.pixel(x, y));
        return n;
      };
      EXPECT_EQ(redPixels(view->Picture(600, 500)), 0);
      QMimeData mime;
      mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(f + "photo.png"))});
      QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &enter);
      QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &drop);
      QApplication::processEvents();
      ASSERT_EQ(shown->Layers(CTerrovaDoc::kBaseImages).size(), 1u) << shown->LastMessage();
      EXPECT_NE(frame->LayerTree()->FindItem("photo.png"), nullptr);
      EXPECT_GT(redPixels(view->Picture(600, 500)), 2000) << "the picture's western half";
      app.CloseAllDocuments();
    }
    platform::Profile::SetFolderForTests({});
  }

  // A picture opened by itself: a map fitted around its box.
  CTerrovaDoc alone;
  ASSERT_EQ(alone.ReadMapFile(f + "photo.png"), 1) << alone.LastMessage();
  ASSERT_EQ(alone.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
}

// Damaged pictures are refused with the reader's reason; the thirteenth
// base image with the limit's message; a grid of another name than an
// elevation's is a picture coloured by its values.
TEST(MapImage, RefusesDamagedPicturesAndKeepsTheLimit) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "pictures.gmp", kEmptyMap);
  const QImage picture = TwoColourPicture();
  ASSERT_EQ(picture.save(QString::fromStdString(f + "good.png"), "PNG"), true);
  const std::string png = ReadAll(f + "good.png");
  ASSERT_EQ(picture.save(QString::fromStdString(f + "good.jpg"), "JPG", 90), true);
  const std::string jpg = ReadAll(f + "good.jpg");
  WriteAll(f + "noise.png", "this is no picture at all");
  WriteAll(f + "half.png", png.substr(0, png.size() / 3));
  WriteAll(f + "half.jpg", jpg.substr(0, 20));
  WriteAll(f + "empty.tif", "");
  WriteAll(f + "huge.bmp", std::string("BM") + std::string(52, '\xff'));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(f + "pictures.gmp"), 1);
  for (const char* bad :
       {"noise.png", "half.png", "half.jpg", "empty.tif", "huge.bmp", "gone.jpg"}) {
    SCOPED_TRACE(bad);
    rec.texts.clear();
    EXPECT_EQ(doc.AddFile(f + bad), 0);
    EXPECT_TRUE(doc.Layers(CTerrovaDoc::kBaseImages).empty());
    ASSERT_FALSE(rec.texts.empty()) << "told";
    EXPECT_NE(rec.texts.back().find(bad), std::string::npos) << rec.texts.back();
    EXPECT_NE(rec.texts.back().find("as an image layer: "), std::string::npos) << rec.texts.back();
  }
  // A grid named neither "dem" nor "mesh.": a base image in the palette.
  const std::string asc = ReadAll(kSamples + "/map/kanto_dem.asc");
  WriteAll(f + "heights.asc", asc);
  ASSERT_EQ(doc.AddFile(f + "heights.asc"), 1) << doc.LastMessage();
  auto* grid = dynamic_cast<QZ_GmapImg*>(doc.Layers(CTerrovaDoc::kBaseImages)[0].layer.get());
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->IsGrid());
  EXPECT_EQ(grid->kind, 4);
  EXPECT_TRUE(doc.Layers(CTerrovaDoc::kTerrain).empty());
  const Rendered r = Render(doc);
  EXPECT_NE(r.At(139.7, 36.3), qRgb(255, 255, 255)) << "the grid is drawn";
  // Eleven more fill the list; the thirteenth is refused.
  for (int i = 1; i < 12; ++i) ASSERT_EQ(doc.AddFile(f + "good.png"), 1) << i;
  rec.texts.clear();
  EXPECT_EQ(doc.AddFile(f + "good.jpg"), 0);
  EXPECT_TRUE(rec.Saw("Only 12 layers can be added!"));
  EXPECT_EQ(doc.Layers(CTerrovaDoc::kBaseImages).size(), 12u);
}

// Save As into another folder writes the layer paths so that they name the
// same files from there; saving in the map's own folder leaves the file as
// it was; a ".gm0" name writes a map description that another map adds.
TEST(MapDoc, SaveAsRebasesPathsAndWritesDescriptions) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string root = dir.path().toStdString() + "/";
  const std::string maps = root + "maps/", other = root + "other/deeper/";
  QDir().mkpath(QString::fromStdString(maps + "map"));
  QDir().mkpath(QString::fromStdString(other));
  const std::string sample = ReadAll(kSamples + "/kanto_all.gmp");
  WriteAll(maps + "kanto_all.gmp", sample);
  for (const char* n :
       {"map/kanto_sites.txt", "map/kanto_dem.asc", "map/kanto_quakes.eqt", "map/kanto_heat.xyz"})
    WriteAll(maps + n, ReadAll(kSamples + "/" + n));
  ASSERT_TRUE(basemap_sample::WriteSample(maps + "map/"));
  ASSERT_EQ(TwoColourPicture().save(QString::fromStdString(maps + "map/photo.png"), "PNG"), true);
  WriteAll(maps + "map/photo.hdr", "Photo\n139.5 36.5 140.5 35.5\n");

  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(maps + "kanto_all.gmp"), 1);
  // Saved where it was read: byte for byte the same file.
  ASSERT_TRUE(doc.OnSaveDocument(maps + "kanto_all.gmp"));
  EXPECT_EQ(ReadAll(maps + "kanto_all.gmp"), sample);
  ASSERT_EQ(doc.AddFile(maps + "map/photo.png"), 1) << doc.LastMessage();
  auto counts = [](CTerrovaDoc& d) {
    return std::vector<std::size_t>{d.Layers(CTerrovaDoc::kBaseImages).size(),
                                    d.Layers(CTerrovaDoc::kTerrain).size(),
                                    d.Layers(CTerrovaDoc::kObjectMaps).size()};
  };
  const std::vector<std::size_t> expected = {2, 1, 2};
  ASSERT_EQ(counts(doc), expected);

  // Into another folder: every layer comes back from there.
  ASSERT_TRUE(doc.OnSaveDocument(other + "copy.gmp"));
  const std::string copy = ReadAll(other + "copy.gmp");
  EXPECT_NE(copy.find("\n../../maps/map/kanto_sites.txt\n"), std::string::npos) << copy;
  EXPECT_NE(copy.find("\n../../maps/map/photo.png\n"), std::string::npos) << copy;
  {
    CTerrovaDoc back;
    ASSERT_EQ(back.ReadMapFile(other + "copy.gmp"), 1);
    EXPECT_EQ(counts(back), expected) << back.LastMessage();
    EXPECT_EQ(back.MapTitle(), "Kanto");
    // Saved again in its new folder: unchanged.
    ASSERT_TRUE(back.OnSaveDocument(other + "copy.gmp"));
    EXPECT_EQ(ReadAll(other + "copy.gmp"), copy);
  }
  // The document now lives in the new folder: saving there again is stable.
  ASSERT_TRUE(doc.OnSaveDocument(other + "copy.gmp"));
  EXPECT_EQ(ReadAll(other + "copy.gmp"), copy);

  // A map description: the sections without the header, added to a new map.
  ASSERT_TRUE(doc.OnSaveDocument(root + "layers.gm0"));
  const std::string description = ReadAll(root + "layers.gm0");
  EXPECT_EQ(description.find("GMAP_FILE"), std::string::npos);
  EXPECT_EQ(description.rfind("[BASE_MAP]\n", 0), 0u) << description;
  CTerrovaDoc added;
  ASSERT_TRUE(added.OnNewDocument());
  ASSERT_GT(added.AddFile(root + "layers.gm0"), 0) << added.LastMessage();
  EXPECT_EQ(counts(added), expected);
  // Its layers keep naming their files when the new map is saved elsewhere.
  ASSERT_TRUE(added.OnSaveDocument(other + "added.gmp"));
  CTerrovaDoc reread;
  ASSERT_EQ(reread.ReadMapFile(other + "added.gmp"), 1);
  EXPECT_EQ(counts(reread), expected);

  // The real program: File > Save As into the other folder.
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder shownRec;
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({maps + "kanto_all.gmp"}, maps,
                                 "Lunavex_MapSaveAs" + std::to_string(getpid())));
    ASSERT_NE(app.MainFrame()->ActiveDocument(), nullptr);
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(other + "by_menu.gmp");
    EXPECT_TRUE(app.MainFrame()->ExecuteCommand(platform::ID_FILE_SAVE_AS));
    EXPECT_EQ(app.MainFrame()->ActiveDocument()->GetPathName(), other + "by_menu.gmp");
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
  CTerrovaDoc byMenu;
  ASSERT_EQ(byMenu.ReadMapFile(other + "by_menu.gmp"), 1);
  EXPECT_EQ(counts(byMenu), (std::vector<std::size_t>{1, 1, 2})) << byMenu.LastMessage();
  EXPECT_TRUE(shownRec.texts.empty()) << shownRec.texts.front();
}

// Files of the navigation-track and line-graph kinds make their layers
// whatever they hold (a file of another text kind gives an empty layer);
// files of kinds refused by their readers add nothing; a drop on the map
// view that adds nothing says "No file added !".
TEST(MapDoc, KindsNotBuiltYetAreNamed) {
  EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  const std::string sites = ReadAll(kSamples + "/map/kanto_sites.txt");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(kSamples + "/kanto.gmp"), 1);
  const int start = doc.LayerCount();
  for (const char* file : {"track.nvi", "roads.dlg"}) {
    SCOPED_TRACE(file);
    WriteAll(f + file, sites);  // even a readable text map is not taken as one
    rec.texts.clear();
    EXPECT_EQ(doc.AddFile(f + file), 1);
    for (const std::string& t : rec.texts) EXPECT_EQ(t.find("not built yet"), std::string::npos) << t;
  }
  EXPECT_EQ(doc.LayerCount(), start + 2);
  const int before = doc.LayerCount();
  // Simulator results are built: without the simulator's mesh beside them
  // they are refused with the reason.
  WriteAll(f + "run.sav", sites);
  rec.texts.clear();
  EXPECT_EQ(doc.AddFile(f + "run.sav"), 0);
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_NE(rec.texts.back().find("no Mesh.txt or mesh_grid_in.txt beside " + f + "run.sav"),
            std::string::npos)
      << rec.texts.back();
  EXPECT_EQ(doc.LayerCount(), before);
  // A phase file without events is refused by the event layer's reader
  // and adds neither seismic layer.
  WriteAll(f + "events.pha", sites);
  rec.texts.clear();
  EXPECT_EQ(doc.AddFile(f + "events.pha"), 0);
  EXPECT_TRUE(rec.Saw("no event could be read from " + f + "events.pha"));
  EXPECT_EQ(doc.LayerCount(), before);
  // Sections of a description by their tags: the station section fills the
  // station layer "Seis Net".
  WriteAll(f + "net.gm0", "[SEISMIC_STATION_MAP]\nsites.txt\nNet\n[LINE_MAP]\nsites.txt\nLines\n");
  WriteAll(f + "sites.txt", sites);
  rec.texts.clear();
  EXPECT_EQ(doc.AddFile(f + "net.gm0"), 1);
  EXPECT_TRUE(rec.Saw("as a line map layer: " + f + "sites.txt: the first line holds neither"));
  EXPECT_EQ(doc.LayerCount(), before + 1);
  ASSERT_NE(doc.StationNetworkLayer(), nullptr);
  EXPECT_GT(doc.StationNetworkLayer()->GetStationCount(), 0);
  // Read by itself, a line graph of no areas lies in the object maps.
  CTerrovaDoc alone;
  rec.texts.clear();
  EXPECT_EQ(alone.ReadMapFile(f + "roads.dlg"), 1);
  EXPECT_EQ(alone.Layers(CTerrovaDoc::kObjectMaps).size(), 1u) << "a line graph without areas";
  // A station text map in an object-map section is still a text map.
  EXPECT_EQ(doc.AddFile(f + "sites.txt"), 1);

  // The real program: a drop that adds nothing.
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder shownRec;
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({kSamples + "/kanto.gmp"}, f,
                                 "Lunavex_MapMisc" + std::to_string(getpid())));
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    auto* shown = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(shown, nullptr);
    const int layers = shown->LayerCount();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(f + "events.pha"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame->MapView(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame->MapView(), &drop);
    ASSERT_FALSE(shownRec.texts.empty());
    EXPECT_EQ(shownRec.texts.back(), "No file added !");
    EXPECT_EQ(shown->LayerCount(), layers);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// scripts/run opens the sample map with a catalogue, an elevation grid and a
// mesh: the real program on it has all three, drawn.
TEST(MapProgram, OpensTheSampleMapOfAllKinds) {
  EnsureQt();
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string run = ReadAll(std::string(LV_SAMPLES) + "/../scripts/run");
  EXPECT_NE(run.find("kanto_all.gmp"), std::string::npos);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({kSamples + "/kanto_all.gmp"}, kSamples + "/",
                                 "Lunavex_MapAll" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->MapTitle(), "Kanto");
    std::vector<std::string> kinds;
    for (int l : {CTerrovaDoc::kBaseImages, CTerrovaDoc::kTerrain, CTerrovaDoc::kObjectMaps})
      for (const QZ_MapLayer& m : doc->Layers(l)) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"gridded mesh", "terrain", "geo-object text map",
                                               "earthquake catalogue"}));
    EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
    app.CloseAllDocuments();
  }
  // The quakes sample is titled by what it shows.
  CTerrovaDoc quakes;
  ASSERT_EQ(quakes.ReadMapFile(kSamples + "/kanto_quakes.gmp"), 1);
  EXPECT_EQ(quakes.MapTitle(), "Kanto quakes");
  platform::Profile::SetFolderForTests({});
}

// A 3-D mesh file as the main program saves it (the Coulomb run sheet's
// volume, *.xyz) handed over by another process becomes a new layer of the
// running map program's active map, with the tree and the 2-D map in front;
// a file the map cannot add is said in the map's window.
TEST(MapProgram, HandedOverMeshBecomesALayerAndFailuresAreReported) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  // The volume as the run sheet writes it: a grid of 5 x 4 nodes on 3
  // depths with one output variable.
  {
    QZ_GmapMesh mesh("meshTouhP");
    ASSERT_TRUE(mesh.CreateGrid(139.5f, 140.5f, 5, 35.5f, 36.5f, 4, -10.0f, 0.0f, 3, 1));
    mesh.SetVariableInfo(0, "Coulomb", "MPa", -1.0f, 1.0f);
    float* v = mesh.Var(0);
    for (int i = 0; i < 5 * 4 * 3; ++i) v[i] = float(i % 7) / 3.0f - 1.0f;
    mesh.SetTitle("3D Mesh by CoulombVyr");
    mesh.InitOptions();
    ASSERT_TRUE(mesh.WriteGmapFile(f + "volume.xyz", 1));
  }
  WriteAll(f + "events.pha", "no phases\n");
  {
    CLunavex_MapApp app;
    const std::string title = "Lunavex_MapMesh" + std::to_string(getpid());
    ASSERT_TRUE(app.InitInstance({kSamples + "/kanto.gmp"}, f, title));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    frame->MapView()->resize(600, 500);
    // Other pages in front before the hand-over.
    frame->PaneGroup(CGmapFrame::kLeftUpper)->setCurrentIndex(0);
    frame->PaneGroup(CGmapFrame::kRightUpper)->setCurrentIndex(1);
    const int before = doc->LayerCount();
    const QImage without = frame->MapView()->Picture(600, 500);
    EXPECT_EQ(HandOver(title, f + "volume.xyz"), 0) << doc->LastMessage();
    ASSERT_EQ(doc->LayerCount(), before + 1);
    const QZ_MapLayer& added = doc->Layers(CTerrovaDoc::kBaseImages).back();
    EXPECT_EQ(added.kind, "gridded mesh");
    EXPECT_NE(dynamic_cast<QZ_GmapMesh*>(added.layer.get()), nullptr);
    EXPECT_NE(frame->LayerTree()->FindItem("volume.xyz"), nullptr);
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kLeftUpper)->currentIndex(), 1) << "the layer tree";
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kRightUpper)->currentIndex(), 0) << "the 2-D map";
    EXPECT_NE(frame->MapView()->Picture(600, 500), without) << "the mesh is drawn";
    // A file the map then does not add: the sender was answered before the
    // map looked into it (adding may ask the user something), and the map's
    // window says why it was not added.
    rec.texts.clear();
    EXPECT_EQ(HandOver(title, f + "events.pha"), 0);
    QApplication::processEvents();
    EXPECT_EQ(doc->LayerCount(), before + 1);
    EXPECT_TRUE(rec.Saw("no event could be read from " + f + "events.pha"));
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// With a map open, About shows the map's title in the About box; "Home of
// Lunavex" opens the web base address's index page.
TEST(MapProgram, AboutShowsTheMapTitleAndHomeOpensTheWebBase) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  WriteAll(folder + "kanto.gmp", ReadAll(kSamples + "/kanto.gmp"));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
    WriteAll(folder + f, ReadAll(kSamples + f));
  std::vector<std::string> opened;
  platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto.gmp"}, folder,
                                 "Lunavex_MapAbout" + std::to_string(getpid())));
    // The setting of the program's own profile.
    platform::Profile::SetString("Settings", "WebBase", "https://help.example.org/lunavex/");
    ASSERT_NE(app.MainFrame()->ActiveChild(), nullptr);
    std::string shown;
    QTimer::singleShot(0, [&] {
      if (auto* about = qobject_cast<CAbout*>(QApplication::activeModalWidget())) {
        for (QLabel* l : about->findChildren<QLabel*>()) shown += l->text().toStdString();
        about->accept();
      }
    });
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(platform::ID_APP_ABOUT));
    EXPECT_NE(shown.find("Kanto sites"), std::string::npos) << shown;
    EXPECT_TRUE(rec.texts.empty()) << "the program's own box is not shown over the map's";
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_HOME));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://help.example.org/lunavex/index.html");
    app.CloseAllDocuments();
  }
  platform::SetBrowserForTests(nullptr);
  platform::Profile::SetFolderForTests({});
}
