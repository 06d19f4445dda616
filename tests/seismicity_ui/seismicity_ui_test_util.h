#pragma once
// The one Qt application of the statistics-window test program, and the
// analysis program's shell the tests drive.
#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Grid.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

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

// The cells of a sheet page as the user works them: a button pressed, a
// list line chosen. False when the cell holds no button (no list).
inline bool HasButton(QZ_GridEQ* sh, int page, int row, int col) {
  QZ_GridTPS* g = sh->Grid(page);
  return g && row >= 0 && row < g->GetNumberRows() &&
         g->QuickGetCellType(col, row) == g->ButtonType();
}
// A press waits, as the user does, for the computation it started (a fit
// runs off the window's thread) to end.
inline bool PressButton(QZ_GridEQ* sh, int page, int row, int col) {
  if (!HasButton(sh, page, row, col)) return false;
  sh->Grid(page)->ClickCell(col, row);
  return platform::BackgroundJob::Wait(600000);
}
inline bool HasList(QZ_GridEQ* sh, int page, int row, int col) {
  QZ_GridTPS* g = sh->Grid(page);
  return g && row >= 0 && row < g->GetNumberRows() &&
         g->QuickGetCellType(col, row) == int(platform::kGridDropList);
}
inline bool PickLine(QZ_GridEQ* sh, int page, int row, int col, int k) {
  if (!HasList(sh, page, row, col) || k < 0 || k >= sh->Grid(page)->ListCount(col, row))
    return false;
  sh->Grid(page)->ChooseFromList(col, row, k);
  return true;
}
// The line a list cell shows (empty without a list).
inline std::string ListText(QZ_GridEQ* sh, int page, int row, int col) {
  return HasList(sh, page, row, col) ? sh->CellText(page, row, col) : std::string();
}

}  // namespace seismicity_ui_test
