#include "mapapp/ui/MapView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

#include "app/QZ_Frame.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"

CTerrovaView::CTerrovaView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MapView"));
  setMouseTracking(true);
  setAcceptDrops(true);
  setMinimumSize(200, 150);
}

CTerrovaView::~CTerrovaView() = default;

CTerrovaDoc* CTerrovaView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CTerrovaView::OnInitialUpdate() {
  fitted_ = false;
  dirty_ = true;
  update();
}

void CTerrovaView::OnUpdate(platform::View*, long, void*) {
  dirty_ = true;
  update();
}

void CTerrovaView::ZoomFit() {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return;
  const int w = std::max(width(), 200), h = std::max(height(), 150);
  CBaseMap* bm = doc->GetBaseMap();
  bm->SetScale(bm->FitScale(w - 20, h - 20));
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  panX_ = (w - mw) / 2;
  panY_ = (h - mh) / 2;
  fitted_ = true;
  dirty_ = true;
  update();
}

void CTerrovaView::ZoomAt(double factor, int x, int y) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap() || !(factor > 0)) return;
  CBaseMap* bm = doc->GetBaseMap();
  const double before = bm->Factor();
  bm->SetScale(bm->GetScale() / factor);
  const double k = bm->Factor() / before;
  // The point under the cursor stays where it is.
  panX_ = int(std::lround(x - (x - panX_) * k));
  panY_ = int(std::lround(y - (y - panY_) * k));
  dirty_ = true;
  update();
}

void CTerrovaView::Pan(int dx, int dy) {
  panX_ += dx;
  panY_ += dy;
  dirty_ = true;
  update();
}

QImage CTerrovaView::Picture(int w, int h) {
  if (w <= 0) w = std::max(1, width());
  if (h <= 0) h = std::max(1, height());
  CTerrovaDoc* doc = GetDoc();
  if (doc && !fitted_) ZoomFit();
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (!doc) return image;
  {
    platform::DC dc(&image);
    // Logical y grows upwards; the map's corner sits at the pan position.
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(1, -1);
    dc.SetViewportOrg(panX_, panY_);
    // The terrain raster covers only the part of the map the picture shows.
    int mw = 0, mh = 0;
    if (doc->GetBaseMap()) doc->GetBaseMap()->PixelSize(&mw, &mh);
    const int left = std::max(0, -panX_), top = std::max(0, -panY_);
    doc->SetRasterWindow(left, top, std::min(mw, w - panX_) - left, std::min(mh, h - panY_) - top);
    doc->RenderMap(dc, 0, 0, mw, mh);
    dc.Close();
  }
  // The shown terrain lights or shades the whole picture.
  if (doc->CurrentTerrain() && doc->CurrentTerrain()->IsVisible())
    doc->ShadeTerrain(image.bits(), image.width(), image.height(), long(image.bytesPerLine()), 4,
                      panX_, panY_);
  return image;
}

void CTerrovaView::paintEvent(QPaintEvent*) {
  if (dirty_ || cache_.size() != size()) {
    cache_ = Picture(width(), height());
    dirty_ = false;
  }
  QPainter p(this);
  if (dragging_) p.fillRect(rect(), Qt::white);
  p.drawImage(dragging_ ? lastAt_ - pressAt_ : QPoint(0, 0), cache_);
}

void CTerrovaView::resizeEvent(QResizeEvent*) {
  if (!fitted_) ZoomFit();
  dirty_ = true;
}

bool CTerrovaView::LonLatAt(int x, int y, double* lon, double* lat) const {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return false;
  const CBaseMap* bm = doc->GetBaseMap();
  const double f = bm->Factor();
  const double mx = (x - panX_) / f, my = -(y - panY_) / f;
  double ll[2];
  bm->GetGeoProj()->ToLoLaOffsetF(float(mx), float(my), ll);
  *lon = ll[0];
  *lat = ll[1];
  return std::isfinite(ll[0]) && std::isfinite(ll[1]) && ll[0] >= bm->West() &&
         ll[0] <= bm->East() && ll[1] >= bm->South() && ll[1] <= bm->North();
}

std::string CTerrovaView::PositionText(int x, int y) const {
  double lon = 0, lat = 0;
  if (!LonLatAt(x, y, &lon, &lat)) return {};
  char buf[64];
  platform::SPrintC(buf, sizeof buf, "%.4f E, %.4f N", lon, lat);
  return buf;
}

QZ_GeoObj* CTerrovaView::PickAt(int x, int y, QZ_Gmap** found) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return nullptr;
  if (dirty_ || cache_.isNull()) {
    cache_ = Picture(width(), height());  // screen points of the layers follow the view
    dirty_ = false;
  }
  // Layers keep their objects' logical positions from the last drawing.
  const int lx = x - panX_, ly = -(y - panY_);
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

void CTerrovaView::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    dragging_ = true;
    pressAt_ = lastAt_ = at;
  }
}

void CTerrovaView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const std::string pos = PositionText(at.x(), at.y());
  Status(pos, 1);
  if (dragging_) {
    lastAt_ = at;
    update();
  }
}

void CTerrovaView::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_) return;
  dragging_ = false;
  const QPoint at = e->position().toPoint();
  const QPoint d = at - pressAt_;
  if (std::abs(d.x()) + std::abs(d.y()) <= 3) {
    // A click picks at its own position.
    QZ_Gmap* layer = nullptr;
    if (QZ_GeoObj* o = PickAt(at.x(), at.y(), &layer))
      Status(layer->GetTitle() + ": " + o->GetText(), 0);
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
  if (added) doc->UpdateAllViews(nullptr, kMapHintAddedFile);
}
