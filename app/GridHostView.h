#pragma once
// Views that host a sheet: the sheet fills the pane, the framework's updates
// reach it, and printing prints the sheet page by page as the grid lays it
// out at the printer's page size.
#include <QWidget>

#include "platform/ui/View.h"

class QPainter;
class QPrinter;
class QZ_GridData;
class QZ_MultiVarObj;
class CGraphView;
namespace platform {
class Grid;
}

class QZ_GridHostView : public QWidget, public platform::View {
  Q_OBJECT
public:
  // The view owns the sheet (created by the caller, handed over here).
  explicit QZ_GridHostView(platform::Grid* sheet, QWidget* parent = nullptr);
  ~QZ_GridHostView() override;
  QWidget* Widget() override { return this; }
  platform::Grid* Sheet() const { return sheet_; }

  static constexpr int kSheetControlId = 1234;
  static constexpr int ID_FILE_PRINT_DIRECT = 57608;
  static constexpr int ID_FILE_PRINT_PREVIEW = 57609;

  // Printing protocol: pages over the whole sheet at the page size in device
  // pixels; then one call per page; the printing flag is set in between.
  int OnBeginPrinting(int pageWidthPx, int pageHeightPx);
  void OnPrint(QPainter& painter, int page);
  void OnEndPrinting();
  bool IsPrinting() const { return printing_; }
  // Prints every page on a printer; false when nothing was printed.
  bool PrintAll(QPrinter& printer);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  void Print(bool ask);
  void Preview();
  platform::Grid* sheet_;
  bool printing_ = false;
  int currentPage_ = 0;
};

// The "Data" pane: a data sheet linked to a graph view.
class CGridViewData : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridViewData(QWidget* parent = nullptr);
  QZ_GridData* Data() const;
  void SetTable(QZ_MultiVarObj* table, CGraphView* graph);
};
