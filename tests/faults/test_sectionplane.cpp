// A fault plane as the section plane of a gridded mesh layer's vertical
// section panel: length, width and points down dip against the plane's
// geometry worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "faults/GeoProfile.h"
#include "faults/GmapProfile.h"
#include "faults/GeoProjMapper.h"
#include "faults/ProfileSectionPlane.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"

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

// The mesh's section surface under a fault plane: node counts from the
// longer side, the nodes on the plane, the mesh's value inside and the
// no-data mark beyond the mesh's north edge; the profile layer's surface
// on the same nodes.
TEST(ProfileSectionPlane, MeshSectionSurfaceSamplesThePlane) {
  constexpr double kDeg = 3.141592653589793 / 180;
  QZ_GeoProj proj(138.0, 36.0);
  QZ_GeoProjMapper mapper(&proj);
  QZ_GmapMesh mesh("section");
  ASSERT_EQ(mesh.CreateGrid(137.9f, 138.2f, 3, 35.9f, 36.2f, 3, -6000.0f, 0.0f, 3, 1), 1);
  mesh.SetVariableInfo(0, "Vp", "km/s", 0, 10);
  for (int c = 0; c < 27; ++c) mesh.Var(0)[c] = 7, mesh.reliability[std::size_t(c)] = 0.5f;
  // 40 km north from (138, 36): the mesh ends at 36.35 degrees (cells of
  // 0.15 degrees from 35.9).
  QZ_GeoProfile profile;
  profile.Set(138.0, 36.0, 138.0, 36.4, 5, -5000, 0, float(60 * kDeg), &mapper);
  const QZ_ProfileSectionPlane plane(profile);
  mesh.currentVar = 0;
  std::unique_ptr<QZ_DemEx> s(mesh.MakeSectionSurface(&proj, plane));
  ASSERT_NE(s, nullptr);
  const double L = plane.Length(), W = plane.Width();
  ASSERT_EQ(s->GetColumnCount(), 100);                               // 40 km / 400 m
  ASSERT_EQ(s->GetRowCount(), int(std::ceil(W / (L / 100))));       // 5.77 km / 400 m
  EXPECT_EQ(s->GetFrameCount(), 5);
  EXPECT_STREQ(s->header.title1, "Vp, km/s");
  EXPECT_STREQ(s->header.title2, "--");
  EXPECT_FLOAT_EQ(s->header.vmin, -5000);
  EXPECT_FLOAT_EQ(s->header.vmax, 0);
  EXPECT_FLOAT_EQ(s->header.x1, float(L));
  int inside = 0, outside = 0;
  const int nA = s->GetColumnCount(), nD = s->GetRowCount();
  for (int j = 0; j < nA; ++j)
    for (int i = 0; i < nD; ++i) {
      double p[3];
      plane.PointAt(L * j / (nA - 1), W - W * i / (nD - 1), p);
      ASSERT_NEAR(s->Frame(0)[j][i], p[0], 0.01);
      ASSERT_NEAR(s->Frame(1)[j][i], p[1], 0.01);
      ASSERT_NEAR(s->Frame(2)[j][i], p[2], 0.01);
      const double lat = 36.0 + p[1] / 100000.0;
      if (lat < 36.34) {
        ASSERT_FLOAT_EQ(s->Frame(3)[j][i], 7.0f) << j << " " << i;
        ASSERT_GE(s->Frame(4)[j][i], 0.0f);
        ++inside;
      } else if (lat > 36.36) {
        ASSERT_FLOAT_EQ(s->Frame(3)[j][i], -9999.0f) << j << " " << i;
        ASSERT_FLOAT_EQ(s->Frame(4)[j][i], -1.0f);
        ++outside;
      }
    }
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
  // The node spacing follows the longer side, at least 11 nodes down.
  QZ_GeoProfile small;
  small.Set(138.0, 36.0, 138.0, 36.001, 5, -45.5, 0, float(90 * kDeg), &mapper);
  std::unique_ptr<QZ_DemEx> t(mesh.MakeSectionSurface(&proj, QZ_ProfileSectionPlane(small)));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetColumnCount(), 100);
  EXPECT_EQ(t->GetRowCount(), 46);
  small.Set(138.0, 36.0, 138.0, 36.2, 5, -10, 0, float(90 * kDeg), &mapper);
  t.reset(mesh.MakeSectionSurface(&proj, QZ_ProfileSectionPlane(small)));
  EXPECT_EQ(t->GetRowCount(), 11);
  // Without a current variable there is no surface.
  mesh.currentVar = -1;
  EXPECT_EQ(mesh.MakeSectionSurface(&proj, plane), nullptr);
  // A profile layer's surface: the same nodes, zero values, its short name.
  QZ_GmapProfile layer("_new_");
  layer.header.shortName = "Line A";
  std::unique_ptr<QZ_DemEx> u(layer.MakeSectionSurface(&proj, plane));
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->header.title1, "Line A");
  ASSERT_EQ(u->GetColumnCount(), nA);
  ASSERT_EQ(u->GetRowCount(), nD);
  for (int j = 0; j < nA; j += 9)
    for (int i = 0; i < nD; i += 4) {
      ASSERT_EQ(u->Frame(2)[j][i], s->Frame(2)[j][i]);
      ASSERT_EQ(u->Frame(3)[j][i], 0.0f);
      ASSERT_EQ(u->Frame(4)[j][i], 0.0f);
    }
}

// A map centred away from its projection's centre: the plane's map points
// are relative to the map's centre, and the surface looks the mesh up at
// the plane's own longitudes and latitudes (a field linear in longitude).
TEST(ProfileSectionPlane, SectionSurfaceOnAMapCentredOffTheProjection) {
  constexpr double kDeg = 3.141592653589793 / 180;
  QZ_GeoProj proj(138.0, 36.0);
  proj.SetCentre(139.0, 36.5);
  QZ_GeoProjMapper mapper(&proj);
  QZ_GmapMesh mesh("offset");
  ASSERT_EQ(mesh.CreateGrid(138.9f, 139.5f, 6, 36.3f, 36.7f, 4, -6000.0f, 0.0f, 2, 1), 1);
  mesh.SetVariableInfo(0, "T", "C", 0, 100);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 6; ++i) {
        const int c = mesh.CellIndex(i, j, k);
        mesh.Var(0)[c] = float(100 * (0.5 * (mesh.xEdges[i] + mesh.xEdges[i + 1]) - 138.9));
        mesh.reliability[std::size_t(c)] = 1;
      }
  mesh.currentVar = 0;
  QZ_GeoProfile profile;
  profile.Set(139.1, 36.5, 139.3, 36.5, 5, -3000, 0, float(90 * kDeg), &mapper);
  std::unique_ptr<QZ_DemEx> s(mesh.MakeSectionSurface(&proj, QZ_ProfileSectionPlane(profile)));
  ASSERT_NE(s, nullptr);
  for (int j = 0; j < s->GetColumnCount(); j += 9) {
    const double lon = 139.1 + 0.2 * j / (s->GetColumnCount() - 1);
    EXPECT_GE(s->Frame(4)[j][0], 0) << j;
    EXPECT_NEAR(s->Frame(3)[j][0], 100 * (lon - 138.9), 0.01) << j;
  }
}
