// First-motion mechanisms of the event layer: P polarities at 40 stations of
// a known double couple (take-off angles through the layer's model) give
// the mechanism back within one grid step; predicted polarities of the
// layer's own mechanism leave the picks as they were; the focal-sphere
// pages draw the first motions and the mechanism and change nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "core/GreatCircle.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "map_test_util.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "platform/DC.h"
#include "waveform/WaveData.h"

namespace {

double EqMechMatch(double s1, double d1, double r1, double s2, double d2, double r2) {
  double A[3][3], B[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, A);
  BuildMomentTensor(0, 0, s2, d2, r2, B);
  double ab = 0, aa = 0, bb = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      ab += A[j][k] * B[j][k], aa += A[j][k] * A[j][k], bb += B[j][k] * B[j][k];
  return ab / std::sqrt(aa * bb);
}

struct EqMechFixture {
  QZ_GmapSeisNet net{"", "Seis Net"};
  QZ_GmapSeisEvt evt{"", "Seismic Events"};
  QZ_Earth_LayEHS model{3e10, 3e10};
  // Polarities of strike 30, dip 60, rake 80 at 150 stations from 5 to 45 km.
  EqMechFixture() {
    model.SetModelFourLayer();
    evt.SetSeisNetLayer(&net);
    evt.earthModel = &model;
    QZ_EqLocation tt;
    tt.SetEarthModel(&model);
    double M[3][3];
    BuildMomentTensor(0, 0, 30, 60, 80, M);
    QZ_EqEvent q;
    q.year = 2012, q.month = 3, q.day = 4, q.latitude = 30, q.longitude = 104, q.depth = 12;
    q.magnitude = 3;
    QZ_SeisEvtData d;
    d.id = 7;
    for (int k = 0; k < 150; ++k) {
      const double az = k * 2.4 + 1, r = 2 + (k * 7) % 44;
      auto s = std::make_unique<CStationObj>("SC", "M" + std::to_string(k));
      s->latitude = float(30 + r * std::cos(az * M_PI / 180) / 111.2);
      s->longitude =
          float(104 + r * std::sin(az * M_PI / 180) / (111.2 * std::cos(30 * M_PI / 180)));
      s->elevation = 0;
      const QZ_DistAz da = DistanceAzimuth(30, 104, s->latitude, s->longitude);
      double takeoff = 0;
      tt.TravelTime(da.km, 12, 0, 1, &takeoff, nullptr, nullptr);
      QZ_PhasePick p;
      std::snprintf(p.station, sizeof p.station, "SCM%d", k);
      p.phase[0] = 'P';
      p.time = 2;
      p.polarity = QZ_SourcePar::RadiationAmplitude(M, takeoff, da.azimuth, 1) > 0 ? 1.0f : -1.0f;
      d.picks.push_back(p);
      net.stations.push_back(std::move(s));
    }
    evt.InsertEventByTime(q, std::move(d));
    evt.SelectEvent(0);
  }
};

}  // namespace

TEST(EqMechanism, PolaritiesOfTheEventGiveItsMechanism) {
  EqMechFixture f;
  f.evt.mechanismMaxDistance = 50;
  f.evt.mechanismData = 0;
  ASSERT_EQ(f.evt.SolveMechanism(0), 1) << f.evt.LastError();
  EXPECT_EQ(f.evt.mechanismPicks.size(), 100u) << "one event keeps at most 100";
  // Polarities leave a small region of mechanisms that fit them all.
  EXPECT_GT(EqMechMatch(f.evt.mechanismStrike, f.evt.mechanismDip, f.evt.mechanismRake, 30, 60, 80),
            std::cos(15 * M_PI / 180))
      << f.evt.mechanismStrike << "/" << f.evt.mechanismDip << "/" << f.evt.mechanismRake;
  // Stations beyond the distance are left out; five or fewer give nothing.
  f.evt.mechanismMaxDistance = 2.5f;
  EXPECT_EQ(f.evt.SolveMechanism(0), 0);
  EXPECT_NE(f.evt.LastError().find("fewer than 5"), std::string::npos);
}

TEST(EqMechanism, PredictedPolaritiesLeaveThePicksAndDrawingChangesNothing) {
  EqMechFixture f;
  std::vector<float> before;
  for (const QZ_PhasePick& p : f.evt.seis[0].picks) before.push_back(p.polarity);
  // Data item 3 ("cal. P"): the layer's own mechanism predicts them.
  f.evt.mechanismData = 3;
  f.evt.locationSettings[4] = 120, f.evt.locationSettings[5] = 40, f.evt.locationSettings[6] = -90;
  ASSERT_EQ(f.evt.SolveMechanism(1), 1) << f.evt.LastError();
  EXPECT_GT(
      EqMechMatch(f.evt.mechanismStrike, f.evt.mechanismDip, f.evt.mechanismRake, 120, 40, -90),
      std::cos(15 * M_PI / 180));
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(f.evt.seis[0].picks[i].polarity, before[i]) << "the observed data stay";
  const float s = f.evt.mechanismStrike, d = f.evt.mechanismDip;
  const float own[3] = {f.evt.locationSettings[4], f.evt.locationSettings[5],
                        f.evt.locationSettings[6]};
  map_test::EnsureQt();
  auto dc = platform::DC::CreateBitmap(800, 800);
  dc->SetMapMode(platform::MM_HIMETRIC);
  QZ_GmapSeisEvt::DrawEventMechanisms(&f.evt, *dc, 500, -500, 20000, 20000);
  QZ_GmapSeisEvt::DrawCurrentEventMechanism(&f.evt, *dc, 500, -500, 20000, 20000);
  EXPECT_EQ(f.evt.mechanismStrike, s);
  EXPECT_EQ(f.evt.mechanismDip, d);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.evt.locationSettings[4 + k], own[k]);
  const QImage* img = dc->Image();
  ASSERT_NE(img, nullptr);
  int dark = 0;
  for (int y = 0; y < img->height(); y += 2)
    for (int x = 0; x < img->width(); x += 2) dark += qGray(img->pixel(x, y)) < 100;
  EXPECT_GT(dark, 100) << "spheres, first motions and nodal planes";
}
