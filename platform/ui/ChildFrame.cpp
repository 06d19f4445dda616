#include "platform/ui/ChildFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

namespace platform {

MdiChildFrame::MdiChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
}

MdiChildFrame::~MdiChildFrame() {
  // The subwindow's own destructor activates the next window of the area,
  // and the main window then looks at its active one: not this, by then
  // only a subwindow.
  if (Application* app = Application::Instance())
    if (MainFrame* main = app->GetMainFrame()) main->ForgetChild(this);
  Document* doc = document_;
  if (!doc) return;
  // The document's last window goes: a job still working for it ends
  // before its views and its data do.
  if (doc->GetFrames().size() == 1 && BackgroundJob::RunsFor(doc)) BackgroundJob::Abandon();
  // Views die with this widget: take them off the document first.
  std::vector<View*> views = doc->GetViews();
  for (View* v : views)
    if (v->GetParentFrame() == this) v->DetachDocument();
  doc->RemoveFrame(this);
  document_ = nullptr;
  if (doc->GetFrames().empty() && !doc->closing_ && doc->GetDocTemplate())
    doc->GetDocTemplate()->RemoveDocument(doc);
}

void MdiChildFrame::AttachDocument(Document* doc, DocTemplate* t) {
  document_ = doc;
  template_ = t;
  if (doc) doc->AddFrame(this);
}

bool MdiChildFrame::OnCreateClient(CreateContext& ctx) {
  View* v = CreateView(ctx);
  if (!v) return false;
  setWidget(v->Widget());
  activeView_ = v;
  return true;
}

View* MdiChildFrame::CreateView(CreateContext& ctx, const std::function<View*()>& factory) {
  const std::function<View*()>& make = factory ? factory : ctx.newView;
  if (!make) return nullptr;
  View* v = make();
  if (!v) return nullptr;
  v->AttachDocument(ctx.document);
  return v;
}

bool MdiChildFrame::IsOwnView(const View* v) const {
  if (!v || !document_) return false;
  for (View* each : document_->GetViews())
    if (each == v) return const_cast<View*>(v)->GetParentFrame() == this;
  return false;
}

View* MdiChildFrame::ViewOfWidget(QWidget* w) const {
  if (!document_) return nullptr;
  const auto& views = document_->GetViews();
  for (QWidget* p = w; p && p != this; p = p->parentWidget())
    for (View* v : views)
      if (v->Widget() == p && v->GetParentFrame() == this) return v;
  return nullptr;
}

void MdiChildFrame::NoteActiveWidget(QWidget* w) {
  if (View* v = ViewOfWidget(w)) {
    activeView_ = v;
    return;
  }
  // A tab: the page comes up after the press, and its view with it.
  for (QWidget* p = w; p && p != this; p = p->parentWidget()) {
    auto* bar = qobject_cast<QTabBar*>(p);
    auto* tabs = bar ? qobject_cast<QTabWidget*>(bar->parentWidget()) : nullptr;
    if (!tabs) continue;
    QPointer<QTabWidget> guard(tabs);
    QTimer::singleShot(0, this, [this, guard] {
      if (!guard || !guard->currentWidget() || !document_) return;
      QWidget* page = guard->currentWidget();
      for (View* v : document_->GetViews())
        if (v->GetParentFrame() == this &&
            (v->Widget() == page || page->isAncestorOf(v->Widget()))) {
          activeView_ = v;
          return;
        }
    });
    return;
  }
}

View* MdiChildFrame::GetActiveView() {
  if (!document_) return nullptr;
  // The view last clicked or given the focus (the main frame tells), even
  // while the focus is in a menu, a bar, a dock or another window.
  if (IsOwnView(activeView_)) return activeView_;
  if (View* v = ViewOfWidget(QApplication::focusWidget())) {
    activeView_ = v;
    return v;
  }
  for (View* v : document_->GetViews())
    if (v->GetParentFrame() == this) return v;
  return nullptr;
}

void MdiChildFrame::OnUpdateFrameTitle() {
  if (!document_) return;
  QString t = QString::fromStdString(document_->GetTitle());
  if (document_->GetFrames().size() > 1) {
    int i = 1;
    for (MdiChildFrame* f : document_->GetFrames()) {
      if (f == this) break;
      ++i;
    }
    t += QStringLiteral(":%1").arg(i);
  }
  // Unsaved changes show in the tab and the caption.
  if (document_->IsModified()) t += QStringLiteral(" *");
  setWindowTitle(t);
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* main = dynamic_cast<MainFrame*>(w)) {
      main->UpdateFrameTitle();
      break;
    }
}

void MdiChildFrame::closeEvent(QCloseEvent* e) {
  // The document's last window: its running job is stopped first (it may be
  // writing what a save would read), then its changes are asked for.
  if (document_ && document_->GetFrames().size() == 1 && !document_->closing_ &&
      (!BackgroundJob::AskToStopFor(document_) || !document_->SaveModified())) {
    e->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(e);
}

}  // namespace platform
