// The temporal ETAS fits of the statistics dialog's " TS " and
// " TPS/Decluster " pages: how a fit ended is shown in the AIC row, the grid
// search of c has its row, the time-varying background models are fitted by
// their forcing-rate alternation, and "AIC=" of the TPS page fits without
// rewriting the parameter rows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

#include "seismicity_ui_test_util.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "maplayers/EqCatalogue.h"
#include "seismicity/Etas.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include <QTabWidget>

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;

// An ETAS sequence on [0, T) by branching: background rate mu, K = 0.02,
// alfa = 1, c = 0.01, p = 1.2, Gutenberg-Richter magnitudes of b = 1 above
// 3. Events closer than 1e-3 to the previous one are moved after it, so the
// single-precision times of the series stay in order and distinct.
std::vector<std::pair<double, double>> EtasEvents(double mu, double T, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> U(0, 1);
  std::exponential_distribution<double> mag(std::log(10.0));
  std::vector<std::pair<double, double>> ev;
  std::poisson_distribution<int> nb(mu * T);
  for (int i = nb(gen); i > 0; --i) ev.push_back({T * U(gen), mag(gen)});
  const double K = 0.02, alfa = 1.0, c = 0.01, p = 1.2;
  for (size_t g = 0; g < ev.size(); ++g) {
    const auto [tp, mp] = ev[g];
    std::poisson_distribution<int> kids(K * std::exp(alfa * mp) * std::pow(c, 1 - p) / (p - 1));
    for (int k = kids(gen); k > 0; --k) {
      const double dt = c * (std::pow(1 - U(gen), -1 / (p - 1)) - 1);
      if (tp + dt < T) ev.push_back({tp + dt, mag(gen)});
    }
  }
  std::sort(ev.begin(), ev.end());
  for (size_t i = 1; i < ev.size(); ++i)
    ev[i].first = std::max(ev[i].first, ev[i - 1].first + 1e-3);
  for (auto& e : ev) e.second = std::round((3.0 + e.second) * 10) / 10;
  return ev;
}

std::shared_ptr<QZ_PSdata> EtasSeries(double mu, double T, unsigned seed) {
  std::vector<QZ_PsEvent> ev;
  for (auto [t, m] : EtasEvents(mu, T, seed)) {
    QZ_PsEvent e;
    e.time = float(t);
    e.magnitude = float(m);
    ev.push_back(e);
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "etas", "km", "day");
  return s;
}

void Click(QZ_GridEQ* sh, int page, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, page, row, col))
      << "page " << page << " row " << row << " col " << col;
}

void ChooseModel(QZ_GridEQ* sh, int page, int row, int type) {
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, page, row, 1, type));
  ASSERT_EQ(sh->Etas()->rec.type, type);
}

std::vector<std::string> ResultColumns(CDlgTPS& dlg) {
  std::vector<std::string> names;
  QTableWidget* t = dlg.ResultTable();
  for (int c = 0; c < t->columnCount(); ++c)
    names.push_back(t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text().toStdString()
                                               : std::string());
  return names;
}

// "Set.." of the TPS page with the model of the given type.
void SetTps(QZ_GridEQ* sh, int type) {
  const int P = QZ_GridEQ::kPageTps;
  sh->RunTPS(QZ_GridEQ::kTpsSet, 1);
  ASSERT_GT(sh->Etas()->Count(), 100);
  ChooseModel(sh, P, QZ_GridEQ::kTpsEtasModel, type);
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasIndex, 1, "0");
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasIndex, 2, std::to_string(sh->Etas()->Count() - 1));
}
}  // namespace

// The AIC row of the TPS page tells how the fit ended: the quasi-Newton
// method cannot work on a model without a gradient form, a fit stopped at
// its iteration limit says so, a converged one leaves the cell blank. Its
// "AIC=" fits like "minAIC.." but leaves the parameter rows as they were.
TEST(EtasFits, TpsAicRowShowsHowTheFitEnded) {
  EnsureQt();
  CDlgTPS dlg(EtasSeries(1.0, 250, 21), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTps;
  SetTps(sh, 13);
  ASSERT_TRUE(seismicity_ui_test::HasList(sh, P, QZ_GridEQ::kTpsMinAIC, 1));
  EXPECT_EQ(seismicity_ui_test::ListText(sh, P, QZ_GridEQ::kTpsMinAIC, 1), "1: Powell");
  // "AIC=": the model is fitted, the parameter rows keep their text.
  const std::string kRow = sh->CellText(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 1);
  const double k0 = sh->Etas()->rec.K0;
  Click(sh, P, QZ_GridEQ::kTpsAIC, 0);
  const double aic = sh->CellValue(P, QZ_GridEQ::kTpsAIC, 1);
  EXPECT_NEAR(aic, sh->Etas()->rec.AIC, 0.01);
  EXPECT_NE(sh->Etas()->rec.K0, k0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 1), kRow);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsAIC, 3), "Converged");
  EXPECT_EQ(int(sh->Etas()->LastFitStatus()), int(EtasFitStatus::Converged));
  // "minAIC.." writes the fitted parameters into the rows.
  Click(sh, P, QZ_GridEQ::kTpsMinAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 1),
            QString::asprintf("K=%g", sh->Etas()->rec.K0).toStdString());
  // A tolerance no change meets (set on the model: the sheet takes only
  // positive ones): Powell stops at its sweep limit.
  sh->SetCellText(P, QZ_GridEQ::kTpsMinAIC, 3, "eps=-1");
  EXPECT_EQ(sh->Etas()->rec.eps, 1e-6);
  sh->Etas()->rec.eps = -1;
  Click(sh, P, QZ_GridEQ::kTpsMinAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsAIC, 3),
            "Not converged: the optimiser stopped at its iteration limit");
  sh->SetCellText(P, QZ_GridEQ::kTpsMinAIC, 3, "eps=1e-6");
  EXPECT_EQ(sh->Etas()->rec.eps, 1e-6);
  // DFP on type 6 (no gradient form).
  ChooseModel(sh, P, QZ_GridEQ::kTpsEtasModel, 6);
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTpsMinAIC, 1, 0));
  EXPECT_EQ(sh->Etas()->optimiser, 0);
  Click(sh, P, QZ_GridEQ::kTpsMinAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsAIC, 3), "The optimiser cannot work on this model");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The " TS " page: "AIC=" evaluates the given parameters (no message, the
// record unchanged); "minAIC.." fits them.
TEST(EtasFits, TsAicEvaluatesAndMinAicFits) {
  EnsureQt();
  auto s = EtasSeries(1.0, 250, 22);
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=" + std::to_string(s->GetRowCount()));
  Click(sh, P, QZ_GridEQ::kTsStep, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  ChooseModel(sh, P, QZ_GridEQ::kTsEtasModel, 13);
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 1, "0");
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 2, std::to_string(sh->Etas()->Count() - 1));
  const double k0 = sh->Etas()->rec.K0;
  Click(sh, P, QZ_GridEQ::kTsAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), " ");
  EXPECT_DOUBLE_EQ(sh->Etas()->rec.K0, k0);
  const double start = sh->CellValue(P, QZ_GridEQ::kTsAIC, 1);
  Click(sh, P, QZ_GridEQ::kTsMinAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), "Converged");
  EXPECT_LT(sh->CellValue(P, QZ_GridEQ::kTsAIC, 1), start);
  // Grid search without a method: the start point is evaluated, and said so.
  sh->Etas()->optimiser = 4;
  Click(sh, P, QZ_GridEQ::kTsMinAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), "No optimisation: the start point is evaluated");
}

// A fit goes off the window's thread: the page's other commands wait (and
// say so), a Stop ends the fit at its next evaluation and the model keeps the
// parameters it had; run to its end, the fitted copy replaces the model.
TEST(EtasFits, AFitRunsOffTheWindowsThreadAndAStopKeepsTheParameters) {
  EnsureQt();
  auto s = EtasSeries(1.0, 400, 24);
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=" + std::to_string(s->GetRowCount()));
  Click(sh, P, QZ_GridEQ::kTsStep, 1);
  ChooseModel(sh, P, QZ_GridEQ::kTsEtasModel, 13);
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 1, "0");
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 2, std::to_string(sh->Etas()->Count() - 1));
  const QZ_ETASPar start = sh->Etas()->rec;
  sh->Grid(P)->ClickCell(0, QZ_GridEQ::kTsMinAIC);
  ASSERT_TRUE(platform::BackgroundJob::Running());
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), "Fitting: Stop (status bar) ends the fit");
  platform::BackgroundJob::Stop();
  ASSERT_TRUE(platform::BackgroundJob::Wait(10000));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), "Stopped by the user: the parameters are kept");
  EXPECT_EQ(sh->Etas()->rec.K0, start.K0);
  EXPECT_EQ(sh->Etas()->rec.p, start.p);
  EXPECT_EQ(sh->Etas()->control, nullptr);
  // Run to its end: the model is the fitted copy.
  Click(sh, P, QZ_GridEQ::kTsMinAIC, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), "Converged");
  EXPECT_NE(sh->Etas()->rec.K0, start.K0);
  EXPECT_EQ(sh->Etas()->control, nullptr);
}

// Types 15 to 18 have no likelihood of their own: the pages fit them by the
// forcing-rate alternation. "AIC=" refits with the half width of the block's
// "ne_2" row and shows the forcing rate; "minAIC.." scans that row's range
// and writes the best value back.
TEST(EtasFits, TimeVaryingBackgroundModelsAreFittedByTheirForcingRate) {
  EnsureQt();
  CDlgTPS dlg(EtasSeries(1.0, 120, 23), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTps, smooth = QZ_GridEQ::kTpsSmoothing;
  SetTps(sh, 16);
  const int n = sh->Etas()->WindowCount();
  EXPECT_EQ(sh->CellText(P, smooth, 0), "ne_2");
  EXPECT_EQ(sh->CellText(P, smooth, 1), "20");
  EXPECT_EQ(sh->CellText(P, smooth, 2), "=2, 16, *=2");
  // A looser tolerance keeps the alternation short.
  sh->SetCellText(P, QZ_GridEQ::kTpsMinAIC, 3, "eps=1e-3");
  Click(sh, P, QZ_GridEQ::kTpsAIC, 0);
  EXPECT_EQ(sh->Etas()->rec.ne_2, 20);
  EXPECT_EQ(sh->Etas()->rec.type, 16);
  const double aic = sh->CellValue(P, QZ_GridEQ::kTpsAIC, 1);
  EXPECT_TRUE(std::isfinite(aic) && aic != 0) << sh->CellText(P, QZ_GridEQ::kTpsAIC, 1);
  EXPECT_EQ(ResultColumns(dlg), (std::vector<std::string>{"time", "#", "R0(t)", "f.s."}));
  EXPECT_EQ(dlg.ResultTable()->rowCount(), n);
  // The forcing rate varies over the window.
  std::set<std::string> rates;
  for (int r = 0; r < n; ++r) rates.insert(dlg.ResultTable()->item(r, 2)->text().toStdString());
  EXPECT_GT(rates.size(), 3u);
  // The scan over 2, 4, 8.
  sh->SetCellText(P, smooth, 2, "=2, 8, *=2");
  Click(sh, P, QZ_GridEQ::kTpsMinAIC, 0);
  const std::string best = sh->CellText(P, smooth, 1);
  ASSERT_EQ(best.rfind("ne_2_opt=", 0), 0u) << best;
  const int v = std::atoi(best.c_str() + 9);
  EXPECT_TRUE(v == 2 || v == 4 || v == 8) << best;
  EXPECT_EQ(sh->Etas()->rec.ne_2_opt, v);
  EXPECT_EQ(ResultColumns(dlg),
            (std::vector<std::string>{"time", "#", "ne/2:2", "ne/2:4", "ne/2:8"}));
  EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kTpsAIC, 1), sh->Etas()->rec.AIC, 0.01);
  // The choice rows of a fit follow.
  EXPECT_TRUE(seismicity_ui_test::HasList(sh, P, QZ_GridEQ::kTpsDo, 1));
  if (const char* out = std::getenv("LV_STAT_PICTURES")) {  // for looking at them
    sh->Tabs()->setCurrentIndex(P);
    sh->Grid(P)->GotoCell(0, QZ_GridEQ::kTpsEtasFirstPar);
    dlg.resize(1100, 800);
    dlg.grab().save(QString(out) + "/tps_forcing.png");
  }
  // The spline model (15) on the TS page: "dim" row, its range, "nDim_opt=".
  const int T = QZ_GridEQ::kPageTs;
  sh->SetCellText(T, QZ_GridEQ::kTsWindow, 2, "nW=" + std::to_string(dlg.Target()->GetRowCount()));
  Click(sh, T, QZ_GridEQ::kTsStep, 1);
  ChooseModel(sh, T, QZ_GridEQ::kTsEtasModel, 15);
  EXPECT_EQ(sh->CellText(T, QZ_GridEQ::kTsAicC, 0), "ne_2,oder");
  EXPECT_EQ(sh->CellText(T, QZ_GridEQ::kTsSmoothing, 0), "dim");
  EXPECT_EQ(sh->CellText(T, QZ_GridEQ::kTsSmoothing, 2), "=2, 5, +=1");
  sh->SetCellText(T, QZ_GridEQ::kTsEtasIndex, 1, "0");
  sh->SetCellText(T, QZ_GridEQ::kTsEtasIndex, 2, std::to_string(sh->Etas()->Count() - 1));
  sh->SetCellText(T, QZ_GridEQ::kTsSmoothing, 2, "=3, 4, +=1");
  Click(sh, T, QZ_GridEQ::kTsMinAIC, 0);
  const std::string dim = sh->CellText(T, QZ_GridEQ::kTsSmoothing, 1);
  EXPECT_TRUE(dim == "nDim_opt=3" || dim == "nDim_opt=4") << dim;
  EXPECT_EQ(ResultColumns(dlg), (std::vector<std::string>{"time", "#", "Dim:3", "Dim:4"}));
  EXPECT_EQ(sh->Etas()->rec.type, 15);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The grid search of c from the catalogue's statistics dialog in the real
// shell: the "AIC(c).." row exists for the types that hold c (6 to 11) on
// both pages, runs the fits over its range, shows their table and leaves the
// best c in the model.
TEST(EtasFits, GridSearchOfCFromTheCatalogueDialog) {
  EnsureQt();
  {
    seismicity_ui_test::Shell shell("LunavexEtasFitTest");
    ASSERT_TRUE(shell.ok);
    const QTemporaryDir& dir = shell.home.dir;
    CLunaveApp& app = shell.app;
    CMainFrame& frame = *shell.frame;
    // The sequence as an EQT catalogue: days from 2010-01-01.
    std::vector<QZ_EqEvent> cat;
    for (auto [t, m] : EtasEvents(1.0, 200, 24)) {
      QZ_EqEvent e;
      const int day = int(t);
      const double rest = (t - day) * 24;
      e.year = 2010;
      e.month = std::uint8_t(1 + day / 28);
      e.day = std::uint8_t(1 + day % 28);
      e.hour = std::uint8_t(rest);
      e.minute = std::uint8_t((rest - e.hour) * 60);
      e.second = float(((rest - e.hour) * 60 - e.minute) * 60);
      e.latitude = 38;
      e.longitude = 142;
      e.depth = 10;
      e.magnitude = float(m);
      cat.push_back(e);
    }
    const std::string path = dir.path().toStdString() + "/etas.eqt";
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, cat, QZ_EqtWriteOptions()));
    ASSERT_TRUE(app.OpenDocumentFile(path));
    QAction* cmd = frame.Action(ID_EQ_STATISTICS);
    ASSERT_TRUE(cmd);
    cmd->trigger();
    QCoreApplication::processEvents();
    CDlgTPS* dlg = QZ_LastStatDialog();
    ASSERT_TRUE(dlg);
    QZ_GridEQ* sh = dlg->Sheet();
    const int P = QZ_GridEQ::kPageTs, row = QZ_GridEQ::kTsAicC;
    const int n = dlg->Target()->GetRowCount();
    ASSERT_GT(n, 100);
    sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=" + std::to_string(n));
    Click(sh, P, QZ_GridEQ::kTsStep, 1);
    ASSERT_EQ(sh->TsBuildState(), 2);
    // Type 13 fits c: no search row.
    ChooseModel(sh, P, QZ_GridEQ::kTsEtasModel, 13);
    EXPECT_FALSE(seismicity_ui_test::HasButton(sh, P, row, 0));
    EXPECT_EQ(sh->CellText(P, row, 0), "-");
    ChooseModel(sh, P, QZ_GridEQ::kTsEtasModel, 9);
    ASSERT_TRUE(seismicity_ui_test::HasButton(sh, P, row, 0));
    EXPECT_EQ(sh->CellText(P, row, 2), "c=0.0001, 1, *=1.5");
    // The TPS page has the row too.
    ASSERT_TRUE(seismicity_ui_test::HasButton(sh, QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsAicC, 0));
    EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsAicC, 2), "c=0.0001, 1, *=1.5");
    sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 1, "0");
    sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 2, std::to_string(sh->Etas()->Count() - 1));
    sh->SetCellText(P, row, 2, "c=0.001, 0.1, *=10");
    Click(sh, P, row, 0);
    EXPECT_EQ(ResultColumns(*dlg), (std::vector<std::string>{"c", "p0", "K", "Alfa", "p", "AIC"}));
    QTableWidget* t = dlg->ResultTable();
    ASSERT_EQ(t->rowCount(), 3);
    int best = 0;
    for (int r = 1; r < 3; ++r)
      if (t->item(r, 5)->text().toDouble() < t->item(best, 5)->text().toDouble()) best = r;
    EXPECT_NEAR(sh->Etas()->rec.c, t->item(best, 0)->text().toDouble(), 1e-9);
    EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kTsAIC, 1), t->item(best, 5)->text().toDouble(), 0.01);
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3), "Converged");
    EXPECT_EQ(sh->CellText(P, row, 3).rfind("best c=", 0), 0u) << sh->CellText(P, row, 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    delete dlg;
    app.CloseAllDocuments();
  }
}
