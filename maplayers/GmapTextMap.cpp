// The geo-object text map: reader and writer of QZ_Gmap.
#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Trim.h"
#include "maplayers/Gmap.h"
#include "maplayers/MapNumbers.h"
#include "maplayers/SymbolPlugin.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"

using platform::File;

namespace {

constexpr int kHeaderLine = 512;
constexpr int kTextMapDataLine = 2048;
// Vertex limits per record: 1000 for the list under a [LINE] line, 48 for the vertex fields on the
// single line of a short section.
constexpr int kMaxVertices = 1000;
constexpr int kTextMapMaxLineVertices = 48;

// Lines of one map file, with one line of look-ahead: a line that ends a
// list (vertices, links) may begin what follows.
class LineSource {
public:
  // The file is borrowed, not owned, and must outlive this object. Reading goes on from wherever
  // the file stands.
  explicit LineSource(File* f) : f_(f) {}
  // Next data line (blank and comment lines skipped, "[END]" ends).
  bool Data(char* buf, int size) {
    // A pushed-back line comes first and is handed out as it is, without another test for blanks
    // or comments.
    if (TakePending(buf, size)) return Took();
    return ReadDataLine(buf, f_, size) && Took();
  }
  // Next line as it is, without its line end.
  bool Raw(char* buf, int size) {
    if (TakePending(buf, size)) return Took();
    if (!f_->ReadString(buf, size)) return false;
    // Every trailing CR and LF goes, so files with either kind of line end read alike.
    std::size_t n = std::strlen(buf);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = '\0';
    return Took();
  }
  void PushBack(const char* line) {
    // There is one slot: a second PushBack before the next read would replace the first line. The
    // text is copied, so the caller may reuse its buffer.
    pending_ = line;
    has_ = true;
    // Lowering the count makes a line that is read and pushed back count as nothing, which the
    // progress test in ReadData relies on.
    --taken_;
  }
  // Lines handed out and not pushed back: a record loop that leaves it
  // unchanged in a pass would never end.
  long long Taken() const { return taken_; }

private:
  bool TakePending(char* buf, int size) {
    if (!has_) return false;
    has_ = false;
    platform::SPrintC(buf, std::size_t(size), "%s", pending_.c_str());
    return true;
  }
  bool Took() {
    ++taken_;
    return true;
  }
  File* f_;
  std::string pending_;
  bool has_ = false;
  long long taken_ = 0;
};

bool TextMapHas(const char* line, const char* key) { return std::strstr(line, key) != nullptr; }

// The number after the first word ("TITLE= 1", "PARAMETER= 3").
bool NumberAfterWord(const char* line, int& v) {
  // The number must be separated from the word: "PARAMETER= 3" gives 3, but in "PARAMETER=3" the
  // whole text is one word and nothing is left to scan.
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  return mapnum::ScanInt(p, v);
}

// Count after a key; false when the key is missing or the number is absent.
bool CountAfterKey(const char* line, const char* key, int& v) {
  // The number may follow the key directly, as in "TAGS=5". Without the key v is not touched, so
  // callers set their default first.
  const char* p = std::strstr(line, key);
  if (!p) return false;
  p += std::strlen(key);
  return mapnum::ScanInt(p, v);
}

// The word after a key of a parameter line: in double quotes it may hold
// blanks, otherwise it ends at a blank or tab.
std::string ParamWord(const char* line, const char* key) {
  const char* p = std::strstr(line, key);
  if (!p) return {};
  p += std::strlen(key);
  // A quoted word whose closing quote is missing takes the rest of the line. The key includes its
  // equals sign, so the word starts right behind it.
  if (*p == '"') {
    const char* q = std::strchr(p + 1, '"');
    return q ? std::string(p + 1, q) : std::string(p + 1);
  }
  const char* q = p;
  while (*q && *q != ' ' && *q != '\t') ++q;
  return std::string(p, q);
}

std::string Folded(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// A path written into a map relative to the map's folder, where it can be.
std::string RelativeTo(const std::string& target, const std::string& folder) {
  if (target.empty()) return target;
  namespace fs = std::filesystem;
  const fs::path t(target), f(folder.empty() ? "." : folder);
  // Unless both paths are absolute only a literal prefix is taken off: folder "maps/" turns
  // "maps/a.so" into "a.so". This undoes the plain folder + name join in ParseTextMap.
  if (!t.is_absolute() || !f.is_absolute()) {
    if (!folder.empty() && target.rfind(folder, 0) == 0) return target.substr(folder.size());
    return target;
  }
  // Both sides are normalised first, so "." and ".." parts do not hide a common folder:
  // "/a/b/x.so" seen from "/a/c" becomes "../b/x.so". An empty result means no relative path
  // exists, and the target stays whole.
  const fs::path rel = t.lexically_normal().lexically_relative(f.lexically_normal());
  return rel.empty() ? target : rel.generic_string();
}

struct ParsedField {
  std::string number, type, name, notes;
};

// "%02d %c%c %s" and the notes after the name.
ParsedField SplitFieldLine(const char* line) {
  // "01 Nc Depth below surface" splits into number 01, type Nc, name Depth and notes "below
  // surface". A field name therefore cannot hold a blank. Type and name are cut at 35 and 31
  // characters.
  ParsedField f;
  const char* p = line;
  auto word = [&p]() {
    while (*p == ' ' || *p == '\t') ++p;
    const char* b = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    return std::string(b, p);
  };
  f.number = word();
  f.type = word().substr(0, 35);
  f.name = word().substr(0, 31);
  while (*p == ' ' || *p == '\t') ++p;
  f.notes = TrimRightOf(p, " \t\r");
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Header.

int QZ_Gmap::ParseTextMap(File* file) {
  // The header is read in a fixed order: signature, name, optional RANGE, TAGS with its field
  // lines, then optional SYMBOL, TITLE, PARAMETER and FORM, and at last the data section line.
  // Each optional block tests the line already held and reads the next one only after using it;
  // `more` tells whether a line is held. A block out of order is therefore not recognised.
  error_.clear();
  if (!file) return 0;
  LineSource src(file);
  char line[kHeaderLine];
  if (!src.Data(line, kHeaderLine)) {
    error_ = "the file is empty";
    return 0;
  }
  if (!TextMapHas(line, "GEO_OBJ_FILE") && !TextMapHas(line, "PS_MAP") &&
      !TextMapHas(line, "OBJ_MAP") && !TextMapHas(line, "MAPTXT")) {
    error_ = "not a geo-object map (no GEO_OBJ_FILE, PS_MAP, OBJ_MAP or MAPTXT in the first line)";
    return 0;
  }
  QZ_GmapHeader h = header;  // the layer changes only when the header is whole
  const std::string folder = GetFolderPart(path);
  const bool mapTxt = TextMapHas(line, "MAPTXT");
  h.lineMap = (TextMapHas(line, "LINEMAP") || mapTxt) ? 1 : 0;
  // Keeps the reason in error_, logs it with the path and gives 0, so a single return statement
  // leaves the parser with the header untouched.
  auto fail = [this](const std::string& why) {
    error_ = why;
    platform::Log(platform::LogLevel::Warning, "%s: %s", path.c_str(), why.c_str());
    return 0;
  };

  if (!src.Data(line, kHeaderLine)) return fail("the name line is missing");
  h.shortName = TrimRightOf(line, " \t\r");
  bool more = src.Data(line, kHeaderLine);
  if (more && TextMapHas(line, "RANGE")) {
    const char* p = std::strstr(line, "RANGE");
    // The order is west, south, east, north. Without an equals sign the numbers are looked for
    // right after the five letters of RANGE.
    p = std::strchr(p, '=') ? std::strchr(p, '=') + 1 : p + 5;
    double v[4];
    // With fewer than four numbers the box stays as the caller set it.
    if (mapnum::ScanMany(p, v, 4) == 4) {
      h.west = float(v[0]);
      h.south = float(v[1]);
      h.east = float(v[2]);
      h.north = float(v[3]);
    }
    more = src.Data(line, kHeaderLine);
  }
  if (mapTxt) {
    // An old map without a field table: lines of longitude, latitude and a
    // text, read as a short data section.
    h.varCount = 0;
    // With no fields and no variables ReadData takes everything after the two coordinates as the
    // object's text, even though lineMap is set.
    h.fieldCount = 0;
    h.posField = -1;
    h.sectionKind = 2;
    header = h;
    for (int i = 0; i < QZ_GmapHeader::kMaxVars; ++i) {
      header.lower[i] = 1e10;
      header.upper[i] = -1e10;
    }
    // The line already read may be the first record. ReadData makes a LineSource of its own on the
    // same file, so the line has to be carried over in these two members or that record would be
    // lost.
    pendingLine_ = more ? line : "";
    hasPending_ = more;
    return 1;
  }
  if (!more || !TextMapHas(line, "TAGS")) return fail("the TAGS= line is missing");
  int n = 0;
  // One more than the field table holds is let through, because a final link field is kept apart
  // in linkField. The test inside the loop refuses a surplus ordinary field.
  if (!CountAfterKey(line, "TAGS=", n) || n < 0 || n > QZ_GmapHeader::kMaxFields + 1)
    return fail("TAGS= must give 0 to 32 fields");
  h.varCount = 0;
  h.posField = -1;
  h.fieldCount = n;
  h.linkLines = 0;
  h.fileField = 0;
  h.sizeVar = h.colourVar = h.rotationVar = 0;
  for (int i = 0; i < n; ++i) {
    if (!src.Data(line, kHeaderLine))
      return fail("field line " + std::to_string(i) + " is missing");
    ParsedField pf = SplitFieldLine(line);
    const char t0 = pf.type.size() > 0 ? pf.type[0] : '.';
    const char t1 = pf.type.size() > 1 ? pf.type[1] : '.';
    // The link field is recognised in last place only. It leaves the field count, since its
    // content is not a field line but the "[LL" lines after each record.
    if ((t1 == 'l' || t1 == 'L') && i == n - 1) {
      h.linkLines = 1;
      h.fieldCount = n - 1;
      h.linkField.name = pf.name;
      h.linkField.notes = pf.notes;
      h.linkField.type[0] = t0;
      h.linkField.type[1] = t1;
      continue;
    }
    if (i >= QZ_GmapHeader::kMaxFields) return fail("more than 32 fields");
    QZ_GmapField& fr = h.fields[i];
    fr.name = pf.name;
    fr.notes = pf.notes;
    fr.third.clear();
    fr.type[0] = t0;
    fr.type[1] = t1;
    if (t0 == 'P' || t0 == 'p') {
      h.posField = i;
      continue;
    }
    if (t0 == 'N' || t0 == 'n') {
      if (h.varCount >= QZ_GmapHeader::kMaxVars) return fail("more than 32 variables");
      // varIndex leads from a variable to its field: for the fields P, N, S, N it holds 1 and 3.
      h.varIndex[h.varCount++] = i;
    }
    // The second letter gives a drawing role to the latest variable so far: s size, c colour, d
    // both, r rotation. With the types P., Ns, Nc the size follows variable 0 and the colour
    // variable 1.
    const int last = h.varCount - 1;
    if (last >= 0) {
      if (t1 == 's' || t1 == 'S') h.sizeVar = last;
      if (t1 == 'c' || t1 == 'C') h.colourVar = last;
      if (t1 == 'd' || t1 == 'D') h.sizeVar = h.colourVar = last;
      if (t1 == 'r' || t1 == 'R') h.rotationVar = last;
    }
    // The file mark counts only on the field right after the position and the variables: with one
    // position and two variables it must be field 3. MakeObject then takes the first word of the
    // text as a file name.
    if ((t1 == 'f' || t1 == 'F') && i == h.varCount + 1) h.fileField = 1;
  }

  // h began as a copy of the layer's present header, so its symbol counts must be cleared or a map
  // without a SYMBOL block would keep the old classes.
  h.sizeCount = h.colourCount = h.shapeCount = h.shapeClosure = 0;
  more = src.Data(line, kHeaderLine);
  if (more && TextMapHas(line, "SYMBOL")) {
    if (TextMapHas(line, "DLL")) {
      if (!src.Data(line, kHeaderLine)) return fail("the plug-in line is missing");
      // The folder is put in front without a separator of its own, so it has to end in one.
      h.pluginPath = folder + TrimOf(line, " \t\r\n");
      more = src.Data(line, kHeaderLine);
    } else {
      more = src.Data(line, 256);
      if (more && TextMapHas(line, "SIZE=")) {
        int m = 0;
        if (!CountAfterKey(line, "SIZE=", m) || m < 0 || m > QZ_GmapHeader::kMaxClasses)
          return fail("SIZE= must give 0 to 32 classes");
        for (int i = 0; i < m; ++i) {
          if (!src.Data(line, 256)) return fail("a size class line is missing");
          double v[4];
          if (mapnum::ScanMany(line, v, 4) < 4) return fail(std::string("bad size class: ") + line);
          // The first number is the class index and is ignored: "0 1.5 2.5 4" means size 4 between
          // 1.5 and 2.5.
          h.sizeLower[i] = float(v[1]);
          h.sizeUpper[i] = float(v[2]);
          h.sizeSize[i] = float(v[3]);
        }
        h.sizeCount = m;
        more = src.Data(line, 256);
      }
      if (more && TextMapHas(line, "COLOR=")) {
        int k = 0;
        if (!CountAfterKey(line, "COLOR=", k) || k < 0 || k > QZ_GmapHeader::kMaxClasses)
          return fail("COLOR= must give 0 to 32 classes");
        // The three lists are sized before the loop because it writes to them by index.
        h.lineColour.assign(std::size_t(k), 0);
        h.fillColour.assign(std::size_t(k), 0);
        h.penFactor.assign(std::size_t(k), 0);
        for (int i = 0; i < k; ++i) {
          if (!src.Data(line, 256)) return fail("a colour class line is missing");
          double v[10];
          // A colour class is ten numbers: index, lower and upper limit, pen factor, then red,
          // green and blue of the line and of the fill.
          if (mapnum::ScanMany(line, v, 10) < 10)
            return fail(std::string("bad colour class: ") + line);
          h.colourLower[i] = float(v[1]);
          h.colourUpper[i] = float(v[2]);
          // The low byte of a colour channel; a channel beyond any integer is 0.
          auto byte = [](double d) {
            // Converting a double beyond the 64-bit range is undefined in C++, hence the test; NaN
            // fails it as well and gives 0. A channel of 300 keeps its low byte, 44.
            return std::fabs(d) < 9.2e18 ? int(std::int64_t(d) & 0xFF) : 0;
          };
          h.penFactor[std::size_t(i)] = TruncToInt(v[3]);
          // Red sits in the lowest byte: 255 128 0 packs to 255 + 256 * 128 = 33023. WriteFile
          // takes the channels apart in the same order.
          h.lineColour[std::size_t(i)] = byte(v[4]) + 256 * byte(v[5]) + 65536 * byte(v[6]);
          h.fillColour[std::size_t(i)] = byte(v[7]) + 256 * byte(v[8]) + 65536 * byte(v[9]);
        }
        h.colourCount = k;
        more = src.Data(line, 256);
      }
      if (more && TextMapHas(line, "WELL_H")) {
        // Negative shape counts are codes, not lengths: -1 stands for WELL_H and -2 for WELL_V,
        // and WriteFile turns them back into these words. Code that loops over the shape points
        // must allow for them.
        h.shapeCount = -1;
        more = src.Data(line, kHeaderLine);
      } else if (more && TextMapHas(line, "WELL_V")) {
        h.shapeCount = -2;
        more = src.Data(line, kHeaderLine);
      } else if (more && TextMapHas(line, "POLY")) {
        int c = 0;
        // "LINE=" is found inside "POLYLINE= 5"; a line such as "POLY 5" is served by the number
        // after its first word.
        if (!CountAfterKey(line, "LINE=", c)) NumberAfterWord(line, c);
        int close = 0;
        CountAfterKey(line, "CLOSE=", close);
        if (c < 0 || c > QZ_GmapHeader::kMaxShape)
          return fail("a symbol shape holds 0 to 18 points");
        for (int i = 0; i < c; ++i) {
          // Points are read raw, so a blank or comment line inside the list is an error instead of
          // being passed over.
          if (!src.Raw(line, 256)) return fail("a shape point is missing");
          double v[2];
          if (mapnum::ScanMany(line, v, 2) < 2)
            return fail(std::string("bad shape point: ") + line);
          h.shape[i][0] = int(v[0]);
          h.shape[i][1] = int(v[1]);
        }
        h.shapeCount = c;
        h.shapeClosure = close;
        more = src.Data(line, kHeaderLine);
      }
    }
  }
  if (more && TextMapHas(line, "TITLE")) {
    int t = 0;
    if (!NumberAfterWord(line, t) || t < 0) t = 0;
    // Option row 1 holds the title setting. A PARAMETER block, read after this, sets the same row
    // again from its first line.
    h.rows[1].value = t;
    more = src.Data(line, kHeaderLine);
  }
  if (more && TextMapHas(line, "PARAMETER")) {
    int c = 0;
    if (!NumberAfterWord(line, c) || c < 0 || c > QZ_GmapHeader::kMaxRows - 1)
      return fail("PARAMETER= must give 0 to 39 rows");
    // Row 0 is not in the file: "PARAMETER= 3" fills rows 1 to 3 and makes rowCount 4.
    for (int i = 1; i <= c; ++i) {
      if (!src.Data(line, kHeaderLine)) return fail("a parameter line is missing");
      QZ_OptionRow& r = h.rows[i];
      if (TextMapHas(line, "title=")) {
        r.label = ParamWord(line, "title=");
        // The choices of a kind text are separated by line ends, which a one-line record cannot
        // hold, so the file has slashes in their place.
        r.kind = Folded(ParamWord(line, "mask="), '/', '\n');
        r.hint = ParamWord(line, "note=");
        double v = 0;
        const char* p = std::strstr(line, "value=");
        if (p) {
          p += 6;
          while (*p == '"') ++p;
          mapnum::Scan(p, v);
        }
        r.value = v;
      } else {
        const char* eq = std::strchr(line, '=');
        // Short form: "Width= 2.5" gives the label Width and the value 2.5. A line without an
        // equals sign, or starting with one, is taken whole as a label with value 0.
        if (eq && eq != line) {
          r.label.assign(static_cast<const char*>(line), eq);
          const char* p = eq + 1;
          double v = 0;
          mapnum::Scan(p, v);
          r.value = v;
        } else {
          r.label = TrimRightOf(line, " \t\r");
          r.value = 0;
        }
        r.kind.clear();
        r.hint.clear();
      }
      r.type = 3;
    }
    h.rowCount = c + 1;
    more = src.Data(line, kHeaderLine);
  }
  if (more && TextMapHas(line, "FORM")) {
    if (!src.Data(line, 256)) return fail("the form line is missing");
    // A form (the objects' page template) named by a web address is read
    // from there as text; any other is relative to the map's folder.
    const std::string form = TrimOf(line, " \t\r\n");
    const bool web = form.rfind("http://", 0) == 0 || form.rfind("https://", 0) == 0;
    h.formPath = web ? form : Folded(folder + form, '\\', '/');
    more = src.Data(line, kHeaderLine);
  }
  if (!more) return fail("the data section line is missing");
  // The kinds ReadData knows: 6 has positions in degrees, minutes and seconds, 2 in decimal
  // degrees, both with one line per record; 1 has one line per field, and -1 the same with
  // latitude first; 0 is a file pattern for a plug-in and -2 names a CSV file. The tests do not
  // exclude each other, so the last match wins.
  int kindOfSection = 6;
  if (TextMapHas(line, "DATA-SHORT")) kindOfSection = 2;
  if (TextMapHas(line, "DATA-LARGE")) kindOfSection = 1;
  if (TextMapHas(line, "LALO")) kindOfSection = -1;
  if (TextMapHas(line, "DATA-FILES")) kindOfSection = 0;
  if (TextMapHas(line, "DATA-CSV")) kindOfSection = -2;
  h.sectionKind = kindOfSection;
  if (kindOfSection == 6 || kindOfSection == 2) {
    // The column heading is as long as a data line, longer than a header line.
    std::vector<char> heading(kTextMapDataLine);
    // Only the one-line kinds have a column heading. It is used up here so that ReadData starts at
    // the first record.
    src.Data(heading.data(), kTextMapDataLine);
  }
  // Classes are chosen by a variable's value, so without variables they are dropped together with
  // the shape.
  if (h.varCount == 0) h.colourCount = h.sizeCount = h.shapeCount = 0;
  for (int i = 0; i < QZ_GmapHeader::kMaxVars; ++i) {
    // The limits start inside out, so the first value met replaces both.
    h.lower[i] = 1e10;
    h.upper[i] = -1e10;
  }
  header = std::move(h);
  // A line left over from an earlier MAPTXT header must not turn up as the first record of this
  // map.
  hasPending_ = false;
  return 1;
}

int QZ_Gmap::OpenTextMap() {
  QZ_TextReader reader;
  File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  // Only the header is read here; the held objects are not touched.
  return ParseTextMap(f);
}

// ---------------------------------------------------------------------------
// Records.

namespace {

struct RecordContext {
  const QZ_GmapHeader& h;
  const std::string& folder;
};

// Degrees, minutes and seconds to decimal degrees: 47 30 36 gives 47 + 0.5 + 0.01 = 47.51.
double Dms(const double* v) { return v[0] + v[1] / 60 + v[2] / 3600; }

// The object class and link path for a record whose file field names a file.
QZ_GeoObj* MakeObject(const QZ_GmapHeader& h, const std::string& folder, QZ_GeoObjBlock block) {
  // The caller owns the returned object.
  if (!h.fileField) return new QZ_GeoObj(std::move(block));
  const std::string& text = block.text;
  const std::size_t end = text.find_first_of(" \t");
  // name and link are copied out of the text here, because the block that holds it is moved into
  // the object below.
  const std::string name = text.substr(0, end);
  if (name.size() < 2) return new QZ_GeoObj(std::move(block));
  const std::string link = folder + name;
  const bool form = !h.formPath.empty() && !EndsWithNoCase(h.formPath, "NULL");
  // When the map has a form, it decides: the extension is not looked at and each named file
  // becomes a plain link.
  if (form) return new QZ_GeoObj_Lnk(link, std::move(block), QZ_GeoObj::kOtherFile);
  // A pattern, or a name of four characters or fewer, has no usable extension; "a.bmp" with five
  // is the shortest that does.
  if (name.find('*') != std::string::npos || name.size() <= 4)
    return new QZ_GeoObj_Lnk(link, std::move(block), QZ_GeoObj::kOtherFile);
  const std::string ext = UpperAscii(name.substr(name.size() - 3));  // name has 5 or more here
  if (ext == "BMP" || ext == "JPG" || ext == "GIF" || ext == "TIF")
    return new QZ_GeoObj_Pic(link, std::move(block));
  if (ext == "WAV") return new QZ_GeoObj_Wav(link, std::move(block));
  if (ext == "AVI") return new QZ_GeoObj_Avi(link, std::move(block));
  // Only the last three letters are compared, so TML is what catches names ending in .html.
  if (ext == "HTM" || ext == "TML") return new QZ_GeoObj_Htm(link, std::move(block));
  if (ext == "GMP" || ext == "DLG" || ext == "LEM")
    return new QZ_GeoObj_Lnk(link, std::move(block), QZ_GeoObj::kMapFile);
  return new QZ_GeoObj_Lnk(link, std::move(block), QZ_GeoObj::kOtherFile);
}

// "[LL" lines after a record. The first other line ends them: a blank one
// is consumed, anything else is the next record and stays.
void ReadLinks(LineSource& src, QZ_GeoObj& obj) {
  char line[kTextMapDataLine];
  // An object's page lists its links; more than a page can show are passed over.
  constexpr std::size_t kMaxLinks = 1024;
  // Keeps the warning to one per object however many lines are passed over.
  bool told = false;
  while (src.Raw(line, kTextMapDataLine)) {
    if (!std::strstr(line, "[LL")) {
      const char* p = line;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p) src.PushBack(line);
      return;
    }
    const char* tab = std::strchr(line, '\t');
    if (!tab) continue;  // a link line without its tab holds no link
    if (obj.GetAttributes().size() >= kMaxLinks) {
      if (!told)
        platform::Log(platform::LogLevel::Warning,
                      "an object has more than %zu link lines: the rest are passed over",
                      kMaxLinks);
      told = true;
      continue;
    }
    const std::string link = TrimOf(tab + 1, " \t\r\n");
    std::size_t at;
    std::size_t skip = 1;
    if (link.rfind("http", 0) == 0) {
      at = link.find("@@");
      skip = 2;
    } else {
      at = link.find('@');
    }
    if (at == std::string::npos)
      obj.AddAttribute(link, link);
    else
      obj.AddAttribute(link.substr(0, at), link.substr(at + skip));
  }
}

// The value of a multi-line record's field line.
const char* FieldValue(const char* line) {
  // A tab or colon among the first 16 characters ends the label: "[02]", a tab and "5.1" give 5.1.
  // One further on belongs to the value, and a line without a label is all value. The tab is tried
  // first, so a colon inside a tabbed value does no harm.
  const char* tab = std::strchr(line, '\t');
  if (tab && tab - line < 16) return tab + 1;
  const char* colon = std::strchr(line, ':');
  if (colon && colon - line < 16) return colon + 1;
  return line;
}

}  // namespace

int QZ_Gmap::ReadData(File* file, const std::string& folder,
                      std::vector<std::unique_ptr<QZ_GeoObj>>& out) {
  // Appends to out the objects of the section the header announced. ParseTextMap must have run on
  // the same file just before, since reading goes on from where it stopped.
  const QZ_GmapHeader& h = header;
  LineSource src(file);
  if (hasPending_) {
    src.PushBack(pendingLine_.c_str());
    hasPending_ = false;
  }
  char line[kTextMapDataLine];
  const int nv = h.varCount;
  // The buffer is shared by the records and refilled for each one; it has at least one element
  // even without variables.
  std::vector<float> values(std::size_t(std::max(nv, 1)), 0.0f);
  // Matching "leva" accepts both Elevation and elevation. When the second field has such a name,
  // the first variable also becomes the object's height.
  const bool elevation = h.fieldCount > 1 && h.fields[1].name.find("leva") != std::string::npos;

  auto finish = [&](QZ_GeoObjBlock& b) {
    // The height has to be set before the block is moved into the object.
    if (elevation && nv > 0) b.z = values[0];
    std::unique_ptr<QZ_GeoObj> o(MakeObject(h, folder, std::move(b)));
    if (nv > 0) o->SetValues(values.data(), nv);
    return o;
  };

  if (h.sectionKind == 6 || h.sectionKind == 2) {
    const int npos = h.sectionKind == 6 ? 6 : 2;
    int textFields = 0;
    for (int i = 0; i < h.fieldCount; ++i) {
      const char t = h.fields[i].type[0];
      if (i != h.posField && t != 'N' && t != 'n') ++textFields;
    }
    while (src.Data(line, kTextMapDataLine)) {
      double pos[6];
      const char* p = line;
      int got = 0;
      while (got < npos && mapnum::Scan(p, pos[got])) ++got;
      if (got < npos) break;  // a short record ends the section
      QZ_GeoObjBlock b;
      b.x = npos == 6 ? Dms(pos) : pos[0];
      b.y = npos == 6 ? Dms(pos + 3) : pos[1];
      std::fill(values.begin(), values.end(), 0.0f);
      const char* rest = p;
      for (int j = 0; j < nv; ++j) {
        // Each variable is looked up by its place in the line, so an entry that is no number stays
        // 0 without shifting those after it.
        const char* q = SkipFields(line, npos + j);
        if (!q) break;
        double v = 0;
        const char* s = q;
        if (mapnum::Scan(s, v)) values[std::size_t(j)] = float(v);
        rest = s;
      }
      if (nv > 0) {
        // The text starts after the last number.
        const char* q = SkipFields(line, npos + nv - 1);
        if (q) {
          double v;
          const char* s = q;
          if (mapnum::Scan(s, v)) rest = s;
        }
      }
      std::string tail = rest;
      if (h.lineMap && h.fieldCount > 0) {
        // Text fields, a tab, the closure flag, then vertex fields.
        std::vector<std::string> parts;
        std::size_t start = 0;
        std::string t = tail;
        const auto b0 = t.find_first_not_of(" ");
        t = b0 == std::string::npos ? std::string() : t.substr(b0);
        // Just one tab is removed, the one after the last number; a second one marks an empty
        // first text field and must stay.
        if (!t.empty() && t[0] == '\t') t.erase(0, 1);
        for (;;) {
          const std::size_t tab = t.find('\t', start);
          parts.push_back(
              t.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
          if (tab == std::string::npos) break;
          start = tab + 1;
        }
        if (int(parts.size()) <= textFields) break;  // no tab after the closure flag
        std::string text;
        // The text fields are joined by tabs again, the separator WriteFile splits the text at.
        for (int k = 0; k < textFields; ++k) text += (k ? "\t" : "") + parts[std::size_t(k)];
        b.text = TrimOf(text, " \t\r\n");
        const char* cp = parts[std::size_t(textFields)].c_str();
        int close = 0;
        mapnum::ScanInt(cp, close);
        b.closure = close;
        // Vertices sit in every second part: with one text field, part 0 is the text, part 1 the
        // closure flag, and parts 2, 4, 6 hold "x y" pairs. The parts between are not read, and
        // the first one without two numbers ends the list.
        for (std::size_t k = std::size_t(textFields) + 1;
             k < parts.size() && int(b.vertices.size()) < kTextMapMaxLineVertices; k += 2) {
          double v[2];
          if (mapnum::ScanMany(parts[k].c_str(), v, 2) < 2) break;
          b.vertices.emplace_back(v[0], v[1], 0.0);
        }
        b.vertexCount = int(b.vertices.size());
      } else {
        b.text = TrimOf(tail, " \t\r\n");
      }
      auto o = finish(b);
      // The links must come from the same LineSource, because the line that ends them may be the
      // next record and is pushed back.
      if (h.linkLines) ReadLinks(src, *o);
      out.push_back(std::move(o));
    }
    return 1;
  }

  if (h.sectionKind == 1 || h.sectionKind == -1) {
    const bool lalo = h.sectionKind == -1;
    // A record is its field lines; without fields a pass would read nothing
    // and add an empty object for ever.
    if (h.fieldCount < 1) {
      error_ = std::string("a ") + (lalo ? "LALO" : "DATA-LARGE") +
               " section needs at least one field (TAGS= gives records of no lines)";
      return 0;
    }
    for (;;) {
      // Noted to prove progress: if a pass takes no more lines than it pushes back, the test at
      // the end of the loop stops the reading.
      const long long before = src.Taken();
      QZ_GeoObjBlock b;
      // A record without a readable position keeps 0, 99, a latitude that does not exist.
      b.x = 0;
      b.y = 99;
      std::fill(values.begin(), values.end(), 0.0f);
      int var = 0;
      bool whole = true;
      std::string text;
      bool firstText = true;
      for (int i = 0; i < h.fieldCount; ++i) {
        if (!src.Data(line, kTextMapDataLine)) {
          whole = false;
          break;
        }
        // A first line that begins with a blank, tab or control character is passed over once. The
        // cast keeps bytes above 127, as in UTF-8 text, from counting as negative and so as
        // smaller than '!'.
        if (i == 0 && static_cast<unsigned char>(line[0]) < '!') {
          if (!src.Data(line, kTextMapDataLine)) {
            whole = false;
            break;
          }
        }
        const char* v = FieldValue(line);
        const char t = h.fields[i].type[0];
        if (i == h.posField) {
          double n[6];
          const int got = mapnum::ScanMany(v, n, 6);
          if (got == 6) {
            // A LALO section has latitude first, so the two halves change places: "45 10" there
            // means x 10 and y 45. With two to five numbers the first two are taken as decimal
            // degrees.
            b.x = lalo ? Dms(n + 3) : Dms(n);
            b.y = lalo ? Dms(n) : Dms(n + 3);
          } else if (got >= 2) {
            b.x = lalo ? n[1] : n[0];
            b.y = lalo ? n[0] : n[1];
          }
        } else if (t == 'N') {
          double d;
          const char* s = v;
          // An unreadable number becomes -1, and var moves on all the same, so the later values
          // keep their slots.
          if (var < nv) values[std::size_t(var)] = mapnum::Scan(s, d) ? float(d) : -1.0f;
          ++var;
        } else {
          // An empty text field still adds its tab, so the fields after it keep their numbers.
          text += (firstText ? "" : "\t") + TrimOf(v, " \t\r\n");
          firstText = false;
        }
      }
      if (!whole) break;  // cut off by the end of the file
      b.text = text;
      if (h.lineMap) {
        if (!src.Data(line, kTextMapDataLine)) break;
        if (std::strstr(line, "[LINE]")) {
          double n[3];
          // Three numbers are vertex count, auxiliary code and closure; two are count and closure.
          // The count is not used: the list ends at the first line that does not start with two
          // numbers.
          const int got = mapnum::ScanMany(std::strstr(line, "[LINE]") + 6, n, 3);
          if (got < 2) break;
          b.auxCode = got >= 3 ? int(n[1]) : 0;
          b.closure = got >= 3 ? int(n[2]) : int(n[1]);
          while (int(b.vertices.size()) < kMaxVertices) {
            // Raw is needed here: Data would skip the blank line that ends the list and run on
            // into the next record.
            if (!src.Raw(line, kTextMapDataLine)) break;
            double xy[2];
            const char* s = line;
            if (!mapnum::Scan(s, xy[0]) || !mapnum::Scan(s, xy[1])) {
              // The line that ends the list may open the links.
              if (std::strstr(line, "[LL")) src.PushBack(line);
              break;
            }
            b.vertices.emplace_back(xy[0], xy[1], 0.0);
          }
          b.vertexCount = int(b.vertices.size());
        } else {
          // A record without a vertex list is allowed; the line then belongs to what follows.
          src.PushBack(line);
        }
      }
      auto o = finish(b);
      if (h.linkLines) ReadLinks(src, *o);
      out.push_back(std::move(o));
      if (src.Taken() == before) {
        out.clear();
        error_ = "a record of the data section reads no line";
        return 0;
      }
    }
    return 1;
  }

  if (h.sectionKind == -2) {
    if (!src.Data(line, kTextMapDataLine)) {
      error_ = "the DATA-CSV section names no file";
      return 0;
    }
    const std::string csv = folder + TrimOf(line, " \t\r\n");
    QZ_TextReader reader;
    File* f = reader.Open(csv);
    if (!f) {
      error_ = "cannot open the data file " + csv;
      return 0;
    }
    // The data file gets a LineSource of its own, since the map file only supplied the name. Its
    // first line is the column heading.
    LineSource cs(f);
    if (!cs.Raw(line, kTextMapDataLine)) return 1;  // heading only
    while (cs.Raw(line, kTextMapDataLine)) {
      double n[14];
      const char* p = line;
      int got = 0;
      bool ok = true;
      // A row is fourteen numbers, each followed by a comma, and then a word. The first row that
      // does not fit ends the reading, and the rows before it are kept.
      for (; got < 14; ++got) {
        if (!mapnum::Scan(p, n[got])) {
          ok = false;
          break;
        }
        while (*p == ' ') ++p;
        if (*p != ',') {
          ok = false;
          ++got;
          break;
        }
        ++p;
      }
      if (!ok || got < 14) break;
      std::string word = TrimOf(p, " \t\r\n");
      const auto sp = word.find_first_of(" \t");
      if (sp != std::string::npos) word.resize(sp);
      if (word.empty()) break;
      QZ_GeoObjBlock b;
      // Numbers 1 and 2 are the start of a segment, 3 and 4 its end, and 6 the height of both
      // ends; number 0 is not used. The object is placed at the start.
      b.x = n[1];
      b.y = n[2];
      b.vertices = {QZ_XYZ(n[1], n[2], n[6]), QZ_XYZ(n[3], n[4], n[6])};
      b.vertexCount = 2;
      b.closure = h.shapeClosure;
      b.text = word;
      std::fill(values.begin(), values.end(), 0.0f);
      // Variables are taken from number 5 on, nine at most, since 5 + 8 = 13 is the last number of
      // the row.
      for (int j = 0; j < nv && j < 9; ++j) values[std::size_t(j)] = float(n[5 + j]);
      out.push_back(finish(b));
    }
    return 1;
  }

  if (h.sectionKind == 0) {
    // A raw line: the pattern usually begins with '*', a comment mark.
    bool named = false;
    while (src.Raw(line, kTextMapDataLine))
      if (!TrimOf(line, " \t\r\n").empty()) {
        named = true;
        break;
      }
    if (!named) {
      error_ = "the DATA-FILES section names no pattern";
      return 0;
    }
    const std::string pattern = platform::ToSlashes(folder + TrimOf(line, " \t\r\n"));
    const std::string dir = platform::FolderOf(pattern);
    const std::string mask = platform::FileNameOf(pattern);
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty listing, which ends in the "no
    // file matches" error below.
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
      const std::string nm = e.path().filename().string();
      if (e.is_regular_file(ec) && ::fnmatch(mask.c_str(), nm.c_str(), 0) == 0) names.push_back(nm);
    }
    // The order of a directory listing is unspecified; sorting makes the object order the same at
    // every reading.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
      error_ = "no file matches " + pattern;
      return 0;
    }
    std::string why;
    const std::string lib = ResolvePlugin(h.pluginPath, &why);
    // The library object must live as long as loadInfo is called, so it stands in the same scope
    // as the loop.
    platform::DynamicLibrary dl;
    if (lib.empty() || !dl.Load(lib)) {
      platform::MessageBox::Show("Can not load plugin Library!");
      error_ = lib.empty() ? why : dl.Error();
      return 0;
    }
    auto loadInfo = dl.Function<QZ_LoadInfoFn>("LoadInfo");
    if (!loadInfo) {
      error_ = "the plug-in has no LoadInfo";
      return 0;
    }
    // The plug-in is not told a length, so it must not write more than kMaxVars numbers.
    float vals[QZ_GmapHeader::kMaxVars] = {};
    for (const std::string& nm : names) {
      const std::string full = dir + nm;
      double lon = 0, lat = 0;
      // A file the plug-in refuses, or gives no finite position for, is left out without failing
      // the map.
      if (!loadInfo(full.c_str(), &lon, &lat, vals)) continue;
      if (!std::isfinite(lon) || !std::isfinite(lat)) continue;
      QZ_GeoObjBlock b;
      b.x = lon;
      b.y = lat;
      b.text = nm;
      auto o = std::make_unique<QZ_GeoObj_Lnk>(full, std::move(b), QZ_GeoObj::kOtherFile);
      if (nv > 0) o->SetValues(vals, std::min(nv, int(QZ_GmapHeader::kMaxVars)));
      out.push_back(std::move(o));
    }
    return 1;
  }
  error_ = "unknown data section";
  return 0;
}

int QZ_Gmap::ReadFile(int) {
  error_.clear();
  QZ_TextReader reader;
  File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  // ParseTextMap replaces the header before the records are read, so a later failure in ReadData
  // needs this copy to go back to.
  const QZ_GmapHeader saved = header;
  // The box starts inside out so that the first object sets all four edges. If the file gives a
  // RANGE, that box is the start, and objects can widen it but not shrink it.
  header.west = 180;
  header.east = -180;
  header.south = 90;
  header.north = -90;
  const std::string folder = GetFolderPart(path);
  if (!ParseTextMap(f)) {
    const std::string why = error_;
    header = saved;
    error_ = why;
    return 0;
  }
  header.rows[4].value = 6;
  header.rows[5].value = 6;
  std::vector<std::unique_ptr<QZ_GeoObj>> list;
  if (!ReadData(f, folder, list)) {
    const std::string why = error_;
    header = saved;  // a section that cannot be served leaves the layer as it was
    error_ = why;
    platform::Log(platform::LogLevel::Warning, "%s: %s", path.c_str(), why.c_str());
    return 0;
  }
  QZ_GmapHeader& h = header;
  for (auto& o : list) {
    o->SetOpener(h.formPath);
    h.west = std::min(h.west, float(o->position.x));
    h.east = std::max(h.east, float(o->position.x));
    h.south = std::min(h.south, float(o->position.y));
    h.north = std::max(h.north, float(o->position.y));
    // Both bounds are tested because an object may hold fewer values than the header has
    // variables.
    for (int i = 0; i < h.varCount && i < o->GetValueCount(); ++i) {
      h.lower[i] = std::min(h.lower[i], double(o->values[std::size_t(i)]));
      h.upper[i] = std::max(h.upper[i], double(o->values[std::size_t(i)]));
    }
  }
  // When the plug-in delivered no object the limits are still inside out, and 0 to 1 takes their
  // place.
  if (h.sectionKind == 0 && h.upper[0] < h.lower[0]) {
    h.lower[0] = 0;
    h.upper[0] = 1;
  }
  for (int i = 0; i < h.varCount; ++i)
    if (h.upper[i] - h.lower[i] < 0.01) {
      h.lower[i] -= 10;
      h.upper[i] += 10;
    }
  // The old objects go only now, when header and records have both been read.
  objects = std::move(list);
  return 1;
}

// ---------------------------------------------------------------------------
// Writing.

int QZ_Gmap::WriteFile(const std::string& target, QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  // The text is built in memory in the very order ParseTextMap expects its blocks, and the file is
  // written in one step at the end. A change of order or key word here needs the same change
  // there.
  const QZ_GmapHeader& h = header;
  std::string o;
  o += "[GEO_OBJ_FILE_VER1.0]";
  if (h.lineMap) o += " LINEMAP";
  o += "\n" + h.shortName + "\n";
  o += "RANGE= " + mapnum::ExactF(h.west) + " " + mapnum::ExactF(h.south) + " " +
       mapnum::ExactF(h.east) + " " + mapnum::ExactF(h.north) + "\n";
  // A link field is written if the map had one or if at least one object carries links. This must
  // be settled first, because TAGS= counts it.
  bool links = h.linkLines != 0;
  for (const auto& obj : objects)
    if (!obj->GetAttributes().empty()) links = true;
  char buf[1024];
  // A layer built by code may have no position field; one is added in
  // front so that the positions are written.
  const bool addPos = h.posField < 0;
  platform::SPrintC(buf, sizeof buf, "TAGS=%d\n",
                    h.fieldCount + (links ? 1 : 0) + (addPos ? 1 : 0));
  o += buf;
  auto fieldLine = [&](int i, const QZ_GmapField& f) {
    // An empty name is written as "-", since the reader splits at blanks and would take the first
    // word of the notes for the name.
    platform::SPrintC(buf, sizeof buf, "%02d %c%c %s", i, f.type[0] ? f.type[0] : '.',
                      f.type[1] ? f.type[1] : '.', f.name.empty() ? "-" : f.name.c_str());
    o += buf;
    if (!f.notes.empty()) o += " " + f.notes;
    o += "\n";
  };
  const int shift = addPos ? 1 : 0;
  if (addPos) fieldLine(0, QZ_GmapField{"Position", "", "", {'P', '.'}});
  for (int i = 0; i < h.fieldCount; ++i) fieldLine(i + shift, h.fields[i]);
  if (links) {
    QZ_GmapField lf = h.linkLines ? h.linkField : QZ_GmapField{"Links", "", "", {'S', 'L'}};
    // The reader knows the link field by this second letter and by its last place, so both are
    // enforced here.
    lf.type[1] = (lf.type[1] == 'l') ? 'l' : 'L';
    fieldLine(h.fieldCount + shift, lf);
  }
  const std::string folder = GetFolderPart(target);
  o += "[SYMBOL]";
  if (h.pluginPath.empty()) {
    o += "\n";
    platform::SPrintC(buf, sizeof buf, "SIZE=%d\n", h.sizeCount);
    o += buf;
    for (int i = 0; i < h.sizeCount; ++i)
      o += (i < 10 ? "0" : "") + std::to_string(i) + " " + mapnum::ExactF(h.sizeLower[i]) + " " +
           mapnum::ExactF(h.sizeUpper[i]) + " " + mapnum::ExactF(h.sizeSize[i]) + "\n";
    platform::SPrintC(buf, sizeof buf, "COLOR=%d\n", h.colourCount);
    o += buf;
    for (int i = 0; i < h.colourCount; ++i) {
      const int lc = h.lineColour[std::size_t(i)], fc = h.fillColour[std::size_t(i)];
      // Pen factor and colours are formatted first and appended after the limits; the leading
      // blank keeps them apart from the upper limit.
      platform::SPrintC(buf, sizeof buf, " %3d %3d %3d %3d %3d %3d %3d\n",
                        h.penFactor[std::size_t(i)], lc & 0xFF, (lc >> 8) & 0xFF, (lc >> 16) & 0xFF,
                        fc & 0xFF, (fc >> 8) & 0xFF, (fc >> 16) & 0xFF);
      o += std::to_string(i) + " " + mapnum::ExactF(h.colourLower[i]) + " " +
           mapnum::ExactF(h.colourUpper[i]) + buf;
    }
    if (h.shapeCount == -1) {
      o += "WELL_H\n";
    } else if (h.shapeCount == -2) {
      o += "WELL_V\n";
    } else {
      platform::SPrintC(buf, sizeof buf, "POLYLINE= %2d", h.shapeCount);
      o += buf;
      if (h.shapeClosure) o += " CLOSE=" + std::to_string(h.shapeClosure);
      o += "\n";
      for (int i = 0; i < h.shapeCount; ++i)
        o += std::to_string(h.shape[i][0]) + " " + std::to_string(h.shape[i][1]) + "\n";
    }
  } else {
    o += " DLL\n" + RelativeTo(h.pluginPath, folder) + "\n";
  }
  platform::SPrintC(buf, sizeof buf, "TITLE= %1d\n", int(h.rows[1].value));
  o += buf;
  platform::SPrintC(buf, sizeof buf, "PARAMETER= %1d\n", h.rowCount - 1);
  o += buf;
  for (int i = 1; i < h.rowCount; ++i) {
    const QZ_OptionRow& r = h.rows[i];
    // The short form is used only when it reads back unchanged: the reader splits at the first
    // equals sign, so a label holding one needs the keyed form, as does a row with a kind text or
    // hint.
    if (r.kind.empty() && r.hint.empty() && r.label.find('=') == std::string::npos &&
        r.label.find("title=") == std::string::npos && !r.label.empty()) {
      o += r.label + "= " + mapnum::Exact(r.value) + "\n";
    } else {
      // Kind texts and hints survive in the keyed form.
      auto q = [](const std::string& s) { return "\"" + Folded(s, '"', '\'') + "\""; };
      // Line ends at the end are dropped and the others become slashes: the choices 0:Red and
      // 1:black go out as "0:Red/1:black".
      std::string mask = r.kind;
      while (!mask.empty() && mask.back() == '\n') mask.pop_back();
      o += "title=" + q(r.label) + " mask=" + q(Folded(mask, '\n', '/')) + " note=" + q(r.hint) +
           " value=" + mapnum::Exact(r.value) + "\n";
    }
  }
  if (!h.formPath.empty()) o += "[FORM]\n" + RelativeTo(h.formPath, folder) + "\n";
  // Whatever kind of section was read, the objects go out as DATA-LARGE, so a map made from a CSV
  // file or a file pattern then holds its records itself.
  o += "[DATA-LARGE]\n";
  for (const auto& obj : objects) {
    // The record lines follow the field table, so any order of fields reads
    // back as written; the last text field carries the rest of the text.
    int var = 0, textField = 0, textCount = 0;
    for (int i = 0; i < h.fieldCount; ++i) {
      const char t = h.fields[i].type[0];
      if (i != h.posField && t != 'N' && t != 'n') ++textCount;
    }
    if (addPos)
      o += "[00]\t" + mapnum::Exact(obj->position.x) + " " + mapnum::Exact(obj->position.y) + "\n";
    for (int i = 0; i < h.fieldCount; ++i) {
      platform::SPrintC(buf, sizeof buf, "[%02d]\t", i + shift);
      o += buf;
      const char t = h.fields[i].type[0];
      if (i == h.posField) {
        o += mapnum::Exact(obj->position.x) + " " + mapnum::Exact(obj->position.y);
      } else if (t == 'N' || t == 'n') {
        // An object with fewer values than the header has variables gets 0 for the rest, so the
        // record keeps its number of lines.
        o += mapnum::ExactF(var < obj->GetValueCount() ? obj->values[std::size_t(var)] : 0.0f);
        ++var;
      } else if (++textField < textCount) {
        o += obj->GetField(textField);
      } else {
        // the rest of the text from this field on
        const std::string& text = obj->GetText();
        std::size_t start = 0;
        // Steps over textField - 1 tabs; a text with fewer leaves the line empty.
        for (int k = 1; k < textField && start != std::string::npos; ++k) {
          start = text.find('\t', start);
          if (start != std::string::npos) ++start;
        }
        if (start != std::string::npos) o += text.substr(start);
      }
      o += "\n";
    }
    if (h.lineMap) {
      // This is the three-number form ReadData knows. The vertices follow with x and y only; their
      // heights are not written.
      platform::SPrintC(buf, sizeof buf, "[LINE] %d %d %d\n", obj->GetVertexCount(),
                        obj->GetAuxCode(), obj->GetClosure());
      o += buf;
      for (const QZ_XYZ& v : obj->vertices)
        o += mapnum::Exact(v.x) + " " + mapnum::Exact(v.y) + "\n";
    }
    if (links)
      for (const QZ_GeoAttr& a : obj->GetAttributes()) {
        o += "[LL]\t";
        // One line each: line ends inside a text become blanks.
        const std::string name = Folded(Folded(a.name, '\n', ' '), '\r', ' ');
        const std::string target = Folded(Folded(a.target, '\n', ' '), '\r', ' ');
        // A name equal to its target is written once. Otherwise the separator follows the rule of
        // ReadLinks: "@@" after a name starting with http, else "@".
        if (name == target)
          o += target;
        else
          o += name + (name.rfind("http", 0) == 0 ? "@@" : "@") + target;
        o += "\n";
      }
    // The blank line ends a vertex list or the links when the map is read back; without it the
    // lines of the next record would be tried as part of the list.
    o += "\n";
  }
  if (!platform::WriteFileAtomically(target, o)) {
    error_ = "cannot write " + target;
    platform::Log(platform::LogLevel::Warning, "%s", error_.c_str());
    return 0;
  }
  return 1;
}

int QZ_Gmap::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save Gmap data", "(*.txt)|*.txt||");
  if (target.empty()) return 0;
  // WriteFile is virtual, so a derived layer that overrides it writes its own format from here. A
  // cancelled dialog gives 0, the same as a failed write.
  return WriteFile(target, p, polygon);
}
