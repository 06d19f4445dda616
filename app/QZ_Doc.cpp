#include "app/QZ_Doc.h"

#include <QFile>

#include "app/CGraphView.h"
#include "app/QZ_Frame.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"

QZ_Doc::QZ_Doc() {
  OnCommand(platform::ID_FILE_SAVE_AS, [this] { SaveAndTell({}, true); });
  OnCommand(platform::ID_FILE_SAVE, [this] { DoFileSave(); });
  // File > Close: the document's running job is asked about first, as when
  // its window is closed.
  OnCommand(platform::ID_FILE_CLOSE, [this] {
    if (platform::BackgroundJob::AskToStopFor(this) && SaveModified()) OnCloseDocument();
  });
}

QZ_Doc::~QZ_Doc() = default;

int QZ_Doc::ShowLayerDrawing(DrawCallback callback, void* data) {
  for (platform::MdiChildFrame* f : GetFrames()) {
    auto* frame = dynamic_cast<QZ_Frame*>(f);
    CGraphView* graph = frame ? frame->GetGraphPane(1) : nullptr;
    if (!graph) continue;
    graph->SetDrawCallback(callback, data);
    return 1;
  }
  return 0;
}

void QZ_Doc::ForgetLayerDrawing(void* data) {
  for (platform::MdiChildFrame* f : GetFrames())
    if (auto* frame = dynamic_cast<QZ_Frame*>(f))
      if (CGraphView* graph = frame->GetGraphPane(0)) graph->DropCallbackData(data);
}

namespace {
// The first view that holds the document's text: an edit view (the text
// itself) or a web view (a read-only page of the file).
platform::View* TextView(const std::vector<platform::View*>& views) {
  for (platform::View* v : views)
    if (dynamic_cast<platform::EditView*>(v) || dynamic_cast<platform::WebView*>(v)) return v;
  return nullptr;
}

bool ReadBytes(const std::string& path, std::string& out) {
  QFile f(QString::fromStdString(path));
  if (path.empty() || !f.open(QIODevice::ReadOnly)) return false;
  out = f.readAll().toStdString();
  return true;
}
}  // namespace

void QZ_Doc::Serialize(platform::Archive& ar) {
  platform::View* v = TextView(GetViews());
  if (auto* edit = dynamic_cast<platform::EditView*>(v)) {
    edit->SerializeRaw(ar);
  } else if (auto* web = dynamic_cast<platform::WebView*>(v)) {
    // A page cannot be edited: storing writes the bytes of the file it shows.
    if (ar.IsStoring())
      ReadBytes(GetPathName(), ar.bytes);
    else
      web->Navigate(ar.path);
  }
}

std::string QZ_Doc::ProposedFileName() const {
  std::string title = GetTitle();
  size_t cut = title.find_first_of(":/\\");
  std::string name = cut == std::string::npos ? title : title.substr(0, cut);
  if (platform::DocTemplate* t = GetDocTemplate()) {
    auto exts = t->FilterExtensions();
    if (!exts.empty()) name += exts.front();
  }
  return name;
}

std::string QZ_Doc::ProposeSaveName(bool replace) const {
  if (!GetPathName().empty()) return GetPathName();
  return replace ? ProposedFileName() : std::string();
}

bool QZ_Doc::DoSave(const std::string& path, bool replace) {
  std::string name = path;
  if (name.empty()) {
    name = AskSaveName(ProposeSaveName(replace), replace);
    if (name.empty()) return false;
  }
  // Text shown as a read-only page is saved from the file it came from; with
  // no such file there is nothing to write, and no empty file is made.
  if (dynamic_cast<platform::WebView*>(TextView(GetViews()))) {
    std::string bytes;
    if (!ReadBytes(GetPathName(), bytes)) {
      platform::MessageBox::Show(
          "The input text of " + (GetTitle().empty() ? std::string("this document") : GetTitle()) +
              " is shown read-only and has no readable file behind it: nothing was saved.",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return false;
    }
  }
  // A module's own save may write in place: a file that a failed save left
  // under a newly chosen name is removed; an older file is never deleted.
  bool existed = QFile::exists(QString::fromStdString(name));
  bool ok;
  {
    platform::WaitCursor wait;
    ok = OnSaveDocument(name);
  }
  if (!ok) {
    if (path.empty() && !existed) QFile::remove(QString::fromStdString(name));
    return false;
  }
  if (replace) SetPathName(name);
  return true;
}
