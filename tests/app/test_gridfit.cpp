// The parameter sheet and its grid control: edit permissions, row layouts,
// choice parsing, durations, spin wrap, menus, clipboard, keyboard editing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "app/GridFit.h"
#include "core/DateTime.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"
#include "tests/typed_numbers.h"
using platform::RGB;

namespace {

void GridEnsureQt() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// A sheet that records what its owner would receive.
class RecordingSheet : public QZ_GridFit {
public:
  std::vector<std::pair<int, long>> helps;
  std::vector<std::tuple<int, long, std::string>> edits;
  std::vector<std::tuple<int, long, long>> notes;
  std::string lastChoice;
  void ShowHelp(int col, long row) override { helps.emplace_back(col, row); }
  void OnCellEdited(int col, long row, const char* text) override {
    edits.emplace_back(col, row, text ? text : "<null>");
  }
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override {
    if (!cancelled) OnCellEdited(col, row, text.c_str());
    return true;
  }
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override {
    QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
    notes.emplace_back(col, row, msg);
    if (msg == platform::kGridDropListSelect) lastChoice = reinterpret_cast<const char*>(param);
    return 1;
  }
};

void Key(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

std::unique_ptr<RecordingSheet> MakeSheet(int rows = 10, int cols = 5) {
  GridEnsureQt();
  auto s = std::make_unique<RecordingSheet>();
  s->CreateGrid();
  s->SetupSheet(rows, cols);
  s->resize(800, 400);
  return s;
}

TEST(GridFit, FreshSheetAllowsNoEditingAndDefaultsReplaceBadSizes) {
  auto s = MakeSheet(0, 0);
  EXPECT_EQ(s->GetNumberRows(), 20);
  EXPECT_EQ(s->GetNumberCols(), 5);
  EXPECT_EQ(s->LastCol(), 4);
  EXPECT_EQ(s->QuickGetText(2, -1), "C");
  EXPECT_EQ(s->QuickGetText(-1, 7), "7");
  EXPECT_EQ(s->GetColWidth(0), 96);
  EXPECT_EQ(s->GetColWidth(4), 480);
  for (long r = 0; r < 20; ++r) {
    EXPECT_EQ(s->GetRowEnabled(r), 1);
    for (int c = 0; c < 5; ++c) EXPECT_FALSE(s->OnEditStart(c, r));
  }
}

TEST(GridFit, EditFlagsRowsAndGrowth) {
  auto s = MakeSheet(10, 5);
  s->SetCellEditable(1, 2, 2);  // coloured like editable, never editable
  EXPECT_EQ(s->QuickGetBackColor(1, 2), RGB(136, 255, 221));
  EXPECT_FALSE(s->OnEditStart(1, 2));
  s->SetCellEditable(0, 3, 1);
  s->SetCellEditable(1, 3, 1);
  EXPECT_TRUE(s->OnEditStart(1, 3));
  s->SetRowEnabled(3, 0);
  EXPECT_FALSE(s->OnEditStart(1, 3));
  EXPECT_EQ(s->QuickGetBackColor(1, 3), RGB(136, 221, 187));
  EXPECT_EQ(s->QuickGetBackColor(0, 3), RGB(136, 255, 221));  // column 0 left alone
  EXPECT_EQ(s->GetCellEditFlag(0, 3), 1);
  s->SetRowCount(15);
  EXPECT_EQ(s->GetRowEnabled(3), 1);  // every rebuild re-enables rows
  EXPECT_TRUE(s->OnEditStart(1, 3));
  for (long r = 10; r < 15; ++r) EXPECT_EQ(s->GetCellEditFlag(1, r), 0);
  EXPECT_EQ(s->QuickGetText(-1, 14), "14");
  // Outside the sheet: ignored.
  s->SetCellEditable(9, 99, 1);
  EXPECT_EQ(s->GetCellEditFlag(9, 99), 0);
}

TEST(GridFit, ParamRowLayout) {
  auto s = MakeSheet(10, 5);
  s->SetParamRow(1, "dt", "1.5", "", "time step");
  EXPECT_EQ(s->GetCellEditFlag(1, 1), 1);
  int sc;
  long sr;
  s->GetJoinStartCell(2, 1, &sc, &sr);
  EXPECT_EQ(sc, 1);  // columns 1-2 joined
  s->GetJoinStartCell(4, 1, &sc, &sr);
  EXPECT_EQ(sc, 3);  // comment joined to the last column
  EXPECT_EQ(s->GetCellEditFlag(3, 1), 0);
  EXPECT_EQ(s->QuickGetBackColor(3, 1), RGB(238, 238, 238));
  EXPECT_EQ(s->QuickGetBackColor(0, 1), RGB(204, 255, 238));

  s->SetParamRow(2, "mode", "-", "Load..", "note");
  EXPECT_EQ(s->GetCellEditFlag(1, 2), 0);  // "-" shown, not editable
  EXPECT_EQ(s->QuickGetCellType(2, 2), platform::kGridButton);
  EXPECT_EQ(s->GetCellEditFlag(2, 2), 0);  // a button keeps its flag

  s->SetParamRow(3, "x", "1", "2", "3", "see ?=\"help.htm\"");
  EXPECT_EQ(s->QuickGetText(-1, 3), "?");
  s->SetParamRow(4, "x", "1", "see ?=\"help.htm\"", "c");
  EXPECT_EQ(s->QuickGetText(-1, 4), "4");
}

// A row cleared for new content loses its joined cells: a row that showed a
// one-value option and then shows a two-value one takes each typed value in
// its own cell.
TEST(GridFit, ClearedRowsLoseTheirJoins) {
  auto s = MakeSheet(10, 5);
  s->SetParamRow(1, "dt", "1.5", "", "one value");
  s->ClearRow(1);
  s->SetParamRow(1, "n", "3", "4", "two values");
  int sc;
  long sr;
  s->GetJoinStartCell(2, 1, &sc, &sr);
  EXPECT_EQ(sc, 2);
  s->edits.clear();
  ASSERT_TRUE(s->EditCellAsUser(2, 1, "7"));
  ASSERT_EQ(s->edits.size(), 1u);
  EXPECT_EQ(std::get<0>(s->edits[0]), 2);
  EXPECT_EQ(std::get<2>(s->edits[0]), "7");
  EXPECT_EQ(s->QuickGetText(1, 1), "3");
}

TEST(GridFit, HelpButtonsInRowHeadings) {
  auto s = MakeSheet(10, 5);
  s->ClickSideHeading(2);  // no '?': nothing
  EXPECT_TRUE(s->helps.empty());
  s->SetTitleRow(2, "Title ?=\"page.htm\"", 1, 0);
  s->ClickSideHeading(2);
  ASSERT_EQ(s->helps.size(), 1u);
  EXPECT_EQ(s->helps[0], std::make_pair(0, 2L));  // column 0 holds "?="
}

TEST(GridFit, ChoiceNumbersDurationsAndReaders) {
  struct {
    const char* text;
    int value;
  } choices[] = {{"-1:neg", -1}, {"007:x", 7}, {"4: four", 4}, {"3:Exponential", 3}, {"12:x", 12}};
  for (const auto& c : choices) EXPECT_EQ(QZ_GridFit::ParseChoiceNumber(c.text), c.value) << c.text;

  struct {
    double t;
    const char* text;
  } durations[] = {{90000, "T=1 day"}, {0.0005, "T=500.0000 us"}, {7200, "T=2.00 hou"},
                   {6.4e7, "T=2 yr"},  {1.5, "T=1.50 s"},         {0.002, "T=2.00 ms"},
                   {0, "T=0.0000 us"}, {-1, "T=-1000000.0000 us"}};
  for (const auto& d : durations) EXPECT_EQ(QZ_GridFit::DurationText("T=", d.t), d.text) << d.t;

  auto s = MakeSheet(10, 5);
  s->QuickSetText(1, 1, "D= 0.5 km");
  EXPECT_FLOAT_EQ(s->GetCellValue(1, 1, "=", true), 500.0f);
  EXPECT_FLOAT_EQ(s->GetCellValue(1, 1, "=", false), 0.5f);
  s->QuickSetText(1, 2, "2.5");
  EXPECT_FLOAT_EQ(s->GetCellValue(1, 2, "=", false), 2.5f);
  s->QuickSetText(1, 3, "abc");
  EXPECT_FLOAT_EQ(s->GetCellValue(1, 3, "=", false), 0.0f);
  s->QuickSetText(1, 4, "xy=1.5, 2.5");
  float a = 9, b = 9;
  EXPECT_EQ(s->GetCellFloat2(1, 4, a, b, false), 2);
  EXPECT_FLOAT_EQ(b, 2.5f);
  s->QuickSetText(1, 5, "v=7");
  a = 9, b = 9;
  EXPECT_EQ(s->GetCellFloat2(1, 5, a, b, false), 1);
  EXPECT_FLOAT_EQ(b, 9.0f);  // not read: unchanged
  double da = 9, db = 9;
  EXPECT_EQ(s->GetCellDouble2(1, 5, da, db, false), 1);
  EXPECT_DOUBLE_EQ(db, 0.0);  // zeroed first
  s->QuickSetText(1, 6, "2011/3/11 14:46:18.1");
  QZ_DateTime dt;
  s->GetCellDateTime(1, 6, dt);
  EXPECT_EQ(dt.year, 2011);
  EXPECT_EQ(dt.minute, 46);
  float v[6];
  EXPECT_EQ(QZ_GridFit::ParseFloats6("p=1,2,3", v[0], v[1], v[2], v[3], v[4], v[5]), 3);
  EXPECT_FLOAT_EQ(v[5], 0.0f);
}

TEST(GridFit, DropListsAndRandomDistributionRows) {
  auto s = MakeSheet(10, 5);
  const char* list = "1:Uniform\n2:Normal\n3:Exponential\n4:Fractal\n";
  s->SetDropListCellByIndex(1, 0, list, 3);
  EXPECT_EQ(s->QuickGetText(1, 0), "3:Exponential");
  EXPECT_EQ(s->GetCellChoice(1, 0), 3);
  s->ChooseFromList(1, 0, 1);
  EXPECT_EQ(s->lastChoice, "2:Normal");
  EXPECT_EQ(s->GetCellChoice(1, 0), 2);

  s->SetRandomDistributionRows(4, 0);
  EXPECT_EQ(s->QuickGetText(1, 4), "1:Uniform");
  EXPECT_EQ(s->QuickGetText(0, 5), "min, max");
  EXPECT_EQ(s->RandomFieldSpecText(4), "fun=\"uni\", min=0.000000, max=2.000000");
  s->SetRandomDistributionRows(4, 3);
  EXPECT_EQ(s->GetCellEditFlag(2, 5), 0);  // "-" shown, not editable
  s->ChooseFromList(1, 4, 3);
  s->SetRandomDistributionRows(4, 4);
  EXPECT_EQ(s->RandomFieldSpecText(4), "fun=\"fra\", hurst=0.000000");  // column 2, not 1
}

TEST(GridFit, SpinWrapsAndButtonsColour) {
  auto s = MakeSheet(10, 5);
  s->QuickSetText(1, 1, "8");
  EXPECT_EQ(s->SpinCell(1, 1, platform::kGridSpinUp, 0, 8), 0);
  EXPECT_EQ(s->SpinCell(1, 1, platform::kGridSpinDown, 0, 8), 8);
  EXPECT_EQ(s->SpinCell(1, 1, platform::kGridSpinUp, 5, 4), 8);  // max below min: no move

  s->SetButtonRow2(2, "Run", "Check..", "Show..", "buttons");
  s->ButtonPress(1, 2);
  EXPECT_EQ(s->QuickGetBackColor(1, 2), RGB(0, 0, 255));
  s->ButtonRelease(1, 2, true);
  EXPECT_EQ(s->QuickGetBackColor(1, 2), RGB(255, 238, 255));
  ASSERT_EQ(s->notes.size(), 3u);
  EXPECT_EQ(std::get<2>(s->notes[0]), platform::kGridButtonDown);
  EXPECT_EQ(std::get<2>(s->notes[1]), platform::kGridButtonUp);
  EXPECT_EQ(std::get<2>(s->notes[2]), platform::kGridButtonClick);

  s->SetCheckRow(3, "flag", "on", nullptr, "c");
  s->notes.clear();
  s->ClickCell(1, 3);
  EXPECT_EQ(s->QuickGetText(1, 3), "1");
  ASSERT_EQ(s->notes.size(), 1u);
  EXPECT_EQ(std::get<2>(s->notes[0]), platform::kGridCheckChanged);
}

TEST(GridFit, ContextMenuAndClipboard) {
  auto s = MakeSheet(10, 5);
  s->SetParamRow(1, "a", "1", "2", "c");
  s->SetParamRow(2, "b", "3", "4", "c");
  EXPECT_TRUE(s->PrepareMenu(1, 1, platform::kGridSectionCells));
  ASSERT_EQ(s->MenuItems().size(), 2u);
  EXPECT_EQ(s->MenuItems()[1].second, "Paste");
  EXPECT_TRUE(s->PrepareMenu(0, 1, platform::kGridSectionCells));
  EXPECT_EQ(s->MenuItems().size(), 1u);  // read-only: only "Copy"
  EXPECT_FALSE(s->PrepareMenu(-1, 1, platform::kGridSectionSideHeading));

  s->SelectRange(1, 1, 2, 2);
  EXPECT_EQ(s->CopySelectedText(), "1\t2\n3\t4\n");
  s->RunMenuItem(1, 1, platform::kGridSectionCells, QZ_GridFit::kMenuCopy);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1\t2\n3\t4\n");
  // Paste a block from another program: editable cells take it, the rest stay.
  QApplication::clipboard()->setText("7\t8\t9\n5\t6\t0\n");
  s->RunMenuItem(1, 1, platform::kGridSectionCells, QZ_GridFit::kMenuPaste);
  EXPECT_EQ(s->QuickGetText(1, 1), "7");
  EXPECT_EQ(s->QuickGetText(2, 2), "6");
  EXPECT_EQ(s->QuickGetText(3, 1), "c");  // the comment is read-only
  ASSERT_FALSE(s->edits.empty());
  EXPECT_EQ(std::get<2>(s->edits.back()), "<null>");
}

TEST(GridFit, KeyboardEditingAndUndo) {
  auto s = MakeSheet(10, 5);
  s->SetParamRow(1, "a", "1", "2", "c");
  s->show();
  QTableView* view = s->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  s->GotoCell(1, 1);
  view->setFocus();
  Key(view, Qt::Key_4, "4");  // typing starts the editor with the key
  ASSERT_TRUE(s->IsEditing());
  QLineEdit* editor = qobject_cast<QLineEdit*>(s->EditorWidget());
  ASSERT_NE(editor, nullptr);
  Key(editor, Qt::Key_2, "2");
  Key(editor, Qt::Key_Return);
  QApplication::processEvents();  // the view closes the editor from its event loop
  EXPECT_FALSE(s->IsEditing());
  EXPECT_EQ(s->QuickGetText(1, 1), "42");
  EXPECT_EQ(s->GetCurrentRow(), 2);  // Enter moves down
  ASSERT_FALSE(s->edits.empty());
  EXPECT_EQ(std::get<2>(s->edits.back()), "42");
  // Escape cancels.
  s->GotoCell(2, 1);
  Key(view, Qt::Key_F2);
  ASSERT_TRUE(s->IsEditing());
  editor = qobject_cast<QLineEdit*>(s->EditorWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("99");
  Key(editor, Qt::Key_Escape);
  EXPECT_EQ(s->QuickGetText(2, 1), "2");
  // Undo of the last edit.
  EXPECT_TRUE(s->UndoLastEdit());
  EXPECT_EQ(s->QuickGetText(1, 1), "1");
  // A read-only cell does not open an editor.
  s->GotoCell(0, 1);
  Key(view, Qt::Key_F2);
  EXPECT_FALSE(s->IsEditing());
}

TEST(GridFit, PrintsLargeSheetsPageByPage) {
  auto s = MakeSheet(200, 5);
  int pages = s->PrintSetup(0, 0, 4, 199, 2000, 1000);
  // 200 rows of 20 pixels under a 20-pixel heading: 49 rows per page.
  EXPECT_EQ(pages, 5);
  int narrow = s->PrintSetup(0, 0, 4, 199, 600, 1000);
  EXPECT_EQ(narrow, 10);  // the wide comment column goes on its own band
  QImage img(600, 1000, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  s->QuickSetText(0, 0, "X");
  s->PrintPage(p, 1);
  p.end();
  EXPECT_NE(img.pixel(30, 30), QColor(Qt::white).rgb());  // heading drawn
}

}  // namespace

namespace {

TEST(GridFit, LockedColumnsAndRowsStayWhileTheSheetScrolls) {
  auto s = MakeSheet(200, 12);
  s->show();
  s->resize(500, 300);
  QApplication::processEvents();
  QTableView* main = s->findChild<QTableView*>();
  ASSERT_NE(main, nullptr);
  QTableView* left = s->ViewFor(1, 50);
  QTableView* top = s->ViewFor(8, 0);
  QTableView* corner = s->ViewFor(0, 0);
  ASSERT_NE(left, main);
  ASSERT_NE(top, main);
  ASSERT_NE(corner, main);
  EXPECT_EQ(s->ViewFor(8, 50), main);
  EXPECT_TRUE(left->isVisible());
  EXPECT_EQ(left->width(), 96 + 3 * 64);  // the four locked columns
  EXPECT_EQ(corner->height(), 20);        // the locked top row
  // Scrolled to the far end, the locked cells stay where they were.
  main->verticalScrollBar()->setValue(main->verticalScrollBar()->maximum());
  main->horizontalScrollBar()->setValue(main->horizontalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_EQ(left->verticalScrollBar()->value(), main->verticalScrollBar()->value());
  EXPECT_EQ(top->horizontalScrollBar()->value(), main->horizontalScrollBar()->value());
  EXPECT_EQ(corner->visualRect(corner->model()->index(0, 0)).topLeft(), QPoint(0, 0));
  // A locked cell still edits where it is shown.
  s->SetParamRow(190, "a", "1", "2", "c");
  EXPECT_TRUE(s->EditCellAsUser(1, 190, "5"));
  EXPECT_EQ(s->QuickGetText(1, 190), "5");
}

}  // namespace

// Typed numbers on the house grid and the parameter sheet: the table of texts
// on a bare grid cell, a parameter row and a named number ("W=15"); a list
// typed into a cell that shows one number passes as typed, but a cell the
// sheet marks as one number refuses it; pasted texts pass the same check.
TEST(GridFit, TypedNumbersAreReadAsMeantOrRefused) {
  GridEnsureQt();
  platform::MessageRecorder messages;
  platform::Grid bare;
  bare.CreateGrid();
  bare.SetNumberCols(3);
  bare.SetNumberRows(3);
  bare.QuickSetText(1, 1, "0.4");
  lv_test::CheckTypedNumbers(
      bare, 1, 1, "0.4", 0.4, [&] { return bare.QuickGetNumber(1, 1); }, "cell B1", messages);

  auto s = MakeSheet();
  s->SetParamRow(2, "Depth", "0.4", "-", "-", "km below the surface");
  lv_test::CheckTypedNumbers(
      *s, 1, 2, "0.4", 0.4, [&] { return s->QuickGetNumber(1, 2); }, "\"Depth\" (cell B2)",
      messages);
  s->SetParamRow(3, "Width", "W=15", "-", "-", "plot width");
  auto afterName = [&] {
    const std::string t = s->QuickGetText(1, 3);
    return std::atof(t.substr(t.find('=') == std::string::npos ? 0 : t.find('=') + 1).c_str());
  };
  lv_test::CheckTypedNumbers(*s, 1, 3, "W=15", 15, afterName, "\"Width\"", messages);
  ASSERT_TRUE(s->EditCellAsUser(1, 3, "W=2,5"));
  EXPECT_EQ(s->QuickGetText(1, 3), "W=2.5");

  // Lists and units.
  for (auto [typed, kept] : {std::pair{"0, 10, +=1", "0, 10, +=1"},
                             {"1,2,3", "1,2,3"},
                             {"10 km", "10 km"},
                             {"1,5 day", "1.5 day"}}) {
    ASSERT_TRUE(s->EditCellAsUser(1, 2, "0.4"));
    ASSERT_TRUE(s->EditCellAsUser(1, 2, typed));
    EXPECT_EQ(s->QuickGetText(1, 2), kept) << typed;
  }
  s->SetParamRow(4, "Mu", "0.6", "-", "-", "friction");
  s->QuickSetValueKind(1, 4, platform::kGridValueNumber);
  QApplication::processEvents();
  const size_t said = messages.texts.size();
  for (const char* refused : {"1, 2", "0.6 km", "1,000"}) {
    ASSERT_TRUE(s->EditCellAsUser(1, 4, refused));
    QApplication::processEvents();
    EXPECT_EQ(s->QuickGetText(1, 4), "0.6") << refused;
  }
  EXPECT_EQ(messages.texts.size(), said + 3);
  // A list cell stays a list cell.
  s->SetParamRow(5, "Range", "0.1, 100, *=1.5", "-", "-", "from, to, factor");
  ASSERT_TRUE(s->EditCellAsUser(1, 5, "0.2, 50, *=2"));
  EXPECT_EQ(s->QuickGetText(1, 5), "0.2, 50, *=2");
  ASSERT_TRUE(s->EditCellAsUser(1, 5, "abc"));
  EXPECT_EQ(s->QuickGetText(1, 5), "abc");  // a text cell: the sheet's reader decides

  // Pasted: "0,7" is taken as 0.7, "abc" refused with one message for all.
  s->SetParamRow(6, "a, b", "1", "2", "-", "two numbers");
  const size_t before = messages.texts.size();
  EXPECT_EQ(s->PasteText(1, 6, "0,7\tabc\n"), 1);
  QApplication::processEvents();
  EXPECT_EQ(s->QuickGetText(1, 6), "0.7");
  EXPECT_EQ(s->QuickGetText(2, 6), "2");
  ASSERT_EQ(messages.texts.size(), before + 1);
  EXPECT_NE(messages.texts.back().find("\"abc\""), std::string::npos);
}
