#pragma once
// The Lunavex shell the Coulomb frame tests run in: the application with
// its document templates and a shown main window, its profile in a
// temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"

class CoulombShellTest : public ::testing::Test {
protected:
  static void EnsureQtApplication() {
    static int argc = 1;
    static char name[] = "test_coulomb_ui";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  // False when the shell could not start (the test then stops).
  bool StartShell(const std::string& handOverTitle) {
    EnsureQtApplication();
    if (!dir.isValid()) return false;
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    if (!app->RegisterTemplates()) return false;
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle(handOverTitle + std::to_string(QCoreApplication::applicationPid()));
    if (!main->OnCreate()) return false;
    app->SetMainFrame(main.get());
    main->resize(1400, 900);
    main->show();
    return true;
  }
  void StopShell() {
    if (app) app->CloseAllDocuments();
    main.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }

  QTemporaryDir dir;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
};

// A cell of the run sheet clicked and, as the user does, its grid run (off
// the window's thread) waited for.
template <class Sheet>
int RunAndWait(Sheet* run, int col, long row) {
  const int r = run->RunCell(col, row);
  EXPECT_TRUE(platform::BackgroundJob::Wait(300000));
  return r;
}
