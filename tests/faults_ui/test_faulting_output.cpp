// The " Output" page and the drawing pages of the faulting documents in the
// real Lunavex shell: every row of the page, the choice rows, the history
// window buttons, the nucleation length, the result tables of "Do.."; the
// 2-D upper view's modes and its trajectory, the history traces, a click
// picking the monitor cell, the history file round trip; a click on the 3-D
// colour map picking a cell; and the spring-block document's Start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/Templates.h"
#include "platform/ui/DocTemplate.h"
#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "faults/Fault2D.h"
#include "faults/SpringBlock.h"
#include "faults/cycle/Fault2DModel.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"
#include "faults/ui/FaultFrames.h"
#include "faults/ui/SpringBlockFrames.h"
#include "maplayers/Model.h"
#include "platform/DrawCheck.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/View.h"

namespace {

void OutEnsureQt() {
  static int argc = 1;
  static char name[] = "test_faults_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string OutSourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

int OutDiffering(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

}  // namespace

class FaultingOutput : public ::testing::Test {
protected:
  void SetUp() override {
    OutEnsureQt();
    ASSERT_TRUE(dir.isValid());
    home = dir.path().toStdString();
    platform::Profile::SetFolderForTests(home);
    platform::Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexFltOut" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->resize(1200, 900);
    main->show();
  }
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    main.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }
  CFltDocBase* Open(const char* sample) {
    const std::string path = home + "/" + std::filesystem::path(sample).filename().string();
    std::filesystem::copy_file(OutSourceRoot() + "/" + sample, path,
                               std::filesystem::copy_options::overwrite_existing);
    platform::Document* d = app->OpenDocumentFile(path);
    auto* doc = dynamic_cast<CFltDocBase*>(d);
    if (!doc) return nullptr;
    frame = nullptr;
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<CFltFrameBase*>(w);
    sheet = frame ? frame->GetSheet(0) : nullptr;
    return doc;
  }
  // Records of the run so far, without the timer: a few batches of steps.
  void Records(CFltDocBase* doc, int batches) {
    for (int k = 0; k < batches; ++k) ASSERT_EQ(doc->FaultStep(), 0);
    doc->FaultUpdateDisplays(false);
  }
  QTemporaryDir dir;
  std::string home;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder dialogs;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
  CFltFrameBase* frame = nullptr;
  CFlt2D_GridFaulting* sheet = nullptr;
};

TEST_F(FaultingOutput, EveryRowOfThePageAndItsChoices) {
  CFltDocBase* doc = Open("samples/faulting/plain.f2d");
  ASSERT_TRUE(doc && sheet);
  QZ_Running* r = doc->GetRunning();
  sheet->SetSheetNumber(1);
  const struct {
    int col;
    long row;
    const char* text;
  } cells[] = {
      {0, 1, "0:Y-L plot"},
      {0, 3, "Side:1"},
      {0, 5, "Hist:1"},
      {0, 6, "Hist:2"},
      {1, 7, "8: W-Y-R"},
      {0, 8, "Graph.."},
      {1, 9, "Refresh"},
      {0, 11, "Historic plot"},
      {1, 12, "O.time(.0)"},
      {2, 12, "Span(.x2)"},
      {0, 13, "Year"},
      {0, 14, "Day"},
      {0, 15, "Minute"},
      {0, 16, "Second"},
      {0, 17, "->Eq,Mw"},
      {0, 18, "Do.."},
      {1, 18, "0: Detect events"},
      {1, 20, "Min-Max?"},
      {5, 21, "Load.."},
      {0, 41, "Stability Check"},
      {0, 42, "min(a)"},
      {0, 46, "min(Lc).."},
  };
  for (const auto& c : cells)
    EXPECT_EQ(sheet->QuickGetText(c.col, c.row), c.text) << c.col << "," << c.row;
  // (0, 7) is the check box "Hatch" over the row's name.
  EXPECT_EQ(sheet->QuickGetLabelText(0, 7), "Hatch");
  const std::string up1 = sheet->QuickGetText(1, 1);
  EXPECT_EQ(up1.substr(0, 3), "00:");
  EXPECT_NE(sheet->QuickGetLabelText(1, 2).find("-1:None"), std::string::npos);
  EXPECT_EQ(sheet->QuickGetText(0, 21), doc->FaultVar0D(0)->name);
  EXPECT_EQ(std::stof(sheet->QuickGetText(1, 17)), doc->Friction()->run.Veq);
  // "-1:None" stores -1; a variable's label stores its number.
  sheet->Select(1, 6, "-1:None");
  EXPECT_EQ(r->histVariable2, -1);
  sheet->Select(1, 1, doc->FaultVariableLabel(3));
  EXPECT_EQ(r->upVariable1, 3);
  // The view mode: "2:YY(t) plot" makes the upper view a square.
  sheet->Select(0, 1, "2:YY(t) plot");
  EXPECT_EQ(r->upViewMode, 2);
  CFltDrawView* up = frame->GetUpView(0);
  EXPECT_EQ(up->PlotWidth(), 8000);
  EXPECT_EQ(up->m_scrollSize.cx, 13500);
  EXPECT_EQ(up->m_scrollSize.cy, 10500);
  // Without a second variable the profile of the first is drawn whatever the
  // mode: the scale is the plot width over the 5 km fault.
  sheet->Select(1, 2, "-1:None");
  EXPECT_EQ(r->upVariable2, -1);
  up->RenderImage();
  EXPECT_DOUBLE_EQ(up->scaleX, 8000 / 5000.0);
  sheet->Select(0, 1, "0:Y-L plot");
  EXPECT_EQ(up->PlotWidth(), 15000);
  up->RenderImage();
  EXPECT_DOUBLE_EQ(up->scaleX, 15000 / 5000.0);
  // "min(Lc).." with G 30000 MPa, Dc 0.05 m, a 0.015, b 0.020, N 50 MPa.
  doc->Friction()->G = 30000;
  sheet->OnCellEdited(2, 42, "0.015");
  sheet->OnCellEdited(2, 43, "0.020");
  sheet->OnCellEdited(2, 44, "0.05");
  sheet->OnCellEdited(2, 45, "50");
  sheet->Click(0, 46);
  EXPECT_NEAR(std::stod(sheet->QuickGetText(2, 46)), 3819.7, 0.05);
  EXPECT_NEAR(CFlt2D_GridFaulting::CriticalNucleationLength(30000, 0.015, 0.02, 0.05, 50),
              30000 * 2 / M_PI * 0.05 / (0.005 * 50), 1e-9);
  // b <= a: no length; a number that is not one is refused with a message.
  sheet->OnCellEdited(2, 43, "0.015");
  sheet->Click(0, 46);
  EXPECT_EQ(sheet->QuickGetText(2, 46), "b<=a: none");
  // Typed ranges of a variable reach it.
  sheet->OnCellEdited(1, 21, "0.1");
  sheet->OnCellEdited(2, 21, "0.7");
  EXPECT_DOUBLE_EQ(doc->FaultVar0D(0)->vmin, 0.1);
  EXPECT_DOUBLE_EQ(doc->FaultVar0D(0)->vmax, 0.7);
  const double keep = doc->FaultVar0D(0)->vmax;
  sheet->OnCellEdited(2, 21, "0,7,1");
  EXPECT_DOUBLE_EQ(doc->FaultVar0D(0)->vmax, keep);
  // "Min-Max?" writes each variable's range into its row.
  sheet->Click(1, 20);
  QZ_Var0D* v1 = doc->FaultVar0D(1);
  EXPECT_NEAR(std::stod(sheet->QuickGetText(1, 22)), v1->vmin, 1e-6 * (1 + std::fabs(v1->vmin)));
  EXPECT_NEAR(std::stod(sheet->QuickGetText(2, 22)), v1->vmax, 1e-6 * (1 + std::fabs(v1->vmax)));
}

TEST_F(FaultingOutput, HistoryWindowButtons) {
  CFltDocBase* doc = Open("samples/faulting/plain.f2d");
  ASSERT_TRUE(doc && sheet);
  QZ_Running* r = doc->GetRunning();
  sheet->SetSheetNumber(1);
  struct Case {
    int origin[4], end[4];
    bool zeroOrigin;
    int wantOrigin[4], wantEnd[4];
  };
  const Case cases[] = {
      {{10, 0, 0, 0}, {12, 0, 0, 0}, false, {10, 0, 0, 0}, {14, 0, 0, 0}},
      {{0, 0, 0, 0}, {0, 3, 0, 0}, false, {0, 0, 0, 0}, {0, 6, 0, 0}},
      {{0, 0, 0, 20}, {0, 0, 0, 50}, false, {0, 0, 0, 20}, {0, 0, 0, 80}},
      {{10, 0, 0, 0}, {12, 0, 0, 0}, true, {0, 0, 0, 0}, {12, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::copy(c.origin, c.origin + 4, r->histOrigin);
    std::copy(c.end, c.end + 4, r->histEnd);
    sheet->RefreshCells();
    sheet->Click(c.zeroOrigin ? 1 : 2, 12);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r->histOrigin[i], c.wantOrigin[i]) << i;
      EXPECT_EQ(r->histEnd[i], c.wantEnd[i]) << i;
      // The page shows origin and span.
      EXPECT_EQ(std::stoi(sheet->QuickGetText(1, 13 + i)), c.wantOrigin[i]);
      EXPECT_EQ(std::stoi(sheet->QuickGetText(2, 13 + i)), c.wantEnd[i] - c.wantOrigin[i]);
    }
  }
  // A typed window is taken by "Refresh": origin 5, span 3 years.
  sheet->OnCellEdited(1, 13, "5");
  sheet->OnCellEdited(2, 13, "3");
  sheet->Click(1, 9);
  EXPECT_EQ(r->histOrigin[0], 5);
  EXPECT_EQ(r->histEnd[0], 8);
  // A span of 2.5 years is no whole number: refused, the window kept.
  sheet->OnCellEdited(2, 13, "2.5");
  sheet->Click(1, 9);
  EXPECT_EQ(r->histEnd[0], 8);
}

TEST_F(FaultingOutput, DoFillsTheResultTable) {
  CFltDocBase* doc = Open("samples/faulting/plain.f2d");
  ASSERT_TRUE(doc && sheet);
  QZ_Running* r = doc->GetRunning();
  QZ_Fault0_3X* m = doc->Friction();
  Records(doc, 6);
  ASSERT_GE(m->history.size(), 6u);
  r->histOrigin[0] = 0;
  r->histEnd[0] = static_cast<int>(std::ceil(m->t)) + 1;
  sheet->RefreshCells();
  sheet->SetSheetNumber(1);
  QZ_MultiVarObj* table = doc->GetTable();
  const char* choices[5] = {"0: Detect events", "1: Pre-run Events..", "2: MC Event..",
                            "3: All event", "4: Mean velocity"};
  for (int u = 0; u < 5; ++u) {
    table->columnCount = 0;
    sheet->Select(1, 18, choices[u]);
    sheet->Click(0, 18);
    if (u < 4) {
      EXPECT_EQ(table->columnCount, 10) << u;
    } else {
      EXPECT_EQ(table->columnCount, 4);
      EXPECT_EQ(table->GetColumnVar(0)->count, static_cast<int>(m->history.size()));
    }
  }
}

TEST_F(FaultingOutput, TrajectoryAndHistoryAddOnlyTheNewPart) {
  CFltDocBase* doc = Open("samples/faulting/plain.f2d");
  ASSERT_TRUE(doc && sheet);
  QZ_Running* r = doc->GetRunning();
  QZ_Fault0_3X* m = doc->Friction();
  r->upViewMode = 2, r->upVariable1 = 2, r->upVariable2 = 3;
  r->histOrigin[0] = 0, r->histEnd[0] = 60;
  // Long records: a few decades of loading in a dozen records.
  m->run.stepsPerRecord = 50;
  m->SetRecordIntervalDays(365);
  frame->GetHistoryView(1);
  Records(doc, 4);
  doc->UpdateAllViews(nullptr, 20);
  CFltDrawView* up = frame->GetUpView(0);
  CFltDrawView* hist = frame->GetHistoryView(0);
  ASSERT_FALSE(up->Picture().isNull());
  ASSERT_FALSE(hist->Picture().isNull());
  const QImage upFirst = up->Picture(), histFirst = hist->Picture();
  for (int k = 0; k < 3; ++k) {
    Records(doc, 3);
    doc->UpdateAllViews(nullptr, 4 + 16 + 0x1000);
  }
  const QImage upIncremental = up->Picture(), histIncremental = hist->Picture();
  // The increments drew something, and exactly what a full drawing draws.
  EXPECT_GT(OutDiffering(upFirst, upIncremental), 50);
  EXPECT_GT(OutDiffering(histFirst, histIncremental), 50);
  doc->UpdateAllViews(nullptr, 20);
  EXPECT_EQ(OutDiffering(upIncremental, up->Picture()), 0);
  EXPECT_EQ(OutDiffering(histIncremental, hist->Picture()), 0);
  // A shortened list is drawn anew, never from a reference that left it.
  m->history.resize(2);
  doc->UpdateAllViews(nullptr, 16 + 0x1000);
  const QImage shortened = hist->Picture();
  doc->UpdateAllViews(nullptr, 16);
  EXPECT_EQ(OutDiffering(shortened, hist->Picture()), 0);
}

TEST_F(FaultingOutput, HistoryTracesClickAndFileRoundTrip) {
  CFltDocBase* doc = Open("samples/faulting/plain.f2d");
  ASSERT_TRUE(doc && sheet);
  QZ_Running* r = doc->GetRunning();
  QZ_Fault0_3X* m = doc->Friction();
  r->histVariable1 = 3, r->histVariable2 = -1, r->histHatch = 0;
  Records(doc, 8);
  r->histOrigin[0] = 0, r->histEnd[0] = std::max(1, static_cast<int>(std::ceil(m->t)));
  auto* hist = dynamic_cast<CFltHistView*>(frame->GetHistoryView(1));
  ASSERT_TRUE(hist);
  doc->UpdateAllViews(nullptr, 16);
  const QImage pic = hist->Picture();
  ASSERT_FALSE(pic.isNull());
  // A red trace at the line of every drawn cell.
  int last = hist->m_yMargin + 200, drawn = 0, traced = 0;
  for (int i = 0; i < m->nRec; ++i) {
    const int yi = hist->CellY(*m, i);
    if (last - yi < hist->lineSpacing) continue;
    last = yi;
    ++drawn;
    const QPoint at = hist->PageToViewport({hist->m_xMargin + 3500, yi});
    const int py = at.y() + hist->verticalScrollBar()->value();
    bool red = false;
    for (int y = std::max(0, py - 12); y <= std::min(pic.height() - 1, py + 12) && !red; ++y)
      for (int x = 0; x < pic.width() && !red; ++x) {
        const QRgb c = pic.pixel(x, y);
        red = qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
      }
    traced += red;
  }
  EXPECT_GT(drawn, 5);
  EXPECT_EQ(traced, drawn);
  // A click on a cell's line makes it the monitor cell; a drag zooms.
  const int target = m->nRec / 4;
  const int y = hist->CellY(*m, target) + 10;
  EXPECT_EQ(hist->CellAt(y), target);
  hist->ReleaseAt(1000, 1050, hist->CellAt(y));
  EXPECT_EQ(m->monitorCell, target);
  hist->ReleaseAt(1000, 1050, -1);
  EXPECT_EQ(m->monitorCell, target);
  // A drag from 1.5 days to 3.7 days.
  hist->ReleaseAt(1.5 * 86400, 3.7 * 86400, 0);
  const int o[4] = {0, 1, 720, 0}, e[4] = {0, 3, 720, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r->histOrigin[i], o[i]);
    EXPECT_EQ(r->histEnd[i], e[i]);
  }
  // The read-out of a mouse time of 1 year, 34 days, 1 minute and 30.5 s.
  EXPECT_EQ(CFltHistView::TimeText(31557600.0 + 34 * 86400 + 60 + 30.5), "00001Y034D0001M 30.50");
  // Save.. and Load.. of the page's menu give the same records back and
  // move the window end.
  const std::string sol = home + "/run.dat";
  QMenu menu;
  hist->FillContextMenu(menu, {hist->m_xMargin + 5000, hist->m_yMargin - 1000});
  auto action = [&](const char* text) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    return nullptr;
  };
  for (const char* text :
       {"Line space 1mm", "Line space 3mm", "Line space 05mm", "Line space 10mm",
        "Save all monitoring solutions", "Save monitoring solutions currently showed",
        "Load solution", "Property", "Copy graph as DIB", "Copy graph as EMF", "Export Picture..."})
    EXPECT_TRUE(action(text)) << text;
  EXPECT_TRUE(action("Line space 05mm")->isChecked());
  dialogs.Answer(sol);
  action("Save all monitoring solutions")->trigger();
  ASSERT_TRUE(std::filesystem::exists(sol));
  EXPECT_EQ(std::filesystem::file_size(sol), m->history.size() * (40 + 16u * m->nRec));
  const auto saved = m->history;
  m->history.clear();
  dialogs.Answer(sol);
  action("Load solution")->trigger();
  ASSERT_EQ(m->history.size(), saved.size());
  for (size_t k = 0; k < saved.size(); ++k) {
    EXPECT_EQ(m->history[k].time, saved[k].time);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(m->history[k].values[q], saved[k].values[q]);
  }
  EXPECT_EQ(r->histEnd[0], static_cast<int>(std::trunc(saved.back().time + 0.5)));
  // A file not of whole records of this model is refused, named, nothing lost.
  std::filesystem::resize_file(sol, std::filesystem::file_size(sol) - 1);
  messages.texts.clear();
  EXPECT_FALSE(hist->LoadSolution(sol));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("run.dat"), std::string::npos);
  EXPECT_EQ(m->history.size(), saved.size());
}

TEST_F(FaultingOutput, ThreeDimensionalClickPicksTheCellUnderIt) {
  CFltDocBase* doc = Open("samples/faulting/strike_slip.f3d");
  ASSERT_TRUE(doc && frame);
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(doc);
  ASSERT_TRUE(d3 && d3->fault && d3->fault->grid);
  auto* up = dynamic_cast<CFlt3D_UpView*>(frame->GetUpView(1));
  ASSERT_TRUE(up);
  doc->UpdateAllViews(nullptr, 4);
  QZ_Model2D& g = *d3->fault->grid;
  EXPECT_GT(doc->FaultVariableCount(), 0);
  const double s = std::min(up->PlotHeight() / (g.y1 - g.y0), up->PlotWidth() / (g.x1 - g.x0));
  // The centre of node (2, 3) of the first map.
  const double dx = (g.x1 - g.x0) / std::max(1, g.nx - 1),
               dy = (g.y1 - g.y0) / std::max(1, g.ny - 1);
  const platform::POINT p{static_cast<int>(up->m_xMargin + (2 * dx) * s),
                          static_cast<int>(up->m_yMargin - (g.y1 - g.y0 - 3 * dy) * s)};
  int ci = -1, cj = -1;
  ASSERT_TRUE(g.CellAtPoint(p.x, p.y, up->m_xMargin, up->m_yMargin, s, s, &ci, &cj));
  g.selX = g.selY = -7;
  EXPECT_EQ(up->PickCell(p), 1);
  EXPECT_EQ(g.selX, ci);
  EXPECT_EQ(g.selY, cj);
  // Outside both maps: nothing selected.
  g.selX = g.selY = -7;
  EXPECT_EQ(up->PickCell({up->m_xMargin - 500, up->m_yMargin + 500}), 0);
  EXPECT_EQ(g.selX, -7);
  // Palette commands: a scheme already in use is not offered again.
  {
    QMenu menu;
    up->FillContextMenu(menu, {up->m_xMargin + 100, up->m_yMargin - 100});
    QAction *redBlue = nullptr, *gray = nullptr;
    for (QAction* a : menu.actions()) {
      if (a->text() == "Red-Blue") redBlue = a;
      if (a->text() == "Gray") gray = a;
    }
    ASSERT_TRUE(redBlue && gray);
    EXPECT_FALSE(redBlue->isEnabled());
    gray->trigger();
    // "Save the H layer" writes the first map's variable as a LEM grid.
    for (QAction* a : menu.actions())
      if (a->text() == "Save the H layer") {
        dialogs.Answer(home + "/h.lem");
        a->trigger();
      }
    ASSERT_TRUE(std::filesystem::exists(home + "/h.lem"));
    EXPECT_GT(std::filesystem::file_size(home + "/h.lem"), 1000u);
  }
  EXPECT_EQ(up->colorRank->GetScheme(), 1);
  // The LEM viewer comes from the settings and starts from an argument list;
  // a missing program is reported.
  platform::Profile::SetString("Faulting", "LemViewer", home + "/no-such-viewer");
  dialogs.Cancel();
  EXPECT_FALSE(up->OpenLemViewer());
  ASSERT_FALSE(dialogs.requests.empty());
  const std::string notAProgram = home + "/viewer.txt";
  std::ofstream(notAProgram) << "text\n";
  platform::Profile::SetString("Faulting", "LemViewer", notAProgram);
  messages.texts.clear();
  EXPECT_FALSE(up->OpenLemViewer());
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("Cannot start the LEM viewer"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home + "/tmp000.lem"));
  // The autosave says what it did.
  messages.texts.clear();
  up->AutoSave();
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_TRUE(messages.texts.back() == "No data masked as autosave-enabled!" ||
              messages.texts.back().find("LEM files have been saved.") != std::string::npos);
}

// The page of the shipped 3-D sample: each colour map inside its box (the
// grid's extent, framed), nothing of it beside the box, and no drawing check
// breach.
TEST_F(FaultingOutput, ThreeDimensionalColourMapsStandInsideTheirBoxes) {
  CFltDocBase* doc = Open("samples/faulting/strike_slip.f3d");
  ASSERT_TRUE(doc && frame);
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(doc);
  ASSERT_TRUE(d3 && d3->fault && d3->fault->grid);
  auto* up = dynamic_cast<CFlt3D_UpView*>(frame->GetUpView(1));
  ASSERT_TRUE(up);
  doc->UpdateAllViews(nullptr, 4);
  platform::SetDrawCheck(true);
  platform::LogRecorder log;
  const QImage page = up->RenderImage();
  platform::SetDrawCheck(false);
  for (const platform::LogEntry& e : log.Entries())
    EXPECT_NE(e.text.rfind("draw check:", 0), 0u) << e.text;
  ASSERT_FALSE(page.isNull());
  const QZ_Model2D& g = *d3->fault->grid;
  const double s = std::min(up->PlotHeight() / (g.y1 - g.y0), up->PlotWidth() / (g.x1 - g.x0));
  const int w = int((g.x1 - g.x0) * s), h = int((g.y1 - g.y0) * s);
  const double perX = page.dotsPerMeterX() * 0.0254 / 2540,
               perY = page.dotsPerMeterY() * 0.0254 / 2540;
  auto white = [&](int x, int y) { return (page.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int left = int(std::lround((up->m_xMargin + i * (w + 4500)) * perX));
    const int right = int(std::lround((up->m_xMargin + i * (w + 4500) + w) * perX));
    const int top = int(std::lround(-up->m_yMargin * perY));
    const int bottom = int(std::lround((h - up->m_yMargin) * perY));
    const int bar = int(std::lround((up->m_xMargin + i * (w + 4500) + w + 500) * perX));
    ASSERT_LT(bar, page.width());
    ASSERT_LT(bottom, page.height());
    // The map fills its box's middle, the box is drawn, and between the
    // box and the colour bar the page is white in every row of the map.
    EXPECT_FALSE(white((left + right) / 2, (top + bottom) / 2));
    int framed = 0, beside = 0;
    for (int y = top + 3; y < bottom - 3; ++y) {
      framed += QColor(page.pixel(right, y)).lightness() < 100 ? 1 : 0;
      for (int x = right + 3; x < bar - 2; ++x) beside += white(x, y) ? 0 : 1;
    }
    EXPECT_GT(framed, (bottom - top) * 3 / 4) << "the box's right side";
    EXPECT_EQ(beside, 0) << "map pixels right of the box";
    // Inside the box, a cell in from its sides, the map only: no axis and
    // no label box of white stands in it.
    const int cell = int(std::ceil((g.x1 - g.x0) / std::max(1, g.nx - 1) * s * perX));
    int blank = 0;
    for (int y = top + cell; y < bottom - cell; ++y)
      for (int x = left + cell; x < right - cell; ++x) blank += white(x, y) ? 1 : 0;
    EXPECT_EQ(blank, 0) << "white pixels inside the map";
  }
}

TEST_F(FaultingOutput, SpringBlockFileOpensAndStartAddsEvents) {
  // File > New "SB model".
  platform::DocTemplate* sbTemplate = nullptr;
  for (const auto& c : app->Templates())
    if (c->ResourceId() == QZ_TemplateId::SpringBlock) sbTemplate = c.get();
  ASSERT_TRUE(sbTemplate);
  EXPECT_TRUE(dynamic_cast<CSB_Doc*>(sbTemplate->OpenDocumentFile({}, true)));
  const std::string path = home + "/chain.sb1";
  std::ofstream(path) << "my notes\n";
  platform::Document* d = app->OpenDocumentFile(path);
  auto* doc = dynamic_cast<CSB_Doc*>(d);
  ASSERT_TRUE(doc);
  CSB_Frame* f = nullptr;
  for (platform::View* v : d->GetViews())
    for (QWidget* w = v->Widget(); w && !f; w = w->parentWidget()) f = dynamic_cast<CSB_Frame*>(w);
  ASSERT_TRUE(f && f->Form());
  EXPECT_EQ(f->Tabs()->tabText(0).toStdString(), "MM");
  EXPECT_EQ(f->Tabs()->tabText(1).toStdString(), "Model");
  EXPECT_EQ(f->Form()->blocks->text().toStdString(), "500");
  EXPECT_EQ(doc->Model()->n, 500);
  ASSERT_TRUE(f->Form()->OnStart());
  ASSERT_TRUE(platform::BackgroundJob::Wait(20000));
  EXPECT_GE(doc->Model()->events.size(), 50u);
  const size_t n = doc->Model()->events.size();
  // One more event: the blocks that failed slid at least their drop to the
  // sliding friction N mu / skRatio; the others did not move.
  LSBmodel1D& m = *doc->Model();
  std::vector<double> before(size_t(m.n));
  for (int i = 0; i < m.n; ++i) before[size_t(i)] = m.d(i);
  f->Form()->OnStep();
  EXPECT_GT(doc->Model()->events.size(), n);
  int slid = 0;
  for (int i = 0; i < m.n; ++i) {
    const double slip = m.d(i) - before[size_t(i)];
    if (m.moves[i] < 1) {
      EXPECT_EQ(slip, 0.0) << i;
      continue;
    }
    ++slid;
    const double drop =
        m.normal[i] * m.mus[i] * (1 - 1 / m.skRatio) / (m.El(i) + m.Ec(i - 1) + m.Ec(i));
    EXPECT_GE(slip, drop * (1 - 1e-9)) << i;
  }
  EXPECT_GT(slid, 0);
  // A value outside its range stops the command with a message.
  f->Form()->drivingV->setText("5");
  messages.texts.clear();
  const double t = doc->Model()->time;
  f->Form()->OnStep();
  EXPECT_EQ(doc->Model()->time, t);
  ASSERT_FALSE(messages.texts.empty());
  f->Form()->drivingV->setText("0.05");
  f->Form()->OnClearEvents();
  EXPECT_TRUE(doc->Model()->events.empty());
  f->Form()->OnReset();
  EXPECT_EQ(doc->Model()->time, 0);
}
