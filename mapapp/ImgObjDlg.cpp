/*
 * Reads a DLG text file of areas, lines and their points, converts the points to degrees, and
 * paints filled areas and lines through a map projection. The header gives corners, counts and the
 * file-to-ground transformation, and the body is read on the first draw that meets the region.
 * Both steps first try a binary copy beside the text, and a body read from text tries to write
 * that copy. Areas hold ranges of a shared reference list, references name lines by number, and
 * lines hold ranges of a shared point list. Numbers start at 1, so slot 0 of the area and line
 * tables stays spare. The section offsets also record progress: 0 is not read, 1 is taken from the
 * binary copy, and 2 or more is a position in the text.
 */
#include "mapapp/ImgObjDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {

// Files larger than this are no line graph this program can show.
constexpr long long kImgObjDlgMaxFile = 1LL << 28;

// Reads the whole file in one go. A failed seek, a size above the limit or a short read gives
// false, and `out` may then hold partial data; an empty file is a success.
bool ImgObjDlgReadAll(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kImgObjDlgMaxFile && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(std::size_t(size));
    ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

// 10 to a power read from a file, kept finite.
double ImgObjDlgPow10(double e) {
  if (!std::isfinite(e)) return 1;
  return std::pow(10.0, std::clamp(e, -300.0, 300.0));
}

// The text of a DLG file read as the records of the C stream readers: lines
// of at most 254 characters (a 255-character buffer), and numbers scanned
// across line ends.
class ImgObjDlgText {
public:
  // Keeps a reference to the string, so the string must outlive the reader; callers give a
  // substring a name or use it within one call.
  explicit ImgObjDlgText(const std::string& s, std::size_t at = 0) : s_(s), pos_(at) {}
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return pos_ < s_.size() ? s_.size() - pos_ : 0; }
  bool AtEnd() const { return pos_ >= s_.size(); }
  // One record; false at the end of the file.
  bool Line(std::string& out) {
    out.clear();
    if (AtEnd()) return false;
    // A longer line comes out in pieces: 300 characters give records of 254 and 46. A line of
    // exactly 254 leaves its line end unread, so the next call returns an empty record.
    while (pos_ < s_.size() && out.size() < 254) {
      const char c = s_[pos_++];
      if (c == '\n') break;
      out.push_back(c);
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
  }
  // Passes over the rest of the current line.
  void SkipLine() {
    while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    if (pos_ < s_.size()) ++pos_;
  }
  void SkipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Leading blanks and line ends are consumed even when the text does not match; the text itself
  // is consumed on a match alone.
  bool Literal(const char* text) {
    SkipSpace();
    const std::size_t n = std::strlen(text);
    if (s_.compare(pos_, n, text) != 0) return false;
    pos_ += n;
    return true;
  }
  // An integer of at most `width` characters (0: any) after blanks.
  bool Int(int& v, int width = 0) {
    SkipSpace();
    if (AtEnd()) return false;
    char buf[32];
    // The width splits numbers that touch: "12345678901" read with widths 5 and 6 gives 12345 and
    // 678901. Blanks passed before the number do not count towards it.
    std::size_t n = std::min<std::size_t>(Left(), width > 0 ? std::size_t(width) : 24);
    std::memcpy(buf, s_.data() + pos_, n);
    buf[n] = 0;
    char* end = nullptr;
    const long long x = std::strtoll(buf, &end, 10);
    if (end == buf) return false;
    pos_ += std::size_t(end - buf);
    // strtoll works in 64 bits here, so a number too large for int is held at the int limit
    // instead of wrapping.
    v = int(
        std::clamp<long long>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
  }
  // Scans a copy of at most 63 characters, which gives strtod a terminated buffer. When no number
  // is found the position stays after the blanks and v may have become 0.
  bool Double(double& v) {
    SkipSpace();
    if (AtEnd()) return false;
    char buf[64];
    const std::size_t n = std::min<std::size_t>(Left(), 63);
    std::memcpy(buf, s_.data() + pos_, n);
    buf[n] = 0;
    char* end = nullptr;
    v = std::strtod(buf, &end);
    if (end == buf) return false;
    pos_ += std::size_t(end - buf);
    return true;
  }
  // A number written as mantissa "D" exponent (the exponent may be absent).
  bool DValue(double& mantissa, double& exponent) {
    exponent = 0;
    if (!Double(mantissa)) return false;
    // strtod stops at the "D", so "0.15D-2" gives mantissa 0.15 here and exponent -2 from the
    // second scan. A number written with "E" is already complete in the mantissa and leaves the
    // exponent 0.
    if (pos_ < s_.size() && (s_[pos_] == 'D' || s_[pos_] == 'd')) {
      ++pos_;
      if (!Double(exponent)) exponent = 0;
    }
    return true;
  }

private:
  const std::string& s_;
  std::size_t pos_;
};

// The same reading of one line (the header's fixed records).
int ImgObjDlgDValues(const std::string& line, int count, double* mantissa, double* exponent) {
  // Returns how many values were read, so the caller can tell a missing value from a zero.
  ImgObjDlgText t(line);
  int n = 0;
  while (n < count && t.DValue(mantissa[n], exponent[n])) ++n;
  return n;
}

template <class T>
void ImgObjDlgPut(std::string& out, const T& v) {
  // Writes the bytes as they lie in memory, so the binary copy has the byte order of the machine
  // that wrote it.
  const char* p = reinterpret_cast<const char*>(&v);
  out.append(p, sizeof v);
}

template <class T>
bool ImgObjDlgTake(const std::string& in, std::size_t& at, T& v) {
  // The size is tested first because the subtraction is unsigned and would wrap for a string
  // shorter than the value.
  if (in.size() < sizeof v || at > in.size() - sizeof v) return false;
  std::memcpy(&v, in.data() + at, sizeof v);
  at += sizeof v;
  return true;
}

// A binary copy older than its DLG file no longer shows it.
bool ImgObjDlgStale(const std::string& dlg, const std::string& dlb) {
  std::error_code a, b;
  const auto source = std::filesystem::last_write_time(dlg, a);
  const auto copy = std::filesystem::last_write_time(dlb, b);
  // Equal times count as current, and a time that cannot be read does not make the copy stale, so
  // a binary copy without its DLG file is still used.
  return !a && !b && source > copy;
}

constexpr char kImgObjDlgMagic[8] = {'L', 'B', 'D', 'G', '-', '1', '0', 0};
// Eight bytes of magic, four corners of four doubles (128), four 16-bit codes (8) and four 32-bit
// counts (16): 160 bytes before the points.
constexpr std::size_t kImgObjDlgDlbHead = 8 + 128 + 8 + 16;

}  // namespace

QZ_ImgObjDlg::QZ_ImgObjDlg(double west, double north, double east, double south)
    : QZ_ImgObj(west, north, east, south) {}

QZ_ImgObjDlg::~QZ_ImgObjDlg() = default;

// Exchanges the last three characters, so "map.dlg" gives "map.DLB"; the dot is not looked for.
// Callers must have a source path.
std::string QZ_ImgObjDlg::DlbPath() const {
  const std::string& p = sourcePath[0];
  if (p.size() < 3) return p + "DLB";
  return p.substr(0, p.size() - 3) + "DLB";
}

int QZ_ImgObjDlg::ProjectionKind() const {
  if (refSystem_ == 1) return 1;
  if (refSystem_ == 2) return 2;
  return 0;
}

// Two opposite corners make the box; DrawDlg tests all four, since the sides of a sheet need not
// follow meridians and parallels.
void QZ_ImgObjDlg::SetBoxFromCorners() {
  west = corners_[kNW].lon;
  north = corners_[kNW].lat;
  east = corners_[kSE].lon;
  south = corners_[kSE].lat;
}

int QZ_ImgObjDlg::ReadDlgHeader() {
  error_.clear();
  if (sourceCount < 1) {
    error_ = "no DLG file";
    return 0;
  }
  // A usable binary copy replaces the text header entirely. ReadDlb changes no member until its
  // checks have passed, so the text reading below starts from an undisturbed object.
  if (ReadDlb(true)) return 1;
  std::string text;
  if (!ImgObjDlgReadAll(sourcePath[0], text)) {
    error_ = "cannot open " + sourcePath[0];
    return 0;
  }
  ImgObjDlgText t(text);
  std::string line;
  // The first three records are passed over unread.
  for (int i = 0; i < 3; ++i) t.Line(line);
  // Record 4: level, reference system, zone, units, resolution.
  int level = 0, system = 0, zone = 0, units = 0;
  t.Line(line);
  {
    ImgObjDlgText r(line);
    if (r.Int(level) && r.Int(system) && r.Int(zone)) r.Int(units);
  }
  // Scales the transformation to the units ToGeographic works in: code 2 turns 1500 into 1.5, code
  // 5 turns 30 into 0.5.
  const double u = units == 2 ? 0.001 : units == 5 ? 1.0 / 60 : 1.0;
  double m[4] = {0, 0, 0, 0}, e[4] = {0, 0, 0, 0};
  // Record 5: the ellipsoid's semi-major axis.
  t.Line(line);
  semiMajor_ = ImgObjDlgDValues(line, 1, m, e) == 1 ? m[0] * ImgObjDlgPow10(e[0]) : 0;
  // Record 6: the projection centre (packed degrees, times 1e-6).
  t.Line(line);
  double centreLon = 0, centreLat = 0;
  {
    const int n = ImgObjDlgDValues(line, 3, m, e);
    // The -6 in the exponent applies the factor 1e-6 before the power is taken: -96.0D6 becomes
    // -96 times 10 to the 0, that is -96.
    if (n >= 2) centreLon = m[1] * ImgObjDlgPow10(e[1] - 6);
    if (n >= 3) centreLat = m[2] * ImgObjDlgPow10(e[2] - 6);
  }
  for (int i = 0; i < 3; ++i) t.Line(line);
  // The file-to-ground transformation.
  for (int i = 0; i < 4; ++i) {
    double mm = 0, ee = 0;
    // The four coefficients are scanned across line ends, so they may stand on one record or
    // several; a missing one becomes 0.
    a_[i] = t.DValue(mm, ee) ? mm * ImgObjDlgPow10(ee) * u : 0;
    if (!std::isfinite(a_[i])) a_[i] = 0;
  }
  // The four control points: latitude, longitude, x, y.
  static const char* const kNames[4] = {"SW", "NW", "NE", "SE"};
  for (auto& c : corners_) c = QZ_DlgCorner();
  for (int i = 0; i < 4; ++i) {
    // A missing name ends the list, and the corners not yet read keep their default values.
    if (!t.Literal(kNames[i])) break;
    double v[4] = {0, 0, 0, 0};
    for (double& x : v)
      if (!t.Double(x)) break;
    for (double& x : v)
      if (!std::isfinite(x)) x = 0;
    corners_[i].lat = v[0], corners_[i].lon = v[1], corners_[i].x = v[2], corners_[i].y = v[3];
  }
  // Files that give longitude first.
  if (corners_[kSE].lat > 90)
    for (auto& c : corners_) std::swap(c.lat, c.lon);
  SetBoxFromCorners();
  // The category record: nine counts from its 21st character on (else from
  // its start); a short rest of the current line is followed by the record.
  std::string rest;
  {
    // The last corner was scanned as numbers, which leaves the position inside its line. What
    // remains of that line is either the category record or a short tail.
    const std::size_t from = t.Pos();
    t.SkipLine();
    rest = text.substr(from, t.Pos() - from);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  }
  if (rest.size() < 20) t.Line(rest);
  int c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto counts = [&](const std::string& from) {
    ImgObjDlgText r(from);
    int n = 0;
    while (n < 9 && r.Int(c[n])) ++n;
    return n;
  };
  // A first try that finds fewer than nine counts may have filled some of them, so they are
  // cleared before the record is read from its start.
  if (rest.size() < 20 || counts(rest.substr(20)) < 9) {
    std::fill(c, c + 9, 0);
    counts(rest);
  }
  // Counts 0, 3 and 6 are not used. Negative counts become 0 so that the loops and table sizes
  // built on them stay valid.
  largestNode_ = std::max(0, c[1]), nodeCount_ = std::max(0, c[2]);
  largestArea_ = std::max(0, c[4]), areaCount_ = std::max(0, c[5]);
  largestLine_ = std::max(0, c[7]), lineCount_ = std::max(0, c[8]);
  // Node records are passed over: two lines each when the third line after
  // the category record begins with "N", else three.
  if (nodeCount_ > 0) {
    std::string third;
    // These three records are part of the nodes passed over. In the two-line form a fourth
    // completes two nodes, then 2 * (count - 2) follow: 5 nodes take 3 + 1 + 6 = 10. In the
    // three-line form 3 + 3 * 4 = 15.
    t.Line(line), t.Line(line), t.Line(third);
    if (!third.empty() && third[0] == 'N') {
      t.Line(line);
      for (long long i = 0; i < 2LL * (nodeCount_ - 2) && !t.AtEnd(); ++i) t.Line(line);
    } else {
      for (long long i = 0; i < 3LL * (nodeCount_ - 1) && !t.AtEnd(); ++i) t.Line(line);
    }
  }
  // Held at 2 or above so that a text position cannot be taken for 0 (not read) or 1 (binary
  // copy).
  areaSection_ = std::max<std::int64_t>(2, std::int64_t(t.Pos()));
  // Marks the body as unread, which makes DrawDlg call ReadDlgBody.
  lineSection_ = 0;
  // The projection of the reference system (11 counts as 2).
  projection_.reset();
  if (system == 11) system = 2;
  level_ = std::int16_t(std::clamp(level, -32768, 32767));
  units_ = std::int16_t(std::clamp(units, -32768, 32767));
  refSystem_ = system;
  zone_ = zone;
  // A centre outside the globe is replaced by 0 before it reaches a projection.
  if (!std::isfinite(centreLon) || std::fabs(centreLon) > 360) centreLon = 0;
  if (!std::isfinite(centreLat) || std::fabs(centreLat) > 90) centreLat = 0;
  if (system == 2) {
    projection_ = std::make_unique<QZ_GeoProj_LambertAEA>(centreLon, centreLat, "WGS 84");
  } else if (system == 1) {
    // A zone outside 1 to 60 takes the zone of the centre.
    const int z = zone >= 1 && zone <= 60 ? zone : -2;
    projection_ = std::make_unique<QZ_GeoProj_UTM>(centreLon, centreLat, z,
                                                   semiMajor_ > 6378000 ? "WGS 84" : "Tokyo");
  }
  if (system == 0) {
    // Without a usable scale one is taken from the corners: x from 0 to 1000 over longitudes -100
    // to -99 gives 0.001 degrees a unit. With no projection set, ToGeographic then returns the
    // transformed values directly as degrees.
    if (!(a_[0] > 0)) {
      const double dx = corners_[kNE].x - corners_[kSW].x;
      a_[0] = dx != 0 ? (corners_[kNE].lon - corners_[kSW].lon) / dx : 0;
      if (!std::isfinite(a_[0])) a_[0] = 0;
      a_[1] = 0;
      a_[2] = corners_[kSW].lon;
      a_[3] = corners_[kSW].lat;
    }
    effectiveUnits_ = 4;
  } else {
    effectiveUnits_ = units_;
  }
  return 1;
}

// The four coefficients form one scale with rotation and a shift: the same a_[0] serves both axes
// and a_[1] enters with opposite signs, so shapes are kept.
void QZ_ImgObjDlg::ToGeographic(double x, double y, double& lon, double& lat) const {
  const double X = a_[0] * x + a_[1] * y + a_[2];
  const double Y = a_[0] * y - a_[1] * x + a_[3];
  if (!projection_) {
    lon = X, lat = Y;
    return;
  }
  // Ground coordinates in km; the projections work in metres from their
  // own origin (UTM: a false easting of 500 m instead of 500 km).
  double mx = X * 1000, my = Y * 1000;
  // An easting of 500 km arrives as 500000 m and becomes 500, the false easting this projection
  // expects.
  if (projection_->Kind() == 1) mx += 500 - 500000;
  double out[2];
  projection_->Inverse(mx, my, out);
  lon = out[0], lat = out[1];
}

int QZ_ImgObjDlg::ReadDlgBody() {
  // The binary body brings its own header values and converted points, so nothing of the text is
  // needed after a success.
  if (ReadDlb(false)) return 1;
  error_.clear();
  std::string text;
  if (sourceCount < 1 || !ImgObjDlgReadAll(sourcePath[0], text)) {
    error_ = "cannot open " + (sourceCount < 1 ? std::string("the DLG file") : sourcePath[0]);
    return 0;
  }
  if (areaSection_ == 0 && !ReadDlgHeader()) return 0;
  // The file may have become shorter since its header was read, so the stored offset is held
  // within the text.
  const std::size_t from =
      std::size_t(std::min<std::int64_t>(areaSection_, std::int64_t(text.size())));
  ImgObjDlgText t(text, from);
  // Every area and line record takes at least two characters.
  if (double(areaCount_) + double(lineCount_) > double(t.Left()) / 2 + 1) {
    error_ = sourcePath[0] + ": the category record gives " + std::to_string(areaCount_) +
             " areas and " + std::to_string(lineCount_) + " lines, more than the file holds";
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  // The records are stored by their own number, from 1, so the tables need more slots than the
  // count.
  areas_.assign(std::size_t(areaCount_) + 4, QZ_DlgArea());
  refs_.clear();
  // The reserve is bounded by what the remaining text could hold, so a wrong count cannot ask for
  // a huge block.
  refs_.reserve(std::min<std::size_t>(std::size_t(areaCount_) * 10, t.Left() / 2 + 1));
  lines_.assign(std::size_t(lineCount_) + 4, QZ_DlgLine());
  points_.clear();
  bool damaged = false;
  std::string line;
  for (int i = 0; i < areaCount_ && !damaged; ++i) {
    bool found = false;
    // Lines that do not begin with "A" are skipped, which passes over leftovers of the preceding
    // record.
    while (t.Line(line))
      if (!line.empty() && line[0] == 'A') {
        found = true;
        break;
      }
    if (!found) break;
    double v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int n = 0;
    {
      const std::string fields = line.substr(1);
      ImgObjDlgText r(fields);
      int k = 0;
      while (n < 9) {
        // Fields 1 and 2 are read as real numbers; an integer scan would stop at their decimal
        // point and shift the fields after them.
        if (n == 1 || n == 2) {
          if (!r.Double(v[n])) break;
        } else {
          if (!r.Int(k)) break;
          v[n] = k;
        }
        ++n;
      }
    }
    int number = 0, references = 0, pairs = 0, islands = 0;
    // Two layouts are told apart by their length. "A 5 1.5 2.5 0 12 0 1 0 2" has nine fields: area
    // 5, 12 references, 1 code pair, 2 islands. "A 5 1.5 2.5 12 1 0 2" has seven and gives the
    // same. With eight fields the island count stays 0.
    if (n >= 8) {
      number = int(v[0]), references = int(v[4]), pairs = int(v[6]), islands = int(v[8]);
    } else {
      number = int(v[0]), references = int(v[3]), pairs = int(v[4]), islands = int(v[6]);
    }
    // The limit 32767 is the largest value the 16-bit members hold. The second test refuses counts
    // the remaining text cannot supply, at about two characters a number.
    if (references < 0 || references > 32767 || islands < 0 || islands > 32767 || pairs < 0 ||
        double(references) + 2.0 * pairs > double(t.Left()) / 2 + 1) {
      damaged = true;
      break;
    }
    // A number outside the table falls back to the record's place in the file; a repeated number
    // overwrites the earlier entry.
    const int at = number >= 1 && number <= areaCount_ ? number : i + 1;
    QZ_DlgArea& a = areas_[std::size_t(at)];
    a.first = std::int32_t(refs_.size());
    a.islands = std::int16_t(islands);
    // An area without code pairs keeps -1, and DrawAreaAt does not paint it.
    a.code = -1;
    int got = 0;
    for (; got < references; ++got) {
      int ref = 0;
      if (!t.Int(ref)) break;
      refs_.push_back(ref);
    }
    // A list cut short keeps the references already read, so first and count still describe a
    // valid range of refs_.
    a.count = std::int16_t(got);
    if (got < references) {
      damaged = true;
      break;
    }
    // The number scan stops right after the last reference, so the rest of that line must be
    // passed. With no references the position is already at the start of a line.
    if (references > 0) t.SkipLine();
    if (pairs > 0) {
      int major = 0, minor = 0;
      for (int p = 0; p < pairs; ++p) {
        if (!t.Int(major) || !t.Int(minor)) {
          damaged = true;
          break;
        }
        // The last pair decides: pairs "1 2" and "3 4" leave code 3. The second number of a pair
        // is read but not kept.
        a.code = major;
      }
      t.SkipLine();
    }
  }
  lineSection_ = std::max<std::int64_t>(2, std::int64_t(t.Pos()));
  points_.reserve(std::min<std::size_t>(std::size_t(lineCount_) * 50, t.Left() / 3 + 1));
  for (int i = 0; i < lineCount_ && !damaged; ++i) {
    int number = 0, startNode = 0, endNode = 0, left = 0, right = 0, count = 0, codes = 0;
    // A record that does not begin with "L" ends the reading without being reported as damage; the
    // remaining slots keep their defaults.
    if (!t.Literal("L")) break;
    if (!t.Int(number, 5) || !t.Int(startNode, 6) || !t.Int(endNode, 6) || !t.Int(left, 6) ||
        !t.Int(right, 6) || !t.Int(count) || !t.Int(codes)) {
      damaged = true;
      break;
    }
    t.SkipLine();
    // A point takes at least about three characters, so a count beyond the remaining text is
    // refused before its points are read.
    if (count < 0 || count > 32767 || codes < 0 || double(count) * 3 > double(t.Left()) + 3) {
      damaged = true;
      break;
    }
    const int at = number >= 1 && number <= lineCount_ ? number : i + 1;
    QZ_DlgLine& l = lines_[std::size_t(at)];
    l.first = std::int32_t(points_.size());
    l.left = std::int16_t(std::clamp(left, -32768, 32767));
    l.right = std::int16_t(std::clamp(right, -32768, 32767));
    l.code = 0;
    int got = 0;
    for (; got < count; ++got) {
      double x = 0, y = 0;
      if (!t.Double(x) || !t.Double(y)) break;
      QZ_DlgPoint p;
      // Points are stored in degrees from here on, which is why the binary copy needs neither
      // transformation nor projection.
      ToGeographic(x, y, p.lon, p.lat);
      points_.push_back(p);
    }
    l.count = std::int16_t(got);
    if (got < count) {
      damaged = true;
      break;
    }
    if (count > 0) t.SkipLine();
    if (codes > 0) {
      int code = 0;
      // The first code of a line is kept, unlike an area, where the last pair counts; further
      // codes are passed over with the line.
      if (t.Int(code)) l.code = std::int16_t(std::clamp(code, -32768, 32767));
      t.SkipLine();
    }
  }
  // These totals are what WriteDlb puts in its head, so they must be set before it is called.
  refCount_ = int(refs_.size());
  pointCount_ = int(points_.size());
  if (damaged) {
    error_ = sourcePath[0] + ": a damaged area or line record; the records before it are kept";
    platform::LogText(platform::LogLevel::Warning, error_);
  }
  const std::string dlb = DlbPath();
  // WriteDlb gives 0 when it keeps an existing copy or cannot write, so the message appears just
  // for a new file. The result of the reading does not depend on it.
  if (WriteDlb(dlb)) platform::MessageBox::Show("Created binary formated file:\n" + dlb);
  return 1;
}

// Returns 1 for a newly written copy and 0 otherwise. The order and width of the values must match
// ReadDlb exactly, since the file carries no field names.
int QZ_ImgObjDlg::WriteDlb(const std::string& path) const {
  // An existing copy stays unless its DLG file changed after it.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    if (sourceCount < 1 || !ImgObjDlgStale(sourcePath[0], path)) return 0;
  }
  std::string out;
  out.reserve(kImgObjDlgDlbHead + (std::size_t(pointCount_) + 2) * 16 + std::size_t(refCount_) * 4 +
              8 + (std::size_t(lineCount_) + 2) * 24);
  out.append(kImgObjDlgMagic, 8);
  for (const QZ_DlgCorner& c : corners_) {
    ImgObjDlgPut(out, c.lon);
    ImgObjDlgPut(out, c.lat);
    ImgObjDlgPut(out, c.x);
    ImgObjDlgPut(out, c.y);
  }
  for (std::int16_t v : {level_, units_, effectiveUnits_, reserved_}) ImgObjDlgPut(out, v);
  for (std::int32_t v : {std::int32_t(pointCount_), std::int32_t(refCount_),
                         std::int32_t(lineCount_), std::int32_t(areaCount_)})
    ImgObjDlgPut(out, v);
  // Two extra records follow the points, and likewise the other tables; slots beyond a table's end
  // are written as defaults or 0. ReadDlb counts these extras in its size test.
  for (int i = 0; i < pointCount_ + 2; ++i) {
    const QZ_DlgPoint p = i < int(points_.size()) ? points_[std::size_t(i)] : QZ_DlgPoint();
    ImgObjDlgPut(out, p.lon);
    ImgObjDlgPut(out, p.lat);
  }
  for (int i = 0; i < refCount_ + 2; ++i)
    ImgObjDlgPut(out, i < int(refs_.size()) ? refs_[std::size_t(i)] : std::int32_t(0));
  for (int i = 0; i < lineCount_ + 2; ++i) {
    const QZ_DlgLine l = i < int(lines_.size()) ? lines_[std::size_t(i)] : QZ_DlgLine();
    ImgObjDlgPut(out, l.first);
    ImgObjDlgPut(out, l.count);
    ImgObjDlgPut(out, l.code);
    ImgObjDlgPut(out, l.left);
    ImgObjDlgPut(out, l.right);
  }
  for (int i = 0; i < areaCount_ + 2; ++i) {
    const QZ_DlgArea a = i < int(areas_.size()) ? areas_[std::size_t(i)] : QZ_DlgArea();
    ImgObjDlgPut(out, a.first);
    ImgObjDlgPut(out, a.count);
    ImgObjDlgPut(out, a.islands);
    ImgObjDlgPut(out, a.code);
  }
  // The file is built in memory and committed at the end; a failed open, write or commit gives 0.
  platform::AtomicFile f(path, "wb");
  if (!f.IsOpen() || !f.Write(out) || !f.Commit()) return 0;
  return 1;
}

// With headerOnly it stops after the corners, codes and counts. The size test covers the tables in
// both cases, so a truncated copy is refused already when the header is read.
int QZ_ImgObjDlg::ReadDlb(bool headerOnly) {
  if (sourceCount < 1) return 0;
  std::string in;
  if (!ImgObjDlgReadAll(DlbPath(), in)) return 0;
  if (ImgObjDlgStale(sourcePath[0], DlbPath())) {
    platform::LogText(platform::LogLevel::Info,
                      DlbPath() + " is older than its DLG file; the text is read");
    return 0;
  }
  std::size_t at = 0;
  if (in.size() < kImgObjDlgDlbHead || std::memcmp(in.data(), kImgObjDlgMagic, 8) != 0) {
    platform::LogText(platform::LogLevel::Warning,
                      DlbPath() + ": not a binary DLG copy (no \"LBDG-10\"); the text is read");
    return 0;
  }
  at = 8;
  // The values go into locals first: a copy refused by the size test then leaves the members
  // alone.
  QZ_DlgCorner corners[4];
  for (QZ_DlgCorner& c : corners) {
    ImgObjDlgTake(in, at, c.lon);
    ImgObjDlgTake(in, at, c.lat);
    ImgObjDlgTake(in, at, c.x);
    ImgObjDlgTake(in, at, c.y);
  }
  std::int16_t codes[4];
  for (std::int16_t& c : codes) ImgObjDlgTake(in, at, c);
  std::int32_t n[4];
  for (std::int32_t& c : n) ImgObjDlgTake(in, at, c);
  const std::int32_t points = n[0], refs = n[1], lines = n[2], areas = n[3];
  // The counts must give exactly the file's size.
  const bool sane = points >= 0 && refs >= 0 && lines >= 0 && areas >= 0 &&
                    refs <= std::numeric_limits<std::int32_t>::max() - 2 &&
                    kImgObjDlgDlbHead + (std::uint64_t(points) + 2) * 16 + std::uint64_t(refs) * 4 +
                            8 + (std::uint64_t(lines) + 2) * 12 + (std::uint64_t(areas) + 2) * 12 ==
                        in.size();
  if (!sane) {
    platform::LogText(platform::LogLevel::Warning,
                      DlbPath() + ": its counts do not agree with its size; the text is read");
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    corners_[i] = corners[i];
    for (double* v : {&corners_[i].lon, &corners_[i].lat, &corners_[i].x, &corners_[i].y})
      if (!std::isfinite(*v)) *v = 0;
  }
  level_ = codes[0], units_ = codes[1], effectiveUnits_ = codes[2], reserved_ = codes[3];
  pointCount_ = points, refCount_ = refs, lineCount_ = lines, areaCount_ = areas;
  SetBoxFromCorners();
  // The points hold degrees already: no projection, no transformation.
  projection_.reset();
  if (headerOnly) {
    // Marks the header as read from the binary copy; lineSection_ is left alone, so the body is
    // still loaded on demand.
    areaSection_ = 1;
    return 1;
  }
  points_.resize(std::size_t(points) + 2);
  for (QZ_DlgPoint& p : points_) {
    ImgObjDlgTake(in, at, p.lon);
    ImgObjDlgTake(in, at, p.lat);
  }
  refs_.resize(std::size_t(refs) + 2);
  for (std::int32_t& r : refs_) ImgObjDlgTake(in, at, r);
  // The two extra slots stay in the line and area tables, because entries are numbered from 1 and
  // the last one lies at index count.
  lines_.resize(std::size_t(lines) + 2);
  for (QZ_DlgLine& l : lines_) {
    ImgObjDlgTake(in, at, l.first);
    ImgObjDlgTake(in, at, l.count);
    ImgObjDlgTake(in, at, l.code);
    ImgObjDlgTake(in, at, l.left);
    ImgObjDlgTake(in, at, l.right);
  }
  areas_.resize(std::size_t(areas) + 2);
  for (QZ_DlgArea& a : areas_) {
    ImgObjDlgTake(in, at, a.first);
    ImgObjDlgTake(in, at, a.count);
    ImgObjDlgTake(in, at, a.islands);
    ImgObjDlgTake(in, at, a.code);
  }
  // The extra records of the points and references had to be read to reach the next table; they
  // are dropped here because these lists are indexed from 0.
  points_.resize(std::size_t(points));
  refs_.resize(std::size_t(refs));
  areaSection_ = 1;
  lineSection_ = 1;
  return 1;
}

int QZ_ImgObjDlg::Draw(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
                       const QZ_ImgDisplay* display, const QZ_GeoPal* palette) {
  // Without display settings both areas (2) and lines (1) are drawn.
  return DrawDlg(dc, x0, y0, proj, scale, palette, display ? display->dlgFlag : 3);
}

void QZ_ImgObjDlg::AreaScreenPoint(const QZ_GeoProj& proj, const QZ_DlgPoint& p,
                                   const float* region, int x0, int y0, float scale,
                                   platform::POINT& out, bool& inside) const {
  // A coordinate that is not finite takes the west or south edge, so it cannot spread through the
  // projection.
  double lon = std::isfinite(p.lon) ? p.lon : region[QZ_GeoProj::kWest];
  double lat = std::isfinite(p.lat) ? p.lat : region[QZ_GeoProj::kSouth];
  inside = proj.InRegion(lon, lat) != 0;
  // Outside points are moved to the region's edge instead of dropped, which keeps a ring closed
  // along the border: with a west edge at -100, longitude -105 is drawn at -100. `inside` still
  // reports where the point was.
  if (!inside) {
    lon = std::clamp(lon, double(region[QZ_GeoProj::kWest]), double(region[QZ_GeoProj::kEast]));
    lat = std::clamp(lat, double(region[QZ_GeoProj::kSouth]), double(region[QZ_GeoProj::kNorth]));
  }
  double m[2];
  proj.ToMapXYOffset(lon, lat, m);
  // Converting a double beyond the range of int is undefined, so the value is limited first.
  auto screen = [](double v) { return int(std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0.0); };
  out.x = screen(x0 + double(scale) * m[0]);
  out.y = screen(y0 + double(scale) * m[1]);
}

// Areas are painted before lines, so the lines stay visible on top. Returns the number of areas
// filled and lines drawn.
int QZ_ImgObjDlg::DrawDlg(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
                          const QZ_GeoPal* palette, int flags) {
  islandMessages = 0, pointMessages = 0;
  if ((flags & 3) == 0) return 0;
  if (areaSection_ == 0 && !ReadDlgHeader()) return 0;
  const float* region = proj.GetRegionF();
  const double rw = region[QZ_GeoProj::kWest], re = region[QZ_GeoProj::kEast];
  const double rs = region[QZ_GeoProj::kSouth], rn = region[QZ_GeoProj::kNorth];
  // A sheet is skipped when both corners of one side lie beyond the opposite edge of the region;
  // this happens before the body is loaded.
  if ((re < corners_[kSW].lon && re < corners_[kNW].lon) ||
      (rw > corners_[kNE].lon && rw > corners_[kSE].lon) ||
      (rs > corners_[kNW].lat && rs > corners_[kNE].lat) ||
      (rn < corners_[kSW].lat && rn < corners_[kSE].lat))
    return 0;
  if (lineSection_ == 0) {
    // Remembers a failed load, so that later draws do not read the file and report the problem
    // again.
    if (bodyFailed_) return 0;
    if (!ReadDlgBody()) {
      bodyFailed_ = true;
      return 0;
    }
  }
  if (lines_.empty() || points_.empty()) return 0;
  // One buffer serves the areas and then the lines; the area code rewrites it from the start for
  // each polygon.
  std::vector<platform::POINT> buffer(kBufferPoints);
  int drawn = 0;
  if (flags & 2) {
    // With a null pen the fills have no outline of their own.
    platform::PenSelect pen(dc, platform::Pen::Null());
    for (int a = 1; a <= areaCount_; ++a)
      drawn += DrawArea(dc, a, buffer, x0, y0, proj, scale, palette);
  }
  if ((flags & 1) && palette) {
    for (int i = 1; i <= lineCount_ && i < int(lines_.size()); ++i) {
      const QZ_DlgLine& l = lines_[std::size_t(i)];
      // Line codes share the palette with area codes but start at 1000: code 5 looks up entry
      // number 1005, and codes from 24 on are not drawn.
      const int number = l.code + 1000;
      if (number >= 1024) continue;
      const int entry = palette->EntryOfNumber(number);
      if (entry < 0 || palette->GetEntryMark(entry) == 0) continue;
      if (l.first < 0 || l.count <= 0 || std::size_t(l.first) >= points_.size()) continue;
      const int n = int(std::min<std::size_t>(
          {std::size_t(l.count), std::size_t(kLinePoints), points_.size() - std::size_t(l.first)}));
      int outside = 0;
      for (int k = 0; k < n; ++k) {
        bool inside = false;
        AreaScreenPoint(proj, points_[std::size_t(l.first + k)], region, x0, y0, scale,
                        buffer[std::size_t(k)], inside);
        if (!inside) ++outside;
      }
      // With every point outside, the edge clamping would leave a false stroke along the border.
      if (outside == n) continue;
      platform::PenSelect pen(dc,
                              platform::Pen(platform::PS_SOLID, 1, palette->GetEntryCode(entry)));
      dc.Polyline(buffer.data(), n);
      ++drawn;
    }
  }
  return drawn;
}

int QZ_ImgObjDlg::DrawArea(platform::DC& dc, int area, std::vector<platform::POINT>& points, int x0,
                           int y0, const QZ_GeoProj& proj, float scale, const QZ_GeoPal* palette) {
  // Damaged island lists could visit areas without end: every area is
  // filled at most a few times per call.
  fillBudget_ = 4 * areaCount_ + 16;
  return DrawAreaAt(dc, area, points, x0, y0, proj, scale, palette, 0);
}

int QZ_ImgObjDlg::DrawAreaAt(platform::DC& dc, int area, std::vector<platform::POINT>& points,
                             int x0, int y0, const QZ_GeoProj& proj, float scale,
                             const QZ_GeoPal* palette, int depth) {
  if (area < 1 || area > areaCount_ || std::size_t(area) >= areas_.size()) return 0;
  // Island lists that lead back into themselves come only from damaged
  // files: the nesting is bounded.
  if (depth > 32 || fillBudget_ <= 0) return 0;
  --fillBudget_;
  const QZ_DlgArea& a = areas_[std::size_t(area)];
  // Turning back here also leaves out the islands of an area that has no paintable code.
  if (a.code < 0 || a.code > 255) return 0;
  if (points.size() < std::size_t(kBufferPoints)) points.resize(kBufferPoints);
  // The range comes from a file, so start and length are cut to the reference list before a
  // pointer into it is formed.
  const std::size_t first = std::size_t(std::max(0, a.first));
  if (first > refs_.size()) return 0;
  const std::size_t count = std::min(std::size_t(std::max<int>(0, a.count)), refs_.size() - first);
  const std::int32_t* ref = refs_.data() + first;
  // The islands: the entries after each 0.
  std::vector<std::size_t> islands;
  if (a.islands != 0)
    for (std::size_t k = 0; k < count; ++k) {
      if (ref[k] != 0) continue;
      if (int(islands.size()) + 1 >= kMaxIslands) {
        platform::MessageBox::Show("Drawing DLG: Too many islands.");
        ++islandMessages;
        break;
      }
      // The references 3, -4, 0, 7, 0, 9 give island starts 3 and 5, and the rings cover entries 0
      // to 1, 3 and 5.
      islands.push_back(k + 1);
    }
  // The rings: the outer boundary, then each island's lines; the islands
  // are cut out of the fill (even-odd) and their own areas drawn after.
  const int islandCount = std::min<int>(int(islands.size()), a.islands);
  std::vector<std::pair<std::size_t, std::size_t>> rings;
  rings.reserve(std::size_t(islandCount) + 1);
  {
    std::size_t e = 0;
    while (e < count && ref[e] != 0) ++e;
    rings.emplace_back(0, e);
    for (int s = 0; s < islandCount; ++s) {
      const std::size_t b = islands[std::size_t(s)];
      e = b;
      while (e < count && ref[e] != 0) ++e;
      rings.emplace_back(b, e);
    }
  }
  const float* region = proj.GetRegionF();
  int step = 1, n = 0, outside = 0;
  auto lineOf = [&](std::int32_t number, std::size_t& from, std::size_t& len) {
    // The sign gives the direction of travel and the rest is the line number; the absolute value
    // is taken in 64 bits because the smallest 32-bit integer has no positive counterpart.
    const long long id = std::llabs(static_cast<long long>(number));
    if (id < 1 || id > lineCount_ || std::size_t(id) >= lines_.size()) return false;
    const QZ_DlgLine& l = lines_[std::size_t(id)];
    if (l.first < 0 || l.count <= 0 || std::size_t(l.first) >= points_.size()) return false;
    from = std::size_t(l.first);
    len = std::min(std::size_t(l.count), points_.size() - from);
    return true;
  };
  // This member is shared with the nested calls, which overwrite it together with the point
  // buffer. The fill of this area must therefore be finished before the descent into its islands.
  std::vector<int>& ringCounts = ringCounts_;
  bool rebuilt = true;
  while (rebuilt) {
    rebuilt = false;
    n = 0, outside = 0;
    ringCounts.clear();
    for (const auto& [rb, re] : rings) {
      const int ringStart = n;
      for (std::size_t k = rb; k < re && !rebuilt; ++k) {
        std::size_t from = 0, len = 0;
        if (!lineOf(ref[k], from, len)) continue;
        // The sum is rounded up: 5 points at step 2 count as 3. When the limit would be passed the
        // step grows and all rings are built again, so the whole outline is thinned evenly.
        if (n + int((len + std::size_t(step) - 1) / std::size_t(step)) > kPolygonPoints) {
          if (step == 1 || pointMessages == 0) {
            platform::MessageBox::Show("Drawing DLG: Too many Polyline points.");
            ++pointMessages;
          }
          ++step;
          rebuilt = true;
          break;
        }
        for (std::size_t j = 0; j < len; j += std::size_t(step)) {
          // A negative reference walks the line backwards so that consecutive lines join: 5 points
          // from index 10 at step 2 give 10, 12, 14 forward and 14, 12, 10 backward.
          const std::size_t at = ref[k] > 0 ? from + j : from + len - 1 - j;
          bool inside = false;
          AreaScreenPoint(proj, points_[at], region, x0, y0, scale, points[std::size_t(n)], inside);
          if (!inside) ++outside;
          ++n;
        }
      }
      if (rebuilt) break;
      // An island of fewer than three points cuts nothing.
      if (n - ringStart < 3 && !ringCounts.empty()) n = ringStart;
      // The first ring is recorded even when it is empty, so ringCounts[0] remains the outer
      // boundary and a lost outline is not replaced by an island.
      if (n > ringStart || ringCounts.empty()) ringCounts.push_back(n - ringStart);
    }
  }
  int filled = 0;
  const int outer = ringCounts.empty() ? 0 : ringCounts[0];
  // Needs a real outline with some point inside the region; otherwise the clamped points would
  // paint along the border.
  if (outer > 2 && outside < n && palette) {
    const int entry = palette->EntryOfNumber(a.code);
    if (entry >= 0 && palette->GetEntryMark(entry) > 0) {
      platform::BrushSelect brush(dc, palette->GetAreaBrush(entry, dc.IsPrinting()));
      if (ringCounts.size() == 1)
        dc.Polygon(points.data(), outer);
      else
        dc.PolyPolygon(points.data(), ringCounts.data(), int(ringCounts.size()));
      filled = 1;
    }
  }
  // The areas on the far side of each island's lines, in its holes.
  for (int s = 0; s < islandCount; ++s)
    for (std::size_t k = islands[std::size_t(s)]; k < count && ref[k] != 0; ++k) {
      const long long id = std::llabs(static_cast<long long>(ref[k]));
      if (id < 1 || id > lineCount_ || std::size_t(id) >= lines_.size()) continue;
      const QZ_DlgLine& l = lines_[std::size_t(id)];
      // For an island line followed forward the other area is on its left, followed backward on
      // its right. A line with left 7 and right 3, referenced as +12 in area 3, leads to area 7.
      const int far = ref[k] > 0 ? l.left : l.right;
      if (far == area) continue;
      // An island bounded by several lines can reach the same area once per line; these repeated
      // visits also draw on fillBudget_.
      filled += DrawAreaAt(dc, far, points, x0, y0, proj, scale, palette, depth + 1);
    }
  return filled;
}
