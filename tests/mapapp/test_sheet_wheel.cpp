// A wheel turned over a sheet scrolls it and changes nothing, whichever
// sheet kind it is and whatever stands under the pointer: the layer options
// pane with its drop-down lists (samples/location/cluster.gmp, "Cluster
// phases", row 13) and a sheet of the shared grid with a drop-down whose list
// was opened and closed again ("Working Sheet..", page "Relocation"). Nor
// does the focus leaving that drop-down change the cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <string>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgEqPhase.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "maplayers/Gmap.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "tests/desk_input.h"

namespace {

// A wheel turn over the middle of `w` as the window delivers it: to the
// widget under the pointer, through the application (and its filters).
void TurnWheelOver(QWidget* w, int notches) {
  QWidget* top = w->window();
  const QPoint inTop = w->mapTo(top, w->rect().center());
  QWidget* under = top->childAt(inTop);
  ASSERT_NE(under, nullptr);
  const QPointF local = under->mapFrom(top, inTop);
  QWheelEvent e(local, QPointF(top->mapToGlobal(inTop)), QPoint(), QPoint(0, -120 * notches),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(under, &e);
  lv_test::Settle(50);
}

}  // namespace

TEST(SheetWheel, ScrollsEverySheetKindAndChangesNoValue) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  for (const char* n : {"cluster.gmp", "cluster.pha", "station.dat"})
    map_test::WriteAll(folder + n, map_test::ReadAll(std::string(LV_SAMPLES) + "/location/" + n));
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "cluster.gmp"}, folder,
                               "Lunavex_MapWheel" + std::to_string(getpid())));
  CMapMainFrame* main = app.MainFrame();
  auto* doc = dynamic_cast<CTerrovaDoc*>(main->ActiveDocument());
  auto* frame = dynamic_cast<CGmapFrame*>(main->ActiveChild());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(frame, nullptr);
  // A short window: the options sheet holds more rows than it shows.
  main->resize(1000, 560);
  main->show();
  ASSERT_TRUE(lv_test::WaitFor([&] { return QApplication::activeWindow() == main; }, 3000));
  QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
  ASSERT_NE(events, nullptr);
  CLayerTreeView* tree = frame->LayerTree();
  tree->setCurrentItem(tree->FindItem(events->GetTitle()));
  lv_test::Settle(200);
  CMapLayerOptView* options = frame->GetLayerOptionsPane(true);
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(options->ShownLayer(), events);
  lv_test::Settle(200);
  doc->SetModifiedFlag(false);

  // The options pane: each closed drop-down list in turn under the pointer.
  QScrollBar* bar = options->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the sheet must be able to scroll";
  int lists = 0;
  for (int row = 0; row < options->rowCount(); ++row) {
    QComboBox* box = options->Choice(row);
    if (!box) continue;
    SCOPED_TRACE("row " + std::to_string(row));
    ++lists;
    options->scrollToItem(options->item(row, 0));
    lv_test::Settle(50);
    const int k = row - options->FirstOptionRow();
    const bool optionRow = k >= 0 && k < events->GetOptionRowCount();
    const double stored = optionRow ? events->GetOptionRow(k)->value : 0;
    const int shown = box->currentIndex();
    const int before = bar->value();
    const int notches = before < bar->maximum() ? 1 : -1;
    TurnWheelOver(box, notches);
    EXPECT_EQ(box->currentIndex(), shown) << "the list's choice stays";
    if (optionRow) EXPECT_EQ(events->GetOptionRow(k)->value, stored) << "the layer's value stays";
    EXPECT_NE(bar->value(), before) << "the sheet scrolls";
    EXPECT_FALSE(box->hasFocus()) << "a wheel gives no focus";
    EXPECT_FALSE(doc->IsModified());
  }
  EXPECT_GE(lists, 2) << "the sample's layer shows its drop-down lists";
  ASSERT_NE(options->Choice(13), nullptr) << "row 13 of the issue's steps is a list";

  // A sheet of the shared grid: "Working Sheet..", page "Relocation".
  ASSERT_EQ(options->PressButton(18, 1), 1);
  auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
  ASSERT_NE(dialog, nullptr);
  dialog->resize(600, 300);
  dialog->show();
  lv_test::Settle(200);
  QZ_GridEQphase* sheet = dialog->Sheet();
  sheet->SelectTab(1);
  lv_test::Settle(100);
  const long row = 25;
  const std::string text = sheet->QuickGetText(1, row);
  ASSERT_FALSE(text.empty());
  // The drop-down opened and closed again without a choice.
  sheet->ClickCell(1, row);
  lv_test::Settle(100);
  auto* combo = qobject_cast<QComboBox*>(sheet->EditorWidget());
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->count(), 2);
  combo->hidePopup();
  lv_test::Settle(50);
  QTableView* table = sheet->ViewFor(1, row);
  QScrollBar* gridBar = table->verticalScrollBar();
  ASSERT_GT(gridBar->maximum(), 0) << "the sheet must be able to scroll";
  const int before = gridBar->value();
  const int chosen = combo->currentIndex();
  TurnWheelOver(combo, before < gridBar->maximum() ? 1 : -1);
  EXPECT_NE(gridBar->value(), before) << "the sheet scrolls";
  if (sheet->EditorWidget() == combo) EXPECT_EQ(combo->currentIndex(), chosen);
  EXPECT_EQ(sheet->QuickGetText(1, row), text) << "the cell keeps its choice";
  // The focus leaving the list changes nothing either.
  options->setFocus();
  lv_test::Settle(100);
  EXPECT_EQ(sheet->QuickGetText(1, row), text);
  EXPECT_FALSE(doc->IsModified());
  dialog->hide();

  // A choice, a box and a button clicked as the user does: the sheet stays
  // where the user had it across, never jumping to the hint column.
  options->horizontalScrollBar()->setValue(0);
  lv_test::Settle(50);
  ASSERT_GT(options->horizontalScrollBar()->maximum(), 0)
      << "the sheet must be wider than its pane";
  int checked = 0;
  for (int r = 0; r < options->rowCount() && checked < 3; ++r) {
    QWidget* w = options->Choice(r)  ? static_cast<QWidget*>(options->Choice(r))
                 : options->Check(r) ? static_cast<QWidget*>(options->Check(r))
                                     : nullptr;
    if (!w || r == options->DoRow()) continue;
    SCOPED_TRACE("row " + std::to_string(r));
    options->scrollToItem(options->item(r, 0));
    options->horizontalScrollBar()->setValue(0);
    lv_test::Settle(50);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      lv_test::UserClick(box);
      ASSERT_TRUE(lv_test::WaitFor([&] { return box->view()->isVisible(); }, 2000));
      const int pick = box->currentIndex() == 0 ? 1 : 0;
      QAbstractItemView* list = box->view();
      lv_test::UserClick(list->viewport(),
                         list->visualRect(list->model()->index(pick, 0)).center());
    } else {
      lv_test::UserClick(w);
    }
    lv_test::Settle(200);
    EXPECT_EQ(options->horizontalScrollBar()->value(), 0) << "the sheet stays across";
    ++checked;
  }
  EXPECT_GE(checked, 2);
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}
