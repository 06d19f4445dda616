#pragma once
// CFractMap: the pattern layer of the fractal world. Over the whole map
// region it draws a tree grown by an iterated function system (the chaos
// game) and/or an island outline of recursive bumps, chosen by its first
// option row. It has no data file: the pattern is computed at every
// repaint, so it follows the window size and zoom.
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "maplayers/Gmap.h"
#include "platform/Portable.h"

class QZ_Dem;

// The maps of the tree: map k takes (x, y) to (a x + b y + e, c x + d y + f)
// and plots in colour (0x00BBGGRR); the drawing range is xmin..xmax.
struct QZ_FractMaps {
  static constexpr int kMaxMaps = 8;
  int n = 0;
  double a[kMaxMaps] = {}, b[kMaxMaps] = {}, c[kMaxMaps] = {}, d[kMaxMaps] = {};
  double e[kMaxMaps] = {}, f[kMaxMaps] = {};
  unsigned colour[kMaxMaps] = {};
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

class CFractMap : public QZ_Gmap {
public:
  enum { kRowPattern = 0, kRowNumber = 1, kRowSize = 2, kRowCount = 3 };

  CFractMap();
  ~CFractMap() override;

  // The pattern of row 0 (1 tree, 2 island, 3 both, 0 none) over the
  // projection's region. 1, or 0 without a projection.
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  // Name, tags, option rows and texts; the document calls it once. 1.
  virtual int SetupLayer();

  // The tree over the region whose south-western corner is at (a, b),
  // w wide and h high; the number of points plotted.
  int DrawTree(platform::DC& dc, int a, int b, int w, int h);
  // The island: a square outline of bumps inside the same region.
  void DrawIsland(platform::DC& dc, int a, int b, int w, int h);

  // The maps the tree uses: the parameter file's when it names a readable
  // valid file, else the built-in tree (a log line says why).
  QZ_FractMaps TreeMaps() const;
  static QZ_FractMaps BuiltInMaps();
  // A parameter text: "RANGE=" xmin ymin xmax ymax, "N=" n, then n values
  // each of a, b, c, d, e, f and n lines of red green blue. False (out
  // untouched, *why set) unless it gives 1 to 8 maps, not all of zero
  // determinant, finite numbers and xmax different from xmin.
  static bool ParseParameters(const std::string& text, QZ_FractMaps* out, std::string* why);
  // The same for a file (at most kMaxParameterBytes long).
  static bool ReadParameterFile(const std::string& path, QZ_FractMaps* out, std::string* why);
  static constexpr long kMaxParameterBytes = 65536;
  // The chaos game's lookup table of 25 n slots, each the index of a map,
  // weighted by the maps' determinants (at least one slot each).
  static std::vector<int> LookupTable(const QZ_FractMaps& maps);
  // Iterations of the chaos game for a size factor (kept within 0..10).
  static long TreeIterations(double size);

  std::string parameterLabel;  // "Parameter file"
  std::string parameterFile;   // empty: the built-in tree
  // The tree's random numbers (0..32767); the sequence runs on from
  // repaint to repaint.
  platform::Rand15 random;
};

// One edge of the island from a to b (device units): the middle third
// pushed out as a bump whose tip lies off the middle by the third turned
// (turn 1: (x, y) -> (-y, x), 0: (x, y) -> (y, -x)) times 0.858, recursively
// until the third is shorter than 5 device pixels. Draws with the current
// pen.
void KochBumpEdge(platform::DC& dc, const QZ_Vector2D& a, const QZ_Vector2D& b, int turn);
// The bumps KochBumpEdge draws, five points each (start, P1, tip, P3, end),
// for thirds shorter than minThird (at most 7 levels deep).
void KochBumpPoints(const QZ_Vector2D& a, const QZ_Vector2D& b, int turn, double minThird,
                    std::vector<QZ_Vector2D>& out);

// The fractal terrain of a terrain layer without a file: a 512 x 512
// synthetic tile over the box; null (a log line says why) when none can be
// made.
std::unique_ptr<QZ_Dem> QZ_MakeFractalTerrainTile(float west, float east, float south, float north);
