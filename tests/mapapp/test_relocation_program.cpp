// The real map program relocating hypoDD's example 1 in process: the phase
// file on the map, the sheet's Step-1 writes the station and phase files,
// the relocation steps pair (Step-2), write the control file (Step-4a) and
// relocate (Step-4b); "Load Reloc.." and "Apply relocation.." then move the
// events to where the engine's result file puts them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "earth/LayeredEarth.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/ui/DlgEqPhase.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

std::string RelocProgramRead(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RelocProgramLine {
  double lat = 0, lon = 0, depth = 0;
};

std::map<int, RelocProgramLine> RelocProgramLines(const std::string& path) {
  std::map<int, RelocProgramLine> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    int id = 0;
    RelocProgramLine r;
    if (s >> id >> r.lat >> r.lon >> r.depth) out[id] = r;
  }
  return out;
}

}  // namespace

TEST(RelocationProgram, StepsRelocateInProcessAndTheEventsMove) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string work = folder + "work/";
  std::filesystem::create_directories(work);
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  for (const char* n : {"El16.pha", "station.dat"})
    map_test::WriteAll(folder + n, RelocProgramRead(data + n));
  QZ_Earth_LayEHS model(3.0e10, 3.0e10);
  model.SetModelFourLayer();
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "El16.pha"}, folder,
                                 "Lunavex_MapReloc" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->quakes.size(), 16u);
    // The host links the layered model of an earth-model layer.
    events->earthModel = &model;
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->ShownLayer(), events);
    CTerrovaView* view = frame->MapView();
    view->resize(700, 600);
    view->ZoomFit();
    QApplication::processEvents();

    // Step-1 on the sheet: station.dat and phase.pha in the working folder.
    EXPECT_EQ(options->PressButton(18, 1), 1);
    auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
    ASSERT_NE(dialog, nullptr);
    QZ_GridEQphase* sheet = dialog->Sheet();
    sheet->SelectTab(1);
    files.Answer(work + "station.dat");
    files.Answer(work + "phase.pha");
    ASSERT_EQ(sheet->CreateStationAndPhaseFiles(), 1);
    QZ_D2* d2 = events->GetRelocationSettings();
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->workingFolder + "/", work);
    EXPECT_EQ(d2->stationFile, "station.dat");
    EXPECT_EQ(d2->phaseFile, "phase.pha");
    ASSERT_NE(d2->velocityModel, nullptr);

    // Step-2: ph2dt.inp and the pairing in process.
    const int numdat = events->RelocationStep2();
    ASSERT_GT(numdat, 1000) << events->LastError() << RelocProgramRead(work + "ph2dt.log");
    EXPECT_NE(RelocProgramRead(work + "ph2dt.inp").find("<maxnumber>evt=20"), std::string::npos);
    for (const char* n : {"dt.ct", "event.dat", "event.sel", "station.sel", "ph2dt.log"})
      EXPECT_TRUE(std::filesystem::exists(work + n)) << n;
    // Step-4a and Step-4b: the control file and the relocation.
    ASSERT_EQ(events->RelocationStep4a(numdat), 1) << events->LastError();
    EXPECT_EQ(RelocProgramRead(work + "hypodd.inp").rfind("hypoDD_2 numevt=20, ", 0), 0u);
    std::string reloc;
    ASSERT_EQ(events->RelocationStep4b(&reloc), 1) << events->LastError();
    EXPECT_EQ(reloc, work + "hypoDD_All.reloc");
    const std::string log = RelocProgramRead(work + "HypoDD_Lunavex.log");
    EXPECT_NE(log.find("! Normally Ended."), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(work + "hypoDD_C01.reloc"));
    const auto lines = RelocProgramLines(reloc);
    ASSERT_EQ(lines.size(), 16u) << log;

    // "Load Reloc.." attaches them, "Apply relocation.." moves the events.
    const QImage before = view->Picture(700, 600);
    files.Answer(reloc);
    EXPECT_EQ(options->PressButton(20, 1), 1);
    int attached = 0;
    for (const QZ_SeisEvtData& d : events->seis) attached += d.relocated != nullptr;
    EXPECT_EQ(attached, 16);
    EXPECT_EQ(options->PressButton(22, 1), 1);
    int moved = 0;
    for (std::size_t i = 0; i < events->quakes.size(); ++i) {
      auto it = lines.find(events->seis[i].id);
      ASSERT_NE(it, lines.end()) << events->seis[i].id;
      EXPECT_NEAR(events->quakes[i].latitude, it->second.lat, 1e-6);
      EXPECT_NEAR(events->quakes[i].longitude, it->second.lon, 1e-6);
      moved += std::fabs(events->quakes[i].latitude - it->second.lat) < 1e-6;
    }
    EXPECT_EQ(moved, 16);
    QApplication::processEvents();
    EXPECT_NE(view->Picture(700, 600), before) << "the events moved on the map";
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
