/*
 * Hosts one sheet in a widget and sends it to paper or to a preview. The print commands wired in
 * the constructor reach Print or Preview, and both end in PrintAll, which opens a painter, asks
 * the sheet for its page count, draws the pages in turn and closes the run. OnBeginPrinting must
 * come before OnPrint, which draws nothing while printing_ is off.
 */
#include "app/GridHostView.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include "app/GridData.h"
#include "platform/ui/Grid.h"

QZ_GridHostView::QZ_GridHostView(platform::Grid* sheet, QWidget* parent)
    : QWidget(parent), sheet_(sheet) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  // Qt parenting makes this widget delete the sheet, so no destructor code is needed.
  sheet_->setParent(this);
  sheet_->setObjectName(QString::number(kSheetControlId));
  lay->addWidget(sheet_);
  setFocusProxy(sheet_);
  OnCommand(platform::ID_FILE_PRINT, [this] { Print(true); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { Print(false); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { Preview(); });
}

QZ_GridHostView::~QZ_GridHostView() = default;

int QZ_GridHostView::OnBeginPrinting(int pageWidthPx, int pageHeightPx) {
  printing_ = true;
  currentPage_ = 0;
  return sheet_->PrintSetup(0, 0, sheet_->GetNumberCols() - 1, sheet_->GetNumberRows() - 1,
                            pageWidthPx, pageHeightPx);
}

void QZ_GridHostView::OnPrint(QPainter& painter, int page) {
  currentPage_ = page;
  if (printing_) sheet_->PrintPage(painter, page);
}

void QZ_GridHostView::OnEndPrinting() { printing_ = false; }

bool QZ_GridHostView::PrintAll(QPrinter& printer) {
  QPainter painter;
  // Leaving here comes before OnBeginPrinting, so printing_ is not left set.
  if (!painter.begin(&printer)) return false;
  // The sheet is laid out in screen pixels; scale them to the page.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  // At 1200 dpi the scale is 12.5, so a page 9600 device pixels wide is laid out as 768 sheet
  // pixels.
  const double scale = printer.resolution() / 96.0;
  painter.scale(scale, scale);
  int pages = OnBeginPrinting(int(page.width() / scale), int(page.height() / scale));
  for (int p = 1; p <= pages; ++p) {
    // The painter already starts on a first page; breaking before it would leave a blank sheet.
    if (p > 1) printer.newPage();
    OnPrint(painter, p);
  }
  OnEndPrinting();
  painter.end();
  return pages > 0;
}

void QZ_GridHostView::Print(bool ask) {
  QPrinter printer(QPrinter::HighResolution);
  if (ask) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  PrintAll(printer);
}

void QZ_GridHostView::Preview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, this);
  // The dialog can ask again when its settings change; each request lays out all pages anew.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* p) { PrintAll(*p); });
  dialog.exec();
}

void QZ_GridHostView::paintEvent(QPaintEvent*) {
  // The sheet covers the client area; what shows around it is white.
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}

CGridViewData::CGridViewData(QWidget* parent) : QZ_GridHostView(new QZ_GridData, parent) {
  Data()->CreateGrid();
}

// The cast is unchecked and holds because the constructor hosts a QZ_GridData.
QZ_GridData* CGridViewData::Data() const { return static_cast<QZ_GridData*>(Sheet()); }

void CGridViewData::SetTable(QZ_MultiVarObj* table, CGraphView* graph) {
  Data()->SetTable(table, graph);
}
