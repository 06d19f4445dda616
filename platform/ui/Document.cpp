/*
 * Keeps a document's path, title and modified state, and runs its opening, saving and closing. A
 * save goes from DoFileSave through SaveAndTell and DoSave to OnSaveDocument, where Serialize
 * fills an archive and WriteSavedFile puts its bytes on the disk. Views and frames are held as
 * plain pointers and are told of changes; the document belongs to its template, which deletes it
 * at the end of OnCloseDocument. The counter closingSaves links SaveModified with WriteSavedFile,
 * so that a save made while closing is written on the calling thread.
 */
#include "platform/ui/Document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"

namespace platform {

Document::Document() = default;

Document::~Document() {
  // Views can outlive the document, so their pointers back to it are cleared.
  for (View* v : views_) v->document_ = nullptr;
}

void Document::SetPathName(const std::string& path, bool addToRecent) {
  path_ = path;
  SetTitle(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
  if (addToRecent)
    if (Application* app = Application::Instance()) app->AddToRecentFileList(path);
}

void Document::SetTitle(const std::string& title) {
  title_ = title;
  for (MdiChildFrame* f : frames_) f->OnUpdateFrameTitle();
}

void Document::SetModifiedFlag(bool modified) {
  // Counted before the early return: a further edit of a document already marked still has to be
  // seen by a save under way.
  if (modified) ++changes_;
  if (modified_ == modified) return;
  modified_ = modified;
  for (MdiChildFrame* f : frames_) f->OnUpdateFrameTitle();
}

void Document::AddView(View* v) {
  if (std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}

void Document::RemoveView(View* v) {
  views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end());
}

void Document::AddFrame(MdiChildFrame* f) {
  if (std::find(frames_.begin(), frames_.end(), f) == frames_.end()) frames_.push_back(f);
}

void Document::RemoveFrame(MdiChildFrame* f) {
  frames_.erase(std::remove(frames_.begin(), frames_.end(), f), frames_.end());
}

void Document::UpdateAllViews(View* sender, long hint, void* object) {
  std::vector<View*> views = views_;  // a view may add or remove views
  for (View* v : views)
    if (v != sender) v->OnUpdate(sender, hint, object);
}

bool Document::OnNewDocument() {
  DeleteContents();
  path_.clear();
  // Set directly, without telling the frames; DocTemplate refreshes the frame's title later, in
  // InitialUpdateFrame.
  modified_ = false;
  return true;
}

bool Document::OnOpenDocument(const std::string& path) {
  QFile f(QString::fromStdString(path));
  QFileInfo info(f);
  if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
    MessageBox::Show(StrFormat("Cannot open the file %s.", path.c_str()),
                     MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Checked before readAll, which takes the whole file into memory. A file of exactly
  // kMaxReadBytes still opens.
  if (info.size() > kMaxReadBytes) {
    MessageBox::Show(StrFormat("The file %s is too large to open (%lld bytes).", path.c_str(),
                               static_cast<long long>(info.size())),
                     MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  Archive ar;
  ar.path = path;
  ar.storing = false;
  QByteArray b = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    MessageBox::Show(StrFormat("Cannot read the file %s.", path.c_str()),
                     MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  ar.bytes.assign(b.constData(), static_cast<size_t>(b.size()));
  // The old contents go only once the new bytes are in memory, so a failed read leaves the
  // document as it was.
  DeleteContents();
  Serialize(ar);
  // Filling the document may have marked it modified; freshly loaded, it counts as unchanged.
  SetModifiedFlag(false);
  return true;
}

bool Document::OnSaveDocument(const std::string& path) {
  Archive ar;
  ar.path = path;
  ar.storing = true;
  Serialize(ar);
  std::string why;
  // Taken after Serialize has copied the contents. If the count is 4 here and 5 after the write,
  // one change is not in the file and the document stays modified.
  const unsigned long changes = changes_;
  if (!WriteSavedFile(path, ar.bytes, &why)) {
    MessageBox::Show(StrFormat("Cannot save the file %s: %s.", path.c_str(),
                               why.empty() ? "it could not be written" : why.c_str()),
                     MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // A change made while the file was written is not in it.
  if (changes_ == changes) SetModifiedFlag(false);
  return true;
}

void Document::Serialize(Archive&) {}

std::string Document::ProposeSaveName(bool) const {
  if (!path_.empty()) return path_;
  return title_;
}

std::string Document::AskSaveName(const std::string& proposal, bool replace) const {
  FileDialogRequest req;
  req.kind = FileDialogRequest::Save;
  req.title = replace ? "Save As" : "Save a Copy As";
  req.initialPath = proposal;
  req.confirmOverwrite = false;  // asked here, so that it is asked once
  if (template_) {
    req.filter = template_->DialogFilter();
    auto exts = template_->FilterExtensions();
    // The dialog gets the extension without its dot, ".txt" as "txt"; a lone "." is passed over,
    // since nothing would be left of it.
    if (!exts.empty() && exts.front().size() > 1) req.defaultExt = exts.front().substr(1);
  }
  req.filter += "All Files (*.*)|*||";
  for (;;) {
    FileDialogResult r = FileDialog::Ask(req);
    if (!r.ok || r.path().empty()) return {};
    std::string name = r.path();
    if (!QFileInfo::exists(QString::fromStdString(name))) return name;
    int a =
        MessageBox::Show(StrFormat("%s already exists.\nDo you want to replace it?", name.c_str()),
                         MB_YESNO | MB_ICONWARNING);
    if (a == IDYES) return name;
    // After a No the dialog opens again at the refused name; the loop ends with a new name, a Yes
    // or a cancel.
    req.initialPath = name;
  }
}

bool Document::DoSave(const std::string& path, bool replace) {
  std::string name = path;
  if (name.empty()) {
    name = AskSaveName(ProposeSaveName(replace), replace);
    if (name.empty()) return false;
  }
  bool ok;
  {
    WaitCursor wait;
    ok = OnSaveDocument(name);
  }
  if (!ok) return false;
  // Saving a copy leaves the document's own path and title alone.
  if (replace) SetPathName(name);
  return true;
}

bool Document::DoFileSave() { return SaveAndTell(path_, true); }

bool Document::SaveAndTell(const std::string& path, bool replace) {
  LogCollector told;
  const bool ok = DoSave(path, replace);
  // Worked out after the save: a Save As came in with an empty path, and path_ by now holds the
  // name the user chose. If that was cancelled, the title serves.
  const std::string name = !path.empty() ? path : !path_.empty() ? path_ : title_;
  TellCollected(told, name + (ok ? " was saved, with these problems:" : " was not saved:"));
  return ok;
}

void TellCollected(LogCollector& told, const std::string& headline) {
  const std::vector<std::string> lines = told.Take();
  if (lines.empty()) return;
  MessageBox::Show(headline + "\n" + CollectedLinesText(lines), MB_OK | MB_ICONWARNING);
}

namespace {
// Saves of a close or of the program's end under way: their files are
// written in place (the window is going; nothing may run meanwhile).
int closingSaves = 0;
}  // namespace

bool Document::SaveModified() {
  if (!modified_) return true;
  std::string name = title_.empty() ? std::string("Untitled") : title_;
  int a = MessageBox::Show(StrFormat("Save changes to %s?", name.c_str()),
                           MB_YESNOCANCEL | MB_ICONEXCLAMATION);
  if (a == IDCANCEL) return false;
  if (a == IDNO) return true;
  // The counter drops again on every way out, after DoFileSave has returned. A save that is
  // cancelled or fails returns false, which keeps the document open.
  struct Closing {
    Closing() { ++closingSaves; }
    ~Closing() { --closingSaves; }
  } closing;
  return DoFileSave();
}

bool WriteSavedFile(const std::string& path, std::string_view bytes, std::string* why) {
  if (closingSaves > 0) return WriteFileAtomically(path, bytes, why);
  bool ran = false, ok = false;
  std::string said;
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  // The job looks at no Stop (a file half written is no file); input (and
  // a file handed over by a second copy of the program) waits until the
  // file is in place, so that nothing the user does changes the document
  // under its save.
  const bool waited = BackgroundJob::RunHeld(
      "Saving " + name,
      [&](JobControl&) {
        ok = WriteFileAtomically(path, bytes, &said);
        ran = true;
      },
      false);
  // The job was not taken on, so the file is written here on the calling thread.
  if (!waited) return WriteFileAtomically(path, bytes, why);
  // The job was taken on but its body never ran; ok and said hold nothing from a write.
  if (!ran) {
    if (why) *why = "the file was not written";
    return false;
  }
  if (why) *why = said;
  return ok;
}

void Document::OnCloseDocument() {
  if (closing_) return;
  // Set before the frames go, so that a frame's deletion leading back here cannot start a second
  // close.
  closing_ = true;
  // A job working for this document ends before anything of it is freed.
  if (BackgroundJob::RunsFor(this)) BackgroundJob::Abandon();
  std::vector<MdiChildFrame*> frames = frames_;
  for (MdiChildFrame* f : frames) delete f;  // each frame detaches its views
  // Emptied only after the frames are deleted, so that none of their views is left to draw
  // contents being freed.
  DeleteContents();
  // Nothing of this object may be touched after this call.
  if (template_) template_->RemoveDocument(this);  // deletes this
}

}  // namespace platform
