// The "Outview" page draws the shown object maps over the whole map (the
// sample has no overview picture), and a drawing of it leaves what the map
// view's picks use as it was: the objects' screen points and the point
// layers' drawn points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOutView.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GmapPs.h"
#include "platform/ui/BackgroundJob.h"
#include "tests/platform/LocalHttpServer.h"
#include "tests/window_answers.h"
#include "mapapp/ui/MapMainFrm.h"
#include "tests/desk_input.h"

namespace {

int OutViewChanged(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

TEST(MapOutView, DrawsTheObjectMapsAndKeepsThePicks) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapOutView", 600, 500));
  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_NE(bm, nullptr);
  ASSERT_TRUE(bm->overviewPath.empty());
  CGmapOutView* out = p.frame->GetOutViewPane(true);
  ASSERT_NE(out, nullptr);
  // The map view drew the objects: their screen points and drawn points.
  (void)p.view->Picture(600, 500);
  // By layer and place: a layer may make its objects anew as it draws.
  std::vector<std::pair<QZ_Gmap*, std::vector<platform::POINT>>> points;
  std::vector<std::pair<QZ_GmapPs*, std::vector<QZ_TimedPoint>>> drawn;
  std::vector<QZ_Gmap*> shown;
  for (const QZ_MapLayer& l : p.doc->Layers(CTerrovaDoc::kObjectMaps)) {
    if (!l.layer || !l.layer->IsVisible()) continue;
    shown.push_back(l.layer.get());
    std::vector<platform::POINT> at;
    for (int i = 0; i < l.layer->GetObjectCount(); ++i)
      at.push_back(l.layer->GetObjectAt(i)->GetScreenPoint());
    if (!at.empty()) points.push_back({l.layer.get(), at});
    if (auto* ps = dynamic_cast<QZ_GmapPs*>(l.layer.get()))
      drawn.push_back({ps, *ps->GetPointList()});
  }
  ASSERT_FALSE(shown.empty());
  ASSERT_FALSE(points.empty());
  ASSERT_FALSE(drawn.empty());
  out->BuildPicture();
  const QImage with = out->CacheImage().copy();
  ASSERT_FALSE(with.isNull());
  for (const auto& [layer, at] : points) {
    ASSERT_EQ(layer->GetObjectCount(), int(at.size()));
    for (int i = 0; i < int(at.size()); ++i) {
      EXPECT_EQ(layer->GetObjectAt(i)->GetScreenPoint().x, at[std::size_t(i)].x) << i;
      EXPECT_EQ(layer->GetObjectAt(i)->GetScreenPoint().y, at[std::size_t(i)].y) << i;
    }
  }
  for (const auto& [ps, d] : drawn) {
    ASSERT_EQ(ps->GetPointList()->size(), d.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ((*ps->GetPointList())[i].x, d[i].x);
      EXPECT_EQ((*ps->GetPointList())[i].y, d[i].y);
    }
  }
  // Hidden, the layers leave the overview: the sites and quakes were on it.
  for (QZ_Gmap* l : shown) l->SetVisible(0);
  out->BuildPicture();
  const QImage without = out->CacheImage().copy();
  EXPECT_GT(OutViewChanged(with, without), 50) << "the object maps are drawn on the overview";
  // An update that only repaints (hint 0x80) draws nothing anew.
  const int builds = out->Builds();
  out->OnUpdate(nullptr, 0x80, nullptr);
  EXPECT_EQ(out->Builds(), builds);
  for (QZ_Gmap* l : shown) l->SetVisible(1);
}

// An overview picture at a web address is read on the worker thread: the
// Outview is built at once while the server takes its time, the picture
// shows when it arrives, and later builds and paints read nothing again.
TEST(MapOutView, AWebPictureIsReadOnceOffTheWindowsThreadAndShownWhenItArrives) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "BMP"));
  LocalHttpServer server;
  server.Add("/view.bmp", {200, bmp.toStdString(), false, 1500});
  server.Start();
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapOutViewWeb", 600, 500));
  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_NE(bm, nullptr);
  bm->overviewPath = server.Url("/view.bmp");
  CGmapOutView* out = p.frame->GetOutViewPane(true);
  ASSERT_NE(out, nullptr);
  auto redShare = [&] {
    const QImage shown = out->CacheImage();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) == qRgb(255, 0, 0);
    return shown.isNull() ? 0.0 : double(n) / (double(shown.width()) * shown.height());
  };
  QElapsedTimer clock;
  clock.start();
  out->BuildPicture();
  EXPECT_WINDOW_ANSWERS(clock.elapsed());
  EXPECT_LT(redShare(), 0.01) << "nothing to show before the picture came";
  for (int i = 0; i < 50 && !platform::BackgroundJob::Running(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(platform::BackgroundJob::Running()) << "the picture is read on the worker";
  ASSERT_TRUE(platform::BackgroundJob::Wait(30000));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_GT(redShare(), 0.3) << "the Outview shows the picture once it came";
  out->BuildPicture();
  out->viewport()->repaint();
  QCoreApplication::processEvents();
  EXPECT_FALSE(platform::BackgroundJob::Running());
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_GT(redShare(), 0.3);
}

// The correlation integrals of the first shown point layer: past the count
// the window's thread takes in a moment they run as a job, and the file it
// writes at its end is the file of the direct run.
TEST(MapAnalyses, CorrelationIntegralOfManyPointsRunsAsAJobAndWritesTheDirectRunsFile) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapCorrelation", 600, 500));
  QZ_GmapPs* points = nullptr;
  for (const QZ_MapLayer& l : p.doc->Layers(CTerrovaDoc::kObjectMaps)) {
    auto* ps = dynamic_cast<QZ_GmapPs*>(l.layer.get());
    if (ps) ps->Project(p.doc->GetProjection());
    if (!points && ps && ps->GetPointList() && ps->GetPointList()->size() > 9) {
      points = ps;
      ps->SetVisible(1);
    } else if (l.layer) {
      l.layer->SetVisible(0);
    }
  }
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(p.doc->GetFirstShownLayer(), points);
  const std::string direct = p.dir.path().toStdString() + "/direct.mfr";
  const std::string byJob = p.dir.path().toStdString() + "/job.mfr";
  ASSERT_EQ(p.view->CorrelationIntegral(direct), direct);
  const std::size_t was = CTerrovaView::kCorrelationOnWindow;
  CTerrovaView::kCorrelationOnWindow = 5;
  EXPECT_EQ(p.view->CorrelationIntegral(byJob), "") << "the file comes when the job ends";
  EXPECT_TRUE(platform::BackgroundJob::Running());
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  CTerrovaView::kCorrelationOnWindow = was;
  const std::string text = map_test::ReadAll(direct);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(map_test::ReadAll(byJob), text);
}

// The overview on a desktop, through the window as the window system
// delivers the mouse: it opens as the whole map with the view's frame on it
// (no scroll bars); a press, drag and release on the frame moves the map's
// area; then the mouse is free: a click reaches another window and the
// menu bar.
TEST(MapOutView, OpensWholeAndADragLeavesTheMouseFree) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapOutViewDrag", 600, 500));
  CMapMainFrame* main = p.app.MainFrame();
  main->resize(1200, 850);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(lv_test::WaitFor([&] { return QApplication::activeWindow() == main; }, 3000));
  CGmapOutView* out = p.frame->GetOutViewPane(true);
  ASSERT_NE(out, nullptr);
  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_NE(bm, nullptr);
  // A part of the map in the map view: two levels deeper than the whole map.
  bm->SetZoomLevel(std::min(bm->CurrentLevel() + 2, bm->LastLevel()));
  ASSERT_LT(bm->ViewEast() - bm->ViewWest(), 0.8 * (bm->East() - bm->West()));
  p.frame->RedrawPanes();
  lv_test::Settle(300);

  // The whole map in the pane.
  QWidget* vp = out->viewport();
  EXPECT_FALSE(out->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(out->verticalScrollBar()->isVisible());
  const QSize page = out->ScrollSizePixels();
  EXPECT_LE(page.width(), vp->width());
  EXPECT_LE(page.height(), vp->height());
  EXPECT_GT(std::max(double(page.width()) / vp->width(), double(page.height()) / vp->height()), 0.8)
      << "the map fills its pane";
  // The view's frame inside it, and drawn: the picture differs from the plain
  // overview there.
  const double px = 100.0 / out->LogicalAt(QPoint(100, 0)).x;  // pixels per logical unit
  const platform::RECT fr = bm->ViewFrameRect();
  const QRect frame = QRect(QPoint(int(fr.left * px), int(-fr.top * px)),
                            QPoint(int(fr.right * px), int(-fr.bottom * px)))
                          .normalized();
  ASSERT_TRUE(vp->rect().contains(frame))
      << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

  // Press on the frame, drag, release: through the top-level window.
  const double west = bm->ViewWest(), north = bm->ViewNorth();
  const QPoint start = frame.center();
  const QPoint end = start + QPoint(std::max(8, vp->width() / 10), std::max(8, vp->height() / 10));
  QWindow* win = main->windowHandle();
  auto at = [&](QPoint q) { return vp->mapTo(main, q); };
  QTest::mousePress(win, Qt::LeftButton, {}, at(start));
  QTest::mouseMove(win, at((start + end) / 2));
  QTest::mouseMove(win, at(end));
  QTest::mouseRelease(win, Qt::LeftButton, {}, at(end));
  lv_test::Settle(200);
  EXPECT_GT(bm->ViewWest(), west) << "the area moved east";
  EXPECT_LT(bm->ViewNorth(), north) << "and south";
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "no grab after the release";

  // A click reaches a second window.
  QWidget second;
  second.setWindowTitle(QStringLiteral("Second window"));
  auto* button = new QPushButton(QStringLiteral("Press me"), &second);
  second.resize(220, 120);
  button->resize(200, 100);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  lv_test::UserClick(button);
  EXPECT_EQ(clicks, 1) << "the second window takes the click";
  // And the menu bar of the map program.
  main->activateWindow();
  ASSERT_TRUE(lv_test::WaitFor([&] { return QApplication::activeWindow() == main; }, 3000));
  QMenuBar* bar = main->menuBar();
  ASSERT_FALSE(bar->actions().isEmpty());
  lv_test::UserClick(bar, bar->actionGeometry(bar->actions().first()).center());
  EXPECT_TRUE(lv_test::WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000))
      << "the menu opens";
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  lv_test::Settle(50);
}
