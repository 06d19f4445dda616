#pragma once
// The simulator module in Lunavex: its frame (the formation-model frame with
// the pages TPin, TPout, Function, TP_Elms and Hist), the sheets that change
// the running model, drive the run one step per 100 ms timer tick and list
// the library's elements and connections, and the monitoring history view.
#include <string>

#include "app/GeoModelFrame.h"
#include "app/GridFit.h"
#include "app/GridHostView.h"
#include "app/QZ_View.h"

class CFenrikDoc;
class QZ_ToughP;
class QTimer;
class TP_GridOut;
class TP_HistView;

class TP_Frame : public QZ_GeoModelFrame {
  Q_OBJECT
public:
  enum : int { ID_TP_REDRAW = 22790 };
  explicit TP_Frame(QWidget* parent = nullptr);
  bool OnCreateClient(platform::CreateContext& ctx) override;
  CFenrikDoc* GetFenrikDoc();
  QZ_ToughP* GetToughP();
  TP_GridOut* GetRunSheet(int activate = 0);
  TP_HistView* GetHistView(int activate = 0);
  class TP_GridElement* GetElementSheet(int activate = 0);
  class TP_GridIn* GetInputSheet(int activate = 0);
  // Fills the data and graph panes with the document's table.
  void ShowDocTable();
  int spare = 0;

private:
  QWidget* FindPage(int container, const char* title, int activate);
};

// Common base of the simulator sheets: finds the frame and the coupling.
class TP_SheetBase : public QZ_GridFit {
  Q_OBJECT
public:
  using QZ_GridFit::QZ_GridFit;
  TP_Frame* Frame() const;
  QZ_ToughP* ToughP() const;
  CFenrikDoc* Doc() const;
  int Click(int col, long row) { return OnCellTypeNotify(0, col, row, 3, 0); }
  int Check(int col, long row, int state) {
    SetCheckCell(col, row, QuickGetText(col, row).c_str(), state);
    return OnCellTypeNotify(0, col, row, 53, 0);
  }
  int Select(int col, long row, const std::string& text) {
    QuickSetText(col, row, text);
    return OnCellTypeNotify(0, col, row, 101, 0);
  }
  virtual void BuildPages() {}
};

class TP_GridIn : public TP_SheetBase {
  Q_OBJECT
public:
  using TP_SheetBase::TP_SheetBase;
  void BuildPages() override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;
};

class TP_GridFun : public TP_SheetBase {
  Q_OBJECT
public:
  using TP_SheetBase::TP_SheetBase;
  void BuildPages() override;
  void OnCellEdited(int col, long row, const char* text) override;
  void ShowHelp(int col, long row) override;
};

class TP_GridOut : public TP_SheetBase {
  Q_OBJECT
public:
  explicit TP_GridOut(QWidget* parent = nullptr);
  ~TP_GridOut() override;
  void BuildPages() override;
  void BuildRunPageFrame();
  void BuildPostPage();
  void RunControl();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void OnCellEdited(int col, long row, const char* text) override;
  void ShowHelp(int col, long row) override;
  bool OnMenuStart(int col, long row, int section) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  void StartRun();
  void StopRun();
  bool IsRunning() const { return timerId_ != 0; }
  // One tick of the run: 1 go on, -1 stopped.
  int OnRunTimer();
  void ApplyTimeAxis(long hint);
  std::string pictureFolder;

private:
  void OnTimerTick();
  void OnRunPageCell(int col, long row, long msg);
  void OnPostPageCell(int col, long row, long msg);
  QTimer* timer_ = nullptr;
  int timerId_ = 0;
};

// The element and connection lists of the library.
class TP_GridElement : public platform::Grid {
  Q_OBJECT
public:
  explicit TP_GridElement(QWidget* parent = nullptr);
  CFenrikDoc* Doc() const;
  void SetupTabs();
  void FillElementPage();
  void FillConnectionPage();
  void Refresh();
  void OnMenuCommand(int col, long row, int section, int item) override;
  bool OnMenuStart(int col, long row, int section) override;
};

class TP_GridViewIn : public QZ_GridHostView {
  Q_OBJECT
public:
  TP_GridViewIn();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
};
class TP_GridViewOut : public QZ_GridHostView {
  Q_OBJECT
public:
  TP_GridViewOut();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
};
class TP_GridViewFun : public QZ_GridHostView {
  Q_OBJECT
public:
  TP_GridViewFun();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
};
class TP_GridViewElement : public QZ_GridHostView {
  Q_OBJECT
public:
  TP_GridViewElement();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override;
};

class TP_HistView : public QZ_View {
  Q_OBJECT
public:
  enum : int {
    ID_LINE_1MM = 33138,
    ID_LINE_3MM = 33158,
    ID_LINE_05MM = 33128,
    ID_LINE_10MM = 33148,
    ID_SAVE_ALL = 33068,
    ID_SAVE_SHOWN = 33078,
    ID_LOAD = 32714,
    ID_EXPORT = 32731
  };
  static constexpr int L = 2000, T = -3000, W = 14000, H = 12000;
  TP_HistView();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  void DrawProfilePanel(platform::DC& dc, int x, int y, int w, int h);
  // The commands of the "&History" menu (tests call them directly).
  bool SaveSnapshots(bool shownWindowOnly);
  bool LoadSnapshots();
  void SetLineSpace(int spacing);
  int LineSpace() const { return lineSpace_; }
  // Picks the observation point under drawing height y (clamped to the points).
  int PickObservationPoint(int y) const;
  double lastT0 = 0, lastT1 = 1;
  // The time of the last snapshot this view drew (years).
  double lastDrawn = -1;

  // The mouse in drawing coordinates (0.01 mm, y up): the time under the
  // cursor; a press and release less than 100 s apart pick the observation
  // point, a longer drag zooms the time window to it.
  void MouseMove(int x, int y);
  void MousePress(int x, int y);
  void MouseRelease(int x, int y);
  double cursorTime = 0, pressTime = 0, releaseTime = 0;  // seconds
  int cursorPoint = 0;

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  platform::POINT ToPage(const QPoint& p) const;
  int lineSpace_ = 500;
  double sy_ = 1, sx_ = 1;
};
