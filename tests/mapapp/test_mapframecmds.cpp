// The map frame's commands on the shown picture (plain or shaded), the
// smoothing of the terrain raster, the view pattern, the catalogue playback,
// About with the map's picture, and the rendering's reports in the status
// bar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "app/AboutBox.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapPictures.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

constexpr float V = -30000.0f;  // a cell without data

// A grid of nx x ny cells, rows from row 0.
void Fill(QZ_Dem& dem, int nx, int ny, const std::vector<float>& z) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3;
  h.valueBytes = 4;
  h.nx = std::int16_t(nx);
  h.ny = std::int16_t(ny);
  h.frameCount = 1;
  h.bands = 1;
  h.scale = 1.0f;
  h.x0 = 0, h.x1 = 1, h.y0 = 0, h.y1 = 1;
  ASSERT_TRUE(dem.Create(h));
  ASSERT_EQ(z.size(), std::size_t(nx) * ny);
  float** g = dem.GetGrid();
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) g[r][c] = z[std::size_t(r) * nx + c];
}

// Worked by hand: the first and last column take their vertical
// neighbours' mean, then the first and last row their horizontal
// neighbours' (in place: each cell sees the new value left of it), then the
// inner cells the mean of their four neighbours with data. Cells without
// data are skipped and never enter a mean; corners stay.
TEST(MapDem, SmoothMovingAverageByHand) {
  QZ_Dem dem;
  Fill(dem, 10, 3, {0, 10, 0, 10, 0, 10, 0, 10, 0, 10,  // row 0
                    1, 2,  3, 4,  V, 6,  7, 8,  9, 10,  // row 1
                    5, 5,  5, V,  5, 5,  5, 5,  5, 100});
  ASSERT_EQ(dem.SmoothMovingAverage(), 1);
  float** g = dem.GetGrid();
  // Row 0: 0, mean(0, 0), mean(0, 10), mean(5, 0), ... with the new left value.
  const std::vector<double> row0 = {0, 0, 5, 2.5, 6.25, 3.125, 6.5625, 3.28125, 6.640625, 10};
  // Row 2: the void cell stays, its neighbours take only the other side.
  const std::vector<double> row2 = {5, 5, 5, V, 5, 5, 5, 5, 52.5, 100};
  // Row 1: first column mean(0, 5), last column mean(10, 100), then the
  // inner cells from the left.
  const double c0 = 2.5, c9 = 55;
  const double c1 = (c0 + 3 + 0 + 5) / 4;  // left, right, below, above
  const double c2 = (c1 + 4 + 5 + 5) / 4;
  const double c3 = (c2 + 2.5) / 2;       // right and above have no data
  const double c5 = (7 + 3.125 + 5) / 3;  // left has no data
  const double c6 = (c5 + 8 + 6.5625 + 5) / 4;
  const double c7 = (c6 + 9 + 3.28125 + 5) / 4;
  const double c8 = (c7 + c9 + 6.640625 + 52.5) / 4;
  const std::vector<double> row1 = {c0, c1, c2, c3, V, c5, c6, c7, c8, c9};
  for (int c = 0; c < 10; ++c) {
    EXPECT_NEAR(g[0][c], row0[std::size_t(c)], 1e-4) << "row 0 column " << c;
    EXPECT_NEAR(g[1][c], row1[std::size_t(c)], 1e-4) << "row 1 column " << c;
    EXPECT_NEAR(g[2][c], row2[std::size_t(c)], 1e-4) << "row 2 column " << c;
  }
}

// Refused below 10 columns (nothing changes); a lone cell with data among
// void cells keeps its height.
// On a larger grid with scattered cells without data: the same means as the
// plain rule worked cell by cell in double precision, in the same in-place
// order (edge columns, edge rows, then the inner cells row by row).
TEST(MapDem, SmoothMovingAverageMatchesThePlainRule) {
  const int nx = 37, ny = 23;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> h(-500.0f, 3000.0f);
  std::vector<float> z(std::size_t(nx) * ny);
  for (float& v : z) v = rng() % 9 == 0 ? V : h(rng);
  QZ_Dem dem;
  Fill(dem, nx, ny, z);
  std::vector<double> ref(z.begin(), z.end());
  auto at = [&](int r, int c) -> double& { return ref[std::size_t(r) * nx + c]; };
  auto mean = [&](int r, int c, std::initializer_list<std::pair<int, int>> nb) {
    if (at(r, c) < -29990) return;
    double sum = 0;
    int n = 0;
    for (auto [rr, cc] : nb)
      if (at(rr, cc) > -29990) sum += at(rr, cc), ++n;
    if (n) at(r, c) = sum / n;
  };
  for (int c : {0, nx - 1})
    for (int r = 1; r <= ny - 2; ++r) mean(r, c, {{r - 1, c}, {r + 1, c}});
  for (int r : {0, ny - 1})
    for (int c = 1; c <= nx - 2; ++c) mean(r, c, {{r, c - 1}, {r, c + 1}});
  for (int r = 1; r <= ny - 2; ++r)
    for (int c = 1; c <= nx - 2; ++c) mean(r, c, {{r, c - 1}, {r, c + 1}, {r - 1, c}, {r + 1, c}});
  ASSERT_EQ(dem.SmoothMovingAverage(), 1);
  float** g = dem.GetGrid();
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      ASSERT_NEAR(g[r][c], at(r, c), 1e-6 * std::max(1.0, std::abs(at(r, c)))) << r << ' ' << c;
}

TEST(MapDem, SmoothMovingAverageEdgeCases) {
  {
    QZ_Dem dem;
    std::vector<float> z(9 * 3);
    for (std::size_t k = 0; k < z.size(); ++k) z[k] = float(k * k % 7);
    Fill(dem, 9, 3, z);
    EXPECT_EQ(dem.SmoothMovingAverage(), 0);
    float** g = dem.GetGrid();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 9; ++c) EXPECT_EQ(g[r][c], z[std::size_t(r) * 9 + c]);
  }
  {
    QZ_Dem dem;
    std::vector<float> z(10 * 4, V);
    z[1 * 10 + 4] = 123.0f;  // inner
    z[0 * 10 + 7] = 77.0f;   // first row
    z[2 * 10 + 9] = 9.0f;    // last column
    Fill(dem, 10, 4, z);
    EXPECT_EQ(dem.SmoothMovingAverage(), 1);
    float** g = dem.GetGrid();
    EXPECT_EQ(g[1][4], 123.0f);
    EXPECT_EQ(g[0][7], 77.0f);
    EXPECT_EQ(g[2][9], 9.0f);
    EXPECT_EQ(g[1][5], V);
  }
  {
    QZ_Dem empty;
    EXPECT_EQ(empty.SmoothMovingAverage(), 0);
  }
}

TEST(MapFrameCommands, ViewPatternHeights) {
  struct Case {
    int selection, total, upper;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, 701, 350}, {1, 701, 560}, {2, 701, 140}, {5, 701, 140}, {1, 0, 0}})
    EXPECT_EQ(CGmapFrame::ViewPatternUpperHeight(c.selection, c.total), c.upper)
        << c.selection << " " << c.total;
}

// The sample map in a folder of its own.
std::string CopyFullSample(const QTemporaryDir& dir) { return map_test::CopySampleMap(dir); }

int QueryCheck(CLunavex_MapApp& app, int id, bool* enabled) {
  const platform::CmdUI ui = app.MainFrame()->QueryCommand(id);
  *enabled = ui.enabled;
  return ui.check;
}

std::vector<float> Heights(QZ_Dem* dem) {
  std::vector<float> z;
  float** g = dem->GetGrid();
  for (int r = 0; r < dem->GetRowCount(); ++r)
    z.insert(z.end(), g[r], g[r] + dem->GetColumnCount());
  return z;
}

// Through the real program: the plain and the shaded picture by 640 and
// 610 (no layer drawn again), the terrain raster smoothed by 840 without a
// reload (and still smoothed after the next paint), the view pattern by
// the toolbar's list, and the rendering's last text in the status bar
// without a paint inside a paint.
TEST(MapProgram, FramePictureCommands) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopyFullSample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapPics" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    auto* main = dynamic_cast<CMapMainFrame*>(app.MainFrame());
    ASSERT_TRUE(doc && frame && main);
    CTerrovaView* view = frame->MapView();
    frame->GetMapPane(true);
    QApplication::processEvents();
    ASSERT_NE(doc->CurrentTerrain(), nullptr);
    ASSERT_GT(view->width(), 100);
    const int w = view->width(), h = view->height();
    // The window manager maps the window in its own time: until the window
    // is shown on the screen a repaint paints nothing.
    QElapsedTimer shown;
    shown.start();
    while (!(view->window()->windowHandle() && view->window()->windowHandle()->isExposed()) &&
           shown.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(view->window()->windowHandle()->isExposed());

    // A paint of the map: the status bar shows the picture's last text, the
    // progress pane is cleared, and no paint happened inside another. The
    // other panes the update reaches (the overview writes its own status
    // text) paint first: the whole window is painted once, so that no pane's
    // pending update is flushed together with the map's own repaint.
    doc->UpdateAllViews(nullptr, kMapHintRedraw);
    QApplication::processEvents();
    view->window()->repaint();
    QApplication::processEvents();
    view->repaint();
    EXPECT_EQ(CTerrovaView::DeepestPaint(), 1);
    EXPECT_EQ(CTerrovaView::PaintDepth(), 0);
    EXPECT_EQ(main->StatusText(0), "Succeed in creating 2D DIB...");
    EXPECT_EQ(main->StatusText(2), "");
    main->ShowRenderReport(42, "");
    EXPECT_EQ(main->StatusText(2), "42 %");
    main->ShowRenderReport(-1, "loading dem");
    EXPECT_EQ(main->StatusText(0), "loading dem");
    EXPECT_EQ(main->StatusText(2), "42 %");
    main->ShowRenderReport(100, "");
    EXPECT_EQ(main->StatusText(0), "");
    EXPECT_EQ(main->StatusText(2), "");

    // 640 and 610: the processed picture is shown at first.
    bool on = false;
    EXPECT_EQ(doc->ShownPicture(), CTerrovaDoc::kProcessedPicture);
    EXPECT_EQ(QueryCheck(app, ID_MAP_SHOW_PROCESSED, &on), 1);
    EXPECT_TRUE(on);
    EXPECT_EQ(QueryCheck(app, ID_MAP_SHOW_NORMAL, &on), 0);
    EXPECT_TRUE(on);
    const QImage shaded = view->Picture(w, h);
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_SHOW_NORMAL));
    EXPECT_EQ(doc->ShownPicture(), CTerrovaDoc::kPlainPicture);
    EXPECT_EQ(QueryCheck(app, ID_MAP_SHOW_NORMAL, &on), 1);
    EXPECT_EQ(QueryCheck(app, ID_MAP_SHOW_PROCESSED, &on), 0);
    const int loads = doc->RasterLoads();
    const QImage plain = view->Picture(w, h);
    EXPECT_EQ(view->Pictures().LastDrawn(), 0) << "no layer is drawn again";
    EXPECT_NE(plain, shaded);
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_SHOW_PROCESSED));
    EXPECT_EQ(QueryCheck(app, ID_MAP_SHOW_PROCESSED, &on), 1);
    EXPECT_EQ(view->Picture(w, h), shaded);
    EXPECT_EQ(view->Pictures().LastDrawn(), 0);
    EXPECT_EQ(doc->RasterLoads(), loads);

    // 840: the raster is smoothed in place, shaded again, not reloaded, and
    // stays smoothed through the next paints.
    QZ_Dem* dem = doc->GetDem();
    ASSERT_NE(dem, nullptr);
    ASSERT_GE(dem->GetColumnCount(), 10);
    QueryCheck(app, ID_MAP_SMOOTH_TERRAIN, &on);
    EXPECT_TRUE(on);
    const std::vector<float> before = Heights(dem);
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_SMOOTH_TERRAIN));
    const std::vector<float> smoothed = Heights(dem);
    EXPECT_NE(smoothed, before);
    const QImage afterSmoothing = view->Picture(w, h);
    EXPECT_NE(afterSmoothing, shaded);
    EXPECT_EQ(view->Pictures().LastDrawn(), 1) << "only the terrain picture is drawn again";
    view->repaint();
    QApplication::processEvents();
    EXPECT_EQ(doc->RasterLoads(), loads);
    EXPECT_EQ(doc->GetDem(), dem);
    EXPECT_EQ(Heights(dem), smoothed);
    EXPECT_EQ(view->Picture(w, h), afterSmoothing);
    // The smoothing's redraw reported to the status bar, whose repaint
    // painted the window while the picture was composed: no composition
    // ran inside another, no paint inside another.
    EXPECT_EQ(QZ_MapPictures::DeepestCompose(), 1);
    EXPECT_EQ(CTerrovaView::DeepestPaint(), 1);

    // 7280: the toolbar's list lays the right panes out; nothing without a
    // chosen entry.
    QComboBox* list = main->ViewPatternList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    QSplitter* right = frame->RightSplitter();
    const QList<int> start = right->sizes();
    const int t = start.value(0) + start.value(1);
    ASSERT_GT(t, 300);
    list->setCurrentIndex(-1);
    frame->OnCmdMsg(ID_MAP_VIEW_PATTERN);
    EXPECT_EQ(right->sizes(), start);
    list->setCurrentIndex(1);
    frame->OnCmdMsg(ID_MAP_VIEW_PATTERN);
    EXPECT_EQ(right->sizes().value(0), 4 * t / 5);
    EXPECT_EQ(right->sizes().value(0) + right->sizes().value(1), t);
    list->setCurrentIndex(2);
    emit list->activated(2);  // as chosen by the user
    EXPECT_EQ(right->sizes().value(0), t / 5);
    list->setCurrentIndex(0);
    frame->OnCmdMsg(ID_MAP_VIEW_PATTERN);
    EXPECT_EQ(right->sizes().value(0), t / 2);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// Through the real program: "Play back" hides the active catalogue layer,
// each tick beeps for one event, and after the last event the layer is
// shown again; the command again stops a running playback.
TEST(MapProgram, CataloguePlayback) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopyFullSample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapPlay" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_TRUE(doc && frame);
    QZ_GmapPs_EQ* eq = nullptr;
    for (QZ_MapLayer& l : doc->Layers(CTerrovaDoc::kObjectMaps))
      if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
    ASSERT_NE(eq, nullptr);
    const std::size_t events = eq->quakes.size();
    ASSERT_GT(events, 0u);
    bool on = true;
    // Without a catalogue layer chosen the command is greyed.
    doc->SetActiveLayer(nullptr);
    QueryCheck(app, ID_MAP_PLAYBACK, &on);
    EXPECT_FALSE(on);
    doc->SetActiveLayer(eq);
    QueryCheck(app, ID_MAP_PLAYBACK, &on);
    EXPECT_TRUE(on);

    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_PLAYBACK));
    EXPECT_FALSE(eq->IsVisible());
    ASSERT_NE(frame->PlaybackTimer(), 0);
    EXPECT_EQ(QueryCheck(app, ID_MAP_PLAYBACK, &on), 1);
    // Another timer's tick does nothing.
    const int id = frame->PlaybackTimer();
    frame->OnTimer(id + 1000);
    EXPECT_EQ(frame->PlaybackTimer(), id);
    std::size_t ticks = 0;
    while (frame->PlaybackTimer() != 0 && ticks < events + 5) {
      frame->OnTimer(frame->PlaybackTimer());
      ++ticks;
      if (frame->PlaybackTimer() != 0) {
        EXPECT_FALSE(eq->IsVisible()) << ticks;
      }
    }
    EXPECT_EQ(ticks, events + 1) << "one tick per event, then the end";
    EXPECT_TRUE(eq->IsVisible());
    EXPECT_EQ(frame->PlaybackTimer(), 0);

    // Stopped while it runs: the layer is shown again at once.
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_PLAYBACK));
    EXPECT_FALSE(eq->IsVisible());
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_PLAYBACK));
    EXPECT_TRUE(eq->IsVisible());
    EXPECT_EQ(frame->PlaybackTimer(), 0);

    // The real timer drives the ticks as well: 1000 ms, then 600 ms each
    // (two events, to keep the test short).
    eq->quakes.resize(2);
    const int two = 2;
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(ID_MAP_PLAYBACK));
    QElapsedTimer clock;
    clock.start();
    while (frame->PlaybackTimer() != 0 && clock.elapsed() < 1000 + 600 * two + 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(frame->PlaybackTimer(), 0);
    EXPECT_TRUE(eq->IsVisible());
    // Window timers may fire up to 5 % early (coarse timers).
    EXPECT_GE(clock.elapsed(), (1000 + 600 * two) * 95 / 100 - 20);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// About shows the map's picture file: the map file's name with ".bmp".
TEST(MapProgram, AboutShowsTheMapPicture) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopyFullSample(dir);
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(QColor(200, 30, 60));
  ASSERT_TRUE(picture.save(QString::fromStdString(folder + "kanto_all.bmp"), "BMP"));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_all.gmp"}, folder,
                                 "Lunavex_MapAboutPic" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->PicturePath(), folder + "kanto_all.bmp");
    std::string path;
    int width = 0;
    QTimer::singleShot(0, [&] {
      if (auto* about = qobject_cast<CAbout*>(QApplication::activeModalWidget())) {
        path = about->PicturePath();
        width = about->Picture().Width();
        about->accept();
      }
    });
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(platform::ID_APP_ABOUT));
    EXPECT_EQ(path, folder + "kanto_all.bmp");
    EXPECT_EQ(width, 40);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

}  // namespace
