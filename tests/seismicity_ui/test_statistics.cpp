// The statistics dialog in the real Lunavex shell (offscreen): a catalogue
// file opens as a catalogue document; its "Earthquake statistics..." command
// opens the dialog with the magnitude-frequency plot and its fitted b-value
// beside the space-time plot.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "maplayers/EqCatalogue.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "seismicity/EtasSpace.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/SpaceTimeView.h"
#include "seismicity/ui/StatDialog.h"

using namespace platform;

namespace {
void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_seismicity_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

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
    if (QZ_StatDialog* d = QZ_LastStatDialog()) delete d;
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
  QZ_StatDialog* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->Target()->GetRowCount(), 3000);
  // The b-value row of the " PS-t " page: completeness by goodness of fit.
  const std::string b = dlg->Sheet()->CellText(0, QZ_StatSheet::kRowBResult, 1);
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
  auto* plot =
      qobject_cast<QComboBox*>(dlg->Sheet()->Page(1)->cellWidget(QZ_StatSheet::kRowPlot, 1));
  ASSERT_TRUE(plot);
  plot->setCurrentIndex(2);
  EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotHistogram);
  // Moving windows of the default row fill the window table.
  dlg->Sheet()->RunWindows();
  EXPECT_EQ(dlg->Sheet()->WindowTable()->rowCount(), (3000 - 100) / 20 + 1);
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
  EXPECT_EQ(QZ_DrawPlot(p, s, kPlotDensity, box), 50);
  // A column without extent draws no histogram.
  s.axisMin[4] = s.axisMax[4] = 3;
  EXPECT_EQ(QZ_DrawHistogram(p, s, 4, 10, box, false), 0);
  EXPECT_EQ(QZ_DrawScatter(p, s, 1, 99, box, nullptr), 0);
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
  Shell::SetOpenHookForTests([&](const std::string& p) {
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
  Shell::SetOpenHookForTests(nullptr);
}
