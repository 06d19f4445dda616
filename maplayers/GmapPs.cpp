// Point-set layer and timed point-set layer.
#include "maplayers/GmapPs.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include <omp.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <QImage>
#include <QPainter>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/SectionMapping.h"
#include "maplayers/SizeClasses.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"

using platform::DC;

namespace {

constexpr int kDataLine = 2048;
constexpr int kVertexLine = 256;
constexpr int kMaxLineVertices = 1000000;

void GmapPsAppend(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void GmapPsAppend(std::string& out, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) out.append(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}

// Numbers of a data line; fields are separated by ';', ',', blanks or tabs.
int SplitNumbers(const char* line, double* out, int maxN) {
  int n = 0;
  const char* p = line;
  while (*p && n < maxN) {
    while (*p && std::strchr(";, \t\r\n", *p)) ++p;
    if (!*p) break;
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    if (end == p) break;
    out[n++] = v;
    p = end;
    while (*p && !std::strchr(";, \t\r\n", *p)) ++p;  // rest of the field
  }
  return n;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

}  // namespace

bool QZ_ReadWholeDataLine(char* buffer, platform::File* file, int size, bool* cut) {
  *cut = false;
  if (!ReadDataLine(buffer, file, size)) return false;
  if (int(std::strlen(buffer)) < size - 1) return true;
  *cut = true;
  char rest[512];
  for (;;) {
    if (!file->ReadString(rest, sizeof rest)) break;
    const std::size_t n = std::strlen(rest);
    if (n > 0 && rest[n - 1] == '\n') break;
  }
  return true;
}

int QZ_InsidePolygon(const std::vector<QZ_Vector2D>& poly, double x, double y) {
  const std::size_t n = poly.size();
  if (n < 3) return 1;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    // On the edge from j to i?
    const double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
    if (std::fabs(cross) <= 1e-12 * (std::fabs(xj - xi) + std::fabs(yj - yi) + 1) &&
        std::min(xi, xj) <= x && x <= std::max(xi, xj) && std::min(yi, yj) <= y &&
        y <= std::max(yi, yj))
      return 0;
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
  const QZ_GmapHeader saved = header;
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
  DeleteAllPoints();
  drawn.clear();
  const int nv = header.varCount;
  const int npos = kindOfData == 6 ? 6 : 2;
  char line[kDataLine];
  double num[6 + QZ_GmapHeader::kMaxVars];
  bool pending = hasPending_;  // an old map's first data line, already read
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
    if (got < npos) break;
    double lon, lat;
    if (npos == 6) {
      lon = num[0] + num[1] / 60 + num[2] / 3600;
      lat = num[3] + num[4] / 60 + num[5] / 3600;
    } else {
      lon = num[0];
      lat = num[1];
    }
    if (!std::isfinite(lon) || !std::isfinite(lat)) break;
    float values[QZ_GmapHeader::kMaxVars] = {};
    for (int i = 0; i < nv; ++i) {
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
    const int count = int(vertices.size());
    auto sym = std::make_unique<QZ_GeoSym>(lon, lat, 0.0, count, 0, style, std::move(vertices));
    if (nv > 0) sym->SetValues(values, nv);
    items.push_back(std::move(sym));
  }
  return 1;
}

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
    t.z = s->GetValueCount() > 0 ? -s->GetValues()[0] : 0.0;
    drawn.push_back(t);
  }
  return 0;
}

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
  Project(p);
  const QZ_GmapHeader& h = header;
  int count = 0;
  for (const auto& s : items) {
    if (!PassesShowRanges(*s) || !p->InRegion(s->position.x, s->position.y)) continue;
    double xy[2];
    p->ToMapXYOffset(s->position.x, s->position.y, xy);
    const int x = int(ox + scale * xy[0]), y = int(oy + scale * xy[1]);
    if (h.sizeCount <= 0) {
      s->Draw(dc, x, y, f);
      ++count;
      continue;
    }
    const float* v = s->GetValues();
    const int nv = s->GetValueCount();
    const float sized = h.sizeVar >= 0 && h.sizeVar < nv ? v[h.sizeVar] : 0.0f;
    int j = 0;
    while (j < h.sizeCount && !(h.sizeUpper[j] > sized)) ++j;
    j = std::min(j, QZ_GmapHeader::kMaxClasses - 1);
    const int r = int(h.sizeSize[j] * 0.1f * f);
    if (r < 1) continue;
    std::unique_ptr<platform::PenSelect> pen;
    std::unique_ptr<platform::BrushSelect> brush;
    if (h.colourCount > 0 && !h.lineColour.empty()) {
      const float coloured = h.colourVar >= 0 && h.colourVar < nv ? v[h.colourVar] : 0.0f;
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
    const double sc = r * 0.01;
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
  GmapPsAppend(out, "[00]\t%f %f\r\n", s->position.x, s->position.y);
  for (int i = 0; i < header.varCount && i < s->GetValueCount(); ++i)
    GmapPsAppend(out, "[%02d]\t%f\r\n", i + 1, double(s->GetValues()[i]));
  return out;
}

int QZ_GmapPs::WritePsdata(const std::string& target, QZ_GeoProj* p,
                           const std::vector<QZ_Vector2D>* polygon) {
  platform::CNumericScope c;
  QZ_DateTime dt;
  JulianDayToDateTime(refTime, dt, 0);
  std::string body;
  const bool window = header.varCount > 2;
  const double t0 = header.lower[2] - refTime, t1 = header.upper[2] - refTime;
  const bool usePolygon = polygon && polygon->size() > 2 && p;
  int rows = 0;
  for (const QZ_TimedPoint& t : drawn) {
    if (window && t.t < t0) continue;
    if (window && t.t > t1) break;
    if (usePolygon) {
      double ll[2];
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
  std::string out;
  GmapPsAppend(out, "PSDATA01 EQ data from %s\n", path.c_str());
  GmapPsAppend(out, "%04d:%02d:%02d %02d:%02d:%02d\n", dt.year, dt.month, dt.day, dt.hour,
               dt.minute, int(dt.second));
  GmapPsAppend(out, "SAMPLES %d\n", rows);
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

QZ_OptionRow Row(const char* label, const char* kind, const char* hint, double v, double v2,
                 int flags) {
  QZ_OptionRow r;
  r.label = label;
  r.kind = kind;
  r.hint = hint;
  r.value = v;
  r.value2 = v2;
  r.type = std::int16_t(flags);
  return r;
}

constexpr double kNone = -2e50;

}  // namespace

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
  header.varCount = nrec - 1;
  for (int i = 0; i < header.varCount; ++i) {
    header.varIndex[i] = i + 1;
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

void QZ_GmapPs_::SetCommonRows() {
  QZ_OptionRow* r = header.rows;
  r[0] = Row("Seperate", "", "Visualization options", 0, kNone, 0);
  r[1] = Row("Color",
             "0:Red\n1:black\n2:white\n3:pink\n4:brown\n5:Color(time)\n6:Color(depth)\n7:Color(s-t)"
             "\n",
             "Select a color for outline/filling", 5, kNone, 3);
  r[2] = Row("Order",
             "0: Sequenced (solid)\n1: Randam (solid)\n2: Sequenced (empty)\n3:Randam (empty)\n",
             "Select a draw order", 0, kNone, 3);
  r[3] = Row("Filling", "QZ_PAL1C", "Select a palette", 3, kNone, 3);
  r[4] = Row("Hue_range", "999", "0-360, Hue rage for color mapping with Hue palette.", 0, 320, 3);
  r[5] = Row("Set..", "0:On/Off error bar\n", "More options or utilities", 0, 1, 3);
  r[6] =
      Row("Symb & L Sizes", "#.#", "symbolsize and line thickness (<0 for null outline)", 1, 1, 3);
  r[7] = Row("Line color", "0x999999", "0x??????, RGB for outline", 0, kNone, 3);
  r[8] = Row("Symbol",
             "0: Circle\n1: C(M4-),D,S\n2: C(M3-),D,S\n3: C(M1-),D,S\n4: Null\n5: Uni size\n6: "
             "Circle+M [<25]\n7: Circle+M [<50]\n",
             "Select a symbol set: Circle,Diamond,Star", 2, kNone, 3);
  r[9] = Row("Seperate", "", "Utilities", 0, kNone, 0);
  r[10] = Row("Error", "", "Maximum Error XY(deg), Z(km) error", 0.005, 0.5, 3);
}

QZ_GmapPs_::QZ_GmapPs_(const std::string& p, const std::string& name) : QZ_GmapPs(p, name) {
  kind = 0x3001;
  cornerOffsets_ = false;
  const bool simulation = p.empty();
  SetTimedVariables(simulation);
  SetTimedSizeClasses();
  SetCommonRows();
  QZ_OptionRow* r = header.rows;
  QZ_SetSimulationDefaults(etas);
  // The four rows after the layer's own: numbered 12 to 15 on a layer with a
  // file, 27 to 30 on the simulation layer.
  const int tail = simulation ? 27 : 12;
  r[tail] = Row("Seperate", "", "Tidal and CFS", 0, kNone, 0);
  r[tail + 1] = Row("run..",
                    "0: +Tidal phase(Uup)\n1: +Tidal phase(dCFS)\n2: +Tidal phase(Evol)\n3: +Tidal "
                    "phase(Sshear)\n4: +Tidal phase(Snorm)\n5: List EQs with dCFS[type=1]\n",
                    "Calculate tidal phase and dCFS from selected sources", 1, 102, 0);
  r[tail + 2] = Row("Do..", "1: Values of given layer [type=1]\n",
                    "Values of given layer at hypocenters", 1, 105, 0);
  r[tail + 3] = Row("TPS/Declustering..", "BT:", "Time Point Processing.", 95, kNone, 0);
  if (simulation) {
    header.shortName = "SimEQs";
    r[11] = Row("Do..", "0: Add noise\n3: Save selected data\n5: DelaunayTriangulation\n",
                "Add Random Noise to X(deg),Y(deg), Z(km)", 0, 101, 0);
    r[12] = Row("Seperate", "",
                "Aftershock simulation (generates correlated random hypocenters). ?=AftSim.pdf", 0,
                kNone, 0);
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
    for (int i = 0; i < 10; ++i) r[13 + i] = Row(labels[i][0], "", labels[i][1], 0, 0, 3);
    EtasParToRows();
    r[23] = Row("Method",
                "0: ETAS(restart) \n1: ETAS(adding) \n2: Prediction (1 run) \n3: Prediction "
                "(Monte Carlo)[type=1] \n4: AfterSimulation \n",
                "Select a method of simulation", 0, 21, 0);
    r[24] = Row("Number", "", "Number of simulated events", 1000, 0, 1);
    r[25] = Row("f.s.", "", "%, Forced seismicity of the given model", 0, 0, 0);
    r[26] = Row("Run..", "0: Create simulated catalog\n1: Decluster\n", "Functions", 0, 12, 0);
    header.rowCount = 31;
  } else {
    r[11] = Row("Do..",
                "0: Add noise\n1: Add new events\n2: Add new events within the viewed area\n3: "
                "Save selected data\n4: Corrects ddd.mm data \n5: DelaunayTriangulation\n",
                "Add Random Noise to X(deg),Y(deg), Z(km)", 0, 101, 0);
    header.rowCount = 16;
  }
  helpDoc = "Lunavex_AftSim.pdf";
  timeZone = 0;
  refTime = JulianDayOfDate(2100, 1, 1, 0, 0, 0, 0);
  tidalFlag = 0;
}

int QZ_GmapPs_::DeleteAllPoints() {
  events.clear();
  observedCount = 0;
  return 1;
}

int QZ_GmapPs_::ReadFile(int) {
  timeZone = 0;
  tidalFlag = 0;
  header.west = -180, header.east = 180, header.south = -90, header.north = 90;
  refTime = JulianDayOfDate(2100, 1, 1, 0, 0, 0, timeZone);
  if (path.empty()) return 1;
  // A file that cannot be read is reported, not kept as an empty layer.
  return ReadPsdata(path) > 0 || error_.empty() ? 1 : 0;
}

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
  if (!head(date) || !head(samples) || !head(columns)) {
    error_ = file + ": the PSDATA header is incomplete";
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
    return 0;
  }
  // "yyyy:mm:dd hh:mm:ss" as the writers put it, or "y/m/d h:m:s".
  QZ_DateTime dt;
  if (platform::ScanC(date, "%d:%d:%d %d:%d:%f", &dt.year, &dt.month, &dt.day, &dt.hour, &dt.minute,
                      &dt.second) < 3)
    ParseDateTime(date, dt, 1);
  const double start = JulianDayOfDateTime(dt, timeZone);
  if (!std::isfinite(start)) {
    error_ = file + ": the start date cannot be read";
    return 0;
  }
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
  if (!std::is_sorted(list.begin(), list.end(),
                      [](const QZ_TimedPoint& a, const QZ_TimedPoint& b) { return a.t < b.t; }))
    std::stable_sort(list.begin(), list.end(),
                     [](const QZ_TimedPoint& a, const QZ_TimedPoint& b) { return a.t < b.t; });
  events = std::move(list);
  drawn.clear();
  refTime = start;
  observedCount = int(events.size());
  if (events.empty()) return 0;
  header.lower[0] = QZ_Math::FloorOneDigit(dmin);
  header.upper[0] = QZ_Math::CeilOneDigit(dmax);
  header.lower[1] = QZ_Math::FloorOneDigit(mmin);
  header.upper[1] = QZ_Math::CeilOneDigit(mmax);
  header.lower[2] = refTime;
  header.upper[2] = refTime + events.back().t;
  return observedCount;
}

int QZ_GmapPs_::Project(QZ_GeoProj*) {
  if (events.empty()) return 0;
  drawn.clear();
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  // In float, as the probabilities are.
  const float pmin = float(header.lower[3] - 0.0001), pmax = float(header.upper[3] + 0.0001);
  for (const QZ_TimedPoint& e : events) {
    if (e.t < windowStart) continue;
    const double depth = -e.z * 0.001;
    if (depth < header.lower[0] || depth > header.upper[0]) continue;
    if (e.m < header.lower[1] || e.m > header.upper[1]) continue;
    if (e.probability < pmin || e.probability > pmax) continue;
    if (e.t > windowEnd) break;
    drawn.push_back(e);
    drawn.back().size = 100;
  }
  return int(drawn.size());
}

int QZ_GmapPs_::AddNoise() {
  QZ_Rand_Uni reseed(0, 1);
  const double a = header.rows[10].value * 110000, b = header.rows[10].value2 * 1000;
  for (QZ_TimedPoint& e : events) {
    e.x += RandomUniform(-a, a);
    e.y += RandomUniform(-a, a);
    e.z += RandomUniform(-b, b);
  }
  return 1;
}

int QZ_GmapPs_::LoadEvents(const std::vector<QZ_TimedPoint>& source, float zone, double startJd,
                           const std::string& timeUnit, const std::string& lengthUnit,
                           const std::vector<QZ_Vector2D>* polygon) {
  if (source.empty()) return 0;
  timeZone = zone;
  refTime = startJd;
  const double lf = lengthUnit.find("mm") != std::string::npos   ? 0.001
                    : lengthUnit.find("km") != std::string::npos ? 1000.0
                                                                 : 1.0;
  const double tf = timeUnit.find("sec") != std::string::npos    ? 1.0 / 86400
                    : timeUnit.find("hour") != std::string::npos ? 1.0 / 24
                                                                 : 1.0;
  observedCount = 0;
  double dmin = 1e10, dmax = -1e10, mmin = 1e10, mmax = -1e10;
  float last = -1e30f;
  for (const QZ_TimedPoint& s : source) {
    if (polygon && QZ_InsidePolygon(*polygon, s.x, s.y) < 0) continue;
    const float t = float(s.t * tf);
    if (t < last) continue;
    last = t;
    QZ_TimedPoint p = s;
    p.t = t;
    p.x *= lf, p.y *= lf, p.z *= lf;
    p.errorX = float(p.errorX * lf), p.errorY = float(p.errorY * lf);
    p.errorZ = float(p.errorZ * lf);
    events.push_back(p);
    dmin = std::min(dmin, -p.z * 0.001), dmax = std::max(dmax, -p.z * 0.001);
    mmin = std::min(mmin, double(p.m)), mmax = std::max(mmax, double(p.m));
    ++observedCount;
  }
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
  const double ws = header.lower[2] - refTime, we = header.upper[2] - refTime;
  int n = 0;
  for (const QZ_TimedPoint& t : drawn) {
    if (t.t < ws) continue;
    if (t.t > we) break;
    const double depth = -t.z / 1000;
    if (depth < header.lower[0] || depth > header.upper[0]) continue;
    if (t.m < header.lower[1] || t.m > header.upper[1]) continue;
    double ll[2];
    p->ToLoLaF(float(t.x), float(t.y), ll);
    if (polygon && QZ_InsidePolygon(*polygon, ll[0], ll[1]) < 0) continue;
    QZ_DateTime dt;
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

namespace {

platform::COLORREF ModeColour(int mode) {
  switch (mode) {
    case 0: return 255;
    case 1: return 0;
    case 2: return 0xFFFFFF;
    case 3: return 0xFF00FF;
    case 4: return 16509;
    default: return 125;
  }
}

}  // namespace

// Where a drawn point goes on the device (map or section) and the half
// lengths of its error bars; false skips the point.
struct QZ_PointPlacer {
  virtual ~QZ_PointPlacer() = default;
  virtual bool Place(const QZ_TimedPoint& t, int& x, int& y, int& ex, int& ey) const = 0;
  // The map placing: x0 + scale * x and y0 + scale * y for every point.
  virtual bool MapOffsets(int& /*x0*/, int& /*y0*/, float& /*scale*/) const { return false; }
};

namespace {

struct MapPlacer final : QZ_PointPlacer {
  int x0, y0;
  float scale;
  MapPlacer(int x, int y, float s) : x0(x), y0(y), scale(s) {}
  bool Place(const QZ_TimedPoint& t, int& x, int& y, int& ex, int& ey) const override {
    x = int(x0 + scale * t.x), y = int(y0 + scale * t.y);
    ex = int(scale * t.errorX), ey = int(scale * t.errorY);
    return true;
  }
  bool MapOffsets(int& x, int& y, float& s) const override {
    x = x0, y = y0, s = scale;
    return true;
  }
};

}  // namespace

void QZ_GmapPs_::DrawPoints(DC& dc, int x0, int y0, float scale, QZ_GeoProj* p) {
  DrawPoints(dc, p, MapPlacer(x0, y0, scale));
}

namespace {

// Where and how one drawn point goes on the device.
struct PlacedPoint {
  int x, y, ex, ey;      // logical position and error-bar half lengths
  float s, m;            // symbol radius (logical units) and magnitude
  platform::COLORREF c;  // colour (lazy colours: see DrawPoints)
  int top, bottom;       // device rows it may touch; top > bottom: not drawn
  std::uint8_t kind;  // 0 the painter draws it, 1 a circle, 2 a pixel, 3 a polygon (see BandPoint)
};

// A point in a band's list: what a stamp or a pixel needs, so that the band
// reads its points one after another; k is the point's index in the list.
// A circle holds its device box (corner x, y on the target picture, width
// w and height h), a pixel its device position; the band moves them by its
// picture's top row. Circles whose box no stamp takes are kind 0 here (the
// painter draws them); the painter's points and the polygons are placed
// again from k.
struct BandPoint {
  std::int16_t x, y;
  std::uint8_t w, h;
  std::uint8_t kind;
  std::uint8_t spare;
  platform::COLORREF c;
  std::uint32_t k;
};
static_assert(sizeof(BandPoint) == 16);
// Device positions a band point holds (pictures of fewer rows and columns
// draw in bands).
constexpr int kBandedSide = 30000;
// The banded drawing numbers its points in 30 bits.
constexpr std::int64_t kMaxBandedPoints = std::int64_t(1) << 30;

// A band's points in list order: the placing threads' buckets of the band
// one after another, read where they are.
struct BandList {
  std::vector<const std::vector<BandPoint>*> parts;
  std::vector<std::size_t> starts{0};  // index of each part's first point; the last: the count
  void Clear() {
    parts.clear();
    starts.assign(1, 0);
  }
  void Add(const std::vector<BandPoint>& part) {
    if (part.empty()) return;
    parts.push_back(&part);
    starts.push_back(starts.back() + part.size());
  }
  std::size_t size() const { return starts.back(); }
  bool empty() const { return size() == 0; }
  const BandPoint& operator[](std::size_t i) const {
    const std::size_t p =
        std::size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    return (*parts[p])[i - starts[p]];
  }
  // f(i, point) for every point, in list order.
  template <class F>
  void ForEach(F&& f) const {
    std::size_t i = 0;
    for (const std::vector<BandPoint>* part : parts)
      for (const BandPoint& q : *part) f(i++, q);
  }
  // f(i, point, j) from the last point to the first while f returns true
  // (j: the point's place in its part, which starts j points before it);
  // false when f stopped it.
  template <class F>
  bool ForEachBackwards(F&& f) const {
    for (std::size_t p = parts.size(); p-- > 0;) {
      const std::vector<BandPoint>& part = *parts[p];
      for (std::size_t j = part.size(); j-- > 0;)
        if (!f(starts[p] + j, part[j], j)) return false;
    }
    return true;
  }
};

// The picture behind a device context when its points can be drawn in bands
// by several threads: a 32-bit image, no clipping, no painter transform, no
// raster operation. Null otherwise.
QImage* PointBandTarget(DC& dc) {
  if (dc.GetROP2() != platform::R2_COPYPEN || dc.IsPrinting()) return nullptr;
  QPainter* p = dc.Painter();
  if (!p || p->hasClipping() || !p->transform().isIdentity()) return nullptr;
  auto* img = dynamic_cast<QImage*>(p->device());
  if (!img || img->isNull()) return nullptr;
  const QImage::Format f = img->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  return img;
}

// Gives `to` the mapping of `dc` moved left by `cols` device columns and up
// by `rows` device rows; false when the two would not place points alike.
bool CopyMapping(const DC& dc, DC& to, int rows, int cols = 0) {
  const int mode = dc.GetMapMode();
  to.SetMapMode(mode);
  if (mode == platform::MM_ANISOTROPIC || mode == platform::MM_ISOTROPIC) {
    const platform::SIZE w = dc.GetWindowExt(), v = dc.GetViewportExt();
    to.SetWindowExt(w.cx, w.cy);
    to.SetViewportExt(v.cx, v.cy);
  }
  const platform::POINT wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
  to.SetWindowOrg(wo.x, wo.y);
  to.SetViewportOrg(vo.x - cols, vo.y - rows);
  const platform::POINT probes[] = {{0, 0}, {100000, -100000}, {-77777, 33333}, {1, 1}};
  for (const platform::POINT& q : probes) {
    const platform::POINT a = dc.LPtoDP(q), b = to.LPtoDP(q);
    if (a.x - cols != b.x || a.y - rows != b.y) return false;
  }
  return to.GetMapMode() == mode && dc.LogicalPerPixelX() == to.LogicalPerPixelX() &&
         dc.LogicalPerPixelY() == to.LogicalPerPixelY();
}

// The pixels the painter sets for one circle symbol whose device box is W x
// H pixels, from the box's top-left corner: 1 pen, 2 brush, 0 untouched. The
// painter draws a box of whole pixels the same way wherever it lies, so a
// symbol is made once by the painter and then copied pixel by pixel.
struct SymbolStamp {
  int state = 0;                     // 0 not made yet, 1 made, -1 left to the painter
  int x0 = 0, y0 = 0, w = 0, h = 0;  // the painted block, from the box's corner
  std::vector<std::uint8_t> cls;     // w * h classes
};

// Stamps of boxes up to this many pixels a side.
constexpr int kStampSide = 64;
// The stamps of one thread: circles by their device box (kStampSide^2,
// made on first use), star, diamond and pentagon symbols by the device
// offsets of their vertices from their box's corner (the painter fills a
// polygon of whole-pixel vertices the same way wherever it lies).
struct PolygonStampKey {
  std::uint8_t n = 0;
  std::uint8_t offsets[20] = {};
  bool operator==(const PolygonStampKey& o) const {
    return n == o.n && std::memcmp(offsets, o.offsets, std::size_t(2) * n) == 0;
  }
};
// Where a point's stamp (null: its pixel) goes on a band's picture; ok
// false: the painter draws it.
struct PointLocation {
  const SymbolStamp* st = nullptr;
  int px = 0, py = 0;
  bool ok = false;
};
struct ThreadStamps {
  std::vector<SymbolStamp> circles;
  // The band drawing's working memory: where the points reaching the edge
  // strips go, the pixels already covered and the pixels of each 8 x 8 tile
  // not covered yet (tileStride per row of tiles, the last 16 always 0).
  std::vector<PointLocation> located;
  std::vector<std::uint8_t> cover;
  std::vector<std::uint16_t> tileLeft;
  int tileStride = 0;
  std::int64_t tilesLeft = 0;  // tiles with pixels no point wrote yet
  // The points left to the painter and the written points that reach the
  // edge strips, by their index in the band's list.
  std::vector<std::uint32_t> painted, edge;
  // Stamps of polygons by the hash of their key; a key meeting another
  // one's hash is left to the painter.
  std::unordered_map<std::uint64_t, std::pair<PolygonStampKey, SymbolStamp>> polygons;
  void clear() {
    circles.clear();
    polygons.clear();
  }
};

// Colours the stamps are made with (opaque red pen, opaque green brush).
constexpr platform::COLORREF kStampPen = 0x0000FF, kStampBrush = 0x00FF00;

// A device context's LPtoDP inline: the same arithmetic, rounded half away
// from zero as lround does.
struct PointMapping {
  std::int32_t wx, wy, vx, vy;
  double sx, sy;
  explicit PointMapping(const DC& dc) {
    const platform::POINT w = dc.GetWindowOrg(), v = dc.GetViewportOrg();
    const platform::SIZE we = dc.GetWindowExt(), ve = dc.GetViewportExt();
    wx = w.x, wy = w.y, vx = v.x, vy = v.y;
    sx = double(ve.cx) / double(we.cx), sy = double(ve.cy) / double(we.cy);
  }
  static std::int32_t Round(double v) {
    if (!(std::fabs(v) < 1e9)) return std::int32_t(std::lround(v));
    const std::int32_t r = std::int32_t(v);  // towards zero
    const double rest = v - double(r);       // exact
    return r + std::int32_t(rest >= 0.5) - std::int32_t(rest <= -0.5);
  }
  platform::POINT operator()(platform::POINT p) const {
    return {Round((p.x - wx) * sx + vx), Round((p.y - wy) * sy + vy)};
  }
};

inline std::uint32_t OpaquePixel(platform::COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace

// What the map drawing reads of a drawn point, packed (a third of the
// point's record): the position, the magnitude, the time and the depth as
// the colours take them, the cluster.
struct PackedPoint {
  double x, y;
  float m, s;      // magnitude and symbol radius (logical units)
  float variable;  // what the colour is made from: the time, or -z in mode 6
  std::int16_t cluster;
  std::uint8_t kind;  // as PlacedPoint::kind
};

namespace {

#if defined(__x86_64__)
// (The processor's features are read first: this runs before main.)
const bool kGmapPsWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// PointMapping::Round of four values, bit for bit: the lanes of 1e9 or more
// (or not numbers) are rounded one by one.
__attribute__((target("avx2"))) inline __m128i GmapPsRoundWide(__m256d v) {
  const __m256d big =
      _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), _mm256_set1_pd(1e9), _CMP_NLT_UQ);
  const __m256d safe = _mm256_andnot_pd(big, v);
  const __m128i r = _mm256_cvttpd_epi32(safe);
  const __m256d rest = _mm256_sub_pd(safe, _mm256_cvtepi32_pd(r));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
  __m128i out = _mm_sub_epi32(_mm_add_epi32(r, _mm256_cvttpd_epi32(up)), _mm256_cvttpd_epi32(down));
  if (_mm256_movemask_pd(big)) {
    alignas(32) double vs[4];
    alignas(16) std::int32_t os[4];
    _mm256_store_pd(vs, v);
    _mm_store_si128(reinterpret_cast<__m128i*>(os), out);
    const int m = _mm256_movemask_pd(big);
    for (int i = 0; i < 4; ++i)
      if (m >> i & 1) os[i] = PointMapping::Round(vs[i]);
    out = _mm_load_si128(reinterpret_cast<const __m128i*>(os));
  }
  return out;
}

// The device mapping of four logical coordinates l (origins w, v, scale s).
__attribute__((target("avx2"))) inline __m128i GmapPsDeviceWide(__m128i l, __m128i w, __m256d s,
                                                                __m256d v) {
  return GmapPsRoundWide(
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(l, w)), s), v));
}

// The map placing of points a[0] to a[count - 1] four at a time with the
// arithmetic of the placing point by point (x0 + scale * x truncated, then
// the device mapping) and the device box DrawEventSymbol gives a circle of
// the point's radius (the box's corner from int(x - r), int(y - r) and
// int(x + r), int(y + r) mapped): logical x, y, device x, y, the box's
// left, top, width and height into out[8 i] to out[8 i + 7]; and as the
// placing point by point does on a picture of pw x ph pixels (device pixels
// ppx, ppy per logical unit), the first and last rows its symbol may touch
// into rows[2 i] and rows[2 i + 1] (1 and 0 when it cannot touch the
// picture). Returns the number of points done (a multiple of four).
__attribute__((target("avx2"))) int GmapPsPlaceWide(const PackedPoint* a, int count, int x0, int y0,
                                                    float scale, const PointMapping& dm, double ppx,
                                                    double ppy, int pw, int ph, std::int32_t* out,
                                                    std::int32_t* rows) {
  const __m256d s = _mm256_set1_pd(double(scale));
  const __m256d ox = _mm256_set1_pd(double(x0)), oy = _mm256_set1_pd(double(y0));
  const __m128i wx = _mm_set1_epi32(dm.wx), wy = _mm_set1_epi32(dm.wy);
  const __m256d sx = _mm256_set1_pd(dm.sx), sy = _mm256_set1_pd(dm.sy);
  const __m256d vx = _mm256_set1_pd(double(dm.vx)), vy = _mm256_set1_pd(double(dm.vy));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d p02 = _mm256_set_m128d(_mm_loadu_pd(&a[i + 2].x), _mm_loadu_pd(&a[i].x));
    const __m256d p13 = _mm256_set_m128d(_mm_loadu_pd(&a[i + 3].x), _mm_loadu_pd(&a[i + 1].x));
    const __m256d xs = _mm256_unpacklo_pd(p02, p13), ys = _mm256_unpackhi_pd(p02, p13);
    const __m128i lx = _mm256_cvttpd_epi32(_mm256_add_pd(ox, _mm256_mul_pd(s, xs)));
    const __m128i ly = _mm256_cvttpd_epi32(_mm256_add_pd(oy, _mm256_mul_pd(s, ys)));
    const __m128i dx = GmapPsRoundWide(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(lx, wx)), sx), vx));
    const __m128i dy = GmapPsRoundWide(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(ly, wy)), sy), vy));
    // The circle's box.
    const __m128 fx = _mm_cvtepi32_ps(lx), fy = _mm_cvtepi32_ps(ly);
    const __m128 r = _mm_setr_ps(a[i].s, a[i + 1].s, a[i + 2].s, a[i + 3].s);
    const __m128i l = _mm_cvttps_epi32(_mm_sub_ps(fx, r)), t = _mm_cvttps_epi32(_mm_sub_ps(fy, r));
    const __m128i rr = _mm_cvttps_epi32(_mm_add_ps(fx, r)), b = _mm_cvttps_epi32(_mm_add_ps(fy, r));
    const __m128i ax = GmapPsDeviceWide(l, wx, sx, vx), ay = GmapPsDeviceWide(t, wy, sy, vy);
    const __m128i cx = GmapPsDeviceWide(rr, wx, sx, vx), cy = GmapPsDeviceWide(b, wy, sy, vy);
    const __m128i X = _mm_min_epi32(ax, cx), Y = _mm_min_epi32(ay, cy);
    const __m128i W = _mm_abs_epi32(_mm_sub_epi32(cx, ax)),
                  H = _mm_abs_epi32(_mm_sub_epi32(cy, ay));
    // Point by point: x, y, device x, device y, then the box.
    const __m128i lo = _mm_unpacklo_epi32(lx, ly), hi = _mm_unpackhi_epi32(lx, ly);
    const __m128i dlo = _mm_unpacklo_epi32(dx, dy), dhi = _mm_unpackhi_epi32(dx, dy);
    const __m128i xy0 = _mm_unpacklo_epi32(X, Y), xy1 = _mm_unpackhi_epi32(X, Y);
    const __m128i wh0 = _mm_unpacklo_epi32(W, H), wh1 = _mm_unpackhi_epi32(W, H);
    // The rows the symbol may touch: its radius and the pen (10 units), 3
    // pixels to spare (no lane overflows where the point is not left out).
    const __m256d reach =
        _mm256_add_pd(_mm256_max_pd(_mm256_cvtps_pd(r), _mm256_setzero_pd()), _mm256_set1_pd(10.0));
    const __m256d cap = _mm256_set1_pd(1e8);
    const __m128i three = _mm_set1_epi32(3);
    const __m128i ry = _mm_add_epi32(
        _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(reach, _mm256_set1_pd(ppy)), cap)), three);
    const __m128i rx = _mm_add_epi32(
        _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(reach, _mm256_set1_pd(ppx)), cap)), three);
    const __m256d fdx = _mm256_cvtepi32_pd(dx), fdy = _mm256_cvtepi32_pd(dy);
    const __m256d frx = _mm256_cvtepi32_pd(rx), fry = _mm256_cvtepi32_pd(ry);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d out4 = _mm256_or_pd(
        _mm256_or_pd(
            _mm256_cmp_pd(_mm256_add_pd(fdx, frx), zero, _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_sub_pd(fdx, frx), _mm256_set1_pd(double(pw)), _CMP_GE_OQ)),
        _mm256_or_pd(
            _mm256_cmp_pd(_mm256_add_pd(fdy, fry), zero, _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_sub_pd(fdy, fry), _mm256_set1_pd(double(ph)), _CMP_GE_OQ)));
    const __m128i gone = _mm256_cvtpd_epi32(_mm256_and_pd(out4, _mm256_set1_pd(-1.0)));  // -1 or 0
    const __m128i top = _mm_blendv_epi8(_mm_sub_epi32(dy, ry), _mm_set1_epi32(1), gone);
    const __m128i bottom = _mm_blendv_epi8(_mm_add_epi32(dy, ry), _mm_setzero_si128(), gone);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + 2 * i), _mm_unpacklo_epi32(top, bottom));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + 2 * i + 4), _mm_unpackhi_epi32(top, bottom));
    std::int32_t* o = out + 8 * i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi64(lo, dlo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpacklo_epi64(xy0, wh0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi64(lo, dlo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm_unpackhi_epi64(xy0, wh0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpacklo_epi64(hi, dhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 20), _mm_unpacklo_epi64(xy1, wh1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm_unpackhi_epi64(hi, dhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 28), _mm_unpackhi_epi64(xy1, wh1));
  }
  return i;
}

#endif

}  // namespace

// The drawing's working memory (see drawScratch_).
struct QZ_PointDrawScratch {
  std::vector<PlacedPoint> placed;
  // The packed drawn points and the list they were packed from.
  std::vector<PackedPoint> pack;
  const QZ_TimedPoint* packedFrom = nullptr;
  std::size_t packedCount = 0;
  std::vector<double> packedWith;  // the settings the sizes and kinds were made with
  // The banded drawing's points of each share of the list in each band, and
  // the largest symbol radius of each (at least 0).
  std::vector<std::vector<BandPoint>> buckets;
  std::vector<double> bucketLargest;
  std::vector<BandList> members;     // points of each band
  std::vector<QImage> bandImages;    // one per thread
  std::vector<ThreadStamps> stamps;  // one table per thread
};

QZ_GmapPs_::~QZ_GmapPs_() = default;

int QZ_GmapPs_::DrawingThreads() {
  if (!omp_in_parallel()) return std::max(1, omp_get_max_threads());
  if (omp_get_active_level() >= omp_get_max_active_levels()) return 1;
  return std::max(2, omp_get_num_procs() - omp_get_team_size(omp_get_level()) + 1);
}

void QZ_GmapPs_::DrawPoints(DC& dc, QZ_GeoProj* p, const QZ_PointPlacer& place) {
  const int mode = int(header.rows[1].value);
  if (mode < 0 || mode > 7) return;
  const float f = p->compactSymbols ? 2.0f : std::fabs(float(header.rows[6].value)) * 10;
  const int symbolSet = int(header.rows[8].value);
  const int order = int(header.rows[2].value);
  const auto line = platform::COLORREF(std::int64_t(header.rows[7].value) & 0xFFFFFF);
  const bool coloured = mode >= 5;
  QZ_Pal1C pal;
  if (coloured)
    pal.Set(0, 1, header.rows[4].value, header.rows[4].value2, int(header.rows[3].value));
  const double span = windowEnd - windowStart;
  const double dspan = (header.upper[0] - header.lower[0]) * 1000;
  const bool nullPen = header.rows[6].value < 0;
  const platform::COLORREF modeColour = coloured ? 0 : ModeColour(mode);
  const bool solid = order <= 1;

  if (!drawScratch_) drawScratch_ = std::make_unique<QZ_PointDrawScratch>();
  QZ_PointDrawScratch& scratch = *drawScratch_;
  // Place, size and colour of every point (independent of each other).
  const std::int64_t n = std::int64_t(drawn.size());
  std::vector<PlacedPoint>& placed = scratch.placed;
  const double ppx = 1.0 / dc.LogicalPerPixelX(), ppy = 1.0 / dc.LogicalPerPixelY();
  const PointMapping toDevice(dc);
  // On a picture, points whose symbol cannot reach it are left out before
  // they are coloured.
  QImage* const picture = PointBandTarget(dc);
  const int pictureW = picture ? picture->width() : 0, pictureH = picture ? picture->height() : 0;
  // Drawn in bands from stamps (below), the colours of the points the stamps
  // may write are made only when one of their pixels shows.
  const bool lazyColours = coloured && picture && allowBandedDrawing && allowSymbolStamps &&
                           n > 20000 && pictureH >= 128;
  // The colour of a point from its time (depth in mode 6); with lazy colours
  // the point's colour word holds that number's bits until then.
  auto variableOf = [&](const QZ_TimedPoint& t) { return mode == 6 ? -t.z : t.t; };
  auto colourOf = [&](float variable) {
    const double v = mode == 6 ? (dspan > 0 ? (variable - 1000 * header.lower[0]) / dspan : 0)
                               : (span > 0 ? (variable - windowStart) / span : 0);
    return pal.ValueToColor(v, 1.0);
  };
  auto storedColour = [&](platform::COLORREF bits) {
    float variable;
    std::memcpy(&variable, &bits, sizeof variable);
    return colourOf(variable);
  };
  // The bands the points are drawn in (below), when they are: the placing
  // threads put the points of their share of the list into buckets per band
  // as they go.
  QImage* const target = allowBandedDrawing && n > 20000 && n < kMaxBandedPoints &&
                                 pictureW < kBandedSide && pictureH < kBandedSide
                             ? picture
                             : nullptr;
  const int threads = target ? DrawingThreads() : 1;
  // One thread draws in bands too when the stamps can be used (they write
  // most symbols without the painter).
  const bool banded = target && !(threads < 2 && !allowSymbolStamps) && target->height() >= 128;
  const int height = target ? target->height() : 0, width = target ? target->width() : 0;
  const int bands = banded ? std::max(1, std::min(height / 32, 3 * threads)) : 1;
  auto bandTop = [&](int b) { return int(std::int64_t(height) * b / bands); };
  // The band of every picture row (rows bandTop(b) to bandTop(b + 1) - 1).
  std::vector<int> bandOfRow(banded ? std::size_t(height) : 0);
  for (int b = 0; banded && b < bands; ++b)
    std::fill(bandOfRow.begin() + bandTop(b), bandOfRow.begin() + bandTop(b + 1), b);
  auto bandOf = [&](int y) { return bandOfRow[std::size_t(y)]; };
  std::int64_t margin = 0;
  // Shares of the list, more than threads so that a thread the machine
  // holds up does not hold up the others.
  const int chunks = threads * 4;
  auto bandsOf = [&](const PlacedPoint& q, int& b0, int& b1) {
    if (q.top > q.bottom || q.bottom < 0 || q.top >= height) return false;
    b0 = bandOf(std::max(0, q.top)), b1 = bandOf(std::min(height - 1, q.bottom));
    return true;
  };
  // On the map without error bars the points are read packed: made from
  // the list when it is not the one packed last time or the layer does not
  // know it unchanged (see ProjectForDrawing), kept for the next drawing.
  int mapX0 = 0, mapY0 = 0;
  float mapScale = 0;
  const bool kept = drawnKept_;
  drawnKept_ = false;
  const bool packed = banded && !errorBars && place.MapOffsets(mapX0, mapY0, mapScale);
  const PackedPoint* pack = nullptr;
  // (No class overrides the size: it is worked out here.)
  auto sizeOf = [&](float m) {
    return (symbolSet == 5 ? 5.0f : QZ_SizeOfValueInClasses(header, m)) * f;
  };
  // 0 the painter draws it, 1 a circle, 2 a pixel, 3 a polygon (without
  // error bars).
  auto kindOf = [&](float m, float size) -> std::uint8_t {
    platform::POINT v[10];
    return size < 1                                              ? 2
           : EventSymbolIsCircle(m, symbolSet)                   ? 1
           : EventSymbolPolygon(m, size, symbolSet, 0, 0, v) > 0 ? 3
                                                                 : 0;
  };
  if (packed) {
    std::vector<double> with = {double(mode == 6), double(f), double(symbolSet)};
    for (int i = 0; i < QZ_GmapHeader::kMaxClasses; ++i)
      with.insert(with.end(), {double(header.sizeLower[i]), double(header.sizeUpper[i]),
                               double(header.sizeSize[i])});
    if (!kept || scratch.packedFrom != drawn.data() || scratch.packedCount != drawn.size() ||
        scratch.pack.size() != drawn.size() || scratch.packedWith != with) {
      scratch.pack.resize(drawn.size());
      PackedPoint* to = scratch.pack.data();
      const QZ_TimedPoint* from = drawn.data();
#pragma omp parallel for schedule(static) num_threads(threads)
      for (std::int64_t k = 0; k < n; ++k) {
        const QZ_TimedPoint& t = from[k];
        const float size = sizeOf(t.m);
        to[k] = {t.x, t.y, t.m, size, float(variableOf(t)), t.cluster, kindOf(t.m, size)};
      }
      scratch.packedFrom = drawn.data();
      scratch.packedCount = drawn.size();
      scratch.packedWith = std::move(with);
    }
    pack = scratch.pack.data();
  } else {
    scratch.packedFrom = nullptr;
  }
  // The point k placed into q; pre (when not null) holds its logical and
  // device position as the placing makes them (GmapPsPlaceWide, which puts
  // a circle's device box after them).
  auto placeAt = [&](std::int64_t k, PlacedPoint & q, const std::int32_t* pre = nullptr,
                     const std::int32_t* rows = nullptr) __attribute__((always_inline)) {
    q.top = 1, q.bottom = 0, q.kind = 0;
    float variable;
    if (pack) {
      // As MapPlacer places it.
      const PackedPoint& a = pack[k];
      if (mode == 7 && a.cluster < 1) return;
      if (pre)
        q.x = pre[0], q.y = pre[1];
      else
        q.x = int(mapX0 + mapScale * a.x), q.y = int(mapY0 + mapScale * a.y);
      q.ex = q.ey = 0;
      q.m = a.m;
      q.s = a.s;
      variable = a.variable;
    } else {
      const QZ_TimedPoint& t = drawn[std::size_t(k)];
      if (mode == 7 && t.cluster < 1) return;
      if (!place.Place(t, q.x, q.y, q.ex, q.ey)) return;
      q.m = t.m;
      q.s = sizeOf(t.m);
      variable = float(variableOf(t));
    }
    if (rows) {
      // As GmapPsPlaceWide found them.
      if (rows[0] > rows[1]) return;
      q.top = rows[0], q.bottom = rows[1];
    } else {
      // Symbol (at most its radius from the point), error bars and pen (10
      // units), with pixels to spare.
      double reach = std::max(0.0, double(q.s)) + 10;
      if (errorBars) reach = std::max({reach, std::fabs(double(q.ex)), std::fabs(double(q.ey))});
      const int ry = int(std::min(1e8, reach * ppy)) + 3;
      const platform::POINT d = pre ? platform::POINT{pre[2], pre[3]} : toDevice({q.x, q.y});
      if (picture) {
        const std::int64_t rx = std::int64_t(std::min(1e8, reach * ppx)) + 3;
        if (std::int64_t(d.x) + rx < 0 || std::int64_t(d.x) - rx >= pictureW ||
            std::int64_t(d.y) + ry < 0 || std::int64_t(d.y) - ry >= pictureH)
          return;
      }
      q.top = int(std::max<std::int64_t>(INT32_MIN + 1, std::int64_t(d.y) - ry));
      q.bottom = int(std::min<std::int64_t>(INT32_MAX, std::int64_t(d.y) + ry));
    }
    if (!errorBars) q.kind = pack ? pack[k].kind : kindOf(q.m, q.s);
    if (!coloured) {
      q.c = modeColour;
    } else if (lazyColours && q.kind != 0) {
      static_assert(sizeof variable == sizeof q.c);
      std::memcpy(&q.c, &variable, sizeof variable);
    } else {
      q.c = colourOf(variable);
    }
  };
  // What a band reads of a placed point (pre: as for placeAt).
  auto bandPointOf = [&](const PlacedPoint& q, std::uint32_t k, const std::int32_t* pre)
      __attribute__((always_inline)) {
    BandPoint o{0, 0, 0, 0, 0, 0, q.c, k};
    auto fits = [](std::int32_t v) { return v > -kBandedSide && v < kBandedSide; };
    if (q.kind == 1) {
      std::int32_t box[4];
      if (pre) {
        std::memcpy(box, pre + 4, sizeof box);
      } else {
        // The box DrawEventSymbol gives the circle.
        const float r = q.s;
        const int l = int(q.x - r), t = int(q.y - r), rr = int(q.x + r), b = int(q.y + r);
        const platform::POINT a = toDevice({l, t}), c = toDevice({rr, b});
        box[0] = std::min(a.x, c.x), box[1] = std::min(a.y, c.y);
        box[2] = std::abs(c.x - a.x), box[3] = std::abs(c.y - a.y);
      }
      if (box[2] >= 2 && box[3] >= 2 && box[2] < kStampSide && box[3] < kStampSide &&
          fits(box[0]) && fits(box[1])) {
        o.x = std::int16_t(box[0]), o.y = std::int16_t(box[1]);
        o.w = std::uint8_t(box[2]), o.h = std::uint8_t(box[3]);
        o.kind = 1;
      }
    } else if (q.kind == 2) {
      const platform::POINT d = pre ? platform::POINT{pre[2], pre[3]} : toDevice({q.x, q.y});
      if (fits(d.x) && fits(d.y)) o.x = std::int16_t(d.x), o.y = std::int16_t(d.y), o.kind = 2;
    } else {
      o.kind = q.kind;
    }
    return o;
  };
  std::vector<std::vector<BandPoint>>& buckets = scratch.buckets;
  if (banded) {
    // Each share's points go to the buckets of the bands they reach, in
    // list order (the buckets keep their room from one drawing to the next).
    buckets.resize(std::size_t(chunks) * std::size_t(bands));
    scratch.bucketLargest.assign(buckets.size(), 0.0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) reduction(max : margin)
    for (int c = 0; c < chunks; ++c) {
      const std::int64_t from = n * c / chunks, to = n * (c + 1) / chunks;
      std::vector<BandPoint>* mine = buckets.data() + std::size_t(c) * std::size_t(bands);
      double* largest = scratch.bucketLargest.data() + std::size_t(c) * std::size_t(bands);
      for (int b = 0; b < bands; ++b) mine[b].clear();
      // (Each point is written straight into its buckets: 16-byte records
      // into buckets that keep their room from one drawing to the next.)
      // The map's points are placed a block at a time, four together where
      // the processor can.
      constexpr int kBlock = 64;
      alignas(32) std::int32_t block[8 * kBlock], blockRows[2 * kBlock];
      std::int64_t blockFrom = from, blockTo = from;
      for (std::int64_t k = from; k < to; ++k) {
#if defined(__x86_64__)
        if (pack && kGmapPsWide && k >= blockTo) {
          blockFrom = k;
          blockTo = k + GmapPsPlaceWide(pack + k, int(std::min<std::int64_t>(kBlock, to - k)),
                                        mapX0, mapY0, mapScale, toDevice, ppx, ppy, pictureW,
                                        pictureH, block, blockRows);
        }
#endif
        PlacedPoint q;
        const bool wide = k < blockTo;
        const std::int32_t* pre = wide ? block + 8 * (k - blockFrom) : nullptr;
        placeAt(k, q, pre, wide ? blockRows + 2 * (k - blockFrom) : nullptr);
        int b0, b1;
        if (!bandsOf(q, b0, b1)) continue;
        // A point of the band reaches at most its whole height beyond the
        // band's rows.
        margin = std::max<std::int64_t>(margin, std::int64_t(q.bottom) - q.top + 2);
        const double r = std::max(0.0, double(q.s));
        const BandPoint one = bandPointOf(q, std::uint32_t(k), pre);
        for (int b = b0; b <= b1; ++b) {
          mine[b].push_back(one);
          largest[b] = std::max(largest[b], r);
        }
      }
    }
  } else {
    placed.resize(drawn.size());
#pragma omp parallel for schedule(static) if (n > 20000) num_threads(DrawingThreads())
    for (std::int64_t k = 0; k < n; ++k) placeAt(k, placed[std::size_t(k)]);
  }
  // The point k with its colour: the banded drawing places its points again
  // (no list of all placed points is kept between the passes).
  auto withColour = [&](std::uint32_t k) {
    PlacedPoint q;
    if (banded)
      placeAt(k, q);
    else
      q = placed[k];
    if (lazyColours && q.kind != 0) q.c = storedColour(q.c);
    return q;
  };
  // One point through a device context whose pen and brush are those of
  // modes 0-4 (set by drawList), or set here for modes 5-7.
  auto drawOne = [&](DC& to, const PlacedPoint& q) {
    auto bars = [&] {
      if (!errorBars) return;
      to.MoveTo(q.x - q.ex, q.y);
      to.LineTo(q.x + q.ex, q.y);
      to.MoveTo(q.x, q.y - q.ey);
      to.LineTo(q.x, q.y + q.ey);
    };
    if (!coloured) {
      if (q.s < 1)
        to.SetPixel(q.x, q.y, line);
      else
        DrawEventSymbol(to, q.x, q.y, q.m, q.s, symbolSet);
      bars();
      return;
    }
    if (q.s < 1) {
      to.SetPixel(q.x, q.y, q.c);
      return;
    }
    platform::PenSelect pen(to, nullPen
                                    ? platform::Pen::Null()
                                    : platform::Pen(platform::PS_SOLID, 10, solid ? line : q.c));
    platform::BrushSelect brush(to, solid ? platform::Brush(q.c) : platform::Brush::Hollow());
    DrawEventSymbol(to, q.x, q.y, q.m, q.s, symbolSet);
    if (errorBars) {
      platform::PenSelect barPen(to, platform::Pen(platform::PS_SOLID, 10, line));
      bars();
    }
  };
  // The stamp of a symbol whose device box is W x H pixels at (X, Y): the
  // painter draws it once (paint) on a small picture with the same mapping,
  // moved so that the box lands 8 pixels in (lands checks it), with the
  // stamp colours and the pens and brushes drawOne uses.
  auto makeStamp = [&](const DC& to, SymbolStamp& st, int X, int Y, int W, int H, auto&& lands,
                       auto&& paint) {
    st.state = -1;
    constexpr int pad = 8;
    QImage probe(W + 2 * pad, H + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    if (probe.isNull()) return;
    probe.fill(0);
    {
      DC pdc(&probe);
      bool ok = CopyMapping(to, pdc, Y - pad, X - pad) && lands(pdc, pad);
      if (ok) {
        if (coloured) {
          platform::PenSelect pen(pdc, nullPen ? platform::Pen::Null()
                                               : platform::Pen(platform::PS_SOLID, 10, kStampPen));
          platform::BrushSelect brush(
              pdc, solid ? platform::Brush(kStampBrush) : platform::Brush::Hollow());
          paint(pdc);
        } else {
          platform::PenSelect pen(pdc, platform::Pen(platform::PS_SOLID, 0, kStampPen));
          platform::BrushSelect brush(
              pdc, order > 1 ? platform::Brush::Hollow() : platform::Brush(kStampBrush));
          paint(pdc);
        }
      }
      pdc.Close();
      if (!ok) return;
    }
    const QRgb penPixel = OpaquePixel(kStampPen), brushPixel = OpaquePixel(kStampBrush);
    int x0 = probe.width(), y0 = probe.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < probe.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
      for (int x = 0; x < probe.width(); ++x) {
        if (row[x] == 0) continue;
        if (row[x] != penPixel && row[x] != brushPixel) return;  // not one colour of the two
        if (x == 0 || y == 0 || x == probe.width() - 1 || y == probe.height() - 1) return;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    st.cls.clear();
    if (x1 >= x0) {
      for (int y = y0; y <= y1; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
        for (int x = x0; x <= x1; ++x)
          st.cls.push_back(row[x] == 0 ? 0 : row[x] == penPixel ? 1 : 2);
      }
      st.x0 = x0 - pad, st.y0 = y0 - pad, st.w = x1 - x0 + 1, st.h = y1 - y0 + 1;
    } else {
      st.x0 = st.y0 = st.w = st.h = 0;
    }
    st.state = 1;
  };
  // One point written straight into the pixels of `to`'s picture (bits,
  // stride, w x h) when it is a pixel or a circle whose stamp is known and
  // lies whole inside the picture; false when the painter must draw it.
  // Where a pixel (kind 2: no stamp) or a stamp goes on `to`'s picture of
  // w x h pixels; false when the painter must draw the point.
  using Located = PointLocation;
  // A band's picture starts `first` rows below the target's top row.
  auto locateAny = [&](const DC& to, const PointMapping& dm, const BandPoint& q,
                       ThreadStamps& stamps, int w, int h, int first, Located& at)
      __attribute__((noinline)) {
    if (q.kind == 0) return false;
    if (q.kind == 2) {
      at.st = nullptr, at.px = q.x, at.py = q.y - first;
      return true;
    }
    SymbolStamp* found = nullptr;
    int X = 0, Y = 0;
    if (q.kind == 1) {
      X = q.x, Y = q.y - first;
      const int W = q.w, H = q.h;
      if (stamps.circles.empty()) stamps.circles.resize(std::size_t(kStampSide) * kStampSide);
      SymbolStamp& st = stamps.circles[std::size_t(W) * kStampSide + std::size_t(H)];
      if (st.state == 0) {
        // The box DrawEventSymbol gives the circle.
        PlacedPoint p{};
        placeAt(q.k, p);
        const float r = p.s;
        const int l = int(p.x - r), t = int(p.y - r), rr = int(p.x + r), b = int(p.y + r);
        makeStamp(
            to, st, X, Y, W, H,
            [&](const DC& pdc, int pad) {
              const platform::POINT a2 = pdc.LPtoDP({l, t}), c2 = pdc.LPtoDP({rr, b});
              return std::min(a2.x, c2.x) == pad && std::min(a2.y, c2.y) == pad &&
                     std::abs(c2.x - a2.x) == W && std::abs(c2.y - a2.y) == H;
            },
            [&](DC& pdc) { pdc.Ellipse(l, t, rr, b); });
      }
      found = &st;
    } else {
      // The polygon DrawEventSymbol gives the star, diamond or pentagon, by
      // its vertices' device offsets from their box's corner.
      PlacedPoint p{};
      placeAt(q.k, p);
      platform::POINT v[10], d[10];
      const int n = EventSymbolPolygon(p.m, p.s, symbolSet, p.x, p.y, v);
      if (n < 2) return false;
      int x1 = INT32_MIN, y1 = INT32_MIN;
      X = INT32_MAX, Y = INT32_MAX;
      for (int i = 0; i < n; ++i) {
        d[i] = dm(v[i]);
        X = std::min(X, d[i].x), Y = std::min(Y, d[i].y);
        x1 = std::max(x1, d[i].x), y1 = std::max(y1, d[i].y);
      }
      if (x1 - X >= kStampSide || y1 - Y >= kStampSide) return false;
      PolygonStampKey key;
      key.n = std::uint8_t(n);
      std::uint64_t hash = 1469598103934665603ull ^ std::uint64_t(n);
      for (int i = 0; i < n; ++i) {
        key.offsets[2 * i] = std::uint8_t(d[i].x - X);
        key.offsets[2 * i + 1] = std::uint8_t(d[i].y - Y);
        hash = (hash ^ key.offsets[2 * i]) * 1099511628211ull;
        hash = (hash ^ key.offsets[2 * i + 1]) * 1099511628211ull;
      }
      auto [at, made] = stamps.polygons.try_emplace(hash, key, SymbolStamp());
      if (!(at->second.first == key)) return false;
      SymbolStamp& st = at->second.second;
      if (made)
        makeStamp(
            to, st, X, Y, x1 - X + 1, y1 - Y + 1,
            [&](const DC& pdc, int pad) {
              for (int i = 0; i < n; ++i) {
                const platform::POINT e = pdc.LPtoDP(v[i]);
                if (e.x != pad + key.offsets[2 * i] || e.y != pad + key.offsets[2 * i + 1])
                  return false;
              }
              return true;
            },
            [&](DC& pdc) { pdc.Polygon(v, n); });
      found = &st;
    }
    const SymbolStamp& st = *found;
    if (st.state < 0) return false;
    const int px = X + st.x0, py = Y + st.y0;
    if (px < 0 || py < 0 || px + st.w > w || py + st.h > h) return false;
    at.st = &st, at.px = px, at.py = py;
    return true;
  };
  // The same, the pixels and the circles of stamps made already in line.
  auto locate = [&](const DC& to, const PointMapping& dm, const BandPoint& q, ThreadStamps& stamps,
                    int w, int h, int first, Located& at) __attribute__((always_inline)) {
    if (q.kind == 2) {
      at.st = nullptr, at.px = q.x, at.py = q.y - first;
      return true;
    }
    if (q.kind == 1 && !stamps.circles.empty()) {
      const SymbolStamp& st = stamps.circles[std::size_t(q.w) * kStampSide + std::size_t(q.h)];
      if (st.state > 0) {
        const int px = q.x + st.x0, py = q.y - first + st.y0;
        if (px < 0 || py < 0 || px + st.w > w || py + st.h > h) return false;
        at.st = &st, at.px = px, at.py = py;
        return true;
      }
    }
    return locateAny(to, dm, q, stamps, w, h, first, at);
  };
  // The pixels of a located point: pen (1) and brush (2).
  auto pixelsOf = [&](const BandPoint& q, std::uint32_t colours[3]) {
    const platform::COLORREF c = !coloured ? modeColour : lazyColours ? storedColour(q.c) : q.c;
    colours[0] = 0;
    if (q.kind == 2) {
      colours[1] = colours[2] = OpaquePixel(coloured ? c : line);
    } else if (coloured) {
      colours[1] = OpaquePixel(solid ? line : c);
      colours[2] = OpaquePixel(c);
    } else {
      colours[1] = OpaquePixel(order > 1 ? modeColour : line);
      colours[2] = OpaquePixel(modeColour);
    }
  };
  // Writes a located point over what is there, in the columns x0 to x1.
  auto writeOne = [&](const BandPoint& q, const Located& at, uchar* bits, qsizetype stride, int x0,
                      int x1, int w, int h) {
    std::uint32_t colours[3];
    if (!at.st) {
      if (at.px >= std::max(0, x0) && at.py >= 0 && at.px < std::min(w, x1) && at.py < h) {
        pixelsOf(q, colours);
        reinterpret_cast<std::uint32_t*>(bits + std::int64_t(at.py) * stride)[at.px] = colours[1];
      }
      return;
    }
    const SymbolStamp& st = *at.st;
    pixelsOf(q, colours);
    const int from = std::max(0, x0 - at.px), to = std::min(st.w, x1 - at.px);
    for (int y = 0; y < st.h; ++y) {
      const std::uint8_t* cls = st.cls.data() + std::size_t(y) * std::size_t(st.w);
      std::uint32_t* row =
          reinterpret_cast<std::uint32_t*>(bits + std::int64_t(at.py + y) * stride) + at.px;
      for (int x = from; x < to; ++x)
        if (cls[x]) row[x] = colours[cls[x]];
    }
  };
  // Writes a located point only where no later point wrote (cover: one byte
  // per pixel, tiles: covered pixels of each 8 x 8 tile and how many it has);
  // a point whose box lies in covered tiles is passed over.
  auto writeUnder = [&](const BandPoint& q, const Located& at, uchar* bits, qsizetype stride, int w,
                        int h, ThreadStamps& cov) {
    const std::size_t tileStride = std::size_t(cov.tileStride);
    std::uint8_t* cover = cov.cover.data();
    std::uint16_t* left = cov.tileLeft.data();
    if (!at.st) {
      if (at.px < 0 || at.py < 0 || at.px >= w || at.py >= h) return;
      const std::int64_t i = std::int64_t(at.py) * w + at.px;
      if (cover[i]) return;
      std::uint32_t colours[3];
      pixelsOf(q, colours);
      reinterpret_cast<std::uint32_t*>(bits + std::int64_t(at.py) * stride)[at.px] = colours[1];
      cover[i] = 1;
      if (--left[std::size_t(at.py / 8) * tileStride + std::size_t(at.px / 8)] == 0)
        --cov.tilesLeft;
      return;
    }
    const SymbolStamp& st = *at.st;
    if (st.w <= 0 || st.h <= 0) return;
    // Hidden when every tile under its box is covered.
    const int tx0 = at.px / 8, tiles = (at.px + st.w - 1) / 8 - tx0 + 1;
    bool hidden = true;
#if defined(__x86_64__)
    if (tiles <= 16) {
      // 16 tiles of a row at a time, the ones beyond the box masked off.
      alignas(16) static constexpr std::uint16_t kOnes[32] = {
          0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
          0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
      const __m128i m0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + 16 - tiles));
      const __m128i m1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + 24 - tiles));
      __m128i any = _mm_setzero_si128();
      for (int ty = at.py / 8; ty <= (at.py + st.h - 1) / 8; ++ty) {
        const std::uint16_t* row = left + std::size_t(ty) * tileStride + std::size_t(tx0);
        any = _mm_or_si128(
            any,
            _mm_or_si128(
                _mm_and_si128(m0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row))),
                _mm_and_si128(m1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8)))));
      }
      hidden = _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF;
    } else
#endif
    {
      for (int ty = at.py / 8; hidden && ty <= (at.py + st.h - 1) / 8; ++ty)
        for (int tx = 0; tx < tiles; ++tx)
          if (left[std::size_t(ty) * tileStride + std::size_t(tx0 + tx)] != 0) {
            hidden = false;
            break;
          }
    }
    if (hidden) return;
    std::uint32_t colours[3];
    bool made = false;
    const std::uint8_t* cls = st.cls.data();
    for (int y = 0; y < st.h; ++y) {
      const int yy = at.py + y;
      std::uint32_t* row = reinterpret_cast<std::uint32_t*>(bits + std::int64_t(yy) * stride);
      std::uint8_t* c = cover + std::int64_t(yy) * w;
      std::uint16_t* tileRow = left + std::size_t(yy / 8) * tileStride;
      for (int x = 0; x < st.w; ++x, ++cls) {
        const int xx = at.px + x;
        if (!*cls || c[xx]) continue;
        if (!made) pixelsOf(q, colours), made = true;
        row[xx] = colours[*cls];
        c[xx] = 1;
        if (--tileRow[xx / 8] == 0) --cov.tilesLeft;
      }
    }
  };
  // The points `which` lists (all when null), in list order; with `stamps`
  // (and the picture's pixels) the points that can be are written directly.
  // With stamps: largest is the largest symbol radius of the list (negative
  // when not known), restore puts back the band's own rows as they were
  // before the list was drawn; the picture starts `first` rows below the
  // target's top row.
  auto drawList = [&](
                      DC& to, const BandList* which, ThreadStamps* stamps = nullptr,
                      uchar* bits = nullptr, qsizetype stride = 0, int w = 0, int h = 0,
                      int ownTop = 0, int ownBottom = 0, double largest = -1,
                      const std::function<void()>& restore = [] {}, int first = 0) {
    const platform::Pen pen0(platform::PS_SOLID, 0, order > 1 ? modeColour : line);
    const platform::Brush brush0 =
        order > 1 ? platform::Brush::Hollow() : platform::Brush(modeColour);
    const platform::Pen oldPen = coloured ? to.GetPen() : to.SelectPen(pen0);
    const platform::Brush oldBrush = coloured ? to.GetBrush() : to.SelectBrush(brush0);
    if (which && stamps) {
      // Points whose stamp cannot be used (cut by the picture's left or
      // right edge) lie in strips along those edges. Inside the strips the
      // points are drawn in list order; between them they are written from
      // the end of the list, each only where no later one wrote: the pixels
      // the list order leaves, without writing (or colouring) hidden ones.
      const BandList& list = *which;
      const PointMapping dm(to);
      auto reachX = [&](double r) { return int(std::min(1e8, (r + 10) * ppx)) + 3; };
      // The strips' width from the band's largest symbol.
      if (largest < 0)
        list.ForEach([&](std::size_t, const BandPoint& q) {
          PlacedPoint p{};
          placeAt(q.k, p);
          largest = std::max(largest, std::max(0.0, double(p.s)));
        });
      const int strip = list.empty() ? 0 : 2 * reachX(largest) + 2;
      bool split = w - 2 * strip >= 64;
      std::vector<std::uint32_t>& painted = stamps->painted;
      std::vector<std::uint32_t>& edge = stamps->edge;
      std::vector<Located>& edgeAt = stamps->located;
      painted.clear();
      edge.clear();
      edgeAt.clear();
      if (split) {
        // Pixels outside the band's own rows (given back by no one) and in
        // the strips count as covered.
        const int tilesX = (w + 7) / 8, tilesY = (h + 7) / 8;
        const std::size_t tileStride = std::size_t(tilesX) + 16;
        stamps->cover.assign(std::size_t(w) * std::size_t(h), 1);
        stamps->tileStride = int(tileStride);
        stamps->tileLeft.assign(tileStride * std::size_t(tilesY), 0);
        for (int y = std::max(0, ownTop); y < std::min(h, ownBottom); ++y) {
          std::memset(stamps->cover.data() + std::int64_t(y) * w + strip, 0,
                      std::size_t(w - 2 * strip));
          for (int x = strip; x < w - strip; ++x)
            ++stamps->tileLeft[std::size_t(y / 8) * tileStride + std::size_t(x / 8)];
        }
        stamps->tilesLeft = 0;
        for (const std::uint16_t left : stamps->tileLeft) stamps->tilesLeft += left != 0;
        // From the end of the list: each point's place, its pixels where no
        // later point wrote (none once every pixel is written), the points
        // reaching the strips, and those left to the painter, which must
        // lie inside the strips.
        split = list.ForEachBackwards([&](std::size_t i, const BandPoint& q, std::size_t j) {
          // Polygons and the painter's points are placed again: the point
          // some places ahead is asked for now.
          constexpr std::size_t kAhead = 16;
          if (j >= kAhead) {
            const BandPoint& next = (&q)[-std::ptrdiff_t(kAhead)];
            if (next.kind == 0 || next.kind == 3) {
              if (pack)
                __builtin_prefetch(pack + next.k);
              else
                __builtin_prefetch(drawn.data() + next.k);
            }
          }
          Located at;
          if (!locate(to, dm, q, *stamps, w, h, first, at)) {
            PlacedPoint p{};
            placeAt(q.k, p);
            const int dx = dm({p.x, p.y}).x, rx = reachX(std::max(0.0, double(p.s)));
            if (!(dx + rx < strip || dx - rx >= w - strip)) return false;
            painted.push_back(std::uint32_t(i));
            return true;
          }
          if (stamps->tilesLeft > 0) writeUnder(q, at, bits, stride, w, h, *stamps);
          const int x0 = at.px, x1 = at.px + (at.st ? at.st->w : 1);
          if (x0 < strip || x1 > w - strip) {
            edge.push_back(std::uint32_t(i));
            edgeAt.push_back(at);
          }
          return true;
        });
        if (!split) restore();
      }
      if (!split) {
        list.ForEach([&](std::size_t, const BandPoint& q) {
          Located at;
          if (locate(to, dm, q, *stamps, w, h, first, at))
            writeOne(q, at, bits, stride, 0, w, w, h);
          else
            drawOne(to, withColour(q.k));
        });
      } else {
        // Then in list order the painter's points and the written points'
        // pixels in the strips.
        std::reverse(painted.begin(), painted.end());
        std::size_t nextPainted = 0, edgeLeft = edge.size();
        while (nextPainted < painted.size() || edgeLeft > 0) {
          if (edgeLeft == 0 ||
              (nextPainted < painted.size() && painted[nextPainted] < edge[edgeLeft - 1])) {
            drawOne(to, withColour(list[painted[nextPainted++]].k));
            continue;
          }
          const std::uint32_t i = edge[--edgeLeft];
          const Located& at = edgeAt[edgeLeft];
          const int x0 = at.px, x1 = at.px + (at.st ? at.st->w : 1);
          if (x0 < strip) writeOne(list[i], at, bits, stride, 0, strip, w, h);
          if (x1 > w - strip) writeOne(list[i], at, bits, stride, w - strip, w, w, h);
        }
      }
    } else if (which) {
      which->ForEach([&](std::size_t, const BandPoint& q) { drawOne(to, withColour(q.k)); });
    } else {
      for (std::size_t k = 0; k < placed.size(); ++k)
        if (placed[k].top <= placed[k].bottom) drawOne(to, withColour(std::uint32_t(k)));
    }
    if (!coloured) {
      to.SelectPen(oldPen);
      to.SelectBrush(oldBrush);
    }
  };

  if (!banded) {
    drawList(dc, nullptr);
    return;
  }
  // Horizontal bands, each drawn by one thread through its own device
  // context on a picture of the band's rows and a margin of the largest
  // symbol's height, the mapping moved by the picture's top row, all points
  // of a band in list order. A symbol lies whole inside that picture exactly
  // when it lies whole inside the target (the painter rasterises shapes cut
  // by the device edge another way), so every pixel is the one the serial
  // pass draws. Only the band's own rows are taken in and given back.
  // Each band's points in list order: its buckets one after another, read
  // where the placing threads wrote them (the buckets keep their room from
  // one drawing to the next).
  std::vector<BandList>& members = scratch.members;
  members.resize(std::size_t(bands));
  auto gather = [&](int b) {
    BandList& list = members[std::size_t(b)];
    list.Clear();
    double largest = 0;
    for (int c = 0; c < chunks; ++c) {
      const std::size_t at = std::size_t(c) * std::size_t(bands) + std::size_t(b);
      list.Add(buckets[at]);
      largest = std::max(largest, scratch.bucketLargest[at]);
    }
    return largest;
  };
  int tallest = 0;
  for (int b = 0; b < bands; ++b) tallest = std::max(tallest, bandTop(b + 1) - bandTop(b));
  const int pictureRows = int(std::min<std::int64_t>(height, tallest + 2 * margin));
  const int team = std::min(threads, bands);
  std::vector<QImage>& own = scratch.bandImages;
  own.resize(std::size_t(team));
  for (QImage& image : own) {
    if (image.width() != width || image.height() != pictureRows ||
        image.format() != target->format())
      image = QImage(width, pictureRows, target->format());
    image.setDotsPerMeterX(target->dotsPerMeterX());
    image.setDotsPerMeterY(target->dotsPerMeterY());
  }
  uchar* bits = target->bits();
  const qsizetype stride = target->bytesPerLine();
  std::vector<char> failed(static_cast<std::size_t>(bands), 0);
  // Stamps are made anew by every drawing (the pens, brushes and mapping may
  // have changed); each thread keeps its own.
  scratch.stamps.resize(std::size_t(team));
  for (auto& t : scratch.stamps) t.clear();
#pragma omp parallel num_threads(team)
  {
    QImage& image = own[std::size_t(omp_get_thread_num())];
    ThreadStamps* stamps =
        allowSymbolStamps ? &scratch.stamps[std::size_t(omp_get_thread_num())] : nullptr;
    const qsizetype rowBytes = std::min<qsizetype>(stride, image.bytesPerLine());
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < bands; ++b) {
      const int top = bandTop(b), bottom = bandTop(b + 1);
      const int first = int(std::clamp<std::int64_t>(top - margin, 0, height - pictureRows));
      const double largest = gather(b);
      bool ok = !image.isNull();
      if (ok) {
        auto takeIn = [&] {
          for (int y = top; y < bottom; ++y)
            std::memcpy(image.scanLine(y - first), bits + std::int64_t(y) * stride,
                        std::size_t(rowBytes));
        };
        takeIn();
        uchar* ownBits = image.bits();
        const qsizetype ownStride = image.bytesPerLine();
        DC bdc(&image);
        ok = CopyMapping(dc, bdc, first);
        if (ok)
          drawList(bdc, &members[std::size_t(b)], stamps, ownBits, ownStride, image.width(),
                   image.height(), top - first, bottom - first, largest, takeIn, first);
        bdc.Close();
      }
      if (!ok) {
        failed[std::size_t(b)] = 1;
        continue;
      }
      for (int y = top; y < bottom; ++y)
        std::memcpy(bits + std::int64_t(y) * stride, image.constScanLine(y - first),
                    std::size_t(rowBytes));
    }
  }
  // A band that could not be drawn on its own (no memory for its picture)
  // is drawn here, only its rows clipped in.
  for (int b = 0; b < bands; ++b) {
    if (!failed[std::size_t(b)]) continue;
    QPainter* painter = dc.Painter();
    painter->save();
    painter->setClipRect(QRect(0, bandTop(b), width, bandTop(b + 1) - bandTop(b)));
    drawList(dc, &members[std::size_t(b)]);
    painter->restore();
  }
}

namespace {

// Section positions: the section's mapping of the point (map metres; the
// catalogue layers keep positions from the projected centre), outside the
// projection's polygon skipped for points made from catalogue events.
struct SectionPlacer final : QZ_PointPlacer {
  int ox, oy;
  float scale, exaggeration;
  const QZ_GeoProj* proj;
  const QZ_SectionMapping* section;
  bool Place(const QZ_TimedPoint& t, int& x, int& y, int& ex, int& ey) const override {
    const std::vector<QZ_Vector2D>& polygon = proj->GetPolygon();
    if (t.source && polygon.size() >= 3 &&
        QZ_InsidePolygon(polygon, t.source->longitude, t.source->latitude) < 0)
      return false;
    double along, down;
    if (!section->MapToSection(t.x, t.y, t.z, along, down)) return false;
    x = int(ox + scale * along);
    y = int(oy - scale * exaggeration * down);
    ex = int(scale * t.errorX);
    ey = int(scale * exaggeration * t.errorZ);
    return true;
  }
};

}  // namespace

int QZ_GmapPs_::DrawOverlay(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale,
                            const QZ_SectionMapping* section) {
  if (!shown || !p || !section || drawn.empty()) return 0;
  SectionPlacer place;
  place.ox = ox, place.oy = oy, place.scale = scale;
  place.exaggeration = p->zScale != 0 ? p->zScale : 1.0f;
  place.proj = p, place.section = section;
  // Counted by the same rule the drawing applies.
  int n = 0, x, y, ex, ey;
  const int mode = int(header.rows[1].value);
  if (mode < 0 || mode > 7) return 0;
  for (const QZ_TimedPoint& t : drawn)
    if (!(mode == 7 && t.cluster < 1) && place.Place(t, x, y, ex, ey)) ++n;
  if (n == 0) return 0;
  DrawPoints(dc, p, place);
  return n;
}

int QZ_GmapPs_::Draw(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!shown || !p) return 0;
  ProjectForDrawing(p);
  if (drawn.empty()) return 0;
  UpdateScreenPoints(&dc, ox, oy, p, scale);
  proj = p;
  const int x0 = int(ox + scale * (p->OriginX() - p->CornerX()));
  const int y0 = int(oy + scale * (p->OriginY() - p->CornerY()));
  DrawPoints(dc, x0, y0, scale, p);
  const int colourMode = int(header.rows[1].value);
  if (colourMode >= 5 && colourMode <= 7 && !colourBarInLegends) {
    // The colour bar of the time or depth colours.
    QZ_Pal1C pal = ColourBarPalette(true);
    const int bx = int(ox + scale * 1.5 * (p->OriginX() - p->CornerX()));
    const int by = int(oy + scale * 2 * (p->OriginY() - p->CornerY()) - 2500);
    const unsigned align = dc.GetTextAlign();
    pal.DrawHorizontalBar(dc, bx, by, 500, 4000, 1.0);
    dc.SetTextAlign(align);
  }
  const int symbolSet = int(header.rows[8].value);
  if (symbolSet == 6 || symbolSet == 7) {
    const float f = p->compactSymbols ? 2.0f : std::fabs(float(header.rows[6].value)) * 10;
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_BASELINE);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    for (const auto& o : objects) {
      const platform::POINT s = o->GetScreenPoint();
      if (s.x == kQZ_NotDrawn) continue;
      const float m = GetKeyFloat(o->GetText().c_str(), "M=", 0.0f);
      const int d = int(0.8f * SizeOfValue(m) * f);
      char text[32];
      platform::SPrintC(text, sizeof text, "%3.1f", double(m));
      dc.TextOut(s.x + d, s.y + d, text);
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
  }
  return 1;
}

int QZ_GmapPs_::DrawGL(QZ_GeoProj* p, float a, float b, float c, float d) {
  if (drawn.empty()) Project(p);
  if (drawn.empty() || !p) return 0;
  const int mode = int(header.rows[1].value);
  if (mode < 0 || mode > 7) return 0;
  static const float rgb[5][3] = {
      {1, 0, 0}, {0.2f, 0.2f, 0.2f}, {1, 1, 1}, {1, 0, 1}, {0.5f, 0.25f, 0}};
  QZ_Pal1C pal;
  pal.Set(0, 1, header.rows[4].value, header.rows[4].value2, int(header.rows[3].value));
  const float ex = p->zScale != 0 ? p->zScale : 1.0f;
  const double span = windowEnd - windowStart;
  const double dspan = (header.upper[0] - header.lower[0]) * 1000;
  glLineWidth(std::max(0.01f, 0.01f * float(header.rows[6].value)));
  glBegin(GL_LINES);
  for (const QZ_TimedPoint& t : drawn) {
    if (mode == 7 && t.cluster < 1) continue;
    float col[3];
    if (mode <= 4) {
      std::copy(rgb[mode], rgb[mode] + 3, col);
    } else {
      const double v = mode == 6 ? (dspan > 0 ? (-t.z - 1000 * header.lower[0]) / dspan : 0)
                                 : (span > 0 ? (t.t - windowStart) / span : 0);
      pal.ValueToGLColor(float(v), col, 1.0f);
    }
    glColor3fv(col);
    const float h = SizeOfValue(t.m) * 0.01f * float(header.rows[6].value);
    const float x = float(b + a * t.x), y = float(c + a * t.y), z = float(d + a * ex * t.z);
    glVertex3f(x - h, y, z);
    glVertex3f(x + h, y, z);
    glVertex3f(x, y - h, z);
    glVertex3f(x, y + h, z);
    glVertex3f(x, y, z - h / ex);
    glVertex3f(x, y, z + h / ex);
  }
  glEnd();
  return 1;
}

QZ_Pal1C QZ_GmapPs_::ColourBarPalette(bool named) const {
  QZ_Pal1C pal;
  pal.Set(0, 1, header.rows[4].value, header.rows[4].value2, int(header.rows[3].value));
  if (int(header.rows[1].value) == 6) {
    char text[64];
    platform::SPrintC(text, sizeof text, "H: [%d, %d]", int(header.lower[0]), int(header.upper[0]));
    pal.SetName(text);
  } else if (named) {
    pal.SetName(FormatJulianDay(refTime + windowStart, timeZone) + "-" +
                FormatJulianDay(refTime + windowEnd, timeZone));
  }
  return pal;
}

int QZ_GmapPs_::DrawScale(DC& dc, int x, int y, int w, int h) {
  const int colourMode = int(header.rows[1].value);
  if (drawn.empty() || colourMode < 5 || colourMode > 7 || h < 1) return 0;
  QZ_Pal1C pal = ColourBarPalette(false);
  const unsigned align = dc.GetTextAlign();
  const int done = pal.DrawVerticalBar(dc, x, y, h, w, 1.0);
  dc.SetTextAlign(align);
  return done;
}

int QZ_GmapPs_::DrawLegend(DC& dc, int x, int y, int, int) {
  if (drawn.empty()) return 0;
  const int lo = int(std::ceil(header.lower[1]));
  const int hi = std::min(9, int(std::floor(header.upper[1])));
  const int symbolSet = int(header.rows[8].value);
  const unsigned oldAlign = dc.SetTextAlign(platform::TA_BASELINE);
  for (int m = lo, step = 0; m <= hi; ++m, ++step) {
    const int yy = y + (int(std::floor(header.upper[1])) - lo) * 250 - 250 * step;
    DrawEventSymbol(dc, x + 750, yy, float(m),
                    SizeOfValue(float(m)) * 10 * float(header.rows[6].value), symbolSet);
    dc.TextOut(x + 1500, yy, std::to_string(m));
  }
  dc.SetTextAlign(oldAlign);
  return 1;
}
