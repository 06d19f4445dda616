// The epicentre map of the waveform window and its two ways of locating
// the current event.
#include "mapapp/ui/SeisMapView.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/SeisSheet.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"
#include "waveform/WaveData.h"

// Shows epicentres and stations on a square map and locates the current event from clicks on it.
// Fit chooses the window in projected metres and its scale; drawing and mouse handling both
// convert through that window, so they agree only after the same Fit. Ctrl with a left click
// locates from picked phases after a dialog, Shift from S minus P times alone. Both write the
// result into the layer's current event and then refresh the sheet row and the picture. Layer,
// loaded set and projection are fetched at each use and may be null.
CMapView::CMapView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kSeisHintMap;
  m_xMargin = 1000;
  m_yMargin = -1000;
  setMouseTracking(true);
}

QZ_GmapSeisEvt* CMapView::EventLayer() const {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  return doc ? doc->SeismicEventLayer() : nullptr;
}

QZ_WaveData* CMapView::WaveData() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  return layer ? layer->GetWaveData() : nullptr;
}

QZ_GeoProj* CMapView::Projection() const {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  return doc ? doc->GetProjection() : nullptr;
}

void CMapView::Fit() {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_GeoProj* proj = Projection();
  if (!layer || !proj) return;
  // Starts inside out, so the first point sets both limits and an untouched pair shows that there
  // was no point.
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  auto take = [&](double lon, double lat) {
    double p[2];
    proj->ToMapXYF(float(lon), float(lat), p);
    // One position that cannot be projected would otherwise spoil the limits for all the others.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  };
  for (const QZ_EqEvent& e : layer->quakes) take(e.longitude, e.latitude);
  if (QZ_WaveData* set = WaveData())
    for (const auto& s : set->stations)
      if (s->longitude >= -180) take(s->longitude, s->latitude);
  // With nothing to show, the previous window and scale stay in force.
  if (lo[0] > hi[0]) return;
  // A margin of a tenth around everything, at least 10 km across.
  const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
  // The larger extent decides, which keeps the map square. An extent of 100 by 40 km gives a half
  // width of 60 km, so the window is 120 km across with 10 km to spare on each side of the wider
  // direction.
  const double half = std::max({(hi[0] - lo[0]) * 0.6, (hi[1] - lo[1]) * 0.6, 5000.0});
  x0_ = cx - half, x1_ = cx + half, y0_ = cy - half, y1_ = cy + half;
  // Page units per metre: a window of 120 km gives 0.125.
  k_ = 15000.0 / (x1_ - x0_);
  m_pageSize = {15000, 15000};
  // m_yMargin is negative, so subtracting it adds the margin; both sizes come to 18000.
  SetScrollSizes({m_pageSize.cx + 2 * m_xMargin + 1000, m_pageSize.cy - 2 * m_yMargin + 1000});
}

// Hint 0 means a general update and passes as well. The filter has been applied here, so the base
// class is given 0.
void CMapView::OnUpdate(platform::View* sender, long hint, void* object) {
  if (hint != 0 && !(hint & m_hintMask)) return;
  Fit();
  QZ_View::OnUpdate(sender, 0, object);
}

// The window's top edge y1_ lands on page y -1000 and its bottom edge on -16000, since page y
// falls downward. Without a projection the result is the page origin.
platform::POINT CMapView::PageOf(double lon, double lat) const {
  QZ_GeoProj* proj = Projection();
  if (!proj) return {0, 0};
  double p[2];
  proj->ToMapXYF(float(lon), float(lat), p);
  return {m_xMargin + int(std::lround(k_ * (p[0] - x0_))),
          m_yMargin - int(std::lround(k_ * (y1_ - p[1])))};
}

// The inverse of PageOf. Without a projection the outputs are left untouched, so callers set them
// beforehand.
void CMapView::PositionOf(platform::POINT p, double* lon, double* lat) const {
  QZ_GeoProj* proj = Projection();
  if (!proj) return;
  const double x = x0_ + (p.x - m_xMargin) / k_, y = y1_ - (m_yMargin - p.y) / k_;
  double out[2];
  proj->ToLoLa(x, y, out);
  *lon = out[0];
  *lat = out[1];
}

void CMapView::DrawContent(platform::DC& dc) {
  using namespace platform;
  // Reset before the early returns, so an empty map reports zero instead of the counts of the last
  // drawing.
  drawnEvents_ = drawnStations_ = 0;
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer || !Projection()) return;
  PenSelect pen(dc, Pen(PS_SOLID, 25, RGB(0, 0, 0)));
  {
    BrushSelect brush(dc, Brush(RGB(0, 0, 0)));
    for (std::size_t i = 0; i < layer->quakes.size(); ++i) {
      const POINT c = PageOf(layer->quakes[i].longitude, layer->quakes[i].latitude);
      const int r = int(i) == layer->currentEvent ? 150 : 80;
      dc.Ellipse(c.x - r, c.y + r, c.x + r, c.y - r);
      ++drawnEvents_;
    }
  }
  QZ_WaveData* set = WaveData();
  if (!set) return;
  BrushSelect brush(dc, Brush(RGB(0, 0, 255)));
  for (const auto& s : set->stations) {
    // Stations with a longitude below -180 are left out here as in Fit and in both locating
    // methods.
    if (s->longitude < -180) continue;
    const POINT c = PageOf(s->longitude, s->latitude);
    // The current station is recognised by its address in the set, not by name or position.
    const int r = s.get() == set->GetCurrentStation() ? 150 : 100;
    dc.Rectangle(c.x - r, c.y + r, c.x + r, c.y - r);
    ++drawnStations_;
  }
}

void CMapView::Say(const std::string& text) { platform::MessageBox::Show(text); }

void CMapView::Refresh() {
  // The map sits inside tabs and splitters, so the frame is searched for up the chain of parents.
  // Outside such a frame only the map itself is redrawn.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = dynamic_cast<CSeisFrame*>(w)) {
      if (CGridSeis* sheet = frame->GetSheet()) sheet->RefreshCurrentEventRow();
      break;
    }
  RebuildCache();
  viewport()->update();
}

// Uses the picks of the stations around the clicked point. Returns false with the event unchanged
// when there are too few picks or the dialog is cancelled.
bool CMapView::LocateFromClick(double lon, double lat) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  QZ_GeoProj* proj = Projection();
  QZ_EqEvent* event = layer ? layer->GetCurrentEvent() : nullptr;
  if (!event || !set || !proj) return false;
  double c[2];
  proj->ToMapXYF(float(lon), float(lat), c);
  QZ_EqLocation loc;
  loc.DeleteAll();
  loc.SetEarthModel(layer->earthModel);
  double t0 = 1e10;
  for (const auto& s : set->stations) {
    if (s->longitude < -180) continue;
    double p[2];
    proj->ToMapXYF(s->longitude, s->latitude, p);
    // Projected coordinates are in metres, so only stations within 500 km of the click take part.
    if (std::hypot(p[0] - c[0], p[1] - c[1]) > 500000) continue;
    QZ_LocObservation o;
    // The locator works in kilometres, hence the division here and the factor 1000 on the way
    // back. Height counts as negative depth.
    o.x = float(p[0] / 1000), o.y = float(p[1] / 1000), o.z = -s->elevation / 1000;
    o.weight = 1;
    // Only picked phases take part.
    if (s->pTime > 0) {
      o.phase = 'P', o.time = s->pTime;
      loc.AddObservation(o);
      t0 = std::min<double>(t0, s->pTime);
    }
    // Independent of the P pick: a station can give two observations, one or none.
    if (s->sTime > 0) {
      o.phase = 'S', o.time = s->sTime;
      loc.AddObservation(o);
    }
  }
  // Position, depth and origin time are four unknowns. Observations are counted, not stations, so
  // two stations with both phases are enough.
  if (loc.observations.size() < 4) return false;
  CDlgLocation dlg(this);
  dlg.m_lon = float(event->longitude);
  dlg.m_lat = float(event->latitude);
  dlg.m_depth = event->depth;
  dlg.m_time = t0;
  dlg.m_auto = 1;
  if (dlg.DoModal() != platform::IDOK) return false;
  // The dialog's values are stored first, so they stand when automatic location is off or does not
  // converge.
  event->longitude = dlg.m_lon;
  event->latitude = dlg.m_lat;
  event->depth = dlg.m_depth;
  if (dlg.m_auto) {
    double e[2];
    proj->ToMapXYF(dlg.m_lon, dlg.m_lat, e);
    QZ_LocStart start;
    start.x = float(e[0] / 1000), start.y = float(e[1] / 1000);
    start.depth = dlg.m_depth;
    start.time = float(t0);
    loc.LocateEvent(start);
    // Failing to converge still ends in a refresh and true, because the event has taken the
    // dialog's values.
    if (loc.LastStatus() != QZ_EqLocation::Status::kConverged) {
      Say("Hypocenter not determinded, initial values!");
    } else {
      double ll[2];
      proj->ToLoLa(loc.x * 1000.0, loc.y * 1000.0, ll);
      event->longitude = ll[0];
      event->latitude = ll[1];
      event->depth = loc.depth;
    }
  }
  Refresh();
  return true;
}

// Works without a dialog and does not use the clicked position. The event is changed only when a
// solution was found.
bool CMapView::LocateFromSMinusP() {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  QZ_GeoProj* proj = Projection();
  QZ_EqEvent* event = layer ? layer->GetCurrentEvent() : nullptr;
  if (!event || !set || !proj) return false;
  QZ_EqLocation loc;
  loc.DeleteAll();
  loc.SetEarthModel(layer->earthModel);
  for (const auto& s : set->stations) {
    // Written as negated comparisons so that a NaN time is rejected too. S must come after P,
    // which keeps the difference positive.
    if (s->longitude < -180 || !(s->pTime > 0) || !(s->sTime > s->pTime)) continue;
    double p[2];
    proj->ToMapXYF(s->longitude, s->latitude, p);
    QZ_SpObservation o;
    // The difference cancels the origin time, so it need not be known.
    o.sp = s->sTime - s->pTime;
    o.x = float(p[0] / 1000), o.y = float(p[1] / 1000), o.z = -s->elevation / 1000;
    loc.AddSpObservation(o);
  }
  if (!loc.LocateByThreeStations(8.6f)) {
    Say("Hypocenter not determinded, initial values!");
    return false;
  }
  double ll[2];
  proj->ToLoLa(loc.x * 1000.0, loc.y * 1000.0, ll);
  event->longitude = ll[0];
  event->latitude = ll[1];
  event->depth = loc.depth;
  Refresh();
  return true;
}

void CMapView::ClickAt(platform::POINT p, int keys) {
  double lon = 0, lat = 0;
  PositionOf(p, &lon, &lat);
  // Ctrl wins when both keys are held, and a click with neither does nothing.
  if (keys & 1)
    LocateFromClick(lon, lat);
  else if (keys & 2)
    LocateFromSMinusP();
}

// Turns pixels into hundredths of a millimetre, 2540 to the inch: at 96 dpi and zoom 1, 96 pixels
// are 2540 units. The scroll offset is added first, and y changes sign because page y falls
// downward.
platform::POINT CMapView::ViewportToPage(QPoint p) const {
  const double z = Zoom();
  const double x = (p.x() + horizontalScrollBar()->value()) * 2540.0 / (ScreenDpiX() * z);
  const double y = -(p.y() + verticalScrollBar()->value()) * 2540.0 / (ScreenDpiY() * z);
  return {int(std::lround(x)), int(std::lround(y))};
}

void CMapView::mouseMoveEvent(QMouseEvent* e) {
  double lon = 0, lat = 0;
  PositionOf(ViewportToPage(e->pos()), &lon, &lat);
  status_ = platform::StrFormat("%f %f //<Ctr>+Lclick to set epicenter!", lon, lat);
  platform::Application* app = platform::Application::Instance();
  if (platform::MainFrame* main = app ? app->GetMainFrame() : nullptr)
    main->SetStatusText(0, status_);
  QZ_View::mouseMoveEvent(e);
}

void CMapView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // Packs the modifiers into the bits ClickAt tests: 1 for Ctrl, 2 for Shift.
    const int keys = (e->modifiers() & Qt::ControlModifier ? 1 : 0) |
                     (e->modifiers() & Qt::ShiftModifier ? 2 : 0);
    ClickAt(ViewportToPage(e->pos()), keys);
  }
  QZ_View::mouseReleaseEvent(e);
}

void CMapView::focusInEvent(QFocusEvent* e) {
  QZ_View::focusInEvent(e);
  // The map hint passes the filter in OnUpdate, so the window is fitted again to the present
  // events and stations.
  if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, kSeisHintMap);
}

// True means that the id is known here, not that the copy, save or print succeeded.
bool CMapView::RunMapCommand(int id, const std::string& path) {
  switch (id) {
    case ID_MAP_BASE_IMAGE:
      showBasePicture = !showBasePicture;
      RebuildCache();
      viewport()->update();
      return true;
    case ID_MAP_COPY_DIB: CopyAsDib(); return true;
    case ID_MAP_COPY_EMF: CopyAsEmf(); return true;
    case ID_MAP_SAVE_PICTURE: SaveToGraphicFile(path); return true;
    case ID_MAP_PRINT: Print(); return true;
    default: return false;
  }
}

void CMapView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  menu.setTitle(QStringLiteral("&Map"));
  auto add = [&](int id, const char* text, bool enabled) {
    QAction* a = menu.addAction(QString::fromUtf8(text));
    a->setData(id);
    a->setEnabled(enabled);
  };
  // The greyed entries have no case in RunMapCommand; enabling one needs a case there as well.
  add(6630, "&UTM Projection", false);
  add(6650, "&Lambert Projection", false);
  add(6640, "&Cylindral projection", false);
  menu.addSeparator();
  add(ID_MAP_BASE_IMAGE, "Show/Hide Base Image", true);
  add(1730, "&Font", false);
  add(ID_MAP_PROPERTY, "Property", false);
  menu.addSeparator();
  add(ID_MAP_COPY_DIB, "Copy graph as DIB", true);
  add(ID_MAP_COPY_EMF, "Copy graph as EMF", true);
  add(ID_MAP_SAVE_PICTURE, "&Save as BMP/WMF/EMF file", true);
  add(ID_MAP_PRINT, "&Print...\tCtrl+P", true);
  // The menu returns null when it is closed without a choice.
  if (QAction* chosen = menu.exec(e->globalPos())) RunMapCommand(chosen->data().toInt());
}
