/*
 * Turns the text of a map file or description into entries and writes entries back as text.
 * ReadFile gets the text from disk or a web address and passes it to Parse, which cuts it into
 * lines and walks them with one shared index; the section line and its path decide how many of the
 * next lines belong to an entry. Parse fills a local result and hands it over at the end, so a
 * refused text leaves the caller an empty one. Format has to write the lines of a section in the
 * order Parse takes them.
 */
#include "mapapp/MapFile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "core/Tokens.h"
#include "core/Trim.h"
#include "mapapp/MapOnline.h"
#include "platform/CLocale.h"
#include "platform/UrlReader.h"

namespace QZ_MapFile {
namespace {

// Splits into lines ("\n", "\r\n"); false when a line is too long.
bool Lines(const std::string& text, std::vector<std::string>& out, std::string* why) {
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without "\n" counts too, while a closing "\n" adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > std::size_t(kMaxLineChars)) {
      if (why) *why = "line " + std::to_string(out.size() + 1) + " is longer than 4096 characters";
      return false;
    }
    if (line.find('\0') != std::string::npos) {
      if (why) *why = "line " + std::to_string(out.size() + 1) + " holds a zero byte";
      return false;
    }
    out.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Up to n numbers of a line in the C locale; the count read.
int Numbers(const std::string& line, double* v, int n) {
  // Blanks, tabs and commas separate alike, and the first text that is no number ends the reading:
  // "10, 20 x 30" gives 2. Slots beyond the count keep what the caller put there.
  int count = 0;
  const char* p = line.c_str();
  while (count < n) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (!*p) break;
    char* end = nullptr;
    const double d = platform::StrToDouble(p, &end);
    if (end == p) break;
    v[count++] = d;
    p = end;
  }
  return count;
}

std::string Num(double v) {
  char buf[64];
  platform::SPrintC(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The shortest text that reads back as the same double.
std::string ExactNum(double v) {
  char buf[64];
  // 15 digits do for 0.1, while 0.1 + 0.2 needs 17 (0.30000000000000004). 17 are enough for every
  // finite double, so the last try needs no fallback.
  for (int digits : {15, 16, 17}) {
    platform::SPrintC(buf, sizeof buf, "%.*g", digits, v);
    if (platform::StrToDouble(buf, nullptr) == v) break;
  }
  return buf;
}

bool StartsWith(const std::string& s, const char* key) { return s.rfind(key, 0) == 0; }

// "LAYER_OPTION <row> <value> [<second>]": false with the reason when the
// row is outside the layer's rows or a number is missing or not finite.
bool OptionLine(const std::string& line, std::size_t lineNo, QZ_MapOption& o, std::string* why) {
  // The array has room for one number more than allowed, so a fourth is seen and refused rather
  // than silently dropped.
  double v[4] = {0, 0, 0, 0};
  const int n = Numbers(line.substr(std::string(kOptionKey).size()), v, 4);
  auto fail = [&](const std::string& what) {
    if (why) *why = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  if (n < 2 || n > 3) return fail("a layer option needs a row and one or two values");
  // The range is negated so that NaN fails as well, and it is tested before the conversion to int:
  // 39 passes, 40 and 2.5 do not.
  if (!(v[0] >= 0 && v[0] < kMaxOptionRows) || v[0] != std::floor(v[0]))
    return fail("layer option rows are 0..39");
  for (int k = 1; k < n; ++k)
    if (!std::isfinite(v[k])) return fail("a layer option value is not a number");
  o.row = int(v[0]);
  o.value = v[1];
  o.hasValue2 = n == 3;
  o.value2 = o.hasValue2 ? v[2] : -2e50;
  return true;
}

// Parse and Format both ask this, so the extra line is read and written for the same entries;
// section and path must be set before the call.
bool HasSpareLine(const QZ_MapEntry& e) {
  return UpperAscii(e.section).find("[BASE_IMG") != std::string::npos &&
         e.path.find("*.*") != std::string::npos;
}

}  // namespace

bool ParseNumberText(const std::string& text, double* value) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  if (a == b || b - a > 64) return false;
  const std::string t = text.substr(a, b - a);
  if (t.find('\0') != std::string::npos) return false;
  char* end = nullptr;
  const double v = platform::StrToDouble(t.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

int LastPathSeparator(const std::string& path) {
  const std::size_t a = path.rfind('/'), b = path.rfind('\\');
  if (a == std::string::npos && b == std::string::npos) return -1;
  if (a == std::string::npos) return int(b);
  if (b == std::string::npos) return int(a);
  return int(a > b ? a : b);
}

int IsImageFileName(const std::string& path) {
  for (const char* e : {"JPG", "TIF", "TIFF", "BMP", "PNG", "GIF"})
    if (EndsWithNoCase(path, e)) return 1;
  return 0;
}

std::string Resolve(const std::string& folder, const std::string& path) {
  // A ':' marks a drive letter or a web address, and such a path stays as it is. Otherwise "maps"
  // and "a.jpg" give "maps/a.jpg", with no second separator when the folder ends in one.
  if (path.empty() || path.find(':') != std::string::npos || path[0] == '/' || folder.empty())
    return path;
  std::string f = folder;
  if (f.back() != '/' && f.back() != '\\') f += '/';
  return f + path;
}

bool Parse(const std::string& text, bool header, QZ_MapText& out, std::string* why) {
  out = QZ_MapText{};
  if (text.size() > std::size_t(kMaxBytes)) {
    if (why) *why = "the map file is larger than 16 MiB";
    return false;
  }
  std::vector<std::string> lines;
  if (!Lines(text, lines, why)) return false;
  QZ_MapText m;
  std::size_t i = 0;
  // Past the last line s keeps its value, so callers that ignore the result go on with an empty
  // string, and a text that stops inside a section can still parse.
  auto next = [&](std::string& s) {
    if (i >= lines.size()) return false;
    s = lines[i++];
    return true;
  };
  if (header) {
    std::string first;
    next(first);
    if (first.substr(0, 255).find("GMAP_FILE") == std::string::npos) {
      if (why) *why = "the first line holds no \"GMAP_FILE\"";
      return false;
    }
    m.hasHeader = true;
    std::string s;
    if (next(s)) m.title = TrimRightOf(s);
    if (next(s)) m.note = TrimRightOf(s);
  }
  auto readProjection = [&](QZ_MapEntry& e) {
    std::string type, numbers;
    next(type);
    next(numbers);
    e.projType = TrimRightOf(type);
    e.numCount = Numbers(numbers, e.nums, 4);
  };
  std::string line;
  while (next(line)) {
    if (int(m.entries.size()) >= kMaxEntries) {
      if (why) *why = "more than 4096 entries";
      return false;
    }
    QZ_MapEntry e;
    // The tests run in this order and the first match wins: a line with both "OUTVIEW" and "_MAP]"
    // is an overview entry.
    if (line.find("OUTVIEW") != std::string::npos) {
      e.kind = QZ_MapEntry::kOutview;
      e.section = line;
      std::string p, unused;
      next(p);
      e.path = TrimRightOf(p);
      next(unused);
      m.entries.push_back(std::move(e));
      continue;
    }
    if (line.find("[PROJECTION]") != std::string::npos) {
      e.kind = QZ_MapEntry::kProjection;
      e.section = line;
      readProjection(e);
      m.entries.push_back(std::move(e));
      continue;
    }
    if (line.find("_MAP]") == std::string::npos && line.find("_IMG]") == std::string::npos)
      continue;
    e.section = line;
    std::string p;
    if (!next(p)) {
      if (why) *why = "section \"" + line + "\" names no file";
      return false;
    }
    e.path = TrimRightOf(p);
    // Format writes section and not this flag, so showing or hiding a layer in the saved text
    // means changing the section line too.
    e.shown = line.find("OFF") == std::string::npos;
    const std::string up = UpperAscii(line);
    if (up.find("[BASE_MAP]") != std::string::npos) {
      e.kind = QZ_MapEntry::kBaseMap;
      if (e.path.find("NULL") != std::string::npos) {
        std::string nl;
        next(nl);
        // These defaults stand for numbers left out: "-180 180 -90 90" gives 0 levels and start
        // level -1.
        double v[7] = {0, 0, 0, 0, 0, 0, -1};
        const int n = Numbers(nl, v, 7);
        if (n < 4) {
          if (why) *why = "the empty base map has no range";
          return false;
        }
        for (int k = 0; k < 4; ++k) e.range[k] = v[k];
        // Counts beyond int are refused below, not converted.
        for (int k = 4; k < 7; ++k)
          if (!std::isfinite(v[k]) || std::fabs(v[k]) > 1e9) v[k] = -1e9;
        e.levels = int(v[4]);
        e.ignored = int(v[5]);
        e.startLevel = int(v[6]);
        // Start levels count from 0, and -1 is allowed too: with 5 levels 4 passes and 5 is
        // refused. With 0 levels the start has no upper bound here.
        if (e.levels < 0 || e.levels > kMaxLevels || e.startLevel < -1 ||
            (e.levels > 0 && e.startLevel >= e.levels)) {
          if (why)
            *why = "zoom levels " + std::to_string(e.levels) + ", start " +
                   std::to_string(e.startLevel) + " are outside 0..14";
          return false;
        }
        // West has to be less than east, so a range across the date line is written 170 to 190,
        // not 170 to -170. The negated comparisons also refuse NaN.
        if (!(e.range[0] < e.range[1]) || !(e.range[2] < e.range[3]) || e.range[0] < -360 ||
            e.range[1] > 360 || e.range[2] < -90 || e.range[3] > 90) {
          if (why) *why = "the base map's range is empty or outside the globe";
          return false;
        }
      } else {
        std::string t;
        // The next line is only looked at first: four or more characters make it a projection
        // type, with a line of numbers after it.
        if (i < lines.size() && lines[i].size() >= 4) {
          next(t);
          e.projType = TrimRightOf(t);
          std::string numbers;
          next(numbers);
          e.numCount = Numbers(numbers, e.nums, 4);
          e.hasProjection = true;
        } else {
          next(t);  // a short line ends the section
        }
      }
      m.entries.push_back(std::move(e));
      continue;
    }
    std::string t;
    next(t);
    e.title = t;
    e.kind = QZ_MapEntry::kLayer;
    if (HasSpareLine(e)) next(e.spare);
    // Options are looked at before they are taken, so the first other line is left for the main
    // loop. The blank after the key is required: "LAYER_OPTIONS 1 2" is no option and gets passed
    // over.
    while (i < lines.size() && StartsWith(lines[i], kOptionKey) &&
           lines[i].size() > std::strlen(kOptionKey) && lines[i][std::strlen(kOptionKey)] == ' ') {
      QZ_MapOption o;
      if (!OptionLine(lines[i], i + 1, o, why)) return false;
      // The limit counts lines, not different rows; a row that comes twice is kept twice, in
      // order.
      if (int(e.options.size()) >= kMaxOptionRows) {
        if (why) *why = "line " + std::to_string(i + 1) + ": more than 40 layer options";
        return false;
      }
      e.options.push_back(o);
      ++i;
    }
    m.entries.push_back(std::move(e));
  }
  out = std::move(m);
  return true;
}

bool ReadFile(const std::string& path, bool header, QZ_MapText& out, std::string* why) {
  out = QZ_MapText{};
  if (platform::IsWebAddress(path)) {
    // Fetched whole, refused beyond the size limit before it is kept.
    std::string text;
    if (!QZ_MapOnline::FetchMapText(path, &text, why)) return false;
    return Parse(text, header, out, why);
  }
  struct stat st {};
  // Only a regular file goes on, so a folder or a pipe is refused here, and the size is known
  // before memory is taken for the text.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  if (st.st_size > kMaxBytes) {
    if (why) *why = path + " is larger than 16 MiB";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  f.read(text.data(), std::streamsize(text.size()));
  text.resize(static_cast<std::size_t>(f.gcount()));
  return Parse(text, header, out, why);
}

std::string Format(const QZ_MapText& map) {
  std::string s;
  if (map.hasHeader) {
    s += "GMAP_FILE\n" + map.title + "\n" + map.note + "\n";
  }
  auto projection = [&](const QZ_MapEntry& e) {
    s += e.projType + "\n";
    for (int k = 0; k < e.numCount && k < 4; ++k) s += (k ? " " : "") + Num(e.nums[k]);
    s += "\n";
  };
  for (const QZ_MapEntry& e : map.entries) {
    switch (e.kind) {
      case QZ_MapEntry::kOutview: s += e.section + "\n" + e.path + "\n\n"; break;
      case QZ_MapEntry::kProjection:
        s += e.section + "\n";
        projection(e);
        break;
      case QZ_MapEntry::kBaseMap:
        s += e.section + "\n" + e.path + "\n";
        if (e.path.find("NULL") != std::string::npos) {
          s += Num(e.range[0]) + " " + Num(e.range[1]) + " " + Num(e.range[2]) + " " +
               Num(e.range[3]) + " " + std::to_string(e.levels) + " " + std::to_string(e.ignored) +
               " " + std::to_string(e.startLevel) + "\n";
        } else if (e.hasProjection) {
          projection(e);
        } else {
          // Parse takes a line after the path in any case. Without this empty one it would swallow
          // the next section line as a projection type.
          s += "\n";
        }
        break;
      case QZ_MapEntry::kLayer:
        s += e.section + "\n" + e.path + "\n" + e.title + "\n";
        if (HasSpareLine(e)) s += e.spare + "\n";
        for (const QZ_MapOption& o : e.options) {
          s += std::string(kOptionKey) + " " + std::to_string(o.row) + " " + ExactNum(o.value);
          if (o.hasValue2) s += " " + ExactNum(o.value2);
          s += "\n";
        }
        break;
    }
  }
  return s;
}

}  // namespace QZ_MapFile
