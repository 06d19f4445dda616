#pragma once
// File and folder dialogs as a seam: library code asks through FileDialog; the
// program installs the window implementation, tests a FileDialogRecorder.
#include <deque>
#include <string>
#include <vector>

namespace platform {

struct FileDialogRequest {
  enum Kind { Open, Save, Folder };
  Kind kind = Open;
  std::string title;
  // Filter in the classic form "Text files (*.txt)|*.txt|All files (*.*)|*.*||".
  std::string filter;
  std::string defaultExt;        // without the dot; appended on save when the name has none
  std::string initialPath;       // folder or file name proposed
  bool multiple = false;         // several files on open
  bool confirmOverwrite = true;  // save: ask before replacing an existing file
};

struct FileDialogResult {
  bool ok = false;
  std::vector<std::string> paths;
  int filterIndex = 0;  // 1-based index of the chosen filter, 0 when unknown
  const std::string& path() const {
    static const std::string e;
    return paths.empty() ? e : paths.front();
  }
};

class FileDialogHandler {
public:
  virtual ~FileDialogHandler() = default;
  virtual FileDialogResult Ask(const FileDialogRequest& req) = 0;
};

class FileDialog {
public:
  // A request without an initial path starts in the last folder used (or
  // the one chosen by SetLastFolder); an accepted dialog remembers its folder.
  static FileDialogResult Ask(const FileDialogRequest& req);
  // The folder dialogs start in, kept in the profile ("Settings", "LastFolder").
  static std::string LastFolder();
  static void SetLastFolder(const std::string& folder);
  // Shorthands; an empty result means the user cancelled.
  static std::string AskOpen(const std::string& title, const std::string& filter,
                             const std::string& initial = {});
  static std::string AskSave(const std::string& title, const std::string& filter,
                             const std::string& initial = {}, const std::string& defaultExt = {});
  static std::string AskFolder(const std::string& title, const std::string& initial = {});
  // Splits a classic filter into (description, patterns) pairs; patterns are
  // separated by ';' as in "*.txt;*.dat".
  static std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);

  // nullptr restores the default, which cancels every request (no window).
  static FileDialogHandler* SetHandler(FileDialogHandler* h);
  static FileDialogHandler* Handler();
};

// Answers from a script and keeps every request; installs itself for its lifetime.
class FileDialogRecorder : public FileDialogHandler {
public:
  FileDialogRecorder();
  ~FileDialogRecorder() override;
  FileDialogRecorder(const FileDialogRecorder&) = delete;
  FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

  FileDialogResult Ask(const FileDialogRequest& req) override;
  void Answer(const std::string& path, int filterIndex = 1);  // an accepted dialog
  void AnswerMany(const std::vector<std::string>& paths);
  void Cancel();  // a cancelled dialog

  std::vector<FileDialogRequest> requests;
  std::deque<FileDialogResult> answers;

private:
  FileDialogHandler* previous_ = nullptr;
};

}  // namespace platform
