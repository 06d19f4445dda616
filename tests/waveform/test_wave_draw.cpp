// Record sections drawn on a picture: baselines, the time axis, fills,
// picks and the trace layout of the view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/ColorRank.h"
#include "platform/DC.h"
#include "waveform/WaveData.h"

namespace {

void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_waveform";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// Ten logical units per pixel, y up, the origin at the top-left corner.
std::unique_ptr<platform::DC> Picture(int w, int h) {
  EnsureGui();
  auto dc = platform::DC::CreateBitmap(w, h);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(10, 10);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, 0);
  return dc;
}

QRgb At(const platform::DC& dc, int x, int y) { return dc.Image()->pixel(x / 10, -y / 10); }
bool IsBlack(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsWhite(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

void MakeSine(QZ_WaveData& set, int traces, int n, int height) {
  for (int i = 0; i < traces; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    for (int k = 0; k < n; ++k) t->samples[(size_t)k] = (float)std::sin(2 * M_PI * k / 200.0);
    t->hdr.delta = 0.01;
    std::strcpy(t->hdr.channel, "HHZ");
    t->UpdateStatistics(false);
    set.AddTrace(std::move(t));
  }
  set.InitDisplay();
  QZ_WaveDisplay& d = set.GetDisplay();
  d.traceHeight = height;
  d.horizontalScale = 10;   // 10 units (one pixel) a sample
  d.amplitudeScale = 1000;  // a unit sine reaches 1000 units
  d.firstSample = 0;
  d.lastSample = n;
  d.channelLabels = d.noteLabels = 0;
}

TEST(WaveDraw, BaselinesAndTimeAxis) {
  QZ_WaveData set;
  MakeSine(set, 3, 400, 3000);
  std::vector<int> base;
  int sum = 0, top = 0;
  set.GetDrawingExtent(&sum, &top);
  for (int i = 0; i < 3; ++i) base.push_back(set.GetTraceBaseline(i, top));
  EXPECT_EQ(base, (std::vector<int>{-3000, -6000, -9000}));
  auto dc = Picture(700, 1400);
  ASSERT_EQ(set.Draw(dc.get(), 0, 0, nullptr, 0, nullptr, nullptr), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set.GetTraceLayout()[i].trace, i);
    EXPECT_EQ(set.GetTraceLayout()[i].baseline, base[(size_t)i]);
  }
  // The dotted time axis at -9000 - 3000 - 500.
  int dark = 0;
  for (int x = 0; x < 4000; x += 10) dark += IsBlack(At(*dc, x, -12500)) ? 1 : 0;
  EXPECT_GT(dark, 50);
  EXPECT_TRUE(IsWhite(At(*dc, 2000, -11800)));
}

TEST(WaveDraw, FillsPicksAndClipping) {
  struct Case {
    int fill;
    bool positiveBlack, negativeBlack;
  } cases[] = {{0, false, false}, {1, true, false}, {-1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    QZ_WaveData set;
    MakeSine(set, 1, 400, 3000);
    set.GetDisplay().fillMode = (int16_t)c.fill;
    set.GetTrace(0)->SetPickP(200, 10.0f);
    set.GetTrace(0)->SetPickPValue(10.0);
    auto dc = Picture(700, 700);
    ASSERT_EQ(set.Draw(dc.get(), 0, 0, nullptr, 0, nullptr, nullptr), 1);
    const int y = set.GetTraceLayout()[0].baseline;
    // Sample 50 is the crest (+1000 units), sample 150 the trough.
    EXPECT_EQ(IsBlack(At(*dc, 500, y + 500)), c.positiveBlack);
    EXPECT_EQ(IsBlack(At(*dc, 1500, y - 500)), c.negativeBlack);
    // The P mark: blue, 500 units each way (10 x 100, capped at 500).
    QRgb p = At(*dc, 2000, y + 450);
    EXPECT_GT(qBlue(p), 200);
    EXPECT_LT(qRed(p), 80);
    EXPECT_TRUE(IsWhite(At(*dc, 2000, y + 650)));
  }
  // Clipping at 10 percent of the trace height keeps the wiggle within 300 units.
  QZ_WaveData set;
  MakeSine(set, 1, 400, 3000);
  set.GetDisplay().clipPercent = 10;
  set.GetDisplay().fillMode = 1;
  auto dc = Picture(700, 700);
  set.Draw(dc.get(), 0, 0, nullptr, 0, nullptr, nullptr);
  const int y = set.GetTraceLayout()[0].baseline;
  EXPECT_TRUE(IsBlack(At(*dc, 500, y + 250)));
  EXPECT_TRUE(IsWhite(At(*dc, 500, y + 400)));
}

TEST(WaveDraw, EmptySetDrawsNothing) {
  QZ_WaveData set;
  auto dc = Picture(100, 100);
  EXPECT_EQ(set.Draw(dc.get(), 0, 0, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(IsWhite(At(*dc, 500, -500)));
}

// Some dark pixel within r logical units of a point.
bool DarkNear(const platform::DC& dc, int x, int y, int r) {
  for (int dx = -r; dx <= r; dx += 10)
    for (int dy = -r; dy <= r; dy += 10)
      if (qGray(At(dc, x + dx, y + dy)) < 120) return true;
  return false;
}

TEST(WaveDraw, SPicksAndSacTimeMarks) {
  QZ_WaveData set;
  MakeSine(set, 1, 400, 3000);
  set.GetTrace(0)->SetPickS(100, 10.0f);
  set.GetTrace(0)->hdr.pickSValue = 10.0;
  set.MakeSacHeaders();
  QZ_SacHeader* sac = set.GetTrace(0)->hdr.sac.get();
  ASSERT_NE(sac, nullptr);
  sac->b = 0;
  sac->delta = 0.01f;
  sac->t3 = 3.0f;   // sample 300
  sac->t4 = 50.0f;  // beyond the trace: not marked
  auto dc = Picture(700, 700);
  ASSERT_EQ(set.Draw(dc.get(), 0, 0, nullptr, 0, nullptr, nullptr), 1);
  const int y = set.GetTraceLayout()[0].baseline;
  QRgb s = At(*dc, 1000, y + 450);  // the S mark: red, 500 units each way
  EXPECT_GT(qRed(s), 200);
  EXPECT_LT(qBlue(s), 80);
  QRgb t3 = At(*dc, 3000, y + 200);  // t3: green, 250 units each way
  EXPECT_GT(qGreen(t3), 200);
  EXPECT_LT(qRed(t3), 80);
  EXPECT_TRUE(IsWhite(At(*dc, 3000, y + 400)));
}

TEST(WaveDraw, ColourSectionsAndPerspective) {
  // Two traces with the section between them filled from the palette.
  QZ_WaveData set;
  MakeSine(set, 2, 400, 3000);
  QZ_WaveDisplay& d = set.GetDisplay();
  d.displayFlags = 1 | 2;
  d.minAmplitude = -1000;
  d.maxAmplitude = 1000;
  QZ_ColorRank palette(3, 20, -1000, 1000);
  auto dc = Picture(1400, 900);
  ASSERT_EQ(set.Draw(dc.get(), 0, 0, &palette, 0, nullptr, nullptr), 2);
  const int y0 = set.GetTraceLayout()[0].baseline, y1 = set.GetTraceLayout()[1].baseline;
  int coloured = 0;
  for (int x = 100; x < 3900; x += 100) {
    QRgb c = At(*dc, x, (y0 + y1) / 2);
    if (std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 60)
      ++coloured;
  }
  EXPECT_GT(coloured, 30);
  // Without the palette flags the same picture has no colour there.
  d.displayFlags = 1;
  auto plain = Picture(1400, 900);
  set.Draw(plain.get(), 0, 0, &palette, 0, nullptr, nullptr);
  QRgb c = At(*plain, 2500, (y0 + y1) / 2 + 300);
  EXPECT_TRUE(IsWhite(c));

  // Perspective: each trace moves right by 0.7 trace heights per trace in
  // front of it, and the time axis lies at the bottom baseline.
  QZ_WaveData p;
  MakeSine(p, 3, 400, 3000);
  auto flat = Picture(1400, 1400), deep = Picture(1400, 1400);
  p.Draw(flat.get(), 0, 0, nullptr, 0, nullptr, nullptr);
  p.Draw(deep.get(), 0, 0, nullptr, 1, nullptr, nullptr);
  const int b0 = p.GetTraceLayout()[0].baseline;
  EXPECT_EQ(b0, -3000);
  // Trace 0 drawn 2 x 3000 x 0.7 = 4200 units further right: the first ink
  // on the row of its crest moves by that much.
  auto firstInk = [](const platform::DC& dc, int y, int from, int to) {
    for (int x = from; x < to; x += 10)
      if (qGray(At(dc, x, y)) < 230) return x;
    return -1;
  };
  // Past the grid line at 0 and before the first grid line or scale bar.
  const int xf = firstInk(*flat, b0 + 900, 100, 1000);
  const int xd = firstInk(*deep, b0 + 900, 3000, 8200);
  ASSERT_GE(xf, 0);
  EXPECT_NEAR(xd - xf, 4200, 30) << xf << " " << xd;
}

}  // namespace
