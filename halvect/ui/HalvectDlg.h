#pragma once
// The window of the Green-function program: the input file, the source and
// receiver depths, the distances and the method, the status box, and the
// buttons that run a computation, pick input files and join Green sets.
// Several depths make this process the mother task: it starts one child
// program per depth (an argument list, the parameter text as one argument),
// shows what the children report, waits for them and joins their Green files.
#include <QDialog>
#include <QString>
#include <vector>

#include "halvect/Halvect.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QPushButton;

class CHalvectDlg : public QDialog {
  Q_OBJECT
public:
  // child: this process was started by a mother task for one depth and
  // leaves the joining to her. Every status line also goes to the standard
  // output, where a mother (or a caller) reads it.
  CHalvectDlg(const HalvectParams& params, bool child, QWidget* parent = nullptr);
  ~CHalvectDlg() override;

  // The result of the last computation in this process (0 when none ran).
  int Compute(float sourceDepth);
  QString StatusText() const;
  void SetStatus(const QString& text);
  void AppendStatus(const QString& text);

private slots:
  void OnTimer();
  void OnRun();
  void OnFkInputFile();
  void OnCapInputFile();
  void OnCompile();

private:
  void ReadFields();
  void StartChildren(const std::vector<float>& depths);
  void StartNextChild();
  void ChildEnded(int index, bool ok, const QString& why);
  void Finish(bool ok);

  HalvectParams params_;
  bool child_ = false;
  QLineEdit* input_ = nullptr;
  QPlainTextEdit* status_ = nullptr;
  QComboBox* method_ = nullptr;
  QComboBox* outFmt_ = nullptr;
  QCheckBox* skipExisting_ = nullptr;
  QCheckBox* closeAfter_ = nullptr;
  QCheckBox* computeMissing_ = nullptr;
  QLineEdit* depth_ = nullptr;
  QLineEdit* receiverDepth_ = nullptr;
  QLineEdit* distance_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* fkButton_ = nullptr;
  QPushButton* capButton_ = nullptr;
  QPushButton* compile_ = nullptr;

  struct Child {
    float depth = 0;
    QProcess* process = nullptr;
    bool done = false, ok = false;
  };
  std::vector<Child> children_;
  size_t nextChild_ = 0;
  int childrenLeft_ = 0;
};
