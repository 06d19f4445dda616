// Map projections, checked against PROJ where the projection is a standard one.
#include <gtest/gtest.h>
#include <proj.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <memory>
#include <string>

#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

namespace {

// A PROJ pipeline step on radians in, metres out.
class ProjStep {
public:
  explicit ProjStep(const std::string& def) {
    ctx_ = proj_context_create();
    pj_ = proj_create(ctx_, def.c_str());
  }
  ~ProjStep() {
    if (pj_) proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  bool ok() const { return pj_ != nullptr; }
  void Forward(double lonDeg, double latDeg, double out[2]) const {
    PJ_COORD c = proj_coord(proj_torad(lonDeg), proj_torad(latDeg), 0, 0);
    PJ_COORD r = proj_trans(pj_, PJ_FWD, c);
    out[0] = r.xy.x;
    out[1] = r.xy.y;
  }

private:
  PJ_CONTEXT* ctx_ = nullptr;
  PJ* pj_ = nullptr;
};

// Our angle constant seen as degrees, so that both sides get the same angle.
double SameAngle(double deg) { return deg * QZ_GeoProj::kDeg2Rad * (180.0 / M_PI); }

// Largest disagreement of position differences (point minus reference point)
// between our projection and PROJ, over a grid about (lon0, lat0).
double WorstDifference(const QZ_GeoProj& ours, const ProjStep& ref, double lon0, double lat0,
                       double span, double lonRef, double latRef) {
  double worst = 0;
  double a[2], b[2], ra[2], rb[2];
  const float fr[2] = {float(lonRef), float(latRef)};
  ours.ForwardF(fr[0], fr[1], a);
  ref.Forward(SameAngle(fr[0]), SameAngle(fr[1]), ra);
  for (double dlon = -span; dlon <= span + 1e-9; dlon += span / 4)
    for (double dlat = -span; dlat <= span + 1e-9; dlat += span / 4) {
      const float lon = float(lon0 + dlon), lat = float(lat0 + dlat);
      ours.ForwardF(lon, lat, b);
      ref.Forward(SameAngle(lon), SameAngle(lat), rb);
      worst = std::fmax(worst, std::fabs((b[0] - a[0]) - (rb[0] - ra[0])));
      worst = std::fmax(worst, std::fabs((b[1] - a[1]) - (rb[1] - ra[1])));
    }
  return worst;
}

}  // namespace

TEST(GeoProj, CreateFromTextChoosesKindDatumAndCentre) {
  struct Case {
    const char* text;
    int kind;
    const char* name;
    const char* datum;
    double centreLon;  // projection centre (the central meridian for UTM)
    double a;          // semi-major axis for UTM, 0 otherwise
  } cases[] = {
      {"", 0, "Cylinder", "WGS 84", 0, 0},
      {"proj=UTM zone=54", 0, "Cylinder", "WGS 84", 0, 0},  // the word is case-sensitive
      {"proj=utm zone=54 sys=Tokyo", 1, "Utm", "Tokyo", 141, 6377397.155},
      {"proj=utm zone=53 sys=\"WGS 84\"", 1, "Utm", "WGS 84", 135, 6378137.0},
      {"proj=utm pC_lo=139.7 pC_la=35.6", 1, "Utm", "WGS 84", 141,
       6378137.0},  // zone of the centre
      {"proj=lambert pC_lo=135 pC_la=35", 2, "Lambert", "WGS 84", 135, 0},
      {"proj=QUICK pC_lo=10.5 pC_la=-3", 0, "Cylinder", "WGS 84", 10.5, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QZ_GeoProj> p(QZ_GeoProj::CreateFromText(c.text));
    SCOPED_TRACE(c.text);
    EXPECT_EQ(p->Kind(), c.kind);
    EXPECT_EQ(p->Name(), c.name);
    EXPECT_EQ(p->Datum(), c.datum);
    EXPECT_NEAR(p->CentreLon(), c.centreLon, 1e-5);
    if (c.a > 0) {
      EXPECT_DOUBLE_EQ(static_cast<QZ_GeoProj_UTM*>(p.get())->SemiMajor(), c.a);
    }
  }
}

TEST(GeoProj, UtmZoneRulesAndFalseEasting) {
  struct Case {
    int zone;
    double meridian;
  } cases[] = {{-2, 141}, {54, 141}, {-1, 139.7}, {1, -177}, {0, -183}};
  for (const Case& c : cases) {
    QZ_GeoProj_UTM p(139.7, 35.0, c.zone);
    EXPECT_NEAR(p.CentreLon(), c.meridian, 1e-9) << c.zone;
  }
  QZ_GeoProj_UTM p(141, 0, 54);
  double out[2];
  p.ForwardF(141, 0, out);
  EXPECT_NEAR(out[0], 500, 1e-9);
  EXPECT_NEAR(out[1], 0, 1e-9);
}

TEST(GeoProj, UtmAgreesWithProjTransverseMercator) {
  // Same ellipsoid (including the shortened flattening) on both sides; the
  // false easting is our own, so differences between points are compared.
  struct Case {
    const char* datum;
    const char* ellipsoid;
    double lon0, lat0;
  } cases[] = {
      {"WGS 84", "+a=6378137 +rf=298.257223", 141, 38},
      {"Tokyo", "+a=6377397.155 +rf=299.152813", 141, 35},
      {"WGS 84", "+a=6378137 +rf=298.257223", 141, -33},  // southern hemisphere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datum);
    QZ_GeoProj_UTM ours(c.lon0, c.lat0, 54, c.datum);
    ProjStep ref(std::string("+proj=tmerc +lon_0=") + std::to_string(SameAngle(141)) +
                 " +lat_0=0 +k=0.9996 +x_0=0 +y_0=0 " + c.ellipsoid);
    ASSERT_TRUE(ref.ok());
    // Within 2.5 degrees of the central meridian the truncated series and
    // PROJ agree to a few millimetres.
    EXPECT_LT(WorstDifference(ours, ref, c.lon0, c.lat0, 2.5, c.lon0 + 0.3, c.lat0 + 0.2), 0.01);
    // Absolute values too, once our 500 m false easting is taken away; the
    // shorter series leave a few centimetres, far below the metre that
    // single-precision positions carry.
    double o[2], r[2];
    ours.ForwardF(142.5f, float(c.lat0), o);
    ref.Forward(SameAngle(142.5f), SameAngle(float(c.lat0)), r);
    EXPECT_NEAR(o[0] - 500, r[0], 0.05);
    EXPECT_NEAR(o[1], r[1], 0.05);
  }
}

TEST(GeoProj, LambertAgreesWithProjOnTheSphere) {
  QZ_GeoProj_LambertAEA ours(135, 35);
  ProjStep ref("+proj=laea +R=6367445 +lon_0=" + std::to_string(SameAngle(135)) +
               " +lat_0=" + std::to_string(SameAngle(35)));
  ASSERT_TRUE(ref.ok());
  EXPECT_LT(WorstDifference(ours, ref, 135, 35, 8, 136, 36), 0.05);
  double out[2];
  ours.ForwardF(135, 35, out);  // the centre itself
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

TEST(GeoProj, RoundTripsWithinSinglePrecision) {
  QZ_GeoProj plain(135, 35);
  QZ_GeoProj_LambertAEA lambert(135, 35);
  QZ_GeoProj_UTM utm(135, 35, 53);
  QZ_GeoProj_UTM utmSouth(135, -35, 53);
  const QZ_GeoProj* all[] = {&plain, &lambert, &utm, &utmSouth};
  for (const QZ_GeoProj* p : all) {
    const double lat0 = p == &utmSouth ? -35 : 35;
    for (double dlon = -2.5; dlon <= 2.5; dlon += 1.25)
      for (double dlat = -2.5; dlat <= 2.5; dlat += 1.25) {
        const float lon = float(135 + dlon), lat = float(lat0 + dlat);
        double xy[2], back[2];
        p->ForwardF(lon, lat, xy);
        p->InverseF(float(xy[0]), float(xy[1]), back);
        // Projected values pass through floats (0.25-0.5 m at 4000 km).
        EXPECT_NEAR(back[0], lon, 2e-5) << p->Name() << " " << lon << " " << lat;
        EXPECT_NEAR(back[1], lat, 2e-5) << p->Name() << " " << lon << " " << lat;
      }
  }
}

TEST(GeoProj, OutOfRangeInputsStayBoundedAndFinite) {
  // Zone 1 put at 140 degrees east is 317 degrees from its meridian: the
  // inverse series diverge, and the bounded loop still returns.
  QZ_GeoProj_UTM far(140, 35, 1);
  double xy[2], back[2];
  far.ForwardF(140, 35, xy);
  far.InverseF(float(xy[0]), float(xy[1]), back);
  SUCCEED();
  // Lambert: a point 100 degrees east comes back within 90 degrees; the
  // antipode and points beyond the rim give finite values.
  QZ_GeoProj_LambertAEA l(0, 0);
  l.ForwardF(100, 10, xy);
  l.InverseF(float(xy[0]), float(xy[1]), back);
  EXPECT_LE(std::fabs(back[0]), 90.0 + 1e-9);
  l.ForwardF(180, 0, xy);
  EXPECT_TRUE(std::isfinite(xy[0]) && std::isfinite(xy[1]));
  l.InverseF(3e7f, 3e7f, back);
  EXPECT_TRUE(std::isfinite(back[0]) && std::isfinite(back[1]));
}

TEST(GeoProj, RegionBoxEdgesAndMapBox) {
  QZ_GeoProj_UTM utm(0, 0, 54);
  utm.SetRegion(139, 142, 34, 37, -10, 0);
  const float* r = utm.GetRegionF();
  double xy[2];
  // The box is sampled along the edges: the west edge is widest at the south.
  EXPECT_EQ(utm.ToMapXY(139.01, 36, xy), 1);
  EXPECT_EQ(utm.ToMapXY(138.9, 36, xy), 0);
  EXPECT_EQ(utm.InRegion(142, 37), 1);
  EXPECT_EQ(utm.InRegion(142.001, 37), 0);
  EXPECT_EQ(utm.InRegion(142, 37.001), 0);
  // The map corner: the smallest x along the west edge (at its south end)
  // and the largest y along the north edge (at its end furthest from the
  // central meridian, as parallels bend towards the pole).
  utm.ToMapXYOffset(139, 34, xy);
  EXPECT_NEAR(xy[0], 0, 1.0);
  utm.ToMapXYOffset(139, 37, xy);
  EXPECT_NEAR(xy[1], 0, 1.0);
  // 3 degrees of longitude at 34 N are about 277 km.
  EXPECT_NEAR(r[QZ_GeoProj::kWidth], 277e3, 2e3);

  QZ_GeoProj plain(135, 35);
  plain.SetRegion(134, 136, 34, 36, 0, 0);
  const float* pr = plain.GetRegionF();
  // A point exactly on the box edge is inside.
  EXPECT_EQ(plain.ToMapXY(134, 35, xy), 1);
  EXPECT_EQ(plain.ToMapXY(136, 36, xy), 1);
  QZ_GeoProj again(135, 35);
  again.SetMapBox(pr[QZ_GeoProj::kXmin], pr[QZ_GeoProj::kXmax], pr[QZ_GeoProj::kYmin],
                  pr[QZ_GeoProj::kYmax], 0, 0);
  const float* ar = again.GetRegionF();
  for (int i : {QZ_GeoProj::kEast, QZ_GeoProj::kWest, QZ_GeoProj::kNorth, QZ_GeoProj::kSouth})
    EXPECT_NEAR(ar[i], pr[i], 2e-5) << i;
  // A region without width is set up without hanging.
  plain.SetRegion(135, 135, 34, 36, 0, 0);
  EXPECT_EQ(plain.GetRegionF()[QZ_GeoProj::kWidth], 0.0f);
}

TEST(GeoProj, CloneKeepsKindAndRegion) {
  std::unique_ptr<QZ_GeoProj> p(QZ_GeoProj::CreateFromText("proj=utm zone=54"));
  p->SetRegion(140, 142, 35, 36, 0, 1);
  p->GetPolygon().push_back(QZ_Vector2D(140.5, 35.5));
  std::unique_ptr<QZ_GeoProj> c(p->Clone());
  EXPECT_EQ(c->Kind(), 1);
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(c->GetRegionF()[i], p->GetRegionF()[i]) << i;
  EXPECT_TRUE(c->GetPolygon().empty());  // only the plain projection copies it
  QZ_GeoProj plain(0, 0);
  plain.SetRegion(1, 2, 1, 2, 0, 0);
  plain.GetPolygon().push_back(QZ_Vector2D(1.5, 1.5));
  std::unique_ptr<QZ_GeoProj> pc(plain.Clone());
  EXPECT_EQ(pc->GetPolygon().size(), 1u);
}

TEST(GeoProj, ScaleBarHasFourAlternatingBoxes) {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  QImage image(500, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    // 10 logical units per pixel.
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(5000, 600);
    dc.SetViewportExt(500, 60);
    QZ_GeoProj p(0, 0);
    p.DrawScaleBar(dc, 0, 0, 0.1);  // 1000 units are 10 km
    dc.Close();
  }
  // Box centres at 50, 150, 250, 350 px, 7 px down: white, black, white, black.
  const bool black[4] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qGray(image.pixel(50 + 100 * i, 7)) < 100, black[i]) << i;
}
