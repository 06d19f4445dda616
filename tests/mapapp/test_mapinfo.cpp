// The map program's information window (About, the map file's
// "Loading..." notice) and its start-up splash, in the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/AboutBox.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Command.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;

// Runs the event loop until pred holds or ms have passed; pred's value.
bool WaitUntil(const std::function<bool()>& pred, int ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// The real program started on an empty folder (no map opens), its profile
// in a folder of its own.
struct MapinfoProgram {
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  std::unique_ptr<CLunavex_MapApp> app;
  explicit MapinfoProgram(const std::string& name, const std::vector<std::string>& args = {},
                          const std::string& folder = {}) {
    EnsureQt();
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::InstallWindowSeams();
    app = std::make_unique<CLunavex_MapApp>();
    ok = app->InitInstance(args, folder.empty() ? dir.path().toStdString() + "/" : folder,
                           name + std::to_string(getpid()));
  }
  ~MapinfoProgram() {
    if (app) app->CloseAllDocuments();
    app.reset();
    CLunavex_MapApp::infoWindowMs = 3000;
    platform::Profile::SetFolderForTests({});
  }
  bool ok = false;
};

// A second window replaces the first; the text and the picture are those
// given, the window is shown at once and modeless.
TEST(MapInfoWindow, ReplacesAShownWindow) {
  MapinfoProgram p("Lunavex_MapInfoA");
  ASSERT_TRUE(p.ok);
  CLunavex_MapApp& app = *p.app;
  EXPECT_EQ(app.InfoWindow(), nullptr);
  app.ShowInfoWindow("first", "");
  QPointer<CAbout> first = app.InfoWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  app.ShowInfoWindow("second\r\nline", "/no/such/picture.bmp");
  EXPECT_TRUE(first.isNull()) << "the first window is deleted";
  CAbout* second = app.InfoWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->Credit(), "second\r\nline");
  EXPECT_TRUE(second->TextShown()) << "a missing picture leaves the text";
  bool plainBreak = false;
  for (QLabel* l : second->findChildren<QLabel*>())
    if (l->text() == QStringLiteral("second\nline")) plainBreak = true;
  EXPECT_TRUE(plainBreak) << "the label shows the lines without '\\r'";
  app.CloseInfoWindow();
  EXPECT_EQ(app.InfoWindow(), nullptr);
  app.CloseInfoWindow();  // nothing shown: nothing happens
}

// The window closes by itself once its time is up, not before: the real
// 3000 ms once, then a shorter time.
TEST(MapInfoWindow, ClosesWhenItsTimeIsUp) {
  MapinfoProgram p("Lunavex_MapInfoT");
  ASSERT_TRUE(p.ok);
  CLunavex_MapApp& app = *p.app;
  ASSERT_EQ(CLunavex_MapApp::infoWindowMs, 3000);
  QElapsedTimer t;
  t.start();
  app.ShowInfoWindow("timed", "");
  EXPECT_FALSE(WaitUntil([&] { return app.InfoWindow() == nullptr; }, 2700));
  EXPECT_TRUE(WaitUntil([&] { return app.InfoWindow() == nullptr; }, 2000));
  EXPECT_GE(t.elapsed(), 3000);

  CLunavex_MapApp::infoWindowMs = 200;
  t.restart();
  app.ShowInfoWindow("short", "");
  EXPECT_TRUE(app.OnIdle()) << "not yet: idle processing goes on";
  EXPECT_NE(app.InfoWindow(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return app.InfoWindow() == nullptr; }, 2000));
  EXPECT_GE(t.elapsed(), 200);
  EXPECT_FALSE(app.OnIdle()) << "no window";
}

// A key or mouse press elsewhere in the program closes the window at once;
// the press itself is processed as usual.
TEST(MapInfoWindow, PressElsewhereClosesItAtOnce) {
  MapinfoProgram p("Lunavex_MapInfoP");
  ASSERT_TRUE(p.ok);
  CLunavex_MapApp& app = *p.app;
  QWidget* main = app.MainFrame();
  const QPointF at(5, 5);
  struct Case {
    const char* name;
    std::function<void()> press;
  };
  const std::vector<Case> cases = {
      {"key",
       [&] {
         QKeyEvent e(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
         QApplication::sendEvent(main, &e);
       }},
      {"mouse",
       [&] {
         QMouseEvent e(QEvent::MouseButtonPress, at, main->mapToGlobal(at), Qt::RightButton,
                       Qt::RightButton, Qt::NoModifier);
         QApplication::sendEvent(main, &e);
       }},
      {"frame",
       [&] {
         QMouseEvent e(QEvent::NonClientAreaMouseButtonPress, at, main->mapToGlobal(at),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(main, &e);
       }},
  };
  for (const Case& c : cases) {
    app.ShowInfoWindow(c.name, "");
    ASSERT_NE(app.InfoWindow(), nullptr);
    // Moving the mouse or releasing a key does not close it.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(main, &release);
    EXPECT_NE(app.InfoWindow(), nullptr) << c.name;
    c.press();
    EXPECT_EQ(app.InfoWindow(), nullptr) << c.name;
  }
}

// A press on the window itself closes it at the next turn of the event
// loop, not during the press.
TEST(MapInfoWindow, PressOnItClosesItAtTheNextTurn) {
  MapinfoProgram p("Lunavex_MapInfoS");
  ASSERT_TRUE(p.ok);
  CLunavex_MapApp& app = *p.app;
  for (bool key : {false, true}) {
    app.ShowInfoWindow("click me", "");
    CAbout* wnd = app.InfoWindow();
    ASSERT_NE(wnd, nullptr);
    if (key) {
      QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
      QApplication::sendEvent(wnd, &e);
    } else {
      const QPointF at(10, 10);
      QMouseEvent e(QEvent::MouseButtonPress, at, wnd->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(wnd, &e);
    }
    EXPECT_EQ(app.InfoWindow(), wnd) << "still there during the press";
    EXPECT_TRUE(WaitUntil([&] { return app.InfoWindow() == nullptr; }, 500))
        << "gone at the next turn, long before its time";
  }
}

// About with no map open: the credit text (program, years, build date) in
// the info window, no picture, no message box, no modal box.
TEST(MapProgram, AboutWithoutAMapShowsTheCredit) {
  MapinfoProgram p("Lunavex_MapInfoC");
  ASSERT_TRUE(p.ok);
  CLunavex_MapApp& app = *p.app;
  ASSERT_EQ(app.MainFrame()->ActiveDocument(), nullptr);
  ASSERT_TRUE(app.MainFrame()->ExecuteCommand(platform::ID_APP_ABOUT));
  CAbout* wnd = app.InfoWindow();
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(wnd->isVisible());
  EXPECT_EQ(wnd->Credit(), CLunavex_MapApp::CreditText());
  for (const char* part : {"Lunavex_Map", "2026"})
    EXPECT_NE(wnd->Credit().find(part), std::string::npos) << part;
  // The program's own build date: this file may be compiled on another day
  // (or come from the compiler cache), so its __DATE__ is no reference.
  EXPECT_TRUE(
      std::regex_search(wnd->Credit(), std::regex("Built [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$")))
      << wnd->Credit();
  EXPECT_TRUE(wnd->PicturePath().empty());
  EXPECT_TRUE(wnd->TextShown());
  EXPECT_TRUE(p.rec.texts.empty()) << "no message box";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // About again replaces it.
  ASSERT_TRUE(app.MainFrame()->ExecuteCommand(platform::ID_APP_ABOUT));
  EXPECT_NE(app.InfoWindow(), nullptr);
}

// Opening a map file shows "<path without extension>: Loading..." with the
// map's picture while its layers are read, and closes it afterwards; a
// single layer file opened as a map shows nothing.
TEST(MapProgram, LoadingNoticeWhileAMapFileIsRead) {
  EnsureQt();
  QTemporaryDir maps;
  const std::string folder = map_test::CopySampleMap(maps);
  struct Seen {
    std::string text, picture;
    bool visible = false;
    std::string windowText;
  };
  std::vector<Seen> shown;
  int closed = 0;
  CLunavex_MapApp* current = nullptr;
  // The program's own hooks, watched on their way.
  auto watch = [&] {
    const CTerrovaDoc::InfoWindowHooks real = CTerrovaDoc::InfoWindow();
    ASSERT_TRUE(real.show && real.close) << "the program installs the hooks";
    CTerrovaDoc::SetInfoWindow({[&, real](const std::string& text, const std::string& picture) {
                                  real.show(text, picture);
                                  Seen s;
                                  s.text = text;
                                  s.picture = picture;
                                  if (CAbout* w = current ? current->InfoWindow() : nullptr) {
                                    s.visible = w->isVisible();
                                    s.windowText = w->Credit();
                                  }
                                  shown.push_back(s);
                                },
                                [&, real] {
                                  ++closed;
                                  real.close();
                                }});
  };
  {
    QTemporaryDir profile;
    platform::Profile::SetFolderForTests(profile.path().toStdString());
    platform::InstallWindowSeams();
    platform::MessageRecorder rec;
    CLunavex_MapApp app;
    current = &app;
    watch();
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapInfoL" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->LayerCount(), 4) << doc->LastMessage();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, folder + "kanto_all: Loading...\r\n\r\nWait!!");
    EXPECT_EQ(shown[0].picture, folder + "kanto_all.bmp");
    EXPECT_EQ(shown[0].picture, doc->PicturePath());
    EXPECT_TRUE(shown[0].visible) << "shown while the layers are read";
    EXPECT_EQ(shown[0].windowText, shown[0].text);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(app.InfoWindow(), nullptr) << "no info window left open";
    // A layer file opened as a map of its own: no notice.
    ASSERT_NE(app.OpenDocumentFile(folder + "map/kanto_sites.txt"), nullptr);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(closed, 1);
    app.CloseAllDocuments();
  }
  current = nullptr;
  EXPECT_FALSE(CTerrovaDoc::InfoWindow().show) << "the program takes its hooks away";
  platform::Profile::SetFolderForTests({});
}

// The splash picture at start-up goes away by itself after 15 ms, or at the
// first press.
TEST(MapProgram, StartUpSplashGoesAwaySoon) {
  MapinfoProgram p("Lunavex_MapInfoW");
  ASSERT_TRUE(p.ok);
  CLunavex_MapApp& app = *p.app;
  EXPECT_TRUE(WaitUntil([&] { return app.Splash() == nullptr; }, 1000))
      << "the start-up splash is gone";
  app.ShowSplash();
  QPointer<QSplashScreen> splash = app.Splash();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(WaitUntil([&] { return splash.isNull(); }, 1000));
  EXPECT_GE(t.elapsed(), 10);
  app.ShowSplash();
  ASSERT_NE(app.Splash(), nullptr);
  QKeyEvent e(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(app.MainFrame(), &e);
  EXPECT_EQ(app.Splash(), nullptr) << "a key press sends it away";
  // The program ends while its splash and info window are up: both go.
  app.ShowSplash();
  app.ShowInfoWindow("last", "");
  QPointer<QSplashScreen> left = app.Splash();
  QPointer<CAbout> info = app.InfoWindow();
  ASSERT_NE(left, nullptr);
  p.app->CloseAllDocuments();
  p.app.reset();
  EXPECT_TRUE(left.isNull());
  EXPECT_TRUE(info.isNull());
  QApplication::processEvents();
  QThread::msleep(30);
  QApplication::processEvents();  // the splash's time-out finds no program
}

}  // namespace
