/*
 * Shows a fitted picture of the whole model and turns a click on it into a switch to the map
 * options and the 2-D page. OnInitialUpdate fixes the logical size from the model's page and
 * builds the cache; later updates only repaint. Mouse handling runs from press through move to
 * release, sharing pressed_ and last_, and the release calls OnClicked.
 */
#include "app/OverviewMapView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "maplayers/Mesh.h"
#include "platform/DC.h"

CMapOutView::CMapOutView(QWidget* parent, QZ_Doc* doc) : QZ_View(parent), doc_(doc) {
  OnCommand(ID_OUTVIEW_HINTS, [this] { OpenHints(); });
}

CMapOutView::~CMapOutView() = default;

// A document given to the constructor wins over the view's own. The result is null when the view
// has none or one of another type, and Model passes that null on.
QZ_Doc* CMapOutView::Doc() const {
  if (doc_) return doc_;
  return dynamic_cast<QZ_Doc*>(GetDocument());
}

QZ_Mesh* CMapOutView::Model() const {
  QZ_Doc* d = Doc();
  return d ? d->GetModel() : nullptr;
}

// Keeps the proportions: a page of 20000 by 10000 gives the factor 0.5 and the size 10000 by 5000.
// An empty page becomes a full square, which avoids dividing by zero.
platform::SIZE CMapOutView::FittedSize(int w, int h) {
  const int longer = std::max(w, h);
  if (longer <= 0) return {10000, 10000};
  const float f = 10000.0f / float(longer);
  return {int(float(w) * f), int(float(h) * f)};
}

void CMapOutView::OnInitialUpdate() {
  platform::View::OnInitialUpdate();
  platform::SIZE page{0, 0};
  if (QZ_Mesh* mesh = Model()) mesh->GetPageSize(&page);
  // The size has to be set before the cache is built, because DrawContent draws to m_scrollSize.
  SetScrollSizes(FittedSize(page.cx, page.cy));
  RebuildCache();
}

void CMapOutView::OnUpdate(platform::View*, long hint, void*) {
  // The picture stays that of the initial update; only a repaint.
  if (hint == 0 || (hint & 1)) {
    ++invalidations_;
    viewport()->update();
  }
}

void CMapOutView::DrawContent(platform::DC& dc) {
  if (QZ_Mesh* mesh = Model()) mesh->DrawOverview(dc, 0, 0, m_scrollSize.cx, m_scrollSize.cy);
}

// Pixels to 0.01 mm, 2540 to the inch, with y growing upwards. At 96 dpi, zoom 1 and no scrolling,
// pixel (96, 96) becomes (2540, -2540).
platform::POINT CMapOutView::ToLogical(QPoint p) const {
  const double fx = ScreenDpiX() / 2540.0 * Zoom(), fy = ScreenDpiY() / 2540.0 * Zoom();
  const double x = (p.x() + horizontalScrollBar()->value()) / fx;
  const double y = -(p.y() + verticalScrollBar()->value()) / fy;
  return {std::int32_t(std::lround(x)), std::int32_t(std::lround(y))};
}

void CMapOutView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    pressed_ = true;
    // The grab brings the release here even when the button is let go outside the view;
    // mouseReleaseEvent gives it back.
    grabMouse();
    last_ = ToLogical(e->position().toPoint());
  }
  QZ_View::mousePressEvent(e);
}

void CMapOutView::mouseMoveEvent(QMouseEvent* e) {
  if (pressed_ && e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
    const platform::POINT p = ToLogical(e->position().toPoint());
    if (!(p == last_)) last_ = p;
  }
  QZ_View::mouseMoveEvent(e);
}

void CMapOutView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && pressed_) {
    pressed_ = false;
    releaseMouse();
    OnClicked();
  }
  QZ_View::mouseReleaseEvent(e);
}

void CMapOutView::OnClicked() {
  if (auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame())) frame->ShowMapOptions(1);
  if (show2D_) show2D_();
}

void CMapOutView::focusInEvent(QFocusEvent* e) {
  QZ_View::focusInEvent(e);
  if (auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame())) frame->ShowMapOptions(0);
}

void CMapOutView::OpenHints() {
  if (auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame()))
    frame->OpenReference("Out_view.htm", 0);
}

void CMapOutView::contextMenuEvent(QContextMenuEvent* e) {
  if (auto* frame = GetParentFrame()) frame->setFocus();
  // The view scales of the "View" popup have no handlers: shown inactive.
  QMenu menu(this);
  const std::pair<int, const char*> items[] = {{32801, "2 : 1"}, {32802, "1 : 1"},
                                               {32804, "1 : 2"}, {32805, "1 : 3"},
                                               {32806, "1 : 4"}, {32807, "1 : 5"}};
  for (auto [id, text] : items) {
    QAction* a = menu.addAction(QString::fromUtf8(text));
    a->setData(id);
    a->setEnabled(false);
  }
  menu.exec(e->globalPos());
}
