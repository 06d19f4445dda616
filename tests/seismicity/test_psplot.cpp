// The plot dispatch of a point series: each kind goes to its drawing, the
// pictures of the user interface to the registered painter with the page's
// rectangle, the injection plot is drawn by the series itself, and kinds
// without a drawing draw nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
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
  } cases[] = {{32001, true, 30},  {32227, true, 30}, {32101, true, 30}, {32102, true, 30},
               {32103, true, 30},  {32104, true, 30}, {32221, true, 30}, {32108, false, 30},
               {32223, false, -1}, {32150, false, -1}};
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
  s.DrawPlot(*dc, 0, 0, 32227, &drawn);
  EXPECT_EQ(drawn, 0);
}
