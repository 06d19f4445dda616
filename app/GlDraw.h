#pragma once
// OpenGL drawing shared by the 3-D scenes: a stroke font in display lists,
// 3-D text, arrows and wire frames. Fixed-function GL: call these with a
// compatibility-profile context current.
#include <cstdint>
#include <vector>

// Text alignment as the 2-D device context's bits: (align & 7) 2 right,
// 6 centre, else left; (align & 0xF8) 0 top, 24 baseline, else bottom.
void GlDrawText(double x, double y, double z, const char* text, float size, int align,
                bool useLists);
// An arrow of the given length from (x, y, z) along +y turned by elevation
// about x and azimuth about z (radians).
void GlDrawArrow(float x, float y, float z, float azimuth, float elevation, float length);
void GlDrawVectorArrow(float x, float y, float z, float vx, float vy, float vz);
// One glyph of the stroke font (null: only the advance of one cell).
void GlDrawStrokeGlyph(const std::int32_t* glyph);
// Display lists 1400 + code of the stroke font, built once per context.
void GlBuildFontLists();
void GlDrawBoxFrame(float x0, float x1, float y0, float y1, float z0, float z1);
void GlDrawCylinderFrame(float cx, float cy, float r, float z0, float z1);

// The stroke font: 256 glyphs by character code, null outside 32..126. A
// glyph is the code, then strokes (kind 1 connected line, 2 separate
// segments, other kinds a filled polygon; a point count n; n pairs x, y in
// a 100-unit cell, y from -25 to 100), then -1.
const std::int32_t* const* GlStrokeFont();

// Points of the unit arrow drawn by GlDrawArrow, mapped like it (tests).
std::vector<float> GlArrowPoints(float x, float y, float z, float azimuth, float elevation,
                                 float length);
