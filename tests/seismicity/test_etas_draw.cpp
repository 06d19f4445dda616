// The drawings of a fitted temporal model: the response function's curve
// and the residual analysis's curves in their colours, nothing without
// events.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <memory>

#include "platform/DC.h"
#include "seismicity/Etas.h"

namespace etas_draw_test {

// Qt keeps using argc and argv for as long as the application object lives, so all three are
// static. An instance that another test already made is reused, since a process may hold only one.
void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_seismicity";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// 1 logical unit = 1/10 pixel, y up, origin at (ox, oy) pixels.
std::unique_ptr<platform::DC> Canvas(int w, int h, int ox, int oy) {
  EnsureGui();
  auto dc = platform::DC::CreateBitmap(w, h);
  // The negative viewport extent turns y upwards. With the origin at (50, 450), logical (500,
  // 2000) lands on pixel (100, 250).
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(10, 10);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(ox, oy);
  return dc;
}

// Alpha is masked off and the match is exact, so pixels blended at a line's edge are not counted.
int Count(const QImage& img, QRgb c) {
  int k = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) k += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
  return k;
}

}  // namespace etas_draw_test

TEST(EtasDrawing, KernelCurveFollowsTheResponseFunction) {
  using namespace etas_draw_test;
  QZ_SelfExcite model;
  // Type 3 checks the exponential response and type 13 the power law, whose expected value uses
  // only c and p.
  struct Case {
    int type;
    double a0, a1, beta;
  } cases[] = {{3, 1.5, 0.0, 0.5}, {13, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    model.rec.type = c.type, model.rec.a0 = c.a0, model.rec.a1 = c.a1, model.rec.beta = c.beta;
    model.rec.c = 0.5, model.rec.p = 1.1;
    auto dc = Canvas(700, 500, 50, 450);
    model.DrawKernel(dc.get(), 0, 4000, 5000, 4000);
    const QImage& img = *dc->Image();
    ASSERT_GT(Count(img, qRgb(255, 0, 0)), 50);
    // The curve at t = 1 (x = 500 units, 50 px): middle + g height / gAmx.
    const double g = c.type <= 5 ? c.a0 * std::exp(-c.beta) : std::pow(1 + 0.5, -1.1);
    // Type 3 gives g = 1.5 exp(-0.5) = 0.910, so 3820 units and py = 68; type 13 gives 0.640 and
    // py = 122.
    const int py = 450 - int(std::lround((2000 + g * 4000 / 2.0) / 10));
    bool near = false;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        near |= (img.pixel(50 + 50 + dx, py + dy) & 0xFFFFFF) == 0xFF0000;
    EXPECT_TRUE(near) << py;
  }
}

TEST(EtasDrawing, ResidualAnalysisDrawsCountsAndProbabilities) {
  using namespace etas_draw_test;
  QZ_SelfExcite empty;
  auto blank = Canvas(400, 400, 20, 20);
  empty.DrawResidualAnalysis(blank.get(), 0, 0, 3000, 1000, 2, 6);
  // Every pixel must still be white, so not even a frame or an axis may appear.
  EXPECT_EQ(Count(*blank->Image(), qRgb(255, 255, 255)), 400 * 400);
  // A fitted model of a simulated catalogue.
  QZ_ETASPar r;
  r.p0 = 0.5, r.K0 = 0.02, r.alfa = 1.0, r.c = 0.01, r.p = 1.2, r.Mc = 2.0f;
  const int n = 300;
  std::vector<double> t(n), m(n);
  ASSERT_EQ(SimulateEtasCatalogue(r, 1.0f, 6.0f, t.data(), m.data(), n), n);
  EtasEventSeries ev;
  ev.times = t, ev.magnitudes = m;
  QZ_SelfExcite model;
  model.rec.Mc = 2.0f;
  model.LoadEvents(2455000.5, 86400, ev, 0, 0, 1);
  model.rec = r;
  // The assignment above replaces the whole record, so the type has to be set after it.
  model.rec.type = 13;
  model.nRange[1] = n, model.nTRange[1] = n;
  // With y up, only 50 pixels lie above the origin and 1750 below, which leaves the room for plots
  // running downwards.
  auto dc = Canvas(1600, 1800, 250, 50);
  model.DrawResidualAnalysis(dc.get(), 0, 0, 12000, 3000, 2, 6);
  const QImage& img = *dc->Image();
  // These lower bounds show that each curve is present, not that its shape is right.
  EXPECT_GT(Count(img, qRgb(0, 0, 255)), 200);  // triggered sum
  EXPECT_GT(Count(img, qRgb(0, 255, 0)), 200);  // background sum
  EXPECT_GT(Count(img, qRgb(255, 0, 0)), 200);  // intensity
  EXPECT_GT(Count(img, qRgb(128, 0, 0)), 20);   // background rate
}
