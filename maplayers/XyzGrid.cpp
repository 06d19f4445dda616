/*
 * Turns a text table of longitude, latitude and value rows into a height grid held in memory and
 * saves that grid. ScanFile makes a first pass for the extent; GridFile makes a second one, in
 * which MakeGrid sizes the grid and sets every cell to kVoid before ParseRow and PlaceRow bring in
 * the rows one at a time. Both passes end at the first line that does not parse, so they see the
 * same rows. PlaceRow needs the same Box that sized the grid, because it finds the node from the
 * box's corner and intervals. WriteLem4 comes last and refuses to run without a grid.
 */
#include "maplayers/XyzGrid.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Trim.h"
#include "maplayers/Dem.h"
#include "platform/StrFormat.h"

namespace xyz_grid {
namespace {

// A line of at most kLine - 1 characters; the rest of a longer line is
// skipped. False at the end of the file.
constexpr int kXyzGridLine = 1024;
// The heading is read up to 128 characters (the rest of its line skipped).
constexpr int kHeading = 128;

bool ReadLine(std::FILE* f, char* buf, int size) {
  if (!std::fgets(buf, size, f)) return false;
  const std::size_t n = std::strlen(buf);
  // No newline in the buffer means that the line was cut or that the file ends without one. The
  // loop below handles both, as it also stops at EOF; without it the tail of a long line would be
  // read as the next row.
  if (n > 0 && buf[n - 1] != '\n') {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
  }
  return true;
}

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
const char* SkipBlanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// A finite number at p (an optional '+' allowed); the end in *end.
bool Number(const char* p, double& v, const char** end) {
  p = SkipBlanks(p);
  // from_chars accepts no leading plus, so it is stepped over here. "+-5" keeps its plus and is
  // refused.
  if (*p == '+' && p[1] != '-') ++p;
  const char* last = p + std::strlen(p);
  const std::from_chars_result r = std::from_chars(p, last, v);
  // from_chars also reads "inf" and "nan"; isfinite keeps them out of the extent and the grid. v
  // may have been overwritten even when the result is false.
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  *end = r.ptr;
  return true;
}

// The third comma-separated field of the heading, trimmed.
std::string ValueName(const char* heading) {
  const std::string h(heading);
  std::size_t start = 0;
  // Steps over two commas: "lon,lat,depth,note" gives "depth", and a heading with fewer than two
  // commas gives an empty name.
  for (int k = 0; k < 2; ++k) {
    const std::size_t comma = h.find(',', start);
    if (comma == std::string::npos) return std::string();
    start = comma + 1;
  }
  const std::size_t comma = h.find(',', start);
  return TrimOf(h.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
}

struct File {
  // Binary mode leaves a '\r' before the '\n'; ParseRow ignores it as text after the third number.
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  std::FILE* f;
};

}  // namespace

bool ParseRow(const char* line, double& x, double& y, double& z) {
  const char* p = line;
  // The comma must follow the number directly: "1, 2,3" passes and "1 ,2,3" does not. p can be
  // both input and end, since Number takes it by value and writes the end only on success.
  if (!Number(p, x, &p) || *p != ',') return false;
  if (!Number(p + 1, y, &p) || *p != ',') return false;
  return Number(p + 1, z, &p);
}

bool ScanFile(const std::string& path, Extent& extent, std::string* why) {
  File in(path);
  if (!in.f) {
    if (why) *why = path + ": cannot be opened";
    return false;
  }
  // Collected in a local, so the caller's extent stays as it was when the file cannot be opened.
  Extent e;
  char buf[kXyzGridLine];
  if (ReadLine(in.f, buf, kHeading)) {
    e.valueName = ValueName(buf);
    double x, y, z;
    // A blank or malformed line ends the scan; rows after it are not counted.
    while (ReadLine(in.f, buf, kXyzGridLine) && ParseRow(buf, x, y, z)) {
      // The starting box and range are inverted, so the first row sets both ends of each.
      e.east = std::max(e.east, x);
      e.west = std::min(e.west, x);
      e.north = std::max(e.north, y);
      e.south = std::min(e.south, y);
      e.vmin = std::min(e.vmin, z);
      e.vmax = std::max(e.vmax, z);
      ++e.rows;
    }
  }
  extent = e;
  return true;
}

// A minimum of -58000 gives 0.5, which brings it to -29000, above kVoid; exactly -30000 still
// gives 1.
double ProposedCoefficient(double vmin) { return vmin < -30000 ? -29000 / vmin : 1.0; }

bool GridCounts(const Box& box, int& ngx, int& ngy, std::string* why) {
  ngx = ngy = 0;
  auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  // The negated comparisons also refuse NaN, which fails every ordering test.
  if (!(box.xInterval > 0) || !(box.yInterval > 0) || !std::isfinite(box.xInterval) ||
      !std::isfinite(box.yInterval))
    return refuse("The grid intervals must be positive numbers of arc-seconds.");
  // The added 1 counts the nodes on both edges: one degree at 30 arc-seconds gives 3600 / 30 + 1 =
  // 121.
  const double nx = std::trunc((box.east - box.west) * 3600 / box.xInterval + 1);
  const double ny = std::trunc((box.north - box.south) * 3600 / box.yInterval + 1);
  if (!(nx >= 1) || !(ny >= 1))
    return refuse("The box is empty: east must not lie west of west, nor north south of south.");
  // Tested while still double, because converting an out-of-range double to int is undefined.
  if (nx > kMaxCount || ny > kMaxCount)
    return refuse(platform::StrFormat(
        "The grid would have %.0f x %.0f nodes; a LEM grid holds at most %d in each direction. "
        "Choose larger intervals or a smaller box.",
        nx, ny, kMaxCount));
  if (nx * ny > double(QZ_Dem::kMaxSamples))
    return refuse(platform::StrFormat(
        "The grid would have %.0f x %.0f nodes, more than the %lld a grid may hold. "
        "Choose larger intervals or a smaller box.",
        nx, ny, static_cast<long long>(QZ_Dem::kMaxSamples)));
  ngx = int(nx);
  ngy = int(ny);
  return true;
}

QZ_LemHeader MakeHeader(const Box& box, int ngx, int ngy) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 2;
  h.valueBytes = 4;
  h.nx = std::int16_t(ngx);
  h.ny = std::int16_t(ngy);
  // 30 arc-seconds give 30 * 1100 / 36 = 916.67, stored as 916.
  h.step = std::int16_t(box.yInterval * 1100 / 36);
  h.runLength = 0;
  // The inverse of the factor PlaceRow applies: a coefficient of 0.5 gives a scale of 2. MakeGrid
  // refuses 0 before it calls this.
  h.scale = float(1 / box.zCoefficient);
  h.y0 = float(box.south);
  h.x0 = float(box.west);
  h.y1 = float(box.north);
  h.x1 = float(box.east);
  h.vmin = box.vmin;
  h.vmax = box.vmax;
  h.frameCount = 1;
  h.bands = 1;
  h.SetTitle1(box.valueName);
  h.SetTitle2("NULL");
  return h;
}

bool MakeGrid(const Box& box, QZ_Dem& dem, std::string* why) {
  int ngx = 0, ngy = 0;
  if (!GridCounts(box, ngx, ngy, why)) {
    // Each refusal empties dem, so the caller is not left with a grid made for another box.
    dem.Clear();
    return false;
  }
  if (!(box.zCoefficient != 0) || !std::isfinite(box.zCoefficient)) {
    if (why) *why = "The Z coefficient must be a number other than 0.";
    dem.Clear();
    return false;
  }
  if (!dem.Create(MakeHeader(box, ngx, ngy))) {
    if (why) *why = platform::StrFormat("No memory for a grid of %d x %d nodes.", ngx, ngy);
    dem.Clear();
    return false;
  }
  float* v = dem.GetHeights();
  const std::int64_t n = std::int64_t(ngx) * ngy;
  for (std::int64_t k = 0; k < n; ++k) v[k] = kVoid;
  return true;
}

bool PlaceRow(QZ_Dem& dem, const Box& box, double x, double y, double z) {
  const int ngx = dem.GetColumnCount(), ngy = dem.GetRowCount();
  float** g = dem.GetGrid();
  if (!g) return false;
  // Truncation toward zero: anything above -1 lands in the first node.
  const double fx = (x - box.west) * 3600 / box.xInterval + 0.5;
  // Written so that NaN is refused, and tested before the conversion to int. With west 100 and 30
  // arc-seconds, x = 100.02 gives 72 / 30 + 0.5 = 2.9, so node 2.
  if (!(fx > -1) || !(fx < ngx)) return false;
  const double fy = (y - box.south) * 3600 / box.yInterval + 0.5;
  if (!(fy > -1) || !(fy < ngy)) return false;
  const int ix = int(fx), iy = int(fy);
  const float v = float(z * box.zCoefficient);
  // A direct hit overwrites whatever is there, including a value that came from a neighbour's
  // fill.
  g[iy][ix] = v;
  if (ix + 1 < ngx) {
    // The test looks at the value, so it is not limited to untouched cells. The last column fills
    // nothing, and the top row fills only to the east.
    if (g[iy][ix + 1] < kFillBelow) g[iy][ix + 1] = v;
    if (iy + 1 < ngy && g[iy + 1][ix + 1] < kFillBelow) g[iy + 1][ix + 1] = v;
  }
  return true;
}

bool GridFile(const std::string& path, const Box& box, QZ_Dem& dem, std::int64_t* placed,
              std::string* why) {
  if (placed) *placed = 0;
  // Opened before MakeGrid, so a missing file leaves the existing grid alone, while a refused box
  // clears it.
  File in(path);
  if (!in.f) {
    if (why) *why = path + ": cannot be opened";
    return false;
  }
  if (!MakeGrid(box, dem, why)) return false;
  char buf[kXyzGridLine];
  std::int64_t n = 0;
  // An empty file still succeeds, with all cells void and 0 rows placed.
  if (ReadLine(in.f, buf, kHeading)) {
    double x, y, z;
    while (ReadLine(in.f, buf, kXyzGridLine) && ParseRow(buf, x, y, z))
      if (PlaceRow(dem, box, x, y, z)) ++n;
  }
  if (placed) *placed = n;
  return true;
}

bool WriteLem4(QZ_Dem& dem, const std::string& path, std::string* why) {
  // Widened before the multiplication so that the product cannot overflow int.
  const std::int64_t count = std::int64_t(dem.GetColumnCount()) * dem.GetRowCount();
  if (count <= 0 || !dem.GetHeights()) {
    if (why) *why = "There is no grid to save: press \"Create DEM\" first.";
    return false;
  }
  // The converter's header says version 2.
  if (!dem.WriteLem(path, false, 2)) {
    if (why) *why = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace xyz_grid
