// The map document's built-in layers, its sections and their panels, the
// map options sheet and the KML document of a map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QImage>
#include <QTreeWidgetItem>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <string>

#include "earth/gmap/GmapEarth.h"
#include "faults/GmapProfile.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOptSheet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapVyrs.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisWaveView.h"
#include "platform/MessageRecorder.h"
#include "waveform/WaveData.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "mapapp/ui/LayerTree.h"

using map_test::ReadAll;
using map_test::WriteAll;

namespace {

std::string MapSectionsTool(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "\n#FAILED";
  }
  return out;
}

int MapSectionsCount(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(MapBuiltInLayers, NewMapListsThemUtilityFirstAndNeverWritesThem) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  const auto& built = doc.BuiltInLayers();
  // Utility, earth model, stations, events, tides (when the tide layers are
  // in the program) and the simulated events.
  ASSERT_GE(built.size(), 5u);
  auto* utility = dynamic_cast<QZ_GmapVyrs*>(built[0].layer.get());
  ASSERT_NE(utility, nullptr) << "the utility layer comes first";
  EXPECT_TRUE(utility->IsVisible());
  EXPECT_GT(utility->keepCount, 0);
  EXPECT_NE(dynamic_cast<QZ_GmapEarth*>(built[1].layer.get()), nullptr);
  QZ_GmapSeisNet* net = doc.GetSeisNetLayer();
  QZ_GmapSeisEvt* events = doc.GetSeisEvtLayer();
  ASSERT_NE(net, nullptr);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(net->header.shortName, "Seis Net");
  EXPECT_EQ(events->header.shortName, "Eq Phase");
  EXPECT_EQ(events->GetSeisNetLayer(), net);
  EXPECT_EQ(events->GetEarthLayer(), doc.GetEarthLayer());
  // The simulated events, then the hidden navigation track "_new_".
  auto* navi = dynamic_cast<QZ_GmapNavi*>(built.back().layer.get());
  ASSERT_NE(navi, nullptr);
  EXPECT_EQ(navi->GetPath(), "_new_");
  EXPECT_FALSE(navi->IsVisible());
  auto* sim = dynamic_cast<QZ_GmapPs_*>(built[built.size() - 2].layer.get());
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->header.shortName, "SimEqs_ETAS");
  EXPECT_FALSE(sim->IsVisible());
  // They are no layers of the map file: a new map lists none and writes none.
  EXPECT_EQ(doc.LayerCount(), 0);
  const std::string text = doc.MapFileText();
  for (const char* t : {"Seis Net", "Eq Phase", "SimEqs", "Earth Model", "GmapVyrs"})
    EXPECT_EQ(text.find(t), std::string::npos) << t;
  // A clearing makes them afresh.
  doc.DeleteContents();
  EXPECT_EQ(doc.BuiltInLayers().size(), built.size());
  EXPECT_NE(doc.GetSeisNetLayer(), nullptr);
}

TEST(MapBuiltInLayers, WaveformDataRemakesRemovedStationAndEventLayers) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_TRUE(doc.RemoveLayer(doc.GetSeisEvtLayer()));
  ASSERT_TRUE(doc.RemoveLayer(doc.GetSeisNetLayer()));
  EXPECT_EQ(doc.GetSeisNetLayer(), nullptr);
  EXPECT_EQ(doc.GetSeisEvtLayer(), nullptr);
  // The utility layer is kept.
  EXPECT_FALSE(doc.RemoveLayer(doc.BuiltInLayers()[0].layer.get()));
  int opened = 0;
  CTerrovaDoc::SetWaveWindowOpener([&](CTerrovaDoc*) { ++opened; });
  const std::string sac =
      std::string(LV_SAMPLES) + "/waveform/sac/2026_03_14_05_21_30000_XX.SMP1_HHZ.sac";
  const int traces = doc.LoadWaveformData(sac, 0);
  CTerrovaDoc::SetWaveWindowOpener(nullptr);
  ASSERT_GT(traces, 0) << doc.LastMessage();
  ASSERT_NE(doc.GetSeisNetLayer(), nullptr);
  ASSERT_NE(doc.GetSeisEvtLayer(), nullptr);
  EXPECT_EQ(doc.GetSeisEvtLayer()->GetSeisNetLayer(), doc.GetSeisNetLayer());
  EXPECT_NE(doc.GetWaveData(), nullptr);
  EXPECT_EQ(opened, 1) << "mode 0 opens the waveform window";
  // Mode 2 only opens the window; a file that gives no trace opens none.
  CTerrovaDoc::SetWaveWindowOpener([&](CTerrovaDoc*) { ++opened; });
  EXPECT_EQ(doc.LoadWaveformData(sac, 2), 1);
  EXPECT_EQ(doc.LoadWaveformData("/nonexistent/none.sac", 0), 0);
  CTerrovaDoc::SetWaveWindowOpener(nullptr);
  EXPECT_EQ(opened, 2);
  // With a set the event layer loads the record (a single file is no
  // series: the set stays); without one there is none to load.
  const std::size_t said = rec.texts.size();
  EXPECT_EQ(doc.LoadEventWaveform(5000), 1);
  EXPECT_EQ(rec.texts.size(), said);
  EXPECT_EQ(doc.GetWaveData()->GetTraceCount(), traces);
  CTerrovaDoc fresh;
  ASSERT_TRUE(fresh.OnNewDocument());
  EXPECT_EQ(fresh.LoadEventWaveform(0), 1);
  EXPECT_EQ(fresh.LastMessage(), "Can not found associated waveform data!");
}

TEST(MapSections, NamedInOrderReplacedWithoutKeepAndPulledInside) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetRange(138, 140, 35, 37, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 139, 36);
  QZ_GeoProj* p = doc.GetProjection();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(doc.AddSection(p, 138.2, 35.5 + 0.3 * i, 139.8, 35.5, 10000, -20000, 90, 1), i + 1);
  ASSERT_EQ(doc.Sections().size(), 3u);
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    const QZ_MapSection& s = doc.Sections()[std::size_t(i)];
    EXPECT_EQ(s.name, names[i]);
    ASSERT_NE(s.profile, nullptr);
    EXPECT_EQ(s.profile->GetPath(), "_new_");
    EXPECT_EQ(s.profile->plane->gridAlong, 10);
    EXPECT_EQ(s.profile->plane->gridDown, 10);
  }
  // Without the keep flag the list holds the new one only, named "A"; ends
  // outside the map are pulled 0.0001 degree inside.
  EXPECT_EQ(doc.AddSection(p, 137, 34, 141, 38, 10000, -20000, 90, 0), 1);
  const QZ_MapSection& s = doc.Sections().front();
  EXPECT_EQ(s.name, "A");
  EXPECT_NEAR(s.lo1, 138.0001, 1e-9);
  EXPECT_NEAR(s.la1, 35.0001, 1e-9);
  EXPECT_NEAR(s.lo2, 139.9999, 1e-9);
  EXPECT_NEAR(s.la2, 36.9999, 1e-9);
  // A section goes with its profile layer.
  EXPECT_EQ(doc.AddSection(p, 138.5, 35.5, 139.5, 36.5, 10000, -20000, 90, 1), 2);
  EXPECT_TRUE(doc.RemoveLayer(doc.Sections().back().profile.get()));
  EXPECT_EQ(doc.Sections().size(), 1u);
  // A section whose numbers are not finite adds nothing.
  EXPECT_EQ(doc.AddSection(p, NAN, 35, 139, 36, 1000, -1000, 90, 1), 1);
  // The map draws the section line; the polygon is never touched.
  p->GetPolygon() = {{138.5, 35.5}, {139.5, 35.5}, {139, 36.5}};
  bool hasStep = false;
  for (const QZ_RenderStep& step : doc.RenderSteps())
    hasStep |= step.kind == QZ_RenderStep::kSections;
  EXPECT_TRUE(hasStep);
  EXPECT_EQ(p->GetPolygon().size(), 3u) << "sections never empty the user polygon";
}

TEST(MapSections, PanelExtentFollowsLengthDepthAndDip) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetRange(138, 140, 35, 37, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 139, 36);
  bm->SetScale(1000000);
  QZ_GeoProj* p = doc.GetProjection();
  int w = -1, h = -1;
  doc.GetSectionsExtent(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  doc.AddSection(p, 138.5, 36, 139.5, 36, 10000, -20000, 90, 0);
  const double scale = doc.SectionScale();
  ASSERT_GT(scale, 0);
  const double len = doc.SectionLength(doc.Sections()[0]);
  doc.GetSectionsExtent(&w, &h);
  EXPECT_EQ(w, int(len * scale + 6000));
  EXPECT_EQ(h, int(20000 * scale + 2000));
  // Dipping 30 degrees: twice the height.
  doc.AddSection(p, 138.5, 36, 139.5, 36, 10000, -20000, 30, 0);
  doc.GetSectionsExtent(&w, &h);
  EXPECT_NEAR(h, 40000 * scale + 2000, 1.0);
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  EXPECT_EQ(doc.DrawSections(dc, 2500, -2000), 1);
  // Unchecked in the tree: not drawn, no room taken.
  doc.Sections()[0].profile->SetVisible(0);
  EXPECT_EQ(doc.DrawSections(dc, 2500, -2000), 0);
  doc.GetSectionsExtent(&w, &h);
  EXPECT_EQ(h, 0);
  doc.Sections()[0].profile->SetVisible(1);
  doc.SetGroupSwitch(CTerrovaDoc::kGroupSections, 0);
  EXPECT_EQ(doc.DrawSections(dc, 2500, -2000), 0);
}

TEST(MapKml, DocumentIsValidXmlWithOnePlacemarkPerObjectAndTheOutline) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  CBaseMap* bm = doc.GetBaseMap();
  bm->SetRange(138, 141, 34, 37, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 139.5, 35.5);
  WriteAll(folder + "sites & more.txt", ReadAll(std::string(LV_SAMPLES) + "/map/kanto_sites.txt"));
  ASSERT_EQ(doc.AddFile(folder + "sites & more.txt"), 1) << doc.LastMessage();
  QZ_Gmap* sites = doc.Layers(CTerrovaDoc::kObjectMaps).back().layer.get();
  sites->SetTitle("Sites <&> more");
  const int objects = sites->GetObjectCount();
  ASSERT_GT(objects, 0);
  const std::string kml = folder + "area.kml";
  ASSERT_EQ(doc.WriteKmlFile(kml, "area.jpg"), 1);
  const std::string text = ReadAll(kml);
  EXPECT_EQ(MapSectionsTool("xmllint --noout '" + kml + "' 2>&1"), "");
  EXPECT_NE(text.find("xmlns:gx="), std::string::npos);
  EXPECT_NE(text.find("<href>area.jpg</href>"), std::string::npos);
  EXPECT_NE(text.find("Sites &lt;&amp;&gt; more"), std::string::npos);
  EXPECT_EQ(MapSectionsCount(text, "<Placemark>"), objects + 1);
  EXPECT_NE(text.find("          141.0000,37.0000,1000.0"), std::string::npos);
  // GDAL's plain KML reader (the ground overlay is no feature there) counts
  // the same placemarks.
  const std::string info =
      MapSectionsTool("ogrinfo --config GDAL_SKIP LIBKML -ro -al -so '" + kml + "' 2>&1");
  int features = 0;
  for (std::size_t at = info.find("Feature Count: "); at != std::string::npos;
       at = info.find("Feature Count: ", at + 1))
    features += std::atoi(info.c_str() + at + 15);
  EXPECT_EQ(features, objects + 1) << info;
  // The object-map switch off: header, styles and overlay only.
  doc.SetGroupSwitch(CTerrovaDoc::kGroupObjectMaps, 0);
  ASSERT_EQ(doc.WriteKmlFile(kml, "area.jpg"), 1);
  const std::string bare = ReadAll(kml);
  EXPECT_EQ(MapSectionsCount(bare, "<Placemark>"), 0);
  EXPECT_EQ(MapSectionsCount(bare, "<Style id="), 5);
  EXPECT_EQ(MapSectionsCount(bare, "<GroundOverlay>"), 1);
  EXPECT_EQ(MapSectionsTool("xmllint --noout '" + kml + "' 2>&1"), "");
  // An unwritable path: a message, no success.
  EXPECT_EQ(doc.WriteKmlFile(folder + "no/such/folder/a.kml", "a.jpg"), 0);
}

namespace {
// Answers file questions from a list (nothing left: Cancel) and keeps their
// titles.
struct MapSectionsDialogs : platform::FileDialogHandler {
  std::vector<std::string> answers, titles;
  platform::FileDialogHandler* old = platform::FileDialog::SetHandler(this);
  ~MapSectionsDialogs() override { platform::FileDialog::SetHandler(old); }
  platform::FileDialogResult Ask(const platform::FileDialogRequest& req) override {
    titles.push_back(req.title);
    platform::FileDialogResult r;
    if (answers.empty()) return r;
    r.ok = true;
    r.paths.push_back(answers.front());
    answers.erase(answers.begin());
    return r;
  }
};

std::vector<std::string> MapSectionsSacFiles() {
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  std::vector<std::string> files;
  for (const QString& n :
       QDir(QString::fromStdString(samples)).entryList({"*.sac"}, QDir::Files, QDir::Name))
    files.push_back(samples + n.toStdString());
  return files;
}
}  // namespace

// The real program: the "Map" page sets range and projection and the
// picture changes; a section from the sheet shows in the tree, on the map
// and in the "Section" page; "Go.." writes the KML document.
TEST(MapProgram, MapPageSetsRangeProjectionAndMakesSections) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49sheet"));
  std::string opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& path) {
    opened = path;
    return true;
  });
  CMapOptView* page = p.frame->GetMapOptionsPane(true);
  ASSERT_NE(page, nullptr);
  CMapOptSheet* sheet = page->Map();
  QZ_GeoProj* proj = p.doc->GetProjection();
  const float* r = proj->GetRegionF();
  EXPECT_EQ(sheet->QuickGetText(1, CMapOptSheet::kRowLon),
            platform::StrFormat("%8.4f", double(r[QZ_GeoProj::kWest])));
  const QImage before = p.view->Picture(600, 500);
  // A 2-degree range in the middle of the map and the Lambert projection.
  const double w = r[QZ_GeoProj::kWest], s = r[QZ_GeoProj::kSouth];
  const double e = r[QZ_GeoProj::kEast], n = r[QZ_GeoProj::kNorth];
  const double cw = (w + e) / 2 - 0.5, cs = (s + n) / 2 - 0.5;
  sheet->SetCellText(1, CMapOptSheet::kRowLon, platform::StrFormat("%.4f", cw).c_str());
  sheet->SetCellText(2, CMapOptSheet::kRowLon, platform::StrFormat("%.4f", cw + 2).c_str());
  sheet->SetCellText(1, CMapOptSheet::kRowLat, platform::StrFormat("%.4f", cs).c_str());
  sheet->SetCellText(2, CMapOptSheet::kRowLat, platform::StrFormat("%.4f", cs + 1).c_str());
  sheet->SetCellText(1, CMapOptSheet::kRowHeight, "-10000");
  sheet->SetCellText(2, CMapOptSheet::kRowHeight, "0");
  sheet->SetCellText(1, CMapOptSheet::kRowProjection, "2:lambert");
  sheet->OnCellTypeNotify(0, 1, CMapOptSheet::kRowRefresh, platform::kGridButtonClick, 0);
  QApplication::processEvents();
  proj = p.doc->GetProjection();
  r = proj->GetRegionF();
  EXPECT_EQ(proj->Kind(), 2);
  EXPECT_NEAR(r[QZ_GeoProj::kWest], cw, 1e-3);
  EXPECT_NEAR(r[QZ_GeoProj::kEast], cw + 2, 1e-3);
  // 2 degrees wide: the vertical range becomes 0 to -300 km.
  EXPECT_EQ(r[QZ_GeoProj::kZmin], -300000.0f);
  EXPECT_EQ(r[QZ_GeoProj::kZmax], 0.0f);
  EXPECT_EQ(sheet->QuickGetText(1, CMapOptSheet::kRowHeight), "-300000");
  EXPECT_EQ(sheet->QuickGetText(1, CMapOptSheet::kRowProjection), "2:lambert");
  p.view->ZoomFit();
  const QImage after = p.view->Picture(600, 500);
  EXPECT_NE(before, after) << "the picture follows the new range and projection";

  // Sections: "New.." with the right point east of the map, then "Add...".
  sheet->SetCellText(1, CMapOptSheet::kRowLeft, platform::StrFormat("%.4f", cw + 0.2).c_str());
  sheet->SetCellText(2, CMapOptSheet::kRowLeft, platform::StrFormat("%.4f", cs + 0.5).c_str());
  sheet->SetCellText(1, CMapOptSheet::kRowRight, platform::StrFormat("%.4f", cw + 5).c_str());
  sheet->SetCellText(2, CMapOptSheet::kRowRight, platform::StrFormat("%.4f", cs + 0.5).c_str());
  sheet->OnCellTypeNotify(0, 1, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  sheet->OnCellTypeNotify(0, 2, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  QApplication::processEvents();
  ASSERT_EQ(p.doc->Sections().size(), 2u);
  EXPECT_EQ(p.doc->Sections()[1].name, "B");
  EXPECT_NEAR(p.doc->Sections()[0].lo2, double(r[QZ_GeoProj::kEast]) - 0.0001, 1e-6);
  EXPECT_FLOAT_EQ(p.doc->Sections()[0].depth, -20000.0f);
  QTreeWidgetItem* group = p.frame->LayerTree()->GroupItem("Section");
  ASSERT_EQ(group->childCount(), 2);
  EXPECT_EQ(group->child(0)->text(0).toStdString().rfind("A: ", 0), 0u);
  CMapSectView* panels = p.frame->GetSectionPane(false);
  ASSERT_NE(panels, nullptr);
  EXPECT_TRUE(panels->isVisible()) << "the section page comes forward";
  panels->RenderImage();
  EXPECT_EQ(panels->Drawn(), 1);
  EXPECT_NE(after, p.view->Picture(600, 500)) << "the section lines are drawn on the map";
  // "Remove.." empties the list.
  sheet->OnCellTypeNotify(0, 0, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  EXPECT_TRUE(p.doc->Sections().empty());

  // "Go..": the KML document beside its picture, handed to the desktop.
  {
    MapSectionsDialogs dialogs;
    dialogs.answers = {p.folder + "map.kml"};
    sheet->SetCellText(1, CMapOptSheet::kRowGo, "0:Google Earth");
    sheet->OnCellTypeNotify(0, 0, CMapOptSheet::kRowGo, platform::kGridButtonUp, 0);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Specify a plugin file of Google Earth");
  }
  EXPECT_EQ(opened, p.folder + "map.kml");
  EXPECT_FALSE(ReadAll(p.folder + "map.jpg").empty());
  EXPECT_EQ(MapSectionsTool("xmllint --noout '" + p.folder + "map.kml' 2>&1"), "");
  {
    MapSectionsDialogs dialogs;
    dialogs.answers = {p.folder + "points.txt"};
    sheet->SetCellText(1, CMapOptSheet::kRowGo, "1: Export Point data");
    sheet->OnCellTypeNotify(0, 0, CMapOptSheet::kRowGo, platform::kGridButtonUp, 0);
  }
  EXPECT_FALSE(ReadAll(p.folder + "points.txt").empty());
  platform::Shell::SetOpenHookForTests(nullptr);
}

// The real program: a dropped SAC set makes the station and event layers of
// the map with every trace and opens the waveform window; "Load Waveform
// folder..." and a ".WAV" name do the same.
TEST(MapProgram, DroppedSacSetAndWaveformFolderOpenTheWaveformWindow) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49drop"));
  const std::vector<std::string> files = MapSectionsSacFiles();
  ASSERT_EQ(files.size(), 12u);
  CMapMainFrame* main = p.app.MainFrame();
  // The set dropped on the main window; a web address among the names is
  // left out.
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  urls.push_back(QUrl(QStringLiteral("http://example.invalid/remote.sac")));
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main, &drop);
  QApplication::processEvents();
  QZ_GmapSeisEvt* events = p.doc->GetSeisEvtLayer();
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->GetWaveData(), nullptr) << p.doc->LastMessage();
  EXPECT_EQ(events->GetWaveData()->GetTraceCount(), 12) << "the whole drop is one set";
  ASSERT_NE(p.doc->GetSeisNetLayer(), nullptr);
  EXPECT_EQ(events->GetSeisNetLayer(), p.doc->GetSeisNetLayer());
  // Both layers are now layers of the map (written with it).
  int seismic = 0;
  for (const QZ_MapLayer& l : p.doc->Layers(CTerrovaDoc::kObjectMaps))
    seismic += l.layer.get() == events || l.layer.get() == p.doc->GetSeisNetLayer();
  EXPECT_EQ(seismic, 2);
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(p.doc);
  ASSERT_NE(frame, nullptr) << "the waveform window opens";
  EXPECT_EQ(main->OpenWaveformWindow(p.doc), frame) << "a second request shows the same window";

  // "Load Waveform folder...": the folder's SAC files into the map.
  QTemporaryDir waves;
  const std::string folder = waves.path().toStdString() + "/";
  for (std::size_t i = 0; i < 3; ++i)
    WriteAll(folder + QFileInfo(QString::fromStdString(files[i])).fileName().toStdString(),
             ReadAll(files[i]));
  {
    MapSectionsDialogs dialogs;
    dialogs.answers = {folder};
    EXPECT_EQ(main->OnLoadWaveformFolder(""), 1);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Specify the folder containing waveform files");
  }
  EXPECT_EQ(p.doc->GetWaveData()->GetTraceCount(), 3);

  // A ".WAV" name opens a waveform map of its own: the velocity model is
  // asked for (Cancel keeps the default), a ".sacs" set offers more sets.
  {
    MapSectionsDialogs dialogs;
    auto* doc = dynamic_cast<CTerrovaDoc*>(p.app.OpenWaveData(folder));
    ASSERT_NE(doc, nullptr) << p.rec.texts.back();
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Select a velocity model, <Cancel> to use default!");
    EXPECT_EQ(doc->GetWaveData()->GetTraceCount(), 3);
    EXPECT_EQ(doc->MapTitle(), folder);
    EXPECT_TRUE(doc->GetPathName().empty()) << "a pseudo name keeps no path";
    // A folder without waveforms opens no map.
    QTemporaryDir empty;
    EXPECT_EQ(p.app.OpenWaveData(empty.path().toStdString() + "/"), nullptr);
  }
}

TEST(MapFileProjection, FourNumbersCentreTheView) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string head = "GMAP_FILE\nTitle\nNote\n[BASE_MAP]\nNULL\n120 160 20 50 0 0 -1\n";
  WriteAll(folder + "two.gmp", head + "[PROJECTION]\nUTM\n139 36\n");
  WriteAll(folder + "four.gmp", head + "[PROJECTION]\nLambert\n139 36 150 45\n");
  CTerrovaDoc two, four;
  ASSERT_EQ(two.ReadMapFile(folder + "two.gmp"), 1) << two.LastMessage();
  ASSERT_EQ(four.ReadMapFile(folder + "four.gmp"), 1) << four.LastMessage();
  EXPECT_EQ(two.GetProjection()->Kind(), 1);
  EXPECT_EQ(four.GetProjection()->Kind(), 2);
  EXPECT_DOUBLE_EQ(four.GetProjection()->CentreLon(), 139);
  const CBaseMap* a = two.GetBaseMap();
  const CBaseMap* b = four.GetBaseMap();
  const double ca = (a->ViewWest() + a->ViewEast()) / 2, cb = (b->ViewWest() + b->ViewEast()) / 2;
  // The view moves towards (150, 45) as far as the map allows.
  EXPECT_GE(cb, ca);
  EXPECT_GE((b->ViewSouth() + b->ViewNorth()) / 2, (a->ViewSouth() + a->ViewNorth()) / 2);
  EXPECT_GT(cb, ca) << b->ViewWest() << " " << b->ViewEast();
  EXPECT_LT(b->ViewEast() - b->ViewWest(), 40) << "a level narrower than the map";
}

// The waveform view's eight commands on the window a dropped SAC set opens.
TEST(MapProgram, WaveformViewCommandsAct) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49wave"));
  // One record keeps each redraw short (every command redraws the traces).
  p.app.fileNames = {MapSectionsSacFiles().front(), {}};
  ASSERT_GT(p.app.MainFrame()->LoadWaveFile("*SACS*"), 0) << p.doc->LastMessage();
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(p.doc);
  ASSERT_NE(frame, nullptr);
  mapwave::CWaveView* view = frame->GetWavesPane(1);
  ASSERT_NE(view, nullptr);
  QZ_WaveDisplay& d = view->WaveData()->GetDisplay();
  using V = mapwave::CWaveView;
  // The 0.5 mm line: set once, redrawn once.
  EXPECT_FALSE(view->WaveCommandChecked(V::kCmdLine050));
  EXPECT_EQ(view->RunWaveCommand(V::kCmdLine050), 1);
  EXPECT_EQ(view->RunWaveCommand(V::kCmdLine050), 1);
  EXPECT_EQ(d.lineWidth, 50);
  EXPECT_EQ(view->LineRedraws(), 1);
  EXPECT_TRUE(view->WaveCommandChecked(V::kCmdLine050));
  // Eight doublings make 256, eight halvings restore the factor exactly.
  const float a0 = d.amplitudeScale;
  for (int i = 0; i < 8; ++i) view->RunWaveCommand(V::kCmdDoubleAmplitude);
  EXPECT_EQ(d.amplitudeScale, a0 * 256);
  for (int i = 0; i < 8; ++i) view->RunWaveCommand(V::kCmdHalfAmplitude);
  EXPECT_EQ(d.amplitudeScale, a0);
  // Components: the vertical one at first; switching off the only one
  // shows all three.
  EXPECT_EQ(view->components, 4);
  EXPECT_TRUE(view->WaveCommandChecked(V::kCmdShowU));
  view->RunWaveCommand(V::kCmdShowU);
  EXPECT_EQ(view->components, 7);
  view->RunWaveCommand(V::kCmdShowE);
  EXPECT_EQ(view->components, 6);
  EXPECT_FALSE(view->WaveCommandChecked(V::kCmdShowE));
  EXPECT_TRUE(view->WaveCommandChecked(V::kCmdShowN));
  view->RunWaveCommand(V::kCmdShowN);
  view->RunWaveCommand(V::kCmdShowU);
  EXPECT_EQ(view->components, 7) << "none left: all three";
  // What the clicks pick.
  EXPECT_TRUE(view->WaveCommandChecked(V::kCmdPickPS));
  view->RunWaveCommand(V::kCmdPickLR);
  EXPECT_EQ(view->pickMode, 1);
  EXPECT_TRUE(view->WaveCommandChecked(V::kCmdPickLR));
  view->RunWaveCommand(V::kCmdPickPS);
  EXPECT_EQ(view->pickMode, 0);
  EXPECT_EQ(view->RunWaveCommand(12345), 0);
}

// The relief a section panel draws is the render raster along the section:
// its heights there match those GDAL reads from the same relief as a
// GeoTIFF, within one cell.
TEST(MapProgram, SectionReliefMatchesGdalHeights) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("map49relief"));
  const std::string asc = p.folder + "map/kanto_dem.asc", tif = p.folder + "relief.tif";
  ASSERT_EQ(MapSectionsTool("gdal_translate -q -of GTiff '" + asc + "' '" + tif + "' 2>&1"), "");
  p.view->Picture(600, 500);  // the rendering loads the raster
  CMapOptSheet* sheet = p.frame->GetMapOptionsPane(true)->Map();
  sheet->SetCellText(1, CMapOptSheet::kRowLeft, "139.3");
  sheet->SetCellText(2, CMapOptSheet::kRowLeft, "35.6");
  sheet->SetCellText(1, CMapOptSheet::kRowRight, "140.7");
  sheet->SetCellText(2, CMapOptSheet::kRowRight, "36.4");
  sheet->OnCellTypeNotify(0, 1, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  ASSERT_EQ(p.doc->Sections().size(), 1u);
  const QZ_MapSection& s = p.doc->Sections()[0];
  const double cell = 0.025;
  int compared = 0;
  for (int k = 1; k < 10; ++k) {
    const double lon = s.lo1 + (s.lo2 - s.lo1) * k / 10, lat = s.la1 + (s.la2 - s.la1) * k / 10;
    float h = 0;
    if (!p.doc->RenderRasterHeightAt(lon, lat, &h)) continue;
    double lo = 1e30, hi = -1e30;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const std::string v = MapSectionsTool(
            platform::StrFormat("gdallocationinfo -valonly -geoloc '%s' %.6f %.6f 2>&1",
                                tif.c_str(), lon + dx * cell, lat + dy * cell));
        if (v.empty() || v.find("#FAILED") != std::string::npos) continue;
        const double g = std::atof(v.c_str());
        lo = std::min(lo, g), hi = std::max(hi, g);
      }
    ASSERT_LE(lo, hi) << "GDAL gave no height at " << lon << " " << lat;
    EXPECT_GE(h, lo - 0.5) << lon << " " << lat;
    EXPECT_LE(h, hi + 0.5) << lon << " " << lat;
    ++compared;
  }
  EXPECT_GE(compared, 7);
  // The section's panel draws that relief.
  CMapSectView* panels = p.frame->GetSectionPane(false);
  panels->RenderImage();
  EXPECT_EQ(panels->Drawn(), 1);
}
