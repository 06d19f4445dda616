// The CAP road from the shipped samples as a user walks it: the map program
// opened on the location sample (its stations' positions and event 1's
// place, depth and magnitude) opens the waveforms of event 1
// (samples/waveform/event.mseed, no positions of its own); on the "gCAP"
// tab "->RTZ&Rsamp.." rotates and resamples them, "7-Run.." "0: Start for
// gCAP" with the shipped crust4.vel and a working folder writes the SAC
// folder, the CAP input and the FK input the Green functions are computed
// from, and starts Halvect in the CAP folder with its one argument. Halvect's
// window, made from that argument in that folder as the program makes it,
// takes two depths about the event's, runs one real Halvect child per depth
// (each computing its Green functions and inverting), shows a moving
// progress line with Stop enabled, and ends with each depth's mechanism in
// its status box; a second run is stopped within a second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earth/PointSource.h"
#include "halvect/Halvect.h"
#include "halvect/ui/HalvectDlg.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"
#include "tests/desk_input.h"
#include "tests/screenshot.h"
#include "waveform/WaveData.h"

namespace fs = std::filesystem;

namespace {

QPushButton* CapRoadButton(QWidget& w, const char* text) {
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == QLatin1String(text)) return b;
  return nullptr;
}

// The depth's mechanism of a status box line "[Hs=44.00] FM s d r, Mw m,
// rms x ...".
struct CapRoadMechanism {
  float depth = 0, mw = 0;
  int strike = 0, dip = 0, rake = 0;
  double rms = 0;
};

std::vector<CapRoadMechanism> CapRoadMechanisms(const std::string& status) {
  std::vector<CapRoadMechanism> out;
  size_t at = 0;
  while ((at = status.find("[Hs=", at)) != std::string::npos) {
    CapRoadMechanism m;
    const size_t end = status.find('\n', at);
    const std::string line = status.substr(at, end == std::string::npos ? end : end - at);
    if (std::sscanf(line.c_str(), "[Hs=%f] FM %d %d %d, Mw %f, rms %lf", &m.depth, &m.strike,
                    &m.dip, &m.rake, &m.mw, &m.rms) == 6)
      out.push_back(m);
    at += 4;
  }
  return out;
}

// Back to the test's own folder whatever happens.
struct CapRoadFolder {
  fs::path before = fs::current_path();
  explicit CapRoadFolder(const fs::path& to) { fs::current_path(to); }
  ~CapRoadFolder() { fs::current_path(before); }
};

}  // namespace

TEST(SeisWaveCapRoad, FromTheWaveformSampleToAMomentTensorInHalvect) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const fs::path root = dir.path().toStdString();
  const fs::path wave = root / "waveform";
  const fs::path work = root / "work";
  fs::create_directories(wave);
  fs::create_directories(work);
  for (const char* n : {"cluster.gmp", "cluster.pha", "station.dat"})
    fs::copy_file(fs::path(LV_SAMPLES) / "location" / n, root / n);
  for (const char* n : {"event.mseed", "crust4.vel"})
    fs::copy_file(fs::path(LV_SAMPLES) / "waveform" / n, wave / n);
  // Halvect's start is noted (its argument and folder); its window is made
  // below from them as the program makes it.
  const fs::path starter = root / "Halvect";
  std::ofstream(starter) << "#!/bin/sh\nprintf '%s|%d|' \"$1\" \"$#\" > halvect_args.txt\npwd >> "
                            "halvect_args.txt\n";
  fs::permissions(starter, fs::perms::owner_all);

  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({(root / "cluster.gmp").string()}, root.string() + "/",
                               "Lunavex_MapCapRoad" + std::to_string(getpid())));
  platform::Profile::SetString("Settings", "HalvectPath", starter.string());
  auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
  {
    platform::FileDialogRecorder files;
    files.Answer((wave / "event.mseed").string());
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_MAP_OPEN_WAVE_FILE));
  }
  QApplication::processEvents();
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
  ASSERT_NE(frame, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
  QZ_WaveData* set = frame->WaveData();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetTraceCount(), 12);
  CGridSeis* sheet = frame->GetSheet();
  sheet->SelectTab(CGridSeis::kCapTab);
  QApplication::processEvents();
  // The tab starts from event 1 (M 4.2): its sampling interval and Mw grid.
  EXPECT_EQ(sheet->QuickGetText(1, 2), "dt=0.16");
  EXPECT_EQ(sheet->QuickGetText(1, 10), "4.2");
  EXPECT_EQ(sheet->QuickGetText(2, 10), "3.7,4.7,0.01");

  // "->RTZ&Rsamp..": N and E turned into R and T about the event, 0.16 s.
  rec.texts.clear();
  sheet->ClickCell(0, 2);
  QApplication::processEvents();
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  int rotated = 0;
  for (int i = 0; i < set->GetTraceCount(); ++i) {
    const std::string c = set->GetTrace(i)->hdr.channel;
    rotated += c == "HHR" || c == "HHT";
    EXPECT_NEAR(set->GetTrace(i)->GetDelta(), 0.16, 1e-6) << c;
  }
  EXPECT_EQ(rotated, 8);
  // Coarser strike, dip and rake grids, as a user shortens a first look.
  ASSERT_TRUE(sheet->EditCellAsUser(2, 13, "0, 360, 10"));
  ASSERT_TRUE(sheet->EditCellAsUser(2, 14, "0, 90, 10"));
  ASSERT_TRUE(sheet->EditCellAsUser(2, 15, "-180, 180, 10"));
  ASSERT_TRUE(sheet->EditCellAsUser(2, 10, "3.7, 4.7, 0.05"));

  // "7-Run.." "0: Start for gCAP" with the shipped model.
  sheet->ChooseFromList(1, 22, 0);
  {
    platform::FileDialogRecorder files;
    files.Answer((wave / "crust4.vel").string());
    files.Answer(work.string());
    sheet->ClickCell(0, 22);
    ASSERT_EQ(files.requests.size(), 2u) << files.requests.back().title;
  }
  const fs::path capFolder = work / "CAP160_DC";
  const fs::path fkInput = wave / "FK_inp_dt0160ms.txt";
  ASSERT_TRUE(fs::exists(capFolder / "CAP_inp_0050.txt"));
  ASSERT_TRUE(fs::exists(fkInput)) << sheet->LastMessage();
  EXPECT_EQ(sheet->LastMessage(), "Halvect started on " + capFolder.string() +
                                      "/CAP_inp_0050.txt; the Green functions it misses come "
                                      "from the FK input written as " +
                                      fkInput.string());
  int sacFiles = 0;
  for (const auto& e : fs::directory_iterator(work / "SAC_RTZ160")) sacFiles += e.is_regular_file();
  EXPECT_EQ(sacFiles, 12);
  {
    // The FK input holds the model read (six layers of crust4.vel) at 0.16 s.
    const std::string fk = map_test::ReadAll(fkInput.string());
    EXPECT_NE(fk.find("num layers=6"), std::string::npos) << fk;
    EXPECT_NE(fk.find("delt=   0.16"), std::string::npos) << fk;
    EXPECT_NE(fk.find(" 13.00 5.6800 3.2800"), std::string::npos) << fk;
  }
  const fs::path args = capFolder / "halvect_args.txt";
  ASSERT_TRUE(lv_test::WaitFor([&] { return fs::exists(args) && fs::file_size(args) > 0; }, 5000));
  lv_test::Settle(100);
  const std::string recorded = map_test::ReadAll(args.string());
  const size_t bar = recorded.find('|');
  ASSERT_NE(bar, std::string::npos) << recorded;
  EXPECT_EQ(recorded.substr(bar), "|1|" + fs::canonical(capFolder).string() + "\n");

  // Halvect in the folder it was started in, with the argument it was given.
  CapRoadFolder here(capFolder);
  // The children's desktop as a user's session gives it (else each child's
  // toolkit says in the status box that it has none).
  const fs::path runtime = root / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const bool ownRuntime = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
  if (ownRuntime) qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
  CHalvectDlg::SetChildProgram(QStringLiteral(HALVECT_EXE));
  CHalvectDlg dlg(ParseHalvectText(recorded.substr(0, bar)), false);
  dlg.show();
  auto* depth = dlg.findChild<QLineEdit*>(QStringLiteral("depth"));
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->text(), QStringLiteral("1,2,3,4,5,6,7,8,9"));
  EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Type one or severak depths")))
      << dlg.StatusText().toStdString();
  QPushButton* run = CapRoadButton(dlg, "Run..");
  QPushButton* stop = CapRoadButton(dlg, "Stop");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isEnabled());
  // The event lies at 45 km: two depths about it.
  depth->selectAll();
  QTest::keyClicks(depth, QStringLiteral("43,47"));
  lv_test::UserClick(run);

  // Until both children end: the line below the status box moves at least
  // once a second, Stop is offered, Run.. is not.
  QElapsedTimer clock, sinceChange;
  clock.start();
  sinceChange.start();
  QString last;
  qint64 stillest = 0;
  int changes = 0;
  bool stopOffered = true, runWithheld = true, sawGreen = false, sawInversion = false;
  bool shot = false;
  while (dlg.Busy() && clock.elapsed() < 120000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!dlg.Busy()) break;
    stopOffered = stopOffered && stop->isEnabled();
    runWithheld = runWithheld && !run->isEnabled();
    const QString now = dlg.ProgressText();
    sawGreen = sawGreen || now.contains(QStringLiteral("Green functions for X="));
    sawInversion = sawInversion || now.contains(QStringLiteral("CAP inversion"));
    if (now != last) {
      if (!last.isEmpty()) ++changes;
      stillest = std::max(stillest, sinceChange.restart());
      last = now;
    }
    if (changes == 3 && !shot) {
      shot = true;
      EXPECT_TRUE(lv_test::Screenshot("halvect_cap_road_running", &dlg, false));
      sinceChange.restart();  // the picture's own time is no stand-still
    }
  }
  const qint64 ran = clock.elapsed();
  std::printf("Halvect on the waveform sample, 2 depths: %lld ms\n", static_cast<long long>(ran));
  ASSERT_FALSE(dlg.Busy()) << "still running after 120 s: " << dlg.ProgressText().toStdString();
  EXPECT_GT(changes, 2) << last.toStdString();
  EXPECT_LT(stillest, 1300) << "the progress line stood still";
  EXPECT_TRUE(stopOffered) << "Stop was not offered while the depths ran";
  EXPECT_TRUE(runWithheld);
  EXPECT_TRUE(sawGreen) << "the children's Green-function work was not shown";
  EXPECT_TRUE(sawInversion) << "the children's inversion was not shown";

  // The ending and each depth's mechanism, in the window that stays open.
  const std::string status = dlg.StatusText().toStdString();
  EXPECT_NE(status.find("Completed! All 2 depths computed"), std::string::npos) << status;
  EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Completed!"));
  EXPECT_TRUE(dlg.isVisible()) << "the mother of CAP depths keeps her window";
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_TRUE(run->isEnabled());
  const std::vector<CapRoadMechanism> found = CapRoadMechanisms(status);
  ASSERT_EQ(found.size(), 2u) << status;
  for (const CapRoadMechanism& m : found) {
    SCOPED_TRACE(m.depth);
    EXPECT_TRUE(m.depth == 43.0f || m.depth == 47.0f);
    EXPECT_GE(m.strike, 0);
    EXPECT_LE(m.strike, 360);
    EXPECT_GE(m.dip, 0);
    EXPECT_LE(m.dip, 90);
    EXPECT_GE(m.rake, -180);
    EXPECT_LE(m.rake, 180);
    // Within the sheet's Mw grid. The miniSEED records are counts without
    // a response, so the magnitude says little; the grid bounds it.
    EXPECT_GE(m.mw, 3.7f);
    EXPECT_LE(m.mw, 4.7f);
    EXPECT_TRUE(std::isfinite(m.rms) && m.rms > 0) << m.rms;
  }
  {
    // Depths 4 km apart see nearly the same waves: nearly the same tensor.
    double A[3][3], B[3][3], ab = 0, aa = 0, bb = 0;
    BuildMomentTensor(0, 0, found[0].strike, found[0].dip, found[0].rake, A);
    BuildMomentTensor(0, 0, found[1].strike, found[1].dip, found[1].rake, B);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        ab += A[j][k] * B[j][k], aa += A[j][k] * A[j][k], bb += B[j][k] * B[j][k];
    EXPECT_GT(ab / std::sqrt(aa * bb), 0.9) << status;
  }
  for (int hs : {43, 47})
    EXPECT_TRUE(fs::exists(platform::StrFormat("CAP_out_crust4%04d.txt", hs * 100)))
        << "the result file of " << hs << " km";
  EXPECT_TRUE(lv_test::Screenshot("halvect_cap_road_done", &dlg, false));

  // Depths far above the event (as the nine the map program proposes): the
  // search ends on its grid's edge, which a depth's run warns of; such a
  // depth has its mechanism and is no failure.
  depth->selectAll();
  QTest::keyClicks(depth, QStringLiteral("2,6"));
  lv_test::UserClick(run);
  ASSERT_TRUE(lv_test::WaitFor([&] { return !dlg.Busy(); }, 120000));
  {
    const std::string edge = dlg.StatusText().toStdString();
    EXPECT_NE(edge.find("Completed! All 2 depths computed; 2 ended with warnings"),
              std::string::npos)
        << edge;
    for (const char* hs : {"2.00", "6.00"}) {
      EXPECT_NE(edge.find(std::string("[Hs=") + hs + "] Warning: "), std::string::npos) << edge;
      EXPECT_NE(edge.find(std::string("The child for Hs=") + hs + " ended with warnings"),
                std::string::npos)
          << edge;
    }
    EXPECT_EQ(CapRoadMechanisms(edge).size(), 2u) << edge;
    EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Completed!"));
  }

  // Two more depths, stopped while their Green functions are made: within a
  // second, no child left.
  depth->selectAll();
  QTest::keyClicks(depth, QStringLiteral("40,50"));
  lv_test::UserClick(run);
  ASSERT_TRUE(lv_test::WaitFor(
      [&] { return dlg.ProgressText().contains(QStringLiteral("Green functions for X=")); }, 20000))
      << dlg.ProgressText().toStdString();
  ASSERT_TRUE(dlg.Busy());
  EXPECT_TRUE(stop->isEnabled());
  clock.restart();
  lv_test::UserClick(stop);
  ASSERT_TRUE(lv_test::WaitFor([&] { return !dlg.Busy(); }, 5000));
  EXPECT_LT(clock.elapsed(), 1000 + QTest::mouseDoubleClickInterval + 50) << "Stop took too long";
  for (QProcess* c : dlg.findChildren<QProcess*>()) EXPECT_EQ(c->state(), QProcess::NotRunning);
  EXPECT_NE(dlg.StatusText().toStdString().find("Stopped by the user: "), std::string::npos)
      << dlg.StatusText().toStdString();
  EXPECT_EQ(dlg.ProgressText(), QStringLiteral("Stopped by the user"));
  EXPECT_TRUE(dlg.isVisible());
  CHalvectDlg::SetChildProgram(QString());
  if (ownRuntime) qunsetenv("XDG_RUNTIME_DIR");
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}

// The waveform sample opened on its own: its miniSEED records hold neither
// the stations' positions nor the event's, so "->RTZ&Rsamp.." refuses and
// says what to give and where; the stations' times from the event alone are
// refused too; given as a user types them (the event's Long., Lat. and
// "H=, M=", each station's la= and lo= with "Refresh..", then the Station
// tab's "2: Tp, Ts of given V-model"), the traces turn into R and T about
// the event, its distances those of the map's stations.
TEST(SeisWaveCapRoad, RotationWaitsForTheEventAndTheStationsTypedOnTheSet) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const fs::path root = dir.path().toStdString();
  fs::copy_file(fs::path(LV_SAMPLES) / "waveform" / "event.mseed", root / "event.mseed");
  CLunavex_MapApp app;
  {
    // The question for a velocity model on opening: the default one.
    platform::FileDialogRecorder files;
    files.Cancel();
    ASSERT_TRUE(app.InitInstance({(root / "event.mseed").string()}, root.string() + "/",
                                 "Lunavex_MapCapAlone" + std::to_string(getpid())));
  }
  auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
  QApplication::processEvents();
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
  ASSERT_NE(frame, nullptr);
  QZ_WaveData* set = frame->WaveData();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->stations.size(), 4u);
  CGridSeis* sheet = frame->GetSheet();
  auto channels = [&] {
    std::string c;
    for (int i = 0; i < set->GetTraceCount(); ++i)
      c += std::string(set->GetTrace(i)->hdr.channel) + " ";
    return c;
  };
  const std::string before = channels();
  ASSERT_NE(before.find("HHN"), std::string::npos) << before;

  sheet->SelectTab(CGridSeis::kCapTab);
  rec.texts.clear();
  sheet->ClickCell(0, 2);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_NE(rec.texts[0].find("nothing was rotated"), std::string::npos) << rec.texts[0];
  EXPECT_NE(rec.texts[0].find("Its stations have no positions either"), std::string::npos)
      << rec.texts[0];
  EXPECT_NE(rec.texts[0].find("\"2: Tp, Ts of given V-model\""), std::string::npos) << rec.texts[0];
  EXPECT_EQ(channels(), before) << "nothing turned";

  // The event first: the stations' times from it cannot be made without
  // their places, and the user is told, none measured from 0 N 0 E.
  sheet->SelectTab(CGridSeis::kEventTab);
  ASSERT_TRUE(sheet->EditCellAsUser(1, CGridSeis::kFirstRow, "140.1"));
  ASSERT_TRUE(sheet->EditCellAsUser(2, CGridSeis::kFirstRow, "36.1"));
  ASSERT_TRUE(sheet->EditCellAsUser(3, CGridSeis::kFirstRow, "H=45.0, M=4.2"));
  sheet->SelectTab(CGridSeis::kStationTab);
  sheet->ChooseFromList(1, 8, 2);
  rec.texts.clear();
  sheet->ClickCell(0, 8);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0].rfind("4 of 4 stations have no position", 0), 0u) << rec.texts[0];
  for (const auto& st : set->stations) EXPECT_EQ(st->distance, 0.0f) << st->station;

  // The stations' places as station.dat of the location sample gives them.
  sheet->SelectTab(CGridSeis::kStationTab);
  std::ifstream list(fs::path(LV_SAMPLES) / "location" / "station.dat");
  std::string name;
  double lat = 0, lon = 0, elevation = 0;
  int typed = 0;
  while (list >> name >> lat >> lon >> elevation)
    for (size_t i = 0; i < set->stations.size(); ++i) {
      if (set->stations[i]->station != name) continue;
      sheet->SelectStation(int(i));
      ASSERT_TRUE(sheet->EditCellAsUser(3, 2, platform::StrFormat("la=%.4f", lat)));
      ASSERT_TRUE(sheet->EditCellAsUser(4, 2, platform::StrFormat("lo=%.4f", lon)));
      sheet->ClickCell(0, 2);
      EXPECT_NEAR(set->stations[i]->latitude, lat, 1e-4) << name;
      EXPECT_NEAR(set->stations[i]->longitude, lon, 1e-4) << name;
      ++typed;
    }
  ASSERT_EQ(typed, 4);
  // Placed, still refused until the stations' distances follow from the
  // event.
  sheet->SelectTab(CGridSeis::kCapTab);
  rec.texts.clear();
  sheet->ClickCell(0, 2);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0].find("Its stations have no positions"), std::string::npos) << rec.texts[0];
  sheet->SelectTab(CGridSeis::kStationTab);
  sheet->ChooseFromList(1, 8, 2);
  rec.texts.clear();
  sheet->ClickCell(0, 8);
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  // SMP1 lies 21.4 km from event 1, as the map's network puts it.
  EXPECT_NEAR(set->stations[0]->distance, 21.4, 0.1);

  sheet->SelectTab(CGridSeis::kCapTab);
  rec.texts.clear();
  sheet->ClickCell(0, 2);
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  const std::string after = channels();
  EXPECT_NE(after.find("HHR"), std::string::npos) << after;
  EXPECT_NE(after.find("HHT"), std::string::npos) << after;
  EXPECT_EQ(after.find("HHN"), std::string::npos) << after;
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}
