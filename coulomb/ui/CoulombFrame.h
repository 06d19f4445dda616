#pragma once
// The Coulomb frame: the window of a Coulomb project. Its client area holds
// three tabbed pane containers: on the left the module's sheets (input, run,
// function sheet, reservoir), upper right the data sheets (fault bank,
// observed data, the output sheet that shows the document table), lower right
// the texts, plots and views (the project file, hints, the X-Ys graph, the
// plan and section views, the 3-D view and the space-time statistics). The
// frame computes nothing: sheets and views reach each other through it.
//
// Long grid runs work on the model off the window's thread, report their
// progress in the status bar's read-out and stop on the frame's Stop command;
// a run the user watches step by step is a chain of such jobs, one computed
// section or grid each, shown on the window's thread between them.
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "app/QZ_Frame.h"
#include "coulomb/ui/CoulombViews.h"

namespace platform {
class EditView;
class Grid;
}  // namespace platform

class QTabWidget;
class QSplitter;
class QAction;
class QTimer;
struct CLB_StepGate;
class QZ_CoulombVyr;
class QZ_MultiVarObj;
class QDialog;
class QZ_View;
class CLB_GridIn;
class CLB_GridOut;
class CLB_GridInView;
class CLB_GridOutView;
class QZ_GridHostView;
class Clb_Gmap3Dview;

// Command ids of the frame.
enum : int {
  ID_CLB_REDRAW = 22790,
  ID_CLB_MANUAL = 32799,
  ID_CLB_POLYGON_MODE = 32660,
  ID_CLB_RECORD_MODE = 36890,
  ID_CLB_SECTION_MODE = 32559,
  ID_CLB_ABOUT = 57664,
  ID_CLB_STOP = 33172,
};

class CLB_Frame : public QZ_Frame, public Clb_PlanViewHost {
  Q_OBJECT
public:
  explicit CLB_Frame(QWidget* parent = nullptr);
  ~CLB_Frame() override;

  bool OnCreateClient(platform::CreateContext& ctx) override;

  // ---- QZ_Frame
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  CTPSView* GetTpsPane(int activate) override;
  QZ_glView* Get3DPane(int activate) override;
  void UpdateViews(long hint) override;
  void SetTpsMode(int mode) override;
  void RedrawPanes() override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  void AddResultObject(QZ_Gmap* object, int keepLast) override;
  void OpenEqStatistics(int code) override;
  platform::WebView* GetHtmlPane(int activate) override;
  void SetPickedPoint(const QZ_Vector2D& lonLat, double z) override;
  void SetSectionXY(const QZ_Vector2D& p0, const QZ_Vector2D& p1) override;
  void SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) override;

  // ---- pane accessors (activate: make the page current first); null when
  // the page does not exist
  CLB_GridInView* GetInputPane(int activate);
  CLB_GridOutView* GetRunPane(int activate);
  QWidget* GetShowPane(int activate);
  platform::EditView* GetInputFilePane(int activate);
  Clb_SurfView* GetPlanPane(int activate);
  Clb_SectionView* GetSectionPane(int activate);
  // The 3-D view itself (null when this display cannot show OpenGL).
  Clb_Gmap3Dview* Get3DView(int activate);
  platform::Grid* ReservoirSheet() const { return reservoir_; }
  platform::Grid* FaultBank() const { return bank_; }
  CLB_GridIn* InputSheet();
  CLB_GridOut* RunSheet();
  QTabWidget* LeftTabs() const { return left_; }
  QTabWidget* UpperTabs() const { return upper_; }
  QTabWidget* LowerTabs() const { return lower_; }
  QSplitter* OuterSplitter() const { return outer_; }

  // ---- calls of the views and sheets
  void PassPickedMapPoint(const QZ_Vector2D& lonLat) override;
  void PassPickedMechanism(float strike, float dip, float rake) override;
  void ShowInputFile(const std::string& path) override;
  void RefreshStatisticsDialog();
  // The earthquake statistics of the model's target (and cause) point-set
  // layer: 1 when the dialog opened; 0 after a message.
  int OpenStatistics();
  QDialog* StatisticsDialog() const;
  QZ_CoulombVyr* GetModel();

  // ---- plan-view mouse modes (0 browse, 3 record, 4 section, 5 polygon)
  void OnPolygonMode();
  void OnRecordMode();
  void OnSectionMode();
  // The mode is the plan view's.
  int PlanMode() const;
  // The clipboard text ending record mode: the record and the count of its
  // carriage returns as "%3d".
  static std::string RecordClipboardText(const std::string& record);
  void OnAbout();

  // ---- long runs
  // Ends a run with its outcome in status pane 0 (the Stop greyed again).
  void EndRun(const std::string& outcome);
  // A grid run off the window's thread: compute works on the model there
  // (its progress into the status bar's read-out, Stop ends it); after
  // follows on the window's thread, which must call EndRun. The sheets take
  // no input and the panes keep their picture until then. False (and
  // nothing run) while another computation goes.
  bool StartRun(const std::string& what, QZ_CoulombVyr* model, std::function<bool()> compute,
                std::function<void(bool ok, bool stopped)> after);
  // A run of several steps the user watches: BeginChain holds the sheets'
  // and panes' input until EndChain (false, and nothing begun, while another
  // computation goes); each RunStep computes on the model off the window's
  // thread (the panes keep their picture meanwhile; `step` names it in the
  // read-out) and after follows on the window's thread, where the panes
  // draw the step and the next one is started or the chain ended. A step
  // started `afterPaint` touches the model only once the window has painted
  // what the step before drew (at the latest after kPaintWaitMs, when the
  // panes are not shown). False (after not called) when the step could not
  // start.
  bool BeginChain(const std::string& what);
  bool RunStep(const std::string& step, QZ_CoulombVyr* model, std::function<bool()> compute,
               std::function<void(bool ok, bool stopped)> after, bool afterPaint = false);
  static constexpr int kPaintWaitMs = 100;
  void EndChain(const std::string& outcome);
  bool IsRunning() const { return running_; }
  void RequestStop();
  bool StopRequested() const { return stopRequested_; }
  QAction* StopAction() const { return stopAction_; }

protected:
  void closeEvent(QCloseEvent* e) override;
  // While a run goes, closing the main window only stops the run.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  class Progress;
  QSplitter* outer_ = nullptr;
  QSplitter* right_ = nullptr;
  QTabWidget* left_ = nullptr;
  QTabWidget* upper_ = nullptr;
  QTabWidget* lower_ = nullptr;
  CLB_GridInView* input_ = nullptr;
  CLB_GridOutView* run_ = nullptr;
  QWidget* show_ = nullptr;
  CGridViewData* data_ = nullptr;
  platform::EditView* inputFile_ = nullptr;
  platform::WebView* hints_ = nullptr;
  CGraphView* graph_ = nullptr;
  Clb_SurfView* plan_ = nullptr;
  Clb_SectionView* section_ = nullptr;
  QWidget* gl_ = nullptr;  // the "3D openGL" page
  Clb_Gmap3Dview* view3d_ = nullptr;
  platform::Grid* reservoir_ = nullptr;  // the rock-physics module's sheets
  platform::Grid* bank_ = nullptr;
  CTPSView* tps_ = nullptr;
  QAction* stopAction_ = nullptr;
  std::unique_ptr<QZ_MultiVarObj> table_;  // when the document has none
  std::unique_ptr<Progress> progress_;
  QPointer<QDialog> statistics_;  // parentless, deleted with the frame
  bool running_ = false;
  bool stopRequested_ = false;
  void BeginRun(const std::string& what);
  // While a run works on the model off the window's thread (a chain counts
  // whole) input to the sheets and panes is held back; the panes keep their
  // picture while a job works.
  void HoldInput(bool hold);
  void HoldPanes(bool hold);
  bool jobRunning_ = false;
  std::string chainWhat_;
  // The step of a chain waiting for the panes' painting.
  std::shared_ptr<CLB_StepGate> paintGate_;
  QTimer* paintWait_ = nullptr;
  void PanesDrawn();
};
