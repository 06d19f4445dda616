// The periodicity and stacking rows of the statistics dialog in the real
// Lunavex shell (offscreen): a synthetic catalogue of 3000 events is opened,
// its tidal phases computed from the "Tidal and CFS" menu, "Earthquake
// statistics..." opens the dialog, and the " PS-t " "Do.." of "0:
// Freq(tide phase)|n=12" and of "Self Triggering" put their tables into the
// catalogue frame's table, shown in its "Data" and "X-Ys graph" tabs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <random>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity_ui_test_util.h"

using namespace seismicity_ui_test;

namespace {
void PeriodicityMenuClick(QZ_GridEQ* sh, int row, int col) {
  ASSERT_TRUE(PressButton(sh, QZ_GridEQ::kPagePst, row, col)) << row << "," << col;
  QCoreApplication::processEvents();
}

// 3000 events over a year off NE Japan: 50 M 6.5 main events, each with 40
// aftershocks decaying as Omori's law within a few days, the rest random.
std::vector<QZ_EqEvent> PeriodicityMenuCatalogue() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  const double day0 = JulianDayOfDate(2010, 1, 1, 0, 0, 0, 9);
  std::vector<std::pair<double, QZ_EqEvent>> ev;
  auto add = [&](double jd, double lat, double lon, float m) {
    int Y, M, D, h, mi;
    float s;
    JulianDayToDate(jd, Y, M, D, h, mi, s, 9);
    QZ_EqEvent e;
    e.year = std::int16_t(Y), e.month = std::uint8_t(M), e.day = std::uint8_t(D);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = std::floor(s);
    e.latitude = float(lat), e.longitude = float(lon), e.depth = 20, e.magnitude = m;
    ev.push_back({jd, e});
  };
  for (int k = 0; k < 50; ++k) {
    const double t0 = day0 + 7.0 * k + 0.3, lat = 37 + 2 * u(rng), lon = 142 + u(rng);
    add(t0, lat, lon, 6.5f);
    for (int j = 0; j < 40; ++j) {
      const double lag = 0.05 * (std::pow(1 - u(rng) * 0.99, -1 / 0.1) - 1);
      add(t0 + 0.001 + std::min(lag, 6.0), lat + 0.05 * u(rng), lon + 0.05 * u(rng), 3.5f);
    }
  }
  while (ev.size() < 3000) add(day0 + 365 * u(rng), 36 + 5 * u(rng), 141 + 3 * u(rng), 3.0f);
  std::sort(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<QZ_EqEvent> out;
  for (auto& p : ev) out.push_back(p.second);
  return out;
}
}  // namespace

TEST(PeriodicityMenu, TidalTestAndSelfTriggeringFillTheFrameTable) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Shell shell("LunavexPeriodicity");
  ASSERT_TRUE(shell.ok);
  const std::string path = dir.path().toStdString() + "/synthetic.eqt";
  QZ_EqtWriteOptions o;
  o.zone = 9;
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, PeriodicityMenuCatalogue(), o));
  ASSERT_TRUE(shell.app.OpenDocumentFile(path));
  auto* child = dynamic_cast<CCatalogueFrame*>(shell.frame->ActiveChild());
  ASSERT_TRUE(child);

  // Without tidal phases the test refuses with the message and no table.
  shell.frame->Action(ID_EQ_STATISTICS)->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Time Point Processing");
  QZ_GridEQ* sh = dlg->Sheet();
  PeriodicityMenuClick(sh, sh->PeriodicRow() + 1, 0);
  EXPECT_TRUE(shell.messages.Saw("No associated tidal phases for events in "));
  EXPECT_EQ(child->GetDocTable()->columnCount, 0);
  dlg->close();
  QCoreApplication::processEvents();

  // "Tidal and CFS" > "+Tidal phase", then the statistics again.
  QAction* tidal = shell.frame->Action(ID_EQ_TIDAL);
  ASSERT_TRUE(tidal);
  tidal->trigger();
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  QCoreApplication::processEvents();
  QAction* stat = shell.frame->Action(ID_EQ_STATISTICS);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->text().toStdString(), "&Earthquake statistics...");
  stat->trigger();
  QCoreApplication::processEvents();
  dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  sh = dlg->Sheet();
  EXPECT_EQ(sh->OwnerFrame(), child);
  ASSERT_EQ(dlg->Target()->GetRowCount(), 3000);
  ASSERT_TRUE(dlg->Target()->HasTidalPhases());
  // Eight columns (with the tidal phase): the rows of the page's sections.
  ASSERT_EQ(dlg->Target()->GetColumnCount(), 8);
  EXPECT_EQ(sh->AxisRow(), 12);
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPagePst, 18, 0), "Create new series");
  EXPECT_EQ(sh->StackRow(), 31);
  EXPECT_EQ(sh->PeriodicRow(), 39);
  const int pr = sh->PeriodicRow();
  ASSERT_TRUE(HasList(sh, QZ_GridEQ::kPagePst, pr + 1, 1));
  EXPECT_EQ(ListText(sh, QZ_GridEQ::kPagePst, pr + 1, 1), "0: Freq(tide phase)|n=12");
  PeriodicityMenuClick(sh, pr + 1, 0);

  QZ_MultiVarObj* t = child->GetDocTable();
  ASSERT_EQ(t->columnCount, 3);
  ASSERT_EQ(t->dataRowCount, 12);
  EXPECT_EQ(t->GetVariables()[0].GetName(), "Tidal phase angle");
  EXPECT_EQ(t->GetVariables()[1].GetName(), "Frequency");
  EXPECT_EQ(t->GetVariables()[2].GetName(), "sin()");
  EXPECT_EQ(t->header[0].rfind("N=3000, Schuster/Binomial tests: ps=", 0), 0u) << t->header[0];
  EXPECT_EQ(t->header[1].rfind("LURR=", 0), 0u) << t->header[1];
  // Schuster's p of the phases the menu command gave the events.
  auto* doc = dynamic_cast<CCatalogueDoc*>(child->GetDoc());
  ASSERT_TRUE(doc && doc->Layer());
  double C = 0, S = 0;
  int n = 0;
  for (const QZ_EqEvent& e : doc->Layer()->quakes) {
    if (e.tidalPhase == 180) continue;
    C += std::cos(e.tidalPhase * M_PI / 180), S += std::sin(e.tidalPhase * M_PI / 180), ++n;
  }
  const double ps = std::atof(t->header[0].c_str() + t->header[0].find("ps=") + 3);
  EXPECT_NEAR(ps, std::exp(-(C * C + S * S) / n), 0.006 * ps) << t->header[0];
  // Shown as table and graph in the frame's tabs.
  ASSERT_TRUE(child->GetGraphPane(0));
  EXPECT_EQ(child->GetGraphPane(0)->GetTable(), t);
  EXPECT_EQ(child->Tabs()->currentWidget(), child->GetGraphPane(0)->Widget());
  EXPECT_GE(child->Tabs()->indexOf(child->GetDataPane(0)->Widget()), 0);

  // "Self Triggering" "Do..": main events M >= 6, 5 days in 50 bins.
  const int K = sh->StackRow();
  sh->SetCellText(QZ_GridEQ::kPagePst, K + 2, 1, "Mc=6, 9.5");
  sh->SetCellText(QZ_GridEQ::kPagePst, K + 2, 2, "T=5 unit time");
  sh->SetCellText(QZ_GridEQ::kPagePst, K + 3, 1, "D=0, 30km");
  PeriodicityMenuClick(sh, K + 3, 2);
  ASSERT_GE(t->columnCount, 5);
  ASSERT_EQ(t->dataRowCount, 100);
  EXPECT_EQ(t->GetVariables()[0].GetName(), "Time");
  EXPECT_EQ(t->GetVariables()[1].GetName(), "n");
  EXPECT_EQ(t->GetVariables()[3].GetName(), "n~");
  const std::string last = t->header[std::size_t(t->headerCount - 1)];
  EXPECT_EQ(last.rfind("F/A events normalized by Nm: Nf=", 0), 0u) << last;
  EXPECT_NE(t->header[std::size_t(t->headerCount - 2)].find("Nm=50."), std::string::npos)
      << t->header[std::size_t(t->headerCount - 2)];
  EXPECT_NE(t->header[0].find("A.Shocks: K="), std::string::npos) << t->header[0];
  // The log-log variant: nBins rows of log10 values.
  PeriodicityMenuClick(sh, K + 3, 3);
  EXPECT_EQ(t->dataRowCount, 50);
  EXPECT_EQ(t->GetVariables()[0].GetUnit(), "log");

  // Refusals: more bins than the fit takes, an unreadable main-event date.
  sh->SetCellText(QZ_GridEQ::kPagePst, K + 2, 3, "nT=9000");
  PeriodicityMenuClick(sh, K + 3, 2);
  EXPECT_TRUE(shell.messages.Saw("number of grids nT between 1 and 8000"));
  sh->SetCellText(QZ_GridEQ::kPagePst, K + 2, 3, "nT=50");
  ASSERT_TRUE(PickLine(sh, QZ_GridEQ::kPagePst, K + 2, 0, 1));
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPagePst, K + 2, 1).rfind("T0=2009/12/31", 0), 0u)
      << sh->CellText(QZ_GridEQ::kPagePst, K + 2, 1);
  sh->SetCellText(QZ_GridEQ::kPagePst, K + 2, 1, "T0=soon");
  PeriodicityMenuClick(sh, K + 3, 2);
  EXPECT_TRUE(shell.messages.Saw("Not a date of the main event"));

  // "Mage=..": the Moon's age of a date; an unreadable one is refused.
  sh->SetCellText(QZ_GridEQ::kPagePst, pr + 5, 1, "2010/01/16 07:11:00");
  PeriodicityMenuClick(sh, pr + 5, 0);
  const std::string age = sh->CellText(QZ_GridEQ::kPagePst, pr + 5, 3);
  ASSERT_EQ(age.rfind("Mage=", 0), 0u) << age;
  // A day after the new moon of 2010/01/15 07:11 UTC.
  EXPECT_NEAR(std::atof(age.c_str() + 5), 1.0, 0.5);
  sh->SetCellText(QZ_GridEQ::kPagePst, pr + 5, 1, "yesterday");
  PeriodicityMenuClick(sh, pr + 5, 0);
  EXPECT_TRUE(shell.messages.Saw("Not a date"));

  // "8: Singular Spectrum Analysis(0)": the monthly counts of the year
  // (the month of the last event counts too: 12 months, window 4) and
  // their components into the frame's table, the weighted correlations
  // into its child; "9: .. (1)" the eigenvalues.
  ASSERT_TRUE(PickLine(sh, QZ_GridEQ::kPagePst, pr + 1, 1, 8));
  EXPECT_EQ(ListText(sh, QZ_GridEQ::kPagePst, pr + 1, 1), "8: Singular Spectrum Analysis(0)");
  PeriodicityMenuClick(sh, pr + 1, 0);
  EXPECT_EQ(t->header[0], "SSA component, N=12, M=4");
  ASSERT_EQ(t->columnCount, 6);
  EXPECT_EQ(t->GetVariables()[0].GetName(), "Time");
  EXPECT_EQ(t->GetVariables()[0].GetUnit(), "day");
  EXPECT_EQ(t->GetVariables()[2].GetName(), "F~(i)|k=1");
  EXPECT_DOUBLE_EQ(t->GetColumns()[0][0], 15.0);
  double counted = 0;
  for (int i = 0; i < 12; ++i) counted += t->GetColumns()[1][i];
  EXPECT_GT(counted, 2700);
  EXPECT_LT(counted, 3300);
  ASSERT_TRUE(t->child);
  EXPECT_EQ(t->child->columnCount, 5);
  EXPECT_EQ(child->Tabs()->currentWidget(), child->GetGraphPane(0)->Widget());
  ASSERT_TRUE(PickLine(sh, QZ_GridEQ::kPagePst, pr + 1, 1, 9));
  PeriodicityMenuClick(sh, pr + 1, 0);
  EXPECT_EQ(t->child->GetVariables()[2].GetName(), "Contrib(%)");

  // " TS " "m-dimensional correlation" of the test window: "Do" fills the
  // table with log r against log C.
  const int T = QZ_GridEQ::kPageTs;
  ASSERT_TRUE(PressButton(sh, T, QZ_GridEQ::kTsStep, 1));  // builds the statistics rows
  ASSERT_EQ(sh->TsBuildState(), 2);
  EXPECT_EQ(sh->CellText(T, 42, 0), "m-dimensional correlation");
  EXPECT_EQ(sh->CellText(T, QZ_GridEQ::kTsEmbedding, 0), "m,dt,nt");
  sh->SetCellText(T, QZ_GridEQ::kTsEmbedding, 1, "2");
  sh->SetCellText(T, QZ_GridEQ::kTsEmbedding, 2, "0.05");
  sh->SetCellText(T, QZ_GridEQ::kTsEmbedding, 3, "20");
  ASSERT_TRUE(PressButton(sh, T, QZ_GridEQ::kTsEmbeddingDo, 1));
  QCoreApplication::processEvents();
  ASSERT_EQ(t->columnCount, 3);
  ASSERT_EQ(t->dataRowCount, 20);
  EXPECT_EQ(t->GetVariables()[1].GetName(), "r(k)");
  EXPECT_EQ(t->GetVariables()[2].GetName(), "w(k)");
  EXPECT_EQ(t->header[1].rfind("m(2)-dim correlation, a=", 0), 0u) << t->header[1];
  // A dimension above the window's events is refused with a message.
  sh->SetCellText(T, QZ_GridEQ::kTsEmbedding, 1, "100000");
  ASSERT_TRUE(PressButton(sh, T, QZ_GridEQ::kTsEmbeddingDo, 1));
  EXPECT_TRUE(shell.messages.Saw("m-dimensional correlation: give m >= 1"));
  EXPECT_EQ(t->dataRowCount, 20);

  // Time to failure: "0: Test AMR" relabels the rows and tabulates the
  // model curve into the frame's table, shown as its graph.
  const int ttf = pr + 13;
  ASSERT_TRUE(PickLine(sh, QZ_GridEQ::kPagePst, ttf, 1, 0));
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPagePst, ttf + 2, 0), "a,b");
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPagePst, ttf + 3, 1), "m=0.3");
  PeriodicityMenuClick(sh, ttf, 0);
  ASSERT_EQ(t->columnCount, 2);
  EXPECT_EQ(t->GetVariables()[0].GetName(), "(tc-t)/tc");
  EXPECT_EQ(t->header[0], "AMR: A=1.00, B=-1.00, m=0.30\n");
  EXPECT_NEAR(t->GetColumns()[1][0], 1 - std::pow(0.01, 0.3), 1e-12);
  EXPECT_EQ(child->Tabs()->currentWidget(), child->GetGraphPane(0)->Widget());
  dlg->close();
  shell.app.CloseAllDocuments();
}
