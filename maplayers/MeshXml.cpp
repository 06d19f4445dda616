// The map and mesh blocks of a model file, the default meshes, the domain
// file of a point file, node-value expressions and the random field.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/Mesh.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {

// Size of the line buffer. ReadMeshSection and ReadMapBlock get their buffer as a bare pointer and
// read up to this many characters, so a caller must provide at least that much.
constexpr int kMeshXmlLine = 256;
// Centre of the map for texts that name no place, and for the default cylinder.
constexpr double kDefaultLon = 104.026533;
constexpr double kDefaultLat = 30.18818;

// Unit of a line's "l=": "mm" 0.001, "km" 1000, otherwise `current`.
float UnitFactor(const char* line, float current) {
  // Only the beginning of the word is compared. A plain "m" matches neither unit and takes the
  // current factor, which is 1 only if a unit block or the caller has set it so.
  const std::string unit = GetKeyWord(line, "l=", "");
  if (unit.rfind("mm", 0) == 0) return 0.001f;
  if (unit.rfind("km", 0) == 0) return 1000.0f;
  return current;
}

// Up to `max` numbers after `key`; returns the count read.
int ReadNumbersAfter(const char* expr, const char* key, double* out, int max) {
  // The first occurrence of the key counts, and reading stops at the first text that is no number.
  // "XY:0,10;0,5,3" gives the five values 0, 10, 0, 5 and 3; a key that is absent gives 0.
  const char* p = std::strstr(expr, key);
  if (!p) return 0;
  p += std::strlen(key);
  int n = 0;
  while (n < max) {
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    if (end == p) break;
    out[n++] = v;
    p = end;
    while (*p == ',' || *p == ';') ++p;
  }
  return n;
}

// Winding test with wide tolerances: 1 inside, 0 on the border, -1 outside.
int InsidePolygonLoose(const std::vector<QZ_Vector2D>& poly, double x, double y) {
  // Adds up the angles under which the edges are seen from the point: about 2 pi in size when
  // inside, 0 when outside and pi on an edge. The sign depends only on the sense of rotation and
  // is dropped, so the vertices may run either way.
  const std::size_t n = poly.size();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const QZ_Vector2D& a = poly[i];
    const QZ_Vector2D& b = poly[(i + 1) % n];
    // atan2 jumps by 2 pi at the negative x direction, so the difference is brought back to the
    // shorter turn. Without that a single edge crossing this direction would spoil the sum.
    double d = std::atan2(b.y - y, b.x - x) - std::atan2(a.y - y, a.x - x);
    while (d > 3.1416) d -= 2 * M_PI;
    while (d < -3.1416) d += 2 * M_PI;
    sum += d;
  }
  sum = std::fabs(sum);
  // The tolerance is 0.1 around pi for the border and 0.1 below 2 pi for the inside. A polygon
  // without points sums to 0 and counts as outside.
  if (sum > 3.0416 && sum < 3.2416) return 0;
  if (sum <= 6.1832) return -1;
  return 1;
}

bool Passes(const short* mask, int i) { return !mask || mask[i] > 0; }

// Truncation to int that keeps within its range (NaN gives 0): scales of
// files with absurd extents stay defined.
int TruncInt(double v) {
  // NaN is the one value unequal to itself. It has to be caught before the clamp, which would pass
  // it on to a conversion that is undefined.
  if (!(v == v)) return 0;
  return int(std::clamp(v, -2147483520.0, 2147483520.0));
}

// The scale of a default mesh: five times the larger extent, to one digit.
int DefaultScale(const QZ_MeshBox& d) {
  // An extent of 50 gives 250 before rounding. The lower limit of 1 below keeps a box without
  // extent from ending with scale 0.
  const int s = TruncInt(double(5.0f * std::max(d.xMax - d.xMin, d.yMax - d.yMin)));
  return std::max(1, TruncInt(QZ_Math::CeilOneDigitF(float(s))));
}

}  // namespace

// ---- projection helpers ----

void QZ_Mesh::ReplaceProjection(QZ_GeoProj* proj) {
  // The mesh owns its projection. The old one is gone after this call, so pointers to it must not
  // be used again, and passing the current projection itself would store a deleted object. Null
  // leaves the mesh without one.
  delete view_.projection;
  view_.projection = proj;
}

void QZ_Mesh::AreaFromProjection() {
  // Reads the geographic edges back from the projection, so it belongs after SetMapBox or
  // SetRegion and needs a projection to be present.
  const float* r = view_.projection->GetRegionF();
  view_.lonEast = r[QZ_GeoProj::kEast];
  view_.lonWest = r[QZ_GeoProj::kWest];
  view_.latNorth = r[QZ_GeoProj::kNorth];
  view_.latSouth = r[QZ_GeoProj::kSouth];
}

void QZ_Mesh::CopyDomainToProjection() {
  const QZ_MeshBox& d = view_.domain;
  // The visible part is reset to the whole domain, so an earlier narrower view box is lost.
  view_.viewBox = d;
  view_.projection->SetMapBox(d.xMin, d.xMax, d.yMin, d.yMax, d.zMin, d.zMax);
  float* r = view_.projection->GetRegionF();
  // SetMapBox takes the edges of the box; width and height are entries of their own in the region
  // array and are written here to agree with the domain.
  r[QZ_GeoProj::kWidth] = d.xMax - d.xMin;
  r[QZ_GeoProj::kHeight] = d.yMax - d.yMin;
}

// ---- the mesh block ----

int QZ_Mesh::ReadMeshSection(platform::File* file, char* line) {
  // Begins with the line in hand, which may already be the opening tag, and reads on if it is not.
  // The result is 1 at the closing tag and 0 when the file ends first; the axes read until then
  // stay in place.
  while (!std::strstr(line, "<mesh")) {
    if (std::strstr(line, "</mesh")) return 1;
    if (!ReadDataLine(line, file, kMeshXmlLine)) return 0;
  }
  type = GetKeyWord(line, "type=", "XYZ");
  order = GetKeyWord(line, "order=", "XYZ");
  // The shortened key matches the end of "structure=", the form that WriteModelText writes.
  structure = GetKeyWord(line, "ture=", "REGULAR");
  dimension = 0;
  while (ReadDataLine(line, file, kMeshXmlLine)) {
    if (std::strstr(line, "</mesh")) return 1;
    int axis = -1;
    if (std::strstr(line, "<x-axis"))
      axis = 0;
    else if (std::strstr(line, "<y-axis"))
      axis = 1;
    else if (std::strstr(line, "<z-axis"))
      axis = 2;
    if (axis < 0) continue;
    int n = GetKeyInt(line, "n=", 0);
    // Start and end are counted from 1 in the text and from 0 in memory, both inclusive. Left out,
    // they cover the whole axis.
    const long start = long(GetKeyInt(line, "ns=", 1)) - 1;
    const long end = long(GetKeyInt(line, "ne=", n)) - 1;
    const float delta = GetKeyFloat(line, "delta=", 0.0f);
    // The axes have fixed room: x and z 500 positions, y 10000 (a column per
    // x position once the nodes are placed). Longer axes are clipped.
    const int room = axis == 1 ? kMaxY : kMaxX;
    const int given = n;
    n = std::clamp(n, 0, room);
    if (given != n)
      platform::Log(platform::LogLevel::Warning, "mesh axis of %d positions clipped to %d", given,
                    n);
    std::vector<double>& pos = axis == 0 ? xAxis : axis == 1 ? yTable : zAxis;
    // With a delta the positions are the centres of equal cells: delta 2 gives 1, 3, 5 and so on,
    // and no numbers are read from the file.
    if (delta >= 1e-10f) {
      for (int i = 0; i < n; ++i) pos[std::size_t(i)] = (i + 0.5) * delta;
    } else if (n > 0) {
      std::vector<double> w(std::size_t(n), 0.0);
      ReadDoubleBlock(file, w.data(), n);
      // Position i is the running sum of the widths less half the first width. Widths 2, 2 and 4
      // sum to 2, 4 and 8 and give positions 1, 3 and 7. The half has to be taken before the
      // summing loop.
      const float a = float(w[0] * 0.5);
      for (int i = 1; i < n; ++i) w[std::size_t(i)] += w[std::size_t(i - 1)];
      for (int i = 0; i < n; ++i) pos[std::size_t(i)] = double(float(w[std::size_t(i)]) - a);
    }
    // Brought into the axis after clipping: an x axis of 600 positions with ne=600 ends up with
    // 500 positions and the end index 499. An empty axis gives 0 for both.
    const int s = int(std::clamp(start, 0L, long(std::max(0, n - 1))));
    const int e = int(std::clamp(end, 0L, long(std::max(0, n - 1))));
    if (axis == 0) {
      nx = n, xStart = s, xEnd = e;
    } else if (axis == 1) {
      ny = n, yStart = s, yEnd = e;
    } else {
      nz = n, zStart = s, zEnd = e;
    }
    // An axis counts as a dimension from three active positions on: ns=1 ne=3 counts, ns=1 ne=2
    // does not. ApplyRandomField chooses its method by this number.
    if (end - start > 1) ++dimension;
  }
  return 0;
}

// ---- the map block ----

bool QZ_Mesh::ReadMapBlock(platform::File* file, char* line, const std::string& folder,
                           float& factor, float& zoom) {
  // Handles the block line by line, so layer files are loaded with whatever the lines above them
  // have set. False comes back only for an unreadable structure-line file; the end of the file
  // counts as the end of the block. The factor and zoom belong to ReadMapSection and carry over
  // into a further map block.
  QZ_MeshView& v = view_;
  // A centre or coordinate line places the domain's box around its point:
  // ranges that come after it move that box as well, so that the order of
  // those lines does not matter (an area line gives its own box).
  bool boxFromPoint = false;
  // Gives the projection the domain as known so far and takes the geographic edges back from it.
  // CreateFromText may have given no projection, hence the test.
  auto placeBox = [&] {
    if (!v.projection) return;
    const QZ_MeshBox& d = v.domain;
    v.projection->SetMapBox(d.xMin, d.xMax, d.yMin, d.yMax, d.zMin, d.zMax);
    AreaFromProjection();
  };
  while (ReadDataLine(line, file, kMeshXmlLine)) {
    if (std::strstr(line, "</map")) return true;
    if (std::strstr(line, "<x-range") || std::strstr(line, "<y-range") ||
        std::strstr(line, "<z-range")) {
      // The unit on the line goes before the factor handed in: l=km with min=-5 and max=5 gives
      // -5000 to 5000 m.
      const float f = UnitFactor(line, factor);
      // Model files read on their own start with the factor 0: a range without
      // its unit then collapses, and the domain comes from the map box.
      if (f == 0.0f)
        platform::Log(platform::LogLevel::Warning,
                      "model range without a unit (l=m, km or mm) read as 0: %s", line);
      const float lo = GetKeyFloat(line, "min=", 0.0f) * f;
      const float hi = GetKeyFloat(line, "max=", 0.0f) * f;
      if (std::strstr(line, "<x-range")) {
        v.domain.xMin = lo, v.domain.xMax = hi;
        v.ngridX = GetKeyInt(line, "ngrid=", 0);
      } else if (std::strstr(line, "<y-range")) {
        v.domain.yMin = lo, v.domain.yMax = hi;
        v.ngridY = GetKeyInt(line, "ngrid=", 0);
      } else {
        v.domain.zMin = lo, v.domain.zMax = hi;
        zoom = GetKeyFloat(line, "z-zoom=", zoom);
        v.ngridZ = GetKeyInt(line, "ngrid=", 0);
      }
      if (boxFromPoint) placeBox();
    } else if (std::strstr(line, "<area")) {
      boxFromPoint = false;
      v.lonWest = GetKeyFloat(line, "lo_w=", 0.0f);
      v.lonEast = GetKeyFloat(line, "lo_e=", 0.0f);
      v.latSouth = GetKeyFloat(line, "la_s=", 0.0f);
      v.latNorth = GetKeyFloat(line, "la_n=", 0.0f);
      v.gridLine = GetKeyFloat(line, "line=", 1.0f);
      v.centreLon = (v.lonWest + v.lonEast) / 2;
      v.centreLat = (v.latSouth + v.latNorth) / 2;
      QZ_GeoProj* p = nullptr;
      // The words are searched in the whole line; "utm" is tested first, and without either word
      // the plain projection is used. WriteModelText writes the same words, so the kind survives
      // saving and reading.
      if (std::strstr(line, "utm"))
        p = new QZ_GeoProj_UTM(v.centreLon, v.centreLat, -1, "WGS 84");
      else if (std::strstr(line, "lam"))
        p = new QZ_GeoProj_LambertAEA(v.centreLon, v.centreLat, "WGS 84");
      else
        p = new QZ_GeoProj(v.centreLon, v.centreLat, "WGS 84");
      ReplaceProjection(p);
      // Uses the depth range known at this point. A z-range further down reaches the projection
      // later, when ReadMapSection calls CopyDomainToProjection.
      p->SetRegion(v.lonWest, v.lonEast, v.latSouth, v.latNorth, v.domain.zMin, v.domain.zMax);
    } else if (std::strstr(line, "<coord")) {
      ReplaceProjection(QZ_GeoProj::CreateFromText(line));
      placeBox();
      boxFromPoint = true;
    } else if (std::strstr(line, "<center")) {
      v.centreLon = GetKeyDouble(line, "lo=", 0.0);
      v.centreLat = GetKeyDouble(line, "la=", 0.0);
      ReplaceProjection(new QZ_GeoProj(v.centreLon, v.centreLat, "WGS 84"));
      placeBox();
      boxFromPoint = true;
    } else if (std::strstr(line, "<scale")) {
      // A value below 1 counts as not given, and ReadMapSection then works the scale out from the
      // domain and the page.
      v.scale = TruncInt(GetKeyFloat(line, "scale=", 0.0f));
    } else if (std::strstr(line, "file=")) {
      const std::string f = GetKeyWord(line, "file=", "");
      if (f.empty()) continue;
      const std::string path = folder + f;
      // The ending of the name chooses the reader: earthquake files first, then structure lines or
      // a line marked RIVER, and the general loader for the rest. The path is taken relative to
      // the model file's folder.
      if (EndsWithNoCase(f, "equ") || EndsWithNoCase(f, "eqt")) {
        LoadQuakeLayer(path, true, std::strstr(line, "M.SEIS") != nullptr);
      } else if (EndsWithNoCase(f, "str") || std::strstr(line, "RIVER")) {
        const bool lines = EndsWithNoCase(f, "str");
        QZ_LayerRequest r;
        r.path = path;
        r.name = GetFileNamePart(f, false);
        // The projection set by the lines above; it is null when neither an area, a centre nor a
        // coordinate line has come yet.
        r.proj = v.projection;
        r.line = line;  // survey origin "X=", "Y=", "Z=" and "lo=", "la="
        QZ_LayerMade made = QZ_LayerKinds::CreateKind(
            lines ? QZ_LayerKinds::kStructureLines : QZ_LayerKinds::kRiver, r);
        if (made.layer) {
          AppendLayer(std::move(made.layer), true);
        } else {
          SetMessage(made.message);
          // A structure-line file that cannot be read ends the map block.
          if (lines) return false;
        }
      } else {
        LoadLayerFile(path, true);
      }
    } else if (std::strstr(line, "<size")) {
      v.pageWidth = GetKeyInt(line, "w=", 200);
      v.pageHeight = GetKeyInt(line, "h=", 200);
      v.pageDepth = GetKeyInt(line, "d=", 200);
    }
  }
  return true;
}

int QZ_Mesh::ReadMapSection(platform::File* file, float unitFactor) {
  if (!file) return 0;
  const std::string folder = GetFolderPart(modelPath);
  // What a text without a map or mesh block must leave as it was.
  const QZ_MeshView saved = view_;
  QZ_GeoProj* const savedProj = view_.projection;
  // Emptied so that ReplaceProjection, called while the block is read, cannot delete the earlier
  // projection. That one is still needed if the text turns out to hold no block.
  view_.projection = nullptr;

  view_.centreLon = kDefaultLon;
  view_.centreLat = kDefaultLat;
  view_.domain = {-1000, 1000, -1000, 1000, -1000, 100};
  // Zero marks the scale as not given; it is worked out below once the domain is final.
  view_.scale = 0;
  float factor = unitFactor;
  float zoom = 1.0f;
  bool met = false;
  char line[kMeshXmlLine] = {};
  // Several map blocks may follow one another, and later lines override earlier ones. The mesh
  // block ends the reading, whether or not it was complete.
  while (ReadDataLine(line, file, kMeshXmlLine)) {
    if (std::strstr(line, "</mesh")) break;
    if (std::strstr(line, "<scalling")) {
      if (!ReadDataLine(line, file, kMeshXmlLine)) break;
      const std::string unit = GetKeyWord(line, "l=", "");
      // The unit stands on the line after the tag. Anything but mm or km sets the factor to 1
      // here, while UnitFactor would keep the one before; so this block makes later ranges without
      // a unit count in metres.
      factor = unit.rfind("mm", 0) == 0 ? 0.001f : unit.rfind("km", 0) == 0 ? 1000.0f : 1.0f;
    } else if (std::strstr(line, "<mesh")) {
      met = true;
      ReadMeshSection(file, line);
      break;
    } else if (std::strstr(line, "<map")) {
      met = true;
      if (!ReadMapBlock(file, line, folder, factor, zoom)) {
        // Skip to the next map or mesh block.
        while (ReadDataLine(line, file, kMeshXmlLine))
          if (std::strstr(line, "<map") || std::strstr(line, "<mesh")) break;
        if (std::strstr(line, "<mesh")) {
          ReadMeshSection(file, line);
          break;
        }
        if (std::strstr(line, "<map")) ReadMapBlock(file, line, folder, factor, zoom);
      }
    }
  }
  if (!met) {
    // Nothing was recognised, so the view goes back to its copy, with the scale, centre and domain
    // that were overwritten above, and the earlier projection returns to its place.
    delete view_.projection;
    view_ = saved;
    view_.projection = savedProj;
    return 0;
  }
  // The projection of the text replaces the one before.
  delete savedProj;

  QZ_MeshView& v = view_;
  if (!v.projection) {
    v.projection = new QZ_GeoProj(v.centreLon, v.centreLat, "WGS 84");
    const QZ_MeshBox& d = v.domain;
    v.projection->SetMapBox(d.xMin, d.xMax, d.yMin, d.yMax, d.zMin, d.zMax);
    AreaFromProjection();
  }
  // A width that has collapsed to nearly zero, as with ranges read under the factor 0, is not
  // used. The domain is then taken from the projection's map box; otherwise the domain rules and
  // the projection is fitted to it.
  if (v.domain.xMax - v.domain.xMin >= 1e-5f) {
    CopyDomainToProjection();
  } else {
    const float* r = v.projection->GetRegionF();
    v.domain = {r[QZ_GeoProj::kXmin], r[QZ_GeoProj::kXmax], r[QZ_GeoProj::kYmin],
                r[QZ_GeoProj::kYmax], r[QZ_GeoProj::kZmin], r[QZ_GeoProj::kZmax]};
  }
  if (v.scale < 1) {
    const float pw = float(std::max(1, v.pageWidth));
    const float ph = float(std::max(1, v.pageHeight));
    // Metres times 1000 over page millimetres: 20000 m on a 200 mm page gives 100000. The larger
    // of the two directions is taken so that the domain fits the page both ways.
    const int s = TruncInt(std::max((v.domain.xMax - v.domain.xMin) * 1000 / pw,
                                    (v.domain.yMax - v.domain.yMin) * 1000 / ph));
    const float c = QZ_Math::CeilOneDigitF(float(s));
    v.scale = c >= 1 ? TruncInt(c) : 1;
  }
  // Set at the end, because lines of the block may have replaced the projection after the zoom was
  // read.
  v.projection->zScale = zoom;
  return 1;
}

int QZ_Mesh::ReadModelFile(const char* path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) return 0;
  // Has to come before ReadMapSection, which finds the folder of the layer files from this path. A
  // file that cannot be opened leaves the old path.
  modelPath = path;
  return ReadMapSection(f, 0.0f);
}

// ---- writing the blocks back ----

std::string QZ_Mesh::WriteModelText() const {
  // Writes what ReadMapSection reads back: ranges, area, scale, page and axes. Layers are not
  // written. Nine significant digits are enough to restore a float exactly.
  const QZ_MeshView& v = view_;
  char b[512];
  // Ranges in metres whatever factor the reader is given.
  std::string out = "<scalling>\n<unit l=m/>\n<map>\n";
  platform::SPrintC(b, sizeof b, "<x-range l=m min=%.9g max=%.9g ngrid=%d/>\n", v.domain.xMin,
                    v.domain.xMax, v.ngridX);
  out += b;
  platform::SPrintC(b, sizeof b, "<y-range l=m min=%.9g max=%.9g ngrid=%d/>\n", v.domain.yMin,
                    v.domain.yMax, v.ngridY);
  out += b;
  platform::SPrintC(b, sizeof b, "<z-range l=m min=%.9g max=%.9g z-zoom=%.9g ngrid=%d/>\n",
                    v.domain.zMin, v.domain.zMax, v.projection ? v.projection->zScale : 1.0f,
                    v.ngridZ);
  out += b;
  // Kind 0 is the plain projection and is written without a word; 1 becomes "utm" and other kinds
  // "lam".
  if (v.projection && v.projection->Kind() != 0) {
    platform::SPrintC(b, sizeof b, "<area lo_w=%.9g lo_e=%.9g la_s=%.9g la_n=%.9g line=%.9g %s/>\n",
                      v.lonWest, v.lonEast, v.latSouth, v.latNorth, v.gridLine,
                      v.projection->Kind() == 1 ? "utm" : "lam");
  } else {
    platform::SPrintC(b, sizeof b, "<area lo_w=%.9g lo_e=%.9g la_s=%.9g la_n=%.9g line=%.9g/>\n",
                      v.lonWest, v.lonEast, v.latSouth, v.latNorth, v.gridLine);
  }
  out += b;
  platform::SPrintC(b, sizeof b, "<scale scale=%d/>\n<size w=%d h=%d d=%d/>\n</map>\n", v.scale,
                    v.pageWidth, v.pageHeight, v.pageDepth);
  out += b;
  out += "<mesh type=\"" + type + "\" order=\"" + order + "\" structure=\"" + structure + "\">\n";
  const struct {
    const char* tag;
    int n, s, e;
    const std::vector<double>* pos;
  } axes[3] = {{"x", nx, xStart, xEnd, &xAxis},
               {"y", ny, yStart, yEnd, &yTable},
               {"z", nz, zStart, zEnd, &zAxis}};
  for (const auto& a : axes) {
    if (a.n <= 0) continue;
    // Start and end are turned back to counting from 1. The y axis is written from the first ny
    // entries of its table, the heights of the first column.
    platform::SPrintC(b, sizeof b, "<%s-axis n=%d ns=%d ne=%d>\n", a.tag, a.n, a.s + 1, a.e + 1);
    out += b;
    // The reader places position i at the running width sum minus half the
    // first width: the first width is twice the first position, the others
    // the steps between positions.
    for (int i = 0; i < a.n; ++i) {
      // Positions 1, 3 and 7 are written as 2, 2 and 4, which the reader turns into 1, 3 and 7
      // again.
      const double w =
          i == 0 ? 2 * (*a.pos)[0] : (*a.pos)[std::size_t(i)] - (*a.pos)[std::size_t(i - 1)];
      // Ten numbers to a line, and a line break after the last one in any case, so that the
      // closing tag starts on its own line.
      platform::SPrintC(b, sizeof b, "%.9g%s", w, (i % 10 == 9 || i == a.n - 1) ? "\n" : " ");
      out += b;
    }
    platform::SPrintC(b, sizeof b, "</%s-axis>\n", a.tag);
    out += b;
  }
  out += "</mesh>\n";
  return out;
}

int QZ_Mesh::SaveModelFile(const std::string& path) const {
  return platform::WriteFileAtomically(path, WriteModelText()) ? 1 : 0;
}

// ---- default meshes ----

int QZ_Mesh::SetDefaultCube(const QZ_MeshView& box, float lon, float lat) {
  QZ_MeshView& v = view_;
  v.centreLon = lon;
  v.centreLat = lat;
  // Of the box given, only its view box is used. The projection is then created around the centre,
  // fitted to the domain, and asked for the geographic edges.
  v.domain = box.viewBox;
  type = "XYZ, CUBE";
  order = "XYZ";
  structure = "REGULAR";
  nx = ny = nz = 1;
  xStart = xEnd = yStart = yEnd = zStart = zEnd = 0;
  // Set by hand, although the axes have one position each. With 3 ApplyRandomField leaves the
  // values of such a mesh as they are.
  dimension = 3;
  ReplaceProjection(new QZ_GeoProj(lon, lat, "WGS 84"));
  const QZ_MeshBox& d = v.domain;
  v.projection->SetMapBox(d.xMin, d.xMax, d.yMin, d.yMax, d.zMin, d.zMax);
  AreaFromProjection();
  CopyDomainToProjection();
  v.scale = DefaultScale(d);
  // An area of less than one degree either way gets no grid lines. A larger one keeps the spacing
  // it had.
  if (std::min(v.lonEast - v.lonWest, v.latNorth - v.latSouth) < 1.0f) v.gridLine = 0;
  return 1;
}

int QZ_Mesh::SetDefaultCylinder(float radius, float zMin, float zMax) {
  QZ_MeshView& v = view_;
  v.centreLon = kDefaultLon;
  v.centreLat = kDefaultLat;
  // The square around the circle of the given radius; the round shape itself is recorded only in
  // the type text.
  v.domain = {-radius, radius, -radius, radius, zMin, zMax};
  type = "XYZ, CYLINDER";
  order = "XYZ";
  structure = "REGULAR";
  nx = ny = 50;
  xStart = yStart = 0;
  xEnd = yEnd = 49;
  const QZ_MeshBox& d = v.domain;
  for (int i = 0; i < 50; ++i) {
    xAxis[std::size_t(i)] = d.xMin + (i + 0.5) * (d.xMax - d.xMin) / 49;
    yTable[std::size_t(i)] = d.yMin + (i + 0.5) * (d.yMax - d.yMin) / 49;
  }
  nz = 1;
  zStart = zEnd = 0;
  zAxis[0] = 0;
  // Two dimensions, so that ApplyRandomField works on the x-y plane; z has a single position at 0.
  dimension = 2;
  ReplaceProjection(new QZ_GeoProj(v.centreLon, v.centreLat, "WGS 84"));
  v.projection->SetMapBox(d.xMin, d.xMax, d.yMin, d.yMax, d.zMin, d.zMax);
  AreaFromProjection();
  CopyDomainToProjection();
  v.scale = DefaultScale(d);
  return 1;
}

// ---- the domain file of a point file ----

int QZ_Mesh::OpenPointFileWithDomain(const char* path) {
  const std::string p = path ? path : "";
  // The last three characters give way to "par": "wells.dat" looks for "wells.par". A path shorter
  // than three characters gets "par" added to it.
  const std::string domainFile = (p.size() >= 3 ? p.substr(0, p.size() - 3) : p) + "par";
  modelPath = p;
  QZ_TextReader reader;
  if (platform::File* f = ::FileExists(domainFile) ? reader.Open(domainFile) : nullptr) {
    char line[kMeshXmlLine];
    while (ReadDataLine(line, f, kMeshXmlLine)) {
      // Each matching line sets the mesh anew, so the last one counts. Limits missing on the line
      // take the values given here, and a file with neither word leaves the mesh as it was.
      if (std::strstr(line, "CYLINDER")) {
        SetDefaultCylinder(GetKeyFloat(line, "R=", 25.0f), GetKeyFloat(line, "Zmin=", -62.5f),
                           GetKeyFloat(line, "Zmax=", 62.5f));
      } else if (std::strstr(line, "CUBE")) {
        QZ_MeshView box;
        box.viewBox = {GetKeyFloat(line, "Xmin=", -25.0f), GetKeyFloat(line, "Xmax=", 25.0f),
                       GetKeyFloat(line, "Ymin=", -25.0f), GetKeyFloat(line, "Ymax=", 25.0f),
                       GetKeyFloat(line, "Zmin=", -62.5f), GetKeyFloat(line, "Zmax=", 62.5f)};
        SetDefaultCube(box, 100.0f, 30.0f);
      }
    }
  } else {
    QZ_MeshView box;
    box.viewBox = {-1000, 1000, -1000, 1000, -1000, 1000};
    SetDefaultCube(box, 100.0f, 30.0f);
  }
  // Comes last, so that domain and projection are in place when the points are loaded. Whether the
  // layer could be read does not change the result of 1.
  LoadPointSetLayer(p, false);
  return 1;
}

// ---- node values ----

void QZ_Mesh::SetNodeValues(const char* expr, QZ_Var1D* var, const short* mask) {
  // The forms are tried in a fixed order: random field, rectangle, ramp along an axis, polygon,
  // plain number. The first key found settles it, and too few numbers after it leave the variable
  // unchanged.
  if (!expr || !var || !var->values) return;
  if (const char* r = std::strstr(expr, "RAND:")) {
    ApplyRandomField(r + 5, var, mask);
    return;
  }
  // Nodes that exist both in the node array and in the variable.
  const int n = std::min({nodeCount, int(nodes.size()), var->count});
  double* values = var->values;
  double a[16];
  // Calls set for the nodes that pass the mask; a null mask lets them all through.
  auto each = [&](auto&& set) {
    for (int i = 0; i < n; ++i)
      if (Passes(mask, i)) set(i, nodes[std::size_t(i)]);
  };
  // Must be tested before the single axes, because "XY:" also contains "Y:". The five numbers are
  // x from and to, y from and to, and the value; the borders belong to the rectangle.
  if (std::strstr(expr, "XY:")) {
    if (ReadNumbersAfter(expr, "XY:", a, 5) < 5) return;
    each([&](int i, const QZ_Point3F& p) {
      if (p.x >= a[0] && p.x <= a[1] && p.y >= a[2] && p.y <= a[3]) values[i] = a[4];
    });
    return;
  }
  for (int axis = 0; axis < 3; ++axis) {
    const char* key = axis == 0 ? "X:" : axis == 1 ? "Y:" : "Z:";
    if (!std::strstr(expr, key)) continue;
    const int c = ReadNumbersAfter(expr, key, a, 4);
    if (c < 3) return;
    const double x0 = a[0], x1 = a[1], u = a[2], w = c >= 4 ? a[3] : a[2];
    each([&](int i, const QZ_Point3F& p) {
      const double t = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
      if (t < x0 || t > x1) return;
      // Linear from u at x0 to w at x1: "X:0,100,1,3" gives 1.5 at x = 25. With three numbers w
      // equals u and the value is constant, and a range of zero length takes u instead of dividing
      // by zero. Nodes outside keep their values.
      values[i] = x1 != x0 ? u + (w - u) * (t - x0) / (x1 - x0) : u;
    });
    return;
  }
  if (std::strstr(expr, "P:")) {
    const int c = ReadNumbersAfter(expr, "P:", a, 14);
    // Coordinate pairs followed by one value: nine numbers make four corners and the value a[8].
    // At most six corners fit into the 14 numbers read. Points on the border are set as well.
    const int nv = (c - 1) / 2;
    if (nv < 3) return;
    std::vector<QZ_Vector2D> poly;
    for (int k = 0; k < nv; ++k) poly.emplace_back(a[2 * k], a[2 * k + 1]);
    const double v = a[2 * nv];
    each([&](int i, const QZ_Point3F& p) {
      if (InsidePolygonLoose(poly, p.x, p.y) >= 0) values[i] = v;
    });
    return;
  }
  char* end = nullptr;
  const double v = platform::StrToDouble(expr, &end);
  // No number at the beginning means the text is not understood, and the variable stays as it is
  // instead of being set to 0.
  if (end == expr) return;
  each([&](int i, const QZ_Point3F&) { values[i] = v; });
}

void QZ_Mesh::ApplyRandomField(const char* text, QZ_Var1D* var, const short* mask) {
  if (!text || !var || !var->values) return;
  QZ_Rand_SpatialCorrelated gen{std::string(text)};
  // Along a line the generator works directly on the values in index order. The mask is copied for
  // the variable's full count, so it must hold that many entries here.
  if (dimension == 1) {
    std::vector<double> m;
    if (mask) {
      m.resize(std::size_t(var->count));
      for (int i = 0; i < var->count; ++i) m[std::size_t(i)] = mask[i];
    }
    gen.ApplyToValues(var->values, var->count, mask ? m.data() : nullptr);
    return;
  }
  if (dimension != 2) return;
  const QZ_MeshBox& b = view_.viewBox;
  const double L = std::max(b.yMax - b.yMin, b.xMax - b.xMin);
  // The field is a square of m by m cells over the longer side of the view box, so that its cells
  // are square even when the box is not.
  const int m = std::max(yEnd - yStart, xEnd - xStart);
  if (m < 1 || L <= 0) return;
  std::vector<double> store(std::size_t(m) * std::size_t(m), 0.0);
  std::vector<double*> rows(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) rows[std::size_t(j)] = store.data() + std::size_t(j) * m;
  if (!gen.GenerateField(L, rows.data(), m, m)) return;
  const double c = L / m;
  const bool log10 = gen.text.find("log10") != std::string::npos;
  const int n = std::min({nodeCount, int(nodes.size()), var->count});
  for (int k = 0; k < n; ++k) {
    if (!Passes(mask, k)) continue;
    const QZ_Point3F& p = nodes[std::size_t(k)];
    // With L = 2000 and m = 50 a cell measures 40, so a node 90 from the left edge falls into
    // column 2. The range is tested before the conversion to an index; nodes outside the field
    // keep their values.
    const double fi = std::floor((p.x - b.xMin) / c), fj = std::floor((p.y - b.yMin) / c);
    if (fi < 0 || fj < 0 || fi >= m || fj >= m) continue;
    const double f = rows[std::size_t(fj)][std::size_t(fi)];
    // A log10 field works as a factor: f = 0.5 multiplies the value by about 3.16. Otherwise f is
    // added.
    if (log10)
      var->values[k] *= std::pow(10.0, f);
    else
      var->values[k] += f;
  }
}

// ---- axes and nodes ----

void QZ_Mesh::SyncAxesWithNodes(QZ_Var1D* vars, int count) {
  // Both ends belong to the active range, hence the 1. These counts are set even when there are no
  // nodes, while everything below needs them.
  activeNx = xEnd - xStart + 1;
  activeNy = yEnd - yStart + 1;
  activeNz = zEnd - zStart + 1;
  const int nn = std::min(nodeCount, int(nodes.size()));
  if (nn < 1) return;
  const QZ_Point3F& a = nodes.front();
  const QZ_Point3F& z = nodes[std::size_t(nn - 1)];
  // Decides the direction of copying. If the first and the last node lie within 0.01 of each other
  // on all three axes, the nodes count as not yet placed and take positions from the axes;
  // otherwise the axes are filled from the nodes. A single node falls into the first case.
  const bool toNodes =
      std::fabs(a.x - z.x) < 0.01f && std::fabs(a.y - z.y) < 0.01f && std::fabs(a.z - z.z) < 0.01f;
  const int NX = std::min(activeNx, kMaxX), NY = std::min(activeNy, kMaxY);
  auto node = [&](long i) -> QZ_Point3F* {
    return i >= 0 && i < nn ? &nodes[std::size_t(i)] : nullptr;
  };
  auto yAt = [&](int j, bool reversed) -> double& {
    return yTable[std::size_t(reversed ? NY - 1 - j : j)];
  };
  // The order text tells how nodes are numbered: x runs fastest for "XYZ" and "XY-Z", y for "YXZ"
  // and "Y-XZ". The two with a minus use the y table from its far end. With any other order only
  // the active counts are set.
  const bool xyz = order == "XYZ", xyMz = order == "XY-Z", yxz = order == "YXZ",
             yMxz = order == "Y-XZ";
  if (!xyz && !xyMz && !yxz && !yMxz) return;
  const bool yFirst = yxz || yMxz;
  const bool reversed = xyMz || yMxz;
  for (int k = 0; k < NX; ++k) {
    // First node of column k. When y runs fastest and activeNy is 20, column 3 begins at node 60;
    // when x runs fastest it is simply node 3.
    QZ_Point3F* p = node(yFirst ? long(k) * activeNy : k);
    if (!p) continue;
    if (toNodes)
      p->x = float(xAxis[std::size_t(k)]);
    else
      xAxis[std::size_t(k)] = p->x;
  }
  if (xyz && !toNodes) {
    for (int k = 0; k < NX; ++k)
      for (int j = 0; j < NY; ++j) {
        // Fills one run of heights per column, so columns may differ. With activeNy = 20 the
        // height of column 2, row 5 goes to entry 45 and comes from node 5 * activeNx + 2. Entries
        // beyond the table are dropped.
        const std::size_t at = std::size_t(k) * std::size_t(activeNy) + std::size_t(j);
        QZ_Point3F* p = node(long(j) * activeNx + k);
        if (p && at < yTable.size()) yTable[at] = p->y;
      }
    for (int l = 0; l < std::min(activeNz, kMaxZ); ++l)
      if (QZ_Point3F* p = node(long(l) * activeNx * activeNy)) zAxis[std::size_t(l)] = p->z;
  } else {
    // One column of heights serves the whole mesh here, read from or written to the nodes of the
    // first column.
    for (int j = 0; j < NY; ++j) {
      QZ_Point3F* p = node(yFirst ? j : long(j) * activeNx);
      if (!p) continue;
      if (toNodes)
        p->y = float(yAt(j, reversed));
      else
        yAt(j, reversed) = p->y;
    }
  }
  // Given only for a real plane of at least two by two positions whose nodes all exist. The order
  // is rows by y and then columns by x, the arrangement in which DrawVariableMap reads the display
  // grid.
  if (xyz && activeNy > 1 && activeNx > 1 && long(activeNy) * activeNx <= nodeCount)
    for (int i = 0; i < count; ++i) vars[i].SetGridShape(activeNy, activeNx);
}
