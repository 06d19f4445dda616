// The real map program on a station map: the station layer's "Create a
// Phase Layer" adds an empty "Seismic Events" layer linked to it (a second
// one is refused), "Load waveforms" opens a seismogram into the event layer
// and shows the waveform window; the event layer's "SEED to SAC" converts a
// day file of a station in the map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "platform/MessageRecorder.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"

namespace {

std::string SeisToolsRead(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The published station list written as our station file.
void SeisToolsStationMap(const std::string& folder, const std::string& path) {
  map_test::WriteAll(folder + "station.dat",
                     SeisToolsRead(std::string(LV_TEST_DATA) + "/hypodd/station.dat"));
  QZ_GmapSeisNet net("", "Seis Net");
  ASSERT_TRUE(net.ReadStationFile(folder + "station.dat"));
  ASSERT_EQ(net.WriteFile(path), 1);
}

}  // namespace

TEST(SeisEvtToolsProgram, StationLayerMakesThePhaseLayerAndLoadsWaveforms) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string stations = folder + "Gmap_Station.txt";
  ASSERT_NO_FATAL_FAILURE(SeisToolsStationMap(folder, stations));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(
        app.InitInstance({stations}, folder, "Lunavex_MapSeisT" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    QZ_GmapSeisNet* net = doc->StationNetworkLayer();
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetStationCount(), 1961);
    CLayerTreeView* tree = frame->LayerTree();
    ASSERT_NE(tree->FindItem("Seis Net"), nullptr);
    EXPECT_EQ(tree->FindItem("Seismic Events"), nullptr);

    tree->setCurrentItem(tree->FindItem("Seis Net"));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->ShownLayer(), net);

    // "Create a Phase Layer": an empty event layer linked to the stations.
    net->GetOptionRow(12)->value = 0;
    EXPECT_EQ(options->PressButton(options->SheetRow(12), 0), 1);
    QApplication::processEvents();
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    ASSERT_NE(events, nullptr);
    EXPECT_TRUE(events->quakes.empty());
    EXPECT_EQ(events->GetSeisNetLayer(), net);
    EXPECT_NE(events->GetEarthLayer(), nullptr);
    QTreeWidgetItem* made = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0).startsWith("Seismic Events")) made = *it;
    EXPECT_NE(made, nullptr) << "listed in the layer tree";
    EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();

    // A second one is refused.
    if (made) tree->setCurrentItem(made);
    QApplication::processEvents();
    tree->setCurrentItem(tree->FindItem("Seis Net"));
    QApplication::processEvents();
    ASSERT_EQ(options->ShownLayer(), net);
    net->GetOptionRow(12)->value = 0;
    options->PressButton(options->SheetRow(12), 0);
    EXPECT_TRUE(rec.Saw("Already existing"));
    EXPECT_EQ(doc->SeismicEventLayer(), events);

    // "Load waveforms": cancelled, nothing; a SAC record: the event layer
    // holds it and the waveform window shows it.
    net->GetOptionRow(12)->value = 1;
    files.Answer("");
    options->PressButton(options->SheetRow(12), 0);
    EXPECT_EQ(CMapMainFrame::FindSeisFrame(doc), nullptr);
    ASSERT_FALSE(files.requests.empty());
    EXPECT_EQ(files.requests.back().title, "Open Seimogram File");
    files.Answer(std::string(LV_SAMPLES) + "/waveform/sac/2026_03_14_05_21_30000_XX.SMP1_HHZ.sac");
    options->PressButton(options->SheetRow(12), 0);
    QApplication::processEvents();
    ASSERT_NE(events->GetWaveData(), nullptr);
    EXPECT_EQ(events->GetWaveData()->GetTraceCount(), 1);
    EXPECT_NE(CMapMainFrame::FindSeisFrame(doc), nullptr) << "the waveform window shows it";

    // Save item 10 "SEED to SAC": a miniSEED day file of a station in the
    // map's region, one SAC file a trace in the day folder.
    const float* region = doc->GetProjection()->GetRegionF();
    std::vector<std::unique_ptr<CStationObj>> more;
    more.push_back(std::make_unique<CStationObj>("XX", "SMP2"));
    more.back()->longitude = 0.5f * (region[0] + region[1]);
    more.back()->latitude = 0.5f * (region[2] + region[3]);
    net->MergeStations(more);
    const std::string seed = folder + "seed/";
    std::filesystem::create_directories(seed);
    std::filesystem::copy_file(std::string(LV_SAMPLES) + "/waveform/event.mseed",
                               seed + "day.seed");
    frame->RedrawPanes();
    QApplication::processEvents();
    if (made) tree->setCurrentItem(made);
    QApplication::processEvents();
    ASSERT_EQ(options->ShownLayer(), events);
    events->GetOptionRow(23)->value = 10;
    files.Answer(seed + "day.seed");
    files.Answer(folder + "sac/");
    const std::size_t said = rec.texts.size();
    options->PressButton(options->SheetRow(23), 0);
    EXPECT_EQ(files.requests.back().title, "Select output path");
    // The conversion runs on the worker; its count is said when it ends.
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    ASSERT_GT(rec.texts.size(), said);
    EXPECT_EQ(rec.texts.back().rfind("SEED to SAC: ", 0), 0u) << rec.texts.back();
    EXPECT_NE(rec.texts.back().find(" SAC file(s) written into " + folder + "sac/"),
              std::string::npos)
        << rec.texts.back();
    for (const char* c : {"HHZ", "HHN", "HHE"})
      EXPECT_TRUE(std::filesystem::exists(folder + "sac/20260314/2026031405.XX.SMP2." + c + ".sac"))
          << c;
    EXPECT_FALSE(std::filesystem::exists(folder + "sac/20260314/2026031405.XX.SMP1.HHZ.sac"));
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The event layer's save item 5 in the real program: an event of a phase
// file cut from the hourly records of a year folder into its event set; a
// folder of no known name is refused with the message.
TEST(SeisEvtToolsProgram, EventWaveformsPickedFromContinuousRecords) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  std::ofstream(folder + "one.pha") << "# 2026  3 14  5 21 33.00  36.0000  140.0000  10.00  2.50"
                                       "  0.50  0.50  0.10  1\n"
                                       "XXSMP1  4.000  1.000  P\n"
                                       "XXSMP2  5.000  1.000  P\n";
  std::ofstream(folder + "station.dat") << "XXSMP1 36.25 140.25 40\nXXSMP2 35.90 139.90 25\n"
                                           "XXSMP3 36.45 139.70 180\nXXSMP4 35.70 140.60 15\n";
  const std::string month = folder + "2026ctn_hour/202603/";
  std::filesystem::create_directories(month);
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  for (const auto& e : std::filesystem::directory_iterator(samples)) {
    const std::string n = e.path().filename().string();
    std::filesystem::copy_file(e.path(), month + "2026031405." + n.substr(n.find("XX.")));
  }
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "one.pha"}, folder,
                                 "Lunavex_MapCont" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->quakes.size(), 1u);
    ASSERT_EQ(doc->StationNetworkLayer()->GetStationCount(), 4);
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->ShownLayer(), events);

    events->GetOptionRow(23)->value = 5;
    files.Answer(folder + "records");
    options->PressButton(options->SheetRow(23), 0);
    EXPECT_TRUE(rec.Saw("The folder must be named as:"));

    // A window of 20 s; "Rmax(km)" -150 takes the stations without picks.
    events->GetOptionRow(24)->value = 20;
    files.Answer(folder + "2026ctn_hour/");
    files.Answer(folder + "events/");
    options->PressButton(options->SheetRow(23), 0);
    EXPECT_EQ(files.requests.back().title, "Select path for event file");
    // The cut runs on the worker; the count is said when it ends.
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    QZ_WaveDataSAC_Ex set;
    ASSERT_GT(set.ReadSacsFile(folder + "events/2026_03_14_05_21_33000_m2.5.sacs"), 0);
    EXPECT_EQ(set.recordCount, 12);
    EXPECT_TRUE(rec.Saw("1 event waveform set(s) written into " + folder + "events/"))
        << "the count is shown";
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
