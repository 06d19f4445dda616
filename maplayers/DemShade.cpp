// 24-bit pictures of an elevation grid: colour maps through the three kinds
// of palette, relief lit from a direction or shaded by slope, grey relief and
// a red/cyan stereo picture. Pixel row r of the buffer holds grid row r (the
// southern row first, as the bottom-up bitmap stores it); colours are stored
// blue, green, red. The pixel loops run over image rows in parallel; every
// row writes only its own pixels and reads the grid, the light and the
// palette, none of which changes meanwhile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/Palette.h"
#include "core/TargetClones.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "platform/ImageKit.h"

namespace {

constexpr float kDemShadeEmpty = -29000.0f;  // heights not above this have no data

// The image for the grid (zeroed when it cannot be had) with its rows.
struct Canvas {
  platform::ImageDesc image;
  std::uint8_t* base = nullptr;  // first stored row = southern grid row
  std::int64_t stride = 0;
  bool Make(int cols, int rows) {
    try {
      // Every byte of every row is written by the pixel loop that follows
      // (ZeroOutside covers what a loop leaves), so the rows are not zeroed
      // here and each thread touches its own rows first.
      image.dib = platform::Dib::CreateForOverwrite(cols, rows, 24);
    } catch (const std::bad_alloc&) {
      image = platform::ImageDesc();
    }
    if (image.IsEmpty()) return false;
    image.SelectAll();
    base = image.dib.Row(rows - 1);
    stride = image.dib.Stride();
    return true;
  }
  std::uint8_t* Pixel(int r, int c) const { return base + r * stride + 3 * std::int64_t(c); }
  // Zeroes row r outside the pixels c0 .. c1 - 1 (the padding too).
  void ZeroOutside(int r, int c0, int c1) const {
    std::uint8_t* row = base + r * stride;
    c0 = std::max(c0, 0);
    c1 = std::max(c1, c0);
    std::memset(row, 0, std::size_t(3 * std::int64_t(c0)));
    const std::int64_t end = 3 * std::int64_t(c1);
    if (end < stride) std::memset(row + end, 0, std::size_t(stride - end));
  }
};

inline void Put(std::uint8_t* px, const unsigned char rgb[3]) {
  px[0] = rgb[2];
  px[1] = rgb[1];
  px[2] = rgb[0];
}
inline void PutGrey(std::uint8_t* px, int g) { px[0] = px[1] = px[2] = std::uint8_t(g); }
inline void PutWhite(std::uint8_t* px) { px[0] = px[1] = px[2] = 255; }

// Unnormalised normal of interior cell (i, j): the cross product of the unit
// vectors towards the north-east and the north-west neighbours.
struct Normal {
  double x, y, z;
};
inline Normal CellNormal(float* const* g, int i, int j, double s) {
  const double h = g[i][j];
  double ax = s, ay = s, az = g[i + 1][j + 1] - h;
  double bx = -s, by = s, bz = g[i + 1][j - 1] - h;
  double la = std::sqrt(ax * ax + ay * ay + az * az);
  double lb = std::sqrt(bx * bx + by * by + bz * bz);
  if (la > 0) {
    ax /= la;
    ay /= la;
    az /= la;
  } else {
    ax = ay = 0;
    az = 1;
  }
  if (lb > 0) {
    bx /= lb;
    by /= lb;
    bz /= lb;
  } else {
    bx = by = 0;
    bz = 1;
  }
  return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

inline double Dot(const Normal& n, const QZ_Vector3D& l) {
  return n.x * l.x + n.y * l.y + n.z * l.z;
}

inline double UnitZ(const Normal& n) {
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return len > 0 ? n.z / len : 1.0;
}

// The palette's own hue, saturation and brightness of v with the saturation
// and brightness multiplied by the factors (kept within 0..1).
inline void ShadedColour(const QZ_Pal1C& pal, double v, double sf, double vf,
                         unsigned char rgb[3]) {
  double hsv[3];
  pal.ValueToHSV3(v, hsv);
  QZ_HSV c;
  c.h = hsv[0];
  c.s = std::clamp(hsv[1] * sf, 0.0, 1.0);
  c.v = std::clamp(hsv[2] * vf, 0.0, 1.0);
  HsvToRgbBytes(c, rgb);
}

double ProjectedSpacing(const QZ_LemHeader& h, int cols) {
  return (double(h.bounds[2]) - h.bounds[0]) / cols;
}

// The grey of lit relief for the cells n0 .. n1 - 1 of a row (heights h0,
// the northern row h1) into out: the arithmetic of CellNormal and Dot, step
// for step, written without branches so that the compiler can run it on
// vectors (every lane rounds as the scalar operation does; the file is built
// without errno for sqrt, whose arguments are never negative here). The
// spacing s must be large enough for s * s to be positive: the vectors to
// the neighbours then always have a length.
LV_TARGET_CLONES_AVX2
void LitRow(const float* h0, const float* h1, int n0, int n1, double s, double lx, double ly,
            double lz, int* out) {
  for (int j = n0; j < n1; ++j) {
    const double h = h0[j];
    const double az0 = h1[j + 1] - h, bz0 = h1[j - 1] - h;
    const double la = std::sqrt(s * s + s * s + az0 * az0);
    const double lb = std::sqrt(-s * -s + s * s + bz0 * bz0);
    const double ax = s / la, ay = s / la, az = az0 / la;
    const double bx = -s / lb, by = s / lb, bz = bz0 / lb;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double v = (nx * lx + ny * ly + nz * lz) * 255;
    const double c = v < 0 ? 0.0 : (255.0 < v ? 255.0 : v);
    const int grey = int(c);
    out[j] = float(h) <= kDemShadeEmpty ? 0 : grey;
  }
}

// Small pictures are not worth a team of threads.
constexpr std::int64_t kParallelCells = 1 << 16;

// Runs f(i, j, h, px) over the interior cells of the grid, rows in parallel.
template <class F>
void Interior(float* const* g, int cols, int rows, const Canvas& cv, bool parallel, F f) {
  parallel = parallel && std::int64_t(cols) * rows >= kParallelCells;
#pragma omp parallel for schedule(static) if (parallel)
  for (int i = 0; i < rows; ++i) {
    if (i == 0 || i == rows - 1) {
      cv.ZeroOutside(i, 0, 0);
      continue;
    }
    cv.ZeroOutside(i, 1, cols - 1);
    for (int j = 1; j < cols - 1; ++j) f(i, j, g[i][j], cv.Pixel(i, j));
  }
}

template <class F>
void Every(float* const* g, int cols, int rows, const Canvas& cv, bool parallel, F f) {
  parallel = parallel && std::int64_t(cols) * rows >= kParallelCells;
#pragma omp parallel for schedule(static) if (parallel)
  for (int i = 0; i < rows; ++i) {
    cv.ZeroOutside(i, 0, cols);
    for (int j = 0; j < cols; ++j) f(i, j, g[i][j], cv.Pixel(i, j));
  }
}

// The colours of a one-value palette over its value range as a table of
// bins, so that a picture's pixels look their colour up instead of asking
// the palette each. The bin of a height is (h - lo) * scale, whole part;
// the floats of one bin are found exactly (the bin of a float never falls
// as the float grows), and a bin serves them only when the palette gives
// one colour at its first float, its last and its middle (its colour forms
// are monotone within so narrow a bin). Every other height (a bin where
// the colour changes, a value that is not a number) asks the palette, so
// the picture is the one the palette draws pixel by pixel.
struct DemShadeColourTable {
  static constexpr int kBins = 1 << 16;
  static constexpr std::uint32_t kSure = 1u << 24;
  double lo = 0, hi = 0, scale = 0;
  std::vector<std::uint32_t> bins;  // blue, green, red bytes and kSure
  // Below and above the range, for a palette that clamps (the plain one).
  bool clamps = false;
  std::uint32_t below = 0, above = 0;
  // What the table was made from (the plain palette's settings).
  int type = 0;
  double vmin = 0, vmax = 0, hue1 = 0, hue2 = 0, invSpan = 0;

  static std::uint32_t Colour(const QZ_Pal1C& pal, double v) {
    unsigned char rgb[3];
    pal.ValueToRGBBytes(v, rgb, 1.0);
    return std::uint32_t(rgb[2]) | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[0]) << 16;
  }
  bool Same(const QZ_Pal1C& pal) const {
    return pal.type == type && pal.vmin == vmin && pal.vmax == vmax && pal.hue1 == hue1 &&
           pal.hue2 == hue2 && pal.invSpan == invSpan;
  }
  int BinOf(float h) const { return std::min(int((double(h) - lo) * scale), kBins - 1); }
  // Floats in the order of their values as integers, and back.
  static std::int64_t Order(float f) {
    std::int32_t i;
    std::memcpy(&i, &f, 4);
    return i >= 0 ? std::int64_t(i) : -std::int64_t(i & 0x7fffffff);
  }
  static float FromOrder(std::int64_t o) {
    const std::int32_t i = o >= 0 ? std::int32_t(o) : std::int32_t(std::uint32_t(-o) | 0x80000000u);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
  }
  // The first float of [f0, f1] (the floats of the range) in bin k or
  // above, by halving: the bin never falls as the float grows.
  float FirstOf(int k, std::int64_t o0, std::int64_t o1) const {
    while (o0 < o1) {
      const std::int64_t m = o0 + (o1 - o0) / 2;
      if (BinOf(FromOrder(m)) >= k)
        o1 = m;
      else
        o0 = m + 1;
    }
    return FromOrder(o0);
  }
  // False when the range gives no bins (empty, not finite, too narrow).
  bool Make(const QZ_Pal1C& pal) {
    const double a = std::min(pal.vmin, pal.vmax), b = std::max(pal.vmin, pal.vmax);
    if (!(b > a) || !std::isfinite(a) || !std::isfinite(b)) return false;
    lo = a, hi = b;
    scale = kBins / (b - a);
    if (!std::isfinite(scale)) return false;
    // first[k]: the first float of bin k; first[kBins]: the first float above hi.
    float bottom = float(a), top = float(b);
    if (double(bottom) < a) bottom = std::nextafter(bottom, HUGE_VALF);
    if (double(top) > b) top = std::nextafter(top, -HUGE_VALF);
    if (!(bottom <= top)) return false;
    const std::int64_t o0 = Order(bottom), o1 = Order(top);
    std::vector<float> first(std::size_t(kBins) + 1);
#pragma omp parallel for schedule(static)
    for (int k = 0; k < kBins; ++k) first[std::size_t(k)] = FirstOf(k, o0, o1);
    first[std::size_t(kBins)] = std::nextafter(top, HUGE_VALF);
    bins.assign(std::size_t(kBins), 0);
#pragma omp parallel for schedule(static)
    for (int k = 0; k < kBins; ++k) {
      const float f0 = first[std::size_t(k)];
      const float f1 = std::nextafter(first[std::size_t(k) + 1], -HUGE_VALF);
      if (!(f0 <= f1) || double(f1) > b || BinOf(f0) != k || BinOf(f1) != k) continue;
      const std::uint32_t c = Colour(pal, f0);
      if (Colour(pal, f1) != c || Colour(pal, 0.5 * (double(f0) + double(f1))) != c) continue;
      bins[std::size_t(k)] = c | kSure;
    }
    // The plain palette clamps the value into its range before colouring.
    clamps = typeid(pal) == typeid(QZ_Pal1C);
    below = Colour(pal, a);
    above = Colour(pal, b);
    type = pal.type, vmin = pal.vmin, vmax = pal.vmax, hue1 = pal.hue1, hue2 = pal.hue2;
    invSpan = pal.invSpan;
    return true;
  }
  // The colour of height h (blue, green, red in the low bytes).
  std::uint32_t Look(const QZ_Pal1C& pal, float h) const {
    const double v = h;
    if (!(v >= lo && v <= hi)) {  // outside, or not a number
      if (clamps && v < lo) return below;
      if (clamps && v > hi) return above;
      return Colour(pal, v);
    }
    const std::uint32_t c = bins[std::size_t(BinOf(h))];
    return (c & kSure) ? c : Colour(pal, v);
  }
};

// The table of a plain palette is kept for the next picture with the same
// settings (a map redraws its terrain with one palette many times); tables
// of other palettes are made for the one picture.
std::shared_ptr<const DemShadeColourTable> DemShadeTableFor(const QZ_Pal1C& pal,
                                                            std::int64_t pixels) {
  static std::mutex kept;
  static std::shared_ptr<const DemShadeColourTable> last;
  const bool plain = typeid(pal) == typeid(QZ_Pal1C);
  if (plain) {
    std::lock_guard<std::mutex> lock(kept);
    if (last && last->Same(pal)) return last;
  }
  // A table costs about three palette calls a bin: not for small pictures.
  if (pixels < 8 * std::int64_t(DemShadeColourTable::kBins)) return nullptr;
  auto t = std::make_shared<DemShadeColourTable>();
  if (!t->Make(pal)) return nullptr;
  if (plain) {
    std::lock_guard<std::mutex> lock(kept);
    last = t;
  }
  return t;
}

// Pixels of one row for LegendPixels: the colour of each height as the
// table gives it, white where there is no data. Eight heights at a time
// take the table's colours when all are inside its range and their bins
// are sure; any other group of eight goes height by height.
inline std::uint32_t DemShadeLegendPixel(const DemShadeColourTable& t, const QZ_Pal1C& pal,
                                         float h) {
  if (h <= kDemShadeEmpty) return 0xFFFFFFFFu;
  return 0xFF000000u | (t.Look(pal, h) & 0xFFFFFFu);
}

void DemShadeLegendRowPlain(const DemShadeColourTable& t, const QZ_Pal1C& pal, const float* h,
                            std::uint32_t* out, int n) {
  for (int x = 0; x < n; ++x) out[x] = DemShadeLegendPixel(t, pal, h[x]);
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void DemShadeLegendRowWide(const DemShadeColourTable& t,
                                                           const QZ_Pal1C& pal, const float* h,
                                                           std::uint32_t* out, int n) {
  const __m256d lo = _mm256_set1_pd(t.lo), hi = _mm256_set1_pd(t.hi);
  const __m256d scale = _mm256_set1_pd(t.scale);
  const __m128i last = _mm_set1_epi32(DemShadeColourTable::kBins - 1);
  const __m256i sure = _mm256_set1_epi32(int(DemShadeColourTable::kSure));
  const __m256i colour = _mm256_set1_epi32(0xFFFFFF), opaque = _mm256_set1_epi32(int(0xFF000000u));
  const __m256 empty = _mm256_set1_ps(kDemShadeEmpty);
  const int* bins = reinterpret_cast<const int*>(t.bins.data());
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256 f = _mm256_loadu_ps(h + x);
    const __m256d v0 = _mm256_cvtps_pd(_mm256_castps256_ps128(f));
    const __m256d v1 = _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1));
    // Inside [lo, hi] (false for a value that is not a number), with data.
    const __m256d in0 =
        _mm256_and_pd(_mm256_cmp_pd(v0, lo, _CMP_GE_OQ), _mm256_cmp_pd(v0, hi, _CMP_LE_OQ));
    const __m256d in1 =
        _mm256_and_pd(_mm256_cmp_pd(v1, lo, _CMP_GE_OQ), _mm256_cmp_pd(v1, hi, _CMP_LE_OQ));
    const int data = _mm256_movemask_ps(_mm256_cmp_ps(f, empty, _CMP_GT_OQ));
    if (((_mm256_movemask_pd(in0) | _mm256_movemask_pd(in1) << 4) & data) != 0xFF) {
      for (int k = 0; k < 8; ++k) out[x + k] = DemShadeLegendPixel(t, pal, h[x + k]);
      continue;
    }
    // BinOf: the whole part of (h - lo) * scale, at most the last bin.
    const __m128i b0 =
        _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(v0, lo), scale)), last);
    const __m128i b1 =
        _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(v1, lo), scale)), last);
    const __m256i c = _mm256_i32gather_epi32(bins, _mm256_set_m128i(b1, b0), 4);
    if (_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(c, sure), sure))) != 0xFF) {
      for (int k = 0; k < 8; ++k) out[x + k] = DemShadeLegendPixel(t, pal, h[x + k]);
      continue;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_or_si256(_mm256_and_si256(c, colour), opaque));
  }
  DemShadeLegendRowPlain(t, pal, h + x, out + x, n - x);
}
// Pixels of 4 bytes to pixels of 3 (the first three bytes of each).
__attribute__((target("avx2"))) void DemShadePack24(const std::uint32_t* in, std::uint8_t* out,
                                                    int n) {
  const __m128i keep = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i p =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), keep);
    const std::int64_t lo8 = _mm_cvtsi128_si64(p);
    const std::int32_t hi4 = _mm_extract_epi32(p, 2);
    std::memcpy(out + 3 * std::int64_t(x), &lo8, 8);
    std::memcpy(out + 3 * std::int64_t(x) + 8, &hi4, 4);
  }
  for (; x < n; ++x) std::memcpy(out + 3 * std::int64_t(x), in + x, 3);
}
bool DemShadeWide() {
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}
#else
bool DemShadeWide() { return false; }
#endif

}  // namespace

bool QZ_Dem::LegendPixels(const QZ_Pal1C* palette, std::uint32_t* top, std::int64_t stride,
                          int col0, int row0, int w, int h) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  float* const* g = GetGrid();
  if (!g || !palette || !top || cols < 1 || rows < 1 || col0 < 0 || row0 < 0 || w < 0 || h < 0 ||
      col0 + std::int64_t(w) > cols || row0 + std::int64_t(h) > rows)
    return false;
  const QZ_Pal1C& pal = *palette;
  const std::shared_ptr<const DemShadeColourTable> table =
      DemShadeTableFor(pal, std::int64_t(cols) * rows);
  const bool parallel = std::int64_t(w) * h >= kParallelCells;
  const bool wide = DemShadeWide();
  // Blocks of rows taken in turn, so that a thread held up elsewhere does
  // not hold back the picture.
#pragma omp parallel for schedule(dynamic, 8) if (parallel)
  for (int y = 0; y < h; ++y) {
    const float* z = g[rows - 1 - (row0 + y)] + col0;
    std::uint32_t* out = top + y * stride;
    if (!table) {
      for (int x = 0; x < w; ++x) {
        if (z[x] <= kDemShadeEmpty) {
          out[x] = 0xFFFFFFFFu;
          continue;
        }
        unsigned char rgb[3];
        pal.ValueToRGBBytes(z[x], rgb, 1.0);
        out[x] = 0xFF000000u | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
      }
    } else if (wide) {
#if defined(__GNUC__) && defined(__x86_64__)
      DemShadeLegendRowWide(*table, pal, z, out, w);
#endif
    } else {
      DemShadeLegendRowPlain(*table, pal, z, out, w);
    }
  }
  return true;
}

platform::ImageDesc QZ_Dem::MakeLegendImage(const QZ_Pal1C* palette, int mode,
                                            const QZ_Vector3D* light) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  Canvas cv;
  float* const* g = GetGrid();
  if (cols == 0 || !g || !palette || !cv.Make(cols, rows)) return {};
  const QZ_Pal1C& pal = *palette;
  const double s = ProjectedSpacing(header, cols);
  const QZ_Vector3D l = light ? *light : QZ_Vector3D(0.0, 0.0, 1.0);
  if (mode == 0) {
    const std::shared_ptr<const DemShadeColourTable> table =
        DemShadeTableFor(pal, std::int64_t(cols) * rows);
    if (table && DemShadeWide()) {
#if defined(__GNUC__) && defined(__x86_64__)
      // A row's colours as the map's picture has them, then packed to 3
      // bytes; blocks of rows taken in turn, as LegendPixels takes them.
      const DemShadeColourTable& t = *table;
      const bool parallel = std::int64_t(cols) * rows >= kParallelCells;
#pragma omp parallel if (parallel)
      {
        std::vector<std::uint32_t> line(static_cast<std::size_t>(cols));
#pragma omp for schedule(dynamic, 8)
        for (int i = 0; i < rows; ++i) {
          cv.ZeroOutside(i, 0, cols);
          DemShadeLegendRowWide(t, pal, g[i], line.data(), cols);
          DemShadePack24(line.data(), cv.Pixel(i, 0), cols);
        }
      }
#endif
    } else if (table) {
      const DemShadeColourTable& t = *table;
      Every(g, cols, rows, cv, true, [&](int, int, float h, std::uint8_t* px) {
        if (h <= kDemShadeEmpty) return PutWhite(px);
        const std::uint32_t c = t.Look(pal, h);
        px[0] = std::uint8_t(c), px[1] = std::uint8_t(c >> 8), px[2] = std::uint8_t(c >> 16);
      });
    } else {
      Every(g, cols, rows, cv, true, [&](int, int, float h, std::uint8_t* px) {
        if (h <= kDemShadeEmpty) return PutWhite(px);
        unsigned char rgb[3];
        pal.ValueToRGBBytes(h, rgb, 1.0);
        Put(px, rgb);
      });
    }
  } else {
    Interior(g, cols, rows, cv, true, [&](int i, int j, float h, std::uint8_t* px) {
      if (h <= kDemShadeEmpty) return PutWhite(px);
      const Normal n = CellNormal(g, i, j, s);
      double f;
      if (mode == 1) {
        f = Dot(n, l);
      } else {
        const double z = UnitZ(n);
        f = z * z;
      }
      unsigned char rgb[3];
      ShadedColour(pal, h, 1.0, f, rgb);
      Put(px, rgb);
    });
  }
  return std::move(cv.image);
}

platform::ImageDesc QZ_Dem::MakeHsvImage(const QZ_Pal3C* palette, int mode,
                                         const QZ_Vector3D* light) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  Canvas cv;
  float* const* g = GetGrid();
  if (cols == 0 || !g || !palette || !cv.Make(cols, rows)) return {};
  const QZ_Pal3C& pal = *palette;
  const double s = header.step;
  const QZ_Vector3D l = light ? *light : QZ_Vector3D(0.0, 0.0, 1.0);
  if (mode == 0) {
    Every(g, cols, rows, cv, false, [&](int, int, float h, std::uint8_t* px) {
      if (h <= kDemShadeEmpty) return PutWhite(px);
      unsigned char rgb[3];
      pal.HueToRGBBytes(h, rgb);
      Put(px, rgb);
    });
  } else {
    Interior(g, cols, rows, cv, false, [&](int i, int j, float h, std::uint8_t* px) {
      if (h <= kDemShadeEmpty) return PutWhite(px);
      const Normal n = CellNormal(g, i, j, s);
      const double f = mode == 1 ? Dot(n, l) : n.z * n.z;
      unsigned char rgb[3];
      pal.ValuesToRGBBytes(h, 1.0, f, rgb);
      Put(px, rgb);
    });
  }
  return std::move(cv.image);
}

platform::ImageDesc QZ_Dem::MakePaletteImage(const QZ_Pal1C* palette, const QZ_Vector3D* light) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  Canvas cv;
  float* const* g = GetGrid();
  if (cols == 0 || !g || !palette || !cv.Make(cols, rows)) return {};
  const QZ_Pal1C& pal = *palette;
  const double s = ProjectedSpacing(header, cols);
  Interior(g, cols, rows, cv, true, [&](int i, int j, float h, std::uint8_t* px) {
    if (h <= kDemShadeEmpty) return PutWhite(px);
    // A face turned away from the light is dark, not a wrapped colour.
    const double f =
        light ? std::max(0.0, double(float(Dot(CellNormal(g, i, j, s), *light)))) : 1.0;
    unsigned char rgb[3];
    pal.ValueToRGBBytes(h, rgb, f);
    Put(px, rgb);
  });
  return std::move(cv.image);
}

platform::ImageDesc QZ_Dem::MakeHeightImage() {
  QZ_Pal3C pal;
  pal.channel[0].name = "Z-vale";
  pal.channel[1].name = "None";
  pal.channel[2].name = "Light";
  pal.Set(header.vmin, header.vmax, 1.0, 0, 360, 0, 1, 1.0, 0, 1, 0, 1, 1.0, 0, 1);
  const QZ_Vector3D light(135.0, 60.0);
  return MakeHsvImage(&pal, 0, &light);
}

platform::ImageDesc QZ_Dem::MakeShadeImage(float exaggeration, const QZ_Vector3D* light) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  Canvas cv;
  float* const* g = GetGrid();
  if (cols == 0 || !g || !cv.Make(cols, rows)) return {};
  const double s = ProjectedSpacing(header, cols) / (exaggeration != 0 ? exaggeration : 1.0f);
  if (light && s * s > 0) {
    // A light longer than one is kept at white rather than wrapped; cells
    // without data are black.
    const QZ_Vector3D l = *light;
    const bool parallel = std::int64_t(cols) * rows >= kParallelCells;
#pragma omp parallel if (parallel)
    {
      std::vector<int> grey(std::size_t(std::max(cols, 1)));
#pragma omp for schedule(static)
      for (int i = 0; i < rows; ++i) {
        if (i == 0 || i == rows - 1) {
          cv.ZeroOutside(i, 0, 0);
          continue;
        }
        cv.ZeroOutside(i, 1, cols - 1);
        LitRow(g[i], g[i + 1], 1, cols - 1, s, l.x, l.y, l.z, grey.data());
        std::uint8_t* px = cv.Pixel(i, 0);
        for (int j = 1; j < cols - 1; ++j) PutGrey(px + 3 * j, grey[std::size_t(j)]);
      }
    }
  } else if (light) {
    const QZ_Vector3D l = *light;
    Interior(g, cols, rows, cv, true, [&](int i, int j, float h, std::uint8_t* px) {
      if (h <= kDemShadeEmpty) return PutGrey(px, 0);
      const double v = Dot(CellNormal(g, i, j, s), l) * 255;
      PutGrey(px, v < 0 ? 0 : int(std::min(v, 255.0)));
    });
  } else {
    Interior(g, cols, rows, cv, true, [&](int i, int j, float h, std::uint8_t* px) {
      if (h <= kDemShadeEmpty) return PutGrey(px, 0);
      const Normal n = CellNormal(g, i, j, s);
      PutGrey(px, int(std::min(n.z * n.z * 255, 255.0)));
    });
  }
  return std::move(cv.image);
}

platform::ImageDesc QZ_Dem::MakeAnaglyph(float exaggeration, const QZ_Vector3D* light) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  if (cols == 0) return {};
  platform::ImageDesc shade = MakeShadeImage(exaggeration, light);
  Canvas cv;
  float* const* g = GetGrid();
  if (shade.IsEmpty() || !g || !cv.Make(cols, rows)) return {};
  const std::uint8_t* sBase = shade.dib.Row(rows - 1);
  const std::int64_t sStride = shade.dib.Stride();
  const double span = double(header.vmax) - header.vmin;
  const double k = span != 0 ? 30.0 * header.scale / span : 0.0;
  const bool parallel = std::int64_t(cols) * rows >= kParallelCells;
#pragma omp parallel for schedule(static) if (parallel)
  for (int r = 0; r < rows; ++r) {
    if (r == rows - 1) {
      cv.ZeroOutside(r, 0, 0);
      continue;
    }
    cv.ZeroOutside(r, std::min(30, cols), cols);
    const std::uint8_t* src = sBase + r * sStride;
    for (int c = 30; c < cols; ++c) {
      const double dd = std::trunc(g[r][c] * k);
      const int d = int(std::clamp(dd, -30.0, 29.0));
      // Source columns past the row's end take its last pixel.
      const int right = std::min(c + d, cols - 1), left = std::min(c - d, cols - 1);
      std::uint8_t* px = cv.Pixel(r, c);
      px[0] = src[3 * right];
      px[1] = src[3 * right + 1];
      px[2] = src[3 * left + 2];
    }
  }
  return std::move(cv.image);
}

bool QZ_Dem::BandLayout(int b, const float** base, std::int64_t* rowStep,
                        std::int64_t* colStep) const {
  const std::int64_t cols = GetColumnCount(), rows = GetRowCount();
  if (b < 0 || b >= GetBandCount() || std::size_t((b + 1) * cols * rows) > heights_.size())
    return false;
  *base = heights_.data() + b * cols * rows;
  *rowStep = cols;
  *colStep = 1;
  return true;
}

platform::ImageDesc QZ_Dem::MakeImage(int a, const QZ_Pal1C* palette, int b, float lo, float hi) {
  const int cols = GetColumnCount(), rows = GetRowCount();
  const float *pa = nullptr, *pb = nullptr;
  std::int64_t ra = 0, ca = 0, rb = 0, cb = 0;
  if (cols == 0 || rows == 0 || !palette || !BandLayout(a, &pa, &ra, &ca) ||
      (b >= 0 && !BandLayout(b, &pb, &rb, &cb)))
    return {};
  Canvas cv;
  if (!cv.Make(cols, rows)) return {};
  const double span = double(hi) - lo;
  const bool parallel = std::int64_t(cols) * rows >= kParallelCells;
#pragma omp parallel for schedule(static) if (parallel)
  for (int r = 0; r < rows; ++r) {
    cv.ZeroOutside(r, 0, cols);
    for (int c = 0; c < cols; ++c) {
      double f = 1.0;
      if (pb) f = span != 0 ? std::clamp((pb[r * rb + c * cb] - lo) / span, 0.0, 1.0) : 0.0;
      unsigned char rgb[3];
      palette->ValueToRGBBytes(pa[r * ra + c * ca], rgb, f);
      Put(cv.Pixel(r, c), rgb);
    }
  }
  return std::move(cv.image);
}

namespace {

// The factor of one cell (heights z, ne to the north-east, nw to the
// north-west) and whether it has data: the unit normal of the unit vectors
// (d, d, ne - z) and (-d, d, nw - z), operation by operation.
template <bool Lit>
inline double ReliefFactorCell(double z, double ne, double nw, double d, double a, double q,
                               double lx, double ly, double lz, bool* valid) {
  *valid = !((z < -2900) | (ne < -2900) | (nw < -2900));
  const double uz0 = ne - z, wz0 = nw - z;
  const double lu = std::sqrt(d * d + d * d + uz0 * uz0);
  const double lw = std::sqrt(-d * -d + d * d + wz0 * wz0);
  const double ux = d / lu, uy = d / lu, uz = uz0 / lu;
  const double wx = -d / lw, wy = d / lw, wz = wz0 / lw;
  double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
  const double ln = std::sqrt(nx * nx + ny * ny + nz * nz);
  nx /= ln, ny /= ln, nz /= ln;
  if constexpr (Lit) {
    const double c0 = nx * lx + ny * ly + nz * lz;
    const double c = c0 > 0 ? c0 : 0.0;
    return (a + c) * q;
  } else {
    return nz * nz;
  }
}

// The factors of one mode: no branch in the loop, so that it runs on vectors.
template <bool Lit>
LV_TARGET_CLONES_AVX2 void ReliefFactorRun(const float* h0, const float* h1, int n0, int n1,
                                           double d, double a, double q, double lx, double ly,
                                           double lz, double* factor, unsigned char* valid) {
  for (int j = n0; j < n1; ++j) {
    bool v;
    factor[j] = ReliefFactorCell<Lit>(h0[j], h1[j + 1], h1[j - 1], d, a, q, lx, ly, lz, &v);
    valid[j] = (unsigned char)v;
  }
}

// The settings of a row's relief.
struct ReliefLight {
  double d, a, q, lx, ly, lz;
};

// Pixel j of the row (its bytes in the low bytes of p, blue first) lit as
// the factor of its cell has it: each colour byte times the factor, kept
// within 0 .. 255 and truncated; the fourth byte as it was; a cell without
// data leaves the pixel.
template <bool Lit>
inline std::uint32_t ReliefPixelExact(const float* h0, const float* h1, int j, const ReliefLight& k,
                                      std::uint32_t p) {
  bool valid;
  const double f =
      ReliefFactorCell<Lit>(h0[j], h1[j + 1], h1[j - 1], k.d, k.a, k.q, k.lx, k.ly, k.lz, &valid);
  if (!valid) return p;
  std::uint32_t out = p & 0xFF000000u;
  for (int b = 0; b < 3; ++b) {
    const double t = double((p >> (8 * b)) & 0xFFu) * f;
    const double c = t > 0 ? (t < 255.0 ? t : 255.0) : 0.0;
    out |= std::uint32_t(int(c)) << (8 * b);
  }
  return out;
}

template <int PixelBytes>
inline std::uint32_t ReliefLoad(const unsigned char* px) {
  std::uint32_t p = 0;
  std::memcpy(&p, px, PixelBytes);
  return p;
}
template <int PixelBytes>
inline void ReliefStore(unsigned char* px, std::uint32_t p) {
  std::memcpy(px, &p, PixelBytes);
}

template <bool Lit, int PixelBytes>
void ReliefShadeExact(const float* h0, const float* h1, int n0, int n1, const ReliefLight& k,
                      unsigned char* px) {
  for (int j = n0; j < n1; ++j) {
    unsigned char* at = px + PixelBytes * std::int64_t(j);
    ReliefStore<PixelBytes>(at, ReliefPixelExact<Lit>(h0, h1, j, k, ReliefLoad<PixelBytes>(at)));
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Pixels of 4 bytes from 3 (the fourth byte 0) and back, eight at a time.
__attribute__((target("avx2"))) inline __m256i ReliefLoad24(const unsigned char* px) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  std::int64_t lo[2];
  std::int32_t hi[2];
  for (int h = 0; h < 2; ++h) {
    std::memcpy(&lo[h], px + 12 * h, 8);
    std::memcpy(&hi[h], px + 12 * h + 8, 4);
  }
  const __m128i a = _mm_shuffle_epi8(_mm_insert_epi32(_mm_cvtsi64_si128(lo[0]), hi[0], 2), spread);
  const __m128i b = _mm_shuffle_epi8(_mm_insert_epi32(_mm_cvtsi64_si128(lo[1]), hi[1], 2), spread);
  return _mm256_set_m128i(b, a);
}
__attribute__((target("avx2"))) inline void ReliefStore24(unsigned char* px, __m256i p) {
  const __m128i keep = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i half[2] = {_mm256_castsi256_si128(p), _mm256_extracti128_si256(p, 1)};
  for (int h = 0; h < 2; ++h) {
    const __m128i q = _mm_shuffle_epi8(half[h], keep);
    const std::int64_t lo = _mm_cvtsi128_si64(q);
    const std::int32_t hi = _mm_extract_epi32(q, 2);
    std::memcpy(px + 12 * h, &lo, 8);
    std::memcpy(px + 12 * h + 8, &hi, 4);
  }
}

// Eight cells at a time in single precision, one square root and one
// division a cell. With e = s (nw - ne, 2 z - ne - nw, 2 |d|), s the sign
// of d, the cell's unit normal is e / |e|: the normalised cross product of
// the two unit vectors, reached by other roundings. The bytes are the
// exact ones wherever they cannot differ: a cell without data keeps its
// pixel, a flat cell takes its bytes from a table of the products with the
// factor of flat ground (the same for every flat cell), a zero byte stays
// zero, and every other product of a byte and the factor lies further from
// a whole number than the two ways of rounding can move it apart. e / |e|
// is well conditioned (|ne - z| + |nw - z| is at most |e|): in single
// precision the product stays within 20 units in the last place of 255
// times the largest factor (1, or (|a| + |lx| + |ly| + |lz|) |q| when that
// is more); the double-precision cross product of the unit
// vectors grows its rounding by up to 1 + A, A = lu lw / (2 d d) <= 1 +
// (uz0^2 + wz0^2) / (4 d d), the unit vectors being that far from
// perpendicular. The band is more than three times the first and a hundred
// times the second; products within it, and cells that are not finite,
// take the exact arithmetic.
template <bool Lit, int PixelBytes>
__attribute__((target("avx2"))) void ReliefShadeWide(const float* h0, const float* h1, int n0,
                                                     int n1, const ReliefLight& k,
                                                     unsigned char* px) {
  const double sign = k.d > 0 ? 1.0 : -1.0;
  const double ez = 2 * std::fabs(k.d);
  const double fmax =
      Lit ? std::max(1.0, (std::fabs(k.a) + std::fabs(k.lx) + std::fabs(k.ly) + std::fabs(k.lz)) *
                              std::fabs(k.q))
          : 1.0;
  // The band in products: bandFixed + (uz0^2 + wz0^2) bandSteep.
  const double bandF = 255 * fmax * 4e-6, bandD = 255 * fmax * 1e-12;
  const __m256 bandFixed = _mm256_set1_ps(float(bandF + 2 * bandD));
  const __m256 bandSteep = _mm256_set1_ps(float(bandD / (ez * ez)));
  const __m256i pick[3] = {
      _mm256_setzero_si256(),
      _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1,
                       5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1),
      _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1, -1,
                       6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1)};
  bool flatValid;
  const double flatFactor =
      ReliefFactorCell<Lit>(0.0, 0.0, 0.0, k.d, k.a, k.q, k.lx, k.ly, k.lz, &flatValid);
  unsigned char flatByte[256];
  bool flatMade = false;
  const __m256 vez = _mm256_set1_ps(float(ez));
  const __m256 vez2 = _mm256_mul_ps(vez, vez);
  const __m256 lx = _mm256_set1_ps(float(sign * k.lx)), ly = _mm256_set1_ps(float(-sign * k.ly));
  const __m256 lz = _mm256_set1_ps(float(k.lz));
  const __m256 va = _mm256_set1_ps(float(k.a)), vq = _mm256_set1_ps(float(k.q));
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 half = _mm256_set1_ps(0.5f), inf = _mm256_set1_ps(HUGE_VALF);
  const __m256 low = _mm256_set1_ps(-2900.0f);
  const __m256i byte = _mm256_set1_epi32(0xFF), zeroi = _mm256_setzero_si256();
  int j = n0;
  for (; j + 8 <= n1; j += 8) {
    const __m256 z = _mm256_loadu_ps(h0 + j), ne = _mm256_loadu_ps(h1 + j + 1);
    const __m256 nw = _mm256_loadu_ps(h1 + j - 1);
    // No data where a height is below -2900 (not for a value that is not a number).
    const __m256 none = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(z, low, _CMP_LT_OQ), _mm256_cmp_ps(ne, low, _CMP_LT_OQ)),
        _mm256_cmp_ps(nw, low, _CMP_LT_OQ));
    const __m256 uz0 = _mm256_sub_ps(ne, z), wz0 = _mm256_sub_ps(nw, z);
    // The signs of e's first two parts are in the light.
    const __m256 ex = _mm256_sub_ps(wz0, uz0), ey = _mm256_add_ps(uz0, wz0);
    const __m256 s =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), vez2);
    __m256 f;
    if constexpr (Lit) {
      const __m256 dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, lx), _mm256_mul_ps(ey, ly)),
                                       _mm256_mul_ps(vez, lz));
      const __m256 c = _mm256_max_ps(_mm256_div_ps(dot, _mm256_sqrt_ps(s)), zero);
      f = _mm256_mul_ps(_mm256_add_ps(va, c), vq);
    } else {
      f = _mm256_div_ps(vez2, s);
    }
    const __m256 flat =
        _mm256_and_ps(_mm256_cmp_ps(uz0, zero, _CMP_EQ_OQ), _mm256_cmp_ps(wz0, zero, _CMP_EQ_OQ));
    const __m256 steep = _mm256_add_ps(_mm256_mul_ps(uz0, uz0), _mm256_mul_ps(wz0, wz0));
    const __m256 band = _mm256_add_ps(bandFixed, _mm256_mul_ps(steep, bandSteep));
    __m256i p;
    if constexpr (PixelBytes == 4)
      p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 4 * std::int64_t(j)));
    else
      p = ReliefLoad24(px + 3 * std::int64_t(j));
    // A factor within 0 .. 1 keeps every product within 0 .. 255 (no
    // clamp); a lane with another factor, a band of half a unit or more or
    // a cell that is not finite takes the exact arithmetic.
    const __m256 fine = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(s, inf, _CMP_LT_OQ), _mm256_cmp_ps(band, half, _CMP_LT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(f, zero, _CMP_GE_OQ), _mm256_cmp_ps(f, one, _CMP_LE_OQ)));
    __m256i ok = _mm256_castps_si256(fine);
    __m256i out = PixelBytes == 4 ? _mm256_andnot_si256(_mm256_set1_epi32(0xFFFFFF), p) : zeroi;
    for (int b = 0; b < 3; ++b) {
      const __m256i chan = b == 0 ? _mm256_and_si256(p, byte) : _mm256_shuffle_epi8(p, pick[b]);
      const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(chan), f);
      // The product's whole part is sure when both ends of its band have it.
      const __m256i lo = _mm256_cvttps_epi32(_mm256_sub_ps(t, band));
      const __m256i hi = _mm256_cvttps_epi32(_mm256_add_ps(t, band));
      ok = _mm256_and_si256(ok, _mm256_cmpeq_epi32(lo, hi));
      out = _mm256_or_si256(out, b == 0 ? lo : _mm256_slli_epi32(lo, 8 * b));
    }
    out = _mm256_blendv_epi8(out, p, _mm256_castps_si256(none));
    if constexpr (PixelBytes == 4)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 4 * std::int64_t(j)), out);
    else
      ReliefStore24(px + 3 * std::int64_t(j), out);
    const int redo = ~_mm256_movemask_ps(_mm256_or_ps(_mm256_castsi256_ps(ok), none)) & 0xFF;
    const int level = _mm256_movemask_ps(_mm256_andnot_ps(none, flat));
    if (redo | level) {
      alignas(32) std::uint32_t was[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(was), p);
      if (level && !flatMade) {
        for (int v = 0; v < 256; ++v) {
          const double t = v * flatFactor;
          flatByte[v] = (unsigned char)int(t > 0 ? (t < 255.0 ? t : 255.0) : 0.0);
        }
        flatMade = true;
      }
      for (int l = 0; l < 8; ++l) {
        unsigned char* at = px + PixelBytes * std::int64_t(j + l);
        if (level >> l & 1) {
          const std::uint32_t q = was[l];
          ReliefStore<PixelBytes>(at, (q & 0xFF000000u) | flatByte[q & 0xFF] |
                                          std::uint32_t(flatByte[q >> 8 & 0xFF]) << 8 |
                                          std::uint32_t(flatByte[q >> 16 & 0xFF]) << 16);
        } else if (redo >> l & 1) {
          ReliefStore<PixelBytes>(at, ReliefPixelExact<Lit>(h0, h1, j + l, k, was[l]));
        }
      }
    }
  }
  ReliefShadeExact<Lit, PixelBytes>(h0, h1, j, n1, k, px);
}
bool ReliefWide() {
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}
#else
template <bool Lit, int PixelBytes>
void ReliefShadeWide(const float* h0, const float* h1, int n0, int n1, const ReliefLight& k,
                     unsigned char* px) {
  ReliefShadeExact<Lit, PixelBytes>(h0, h1, n0, n1, k, px);
}
bool ReliefWide() { return false; }
#endif

template <bool Lit>
void ReliefShadeMode(const float* h0, const float* h1, int n0, int n1, const ReliefLight& k,
                     unsigned char* px, int pixelBytes) {
  const bool wide = ReliefWide();
  if (pixelBytes == 4 && wide)
    ReliefShadeWide<Lit, 4>(h0, h1, n0, n1, k, px);
  else if (pixelBytes == 4)
    ReliefShadeExact<Lit, 4>(h0, h1, n0, n1, k, px);
  else if (wide)
    ReliefShadeWide<Lit, 3>(h0, h1, n0, n1, k, px);
  else
    ReliefShadeExact<Lit, 3>(h0, h1, n0, n1, k, px);
}

}  // namespace

void QZ_ReliefFactors(const float* h0, const float* h1, int n0, int n1, double d, int mode,
                      double a, double q, double lx, double ly, double lz, double* factor,
                      unsigned char* valid) {
  // Every operation is the one a cell-by-cell evaluation does, in order.
  if (mode == 1)
    ReliefFactorRun<true>(h0, h1, n0, n1, d, a, q, lx, ly, lz, factor, valid);
  else
    ReliefFactorRun<false>(h0, h1, n0, n1, d, a, q, lx, ly, lz, factor, valid);
}

void QZ_ShadeRelief(const float* h0, const float* h1, int n0, int n1, double d, int mode, double a,
                    double q, double lx, double ly, double lz, unsigned char* px, int pixelBytes) {
  if (n1 <= n0 || !(d * d > 0) || (pixelBytes != 3 && pixelBytes != 4)) return;
  const ReliefLight k{d, a, q, lx, ly, lz};
  if (mode == 1)
    ReliefShadeMode<true>(h0, h1, n0, n1, k, px, pixelBytes);
  else
    ReliefShadeMode<false>(h0, h1, n0, n1, k, px, pixelBytes);
}
