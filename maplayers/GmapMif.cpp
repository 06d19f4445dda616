/*
 * Reads map line work from MIF or KML text into symbols with vertices, pen and fill, then draws
 * it, writes it out again as MIF or KML, and sums segment directions into a histogram. The file
 * extension picks the reader, and both readers gather symbols and labels in locals that are moved
 * into the object once parsing has succeeded. Drawing, export and the histogram walk the same
 * symbol list and skip what Passes rejects. Drawing and export then ask Runs which stretches of an
 * outline touch the projected region. The converters at the end turn plain x y text straight into
 * MIF regions and leave the symbol list alone.
 */
#include "maplayers/GmapMif.h"

#include <GL/gl.h>

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <charconv>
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
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {

using platform::COLORREF;

// The match is case-sensitive and may fall anywhere in the line, so ReadMif has to test "Pline
// Multiple" before the shorter "Pline" that it contains.
bool MifHas(const std::string& line, const char* text) {
  return line.find(text) != std::string::npos;
}

// MapInfo colours carry red in the high byte; COLORREF in the low one.
COLORREF MifSwapRedBlue(unsigned long c) {
  // The swap undoes itself, so the reader and the writer share it: 0xFF8000 becomes 0x0080FF, and
  // a second pass gives 0xFF8000 back. Bits above the low 24 are dropped.
  return COLORREF(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// Codes 1 to 5 follow the choice list that InitOptions puts in row 5, so the two must change
// together. Draw deals with the symbol's own colour before it comes here; an unlisted code gives
// black.
COLORREF MifCodeColour(int code) {
  switch (code) {
    case 1: return platform::RGB(255, 0, 0);
    case 2: return platform::RGB(0, 0, 0);
    case 3: return platform::RGB(255, 255, 255);
    case 4: return platform::RGB(255, 0, 255);
    case 5: return platform::RGB(125, 64, 0);
    default: return platform::RGB(0, 0, 0);
  }
}

// The channels are drawn between 200 and 255, which gives a pale tint. The colour is made anew per
// call, so a shape filled this way need not look the same after a redraw.
COLORREF MifLightColour() {
  return platform::RGB(int(RandomUniform(200, 255)), int(RandomUniform(200, 255)),
                       int(RandomUniform(200, 255)));
}

// The lines of a file, with one line that may be handed back.
class MifLines {
public:
  // The file is borrowed, not owned: the text reader that opened it must outlive this object, as
  // it does in ReadMif where it is declared first.
  explicit MifLines(QZ_File* f) : f_(f) {}
  // The next line as it comes (line end removed).
  bool Next(std::string& line) {
    // A line handed back goes out before the file is read further, which keeps the lines in file
    // order.
    if (hasBack_) {
      line = std::move(back_);
      hasBack_ = false;
      return true;
    }
    if (!f_->ReadString(line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
  }
  // The next data line: blank and comment lines skipped; false at "[END]".
  bool NextData(std::string& line) {
    while (Next(line)) {
      const std::size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos) continue;
      // The comment mark is looked for at the first character that is not blank, so an indented
      // comment is skipped too.
      if (std::strchr("/!#%*", line[at])) continue;
      // The end mark counts at the very start of a line; an indented one is passed on as data.
      if (line.compare(0, 5, "[END]") == 0) return false;
      return true;
    }
    return false;
  }
  // There is room for one line. A second call before the next read would overwrite the first line,
  // so callers hand back at most the line they have just taken.
  void Back(std::string line) {
    back_ = std::move(line);
    hasBack_ = true;
  }

private:
  QZ_File* f_;
  std::string back_;
  bool hasBack_ = false;
};

// An affine correction: x becomes a1*x + b1*y + c1 and y becomes a2*x + b2*y + c2. The default
// values leave coordinates as they are.
struct MifCorrection {
  double a1 = 1, b1 = 0, c1 = 0, a2 = 0, b2 = 1, c2 = 0;
};

// A point line: 2..7 numbers (degrees; degrees and minutes; degrees,
// minutes and seconds), then an optional height and the key "H=". False
// with fewer than two numbers.
// Up to n numbers separated by white space as "%lf %lf .." reads them in
// the C locale; the count read.
int MifNumbers(const std::string& line, double* v, int n) {
  const char* p = line.data();
  const char* end = p + line.size();
  int k = 0;
  while (k < n) {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // std::from_chars skips no white space and accepts no leading plus sign, while the scanf
    // family takes both, so they are stepped over by hand.
    if (p < end && *p == '+') ++p;
    const auto r = std::from_chars(p, end, v[k]);
    // The first token that is not a number ends the scan without an error: "135.5 34.2 H=10" gives
    // a count of 2.
    if (r.ec != std::errc()) break;
    p = r.ptr;
    ++k;
  }
  return k;
}

// The count of numbers alone decides how they are read, so an odd count of 3, 5 or 7 means that
// the last one is a height. On a false return for too few numbers, out is left untouched.
bool MifPoint(const std::string& line, const MifCorrection& c, QZ_XYZ& out) {
  double v[7] = {};
  const int k = MifNumbers(line, v, 7);
  if (k < 2) return false;
  double lon, lat, z = 0;
  // With six numbers, "135 30 36 35 15 0" gives 135 + 0.5 + 0.01 = 135.51 for the longitude and
  // 35.25 for the latitude.
  if (k >= 6) {
    lon = v[0] + v[1] / 60 + v[2] / 3600;
    lat = v[3] + v[4] / 60 + v[5] / 3600;
    if (k == 7) z = v[6];
  } else if (k >= 4) {
    // With four numbers, "135 30 35 15" gives 135.5 and 35.25.
    lon = v[0] + v[1] / 60;
    lat = v[2] + v[3] / 60;
    if (k == 5) z = v[4];
  } else {
    lon = v[0], lat = v[1];
    if (k == 3) z = v[2];
  }
  // The key takes precedence over a height given by position, which is passed along as the
  // fallback value.
  if (line.find("H=") != std::string::npos) z = GetKeyFloat(line, "H=", float(z));
  out = QZ_XYZ(c.a1 * lon + c.b1 * lat + c.c1, c.a2 * lon + c.b2 * lat + c.c2, z);
  // std::from_chars also accepts "inf" and "nan", so a line can parse and still give a useless
  // position; the height is not tested here.
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// The count after the first n characters of a line; -1 without one.
long MifCountAfter(const std::string& line, std::size_t n) {
  // This keeps the pointer passed to sscanf inside the text. The count itself may still be zero or
  // negative if the file says so, in which case the callers' loops run no times.
  if (line.size() <= n) return -1;
  long m = -1;
  if (std::sscanf(line.c_str() + n, "%ld", &m) != 1) return -1;
  return m;
}

// "Pen (w,p,c)": width, pattern and colour (decimal or 0x hex, MapInfo order).
bool MifPen(const std::string& line, QZ_GeoSym& s) {
  const std::size_t at = line.find("Pen (");
  if (at == std::string::npos) return false;
  // Steps past the five characters of "Pen (" to the first number.
  const char* p = line.c_str() + at + 5;
  int w = 1, pattern = 2;
  unsigned long c = 0;
  const bool hex = MifHas(line, "0x") || MifHas(line, "0X");
  // Width and pattern are enough; a missing colour stays 0, which is black. On failure the symbol
  // is unchanged, so the caller can set defaults first and try several lines.
  if (std::sscanf(p, hex ? "%d,%d,%lx" : "%d,%d,%lu", &w, &pattern, &c) < 2) return false;
  // The limits keep the values within the 16-bit fields, where a larger number from the file would
  // be cut to something unrelated.
  s.penWidth = std::int16_t(std::clamp(w, 0, 100));
  s.penPattern = std::int16_t(std::clamp(pattern, 0, 1000));
  // For example 16711680 is 0xFF0000, red in file order, and is stored as 0x0000FF.
  s.penColour = MifSwapRedBlue(c);
  return true;
}

// "Brush (p,f,b)": the fill colour is the third number as written.
bool MifBrush(const std::string& line, QZ_GeoSym& s) {
  const std::size_t at = line.find("Brush (");
  if (at == std::string::npos) return false;
  int pattern = 0;
  long fore = 0, back = 0;
  if (std::sscanf(line.c_str() + at + 7, "%d,%ld,%ld", &pattern, &fore, &back) < 3) return false;
  // Unlike the pen colour, red and blue are not swapped. This matches WriteSegmentRegions, which
  // prints its fill as a plain COLORREF in the third place.
  s.fillColour = COLORREF(std::clamp(back, 0L, 0xFFFFFFL));
  return true;
}

// The point that stands for a whole outline: the middle vertex by index for three or more, the
// midpoint for two, the vertex itself for one. Five vertices give v[2]. It lies on the line but is
// not a centroid.
QZ_XYZ MifPosition(const std::vector<QZ_XYZ>& v) {
  if (v.size() >= 3) return v[v.size() / 2];
  if (v.size() == 2)
    return QZ_XYZ((v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2, (v[0].z + v[1].z) / 2);
  return v.empty() ? QZ_XYZ() : v[0];
}

// A point count of a file is a promise the file may not keep: room is made
// as points come.
constexpr long kMifReserveLimit = 1 << 16;

std::string MifXmlText(const std::string& s) { return platform::XmlEscape(s); }

}  // namespace

QZ_GmapMif::QZ_GmapMif(const std::string& p, const std::string& shortName) : QZ_Gmap(p) {
  header.shortName = shortName;
  InitOptions();
}

QZ_GmapMif::~QZ_GmapMif() = default;

// Both readers call this again after replacing the header, so a read puts these option rows back
// to their defaults.
void QZ_GmapMif::InitOptions() {
  QZ_OptionRow* r = header.rows;
  // A fill code of 0 keeps closed outlines unfilled, since Draw fills for codes above 0.
  r[4].value = 0;
  r[5].kind = "1:Red\n2:black\n3:white\n4:pink\n5:brown\n6:Org\n";
  // Code 6 means the colour stored with the symbol rather than one from the fixed list.
  r[5].value = 6;
  // Assigning a fresh row first clears whatever the base class or an earlier read left in the
  // fields not set below.
  r[kRowStatistics] = QZ_OptionRow();
  r[kRowStatistics].label = "Seperate";
  r[kRowStatistics].hint = "Statistics";
  r[kRowOrientation] = QZ_OptionRow();
  r[kRowOrientation].label = "Orietation";
  r[kRowOrientation].kind = "BT:";
  r[kRowOrientation].hint = "Calculate azimuthal distribution";
  r[kRowOrientation].value = 1;
  r[kRowOrientation].value2 = 1;
  r[kRowOrientation].type = 3;
  header.rowCount = kRowCount;
}

// A name that does not end in "kml" is taken as MIF. The old message is cleared first, so after a
// return of 0 the error text belongs to this read.
int QZ_GmapMif::ReadFile(int) {
  error_.clear();
  return EndsWithNoCase(path, "kml") ? ReadKml() : ReadMif();
}

int QZ_GmapMif::ReadMif() {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  MifLines lines(f);
  std::string line;
  // In the usual layout the fifth line is "Columns", as WriteFile puts it. Clearing the line at
  // end of file makes a short file fail the test below instead of being judged by a stale line.
  for (int i = 0; i < 5; ++i)
    if (!lines.Next(line)) line.clear();
  int columns = -1;
  if (std::sscanf(line.c_str(), "Columns %d", &columns) != 1 || columns < 0) {
    // Headers of other lengths: the "Columns" line is sought up to "Data".
    columns = -1;
    // The blank at the start of the format lets the keyword be indented.
    while (columns < 0 && lines.Next(line) && !MifHas(line, "Data"))
      if (std::sscanf(line.c_str(), " Columns %d", &columns) != 1) columns = -1;
    if (columns < 0) {
      error_ = path + ": no \"Columns\" line: not a MIF file";
      return 0;
    }
  }
  // Work goes on in a copy, so a failed read leaves the present header as it was.
  QZ_GmapHeader h = header;
  // At most 15 columns are described, plus field 0: "Columns 20" gives 16 fields.
  h.fieldCount = std::min(columns, 15) + 1;
  h.posField = 0;
  h.varCount = 0;
  for (int i = 1; i <= columns; ++i) {
    if (!lines.Next(line)) break;
    // Column lines beyond the fifteenth are still read, which leaves the reader standing behind
    // the column list.
    if (i > 15) continue;
    QZ_GmapField& field = h.fields[i];
    const std::size_t at = line.find_first_not_of(" \t");
    // The whole rest of the line is kept, type word included, so "  FNODE_ Integer" is stored as
    // "FNODE_ Integer".
    field.name = at == std::string::npos ? std::string() : line.substr(at);
    field.type[0] = MifHas(line, "Char") ? 'S' : 'N';
    field.type[1] = '.';
  }
  h.lineMap = 1;
  h.sizeCount = h.colourCount = h.shapeCount = 0;
  // The box starts inside out, with west at 180 and east at -180, so that the first point in
  // degrees sets both sides at once.
  float east = -180, west = 180, north = -90, south = 90;
  auto grow = [&](const QZ_XYZ& p) {
    west = std::min(west, float(p.x)), east = std::max(east, float(p.x));
    south = std::min(south, float(p.y)), north = std::max(north, float(p.y));
  };
  // A correction applies to the points read after it, and stays in force until a later "Correct"
  // line changes it.
  MifCorrection c;
  std::vector<std::unique_ptr<QZ_GeoSym>> symbols;
  std::vector<std::unique_ptr<QZ_GeoObj>> labels;
  bool region = false;

  // The loop starts right behind the column list; the "Data" line holds none of the keywords and
  // falls through to the last branch.
  while (lines.NextData(line)) {
    std::vector<QZ_XYZ> v;
    int closure = 0;
    std::string name;
    if (MifHas(line, "Region")) {
      name = GetKeyWord(line, "name=", "");
      if (!lines.Next(line)) break;
      const long m = MifCountAfter(line, 0);
      // The count only sizes the first allocation and is limited there; the loop below still reads
      // as many points as announced. A missing count, -1, reserves nothing and reads nothing.
      v.reserve(std::size_t(std::clamp(m, 0L, kMifReserveLimit)));
      for (long i = 0; i < m && lines.Next(line); ++i) {
        QZ_XYZ p;
        if (!MifPoint(line, c, p)) break;
        v.push_back(p);
      }
      closure = 1;
      region = true;
    } else if (MifHas(line, "Pline Multiple")) {
      // "Pline Multiple" is 14 characters long and the count is taken from the start of the line,
      // so the keyword must begin in the first column.
      const long sections = MifCountAfter(line, 14);
      // Remembers where the sections of this object begin, because the pen comes after the last
      // section and must not touch symbols read earlier.
      std::size_t first = symbols.size();
      for (long k = 0; k < sections && lines.Next(line); ++k) {
        const long m = MifCountAfter(line, 0);
        if (m < 0) break;
        std::vector<QZ_XYZ> part;
        part.reserve(std::size_t(std::clamp(m, 0L, kMifReserveLimit)));
        for (long i = 0; i < m && lines.Next(line); ++i) {
          QZ_XYZ p;
          if (!MifPoint(line, c, p)) break;
          part.push_back(p);
        }
        if (part.empty()) continue;
        // The position and the count are taken before the call below, since the vertices are moved
        // away there and the order in which arguments are evaluated is not fixed.
        const QZ_XYZ at = part[part.size() / 2];
        const int n = int(part.size());
        symbols.push_back(std::make_unique<QZ_GeoSym>(at.x, at.y, at.z, n, 0, 0, std::move(part)));
        grow(at);
      }
      if (lines.Next(line)) {
        QZ_GeoSym pen;
        if (MifPen(line, pen)) {
          for (std::size_t i = first; i < symbols.size(); ++i) {
            symbols[i]->penWidth = pen.penWidth;
            symbols[i]->penPattern = pen.penPattern;
            symbols[i]->penColour = pen.penColour;
            symbols[i]->fillColour = platform::RGB(255, 255, 255);
          }
        } else {
          // The line may be the start of the next object, so it must not be lost.
          lines.Back(line);
        }
      }
      // The sections are already stored as separate symbols, so the shared tail of the loop is
      // skipped.
      continue;
    } else if (MifHas(line, "Pline")) {
      long m = MifCountAfter(line, 5);
      // Without a usable count, up to 5000 points are read, and the pen line or the first line
      // that is not a point ends the outline.
      if (m <= 0) m = 5000;
      name = GetKeyWord(line, "name=", "");
      v.reserve(std::size_t(std::clamp(m, 0L, kMifReserveLimit)));
      for (long i = 0; i < m && lines.Next(line); ++i) {
        QZ_XYZ p;
        if (line.size() < 5 || MifHas(line, "Pen") || !MifPoint(line, c, p)) break;
        v.push_back(p);
      }
    } else if (MifHas(line, "Line")) {
      double x1, y1, x2, y2;
      const std::size_t at = line.find("Line");
      if (platform::ScanC(line.c_str() + at, "Line %lf %lf %lf %lf", &x1, &y1, &x2, &y2) != 4)
        continue;
      name = GetKeyWord(line, "name=", "");
      // Both ends go through the correction here because this branch does not use MifPoint.
      v = {QZ_XYZ(c.a1 * x1 + c.b1 * y1 + c.c1, c.a2 * x1 + c.b2 * y1 + c.c2, 0),
           QZ_XYZ(c.a1 * x2 + c.b1 * y2 + c.c1, c.a2 * x2 + c.b2 * y2 + c.c2, 0)};
    } else if (MifHas(line, "Rect")) {
      double x1, y1, x2, y2;
      const std::size_t at = line.find("Rect") + 4;
      if (platform::ScanC(line.c_str() + at, "%lf %lf %lf %lf", &x1, &y1, &x2, &y2) != 4) continue;
      name = GetKeyWord(line, "name=", "");
      // The corners go round in order, starting at x1, y2: "0 0 2 1" gives (0,1), (2,1), (2,0),
      // (0,0). The closure flag joins the last to the first, so the first corner is not repeated.
      v = {QZ_XYZ(x1, y2, 0), QZ_XYZ(x2, y2, 0), QZ_XYZ(x2, y1, 0), QZ_XYZ(x1, y1, 0)};
      closure = 1;
    } else if (MifHas(line, "Correct")) {
      if (lines.NextData(line)) {
        // The present values serve as fallbacks, so a line that gives only c1 and c2 adds a shift
        // and keeps the other factors.
        c.a1 = GetKeyDouble(line, "a1=", c.a1), c.b1 = GetKeyDouble(line, "b1=", c.b1);
        c.c1 = GetKeyDouble(line, "c1=", c.c1), c.a2 = GetKeyDouble(line, "a2=", c.a2);
        c.b2 = GetKeyDouble(line, "b2=", c.b2), c.c2 = GetKeyDouble(line, "c2=", c.c2);
      }
      continue;
    } else {
      continue;
    }
    if (v.empty()) continue;
    const QZ_XYZ at = MifPosition(v);
    // Copied now because the label below needs it after the vertices have been moved into the
    // symbol.
    const QZ_XYZ firstVertex = v.front();
    const int n = int(v.size());
    auto s = std::make_unique<QZ_GeoSym>(at.x, at.y, at.z, n, 0, closure, std::move(v));
    if (!name.empty()) {
      auto label = std::make_unique<QZ_GeoObj>(name);
      label->SetPosition(float(firstVertex.x), float(firstVertex.y));
      label->position.x = firstVertex.x, label->position.y = firstVertex.y;
      labels.push_back(std::move(label));
    }
    // These values stand when no pen follows: a red line of width 2, in the pattern that Draw
    // shows as solid.
    s->penWidth = 2, s->penPattern = 2, s->penColour = platform::RGB(255, 0, 0);
    s->fillColour = platform::RGB(255, 255, 255);
    if (line.size() > 4) {
      // The pen (and for closed outlines the brush) follow; a line that is
      // neither goes back to the reader.
      bool pen = MifPen(line, *s);
      // The line in hand had to be tried first: an outline read without a count stops on its pen
      // line, and reading on at once would lose that pen.
      if (!pen && lines.Next(line)) {
        pen = MifPen(line, *s);
        if (!pen) lines.Back(line);
      }
      if (pen && closure > 0) {
        if (lines.Next(line)) {
          if (!MifBrush(line, *s)) {
            // A closed outline with a pen but no brush is filled in the colour of its pen.
            s->fillColour = s->penColour;
            lines.Back(line);
          }
        } else {
          s->fillColour = s->penColour;
        }
      }
    }
    grow(at);
    symbols.push_back(std::move(s));
  }
  if (symbols.empty() && labels.empty() && columns < 0) {
    error_ = path + ": no object";
    return 0;
  }
  if (header.shortName.empty()) header.shortName = GetFileNamePart(path, false);
  h.shortName = header.shortName;
  header = h;
  // This must come after the header is assigned, or the copy would overwrite the option rows
  // again.
  InitOptions();
  symbols_ = std::move(symbols);
  for (auto& l : labels) objects.push_back(std::move(l));
  if (region) kind = 4;
  SetDataBox(west, east, south, north, 0, 0);
  return 1;
}

int QZ_GmapMif::ReadKml() {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  std::string text, line;
  while (f->ReadString(line)) {
    text += line;
    // The line break is put back so that words and coordinates at the ends of neighbouring lines
    // do not run together.
    text += '\n';
  }
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  std::vector<Style> styles;
  std::vector<std::unique_ptr<QZ_GeoSym>> symbols;
  std::vector<std::unique_ptr<QZ_GeoObj>> labels;
  float east = -180, west = 180, north = -90, south = 90;
  std::string folderName, layerName;
  // Set when a folder opens and cleared by the first placemark finished after it, so the folder
  // name appears in one label and not in the following ones.
  bool folderPending = false;
  std::vector<std::string> notes;

  // The element path: styles and placemarks read their children by it.
  struct Placemark {
    std::string id, name, styleUrl;
    Style inlineStyle;
    bool hasInline = false;
    std::vector<std::vector<QZ_XYZ>> blocks;
  };
  Placemark pm;
  bool inPlacemark = false;
  Style style;
  bool inStyle = false, inLine = false, inPoly = false, inFolder = false;
  auto colourOf = [](const QString& s) {
    bool ok = false;
    // KML writes colours as aabbggrr in hex. Its low 24 bits are already in COLORREF order, so
    // dropping the alpha byte is enough: "ff0000ff" becomes 0x0000FF, red. Text that is not hex
    // gives black.
    const unsigned long v = s.trimmed().toULong(&ok, 16);
    return ok ? COLORREF(v & 0xFFFFFF) : COLORREF(0);
  };
  auto finishPlacemark = [&]() {
    // A style inside the placemark wins over the shared ones. With no style at all the pointer
    // stays null and the symbol gets width 1 and black. The pointer may refer into pm, so pm is
    // reset only at the very end.
    const Style* used = nullptr;
    if (pm.hasInline) {
      used = &pm.inlineStyle;
    } else if (!styles.empty()) {
      // The first shared style is the fallback when no id matches. Ids are compared without regard
      // to case, and the last match counts.
      used = &styles.front();
      for (const Style& s : styles)
        if (strcasecmp(s.id.c_str(), pm.styleUrl.c_str()) == 0) used = &s;
    }
    std::string label = folderPending ? folderName : std::string();
    folderPending = false;
    label += pm.id;
    // Folder "Faults" with a placemark "North" that has no id gives "Faults: North".
    if (!pm.name.empty()) label += (label.empty() ? "" : ": ") + pm.name;
    bool first = true;
    for (auto& block : pm.blocks) {
      if (block.empty()) continue;
      const QZ_XYZ at = block[block.size() / 2];
      const int n = int(block.size());
      auto s = std::make_unique<QZ_GeoSym>(at.x, at.y, at.z, n, 0, 0, std::move(block));
      s->penPattern = 2;
      s->penWidth = std::int16_t(used ? used->width : 1);
      s->penColour = used ? used->line : 0;
      s->fillColour = used ? used->fill : 0;
      // The label goes to the first block with points, so a placemark of several blocks is named
      // once.
      if (first && !label.empty()) {
        auto l = std::make_unique<QZ_GeoObj>(label);
        l->position.x = at.x, l->position.y = at.y;
        labels.push_back(std::move(l));
      }
      first = false;
      west = std::min(west, float(at.x)), east = std::max(east, float(at.x));
      south = std::min(south, float(at.y)), north = std::max(north, float(at.y));
      symbols.push_back(std::move(s));
    }
    pm = Placemark();
  };

  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::StartElement) {
      const QStringView n = xml.name();
      if (n == u"Style") {
        inStyle = true;
        style = Style();
        style.id = xml.attributes().value("id").toString().toStdString();
        if (style.id.size() >= kStyleIdSize) {
          notes.push_back("style id \"" + style.id + "\" cut to 31 characters");
          style.id.resize(kStyleIdSize - 1);
        }
      } else if (n == u"LineStyle") {
        inLine = true;
      } else if (n == u"PolyStyle") {
        inPoly = true;
      } else if (n == u"color" && inStyle) {
        // readElementText reads up to and including the end tag, so the end-element branch below
        // does not see the elements read this way.
        const COLORREF c = colourOf(xml.readElementText());
        if (inLine) style.line = c;
        if (inPoly) style.fill = c;
      } else if (n == u"width" && inStyle && inLine) {
        // Rounding up keeps a thin line visible: 0.5 becomes 1. Text that is not a number converts
        // to 0.
        style.width = std::clamp(int(std::ceil(xml.readElementText().toDouble())), 0, 100);
      } else if (n == u"Folder") {
        inFolder = true;
        folderPending = true;
        folderName.clear();
        // The first folder's attribute (its id) may name the layer.
        if (layerName.empty() && !xml.attributes().isEmpty())
          layerName = xml.attributes().front().value().toString().toStdString();
      } else if (n == u"Placemark") {
        inPlacemark = true;
        pm = Placemark();
        pm.id = xml.attributes().value("id").toString().toStdString();
      } else if (n == u"name") {
        const std::string v = xml.readElementText().toStdString();
        // A name inside a placemark belongs to it; otherwise the first one within an open folder
        // names the folder. A name outside both, such as the document's own, is read and dropped.
        if (inPlacemark)
          pm.name = v;
        else if (inFolder && folderName.empty())
          folderName = v;
      } else if (n == u"styleUrl" && inPlacemark) {
        std::string v = xml.readElementText().trimmed().toStdString();
        const std::size_t hash = v.find('#');
        // The part after '#' is the style id, so "#s_fault" and "other.kml#s_fault" both give
        // "s_fault".
        pm.styleUrl = hash == std::string::npos ? v : v.substr(hash + 1);
      } else if (n == u"coordinates" && inPlacemark) {
        const QString body = xml.readElementText();
        std::vector<QZ_XYZ> block;
        for (const QString& tuple : body.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
          const QStringList parts = tuple.split(',');
          // A tuple without two usable coordinates is skipped and the rest of the line is kept.
          // "135.1,34.5,7 135.2,34.6" gives two points, the second with height 0.
          if (parts.size() < 2) continue;
          bool okx = false, oky = false;
          const double x = parts[0].toDouble(&okx), y = parts[1].toDouble(&oky);
          const double z = parts.size() >= 3 ? parts[2].toDouble() : 0.0;
          if (!okx || !oky || !std::isfinite(x) || !std::isfinite(y)) continue;
          block.emplace_back(x, y, std::isfinite(z) ? z : 0.0);
        }
        // Each coordinates element becomes a block of its own, so a placemark with several
        // geometries gives several symbols that share one style.
        pm.blocks.push_back(std::move(block));
      }
    } else if (t == QXmlStreamReader::EndElement) {
      const QStringView n = xml.name();
      if (n == u"Style") {
        inStyle = false;
        // The same element serves two ends: closed inside a placemark it is that placemark's own
        // style, elsewhere it joins the shared list while there is room.
        if (inPlacemark) {
          pm.inlineStyle = style;
          pm.hasInline = true;
        } else if (int(styles.size()) < kMaxStyles) {
          styles.push_back(style);
        } else {
          notes.push_back("styles after the 32nd are skipped");
        }
      } else if (n == u"LineStyle") {
        inLine = false;
      } else if (n == u"PolyStyle") {
        inPoly = false;
      } else if (n == u"Placemark") {
        inPlacemark = false;
        // Waiting for the end tag makes the order of name, style and coordinates inside the
        // placemark irrelevant. Shared styles, however, are found only if they came earlier in the
        // document.
        finishPlacemark();
      } else if (n == u"Folder") {
        inFolder = false;
      }
    }
  }
  if (xml.hasError()) {
    const std::string why = path + ": KML not well formed at line " +
                            std::to_string(xml.lineNumber()) + ": " +
                            xml.errorString().toStdString();
    // A damaged file is refused when nothing was read before the fault; otherwise the symbols so
    // far are kept and the reason is logged.
    if (symbols.empty()) {
      error_ = why;
      return 0;
    }
    notes.push_back(why + "; the placemarks before it are kept");
  }
  for (const std::string& n : notes) platform::LogText(platform::LogLevel::Warning, n);
  QZ_GmapHeader h = header;
  // The folder attribute comes first, then the name already set, then the path, so the layer does
  // not end up without a name as long as the path has text.
  h.shortName = !layerName.empty() ? layerName : header.shortName.empty() ? path : header.shortName;
  // The style ids are listed as fields from index 1 on, with field 0 left for the position, hence
  // one less than the field limit.
  h.fieldCount = 1 + int(std::min<std::size_t>(styles.size(), QZ_GmapHeader::kMaxFields - 1));
  for (std::size_t i = 0; i < styles.size() && int(i) + 1 < QZ_GmapHeader::kMaxFields; ++i) {
    h.fields[i + 1].name = styles[i].id;
    h.fields[i + 1].type[0] = 'S';
  }
  h.posField = 0;
  h.varCount = 0;
  h.lineMap = 1;
  h.sizeCount = h.colourCount = h.shapeCount = 0;
  header = h;
  InitOptions();
  styles_ = std::move(styles);
  symbols_ = std::move(symbols);
  for (auto& l : labels) objects.push_back(std::move(l));
  SetDataBox(west, east, south, north, 0, 0);
  return 1;
}

bool QZ_GmapMif::Passes(const QZ_GeoSym& s) const {
  // The shorter of the two counts is used, so a symbol with fewer values than the header has
  // variables is judged by those it has. With nothing to compare it passes.
  const int n = std::min(GetVariableCount(), s.GetValueCount());
  for (int i = 0; i < n; ++i) {
    const double v = s.values[std::size_t(i)];
    // Both limits belong to the range. A NaN compares false on both sides and so passes.
    if (v < header.lower[i] || v > header.upper[i]) return false;
  }
  return true;
}

// Returns pairs of first and last vertex index, both inclusive, for the stretches that touch the
// region. Without a projection the whole outline is one run. A segment that crosses the region
// with both end vertices outside gives no run.
std::vector<std::pair<int, int>> QZ_GmapMif::Runs(const QZ_GeoSym& s, const QZ_GeoProj* p) {
  std::vector<std::pair<int, int>> out;
  const int n = int(s.vertices.size());
  if (n == 0) return out;
  if (!p) {
    out.emplace_back(0, n - 1);
    return out;
  }
  int i = 0;
  while (i < n) {
    while (i < n && !p->InRegion(s.vertices[std::size_t(i)].x, s.vertices[std::size_t(i)].y)) ++i;
    if (i >= n) break;
    // One vertex before and one after the inside stretch are taken along, so the line reaches the
    // region's edge. With the second and third of five vertices inside, the run is (0, 3).
    const int first = std::max(0, i - 1);
    int j = i;
    while (j + 1 < n && p->InRegion(s.vertices[std::size_t(j)].x, s.vertices[std::size_t(j)].y))
      ++j;
    out.emplace_back(first, j);
    // The next search starts behind the outside vertex that ended this run. That vertex may also
    // open the next run: inside, outside, inside gives (0, 1) and (1, 2).
    i = j + 1;
  }
  return out;
}

int QZ_GmapMif::WriteFile(const std::string& target, QZ_GeoProj* p,
                          const std::vector<QZ_Vector2D>*) {
  // WriteKml reports failure as -1, while this method promises a count or 0.
  if (EndsWithNoCase(target, ".kml")) return std::max(0, WriteKml(target, p));
  platform::AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + target;
    return 0;
  }
  std::FILE* f = out.Get();
  // The column count, the eight names and the eight values in the attribute rows below must agree,
  // or the table will not match its header.
  platform::PrintC(f,
                   "Version 300\nCharset \"WindowsJapanese\"\nDelimiter \",\"\n"
                   "CoordSys Earth Projection 1, 0\nColumns 8\n"
                   "  FNODE_ Integer\n  TNODE_ Integer\n  LPOLY_ Integer\n  RPOLY_ Integer\n"
                   "  LENGTH Float\n  RUPP_ Integer\n  RUPP_ID Integer\n  split Logical\nData\n");
  // The attribute rows beside it, one per polyline, so that other readers
  // of MIF find the table the header announces.
  const std::string midPath =
      (EndsWithNoCase(target, ".mif") ? target.substr(0, target.size() - 4) : target) + ".mid";
  // "maps/a.mif" gives "maps/a.mid"; a target without that ending gets the new one appended.
  platform::AtomicFile mid(midPath, "w");
  if (!mid.IsOpen()) {
    error_ = "cannot create " + midPath;
    return 0;
  }
  int written = 0;
  for (const auto& sp : symbols_) {
    const QZ_GeoSym& s = *sp;
    if (!Passes(s)) continue;
    for (const auto& [a, b] : Runs(s, p)) {
      // A run of one vertex is no line. It arises only from an outline of a single vertex, since a
      // run otherwise takes in a neighbour, so leaving the loop here loses no other run.
      if (b <= a) break;
      platform::PrintC(f, "\nPline %d\n", b - a + 1);
      // Heights only where there are any: flat line work stays plain MIF.
      bool heights = false;
      // A single height other than 0 gives the whole run a third column, which MifPoint reads back
      // as the height.
      for (int i = a; i <= b; ++i) heights = heights || s.vertices[std::size_t(i)].z != 0;
      for (int i = a; i <= b; ++i) {
        const QZ_XYZ& v = s.vertices[std::size_t(i)];
        if (heights)
          platform::PrintC(f, "%f\t%f\t%f\n", v.x, v.y, v.z);
        else
          platform::PrintC(f, "%f\t%f\n", v.x, v.y);
      }
      platform::PrintC(f, "    Pen (%1d,%1d,%lu)\n", int(s.penWidth), int(s.penPattern),
                       (unsigned long)MifSwapRedBlue(s.penColour));
      // Written in the same step as its polyline, because the rows are matched to the objects by
      // their order.
      platform::PrintC(mid.Get(), "0,0,0,0,0,0,0,\"F\"\n");
      ++written;
    }
  }
  // Stream errors are checked before committing, so a half-written file, for example on a full
  // disk, is not put in place.
  if (std::ferror(f) || std::ferror(mid.Get()) || !out.Commit() || !mid.Commit()) {
    error_ = "cannot write " + target;
    return 0;
  }
  return written;
}

// Writes the placemarks alone: the head, the tail and the three styles named here come from
// WriteKml. Clipping uses the member proj, which the caller must have set.
int QZ_GmapMif::ExportKml(int, std::FILE* f) {
  if (!f) return 0;
  const std::string title = GetTitle();
  // The first letters are left out so that "Fault" and "fault" both match in a case-sensitive
  // search.
  const char* style = MifHas(title, "ault")   ? "s_fault"
                      : MifHas(title, "serv") ? "s_reserv"
                                              : "s_white";
  const std::string name = MifXmlText(title);
  // Numbers the placemarks across symbols and runs, so pieces cut from one outline get different
  // names; the final value is the count returned.
  int c = 0;
  for (const auto& sp : symbols_) {
    const QZ_GeoSym& s = *sp;
    if (!Passes(s)) continue;
    for (const auto& [a, b] : Runs(s, proj)) {
      platform::PrintC(f,
                       "\t<Placemark>\n\t  <name>%s,%d</name>\n\t  <styleUrl>#%s</styleUrl>\n"
                       "      <LineString>\n        <extrude>1</extrude>\n"
                       "        <gx:altitudeMode>relativeToSeaFloor</gx:altitudeMode>\n"
                       "        <coordinates>\n",
                       name.c_str(), c, style);
      for (int i = a; i <= b; ++i) {
        const QZ_XYZ& v = s.vertices[std::size_t(i)];
        platform::PrintC(f, "          %.4f,%.4f,%.4f\n", v.x, v.y, v.z);
      }
      platform::PrintC(f, "        </coordinates>\n      </LineString>\n\t</Placemark>\n");
      ++c;
    }
  }
  return c;
}

int QZ_GmapMif::WriteKml(const std::string& target, QZ_GeoProj* p) {
  // ExportKml takes its projection from the member, so it is exchanged for the length of the
  // export and must be put back on each way out.
  QZ_GeoProj* saved = proj;
  proj = p;
  platform::AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    proj = saved;
    error_ = "cannot create " + target;
    return -1;
  }
  std::FILE* f = out.Get();
  platform::PrintC(f,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                   "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                   "<Document>\n"
                   "\t<Style id=\"s_fault\">\n\t  <LineStyle><color>ff0000ff</color>"
                   "<width>2</width></LineStyle>\n\t</Style>\n"
                   "\t<Style id=\"s_reserv\">\n\t  <LineStyle><color>ffff0000</color>"
                   "<width>2</width></LineStyle>\n\t</Style>\n"
                   "\t<Style id=\"s_white\">\n\t  <LineStyle><color>ffffffff</color>"
                   "</LineStyle>\n\t</Style>\n"
                   "<Folder>\n\t<name>%s</name>\n",
                   MifXmlText(GetTitle()).c_str());
  const int n = ExportKml(0, f);
  platform::PrintC(f, "</Folder>\n</Document>\n</kml>\n");
  proj = saved;
  if (std::ferror(f) || !out.Commit()) {
    error_ = "cannot write " + target;
    return -1;
  }
  // Zero is a valid result here, meaning that no symbol passed; failure is -1.
  return n;
}

int QZ_GmapMif::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save MIF data", "(*.mif)|*.mif|(*.kml)|*.kml||");
  if (target.empty()) return 0;
  // Without a projection from the caller, the one from the last Draw is used. If that is null too,
  // the outlines are written unclipped.
  const int n = WriteFile(target, p ? p : lastProj, polygon);
  if (n <= 0 && !error_.empty()) platform::LogText(platform::LogLevel::Warning, error_);
  return n;
}

int QZ_GmapMif::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  // The base class draws first, so the line work comes out on top of it.
  QZ_Gmap::Draw(dc, ox, oy, p, scale);
  drawOrigin = {ox, oy};
  proj = p;
  // Kept for SaveAs, and set even when null, so a call without a projection also clears the
  // earlier one.
  lastProj = p;
  if (!p) return 0;
  float factor = p->thinLines ? 0.2f : GetOptionValue(6);
  // Map units of 0.01 mm are far finer than pixels, so the widths are scaled up to stay visible.
  if (dc.GetMapMode() == platform::MM_HIMETRIC) factor *= 10;
  const int fill = int(GetOptionValue(4)), lineCode = int(GetOptionValue(5));
  int drawn = 0;
  QZ_PolyPlot poly;
  for (const auto& sp : symbols_) {
    const QZ_GeoSym& s = *sp;
    if (!Passes(s) || s.vertices.empty()) continue;
    ++drawn;
    const int style = s.penPattern == 2   ? platform::PS_SOLID
                      : s.penPattern == 3 ? platform::PS_DASH
                                          : platform::PS_DOT;
    const int width = int(s.penWidth * factor);
    const COLORREF pen = lineCode > 5 ? s.penColour : MifCodeColour(lineCode);
    const int n = int(s.vertices.size());
    for (const auto& [a, b] : Runs(s, p)) {
      poly.Clear();
      for (int i = a; i <= b; ++i) {
        double xy[2];
        p->ToMapXYOffset(s.vertices[std::size_t(i)].x, s.vertices[std::size_t(i)].y, xy);
        poly.AddPoint(DeviceCoord(ox + scale * xy[0]), DeviceCoord(oy + scale * xy[1]));
      }
      // An outline cut by the region is neither closed nor filled, since joining the ends of a
      // partial run would draw an edge that does not exist.
      const bool whole = a == 0 && b == n - 1;
      if (whole && s.closure > 0 && fill > 0) {
        // Codes 1 to 5 come from the fixed list, 6 is the symbol's own fill, and anything higher
        // is a random pale colour.
        const COLORREF brush = fill <= 5   ? MifCodeColour(fill)
                               : fill == 6 ? s.fillColour
                                           : MifLightColour();
        poly.Close();
        poly.DrawFilled(dc, style, width, pen, brush, true);
      } else {
        poly.Draw(dc, style, width, pen, true, whole && s.closure > 0);
      }
    }
  }
  return drawn;
}

int QZ_GmapMif::DrawGL(QZ_GeoProj* p, float scale, float x0, float y0, float z0) {
  if (!p) return 0;
  glLineWidth(p->thinLines ? 0.2f : GetOptionValue(6));
  const int lineCode = int(GetOptionValue(5));
  switch (lineCode) {
    case 1: glColor3f(1, 0, 0); break;
    case 2: glColor3f(0, 0, 0); break;
    case 3: glColor3f(1, 1, 1); break;
    case 4: glColor3f(1, 0, 1); break;
    case 5: glColor3f(0.5f, 0.25f, 0); break;
    default:
      // A code above 5 sets no colour here: 6 takes it per symbol below, and higher codes draw in
      // whatever colour is current.
      if (lineCode <= 0) glColor3f(0, 0, 0);
  }
  int drawn = 0;
  for (const auto& sp : symbols_) {
    const QZ_GeoSym& s = *sp;
    if (!Passes(s) || s.vertices.empty() || s.vertices.size() >= 2047) continue;
    ++drawn;
    if (lineCode == 6)
      glColor3f(platform::GetRValue(s.penColour) / 255.0f,
                platform::GetGValue(s.penColour) / 255.0f,
                platform::GetBValue(s.penColour) / 255.0f);
    for (const auto& [a, b] : Runs(s, p)) {
      glBegin(s.closure >= 2 ? GL_LINE_LOOP : GL_LINE_STRIP);
      for (int i = a; i <= b; ++i) {
        const QZ_XYZ& v = s.vertices[std::size_t(i)];
        double xy[2];
        p->ToMapXY(v.x, v.y, xy);
        // Heights get the same scale factor as the map coordinates, so there is no vertical
        // exaggeration beyond what the caller puts into the view.
        glVertex3f(float(x0 + scale * xy[0]), float(y0 + scale * xy[1]), float(z0 + scale * v.z));
      }
      glEnd();
    }
  }
  return drawn;
}

// Sums segment lengths into 36 direction bins of 10 degrees, so one long segment weighs as much as
// many short ones. Distances and angles are taken in map coordinates, not degrees.
int QZ_GmapMif::RunOption(QZ_GeoProj* p, int command, QZ_MultiVarObj* table) {
  if (command != 1 || !table || !p) return 0;
  if (!table->Allocate(3, 47)) return 0;
  table->columnCount = 2;
  double** col = table->GetColumns();
  double bins[37] = {};
  for (const auto& sp : symbols_) {
    const QZ_GeoSym& s = *sp;
    if (!Passes(s)) continue;
    // Adding on the left avoids size() - 1, which would wrap round to a huge number for an empty
    // outline.
    for (std::size_t i = 0; i + 1 < s.vertices.size(); ++i) {
      // A segment counts by its start vertex alone; its end may lie outside the region.
      if (!p->InRegion(s.vertices[i].x, s.vertices[i].y)) continue;
      double a[2], b[2];
      p->ToMapXY(s.vertices[i].x, s.vertices[i].y, a);
      p->ToMapXY(s.vertices[i + 1].x, s.vertices[i + 1].y, b);
      const QZ_Vector2D d(b[0] - a[0], b[1] - a[1]);
      const double L = d.Length();
      // Written as a negation so that a NaN length is skipped as well as a zero one, which has no
      // direction.
      if (!(L >= 1e-10)) continue;
      // 123 degrees falls into bin 12; the limit keeps a full 360 in the last bin instead of past
      // it.
      const int k = std::clamp(int(d.AngleDegrees() / 10), 0, 35);
      bins[k] += L;
    }
  }
  double sum = 0;
  for (int k = 0; k < 36; ++k) sum += bins[k];
  // There are 37 rows for 36 bins: the last, at 365 degrees, repeats the first so that the curve
  // closes. Values are relative to an even spread, so equal bins give 1 and a single filled bin
  // gives 36.
  for (int k = 0; k < 37; ++k) {
    col[0][k] = 5 + 10 * k;
    // No segment in the region: an even distribution would say more than
    // the data do; the bins stay 0.
    col[1][k] = sum > 0 ? 36 * bins[k % 36] / sum : 0;
  }
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(37, 0, 360, "Az", "deg", 1);
  double top = 0;
  for (int k = 0; k < 37; ++k) top = std::max(top, col[1][k]);
  // With empty bins the axis still runs to 1, which avoids a range of zero length.
  v[1].Set(37, 0, top > 0 ? top : 1, "Strike", " ", 2);
  table->dataRowCount = 37;
  table->header[0] = "File: " + header.shortName + ")";
  table->headerCount = 1;
  return kQZ_RedrawView;
}

// The first line of the input is taken as a title and not as data. The ending is appended, so
// "a.txt" gives "a.txt.mif".
int QZ_GmapMif::ConvertSegmentsToMif(const std::string& input, std::string* why) {
  return WriteSegmentRegions(input, input + ".mif", true, why);
}

int QZ_GmapMif::ConvertXyToMif(const std::string& input) {
  error_.clear();
  const std::size_t slash = input.find_last_of('/');
  const std::size_t dot = input.find_last_of('.');
  // A dot counts as the start of an extension only behind the last slash: "run.1/data" gives
  // "run.1/data.mif" and not "run.mif".
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? input.substr(0, dot)
                               : input;
  const int regions = WriteSegmentRegions(input, stem + ".mif", false, &error_);
  // A file without usable lines is not a failure for the writer, so the reason is supplied here.
  if (regions == 0 && error_.empty()) error_ = "no \"x y\" lines in " + input;
  return regions;
}

int QZ_GmapMif::WriteSegmentRegions(const std::string& input, const std::string& target,
                                    bool titleLine, std::string* why) {
  QZ_TextReader reader;
  QZ_File* in = reader.Open(input);
  if (!in) {
    if (why) *why = "cannot open " + input;
    return 0;
  }
  platform::AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    if (why) *why = "cannot create " + target;
    return 0;
  }
  std::FILE* f = out.Get();
  platform::PrintC(f,
                   "Version 300\nCharset \"WindowsEnglish\"\nDelimiter \",\"\n"
                   "CoordSys Earth Projection 1, 0\nColumns 0\nData\n\n");
  constexpr std::size_t kMaxPoints = 32768;
  std::vector<std::pair<double, double>> pts;
  int regions = 0;
  bool cut = false;
  // Points are collected first because the region's count has to be written ahead of them. An
  // empty list writes nothing, so a leading or doubled ">" makes no empty region.
  auto flush = [&]() {
    if (pts.empty()) return;
    double mx = 0, my = 0;
    platform::PrintC(f, "Region %d\n%d\n", 1, int(pts.size()));
    for (const auto& [x, y] : pts) {
      platform::PrintC(f, "%.6f %.6f\n", x, y);
      mx += x, my += y;
    }
    // The centre is the plain mean of the vertices: (0,0), (2,0), (2,2), (0,2) give 1, 1. Dividing
    // is fine here because the list is not empty.
    platform::PrintC(f, "    Pen (1,2,0) \n    Brush (1,0,%d)\n    Center %.6f %.6f\n",
                     int(MifLightColour()), mx / double(pts.size()), my / double(pts.size()));
    ++regions;
    pts.clear();
  };
  std::string line;
  if (titleLine) in->ReadString(line);  // the first line is a title
  while (in->ReadString(line)) {
    if (MifHas(line, ">")) {
      flush();
      continue;
    }
    double x, y;
    // A line without two numbers is passed over and does not end the segment; that takes a ">".
    if (platform::ScanC(line.c_str(), "%lf %lf", &x, &y) != 2) continue;
    // Further points of this segment are dropped, while the next ">" starts a full one again. The
    // flag makes for one warning per file instead of one per point.
    if (pts.size() >= kMaxPoints) {
      cut = true;
      continue;
    }
    pts.emplace_back(x, y);
  }
  // The last segment has no ">" behind it and would be lost without this call.
  flush();
  if (cut)
    platform::LogText(platform::LogLevel::Warning,
                      input + ": segments longer than 32768 points were cut there");
  if (std::ferror(f) || !out.Commit()) {
    if (why) *why = "cannot write " + target;
    return 0;
  }
  return regions;
}
