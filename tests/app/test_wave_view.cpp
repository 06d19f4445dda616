// The waveform view in a test frame: drawing, the "&Waves" commands, the
// trace under the mouse, double-click selection and Shift-click picks.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/WaveView.h"
#include "platform/DC.h"
#include "platform/ui/Command.h"
#include "waveform/WaveData.h"

namespace {

void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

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

}  // namespace
