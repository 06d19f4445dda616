// The real map program on hypoDD's published example 1 and the phase and
// location sheet of its event layer: "Working Sheet.." opens the sheet with
// its three pages over the map's earth model; editing a layer changes the
// model; "Run JHD.." writes the four inputs into the chosen folder, runs the
// joint determination, attaches its relocations and puts the station terms
// into "Seis Net"; "Apply relocation.." moves the events on the map; a
// cancelled folder dialog writes nothing; "Run.." locates the selected
// events one by one; "Next.." steps to the next event above the magnitude.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/MultiVar.h"
#include "earth/LayeredEarth.h"
#include "map_test_util.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgEqPhase.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "platform/FileDialog.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "app/CGraphView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/ui/QtSeams.h"

namespace {

std::string EqPhaseProgramRead(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> EqPhaseProgramLines(const std::string& p) {
  std::istringstream in(EqPhaseProgramRead(p));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

}  // namespace

TEST(EqPhaseProgram, SheetRunsJointDeterminationAndTheEventsMove) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  for (const char* n : {"El16.pha", "station.dat"})
    map_test::WriteAll(folder + n, EqPhaseProgramRead(data + n));
  QDir().mkpath(QString::fromStdString(folder + "jhd"));
  QDir().mkpath(QString::fromStdString(folder + "empty"));
  const std::string cwd = std::filesystem::current_path().string();
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "El16.pha"}, folder,
                                 "Lunavex_MapPhase" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    QZ_GmapSeisNet* net = doc->StationNetworkLayer();
    ASSERT_NE(events, nullptr);
    ASSERT_NE(net, nullptr);
    ASSERT_NE(events->earthModel, nullptr) << "the map's earth model is linked";
    EXPECT_EQ(events->GetEarthLayer(), doc->EarthModelLayer());
    CTerrovaView* view = frame->MapView();
    view->resize(700, 600);
    view->ZoomFit();
    QApplication::processEvents();
    const QImage before = view->Picture(700, 600);

    // "Working Sheet.." of the event layer.
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->ShownLayer(), events);
    EXPECT_EQ(options->PressButton(18, 1), 1);
    auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    QZ_GridEQphase* sheet = dialog->Sheet();
    EXPECT_EQ(sheet->GetNumberSheets(), 3);

    // Page "VelModel": the model's layers and the VelEst settings.
    sheet->SelectTab(0);
    QZ_Earth_LayEHS* model = events->earthModel;
    ASSERT_GE(model->layerCount, 2);
    EXPECT_EQ(sheet->QuickGetText(0, 0), "Initial 1D model");
    EXPECT_EQ(sheet->QuickGetText(1, 22), "200");
    EXPECT_DOUBLE_EQ(sheet->QuickGetNumber(1, 5), model->layers[1].vp[QZ_EarthLayer::kLayer]);
    // With "Vs" unchecked a new Vp keeps the ratio: Vs follows.
    const double ratio = sheet->QuickGetNumber(3, 5);
    ASSERT_GT(ratio, 1);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 5, "6.0"));
    EXPECT_DOUBLE_EQ(model->layers[1].vp[QZ_EarthLayer::kLayer], 6.0);
    EXPECT_NEAR(model->layers[1].vs[QZ_EarthLayer::kLayer], 6.0 / ratio, 1e-9);
    // A VelEst value goes to the layer's settings.
    ASSERT_TRUE(sheet->EditCellAsUser(1, 22, "150"));
    EXPECT_FLOAT_EQ(events->velEst.dMax, 150);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 22, "200"));
    // "Draw TT.." and "Draw Prof..": the tables in the frame's panes.
    QZ_MultiVarObj* table = doc->GetTable();
    ASSERT_NE(table, nullptr);
    sheet->ClickCell(1, 2);
    EXPECT_EQ(table->GetColumnCount(), 31) << "distance and three times at ten depths";
    EXPECT_EQ(table->dataRowCount, 100);
    sheet->ClickCell(2, 2);
    EXPECT_NE(table->GetColumnCount(), 31) << "the model profile";
    // Clearing the top of layer 3 ends the model above it.
    const int layersBefore = model->layerCount;
    ASSERT_GE(layersBefore, 4);
    ASSERT_TRUE(sheet->EditCellAsUser(0, 7, ""));
    EXPECT_EQ(model->layerCount, 3);
    EXPECT_EQ(sheet->QuickGetText(1, 7), "-");
    model->SetModelFourLayer();
    sheet->ChooseFromList(1, 1, 2);  // a built-in model puts the rows back
    sheet->ClickCell(0, 1);
    EXPECT_EQ(sheet->QuickGetText(1, 7).empty(), false);
    EXPECT_NE(sheet->QuickGetText(1, 7), "-");
    model->SetModelFourLayer();
    sheet->ShowLayerRows();

    // Page "Relocation", "Run.." "0: Locaton": every selected event located
    // on its own.
    sheet->SelectTab(1);
    EXPECT_EQ(sheet->QuickGetText(1, 1), "0: Locaton");
    const double lon1 = events->quakes[1].longitude;
    sheet->ClickCell(0, 1);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    // The end box says how many were located and kept (no failure box).
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back().rfind("Location ended: ", 0), 0u) << rec.texts.back();
    EXPECT_NE(rec.texts.back().find(", " + std::to_string(events->locationRejected) +
                                    " kept at their catalogue places"),
              std::string::npos)
        << rec.texts.back();
    EXPECT_TRUE(events->quakes[1].longitude != lon1 || events->locationRejected > 0);

    // The "Do.." choice of row 16 rewrites row 15.
    sheet->ChooseFromList(1, 16, 4);
    EXPECT_EQ(sheet->QuickGetText(0, 15), "Tp, Ts");
    EXPECT_EQ(sheet->QuickGetText(1, 15), "1.0");
    EXPECT_EQ(sheet->QuickGetText(2, 15), "1.00");
    sheet->ChooseFromList(1, 16, 0);
    EXPECT_EQ(sheet->QuickGetText(0, 15), "dep_0");
    EXPECT_EQ(sheet->QuickGetText(1, 15), "-10");
    EXPECT_EQ(sheet->QuickGetText(2, 15), "0");

    // A cancelled folder dialog writes nothing.
    EXPECT_EQ(sheet->QuickGetText(0, 11), "Run JHD..");
    EXPECT_EQ(sheet->GetCellChoice(1, 11), 1) << "Auto run";
    files.Cancel();
    sheet->ClickCell(0, 11);
    EXPECT_FALSE(std::filesystem::exists(folder + "station.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "empty/station.txt"));

    // The inputs written directly: the run's job writes the same.
    std::filesystem::create_directories(folder + "direct");
    ASSERT_EQ(events->WriteJhdInputs(folder + "direct", doc->GetProjection(), 0), 1)
        << events->LastError();
    const int directEvents = events->eventsWritten;
    events->eventsWritten = 0;
    // "Run JHD.." into the chosen folder.
    files.Answer(folder + "jhd");
    sheet->ClickCell(0, 11);
    EXPECT_TRUE(platform::BackgroundJob::Running());
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    for (const char* f : {"station.txt", "phase.txt", "velocity.txt", "for020.in"})
      EXPECT_EQ(EqPhaseProgramRead(folder + "jhd/" + f), EqPhaseProgramRead(folder + "direct/" + f))
          << f;
    EXPECT_EQ(events->eventsWritten, directEvents);
    ASSERT_FALSE(files.requests.empty());
    EXPECT_EQ(files.requests.back().title, "Select working folder");
    const std::string w = folder + "jhd/";
    for (const char* f : {"station.txt", "phase.txt", "velocity.txt", "for020.in", "stacor.13",
                          "reloc.18", "jhd_out.txt"})
      EXPECT_TRUE(std::filesystem::exists(w + f))
          << f << " " << (rec.texts.empty() ? "" : rec.texts.back());
    const std::vector<std::string> control = EqPhaseProgramLines(w + "for020.in");
    ASSERT_EQ(control.size(), 7u);
    EXPECT_EQ(control[0], "'station.txt' 'phase.txt' 'velocity.txt'");
    EXPECT_EQ(control[1], "10 " + std::to_string(events->eventsWritten) + " 1");
    EXPECT_EQ(control[2], "2000");
    EXPECT_EQ(control[3], "1 0");
    EXPECT_EQ(control[4], "10000  51.20 25.60 12.80 6.40 3.20 1.60 0.80 0.40 0.20 0.10");
    EXPECT_EQ(control[5], "150 max sv(1)/sv(4)");
    EXPECT_EQ(control[6], "0.20");
    const std::vector<std::string> stations = EqPhaseProgramLines(w + "station.txt");
    ASSERT_GE(stations.size(), 3u);
    EXPECT_EQ(std::stoi(stations[1]), int(stations.size()) - 2) << "the count over its placeholder";
    EXPECT_EQ(stations[1].size(), 6u);
    const std::vector<std::string> phases = EqPhaseProgramLines(w + "phase.txt");
    EXPECT_EQ(phases[1].rfind(std::to_string(events->eventsWritten), 0), 0u);
    EXPECT_EQ(phases[1].substr(10), "!number of earthquakes");
    int relocated = 0;
    for (const QZ_SeisEvtData& d : events->seis) relocated += d.relocated != nullptr;
    EXPECT_GT(relocated, 0);
    EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "the current folder stays";
    // The station terms are in "Seis Net".
    int corrected = 0;
    for (const auto& s : net->stations) corrected += s->tpCor != 0 || s->tsCor != 0;
    EXPECT_GT(corrected, 0);

    // "Create & view input files..", "Start VelEst.." (our stand-in by its
    // setting) and "Create 3D model.." of page "VelModel".
    sheet->SelectTab(0);
    std::vector<std::string> opened;
    platform::Shell::SetOpenHookForTests([&](const std::string& p) {
      opened.push_back(p);
      return true;
    });
    QDir().mkpath(QString::fromStdString(folder + "velest"));
    files.Answer(folder + "velest");
    sheet->ClickCell(1, 42);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    EXPECT_EQ(files.requests.back().title, "Select working folder for running VelEst");
    EXPECT_EQ(opened.size(), 4u) << "the four files are shown";
    for (const char* n :
         {"VelEst_in_station.txt", "VelEst_in_phase.txt", "VelEst_in_velocity.txt", "VelEst.cmn"})
      EXPECT_TRUE(std::filesystem::exists(folder + "velest/" + n)) << n;
    platform::Shell::SetOpenHookForTests(nullptr);
    platform::Profile::SetString("Settings", "VelEstProgram", folder + "velest/missing");
    sheet->ClickCell(1, 43);
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_NE(rec.texts.back().find("VelEst did not start"), std::string::npos) << rec.texts.back();
    platform::Profile::SetString("Settings", "VelEstProgram", LV_VELEST_STANDIN);
    sheet->ClickCell(1, 43);
    std::string out;
    for (int i = 0; i < 100 && out.empty(); ++i) {
      QApplication::processEvents();
      usleep(50000);
      out = EqPhaseProgramRead(folder + "velest/out.txt");
    }
    EXPECT_EQ(out.rfind("VelEst stand-in: ", 0), 0u) << out;
    sheet->ClickCell(1, 48);
    QApplication::processEvents();
    QZ_GmapMesh* mesh = nullptr;
    for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
      for (QZ_MapLayer& l : doc->Layers(list))
        if (auto* m = dynamic_cast<QZ_GmapMesh*>(l.layer.get())) mesh = m;
    ASSERT_NE(mesh, nullptr) << "the 3-D model joined the map";
    EXPECT_EQ(mesh->GetTitle(), "3D Velocity");
    EXPECT_EQ(mesh->xEdges.size(), 24u);

    // Page "Foc.Mech.Sol.": "Next.." stops at the first event above M 2.5.
    sheet->SelectTab(2);
    sheet->QuickSetText(1, 1, "0");
    sheet->ClickCell(2, 1);
    const int n = std::stoi(sheet->QuickGetText(1, 1));
    if (n > 0) {
      EXPECT_GT(events->quakes[std::size_t(n)].magnitude, 2.5f);
      for (int i = 1; i < n; ++i)
        EXPECT_TRUE(events->quakes[std::size_t(i)].magnitude <= 2.5f ||
                    events->quakes[std::size_t(i)].state != 0);
    }
    EXPECT_EQ(sheet->QuickGetText(0, 4).rfind("numPha=", 0), 0u);
    // "Do.." with the polarities of the layer's own mechanism ("3: cal. P")
    // over all events: the focal spheres in the graph pane.
    sheet->ChooseFromList(1, 5, 3);
    sheet->ChooseFromList(1, 12, 1);
    sheet->QuickSetText(1, 2, "maxD=500");
    sheet->ClickCell(0, 12);
    EXPECT_FLOAT_EQ(events->mechanismMaxDistance, 500);
    EXPECT_EQ(events->mechanismData, 3);
    EXPECT_NE(events->mechanismFlag, 1) << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_FALSE(events->mechanismPicks.empty());
    CGraphView* graph = frame->GetGraphPane(0);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
    // "Apply relocation..": the events move on the map.
    const double lat0 = events->quakes[0].latitude;
    ASSERT_NE(events->seis[0].relocated, nullptr);
    const double relocatedLat = events->seis[0].relocated->latitude;
    int moved = 0;
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    EXPECT_EQ(options->PressButton(22, 1), 1);
    for (std::size_t i = 0; i < events->seis.size(); ++i)
      moved += events->seis[i].relocated != nullptr;
    EXPECT_EQ(moved, relocated);
    EXPECT_NE(events->quakes[0].latitude, lat0);
    EXPECT_DOUBLE_EQ(events->quakes[0].latitude, relocatedLat);
    QApplication::processEvents();
    EXPECT_NE(view->Picture(700, 600), before);
    app.CloseAllDocuments();
  }
  std::filesystem::current_path(cwd);
  platform::Profile::SetFolderForTests({});
}

namespace {
// The catalogue and its stations with every latitude negated: the same
// network and events mirrored south of the equator.
std::string EqPhaseMirrored(const std::string& text, bool events) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> w;
    for (std::string s; f >> s;) w.push_back(s);
    const std::size_t at = events ? 7 : 1;  // "# yr mo dy hr mn sc lat ..." or "code lat lon"
    if ((events && (w.empty() || w[0] != "#")) || w.size() <= at) {
      out << line << "\n";
      continue;
    }
    w[at] = w[at][0] == '-' ? w[at].substr(1) : "-" + w[at];
    for (std::size_t k = 0; k < w.size(); ++k) out << (k ? " " : "") << w[k];
    out << "\n";
  }
  return out.str();
}

struct EqPhaseJhdEvent {
  double t, lon, lat, z;
};

// "Run JHD.." of the event layer's sheet on the catalogue as the user runs
// it; the hypocentres of reloc.18 by event number and iteration (100 id + k).
std::map<int, EqPhaseJhdEvent> EqPhaseRunJhd(const std::string& folder, bool south) {
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  std::filesystem::create_directories(folder + "jhd");
  map_test::WriteAll(folder + "El16.pha",
                     south ? EqPhaseMirrored(EqPhaseProgramRead(data + "El16.pha"), true)
                           : EqPhaseProgramRead(data + "El16.pha"));
  map_test::WriteAll(folder + "station.dat",
                     south ? EqPhaseMirrored(EqPhaseProgramRead(data + "station.dat"), false)
                           : EqPhaseProgramRead(data + "station.dat"));
  std::map<int, EqPhaseJhdEvent> out;
  platform::FileDialogRecorder files;
  CLunavex_MapApp app;
  EXPECT_TRUE(
      app.InitInstance({folder + "El16.pha"}, folder,
                       "Lunavex_MapJhd" + std::to_string(south) + std::to_string(getpid())));
  auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
  if (!doc || !frame) return out;
  QApplication::processEvents();
  QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
  if (!events) return out;
  EXPECT_EQ(events->quakes.size(), 16u);
  if (!events->quakes.empty()) EXPECT_EQ(events->quakes[0].latitude < 0, south);
  CLayerTreeView* tree = frame->LayerTree();
  tree->setCurrentItem(tree->FindItem(events->GetTitle()));
  QApplication::processEvents();
  CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
  if (!options) return out;
  EXPECT_EQ(options->PressButton(18, 1), 1);
  auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
  if (!dialog) return out;
  QZ_GridEQphase* sheet = dialog->Sheet();
  sheet->SelectTab(1);
  files.Answer(folder + "jhd");
  sheet->ClickCell(0, 11);
  EXPECT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
  std::istringstream in(EqPhaseProgramRead(folder + "jhd/reloc.18"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int id, n, k;
    double t, lon, lat, z, sd;
    if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf %lf %d", &id, &n, &t, &lon, &lat, &z, &sd,
                    &k) == 8)
      out[100 * id + k] = {t, lon, lat, z};
  }
  app.CloseAllDocuments();
  return out;
}
}  // namespace

// The joint determination of the same network and events north and south of
// the equator: the southern run is the northern one mirrored (latitudes
// negated, longitudes, depths and origin times the same). Degree lengths odd
// in the latitude put the southern events kilometres off.
TEST(EqPhaseProgram, JointDeterminationSouthOfTheEquatorMirrorsTheNorth) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string root = dir.path().toStdString() + "/";
  const auto north = EqPhaseRunJhd(root + "north/", false);
  const auto south = EqPhaseRunJhd(root + "south/", true);
  ASSERT_GT(north.size(), 20u);
  ASSERT_EQ(south.size(), north.size());
  int moved = 0;
  for (const auto& [id, n] : north) {
    ASSERT_TRUE(south.count(id)) << id;
    const EqPhaseJhdEvent& s = south.at(id);
    EXPECT_NEAR(s.lat, -n.lat, 2e-4) << id;  // about 20 m
    EXPECT_NEAR(s.lon, n.lon, 2e-4) << id;
    EXPECT_NEAR(s.z, n.z, 0.02) << id;
    EXPECT_NEAR(s.t, n.t, 0.002) << id;
    moved += id % 100 > 0;
  }
  EXPECT_GT(moved, 0) << "relocating iterations were compared";
  platform::Profile::SetFolderForTests({});
}
