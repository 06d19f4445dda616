/*
 * Shows the model's plan picture on a scrolled page and turns mouse events into positions,
 * recorded text, section ends and polygon points. The event handlers convert pixels to page
 * points, PositionAt turns these into map and geographic coordinates held in members, and the
 * button steps copy those members as press or release values. PositionAt must therefore run before
 * LeftButtonDownAt or LeftButtonUpAt. The page size is read again from the model on each refresh,
 * while the frame supplies the sections to draw and receives finished ones.
 */
#include "app/GeoModelView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/GeoModelFrame.h"
#include "app/LunaveApp.h"
#include "app/QZ_Doc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/Mesh.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"
#include "platform/ui/Document.h"

using platform::POINT;

namespace {
// Logical units per map unit at a map scale (values below 1 count as 1).
double PageFactor(int scale) { return 100000.0 / double(std::max(1, scale)); }

// The cursor of a mouse mode, by resource id in the application's table.
int CursorIdOfMode(int mode) {
  // MouseMoveAt looks these ids up in the application's cursor table, so an id without an entry
  // there leaves the cursor as it is.
  switch (mode) {
    case QZ_GeoModel2Dview::kModeRecord: return 8310;
    case QZ_GeoModel2Dview::kModeSection: return 114;
    case QZ_GeoModel2Dview::kModePolygon: return 8200;
    default: return 8190;
  }
}
}  // namespace

QZ_GeoModel2Dview::QZ_GeoModel2Dview(QWidget* parent) : QZ_View(parent) {
  setObjectName(QStringLiteral("2D"));
  m_hintMask = 4;
  m_xMargin = 1500;
  // Without tracking, Qt sends move events only while a button is held, and the position read-out
  // would stand still between clicks.
  viewport()->setMouseTracking(true);
  OnCommand(ID_SEND_LOLA, [this] {
    // Sends the last position stored by a mouse event, not the place where the menu was opened.
    if (QZ_Frame* f = GetFrame()) f->SetPickedPoint(QZ_Vector2D(m_lon, m_lat), 0.0);
  });
  OnCommand(ID_EXPORT_PICTURE, [this] { SaveToGraphicFile({}); });
  OnCommand(ID_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_COPY_EMF, [this] { CopyAsEmf(); });
  OnCommand(platform::ID_FILE_PRINT, [this] { Print(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { QuickPrint(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
}

QZ_GeoModel2Dview::~QZ_GeoModel2Dview() = default;

// Null without a document of type QZ_Doc, so callers test the result before use.
QZ_Mesh* QZ_GeoModel2Dview::GetModel() const {
  auto* doc = dynamic_cast<QZ_Doc*>(GetDocument());
  return doc ? doc->GetModel() : nullptr;
}

QZ_Frame* QZ_GeoModel2Dview::GetFrame() { return dynamic_cast<QZ_Frame*>(GetParentFrame()); }

void QZ_GeoModel2Dview::SetPageFromModel() {
  QZ_Mesh* m = GetModel();
  if (!m) return;
  platform::SIZE s{0, 0};
  m->GetPageSize(&s);
  // The extra width of 4500 units is 45 mm: 15 mm go to the left margin of 1500 and 30 mm remain
  // at the right.
  SetPageSize(s.cx + 4500, s.cy + 4000);
}

void QZ_GeoModel2Dview::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  SetPageFromModel();
  RebuildCache();
}

void QZ_GeoModel2Dview::OnUpdate(platform::View* sender, long hint, void* object) {
  QZ_View::OnUpdate(sender, hint, object);
  Refresh();
}

void QZ_GeoModel2Dview::Refresh() {
  // The page size comes first because a changed scale or domain also changes the page that the
  // base class then redraws.
  SetPageFromModel();
  QZ_View::Refresh();
}

void QZ_GeoModel2Dview::DrawContent(platform::DC& dc) {
  QZ_Mesh* m = GetModel();
  if (!m) return;
  m->DrawPlanView(dc, m_xMargin, m_yMargin);
  // The vertical sections of the model: their trace and one-letter name.
  QZ_GeoProj* proj = m->GetView()->projection;
  auto* frame = dynamic_cast<QZ_GeoModelFrame*>(GetFrame());
  if (!proj || !frame) return;
  const double k = PageFactor(m->GetView()->scale);
  // The pen is 30 page units wide, which is 0.3 mm on paper.
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 30, platform::RGB(255, 0, 0)));
  for (const QZ_GeoSection& s : frame->Sections()) {
    double a[2], b[2];
    // No domain corner is subtracted here, unlike in PagePointOfMap, because the offset form is
    // used as already relative to it.
    proj->ToMapXYOffset(s.lon0, s.lat0, a);
    proj->ToMapXYOffset(s.lon1, s.lat1, b);
    const int x0 = int(m_xMargin + k * a[0]), y0 = int(m_yMargin + k * a[1]);
    const int x1 = int(m_xMargin + k * b[0]), y1 = int(m_yMargin + k * b[1]);
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
    dc.TextOut(x0, y0, s.name);
    dc.TextOut(x1, y1, s.name + "'");
  }
}

bool QZ_GeoModel2Dview::PositionAt(POINT p, double& lon, double& lat, double& x, double& y) {
  QZ_Mesh* m = GetModel();
  if (!m || !m->GetView()->projection) return false;
  const QZ_MeshView& v = *m->GetView();
  const double k = PageFactor(v.scale);
  // Page position of map x = 0. With scale 1000000 k is 0.1; for xMin = 200000 and margin 1500
  // this gives -18500, so page x 2500 is map x (2500 + 18500) / 0.1 = 210000.
  const double ox = m_xMargin - v.domain.xMin * k;
  // The domain's upper edge yMax lies on the margin line and smaller y values lie below it, as
  // page y points up.
  const double oy = m_yMargin - v.domain.yMax * k;
  x = (p.x - ox) / k;
  y = (p.y - oy) / k;
  double ll[2];
  v.projection->ToLoLa(x, y, ll);
  lon = ll[0];
  lat = ll[1];
  return true;
}

POINT QZ_GeoModel2Dview::PagePointOfMap(double x, double y) {
  QZ_Mesh* m = GetModel();
  if (!m) return {};
  const QZ_MeshView& v = *m->GetView();
  const double k = PageFactor(v.scale);
  // Rounding to whole page units means that a trip through PositionAt returns the map position
  // only to within half a unit.
  return POINT{int(std::lround(m_xMargin + (x - v.domain.xMin) * k)),
               int(std::lround(m_yMargin + (y - v.domain.yMax) * k))};
}

POINT QZ_GeoModel2Dview::ViewportToPage(QPoint p) const {
  // Pixels per page unit: an inch holds 2540 units of 0.01 mm. At 96 dpi and zoom 1, pixel (96,
  // 96) of an unscrolled view becomes page point (2540, -2540).
  const double zx = ScreenDpiX() * Zoom() / 2540.0, zy = ScreenDpiY() * Zoom() / 2540.0;
  const double x = (p.x() + horizontalScrollBar()->value()) / zx;
  const double y = -(p.y() + verticalScrollBar()->value()) / zy;
  return POINT{int(std::lround(x)), int(std::lround(y))};
}

std::string QZ_GeoModel2Dview::PositionText(double lon, double lat, double x, double y) {
  return platform::StrFormat("(%11.7f, %10.7f)(%9.2f, %9.2f)", lon, lat, x, y);
}

std::string QZ_GeoModel2Dview::RecordLine(double lon, double lat) {
  // The wider field makes room for a sign: 120.1234567 takes 11 characters, -120.1234567 takes 12.
  // A zero coordinate also selects the wide form.
  const char* fmt = lon > 0 && lat > 0 ? "%11.7f\t%11.7f" : "%12.7f\t%11.7f";
  return platform::StrFormat(fmt, lon, lat) + "\r\n";
}

void QZ_GeoModel2Dview::MouseMoveAt(POINT p, bool leftHeld) {
  const bool drawing =
      m_mouseMode == kModeRecord || m_mouseMode == kModeSection || m_mouseMode == kModePolygon;
  if (leftHeld && drawing) {
    m_lastPoint = p;
    rubber_ = true;
    viewport()->update();
  }
  // Runs in every mode because the button steps read these members. When it returns false they
  // keep their previous values.
  PositionAt(p, m_lon, m_lat, m_x, m_y);
  std::string text;
  switch (m_mouseMode) {
    case kModeRecord: text = "Clicks to record coordinates"; break;
    case kModeSection: text = "Click and drag to define a section"; break;
    case kModePolygon: text = "Clicks to define a polygon"; break;
    default: text = PositionText(m_lon, m_lat, m_x, m_y); break;
  }
  // The layers' read-outs under the cursor (the unit of a geological map,
  // a grid's value), after the position.
  if (m_mouseMode == kModeNone)
    if (QZ_Mesh* m = GetModel(); m && m->GetView()->projection)
      for (const std::vector<QZ_Gmap*>* list : {&m->GetLayers(), &m->GetExtraLayers()})
        for (QZ_Gmap* layer : *list) {
          if (!layer || !layer->IsVisible()) continue;
          const std::string readOut = layer->ValueTextAt(m_lon, m_lat, m->GetView()->projection);
          if (!readOut.empty()) text += "  " + readOut;
        }
  if (CLunaveApp* app = TheLunaveApp()) {
    const int id = CursorIdOfMode(m_mouseMode);
    for (int i = 0; i < CLunaveApp::kCursorCount; ++i)
      if (app->CursorResourceId(i) == id) viewport()->setCursor(app->CursorTable(i));
  }
  if (QZ_Frame* f = GetFrame()) f->ShowStatusText(text, 0);
}

// Expects m_lon, m_lat, m_x and m_y to belong to p already; it copies them and does not compute
// them.
void QZ_GeoModel2Dview::LeftButtonDownAt(POINT p) {
  m_pressPoint = p;
  m_lastPoint = p;
  rubber_ = false;
  m_pressLon = m_lon;
  m_pressLat = m_lat;
  m_pressX = m_x;
  m_pressY = m_y;
  if (m_mouseMode == kModeRecord) {
    m_recordText += RecordLine(m_pressLon, m_pressLat);
  } else if (m_mouseMode == kModePolygon) {
    auto* doc = dynamic_cast<QZ_Doc*>(GetDocument());
    std::vector<QZ_Vector2D>* polygon = doc ? doc->GetPolygon() : nullptr;
    if (polygon) {
      // A click near the first corner closes the polygon once it has three points, and is not
      // added itself. With the first corner at (100, 30), a click at (100.0005, 30.0005) is about
      // 0.0007 away, below 0.001, and ends the mode.
      if (polygon->size() > 2 &&
          std::hypot(m_pressLon - polygon->front().x, m_pressLat - polygon->front().y) < 0.001) {
        m_mouseMode = kModeNone;
        QApplication::beep();
        Refresh();
      } else {
        polygon->push_back(QZ_Vector2D(m_pressLon, m_pressLat));
      }
    }
  }
  viewport()->update();
}

void QZ_GeoModel2Dview::LeftButtonUpAt(POINT p) {
  m_releasePoint = p;
  m_releaseLon = m_lon;
  m_releaseLat = m_lat;
  m_releaseX = m_x;
  m_releaseY = m_y;
  rubber_ = false;
  if (m_mouseMode == kModeSection) {
    // One drag defines one section: the mode is back to normal before the frame is told, so the
    // frame already sees kModeNone.
    m_mouseMode = kModeNone;
    if (QZ_Frame* f = GetFrame())
      f->SetSectionXY(QZ_Vector2D(m_pressX, m_pressY), QZ_Vector2D(m_releaseX, m_releaseY));
  }
  viewport()->update();
}

void QZ_GeoModel2Dview::mouseMoveEvent(QMouseEvent* e) {
  MouseMoveAt(ViewportToPage(e->position().toPoint()), (e->buttons() & Qt::LeftButton) != 0);
}

void QZ_GeoModel2Dview::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mousePressEvent(e);
  const POINT p = ViewportToPage(e->position().toPoint());
  // A press can come without a move before it, for instance after scrolling, so the position is
  // computed again here.
  PositionAt(p, m_lon, m_lat, m_x, m_y);
  LeftButtonDownAt(p);
}

void QZ_GeoModel2Dview::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mouseReleaseEvent(e);
  const POINT p = ViewportToPage(e->position().toPoint());
  PositionAt(p, m_lon, m_lat, m_x, m_y);
  LeftButtonUpAt(p);
}

void QZ_GeoModel2Dview::contextMenuEvent(QContextMenuEvent* e) {
  if (platform::MdiChildFrame* f = GetParentFrame()) f->setFocus();
  QMenu menu(this);
  const std::pair<int, const char*> items[] = {{ID_SEND_LOLA, "Send LO, LA"},
                                               {ID_EXPORT_PICTURE, "Export Picture..."},
                                               {ID_COPY_DIB, "Copy graph as DIB"},
                                               {ID_COPY_EMF, "Copy graph as EMF"}};
  for (const auto& [id, label] : items) {
    QAction* a = menu.addAction(QString::fromUtf8(label));
    // A plain copy, since lambdas could not capture structured bindings before C++20.
    const int cmd = id;
    connect(a, &QAction::triggered, this, [this, cmd] { OnCmdMsg(cmd); });
  }
  menu.exec(e->globalPos());
}

void QZ_GeoModel2Dview::paintEvent(QPaintEvent* e) {
  QZ_View::paintEvent(e);
  // The marks of the mouse modes over the picture: the rubber line of a drag
  // and the crosses of recorded and polygon clicks.
  QPainter p(viewport());
  p.setPen(QPen(Qt::black, 1));
  // Inverts the pixels beneath, so the marks show on light and dark areas alike and the pen colour
  // has no effect.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  if (rubber_) p.drawLine(PageToViewport(m_pressPoint), PageToViewport(m_lastPoint));
  if (m_mouseMode == kModeRecord || m_mouseMode == kModePolygon) {
    const QPoint c = PageToViewport(m_pressPoint);
    const QPoint dx = PageToViewport({m_pressPoint.x + 10, m_pressPoint.y}) - c;
    // The arms follow the zoom at 10 page units but never fall below 3 pixels; at 96 dpi and zoom
    // 1, 10 units are only about 0.4 pixel.
    const int d = std::max(3, std::abs(dx.x()));
    p.drawLine(c.x() - d, c.y(), c.x() + d, c.y());
    p.drawLine(c.x(), c.y() - d, c.x(), c.y() + d);
  }
}
