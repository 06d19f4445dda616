#pragma once
// A document of the framework: a path, a title, a modified flag, its views and
// frames, and the open/save road (open reads the file's bytes into an archive
// and lets Serialize take them; save lets Serialize fill the archive and then
// writes it to a temporary file that replaces the old one only when complete).
#include <string>
#include <string_view>
#include <vector>

#include "platform/Archive.h"
#include "platform/ui/Command.h"

namespace platform {

class DocTemplate;
class View;
class MdiChildFrame;
class LogCollector;

// Shows in one box what the collector kept under the headline (which names
// the file); nothing when it kept nothing.
void TellCollected(LogCollector& told, const std::string& headline);

class Document : public CommandTarget {
public:
  Document();
  ~Document() override;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::string& GetPathName() const { return path_; }
  // Takes the path; the title becomes its file name and, when asked, the
  // recent-file list of the application takes it.
  virtual void SetPathName(const std::string& path, bool addToRecent = true);
  const std::string& GetTitle() const { return title_; }
  virtual void SetTitle(const std::string& title);
  bool IsModified() const { return modified_; }
  // Frames show the change in their titles.
  void SetModifiedFlag(bool modified = true);
  // How many times the document was marked modified: a save that waited
  // for its file clears the mark only when no change came meanwhile.
  unsigned long ChangeCount() const { return changes_; }

  DocTemplate* GetDocTemplate() const { return template_; }
  const std::vector<View*>& GetViews() const { return views_; }
  const std::vector<MdiChildFrame*>& GetFrames() const { return frames_; }
  MdiChildFrame* FirstFrame() const { return frames_.empty() ? nullptr : frames_.front(); }

  // Every view but the sender gets OnUpdate with the hint and object.
  void UpdateAllViews(View* sender, long hint = 0, void* object = nullptr);

  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  virtual void Serialize(Archive& ar);
  virtual void DeleteContents() {}

  // Save under path; with an empty path the user is asked for a name (the
  // proposal comes from ProposeSaveName). Returns true when saved.
  virtual bool DoSave(const std::string& path, bool replace = true);
  // Save to the own path, or as Save As when there is none.
  bool DoFileSave();
  // DoSave as the user's command runs it: whatever its writers logged
  // (a reason, a file left out) is said in the window once, the file named.
  bool SaveAndTell(const std::string& path, bool replace = true);
  // Asks whether to save a modified document: true when it may close.
  virtual bool SaveModified();
  // Closes every frame of the document and deletes it.
  virtual void OnCloseDocument();

  // Largest file the default open road reads whole.
  static constexpr long long kMaxReadBytes = 512ll * 1024 * 1024;

protected:
  // Proposal for Save As; the framework's own: the path, else the title.
  virtual std::string ProposeSaveName(bool replace) const;
  // Asks for a save name through the file-dialog seam, confirming overwrite
  // through the message-box seam. Empty when cancelled.
  std::string AskSaveName(const std::string& proposal, bool replace) const;

private:
  friend class DocTemplate;
  friend class View;
  friend class MdiChildFrame;
  void AddView(View* v);
  void RemoveView(View* v);
  void AddFrame(MdiChildFrame* f);
  void RemoveFrame(MdiChildFrame* f);

  std::string path_;
  std::string title_;
  bool modified_ = false;
  unsigned long changes_ = 0;
  bool closing_ = false;
  DocTemplate* template_ = nullptr;
  std::vector<View*> views_;
  std::vector<MdiChildFrame*> frames_;
};

// Writes a saved document's bytes as every file is written (AtomicFile:
// complete or not at all, synced to the disk), so that a slow disk does not
// freeze the window: on the worker thread while the window waits, showing
// the read-out and taking no input, and returns when the file is in place.
// In place (on the calling thread) when a job runs already, off the
// window's thread, and in the saves of a close or of the program's end
// (SaveModified). True when the file was written; else why in *why.
bool WriteSavedFile(const std::string& path, std::string_view bytes, std::string* why);

}  // namespace platform
