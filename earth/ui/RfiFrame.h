#pragma once
// The receiver-function frame of Lunavex (*.inv projects): the document
// holding the inversion object, the frame's panes (waveforms, "OUT", "Wave",
// "X-Ys", " Html "; "STAs", "RFI", "DATA sheet"), the model-ensemble view and
// the two sheets. The search runs one iteration at a time off the window's
// thread; "Run..." chains them on a 100 ms timer until the maximum or Stop.
#include <QTabWidget>
#include <memory>
#include <string>

#include "app/GridFit.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_View.h"

class QZ_ReceiverFunct;
class QZ_MultiVarObj;
class CWaveView;
class CGraphView;
class CGridViewData;
class CRfiFrame;

// Update hints of the module.
enum : long {
  kRfiHintWaves = 0x4,
  kRfiHintOut = 0x8,
  kRfiHintGraph = 0x40,
  kRfiHintStations = 0x80,
  kRfiHintSheet = 0x100,
  kRfiHintOpened = 268,
};

class CLunaveDoc : public QZ_Doc {
public:
  CLunaveDoc();
  ~CLunaveDoc() override;
  bool OnOpenDocument(const std::string& path) override;
  QZ_MultiVarObj* GetTable() override { return table.get(); }
  QZ_ReceiverFunct* RF() const { return receiverFunct.get(); }
  // True while an iteration works on the object off the window's thread.
  bool busy = false;

  std::unique_ptr<QZ_ReceiverFunct> receiverFunct;
  std::unique_ptr<QZ_MultiVarObj> table;
};

class CRFIview : public QZ_View {
  Q_OBJECT
public:
  explicit CRFIview(QWidget* parent = nullptr);
  // The picture is kept (and fitted to the pane) from the first update on.
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
};

class CGridRFI : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CGridRFI(CRfiFrame* frame, QWidget* parent = nullptr);
  ~CGridRFI() override;
  void BuildSheet();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  // The commands of the sheet (tests drive them by cell).
  void Command(int col, long row);
  void ChoosePalette(const std::string& text);
  // One iteration off the window's thread; then() runs on the window's thread.
  void StepOnce(bool fromTimer);
  bool Running() const { return timer_ != 0; }
  void StopRun();
  // Rows 32, 33, 35 and 42, added at the sheet's first initialisation (each
  // sheet has its own: a project opened later gets them too).
  bool runRowsAdded = false;

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  CLunaveDoc* Doc() const;
  QZ_ReceiverFunct* RF() const;
  void FillModelRows(const float* model);
  void BestModelRefresh();
  void ShowTable();
  void AfterIteration(int result, bool fromTimer);
  CRfiFrame* frame_;
  int timer_ = 0;
  bool stepping_ = false;
};

class CGridStation : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CGridStation(CRfiFrame* frame, QWidget* parent = nullptr);
  void BuildSheet();
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnSH_LClicked(int col, long row, bool pressed) override;
  long currentRow = -1;

private:
  CRfiFrame* frame_;
};

class CRfiFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CRfiFrame(QWidget* parent = nullptr);
  ~CRfiFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  // Whether the document table holds the last H-K grid: its graph then
  // marks the least misfit at its (H, kappa) with the numbers beside.
  void SetHKGridShown(bool shown) { hkShown_ = shown; }
  bool HKGridShown() const { return hkShown_; }
  CLunaveDoc* RfiDoc();
  CGridRFI* Sheet() const { return sheet_; }
  CGridStation* Stations() const { return stations_; }
  CRFIview* Out() const { return out_; }
  QTabWidget* Left() const { return left_; }
  QTabWidget* Right() const { return right_; }

private:
  QTabWidget *left_ = nullptr, *right_ = nullptr;
  CWaveView *waves_ = nullptr, *waveTab_ = nullptr;
  CRFIview* out_ = nullptr;
  CGraphView* graph_ = nullptr;
  CGridViewData* data_ = nullptr;
  CGridRFI* sheet_ = nullptr;
  CGridStation* stations_ = nullptr;
  bool hkShown_ = false;
};
