#pragma once
// The pore-pressure module document and its frame. The document opens
// pore-pressure files (*.fq, *.fqt): a 1-D pore-pressure model text is read
// into its solution, which the frame steps on a 100 ms timer, one step per
// tick, until the end time, a failed step or the Stop command; the profile
// is the document's table, drawn in the graph pane, and the progress is shown
// in the status bar. Simulator projects and the kinds that need the layer
// and model container or the Coulomb project reader are refused with a
// message until those exist.
#include <atomic>
#include <memory>
#include <string>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/Solver.h"

class QZ_PorePress1D;
struct QZ_RockFluidSet;
class QTimer;
class QTabWidget;

enum : int {
  ID_FENRIK_RUN = 33170,
  ID_FENRIK_STOP = 33171,
};

class CFenrikDoc : public QZ_Doc {
public:
  CFenrikDoc();
  ~CFenrikDoc() override;

  bool OnOpenDocument(const std::string& path) override;
  QZ_Running* GetRunning() override { return &running_; }
  QZ_MultiVarObj* GetTable() override { return table_.get(); }
  QZ_PorePress1D* GetSolution() { return solution_.get(); }

  // One step of the run: 0 more to do, 1 the end time is reached or the run
  // was stopped, above 1 the step failed (the run ends; a message says so).
  int StepOnce();
  void StartRun();
  void Stop();
  bool IsRunning() const { return running_flag_; }
  std::string ProgressText() const;

  // The folder besides the program's own where simulator back-ends are
  // looked for (a setting; empty: the program's folder only).
  static void SetSimulatorFolder(const std::string& folder);

private:
  bool OpenPoreModel(const std::string& path);
  bool Refuse(const std::string& message);
  void FillTable();

  QZ_Running running_;
  std::unique_ptr<QZ_RockFluidSet> rockFluid_;
  std::unique_ptr<QZ_PorePress1D> solution_;
  std::unique_ptr<QZ_MultiVarObj> table_;
  std::atomic<bool> stop_{false};
  bool running_flag_ = false;
  std::string failure_;
};

class CGraphView;

class CFenrikFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CFenrikFrame(QWidget* parent = nullptr);
  ~CFenrikFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  // Starts the run of the document's solution, if it has one.
  void StartTimer();
  bool TimerActive() const;
  // One timer tick (tests call it without the event loop).
  void OnTick();

private:
  QTimer* timer_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  CGraphView* graph_ = nullptr;
};
