// The statistics dialog in the real Lunavex shell (offscreen): a catalogue
// file opens as a catalogue document; its "Earthquake statistics..." command
// opens the dialog with the magnitude-frequency plot and its fitted b-value
// beside the space-time plot.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <random>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "maplayers/EqCatalogue.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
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
