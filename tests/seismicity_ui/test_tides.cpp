// The catalogue frame's tidal phases in the real Lunavex shell (offscreen):
// open a catalogue, run "0: +Tidal phase(Solid vs Gotic2) [type=1]" from the
// "Tidal and CFS" menu and check the "Result" tab against the tide engine;
// a second run asks before it replaces the phases; with the ocean-tide
// library named by the setting the ocean columns carry its values.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>

#include "platform/MessageRecorder.h"
#include "seismicity_ui_test_util.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "tides/SolidTides.h"
#include "tests/window_answers.h"

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;
}  // namespace

TEST(TidalPhases, MenuCommandFillsTheResultTabAndAsksBeforeReplacing) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunave");
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  {
    CLunaveApp app;
    ASSERT_TRUE(app.RegisterTemplates());
    CMainFrame frame(&app);
    frame.SetHandOverTitle("LunavexTidesTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(frame.OnCreate());
    app.SetMainFrame(&frame);

    // 30 events every 3 h 20 min from 2011-03-11 00:00 (Japan time).
    std::vector<QZ_EqEvent> ev;
    for (int i = 0; i < 30; ++i) {
      int Y, M, D, h, mi;
      float s;
      JulianDayToDate(JulianDayOfDate(2011, 3, 11, 0, 0, 0, 9) + i * 200.0 / 1440.0, Y, M, D, h, mi,
                      s, 9);
      QZ_EqEvent e;
      e.year = std::int16_t(Y), e.month = std::uint8_t(M), e.day = std::uint8_t(D);
      e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = 0;
      e.latitude = 38.1 + 0.01 * i, e.longitude = 142.5, e.depth = 20, e.magnitude = 4;
      ev.push_back(e);
    }
    QZ_EqtWriteOptions o;
    o.zone = 9;
    const std::string path = dir.path().toStdString() + "/tohoku.eqt";
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, o));
    ASSERT_TRUE(app.OpenDocumentFile(path));
    QAction* cmd = frame.Action(ID_EQ_TIDAL);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->text().toStdString(), "0: +Tidal phase(Solid vs Gotic2) [type=1]");
    // The command starts a job: the window answers at once, the tab is
    // filled when the job has ended.
    WindowAnswerLineMs();  // the idle control timer, measured before
    QElapsedTimer clock;
    clock.start();
    cmd->trigger();
    const qint64 clickMs = clock.elapsed();
    EXPECT_WINDOW_ANSWERS(clickMs);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    QCoreApplication::processEvents();

    auto* child = dynamic_cast<CCatalogueFrame*>(frame.ActiveChild());
    ASSERT_TRUE(child);
    QTableWidget* t = child->TabTable(QStringLiteral("Result"));
    ASSERT_TRUE(t);
    EXPECT_EQ(child->Tabs()->currentWidget(), t);
    ASSERT_EQ(t->rowCount(), 30);
    // Without the ocean-tide program: one message, and the table holds the
    // solid-earth tide alone.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("The ocean-tide program could not be used"),
              std::string::npos);
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->horizontalHeaderItem(1)->text().toStdString(), "UD(S)");
    EXPECT_EQ(t->horizontalHeaderItem(2)->text().toStdString(), "T.Pha(S)");
    EXPECT_EQ(t->toolTip().toStdString(), "Tidal phase(UD), Solid vs Gotic2");
    QZ_SolidTides tides;
    int rising = 0;
    for (int r = 0; r < 30; ++r) {
      QZ_DateTime dt;
      const QZ_EqEvent& e = ev[std::size_t(r)];
      dt.year = e.year, dt.month = e.month, dt.day = e.day, dt.hour = e.hour;
      dt.minute = e.minute;
      QZ_TideRecord rec;
      tides.SolidTideAt(e.latitude, e.longitude, 0, dt, 9.0f, rec, 2);
      EXPECT_NEAR(t->item(r, 1)->text().toDouble(), rec.v[QZ_TideRecord::kUp] * 1000,
                  1e-4 * std::fabs(rec.v[QZ_TideRecord::kUp] * 1000) + 1e-6)
          << r;
      EXPECT_NEAR(t->item(r, 2)->text().toDouble(), rec.v[QZ_TideRecord::kPhase], 1e-3) << r;
      rising += rec.v[QZ_TideRecord::kPhase] < 0 ? 1 : 0;
    }
    // 200-minute steps sample both halves of the cycle.
    EXPECT_GT(rising, 5);
    EXPECT_LT(rising, 25);
    auto* doc = dynamic_cast<CCatalogueDoc*>(child->GetDoc());
    ASSERT_TRUE(doc && doc->Layer());
    EXPECT_EQ(doc->Layer()->tidalFlag, 1);
    EXPECT_EQ(doc->Layer()->quakes[0].tidalPhase,
              std::int16_t(std::trunc(t->item(0, 2)->text().toDouble())));

    // Again: the question, and No keeps everything.
    doc->Layer()->quakes[0].tidalPhase = 55;
    messages.Answer(IDNO);
    cmd->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.Saw("Are you sure to replace the old tidal phase data?"));
    EXPECT_EQ(doc->Layer()->quakes[0].tidalPhase, 55);
    app.CloseAllDocuments();
  }
  MessageBox::SetHandler(nullptr);
  Profile::SetFolderForTests({});
}

// The ocean-tide library (our stand-in) named by the setting: the command
// fills "UD(G)" and "T.Pha(G)" with the library's vertical displacement and
// phase at each event, and the events take the library's phase.
TEST(TidalPhases, OceanColumnsComeFromTheOceanTideLibrary) {
  EnsureQt();
  QTemporaryDir dir, lib;
  ASSERT_TRUE(dir.isValid() && lib.isValid());
  const auto was = std::filesystem::current_path();
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunave");
  const std::string folder = lib.path().toStdString() + "/";
  std::filesystem::copy_file(LV_GOTIC2_STANDIN, folder + "libgotic2.so");
  Profile::SetString("Settings", "OceanTideProgram", folder);
  MessageRecorder messages;
  MessageBox::SetHandler(&messages);
  {
    CLunaveApp app;
    ASSERT_TRUE(app.RegisterTemplates());
    CMainFrame frame(&app);
    frame.SetHandOverTitle("LunavexOceanTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(frame.OnCreate());
    app.SetMainFrame(&frame);
    std::vector<QZ_EqEvent> ev;
    for (int i = 0; i < 6; ++i) {
      QZ_EqEvent e;
      e.year = 2011, e.month = 3, e.day = std::uint8_t(11 + i), e.hour = std::uint8_t(3 * i);
      e.minute = std::uint8_t(10 * i), e.second = 0;
      e.latitude = 38.1 + 0.4 * i, e.longitude = 142.5 - 0.3 * i, e.depth = 20, e.magnitude = 4;
      ev.push_back(e);
    }
    QZ_EqtWriteOptions o;
    o.zone = 9;
    const std::string path = dir.path().toStdString() + "/sea.eqt";
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, o));
    ASSERT_TRUE(app.OpenDocumentFile(path));
    QAction* cmd = frame.Action(ID_EQ_TIDAL);
    ASSERT_TRUE(cmd);
    cmd->trigger();
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    QCoreApplication::processEvents();
    auto* child = dynamic_cast<CCatalogueFrame*>(frame.ActiveChild());
    ASSERT_TRUE(child);
    QTableWidget* t = child->TabTable(QStringLiteral("Result"));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rowCount(), 6);
    EXPECT_EQ(t->horizontalHeaderItem(3)->text().toStdString(), "UD(G)");
    EXPECT_EQ(t->horizontalHeaderItem(4)->text().toStdString(), "T.Pha(G)");
    auto* doc = dynamic_cast<CCatalogueDoc*>(child->GetDoc());
    ASSERT_TRUE(doc && doc->Layer());
    QZ_SolidTides tides;
    for (int r = 0; r < 6; ++r) {
      const QZ_EqEvent& e = ev[std::size_t(r)];
      QZ_DateTime dt;
      dt.year = e.year, dt.month = e.month, dt.day = e.day, dt.hour = e.hour;
      dt.minute = e.minute;
      QZ_TideRecord sea;
      ASSERT_TRUE(tides.PredictOceanTide(e.latitude, e.longitude, 0, dt, 9.0f, sea, 1, 2));
      const double up = sea.v[QZ_TideRecord::kUp] * 1000;
      EXPECT_NEAR(t->item(r, 3)->text().toDouble(), up, 1e-4 * std::fabs(up) + 1e-6) << r;
      EXPECT_NEAR(t->item(r, 4)->text().toDouble(), sea.v[QZ_TideRecord::kPhase], 1e-3) << r;
      EXPECT_GT(std::fabs(up), 1e-3) << r;
      EXPECT_EQ(doc->Layer()->quakes[std::size_t(r)].tidalPhase,
                std::int16_t(std::trunc(sea.v[QZ_TideRecord::kPhase])))
          << r;
    }
    EXPECT_TRUE(messages.texts.empty());
    app.CloseAllDocuments();
  }
  MessageBox::SetHandler(nullptr);
  std::filesystem::current_path(was);
  Profile::SetFolderForTests({});
}
