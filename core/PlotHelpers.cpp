/*
 * Draws labels, markers, arrows, axes and logarithmic grids in logical units, with y taken to grow
 * upwards. An axis works out its divisions, draws line and ticks, writes its labels and places the
 * title last, since on the vertical axes the title's position depends on the widest label. The
 * label functions return the text's extent for that purpose. The font height set by
 * SetSharedFontHeight is shared by the titles and by the line step of multi-line text. Text
 * alignment set on the device context stays in force after a call, so code that follows should set
 * its own.
 */
#include "core/PlotHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/DateTime.h"
#include "core/Trim.h"
#include "core/Vector.h"
#include "platform/CLocale.h"
#include "platform/DrawCheck.h"
#include "platform/StrFormat.h"

using namespace platform;

namespace {

int g_phSharedFontHeight = -414;  // "Times" -12 scaled for a 96 dpi screen

constexpr COLORREF kPhBlack = RGB(0, 0, 0);
constexpr COLORREF kPhGrey = RGB(128, 128, 128);

SIZE PhWrite(DC& dc, int x, int y, const std::string& text) {
  // The text is measured as it is drawn, which lets the vertical axes find their widest label
  // without formatting it twice.
  dc.TextOut(x, y, text);
  return dc.GetTextExtent(text);
}

// An axis label: a number, which the drawing check reads back.
SIZE PhAxisLabel(DC& dc, int x, int y, const std::string& text) {
  if (DrawCheckOn()) DrawCheckNumberLabel(dc, text);
  return PhWrite(dc, x, y, text);
}

void PhLine(DC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// Formats one floating value with a caller's format; a format that is not a
// single floating conversion falls back to "%g" rather than reading stray
// arguments.
std::string PhFormatValue(const char* fmt, double v) {
  // The scan accepts flags, width, precision, an optional l and one of the e, f, g letters. "%5.1f
  // m" passes, while "%d", "%.*f" and a format with no conversion or two of them end up as "%g".
  // The value is passed as a double, so any other conversion would read the wrong type.
  bool ok = fmt != nullptr;
  int conversions = 0;
  for (const char* p = fmt; ok && *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++p;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == 'l') ++p;
    // A percent sign at the very end leaves p on the terminator. ok then turns false, and the loop
    // tests ok before it reads *p, so the scan does not run past the string.
    if (!*p || !std::strchr("eEfFgG", *p)) ok = false;
    ++conversions;
  }
  if (!ok || conversions != 1) fmt = "%g";
  char buf[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  platform::SPrintC(buf, sizeof buf, fmt, v);
#pragma GCC diagnostic pop
  return buf;
}

bool PhHas(const char* text, const char* part) { return text && std::strstr(text, part); }

// Axis division rule shared by the linear axes: spans that are nearly a
// whole number of degrees, hours or units get a natural count.
int PhDivisions(int divisions, float from, float to) {
  // The sign is carried through, as the axes read a negative count as ticks without labels. Zero
  // becomes 10, so callers can divide by the result.
  int n = divisions == 0 ? 10 : divisions;
  const double span = std::fabs(double(to) - double(from));
  const double c = std::ceil(span);
  // Only spans on or just below a whole number qualify: 11.95 counts as 12, while 12.05 has
  // ceiling 13 and keeps the requested count. A span of 360 gets 12 divisions of 30, 90 gets 9 of
  // 10, and 6 to 14 get one per unit.
  if (c - span < 0.1) {
    const int sign = n < 0 ? -1 : 1;
    const int ci = int(c);
    if (ci == 360 || ci == 12 || ci == 24)
      n = 12 * sign;
    else if (ci == 90)
      n = 9 * sign;
    else if (ci >= 6 && ci <= 14)
      n = ci * sign;
  }
  return n;
}

}  // namespace

void SetSharedFontHeight(int height) { g_phSharedFontHeight = height; }
int SharedFontHeight() { return g_phSharedFontHeight; }

namespace {

// A whole number that an int holds: labelled as an integer.
bool IsIntLabel(double v) {
  // The bound makes the callers' casts to int valid; infinities and NaN fail it and are formatted
  // as floating values.
  return std::fabs(v) < 2147483647.0 && float(v - std::trunc(v)) == 0.0f;
}

}  // namespace

std::string NumberLabelText(double v, const char* suffix) {
  // Whole numbers leave here without the suffix, which only the floating forms receive.
  if (IsIntLabel(v)) return IntegerText(int(std::trunc(v)));
  const double a = std::fabs(v);
  const char* fmt = "%.2f";
  // The order of the tests matters: 0.005 has to meet the 0.01 test before the 0.1 one. Values
  // from 0.1 to 100 keep two decimals.
  if (a > 100000 || a < 0.0001)
    fmt = "%.1e";
  else if (a < 0.01)
    fmt = "%.4f";
  else if (a > 100)
    fmt = "%.0f";
  else if (a < 0.1)
    fmt = "%.3f";
  std::string s = StrFormat(fmt, v);
  // Zeros are blanked here and trimmed at the end: 0.5 is formatted as "0.50", becomes " .5 " and
  // ends as ".5". A minus sign stops this loop at once, so -0.5 keeps its zero and gives "-0.5".
  for (char& c : s) {
    if (c != '0' && c != ' ') break;
    c = ' ';
  }
  const std::size_t dot = s.find('.');
  // Without a point the last zeros are part of the number, as in "250" for 250.4, and with an
  // exponent they belong to it, as in "1.0e+10", so both are left alone.
  if (dot != std::string::npos && dot > 0 && s.find('e') == std::string::npos) {
    for (std::size_t i = s.size(); i-- > 0;) {
      if (s[i] != '0') break;
      s[i] = ' ';
    }
  }
  return TrimOf(s, " ") + (suffix ? suffix : "");
}

std::string IntegerText(int v) {
  // Keeps labels short: 9999 is written in full, 10000 as "1e+04" and 12346 as "1.235e+04".
  if (v > -10000 && v < 10000) return StrFormat("%d", v);
  return TrimLeftOf(StrFormat("%.4g", double(v)), " ");
}

SIZE DrawNumberLabel(DC& dc, int x, int y, double v, const char* suffix) {
  if (IsIntLabel(v)) return DrawInteger(dc, x, y, int(std::trunc(v)));
  return PhWrite(dc, x, y, NumberLabelText(v, suffix));
}
SIZE DrawNumber(DC& dc, int x, int y, double v) { return DrawNumberLabel(dc, x, y, v, ""); }
SIZE DrawNumberAligned(DC& dc, int x, int y, double v, unsigned align) {
  dc.SetTextAlign(align);
  return DrawNumber(dc, x, y, v);
}
SIZE DrawInteger(DC& dc, int x, int y, int v) { return PhWrite(dc, x, y, IntegerText(v)); }
SIZE DrawIntegerAligned(DC& dc, int x, int y, int v, unsigned align) {
  dc.SetTextAlign(align);
  return DrawInteger(dc, x, y, v);
}
SIZE DrawFormattedFloat(DC& dc, int x, int y, const char* format, float v) {
  return PhWrite(dc, x, y, TrimLeftOf(PhFormatValue(format, double(v)), " "));
}
SIZE DrawFormattedValue(DC& dc, int x, int y, const char* format, double v) {
  return PhWrite(dc, x, y, TrimLeftOf(PhFormatValue(format, v), " "));
}

double TickValue(double from, double step, int k) {
  // Rounding can leave a tick meant to be zero at about 5.6e-17 (-0.3 + 3 * 0.1), which would be
  // labelled with an exponent. Anything under a millionth of the step becomes exactly 0, and the
  // linear axes compare against that.
  const double v = from + k * step;
  return std::fabs(v) < 1e-6 * std::fabs(step) ? 0.0 : v;
}

const char* ChooseAxisFormat(float from, float to) {
  const double span = std::fabs(double(to) - double(from));
  // Decimals follow the span, not the values: 50 gives none, 5 gives one, 0.5 two and 0.05 three.
  // The smallest spans are tested first, since 0.005 also satisfies the 0.1 test.
  if (span > 100000 || span < 0.0001) return "%.1e";
  if (span > 20) return "%.0f";
  if (span > 2) return "%.1f";
  if (span < 0.01) return "%.4f";
  if (span < 0.1) return "%.3f";
  return "%.2f";
}

namespace {
// Ascent and descent of the titles' font (TextOutTimes) in logical units.
int PhTitleHeight(DC& dc) {
  // The title font is selected just to be measured, since the labels may be written in another
  // one.
  Font f;
  f.face = "Times";
  f.height = g_phSharedFontHeight;
  FontSelect font(dc, f);
  return dc.GetTextHeight();
}
}  // namespace

void TextOutTimes(DC& dc, int x, int y, const std::string& text, float /*size*/, float angle,
                  unsigned align) {
  Font f;
  f.face = "Times";
  f.height = g_phSharedFontHeight;
  // Font angles are given in tenths of a degree, so 270 becomes 2700.
  f.escapement = f.orientation = int(angle * 10);
  FontSelect font(dc, f);
  dc.SetTextAlign(align);
  dc.TextOut(x, y, text);
}

void DrawMultilineText(DC& dc, int x, int* y, const std::string& text) {
  // Lines are 1.2 font heights apart, 496 units for a height of -414. *y moves down with each line
  // and finally holds the place for the next text.
  const int step = int(1.2 * std::abs(g_phSharedFontHeight));
  std::size_t from = 0;
  // from may equal the size, so an empty text or one ending in a line break still writes an empty
  // last line and moves *y.
  while (from <= text.size()) {
    const std::size_t nl = text.find('\n', from);
    const std::string line =
        text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    dc.TextOut(x, *y, line);
    *y -= step;
    if (nl == std::string::npos || *y < -30000) break;
    from = nl + 1;
  }
}

void FillPolygonSolid(DC& dc, const POINT* points, int count, COLORREF colour) {
  if (!points || count < 3) return;
  // The outline has the fill colour, so that neighbouring bands meet without a seam of another
  // colour.
  PenSelect pen(dc, Pen(PS_SOLID, 1, colour));
  BrushSelect brush(dc, Brush(colour));
  dc.Polygon(points, count);
}

void DrawSymbol(DC& dc, int x, int y, int kind, int r) {
  // Small radii and negative kinds become a single pixel, which also keeps kind % 10 below from
  // being negative.
  if (kind < 0 || r < 10) {
    dc.SetPixel(x, y, kPhBlack);
    return;
  }
  // Brace initialisation does not allow narrowing from double to int, so scaled coordinates are
  // converted explicitly.
  auto T = [](double v) { return int(v); };
  switch (kind % 10) {
    case 0: dc.Ellipse(x - r, y - r, x + r, y + r); break;
    case 1:
      // Kind 1 itself is a narrow upright diamond; 11, 21 and so on give the same plus sign as
      // kind 7.
      if (kind == 1) {
        const POINT p[] = {{x + r / 2, y}, {x, y + r}, {x - r / 2, y}, {x, y - r}};
        dc.Polygon(p, 4);
      } else {
        PhLine(dc, x - r, y, x + r, y);
        PhLine(dc, x, y - r, x, y + r);
      }
      break;
    case 2: {
      const POINT p[] = {{x + r, y}, {x, y + r / 2}, {x - r, y}, {x, y - r / 2}};
      dc.Polygon(p, 4);
      break;
    }
    case 3: {
      const POINT p[] = {{x + r, T(y - 0.7 * r)}, {x, T(y + 1.3 * r)}, {x - r, T(y - 0.7 * r)}};
      dc.Polygon(p, 3);
      break;
    }
    case 4: dc.Rectangle(x - r, y - r, x + r, y + r); break;
    case 5: {
      const POINT p[] = {
          {x + r, y}, {x, y + r}, {x - r, y}, {T(x - 0.6 * r), y - r}, {T(x + 0.6 * r), y - r}};
      dc.Polygon(p, 5);
      break;
    }
    case 6: {
      const POINT p[] = {{x + r, y}, {x + r / 2, T(y - 0.85 * r)}, {x - r / 2, T(y - 0.85 * r)},
                         {x - r, y}, {x - r / 2, T(y + 0.85 * r)}, {x + r / 2, T(y + 0.85 * r)},
                         {x + r, y}};
      dc.Polygon(p, 7);
      break;
    }
    case 7:
      PhLine(dc, x - r, y, x + r, y);
      PhLine(dc, x, y - r, x, y + r);
      break;
    case 8:
      PhLine(dc, x - r, y - r, x + r, y + r);
      PhLine(dc, x - r, y + r, x + r, y - r);
      break;
    default: break;
  }
}

namespace {
int PhDiamondVertices(int x, int y, int r, POINT* p) {
  // The vertex functions write the corners in order round the outline and return their number, so
  // p needs room for 4, 5 or 10 points.
  p[0] = {x, y + r}, p[1] = {x + r, y}, p[2] = {x, y - r}, p[3] = {x - r, y};
  return 4;
}
// The cosines and sines of a symbol's vertex angles, made once: a map of
// many events draws a star or a pentagon for each large one.
struct PhAngles {
  double c[10], s[10];
};
const PhAngles& PhPentagonAngles() {
  // A function-local static is initialised on first use, and exactly once even when several
  // threads arrive together.
  static const PhAngles a = [] {
    PhAngles t{};
    // Steps of 72 degrees clockwise from the top; 162 is the same direction as -198. The other
    // five entries of the arrays stay zero.
    const double degrees[5] = {90, 18, -54, -126, 162};
    for (int i = 0; i < 5; ++i) {
      const double angle = degrees[i] * M_PI / 180;
      t.c[i] = std::cos(angle), t.s[i] = std::sin(angle);
    }
    return t;
  }();
  return a;
}
const PhAngles& PhStarAngles() {
  static const PhAngles a = [] {
    PhAngles t{};
    for (int i = 0; i < 10; ++i) {
      // Steps of 36 degrees: even entries are the tips, odd ones the notches that PhStarVertices
      // puts at half the radius.
      const double angle = (90 - 36.0 * i) * M_PI / 180;
      t.c[i] = std::cos(angle), t.s[i] = std::sin(angle);
    }
    return t;
  }();
  return a;
}
int PhPentagonVertices(int x, int y, int r, POINT* p) {
  const PhAngles& a = PhPentagonAngles();
  for (int i = 0; i < 5; ++i) p[i] = {int(x + r * a.c[i]), int(y + r * a.s[i])};
  return 5;
}
int PhStarVertices(int x, int y, int r, POINT* p) {
  const PhAngles& a = PhStarAngles();
  for (int i = 0; i < 10; ++i) {
    const double d = (i % 2) ? r / 2.0 : r;
    p[i] = {int(x + d * a.c[i]), int(y + d * a.s[i])};
  }
  return 10;
}
}  // namespace

void DrawDiamond(DC& dc, int x, int y, int r) {
  POINT p[4];
  // The vertices are written while the arguments are evaluated, so p is filled by the time Polygon
  // runs.
  dc.Polygon(p, PhDiamondVertices(x, y, r, p));
}

void DrawPentagon(DC& dc, int x, int y, int r) {
  POINT p[5];
  dc.Polygon(p, PhPentagonVertices(x, y, r, p));
}

void DrawStar(DC& dc, int x, int y, int r) {
  POINT p[10];
  dc.Polygon(p, PhStarVertices(x, y, r, p));
}

namespace {
enum class EventShape { Circle, Star, Diamond, Pentagon, None };
EventShape EventShapeOf(float m, int style) {
  using enum EventShape;
  // The limits lie 0.0001 under whole numbers, so an m that rounding left slightly below 5 still
  // counts as 5. The higher limit is tested first: with style 1, m = 6 gives a star, 4.5 a diamond
  // and 3 a circle. Styles not listed give circles.
  switch (style) {
    case 1: return m > 5.9999f ? Star : m > 3.9999f ? Diamond : Circle;
    case 2: return m > 4.9999f ? Star : m > 3.9999f ? Diamond : Circle;
    case 3: return m > 2.9999f ? Star : m > 1.9999f ? Diamond : Circle;
    case -11: return m > 6.9999f ? Pentagon : m > 4.9999f ? Diamond : Circle;
    case -2: return m > 4.9999f ? Pentagon : m > 3.9999f ? Diamond : Circle;
    case -33: return m > 2.9999f ? Pentagon : m > 1.9999f ? Diamond : Circle;
    case 4:
    case -4: return None;
    default: return Circle;
  }
}
}  // namespace

bool EventSymbolIsCircle(float m, int style) {
  return EventShapeOf(m, style) == EventShape::Circle;
}

int EventSymbolPolygon(float m, float r, int style, int x, int y, POINT* out) {
  using enum EventShape;
  // out needs room for 10 points, the size of a star. A result of 0 covers both circles and
  // symbols that are not drawn; EventSymbolIsCircle tells the two apart.
  const int ri = int(r);
  switch (EventShapeOf(m, style)) {
    case Star: return PhStarVertices(x, y, ri, out);
    case Diamond: return PhDiamondVertices(x, y, ri, out);
    case Pentagon: return PhPentagonVertices(x, y, ri, out);
    default: return 0;
  }
}

void DrawEventSymbol(DC& dc, int x, int y, float m, float r, int style) {
  using enum EventShape;
  const EventShape shape = EventShapeOf(m, style);
  const int ri = int(r);
  switch (shape) {
    case Star: DrawStar(dc, x, y, ri); break;
    case Diamond: DrawDiamond(dc, x, y, ri); break;
    case Pentagon: DrawPentagon(dc, x, y, ri); break;
    // The circle keeps the fraction of r until its box is cut to whole units, while the polygons
    // use the truncated ri. With r = 12.5 at x = 100 it spans 87 to 112.
    case Circle: dc.Ellipse(int(x - r), int(y - r), int(x + r), int(y + r)); break;
    case None: break;
  }
}

void DrawArrow(DC& dc, int x0, int y0, int x1, int y1) {
  PhLine(dc, x0, y0, x1, y1);
  // The vector points from the tip back to the start, and arrows shorter than 100 keep a bare
  // line. The sides of the head are a quarter of the length, turned 15 degrees either way, so a
  // 400-unit arrow gets sides of 100.
  QZ_Vector2D back(double(x0 - x1), double(y0 - y1));
  if (back.Length() < 100) return;
  back *= 0.25;
  QZ_Vector2D a = back, b = back;
  a.RotateDegrees(15);
  b.RotateDegrees(-15);
  const POINT head[] = {
      {x1, y1}, {int(x1 + a.x), int(y1 + a.y)}, {int(x1 + b.x), int(y1 + b.y)}, {x1, y1}};
  dc.Polyline(head, 4);
}

void DrawGridFrame(DC& dc, int x, int y, int width, int height, int columns, int rows) {
  {
    // The inner block ends this PenSelect before the dotted one is created, so the two selections
    // do not overlap.
    PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
    const POINT box[] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
    dc.Polyline(box, 5);
  }
  PenSelect pen(dc, Pen(PS_DOT, 10, kPhGrey));
  for (int i = 1; i < rows; ++i) {
    // Multiplying before dividing keeps errors from adding up: 1000 in 3 rows gives lines at 333
    // and 666. For rows of 1 or less the loop does not run, so there is no division by zero.
    const int yy = y + i * height / rows;
    PhLine(dc, x, yy, x + width, yy);
  }
  for (int i = 1; i < columns; ++i) {
    const int xx = x + i * width / columns;
    PhLine(dc, xx, y, xx, y + height);
  }
}

void DrawAxisX(DC& dc, int x, int y, int length, int side, float from, float to, int divisions,
               const char* title, COLORREF textColour) {
  // The requested count may be replaced. For 0 to 360 there are 12 divisions of 30, and every
  // second tick is labelled: 0, 60 and so on up to 360.
  const int div = PhDivisions(divisions, from, to);
  const bool labels = div > 0;
  const int n = std::abs(div);
  const double span = double(to) - double(from);
  const char* fmt = ChooseAxisFormat(from, to);
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  dc.SetTextAlign(side <= 0 ? (TA_TOP | TA_CENTER) : (TA_BASELINE | TA_CENTER));
  dc.SetBkColor(RGB(255, 255, 255));
  TextColorSelect colour(dc, textColour);
  PhLine(dc, x, y, x + length, y);
  const int tick = side <= 0 ? -150 : 150, off = side <= 0 ? -300 : 300;
  for (int i = 0; i <= n; ++i) {
    const double v = TickValue(from, span / n, i);
    const int px = int(x + double(i) * length / n);
    PhLine(dc, px, y, px, y + tick);
    // Zero is written as "0" whatever decimals the other labels have. TickValue has already
    // snapped near-zero ticks, so an exact comparison is enough.
    if (labels && i % 2 == 0)
      PhAxisLabel(dc, px, y + off, TrimLeftOf(PhFormatValue(v == 0 ? "%.0f" : fmt, v), " "));
  }
  if (labels && title && *title) dc.TextOut(x + length / 2, side <= 0 ? y - 1000 : y + 1000, title);
}

void DrawAxisY(DC& dc, int x, int y, int length, int side, float from, float to, int divisions,
               const char* title, COLORREF textColour) {
  const int div = PhDivisions(divisions, from, to);
  const bool labels = div > 0;
  const int n = std::abs(div);
  const double span = double(to) - double(from);
  const char* fmt = ChooseAxisFormat(from, to);
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  dc.SetTextAlign(side < 1 ? (TA_BASELINE | TA_LEFT) : (TA_BASELINE | TA_RIGHT));
  dc.SetBkColor(RGB(255, 255, 255));
  PhLine(dc, x, y, x, y + length);
  // Side values below 1 put ticks and labels to the right of the axis, in the +x direction.
  const int tick = side < 1 ? 150 : -150, off = side < 1 ? 250 : -250;
  // The title is placed from this width, so the labels have to be written first.
  int widest = 0;
  for (int i = 0; i <= n; ++i) {
    const double v = TickValue(from, span / n, i);
    const int py = int(y + double(i) * length / n);
    PhLine(dc, x, py, x + tick, py);
    if (labels && i % 2 == 0)
      widest =
          std::max(widest, PhAxisLabel(dc, x + off, py - 150,
                                       TrimLeftOf(PhFormatValue(v == 0 ? "%.0f" : fmt, v), " "))
                               .cx);
  }
  if (labels && title && *title) {
    // Read downwards, beyond the widest label with a gap: the title's
    // height lies on the side away from the axis, so it never covers the
    // labels' first characters.
    const int gap = 150, h = PhTitleHeight(dc);
    if (side < 1)
      TextOutTimes(dc, x + off + widest + gap + h, y + length / 2, title, 0, 270,
                   TA_TOP | TA_CENTER);
    else
      TextOutTimes(dc, x + off - widest - gap, y + length / 2, title, 0, 270, TA_TOP | TA_CENTER);
  }
  (void)textColour;
}

namespace {
// Position of the exponent e on a log axis of decades first..last.
double PhLogPos(double e, int first, int last, int origin, int length) {
  // first and last must differ, or the division below fails; the callers check that. A decade
  // takes a whole number of units: -1 to 2 over 3000 gives 1000 each, and the value 2 (e = 0.301)
  // lands 1301 from the origin. Whichever of first and last is larger, the smaller exponent lies
  // nearer the origin.
  const int nd = std::abs(last - first);
  const int dw = length / nd;
  if (last > first) return origin + (e - first) * dw;
  return origin + length + (e - first) * dw;
}
}  // namespace

void DrawLogAxisX(DC& dc, int x, int y, int length, int side, int first, int last,
                  const char* title) {
  if (first == last) return;
  const int lo = std::min(first, last), hi = std::max(first, last);
  if (lo < -330 || hi > 330) return;  // not decades of a double
  dc.SetTextAlign(side <= 0 ? (TA_TOP | TA_CENTER) : (TA_BASELINE | TA_CENTER));
  dc.SetBkColor(RGB(255, 255, 255));
  const int dir = side <= 0 ? -1 : 1;
  {
    // Minor ticks at 2 to 9 times each power come first, so that the black axis line is painted
    // over their ends.
    PenSelect pen(dc, Pen(PS_SOLID, 20, kPhGrey));
    for (int k = lo; k < hi; ++k)
      for (int m = 2; m <= 9; ++m) {
        const int px = int(PhLogPos(k + std::log10(double(m)), first, last, x, length));
        PhLine(dc, px, y, px, y + dir * 150);
      }
  }
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  PhLine(dc, x, y, x + length, y);
  for (int k = lo; k <= hi; ++k) {
    const int px = int(PhLogPos(k, first, last, x, length));
    PhLine(dc, px, y, px, y + dir * 200);
    // The label is the power itself: k = -3 gives ".001", k = 2 gives "100" and k = 4 gives
    // "1e+04".
    PhAxisLabel(dc, px, y + dir * 300, NumberLabelText(std::pow(10.0, k), ""));
  }
  if (title && *title) dc.TextOut(x + length / 2, y + dir * 1000, title);
}

void DrawLogAxisY(DC& dc, int x, int y, int length, int side, int first, int last,
                  const char* title, float size) {
  if (first == last) return;
  const int lo = std::min(first, last), hi = std::max(first, last);
  // Decades beyond a double's range are not a log axis (a linear range given
  // to a log column): nothing is drawn rather than a million labels.
  if (lo < -330 || hi > 330) return;
  // The direction is opposite to that of DrawLogAxisX: side <= 0 draws towards +x here.
  const int dir = side <= 0 ? 1 : -1;
  dc.SetBkColor(RGB(255, 255, 255));
  {
    PenSelect pen(dc, Pen(PS_SOLID, 20, kPhGrey));
    for (int k = lo; k < hi; ++k)
      for (int m = 2; m <= 9; ++m) {
        const int py = int(PhLogPos(k + std::log10(double(m)), first, last, y, length));
        PhLine(dc, x, py, x + dir * 150, py);
      }
  }
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  PhLine(dc, x, y, x, y + length);
  dc.SetTextAlign(side <= 0 ? (TA_BASELINE | TA_LEFT) : (TA_BASELINE | TA_RIGHT));
  int widest = 0;
  for (int k = lo; k <= hi; ++k) {
    const int py = int(PhLogPos(k, first, last, y, length));
    PhLine(dc, x, py, x + dir * 200, py);
    widest = std::max(
        widest, PhAxisLabel(dc, x + dir * 300, py, NumberLabelText(std::pow(10.0, k), "")).cx);
  }
  // Read upwards, beyond the widest label with a gap (its height lies on
  // the side away from the axis).
  if (title && *title) {
    // h is taken off on the left side only, because text turned by 90 degrees and aligned to its
    // top extends to the right of its anchor.
    const int gap = 150, h = PhTitleHeight(dc);
    TextOutTimes(dc, side <= 0 ? x + 300 + widest + gap : x - 300 - widest - gap - h,
                 y + length / 2, title, size, 90, TA_TOP | TA_CENTER);
  }
}

namespace {
void PhLogGridY(DC& dc, int x, int y, int width, int height, int yFirst, int yLast,
                COLORREF minorColour, bool exponentLabels) {
  // Equal ends or exponents beyond a double's range give no horizontal lines; the callers still go
  // on to the titles.
  if (yFirst == yLast) return;
  const int lo = std::min(yFirst, yLast), hi = std::max(yFirst, yLast);
  if (lo < -330 || hi > 330) return;
  {
    PenSelect pen(dc, Pen(PS_DOT, 10, minorColour));
    for (int k = lo; k < hi; ++k)
      for (int m = 2; m <= 9; ++m) {
        const int py = int(PhLogPos(k + std::log10(double(m)), yFirst, yLast, y, height));
        PhLine(dc, x, py, x + width, py);
      }
  }
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  // The label is aligned to its top, so raising it by half the text height centres it on its line.
  const int half = dc.GetTextExtent("Ag").cy / 2;
  dc.SetTextAlign(TA_TOP | TA_RIGHT);
  for (int k = lo; k <= hi; ++k) {
    const int py = int(PhLogPos(k, yFirst, yLast, y, height));
    PhLine(dc, x, py, x + width, py);
    if (exponentLabels)
      dc.TextOut(x - 500, py + half, StrFormat("%-d", k));
    else
      PhAxisLabel(dc, x - 500, py + 200, NumberLabelText(std::pow(10.0, k), ""));
  }
}
void PhGridTitles(DC& dc, int x, int y, int width, int height, const char* xTitle,
                  const char* yTitle) {
  dc.SetTextAlign(TA_TOP | TA_CENTER);
  if (xTitle && *xTitle) dc.TextOut(x + width / 2, y - 1200, xTitle);
  if (yTitle && *yTitle)
    TextOutTimes(dc, x - 1000, y + height / 2, yTitle, 0, 90, TA_TOP | TA_CENTER);
}
}  // namespace

void DrawLogLogGrid(DC& dc, int x, int y, int width, int height, int xFirst, int xLast, int yFirst,
                    int yLast, const char* xTitle, const char* yTitle) {
  // Equal ends leave out the vertical lines and their labels; horizontal lines and titles are
  // still handled below.
  if (xFirst != xLast) {
    const int lo = std::min(xFirst, xLast), hi = std::max(xFirst, xLast);
    {
      PenSelect pen(dc, Pen(PS_DOT, 10, RGB(64, 64, 64)));
      for (int k = lo; k < hi; ++k)
        for (int m = 2; m <= 9; ++m) {
          const int px = int(PhLogPos(k + std::log10(double(m)), xFirst, xLast, x, width));
          PhLine(dc, px, y, px, y + height);
        }
    }
    // Indexed by k + 3, so -3 picks "1E-3" and 4 picks "10000". Exponents outside -3..4 get a
    // blank.
    static const char* const kLabels[] = {"1E-3", "1E-2", "1E-1", "1",
                                          "10",   "100",  "1000", "10000"};
    PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
    dc.SetTextAlign(TA_TOP | TA_CENTER);
    for (int k = lo; k <= hi; ++k) {
      const int px = int(PhLogPos(k, xFirst, xLast, x, width));
      PhLine(dc, px, y, px, y + height);
      dc.TextOut(px, y - 200, (k >= -3 && k <= 4) ? kLabels[k + 3] : " ");
    }
  }
  PhLogGridY(dc, x, y, width, height, yFirst, yLast, RGB(64, 64, 64), true);
  PhGridTitles(dc, x, y, width, height, xTitle, yTitle);
}

void DrawSemiLogGrid(DC& dc, int x, int y, int width, int height, float xFrom, float xTo,
                     int yFirst, int yLast, const char* xTitle, const char* yTitle) {
  const double span = double(xTo) - double(xFrom);
  if (span != 0) {
    const double as = std::fabs(span);
    // A tenth of the span unless a rounder step suits: a span of 8 uses 1 and a span of 3 uses
    // 0.5, with the sign of the axis direction.
    double step = span / 10;
    if (as > 4 && as < 10)
      step = span > 0 ? 1 : -1;
    else if (as > 2 && as <= 4)
      step = span > 0 ? 0.5 : -0.5;
    PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
    dc.SetTextAlign(TA_TOP | TA_CENTER);
    int i = 0;
    // v is recomputed from i so that rounding does not add up, and half a step of slack keeps the
    // last line when v comes out slightly beyond xTo. The slack has the sign of step, so it works
    // in both directions.
    for (double v = xFrom; (step > 0 ? v <= xTo + step / 2 : v >= xTo + step / 2) && i < 1000;
         v = xFrom + (++i) * step) {
      const int px = int(x + (v - xFrom) / span * width);
      PhLine(dc, px, y, px, y + height);
      if (i % 2 == 0) PhAxisLabel(dc, px, y - 200, NumberLabelText(v, ""));
    }
  }
  PhLogGridY(dc, x, y, width, height, yFirst, yLast, kPhBlack, false);
  PhGridTitles(dc, x, y, width, height, xTitle, yTitle);
}

void DrawRotatedAxis(DC& dc, int x, int y, int length, float angle, int side, float first,
                     float last, const char* title) {
  if (last == first) return;
  const double a = angle * M_PI / 180;
  // (ux, uy) runs along the axis and (nx, ny) stands at right angles to it on the label side; at
  // angle 0 with side <= 0 they are (1, 0) and (0, -1).
  const double ux = std::cos(a), uy = std::sin(a);
  // The label side: below the axis (for angle 0) when side <= 0.
  const double nx = side <= 0 ? uy : -uy, ny = side <= 0 ? -ux : ux;
  unsigned align = side <= 0 ? TA_TOP : TA_BASELINE;
  // A sine of 0.2 is about 11.5 degrees off the horizontal; from there on, labels end at their
  // anchor instead of being centred on it.
  align |= std::fabs(std::sin(a)) >= 0.2 ? TA_RIGHT : TA_CENTER;
  const double deg = std::fmod(double(angle) + 360.0, 360.0);
  // In these two cases the labels lie to the right of a nearly vertical axis: at 90 degrees with
  // side -1 the normal is (1, 0). They therefore have to start at the anchor. The fmod above makes
  // -90 count as 270.
  if ((std::fabs(deg - 90) < 10 && side == -1) || (std::fabs(deg - 270) < 10 && side == 1))
    align = TA_BASELINE | TA_LEFT;
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  dc.SetTextAlign(align);
  PhLine(dc, x, y, int(x + ux * length), int(y + uy * length));
  const double lo = std::min(first, last), hi = std::max(first, last);
  // Measured from first, so an axis with first > last runs its exponents downwards. It works in
  // fractions where PhLogPos uses whole decade widths, since the ends here need not be whole
  // exponents.
  auto at = [&](double e) { return (e - first) / (double(last) - first) * length; };
  for (int k = int(std::floor(lo)); k <= int(std::ceil(hi)); ++k)
    for (int m = 1; m <= 9; ++m) {
      const double e = k + std::log10(double(m));
      // The loop covers the decades round the range and this test drops what lies outside: from
      // 0.5 to 2 the first tick is at 4 (0.602), since 3 is at 0.477. The tolerance keeps ticks
      // that fall on the ends.
      if (e < lo - 1e-9 || e > hi + 1e-9) continue;
      const double d = at(e);
      const int px = int(x + ux * d), py = int(y + uy * d);
      const int len = m == 1 ? 300 : 150;
      PhLine(dc, px, py, int(px + nx * len), int(py + ny * len));
      // The label is the exponent k, not the power of ten.
      if (m == 1) DrawInteger(dc, int(px + nx * 400), int(py + ny * 400), k);
    }
  if (title && *title) {
    const double d = length / 2.0;
    dc.TextOut(int(x + ux * d + nx * 1000), int(y + uy * d + ny * 1000), title);
  }
}

void DrawTimeAxis(DC& dc, int x, int y, int length, float angle, int side, double start,
                  double span, const char* title) {
  // span is in days, so less than about 0.9 second draws nothing. The return also keeps zero and
  // negative spans out of the division below.
  if (span < 0.00001) return;
  // Without a title only the line and its ticks are drawn. A title that starts with a blank turns
  // the labels on but is not printed itself.
  const bool labels = title && *title;
  const bool logMode = PhHas(title, "log");
  const double a = angle * M_PI / 180;
  const double ux = std::cos(a), uy = std::sin(a);
  const double nx = side <= 0 ? uy : -uy, ny = side <= 0 ? -ux : ux;
  const double perDay = length / span;
  // Maps days after start and a distance from the axis to a point, so the drawing below need not
  // deal with angle and side.
  auto P = [&](double days, double off) {
    return POINT{int(x + ux * days * perDay + nx * off), int(y + uy * days * perDay + ny * off)};
  };
  PenSelect pen(dc, Pen(PS_SOLID, 20, kPhBlack));
  dc.SetTextAlign((side <= 0 ? TA_TOP : TA_BASELINE) | TA_CENTER);
  dc.SetBkColor(RGB(255, 255, 255));
  PhLine(dc, x, y, int(x + ux * length), int(y + uy * length));

  // Labels less than 1500 units past the previous one are dropped while their ticks stay, so ticks
  // have to come in rising order. The start value lets the first label through.
  double lastLabel = -1e30;
  auto tick = [&](double days, int len, const std::string& label) {
    const POINT p0 = P(days, 0), p1 = P(days, len);
    PhLine(dc, p0.x, p0.y, p1.x, p1.y);
    const double pos = days * perDay;
    if (labels && !label.empty() && pos - lastLabel > 1500) {
      const POINT t = P(days, 400);
      dc.TextOut(t.x, t.y, label);
      lastLabel = pos;
    }
  };
  auto number = [&](double v) {
    return logMode ? NumberLabelText(std::pow(10.0, v), "") : NumberLabelText(v, "");
  };

  int y0, m0, d0, h0, mi0;
  float s0;
  JulianDayToDate(start, y0, m0, d0, h0, mi0, s0, 0);
  int y1, m1, d1, h1, mi1;
  float s1;
  JulianDayToDate(start + span, y1, m1, d1, h1, mi1, s1, 0);
  const char* caption;
  if (span >= 1850) {
    caption = "Time, year";
    // Finds the smallest year step that leaves at most 50 intervals: for 200 years 200 / 3 = 66 is
    // too many and 200 / 4 = 50 fits. Years divisible by k are marked.
    int k = 1;
    while ((y1 - y0) / k > 50) ++k;
    for (int yr = y0; yr <= y1 + 1; ++yr) {
      if (yr % k) continue;
      const double days = JulianDayOfDate(yr, 1, 1, 0, 0, 0, 0) - start;
      if (days < 0 || days > span) continue;
      tick(days, 250, StrFormat("%d", yr));
    }
  } else if (span >= 210) {
    caption = "Time";
    // Starts at the first of the start month, which can lie before start and is then skipped.
    // January gets a longer tick with the year, other months their number. Spans here are under
    // 1850 days, about 61 months, so the guard of 100 does not cut them short.
    int yr = y0, mo = m0;
    for (int guard = 0; guard < 100; ++guard) {
      const double days = JulianDayOfDate(yr, mo, 1, 0, 0, 0, 0) - start;
      if (days > span) break;
      if (days >= 0)
        tick(days, mo == 1 ? 250 : 125, mo == 1 ? StrFormat("%d", yr) : StrFormat("%d", mo));
      if (++mo > 12) {
        mo = 1;
        ++yr;
      }
    }
  } else {
    double unit;  // days per labelled unit
    int n;
    if (span > 4.9) {
      caption = "Time, day";
      unit = 1;
      const int whole = int(span);
      n = (whole >= 6 && whole <= 19) ? whole : 10;
    } else if (span > 0.4) {
      caption = "Time, hour";
      unit = 1.0 / 24;
      const int hours = int(span * 24);
      // A multiple of 6 hours is split into 6, so 12 hours give steps of 2 hours.
      n = (hours > 0 && hours % 6 == 0) ? 6 : 10;
    } else {
      caption = "Time, minute";
      unit = 1.0 / 1440;
      n = 10;
    }
    // Spans of 6 to 19 days get ticks on whole days: 7.5 days give n = 7, a step of 1 and ticks at
    // 0 to 7. A span of 5.5 days gives n = 10 and steps of 0.55.
    const double step = (n == int(span / unit) && span > 4.9) ? 1.0 : span / n;
    for (int i = 0; i <= n; ++i) {
      const double days = i * step;
      if (days > span + 1e-9) break;
      tick(days, 250, number(days / unit));
    }
  }
  if (!labels) return;
  const POINT c = P(span / 2, 800);
  dc.TextOut(c.x, c.y, caption);
  if (title[0] != ' ') {
    const POINT t = P(span / 2, 1500);
    dc.TextOut(t.x, t.y, title);
  }
  // Times with two-digit fields ("18:02:34", not "18: 2:34"), a line
  // beyond the tick labels, the end's ending at the axis end: they stay
  // clear of the labels and inside the plot.
  auto stamp = [](int yy, int mm, int dd, int hh, int mi, float ss) {
    // The time of day is left out when it is midnight to the second.
    if (hh > 0 || mi > 0 || int(ss) > 0)
      return StrFormat("%04d/%02d/%02d %02d:%02d:%02d", yy, mm, dd, hh, mi, int(ss));
    return StrFormat("%04d/%02d/%02d", yy, mm, dd);
  };
  // Tick labels start at 400, so the stamps go below one text height plus a gap: a height of 414
  // gives 864, while small fonts stay at 800.
  const int stampOff = std::max(800, 400 + dc.GetTextHeight() + 50);
  const unsigned vertical = side <= 0 ? TA_TOP : TA_BASELINE;
  const POINT s = P(0, stampOff), e = P(span, stampOff);
  dc.SetTextAlign(vertical | TA_LEFT);
  dc.TextOut(s.x, s.y, stamp(y0, m0, d0, h0, mi0, s0));
  dc.SetTextAlign(vertical | TA_RIGHT);
  dc.TextOut(e.x, e.y, stamp(y1, m1, d1, h1, mi1, s1));
}

void DrawDirectionMarker(DC& dc, int cx, int cy, const QZ_Vector3D& direction, int radius, int kind,
                         int size, const std::string& name) {
  double phi = 0, theta = 0;
  direction.ToAngles(phi, theta);
  // A stereographic projection: theta = 0 falls on the centre, 90 degrees on the circle of the
  // given radius because tan(45) = 1, and 60 degrees at 0.577 of it.
  const double rho = radius * std::tan(theta / 2);
  // Adding pi puts the marker on the opposite side of the centre from phi.
  const int px = int(cx + rho * std::cos(phi + M_PI));
  const int py = int(cy + rho * std::sin(phi + M_PI));
  DrawSymbol(dc, px, py, kind, size);
  if (!name.empty()) dc.TextOut(px + 300, py + 300, name);
}
