// The Coulomb 3-D pane under a real OpenGL context (Xvfb): a fault drawn in
// the scene lands at the columns the camera's perspective predicts; in the
// Lunavex shell the strike-slip sample's horizontal grid from the run sheet
// reaches the 3-D pane, and row 42 films moving grids into an AVI file that
// ffprobe reads with the expected frame count and size. Without a context
// the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "coulomb/Coulomb3DData.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/Coulomb3DView.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombViews.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "faults/FaultPatch.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "app/FenrikDoc.h"

namespace {

void Ensure3DApp() {
  static int argc = 1;
  static char name[] = "test_coulomb_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

bool White3D(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }

// The column of scene point (x, z) on the middle row, for the view's camera
// looking straight down from its eye distance (gluPerspective 45 degrees).
double Column3D(double x, double z, double eye, int width, int height) {
  const double f = 1.0 / std::tan(22.5 * 3.14159265358979323846 / 180);
  const double aspect = double(width) / height;
  const double ndc = f / aspect * x / (eye - z);
  return (ndc + 1) / 2 * width;
}

std::string Source3DRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

}  // namespace

TEST(Coulomb3DView, AFaultLandsAtTheColumnsItsProjectionPredicts) {
  Ensure3DApp();
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  QZ_CoulombVyr m(nullptr, nullptr);
  m.AttachDomain(QZ_CoulombDomain());
  m.ClearFaults();
  m.ClearSurfaceLoads();
  m.GetView()->showFrame = 0;
  // A vertical fault striking north at x = 20 km, 20 km long, from the
  // surface to 15 km depth.
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(0, 3.14159265358979 / 2, 0, 20000, 0, -7500, 20000, 15000, 1.0f);
  f->isSource = 1;
  m.AddFault(std::move(f));

  Clb_Gmap3Dview view;
  view.SetModel(&m);
  view.resize(480, 360);
  view.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  view.InitGL();
  m.GetView()->optionBits = 0;  // no ruler, legends or texts
  view.m_rotX = 0;              // straight down
  view.m_rotZ = 0;
  view.m_shiftX = view.m_shiftY = 0;
  view.m_eyeDistance = 20;
  const QImage img = view.grabFramebuffer();
  ASSERT_FALSE(img.isNull());
  const int W = img.width(), H = img.height(), row = H / 2;
  // The top edge at z = 0 and the bottom at -15 km * s: the patch, seen
  // edge on, fills the columns between their two projections.
  const double s = 15.0 / 100000;
  const double top = Column3D(20000 * s, 0, 20, W, H);
  const double bottom = Column3D(20000 * s, -15000 * s, 20, W, H);
  int first = -1, last = -1;
  for (int x = W / 2 + 2; x < W; ++x)
    if (!White3D(img.pixel(x, row))) {
      if (first < 0) first = x;
      last = x;
    }
  if (const char* dump = std::getenv("LV_DUMP_3D")) img.save(QString::fromUtf8(dump));
  ASSERT_GE(first, 0) << "nothing drawn right of the centre";
  EXPECT_NEAR(first, bottom, 2.0);
  EXPECT_NEAR(last, top, 2.0);
  // West of the centre (where no fault is) the row stays white, save the
  // north arrow far out at x = -8 (above this row).
  for (int x = int(Column3D(-6, 0, 20, W, H)); x < W / 2 - 2; ++x)
    ASSERT_TRUE(White3D(img.pixel(x, row))) << x;
}

namespace {

class Coulomb3DProgram : public ::testing::Test {
protected:
  void SetUp() override {
    Ensure3DApp();
    ASSERT_TRUE(dir.isValid());
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexCoulomb3D" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->resize(1200, 900);
    main->show();
    const std::string src = Source3DRoot() + "/samples/coulomb";
    work = dir.filePath("work").toStdString();
    std::filesystem::create_directories(work);
    for (const char* n : {"strike_slip.xml", "segments.csv", "finite_fault.txt"})
      std::filesystem::copy_file(src + "/" + n, work + "/" + n);
  }
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    main.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }

  CLB_Frame* OpenSample() {
    platform::Document* d = app->OpenDocumentFile(work + "/strike_slip.xml");
    EXPECT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    return d ? dynamic_cast<CLB_Frame*>(d->FirstFrame()) : nullptr;
  }

  QTemporaryDir dir;
  std::string work;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
};

}  // namespace

TEST_F(Coulomb3DProgram, RunSheetGridReachesThe3DPane) {
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  CLB_Frame* f = OpenSample();
  ASSERT_TRUE(f);
  QZ_CoulombVyr* m = f->GetModel();
  ASSERT_TRUE(m);
  EXPECT_EQ(f->LowerTabs()->tabText(5), "3D openGL");
  EXPECT_EQ(f->LeftTabs()->tabText(3), " Reservoir ");
  EXPECT_EQ(f->UpperTabs()->tabText(0), "Fault Bank");
  EXPECT_TRUE(f->ReservoirSheet());
  EXPECT_TRUE(f->FaultBank());
  Clb_Gmap3Dview* view = f->Get3DView(0);
  ASSERT_TRUE(view);
  EXPECT_EQ(f->Get3DPane(0), view);

  CLB_GridOut* run = f->RunSheet();
  run->QuickSetText(1, 0, "2020/03/02 00:00:00");
  run->QuickSetText(1, 28, "nx=31");
  run->QuickSetText(2, 28, "ny=31");
  EXPECT_EQ(run->RunCell(1, 29), 1);
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));  // the grid runs off the window's thread
  ASSERT_EQ(m->GetResultGrids().size(), 1u);
  // The grid's tables were filled for the 3-D pane; the plan view, which
  // shows a horizontal grid as a map, is in front. The user then opens the
  // 3-D page.
  const auto& e = *m->GetResultGrids()[0];
  ASSERT_FALSE(e.work1.empty());
  EXPECT_NE(e.work1[3 * 15 * 31 + 15 * 3], 0.0f);
  EXPECT_EQ(f->LowerTabs()->currentWidget(), static_cast<QWidget*>(f->GetPlanPane(0)));
  EXPECT_EQ(f->Get3DView(1), view);
  EXPECT_EQ(f->LowerTabs()->currentWidget(), view);
  // From above, the grid covers the centre of the picture in the colours
  // of the variable (neither white background nor grey).
  view->m_rotX = 0;
  view->m_rotZ = 0;
  const QImage img = view->grabFramebuffer();
  ASSERT_FALSE(img.isNull());
  if (const char* dump = std::getenv("LV_DUMP_3D")) img.save(QString::fromUtf8(dump));
  int coloured = 0;
  for (int y = img.height() / 3; y < 2 * img.height() / 3; y += 7)
    for (int x = img.width() / 3; x < 2 * img.width() / 3; x += 7) {
      const QColor c = img.pixelColor(x, y);
      const int spread =
          std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      if (spread > 60) ++coloured;
    }
  EXPECT_GT(coloured, 20);
  const Clb_Scene3D scene = view->BuildScene(1);
  ASSERT_EQ(scene.grids.size(), 1u);
  EXPECT_EQ(scene.grids[0].StripCount(), 30);
  // The graticule over the box carries its meridian labels.
  int labels = 0;
  for (const Clb_SceneText& t : scene.texts) labels += t.text == "138.00";
  EXPECT_EQ(labels, 1);

  // Another variable in the document's state (as the function sheet sets
  // it): the frame's redraw colours the pane's grid by it.
  EXPECT_EQ(view->m_pal.name, "dCFS, Pa");
  const std::vector<float> before = e.work2;
  m->selectedOutput = 3;  // "03:Displ. Uz"
  f->RedrawPanes();
  EXPECT_EQ(view->m_pal.name, "Uz, m");
  EXPECT_DOUBLE_EQ(view->m_pal.vmax, m->ranges.displacementMax);
  EXPECT_NE(e.work2, before);
  EXPECT_EQ(f->LowerTabs()->currentWidget(), view);
}

TEST_F(Coulomb3DProgram, Row42FilmsMovingGridsIntoAnAviFile) {
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  CLB_Frame* f = OpenSample();
  ASSERT_TRUE(f);
  CLB_GridOut* run = f->RunSheet();
  run->QuickSetText(1, 0, "2020/03/02 00:00:00");
  run->QuickSetText(1, 28, "nx=11");
  run->QuickSetText(2, 28, "ny=11");
  run->QuickSetText(3, 28, "nz=5");
  run->QuickSetText(3, 26, "Zt=0");
  run->QuickSetText(3, 27, "Zb=-20");
  Clb_Gmap3Dview* view = f->Get3DView(1);
  ASSERT_TRUE(view);

  // A cancelled dialog films nothing.
  files.Cancel();
  EXPECT_EQ(run->RunCell(2, 42), 1);
  EXPECT_TRUE(f->GetModel()->GetResultGrids().empty());

  // Column 2: horizontal grids at -20, -15, -10 and -5 km, one frame each.
  const std::string avi = dir.filePath("bu.avi").toStdString();
  files.Answer(avi);
  EXPECT_EQ(run->RunCell(2, 42), 1);
  // The grids are computed off the window's thread, each filmed on it.
  EXPECT_TRUE(f->IsRunning());
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));
  EXPECT_NE(main->StatusText(0).find("AVI animation: done"), std::string::npos);
  ASSERT_FALSE(files.requests.empty());
  EXPECT_EQ(files.requests.back().title, "Save 3D snapshots to AVI file");
  ASSERT_TRUE(std::filesystem::exists(avi));
  const QImage frame = view->grabFramebuffer();
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames,width,height", "-of", "default=noprint_wrappers=1",
                          QString::fromStdString(avi)});
  if (!probe.waitForStarted(10000)) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_TRUE(probe.waitForFinished(60000));
  const QString out = QString::fromUtf8(probe.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("nb_read_frames=4"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("width=%1").arg(frame.width()))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("height=%1").arg(frame.height()))) << out.toStdString();
  EXPECT_FALSE(messages.Saw("could not be written"));
  EXPECT_EQ(view->CaptureMode(), 0);

  // Column 1 adds four sections moving south and four moving east.
  const std::string both = dir.filePath("all.avi").toStdString();
  files.Answer(both);
  EXPECT_EQ(run->RunCell(1, 42), 1);
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));
  QProcess probe2;
  probe2.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries", "stream=nb_read_frames", "-of",
                           "default=noprint_wrappers=1", QString::fromStdString(both)});
  ASSERT_TRUE(probe2.waitForFinished(60000));
  EXPECT_TRUE(QString::fromUtf8(probe2.readAllStandardOutput())
                  .contains(QStringLiteral("nb_read_frames=12")));

  // Stop ends the film after the grid in hand: the file is closed with the
  // frames filmed so far.
  const std::string stopped = dir.filePath("stopped.avi").toStdString();
  files.Answer(stopped);
  EXPECT_EQ(run->RunCell(1, 42), 1);
  QElapsedTimer clock;
  clock.start();
  while (f->IsRunning() && view->AviFrames() < 2 && clock.elapsed() < 60000)
    QCoreApplication::processEvents();
  ASSERT_TRUE(f->IsRunning());
  const int filmed = view->AviFrames();
  EXPECT_GE(filmed, 2);
  f->StopAction()->trigger();
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
  EXPECT_FALSE(f->IsRunning());
  EXPECT_NE(main->StatusText(0).find("AVI animation: stopped"), std::string::npos)
      << main->StatusText(0);
  EXPECT_EQ(view->AviFrames(), 0);  // closed
  ASSERT_TRUE(std::filesystem::exists(stopped));
  QProcess probe3;
  probe3.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries", "stream=nb_read_frames", "-of",
                           "default=noprint_wrappers=1", QString::fromStdString(stopped)});
  ASSERT_TRUE(probe3.waitForFinished(60000));
  const QString out3 = QString::fromUtf8(probe3.readAllStandardOutput());
  EXPECT_TRUE(out3.contains(QStringLiteral("nb_read_frames=%1").arg(filmed)))
      << out3.toStdString() << " of " << filmed;
  EXPECT_FALSE(messages.Saw("could not be written"));
}

// Counts typed into the rows are checked before anything is allocated: a
// grid of more nodes than a computation takes is said, not computed.
TEST_F(Coulomb3DProgram, OversizedGridsAreRefusedBeforeAllocation) {
  CLB_Frame* f = OpenSample();
  ASSERT_TRUE(f);
  CLB_GridOut* run = f->RunSheet();
  struct Case {
    int col, row;
    std::vector<std::pair<std::pair<int, int>, const char*>> cells;
  };
  const Case cases[] = {
      {1, 29, {{{1, 28}, "nx=3000"}, {{2, 28}, "ny=3000"}}},
      {1, 38, {{{1, 35}, "n=30000"}, {{3, 35}, "nz=200"}}},
      {1, 49, {{{1, 48}, "nx=300"}, {{2, 48}, "ny=300"}, {{3, 48}, "nz=300"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    messages.texts.clear();
    for (const auto& [cell, text] : c.cells) run->QuickSetText(cell.first, cell.second, text);
    EXPECT_EQ(run->RunCell(c.col, c.row), 1);
    EXPECT_TRUE(messages.Saw("a computation takes: nothing was computed"));
    EXPECT_TRUE(f->GetModel()->GetResultGrids().empty());
  }
}

// A capture that cannot write its pictures says so and stops.
TEST_F(Coulomb3DProgram, FailedCaptureWritesAreReported) {
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  CLB_Frame* f = OpenSample();
  ASSERT_TRUE(f);
  Clb_Gmap3Dview* view = f->Get3DView(1);
  ASSERT_TRUE(view);
  const std::string missing = dir.filePath("no/such/folder").toStdString();
  // The numbered BMP series into a folder that is not there.
  files.Answer(missing);
  view->OnRotation2Bmp();
  EXPECT_EQ(view->CaptureMode(), 3);
  view->OnTimer(3);
  EXPECT_TRUE(messages.Saw("could not be written: the picture series ends"));
  EXPECT_EQ(view->CaptureMode(), 0);
  EXPECT_FALSE(view->HasTimer(3));
  // An AVI file that cannot be made.
  messages.texts.clear();
  files.Answer(missing + "/film.avi");
  view->OnRotation2Avi();
  EXPECT_TRUE(messages.Saw("could not be opened for writing"));
  EXPECT_EQ(view->CaptureMode(), 0);
  // The snapshot command, likewise.
  messages.texts.clear();
  files.Answer(missing + "/shot.bmp");
  view->OnSaveSnapshotBmp();
  EXPECT_TRUE(messages.Saw("could not be written"));
}

// The 3-D pane's timed captures draw from the model: none starts while a
// grid run works on it, and a series already going takes no picture then
// and goes on once the run has ended.
TEST_F(Coulomb3DProgram, CapturesWaitWhileAGridRunWorksOnTheModel) {
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  CLB_Frame* f = OpenSample();
  ASSERT_TRUE(f);
  Clb_Gmap3Dview* view = f->Get3DView(1);
  ASSERT_TRUE(view);
  CLB_GridOut* run = f->RunSheet();
  run->QuickSetText(1, 0, "2020/03/02 00:00:00");
  run->QuickSetText(1, 28, "nx=31");
  run->QuickSetText(2, 28, "ny=31");

  // Starting a capture meanwhile is refused before any dialog.
  EXPECT_EQ(run->RunCell(1, 29), 1);
  ASSERT_TRUE(platform::BackgroundJob::Running());
  const std::size_t asked = files.requests.size();
  view->OnRotation2Bmp();
  view->OnRotation2Avi();
  view->OnSaveSnapshotBmp();
  EXPECT_EQ(view->CaptureMode(), 0);
  EXPECT_EQ(files.requests.size(), asked);
  EXPECT_EQ(main->StatusText(0), platform::BackgroundJob::kBusyText);
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));
  EXPECT_NE(main->StatusText(0).find("Horizontal grid: done"), std::string::npos)
      << main->StatusText(0);

  // A numbered series going when the next run starts.
  const std::string folder = dir.filePath("series").toStdString();
  std::filesystem::create_directories(folder);
  files.Answer(folder);
  view->OnRotation2Bmp();
  ASSERT_EQ(view->CaptureMode(), 3);
  QElapsedTimer clock;
  clock.start();
  while (view->SnapshotCounter() < 2 && clock.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_GE(view->SnapshotCounter(), 2);
  EXPECT_EQ(run->RunCell(1, 29), 1);
  ASSERT_TRUE(platform::BackgroundJob::Running());
  const int taken = view->SnapshotCounter();
  const float turned = view->m_rotZ;
  for (int i = 0; i < 3; ++i) view->OnTimer(3);  // ticks while the job works
  EXPECT_EQ(view->SnapshotCounter(), taken);
  EXPECT_EQ(view->m_rotZ, turned);
  clock.restart();
  while (platform::BackgroundJob::Running() && clock.elapsed() < 300000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (platform::BackgroundJob::Running()) ASSERT_EQ(view->SnapshotCounter(), taken);
  }
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));
  EXPECT_NE(main->StatusText(0).find("Horizontal grid: done"), std::string::npos)
      << main->StatusText(0);
  EXPECT_EQ(view->CaptureMode(), 3);
  // Afterwards the series goes on, every picture whole on disk.
  clock.restart();
  while (view->SnapshotCounter() < taken + 2 && clock.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  view->OnRotation2Bmp();
  EXPECT_EQ(view->CaptureMode(), 0);
  const int pictures = view->SnapshotCounter();
  EXPECT_GE(pictures, taken + 2);
  int onDisk = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    EXPECT_FALSE(QImage(QString::fromStdString(e.path().string())).isNull()) << e.path();
    ++onDisk;
  }
  EXPECT_EQ(onDisk, pictures);
  EXPECT_FALSE(messages.Saw("could not be written"));
}
