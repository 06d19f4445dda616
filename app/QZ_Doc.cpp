#include "app/QZ_Doc.h"

#include <QFile>

#include "platform/MessageBox.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/View.h"

QZ_Doc::QZ_Doc() {
  OnCommand(platform::ID_FILE_SAVE_AS, [this] { DoSave({}, true); });
  OnCommand(platform::ID_FILE_SAVE, [this] { DoFileSave(); });
  OnCommand(platform::ID_FILE_CLOSE, [this] {
    if (SaveModified()) OnCloseDocument();
  });
}

QZ_Doc::~QZ_Doc() = default;

void QZ_Doc::Serialize(platform::Archive& ar) {
  for (platform::View* v : GetViews()) {
    if (auto* edit = dynamic_cast<platform::EditView*>(v)) {
      edit->SerializeRaw(ar);
      return;
    }
    if (auto* web = dynamic_cast<platform::WebView*>(v)) {
      web->Navigate(ar.path);
      return;
    }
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
