/*
 * Draws the Coulomb model on two scrollable pages, a plan and a stack of sections, and turns mouse
 * work on the plan into picked points, section ends and polygons. Both views look the model up
 * when they need it, size the page from it and paint it into a cached picture, which the plan also
 * shades by its terrain. Mouse events are converted to page units first; a move refreshes the
 * cursor position and the picked object, and a press or release copies what the last move left
 * there. Results leave through the frame.
 */
#include "coulomb/ui/CoulombViews.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/Palette.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "coulomb/CoulombRender.h"
#include "coulomb/CoulombVyr.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

using platform::POINT;

namespace {

// Command ids of the document's menus and the main toolbar.
enum : int {
  ID_EXPORT_PICTURE = 32731,
  ID_COPY_DIB = 32732,
  ID_COPY_EMF = 32736,
  ID_CHOOSE_FONT = 90,
  ID_SEND_LONLAT = 32270,
  ID_REDRAW = 22790,
  ID_RECORD = 36890,
};
constexpr long kCoulombHint = 128;

// Prefers the document's own plan model and falls back to its general Coulomb object if that has
// the right type. The result is null for another kind of document or one without a model, so each
// caller has to test it.
QZ_CoulombVyr* DocumentModel(const platform::View& v) {
  auto* doc = dynamic_cast<QZ_Doc*>(v.GetDocument());
  if (!doc) return nullptr;
  if (QZ_CoulombVyr* m = doc->GetCoulombVyr()) return m;
  return dynamic_cast<QZ_CoulombVyr*>(doc->GetCoulomb());
}

// A scale of zero or below counts as 1:1000000, which keeps the divisions by it in the page
// geometry finite.
double MapScale(const QZ_CoulombDomain& d) { return d.mapScale > 0 ? d.mapScale : 1000000.0; }

// Registers the commands that are the same for both views. ID_COPY_DIB is left to the
// constructors, because the plan has its own CopyAsDib that can crop the picture while the section
// view uses the base one.
void SetupCommands(QZ_View& v) {
  v.OnCommand(ID_EXPORT_PICTURE, [&v] { v.SaveToGraphicFile({}); });
  v.OnCommand(ID_COPY_EMF, [&v] { v.CopyAsEmf(); });
  v.OnCommand(ID_CHOOSE_FONT, [&v] { v.ChooseFont(); });
}

// The "Graph" pop-up of the Coulomb document's menu: its picture commands.
void GraphMenu(QZ_View& v, const QPoint& global) {
  QMenu menu(&v);
  const std::pair<int, const char*> items[] = {{ID_COPY_DIB, "Copy graph as DIB"},
                                               {ID_COPY_EMF, "Copy graph as EMF"},
                                               {ID_EXPORT_PICTURE, "Export Picture..."},
                                               {ID_CHOOSE_FONT, "Font..."}};
  for (const auto& [id, text] : items) {
    QAction* a = menu.addAction(QString::fromUtf8(text));
    a->setData(id);
  }
  // The menu runs modally and gives null when it is dismissed. The chosen action belongs to the
  // local menu, so its id must be read before this function returns.
  QAction* chosen = menu.exec(global);
  if (chosen) v.OnCmdMsg(chosen->data().toInt());
}

}  // namespace

// Places xmin on the left margin and ymax on the top margin. A metre is 100000 units of 0.01 mm,
// so at 1:1000000 u is 0.1; with xmin = -50000 and a margin of 1500, ox becomes 1500 + 5000 =
// 6500. The origin is cut to whole page units.
Clb_PlanGeometry Clb_PlanGeometry::Of(const QZ_CoulombDomain& d, int xMargin, int yMargin) {
  Clb_PlanGeometry g;
  g.u = 100000.0 / MapScale(d);
  g.ox = int(xMargin - d.xmin * g.u);
  g.oy = int(yMargin - d.ymax * g.u);
  return g;
}

platform::SIZE Clb_PlanPageSize(const QZ_CoulombDomain& d, int heightMargin) {
  const double u = 100000.0 / MapScale(d);
  const double w = (d.xmax - d.xmin) * u + 3000, h = (d.ymax - d.ymin) * u + heightMargin;
  // The clamp keeps a huge extent within the range of int, where the conversion would otherwise be
  // undefined. A map 200000 m wide at 1:1000000 gives 20000 + 3000 = 23000 units.
  return {int(std::clamp(w, -1e9, 1e9)), int(std::clamp(h, -1e9, 1e9))};
}

std::string Clb_FormatPosition(double lon, double lat, int format, const QZ_Dem* terrain) {
  float height = 0;
  const bool found = terrain && terrain->HeightAt(lon, lat, &height) != 0;
  char text[160];
  if (format < 1) {
    // The wider format leaves room for a minus sign: 120.12345 fills nine characters and
    // -120.12345 fills ten, so the columns of a record stay aligned.
    const bool positive = lon > 0 && lat > 0;
    const char* f = positive ? (found ? "%9.5f\t%8.5f\tH=%f" : "%9.5f\t%8.5f")
                             : (found ? "%10.5f\t%9.5f\tH=%f" : "%10.5f\t%9.5f");
    if (found)
      platform::SPrintC(text, sizeof text, f, lon, lat, double(height));
    else
      platform::SPrintC(text, sizeof text, f, lon, lat);
    return text;
  }
  // Degrees, minutes and seconds of the magnitude in single precision; the
  // sign goes with the degrees so that west and south stay west and south.
  struct Dms {
    std::string degrees;
    int minutes;
    float seconds;
  };
  auto dms = [](double value) {
    const float v = std::fabs(float(value));
    int d = int(v);
    int m = int((v - float(d)) * 60.0f);
    float s = ((v - float(d)) * 60.0f - float(m)) * 60.0f;
    // Carries the rounding upwards by hand: 29 degrees 59 minutes 59.998 seconds becomes 30 0 0.00
    // instead of showing sixty seconds.
    if (s >= 59.995f) {  // would print as 60.00
      s = 0;
      if (++m == 60) m = 0, ++d;
    }
    // The minus is written as text because an integer zero cannot carry it: -0.5 gives "-0"
    // degrees and 30 minutes. It is dropped when all three parts would print as zero.
    return Dms{(value < 0 && (d > 0 || m > 0 || s >= 0.005f) ? "-" : "") + std::to_string(d), m, s};
  };
  const Dms a = dms(lon), b = dms(lat);
  if (found)
    platform::SPrintC(text, sizeof text, "%3s %2d %5.2f\t%2s %2d %5.2f\tH=%f", a.degrees.c_str(),
                      a.minutes, double(a.seconds), b.degrees.c_str(), b.minutes, double(b.seconds),
                      double(height));
  else
    platform::SPrintC(text, sizeof text, "%3s %2d %5.2f\t%2s %2d %5.2f", a.degrees.c_str(),
                      a.minutes, double(a.seconds), b.degrees.c_str(), b.minutes,
                      double(b.seconds));
  return text;
}

// ---------------------------------------------------------------------------
// Fault and section view

Clb_SectionView::Clb_SectionView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kCoulombHint;
  m_xMargin = 1500;
  // Page y runs upwards from the top edge, so a negative margin lies below that edge: -1000 is 10
  // mm down.
  m_yMargin = -1000;
  SetupCommands(*this);
  OnCommand(ID_COPY_DIB, [this] { QZ_View::CopyAsDib(); });
}

Clb_SectionView::~Clb_SectionView() = default;

// A model set with SetModel takes precedence; otherwise the document is asked at each call, so no
// pointer to its model is kept here.
QZ_CoulombVyr* Clb_SectionView::Model() const { return model_ ? model_ : DocumentModel(*this); }

void Clb_SectionView::ApplyModelPageSize() {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  platform::SIZE s;
  m->SectionPageSize(&s);
  SetPageSize(s.cx, s.cy);
  // The sections stack downwards: the page scrolls over all of them and
  // the legends under the last (the base rule sizes the page by its width).
  const int tall = std::min(s.cy - m_yMargin + 3000, 120000);
  // Runs after SetPageSize and only ever raises the height that call left. A section height of
  // 20000 with the margin of -1000 asks for 24000 units; the limit of 120000 units is 1.2 m of
  // page.
  if (tall > m_scrollSize.cy) SetScrollSizes({m_scrollSize.cx, tall});
}

void Clb_SectionView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  // The page takes its size from the model before the picture is rebuilt, so that the picture is
  // made for the new size.
  ApplyModelPageSize();
  QZ_View::RebuildCache();
}

void Clb_SectionView::OnUpdate(platform::View* sender, long hint, void* object) {
  QZ_View::OnUpdate(sender, hint, object);
  ApplyModelPageSize();
}

void Clb_SectionView::DrawContent(platform::DC& dc) {
  // Without a model nothing is drawn and the page stays empty.
  if (QZ_CoulombVyr* m = Model()) m->DrawSections(dc, m_xMargin, m_yMargin);
}

void Clb_SectionView::UpdatePage() {
  ApplyModelPageSize();
  QZ_View::RebuildCache();
  viewport()->update();
}

void Clb_SectionView::contextMenuEvent(QContextMenuEvent* e) {
  if (QZ_Frame* f = dynamic_cast<QZ_Frame*>(GetParentFrame())) f->setFocus();
  GraphMenu(*this, e->globalPos());
}

// ---------------------------------------------------------------------------
// Plan view

Clb_SurfView::Clb_SurfView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kCoulombHint;
  m_xMargin = 1500;
  m_yMargin = -1000;
  // The views' shared text font.
  platform::Font& font = SharedFont();
  font = platform::Font();
  font.height = 18;
  font.width = 0;
  font.escapement = 0;
  font.orientation = 0;
  font.weight = platform::FW_NORMAL;
  font.face = "Times New Roman";
  // Without tracking, Qt reports moves only while a button is held. The status line, the picking
  // and the position that a press uses all depend on moves with no button down.
  viewport()->setMouseTracking(true);
  // The plan shows whole in its pane.
  SetFitToPane(true);
  SetupCommands(*this);
  OnCommand(ID_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_SEND_LONLAT, [this] { OnSendLonLat(); });
}

Clb_SurfView::~Clb_SurfView() = default;

QZ_CoulombVyr* Clb_SurfView::Model() const { return model_ ? model_ : DocumentModel(*this); }

// A frame set with SetFrame wins over the parent frame. The result may be null, and the callers
// then drop their message.
QZ_Frame* Clb_SurfView::Frame() const {
  if (frame_) return frame_;
  return dynamic_cast<QZ_Frame*>(const_cast<Clb_SurfView*>(this)->GetParentFrame());
}

// Null when the frame does not implement the plan host interface; OnLButtonDown then falls back to
// the plain frame operations.
Clb_PlanViewHost* Clb_SurfView::Host() const { return dynamic_cast<Clb_PlanViewHost*>(Frame()); }

void Clb_SurfView::ApplyPlanPageSize(int heightMargin) {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  const platform::SIZE s = Clb_PlanPageSize(m->domain, heightMargin);
  SetPageSize(s.cx, s.cy);
}

void Clb_SurfView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  if (QZ_CoulombVyr* m = Model())
    if (Clb_PlanViewHost* h = Host()) h->ShowInputFile(m->projectPath);
  ApplyPlanPageSize(8000);
  RebuildCache();
}

void Clb_SurfView::OnUpdate(platform::View* sender, long hint, void* object) {
  QZ_View::OnUpdate(sender, hint, object);
  ApplyPlanPageSize(4000);
}

void Clb_SurfView::Refresh() {
  ApplyPlanPageSize(8000);
  QZ_View::Refresh();
}

void Clb_SurfView::DrawContent(platform::DC& dc) {
  if (QZ_CoulombVyr* m = Model()) m->Render(dc, m_xMargin, m_yMargin);
}

// ShadeRelief multiplies the pixels in place, so it belongs directly after the base class has
// drawn a fresh picture. Calling it again on the same picture would darken the relief twice.
void Clb_SurfView::RebuildCache() {
  QZ_View::RebuildCache();
  ShadeRelief();
}

void Clb_SurfView::ShadeRelief() {
  QZ_CoulombVyr* m = Model();
  // Each missing piece (model, picture, terrain, projection, or the terrain switched off) leaves
  // the picture as drawn. The grid must be at least 3 by 3, since the slope is taken from
  // neighbouring nodes.
  if (!m || !HasCache()) return;
  QZ_Dem* dem = m->GetDem();
  const QZ_GeoProj* proj = m->QZ_Coulomb::GetProjection();
  if (!dem || !proj || !m->domain.terrainShown) return;
  float** z = dem->GetGrid();
  const int nx = dem->GetColumnCount(), ny = dem->GetRowCount();
  const double west = dem->header.x0, east = dem->header.x1;
  const double south = dem->header.y0, north = dem->header.y1;
  if (!z || nx < 3 || ny < 3 || !(east > west) || !(north > south)) return;
  // Grid cells per degree, used below to turn a longitude and latitude into a column and row: 1200
  // columns over 2 degrees give 600 cells per degree.
  const double cx = nx / (east - west), cy = ny / (north - south);
  const QZ_CoulombDomain& d = m->domain;
  const double E = proj->zScale > 0 ? proj->zScale : 1.0;
  // Dividing the cell size by the vertical scale has the same effect on the slope as multiplying
  // the heights by it. With a scale of 2, a 1000 m cell counts as 500 m.
  const double h = ((d.xmax - d.xmin) / nx) / E;
  const double u = 100000.0 / MapScale(d);
  platform::Dib& dib = MutableCache();
  const int W = dib.Width(), H = dib.Height();
  // The loop below addresses three bytes per pixel, so a picture of another depth is left
  // unshaded.
  if (W < 1 || H < 1 || dib.BitCount() != 24) return;
  // Metres per pixel: a page of 23000 units at u = 0.1 covers 230000 m, which over 1150 pixels is
  // 200 m each.
  const double dx = m_scrollSize.cx / u / W, dy = m_scrollSize.cy / u / H;
  // Map position of the top left pixel. It lies outside the map by the margins: at u = 0.1 that is
  // 15000 m west of xmin and 10000 m north of ymax.
  const double x0 = d.xmin - m_xMargin / u, y0 = d.ymax - m_yMargin / u;
  const QZ_Vector3D L = m->display.light;
  auto unit = [](double v[3]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
  };
#pragma omp parallel for schedule(static)
  // Rows are shaded in parallel. Each pass writes only its own row and keeps its working values
  // local; ToLoLa is called from several threads at once, so it must not change shared state.
  for (int r = 0; r < H; ++r) {
    std::uint8_t* row = dib.Row(r);
    for (int c = 0; c < W; ++c) {
      double ll[2];
      proj->ToLoLa(x0 + c * dx, y0 - r * dy, ll);
      const int i = int((ll[0] - west) * cx), j = int((ll[1] - south) * cy);
      // Pixels outside the terrain, and those on its border cells, keep their colour; the next
      // lines read the nodes at i - 1, i + 1 and j + 1.
      if (i < 1 || i > nx - 2 || j < 1 || j > ny - 2) continue;
      // The vectors a and b run from the node to its north-east and north-west neighbours, and
      // their cross product a x b points upwards. On flat ground the normal is (0, 0, 1) and the
      // brightness is simply L.z.
      double a[3] = {h, h, double(z[j + 1][i + 1]) - z[j][i]};
      double b[3] = {-h, h, double(z[j + 1][i - 1]) - z[j][i]};
      unit(a);
      unit(b);
      double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                     a[0] * b[1] - a[1] * b[0]};
      unit(n);
      double f = n[0] * L.x + n[1] * L.y + n[2] * L.z;
      // Written as a negated test so that a NaN from a bad height also ends up as 0. Slopes facing
      // away from the light turn black instead of taking a negative factor.
      if (!(f > 0)) f = 0;
      std::uint8_t* px = row + 3 * c;
      // The normal has unit length, so the factor stays at or below 1 only while display.light is
      // no longer than a unit vector; a longer one could push a byte past 255. A channel of 200
      // with a factor of 0.5 becomes 100.
      for (int k = 0; k < 3; ++k) px[k] = std::uint8_t(int(px[k] * f));
    }
  }
  // Called once after the parallel loop, when all rows have been written.
  CacheChanged();
}

bool Clb_SurfView::CopyAsDib() {
  QZ_CoulombVyr* m = Model();
  if (!HasCache()) return false;
  platform::WaitCursor wait;
  QImage image = CacheImage();
  if (m && m->display.gridLines <= 0) {
    // Pixels per page unit, taken from the picture itself, so the crop fits whatever resolution
    // the cache was made at.
    const double px = double(image.width()) / m_scrollSize.cx;
    const double py = double(image.height()) / m_scrollSize.cy;
    const double u = 100000.0 / MapScale(m->domain);
    const QRect r(int(std::lround(m_xMargin * px)), int(std::lround(-m_yMargin * py)),
                  int(std::lround((m->domain.xmax - m->domain.xmin) * u * px)),
                  int(std::lround((m->domain.ymax - m->domain.ymin) * u * py)));
    // Cutting the rectangle to the picture matters because QImage::copy would fill the parts that
    // lie outside it with blank pixels.
    image = image.copy(r.intersected(image.rect()));
  }
  if (image.isNull()) return false;
  if (QClipboard* cb = QGuiApplication::clipboard()) {
    auto* mime = new QMimeData;
    mime->setImageData(image);
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    cb->setMimeData(mime);
    return true;
  }
  return false;
}

bool Clb_SurfView::ExportKml() {
  QZ_CoulombVyr* m = Model();
  if (!m) return false;
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Save;
  req.title = "Specify a plugin file of Google Earth";
  req.filter = "KML file(*.kml)|*.kml||";
  req.defaultExt = "kml";
  const platform::FileDialogResult res = platform::FileDialog::Ask(req);
  if (!res.ok || res.path().empty()) return false;
  const std::string kmlPath = res.path();
  std::string imagePath = kmlPath;
  const std::size_t dot = imagePath.find_last_of('.');
  const std::size_t slash = imagePath.find_last_of("/\\");
  // Only a dot in the file name counts as an extension: "run.1/map" keeps its folder and becomes
  // "run.1/map.jpg", while "run.1/map.kml" loses ".kml" first.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) imagePath.erase(dot);
  imagePath += ".jpg";
  QZ_DemEx* grid = nullptr;
  for (auto& e : m->GetResultGrids())
    if (e && e->grid &&
        QZ_ResultGridName(*e->grid).find("Horizontal grids(deg)") != std::string::npos) {
      grid = e->grid.get();
      break;
    }
  if (!grid) return false;
  const int v = m->selectedOutput;
  // Output v is stored in frame v + 2. With 8 frames the outputs 1 to 5 are accepted; a different
  // selection ends the export before a file is written.
  float** layer = v >= 1 && v + 2 < grid->GetFrameCount() ? grid->Frame(v + 2) : nullptr;
  if (!layer) return false;
  QZ_Pal1C palette;
  QZ_ResultGridPalette(*m, *grid, v, palette);
  // The image: north up, one pixel per node.
  const int nx = grid->GetColumnCount(), ny = grid->GetRowCount();
  QImage image(nx, ny, QImage::Format_RGB32);
  if (image.isNull()) return false;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const platform::COLORREF c = palette.ValueToColor(layer[i][j], 1.0);
      // Grid rows count from the south but image rows from the top, so row 0 goes to the bottom
      // line. The layer is indexed by column first.
      image.setPixel(i, ny - 1 - j,
                     qRgb(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)));
    }
  // The picture is written before the KML, so a failure here leaves no new overlay file without
  // its image.
  const int r = platform::SaveDibAsImage(imagePath, platform::Dib::FromImage(image), 75);
  if (r != platform::kImgOk) {
    const std::string why =
        "The KML image " + imagePath + " could not be written: " + platform::ImageResultText(r);
    platform::LogText(platform::LogLevel::Warning, why);
    platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (!grid->WriteKmlGroundOverlay(kmlPath, "Coulomb stress change")) {
    const std::string why = "The KML file " + kmlPath + " could not be written.";
    platform::LogText(platform::LogLevel::Warning, why);
    platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  platform::Shell::Open(kmlPath);
  return true;
}

std::string Clb_SurfView::FormatPosition(double lon, double lat) const {
  QZ_CoulombVyr* m = Model();
  return Clb_FormatPosition(lon, lat, coordinateFormat, m ? m->GetDem() : nullptr);
}

void Clb_SurfView::OnSendLonLat() {
  if (QZ_Frame* f = Frame()) f->SetPickedPoint(cursorLonLat, 0);
}

void Clb_SurfView::ShowStatus(const std::string& text) {
  statusText = text;
  if (QZ_Frame* f = Frame()) f->ShowStatusText(text, 0);
}

void Clb_SurfView::SendToFrame(int command) {
  if (QZ_Frame* f = Frame()) f->OnCmdMsg(command);
}

// Without a model both outputs keep their old values. Without a projection only the map position
// is refreshed.
void Clb_SurfView::UpdatePositions(POINT p, QZ_Vector2D& lonLat, QZ_Vector2D& map) const {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  const Clb_PlanGeometry g = Clb_PlanGeometry::Of(m->domain, m_xMargin, m_yMargin);
  map = g.PageToMap(p.x, p.y);
  if (const QZ_GeoProj* proj = m->QZ_Coulomb::GetProjection()) {
    double ll[2];
    proj->ToLoLa(map.x, map.y, ll);
    lonLat = QZ_Vector2D(ll[0], ll[1]);
  }
}

POINT Clb_SurfView::ViewportToPage(QPoint p) const {
  // Page units per pixel, with 2540 units of 0.01 mm to the inch. At 96 dpi and zoom 1, an
  // unscrolled pixel (96, 96) becomes (2540, -2540); y is negated because the page counts upwards.
  const double sx = 2540.0 / (ScreenDpiX() * Zoom()), sy = 2540.0 / (ScreenDpiY() * Zoom());
  return POINT{int(std::lround((p.x() + horizontalScrollBar()->value()) * sx)),
               int(std::lround(-(p.y() + verticalScrollBar()->value()) * sy))};
}

void Clb_SurfView::OnMouseMove(POINT p, bool leftDown) {
  if (leftDown && (mode == kRecord || mode == kSection || mode == kPolygon)) {
    dragPoint = p;
    rubber_ = true;
    viewport()->update();
  }
  // A drag continues to this point on purpose: the release takes its end point from the cursor
  // position refreshed here. The chain is cleared so that a press cannot act on an object the
  // cursor has left.
  pickChain = nullptr;
  UpdatePositions(p, cursorLonLat, cursorMap);
  switch (mode) {
    case kRecord:
      viewport()->setCursor(Qt::CrossCursor);
      ShowStatus("Clicks to record coordinates");
      return;
    case kSection:
      viewport()->setCursor(Qt::SizeBDiagCursor);
      ShowStatus("Click and drag to define a section");
      return;
    case kPolygon: {
      int ax = 100000, ay = 100000;
      auto* doc = dynamic_cast<QZ_Doc*>(GetDocument());
      const std::vector<QZ_Vector2D>* poly = doc ? doc->GetPolygon() : nullptr;
      if (poly && poly->size() >= 2) {
        // Differences in units of 0.00001 degree, so the pointing hand appears within 0.002 degree
        // of the first vertex. This affects only the cursor shape; OnLButtonUp decides the closing
        // by distance on the page.
        ax = int(std::fabs(cursorLonLat.x - poly->front().x) * 100000);
        ay = int(std::fabs(cursorLonLat.y - poly->front().y) * 100000);
      }
      viewport()->setCursor(ax < 200 && ay < 200 ? Qt::PointingHandCursor : Qt::CrossCursor);
      ShowStatus("Clicks to define a polygon");
      return;
    }
    default: break;
  }
  viewport()->setCursor(Qt::ArrowCursor);
  if (QZ_CoulombVyr* m = Model()) pickChain = m->PickAll(p.x, p.y, 0);
  if (pickChain) {
    viewport()->setCursor(Qt::PointingHandCursor);
    int n = 0;
    // The limit ends the count even if the chain were to run in a circle.
    for (QZ_GeoObj* o = pickChain; o && n < 1000000; o = o->GetNext()) ++n;
    const std::string t = pickChain->GetFieldsText(0);
    char text[512];
    if (n == 1)
      platform::SPrintC(text, sizeof text, "1 object: %s", t.c_str());
    else
      platform::SPrintC(text, sizeof text, "%d objects: %s", n, t.c_str());
    ShowStatus(text);
  } else {
    char text[128];
    platform::SPrintC(text, sizeof text, "(%9.5f, %8.5f)(%7.3f, %7.3f)", cursorLonLat.x,
                      cursorLonLat.y, cursorMap.x, cursorMap.y);
    ShowStatus(text);
  }
}

void Clb_SurfView::OnLButtonDown(POINT p) {
  pressPoint = dragPoint = p;
  pressLonLat = cursorLonLat;
  pressMap = cursorMap;
  if (pickChain) {
    const std::string t = pickChain->GetFieldsText(0);
    const std::size_t at = t.find("F1(");
    // A picked object without "F1(" in its text uses up the press: no point is passed on.
    if (at == std::string::npos) return;
    float strike = 0, dip = 0, rake = 0;
    ParseRangeTextF(t.c_str() + at + 3, strike, dip, rake);
    // The depth is positive downwards and 10 when the text has no "cmt:" entry; the frame receives
    // it as a height, so 12 is passed as -12.
    const float depth = GetKeyFloat(t, "cmt:", 10.0f);
    if (Clb_PlanViewHost* h = Host()) h->PassPickedMechanism(strike, dip, rake);
    if (QZ_Frame* f = Frame()) f->SetPickedPoint(pressLonLat, -depth);
    return;
  }
  if (mode == kRecord) {
    // The line is added on the press; the release then only decides whether the frame is told.
    recordText += FormatPosition(pressLonLat.x, pressLonLat.y) + "\r\n";
  } else if (mode == kPolygon) {
    auto* doc = dynamic_cast<QZ_Doc*>(GetDocument());
    if (std::vector<QZ_Vector2D>* poly = doc ? doc->GetPolygon() : nullptr) {
      if (poly->empty()) polygonStart = p;
      poly->push_back(pressLonLat);
    }
  } else if (Clb_PlanViewHost* h = Host()) {
    h->PassPickedMapPoint(pressLonLat);
  } else if (QZ_Frame* f = Frame()) {
    f->SetPickedPoint(pressLonLat, 0);  // a frame without the Coulomb sheets
  }
}

void Clb_SurfView::OnLButtonUp(POINT p) {
  releasePoint = p;
  releaseLonLat = cursorLonLat;
  releaseMap = cursorMap;
  if (rubber_) {
    rubber_ = false;
    viewport()->update();
  }
  if (mode == kSection) {
    if (QZ_Frame* f = Frame()) {
      // The frame gets the same two ends twice, in map coordinates and in longitude and latitude.
      // The view then leaves section mode, so one drag defines one section.
      f->SetSectionXY(pressMap, releaseMap);
      f->SetSectionLonLat(pressLonLat, releaseLonLat);
    }
    mode = kBrowse;
  } else if (mode == kPolygon) {
    const double ex = double(p.x) - polygonStart.x, ey = double(p.y) - polygonStart.y;
    // The polygon ends when the button is released within 200 page units, or 2 mm, of where its
    // first vertex was pressed.
    if (ex * ex + ey * ey < 40000) {
      auto* doc = dynamic_cast<QZ_Doc*>(GetDocument());
      std::vector<QZ_Vector2D>* poly = doc ? doc->GetPolygon() : nullptr;
      // Two vertices stand for a centre and a point on the rim, and are replaced by a 12-sided
      // polygon. A centre (100, 30) with rim point (103, 34) has radius 5, so the first vertex is
      // (105, 30) and the fourth (100, 35).
      if (poly && poly->size() == 2) {
        const QZ_Vector2D c = (*poly)[0], q = (*poly)[1];
        const double r = std::hypot(q.x - c.x, q.y - c.y);
        poly->clear();
        for (int k = 0; k < 12; ++k)
          poly->push_back(
              QZ_Vector2D(c.x + r * std::cos(k * M_PI / 6), c.y + r * std::sin(k * M_PI / 6)));
      }
      mode = kBrowse;
      QApplication::beep();
      SendToFrame(ID_REDRAW);
    }
  } else if (mode == kRecord) {
    const double ex = double(p.x) - pressPoint.x, ey = double(p.y) - pressPoint.y;
    // Only a release within 100 page units, or 1 mm, of the press counts as a click and sends the
    // record command.
    if (ex * ex + ey * ey < 10000) {
      QApplication::beep();
      SendToFrame(ID_RECORD);
    }
  }
}

void Clb_SurfView::mouseMoveEvent(QMouseEvent* e) {
  OnMouseMove(ViewportToPage(e->position().toPoint()), e->buttons() & Qt::LeftButton);
}

void Clb_SurfView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mousePressEvent(e);
  const POINT p = ViewportToPage(e->position().toPoint());
  if (mode == kRecord || mode == kPolygon) {
    rubber_ = false;
    viewport()->update();
  }
  OnLButtonDown(p);
}

void Clb_SurfView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mouseReleaseEvent(e);
  OnLButtonUp(ViewportToPage(e->position().toPoint()));
}

void Clb_SurfView::paintEvent(QPaintEvent* e) {
  QZ_View::paintEvent(e);
  // The marks are redrawn with each paint on top of the base picture, so the cache never contains
  // them and nothing has to be erased.
  if (!rubber_ && !(mode == kRecord || mode == kPolygon)) return;
  // The rubber line of a drag and the cross of the last press, drawn over
  // the picture instead of by inverting pixels.
  QPainter p(viewport());
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(Qt::white, 1));
  const QPoint a = PageToViewport(pressPoint);
  if (rubber_) p.drawLine(a, PageToViewport(dragPoint));
  if (mode == kRecord || mode == kPolygon) {
    p.drawLine(PageToViewport({pressPoint.x, pressPoint.y - 10}),
               PageToViewport({pressPoint.x, pressPoint.y + 10}));
    p.drawLine(PageToViewport({pressPoint.x - 10, pressPoint.y}),
               PageToViewport({pressPoint.x + 10, pressPoint.y}));
  }
}

void Clb_SurfView::contextMenuEvent(QContextMenuEvent* e) { GraphMenu(*this, e->globalPos()); }
