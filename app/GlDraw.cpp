/*
 * Draws stroke text, arrows and wire frames with fixed-function OpenGL, so a context must be
 * current for the drawing calls. The glyph texts are parsed once into integer arrays, which
 * GlDrawStrokeGlyph walks stroke by stroke. GlDrawText either draws these arrays directly or calls
 * display lists compiled from them, and both ways rely on each glyph moving the matrix on by one
 * cell. Arrows come from one template that is scaled, turned and shifted on the CPU before
 * drawing.
 */
#include "app/GlDraw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Transform3D.h"

namespace {

// The glyphs written compactly: strokes separated by '|', each a kind
// letter (L connected line, S segments, P polygon) and points "x,y".
struct GlyphText {
  char code;
  // Points lie in a cell 100 units wide with the baseline at y = 0; capitals reach 100 and the
  // lowest tails -25.
  const char* strokes;
};

// clang-format off
constexpr GlyphText kGlyphText[] = {
  {' ', ""},
  {'!', "L50,100 50,25|L50,5 50,0"},
  {'"', "S30,100 30,70 70,100 70,70"},
  {'#', "S30,90 20,10 70,90 60,10 10,65 90,65 10,35 90,35"},
  {'$', "L90,85 70,100 30,100 10,85 10,60 30,50 70,50 90,40 90,15 70,0 30,0 10,15|L50,100 50,-10"},
  {'%', "L10,0 90,100|L15,100 35,100 35,75 15,75 15,100|L65,25 85,25 85,0 65,0 65,25"},
  {'&', "L90,0 25,70 25,90 40,100 60,90 60,75 10,35 10,15 25,0 55,0 90,35"},
  {'\'', "L50,100 50,70"},
  {'(', "L65,100 40,80 35,50 40,20 65,-10"},
  {')', "L35,100 60,80 65,50 60,20 35,-10"},
  {'*', "S50,80 50,20 25,65 75,35 25,35 75,65"},
  {'+', "S50,80 50,20 20,50 80,50"},
  {',', "L55,10 55,0 40,-20"},
  {'-', "L20,50 80,50"},
  {'.', "L50,5 50,0"},
  {'/', "L10,-10 90,100"},
  {'0', "L30,0 70,0 90,20 90,80 70,100 30,100 10,80 10,20 30,0|L10,20 90,80"},
  {'1', "L25,83 50,100 50,0"},
  {'2', "L10,80 30,100 70,100 90,80 90,60 10,0 90,0"},
  {'3', "L10,90 30,100 70,100 90,85 90,65 70,50 40,50|L70,50 90,35 90,15 70,0 30,0 10,10"},
  {'4', "L70,0 70,100 10,30 90,30"},
  {'5', "L90,100 15,100 10,55 30,60 70,60 90,45 90,15 70,0 30,0 10,15"},
  {'6', "L85,95 65,100 35,100 10,75 10,20 30,0 70,0 90,20 90,45 70,60 30,60 10,45"},
  {'7', "L10,100 90,100 35,0"},
  {'8', "L30,50 15,65 15,85 30,100 70,100 85,85 85,65 70,50 30,50 10,35 10,15 30,0 70,0 90,15 90,35 70,50"},
  {'9', "L90,55 70,40 30,40 10,55 10,80 30,100 70,100 90,80 90,25 65,0 35,0 15,5"},
  {':', "L50,70 50,65|L50,5 50,0"},
  {';', "L50,70 50,65|L55,10 55,0 40,-20"},
  {'<', "L85,90 15,50 85,10"},
  {'=', "S15,65 85,65 15,35 85,35"},
  {'>', "L15,90 85,50 15,10"},
  {'?', "L10,80 30,100 70,100 90,80 90,65 50,45 50,25|L50,5 50,0"},
  {'@', "L70,35 55,25 40,35 40,55 55,65 70,55 70,30 85,25 90,50 85,80 65,100 35,100 10,75 10,25 35,0 75,0"},
  {'A', "L0,0 50,100 100,0|L25,50 75,50"},
  {'B', "L10,0 10,100 70,100 90,85 90,65 70,50 10,50|L70,50 90,35 90,15 70,0 10,0"},
  {'C', "L90,85 70,100 30,100 10,80 10,20 30,0 70,0 90,15"},
  {'D', "L10,0 10,100 60,100 90,75 90,25 60,0 10,0"},
  {'E', "L90,100 10,100 10,0 90,0|L10,50 70,50"},
  {'F', "L90,100 10,100 10,0|L10,50 70,50"},
  {'G', "L90,85 70,100 30,100 10,80 10,20 30,0 70,0 90,20 90,45 55,45"},
  {'H', "S10,0 10,100 90,0 90,100 10,50 90,50"},
  {'I', "S30,100 70,100 30,0 70,0 50,0 50,100"},
  {'J', "L90,100 90,20 70,0 30,0 10,20"},
  {'K', "S10,0 10,100|L90,100 10,35|L35,55 90,0"},
  {'L', "L10,100 10,0 90,0"},
  {'M', "L10,0 10,100 50,40 90,100 90,0"},
  {'N', "L10,0 10,100 90,0 90,100"},
  {'O', "L30,0 70,0 90,20 90,80 70,100 30,100 10,80 10,20 30,0"},
  {'P', "L10,0 10,100 70,100 90,85 90,60 70,45 10,45"},
  {'Q', "L30,0 70,0 90,20 90,80 70,100 30,100 10,80 10,20 30,0|L60,25 95,-10"},
  {'R', "L10,0 10,100 70,100 90,85 90,60 70,45 10,45|L50,45 90,0"},
  {'S', "L90,85 70,100 30,100 10,85 10,65 30,50 70,50 90,35 90,15 70,0 30,0 10,15"},
  {'T', "S10,100 90,100 50,100 50,0"},
  {'U', "L10,100 10,20 30,0 70,0 90,20 90,100"},
  {'V', "L0,100 50,0 100,100"},
  {'W', "L0,100 25,0 50,70 75,0 100,100"},
  {'X', "S10,0 90,100 10,100 90,0"},
  {'Y', "L10,100 50,50 90,100|L50,50 50,0"},
  {'Z', "L10,100 90,100 10,0 90,0"},
  {'[', "L65,100 35,100 35,-10 65,-10"},
  {'\\', "L10,100 90,-10"},
  {']', "L35,100 65,100 65,-10 35,-10"},
  {'^', "L20,70 50,100 80,70"},
  {'_', "L0,-20 100,-20"},
  {'`', "L40,100 60,80"},
  {'a', "L15,60 35,70 70,70 85,55 85,0|L85,40 30,40 15,25 15,10 30,0 65,0 85,15"},
  {'b', "L15,100 15,0|L15,50 35,70 70,70 85,50 85,20 70,0 35,0 15,20"},
  {'c', "L85,55 70,70 30,70 15,50 15,20 30,0 70,0 85,15"},
  {'d', "L85,100 85,0|L85,50 65,70 30,70 15,50 15,20 30,0 65,0 85,20"},
  {'e', "L15,35 85,35 85,55 70,70 30,70 15,50 15,20 30,0 70,0 85,10"},
  {'f', "L80,95 65,100 50,95 45,80 45,0|L25,65 70,65"},
  {'g', "L85,70 85,-10 70,-25 30,-25 15,-15|L85,50 65,70 30,70 15,50 15,20 30,5 65,5 85,25"},
  {'h', "L15,100 15,0|L15,50 35,70 70,70 85,55 85,0"},
  {'i', "L50,70 50,0|L50,95 50,90"},
  {'j', "L60,70 60,-10 45,-25 25,-20|L60,95 60,90"},
  {'k', "S15,100 15,0|L80,70 15,25|L35,40 85,0"},
  {'l', "L45,100 45,10 55,0 65,0"},
  {'m', "L10,0 10,70|L10,55 25,70 40,70 50,55 50,0|L50,55 65,70 80,70 90,55 90,0"},
  {'n', "L15,0 15,70|L15,50 35,70 70,70 85,55 85,0"},
  {'o', "L30,0 70,0 85,20 85,50 70,70 30,70 15,50 15,20 30,0"},
  {'p', "L15,70 15,-25|L15,50 35,70 70,70 85,50 85,20 70,0 35,0 15,20"},
  {'q', "L85,70 85,-25|L85,50 65,70 30,70 15,50 15,20 30,0 65,0 85,20"},
  {'r', "L20,0 20,70|L20,45 45,70 80,70"},
  {'s', "L85,60 70,70 30,70 15,60 15,45 30,35 70,35 85,25 85,10 70,0 30,0 15,10"},
  {'t', "L45,95 45,10 55,0 75,0|L25,70 75,70"},
  {'u', "L15,70 15,15 30,0 65,0 85,20|L85,70 85,0"},
  {'v', "L15,70 50,0 85,70"},
  {'w', "L5,70 25,0 50,55 75,0 95,70"},
  {'x', "S15,0 85,70 15,70 85,0"},
  {'y', "L15,70 50,0|L85,70 40,-25 25,-25"},
  {'z', "L15,70 85,70 15,0 85,0"},
  {'{', "L65,100 50,100 50,60 35,50 50,40 50,0 65,-10"},
  {'|', "L50,100 50,-10"},
  {'}', "L35,100 50,100 50,60 65,50 50,40 50,0 35,-10"},
  {'~', "L15,45 30,60 45,55 55,45 70,40 85,55"},
};
// clang-format on

struct StrokeFont {
  // Owns the numbers that table points into, so neither the vectors nor the object may change or
  // move after construction.
  std::vector<std::int32_t> data[256];
  // Indexed by character code; null where no glyph is defined.
  const std::int32_t* table[256] = {};
  // Each array holds the code, then kind, point count and coordinates for each stroke, then -1.
  // The '!' becomes 33, 1, 2, 50, 100, 50, 25, 1, 2, 50, 5, 50, 0, -1. A space has no strokes and
  // becomes 32, -1.
  StrokeFont() {
    for (const GlyphText& g : kGlyphText) {
      const int code = static_cast<unsigned char>(g.code);
      std::vector<std::int32_t>& out = data[code];
      out.push_back(code);
      const std::string text = g.strokes;
      std::size_t at = 0;
      while (at < text.size()) {
        std::size_t end = text.find('|', at);
        if (end == std::string::npos) end = text.size();
        const std::string stroke = text.substr(at, end - at);
        at = end + 1;
        if (stroke.empty()) continue;
        const int kind = stroke[0] == 'L' ? 1 : stroke[0] == 'S' ? 2 : 0;
        std::vector<std::int32_t> pts;
        const char* p = stroke.c_str() + 1;
        char* e = nullptr;
        for (;;) {
          const long v = std::strtol(p, &e, 10);
          // strtol leaves e at p when it finds no further number, which ends the stroke.
          if (e == p) break;
          pts.push_back(std::int32_t(v));
          p = e;
          while (*p == ',' || *p == ' ') ++p;
        }
        out.push_back(kind);
        out.push_back(std::int32_t(pts.size() / 2));
        // Copies whole pairs only, so the data always matches the count written before it; a
        // reader would otherwise lose its place.
        out.insert(out.end(), pts.begin(), pts.begin() + (pts.size() / 2) * 2);
      }
      // The end mark is read only where a kind is expected, so negative coordinates cannot be
      // mistaken for it.
      out.push_back(-1);
    }
    // Pointers are taken after all arrays are filled, because a growing vector may move its data.
    for (int c = 0; c < 256; ++c) table[c] = data[c].empty() ? nullptr : data[c].data();
  }
};

const StrokeFont& TheStrokeFont() {
  static const StrokeFont font;
  return font;
}

// A unit arrow along +y, drawn as one unbroken line: the shaft, then a head triangle in the xy
// plane and another in the yz plane, each starting and ending at the tip. The heads are 0.3 long
// and 0.2 wide.
constexpr float kArrow[8][3] = {{0, 0, 0}, {0, 1, 0},        {0.1f, 0.7f, 0}, {-0.1f, 0.7f, 0},
                                {0, 1, 0}, {0, 0.7f, -0.1f}, {0, 0.7f, 0.1f}, {0, 1, 0}};

}  // namespace

const std::int32_t* const* GlStrokeFont() { return TheStrokeFont().table; }

void GlDrawStrokeGlyph(const std::int32_t* glyph) {
  // A null glyph draws nothing but still advances below, so an unknown character leaves a blank
  // cell.
  if (glyph) {
    const std::int32_t* p = glyph + 1;
    while (*p != -1) {
      const int kind = *p++;
      const int n = *p++;
      glBegin(kind == 1 ? GL_LINE_STRIP : kind == 2 ? GL_LINES : GL_POLYGON);
      // Squeezing x to three quarters leaves a gap between letters: x = 100 becomes 75 in a cell
      // of 100.
      for (int i = 0; i < n; ++i, p += 2) glVertex2i(GLint(0.75 * p[0]), p[1]);
      glEnd();
    }
  }
  // The shift stays in the current matrix so that the next glyph follows on; the caller has to
  // save and restore the matrix.
  glTranslatef(100.0f, 0.0f, 0.0f);
}

void GlBuildFontLists() {
  // Only the first list is tested, as all 256 are made together. The test asks the current
  // context, so a context without the lists gets its own.
  if (glIsList(1400)) return;
  // The lists are named by number (1400 + code), as fixed-function GL allows.
  const std::int32_t* const* font = GlStrokeFont();
  // Codes without a glyph also get a list, which holds just the advance, so text looks the same
  // with and without lists.
  for (int code = 0; code < 256; ++code) {
    glNewList(1400 + code, GL_COMPILE);
    GlDrawStrokeGlyph(font[code]);
    glEndList();
  }
}

void GlDrawText(double x, double y, double z, const char* text, float size, int align,
                bool useLists) {
  if (!text) return;
  const int n = int(std::strlen(text));
  const double width = n * double(size);
  glPushMatrix();
  double dx = 0, dy = 0;
  // The low three bits place the text sideways: 2 ends it at x, 6 centres it, anything else starts
  // it at x. Four characters of size 10 are 40 wide, so 6 gives dx = -20.
  if ((align & 7) == 2)
    dx = -width;
  else if ((align & 7) == 6)
    dx = -width / 2;
  // The higher bits place it vertically: 0 puts the top at y, 24 the middle, anything else the
  // baseline. With size 10 and align 30 (24 + 6), dy is -5.
  if ((align & 0xF8) == 0)
    dy = -size;
  else if ((align & 0xF8) == 24)
    dy = -size / 2;
  glTranslated(x + dx, y + dy, z);
  glScalef(size / 100.0f, size / 100.0f, size);
  if (useLists) {
    GlBuildFontLists();
    // Saves the list base, which is global GL state, so that other users of display lists find
    // theirs unchanged.
    glPushAttrib(GL_LIST_BIT);
    glListBase(1400);
    // Each byte is added to the base, so 'A' (65) calls list 1465. Reading the bytes as unsigned
    // keeps codes above 127 from going negative.
    glCallLists(n, GL_UNSIGNED_BYTE, text);
    glPopAttrib();
  } else {
    const std::int32_t* const* font = GlStrokeFont();
    for (int i = 0; i < n; ++i) GlDrawStrokeGlyph(font[static_cast<unsigned char>(text[i])]);
  }
  glPopMatrix();
}

std::vector<float> GlArrowPoints(float x, float y, float z, float azimuth, float elevation,
                                 float length) {
  QZ_Transform3D t;
  // The length serves as the scale on all three axes, so the head grows with the shaft.
  t.SetEulerScaleShift(elevation, 0.0f, azimuth, x, y, z, length, length, length);
  std::vector<float> out;
  for (const auto& p : kArrow) {
    float a = p[0], b = p[1], c = p[2];
    t.ApplyToPoint(a, b, c);
    out.insert(out.end(), {a, b, c});
  }
  return out;
}

void GlDrawArrow(float x, float y, float z, float azimuth, float elevation, float length) {
  const std::vector<float> pts = GlArrowPoints(x, y, z, azimuth, elevation, length);
  glBegin(GL_LINE_STRIP);
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) glVertex3f(pts[i], pts[i + 1], pts[i + 2]);
  glEnd();
}

void GlDrawVectorArrow(float x, float y, float z, float vx, float vy, float vz) {
  // The template points along +y while atan2 measures from +x, hence the quarter turn. The vector
  // (3, 4, 12) gives azimuth 0.927 - 1.571 = -0.644, elevation atan2(12, 5) = 1.176 and length 13;
  // a zero vector shrinks to a point.
  const float az = std::atan2(vy, vx) - float(M_PI / 2);
  const float el = std::atan2(vz, std::sqrt(vx * vx + vy * vy));
  const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
  GlDrawArrow(x, y, z, az, el, len);
}

void GlDrawBoxFrame(float x0, float x1, float y0, float y1, float z0, float z1) {
  for (float z : {z0, z1}) {
    glBegin(GL_LINE_LOOP);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
  }
  glBegin(GL_LINES);
  // The spelled-out std::pair gives the list its element type; bare braces alone would not
  // compile. These four uprights join the two loops to make twelve edges.
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    glVertex3f(x, y, z0);
    glVertex3f(x, y, z1);
  }
  glEnd();
}

void GlDrawCylinderFrame(float cx, float cy, float r, float z0, float z1) {
  const float zm = (z0 + z1) / 2;
  glBegin(GL_LINES);
  // Two crossing lines at mid height mark the axis and stick out one unit beyond the radius.
  glVertex3f(cx - r - 1, cy, zm);
  glVertex3f(cx + r + 1, cy, zm);
  glVertex3f(cx, cy - r - 1, zm);
  glVertex3f(cx, cy + r + 1, zm);
  // Adds 36 uprights to the same batch of lines, one every 10 degrees.
  for (int a = 0; a < 360; a += 10) {
    const float rad = float(a * M_PI / 180.0);
    glVertex3f(cx + r * std::cos(rad), cy + r * std::sin(rad), z0);
    glVertex3f(cx + r * std::cos(rad), cy + r * std::sin(rad), z1);
  }
  glEnd();
  for (float z : {z0, zm, z1}) {
    glBegin(GL_LINE_LOOP);
    // Points every 5 degrees make every second ring point meet an upright. The loop closes itself,
    // so 360 degrees is not repeated.
    for (int i = 0; i < 72; ++i) {
      const float rad = float(i * 5 * M_PI / 180.0);
      glVertex3f(cx + r * std::cos(rad), cy + r * std::sin(rad), z);
    }
    glEnd();
  }
}
