/*
 * Builds the main window and routes its commands to handlers. The constructor binds command ids to
 * lambdas, among them handlers that modules put into a table before the window exists; the menu
 * carries the same ids, so an entry and its handler meet only through the id. OnCreate has to
 * follow the constructor: it places the window, applies the look, makes the menu and bars and then
 * starts listening for hand-overs. A path handed over meets the acceptor, which answers the
 * sender, and OnCopyData, which opens it through the application object.
 */
#include "app/MainFrm.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <utility>
#include <vector>

#include "app/AboutBox.h"
#include "app/CoupledRunDialog.h"
#include "app/LunaveApp.h"
#include "app/Looks.h"
#include "platform/FileHandOver.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Browser.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"

using platform::MenuItem;

namespace {
// Lunavex's look commands are the look ids themselves.
const std::vector<QZ_LookCommand>& LookCommands() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid. The looks_ member and the View menu both take the list from here, which keeps the
  // installed commands and the menu entries in step.
  static const std::vector<QZ_LookCommand> commands = [] {
    std::vector<QZ_LookCommand> c;
    for (int id : {ID_VIEW_APPLOOK_WIN_2000, ID_VIEW_APPLOOK_OFF_XP, ID_VIEW_APPLOOK_WIN_XP,
                   ID_VIEW_APPLOOK_OFF_2003, ID_VIEW_APPLOOK_VS_2005, ID_VIEW_APPLOOK_OFF_2007_BLUE,
                   ID_VIEW_APPLOOK_OFF_2007_BLACK, ID_VIEW_APPLOOK_OFF_2007_SILVER,
                   ID_VIEW_APPLOOK_OFF_2007_AQUA})
      c.push_back({id, id});
    return c;
  }();
  return commands;
}
}  // namespace

namespace {
std::vector<std::pair<int, QZ_MainCommandFn>>& MainCommandTable() {
  // A local static is made on first use. Registrations run in constructors of static objects in
  // other source files, and the language leaves the order between files open; a table at namespace
  // scope could be pushed to before it was constructed.
  static std::vector<std::pair<int, QZ_MainCommandFn>> table;
  return table;
}
}  // namespace

// Only records the pair. The frame's constructor reads the table once, so a registration made
// later adds no handler to a window that exists already.
QZ_MainCommandRegistration::QZ_MainCommandRegistration(int id, QZ_MainCommandFn fn) {
  MainCommandTable().push_back({id, fn});
}

// app must not be null and has to outlive the frame: looks_ receives the address of its
// m_nAppLook, and the look and hand-over code reaches the application through app_.
CMainFrame::CMainFrame(CLunaveApp* app)
    : app_(app),
      looks_(LookCommands(), ID_LOOK_FIRST, ID_LOOK_LAST, ID_VIEW_APPLOOK_VS_2005,
             &app->m_nAppLook) {
  setObjectName(QStringLiteral("MainFrame"));
  // The stored look; 5814 when there is none.
  looks_.ReadSetting();
  looks_.Install(this);
  OnCommand(platform::ID_APP_ABOUT, [this] {
    CAbout about("Lunavex\nGeoscience workbench, Orveld", "", this);
    about.exec();
  });
  QZ_InstallWindowsCommand(this, ID_WINDOW_MANAGER);
  QZ_InstallCustomizeCommand(this, ID_VIEW_CUSTOMIZE);
  // Module frames handle the working folder themselves; here it is the folder
  // the file dialogs start in.
  OnCommand(ID_FILE_WORKING_FOLDER, [this] {
    std::string folder =
        platform::FileDialog::AskFolder("Working folder", platform::FileDialog::LastFolder());
    // An empty text means there is no folder to take: the last folder and the status text stay as
    // they are.
    if (folder.empty()) return;
    platform::FileDialog::SetLastFolder(folder);
    SetStatusText(0, "Working folder: " + folder);
  });
  OnCommand(ID_TF_RUNNER, [this] {
    CDlgTFrunner dlg(this);
    dlg.DoModal();
  });
  OnCommand(ID_HELP_HOME, [this] { OpenHelpPage("index.html"); });
  OnCommand(ID_HELP_FILES_SUPPORTED, [this] { OpenHelpPage("Lunavex_Files.pdf"); });
  // Module handlers are installed after the frame's own, in the order of registration. fn is
  // copied into a plain local because a lambda cannot capture a structured binding before C++20.
  for (const auto& [id, fn] : MainCommandTable()) {
    const QZ_MainCommandFn handler = fn;
    OnCommand(id, [this, handler] { handler(this); });
  }
}

// Defaulted here and not in the header, where FileHandOver is only declared: the unique_ptr needs
// the complete type to delete it.
CMainFrame::~CMainFrame() = default;

bool CMainFrame::IsLook(int id) { return QZ_FindLook(id) != nullptr; }
int CMainFrame::ApplicationLook() const { return app_->m_nAppLook; }

namespace {
// The sample commands' prompts; while they are greyed the prompt says why.
std::string SamplePrompt(const char* prompt) {
  // Decided while MainMenu runs, so the prompt is fixed in the menu built from it. A sample folder
  // set afterwards shows in the prompts only when the menu is built again.
  if (CLunaveApp::OnlineSamplesAvailable()) return prompt;
  return CLunaveApp::kSamplesHint;
}
}  // namespace

std::vector<MenuItem> CMainFrame::MainMenu() {
  return {
      MenuItem::Popup(
          "&File",
          {
              MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N", "Create a new document"),
              MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O",
                                "Open an existing document"),
              MenuItem::Command(ID_FILE_WORKING_FOLDER, "&Working folder..."),
              MenuItem::Separator(),
              MenuItem::Command(ID_ONLINE_SAMPLE1, "Online: Niigata earthquakes", {},
                                SamplePrompt("Niigata earthquake")),
              MenuItem::Command(
                  ID_ONLINE_SAMPLE2, "Online: Hierarchy faukt for CFS", {},
                  SamplePrompt("A bent reverse fault with hierachical slip patches ")),
              MenuItem::Command(ID_ONLINE_SAMPLE3, "Online: Dike model for CFS", {},
                                SamplePrompt("A dike model")),
              MenuItem::Command(ID_ONLINE_MORE, "More online samples", {}, SamplePrompt("")),
              MenuItem::Separator(),
              MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As...", {},
                                "Save the document under a new name"),
              MenuItem::Command(platform::ID_FILE_CLOSE, "&Close", {}, "Close the document"),
              MenuItem::Command(ID_EXPORT_PICTURE, "&Export Picture..."),
              MenuItem::Separator(),
              MenuItem::Command(platform::ID_FILE_PRINT_SETUP, "Print Set&up..."),
              MenuItem::Separator(),
              MenuItem::Command(platform::ID_FILE_MRU_FILE1, "Recent File"),
              MenuItem::Separator(),
              MenuItem::Command(platform::ID_APP_EXIT, "E&xit", {}, "Quit the application"),
          }),
      MenuItem::Popup(
          "&View",
          {
              MenuItem::Popup("&Toolbars and Docking Windows",
                              {MenuItem::Command(platform::ID_VIEW_TOOLBAR, "&Standard"),
                               MenuItem::Command(ID_VIEW_CUSTOMIZE, "Customize...")}),
              MenuItem::Command(platform::ID_VIEW_STATUS_BAR, "&Status Bar"),
              QZ_FrameLooks::Menu(LookCommands()),
              MenuItem::Separator(),
              MenuItem::Command(ID_WINDOW_MANAGER, "&Windows..."),
          }),
      MenuItem::Popup("&Help",
                      {
                          MenuItem::Command(ID_HELP_HOME, "&Home"),
                          MenuItem::Command(ID_HELP_FILES_SUPPORTED, "&Files supported"),
                          MenuItem::Command(platform::ID_APP_ABOUT, "&About Lunavex..."),
                      }),
      MenuItem::Popup("&Utilities",
                      {
                          MenuItem::Command(ID_TF_RUNNER, "&TF-runner..."),
                          MenuItem::Command(ID_CT_IMAGE_PREPARATION, "&CTimage PreParation..."),
                      }),
  };
}

// Takes 90 percent of the free screen area; the offset is 5 percent of the reduced size. With 1920
// by 1080 free, the window is 1728 by 972 and starts 86 right of and 48 below the area's corner.
// Without a primary screen the geometry is left alone.
void CMainFrame::PlaceWindow() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect s = screen->availableGeometry();
  int w = static_cast<int>(s.width() * 0.9);
  int h = static_cast<int>(s.height() * 0.9);
  int x = static_cast<int>(w * 0.05);
  int y = static_cast<int>(h * 0.05);
  setGeometry(s.x() + x, s.y() + y, w, h);
}

bool CMainFrame::OnCreate() {
  PlaceWindow();
  OnApplicationLook(app_->m_nAppLook);
  SetMainMenu(MainMenu());
  QStyle* st = style();
  SetCommandIcon(platform::ID_FILE_NEW, st->standardIcon(QStyle::SP_FileIcon));
  SetCommandIcon(platform::ID_FILE_OPEN, st->standardIcon(QStyle::SP_DialogOpenButton));
  SetCommandIcon(platform::ID_FILE_SAVE, st->standardIcon(QStyle::SP_DialogSaveButton));
  SetCommandIcon(platform::ID_APP_ABOUT, st->standardIcon(QStyle::SP_MessageBoxInformation));
  Action(platform::ID_FILE_SAVE)->setText(QStringLiteral("Save"));
  // The main frame's accelerator: Ctrl+S saves in every document window,
  // also where the menu has no Save entry.
  Action(platform::ID_FILE_SAVE)->setShortcut(QKeySequence::Save);
  Action(platform::ID_EDIT_CUT)->setText(QStringLiteral("Cut"));
  Action(platform::ID_EDIT_COPY)->setText(QStringLiteral("Copy"));
  Action(platform::ID_EDIT_PASTE)->setText(QStringLiteral("Paste"));
  // On failure OnCreate ends here: no status bar is made, nothing listens for hand-overs and
  // HandOver() stays null.
  if (!CreateToolBar("Standard",
                     {platform::ID_FILE_NEW, platform::ID_FILE_OPEN, platform::ID_FILE_SAVE, 0,
                      platform::ID_EDIT_CUT, platform::ID_EDIT_COPY, platform::ID_EDIT_PASTE, 0,
                      platform::ID_APP_ABOUT}))
    return false;
  CreateStatusBar(3);
  RestoreWindowState();

  // The sender hears '1' when a document type of the program takes the file;
  // the file opens afterwards, and what it lacks is said in this window.
  handOver_ = std::make_unique<platform::FileHandOver>(
      [this](const std::string& path) { OnCopyData(platform::kHandOverPathTag, path); });
  // The acceptor only decides, it opens nothing. The path is made full first, so that the match
  // sees the file's complete name and not one relative to some folder.
  handOver_->SetAcceptor([this](const std::string& path) {
    if (app_->MatchTemplate(platform::Application::FullPath(path), nullptr)) return true;
    // Refused: said here too, once the sender has its answer.
    QTimer::singleShot(0, this, [path] {
      // The box waits for the user, so showing it inside the acceptor would hold back the answer
      // to the sender. The zero timer runs it from the event loop; path is captured by copy
      // because the reference may be gone by then, and with this as context the call is dropped if
      // the frame is destroyed first.
      platform::MessageBox::Show(
          platform::StrFormat("No document type can open the file %s.", path.c_str()),
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
    });
    return false;
  });
  // The title is read once, here; SetHandOverTitle has no effect on the listener after this call.
  handOver_->Listen(handOverTitle_);  // a second copy of the program does not receive hand-overs
  SetAppTitle("Lunavex");
  return true;
}

void CMainFrame::OnApplicationLook(int id) { looks_.Apply(this, id); }

// A relative page is joined to the base address as it stands, with no slash put between them.
void CMainFrame::OpenHelpPage(const std::string& page, bool absolute) {
  std::string address = absolute ? page : CLunaveApp::WebBaseAddress() + page;
  platform::OpenInBrowser(address);
}

bool CMainFrame::OnCopyData(uint32_t tag, const std::string& bytes) {
  if (tag != platform::kHandOverPathTag) return true;  // other tags are not ours to refuse
  platform::HandOverMessage m{tag, bytes};
  std::string path = platform::HandOverPath(m);
  // The empty path is tested first, so the application is never asked to open a file without a
  // name. A failed opening leaves the window where it is.
  if (path.empty() || !app_->OpenDocumentFile(path)) return false;
  // The user started the program on the file: show the window that has it.
  if (isMinimized()) showNormal();
  // showNormal is kept to the minimized case, since it would also undo a maximized window. raise
  // lifts the window in the stacking order, activateWindow asks for the keyboard focus.
  raise();
  activateWindow();
  return true;
}
