#pragma once
// The dialog "DEM(GSI) to LEM": converts the elevation mesh files of the
// survey's data discs into LEM grids with the short header. For the 50 m
// mesh files ("*.MEM") one grid per primary mesh listed in the disc's
// "ZUMEI.CSV" (1600 x 1600, 50 m cells); for the single mesh files
// ("*.SEM", "*.TEM") one grid per file (250 m cells).
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

class CDlgDEM2LEM : public QDialog {
  Q_OBJECT
public:
  explicit CDlgDEM2LEM(QWidget* parent = nullptr);

  std::string m_source;       // source folder
  std::string m_destination;  // destination folder
  std::string m_pattern;      // "*." and the chosen file's extension

  // The members into the edits (the classic data exchange); DoModal calls it.
  void OnInitDialog();
  // IDOK when closed with "Exit", IDCANCEL otherwise.
  int DoModal();
  // Tests run the dialog through this instead of its modal loop: it gets
  // the initialised dialog and may press its buttons and close it.
  static std::function<void(CDlgDEM2LEM&)> runForTests;

  // "Source Path...": any mesh file chosen sets the pattern, the source
  // folder (for "*.MEM" the folder above the file's folder) and the
  // destination to the same folder.
  void OnSourcePath();
  // "Save to...": a folder chosen becomes the destination; the status line
  // shows its free space.
  void OnSaveTo();
  // "Start": converts the source folder's files of the pattern, or for
  // "*.MEM" the sheets of the disc's index, into the destination folder.
  void OnStart();
  // The sheet of one primary mesh from the disc root into destination +
  // code + ".lem"; false when no file of it was read or it could not be
  // written.
  bool ConvertMeshSheet(const std::string& root, const std::string& code);
  // One single mesh file into the destination (named after the file);
  // false when it was not read, did not fit or could not be written.
  bool ConvertMeshFile(const std::string& path);

  // Files written and inputs skipped by the last Start.
  int Written() const { return written_; }
  int Skipped() const { return skipped_; }

  QLineEdit* SourceEdit() const { return source_; }
  QLineEdit* DestinationEdit() const { return destination_; }
  QLineEdit* StatusLine() const { return status_; }
  QPushButton* SourceButton() const { return sourceButton_; }
  QPushButton* SaveToButton() const { return saveTo_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* ExitButton() const { return exit_; }

  void done(int r) override;
  bool Closed() const { return closed_; }

private:
  void UpdateControls();  // members into the edits
  void ReadControls();    // edits into the members
  void ShowStatus(const std::string& text);
  QLineEdit* source_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QLineEdit* status_ = nullptr;
  QPushButton* sourceButton_ = nullptr;
  QPushButton* saveTo_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* exit_ = nullptr;
  int written_ = 0, skipped_ = 0;
  bool closed_ = false;
};
