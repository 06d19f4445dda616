#pragma once
// The one Qt application of the statistics-window test program, and the
// analysis program's shell the tests drive.
#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"

namespace seismicity_ui_test {

inline void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_seismicity_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A scratch profile folder for the program, given back when the program has
// gone (it may write its settings as it closes).
struct ProfileHome {
  QTemporaryDir dir;
  ProfileHome() {
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::Profile::SetProgram("Lunave");
  }
  ~ProfileHome() { platform::Profile::SetFolderForTests({}); }
};

// The analysis program with its templates and main window, its messages
// recorded and its hand-over socket named after name and the process; ok
// tells whether it started.
struct Shell {
  ProfileHome home;
  platform::MessageRecorder messages;
  CLunaveApp app;
  std::unique_ptr<CMainFrame> frame;
  bool ok = false;

  explicit Shell(const std::string& name) {
    if (!home.dir.isValid() || !app.RegisterTemplates()) return;
    frame = std::make_unique<CMainFrame>(&app);
    frame->SetHandOverTitle(name + std::to_string(QCoreApplication::applicationPid()));
    if (!frame->OnCreate()) return;
    app.SetMainFrame(frame.get());
    ok = true;
  }
};

}  // namespace seismicity_ui_test
