// The analysis program on the catalogue sample, " TS " page of the
// statistics dialog: after "Set..", the inter-event Allan factor table,
// natural time (its K1 and the picture), the 3-D/2-D multifractal
// dimensions, RTL, and "Scan" with B_ML, D1_2, RTL and SCL on, whose
// "Table.." has no empty columns and whose time plot carries the panels of
// the window statistics beneath it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/SpaceTimeView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "seismicity/Fract.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"
#include "tests/screenshot.h"

namespace ts_analyses_test {

const std::string kSample = std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt";
constexpr int P = QZ_GridEQ::kPageTs;

void TaPress(QZ_GridEQ* sh, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, col))
      << "no button at " << row << ", " << col;
  QCoreApplication::processEvents();
}

// Dark pixels in the rows y0 .. y1 of a picture.
int TaInk(const QImage& img, int y0, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 160;
  return n;
}

}  // namespace ts_analyses_test

TEST(TsAnalysesProgram, WindowAnalysesScanAndTimePlot) {
  using namespace ts_analyses_test;
  seismicity_ui_test::EnsureQt();
  seismicity_ui_test::Shell shell("LunavexTsAnalyses");
  ASSERT_TRUE(shell.ok);
  ASSERT_TRUE(shell.app.OpenDocumentFile(kSample));
  auto* child = dynamic_cast<CCatalogueFrame*>(shell.frame->ActiveChild());
  ASSERT_TRUE(child);
  shell.frame->Action(ID_EQ_STATISTICS)->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  dlg->resize(1200, 800);
  dlg->show();
  QZ_GridEQ* sh = dlg->Sheet();
  QZ_PSdata* s = dlg->Target();
  sh->Tabs()->setCurrentIndex(P);
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=500");
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 3, "nS=250");
  TaPress(sh, QZ_GridEQ::kTsStep, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  // Every row of the page is there.
  for (int r :
       {13, 14, 15, 16, 17, 18, 19, 33, 34, 37, 38, 39, 40, 51, 52, 53, 54, 55, 57, 58, 59, 60})
    EXPECT_FALSE(sh->CellText(P, r, 0).empty()) << r;
  EXPECT_EQ(seismicity_ui_test::ListText(sh, P, 14, 1), "1: Gen.Correl.");
  EXPECT_EQ(s->GetFract1D()->nEvents, 500);  // "Set.." gave the window to both
  EXPECT_EQ(s->GetFract3D()->nEvents, 500);

  // Inter-event "Do.." with "2: Allan Factor": the table in the frame.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, 14, 1, 1));
  sh->SetCellText(P, 16, 1, "0.1, 1000, *=2");
  TaPress(sh, 14, 0);
  QZ_MultiVarObj* t = child->GetDocTable();
  ASSERT_EQ(t->columnCount, 3);
  EXPECT_EQ(std::string(t->GetVariables()[1].GetName()), "AF");
  EXPECT_EQ(t->header[0], "Allan factor of interevent-time");
  // "1: Gen.Correl.": D2 and D15 of the times, the 1-D plot.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, 14, 1, 0));
  TaPress(sh, 14, 0);
  EXPECT_NE(sh->CellText(P, 19, 2).find("D2="), std::string::npos) << sh->CellText(P, 19, 2);
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), 32224);

  // Natural time: K1 and S of the window, the spectrum drawn.
  TaPress(sh, QZ_GridEQ::kTsNaturalDo, 1);
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), 32229);
  const std::string k1 = sh->CellText(P, QZ_GridEQ::kTsNaturalK1, 2);
  ASSERT_EQ(k1.rfind("K1=", 0), 0u) << k1;
  const double kappa = std::atof(k1.c_str() + 3);
  EXPECT_GE(kappa, 0.0);
  EXPECT_LE(kappa, 1.0 / 12 + 1e-9);
  EXPECT_GT(TaInk(dlg->TpsPane()->Picture(QSize(600, 400)), 0, 400), 300);

  // Multifractal "Do...": the pair D2, D15 of the hypocentres.
  TaPress(sh, QZ_GridEQ::kTsFractalDo, 0);
  float d[6];
  ASSERT_EQ(QZ_GridTPS::ParseCellNumbers(sh->CellText(P, QZ_GridEQ::kTsFractalDo, 1), d), 2)
      << sh->CellText(P, QZ_GridEQ::kTsFractalDo, 1);
  EXPECT_GT(d[0], 0.3);
  EXPECT_LT(d[0], 3.0);
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), 32225);

  // "Scan" with B_ML (on already), D1_2, SCL and RTL.
  QZ_GridTPS* g = sh->Grid(P);
  for (int k : {14, 15, 21}) g->ClickCell(0, QZ_GridEQ::kTsFirstItem + k);
  TaPress(sh, QZ_GridEQ::kTsAction, 1);
  const int windows = int(s->windowList.size());
  ASSERT_GT(windows, 3);
  EXPECT_EQ(s->rtlWindowCount, s->lastSegmentWindows);
  EXPECT_TRUE(s->windowList[0].Has(15) && s->windowList[0].Has(21) && s->windowList[0].Has(14));
  TaPress(sh, QZ_GridEQ::kTsAction, QZ_GridEQ::kTsTableColumn);
  t = child->GetDocTable();
  QZ_Var1D* v = t->GetVariables();
  ASSERT_GE(t->columnCount, 5);
  bool sawD1 = false, sawRtl = false;
  for (int c = 1; c < t->columnCount; ++c) {
    const std::string name = v[c].GetName();
    sawD1 = sawD1 || name == "D1_2";
    sawRtl = sawRtl || name == "RTL";
    // No column of zeros or of values that are not numbers.
    bool nonZero = false;
    for (int r = 0; r < t->dataRowCount; ++r) {
      ASSERT_TRUE(std::isfinite(t->GetColumns()[c][r])) << name << " " << r;
      nonZero = nonZero || t->GetColumns()[c][r] != 0;
    }
    EXPECT_TRUE(nonZero) << name;
  }
  EXPECT_TRUE(sawD1);
  EXPECT_TRUE(sawRtl);
  // The time plot with the panels of the statistics beneath: ink in the
  // lower half of the picture, where the panels are.
  TaPress(sh, QZ_GridEQ::kTsAction, 2);
  dlg->SetTpsMode(kPlotPointPlot);
  const QImage pic = dlg->TpsPane()->Picture(QSize(600, 900));
  EXPECT_GT(TaInk(pic, 0, 300), 1000);
  EXPECT_GT(TaInk(pic, 450, 900), 1000);
  EXPECT_TRUE(lv_test::Screenshot("ts_analyses", dlg, false));
  if (const char* folder = std::getenv("LV_SCREENSHOT_DIR"))
    pic.save(QString::fromUtf8(folder) + "/ts_time_plot_panels.png", "PNG");
  dlg->close();
  QCoreApplication::processEvents();
}
