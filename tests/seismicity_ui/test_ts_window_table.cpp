// The analysis program on the catalogue sample: the statistics dialog's
// " TS " page saves the catalogue layer's selected events ("Save selected..",
// the layer's file dialog) and, after "Scan", puts the moving-window
// statistics into the catalogue frame's table ("Table.."), shown in its
// "Data" and "X-Ys graph" tabs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/GmapPsEq.h"
#include "platform/FileDialog.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"

namespace ts_window_table_test {

const std::string kSample = std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt";
constexpr int P = QZ_GridEQ::kPageTs;

void TwPress(QZ_GridEQ* sh, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, col))
      << "no button at " << row << ", " << col;
  QCoreApplication::processEvents();
}

}  // namespace ts_window_table_test

TEST(TsWindowTableProgram, SavesSelectedEventsAndTabulatesTheScan) {
  using namespace ts_window_table_test;
  seismicity_ui_test::EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  seismicity_ui_test::Shell shell("LunavexTsWindowTable");
  ASSERT_TRUE(shell.ok);
  ASSERT_TRUE(shell.app.OpenDocumentFile(kSample));
  auto* child = dynamic_cast<CCatalogueFrame*>(shell.frame->ActiveChild());
  ASSERT_TRUE(child);
  auto* doc = dynamic_cast<CCatalogueDoc*>(child->GetDoc());
  ASSERT_TRUE(doc && doc->Layer());
  shell.frame->Action(ID_EQ_STATISTICS)->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  dlg->show();
  QZ_GridEQ* sh = dlg->Sheet();
  QZ_PSdata* s = dlg->Target();
  const int N = s->GetRowCount();
  ASSERT_GT(N, 1900);
  sh->Tabs()->setCurrentIndex(P);

  // "Save selected..": a cancelled dialog writes nothing; an accepted one
  // writes the layer's events, which read back as a catalogue.
  {
    platform::FileDialogRecorder files;
    files.Cancel();
    TwPress(sh, QZ_GridEQ::kTsCount, QZ_GridEQ::kTsSaveColumn);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].kind, platform::FileDialogRequest::Save);
    EXPECT_EQ(files.requests[0].title, "Save selected hypocenter data");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsCount, 3), " ");
    const std::string path = dir.path().toStdString() + "/selected.eqt";
    files.Answer(path);
    TwPress(sh, QZ_GridEQ::kTsCount, QZ_GridEQ::kTsSaveColumn);
    ASSERT_TRUE(std::filesystem::exists(path));
    const int saved = std::atoi(sh->CellText(P, QZ_GridEQ::kTsCount, 3).c_str());
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsCount, 3), std::to_string(saved) + " saved");
    std::string why;
    auto back = QZ_CreateQuakeLayer(path, nullptr, &why);
    ASSERT_TRUE(back) << why;
    const auto& q0 = doc->Layer()->quakes;
    ASSERT_EQ(int(back->quakes.size()), saved);
    ASSERT_EQ(back->quakes.size(), q0.size());  // no filter set: every event
    for (std::size_t k : {std::size_t(0), q0.size() / 2, q0.size() - 1}) {
      EXPECT_EQ(back->quakes[k].year, q0[k].year) << k;
      EXPECT_EQ(back->quakes[k].day, q0[k].day) << k;
      EXPECT_NEAR(back->quakes[k].magnitude, q0[k].magnitude, 0.051) << k;
      EXPECT_NEAR(back->quakes[k].latitude, q0[k].latitude, 1e-3) << k;
    }
  }

  // "Set.." builds the statistics rows; "Table.." before a scan refuses.
  TwPress(sh, QZ_GridEQ::kTsStep, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  s->windowList.clear();
  TwPress(sh, QZ_GridEQ::kTsAction, QZ_GridEQ::kTsTableColumn);
  EXPECT_TRUE(shell.messages.Saw("No window statistics yet"));

  // "n", "V_AQ" and "ES_P0" checked beside the default "B_ML"; windows of 400 events
  // moved by 200 over the whole catalogue.
  QZ_GridTPS* g = sh->Grid(P);
  g->ClickCell(0, QZ_GridEQ::kTsFirstItem);
  g->ClickCell(0, QZ_GridEQ::kTsFirstItem + 1);
  g->ClickCell(0, QZ_GridEQ::kTsFirstItem + 9);
  const int loaded = sh->Etas()->Count();
  // The magnitude step the page shows and edits (" TS " dM) is the one of the
  // windows' b-values.
  ASSERT_TRUE(g->EditCellAsUser(1, QZ_GridEQ::kTsBValue, "0.2"));
  QCoreApplication::processEvents();
  ASSERT_FLOAT_EQ(s->dMSetting, 0.2f);
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=400");
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 3, "nS=200");
  TwPress(sh, QZ_GridEQ::kTsAction, 1);
  const int windows = int(s->windowList.size());
  ASSERT_GE(windows, (N - 400) / 200);
  TwPress(sh, QZ_GridEQ::kTsAction, QZ_GridEQ::kTsTableColumn);
  QZ_MultiVarObj* t = child->GetDocTable();
  ASSERT_EQ(t->columnCount, 5);
  ASSERT_EQ(t->dataRowCount, windows);
  QZ_Var1D* v = t->GetVariables();
  EXPECT_EQ(v[0].GetName(), s->names[std::size_t(s->hColumn)]);
  EXPECT_EQ(v[1].GetName(), "n");
  EXPECT_EQ(v[2].GetName(), "V_AQ");
  EXPECT_EQ(v[3].GetName(), "B_ML");
  EXPECT_EQ(v[4].GetName(), "ES_P0");
  // Each window's ETAS fit on a model of its own: the page's test window stays loaded.
  EXPECT_EQ(sh->Etas()->Count(), loaded);
  for (int i = 0; i < windows; ++i) EXPECT_TRUE(std::isfinite(t->GetColumns()[4][i])) << i;
  // The first window's rate and maximum-likelihood b by hand.
  const QZ_WindowStats& w0 = s->windowList[0];
  EXPECT_EQ(w0.first, 0);
  EXPECT_EQ(w0.last, 399);
  const double* m = s->GetColumn(s->magnitudeColumn);
  const double* time = s->GetColumn(s->timeColumn);
  const QZ_MFdist* mf = s->GetMFdist();
  double sum = 0;
  int n = 0;
  for (int i = 0; i < 400; ++i)
    if (m[i] >= mf->Mc) sum += m[i] - mf->Mc + double(0.2f) / 2, ++n;
  ASSERT_GT(n, 10);
  double** c = t->GetColumns();
  EXPECT_NEAR(c[1][0], n / (time[399] - time[0]), 1e-9);
  EXPECT_NEAR(c[3][0], n / (std::log(10.0) * sum), 1e-9);
  EXPECT_NEAR(c[0][0], s->GetColumn(s->hColumn)[199], 1e-12);
  // Shown as table and graph in the frame's tabs.
  ASSERT_TRUE(child->GetGraphPane(0));
  EXPECT_EQ(child->GetGraphPane(0)->GetTable(), t);
  EXPECT_EQ(child->Tabs()->currentWidget(), child->GetGraphPane(0)->Widget());
  EXPECT_GE(child->Tabs()->indexOf(child->GetDataPane(0)->Widget()), 0);
  dlg->close();
  QCoreApplication::processEvents();
}
