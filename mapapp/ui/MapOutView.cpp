#include "mapapp/ui/MapOutView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/LunaveApp.h"
#include "app/QZ_Frame.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "platform/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"

namespace {
void OutViewStatus(const char* text) {
  platform::Application* app = platform::Application::Instance();
  if (app && app->GetMainFrame()) app->GetMainFrame()->SetStatusTextLater(0, text);
}
CGmapFrame* OutViewFrame(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CGmapFrame*>(w)) return f;
  return nullptr;
}
}  // namespace

CGmapOutView::CGmapOutView(QWidget* parent) : QZ_View(parent) {
  setObjectName(QStringLiteral("Outview"));
  OnCommand(ID_OUTVIEW_ZOOM_IN, [this] { ZoomBy(1.5); });
  OnCommand(ID_OUTVIEW_ZOOM_OUT, [this] { ZoomBy(0.75); });
  OnCommand(ID_OUTVIEW_HINT, [this] {
    // The help folder's page, as the map view's hints are found.
    if (CGmapFrame* f = OutViewFrame(this))
      f->OpenReference(CLunaveApp::WebBaseAddress() + "Out_view.htm", 0);
  });
}

CGmapOutView::~CGmapOutView() = default;

CTerrovaDoc* CGmapOutView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CGmapOutView::OnInitialUpdate() {
  platform::View::OnInitialUpdate();
  BuildPicture();
  QTimer::singleShot(0, this, [this] { KeepFrameInView(); });
}

void CGmapOutView::showEvent(QShowEvent* e) {
  QZ_View::showEvent(e);
  QTimer::singleShot(0, this, [this] {
    FitWholeMap();
    KeepFrameInView();
  });
}

void CGmapOutView::resizeEvent(QResizeEvent* e) {
  QZ_View::resizeEvent(e);
  FitWholeMap();
}

void CGmapOutView::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) fitWhole_ = false;  // the user's zoom from now on
  QZ_View::wheelEvent(e);
}

void CGmapOutView::FitWholeMap() {
  // The zoom comes from the pane without scroll bars: at it the whole map
  // shows and no bar is needed. Never above true size (the picture is made
  // at the screen's resolution).
  const QSize full = maximumViewportSize();
  const QSize page = ScrollSizePixels();
  if (!fitWhole_ || pressed_ || full.width() < 20 || full.height() < 20 || page.width() < 2 ||
      page.height() < 2)
    return;
  const double w1 = page.width() / Zoom(), h1 = page.height() / Zoom();
  SetZoom(std::min({1.0, (full.width() - 1) / w1, (full.height() - 1) / h1}));
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void CGmapOutView::KeepFrameInView() {
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!bm || pressed_ || viewport()->width() <= 1 || viewport()->height() <= 1) return;
  const double fx = ScreenDpiX() / 2540.0 * Zoom(), fy = ScreenDpiY() / 2540.0 * Zoom();
  const platform::RECT r = bm->ViewFrameRect();
  const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
  // The frame in the pane's pixels (logical y grows upwards).
  const QRect frame = QRect(QPoint(int(r.left * fx) - h, int(-r.top * fy) - v),
                            QPoint(int(r.right * fx) - h, int(-r.bottom * fy) - v))
                          .normalized();
  if (viewport()->rect().contains(frame)) return;
  horizontalScrollBar()->setValue(int(frame.center().x() + h - viewport()->width() / 2));
  verticalScrollBar()->setValue(int(frame.center().y() + v - viewport()->height() / 2));
}

bool CGmapOutView::AcceptsHint(long hint) const { return hint == 0 || (hint & 1); }

void CGmapOutView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & 1)) return;
  if (hint & 0x1000) BuildPicture();
  KeepFrameInView();
  viewport()->update();
}

int CGmapOutView::BuildPicture() {
  OutViewStatus("Creating out view DIB...");
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  int w = 0, h = 0;
  if (bm) bm->GetMapSize(&w, &h);
  SetScrollSizes({std::max(1, w), std::max(1, h)});
  BuildCache();
  FitWholeMap();
  ++builds_;
  OutViewStatus("Completed in creating out view DIB!");
  return 1;
}

namespace {

// What the map view's picks and commands read of the object maps, kept
// across a drawing of the overview: the objects' screen points and the
// point layers' drawn points (both are made again by every drawing).
class OutViewKeptPicks {
public:
  explicit OutViewKeptPicks(CTerrovaDoc& doc) {
    for (const QZ_MapLayer& l : doc.Layers(CTerrovaDoc::kObjectMaps)) {
      if (!l.layer) continue;
      Kept k{l.layer.get(), {}, {}, false};
      for (int i = 0; i < l.layer->GetObjectCount(); ++i) {
        QZ_GeoObj* o = l.layer->GetObjectAt(i);
        k.points.push_back({o, o ? o->GetScreenPoint() : platform::POINT{}});
      }
      if (auto* ps = dynamic_cast<QZ_GmapPs*>(l.layer.get())) {
        k.drawn = *ps->GetPointList();
        k.hasDrawn = true;
      }
      kept_.push_back(std::move(k));
    }
  }
  ~OutViewKeptPicks() {
    // A layer may make its objects anew while it draws: the same number of
    // objects are the same ones in the same order (their points go back by
    // place); otherwise only the objects still in their places get theirs.
    for (Kept& k : kept_) {
      const int n = k.layer->GetObjectCount();
      const bool same = n == int(k.points.size());
      for (int i = 0; i < int(k.points.size()) && i < n; ++i) {
        QZ_GeoObj* o = k.layer->GetObjectAt(i);
        const auto& [was, p] = k.points[std::size_t(i)];
        if (o && was && (same || o == was)) o->SetScreenPoint(p.x, p.y);
      }
      if (k.hasDrawn)
        if (auto* ps = dynamic_cast<QZ_GmapPs*>(k.layer)) *ps->GetPointList() = std::move(k.drawn);
    }
  }
  OutViewKeptPicks(const OutViewKeptPicks&) = delete;
  OutViewKeptPicks& operator=(const OutViewKeptPicks&) = delete;

private:
  struct Kept {
    QZ_Gmap* layer;
    std::vector<std::pair<QZ_GeoObj*, platform::POINT>> points;
    std::vector<QZ_TimedPoint> drawn;
    bool hasDrawn;
  };
  std::vector<Kept> kept_;
};

// The meshed base image's part of the whole map (logical units of the
// overview: the whole-map projection at the print scale).
void OutViewDrawMeshed(CTerrovaDoc& doc, CBaseMap& bm, platform::DC& dc) {
  QZ_GeoProj* whole = bm.GetMapProj();
  if (QZ_Gmap* meshed = doc.FindMeshedBaseImage(); meshed && whole && bm.PrintScale() > 0)
    meshed->Draw(dc, 0, 0, whole, float(100000.0 / bm.PrintScale()));
}

}  // namespace

void CGmapOutView::DrawContent(platform::DC& dc) {
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!bm) return;
  OutViewDrawMeshed(*doc, *bm, dc);
  // Without an overview picture the shown object maps draw themselves over
  // the whole map; what the map view's picks use is kept as it was.
  QZ_GeoProj* whole = bm->GetMapProj();
  if (bm->overviewPath.empty() && whole && bm->PrintScale() > 0) {
    OutViewKeptPicks kept(*doc);
    const float f = float(100000.0 / bm->PrintScale());
    for (const QZ_MapLayer& l : doc->Layers(CTerrovaDoc::kObjectMaps))
      if (l.layer && l.layer->IsVisible()) l.layer->Draw(dc, 0, 0, whole, f);
  }
  bm->DrawOverview(dc);
}

void CGmapOutView::OnDraw(platform::DC& dc) {
  OutViewStatus("Refresh out view...");
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (HasCache()) {
    QZ_View::OnDraw(dc);
  } else if (bm) {
    // No picture: the meshed image and the base map's overview, without
    // the object maps.
    OutViewDrawMeshed(*doc, *bm, dc);
    bm->DrawOverview(dc);
  }
  if (bm) bm->InvertViewFrame(dc);
  OutViewStatus("Succeed in refreshing out view!");
}

void CGmapOutView::ZoomBy(double factor) {
  fitWhole_ = false;
  CTerrovaDoc* doc = GetDoc();
  if (CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr) bm->ScaleBy(factor);
  BuildPicture();
  viewport()->update();
}

platform::POINT CGmapOutView::LogicalAt(QPoint p) const {
  const double fx = ScreenDpiX() / 2540.0 * Zoom(), fy = ScreenDpiY() / 2540.0 * Zoom();
  const double x = (p.x() + horizontalScrollBar()->value()) / fx;
  const double y = -(p.y() + verticalScrollBar()->value()) / fy;
  return {std::int32_t(std::lround(x)), std::int32_t(std::lround(y))};
}

void CGmapOutView::PressAt(platform::POINT p) {
  drag_ = p;
  moved_ = false;
  pressed_ = true;
}

void CGmapOutView::MoveTo(platform::POINT p, bool leftOnly) {
  if (!pressed_ || !leftOnly || (p.x == drag_.x && p.y == drag_.y)) return;
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!bm) return;
  drag_ = p;
  int w = 0, h = 0;
  bm->GetMapSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  const double lon = bm->West() + (bm->East() - bm->West()) * p.x / w;
  const double lat = bm->North() + (bm->North() - bm->South()) * p.y / h;
  const double before[4] = {bm->ViewWest(), bm->ViewEast(), bm->ViewSouth(), bm->ViewNorth()};
  bm->SetViewCorner(lon, lat, true);
  if (before[0] != bm->ViewWest() || before[1] != bm->ViewEast() || before[2] != bm->ViewSouth() ||
      before[3] != bm->ViewNorth())
    moved_ = true;
  // Only the frame moves while dragging; the map follows on release.
  viewport()->update();
}

void CGmapOutView::Release() {
  if (!pressed_) return;
  pressed_ = false;
  CGmapFrame* f = OutViewFrame(this);
  if (moved_ && f) f->RedrawPanes();
  moved_ = false;
  if (f) {
    f->ShowMapOptions(1);
    f->GetMapPane(true);
  }
}

// The viewport gets the mouse while a button is held (the window system's
// own grab, which ends with the release): the drag needs no grab of its own.
// (A grab taken by the scroll area itself would see neither the moves nor
// the release, which go to the viewport, and would hold the mouse of the
// whole desktop.)
void CGmapOutView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PressAt(LogicalAt(e->position().toPoint()));
  QZ_View::mousePressEvent(e);
}

void CGmapOutView::mouseMoveEvent(QMouseEvent* e) {
  MoveTo(LogicalAt(e->position().toPoint()),
         e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier);
  QZ_View::mouseMoveEvent(e);
}

void CGmapOutView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) Release();
  QZ_View::mouseReleaseEvent(e);
}

void CGmapOutView::focusOutEvent(QFocusEvent* e) {
  QZ_View::focusOutEvent(e);
  // A drag that lost the mouse to another window (a box, a menu) ends here.
  if (pressed_ && !(QApplication::mouseButtons() & Qt::LeftButton)) Release();
}

void CGmapOutView::focusInEvent(QFocusEvent* e) {
  QZ_View::focusInEvent(e);
  if (CGmapFrame* f = OutViewFrame(this)) f->ShowMapOptions(0);
}

void CGmapOutView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("Zoomin x1.5"), this, [this] { OnCmdMsg(ID_OUTVIEW_ZOOM_IN); });
  menu.addAction(QStringLiteral("Zoomout x0.75"), this, [this] { OnCmdMsg(ID_OUTVIEW_ZOOM_OUT); });
  // The page's hints (1650), as the map and 3-D views offer theirs.
  menu.addAction(QStringLiteral("Hints?"), this, [this] { OnCmdMsg(ID_OUTVIEW_HINT); });
  menu.exec(e->globalPos());
}
