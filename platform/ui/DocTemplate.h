#pragma once
// A document type: how to make its document, its frame and its first view,
// its document string (seven '\n'-separated fields) and the documents it has
// open. The framework's type match is kept virtual for programs with rules
// of their own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Command.h"

namespace platform {

class Document;
class MdiChildFrame;
class View;

class DocTemplate : public CommandTarget {
public:
  using DocFactory = std::function<Document*()>;
  using FrameFactory = std::function<MdiChildFrame*()>;
  using ViewFactory = std::function<View*()>;

  // Fields of the document string.
  enum DocStringIndex {
    windowTitle = 0,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };
  // Confidence of a type match.
  enum Confidence {
    noAttempt = 0,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen
  };

  DocTemplate(int resourceId, std::string docString, DocFactory doc, FrameFactory frame,
              ViewFactory view);
  ~DocTemplate() override;
  DocTemplate(const DocTemplate&) = delete;
  DocTemplate& operator=(const DocTemplate&) = delete;

  int ResourceId() const { return resourceId_; }
  const std::string& DocString() const { return docString_; }
  virtual bool GetDocString(std::string& out, int index) const;
  // The framework's match: already open (same path text), native (the path
  // ends with the filter extension), else foreign.
  virtual int MatchDocType(const std::string& path, Document*& match);

  // Opens path as a new document in a new frame; an empty path makes a new
  // document. Null when opening failed (the document reported why).
  // What the readers logged meanwhile (a part the file names but lacks, a
  // record refused) is said in the window once, the file named.
  virtual Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);

  const std::vector<std::unique_ptr<Document>>& Documents() const { return docs_; }
  // Deletes a document of this template (its frames must be gone).
  void RemoveDocument(Document* doc);

  // The menu shown while a frame of this template is active; empty means the
  // main frame's own menu.
  void SetMenu(std::vector<MenuItem> menu) { menu_ = std::move(menu); }
  const std::vector<MenuItem>& Menu() const { return menu_; }

  // The ';'-separated extensions of the filter field, each with its dot.
  std::vector<std::string> FilterExtensions() const;
  // "Name|*.a;*.b|" for the file dialogs; empty without extensions.
  std::string DialogFilter() const;

  // Replaces the classes (a module takes over a placeholder type).
  void SetClasses(DocFactory doc, FrameFactory frame, ViewFactory view);

  // A further window of an open document (Window > New Window): its frame
  // with the panes built, then shown with its views updated.
  MdiChildFrame* CreateNewFrame(Document* doc);
  void InitialUpdateFrame(MdiChildFrame* frame, Document* doc, bool makeVisible);

protected:
  Document* CreateNewDocument();

private:
  Document* OpenDocumentFileTold(const std::string& path, bool makeVisible);
  int resourceId_;
  std::string docString_;
  DocFactory newDoc_;
  FrameFactory newFrame_;
  ViewFactory newView_;
  std::vector<std::unique_ptr<Document>> docs_;
  std::vector<MenuItem> menu_;
  int untitled_ = 0;
};

}  // namespace platform
