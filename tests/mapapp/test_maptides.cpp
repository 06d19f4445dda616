// The earth-tide layer in the real map program: pick the layer in the
// tree, choose a "Run.." item and press the button, and read the table the
// sheet pane shows: the own series, the comparison with the ocean-tide
// program (our stand-in, in a folder the settings name) and the program's
// own series from "Gotic2..".
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "app/CGraphView.h"
#include "app/GridData.h"
#include "app/GridHostView.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/mech/GmapTide.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "tests/screenshot.h"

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
