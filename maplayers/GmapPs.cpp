// The point-set layer and the timed point-set layer: reading, option rows,
// projection and writing (the drawing is in GmapPsDraw.cpp and GmapPsDrawPoints.cpp).
#include "maplayers/GmapPs.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdint>
#include <utility>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "maplayers/GmapPsText.h"
#include "maplayers/SizeClasses.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"

using platform::DC;

namespace {

// Longest data line the point-set reader accepts. QZ_ReadWholeDataLine flags a longer one as cut,
// and ReadFile then stops rather than take a truncated number for a real one.
constexpr int kDataLine = 2048;
constexpr int kVertexLine = 256;
// Upper bound for the vertex count a [LINE] row may announce. The count comes from the file and
// drives the reading loop, so it is checked before the loop starts.
constexpr int kMaxLineVertices = 1000000;

// Numbers of a data line; fields are separated by ';', ',', blanks or tabs.
int SplitNumbers(const char* line, double* out, int maxN) {
  // Runs of separators count as one, so "1,,2" gives two numbers and an empty field cannot stand
  // for zero. Text after a number within its field is dropped: "12abc 5" gives 12 and 5.
  int n = 0;
  const char* p = line;
  while (*p && n < maxN) {
    while (*p && std::strchr(";, \t\r\n", *p)) ++p;
    if (!*p) break;
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    // A field that does not start with a number ends the split. The caller sees this only as a
    // smaller count, which is how ReadFile recognises the end of the data rows.
    if (end == p) break;
    out[n++] = v;
    p = end;
    while (*p && !std::strchr(";, \t\r\n", *p)) ++p;  // rest of the field
  }
  return n;
}

}  // namespace

bool QZ_ReadWholeDataLine(char* buffer, platform::File* file, int size, bool* cut) {
  *cut = false;
  // The result is true for a cut line too, so callers must test *cut as well. A false result means
  // that no line was read.
  if (!ReadDataLine(buffer, file, size)) return false;
  if (int(std::strlen(buffer)) < size - 1) return true;
  *cut = true;
  // The remainder of an overlong line is consumed in chunks up to its newline. Without this the
  // next call would start in the middle of the same line and take its tail for a new row.
  char rest[512];
  for (;;) {
    if (!file->ReadString(rest, sizeof rest)) break;
    const std::size_t n = std::strlen(rest);
    if (n > 0 && rest[n - 1] == '\n') break;
  }
  return true;
}

// Returns 1 inside, 0 on the boundary and -1 outside, so callers that test for < 0 keep boundary
// points. For the square (0,0) (4,0) (4,4) (0,4), point (1,1) gives 1, (4,2) gives 0 and (5,2)
// gives -1.
int QZ_InsidePolygon(const std::vector<QZ_Vector2D>& poly, double x, double y) {
  const std::size_t n = poly.size();
  // Fewer than three vertices enclose nothing and are treated as no restriction, so every point
  // counts as inside.
  if (n < 3) return 1;
  bool inside = false;
  // j trails i by one vertex and starts at the last, so the closing edge is tested too and the
  // polygon need not repeat its first point.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    // On the edge from j to i?
    const double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
    // The cross product is zero on the infinite line through the edge, so the box test is needed
    // to limit the match to the segment itself. The tolerance grows with the edge length because
    // the cross product does.
    if (std::fabs(cross) <= 1e-12 * (std::fabs(xj - xi) + std::fabs(yj - yi) + 1) &&
        std::min(xi, xj) <= x && x <= std::max(xi, xj) && std::min(yi, yj) <= y &&
        y <= std::max(yi, yj))
      return 0;
    // Even-odd rule: each edge crossed to the right of the point flips the state. Comparing with >
    // at both ends counts a vertex shared by two edges once, and it rules out horizontal edges, so
    // the division by yj - yi never meets zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? 1 : -1;
}

// ---------------------------------------------------------------------------
// QZ_GmapPs

QZ_GmapPs::QZ_GmapPs(const std::string& p, const std::string& title) : QZ_Gmap(p) {
  header.shortName = title.empty() ? GetFileNamePart(p, false) : title;
  kind = 0x1001;
  ResetOptionRows();
  timeZone = 0;
  refTime = 0;
}

QZ_GmapPs::~QZ_GmapPs() = default;

bool QZ_GmapPs::PassesShowRanges(const QZ_GeoSym& s) const {
  const float* v = s.GetValues();
  // Only variables that both the header and the symbol have are tested, so a symbol with fewer
  // values is not rejected for the rest. Both limits are inclusive.
  const int n = std::min(header.varCount, s.GetValueCount());
  for (int i = 0; i < n; ++i)
    if (v[i] < header.lower[i] || v[i] > header.upper[i]) return false;
  return true;
}

int QZ_GmapPs::DeleteAllPoints() {
  items.clear();
  return 1;
}

int QZ_GmapPs::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj*) {
  switch (code) {
    case 1: return ImportFile(p, 0);
    case 2: return AddNoise();
    case 3: return ClearTidalFlag();
    default: return 0;
  }
}

int QZ_GmapPs::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target =
      platform::FileDialog::AskSave("Save selected data", "(*.ps0)|*.ps0||", {}, "ps0");
  if (target.empty()) return 0;
  return WriteFile(target, p, polygon);
}

int QZ_GmapPs::WriteFile(const std::string& target, QZ_GeoProj* p,
                         const std::vector<QZ_Vector2D>* polygon) {
  // WritePsdata reports failure as -1. Here that becomes 0, so callers of WriteFile cannot tell a
  // failed write from a table without rows.
  return std::max(0, WritePsdata(target, p, polygon));
}

int QZ_GmapPs::ReadFile(int) {
  error_.clear();
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  // Parsing overwrites the header in place. This copy puts the old one back when the parse fails
  // or the section kind is not accepted.
  const QZ_GmapHeader saved = header;
  // An inverted box is the empty start for the min/max updates in the row loop: widened by a
  // single longitude of 103, it becomes west = east = 103.
  header.west = 180;
  header.east = -180;
  header.south = 90;
  header.north = -90;
  if (!ParseTextMap(f)) {
    const std::string why = error_;
    header = saved;
    error_ = why;
    return 0;
  }
  const int kindOfData = header.sectionKind;
  if (kindOfData != 6 && kindOfData != 2) {
    header = saved;
    error_ = "a point-set map holds a [DATA] or [DATA-SHORT] section";
    platform::Log(platform::LogLevel::Warning, "%s: %s", path.c_str(), error_.c_str());
    return 0;
  }
  // The old points go only once the header has been accepted, so the failures above leave them in
  // place. The projected copies in drawn go with them.
  DeleteAllPoints();
  drawn.clear();
  const int nv = header.varCount;
  // Count of leading position numbers: degrees, minutes and seconds for longitude and then
  // latitude, or two decimal degrees. The variables follow from index npos. The num array has room
  // for six plus kMaxVars, so varCount must stay within kMaxVars.
  const int npos = kindOfData == 6 ? 6 : 2;
  char line[kDataLine];
  double num[6 + QZ_GmapHeader::kMaxVars];
  bool pending = hasPending_;  // an old map's first data line, already read
  // Cleared at once so that a later read does not replay the line; the local copy of the flag
  // carries it through this read.
  hasPending_ = false;
  auto next = [&](char* buf) {
    if (pending) {
      pending = false;
      platform::SPrintC(buf, kDataLine, "%s", pendingLine_.c_str());
      return true;
    }
    bool cut = false;
    return QZ_ReadWholeDataLine(buf, f, kDataLine, &cut) && !cut;  // a cut line ends reading
  };
  while (next(line)) {
    const int got = SplitNumbers(line, num, npos + nv);
    // A row without a full position ends the data section quietly. Rows read before it are kept
    // and the read still counts as a success.
    if (got < npos) break;
    double lon, lat;
    if (npos == 6) {
      // For example, 103 30 36 becomes 103 + 0.5 + 0.01 = 103.51 degrees.
      lon = num[0] + num[1] / 60 + num[2] / 3600;
      lat = num[3] + num[4] / 60 + num[5] / 3600;
    } else {
      lon = num[0];
      lat = num[1];
    }
    if (!std::isfinite(lon) || !std::isfinite(lat)) break;
    float values[QZ_GmapHeader::kMaxVars] = {};
    for (int i = 0; i < nv; ++i) {
      // Variables absent at the end of a row become 0 so that every symbol has nv values. The show
      // ranges are widened by each value, substitutes included, so a row just read is not hidden
      // by the limits that came with the header.
      values[i] = i + npos < got ? float(num[npos + i]) : 0.0f;
      header.lower[i] = std::min(header.lower[i], double(values[i]));
      header.upper[i] = std::max(header.upper[i], double(values[i]));
    }
    header.west = std::min(header.west, float(lon));
    header.east = std::max(header.east, float(lon));
    header.south = std::min(header.south, float(lat));
    header.north = std::max(header.north, float(lat));
    std::vector<QZ_XYZ> vertices;
    int style = 0;
    // In a line map each data row is followed by a [LINE] row with vertex count and style, then
    // that many vertex rows. The symbol is stored only after all of them were read, so a break
    // anywhere in here drops the incomplete symbol and keeps the earlier ones.
    if (header.lineMap) {
      char vline[kDataLine];
      bool cut = false;
      if (!QZ_ReadWholeDataLine(vline, f, kDataLine, &cut) || cut) break;
      int n = 0;
      if (platform::ScanC(vline, " [LINE] %d %d", &n, &style) < 2) break;
      if (n < 0 || n > kMaxLineVertices) {
        platform::Log(platform::LogLevel::Warning, "%s: a line of %d vertices is refused",
                      path.c_str(), n);
        break;
      }
      bool whole = true;
      for (int k = 0; k < n; ++k) {
        char v[kVertexLine];
        double xy[2];
        bool cutV = false;
        if (!QZ_ReadWholeDataLine(v, f, kVertexLine, &cutV) || cutV || SplitNumbers(v, xy, 2) < 2) {
          whole = false;
          break;
        }
        vertices.emplace_back(xy[0], xy[1], 0.0);
      }
      if (!whole) break;
    }
    // Taken before the constructor call because the order in which arguments are evaluated is
    // unspecified; vertices.size() beside std::move(vertices) could already see an emptied vector.
    const int count = int(vertices.size());
    auto sym = std::make_unique<QZ_GeoSym>(lon, lat, 0.0, count, 0, style, std::move(vertices));
    if (nv > 0) sym->SetValues(values, nv);
    items.push_back(std::move(sym));
  }
  return 1;
}

// Rebuilds drawn, the projected copy that DrawGL and WritePsdata work from, out of the symbols
// that pass the show ranges and lie in the region. The result is 0 in either case and is not a
// count.
int QZ_GmapPs::Project(QZ_GeoProj* p) {
  drawn.clear();
  if (!p) return 0;
  for (const auto& s : items) {
    if (!PassesShowRanges(*s) || !p->InRegion(s->position.x, s->position.y)) continue;
    QZ_TimedPoint t;
    double xy[2];
    p->ToMapXYOffset(s->position.x, s->position.y, xy);
    t.x = xy[0];
    t.y = xy[1];
    // The first variable is taken as a value that grows downwards, hence the sign change; a symbol
    // without values is placed at 0.
    t.z = s->GetValueCount() > 0 ? -s->GetValues()[0] : 0.0;
    drawn.push_back(t);
  }
  return 0;
}

// Applies the same tests in the same order as Project, so while ranges and projection are
// unchanged entry i belongs to drawn[i]. A symbol lacking the requested variable still yields a 0
// entry, which keeps the two aligned. Stops at capacity.
int QZ_GmapPs::GetFilteredValues(float* values, int capacity, int which, QZ_GeoProj* p) {
  int n = 0;
  if (!p || !values) return 0;
  for (const auto& s : items) {
    if (n >= capacity) break;
    if (!PassesShowRanges(*s) || !p->InRegion(s->position.x, s->position.y)) continue;
    values[n++] = which >= 0 && which < s->GetValueCount() ? s->GetValues()[which] : 0.0f;
  }
  return n;
}

float QZ_GmapPs::SizeOfValue(float v) const { return QZ_SizeOfValueInClasses(header, v); }

int QZ_GmapPs::Draw(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!p) return 0;
  UpdateScreenPoints(&dc, ox, oy, p, scale);
  drawOrigin = {ox, oy};
  proj = p;
  float f = p->compactSymbols ? 0.2f : float(header.rows[7].value);
  if (dc.GetMapMode() == platform::MM_HIMETRIC) f *= 10;
  // Refreshes drawn with the current ranges and projection, so a later DrawGL or export matches
  // what is on the screen. The loop below works from items itself because it needs the values and
  // vertices, which drawn does not hold.
  Project(p);
  const QZ_GmapHeader& h = header;
  int count = 0;
  for (const auto& s : items) {
    if (!PassesShowRanges(*s) || !p->InRegion(s->position.x, s->position.y)) continue;
    double xy[2];
    p->ToMapXYOffset(s->position.x, s->position.y, xy);
    const int x = int(ox + scale * xy[0]), y = int(oy + scale * xy[1]);
    // Without size classes each symbol draws itself. Classes, colours, shapes and line work below
    // apply only when size classes exist.
    if (h.sizeCount <= 0) {
      s->Draw(dc, x, y, f);
      ++count;
      continue;
    }
    const float* v = s->GetValues();
    const int nv = s->GetValueCount();
    const float sized = h.sizeVar >= 0 && h.sizeVar < nv ? v[h.sizeVar] : 0.0f;
    // Finds the first class whose upper limit is above the value; the limit itself belongs to the
    // next class. With limits 1, 2, 3 a value of 2 lands in class 2, counted from 0. A value above
    // all limits ends at sizeCount, so the size table needs one entry more than there are limits.
    int j = 0;
    while (j < h.sizeCount && !(h.sizeUpper[j] > sized)) ++j;
    j = std::min(j, QZ_GmapHeader::kMaxClasses - 1);
    // Class sizes are in tenths: size 30 with f = 1 gives a radius of 3, while size 5 gives 0 and
    // the symbol is neither drawn nor counted.
    const int r = int(h.sizeSize[j] * 0.1f * f);
    if (r < 1) continue;
    // Declared outside the colour block so that the selected pen and brush live until the end of
    // this iteration and cover both the symbol and its line.
    std::unique_ptr<platform::PenSelect> pen;
    std::unique_ptr<platform::BrushSelect> brush;
    if (h.colourCount > 0 && !h.lineColour.empty()) {
      const float coloured = h.colourVar >= 0 && h.colourVar < nv ? v[h.colourVar] : 0.0f;
      // Unlike the size search, this one stops at the last class, so values above all limits share
      // its colour. The index is then held within the colours actually given, as the lists may be
      // shorter than colourCount.
      int k = 0;
      while (k < h.colourCount - 1 && !(h.colourUpper[k] > coloured)) ++k;
      k = std::min<int>(k, int(h.lineColour.size()) - 1);
      const int width = k < int(h.penFactor.size()) ? int(h.penFactor[std::size_t(k)] * 0.1) : 0;
      pen = std::make_unique<platform::PenSelect>(
          dc, platform::Pen(platform::PS_SOLID, width, h.lineColour[std::size_t(k)]));
      if (k < int(h.fillColour.size()))
        brush = std::make_unique<platform::BrushSelect>(
            dc, platform::Brush(platform::COLORREF(h.fillColour[std::size_t(k)])));
    }
    const int m = h.shapeCount;
    // Shape coordinates are hundredths of the radius: with r = 20 the point (50, 100) is drawn 10
    // across and 20 down from the centre.
    const double sc = r * 0.01;
    // One or two shape points are strokes through the centre, each drawn from the mirrored point
    // to the point itself. Three or more form a polygon, and none gives a circle of radius r.
    if (m == 1 || m == 2) {
      for (int k = 0; k < m; ++k) {
        const int a = int(h.shape[k][0] * sc), b = int(h.shape[k][1] * sc);
        dc.MoveTo(x - a, y - b);
        dc.LineTo(x + a, y + b);
      }
    } else if (m >= 3) {
      std::vector<platform::POINT> pts;
      for (int k = 0; k < std::min(m, int(QZ_GmapHeader::kMaxShape)); ++k)
        pts.push_back({int(x + h.shape[k][0] * sc), int(y + h.shape[k][1] * sc)});
      dc.Polygon(pts.data(), int(pts.size()));
    } else {
      dc.Ellipse(x - r, y - r, x + r, y + r);
    }
    if (!s->vertices.empty()) {
      std::vector<platform::POINT> pts;
      int inside = 0;
      for (const QZ_XYZ& q : s->vertices) {
        double qxy[2];
        p->ToMapXYOffset(q.x, q.y, qxy);
        pts.push_back({int(ox + scale * qxy[0]), int(oy + scale * qxy[1])});
        if (p->InRegion(q.x, q.y)) ++inside;
      }
      // The line is not clipped. It is drawn whole once at least two vertices lie in the region,
      // so parts of it may reach outside. A closure of 2 or more makes it a filled polygon.
      if (inside > 1) {
        if (s->closure < 2)
          dc.Polyline(pts.data(), int(pts.size()));
        else
          dc.Polygon(pts.data(), int(pts.size()));
      }
    }
    ++count;
  }
  return count;
}

// Draws what the last Project left in drawn, so it shows nothing before that. Each point becomes
// three crossing segments whose half-length of 0.1 does not follow the scale a. The minus before
// t.z undoes the sign change made in Project.
int QZ_GmapPs::DrawGL(QZ_GeoProj*, float a, float b, float c, float d) {
  if (drawn.empty()) return 0;
  glColor3f(0, 0, 1);
  glBegin(GL_LINES);
  for (const QZ_TimedPoint& t : drawn) {
    const float x = float(b + a * t.x), y = float(c + a * t.y), z = float(d - a * t.z);
    glVertex3f(x - 0.1f, y, z);
    glVertex3f(x + 0.1f, y, z);
    glVertex3f(x, y - 0.1f, z);
    glVertex3f(x, y + 0.1f, z);
    glVertex3f(x, y, z - 0.1f);
    glVertex3f(x, y, z + 0.1f);
  }
  glEnd();
  return 1;
}

std::string QZ_GmapPs::CopyObjectText(int index) {
  // The pickable objects when the layer has them, else its points.
  const QZ_GeoSym* s = nullptr;
  if (index >= 0 && index < GetObjectCount())
    s = GetObjectAt(index);
  else if (objects.empty() && index >= 0 && index < ItemCount())
    s = items[std::size_t(index)].get();
  if (!s) return {};
  platform::CNumericScope c;
  std::string out;
  // Index 00 is reserved for the position, so variable i is listed as i + 1.
  GmapPsAppend(out, "[00]\t%f %f\r\n", s->position.x, s->position.y);
  for (int i = 0; i < header.varCount && i < s->GetValueCount(); ++i)
    GmapPsAppend(out, "[%02d]\t%f\r\n", i + 1, double(s->GetValues()[i]));
  return out;
}

// Exports drawn and not the stored points, so the result depends on the last Project call. Returns
// the row count, or -1 when the file could not be written.
int QZ_GmapPs::WritePsdata(const std::string& target, QZ_GeoProj* p,
                           const std::vector<QZ_Vector2D>* polygon) {
  platform::CNumericScope c;
  QZ_DateTime dt;
  JulianDayToDateTime(refTime, dt, 0);
  std::string body;
  const bool window = header.varCount > 2;
  // The time variable, index 2, holds Julian days while the points hold days since refTime; the
  // subtraction brings the limits to the points' scale.
  const double t0 = header.lower[2] - refTime, t1 = header.upper[2] - refTime;
  const bool usePolygon = polygon && polygon->size() > 2 && p;
  int rows = 0;
  for (const QZ_TimedPoint& t : drawn) {
    if (window && t.t < t0) continue;
    // Ending at the first later point relies on drawn being in ascending time order; otherwise
    // points within the window would be lost.
    if (window && t.t > t1) break;
    if (usePolygon) {
      double ll[2];
      // The inverse has to match the coordinates in drawn: those measured with the corner offset
      // need the Offset variant, while the timed layer clears the flag because its points carry no
      // such offset.
      if (cornerOffsets_)
        p->ToLoLaOffsetF(float(t.x), float(t.y), ll);
      else
        p->ToLoLaF(float(t.x), float(t.y), ll);
      if (QZ_InsidePolygon(*polygon, ll[0], ll[1]) < 0) continue;
    }
    // One layout with the timed reader: an index column and lengths in km.
    GmapPsAppend(body, "%d %f %f %f %.4f %.2f\n", rows, double(t.t), t.x * 0.001, t.y * 0.001,
                 t.z * 0.001, double(t.m));
    ++rows;
  }
  // The rows were collected first because the SAMPLES line with their final number has to come
  // before them.
  std::string out;
  GmapPsAppend(out, "PSDATA01 EQ data from %s\n", path.c_str());
  GmapPsAppend(out, "%04d:%02d:%02d %02d:%02d:%02d\n", dt.year, dt.month, dt.day, dt.hour,
               dt.minute, int(dt.second));
  GmapPsAppend(out, "SAMPLES %d\n", rows);
  // This text is more than a caption: ReadPsdata looks for "km" and "hou" in it to choose its
  // factors. With "km" present and "hou" absent, lengths are read back times 1000 and times as
  // days.
  out += "Time(day)  X(E,km)  Y(N,km)  H(km) Mag\n";
  out += body;
  if (!platform::WriteFileAtomically(target, out)) {
    platform::Log(platform::LogLevel::Error, "The point table could not be written to %s",
                  target.c_str());
    return -1;
  }
  return rows;
}

// ---------------------------------------------------------------------------
// QZ_GmapPs_

namespace {

constexpr double kNone = -2e50;

}  // namespace

// Fixes the variable order the timed layer relies on: 0 depth, 1 magnitude, 2 time, 3 probability.
// Project, the readers and the writers address the limits by these numbers, so new entries belong
// at the end of the table.
void QZ_GmapPs_::SetTimedVariables(bool simulation) {
  struct Rec {
    const char *name, *notes, *format, *type;
  };
  static const Rec recs[] = {
      {"Location", "X(E),Y(N) coordinates", "decim=4", "P "},
      {"Z(U)", "Z(U) coordinate", "decim=4", "NC"},
      {"Size", "Size like Magnitude", "decim=1", "NS"},
      {"Time", "yyyy.mmddhhmm, date and time", "decim=8", "N "},
      {"Omg", "Probability being triggered", "decim=2", "N "},
      {"Ex | CC", "X error or CC of M-L, -1: off", "decim=2", "N "},
      {"Ey | CCth", "Y error or SN1 of M-L, -1: off", "decim=2", "N "},
      {"Ez | SN1", "Z error or SN2 of M-L, -1: off", "decim=2", "N "},
      {"Seq. | Cluster", "No of Sequence or Cluster min>max: off", "decim=2", "N "},
  };
  // The simulation layer takes only the first five fields; the error and sequence columns are left
  // to layers with a file.
  const int nrec = simulation ? 5 : 9;
  header.fieldCount = nrec;
  for (int i = 0; i < nrec; ++i) {
    QZ_GmapField& f = header.fields[i];
    f.name = recs[i].name;
    f.notes = recs[i].notes;
    f.third = recs[i].format;
    f.type[0] = recs[i].type[0];
    f.type[1] = recs[i].type[1];
  }
  header.posField = 0;
  // Field 0 is the location and not a variable, so there is one variable fewer than fields, and
  // variable i refers to field i + 1.
  header.varCount = nrec - 1;
  for (int i = 0; i < header.varCount; ++i) {
    header.varIndex[i] = i + 1;
    // A minimum above the maximum marks a range as off. The first four variables get real limits
    // below; the others stay off.
    header.lower[i] = 0;
    header.upper[i] = -1;
  }
  header.lower[0] = 0, header.upper[0] = 1000;
  header.lower[1] = 0, header.upper[1] = 10;
  header.lower[2] = JulianDayOfDate(2100, 1, 1, 0, 0, 0, 0);
  header.upper[2] = JulianDayOfDate(2109, 12, 31, 24, 0, 0, 0);
  header.lower[3] = 0, header.upper[3] = 1;
}

void QZ_GmapPs_::SetTimedSizeClasses() {
  static const float lo[10] = {-10, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  static const float up[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15};
  static const float sz[11] = {2, 3, 4, 5, 10, 20, 30, 40, 50, 60, 70};
  // Variable 1 is the magnitude. A magnitude of 4.3 falls in class 4, from 4 to 5, and gets size
  // 10. There are eleven sizes for ten limits; the last one serves values beyond the final limit.
  header.sizeVar = 1;
  header.sizeCount = 11;
  for (int i = 0; i < 10; ++i) {
    header.sizeLower[i] = lo[i];
    header.sizeUpper[i] = up[i];
  }
  for (int i = 0; i < 11; ++i) header.sizeSize[i] = sz[i];
  header.colourCount = 0;
  header.shapeCount = 0;
}

// Fills rows 0 to 10, common to both kinds of timed layer. Rows are looked up by number, for
// instance row 10 in AddNoise, so inserting one shifts the meaning of those after it.
void QZ_GmapPs_::SetCommonRows() {
  QZ_OptionRow* r = header.rows;
  r[0] = QZ_MakeOptionRow("Seperate", "", "Visualization options", 0, kNone, 0);
  r[1] = QZ_MakeOptionRow(
      "Color",
      "0:Red\n1:black\n2:white\n3:pink\n4:brown\n5:Color(time)\n6:Color(depth)\n7:Color(s-t)"
      "\n",
      "Select a color for outline/filling", 5, kNone, 3);
  r[2] = QZ_MakeOptionRow(
      "Order", "0: Sequenced (solid)\n1: Randam (solid)\n2: Sequenced (empty)\n3:Randam (empty)\n",
      "Select a draw order", 0, kNone, 3);
  r[3] = QZ_MakeOptionRow("Filling", "QZ_PAL1C", "Select a palette", 3, kNone, 3);
  r[4] = QZ_MakeOptionRow("Hue_range", "999", "0-360, Hue rage for color mapping with Hue palette.",
                          0, 320, 3);
  r[5] = QZ_MakeOptionRow("Set..", "0:On/Off error bar\n", "More options or utilities", 0, 1, 3);
  r[6] = QZ_MakeOptionRow("Symb & L Sizes", "#.#",
                          "symbolsize and line thickness (<0 for null outline)", 1, 1, 3);
  r[7] = QZ_MakeOptionRow("Line color", "0x999999", "0x??????, RGB for outline", 0, kNone, 3);
  r[8] = QZ_MakeOptionRow(
      "Symbol",
      "0: Circle\n1: C(M4-),D,S\n2: C(M3-),D,S\n3: C(M1-),D,S\n4: Null\n5: Uni size\n6: "
      "Circle+M [<25]\n7: Circle+M [<50]\n",
      "Select a symbol set: Circle,Diamond,Star", 2, kNone, 3);
  r[9] = QZ_MakeOptionRow("Seperate", "", "Utilities", 0, kNone, 0);
  r[10] = QZ_MakeOptionRow("Error", "", "Maximum Error XY(deg), Z(km) error", 0.005, 0.5, 3);
}

void QZ_GmapPs_::Construct(const std::string& p) {
  kind = 0x3001;
  cornerOffsets_ = false;
  // An empty path marks the simulation layer, which creates its events instead of reading them. It
  // gets fewer variables but more option rows.
  const bool simulation = p.empty();
  SetTimedVariables(simulation);
  SetTimedSizeClasses();
  SetCommonRows();
  QZ_OptionRow* r = header.rows;
  QZ_SetSimulationDefaults(etas);
  // The four rows after the layer's own: numbered 12 to 15 on a layer with a
  // file, 27 to 30 on the simulation layer.
  const int tail = simulation ? 27 : 12;
  r[tail] = QZ_MakeOptionRow("Seperate", "", "Tidal and CFS", 0, kNone, 0);
  r[tail + 1] = QZ_MakeOptionRow(
      "run..",
      "0: +Tidal phase(Uup)\n1: +Tidal phase(dCFS)\n2: +Tidal phase(Evol)\n3: +Tidal "
      "phase(Sshear)\n4: +Tidal phase(Snorm)\n5: List EQs with dCFS[type=1]\n",
      "Calculate tidal phase and dCFS from selected sources", 1, 102, 0);
  r[tail + 2] = QZ_MakeOptionRow("Do..", "1: Values of given layer [type=1]\n",
                                 "Values of given layer at hypocenters", 1, 105, 0);
  r[tail + 3] =
      QZ_MakeOptionRow("TPS/Declustering..", "BT:", "Time Point Processing.", 95, kNone, 0);
  if (simulation) {
    header.shortName = "SimEQs";
    r[11] =
        QZ_MakeOptionRow("Do..", "0: Add noise\n3: Save selected data\n5: DelaunayTriangulation\n",
                         "Add Random Noise to X(deg),Y(deg), Z(km)", 0, 101, 0);
    r[12] = QZ_MakeOptionRow(
        "Seperate", "",
        "Aftershock simulation (generates correlated random hypocenters). ?=AftSim.pdf", 0, kNone,
        0);
    static const char* const labels[10][2] = {
        {"b, Mc",
         "Give b-value and Mc of power-law size distribution (GW law of magnitude-frequence "
         "distribution)"},
        {"Mmi, Mmx", "Lower and upper cut-off magnitudes"},
        {"p0, p1", "Lamd_0 = p0 + p1*t, Background rate of M>=Mc"},
        {"p2, p3", "Lamd_0 += p2*t^2+p3*t^3, +trend"},
        {"A1, T1", "Lamd_0 += A1*sin(t/T1) + B1*cos(t/T1), +Periodic (T) component"},
        {"A2, T2", "A2, T2. *T1=0,-1,-2 for typical tidal parterns"},
        {"ETAS::K, a", "K, Alfa of ETAS, should be direct triggering parameter"},
        {"ETAS::c, p", "c, p of ETAS, should be direct triggering parameters"},
        {"Rmi, Rmx", "km, Limits of distances between Main-aftershocks"},
        {"Decay, Strike",
         "Parameters for aftershock density decay with distance and dominant strike"}};
    for (int i = 0; i < 10; ++i)
      r[13 + i] = QZ_MakeOptionRow(labels[i][0], "", labels[i][1], 0, 0, 3);
    // Has to come after the loop, which sets both values of rows 13 to 22 to zero.
    EtasParToRows();
    r[23] = QZ_MakeOptionRow(
        "Method",
        "0: ETAS(restart) \n1: ETAS(adding) \n2: Prediction (1 run) \n3: Prediction "
        "(Monte Carlo)[type=1] \n4: AfterSimulation \n",
        "Select a method of simulation", 0, 21, 0);
    r[24] = QZ_MakeOptionRow("Number", "", "Number of simulated events", 1000, 0, 1);
    r[25] = QZ_MakeOptionRow("f.s.", "", "%, Forced seismicity of the given model", 0, 0, 0);
    r[26] = QZ_MakeOptionRow("Run..", "0: Create simulated catalog\n1: Decluster\n", "Functions", 0,
                             12, 0);
    header.rowCount = 31;
  } else {
    r[11] = QZ_MakeOptionRow(
        "Do..",
        "0: Add noise\n1: Add new events\n2: Add new events within the viewed area\n3: "
        "Save selected data\n4: Corrects ddd.mm data \n5: DelaunayTriangulation\n",
        "Add Random Noise to X(deg),Y(deg), Z(km)", 0, 101, 0);
    header.rowCount = 16;
  }
  helpDoc = "Lunavex_AftSim.pdf";
  timeZone = 0;
  // The same date as the lower time limit set in SetTimedVariables, so the time window of a layer
  // without events starts at day 0.
  refTime = JulianDayOfDate(2100, 1, 1, 0, 0, 0, 0);
  tidalFlag = 0;
}

int QZ_GmapPs_::DeleteAllPoints() {
  events.clear();
  observedCount = 0;
  return 1;
}

// ReadPsdata returns 0 both for a failure and for a valid table without rows; error_ tells them
// apart, so an empty table is a success here.
int QZ_GmapPs_::ReadFile(int) {
  timeZone = 0;
  tidalFlag = 0;
  header.west = -180, header.east = 180, header.south = -90, header.north = 90;
  refTime = JulianDayOfDate(2100, 1, 1, 0, 0, 0, timeZone);
  // The simulation layer has no file to read, which counts as success.
  if (path.empty()) return 1;
  // A file that cannot be read is reported, not kept as an empty layer.
  return ReadPsdata(path) > 0 || error_.empty() ? 1 : 0;
}

// Rows are collected in a local list and replace the events only after the header was understood,
// so a rejected file leaves the old events standing. Returns the number of events.
int QZ_GmapPs_::ReadPsdata(const std::string& file) {
  error_.clear();
  QZ_TextReader reader;
  platform::File* f = reader.Open(file);
  if (!f) {
    error_ = "cannot open " + file;
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
    return 0;
  }
  char line[256];
  // Header lines are taken whole (a long title, such as a path, is cut, not
  // carried into the next line).
  bool cutHead = false;
  auto head = [&](char* buf) { return QZ_ReadWholeDataLine(buf, f, 256, &cutHead); };
  if (!head(line) || !std::strstr(line, "PSDATA")) {
    error_ = file + " is no PSDATA point table";
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
    return 0;
  }
  char date[256], samples[256], columns[256];
  // The three lines come in this fixed order. The SAMPLES line only has to be present; its number
  // is not used, as the rows themselves are counted.
  if (!head(date) || !head(samples) || !head(columns)) {
    error_ = file + ": the PSDATA header is incomplete";
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
    return 0;
  }
  // "yyyy:mm:dd hh:mm:ss" as the writers put it, or "y/m/d h:m:s".
  QZ_DateTime dt;
  // Three converted fields are enough, so a date without a time of day is accepted. A date written
  // with slashes stops after the year and goes to ParseDateTime.
  if (platform::ScanC(date, "%d:%d:%d %d:%d:%f", &dt.year, &dt.month, &dt.day, &dt.hour, &dt.minute,
                      &dt.second) < 3)
    ParseDateTime(date, dt, 1);
  const double start = JulianDayOfDateTime(dt, timeZone);
  if (!std::isfinite(start)) {
    error_ = file + ": the start date cannot be read";
    return 0;
  }
  // Events are held in days and metres whatever the file uses: 12 hours become 0.5 and 3 km become
  // 3000. Without "km" in the column line lengths are taken as metres.
  const double tf = std::strstr(columns, "hou") ? 1.0 / 24 : 1.0;
  const double lf = std::strstr(columns, "km") ? 1000.0 : 1.0;
  std::vector<QZ_TimedPoint> list;
  double dmin = 1e10, dmax = -1e10, mmin = 1e10, mmax = -1e10;
  int bad = 0, lineNo = 4;
  bool cut = false;
  while (QZ_ReadWholeDataLine(line, f, 256, &cut)) {
    ++lineNo;
    if (cut) {
      if (++bad <= 3)
        platform::Log(platform::LogLevel::Warning, "%s line %d: longer than a point row, skipped",
                      file.c_str(), lineNo);
      continue;
    }
    int index = 0;
    float t = 0, m = 0;
    double x = 0, y = 0, z = 0;
    if (platform::ScanC(line, "%d %f %lf %lf %lf %f", &index, &t, &x, &y, &z, &m) < 6 ||
        !std::isfinite(t) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) ||
        !std::isfinite(m)) {
      if (++bad <= 3)
        platform::Log(platform::LogLevel::Warning, "%s line %d: not a point row, skipped",
                      file.c_str(), lineNo);
      continue;
    }
    QZ_TimedPoint p;
    p.t = float(t * tf);
    p.x = x * lf;
    p.y = y * lf;
    p.z = z * lf;
    p.m = m;
    list.push_back(p);
    // The depth window holds km below the surface.
    dmin = std::min(dmin, -p.z * 0.001);
    dmax = std::max(dmax, -p.z * 0.001);
    mmin = std::min(mmin, double(m));
    mmax = std::max(mmax, double(m));
  }
  if (bad > 0) platform::Log(platform::LogLevel::Warning, "%s: %d rows skipped", file.c_str(), bad);
  // Project and the writers stop at the first event past the time window, so ascending time is
  // required. The stable sort keeps the file order of events with equal times.
  if (!std::is_sorted(list.begin(), list.end(),
                      [](const QZ_TimedPoint& a, const QZ_TimedPoint& b) { return a.t < b.t; }))
    std::stable_sort(list.begin(), list.end(),
                     [](const QZ_TimedPoint& a, const QZ_TimedPoint& b) { return a.t < b.t; });
  events = std::move(list);
  drawn.clear();
  refTime = start;
  observedCount = int(events.size());
  // A table without rows still replaces the events and the reference time but leaves the limits
  // alone, since dmin and the others hold only their start values.
  if (events.empty()) return 0;
  header.lower[0] = QZ_Math::FloorOneDigit(dmin);
  header.upper[0] = QZ_Math::CeilOneDigit(dmax);
  header.lower[1] = QZ_Math::FloorOneDigit(mmin);
  header.upper[1] = QZ_Math::CeilOneDigit(mmax);
  header.lower[2] = refTime;
  // After the sort the last event is the latest, so the window spans the whole table.
  header.upper[2] = refTime + events.back().t;
  return observedCount;
}

// The projection is not needed because events are already stored in map metres. Selects events by
// time, depth, magnitude and probability into drawn and returns their number.
int QZ_GmapPs_::Project(QZ_GeoProj*) {
  if (events.empty()) return 0;
  drawn.clear();
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  // In float, as the probabilities are.
  const float pmin = float(header.lower[3] - 0.0001), pmax = float(header.upper[3] + 0.0001);
  for (const QZ_TimedPoint& e : events) {
    if (e.t < windowStart) continue;
    // z is negative below the surface and in metres: -12000 gives a depth of 12 km.
    const double depth = -e.z * 0.001;
    if (depth < header.lower[0] || depth > header.upper[0]) continue;
    if (e.m < header.lower[1] || e.m > header.upper[1]) continue;
    if (e.probability < pmin || e.probability > pmax) continue;
    if (e.t > windowEnd) break;
    drawn.push_back(e);
    // Set on the copy in drawn; the stored event keeps its own size.
    drawn.back().size = 100;
  }
  return int(drawn.size());
}

// Moves the stored events themselves, so repeated calls add up and drawn follows only at the next
// Project. Times are not touched, which keeps the order valid.
int QZ_GmapPs_::AddNoise() {
  QZ_Rand_Uni reseed(0, 1);
  // Row 10 holds degrees and kilometres. Its defaults of 0.005 and 0.5 allow shifts of up to 550 m
  // in x and y and 500 m in z.
  const double a = header.rows[10].value * 110000, b = header.rows[10].value2 * 1000;
  for (QZ_TimedPoint& e : events) {
    e.x += RandomUniform(-a, a);
    e.y += RandomUniform(-a, a);
    e.z += RandomUniform(-b, b);
  }
  return 1;
}

// Appends to the events already present, while time zone, reference time and observedCount are set
// afresh. A caller that wants only the new events has to clear the old ones first.
int QZ_GmapPs_::LoadEvents(const std::vector<QZ_TimedPoint>& source, float zone, double startJd,
                           const std::string& timeUnit, const std::string& lengthUnit,
                           const std::vector<QZ_Vector2D>* polygon) {
  if (source.empty()) return 0;
  timeZone = zone;
  refTime = startJd;
  const double lf = lengthUnit.find("mm") != std::string::npos   ? 0.001
                    : lengthUnit.find("km") != std::string::npos ? 1000.0
                                                                 : 1.0;
  // Times become days: 43200 seconds give 0.5. A unit with neither "sec" nor "hour" in it is taken
  // as days.
  const double tf = timeUnit.find("sec") != std::string::npos    ? 1.0 / 86400
                    : timeUnit.find("hour") != std::string::npos ? 1.0 / 24
                                                                 : 1.0;
  observedCount = 0;
  double dmin = 1e10, dmax = -1e10, mmin = 1e10, mmax = -1e10;
  float last = -1e30f;
  for (const QZ_TimedPoint& s : source) {
    // Tested before scaling, so the polygon must be in the same units as the source coordinates.
    if (polygon && QZ_InsidePolygon(*polygon, s.x, s.y) < 0) continue;
    const float t = float(s.t * tf);
    // An event earlier than the last accepted one is dropped, not sorted in: times 1, 3, 2, 4
    // leave 1, 3, 4. Equal times are kept.
    if (t < last) continue;
    last = t;
    QZ_TimedPoint p = s;
    p.t = t;
    p.x *= lf, p.y *= lf, p.z *= lf;
    // Position errors are lengths and take the same factor as the coordinates.
    p.errorX = float(p.errorX * lf), p.errorY = float(p.errorY * lf);
    p.errorZ = float(p.errorZ * lf);
    events.push_back(p);
    dmin = std::min(dmin, -p.z * 0.001), dmax = std::max(dmax, -p.z * 0.001);
    mmin = std::min(mmin, double(p.m)), mmax = std::max(mmax, double(p.m));
    ++observedCount;
  }
  // When no event was accepted, the limits stay as they were instead of taking the start values of
  // the min/max search.
  if (observedCount > 0) {
    header.lower[0] = QZ_Math::FloorOneDigit(dmin), header.upper[0] = QZ_Math::CeilOneDigit(dmax);
    header.lower[1] = QZ_Math::FloorOneDigit(mmin), header.upper[1] = QZ_Math::CeilOneDigit(mmax);
    header.lower[2] = refTime;
    header.upper[2] = refTime + last;
  }
  return observedCount;
}

int QZ_GmapPs_::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target =
      platform::FileDialog::AskSave("Save selected data", "(*.ps0;*.eqt)|*.ps0;*.eqt||", {}, "ps0");
  if (target.empty()) return 0;
  return WriteFile(target, p, polygon);
}

int QZ_GmapPs_::WriteFile(const std::string& target, QZ_GeoProj* p,
                          const std::vector<QZ_Vector2D>* polygon) {
  // The extension decides the format: "ps0" gives the point table, anything else the EQT catalogue
  // with dates and geographic positions.
  if (EndsWithNoCase(target, "ps0")) return std::max(0, WritePsdata(target, p, polygon));
  if (!p) {
    platform::Log(platform::LogLevel::Error,
                  "An EQT catalogue needs the map projection to turn points into positions");
    return 0;
  }
  platform::CNumericScope c;
  std::string out;
  GmapPsAppend(out, "! time zone: %5.2f\n", double(timeZone));
  out += "! EQT catalogue simulated by Lunavex_Map\n";
  GmapPsAppend(out, "! %s\n", GetTitle().c_str());
  out += "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\n";
  // The limits may have been changed since drawn was filled, so time, depth and magnitude are
  // checked again. Probability is not.
  const double ws = header.lower[2] - refTime, we = header.upper[2] - refTime;
  int n = 0;
  for (const QZ_TimedPoint& t : drawn) {
    if (t.t < ws) continue;
    if (t.t > we) break;
    const double depth = -t.z / 1000;
    if (depth < header.lower[0] || depth > header.upper[0]) continue;
    if (t.m < header.lower[1] || t.m > header.upper[1]) continue;
    double ll[2];
    // ll holds longitude first and latitude second. The polygon test takes them in that order,
    // while the row below prints latitude first.
    p->ToLoLaF(float(t.x), float(t.y), ll);
    if (polygon && QZ_InsidePolygon(*polygon, ll[0], ll[1]) < 0) continue;
    QZ_DateTime dt;
    // Adding refTime turns days since the start back into a Julian day, converted with the time
    // zone stated in the first line of the file.
    JulianDayToDateTime(t.t + refTime, dt, timeZone);
    GmapPsAppend(out, "%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\n",
                 dt.year, dt.month, dt.day, dt.hour, dt.minute, double(dt.second), ll[1], ll[0],
                 depth, double(t.m));
    ++n;
  }
  if (!platform::WriteFileAtomically(target, out)) {
    platform::Log(platform::LogLevel::Error, "The catalogue could not be written to %s",
                  target.c_str());
    return 0;
  }
  return n;
}
