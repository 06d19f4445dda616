#pragma once
// The dialog "File utilities": works on the files of one folder that match
// a search pattern. Renames them in batches, compresses, halves and prints
// LEM grids, converts three foreign rasters to LEM, writes a picture page
// per file and joins text files. Each utility works on all listed files, on
// the selected ones or on the focused one.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgRename : public QDialog {
  Q_OBJECT
public:
  explicit CDlgRename(QWidget* parent = nullptr);

  std::string m_folder;             // ends with a separator
  std::string m_head;               // at most 8 characters
  std::string m_progress;           // the file being processed
  std::string m_pattern = "*.jpg";  // at most 8 characters
  bool m_reverse = false;           // "<<Reverse order"
  bool m_overwrite = false;         // "Overwrite"

  int DoModal();
  // Tests run the dialog through this instead of its modal loop.
  static std::function<void(CDlgRename&)> runForTests;

  void OnPath();
  void OnSelectAll();
  void OnRename();
  void OnRemoveTwo();
  void OnAddHead();
  void OnGmapNaming();
  void OnLowerCase();
  void OnCompressLem();
  void OnResizeLem();
  void OnLemToText();
  void OnNetCdfToLem();
  void OnMshToLem();
  void OnUsgsToLem();
  void OnCreateHtml();
  void OnJoin(bool reverse);

  // Fills the list with the folder's files of the pattern (no hidden files).
  void FillList();
  std::vector<std::string> ListedNames() const;
  std::vector<std::string> SelectedNames() const;
  // Files done and files skipped by the last command.
  int Done() const { return done_; }
  int Skipped() const { return skipped_; }

  QListWidget* List() const { return list_; }
  QLineEdit* HeadEdit() const { return head_; }
  QLineEdit* PatternEdit() const { return pattern_; }
  QLineEdit* ProgressEdit() const { return progressEdit_; }
  QCheckBox* ReverseCheck() const { return reverseCheck_; }
  QCheckBox* OverwriteCheck() const { return overwriteCheck_; }
  // The buttons by their labels.
  QPushButton* Button(const std::string& label) const;

  void done(int r) override;

private:
  bool ReadControls();  // false (and a message) when a text is too long
  void UpdateControls();
  void ShowProgress(const std::string& text);
  // Applies one step to each name with the progress shown; counts results.
  void ForEach(const std::vector<std::string>& names,
               const std::function<bool(const std::string& name, std::string* why)>& step);
  void RenameAll(const std::vector<std::string>& names,
                 const std::function<std::string(std::size_t, const std::string&)>& newName,
                 bool refill);
  QListWidget* list_ = nullptr;
  QLineEdit* head_ = nullptr;
  QLineEdit* pattern_ = nullptr;
  QLineEdit* progressEdit_ = nullptr;
  QCheckBox* reverseCheck_ = nullptr;
  QCheckBox* overwriteCheck_ = nullptr;
  std::vector<QPushButton*> buttons_;
  int done_ = 0, skipped_ = 0;
  bool closed_ = false;
};
