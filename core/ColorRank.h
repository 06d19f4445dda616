#pragma once
// Colour-rank tables: a fixed number of discrete colour steps with explicit
// level values, built from a colour scheme or read from an "LRANK_RGB" file,
// with a legend bar; and the triangle record that fills and contours one mesh
// triangle with such a table.
#include <string>

#include "platform/DC.h"

using platform::COLORREF;

class QZ_ColorRank {
public:
  enum { kTableSize = 256, kMinRanks = 8, kMaxRanks = 254 };

  QZ_ColorRank(int scheme = 3, int n = 20, float min = 0.0f, float max = 1.0f,
               float blank = -9.9e29f);
  ~QZ_ColorRank() = default;

  // Clamps scheme into -1..3 and n into 8..254, builds levels and colours.
  void Set(int scheme, int n, float min, float max, float blank);
  void SetLevels(float min, float max, float blank);
  void SetScheme(int scheme);
  // The view's palette command: 5 reverses; the current scheme changes
  // nothing (0); any other value becomes the scheme (1).
  int SelectScheme(int choice);
  void Reverse();
  void SetTitle(const std::string& t) { title = t; }
  int GetScheme() const { return scheme; }
  int GetRankCount() const { return n; }
  float GetLevel(int i) const;
  COLORREF RankColor(int i) const;
  COLORREF ValueColor(float v) const;
  // 1 when a table was read; 0 (and a message for a file that is not a
  // usable table) otherwise, leaving the table as it was.
  int ReadFile(const char* path);
  void DrawBar(platform::DC& dc, int x, int y, int height, int separators, int width) const;
  // The value the bar writes for level s.
  double LevelLabelValue(int s) const;

  float min = 0, max = 1;
  float blank = -9.9e29f;
  float levels[kTableSize] = {};
  int red[kTableSize] = {}, green[kTableSize] = {}, blue[kTableSize] = {};
  int scheme = 3;
  int n = 20;
  int contourStep = 1;
  std::string title;
};

struct ColourTriangle {
  platform::POINT p[3];
  float v[3] = {0, 0, 0};

  void DrawOutline(platform::DC& dc, COLORREF colour) const;
  int IsDegenerate() const;
  void Fill(platform::DC& dc, const QZ_ColorRank* ranks, int black) const;
  void DrawContours(platform::DC& dc, const QZ_ColorRank* ranks, int skip) const;
  // The names the mesh drawings use.
  void Draw(platform::DC& dc, const QZ_ColorRank* ranks) const { Fill(dc, ranks, 0); }
  void DrawLines(platform::DC& dc, const QZ_ColorRank* ranks) const { DrawContours(dc, ranks, 0); }
};
