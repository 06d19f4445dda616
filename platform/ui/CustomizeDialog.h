#pragma once
// Customizing the toolbars: each toolbar of the main window with its
// buttons, shown or hidden by their check boxes; the change is seen at once.
// "Reset" shows every toolbar and button again.
#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace platform {

class MainFrame;

class CustomizeDialog : public QDialog {
  Q_OBJECT
public:
  explicit CustomizeDialog(MainFrame* main);
  // One top item per toolbar (checked while shown), one child per button
  // (checked while shown on that toolbar); separators are not listed.
  QTreeWidget* Tree() const { return tree_; }
  void Refill();
  void Reset();

private:
  void OnChanged(QTreeWidgetItem* item);
  MainFrame* main_;
  QTreeWidget* tree_;
  bool filling_ = false;
};

}  // namespace platform
