/*
 * Passes file and folder questions to whichever handler is installed and remembers the folder of
 * each accepted answer in the profile. AskOpen, AskSave and AskFolder fill a request and go
 * through Ask, which supplies the starting folder and treats a missing handler as a cancelled
 * dialog. The recorder is such a handler: it puts itself in place of the previous one and replays
 * queued answers.
 */
#include "platform/FileDialog.h"

#include "platform/Profile.h"

namespace platform {
namespace {
// Not owned: whoever installs a handler keeps it alive until another one, or null, is set.
FileDialogHandler* g_dialogHandler = nullptr;
}

std::string FileDialog::LastFolder() { return Profile::GetString("Settings", "LastFolder", ""); }

void FileDialog::SetLastFolder(const std::string& folder) {
  if (!folder.empty()) Profile::SetString("Settings", "LastFolder", folder);
}

FileDialogResult FileDialog::Ask(const FileDialogRequest& req) {
  if (!g_dialogHandler) return {};
  // Works on a copy because the caller's request is const; the handler sees the starting folder
  // already filled in.
  FileDialogRequest r = req;
  if (r.initialPath.empty()) r.initialPath = LastFolder();
  FileDialogResult res = g_dialogHandler->Ask(r);
  if (res.ok && !res.path().empty()) {
    const std::string& p = res.path();
    if (req.kind == FileDialogRequest::Folder) {
      SetLastFolder(p);
    } else {
      std::string::size_type slash = p.find_last_of('/');
      // "/data/a.txt" stores "/data" and "/a.txt" stores "/", where the plain substring would be
      // empty and SetLastFolder would ignore it. A path without a slash leaves the remembered
      // folder as it was.
      if (slash != std::string::npos) SetLastFolder(slash == 0 ? "/" : p.substr(0, slash));
    }
  }
  return res;
}

std::string FileDialog::AskOpen(const std::string& title, const std::string& filter,
                                const std::string& initial) {
  FileDialogRequest r;
  r.kind = FileDialogRequest::Open;
  r.title = title;
  r.filter = filter;
  r.initialPath = initial;
  auto res = Ask(r);
  return res.ok ? res.path() : std::string();
}

std::string FileDialog::AskSave(const std::string& title, const std::string& filter,
                                const std::string& initial, const std::string& defaultExt) {
  FileDialogRequest r;
  r.kind = FileDialogRequest::Save;
  r.title = title;
  r.filter = filter;
  r.initialPath = initial;
  r.defaultExt = defaultExt;
  auto res = Ask(r);
  return res.ok ? res.path() : std::string();
}

std::string FileDialog::AskFolder(const std::string& title, const std::string& initial) {
  FileDialogRequest r;
  r.kind = FileDialogRequest::Folder;
  r.title = title;
  r.initialPath = initial;
  auto res = Ask(r);
  return res.ok ? res.path() : std::string();
}

std::vector<std::pair<std::string, std::string>> FileDialog::ParseFilter(
    const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  std::vector<std::pair<std::string, std::string>> out;
  // "Text|*.txt||" splits into "Text", "*.txt" and an empty part, which gives one pair; a last
  // part without a partner is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

FileDialogHandler* FileDialog::SetHandler(FileDialogHandler* h) {
  FileDialogHandler* old = g_dialogHandler;
  g_dialogHandler = h;
  return old;
}

FileDialogHandler* FileDialog::Handler() { return g_dialogHandler; }

FileDialogRecorder::FileDialogRecorder() { previous_ = FileDialog::SetHandler(this); }
// Puts back what the constructor found, so nested recorders must end in the reverse order of their
// creation.
FileDialogRecorder::~FileDialogRecorder() { FileDialog::SetHandler(previous_); }

FileDialogResult FileDialogRecorder::Ask(const FileDialogRequest& req) {
  requests.push_back(req);
  // With the script used up, further requests count as cancelled.
  if (answers.empty()) return {};
  FileDialogResult r = answers.front();
  answers.pop_front();
  return r;
}

void FileDialogRecorder::Answer(const std::string& path, int filterIndex) {
  FileDialogResult r;
  r.ok = true;
  r.paths = {path};
  r.filterIndex = filterIndex;
  answers.push_back(r);
}

void FileDialogRecorder::AnswerMany(const std::vector<std::string>& paths) {
  FileDialogResult r;
  r.ok = true;
  r.paths = paths;
  r.filterIndex = 1;
  answers.push_back(r);
}

void FileDialogRecorder::Cancel() { answers.push_back({}); }

}  // namespace platform
