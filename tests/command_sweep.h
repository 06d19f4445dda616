#pragma once
// The command sweep: a program's document window, every menu command of its
// frame and every button of its sheets pressed in turn at the defaults, with
// the stall watchdog on. Dialogs are answered with Cancel (message boxes and
// file choosers by the test's recorders, other modal dialogs and pop-up menus
// closed as soon as they show); a command that starts a job is stopped and
// waited for. Each stall over 250 ms (or the line of tests/window_answers.h
// on a machine so loaded that an idle timer slips) is a finding unless the
// program's sweep names it in its documented list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Command.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Grid.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/StallWatchdog.h"
#include "tests/window_answers.h"

// The stall guard of every test program (tests/stall_guard.cpp): a stall of
// a listed command does not fail the test.
extern "C" void lv_stall_guard_excuse(const char* commandPrefix);

namespace command_sweep {

// A stall the sweep knows of: the command (or button) as the watchdog names
// it, from its start, and why it is listed.
struct Known {
  const char* command;
  const char* reason;
};

class Sweep {
public:
  explicit Sweep(std::vector<Known> known) : known_(std::move(known)) {
    WindowAnswerLineMs();  // the idle timer, measured before the sweep
    if (!platform::StallWatchdog::Watching()) platform::StallWatchdog::Start(250);
    for (const Known& k : known_) lv_stall_guard_excuse(k.command);
    platform::Shell::SetOpenHookForTests([](const std::string&) { return true; });
    platform::Shell::SetStartHookForTests([](const std::string&, const std::vector<std::string>&,
                                             const std::string&) { return true; });
    // Modal dialogs and pop-up menus are cancelled as soon as they show.
    closer_.setInterval(30);
    QObject::connect(&closer_, &QTimer::timeout, [] {
      if (QWidget* p = QApplication::activePopupWidget()) p->close();
      if (QWidget* w = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(w))
          d->reject();
        else
          w->close();
      }
    });
    closer_.start();
    seen_ = platform::StallWatchdog::Stalls().size();
  }
  ~Sweep() {
    platform::Shell::SetOpenHookForTests(nullptr);
    platform::Shell::SetStartHookForTests(nullptr);
  }

  // Every menu command of the main window's menus while `frame` is active.
  void Menus(platform::MainFrame* main, platform::MdiChildFrame* frame) {
    QPointer<platform::MdiChildFrame> alive(frame);
    main->ActivateFrame(frame);
    Settle();
    std::vector<int> ids;
    std::set<int> have;
    std::vector<QMenu*> menus;
    for (QAction* a : main->menuBar()->actions())
      if (a->menu()) menus.push_back(a->menu());
    for (size_t i = 0; i < menus.size(); ++i)
      for (QAction* a : menus[i]->actions()) {
        if (a->menu()) {
          menus.push_back(a->menu());
          continue;
        }
        const int id = a->data().toInt();
        if (id > 0 && !Skipped(id) && have.insert(id).second) ids.push_back(id);
      }
    for (int id : ids) {
      if (!alive) return;  // a command closed the window
      main->ActivateFrame(alive);
      if (!main->QueryCommand(id).enabled) continue;
      ++commands;
      main->ExecuteCommand(id);
      After(platform::StallWatchdog::CommandName(main, id));
    }
  }

  // Every button of every sheet of the frame's grids.
  void Buttons(platform::MainFrame* main, platform::MdiChildFrame* frame) {
    QPointer<platform::MdiChildFrame> alive(frame);
    for (platform::Grid* g : frame->findChildren<platform::Grid*>()) {
      QPointer<platform::Grid> grid(g);
      const int sheets = std::max(1, g->GetNumberSheets());
      for (int s = 0; s < sheets && grid && alive; ++s) {
        if (sheets > 1) grid->SetSheetNumber(s);
        const long rows = std::min<long>(grid->GetNumberRows(), 400);
        const int cols = std::min(grid->GetNumberCols(), 40);
        for (long r = 0; r < rows && grid && alive; ++r)
          for (int c = 0; c < cols && grid && alive; ++c) {
            if (sheets > 1 && grid->GetSheetNumber() != s) grid->SetSheetNumber(s);
            const int type = grid->QuickGetCellType(c, r);
            if (type != platform::kGridButton && type != platform::kGridEllipsis) continue;
            main->ActivateFrame(alive);
            const std::string name = platform::StallWatchdog::CellName(grid, c, r);
            ++buttons;
            grid->ClickCell(c, r);
            After(name);
          }
      }
    }
  }

  // Every push button of a window without menus (its own dispatcher: the
  // sweep names the button to the watchdog).
  void PushButtons(QWidget* window, const std::string& document,
                   const std::set<std::string>& skip) {
    QPointer<QWidget> alive(window);
    std::vector<QPointer<QPushButton>> all;
    for (QPushButton* b : window->findChildren<QPushButton*>()) all.emplace_back(b);
    for (const QPointer<QPushButton>& b : all) {
      if (!alive || !b || !b->isVisible() || !b->isEnabled()) continue;
      const std::string text = b->text().remove(QLatin1Char('&')).toStdString();
      if (skip.count(text)) continue;
      const std::string name = "button \"" + text + "\"";
      ++buttons;
      {
        platform::StallWatchdog::Scope scope(name, document);
        b->click();
      }
      After(name);
    }
  }

  // After each press: a job it started is stopped and waited for; the
  // watchdog's new stalls are findings unless known.
  void After(const std::string& what) {
    if (platform::BackgroundJob::Running()) {
      ++jobs;
      platform::BackgroundJob::Stop();
      if (!platform::BackgroundJob::Wait(60000))
        unanswered.push_back(what + ": its job did not end within a minute of Stop");
    }
    Settle();
    const auto stalls = platform::StallWatchdog::Stalls();
    for (size_t i = seen_; i < stalls.size(); ++i) {
      const auto& s = stalls[i];
      const std::string line =
          "stall: " + std::to_string(s.ms) + " ms in " + s.command + " (" + s.document + ")";
      all.push_back(line);
      bool isKnown = false;
      for (const Known& k : known_) isKnown |= s.command.rfind(k.command, 0) == 0;
      // A stall a user notices on this machine (tests/window_answers.h).
      if (!isKnown && s.ms > WindowAnswerLineMs()) findings.push_back(line);
    }
    seen_ = stalls.size();
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // What the sweep found, for the test's output.
  void Report(const std::string& program) const {
    std::printf("%s sweep: %d commands, %d buttons, %d jobs stopped, %zu stalls (%zu unknown)\n",
                program.c_str(), commands, buttons, jobs, all.size(), findings.size());
    for (const std::string& s : all) std::printf("  %s\n", s.c_str());
  }

  int commands = 0, buttons = 0, jobs = 0;
  std::vector<std::string> all, findings, unanswered;

private:
  // Commands that leave the window under test (new, open, close, exit, new
  // window, recent files) or only print.
  static bool Skipped(int id) {
    using namespace platform;
    return id == ID_FILE_NEW || id == ID_FILE_OPEN || id == ID_FILE_CLOSE || id == ID_APP_EXIT ||
           id == ID_WINDOW_NEW || id == ID_FILE_PRINT || id == ID_FILE_PRINT_SETUP ||
           (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST);
  }

  std::vector<Known> known_;
  QTimer closer_;
  size_t seen_ = 0;
  platform::MessageRecorder messages_;
  platform::FileDialogRecorder files_;
};

}  // namespace command_sweep
