#pragma once
// The application object: template registry, the document manager's open
// road (absolute path, type match, activate what is open), the recent-file
// list and the application's own commands. One per program.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Command.h"

namespace platform {

class DocTemplate;
class Document;
class MainFrame;

class Application : public CommandTarget {
public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* Instance();

  void AddDocTemplate(std::unique_ptr<DocTemplate> t);
  const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return templates_; }

  // The document manager's open road. Null when nothing was opened.
  virtual Document* OpenDocumentFile(const std::string& path);
  // The template that would open path, and the open document it names.
  DocTemplate* MatchTemplate(const std::string& fullPath, Document** open,
                             int* confidence = nullptr) const;
  // Absolute path against the current folder, "." and ".." resolved.
  static std::string FullPath(const std::string& path);

  MainFrame* GetMainFrame() const { return mainFrame_; }
  void SetMainFrame(MainFrame* f) { mainFrame_ = f; }

  void AddToRecentFileList(const std::string& path);
  std::vector<std::string> RecentFiles() const;
  // Re-reads the list from the profile.
  void ReloadRecentFiles();

  // File > New (a choice among the templates' new-document names), File > Open
  // (file dialog with every template's filter), Print Setup, recent files.
  void OnFileNew();
  void OnFileOpen();
  void OnFilePrintSetup();
  void OnOpenRecentFile(int index);

  // Asks each modified document; false when the user cancelled.
  bool SaveAllModified();
  void CloseAllDocuments();
  std::vector<Document*> Documents() const;

private:
  std::vector<std::unique_ptr<DocTemplate>> templates_;
  MainFrame* mainFrame_ = nullptr;
  struct Printer;
  std::unique_ptr<Printer> printer_;
  // The profile's list, read once and after each change (update handlers ask
  // for it several times a second).
  mutable bool recentLoaded_ = false;
  mutable std::vector<std::string> recent_;
};

}  // namespace platform
