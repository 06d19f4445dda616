#include "mapapp/ui/MapView.h"

#include "mapapp/GmapSeisNet.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapMainFrm.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>

#include "app/QZ_Frame.h"
#include "app/QZ_View.h"
#include "core/Vector.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/MainFrame.h"

CTerrovaView::CTerrovaView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MapView"));
  setMouseTracking(true);
  setAcceptDrops(true);
  setMinimumSize(200, 150);
  TextFont() = platform::Font{-12, 0, 0, 0, 400, false, false, false, {}};
  blink_ = new QTimer(this);
  blink_->setInterval(200);
  connect(blink_, &QTimer::timeout, this, [this] {
    blinkOn_ = !blinkOn_;
    update();
  });
  redraw_ = new QTimer(this);
  redraw_->setSingleShot(true);
  connect(redraw_, &QTimer::timeout, this, [this] {
    preview_ = false;
    update();
  });
  AddObjectCommands();
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {hbar_, vbar_}) {
    bar->hide();
    bar->setObjectName(bar == hbar_ ? QStringLiteral("MapHBar") : QStringLiteral("MapVBar"));
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int v) { ScrollTo(v, bar == hbar_); });
  }
}

void CTerrovaView::UpdateScrollBars() {
  if (!hbar_ || settingBars_) return;
  const double kx = UnitsPerPixelX(), ky = UnitsPerPixelY();
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) {
    hbar_->hide();
    vbar_->hide();
    return;
  }
  int mw = 0, mh = 0;
  doc->GetBaseMap()->PixelSize(&mw, &mh);
  // The page as the fit measures it: the margin left of the map, the
  // meridians' labels above it, the legends and the title right of or
  // below it.
  const int mx = std::max(0, marginX_), my = marginY_ < 0 ? std::min(-marginY_, 800) : 0;
  const int right = marginX_ > 0 ? pageRight_ : 0, below = marginX_ > 0 ? pageBelow_ : 0;
  // The page's left and top edges on the screen and its size in pixels.
  const int left = panX_ - int(std::lround(mx / kx));
  const int top = panY_ - int(std::lround(my / ky));
  const int w = int(std::lround((mx + mw + right) / kx)) + 10;
  const int h = int(std::lround((my + mh + below) / ky)) + 10;
  settingBars_ = true;
  auto set = [](QScrollBar* bar, int first, int size, int window) {
    // The range holds the page and the present position (a page moved off
    // by a pan can always be brought back).
    const int lo = std::min(0, -first), hi = std::max(size - window, -first);
    bar->setRange(lo, hi);
    bar->setPageStep(std::max(1, window));
    bar->setSingleStep(std::max(1, window / 20));
    bar->setValue(-first);
    bar->setVisible(hi > lo);
  };
  const int barH = hbar_->sizeHint().height(), barW = vbar_->sizeHint().width();
  set(hbar_, left, w, width());
  set(vbar_, top, h, height() - (hbar_->isVisible() ? barH : 0));
  if (vbar_->isVisible()) set(hbar_, left, w, width() - barW);
  hbar_->setGeometry(0, height() - barH, width() - (vbar_->isVisible() ? barW : 0), barH);
  vbar_->setGeometry(width() - barW, 0, barW, height() - (hbar_->isVisible() ? barH : 0));
  settingBars_ = false;
}

void CTerrovaView::ScrollTo(int value, bool horizontal) {
  if (settingBars_) return;
  const double k = horizontal ? UnitsPerPixelX() : UnitsPerPixelY();
  const int margin = int(std::lround(
      (horizontal ? std::max(0, marginX_) : (marginY_ < 0 ? std::min(-marginY_, 800) : 0)) / k));
  const int pan = margin - value;
  const int d = pan - (horizontal ? panX_ : panY_);
  if (d == 0) return;
  autoFit_ = false;
  (horizontal ? panX_ : panY_) = pan;
  dirty_ = true;
  update();
  (void)d;
}

void CTerrovaView::Select(QZ_GeoObj* object) {
  selected_ = object;
  blinkOn_ = object != nullptr;
  if (object)
    blink_->start();
  else
    blink_->stop();
  update();
}

QZ_GeoObj* CTerrovaView::Selected() {
  if (!selected_) return nullptr;
  if (CTerrovaDoc* doc = GetDoc())
    for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
      for (const QZ_MapLayer& l : doc->Layers(list))
        for (int i = 0, n = l.layer->GetObjectCount(); i < n; ++i)
          if (l.layer->GetObjectAt(i) == selected_) return selected_;
  Select(nullptr);
  return nullptr;
}

std::vector<QPolygon> CTerrovaView::MarkerOf(const QZ_GeoObj* o) const {
  std::vector<QPolygon> out;
  CTerrovaDoc* doc = GetDoc();
  if (!o || !doc || !doc->GetBaseMap()) return out;
  const platform::POINT s = o->GetScreenPoint();
  if (s.x == kQZ_NotDrawn) return out;
  const double kx = UnitsPerPixelX();
  auto square = [&](platform::POINT c, int units) {
    const platform::POINT d = DevicePoint(c);
    const int r = std::max(3, int(std::lround(units / kx)));
    out.push_back(QPolygon(QRect(d.x - r, d.y - r, 2 * r + 1, 2 * r + 1)));
  };
  if (o->vertices.empty()) {
    square(s, 20);
    return out;
  }
  // Vertices at the map's own scale: origin + projected offset x factor.
  QZ_GeoProj* p = doc->GetBaseMap()->GetGeoProj();
  const double f = doc->GetBaseMap()->Factor();
  const std::size_t n = std::min<std::size_t>(o->vertices.size(), 2048);
  std::vector<QPoint> pts;
  for (std::size_t i = 0; i < n; ++i) {
    double m[2];
    p->ToMapXYOffset(o->vertices[i].x, o->vertices[i].y, m);
    const platform::POINT d =
        DevicePoint({int(std::lround(marginX_ + f * m[0])), int(std::lround(marginY_ + f * m[1]))});
    pts.push_back(QPoint(d.x, d.y));
  }
  if (o->closure > 0 && pts.size() == 2) {
    out.push_back(QPolygon(QRect(pts[0], pts[1]).normalized()));
  } else if (o->closure > 0) {
    out.push_back(QPolygon(QList<QPoint>(pts.begin(), pts.end())));
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      double m[2];
      p->ToMapXYOffset(o->vertices[i].x, o->vertices[i].y, m);
      square({int(std::lround(marginX_ + f * m[0])), int(std::lround(marginY_ + f * m[1]))}, 10);
    }
  }
  return out;
}

void CTerrovaView::StartPreview() {
  if (!preview_) previewScale_ = 1, previewTx_ = 0, previewTy_ = 0;
  preview_ = !cache_.isNull();
  redraw_->start(kPreviewMs);
}

void CTerrovaView::PreviewZoom(double k, double fx, double fy) {
  StartPreview();
  // A point p of the last picture is shown at p * scale + t.
  previewScale_ *= k;
  previewTx_ = (previewTx_ - fx) * k + fx;
  previewTy_ = (previewTy_ - fy) * k + fy;
}

void CTerrovaView::PreviewPan(int dx, int dy) {
  StartPreview();
  previewTx_ += dx;
  previewTy_ += dy;
}

CTerrovaView::~CTerrovaView() = default;

CTerrovaDoc* CTerrovaView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CTerrovaView::OnInitialUpdate() {
  fitted_ = false;
  autoFit_ = true;
  autoKeepLevel_ = false;
  Select(nullptr);
  pictures_.Clear();
  dirty_ = true;
  update();
}

void CTerrovaView::OnUpdate(platform::View*, long hint, void*) {
  // Every hint recomposes the picture; the per-layer pictures know by
  // themselves what changed, and a hint of 0 draws everything again.
  if (hint == 0) pictures_.Clear();
  // Layers may have gone: the selection goes too.
  if (hint == 0 || (hint & kMapHintLayers)) {
    Select(nullptr);
    hovered_ = nullptr;
  }
  dirty_ = true;
  update();
}

void CTerrovaView::SetMargins(bool on) {
  marginX_ = on ? 1500 : 0;
  marginY_ = on ? -1500 : 0;
  dirty_ = true;
  UpdateScrollBars();
  update();
}

platform::POINT CTerrovaView::LogicalPoint(int x, int y) const {
  const double kx = UnitsPerPixelX(), ky = UnitsPerPixelY();
  const int mx = int(std::lround(marginX_ / kx)), my = int(std::lround(-marginY_ / ky));
  return {int(std::lround((x - panX_ + mx) * kx)), int(std::lround(-(y - panY_ + my) * ky))};
}

platform::POINT CTerrovaView::DevicePoint(platform::POINT logical) const {
  const double kx = UnitsPerPixelX(), ky = UnitsPerPixelY();
  const int mx = int(std::lround(marginX_ / kx)), my = int(std::lround(-marginY_ / ky));
  return {panX_ - mx + int(std::lround(logical.x / kx)),
          panY_ - my - int(std::lround(logical.y / ky))};
}

double CTerrovaView::UnitsPerPixelX() const { return 2540.0 / std::max(1, logicalDpiX()); }
double CTerrovaView::UnitsPerPixelY() const { return 2540.0 / std::max(1, logicalDpiY()); }

void CTerrovaView::ZoomFit(bool keepLevel) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return;
  const int w = std::max(width(), 200), h = std::max(height(), 150);
  const double kx = UnitsPerPixelX(), ky = UnitsPerPixelY();
  CBaseMap* bm = doc->GetBaseMap();
  // With margins the whole page fits: the margin, the map, the legends'
  // column right of it and the title block below it or, when that leaves
  // the larger map (a wide view), right of the legends.
  // Left of the map the parallels' labels need the whole margin, above it
  // the meridians' labels only 800.
  const int mx = marginX_ > 0 ? marginX_ : 0, my = marginY_ < 0 ? std::min(-marginY_, 800) : 0;
  const int level = bm->CurrentLevel();
  auto fitOf = [&](int right, int below) {
    return bm->FitScale(std::max(1000, int((w - 20) * kx) - mx - right),
                        std::max(1000, int((h - 20) * ky) - my - below));
  };
  int right = 0, below = 0;
  if (marginX_ > 0) {
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
    probe.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
    platform::DC measure(&probe);
    measure.SetMapMode(platform::MM_HIMETRIC);
    ApplyTextFont();
    const CTerrovaDoc::PageRoom under = doc->GetPageRoom(&measure, false);
    const CTerrovaDoc::PageRoom beside = doc->GetPageRoom(&measure, true);
    // A larger scale denominator is a smaller map.
    const bool besideBetter = fitOf(beside.right, beside.below) < fitOf(under.right, under.below);
    const CTerrovaDoc::PageRoom& room = besideBetter ? beside : under;
    doc->SetTitleBeside(besideBetter);
    right = room.right;
    below = room.below;
  }
  pageRight_ = right;
  pageBelow_ = below;
  const double fit = fitOf(right, below);
  if (keepLevel)
    bm->SetScaleKeepingLevel(fit);
  else
    bm->SetScale(fit);
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);  // page units
  panX_ = int(std::lround((w - (mw + right - mx) / kx) / 2));
  panY_ = int(std::lround((h - (mh + below + my) / ky) / 2 + my / ky));
  fitted_ = true;
  // Until the user zooms or pans, the map follows the view's size.
  autoFit_ = true;
  autoKeepLevel_ = keepLevel;
  dirty_ = true;
  // Another zoom level has other base-map parts for the tree.
  if (bm->CurrentLevel() != level) doc->UpdateAllViews(this, kMapHintTree);
  ShowLevelInZoomList();
  UpdateScrollBars();
  update();
}

void CTerrovaView::ShowLevelInZoomList() {
  platform::Application* app = platform::Application::Instance();
  auto* main = app ? dynamic_cast<CMapMainFrame*>(app->GetMainFrame()) : nullptr;
  if (main && GetDoc() && main->ActiveDocument() == GetDoc()) main->FillZoomList();
}

void CTerrovaView::ZoomAt(double factor, int x, int y) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap() || !(factor > 0)) return;
  CBaseMap* bm = doc->GetBaseMap();
  const double before = bm->Factor();
  const int level = bm->CurrentLevel();
  // While a zoom level's part of the map is shown, zooming magnifies that
  // part and keeps its level (the nearest level by scale may be coarser
  // than the one chosen); over the whole map the level follows the scale.
  const bool part = bm->ViewWest() > bm->West() || bm->ViewEast() < bm->East() ||
                    bm->ViewSouth() > bm->South() || bm->ViewNorth() < bm->North();
  if (part)
    bm->SetScaleKeepingLevel(bm->GetScale() / factor);
  else
    bm->SetScale(bm->GetScale() / factor);
  if (bm->CurrentLevel() != level) doc->UpdateAllViews(this, kMapHintTree);
  const double k = bm->Factor() / before;
  autoFit_ = false;
  if (bm->CurrentLevel() != level) ShowLevelInZoomList();
  // The point under the cursor stays where it is.
  panX_ = int(std::lround(x - (x - panX_) * k));
  panY_ = int(std::lround(y - (y - panY_) * k));
  dirty_ = true;
  PreviewZoom(k, x, y);
  UpdateScrollBars();
  update();
}

void CTerrovaView::Pan(int dx, int dy) {
  autoFit_ = false;
  panX_ += dx;
  panY_ += dy;
  dirty_ = true;
  PreviewPan(dx, dy);
  UpdateScrollBars();
  update();
}

QImage CTerrovaView::Picture(int w, int h) {
  if (w <= 0) w = std::max(1, width());
  if (h <= 0) h = std::max(1, height());
  CTerrovaDoc* doc = GetDoc();
  if (doc && !fitted_) ZoomFit();
  if (!doc) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  }
  ApplyTextFont();
  // One cached picture per layer, drawn again only where something changed,
  // laid over each other at the pan position (the picture has the screen's
  // dpi, which the page units follow).
  return pictures_.Compose(*doc, w, h, panX_, panY_, logicalDpiX(), logicalDpiY(), marginX_,
                           marginY_);
}

namespace {
int g_paintDepth = 0, g_deepestPaint = 0;
struct PaintDepthGuard {
  PaintDepthGuard() { g_deepestPaint = std::max(g_deepestPaint, ++g_paintDepth); }
  ~PaintDepthGuard() { --g_paintDepth; }
};
}  // namespace

int CTerrovaView::PaintDepth() { return g_paintDepth; }
int CTerrovaView::DeepestPaint() { return g_deepestPaint; }

void CTerrovaView::paintEvent(QPaintEvent*) {
  const PaintDepthGuard depth;
  if (preview_ && !dragging_) {
    // Zoomed or panned a moment ago: the last picture scaled and moved; the
    // layers are drawn again when the timer fires.
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.translate(previewTx_, previewTy_);
    p.scale(previewScale_, previewScale_);
    p.drawImage(QPoint(0, 0), cache_);
    return;
  }
  if (QZ_MapPictures::ComposeDepth() > 0) {
    // A map picture is being composed (its reports repaint the status bar,
    // which paints the window): the last picture for now, the new one at
    // the next paint.
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(QPoint(0, 0), cache_);
    if (dirty_ || cache_.size() != size()) QTimer::singleShot(0, this, [this] { update(); });
    return;
  }
  if (dirty_ || cache_.size() != size()) {
    CTerrovaDoc::ReportStatus("Creating 2D DIB...");
    cache_ = Picture(width(), height());
    dirty_ = false;
    CTerrovaDoc::ReportStatus("Succeed in creating 2D DIB...");
  }
  QPainter p(this);
  if (dragging_) p.fillRect(rect(), Qt::white);
  p.drawImage(dragging_ ? lastAt_ - pressAt_ : QPoint(0, 0), cache_);
  if (selected_ && blinkOn_ && !dragging_ && Selected()) {
    // The selection's marker, inverted over the picture.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QPolygon& m : MarkerOf(selected_)) p.drawPolygon(m, Qt::WindingFill);
  }
  if (!dragging_) PaintOverlay(p);
}

void CTerrovaView::resizeEvent(QResizeEvent*) {
  // A map opens fitted to the view it gets, whatever sizes the view passes
  // through while the window is laid out.
  if (!fitted_ || autoFit_) ZoomFit(autoKeepLevel_);
  UpdateScrollBars();
  dirty_ = true;
}

bool CTerrovaView::LonLatAt(int x, int y, double* lon, double* lat) const {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return false;
  const CBaseMap* bm = doc->GetBaseMap();
  // The point in drawing units from the map's north-west corner.
  double ll[2];
  bm->ScreenToLoLa((x - panX_) * UnitsPerPixelX(), -(y - panY_) * UnitsPerPixelY(), ll);
  *lon = ll[0];
  *lat = ll[1];
  return std::isfinite(ll[0]) && std::isfinite(ll[1]) && !bm->IsOutsideView(ll[0], ll[1]);
}

std::string CTerrovaView::FormatCoordinates(double lon, double lat, int format,
                                            const float* height) {
  char buf[128];
  if (format == 1) {
    auto split = [](double v, int* d, int* m, double* sec) {
      v = std::fabs(v);
      *d = int(std::floor(v));
      const double mm = (v - *d) * 60;
      *m = int(std::floor(mm + 1e-11));
      *sec = std::max(0.0, (mm - *m) * 60);
    };
    int d1, m1, d2, m2;
    double s1, s2;
    split(lon, &d1, &m1, &s1);
    split(lat, &d2, &m2, &s2);
    platform::SPrintC(buf, sizeof buf, "%3d %2d %5.2f %2d %2d %5.2f", d1, m1, s1, d2, m2, s2);
  } else if (lon > 0 && lat > 0) {
    platform::SPrintC(buf, sizeof buf, "%9.5f %8.5f", lon, lat);
  } else {
    platform::SPrintC(buf, sizeof buf, "%10.5f %9.5f", lon, lat);
  }
  std::string text = buf;
  if (height) {
    platform::SPrintC(buf, sizeof buf, " H=%f", double(*height));
    text += buf;
  }
  return text;
}

std::string CTerrovaView::PositionText(int x, int y) const {
  double lon = 0, lat = 0;
  if (!LonLatAt(x, y, &lon, &lat)) return {};
  CTerrovaDoc* doc = GetDoc();
  // The height of the shown terrain's grids at the position.
  float h = 0;
  bool hasHeight = false;
  if (QZ_GmapTerrain* t = doc->CurrentTerrain(); t && t->IsVisible())
    for (int i = 0; i < t->TileCount() && !hasHeight; ++i)
      hasHeight =
          t->Tile(i)->InterpolatedHeightAt(lon, lat, &h) || t->Tile(i)->HeightAt(lon, lat, &h);
  std::string text = FormatCoordinates(lon, lat, format_, hasHeight ? &h : nullptr);
  double m[2] = {0, 0};
  doc->GetBaseMap()->MapMetres(lon, lat, m);
  char buf[96];
  // The projection's map coordinates are metres from the map's centre,
  // whatever part of the map the view shows.
  platform::SPrintC(buf, sizeof buf, " (%fm, %fm)", m[0], m[1]);
  return text + buf;
}

QZ_GeoObj* CTerrovaView::PickAt(int x, int y, QZ_Gmap** found) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return nullptr;
  if (dirty_ || cache_.isNull()) {
    cache_ = Picture(width(), height());  // screen points of the layers follow the view
    dirty_ = false;
  }
  // Layers keep their objects' logical positions from the last drawing.
  const platform::POINT l = LogicalPoint(x, y);
  const int lx = l.x, ly = l.y;
  for (int list : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages, CTerrovaDoc::kTerrain}) {
    auto& layers = doc->Layers(list);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (!it->layer->IsVisible()) continue;
      if (QZ_GeoObj* o = it->layer->FindObjectsNear(lx, ly)) {
        if (found) *found = it->layer.get();
        return o;
      }
    }
  }
  return nullptr;
}

void CTerrovaView::Status(const std::string& text, int pane) {
  platform::Application* app = platform::Application::Instance();
  if (app && app->GetMainFrame()) app->GetMainFrame()->SetStatusText(pane, text);
}

std::vector<QZ_Vector2D> CTerrovaView::CircleOf(const QZ_Vector2D& c, const QZ_Vector2D& rim) {
  const double r = std::hypot(rim.x - c.x, rim.y - c.y);
  std::vector<QZ_Vector2D> circle;
  for (int k = 0; k < 12; ++k) {
    const double a = k * std::numbers::pi / 6;
    circle.push_back(QZ_Vector2D(c.x + r * std::cos(a), c.y + r * std::sin(a)));
  }
  return circle;
}

std::string CTerrovaView::ZoomEntryText(int level, double span) {
  const int d = int(std::floor(span));
  const double minutes = (span - d) * 60;
  const int m = int(std::floor(minutes + 1e-11));
  char text[64];
  if (d >= 1)
    platform::SPrintC(text, sizeof text, "Zoom(%02d) %d", level, d);
  else if (m < 1)
    platform::SPrintC(text, sizeof text, "Zoom(%02d) %d''", level, int((minutes - m) * 60));
  else
    platform::SPrintC(text, sizeof text, "Zoom(%02d) %d'", level, m);
  return text;
}

void CTerrovaView::SetMouseMode(int mode, int zoomStep) {
  mode_ = mode;
  zoomStep_ = std::max(1, zoomStep);
  levelZoom_ = false;
}

void CTerrovaView::ArmLevelZoom(int level) {
  SetMouseMode(kModeZoomIn);
  levelZoom_ = true;
  zoomLevel_ = level;
}

void CTerrovaView::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() != Qt::LeftButton) return;
  pressAt_ = lastAt_ = rubberEnd_ = at;
  // Modes 3, 4 and 5 draw a line from the press to the cursor while the
  // button is down; 3 and 5 mark the press with a small cross.
  rubber_ = mode_ == kModeRecord || mode_ == kModeSection || mode_ == kModePolygon;
  cross_ = mode_ == kModeRecord || mode_ == kModePolygon;
  if (rubber_) update();
  pressSet_ = PositionAt(at.x(), at.y(), &press_[0], &press_[1]);
  if (mode_ == kModeInfo) {
    // This press's own position goes with an object's mechanism.
    hovered_ = ObjectUnder(at);
    if (hovered_ && pressSet_) PressOnObject(hovered_, press_[0], press_[1]);
    if (hovered_)
      if (auto* f = dynamic_cast<CGmapFrame*>(GetParentFrame())) f->ShowGeoObjects(hovered_);
    // A station clicked on flips its selection.
    CTerrovaDoc* d = GetDoc();
    if (hovered_ && d && dynamic_cast<QZ_GmapSeisNet*>(d->PickedLayer())) {
      const platform::POINT l = LogicalPoint(at.x(), at.y());
      d->PickedLayer()->FindObjectsNear(l.x, l.y, 1);
      d->UpdateAllViews(nullptr, kMapHintRedraw);
    }
    dragging_ = true;
    return;
  }
  if (mode_ == kModeSection) return;
  double lon = 0, lat = 0;
  if (!LonLatAt(at.x(), at.y(), &lon, &lat)) return;
  CTerrovaDoc* doc = GetDoc();
  if (mode_ == kModeRecord) {
    recorded_ += FormatCoordinates(lon, lat, format_) + "\r\n";
  } else if (mode_ == kModePolygon && doc && doc->GetPolygon()) {
    if (doc->GetPolygon()->empty()) polygonStart_ = LogicalPoint(at.x(), at.y());
    doc->GetPolygon()->push_back(QZ_Vector2D(lon, lat));
    dirty_ = true;
    update();
  }
}

void CTerrovaView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (rubber_ && (e->buttons() & Qt::LeftButton)) {
    // Only the overlay changes: the picture is not drawn again.
    rubberEnd_ = at;
    update();
  }
  double lon = 0, lat = 0;
  if (PositionAt(at.x(), at.y(), &lon, &lat)) cursor_[0] = lon, cursor_[1] = lat;
  const std::string pos = PositionText(at.x(), at.y());
  Status(pos, 1);
  if (!pos.empty()) info_ = pos;
  static const char* const hints[] = {nullptr,
                                      "Clicks to zoom in",
                                      "Clicks to add object",
                                      "Clicks to record coordinates",
                                      "Click and drag to define a section",
                                      "Clicks to define a polygon"};
  if (mode_ == kModePolygon) {
    // The closing cursor within 2 mm of the first vertex.
    CTerrovaDoc* doc = GetDoc();
    const platform::POINT l = LogicalPoint(at.x(), at.y());
    const double sx = double(l.x) - polygonStart_.x, sy = double(l.y) - polygonStart_.y;
    const bool closing =
        doc && doc->GetPolygon() && !doc->GetPolygon()->empty() && sx * sx + sy * sy < 40000;
    setCursor(closing ? kPolygonClosingCursor : kPolygonCursor);
  } else if (mode_ == kModeSection) {
    setCursor(kSectionCursor);
  } else if (mode_ != kModeInfo) {
    unsetCursor();
  }
  edgeFlags_ = 0;
  if (mode_ > 0 && mode_ <= 5) {
    hovered_ = nullptr;
    Status(hints[mode_], 0);
  } else if (!dragging_) {
    // The object under the cursor, else the edges, else the hint of the
    // information mode.
    UpdateModeCursor(at);
  }
  if (dragging_) {
    lastAt_ = at;
    update();
  }
}

void CTerrovaView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && (rubber_ || cross_)) {
    rubber_ = cross_ = false;
    update();
  }
  if (e->button() == Qt::LeftButton && mode_ != kModeInfo) {
    const QPoint at = e->position().toPoint();
    // Within 2 mm of the press counts as a click.
    const double dx = (at.x() - pressAt_.x()) * UnitsPerPixelX();
    const double dy = (at.y() - pressAt_.y()) * UnitsPerPixelY();
    const bool click = dx * dx + dy * dy < 40000;
    if (mode_ == kModeZoomIn) {
      if (click) ZoomInClick(at.x(), at.y());
      mode_ = kModeInfo;
      levelZoom_ = false;
    } else if (mode_ == kModePolygon) {
      // A release within 2 mm of the first vertex closes the polygon.
      CTerrovaDoc* doc = GetDoc();
      std::vector<QZ_Vector2D>* polygon = doc ? doc->GetPolygon() : nullptr;
      const platform::POINT l = LogicalPoint(at.x(), at.y());
      const double sx = double(l.x) - polygonStart_.x, sy = double(l.y) - polygonStart_.y;
      if (polygon && !polygon->empty() && sx * sx + sy * sy < 40000) {
        if (polygon->size() == 2) *polygon = CircleOf((*polygon)[0], (*polygon)[1]);
        mode_ = kModeInfo;
        QApplication::beep();
        dirty_ = true;
        if (platform::MdiChildFrame* f = GetParentFrame()) {
          f->OnCmdMsg(ID_MAP_REFRESH);
          f->OnCmdMsg(ID_MAP_REFRESH);
        }
        update();
      }
    } else if (mode_ == kModeAddObject) {
      mode_ = kModeInfo;
      AddObjectAt(at.x(), at.y());
    } else if (mode_ == kModeSection) {
      // The section from the press to the release position.
      mode_ = kModeInfo;
      double lon = 0, lat = 0;
      auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame());
      if (frame && pressSet_ && PositionAt(at.x(), at.y(), &lon, &lat))
        frame->SetSectionLonLat(QZ_Vector2D(press_[0], press_[1]), QZ_Vector2D(lon, lat));
      unsetCursor();
    } else if (mode_ == kModeRecord && click) {
      // A click ends the recording (the frame puts the lines on the clipboard).
      QApplication::beep();
      if (platform::MdiChildFrame* f = GetParentFrame()) f->OnCmdMsg(kRecordCommand);
    }
    return;
  }
  if (!dragging_) return;
  dragging_ = false;
  const QPoint at = e->position().toPoint();
  const QPoint d = at - pressAt_;
  if (std::abs(d.x()) + std::abs(d.y()) <= 3) {
    // A click outside the map moves the map's area that way.
    if (const int flags = ObjectUnder(at) ? 0 : EdgeFlagsAt(at.x(), at.y())) {
      edgeFlags_ = 0;
      if (auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame())) frame->PanMap(flags);
      return;
    }
    // A click picks at its own position.
    QZ_Gmap* layer = nullptr;
    QZ_GeoObj* o = PickAt(at.x(), at.y(), &layer);
    Select(o);
    if (o) {
      Status(layer->GetTitle() + ": " + o->GetText(), 0);
      // The hit layer becomes the tree's (and the document's) active layer.
      if (auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame()))
        if (CLayerTreeView* tree = frame->LayerTree()) tree->SelectFirstHitLayer(layer);
      ActOnObject(o);
    } else {
      ShowPropertiesAt(at.x(), at.y());
    }
    update();
    return;
  }
  Pan(d.x(), d.y());
}

void CTerrovaView::wheelEvent(QWheelEvent* e) {
  const QPoint at = e->position().toPoint();
  const int steps = e->angleDelta().y() / 120;
  if (steps) ZoomAt(std::pow(1.25, steps), at.x(), at.y());
}

void CTerrovaView::dragEnterEvent(QDragEnterEvent* e) {
  if (platform::HasLocalFiles(e->mimeData())) e->acceptProposedAction();
}

void CTerrovaView::dropEvent(QDropEvent* e) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  // Every dropped file is added; the list has no fixed size, but a drop of
  // more than 1020 files is refused as the program's limit.
  const QList<QUrl> urls = e->mimeData()->urls();
  if (urls.size() > 1020) {
    platform::MessageBox::Show("At most 1020 files can be dropped at once.");
    return;
  }
  int added = 0;
  for (qsizetype i = 0; i < urls.size(); ++i)
    if (urls[i].isLocalFile())
      added += doc->AddFile(urls[i].toLocalFile().toStdString(), i + 1 < urls.size()) ? 1 : 0;
  e->acceptProposedAction();
  if (!added) {
    platform::MessageBox::Show("No file added !");
    return;
  }
  // The rebuilt layer tree comes to the front.
  if (auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame())) frame->GetTreePane(true);
  doc->UpdateAllViews(nullptr, kMapHintAddedFile);
}

// ---- Exports -------------------------------------------------------------

QImage CTerrovaView::MapBitmap() {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return {};
  if (dirty_ || cache_.size() != size() || preview_) {
    cache_ = Picture(width(), height());
    dirty_ = false;
    preview_ = false;
  }
  if (cache_.isNull() || marginX_ <= 0) return cache_.convertToFormat(QImage::Format_RGB32);
  // The map's own block of the picture (as far as the view shows it).
  int mw = 0, mh = 0;
  doc->GetBaseMap()->PixelSize(&mw, &mh);
  const QRect map(panX_, panY_, int(std::lround(mw / UnitsPerPixelX())),
                  int(std::lround(mh / UnitsPerPixelY())));
  const QRect part = map.intersected(cache_.rect());
  if (part.isEmpty()) return {};
  return cache_.copy(part).convertToFormat(QImage::Format_RGB32);
}

bool CTerrovaView::CopyAsDib() {
  platform::WaitCursor wait;
  const QImage picture = MapBitmap();
  if (picture.isNull()) {
    platform::MessageBox::Show("Con not create DIB!!");
    return false;
  }
  QClipboard* clip = QGuiApplication::clipboard();
  if (!clip) return false;
  auto* mime = new QMimeData;
  mime->setImageData(picture);
  const std::vector<std::uint8_t> bmp = platform::Dib::FromImage(picture).ToBmpFile();
  mime->setData(QStringLiteral("image/bmp"),
                QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
  clip->setMimeData(mime);
  return true;
}

void CTerrovaView::PageSize(int* cx, int* cy) const {
  *cx = *cy = 0;
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return;
  int mw = 0, mh = 0;
  doc->GetBaseMap()->PixelSize(&mw, &mh);
  const int mx = std::max(0, marginX_), my = std::max(0, -marginY_);
  // Margins on both sides and, with margins, the room the legends' column
  // and the title block take right of and below the map (as the screen's
  // page has them): a picture of the page holds them whole.
  int right = 0, below = 0;
  if (mx > 0) {
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
    probe.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
    platform::DC measure(&probe);
    measure.SetMapMode(platform::MM_HIMETRIC);
    const CTerrovaDoc::PageRoom room = doc->GetPageRoom(&measure, doc->TitleBeside());
    right = std::max(room.right, 3000);
    below = room.below;
  }
  *cx = std::max(1, mw + 2 * mx + right);
  *cy = std::max(1, mh + 2 * my + below);
}

namespace {
// The document's layers on a picture file of the page.
bool WriteVector(CTerrovaDoc* doc, const std::string& path, bool pdf, int cx, int cy, int x0,
                 int y0, std::shared_ptr<platform::DC::DeferredImages> deferred = nullptr) {
  int mw = 0, mh = 0;
  doc->GetBaseMap()->PixelSize(&mw, &mh);
  auto dc = pdf ? platform::DC::CreatePdfFile(path, cx, cy, "Terrova")
                : platform::DC::CreateSvgFile(path, cx, cy, "Terrova");
  if (!dc) return false;
  if (deferred) dc->DeferImages(std::move(deferred));
  dc->SetMapMode(platform::MM_HIMETRIC);
  doc->RenderMap(*dc, x0, y0, mw, mh);
  return dc->Close();
}
}  // namespace

bool CTerrovaView::CopyAsEmf() {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return false;
  QTemporaryDir dir;
  if (!dir.isValid()) return false;
  const std::string path = dir.filePath(QStringLiteral("map.svg")).toStdString();
  int cx = 0, cy = 0;
  PageSize(&cx, &cy);
  if (platform::BackgroundJob::Refuse()) return false;
  // The map's drawing is quick; the PNG coding of its pictures is not: they
  // are coded on the worker (read-out and Stop) into the drawn file, and the
  // clipboard takes it on the window's thread.
  auto images = platform::DC::NewDeferredImages();
  {
    platform::WaitCursor wait;
    ApplyTextFont();
    if (!WriteVector(doc, path, false, cx, cy, std::max(0, marginX_), std::min(0, marginY_),
                     images))
      return false;
  }
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  auto svg = std::make_shared<std::string>(f.readAll().toStdString());
  auto toClipboard = [](const std::string& text) {
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) return false;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), QByteArray::fromStdString(text));
    clip->setMimeData(mime);
    return true;
  };
  const int count = platform::DC::DeferredCount(*images);
  if (count == 0) return toClipboard(*svg);
  auto filled = std::make_shared<bool>(false);
  return platform::BackgroundJob::Start(
      "Copy as EMF",
      [svg, images, filled, count](platform::JobControl& control) {
        control.SetProgress(0, count);
        *filled = platform::DC::FillImages(
            *svg, *images, [&control] { return control.StopRequested(); },
            [&control, count](int done) { control.SetProgress(done, count); });
      },
      [svg, filled, toClipboard](const platform::JobOutcome& out) {
        if (out.stopped) return;
        if (!out.error.empty() || !*filled) {
          platform::MessageBox::Show(
              "Copy as EMF: the map's pictures could not be coded; the clipboard is unchanged." +
                  (out.error.empty() ? std::string() : " (" + out.error + ")"),
              platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return;
        }
        toClipboard(*svg);
      },
      this);
}

bool CTerrovaView::SaveToGraphicFile(const std::string& pathIn) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) {
    platform::MessageBox::Show("Con not create DIB!!");
    return false;
  }
  std::string path = pathIn;
  if (path.empty()) {
    path = platform::FileDialog::AskSave(
        "Save to graphic file",
        "Picture(*.svg;*.pdf;*.bmp;*.png;*.jpg;*.tif)|*.svg;*.pdf;*.bmp;*.png;*.jpg;*.tif|"
        "All files (*.*)|*.*||",
        {}, "bmp");
    if (path.empty()) return false;
  }
  const std::string kind = QZ_PictureKind(path);
  platform::WaitCursor wait;
  int cx = 0, cy = 0;
  PageSize(&cx, &cy);
  const int x0 = std::max(0, marginX_), y0 = std::min(0, marginY_);
  ApplyTextFont();
  if (kind == "EMF" || kind == "WMF" || kind == "SVG" || kind == "PDF") {
    const bool stand = kind == "EMF" || kind == "WMF";
    const std::string out = stand ? path.substr(0, path.size() - 3) + "svg" : path;
    if (!WriteVector(doc, out, kind == "PDF", cx, cy, x0, y0)) {
      QZ_ReportPictureWriteFailure(out, "the picture could not be written");
      return false;
    }
    if (stand)
      platform::MessageBox::Show("The picture was written as SVG: " + out,
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
  }
  const QImage picture = MapBitmap();
  if (picture.isNull()) {
    platform::MessageBox::Show("Failed on creating file!");
    return false;
  }
  const platform::Dib dib = platform::Dib::FromImage(picture);
  if (kind == "BMP") {
    if (!platform::SaveDibToPath(dib, path)) {
      QZ_ReportPictureWriteFailure(path, "the file could not be written");
      return false;
    }
    return true;
  }
  const int r = platform::SaveDibAsImage(path, dib, 75);
  if (r != platform::kImgOk) {
    QZ_ReportPictureWriteFailure(path, platform::ImageResultText(r));
    return false;
  }
  return true;
}

bool CTerrovaView::PrintPage(QPrinter& printer) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return false;
  ApplyTextFont();
  platform::DC dc(&printer);
  if (!dc.Painter()) return false;
  dc.SetPrinting(true);
  dc.SetMapMode(platform::MM_HIMETRIC);
  int mw = 0, mh = 0;
  doc->GetBaseMap()->PixelSize(&mw, &mh);
  doc->RenderMap(dc, std::max(0, marginX_), std::min(0, marginY_), mw, mh);
  return dc.Close();
}

void CTerrovaView::Print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  if (!PrintPage(printer)) platform::MessageBox::Show("The page could not be printed.");
}

void CTerrovaView::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dlg(&printer, this);
  connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintPage(*p); });
  dlg.exec();
}

void CTerrovaView::CopyInfo() {
  if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(QString::fromStdString(info_));
}

void CTerrovaView::FillContextMenu(QMenu& menu) {
  const bool map = GetDoc() && GetDoc()->GetBaseMap();
  struct Item {
    int id;
    const char* text;
    void (CTerrovaView::*run)();
  };
  static const Item items[] = {
      {7210, "Copy as DIB", nullptr},
      {7200, "Copy as EMF", nullptr},
      {7070, "&Save as BMP/WMF/EMF file", nullptr},
      {57607, "&Print...", &CTerrovaView::Print},
      {57609, "Pre&view", &CTerrovaView::PrintPreview},
      {1870, "Copy Info", &CTerrovaView::CopyInfo},
  };
  for (const Item& it : items) {
    QAction* a = menu.addAction(QString::fromUtf8(it.text));
    a->setData(it.id);
    a->setEnabled(map || it.id == 1870);
    const int id = it.id;
    auto run = it.run;
    connect(a, &QAction::triggered, this, [this, id, run] {
      if (id == 7210)
        CopyAsDib();
      else if (id == 7200)
        CopyAsEmf();
      else if (id == 7070)
        SaveToGraphicFile({});
      else if (run)
        (this->*run)();
    });
  }
  FillObjectMenu(menu);
  FillExtraMenu(menu);
}

void CTerrovaView::contextMenuEvent(QContextMenuEvent* e) {
  // The view's frame becomes the active one first, so that its commands
  // act on this map.
  platform::Application* app = platform::Application::Instance();
  if (app && app->GetMainFrame() && GetParentFrame())
    app->GetMainFrame()->ActivateFrame(GetParentFrame());
  QMenu menu(this);
  NoteHovered(e->pos().x(), e->pos().y());
  const QPoint at = mapFromGlobal(e->globalPos());
  double lon = 0, lat = 0;
  if (PositionAt(at.x(), at.y(), &lon, &lat)) cursor_[0] = lon, cursor_[1] = lat;
  FillContextMenu(menu);
  FillModeMenu(menu);
  menu.exec(e->globalPos());
}
