#pragma once
// The window of the Green-function program: the input file, the source and
// receiver depths, the distances and the method, the status box, and the
// buttons that run a computation, pick input files and join Green sets.
// Several depths make this process the mother task: it starts one child
// program per depth (an argument list, the parameter text as one argument),
// shows what the children report, waits for them and joins their Green files.
// A computation, and the joining, run on the worker thread while the window
// answers; the line under the status box shows their progress (a mother's:
// the depths ended and each child's own read-out) and Stop ends them, a
// mother's children with them.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <string>
#include <vector>

#include "halvect/Halvect.h"

class QCheckBox;
class QComboBox;
class QLabel;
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

  // Starts one computation on the worker thread; false when none could
  // start (another one runs).
  bool Compute(float sourceDepth);
  // The result of the last computation in this process (0 when none ran).
  int LastResult() const { return lastResult_; }
  // A computation, a joining or children run, or the start given by the
  // parameter text is due (Stop cancels it).
  bool Busy() const;
  // Ends what runs: the worker's job at its next look at Stop, the children
  // at once.
  void Stop();
  QString StatusText() const;
  QString ProgressText() const;
  // The program started for each depth (default: Halvect beside this one).
  static void SetChildProgram(const QString& path);
  void SetStatus(const QString& text);
  void AppendStatus(const QString& text);

protected:
  void reject() override;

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
  void JoinThenFinish(const std::string& folder, bool ok, const QString& ended);
  void ShowProgress();
  void SetRunning(bool on);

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
  QLabel* progress_ = nullptr;
  QPushButton* stop_ = nullptr;
  QTimer* readout_ = nullptr;
  QTimer* start_ = nullptr;  // the start a parameter text asks for, one second on
  int lastResult_ = 0;
  bool mother_ = false;    // children run
  QElapsedTimer motherClock_;  // since the children's start
  bool stopping_ = false;  // Stop was asked for

  struct Child {
    float depth = 0;
    QProcess* process = nullptr;
    bool done = false, ok = false;
    bool warned = false;  // ended with a result and warnings
    QString progress;  // the child's last read-out
  };
  std::vector<Child> children_;
  size_t nextChild_ = 0;
  int childrenLeft_ = 0;
};
