// A fault plane as the section plane of a gridded mesh layer's vertical
// section panel: length, width and points down dip against the plane's
// geometry worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "faults/GeoProfile.h"
#include "faults/GeoProjMapper.h"
#include "faults/ProfileSectionPlane.h"
#include "maplayers/GeoProj.h"

TEST(ProfileSectionPlane, PointsAlongStrikeAndDownDip) {
  constexpr double kDeg = 3.141592653589793 / 180;
  QZ_GeoProj proj(138.0, 36.0);  // plain: 0.1 degree is 10 km
  QZ_GeoProjMapper mapper(&proj);
  struct Case {
    double dipDeg;
    double along, down;
    double x, y, z;  // expected map point (m)
  } cases[] = {
      // Striking north from (0, 0) to (0, 10 km), top 0, bottom -5 km; the
      // plane dips to the east (right of the strike).
      {90, 2000, 3000, 0, 2000, -3000},
      {45, 2000, 5000 * std::sqrt(2.0), 5000, 2000, -5000},
      {30, 10000, 0, 0, 10000, 0},
      {30, 0, 10000, 10000 * std::cos(30 * kDeg), 0, -5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dipDeg);
    QZ_GeoProfile profile;
    profile.Set(138.0, 36.0, 138.0, 36.1, 5, -5000, 0, float(c.dipDeg * kDeg), &mapper);
    const QZ_ProfileSectionPlane plane(profile);
    EXPECT_NEAR(plane.Length(), 10000, 0.5);
    EXPECT_NEAR(plane.Width(), 5000 / std::sin(c.dipDeg * kDeg), 0.5);
    double p[3];
    plane.PointAt(c.along, c.down, p);
    EXPECT_NEAR(p[0], c.x, 0.5);
    EXPECT_NEAR(p[1], c.y, 0.5);
    EXPECT_NEAR(p[2], c.z, 0.5);
  }
  // The adapter follows later edits of the profile.
  QZ_GeoProfile profile;
  profile.Set(138.0, 36.0, 138.0, 36.1, 5, -5000, 0, float(90 * kDeg), &mapper);
  const QZ_ProfileSectionPlane plane(profile);
  profile.lat2 = 36.2;
  profile.UpdateGeometry(&mapper);
  EXPECT_NEAR(plane.Length(), 20000, 0.5);
}
