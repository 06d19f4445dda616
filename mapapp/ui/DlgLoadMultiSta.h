#pragma once
// "Load waveforms": the top folder of a WIN data tree (one folder a
// station), the first minute and the length of the period whose WIN files
// of all stations the waveform window loads.
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

class CDlgLoadMultiSta : public QDialog {
  Q_OBJECT
public:
  explicit CDlgLoadMultiSta(QWidget* parent = nullptr);

  std::string m_topFolder;                 // empty until the caller fills it
  std::string m_startTime = "0901241600";  // YYMMDDhhmm, at most 10 characters
  int m_length = 2;                        // minutes, 1 to 10

  // The members into the fields; DoModal calls it.
  void OnInitDialog();
  // IDOK when closed with OK, IDCANCEL otherwise.
  int DoModal();
  // "Top folder...": the fields read back, a folder asked for (a cancelled
  // browse keeps the field), the members shown again.
  void OnTopFolder();
  // OK: a start time of more than 10 characters or a length outside 1..10
  // gets a message and the dialog stays open.
  void accept() override;
  void done(int r) override;
  // The load text of the members: top folder, "/...", start, "_" length.
  std::string LoadText() const;
  // Tests run the initialised dialog through this in place of its loop.
  static std::function<void(CDlgLoadMultiSta&)> runForTests;
  QLineEdit* TopFolderEdit() const { return top_; }
  QLineEdit* StartEdit() const { return start_; }
  QLineEdit* LengthEdit() const { return length_; }

private:
  QLineEdit* top_;
  QLineEdit* start_;
  QLineEdit* length_;
  bool closed_ = false;
};
