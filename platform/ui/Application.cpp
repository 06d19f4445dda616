/*
 * Connects the File menu's commands to their handlers and takes a path from there to an open
 * document. The path is made absolute and offered to the templates; the best match opens it, or
 * the window of the document already open comes forward. Templates own the documents, and the
 * lists of documents given out here hold plain pointers. The recent files are a cached copy of the
 * profile's list, marked stale after each change made here.
 */
#include "platform/ui/Application.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStringList>

#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/StallWatchdog.h"

namespace platform {
namespace {
Application* g_app = nullptr;
}

// Defined here so that the header needs no Qt printing class.
struct Application::Printer {
  QPrinter printer;
};

Application::Application() {
  // The handlers below capture this, so the object must stay where it was built; copying it is
  // deleted.
  g_app = this;
  // QApplication took the whole locale from the environment; numbers in files
  // and typed values are read and written in the C locale.
  UseCNumericLocale();
  // LV_STALL_MS in the environment turns on the stall watchdog.
  StallWatchdog::StartFromEnvironment();
  OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  OnCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  // The first recent-file command becomes index 0, the position in RecentFiles().
  OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST,
                 [this](int id) { OnOpenRecentFile(id - ID_FILE_MRU_FILE1); });
  OnUpdateCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](CmdUI& ui) {
    // With three recent files the indexes 0 to 2 are enabled and 3 is not.
    ui.Enable(ui.id - ID_FILE_MRU_FILE1 < static_cast<int>(RecentFiles().size()));
  });
  OnCommand(ID_APP_EXIT, [this] {
    // Closing the window sends it a close event, which it can still refuse.
    if (mainFrame_) mainFrame_->close();
  });
}

Application::~Application() {
  // Cleared by hand while g_app is still set, so code run by a closing document can still reach
  // Instance(); member destruction would come after the pointer is reset.
  templates_.clear();  // documents and their frames go first
  if (g_app == this) g_app = nullptr;
}

Application* Application::Instance() { return g_app; }

void Application::AddDocTemplate(std::unique_ptr<DocTemplate> t) {
  templates_.push_back(std::move(t));
}

std::string Application::FullPath(const std::string& path) {
  // An empty path would otherwise turn into the current folder.
  if (path.empty()) return path;
  QString p = QString::fromStdString(path);
  // Works on the text alone: in /home/data, "../a.txt" gives /home/a.txt. The file need not exist,
  // and links are not resolved.
  return QDir::cleanPath(QDir::current().absoluteFilePath(p)).toStdString();
}

DocTemplate* Application::MatchTemplate(const std::string& fullPath, Document** open,
                                        int* confidence) const {
  DocTemplate* best = nullptr;
  // A template must beat noAttempt to be chosen at all, and on equal confidence the one registered
  // first wins.
  int bestConf = DocTemplate::noAttempt;
  Document* bestDoc = nullptr;
  for (const auto& t : templates_) {
    Document* d = nullptr;
    int c = t->MatchDocType(fullPath, d);
    if (c > bestConf) {
      bestConf = c;
      best = t.get();
      bestDoc = d;
    }
    if (c == DocTemplate::yesAlreadyOpen) break;
  }
  if (open) *open = bestDoc;
  if (confidence) *confidence = bestConf;
  return best;
}

Document* Application::OpenDocumentFile(const std::string& path) {
  std::string full = FullPath(path);
  Document* open = nullptr;
  int conf = 0;
  DocTemplate* t = MatchTemplate(full, &open, &conf);
  if (!t) {
    MessageBox::Show("No document type can open this file.", MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  // Activating the open document keeps the same file from being loaded twice. It is returned even
  // when it has no frame, so callers see success.
  if (conf == DocTemplate::yesAlreadyOpen && open) {
    if (MdiChildFrame* f = open->FirstFrame())
      if (mainFrame_) mainFrame_->ActivateFrame(f);
    return open;
  }
  return t->OpenDocumentFile(full);
}

void Application::AddToRecentFileList(const std::string& path) {
  Profile::AddRecentFile(path, Profile::RecentMax());
  ReloadRecentFiles();
}

std::vector<std::string> Application::RecentFiles() const {
  // Filled on first use, from a const method, hence the mutable members.
  if (!recentLoaded_) {
    recent_ = Profile::RecentFiles();
    recentLoaded_ = true;
  }
  return recent_;
}

void Application::ReloadRecentFiles() {
  // Marked stale before the main window refreshes, so that a call to RecentFiles() from there
  // reads the profile again.
  recentLoaded_ = false;
  if (mainFrame_) mainFrame_->RefreshRecentFiles();
}

void Application::OnOpenRecentFile(int index) {
  auto files = RecentFiles();
  if (index < 0 || index >= static_cast<int>(files.size())) return;
  // A copy of the path, as opening a document may change the recent list.
  std::string path = files[static_cast<size_t>(index)];
  // An entry that yields no document is dropped from the profile, whatever the reason.
  if (!OpenDocumentFile(path)) {
    Profile::RemoveRecentFile(path);
    ReloadRecentFiles();
  }
}

void Application::OnFileNew() {
  // Both lists grow together, so a name's position is also that of its template; templates without
  // a new-document name appear in neither.
  std::vector<DocTemplate*> ts;
  QStringList names;
  for (const auto& t : templates_) {
    std::string n;
    if (t->GetDocString(n, DocTemplate::fileNewName)) {
      ts.push_back(t.get());
      names << QString::fromStdString(n);
    }
  }
  if (ts.empty()) return;
  DocTemplate* chosen = ts.front();
  // A single candidate is used without asking.
  if (ts.size() > 1) {
    bool ok = false;
    QString n = QInputDialog::getItem(mainFrame_, QStringLiteral("New"), QStringLiteral("New"),
                                      names, 0, false, &ok);
    if (!ok) return;
    chosen = ts[static_cast<size_t>(names.indexOf(n))];
  }
  chosen->OpenDocumentFile({});
}

void Application::OnFileOpen() {
  // The templates' filter texts are joined with nothing between them, so each must bring its own
  // separators; the entry for all files comes last and closes the list.
  std::string filter;
  for (const auto& t : templates_) filter += t->DialogFilter();
  filter += "All Files (*.*)|*||";
  std::string path = FileDialog::AskOpen("Open", filter);
  if (!path.empty()) OpenDocumentFile(path);
}

void Application::OnFilePrintSetup() {
  // Kept after the dialog closes, so the next Print Setup starts from the same printer object.
  if (!printer_) printer_ = std::make_unique<Printer>();
  QPageSetupDialog dlg(&printer_->printer, mainFrame_);
  dlg.exec();
}

std::vector<Document*> Application::Documents() const {
  std::vector<Document*> out;
  for (const auto& t : templates_)
    for (const auto& d : t->Documents()) out.push_back(d.get());
  return out;
}

bool Application::SaveAllModified() {
  // Stops at the first refusal; documents already dealt with before it stay saved.
  for (Document* d : Documents())
    if (!d->SaveModified()) return false;
  return true;
}

void Application::CloseAllDocuments() {
  // Every job works for one of them: it ends before any is freed.
  BackgroundJob::Abandon();
  // Documents() returns a separate list, so a document leaving its template while closing does not
  // disturb the loop.
  for (Document* d : Documents()) d->OnCloseDocument();
}

}  // namespace platform
