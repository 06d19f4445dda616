#pragma once
// The river-system layer: rivers (polylines of geographic points with their
// elevations) read from river files or project lists of them, drawn with the
// "D-axis" of each river (the reference line normal to a fault along which a
// river's offset across the fault is measured), and the home of the river
// analyses run from its option rows: the D-axis from a river-fault
// crossing, the fractal length of a river and its elevation profile.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

class QZ_GmapStr;

class QZ_River {
public:
  // Reads one river file, widening the box (west, east, south, north);
  // false when it cannot be opened, has no "X_COORD" line or no point.
  bool ReadFile(const std::string& path, float box[4], std::string* why = nullptr);

  std::vector<QZ_XYZ> points;  // longitude, latitude, elevation (m); upper end first
  QZ_XYZ axisOrigin, axisEnd;  // D-axis (longitude, latitude)
  float W = 0, d0 = 0;         // fault-zone width and centre shift along the axis (m)
  float H = 0, V = 0;          // horizontal and vertical displacement (m)
};

class QZ_GmapRiverSys : public QZ_Gmap {
public:
  enum {
    kRowFiltering = 8,
    kRowStream = 10,
    kRowFault = 11,
    kRowAxisOrigin = 12,
    kRowAxisEnd = 13,
    kRowAutoDetect = 14,
    kRowZone = 15,
    kRowDisplacement = 16,
    kRowSpline = 17,
    kRowAr = 18,
    kRowKnots = 19,
    kRowRData = 20,
    kRowSmooth = 21,
    kRowBic = 22,
    kRowStatistics = 24,
    kRowCount = 25
  };

  explicit QZ_GmapRiverSys(const std::string& path);
  ~QZ_GmapRiverSys() override;

  // A river file, or a project (a name ending in "xml" or "fqf") whose lines
  // with type="RIVER" name river files beside it: the number of rivers
  // read (0 with the reason in LastError when none).
  int ReadFile(int mode = 0) override;
  // The number of rivers, 0 when the file could not be read.
  int AddRiverFile(const std::string& path);
  void InitOptions() override;
  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj*, float, float, float, float) override { return 0; }
  QZ_GeoObj* FindObjectsNear(int x, int y, int select = 0) override;

  // A fault trace layer the "Fault" row offers (not owned).
  void AddFault(const std::string& name, QZ_GmapStr* fault);
  QZ_River* GetCurrentRiver();
  const std::string& GetCurrentRiverName() const { return currentName_; }
  QZ_GmapStr* GetCurrentFault();
  void ApplyOptionsToRiver();
  // Rows 12, 13, 15 and 16 from a river.
  void RowsFromRiver(const QZ_River& r);

  // ---- analyses (commands of the option rows)
  // The D-axis from the first crossing of the river with the fault: 3, or
  // 0 without a crossing, a river or a fault.
  int DetectDAxis();
  // Index of the first point at or past the D-axis origin, its elevation.
  int FindAxisCrossing(QZ_GeoProj* proj, float* zc);
  // Counts of rulers along the river and their power law: 1, or 0.
  int FractalLength(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  // Length, elevation and slopes along the river with a smoothing spline.
  int ElevationProfile(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  // R(D) smoothed by running means, over the whole profile and on each side
  // of the zone centre.
  int SmoothMovingWindow(QZ_GeoProj* proj, QZ_MultiVarObj* table, int mode);
  // One spline over R(D) and two beside the fault zone; the displacement
  // across the zone goes to the river and the "Displacement" row.
  int SplineDisplacement(QZ_GeoProj* proj, QZ_MultiVarObj* table, int mode);
  // BIC scans: of the number of spline pieces, of the zone centre, of its
  // width, and of both (a table of widths by centres).
  int BicBySplineSize(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int BicByZoneCentre(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int BicByZoneWidth(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int BicByWidthAndCentre(QZ_GeoProj* proj, QZ_MultiVarObj* table);

  const std::map<std::string, std::unique_ptr<QZ_River>>& Rivers() const { return rivers_; }
  int splineDimension = 5, splineOrder = 4, knotOptimisation = 0;

private:
  std::map<std::string, std::unique_ptr<QZ_River>> rivers_;
  std::map<std::string, QZ_GmapStr*> faults_;
  std::string currentName_;
};
