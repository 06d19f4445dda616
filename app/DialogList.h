#pragma once
// The online samples dialog: the list of sample models that the web server
// publishes, a choice among their titles, and the chosen sample's file.
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

struct SampleEntry {
  std::string file;  // relative to the sample folder
  std::string title;
};

class CDialogList : public QDialog {
  Q_OBJECT
public:
  explicit CDialogList(QWidget* parent = nullptr);

  // Reads the list (a local path or a web address) and returns the number of
  // entries; 0 when it cannot be opened. The list comes from outside: entries
  // whose file is not a plain relative name are left out, titles are cut at
  // 512 characters and at most kMaxEntries are kept.
  int ReadList(const std::string& pathOrAddress);
  const std::vector<SampleEntry>& Entries() const { return entries_; }

  // Fills the choice with the titles, the first one selected.
  void OnInitDialog();
  void Select(int index);
  // IDOK with the chosen file set, or IDCANCEL.
  int DoModal();
  void accept() override;
  const std::string& ChosenFile() const { return chosen_; }
  std::string TitleText() const;

  // A name inside the sample folder: no scheme, no absolute path, no "..".
  static bool IsPlainSampleName(const std::string& file);
  // The list and a sample under the sample folder of the settings.
  static std::string ListAddress();
  static std::string SampleAddress(const std::string& file);

  static constexpr int kMaxEntries = 1000;
  static constexpr size_t kMaxTitle = 512;

private:
  std::vector<SampleEntry> entries_;
  std::string chosen_;
  QComboBox* combo_ = nullptr;  // 1036
  QLabel* title_ = nullptr;     // 1037
};
