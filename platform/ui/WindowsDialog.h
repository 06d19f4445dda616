#pragma once
// The windows manager: the open document windows in a list, to activate,
// save or close several at once.
#include <QDialog>

class QListWidget;

namespace platform {

class MainFrame;

class WindowsDialog : public QDialog {
  Q_OBJECT
public:
  explicit WindowsDialog(MainFrame* main);
  void Refill();
  void ActivateSelected();
  void SaveSelected();
  void CloseSelected();
  QListWidget* List() const { return list_; }

private:
  MainFrame* main_;
  QListWidget* list_;
};

}  // namespace platform
