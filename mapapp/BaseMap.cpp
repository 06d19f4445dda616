/*
 * Reads a base map from a small text description, keeps track of the part in view and draws its
 * polylines, graticule, frame and scale bar. ReadGeoMap fills the level tables, file names and
 * range in one go at its end; SetRange makes a map without data files instead. Changes of the view
 * record end in SetViewRecord, which passes the record to the view projection and renews the
 * cached size, while a second projection keeps the whole map for GetMapSize. Drawing and reading
 * of lines share one path: LoadData fills a common buffer, ParseData checks and walks it, and a
 * callback draws or collects each polyline.
 */
#include "mapapp/BaseMap.h"

#include <optional>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "core/Trim.h"
#include "core/Vector.h"
#include "mapapp/MapFile.h"
#include "maplayers/GeoProj.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {
// The columns are span, grid interval and snap step in degrees, then the scale's denominator:
// level 4 shows 10 degrees with lines and steps of 2 degrees at 1:5000000. The rows run from
// coarse to fine, and the searches for a level rely on that order. These are only defaults, since
// each map works on its own copy.
constexpr QZ_ZoomLevel kLevels[CBaseMap::kLevelCount] = {{360, 20, 20, 200000000},
                                                         {90, 10, 20, 50000000},
                                                         {40, 5, 10, 20000000},
                                                         {20, 4, 5, 10000000},
                                                         {10, 2, 2, 5000000},
                                                         {5, 1, 1, 2500000},
                                                         {2, 0.5, 0.5, 1000000},
                                                         {1, 0.25, 0.25, 500000},
                                                         {0.5, 0.125, 0.125, 250000},
                                                         {0.25, 0.083333, 0.083333, 125000},
                                                         {0.1, 0.03333, 0.03333, 50000},
                                                         {0.05, 0.016666, 0.016666, 25000},
                                                         {0.025, 0.008333, 0.008333, 10000},
                                                         {0.0125, 0.00416, 0.00416, 7500}};

// The texts of a "GEO_MAP" file and its property file are small; larger
// files are refused before they are read.
constexpr std::size_t kMaxTextBytes = 1u << 20;
constexpr double kNoCentre = 1000;

// The trailing separator is kept so that a file name can follow directly. A path without a
// separator gives an empty folder.
std::string FolderOf(const std::string& path) {
  const int k = QZ_MapFile::LastPathSeparator(path);
  return k < 0 ? std::string() : path.substr(0, std::size_t(k) + 1);
}

// The lines of a small text file; false with why when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* why) {
  QZ_TextReader reader;
  if (!reader.Open(path, platform::File::modeRead | platform::File::typeBinary)) {
    *why = "cannot be opened";
    return false;
  }
  // One byte more than the limit is asked for, so that a file that is too large shows itself:
  // 1048577 bytes read means larger than 1 MiB, whatever the true length.
  std::string text(kMaxTextBytes + 1, '\0');
  text.resize(reader.ReadBlock(text.data(), text.size()));
  if (text.size() > kMaxTextBytes) {
    *why = "is larger than 1 MiB";
    return false;
  }
  // The caller's list is touched only once the file has been read. Empty lines are kept, because
  // the readers count lines by position, but a newline at the very end adds none: "a\r\nb\n" gives
  // "a" and "b".
  lines->clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Puts a little-endian number together byte by byte, so neither the alignment of p nor the byte
// order of the machine matters. The bytes 10 27 00 00 (hexadecimal) give 10000, which is one
// degree in the data files' unit of 0.0001 degree.
std::int32_t I32(const unsigned char* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}
// The cast brings back the sign: FE FF (hexadecimal) is 65534 unsigned and becomes -2. Point
// offsets depend on this, as they lie on both sides of their sub-block's centre.
std::int16_t I16(const unsigned char* p) {
  return std::int16_t(std::uint16_t(p[0] | (std::uint16_t(p[1]) << 8)));
}

bool Finite(double v) { return std::isfinite(v); }

// Drawing units as ints, kept within what a device context can take.
int Units(double v) { return Finite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; }

}  // namespace

// Gives the built-in default of a level, not what this map uses; Row gives the values a file or
// the user may have changed.
const QZ_ZoomLevel& CBaseMap::Level(int k) { return kLevels[Clamp(k)]; }

CBaseMap::CBaseMap(const std::string& path) : QZ_Gmap(path), folder_(FolderOf(path)) {
  kind = kKindCode;
  QZ_OptionRow& r = header.rows[0];
  r.label = "Line";
  r.kind = "#.#";
  r.hint = "~1, Line width factor";
  r.value = 1.0;
  r.type = 3;
  // The map gets its own tables because ReadGeoMap replaces the rows of the levels it reads and
  // the grid setters change single entries.
  for (int k = 0; k < kLevelCount; ++k) {
    span_[k] = kLevels[k].span;
    gridLon_[k] = gridLat_[k] = kLevels[k].grid;
    snap_[k] = kLevels[k].snap;
    scales_[k] = kLevels[k].scale;
  }
  printScale_ = scales_[0];
  header.shortName = title_;
  MakeProjections((west_ + east_) / 2, (south_ + north_) / 2);
}

CBaseMap::~CBaseMap() = default;

QZ_ZoomLevel CBaseMap::Row(int k) const {
  k = Clamp(k);
  return {span_[k], gridLon_[k], snap_[k], scales_[k]};
}

// Builds two projections: proj_ follows the view record, mapProj_ keeps the whole map. The kind
// goes back to 0, so a choice made with SetProjection is lost, and the old projection's polygon
// goes with it. The view and map ranges must be set before the call, because both regions are
// taken from them.
void CBaseMap::MakeProjections(double lon, double lat) {
  proj_ = std::make_unique<QZ_GeoProj>(lon, lat, "WGS 84");
  kind_ = 0;
  SetViewRecord(vw_, ve_, vs_, vn_);
  mapProj_ = std::make_unique<QZ_GeoProj>(lon, lat, "WGS 84");
  mapProj_->SetRegion(west_, east_, south_, north_, zmin_, zmax_);
}

// The record, the projection's region and the cached size must change together; code that sets vw_
// and its companions directly has to come through here afterwards, as ReadGeoMap does by way of
// MakeProjections.
void CBaseMap::SetViewRecord(double w, double e, double s, double n) {
  vw_ = w, ve_ = e, vs_ = s, vn_ = n;
  if (proj_) proj_->SetRegion(vw_, ve_, vs_, vn_, zmin_, zmax_);
  UpdateViewSize();
}

// Returns 0 and changes nothing when the level is outside first_ to last_ or is already the
// current one.
int CBaseMap::SetZoomLevel(int level) {
  if (level < first_ || level > last_ || level == current_) return 0;
  const double lon = (vw_ + ve_) / 2, lat = (vs_ + vn_) / 2;
  current_ = level;
  scale_ = scales_[level];
  // Centred on the old view's middle, snapped up to the level's step; where
  // that reaches beyond the map's east or south while the map has room on
  // the other side, the corner goes back by whole steps so that the record
  // keeps the level's span (a level covering the map shows all of it).
  const double s = snap_[current_], span = span_[current_];
  // With a span of 10 and a step of 2, a middle at longitude 3.3 snaps up to 4 and puts the west
  // edge at -1. The 1e-9 keeps a middle that already lies on a step from being pushed to the next
  // one by rounding.
  double w = std::ceil(lon / s - 1e-9) * s - span / 2;
  double n = std::ceil(lat / s - 1e-9) * s + span / 2;
  // Example with span 10, step 2 and the map's east at 20: a middle of 16.2 gives a west edge of
  // 13, which would reach 23, so the edge goes back to 10. If the span is wider than the map, this
  // lands west of the map and PlaceViewCorner cuts it there.
  if (w + span > east_) w = std::floor((east_ - span) / s + 1e-9) * s;
  if (n - span < south_) n = std::ceil((south_ + span) / s - 1e-9) * s;
  PlaceViewCorner(w, n);
  return 1;
}

// Changes only the drawing scale and the size that follows from it; level and view record stay.
// Values up to 1 and non-finite ones are ignored, while those between 1 and 10 are raised to 10.
void CBaseMap::SetScaleKeepingLevel(double scale) {
  if (!(std::isfinite(scale) && scale > 1)) return;
  scale_ = std::clamp(scale, 10.0, 1e12);
  UpdateViewSize();
}

// Only the current level's interval changes; the other levels keep theirs, so the setting seems to
// vanish on a zoom and returns with the level.
void CBaseMap::SetGridIntervalLon(double v) {
  if (Finite(v) && v > 0) gridLon_[current_] = v;
}
void CBaseMap::SetGridIntervalLat(double v) {
  if (Finite(v) && v > 0) gridLat_[current_] = v;
}

void CBaseMap::SetRange(double west, double east, double south, double north, double zmin,
                        double zmax, int levels, int ignored, int startLevel) {
  (void)ignored;
  // Bounds given in the wrong order are exchanged. Equal bounds pass through the exchange
  // unchanged and are then widened by one degree, so that the range has a width to divide by.
  if (!(west < east)) std::swap(west, east);
  if (!(south < north)) std::swap(south, north);
  if (west == east) east = west + 1;
  if (south == north) north = south + 1;
  title_ = header.shortName = "Empty Map";
  west_ = west;
  east_ = east;
  south_ = std::max(-90.0, south);
  north_ = std::min(90.0, north);
  zmin_ = zmin;
  zmax_ = zmax;
  levels_ = std::clamp(levels, 0, 14);
  // The start level counts from first_, not from level 0, and -1 means that none was asked for.
  startLevel_ = std::clamp(startLevel, -1, std::max(-1, levels_ - 1));
  // The finest level whose span covers the range is the first.
  first_ = 0;
  // The search begins at the finest level and stops at the first span that covers both directions.
  // With the default table a range of 30 by 15 degrees gives level 2 (span 40), as level 3 spans
  // only 20. If no span is wide enough, level 0 stays.
  for (int k = kLevelCount - 1; k >= 0; --k)
    if (span_[k] >= east_ - west_ && span_[k] >= north_ - south_) {
      first_ = k;
      break;
    }
  // From first level 2, three levels end at level 4. A count of 0 asks for as many as the table
  // holds, limited by its last row.
  last_ = std::min(kLevelCount - 1, first_ + (levels_ > 0 ? levels_ : kLevelCount - 1) - 1);
  // Without a start level the middle one is taken, then moved to coarser levels while its span is
  // under one degree. With the default table, levels 5 to 13 give 9 (0.25 degree), which goes back
  // to 7 (1 degree).
  current_ = startLevel_ >= 0 ? std::min(first_ + startLevel_, last_) : (first_ + last_) / 2;
  while (span_[current_] < 1 && current_ > first_) --current_;
  // Setting the counts to 0 is enough to drop the old data files: FileName gives an empty name for
  // a slot at or beyond its level's count, so old entries in names_ cannot be reached through it.
  for (int k = 0; k < kLevelCount; ++k) counts_[k] = 0;
  classes_.clear();
  redraw_ = 1;
  printScale_ = scales_[first_];
  // The map view draws the whole map: the view record is the map record.
  if (proj_) proj_->SetRegion(west_, east_, south_, north_, zmin_, zmax_);
  SetViewRecord(west_, east_, south_, north_);
  mapProj_ = std::make_unique<QZ_GeoProj>((west_ + east_) / 2, (south_ + north_) / 2, "WGS 84");
  mapProj_->SetRegion(west_, east_, south_, north_, zmin_, zmax_);
}

// Kind 1 is UTM, 2 is Lambert, and any other value gives the plain projection and is stored as 0.
// Only the view projection is replaced; mapProj_ and with it the size from GetMapSize stay as they
// are.
void CBaseMap::SetProjection(int projKind, double lon, double lat) {
  // The user's polygon (geographic vertices) belongs to the map, not to one
  // projection: a rebuilt projection keeps it.
  std::vector<QZ_Vector2D> polygon;
  // The polygon has to be moved out here, because the assignments below destroy the projection
  // that holds it.
  if (proj_) polygon = std::move(proj_->GetPolygon());
  if (projKind == 2)
    proj_ = std::make_unique<QZ_GeoProj_LambertAEA>(lon, lat, "WGS 84");
  else if (projKind == 1)
    proj_ = std::make_unique<QZ_GeoProj_UTM>(lon, lat, -1, "WGS 84");  // lon is the meridian
  else
    proj_ = std::make_unique<QZ_GeoProj>(lon, lat, "WGS 84");
  proj_->Init();
  kind_ = projKind == 1 || projKind == 2 ? projKind : 0;
  proj_->SetRegion(vw_, ve_, vs_, vn_, zmin_, zmax_);
  proj_->GetPolygon() = std::move(polygon);
  UpdateViewSize();
}

void CBaseMap::SetScale(double scale) {
  if (!(std::isfinite(scale) && scale > 1)) return;
  scale_ = std::clamp(scale, 10.0, 1e12);
  // The current level follows the scale (nearest on a log scale).
  int best = first_;
  // The comparison is by ratio: 1:3000000 is 1.2 times away from 2500000 but 1.67 times from
  // 5000000, so the default table gives level 5. On a tie the coarser level stays. The view record
  // is not changed to the new level's span.
  for (int k = first_; k <= last_; ++k)
    if (std::fabs(std::log(scales_[k] / scale_)) < std::fabs(std::log(scales_[best] / scale_)))
      best = k;
  current_ = best;
  UpdateViewSize();
}

// Measures between the projected north-west and south-east corners of the view record, so the
// result is the extent of that diagonal and not of a curved edge that bulges beyond it.
void CBaseMap::PixelSize(int* w, int* h) const {
  double a[2], b[2];
  proj_->ToMapXYOffset(vw_, vn_, a);
  proj_->ToMapXYOffset(ve_, vs_, b);
  // The 0.5 added below turns the truncation in Units into rounding; this works because the
  // differences are made positive first.
  const double f = Factor();
  *w = Units(std::fabs(b[0] - a[0]) * f + 0.5);
  *h = Units(std::fabs(b[1] - a[1]) * f + 0.5);
}

// Finds the largest drawing, thus the smallest scale number, at which the view record fits into w
// by h units; the tighter direction decides. An extent of 1000000 by 500000 in 20000 by 20000
// units gives f = 0.02 and a scale of 5000000. Sizes below 1 count as 1, which keeps the divisions
// away from zero.
double CBaseMap::FitScale(int w, int h) const {
  double a[2], b[2];
  proj_->ToMapXYOffset(vw_, vn_, a);
  proj_->ToMapXYOffset(ve_, vs_, b);
  const double mw = std::max(1.0, std::fabs(b[0] - a[0]));
  const double mh = std::max(1.0, std::fabs(b[1] - a[1]));
  const double f = std::min(std::max(1, w) / mw, std::max(1, h) / mh);
  return 100000.0 / f;
}

// ---- the view record ----

int CBaseMap::SetViewCorner(double lon, double lat, bool centred) {
  const double s = snap_[current_], span = span_[current_];
  // A point on a snap line (within rounding) stays there: a corner moved by
  // one step must not go two.
  lon = std::ceil(lon / s - 1e-9) * s;
  lat = std::ceil(lat / s - 1e-9) * s;
  // The snapped point becomes the middle instead of the north-west corner. With span 10 and step 2
  // the point (3.1, 50.2) snaps to (4, 52), and the corner is (-1, 57).
  if (centred) {
    lon -= span / 2;
    lat += span / 2;
  }
  PlaceViewCorner(lon, lat);
  return 1;
}

// The north-west corner is held inside the map first and the other two edges follow from the span,
// then are cut at the map's east and south. Near those edges the record is therefore smaller than
// the level's span; callers that want the full span move the corner beforehand, as SetZoomLevel
// does.
void CBaseMap::PlaceViewCorner(double lon, double lat) {
  const double span = span_[current_];
  double w = std::max(west_, lon), n = std::min(north_, lat);
  double sth = n - span, e = w + span;
  e = std::min(east_, e);
  sth = std::max(south_, sth);
  // A corner on or beyond the map's east or south edge would leave an empty record; a sliver of
  // about 0.0028 degree keeps west below east and south below north.
  if (!(w < e)) e = w + 0.002777777777777778;
  if (!(n > sth)) sth = n - 0.002777777777777778;
  SetViewRecord(w, e, sth, n);
}

// The record is taken as given, neither snapped nor cut at the map's range, and the order of the
// bounds is the caller's duty. Non-finite bounds give 0 and change nothing.
int CBaseMap::SetViewRect(double west, double east, double south, double north, bool chooseLevel) {
  if (!(Finite(west) && Finite(east) && Finite(south) && Finite(north))) return 0;
  if (chooseLevel) {
    // The finest level whose span still covers the record, not finer than
    // the current one.
    int k = first_;
    // Both directions must fit. For a record of 12 by 8 degrees and spans of 40, 20, 10 and 5, the
    // walk stops at 20 because 10 no longer covers the width.
    while (k < current_ && k < last_ && span_[k + 1] >= east - west &&
           span_[k + 1] >= north - south)
      ++k;
    current_ = k;
    scale_ = scales_[current_];
  }
  SetViewRecord(west, east, south, north);
  return 1;
}

// The step is expected to be positive, as only the finest level limits it: a step of 3 from one
// level before the last moves by one. At the last level nothing happens and 0 is returned.
int CBaseMap::ZoomAt(double lon, double lat, int step) {
  if (current_ >= last_) return 0;
  // The level must change before SetViewCorner, which reads the snap step and the span of the
  // current level.
  current_ = std::min(last_, current_ + step);
  scale_ = scales_[current_];
  SetViewCorner(lon, lat, true);
  return 1;
}

// The flags are bits: 1 east, 2 south, 4 west, 8 north; 9 goes north-east. 0 is the way home to
// the first level and the map's corner. A return of 0 means that the view did not change.
int CBaseMap::Pan(int flags) {
  if (flags == 0) {
    if (current_ == first_ && vw_ == west_ && vn_ == north_) return 0;
    redraw_ = 1;
    current_ = first_;
    scale_ = scales_[current_];
    // The map's own corner, not snapped to the level's step (a snapped one
    // would cut the map's west and north off and never be "there").
    PlaceViewCorner(west_, north_);
    return 1;
  }
  const double s = snap_[current_];
  double w = vw_, n = vn_;
  bool moved = false;
  // A direction counts only while the map goes on beyond that edge of the view. Opposite bits
  // cancel each other when both have room, but the call still reports a move.
  if ((flags & 1) && east_ > ve_) w += s, moved = true;
  if ((flags & 4) && west_ < vw_) w -= s, moved = true;
  if ((flags & 8) && north_ > vn_) n += s, moved = true;
  if ((flags & 2) && south_ < vs_) n -= s, moved = true;
  if (!moved) return 0;
  // The corner is snapped again, so a view that did not start on a snap line is brought onto one
  // and may move by more or less than a step.
  SetViewCorner(w, n, false);
  return 1;
}

// Renews the cached size and hands it out; either pointer may be null. Before a projection exists
// the old values are returned.
void CBaseMap::UpdateViewSize(int* w, int* h) {
  if (proj_) PixelSize(&viewSize_[0], &viewSize_[1]);
  if (w) *w = viewSize_[0];
  if (h) *h = viewSize_[1];
}

// Uses the print scale and the whole map's projection, so zooming and panning do not change the
// result.
void CBaseMap::GetMapSize(int* w, int* h) const {
  const float* r = mapProj_->GetRegionF();
  const double f = 100000.0 / printScale_;
  *w = Units(r[QZ_GeoProj::kWidth] * f);
  *h = Units(r[QZ_GeoProj::kHeight] * f);
}

void CBaseMap::GetViewExtentKm(double* w, double* h) const {
  double e[2];
  proj_->GetExtentKm(e);
  *w = e[0];
  *h = e[1];
}

// Undoes the drawing factor of 100000 / scale: at 1:5000000 one drawing unit is 50 metres, so x =
// 200 means 10000 metres. Pass a null out when only longitude and latitude are wanted.
void CBaseMap::ScreenToLoLa(double x, double y, double lola[2], double out[2]) const {
  const double k = scale_ * 0.00001;
  proj_->ToLoLaOffsetF(float(x * k), float(y * k), lola);
  if (out) MapMetres(lola[0], lola[1], out);
}

void CBaseMap::MapMetres(double lon, double lat, double out[2]) const {
  // The view projection's own map origin is the middle of the view record,
  // which moves with every zoom and pan: the origin here is the map's.
  double p[2], o[2];
  proj_->ForwardF(float(lon), float(lat), p);
  proj_->ForwardF(float((west_ + east_) / 2), float((south_ + north_) / 2), o);
  out[0] = p[0] - o[0];
  out[1] = p[1] - o[1];
}

// Points exactly on an edge belong to the view.
int CBaseMap::IsOutsideView(double lon, double lat) const {
  return lon < vw_ || lon > ve_ || lat < vs_ || lat > vn_ ? 1 : 0;
}

// ---- reading ----

int CBaseMap::ReadProperties() {
  std::vector<std::string> lines;
  std::string why;
  if (propertyPath_.empty() || !ReadLines(propertyPath_, &lines, &why)) {
    // An empty reason can only mean that no path was set, since ReadLines gives a reason for each
    // of its failures.
    error_ = "the property file " + propertyPath_ + " " + (why.empty() ? "is not named" : why);
    return 0;
  }
  std::vector<QZ_BaseMapClass> classes;
  int n = -1;
  if (lines.empty() || platform::ScanC(lines[0].c_str(), "%d", &n) != 1 || n < 0 || n > 32767) {
    error_ = "the property file " + propertyPath_ + " does not begin with a count of 0 to 32767";
    return 0;
  }
  // The records must be there before any is kept.
  if (std::size_t(n) + 1 > lines.size()) {
    // A count of 3 needs four lines, the count's own included. Checking this first lets the loop
    // index the lines without another test.
    error_ = "the property file " + propertyPath_ + " names " + std::to_string(n) +
             " line classes but has " + std::to_string(lines.size() - 1) + " lines";
    return 0;
  }
  classes.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    int num, style, width, r, g, b;
    char name[256] = {};
    // Six converted fields are enough, so the name may be missing and stays empty. It ends at the
    // first white space and at 255 characters, which leaves room for the closing zero in name.
    if (platform::ScanC(lines[std::size_t(i) + 1].c_str(), "%d %d %d %d %d %d %255s", &num, &style,
                        &width, &r, &g, &b, name) < 6 ||
        style < 0 || style > 6 || width < 0 || width > 3000 || r < 0 || r > 255 || g < 0 ||
        g > 255 || b < 0 || b > 255) {
      error_ = "the property file " + propertyPath_ + ": line " + std::to_string(i + 2) +
               " is no line class (number, style 0..6, width, red, green, blue 0..255, name)";
      return 0;
    }
    QZ_BaseMapClass c;
    c.name = TrimRightOf(name, " \t\r\n");
    c.style = std::int16_t(style);
    // The width limit of 3000 checked above belongs to this line: ten times that is 30000 and
    // still fits 16 bits.
    c.width10 = std::int16_t(width * 10);
    c.colour = platform::RGB(r, g, b);
    classes.push_back(std::move(c));
  }
  classes_ = std::move(classes);
  return 1;
}

int CBaseMap::ReadGeoMap() {
  // The file is read into local variables and the members are set only after the last check, so a
  // failure returns 0 with the reason in error_ and leaves the map as it was.
  std::vector<std::string> lines;
  std::string why;
  error_.clear();
  if (!ReadLines(path, &lines, &why)) {
    error_ = "the base map file " + why;
    return 0;
  }
  if (lines.empty() || lines[0].find("GEO_MAP") == std::string::npos) {
    error_ = "the first line holds no \"GEO_MAP\": no base map file";
    return 0;
  }
  std::size_t at = 1;
  auto next = [&](std::string* line) {
    if (at >= lines.size()) return false;
    *line = lines[at++];
    return true;
  };
  auto fail = [&](const std::string& text) {
    error_ = text;
    return 0;
  };
  std::string title, unused, property, head;
  // The order of these reads is the file format: title, a skipped line, the property file, another
  // skipped line, then the levels. The content of the skipped lines is not checked.
  if (!next(&title) || !next(&unused) || !next(&property) || !next(&unused) || !next(&head))
    return fail("the file ends before its \"[DATA]\" head");
  int first = -1, last = -1, current = -1;
  double clon = kNoCentre, clat = kNoCentre;
  const int got =
      platform::ScanC(head.c_str(), "%d %d %d %lf %lf", &first, &last, &current, &clon, &clat);
  if (got < 2) return fail("the line after \"[DATA]\" gives no first and last level");
  if (first < 0 || last < first || last >= kLevelCount)
    return fail("levels " + std::to_string(first) + " to " + std::to_string(last) +
                " are not within 0 to 13");
  // Without a current level the middle one is taken: levels 2 to 7 give 4.
  if (got < 3) current = (first + last) / 2;
  if (current < first || current > last)
    return fail("the current level " + std::to_string(current) + " lies outside the levels");
  if (got < 4 || !Finite(clon)) clon = kNoCentre;
  if (got < 5 || !Finite(clat)) clat = kNoCentre;
  // The copies start from the present tables, so levels the file does not name keep their values
  // when everything is written back.
  double span[kLevelCount], grid[kLevelCount], snap[kLevelCount], scale[kLevelCount];
  for (int k = 0; k < kLevelCount; ++k) {
    span[k] = span_[k], grid[k] = gridLon_[k], snap[k] = snap_[k], scale[k] = scales_[k];
  }
  for (int k = first; k <= last; ++k) {
    std::string line;
    int number = 0;
    double sp = 0, gr = 0, sn = 0, sc = 0;
    if (!next(&line) ||
        platform::ScanC(line.c_str(), "%d %lf %lf %lf %lf", &number, &sp, &gr, &sn, &sc) != 5)
      return fail("level " + std::to_string(k) + " has no line of span, grid, snap and scale");
    // The tests sit inside a negation so that a NaN fails too. The scale is in millions, 5 meaning
    // 1:5000000, and its limits match the 10 to 1e12 of SetScale. The least snap step keeps later
    // divisions by it away from zero. A grid interval of 0 passes; DrawGrid then draws no
    // graticule and no frame.
    if (!(Finite(sp) && sp >= 1e-5 && sp <= 360 && Finite(gr) && gr >= 0 && gr <= 360 &&
          Finite(sn) && sn >= 1e-6 && sn <= 360 && Finite(sc) && sc * 1e6 >= 10 && sc <= 1e6))
      return fail("level " + std::to_string(k) +
                  ": span, grid interval, snap step and scale must be positive numbers");
    span[k] = sp, grid[k] = gr, snap[k] = sn, scale[k] = sc * 1000000.0;
  }
  // One flat table, indexed by level times files per level plus slot. It has fewer levels than
  // counts, which is why a level beyond kFileLevels must not name files.
  std::string names[kFileLevels * kFilesPerLevel];
  int counts[kLevelCount] = {};
  for (int k = first; k <= last; ++k) {
    std::string line;
    int level = -1, n = -1;
    if (!next(&line) || platform::ScanC(line.c_str(), "%d %d", &level, &n) != 2)
      return fail("level " + std::to_string(k) + " has no line of level and file count");
    if (level != k)
      return fail("the files of level " + std::to_string(k) + " are headed as level " +
                  std::to_string(level));
    if (n < 0 || n > kFilesPerLevel)
      return fail("level " + std::to_string(k) + " names " + std::to_string(n) +
                  " data files; at most 9 are allowed");
    if (n > 0 && k >= kFileLevels)
      return fail("level " + std::to_string(k) + " names data files; only levels 0 to 11 can");
    counts[k] = n;
    for (int j = 0; j < n; ++j) {
      // The name ends at the first white space, so a data file with a blank in its path cannot be
      // named here.
      char name[1024] = {};
      if (!next(&line) || platform::ScanC(line.c_str(), "%1023s", name) != 1)
        return fail("level " + std::to_string(k) + " lacks the name of data file " +
                    std::to_string(j + 1));
      names[k * kFilesPerLevel + j] = QZ_MapFile::Resolve(folder_, name);
    }
  }
  // This block is optional: without it the text stays empty and the map keeps the overview path it
  // had.
  std::string overview;
  {
    std::string line;
    if (next(&line) && line.find("[OUTVIEW]") != std::string::npos) {
      std::string name;
      if (next(&name)) overview = QZ_MapFile::Resolve(folder_, TrimRightOf(name, " \t\r\n"));
      next(&line);
    }
  }
  // The map range: the box of the first data file of the first level, the
  // whole world when level 0 spans 360 degrees or that file is missing.
  double w = -180, e = 180, s = -90, n = 90;
  // The box stands at bytes 8 to 23 of the data file's head as west, south, east and north in
  // 0.0001 degree: 1200000 is 120 degrees. A file that cannot be opened leaves the world range,
  // but one with a short head or an impossible box fails the whole map.
  if (span[0] != 360 && counts[first] > 0) {
    QZ_TextReader reader;
    unsigned char head24[24];
    if (reader.Open(names[first * kFilesPerLevel],
                    platform::File::modeRead | platform::File::typeBinary)) {
      if (reader.ReadBlock(head24, 24) != 24)
        return fail("the data file " + names[first * kFilesPerLevel] + " is shorter than its head");
      w = I32(head24 + 8) * 0.0001;
      s = I32(head24 + 12) * 0.0001;
      e = I32(head24 + 16) * 0.0001;
      n = I32(head24 + 20) * 0.0001;
      if (!(w < e && s < n && w >= -360 && e <= 360 && s >= -90 && n <= 90))
        return fail("the data file " + names[first * kFilesPerLevel] +
                    " has no box on the globe in its head");
    }
  }
  // Everything was read: the base map takes it.
  title_ = header.shortName = TrimRightOf(title, " \t\r\n");
  propertyPath_ = QZ_MapFile::Resolve(folder_, TrimRightOf(property, " \t\r\n"));
  // A bad property file is no reason to refuse the map: without classes MakePen falls back to its
  // thin black pen. The reason goes to the log, and error_ is emptied below so that a successful
  // return carries no error.
  if (!ReadProperties()) {
    classes_.clear();
    platform::LogText(platform::LogLevel::Warning,
                      path + ": " + error_ + "; the lines are drawn with a thin black pen");
  }
  error_.clear();
  for (int k = 0; k < kLevelCount; ++k) {
    span_[k] = span[k], gridLon_[k] = gridLat_[k] = grid[k], snap_[k] = snap[k];
    scales_[k] = scale[k];
    counts_[k] = counts[k];
  }
  for (int i = 0; i < kFileLevels * kFilesPerLevel; ++i) names_[i] = names[i];
  if (!overview.empty()) overviewPath = overview;
  first_ = first, last_ = last, current_ = current;
  levels_ = last - first + 1;
  startLevel_ = current - first;
  west_ = w, east_ = e, south_ = s, north_ = n;
  redraw_ = 1;
  printScale_ = scales_[0];
  scale_ = scales_[current_];
  // Forgetting the refused files lets a map that is read again report its damaged files anew.
  refused_.clear();
  // The view shows the whole map (the file's centre is not used: the map
  // view fits the map and scrolls over it).
  vw_ = w, ve_ = e, vs_ = s, vn_ = n;
  // This must follow the view record above, because the projection takes its region and the cached
  // size from it.
  MakeProjections((w + e) / 2, (s + n) / 2);
  return 1;
}

// ---- data files ----

int CBaseMap::FileCount(int level) const {
  // Levels from kFileLevels on have no place in names_, so they report 0 files like levels that do
  // not exist.
  return level >= 0 && level < kFileLevels ? counts_[level] : 0;
}

std::string CBaseMap::FileName(int level, int slot) const {
  if (level < 0 || level >= kFileLevels || slot < 0 || slot >= counts_[level]) return {};
  return names_[level * kFilesPerLevel + slot];
}

// error_ is set on each call, but the log gets one warning per file; otherwise each redraw would
// repeat it.
void CBaseMap::Refused(const std::string& file, const std::string& why) {
  error_ = "the data file " + file + " " + why;
  if (std::find(refused_.begin(), refused_.end(), file) != refused_.end()) return;
  refused_.push_back(file);
  platform::LogText(platform::LogLevel::Warning, error_ + "; nothing is drawn from it");
}

bool CBaseMap::LoadData(const std::string& file, std::size_t* size) {
  QZ_TextReader reader;
  if (file.empty() || !reader.Open(file, platform::File::modeRead | platform::File::typeBinary)) {
    error_ = "the data file " + file + " cannot be opened";
    return false;
  }
  // The buffer is made on first use and then shared by later loads, so pointers into it hold only
  // until the next load. Bytes past *size may be left from an earlier file, which is why ParseData
  // checks against the size and not the buffer's length.
  if (buffer_.size() != kDataBytes) buffer_.assign(kDataBytes, 0);
  // A longer file is cut at the buffer's end.
  *size = reader.ReadBlock(buffer_.data(), buffer_.size());
  return true;
}

namespace {
// The points are not copied: each is 4 bytes in the buffer, a 16-bit latitude offset and then a
// longitude offset. The offsets count from clon and clat, the sub-block's centre in 0.0001 degree.
struct PendingLine {
  int cls, count;
  const unsigned char* points;
  std::int64_t clon, clat;
};
}  // namespace

// Walks a grid of blocks, each with a square table of sub-blocks holding the polylines. The
// callback runs only after the whole walk has succeeded, so a damaged file gives no lines rather
// than some. With clip, whole blocks and sub-blocks outside the box are skipped; single lines are
// not cut.
template <class F>
bool CBaseMap::ParseData(std::size_t size, const double* clip, F&& each) {
  const unsigned char* d = buffer_.data();
  auto fail = [&](const std::string& why) {
    error_ = why;
    return false;
  };
  if (size < 36) return fail("is shorter than its head (36 bytes)");
  const std::int64_t west = I32(d + 8), south = I32(d + 12);
  const std::int64_t B = I32(d + 24), S = I32(d + 28);
  const int nx = I16(d + 32), ny = I16(d + 34);
  if (B <= 0 || S <= 0 || S > B) return fail("has a block or sub-block size that is not positive");
  // A block of 100000 with sub-blocks of 10000 gives k = 10 and a table of 100 entries. The 64-bit
  // type matters: two 32-bit sizes can give a k whose square would overflow an int.
  const std::int64_t k = B / S;
  if (k * k > kMaxTableEntries)
    return fail("has " + std::to_string(k * k) + " sub-blocks per block; at most 400 are allowed");
  if (nx < 0 || ny < 0 || std::int64_t(nx) * ny > kMaxTableEntries)
    return fail("has " + std::to_string(nx) + " x " + std::to_string(ny) +
                " blocks; at most 400 are allowed");
  const std::size_t table = 36 + 4 * std::size_t(nx) * std::size_t(ny);
  if (table > size) return fail("ends inside its block table");
  // The clip box in units of 0.0001 degree.
  const double cw = clip ? clip[0] * 10000 : -1e12, ce = clip ? clip[1] * 10000 : 1e12;
  const double cs = clip ? clip[2] * 10000 : -1e12, cn = clip ? clip[3] * 10000 : 1e12;
  // Boxes that merely touch the clip box count as overlapping, so a line along its edge is not
  // lost.
  auto overlaps = [&](std::int64_t x, std::int64_t y, std::int64_t size_) {
    return !(double(x + size_) < cw || double(x) > ce || double(y + size_) < cs || double(y) > cn);
  };
  // Tables may point at the same data many times; the walk stays within a
  // few passes over the file.
  std::size_t walked = 0;
  // A file of 100000 bytes may have 465536 bytes walked. Without such a limit a small file whose
  // table entries share one target could fill memory with pending lines.
  const std::size_t budget = 4 * size + 65536;
  std::vector<PendingLine> lines;
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      const std::int64_t off = I32(d + 36 + 4 * (std::size_t(i) * nx + j));
      if (off == 0) continue;
      // An offset of 0 marks an empty block. The test covers the block's full sub-block table, so
      // the inner loops can read its entries unchecked.
      if (off < 0 || std::size_t(off) + 4 * std::size_t(k * k) > size)
        return fail("has a block offset outside the file");
      const std::int64_t bw = west + j * B, bs = south + i * B;
      if (!overlaps(bw, bs, B)) continue;
      for (std::int64_t r = 0; r < k; ++r)
        for (std::int64_t c = 0; c < k; ++c) {
          const std::int64_t so = I32(d + off + 4 * (r * k + c));
          if (so == 0) continue;
          // Only the polyline count is known to lie inside the file after this; the loop below
          // tests again before each further read, as the records vary in length.
          if (so < 0 || std::size_t(so) + 2 > size)
            return fail("has a sub-block offset outside the file");
          const std::int64_t sw = bw + c * S, ss = bs + r * S;
          if (!overlaps(sw, ss, S)) continue;
          const std::int64_t clon = sw + S / 2, clat = ss + S / 2;
          std::size_t p = std::size_t(so);
          const int count = I16(d + p);
          if (count < 0) return fail("has a negative polyline count");
          p += 2;
          for (int q = 0; q < count; ++q) {
            if (p + 4 > size) return fail("ends inside a polyline");
            // A record is the class, the name's length, the name, the point count, two skipped
            // bytes and then 4 bytes per point.
            const int cls = I16(d + p), m = I16(d + p + 2);
            if (m < 0) return fail("has a negative name length");
            p += 4 + std::size_t(m);
            if (p + 4 > size) return fail("ends inside a polyline");
            const int npts = I16(d + p);
            if (npts < 0) return fail("has a negative point count");
            p += 4;
            if (p + 4 * std::size_t(npts) > size) return fail("ends inside a polyline's points");
            lines.push_back({cls, npts, d + p, clon, clat});
            // The extra 8 bytes let polylines without points count towards the budget as well.
            walked += 4 * std::size_t(npts) + 8;
            p += 4 * std::size_t(npts);
          }
          if (walked > budget) return fail("points at the same polylines too many times");
        }
    }
  for (const PendingLine& l : lines) each(l);
  return true;
}

// Returns the number of polylines, or -1 on failure, which differs from 0 for a file without any.
// With a null out they are only counted; otherwise they are added behind what the list already
// holds.
int CBaseMap::ReadPolylines(int level, int slot, std::vector<QZ_BaseMapLine>* out,
                            const double* clip) {
  const std::string file = FileName(level, slot);
  std::size_t size = 0;
  if (!LoadData(file, &size)) return -1;
  int n = 0;
  const bool ok = ParseData(size, clip, [&](const PendingLine& l) {
    ++n;
    if (!out) return;
    QZ_BaseMapLine line;
    line.cls = l.cls;
    for (int i = 0; i < l.count; ++i) {
      // The sum is made in whole units before scaling: a centre of 350000 and an offset of -1250
      // give 34.875 degrees.
      line.lat.push_back(0.0001 * double(l.clat + I16(l.points + 4 * i)));
      line.lon.push_back(0.0001 * double(l.clon + I16(l.points + 4 * i + 2)));
    }
    out->push_back(std::move(line));
  });
  if (!ok) {
    Refused(file, error_);
    return -1;
  }
  return n;
}

// The factor comes from the option row the user edits, so it is limited to 0 to 100, and a
// non-finite value counts as 1.
double CBaseMap::LineFactor() const {
  const double v = header.rows[0].value;
  return Finite(v) ? std::clamp(v, 0.0, 100.0) : 1.0;
}

platform::Pen CBaseMap::MakePen(int cls) const {
  // The class is an index into the records in file order; the number at the start of a property
  // line plays no part.
  if (cls < 0 || cls >= int(classes_.size())) return platform::Pen(platform::PS_SOLID, 0, 0);
  const QZ_BaseMapClass& c = classes_[std::size_t(cls)];
  return platform::Pen(c.style, int(c.width10 * LineFactor()), c.colour);
}

int CBaseMap::DrawDataFile(platform::DC& dc, int x0, int y0, int level, int slot,
                           const double clip[4], double factor, int step, QZ_GeoProj* p) {
  // A null projection stands for the view's own. The return value counts the polylines drawn, with
  // -1 for a file that cannot be used.
  if (!p) p = proj_.get();
  step = std::max(1, step);
  const std::string file = FileName(level, slot);
  std::size_t size = 0;
  if (!LoadData(file, &size)) return -1;
  std::vector<platform::POINT> pts;
  pts.reserve(4096);
  int drawn = 0, unknown = 0;
  bool anyUnknown = false;
  auto point = [&](const PendingLine& l, int i) {
    const double lat = 0.0001 * double(l.clat + I16(l.points + 4 * i));
    const double lon = 0.0001 * double(l.clon + I16(l.points + 4 * i + 2));
    double m[2];
    p->ToMapXYOffset(lon, lat, m);
    return platform::POINT{Units(x0 + factor * m[0]), Units(y0 + factor * m[1])};
  };
  auto inside = [&](const PendingLine& l, int i) {
    return p->InRegion(0.0001 * double(l.clon + I16(l.points + 4 * i + 2)),
                       0.0001 * double(l.clat + I16(l.points + 4 * i))) != 0;
  };
  const bool ok = ParseData(size, clip, [&](const PendingLine& l) {
    if (l.cls < 0 || l.cls >= int(classes_.size())) unknown = l.cls, anyUnknown = true;
    platform::PenSelect pen(dc, MakePen(l.cls));
    bool any = false;
    // Long polylines go out in chunks: 5000 points make pieces of 2048, 2048 and 904. A polyline
    // of a single point draws nothing, as the search below finds no candidate.
    for (int c0 = 0; c0 < l.count; c0 += 2048) {
      const int m = std::min(2048, l.count - c0);
      // The first point inside the region among all but the chunk's last;
      // none: the polyline ends here.
      int i = 0;
      while (i < m - 1 && !inside(l, c0 + i)) i += step;
      if (i >= m - 1) break;
      pts.clear();
      // A chunk that goes on from the last one starts at its last point.
      const int start = std::max(0, i - 1);
      if (start == 0 && c0 > 0) pts.push_back(point(l, c0 - 1));
      // With step 4 and ten points this takes 0, 4 and 8, and point 9 is added after the loop. The
      // last point is taken whatever the step, so that the next chunk can join on to it.
      for (int k = start; k < m - 1 && pts.size() < 4095; k += step)
        pts.push_back(point(l, c0 + k));
      pts.push_back(point(l, c0 + m - 1));
      dc.Polyline(pts.data(), int(pts.size()));
      any = true;
    }
    drawn += any ? 1 : 0;
  });
  if (!ok) {
    Refused(file, error_);
    return -1;
  }
  if (anyUnknown) {
    // The suffix gives this warning its own entry in refused_, so it appears once per file and
    // does not silence a later refusal of the file itself.
    const std::string key = file + "#class";
    if (std::find(refused_.begin(), refused_.end(), key) == refused_.end()) {
      refused_.push_back(key);
      platform::Log(platform::LogLevel::Warning,
                    "%s: line class %d has no record in the property file; such lines are "
                    "drawn with a thin black pen",
                    file.c_str(), unknown);
    }
  }
  return drawn;
}

// Counts the files drawn, not the lines. A file that fails is left out of the count and the next
// ones are still drawn.
int CBaseMap::DrawBaseData(platform::DC& dc, int x0, int y0) {
  if (!IsVisible()) return 0;
  const double clip[4] = {vw_, ve_, vs_, vn_};
  int n = 0;
  for (int j = 0; j < FileCount(current_); ++j)
    if (slots_[j] && DrawDataFile(dc, x0, y0, current_, j, clip, Factor(), 1, proj_.get()) >= 0)
      ++n;
  return n;
}

std::string CBaseMap::GetDataFilesText() const {
  if (!IsVisible()) return {};
  std::string s;
  for (int j = 0; j < FileCount(current_); ++j) {
    if (!slots_[j]) continue;
    const std::string& name = names_[current_ * kFilesPerLevel + j];
    // Only the last 12 characters are shown: "coast_world.dat" becomes "...st_world.dat; ".
    // Shorter names get the dots too.
    s += "..." + (name.size() > 12 ? name.substr(name.size() - 12) : name) + "; ";
  }
  return s;
}

void CBaseMap::DrawGrid(platform::DC& dc, int x0, int y0) {
  const double f = Factor();
  const double L = gridLon_[current_], T = gridLat_[current_];
  QZ_GeoProj* p = proj_.get();
  auto at = [&](double lon, double lat) {
    double m[2];
    p->ToMapXYOffset(lon, lat, m);
    return platform::POINT{Units(x0 + f * m[0]), Units(y0 + f * m[1])};
  };
  // At most kMaxGridLines lines each way and kMaxGridSamples points a line,
  // whatever intervals a file or the user gives.
  constexpr double kMaxGridLines = 500, kMaxGridSamples = 1000;
  // Lines are drawn through sampled points because they may be curved in the projection. Ten
  // samples per interval are usual: an interval of 5 degrees gives 0.5, and a view 40 degrees high
  // 80 steps. The second term takes over where that would exceed the limit.
  const double dLat = std::max(T / 10, (vn_ - vs_) / kMaxGridSamples);
  const double dLon = std::max(L / 10, (ve_ - vw_) / kMaxGridSamples);
  if (L >= 0.001 && T >= 0.001 && L <= ve_ - vw_ && T <= vn_ - vs_ &&
      (ve_ - vw_) / L <= kMaxGridLines && (vn_ - vs_) / T <= kMaxGridLines) {
    // Widths in 0.01 mm: on the screen both are one pixel; on a vector
    // picture or paper the graticule is a fine line (0.08 mm) and the frame
    // a firmer one (0.15 mm), never the 0.01 mm a one-unit pen draws there.
    std::optional<platform::PenSelect> pen;
    pen.emplace(dc, platform::Pen(platform::PS_SOLID, 8, platform::RGB(92, 92, 92)));
    // The text alignment and background mode are kept here and put back after the frame, so the
    // caller's settings survive.
    const int bk = dc.SetBkMode(platform::TRANSPARENT);
    const unsigned align = dc.GetTextAlign();
    std::vector<platform::POINT> line;
    char label[64];
    // Labels outside the frame, only with room for them left of and above
    // the map (x0 > 0, as the legends): meridians alternately above the
    // northern and below the southern end, parallels left of the western
    // end (the legends' column is on the east side).
    const bool labels = x0 > 0;
    // Meridians from the north down to the south.
    int number = 0;
    // The first meridian is the first multiple of the interval inside the view: a west edge of -7
    // with interval 5 starts at -5. The small tolerance keeps a line on the east edge despite the
    // summed rounding, and the clamp puts it exactly there.
    for (double lon = std::ceil(vw_ / L) * L; lon <= ve_ + 1e-9; lon += L, ++number) {
      const double x = std::clamp(lon, vw_, ve_);
      line.clear();
      for (double lat = vn_; lat > vs_; lat -= dLat) line.push_back(at(x, lat));
      line.push_back(at(x, vs_));
      dc.Polyline(line.data(), int(line.size()));
      if (!labels) continue;
      // Intervals up to 0.24 degree are labelled in decimal degrees.
      if (L > 0.24)
        QZ_Math::FormatDegrees(x, label, 11);
      else
        platform::SPrintC(label, sizeof label, "%.2f", x);
      if (number % 2 == 0) {
        dc.SetTextAlign(platform::TA_CENTER | platform::TA_BOTTOM);
        // Adding 100 moves the label up, as y grows towards the north in this drawing.
        dc.TextOut(line.front().x, line.front().y + 100, label);
      } else {
        dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
        dc.TextOut(line.back().x, line.back().y - 100, label);
      }
    }
    // Parallels from the west to the east.
    for (double lat = std::ceil(vs_ / T) * T; lat <= vn_ + 1e-9; lat += T) {
      const double y = std::clamp(lat, vs_, vn_);
      line.clear();
      for (double lon = vw_; lon < ve_; lon += dLon) line.push_back(at(lon, y));
      line.push_back(at(ve_, y));
      dc.Polyline(line.data(), int(line.size()));
      if (!labels) continue;
      if (T > 0.24)
        QZ_Math::FormatDegrees(y, label, 12);
      else
        platform::SPrintC(label, sizeof label, "%.2f", y);
      dc.SetTextAlign(platform::TA_RIGHT | platform::TA_BASELINE);
      dc.TextOut(line.front().x - 100, line.front().y - 100, label);
    }
    // The frame: west edge up, north edge east, east edge down, south edge west.
    pen.reset();
    pen.emplace(dc, platform::Pen(platform::PS_SOLID, 15, platform::RGB(92, 92, 92)));
    // One closed line follows the four edges in small steps so that it matches curved parallels
    // and meridians. Each loop stops before its corner and the next one begins on it; the last
    // point closes the frame.
    line.clear();
    for (double lat = vs_; lat < vn_; lat += dLat) line.push_back(at(vw_, lat));
    for (double lon = vw_; lon < ve_; lon += dLon) line.push_back(at(lon, vn_));
    for (double lat = vn_; lat > vs_; lat -= dLat) line.push_back(at(ve_, lat));
    for (double lon = ve_; lon > vw_; lon -= dLon) line.push_back(at(lon, vs_));
    line.push_back(at(vw_, vs_));
    dc.Polyline(line.data(), int(line.size()));
    dc.SetTextAlign(align);
    dc.SetBkMode(bk);
  }
  // A drawing origin of 100 (modulo 1000) marks a print without scale bar.
  if (x0 % 1000 != 100) {
    int vw = 0, vh = 0;
    PixelSize(&vw, &vh);
    // A map narrower than the bar of 4000 gets one of four fifths of its
    // width (the bar stays inside the frame).
    const int segment = std::clamp(vw / 5, 1, 1000);
    // The bar has four segments and is centred: a width of 3000 gives segments of 600 and a start
    // at 300, a width of 6000 the full 1000 and a start at 1000.
    p->DrawScaleBar(dc, x0 + vw / 2 - 2 * segment, y0 + 500 - vh, f, segment);
  }
}

// Adds to the caller's list without clearing it, in a fixed order and number, so two states can be
// compared place by place. The line factor goes in as drawn, after its limits, so option values
// that draw alike also compare alike.
void CBaseMap::AppendDrawState(std::vector<double>& s) const {
  s.push_back(IsVisible());
  s.push_back(west_), s.push_back(east_), s.push_back(south_), s.push_back(north_);
  s.push_back(vw_), s.push_back(ve_), s.push_back(vs_), s.push_back(vn_);
  s.push_back(current_);
  s.push_back(gridLon_[current_]), s.push_back(gridLat_[current_]);
  s.push_back(LineFactor());
  s.push_back(double(classes_.size()));
  for (int j = 0; j < kLevelCount; ++j) s.push_back(slots_[j]);
  s.push_back(FileCount(current_));
}
