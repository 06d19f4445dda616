/*
 * Converts longitude and latitude in degrees to plane map coordinates and back, under a plain
 * linear, a Lambert equal-area or a UTM projection, and draws a map scale bar. The base class
 * holds the shared state: a projection centre, a map centre whose projected position is the map
 * origin, and a record with the geographic limits and the projected box. Conversions pass through
 * virtual forward and inverse methods, and the base class then shifts the result by the origin or
 * the corner. SetRegion derives origin, corner and box from the limits, so box tests and corner
 * offsets depend on it having run.
 */
#include "maplayers/GeoProj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/TextReader.h"
#include "core/Vector.h"
#include "platform/CLocale.h"
#include "platform/DC.h"

namespace {

// Edge sampling never takes more than this many steps, whatever the shape of
// the region (a region a metre wide and ten degrees tall would otherwise take
// millions).
constexpr double kMaxEdgeSamples = 20000.0;

// Turns a wanted sampling step into one that is sure to advance a loop. A zero, negative or NaN
// step becomes the whole span, or 1 if the span is not positive either. A step that is too fine is
// widened: a span of 10 with a step of 0.0001 would need 100000 samples and gets 0.0005 instead.
double EdgeStep(double step, double span) {
  if (!(step > 0) || !std::isfinite(step)) return span > 0 ? span : 1.0;
  if (span / step > kMaxEdgeSamples) return span / kMaxEdgeSamples;
  return step;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain projection.

QZ_GeoProj::QZ_GeoProj(double lon, double lat, const std::string& datum)
    : pcLon_(lon), pcLat_(lat), mapLon_(lon), mapLat_(lat), datum_(datum) {
  // ForwardF writes two doubles, which land in pcX_ and in pcY_ declared right after it, so the
  // pair must stay adjacent and in this order; originX_ and originY_ are filled the same way.
  // Narrowing leaves a small remainder: float(116.3) is about 0.000003 too large, so pcX_ becomes
  // about 0.3 instead of 0.
  QZ_GeoProj::ForwardF(float(pcLon_), float(pcLat_), &pcX_);
  QZ_GeoProj::ForwardF(float(mapLon_), float(mapLat_), &originX_);
}

// Both the projected centre and the map origin are measured from pcLon_ and pcLat_, so both are
// recomputed when the centre moves. The corner and the box in region_ keep their values until
// SetRegion runs again.
void QZ_GeoProj::Init(const QZ_LonLat* centre) {
  if (centre) {
    pcLon_ = centre->lon;
    pcLat_ = centre->lat;
  }
  name_ = "Cylinder";
  double p[2];
  ForwardF(float(pcLon_), float(pcLat_), p);
  pcX_ = p[0];
  pcY_ = p[1];
  ForwardF(float(mapLon_), float(mapLat_), p);
  originX_ = p[0];
  originY_ = p[1];
}

// Defined here rather than in the header because copying or destroying polygon_ needs the complete
// QZ_Vector2D, which the header only declares.
QZ_GeoProj::QZ_GeoProj(const QZ_GeoProj&) = default;
QZ_GeoProj& QZ_GeoProj::operator=(const QZ_GeoProj&) = default;
QZ_GeoProj::~QZ_GeoProj() = default;

// The caller owns the copy. Its projection centre is this map's centre, which does not alter
// origin-relative coordinates because the centre cancels out in a linear projection. SetRegion
// rebuilds origin, corner and box for the new centre; the public drawing switches start at their
// defaults.
QZ_GeoProj* QZ_GeoProj::Clone() const {
  auto* p = new QZ_GeoProj(mapLon_, mapLat_, datum_);
  p->SetRegion(region_[kWest], region_[kEast], region_[kSouth], region_[kNorth], region_[kZmin],
               region_[kZmax]);
  p->polygon_ = polygon_;
  return p;
}

// Linear in both axes with no cosine of the latitude, so one degree of longitude is 100000 units
// at the equator and at 60 degrees alike.
void QZ_GeoProj::ForwardF(float lon, float lat, double out[2]) const {
  out[0] = (double(lon) - pcLon_) * 100000.0;
  out[1] = (double(lat) - pcLat_) * 100000.0;
}

void QZ_GeoProj::Forward(double lon, double lat, double out[2]) const {
  ForwardF(float(lon), float(lat), out);
}

void QZ_GeoProj::InverseF(float x, float y, double out[2]) const {
  out[0] = double(x) * 0.00001 + pcLon_;
  out[1] = double(y) * 0.00001 + pcLat_;
}

// Stays in double precision throughout, unlike InverseF; the derived kinds override it and narrow
// to float first.
void QZ_GeoProj::Inverse(double x, double y, double out[2]) const {
  out[0] = x * 0.00001 + pcLon_;
  out[1] = y * 0.00001 + pcLat_;
}

QZ_GeoProj* QZ_GeoProj::CreateFromText(const char* text) {
  if (!text) text = "";
  const std::string proj = GetKeyWord(text, "proj=", "QUICK");
  const std::string datum = GetKeyWord(text, "sys=", "WGS 84");
  // Without a zone the projection takes the zone of its centre: the old
  // default (zone 0, central meridian -183 degrees) put every map of a UTM
  // project far outside the zone where the series hold.
  int zone = GetKeyInt(text, "zone=", 0);
  // Only 0 is replaced: an explicit -1, which makes pC_lo itself the central meridian, passes
  // through unchanged.
  if (zone == 0) zone = -2;
  const float lon = GetKeyFloat(text, "pC_lo=", 0.0f);
  const float lat = GetKeyFloat(text, "pC_la=", 0.0f);
  // These are case-sensitive substring searches. A value that holds neither word, the default
  // QUICK included, ends in the plain projection.
  if (proj.find("utm") != std::string::npos) return new QZ_GeoProj_UTM(lon, lat, zone, datum);
  if (proj.find("lambert") != std::string::npos) return new QZ_GeoProj_LambertAEA(lon, lat, datum);
  return new QZ_GeoProj(lon, lat, datum);
}

// Moves the map origin only. The projection centre stays, and the box in region_ is not
// recomputed, so its numbers still refer to the previous origin until SetRegion is called.
void QZ_GeoProj::SetCentre(double lon, double lat) {
  mapLon_ = lon;
  mapLat_ = lat;
  ForwardF(float(lon), float(lat), &originX_);
}

void QZ_GeoProj::SetRegion(double west, double east, double south, double north, double zmin,
                           double zmax) {
  region_[kEast] = float(east);
  region_[kWest] = float(west);
  region_[kNorth] = float(north);
  region_[kSouth] = float(south);
  // Read back from the float record, so these doubles carry the same rounded limits that InRegionF
  // compares against.
  west_ = region_[kWest];
  east_ = region_[kEast];
  north_ = region_[kNorth];
  south_ = region_[kSouth];

  mapLon_ = (west + east) / 2;
  mapLat_ = (south + north) / 2;
  // The origin must be in place before MapExtent runs below, since that method measures relative
  // to it.
  ForwardF(float(mapLon_), float(mapLat_), &originX_);

  double p[2];
  cornerX_ = 1e10;
  const double latStep = EdgeStep((north - south) / 10, north - south);
  // The corner is kept in absolute projected coordinates: the smallest x along the west edge and
  // the largest y along the north edge. Edges are sampled because a curved projection can put the
  // extreme between two corners. The comparison with the start value lets a region of no height
  // still be sampled once, and the break then ends the loop.
  for (double la = south; la < north || la == south; la += latStep) {
    Forward(west, la, p);
    if (p[0] < cornerX_) cornerX_ = p[0];
    if (!(la < north)) break;
  }
  cornerY_ = -1e10;
  const double lonStep = EdgeStep((east - west) / 10, east - west);
  for (double lo = west; lo < east || lo == west; lo += lonStep) {
    Forward(lo, north, p);
    if (p[1] > cornerY_) cornerY_ = p[1];
    if (!(lo < east)) break;
  }
  ForwardF(float(mapLon_), float(mapLat_), &originX_);

  double w, h, x0, y0;
  // The stored box is relative to the origin. In the plain projection, longitudes 110 to 120 and
  // latitudes 30 to 40 put the origin at (115, 35), so both x and y run from -500000 to 500000.
  MapExtent(west, east, south, north, &w, &h, &x0, &y0);
  region_[kWidth] = float(w);
  region_[kHeight] = float(h);
  region_[kXmin] = float(x0);
  region_[kXmax] = float(x0 + w);
  region_[kYmin] = float(y0);
  region_[kYmax] = float(y0 + h);
  region_[kZmin] = float(zmin);
  region_[kZmax] = float(zmax);
}

// The box given here is relative to the current origin and serves to find the geographic limits;
// SetRegion then moves the origin to their middle and stores a new box. With a plain projection
// centred on (0, 0), x from 0 to 200000 and y from 0 to 100000 become longitudes 0 to 2 and
// latitudes 0 to 1, and the stored box ends as -100000 to 100000 by -50000 to 50000.
void QZ_GeoProj::SetMapBox(double xmin, double xmax, double ymin, double ymax, double zmin,
                           double zmax) {
  region_[kXmin] = float(xmin);
  region_[kXmax] = float(xmax);
  region_[kYmin] = float(ymin);
  region_[kYmax] = float(ymax);
  double nw[2], se[2];
  ToLoLaF(float(xmin), float(ymax), nw);
  ToLoLaF(float(xmax), float(ymin), se);
  SetRegion(nw[0], se[0], se[1], nw[1], zmin, zmax);
}

// Looks for the smallest x on the west edge, the largest x on the east edge, and the y limits on
// the north and south edges. A region 10 degrees wide is sampled every 0.05 degrees.
void QZ_GeoProj::MapExtent(double west, double east, double south, double north, double* width,
                           double* height, double* x0, double* y0) const {
  // One step for both directions, as the region set-up always had it; a
  // region without width samples each edge once.
  const double step = (east - west) * 0.005;
  const double latStep = EdgeStep(step, north - south);
  const double lonStep = EdgeStep(step, east - west);
  double p[2];
  double xmin = 1e10, xmax = -1e10, ymin = 1e10, ymax = -1e10;
  for (double la = north; la > south || la == north; la -= latStep) {
    // The inside-the-box result is ignored, because SetRegion calls this before the new box is
    // known.
    ToMapXY(west, la, p);
    if (p[0] < xmin) xmin = p[0];
    ToMapXY(east, la, p);
    if (p[0] > xmax) xmax = p[0];
    if (!(la > south)) break;
  }
  for (double lo = west; lo < east || lo == west; lo += lonStep) {
    ToMapXY(lo, north, p);
    if (p[1] > ymax) ymax = p[1];
    ToMapXY(lo, south, p);
    if (p[1] < ymin) ymin = p[1];
    if (!(lo < east)) break;
  }
  *x0 = xmin;
  *y0 = ymin;
  *width = xmax - xmin;
  *height = ymax - ymin;
}

// The coordinates are written whether or not the point is inside. Box edges count as inside, and a
// NaN coordinate fails the comparisons and gives 0.
int QZ_GeoProj::ToMapXYF(float lon, float lat, double out[2]) const {
  ForwardF(lon, lat, out);
  out[0] -= originX_;
  out[1] -= originY_;
  return (region_[kXmin] <= out[0] && out[0] <= region_[kXmax] && region_[kYmin] <= out[1] &&
          out[1] <= region_[kYmax])
             ? 1
             : 0;
}

int QZ_GeoProj::ToMapXY(double lon, double lat, double out[2]) const {
  return ToMapXYF(float(lon), float(lat), out);
}

// Measured from the upper left corner with y still growing northwards, so points south of the
// corner get a negative y.
void QZ_GeoProj::ToMapXYOffsetF(float lon, float lat, double out[2]) const {
  ForwardF(lon, lat, out);
  out[0] -= cornerX_;
  out[1] -= cornerY_;
}

void QZ_GeoProj::ToMapXYOffset(double lon, double lat, double out[2]) const {
  ToMapXYOffsetF(float(lon), float(lat), out);
}

void QZ_GeoProj::ToLoLa(double x, double y, double out[2]) const {
  Inverse(x + originX_, y + originY_, out);
}

// The origin is added in double precision and only the sum is narrowed, which is the absolute
// coordinate InverseF expects.
void QZ_GeoProj::ToLoLaF(float x, float y, double out[2]) const {
  InverseF(float(x + originX_), float(y + originY_), out);
}

void QZ_GeoProj::ToLoLaOffsetF(float x, float y, double out[2]) const {
  InverseF(float(x + cornerX_), float(y + cornerY_), out);
}

// Limits are inclusive and longitudes are not wrapped: a region from 170 to 190 does not contain
// -175, although that is the same meridian as 185.
int QZ_GeoProj::InRegionF(float lon, float lat) const {
  return (region_[kWest] <= lon && lon <= region_[kEast] && region_[kSouth] <= lat &&
          lat <= region_[kNorth])
             ? 1
             : 0;
}

int QZ_GeoProj::InRegion(double lon, double lat) const { return InRegionF(float(lon), float(lat)); }

void QZ_GeoProj::GetExtentKm(double out[2]) const {
  out[0] = region_[kWidth] * 0.001;
  out[1] = region_[kHeight] * 0.001;
}

// Labels come first, together with the first and third boxes; the second and fourth are then drawn
// with a black brush, which makes the bar alternate.
void QZ_GeoProj::DrawScaleBar(platform::DC& dc, int x, int y, double scale, int segment) const {
  using namespace platform;
  const int seg = std::max(1, segment);
  PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(0, 0, 0)));
  const int oldBk = dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
  char label[64];
  for (int i = 0; i <= 4; i += 2) {
    // With segment 1000 the last label stands for 4000 drawing units. At scale 0.1 that is 4 / 0.1
    // = 40, printed as 40km; at scale 1 it is 4 * 1000 / 1 = 4000, printed as 4000m. The added
    // 0.001 keeps a quotient such as 39.9999999 from being floored to 39.
    const double units = i * seg / 1000.0;  // in 1000 drawing units
    if (scale > 0.999) {
      const int v = int(std::floor(units * 1000 / scale + 0.001));
      platform::SPrintC(label, sizeof label, i == 4 ? "%-dm" : "%-d", v);
    } else {
      const int v = int(std::floor(units / scale + 0.001));
      platform::SPrintC(label, sizeof label, i == 4 ? "%-dkm" : "%-d", v);
    }
    dc.TextOut(x + seg * i, y + 200, label);
    if (i < 4) dc.Rectangle(x + seg * i, y, x + seg * i + seg, y + 150);
  }
  {
    BrushSelect black(dc, Brush(RGB(0, 0, 0)));
    dc.Rectangle(x + seg, y, x + 2 * seg, y + 150);
    dc.Rectangle(x + 3 * seg, y, x + 4 * seg, y + 150);
  }
  dc.SetBkMode(oldBk);
}

// ---------------------------------------------------------------------------
// Lambert azimuthal equal-area on a sphere.

QZ_GeoProj_LambertAEA::QZ_GeoProj_LambertAEA(double lon, double lat, const std::string& datum)
    : QZ_GeoProj(lon, lat, datum) {
  name_ = "Lambert";
  kind_ = 2;
  // Must be set before the calls below, because ForwardF reads both values. Within this
  // constructor the virtual call reaches the Lambert version, whereas the base constructor used
  // the plain one.
  sinLat0_ = std::sin(lat * kDeg2Rad);
  cosLat0_ = std::cos(lat * kDeg2Rad);
  // The origin is recomputed too, so that map coordinates of this kind are
  // metres from the centre (the plain step above gave degree units).
  ForwardF(float(pcLon_), float(pcLat_), &pcX_);
  ForwardF(float(mapLon_), float(mapLat_), &originX_);
}

void QZ_GeoProj_LambertAEA::Init(const QZ_LonLat* centre) {
  if (centre) {
    pcLon_ = centre->lon;
    pcLat_ = centre->lat;
  }
  // Kept in step with pcLat_, since the forward and inverse formulas both use these cached values
  // in place of the latitude.
  sinLat0_ = std::sin(pcLat_ * kDeg2Rad);
  cosLat0_ = std::cos(pcLat_ * kDeg2Rad);
  ForwardF(float(pcLon_), float(pcLat_), &pcX_);
}

QZ_GeoProj* QZ_GeoProj_LambertAEA::Clone() const {
  auto* p = new QZ_GeoProj_LambertAEA(mapLon_, mapLat_, datum_);
  p->SetRegion(region_[kWest], region_[kEast], region_[kSouth], region_[kNorth], region_[kZmin],
               region_[kZmax]);
  return p;
}

void QZ_GeoProj_LambertAEA::ForwardF(float lon, float lat, double out[2]) const {
  if (std::fabs(lat - pcLat_) < 1e-6 && std::fabs(lon - pcLon_) < 1e-6) {
    out[0] = out[1] = 0;
    return;
  }
  const double phi = lat * kDeg2Rad;
  const double dl = (lon - pcLon_) * kDeg2Rad;
  const double sp = std::sin(phi), cp = std::cos(phi);
  // Cosine of the angular distance c from the centre. The map radius is then sqrt(2 R^2 (1 - cos
  // c)), the chord length that preserves area: 90 degrees away gives about 9005 km.
  const double cosc = sinLat0_ * sp + cosLat0_ * cp * std::cos(dl);
  const double rho = std::sqrt((1 - cosc) * k2R2);
  // At the antipode (cos c = -1) the point has no single image; it goes to
  // the rim of the map on the positive y axis instead of to infinity.
  const double sin2 = 1 - cosc * cosc;
  if (!(sin2 > 0)) {
    out[0] = 0;
    out[1] = rho;
    return;
  }
  const double s = 1 / std::sqrt(sin2);
  out[0] = rho * s * cp * std::sin(dl);
  // For a centre off the poles, the quotient equals cosLat0_ * sp - sinLat0_ * cp * cos(dl), the
  // usual northward component, without another cosine.
  out[1] = rho * s * (sp - cosc * sinLat0_) / cosLat0_;
}

void QZ_GeoProj_LambertAEA::InverseF(float x, float y, double out[2]) const {
  const double rho2 = double(x) * x + double(y) * y;
  double cosc = 1 - rho2 * 0.5 / kR2;
  // Beyond the rim (rho > 2R) the formulas have no value: clamp to the rim.
  if (cosc < -1) cosc = -1;
  // The floor avoids 0/0 at the centre. There sinc is 0, so sphi reduces to sinLat0_ and u to 0,
  // and the centre itself comes back.
  const double rho = rho2 > 1e-16 ? std::sqrt(rho2) : 1e-8;
  const double sinc = std::sqrt(std::fmax(0.0, 1 - cosc * cosc));
  double sphi = cosc * sinLat0_ + y * sinc * cosLat0_ / rho;
  sphi = std::fmax(-1.0, std::fmin(1.0, sphi));
  // An arcsine written with atan2. The clamp above keeps rounding from making the square root's
  // argument negative.
  const double phi = std::atan2(sphi, std::sqrt(1 - sphi * sphi));
  const double cphi = std::cos(phi);
  double u = cphi != 0 ? sinc * (x / rho) / cphi : 0;
  u = std::fmax(-1.0, std::fmin(1.0, u));
  // As an arcsine, dl stays within 90 degrees either side of the centre.
  const double dl = std::atan2(u, std::sqrt(1 - u * u));
  out[0] = dl * kRad2Deg + pcLon_;
  out[1] = phi * kRad2Deg;
}

void QZ_GeoProj_LambertAEA::Inverse(double x, double y, double out[2]) const {
  InverseF(float(x), float(y), out);
}

// ---------------------------------------------------------------------------
// UTM.

double QZ_GeoProj_UTM::CentralMeridian(double lon, int zone) {
  // Longitude 116.3 gives 6 * 49 - 177 = 117, the same as zone 50 below. A longitude on a boundary
  // belongs to the zone east of it: 114 also gives 117.
  if (zone == -2) return 6 * std::floor((lon + 180) / 6) - 177;
  if (zone == -1) return lon;
  return 6.0 * zone - 183;
}

QZ_GeoProj_UTM::QZ_GeoProj_UTM(double lon, double lat, int zone, const std::string& datum)
    : QZ_GeoProj(lon, lat, datum), zone_(zone) {
  name_ = "Utm";
  kind_ = 1;
  pcLon_ = CentralMeridian(lon, zone);
  pcLat_ = 0;
  // Needed before any forward call, because Series works from the coefficients computed here. The
  // central meridian on the equator then projects to about (500, 0).
  SetEllipsoid();
  Forward(pcLon_, 0, &pcX_);
  mapLon_ = lon;
  mapLat_ = lat;
  ForwardF(float(lon), float(lat), &originX_);
}

// A datum name containing Tokyo selects the Bessel figure; any other name gets WGS 84.
void QZ_GeoProj_UTM::SetEllipsoid() {
  if (datum_.find("Tokyo") != std::string::npos) {
    a_ = 6377397.155;
    f_ = 1 / 299.152813;
  } else {
    a_ = 6378137.0;
    f_ = 1 / 298.257223;
  }
  k0_ = 0.9996;
  e2_ = 2 * f_ - f_ * f_;
  ep2_ = e2_ / (1 - e2_);
  e4_ = e2_ * e2_;
  e6_ = e4_ * e2_;
  e8_ = e6_ * e2_;
  const double m = a_ * (1 - e2_);
  // Coefficients of the meridian arc length series. A_ is the mean arc length per radian, about
  // 6367449 m for WGS 84, and the inverse uses it to turn a northing into a first latitude.
  A_ = m * (1 + 3.0 / 4 * e2_ + 45.0 / 64 * e4_ + 175.0 / 256 * e6_ + 11025.0 / 16384 * e8_);
  B_ = m * (3.0 / 4 * e2_ + 15.0 / 16 * e4_ + 525.0 / 512 * e6_ + 2205.0 / 2048 * e8_);
  C_ = m * (15.0 / 64 * e4_ + 105.0 / 256 * e6_ + 2205.0 / 4096 * e8_);
  D_ = m * (35.0 / 512 * e6_ + 315.0 / 2048 * e8_);
  E_ = m * (315.0 / 16384 * e8_);
}

void QZ_GeoProj_UTM::Init(const QZ_LonLat* centre) {
  if (centre) {
    // A given centre selects its own 6-degree zone, whatever zone_ holds. The latitude affects
    // only pcY_, as northings count from the equator.
    pcLon_ = CentralMeridian(centre->lon, -2);
    pcLat_ = centre->lat;
  }
  Forward(pcLon_, pcLat_, &pcX_);
}

QZ_GeoProj* QZ_GeoProj_UTM::Clone() const {
  // Passing the central meridian preserves it for zones -2 and -1: with -2, 117 maps back to 117.
  // SetRegion sets the map centre afterwards.
  auto* p = new QZ_GeoProj_UTM(pcLon_, pcLat_, zone_, datum_);
  p->SetRegion(region_[kWest], region_[kEast], region_[kSouth], region_[kNorth], region_[kZmin],
               region_[kZmax]);
  return p;
}

// Radius of curvature in the prime vertical: a_ at the equator, growing to a_ / (1 - f_) at the
// poles.
double QZ_GeoProj_UTM::ArcN(double phi) const {
  const double c = std::cos(phi);
  return (a_ / (1 - f_)) / std::sqrt(1 + ep2_ * c * c);
}

// Expands in powers of l, the longitude difference from the central meridian, so accuracy falls as
// l grows. M is the arc from the equator to phi; even powers of l add to the northing and odd
// powers make the easting.
void QZ_GeoProj_UTM::Series(double phi, double l, double* easting, double* northing) const {
  const double s = std::sin(phi), c = std::cos(phi);
  // sin 2k phi from the double-angle recurrences: one sine and one cosine in
  // place of five sines.
  const double s2 = 2 * s * c, c2 = c * c - s * s;
  const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
  const double s6 = s4 * c2 + c4 * s2;
  const double s8 = 2 * s4 * c4;
  const double M = A_ * phi - B_ / 2 * s2 + C_ / 4 * s4 - D_ / 6 * s6 + E_ / 8 * s8;
  const double c2p = c * c;
  // At a pole the tangent has no value, but its terms are multiplied by powers of the cosine, so 0
  // does no harm.
  const double t2 = c2p != 0 ? s * s / c2p : 0;
  const double eta2 = ep2_ * c2p;
  const double N = (a_ / (1 - f_)) / std::sqrt(1 + eta2);
  const double l2 = l * l;
  const double c3 = c2p * c, c5 = c3 * c2p;
  *northing = M + N / 2 * s * c * l2 +
              N / 24 * s * c3 * (5 - t2 + 9 * eta2 + 4 * eta2 * eta2) * l2 * l2 +
              N / 720 * s * c5 * (61 - 58 * t2 + t2 * t2) * l2 * l2 * l2;
  *easting = N * c * l + N / 6 * c3 * (1 - t2 + eta2) * l2 * l +
             N / 120 * c5 * (5 - 18 * t2 + t2 * t2) * l2 * l2 * l;
}

// Three degrees east of the central meridian on the equator, the series gives about 334112 m;
// scaled by 0.9996 and shifted by 500, out[0] is about 334479.
void QZ_GeoProj_UTM::ForwardF(float lon, float lat, double out[2]) const {
  const double phi = lat * kDeg2Rad;
  const double l = (lon - pcLon_) * kDeg2Rad;
  double e, n;
  Series(phi, l, &e, &n);
  // The false easting is 500 m, not 500 km; map coordinates subtract the
  // map origin, so it cancels in every map.
  out[0] = k0_ * e + 500;
  out[1] = k0_ * n;
}

void QZ_GeoProj_UTM::Forward(double lon, double lat, double out[2]) const {
  ForwardF(float(lon), float(lat), out);
}

void QZ_GeoProj_UTM::InverseF(float x, float y, double out[2]) const {
  const double xp = float((x - 500.0) / k0_);
  const double yp = float(y / k0_);
  // First guess: treat the northing as pure meridian arc and the easting as the linear term of the
  // series. Each pass below projects the guess forward and corrects it by the remaining error.
  double phi = yp / A_;
  double cphi = std::cos(phi);
  double l = cphi != 0 ? xp / (ArcN(phi) * cphi) : 0;
  // The series converge within a few steps near the central meridian; far
  // from it (or for a point no ellipse holds) they may not, so the loop is
  // bounded and keeps the last estimate.
  for (int k = 0; k < kMaxInverseSteps; ++k) {
    double e, n;
    Series(phi, l, &e, &n);
    cphi = std::cos(phi);
    const double dphi = (yp - n) / A_;
    const double denom = ArcN(phi) * cphi;
    const double dl = denom != 0 ? (xp - e) / denom : 0;
    phi += dphi;
    l += dl;
    // Once a value is infinite or NaN, further passes cannot recover it.
    if (!std::isfinite(phi) || !std::isfinite(l)) break;
    // Both corrections must be small; 4.85e-9 radians of latitude is about 3 cm on the ground.
    if (std::fabs(dphi) <= 4.8481368888888886e-9 && std::fabs(dl) <= 4.8481368888888886e-9) break;
  }
  out[0] = l * kRad2Deg + pcLon_;
  out[1] = phi * kRad2Deg;
}

void QZ_GeoProj_UTM::Inverse(double x, double y, double out[2]) const {
  InverseF(float(x), float(y), out);
}
