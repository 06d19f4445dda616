// The point-set layer's drawing calls: on the map (with its colour bar and
// magnitude labels), on a section, in 3-D, and its legend and colour bar;
// the points themselves are drawn in GmapPsDrawPoints.cpp.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/DateTime.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/TextReader.h"
#include "core/Vector.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsPlacer.h"
#include "maplayers/SectionMapping.h"
#include "platform/CLocale.h"
#include "platform/DC.h"

using platform::DC;

namespace {

// Places points by one offset and one scale for both axes. With x0 = 1000 and scale = 0.01, a
// point with t.x = 25000 lands at x = 1250. It rejects no point.
struct MapPlacer final : QZ_PointPlacer {
  int x0, y0;
  float scale;
  MapPlacer(int x, int y, float s) : x0(x), y0(y), scale(s) {}
  bool Place(const QZ_TimedPoint& t, int& x, int& y, int& ex, int& ey) const override {
    x = int(x0 + scale * t.x), y = int(y0 + scale * t.y);
    ex = int(scale * t.errorX), ey = int(scale * t.errorY);
    return true;
  }
  // Hands out the plain offset and scale, which fully describe this placement; the section placer
  // does not override this, as its mapping is not of that form.
  bool MapOffsets(int& x, int& y, float& s) const override {
    x = x0, y = y0, s = scale;
    return true;
  }
};

}  // namespace

void QZ_GmapPs_::DrawPoints(DC& dc, int x0, int y0, float scale, QZ_GeoProj* p) {
  DrawPoints(dc, p, MapPlacer(x0, y0, scale));
}

namespace {

// Section positions: the section's mapping of the point (map metres; the
// catalogue layers keep positions from the projected centre), outside the
// projection's polygon skipped for points made from catalogue events.
struct SectionPlacer final : QZ_PointPlacer {
  int ox, oy;
  float scale, exaggeration;
  // Borrowed pointers, not owned. Both must be set before Place is called, since it uses them
  // without a check.
  const QZ_GeoProj* proj;
  const QZ_SectionMapping* section;
  bool Place(const QZ_TimedPoint& t, int& x, int& y, int& ex, int& ey) const override {
    const std::vector<QZ_Vector2D>& polygon = proj->GetPolygon();
    // The polygon test uses the source event's own longitude and latitude, so a point without a
    // source skips it and is placed by the section mapping alone.
    if (t.source && polygon.size() >= 3 &&
        QZ_InsidePolygon(polygon, t.source->longitude, t.source->latitude) < 0)
      return false;
    double along, down;
    if (!section->MapToSection(t.x, t.y, t.z, along, down)) return false;
    x = int(ox + scale * along);
    // The vertical offset is subtracted and stretched by the exaggeration: oy = 5000, scale =
    // 0.01, exaggeration = 2 and down = 30000 give y = 4400. The vertical error below is stretched
    // by the same factor, so its bar stays in proportion.
    y = int(oy - scale * exaggeration * down);
    ex = int(scale * t.errorX);
    ey = int(scale * exaggeration * t.errorZ);
    return true;
  }
};

}  // namespace

// Returns the number of points placed on the section, or 0 if there is nothing to draw. Unlike
// Draw, it does not project the points itself, so drawn must have been filled beforehand.
int QZ_GmapPs_::DrawOverlay(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale,
                            const QZ_SectionMapping* section) {
  if (!shown || !p || !section || drawn.empty()) return 0;
  SectionPlacer place;
  place.ox = ox, place.oy = oy, place.scale = scale;
  // A zScale of 0 means no exaggeration; used as it stands, it would flatten the section to a
  // line.
  place.exaggeration = p->zScale != 0 ? p->zScale : 1.0f;
  place.proj = p, place.section = section;
  // Counted by the same rule the drawing applies.
  int n = 0, x, y, ex, ey;
  const int mode = int(header.rows[1].value);
  if (mode < 0 || mode > 7) return 0;
  for (const QZ_TimedPoint& t : drawn)
    if (!(mode == 7 && t.cluster < 1) && place.Place(t, x, y, ex, ey)) ++n;
  if (n == 0) return 0;
  DrawPoints(dc, p, place);
  return n;
}

// Returns 1 once the layer has been drawn and 0 when it is hidden, has no projection or has no
// points.
int QZ_GmapPs_::Draw(DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!shown || !p) return 0;
  ProjectForDrawing(p);
  // Drawn positions count from the projection's origin while ox and oy belong to its corner, so
  // the distance between the two is added at map scale.
  const int x0 = int(ox + scale * (p->OriginX() - p->CornerX()));
  const int y0 = int(oy + scale * (p->OriginY() - p->CornerY()));
  // Tested only after ProjectForDrawing, so that the test sees the points of the current
  // projection.
  if (drawn.empty()) return 0;
  UpdateScreenPoints(&dc, ox, oy, p, scale);
  proj = p;
  DrawPoints(dc, x0, y0, scale, p);
  const int colourMode = int(header.rows[1].value);
  if (colourMode >= 5 && colourMode <= 7 && !colourBarInLegends) {
    // The colour bar of the time or depth colours.
    QZ_Pal1C pal = ColourBarPalette(true);
    const int bx = int(ox + scale * 1.5 * (p->OriginX() - p->CornerX()));
    const int by = int(oy + scale * 2 * (p->OriginY() - p->CornerY()) - 2500);
    const unsigned align = dc.GetTextAlign();
    pal.DrawHorizontalBar(dc, bx, by, 500, 4000, 1.0);
    dc.SetTextAlign(align);
  }
  const int symbolSet = int(header.rows[8].value);
  // These two symbol sets get a number beside each symbol, taken from the "M=" entry of the
  // object's text; without that entry it reads 0.0.
  if (symbolSet == 6 || symbolSet == 7) {
    const float f = p->compactSymbols ? 2.0f : std::fabs(float(header.rows[6].value)) * 10;
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_BASELINE);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    for (const auto& o : objects) {
      const platform::POINT s = o->GetScreenPoint();
      if (s.x == kQZ_NotDrawn) continue;
      const float m = GetKeyFloat(o->GetText().c_str(), "M=", 0.0f);
      // The label moves out with the symbol size so that the two do not overlap: a size of 20 with
      // f = 10 shifts it by 160 units both ways.
      const int d = int(0.8f * SizeOfValue(m) * f);
      char text[32];
      platform::SPrintC(text, sizeof text, "%3.1f", double(m));
      dc.TextOut(s.x + d, s.y + d, text);
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
  }
  return 1;
}

// Draws each point as a cross of three lines along the axes. The factor a scales all three
// coordinates, b, c and d shift them, and the third is also multiplied by the exaggeration.
// Returns 0 if nothing can be drawn.
int QZ_GmapPs_::DrawGL(QZ_GeoProj* p, float a, float b, float c, float d) {
  if (drawn.empty()) Project(p);
  if (drawn.empty() || !p) return 0;
  const int mode = int(header.rows[1].value);
  // This check also protects the colour table below, which is indexed by modes 0 to 4.
  if (mode < 0 || mode > 7) return 0;
  static const float rgb[5][3] = {
      {1, 0, 0}, {0.2f, 0.2f, 0.2f}, {1, 1, 1}, {1, 0, 1}, {0.5f, 0.25f, 0}};
  QZ_Pal1C pal;
  pal.Set(0, 1, header.rows[4].value, header.rows[4].value2, int(header.rows[3].value));
  const float ex = p->zScale != 0 ? p->zScale : 1.0f;
  const double span = windowEnd - windowStart;
  const double dspan = (header.upper[0] - header.lower[0]) * 1000;
  // OpenGL rejects a width of zero or less, hence the lower limit. The width must be set before
  // glBegin, as it may not change inside the pair.
  glLineWidth(std::max(0.01f, 0.01f * float(header.rows[6].value)));
  glBegin(GL_LINES);
  for (const QZ_TimedPoint& t : drawn) {
    if (mode == 7 && t.cluster < 1) continue;
    float col[3];
    if (mode <= 4) {
      std::copy(rgb[mode], rgb[mode] + 3, col);
    } else {
      // Both branches give a position in the 0 to 1 palette. In mode 6, limits of 0 and 50 with
      // t.z = -10000 give 10000 / 50000 = 0.2. An empty range gives 0 instead of a division by
      // zero.
      const double v = mode == 6 ? (dspan > 0 ? (-t.z - 1000 * header.lower[0]) / dspan : 0)
                                 : (span > 0 ? (t.t - windowStart) / span : 0);
      pal.ValueToGLColor(float(v), col, 1.0f);
    }
    glColor3fv(col);
    const float h = SizeOfValue(t.m) * 0.01f * float(header.rows[6].value);
    const float x = float(b + a * t.x), y = float(c + a * t.y), z = float(d + a * ex * t.z);
    glVertex3f(x - h, y, z);
    glVertex3f(x + h, y, z);
    glVertex3f(x, y - h, z);
    glVertex3f(x, y + h, z);
    glVertex3f(x, y, z - h / ex);
    glVertex3f(x, y, z + h / ex);
  }
  glEnd();
  return 1;
}

// The palette runs from 0 to 1, matching the fractions DrawGL computes. Mode 6 is labelled with
// its limits even when named is false, for example "H: [0, 70]"; the other modes get the dates of
// the time window only on request.
QZ_Pal1C QZ_GmapPs_::ColourBarPalette(bool named) const {
  QZ_Pal1C pal;
  pal.Set(0, 1, header.rows[4].value, header.rows[4].value2, int(header.rows[3].value));
  if (int(header.rows[1].value) == 6) {
    char text[64];
    platform::SPrintC(text, sizeof text, "H: [%d, %d]", int(header.lower[0]), int(header.upper[0]));
    pal.SetName(text);
  } else if (named) {
    pal.SetName(FormatJulianDay(refTime + windowStart, timeZone) + "-" +
                FormatJulianDay(refTime + windowEnd, timeZone));
  }
  return pal;
}

// Draws the vertical colour bar for modes 5 to 7 and returns the bar's own result; for other
// modes, no points or a height below 1 it returns 0. The text alignment is put back because the
// caller's context is shared.
int QZ_GmapPs_::DrawScale(DC& dc, int x, int y, int w, int h) {
  const int colourMode = int(header.rows[1].value);
  if (drawn.empty() || colourMode < 5 || colourMode > 7 || h < 1) return 0;
  QZ_Pal1C pal = ColourBarPalette(false);
  const unsigned align = dc.GetTextAlign();
  const int done = pal.DrawVerticalBar(dc, x, y, h, w, 1.0);
  dc.SetTextAlign(align);
  return done;
}

int QZ_GmapPs_::DrawLegend(DC& dc, int x, int y, int, int) {
  if (drawn.empty()) return 0;
  // Only whole values inside the limits get a row, up to 9: limits of 2.3 and 5.8 give rows 3, 4
  // and 5.
  const int lo = int(std::ceil(header.lower[1]));
  const int hi = std::min(9, int(std::floor(header.upper[1])));
  const int symbolSet = int(header.rows[8].value);
  const unsigned oldAlign = dc.SetTextAlign(platform::TA_BASELINE);
  for (int m = lo, step = 0; m <= hi; ++m, ++step) {
    // The smallest value gets the largest offset and each further row lies 250 units lower in y,
    // so rows 3, 4 and 5 stand at y + 500, y + 250 and y.
    const int yy = y + (int(std::floor(header.upper[1])) - lo) * 250 - 250 * step;
    DrawEventSymbol(dc, x + 750, yy, float(m),
                    SizeOfValue(float(m)) * 10 * float(header.rows[6].value), symbolSet);
    dc.TextOut(x + 1500, yy, std::to_string(m));
  }
  dc.SetTextAlign(oldAlign);
  return 1;
}
