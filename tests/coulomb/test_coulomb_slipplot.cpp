// Slip-tendency plots of a mechanism list: the plotted planes' slip
// tendency equals tau / sigma_n of the given background stress over the
// whole range of orientations, for each plot mode; the stereoplots show the
// Mohr diagram and the shaded net and chart.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <memory>
#include <vector>

#include "coulomb/Coulomb.h"
#include "platform/DC.h"

namespace {
constexpr double kSpD = 0.017453292519943295;

// S1 40 MPa north, S2 30 MPa east, S3 20 MPa vertical, no pore pressure.
void SlipPlotState(QZ_Coulomb& c) {
  c.backgroundModel = 1;
  c.fluidRockRatio = 0;
  c.receiver.friction = 0.6;
  c.regional[0] = {0, 0, 40e6};
  c.regional[1] = {M_PI / 2, 0, 30e6};
  c.regional[2] = {0, M_PI / 2, 20e6};
}

// Closed form on a plane of unit normal n: tau / sigma_n with li = n . ei.
double ClosedTendency(const QZ_Vector3D& n) {
  const double l1 = n.y, l2 = n.x, l3 = n.z;  // north, east, up
  const double S1 = 40, S2 = 30, S3 = 20;
  const double sn = S1 * l1 * l1 + S2 * l2 * l2 + S3 * l3 * l3;
  const double tau = std::sqrt(l1 * l1 * l2 * l2 * (S1 - S2) * (S1 - S2) +
                               l2 * l2 * l3 * l3 * (S2 - S3) * (S2 - S3) +
                               l3 * l3 * l1 * l1 * (S3 - S1) * (S3 - S1));
  return tau / sn;
}

QZ_Vector3D NormalOf(const QZ_NodalPlane& p) {
  return QZ_Vector3D(std::sin(p.dip) * std::cos(p.strike), -std::sin(p.dip) * std::sin(p.strike),
                     std::cos(p.dip));
}
}  // namespace

TEST(SlipTendencyPlot, PlanesMatchTheClosedFormForEveryMode) {
  QZ_Coulomb c;
  SlipPlotState(c);
  std::vector<std::unique_ptr<QZ_EQMT>> own;
  std::vector<QZ_EQMT*> list;
  for (int s = 0; s < 360; s += 20)
    for (int d = 10; d <= 80; d += 35)
      for (int r = -150; r <= 150; r += 100) {
        own.push_back(std::make_unique<QZ_EQMT>());
        own.back()->plane1 = {s * kSpD, d * kSpD, r * kSpD, 1};
        own.back()->plane2 = QZ_EQMT::AuxiliaryPlane(own.back()->plane1);
        list.push_back(own.back().get());
      }
  // A hidden mechanism is left out; the list ends at state -2.
  own[1]->eventState = -1;
  QZ_EQMT end;
  end.eventState = -2;
  list.push_back(&end);
  list.push_back(own[0].get());
  const int shown = int(own.size()) - 1;
  for (int mode : {1, 2, 3}) {
    c.SetSlipTendencyList(list, mode);
    std::vector<QZ_Coulomb::SlipTendencyPoint> pts;
    ASSERT_EQ(c.SlipTendencyPoints(pts), shown);
    int k = 0;
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (i == 1) continue;
      const QZ_EQMT& m = *own[i];
      const double t1 = ClosedTendency(NormalOf(m.plane1)), t2 = ClosedTendency(NormalOf(m.plane2));
      const double want = mode == 1 ? t1 : mode == 2 ? t2 : std::max(t1, t2);
      EXPECT_NEAR(pts[k].tendency, want, 1e-5) << "mode " << mode << " mechanism " << i;
      EXPECT_NEAR(pts[k].shear / pts[k].normal, pts[k].tendency, 1e-6);
      if (mode != 3) EXPECT_EQ(pts[k].plane, mode);
      ++k;
    }
  }
  double s[3];
  c.SlipTendencyPrincipal(s);
  EXPECT_NEAR(s[0], 40, 1e-4);
  EXPECT_NEAR(s[1], 30, 1e-4);
  EXPECT_NEAR(s[2], 20, 1e-4);
}

TEST(SlipTendencyPlot, DrawsTheMohrDiagramAndTheShadedNet) {
  static int argc = 1;
  static char name[] = "test_coulomb";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  QZ_Coulomb c;
  SlipPlotState(c);
  QZ_EQMT m;
  m.plane1 = {30 * kSpD, 60 * kSpD, 45 * kSpD, 1};
  m.plane2 = QZ_EQMT::AuxiliaryPlane(m.plane1);
  std::vector<QZ_EQMT*> list = {&m};
  c.SetSlipTendencyList(list, 3);
  // The page: the Mohr diagram and the rake net on the left (x < 11000),
  // the stereoplots from x = 12000 on, 24000 units down.
  auto dc = platform::DC::CreateBitmap(600, 600);
  ASSERT_TRUE(dc);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(24000, 24000);
  dc->SetViewportExt(600, -600);
  QZ_Coulomb::DrawSlipTendencyStereoplots(&c, *dc, 0, 0, 24000, 24000);
  dc->SetMapMode(platform::MM_TEXT);
  long dark = 0, shaded = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x) {
      const platform::COLORREF p = dc->GetPixel(x, y);
      const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
      if (x < 275 && y < 250 && r + g + b < 200) ++dark;
      if (x >= 300 && std::max({r, g, b}) - std::min({r, g, b}) > 60) ++shaded;
    }
  EXPECT_GT(dark, 100);
  EXPECT_GT(shaded, 20000);
  // Nothing given: the frame and the note, no crash.
  QZ_Coulomb empty;
  SlipPlotState(empty);
  auto dc2 = platform::DC::CreateBitmap(600, 400);
  QZ_Coulomb::DrawSlipTendencyStereoplots(&empty, *dc2, 0, 0, 24000, 24000);
}
