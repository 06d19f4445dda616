// The real program opened on the full sample map as a user opens it (no
// fit asked for by the test): the map comes up fitted to the view it gets,
// its page (graticule margin, legend column, title block) inside the view
// with nothing drawn over the title block, the zoom lists filled; after
// "Whole map" the cursor's read-out gives the projection's metres.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"

namespace {

using map_test::SampleProgram;

// A pixel of a colour (not black, white or the grey of anti-aliased text).
bool Coloured(QRgb p) {
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  return std::max({r, g, b}) - std::min({r, g, b}) > 80;
}

// The program as started: the window shown and laid out, its events run.
bool StartAsUser(SampleProgram& p) {
  if (!p.app.InitInstance({p.map}, p.folder, "MapOpen" + std::to_string(getpid()))) return false;
  p.doc = dynamic_cast<CTerrovaDoc*>(p.app.MainFrame()->ActiveDocument());
  p.frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  if (!p.doc || !p.frame) return false;
  p.view = p.frame->MapView();
  p.app.MainFrame()->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return true;
}

}  // namespace

TEST(MapProgram, OpensTheMapFittedWithReadableMargins) {
  SampleProgram p(true);
  ASSERT_TRUE(StartAsUser(p));
  CTerrovaView* view = p.view;
  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_NE(bm, nullptr);
  const int w = view->width(), h = view->height();
  ASSERT_GT(w, 400);
  ASSERT_GT(h, 300);
  const double kx = view->UnitsPerPixelX(), ky = view->UnitsPerPixelY();

  // Fitted to the view it has: "Whole map" changes nothing.
  const double scale = bm->GetScale();
  const int ox = view->OriginX(), oy = view->OriginY();
  view->ZoomFit();
  EXPECT_NEAR(bm->GetScale(), scale, scale * 1e-9);
  EXPECT_NEAR(view->OriginX(), ox, 1);
  EXPECT_NEAR(view->OriginY(), oy, 1);

  // The page: the margin left of and above the map, the map, the room the
  // legends and the title block take; all of it inside the view, which it
  // fills in one direction.
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  const CTerrovaDoc::PageRoom room = p.doc->GetPageRoom(nullptr, p.doc->TitleBeside());
  // (Above the map the meridians' labels take 800.)
  const double left = ox - view->MarginX() / kx, top = oy - 800 / ky;
  const double right = ox + (mw + room.right) / kx, bottom = oy + (mh + room.below) / ky;
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(right, w);
  EXPECT_LE(bottom, h);
  EXPECT_GT(std::max((right - left) / w, (bottom - top) / h), 0.95);
  // The map is the largest part of the page.
  EXPECT_GT(mw / kx, 100);
  EXPECT_GT(mh / ky, 100);

  // Nothing of the picture is cut off at the view's edges.
  const QImage all = view->Picture(w, h);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (all.pixel(x, y) != qRgb(255, 255, 255))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0);
  EXPECT_GT(x0, 2);
  EXPECT_GT(y0, 2);
  EXPECT_LT(x1, w - 3);
  EXPECT_LT(y1, h - 3);

  // The title block's band holds its black lines only: no legend and no
  // colour bar is drawn over it (the legends are the ink the legend switch
  // adds to the picture; without legends the catalogue's colour bar goes
  // under the map).
  const int lines = int(p.doc->TitleLines().size());
  ASSERT_EQ(lines, 4);  // title, note, the sites and the catalogue
  const int block = 750 * (lines - 1) + 500;
  QRect band;
  if (room.beside)
    band = QRect(int(ox + (mw + room.legendRoom) / kx) - 2, oy - 2, w, int(block / ky) + 4);
  else
    band = QRect(ox - 2, int(oy + (mh + room.titleGap) / ky) - 2, w, int(block / ky) + 4);
  band = band.intersected(QRect(0, 0, w, h));
  p.doc->SetLegendSwitch(0);
  p.doc->UpdateAllViews(nullptr, kMapHintRedraw);
  const QImage bare = view->Picture(w, h);
  p.doc->SetLegendSwitch(1);
  p.doc->UpdateAllViews(nullptr, kMapHintRedraw);
  int coloured = 0, legend = 0, text = 0;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) {
      coloured += Coloured(all.pixel(x, y));
      legend += all.pixel(x, y) != qRgb(255, 255, 255) && bare.pixel(x, y) == qRgb(255, 255, 255);
      text += qGray(all.pixel(x, y)) < 128;
    }
  if (const char* out = std::getenv("LV_MAP_PICTURES")) {
    all.save(QString(out) + "/opened.png");
    bare.save(QString(out) + "/opened_nolegend.png");
  }
  EXPECT_GT(text, 200) << "the title block is in its band (" << band.top() << ".." << band.bottom()
                       << ")";
  EXPECT_EQ(coloured, 0) << "a colour bar lies over the title block";
  EXPECT_EQ(legend, 0) << "a legend lies over the title block";
  // Nor is a legend drawn over the map.
  int overMap = 0;
  for (int y = oy; y < oy + int(mh / ky) && y < h; ++y)
    for (int x = ox; x < ox + int(mw / kx) && x < w; ++x)
      overMap += all.pixel(x, y) != bare.pixel(x, y);
  EXPECT_EQ(overMap, 0);

  // Both lists of the toolbar show their choice: the zoom list the map's
  // levels with the current one, the view pattern its first entry.
  QComboBox* zoom = p.app.MainFrame()->ZoomList();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->count(), bm->LastLevel() - bm->FirstLevel() + 1);
  EXPECT_EQ(zoom->currentIndex(), bm->CurrentLevel() - bm->FirstLevel());
  EXPECT_EQ(zoom->currentText().toStdString(),
            CTerrovaView::ZoomEntryText(bm->CurrentLevel(), bm->Row(bm->CurrentLevel()).span));
  QComboBox* pattern = p.app.MainFrame()->ViewPatternList();
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->currentIndex(), 0);
  EXPECT_FALSE(pattern->currentText().isEmpty());

  // A larger window: the map, not zoomed by the user, follows it.
  const double before = mw / kx;
  view->resize(w + 200, h + 200);
  QApplication::processEvents();
  bm->PixelSize(&mw, &mh);
  EXPECT_GT(mw / kx, before + 20);
  const double fittedScale = bm->GetScale();
  view->ZoomFit();
  EXPECT_NEAR(bm->GetScale(), fittedScale, fittedScale * 1e-9);
}

// After "Whole map", a click anywhere on the map gives in the status bar its
// longitude and latitude and, in metres, the projection's coordinates from
// the map's centre: for the plain projection 100 000 m a degree.
TEST(MapProgram, ReadOutInMetresAfterWholeMap) {
  SampleProgram p(true);
  ASSERT_TRUE(StartAsUser(p));
  p.frame->OnCmdMsg(ID_MAP_ZOOM_FIT);
  QApplication::processEvents();
  CBaseMap* bm = p.doc->GetBaseMap();
  QZ_GeoProj* proj = bm->GetGeoProj();
  ASSERT_EQ(proj->Kind(), 0);
  const QZ_LonLat c = proj->GetCentre();
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  const double kx = p.view->UnitsPerPixelX(), ky = p.view->UnitsPerPixelY();
  const int ox = p.view->OriginX(), oy = p.view->OriginY();
  int seen = 0;
  for (double fx : {0.05, 0.5, 0.95})
    for (double fy : {0.05, 0.5, 0.95}) {
      const QPoint at(int(ox + fx * mw / kx), int(oy + fy * mh / ky));
      SCOPED_TRACE(std::to_string(at.x()) + ", " + std::to_string(at.y()));
      for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), QPointF(p.view->mapToGlobal(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(p.view, &e);
      }
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(p.view->mapToGlobal(at)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(p.view, &move);
      const std::string text = p.app.MainFrame()->StatusText(1);
      double lon = 0, lat = 0, x = 0, y = 0;
      const std::size_t open = text.find('(');
      ASSERT_NE(open, std::string::npos) << text;
      ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf", &lon, &lat), 2) << text;
      ASSERT_EQ(std::sscanf(text.c_str() + open, "(%lfm, %lfm)", &x, &y), 2) << text;
      double ll[2] = {0, 0};
      ASSERT_TRUE(p.view->LonLatAt(at.x(), at.y(), &ll[0], &ll[1]));
      EXPECT_NEAR(lon, ll[0], 1e-5);
      EXPECT_NEAR(lat, ll[1], 1e-5);
      // Single precision positions: within a metre of the closed form.
      EXPECT_NEAR(x, (float(ll[0]) - c.lon) * 100000.0, 1.0) << text;
      EXPECT_NEAR(y, (float(ll[1]) - c.lat) * 100000.0, 1.0) << text;
      // Inside the map: within half its width and height of the centre.
      EXPECT_LE(std::fabs(x), (bm->East() - bm->West()) / 2 * 100000.0 + 1) << text;
      EXPECT_LE(std::fabs(y), (bm->North() - bm->South()) / 2 * 100000.0 + 1) << text;
      ++seen;
    }
  EXPECT_EQ(seen, 9);
}

// A miniSEED file cut at 5000 bytes opens as a map with the records it
// holds, and the window says, once, naming the file, what it refused.
TEST(MapProgram, ACutMiniSeedFileSaysWhatItRefused) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;  // the velocity model: the default
  const std::string cut = dir.path().toStdString() + "/cut.mseed";
  std::string bytes = map_test::ReadAll(std::string(LV_SAMPLES) + "/waveform/event.mseed");
  ASSERT_GT(bytes.size(), 5000u);
  bytes.resize(5000);
  map_test::WriteAll(cut, bytes);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(
        app.InitInstance({cut}, dir.path().toStdString(), "MapCutSeed" + std::to_string(getpid())));
    QApplication::processEvents();
    int told = 0;
    std::string all;
    for (const std::string& t : rec.texts) {
      all += "[" + t + "]\n";
      told += t.find("cut.mseed") != std::string::npos && t.find("refused") != std::string::npos;
    }
    EXPECT_EQ(told, 1) << all;
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
