/*
 * Reads the text definition of a terrain tile set into a list of tiles, each with its geographic
 * box and page files. ReadFile loads the text and hands it to Parse, which takes it line by line
 * through TerrainDefLines, so the order of the lines is the grammar. After the common head, tiles
 * are either generated from numeric codes by an AUTO_MESH rule or listed one by one. Broken head
 * or rule lines fail with a reason in why, while a listing simply ends at the first line that does
 * not fit.
 */
#include "mapapp/TerrainDefinition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/Tokens.h"

namespace {

// 4 * 2^20 = 4194304 bytes, checked before the text is allocated.
constexpr std::streamoff kTerrainDefMaxBytes = 4 << 20;

// Walks a text it does not own, which must outlive it. A last line without a newline still counts,
// blank lines are returned as empty, and a carriage return before the newline is dropped.
struct TerrainDefLines {
  std::string_view text;
  std::size_t pos = 0;
  bool Next(std::string& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    return true;
  }
};

// Returns false in every case, so a failing check can report and leave in one statement; why may
// be null.
bool TerrainDefSay(std::string* why, const std::string& t) {
  if (why) *why = t;
  return false;
}

// The number after key anywhere in the line, or the default.
float TerrainDefKeyFloat(const std::string& line, const char* key, float def) {
  const std::size_t k = line.find(key);
  if (k == std::string::npos) return def;
  char* end = nullptr;
  const char* s = line.c_str() + k + std::strlen(key);
  const double v = std::strtod(s, &end);
  return end == s || !std::isfinite(v) ? def : float(v);
}

// Up to max numbers read from the start of the line (blanks between).
int TerrainDefNumbers(const std::string& line, double* out, int max) {
  const char* s = line.c_str();
  int n = 0;
  while (n < max) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // Stops at the first thing that is no finite number; the count tells the caller which form the
    // line has.
    if (end == s || !std::isfinite(v)) break;
    out[n++] = v;
    s = end;
  }
  return n;
}

// "%d %d %s" page line: width, height, name.
bool TerrainDefPage(const std::string& line, int& w, int& h, std::string& name) {
  char buf[128] = {};
  // 127 characters plus the closing zero fill buf. The name ends at the first blank, so page names
  // cannot contain one.
  if (std::sscanf(line.c_str(), "%d %d %127s", &w, &h, buf) != 3) return false;
  name = buf;
  return true;
}

// A page name that stays inside the base folder.
bool TerrainDefSafeName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
    return false;
  std::size_t a = 0;
  // Compares whole parts between either kind of slash: "a/../b" is refused, while "a..b" passes.
  while (a <= name.size()) {
    std::size_t b = name.find_first_of("/\\", a);
    if (b == std::string::npos) b = name.size();
    if (name.compare(a, b - a, "..") == 0) return false;
    a = b + 1;
  }
  return true;
}

std::string TerrainDefUpperTrimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return UpperAscii(std::move(s));
}

}  // namespace

namespace terrain_def {

bool SafeName(const std::string& name) { return TerrainDefSafeName(name); }

// Judges by the first 4096 bytes: a control character other than tab to carriage return rules the
// text out, then one of the keys must stand in the first 8 lines.
bool Looks(std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 4096);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 9 || (c > 13 && c < 32)) return false;
  }
  TerrainDefLines lines{text.substr(0, n)};
  std::string line;
  for (int k = 0; k < 8 && lines.Next(line); ++k)
    for (const char* key : {"[MESH]", "BASE=", "MASK=", "Hmin=", "Hmax=", "AUTO_MESH"})
      if (line.find(key) != std::string::npos) return true;
  return false;
}

std::string PageName(const std::string& pattern, int code) {
  const std::size_t k = pattern.find("####");
  if (k == std::string::npos) return pattern;
  char c4[16];
  std::snprintf(c4, sizeof c4, "%04d", code);
  const std::string head = pattern.substr(0, k);
  const std::size_t dotted = pattern.find("##.", k);
  if (dotted != std::string::npos) return head + c4 + pattern.substr(dotted + 2);
  const std::size_t set = pattern.find("??.", k);
  if (set != std::string::npos) return head + c4 + "/" + c4 + "??" + pattern.substr(set + 2);
  return head + c4;
}

bool Parse(std::string_view text, const std::string& base, QZ_TerrainDefinition& out,
           std::string* why) {
  // Cleared at the start and filled along the way, so after a false return it may hold part of a
  // definition and must not be used.
  out = QZ_TerrainDefinition();
  TerrainDefLines in{text};
  std::string line;
  if (!in.Next(line)) return TerrainDefSay(why, "the definition is empty");
  out.title = TerrainDefUpperTrimmed(line);
  out.elevation = out.title.find("DEM") != std::string::npos;
  out.mode = out.elevation                                ? 1
             : out.title.find("MSH") != std::string::npos ? 2
             : out.title.find("DLG") != std::string::npos ? 3
                                                          : 0;
  // These two kinds must have a BASE= line, but its value is not used: the folder comes from the
  // base argument.
  if (out.elevation || out.title.find("MSH") != std::string::npos) {
    if (!in.Next(line) || line.find("BASE=") == std::string::npos)
      return TerrainDefSay(why, "the definition has no BASE= line");
  }
  if (!in.Next(line)) return TerrainDefSay(why, "the definition ends before its Hmin= line");
  // The MASK= line is optional; when present it is skipped and the next line takes its place as
  // the height line.
  if (line.find("MASK=") != std::string::npos && !in.Next(line))
    return TerrainDefSay(why, "the definition ends before its Hmin= line");
  out.hmin = TerrainDefKeyFloat(line, "Hmin=", -4000);
  out.hmax = TerrainDefKeyFloat(line, "Hmax=", 4000);
  {
    char word[128] = {};
    if (std::sscanf(line.c_str(), "%127s", word) == 1) out.paletteName = word;
  }
  // This line decides the form. In the listed form it is already the first box line, which is why
  // that loop parses before it reads.
  if (!in.Next(line)) return TerrainDefSay(why, "the definition has no tiles");
  auto addPage = [&](QZ_TerrainTileDef& t, int w, int h, const std::string& name) {
    if (w < 1 || h < 1 || w > 65535 || h > 65535)
      return TerrainDefSay(why, "a page of " + std::to_string(w) + " x " + std::to_string(h) +
                                    " samples is out of range");
    if (!TerrainDefSafeName(name))
      return TerrainDefSay(why, "the page name " + name + " leaves the base folder");
    // No separator is put between the two, so base must end with its own.
    t.pages.push_back({w, h, base + name});
    return true;
  };

  if (line.find("AUTO_MESH") != std::string::npos) {
    out.generated = true;
    int k[2], a[2], b[2], c[2];
    for (int i = 0; i < 2; ++i) {
      const char* fmt = i == 0 ? "LOGI=M:%d x %d / %d + %d" : "LATI=M:%d x %d / %d + %d";
      if (!in.Next(line) || std::sscanf(line.c_str(), fmt, &k[i], &a[i], &b[i], &c[i]) != 4)
        return TerrainDefSay(why, i == 0 ? "no LOGI= line" : "no LATI= line");
      if ((k[i] != 1 && k[i] != 2) || b[i] == 0)
        return TerrainDefSay(why, "a LOGI= or LATI= rule needs part 1 or 2 and a divisor");
    }
    float dx = 0, dy = 0;
    int ex = 0, ey = 0;
    if (!in.Next(line) || std::sscanf(line.c_str(), "SIZE=%f %f %d %d", &dx, &dy, &ex, &ey) != 4)
      return TerrainDefSay(why, "no SIZE= line");
    // Written as a negated comparison so that NaN is refused too.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy))
      return TerrainDefSay(why, "the SIZE= tile size must be positive");
    int pages = 0;
    if (!in.Next(line) || std::sscanf(line.c_str(), "PAGES=%d", &pages) != 1)
      return TerrainDefSay(why, "no PAGES= line");
    if (pages < 1 || pages > kMaxPages)
      return TerrainDefSay(why, "PAGES=" + std::to_string(pages) + ": a tile has 1 to 8 pages");
    // Names stay patterns here; the codes are filled in and the results checked for each tile in
    // build.
    std::vector<QZ_TerrainPageDef> templates;
    for (int i = 0; i < pages; ++i) {
      int w = 0, h = 0;
      std::string name;
      if (!in.Next(line) || !TerrainDefPage(line, w, h, name))
        return TerrainDefSay(why, "a page line is missing");
      if (w < 1 || h < 1 || w > 65535 || h > 65535)
        return TerrainDefSay(why, "a page size is out of range");
      templates.push_back({w, h, name});
    }
    if (!in.Next(line) || line.rfind("[MESH]", 0) != 0) return TerrainDefSay(why, "no [MESH] line");
    // The rule is part * a / b + c, with part 1 the hundreds of the code and part 2 the rest. For
    // code 4512, "LOGI=M:2 x 3 / 2 + 72" gives west = 12 * 3 / 2 + 72 = 90. The product is a
    // double, so the division does not truncate. SIZE= is in arc seconds: 5400 makes the tile 1.5
    // degrees wide.
    auto build = [&](int code, const std::string& title, int pageCount) {
      QZ_TerrainTileDef t;
      const int part[3] = {0, code / 100, code % 100};
      t.west = double(part[k[0]]) * a[0] / b[0] + c[0];
      t.south = double(part[k[1]]) * a[1] / b[1] + c[1];
      t.east = t.west + dx / 3600.0;
      t.north = t.south + dy / 3600.0;
      t.extentX = float(ex), t.extentY = float(ey);
      t.code = code;
      t.title = title;
      for (int i = 0; i < pageCount; ++i)
        if (!addPage(t, templates[std::size_t(i)].width, templates[std::size_t(i)].height,
                     PageName(templates[std::size_t(i)].path, code)))
          return false;
      out.tiles.push_back(std::move(t));
      return true;
    };
    int listed = 0;
    // Skips the six characters of "[MESH]". The number only chooses the form: 0 or none means a
    // code range follows, anything else a list of codes.
    std::sscanf(line.c_str() + 6, "%d", &listed);
    if (listed == 0) {
      int c0, c1, r0, r1;
      if (!in.Next(line) || std::sscanf(line.c_str(), "%d %d %d %d", &c0, &c1, &r0, &r1) != 4)
        return TerrainDefSay(why, "no code range after [MESH]");
      // Columns stay within 0 to 99 so that code / 100 and code % 100 give back row and column.
      // The range "1 2 45 46" yields 4501, 4502, 4601 and 4602.
      if (c0 < 0 || c1 < c0 || c1 > 99 || r0 < 0 || r1 < r0 || r1 * 100 + c1 > 32767 ||
          (long long)(c1 - c0 + 1) * (r1 - r0 + 1) > kMaxTiles)
        return TerrainDefSay(why, "the code range gives no tiles or more than 5000");
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
          if (!build(r * 100 + c, "", pages)) return false;
    } else {
      int last = -1, pageCount = pages;
      for (int n = 0; n < kMaxTiles && in.Next(line); ++n) {
        int code = 0;
        char name[128] = {};
        if (std::sscanf(line.c_str(), "%d %127s", &code, name) != 2) break;
        // A longer code names a part of a tile: 451203 belongs to 4512. Neighbouring lines of the
        // same tile are merged into one, which takes only the first page template.
        if (code > 10000) {
          code /= 100;
          if (code == last) continue;
          last = code;
          pageCount = 1;
        }
        if (code < 0 || code > 32767) return TerrainDefSay(why, "a code does not fit 16 bits");
        if (!build(code, name, pageCount)) return false;
      }
    }
  } else {
    // Listed form: a box line, a name and page-count line, the page lines.
    for (int n = 0; n < kMaxTiles; ++n) {
      double x[14];
      // Fourteen numbers give the corners in degrees, minutes and seconds (110 30 0 is 110.5) plus
      // two extents. From 6 to 13 are read as four decimal degrees and two extents, the rest
      // ignored.
      const int got = TerrainDefNumbers(line, x, 14);
      if (got < 6) break;
      QZ_TerrainTileDef t;
      double la, lb;
      if (got == 14) {
        t.west = x[0] + x[1] / 60 + x[2] / 3600;
        la = x[3] + x[4] / 60 + x[5] / 3600;
        t.east = x[6] + x[7] / 60 + x[8] / 3600;
        lb = x[9] + x[10] / 60 + x[11] / 3600;
        t.extentX = float(x[12]), t.extentY = float(x[13]);
      } else {
        t.west = x[0], t.east = x[2], la = x[1], lb = x[3];
        t.extentX = float(x[4]), t.extentY = float(x[5]);
      }
      // The two latitudes may come in either order; the longitudes are taken as west, then east.
      t.north = std::max(la, lb), t.south = std::min(la, lb);
      char name[128] = {};
      int pages = 0;
      if (!in.Next(line) || std::sscanf(line.c_str(), "%127s %d", name, &pages) != 2) break;
      t.lineGraph = line.find("DLG") != std::string::npos;
      if (pages < 1 || pages > kMaxPages)
        return TerrainDefSay(why, "a tile of " + std::to_string(pages) + " pages (1 to 8)");
      bool whole = true;
      for (int i = 0; i < pages; ++i) {
        int w = 0, h = 0;
        std::string page;
        if (!in.Next(line) || !TerrainDefPage(line, w, h, page)) {
          // A tile with a missing or unreadable page line is dropped and ends the list; the tiles
          // before it are kept.
          whole = false;
          break;
        }
        if (!addPage(t, w, h, page)) return false;
      }
      if (!whole) break;
      out.tiles.push_back(std::move(t));
      if (!in.Next(line)) break;
    }
  }
  // The quiet stops above end here, so they become an error only when no tile was completed.
  if (out.tiles.empty()) return TerrainDefSay(why, "the definition gives no tile");
  return true;
}

bool ReadFile(const std::string& path, const std::string& base, QZ_TerrainDefinition& out,
              std::string* why) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return TerrainDefSay(why, path + ": cannot be opened");
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  // tellg gives -1 when the size cannot be found, which must not reach the allocation.
  if (size < 0 || size > kTerrainDefMaxBytes)
    return TerrainDefSay(why, path + ": too long for a tile definition");
  f.seekg(0, std::ios::beg);
  std::string text(std::size_t(size), '\0');
  if (size > 0 && !f.read(text.data(), size)) return TerrainDefSay(why, path + ": cannot be read");
  if (!Parse(text, base, out, why)) {
    // Parse sets a reason whenever it returns false, so there is text to put the path before.
    if (why) *why = path + ": " + *why;
    return false;
  }
  return true;
}

}  // namespace terrain_def
