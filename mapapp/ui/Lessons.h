#pragma once
// The lessons document ("Lessens of statistics"): a sheet that makes a
// random series of one of six kinds, its trace and its power spectral
// density into the document's table, shown in the "Sheet" pane and the
// "X-Ys graph". Nothing is read from or written to a file.
#include <memory>

#include "app/GridFit.h"
#include "app/GridHostView.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"

class QZ_MultiVarObj;
class QTabWidget;
class QSplitter;
class CGridViewData;
class CGraphView;

class CVyrDoc : public QZ_Doc {
public:
  CVyrDoc();
  ~CVyrDoc() override;
  bool OnOpenDocument(const std::string& path) override;
  QZ_MultiVarObj* GetTable() override { return table_.get(); }

private:
  std::unique_ptr<QZ_MultiVarObj> table_;
};

class CVyrGrid : public QZ_GridFit {
  Q_OBJECT
public:
  using QZ_GridFit::QZ_GridFit;
  void Setup();
  void BuildRows();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void OnLClicked(int col, long row, bool pressed) override;
  void OnCellEdited(int, long, const char*) override {}
  void ShowHelp(int col, long row) override;
  // Row 2 makes the series, 3 the trace, 4 the density (the button released).
  int RunStep(long row);
  QZ_Frame* Frame() const;
};

class CVyrGridView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CVyrGridView(QWidget* parent = nullptr);
  CVyrGrid* Grid() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
};

class CVyrFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CVyrFrame(QWidget* parent = nullptr);
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  platform::WebView* GetHtmlPane(int activate) override;
  CVyrGridView* SheetView() const { return grid_; }
  CGridViewData* DataPane() const { return data_; }
  QTabWidget* Tabs(int i) const { return tabs_[i]; }

private:
  QSplitter* split_[2] = {};
  QTabWidget* tabs_[3] = {};
  CVyrGridView* grid_ = nullptr;
  CGridViewData* data_ = nullptr;
  platform::WebView* html_ = nullptr;
  CGraphView* graph_ = nullptr;
};
