// The map view's edge panning, hovered objects, rubber lines, section mode
// and context-menu commands, with the frame operations they call, driven in
// the real program on our full sample map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/LunaveApp.h"
#include "coulomb/Coulomb.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"
#include "platform/ui/QtSeams.h"
#include "seismicity/ui/StatDialog.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

constexpr double kDeg = 0.017453292519943295;

// Our sample map of every kind (relief, heat mesh, sites, quakes and the
// base map's coastlines), copied into a scratch folder and opened.
struct FullSample : map_test::SampleProgram {
  FullSample() : map_test::SampleProgram(true) {}
  bool Open(int w = 600, int h = 500) {
    if (!map_test::SampleProgram::Open("Lunavex_MapModes", w, h)) return false;
    Settle();
    return true;
  }
  ~FullSample() { platform::SetBrowserForTests(nullptr); }
  // The view's picture drawn and no zoom or pan preview pending.
  void Settle() {
    QElapsedTimer t;
    t.start();
    while (view->ShowingPreview() && t.elapsed() < 2000) QApplication::processEvents();
    QApplication::processEvents();
    view->grab();
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }
  void Move(QPoint at, bool down = false) {
    Send(QEvent::MouseMove, at, down ? Qt::LeftButton : Qt::NoButton);
  }
  void Press(QPoint at) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
  void Release(QPoint at) { Send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
  void Click(QPoint at) {
    Move(at);
    Press(at);
    Release(at);
  }
  int Mm(double mm) const { return int(std::lround(mm * 100 / view->UnitsPerPixelX())); }
  std::string Status(int pane) const { return app.MainFrame()->StatusText(pane); }
  QPoint At(double lon, double lat) const {
    // The device point nearest to a position (the view has no inverse of
    // its own).
    QPoint best(-1, -1);
    double bd = 1e300;
    for (int y = 0; y < view->height(); y += 1)
      for (int x = 0; x < view->width(); x += 1) {
        double lo = 0, la = 0;
        if (!view->LonLatAt(x, y, &lo, &la)) continue;
        const double d = std::hypot(lo - lon, la - lat);
        if (d < bd) bd = d, best = QPoint(x, y);
      }
    return best;
  }
};

const QZ_OptionRow* RowWith(QZ_Gmap* layer, const char* label) {
  for (int i = 0; i < layer->GetOptionRowCount(); ++i)
    if (layer->GetOptionRow(i)->label.find(label) != std::string::npos)
      return layer->GetOptionRow(i);
  return nullptr;
}

QAction* MapmodesFindAction(QMenu& menu, const std::string& text) {
  for (QAction* a : menu.actions()) {
    if (a->text().toStdString() == text) return a;
    if (a->menu())
      if (QAction* in = MapmodesFindAction(*a->menu(), text)) return in;
  }
  return nullptr;
}

}  // namespace

// Where a map-relative point lies outside a drawn map of 1000 x 800 units,
// and the cursor each direction shows.
TEST(MapView, EdgeFlagsAndCursors) {
  struct Case {
    double x, y;
    int flags;
  } cases[] = {
      {-100, 100, 12},  // 1 mm left of and above the map
      {500, -400, 0},  {0, 0, 0},       {1000, -800, 0}, {1100, -400, 1}, {500, -900, 2},
      {1100, -900, 3}, {-100, -400, 4}, {-1, -900, 6},   {500, 1, 8},     {1100, 100, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTerrovaView::EdgeFlags(c.x, c.y, 1000, 800), c.flags) << c.x << ", " << c.y;
  struct Shape {
    int flags;
    Qt::CursorShape shape;
  } shapes[] = {{1, Qt::SizeHorCursor},   {4, Qt::SizeHorCursor},   {2, Qt::SizeVerCursor},
                {8, Qt::SizeVerCursor},   {3, Qt::SizeFDiagCursor}, {12, Qt::SizeFDiagCursor},
                {6, Qt::SizeBDiagCursor}, {9, Qt::SizeBDiagCursor}, {0, Qt::ArrowCursor}};
  for (const Shape& s : shapes) EXPECT_EQ(CTerrovaView::EdgeCursor(s.flags), s.shape) << s.flags;
  // Seven object kinds, seven cursors; other codes as a plain object.
  std::vector<Qt::CursorShape> kinds;
  for (int k = 0; k < 7; ++k) {
    for (Qt::CursorShape seen : kinds) EXPECT_NE(CTerrovaView::ObjectCursor(k), seen) << k;
    kinds.push_back(CTerrovaView::ObjectCursor(k));
  }
  for (int k : {-1, 7, 9})
    EXPECT_EQ(CTerrovaView::ObjectCursor(k), CTerrovaView::ObjectCursor(0)) << k;
}

TEST(MapView, MechanismAfterF1) {
  struct Case {
    const char* text;
    bool found;
    float strike, dip, rake;
  } cases[] = {
      {"Fault F1(30,60,90)", true, 30, 60, 90},
      {"EQ M=6.5 F1( 215.5, 45, -90 ) F2(10,20,30)", true, 215.5f, 45, -90},
      {"F1(30,60)", false, 0, 0, 0},
      {"F1(a,b,c)", false, 0, 0, 0},
      {"Tokyo", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float m[3] = {-1, -1, -1};
    EXPECT_EQ(CTerrovaView::ReadMechanism(c.text, m), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(m[0], c.strike) << c.text;
    EXPECT_FLOAT_EQ(m[1], c.dip) << c.text;
    EXPECT_FLOAT_EQ(m[2], c.rake) << c.text;
  }
}

// Panning moves the view's corner by exactly one snap step, also where the
// steps are not binary fractions (0.083333 and the like), and "Default"
// goes back to the first level at the map's north-west corner.
TEST(BaseMap, PanMovesOneSnapStepAtEveryLevel) {
  CBaseMap bm(std::string{});
  bm.SetRange(120, 150, 20, 50, -100000, 0, 0, 0, -1);
  ASSERT_EQ(bm.FirstLevel(), 2);
  for (int level = 6; level <= 13; ++level) {
    SCOPED_TRACE(level);
    bm.SetZoomLevel(level);
    ASSERT_EQ(bm.CurrentLevel(), level);
    const double s = bm.Row(level).snap;
    bm.SetViewCorner(135.0, 35.0, false);
    struct Step {
      int flags;
      double dw, dn;
    } steps[] = {{1, 1, 0}, {8, 0, 1}, {9, 1, 1}, {3, 1, -1}, {2, 0, -1}, {4, -1, 0}, {6, -1, -1}};
    for (int round = 0; round < 6; ++round)
      for (const Step& st : steps) {
        const double w = bm.ViewWest(), n = bm.ViewNorth();
        ASSERT_EQ(bm.Pan(st.flags), 1) << st.flags;
        EXPECT_NEAR(bm.ViewWest(), w + st.dw * s, 1e-9) << st.flags << " round " << round;
        EXPECT_NEAR(bm.ViewNorth(), n + st.dn * s, 1e-9) << st.flags << " round " << round;
        EXPECT_NEAR(bm.ViewEast() - bm.ViewWest(), bm.Row(level).span, 1e-9);
      }
  }
  EXPECT_EQ(bm.Pan(0), 1);
  EXPECT_EQ(bm.CurrentLevel(), 2);
  EXPECT_EQ(bm.ViewWest(), 120);
  EXPECT_EQ(bm.ViewNorth(), 50);
  EXPECT_EQ(bm.Pan(0), 0) << "already there";
  // A map whose corner lies off the level's snap lines: its own corner.
  CBaseMap off(std::string{});
  off.SetRange(138.8, 141.3, 34.7, 36.9, -100000, 0, 0, 0, -1);
  off.SetZoomLevel(off.LastLevel());
  off.SetViewCorner(140, 36, true);
  ASSERT_EQ(off.Pan(0), 1);
  EXPECT_EQ(off.CurrentLevel(), off.FirstLevel());
  EXPECT_DOUBLE_EQ(off.ViewWest(), 138.8);
  EXPECT_DOUBLE_EQ(off.ViewNorth(), 36.9);
  EXPECT_EQ(off.Pan(0), 0) << "already there";
}

// In the real program: the cursor outside the map shows the edge cursor
// and the hint; a click there pans the map one snap step that way and
// draws it again; "Move > Default" goes back.
TEST(MapProgram, EdgeClicksPanTheMapAndDefaultGoesBack) {
  EnsureQt();
  FullSample p;
  ASSERT_TRUE(p.Open(1300, 1100));
  CBaseMap* bm = p.doc->GetBaseMap();
  CTerrovaView* view = p.view;
  // The finest level, centred on the map: its view is narrower than the map.
  const double clon = (bm->West() + bm->East()) / 2, clat = (bm->South() + bm->North()) / 2;
  bm->ZoomAt(clon, clat, bm->LastLevel());
  ASSERT_EQ(bm->CurrentLevel(), bm->LastLevel());
  const double s = bm->Row(bm->CurrentLevel()).snap;
  ASSERT_GT(bm->ViewWest() - bm->West(), 2 * s);
  ASSERT_GT(bm->East() - bm->ViewEast(), 2 * s);
  ASSERT_GT(bm->North() - bm->ViewNorth(), 2 * s);
  ASSERT_GT(bm->ViewSouth() - bm->South(), 2 * s);
  p.doc->UpdateAllViews(nullptr, 0);
  view->Pan(150 - view->OriginX(), 100 - view->OriginY());
  p.Settle();
  ASSERT_GT(view->MarginX(), 0) << "margins on: the legends' column counts as the map's";

  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  const int left = view->OriginX(), top = view->OriginY();
  const int right = left + int(std::lround(mw / view->UnitsPerPixelX()));
  const int legend = right + int(std::lround(CTerrovaView::kLegendColumn / view->UnitsPerPixelX()));
  const int bottom = top + int(std::lround(mh / view->UnitsPerPixelY()));
  ASSERT_LT(legend + p.Mm(2), view->width());
  ASSERT_LT(bottom + p.Mm(2), view->height());
  const int mx = (left + right) / 2, my = (top + bottom) / 2, d = p.Mm(1);

  // Over the legends' column right of the map: inside.
  p.Move(QPoint(right + d, my));
  EXPECT_EQ(view->EdgeFlagsNow(), 0);
  EXPECT_EQ(p.Status(0), "Clicks to show information");

  struct Case {
    QPoint at;
    int flags, dw, dn;
  } cases[] = {
      {{left - d, top - d}, 12, -1, 1},
      {{legend + d, my}, 1, 1, 0},
      {{mx, bottom + d}, 2, 0, -1},
      {{left - d, bottom + d}, 6, -1, -1},
      {{mx, top - d}, 8, 0, 1},
      {{legend + d, top - d}, 9, 1, 1},
      {{legend + d, bottom + d}, 3, 1, -1},
      {{left - d, my}, 4, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    p.Move(c.at);
    EXPECT_EQ(view->EdgeFlagsNow(), c.flags);
    EXPECT_EQ(view->cursor().shape(), CTerrovaView::EdgeCursor(c.flags));
    EXPECT_EQ(p.Status(0), "Click to move map area!");
    const double w = bm->ViewWest(), n = bm->ViewNorth();
    const int composed = view->Pictures().Composes();
    p.Press(c.at);
    p.Release(c.at);
    EXPECT_NEAR(bm->ViewWest(), w + c.dw * s, 1e-9);
    EXPECT_NEAR(bm->ViewNorth(), n + c.dn * s, 1e-9);
    view->grab();
    EXPECT_GT(view->Pictures().Composes(), composed) << "the map is drawn again";
  }

  // "Move > Default" from the view's context menu, and in the Map menu.
  QMenu menu;
  view->FillModeMenu(menu);
  QAction* def = MapmodesFindAction(menu, "Default");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->data().toInt(), ID_MAP_MOVE_DEFAULT);
  def->trigger();
  EXPECT_EQ(bm->CurrentLevel(), bm->FirstLevel());
  EXPECT_DOUBLE_EQ(bm->ViewWest(), bm->West());
  EXPECT_DOUBLE_EQ(bm->ViewNorth(), bm->North());
  QAction* item = p.app.MainFrame()->Action(ID_MAP_MOVE_DEFAULT);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "Default");
  EXPECT_TRUE(p.app.MainFrame()->QueryCommand(ID_MAP_MOVE_DEFAULT).enabled);
  EXPECT_EQ(p.frame->PanMap(0), 0) << "already at the default";
}

// Modes 3, 4 and 5 draw the rubber line (and in 3 and 5 the press cross)
// inverted over the picture while the button is down; the layers are not
// drawn again for it.
TEST(MapProgram, RubberLinesAreDrawnOverThePicture) {
  EnsureQt();
  FullSample p;
  ASSERT_TRUE(p.Open());
  CTerrovaView* view = p.view;
  const QPoint a(200, 200), b(300, 200), mid(250, 200);
  const int r = view->CrossHalf();
  struct Case {
    int command, mode;
    bool cross;
  } cases[] = {{ID_MAP_RECORD, CTerrovaView::kModeRecord, true},
               {ID_MAP_SECTION, CTerrovaView::kModeSection, false},
               {ID_MAP_POLYGON, CTerrovaView::kModePolygon, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(p.frame->OnCmdMsg(c.command));
    ASSERT_EQ(view->MouseMode(), c.mode);
    p.Settle();
    const QImage plain = view->grab().toImage();
    p.Move(a);
    p.Press(a);
    EXPECT_TRUE(view->RubberShown());
    EXPECT_EQ(view->CrossShown(), c.cross);
    // (The polygon's new vertex is drawn once, at the press.)
    const QImage pressed = view->grab().toImage();
    const int composed = view->Pictures().Composes();
    const QPoint crossTip = a + QPoint(0, r);
    EXPECT_EQ((pressed.pixel(crossTip) ^ plain.pixel(crossTip)) & 0xFFFFFF,
              c.cross ? 0xFFFFFFu : 0u);
    p.Move(QPoint(270, 200), true);
    p.Move(b, true);
    EXPECT_EQ(view->RubberEnd(), b);
    const QImage dragged = view->grab().toImage();
    EXPECT_EQ(view->Pictures().Composes(), composed) << "no layer was drawn again";
    EXPECT_EQ((dragged.pixel(mid) ^ pressed.pixel(mid)) & 0xFFFFFF, 0xFFFFFFu)
        << "the line inverts the picture";
    const QPoint beyond(290, 201);
    EXPECT_EQ(dragged.pixel(beyond), pressed.pixel(beyond)) << "and nothing else";
    p.Release(b);
    EXPECT_FALSE(view->RubberShown());
    EXPECT_FALSE(view->CrossShown());
    const QImage released = view->grab().toImage();
    EXPECT_EQ(released.pixel(mid), plain.pixel(mid)) << "the line is gone";
    // Ends the mode where it did not end itself.
    if (view->MouseMode() == c.mode) ASSERT_TRUE(p.frame->OnCmdMsg(c.command));
    EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
  }
}

// "Define section": the command toggles mode 4 (checked while on); a press,
// drag and release there gives the layers' point-pair rows, the current
// terrain's, the layer options pane and the statistics dialog the section.
TEST(MapProgram, DefineSectionByDragging) {
  EnsureQt();
  FullSample p;
  ASSERT_TRUE(p.Open());
  CTerrovaView* view = p.view;
  CMapMainFrame* main = p.app.MainFrame();
  QAction* item = main->Action(ID_MAP_SECTION);
  ASSERT_NE(item, nullptr) << "the Map menu offers the command";
  EXPECT_EQ(item->text().toStdString(), "Define section");
  // The statistics dialog of the quakes.
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(
      tree->GroupItem("Object Map")->child(int(p.doc->BuiltInLayers().size()) + 1));
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_EQ_STATISTICS));
  auto* dlg = qobject_cast<CDlgTPS*>(p.frame->StatisticsDialog());
  ASSERT_NE(dlg, nullptr);
  // The relief's rows in the layer options pane.
  QZ_GmapTerrain* relief = p.doc->CurrentTerrain();
  ASSERT_NE(relief, nullptr);
  tree->setCurrentItem(tree->FindItem("Kanto relief"));
  ASSERT_EQ(p.doc->ActiveLayer(), relief);

  EXPECT_EQ(main->QueryCommand(ID_MAP_SECTION).check, 0);
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_SECTION));
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeSection);
  EXPECT_EQ(main->QueryCommand(ID_MAP_SECTION).check, 1);
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_SECTION));
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo) << "a second time: off";
  EXPECT_EQ(main->QueryCommand(ID_MAP_SECTION).check, 0);
  item->trigger();
  ASSERT_EQ(view->MouseMode(), CTerrovaView::kModeSection);

  // Two points inside the drawn map.
  int mw = 0, mh = 0;
  p.doc->GetBaseMap()->PixelSize(&mw, &mh);
  const int w = int(mw / view->UnitsPerPixelX()), h = int(mh / view->UnitsPerPixelY());
  const QPoint a(view->OriginX() + w / 5, view->OriginY() + h / 4),
      b(view->OriginX() + 4 * w / 5, view->OriginY() + 3 * h / 4);
  p.Move(a);
  EXPECT_EQ(p.Status(0), "Click and drag to define a section");
  EXPECT_EQ(view->cursor().shape(), CTerrovaView::kSectionCursor);
  p.Press(a);
  p.Move(QPoint(300, 250), true);
  p.Move(b, true);
  p.Release(b);
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
  double pa[2], pb[2];
  ASSERT_TRUE(view->LonLatAt(a.x(), a.y(), &pa[0], &pa[1]));
  ASSERT_TRUE(view->LonLatAt(b.x(), b.y(), &pb[0], &pb[1]));

  // The relief (current terrain) and the heat mesh (a base image).
  QZ_Gmap* heat = p.doc->Layers(CTerrovaDoc::kBaseImages).at(0).layer.get();
  struct Row {
    QZ_Gmap* layer;
    const char* label;
    int lon;  // 1: longitudes, 0: latitudes
  } rows[] = {{relief, "(A,A')Lo:", 1}, {relief, "(A,A')La:", 0}, {heat, "p1, p2|Lo:", 1},
              {heat, "p1, p2|La:", 0},  {heat, "W-E, La:", 0},    {heat, "S-N, Lo:", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const QZ_OptionRow* o = RowWith(r.layer, r.label);
    ASSERT_NE(o, nullptr);
    EXPECT_DOUBLE_EQ(o->value, r.lon ? pa[0] : pa[1]);
    EXPECT_DOUBLE_EQ(o->value2, r.lon ? pb[0] : pb[1]);
  }
  // The pane shows the relief's new rows.
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), relief);
  int loRow = -1;
  for (int i = 0; i < relief->GetOptionRowCount(); ++i)
    if (relief->GetOptionRow(i)->label == "(A,A')Lo:") loRow = pane->SheetRow(i);
  ASSERT_GE(loRow, 0);
  EXPECT_NEAR(pane->item(loRow, 1)->text().toDouble(), pa[0], 1e-4);
  EXPECT_NEAR(pane->item(loRow, 2)->text().toDouble(), pb[0], 1e-4);
  // The statistics sheet's profile end points.
  QZ_GridEQ* sheet = dlg->Sheet();
  EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, 16, 1),
            QString::asprintf("lo=%.2f", pa[0]).toStdString());
  EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, 17, 2),
            QString::asprintf("la=%.2f", pb[1]).toStdString());
}

// An object whose text holds "F1(strike,dip,rake)": hovering shows its
// kind's cursor and text; a press sets the receiver fault of the map's
// Coulomb engine and hands this press's position on as the location.
TEST(MapProgram, MechanismPressSetsTheReceiverAndTheLocation) {
  EnsureQt();
  FullSample p;
  ASSERT_TRUE(p.Open());
  CTerrovaView* view = p.view;
  QZ_Gmap* sites = p.doc->Layers(CTerrovaDoc::kObjectMaps).at(0).layer.get();
  QZ_GeoObjBlock block;
  block.text = "Fault F1(30,60,90)";
  block.x = 140.55;
  block.y = 35.15;
  auto* fault = new QZ_GeoObj(block);
  sites->AddObject(fault);
  QZ_GeoObjBlock page;
  page.text = "A page";
  page.x = 139.25;
  page.y = 36.3;
  auto* linked = new QZ_GeoObj_Htm(p.folder + "page.htm", page);
  sites->AddObject(linked);
  p.doc->UpdateAllViews(nullptr, 0);
  p.Settle();
  ASSERT_NE(fault->GetScreenPoint().x, kQZ_NotDrawn);
  const platform::POINT fd = view->DevicePoint(fault->GetScreenPoint());
  const platform::POINT ld = view->DevicePoint(linked->GetScreenPoint());
  const QPoint at(fd.x, fd.y);
  // The statistics dialog takes the location.
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(
      tree->GroupItem("Object Map")->child(int(p.doc->BuiltInLayers().size()) + 1));
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_EQ_STATISTICS));
  auto* dlg = qobject_cast<CDlgTPS*>(p.frame->StatisticsDialog());
  ASSERT_NE(dlg, nullptr);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);

  // A first press away from any object, then the hovered web page: its
  // kind's cursor, and nothing for the engine.
  QZ_Coulomb* engine = p.doc->GetCoulomb();
  ASSERT_NE(engine, nullptr);
  const QZ_FaultRecord before = engine->receiver;
  p.Click(QPoint(120, 420));
  p.Move(QPoint(ld.x, ld.y));
  EXPECT_EQ(view->Hovered(), linked);
  EXPECT_EQ(view->cursor().shape(), CTerrovaView::ObjectCursor(QZ_GeoObj::kWebPage));
  EXPECT_EQ(p.Status(0), "1 object: A page");
  p.Press(QPoint(ld.x, ld.y));
  EXPECT_EQ(engine->receiver.strike, before.strike);
  EXPECT_FALSE(pane->HasPickedPoint());
  p.rec.Answer(platform::IDNO);  // the page is not opened
  p.Release(QPoint(ld.x, ld.y));

  // The relief's rows take the location too.
  tree->setCurrentItem(tree->FindItem("Kanto relief"));
  ASSERT_EQ(p.doc->ActiveLayer(), p.doc->CurrentTerrain());
  p.Move(at);
  EXPECT_EQ(view->Hovered(), fault);
  EXPECT_EQ(view->cursor().shape(), CTerrovaView::ObjectCursor(0));
  EXPECT_EQ(p.Status(0), "1 object: Fault F1(30,60,90)");
  p.Press(at);
  EXPECT_DOUBLE_EQ(engine->receiver.strike, 30 * kDeg);
  EXPECT_DOUBLE_EQ(engine->receiver.dip, 60 * kDeg);
  EXPECT_DOUBLE_EQ(engine->receiver.rake, 90 * kDeg);
  EXPECT_EQ(engine->receiver.friction, before.friction) << "the rest stays";
  // This press's position, not the earlier press's.
  double lon = 0, lat = 0;
  ASSERT_TRUE(view->LonLatAt(at.x(), at.y(), &lon, &lat));
  ASSERT_TRUE(pane->HasPickedPoint());
  EXPECT_DOUBLE_EQ(pane->PickedLon(), lon);
  EXPECT_DOUBLE_EQ(pane->PickedLat(), lat);
  EXPECT_NEAR(lon, 140.55, 0.02);
  EXPECT_NEAR(lat, 35.15, 0.02);
  const QZ_OptionRow* centre = RowWith(p.doc->CurrentTerrain(), "Lo, La");
  ASSERT_NE(centre, nullptr);
  EXPECT_DOUBLE_EQ(centre->value, lon);
  EXPECT_DOUBLE_EQ(centre->value2, lat);
  EXPECT_EQ(dlg->Sheet()->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 1),
            QString::asprintf("Lo=%7.2f", lon).toStdString());
  p.Release(at);
}

// The context menu's coordinate format (checked), "Send LO, LA", the
// outside web map at the cursor and "Hints?".
TEST(MapProgram, CoordinateFormatAndPositionCommands) {
  EnsureQt();
  FullSample p;
  ASSERT_TRUE(p.Open());
  CTerrovaView* view = p.view;
  CMapMainFrame* main = p.app.MainFrame();
  std::vector<std::string> opened;
  platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });

  const QPoint at(240, 210);
  double lon = 0, lat = 0;
  ASSERT_TRUE(view->LonLatAt(at.x(), at.y(), &lon, &lat));
  struct Format {
    int command, format;
    const char* checked;
  } formats[] = {{ID_MAP_FORMAT_DMS, 1, "DDD mm ss.ss"}, {ID_MAP_FORMAT_DECIMAL, 0, "DDD.DDDD"}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    ASSERT_TRUE(p.frame->OnCmdMsg(f.command));
    EXPECT_EQ(view->CoordinateFormat(), f.format);
    EXPECT_EQ(main->QueryCommand(ID_MAP_FORMAT_DECIMAL).check, f.format == 0);
    EXPECT_EQ(main->QueryCommand(ID_MAP_FORMAT_DMS).check, f.format == 1);
    QMenu menu;
    view->FillModeMenu(menu);
    for (const char* text : {"DDD mm ss.ss", "DDD.DDDD"}) {
      QAction* a = MapmodesFindAction(menu, text);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->isChecked(), std::string(text) == f.checked) << text;
    }
    p.Move(at);
    EXPECT_EQ(p.Status(1).rfind(CTerrovaView::FormatCoordinates(lon, lat, f.format), 0), 0u)
        << p.Status(1);
  }
  // From the context menu too.
  {
    QMenu menu;
    view->FillModeMenu(menu);
    MapmodesFindAction(menu, "DDD mm ss.ss")->trigger();
    EXPECT_EQ(view->CoordinateFormat(), 1);
    MapmodesFindAction(menu, "DDD.DDDD")->trigger();
    EXPECT_EQ(view->CoordinateFormat(), 0);
  }

  // "Send LO, LA": the cursor's position becomes the location; with a
  // document nothing is said.
  EXPECT_DOUBLE_EQ(view->CursorLon(), lon);
  const std::size_t said = p.rec.texts.size();
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_SEND_POSITION));
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_TRUE(pane->HasPickedPoint());
  EXPECT_DOUBLE_EQ(pane->PickedLon(), lon);
  EXPECT_DOUBLE_EQ(pane->PickedLat(), lat);
  EXPECT_EQ(p.rec.texts.size(), said);

  // The outside web map at the cursor: the default base, a base of our
  // own, and a setting that is no web address.
  char path[64];
  std::snprintf(path, sizeof path, "m/%7.4f_%8.4f_5/", lat, lon);
  struct Web {
    const char* setting;
    std::string base;
  } webs[] = {{nullptr, "https://webmap.orveld.example/"},
              {"https://maps.example.org/tiles", "https://maps.example.org/tiles/"},
              {"file:///etc/passwd", "https://webmap.orveld.example/"}};
  for (const Web& w : webs) {
    if (w.setting) platform::Profile::SetString("Settings", "WebMap", w.setting);
    opened.clear();
    ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_WEB_MAP));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], w.base + path);
  }
  EXPECT_NE(std::string(path).find("_5/"), std::string::npos);
  // "Hints?": the map view's page under the web base address.
  opened.clear();
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_HINTS));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], CLunaveApp::WebBaseAddress() + "Map_view.htm");

  // Without a document the main frame says the command failed.
  p.app.CloseAllDocuments();
  main->SendPosition(lon, lat);
  ASSERT_FALSE(p.rec.texts.empty());
  EXPECT_EQ(p.rec.texts.back(), "Command failed.");
}
