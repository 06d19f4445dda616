// Layer drawing, picking, clipboard text and exports of QZ_Gmap.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <omp.h>

#include <QImage>
#include <QPainter>

#include "core/PolyPlot.h"
#include "core/Rounding.h"
#include "core/Trim.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/MapNumbers.h"
#include "maplayers/SymbolPlugin.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

using namespace platform;

namespace {

// True when the label of `mask` would be empty after trimming blanks,
// without building it for the common masks.
bool LabelEmpty(const QZ_GeoObj& o, int mask) {
  // For a mask of 0 or less the object's whole text is searched in place. An empty text finds no
  // character either and so counts as empty.
  const std::string& t = o.GetText();
  if (mask <= 0) return t.find_first_not_of(mask == 0 ? " " : " ") == std::string::npos;
  return TrimOf(o.GetFieldsText(mask), " ").empty();
}

// Both ends of a range belong to it. Only variables that the layer and the object both have are
// tested, so an object without values passes, and so does a NaN, since both comparisons are false
// for it.
bool InShowRanges(const QZ_Gmap& g, const QZ_GeoObj& o) {
  const int n = std::min(g.GetVariableCount(), o.GetValueCount());
  for (int i = 0; i < n; ++i) {
    const double v = o.values[std::size_t(i)];
    if (v < g.header.lower[i] || v > g.header.upper[i]) return false;
  }
  return true;
}

// A COLORREF keeps red in its lowest byte, so 0x0000FF is red and not blue. The numbers are the
// choices of the "Fill" row; 0 never shows its colour, because drawSymbol then takes a hollow
// brush.
COLORREF FillChoice(int v) {
  switch (v) {
    case 1: return 0x0000FF;
    case 2: return 0;
    case 3: return 0xFFFFFF;
    case 4: return 0xFF00FF;
    case 5: return 0x00407D;
    default: return 0xDADADA;  // 6 without classes, 7
  }
}

// Choice 0 also gives black here, but drawSymbol replaces the pen by a null pen for it. Labels
// take their text colour from this value too, so they stay visible when the outline is off.
COLORREF LineChoice(int v) {
  switch (v) {
    case 1: return 0x0000FF;
    case 3: return 0xFFFFFF;
    case 4: return 0xFF00FF;
    case 5: return 0x00407D;
    default: return 0;
  }
}

inline platform::POINT ScreenOf(const QZ_GeoProj* p, int ox, int oy, float scale, double lon,
                                double lat) {
  // ToMapXYOffset gives map offsets, which are scaled and then moved by the drawing origin. The
  // cast cuts towards zero and does not round.
  double m[2];
  p->ToMapXYOffset(lon, lat, m);
  return {int(ox + scale * m[0]), int(oy + scale * m[1])};
}

// The drawing functions a plug-in receives, over our DC.
void PlugSetPen(void* c, int style, int width, uint32_t colour) {
  // The context pointer c is the DC that DrawWithSymbolPlugin put into the table; each of these
  // functions casts it back, so no other type may be passed there.
  static_cast<DC*>(c)->SelectPen(Pen(style, width, colour));
}
void PlugSetBrush(void* c, uint32_t colour, int hollow) {
  static_cast<DC*>(c)->SelectBrush(hollow ? Brush::Hollow() : Brush(colour));
}
void PlugLine(void* c, int x0, int y0, int x1, int y1) {
  auto* dc = static_cast<DC*>(c);
  dc->MoveTo(x0, y0);
  dc->LineTo(x1, y1);
}
void PlugRect(void* c, int l, int t, int r, int b) { static_cast<DC*>(c)->Rectangle(l, t, r, b); }
void PlugEllipse(void* c, int l, int t, int r, int b) { static_cast<DC*>(c)->Ellipse(l, t, r, b); }
std::vector<platform::POINT> PlugPoints(const int* xy, int n) {
  std::vector<platform::POINT> pts;
  // Counts that are not positive or exceed 100000 give an empty list, and the callers then draw
  // nothing. The input holds x and y in turn, so n points need 2 * n integers.
  if (!xy || n <= 0 || n > 100000) return pts;
  pts.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) pts[std::size_t(i)] = {xy[2 * i], xy[2 * i + 1]};
  return pts;
}
void PlugPolygon(void* c, const int* xy, int n) {
  auto pts = PlugPoints(xy, n);
  if (!pts.empty()) static_cast<DC*>(c)->Polygon(pts.data(), int(pts.size()));
}
void PlugPolyline(void* c, const int* xy, int n) {
  auto pts = PlugPoints(xy, n);
  if (!pts.empty()) static_cast<DC*>(c)->Polyline(pts.data(), int(pts.size()));
}
void PlugText(void* c, int x, int y, const char* text) {
  if (text) static_cast<DC*>(c)->TextOut(x, y, text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing.

namespace {

// What the first pass decided for an object.
struct Decided {
  // For an object with vertices this and the fields below state stay unset until the serial pass
  // finds its anchor point.
  platform::POINT pt;
  int state;  // 0 skipped, 1 drawn, 2 with vertices (decided in the serial pass)
  int s;      // symbol size in device units
  COLORREF line, fill;
  int penWidth;
  double angle;
};

// The picture behind a device context when it can be drawn in bands by
// several threads: a 32-bit image in plain pixel mapping, no clipping, no
// raster operation. Null otherwise.
QImage* BandTarget(DC& dc) {
  if (dc.GetMapMode() != MM_TEXT || dc.GetROP2() != R2_COPYPEN) return nullptr;
  // Two points that map to themselves show that there is neither an offset nor a scale. The bands
  // address picture rows directly, so logical and device coordinates have to be equal.
  if (!(dc.LPtoDP({0, 0}) == platform::POINT{0, 0}) ||
      !(dc.LPtoDP({1000, 1000}) == platform::POINT{1000, 1000}))
    return nullptr;
  QPainter* p = dc.Painter();
  if (!p || p->hasClipping() || !p->transform().isIdentity()) return nullptr;
  // The cast gives null when the painter works on something other than a QImage, such as a
  // printer; the caller then draws serially.
  auto* img = dynamic_cast<QImage*>(p->device());
  if (!img) return nullptr;
  const QImage::Format f = img->format();
  // All three formats take four bytes per pixel, and the private pictures of the threads use the
  // same one, so rows can be copied byte by byte.
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
      f != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  return img;
}

}  // namespace

int QZ_Gmap::Draw(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  // The projection is kept before any early return, so that the layer knows the one of its latest
  // drawing pass, even when that is null.
  proj = p;
  if (!header.pluginPath.empty()) return DrawWithSymbolPlugin(dc, ox, oy, p, scale);
  drawOrigin = {ox, oy};
  if (!p) return 0;
  const QZ_GmapHeader& h = header;
  const int titleFlag = int(GetOptionValue(1));
  const int titlePos = int(GetOptionValue(2));
  const int titleBg = int(GetOptionValue(3));
  const int fill = int(GetOptionValue(4));
  const int line = int(GetOptionValue(5));
  float w = GetOptionValue(6);
  float f = GetOptionValue(7);
  // A HIMETRIC unit is a hundredth of a millimetre, far finer than a pixel, so widths and sizes
  // are enlarged tenfold.
  if (dc.GetMapMode() == MM_HIMETRIC) {
    w *= 10;
    f *= 10;
  }
  // Thin lines halve the symbols and set the width to 0, which also cancels every pen factor of
  // the colour classes, since decide multiplies by w.
  if (p->thinLines) {
    f *= 0.5f;
    w = 0;
  }

  const int oldBk = dc.SetBkMode(titleBg == 0 ? TRANSPARENT : OPAQUE);
  const COLORREF oldBkColour = dc.SetBkColor(titleBg == 2 ? 0xC0C0C0 : 0xFFFFFF);
  unsigned align = TA_BOTTOM | TA_RIGHT;
  if (titlePos == 1) align = TA_BOTTOM | TA_CENTER;
  if (titlePos == 2) align = TA_BOTTOM | TA_LEFT;
  if (titlePos == 3) align = TA_TOP | TA_CENTER;
  const unsigned oldAlign = dc.SetTextAlign(align);

  // Without a size table, or with a first class of size 0, the object draws itself and the class
  // tables for size and colour are not used.
  const bool symbols = h.sizeCount >= 1 && h.sizeSize[0] > 0;
  const bool rotate = h.rotationVar > 0;
  const std::size_t n = objects.size();

  // Symbol size, colours and pen of an object (false: not drawn).
  auto decide = [&](const QZ_GeoObj& o, Decided& d) {
    // These defaults hold for layers without size classes; the lines below replace them class by
    // class.
    d.s = DeviceCoord(f);
    d.line = LineChoice(line);
    d.fill = FillChoice(fill);
    d.penWidth = int(w);
    d.angle = 0;
    if (line == 6 && h.colourCount == 0) d.line = 0;
    if (!symbols) return true;
    // An object with too few values is classed as if the value were 0. The first class whose upper
    // limit is at least the value wins: with limits 3 and 5, a value of 3 falls in class 0 and 3.1
    // in class 1. The lower limits are not looked at.
    const float sv = h.sizeVar < o.GetValueCount() ? o.values[std::size_t(h.sizeVar)] : 0.0f;
    int sc = -1;
    for (int i = 0; i < h.sizeCount; ++i)
      if (h.sizeUpper[i] >= sv) {
        sc = i;
        break;
      }
    // A value above the last class falls in none: not drawn.
    if (sc < 0) return false;
    // Class sizes count in tenths: size 30 with a factor of 1 gives 3 device units. Anything that
    // comes out below one unit is not drawn.
    d.s = DeviceCoord(h.sizeSize[sc] * 0.1f * f);
    if (d.s < 1) return false;
    int penFactor = 1;
    if (h.colourCount > 0) {
      // Unlike the size classes, an upper limit does not belong to its own class: with limits 3
      // and 5, a value of 3 takes class 1. Values at or above the last limit keep the last class,
      // so colour never hides an object.
      const float cv = h.colourVar < o.GetValueCount() ? o.values[std::size_t(h.colourVar)] : 0.0f;
      int cc = h.colourCount - 1;
      for (int i = 0; i < h.colourCount; ++i)
        if (h.colourUpper[i] > cv) {
          cc = i;
          break;
        }
      // Class colours are used only for choice 6 of each row, but the pen factor of the class
      // counts with any colour choice. A factor of 0 leaves the width unchanged.
      if (line == 6) d.line = COLORREF(h.lineColour[std::size_t(cc)]);
      if (fill == 6) d.fill = COLORREF(h.fillColour[std::size_t(cc)]);
      if (h.penFactor[std::size_t(cc)] != 0) penFactor = h.penFactor[std::size_t(cc)];
    }
    d.penWidth = int(penFactor * w);
    // The value is an angle in degrees and is turned into radians: 90 becomes about 1.5708. An
    // object that lacks the value keeps angle 0.
    if (rotate && h.rotationVar < o.GetValueCount())
      d.angle = o.values[std::size_t(h.rotationVar)] * 0.017453292519943295;
    return true;
  };

  // The symbol (or the object's own drawing) and its outline.
  auto drawSymbol = [&](DC& out, QZ_GeoObj& o, const Decided& d, QZ_PolyPlot& outline) {
    const int x = d.pt.x, y = d.pt.y, s = d.s;
    if (!symbols) {
      // Lines of a line map show even without symbol tables.
      if (outline.GetPointCount() > 0) outline.DrawPolyline(out, true, false);
      o.Draw(out, x, y, f);
      return;
    }
    PenSelect pen(out, line == 0 ? Pen::Null() : Pen(PS_SOLID, d.penWidth, d.line));
    BrushSelect brush(out, fill > 0 ? Brush(d.fill) : Brush::Hollow());
    // The object's own line or polygon comes first, so that the symbol at its anchor lies on top.
    // It is turned about that anchor and filled only when the object is closed and a fill is
    // chosen.
    if (outline.GetPointCount() > 0) {
      if (rotate) outline.Rotate(d.angle, x, y);
      if (o.closure > 0 && fill > 0)
        outline.DrawPolygon(out, true);
      else
        outline.DrawPolyline(out, true, false);
    }
    // Shape coordinates are hundredths of the symbol size: with s = 10, a coordinate of 50 lies 5
    // units from the centre.
    const double g = s * 0.01;
    if (h.shapeCount < 1) {
      out.Ellipse(x - s, y - s, x + s, y + s);
      // The negative codes add strokes to the circle: -1 a line from the centre to one side and a
      // bar across, -2 one line through the centre. They reach 2 * s, which the band reach below
      // allows for.
      if (h.shapeCount == -1) {
        out.MoveTo(x, y);
        out.LineTo(x, y + 2 * s);
        out.MoveTo(x - 2 * s, y);
        out.LineTo(x + 2 * s, y);
      } else if (h.shapeCount == -2) {
        out.MoveTo(x, y - 2 * s);
        out.LineTo(x, y + 2 * s);
      }
    } else if (h.shapeCount <= 2) {
      // With one or two shape points each point is a stroke through the centre, mirrored to the
      // other side. For s = 10, the points (100, 0) and (0, 100) make a plus sign 20 units wide.
      for (int i = 0; i < h.shapeCount; ++i) {
        const int dx = DeviceCoord(h.shape[i][0] * g), dy = DeviceCoord(h.shape[i][1] * g);
        out.MoveTo(x - dx, y - dy);
        out.LineTo(x + dx, y + dy);
      }
    } else {
      QZ_PolyPlot shape;
      for (int i = 0; i < h.shapeCount; ++i)
        shape.AddPoint(x + DeviceCoord(h.shape[i][0] * g), y + DeviceCoord(h.shape[i][1] * g));
      if (rotate) shape.Rotate(d.angle, x, y);
      if (o.closure > 0 && fill > 0)
        shape.DrawPolygon(out, true);
      else
        shape.DrawPolyline(out, true, false);
    }
  };

  // First pass, in parallel: which point objects show, where, and how. The
  // projection and the objects are only read here.
  std::vector<Decided> placed(n);
  // Up to 20000 objects the loop runs on one thread. Each turn writes only its own object and its
  // own slot of placed, and the two counters are summed by the reduction, so no lock is needed.
  const long long count = static_cast<long long>(n);
  int withVertices = 0, atZero = 0;
#pragma omp parallel for schedule(static) if (count > 20000) reduction(+ : withVertices, atZero)
  for (long long k = 0; k < count; ++k) {
    QZ_GeoObj& o = *objects[std::size_t(k)];
    // Clearing comes before all tests, so an object that is skipped keeps no place from an earlier
    // drawing and cannot be picked there.
    o.ClearScreenPoint();
    Decided& d = placed[std::size_t(k)];
    d.state = 0;
    if (!InShowRanges(*this, o)) continue;
    if (!o.vertices.empty()) {
      d.state = 2;
      ++withVertices;
      continue;
    }
    // A latitude outside -90 to 90 is no place on the map: such an object goes to the drawing
    // origin and skips the region test.
    if (o.position.y < -90 || o.position.y > 90) {
      d.pt = {ox, oy};
    } else {
      if (!p->InRegion(o.position.x, o.position.y)) continue;
      d.pt = ScreenOf(p, ox, oy, scale, o.position.x, o.position.y);
    }
    // An object whose label is blank is left out altogether, symbol included, even when no labels
    // are shown.
    if (LabelEmpty(o, titleFlag)) continue;
    if (!decide(o, d)) continue;
    d.state = 1;
    if (o.position.x == 0 && o.position.y == 0) ++atZero;
  }

  auto drawLabel = [&](QZ_GeoObj& o, const Decided& d) {
    // With the title flag at 0, only objects at position 0, 0 still get a label. This is why the
    // banded path below asks for atZero == 0: it draws no labels.
    if (titleFlag == 0 && !(o.position.x == 0 && o.position.y == 0)) return;
    const std::string label = TrimOf(o.GetFieldsText(titleFlag), " ");
    // The label stands 1.4 symbol sizes from the centre: 14 units for s = 10.
    const int x = d.pt.x, y = d.pt.y, dd = int(1.4 * d.s);
    int lx = x - dd, ly = y;
    if (titlePos == 1) lx = x, ly = y + dd;
    if (titlePos == 2) lx = x + dd, ly = y;
    if (titlePos == 3) lx = x, ly = y - dd;
    dc.SetTextColor(d.line);
    dc.TextOut(lx, ly, label);
  };

  int drawn = 0;
  // Bands are used only for more than 20000 objects, all of them points and none with a label.
  // BandTarget is asked last and has the final say.
  QImage* target =
      allowBandedDrawing && count > 20000 && withVertices == 0 && titleFlag == 0 && atZero == 0
          ? BandTarget(dc)
          : nullptr;
  if (target) {
    // Large point layers on a picture: horizontal bands drawn by the
    // threads, each through its own device context on its rows of the same
    // picture, every band in list order, so that the picture is the one the
    // serial pass draws.
    int maxPen = 1;
    for (int pf : h.penFactor) maxPen = std::max(maxPen, std::abs(pf));
    // The reach is the distance from its point within which a symbol is taken to draw; objects are
    // given to bands by it. Size class 30 with factor 1, pen width 1 and no shape gives s = 3, an
    // extent of 6 and a reach of 6 + 1 + 4 = 11. A new symbol form that goes further out has to be
    // added here, or it would be cut at band edges.
    int reach = 2;
    for (int i = 0; i < std::max(h.sizeCount, 1); ++i) {
      const int s = symbols ? DeviceCoord(h.sizeSize[i] * 0.1f * f) : DeviceCoord(60 * f);
      int extent = s * 2;
      for (int k = 0; k < h.shapeCount; ++k)
        extent = std::max(
            extent, int(std::max(std::abs(h.shape[k][0]), std::abs(h.shape[k][1])) * s * 0.01) + 1);
      reach = std::max(reach, extent + int(std::fabs(w) * maxPen) + 4);
    }
    const int height = target->height(), width = target->width();
    // Few tall bands: a symbol that crosses a band edge is drawn in both.
    const int bands = std::max(1, std::min(height / 64, 2 * omp_get_max_threads()));
    // QImage::bits() makes a private copy of shared pixels, so it is called once, before the
    // threads start; they then work through this plain pointer.
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    // Which objects touch which band, in list order (one pass instead of
    // one scan of the whole list per band).
    std::vector<std::vector<std::uint32_t>> members(static_cast<std::size_t>(bands));
    for (std::size_t k = 0; k < n; ++k) {
      const Decided& d = placed[k];
      // Objects wholly left or right of the picture are dropped here, and those above or below it
      // by the row test that follows. They are still counted and placed at the end.
      if (d.state != 1 || d.pt.x + reach < 0 || d.pt.x - reach >= width) continue;
      const int y0 = std::max(0, d.pt.y - reach), y1 = std::min(height - 1, d.pt.y + reach);
      if (y0 > y1) continue;
      // One band of slack on each side; the band loop checks exactly.
      const int b0 = std::max(0, int(std::int64_t(y0) * bands / height) - 1);
      const int b1 = std::min(bands - 1, int(std::int64_t(y1) * bands / height) + 1);
      for (int b = b0; b <= b1; ++b) members[std::size_t(b)].push_back(std::uint32_t(k));
    }
    // Each thread draws its bands on a private picture of the full size, so
    // that every symbol is rasterised at the same device position as in the
    // serial pass; only the band's own rows are taken in and given back.
#pragma omp parallel
    {
      // Its pixels start out undefined. That does no harm, because the rows of a band are filled
      // from the target before drawing and no other rows are copied back.
      QImage own(width, height, target->format());
      const qsizetype rowBytes = std::min<qsizetype>(stride, own.bytesPerLine());
#pragma omp for schedule(dynamic, 1)
      for (int b = 0; b < bands; ++b) {
        // One band's bottom is the next one's top, so the bands cover every row exactly once and
        // no two threads write the same row of the target.
        const int top = int(std::int64_t(height) * b / bands);
        const int bottom = int(std::int64_t(height) * (b + 1) / bands);
        for (int y = top; y < bottom; ++y)
          std::memcpy(own.scanLine(y), bits + std::int64_t(y) * stride, std::size_t(rowBytes));
        {
          DC bdc(&own);
          // The empty outline stands in for the objects' lines, since this path runs only when no
          // object has vertices.
          QZ_PolyPlot none;
          for (std::uint32_t k : members[std::size_t(b)]) {
            const Decided& d = placed[k];
            if (d.pt.y + reach < top || d.pt.y - reach >= bottom) continue;
            drawSymbol(bdc, *objects[k], d, none);
          }
          // The context is closed before the rows are read back, so that its drawing on the
          // picture has ended.
          bdc.Close();
        }
        for (int y = top; y < bottom; ++y)
          std::memcpy(bits + std::int64_t(y) * stride, own.constScanLine(y), std::size_t(rowBytes));
      }
    }
    // Screen points are set after the threads have finished, once per object, although an object
    // may have been drawn in several bands.
    for (std::size_t k = 0; k < n; ++k)
      if (placed[k].state == 1) {
        objects[k]->SetScreenPoint(placed[k].pt.x, placed[k].pt.y);
        ++drawn;
      }
  } else {
    QZ_PolyPlot outline;
    for (std::size_t k = 0; k < n; ++k) {
      Decided& d = placed[k];
      if (d.state == 0) continue;
      QZ_GeoObj& o = *objects[k];
      outline.Clear();
      if (d.state == 2) {
        int inside = 0, first = -1, last = -1;
        for (std::size_t i = 0; i < o.vertices.size(); ++i) {
          const QZ_XYZ& v = o.vertices[i];
          const platform::POINT s = ScreenOf(p, ox, oy, scale, v.x, v.y);
          // Vertices outside the region are added as well, so the line keeps its form where it
          // leaves the region; only those inside count for showing it.
          outline.AddPoint(s.x, s.y);
          if (p->InRegion(v.x, v.y)) {
            ++inside;
            if (first < 0) first = int(i);
            last = int(i);
          }
        }
        // A line with fewer than two vertices in the region is not drawn and keeps its cleared
        // screen point.
        if (inside < 2) continue;
        if (o.closure > 0) outline.Close();
        // Symbol, label and picking use the vertex halfway by number between the first and the
        // last one inside: with first = 2 and last = 7 it is vertex 4.
        outline.GetPoint((first + last) / 2, &d.pt);
        if (LabelEmpty(o, titleFlag) || !decide(o, d)) continue;
      }
      drawSymbol(dc, o, d, outline);
      drawLabel(o, d);
      ++drawn;
      o.SetScreenPoint(d.pt.x, d.pt.y);
    }
  }

  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldBk);
  dc.SetBkColor(oldBkColour);
  dc.SetTextColor(0);
  return drawn;
}

int QZ_Gmap::DrawWithSymbolPlugin(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  const int oldBk = dc.SetBkMode(TRANSPARENT);
  const unsigned oldAlign = dc.SetTextAlign(TA_BASELINE);
  drawOrigin = {ox, oy};
  // Each way out below calls this, so the caller gets its text alignment and background mode back
  // even when nothing is drawn.
  auto restore = [&] {
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldBk);
  };
  std::string why;
  const std::string lib = ResolvePlugin(header.pluginPath, &why);
  // The library object lives to the end of the method, because drawSymb points into the loaded
  // code.
  DynamicLibrary dl;
  if (lib.empty() || !dl.Load(lib)) {
    Log(LogLevel::Warning, "%s", lib.empty() ? why.c_str() : dl.Error().c_str());
    MessageBox::Show("Can not load plugin Library!");
    restore();
    return 0;
  }
  auto drawSymb = dl.Function<QZ_DrawSymbFn>("DrawSymb");
  if (!drawSymb || !p) {
    restore();
    return 0;
  }
  PenSelect pen(dc, Pen(PS_SOLID, 0, 0));
  BrushSelect brush(dc, Brush(RGB(255, 255, 255)));
  // Option row 0 is left out, so the plug-in's row 0 is the layer's row 1. The rows hold pointers
  // into the header's strings, which therefore must not change while the plug-in draws.
  QZ_SymbolRow rows[QZ_GmapHeader::kMaxRows - 1] = {};
  for (int i = 1; i < QZ_GmapHeader::kMaxRows; ++i) {
    const QZ_OptionRow& r = header.rows[i];
    QZ_SymbolRow& c = rows[i - 1];
    c.first = r.first.c_str();
    c.label = r.label.c_str();
    c.kind = r.kind.c_str();
    c.hint = r.hint.c_str();
    c.value = r.value;
    c.value2 = r.value2;
    c.type = r.type;
  }
  const QZ_SymbolDC sdc{&dc,         PlugSetPen,  PlugSetBrush, PlugLine, PlugRect,
                        PlugEllipse, PlugPolygon, PlugPolyline, PlugText};
  const int titleFlag = int(GetOptionValue(1));
  static const float kNoValue = 0;
  int drawn = 0;
  for (auto& op : objects) {
    QZ_GeoObj& o = *op;
    o.ClearScreenPoint();
    if (!InShowRanges(*this, o) || !p->InRegion(o.position.x, o.position.y)) continue;
    const platform::POINT pt = ScreenOf(p, ox, oy, scale, o.position.x, o.position.y);
    const std::string link = o.GetLinkPath();
    {
      // The plug-in's pen and brush last for its symbol only.
      PenSelect keepPen(dc, dc.GetPen());
      BrushSelect keepBrush(dc, dc.GetBrush());
      // An object without values passes the address of a single 0, so the plug-in can read a first
      // value without a null test.
      drawSymb(&sdc, pt.x, pt.y, o.GetValues() ? o.GetValues() : &kNoValue, rows, link.c_str());
    }
    if (titleFlag != 0) {
      const std::string t = o.GetFieldsText(0);
      // A text that begins with an apostrophe is not shown; the symbol is still drawn and counted.
      if (t.empty() || t[0] != '\'') dc.TextOut(pt.x + 15, pt.y, t);
    }
    ++drawn;
    o.SetScreenPoint(pt.x, pt.y);
  }
  restore();
  dc.SetTextColor(0);
  return drawn;
}

// Only the region decides here. Show ranges and labels are not tested, so objects that Draw would
// skip can get a screen point and be picked.
int QZ_Gmap::UpdateScreenPoints(DC*, int ox, int oy, QZ_GeoProj* p, float scale) {
  drawOrigin = {ox, oy};
  if (!p) return 0;
  int placedCount = 0;
  for (auto& op : objects) {
    QZ_GeoObj& o = *op;
    o.ClearScreenPoint();
    if (!p->InRegion(o.position.x, o.position.y)) continue;
    const platform::POINT pt = ScreenOf(p, ox, oy, scale, o.position.x, o.position.y);
    o.SetScreenPoint(pt.x, pt.y);
    ++placedCount;
  }
  return placedCount;
}

// ---------------------------------------------------------------------------
// Picking.

QZ_GeoObj* QZ_Gmap::FindObjectsNear(int x, int y, int) {
  // The result is a chain through the objects' own next pointers, in list order and not by
  // distance. The layer still owns the objects, and the next search relinks the same pointers, so
  // a chain has to be used before then.
  QZ_GeoObj* head = nullptr;
  QZ_GeoObj* tail = nullptr;
  for (auto& op : objects) {
    QZ_GeoObj& o = *op;
    const platform::POINT s = o.GetScreenPoint();
    if (s.x == kQZ_NotDrawn) continue;
    // The search area is a square: from a point at x = 100, a query at 350 still finds it and one
    // at 351 does not.
    if (std::abs(x - s.x) > 250 || std::abs(y - s.y) > 250) continue;
    if (tail)
      tail->SetNext(&o);
    else
      head = &o;
    tail = &o;
  }
  if (tail) tail->SetNext(nullptr);
  return head;
}

QZ_GeoObj* QZ_Gmap::FindObjectsByLabel(const std::string& text) {
  QZ_GeoObj* head = nullptr;
  QZ_GeoObj* tail = nullptr;
  for (auto& op : objects) {
    QZ_GeoObj& o = *op;
    // The text may stand anywhere in the label, and case counts. An empty text matches every
    // object. Screen points play no part, so objects that are not drawn are found too.
    if (o.GetFieldsText(0).find(text) == std::string::npos) continue;
    if (tail)
      tail->SetNext(&o);
    else
      head = &o;
    tail = &o;
  }
  if (tail) tail->SetNext(nullptr);
  return head;
}

// ---------------------------------------------------------------------------
// Clipboard.

std::string QZ_Gmap::CopyObjectText(int index) {
  if (index < 0 || index >= GetObjectCount()) return {};
  const QZ_GeoObj& o = *objects[std::size_t(index)];
  const QZ_GmapHeader& h = header;
  char buf[64];
  std::string out =
      "[00]\t" + mapnum::Fixed(o.position.x, 6) + " " + mapnum::Fixed(o.position.y, 6) + "\r\n";
  for (int i = 1; i <= h.varCount; ++i) {
    platform::SPrintC(buf, sizeof buf, "[%02d]\t", i);
    const float v = i - 1 < o.GetValueCount() ? o.values[std::size_t(i - 1)] : 0.0f;
    out += buf + mapnum::Fixed(v, 6) + "\r\n";
  }
  // One field is taken off for the position. With 5 fields and 2 variables, the values get the
  // numbers 01 and 02 and the two texts 03 and 04.
  const int textFields = h.fieldCount - h.varCount - 1;
  for (int j = 1; j <= textFields; ++j) {
    platform::SPrintC(buf, sizeof buf, "[%02d]\t", j + h.varCount);
    out += buf + o.GetField(j) + "\r\n";
  }
  // These lines contain no tab. PasteObject goes from tab to tab and so does not read the vertices
  // back.
  if (h.lineMap) {
    platform::SPrintC(buf, sizeof buf, "[LINE] %d %d %d\r\n", o.GetVertexCount(), o.GetAuxCode(),
                      o.GetClosure());
    out += buf;
    for (const QZ_XYZ& v : o.vertices)
      out += mapnum::Fixed(v.x, 6) + " " + mapnum::Fixed(v.y, 6) + "\r\n";
  }
  out += "\r\n";
  return out;
}

int QZ_Gmap::PasteObject(const std::string& text, int index) {
  if (index < 0 || index >= GetObjectCount()) return 0;
  QZ_GeoObj& o = *objects[std::size_t(index)];
  const QZ_GmapHeader& h = header;
  // Everything is read first: a text that does not read leaves the object
  // as it was.
  std::size_t at = text.find('\t');
  if (at == std::string::npos) return 0;
  double lon, lat;
  const char* q = text.c_str() + at + 1;
  // Scan moves q on past the first number, so the second call reads the latitude from where the
  // first one stopped.
  if (!mapnum::Scan(q, lon) || !mapnum::Scan(q, lat)) return 0;
  at = text.find('\t', at + 1);
  // Work is done on a copy that starts with the present values: when the text has fewer value
  // lines than the layer has variables, the rest keep their old values.
  std::vector<float> vals(o.values);
  vals.resize(std::size_t(std::max(h.varCount, 0)), 0.0f);
  for (int i = 0; i < h.varCount && at != std::string::npos; ++i) {
    const char* s = text.c_str() + at + 1;
    double v;
    if (!mapnum::Scan(s, v)) return 0;
    vals[std::size_t(i)] = float(v);
    at = text.find('\t', at + 1);
  }
  // The texts are built anew, each ended by a tab: the line "[03]", tab, "abc" adds "abc" and a
  // tab. Reading stops at the carriage return, or at the end of the text if there is none.
  std::string fields;
  const int textFields = h.fieldCount - h.varCount - 1;
  for (int j = 0; j < textFields && at != std::string::npos; ++j) {
    const std::size_t end = text.find('\r', at + 1);
    fields += text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    fields += '\t';
    at = text.find('\t', at + 1);
  }
  // All checks are done by now. A return of 0 must not be added below this line, or a failed paste
  // would leave the object half changed.
  o.SetPosition(float(lon), float(lat));
  if (h.varCount > 0) o.SetValues(vals.data(), h.varCount);
  o.SetText(fields);
  return 1;
}

// ---------------------------------------------------------------------------
// Exports.

void QZ_Gmap::WritePlacemark(std::FILE* f, const std::string& name, int number,
                             const QZ_GeoObj& o) {
  platform::PrintC(f, "\t<Placemark>\n");
  // The name is written as it is, so the caller has to pass it already escaped for XML, as
  // ExportKml does.
  platform::PrintC(f, "\t  <name>%s,%d</name>\n", name.c_str(), number);
  platform::PrintC(f, "\t  <styleUrl>#%s</styleUrl>\n", "s_white");
  // An object with vertices becomes a line with their heights, any other a point at height 0. The
  // gx prefix of the line needs the namespace that WriteKmlFile declares at the top of the
  // document.
  if (!o.vertices.empty()) {
    platform::PrintC(f,
                     "      <LineString>\n        <extrude>1</extrude>\n"
                     "        <gx:altitudeMode>relativeToSeaFloor</gx:altitudeMode>\n"
                     "        <coordinates>\n");
    for (const QZ_XYZ& v : o.vertices)
      platform::PrintC(f, "          %s,%s,%s\n", mapnum::Fixed(v.x, 4).c_str(),
                       mapnum::Fixed(v.y, 4).c_str(), mapnum::Fixed(v.z, 4).c_str());
    platform::PrintC(f, "        </coordinates>\n      </LineString>\n");
  } else {
    platform::PrintC(
        f, "      <Point>\n        <coordinates>%s,%s,0</coordinates>\n      </Point>\n",
        mapnum::Fixed(o.position.x, 4).c_str(), mapnum::Fixed(o.position.y, 4).c_str());
  }
  platform::PrintC(f, "\t</Placemark>\n");
}

int QZ_Gmap::ExportKml(int, std::FILE* f) {
  // A layer drawn by a symbol plug-in exports no placemarks, so WriteKmlFile writes a document
  // with only the style for it.
  if (!f || !header.pluginPath.empty()) return 0;
  // The name goes into XML text: escaped, and kept well formed whatever
  // its encoding.
  const std::string name = platform::XmlEscape(header.shortName);
  int written = 0;
  for (const auto& op : objects) {
    if (!InShowRanges(*this, *op)) continue;
    // The number counts written objects from 0, without gaps for those outside the show ranges; it
    // is not the object's index.
    WritePlacemark(f, name, written, *op);
    ++written;
  }
  return written;
}

int QZ_Gmap::ExportPoints(QZ_GeoProj* p, std::FILE* f) {
  if (!f || !p) return 0;
  int written = 0;
  for (const auto& op : objects) {
    const QZ_GeoObj& o = *op;
    // Both the region and the show ranges have to admit the object. Only its position counts, even
    // when it has vertices.
    if (!p->InRegionF(float(o.position.x), float(o.position.y)) || !InShowRanges(*this, o))
      continue;
    platform::PrintC(f, "%d %s %s %s\n", written, mapnum::Fixed(o.position.x, 4).c_str(),
                     mapnum::Fixed(o.position.y, 4).c_str(),
                     mapnum::Fixed(o.position.z, 4).c_str());
    ++written;
  }
  return written;
}

int QZ_Gmap::WriteKmlFile(const std::string& target) {
  AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + target;
    return -1;
  }
  std::FILE* f = out.Get();
  platform::PrintC(f,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                   "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                   "<Document>\n"
                   "\t<Style id=\"s_white\">\n\t  <IconStyle><color>ffffffff</color></IconStyle>\n"
                   "\t  <LineStyle><color>ffffffff</color></LineStyle>\n\t</Style>\n");
  const int n = ExportKml(0, f);
  platform::PrintC(f, "</Document>\n</kml>\n");
  // The stream error is tested first, so a file with a failed write is never committed.
  if (std::ferror(f) || !out.Commit()) {
    error_ = "cannot write " + target;
    return -1;
  }
  return n;
}

int QZ_Gmap::WritePointsFile(const std::string& target, QZ_GeoProj* p) {
  AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + target;
    return -1;
  }
  // Without a projection no point is written; the empty file is still committed and the result is
  // 0, not -1.
  const int n = ExportPoints(p, out.Get());
  if (std::ferror(out.Get()) || !out.Commit()) {
    error_ = "cannot write " + target;
    return -1;
  }
  return n;
}
