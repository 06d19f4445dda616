#pragma once
// The faulting simulation documents (*.f2d, *.f3d) of Lunavex: the document
// that owns the model object, the frame with its eight pages in three
// tabbed panes and the run timer, the run-control sheet of the "Simulate" page and
// the drawing pages.
#include <memory>
#include <string>

#include "app/GridFit.h"
#include "app/GridHostView.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_View.h"
#include "core/Solver.h"
#include "faults/FaultRS.h"
#include "rockphysics/RockFluid.h"

class QMenu;
class QTabWidget;
class QZ_ColorRank;
class QZ_Fault2D_3X;
class QTimer;
class QSplitter;
class QZ_Fault0_3X;
class QZ_Fault2D;
class QZ_Fault3D;
class QZ_MultiVarObj;
class QZ_Pal1C;
class QZ_Var0D;
class QZ_Range;
class QZ_Var1D;
class CFltFrameBase;
namespace platform {
class WebView;
}

// Command ids of the faulting menus.
enum : int {
  ID_FLT_PROPERTY = 32812,
  ID_FLT_SAVE_GREEN = 34202,
  ID_FLT_ABOUT = 57664,
};

// What the sheets and views need of either faulting document.
class CFltDocBase : public QZ_Doc {
public:
  CFltDocBase();
  ~CFltDocBase() override;
  QZ_Running* GetRunning() override { return &running; }
  QZ_MultiVarObj* GetTable() override { return table.get(); }
  virtual bool Is3D() const = 0;
  // The friction model, null without a model.
  virtual QZ_Fault0_3X* Friction() = 0;
  virtual int FaultStep() = 0;
  virtual void FaultUpdateDisplays(bool rescale) = 0;
  virtual int FaultWriteSeries(int mode) = 0;
  virtual void FaultSetUpPorePressure() {}
  virtual int FaultVariableCount() = 0;
  // The 2-D variables (null in the 3-D document, whose variables are grids).
  virtual QZ_Var1D* FaultVariable(int i) = 0;
  // Any document's variable i (null outside 0 .. count - 1) and its list label.
  virtual QZ_Var0D* FaultVar0D(int i) = 0;
  virtual std::string FaultVariableLabel(int i) = 0;
  // The palette of the colour strips and maps (null without a model object).
  virtual QZ_Pal1C* FaultPalette() = 0;
  // Why the last open or save could not read the model (empty otherwise).
  const std::string& ModelMessage() const { return modelMessage_; }

  QZ_Running running;
  // The default "Crust" rock and fluids, handed to every friction model.
  QZ_RockFluidSet rockFluid;
  std::unique_ptr<QZ_MultiVarObj> table;

protected:
  std::string modelMessage_;
};

class CFlt2D_Doc : public CFltDocBase {
public:
  CFlt2D_Doc();
  ~CFlt2D_Doc() override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  bool Is3D() const override { return false; }
  QZ_Fault0_3X* Friction() override;
  int FaultStep() override;
  void FaultUpdateDisplays(bool rescale) override;
  int FaultWriteSeries(int mode) override;
  void FaultSetUpPorePressure() override;
  int FaultVariableCount() override;
  QZ_Var1D* FaultVariable(int i) override;
  QZ_Var0D* FaultVar0D(int i) override;
  std::string FaultVariableLabel(int i) override;
  QZ_Pal1C* FaultPalette() override;

  std::unique_ptr<QZ_Fault2D> fault;
};

class CFlt3D_Doc : public CFltDocBase {
public:
  CFlt3D_Doc();
  ~CFlt3D_Doc() override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  QZ_Running* GetRunning() override;
  bool Is3D() const override { return true; }
  QZ_Fault0_3X* Friction() override;
  int FaultStep() override;
  void FaultUpdateDisplays(bool rescale) override;
  int FaultWriteSeries(int mode) override;
  int FaultVariableCount() override;
  QZ_Var1D* FaultVariable(int i) override;
  QZ_Var0D* FaultVar0D(int i) override;
  std::string FaultVariableLabel(int i) override;
  QZ_Pal1C* FaultPalette() override;

  std::unique_ptr<QZ_Fault3D> fault;
};

// The run-control sheet of the "Simulate" page (both document types).
class CFlt2D_GridFaulting : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CFlt2D_GridFaulting(QWidget* parent = nullptr);
  ~CFlt2D_GridFaulting() override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;
  void OnCellEdited(int col, long row, const char* text) override;
  // A text the user typed reaches the model through OnCellEdited.
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  virtual void BuildSheets();
  virtual void BuildRunningPage();
  virtual void BuildOutputPage();
  virtual void OnRunningCellEdited(int col, long row, const char* text);
  virtual void OnOutputCellEdited(int col, long row, const char* text);
  virtual int OnRunningNotify(long id, int col, long row, long msg, intptr_t param);
  virtual int OnOutputNotify(long id, int col, long row, long msg, intptr_t param);
  void RefreshCells();
  void ApplyRunningPage();
  void ApplyOutputPage(int hint);
  // The history window of rows 13 to 16 into the run settings; false (and
  // the settings kept, the status bar saying why) when a cell holds no number.
  bool ReadHistoryWindow();
  // "Span(.x2)": the coarsest unit in which the window's end passes its
  // origin doubles its span.
  static void SpanDouble(const int origin[4], int end[4]);
  // "min(Lc).." in m: G x 2/pi x Dc / ((b - a) N); infinite unless b > a.
  static double CriticalNucleationLength(double G, double a, double b, double Dc, double N);
  // One step of the run: 1 go on, -1 stop. With stepped given, the model's
  // step was taken already (off the window's thread) and gave that code.
  int Step(int advance, const int* stepped = nullptr);
  // One timer step of a run: while the run's first steps are due, one of
  // them (it neither ends the run nor looks for an event; the " Output"
  // page's settings are taken after the last), else Step(1).
  int RunStep(const int* stepped = nullptr);
  // The first steps of the started run still to take (the timer takes them).
  int FirstSteps() const { return firstSteps_; }
  // Pauses the run ("Pause...", the status bar's Stop).
  void Stop();
  // The run follows a found event to its end (FollowEvent).
  bool Following() const { return following_; }
  // The model's steps of the event being followed, off the window's thread:
  // 0 once followed, else the failing step's code.
  int FollowSteps();
  // Whether the last step took long enough to go off the window's thread.
  bool SlowSteps() const { return slowSteps_; }
  void SetSlowSteps(bool slow) { slowSteps_ = slow; }

  // Tests press cells through these.
  int Click(int col, long row) { return OnCellTypeNotify(0, col, row, 3, 0); }
  int Check(int col, long row, int state);
  int Select(int col, long row, const std::string& text);

  CFltFrameBase* Frame() const;
  CFltDocBase* Doc() const;
  QZ_Fault0_3X* Friction() const;
  QZ_Running* Running() const;

  QZ_Range* sweepRange = nullptr;

protected:
  bool Is3D() const;
  void EndOfRun();
  void RunPlain();
  void MonteCarloInit();
  void AutoRun(long row);
  void SetSweepValue(int units, int k);
  void SetStatus(const std::string& text);
  // The steps that follow a found event to its end, over as many timer ticks
  // as they take (each tick holds the window's thread about 40 ms): 1 go on,
  // -1 stop.
  int FollowEvent(int page, const int* followed = nullptr);
  int sweepUnits_ = 0;
  // A started run's first three steps go through the run's timer as its
  // later steps do (off the window's thread when they take long).
  static constexpr int kFirstSteps = 3;
  int firstSteps_ = 0;
  bool following_ = false, slowSteps_ = false;
};

class CFlt3D_GridFaulting : public CFlt2D_GridFaulting {
  Q_OBJECT
public:
  using CFlt2D_GridFaulting::CFlt2D_GridFaulting;
};

// The drawing pages: page views of the faulting documents. Views that add
// to their picture during a run (the trajectory, the history traces) keep
// it and draw only the new part onto it.
class CFltDrawView : public QZ_View {
  Q_OBJECT
public:
  explicit CFltDrawView(unsigned hintCode);
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void OnDraw(platform::DC& dc) override;
  // The picture the screen shows (null when the view draws afresh).
  const QImage& Picture() const { return picture_; }
  platform::POINT ViewportToPage(QPoint p) const;
  // Page units per metre of the last drawing.
  double scaleX = 0, scaleY = 0;
  int PlotWidth() const { return plotW_; }
  int PlotHeight() const { return plotH_; }
  // Rebuilds the kept picture; AddToPicture draws the increment onto it.
  void FullPicture();
  void AddToPicture();
  // The right-button menu of the page point p (the user's commands).
  void FillContextMenu(QMenu& menu, platform::POINT p);

protected:
  CFltDocBase* FltDoc() const;
  CFltFrameBase* FltFrame() const;
  // A non-zero hint reaches the view when it shares a bit with its code
  // (bit 0x1000 marks a run's incremental refresh).
  bool Takes(long hint) const;
  // While a step works on the model off the window's thread the view's
  // commands are refused (the status bar says why) and it keeps its picture.
  bool Busy(bool tell) const;
  void DropPicture() { picture_ = QImage(); }
  virtual void FillMenu(QMenu&, platform::POINT) {}
  // The title of the page-size property sheet ("" for the plain one).
  virtual const char* PropertyTitle() const { return ""; }
  void AddCommonItems(QMenu& menu);
  void PageProperty(const char* title);
  void contextMenuEvent(QContextMenuEvent* e) override;
  int plotW_ = 10000, plotH_ = 10000;
  bool incremental_ = false;
  QImage picture_;
};

class CFlt2D_UpView : public CFltDrawView {
  Q_OBJECT
public:
  CFlt2D_UpView();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  void SaveVariable();
  // The trajectory's last drawn time, shared by every 2-D upper view.
  static double LastDrawnTime() { return lastDrawnTime_; }

protected:
  void FillMenu(QMenu& menu, platform::POINT p) override;

private:
  void SizeForMode();
  void DrawTrajectory(platform::DC& dc, QZ_Fault2D_3X& m, QZ_Running& r, QZ_Var1D* first,
                      QZ_Var1D* second);
  static double lastDrawnTime_;
  static bool lastDrawnSet_;
};

class CFlt2D_ProfView : public CFltDrawView {
  Q_OBJECT
public:
  CFlt2D_ProfView();
  void DrawContent(platform::DC& dc) override;

protected:
  const char* PropertyTitle() const override { return "Profile"; }
};

// The 3-D document's profile page is an empty page (it still prints and
// exports).
class CFlt3D_ProfView : public CFltDrawView {
  Q_OBJECT
public:
  CFlt3D_ProfView();

protected:
  const char* PropertyTitle() const override { return "Profile"; }
};

class CFlt3D_UpView : public CFltDrawView {
  Q_OBJECT
public:
  CFlt3D_UpView();
  ~CFlt3D_UpView() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  // A left click at page point p: 1 when it fell on a cell of the first map
  // (the grid's selected cell then), 0 otherwise.
  int PickCell(platform::POINT p);
  // 0..3 a scheme, 5 reverses.
  void PaletteCommand(int scheme);
  void SaveLayer();
  // The outside LEM viewer: the program from the settings (asked for when
  // missing), started with the LEM file, "-30" and "60" as arguments.
  bool OpenLemViewer();
  static std::string LemViewerPath(bool ask);
  int AutoSave();
  std::unique_ptr<QZ_ColorRank> colorRank;

protected:
  void FillMenu(QMenu& menu, platform::POINT p) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  bool MapScale(double* s, int* w, int* h) const;
};

// The history of the recorded cells (both documents; the twins below).
class CFltHistView : public CFltDrawView {
  Q_OBJECT
public:
  explicit CFltHistView(bool is3D);
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  // The recorded cell at page height y, -1 below the last one.
  int CellAt(int pageY) const;
  // A left-button release after a press at `down` (seconds): a click picks
  // the cell, a drag zooms the window.
  void ReleaseAt(double down, double up, int cell);
  static void ZoomWindow(double down, double up, int origin[4], int end[4]);
  // The status bar's read-out of a time under the mouse (seconds).
  static std::string TimeText(double seconds);
  bool LoadSolution(const std::string& path);
  int CellY(const QZ_Fault0_3X& m, int i) const;

  int lineSpacing = 500;
  double windowStart = 0, windowEnd = 0, timeScale = 0;
  float cellScale = 0;
  double mouseTime = 0, downTime = 0, upTime = 0;
  int hoverCell = -1;
  double lastDrawnTime = 0;

protected:
  QZ_Fault0_3X* Model() const;
  double CellPosition(const QZ_Fault0_3X& m, int i) const;
  void FillMenu(QMenu& menu, platform::POINT p) override;
  const char* PropertyTitle() const override { return "History"; }
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  bool is3D_;
  QZ_FaultHistoryRecord reference_;
  bool haveReference_ = false;
  size_t drawnSize_ = 0;
  double drawnFront_ = 0;
};

class CFlt2D_HistView : public CFltHistView {
  Q_OBJECT
public:
  CFlt2D_HistView() : CFltHistView(false) {}
};

class CFlt3D_HistView : public CFltHistView {
  Q_OBJECT
public:
  CFlt3D_HistView() : CFltHistView(true) {}
};

class CFlt2D_GridFaultingView : public QZ_GridHostView {
  Q_OBJECT
public:
  CFlt2D_GridFaultingView();
  explicit CFlt2D_GridFaultingView(CFlt2D_GridFaulting* sheet);
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
  CFlt2D_GridFaulting* FaultSheet() const;
};

class CFltFrameBase : public QZ_Frame {
  Q_OBJECT
public:
  CFltFrameBase(bool is3D, QWidget* parent = nullptr);
  ~CFltFrameBase() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  platform::WebView* GetHtmlPane(int activate) override;
  CFlt2D_GridFaulting* GetSheet(int activate);
  CFlt2D_GridFaultingView* GetSimulateView(int activate);
  CFltDrawView* GetUpView(int activate);
  CFltDrawView* GetHistoryView(int activate);
  platform::View* GetActiveLowerPage();
  void StartRunTimer();
  void StopRunTimer();
  int TimerId() const { return timerId_; }
  // One timer message of the run (tests call it to run a tick at once).
  // Steps that take long (an event of the 3-D model) go off the window's
  // thread one at a time, the panes keeping their picture meanwhile.
  void OnRunTimer();
  bool Stepping() const { return stepping_; }
  QTabWidget* Pane(int i) const { return panes_[i]; }

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  void OnProperty();
  void OnSaveGreenFunctions();
  void StepOffThread(CFlt2D_GridFaulting* sheet);
  void HoldPanes(bool hold);
  bool is3D_;
  bool stepping_ = false;
  int timerId_ = 0;
  QTimer* timer_ = nullptr;
  QTabWidget* panes_[3] = {};
  CGridViewData* data_ = nullptr;
  CGraphView* graph_ = nullptr;
  platform::WebView* hints_ = nullptr;
  CFlt2D_GridFaultingView* simulate_ = nullptr;
  CFltDrawView* up_ = nullptr;
  CFltDrawView* profile_ = nullptr;
  CFltDrawView* history_ = nullptr;
};

class CFlt2D_Frame : public CFltFrameBase {
  Q_OBJECT
public:
  explicit CFlt2D_Frame(QWidget* parent = nullptr) : CFltFrameBase(false, parent) {}
};

class CFlt3D_Frame : public CFltFrameBase {
  Q_OBJECT
public:
  explicit CFlt3D_Frame(QWidget* parent = nullptr) : CFltFrameBase(true, parent) {}
};
