#pragma once
// Free drawing functions of every 2-D graph, legend and section: number and
// text output with the system's label formats, markers, arrows, filled
// polygons, grid frames, linear, logarithmic, calendar and rotated axes, log
// grids and stereonet markers. They keep no state and draw in the device
// context's current mapping (0.01 mm, y up, in the views). Pens they make are
// selected for their own drawing only.
#include <string>

#include "platform/DC.h"

class QZ_Vector3D;

using platform::COLORREF;

// Height of the program-wide view font in logical units, set by the base view
// before it draws (scaled to the device); TextOutTimes and DrawMultilineText
// use it.
void SetSharedFontHeight(int height);
int SharedFontHeight();

platform::SIZE DrawNumberLabel(platform::DC& dc, int x, int y, double v, const char* suffix);
platform::SIZE DrawNumber(platform::DC& dc, int x, int y, double v);
platform::SIZE DrawNumberAligned(platform::DC& dc, int x, int y, double v, unsigned align);
platform::SIZE DrawInteger(platform::DC& dc, int x, int y, int v);
platform::SIZE DrawIntegerAligned(platform::DC& dc, int x, int y, int v, unsigned align);
platform::SIZE DrawFormattedFloat(platform::DC& dc, int x, int y, const char* format, float v);
platform::SIZE DrawFormattedValue(platform::DC& dc, int x, int y, const char* format, double v);
// The texts the number functions write (without drawing).
std::string NumberLabelText(double v, const char* suffix);
std::string IntegerText(int v);
// Label format of an axis from..to: at most four characters ("%.2f").
const char* ChooseAxisFormat(float from, float to);
// The k-th of evenly spaced label values from + k * step: a value that is
// zero but for rounding (below a millionth of the step) is zero, so that it
// is labelled "0" and not "4.4e-17".
double TickValue(double from, double step, int k);

void TextOutTimes(platform::DC& dc, int x, int y, const std::string& text, float size, float angle,
                  unsigned align);
// Line by line, lowering *y by 1.2 shared font heights after each.
void DrawMultilineText(platform::DC& dc, int x, int* y, const std::string& text);

void FillPolygonSolid(platform::DC& dc, const platform::POINT* points, int count, COLORREF colour);
void DrawSymbol(platform::DC& dc, int x, int y, int kind, int r);
void DrawDiamond(platform::DC& dc, int x, int y, int r);
void DrawStar(platform::DC& dc, int x, int y, int r);
void DrawPentagon(platform::DC& dc, int x, int y, int r);
void DrawEventSymbol(platform::DC& dc, int x, int y, float magnitude, float r, int style);
// True when DrawEventSymbol draws a circle (an ellipse of the box x +- r,
// y +- r) for this magnitude and style.
bool EventSymbolIsCircle(float magnitude, int style);
// The polygon DrawEventSymbol draws for a star, diamond or pentagon (at most
// 10 vertices into out, logical units); 0 for a circle or no symbol.
int EventSymbolPolygon(float magnitude, float r, int style, int x, int y, platform::POINT* out);
void DrawArrow(platform::DC& dc, int x0, int y0, int x1, int y1);
void DrawGridFrame(platform::DC& dc, int x, int y, int width, int height, int columns, int rows);

// Linear axes; divisions 0 means 10, a negative count draws ticks only.
void DrawAxisX(platform::DC& dc, int x, int y, int length, int side, float from, float to,
               int divisions, const char* title, COLORREF textColour = 0);
void DrawAxisY(platform::DC& dc, int x, int y, int length, int side, float from, float to,
               int divisions, const char* title, COLORREF textColour = 0);
// Logarithmic axes over the decades 10^first .. 10^last.
void DrawLogAxisX(platform::DC& dc, int x, int y, int length, int side, int firstDecade,
                  int lastDecade, const char* title);
void DrawLogAxisY(platform::DC& dc, int x, int y, int length, int side, int firstDecade,
                  int lastDecade, const char* title, float size = 0);
void DrawLogLogGrid(platform::DC& dc, int x, int y, int width, int height, int xFirst, int xLast,
                    int yFirst, int yLast, const char* xTitle, const char* yTitle);
void DrawSemiLogGrid(platform::DC& dc, int x, int y, int width, int height, float xFrom, float xTo,
                     int yFirst, int yLast, const char* xTitle, const char* yTitle);
// Calendar axis for start .. start + span (Julian days) along the angle (degrees).
void DrawTimeAxis(platform::DC& dc, int x, int y, int length, float angle, int side, double start,
                  double span, const char* title);
void DrawRotatedAxis(platform::DC& dc, int x, int y, int length, float angle, int side,
                     float firstExponent, float lastExponent, const char* title);
void DrawDirectionMarker(platform::DC& dc, int cx, int cy, const QZ_Vector3D& direction, int radius,
                         int kind, int size, const std::string& name);
