// The waveform view in a test frame: drawing, the "&Waves" commands, the
// trace under the mouse, double-click selection and Shift-click picks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/WaveView.h"
#include "platform/Profile.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Command.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSeg2.h"
#include "tests/app/app_test_util.h"

namespace {

void MakeSet(QZ_WaveData& set) {
  for (int i = 0; i < 3; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(1000);
    for (int k = 0; k < 1000; ++k)
      t->samples[(size_t)k] = (float)((i + 1) * std::sin(2 * M_PI * k / 100.0));
    t->hdr.delta = 0.01;
    t->hdr.startTime = 2.0;
    std::strcpy(t->hdr.channel, "HHZ");
    t->UpdateStatistics(false);
    set.AddTrace(std::move(t));
  }
  set.InitDisplay();
  set.GetDisplay().traceHeight = 3000;
  set.GetDisplay().horizontalScale = 10;
}

int DarkPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) ++n;
  return n;
}

TEST(WaveView, DrawsTheSetOrSaysThereIsNone) {
  EnsureQtApp();
  CWaveView empty;
  empty.OnInitialUpdate();
  platform::Dib blank = empty.RenderPicture();
  EXPECT_GT(DarkPixels(blank.ToImage()), 0);  // the "No waveform data!!" text
  EXPECT_EQ(empty.layoutCount, 0);

  QZ_WaveData set;
  MakeSet(set);
  CWaveView view;
  view.SetWaveData(&set);
  view.OnInitialUpdate();
  platform::Dib picture = view.RenderPicture();
  EXPECT_EQ(view.layoutCount, 3);
  EXPECT_GT(DarkPixels(picture.ToImage()), DarkPixels(blank.ToImage()) + 1000);
}

TEST(WaveView, CommandsRepaintOnlyOnChange) {
  EnsureQtApp();
  QZ_WaveData set;
  MakeSet(set);
  CWaveView view;
  view.SetWaveData(&set);
  view.OnInitialUpdate();
  EXPECT_TRUE(view.OnCmdMsg(ID_WAVE_NORM_MAX));
  EXPECT_TRUE(view.OnCmdMsg(ID_WAVE_NORM_MAX));
  EXPECT_EQ(view.repaints, 1);
  EXPECT_EQ(set.GetDisplay().normalisation, 1);
  platform::CmdUI ui;
  ui.id = ID_WAVE_NORM_MAX;
  view.OnUpdateCmdUI(ui);
  EXPECT_EQ(ui.check, 1);
  view.OnCmdMsg(ID_WAVE_LINE_050);
  EXPECT_EQ(set.GetDisplay().lineWidth, 50);
  view.OnCmdMsg(ID_WAVE_LABEL_CHANNEL);
  view.OnCmdMsg(ID_WAVE_LABEL_CHANNEL);
  EXPECT_EQ(view.repaints, 4);  // label toggles always repaint
  EXPECT_EQ(set.GetDisplay().channelLabels, 1);
}

TEST(WaveView, MouseReadoutsSelectionAndPicks) {
  EnsureQtApp();
  QZ_WaveData set;
  MakeSet(set);
  CWaveView view;
  view.SetWaveData(&set);
  view.OnInitialUpdate();
  view.RenderPicture();
  ASSERT_EQ(view.layoutCount, 3);
  const int y1 = set.GetTraceLayout()[1].baseline;
  // Within half a trace height (1500) of a baseline, not at it.
  EXPECT_EQ(view.TraceAt({3000, y1 + 1499}), 1);
  EXPECT_EQ(view.TraceAt({3000, y1 - 1499}), 1);
  EXPECT_NE(view.TraceAt({3000, y1 + 1500}), 1);
  // Sample 25 of trace 1: crest of amplitude 2 at 2.25 s.
  view.MouseMoveAt({2000 + 250, y1});
  EXPECT_EQ(view.statusText, "Trc:1  T:2.250000 A:2.000000");
  EXPECT_EQ(view.pickSample, 25);
  // Double-click chooses trace 2; a Shift-click picks on it, wherever the mouse is.
  const int y2 = set.GetTraceLayout()[2].baseline;
  view.DoubleClickAt({3000, y2});
  EXPECT_EQ(set.GetCurrentTraceIndex(), 2);
  view.ButtonDownAt({2000 + 400, y1});
  view.ButtonUpAt({2000 + 1400, y1}, true);
  EXPECT_EQ(set.GetTrace(2)->hdr.pickP, 40);
  EXPECT_EQ(set.GetTrace(1)->hdr.pickP, 0);
  EXPECT_EQ(view.infoText, "MaxAmp, Td: 2.000000 1.000000");
}

// The user path in the running shell: a SEG-2 file read from disk is shown
// by the waveform view in a frame of Lunavex's main window (offscreen); the
// picture on screen, the status-bar read-out under the mouse, double-click
// selection, the Shift-click pick and the info text are checked.
TEST(WaveViewInShell, ShowsAFileReadFromDiskAndAnswersTheMouse) {
  EnsureQtApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  const std::string path = dir.path().toStdString() + "/shot.sg2";
  {
    QZ_WaveData src;
    MakeSet(src);
    ASSERT_EQ(src.ExportByExtension(path, 0, 0, 0), 1);
  }
  // The program's own start-up: templates, main frame, status bar.
  auto app = std::make_unique<CLunaveApp>();
  app->SetHandOverTitle("LunavexWaveTest" + std::to_string(QCoreApplication::applicationPid()));
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir.path());
  ASSERT_TRUE(app->InitInstance({}));
  CMainFrame* frame = app->MainFrame();
  ASSERT_TRUE(frame);
  frame->resize(1200, 900);

  QZ_WaveDataSeg2 set;
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 3);
  set.InitDisplay();
  set.GetDisplay().traceHeight = 3000;
  set.GetDisplay().horizontalScale = 10;

  auto* child = new platform::MdiChildFrame();
  auto* view = new CWaveView();
  view->SetWaveData(&set);
  child->setWidget(view);
  frame->MdiArea()->addSubWindow(child);
  child->resize(1000, 700);
  child->show();
  view->OnInitialUpdate();
  QCoreApplication::processEvents();

  // The picture on screen: three wiggles drawn, the layout recorded.
  QImage shot = view->viewport()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(DarkPixels(shot), 2000);
  EXPECT_EQ(view->layoutCount, 3);

  // Page points to viewport pixels (scrolled to the top left).
  const platform::POINT unit = view->ViewportToPage(QPoint(100, 100));
  auto pixel = [&](int x, int y) {
    return QPoint((int)std::lround(x * 100.0 / unit.x), (int)std::lround(y * 100.0 / unit.y));
  };
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), b,
                  type == QEvent::MouseMove ? Qt::NoButton : b, mods);
    QCoreApplication::sendEvent(view->viewport(), &e);
  };
  const int y1 = set.GetTraceLayout()[1].baseline;
  // The crest of trace 1 (amplitude 2) at sample 25, 2.25 s.
  send(QEvent::MouseMove, pixel(2000 + 250, y1), Qt::NoButton, Qt::NoModifier);
  const std::string status = frame->StatusText(0);
  EXPECT_EQ(status.rfind("Trc:1  T:2.2", 0), 0u) << status;
  EXPECT_EQ(status, view->statusText);
  // Double-click chooses trace 2; a Shift-click picks on it.
  const int y2 = set.GetTraceLayout()[2].baseline;
  send(QEvent::MouseButtonDblClick, pixel(3000, y2), Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(set.GetCurrentTraceIndex(), 2);
  send(QEvent::MouseButtonPress, pixel(2000 + 400, y2), Qt::LeftButton, Qt::NoModifier);
  send(QEvent::MouseButtonRelease, pixel(2000 + 1400, y2), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_NEAR(set.GetTrace(2)->hdr.pickP, 40, 1);
  EXPECT_EQ(set.GetTrace(1)->hdr.pickP, 0);
  EXPECT_EQ(view->infoText.rfind("MaxAmp, Td: 3.0", 0), 0u) << view->infoText;
  // The "&Waves" command through the frame's command routing repaints once.
  const int before = view->repaints;
  EXPECT_TRUE(view->OnCmdMsg(ID_WAVE_NORM_MAX));
  EXPECT_EQ(view->repaints, before + 1);
  QImage normalised = view->viewport()->grab().toImage();
  EXPECT_NE(normalised, shot);

  // The context menu activates the view's frame and shows no menu.
  auto* other = new platform::MdiChildFrame();
  other->setWidget(new QWidget());
  frame->MdiArea()->addSubWindow(other);
  other->show();
  frame->MdiArea()->setActiveSubWindow(other);
  ASSERT_EQ(frame->MdiArea()->activeSubWindow(), other);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, pixel(3000, y1));
  QCoreApplication::sendEvent(view->viewport(), &menu);
  EXPECT_EQ(frame->MdiArea()->activeSubWindow(), child);
  EXPECT_TRUE(QApplication::activePopupWidget() == nullptr);

  app.reset();  // closes the main frame and its child frames
  QDir::setCurrent(cwd);
  platform::Profile::SetFolderForTests({});
}

}  // namespace
