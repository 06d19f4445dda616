// Local coordinates, travel-time partial derivatives and weighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "core/GreatCircle.h"
#include "mapapp/hypodd/HypoDD.h"

namespace {

double DistanceAzimuthKmForTest(double a, double b, double c, double d) {
  return DistanceAzimuth(a, b, c, d).km;
}

// An engine with one station and a layered model.
QZ_HypoDD GeometryEngine(double staLat, double staLon, float elevKm, std::vector<float> top,
                         std::vector<float> vp) {
  QZ_HypoDD e;
  e.model.top = std::move(top);
  e.model.vp = std::move(vp);
  e.ratio = 1.73f;
  QZ_HypoDD::Station s;
  s.name = "ST";
  s.lat = staLat;
  s.lon = staLon;
  s.elev = elevKm;
  e.sta.push_back(s);
  return e;
}

}  // namespace

TEST(HypoDDGeometry, OriginAndOneMinuteNorth) {
  QZ_HypoDD e;
  e.SetOrigin(37.0f, 0.0f, 0);
  float x = 1, y = 1;
  e.GeoToLocal(37.0, 0.0, &x, &y);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
  e.GeoToLocal(37.0 + 1.0 / 60, 0.0, &x, &y);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 1.85, 0.01);  // a minute of latitude
  double lat = 0, lon = 0;
  e.LocalToGeo(3.0f, -2.0f, &lat, &lon);
  e.GeoToLocal(lat, lon, &x, &y);
  EXPECT_NEAR(x, 3.0, 1e-4);
  EXPECT_NEAR(y, -2.0, 1e-4);
  // The equator has a conversion too.
  e.SetOrigin(0.0f, 10.0f, 0);
  e.LocalToGeo(1.0f, 1.0f, &lat, &lon);
  EXPECT_TRUE(std::isfinite(lat) && std::isfinite(lon));
  EXPECT_NEAR(lat, 1.0 / 110.57, 1e-3);
}

// The tables hold the negative of the derivative of the time with respect
// to the source coordinates (east, north, depth), for receivers above and
// below the source and for direct and refracted first arrivals.
TEST(HypoDDGeometry, PartialsAreNegativeSourceDerivatives) {
  struct Case {
    double staLat, staLon;
    float elev, depth;
    std::vector<float> top, vp;
  } cases[] = {
      {37.05, -122.0, 0.2f, 7.0f, {0, 5, 10}, {4, 5, 6}},
      {37.0, -121.9, 0.0f, 7.0f, {0, 5, 10}, {4, 5, 6}},
      {37.3, -121.6, 0.0f, 7.0f, {0, 5, 10}, {4, 5, 6}},  // refracted
      {37.05, -122.05, -11.0f, 5.0f, {0}, {4}},           // receiver below
      {37.02, -121.97, 1.0f, 5.0f, {0}, {4}},
  };
  for (const Case& c : cases) {
    QZ_HypoDD e = GeometryEngine(c.staLat, c.staLon, c.elev, c.top, c.vp);
    e.SetOrigin(37.0f, -122.0f, 0);
    double lat = 37.0, lon = -122.0;
    float dep = c.depth;
    e.TravelTimesAndPartials(1, &lat, &lon, &dep);
    const float t0 = e.ttP[0], px = e.dPx[0], py = e.dPy[0], pz = e.dPz[0];
    const float h = 0.01f;  // km
    double la2, lo2;
    la2 = lat, lo2 = lon;
    e.LocalToGeo(h, 0, &la2, &lo2);
    e.TravelTimesAndPartials(1, &la2, &lo2, &dep);
    const float dtx = (e.ttP[0] - t0) / h;
    la2 = lat, lo2 = lon;
    e.LocalToGeo(0, h, &la2, &lo2);
    e.TravelTimesAndPartials(1, &la2, &lo2, &dep);
    const float dty = (e.ttP[0] - t0) / h;
    float d2 = dep + h;
    e.TravelTimesAndPartials(1, &lat, &lon, &d2);
    const float dtz = (e.ttP[0] - t0) / h;
    SCOPED_TRACE(testing::Message()
                 << "station " << c.staLat << " " << c.staLon << " elev " << c.elev);
    EXPECT_NEAR(px, -dtx, 2e-3);
    EXPECT_NEAR(py, -dty, 2e-3);
    EXPECT_NEAR(pz, -dtz, 2e-3);
  }
}

// In a half-space the first arrival is the straight ray, for receivers
// above the surface and below the source alike.
TEST(HypoDDGeometry, HalfSpaceTimesAreStraightRays) {
  for (float elev : {1.0f, 0.0f, -3.0f, -11.0f})
    for (double dlat : {0.0, 0.02, 0.3}) {
      QZ_HypoDD e = GeometryEngine(36.0 + dlat, -120.5, elev, {0}, {4});
      double lat = 36.0, lon = -120.5;
      float dep = 5.0f;
      e.TravelTimesAndPartials(1, &lat, &lon, &dep);
      const double d = DistanceAzimuthKmForTest(lat, lon, 36.0 + dlat, -120.5);
      const double expect = std::hypot(d, 5.0 + elev) / 4.0;
      EXPECT_NEAR(e.ttP[0], expect, 1e-4) << "elev " << elev << " dlat " << dlat;
      EXPECT_NEAR(e.ttS[0], expect * 1.73, 2e-4) << "elev " << elev << " dlat " << dlat;
    }
}

// Weights of one iteration set: a-priori products, separation and residual
// reweighting, air quakes.
TEST(HypoDDGeometry, WeightingByDistanceResidualAndAirQuakes) {
  QZ_HypoDD e;
  e.idat = 3;
  QZ_HypoDD::Set s;
  s.wtccp = 1, s.wtccs = 0.5f, s.wrcc = -999, s.wdcc = 2;
  s.wtctp = 0.5f, s.wtcts = 0.25f, s.wrct = 6, s.wdct = -999;
  e.sets = {s};
  auto datum = [](int type, float sep, float res, int id1, int id2) {
    QZ_HypoDD::Datum d;
    d.type = type, d.sep = sep, d.res = res, d.qual = 1, d.id1 = id1, d.id2 = id2;
    return d;
  };
  // Separations in metres (after the first update); catalogue residuals with
  // a median absolute deviation of 0.05 / 0.67449 s.
  e.dt = {datum(1, 1000, 0, 1, 2), datum(1, 3000, 0, 1, 2), datum(2, 0, 0, 1, 2)};
  const float ctRes[] = {0.15f, -0.05f, 0.05f, 0.0f, -0.1f};
  for (float r : ctRes) e.dt.push_back(datum(3, 0, r, 3, 4));
  e.dt.push_back(datum(4, 0, 0.0f, 5, 6));
  const int air[] = {5};
  EXPECT_EQ(e.Weighting(1, air, 0), 1);
  EXPECT_NEAR(e.dt[0].wt, std::pow(1 - std::pow(0.5, 5), 5), 1e-6);
  EXPECT_LT(e.dt[1].wt, 0) << "beyond the separation limit";
  EXPECT_FLOAT_EQ(e.dt[2].wt, 0.5f);
  // MADct from the residuals of types 3 and 4 (0.15, -0.05, 0.05, 0, -0.1, 0).
  std::vector<float> r = {0.15f, -0.05f, 0.05f, 0.0f, -0.1f, 0.0f};
  std::sort(r.begin(), r.end());
  const float med = 0.5f * (r[2] + r[3]);
  for (float& v : r) v = std::fabs(v - med);
  std::sort(r.begin(), r.end());
  const float mad = 0.5f * (r[2] + r[3]) / 0.67449f;
  const double x = 0.15 / (6 * mad);
  EXPECT_NEAR(e.dt[3].wt, 0.5 * std::pow(1 - x * x * x, 3), 1e-5);
  EXPECT_FLOAT_EQ(e.dt.back().wt, 0.0f) << "an air quake's data";
  EXPECT_EQ(e.skipCount, 1);

  // The cross-correlation cut-off as a multiple of the spread of the P and
  // S residuals together: P alone (0.01, -0.01, 0) would give a spread of
  // 0.01 / 0.67449 s and remove the S datum of 0.05 s; all seven give a
  // median of 0.01 and a median absolute deviation of 0.03.
  s.wrcc = 2, s.wdcc = -999, s.wrct = -999;
  e.sets = {s};
  e.dt.clear();
  const std::pair<int, float> cc[] = {{1, 0.01f},  {1, -0.01f}, {1, 0.0f}, {2, 0.05f},
                                      {2, -0.05f}, {2, 0.06f},  {2, 0.04f}};
  for (const auto& [type, res] : cc) e.dt.push_back(datum(type, 0, res, 1, 2));
  e.dt.push_back(datum(3, 0, 0.5f, 3, 4));  // catalogue data do not enter
  ASSERT_EQ(e.Weighting(0, nullptr, 0), 0);
  const double cut = 2 * 0.03 / 0.67449;
  for (std::size_t k = 0; k < std::size(cc); ++k) {
    const double a = 1 - std::pow(std::fabs(cc[k].second) / cut, 3);
    EXPECT_NEAR(e.dt[k].wt, (cc[k].first == 1 ? 1.0 : 0.5) * a * a * a, 1e-5) << k;
  }
  EXPECT_GT(e.dt[3].wt, 0.1f);
  EXPECT_FLOAT_EQ(e.dt.back().wt, 0.5f);
}
