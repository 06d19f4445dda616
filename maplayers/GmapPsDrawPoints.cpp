// The point-set layer's points drawn in bands on all threads (the placing,
// the symbol stamps, the rounds from the latest points back).
#include "maplayers/GmapPsBands.h"

// The layer owns the drawing's scratch, whose type only the drawing knows:
// the constructor and destructor are made here.
QZ_GmapPs_::QZ_GmapPs_(const std::string& p, const std::string& name) : QZ_GmapPs(p, name) {
  Construct(p);
}

QZ_GmapPs_::~QZ_GmapPs_() = default;

namespace {

platform::COLORREF ModeColour(int mode) {
  switch (mode) {
    case 0: return 255;
    case 1: return 0;
    case 2: return 0xFFFFFF;
    case 3: return 0xFF00FF;
    case 4: return 16509;
    default: return 125;
  }
}

}  // namespace

int QZ_GmapPs_::DrawingThreads() {
  if (!omp_in_parallel()) return std::max(1, omp_get_max_threads());
  if (omp_get_active_level() >= omp_get_max_active_levels()) return 1;
  return std::max(2, omp_get_num_procs() - omp_get_team_size(omp_get_level()) + 1);
}

void QZ_GmapPs_::DrawPoints(DC& dc, QZ_GeoProj* p, const QZ_PointPlacer& place) {
  const int mode = int(header.rows[1].value);
  if (mode < 0 || mode > 7) return;
  const float f = p->compactSymbols ? 2.0f : std::fabs(float(header.rows[6].value)) * 10;
  const int symbolSet = int(header.rows[8].value);
  const int order = int(header.rows[2].value);
  const auto line = platform::COLORREF(std::int64_t(header.rows[7].value) & 0xFFFFFF);
  const bool coloured = mode >= 5;
  QZ_Pal1C pal;
  if (coloured)
    pal.Set(0, 1, header.rows[4].value, header.rows[4].value2, int(header.rows[3].value));
  const double span = windowEnd - windowStart;
  const double dspan = (header.upper[0] - header.lower[0]) * 1000;
  const bool nullPen = header.rows[6].value < 0;
  const platform::COLORREF modeColour = coloured ? 0 : ModeColour(mode);
  const bool solid = order <= 1;

  if (!drawScratch_) drawScratch_ = std::make_unique<QZ_PointDrawScratch>();
  QZ_PointDrawScratch& scratch = *drawScratch_;
  // Place, size and colour of every point (independent of each other).
  const std::int64_t n = std::int64_t(drawn.size());
  std::vector<PlacedPoint>& placed = scratch.placed;
  const double ppx = 1.0 / dc.LogicalPerPixelX(), ppy = 1.0 / dc.LogicalPerPixelY();
  const PointMapping toDevice(dc);
  // On a picture, points whose symbol cannot reach it are left out before
  // they are coloured.
  QImage* const picture = PointBandTarget(dc);
  const int pictureW = picture ? picture->width() : 0, pictureH = picture ? picture->height() : 0;
  // Drawn in bands from stamps (below), the colours of the points the stamps
  // may write are made only when one of their pixels shows.
  const bool lazyColours = coloured && picture && allowBandedDrawing && allowSymbolStamps &&
                           n > 20000 && pictureH >= 128;
  // The colour of a point from its time (depth in mode 6); with lazy colours
  // the point's colour word holds that number's bits until then.
  auto variableOf = [&](const QZ_TimedPoint& t) { return mode == 6 ? -t.z : t.t; };
  auto colourOf = [&](float variable) {
    const double v = mode == 6 ? (dspan > 0 ? (variable - 1000 * header.lower[0]) / dspan : 0)
                               : (span > 0 ? (variable - windowStart) / span : 0);
    return pal.ValueToColor(v, 1.0);
  };
  auto storedColour = [&](platform::COLORREF bits) {
    float variable;
    std::memcpy(&variable, &bits, sizeof variable);
    return colourOf(variable);
  };
  // The bands the points are drawn in (below), when they are: the placing
  // threads put the points of their share of the list into buckets per band
  // as they go.
  QImage* const target = allowBandedDrawing && n > 20000 && n < kMaxBandedPoints &&
                                 pictureW < kBandedSide && pictureH < kBandedSide
                             ? picture
                             : nullptr;
  const int threads = target ? DrawingThreads() : 1;
  // One thread draws in bands too when the stamps can be used (they write
  // most symbols without the painter).
  const bool banded = target && !(threads < 2 && !allowSymbolStamps) && target->height() >= 128;
  const int height = target ? target->height() : 0, width = target ? target->width() : 0;
  const int bands = banded ? std::max(1, std::min(height / 32, 3 * threads)) : 1;
  auto bandTop = [&](int b) { return int(std::int64_t(height) * b / bands); };
  // The band of every picture row (rows bandTop(b) to bandTop(b + 1) - 1).
  std::vector<int> bandOfRow(banded ? std::size_t(height) : 0);
  for (int b = 0; banded && b < bands; ++b)
    std::fill(bandOfRow.begin() + bandTop(b), bandOfRow.begin() + bandTop(b + 1), b);
  auto bandOf = [&](int y) { return bandOfRow[std::size_t(y)]; };
  std::int64_t margin = 0;
  // Shares of the list, more than threads so that a thread the machine
  // holds up does not hold up the others.
  const int chunks = threads * 4;
  auto bandsOf = [&](const PlacedPoint& q, int& b0, int& b1) {
    if (q.top > q.bottom || q.bottom < 0 || q.top >= height) return false;
    b0 = bandOf(std::max(0, q.top)), b1 = bandOf(std::min(height - 1, q.bottom));
    return true;
  };
  // On the map without error bars the points are read packed: made from
  // the list when it is not the one packed last time or the layer does not
  // know it unchanged (see ProjectForDrawing), kept for the next drawing.
  int mapX0 = 0, mapY0 = 0;
  float mapScale = 0;
  const bool kept = drawnKept_;
  drawnKept_ = false;
  const bool packed = banded && !errorBars && place.MapOffsets(mapX0, mapY0, mapScale);
  const PackedPoint* pack = nullptr;
  // (No class overrides the size: it is worked out here.)
  auto sizeOf = [&](float m) {
    return (symbolSet == 5 ? 5.0f : QZ_SizeOfValueInClasses(header, m)) * f;
  };
  // 0 the painter draws it, 1 a circle, 2 a pixel, 3 a polygon (without
  // error bars).
  auto kindOf = [&](float m, float size) -> std::uint8_t {
    platform::POINT v[10];
    return size < 1                                              ? 2
           : EventSymbolIsCircle(m, symbolSet)                   ? 1
           : EventSymbolPolygon(m, size, symbolSet, 0, 0, v) > 0 ? 3
                                                                 : 0;
  };
  if (packed) {
    std::vector<double> with = {double(mode == 6), double(f), double(symbolSet)};
    for (int i = 0; i < QZ_GmapHeader::kMaxClasses; ++i)
      with.insert(with.end(), {double(header.sizeLower[i]), double(header.sizeUpper[i]),
                               double(header.sizeSize[i])});
    if (!kept || scratch.packedFrom != drawn.data() || scratch.packedCount != drawn.size() ||
        scratch.pack.size() != drawn.size() || scratch.packedWith != with) {
      scratch.pack.resize(drawn.size());
      PackedPoint* to = scratch.pack.data();
      const QZ_TimedPoint* from = drawn.data();
      double largest = 0;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(max : largest)
      for (std::int64_t k = 0; k < n; ++k) {
        const QZ_TimedPoint& t = from[k];
        const float size = sizeOf(t.m);
        to[k] = {t.x, t.y, t.m, size, float(variableOf(t)), t.cluster, kindOf(t.m, size)};
        largest = std::max(largest, std::max(0.0, double(size)));
      }
      scratch.packLargest = largest;
      scratch.packedFrom = drawn.data();
      scratch.packedCount = drawn.size();
      scratch.packedWith = std::move(with);
    }
    pack = scratch.pack.data();
  } else {
    scratch.packedFrom = nullptr;
  }
  // How far a placed point's pixels may reach from its position (logical
  // units): its symbol (at most its radius from the point), its error bars
  // and the pen (10 units).
  auto reachOf = [&](const PlacedPoint& q) {
    double reach = std::max(0.0, double(q.s)) + 10;
    if (errorBars) reach = std::max({reach, std::fabs(double(q.ex)), std::fabs(double(q.ey))});
    return reach;
  };
  // That reach in device pixels, with pixels to spare.
  auto pixelsX = [&](double reach) { return int(std::min(1e8, reach * ppx)) + 3; };
  auto pixelsY = [&](double reach) { return int(std::min(1e8, reach * ppy)) + 3; };
  // The point k placed into q; pre (when not null) holds its logical and
  // device position as the placing makes them (GmapPsPlaceWide, which puts
  // a circle's device box after them).
  auto placeAt = [&](std::int64_t k, PlacedPoint & q, const std::int32_t* pre = nullptr,
                     const std::int32_t* rows = nullptr) __attribute__((always_inline)) {
    q.top = 1, q.bottom = 0, q.kind = 0;
    float variable;
    if (pack) {
      // As MapPlacer places it.
      const PackedPoint& a = pack[k];
      if (mode == 7 && a.cluster < 1) return;
      if (pre)
        q.x = pre[0], q.y = pre[1];
      else
        q.x = int(mapX0 + mapScale * a.x), q.y = int(mapY0 + mapScale * a.y);
      q.ex = q.ey = 0;
      q.m = a.m;
      q.s = a.s;
      variable = a.variable;
    } else {
      const QZ_TimedPoint& t = drawn[std::size_t(k)];
      if (mode == 7 && t.cluster < 1) return;
      if (!place.Place(t, q.x, q.y, q.ex, q.ey)) return;
      q.m = t.m;
      q.s = sizeOf(t.m);
      variable = float(variableOf(t));
    }
    if (rows) {
      // As GmapPsPlaceWide found them.
      if (rows[0] > rows[1]) return;
      q.top = rows[0], q.bottom = rows[1];
    } else {
      const double reach = reachOf(q);
      const int ry = pixelsY(reach);
      const platform::POINT d = pre ? platform::POINT{pre[2], pre[3]} : toDevice({q.x, q.y});
      if (picture) {
        const std::int64_t rx = pixelsX(reach);
        if (std::int64_t(d.x) + rx < 0 || std::int64_t(d.x) - rx >= pictureW ||
            std::int64_t(d.y) + ry < 0 || std::int64_t(d.y) - ry >= pictureH)
          return;
      }
      q.top = int(std::max<std::int64_t>(INT32_MIN + 1, std::int64_t(d.y) - ry));
      q.bottom = int(std::min<std::int64_t>(INT32_MAX, std::int64_t(d.y) + ry));
    }
    if (!errorBars) q.kind = pack ? pack[k].kind : kindOf(q.m, q.s);
    if (!coloured) {
      q.c = modeColour;
    } else if (lazyColours && q.kind != 0) {
      static_assert(sizeof variable == sizeof q.c);
      std::memcpy(&q.c, &variable, sizeof variable);
    } else {
      q.c = colourOf(variable);
    }
  };
  // What a band reads of a placed point (pre: as for placeAt).
  auto bandPointOf = [&](const PlacedPoint& q, std::uint32_t k, const std::int32_t* pre)
      __attribute__((always_inline)) {
    BandPoint o{0, 0, 0, 0, 0, 0, q.c, k};
    auto fits = [](std::int32_t v) { return v > -kBandedSide && v < kBandedSide; };
    if (q.kind == 1) {
      std::int32_t box[4];
      if (pre) {
        std::memcpy(box, pre + 4, sizeof box);
      } else {
        // The box DrawEventSymbol gives the circle.
        const float r = q.s;
        const int l = int(q.x - r), t = int(q.y - r), rr = int(q.x + r), b = int(q.y + r);
        const platform::POINT a = toDevice({l, t}), c = toDevice({rr, b});
        box[0] = std::min(a.x, c.x), box[1] = std::min(a.y, c.y);
        box[2] = std::abs(c.x - a.x), box[3] = std::abs(c.y - a.y);
      }
      if (box[2] >= 2 && box[3] >= 2 && box[2] < kStampSide && box[3] < kStampSide &&
          fits(box[0]) && fits(box[1])) {
        o.x = std::int16_t(box[0]), o.y = std::int16_t(box[1]);
        o.w = std::uint8_t(box[2]), o.h = std::uint8_t(box[3]);
        o.kind = 1;
      }
    } else if (q.kind == 2) {
      const platform::POINT d = pre ? platform::POINT{pre[2], pre[3]} : toDevice({q.x, q.y});
      if (fits(d.x) && fits(d.y)) o.x = std::int16_t(d.x), o.y = std::int16_t(d.y), o.kind = 2;
    } else {
      o.kind = q.kind;
    }
    return o;
  };
  std::vector<std::vector<BandPoint>>& buckets = scratch.buckets;
  // The banded drawing writes the points in rounds, the latest part of the
  // list first (see below). After the first round a point whose pixels all
  // lie on pixels the rounds before wrote (coverBits, one bit a pixel of the
  // target, coverWords words a row) is left out: later points set every
  // pixel it would set.
  // The 8 x 8 tiles of pixels whose pixels are all covered, one bit a tile
  // (tileWords words a row of tiles), made from coverBits between rounds:
  // small enough to stay in the nearest cache, where coverBits is not.
  std::uint64_t* coverBits = nullptr;
  std::size_t coverWords = 0;
  std::uint64_t* fullTiles = nullptr;
  std::size_t tileWords = 0;
  // The pixels x, y from which the kSquare x kSquare pixels to the right and
  // below are all covered and on the target, one bit a pixel as coverBits,
  // made with the tiles; and of every circle stamp whose painted block fits
  // such a square, the block's corner from the box's corner (x in the low
  // byte, y in the next; kNoSquare: none). A hidden circle of a crowded map
  // is told from one bit of it (GmapPsHiddenWide).
  constexpr int kSquare = 8;
  constexpr std::uint32_t kNoSquare = 0xFFFFFFFFu;
  const std::uint64_t* squareBits = nullptr;
  const std::uint32_t* squareShapes = nullptr;
  // And, made with them, of the 4 x 4 cells of pixels those from whose
  // pixels the reachCols x reachRows pixels to the right and below are all
  // covered (cellWords words a row of cells, cellsW x cellsH cells): every
  // point's pixels lie within cellReachX, cellReachY pixels of its device
  // position (the reach of the largest symbol), so a point whose cell there
  // is set is hidden, whatever its symbol (null: the reach is too large).
  const std::uint64_t* reachCells = nullptr;
  const int cellReachX = pack ? pixelsX(scratch.packLargest + 10) : 0;
  const int cellReachY = pack ? pixelsY(scratch.packLargest + 10) : 0;
  const int reachCols = 2 * cellReachX + 4, reachRows = 2 * cellReachY + 4;
  const int cellsW = (width + 3) / 4, cellsH = (height + 3) / 4;
  const std::size_t cellWords = std::size_t(cellsW + 63) / 64;
  const StampBits* stampBits = nullptr;
  // 57 bits of row y of a bit array from bit x on (bit 0: x).
  auto bitsAt = [](const std::uint64_t* bits, std::size_t words, int y, int x)
      __attribute__((always_inline)) {
    std::uint64_t v;
    std::memcpy(&v,
                reinterpret_cast<const unsigned char*>(bits + std::size_t(y) * words) + (x >> 3),
                sizeof v);
    return v >> (x & 7);
  };
  auto coverAt = [&](int y, int x) __attribute__((always_inline)) {
    return bitsAt(coverBits, coverWords, y, x);
  };
  // Whether the tiles under the pixels x0..x1, y0..y1 (on the target) are
  // all full.
  auto tilesFull = [&](int x0, int y0, int x1, int y1) __attribute__((always_inline)) {
    const int tx0 = x0 >> 3, tiles = (x1 >> 3) - tx0 + 1;
    if (tiles > 56) return false;
    const std::uint64_t want = (std::uint64_t(1) << tiles) - 1;
    for (int ty = y0 >> 3; ty <= y1 >> 3; ++ty)
      if ((bitsAt(fullTiles, tileWords, ty, tx0) & want) != want) return false;
    return true;
  };
  // Whether the pixels x0..x1, y0..y1 all lie on the target and are covered.
  auto rectCovered = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= height || x0 > x1 || y0 > y1) return false;
    if (tilesFull(int(x0), int(y0), int(x1), int(y1))) return true;
    for (int y = int(y0); y <= int(y1); ++y)
      for (int x = int(x0); x <= int(x1); x += 56) {
        const int bits = int(std::min<std::int64_t>(56, x1 - x + 1));
        const std::uint64_t want = (std::uint64_t(1) << bits) - 1;
        if ((coverAt(y, x) & want) != want) return false;
      }
    return true;
  };
  // Whether a circle whose device box has its corner at X, Y and is W x H
  // pixels (2 to kStampSide - 1 each) sets only covered pixels: its stamp's
  // pixels (the painter sets those wherever the box lies whole on the
  // picture).
  auto circleCovered = [&](int X, int Y, int W, int H) {
    const StampBits& sb = stampBits[std::size_t(W) * kStampSide + std::size_t(H)];
    if (!sb.known || sb.w <= 0) return false;
    const int px = X + sb.x0, py = Y + sb.y0;
    if (px < 0 || py < 0 || px + sb.w > width || py + sb.h > height) return false;
    if (tilesFull(px, py, px + sb.w - 1, py + sb.h - 1)) return true;
    if (sb.w > 56) return rectCovered(px, py, px + sb.w - 1, py + sb.h - 1);
    for (int y = 0; y < sb.h; ++y)
      if ((coverAt(py + y, px) & sb.rows[y]) != sb.rows[y]) return false;
    return true;
  };
  auto isStampBox = [](int W, int H) {
    return W >= 2 && H >= 2 && W < kStampSide && H < kStampSide;
  };
  // Whether a placed point (o: as the band reads it; dx: its device column)
  // sets only covered pixels: a circle's stamp, a pixel, or all the pixels
  // its reach spans.
  auto hiddenPoint = [&](const PlacedPoint& q, const BandPoint& o, int dx) {
    if (o.kind == 1) return circleCovered(o.x, o.y, o.w, o.h);
    if (o.kind == 2) return rectCovered(o.x, o.y, o.x, o.y);
    const std::int64_t rx = pixelsX(reachOf(q));
    return rectCovered(std::int64_t(dx) - rx, q.top, std::int64_t(dx) + rx, q.bottom);
  };
  // The same for a packed point placed by GmapPsPlaceWide (pre, rows),
  // before it is placed in full.
  auto hiddenPacked = [&](const PackedPoint& a, const std::int32_t* pre, const std::int32_t* rows) {
    if (a.kind == 1 && isStampBox(pre[6], pre[7]))
      return circleCovered(pre[4], pre[5], pre[6], pre[7]);
    if (a.kind == 2) return rectCovered(pre[2], pre[3], pre[2], pre[3]);
    const std::int64_t rx = pixelsX(std::max(0.0, double(a.s)) + 10);
    return rectCovered(std::int64_t(pre[2]) - rx, rows[0], std::int64_t(pre[2]) + rx, rows[1]);
  };
  // The points k = from to to - 1 into round r's buckets: each share's
  // points go to the buckets of the bands they reach, in list order (the
  // buckets keep their room from one drawing to the next). With filter, the
  // points hidden under the covered pixels are left out. The number put in.
  auto placeRound = [&](int r, std::int64_t from, std::int64_t to, bool filter) {
    const std::size_t base = std::size_t(r) * std::size_t(chunks) * std::size_t(bands);
    const std::size_t size = base + std::size_t(chunks) * std::size_t(bands);
    // (Never shrunk: a drawing on fewer threads keeps the room of the others.)
    if (buckets.size() < size) buckets.resize(size);
    scratch.bucketLargest.resize(std::max(scratch.bucketLargest.size(), size));
    std::fill(scratch.bucketLargest.begin() + std::ptrdiff_t(base),
              scratch.bucketLargest.begin() + std::ptrdiff_t(size), 0.0);
    const std::int64_t count = to - from;
    std::int64_t kept = 0, tallest = 0;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) reduction(max : tallest) \
    reduction(+ : kept)
    for (int c = 0; c < chunks; ++c) {
      const std::int64_t first = from + count * c / chunks, last = from + count * (c + 1) / chunks;
      std::vector<BandPoint>* mine = buckets.data() + base + std::size_t(c) * std::size_t(bands);
      double* largest = scratch.bucketLargest.data() + base + std::size_t(c) * std::size_t(bands);
      for (int b = 0; b < bands; ++b) mine[b].clear();
      // (Each point is written straight into its buckets: 16-byte records
      // into buckets that keep their room from one drawing to the next.)
      // The map's points are placed a block at a time, four together where
      // the processor can.
      constexpr int kBlock = 64;
      alignas(32) std::int32_t block[8 * kBlock], blockRows[2 * kBlock];
      std::int64_t blockFrom = first, blockTo = first;
      std::uint64_t blockHidden = 0;
      std::int64_t hiddenTo = first;
      for (std::int64_t k = first; k < last; ++k) {
#if defined(__x86_64__)
        if (pack && kGmapPsWide && k >= blockTo && k >= hiddenTo) {
          const int count = int(std::min<std::int64_t>(kBlock, last - k));
          blockFrom = k;
          if (filter && squareBits) {
            // A crowded map's hidden points told first, four together; the
            // others placed one by one, or four together too where many of
            // the block show (the first rounds).
            const int wide4 = count & ~3;
            blockHidden =
                GmapPsHiddenWide(pack + k, wide4, mapX0, mapY0, mapScale, toDevice, squareShapes,
                                 kNoSquare, squareBits, coverWords, width, height, reachCells,
                                 cellWords, cellsW, cellsH, cellReachX, cellReachY);
            hiddenTo = k + wide4;
            blockTo = wide4 - __builtin_popcountll(blockHidden) >= 16
                          ? k + GmapPsPlaceWide(pack + k, count, mapX0, mapY0, mapScale, toDevice,
                                                ppx, ppy, pictureW, pictureH, block, blockRows)
                          : k;
          } else {
            hiddenTo = k;
            blockTo = k + GmapPsPlaceWide(pack + k, count, mapX0, mapY0, mapScale, toDevice, ppx,
                                          ppy, pictureW, pictureH, block, blockRows);
          }
        }
        if (k < hiddenTo) {
          // On to the block's next point that is not hidden (on a crowded
          // map most of a block is).
          std::uint64_t open = ~blockHidden >> (k - blockFrom);
          const std::int64_t span = hiddenTo - k;
          if (span < 64) open &= (std::uint64_t(1) << span) - 1;
          if (open == 0) {
            k = hiddenTo - 1;
            continue;
          }
          const int skip = __builtin_ctzll(open);
          if (skip > 0) {
            k += skip - 1;
            continue;
          }
        }
#endif
        const bool wide = k < blockTo;
        const std::int32_t* pre = wide ? block + 8 * (k - blockFrom) : nullptr;
        const std::int32_t* rows = wide ? blockRows + 2 * (k - blockFrom) : nullptr;
        if (filter && wide) {
          // Most points of a crowded map are hidden: told from what the
          // placing made so far.
          const PackedPoint& a = pack[k];
          if (rows[0] > rows[1] || (mode == 7 && a.cluster < 1)) continue;
          if (hiddenPacked(a, pre, rows)) continue;
        }
        PlacedPoint q;
        placeAt(k, q, pre, rows);
        int b0, b1;
        if (!bandsOf(q, b0, b1)) continue;
        const BandPoint one = bandPointOf(q, std::uint32_t(k), pre);
        if (filter && !wide && hiddenPoint(q, one, toDevice({q.x, q.y}).x)) continue;
        // A point of the band reaches at most its whole height beyond the
        // band's rows.
        tallest = std::max<std::int64_t>(tallest, std::int64_t(q.bottom) - q.top + 2);
        const double r = std::max(0.0, double(q.s));
        for (int b = b0; b <= b1; ++b) {
          mine[b].push_back(one);
          largest[b] = std::max(largest[b], r);
        }
        ++kept;
      }
    }
    margin = std::max(margin, tallest);
    return kept;
  };
  if (!banded) {
    placed.resize(drawn.size());
#pragma omp parallel for schedule(static) if (n > 20000) num_threads(DrawingThreads())
    for (std::int64_t k = 0; k < n; ++k) placeAt(k, placed[std::size_t(k)]);
  }
  // The point k with its colour: the banded drawing places its points again
  // (no list of all placed points is kept between the passes).
  auto withColour = [&](std::uint32_t k) {
    PlacedPoint q;
    if (banded)
      placeAt(k, q);
    else
      q = placed[k];
    if (lazyColours && q.kind != 0) q.c = storedColour(q.c);
    return q;
  };
  // One point through a device context whose pen and brush are those of
  // modes 0-4 (set by drawList), or set here for modes 5-7.
  auto drawOne = [&](DC& to, const PlacedPoint& q) {
    auto bars = [&] {
      if (!errorBars) return;
      to.MoveTo(q.x - q.ex, q.y);
      to.LineTo(q.x + q.ex, q.y);
      to.MoveTo(q.x, q.y - q.ey);
      to.LineTo(q.x, q.y + q.ey);
    };
    if (!coloured) {
      if (q.s < 1)
        to.SetPixel(q.x, q.y, line);
      else
        DrawEventSymbol(to, q.x, q.y, q.m, q.s, symbolSet);
      bars();
      return;
    }
    if (q.s < 1) {
      to.SetPixel(q.x, q.y, q.c);
      return;
    }
    platform::PenSelect pen(to, nullPen
                                    ? platform::Pen::Null()
                                    : platform::Pen(platform::PS_SOLID, 10, solid ? line : q.c));
    platform::BrushSelect brush(to, solid ? platform::Brush(q.c) : platform::Brush::Hollow());
    DrawEventSymbol(to, q.x, q.y, q.m, q.s, symbolSet);
    if (errorBars) {
      platform::PenSelect barPen(to, platform::Pen(platform::PS_SOLID, 10, line));
      bars();
    }
  };
  // The stamp of a symbol whose device box is W x H pixels at (X, Y): the
  // painter draws it once (paint) on a small picture with the same mapping,
  // moved so that the box lands 8 pixels in (lands checks it), with the
  // stamp colours and the pens and brushes drawOne uses.
  auto makeStamp = [&](const DC& to, SymbolStamp& st, int X, int Y, int W, int H, auto&& lands,
                       auto&& paint) {
    st.state = -1;
    constexpr int pad = 8;
    QImage probe(W + 2 * pad, H + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    if (probe.isNull()) return;
    probe.fill(0);
    {
      DC pdc(&probe);
      bool ok = CopyMapping(to, pdc, Y - pad, X - pad) && lands(pdc, pad);
      if (ok) {
        if (coloured) {
          platform::PenSelect pen(pdc, nullPen ? platform::Pen::Null()
                                               : platform::Pen(platform::PS_SOLID, 10, kStampPen));
          platform::BrushSelect brush(
              pdc, solid ? platform::Brush(kStampBrush) : platform::Brush::Hollow());
          paint(pdc);
        } else {
          platform::PenSelect pen(pdc, platform::Pen(platform::PS_SOLID, 0, kStampPen));
          platform::BrushSelect brush(
              pdc, order > 1 ? platform::Brush::Hollow() : platform::Brush(kStampBrush));
          paint(pdc);
        }
      }
      pdc.Close();
      if (!ok) return;
    }
    const QRgb penPixel = OpaquePixel(kStampPen), brushPixel = OpaquePixel(kStampBrush);
    int x0 = probe.width(), y0 = probe.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < probe.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
      for (int x = 0; x < probe.width(); ++x) {
        if (row[x] == 0) continue;
        if (row[x] != penPixel && row[x] != brushPixel) return;  // not one colour of the two
        if (x == 0 || y == 0 || x == probe.width() - 1 || y == probe.height() - 1) return;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    st.cls.clear();
    if (x1 >= x0) {
      for (int y = y0; y <= y1; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
        for (int x = x0; x <= x1; ++x)
          st.cls.push_back(row[x] == 0 ? 0 : row[x] == penPixel ? 1 : 2);
      }
      st.x0 = x0 - pad, st.y0 = y0 - pad, st.w = x1 - x0 + 1, st.h = y1 - y0 + 1;
    } else {
      st.x0 = st.y0 = st.w = st.h = 0;
    }
    st.words = (st.w + 55) / 56;
    st.pen.assign(std::size_t(st.words) * std::size_t(st.h), 0);
    st.brush.assign(st.pen.size(), 0);
    for (int y = 0; y < st.h; ++y)
      for (int x = 0; x < st.w; ++x) {
        const std::uint8_t c = st.cls[std::size_t(y) * std::size_t(st.w) + std::size_t(x)];
        if (!c) continue;
        const std::size_t word = std::size_t(y) * std::size_t(st.words) + std::size_t(x / 56);
        (c == 1 ? st.pen : st.brush)[word] |= std::uint64_t(1) << (x % 56);
      }
    st.state = 1;
  };
  // One point written straight into the pixels of `to`'s picture (bits,
  // stride, w x h) when it is a pixel or a circle whose stamp is known and
  // lies whole inside the picture; false when the painter must draw it.
  // Where a pixel (kind 2: no stamp) or a stamp goes on `to`'s picture of
  // w x h pixels; false when the painter must draw the point.
  using Located = PointLocation;
  // A band's picture starts `first` rows below the target's top row.
  auto locateAny = [&](const DC& to, const PointMapping& dm, const BandPoint& q,
                       ThreadStamps& stamps, int w, int h, int first, Located& at)
      __attribute__((noinline)) {
    if (q.kind == 0) return false;
    if (q.kind == 2) {
      at.st = nullptr, at.px = q.x, at.py = q.y - first;
      return true;
    }
    SymbolStamp* found = nullptr;
    int X = 0, Y = 0;
    if (q.kind == 1) {
      X = q.x, Y = q.y - first;
      const int W = q.w, H = q.h;
      if (stamps.circles.empty()) stamps.circles.resize(std::size_t(kStampSide) * kStampSide);
      SymbolStamp& st = stamps.circles[std::size_t(W) * kStampSide + std::size_t(H)];
      if (st.state == 0) {
        // The box DrawEventSymbol gives the circle.
        PlacedPoint p{};
        placeAt(q.k, p);
        const float r = p.s;
        const int l = int(p.x - r), t = int(p.y - r), rr = int(p.x + r), b = int(p.y + r);
        makeStamp(
            to, st, X, Y, W, H,
            [&](const DC& pdc, int pad) {
              const platform::POINT a2 = pdc.LPtoDP({l, t}), c2 = pdc.LPtoDP({rr, b});
              return std::min(a2.x, c2.x) == pad && std::min(a2.y, c2.y) == pad &&
                     std::abs(c2.x - a2.x) == W && std::abs(c2.y - a2.y) == H;
            },
            [&](DC& pdc) { pdc.Ellipse(l, t, rr, b); });
      }
      found = &st;
    } else {
      // The polygon DrawEventSymbol gives the star, diamond or pentagon, by
      // its vertices' device offsets from their box's corner.
      PlacedPoint p{};
      placeAt(q.k, p);
      platform::POINT v[10], d[10];
      const int n = EventSymbolPolygon(p.m, p.s, symbolSet, p.x, p.y, v);
      if (n < 2) return false;
      int x1 = INT32_MIN, y1 = INT32_MIN;
      X = INT32_MAX, Y = INT32_MAX;
      for (int i = 0; i < n; ++i) {
        d[i] = dm(v[i]);
        X = std::min(X, d[i].x), Y = std::min(Y, d[i].y);
        x1 = std::max(x1, d[i].x), y1 = std::max(y1, d[i].y);
      }
      if (x1 - X >= kStampSide || y1 - Y >= kStampSide) return false;
      PolygonStampKey key;
      key.n = std::uint8_t(n);
      std::uint64_t hash = 1469598103934665603ull ^ std::uint64_t(n);
      for (int i = 0; i < n; ++i) {
        key.offsets[2 * i] = std::uint8_t(d[i].x - X);
        key.offsets[2 * i + 1] = std::uint8_t(d[i].y - Y);
        hash = (hash ^ key.offsets[2 * i]) * 1099511628211ull;
        hash = (hash ^ key.offsets[2 * i + 1]) * 1099511628211ull;
      }
      auto [at, made] = stamps.polygons.try_emplace(hash, key, SymbolStamp());
      if (!(at->second.first == key)) return false;
      SymbolStamp& st = at->second.second;
      if (made)
        makeStamp(
            to, st, X, Y, x1 - X + 1, y1 - Y + 1,
            [&](const DC& pdc, int pad) {
              for (int i = 0; i < n; ++i) {
                const platform::POINT e = pdc.LPtoDP(v[i]);
                if (e.x != pad + key.offsets[2 * i] || e.y != pad + key.offsets[2 * i + 1])
                  return false;
              }
              return true;
            },
            [&](DC& pdc) { pdc.Polygon(v, n); });
      found = &st;
    }
    const SymbolStamp& st = *found;
    if (st.state < 0) return false;
    const int px = X + st.x0, py = Y + st.y0;
    if (px < 0 || py < 0 || px + st.w > w || py + st.h > h) return false;
    at.st = &st, at.px = px, at.py = py;
    return true;
  };
  // The same, the pixels and the circles of stamps made already in line.
  auto locate = [&](const DC& to, const PointMapping& dm, const BandPoint& q, ThreadStamps& stamps,
                    int w, int h, int first, Located& at) __attribute__((always_inline)) {
    if (q.kind == 2) {
      at.st = nullptr, at.px = q.x, at.py = q.y - first;
      return true;
    }
    if (q.kind == 1 && !stamps.circles.empty()) {
      const SymbolStamp& st = stamps.circles[std::size_t(q.w) * kStampSide + std::size_t(q.h)];
      if (st.state > 0) {
        const int px = q.x + st.x0, py = q.y - first + st.y0;
        if (px < 0 || py < 0 || px + st.w > w || py + st.h > h) return false;
        at.st = &st, at.px = px, at.py = py;
        return true;
      }
    }
    return locateAny(to, dm, q, stamps, w, h, first, at);
  };
  // The pixels of a located point: pen (1) and brush (2).
  auto pixelsOf = [&](const BandPoint& q, std::uint32_t colours[3]) {
    const platform::COLORREF c = !coloured ? modeColour : lazyColours ? storedColour(q.c) : q.c;
    colours[0] = 0;
    if (q.kind == 2) {
      colours[1] = colours[2] = OpaquePixel(coloured ? c : line);
    } else if (coloured) {
      colours[1] = OpaquePixel(solid ? line : c);
      colours[2] = OpaquePixel(c);
    } else {
      colours[1] = OpaquePixel(order > 1 ? modeColour : line);
      colours[2] = OpaquePixel(modeColour);
    }
  };
  // Writes a located point over what is there, in the columns x0 to x1.
  auto writeOne = [&](const BandPoint& q, const Located& at, uchar* bits, qsizetype stride, int x0,
                      int x1, int w, int h) {
    std::uint32_t colours[3];
    if (!at.st) {
      if (at.px >= std::max(0, x0) && at.py >= 0 && at.px < std::min(w, x1) && at.py < h) {
        pixelsOf(q, colours);
        reinterpret_cast<std::uint32_t*>(bits + std::int64_t(at.py) * stride)[at.px] = colours[1];
      }
      return;
    }
    const SymbolStamp& st = *at.st;
    pixelsOf(q, colours);
    const int from = std::max(0, x0 - at.px), to = std::min(st.w, x1 - at.px);
    for (int y = 0; y < st.h; ++y) {
      const std::uint8_t* cls = st.cls.data() + std::size_t(y) * std::size_t(st.w);
      std::uint32_t* row =
          reinterpret_cast<std::uint32_t*>(bits + std::int64_t(at.py + y) * stride) + at.px;
      for (int x = from; x < to; ++x)
        if (cls[x]) row[x] = colours[cls[x]];
    }
  };
  // Writes a located point only where no later point wrote: on the band's
  // own rows between the edge strips, the pixels whose bit in coverBits is
  // not set yet (the band's picture starts cov.first rows below the
  // target's top row), setting those bits. The pixels and the stamps' rows
  // are read 56 pixels at a time.
  auto writeUnder = [&](const BandPoint& q, const Located& at, uchar* bits, qsizetype stride,
                        BandWork& cov) __attribute__((always_inline)) {
    const int innerL = cov.strip, innerR = width - cov.strip;
    auto coverRow = [&](int y) {
      return reinterpret_cast<unsigned char*>(coverBits + std::size_t(y + cov.first) * coverWords);
    };
    if (!at.st) {
      if (at.py < cov.ownTop || at.py >= cov.ownBottom || at.px < innerL || at.px >= innerR) return;
      std::uint64_t& word =
          coverBits[std::size_t(at.py + cov.first) * coverWords + std::size_t(at.px >> 6)];
      const std::uint64_t bit = std::uint64_t(1) << (at.px & 63);
      if (word & bit) return;
      word |= bit;
      --cov.left;
      std::uint32_t colours[3];
      pixelsOf(q, colours);
      reinterpret_cast<std::uint32_t*>(bits + std::int64_t(at.py) * stride)[at.px] = colours[1];
      return;
    }
    const SymbolStamp& st = *at.st;
    if (st.w <= 0 || st.h <= 0) return;
    const int y0 = std::max(0, cov.ownTop - at.py), y1 = std::min(st.h, cov.ownBottom - at.py);
    // Which of 56 pixels from column x lie between the strips.
    auto inner = [&](int x) {
      if (x >= innerL && x + 56 <= innerR) return ~std::uint64_t(0);
      const int low = std::clamp(innerL - x, 0, 63), high = std::clamp(innerR - x, 0, 63);
      return ((std::uint64_t(1) << high) - 1) & ~((std::uint64_t(1) << low) - 1);
    };
    std::uint32_t colours[3];
    bool made = false;
    std::int64_t written = 0;
    const std::size_t words = std::size_t(st.words);
    for (int y = y0; y < y1; ++y) {
      const int yy = at.py + y;
      unsigned char* cover = coverRow(yy);
      std::uint32_t* row = reinterpret_cast<std::uint32_t*>(bits + std::int64_t(yy) * stride);
      const std::uint64_t* pen = st.pen.data() + std::size_t(y) * words;
      const std::uint64_t* brush = st.brush.data() + std::size_t(y) * words;
      for (std::size_t j = 0; j < words; ++j) {
        const int x = at.px + 56 * int(j);
        const std::uint64_t mine = pen[j] | brush[j];
        if (!mine) continue;
        std::uint64_t v;
        std::memcpy(&v, cover + (x >> 3), sizeof v);
        const int shift = x & 7;
        const std::uint64_t fresh = mine & ~(v >> shift) & inner(x);
        if (!fresh) continue;
        v |= fresh << shift;
        std::memcpy(cover + (x >> 3), &v, sizeof v);
        if (!made) pixelsOf(q, colours), made = true;
        // (Counted as written: the baseline processor has no population
        // count.)
        for (std::uint64_t m = fresh & pen[j]; m; m &= m - 1, ++written)
          row[x + __builtin_ctzll(m)] = colours[1];
        for (std::uint64_t m = fresh & brush[j]; m; m &= m - 1, ++written)
          row[x + __builtin_ctzll(m)] = colours[2];
      }
    }
    cov.left -= written;
  };
  // The points `which` lists (all when null) through the painter in list
  // order, the pens and brushes of modes 0-4 selected (body, when given,
  // draws instead with them selected).
  auto drawList = [&](DC& to, const BandList* which,
                      const std::function<void()>& body = std::function<void()>()) {
    const platform::Pen pen0(platform::PS_SOLID, 0, order > 1 ? modeColour : line);
    const platform::Brush brush0 =
        order > 1 ? platform::Brush::Hollow() : platform::Brush(modeColour);
    const platform::Pen oldPen = coloured ? to.GetPen() : to.SelectPen(pen0);
    const platform::Brush oldBrush = coloured ? to.GetBrush() : to.SelectBrush(brush0);
    if (body) {
      body();
    } else if (which) {
      which->ForEach([&](std::size_t, const BandPoint& q) { drawOne(to, withColour(q.k)); });
    } else {
      for (std::size_t k = 0; k < placed.size(); ++k)
        if (placed[k].top <= placed[k].bottom) drawOne(to, withColour(std::uint32_t(k)));
    }
    if (!coloured) {
      to.SelectPen(oldPen);
      to.SelectBrush(oldBrush);
    }
  };

  if (!banded) {
    drawList(dc, nullptr);
    return;
  }
  // Horizontal bands, each drawn through its own device context on a
  // picture of the band's rows and a margin of the largest symbol's height,
  // the mapping moved by the picture's top row. A symbol lies whole inside
  // that picture exactly when it lies whole inside the target (the painter
  // rasterises shapes cut by the device edge another way), so every pixel
  // is the one the serial pass draws. Only the band's own rows are taken in
  // and given back.
  //
  // With stamps, points whose stamp cannot be used (cut by the picture's
  // left or right edge) lie in strips along those edges. Inside the strips
  // the points are drawn in list order at the end; between them they are
  // written from the end of the list, each only where no later one wrote:
  // the pixels the list order leaves, without writing (or colouring) hidden
  // ones. That happens in rounds over parts of the list, the latest part
  // first; from the second round on, the points hidden under the pixels
  // the rounds before wrote are left out as they are placed (on a crowded
  // map nearly all), so that only the points that show, or may show, are
  // bucketed and written.
  const bool rounds = allowSymbolStamps && pack;
  const double packLargest = pack ? scratch.packLargest : 0;
  std::int64_t roundFrom =
      rounds ? n - std::min<std::int64_t>(n, std::max<std::int64_t>(20000, n / 64)) : 0;
  int round = 0;
  placeRound(0, roundFrom, n, false);
  if (rounds) {
    // Later rounds' points reach no further than the largest symbol.
    margin = std::max<std::int64_t>(margin, 2 * std::int64_t(pixelsY(packLargest + 10)) + 2);
  }
  int tallest = 0;
  for (int b = 0; b < bands; ++b) tallest = std::max(tallest, bandTop(b + 1) - bandTop(b));
  const int pictureRows = int(std::min<std::int64_t>(height, tallest + 2 * margin));
  const int team = std::min(threads, bands);
  std::vector<BandWork>& work = scratch.bands;
  work.resize(std::size_t(bands));
  for (BandWork& bw : work) {
    QImage& image = bw.image;
    if (image.width() != width || image.height() != pictureRows ||
        image.format() != target->format())
      image = QImage(width, pictureRows, target->format());
    image.setDotsPerMeterX(target->dotsPerMeterX());
    image.setDotsPerMeterY(target->dotsPerMeterY());
  }
  uchar* bits = target->bits();
  const qsizetype stride = target->bytesPerLine();
  // Each thread keeps its own stamps. A stamp depends on the box (or the
  // polygon's vertices) in device pixels, the mapping's scale and the pens
  // and brushes the stamps are made with, not on where the box lies: the
  // stamps are kept from one drawing to the next while those stay (a
  // redraw after a move or a zoom of the map makes none).
  {
    const platform::SIZE we = dc.GetWindowExt(), ve = dc.GetViewportExt();
    const std::vector<double> with = {double(dc.GetMapMode()),
                                      double(we.cx),
                                      double(we.cy),
                                      double(ve.cx),
                                      double(ve.cy),
                                      dc.LogicalPerPixelX(),
                                      dc.LogicalPerPixelY(),
                                      double(coloured),
                                      double(nullPen),
                                      double(solid),
                                      double(order > 1),
                                      double(target->dotsPerMeterX()),
                                      double(target->dotsPerMeterY())};
    if (with != scratch.stampsWith) {
      for (auto& t : scratch.stamps) t.clear();
      scratch.stampsWith = with;
    }
    scratch.stamps.resize(std::max(scratch.stamps.size(), std::size_t(team)));
  }
  if (allowSymbolStamps) {
    // (One word more a row: a row's bits are read 64 at a time from any
    // byte.)
    coverWords = std::size_t(width + 63) / 64 + 1;
    scratch.coverBits.assign(coverWords * std::size_t(height), 0);
    coverBits = scratch.coverBits.data();
  }
  if (rounds) {
    tileWords = std::size_t((width + 7) / 8 + 63) / 64 + 1;
    scratch.fullTiles.assign(tileWords * std::size_t((height + 7) / 8), 0);
    fullTiles = scratch.fullTiles.data();
    scratch.stampBits.resize(std::size_t(kStampSide) * kStampSide);
    for (StampBits& sb : scratch.stampBits) sb.known = false;
    stampBits = scratch.stampBits.data();
    // (Written whole by every gathering: their room is only kept.)
    scratch.squareRuns.resize(coverWords * std::size_t(height));
    scratch.squareBits.resize(coverWords * std::size_t(height));
    scratch.squareShapes.resize(std::size_t(kStampSide) * kStampSide);
    scratch.reachRuns.resize(coverWords * std::size_t(height));
    scratch.reachCells.resize(cellWords * std::size_t(cellsH));
  }
  // The band's rows of the target into its picture.
  auto takeIn = [&](int b) {
    BandWork& bw = work[std::size_t(b)];
    const qsizetype rowBytes = std::min<qsizetype>(stride, bw.image.bytesPerLine());
    for (int y = bandTop(b); y < bandTop(b + 1); ++y)
      std::memcpy(bw.image.scanLine(y - bw.first), bits + std::int64_t(y) * stride,
                  std::size_t(rowBytes));
  };
  // Round r's part of band b's list (its buckets one after another), and
  // the largest symbol radius in it.
  auto roundList = [&](int r, int b, BandList& list) {
    list.Clear();
    double largest = 0;
    for (int c = 0; c < chunks; ++c) {
      const std::size_t at =
          (std::size_t(r) * std::size_t(chunks) + std::size_t(c)) * std::size_t(bands) +
          std::size_t(b);
      list.Add(buckets[at]);
      largest = std::max(largest, scratch.bucketLargest[at]);
    }
    return largest;
  };
  auto reachX = [&](double r) { return pixelsX(r + 10); };
  // A band's picture and its working memory made ready for the rounds.
  auto startBand = [&](int b) {
    BandWork& bw = work[std::size_t(b)];
    const int top = bandTop(b), bottom = bandTop(b + 1);
    bw.first = int(std::clamp<std::int64_t>(top - margin, 0, height - pictureRows));
    bw.painted.clear(), bw.edge.clear(), bw.edgeAt.clear();
    bw.split = bw.walked = false;
    bw.failed = bw.image.isNull();
    if (bw.failed) return;
    takeIn(b);
    {
      DC bdc(&bw.image);
      bw.failed = !CopyMapping(dc, bdc, bw.first);
      bdc.Close();
    }
    if (bw.failed || !allowSymbolStamps) return;
    // The strips' width from the band's largest symbol (every round's).
    BandList& list = scratch.members[std::size_t(b)];
    const double largest = rounds ? packLargest : roundList(0, b, list);
    bw.strip = !rounds && list.empty() ? 0 : 2 * reachX(largest) + 2;
    const int w = bw.image.width(), h = bw.image.height(), strip = bw.strip;
    bw.split = w - 2 * strip >= 64;
    if (!bw.split) return;
    // Pixels outside the band's own rows (given back by no one) and in the
    // strips are never written from the end.
    bw.ownTop = std::max(0, top - bw.first), bw.ownBottom = std::min(h, bottom - bw.first);
    bw.left = std::int64_t(std::max(0, bw.ownBottom - bw.ownTop)) * (w - 2 * strip);
  };
  // Round r of band b: from the end of its part of the list, each point's
  // place, its pixels where no later point wrote (none once every pixel is
  // written), the points reaching the strips, and those left to the
  // painter, which must lie inside the strips (else the band is drawn in
  // list order at the end).
  auto walkBand = [&](int r, int b, ThreadStamps& stamps) {
    BandWork& bw = work[std::size_t(b)];
    if (bw.failed || !bw.split) return;
    BandList& list = scratch.members[std::size_t(b)];
    roundList(r, b, list);
    if (list.empty()) return;
    DC to(&bw.image);
    CopyMapping(dc, to, bw.first);
    const PointMapping dm(to);
    uchar* ownBits = bw.image.bits();
    const qsizetype ownStride = bw.image.bytesPerLine();
    const int w = bw.image.width(), h = bw.image.height(), strip = bw.strip, first = bw.first;
    bw.walked = true;
    bw.split = list.ForEachBackwards([&](std::size_t, const BandPoint& q, std::size_t j) {
      // Polygons and the painter's points are placed again: the point some
      // places ahead is asked for now.
      constexpr std::size_t kAhead = 16;
      if (j >= kAhead) {
        const BandPoint& next = (&q)[-std::ptrdiff_t(kAhead)];
        if (next.kind == 0 || next.kind == 3) {
          if (pack)
            __builtin_prefetch(pack + next.k);
          else
            __builtin_prefetch(drawn.data() + next.k);
        }
      }
      Located at;
      if (!locate(to, dm, q, stamps, w, h, first, at)) {
        // All the painter may set (symbol, error bars and pen) inside the
        // strips.
        PlacedPoint p{};
        placeAt(q.k, p);
        const int dx = dm({p.x, p.y}).x, rx = pixelsX(reachOf(p));
        if (!(dx + rx < strip || dx - rx >= w - strip)) return false;
        bw.painted.push_back(&q);
        return true;
      }
      if (bw.left > 0) writeUnder(q, at, ownBits, ownStride, bw);
      const int x0 = at.px, x1 = at.px + (at.st ? at.st->w : 1);
      if (x0 < strip || x1 > w - strip) {
        bw.edge.push_back(&q);
        bw.edgeAt.push_back(at);
      }
      return true;
    });
    to.Close();
  };
  // The full tiles of the covered pixels.
  auto gatherFullTiles = [&] {
    const int tileRows = (height + 7) / 8;
    const std::size_t used = std::size_t(width + 63) / 64;
#pragma omp parallel for schedule(static) num_threads(team)
    for (int ty = 0; ty < tileRows; ++ty) {
      std::uint64_t* out = fullTiles + std::size_t(ty) * tileWords;
      for (std::size_t i = 0; i < used; ++i) {
        // Columns 64 i to 64 i + 63 (8 tiles) in the tile's rows.
        std::uint64_t all = ~std::uint64_t(0);
        for (int y = 8 * ty; y < std::min(height, 8 * ty + 8); ++y)
          all &= coverBits[std::size_t(y) * coverWords + i];
        if (8 * ty + 8 > height) all = 0;
        for (int j = 0; j < 8; ++j)
          if ((all >> (8 * j) & 0xFF) == 0xFF) {
            const std::size_t tile = 8 * i + std::size_t(j);
            out[tile >> 6] |= std::uint64_t(1) << (tile & 63);
          }
      }
    }
  };
  // The covered squares (squareBits) from coverBits: each row's runs of
  // kSquare covered pixels, then kSquare such rows one below the other (the
  // bits beyond the target's right edge and the rows below it are never
  // covered).
  // The cells (reachCells) are made the same way from runs of reachCols
  // pixels, and taken at every fourth pixel of every fourth row.
  auto gatherSquares = [&] {
    std::uint64_t* runs = scratch.squareRuns.data();
    std::uint64_t* out = scratch.squareBits.data();
    std::uint64_t* longRuns = scratch.reachRuns.data();
    std::uint64_t* cells = scratch.reachCells.data();
    const std::size_t words = coverWords;
    const bool withCells = pack && reachCols <= 64 && reachRows <= 64;
#pragma omp parallel num_threads(team)
    {
#pragma omp for schedule(static)
      for (int y = 0; y < height; ++y) {
        const std::uint64_t* c = coverBits + std::size_t(y) * words;
        std::uint64_t* r = runs + std::size_t(y) * words;
        for (std::size_t i = 0; i < words; ++i) {
          const std::uint64_t a = c[i], next = i + 1 < words ? c[i + 1] : 0;
          std::uint64_t v = a;
          for (int k = 1; k < kSquare; ++k) v &= (a >> k) | (next << (64 - k));
          r[i] = v;
        }
        if (!withCells) continue;
        // Runs of reachCols pixels: of 1, 2, 4 .. pixels, then the rest
        // (in place: word i reads words i and i + 1 before word i + 1 is
        // made).
        std::uint64_t* l = longRuns + std::size_t(y) * words;
        std::copy(c, c + words, l);
        auto runsOf = [&](int k) {
          for (std::size_t i = 0; i < words; ++i) {
            const std::uint64_t next = i + 1 < words ? l[i + 1] : 0;
            l[i] &= (l[i] >> k) | (next << (64 - k));
          }
        };
        int have = 1;
        for (; 2 * have <= reachCols; have *= 2) runsOf(have);
        if (have < reachCols) runsOf(reachCols - have);
      }
#pragma omp for schedule(static)
      for (int y = 0; y < height; ++y) {
        std::uint64_t* o = out + std::size_t(y) * words;
        if (y + kSquare > height) {
          std::fill(o, o + words, 0);
          continue;
        }
        const std::uint64_t* r = runs + std::size_t(y) * words;
        for (std::size_t i = 0; i < words; ++i) {
          std::uint64_t v = r[i];
          for (int k = 1; k < kSquare; ++k) v &= r[std::size_t(k) * words + i];
          o[i] = v;
        }
      }
      if (withCells) {
#pragma omp for schedule(static)
        for (int cy = 0; cy < cellsH; ++cy) {
          std::uint64_t* o = cells + std::size_t(cy) * cellWords;
          std::fill(o, o + cellWords, 0);
          const int y = 4 * cy;
          if (y + reachRows > height) continue;
          // The rows' runs one below the other, in words of 64 pixels.
          for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t v = longRuns[std::size_t(y) * words + i];
            for (int k = 1; k < reachRows && v; ++k) v &= longRuns[std::size_t(y + k) * words + i];
            // Every fourth pixel: cells 16 i to 16 i + 15.
            for (int j = 0; v && j < 16; ++j)
              if (v >> (4 * j) & 1) {
                const std::size_t cell = 16 * i + std::size_t(j);
                if (cell < std::size_t(cellsW)) o[cell >> 6] |= std::uint64_t(1) << (cell & 63);
              }
          }
        }
      }
    }
    reachCells = withCells ? cells : nullptr;
    std::uint32_t* shapes = scratch.squareShapes.data();
    for (std::size_t i = 0; i < scratch.stampBits.size(); ++i) {
      const StampBits& sb = scratch.stampBits[i];
      shapes[i] = sb.known && sb.w > 0 && sb.h > 0 && sb.w <= kSquare && sb.h <= kSquare &&
                          sb.x0 >= -128 && sb.x0 < 128 && sb.y0 >= -128 && sb.y0 < 128
                      ? std::uint32_t(std::uint8_t(std::int8_t(sb.x0))) |
                            std::uint32_t(std::uint8_t(std::int8_t(sb.y0))) << 8
                      : kNoSquare;
    }
    squareBits = out;
    squareShapes = shapes;
  };
  // The stamps the threads made so far, as bits for the test of hidden
  // points.
  auto gatherStampBits = [&] {
    StampBits* all = scratch.stampBits.data();
    for (const ThreadStamps& t : scratch.stamps) {
      if (t.circles.empty()) continue;
      for (std::size_t i = 0; i < t.circles.size(); ++i) {
        const SymbolStamp& st = t.circles[i];
        StampBits& sb = all[i];
        if (sb.known || st.state <= 0 || st.w > 64 || st.h > int(std::size(sb.rows))) continue;
        sb.x0 = st.x0, sb.y0 = st.y0, sb.w = st.w, sb.h = st.h;
        for (int y = 0; y < st.h; ++y) {
          std::uint64_t row = 0;
          for (int x = 0; x < st.w; ++x)
            if (st.cls[std::size_t(y) * std::size_t(st.w) + std::size_t(x)])
              row |= std::uint64_t(1) << x;
          sb.rows[y] = row;
        }
        sb.known = true;
      }
    }
  };
  // Band b at the end: in list order the painter's points and the written
  // points' pixels in the strips (or, when the band could not be written
  // from the end, all its points in list order); then its rows given back.
  auto finishBand = [&](int b, ThreadStamps* stamps) {
    BandWork& bw = work[std::size_t(b)];
    if (bw.failed) return;
    const BandList& list = scratch.members[std::size_t(b)];
    DC to(&bw.image);
    CopyMapping(dc, to, bw.first);
    uchar* ownBits = bw.image.bits();
    const qsizetype ownStride = bw.image.bytesPerLine();
    const int w = bw.image.width(), h = bw.image.height(), strip = bw.strip, first = bw.first;
    drawList(to, &list, [&] {
      if (!stamps) {
        list.ForEach([&](std::size_t, const BandPoint& q) { drawOne(to, withColour(q.k)); });
      } else if (!bw.split) {
        if (bw.walked) takeIn(b);
        const PointMapping dm(to);
        list.ForEach([&](std::size_t, const BandPoint& q) {
          Located at;
          if (locate(to, dm, q, *stamps, w, h, first, at))
            writeOne(q, at, ownBits, ownStride, 0, w, w, h);
          else
            drawOne(to, withColour(q.k));
        });
      } else {
        std::vector<const BandPoint*>& painted = bw.painted;
        std::reverse(painted.begin(), painted.end());
        std::size_t nextPainted = 0, edgeLeft = bw.edge.size();
        while (nextPainted < painted.size() || edgeLeft > 0) {
          if (edgeLeft == 0 || (nextPainted < painted.size() &&
                                painted[nextPainted]->k < bw.edge[edgeLeft - 1]->k)) {
            drawOne(to, withColour(painted[nextPainted++]->k));
            continue;
          }
          --edgeLeft;
          const BandPoint& q = *bw.edge[edgeLeft];
          const Located& at = bw.edgeAt[edgeLeft];
          const int x0 = at.px, x1 = at.px + (at.st ? at.st->w : 1);
          if (x0 < strip) writeOne(q, at, ownBits, ownStride, 0, strip, w, h);
          if (x1 > w - strip) writeOne(q, at, ownBits, ownStride, w - strip, w, w, h);
        }
      }
    });
    to.Close();
    const qsizetype rowBytes = std::min<qsizetype>(stride, bw.image.bytesPerLine());
    for (int y = bandTop(b); y < bandTop(b + 1); ++y)
      std::memcpy(bits + std::int64_t(y) * stride, bw.image.constScanLine(y - first),
                  std::size_t(rowBytes));
  };
  // Each band's whole list in list order: every round's buckets, the
  // earliest round's (the last one made) first.
  auto wholeList = [&](int b) {
    BandList& list = scratch.members[std::size_t(b)];
    list.Clear();
    for (int r = round; r >= 0; --r)
      for (int c = 0; c < chunks; ++c)
        list.Add(
            buckets[(std::size_t(r) * std::size_t(chunks) + std::size_t(c)) * std::size_t(bands) +
                    std::size_t(b)]);
  };
  scratch.members.resize(std::size_t(bands));
  auto stampsOf = [&](int thread) {
    return allowSymbolStamps ? &scratch.stamps[std::size_t(thread)] : nullptr;
  };
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
  for (int b = 0; b < bands; ++b) {
    startBand(b);
    if (ThreadStamps* stamps = stampsOf(omp_get_thread_num())) walkBand(0, b, *stamps);
  }
  // The next rounds: twice the points of the one before, all that are left
  // once few points of a round showed.
  std::int64_t roundSize = n - roundFrom;
  while (rounds && roundFrom > 0) {
    gatherStampBits();
    gatherFullTiles();
#if defined(__x86_64__)
    if (kGmapPsWide) gatherSquares();
#endif
    const std::int64_t from = std::max<std::int64_t>(0, roundFrom - 2 * roundSize);
    ++round;
    const std::int64_t kept = placeRound(round, from, roundFrom, true);
    roundSize = 16 * kept < roundFrom - from ? roundFrom : roundFrom - from;
    roundFrom = from;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (int b = 0; b < bands; ++b) walkBand(round, b, *stampsOf(omp_get_thread_num()));
  }
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
  for (int b = 0; b < bands; ++b) {
    wholeList(b);
    finishBand(b, stampsOf(omp_get_thread_num()));
  }
  // A band that could not be drawn on its own (no memory for its picture)
  // is drawn here, only its rows clipped in.
  for (int b = 0; b < bands; ++b) {
    if (!work[std::size_t(b)].failed) continue;
    QPainter* painter = dc.Painter();
    painter->save();
    painter->setClipRect(QRect(0, bandTop(b), width, bandTop(b + 1) - bandTop(b)));
    drawList(dc, &scratch.members[std::size_t(b)]);
    painter->restore();
  }
}
