/*
 * Turns structure-line text into geographic polylines, draws them in the map and 3-D views, and
 * writes them back as degree coordinates. ReadStrFile does the conversion: absolute survey
 * offsets, or azimuth, inclination and distance steps, are summed in map units and then taken to
 * longitude and latitude by the projection the file's second line names, so the drawing and
 * writing code deals with degrees alone. ReadFile starts it from copies of the layer's origin, and
 * the new polylines replace the held ones after the whole file has been gone through. Both draw
 * methods take colour and width from the option rows that InitOptions fills.
 */
#include "maplayers/GmapStr.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/PolyPlot.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

// The codes follow the numbered choices in the kind text of the Color row, so the two must change
// together; 5 (Orig.) and unknown codes come out black.
platform::COLORREF StrLineColour(int code) {
  switch (code) {
    case 0: return platform::RGB(255, 0, 0);
    case 1: return platform::RGB(0, 0, 0);
    case 2: return platform::RGB(255, 255, 255);
    case 3: return platform::RGB(255, 0, 255);
    case 4: return platform::RGB(125, 64, 0);
    default: return platform::RGB(0, 0, 0);
  }
}

// "X0=" and its kin: the number right after the key, the value kept without.
void StrKeyAfter(const std::string& line, const char* key, float* value) {
  if (!value) return;
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return;
  char* end = nullptr;
  const char* p = line.c_str() + at + std::strlen(key);
  const double v = platform::StrToDouble(p, &end);
  // Without digits after the key end equals p, and a text such as nan is refused too, so the
  // caller's origin survives a damaged key.
  if (end != p && std::isfinite(v)) *value = float(v);
}

}  // namespace

QZ_GmapStr::QZ_GmapStr(const std::string& p, const std::string& title) : QZ_Gmap(p) {
  header.shortName = title;
  ResetOptionRows();
  // During construction this virtual call reaches the version of this class, even when a derived
  // object is being built.
  InitOptions();
}

QZ_GmapStr::~QZ_GmapStr() = default;

void QZ_GmapStr::InitOptions() {
  QZ_OptionRow* r = header.rows;
  for (int i = 0; i < kRowCount; ++i) r[i] = QZ_OptionRow();
  r[0].label = "Seperate";
  r[0].hint = "Visualization options";
  r[1].label = "Color";
  r[1].kind = "0:Red\n1:black\n2:white\n3:pink\n4:brown\n5:Orig.\n";
  r[1].hint = "Select a color for visualisation";
  r[1].value = 5;
  r[1].type = 3;
  r[2].label = "Line width";
  r[2].kind = "#";
  r[2].hint = "Factor for line width";
  r[2].value = 1.0;
  r[2].type = 3;
  header.rowCount = kRowCount;
}

int QZ_GmapStr::ReadStrFile(int, float* x0, float* y0, float* z0) {
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  std::string line, head;
  f->ReadString(line);  // free text
  f->ReadString(head);
  while (!head.empty() && (head.back() == '\r' || head.back() == '\n')) head.pop_back();
  // The letters "deg" anywhere in the second line switch the whole file to degree mode: every
  // vertex is then longitude, latitude and height, whatever its non-zero flag.
  const bool degrees = head.find("deg") != std::string::npos;
  const std::unique_ptr<QZ_GeoProj> proj(QZ_GeoProj::CreateFromText(head));
  StrKeyAfter(head, "X0=", x0);
  StrKeyAfter(head, "Y0=", y0);
  StrKeyAfter(head, "Z0=", z0);
  const double ox = x0 ? *x0 : 0, oy = y0 ? *y0 : 0, oz = z0 ? *z0 : 0;

  std::vector<QZ_StrLine> read;
  float east = -180, west = 180, north = -90, south = 90;
  std::vector<QZ_XYZ> buffer;
  buffer.reserve(kMaxVertices);
  double px = ox, py = oy, pz = oz;  // the previous point in map units
  int skipped = 0;
  auto finish = [&]() {
    if (buffer.size() >= 2) {
      QZ_StrLine s;
      s.vertices = buffer;
      s.count = int(buffer.size());
      const QZ_XYZ& mid = buffer[buffer.size() / 2];
      west = std::min(west, float(mid.x)), east = std::max(east, float(mid.x));
      south = std::min(south, float(mid.y)), north = std::max(north, float(mid.y));
      read.push_back(std::move(s));
    }
    buffer.clear();
    // Each polyline starts from the origin again, so its first step never continues from the end
    // of the one before.
    px = ox, py = oy, pz = oz;
  };
  bool cut = false;
  while (f->ReadString(line)) {
    if (cut) {
      // The line after a polyline's 1000th vertex is passed over.
      cut = false;
      continue;
    }
    int flag = 0;
    double a = 0, b = 0;
    float c = 0;
    // All four numbers are needed even to end a polyline: "0,0,0,0" closes it, while a bare "0"
    // only counts as skipped.
    if (platform::ScanC(line.c_str(), "%d,%lf,%lf,%f", &flag, &a, &b, &c) != 4 ||
        !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
      ++skipped;
      continue;
    }
    if (flag == 0) {
      finish();
      continue;
    }
    QZ_XYZ v;
    if (degrees) {
      v = QZ_XYZ(a, b, c);
    } else {
      if (flag == 1) {
        // Flag 1 is an absolute offset with the northing first: from origin X 100, Y 200 the line
        // "1,5,7,2" gives x 107 and y 205. Later steps go on from there.
        py = oy + a, px = ox + b, pz = oz + c;
      } else {
        // Other flags are steps of azimuth from the y axis, inclination below the horizontal and
        // distance: "2,90,30,10" moves x by 8.66, leaves y and lowers z by 5.
        const double az = a * 0.0174532928, inc = b * 0.0174532928;
        px += c * std::cos(inc) * std::sin(az);
        py += c * std::cos(inc) * std::cos(az);
        pz -= c * std::sin(inc);
      }
      double ll[2];
      proj->ToLoLa(px, py, ll);
      v = QZ_XYZ(ll[0], ll[1], pz);
    }
    buffer.push_back(v);
    if (int(buffer.size()) >= kMaxVertices) {
      platform::Log(platform::LogLevel::Warning,
                    "%s: a polyline of more than %d vertices is cut there", path.c_str(),
                    int(kMaxVertices));
      finish();
      cut = true;
    }
  }
  // The last polyline needs no closing line; the end of the file stores it.
  finish();
  if (skipped > 0)
    platform::Log(platform::LogLevel::Warning,
                  "%s: %d lines without four comma-separated numbers were skipped", path.c_str(),
                  skipped);
  lines = std::move(read);
  header.shortName = GetFileNamePart(path, false);
  header.varCount = 1;
  header.fieldCount = std::max(header.fieldCount, 1);
  header.varIndex[0] = 0;
  QZ_GmapField& field = header.fields[0];
  field.name = "Flag";
  field.notes = "Flag ID";
  field.third = "decim=0";
  field.type[0] = 'N';
  field.type[1] = '.';
  header.lower[0] = 0;
  header.upper[0] = 1000;
  SetDataBox(west, east, south, north, 0, 0);
  return 1;
}

std::string QZ_GmapStr::OriginKeys() const {
  char text[160];
  // Nine significant digits bring a float back exactly; the two geographic values are doubles and
  // are rounded to nine digits.
  platform::SPrintC(text, sizeof text, "XYZ_org lo=%.9g la=%.9g X=%.9g Y=%.9g Z=%.9g", originLon,
                    originLat, double(originX), double(originY), double(originZ));
  return text;
}

void QZ_GmapStr::TakeOriginKeys(const std::string& line) {
  originLon = GetKeyDouble(line, "lo=", 0.0);
  originLat = GetKeyDouble(line, "la=", 0.0);
  originX = GetKeyFloat(line, "X=", 0.0f);
  originY = GetKeyFloat(line, "Y=", 0.0f);
  originZ = GetKeyFloat(line, "Z=", 0.0f);
}

int QZ_GmapStr::ReadFile(int) {
  // Copies are handed over, so origin keys in the file's header shift this reading but not the
  // layer's own origin.
  float x = originX, y = originY, z = originZ;
  return ReadStrFile(0, &x, &y, &z);
}

int QZ_GmapStr::ReadFileWithProjection(const QZ_GeoProj*) { return ReadFile(0); }

int QZ_GmapStr::WriteFile(const std::string& target, QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  platform::AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + target;
    return 0;
  }
  std::FILE* f = out.Get();
  // The name fills the free-text line and "deg" makes ReadStrFile take the vertices as they are.
  // Seven decimals of a degree are about 1 cm on the ground.
  platform::PrintC(f, "%s\ndeg\n", header.shortName.c_str());
  for (const QZ_StrLine& s : lines) {
    for (const QZ_XYZ& v : s.vertices) platform::PrintC(f, "1,%.7f,%.7f,%g\n", v.x, v.y, v.z);
    platform::PrintC(f, "0,0,0,0\n");
  }
  // The stream error is tested first, so Commit is not called after a failed write.
  if (std::ferror(f) || !out.Commit()) {
    error_ = "cannot write " + target;
    return 0;
  }
  return 1;
}

int QZ_GmapStr::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save file for STR data", "(*.str)|*.str||");
  if (target.empty()) return 0;
  const int ok = WriteFile(target, p, polygon);
  if (!ok) platform::LogText(platform::LogLevel::Warning, error_);
  return ok;
}

int QZ_GmapStr::Draw(platform::DC& dc, int x0, int y0, QZ_GeoProj* p, float scale) {
  drawOrigin = {x0, y0};
  proj = p;
  if (!p) return int(lines.size());
  float width = p->thinLines ? 0.2f : GetOptionValue(kRowLineWidth);
  if (dc.GetMapMode() == platform::MM_HIMETRIC) width *= 10;
  const platform::COLORREF colour = StrLineColour(int(GetOptionValue(kRowColour)));
  QZ_PolyPlot poly;
  for (const QZ_StrLine& s : lines) {
    const int n = int(s.vertices.size());
    int i = 0;
    // Each pass draws one run: from the vertex before the first one inside the region to the first
    // one outside again. For out, out, in, in, out that is vertices 1 to 4, so the line reaches
    // the region's edge on both sides.
    while (i < n) {
      while (i < n && !p->InRegion(s.vertices[std::size_t(i)].x, s.vertices[std::size_t(i)].y)) ++i;
      if (i >= n) break;
      int j = std::max(0, i - 1);
      poly.Clear();
      for (; j < n; ++j) {
        const QZ_XYZ& v = s.vertices[std::size_t(j)];
        double d[2];
        p->ToMapXYOffset(v.x, v.y, d);
        poly.AddPoint(DeviceCoord(x0 + scale * d[0]), DeviceCoord(y0 + scale * d[1]));
        // The count test keeps the outside vertex a run starts with from ending it at once.
        if (poly.GetPointCount() >= 2 && !p->InRegion(v.x, v.y)) break;
      }
      poly.Draw(dc, platform::PS_SOLID, int(width), colour, true, false);
      // The outside vertex that ended this run may also begin the next one; i + 1 guarantees
      // progress.
      i = std::max(j, i + 1);
    }
  }
  return int(lines.size());
}

int QZ_GmapStr::DrawGL(QZ_GeoProj* p, float scale, float x0, float y0, float z0) {
  if (!p) return int(lines.size());
  switch (int(GetOptionValue(kRowColour))) {
    case 0: glColor3f(1, 0, 0); break;
    case 2: glColor3f(1, 1, 1); break;
    case 3: glColor3f(1, 0, 1); break;
    case 4: glColor3f(0.5f, 0.2f, 0); break;
    default: glColor3f(0, 0, 0); break;
  }
  // OpenGL does not accept a width change between glBegin and glEnd, so it is set once before the
  // loop.
  glLineWidth(p->thinLines ? 1.0f : GetOptionValue(kRowLineWidth));
  for (const QZ_StrLine& s : lines) {
    glBegin(GL_LINE_STRIP);
    for (const QZ_XYZ& v : s.vertices) {
      double xy[2];
      p->ToMapXY(v.x, v.y, xy);
      // Heights take the same scale as the map plane, and no region test is made here: each
      // polyline is drawn whole.
      glVertex3f(float(x0 + scale * xy[0]), float(y0 + scale * xy[1]), float(z0 + scale * v.z));
    }
    glEnd();
  }
  return int(lines.size());
}
