// The base map's zoom levels in the real program: the zoom-in click and
// the zoom list narrow and widen the base map's view record, edge clicks
// move the narrowed record and "Move > Default" gives the whole map back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"

namespace {

struct ZoomSample : map_test::SampleProgram {
  CBaseMap* bm = nullptr;
  ZoomSample() : map_test::SampleProgram(true) {}
  bool Open() {
    if (!map_test::SampleProgram::Open("Lunavex_MapZoomRec", 700, 600)) return false;
    bm = doc->GetBaseMap();
    Settle();
    return bm != nullptr;
  }
  void Settle() {
    for (int i = 0; i < 50 && view->ShowingPreview(); ++i) QApplication::processEvents();
    QApplication::processEvents();
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }
  void Click(QPoint at) {
    Send(QEvent::MouseMove, at, Qt::NoButton);
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    Settle();
  }
  // The picture as the view shows it.
  QImage Shown() {
    Settle();
    return view->grab().toImage();
  }
  // The device rectangle of the drawn view record.
  QRect Drawn() const {
    int mw = 0, mh = 0;
    bm->PixelSize(&mw, &mh);
    return QRect(view->OriginX(), view->OriginY(), int(mw / view->UnitsPerPixelX()),
                 int(mh / view->UnitsPerPixelY()));
  }
  double Width() const { return bm->ViewEast() - bm->ViewWest(); }
  double Height() const { return bm->ViewNorth() - bm->ViewSouth(); }
  bool Contains(double lon, double lat) const { return !bm->IsOutsideView(lon, lat); }
  bool WholeMap() const {
    return bm->ViewWest() == bm->West() && bm->ViewEast() == bm->East() &&
           bm->ViewSouth() == bm->South() && bm->ViewNorth() == bm->North();
  }
  // The record fills the view: it lies inside and spans most of one side.
  bool Fitted() const {
    const QRect r = Drawn();
    return view->rect().contains(r) &&
           (r.width() > view->width() / 2 || r.height() > view->height() / 2);
  }
};

int ZoomRecordDiffering(const QImage& a, const QImage& b, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The shift d (pixels, 0 <= d < limit) for which the content of a at x + d
// best matches that of b at x inside r, and the share of pixels that match.
int BestShift(const QImage& a, const QImage& b, const QRect& r, int limit, double* share) {
  int best = 0, bestHits = -1, total = 0;
  for (int d = 0; d < limit; ++d) {
    int hits = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
      for (int x = r.left(); x + d <= r.right(); ++x, ++n)
        hits += a.pixel(x + d, y) == b.pixel(x, y);
    if (hits > bestHits) best = d, bestHits = hits, total = n;
  }
  *share = total ? double(bestHits) / total : 0;
  return best;
}

}  // namespace

// A click in the zoom-in mode, and a deeper level of the zoom list followed
// by a click, take the base map that many levels deeper with its record
// centred on the clicked point (narrower than before); the view shows the
// new record fitted and draws that level's coastlines; the mode returns to 0.
TEST(MapZoomRecord, ZoomInClickNarrowsTheRecordAtThePoint) {
  struct Case {
    bool fromList;
    int step;
  } cases[] = {{false, 1}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ZoomSample p;
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(p.WholeMap()) << "the program opens on the whole map";
    const int level = p.bm->CurrentLevel();
    ASSERT_LE(level + c.step, p.bm->LastLevel());
    const double w0 = p.Width(), h0 = p.Height();
    const QImage before = p.Shown();
    const QRect drawn = p.Drawn();
    const QPoint at(drawn.left() + drawn.width() * 2 / 3, drawn.top() + drawn.height() / 3);
    double lon = 0, lat = 0;
    ASSERT_TRUE(p.view->LonLatAt(at.x(), at.y(), &lon, &lat));
    if (c.fromList) {
      p.app.MainFrame()->FillZoomList();
      p.app.MainFrame()->OnZoomListChosen(level + c.step - p.bm->FirstLevel());
      EXPECT_TRUE(p.view->LevelZoomArmed());
      EXPECT_EQ(p.bm->CurrentLevel(), level) << "nothing before the click";
    } else {
      p.view->SetMouseMode(CTerrovaView::kModeZoomIn);
    }
    p.Click(at);
    EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeInfo);
    EXPECT_EQ(p.bm->CurrentLevel(), level + c.step);
    EXPECT_TRUE(p.Contains(lon, lat));
    EXPECT_LT(p.Width() * p.Height(), w0 * h0);
    EXPECT_LE(p.Width(), p.bm->Row(level + c.step).span + 1e-9);
    EXPECT_LE(p.Height(), p.bm->Row(level + c.step).span + 1e-9);
    EXPECT_TRUE(p.Fitted());
    const QImage after = p.Shown();
    EXPECT_GT(ZoomRecordDiffering(before, after, p.Drawn()), 1000);
    const std::string coast = "coast_" + std::to_string(level + c.step) + ".bin";
    EXPECT_NE(p.bm->GetDataFilesText().find(coast), std::string::npos) << p.bm->GetDataFilesText();
  }
}

// At the last level a zoom-in click changes nothing, and the mode is 0.
TEST(MapZoomRecord, ZoomInClickAtTheLastLevelDoesNothing) {
  ZoomSample p;
  ASSERT_TRUE(p.Open());
  for (int i = 0; i < 20 && p.bm->CurrentLevel() < p.bm->LastLevel(); ++i) {
    p.view->SetMouseMode(CTerrovaView::kModeZoomIn);
    p.Click(p.Drawn().center());
  }
  ASSERT_EQ(p.bm->CurrentLevel(), p.bm->LastLevel());
  const double w = p.bm->ViewWest(), n = p.bm->ViewNorth(), e = p.bm->ViewEast();
  const float factor = p.bm->Factor();
  const int x = p.view->OriginX();
  p.view->SetMouseMode(CTerrovaView::kModeZoomIn);
  p.Click(p.Drawn().center() + QPoint(20, 20));
  EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeInfo);
  EXPECT_EQ(p.bm->CurrentLevel(), p.bm->LastLevel());
  EXPECT_EQ(p.bm->ViewWest(), w);
  EXPECT_EQ(p.bm->ViewNorth(), n);
  EXPECT_EQ(p.bm->ViewEast(), e);
  EXPECT_EQ(p.bm->Factor(), factor);
  EXPECT_EQ(p.view->OriginX(), x);
}

// After a zoom, a click left or right of the drawn map moves the record one
// snap step that way and the picture's content moves with it; "Move >
// Default" gives the whole map back at the first level, fitted.
TEST(MapZoomRecord, EdgeClicksMoveTheNarrowedRecordAndDefaultGivesTheMapBack) {
  ZoomSample p;
  ASSERT_TRUE(p.Open());
  for (int i = 0; i < 2; ++i) {  // two levels deeper: the map reaches a step beyond
    p.view->SetMouseMode(CTerrovaView::kModeZoomIn);
    p.Click(p.Drawn().center());
  }
  ASSERT_FALSE(p.WholeMap());
  const double s = p.bm->Row(p.bm->CurrentLevel()).snap;
  // Towards the side where the map reaches further.
  const bool east = p.bm->East() - p.bm->ViewEast() > p.bm->ViewWest() - p.bm->West();
  ASSERT_GT(east ? p.bm->East() - p.bm->ViewEast() : p.bm->ViewWest() - p.bm->West(), s);
  const int legend = int(CTerrovaView::kLegendColumn / p.view->UnitsPerPixelX());
  const QRect drawn = p.Drawn();
  const QPoint at(east ? drawn.right() + legend + 8 : drawn.left() - 8, drawn.center().y());
  ASSERT_TRUE(p.view->rect().contains(at));
  const double w = p.bm->ViewWest(), n = p.bm->ViewNorth();
  const QImage before = p.Shown();
  p.Click(at);
  EXPECT_NEAR(p.bm->ViewWest(), w + (east ? s : -s), 1e-9);
  EXPECT_NEAR(p.bm->ViewNorth(), n, 1e-9);
  const QImage after = p.Shown();
  EXPECT_GT(ZoomRecordDiffering(before, after, drawn.intersected(p.Drawn())), 1000)
      << "the picture's content moved";
  // By the step: at the same scale, what lay s degrees on is where the
  // record's edge was.
  ASSERT_EQ(p.Drawn().size(), drawn.size());
  const QRect inner = drawn.adjusted(2, 2, -2, -2);
  const double perDegree = drawn.width() / p.Width();
  double share = 0;
  const int shift = east ? BestShift(before, after, inner, drawn.width() / 2, &share)
                         : BestShift(after, before, inner, drawn.width() / 2, &share);
  EXPECT_NEAR(shift, s * perDegree, 3);
  EXPECT_GT(share, 0.9);

  p.frame->OnCmdMsg(ID_MAP_MOVE_DEFAULT);
  EXPECT_EQ(p.bm->CurrentLevel(), p.bm->FirstLevel());
  EXPECT_TRUE(p.WholeMap());
  EXPECT_TRUE(p.Fitted());
  EXPECT_GT(ZoomRecordDiffering(after, p.Shown(), p.view->rect()), 1000);
}

// A coarser level of the zoom list widens the record about its middle at
// once; the first level shows the whole map again.
TEST(MapZoomRecord, CoarserLevelOfTheZoomListWidensTheRecord) {
  ZoomSample p;
  ASSERT_TRUE(p.Open());
  const int level = p.bm->CurrentLevel();
  ASSERT_LE(level + 2, p.bm->LastLevel());
  p.app.MainFrame()->FillZoomList();
  p.app.MainFrame()->OnZoomListChosen(level + 2 - p.bm->FirstLevel());
  p.Click(p.Drawn().center());
  ASSERT_EQ(p.bm->CurrentLevel(), level + 2);
  const double w = p.Width(), h = p.Height();
  const double mlon = (p.bm->ViewWest() + p.bm->ViewEast()) / 2;
  const double mlat = (p.bm->ViewSouth() + p.bm->ViewNorth()) / 2;

  p.app.MainFrame()->OnZoomListChosen(level + 1 - p.bm->FirstLevel());
  EXPECT_EQ(p.bm->CurrentLevel(), level + 1);
  EXPECT_GT(p.Width() * p.Height(), w * h);
  EXPECT_TRUE(p.Contains(mlon, mlat));
  EXPECT_TRUE(p.Fitted());
  EXPECT_FALSE(p.view->LevelZoomArmed());

  p.app.MainFrame()->OnZoomListChosen(0);
  EXPECT_EQ(p.bm->CurrentLevel(), p.bm->FirstLevel());
  EXPECT_TRUE(p.WholeMap());
  EXPECT_TRUE(p.Fitted());
}
