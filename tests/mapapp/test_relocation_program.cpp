// The real map program relocating hypoDD's example 1 in process through the
// buttons of the sheet's "Relocation" page: Step-1 writes the station and
// phase files, Step-2 the pairing control file and the pairing, Step-4a the
// control file, Step-4b the relocation; "Load Reloc.." and "Apply
// relocation.." then move the events to where the engine's result file puts
// them. Failures open their logs, cancelled dialogs write nothing, outside
// programs start in the working folder (Corrivo by its setting: our
// stand-in).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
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
#include "platform/MessageRecorder.h"
#include "platform/ui/BackgroundJob.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/ui/QtSeams.h"
#include "tests/window_answers.h"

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

// An event set of three components per station, whose P and S wavelets
// arrive at the header picks plus shift seconds.
void RelocProgramWriteSet(const std::string& path, int second, float shift) {
  QZ_WaveDataSAC_Ex w;
  const char* names[3] = {"ST1", "ST2", "ST3"};
  const float picks[3][2] = {{5.0f, 8.0f}, {6.0f, 9.5f}, {4.0f, 7.0f}};
  w.AllocSacSet(9);
  const float delta = 0.01f;
  const int npts = 2000;
  for (int s = 0; s < 3; ++s)
    for (int c = 0; c < 3; ++c) {
      QZ_SacHeader& h = w.sacHeaders[3 * s + c];
      SacNewHeader(&h, delta, npts, 0.0f);
      h.nzyear = 2020;
      h.nzjday = 100;
      h.nzhour = 12;
      h.nzmin = second / 60;
      h.nzsec = second % 60;
      h.nzmsec = 0;
      h.evla = 30.0f;
      h.evlo = 100.0f;
      h.dist = 30;
      h.t1 = picks[s][0];
      h.t2 = picks[s][1];
      std::memset(h.kstnm, ' ', 8);
      std::memcpy(h.kstnm, names[s], 3);
      std::memcpy(h.knetwk, "XX      ", 8);
      const char* cmp[3] = {"BHN     ", "BHE     ", "BHZ     "};
      std::memcpy(h.kcmpnm, cmp[c], 8);
      float* x = static_cast<float*>(std::malloc(sizeof(float) * npts));
      for (int i = 0; i < npts; ++i) {
        const double t = i * delta - (c == 2 ? picks[s][0] : picks[s][1]) - shift;
        const double a = M_PI * M_PI * 25.0 * t * t;  // a 5 Hz wavelet
        x[i] = float((1 - 2 * a) * std::exp(-a));
      }
      w.sacData[std::size_t(3 * s + c)] = x;
    }
  ASSERT_GE(w.WriteSacsFile(path), 0);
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
    std::vector<std::string> opened;
    platform::Shell::SetOpenHookForTests([&](const std::string& p) {
      opened.push_back(p);
      return true;
    });
    // The files written directly first: the sheet's files are the same.
    ASSERT_GT(events->WriteHypoDDStationFile(folder + "direct.dat", doc->GetProjection(),
                                             doc->GetPolygon()),
              0);
    ASSERT_EQ(events->WriteHypoDDPhaseFile(folder + "direct.pha", doc->GetProjection(),
                                           doc->GetPolygon()),
              1);
    files.Answer(work + "station.dat");
    files.Answer(work + "phase.pha");
    // The click answers at once and the files are written by a job.
    QElapsedTimer click;
    click.start();
    sheet->ClickCell(1, 17);
    const qint64 clickMs = click.elapsed();
    EXPECT_WINDOW_ANSWERS(clickMs);
    EXPECT_TRUE(platform::BackgroundJob::Running());
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    ASSERT_TRUE(std::filesystem::exists(work + "phase.pha"));
    EXPECT_EQ(RelocProgramRead(work + "station.dat"), RelocProgramRead(folder + "direct.dat"));
    EXPECT_EQ(RelocProgramRead(work + "phase.pha"), RelocProgramRead(folder + "direct.pha"));
    EXPECT_EQ(events->hypoddPhasePath, work + "phase.pha");
    QZ_D2* d2 = events->GetD2();
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->workingFolder + "/", work);
    EXPECT_EQ(d2->stationFile, "station.dat");
    EXPECT_EQ(d2->phaseFile, "phase.pha");
    ASSERT_NE(d2->velocityModel, nullptr);

    // The rows show the layer's relocation settings and the first
    // correlation settings; the hints stay.
    char maxDist[32];
    std::snprintf(maxDist, sizeof maxDist, "%.0f", double(d2->maxDist));
    const std::pair<long, const char*> shown[] = {
        {18, "0"},   {19, maxDist}, {20, "10"},  {21, "10"}, {22, "8"},     {23, "8"},  {24, "50"},
        {27, "1.0"}, {28, "2.0"},   {29, "0.5"}, {32, "10"}, {34, "4, 50"}, {35, "0.0"}};
    for (const auto& [row, text] : shown) EXPECT_EQ(sheet->QuickGetText(1, row), text) << row;
    EXPECT_EQ(sheet->QuickGetText(2, 19), "200");
    EXPECT_EQ(sheet->QuickGetText(1, 37), "2: catalog");
    EXPECT_EQ(sheet->QuickGetText(1, 38), "3: P & S");

    // Step-2 item 0: an edited row goes into ph2dt.inp, which is shown.
    ASSERT_TRUE(sheet->EditCellAsUser(1, 21, "12"));
    sheet->ChooseFromList(1, 25, 0);
    sheet->ClickCell(0, 25);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    EXPECT_EQ(d2->maxNeighbours, 12);
    const std::string ph2dt = RelocProgramRead(work + "ph2dt.inp");
    EXPECT_NE(ph2dt.find(std::string(maxDist) + " 10 12 8 8 50\n"), std::string::npos) << ph2dt;
    EXPECT_NE(ph2dt.find("<maxnumber>evt=20"), std::string::npos) << ph2dt;
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), work + "ph2dt.inp");

    // Step-2 item 1: a failed pairing says so and opens its log.
    std::filesystem::rename(work + "station.dat", work + "station.keep");
    sheet->ChooseFromList(1, 25, 1);
    sheet->ClickCell(0, 25);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_NE(std::find(rec.texts.begin(), rec.texts.end(), "Ended with errors, Check ph2dt.log!"),
              rec.texts.end());
    EXPECT_EQ(opened.back(), work + "ph2dt.log");
    EXPECT_EQ(events->relocationLinkCount, 4 * events->picksWritten);
    std::filesystem::rename(work + "station.keep", work + "station.dat");
    // The pairing in process.
    sheet->ClickCell(0, 25);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    const int numdat = events->relocationLinkCount;
    ASSERT_GT(numdat, 1000) << RelocProgramRead(work + "ph2dt.log");
    for (const char* n : {"dt.ct", "event.dat", "event.sel", "station.sel", "ph2dt.log"})
      EXPECT_TRUE(std::filesystem::exists(work + n)) << n;

    // Step-4a: the control file for the pairing's data, shown.
    sheet->ClickCell(1, 41);
    EXPECT_EQ(opened.back(), work + "hypodd.inp");
    const std::string control = RelocProgramRead(work + "hypodd.inp");
    // Its header names the events and stations of the Step-1 files.
    auto lineCount = [](const std::string& text) {
      return int(std::count(text.begin(), text.end(), '\n'));
    };
    const int stationLines = lineCount(RelocProgramRead(work + "station.dat"));
    const std::string phases = "\n" + RelocProgramRead(work + "phase.pha");
    int eventLines = 0;
    for (std::size_t at = phases.find("\n#"); at != std::string::npos;
         at = phases.find("\n#", at + 1))
      ++eventLines;
    ASSERT_GT(eventLines, 1);
    EXPECT_EQ(control.rfind("hypoDD_2 numevt=" + std::to_string(eventLines) +
                                ", numsta=" + std::to_string(stationLines) + ",",
                            0),
              0u)
        << control.substr(0, 80);
    EXPECT_NE(control.find("numdat=" + std::to_string(numdat + 4) + ","), std::string::npos);
    EXPECT_NE(control.find("    2    3   " + std::string(maxDist) + "\n"), std::string::npos);

    // Step-4b tells the engine's end: a failure opens its log ...
    std::filesystem::rename(work + "dt.ct", work + "dt.keep");
    rec.texts.clear();
    sheet->ClickCell(1, 42);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_NE(rec.texts.back().find("Check HypoDD_Lunavex.log"), std::string::npos)
        << rec.texts.back();
    EXPECT_EQ(opened.back(), work + "HypoDD_Lunavex.log");
    std::filesystem::rename(work + "dt.keep", work + "dt.ct");
    // ... a normal end its clusters and result file.
    sheet->ClickCell(1, 42);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back().rfind("Relocation normally ended: 1 cluster(s)", 0), 0u)
        << rec.texts.back();
    const std::string reloc = work + "hypoDD_All.reloc";
    const std::string log = RelocProgramRead(work + "HypoDD_Lunavex.log");
    EXPECT_NE(log.find("! Normally Ended."), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(work + "hypoDD_C01.reloc"));
    const auto lines = RelocProgramLines(reloc);
    ASSERT_EQ(lines.size(), 16u) << log;

    // Step-3 item 0: a cancelled dialog writes nothing; otherwise the rows
    // make cc_2_dt.inp.
    sheet->ChooseFromList(1, 36, 0);
    files.Cancel();
    sheet->ClickCell(0, 36);
    EXPECT_FALSE(std::filesystem::exists(work + "cc_2_dt.inp"));
    ASSERT_TRUE(sheet->EditCellAsUser(1, 35, "8.0"));
    ASSERT_TRUE(sheet->EditCellAsUser(1, 34, "5, 40"));
    files.Answer(work + "cc_2_dt.inp");
    sheet->ClickCell(0, 36);
    EXPECT_EQ(opened.back(), work + "cc_2_dt.inp");
    QZ_Cc2DtParams cc;
    ASSERT_EQ(ReadCc2DtInput(work + "cc_2_dt.inp", cc), 1);
    EXPECT_FLOAT_EQ(cc.fTzEvt2Sac, 8.0f);
    EXPECT_FLOAT_EQ(cc.t_shift, 1.0f);
    EXPECT_EQ(cc.minNumObs, 5);
    EXPECT_EQ(cc.maxNumObs, 40);
    // Step-3 item 1 from a folder without event sets says so and keeps the
    // data type.
    std::filesystem::create_directories(folder + "sets");
    sheet->ChooseFromList(1, 36, 1);
    files.Answer(folder + "sets");
    files.Answer(work + "cc_2_dt.inp");
    sheet->ClickCell(0, 36);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    EXPECT_EQ(files.requests.back().title, "Select the cc_2_dt.inp file.");
    EXPECT_TRUE(rec.Saw("No event sets (*.sacs) in")) << rec.texts.back();
    EXPECT_FALSE(std::filesystem::exists(work + "dt.cc"));
    EXPECT_EQ(sheet->QuickGetText(1, 37), "2: catalog");
    // With two event sets and the pairing's event list beside the control
    // file, dt.cc is made and the relocation takes both kinds of data.
    const std::string ccFolder = folder + "cc/";
    std::filesystem::create_directories(ccFolder);
    RelocProgramWriteSet(folder + "sets/a.sacs", 60, 0.0f);
    RelocProgramWriteSet(folder + "sets/b.sacs", 90, 0.05f);
    map_test::WriteAll(ccFolder + "event.sel",
                       "20200409 12010000 30.0 100.0 5.0 1.0 0 0 0 7 0\n"
                       "20200409 12013000 30.01 100.0 5.0 1.0 0 0 0 9 0\n");
    ASSERT_EQ(WriteCc2DtInput(ccFolder + "cc_2_dt.inp", QZ_Cc2DtParams()), 1);
    files.Answer(folder + "sets");
    files.Answer(ccFolder + "cc_2_dt.inp");
    sheet->ClickCell(0, 36);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    const std::string dtcc = RelocProgramRead(ccFolder + "dt.cc");
    EXPECT_NE(dtcc.find("# 7 9"), std::string::npos) << dtcc << rec.texts.back();
    EXPECT_EQ(sheet->QuickGetText(1, 37), "3: cross & cat");
    EXPECT_EQ(d2->dataType, 3);
    sheet->ChooseFromList(1, 37, 2);
    EXPECT_EQ(sheet->QuickGetText(1, 37), "2: catalog");
    platform::Shell::SetOpenHookForTests(nullptr);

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

    // "GO.." item 0 and "Step-3.." item 2 start their programs (asked for
    // when they are not beside this one) in the working folder; item 1 of
    // "GO.." a terminal there.
    const std::string runner = folder + "runner.sh";
    map_test::WriteAll(runner, "#!/bin/sh\npwd > started.txt\n");
    std::filesystem::permissions(runner, std::filesystem::perms::owner_all);
    const bool beside =
        std::filesystem::exists(platform::DynamicLibrary::ProgramFolder() + "Lunavex_HypoDD");
    if (!beside) files.Answer(runner);
    sheet->ChooseFromList(1, 43, 0);
    sheet->ClickCell(0, 43);
    if (!beside) EXPECT_EQ(files.requests.back().title, "Specify Lunavex_HypoDD file!");
    std::string started;
    for (int i = 0; i < 100 && started.empty(); ++i) {
      usleep(50000);
      started = RelocProgramRead(work + "started.txt");
    }
    if (!beside) EXPECT_EQ(started, std::filesystem::canonical(work).string() + "\n");
    std::vector<std::pair<std::string, std::string>> starts;
    platform::Shell::SetStartHookForTests(
        [&](const std::string& p, const std::vector<std::string>& args, const std::string& wd) {
          starts.emplace_back(p, wd);
          return args.empty();
        });
    sheet->ChooseFromList(1, 43, 1);
    sheet->ClickCell(0, 43);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, "x-terminal-emulator");
    EXPECT_EQ(starts[0].second + "/", work);
    platform::Shell::SetStartHookForTests(nullptr);
    // Corrivo: without its setting it is asked for, and a cancelled pick
    // starts nothing; by its setting our stand-in starts in the folder.
    platform::Profile::SetString("Settings", "CorrivoProgram", "");
    files.Cancel();
    sheet->ChooseFromList(1, 36, 2);
    sheet->ClickCell(0, 36);
    EXPECT_EQ(files.requests.back().title, "Specify Corrivo file!");
    EXPECT_EQ(sheet->QuickGetText(1, 37), "2: catalog");
    platform::Profile::SetString("Settings", "CorrivoProgram", LV_CORRIVO_STANDIN);
    sheet->ClickCell(0, 36);
    std::string corrivo;
    for (int i = 0; i < 100 && corrivo.find("event.sel") == std::string::npos; ++i) {
      usleep(50000);
      corrivo = RelocProgramRead(work + "Corrivo.log");
    }
    EXPECT_EQ(corrivo, "Corrivo stand-in: " + std::filesystem::canonical(work).string() +
                           "\ncc_2_dt.inp found\nevent.sel found\n");
    EXPECT_EQ(sheet->QuickGetText(1, 37), "3: cross & cat");
    EXPECT_EQ(d2->dataType, 3);

    // "Run .." reads its periods from rows 51-52 (a bad date says so) and
    // gives the badly located event of the bad period, the one without a
    // relocation, a hypocentre near the closest relocated event.
    const QZ_EqEvent loose = events->quakes[3];
    events->seis[3].relocated.reset();
    ASSERT_TRUE(sheet->EditCellAsUser(1, 51, "1985/01/01"));
    ASSERT_TRUE(sheet->EditCellAsUser(2, 51, "1996/12/31"));
    ASSERT_TRUE(sheet->EditCellAsUser(1, 52, "1985/01/01"));
    ASSERT_TRUE(sheet->EditCellAsUser(2, 52, "not a date"));
    sheet->ClickCell(1, 53);
    EXPECT_TRUE(rec.Saw("The periods are dates: yyyy/mm/dd"));
    EXPECT_EQ(events->quakes[3].latitude, loose.latitude);
    ASSERT_TRUE(sheet->EditCellAsUser(2, 52, "1996/12/31"));
    sheet->ClickCell(1, 53);
    EXPECT_NE(events->quakes[3].latitude, loose.latitude);
    double nearest = 1e9;
    for (std::size_t i = 0; i < events->quakes.size(); ++i)
      if (i != 3)
        nearest = std::min(nearest,
                           std::hypot(events->quakes[i].latitude - events->quakes[3].latitude,
                                      events->quakes[i].longitude - events->quakes[3].longitude));
    EXPECT_LT(nearest, 0.05) << "degrees from the closest relocated event";
    for (std::size_t i = 0; i < events->quakes.size(); ++i)
      if (i != 3) EXPECT_NEAR(events->quakes[i].latitude, lines.at(events->seis[i].id).lat, 1e-6);

    // "Do.." asks first: Cancel keeps depths and picks, OK changes them.
    ASSERT_FALSE(events->seis[0].picks.empty());
    const float depth0 = events->quakes[0].depth, pick0 = events->seis[0].picks[0].time;
    sheet->ChooseFromList(1, 16, 2);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 15, "5"));
    rec.Answer(platform::IDCANCEL);
    sheet->ClickCell(0, 16);
    EXPECT_TRUE(rec.Saw("Set depth of all quakes to 5.00(0.00) ?"));
    EXPECT_EQ(events->quakes[0].depth, depth0);
    rec.Answer(platform::IDOK);
    sheet->ClickCell(0, 16);
    for (const QZ_EqEvent& q : events->quakes) EXPECT_NEAR(q.depth, 5.0f, 1e-4f);
    sheet->ChooseFromList(1, 16, 4);
    rec.Answer(platform::IDCANCEL);
    sheet->ClickCell(0, 16);
    EXPECT_TRUE(rec.Saw("Shift: Tp +=1.0000, Ts += 1.0000 ?"));
    EXPECT_EQ(events->seis[0].picks[0].time, pick0);
    rec.Answer(platform::IDOK);
    sheet->ClickCell(0, 16);
    EXPECT_NEAR(events->seis[0].picks[0].time, pick0 + 1.0f, 1e-4f);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// Relocation without its Step-1, after a JHD run into another folder: the
// JHD run leaves the process's current folder alone, and every relocation
// step works in the layer's own folder (that of the event file), never in
// the JHD folder, whose stale ph2dt.inp and dt.ct stay untouched and unused.
TEST(RelocationProgram, StepsAfterAJhdRunUseTheLayersFolder) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string jhd = folder + "jhd/";
  std::filesystem::create_directories(jhd);
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  for (const char* n : {"El16.pha", "station.dat"})
    map_test::WriteAll(folder + n, RelocProgramRead(data + n));
  map_test::WriteAll(jhd + "ph2dt.inp", "stale\n");
  map_test::WriteAll(jhd + "dt.ct", "stale\n");
  const std::filesystem::path before = std::filesystem::current_path();
  QZ_Earth_LayEHS model(3.0e10, 3.0e10);
  model.SetModelFourLayer();
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "El16.pha"}, folder,
                                 "Lunavex_MapRelocJhd" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->quakes.size(), 16u);
    events->earthModel = &model;
    // The JHD inputs go to their folder; the current folder stays.
    ASSERT_EQ(events->WriteJhdInputs(jhd.substr(0, jhd.size() - 1), doc->GetProjection(), 0), 1)
        << events->LastError();
    EXPECT_TRUE(std::filesystem::exists(jhd + "for020.in"));
    EXPECT_EQ(std::filesystem::current_path(), before);

    CTerrovaView* view = frame->MapView();
    view->resize(700, 600);
    view->ZoomFit();
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->PressButton(18, 1), 1);
    auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
    ASSERT_NE(dialog, nullptr);
    QZ_GridEQphase* sheet = dialog->Sheet();
    sheet->SelectTab(1);
    std::vector<std::string> opened;
    platform::Shell::SetOpenHookForTests([&](const std::string& p) {
      opened.push_back(p);
      return true;
    });
    EXPECT_EQ(events->GetD2()->workingFolder + "/", folder);
    // Step-2 item 0 and Step-4a: their files in the layer's folder, shown
    // from there.
    sheet->ChooseFromList(1, 25, 0);
    sheet->ClickCell(0, 25);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), folder + "ph2dt.inp");
    EXPECT_TRUE(std::filesystem::exists(folder + "ph2dt.inp"));
    sheet->ClickCell(1, 41);
    EXPECT_EQ(opened.back(), folder + "hypodd.inp");
    EXPECT_TRUE(std::filesystem::exists(folder + "hypodd.inp"));
    // The pairing in the layer's folder (its phase file is the event file's
    // own folder's; it has no Step-1 phase.pha and says so in its log there).
    EXPECT_LE(events->RelocationStep2(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "ph2dt.log"));
    EXPECT_EQ(RelocProgramRead(jhd + "ph2dt.inp"), "stale\n");
    EXPECT_EQ(RelocProgramRead(jhd + "dt.ct"), "stale\n");
    for (const char* n : {"hypodd.inp", "ph2dt.log", "event.dat"})
      EXPECT_FALSE(std::filesystem::exists(jhd + n)) << n;
    // "GO.." item 1: the terminal opens in the layer's folder.
    std::vector<std::string> startedIn;
    platform::Shell::SetStartHookForTests(
        [&](const std::string&, const std::vector<std::string>& args, const std::string& wd) {
          startedIn.push_back(wd);
          return args.empty();
        });
    sheet->ChooseFromList(1, 43, 1);
    sheet->ClickCell(0, 43);
    platform::Shell::SetStartHookForTests(nullptr);
    ASSERT_EQ(startedIn.size(), 1u);
    EXPECT_EQ(startedIn[0] + "/", folder);
    EXPECT_EQ(std::filesystem::current_path(), before);
    platform::Shell::SetOpenHookForTests(nullptr);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
