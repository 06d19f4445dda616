// The map view's mouse modes and zoom list as the user meets them in the
// real program: closing a polygon (and the circle of a two-vertex one), the
// information click that selects the hit layer and opens a link, the
// entries of the toolbar's zoom list, and a large catalogue's redraws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "app/LayerCommand.h"
#include "core/DateTime.h"
#include "core/Vector.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/Gmap.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

// The sample map copied into a scratch folder and opened by the program.
struct MapViewProgram : map_test::SampleProgram {
  bool Open() { return map_test::SampleProgram::Open("Lunavex_MapView"); }
  void Click(QPoint a, QPoint b) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(view->mapToGlobal(a)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(b), QPointF(view->mapToGlobal(b)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
  }
  // Pixels of 1 mm across on this screen.
  int Mm(double mm) const { return int(std::lround(mm * 100 / view->UnitsPerPixelX())); }
};

}  // namespace

TEST(MapView, ZoomListEntries) {
  // The default level extents: whole degrees down to level 7, then minutes,
  // then seconds.
  const double spans[] = {360, 90, 40, 20, 10, 5, 2, 1, 0.5, 0.25, 0.1, 0.05, 0.025, 0.0125};
  const char* const texts[] = {"Zoom(00) 360", "Zoom(01) 90",  "Zoom(02) 40", "Zoom(03) 20",
                               "Zoom(04) 10",  "Zoom(05) 5",   "Zoom(06) 2",  "Zoom(07) 1",
                               "Zoom(08) 30'", "Zoom(09) 15'", "Zoom(10) 6'", "Zoom(11) 3'",
                               "Zoom(12) 1'",  "Zoom(13) 45''"};
  for (int k = 0; k < 14; ++k) EXPECT_EQ(CTerrovaView::ZoomEntryText(k, spans[k]), texts[k]) << k;
  // A level of 1.5 degrees shows its whole degrees only.
  EXPECT_EQ(CTerrovaView::ZoomEntryText(5, 1.5), "Zoom(05) 1");
}

TEST(MapView, CircleOfATwoVertexPolygon) {
  const QZ_Vector2D c(139.0, 35.0), rim(139.3, 35.4);  // radius 0.5 degrees
  const std::vector<QZ_Vector2D> circle = CTerrovaView::CircleOf(c, rim);
  ASSERT_EQ(circle.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    const double a = k * std::numbers::pi / 6;
    EXPECT_NEAR(circle[std::size_t(k)].x, 139.0 + 0.5 * std::cos(a), 1e-12) << k;
    EXPECT_NEAR(circle[std::size_t(k)].y, 35.0 + 0.5 * std::sin(a), 1e-12) << k;
  }
  EXPECT_NEAR(circle[3].x, 139.0, 1e-12);
  EXPECT_NEAR(circle[3].y, 35.5, 1e-12);
}

TEST(MapProgram, PolygonClosesNearItsStart) {
  EnsureQt();
  MapViewProgram p;
  ASSERT_TRUE(p.Open());
  CTerrovaView* view = p.view;
  std::vector<QZ_Vector2D>& polygon = *p.doc->GetPolygon();
  const QPoint a(200, 150), b(400, 180), c(300, 350);
  const QPoint nearA = a + QPoint(p.Mm(1), 0), awayA = a + QPoint(p.Mm(4), 0);

  // A first press released where it was pressed closes at once, with its
  // single vertex.
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_POLYGON));
  ASSERT_EQ(view->MouseMode(), CTerrovaView::kModePolygon);
  p.Click(a, a);
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
  EXPECT_EQ(polygon.size(), 1u);

  // A, then B released within 2 mm of A: the circle around A through B.
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_POLYGON));
  EXPECT_TRUE(polygon.empty()) << "a new polygon starts empty";
  p.Click(a, awayA);
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModePolygon) << "released 4 mm away: open";
  // The cursor shows where a release would close the polygon.
  for (const auto& [where, shape] : {std::pair{nearA, CTerrovaView::kPolygonClosingCursor},
                                     std::pair{awayA, CTerrovaView::kPolygonCursor},
                                     std::pair{b, CTerrovaView::kPolygonCursor}}) {
    QMouseEvent move(QEvent::MouseMove, QPointF(where), QPointF(view->mapToGlobal(where)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(view->cursor().shape(), shape) << where.x();
  }
  p.Click(b, nearA);
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
  double la[2], lb[2];
  ASSERT_TRUE(view->LonLatAt(a.x(), a.y(), &la[0], &la[1]));
  ASSERT_TRUE(view->LonLatAt(b.x(), b.y(), &lb[0], &lb[1]));
  const double r = std::hypot(lb[0] - la[0], lb[1] - la[1]);
  ASSERT_EQ(polygon.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    EXPECT_NEAR(std::hypot(polygon[std::size_t(k)].x - la[0], polygon[std::size_t(k)].y - la[1]), r,
                1e-9);
  }
  EXPECT_NEAR(polygon[0].x, la[0] + r, 1e-9);
  EXPECT_NEAR(polygon[0].y, la[1], 1e-9);
  EXPECT_NEAR(polygon[3].x, la[0], 1e-9);
  EXPECT_NEAR(polygon[3].y, la[1] + r, 1e-9);

  // Three vertices closed near A stay a triangle.
  ASSERT_TRUE(p.frame->OnCmdMsg(ID_MAP_POLYGON));
  p.Click(a, awayA);
  p.Click(b, b);
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModePolygon);
  p.Click(c, nearA);
  EXPECT_EQ(view->MouseMode(), CTerrovaView::kModeInfo);
  ASSERT_EQ(polygon.size(), 3u);
  double lc[2];
  ASSERT_TRUE(view->LonLatAt(c.x(), c.y(), &lc[0], &lc[1]));
  EXPECT_NEAR(polygon[2].x, lc[0], 1e-9);
  EXPECT_NEAR(polygon[2].y, lc[1], 1e-9);
}

TEST(MapProgram, InfoClickSelectsTheLayerAndOpensLinks) {
  EnsureQt();
  MapViewProgram p;
  ASSERT_TRUE(p.Open());
  CTerrovaView* view = p.view;
  CLayerTreeView* tree = p.frame->LayerTree();
  ASSERT_NE(tree, nullptr);
  QZ_Gmap* sites = p.doc->Layers(CTerrovaDoc::kObjectMaps).at(0).layer.get();
  tree->setCurrentItem(tree->GroupItem("Terrain"));
  ASSERT_EQ(p.doc->ActiveLayer(), nullptr);

  // A web page linked to a point away from the sites.
  const std::string page = p.folder + "page.htm";
  WriteAll(page, "<html></html>");
  QZ_GeoObjBlock block;
  block.text = "Linked page";
  block.x = 140.6;
  block.y = 35.05;
  auto* linked = new QZ_GeoObj_Htm(page, block);
  sites->AddObject(linked);
  p.doc->UpdateAllViews(nullptr, 0);
  view->Picture(600, 500);

  std::vector<std::string> opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& what) {
    opened.push_back(what);
    return true;
  });
  // A plain site: its layer is selected in the tree and becomes active;
  // nothing opens and nothing is asked.
  const platform::POINT tokyo = view->DevicePoint(sites->GetObjectAt(0)->GetScreenPoint());
  const std::size_t asked = p.rec.texts.size();
  p.Click(QPoint(tokyo.x, tokyo.y), QPoint(tokyo.x, tokyo.y));
  EXPECT_EQ(view->Selected(), sites->GetObjectAt(0));
  EXPECT_EQ(p.doc->ActiveLayer(), sites);
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->LayerOf(tree->currentItem()), sites);
  EXPECT_EQ(p.rec.texts.size(), asked);
  EXPECT_TRUE(opened.empty());

  // The linked object: asked first; "No" opens nothing, "Yes" opens the page.
  tree->setCurrentItem(tree->GroupItem("Terrain"));
  ASSERT_NE(linked->GetScreenPoint().x, kQZ_NotDrawn);
  const platform::POINT at = view->DevicePoint(linked->GetScreenPoint());
  struct Case {
    int answer;
    std::size_t opens;
  } cases[] = {{platform::IDNO, 0}, {platform::IDYES, 1}};
  for (const Case& c : cases) {
    p.rec.Answer(c.answer);
    const std::size_t before = p.rec.texts.size();
    p.Click(QPoint(at.x, at.y), QPoint(at.x, at.y));
    EXPECT_EQ(view->Selected(), linked);
    EXPECT_EQ(p.doc->ActiveLayer(), sites);
    ASSERT_EQ(p.rec.texts.size(), before + 1) << "the user is asked";
    EXPECT_NE(p.rec.texts.back().find(page), std::string::npos);
    EXPECT_EQ(opened.size(), c.opens) << c.answer;
  }
  if (!opened.empty()) EXPECT_EQ(opened.back(), page);
  platform::Shell::SetOpenHookForTests(nullptr);

  // A layer that remakes or drops its objects (catalogues place their
  // labels anew at every drawing) takes the selection with it: the blinking
  // marker never reads a freed object.
  ASSERT_EQ(view->Selected(), linked);
  ASSERT_TRUE(sites->RemoveObject(sites->GetObjectCount() - 1));
  EXPECT_EQ(view->Selected(), nullptr);
  EXPECT_FALSE(view->MarkerShown());
  view->grab();
}

// A catalogue of 60 000 events added to the sample map: the view's redraws
// keep its drawn points, and the layer's "Do.." "4: Corrects ddd.mm data"
// (which moves every event) shows in the next picture, the one the layer
// draws when it projects its events afresh.
TEST(MapProgram, ALargeCatalogueShowsWhatItsUtilityChanged) {
  EnsureQt();
  MapViewProgram p;
  ASSERT_TRUE(p.Open());
  std::vector<QZ_EqEvent> events(60000);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (std::size_t i = 0; i < events.size(); ++i) {
    QZ_EqEvent& e = events[i];
    int y, mo, d, h, mi;
    float sec;
    JulianDayToDate(2451544.5 + double(i) * 0.01, y, mo, d, h, mi, sec, 0);  // in time order
    e.year = std::int16_t(y), e.month = std::uint8_t(mo), e.day = std::uint8_t(d);
    e.hour = std::uint8_t(h), e.minute = std::uint8_t(mi), e.second = std::round(sec);
    e.longitude = 139.0 + 0.55 * u(rng);  // degrees and minutes, as ddd.mm
    e.latitude = 35.3 + 0.5 * u(rng);
    e.depth = float(40 * u(rng)), e.magnitude = float(1 + 5 * u(rng) * u(rng));
  }
  const std::string path = p.folder + "big.eqt";
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, events, QZ_EqtWriteOptions()));
  const std::size_t layers = p.doc->Layers(CTerrovaDoc::kObjectMaps).size();
  ASSERT_GT(p.doc->AddFile(path), 0) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(p.doc->Layers(CTerrovaDoc::kObjectMaps).size(), layers + 1);
  auto* eq =
      dynamic_cast<QZ_GmapPs_EQ*>(p.doc->Layers(CTerrovaDoc::kObjectMaps).back().layer.get());
  ASSERT_NE(eq, nullptr);
  ASSERT_EQ(eq->quakes.size(), events.size());

  // "4: Corrects ddd.mm data" chosen in the "Do.." row first (a change of
  // the layer's rows projects again by itself).
  eq->GetOptionRow(11)->value = 4;
  p.doc->UpdateAllViews(nullptr, 0);
  const QImage first = p.view->Picture(600, 500);
  ASSERT_EQ(eq->drawn.size(), events.size());
  // Redrawn with nothing changed: the same picture, the events unmarked.
  p.doc->UpdateAllViews(nullptr, 0);
  EXPECT_EQ(p.view->Picture(600, 500), first);
  EXPECT_FALSE(eq->quakes.Changed()) << "the redraws read the events without marking them";
  const double lon = eq->quakes.Read()[0].longitude;

  // The utility as the layer sheet's "Do.." button runs it, and the redraw.
  QZ_ButtonCommand command;
  command.code = 111;
  QZ_RunButtonCommand(eq, p.doc, p.frame, p.doc->GetProjection(), command, false, nullptr);
  ASSERT_GT(std::fabs(eq->quakes.Read()[0].longitude - lon), 1e-6) << "the events moved";
  p.doc->UpdateAllViews(nullptr, 0);
  const QImage moved = p.view->Picture(600, 500);
  EXPECT_NE(moved, first);
  // Drawn again from a fresh projection: the same picture.
  eq->ClearDrawnPoints();
  p.doc->UpdateAllViews(nullptr, 0);
  EXPECT_EQ(p.view->Picture(600, 500), moved);
}
