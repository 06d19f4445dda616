// The map frame's "Sheet" and "X-Ys graph" panes, the document's result
// table and the command buttons of the layer options pane, through the real
// program on the full sample map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/CGraphView.h"
#include "app/GridData.h"
#include "app/GridHostView.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPsEq.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/StatDialog.h"

namespace {

using map_test::SampleProgram;

int TreeItemsTitled(CLayerTreeView* tree, const std::string& title) {
  int n = 0;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) n += (*it)->text(0).toStdString() == title;
  return n;
}

// The tree item of a layer whose text begins with the title (a catalogue's
// item names its time span after the title).
QTreeWidgetItem* ItemOf(CLayerTreeView* tree, const std::string& title) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0).toStdString().rfind(title, 0) == 0) return *it;
  return nullptr;
}

// The values of a grid file of our samples: the third number of each line
// after the header lines.
std::vector<double> GridFileValues(const std::string& path) {
  std::istringstream in(map_test::ReadAll(path));
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    double x, y, v;
    if (words >> x >> y >> v) values.push_back(v);
  }
  return values;
}

// A layer whose option rows are buttons of every kind; it counts what its
// commands were asked and answers with the flags it is given.
class ButtonLayer : public QZ_Gmap {
public:
  ButtonLayer() : QZ_Gmap("") {
    SetTitle("Buttons");
    auto row = [this](int i, const char* first, const char* label, const char* kind, double v,
                      double v2) {
      QZ_OptionRow& r = header.rows[i];
      r = QZ_OptionRow();
      r.first = first, r.label = label, r.kind = kind, r.value = v, r.value2 = v2;
    };
    row(0, "", "Seperate", "", 0, -2e50);
    row(1, "", "Fill", "BT:", 7, 1);                            // a table command
    row(2, "", "Make", "BT:", 8, 2);                            // a new layer
    row(3, "", "Plain", "BT:", 9, 0);                           // without the table
    row(4, "", "Quiet", "BT:", 60, 1);                          // codes 51 to 89: nothing
    row(5, "", "Map command", "BT:", 120, 0);                   // the document's
    row(6, "", "Do..", "1: list [type=1]\n2: plain\n", 2, 11);  // column 0: type from the entry
    row(7, "", "Palette", "BT:", 99, 0);                        // no palette: nothing
    row(8, "", "By row", "BT:", 40, 1);  // bit 1 of the flag word: the row is the code
    header.rows[8].type = 2;
    header.rowCount = 9;
  }
  int RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj* table) override {
    runs.push_back({code, table});
    return answer;
  }
  QZ_Gmap* CreateLayer(QZ_GeoProj*, int code) override {
    made.push_back(code);
    auto* l = new QZ_Gmap("");
    l->SetTitle("Made");
    return l;
  }
  int Step(int, int, int) override { return ++steps, 0; }
  struct Run {
    int code;
    QZ_MultiVarObj* table;
  };
  std::vector<Run> runs;
  std::vector<int> made;
  int answer = 0;
  int steps = 0;
};

}  // namespace

// A table command of the heat grid pressed in the pane: the table fills
// with the grid's values, the "Sheet" pane shows its columns and rows, the
// "X-Ys graph" pane holds it, and the right panes are laid out as "Half".
TEST(MapSheet, TableButtonShowsTheTableInSheetAndGraph) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSheetTable"));
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(tree->FindItem("Kanto heat"));
  auto* mesh = dynamic_cast<QZ_GmapMesh*>(p.doc->ActiveLayer());
  ASSERT_NE(mesh, nullptr);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), mesh);

  // The catalogue's buttons went with its rows: the grid's pane shows only
  // its own.
  QTreeWidgetItem* quakes = ItemOf(tree, "Kanto quakes");
  ASSERT_NE(quakes, nullptr);
  tree->setCurrentItem(quakes);
  ASSERT_NE(dynamic_cast<QZ_GmapPs_EQ*>(pane->ShownLayer()), nullptr);
  ASSERT_NE(pane->Button(pane->SheetRow(15), 1), nullptr);
  tree->setCurrentItem(tree->FindItem("Kanto heat"));
  ASSERT_EQ(pane->ShownLayer(), mesh);
  EXPECT_EQ(pane->Button(pane->SheetRow(15), 1), nullptr);
  QApplication::processEvents();  // the pane lays its cell widgets out
  for (QPushButton* b : pane->viewport()->findChildren<QPushButton*>()) {
    if (b->isHidden()) continue;
    const QModelIndex at = pane->indexAt(b->geometry().center());
    ASSERT_TRUE(at.isValid()) << b->text().toStdString();
    EXPECT_EQ(pane->Button(at.row(), at.column()), b) << b->text().toStdString();
  }

  // Row 18 "Do..": entry 3 lists the grid's nodes into the table.
  const int row = 18;
  ASSERT_EQ(mesh->GetOptionRow(row)->label, "Do..");
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(row), 3), 1);
  QPushButton* button = pane->Button(pane->SheetRow(row), 0);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Do..");
  QComboBox* pattern = p.app.MainFrame()->ViewPatternList();
  pattern->setCurrentIndex(2);
  p.frame->OnCmdMsg(ID_MAP_VIEW_PATTERN);
  p.frame->PaneGroup(CGmapFrame::kRightUpper)->setCurrentIndex(0);
  p.frame->PaneGroup(CGmapFrame::kRightLower)->setCurrentIndex(0);
  const QList<int> before = p.frame->RightSplitter()->sizes();
  const int total = before.value(0) + before.value(1);

  button->click();

  QZ_MultiVarObj* table = p.doc->GetTable();
  ASSERT_EQ(p.frame->GetDocTable(), table);
  // The grid's 16 nodes with their values as the file has them.
  std::vector<double> expected = GridFileValues(p.folder + "map/kanto_heat.xyz");
  ASSERT_EQ(expected.size(), 16u);
  ASSERT_EQ(table->dataRowCount, 16);
  ASSERT_EQ(table->GetColumnCount(), 2);
  std::vector<double> listed(table->GetColumns()[1], table->GetColumns()[1] + 16);
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  EXPECT_EQ(pattern->currentIndex(), 0);
  EXPECT_EQ(p.frame->RightSplitter()->sizes().value(0), total / 2);
  EXPECT_EQ(p.frame->PaneGroup(CGmapFrame::kRightUpper)->currentIndex(), 2);
  EXPECT_EQ(p.frame->PaneGroup(CGmapFrame::kRightLower)->currentIndex(), 2);
  CGridViewData* sheet = p.frame->GetSheetPane(false);
  CGraphView* graph = p.frame->GetGraphPane(0);
  ASSERT_TRUE(sheet && graph);
  EXPECT_EQ(graph->GetTable(), table);
  QZ_GridData* data = sheet->Data();
  EXPECT_EQ(data->MainTable(), table);
  EXPECT_EQ(data->GraphView(), graph);
  EXPECT_EQ(data->GetNumberCols(), 2);
  EXPECT_EQ(data->QuickGetText(0, 0), "#");
  EXPECT_EQ(data->QuickGetText(1, 0), "Temp");
  std::vector<double> shown;
  for (int r = 0; r < 16; ++r)
    shown.push_back(std::stod(data->QuickGetText(1, QZ_GridData::kHeadRows + r)));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(data->QuickGetText(1, QZ_GridData::kHeadRows + 16).empty());
}

// Each kind of button goes where its code and type send it; result flags
// rebuild the rows and start and stop the animation; a new layer gets the
// path "_new_" and is kept beside the one made before.
TEST(MapSheet, ButtonsRunTheirCommands) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSheetButtons"));
  auto* layer = new ButtonLayer();
  p.frame->AddResultObject(layer, 1);
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(tree->FindItem("Buttons"));
  ASSERT_EQ(p.doc->ActiveLayer(), layer);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), layer);
  QZ_MultiVarObj* table = p.doc->GetTable();

  struct Case {
    int row, column;
    int runCode;  // -1: the layer runs nothing
    bool withTable;
    const char* message;  // a part of the message shown, or empty
  } cases[] = {
      {1, 1, 7, true, ""},   {3, 1, 9, false, ""},
      {4, 1, -1, false, ""}, {5, 1, -1, false, "Layer command 120 of Buttons has no action"},
      {6, 0, 11, false, ""},                       // entry 2 carries no type
      {7, 1, -1, false, ""}, {8, 1, 8, true, ""},  // options start at row 0 after "Seperate"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    layer->runs.clear();
    p.rec.texts.clear();
    QPushButton* b = pane->Button(c.row, c.column);
    ASSERT_NE(b, nullptr);
    b->click();
    if (c.runCode < 0) {
      EXPECT_TRUE(layer->runs.empty());
    } else {
      ASSERT_EQ(layer->runs.size(), 1u);
      EXPECT_EQ(layer->runs[0].code, c.runCode);
      EXPECT_EQ(layer->runs[0].table, c.withTable ? table : nullptr);
    }
    if (*c.message)
      EXPECT_TRUE(p.rec.Saw(c.message));
    else
      EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.front();
  }
  EXPECT_TRUE(layer->made.empty());
  // The "Do.." entry with "[type=1]" hands the table; a value past the
  // entries stands for the last ("2: plain").
  for (const auto& [typed, withTable] : {std::pair{1, true}, std::pair{7, false}}) {
    // A value no entry has comes from the layer (a file), not the list.
    layer->GetOptionRow(6)->value = typed;
    pane->FillLayerRows();
    layer->runs.clear();
    pane->Button(6, 0)->click();
    ASSERT_EQ(layer->runs.size(), 1u) << typed;
    EXPECT_EQ(layer->runs[0].table, withTable ? table : nullptr) << typed;
  }

  // Flags: 0x8 starts the animation, whose steps go to the active layer;
  // 0x10 stops it; 0x1 builds the rows (and buttons) again.
  layer->answer = 0x8;
  pane->Button(3, 1)->click();
  ASSERT_TRUE(pane->AnimationRunning());
  const int first = pane->AnimationTimer();
  pane->OnAnimationTimer(first);
  EXPECT_EQ(layer->steps, 1);
  EXPECT_TRUE(pane->AnimationRunning()) << "armed again";
  layer->answer = 0x10;
  pane->Button(3, 1)->click();
  EXPECT_FALSE(pane->AnimationRunning());
  layer->answer = 0x1;
  QPushButton* old = pane->Button(3, 1);
  old->click();
  EXPECT_NE(pane->Button(3, 1), old);
  ASSERT_NE(pane->Button(3, 1), nullptr);

  // A new layer, twice: both are kept, with the path "_new_".
  const std::size_t maps = p.doc->Layers(CTerrovaDoc::kObjectMaps).size();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(p.doc->ActiveLayer(), layer);
    QPushButton* make = pane->Button(2, 1);
    ASSERT_NE(make, nullptr);
    make->click();
  }
  EXPECT_EQ(layer->made, (std::vector<int>{8, 8}));
  auto& list = p.doc->Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(list.size(), maps + 2);
  for (std::size_t i = maps; i < list.size(); ++i) {
    EXPECT_EQ(list[i].layer->GetTitle(), "Made");
    EXPECT_EQ(list[i].layer->GetPath(), "_new_");
  }
  EXPECT_EQ(TreeItemsTitled(tree, "Made"), 2);
}

// The catalogue's "Do.." entry 10 "Play back" reaches the frame's playback
// switch: the catalogue hides and the playback timer runs; again, it stops
// and the catalogue shows. Its "BT:" button (code 95) opens the statistics
// dialog on the catalogue's events.
TEST(MapSheet, CataloguePlaybackAndStatisticsFromThePane) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSheetPlay"));
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(tree->FindItem("Kanto heat"));
  tree->setCurrentItem(ItemOf(tree, "Kanto quakes"));
  auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(p.doc->ActiveLayer());
  ASSERT_NE(eq, nullptr);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_EQ(eq->GetOptionRow(11)->label, "Do..");
  const int doRow = pane->SheetRow(11);
  ASSERT_EQ(pane->ChooseNumber(doRow, 10), 1);
  ASSERT_NE(pane->Button(doRow, 0), nullptr);
  pane->Button(doRow, 0)->click();
  EXPECT_NE(p.frame->PlaybackTimer(), 0);
  EXPECT_FALSE(eq->IsVisible());
  pane->Button(doRow, 0)->click();
  EXPECT_EQ(p.frame->PlaybackTimer(), 0);
  EXPECT_TRUE(eq->IsVisible());

  ASSERT_EQ(eq->GetOptionRow(15)->kind, "BT:");
  ASSERT_EQ(p.frame->StatisticsDialog(), nullptr);
  QPushButton* tps = pane->Button(pane->SheetRow(15), 1);
  ASSERT_NE(tps, nullptr);
  EXPECT_EQ(tps->text().toStdString(), "TPS/Declustering/Simulation..");
  tps->click();
  auto* dlg = qobject_cast<CDlgTPS*>(p.frame->StatisticsDialog());
  ASSERT_NE(dlg, nullptr);
  // The whole map is in view: every one of the file's twelve events.
  ASSERT_EQ(eq->quakes.size(), 12u);
  EXPECT_EQ(dlg->Target()->GetRowCount(), 12);
  EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.front();
}

// The accessors' pages with the HTML pane present: the sheet at right-upper
// page 2, the section, graph and space-time panes at right-lower pages 1, 2
// and 3; activation brings the page to the front. The document's table has
// its room from the start.
TEST(MapSheet, PaneAccessorsAndTheTable) {
  SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSheetPages"));
  ASSERT_NE(p.frame->GetHtmlPane(0), nullptr);
  QTabWidget* upper = p.frame->PaneGroup(CGmapFrame::kRightUpper);
  QTabWidget* lower = p.frame->PaneGroup(CGmapFrame::kRightLower);
  EXPECT_EQ(p.frame->LowerPaneIndex(0), 1);
  EXPECT_EQ(p.frame->LowerPaneIndex(1), 2);
  EXPECT_EQ(p.frame->LowerPaneIndex(2), 3);
  EXPECT_EQ(lower->tabText(1).toStdString(), "Section");
  EXPECT_EQ(lower->tabText(3).toStdString(), "?-T");

  upper->setCurrentIndex(0);
  lower->setCurrentIndex(0);
  CGraphView* graph = p.frame->GetGraphPane(0);
  CGridViewData* sheet = p.frame->GetSheetPane(false);
  ASSERT_TRUE(graph && sheet);
  EXPECT_EQ(upper->currentIndex(), 0);
  EXPECT_EQ(lower->currentIndex(), 0);
  EXPECT_EQ(p.frame->GetGraphPane(1), graph);
  EXPECT_EQ(lower->currentIndex(), 2);
  EXPECT_EQ(lower->widget(2), graph);
  EXPECT_EQ(lower->tabText(2).toStdString(), "X-Ys graph");
  EXPECT_EQ(p.frame->GetSheetPane(true), sheet);
  EXPECT_EQ(upper->currentIndex(), 2);
  EXPECT_EQ(upper->widget(2), sheet);
  EXPECT_EQ(upper->tabText(2).toStdString(), "Sheet");

  QZ_MultiVarObj* table = p.doc->GetTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(p.frame->GetDocTable(), table);
  EXPECT_GE(table->GetColumnCapacity(), 101);
  EXPECT_GE(table->GetRowCapacity(), 8000);
  ASSERT_NE(table->child, nullptr);
  EXPECT_GE(table->child->GetColumnCapacity(), 501);
  EXPECT_GE(table->child->GetRowCapacity(), 501);
  EXPECT_EQ(table->dataRowCount, 0);
  // An empty table shows nothing and does no harm.
  p.frame->ShowTable();
  EXPECT_EQ(sheet->Data()->MainTable(), nullptr);
}
