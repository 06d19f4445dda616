#pragma once
// The coupled-run dialog (Utilities > TF-runner): the user keeps the input
// files of a coupled flow and mechanics run in a base folder; the dialog
// derives a run folder beside it ("<base>_001"), copies the input files
// there, opens the main ones in the desktop's editor and starts the run's
// batch file in the run folder. The copy goes through a staging folder
// beside the run folder: the run folder changes only when every file was
// copied, and a failed copy is reported.
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QCheckBox;
class QPushButton;

enum : int {
  IDC_TF_BASE_BUTTON = 1001,
  IDC_TF_BASE_EDIT = 1002,
  IDC_TF_INIT = 1003,
  IDC_TF_RUN_EDIT = 1004,
  IDC_TF_EDIT_MESH = 1005,
  IDC_TF_MAKE_MESH = 1007,
  IDC_TF_EDIT_TOUFLAC = 1008,
  IDC_TF_RUN = 1009,
  IDC_TF_COPY_FLAC = 1010,
  IDC_TF_EDIT_MAIN = 1012,
};

class CDlgTFrunner : public QDialog {
  Q_OBJECT
public:
  explicit CDlgTFrunner(QWidget* parent = nullptr);
  ~CDlgTFrunner() override;

  std::string m_baseFolder;    // ends with a separator
  std::string m_runFolder;     // ends with "/"
  std::string m_parentFolder;  // the folder holding the base folder
  bool m_copyFlac3d = false;

  // The data exchange with the controls.
  void ToControls();
  void FromControls();

  // 1001: asks for the base folder and derives the run folder.
  void OnBaseFolder();
  // The derivation alone: a base folder ".../case1/" gives the parent
  // ".../" and the run folder ".../case1_001/".
  void SetBaseFolder(const std::string& folder);
  // 1003: creates the run folder and copies the files; false (with a
  // message) when a file could not be copied, the run folder then as before.
  bool OnRunFolderInit();
  // 1005, 1008, 1012: opens a run-folder file in the desktop's editor.
  bool OnEditFile(const std::string& name);
  // 1007: the mesh files of the run.
  bool OnMakeMesh();
  // 1009: starts the batch file "tf.bat" of the run folder in that folder;
  // false (with a message) when it is missing or cannot be started.
  bool OnRun();
  int DoModal();

  // The files copied into a run folder, in order.
  static std::vector<std::string> RunFileNames(bool copyFlac3d);
  // Copies the named files that exist in `base` into `run` (created when
  // missing), replacing files of the same names; all or nothing. False with
  // the reason in *error. *copied gets the names copied.
  static bool CopyRunFiles(const std::string& base, const std::string& run, bool copyFlac3d,
                           std::string* error, std::vector<std::string>* copied = nullptr);
  // The program and arguments that start a batch file: the file itself when
  // it is executable, else the POSIX shell with the file as its one argument.
  static void BatchCommand(const std::string& batch, std::string* program,
                           std::vector<std::string>* arguments);

  QLineEdit* BaseEdit() const { return baseEdit_; }
  QLineEdit* RunEdit() const { return runEdit_; }
  QCheckBox* CopyFlacBox() const { return copyFlac_; }
  QPushButton* Button(int id) const;

private:
  QLineEdit* baseEdit_ = nullptr;
  QLineEdit* runEdit_ = nullptr;
  QCheckBox* copyFlac_ = nullptr;
};
