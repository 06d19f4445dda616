#pragma once
// A document window: an MDI child whose client step builds its panes.
#include <QMdiSubWindow>
#include <functional>

#include "platform/ui/Command.h"

namespace platform {

class Document;
class DocTemplate;
class View;

// What a frame gets when it builds its panes.
struct CreateContext {
  Document* document = nullptr;
  DocTemplate* docTemplate = nullptr;
  std::function<View*()> newView;  // the template's first view
};

class MdiChildFrame : public QMdiSubWindow, public CommandTarget {
  Q_OBJECT
public:
  explicit MdiChildFrame(QWidget* parent = nullptr);
  ~MdiChildFrame() override;

  // Builds the panes: the default puts the template's first view in as the
  // whole client area. Modules override it for their splitters and tabs.
  virtual bool OnCreateClient(CreateContext& ctx);
  // Makes a view from the context (or the given factory) and attaches it to
  // the document; the caller places its widget.
  View* CreateView(CreateContext& ctx, const std::function<View*()>& factory = {});

  Document* GetActiveDocument() const { return document_; }
  DocTemplate* GetDocTemplate() const { return template_; }
  // The view that has the keyboard focus, else the last active one, else the
  // first view of the document in this frame.
  View* GetActiveView();
  void SetActiveView(View* v) { activeView_ = v; }
  // The view of this frame that holds the widget (the widget itself or one
  // of its parents), null when none does.
  View* ViewOfWidget(QWidget* w) const;
  // A click or the focus in w: the view holding it becomes the active view;
  // a click on a tab makes the view of the page it brings up active.
  void NoteActiveWidget(QWidget* w);

  // The frame's caption follows the document title.
  virtual void OnUpdateFrameTitle();

  void AttachDocument(Document* doc, DocTemplate* t);

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  bool IsOwnView(const View* v) const;
  friend class Document;
  Document* document_ = nullptr;
  DocTemplate* template_ = nullptr;
  View* activeView_ = nullptr;
};

}  // namespace platform
