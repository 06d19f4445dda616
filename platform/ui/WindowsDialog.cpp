/*
 * Lists the main frame's MDI windows and runs activate, save or close on the selected ones. Refill
 * stores each window's pointer in its list item, and Selected turns the chosen items back into
 * guarded frame pointers. Saving and closing can change titles or remove windows, so both end with
 * another Refill, which also renews the stored raw pointers.
 */
#include "platform/ui/WindowsDialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"

namespace platform {

WindowsDialog::WindowsDialog(MainFrame* main) : QDialog(main), main_(main) {
  setWindowTitle(QStringLiteral("Windows"));
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* activate = new QPushButton(QStringLiteral("&Activate"), this);
  auto* save = new QPushButton(QStringLiteral("&Save"), this);
  auto* close = new QPushButton(QStringLiteral("&Close Window(s)"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {activate, save, close, ok}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  connect(activate, &QPushButton::clicked, this, [this] { ActivateSelected(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ActivateSelected(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveSelected(); });
  connect(close, &QPushButton::clicked, this, [this] { CloseSelected(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  Refill();
}

void WindowsDialog::Refill() {
  list_->clear();
  for (QMdiSubWindow* w : main_->MdiArea()->subWindowList()) {
    auto* item = new QListWidgetItem(w->windowTitle(), list_);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(w)));
    // Making an item current also selects it, so Activate works at once on the window that was in
    // front.
    if (w == main_->MdiArea()->currentSubWindow()) list_->setCurrentItem(item);
  }
}

namespace {
// QPointer turns null when its frame is destroyed, so a frame that goes away while the callers
// loop is skipped.
std::vector<QPointer<MdiChildFrame>> Selected(QListWidget* list) {
  std::vector<QPointer<MdiChildFrame>> out;
  for (QListWidgetItem* it : list->selectedItems())
    if (auto* f = dynamic_cast<MdiChildFrame*>(it->data(Qt::UserRole).value<QObject*>()))
      out.emplace_back(f);
  return out;
}
}  // namespace

void WindowsDialog::ActivateSelected() {
  auto sel = Selected(list_);
  // Only a single selection can be activated; with none or several the dialog stays open.
  if (sel.size() == 1 && sel.front()) {
    main_->ActivateFrame(sel.front());
    accept();
  }
}

void WindowsDialog::SaveSelected() {
  for (auto& f : Selected(list_))
    if (f && f->GetActiveDocument()) f->GetActiveDocument()->DoFileSave();
  Refill();
}

void WindowsDialog::CloseSelected() {
  for (auto& f : Selected(list_))
    if (f) f->close();
  Refill();
}

}  // namespace platform
