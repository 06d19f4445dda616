// Foreign elevation grids: ESRI ASCII and float grids, SRTM tiles, BIL grids,
// the 30-second netCDF global grid, raw global grids and PDS images. Every
// reader checks the counts its header gives against the length of its file
// (and the program's limits) before it allocates.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/Tokens.h"
#include "maplayers/BilHeader.h"
#include "core/TextReader.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {

// Both slash kinds count as separators, so "tiles\N35E138.hgt" gives "N35E138.hgt". ReadHgt relies
// on this because it reads the tile's position from fixed places in the name.
std::string DemReadBaseName(const std::string& p) {
  const std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? p : p.substr(k + 1);
}

// The companion file: the name with its last three characters replaced.
std::string Companion(const std::string& p, const char* ext) {
  // "a/relief.flt" with "hdr" gives "a/relief.hdr". The dot is kept because it lies before the
  // three characters, so this suits three-letter endings. A name shorter than three characters
  // yields the bare ending instead of making the subtraction wrap.
  return p.size() < 3 ? std::string(ext) : p.substr(0, p.size() - 3) + ext;
}

// The bytes are joined as an int and then narrowed, which brings the sign back: big-endian FF FE
// is 65534 as an int and -2 as a 16-bit sample.
std::int16_t Int16(const unsigned char* b, bool bigEndian) {
  return bigEndian ? std::int16_t((b[0] << 8) | b[1]) : std::int16_t(b[0] | (b[1] << 8));
}

float Float32(const unsigned char* b, bool bigEndian) {
  // Building the word by shifts makes the result independent of the host's byte order. The bytes
  // shifted furthest are widened to 32 bits unsigned first, since a byte of 0x80 or more shifted
  // by 24 would overflow an int.
  std::uint32_t u = bigEndian ? (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                    (std::uint32_t(b[2]) << 8) | b[3]
                              : (std::uint32_t(b[3]) << 24) | (std::uint32_t(b[2]) << 16) |
                                    (std::uint32_t(b[1]) << 8) | b[0];
  float f;
  // Copying the bits avoids the aliasing and alignment trouble of reading the word through a float
  // pointer.
  std::memcpy(&f, &u, 4);
  return f;
}

// The range kept as 16-bit whole numbers (each new bound truncated).
struct ShortRange {
  // The bounds start the wrong way round so that ordinary elevations replace them. If nothing is
  // fed, lo stays above hi, and the readers that use this type put that 30000 to -30000 range into
  // the header.
  float lo = 30000, hi = -30000;
  void Feed(float v) {
    // The clamp comes before the cast because converting a float outside the 16-bit range is
    // undefined. NaN fails both comparisons and so leaves the range alone.
    if (v < lo) lo = float(std::int16_t(std::clamp(std::trunc(v), -32768.0f, 32767.0f)));
    if (v > hi) hi = float(std::int16_t(std::clamp(std::trunc(v), -32768.0f, 32767.0f)));
  }
};

// Lines of a small text header (at most 256 KiB, lines of any length).
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  // The file pointer comes from the reader and is not deleted here, so the reader has to live
  // until the last line is read.
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  // The length is tested before anything is read, so a huge file given under a header's name costs
  // no memory.
  if (f->GetLength() > (256u << 10)) {
    error = path + " is too long for a header";
    return false;
  }
  std::string line;
  while (f->ReadString(line)) {
    // The file is open in binary mode, so a line ended by CR LF can keep its carriage return,
    // which would otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

// First blank-separated word of a line and the rest.
bool SplitKey(const std::string& line, std::string& key, std::string& value) {
  std::size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) return false;
  std::size_t b = line.find_first_of(" \t", a);
  // The key is put in upper case so callers can compare it with upper-case literals: "ncols  1201"
  // gives NCOLS and "1201". A blank line returns false, while a key standing alone returns true
  // with an empty value, which ParseDouble then refuses.
  key = UpperAscii(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
  value.clear();
  if (b != std::string::npos) {
    std::size_t c = line.find_first_not_of(" \t", b);
    if (c != std::string::npos) value = line.substr(c);
  }
  return true;
}

// Text after the number is ignored, so a value followed by a unit still parses. Empty text, text
// without a number, infinities and NaN are refused, and out then keeps its old value.
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = platform::StrToDouble(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Counts go through ParseDouble, so "1201.0" is accepted as 1201 and "1201.5" is refused. On
// failure out is left as it was, which for some callers means uninitialised.
bool ParseInt(const std::string& s, long long& out) {
  double v;
  // Beyond +-2^53 a double holds no exact integer, and beyond the range of
  // long long the conversion is undefined: such counts are refused.
  if (!ParseDouble(s, v) || v != std::floor(v) || std::fabs(v) > 9007199254740992.0) return false;
  out = (long long)v;
  return true;
}

constexpr int kMaxCount = 65535;  // 16-bit counts of the grid header

// Each count is tested before the product is formed, so the product is at most 65535 x 65535,
// which fits a long long but not an int. Once this has passed, callers may narrow the counts to
// int.
bool CountsFit(long long cols, long long rows, std::string& error) {
  if (cols < 1 || rows < 1 || cols > kMaxCount || rows > kMaxCount ||
      cols * rows > QZ_Dem::kMaxSamples) {
    error = "grid size " + std::to_string(cols) + " x " + std::to_string(rows) +
            " is empty or beyond the limit";
    return false;
  }
  return true;
}

QZ_LemHeader ForeignHeader(int version, int valueBytes, int cols, int rows) {
  // Box, projected extent, cell size and value range stay as the zero header has them, so each
  // caller has to fill in those it needs.
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = std::int16_t(version);
  h.valueBytes = std::int16_t(valueBytes);
  // Counts above 32767 keep their 16 bits but turn negative in the signed field: 43200 is stored
  // as -22336. To get the count back, the field must be cast to an unsigned 16-bit value first.
  h.nx = std::int16_t(std::uint16_t(cols));
  h.ny = std::int16_t(std::uint16_t(rows));
  h.scale = 1.0f;
  h.frameCount = 1;
  h.bands = 1;
  return h;
}

// A UTM zone named by a .prj companion ("UTM_Zone_54N", "UTM zone 54S",
// "EPSG 32654"); 0 when none. *south for a southern zone.
int ZoneFromPrj(const std::string& text, bool* south) {
  std::smatch m;
  // The hemisphere letter is optional and a zone without one counts as northern. The expression is
  // static so it is compiled once and not again for each grid.
  static const std::regex zoneRe("UTM[ _]*ZONE[ _]*([0-9]{1,2})[ _]*([NS]?)", std::regex::icase);
  if (std::regex_search(text, m, zoneRe)) {
    *south = !m[2].str().empty() && std::toupper(static_cast<unsigned char>(m[2].str()[0])) == 'S';
    // At most two digits are matched, so stoi cannot overflow. A zone outside 1 to 60, such as 75,
    // returns 0 at once without trying the EPSG form, and the caller then falls back to its
    // default placement.
    const int z = std::stoi(m[1].str());
    return z >= 1 && z <= 60 ? z : 0;
  }
  // WGS 84 UTM codes are 326 plus the zone in the north and 327 plus the zone in the south, so
  // 32654 means zone 54 north and 32754 zone 54 south.
  static const std::regex epsgRe("(326|327)([0-9]{2})");
  if (std::regex_search(text, m, epsgRe)) {
    *south = m[1].str() == "327";
    const int z = std::stoi(m[2].str());
    return z >= 1 && z <= 60 ? z : 0;
  }
  return 0;
}

// Places a projected ASCII grid: with a .prj companion naming a UTM zone the
// corners are eastings and northings in metres of that zone; without one
// they are placed as the system always did (metres added to the projected
// position of 135 E, 36 N in zone 53), which users' Japanese grids rely on.
void PlaceProjectedAsc(const std::string& path, double xll, double yll, double cell, long long cols,
                       long long rows, QZ_LemHeader& h) {
  // The projected box is filled in directly from the file's metres; the geographic case in
  // AscHeaderToLem leaves that to SetUtmExtent. It runs from first to last sample, so 101 columns
  // of 50 m span 5000 m.
  h.bounds[0] = float(xll);
  h.bounds[1] = float(yll);
  h.bounds[2] = float(xll + (cols - 1) * cell);
  h.bounds[3] = float(yll + (rows - 1) * cell);
  std::vector<std::string> prj;
  std::string err, text;
  // A missing or unreadable .prj is no error: the text stays empty, err is dropped and the zone
  // becomes 0. Lines are joined with a blank so that a zone name broken across two lines still
  // matches.
  if (ReadTextLines(Companion(path, "prj"), prj, err))
    for (const auto& l : prj) text += l + " ";
  bool south = false;
  const int zone = text.empty() ? 0 : ZoneFromPrj(text, &south);
  double ll[2];
  if (zone > 0) {
    // Zones are six degrees wide and counted from 180 W, so zone 53 has its central meridian at
    // 135 and zone 54 at 141.
    const double cm = zone * 6 - 183;
    QZ_GeoProj_UTM utm(cm, 0.0, zone, "WGS 84");
    // Standard eastings carry 500 km false easting (this projection 500 m)
    // and southern northings 10 000 km false northing.
    const double fe = 500000.0 - 500.0, fn = south ? 10000000.0 : 0.0;
    // Subtracting fe (499500) turns a standard easting of 500000 into 500, which is the central
    // meridian in this projection. For a southern zone a northing of 6000000 becomes -4000000, a
    // distance south of the equator.
    utm.Inverse(xll - fe, yll - fn, ll);
    h.x0 = float(ll[0]);
    h.y0 = float(ll[1]);
    utm.Inverse(xll + (cols - 1) * cell - fe, yll + (rows - 1) * cell - fn, ll);
    h.x1 = float(ll[0]);
    h.y1 = float(ll[1]);
  } else {
    platform::LogText(platform::LogLevel::Warning,
                      path +
                          ": a projected grid without a .prj naming its UTM zone is placed "
                          "from 135 E, 36 N (zone 53)");
    QZ_GeoProj_UTM utm(135.0, 36.0, 53, "WGS 84");
    double c0[2];
    // c0 is the projected position of the fixed origin. The file's metres are added to it before
    // going back to degrees, so a grid with its corner at 0, 0 starts at 135 E, 36 N.
    utm.Forward(135.0, 36.0, c0);
    utm.Inverse(xll + c0[0], yll + c0[1], ll);
    h.x0 = float(ll[0]);
    h.y0 = float(ll[1]);
    utm.Inverse(xll + c0[0] + (cols - 1) * cell, yll + c0[1] + (rows - 1) * cell, ll);
    h.x1 = float(ll[0]);
    h.y1 = float(ll[1]);
  }
  // The cell size is kept in whole metres, so 49.9 becomes 49. Clamping first keeps the narrowing
  // to 16 bits defined for very large cells.
  h.step = std::int16_t(std::clamp(std::trunc(cell), -32768.0, 32767.0));
}

// Filled by ParseAscHeader. After it succeeds, xll and yll are the lower-left corner even if the
// file gave cell centres, but the counts are still unchecked: run CountsFit before narrowing or
// multiplying them.
struct AscHead {
  long long cols = 0, rows = 0;
  double xll = 0, yll = 0, cell = 0, nodata = 0;
  bool hasNodata = false;
  std::size_t dataOffset = 0;  // in the text
};

// The header lines of an ESRI ASCII grid, in any order and case; the data
// begin at the first line that starts with a number.
bool ParseAscHeader(const std::string& text, AscHead& a, std::string& error) {
  std::size_t pos = 0;
  bool haveCols = false, haveRows = false, haveX = false, haveY = false, haveCell = false;
  bool xCentre = false, yCentre = false;
  // Blank lines count towards the sixteen. The bound stops the search in a file that has no line
  // of numbers.
  for (int n = 0; n < 16 && pos < text.size(); ++n) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    // A line of data may be very long when the loop meets it, and its first 512 characters are
    // enough to tell a keyword from a number.
    std::string line = text.substr(pos, std::min<std::size_t>(eol - pos, 512));
    std::string key, value;
    if (!SplitKey(line, key, value)) {
      pos = eol + 1;
      continue;
    }
    const char c0 = key[0];
    // Leaving the loop before pos moves on keeps it at the start of this line, so dataOffset
    // points at the first value.
    if (std::isdigit(static_cast<unsigned char>(c0)) || c0 == '-' || c0 == '+' || c0 == '.') break;
    double v = 0;
    long long iv = 0;
    bool ok = true;
    // In this chain the assignment binds tighter than the comma: the parse result goes to ok and
    // to the flag, then the number is stored. On a failed parse a zero is stored, which does no
    // harm because the !ok test below ends the function.
    if (key == "NCOLS")
      ok = haveCols = ParseInt(value, iv), a.cols = iv;
    else if (key == "NROWS")
      ok = haveRows = ParseInt(value, iv), a.rows = iv;
    else if (key == "XLLCORNER" || key == "XLLCENTER")
      ok = haveX = ParseDouble(value, v), a.xll = v, xCentre = key == "XLLCENTER";
    else if (key == "YLLCORNER" || key == "YLLCENTER")
      ok = haveY = ParseDouble(value, v), a.yll = v, yCentre = key == "YLLCENTER";
    else if (key == "CELLSIZE")
      ok = haveCell = ParseDouble(value, v), a.cell = v;
    else if (key == "NODATA_VALUE")
      ok = a.hasNodata = ParseDouble(value, v), a.nodata = v;
    else {
      // An unknown keyword refuses the whole file, where ReadFlt skips such lines. The quoted text
      // is cut to 40 characters to keep the message short.
      error = "unknown header line \"" + line.substr(0, 40) + "\"";
      return false;
    }
    if (!ok) {
      error = "bad number in header line \"" + line.substr(0, 40) + "\"";
      return false;
    }
    pos = eol + 1;
  }
  // NODATA_VALUE may be absent; the other entries are required, and a cell size of zero or less is
  // refused as well.
  if (!(haveCols && haveRows && haveX && haveY && haveCell) || !(a.cell > 0)) {
    error = "not an ESRI ASCII grid (ncols, nrows, xllcorner, yllcorner, cellsize)";
    return false;
  }
  // The shift waits until all lines are read because CELLSIZE may come after XLLCENTER. A centre
  // at 135.5 with cells of 1 gives a corner at 135.
  if (xCentre) a.xll -= a.cell / 2;
  if (yCentre) a.yll -= a.cell / 2;
  // After a last line without a newline pos is one past the end of the text. Without the limit,
  // the subtraction of dataOffset from the text size in ReadAsc would wrap to a huge number.
  a.dataOffset = std::min(pos, text.size());
  return true;
}

// Reads the whole of a text file (the ASCII grid), at most maxBytes.
bool ReadWholeText(const std::string& path, std::string& text, std::string& error,
                   std::uint64_t maxBytes) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) {
    error = "cannot open the file";
    return false;
  }
  const std::uint64_t n = f->GetLength();
  if (n > maxBytes) {
    error = "the file is longer than the largest grid this program holds";
    return false;
  }
  text.resize(std::size_t(n));
  // An empty file is not a failure here: it gives empty text, which ParseAscHeader then refuses.
  // Anything shorter than the reported length is an error.
  if (n && reader.ReadBlock(text.data(), text.size()) != text.size()) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

// Header of an ASCII grid into h (box, counts, projected box); false on error.
bool AscHeaderToLem(const std::string& path, const AscHead& a, QZ_LemHeader& h) {
  h = ForeignHeader(3, 2, int(a.cols), int(a.rows));
  // No geographic grid is taller than 180 degrees, so a larger height must be in metres. 200 rows
  // of 50 m give 10000 and are placed as projected; 1200 rows of 1/1200 degree give about 1 and
  // are taken as degrees.
  if (a.rows * a.cell > 180) {
    PlaceProjectedAsc(path, a.xll, a.yll, a.cell, a.cols, a.rows, h);
  } else {
    h.x0 = float(a.xll);
    h.y0 = float(a.yll);
    // Here the box covers whole cells from the outer corner, hence cols and not cols - 1: 10
    // columns of 0.5 degree from 135 end at 140.
    h.x1 = float(a.xll + a.cols * a.cell);
    h.y1 = float(a.yll + a.rows * a.cell);
    QZ_Dem::SetUtmExtent(&h);
  }
  return true;
}

// Binary source through the text/URL reader with its length.
struct Source {
  // Open must succeed before anything is read. After that, either take blocks from reader in file
  // order, as ReadHgt and ReadFlt do, or use ReadAt for chosen places. The file pointer comes from
  // reader and is used no longer than it lives.
  QZ_TextReader reader;
  QZ_File* f = nullptr;
  std::int64_t length = 0;
  bool Open(const std::string& p) {
    f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
    if (!f) return false;
    length = std::int64_t(f->GetLength());
    return true;
  }
  bool ReadAt(std::int64_t offset, void* buf, std::size_t n) {
    // The range is tested before seeking, so a request that runs past the end fails as a whole.
    // When ReadAt returns false the contents of buf must not be used.
    if (offset < 0 || offset + std::int64_t(n) > length) return false;
    if (f->Seek(offset, QZ_File::begin) != offset) return false;
    return reader.ReadBlock(buf, n) == n;
  }
};

}  // namespace

namespace {

// The part of a regular geographic grid of nx x ny samples over fw..fe,
// fs..fn that a window asks for: the clipped box, the samples wanted, the
// thinning step, and the grid's header made and allocated. False with the
// reason in why.
struct GridWindow {
  // colsWanted, rowsWanted and firstCol count samples of the file; cols and rows count samples of
  // the thinned grid. There is no first row here because files differ in direction: ReadGlobalGrid
  // counts rows from the south and ReadPdsImage from the north.
  double west, east, south, north;
  long long colsWanted, rowsWanted, cols, rows, firstCol;
  int step;
};

// Callers must make sure beforehand that the file's box is not empty and that nx and ny are
// positive, since both spans are divisors. On success dem has its header and its memory, and the
// caller has just the rows to fill.
bool PlanGridWindow(QZ_Dem& dem, double fw, double fe, double fs, double fn, long long nx,
                    long long ny, const QZ_GeoWindow* window, GridWindow& g, std::string& why) {
  double west = fw, east = fe, south = fs, north = fn;
  if (window) {
    west = std::max<double>(fw, window->west);
    east = std::min<double>(fe, window->east);
    south = std::max<double>(fs, window->south);
    north = std::min<double>(fn, window->north);
  }
  // Clipping turns a window that misses the file into an inverted box: a window of 130 to 140 on a
  // file of 0 to 120 gives west 130 and east 120.
  if (!(east > west) || !(north > south)) {
    why = "the window lies outside the file";
    return false;
  }
  // The share of the file's width, cut to whole samples: 10 degrees out of 360 in a row of 86401
  // samples give 2400.
  const long long colsWanted = (long long)(nx * (east - west) / (fe - fw));
  const long long rowsWanted = (long long)(ny * (north - south) / (fn - fs));
  if (colsWanted < 1 || rowsWanted < 1 || colsWanted > nx || rowsWanted > ny) {
    why = "the window lies outside the file";
    return false;
  }
  const int step = dem.ThinningStep(int(colsWanted), int(rowsWanted));
  // The division drops an incomplete last step, so 2401 samples at step 2 give 1200. The last
  // sample used, (cols - 1) * step, therefore stays below colsWanted, which is the size of the
  // callers' row buffers.
  const long long cols = colsWanted / step, rows = rowsWanted / step;
  // The counts are tested after thinning, so a large file can pass. It also catches a very narrow
  // window: 1 column by many rows at step 5 leaves 0 columns.
  if (!CountsFit(cols, rows, why)) return false;
  QZ_LemHeader h = ForeignHeader(2, 2, int(cols), int(rows));
  h.x0 = float(west);
  h.x1 = float(east);
  h.y0 = float(south);
  h.y1 = float(north);
  // A fixed range, not a measured one; ReadGlobalGrid and ReadPdsImage leave it as it is.
  h.vmin = -14000;
  h.vmax = 10000;
  QZ_Dem::SetUtmExtent(&h);
  // Allocate takes no size, so the header with the counts has to be in place before the call.
  dem.header = h;
  if (!dem.Allocate()) {
    why = "no memory for the grid";
    return false;
  }
  // The upper limit keeps firstCol + colsWanted within nx, so that rounding cannot make a row read
  // run into the next row of the file.
  const long long firstCol =
      std::min<long long>((long long)(nx * (west - fw) / (fe - fw)), nx - colsWanted);
  g = {west, east, south, north, colsWanted, rowsWanted, cols, rows, firstCol, step};
  return true;
}

}  // namespace

// Finds the smallest step that brings the longer side down to maxGridSize. With 2500 samples and a
// limit of 1000, step 2 leaves 1250 and step 3 leaves 833, so the result is 3.
int QZ_Dem::ThinningStep(int colsWanted, int rowsWanted) const {
  const int most = std::max(colsWanted, rowsWanted);
  // A limit of zero or less would keep the loop below from ending properly; with at least 1 it
  // stops at the latest when step reaches the longer side.
  const int limit = std::max(1, maxGridSize);
  int step = 1;
  while (most / step > limit) ++step;
  return step;
}

// Returns -1 when no known ending matches, so the caller can try something else, 0 when the
// matching reader failed, and the reader's own result otherwise. The window reaches the netCDF,
// raw global and PDS readers; the rest take the whole file.
int QZ_Dem::ReadForeign(const std::string& p, const QZ_GeoWindow* window) {
  struct Entry {
    const char* ending;
    int kind;
  };
  static const Entry kTable[] = {{"ASC", 0}, {"FLT", 1}, {"HGT", 2}, {"DEM", 3}, {"NC", 4},
                                 {"TIF", 5}, {"GRD", 6}, {"IMG", 7}, {"BIL", 3}};
  for (const Entry& e : kTable) {
    if (!EndsWithNoCase(p, e.ending)) continue;
    int r = 0;
    switch (e.kind) {
      case 0: r = ReadAsc(p); break;
      case 1: r = ReadFlt(p); break;
      case 2: r = ReadHgt(p); break;
      case 3: r = ReadBilDem(p); break;
      case 4: r = ReadNetCdfGrid(p, window); break;
      case 5: r = ReadGeoTiff(p); break;
      case 6: r = ReadGlobalGrid(p, window); break;
      default: r = ReadPdsImage(p, window); break;
    }
    // A reader can fail after it has set the path, so the object is emptied before returning and
    // does not look half loaded.
    if (!r) {
      Clear();
      if (error_.empty()) error_ = "cannot read the grid";
      platform::LogText(platform::LogLevel::Warning, p + ": " + error_);
    }
    return r;
  }
  return -1;
}

// ---------------------------------------------------------------- ASCII grid

int QZ_Dem::ReadAscHeader(const std::string& p, QZ_LemHeader* header, std::string* error) {
  if (!header) return 0;
  std::string err, text;
  // The header lines are within the first few KiB.
  {
    // The inner block closes this reader before AscHeaderToLem opens the .prj companion with
    // another one.
    QZ_TextReader reader;
    QZ_File* f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
    if (!f) {
      if (error) *error = "cannot open the file";
      return 0;
    }
    text.resize(std::size_t(std::min<std::uint64_t>(f->GetLength(), 8192)));
    // The second resize cuts the text to the bytes really read, so the parser sees no trailing
    // zeros after a short read.
    text.resize(reader.ReadBlock(text.data(), text.size()));
  }
  AscHead a;
  if (!ParseAscHeader(text, a, err) || !CountsFit(a.cols, a.rows, err)) {
    if (error) *error = err;
    return 0;
  }
  QZ_LemHeader h;
  AscHeaderToLem(p, a, h);
  // The values are not read here, so a fixed wide range stands in for the measured one that
  // ReadAsc stores.
  h.vmin = -14000;
  h.vmax = 10000;
  *header = h;
  return 3;
}

int QZ_Dem::ReadAsc(const std::string& p) {
  Clear();
  error_.clear();
  std::string text;
  // The size limit allows 24 characters a sample at the largest grid, which bounds the memory
  // taken by the text.
  if (!ReadWholeText(p, text, error_, std::uint64_t(kMaxSamples) * 24)) return 0;
  path = p;
  AscHead a;
  if (!ParseAscHeader(text, a, error_) || !CountsFit(a.cols, a.rows, error_)) return 0;
  // Every value takes at least one character and one separator.
  if (std::uint64_t(a.cols * a.rows) * 2 - 1 > text.size() - a.dataOffset) {
    // n values need at least n - 1 separators, so a 3 x 2 grid needs 11 characters. CountsFit has
    // passed by now, so the product is at least 1 and the subtraction of 1 cannot wrap.
    error_ = "the file holds fewer values than its header says";
    return 0;
  }
  QZ_LemHeader h;
  AscHeaderToLem(p, a, h);
  header = h;
  if (!Allocate()) {
    error_ = "no memory for the grid";
    return 0;
  }
  // strtof takes its decimal point from the current locale, so this object has to stay alive until
  // the parsing loop is done.
  platform::CNumericScope cLocale;
  const char* s = text.c_str() + a.dataOffset;
  const char* end = text.c_str() + text.size();
  const int cols = int(a.cols), rows = int(a.rows);
  // The marker is narrowed to float because the samples are floats: -9999.9 as a double would not
  // equal the same text read by strtof.
  const float nodata = float(a.nodata);
  ShortRange range;
  bool shortData = false;
  // The file lists the northernmost row first while row 0 of the grid is the southernmost, so the
  // rows are filled from the top index down.
  for (int r = rows - 1; r >= 0 && !shortData; --r) {
    float* row = rowTable_[std::size_t(r)];
    for (int c = 0; c < cols; ++c) {
      char* next = nullptr;
      // strtof skips line ends as well as blanks, so a grid row may be spread over several text
      // lines. The string's closing zero stops it at the end of the text.
      const float v = std::strtof(s, &next);
      if (next == s) {
        shortData = true;
        break;
      }
      s = next;
      if (a.hasNodata && v == nodata) {
        row[c] = kNoData;
      } else {
        row[c] = v;
        range.Feed(v);
      }
    }
    // The rest of the text line.
    while (s < end && *s != '\n') ++s;
    // Stepping past the newline begins the next grid row on a new line, so surplus values at the
    // end of a line do not shift the rows after it.
    if (s < end) ++s;
  }
  if (shortData)
    platform::LogText(platform::LogLevel::Warning,
                      p + ": fewer values than the header says; the rest stays 0");
  header.vmin = range.lo;
  header.vmax = range.hi;
  return 1;
}

// ---------------------------------------------------------------- SRTM tile

int QZ_Dem::ReadHgt(const std::string& p) {
  Clear();
  error_.clear();
  Source src;
  if (!src.Open(p)) {
    error_ = "cannot open the file";
    return 0;
  }
  path = p;
  const std::string n = DemReadBaseName(p);
  if (n.size() < 7 || !std::isdigit(static_cast<unsigned char>(n[1])) ||
      !std::isdigit(static_cast<unsigned char>(n[4]))) {
    error_ = "an SRTM tile is named like N35E138.hgt";
    return 0;
  }
  // atoi stops at the first character that is not a digit: "35E138.hgt" gives 35 and "138.hgt"
  // gives 138. The letters at places 0 and 3 then set the signs, so S12W077 has its south-west
  // corner at -12, -77.
  int lat = std::atoi(n.c_str() + 1), lon = std::atoi(n.c_str() + 4);
  if (n[0] == 'S' || n[0] == 's') lat = -lat;
  if (n[3] == 'W' || n[3] == 'w') lon = -lon;
  // The file has no header, so its length tells the resolution: 1201 x 1201 samples take 2884802
  // bytes and 3601 x 3601 take 25934402, with the threshold between them.
  const int side = src.length >= 3000000 ? 3601 : 1201;
  if (src.length < std::int64_t(side) * side * 2) {
    error_ = "an SRTM tile holds " + std::to_string(side) + " x " + std::to_string(side) +
             " samples; the file is shorter";
    return 0;
  }
  QZ_LemHeader h = ForeignHeader(3, 2, side, side);
  h.x0 = float(lon);
  h.y0 = float(lat);
  h.x1 = h.x0 + 1;
  h.y1 = h.y0 + 1;
  SetUtmExtent(&h);
  header = h;
  if (!Allocate()) {
    error_ = "no memory for the grid";
    return 0;
  }
  std::vector<unsigned char> buf(std::size_t(side) * 2);
  ShortRange range;
  for (int r = side - 1; r >= 0; --r) {
    // Rows follow one another from the north without padding, so plain reading in order is enough.
    // A failed read ends the loop, leaves the remaining rows as allocated and still counts as
    // success.
    if (src.reader.ReadBlock(buf.data(), buf.size()) != buf.size()) break;
    float* row = rowTable_[std::size_t(r)];
    for (int c = 0; c < side; ++c) {
      const float v = Int16(&buf[std::size_t(2 * c)], true);
      row[c] = v;
      // Samples below -29999, such as the -32768 of SRTM voids, are stored unchanged but kept out
      // of the range, which one void would otherwise stretch.
      if (v >= -29999) range.Feed(v);
    }
  }
  header.vmin = range.lo;
  header.vmax = range.hi;
  return 1;
}

// ---------------------------------------------------------------- BIL grid

int QZ_Dem::ReadBilDem(const std::string& p) {
  Clear();
  error_.clear();
  Source src;
  if (!src.Open(p)) {
    error_ = "cannot open the file";
    return 0;
  }
  path = p;
  QZ_BilHeader bh;
  if (!bil_header::Read(Companion(p, "hdr"), bh, &error_)) return 0;
  const bool bigEndian = bh.bigEndian;
  const long long rows = bh.rows, cols = bh.cols, bands = bh.bands, bits = bh.bits;
  const long long totalRowBytes = bh.totalRowBytes, skip = bh.skipBytes;
  const double west = bh.ulx, north = bh.uly, xdim = bh.CellX(), ydim = bh.CellY();
  const double descale = bh.descale;
  const std::string& layout = bh.layout;
  const bool haveRows = bh.haveRows, haveCols = bh.haveCols;
  if (!haveRows || !haveCols) {
    error_ = "the header gives no NROWS and NCOLS";
    return 0;
  }
  // The samples are one band of 16-bit integers; other kinds are refused
  // rather than read as garbage.
  if (bits != 16 || bands != 1 || (layout != "BIL" && layout != "BIP" && layout != "BSQ")) {
    error_ = "only one band of 16-bit samples is read (NBITS " + std::to_string(bits) +
             ", NBANDS " + std::to_string(bands) + ", LAYOUT " + layout + ")";
    return 0;
  }
  if (!CountsFit(cols, rows, error_)) return 0;
  // A row may carry padding after its samples. A row length that is missing or too small is
  // replaced by the bytes the samples themselves need.
  const long long rowBytes = std::max(totalRowBytes, 2 * cols);
  // The last row is not required to have its padding: 10 rows of 100 columns at 256 bytes a row
  // need 9 x 256 + 200 = 2504 bytes.
  if (skip < 0 || skip + rowBytes * (rows - 1) + 2 * cols > src.length) {
    error_ = "the file is shorter than its header says";
    return 0;
  }
  QZ_LemHeader h = ForeignHeader(3, 2, int(cols), int(rows));
  h.x0 = float(west);
  h.y1 = float(north);
  // The header's position is that of the upper-left sample, so the box reaches cols - 1 steps to
  // the east and rows - 1 steps to the south.
  h.x1 = float(west + (cols - 1) * xdim);
  h.y0 = float(north - (rows - 1) * ydim);
  SetUtmExtent(&h);
  // The factor goes into the header alone; the samples and the range below are stored unscaled.
  h.scale = float(descale);
  header = h;
  if (!Allocate()) {
    error_ = "no memory for the grid";
    return 0;
  }
  std::vector<unsigned char> buf(std::size_t(2 * cols));
  ShortRange range;
  // With a single band the three accepted layouts order the samples alike, so one loop serves them
  // all. File row 0 is the northernmost and lands in the highest grid row.
  for (long long k = 0; k < rows; ++k) {
    if (!src.ReadAt(skip + k * rowBytes, buf.data(), buf.size())) break;
    float* row = rowTable_[std::size_t(rows - 1 - k)];
    for (long long c = 0; c < cols; ++c) {
      const float v = Int16(&buf[std::size_t(2 * c)], bigEndian);
      row[c] = v;
      if (v >= -29999) range.Feed(v);
    }
  }
  header.vmin = range.lo;
  header.vmax = range.hi;
  return 1;
}

// ---------------------------------------------------------------- float grid

int QZ_Dem::ReadFlt(const std::string& p) {
  Clear();
  error_.clear();
  Source src;
  if (!src.Open(p)) {
    error_ = "cannot open the file";
    return 0;
  }
  path = p;
  std::vector<std::string> lines;
  if (!ReadTextLines(Companion(p, "hdr"), lines, error_)) {
    error_ = "the header file " + Companion(p, "hdr") + " cannot be opened";
    return 0;
  }
  long long cols = 0, rows = 0;
  double west = 0, south = 0, cell = 0, vmin = 0, vmax = 0;
  // Samples are taken as big-endian unless a BYTEORDER line says LSBFIRST.
  bool little = false, haveCols = false, haveRows = false;
  // Unknown keys and numbers that do not parse are passed over, and the defaults above stay.
  // Missing counts are caught after the loop by the two flags.
  for (const std::string& line : lines) {
    std::string key, value;
    if (!SplitKey(line, key, value)) continue;
    long long iv;
    double dv;
    if (key == "NCOLS" && ParseInt(value, iv)) {
      cols = iv;
      haveCols = true;
    } else if (key == "NROWS" && ParseInt(value, iv)) {
      rows = iv;
      haveRows = true;
    } else if ((key == "XLLCENTER" || key == "XLLCORNER") && ParseDouble(value, dv)) {
      west = dv;
    } else if ((key == "YLLCENTER" || key == "YLLCORNER") && ParseDouble(value, dv)) {
      south = dv;
    } else if (key == "CELLSIZE" && ParseDouble(value, dv)) {
      cell = dv;
    } else if (key == "BYTEORDER") {
      little = UpperAscii(value).find("LSBFIRST") != std::string::npos;
    } else if (key == "MIN_VALUE" && ParseDouble(value, dv)) {
      vmin = dv;
    } else if (key == "MAX_VALUE" && ParseDouble(value, dv)) {
      vmax = dv;
    }
  }
  if (!haveCols || !haveRows) {
    error_ = "the header gives no ncols and nrows";
    return 0;
  }
  if (!CountsFit(cols, rows, error_)) return 0;
  if (cols * rows * 4 > src.length) {
    error_ = "the file is shorter than its header says";
    return 0;
  }
  QZ_LemHeader h = ForeignHeader(0, 4, int(cols), int(rows));
  h.magic1 = 20;
  h.magic2 = 37;
  h.x0 = float(west);
  h.y0 = float(south);
  h.x1 = float(west + (cols - 1) * cell);
  h.y1 = float(south + (rows - 1) * cell);
  // The range comes from MIN_VALUE and MAX_VALUE in the header and is not measured; without those
  // lines both bounds are 0.
  h.vmin = float(vmin);
  h.vmax = float(vmax);
  SetUtmExtent(&h);
  header = h;
  if (!Allocate()) {
    error_ = "no memory for the grid";
    return 0;
  }
  std::vector<unsigned char> buf(std::size_t(4 * cols));
  for (long long r = rows - 1; r >= 0; --r) {
    if (src.reader.ReadBlock(buf.data(), buf.size()) != buf.size()) break;
    float* row = rowTable_[std::size_t(r)];
    for (long long c = 0; c < cols; ++c) row[c] = Float32(&buf[std::size_t(4 * c)], !little);
  }
  return 1;
}

// ---------------------------------------------------------------- netCDF global grid

int QZ_Dem::ReadNetCdfGrid(const std::string& p, const QZ_GeoWindow* window) {
  Clear();
  error_.clear();
  // 43200 columns over 360 degrees make 120 samples a degree, which is one every 30 seconds of
  // arc.
  constexpr std::int64_t kHead = 612, kCols = 43200, kRows = 21600, kRowBytes = kCols * 2;
  Source src;
  if (!src.Open(p)) {
    error_ = "cannot open the file";
    return 0;
  }
  path = p;
  // Only the 30-second global grid of this fixed layout is read; any other
  // netCDF file would read as garbage and is refused.
  unsigned char magic[4] = {};
  if (!src.ReadAt(0, magic, 4) || std::memcmp(magic, "CDF", 3) != 0 ||
      src.length < kHead + kRows * kRowBytes) {
    error_ = "not the 30-second global netCDF grid (43200 x 21600 16-bit samples)";
    return 0;
  }
  // Without a window the part from 90 to 150 E and 0 to 50 N is read, which comes to 7200 x 6000
  // samples.
  double west = 90, east = 150, south = 0, north = 50;
  if (window) {
    west = std::max<double>(window->west, -180);
    east = std::min<double>(180, window->east);
    south = std::max<double>(-90, window->south);
    north = std::min<double>(90, window->north);
  }
  if (!(east > west) || !(north > south)) {
    error_ = "the window lies outside the file";
    return 0;
  }
  // This reader does not thin the grid as PlanGridWindow does, so a window with too many samples
  // is refused by CountsFit.
  const long long cols = (long long)(kCols * (east - west) / 360);
  const long long rows = (long long)(kRows * (north - south) / 180);
  if (!CountsFit(cols, rows, error_)) return 0;
  QZ_LemHeader h = ForeignHeader(2, 2, int(cols), int(rows));
  h.x0 = float(west);
  h.x1 = float(east);
  h.y0 = float(south);
  h.y1 = float(north);
  h.vmin = -14000;
  h.vmax = 10000;
  SetUtmExtent(&h);
  header = h;
  if (!Allocate()) {
    error_ = "no memory for the grid";
    return 0;
  }
  // File rows are counted from the north pole and columns from 180 W: north 50 gives row 4800 and
  // west 90 gives column 32400.
  const std::int64_t firstRow = std::int64_t(kRows * (90 - north) / 180);
  const std::int64_t firstCol = std::int64_t(kCols * (west + 180) / 360);
  std::vector<unsigned char> buf(static_cast<std::size_t>(kRowBytes));
  for (long long k = 0; k < rows; ++k) {
    if (!src.ReadAt(kHead + (firstRow + k) * kRowBytes, buf.data(), buf.size())) break;
    float* row = rowTable_[std::size_t(rows - 1 - k)];
    // The second condition keeps the copy inside the row buffer if rounding brings firstCol + cols
    // past the last column.
    for (long long c = 0; c < cols && firstCol + c < kCols; ++c)
      row[c] = Int16(&buf[std::size_t(2 * (firstCol + c))], true);
  }
  return 1;
}

// ---------------------------------------------------------------- raw global grid

int QZ_Dem::ReadGlobalGrid(const std::string& p, const QZ_GeoWindow* window) {
  Clear();
  error_.clear();
  Source src;
  if (!src.Open(p)) {
    error_ = "cannot open the file";
    return 0;
  }
  // The layout without a header has a sample on both edges, hence one more than 240 a degree: 360
  // x 240 + 1 = 86401 and 180 x 240 + 1 = 43201.
  long long nx = 86401, ny = 43201;
  double fw = -180, fe = 180, fs = -90, fn = 90;
  int sampleSize = 4;
  // The "short" layout is told by the file name itself, never by a folder.
  const bool shortLayout = DemReadBaseName(p).find("short") != std::string::npos;
  if (shortLayout) {
    unsigned char b[24];
    if (!src.ReadAt(0, b, 24)) {
      error_ = "the file is shorter than its header";
      return 0;
    }
    std::int32_t ix, iy;
    std::memcpy(&ix, b, 4);
    std::memcpy(&iy, b + 4, 4);
    // The counts are signed in the file; zero, negative and huge values are refused by the test
    // after this block, before they are used in any size.
    nx = ix;
    ny = iy;
    fw = Float32(b + 8, false);
    fe = Float32(b + 12, false);
    fs = Float32(b + 16, false);
    fn = Float32(b + 20, false);
    sampleSize = 2;
    if (!(fe > fw) || !(fn > fs)) {
      error_ = "the file's box is empty";
      return 0;
    }
  }
  if (nx < 1 || ny < 1 || nx > (1LL << 24) || ny > (1LL << 24) ||
      nx * ny * sampleSize > src.length - (shortLayout ? 24 : 0)) {
    error_ =
        "the file is shorter than " + std::to_string(nx) + " x " + std::to_string(ny) + " samples";
    return 0;
  }
  path = p;
  // The data are located from the end of the file, so whatever precedes them is skipped without
  // its length being needed here.
  const std::int64_t dataStart = src.length - nx * ny * sampleSize;
  GridWindow g;
  if (!PlanGridWindow(*this, fw, fe, fs, fn, nx, ny, window, g, error_)) return 0;
  const double south = g.south;
  const long long colsWanted = g.colsWanted, cols = g.cols, rows = g.rows, firstCol = g.firstCol;
  const int step = g.step;
  // File row 0 is the southernmost, as in the grid, so j runs the same way in both and no flip is
  // needed. South 0 in the full 43201-row grid gives row 21600.
  const long long firstRow = (long long)(ny * (south - fs) / (fn - fs));
  std::vector<unsigned char> buf(std::size_t(colsWanted * sampleSize));
  for (long long j = 0; j < rows; ++j) {
    const long long fileRow = firstRow + j * step;
    if (fileRow >= ny) break;
    if (!src.ReadAt(dataStart + (fileRow * nx + firstCol) * sampleSize, buf.data(), buf.size()))
      break;
    float* row = rowTable_[std::size_t(j)];
    for (long long k = 0; k < cols; ++k) {
      // Thinning takes each step-th sample as it is, without averaging the ones between.
      const unsigned char* b = &buf[std::size_t(k * step * sampleSize)];
      // The two layouts differ in byte order too: 16-bit samples are little-endian, floats
      // big-endian.
      row[k] = shortLayout ? float(Int16(b, false)) : Float32(b, true);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- PDS image

int QZ_Dem::ReadPdsImage(const std::string& p, const QZ_GeoWindow* window) {
  Clear();
  error_.clear();
  std::vector<std::string> lines;
  if (!ReadTextLines(Companion(p, "lbl"), lines, error_)) {
    error_ = "the label " + Companion(p, "lbl") + " cannot be opened";
    return 0;
  }
  // These values hold for entries the label lacks, so a label without counts is read as 5632 lines
  // of 11520 samples.
  double lw = -180, le = 180, ls = -90, ln = 90, nLines = 5632, nSamples = 11520;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    double v;
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // Lines whose value is not a number are skipped. A unit after the number does no harm, because
    // ParseDouble ignores what follows.
    if (!ParseDouble(value, v)) continue;
    // The part before the equals sign may have blanks around the name, so the names are searched
    // for in the key and not compared with it.
    const std::string key = UpperAscii(line.substr(0, eq));
    if (key.find("MINIMUM_LATITUDE") != std::string::npos)
      ls = v;
    else if (key.find("MAXIMUM_LATITUDE") != std::string::npos)
      ln = v;
    else if (key.find("WESTERNMOST_LONGITUDE") != std::string::npos)
      lw = v;
    else if (key.find("EASTERNMOST_LONGITUDE") != std::string::npos)
      le = v;
    else if (key.find("LINE_LAST_PIXEL") != std::string::npos)
      nLines = v;
    else if (key.find("SAMPLE_LAST_PIXEL") != std::string::npos)
      nSamples = v;
  }
  // A box in 0..360 that lies wholly east of 180 moves to -180..0; one that
  // crosses 180 keeps its longitudes (moving it would give -360..0).
  if (le > 180 && lw >= 180) {
    le -= 360;
    lw -= 360;
  }
  // The upper limit on both counts comes before they are converted to integers, and it keeps the
  // byte count, at most 2^49, far from overflow.
  if (!(le > lw) || !(ln > ls) || nLines < 1 || nSamples < 1 || nLines > (1 << 24) ||
      nSamples > (1 << 24)) {
    error_ = "the label gives an empty box or bad counts";
    return 0;
  }
  Source src;
  if (!src.Open(p)) {
    error_ = "cannot open the file";
    return 0;
  }
  const long long lines_ = (long long)nLines, samples = (long long)nSamples;
  if (lines_ * samples * 2 > src.length) {
    error_ = "the file is shorter than its label says";
    return 0;
  }
  path = p;
  GridWindow g;
  if (!PlanGridWindow(*this, lw, le, ls, ln, samples, lines_, window, g, error_)) return 0;
  const double north = g.north;
  const long long colsWanted = g.colsWanted, cols = g.cols, rows = g.rows, firstCol = g.firstCol;
  const int step = g.step;
  const long long firstLine = (long long)(lines_ * (ln - north) / (ln - ls));
  std::vector<unsigned char> buf(std::size_t(colsWanted * 2));
  for (long long j = 0; j < rows; ++j) {
    // The image starts in the north and the grid in the south, so the last grid row takes
    // firstLine. With 100 rows at step 2, j = 99 reads firstLine and j = 0 reads firstLine + 198.
    const long long line = firstLine + (rows - 1 - j) * step;
    // The line number falls as j grows, so after a line beyond the end later ones can still lie
    // inside. This is why the loop goes on here, where ReadGlobalGrid breaks off. A skipped row
    // stays as allocated.
    if (line >= lines_) continue;
    if (!src.ReadAt((line * samples + firstCol) * 2, buf.data(), buf.size())) continue;
    float* row = rowTable_[std::size_t(j)];
    for (long long k = 0; k < cols; ++k) row[k] = Int16(&buf[std::size_t(k * step * 2)], true);
  }
  return 1;
}
