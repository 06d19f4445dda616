/*
 * Shows the main window's toolbars and their buttons as a tree of check boxes, and applies each
 * tick to the toolbar at once. Tree items carry indexes, not pointers: the toolbar's place in the
 * main window's list and the button's place in the toolbar's made order. Refill builds the tree
 * from the toolbars, OnChanged carries a tick back to them, and Reset shows everything and
 * refills.
 */
#include "platform/ui/CustomizeDialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/MainFrame.h"

namespace platform {

namespace {
constexpr int kToolBarRole = Qt::UserRole + 1;  // the toolbar's index
constexpr int kActionRole = Qt::UserRole + 2;   // the button's place on it, -1 for a toolbar

Qt::CheckState Check(bool on) { return on ? Qt::Checked : Qt::Unchecked; }

// A toolbar's buttons as it was made (separators included), kept with it the
// first time it is customized, so that a button shown again goes back to
// its place. Its actions are shared with the menus, which keep them.
QList<QAction*> AllActions(QToolBar* tb) {
  const char* const key = "lvAllActions";
  // The list has to be stored before a button is taken off, or that button would be missing from
  // it; the constructor's Refill sees to this.
  if (!tb->property(key).isValid()) {
    QVariantList all;
    for (QAction* a : tb->actions()) all.push_back(QVariant::fromValue<QObject*>(a));
    tb->setProperty(key, all);
  }
  QList<QAction*> out;
  for (const QVariant& v : tb->property(key).toList())
    if (auto* a = qobject_cast<QAction*>(v.value<QObject*>())) out.push_back(a);
  return out;
}

void ShowButton(QToolBar* tb, QAction* action, bool on) {
  const QList<QAction*> shown = tb->actions();
  if (on == shown.contains(action)) return;
  if (!on) {
    tb->removeAction(action);
    return;
  }
  // Before the first button after it (in the made order) that is shown.
  const QList<QAction*> all = AllActions(tb);
  // With A, B, C, D as made and A, D shown, showing B passes over the hidden C and inserts before
  // D. When no later button is shown, before stays null and insertAction appends.
  QAction* before = nullptr;
  for (qsizetype k = all.indexOf(action) + 1; k < all.size() && !before; ++k)
    if (shown.contains(all[k])) before = all[k];
  tb->insertAction(before, action);
}
}  // namespace

CustomizeDialog::CustomizeDialog(MainFrame* main) : QDialog(main), main_(main) {
  setWindowTitle(QStringLiteral("Customize"));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {reset, close}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(tree_, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* i, int) { OnChanged(i); });
  Refill();
}

void CustomizeDialog::Refill() {
  // Setting the check states below emits itemChanged, which is already connected; the flag keeps
  // OnChanged from acting on a half-built tree.
  filling_ = true;
  tree_->clear();
  const std::vector<QToolBar*>& bars = main_->ToolBars();
  for (int t = 0; t < int(bars.size()); ++t) {
    QToolBar* tb = bars[std::size_t(t)];
    auto* top = new QTreeWidgetItem(tree_, QStringList(tb->windowTitle()));
    top->setData(0, kToolBarRole, t);
    top->setData(0, kActionRole, -1);
    top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
    // Asks whether the toolbar itself is hidden, whatever the state of its parent; isVisible would
    // be false for all of them while the main window is hidden.
    top->setCheckState(0, Check(tb->isVisibleTo(tb->parentWidget())));
    const QList<QAction*> all = AllActions(tb);
    const QList<QAction*> shown = tb->actions();
    for (int a = 0; a < all.size(); ++a) {
      // Separators get no item but still count in a: for New, separator, Open, the item for Open
      // stores 2, its index in AllActions.
      if (all[a]->isSeparator()) continue;
      QString text = all[a]->text();
      text.remove(QLatin1Char('&'));
      auto* child = new QTreeWidgetItem(top, QStringList(text));
      child->setData(0, kToolBarRole, t);
      child->setData(0, kActionRole, a);
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Check(shown.contains(all[a])));
    }
  }
  tree_->expandAll();
  filling_ = false;
}

void CustomizeDialog::OnChanged(QTreeWidgetItem* item) {
  if (filling_ || !item) return;
  const std::vector<QToolBar*>& bars = main_->ToolBars();
  const int t = item->data(0, kToolBarRole).toInt(), a = item->data(0, kActionRole).toInt();
  if (t < 0 || t >= int(bars.size())) return;
  QToolBar* tb = bars[std::size_t(t)];
  const bool on = item->checkState(0) == Qt::Checked;
  if (a < 0) {
    tb->setVisible(on);
    return;
  }
  const QList<QAction*> all = AllActions(tb);
  if (a < all.size()) ShowButton(tb, all[a], on);
}

void CustomizeDialog::Reset() {
  // Walks the buttons in made order; those already shown are left alone. The tree is not touched
  // until Refill reads the new state.
  for (QToolBar* tb : main_->ToolBars()) {
    tb->setVisible(true);
    for (QAction* a : AllActions(tb)) ShowButton(tb, a, true);
  }
  Refill();
}

}  // namespace platform
