/*
 * Hosts document windows in one MDI area and keeps the caption, menu bar, toolbars and status bar
 * in step with the document the user works in. Clicks, focus changes and the area's own activation
 * set active_, and OnSubWindowActivated then refreshes caption, message pane and menu from
 * ActiveChild(). A menu or toolbar pick goes through the one QAction of its id into
 * ExecuteCommand, which asks the command route whether the id is enabled before sending it along.
 * The same route supplies the actions' enabled and checked states, on a timer, when a menu opens
 * and after a command.
 */
#include "platform/ui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/StallWatchdog.h"
#include "platform/ui/View.h"

namespace platform {

// The application object must exist before the frame does, because the constructor hooks into
// qApp. The area is created first, since the handlers connected below read mdi_.
MainFrame::MainFrame(QWidget* parent) : QMainWindow(parent) {
  mdi_ = new QMdiArea(this);
  mdi_->setViewMode(QMdiArea::TabbedView);
  mdi_->setTabsClosable(true);
  mdi_->setTabsMovable(true);
  mdi_->setDocumentMode(true);
  setCentralWidget(mdi_);
  setAcceptDrops(true);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    // A null window only says that the area lost its activation; the user
    // still works in the last document window.
    if (auto* f = qobject_cast<MdiChildFrame*>(w)) active_ = f;
    OnSubWindowActivated();
  });
  // The document window the user works in follows clicks and the focus, not
  // the window system's activation, which differs from desktop to desktop.
  qApp->installEventFilter(this);
  // The focus widget is null when the focus leaves the program; active_ then stays as it is, so
  // commands still reach the same document on return.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now) NoteActivity(now);
  });
  OnCommand(ID_WINDOW_NEW, [this] { OnWindowNew(); });
  // Tabbed documents always fill the area: the tabs are their arrangement.
  OnCommand(ID_WINDOW_CASCADE, [this] {
    if (mdi_->viewMode() == QMdiArea::SubWindowView) mdi_->cascadeSubWindows();
  });
  // In the tabbed view set above, this and the two other arranging commands do nothing, though
  // they stay enabled while a document window is open.
  OnCommand(ID_WINDOW_TILE_HORZ, [this] {
    if (mdi_->viewMode() == QMdiArea::SubWindowView) mdi_->tileSubWindows();
  });
  OnCommand(ID_WINDOW_ARRANGE, [this] {
    if (mdi_->viewMode() == QMdiArea::SubWindowView) mdi_->tileSubWindows();
  });
  // With no document window, all four window commands are greyed, and ExecuteCommand then refuses
  // them as well.
  for (int id : {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE})
    OnUpdateCommand(id, [this](CmdUI& ui) { ui.Enable(ActiveChild() != nullptr); });
  // Toolbar buttons follow their update handlers while the program idles.
  idle_ = new QTimer(this);
  // Four passes a second: a state that changes without a command, such as a job ending, shows on
  // the buttons within about 250 ms.
  idle_->setInterval(250);
  connect(idle_, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  idle_->start();
  if (Application* app = Application::Instance())
    if (!app->GetMainFrame()) app->SetMainFrame(this);
}

// Withdraws only its own registration. A second frame never replaced the first one in the
// constructor, so its end must not clear the first one's entry.
MainFrame::~MainFrame() {
  if (Application* app = Application::Instance())
    if (app->GetMainFrame() == this) app->SetMainFrame(nullptr);
}

// Creates the action on first request and returns the same one afterwards, so icon, text, shortcut
// and state set once show in menus and toolbars alike. The frame is the parent and owns it;
// clearing a menu bar therefore leaves it alive for the toolbars and the next menu.
QAction* MainFrame::Action(int id) {
  auto it = actions_.find(id);
  if (it != actions_.end()) return it->second;
  auto* a = new QAction(this);
  // UpdateMenu reads the id back from here; an action without it is passed over when a menu opens.
  a->setData(id);
  connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
  actions_[id] = a;
  return a;
}

void MainFrame::SetCommandIcon(int id, const QIcon& icon) { Action(id)->setIcon(icon); }

void MainFrame::SetMainMenu(std::vector<MenuItem> menu) {
  mainMenu_ = std::move(menu);
  // The new menu sits at the same address as the old one, and OnSubWindowActivated compares
  // addresses only. Without this reset it would take the new menu for the one already shown and
  // not rebuild the bar.
  shownMenu_ = nullptr;
  OnSubWindowActivated();
  if (!shownMenu_) BuildMenuBar(mainMenu_);
}

// Keeps the address of the given menu, not a copy, so the vector has to stay where it is while it
// is shown. It is either mainMenu_ or the menu of a document template.
void MainFrame::BuildMenuBar(const std::vector<MenuItem>& menu) {
  shownMenu_ = &menu;
  menuBar()->clear();
  // The recent file list belongs to the menu just cleared; FillMenu sets the pointer again if the
  // new menu has such an entry. If not, RefreshRecentFiles returns at once.
  recentMenu_ = nullptr;
  for (const MenuItem& top : menu) {
    if (top.IsPopup()) {
      QMenu* m = menuBar()->addMenu(QString::fromStdString(top.text));
      FillMenu(m, top.items);
    } else if (top.id) {
      // An entry directly on the bar has no popup whose opening could refresh it, so its state
      // follows the timer and the commands only.
      QAction* a = Action(top.id);
      a->setText(QString::fromStdString(top.text));
      menuBar()->addAction(a);
    }
  }
  RefreshRecentFiles();
}

void MainFrame::FillMenu(QMenu* m, const std::vector<MenuItem>& items) {
  // States are brought up to date as the menu opens, so the user does not see one left from the
  // last timer pass. Submenus get their own connection through the recursion below.
  connect(m, &QMenu::aboutToShow, this, [this, m] { UpdateMenu(m); });
  for (const MenuItem& it : items) {
    if (it.IsSeparator()) {
      m->addSeparator();
    } else if (it.IsPopup()) {
      FillMenu(m->addMenu(QString::fromStdString(it.text)), it.items);
    } else if (it.id == ID_FILE_MRU_FILE1) {
      recentMenu_ = m;
      // One entry in the table stands for the whole list. With a RecentMax() of 4 it becomes four
      // actions, ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE1 + 3; the second bound keeps the ids from
      // running past the range reserved for them.
      for (int i = 0; i < Profile::RecentMax() && ID_FILE_MRU_FILE1 + i <= ID_FILE_MRU_LAST; ++i) {
        QAction* a = Action(ID_FILE_MRU_FILE1 + i);
        a->setStatusTip(QStringLiteral("Open this document"));
        m->addAction(a);
      }
      // The table's own text is kept aside as a property, because RefreshRecentFiles overwrites
      // the action's text with a path and needs this one again when the list is empty.
      Action(ID_FILE_MRU_FILE1)->setProperty("lvRecentText", QString::fromStdString(it.text));
    } else {
      QAction* a = Action(it.id);
      a->setText(QString::fromStdString(it.text));
      if (!it.shortcut.empty()) a->setShortcut(QKeySequence(QString::fromStdString(it.shortcut)));
      if (!it.prompt.empty()) a->setStatusTip(QString::fromStdString(it.prompt));
      m->addAction(a);
    }
  }
}

// Refills the existing actions instead of rebuilding the menu. With two files and room for four,
// slots 0 and 1 read "&1 path" and "&2 path", and slots 2 and 3 are hidden. With no files, slot 0
// stays visible with its placeholder text so that the list does not vanish from the menu.
void MainFrame::RefreshRecentFiles() {
  if (!recentMenu_) return;
  Application* app = Application::Instance();
  auto files = app ? app->RecentFiles() : Profile::RecentFiles();
  int n = Profile::RecentMax();
  for (int i = 0; i < n && ID_FILE_MRU_FILE1 + i <= ID_FILE_MRU_LAST; ++i) {
    QAction* a = Action(ID_FILE_MRU_FILE1 + i);
    if (i < static_cast<int>(files.size())) {
      a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
          QString::fromStdString(files[static_cast<size_t>(i)])));
      a->setVisible(true);
    } else if (i == 0) {
      QString t = Action(ID_FILE_MRU_FILE1)->property("lvRecentText").toString();
      a->setText(t.isEmpty() ? QStringLiteral("Recent File") : t);
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
}

void MainFrame::UpdateMenu(QMenu* m) {
  for (QAction* a : m->actions()) {
    bool ok = false;
    // Separators and submenu entries carry no id, so the conversion fails and they are left alone.
    int id = a->data().toInt(&ok);
    if (ok && id) UpdateAction(a, id);
  }
}

void MainFrame::UpdateAction(QAction* a, int id) const {
  CmdUI ui = QueryCommand(id);
  a->setEnabled(ui.enabled);
  // A handler that sets a check makes the action checkable for good. If a later answer carries no
  // check, for instance because another document is in front, the mark is taken off so that the
  // old one does not linger.
  if (ui.checkable) {
    a->setCheckable(true);
    a->setChecked(ui.check != 0);
  } else if (a->isCheckable()) {
    a->setChecked(false);
  }
  if (ui.textSet) a->setText(QString::fromStdString(ui.text));
}

void MainFrame::UpdateCommandUI() {
  for (auto& [id, a] : actions_) UpdateAction(a, id);
}

// Each bar needs an id of its own: it names the bar and is also the command that shows or hides
// it.
QToolBar* MainFrame::CreateToolBar(const std::string& title, const std::vector<int>& ids, int id) {
  QToolBar* tb = addToolBar(QString::fromStdString(title));
  // Qt's saveState and restoreState find a toolbar by its object name, so the name has to be the
  // same from run to run.
  tb->setObjectName(QStringLiteral("ToolBar%1").arg(id));
  for (int c : ids) {
    if (c == 0)
      tb->addSeparator();
    else
      tb->addAction(Action(c));
  }
  toolbars_.push_back(tb);
  OnCommand(id, [tb] { tb->setVisible(!tb->isVisible()); });
  // isVisibleTo asks whether the bar would show if its parent did, so the check mark does not drop
  // out while the main window itself is hidden.
  OnUpdateCommand(id,
                  [tb](CmdUI& ui) { ui.SetCheck(tb->isVisibleTo(tb->parentWidget()) ? 1 : 0); });
  return tb;
}

void MainFrame::CreateStatusBar(int textPanes) {
  QStatusBar* sb = statusBar();
  sb->setObjectName(QStringLiteral("StatusBar"));
  for (int i = 0; i < textPanes; ++i) {
    auto* l = new QLabel(sb);
    l->setObjectName(QStringLiteral("StatusPane%1").arg(i));
    // Messages may hold characters such as < that a label would otherwise try to read as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    if (i == 0) {
      // A long message is cut at the pane's end rather than widening the
      // bar past the window (which pushed the job read-out and Stop over
      // each other and out of sight).
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      l->setMinimumWidth(80);
      sb->addWidget(l, 1);
    } else {
      l->setMinimumWidth(160);
      l->setFrameShape(QFrame::StyledPanel);
      sb->addPermanentWidget(l);
    }
    panes_.push_back(l);
  }
  if (!panes_.empty()) panes_.front()->setText(QString::fromLatin1(kIdleStatus));
  // The long runs' read-out and Stop, after the text panes.
  BackgroundJob::AttachTo(this);
  OnCommand(ID_VIEW_STATUS_BAR, [sb] { sb->setVisible(!sb->isVisible()); });
  OnUpdateCommand(ID_VIEW_STATUS_BAR,
                  [sb](CmdUI& ui) { ui.SetCheck(sb->isVisibleTo(sb->parentWidget()) ? 1 : 0); });
}

// A pane number out of range is ignored, so callers may write to a pane this window was not given.
void MainFrame::SetStatusText(int pane, const std::string& text) {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return;
  QLabel* l = panes_[static_cast<size_t>(pane)];
  l->setText(QString::fromStdString(text));
  // Computations hold this thread: paint now rather than at the next event.
  if (l->isVisible()) l->repaint();
}

void MainFrame::SetStatusTextLater(int pane, const std::string& text) {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return;
  panes_[static_cast<size_t>(pane)]->setText(QString::fromStdString(text));  // schedules an update
}

std::string MainFrame::StatusText(int pane) const {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return {};
  return panes_[static_cast<size_t>(pane)]->text().toStdString();
}

void MainFrame::AddChildFrame(MdiChildFrame* frame) {
  if (frame->mdiArea() != mdi_) mdi_->addSubWindow(frame);
}

// isHidden is used rather than !isVisible: a document window counts as shown even while the main
// window around it is not on screen yet.
bool MainFrame::IsShownChild(const MdiChildFrame* f) const {
  // A closed window is hidden until it is deleted.
  return f && f->mdiArea() == mdi_ && !f->isHidden();
}

// Tries three sources in turn: the window noted last, the area's current one, then the activation
// history from its newest end. The later two matter after ForgetChild has cleared active_ or when
// that window was closed and is only hidden so far.
MdiChildFrame* MainFrame::ActiveChild() const {
  if (IsShownChild(active_)) return active_;
  if (auto* f = qobject_cast<MdiChildFrame*>(mdi_->currentSubWindow()))
    if (IsShownChild(f)) return f;
  const QList<QMdiSubWindow*> history = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = history.rbegin(); it != history.rend(); ++it)
    if (auto* f = qobject_cast<MdiChildFrame*>(*it))
      if (IsShownChild(f)) return f;
  return nullptr;
}

// Climbs from the widget to the document window that holds it. Reaching the main frame first means
// a toolbar, dock or menu was used: active_ is then kept, so a toolbar button acts on the document
// the user was in.
void MainFrame::NoteActivity(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (p == this) return;
    if (auto* f = qobject_cast<MdiChildFrame*>(p)) {
      if (f->mdiArea() != mdi_) return;
      // Told even when the frame is already active, since the click may have moved between two
      // views inside it.
      f->NoteActiveWidget(w);
      if (f != active_) {
        active_ = f;
        OnSubWindowActivated();
      }
      return;
    }
  }
}

// Sees the events of the whole program but only takes note of mouse presses; the event is passed
// on to the base class and not swallowed here.
bool MainFrame::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType())
    NoteActivity(static_cast<QWidget*>(watched));
  return QMainWindow::eventFilter(watched, e);
}

void MainFrame::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The area forgets its active window when the main window is activated
  // after the window was chosen: give it back, so that the tab and the
  // area agree with the commands.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && !mdi_->activeSubWindow() &&
      IsShownChild(active_))
    mdi_->setActiveSubWindow(active_);
}

// Opens a second window on the same document, through the template that made the first. Without a
// document or template there is nothing to copy, and it returns silently.
void MainFrame::OnWindowNew() {
  MdiChildFrame* f = ActiveChild();
  Document* doc = f ? f->GetActiveDocument() : nullptr;
  DocTemplate* t = f ? f->GetDocTemplate() : nullptr;
  if (!doc || !t) return;
  MdiChildFrame* added = t->CreateNewFrame(doc);
  if (!added) {
    MessageBox::Show("Failed to create a new window.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  t->InitialUpdateFrame(added, doc, true);
  // Both windows of the document show their number.
  for (MdiChildFrame* each : doc->GetFrames()) each->OnUpdateFrameTitle();
}

View* MainFrame::ActiveView() const {
  MdiChildFrame* f = ActiveChild();
  return f ? f->GetActiveView() : nullptr;
}

Document* MainFrame::ActiveDocument() const {
  MdiChildFrame* f = ActiveChild();
  return f ? f->GetActiveDocument() : nullptr;
}

void MainFrame::ActivateFrame(MdiChildFrame* frame) {
  AddChildFrame(frame);
  // Set before the window is shown, because showing it can make the area signal activation and run
  // code that asks for the active window.
  active_ = frame;
  // Tabbed documents fill the client area, as tabbed MDI documents do.
  frame->showMaximized();
  mdi_->setActiveSubWindow(frame);
  if (frame->widget()) frame->widget()->setFocus();
  // Called directly as well, because the area sends no signal when this window was already its
  // active one.
  OnSubWindowActivated();
}

void MainFrame::ForgetChild(MdiChildFrame* frame) {
  if (active_ == frame) active_ = nullptr;
}

void MainFrame::SetAppTitle(const std::string& title) {
  appTitle_ = title;
  UpdateFrameTitle();
}

// A modified document "Run1" in a program titled "Calc" gives "Run1 * - Calc"; without a document,
// or with an untitled one, the caption is "Calc" alone.
void MainFrame::UpdateFrameTitle() {
  QString t = QString::fromStdString(appTitle_);
  if (Document* d = ActiveDocument())
    if (!d->GetTitle().empty())
      t = QString::fromStdString(d->GetTitle()) +
          (d->IsModified() ? QStringLiteral(" *") : QString()) + QStringLiteral(" - ") + t;
  setWindowTitle(t);
}

void MainFrame::OnSubWindowActivated() {
  UpdateFrameTitle();
  MdiChildFrame* f = ActiveChild();
  // The message pane speaks of the document in front: another document's
  // last words (a fit's end in another tab) go when the user turns away.
  if (static_cast<const void*>(f) != statusOf_) {
    // The first document to come to the front finds statusOf_ null and leaves the pane's text as
    // it is. When the last one closes, f is null and the pane goes back to the idle text.
    if (statusOf_ && !panes_.empty()) SetStatusTextLater(0, kIdleStatus);
    statusOf_ = f;
  }
  const std::vector<MenuItem>* menu = &mainMenu_;
  if (f && f->GetDocTemplate() && !f->GetDocTemplate()->Menu().empty())
    menu = &f->GetDocTemplate()->Menu();
  // Rebuilding only when the menu differs spares the bar a rebuild on each switch between
  // documents of one template.
  if (menu != shownMenu_) BuildMenuBar(*menu);
}

// The order is the precedence, from the most specific target to the most general. Entries can be
// null, for instance for a frame without a document, so code that walks the route must expect
// that.
std::vector<CommandTarget*> MainFrame::CommandRoute() const {
  std::vector<CommandTarget*> route;
  if (MdiChildFrame* f = ActiveChild()) {
    route.push_back(f->GetActiveView());
    route.push_back(f);
    route.push_back(f->GetActiveDocument());
    route.push_back(f->GetDocTemplate());
  }
  route.push_back(const_cast<MainFrame*>(this));
  route.push_back(Application::Instance());
  return route;
}

CmdUI MainFrame::QueryCommand(int id) const {
  CmdUI ui;
  ui.id = id;
  RouteUpdate(CommandRoute(), ui);
  return ui;
}

bool MainFrame::ExecuteCommand(int id) {
  // Asked afresh rather than read from the action, whose state may be up to one timer pass old.
  // This also covers calls that do not come from an action.
  if (!QueryCommand(id).enabled) return false;
  // Read once so that both arguments agree, and the names are only put together while the watchdog
  // runs. The scope lasts until the return, so it includes the update pass below.
  const bool watched = StallWatchdog::Watching();
  StallWatchdog::Scope stall(watched ? StallWatchdog::CommandName(this, id) : std::string(),
                             watched ? StallWatchdog::DocumentOf(this) : std::string());
  bool done = RouteCommand(CommandRoute(), id);
  UpdateCommandUI();
  return done;
}

void MainFrame::SaveWindowState() {
  QByteArray g = saveGeometry();
  QByteArray s = saveState();
  Profile::SetBinary("Settings", "WindowGeometry",
                     std::string(g.constData(), static_cast<size_t>(g.size())));
  Profile::SetBinary("Settings", "WindowState",
                     std::string(s.constData(), static_cast<size_t>(s.size())));
}

// Toolbars must have been created before this call, since restoreState can only place bars that
// exist. True means that at least one of the two parts was restored.
bool MainFrame::RestoreWindowState() {
  std::string g = Profile::GetBinary("Settings", "WindowGeometry");
  std::string s = Profile::GetBinary("Settings", "WindowState");
  bool ok = false;
  if (!g.empty()) ok = restoreGeometry(QByteArray(g.data(), static_cast<qsizetype>(g.size())));
  // restoreState stands before the ||, so it runs whether or not the geometry was restored.
  if (!s.empty()) ok = restoreState(QByteArray(s.data(), static_cast<qsizetype>(s.size()))) || ok;
  return ok;
}

void MainFrame::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls())
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) {
        e->acceptProposedAction();
        return;
      }
}

// Entries that are not local files are dropped: two files and a web link open two documents.
void MainFrame::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  if (paths.empty()) return;
  e->acceptProposedAction();
  activateWindow();
  OnDropFiles(paths);
}

// The result of each opening is not looked at, so one file that fails to open does not keep the
// next from being tried.
void MainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  if (Application* app = Application::Instance())
    for (const auto& p : paths) app->OpenDocumentFile(p);
}

void MainFrame::closeEvent(QCloseEvent* e) {
  Application* app = Application::Instance();
  // A running job ends before the documents it works for are asked about
  // and freed.
  if (!BackgroundJob::AskToStopAll() || (app && !app->SaveAllModified())) {
    e->ignore();
    return;
  }
  // Saved only once nothing can cancel the closing any more, and before the documents and their
  // windows go.
  SaveWindowState();
  if (app) app->CloseAllDocuments();
  e->accept();
}

}  // namespace platform
