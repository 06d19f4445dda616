#pragma once
// The CT frame of Lunavex: the "3D Matrix" option sheet, the slice and
// OpenGL views ("2D"/"3D"), the profile and data panes ("Prof"/"Data") and the
// graph pane, and the sheet and 3-D view themselves.
#include "app/GridFit.h"
#include "app/GridHostView.h"
#include "app/QZ_Frame.h"
#include "app/QZ_glView.h"

class QSplitter;
class QTabWidget;
class CDPCTimgDoc;

class CDPCT_Grid : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CDPCT_Grid(QWidget* parent = nullptr);
  void BuildPage();
  void OnCellEdited(int col, long row, const char* text) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  static void DrawSpectrumCallback(void* doc, platform::DC& dc, int xMargin, int yMargin,
                                   int width, int height);
  static void DrawWaveletCallback(void* doc, platform::DC& dc, int xMargin, int yMargin,
                                  int width, int height);
  CDPCTimgDoc* Doc() const;
  QZ_Frame* Frame() const;
  // The row commands (tests press them directly).
  void Press(int col, long row);

private:
  void Update(long hint);
  void ShowSpectrum();
  void ShowWavelet();
};

// The sheet's host pane: builds the page on the first update.
class CDPCT_GridView : public QZ_GridHostView {
  Q_OBJECT
public:
  CDPCT_GridView();
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  CDPCT_Grid* Sheet() const;

private:
  bool built_ = false;
};

enum : int { ID_CT_SPIN = 8506, ID_CT_ROTATION_AVI = 32841, ID_CT_SNAPSHOT_BMP = 32831 };

class CGLview : public QZ_glView {
  Q_OBJECT
public:
  CGLview();
  int InitGL() override;
  void DrawScene(int step) override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void OnTimer(int id) override;
  virtual bool BuildScene();
  CDPCTimgDoc* GetDoc() const;
  bool IsSpinning() const { return spin_; }
  void ToggleSpin();

private:
  void SetBoxFromVolume();
  bool spin_ = false;
};

class CDPCTimgFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CDPCTimgFrame(QWidget* parent = nullptr);
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_glView* Get3DPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  // The containers: 0 "2D"/"3D", 1 "Prof"/"Data", 2 "Graph".
  QTabWidget* Tabs(int which) const { return which >= 0 && which < 3 ? tabs_[which] : nullptr; }
  CDPCT_GridView* SheetPane() const { return sheet_; }

private:
  QWidget* Page(int container, int index, int activate) const;
  QSplitter* outer_ = nullptr;
  QSplitter* nested_ = nullptr;
  QTabWidget* tabs_[3] = {};
  CDPCT_GridView* sheet_ = nullptr;
};
