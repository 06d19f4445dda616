// The map view's edge panning, hovered objects, rubber lines and section
// mode, and the frame operations they call: panning the base map, the
// picked location, the receiver mechanism of the map's Coulomb engine and
// the two end points of a section.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/LunaveApp.h"
#include "core/Range.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOptSheet.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"
#include "seismicity/ui/StatDialog.h"

namespace {
constexpr const char* kDefaultWebMap = "https://webmap.orveld.example/";
constexpr double kDegToRad = 0.017453292519943295;

bool Has(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }
}  // namespace

// ---- the view ----------------------------------------------------------

int CTerrovaView::EdgeFlags(double x, double y, double w, double h) {
  int flags = 0;
  // Inside the map x runs from 0 to w and y from 0 down to -h. Each side that is passed adds its
  // own bit: 4 left, 8 top, 1 right, 2 bottom. The point (-5, 3) gives 4 + 8 = 12, the top left
  // corner; a point exactly on the border gives 0.
  if (x < 0) flags += 4;
  if (y > 0) flags += 8;
  if (x > w) flags += 1;
  if (y < -h) flags += 2;
  return flags;
}

int CTerrovaView::EdgeFlagsAt(int x, int y) const {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return 0;
  int mw = 0, mh = 0;
  doc->GetBaseMap()->PixelSize(&mw, &mh);
  // Pixel rows grow downwards while map units grow upwards, so y changes sign here; without that,
  // EdgeFlags would report a point inside the map as lying above it.
  const double rx = (x - panX_) * UnitsPerPixelX(), ry = -(y - panY_) * UnitsPerPixelY();
  // With a margin, the legend column counts as part of the width, so the pointer over it is not
  // yet past the right edge.
  return EdgeFlags(rx, ry, mw + (marginX_ > 0 ? kLegendColumn : 0), mh);
}

Qt::CursorShape CTerrovaView::EdgeCursor(int flags) {
  // The cases are sums of the EdgeFlags bits: 3 (right and bottom) and 12 (left and top) lie on
  // one diagonal, 6 (left and bottom) and 9 (right and top) on the other. Zero falls to the plain
  // arrow.
  switch (flags) {
    case 1:
    case 4: return Qt::SizeHorCursor;
    case 2:
    case 8: return Qt::SizeVerCursor;
    case 3:
    case 12: return Qt::SizeFDiagCursor;
    case 6:
    case 9: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
  }
}

Qt::CursorShape CTerrovaView::ObjectCursor(int kind) {
  // Plain, file, picture, sound, video, web page, map file.
  static constexpr Qt::CursorShape shapes[7] = {
      Qt::WhatsThisCursor, Qt::DragLinkCursor,     Qt::DragCopyCursor,  Qt::DragMoveCursor,
      Qt::OpenHandCursor,  Qt::PointingHandCursor, Qt::ClosedHandCursor};
  // A kind outside 0 to 6 is shown as a plain object, which keeps the index within the table.
  return shapes[kind >= 0 && kind <= 6 ? kind : 0];
}

// Half the length of the pressed-point cross in pixels: 10 map units at the current scale, but at
// least 3. At 2 units per pixel that is 5; at 5 units per pixel the 2 is raised to 3.
int CTerrovaView::CrossHalf() const { return std::max(3, int(std::lround(10 / UnitsPerPixelX()))); }

// Returns false without a base map or when the inverse projection gives no finite position; *lon
// and *lat are then left as they were.
bool CTerrovaView::PositionAt(int x, int y, double* lon, double* lat) const {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->GetBaseMap()) return false;
  // Outside the view record too: the projection's inverse reaches there.
  double ll[2];
  doc->GetBaseMap()->ScreenToLoLa((x - panX_) * UnitsPerPixelX(), -(y - panY_) * UnitsPerPixelY(),
                                  ll);
  if (!std::isfinite(ll[0]) || !std::isfinite(ll[1])) return false;
  *lon = ll[0];
  *lat = ll[1];
  return true;
}

QZ_GeoObj* CTerrovaView::ObjectUnder(QPoint at) const {
  CTerrovaDoc* doc = GetDoc();
  // Objects keep the positions of the last drawing: none while it is due.
  if (!doc || dirty_) return nullptr;
  const platform::POINT l = LogicalPoint(at.x(), at.y());
  return doc->FindObjectsNear(l.x, l.y);
}

void CTerrovaView::UpdateModeCursor(QPoint at) {
  // An object wins over the map's edge. The early return below leaves edgeFlags_ at its last
  // value, so those flags describe the pointer only while hovered_ is null.
  hovered_ = ObjectUnder(at);
  if (hovered_) {
    setCursor(ObjectCursor(hovered_->GetLinkKind()));
    Status("1 object: " + hovered_->GetText(), 0);
    return;
  }
  edgeFlags_ = EdgeFlagsAt(at.x(), at.y());
  if (edgeFlags_) {
    setCursor(EdgeCursor(edgeFlags_));
    Status("Click to move map area!", 0);
    return;
  }
  unsetCursor();
  Status("Clicks to show information", 0);
}

void CTerrovaView::PaintOverlay(QPainter& p) {
  if (!rubber_ && !cross_) return;
  p.save();
  // The pen inverts the pixels beneath it, so the lines show on light and dark map colours alike
  // and the pen's own colour does not matter.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  if (rubber_ && rubberEnd_ != pressAt_) p.drawLine(pressAt_, rubberEnd_);
  if (cross_) {
    const int r = CrossHalf();
    // The vertical stroke covers the centre pixel and the two horizontal halves stop one pixel
    // short of it. A full horizontal stroke would invert the centre a second time and so erase it.
    p.drawLine(pressAt_ - QPoint(0, r), pressAt_ + QPoint(0, r));
    p.drawLine(pressAt_ - QPoint(r, 0), pressAt_ - QPoint(1, 0));
    p.drawLine(pressAt_ + QPoint(1, 0), pressAt_ + QPoint(r, 0));
  }
  p.restore();
}

// Takes strike, dip and rake from the parentheses after "F1(" in an object's text. If the closing
// parenthesis is missing, the rest of the text is parsed. Fewer than three numbers count as no
// mechanism, and out is written only on success.
bool CTerrovaView::ReadMechanism(const std::string& text, float out[3]) {
  const std::size_t at = text.find("F1(");
  if (at == std::string::npos) return false;
  std::string numbers = text.substr(at + 3);
  const std::size_t close = numbers.find(')');
  if (close != std::string::npos) numbers.resize(close);
  float strike = 0, dip = 0, rake = 0;
  if (ParseRangeTextF(numbers.c_str(), strike, dip, rake) < 3) return false;
  out[0] = strike, out[1] = dip, out[2] = rake;
  return true;
}

// True means that the press was used: the object's text held a mechanism and a map frame was there
// to take it. The result of SetReceiverMechanism is not looked at, so the location is set even
// when the document has no Coulomb engine.
bool CTerrovaView::PressOnObject(QZ_GeoObj* object, double lon, double lat) {
  float m[3];
  if (!object || !ReadMechanism(object->GetText(), m)) return false;
  auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame());
  if (!frame) return false;
  frame->SetReceiverMechanism(m[0], m[1], m[2]);
  frame->SetLocation(lon, lat);
  return true;
}

void CTerrovaView::FillModeMenu(QMenu& menu) {
  auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame());
  // A negative check makes a plain entry, 0 or 1 a checkable one. The entries run nothing
  // themselves: they send their id to the frame, whose handlers are set up in AddViewModeCommands,
  // and are greyed out when there is no frame.
  auto add = [&](QMenu& m, int id, const char* text, int check) {
    QAction* a = m.addAction(QString::fromUtf8(text));
    a->setData(id);
    if (check >= 0) {
      a->setCheckable(true);
      a->setChecked(check != 0);
    }
    a->setEnabled(frame != nullptr);
    connect(a, &QAction::triggered, this, [frame, id] {
      if (frame) frame->OnCmdMsg(id);
    });
  };
  menu.addSeparator();
  add(menu, ID_MAP_FORMAT_DECIMAL, "DDD.DDDD", format_ == 0);
  add(menu, ID_MAP_FORMAT_DMS, "DDD mm ss.ss", format_ == 1);
  add(menu, ID_MAP_SEND_POSITION, "Send LO, LA", -1);
  add(menu, ID_MAP_WEB_MAP, "Web map at the cursor", -1);
  menu.addSeparator();
  QMenu* move = menu.addMenu(QStringLiteral("Move"));
  add(*move, ID_MAP_MOVE_DEFAULT, "Default", -1);
  add(menu, ID_MAP_HINTS, "Hints?", -1);
}

// ---- the frame ---------------------------------------------------------

void CGmapFrame::AddViewModeCommands() {
  OnCommand(ID_MAP_SECTION, [this] {
    if (!map_) return;
    // The command is a toggle: given again in section mode, it goes back to information mode. The
    // beep marks only the way in.
    if (map_->MouseMode() == CTerrovaView::kModeSection) {
      map_->SetMouseMode(CTerrovaView::kModeInfo);
      return;
    }
    map_->SetMouseMode(CTerrovaView::kModeSection);
    QApplication::beep();
  });
  OnUpdateCommand(ID_MAP_SECTION, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MouseMode() == CTerrovaView::kModeSection);
  });
  OnCommand(ID_MAP_MOVE_DEFAULT, [this] { PanMap(0); });
  OnCommand(ID_MAP_FORMAT_DECIMAL, [this] {
    if (map_) map_->SetCoordinateFormat(0);
  });
  OnCommand(ID_MAP_FORMAT_DMS, [this] {
    if (map_) map_->SetCoordinateFormat(1);
  });
  for (int format : {0, 1})
    OnUpdateCommand(format ? ID_MAP_FORMAT_DMS : ID_MAP_FORMAT_DECIMAL,
                    [this, format](platform::CmdUI& ui) {
                      ui.Enable(map_ != nullptr);
                      ui.SetCheck(map_ && map_->CoordinateFormat() == format);
                    });
  OnCommand(ID_MAP_SEND_POSITION, [this] {
    if (!map_) return;
    // The position is read once, so the panes and the main frame receive the same pair.
    const double lon = map_->CursorLon(), lat = map_->CursorLat();
    SetLocation(lon, lat);
    if (CLunavex_MapApp* app = TheMapApp())
      if (app->MainFrame()) app->MainFrame()->SendPosition(lon, lat);
  });
  OnCommand(ID_MAP_WEB_MAP, [this] {
    if (map_) platform::OpenInBrowser(WebMapAddress(map_->CursorLon(), map_->CursorLat()));
  });
  OnCommand(ID_MAP_HINTS,
            [this] { OpenReference(CLunaveApp::WebBaseAddress() + kMapViewHints, 0); });
}

// Flags are the EdgeFlags bits; 0 asks for the default map area. Returns 1 only if the base map
// really moved, and nothing is redrawn otherwise.
int CGmapFrame::PanMap(int flags) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!bm) return 0;
  // Must be read before Pan, which may change the level; both comparisons below depend on the old
  // value.
  const int level = bm->CurrentLevel();
  if (!bm->Pan(flags)) return 0;
  // Another zoom level has other base-map parts for the tree.
  if (bm->CurrentLevel() != level) doc->UpdateAllViews(nullptr, kMapHintTree);
  // Back to the default, or at another level: the new record fits the view
  // (a step within the level keeps the view's scale).
  if (map_ && (flags == 0 || bm->CurrentLevel() != level)) map_->ShowViewRecord();
  OnCmdMsg(ID_MAP_REFRESH);
  return 1;
}

void CGmapFrame::SetLocation(double lon, double lat) {
  // The options pane and the statistics dialog are both optional, and the cast yields null for a
  // closed dialog or one of another type.
  if (options_) options_->SetPickedPoint(lon, lat);
  if (auto* d = qobject_cast<CDlgTPS*>(statDialog_.data())) d->Sheet()->OnMapCursor(lon, lat);
}

// Takes degrees and stores radians, so a dip of 90 becomes about 1.5708. The returned record
// belongs to the Coulomb engine and is not a copy: changing it changes the receiver. Null means
// that there is no engine.
QZ_FaultRecord* CGmapFrame::SetReceiverMechanism(float strike, float dip, float rake) {
  QZ_Doc* doc = GetDoc();
  QZ_Coulomb* c = doc ? doc->GetCoulomb() : nullptr;
  if (!c) return nullptr;
  c->receiver.strike = strike * kDegToRad;
  c->receiver.dip = dip * kDegToRad;
  c->receiver.rake = rake * kDegToRad;
  return &c->receiver;
}

void CGmapFrame::SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  // The same two end points go to each place that shows or uses them: the layers, the current
  // terrain, the options pane, the mapping sheet and the statistics dialog. The cells filled in
  // the mapping sheet are the ones its "New.." and "Add..." buttons read later.
  doc->SetPointPairOnLayers(p0.x, p0.y, p1.x, p1.y);
  CTerrovaDoc::SetPointPairOnLayer(doc->CurrentTerrain(), p0.x, p0.y, p1.x, p1.y);
  if (options_) options_->SetPickedRange(p0.x, p0.y, p1.x, p1.y);
  if (CMapOptView* m = GetMapOptionsPane(false)) m->Map()->SetSectionPoints(p0, p1);
  if (auto* d = qobject_cast<CDlgTPS*>(statDialog_.data()))
    d->Sheet()->OnMapCursorLonLat(p0.x, p0.y, p1.x, p1.y);
}

std::string CGmapFrame::WebMapBase() {
  std::string base = platform::Profile::GetString("Settings", "WebMap", kDefaultWebMap);
  // The setting is outside input: only a web address is opened.
  if (!platform::IsHttpAddress(base)) base = kDefaultWebMap;
  if (base.back() != '/') base += '/';
  return base;
}

std::string CGmapFrame::WebMapAddress(double lon, double lat) {
  char path[64];
  // Latitude comes first in the path, although the arguments start with longitude: 139.7 and 35.5
  // give "m/35.5000_139.7000_5/" after the base, which WebMapBase has ended with a slash.
  platform::SPrintC(path, sizeof path, "%7.4f_%8.4f_5/", lat, lon);
  return WebMapBase() + "m/" + path;
}

// ---- the layer options pane --------------------------------------------

void CMapLayerOptView::SetPickedPoint(double lon, double lat) {
  hasPicked_ = true;
  picked_[0] = lon, picked_[1] = lat;
  CTerrovaDoc* doc = GetDoc();
  if (QZ_Gmap* layer = doc ? doc->ActiveLayer() : nullptr) {
    // The layer's own count is limited to the size of the header's row table, so a negative or too
    // large count cannot lead the loop outside it.
    const int rows = std::clamp(layer->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
    for (int i = 0; i < rows; ++i) {
      QZ_OptionRow* r = layer->GetOptionRow(i);
      // The combined label has to be tested first: one written "Lo, La:" also contains "La:" and
      // would otherwise receive the latitude alone.
      if (Has(r->label, "Lo, La"))
        r->value = lon, r->value2 = lat;
      else if (Has(r->label, "Lo:"))
        r->value = lon;
      else if (Has(r->label, "La:"))
        r->value = lat;
    }
  }
  char text[96];
  platform::SPrintC(text, sizeof text, "Picked point: %.4f %.4f", lon, lat);
  setToolTip(QString::fromUtf8(text));
  FillLayerRows();
}

void CMapLayerOptView::SetPickedRange(double lon1, double lat1, double lon2, double lat2) {
  CTerrovaDoc* doc = GetDoc();
  // Only the active layer gets the pair here; the rows are filled again afterwards so that they
  // show the new values.
  CTerrovaDoc::SetPointPairOnLayer(doc ? doc->ActiveLayer() : nullptr, lon1, lat1, lon2, lat2);
  FillLayerRows();
}
