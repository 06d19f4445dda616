// The plot dispatch of a point series: each kind goes to its drawing, the
// pictures of the user interface to the registered painter with the page's
// rectangle, the injection plot is drawn by the series itself, and kinds
// without a drawing draw nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <vector>

#include "platform/DC.h"
#include "seismicity/PSdata.h"

namespace {
struct PsPlotCall {
  int kind, x0, y0, w, h;
};
std::vector<PsPlotCall> g_psplotCalls;

int RecordingPainter(platform::DC&, QZ_PSdata& s, int kind, int x0, int y0, int w, int h) {
  g_psplotCalls.push_back({kind, x0, y0, w, h});
  return s.GetRowCount();
}
}  // namespace

TEST(PsPlot, DispatchByKind) {
  static int argc = 1;
  static char name[] = "test_seismicity";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  std::vector<QZ_PsEvent> ev(30);
  for (int i = 0; i < 30; ++i) ev[std::size_t(i)].time = float(i), ev[std::size_t(i)].x = 10.0 * i;
  QZ_PSdata s;
  s.LoadEvents(ev, 2451545.0, 0, "plot", "km", "day");
  s.options.pageSize.cx = 16000, s.options.pageSize.cy = 10000, s.options.plotSize.cy = 4000;
  auto dc = platform::DC::CreateBitmap(400, 300);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(100, 100);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(10, 10);
  QZ_PSdata::SetPlotPainter(&RecordingPainter);
  struct Case {
    int kind;
    bool painted;
    int drawn;
  } cases[] = {{32001, false, 30},  {32227, false, 30}, {32101, true, 30},  {32102, true, 30},
               {32103, true, 30},   {32104, true, 30},  {32221, true, 30},  {32108, false, 30},
               {32223, false, -1},  {32224, false, -1}, {32225, false, -1}, {32229, false, -1},
               {32150, false, -1}};
  for (const Case& c : cases) {
    g_psplotCalls.clear();
    int drawn = -2;
    EXPECT_EQ(s.DrawPlot(*dc, 2000, -1000, c.kind, &drawn), 10000) << c.kind;
    EXPECT_EQ(drawn, c.drawn) << c.kind;
    ASSERT_EQ(g_psplotCalls.size(), c.painted ? 1u : 0u) << c.kind;
    if (c.painted) {
      EXPECT_EQ(g_psplotCalls[0].kind, c.kind);
      EXPECT_EQ(g_psplotCalls[0].x0, 2000);
      EXPECT_EQ(g_psplotCalls[0].y0, -1000);
      EXPECT_EQ(g_psplotCalls[0].w, 16000);
      EXPECT_EQ(g_psplotCalls[0].h, 10000);
    }
  }
  // Without a painter the pictures draw nothing.
  QZ_PSdata::SetPlotPainter(nullptr);
  int drawn = -2;
  s.DrawPlot(*dc, 0, 0, 32101, &drawn);
  EXPECT_EQ(drawn, 0);
}

namespace {
// Dark pixels of a band of rows of the picture.
int PsPlotInk(const QImage& img, int y0, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}
}  // namespace

TEST(PsPlot, TimePlotWithStatisticPanels) {
  static int argc = 1;
  static char name[] = "test_seismicity";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  // 600 events over 300 days, magnitudes 1 .. 4.
  std::vector<QZ_PsEvent> ev(600);
  for (int i = 0; i < 600; ++i) {
    ev[std::size_t(i)].time = float(i) * 0.5f;
    ev[std::size_t(i)].magnitude = float(1 + (i * 37 % 31) / 10.0);
  }
  QZ_PSdata s;
  s.LoadEvents(ev, 2451545.0, 0, "plot", "km", "day");
  for (int c = 0; c < s.GetColumnCount(); ++c) s.selectFlags[std::size_t(c)] = 0;
  s.selectFlags[std::size_t(s.magnitudeColumn)] = 1;
  s.options.pointPlotHColumn = s.timeColumn;
  s.hColumn = s.timeColumn;
  auto dc = platform::DC::CreateBitmap(800, 1000);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(25000, 31250);
  dc->SetViewportExt(800, -1000);
  dc->SetViewportOrg(0, 0);
  // Without windows: one panel and the time axis; 0 for an empty time range.
  const int bottom = s.DrawTimePlot(*dc, 2000, -1000, 15000, 4000, 4000, 1);
  EXPECT_EQ(bottom, -1000 - 4000 - 1500);
  // With windows: the statistic panels (n and V_AQ, then B_ML and NTF_Q)
  // lie beneath the time plot, each panel 4500 lower.
  ASSERT_GT(s.MovingWindows(100, 50, 1), 0);
  const int withPanels = s.DrawTimePlot(*dc, 2000, -1000, 15000, 4000, 4000, 1);
  EXPECT_EQ(withPanels, -1000 - 4000 - 2 * 4500 - 1500);
  const QImage img = *dc->Image();
  // Rows in pixels: the time plot 32 .. 160, the first panel 176 .. 304,
  // the second 320 .. 448 (32 logical units per pixel).
  EXPECT_GT(PsPlotInk(img, 40, 150), 2000);   // the magnitude stems
  EXPECT_GT(PsPlotInk(img, 180, 300), 500);   // n and V_AQ
  EXPECT_GT(PsPlotInk(img, 330, 440), 500);   // B_ML and NTF_Q
  const double t0 = s.axisMin[std::size_t(s.timeColumn)];
  s.axisMax[std::size_t(s.timeColumn)] = t0;
  EXPECT_EQ(s.DrawTimePlot(*dc, 2000, -1000, 15000, 4000, 4000, 1), 0);
}

TEST(PsPlot, MoonPhaseCurveFoldsTheSynodicMonth) {
  // New moon of 2000-01-06 18:14 UT (JD 2451550.26): full after half a
  // synodic month, a quarter in between, new again after 29.53 days.
  const double jd0 = 2451550.26, month = 29.530589;
  struct Case {
    double days, phase, tol;
  } cases[] = {{0.5, 0.5 / month, 0.01},  {month / 4, 0.25, 0.02}, {month / 2, 0.5, 0.02},
               {3 * month / 4, 0.25, 0.02}, {month - 0.5, 0.5 / month, 0.02},
               {10 * month + month / 2, 0.5, 0.03}};
  for (const Case& c : cases)
    EXPECT_NEAR(QZ_PSdata::FoldedMoonPhase(jd0 + c.days), c.phase, c.tol) << c.days;
}
