#pragma once
// The main window: a tabbed MDI area, menus and a toolbar built from command
// tables (one action per id), a status bar with free text panes, dropped
// files, and the command route to the active view.
#include <QMainWindow>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Command.h"

class QMdiArea;
class QLabel;
class QToolBar;
class QMenu;
class QTimer;

namespace platform {

class MdiChildFrame;
class View;
class Document;

class MainFrame : public QMainWindow, public CommandTarget {
  Q_OBJECT
public:
  explicit MainFrame(QWidget* parent = nullptr);
  ~MainFrame() override;

  QMdiArea* MdiArea() const { return mdi_; }

  // The main menu (shown when no frame with a menu of its own is active).
  void SetMainMenu(std::vector<MenuItem> menu);
  // The toolbar: command ids, 0 for a separator.
  QToolBar* CreateToolBar(const std::string& title, const std::vector<int>& ids,
                          int id = ID_VIEW_TOOLBAR);
  // The toolbars made so far, in the order they were made.
  const std::vector<QToolBar*>& ToolBars() const { return toolbars_; }
  QAction* Action(int id);
  // Icon and prompt of a command used by menus and toolbars alike.
  void SetCommandIcon(int id, const QIcon& icon);

  // Free text panes first, then nothing else; pane texts repaint at once.
  void CreateStatusBar(int textPanes);
  void SetStatusText(int pane, const std::string& text);
  // The same, painted at the next event instead of at once: for texts set
  // while a window paints (a repaint then could paint that window again
  // inside its own paint).
  void SetStatusTextLater(int pane, const std::string& text);
  std::string StatusText(int pane) const;
  int StatusPaneCount() const { return static_cast<int>(panes_.size()); }

  void AddChildFrame(MdiChildFrame* frame);
  // The document window the user works in: the one last activated, clicked
  // or given the focus, whatever the window system says about activation
  // (the tabbed area forgets its active window while a window manager
  // activates the main window, and while the focus is in a dock or a bar).
  MdiChildFrame* ActiveChild() const;
  View* ActiveView() const;
  Document* ActiveDocument() const;
  void ActivateFrame(MdiChildFrame* frame);
  // A document window going away: it is no longer the active one, before
  // the area activates another window from the window's own destructor.
  void ForgetChild(MdiChildFrame* frame);

  // Route: active view, its frame, the document, the template, this frame,
  // the application.
  std::vector<CommandTarget*> CommandRoute() const;
  bool ExecuteCommand(int id);
  CmdUI QueryCommand(int id) const;
  void UpdateCommandUI();

  // Window state in the profile (section "Settings").
  void SaveWindowState();
  bool RestoreWindowState();

  // The caption: "<document title> - <program title>".
  void SetAppTitle(const std::string& title);
  void UpdateFrameTitle();

  // Recent files shown under ID_FILE_MRU_FILE1.
  void RefreshRecentFiles();

  // Opens dropped files (from any pane of the window) as OnDropFiles says.
  void DropFiles(const std::vector<std::string>& paths) { OnDropFiles(paths); }

  // Text of the first status pane while nothing else is shown.
  static constexpr const char* kIdleStatus = "Ready";

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  virtual void OnDropFiles(const std::vector<std::string>& paths);

private:
  void BuildMenuBar(const std::vector<MenuItem>& menu);
  void FillMenu(QMenu* m, const std::vector<MenuItem>& items);
  void UpdateMenu(QMenu* m);
  void UpdateAction(QAction* a, int id) const;
  void OnSubWindowActivated();
  // A click or the focus in a widget: its document window (and view there)
  // becomes the active one.
  void NoteActivity(QWidget* w);
  bool IsShownChild(const MdiChildFrame* f) const;
  void OnWindowNew();

  QMdiArea* mdi_ = nullptr;
  QPointer<MdiChildFrame> active_;
  // The window in front when pane 0 last spoke (compared, never used).
  const void* statusOf_ = nullptr;
  std::map<int, QAction*> actions_;
  std::vector<MenuItem> mainMenu_;
  const std::vector<MenuItem>* shownMenu_ = nullptr;
  std::vector<QLabel*> panes_;
  std::vector<QToolBar*> toolbars_;
  QMenu* recentMenu_ = nullptr;
  QAction* recentAnchor_ = nullptr;
  QTimer* idle_ = nullptr;
  std::string appTitle_;
};

}  // namespace platform
