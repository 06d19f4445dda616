/*
 * Shows an earthquake series as a plot on a scrolling page. The constructor registers one paint
 * function with QZ_PSdata, and DrawContent hands the page to the series with the current plot
 * kind. SetDrawMode changes the kind and page size, while OnUpdate only refits the scroll width
 * and redraws. The series is held weakly, so each of these locks it first and does nothing more
 * when it is gone.
 */
#include "app/TPSView.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "platform/DC.h"
#include "platform/ui/ChildFrame.h"
#include "seismicity/Fract4D.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"
#include "app/SpaceTimeView.h"

namespace {
// The pictures of the series the pane's painter draws: the plot dispatcher
// of the space-time pane on the page's device rectangle.
int TpsViewPaintPlot(platform::DC& dc, QZ_PSdata& s, int kind, int x0, int y0, int w, int h) {
  // The correlation draws on the pane's own logical units.
  if (kind == kPlotCorrelation4D) {
    // Both sides give up 5000 units but keep at least 2000: a width of 15000 leaves 10000 for the
    // grid, a width of 6000 leaves 2000.
    QZ_Fract_4D* f = s.GetFract4D();
    if (!f || !f->HasNGrid()) return 0;
    // Room right of the grid for the palette bar and the series' axes,
    // below it for the summary line.
    f->Draw(dc, x0, y0, std::max(2000, w - 5000), std::max(2000, h - 5000), 0, f->plotChoice);
    return f->n;
  }
  QPainter* p = dc.Painter();
  if (!p) return 0;
  // Logical y falls down the page, so the bottom edge is y0 - h: from -1000 with a height of 10000
  // it is -11000. Taking the minimum and maximum of the two corners keeps the box upright
  // whichever way the device axes run.
  const platform::POINT a = dc.LPtoDP({x0, y0}), b = dc.LPtoDP({x0 + w, y0 - h});
  const QRectF box(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                   QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
  if (box.width() < 2 || box.height() < 2) return -1;
  p->save();
  QFont f(QString::fromStdString(QZ_View::SharedFont().face));
  const double dpi = std::max(1.0, double(p->device() ? p->device()->logicalDpiY() : 96));
  // The text keeps its size across devices: 12 pixels at 96 dpi, 75 at 600 dpi, and never under 6.
  f.setPixelSize(std::max(6, int(12 * dpi / 96)));
  p->setFont(f);
  const int drawn = QZ_DrawPlot(*p, s, kind, box);
  p->restore();
  return drawn;
}
}  // namespace

CTPSView::CTPSView(QWidget* parent) : QZ_View(parent) {
  // The painter belongs to the class, not to one series, so each new pane sets the same function
  // again.
  QZ_PSdata::SetPlotPainter(&TpsViewPaintPlot);
  m_xMargin = 2000;
  m_yMargin = -1000;
  OnCommand(kCmdFont, [this] { ChooseFont(); });
  OnCommand(kCmdFontShort, [this] { ChooseFont(); });
  OnCommand(kCmdTextFont, [this] { ChooseFont(); });
  for (int id : {int(kCmdCopyDib), int(kCmdCopyDibMenu)}) OnCommand(id, [this] { CopyAsDib(); });
  for (int id : {int(kCmdCopyEmf), int(kCmdCopyEmfMenu)}) OnCommand(id, [this] { CopyAsEmf(); });
  OnCommand(kCmdSavePicture, [this] { SaveToGraphicFile(""); });
}

CTPSView::~CTPSView() = default;

void CTPSView::SetSeries(const std::shared_ptr<QZ_PSdata>& series) { series_ = series; }

void CTPSView::SetScrollWidth(int width) {
  const platform::SIZE s{std::max(1, width), 32000};
  // Scroll sizes are set again only when they differ or none exist yet, so repeated updates leave
  // the scrolling alone.
  if (!HasScrollSizes() || s.cx != m_scrollSize.cx || s.cy != m_scrollSize.cy) SetScrollSizes(s);
}

void CTPSView::OnInitialUpdate() {
  OnUpdate(nullptr, 0, nullptr);
  // OnUpdate returns early without a series; this call still gives the empty pane a scroll range.
  SetScrollWidth(m_xMargin + m_pageSize.cx + 6000);
}

void CTPSView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & 0x20)) return;
  const std::shared_ptr<QZ_PSdata> s = series_.lock();
  if (!s) return;
  SetScrollWidth(m_xMargin + s->options.pageSize.cx + 6000);
  RebuildCache();
  viewport()->update();
}

void CTPSView::SetDrawMode(int kind) {
  const std::shared_ptr<QZ_PSdata> s = series_.lock();
  if (!s) return;
  m_pageSize = {s->options.pageSize.cx, s->options.pageSize.cy};
  SetScrollWidth(m_xMargin + s->options.plotSize.cx + 6000);
  // The kind must be stored before the redraw below, because DrawContent reads it.
  plotKind_ = kind;
  RebuildCache();
  viewport()->update();
}

void CTPSView::DrawContent(platform::DC& dc) {
  // Reset first, so that an expired series leaves -1 and not the count of the previous drawing.
  drawn_ = -1;
  const std::shared_ptr<QZ_PSdata> s = series_.lock();
  if (!s) return;
  s->DrawPlot(dc, m_xMargin, m_yMargin, plotKind_, &drawn_);
}

// The pane's menu "Dalmet"; its commands go through the pane's command
// table, so that the frame's and the main window's routing reach the same
// handlers.
void CTPSView::contextMenuEvent(QContextMenuEvent* e) {
  if (platform::MdiChildFrame* frame = GetParentFrame()) frame->setFocus();
  QMenu menu(QStringLiteral("Dalmet"), this);
  const std::pair<const char*, int> items[] = {{"Text Font...", kCmdTextFont},
                                               {"Property", kCmdProperty},
                                               {nullptr, 0},
                                               {"Copy graph as DIB", kCmdCopyDibMenu},
                                               {"Copy graph as EMF", kCmdCopyEmfMenu},
                                               {nullptr, 0},
                                               {"&Save as BMP/WMF/EMF file", kCmdSavePicture},
                                               {"&Print...\tCtrl+P", platform::ID_FILE_PRINT}};
  for (auto [text, id] : items) {
    if (!text) {
      menu.addSeparator();
      continue;
    }
    QAction* act = menu.addAction(QString::fromUtf8(text));
    act->setData(id);
    act->setEnabled(id != kCmdProperty);
  }
  // Closing the menu without a choice gives null, and no command is sent.
  if (QAction* chosen = menu.exec(e->globalPos())) OnCmdMsg(chosen->data().toInt());
}
