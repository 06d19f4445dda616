// The sample map walked as a user walks it on a desktop: a level of the
// toolbar's zoom list, a click into the map, a pan, Zoom in and Whole map.
// The read-out's metres of one point agree with PROJ at every view, the map
// stays reachable with scroll bars, the overview shows the map, and a
// picture saved as SVG keeps every layer inside the map's frame.
#include <gtest/gtest.h>
#include <proj.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"
#include "mapapp/ui/MapOutView.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/ui/Command.h"

namespace {

void NavigationSettle(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

// PROJ on degrees in, metres out.
class Proj {
public:
  explicit Proj(const std::string& def)
      : ctx_(proj_context_create()), pj_(proj_create(ctx_, def.c_str())) {}
  ~Proj() {
    if (pj_) proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  bool ok() const { return pj_ != nullptr; }
  void Forward(double lon, double lat, double out[2]) const {
    const PJ_COORD r = proj_trans(pj_, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
    out[0] = r.xy.x;
    out[1] = r.xy.y;
  }

private:
  PJ_CONTEXT* ctx_;
  PJ* pj_;
};

// The view's pixel of a position, found through the view's own read of
// pixels (a few Newton steps on the pixel-to-position map).
QPoint PixelOf(CTerrovaView* view, double lon, double lat) {
  double x = view->width() / 2.0, y = view->height() / 2.0;
  for (int k = 0; k < 8; ++k) {
    double a[2], bx[2], by[2];
    view->LonLatAt(int(std::lround(x)), int(std::lround(y)), &a[0], &a[1]);
    view->LonLatAt(int(std::lround(x)) + 20, int(std::lround(y)), &bx[0], &bx[1]);
    view->LonLatAt(int(std::lround(x)), int(std::lround(y)) + 20, &by[0], &by[1]);
    const double dlx = (bx[0] - a[0]) / 20, dly = (by[1] - a[1]) / 20;
    if (dlx == 0 || dly == 0) break;
    x += (lon - a[0]) / dlx;
    y += (lat - a[1]) / dly;
  }
  return QPoint(int(std::lround(x)), int(std::lround(y)));
}

void MoveTo(QWidget* w, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void ClickAt(QWidget* w, QPoint at) {
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  NavigationSettle();
}

// What status pane 1 shows under the cursor: "lon lat ... (xm, ym)".
struct ReadOut {
  double lon = 0, lat = 0, x = 0, y = 0;
  bool ok = false;
};
ReadOut Hover(map_test::SampleProgram& p, double lon, double lat) {
  const QPoint at = PixelOf(p.view, lon, lat);
  MoveTo(p.view, at);
  const std::string text = p.app.MainFrame()->StatusText(1);
  static const QRegularExpression re(
      QStringLiteral(R"(^\s*([-0-9.]+)\s+([-0-9.]+).*\(([-0-9.]+)m, ([-0-9.]+)m\))"));
  const auto m = re.match(QString::fromStdString(text));
  ReadOut r;
  if (!m.hasMatch()) return r;
  r.lon = m.captured(1).toDouble();
  r.lat = m.captured(2).toDouble();
  r.x = m.captured(3).toDouble();
  r.y = m.captured(4).toDouble();
  r.ok = true;
  return r;
}

// PROJ's metres of a position from the middle of the map's range, for the
// map's projection kind.
void ProjMetres(const Proj& proj, const CBaseMap& bm, double lon, double lat, double out[2]) {
  double a[2], o[2];
  proj.Forward(lon, lat, a);
  proj.Forward((bm.West() + bm.East()) / 2, (bm.South() + bm.North()) / 2, o);
  out[0] = a[0] - o[0];
  out[1] = a[1] - o[1];
}

// The toolbar's zoom list set to a level as the user picks it.
void PickZoomLevel(map_test::SampleProgram& p, int level) {
  QComboBox* list = p.app.MainFrame()->ZoomList();
  ASSERT_NE(list, nullptr);
  p.app.MainFrame()->FillZoomList();
  const int index = level - p.doc->GetBaseMap()->FirstLevel();
  ASSERT_GE(index, 0);
  ASSERT_LT(index, list->count());
  list->setCurrentIndex(index);
  emit list->activated(index);
  NavigationSettle();
}

}  // namespace

// The road of the read-out: "Zoom(02) 1", a click at E140 N36, a pan east;
// the metres at 140.124 E 36.129 N, then at the whole map's view, agree
// with PROJ to a metre and with each other, in each projection kind.
TEST(MapNavigation, TheReadOutsMetresFollowTheMapsProjectionAtEveryView) {
  struct Case {
    int kind;
    const char* proj;  // {lon0} {lat0}: the projection's centre
  } cases[] = {
      // 100 000 map units per degree: an equidistant cylinder on a sphere
      // whose degree is 100 km.
      {0, "+proj=eqc +R=5729577.951308232 +lon_0=%1 +lat_0=%2"},
      // UTM about the central meridian (false easting 500 m; it cancels).
      {1, "+proj=tmerc +ellps=WGS84 +k_0=0.9996 +x_0=500 +lon_0=%1 +lat_0=0"},
      // Lambert azimuthal equal-area on the sphere of radius 6 367 445 m.
      {2, "+proj=laea +R=6367445 +lon_0=%1 +lat_0=%2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    map_test::SampleProgram p(true);
    ASSERT_TRUE(p.Open("MapReadOut" + std::to_string(c.kind), 900, 700));
    p.app.MainFrame()->show();
    CBaseMap* bm = p.doc->GetBaseMap();
    const double clon = bm->GetGeoProj()->CentreLon(), clat = bm->GetGeoProj()->CentreLat();
    if (c.kind != 0) {
      bm->SetProjection(c.kind, clon, clat);
      p.frame->RedrawPanes();
      p.view->ZoomFit();
    }
    const double lon0 = bm->GetGeoProj()->CentreLon(), lat0 = bm->GetGeoProj()->CentreLat();
    const Proj proj(QString::fromLatin1(c.proj)
                        .replace(QStringLiteral("%1"), QString::number(lon0, 'g', 17))
                        .replace(QStringLiteral("%2"), QString::number(lat0, 'g', 17))
                        .toStdString());
    ASSERT_TRUE(proj.ok());
    NavigationSettle();

    PickZoomLevel(p, 2);
    ClickAt(p.view, PixelOf(p.view, 140.0, 36.0));
    ASSERT_EQ(bm->CurrentLevel(), 2);
    ASSERT_LT(bm->ViewEast() - bm->ViewWest(), bm->East() - bm->West()) << "a part of the map";
    const double west = bm->ViewWest();
    ASSERT_EQ(p.frame->PanMap(1), 1) << "pan east";
    EXPECT_GT(bm->ViewWest(), west);
    p.view->grab();
    const ReadOut part = Hover(p, 140.124, 36.129);
    ASSERT_TRUE(part.ok) << p.app.MainFrame()->StatusText(1);

    p.frame->OnCmdMsg(ID_MAP_ZOOM_FIT);
    NavigationSettle();
    p.view->grab();
    const ReadOut whole = Hover(p, 140.124, 36.129);
    ASSERT_TRUE(whole.ok) << p.app.MainFrame()->StatusText(1);

    for (const ReadOut* r : {&part, &whole}) {
      double m[2];
      ProjMetres(proj, *bm, r->lon, r->lat, m);
      // The position is read to 1e-5 degree (about a metre): the metres are
      // compared at the position shown, within what that rounding allows.
      EXPECT_NEAR(r->x, m[0], 1.5) << r->lon << " " << r->lat;
      EXPECT_NEAR(r->y, m[1], 1.5) << r->lon << " " << r->lat;
    }
    // The two views read nearly the same point: their metres differ as the
    // points do, not by the distance between the views' centres.
    double a[2], b[2];
    ProjMetres(proj, *bm, part.lon, part.lat, a);
    ProjMetres(proj, *bm, whole.lon, whole.lat, b);
    EXPECT_NEAR(part.x - whole.x, a[0] - b[0], 2.0);
    EXPECT_NEAR(part.y - whole.y, a[1] - b[1], 2.0);
  }
}

// After a zoom-list level, Zoom in keeps the view's centre where it was,
// with scroll bars to reach the rest; Whole map shows the whole map again.
TEST(MapNavigation, ZoomInKeepsTheCentreWithScrollBarsAndWholeMapShowsAll) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapZoomIn", 900, 600));
  p.app.MainFrame()->show();
  NavigationSettle();
  CBaseMap* bm = p.doc->GetBaseMap();
  EXPECT_FALSE(p.view->HorizontalBar()->isVisible()) << "the whole map fits";
  EXPECT_FALSE(p.view->VerticalBar()->isVisible());
  PickZoomLevel(p, 2);
  ClickAt(p.view, PixelOf(p.view, 140.0, 36.0));
  ASSERT_EQ(bm->CurrentLevel(), 2);
  const QPoint middle(p.view->width() / 2, p.view->height() / 2);
  double lon = 0, lat = 0;
  ASSERT_TRUE(p.view->LonLatAt(middle.x(), middle.y(), &lon, &lat));
  p.frame->OnCmdMsg(ID_MAP_ZOOM_IN);
  NavigationSettle();
  EXPECT_EQ(bm->CurrentLevel(), 2) << "the zoom level's part keeps its level";
  double lon2 = 0, lat2 = 0;
  ASSERT_TRUE(p.view->LonLatAt(middle.x(), middle.y(), &lon2, &lat2)) << "the centre in view";
  EXPECT_NEAR(lon2, lon, 0.01);
  EXPECT_NEAR(lat2, lat, 0.01);
  QScrollBar* h = p.view->HorizontalBar();
  QScrollBar* v = p.view->VerticalBar();
  ASSERT_TRUE(h->isVisible() || v->isVisible()) << "the page beyond the view has scroll bars";
  // A scroll bar moved to its start shows the map's north-west corner.
  const QImage before = p.view->grab().toImage();
  QScrollBar* bar = h->isVisible() ? h : v;
  bar->setValue(bar->minimum());
  NavigationSettle();
  EXPECT_NE(p.view->grab().toImage(), before) << "the bar moves the map";
  double cwLon = 0, cwLat = 0;
  const int mx = int(std::lround(p.view->MarginX() / p.view->UnitsPerPixelX()));
  if (bar == h) {
    EXPECT_TRUE(p.view->LonLatAt(mx + 2, middle.y(), &cwLon, &cwLat));
    EXPECT_NEAR(cwLon, bm->ViewWest(), 0.01);
  }

  p.frame->OnCmdMsg(ID_MAP_ZOOM_FIT);
  NavigationSettle();
  EXPECT_EQ(bm->ViewWest(), bm->West());
  EXPECT_EQ(bm->ViewEast(), bm->East());
  EXPECT_EQ(bm->ViewSouth(), bm->South());
  EXPECT_EQ(bm->ViewNorth(), bm->North());
  EXPECT_FALSE(h->isVisible()) << "the whole map fits again";
  EXPECT_FALSE(v->isVisible());
  // Its four corners are on the screen.
  const double corners[4][2] = {{bm->West() + 0.01, bm->North() - 0.01},
                                {bm->East() - 0.01, bm->North() - 0.01},
                                {bm->West() + 0.01, bm->South() + 0.01},
                                {bm->East() - 0.01, bm->South() + 0.01}};
  for (const auto& c : corners) {
    const QPoint at = PixelOf(p.view, c[0], c[1]);
    EXPECT_TRUE(p.view->rect().contains(at)) << c[0] << " " << c[1];
  }
}

// The overview pane as opened shows the map: not one colour.
TEST(MapNavigation, TheOverviewShowsTheMap) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapOverviewColours", 900, 600));
  p.app.MainFrame()->show();
  CGmapOutView* out = p.frame->GetOutViewPane(true);
  ASSERT_NE(out, nullptr);
  NavigationSettle(100);
  for (bool part : {false, true}) {
    SCOPED_TRACE(part ? "a zoom level's part" : "the whole map");
    if (part) {
      PickZoomLevel(p, 2);
      ClickAt(p.view, PixelOf(p.view, 140.0, 36.0));
      NavigationSettle(100);
    }
    const QImage seen = out->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(seen.isNull());
    std::map<QRgb, int> colours;
    for (int y = 0; y < seen.height(); ++y)
      for (int x = 0; x < seen.width(); ++x) ++colours[seen.pixel(x, y)];
    int most = 0;
    for (const auto& [c, n] : colours) most = std::max(most, n);
    EXPECT_GE(colours.size(), 2u);
    // Lines on white: at least one pixel in 200 shows a line.
    EXPECT_LT(most, seen.width() * seen.height() * 995 / 1000) << "one colour covers the pane";
    EXPECT_LT(colours[qRgb(0, 0, 0)], seen.width() * seen.height() / 2) << "black";
  }
}

namespace {
// Whether box lies within area (lines without width or height count).
bool Within(const QRectF& area, const QRectF& box) {
  return box.left() >= area.left() && box.right() <= area.right() && box.top() >= area.top() &&
         box.bottom() <= area.bottom();
}

// Every drawn element of an SVG picture with its box in the picture's
// coordinates, after the clip path it carries.
struct SvgShape {
  QString name;
  QRectF box;
  bool clipped = false;
};

QTransform TransformOf(const QString& text) {
  QTransform t;
  static const QRegularExpression item(QStringLiteral(R"((\w+)\s*\(([^)]*)\))"));
  for (auto it = item.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    QList<double> v;
    for (const QString& n :
         m.captured(2).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
      v << n.toDouble();
    QTransform k;
    if (m.captured(1) == QLatin1String("matrix") && v.size() == 6)
      k = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    else if (m.captured(1) == QLatin1String("translate") && !v.isEmpty())
      k.translate(v[0], v.size() > 1 ? v[1] : 0);
    else if (m.captured(1) == QLatin1String("scale") && !v.isEmpty())
      k.scale(v[0], v.size() > 1 ? v[1] : v[0]);
    t = k * t;
  }
  return t;
}

std::vector<SvgShape> ReadSvgShapes(const QByteArray& svg) {
  // First the clip paths: id -> the rectangle in the user space of the
  // element that refers to it (its own transform applied).
  std::map<QString, std::pair<QRectF, QTransform>> clips;
  {
    QXmlStreamReader r(svg);
    QString id;
    while (!r.atEnd()) {
      r.readNext();
      if (!r.isStartElement()) continue;
      if (r.name() == QLatin1String("clipPath")) id = r.attributes().value("id").toString();
      if (r.name() == QLatin1String("rect") && !id.isEmpty()) {
        const auto a = r.attributes();
        clips[id] = {QRectF(a.value("x").toDouble(), a.value("y").toDouble(),
                            a.value("width").toDouble(), a.value("height").toDouble()),
                     TransformOf(a.value("transform").toString())};
        id.clear();
      }
    }
  }
  std::vector<SvgShape> out;
  QXmlStreamReader r(svg);
  std::vector<QTransform> stack{QTransform()};
  int inClip = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isEndElement()) {
      if (r.name() == QLatin1String("clipPath")) --inClip;
      stack.pop_back();
      continue;
    }
    if (!r.isStartElement()) continue;
    const auto a = r.attributes();
    QTransform t = stack.back();
    if (a.hasAttribute("transform")) t = TransformOf(a.value("transform").toString()) * t;
    stack.push_back(t);
    if (r.name() == QLatin1String("clipPath")) ++inClip;
    if (inClip) continue;
    QPolygonF pts;
    const QString name = r.name().toString();
    if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
      const QStringList n = a.value("points").toString().split(
          QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
      for (qsizetype i = 0; i + 1 < n.size(); i += 2)
        pts << QPointF(n[i].toDouble(), n[i + 1].toDouble());
    } else if (name == QLatin1String("rect") || name == QLatin1String("image")) {
      pts << QPointF(a.value("x").toDouble(), a.value("y").toDouble())
          << QPointF(a.value("x").toDouble() + a.value("width").toDouble(),
                     a.value("y").toDouble() + a.value("height").toDouble());
    } else if (name == QLatin1String("path")) {
      static const QRegularExpression num(
          QStringLiteral(R"([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)"));
      QList<double> v;
      for (auto it = num.globalMatch(a.value("d").toString()); it.hasNext();)
        v << it.next().captured(0).toDouble();
      for (qsizetype i = 0; i + 1 < v.size(); i += 2) pts << QPointF(v[i], v[i + 1]);
    } else {
      continue;
    }
    if (pts.isEmpty()) continue;
    SvgShape s;
    s.name = name;
    s.box = t.map(pts).boundingRect();
    const QString clip = a.value("clip-path").toString();
    if (clip.startsWith(QLatin1String("url(#"))) {
      const auto c = clips.find(clip.mid(5, clip.size() - 6));
      if (c != clips.end()) {
        // The clip's rectangle in the element's space, to the picture's.
        const QRectF area = (c->second.second * t).map(QPolygonF(c->second.first)).boundingRect();
        s.box = s.box.intersected(area);
        s.clipped = true;
      }
    }
    out.push_back(s);
  }
  return out;
}
}  // namespace

// The map saved as SVG, at a zoom level's part and whole: the coast and boundary lines,
// the pictures and the symbols stay inside the map's frame (the graticule
// and the legends, drawn after them, stand around it).
TEST(MapNavigation, AnSvgOfTheMapKeepsEveryLayerInsideTheFrame) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSvgFrame", 900, 600));
  p.app.MainFrame()->show();
  NavigationSettle();
  CBaseMap* bm = p.doc->GetBaseMap();
  for (bool part : {true, false}) {
    SCOPED_TRACE(part ? "a zoom level's part" : "the whole map");
    if (part) {
      PickZoomLevel(p, 2);
      ClickAt(p.view, PixelOf(p.view, 140.0, 36.0));
      ASSERT_LT(bm->ViewEast() - bm->ViewWest(), bm->East() - bm->West());
    } else {
      p.frame->OnCmdMsg(ID_MAP_ZOOM_FIT);
      NavigationSettle();
      ASSERT_EQ(bm->ViewWest(), bm->West());
    }
    const std::string path = p.folder + (part ? "part.svg" : "whole.svg");
    platform::FileDialogRecorder files;
    files.Answer(path);
    p.frame->OnCmdMsg(ID_MAP_SAVE_PICTURE);
    NavigationSettle();
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::vector<SvgShape> shapes = ReadSvgShapes(f.readAll());
    ASSERT_FALSE(shapes.empty());
    // The map's frame: 600 dots per inch from the page's 0.01 mm units.
    int mw = 0, mh = 0;
    bm->PixelSize(&mw, &mh);
    const double k = 600 / 2540.0;
    const QRectF frame(p.view->MarginX() * k, -p.view->MarginY() * k, mw * k, mh * k);
    // The layers' shapes drawn under the frame's clip lie inside it.
    int inside = 0;
    for (const SvgShape& s : shapes) {
      if (!s.clipped) continue;
      ++inside;
      EXPECT_TRUE(Within(frame.adjusted(-2, -2, 2, 2), s.box))
          << s.name.toStdString() << " at " << s.box.x() << "," << s.box.y() << " "
          << s.box.width() << "x" << s.box.height() << " outside the frame " << frame.x() << ","
          << frame.y() << " " << frame.width() << "x" << frame.height();
    }
    if (part) EXPECT_GT(inside, 10) << "the layers are drawn under the frame's clip";
    // No line runs across the margins left of or above the frame; right of
    // and below it stand the legends and the title.
    for (const SvgShape& s : shapes) {
      if (s.clipped || s.name != QLatin1String("polyline")) continue;
      const bool aroundFrame = Within(frame.adjusted(-2, -2, 2, 2), s.box) ||
                               s.box.left() >= frame.right() - 2 ||
                               s.box.top() >= frame.bottom() - 2;
      EXPECT_TRUE(aroundFrame) << "a line across the margin at " << s.box.x() << "," << s.box.y()
                               << " " << s.box.width() << "x" << s.box.height();
    }
  }
}

// File > Save As into another folder: the map's files are named relative to
// the new folder (none absolute), and the saved map opens with every layer.
TEST(MapSaveAs, KeepsRelativeReferencesRelative) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSaveAs", 900, 600));
  const std::size_t layers = p.doc->Layers(CTerrovaDoc::kObjectMaps).size() +
                             p.doc->Layers(CTerrovaDoc::kBaseImages).size() +
                             p.doc->Layers(CTerrovaDoc::kTerrain).size();
  ASSERT_GT(layers, 0u);
  QDir().mkpath(QString::fromStdString(p.folder + "copies"));
  const std::string saved = p.folder + "copies/kanto_copy.gmp";
  platform::FileDialogRecorder files;
  files.Answer(saved);
  p.app.MainFrame()->show();
  NavigationSettle();
  EXPECT_TRUE(p.app.MainFrame()->ExecuteCommand(platform::ID_FILE_SAVE_AS));
  NavigationSettle();
  ASSERT_EQ(files.requests.size(), 1u) << "Save As asks for the name";
  QFile f(QString::fromStdString(saved));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "saved";
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("../map/kanto_base.geo"))) << text.toStdString();
  for (const QString& line : text.split('\n'))
    EXPECT_FALSE(line.startsWith('/')) << "an absolute reference: " << line.toStdString();
  CTerrovaDoc again;
  ASSERT_EQ(again.ReadMapFile(saved), 1) << again.LastMessage();
  EXPECT_EQ(again.Layers(CTerrovaDoc::kObjectMaps).size() +
                again.Layers(CTerrovaDoc::kBaseImages).size() +
                again.Layers(CTerrovaDoc::kTerrain).size(),
            layers);
}
