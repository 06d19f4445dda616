#pragma once
// Result tables drawn on a device context: Y curves against an X column,
// X curves against one vertical Y column (profiles), a colour-map image of a
// grid table, and polar and rose plots. Logical units of 0.01 mm with y up;
// (x, y) is the upper-left corner of the plot rectangle.
class QZ_MultiVarObj;
namespace platform {
class DC;
}

class QZ_TablePlot {
public:
  enum Kind { kNothing = 0, kColourMap = 1, kCurves = 2, kProfiles = 3 };

  // Chooses by the table's columns and draws; flag also draws the lower
  // X axis.
  static void Draw(QZ_MultiVarObj& table, platform::DC& dc, int x, int y, int width, int height,
                   int flag);
  // Circular plots with centre (x + 5000, y - 5000) and radius 5000.
  static void DrawPolar(QZ_MultiVarObj& table, platform::DC& dc, int x, int y);
  static void DrawRose(QZ_MultiVarObj& table, platform::DC& dc, int x, int y);
  // The drawing Draw chooses for a table.
  static Kind Choose(QZ_MultiVarObj& table);

  static void DrawCurves(QZ_MultiVarObj& table, platform::DC& dc, int x, int y, int width,
                         int height, int flag);
  static void DrawProfiles(QZ_MultiVarObj& table, platform::DC& dc, int x, int y, int width,
                           int height, int flag);
  static void DrawColourMap(QZ_MultiVarObj& table, platform::DC& dc, int x, int y, int width,
                            int height, int flag);
};
