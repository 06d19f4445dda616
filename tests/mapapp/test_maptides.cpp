// The earth-tide layer in the real map program: pick the layer in the
// tree, choose a "Run.." item and press the button, and read the table the
// sheet pane shows: the own series, the comparison with the ocean-tide
// program (our stand-in, in a folder the settings name) and the program's
// own series from "Gotic2..".
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/CGraphView.h"
#include "app/GridData.h"
#include "app/GridHostView.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "maplayers/mech/GmapTide.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "tests/screenshot.h"
#include "tests/window_answers.h"

using map_test::SampleProgram;

namespace {

// Chooses item `item` of the layer's row `row` in the pane and presses the
// row's button; the sheet pane's column titles after.
std::vector<std::string> MapTidesPress(SampleProgram& p, int row, int item) {
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  EXPECT_EQ(pane->ChooseNumber(pane->SheetRow(row), item), 1);
  QPushButton* button = pane->Button(pane->SheetRow(row), 0);
  EXPECT_NE(button, nullptr);
  if (!button) return {};
  button->click();
  QApplication::processEvents();
  std::vector<std::string> titles;
  QZ_GridData* data = p.frame->GetSheetPane(false)->Data();
  for (int c = 0; c < data->GetNumberCols(); ++c) titles.push_back(data->QuickGetText(c, 0));
  return titles;
}

}  // namespace

TEST(MapTides, RunItemsFillTheSheetWithTheTideTables) {
  SampleProgram p(true);
  QTemporaryDir lib;
  const std::string folder = lib.path().toStdString() + "/";
  std::filesystem::copy_file(LV_GOTIC2_STANDIN, folder + "libgotic2.so");
  ASSERT_TRUE(p.Open("MapTides"));
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem("Earth tides");
  ASSERT_NE(item, nullptr);
  tree->setCurrentItem(item);
  auto* tide = dynamic_cast<QZ_GmapTide*>(p.frame->GetLayerOptionsPane(false)->ShownLayer());
  ASSERT_NE(tide, nullptr);
  // Two days at the default 10 minutes.
  tide->GetOptionRow(5)->value = 2;

  // Item 0: the own series, 16 columns of 288 rows.
  std::vector<std::string> titles = MapTidesPress(p, 6, 0);
  QZ_MultiVarObj* table = p.doc->GetTable();
  ASSERT_EQ(table->dataRowCount, 288);
  ASSERT_EQ(table->GetColumnCount(), 16);
  ASSERT_EQ(titles.size(), 16u);
  EXPECT_EQ(titles[3], "ud");
  EXPECT_EQ(titles[10], "TLns");
  EXPECT_EQ(titles[14], "d(ud)/dt");
  EXPECT_EQ(titles[15], "Gv(up+)");
  CGraphView* graph = p.frame->GetGraphPane(0);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetTable(), table);
  QZ_GridData* data = p.frame->GetSheetPane(false)->Data();
  const double shownUp = std::stod(data->QuickGetText(3, QZ_GridData::kHeadRows + 10));
  EXPECT_NEAR(shownUp, table->GetColumns()[3][10], 1e-3 * std::fabs(shownUp) + 1e-3);
  EXPECT_GT(std::fabs(table->GetColumns()[3][10]) + std::fabs(table->GetColumns()[3][100]), 1);
  EXPECT_TRUE(lv_test::Screenshot("map-earth-tide-series", p.frame));

  // Item 1 without the ocean-tide program: the program asks for its folder
  // (none chosen) and says so; nothing is replaced.
  const std::size_t said = p.rec.texts.size();
  platform::FileDialogRecorder dialogs;
  dialogs.Cancel();
  MapTidesPress(p, 6, 1);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Gotic root folder");
  ASSERT_GT(p.rec.texts.size(), said);
  EXPECT_NE(p.rec.texts.back().find("ocean-tide program"), std::string::npos) << p.rec.texts.back();
  EXPECT_EQ(p.doc->GetTable()->GetColumnCount(), 16);

  // With the program in a folder the settings name: the comparison's
  // pairs, then the program's own series from "Gotic2..".
  platform::Profile::SetString("Settings", "OceanTideProgram", folder);
  titles = MapTidesPress(p, 6, 1);
  table = p.doc->GetTable();
  ASSERT_EQ(table->GetColumnCount(), 23);
  ASSERT_EQ(table->dataRowCount, 288);
  EXPECT_EQ(titles[0], "Time");
  EXPECT_EQ(titles[6], "s.UD");
  EXPECT_EQ(titles[18], "S.Eyz");
  EXPECT_EQ(titles[22], "s.Ev");
  titles = MapTidesPress(p, 11, 2);
  table = p.doc->GetTable();
  ASSERT_EQ(table->GetColumnCount(), 20);
  EXPECT_EQ(titles[12], "GV");
  EXPECT_EQ(titles[19], "TLaz");
  EXPECT_NE(table->header[0].find("using Gotic2"), std::string::npos);
  EXPECT_EQ(table->header[3], "Solid tides");
}

// The catalogue's "0: +Tidal phase(Solid vs Gotic2)" of the "Tidal and CFS"
// row: one solid-earth and one ocean-tide prediction per event, on the
// worker thread; the sheet pane then shows the table, the same numbers and
// phases as the layer's own computation made directly on a copy.
TEST(MapTides, CatalogueTidalPhasesRunOnTheWorkerAndMatchADirectRun) {
  SampleProgram p(true);
  QTemporaryDir lib;
  const std::string folder = lib.path().toStdString() + "/";
  std::filesystem::copy_file(LV_GOTIC2_STANDIN, folder + "libgotic2.so");
  platform::Profile::SetString("Settings", "OceanTideProgram", folder);
  ASSERT_TRUE(p.Open("MapTidalPhases"));
  QZ_GmapPs_EQ* eq = nullptr;
  for (int list = 0; list < CTerrovaDoc::kListCount && !eq; ++list)
    for (const QZ_MapLayer& l : p.doc->Layers(list))
      if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
  ASSERT_NE(eq, nullptr);
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem(eq->GetTitle());
  ASSERT_NE(item, nullptr) << eq->GetTitle();
  tree->setCurrentItem(item);
  ASSERT_EQ(p.frame->GetLayerOptionsPane(false)->ShownLayer(), eq);
  ASSERT_GE(eq->quakes.size(), 10u);
  QZ_GmapPs_EQ copy("copy.eqt", "copy");
  copy.quakes = eq->quakes;
  copy.timeZone = eq->timeZone;
  QZ_MultiVarObj direct;
  ASSERT_EQ(copy.TidalPhases(nullptr, &direct), 1);
  ASSERT_GE(direct.columnCount, 3);

  std::vector<std::string> titles = MapTidesPress(p, 13, 0);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  QApplication::processEvents();
  QZ_MultiVarObj* table = p.doc->GetLayerTable();
  ASSERT_EQ(table->header[0], "Tidal phase(UD), Solid vs Gotic2");
  ASSERT_EQ(table->columnCount, direct.columnCount);
  ASSERT_EQ(table->dataRowCount, direct.dataRowCount);
  for (int c = 0; c < direct.columnCount; ++c)
    for (int r = 0; r < direct.dataRowCount; ++r)
      ASSERT_EQ(table->GetColumns()[c][r], direct.GetColumns()[c][r]) << c << " " << r;
  for (std::size_t i = 0; i < eq->quakes.size(); ++i)
    EXPECT_EQ(eq->quakes[i].tidalPhase, copy.quakes[i].tidalPhase) << i;
  EXPECT_EQ(eq->tidalFlag, 1);
  QZ_GridData* data = p.frame->GetSheetPane(false)->Data();
  EXPECT_EQ(data->QuickGetText(2, 0), "T.Pha(S)");
}

namespace {

// Enough events for a run of a few seconds.
constexpr int kMapTidesMechanisms = 20000;

// `n` thrusts of the Kanto map's box (139.1-140.9 E, 35.1-36.9 N), one every
// three hours and forty minutes from 2020-01-01, as NDK text.
std::string MapTidesNdk(int n) {
  std::string text;
  char line[200];
  for (int i = 0; i < n; ++i) {
    const int minutes = i * 220;
    const int day = 1 + minutes / 1440 % 28, month = 1 + minutes / (1440 * 28) % 12;
    const int year = 2020 + minutes / (1440 * 28 * 12);
    const int hour = minutes / 60 % 24, minute = minutes % 60;
    const double lat = 35.1 + 0.0173 * (i % 100), lon = 139.1 + 0.0179 * (i / 100 % 100);
    std::snprintf(line, sizeof line,
                  "PDE  %04d/%02d/%02d %02d:%02d:20.0 %6.2f %7.2f  30.0 5.8 5.9 KANTO, JAPAN\n",
                  year, month, day, hour, minute, lat, lon);
    text += line;
    std::snprintf(line, sizeof line,
                  "C%04d%02d%02d%02d%02dA   B: 70  165  50 S: 90  207  50 M:  0    0   0 CMT: 1 "
                  "TRIHD:  2.3\n",
                  year, month, day, hour, minute);
    text += line;
    std::snprintf(line, sizeof line,
                  "CENTROID:      1.0 0.1 %6.2f 0.01 %7.2f 0.01  30.0  0.4 FREE S-00000000000000\n",
                  lat, lon);
    text += line;
    text +=
        "25  1.000 0.020 -0.500 0.020 -0.500 0.020  0.100 0.100  0.100 0.100  0.200 0.020\n"
        "V10   9.730 50 303  -0.150  5  39  -9.580 40 133   1.122  30 60   90 210 30   90\n";
  }
  return text;
}

}  // namespace

// The mechanism layer's own "0: +Tidal phase(Uud)" of its "run.." row: the
// click answers at once, the read-out shows while one solid-earth and one
// ocean-tide prediction per event run on the worker thread, and the sheet
// pane then shows the same table and the events the same phases as the
// layer's own computation made directly on a copy. Run again and stopped,
// it ends within a second and leaves the phases and the table as they were.
TEST(MapTides, MechanismTidalPhasesRunOnTheWorkerStopAndMatchADirectRun) {
  SampleProgram p;
  QTemporaryDir lib;
  const std::string folder = lib.path().toStdString() + "/";
  std::filesystem::copy_file(LV_GOTIC2_STANDIN, folder + "libgotic2.so");
  platform::Profile::SetString("Settings", "OceanTideProgram", folder);
  ASSERT_TRUE(p.Open("MapMechTidalPhases"));
  const std::string ndk = p.folder + "kanto_thrusts.ndk";
  std::ofstream(ndk) << MapTidesNdk(kMapTidesMechanisms);
  ASSERT_EQ(p.frame->AddFiles({ndk}), 1) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  QApplication::processEvents();
  QZ_GmapPs_EQMT* layer = nullptr;
  for (int list = 0; list < CTerrovaDoc::kListCount && !layer; ++list)
    for (const QZ_MapLayer& l : p.doc->Layers(list))
      if (auto* m = dynamic_cast<QZ_GmapPs_EQMT*>(l.layer.get())) layer = m;
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(int(layer->mechanisms.size()), kMapTidesMechanisms);
  ASSERT_EQ(layer->quakes.size(), layer->mechanisms.size());
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it && !item; ++it)
    if (tree->LayerOf(*it) == layer) item = *it;
  ASSERT_NE(item, nullptr) << layer->GetTitle();
  tree->setCurrentItem(item);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), layer);
  QZ_GmapPs_EQ copy("copy.eqt", "copy");
  copy.quakes = layer->quakes;
  copy.timeZone = layer->timeZone;
  QZ_MultiVarObj direct;
  ASSERT_EQ(copy.TidalPhases(nullptr, &direct), 1);
  ASSERT_GE(direct.columnCount, 3);

  auto* main = p.app.MainFrame();
  auto* readout = main->findChild<QLabel*>(QStringLiteral("JobProgress"));
  auto* stop = main->findChild<QPushButton*>(QStringLiteral("JobStop"));
  ASSERT_TRUE(readout && stop);
  // Its 20 000 beach balls are not drawn: the test times the tides, not the
  // drawing of the map.
  tree->SetShown(item, false);
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  // Clicks the row and watches the window for up to `forMs` (or until the
  // job ends): how long the click held it, the longest timer gap after and
  // whether the read-out named the run.
  struct Watch {
    qint64 clickMs = 0, longestGap = 0;
    bool sawReadout = false;
  };
  auto press = [&](int forMs) {
    Watch w;
    EXPECT_EQ(pane->ChooseNumber(pane->SheetRow(17), 0), 1);
    QPushButton* button = pane->Button(pane->SheetRow(17), 0);
    EXPECT_NE(button, nullptr);
    if (!button) return w;
    QElapsedTimer clock;
    clock.start();
    button->click();
    w.clickMs = clock.elapsed();
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer since;
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
      w.longestGap = std::max(w.longestGap, since.restart());
      w.sawReadout = w.sawReadout || (readout->isVisible() &&
                                      readout->text().contains(QStringLiteral("Tidal phases")));
    });
    tick.start();
    clock.restart();
    while (clock.elapsed() < forMs && platform::BackgroundJob::Running())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return w;
  };
  WindowAnswerLineMs();  // the idle control timer, measured before
  Watch first = press(600);
  EXPECT_WINDOW_ANSWERS(first.clickMs);
  EXPECT_WINDOW_ANSWERS(first.longestGap);
  ASSERT_TRUE(platform::BackgroundJob::Running()) << "the run ended within 0.6 s";
  EXPECT_TRUE(first.sawReadout) << readout->text().toStdString();
  ASSERT_TRUE(platform::BackgroundJob::Wait(120000));
  QApplication::processEvents();
  QZ_MultiVarObj* table = p.doc->GetLayerTable();
  ASSERT_EQ(table->header[0], "Tidal phase(UD), Solid vs Gotic2");
  ASSERT_EQ(table->columnCount, direct.columnCount);
  ASSERT_EQ(table->dataRowCount, direct.dataRowCount);
  for (int c = 0; c < direct.columnCount; ++c)
    for (int r = 0; r < direct.dataRowCount; ++r)
      ASSERT_EQ(table->GetColumns()[c][r], direct.GetColumns()[c][r]) << c << " " << r;
  for (std::size_t i = 0; i < layer->quakes.size(); ++i) {
    ASSERT_EQ(layer->quakes[i].tidalPhase, copy.quakes[i].tidalPhase) << i;
    ASSERT_EQ(layer->mechanisms[i]->eventTidalPhase, copy.quakes[i].tidalPhase) << i;
  }
  EXPECT_EQ(layer->tidalFlag, 1);
  QZ_GridData* data = p.frame->GetSheetPane(false)->Data();
  EXPECT_EQ(data->QuickGetText(2, 0), "T.Pha(S)");

  // Again (the question answered Yes), then Stop: the run ends within a
  // second, and the layer and the table keep the first run's numbers.
  layer->mechanisms[0]->eventTidalPhase = 77;
  layer->quakes[0].tidalPhase = 77;
  const double firstUp = table->GetColumns()[1][0];
  p.rec.Answer(platform::IDYES);
  Watch again = press(600);
  EXPECT_TRUE(p.rec.Saw("Are you sure to replace the old tidal phase data?"));
  EXPECT_WINDOW_ANSWERS(again.clickMs);
  ASSERT_TRUE(platform::BackgroundJob::Running()) << "the run ended within 0.6 s";
  QElapsedTimer clock;
  clock.start();
  stop->click();
  ASSERT_TRUE(platform::BackgroundJob::Wait(5000));
  EXPECT_LT(clock.elapsed(), 1000) << "Stop took too long";
  QApplication::processEvents();
  EXPECT_EQ(layer->quakes[0].tidalPhase, 77);
  EXPECT_EQ(layer->mechanisms[0]->eventTidalPhase, 77);
  EXPECT_EQ(p.doc->GetLayerTable()->GetColumns()[1][0], firstUp);
}
