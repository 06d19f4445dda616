// The data sheet over a result table: limits, axis roles by heading clicks,
// edits, log scale, normalisation, histograms, row deletion, PSDATA save and
// load, and the table file opened in the running program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/MessageRecorder.h"
#include "tests/typed_numbers.h"
#include "app/CGraphView.h"
#include "app/GridData.h"
#include "app/GridHostView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"

namespace {

// Creates the one QApplication that the tests here share. Qt keeps references to argc and argv for
// the life of the application object, so both are static, as is the name buffer behind argv. An
// application that already exists is reused, because Qt allows only one per process.
void DataEnsureQt() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// A table of `cols` columns and `rows` samples; column c holds f(c, i).
void FillTable(QZ_MultiVarObj& t, int cols, int rows, double (*f)(int, int)) {
  t.Allocate(cols, rows);
  std::vector<std::vector<double>> data(static_cast<size_t>(cols),
                                        std::vector<double>(static_cast<size_t>(rows)));
  // These pointers stay valid because `data` got its full size above and neither it nor its
  // columns grow afterwards.
  std::vector<double*> ptrs;
  std::vector<std::string> names;
  std::vector<const char*> np;
  for (int c = 0; c < cols; ++c) {
    for (int i = 0; i < rows; ++i) data[size_t(c)][size_t(i)] = f(c, i);
    ptrs.push_back(data[size_t(c)].data());
    names.push_back("c" + std::to_string(c));
  }
  // The name pointers are taken in a second loop, once `names` is complete. Growth of that vector
  // can move its strings, and a c_str() taken earlier would then dangle.
  for (auto& n : names) np.push_back(n.c_str());
  t.SetColumns(ptrs.data(), cols, rows, np.data(), nullptr);
  // Clears the axis roles, so that each test starts without an X or Y column and sets the roles it
  // needs.
  for (int c = 0; c < cols; ++c) t.GetColumnVar(c)->plotXY = 0;
}

// Lets a value tell its own cell: 2004 is column 2, sample 4. This is unambiguous while a table
// has at most 1000 rows.
double Linear(int c, int i) { return c * 1000.0 + i; }

struct DataSheet {
  DataSheet() { sheet.CreateGrid(); }
  // Members are initialised in the order of declaration, so this one must stay above `sheet`. The
  // comma expression is there only to run the call inside an initialiser.
  int qt = (DataEnsureQt(), 0);  // the application before the first widget
  QZ_GridData sheet;
};

TEST(DataSheet, ShowsAtMostAThousandSamplesAndAHundredColumns) {
  DataSheet d;
  QZ_MultiVarObj t;
  FillTable(t, 120, 1500, Linear);
  d.sheet.SetTable(&t, nullptr);
  EXPECT_EQ(d.sheet.GetNumberCols(), 100);
  // Of the 1500 samples 1000 are shown, and the sheet has ten rows more than that. Rows 0 to 3
  // hold name, unit, minimum and maximum, so sample i stands in row 4 + i.
  EXPECT_EQ(d.sheet.GetNumberRows(), 1010);
  EXPECT_EQ(d.sheet.QuickGetText(3, 0), "c3");
  EXPECT_EQ(d.sheet.QuickGetText(-1, 2), "min");
  EXPECT_DOUBLE_EQ(d.sheet.QuickGetNumber(2, 4 + 999), 2999.0);
  EXPECT_EQ(d.sheet.QuickGetText(2, 4 + 1000), "");

  // Without samples the sheet still has 50 rows, and the column names still appear in row 0.
  QZ_MultiVarObj empty;
  FillTable(empty, 3, 0, Linear);
  d.sheet.SetTable(&empty, nullptr);
  EXPECT_EQ(d.sheet.GetNumberRows(), 50);
  EXPECT_EQ(d.sheet.QuickGetText(1, 0), "c1");
}

TEST(DataSheet, HeadingClicksCycleAxisRolesAndEditsApply) {
  DataSheet d;
  QZ_MultiVarObj t;
  FillTable(t, 4, 20, Linear);
  d.sheet.SetTable(&t, nullptr);
  // The first column clicked becomes X. The next one, clicked while an X exists, becomes Y. A
  // click on a column that has a role takes the role away, and its heading shows the column number
  // again.
  d.sheet.ClickTopHeading(2);
  EXPECT_EQ(t.GetColumnVar(2)->plotXY, 1);
  EXPECT_EQ(d.sheet.QuickGetText(2, -1), "X:1");
  d.sheet.ClickTopHeading(0);
  EXPECT_EQ(t.GetColumnVar(0)->plotXY, 2);
  EXPECT_EQ(d.sheet.QuickGetText(0, -1), "Y:1");
  d.sheet.ClickTopHeading(2);
  EXPECT_EQ(t.GetColumnVar(2)->plotXY, 0);
  EXPECT_EQ(d.sheet.QuickGetText(2, -1), "2");

  EXPECT_TRUE(d.sheet.EditCellAsUser(1, 0, "depth"));
  EXPECT_EQ(t.GetColumnVar(1)->name, "depth");
  EXPECT_TRUE(d.sheet.EditCellAsUser(1, 4 + 3, "42.5"));
  EXPECT_DOUBLE_EQ(t.Column(1)[3], 42.5);
  // Read after the sample edit, so that a limit moved by that edit is not blamed on the refused
  // text. EditCellAsUser returns true for refused text too, so only the stored value shows the
  // refusal.
  const double before = t.GetColumnVar(1)->vmin;
  EXPECT_TRUE(d.sheet.EditCellAsUser(1, 2, "abc"));  // not a number: range unchanged
  EXPECT_DOUBLE_EQ(t.GetColumnVar(1)->vmin, before);
  EXPECT_TRUE(d.sheet.EditCellAsUser(1, 3, "7.5"));
  EXPECT_DOUBLE_EQ(t.GetColumnVar(1)->vmax, 7.5);
}

TEST(DataSheet, LogScaleNormalisationAndRowDeletion) {
  DataSheet d;
  QZ_MultiVarObj t;
  FillTable(t, 2, 10, [](int c, int i) { return c == 0 ? double(i) : double(i * i); });
  d.sheet.SetTable(&t, nullptr);
  QZ_Var1D* v = t.GetColumnVar(1);
  // A minimum of 0 has no logarithm, so switching to log scale has to raise it.
  v->vmin = 0;
  v->vmax = 250;
  d.sheet.RunMenuItem(1, -1, platform::kGridSectionTopHeading, 1031);
  EXPECT_EQ(v->logMode, 1);
  EXPECT_NEAR(v->vmin, 0.01, 1e-12);
  // The second run switches the log scale off but does not bring back the old minimum of 0.
  d.sheet.RunMenuItem(1, -1, platform::kGridSectionTopHeading, 1031);
  EXPECT_EQ(v->logMode, 0);
  EXPECT_NEAR(v->vmin, 0.01, 1e-12);

  platform::MessageRecorder messages;
  d.sheet.RunMenuItem(1, 4 + 2, platform::kGridSectionCells, 1008);  // reference: sample 2
  // One sample past the reference is refused with a message, and the sample keeps its 9.
  d.sheet.RunMenuItem(1, 4 + 3, platform::kGridSectionCells, 1009);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Do Normalization-0 at 1st!");
  EXPECT_DOUBLE_EQ(t.Column(1)[3], 9.0);
  // Samples 2 to 4 are scaled by (v - 4) / (16 - 4), the first going to 0 and the last to 1, so 9
  // becomes 5/12.
  d.sheet.RunMenuItem(1, 4 + 4, platform::kGridSectionCells, 1009);  // 4, 9, 16 -> 0, 5/12, 1
  EXPECT_DOUBLE_EQ(t.Column(1)[2], 0.0);
  EXPECT_DOUBLE_EQ(t.Column(1)[3], 5.0 / 12.0);
  EXPECT_DOUBLE_EQ(t.Column(1)[4], 1.0);

  d.sheet.RunMenuItem(0, 2, platform::kGridSectionCells, 1007);  // the "min" row: nothing
  EXPECT_EQ(t.GetColumnVar(0)->count, 10);
  // Deleting sample 0 moves the later ones up: the old sample 1 is now first in the table and in
  // sheet row 4.
  d.sheet.RunMenuItem(0, 4 + 0, platform::kGridSectionCells, 1007);
  EXPECT_EQ(t.GetColumnVar(0)->count, 9);
  EXPECT_DOUBLE_EQ(t.Column(0)[0], 1.0);
  EXPECT_DOUBLE_EQ(d.sheet.QuickGetNumber(0, 4), 1.0);
}

TEST(DataSheet, HistogramsOfAnglesArePolarWithoutFits) {
  DataSheet d;
  QZ_MultiVarObj t;
  FillTable(t, 2, 200, [](int c, int i) { return c == 0 ? double(i) : (i * 37) % 360; });
  d.sheet.SetTable(&t, nullptr);
  QZ_Var1D* v = t.GetColumnVar(1);
  // The column's limits decide the chart style, not its samples. The same data give style 1 with
  // limits 0 to 360 and style 0 once the maximum is 359.
  v->vmin = 0;
  v->vmax = 360;
  d.sheet.RunMenuItem(1, -1, platform::kGridSectionTopHeading, 1101);
  ASSERT_TRUE(t.child);
  EXPECT_EQ(t.child->chartStyle, 1);
  EXPECT_EQ(d.sheet.ChildTable(), t.child.get());
  v->vmax = 359;
  d.sheet.RunMenuItem(1, -1, platform::kGridSectionTopHeading, 1101);
  EXPECT_EQ(t.child->chartStyle, 0);
}

TEST(DataSheet, SavesAndLoadsPsDataThroughDialogsAndReportsFailures) {
  DataSheet d;
  QTemporaryDir dir;
  QZ_MultiVarObj t;
  FillTable(t, 3, 5, Linear);
  d.sheet.SetTable(&t, nullptr);
  platform::FileDialogRecorder dialogs;
  platform::MessageRecorder messages;
  std::string path = dir.path().toStdString() + "/out.ps0";
  // The recorder stands in for the file dialog, so the path has to be queued before the menu
  // command that asks for it.
  dialogs.Answer(path);
  d.sheet.RunMenuItem(-1, -1, platform::kGridSectionCorner, 2022);
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "PSDATA02");
  ASSERT_FALSE(dialogs.requests.empty());
  EXPECT_EQ(dialogs.requests.back().kind, platform::FileDialogRequest::Save);
  // Saving over an existing file asks first; "No" leaves it as it was.
  dialogs.Answer(path);
  messages.Answer(platform::IDNO);
  // Marks the table in memory. Without a changed name, a file written again would look the same as
  // one left alone.
  t.GetColumnVar(0)->name = "changed";
  d.sheet.RunMenuItem(-1, -1, platform::kGridSectionCorner, 2022);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("already exists"), std::string::npos);
  std::ifstream again(path);
  std::string all((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(all.find("changed"), std::string::npos);

  QZ_MultiVarObj back;
  // Starts with a single cell, so the three columns found after loading can only come from the
  // file.
  FillTable(back, 1, 1, Linear);
  d.sheet.SetTable(&back, nullptr);
  dialogs.Answer(path);
  d.sheet.RunMenuItem(-1, -1, platform::kGridSectionCorner, 2023);
  EXPECT_EQ(back.GetColumnCount(), 3);
  EXPECT_EQ(d.sheet.GetNumberCols(), 3);
  EXPECT_DOUBLE_EQ(d.sheet.QuickGetNumber(2, 4 + 4), 2004.0);

  dialogs.Answer("/nonexistent-folder-lv/x.ps0");
  d.sheet.RunMenuItem(-1, -1, platform::kGridSectionCorner, 2022);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("Cannot write"), std::string::npos);
}

TEST(DataSheet, LargeChildTableOpensQuickly) {
  DataSheet d;
  QZ_MultiVarObj t;
  FillTable(t, 2, 10, Linear);
  d.sheet.SetTable(&t, nullptr);
  QZ_MultiVarObj big;
  FillTable(big, 20, 100000, Linear);
  QElapsedTimer timer;
  // Only the handing over of the two million samples is timed, not the filling of the table.
  timer.start();
  d.sheet.SetChildTable(&big);
  qint64 ms = timer.elapsed();
  d.sheet.SetSheetNumber(1);
  // The child sheet is not cut at a thousand samples: it has all 100000 and the ten extra rows.
  EXPECT_EQ(d.sheet.GetNumberRows(), 100010);
  EXPECT_DOUBLE_EQ(d.sheet.QuickGetNumber(19, 4 + 99999), 19000.0 + 99999.0);
  RecordProperty("open_ms", int(ms));
  EXPECT_LT(ms, 10000);  // measured figure in the note; the bound only catches a collapse
}

}  // namespace

namespace {

// The program opens a result table file: the formation type shows it in its
// "Data" sheet and draws it in its "X-Ys graph".
TEST(DataSheetInProgram, APsDataFileOpensInTheDataSheetWithItsGraph) {
  DataEnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  {
    // The table lives only in this block. What the program shows later, axis roles included,
    // therefore comes from the file.
    QZ_MultiVarObj t;
    FillTable(t, 2, 30, [](int c, int i) { return c == 0 ? double(i) : std::sin(i * 0.3); });
    t.GetColumnVar(0)->plotXY = 1;
    t.GetColumnVar(1)->plotXY = 2;
    ASSERT_EQ(t.SavePSData((dir.path() + "/wave.ps0").toStdString().c_str()), 1);
  }
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  // The process id keeps the title apart from that of another test run on the same machine.
  frame->SetHandOverTitle("LunavexDataTest" + std::to_string(::getpid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());

  platform::Document* d = app->OpenDocumentFile((dir.path() + "/wave.ps0").toStdString());
  ASSERT_TRUE(d);
  // Behind the sheet the module document holds the formation mesh of the
  // point file (a default cube without a ".par" domain file).
  ASSERT_TRUE(dynamic_cast<QZ_Doc*>(d));
  ASSERT_TRUE(dynamic_cast<QZ_Doc*>(d)->GetModel());
  EXPECT_TRUE(dynamic_cast<QZ_Doc*>(d)->GetProjection());
  auto* f = dynamic_cast<QZ_Frame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  CGridViewData* data = f->GetDataPane(0);
  CGraphView* graph = f->GetGraphPane(0);
  ASSERT_TRUE(data && graph);
  QZ_GridData* sheet = data->Data();
  EXPECT_EQ(sheet->GetNumberCols(), 2);
  EXPECT_EQ(sheet->QuickGetText(0, -1), "X:1");
  EXPECT_EQ(sheet->QuickGetText(1, -1), "Y:1");
  // Sample 5 is sin(5 * 0.3) = sin(1.5). The tolerance allows for the rounding of the cell's text.
  EXPECT_NEAR(std::stod(sheet->QuickGetText(1, 4 + 5)), std::sin(1.5), 1e-4);
  // Compares pointers: graph and frame must share one table object, not hold equal copies.
  EXPECT_EQ(graph->GetTable(), f->GetDocTable());
  // The graph draws the curve: the picture is not blank.
  graph->resize(600, 400);
  // grab() renders the widget into a pixmap without needing it on the screen. Every second pixel
  // in both directions is enough to find the curve.
  QImage img = graph->grab().toImage();
  int dark = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (qGray(img.pixel(x, y)) < 128) ++dark;
  EXPECT_GT(dark, 50);

  // A formation file that is not a table leaves the data sheet and the
  // graph without a table.
  std::ofstream(dir.path().toStdString() + "/m.fqf") << "title=\"x\"\n";
  // The temporary stream above ends with its statement, so the file is flushed and closed before
  // it is opened here.
  platform::Document* m = app->OpenDocumentFile((dir.path() + "/m.fqf").toStdString());
  ASSERT_TRUE(m);
  EXPECT_EQ(dynamic_cast<QZ_Doc*>(m)->GetModel(), nullptr);  // no "<map": no model
  auto* mf = dynamic_cast<QZ_Frame*>(m->FirstFrame());
  ASSERT_TRUE(mf);
  EXPECT_EQ(mf->GetDocTable(), nullptr);
  EXPECT_EQ(mf->GetGraphPane(0)->GetTable(), nullptr);

  app->CloseAllDocuments();
  // The window was built with a raw pointer to the application, so it goes first. Both are gone
  // before the profile folder is changed.
  frame.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}

}  // namespace

// Typed numbers on the data sheet: a sample takes "0,7" and "1e-3" as meant;
// an empty text and a word are refused with a message, the table keeping its
// sample; names and units stay free texts.
TEST(DataSheet, TypedSamplesAreReadAsMeantOrRefused) {
  DataSheet d;
  platform::MessageRecorder messages;
  QZ_MultiVarObj t;
  FillTable(t, 4, 20, Linear);
  d.sheet.SetTable(&t, nullptr);
  // Sample 3 is in row 7 after the four head rows, which is why the messages call the cell B7.
  const long row = QZ_GridData::kHeadRows + 3;
  lv_test::CheckTypedNumbers(
      d.sheet, 1, row, "2.5", 2.5, [&] { return t.GetColumnVar(1)->values[3]; }, "cell B7",
      messages);
  // The unit row takes a comma as plain text, where a sample cell would read it as part of a
  // number.
  ASSERT_TRUE(d.sheet.EditCellAsUser(1, 1, "km,s"));
  EXPECT_EQ(t.GetColumnVar(1)->unit, "km,s");
}
