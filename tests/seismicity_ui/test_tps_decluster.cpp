// The analysis program on the catalogue sample: the statistics dialog's
// " TPS/Decluster " page fits the temporal ETAS model, declusters it
// stochastically into the table and the series, draws the residual
// analysis, runs the non-parametric triggering model and the link windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/SpaceTimeView.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/MessageRecorder.h"
#include "maplayers/EqCatalogue.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointProcNonparam.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"

namespace tps_decluster_test {

const std::string kSample = std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt";
constexpr int P = QZ_GridEQ::kPageTps;

void TdPress(QZ_GridEQ* sh, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, col))
      << "no button at " << row << ", " << col;
  QCoreApplication::processEvents();
}
void TdPick(QZ_GridEQ* sh, int row, int k) {
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, row, 1, k)) << "no list in row " << row;
}
std::string TdHeader(QTableWidget* t, int c) {
  return t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text().toStdString() : "";
}
double TdValue(QTableWidget* t, int r, int c) { return t->item(r, c)->text().toDouble(); }

// A space-time branching catalogue of the test's own generator, as an EQT
// file: background events at 0.5 a day over 100 x 100 km near 38 N 141 E
// for 2000 days, magnitudes 2 to 6 (b = 1), children with Omori-Utsu delays
// (K 0.02, alpha 1.2, c 0.01 d, p 1.2) within a few km of their parent.
// Returns the number of background events.
int WriteBranchingCatalogue(const std::string& path, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> U(0, 1);
  auto mag = [&] { return std::min(2.0 - std::log10(1 - U(g)), 6.0); };
  struct Ev {
    double t, x, y, m;
  };
  const double T = 2000, c = 0.01, p = 1.2;
  std::vector<Ev> all;
  std::poisson_distribution<int> nb(0.5 * T);
  const int n0 = nb(g);
  for (int k = 0; k < n0; ++k) all.push_back({U(g) * T, U(g) * 100, U(g) * 100, mag()});
  for (std::size_t q = 0; q < all.size() && all.size() < 20000; ++q) {
    const Ev e = all[q];
    const double A = std::pow(c, 1 - p), B = std::pow(T - e.t + c, 1 - p);
    std::poisson_distribution<int> nk(0.02 * std::exp(1.2 * (e.m - 2)) * (A - B) / (p - 1));
    for (int k = nk(g); k > 0; --k) {
      const double d = std::pow(A - U(g) * (A - B), 1 / (1 - p)) - c;
      const double r = 0.5 * std::tan(U(g) * 1.5), th = U(g) * 2 * 3.141592653589793;
      all.push_back({e.t + d, e.x + r * std::cos(th), e.y + r * std::sin(th), mag()});
    }
  }
  std::sort(all.begin(), all.end(), [](const Ev& a, const Ev& b) { return a.t < b.t; });
  const double jd0 = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
  const double kmPerDegree = 6371.0 * 3.141592653589793 / 180;
  std::vector<QZ_EqEvent> ev;
  for (const Ev& a : all) {
    QZ_EqEvent e;
    int Y, M, D, h, mi;
    float sec;
    JulianDayToDate(jd0 + a.t, Y, M, D, h, mi, sec, 0);
    e.year = std::int16_t(Y), e.month = std::uint8_t(M), e.day = std::uint8_t(D);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = sec;
    e.latitude = 38.0 + a.y / kmPerDegree;
    e.longitude = 141.0 + a.x / (kmPerDegree * std::cos(38.0 * 3.141592653589793 / 180));
    e.depth = 10, e.magnitude = float(std::round(a.m * 100) / 100);
    ev.push_back(e);
  }
  if (!QZ_EqCatalogue::WriteEqt(path, ev, QZ_EqtWriteOptions())) return -1;
  return n0;
}

}  // namespace tps_decluster_test

TEST(TpsDeclusterProgram, SampleCatalogueDeclusteredFromTheStatisticsSheet) {
  using namespace tps_decluster_test;
  seismicity_ui_test::EnsureQt();
  seismicity_ui_test::Shell shell("LunavexTpsDecluster");
  ASSERT_TRUE(shell.ok);
  ASSERT_TRUE(dynamic_cast<CCatalogueDoc*>(shell.app.OpenDocumentFile(kSample)));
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
  QElapsedTimer clock;
  clock.start();

  // Set.. and minAIC..: the fit of the events above Mc.
  TdPress(sh, QZ_GridEQ::kTpsSet, 1);
  QZ_SelfExcite_Ext* e = sh->Etas();
  ASSERT_GT(e->Count(), 500);
  ASSERT_LE(e->WindowCount(), QZ_GridEQ::kAskFitEvents);
  EXPECT_TRUE(e->HasPositions());
  TdPress(sh, QZ_GridEQ::kTpsMinAIC, 0);
  std::printf("fit of %d events: %lld ms, %s\n", e->WindowCount(),
              static_cast<long long>(clock.elapsed()), e->DescribeParameters().c_str());
  EXPECT_GT(e->rec.K0, 0);

  // Kind 32222: the residual analysis in the lower pane.
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotEtasCount);
  const QImage pane = dlg->TpsPane()->Picture(QSize(800, 900));
  int blue = 0, green = 0;
  for (int y = 0; y < pane.height(); ++y)
    for (int x = 0; x < pane.width(); ++x)
      blue += pane.pixel(x, y) == qRgb(0, 0, 255), green += pane.pixel(x, y) == qRgb(0, 255, 0);
  EXPECT_GT(blue, 100);
  EXPECT_GT(green, 100);

  // Row 25 "2: Omg vs i": the five-column table; "3: Update Omg data field"
  // stores the probabilities in the series (mark 1).
  QTableWidget* res = dlg->ResultTable();
  TdPick(sh, QZ_GridEQ::kTpsDo, 2);
  TdPress(sh, QZ_GridEQ::kTpsDo, 0);
  ASSERT_EQ(res->columnCount(), 5);
  ASSERT_EQ(res->rowCount(), e->Count());
  EXPECT_EQ(TdHeader(res, 1), "Omg");
  EXPECT_EQ(TdHeader(res, 4), "N(B.G.)");
  const int last = res->rowCount() - 1;
  const double bg = TdValue(res, last, 4);
  EXPECT_GT(bg, 0.2 * last);
  EXPECT_LT(bg, 0.95 * last);
  TdPick(sh, QZ_GridEQ::kTpsDo, 3);
  TdPress(sh, QZ_GridEQ::kTpsDo, 0);
  const double* prob = s->GetColumn(s->probabilityColumn);
  ASSERT_TRUE(prob);
  EXPECT_EQ(s->triggerMark, 1);
  for (int k : {1, last / 2, last})
    EXPECT_NEAR(prob[e->SourceIndex()[std::size_t(k)]], TdValue(res, k, 1), 1e-6) << k;

  // Row 26 "Plot..": the magnitude-frequency counts of all, triggered and
  // background events, and the two pair-distance tables.
  const char* const firstNames[3] = {"", "Distance", ""};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    TdPick(sh, QZ_GridEQ::kTpsPlot, k);
    TdPress(sh, QZ_GridEQ::kTpsPlot, 0);
    EXPECT_GE(res->columnCount(), 4);
    EXPECT_GT(res->rowCount(), 2);
    if (*firstNames[k]) EXPECT_EQ(TdHeader(res, 0), firstNames[k]);
  }

  // Rows 31 to 37: the non-parametric model, 10 iterations from the
  // democratic start, its probabilities stored (mark 2).
  TdPress(sh, QZ_GridEQ::kTpsNpInit, 0);
  ASSERT_TRUE(sh->Nonparam());
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsNpRun, 1), "Iter=50");
  sh->SetCellText(P, QZ_GridEQ::kTpsNpRun, 1, "Iter=10");
  TdPress(sh, QZ_GridEQ::kTpsNpRun, 0);
  ASSERT_EQ(res->rowCount(), 10);
  EXPECT_EQ(TdHeader(res, 3), "Cost J");
  TdPick(sh, QZ_GridEQ::kTpsNpDo, 4);
  TdPress(sh, QZ_GridEQ::kTpsNpDo, 0);
  ASSERT_EQ(res->rowCount(), N);
  EXPECT_EQ(TdHeader(res, 1), "Omg");
  EXPECT_EQ(s->triggerMark, 2);
  for (int r : {1, N / 2, N - 1}) EXPECT_NEAR(prob[r], TdValue(res, r, 1), 1e-5) << r;
  for (int k : {0, 1, 2, 3, 5, 6, 7}) {
    TdPick(sh, QZ_GridEQ::kTpsNpDo, k);
    TdPress(sh, QZ_GridEQ::kTpsNpDo, 0);
    EXPECT_GT(res->columnCount(), 1) << k;
  }

  // A long run goes off the window's thread; a Stop ends it after the
  // current iteration, the model comes back with the iterations done and
  // the row says so.
  sh->SetCellText(P, QZ_GridEQ::kTpsNpRun, 1, "Iter=100000");
  sh->Grid(P)->ClickCell(0, QZ_GridEQ::kTpsNpRun);
  ASSERT_TRUE(platform::BackgroundJob::Running());
  EXPECT_EQ(sh->Nonparam(), nullptr);  // the run's meanwhile
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  platform::BackgroundJob::Stop();
  ASSERT_TRUE(platform::BackgroundJob::Wait(5000));
  ASSERT_TRUE(sh->Nonparam());
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsNpRun, 3).rfind("Stopped by the user after ", 0), 0u)
      << sh->CellText(P, QZ_GridEQ::kTpsNpRun, 3);
  EXPECT_LT(res->rowCount(), 100000);
  sh->SetCellText(P, QZ_GridEQ::kTpsNpRun, 1, "Iter=10");

  // Row 43 "Run..": link windows into "Prob_trg" with the cluster table.
  TdPress(sh, QZ_GridEQ::kTpsDecluster, 0);
  EXPECT_EQ(TdHeader(res, 5), "fore");
  EXPECT_GT(res->rowCount(), 5);
  int dependent = 0;
  for (int r = 0; r < N; ++r) {
    ASSERT_TRUE(prob[r] == 0.0 || prob[r] == 1.0) << r;
    dependent += prob[r] == 1.0;
  }
  EXPECT_GT(dependent, 10);
  EXPECT_LT(dependent, N / 2);
  EXPECT_EQ(s->triggerMark, 2);
  std::printf("%s; all rows %lld ms\n", sh->CellText(P, QZ_GridEQ::kTpsDecluster, 3).c_str(),
              static_cast<long long>(clock.elapsed()));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(shell.messages.texts.empty())
      << (shell.messages.texts.empty() ? "" : shell.messages.texts.front());
  EXPECT_TRUE(
      dlg->TpsPane()->Picture(QSize(800, 900)).save(shell.home.dir.filePath("residual.png")));
  delete dlg;
  shell.app.CloseAllDocuments();
}

// The " PS-t " time-to-failure block: "Test Fitting" of the model curve of
// its rows returns the curve's angular log-frequency and exponent, and
// "Fitting" of the series' cumulative energy fills the eight columns.
TEST(TpsDeclusterProgram, TimeToFailureTestFittingReproducesTheModel) {
  seismicity_ui_test::EnsureQt();
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < 300; ++i) {
    QZ_PsEvent e;
    // Accelerating: times crowd towards 100 days.
    e.time = float(100 * (1 - std::pow(1 - i / 300.0, 2)));
    e.magnitude = 3.0f + float(i % 7) * 0.3f;
    e.x = i % 10, e.y = i / 10;
    ev.push_back(e);
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "ttf", "km", "day");
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int R = sh->PeriodicRow() + 13;
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 3));
  sh->SetCellText(0, R + 1, 1, "t=0.01,1,*=1.02");
  sh->SetCellText(0, R + 2, 1, "a=0.03");
  sh->SetCellText(0, R + 2, 2, "b=0.12");
  sh->SetCellText(0, R + 2, 3, "c=-5.5");
  sh->SetCellText(0, R + 3, 1, "alf=0.75");
  sh->SetCellText(0, R + 3, 2, "omg=3.2");
  sh->RunPSt(R, 0);
  QTableWidget* res = dlg.ResultTable();
  ASSERT_EQ(res->columnCount(), 8);
  EXPECT_EQ(res->horizontalHeaderItem(4)->text().toStdString(), "SM_NGS");
  // The NGS fit's line: a, b, c, alfa, omg with their half-widths.
  const std::string line = sh->CellText(0, R, 4);
  double v[10];
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "Self-similar extrapolation of NGS: a=%lf(%lf), b=%lf(%lf), b=%lf(%lf), "
                        "alfa=%lf(%lf), omg=%lf(%lf)",
                        v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7, v + 8, v + 9),
            10)
      << line;
  EXPECT_NEAR(v[8], 3.2, 0.05) << line;
  EXPECT_NEAR(v[6], 0.75, 0.05) << line;
  EXPECT_NEAR(v[4], -5.5, 0.2) << line;
  // "Fitting" of the series.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 4));
  sh->RunPSt(R, 0);
  EXPECT_EQ(res->columnCount(), 8);
  EXPECT_EQ(res->horizontalHeaderItem(0)->text().toStdString(), "(tc-t)/tc");
  // "Prediction" with nMC below 2: the single extrapolation, six columns.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 6));
  sh->SetCellText(0, R + 3, 1, "1");
  sh->SetCellText(0, R + 3, 3, "x=0.1");
  sh->RunPSt(R, 0);
  EXPECT_EQ(res->columnCount(), 6);
  EXPECT_EQ(res->horizontalHeaderItem(4)->text().toStdString(), "E.P.");
}

// The time-to-failure list relabels its three parameter rows for each
// method; the model tests tabulate their curve over the range into the
// document table with the method's header, and the fits of the series read
// c and q from the "c*10^(q*M).." row.
TEST(TpsDeclusterProgram, TimeToFailureRowsAndModelCurves) {
  seismicity_ui_test::EnsureQt();
  platform::MessageRecorder messages;
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < 200; ++i) {
    QZ_PsEvent e;
    e.time = float(50 * (1 - std::pow(1 - i / 200.0, 2)));
    e.magnitude = 3.0f + float(i % 5) * 0.4f;
    e.x = i % 10, e.y = i / 10;
    ev.push_back(e);
  }
  auto s = std::make_shared<QZ_PSdata>();
  // 2455000.5 is 2009/06/18 00:00 UTC.
  s->LoadEvents(ev, 2455000.5, 0, "ttf", "km", "day");
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int R = sh->PeriodicRow() + 13;
  struct RowCase {
    int choice;
    const char* rows[3][5];
  };
  const RowCase cases[] = {
      {0,
       {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
        {"a,b", "a=1.0", "b=-1.0", "-", "a1,a2,fai of the model"},
        {"m", "m=0.3", "-", "-", "Alfa and Omg of the model"}}},
      {1,
       {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
        {"a1,a2,fai", "a1=-0.97", "a2=0.05", "c=2.36", "a1,a2,fai of the model"},
        {"alf, omg", "alf=0.3", "omg=5.0", " ", "Alfa and Omg of the model"}}},
      {3,
       {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
        {"a,b,c", "a=0.02", "b=0.1", "c=-6.0", "a,b,c of the model"},
        {"alf, omg", "alf=0.8", "omg=5.0", " ", "Alfa and Omg of the model"}}},
      {4,
       {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
        {" ", " ", " ", " ", " "},
        {" ", " ", " ", " ", " "}}},
      {5,
       {{"Time", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
        {"a,b,c", "a=0.02", "b=0.1", "c=-6.0", "a,b,c of the model"},
        {"alf, omg", "alf=0.8", "omg=5.0", "x=0.2", "Alfa and Omg of the model"}}},
      {7,
       {{"Time", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
        {" ", " ", " ", " ", " "},
        {" ", "nMC=50", "e=0.01", "x=0.2 ", "MC simulation"}}},
  };
  for (const RowCase& c : cases) {
    ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, c.choice));
    for (int k = 0; k < 3; ++k)
      for (int col = 0; col < 5; ++col)
        EXPECT_EQ(sh->CellText(0, R + 1 + k, col), c.rows[k][col])
            << "choice " << c.choice << " row " << k << " column " << col;
  }
  // "Test AMR": y = a + b x^m over the range, x from 1 down to 0 on the plot.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 0));
  sh->SetCellText(0, R + 1, 1, "t=0.01,1,*=1.5");
  sh->SetCellText(0, R + 2, 1, "a=2.0");
  sh->SetCellText(0, R + 2, 2, "b=-0.5");
  sh->SetCellText(0, R + 3, 1, "m=0.25");
  sh->RunPSt(R, 0);
  QZ_MultiVarObj* t = dlg.DocTable();
  ASSERT_EQ(t->columnCount, 2);
  ASSERT_EQ(t->dataRowCount, 13);  // 0.01 * 1.5^k, the last clipped to 1
  EXPECT_EQ(t->GetVariables()[0].GetName(), "(tc-t)/tc");
  EXPECT_EQ(t->GetVariables()[0].GetUnit(), "");
  EXPECT_EQ(t->GetVariables()[0].vmin, 1.0);
  EXPECT_EQ(t->GetVariables()[0].vmax, 0.0);
  for (int i = 0; i < t->dataRowCount; ++i) {
    const double x = t->GetColumns()[0][i];
    EXPECT_NEAR(x, std::min(0.01 * std::pow(1.5, i), 1.0), 1e-12);
    EXPECT_NEAR(t->GetColumns()[1][i], 2.0 - 0.5 * std::pow(x, 0.25), 1e-12) << i;
  }
  ASSERT_EQ(t->headerCount, 1);
  EXPECT_EQ(t->header[0], "AMR: A=2.00, B=-0.50, m=0.25\n");
  EXPECT_EQ(dlg.ResultTable()->rowCount(), 13);
  // "Test Normalization-group solution": 1 + a1 x^alf + a2 x^alf cos(omg ln x + fai).
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 1));
  sh->RunPSt(R, 0);
  ASSERT_EQ(t->headerCount, 1);
  EXPECT_EQ(t->header[0], "RGS: a1=-0.97, a2=0.05, fai=2.36, alfa=0.30, omg=5.00\n");
  for (int i = 0; i < t->dataRowCount; i += 40) {
    const double x = t->GetColumns()[0][i], xa = std::pow(x, 0.3);
    EXPECT_NEAR(t->GetColumns()[1][i], 1 - 0.97 * xa + 0.05 * xa * std::cos(5 * std::log(x) + 2.36),
                1e-12);
  }
  // "Test Self-similar extrapolation": two header lines, Ro and Fai of a, b.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 2));
  sh->RunPSt(R, 0);
  ASSERT_EQ(t->headerCount, 2);
  EXPECT_EQ(t->header[0],
            "Self-similar extracpolation of RGS: a=0.02, b=0.10, c=-6.00, alfa=0.80, omg=5.00\n");
  char ro[64];
  std::snprintf(ro, sizeof ro, " Ro=%.2f, Fai=%.2f\n", std::hypot(0.02, 0.1), std::atan(0.2));
  EXPECT_EQ(t->header[1], ro);
  // "Test Prediction": the curve's extrapolation to (1 - x) 1000 with 50
  // Monte-Carlo runs.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 5));
  sh->RunPSt(R, 0);
  ASSERT_GE(t->headerCount, 1);
  EXPECT_EQ(t->header[0].rfind("Tk=800.00, nMC=50", 0), 0u) << t->header[0];
  // "Prediction_UC" of the series with two runs.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 7));
  sh->SetCellText(0, R + 3, 1, "nMC=2");
  sh->RunPSt(R, 0);
  ASSERT_GE(t->headerCount, 3);
  EXPECT_NE(t->header[std::size_t(t->headerCount - 2)].find(", tk="), std::string::npos);
  // "Fitting": c and q of the moment row, the series' start time.
  sh->SetCellText(0, sh->AxisRow() + 8, 1, "c=1.5");
  sh->SetCellText(0, sh->AxisRow() + 8, 2, "q=1.20");
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, 0, R, 1, 4));
  sh->RunPSt(R, 0);
  ASSERT_GE(t->headerCount, 2);
  const std::string line1 = t->header[std::size_t(t->headerCount - 2)];
  EXPECT_NE(line1.find("E=10^(1.50 + 1.20)"), std::string::npos) << line1;
  EXPECT_EQ(line1.rfind("Data: ttf, T(", 0), 0u) << line1;
  EXPECT_EQ(t->header[std::size_t(t->headerCount - 1)], "START_TIME: 2009/06/18 00:00:00\n");
  // Fewer than three times: refused with a message, the table kept.
  sh->SetCellText(0, R + 1, 1, "t=0.5,1,+=1");
  const int before = t->dataRowCount;
  sh->RunPSt(R, 0);
  EXPECT_TRUE(messages.Saw("Give at least three times to failure"));
  EXPECT_EQ(t->dataRowCount, before);
}

// Too many events for the n x n tables: the rows say so and keep nothing.
TEST(TpsDeclusterProgram, PairTablesTooLargeForMemoryAreRefusedWithAMessage) {
  seismicity_ui_test::EnsureQt();
  std::vector<QZ_PsEvent> ev(24000);
  for (int i = 0; i < 24000; ++i) {
    ev[std::size_t(i)].time = float(i * 0.01);
    ev[std::size_t(i)].magnitude = 3.0f + float(i % 13) * 0.2f;
    ev[std::size_t(i)].x = i % 100, ev[std::size_t(i)].y = i / 100;
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "big", "km", "day");
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  sh->RunTPS(QZ_GridEQ::kTpsNpInit, 0);
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsNpInit, 1),
            "Out of memory!!, Decrease the number of events");
  EXPECT_FALSE(seismicity_ui_test::HasButton(sh, QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsNpRun, 0));
  // The ETAS model's mean-distance table (two n x n tables) of the same window.
  sh->SetCellText(QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsWindow, 2, "nW=24000");
  sh->RunTPS(QZ_GridEQ::kTpsSet, 1);
  ASSERT_GT(sh->Etas()->Count(), 23170);
  sh->TpsDerivedTableForTests(2);
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsPlot, 3),
            "Out of memory!!, Decrease the number of events");
}

// The non-parametric declustering as the user runs it at the page's
// defaults ("Init..", "..Run.." with 50 iterations, "4: show & update Omg")
// on a catalogue of known background: the background count the table shows
// is within 10 % of the truth.
TEST(TpsDeclusterProgram, NonparametricBackgroundCountAtTheDefaults) {
  using namespace tps_decluster_test;
  seismicity_ui_test::EnsureQt();
  seismicity_ui_test::Shell shell("LunavexTpsNonparam");
  ASSERT_TRUE(shell.ok);
  const std::string path = shell.home.dir.filePath("branching.eqt").toStdString();
  const int background = WriteBranchingCatalogue(path, 11);
  ASSERT_GT(background, 800);
  ASSERT_TRUE(dynamic_cast<CCatalogueDoc*>(shell.app.OpenDocumentFile(path)));
  shell.frame->Action(ID_EQ_STATISTICS)->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  dlg->show();
  QZ_GridEQ* sh = dlg->Sheet();
  const int N = dlg->Target()->GetRowCount();
  ASSERT_GT(N, 1500);
  sh->Tabs()->setCurrentIndex(P);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsNpDistance, 2), "0.1, 100, *=1.5");
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsNpTime, 2), "0.1, 100, *=1.5");
  TdPress(sh, QZ_GridEQ::kTpsNpInit, 0);
  // The page's three dimensions with one depth: binned in two.
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsNpInit, 1),
            "n=" + std::to_string(N) + ", 2-D (one depth)");
  TdPress(sh, QZ_GridEQ::kTpsNpRun, 0);
  QTableWidget* res = dlg->ResultTable();
  ASSERT_EQ(res->rowCount(), 50);
  TdPick(sh, QZ_GridEQ::kTpsNpDo, 4);
  TdPress(sh, QZ_GridEQ::kTpsNpDo, 0);
  ASSERT_EQ(res->rowCount(), N);
  EXPECT_EQ(TdHeader(res, 4), "N(B.G.)");
  const double shown = TdValue(res, N - 1, 4);
  std::printf("background shown %.0f of true %d (%d events)\n", shown, background, N);
  EXPECT_NEAR(shown, background, 0.10 * background);
  EXPECT_TRUE(shell.messages.texts.empty())
      << (shell.messages.texts.empty() ? "" : shell.messages.texts.front());
  // Magnitude bins beyond their 20 values are refused with the reason, the
  // model kept as it was.
  const int magnitudeBins = sh->Nonparam()->MagnitudeBins();
  sh->SetCellText(P, QZ_GridEQ::kTpsNpMagnitude, 2, "0, 9, +=0.25");
  TdPick(sh, QZ_GridEQ::kTpsNpKernel, 0);
  TdPress(sh, QZ_GridEQ::kTpsNpRun, 0);
  EXPECT_TRUE(shell.messages.Saw("at most 20 are taken"));
  EXPECT_NE(sh->CellText(P, QZ_GridEQ::kTpsNpRun, 3).find("37 values"), std::string::npos)
      << sh->CellText(P, QZ_GridEQ::kTpsNpRun, 3);
  EXPECT_EQ(sh->Nonparam()->MagnitudeBins(), magnitudeBins);
  delete dlg;
  shell.app.CloseAllDocuments();
}
