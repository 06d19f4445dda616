// GeoTIFF elevation rasters through libtiff and libgeotiff: the raster's
// corners from its geokeys (geographic, or projected and converted to
// degrees), pixel-is-point rasters widened by half a cell, the GDAL no-data
// tag, and every sample format of 8, 16, 32 and 64 bits. Strips and tiles are
// checked against the file before anything is allocated.
#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>
#include <tiffio.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "maplayers/Dem.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

namespace {

void TiffMessage(const char* module, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  platform::LogText(platform::LogLevel::Debug,
                    std::string("libtiff ") + (module ? module : "") + ": " + buf);
}

std::string DemReadTiffBaseName(const std::string& p) {
  const std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? p : p.substr(k + 1);
}

// Both handles, released together.
struct GeoTiff {
  TIFF* tif = nullptr;
  GTIF* gtif = nullptr;
  GTIFDefn* defn = nullptr;
  ~GeoTiff() {
    if (defn) GTIFFreeDefn(defn);
    if (gtif) GTIFFree(gtif);
    if (tif) XTIFFClose(tif);
  }
};

std::int64_t FileLength(const std::string& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// What the open raster is, checked against the file.
struct Raster {
  std::uint32_t cols = 0, rows = 0;
  std::uint16_t bits = 0, spp = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  int bytesPerSample = 0;  // bits / 8 x samples per pixel (contiguous)
  bool formatTagged = false;  // the file has a SampleFormat tag
  bool tiled = false;
  std::uint32_t tileW = 0, tileH = 0;
};

bool Inspect(TIFF* tif, const std::string& p, Raster& r, std::string& error) {
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.cols) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.rows)) {
    error = "the raster has no width or length";
    return false;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &r.spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &r.format);
  std::uint16_t tagged = 0;
  r.formatTagged = TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &tagged) != 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &r.planar);
  if (r.cols < 1 || r.rows < 1 || r.cols > 65535 || r.rows > 65535 ||
      std::int64_t(r.cols) * r.rows > QZ_Dem::kMaxSamples || r.spp < 1 || r.bits < 1 ||
      r.bits > 64) {
    error = "raster size " + std::to_string(r.cols) + " x " + std::to_string(r.rows) +
            " is empty or beyond the limit";
    return false;
  }
  const int perPixel = r.planar == PLANARCONFIG_SEPARATE ? 1 : r.spp;
  r.bytesPerSample = (r.bits * perPixel) / 8;
  r.tiled = TIFFIsTiled(tif) != 0;
  // The coded data must be able to hold the raster: uncompressed data need
  // every byte, compressed data cannot shrink by more than about 1000 times.
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::int64_t length = FileLength(p);
  const std::int64_t rawBytes = std::int64_t(r.cols) * r.rows * std::max(1, r.bytesPerSample);
  const std::int64_t limit = compression == COMPRESSION_NONE ? length : length * 1100;
  if (length < 0 || rawBytes > limit) {
    error = "the file is too short for a raster of " + std::to_string(r.cols) + " x " +
            std::to_string(r.rows) + " samples";
    return false;
  }
  if (r.tiled) {
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &r.tileW) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &r.tileH) || r.tileW < 1 || r.tileH < 1 ||
        r.tileW > 65536 || r.tileH > 65536 || TIFFTileSize64(tif) <= 0 ||
        TIFFTileSize64(tif) > (std::uint64_t(1) << 30)) {
      error = "bad tile sizes";
      return false;
    }
  } else if (TIFFScanlineSize64(tif) <= 0 ||
             TIFFScanlineSize64(tif) > std::uint64_t(r.cols) * 8 * r.spp) {
    error = "bad scanline size";
    return false;
  }
  return true;
}

// Corners from the geokeys; false (message shown) when they cannot be had.
// west/north from raster corner (0, 0), east/south from (cols, rows).
bool Corners(GeoTiff& g, const Raster& r, bool quiet, double box[4], bool* projected) {
  double x0 = 0, y0 = 0, x1 = r.cols, y1 = r.rows;
  // A pixel-is-point raster ties pixel centres; its cells reach half a cell
  // further out.
  short rasterType = RasterPixelIsArea;
  if (GTIFKeyGet(g.gtif, GTRasterTypeGeoKey, &rasterType, 0, 1) == 1 &&
      rasterType == RasterPixelIsPoint) {
    x0 = y0 = -0.5;
    x1 -= 0.5;
    y1 -= 0.5;
  }
  bool ok = GTIFImageToPCS(g.gtif, &x0, &y0) != 0;
  if (!ok) {
    x0 = 0;
    y0 = 1;
  }
  bool ok2 = GTIFImageToPCS(g.gtif, &x1, &y1) != 0;
  if (!ok2) {
    x1 = 1;
    y1 = 0;
  }
  if ((!ok || !ok2) && !quiet) platform::MessageBox::Show("No geograph coordinates!");
  *projected = false;
  if (ok && ok2 && g.defn && g.defn->DefnSet && g.defn->Model == ModelTypeProjected) {
    // Projected model coordinates become degrees through the raster's own
    // projection; the box holds all four converted corners.
    double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    if (!GTIFProj4ToLatLong(g.defn, 4, xs, ys)) return false;
    *projected = true;
    box[0] = std::min({xs[0], xs[1], xs[2], xs[3]});
    box[2] = std::max({xs[0], xs[1], xs[2], xs[3]});
    box[1] = std::max({ys[0], ys[1], ys[2], ys[3]});
    box[3] = std::min({ys[0], ys[1], ys[2], ys[3]});
    return true;
  }
  box[0] = x0;
  box[1] = y0;
  box[2] = x1;
  box[3] = y1;
  return true;
}

TIFFExtendProc parentExtender = nullptr;

// Makes GDAL's no-data tag (an ASCII number) a known field of every TIFF.
void NoDataExtender(TIFF* tif) {
  static const TIFFFieldInfo info[] = {{TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                        const_cast<char*>("GDALNoDataValue")}};
  if (!TIFFFindField(tif, TIFFTAG_GDAL_NODATA, TIFF_ANY)) TIFFMergeFieldInfo(tif, info, 1);
  if (parentExtender) parentExtender(tif);
}

bool OpenGeoTiff(const std::string& p, GeoTiff& g, bool quiet, bool* defnOk) {
  QZ_RegisterGdalNoDataTag();
  TIFFSetErrorHandler(TiffMessage);
  TIFFSetWarningHandler(TiffMessage);
  g.tif = XTIFFOpen(p.c_str(), "rm");
  if (!g.tif) return false;
  g.gtif = GTIFNew(g.tif);
  if (!g.gtif) return false;
  g.defn = GTIFAllocDefn();
  *defnOk = g.defn && GTIFGetDefn(g.gtif, g.defn);
  if (!*defnOk && !quiet) platform::MessageBox::Show("Not a valid GeoTiff file!");
  return true;
}

// The vertical factor "ZS<number>" of the file name (not of its folders).
double VerticalFactor(const std::string& p) {
  const std::string n = DemReadTiffBaseName(p);
  const std::size_t k = n.find("ZS");
  if (k == std::string::npos) return 1.0;
  char* end = nullptr;
  const double v = platform::StrToDouble(n.c_str() + k + 2, &end);
  return end == n.c_str() + k + 2 ? 1.0 : v;
}

// How one run of samples becomes heights.
struct StoreRule {
  int bits = 16, format = SAMPLEFORMAT_INT, step = 2;
  bool hasNoData = false;
  double noData = 0, zs = 1;
};

// One pass from a run of samples to heights: 8-bit and 32-bit integers
// signed for the signed format, 16-bit ones unless unsigned; the no-data
// value becomes -30000; the range is fed with the samples themselves (8 and
// 16 bits, 16-bit ones not below -29999) or the scaled values (32 and 64
// bits). kSwap reverses the bytes of a file of the other byte order.
template <class T>
T Swapped(T v) {
  if constexpr (sizeof(T) == 1) {
    return v;
  } else {
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    U u;
    std::memcpy(&u, &v, sizeof u);
    if constexpr (sizeof(T) == 2)
      u = __builtin_bswap16(u);
    else if constexpr (sizeof(T) == 4)
      u = __builtin_bswap32(u);
    else
      u = __builtin_bswap64(u);
    std::memcpy(&v, &u, sizeof u);
    return v;
  }
}

// A run of 8- or 16-bit integers one after another: two loops the compiler
// puts on vectors, the conversion and the range of the integers.
template <class T, bool kSwap>
void ConvertPackedIntegers(const unsigned char* b, int n, float* out, float& lo, float& hi) {
  for (int c = 0; c < n; ++c) {
    T raw;
    std::memcpy(&raw, b + std::size_t(c) * sizeof(T), sizeof raw);
    if constexpr (kSwap) raw = Swapped(raw);
    out[c] = float(raw);
  }
  // In the samples' own type: a sample left out counts as the type's
  // largest value for the minimum and its smallest for the maximum, so no
  // sample counted leaves mn > mx.
  T mn = std::numeric_limits<T>::max(), mx = std::numeric_limits<T>::lowest();
  for (int c = 0; c < n; ++c) {
    T raw;
    std::memcpy(&raw, b + std::size_t(c) * sizeof(T), sizeof raw);
    if constexpr (kSwap) raw = Swapped(raw);
    T forMin = raw, forMax = raw;
    if constexpr (std::is_signed_v<T> && sizeof(T) == 2) {
      // 16-bit heights below -29999 are no data (masks rather than
      // selects: the form the compiler puts on vectors).
      const T bad = T(-T(raw < -29999));
      forMin = T((raw & ~bad) | (std::numeric_limits<T>::max() & bad));
      forMax = T((raw & ~bad) | (std::numeric_limits<T>::lowest() & bad));
    }
    mn = std::min(mn, forMin);
    mx = std::max(mx, forMax);
  }
  if (mn <= mx) {
    lo = std::min(lo, float(mn));
    hi = std::max(hi, float(mx));
  }
}

template <class T, bool kSwap, bool kScaled, bool kNoDataTest>
void ConvertRun(const StoreRule& k, const unsigned char* b, int n, float* out, float& lo,
                float& hi) {
  if constexpr (std::is_integral_v<T> && sizeof(T) <= 2 && !kScaled && !kNoDataTest) {
    if (k.step == int(sizeof(T))) return ConvertPackedIntegers<T, kSwap>(b, n, out, lo, hi);
  }
  constexpr bool kWide = sizeof(T) >= 4;
  constexpr bool kShortTest = sizeof(T) == 2;
  const double zs = k.zs, noData = k.noData;
  const int step = k.step;
  float l = lo, h = hi;
  for (int c = 0; c < n; ++c) {
    T raw;
    std::memcpy(&raw, b + std::size_t(c) * step, sizeof raw);
    if constexpr (kSwap) raw = Swapped(raw);
    const float plain = float(raw);
    const float value = kScaled ? float(double(raw) * zs) : plain;
    const float fed = kWide ? value : plain;
    bool ok = true;
    if constexpr (kNoDataTest) ok = double(raw) != noData;
    out[c] = ok ? value : QZ_Dem::kNoData;
    if constexpr (kShortTest) ok = ok && !(fed < -29999.0f);
    l = ok && fed < l ? fed : l;
    h = ok && fed > h ? fed : h;
  }
  lo = l;
  hi = h;
}

using RunFn = void (*)(const StoreRule&, const unsigned char*, int, float*, float&, float&);

template <class T, bool kSwap>
RunFn PickRun(const StoreRule& k) {
  const bool scaled = k.zs != 1.0;
  if (k.hasNoData)
    return scaled ? ConvertRun<T, kSwap, true, true> : ConvertRun<T, kSwap, false, true>;
  return scaled ? ConvertRun<T, kSwap, true, false> : ConvertRun<T, kSwap, false, false>;
}

template <class T>
RunFn PickRun(const StoreRule& k, bool swap) {
  return swap ? PickRun<T, true>(k) : PickRun<T, false>(k);
}

// The converter of a sample format, null for one that is not read.
RunFn RunFor(const StoreRule& k, bool swap) {
  switch (k.bits) {
    case 8:
      return k.format == SAMPLEFORMAT_INT ? PickRun<std::int8_t>(k, swap)
                                          : PickRun<std::uint8_t>(k, swap);
    case 16:
      return k.format == SAMPLEFORMAT_UINT ? PickRun<std::uint16_t>(k, swap)
                                           : PickRun<std::int16_t>(k, swap);
    case 32:
      if (k.format == SAMPLEFORMAT_IEEEFP) return PickRun<float>(k, swap);
      return k.format == SAMPLEFORMAT_INT ? PickRun<std::int32_t>(k, swap)
                                          : PickRun<std::uint32_t>(k, swap);
    case 64: return k.format == SAMPLEFORMAT_IEEEFP ? PickRun<double>(k, swap) : nullptr;
    default: return nullptr;
  }
}

// 16-bit samples without a SampleFormat tag. TIFF takes them as unsigned,
// but old writers left signed heights untagged, so the data decide: read
// unsigned, a sample above 32767 would be a height of more than 32 km. Such
// samples are taken as signed (-32768 .. -1) unless some of them would then
// lie between -29999 (below that: no data) and -11000 m (deeper than any sea),
// which only unsigned data spread over the whole range give. A no-data value
// of the GDAL tag decides first: above 32767 it is unsigned, below 0 signed.
// Without the tag, 65535 alone says nothing: it is the fill of unsigned
// models, and in unsigned data (and in data whose only sample above 32767 it
// is) it is no data, as -32768 is in signed data; -1 stays a height only in
// data that other negative samples show to be signed.
// The grid holds the unsigned samples as floats (NaN where nothing was read);
// this sets the heights (signed or not, no data, the vertical factor) and the
// range as the signed or unsigned reading would have.
struct Untagged16 {
  bool hasNoData = false;
  double noData = 0, zs = 1;
};

// True when the samples are signed heights.
bool Untagged16AreSigned(float* const* table, int cols, int rows, const Untagged16& u) {
  if (u.hasNoData && u.noData > 32767) return false;
  if (u.hasNoData && u.noData < 0) return true;
  bool high = false, spread = false;
  const bool big = std::int64_t(cols) * rows >= (1 << 18);
#pragma omp parallel for reduction(|| : high, spread) if (big)
  for (int y = 0; y < rows; ++y) {
    bool h = false, s = false;
    for (int x = 0; x < cols; ++x) {
      const float v = table[y][x];  // NaN compares false
      h = h || (v > 32767.0f && (u.hasNoData || v != 65535.0f));
      s = s || (v >= 35537.0f && v <= 54535.0f && !(u.hasNoData && double(v) == u.noData));
    }
    high = high || h;
    spread = spread || s;
  }
  return high && !spread;
}

void FinishUntagged16(float* const* table, int cols, int rows, const Untagged16& u,
                      const std::string& p, float& lo, float& hi) {
  const bool isSigned = Untagged16AreSigned(table, cols, rows, u);
  if (isSigned)
    platform::LogText(platform::LogLevel::Info,
                      p + ": 16-bit samples without a sample format are read as signed heights");
  float l = 30000, h = -30000;
  const bool big = std::int64_t(cols) * rows >= (1 << 18);
#pragma omp parallel for reduction(min : l) reduction(max : h) if (big)
  for (int y = 0; y < rows; ++y) {
    float* row = table[y];
    for (int x = 0; x < cols; ++x) {
      const float v = row[x];
      if (std::isnan(v)) {
        row[x] = 0;  // not read
        continue;
      }
      const float raw = isSigned && v > 32767.0f ? v - 65536.0f : v;
      if ((u.hasNoData && double(raw) == u.noData) ||
          (!u.hasNoData && !isSigned && v == 65535.0f)) {
        row[x] = QZ_Dem::kNoData;
        continue;
      }
      row[x] = u.zs != 1.0 ? float(double(raw) * u.zs) : raw;
      if (raw < -29999.0f) continue;
      l = std::min(l, raw);
      h = std::max(h, raw);
    }
  }
  lo = l;
  hi = h;
}

// The team of a parallel read. The read is bound by memory bandwidth, which
// a few threads fill: a fixed team of at most 4 (fewer when the run time
// allows fewer). The team size does not follow the load average: the run
// time's dynamic size reads the 15-minute average, which on a busy machine
// gives one thread long after the machine is quiet again, and a team of 4
// sharing one core is barely slower than one thread (strips are handed out a
// few at a time, so a descheduled thread holds up only its own).
struct ReadTeam {
  int size = 1;
#ifdef _OPENMP
  int wasDynamic = 0;
  ReadTeam()
      : size(std::max(1, std::min(4, omp_get_max_threads()))), wasDynamic(omp_get_dynamic()) {
    omp_set_dynamic(0);
  }
  ~ReadTeam() { omp_set_dynamic(wasDynamic); }
#endif
  ReadTeam(const ReadTeam&) = delete;
  ReadTeam& operator=(const ReadTeam&) = delete;
};

// True in a parallel region of more than one thread.
bool SharedTeam() {
#ifdef _OPENMP
  return omp_get_num_threads() > 1;
#else
  return false;
#endif
}

}  // namespace

void QZ_RegisterGdalNoDataTag() {
  static const bool once = [] {
    parentExtender = TIFFSetTagExtender(NoDataExtender);
    return true;
  }();
  (void)once;
}

int QZ_Dem::ReadGeoTiffHeader(const std::string& p, QZ_LemHeader* header, std::string* error) {
  if (!header) return 0;
  GeoTiff g;
  bool defnOk = false;
  std::string err;
  if (!OpenGeoTiff(p, g, true, &defnOk)) {
    platform::MessageBox::Show("Not a valid GeoTiff file!");
    if (error) *error = "not a TIFF file";
    return 0;
  }
  if (!defnOk) {
    platform::MessageBox::Show("Not a valid GeoTiff file!");
    if (error) *error = "no GeoTIFF keys";
    return 0;
  }
  Raster r;
  if (!Inspect(g.tif, p, r, err)) {
    if (error) *error = err;
    return 0;
  }
  if (r.bytesPerSample < 2) {
    platform::MessageBox::Show("Not a valid GeoTiff(>=16bit) file!");
    if (error) *error = "fewer than 16 bits per sample";
    return 0;
  }
  double box[4];
  bool projected = false;
  if (!Corners(g, r, true, box, &projected)) {
    if (error) *error = "the projected corners cannot be converted to degrees";
    return 0;
  }
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3;
  h.valueBytes = 2;
  h.frameCount = 1;
  h.bands = 1;
  h.vmin = 30000;
  h.vmax = -30000;
  h.nx = std::int16_t(std::uint16_t(r.cols));
  h.ny = std::int16_t(std::uint16_t(r.rows));
  h.x0 = float(box[0]);
  h.y1 = float(box[1]);
  h.x1 = float(box[2]);
  h.y0 = float(box[3]);
  h.scale = 1.0f;
  SetUtmExtent(&h);
  *header = h;
  return 3;
}

int QZ_Dem::ReadGeoTiff(const std::string& p) {
  Clear();
  error_.clear();
  GeoTiff g;
  bool defnOk = false;
  if (!OpenGeoTiff(p, g, false, &defnOk)) {
    platform::MessageBox::Show("Not a valid GeoTiff file!");
    error_ = "not a TIFF file";
    return 0;
  }
  Raster r;
  if (!Inspect(g.tif, p, r, error_)) return 0;
  double box[4];
  bool projected = false;
  if (!Corners(g, r, false, box, &projected)) {
    platform::MessageBox::Show("No geograph coordinates!");
    error_ = "the projected corners cannot be converted to degrees";
    return 0;
  }
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.version = 3;
  h.valueBytes = 2;
  h.frameCount = 1;
  h.bands = 1;
  h.scale = 1.0f;
  h.nx = std::int16_t(std::uint16_t(r.cols));
  h.ny = std::int16_t(std::uint16_t(r.rows));
  h.x0 = float(box[0]);
  h.y1 = float(box[1]);
  h.x1 = float(box[2]);
  h.y0 = float(box[3]);
  path = p;
  SetUtmExtent(&h);
  header = h;
  const double zs = VerticalFactor(p);
  // The GDAL no-data tag marks cells without data.
  bool hasNoData = false;
  double noData = 0;
  char* noDataText = nullptr;
  if (TIFFGetField(g.tif, TIFFTAG_GDAL_NODATA, &noDataText) && noDataText) {
    char* end = nullptr;
    noData = platform::StrToDouble(noDataText, &end);
    hasNoData = end != noDataText;
  }
  const int bits = r.bits, format = r.format;
  const int step = r.planar == PLANARCONFIG_SEPARATE ? bits / 8 : (bits / 8) * r.spp;
  const bool readable = (bits == 8 || bits == 16 || bits == 32 || bits == 64) &&
                        !(bits == 64 && format != SAMPLEFORMAT_IEEEFP);
  StoreRule rule;
  rule.bits = bits, rule.format = format, rule.step = step;
  rule.hasNoData = hasNoData, rule.noData = noData, rule.zs = zs;
  // Untagged 16-bit samples are read as they are and decided afterwards.
  const bool untagged16 = readable && bits == 16 && !r.formatTagged;
  Untagged16 later;
  if (untagged16) {
    later.hasNoData = hasNoData, later.noData = noData, later.zs = zs;
    rule.format = SAMPLEFORMAT_UINT, rule.hasNoData = false, rule.zs = 1;
  }
  const float unread = untagged16 ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
  float lo = 30000, hi = -30000;
  const int cols = int(r.cols), rows = int(r.rows);
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(g.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(rowsPerStrip, r.rows);
  const std::uint64_t scanline = TIFFScanlineSize64(g.tif);
  const bool byStrip = readable && !r.tiled && r.planar == PLANARCONFIG_CONTIG &&
                       rowsPerStrip > 0 &&
                       TIFFNumberOfStrips(g.tif) == (r.rows + rowsPerStrip - 1) / rowsPerStrip &&
                       std::uint64_t(rowsPerStrip) * scanline <= (std::uint64_t(1) << 30) &&
                       scanline >= std::uint64_t(cols) * std::uint64_t(step);
  // Uncompressed strips are read as they are stored and converted with the
  // file's byte order in the same pass; decoded ones come in the machine's.
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(g.tif, TIFFTAG_COMPRESSION, &compression);
  const bool rawStrips = byStrip && compression == COMPRESSION_NONE;
  const RunFn decoded = readable ? RunFor(rule, false) : nullptr;
  const RunFn stored = rawStrips ? RunFor(rule, TIFFIsByteSwapped(g.tif) != 0) : decoded;
  // Strips fill every sample (the rows of strips that cannot be read are
  // zeroed afterwards), so only the other layouts start from a zeroed grid.
  if (!(byStrip ? AllocateForOverwrite() : Allocate())) {
    platform::MessageBox::Show("Can not alloc enough memory for GeoTiff file!");
    error_ = "no memory for the grid";
    return 0;
  }
  if (byStrip) {
    // Strips are read in parallel, each thread through a TIFF handle of its
    // own, into a strip buffer of its own and from there converted into the
    // destination rows (grid row rows-1-s holds raster row s). A strip that
    // cannot be read ends the raster there, as a sequential read would: its
    // rows and all later ones are zero and take no part in the value range.
    // The team: see ReadTeam.
    const std::uint32_t strips = TIFFNumberOfStrips(g.tif);
    std::vector<float> stripLo(strips, 30000), stripHi(strips, -30000);
    std::vector<char> stripOk(strips, 0);
    const bool parallel = std::int64_t(cols) * rows >= (std::int64_t(1) << 18) && strips > 1;
    float** table = rowTable_.data();
    const std::size_t stripBytes = std::size_t(std::uint64_t(rowsPerStrip) * scanline);
    const ReadTeam team;
#pragma omp parallel if (parallel) num_threads(team.size)
    {
      // Plain reads: no mapping of the file, whose pages would each be
      // faulted in.
      TIFF* own = TIFFOpen(p.c_str(), "rm");
      if (!own && !SharedTeam()) own = g.tif;
      std::vector<unsigned char> buf;
      if (own) buf.resize(stripBytes);
#pragma omp for schedule(dynamic, 2)
      for (std::int64_t k = 0; k < std::int64_t(strips); ++k) {
        if (!own) continue;
        const int first = int(k * rowsPerStrip);
        const int n = std::min(int(rowsPerStrip), rows - first);
        const tmsize_t need = tmsize_t(std::size_t(n) * scanline);
        const tmsize_t got = rawStrips
                                 ? TIFFReadRawStrip(own, std::uint32_t(k), buf.data(), need)
                                 : TIFFReadEncodedStrip(own, std::uint32_t(k), buf.data(), need);
        if (got < need) continue;
        float tlo = 30000, thi = -30000;
        for (int y = 0; y < n; ++y)
          stored(rule, buf.data() + std::size_t(y) * scanline, cols,
                 table[std::size_t(rows - 1 - (first + y))], tlo, thi);
        stripLo[std::size_t(k)] = tlo;
        stripHi[std::size_t(k)] = thi;
        stripOk[std::size_t(k)] = 1;
      }
      if (own && own != g.tif) TIFFClose(own);
    }
    std::uint32_t good = 0;
    while (good < strips && stripOk[good]) {
      lo = std::min(lo, stripLo[good]);
      hi = std::max(hi, stripHi[good]);
      ++good;
    }
    if (good < strips) {
      platform::LogText(platform::LogLevel::Warning,
                        p + ": strip " + std::to_string(good) + " cannot be read");
      for (int s = int(good * rowsPerStrip); s < rows; ++s)
        std::fill_n(rowTable_[std::size_t(rows - 1 - s)], cols, unread);
    }
  } else if (readable && !r.tiled) {
    std::vector<unsigned char> buf(std::size_t(TIFFScanlineSize64(g.tif)));
    for (int s = 0; s < rows; ++s) {
      if (TIFFReadScanline(g.tif, buf.data(), std::uint32_t(s), 0) < 0) {
        platform::LogText(platform::LogLevel::Warning,
                          p + ": scanline " + std::to_string(s) + " cannot be read");
        for (; s < rows; ++s) std::fill_n(rowTable_[std::size_t(rows - 1 - s)], cols, unread);
        break;
      }
      decoded(rule, buf.data(), cols, rowTable_[std::size_t(rows - 1 - s)], lo, hi);
    }
  } else if (readable) {
    // Tiles are decoded in parallel as strips are, each into its own
    // rectangle of the grid; a tile that cannot be read stays zero.
    const std::uint64_t tileBytes = TIFFTileSize64(g.tif);
    const std::size_t tileRow = std::size_t(TIFFTileRowSize64(g.tif));
    const std::int64_t across = (r.cols + r.tileW - 1) / r.tileW;
    const std::int64_t tiles = across * ((r.rows + r.tileH - 1) / r.tileH);
    const bool parallel = std::int64_t(cols) * rows >= (std::int64_t(1) << 18) && tiles > 1 &&
                          tileBytes <= (std::uint64_t(64) << 20);
    float** table = rowTable_.data();
    float l = lo, h = hi;
    int bad = 0;
    const ReadTeam team;
#pragma omp parallel if (parallel) num_threads(team.size) reduction(min : l) reduction(max : h) \
    reduction(+ : bad)
    {
      TIFF* own = SharedTeam() ? TIFFOpen(p.c_str(), "rm") : g.tif;
      std::vector<unsigned char> tile;
      if (own) tile.resize(std::size_t(tileBytes));
#pragma omp for schedule(dynamic)
      for (std::int64_t k = 0; k < tiles; ++k) {
        const std::uint32_t tx = std::uint32_t(k % across) * r.tileW;
        const std::uint32_t ty = std::uint32_t(k / across) * r.tileH;
        const int n = int(std::min(r.tileW, r.cols - tx));
        if (!own || TIFFReadTile(own, tile.data(), tx, ty, 0, 0) < 0) {
          ++bad;
          for (std::uint32_t y = 0; y < r.tileH && ty + y < r.rows; ++y)
            std::fill_n(table[std::size_t(rows - 1 - int(ty + y))] + tx, n, unread);
          continue;
        }
        float tlo = 30000, thi = -30000;
        for (std::uint32_t y = 0; y < r.tileH && ty + y < r.rows; ++y)
          decoded(rule, tile.data() + y * tileRow, n,
                  table[std::size_t(rows - 1 - int(ty + y))] + tx, tlo, thi);
        l = std::min(l, tlo);
        h = std::max(h, thi);
      }
      if (own && own != g.tif) TIFFClose(own);
    }
    lo = l;
    hi = h;
    if (bad > 0)
      platform::LogText(platform::LogLevel::Warning,
                        p + ": " + std::to_string(bad) + " tiles cannot be read");
  } else {
    platform::LogText(platform::LogLevel::Warning,
                      p + ": samples of " + std::to_string(bits) + " bits are not read");
  }
  if (untagged16) FinishUntagged16(rowTable_.data(), cols, rows, later, p, lo, hi);
  header.vmin = lo;
  header.vmax = hi;
  return 1;
}
