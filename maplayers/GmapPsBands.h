#pragma once
// The point-set layer's banded drawing: where each drawn point goes, the
// bands' point lists, the stamps of the symbols and the drawing's working
// memory. Only the drawing of the points (GmapPsDrawPoints.cpp) includes it.
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsPlacer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include <omp.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <QImage>
#include <QPainter>

#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/SectionMapping.h"
#include "maplayers/SizeClasses.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"

using platform::DC;

namespace {

// Where and how one drawn point goes on the device.
struct PlacedPoint {
  int x, y, ex, ey;      // logical position and error-bar half lengths
  float s, m;            // symbol radius (logical units) and magnitude
  platform::COLORREF c;  // colour (lazy colours: see DrawPoints)
  int top, bottom;       // device rows it may touch; top > bottom: not drawn
  std::uint8_t kind;  // 0 the painter draws it, 1 a circle, 2 a pixel, 3 a polygon (see BandPoint)
};

// A point in a band's list: what a stamp or a pixel needs, so that the band
// reads its points one after another; k is the point's index in the list.
// A circle holds its device box (corner x, y on the target picture, width
// w and height h), a pixel its device position; the band moves them by its
// picture's top row. Circles whose box no stamp takes are kind 0 here (the
// painter draws them); the painter's points and the polygons are placed
// again from k.
struct BandPoint {
  std::int16_t x, y;
  std::uint8_t w, h;
  std::uint8_t kind;
  std::uint8_t spare;
  platform::COLORREF c;
  std::uint32_t k;
};
static_assert(sizeof(BandPoint) == 16);
// Device positions a band point holds (pictures of fewer rows and columns
// draw in bands).
constexpr int kBandedSide = 30000;
// The banded drawing numbers its points in 30 bits.
constexpr std::int64_t kMaxBandedPoints = std::int64_t(1) << 30;

// A band's points in list order: the placing threads' buckets of the band
// one after another, read where they are.
struct BandList {
  std::vector<const std::vector<BandPoint>*> parts;
  std::vector<std::size_t> starts{0};  // index of each part's first point; the last: the count
  void Clear() {
    parts.clear();
    starts.assign(1, 0);
  }
  void Add(const std::vector<BandPoint>& part) {
    if (part.empty()) return;
    parts.push_back(&part);
    starts.push_back(starts.back() + part.size());
  }
  std::size_t size() const { return starts.back(); }
  bool empty() const { return size() == 0; }
  const BandPoint& operator[](std::size_t i) const {
    const std::size_t p =
        std::size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    return (*parts[p])[i - starts[p]];
  }
  // f(i, point) for every point, in list order.
  template <class F>
  void ForEach(F&& f) const {
    std::size_t i = 0;
    for (const std::vector<BandPoint>* part : parts)
      for (const BandPoint& q : *part) f(i++, q);
  }
  // f(i, point, j) from the last point to the first while f returns true
  // (j: the point's place in its part, which starts j points before it);
  // false when f stopped it.
  template <class F>
  bool ForEachBackwards(F&& f) const {
    for (std::size_t p = parts.size(); p-- > 0;) {
      const std::vector<BandPoint>& part = *parts[p];
      for (std::size_t j = part.size(); j-- > 0;)
        if (!f(starts[p] + j, part[j], j)) return false;
    }
    return true;
  }
};

// The picture behind a device context when its points can be drawn in bands
// by several threads: a 32-bit image, no clipping, no painter transform, no
// raster operation. Null otherwise.
QImage* PointBandTarget(DC& dc) {
  if (dc.GetROP2() != platform::R2_COPYPEN || dc.IsPrinting()) return nullptr;
  QPainter* p = dc.Painter();
  if (!p || p->hasClipping() || !p->transform().isIdentity()) return nullptr;
  auto* img = dynamic_cast<QImage*>(p->device());
  if (!img || img->isNull()) return nullptr;
  const QImage::Format f = img->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  return img;
}

// Gives `to` the mapping of `dc` moved left by `cols` device columns and up
// by `rows` device rows; false when the two would not place points alike.
bool CopyMapping(const DC& dc, DC& to, int rows, int cols = 0) {
  const int mode = dc.GetMapMode();
  to.SetMapMode(mode);
  if (mode == platform::MM_ANISOTROPIC || mode == platform::MM_ISOTROPIC) {
    const platform::SIZE w = dc.GetWindowExt(), v = dc.GetViewportExt();
    to.SetWindowExt(w.cx, w.cy);
    to.SetViewportExt(v.cx, v.cy);
  }
  const platform::POINT wo = dc.GetWindowOrg(), vo = dc.GetViewportOrg();
  to.SetWindowOrg(wo.x, wo.y);
  to.SetViewportOrg(vo.x - cols, vo.y - rows);
  const platform::POINT probes[] = {{0, 0}, {100000, -100000}, {-77777, 33333}, {1, 1}};
  for (const platform::POINT& q : probes) {
    const platform::POINT a = dc.LPtoDP(q), b = to.LPtoDP(q);
    if (a.x - cols != b.x || a.y - rows != b.y) return false;
  }
  return to.GetMapMode() == mode && dc.LogicalPerPixelX() == to.LogicalPerPixelX() &&
         dc.LogicalPerPixelY() == to.LogicalPerPixelY();
}

// The pixels the painter sets for one circle symbol whose device box is W x
// H pixels, from the box's top-left corner: 1 pen, 2 brush, 0 untouched. The
// painter draws a box of whole pixels the same way wherever it lies, so a
// symbol is made once by the painter and then copied pixel by pixel.
struct SymbolStamp {
  int state = 0;                     // 0 not made yet, 1 made, -1 left to the painter
  int x0 = 0, y0 = 0, w = 0, h = 0;  // the painted block, from the box's corner
  std::vector<std::uint8_t> cls;     // w * h classes
  // The same as bits: of each row, words of 56 pixels each (bit i: pixel
  // 56 j + i of word j), the pen's and the brush's.
  int words = 0;
  std::vector<std::uint64_t> pen, brush;
};

// Stamps of boxes up to this many pixels a side.
constexpr int kStampSide = 64;
// The stamps of one thread: circles by their device box (kStampSide^2,
// made on first use), star, diamond and pentagon symbols by the device
// offsets of their vertices from their box's corner (the painter fills a
// polygon of whole-pixel vertices the same way wherever it lies).
struct PolygonStampKey {
  std::uint8_t n = 0;
  std::uint8_t offsets[20] = {};
  bool operator==(const PolygonStampKey& o) const {
    return n == o.n && std::memcmp(offsets, o.offsets, std::size_t(2) * n) == 0;
  }
};
// Where a point's stamp (null: its pixel) goes on a band's picture; ok
// false: the painter draws it.
struct PointLocation {
  const SymbolStamp* st = nullptr;
  int px = 0, py = 0;
  bool ok = false;
};
struct ThreadStamps {
  std::vector<SymbolStamp> circles;
  // Stamps of polygons by the hash of their key; a key meeting another
  // one's hash is left to the painter.
  std::unordered_map<std::uint64_t, std::pair<PolygonStampKey, SymbolStamp>> polygons;
  // Forgets the stamps (their room kept).
  void clear() {
    for (SymbolStamp& st : circles) st.state = 0;
    polygons.clear();
  }
};

// One band's picture and working memory while its points are written in
// rounds (the latest points first): its own rows on the picture (the
// pixels it may write: between the edge strips; which of them are written
// already the drawing's one bit a pixel of the target tells), how many of
// them no point wrote yet, the points left to the painter and the written
// points that reach the edge strips (with where they go), from the latest
// on.
struct BandWork {
  QImage image;
  int ownTop = 0, ownBottom = 0;  // picture rows ownTop to ownBottom - 1
  std::int64_t left = 0;          // pixels no point wrote yet
  std::vector<const BandPoint*> painted, edge;
  std::vector<PointLocation> edgeAt;
  int first = 0;        // the picture's top row on the target
  int strip = 0;        // the edge strips' width
  bool split = false;   // written from the latest point back (else in list order at the end)
  bool walked = false;  // a round wrote into the picture
  bool failed = false;  // drawn by the painter on the target instead
};

// Where a circle stamp's painted pixels lie, for the test of points hidden
// under the pixels written so far: the block from the box's corner and one
// word of bits per row (bit x: the pen or the brush sets that pixel).
struct StampBits {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  bool known = false;
  std::uint64_t rows[kStampSide + 16] = {};
};

// Colours the stamps are made with (opaque red pen, opaque green brush).
constexpr platform::COLORREF kStampPen = 0x0000FF, kStampBrush = 0x00FF00;

// A device context's LPtoDP inline: the same arithmetic, rounded half away
// from zero as lround does.
struct PointMapping {
  std::int32_t wx, wy, vx, vy;
  double sx, sy;
  explicit PointMapping(const DC& dc) {
    const platform::POINT w = dc.GetWindowOrg(), v = dc.GetViewportOrg();
    const platform::SIZE we = dc.GetWindowExt(), ve = dc.GetViewportExt();
    wx = w.x, wy = w.y, vx = v.x, vy = v.y;
    sx = double(ve.cx) / double(we.cx), sy = double(ve.cy) / double(we.cy);
  }
  static std::int32_t Round(double v) {
    if (!(std::fabs(v) < 1e9)) return std::int32_t(std::lround(v));
    const std::int32_t r = std::int32_t(v);  // towards zero
    const double rest = v - double(r);       // exact
    return r + std::int32_t(rest >= 0.5) - std::int32_t(rest <= -0.5);
  }
  platform::POINT operator()(platform::POINT p) const {
    return {Round((p.x - wx) * sx + vx), Round((p.y - wy) * sy + vy)};
  }
};

inline std::uint32_t OpaquePixel(platform::COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace

// What the map drawing reads of a drawn point, packed (a third of the
// point's record): the position, the magnitude, the time and the depth as
// the colours take them, the cluster.
struct PackedPoint {
  double x, y;
  float m, s;      // magnitude and symbol radius (logical units)
  float variable;  // what the colour is made from: the time, or -z in mode 6
  std::int16_t cluster;
  std::uint8_t kind;  // as PlacedPoint::kind
};

namespace {

#if defined(__x86_64__)
// (The processor's features are read first: this runs before main.)
const bool kGmapPsWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// PointMapping::Round of four values, bit for bit: the lanes of 1e9 or more
// (or not numbers) are rounded one by one.
__attribute__((target("avx2"))) inline __m128i GmapPsRoundWide(__m256d v) {
  const __m256d big =
      _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v), _mm256_set1_pd(1e9), _CMP_NLT_UQ);
  const __m256d safe = _mm256_andnot_pd(big, v);
  const __m128i r = _mm256_cvttpd_epi32(safe);
  const __m256d rest = _mm256_sub_pd(safe, _mm256_cvtepi32_pd(r));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
  __m128i out = _mm_sub_epi32(_mm_add_epi32(r, _mm256_cvttpd_epi32(up)), _mm256_cvttpd_epi32(down));
  if (_mm256_movemask_pd(big)) {
    alignas(32) double vs[4];
    alignas(16) std::int32_t os[4];
    _mm256_store_pd(vs, v);
    _mm_store_si128(reinterpret_cast<__m128i*>(os), out);
    const int m = _mm256_movemask_pd(big);
    for (int i = 0; i < 4; ++i)
      if (m >> i & 1) os[i] = PointMapping::Round(vs[i]);
    out = _mm_load_si128(reinterpret_cast<const __m128i*>(os));
  }
  return out;
}

// The device mapping of four logical coordinates l (origins w, v, scale s).
__attribute__((target("avx2"))) inline __m128i GmapPsDeviceWide(__m128i l, __m128i w, __m256d s,
                                                                __m256d v) {
  return GmapPsRoundWide(
      _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(l, w)), s), v));
}

// The placing's constants for four points at a time: the map origin x0, y0
// and scale, and the device mapping dm.
struct GmapPsWideMap {
  __m256d s, ox, oy, sx, sy, vx, vy;
  __m128i wx, wy;
};

__attribute__((target("avx2"), always_inline)) inline void GmapPsWideMapOf(int x0, int y0,
                                                                           float scale,
                                                                           const PointMapping& dm,
                                                                           GmapPsWideMap& m) {
  m.s = _mm256_set1_pd(double(scale));
  m.ox = _mm256_set1_pd(double(x0)), m.oy = _mm256_set1_pd(double(y0));
  m.wx = _mm_set1_epi32(dm.wx), m.wy = _mm_set1_epi32(dm.wy);
  m.sx = _mm256_set1_pd(dm.sx), m.sy = _mm256_set1_pd(dm.sy);
  m.vx = _mm256_set1_pd(double(dm.vx)), m.vy = _mm256_set1_pd(double(dm.vy));
}

// Points a[0] to a[3]: their logical x, y (x0 + scale * x truncated), their
// radii r and the device box DrawEventSymbol gives their circles (the box's
// corner from int(x - r), int(y - r) and int(x + r), int(y + r) mapped): left
// X, top Y, width W and height H.
// (GmapPsBoxesWide in two steps: the logical x, y first.)
__attribute__((target("avx2"), always_inline)) inline void GmapPsPositionsWide(
    const PackedPoint* a, const GmapPsWideMap& m, __m128i& lx, __m128i& ly) {
  const __m256d p02 = _mm256_set_m128d(_mm_loadu_pd(&a[2].x), _mm_loadu_pd(&a[0].x));
  const __m256d p13 = _mm256_set_m128d(_mm_loadu_pd(&a[3].x), _mm_loadu_pd(&a[1].x));
  const __m256d xs = _mm256_unpacklo_pd(p02, p13), ys = _mm256_unpackhi_pd(p02, p13);
  lx = _mm256_cvttpd_epi32(_mm256_add_pd(m.ox, _mm256_mul_pd(m.s, xs)));
  ly = _mm256_cvttpd_epi32(_mm256_add_pd(m.oy, _mm256_mul_pd(m.s, ys)));
}

__attribute__((target("avx2"), always_inline)) inline void GmapPsBoxesOfWide(
    const PackedPoint* a, const GmapPsWideMap& m, __m128i lx, __m128i ly, __m128& r, __m128i& X,
    __m128i& Y, __m128i& W, __m128i& H) {
  const __m128 fx = _mm_cvtepi32_ps(lx), fy = _mm_cvtepi32_ps(ly);
  r = _mm_setr_ps(a[0].s, a[1].s, a[2].s, a[3].s);
  const __m128i l = _mm_cvttps_epi32(_mm_sub_ps(fx, r)), t = _mm_cvttps_epi32(_mm_sub_ps(fy, r));
  const __m128i rr = _mm_cvttps_epi32(_mm_add_ps(fx, r)), b = _mm_cvttps_epi32(_mm_add_ps(fy, r));
  const __m128i ax = GmapPsDeviceWide(l, m.wx, m.sx, m.vx),
                ay = GmapPsDeviceWide(t, m.wy, m.sy, m.vy);
  const __m128i cx = GmapPsDeviceWide(rr, m.wx, m.sx, m.vx),
                cy = GmapPsDeviceWide(b, m.wy, m.sy, m.vy);
  X = _mm_min_epi32(ax, cx), Y = _mm_min_epi32(ay, cy);
  W = _mm_abs_epi32(_mm_sub_epi32(cx, ax)), H = _mm_abs_epi32(_mm_sub_epi32(cy, ay));
}

__attribute__((target("avx2"), always_inline)) inline void GmapPsBoxesWide(
    const PackedPoint* a, const GmapPsWideMap& m, __m128i& lx, __m128i& ly, __m128& r, __m128i& X,
    __m128i& Y, __m128i& W, __m128i& H) {
  GmapPsPositionsWide(a, m, lx, ly);
  GmapPsBoxesOfWide(a, m, lx, ly, r, X, Y, W, H);
}

// Bit (x, y) of a picture's bit map of w x h bits (words a row) for four x,
// y at once, 0 where a lane is off the map; the four bits as the low four of
// the result.
__attribute__((target("avx2"), always_inline)) inline int GmapPsBitsWide(const std::uint64_t* bits,
                                                                         std::size_t words, int w,
                                                                         int h, __m128i x,
                                                                         __m128i y) {
  const __m128i zero = _mm_setzero_si128();
  __m128i ok = _mm_andnot_si128(_mm_cmpgt_epi32(zero, x), _mm_cmpgt_epi32(_mm_set1_epi32(w), x));
  ok = _mm_and_si128(
      ok, _mm_andnot_si128(_mm_cmpgt_epi32(zero, y), _mm_cmpgt_epi32(_mm_set1_epi32(h), y)));
  if (_mm_movemask_ps(_mm_castsi128_ps(ok)) == 0) return 0;
  // (Four loads, not a gather; a lane left out reads word 0 and is masked.)
  const __m128i word = _mm_and_si128(
      ok, _mm_add_epi32(_mm_mullo_epi32(y, _mm_set1_epi32(int(words))), _mm_srli_epi32(x, 6)));
  const __m256i got =
      _mm256_and_si256(_mm256_setr_epi64x(static_cast<long long>(bits[_mm_cvtsi128_si32(word)]),
                                          static_cast<long long>(bits[_mm_extract_epi32(word, 1)]),
                                          static_cast<long long>(bits[_mm_extract_epi32(word, 2)]),
                                          static_cast<long long>(bits[_mm_extract_epi32(word, 3)])),
                       _mm256_cvtepi32_epi64(ok));
  const __m256i shift = _mm256_cvtepi32_epi64(_mm_and_si128(x, _mm_set1_epi32(63)));
  const __m256i set = _mm256_and_si256(_mm256_srlv_epi64(got, shift), _mm256_set1_epi64x(1));
  return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(set, _mm256_set1_epi64x(1))));
}

// The map placing of points a[0] to a[count - 1] four at a time with the
// arithmetic of the placing point by point (x0 + scale * x truncated, then
// the device mapping) and the device box DrawEventSymbol gives a circle of
// the point's radius (the box's corner from int(x - r), int(y - r) and
// int(x + r), int(y + r) mapped): logical x, y, device x, y, the box's
// left, top, width and height into out[8 i] to out[8 i + 7]; and as the
// placing point by point does on a picture of pw x ph pixels (device pixels
// ppx, ppy per logical unit), the first and last rows its symbol may touch
// into rows[2 i] and rows[2 i + 1] (1 and 0 when it cannot touch the
// picture). Returns the number of points done (a multiple of four).
__attribute__((target("avx2"))) int GmapPsPlaceWide(const PackedPoint* a, int count, int x0, int y0,
                                                    float scale, const PointMapping& dm, double ppx,
                                                    double ppy, int pw, int ph, std::int32_t* out,
                                                    std::int32_t* rows) {
  GmapPsWideMap m;
  GmapPsWideMapOf(x0, y0, scale, dm, m);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i lx, ly, X, Y, W, H;
    __m128 r;
    GmapPsBoxesWide(a + i, m, lx, ly, r, X, Y, W, H);
    const __m128i dx = GmapPsDeviceWide(lx, m.wx, m.sx, m.vx);
    const __m128i dy = GmapPsDeviceWide(ly, m.wy, m.sy, m.vy);
    // Point by point: x, y, device x, device y, then the box.
    const __m128i lo = _mm_unpacklo_epi32(lx, ly), hi = _mm_unpackhi_epi32(lx, ly);
    const __m128i dlo = _mm_unpacklo_epi32(dx, dy), dhi = _mm_unpackhi_epi32(dx, dy);
    const __m128i xy0 = _mm_unpacklo_epi32(X, Y), xy1 = _mm_unpackhi_epi32(X, Y);
    const __m128i wh0 = _mm_unpacklo_epi32(W, H), wh1 = _mm_unpackhi_epi32(W, H);
    // The rows the symbol may touch: its radius and the pen (10 units), 3
    // pixels to spare (no lane overflows where the point is not left out).
    const __m256d reach =
        _mm256_add_pd(_mm256_max_pd(_mm256_cvtps_pd(r), _mm256_setzero_pd()), _mm256_set1_pd(10.0));
    const __m256d cap = _mm256_set1_pd(1e8);
    const __m128i three = _mm_set1_epi32(3);
    const __m128i ry = _mm_add_epi32(
        _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(reach, _mm256_set1_pd(ppy)), cap)), three);
    const __m128i rx = _mm_add_epi32(
        _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_mul_pd(reach, _mm256_set1_pd(ppx)), cap)), three);
    const __m256d fdx = _mm256_cvtepi32_pd(dx), fdy = _mm256_cvtepi32_pd(dy);
    const __m256d frx = _mm256_cvtepi32_pd(rx), fry = _mm256_cvtepi32_pd(ry);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d out4 = _mm256_or_pd(
        _mm256_or_pd(
            _mm256_cmp_pd(_mm256_add_pd(fdx, frx), zero, _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_sub_pd(fdx, frx), _mm256_set1_pd(double(pw)), _CMP_GE_OQ)),
        _mm256_or_pd(
            _mm256_cmp_pd(_mm256_add_pd(fdy, fry), zero, _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_sub_pd(fdy, fry), _mm256_set1_pd(double(ph)), _CMP_GE_OQ)));
    const __m128i gone = _mm256_cvtpd_epi32(_mm256_and_pd(out4, _mm256_set1_pd(-1.0)));  // -1 or 0
    const __m128i top = _mm_blendv_epi8(_mm_sub_epi32(dy, ry), _mm_set1_epi32(1), gone);
    const __m128i bottom = _mm_blendv_epi8(_mm_add_epi32(dy, ry), _mm_setzero_si128(), gone);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + 2 * i), _mm_unpacklo_epi32(top, bottom));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + 2 * i + 4), _mm_unpackhi_epi32(top, bottom));
    std::int32_t* o = out + 8 * i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi64(lo, dlo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpacklo_epi64(xy0, wh0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi64(lo, dlo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm_unpackhi_epi64(xy0, wh0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpacklo_epi64(hi, dhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 20), _mm_unpacklo_epi64(xy1, wh1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 24), _mm_unpackhi_epi64(hi, dhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 28), _mm_unpackhi_epi64(xy1, wh1));
  }
  return i;
}

// Which of the points a[0] to a[count - 1] (count a multiple of four, at
// most 64) are circles hidden under covered squares, four at a time: the
// circle's device box as GmapPsPlaceWide makes it, its stamp's block corner
// from shapes by the box's width and height (noShape where none; the low
// byte x, the next y, signed) and that corner's bit in square (words a row,
// the picture w x h pixels). Bit i of the result is set for a hidden a[i].
// First, when cells is not null, any point whose pixels all lie in a
// covered rectangle about it: a point's pixels lie within rx, ry pixels of
// its device position (x, y), and bit (x - rx) / 4, (y - ry) / 4 of cells
// (cellWords words a row, cw x ch bits) is set where the 2 rx + 4 by
// 2 ry + 4 pixels from 4 times those numbers are all covered. A bit held
// in the nearest cache decides most points of a crowded map; the others go
// on to the circles' own test.
__attribute__((target("avx2"))) std::uint64_t GmapPsHiddenWide(
    const PackedPoint* a, int count, int x0, int y0, float scale, const PointMapping& dm,
    const std::uint32_t* shapes, std::uint32_t noShape, const std::uint64_t* square,
    std::size_t words, int w, int h, const std::uint64_t* cells = nullptr,
    std::size_t cellWords = 0, int cw = 0, int ch = 0, int rx = 0, int ry = 0) {
  GmapPsWideMap m;
  GmapPsWideMapOf(x0, y0, scale, dm, m);
  const __m128i one = _mm_set1_epi32(1);
  const __m128i side = _mm_set1_epi32(kStampSide), none = _mm_set1_epi32(int(noShape));
  std::uint64_t hidden = 0;
  const __m128i reachX = _mm_set1_epi32(rx), reachY = _mm_set1_epi32(ry);
  for (int i = 0; i + 4 <= count; i += 4) {
    // The box, as GmapPsPlaceWide makes it.
    __m128i lx, ly, X, Y, W, H;
    __m128 r;
    GmapPsPositionsWide(a + i, m, lx, ly);
    int near = 0;
    if (cells) {
      const __m128i dx = GmapPsDeviceWide(lx, m.wx, m.sx, m.vx);
      const __m128i dy = GmapPsDeviceWide(ly, m.wy, m.sy, m.vy);
      const __m128i sx = _mm_sub_epi32(dx, reachX), sy = _mm_sub_epi32(dy, reachY);
      // (A negative corner is off the map: shifted arithmetically it stays
      // negative.)
      near = GmapPsBitsWide(cells, cellWords, cw, ch, _mm_srai_epi32(sx, 2), _mm_srai_epi32(sy, 2));
      if (near == 0xF) {
        hidden |= std::uint64_t(0xF) << i;
        continue;
      }
      hidden |= std::uint64_t(near) << i;
    }
    GmapPsBoxesOfWide(a + i, m, lx, ly, r, X, Y, W, H);
    // Circles whose box a stamp takes (2 to kStampSide - 1 pixels a side).
    const __m128i kinds = _mm_setr_epi32(a[i].kind, a[i + 1].kind, a[i + 2].kind, a[i + 3].kind);
    __m128i ok = _mm_cmpeq_epi32(kinds, one);
    ok = _mm_and_si128(ok, _mm_and_si128(_mm_cmpgt_epi32(W, one), _mm_cmpgt_epi32(H, one)));
    ok = _mm_and_si128(ok, _mm_and_si128(_mm_cmpgt_epi32(side, W), _mm_cmpgt_epi32(side, H)));
    // (Four loads, not a gather: a gather costs more than four loads on the
    // processors at hand. A lane left out reads entry 0 and is masked.)
    const __m128i index = _mm_and_si128(ok, _mm_add_epi32(_mm_slli_epi32(W, 6), H));
    const __m128i loaded = _mm_setr_epi32(
        int(shapes[_mm_cvtsi128_si32(index)]), int(shapes[_mm_extract_epi32(index, 1)]),
        int(shapes[_mm_extract_epi32(index, 2)]), int(shapes[_mm_extract_epi32(index, 3)]));
    const __m128i shape = _mm_blendv_epi8(none, loaded, ok);
    ok = _mm_andnot_si128(_mm_cmpeq_epi32(shape, none), ok);
    // The stamp's block corner and its bit.
    const __m128i px = _mm_add_epi32(X, _mm_srai_epi32(_mm_slli_epi32(shape, 24), 24));
    const __m128i py = _mm_add_epi32(Y, _mm_srai_epi32(_mm_slli_epi32(shape, 16), 24));
    // (A lane left out gets a corner off the map.)
    const __m128i off = _mm_set1_epi32(-1);
    const int mask = GmapPsBitsWide(square, words, w, h, _mm_blendv_epi8(off, px, ok),
                                    _mm_blendv_epi8(off, py, ok));
    hidden |= std::uint64_t(mask) << i;
  }
  return hidden;
}

#endif

}  // namespace

// The drawing's working memory (see drawScratch_).
struct QZ_PointDrawScratch {
  std::vector<PlacedPoint> placed;
  // The packed drawn points and the list they were packed from, and the
  // largest symbol radius among them (at least 0).
  std::vector<PackedPoint> pack;
  const QZ_TimedPoint* packedFrom = nullptr;
  std::size_t packedCount = 0;
  std::vector<double> packedWith;  // the settings the sizes and kinds were made with
  double packLargest = 0;
  // The banded drawing's points of each share of each round's part of the
  // list in each band, and the largest symbol radius of each (at least 0).
  std::vector<std::vector<BandPoint>> buckets;
  std::vector<double> bucketLargest;
  std::vector<BandList> members;     // points of each band
  std::vector<BandWork> bands;       // one per band
  std::vector<ThreadStamps> stamps;  // one table per thread
  std::vector<double> stampsWith;    // what the stamps were made with (see DrawPoints)
  // The target's pixels written by the points drawn so far, one bit a pixel,
  // the 8 x 8 tiles of them all written, one bit a tile, and the circle
  // stamps' bits by box size.
  std::vector<std::uint64_t> coverBits, fullTiles;
  std::vector<StampBits> stampBits;
  // The covered squares of the pixels (and each row's covered runs they are
  // made from), and the circle stamps' blocks that fit such a square.
  std::vector<std::uint64_t> squareRuns, squareBits;
  std::vector<std::uint32_t> squareShapes;
  // The runs of the largest symbol's reach and the 4 x 4 cells of pixels
  // whose rectangle of that reach is covered (see DrawPoints).
  std::vector<std::uint64_t> reachRuns, reachCells;
};
