// The CT module in the analysis program: the sample core opens in its frame,
// the sheet steps the cursor and makes a profile with its spectrum, the slice
// view draws the slice and the OpenGL view renders each of its styles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/MultiVar.h"
#include "numerics/Var1DEx.h"
#include "numerics/Wavelet.h"
#include "platform/Dib.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "tomography/ui/CtDoc.h"
#include "tomography/ui/CtFrame.h"
#include "tests/window_answers.h"

namespace ct_program_test {

const std::string kCore = std::string(LV_SAMPLES) + "/ct/core.lm3";

void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_tomography_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

struct ProfileHome {
  QTemporaryDir dir;
  ProfileHome() {
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::Profile::SetProgram("Lunave");
  }
  ~ProfileHome() { platform::Profile::SetFolderForTests({}); }
};

struct Shell {
  ProfileHome home;
  platform::MessageRecorder messages;
  CLunaveApp app;
  std::unique_ptr<CMainFrame> frame;
  bool ok = false;
  explicit Shell(const std::string& name) {
    if (!home.dir.isValid() || !app.RegisterTemplates()) return;
    frame = std::make_unique<CMainFrame>(&app);
    frame->SetHandOverTitle(name + std::to_string(QCoreApplication::applicationPid()));
    if (!frame->OnCreate()) return;
    app.SetMainFrame(frame.get());
    ok = true;
  }
};

int NonWhite(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

std::vector<std::string> Titles(QTabWidget* t) {
  std::vector<std::string> out;
  for (int i = 0; t && i < t->count(); ++i) out.push_back(t->tabText(i).toStdString());
  return out;
}

TEST(CtProgram, SampleCoreOpensSteppedProfiledAndRendered) {
  EnsureQt();
  Shell shell("LunavexCt");
  ASSERT_TRUE(shell.ok);
  auto* doc = dynamic_cast<CDPCTimgDoc*>(shell.app.OpenDocumentFile(kCore));
  ASSERT_TRUE(doc) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  auto* frame = dynamic_cast<CDPCTimgFrame*>(doc->FirstFrame());
  ASSERT_TRUE(frame);
  QCoreApplication::processEvents();
  QZ_Mat3D& v = *doc->GetVolume();
  EXPECT_EQ(v.Nx(), 64);
  EXPECT_EQ(v.Nz(), 48);
  const bool gl = QZ_glView::CanShowInWindow();
  const std::vector<std::string> withGl = {"2D", "3D"}, withoutGl = {"2D"};
  EXPECT_EQ(Titles(frame->Tabs(0)), gl ? withGl : withoutGl);
  EXPECT_EQ(Titles(frame->Tabs(1)), (std::vector<std::string>{"Prof", "Data"}));
  EXPECT_EQ(Titles(frame->Tabs(2)), (std::vector<std::string>{"Graph"}));

  // The sheet shows the volume; ">.." on Z steps the XY slice.
  CDPCT_Grid* sheet = frame->SheetPane()->Sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->QuickGetText(1, 3), "25.0");
  EXPECT_EQ(sheet->QuickGetText(2, 5), "2.4");  // 48 slices of 50 um
  auto* slice = dynamic_cast<CDPCTimgView*>(frame->Tabs(0)->widget(0));
  ASSERT_TRUE(slice);
  const QImage before = slice->RenderImage();
  EXPECT_GT(NonWhite(before), 1000);
  ASSERT_EQ(v.cz, 24);
  sheet->Press(3, 13);
  EXPECT_EQ(v.cz, 25);
  EXPECT_EQ(sheet->QuickGetText(1, 13), "25");
  EXPECT_EQ(v.displayMode, QZ_Mat3D::kModeXY);
  // Slice 25 sits in the layering's other phase: the picture changes.
  EXPECT_NE(slice->RenderImage(), before);
  // "<.." on slice 0 goes to the last.
  v.cx = 0;
  sheet->Press(2, 11);
  EXPECT_EQ(v.cx, 63);

  // A profile along x through the centre, its table in the data pane and
  // its spectrum in the graph pane.
  sheet->Press(0, 28);
  ASSERT_NE(v.Profile(), nullptr);
  // 64 voxels across; the ends typed with one decimal may let the walk
  // reach the last voxel's far face once more.
  EXPECT_NEAR(v.Profile()->count, 64, 1);
  EXPECT_FALSE(v.Profile()->fftSpectrum.empty());
  EXPECT_EQ(doc->GetTable()->GetColumnCount(), 5);
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_GT(NonWhite(graph->RenderImage()), 200);
  auto* prof = dynamic_cast<CDPCTimgProfView*>(frame->Tabs(1)->widget(0));
  ASSERT_TRUE(prof);
  EXPECT_GT(NonWhite(prof->RenderImage()), 200);
  // The wavelet transform of the profile.
  sheet->Press(0, 45);
  EXPECT_NE(doc->Wavelet(), nullptr);

  if (!gl) GTEST_SKIP() << "no OpenGL window on this display";
  // On the desktop: the main window shown, the "3D" page in front.
  shell.frame->show();
  frame->showMaximized();
  auto* view = dynamic_cast<CGLview*>(frame->Get3DPane(1));
  ASSERT_TRUE(view);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  for (int mode = 0; mode <= 5; ++mode) {
    v.glMode = static_cast<std::int16_t>(mode);
    const QImage img = view->GrabPicture().ToImage();
    ASSERT_FALSE(img.isNull()) << mode;
    EXPECT_GT(NonWhite(img), img.width() * img.height() / 200) << "mode " << mode;
  }
  // A BMP snapshot and an AVI of the rotation, read back by Qt and ffprobe.
  QTemporaryDir out;
  const std::string bmp = out.path().toStdString() + "/core.bmp";
  ASSERT_TRUE(view->SaveBmpSnapshot(bmp));
  const QImage shot(QString::fromStdString(bmp));
  EXPECT_FALSE(shot.isNull());
  const std::string avi = out.path().toStdString() + "/spin.avi";
  view->ToggleAviCapture(avi);
  const float turned = view->m_rotZ;
  for (int i = 0; i < 12; ++i) view->OnTimer(2);
  view->ToggleAviCapture("");
  EXPECT_FLOAT_EQ(view->m_rotZ, turned + 12 * 5.0f);  // 1 of its own and 4 of the base's per tick
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"),
              {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
               "stream=nb_read_frames,width,height", "-of", "csv=p=0", QString::fromStdString(avi)});
  ASSERT_TRUE(probe.waitForFinished(30000));
  const std::string info = probe.readAllStandardOutput().trimmed().toStdString();
  EXPECT_EQ(info, std::to_string(shot.width()) + "," + std::to_string(shot.height()) + ",12");
}

// "Volume" answers at once: the drawing of every cell runs as a job with its
// read-out, the picture it leaves is the one drawn directly, and Stop keeps
// the picture shown.
TEST(CtProgram, VolumeDrawingRunsOffTheWindowsThreadAndStops) {
  WindowAnswerLineMs();  // the idle timer, measured before the clicks
  EnsureQt();
  Shell shell("LunavexCtVolume");
  ASSERT_TRUE(shell.ok);
  shell.frame->show();
  auto* doc = dynamic_cast<CDPCTimgDoc*>(shell.app.OpenDocumentFile(kCore));
  ASSERT_TRUE(doc);
  auto* frame = dynamic_cast<CDPCTimgFrame*>(doc->FirstFrame());
  ASSERT_TRUE(frame);
  QCoreApplication::processEvents();
  auto* slice = dynamic_cast<CDPCTimgView*>(frame->Tabs(0)->widget(0));
  ASSERT_TRUE(slice && slice->HasCache());
  const QImage sliceShown = slice->CacheImage();
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "to its end");
    shell.frame->ActivateFrame(frame);
    QElapsedTimer click;
    click.start();
    shell.frame->ExecuteCommand(ID_CT_VOLUME);
    const qint64 clickMs = click.elapsed();
    EXPECT_WINDOW_ANSWERS(clickMs);
    ASSERT_TRUE(platform::BackgroundJob::Running());
    EXPECT_NE(platform::BackgroundJob::ReadoutText().find("Volume drawing"), std::string::npos)
        << platform::BackgroundJob::ReadoutText();
    if (stop) {
      QElapsedTimer clock;
      clock.start();
      platform::BackgroundJob::Stop();
      ASSERT_TRUE(platform::BackgroundJob::Wait(5000));
      EXPECT_LT(clock.elapsed(), 1000) << "Stop took too long";
      EXPECT_EQ(slice->CacheImage(), sliceShown) << "a stopped drawing keeps the picture shown";
    } else {
      ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
      EXPECT_NE(slice->CacheImage(), sliceShown);
      EXPECT_EQ(slice->CacheImage(), slice->RenderImage()) << "the direct drawing";
    }
    EXPECT_EQ(doc->GetVolume()->displayMode, QZ_Mat3D::kModeVolume);
    shell.frame->ActivateFrame(frame);
    shell.frame->ExecuteCommand(ID_CT_XY);
    ASSERT_FALSE(platform::BackgroundJob::Running()) << "a slice is drawn at once";
    EXPECT_EQ(slice->CacheImage(), sliceShown);
  }
  EXPECT_TRUE(shell.messages.texts.empty());
}

TEST(CtProgram, SheetAndSliceViewEdges) {
  EnsureQt();
  Shell shell("LunavexCtSheet");
  ASSERT_TRUE(shell.ok);
  auto* doc = dynamic_cast<CDPCTimgDoc*>(shell.app.OpenDocumentFile(kCore));
  ASSERT_TRUE(doc);
  auto* frame = dynamic_cast<CDPCTimgFrame*>(doc->FirstFrame());
  ASSERT_TRUE(frame);
  QCoreApplication::processEvents();
  CDPCT_Grid* sheet = frame->SheetPane()->Sheet();
  auto* slice = dynamic_cast<CDPCTimgView*>(frame->Tabs(0)->widget(0));
  ASSERT_TRUE(sheet && slice);
  QZ_Mat3D& v = *doc->GetVolume();
  struct Edit {
    int col, row;
    const char* text;
    int first, end;
    double vmin, vmax;
  } edits[] = {
      {2, 14, "-5", 0, 48, v.palette.vmin, v.palette.vmax},
      {3, 14, "99", 0, 48, v.palette.vmin, v.palette.vmax},
      {2, 14, "7", 7, 48, v.palette.vmin, v.palette.vmax},
      {1, 15, "5000", 7, 48, 5000, 5001},
      {2, 15, "4000", 7, 48, 3999, 4000},
      {1, 15, "no number", 7, 48, 3999, 4000},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.text);
    sheet->OnCellEdited(e.col, e.row, e.text);
    EXPECT_EQ(v.firstSlice, e.first);
    EXPECT_EQ(v.endSlice, e.end);
    EXPECT_EQ(v.palette.vmin, e.vmin);
    EXPECT_EQ(v.palette.vmax, e.vmax);
  }
  EXPECT_EQ(sheet->QuickGetText(1, 15), "3999");
  // A typed cursor beyond the volume is kept inside it.
  sheet->OnCellEdited(1, 13, "500");
  EXPECT_EQ(v.cz, 47);
  // "Next" in XY on the last slice goes to slice 0; in the cut mode nothing moves.
  slice->Next();
  EXPECT_EQ(v.cz, 0);
  v.displayMode = QZ_Mat3D::kModeCut;
  slice->Next();
  EXPECT_EQ(v.cz, 0);
  // Auto play started and stopped twice leaves no timer.
  for (int i = 0; i < 4; ++i) slice->ToggleAutoPlay();
  EXPECT_FALSE(slice->IsPlaying());
  // Five sub-levels show as "3: 8"; choosing it and "Create.." gives eight.
  doc->WaveletSettings().subLevels = 5;
  sheet->BuildPage();
  EXPECT_EQ(sheet->QuickGetText(1, 44), "3: 8");
  doc->WaveletSettings().subLevels = 2;
  sheet->Press(0, 45);
  EXPECT_EQ(doc->WaveletSettings().subLevels, 8);
}

TEST(CtProgram, RefusedVolumeDoesNotOpen) {
  EnsureQt();
  Shell shell("LunavexCtBad");
  ASSERT_TRUE(shell.ok);
  QTemporaryDir dir;
  const std::string bad = dir.path().toStdString() + "/bad.lm3";
  std::ofstream(bad, std::ios::binary) << "not a volume at all, just text";
  EXPECT_EQ(shell.app.OpenDocumentFile(bad), nullptr);
  EXPECT_TRUE(shell.messages.Saw("marks 20 and 37")) << shell.messages.texts.size();
}

}  // namespace ct_program_test
