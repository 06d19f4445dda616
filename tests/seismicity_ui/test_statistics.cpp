// The statistics dialog in the real Lunavex shell (offscreen): a catalogue
// file opens as a catalogue document; its "Earthquake statistics..." command
// opens the dialog with the magnitude-frequency plot and its fitted b-value
// beside the space-time plot.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/MessageRecorder.h"
#include "seismicity_ui_test_util.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"
#include <QElapsedTimer>
#include <QTabWidget>
#include <fstream>
#include <sstream>
#include "platform/FileDialog.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/EtasSpace.h"
#include "tests/screenshot.h"
#include "tests/window_answers.h"

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;

// A catalogue of n events over 2010-2011 with b = 1 above magnitude 2.0
// (magnitudes rounded to 0.1), spread over a degree about 38 N, 142 E.
std::vector<QZ_EqEvent> Catalogue(int n) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<QZ_EqEvent> ev(n);
  for (int i = 0; i < n; ++i) {
    QZ_EqEvent& e = ev[i];
    const int day = i * 700 / n;
    e.year = std::int16_t(2010 + day / 365);
    e.month = std::uint8_t(1 + (day % 365) / 31);
    e.day = std::uint8_t(1 + (day % 365) % 28);
    e.hour = std::uint8_t(i % 24);
    e.minute = std::uint8_t(i % 60);
    e.second = 0;
    e.latitude = 37.5 + u(rng);
    e.longitude = 141.5 + u(rng);
    e.depth = float(5 + 30 * u(rng));
    e.magnitude = float(std::round((1.95 - std::log10(1.0 - u(rng))) * 10) / 10);
  }
  return ev;
}

class Statistics : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQt();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    frame = std::make_unique<CMainFrame>(app.get());
    frame->SetHandOverTitle("LunavexStatTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(frame->OnCreate());
    app->SetMainFrame(frame.get());
    MessageBox::SetHandler(&messages);
  }
  void TearDown() override {
    if (CDlgTPS* d = QZ_LastStatDialog()) delete d;
    app->CloseAllDocuments();
    frame.reset();
    app.reset();
    MessageBox::SetHandler(nullptr);
    Profile::SetFolderForTests({});
  }
  QTemporaryDir dir;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> frame;
  MessageRecorder messages;
};
}  // namespace

TEST_F(Statistics, CatalogueOpensAndTheDialogShowsTheBValueAndTheSpaceTimePlot) {
  const std::string path = dir.path().toStdString() + "/tohoku.eqt";
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, Catalogue(3000), QZ_EqtWriteOptions()));
  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d);
  ASSERT_NE(dynamic_cast<CCatalogueDoc*>(d), nullptr);
  // The user's menu command of the catalogue frame.
  QAction* cmd = frame->Action(ID_EQ_STATISTICS);
  ASSERT_TRUE(cmd);
  cmd->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->Target()->GetRowCount(), 3000);
  // The b-value row of the " PS-t " page: completeness by goodness of fit.
  const std::string b = dlg->Sheet()->CellText(0, dlg->Sheet()->PstRow(QZ_GridEQ::kRowBResult), 1);
  ASSERT_EQ(b.rfind("b_ml=", 0), 0u) << b;
  EXPECT_NEAR(std::atof(b.c_str() + 5), 1.0, 0.1) << b;
  EXPECT_NEAR(dlg->Target()->GetMFdist()->Mc, 2.0, 0.21);
  // Both panes draw: the M-F points and one point per occupied pixel.
  QImage mf = dlg->MagnitudePane()->Picture(QSize(500, 350));
  EXPECT_GT(dlg->MagnitudePane()->LastDrawn(), 10);
  EXPECT_EQ(dlg->MagnitudePane()->PlotKind(), kPlotMagnitudeFrequency);
  QImage st = dlg->TpsPane()->Picture(QSize(500, 350));
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotSpaceTime);
  EXPECT_GT(dlg->TpsPane()->LastDrawn(), 1000);
  EXPECT_TRUE(lv_test::Screenshot("lunavex_statistics", dlg));
  if (const char* out = std::getenv("LV_STAT_PICTURES")) {  // for looking at them
    mf.save(QString(out) + "/mf.png");
    st.save(QString(out) + "/st.png");
    dlg->grab().save(QString(out) + "/dialog.png");
  }
  int red = 0;
  for (int y = 0; y < st.height(); ++y)
    for (int x = 0; x < st.width(); ++x) red += st.pixel(x, y) == qRgb(200, 0, 0);
  EXPECT_GT(red, 1000);
  // The " H-V " page's plot choice sets the lower pane's kind.
  QZ_GridTPS* hv = dlg->Sheet()->Grid(QZ_GridEQ::kPageHv);
  ASSERT_TRUE(hv);
  ASSERT_EQ(hv->QuickGetCellType(1, QZ_GridEQ::kRowPlot), int(platform::kGridDropList));
  hv->ChooseFromList(1, QZ_GridEQ::kRowPlot, 2);
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotHistogram);
  // Moving windows of the default row fill the window table.
  dlg->Sheet()->RunWindows();
  EXPECT_EQ(dlg->Sheet()->WindowTable()->rowCount(), (3000 - 100) / 20 + 1);
  // The " H-V " page's density "Refresh": both image options ticked, the
  // lower pane shows the coloured H-V density of the events.
  {
    QZ_GridEQ* sh = dlg->Sheet();
    EXPECT_EQ(dlg->windowTitle(), "Time Point Processing");
    ASSERT_EQ(sh->Tabs()->count(), 6);
    EXPECT_EQ(sh->Tabs()->tabText(5), " INJection ");
    // The pages on the house grid are the tabs themselves.
    for (int p : {int(QZ_GridEQ::kPageHv), int(QZ_GridEQ::kPageTs), int(QZ_GridEQ::kPageTps),
                  int(QZ_GridEQ::kPageXy), int(QZ_GridEQ::kPageInjection)}) {
      ASSERT_TRUE(sh->Grid(p)) << p;
      EXPECT_EQ(sh->Tabs()->widget(p), sh->Grid(p)) << p;
    }
    EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageInjection, 0, 0), "Injection wells");
    // " PS-t " holds its grid above the moving-window table.
    ASSERT_TRUE(sh->Grid(QZ_GridEQ::kPagePst));
    EXPECT_TRUE(
        sh->Tabs()->widget(QZ_GridEQ::kPagePst)->isAncestorOf(sh->Grid(QZ_GridEQ::kPagePst)));
    EXPECT_TRUE(sh->Tabs()->widget(QZ_GridEQ::kPagePst)->isAncestorOf(sh->WindowTable()));
    sh->Tabs()->setCurrentIndex(QZ_GridEQ::kPageHv);
    ASSERT_EQ(hv->QuickGetCellType(1, 25), hv->ButtonType());
    hv->ClickCell(1, 25);
    EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotDensityMap2);
    EXPECT_EQ(dlg->Target()->options.imageOptions, 3);
    const QImage dm = dlg->TpsPane()->Picture(QSize(500, 350));
    EXPECT_EQ(dlg->TpsPane()->LastDrawn(), 3000);
    int coloured = 0;
    for (int y = 0; y < dm.height(); ++y)
      for (int x = 0; x < dm.width(); ++x) {
        const QColor c(dm.pixel(x, y));
        coloured += c.saturation() > 100;
      }
    EXPECT_GT(coloured, 20000);
    if (const char* out = std::getenv("LV_STAT_PICTURES")) dm.save(QString(out) + "/density.png");
    // " PS-t ": the selected columns (time, M, Count) saved as PS0.
    sh->Tabs()->setCurrentIndex(QZ_GridEQ::kPagePst);
    FileDialogRecorder files;
    const std::string ps0 = dir.path().toStdString() + "/sel.ps0";
    files.Answer(ps0);
    ASSERT_TRUE(seismicity_ui_test::PressButton(sh, QZ_GridEQ::kPagePst, sh->AxisRow() + 4, 1));
    std::ifstream in(ps0);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_EQ(l2, "SAMPLES 003000 ");
    EXPECT_EQ(l3, "Time, day\tM\tCount");
  }
  // The " TS " page: a test window of the whole catalogue, its b-value, and
  // the ETAS model's AIC at its start parameters.
  QZ_GridEQ* sh = dlg->Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->Tabs()->setCurrentIndex(P);
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=3000");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTsStep, 1));
  ASSERT_EQ(sh->TsBuildState(), 2);
  const std::string gr = sh->CellText(P, QZ_GridEQ::kTsGR, 3);
  ASSERT_EQ(gr.rfind("b=", 0), 0u) << gr;
  EXPECT_NEAR(std::atof(gr.c_str() + 2), 1.0, 0.1) << gr;
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotMagnitudeFrequency);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTsAIC, 0));
  const double aic = sh->CellValue(P, QZ_GridEQ::kTsAIC, 1);
  EXPECT_TRUE(std::isfinite(aic) && aic != 0) << sh->CellText(P, QZ_GridEQ::kTsAIC, 1);
  // The scan of the page's window fills the window table.
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=500");
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 3, "nS=250");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTsAction, 1));
  EXPECT_EQ(sh->WindowTable()->rowCount(), (3000 - 500) / 250 + 1);
  EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kTsFirstItem + 2, 1), 1.0, 0.15);
}

TEST_F(Statistics, TooFewEventsAreRefusedWithTheMessage) {
  const std::string path = dir.path().toStdString() + "/few.eqt";
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, Catalogue(9), QZ_EqtWriteOptions()));
  ASSERT_TRUE(app->OpenDocumentFile(path));
  frame->Action(ID_EQ_STATISTICS)->trigger();
  EXPECT_EQ(QZ_LastStatDialog(), nullptr);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back(), "N<10, further processing is not available !");
  // A file without events opens nothing and says why.
  const std::string bad = dir.path().toStdString() + "/bad.eqt";
  QZ_EqCatalogue::WriteEqt(bad, {}, QZ_EqtWriteOptions());
  EXPECT_EQ(app->OpenDocumentFile(bad), nullptr);
}

TEST(PlotDispatch, KindsDrawTheirPointsOrBars) {
  EnsureQt();
  std::vector<QZ_PsEvent> ev(1000);
  for (int i = 0; i < 1000; ++i) {
    ev[i].time = float(i);
    ev[i].x = i % 10;  // ten distinct x values
    ev[i].y = 5;
    ev[i].magnitude = float(2 + (i % 30) * 0.1);
  }
  QZ_PSdata s;
  s.LoadEvents(ev, 0, 0, "t", "km", "day");
  QImage img(600, 400, QImage::Format_RGB32);
  QPainter p(&img);
  const QRectF box(0, 0, 600, 400);
  // Space-time: time across, X up; points sharing a pixel are drawn once.
  const int st = QZ_DrawPlot(p, s, kPlotSpaceTime, box);
  EXPECT_GT(st, 400);
  EXPECT_LE(st, 1000);
  // Scatter of X against X: ten distinct points on the diagonal.
  s.hColumn = s.vColumn = 1;
  EXPECT_EQ(QZ_DrawPlot(p, s, kPlotScatter, box), 10);
  s.hColumn = 4;
  EXPECT_EQ(QZ_DrawPlot(p, s, kPlotHistogram, box), 50);
  EXPECT_EQ(QZ_DrawHistogram(p, s, 4, 50, box, true), 50);
  // Kind 32004 is the H-V density map: every event of M-X is gridded.
  EXPECT_EQ(QZ_DrawPlot(p, s, kPlotDensity, box), 1000);
  // A column without extent draws no histogram.
  s.axisMin[4] = s.axisMax[4] = 3;
  EXPECT_EQ(QZ_DrawHistogram(p, s, 4, 10, box, false), 0);
  EXPECT_EQ(QZ_DrawScatter(p, s, 1, 99, box, nullptr), 0);
}

namespace {
// A series of n events one time unit apart with magnitudes from `mag`.
std::shared_ptr<QZ_PSdata> Series(int n, float (*mag)(int)) {
  std::vector<QZ_PsEvent> ev(n);
  for (int i = 0; i < n; ++i) {
    ev[i].time = float(i);
    ev[i].x = i % 7;
    ev[i].y = i % 5;
    ev[i].magnitude = mag(i);
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "series", "km", "day");
  return s;
}

float Cycle(int i) { return float(2 + (i % 30) * 0.1); }

void Press(QZ_GridEQ* sheet, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sheet, QZ_GridEQ::kPageTs, row, col))
      << row << "," << col;
}
}  // namespace

// The test window of the " TS " page: corrected when larger than the series,
// moved by Prev../Next.. within the series, and the statistics rows built by
// the first "Set.." that computes.
TEST(TsPage, TestWindowIsCorrectedAndMovesWithinTheSeries) {
  EnsureQt();
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  CDlgTPS dlg(Series(150, Cycle), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  ASSERT_TRUE(sh->Grid(P));
  EXPECT_EQ(sh->Grid(P)->GetNumberRows(), 7);
  EXPECT_EQ(sh->CellText(P, 4, 1), "N=150");
  // A series of 150 events shows a window of 150 and a step of 37.
  EXPECT_EQ(sh->CellText(P, 5, 2), "nW=150");
  EXPECT_EQ(sh->CellText(P, 5, 3), "nS=37");
  sh->SetCellText(P, 5, 2, "nW=200");
  Press(sh, 6, 1);
  EXPECT_EQ(sh->CellText(P, 5, 2), "nW=150");
  EXPECT_EQ(sh->TsBuildState(), 0);
  EXPECT_EQ(sh->Grid(P)->GetNumberRows(), 7);
  Press(sh, 6, 1);
  EXPECT_EQ(sh->TsBuildState(), 2);
  EXPECT_EQ(sh->Grid(P)->GetNumberRows(), 110);
  // Row 90 is the "p_tid" check box, row 91 the "indMain" button.
  EXPECT_EQ(sh->Grid(P)->QuickGetCellType(0, 90), int(platform::kGridCheckBox));
  EXPECT_EQ(sh->Grid(P)->QuickGetLabelText(0, 90), "p_tid");
  EXPECT_TRUE(seismicity_ui_test::HasButton(sh, P, 91, 0));
  EXPECT_EQ(sh->CellText(P, 91, 0), "indMain");
  struct Case {
    const char* i0;
    const char* nW;
    int col;  // 2 Prev.., 3 Next..
    const char* after;
  } cases[] = {
      {"i0=0", "nW=100", 3, "i0=37"},  {"i0=40", "nW=100", 3, "i0=50"},
      {"i0=50", "nW=100", 3, "i0=50"}, {"i0=20", "nW=100", 2, "i0=0"},
      {"i0=0", "nW=100", 2, "i0=0"},   {"i0=60", "nW=100", 1, "i0=0"},
  };
  for (const Case& c : cases) {
    sh->SetCellText(P, 5, 1, c.i0);
    sh->SetCellText(P, 5, 2, c.nW);
    sh->SetCellText(P, 5, 3, "nS=37");
    Press(sh, 6, c.col);
    EXPECT_EQ(sh->CellText(P, 5, 1), c.after) << c.i0 << " " << c.col;
  }
  // Huge or negative texts are limited, not wrapped.
  sh->SetCellText(P, 5, 1, "i0=-1e30");
  sh->SetCellText(P, 5, 2, "nW=1e30");
  Press(sh, 6, 1);
  EXPECT_EQ(sh->CellText(P, 5, 1), "i0=0");
  EXPECT_EQ(sh->CellText(P, 5, 2), "nW=150");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  MessageBox::SetHandler(nullptr);
}

// The b-value of the test window by the Mc cell: a number, or "Mc=Auto"
// which locks the cell; "indMain" finds main events by magnitude; the tidal
// statistic is refused without tidal phases.
TEST(TsPage, BValueMainEventsAndTidalCheck) {
  EnsureQt();
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  // Gutenberg-Richter magnitudes, b = 1, complete above 3.0 (rounded to 0.1).
  static std::vector<float> mags;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  mags.resize(20000);
  for (float& m : mags) m = float(std::round((2.95 - std::log10(1.0 - u(rng))) * 10) / 10);
  mags[5000] = 6.6f;
  mags[7000] = 7.2f;
  CDlgTPS dlg(Series(20000, [](int i) { return mags[i]; }), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->SetCellText(P, 5, 2, "nW=20000");
  Press(sh, 6, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  // The Mc cell takes "Mc=Auto" or a typed number.
  QZ_GridTPS* g = sh->Grid(P);
  struct Case {
    const char* mcText;
    double mc;
  } cases[] = {{"Mc=Auto", 3.0}, {"Mc= 3.5", 3.5}};
  for (const Case& c : cases) {
    ASSERT_TRUE(g->EditCellAsUser(2, QZ_GridEQ::kTsBValue, c.mcText)) << c.mcText;
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsBValue, 2), c.mcText);
    Press(sh, QZ_GridEQ::kTsGR, 0);
    QZ_MFdist* mf = dlg.Target()->GetMFdist();
    EXPECT_NEAR(mf->Mc, c.mc, 0.11) << c.mcText;
    EXPECT_NEAR(mf->bML, 1.0, 0.05) << c.mcText;
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsGR, 3).rfind("b=", 0), 0u);
  }
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotMagnitudeFrequency);
  // indMain: the first event of at least 6.5, then the first later one of 7.
  sh->SetCellText(P, QZ_GridEQ::kTsMain, 1, "M=6.5");
  sh->SetCellText(P, QZ_GridEQ::kTsMain, 2, "M=7");
  sh->SetCellText(P, QZ_GridEQ::kTsMain, 3, "12");
  Press(sh, QZ_GridEQ::kTsMain, 0);
  int first65 = 0;
  while (mags[first65] < 6.5f) ++first65;
  int later7 = first65 + 1;
  while (mags[later7] < 7.0f) ++later7;
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsMain, 1), std::to_string(first65));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsMain, 2), std::to_string(later7));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsMain, 3), "12");
  // p_tid without tidal phases: the message, and the box is cleared.
  ASSERT_EQ(g->QuickGetCellType(0, QZ_GridEQ::kTsTidal), int(platform::kGridCheckBox));
  EXPECT_EQ(g->QuickGetLabelText(0, QZ_GridEQ::kTsTidal), "p_tid");
  EXPECT_FALSE(g->Checked(0, QZ_GridEQ::kTsTidal));
  g->ClickCell(0, QZ_GridEQ::kTsTidal);
  EXPECT_FALSE(g->Checked(0, QZ_GridEQ::kTsTidal));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back(),
            "Tidal data are invalid yet! Click <+Tide> then <Init> from [EQ_set]");
  MessageBox::SetHandler(nullptr);
}

// The Poisson model's AIC of a window has the closed form
// -2 (n ln(n/T) - n) + 2 at the rate n/T.
TEST(TsPage, PoissonAicMatchesTheClosedForm) {
  EnsureQt();
  std::mt19937_64 rng(3);
  std::exponential_distribution<double> gap(2.0);
  std::vector<QZ_PsEvent> ev(400);
  double t = 0;
  for (auto& e : ev) {
    t += gap(rng);
    e.time = float(t);
    e.magnitude = 3.0f;
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "poisson", "km", "day");
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->SetCellText(P, 5, 2, "nW=400");
  Press(sh, 6, 1);
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTsEtasModel, 1, 0));
  Press(sh, QZ_GridEQ::kTsMinAIC, 0);
  const double aic = sh->CellValue(P, QZ_GridEQ::kTsAIC, 1);
  const double* tt = s->GetColumn(s->timeColumn);
  const double T = tt[399] - tt[0];
  const double n = sh->Etas()->WindowCount();
  const double expect = -2 * (n * std::log(n / T) - n) + 2;
  EXPECT_NEAR(aic, expect, 0.5) << sh->Etas()->rec.p0 << " " << n / T;
}

// The running sum of the probabilities keeps an event each time it reaches
// the next whole number.
TEST(TpsPage, RunningSumDeclustering) {
  struct Case {
    std::vector<float> p, kept;
    int ones;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 0, 1}, 2},
      {{0.4f, 0.4f, 0.4f}, {0, 0, 1}, 1},
      {{1, 1, 0}, {1, 1, 0}, 2},
      {{-0.5f, 2.0f, NAN}, {0, 1, 0}, 1},  // clamped to 0..1, NaN counts 0
      {{}, {}, 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(QZ_GridEQ::DeclusterProbabilities(c.p), c.ones);
    EXPECT_EQ(c.p, c.kept);
  }
}

// The " TPS/Decluster " page: a window larger than the series is corrected;
// the link-window declustering marks the aftershocks of the main shocks as
// dependent and leaves the distant background independent.
TEST(TpsPage, DeclusteringSeparatesAftershocksFromTheBackground) {
  EnsureQt();
  // 200 background events a day apart (M 3), and after events 50 and 150 a
  // main shock (M 6) with 40 aftershocks (M 3) within the next 0.2 days.
  std::vector<QZ_PsEvent> ev;
  std::vector<int> after;
  for (int i = 0; i < 200; ++i) {
    QZ_PsEvent e;
    e.time = float(i);
    e.magnitude = 3.0f;
    // Background 40 km apart; the sequences at the origin.
    e.x = 40.0 * (1 + i % 7), e.y = 40.0 * (1 + i / 7);
    ev.push_back(e);
    e.x = e.y = 0;
    if (i == 50 || i == 150) {
      e.time = float(i + 0.5);
      e.magnitude = 6.0f;
      ev.push_back(e);
      for (int k = 0; k < 40; ++k) {
        e.time = float(i + 0.5 + 0.005 * (k + 1));
        e.magnitude = 3.0f;
        after.push_back(int(ev.size()));
        ev.push_back(e);
      }
    }
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "omori", "km", "day");
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTps;
  ASSERT_TRUE(sh->Grid(P));
  // Row 9's symbol list: the M-F object's symbol.
  ASSERT_EQ(sh->Grid(P)->QuickGetCellType(0, QZ_GridEQ::kTpsSim), int(platform::kGridDropList));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsSim, 0), "0: Circle");
  EXPECT_EQ(sh->Grid(P)->ListCount(0, QZ_GridEQ::kTpsSim), 6);
  sh->Grid(P)->ChooseFromList(0, QZ_GridEQ::kTpsSim, 3);
  EXPECT_EQ(s->GetMFdist()->symbol, 3);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsSim, 0), "3: Triangle");
  sh->SetCellText(P, QZ_GridEQ::kTpsWindow, 1, "i0=10");
  sh->SetCellText(P, QZ_GridEQ::kTpsWindow, 2, "nW=1000");
  sh->RunTPS(QZ_GridEQ::kTpsSet, 1);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsWindow, 1), "i0=0");
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsWindow, 2), "nW=282");
  // Before "Set.." has loaded events the ETAS commands say so.
  sh->RunTPS(QZ_GridEQ::kTpsPlot, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsPlot, 3), "Set.. the data first");
  sh->RunTPS(QZ_GridEQ::kTpsSet, 1);
  ASSERT_EQ(sh->Etas()->Count(), 282);
  // The kernel: background one a day, K exp(alfa (M - Mc)) / (t + c)^p.
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasFirstPar + 0, 1, "p0=1");
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasFirstPar + 3, 2, "alfa=1.5");
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasFirstPar + 3, 1, "Mc=3");
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 1, "K=0.01");
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 2, "c=0.01");
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasFirstPar + 4, 3, "p=1.1");
  EXPECT_DOUBLE_EQ(sh->Etas()->rec.K0, 0.01);
  sh->SetCellText(P, QZ_GridEQ::kTpsWindow, 2, "nW=282");
  sh->RunTPS(QZ_GridEQ::kTpsDecluster, 0);
  const double* prob = s->GetColumn(s->probabilityColumn);
  ASSERT_TRUE(prob);
  for (int r : after) EXPECT_EQ(prob[r], 1.0) << r;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(prob[i], 0.0) << i;  // before the first main shock
  EXPECT_EQ(s->triggerMark, 2);
  const std::string res = sh->CellText(P, QZ_GridEQ::kTpsDecluster, 3);
  ASSERT_EQ(res.rfind("clusters=2, dependent=", 0), 0u) << res;
  EXPECT_EQ(dlg.ResultTable()->rowCount(), 2);
  EXPECT_EQ(dlg.ResultTable()->horizontalHeaderItem(5)->text().toStdString(), "fore");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A model of type 16 locks the index cells at 0 and count - 1; type 13
  // frees them again.
  QZ_GridTPS* g = sh->Grid(P);
  sh->SetCellText(P, QZ_GridEQ::kTpsEtasIndex, 1, "5");
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTpsEtasModel, 1, 16));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsEtasIndex, 1), "0");
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsEtasIndex, 2), "281");
  EXPECT_FALSE(g->OnEditStart(1, QZ_GridEQ::kTpsEtasIndex));
  EXPECT_FALSE(g->EditCellAsUser(1, QZ_GridEQ::kTpsEtasIndex, "7"));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsEtasIndex, 1), "0");
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTpsEtasModel, 1, 13));
  EXPECT_TRUE(g->OnEditStart(1, QZ_GridEQ::kTpsEtasIndex));
}

// The " X-Y " page: the function choice sets the method; "Check=." at the
// catalogue centre gives the b-value of the nearest events, a clear text
// when too few lie within Rmax, and the Beta statistic's text.
TEST(XyPage, PointCheckByFunction) {
  EnsureQt();
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<QZ_PsEvent> ev(3000);
  for (int i = 0; i < 3000; ++i) {
    const double r = 20 * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
    ev[i].time = float(i * 0.1);
    ev[i].x = r * std::cos(a);
    ev[i].y = r * std::sin(a);
    ev[i].z = -10;
    ev[i].magnitude = float(2.0 - std::log10(1.0 - u(rng)));
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "disc", "km", "day");
  CDlgTPS dlg(s, nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  sh->SetGeoReference(142.0, 38.0, false);
  const int P = QZ_GridEQ::kPageXy;
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyCheck, 1), "Lo= 142.00");
  s->GetMFdist()->Mc = 2.0f;
  s->dMSetting = 0;
  QZ_GridTPS* xy = sh->Grid(P);
  ASSERT_TRUE(xy);
  for (int row : {int(QZ_GridEQ::kXyFunction), int(QZ_GridEQ::kXyMethod)})
    ASSERT_EQ(xy->QuickGetCellType(1, row), int(platform::kGridDropList)) << row;
  // The page's help mark, its help column and the palette list.
  EXPECT_EQ(xy->QuickGetText(-1, QZ_GridEQ::kXyFunction), "?");
  EXPECT_EQ(xy->QuickGetCellType(-1, QZ_GridEQ::kXyFunction), xy->ButtonType());
  ASSERT_EQ(xy->GetNumberCols(), 5);
  const struct {
    int row;
    const char* help;
  } helps[] = {{QZ_GridEQ::kXyFunction, "Select viewing function & range"},
               {QZ_GridEQ::kXyEvents, "Number of events for evry b-value"},
               {QZ_GridEQ::kXyPalette, "Color palette for visualization"},
               {QZ_GridEQ::kXyWE, "Define logitude range"},
               {QZ_GridEQ::kXyProfileDip, "(0,90), Define the dip angle"}};
  for (const auto& h : helps) EXPECT_EQ(sh->CellText(P, h.row, 4), h.help) << h.row;
  ASSERT_EQ(xy->QuickGetCellType(2, QZ_GridEQ::kXyPalette), int(platform::kGridDropList));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyPalette, 2), "7: B-Y-R");
  xy->ChooseFromList(2, QZ_GridEQ::kXyPalette, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyPalette, 2), "0: jet");
  xy->ChooseFromList(1, QZ_GridEQ::kXyFunction, 7);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyMethod, 1), "1:Fix Radius");
  EXPECT_EQ(sh->spatialMethod, 1);
  xy->ChooseFromList(1, QZ_GridEQ::kXyFunction, 1);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyMethod, 1), "0:Fix event number");
  EXPECT_EQ(sh->pointFunction, 1);
  struct Case {
    const char* events;
    const char* prefix;
  } cases[] = {{"1000", "b(ML)="}, {"5000", "No enough events within the distance!!"}};
  for (const Case& c : cases) {
    sh->SetCellText(P, QZ_GridEQ::kXyEvents, 1, c.events);
    ASSERT_EQ(xy->QuickGetCellType(0, QZ_GridEQ::kXyCheck), xy->ButtonType());
    xy->ClickCell(0, QZ_GridEQ::kXyCheck);
    const std::string t = sh->CellText(P, QZ_GridEQ::kXyCheck, 3);
    EXPECT_EQ(t.rfind(c.prefix, 0), 0u) << t;
  }
  // 1000 of 3000 events uniform in a disc of 20 km: about 11.5 km.
  sh->SetCellText(P, QZ_GridEQ::kXyEvents, 1, "1000");
  sh->RunXY(QZ_GridEQ::kXyCheck, 0);
  const std::string t = sh->CellText(P, QZ_GridEQ::kXyCheck, 3);
  EXPECT_NEAR(std::atof(t.c_str() + 6), 1.0, 0.1) << t;
  EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kXyRadius, 2), 20 * std::sqrt(1000.0 / 3000), 0.8);
  EXPECT_GT(std::atoi(sh->CellText(P, QZ_GridEQ::kXyEvents, 2).c_str()), 1000);
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotMagnitudeFrequency);
  xy->ChooseFromList(1, QZ_GridEQ::kXyFunction, 7);
  sh->SetCellText(P, QZ_GridEQ::kXyMain, 1, "2009/06/28 12:00:00");
  sh->RunXY(QZ_GridEQ::kXyCheck, 0);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyCheck, 3).rfind("Beta-statistic=", 0), 0u)
      << sh->CellText(P, QZ_GridEQ::kXyCheck, 3);
  EXPECT_GT(s->mainEventTime, 2455000.5);
  // A series placed by a map projection: the point check is not offered.
  sh->SetGeoReference(142.0, 38.0, true);
  sh->RunXY(QZ_GridEQ::kXyCheck, 0);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back(), "This function is unavailable!");
  // A map region narrower than a hundredth of a degree: four decimals and
  // no edit; a wider one: two decimals, editable.
  for (const double width : {0.005, 2.0}) {
    SCOPED_TRACE(width);
    QZ_GeoProj proj(142.0, 38.0);
    proj.SetRegion(142.0, 142.0 + width, 38.0, 38.0 + width, -20, 0);
    sh->SetMapProjection(proj, 0, 0, true);
    const bool narrow = width < 0.01;
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyWE, 2), narrow ? "e=142.0050" : "e=144.00");
    for (int c : {1, 2})
      for (int r : {int(QZ_GridEQ::kXyWE), int(QZ_GridEQ::kXySN)})
        EXPECT_EQ(xy->GetCellEditFlag(c, r) == 1, !narrow) << c << "," << r;
  }
  MessageBox::SetHandler(nullptr);
}

// The " X-Y " point check and the map cursor on series held in km and in
// metres (a catalogue under 5 km across): the map point lands at its offset
// in the series' unit, so the events of a small cluster half the catalogue's
// width east of the centre are the nearest ones there.
TEST(XyPage, PointCheckLandsAtTheOffsetInTheSeriesUnit) {
  EnsureQt();
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  struct Case {
    const char* unit;
    double L;       // catalogue width, series units
    double metres;  // of one series unit
  } cases[] = {{"km", 20, 1000}, {"m", 2000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // 400 events about (L/2, 0), 100 about (-L/2, 0): the series spans
    // about 1.1 L (above 5 km, under 5 km in metres).
    const double rc = 0.05 * c.L, cx = 0.5 * c.L;
    std::vector<QZ_PsEvent> ev(500);
    for (int i = 0; i < 500; ++i) {
      const double r = rc * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
      ev[size_t(i)].time = float(i * 0.1);
      ev[size_t(i)].x = (i % 5 == 4 ? -cx : cx) + r * std::cos(a);
      ev[size_t(i)].y = r * std::sin(a);
      ev[size_t(i)].z = -10;
      ev[size_t(i)].magnitude = float(2.0 - std::log10(1.0 - u(rng)));
    }
    auto s = std::make_shared<QZ_PSdata>();
    s->LoadEvents(ev, 2455000.5, 0, "cluster", c.unit, "day");
    ASSERT_DOUBLE_EQ(s->spaceScale, c.metres);
    s->GetMFdist()->Mc = 2.0f;
    CDlgTPS dlg(s, nullptr);
    QZ_GridEQ* sh = dlg.Sheet();
    // The map as the statistics dialog gets it: a projection and the
    // series' origin in its coordinates.
    QZ_GeoProj_UTM utm(142.0, 38.0, -1);
    utm.SetCentre(142.0, 38.0);
    std::unique_ptr<QZ_GeoProj> proj(utm.Clone());
    double origin[2], ll[2], o[2], back[2];
    proj->ToMapXY(142.0, 38.0, origin);
    sh->SetGeoReference(142.0, 38.0, true);
    sh->SetMapProjection(*proj, origin[0], origin[1], true);
    const int P = QZ_GridEQ::kPageXy;
    sh->Tabs()->setCurrentIndex(P);
    sh->SetCellText(P, QZ_GridEQ::kXyEvents, 1, "200");
    QZ_GridTPS* xy = sh->Grid(P);
    ASSERT_TRUE(xy->EditCellAsUser(1, QZ_GridEQ::kXyRadius, std::to_string(0.25 * c.L)));
    // The cluster's centre on the map and the series' origin.
    proj->ToLoLa(origin[0] + cx * c.metres, origin[1], ll);
    proj->ToLoLa(origin[0], origin[1], o);
    proj->ToMapXY(ll[0], ll[1], back);
    ASSERT_NEAR(back[0] - origin[0], cx * c.metres, 0.01 * rc * c.metres);
    ASSERT_NEAR(back[1] - origin[1], 0, 0.01 * rc * c.metres);
    // 200 of the 400 events uniform in a disc of radius rc: within rc sqrt(1/2).
    const double expect = rc * std::sqrt(0.5);
    sh->SetCellText(P, QZ_GridEQ::kXyCheck, 1, platform::StrFormat("Lo=%.6f", ll[0]));
    sh->SetCellText(P, QZ_GridEQ::kXyCheck, 2, platform::StrFormat("La=%.6f", ll[1]));
    xy->ClickCell(0, QZ_GridEQ::kXyCheck);
    std::string t = sh->CellText(P, QZ_GridEQ::kXyCheck, 3);
    EXPECT_EQ(t.rfind("b(ML)=", 0), 0u) << t;
    EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kXyRadius, 2), expect, 0.25 * expect);
    // The map cursor at the same place reads the same events.
    sh->SetCellText(P, QZ_GridEQ::kXyRadius, 2, "-");
    sh->OnMapCursor(ll[0], ll[1]);
    t = sh->CellText(P, QZ_GridEQ::kXyCheck, 3);
    EXPECT_EQ(t.rfind("b(ML)=", 0), 0u) << t;
    EXPECT_NEAR(sh->CellValue(P, QZ_GridEQ::kXyRadius, 2), expect, 0.25 * expect);
    // At the series' origin the clusters lie beyond Rmax.
    sh->OnMapCursor(o[0], o[1]);
    t = sh->CellText(P, QZ_GridEQ::kXyCheck, 3);
    EXPECT_EQ(t.rfind("No enough events", 0), 0u) << t;
  }
  MessageBox::SetHandler(nullptr);
}

// The catalogue frame's "Go.." menu: "Create input file" writes the ETAS
// working folder and shows the control file, the user shortens the run in
// it (a coarse background grid, one fit), "ETASx Run" fits the
// space-time ETAS model and the "ETAS" tab shows the fitted parameters; the
// "Hour rate" item shows its table.
TEST_F(Statistics, GoMenuWritesTheEtasFolderRunsTheFitAndShowsTheParameters) {
  // A space-time ETAS catalogue (fixed seed) over 300 days in a box of one
  // degree at 38 N, 142 E, magnitudes above 2.
  const double truth[8] = {1.0, 0.25, 0.01, 1.2, 1.3, 0.0005, 1.8, 0.6};
  const EtasSpaceSimulated sim = SimulateEtasSpace(truth, 0.1, 300, 142, 143, 38, 39, 11);
  ASSERT_GT(sim.t.size(), 20u);
  ASSERT_LT(sim.t.size(), 100u);
  std::vector<QZ_EqEvent> ev;
  const double jd0 = JulianDayOfDate(2010, 1, 1, 0, 0, 0, 0);
  for (std::size_t i = 0; i < sim.t.size(); ++i) {
    QZ_EqEvent e;
    int Y, M, D, h, mi;
    float sec;
    JulianDayToDate(jd0 + sim.t[i], Y, M, D, h, mi, sec, 0);
    e.year = std::int16_t(Y), e.month = std::uint8_t(M), e.day = std::uint8_t(D);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = sec;
    e.longitude = sim.x[i], e.latitude = sim.y[i];
    e.depth = 10, e.magnitude = float(2.0 + std::round(sim.m[i] * 100) / 100);
    ev.push_back(e);
  }
  const std::string path = dir.path().toStdString() + "/swarm.eqt";
  std::printf("%zu simulated events\n", sim.t.size());
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, QZ_EqtWriteOptions()));
  ASSERT_TRUE(app->OpenDocumentFile(path));
  FileDialogRecorder dialogs;
  std::vector<std::string> shown;
  platform::Shell::SetOpenHookForTests([&](const std::string& p) {
    shown.push_back(p);
    return true;
  });
  const std::string work = dir.path().toStdString() + "/etas";
  dialogs.Answer(work);
  QAction* create = frame->Action(ID_EQ_GO + 0);
  ASSERT_TRUE(create);
  EXPECT_EQ(create->text().toStdString(), "0: Create input file");
  create->trigger();
  ASSERT_EQ(shown.size(), 1u);
  const std::string control = work + "/ETAS_in.txt";
  EXPECT_EQ(shown[0], control);
  // The user's edit of the shown control file.
  std::string text;
  {
    std::ifstream in(control);
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  const std::size_t grid = text.find("401 401 ");
  ASSERT_NE(grid, std::string::npos);
  text.replace(grid, 8, "21 21 ");
  const std::size_t iter = text.find("\n11\n");
  ASSERT_NE(iter, std::string::npos);
  text.replace(iter, 4, "\n2\n");
  std::ofstream(control) << text;

  dialogs.Answer(control);
  QElapsedTimer clock;
  clock.start();
  frame->Action(ID_EQ_GO + 1)->trigger();
  // The run goes on off the window's thread; the tab follows its end.
  ASSERT_TRUE(BackgroundJob::Wait(120000));
  const qint64 ms = clock.elapsed();
  auto* catalogueFrame = dynamic_cast<CCatalogueFrame*>(frame->ActiveChild());
  ASSERT_TRUE(catalogueFrame);
  QTableWidget* pane = catalogueFrame->TabTable(QStringLiteral("ETAS"));
  ASSERT_TRUE(pane);
  EXPECT_EQ(catalogueFrame->Tabs()->currentWidget(), pane);
  ASSERT_EQ(pane->rowCount(), 12);
  // Every event is a target (events sharing a time to the hundredth of a
  // second count once).
  EXPECT_LE(pane->item(9, 1)->text().toInt(), int(ev.size()));
  EXPECT_GE(pane->item(9, 1)->text().toInt(), int(ev.size()) - 3);
  const std::string end = pane->item(10, 1)->text().toStdString();
  EXPECT_TRUE(end == "Iteration limit" || end == "Converged") << end;
  // The pane shows what the engine wrote as its last parameter row.
  std::ifstream params(work + "/Parameters.txt");
  std::string line, last;
  while (std::getline(params, line)) last = line;
  std::istringstream row(last);
  int iteration = 0;
  row >> iteration;
  EXPECT_EQ(iteration, 1);
  for (int k = 0; k < 8; ++k) {
    double v = 0;
    row >> v;
    const double shownValue = pane->item(k, 1)->text().toDouble();
    EXPECT_NEAR(shownValue, v, 1e-5 * std::fabs(v)) << k;
    EXPECT_GT(shownValue, 0) << k;
  }
  // One fit of a few dozen events: the exponents are of the
  // simulated ones' size (p and q above 1).
  EXPECT_GT(pane->item(4, 1)->text().toDouble(), 1.0);
  EXPECT_LT(pane->item(4, 1)->text().toDouble(), 2.5);
  EXPECT_GT(pane->item(6, 1)->text().toDouble(), 1.0);
  EXPECT_TRUE(std::isfinite(pane->item(8, 1)->text().toDouble()));
  std::printf("ETAS run of %zu events from the Go.. menu: %lld ms, %d objective calls\n", ev.size(),
              static_cast<long long>(ms), QZ_ETASx::Fun15Calls());

  // "Hour rate" shows the 24 bins normalised to the fullest one.
  frame->Action(ID_EQ_GO + 2)->trigger();
  QTableWidget* result = catalogueFrame->TabTable(QStringLiteral("Result"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->rowCount(), 24);
  ASSERT_EQ(result->columnCount(), 2);
  EXPECT_EQ(result->horizontalHeaderItem(1)->text().toStdString(), "N. H-Freq");
  double top = 0;
  for (int r = 0; r < 24; ++r) top = std::max(top, result->item(r, 1)->text().toDouble());
  EXPECT_DOUBLE_EQ(top, 1.0);

  // The map program's road: the layer's own "Go.." row hands the run to the
  // runner and returns at once; the ending is told in a message.
  auto* doc = dynamic_cast<CCatalogueDoc*>(catalogueFrame->GetDoc());
  ASSERT_TRUE(doc && doc->Layer());
  doc->Layer()->header.rows[16].value = 1;
  dialogs.Answer(control);
  messages.texts.clear();
  EXPECT_EQ(doc->Layer()->RunOption(nullptr, 16, nullptr), 0);
  EXPECT_TRUE(BackgroundJob::Running());
  ASSERT_TRUE(BackgroundJob::Wait(120000));
  EXPECT_TRUE(messages.Saw("ETASx Run: Iteration limit") || messages.Saw("ETASx Run: Converged"))
      << (messages.texts.empty() ? "no message" : messages.texts.back());
  EXPECT_TRUE(messages.Saw("The log and the results are in the folder of " + control));
  platform::Shell::SetOpenHookForTests(nullptr);
}

TEST_F(Statistics, InterEventCorrelationOfALargeWindowRunsOffTheWindowsThreadAndStops) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  // A window of 60 000 events (more than the window's thread once took):
  // the inter-event "Do.." returns at once, the page's other commands are
  // refused meanwhile, the window's timer keeps firing, and the page shows
  // the dimensions of the correlation integrals computed here directly;
  // a second run stopped says so and keeps them. The Allan factor of the
  // window fills the frame's table as computed here; the multifractal
  // "Do..." of the same window ends as the inter-event one.
  constexpr int n = 60000;
  const std::string path = dir.path().toStdString() + "/large.eqt";
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, Catalogue(n), QZ_EqtWriteOptions()));
  ASSERT_TRUE(app->OpenDocumentFile(path));
  frame->show();
  frame->Action(ID_EQ_STATISTICS)->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  QZ_GridEQ* sh = dlg->Sheet();
  QZ_PSdata* s = dlg->Target();
  ASSERT_EQ(s->GetRowCount(), n);
  const int P = QZ_GridEQ::kPageTs, R = QZ_GridEQ::kTsInterEventRefresh;
  sh->Tabs()->setCurrentIndex(P);
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=60000");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTsStep, 1));
  ASSERT_EQ(sh->TsBuildState(), 2);
  QZ_GridTPS* g = sh->Grid(P);
  // The longest wait between two ticks of a 10 ms timer of the window's
  // thread until the run has ended.
  auto watch = [] {
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer since, clock;
    since.start(), clock.start();
    qint64 longest = 0;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, since.restart());
      ++ticks;
    });
    tick.start();
    while (BackgroundJob::Running() && clock.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    return std::pair<qint64, int>(std::max(longest, since.elapsed()), ticks);
  };

  // "1: Gen.Correl." of the whole window.
  ASSERT_EQ(seismicity_ui_test::ListText(sh, P, QZ_GridEQ::kTsInterEvent, 1), "1: Gen.Correl.");
  QElapsedTimer clock;
  clock.start();
  g->ClickCell(0, QZ_GridEQ::kTsInterEvent);
  EXPECT_WINDOW_ANSWERS(clock.elapsed());
  ASSERT_TRUE(BackgroundJob::Running());
  EXPECT_EQ(sh->CellText(P, R, 3), "Computing: Stop (status bar) ends it");
  EXPECT_EQ(BackgroundJob::ReadoutText().rfind("Generalised correlation", 0), 0u)
      << BackgroundJob::ReadoutText();
  g->ClickCell(0, QZ_GridEQ::kTsFractalDo);  // refused while the run goes on
  EXPECT_EQ(frame->StatusText(0), BackgroundJob::kBusyText);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsFractalDo, 3), "");
  const auto [gap, ticks] = watch();
  std::printf("inter-event run of %d events: %lld ms, %d ticks, longest gap %lld ms\n", n,
              static_cast<long long>(clock.elapsed()), ticks, static_cast<long long>(gap));
  ASSERT_FALSE(BackgroundJob::Running());
  EXPECT_WINDOW_ANSWERS(gap);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(sh->CellText(P, R, 3), "Finished: 60000 events");
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), 32224);
  // The same integrals computed here, bit for bit, and their dimensions as
  // the cell shows them.
  QZ_Fract_1D direct;
  direct.SetData(s->GetColumn(s->timeColumn), n);
  direct.qMin = 2, direct.qMax = 16;
  ASSERT_EQ(direct.Compute(), 1);
  QZ_Fract_1D* held = s->GetFract1D();
  ASSERT_TRUE(held->HasResult());
  ASSERT_EQ(held->logC.size(), direct.logC.size());
  EXPECT_EQ(std::memcmp(held->logC.data(), direct.logC.data(), direct.logC.size() * 8), 0);
  QZ_LineFit d2, d15;
  ASSERT_EQ(direct.FitDimension(0.1f, 100.0f, 2, &d2), 1);
  ASSERT_EQ(direct.FitDimension(0.1f, 100.0f, 15, &d15), 1);
  const std::string dims = sh->CellText(P, R, 2);
  EXPECT_EQ(dims, QString::asprintf("D2=%.3f, D15=%.3f", d2.b, d15.b).toStdString());
  EXPECT_GT(d2.b, 0.5);

  // A second run stopped from the status bar: the stopped text, the
  // former dimensions kept.
  g->ClickCell(0, QZ_GridEQ::kTsInterEvent);
  ASSERT_TRUE(BackgroundJob::Running());
  QPushButton* stop = frame->findChild<QPushButton*>(QStringLiteral("JobStop"));
  ASSERT_TRUE(stop);
  EXPECT_TRUE(stop->isEnabled());
  clock.restart();
  stop->click();
  watch();
  EXPECT_FALSE(BackgroundJob::Running());
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(sh->CellText(P, R, 3), "Stopped by the user");
  EXPECT_EQ(sh->CellText(P, R, 2), dims);
  EXPECT_TRUE(held->HasResult());
  // The stopped run left the integrals out of date: "Refresh" computes
  // them again.
  g->ClickCell(1, R);
  ASSERT_TRUE(BackgroundJob::Running());
  watch();
  EXPECT_EQ(sh->CellText(P, R, 3), "Finished: 60000 events");
  EXPECT_EQ(sh->CellText(P, R, 2), dims);

  // "2: Allan Factor" of the window: the frame's table holds what the
  // factor of the window's times gives computed here.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTsInterEvent, 1, 1));
  g->ClickCell(0, QZ_GridEQ::kTsInterEvent);
  ASSERT_TRUE(BackgroundJob::Running());
  watch();
  ASSERT_FALSE(BackgroundJob::Running());
  QZ_MultiVarObj allan;
  ASSERT_EQ(direct.AllanFactor(direct.times.data(), nullptr, n, &allan, "0.01, 100, *=1.5"), 1);
  EXPECT_EQ(sh->CellText(P, R, 3), direct.lastFitOk ? "Fitted" : "The fit failed");
  auto* child = dynamic_cast<CCatalogueFrame*>(frame->ActiveChild());
  ASSERT_TRUE(child);
  QZ_MultiVarObj* shown = child->GetDocTable();
  ASSERT_EQ(shown->columnCount, 3);
  ASSERT_EQ(shown->dataRowCount, allan.dataRowCount);
  EXPECT_EQ(shown->header[0], "Allan factor of interevent-time");
  EXPECT_EQ(shown->header[1], allan.header[1]);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(std::string(shown->GetVariables()[c].GetName()), allan.GetVariables()[c].GetName());
    EXPECT_EQ(std::memcmp(shown->GetColumns()[c], allan.GetColumns()[c],
                          std::size_t(allan.dataRowCount) * sizeof(double)),
              0)
        << c;
  }

  // "3: Gamma distribution" with a fitted model: Stop in the first of the
  // 100 simulated catalogues of 60 000 events (tens of seconds each) ends
  // the run within a second; the former integrals, tables and texts stay.
  QZ_ETASPar& model = sh->Etas()->rec;
  model.p0 = 80, model.K0 = 0.01, model.alfa = 1.0, model.c = 0.01, model.p = 1.2;
  model.Mc = 2.0f;
  const int resultRows = dlg->ResultTable()->rowCount();
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTsInterEvent, 1, 2));
  g->ClickCell(0, QZ_GridEQ::kTsInterEvent);
  ASSERT_TRUE(BackgroundJob::Running());
  EXPECT_EQ(sh->CellText(P, R, 3), "Simulating: Stop (status bar) ends it");
  clock.restart();
  while (BackgroundJob::Running() &&
         BackgroundJob::ReadoutText().find("simulated catalogues") == std::string::npos &&
         clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  clock.restart();
  while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(BackgroundJob::Running());
  ASSERT_EQ(BackgroundJob::ReadoutText().rfind("Inter-event time density: 0 %, simulated", 0), 0u)
      << BackgroundJob::ReadoutText();
  clock.restart();
  stop->click();
  const auto [ggap, gticks] = watch();
  const qint64 stopped = clock.elapsed();
  std::printf("Gamma simulation stopped after %lld ms\n", static_cast<long long>(stopped));
  ASSERT_FALSE(BackgroundJob::Running());
  EXPECT_LT(stopped, 1000);
  EXPECT_WINDOW_ANSWERS(ggap);
  EXPECT_EQ(sh->CellText(P, R, 3), "Stopped by the user");
  EXPECT_EQ(sh->CellText(P, R, 2), dims);
  EXPECT_EQ(dlg->ResultTable()->rowCount(), resultRows);
  EXPECT_EQ(shown->header[0], "Allan factor of interevent-time");
  ASSERT_EQ(held->logC.size(), direct.logC.size());
  EXPECT_EQ(std::memcmp(held->logC.data(), direct.logC.data(), direct.logC.size() * 8), 0);

  // The multifractal "Do..." of the window's 60 000 hypocentres: a run to
  // its end, then one stopped.
  for (bool stopIt : {false, true}) {
    g->ClickCell(0, QZ_GridEQ::kTsFractalDo);
    ASSERT_TRUE(BackgroundJob::Running());
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsFractalDo, 3), "Computing: Stop (status bar) ends it");
    if (stopIt) stop->click();
    const auto [fgap, fticks] = watch();
    EXPECT_WINDOW_ANSWERS(fgap);
    ASSERT_FALSE(BackgroundJob::Running());
    const std::string end = sh->CellText(P, QZ_GridEQ::kTsFractalDo, 3);
    EXPECT_EQ(end, stopIt ? "Stopped by the user" : "Finished: 60000 events");
    float d[6];
    ASSERT_EQ(QZ_GridTPS::ParseCellNumbers(sh->CellText(P, QZ_GridEQ::kTsFractalDo, 1), d), 2)
        << sh->CellText(P, QZ_GridEQ::kTsFractalDo, 1);
    EXPECT_GT(d[0], 1.0);
    EXPECT_LT(d[0], 3.0);
  }
  EXPECT_TRUE(lv_test::Screenshot("lunavex_ts_interevent_large", dlg));
}
