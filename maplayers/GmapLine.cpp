/*
 * Reads line maps, text files with a header of title, range and line styles followed by blocks of
 * points, and draws them through a projection. ReadFile checks the header and picks one of two
 * ways: a small file stays open in file_ and Draw reads its blocks anew each time, while a linked
 * or large one is turned into objects by LoadLines and closed. Both ways start at dataStart_ and
 * lean on styles_ and the header's type and flag limits, so ReadFile has to succeed before either
 * is of use.
 */
#include "maplayers/GmapLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/PolyPlot.h"
#include "core/Tokens.h"
#include "core/Trim.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

// Longest line the reader keeps; the rest of a longer line is passed over.
constexpr std::size_t kGmapLineLength = 4096;

// The next line without its line end; false at the end of the file.
bool GmapLineRead(std::FILE* f, std::string& out) {
  out.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    // Characters beyond the limit are still consumed, so the next call begins at a true line
    // start.
    if (out.size() < kGmapLineLength) out.push_back(char(c));
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  // An empty line returns true with empty text; only a call that meets the end at once returns
  // false.
  return any;
}

// A point line: two finite numbers.
bool GmapLinePoint(const std::string& line, double& x, double& y) {
  float a = 0, b = 0;
  if (platform::ScanC(line.c_str(), "%f %f", &a, &b) != 2) return false;
  // Scanning accepts words such as "nan" and "inf" as numbers, so they are turned away here before
  // they reach the projection.
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  x = a, y = b;
  return true;
}

platform::COLORREF GmapLineColour(int r, int g, int b) {
  auto c = [](int v) { return std::clamp(v, 0, 255); };
  return platform::RGB(c(r), c(g), c(b));
}

}  // namespace

// Sets up the three fields that each line carries: location, type and flag. The type limits start
// as 0 to -1, an empty range, so Shown refuses every type until ReadFile sets them from TYPES.
QZ_GmapLine::QZ_GmapLine(const std::string& p) : QZ_Gmap(p) {
  kind = 2;
  QZ_GmapHeader& h = header;
  h.varCount = 3;
  h.fieldCount = std::max(h.fieldCount, 3);
  const char* names[3] = {"Location", "Type", "Flag"};
  const char* notes[3] = {"km, X(E),Y(N) coordinates", "0-, Type of line", "Flag, 0:open/1:close"};
  for (int i = 0; i < 3; ++i) {
    h.varIndex[i] = i;
    h.fields[i].name = names[i];
    h.fields[i].notes = notes[i];
  }
  h.lower[0] = 0, h.upper[0] = 0;
  h.lower[1] = 0, h.upper[1] = -1;
  h.lower[2] = 0, h.upper[2] = 1;
}

QZ_GmapLine::~QZ_GmapLine() { Close(); }

bool QZ_GmapLine::IsLineMapFile(const std::string& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  // Zeroed and read one byte short, so the text is terminated however little the file holds.
  char line[256] = {};
  std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  const std::string first(line, std::strcspn(line, "\r\n"));
  // A map description's section line ("[LINE_MAP]") names line maps; it is
  // none itself.
  const std::size_t at = first.find_first_not_of(" \t");
  if (at != std::string::npos && first[at] == '[') return false;
  return first.find("LINE_MAP") != std::string::npos || first.find("MAPTXT") != std::string::npos;
}

// Safe to repeat, since the pointer is nulled; ReadFile and the destructor both rely on it to
// release the stream.
void QZ_GmapLine::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

// An upper bound, not a count: with 400 bytes left, at most 100 points can follow. LoadLines
// compares a block's claimed length with it before reserving memory.
long QZ_GmapLine::PointsLeft(std::FILE* f) const {
  const long at = std::ftell(f);
  // The shortest point line is "0 0" and its line end.
  return at < 0 ? 0 : std::max(0L, (fileSize_ - at) / 4);
}

bool QZ_GmapLine::ParseBlock(const char* line, int& type, int& n, int& flag, std::string* name) {
  int used = 0;
  if (platform::ScanC(line, "LINE %d %d %d%n", &type, &n, &flag, &used) != 3) return false;
  if (n < 0) return false;
  if (name) {
    std::string rest = TrimOf(line + used);
    // Trimmed again because the cut at 127 may fall just after a blank.
    if (rest.size() > 127) rest = TrimOf(rest.substr(0, 127));
    *name = rest;
  }
  return true;
}

// Types count from 1, so type 1 takes the first style row; 0, negative types and those past the
// last row give null.
const QZ_GmapLine::LineStyle* QZ_GmapLine::StyleOf(int type) const {
  return type >= 1 && type <= int(styles_.size()) ? &styles_[std::size_t(type - 1)] : nullptr;
}

bool QZ_GmapLine::Shown(int type, int flag) const {
  return type >= header.lower[1] && type <= header.upper[1] && flag >= header.lower[2] &&
         flag <= header.upper[2];
}

// Validates the header line by line and takes over styles, title, box and limits only once all of
// it has passed, so a bad header leaves those as they were. Returns 1 for a good header, 0 with
// the reason in error_ otherwise.
int QZ_GmapLine::ReadFile(int) {
  error_.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  // Every failure after the file is open leaves through here, which keeps the stream from leaking.
  auto fail = [&](const std::string& why) {
    std::fclose(f);
    error_ = path + ": " + why;
    return 0;
  };
  if (std::fseek(f, 0, SEEK_END) != 0) return fail("cannot be read");
  fileSize_ = std::ftell(f);
  std::rewind(f);
  std::string line;
  if (!GmapLineRead(f, line)) return fail("the file is empty");
  // The first line counts as far as a 256-character buffer reads it.
  const std::string first = line.substr(0, 255);
  if (first.find("LINE_MAP") == std::string::npos && first.find("MAPTXT") == std::string::npos)
    return fail("the first line holds neither LINE_MAP nor MAPTXT");
  // Mode 1 is a file marked LINK and mode 2 one larger than kLoadAbove; both are loaded as
  // objects. Mode 0, the rest, is streamed.
  const int mode = first.find("LINK") != std::string::npos ? 1 : fileSize_ > kLoadAbove ? 2 : 0;
  std::string title;
  if (!GmapLineRead(f, title)) return fail("no title line");
  while (!title.empty() && std::isspace(static_cast<unsigned char>(title.back()))) title.pop_back();
  float w = 0, s = 0, e = 0, n = 0;
  if (!GmapLineRead(f, line) ||
      platform::ScanC(line.c_str(), "RANGE=%f %f %f %f", &w, &s, &e, &n) != 4 ||
      !std::isfinite(w) || !std::isfinite(s) || !std::isfinite(e) || !std::isfinite(n))
    return fail("no \"RANGE=west south east north\" line");
  int types = -1;
  if (!GmapLineRead(f, line) || platform::ScanC(line.c_str(), "TYPES=%d", &types) != 1)
    return fail("no \"TYPES=\" line");
  // Each type line takes at least 16 bytes ("0 0 0 0 0 0 0 0" and its end).
  if (types < 0 || types > kMaxTypes || long(types) * 16 > fileSize_)
    return fail("TYPES=" + std::to_string(types) + " is more than the file holds");
  std::vector<LineStyle> styles;
  for (int t = 0; t < types; ++t) {
    int v[8] = {};
    if (!GmapLineRead(f, line) ||
        platform::ScanC(line.c_str(), "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7]) != 8)
      return fail("type line " + std::to_string(t + 1) + " does not hold eight numbers");
    LineStyle st;
    // The width is kept in tenths; Draw divides it by ten, so 25 is drawn 2 wide and anything
    // below 10 as 0.
    st.width10 = std::clamp(v[1], 0, 10000);
    st.line = GmapLineColour(v[2], v[3], v[4]);
    st.fill = GmapLineColour(v[5], v[6], v[7]);
    styles.push_back(st);
  }
  // The byte offset of the first block. It holds for later opens because the file is read in
  // binary, with no translation of line ends.
  dataStart_ = std::ftell(f);
  styles_ = std::move(styles);
  linkMode_ = mode;
  header.shortName = title;
  // RANGE may name its corners in either order; the smaller value becomes west or south.
  SetDataBox(std::min(w, e), std::max(w, e), std::min(s, n), std::max(s, n), 0, 0);
  header.lower[1] = 0;
  header.upper[1] = double(types) - 1;
  header.lower[2] = 0;
  header.upper[2] = 1;
  DeleteAllObjects();
  // Closes the stream of an earlier read before file_ is given the new one.
  Close();
  if (linkMode_ == 0) {
    file_ = f;
    return 1;
  }
  std::fclose(f);
  LoadLines();
  return 1;
}

int QZ_GmapLine::LoadLines() {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  DeleteAllObjects();
  const std::string folder = GetFolderPart(path);
  std::string line;
  // The objects gather here and replace the old list at the end, in one move. A damaged block
  // stops the reading, but the blocks before it are kept.
  std::vector<std::unique_ptr<QZ_GeoObj>> read;
  if (std::fseek(f, dataStart_, SEEK_SET) == 0) {
    int type = 0, n = 0, flag = 0;
    std::string name;
    while (GmapLineRead(f, line) && ParseBlock(line.c_str(), type, n, flag, &name)) {
      double ax = 0, ay = 0;
      if (!GmapLineRead(f, line) || !GmapLinePoint(line, ax, ay)) break;
      // Checked before the reserve, so a false count cannot ask for more memory than the file
      // could ever fill.
      if (long(n) > PointsLeft(f)) {
        platform::Log(platform::LogLevel::Warning,
                      "%s: a line of %d points is longer than the rest of the file; reading ends "
                      "there",
                      path.c_str(), n);
        break;
      }
      std::vector<QZ_XYZ> points;
      points.reserve(std::size_t(n));
      bool whole = true;
      for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (!GmapLineRead(f, line) || !GmapLinePoint(line, x, y)) {
          whole = false;
          break;
        }
        points.emplace_back(x, y, 0.0);
      }
      if (!whole) break;
      // Nameless lines are dropped only after their points have been read, which leaves the reader
      // at the next block.
      if (name.empty()) continue;
      std::unique_ptr<QZ_GeoObj> obj;
      // The file name runs from after the @ to the first blank: "@coast.txt 1:50000" gives
      // "coast.txt", looked for in the map's own folder, while the object keeps the whole text as
      // its name.
      if (name[0] == '@') {
        const std::string file = name.substr(
            1, name.find(' ') == std::string::npos ? std::string::npos : name.find(' ') - 1);
        obj = std::make_unique<QZ_GeoObjFile>(folder + file, name);
      } else {
        obj = std::make_unique<QZ_GeoObj>(name);
      }
      obj->vertices = std::move(points);
      obj->closure = std::int16_t(flag != 0 ? 1 : 0);
      obj->auxCode = std::int16_t(std::clamp(type, -32768, 32767));
      obj->position = QZ_XYZ(ax, ay, 0);
      // Draw takes the type from slot 1 and the flag from slot 2, so this order must stay as it
      // is.
      const float values[3] = {0.0f, float(type), float(flag)};
      obj->SetValues(values, 3);
      read.push_back(std::move(obj));
    }
  }
  std::fclose(f);
  objects = std::move(read);
  return 1;
}

int QZ_GmapLine::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  drawOrigin = {ox, oy};
  proj = p;
  if (!p) return 0;
  const int fill = int(GetOptionValue(4));
  auto place = [&](double lon, double lat) {
    double m[2] = {0, 0};
    p->ToMapXYOffset(lon, lat, m);
    return platform::POINT{int(std::lround(ox + scale * m[0])),
                           int(std::lround(oy + scale * m[1]))};
  };
  // A type without a style row is drawn in a thin black pen, unfilled.
  auto pen = [&](int type, int& width, platform::COLORREF& line, platform::COLORREF& brush) {
    const LineStyle* st = StyleOf(type);
    width = st ? st->width10 / 10 : 0;
    line = st ? st->line : 0;
    brush = st ? st->fill : 0;
    return st != nullptr;
  };
  int drawn = 0;
  QZ_PolyPlot poly;
  // No open stream means that the lines are in objects.
  if (!file_) {
    for (const auto& o : objects) {
      const int type = int(o->GetValueCount() > 1 ? o->values[1] : 0);
      const int flag = int(o->GetValueCount() > 2 ? o->values[2] : 0);
      if (!Shown(type, flag) || o->vertices.empty()) continue;
      int width = 0;
      platform::COLORREF line = 0, brush = 0;
      const bool styled = pen(type, width, line, brush);
      const int n = int(o->vertices.size());
      bool any = false;
      // Runs: from one point before the first point inside the region to
      // the first point outside it.
      int i = 0;
      // With ten points of which 3 to 5 lie inside, i stops at 3, first is 2 and j runs on to 6,
      // so points 2 to 6 are drawn and the search resumes at 7. The outside neighbours carry the
      // line to the edge of the view.
      while (i < n) {
        while (i < n && !p->InRegion(o->vertices[std::size_t(i)].x, o->vertices[std::size_t(i)].y))
          ++i;
        if (i >= n) break;
        const int first = std::max(0, i - 1);
        int j = i;
        while (j + 1 < n &&
               p->InRegion(o->vertices[std::size_t(j)].x, o->vertices[std::size_t(j)].y))
          ++j;
        poly.Clear();
        for (int k = first; k <= j; ++k)
          poly.AppendPoint(place(o->vertices[std::size_t(k)].x, o->vertices[std::size_t(k)].y));
        // A closed line wholly in the view is closed as the streamed one is;
        // below three points it stays a line.
        const bool whole = first == 0 && j == n - 1;
        if (flag != 0 && whole) poly.Close();
        // Filling needs a closed, styled line wholly in the run, the fill option on, and at least
        // four points, a triangle with its first point repeated.
        if (flag <= 0 || fill <= 0 || !styled || !whole || poly.GetPointCount() < 4)
          poly.Draw(dc, platform::PS_SOLID, width, line, true, false);
        else
          poly.DrawFilled(dc, platform::PS_SOLID, width, line, brush, true);
        any = true;
        i = j + 1;
      }
      // A line cut into several runs counts once.
      drawn += any ? 1 : 0;
    }
    return drawn;
  }
  // Streamed: the blocks read again from the file.
  if (std::fseek(file_, dataStart_, SEEK_SET) != 0) return 0;
  std::string text;
  int type = 0, n = 0, flag = 0;
  while (GmapLineRead(file_, text) && ParseBlock(text.c_str(), type, n, flag, nullptr)) {
    double x = 0, y = 0;
    if (!GmapLineRead(file_, text) || !GmapLinePoint(text, x, y)) break;
    const bool shown = Shown(type, flag);
    poly.Clear();
    bool whole = true;
    platform::POINT firstPoint{0, 0};
    for (int i = 0; i < n; ++i) {
      if (!GmapLineRead(file_, text)) {
        whole = false;
        break;
      }
      // The points of a hidden line are read but not parsed, since the file can be walked only
      // block by block.
      if (!shown) continue;
      if (!GmapLinePoint(text, x, y)) {
        whole = false;
        break;
      }
      // Points outside the region are left out altogether, so their neighbours inside are joined
      // directly, unlike the runs above; points past the limit are dropped too, yet still read.
      if (poly.GetPointCount() >= kMaxStreamPoints || !p->InRegion(x, y)) continue;
      poly.AppendPoint(place(x, y));
    }
    if (!whole) break;
    if (!shown || poly.GetPointCount() == 0) continue;
    int width = 0;
    platform::COLORREF line = 0, brush = 0;
    const bool styled = pen(type, width, line, brush);
    if (flag != 0) {
      // Closing repeats the first point kept, which need not be the first point in the file.
      poly.GetPoint(0, &firstPoint);
      poly.AppendPoint(firstPoint);
    }
    if (flag <= 0 || fill <= 0 || poly.GetPointCount() < 4 || !styled)
      poly.Draw(dc, platform::PS_SOLID, width, line, true, false);
    else
      poly.DrawFilled(dc, platform::PS_SOLID, width, line, brush, true);
    ++drawn;
  }
  return drawn;
}
