/*
 * Makes, tracks and deletes the documents of one type, together with the frames that show them.
 * OpenDocumentFile wraps OpenDocumentFileTold, which creates the document, builds a frame on it,
 * loads the file or starts an empty document, and then passes both to InitialUpdateFrame. The
 * documents are owned here through docs_, while frames are plain pointers that have to be gone
 * before their document is. A document torn down from here has closing_ set first, so that
 * Document::OnCloseDocument returns at once if it is reached meanwhile.
 */
#include "platform/ui/DocTemplate.h"

#include <QFileInfo>
#include <algorithm>

#include "platform/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"

namespace platform {

DocTemplate::DocTemplate(int resourceId, std::string docString, DocFactory doc, FrameFactory frame,
                         ViewFactory view)
    : resourceId_(resourceId),
      docString_(std::move(docString)),
      newDoc_(std::move(doc)),
      newFrame_(std::move(frame)),
      newView_(std::move(view)) {}

DocTemplate::~DocTemplate() {
  // Frames belong to the window system; close the documents' frames first.
  while (!docs_.empty()) {
    Document* d = docs_.back().get();
    d->closing_ = true;
    // A copy, because Document::RemoveFrame edits the document's own list and a frame being
    // deleted may go through it.
    std::vector<MdiChildFrame*> frames = d->GetFrames();
    for (MdiChildFrame* f : frames) delete f;
    docs_.pop_back();
  }
}

void DocTemplate::SetClasses(DocFactory doc, FrameFactory frame, ViewFactory view) {
  newDoc_ = std::move(doc);
  newFrame_ = std::move(frame);
  newView_ = std::move(view);
}

bool DocTemplate::GetDocString(std::string& out, int index) const {
  out.clear();
  if (index < 0) return false;
  size_t start = 0;
  // Each pass steps over one field: for "A\nB\nC" and index 1, start becomes 2 and end 3, which
  // gives "B". Too few fields return false.
  for (int i = 0; i < index; ++i) {
    size_t nl = docString_.find('\n', start);
    if (nl == std::string::npos) return false;
    start = nl + 1;
  }
  size_t end = docString_.find('\n', start);
  out = docString_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A field that is there but empty is reported like a missing one.
  return !out.empty();
}

std::vector<std::string> DocTemplate::FilterExtensions() const {
  std::string f;
  GetDocString(f, filterExt);
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= f.size() && !f.empty()) {
    size_t semi = f.find(';', start);
    std::string e = f.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!e.empty()) out.push_back(e);
    if (semi == std::string::npos) break;
    // For ".a;.b" the second search starts at 3. After a trailing ';' start equals the size, and
    // the empty piece found there is skipped.
    start = semi + 1;
  }
  return out;
}

std::string DocTemplate::DialogFilter() const {
  std::string name;
  GetDocString(name, filterName);
  auto exts = FilterExtensions();
  if (exts.empty()) return {};
  std::string pat;
  for (const auto& e : exts) {
    if (!pat.empty()) pat += ';';
    pat += '*' + e;
  }
  if (name.empty()) name = pat;
  return name + "|" + pat + "|";
}

int DocTemplate::MatchDocType(const std::string& path, Document*& match) {
  match = nullptr;
  for (const auto& d : docs_)
    if (d->GetPathName() == path) {
      match = d.get();
      return yesAlreadyOpen;
    }
  std::string ext;
  GetDocString(ext, filterExt);
  // The sizes are unsigned, so a path shorter than the extension has to be ruled out before the
  // subtraction below.
  if (!ext.empty() && path.size() >= ext.size()) {
    std::string tail = path.substr(path.size() - ext.size());
    if (QString::fromStdString(tail).compare(QString::fromStdString(ext), Qt::CaseInsensitive) == 0)
      return yesAttemptNative;
  }
  return yesAttemptForeign;
}

Document* DocTemplate::CreateNewDocument() {
  if (!newDoc_) return nullptr;
  Document* d = newDoc_();
  if (!d) return nullptr;
  d->template_ = this;
  // From here docs_ owns the document; template_ is its way back to RemoveDocument when it closes.
  docs_.emplace_back(d);
  return d;
}

MdiChildFrame* DocTemplate::CreateNewFrame(Document* doc) {
  if (!newFrame_) return nullptr;
  MdiChildFrame* f = newFrame_();
  if (!f) return nullptr;
  f->AttachDocument(doc, this);
  CreateContext ctx;
  ctx.document = doc;
  ctx.docTemplate = this;
  ctx.newView = newView_;
  if (!f->OnCreateClient(ctx)) {
    delete f;
    return nullptr;
  }
  return f;
}

void DocTemplate::RemoveDocument(Document* doc) {
  auto it =
      std::find_if(docs_.begin(), docs_.end(), [doc](const auto& p) { return p.get() == doc; });
  if (it == docs_.end()) return;
  // Taken out of the list before it is destroyed, so that code run by its destructor no longer
  // finds it in docs_.
  std::unique_ptr<Document> keep = std::move(*it);
  docs_.erase(it);
  keep->closing_ = true;
  keep.reset();
}

void DocTemplate::InitialUpdateFrame(MdiChildFrame* frame, Document* doc, bool makeVisible) {
  // Only the views in this frame get their first update; those in other windows of the document
  // have had theirs.
  std::vector<View*> views = doc->GetViews();
  for (View* v : views)
    if (v->GetParentFrame() == frame) v->OnInitialUpdate();
  frame->OnUpdateFrameTitle();
  Application* app = Application::Instance();
  MainFrame* main = app ? app->GetMainFrame() : nullptr;
  if (main) main->AddChildFrame(frame);
  if (makeVisible) {
    if (main)
      main->ActivateFrame(frame);
    else
      frame->show();
  }
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  // What the readers log while the file opens is said in the window once.
  LogCollector told;
  Document* doc = OpenDocumentFileTold(path, makeVisible);
  if (!path.empty())
    TellCollected(told,
                  path + (doc ? " was opened, with these problems:" : " could not be opened:"));
  return doc;
}

Document* DocTemplate::OpenDocumentFileTold(const std::string& path, bool makeVisible) {
  Document* doc = CreateNewDocument();
  if (!doc) return nullptr;
  MdiChildFrame* frame = CreateNewFrame(doc);
  if (!frame) {
    RemoveDocument(doc);
    return nullptr;
  }
  bool ok;
  if (path.empty()) {
    std::string name;
    GetDocString(name, docName);
    if (name.empty()) name = "Untitled";
    // The number rises even if OnNewDocument then fails: "Report1" refused is followed by
    // "Report2".
    doc->SetTitle(name + std::to_string(++untitled_));
    ok = doc->OnNewDocument();
  } else {
    ok = doc->OnOpenDocument(path);
    // Set only after a successful open, so a file that failed does not reach the recent-file list.
    if (ok) doc->SetPathName(path);
  }
  if (!ok) {
    doc->closing_ = true;
    delete frame;
    RemoveDocument(doc);
    return nullptr;
  }
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

}  // namespace platform
