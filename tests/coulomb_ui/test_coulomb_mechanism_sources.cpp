// Focal mechanisms and the earth tide as sources of the Coulomb frame in the
// real Lunavex shell: an NDK catalogue added on the Gmaps page and the
// model's own tide layer, both chosen as sources, add the mechanisms' fault
// patches and the solid tide to the point report (named in the report
// file); the "Tidal and CFS" row gives the events their tidal phases; the
// fault export of the row makes sources of a Coulomb project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/DateTime.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombFunctionSheet.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "platform/ui/Document.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/window_watch.h"
#include "tides/SolidTides.h"

using namespace platform;

namespace {

std::string MechSourcesText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One NDK event (five lines) with its epicentre as centroid.
std::string MechSourcesNdk(int month, int day, double lat, double lon, double depth,
                           double mantissa, int s1, int d1, int r1, int s2, int d2, int r2) {
  char l1[128], l3[128], l5[160];
  std::snprintf(l1, sizeof l1,
                "PDE  2020/%02d/%02d 03:10:20.0 %6.2f %7.2f %5.1f 5.8 5.9 TEST AREA\n", month, day,
                lat, lon, depth);
  std::snprintf(l3, sizeof l3,
                "CENTROID:      1.0 0.1 %6.2f 0.01 %7.2f 0.01 %5.1f  0.4 FREE S-00000000000000\n",
                lat, lon, depth);
  const std::string head = "V10   9.730 50 303  -0.150  5  39  -9.580 40 133 ";
  std::snprintf(l5, sizeof l5, "%s%7.3f %3d %2d %4d %3d %2d %4d\n", head.c_str(), mantissa, s1, d1,
                r1, s2, d2, r2);
  return std::string(l1) +
         "C202001150310A   B: 70  165  50 S: 90  207  50 M:  0    0   0 CMT: 1 TRIHD:  2.3\n" + l3 +
         "25  1.000 0.020 -0.500 0.020 -0.500 0.020  0.100 0.100  0.100 0.100  0.200 0.020\n" + l5;
}

class CoulombMechanismSources : public CoulombShellTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(StartShell("LunavexMechSources"));
    Shell::SetOpenHookForTests([](const std::string&) { return true; });
  }
  void TearDown() override {
    Shell::SetOpenHookForTests(nullptr);
    StopShell();
  }
  MessageRecorder messages;
  FileDialogRecorder files;
};

}  // namespace

TEST_F(CoulombMechanismSources, NdkAndTideInThePointReportTidalPhasesAndFaultExport) {
  const std::string src =
      (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "coulomb")
          .string();
  const std::string work = dir.filePath("work").toStdString();
  std::filesystem::create_directories(work);
  for (const char* n : {"strike_slip.xml", "segments.csv", "finite_fault.txt"})
    std::filesystem::copy_file(src + "/" + n, work + "/" + n);
  // A thrust (Mw 6.0) and a strike-slip event (Mw 5.4) in the sample's area.
  const std::string ndk = work + "/quakes.ndk";
  std::ofstream(ndk) << MechSourcesNdk(1, 15, 36.30, 138.30, 8.0, 1.122, 30, 60, 90, 210, 30, 90)
                     << MechSourcesNdk(2, 10, 35.75, 138.35, 6.0, 0.141, 120, 90, 180, 30, 90, 0);

  Document* d = app->OpenDocumentFile(work + "/strike_slip.xml");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  QZ_CoulombVyr* model = frame->GetModel();
  CLB_GridIn* in = frame->InputSheet();
  ASSERT_TRUE(model && in && model->GetEarth() && model->geoProj);
  const int sampleFaults = model->FaultCount();

  // "Add" on the Gmaps page.
  in->SelectTab(in->SheetOfPage(1));
  files.Answer(ndk);
  in->ChooseFromList(1, 0, 0);
  auto* layer = dynamic_cast<QZ_GmapPs_EQMT*>(in->SelectedLayer());
  ASSERT_TRUE(layer) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(layer->mechanisms.size(), 2u);
  EXPECT_NE(files.requests.back().filter.find("*.ndk"), std::string::npos);
  EXPECT_NEAR(layer->mechanisms[0]->Mw, 2.0 / 3.0 * (std::log10(1.122e25) - 16.1), 1e-6);
  const long first = in->FirstOptionRow();
  auto press = [&](int row, int item) {
    in->ChooseFromList(1, first + row, item);
    in->ClickCell(0, first + row);
  };

  // The point report near the thrust event, after both events.
  const double T = JulianDayOfDate(2020, 3, 2, 0, 0, 0, 0);
  double xy[2];
  model->geoProj->ToMapXY(138.27, 36.27, xy);
  const float x = float(xy[0]), y = float(xy[1]), z = -7500.0f;
  struct Field {
    QZ_Vector3D u;
    double e[6] = {};
  };
  auto evaluate = [&] {
    Field f;
    double stress[6], result[4];
    model->PointReport(x, y, z, &model->receiver, f.u, f.e, stress, result, T, 1, "");
    return f;
  };
  const Field base = evaluate();

  // The mechanisms as a source: each fault patch adds its Okada field.
  layer->GetOptionRow(18)->value = 1;
  layer->OnOptionChanged(18);
  const Field withPatches = evaluate();
  Field patches;
  for (std::size_t i = 0; i < 2; ++i) {
    QZ_FaultPatch p;
    layer->ContributionPatch(i, *model->geoProj, model->GetEarth()->mu, p);
    p.FieldAtReceiver(x, y, z, patches.u, patches.e, model->GetEarth(), T);
  }
  double largest = 0;
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(withPatches.e[k] - base.e[k], patches.e[k], 1e-6 * std::fabs(patches.e[k]) + 1e-13)
        << k;
    largest = std::max(largest, std::fabs(patches.e[k]));
  }
  EXPECT_GT(largest, 1e-7);  // the thrust's patch is a few kilometres away
  EXPECT_NEAR(withPatches.u.z - base.u.z, patches.u.z, 1e-6 * std::fabs(patches.u.z) + 1e-9);

  // The model's own tide layer as the second source: the solid tide adds.
  QZ_Gmap* tide = model->GetTideLayer();
  ASSERT_TRUE(tide);
  files.requests.clear();
  messages.texts.clear();
  press(17, 1);  // no tide source yet: said so, nothing computed
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("Coulomb_V layer"), std::string::npos);
  EXPECT_EQ(layer->mechanisms[0]->eventTidalPhase, -999);
  tide->GetOptionRow(18)->value = 1;
  tide->OnOptionChanged(18);
  const Field withTide = evaluate();
  double ll[2];
  model->geoProj->ToLoLaF(x, y, ll);
  QZ_SolidTides own;
  QZ_DateTime dt;
  JulianDayToDateTime(T, dt, 0);
  QZ_TideRecord r;
  own.SolidTideAt(ll[1], ll[0], z, dt, 0, r, 1);
  EXPECT_NEAR(withTide.u.z - withPatches.u.z, r.v[QZ_TideRecord::kUp], 1e-9);
  EXPECT_NEAR(withTide.e[0] - withPatches.e[0], r.v[QZ_TideRecord::kEew], 1e-12);
  EXPECT_NEAR(withTide.e[5] - withPatches.e[5], r.v[QZ_TideRecord::kExy], 1e-12);
  EXPECT_GT(std::fabs(r.v[QZ_TideRecord::kUp]), 1e-3);

  // The run sheet's point report file names both sources.
  frame->SetPickedPoint(QZ_Vector2D(138.27, 36.27), -7.5);
  const std::string report = dir.filePath("point.txt").toStdString();
  files.Answer(report);
  EXPECT_EQ(frame->RunSheet()->RunCell(0, 6), 1);
  const std::string text = MechSourcesText(report);
  EXPECT_NE(text.find("S: quakes.ndk\n"), std::string::npos) << text;
  EXPECT_NE(text.find("S: Solid tides, "), std::string::npos) << text;

  // "+Tidal phase(dCFS)" of the run row: every event gets its phase, the one
  // the engine gives for the same events, plane choice and quantity.
  std::vector<QZ_EQMT> copies;
  for (const auto& m : layer->mechanisms) copies.push_back(*m);
  press(17, 1);
  std::vector<QZ_EQMT*> list;
  for (QZ_EQMT& m : copies) list.push_back(&m);
  ASSERT_EQ(model->EventsTidalPhaseByMechanism(list, layer->timeZone, 0, 1), 1);
  for (std::size_t i = 0; i < 2; ++i) {
    const int phase = layer->mechanisms[i]->eventTidalPhase;
    EXPECT_GE(phase, -180) << i;
    EXPECT_LE(phase, 180) << i;
    EXPECT_EQ(phase, copies[i].eventTidalPhase) << i;
  }

  // "Create slip data": fault blocks that a Coulomb project takes as sources.
  const std::string faults = work + "/quake_faults.txt";
  files.Answer(faults);
  press(17, 7);
  ASSERT_FALSE(files.requests.empty());
  EXPECT_EQ(files.requests.back().title, "File for output");
  const std::string blocks = MechSourcesText(faults);
  ASSERT_NE(blocks.find("<title>2020/01/15 03:10:20, Mw"), std::string::npos) << blocks;
  std::string project = MechSourcesText(work + "/strike_slip.xml");
  const std::size_t at = project.find("  <fault>");
  ASSERT_NE(at, std::string::npos);
  project.insert(at, blocks);
  std::ofstream(work + "/with_quakes.xml") << project;
  Document* d2 = app->OpenDocumentFile(work + "/with_quakes.xml");
  ASSERT_TRUE(d2) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* frame2 = dynamic_cast<CLB_Frame*>(d2->FirstFrame());
  ASSERT_TRUE(frame2 && frame2->GetModel());
  EXPECT_EQ(frame2->GetModel()->FaultCount(), sampleFaults + 2);
}

// The tidal phases of a catalogue's events (the "run.." row of the layer,
// here the volume strain) go on the worker thread: the click answers at
// once, the status bar's read-out counts the events, Stop ends the run
// within a second with the layer as it was, and a run to its end gives
// every event the phase the engine gives for the same events directly.
TEST_F(CoulombMechanismSources, CatalogueTidalPhasesRunOffTheWindowsThreadStopAndMatchADirectRun) {
  const std::string samples =
      (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / "samples").string();
  const std::string work = dir.filePath("tides").toStdString();
  std::filesystem::create_directories(work);
  for (const char* n : {"strike_slip.xml", "segments.csv", "finite_fault.txt"})
    std::filesystem::copy_file(samples + "/coulomb/" + n, work + "/" + n);
  // 1200 events in the sample's region, a few hours apart from 2000 on.
  const std::string eqt = work + "/quakes.eqt";
  {
    std::ofstream out(eqt);
    out << "! time zone:  0.00\nyyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\n";
    const double start = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
    for (int k = 0; k < 1200; ++k) {
      int y, mo, dd, h, mi;
      float sec;
      JulianDayToDate(start + k * 0.37, y, mo, dd, h, mi, sec, 0);
      char line[160];
      std::snprintf(line, sizeof line,
                    "%d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\n", y, mo,
                    dd, h, mi, double(sec), 35.8 + 0.6 * ((k * 37) % 100) / 100.0,
                    138.05 + 0.5 * ((k * 61) % 100) / 100.0, 2.0 + (k % 15), 2.0 + (k % 30) * 0.1);
      out << line;
    }
  }

  Document* d = app->OpenDocumentFile(work + "/strike_slip.xml");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  QZ_CoulombVyr* model = frame->GetModel();
  auto* view = frame->findChild<CLB_GridFunView*>();
  CLB_GridFun* fun = view ? view->GetGrid() : nullptr;
  ASSERT_TRUE(model && fun);
  // "-2: Add EQ file" of the point-set page: the catalogue is the target.
  fun->SelectTab(1);
  files.Answer(eqt);
  fun->ChooseFromList(1, 0, 0);
  auto* layer = dynamic_cast<QZ_GmapPs_EQ*>(model->selectedLayer1);
  ASSERT_TRUE(layer) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_GT(layer->quakes.size(), 1000u);  // those in the map's region
  QZ_Gmap* tide = model->GetTideLayer();
  ASSERT_TRUE(tide);
  tide->GetOptionRow(18)->value = 1;
  tide->OnOptionChanged(18);
  // The "run.." row of the catalogue: "2: +Tidal phase(Evol)".
  const long runRow = fun->OptionStartRow() + 13;
  ASSERT_EQ(layer->GetOptionRow(13)->label, "run..");
  auto press = [&](int, int item) {
    fun->ChooseFromList(1, runRow, item);
    fun->ClickCell(0, runRow);
  };
  for (QZ_EqEvent& e : layer->quakes) e.tidalPhase = 7;
  layer->tidalFlag = 0;

  // The direct run on copies of the events.
  std::vector<QZ_EqEvent> direct = layer->quakes;
  ASSERT_EQ(model->EventsTidalPhase(direct, layer->GetTimeZone(), nullptr, 2), 1);

  // The click answers, the read-out names the run, Stop ends it.
  lv_test::WindowWatch::IdleGap();
  QElapsedTimer clock;
  clock.start();
  press(13, 2);
  lv_test::ExpectAnswersAtOnce(clock.elapsed(), "the tidal-phase click");
  ASSERT_TRUE(BackgroundJob::Running());
  lv_test::WindowWatch watch;
  std::string readout;
  watch.Run(
      600, [] { return !BackgroundJob::Running(); },
      [&] { readout = BackgroundJob::ReadoutText(); });
  ASSERT_TRUE(BackgroundJob::Running()) << "the catalogue's phases ran out in 0.6 s";
  EXPECT_NE(readout.find("Tidal phases of"), std::string::npos) << readout;
  EXPECT_NE(readout.find('%'), std::string::npos) << readout;
  watch.ExpectAnswering("tidal phases");
  clock.restart();
  BackgroundJob::Stop();
  lv_test::WindowWatch stopping;
  stopping.Run(
      5000, [] { return !BackgroundJob::Running(); }, [] {});
  EXPECT_FALSE(BackgroundJob::Running());
  EXPECT_LT(clock.elapsed(), 1000);
  stopping.ExpectAnswering("stopping the tidal phases");
  QCoreApplication::processEvents();
  for (const QZ_EqEvent& e : layer->quakes) ASSERT_EQ(e.tidalPhase, 7);
  EXPECT_EQ(layer->tidalFlag, 0);
  EXPECT_NE(main->StatusText(0).find("Stopped by the user"), std::string::npos)
      << main->StatusText(0);

  // A run to its end: the phases of the direct run.
  press(13, 2);
  ASSERT_TRUE(BackgroundJob::Wait(120000));
  ASSERT_EQ(layer->quakes.size(), direct.size());
  int phased = 0;
  for (std::size_t i = 0; i < direct.size(); ++i) {
    ASSERT_EQ(layer->quakes[i].tidalPhase, direct[i].tidalPhase) << i;
    phased += direct[i].tidalPhase != 7 && direct[i].tidalPhase != -999 ? 1 : 0;
  }
  EXPECT_GT(phased, 900);
  EXPECT_EQ(layer->tidalFlag, 1);
}
