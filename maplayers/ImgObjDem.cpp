/*
 * Turns the grid files behind a map object into elevations or 8-bit index pictures. Elevations go
 * through ReadLevel, which yields a QZ_Dem for FillDem to paste and DrawElevation to draw.
 * Pictures go through MakeImage, which sizes a bitmap and passes it as a QZ_IndexImage to the BIL,
 * LEM or mesh reader picked by the path's ending; GetPicture greys such a picture and keeps the
 * last one. The readers share the level's path and size, and a LEM level above version 1 also
 * rewrites the object's box and value range. CompressLemFile stands apart and rewrites a LEM file
 * in run-length form.
 */
#include "maplayers/ImgObjDem.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/LemFile.h"
#include "maplayers/BilHeader.h"
#include "core/Palette.h"
#include "core/Tokens.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GsiMesh.h"
#include "platform/AtomicFile.h"
#include "platform/Dib.h"
#include "platform/Log.h"

namespace {

// A binary file opened for reading with its length.
struct ImgDemFile {
  // Null when the file could not be opened; length is then 0 and ReadAt returns 0 for any offset.
  std::FILE* f = nullptr;
  std::int64_t length = 0;
  explicit ImgDemFile(const std::string& path) {
    f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    // The length comes from seeking to the end. A failed ftell gives -1, which the next line turns
    // into 0, so the file then counts as empty.
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::int64_t(std::ftell(f));
    if (length < 0) length = 0;
    std::fseek(f, 0, SEEK_SET);
  }
  ~ImgDemFile() {
    if (f) std::fclose(f);
  }
  // The destructor closes f, so a copy would close the same handle twice.
  ImgDemFile(const ImgDemFile&) = delete;
  ImgDemFile& operator=(const ImgDemFile&) = delete;
  // Reads up to n bytes at offset; the count read.
  std::size_t ReadAt(std::int64_t offset, void* buf, std::size_t n) {
    // A read that starts at or past the end gives 0; one that starts inside and runs over the end
    // gives a short count, which callers compare with the size they asked for.
    if (!f || offset < 0 || offset >= length) return 0;
    if (std::fseek(f, long(offset), SEEK_SET) != 0) return 0;
    return std::fread(buf, 1, n, f);
  }
};

// Low byte first, whatever the host's byte order. The sum is an int cut to 16 bits, so the bytes
// D0 8A (0x8AD0 = 35536) give -30000.
std::int16_t ImgDemLe16(const unsigned char* p) { return std::int16_t(p[0] | (p[1] << 8)); }

// A usable step: positive and finite, else 1.
float ImgDemStep(float step) { return std::isfinite(step) && step > 0 ? step : 1.0f; }

// The rectangle a reader fills: the box (or the whole source), each bound
// within 0 .. the source size and the image size.
QZ_SampleBox ImgDemBox(const QZ_SampleBox* box, int width, int height, const QZ_IndexImage& img) {
  QZ_SampleBox b;
  if (box) {
    b = *box;
  } else {
    b.x1 = width;
    b.y1 = height;
  }
  // Keeps c - x0 below the picture's width: x0 = 100, x1 = 500 and a width of 300 give x1 = 400.
  // Only the upper bounds are cut here; the BIL and LEM readers clip against 0 and the grid's own
  // counts themselves.
  b.x1 = std::min(b.x1, b.x0 + img.width);
  b.y1 = std::min(b.y1, b.y0 + img.height);
  return b;
}

// Index of a LEM value by the rule of the LEM readers.
inline std::uint8_t ImgDemLemIndex(float v, float scale, float lowest, float step,
                                   const float* table) {
  const float x = v * scale;
  if (table) {
    // The index is the number of leading thresholds not above x: with 0, 10, 20 ... a value of 15
    // gives 2, and so does 10 exactly. A NaN passes every threshold and ends at 254.
    int m = 0;
    while (m < 256 && !(table[m] > x)) ++m;
    return std::uint8_t(std::min(m, 254));
  }
  // The half rounds to the nearest step: with lowest 0 and step 5, 12 gives 2.9 and index 2, 13
  // gives 3.1 and index 3.
  const float k = (x - lowest) / step + 0.5f;
  if (!(k > 0)) return 0;  // negative, or not a number
  // Index 255 is never produced here; values too high for the scale share 254, as in the table
  // case above.
  if (k >= 255) return 254;
  return std::uint8_t(int(k));
}

// Walks a run-length stream of values of width w (value, count, value,
// count ...) standing for at most n cells and calls run(first cell, count,
// value) for each run, so that nothing is allocated for the cells: a short
// stream cannot make a huge grid. The count of cells the stream stands for.
template <typename Run>
std::int64_t ImgDemRuns(const std::vector<unsigned char>& stream, int w, std::int64_t n, Run run) {
  // Entries are single values or counts, not pairs; an odd byte at the end of a 16-bit stream is
  // dropped.
  const std::int64_t entries = std::int64_t(stream.size()) / w;
  std::int64_t k = 0;
  // A last value without its count is ignored, and the walk stops once n cells are covered.
  for (std::int64_t e = 0; e + 1 < entries && k < n; e += 2) {
    // Counts are unsigned, as the grid reader takes them.
    const std::int64_t count = w == 1 ? stream[std::size_t(e + 1)]
                                      : std::uint16_t(ImgDemLe16(&stream[std::size_t(2 * e + 2)]));
    const float v =
        w == 1 ? float(stream[std::size_t(e)]) : float(ImgDemLe16(&stream[std::size_t(2 * e)]));
    // The last run is cut to the cells left: with n = 10 and k = 8, a count of 5 runs for 2. A
    // count of 0 calls nothing and moves on to the next pair.
    const std::int64_t m = std::min<std::int64_t>(count, n - k);
    if (m > 0) run(k, m, v);
    k += m;
  }
  return k;
}

// The lines of a text file of at most maxBytes; false when it cannot be read.
bool ImgDemReadLines(const std::string& path, std::int64_t maxBytes,
                     std::vector<std::string>& lines) {
  // Binary mode keeps the size from tellg equal to the bytes read; the carriage returns are
  // therefore stripped by hand below.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Tested before the text is allocated, so an oversized file costs no memory.
  if (size < 0 || size > maxBytes) return false;
  in.seekg(0, std::ios::beg);
  std::string text(std::size_t(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) return false;
  std::size_t pos = 0;
  // Blank lines inside the text are kept, as callers count lines, but a final newline adds none:
  // "a\n\nb\n" gives "a", "" and "b".
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return true;
}

// A fixed-width integer field (blanks around an optional sign and digits).
bool ImgDemField(const std::string& s, std::size_t at, std::size_t width, int& out) {
  // A line too short for the whole field fails rather than giving a partial number. On any failure
  // out is left as it was.
  if (at + width > s.size()) return false;
  std::size_t a = at, b = at + width;
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  if (a == b) return false;
  bool neg = false;
  if (s[a] == '-' || s[a] == '+') neg = s[a++] == '-';
  // A sign with no digit after it is not a number.
  if (a == b) return false;
  int v = 0;
  for (; a < b; ++a) {
    // Blanks between digits fail too, since only the outer ones were trimmed: "1 2" is refused, "
    // -12" gives -12.
    if (s[a] < '0' || s[a] > '9') return false;
    v = v * 10 + (s[a] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// The format's fixed places and line buffers.
constexpr std::size_t kImgDemMeshCountsAt = 23, kImgDemMeshFlagsAt = 225, kImgDemMeshValuesAt = 9;
constexpr std::size_t kImgDemMeshHeaderChars = 1023, kImgDemMeshLineChars = 2047;
// 4 MiB for each mesh file, tested by ImgDemReadLines before it loads the text.
constexpr std::int64_t kImgDemMeshMaxBytes = 4 << 20;

}  // namespace

QZ_ImgObjDem::QZ_ImgObjDem(double w, double n, double e, double s) : QZ_ImgObj(w, n, e, s) {
  flags |= kDrawsItself;
}
// Defined here, where QImage is a complete type, because destroying picture_ needs one.
QZ_ImgObjDem::~QZ_ImgObjDem() = default;

int QZ_ImgObjDem::ChooseLevel(int columns, double regionWidth) const {
  // Level 0 is returned even without any source, so callers test sourceCount or the level before
  // they use it.
  if (sourceCount < 1) return 0;
  const double width = east - west;
  // Written as "not greater" so that a NaN width also ends here, with the coarsest level.
  if (!(regionWidth > 0) || !(width > 0)) return sourceCount - 1;
  const double target = columns / regionWidth;
  // Walks from the coarsest level towards level 0. For a box 1 degree wide with levels 1200, 600
  // and 300 samples wide, 500 columns over 1 degree pass 300 and stop at 600, which is level 1.
  int level = sourceCount - 1;
  while (level > 0 && target > sourceWidth[level] / width) --level;
  return level;
}

std::unique_ptr<QZ_Dem> QZ_ImgObjDem::ReadLevel(int level, const QZ_GeoWindow* window) const {
  if (level < 0 || level >= sourceCount) return nullptr;
  const std::string& p = sourcePath[level];
  // These endings mark mesh text files, which are read whole, so window has no effect on them.
  if (EndsWithNoCase(p, ".mem") || EndsWithNoCase(p, ".sem") ||
      EndsWithNoCase(p, ".tem"))
    return ReadMeshLevel(p);
  auto tile = std::make_unique<QZ_Dem>();
  if (!tile->ReadFile(sourcePath[level], window)) {
    platform::LogText(platform::LogLevel::Warning, sourcePath[level] + ": " + tile->LastError());
    return nullptr;
  }
  // A span this small, or a reversed one, counts as no extent. All four corners are then replaced
  // together, never one axis alone.
  if (tile->header.x1 - tile->header.x0 < 0.00001f) {
    tile->header.x0 = float(west), tile->header.x1 = float(east);
    tile->header.y0 = float(south), tile->header.y1 = float(north);
    // Must follow the change of the corners, as it works on the header they were just written to.
    QZ_Dem::SetUtmExtent(&tile->header);
  }
  return tile;
}

std::unique_ptr<QZ_Dem> QZ_ImgObjDem::ReadMeshLevel(const std::string& p) const {
  int cols = 0, rows = 0;
  std::vector<std::int16_t> values;
  std::string why;
  const std::size_t set = p.find("??");
  const std::size_t data = p.rfind("data/", set);
  if (set != std::string::npos && data != std::string::npos && set >= 4) {
    // A 50 m set: the sheet of its primary mesh.
    if (gsi_mesh::AssembleSheet(p.substr(0, data), p.substr(set - 4, 4), values) < 1) {
      platform::LogText(platform::LogLevel::Warning, p + ": no mesh file of the set");
      return nullptr;
    }
    cols = rows = gsi_mesh::kSheetSize;
  } else {
    QZ_GsiMeshFile m;
    if (!gsi_mesh::ReadFile(p, m, &why)) {
      platform::LogText(platform::LogLevel::Warning, p + ": " + why);
      return nullptr;
    }
    cols = m.columns, rows = m.rows, values = std::move(m.values);
  }
  // The loop below indexes values by r * cols + c, so the count must match the grid exactly.
  if (cols < 1 || rows < 1 || values.size() != std::size_t(cols) * std::size_t(rows))
    return nullptr;
  QZ_LemHeader h = QZ_ZeroLemHeader();
  // A grid of 4-byte floats with scale 1, because the values are multiplied by kScale before they
  // are stored.
  h.version = 3, h.valueBytes = 4, h.frameCount = 1, h.bands = 1, h.scale = 1;
  h.nx = std::int16_t(cols), h.ny = std::int16_t(rows);
  h.x0 = float(west), h.x1 = float(east), h.y0 = float(south), h.y1 = float(north);
  QZ_Dem::SetUtmExtent(&h);
  auto tile = std::make_unique<QZ_Dem>();
  if (!tile->Create(h)) return nullptr;
  float** g = tile->GetGrid();
  // Starts inverted so that the first real value replaces both bounds. If every cell is void, lo
  // stays above hi and the range becomes 0 .. 0, which DrawElevation treats as no range.
  float lo = 1e30f, hi = -1e30f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const std::int16_t v = values[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
      const float z = v == gsi_mesh::kVoid ? QZ_Dem::kNoData : v * gsi_mesh::kScale;
      g[r][c] = z;
      // Void cells stay out of the range; kNoData would otherwise distort it.
      if (v != gsi_mesh::kVoid) lo = std::min(lo, z), hi = std::max(hi, z);
    }
  tile->header.vmin = lo <= hi ? lo : 0, tile->header.vmax = lo <= hi ? hi : 0;
  return tile;
}

int QZ_ImgObjDem::FillDem(QZ_Dem& dem, const QZ_GeoProj& proj) {
  const float* g = proj.GetRegionF();
  const double rw = g[QZ_GeoProj::kWest], re = g[QZ_GeoProj::kEast];
  const double rs = g[QZ_GeoProj::kSouth], rn = g[QZ_GeoProj::kNorth];
  // Boxes that merely touch the region's edge still count as overlapping.
  if (re < west || rw > east || rs > north || rn < south || sourceCount < 1) return 0;
  const int level = ChooseLevel(dem.GetColumnCount(), re - rw);
  QZ_GeoWindow window;
  window.west = float(rw), window.east = float(re), window.south = float(rs),
  window.north = float(rn);
  // A level that cannot be read pastes nothing, yet the result is still 1: it reports the overlap,
  // not that dem was changed. ReadLevel logs the file's error.
  if (std::unique_ptr<QZ_Dem> tile = ReadLevel(level, &window)) tile->PasteInto(dem, &proj);
  return 1;
}

int QZ_ImgObjDem::MakeImage(platform::Dib& out, QZ_SampleBox* box, int level, float low, float step,
                            bool clamp, float clampMinimum, const float* valueTable) {
  // Cleared first, so that a return of 0 leaves no earlier picture in out.
  out = platform::Dib();
  if (level < 0 || level >= sourceCount) return 0;
  int width = sourceWidth[level], height = sourceHeight[level];
  // With a box the picture has the box's size, not the level's; a reversed box counts as empty.
  if (box) {
    width = std::max(0, box->x1 - box->x0);
    height = std::max(0, box->y1 - box->y0);
    if (box->x0 < 0 || box->y0 < 0) return 0;
  }
  // The product is taken in 64 bits, as two large ints would overflow before the limit could be
  // tested.
  if (width < 0 || height < 0 || std::int64_t(width) * height > kMaxPixels) return 0;
  // Succeeds with out left empty, so a caller must test IsEmpty as well as the result, as
  // GetPicture does.
  if (width == 0 || height == 0) {  // an empty picture
    if (box) *box = QZ_SampleBox{0, 0, width, height};
    return 1;
  }
  out = platform::Dib::Create(width, height, 8);
  if (out.IsEmpty()) return 0;
  // The colour table stays zero: the caller supplies the colours.
  std::memset(out.MutablePacked().data() + platform::Dib::kHeaderSize, 0, 1024);
  // Raises the value that index counting starts from: low = -50 with a minimum of 0 starts at 0,
  // and lower values fall to the bottom of the scale.
  if (clamp) low = std::max(low, clampMinimum);
  if (width > 0 && height > 0) {
    QZ_IndexImage img;
    // The readers count rows from the south, so their row 0 is the picture's last line, and adding
    // one stride moves one row north.
    img.pixels = out.Row(height - 1);
    img.rowBytes = out.Stride();
    img.width = width;
    img.height = height;
    // The ending picks the reader, and whatever is neither dem, bil nor lem is read as mesh text.
    // The reader's result is not passed on.
    const std::string& p = sourcePath[level];
    if (EndsWithNoCase(p, "dem") || EndsWithNoCase(p, "bil"))
      ReadBilImage(box, level, img, low, step);
    else if (EndsWithNoCase(p, "lem"))
      ReadLemImage(box, level, img, low, step, valueTable);
    else
      ReadGsiMeshImage(box, level, img, low, step);
  }
  // The box is rewritten to the picture's own coordinates; a caller that still needs the source
  // rectangle must keep a copy.
  if (box) *box = QZ_SampleBox{0, 0, width, height};
  return 1;
}

int QZ_ImgObjDem::DrawElevation(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj,
                                float scale, const QZ_GeoPal* palette, int level,
                                const QZ_ImgDisplay* display) {
  const float* g = proj.GetRegionF();
  if (g[QZ_GeoProj::kEast] < west || g[QZ_GeoProj::kWest] > east || g[QZ_GeoProj::kSouth] > north ||
      g[QZ_GeoProj::kNorth] < south || !palette)
    return 0;
  // No window is given, so the level is read whole.
  std::unique_ptr<QZ_Dem> tile = ReadLevel(level, nullptr);
  if (!tile || !tile->GetGrid()) return 0;
  // Always placed on the object's box.
  tile->header.x0 = float(west), tile->header.x1 = float(east);
  tile->header.y0 = float(south), tile->header.y1 = float(north);
  // Comes after the corners are overwritten, so that the UTM extent belongs to the new box and not
  // to the file's.
  QZ_Dem::SetUtmExtent(&tile->header);
  const QZ_ImgDisplay plain;
  const QZ_ImgDisplay& d = display ? *display : plain;
  QZ_Pal3C colours;
  colours.Set(palette->GetMinValue(), palette->GetMaxValue(), 1, 230, 0, 0, 1, 1, 0, 1, 0, 1, 1,
              d.colourFactor, 1);
  colours.UpdateRange();
  QZ_DemDrawOptions options;
  options.exaggeration = d.relief;
  options.shading = d.shading;
  std::copy(d.light, d.light + 3, options.light);
  // Also true when a bound is NaN. Without a range no hue can be worked out, so the cells take the
  // palette's entry codes.
  if (!(tile->header.vmin < tile->header.vmax)) {
    std::vector<std::uint32_t> legend(std::size_t(std::max(0, palette->GetColorCount())));
    for (std::size_t k = 0; k < legend.size(); ++k)
      legend[k] = std::uint32_t(palette->GetEntryCode(int(k)));
    return tile->DrawCellsLegend(dc, x0, y0, &proj, scale, legend, options);
  }
  if (d.shading) return tile->DrawShadedCells(dc, x0, y0, &proj, scale, &colours, options);
  return tile->DrawCells(dc, x0, y0, &proj, scale, &colours, options);
}

const QImage* QZ_ImgObjDem::GetPicture(int source) {
  if (source < 0 || source >= sourceCount) return nullptr;
  // The picture belongs to this object and only one is kept: asking for another source replaces
  // it, and pointers returned before are then no longer valid.
  if (picture_ && pictureSource_ == source) return picture_.get();
  float lo = lowest, hi = highest;
  // Without a known value range, 0 to 3000 is assumed.
  if (!(hi > lo)) lo = 0, hi = 3000;
  platform::Dib dib;
  // Dividing by 254 puts the highest value on index 254: a range of 0 to 2540 gives a step of 10,
  // and 2540 / 10 = 254.
  if (!MakeImage(dib, nullptr, source, lo, (hi - lo) / 254.0f) || dib.IsEmpty()) return nullptr;
  std::vector<platform::COLORREF> grey(256);
  // The three channels are equal, so their order in the colour value does not matter.
  for (int i = 0; i < 256; ++i) grey[std::size_t(i)] = platform::COLORREF(i | (i << 8) | (i << 16));
  platform::ApplyPaletteToDib(dib, grey);
  picture_ = std::make_unique<QImage>(dib.ToImage());
  pictureSource_ = source;
  return picture_.get();
}

// ---------------------------------------------------------------- BIL

int QZ_ImgObjDem::ReadBilImage(const QZ_SampleBox* box, int level, const QZ_IndexImage& image,
                               float low, float step) {
  if (level < 0 || level >= sourceCount) return 0;
  ImgDemFile file(sourcePath[level]);
  if (!file.f) return 0;
  step = ImgDemStep(step);
  QZ_BilHeader h;
  h.rows = sourceHeight[level];
  h.cols = sourceWidth[level];
  // Kept aside because the header reader may touch h.rows and h.cols without finding them in the
  // text; the level's own sizes are then put back.
  const long long defaultRows = h.rows, defaultCols = h.cols;
  if (bil_header::Read(bil_header::PathOf(sourcePath[level]), h, nullptr)) {
    if (!h.haveRows) h.rows = defaultRows;
    if (!h.haveCols) h.cols = defaultCols;
  }
  const long long rows = h.rows, cols = h.cols;
  // The counts are checked before the row buffer is sized: a file that does
  // not hold one row of them is no such grid.
  const long long rowStride = std::max<long long>(h.totalRowBytes, 2 * cols);
  // Limits each count to 2^20, which keeps the row buffer within 2 MiB, and wants at least the
  // first row complete in the file.
  if (rows < 1 || cols < 1 || rows > (1 << 20) || cols > (1 << 20) || h.skipBytes < 0 ||
      h.skipBytes + 2 * cols > file.length)
    return 0;
  const QZ_SampleBox b = ImgDemBox(box, int(std::min<long long>(cols, 1 << 30)),
                                   int(std::min<long long>(rows, 1 << 30)), image);
  const int y0 = std::max(0, b.y0), y1 = std::min<long long>(b.y1, rows);
  // An empty overlap is not a failure: there is nothing to fill.
  if (y1 <= y0) return 1;
  // Only the rows the file holds are read: a short file leaves index 0.
  const std::int64_t rowBytes = 2 * cols;
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  const double scale = h.descale;
  for (int i = 0; i < y1 - y0; ++i) {
    // File row k counted from the north holds grid row rows - 1 - k.
    const long long gridRow = y1 - 1 - i;
    // With 100 rows, grid row 99 is file row 0 and grid row 0 is file row 99. The loop starts at
    // the northern edge, so the file is read forwards.
    const long long k = rows - 1 - gridRow;
    const std::size_t got = file.ReadAt(h.skipBytes + k * rowStride, row.data(), row.size());
    // In a row cut off by the end of the file, the missing samples read as the value 0 and get
    // that value's index; a row with no bytes at all is left untouched.
    if (got < row.size()) std::fill(row.begin() + std::ptrdiff_t(got), row.end(), 0);
    if (got == 0) continue;
    std::uint8_t* px = image.Row(int(gridRow - b.y0));
    for (long long c = std::max(0, b.x0); c < std::min<long long>(b.x1, cols); ++c) {
      const unsigned char* s = &row[std::size_t(2 * c)];
      const std::int16_t v = h.bigEndian ? std::int16_t((s[0] << 8) | s[1]) : ImgDemLe16(s);
      // Cuts off instead of rounding, unlike the LEM formula: a stored 1234 with scale 0.1, low
      // 100 and step 10 gives 2.34 and index 2. The top index here is 255.
      const double x = (v * scale - low) / step;
      px[c - b.x0] = std::uint8_t(x > 0 ? (x < 255 ? int(x) : 255) : 0);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- LEM

int QZ_ImgObjDem::ReadLemHeader(const std::string& path, QZ_LemHeader& h) {
  h = QZ_ZeroLemHeader();
  ImgDemFile file(path);
  if (!file.f) return 0;
  unsigned char raw[QZ_LemHeader::kSize] = {};
  // Only the short header is asked for at first, since a version 1 grid may be smaller than the
  // long one.
  if (file.ReadAt(0, raw, QZ_LemHeader::kShortSize) < std::size_t(QZ_LemHeader::kShortSize))
    return 0;
  if (ImgDemLe16(raw) != 20 || ImgDemLe16(raw + 2) != 37) return 0;
  const int version = ImgDemLe16(raw + 4);
  int length = QZ_LemHeader::kShortSize;
  if (version > 1) {
    // Reads again from offset 0, so raw holds one unbroken header for Decode.
    if (file.ReadAt(0, raw, QZ_LemHeader::kSize) < std::size_t(QZ_LemHeader::kSize)) return 0;
    length = QZ_LemHeader::kSize;
  }
  if (!h.Decode(raw, length)) return 0;
  h.version = std::int16_t(version);
  return version;
}

int QZ_ImgObjDem::ReadLemImage(const QZ_SampleBox* box, int level, const QZ_IndexImage& image,
                               float low, float step, const float* table) {
  if (level < 0 || level >= sourceCount) return 0;
  ImgDemFile file(sourcePath[level]);
  if (!file.f) return 0;
  step = ImgDemStep(step);
  QZ_LemHeader h;
  const int version = ReadLemHeader(sourcePath[level], h);
  if (version < 1) return 0;
  // The counts are stored as signed 16-bit numbers but meant as unsigned: 40000 arrives as -25536
  // and the cast restores it.
  const std::int64_t cols = std::uint16_t(h.nx), rows = std::uint16_t(h.ny);
  if (cols < 1 || rows < 1) return 1;
  std::int64_t start = version < 2 ? QZ_LemHeader::kShortSize : QZ_LemHeader::kSize;
  if (version >= 2) {
    // Reading changes the object: its box, extents and value range now follow this file, and later
    // calls such as ChooseLevel and DrawElevation work with them.
    west = h.x0, north = h.y1, east = h.x1, south = h.y0;
    extentX = float(cols * h.step), extentY = float(rows * h.step);
    lowest = h.vmin, highest = h.vmax;
  }
  // An unknown value size is read as 16-bit.
  const int type = h.valueBytes == 1 ? 1 : (h.valueBytes == 4 ? 4 : 2);
  const int w = type;
  const std::int64_t n = cols * rows;
  // Timed files carry 8 bytes before the frame.
  if (version > 2 && h.runLength == 0) {
    const std::int64_t payload = file.length - start;
    // The 8 bytes are inferred from the size. With 100 bytes to a frame, a payload of 108 or 308
    // fits only when 8 are skipped. If both readings fit, as with a frame of 8 and a payload of
    // 16, nothing is skipped.
    if (n * w > 0 && payload >= n * w + 8 && (payload - 8) % (n * w) == 0 && payload % (n * w) != 0)
      start += 8;
  }
  const float scale = std::isfinite(h.scale) ? h.scale : 1.0f;
  const QZ_SampleBox b = ImgDemBox(box, int(cols), int(rows), image);
  const std::int64_t y0 = std::max(0, b.y0), y1 = std::min<std::int64_t>(b.y1, rows);
  const std::int64_t x0 = std::max(0, b.x0), x1 = std::min<std::int64_t>(b.x1, cols);
  if (y1 <= y0 || x1 <= x0) return 1;
  // Converts one grid row. The value function takes grid columns, while px starts at column b.x0,
  // hence the two different indices. The table serves 16-bit values only.
  auto put = [&](std::int64_t r, const auto& value) {  // value(c) of grid row r
    std::uint8_t* px = image.Row(int(r - b.y0));
    for (std::int64_t c = x0; c < x1; ++c)
      px[c - b.x0] = ImgDemLemIndex(float(value(c)), scale, low, step, type == 2 ? table : nullptr);
  };
  if (h.runLength > 0 && type != 4) {
    // The stream is at most n entries; a longer or shorter one fills at most
    // the grid and leaves the rest at 0.
    const std::int64_t bytes = std::min<std::int64_t>(n * w, file.length - start);
    if (bytes <= 0) return 1;
    std::vector<unsigned char> stream(static_cast<std::size_t>(bytes));
    // Cut to the bytes really read, so that ImgDemRuns does not take the unread zeros for runs.
    stream.resize(file.ReadAt(start, stream.data(), stream.size()));
    // Cells the stream does not reach read as 0; each run paints the part of
    // it that falls in the picture's rows and columns.
    for (std::int64_t r = y0; r < y1; ++r) put(r, [](std::int64_t) { return 0.0f; });
    ImgDemRuns(stream, w, n, [&](std::int64_t k, std::int64_t m, float v) {
      // One index serves the whole run, as its cells share one value.
      const std::uint8_t index = ImgDemLemIndex(v, scale, low, step, type == 2 ? table : nullptr);
      std::int64_t at = std::max(k, y0 * cols);
      const std::int64_t end = std::min(k + m, y1 * cols);
      // A run may cross rows, so it is painted row by row: with 10 columns, cells 25 to 34 fill
      // columns 5 to 9 of row 2 and 0 to 4 of row 3. Rows outside the picture were already cut off
      // by at and end.
      while (at < end) {
        const std::int64_t r = at / cols;
        const std::int64_t rowEnd = std::min(end, (r + 1) * cols);
        const std::int64_t c0 = std::max(at - r * cols, x0), c1 = std::min(rowEnd - r * cols, x1);
        std::uint8_t* px = image.Row(int(r - b.y0));
        if (c0 < c1) std::fill(px + (c0 - b.x0), px + (c1 - b.x0), index);
        at = rowEnd;
      }
    });
    return 1;
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(cols * w));
  for (std::int64_t r = y0; r < y1; ++r) {
    // Row 0 of the file is the southernmost, so no flip is needed as it is for BIL.
    const std::size_t got = file.ReadAt(start + r * cols * w, row.data(), row.size());
    // A row held only in part is not drawn at all.
    if (got < row.size()) break;  // the rest of the picture stays 0
    if (type == 1) {
      put(r, [&](std::int64_t c) { return row[std::size_t(c)]; });
    } else if (type == 2) {
      put(r, [&](std::int64_t c) { return ImgDemLe16(&row[std::size_t(2 * c)]); });
    } else {
      put(r, [&](std::int64_t c) {
        float v;
        // Copied because the byte buffer need not be aligned for a float.
        std::memcpy(&v, &row[std::size_t(4 * c)], 4);
        return v;
      });
    }
  }
  return 1;
}

// ---------------------------------------------------------------- mesh text

int QZ_ImgObjDem::ReadGsiMeshImage(const QZ_SampleBox* box, int level, const QZ_IndexImage& image,
                                   float low, float step) {
  if (level < 0 || level >= sourceCount) return 0;
  step = ImgDemStep(step);
  const std::string& path = sourcePath[level];
  const std::size_t mark = path.find("??");
  const int n = mark == std::string::npos ? 1 : 8;
  const QZ_SampleBox b = ImgDemBox(box, sourceWidth[level], sourceHeight[level], image);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      std::string name = path;
      if (n == 8) {
        // The first digit counts files northwards and the second eastwards: "12" holds rows r to
        // 2r - 1 and columns 2c to 3c - 1.
        name[mark] = char('0' + i);
        name[mark + 1] = char('0' + j);
      }
      std::vector<std::string> lines;
      // One unreadable file of a set ends the whole read, though rows already written stay. A file
      // with unusable counts, below, is merely passed over.
      if (!ImgDemReadLines(name, kImgDemMeshMaxBytes, lines) || lines.empty()) return 0;
      const std::string& head = lines[0];
      int c = 0, r = 0;
      // Counts of the header; the flags of every row must fit its buffer and
      // every value of a row the line's buffer.
      if (head.size() > kImgDemMeshHeaderChars || !ImgDemField(head, kImgDemMeshCountsAt, 3, c) ||
          !ImgDemField(head, kImgDemMeshCountsAt + 3, 3, r) || c < 1 || r < 1 ||
          kImgDemMeshFlagsAt + std::size_t(r) > kImgDemMeshHeaderChars ||
          kImgDemMeshValuesAt + 5 * std::size_t(c) > kImgDemMeshLineChars)
        continue;
      // The file's place follows from its own counts, so it can be skipped here only after its
      // header is read.
      if (!(j * c <= b.x1 && (j + 1) * c >= b.x0 && i * r <= b.y1 && (i + 1) * r >= b.y0)) continue;
      std::size_t next = 1;
      for (int k = 0; k < r; ++k) {
        const std::size_t f = kImgDemMeshFlagsAt + std::size_t(k);
        // Such a row must not advance next, or the rows after it would take the wrong lines.
        if (f < head.size() && head[f] == '0') continue;  // the row has no line
        // Lines run from north to south: in file row i = 1 with r = 200, k = 0 is level row 399
        // and k = 199 is row 200.
        const int levelRow = (i + 1) * r - 1 - k;
        if (next >= lines.size()) break;
        // The line is taken before the row is tested, because rows north of the box use up their
        // lines too.
        const std::string& line = lines[next++];
        if (levelRow >= b.y1) continue;
        // Rows only go down from here, so none of those left can reach the box.
        if (levelRow < b.y0) break;
        std::uint8_t* px = image.Row(levelRow - b.y0);
        for (int q = 0; q < c; ++q) {
          const int lc = j * c + q;
          if (lc < b.x0) continue;
          if (lc >= b.x1) break;
          int v = 0;
          // An unreadable or missing field ends the row; its remaining cells are left as they
          // were.
          if (!ImgDemField(line, kImgDemMeshValuesAt + 5 * std::size_t(q), 5, v)) break;
          // Values are in tenths, and the added 1 gives low itself index 1: a field of 1234 with
          // low 100 and step 10 gives 3.34 and index 3.
          const double x = (v / 10.0 - low) / step + 1.0;
          px[lc - b.x0] = std::uint8_t(x > 0 ? (x < 255 ? int(x) : 255) : 0);
        }
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------- run-length writing

int CompressLemFile(const std::string& path, std::string* why) {
  // Returns 0 so that each refusal can report its reason and leave in one statement.
  auto say = [why](const std::string& t) {
    if (why) *why = t;
    return 0;
  };
  std::vector<unsigned char> head(20);
  std::int64_t length = 0;
  std::vector<unsigned char> data;
  int width = 2;
  std::int64_t n = 0;
  {
    // Lives only in this block, so the file is closed again before it is replaced at the end.
    ImgDemFile file(path);
    if (!file.f) return say("cannot open " + path);
    length = file.length;
    if (file.ReadAt(0, head.data(), 20) < 20) return say(path + " is no LEM grid");
    if (ImgDemLe16(&head[0]) != 20 || ImgDemLe16(&head[2]) != 37)
      return say(path + " is no LEM grid");
    if (ImgDemLe16(&head[14]) == 1) return say(path + " is compressed already");
    if (ImgDemLe16(&head[4]) != 1)
      return say(path + " has a long header (version above 1): left as it is");
    const int type = ImgDemLe16(&head[6]);
    if (type == 4 || type == 8) return say(path + " holds floating-point values: left as it is");
    width = type == 1 ? 1 : 2;
    // Both counts are unsigned 16-bit, and the 64-bit product keeps the largest grid from
    // overflowing.
    n = std::int64_t(std::uint16_t(ImgDemLe16(&head[8]))) * std::uint16_t(ImgDemLe16(&head[10]));
    if (n < 1 || 20 + n * width > length)
      return say(path + " is shorter than its header says: left as it is");
    data.resize(std::size_t(n * width));
    if (file.ReadAt(20, data.data(), data.size()) < data.size()) return say("cannot read " + path);
  }
  // Counted in stream entries, not bytes: 900 cells give 596. Grids under 8 cells get a limit of 0
  // or less and are always refused, as the shortest stream has two entries.
  const std::int64_t limit = n * 2 / 3 - 4;
  // The test below runs before the increment, so a run can reach 251 or 30001, which still fits an
  // unsigned byte or a signed 16-bit count.
  const long maxRun = width == 1 ? 250 : 30000;
  std::vector<int> stream;
  auto value = [&](std::int64_t k) {
    return width == 1 ? int(data[std::size_t(k)]) : int(ImgDemLe16(&data[std::size_t(2 * k)]));
  };
  int current = value(0);
  long run = 1;
  stream.push_back(current);
  for (std::int64_t k = 1; k < n; ++k) {
    const int v = value(k);
    // A run that is too long is split by writing the same value again with a new count.
    if (v != current || run > maxRun) {
      stream.push_back(int(run));
      stream.push_back(v);
      current = v;
      // The increment at the end of the loop counts the current cell and makes this 1.
      run = 0;
      // Stopping here also keeps the stream from growing far beyond the limit on grids with few
      // repeats.
      if (std::int64_t(stream.size()) - 1 > limit)
        return say(path + " would not shrink: left as it is");
    }
    ++run;
  }
  // The last run has no following value to close it, so its count is added here and the limit
  // tested once more.
  stream.push_back(int(run));
  if (std::int64_t(stream.size()) - 1 > limit)
    return say(path + " would not shrink: left as it is");
  // Sets the 16-bit field at offset 14 to 1, the mark that the check above reads as compressed
  // already; the other header bytes stay as they were.
  head[14] = 1, head[15] = 0;
  std::vector<unsigned char> out(head);
  out.reserve(20 + stream.size() * std::size_t(width));
  // Low byte first, as ImgDemLe16 reads it; the mask keeps negative values in two's complement, so
  // -1 becomes FF FF.
  for (int v : stream) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    if (width == 2) out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
  }
  platform::AtomicFile af(path, "wb");
  if (!af.IsOpen() || !af.Write(out.data(), out.size()) || !af.Commit())
    return say("cannot write " + path + ": left as it is");
  return 1;
}
