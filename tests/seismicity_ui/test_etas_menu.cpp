// The temporal ETAS commands of the statistics sheet in the real Lunavex
// shell (offscreen): a catalogue simulated from known parameters opens as a
// catalogue document, its "Earthquake statistics..." command opens the
// dialog, and the " TPS/Decluster " page loads the events, fits the model,
// shows the cumulative count against the model's, the probabilities of being
// triggered (stored into the series) and the Monte-Carlo standard errors.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QImage>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/MessageRecorder.h"
#include "seismicity_ui_test_util.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "core/MathUtil.h"
#include "numerics/Rand.h"
#include "seismicity/Etas.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/StatDialog.h"

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;

void Click(QZ_GridEQ* sh, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, QZ_GridEQ::kPageTps, row, col))
      << "no button at " << row << ", " << col;
}
void Choose(QZ_GridEQ* sh, int row, int k) {
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, QZ_GridEQ::kPageTps, row, 1, k))
      << "no list in row " << row;
}
double Cell(QTableWidget* t, int r, int c) { return t->item(r, c)->text().toDouble(); }
}  // namespace

TEST(EtasMenu, TpsPageFitsShowsCountsProbabilitiesAndStandardErrors) {
  EnsureQt();
  {
    seismicity_ui_test::Shell shell("LunavexEtasMenuTest");
    ASSERT_TRUE(shell.ok);
    const QTemporaryDir& dir = shell.home.dir;
    CLunaveApp& app = shell.app;
    CMainFrame& frame = *shell.frame;
    MessageRecorder& messages = shell.messages;

    // 800 events of a temporal ETAS model (fixed generator) above M 2; the
    // run-time and the subtractive generators restarted, so that the
    // catalogue does not depend on what earlier tests drew.
    SeedRandomGenerators();
    int restart = -1;
    QZ_Math::SubtractiveRandom(&restart);
    QZ_ETASPar truth;
    truth.p0 = 0.5, truth.K0 = 0.02, truth.alfa = 1.0, truth.c = 0.01, truth.p = 1.1;
    truth.Mc = 2.0f;
    const int n = 800;
    std::vector<double> t(n), m(n);
    ASSERT_EQ(SimulateEtasCatalogue(truth, 1.0f, 6.0f, t.data(), m.data(), n), n);
    std::vector<QZ_EqEvent> ev;
    const double jd0 = JulianDayOfDate(2010, 1, 1, 0, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
      QZ_EqEvent e;
      int Y, M, D, h, mi;
      float sec;
      JulianDayToDate(jd0 + t[i], Y, M, D, h, mi, sec, 0);
      e.year = std::int16_t(Y), e.month = std::uint8_t(M), e.day = std::uint8_t(D);
      e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = sec;
      e.longitude = 142.0 + 0.001 * (i % 97), e.latitude = 38.0 + 0.001 * (i % 89);
      e.depth = 10, e.magnitude = float(std::round(m[i] * 100) / 100);
      ev.push_back(e);
    }
    const std::string path = dir.path().toStdString() + "/sequence.eqt";
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, QZ_EqtWriteOptions()));
    ASSERT_TRUE(app.OpenDocumentFile(path));
    frame.Action(ID_EQ_STATISTICS)->trigger();
    QCoreApplication::processEvents();
    CDlgTPS* dlg = QZ_LastStatDialog();
    ASSERT_TRUE(dlg) << (messages.texts.empty() ? "" : messages.texts.back());
    QZ_GridEQ* sh = dlg->Sheet();
    const int P = QZ_GridEQ::kPageTps;
    sh->Tabs()->setCurrentIndex(P);
    EXPECT_FALSE(dlg->ResultTable()->isVisible());

    // Set.. loads the window, minAIC.. fits and builds the result rows.
    Click(sh, QZ_GridEQ::kTpsSet, 1);
    // The events at or above the completeness magnitude of the window.
    ASSERT_GT(sh->Etas()->Count(), n / 2);
    ASSERT_LE(sh->Etas()->Count(), n);
    EXPECT_FALSE(seismicity_ui_test::HasList(sh, P, QZ_GridEQ::kTpsDo, 1));
    Click(sh, QZ_GridEQ::kTpsMinAIC, 0);
    const QZ_ETASPar& fit = sh->Etas()->rec;
    EXPECT_TRUE(std::isfinite(sh->CellValue(P, QZ_GridEQ::kTpsAIC, 1)));
    EXPECT_NE(sh->CellValue(P, QZ_GridEQ::kTpsAIC, 1), 0.0);
    // The parameter rows show the fit.
    EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 1), fit.K0,
                1e-5 * fit.K0 + 1e-12);
    EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 3), fit.p, 1e-5);
    EXPECT_GT(fit.p, 0.9);
    EXPECT_LT(fit.p, 2.5);
    std::printf("fit: %s\n", sh->Etas()->DescribeParameters().c_str());

    // The fit shows the residual analysis in the lower pane: the cumulative
    // count (black), the triggered and background sums (blue, green) and
    // the fitted intensity (red) over the window's events.
    EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotEtasCount);
    const QImage curves = dlg->TpsPane()->Picture(QSize(500, 350));
    EXPECT_EQ(dlg->TpsPane()->LastDrawn(), sh->Etas()->WindowCount());
    int red = 0, black = 0, blue = 0, green = 0;
    for (int y = 0; y < curves.height(); ++y)
      for (int x = 0; x < curves.width(); ++x) {
        red += curves.pixel(x, y) == qRgb(255, 0, 0);
        black += curves.pixel(x, y) == qRgb(0, 0, 0);
        blue += curves.pixel(x, y) == qRgb(0, 0, 255);
        green += curves.pixel(x, y) == qRgb(0, 255, 0);
      }
    EXPECT_GT(red, 100);
    EXPECT_GT(black, 300);
    EXPECT_GT(blue, 50);
    EXPECT_GT(green, 50);
    // "0: Ramda vs time": the same counts as a table.
    Choose(sh, QZ_GridEQ::kTpsDo, 0);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    QTableWidget* res = dlg->ResultTable();
    ASSERT_FALSE(res->isHidden());
    ASSERT_EQ(res->columnCount(), 4);
    ASSERT_EQ(res->rowCount(), sh->Etas()->WindowCount());
    EXPECT_EQ(res->horizontalHeaderItem(2)->text().toStdString(), "N_model(t)");
    const int last = res->rowCount() - 1;
    // At the likelihood's maximum the integrated intensity equals the count.
    EXPECT_NEAR(Cell(res, last, 2), Cell(res, last, 1), 0.05 * last);
    EXPECT_NEAR(Cell(res, last / 2, 2), Cell(res, last / 2, 1), 0.15 * last);
    for (int r = 0; r < res->rowCount(); ++r) ASSERT_GT(Cell(res, r, 3), 0) << r;

    // "2: Omg vs i": with a constant background the maximum-likelihood
    // condition of p0 makes the background probabilities sum to p0 T.
    Choose(sh, QZ_GridEQ::kTpsDo, 2);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    ASSERT_EQ(res->columnCount(), 5);
    EXPECT_EQ(res->horizontalHeaderItem(4)->text().toStdString(), "N(B.G.)");
    double background = 0;
    for (int r = 0; r < res->rowCount(); ++r) {
      const double o = Cell(res, r, 1);
      ASSERT_GE(o, 0.0);
      ASSERT_LE(o, 1.0);
      background += 1 - o;
      ASSERT_NEAR(Cell(res, r, 3) + Cell(res, r, 4), r, 1e-3 * (1 + r));
    }
    EXPECT_EQ(Cell(res, 0, 1), 0.0);  // nothing before the first event
    const double T = Cell(res, res->rowCount() - 1, 0) - Cell(res, 0, 0);
    EXPECT_NEAR(background, fit.p0 * T, 0.05 * fit.p0 * T) << fit.p0 << " " << T;
    EXPECT_GT(background, 0.2 * n);
    EXPECT_LT(background, 0.98 * n);

    // "1: Forcing rate vs time": the constant background of this model and
    // its trapezoid count, p0 (t - t0) at every event.
    Choose(sh, QZ_GridEQ::kTpsDo, 1);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    ASSERT_EQ(res->columnCount(), 4);
    ASSERT_EQ(res->rowCount(), sh->Etas()->Count());
    EXPECT_EQ(res->horizontalHeaderItem(3)->text().toStdString(), "f.s.");
    for (int r : {0, res->rowCount() / 3, res->rowCount() - 1}) {
      EXPECT_NEAR(Cell(res, r, 2), fit.p0, 1e-6 * fit.p0);
      EXPECT_NEAR(Cell(res, r, 3), fit.p0 * (Cell(res, r, 0) - Cell(res, 0, 0)),
                  1e-6 * (1 + Cell(res, r, 3)));
    }
    // "2: Omg vs i" again, then "3: Update Omg data field" stores them in
    // the series' column.
    Choose(sh, QZ_GridEQ::kTpsDo, 2);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    Choose(sh, QZ_GridEQ::kTpsDo, 3);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    const double* prob = dlg->Target()->GetColumn(dlg->Target()->probabilityColumn);
    ASSERT_TRUE(prob);
    const std::vector<int>& src = sh->Etas()->SourceIndex();
    for (int k : {1, res->rowCount() / 2, res->rowCount() - 1})
      EXPECT_NEAR(prob[src[std::size_t(k)]], Cell(res, k, 1), 1e-6) << k;
    EXPECT_EQ(dlg->Target()->triggerMark, 1);
    EXPECT_NE(sh->CellText(P, QZ_GridEQ::kTpsDo, 3).find("stored"), std::string::npos);
    // The catalogue's events take them too, each from the row it became.
    auto* child = dynamic_cast<CCatalogueFrame*>(frame.ActiveChild());
    auto* cdoc = child ? dynamic_cast<CCatalogueDoc*>(child->GetDoc()) : nullptr;
    ASSERT_TRUE(cdoc && cdoc->Layer());
    const std::vector<int>& rowEvent = dlg->Target()->eventIndex;
    for (int k : {1, res->rowCount() / 2, res->rowCount() - 1}) {
      const int row = src[std::size_t(k)];
      EXPECT_FLOAT_EQ(cdoc->Layer()->quakes[std::size_t(rowEvent[std::size_t(row)])].probability,
                      float(prob[row]))
          << k;
    }

    // "2: MC simulation"": three refitted catalogues into the file the
    // dialog names and the table.
    FileDialogRecorder dialogs;
    const std::string out = dir.path().toStdString() + "/errors.txt";
    dialogs.Answer(out);
    sh->SetCellText(P, QZ_GridEQ::kTpsRun, 3, "nMC=3");
    Choose(sh, QZ_GridEQ::kTpsRun, 2);
    Click(sh, QZ_GridEQ::kTpsRun, 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Write results to file");
    EXPECT_EQ(dialogs.requests[0].filter, "Text file(*.txt)|*.txt||");
    EXPECT_TRUE(std::ifstream(out).good());
    EXPECT_EQ(res->rowCount(), 3);
    EXPECT_EQ(res->columnCount(), 8);
    EXPECT_EQ(fit.K0, sh->Etas()->rec.K0);
    // The runs simulated on the side: the model still holds the catalogue,
    // and storing again gives the same probabilities.
    const std::vector<double> before(prob, prob + dlg->Target()->GetRowCount());
    Choose(sh, QZ_GridEQ::kTpsDo, 3);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    EXPECT_NE(sh->CellText(P, QZ_GridEQ::kTpsDo, 3).find("stored"), std::string::npos);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), prob));
    // "1: 1 Simulation" replaces the events: then they are not stored.
    Choose(sh, QZ_GridEQ::kTpsRun, 1);
    Click(sh, QZ_GridEQ::kTpsRun, 0);
    Choose(sh, QZ_GridEQ::kTpsDo, 3);
    Click(sh, QZ_GridEQ::kTpsDo, 0);
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsDo, 3).rfind("Set.. the data first", 0), 0u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), prob));
    delete dlg;
    app.CloseAllDocuments();
  }
}

namespace {
QZ_EqEvent Quake(int d, int h, double lat, double lon, float mag) {
  QZ_EqEvent e;
  e.year = 2001, e.month = 1, e.day = std::uint8_t(d), e.hour = std::uint8_t(h);
  e.minute = 0, e.second = 0;
  e.latitude = lat, e.longitude = lon;
  e.depth = 10, e.magnitude = mag;
  return e;
}
}  // namespace

TEST(EtasMenu, GlobalCrossTriggeringStacksTheTargetAroundTheCauseMainEvents) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  const std::string d = dir.path().toStdString() + "/";
  // Cause: an M6.2 main event on 2001-01-10 and an M4 below the bounds.
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(d + "main.eqt",
                                       {Quake(5, 0, 35.5, 135.5, 4), Quake(10, 0, 35, 135, 6.2f)},
                                       QZ_EqtWriteOptions()));
  // Target: 10 km is 0.0898 degrees of latitude on the 6378.137 km sphere.
  const double km10 = 10.0 / 6378.137 * 180 / M_PI;
  std::vector<QZ_EqEvent> ev = {Quake(1, 0, 35, 135, 2),          // 9 days before: bin 9
                                Quake(8, 12, 35 + km10, 135, 3),  // 1.5 days before
                                Quake(10, 0, 35, 135, 6.2f),      // the main event itself
                                Quake(10, 12, 35, 135.05, 3),     // 0.5 days after
                                Quake(10, 13, 35 + 2 * km10, 135, 2.5f),
                                Quake(10, 18, 35 + 5 * km10, 135, 2.5f),  // 50 km
                                Quake(11, 6, 35 + 20 * km10, 135, 3),     // 200 km: out
                                Quake(25, 0, 35, 135, 3)};                // beyond 10 days
  for (int k = 0; k < 6; ++k) ev.push_back(Quake(26 + k / 3, k, 34, 134, 2));
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(d + "this.eqt", ev, QZ_EqtWriteOptions()));
  std::string why;
  auto cause = QZ_CreateQuakeLayer(d + "main.eqt", nullptr, &why);
  auto target = QZ_CreateQuakeLayer(d + "this.eqt", nullptr, &why);
  ASSERT_TRUE(cause && target) << why;
  cause->SetTitle("main.eqt");
  auto s1 = QZ_SeriesFromLayer(*target, nullptr);
  auto s2 = QZ_SeriesFromLayer(*cause, nullptr);
  s2->title = "main.eqt";
  auto* dlg = new CDlgTPS(s1, s2);
  QZ_GridEQ* sh = dlg->Sheet();
  const int K = sh->StackRow(), P = QZ_GridEQ::kPagePst;
  ASSERT_TRUE(seismicity_ui_test::HasButton(sh, P, K + 4, 3));
  EXPECT_EQ(sh->CellText(P, K + 4, 3), "Do(Global)..");
  // Without the frame's layers the command says so.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, K + 4, 3));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back(), "Cause PS has not been specified!");
  sh->SetLayerSource([&](QZ_GmapPs_*& t, QZ_GmapPs_*& c, QZ_GeoProj*& p) {
    t = target.get(), c = cause.get(), p = nullptr;
    return true;
  });
  sh->SetCellText(P, K + 2, 1, "Mc=5.5, 7");
  sh->SetCellText(P, K + 2, 2, "T=10 unit time");
  sh->SetCellText(P, K + 2, 3, "nT=10");
  sh->SetCellText(P, K + 3, 1, "D=0, 100km");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, K + 4, 3));
  QTableWidget* res = dlg->ResultTable();
  ASSERT_FALSE(res->isHidden()) << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(res->rowCount(), 20);
  // Row 10 + k is aftershock bin k, row 9 - k foreshock bin k.
  EXPECT_EQ(Cell(res, 10, 1), 3.0);
  EXPECT_EQ(Cell(res, 11, 1), 0.0);
  EXPECT_EQ(Cell(res, 8, 1), 1.0);
  EXPECT_EQ(Cell(res, 0, 1), 1.0);
  // No main event in the bounds: the message names the cause layer.
  sh->SetCellText(P, K + 2, 1, "Mc=7.5, 9");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, K + 4, 3));
  EXPECT_EQ(messages.texts.back(), "No event of M>= Mc! in main.eqt");
  delete dlg;
  MessageBox::SetHandler(nullptr);
}
