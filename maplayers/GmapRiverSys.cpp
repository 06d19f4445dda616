/*
 * Loads river courses from text files, draws them with their D-axes on the map, and runs analyses
 * chosen through numbered option rows. ReadFile takes one river or a project naming several, loads
 * them through AddRiverFile, then calls InitOptions, which must come last because it writes the
 * river names into the rows. Settings live twice, in header.rows and in the selected QZ_River:
 * RowsFromRiver copies river to rows, ApplyOptionsToRiver copies back. RunOption copies back
 * before it runs a command, so code that changes the selected river must also refresh the rows or
 * the change is overwritten.
 */
#include "maplayers/GmapRiverSys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/PolyPlot.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapStr.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "seismicity/Stati.h"

namespace {

bool RiverHas(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// The next data line: blank and comment lines skipped; false at "[END]" or
// the end of the file.
bool RiverDataLine(QZ_File* f, std::string& line) {
  while (f->ReadString(line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Comment marks are recognised after leading blanks, whereas "[END]" has to start in the first
    // column.
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || std::strchr("/!#%*", line[at])) continue;
    if (line.compare(0, 5, "[END]") == 0) return false;
    return true;
  }
  return false;
}

// Code 2 has no case of its own and gives black, like other unlisted codes.
platform::COLORREF RiverLineColour(int code) {
  switch (code) {
    case 1: return platform::RGB(255, 0, 0);
    case 3: return platform::RGB(255, 255, 255);
    case 4: return platform::RGB(255, 0, 255);
    case 5: return platform::RGB(125, 64, 0);
    default: return platform::RGB(0, 0, 0);
  }
}

// Map position of a longitude/latitude point. Both are narrowed to float first, and z is ignored.
QZ_Vector2D RiverMap(const QZ_GeoProj& p, const QZ_XYZ& v) {
  double xy[2];
  p.ToMapXYF(float(v.x), float(v.y), xy);
  return QZ_Vector2D(xy[0], xy[1]);
}

}  // namespace

// Parses tagged header lines up to "X_COORD", then rows of three numbers. The caller must fill box
// as west, east, south, north, because it is widened in place. On failure box and points are left
// as they were, but W, d0, H, V and the axis may already hold values from a "<fault" line, so a
// river that failed to load should be dropped.
bool QZ_River::ReadFile(const std::string& path, float box[4], std::string* why) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  std::string line, coordLine;
  float pcLo = 0, pcLa = 0;
  bool fault = false, header = false;
  while (RiverDataLine(f, line)) {
    if (RiverHas(line, "<coord")) {
      coordLine = line;
      // The "<coord" line has to precede "<fault": pcLo and pcLa are the fallbacks handed to the
      // axis keys below, and they are still 0 until this line has been read.
      pcLo = GetKeyFloat(line, "pC_lo=", pcLo);
      pcLa = GetKeyFloat(line, "pC_la=", pcLa);
    } else if (RiverHas(line, "<fault")) {
      fault = true;
      W = GetKeyFloat(line, "width=", 0.0f);
      d0 = GetKeyFloat(line, "shift=", 0.0f);
      H = GetKeyFloat(line, "placement_h=", 0.0f);
      V = GetKeyFloat(line, "placement_v=", 0.0f);
      axisOrigin = QZ_XYZ(GetKeyFloat(line, "p0_lo=", pcLo), GetKeyFloat(line, "p0_la=", pcLa), 0);
      axisEnd = QZ_XYZ(GetKeyFloat(line, "pd_lo=", pcLo), GetKeyFloat(line, "pd_la=", pcLa), 0);
    }
    if (RiverHas(line, "X_COORD")) {
      header = true;
      break;
    }
  }
  if (!header) {
    if (why) *why = path + ": no \"X_COORD\" line";
    return false;
  }
  // With a "<coord" line, x and y in the file are offsets from the projected point pC, so pC's map
  // position is added before Inverse turns the sum into degrees. Without one, x and y are taken as
  // longitude and latitude directly.
  std::unique_ptr<QZ_GeoProj> proj;
  double origin[2] = {0, 0};
  if (!coordLine.empty()) {
    proj.reset(QZ_GeoProj::CreateFromText(coordLine));
    proj->ForwardF(pcLo, pcLa, origin);
  }
  std::vector<QZ_XYZ> read;
  while (RiverDataLine(f, line)) {
    double x, y, z;
    // A row with fewer than three numbers, or with an infinite or NaN value, is skipped without
    // failing the file. A NaN let through would upset the box and the height comparison below.
    if (platform::ScanC(line.c_str(), "%lf %lf %lf", &x, &y, &z) != 3 || !std::isfinite(x) ||
        !std::isfinite(y) || !std::isfinite(z))
      continue;
    double lon = x, lat = y;
    if (proj) {
      double ll[2];
      proj->Inverse(origin[0] + x, origin[1] + y, ll);
      lon = ll[0], lat = ll[1];
    }
    read.emplace_back(lon, lat, z);
  }
  if (read.empty()) {
    if (why) *why = path + ": no point";
    return false;
  }
  for (const QZ_XYZ& p : read) {
    box[1] = std::max(box[1], float(p.x)), box[0] = std::min(box[0], float(p.x));
    box[3] = std::max(box[3], float(p.y)), box[2] = std::min(box[2], float(p.y));
  }
  // Puts the higher end first, so points run downstream; DetectDAxis relies on back() being the
  // downstream end. Heights of 120 at the front and 840 at the back cause a reversal, while equal
  // heights keep the file's order.
  if (read.back().z > read.front().z) std::reverse(read.begin(), read.end());
  points = std::move(read);
  if (!fault) {
    W = d0 = H = V = 0;
    // Without a "<fault" line the axis runs from the middle point to the downstream end, which is
    // why this follows the reversal. Five points give index 2 as the origin; a single point gives
    // an axis of zero length.
    const QZ_XYZ& o = points[points.size() / 2];
    axisOrigin = QZ_XYZ(o.x, o.y, 0);
    axisEnd = QZ_XYZ(points.back().x, points.back().y, 0);
  }
  return true;
}

QZ_GmapRiverSys::QZ_GmapRiverSys(const std::string& p) : QZ_Gmap(p) {
  header.shortName = GetFileNamePart(p, false);
  kind = 2;
  ResetOptionRows();
  header.varCount = 0;
  header.fieldCount = 0;
  // The box starts inside out, west 180 and east -180, so the first point read replaces both
  // limits through min and max. InitOptions recognises a box still in this state by west > east.
  SetDataBox(180, -180, 90, -90, 0, 0);
}

QZ_GmapRiverSys::~QZ_GmapRiverSys() {
  rivers_.clear();
  faults_.clear();
}

// Returns the number of rivers now held, or 0 with error_ set when the file can't be read. Rivers
// are keyed by file name without the folder deciding: if the name is already present, the first
// river stays and no second label is made, though the box has been widened by the new points.
int QZ_GmapRiverSys::AddRiverFile(const std::string& file) {
  auto river = std::make_unique<QZ_River>();
  float box[4] = {header.west, header.east, header.south, header.north};
  std::string why;
  if (!river->ReadFile(file, box, &why)) {
    error_ = why;
    return 0;
  }
  SetDataBox(box[0], box[1], box[2], box[3], 0, 0);
  const std::string name = GetFileNamePart(file, false);
  // Copied now because the river is handed over to the map in the next statement.
  const QZ_XYZ first = river->points.front();
  if (rivers_.emplace(name, std::move(river)).second) {
    // The label carries the map key as its text; FindObjectsNear depends on this to get from a
    // clicked label back to its river.
    auto label = std::make_unique<QZ_GeoObj>(name);
    label->position = first;
    objects.push_back(std::move(label));
  }
  return int(rivers_.size());
}

int QZ_GmapRiverSys::ReadFile(int) {
  error_.clear();
  // A project is known by its extension, not by a folder's name.
  if (!EndsWithNoCase(path, "xml") && !EndsWithNoCase(path, "fqf")) {
    if (!AddRiverFile(path)) return 0;
    InitOptions();
    return int(rivers_.size());
  }
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  // File names in a project are joined to the project's own folder.
  const std::string folder = GetFolderPart(path);
  std::string line, failed;
  while (RiverDataLine(f, line)) {
    if (!RiverHas(line, "type=\"RIVER\"")) continue;
    const std::string name = GetKeyWord(line, "file=", "");
    if (name.empty()) continue;
    // One unreadable river doesn't stop the load. Messages are gathered and logged, and the
    // project fails only if no river at all is held afterwards.
    if (!AddRiverFile(folder + name)) failed += (failed.empty() ? "" : "; ") + error_;
  }
  if (!failed.empty()) platform::LogText(platform::LogLevel::Warning, failed);
  if (rivers_.empty()) {
    error_ = failed.empty() ? path + ": no river named (type=\"RIVER\" file=...)" : failed;
    return 0;
  }
  // AddRiverFile may have left a message here from a river that failed; with at least one river
  // held, the load counts as a success.
  error_.clear();
  InitOptions();
  return int(rivers_.size());
}

// The layer keeps the bare pointer and doesn't delete it, so the fault must outlive its entry
// here. Null is ignored and a repeated name replaces the earlier pointer. The Fault row's list is
// written by InitOptions, so a fault added later can't be chosen until that list is rebuilt.
void QZ_GmapRiverSys::AddFault(const std::string& name, QZ_GmapStr* fault) {
  if (fault) faults_[name] = fault;
}

void QZ_GmapRiverSys::InitOptions() {
  // Widens the box outward to steps of 1/32 degree: a west limit of 120.51 becomes 3856/32 =
  // 120.5, and an east limit of 120.51 becomes 3857/32 = 120.53125. Limits already on a step stay
  // put, so repeated calls don't make the box grow.
  if (header.west <= header.east) {
    header.west = float(std::floor(32.0 * header.west) / 32);
    header.south = float(std::floor(32.0 * header.south) / 32);
    header.east = float(std::ceil(32.0 * header.east) / 32);
    header.north = float(std::ceil(32.0 * header.north) / 32);
  }
  QZ_OptionRow* r = header.rows;
  auto set = [&](int i, const char* label, const std::string& kindText, const char* hint, double v,
                 double v2, int type) {
    // The row is reset first, so fields not assigned below return to their defaults.
    r[i] = QZ_OptionRow();
    r[i].label = label;
    r[i].kind = kindText;
    r[i].hint = hint;
    r[i].value = v;
    r[i].value2 = v2;
    r[i].type = std::int16_t(type);
  };
  std::string streams, faults;
  int k = 0;
  // Numbers follow the map's key order. FindObjectsNear counts through the same map to set the
  // row, so both loops must keep the same order.
  for (const auto& [name, river] : rivers_)
    streams += platform::StrFormat("%02d: %s\n", k++, name.c_str());
  k = 0;
  for (const auto& [name, f] : faults_)
    faults += platform::StrFormat("%02d: %s\n", k++, name.c_str());
  // The Stream row below starts at size - 1, so the axis, zone and displacement rows must show the
  // last river too. With no river, a default QZ_River supplies the values.
  const QZ_River* last = rivers_.empty() ? nullptr : rivers_.rbegin()->second.get();
  const QZ_River none;
  const QZ_River& rv = last ? *last : none;
  // The last argument for the "Do.." rows (11, 12 and 20) and the value 5 of the "Auto
  // detection.." row match the commands RunOption switches on, so change them together.
  const double unset = -2e50;
  set(8, "Filtering", "#", "Range of Classes", 1, 9, 3);
  set(9, "Seperate", "", "Estimation of fault displacement", 0, unset, 0);
  set(10, "Stream", streams, "Select a stream for following data processing",
      double(rivers_.size()) - 1, 1, 3);
  set(11, "Fault", faults, "Select the target fault for following data processing", 0, 2, 3);
  set(12, "D-axis_O", "fmt=%12.7f", "lo, la. Define Org of the D-axis (normal to fault)",
      rv.axisOrigin.x, rv.axisOrigin.y, 3);
  set(13, "D-axis_E", "fmt=%12.7f", "lo, la. Define the downstream End point of the D-axis",
      rv.axisEnd.x, rv.axisEnd.y, 3);
  set(14, "Auto detection..", "BT:", "Determine the D-axis automatically", 5, unset, 0);
  set(15, "Fault zone", "#", "W, d0, Fault zone width and center shift in m", rv.W, rv.d0, 3);
  set(16, "Displacement", "#", "H-, V- displacements in m", rv.H, rv.V, 3);
  set(17, "Spline (m, k)", "#", "m, k: Spline dimention(m:10) and order (k:4) ", 5, 4, 3);
  set(18, "AR of error", "#", "nW, nAR: With (points) of running window and order of AR", 200, 20,
      3);
  set(19, "Knots Opt.", "QZ_CHECK", "Enable/Disable to optimize the knot lations", 0, 0, 3);
  set(20, "R-Data", "0: Horizontal \n1: Vertical \n2: 3D\n",
      "Select method for calculation of R-data", 0, 10, 0);
  set(21, "Do..", "0: Spline) [type=1]\n1: Moving window [type=1]\n",
      "Smoothing by spline or moving window", 0, 11, 0);
  set(22, "Do..",
      "0: BIC(n) [type=1]\n1: BIC(D0) [type=1]\n2: BIC(W) [type=1]\n3: BIC(W, D0) [type=1]\n",
      "Show BIC as a function of spline dimension", 0, 12, 0);
  set(23, "Seperate", "", "Statistical analysis", 0, unset, 0);
  set(24, "Do..", "0: L(r)[type=1]\n1: Zs(L) [type=1]\n",
      "Fractal river length and other statistics", 0, 20, 0);
  header.rowCount = kRowCount;
  helpDoc = "Lunavex_River.pdf";
}

namespace {
// The name after "%02d: " in a choice list, up to the line's end.
std::string RiverChoiceName(const std::string& list, int index) {
  // In "00: Ara\n01: Kiso\n", index 1 gives the key "01: ", found at 8; the name starts at 12 and
  // ends at 16, giving "Kiso". An unknown index gives an empty string, and a last line without a
  // newline is taken to its end.
  const std::string key = platform::StrFormat("%02d: ", index);
  const std::size_t at = list.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = list.find('\n', start);
  return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
}  // namespace

// Goes from the row's number to a name in the row's text, then to the map, so the choice means
// what the list shows even if the map has grown since. Also stores currentName_, which
// FractalLength prints in its title. Returns null if nothing matches.
QZ_River* QZ_GmapRiverSys::GetCurrentRiver() {
  if (rivers_.empty()) return nullptr;
  const double v = header.rows[kRowStream].value;
  // Written as a negated range so that NaN is refused too, and the cast to int below stays in
  // range.
  if (!(v >= 0 && v < 1e6)) return nullptr;
  const std::string name = RiverChoiceName(header.rows[kRowStream].kind, int(v));
  const auto it = rivers_.find(name);
  if (it == rivers_.end()) return nullptr;
  currentName_ = name;
  return it->second.get();
}

QZ_GmapStr* QZ_GmapRiverSys::GetCurrentFault() {
  if (faults_.empty()) return nullptr;
  const double v = header.rows[kRowFault].value;
  if (!(v >= 0 && v < 1e6)) return nullptr;
  const auto it = faults_.find(RiverChoiceName(header.rows[kRowFault].kind, int(v)));
  return it == faults_.end() ? nullptr : it->second;
}

// Needed whenever the selection or the river's own fields change; otherwise the next
// ApplyOptionsToRiver would write the old row values into the river.
void QZ_GmapRiverSys::RowsFromRiver(const QZ_River& r) {
  header.rows[kRowAxisOrigin].value = r.axisOrigin.x;
  header.rows[kRowAxisOrigin].value2 = r.axisOrigin.y;
  header.rows[kRowAxisEnd].value = r.axisEnd.x;
  header.rows[kRowAxisEnd].value2 = r.axisEnd.y;
  header.rows[kRowZone].value = r.W;
  header.rows[kRowZone].value2 = r.d0;
  header.rows[kRowDisplacement].value = r.H;
  header.rows[kRowDisplacement].value2 = r.V;
}

void QZ_GmapRiverSys::ApplyOptionsToRiver() {
  QZ_River* r = GetCurrentRiver();
  if (!r) return;
  const QZ_OptionRow* o = header.rows;
  r->axisOrigin = QZ_XYZ(o[kRowAxisOrigin].value, o[kRowAxisOrigin].value2, 0);
  r->axisEnd = QZ_XYZ(o[kRowAxisEnd].value, o[kRowAxisEnd].value2, 0);
  r->W = float(o[kRowZone].value), r->d0 = float(o[kRowZone].value2);
  r->H = float(o[kRowDisplacement].value), r->V = float(o[kRowDisplacement].value2);
  // Drops the fraction, so 5.9 becomes 5. The clamp keeps the cast within int, and NaN or infinity
  // becomes 0. The three settings below belong to the layer and are shared by its rivers.
  auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e6, 1e6)) : 0; };
  splineDimension = whole(o[kRowSpline].value);
  splineOrder = whole(o[kRowSpline].value2);
  knotOptimisation = whole(o[kRowKnots].value);
}

// Returns flags saying what the caller has to refresh, or 0 for nothing.
int QZ_GmapRiverSys::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  switch (row) {
    case kRowStream:
      if (QZ_River* river = GetCurrentRiver()) {
        RowsFromRiver(*river);
        return kQZ_RebuildSheet;
      }
      return 0;
    case kRowFault: return GetCurrentFault() ? kQZ_RedrawView : 0;
    case kRowSmooth:
      // One row serves both smoothing methods, as (m, k) for the spline or (nW, nNum) for the
      // moving window. Its label and values are therefore replaced together, so numbers entered
      // for one method don't carry over to the other.
      if (r[kRowSmooth].value == 0) {
        r[kRowSpline].label = "Spline (m, k)";
        r[kRowSpline].hint = "m, k: Spline dimention(m:10) and order (k:4) ";
      } else {
        r[kRowSpline].label = "nW, nNum";
        r[kRowSpline].hint = "nW, nNum: Window width(5) and number (4) ";
      }
      r[kRowSpline].value = 5;
      r[kRowSpline].value2 = 4;
      refreshRows[0] = kRowSpline;
      return kQZ_RebuildSheet;
    case kRowBic: {
      static const char* const hints[] = {"Show BIC as a function of spline dimension",
                                          "Show BIC as a function of D0, fault zone position",
                                          "Show BIC as a function of W, fault zone width",
                                          "Show BIC as a function of W and D0"};
      const double v = r[kRowBic].value;
      // The range test protects the array index; outside it, or for NaN, the hint stays as it was.
      if (v >= 0 && v < 4) r[kRowBic].hint = hints[int(v)];
      refreshRows[0] = kRowBic;
      return kQZ_RebuildSheet;
    }
    default: return 0;
  }
}

int QZ_GmapRiverSys::RunOption(QZ_GeoProj* p, int command, QZ_MultiVarObj* table) {
  if (rivers_.empty()) return 0;
  // Must come first: the commands read the river's fields, not the rows.
  ApplyOptionsToRiver();
  switch (command) {
    case 5: return DetectDAxis();
    case 11: {
      const double mode = header.rows[kRowRData].value;
      // An out-of-range mode is pulled to the nearest choice, so 7 becomes 2; NaN or infinity
      // becomes 0.
      const int m = std::isfinite(mode) ? int(std::clamp(mode, 0.0, 2.0)) : 0;
      return header.rows[kRowSmooth].value != 0 ? SmoothMovingWindow(p, table, m)
                                                : SplineDisplacement(p, table, m);
    }
    case 12: {
      const double v = header.rows[kRowBic].value;
      if (v == 0) return BicBySplineSize(p, table);
      if (v == 1) return BicByZoneCentre(p, table);
      if (v == 2) return BicByZoneWidth(p, table);
      if (v == 3) return BicByWidthAndCentre(p, table);
      // A number above the last listed choice is returned as it is, with nothing computed; a
      // fraction such as 1.5 matches no choice and gives 0.
      return v > 3 && v < 1e6 ? int(v) : 0;
    }
    case 20: {
      const double v = header.rows[kRowStatistics].value;
      if (v == 0) return FractalLength(p, table);
      if (v == 1) return ElevationProfile(p, table);
      return v > 1 && v < 1e6 ? int(v) : 0;
    }
    default: return 0;
  }
}

// Sets the axis at a crossing of the selected river and fault, working in degrees. Fault segments
// are the outer loops, so the first crossing along the fault's vertices wins, not the first along
// the river. Returns 0 and changes nothing if they don't meet.
int QZ_GmapRiverSys::DetectDAxis() {
  QZ_River* r = GetCurrentRiver();
  QZ_GmapStr* fault = GetCurrentFault();
  if (!r || !fault || r->points.size() < 2) return 0;
  const std::vector<QZ_XYZ>& pts = r->points;
  for (const QZ_StrLine& line : fault->lines)
    for (std::size_t i = 0; i + 1 < line.vertices.size(); ++i) {
      const QZ_Vector2D f0(line.vertices[i].x, line.vertices[i].y);
      const QZ_Vector2D f1(line.vertices[i + 1].x, line.vertices[i + 1].y);
      for (std::size_t j = 0; j + 1 < pts.size(); ++j) {
        QZ_Vector2D at;
        if (!QZ_Geometry::SegmentIntersection(f0, f1, QZ_Vector2D(pts[j].x, pts[j].y),
                                              QZ_Vector2D(pts[j + 1].x, pts[j + 1].y), at))
          continue;
        QZ_Vector2D t = f1 - f0;
        t.Normalize();
        t = QZ_Vector2D(t.y, -t.x);  // turned by 90 degrees
        const QZ_Vector2D last(pts.back().x, pts.back().y), first(pts.front().x, pts.front().y);
        // Of the two normals, takes the one pointing towards the downstream end. For a fault from
        // (0,0) to (0,2) crossed at (0,1), the normal is (1,0); with the river ending at (-3,1)
        // the product is -3, so it flips to (-1,0).
        if (t.x * (last.x - at.x) + t.y * (last.y - at.y) < 0) t = QZ_Vector2D(-t.x, -t.y);
        // The axis is as long as the distance to the nearer river end: with ends 3 and 5 away, it
        // gets length 3.
        const float length = float(std::min((last - at).Length(), (first - at).Length()));
        r->axisOrigin = QZ_XYZ(at.x, at.y, 0);
        r->axisEnd = QZ_XYZ(at.x + length * t.x, at.y + length * t.y, 0);
        // Without this, the next command would put the old axis from the rows back into the river.
        RowsFromRiver(*r);
        return kQZ_RebuildSheet | kQZ_RedrawView;
      }
    }
  return 0;
}

// Index of the first point on or past the line through the axis origin at right angles to the
// axis, or -1. With the origin at x = 0, the axis along +x and points at x = -8, -3 and 2, it
// returns 2. zc may be null; it receives that point's own height, not an interpolated one, and is
// untouched on -1.
int QZ_GmapRiverSys::FindAxisCrossing(QZ_GeoProj* p, float* zc) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || r->points.empty()) return -1;
  const QZ_Vector2D O = RiverMap(*p, r->axisOrigin), E = RiverMap(*p, r->axisEnd);
  QZ_Vector2D a = E - O;
  a.Normalize();
  const QZ_Vector2D p0 = RiverMap(*p, r->points[0]);
  for (std::size_t i = 1; i < r->points.size(); ++i) {
    const QZ_Vector2D P = RiverMap(*p, r->points[i]);
    // Points that coincide with the start are passed over, so index 0 is not a possible result.
    if ((P - p0).Length() < 1e-5) continue;
    if (a.x * (P.x - O.x) + a.y * (P.y - O.y) >= 0) {
      if (zc) *zc = float(r->points[i].z);
      return int(i);
    }
  }
  return -1;
}

// Divider method: walks the river with growing rulers, counts the steps, and fits a power law to
// count against ruler length.
int QZ_GmapRiverSys::FractalLength(QZ_GeoProj* p, QZ_MultiVarObj* t) {
  QZ_River* r = GetCurrentRiver();
  if (!r || !p || !t || !t->Allocate(4, 500)) return 0;
  std::vector<QZ_Vector2D> xy;
  xy.reserve(r->points.size());
  for (const QZ_XYZ& v : r->points) xy.push_back(RiverMap(*p, v));
  const int n = int(xy.size());
  std::vector<double> rulers;
  // Rulers run from 1.2 up to the first value of at least 1e5, which makes 64, well within the 500
  // asked of Allocate.
  for (double v = 1; v < 1e5;) {
    v *= 1.2;
    rulers.push_back(v);
  }
  double** col = t->GetColumns();
  int c = 0;
  for (double ruler : rulers) {
    int steps = 0;
    for (int i = 0; i < n;) {  // forward
      int j = i + 1;
      while (j < n && (xy[std::size_t(j)] - xy[std::size_t(i)]).Length() < ruler) ++j;
      if (j >= n) break;
      ++steps;
      i = j;
    }
    for (int i = n - 1; i >= 0;) {  // backward
      int j = i - 1;
      while (j >= 0 && (xy[std::size_t(j)] - xy[std::size_t(i)]).Length() < ruler) --j;
      if (j < 0) break;
      ++steps;
      i = j;
    }
    // If no point lies a ruler away from either end, longer rulers can't fit either. A zero count
    // would also have no logarithm for the fit.
    if (steps == 0) break;
    col[0][c] = ruler;
    // The remainder differs with the starting end, so the two walks are averaged: 7 and 8 steps
    // give 7.5. This is a step count, not count times ruler, which is why the dimension below is
    // simply -b.
    col[1][c] = steps * 0.5;
    ++c;
  }
  if (c < 2) return 0;
  double A = 0, b = 0, sb = 0, si = 0;
  QZ_Stati::FitPowerLaw(col[0], col[1], 0, 0, c, nullptr, &A, &b, &sb, &si);
  for (int i = 0; i < c; ++i) col[2][i] = A * std::pow(col[0][i], b);
  QZ_Var1D* v = t->GetVariables();
  // Axis tops are rounded up to a power of ten, so a first count of 340 gives 1000. The floor of 1
  // keeps lTop from falling below the axis start.
  const double rTop = std::pow(10.0, std::ceil(std::log10(rulers.back())));
  const double lTop = std::pow(10.0, std::ceil(std::log10(std::max(1.0, col[1][0]))));
  v[0].Set(c, 1, rTop, "r", "m", 1);
  v[0].logMode = 1;
  v[1].Set(c, 1, lTop, "L", " ", 2);
  v[1].logMode = 1;
  v[1].plotStyle = 1;
  v[2].Set(c, 1, lTop, "L", " ", 2);
  v[2].logMode = 1;
  t->columnCount = 3;
  t->dataRowCount = c;
  // The slope of log L against log r is minus the dimension.
  t->header[0] = platform::StrFormat("River: %s, Fractal dimension = %.2f(%.2f)",
                                     currentName_.c_str(), -b, si);
  t->headerCount = 1;
  return 1;
}

int QZ_GmapRiverSys::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  drawOrigin = {ox, oy};
  proj = p;
  if (!p || rivers_.empty()) return 0;
  const float* g = p->GetRegionF();
  if (g[QZ_GeoProj::kEast] < header.west || g[QZ_GeoProj::kWest] > header.east ||
      g[QZ_GeoProj::kNorth] < header.south || g[QZ_GeoProj::kSouth] > header.north)
    return 0;
  const platform::COLORREF colour = RiverLineColour(int(GetOptionValue(5)));
  // The width is cut to int when drawn, so a thin line of 0.2 arrives as 0, or as 2 in
  // MM_HIMETRIC.
  float width = p->thinLines ? 0.2f : GetOptionValue(6);
  if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
  auto at = [&](const QZ_XYZ& v) {
    double d[2];
    p->ToMapXYOffsetF(float(v.x), float(v.y), d);
    return platform::POINT{DeviceCoord(ox + scale * d[0]), DeviceCoord(oy + scale * d[1])};
  };
  QZ_PolyPlot poly;
  for (const auto& [name, river] : rivers_) {
    const std::vector<QZ_XYZ>& pts = river->points;
    const int n = int(pts.size());
    int i = 0;
    while (i < n) {
      while (i < n && !p->InRegionF(float(pts[std::size_t(i)].x), float(pts[std::size_t(i)].y)))
        ++i;
      if (i >= n) break;
      // Starts one point early so that the segment entering the region is drawn. With points out,
      // out, in, in, out, i is 2 and the run covers 1 to 4, then the search resumes at 4.
      int j = std::max(0, i - 1);
      poly.Clear();
      for (; j < n; ++j) {
        const QZ_XYZ& v = pts[std::size_t(j)];
        poly.AppendPoint(at(v));
        // The point is added before the test, so the segment leaving the region is drawn too. The
        // count check is there because the run's first point normally lies outside and would end
        // it at once.
        if (poly.GetPointCount() >= 2 && !p->InRegionF(float(v.x), float(v.y))) break;
      }
      poly.Draw(dc, platform::PS_SOLID, int(width), colour, true, false);
      i = std::max(j, i + 1);
    }
  }
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(255, 0, 0)));
    platform::BrushSelect brush(dc, platform::Brush::Hollow());
    for (const auto& [name, river] : rivers_) {
      const platform::POINT o = at(river->axisOrigin), e = at(river->axisEnd);
      // The origin circle has a fixed radius of 100 drawing units, whatever the scale.
      dc.Ellipse(o.x - 100, o.y - 100, o.x + 100, o.y + 100);
      dc.MoveTo(o.x, o.y);
      dc.LineTo(e.x, e.y);
    }
  }
  // Called last, so what the base class draws lies over the rivers and axes.
  QZ_Gmap::Draw(dc, ox, oy, p, scale);
  return 0;
}

// Besides finding the object, a hit with select above 0 makes the river behind it the current one,
// by setting the Stream row and loading that river's values into the rows. The first name in map
// order that contains the object's text is taken.
QZ_GeoObj* QZ_GmapRiverSys::FindObjectsNear(int x, int y, int select) {
  QZ_GeoObj* found = QZ_Gmap::FindObjectsNear(x, y, select);
  if (found && select > 0) {
    int i = 0;
    for (const auto& [name, river] : rivers_) {
      if (name.find(found->GetText()) != std::string::npos) {
        header.rows[kRowStream].value = i;
        RowsFromRiver(*river);
        break;
      }
      ++i;
    }
  }
  return found;
}
