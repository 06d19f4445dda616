#pragma once
// The water of a reservoir as a load on the surface of the earth: a
// rectangle on the map divided into cells, each with a bottom rising from
// `bottom` to `top` across it, filled to a level that follows the recorded
// level history. Gives water depth, volume and weight of the cells at a time,
// the change of load between two times, the area-capacity curve, and the
// displacement and strain the cell loads cause through an elastic earth
// model (each wet cell a vertical point force at its centre). Read from and
// written to its own XML file. Map metres, elevations in metres (up), Julian
// days.
#include <array>
#include <string>
#include <vector>

#include "faults/GeoProfile.h"

class QZ_Earth;
class QZ_MultiVarObj;
class QZ_Pal1C;
class QZ_Vector3D;
namespace platform {
class DC;
class File;
}  // namespace platform

// The cells of a load as OpenGL quadrilaterals: four corners (x, y, z) per
// cell and one colour (r, g, b) per corner, ready for vertex and colour
// arrays drawn as GL_QUADS.
struct QZ_SurfLoadQuads {
  std::vector<float> vertices;
  std::vector<float> colours;
  int Count() const { return static_cast<int>(vertices.size() / 12); }
};

struct QZ_SurfLoadCell {
  double longitude = 0, latitude = 0;    // centre, degrees
  double halfLength = 0, halfWidth = 0;  // east-west, north-south (m)
  float bottom = 0;                      // lowest bottom elevation zbase (m)
  float top = 0;                         // highest bottom elevation zmax (m)
  float depth = 0;                       // water above zbase, or its change (m)
  float load = 0;                        // weight of the water, or its change (N)
  // 1 active and wet, -1 dry (or unchanged), -2 excluded. Negative cells are
  // skipped by the sums and fields; -2 cells also by the time updates.
  int state = 1;
  double x = 0, y = 0;  // map centre, placed with the load's projection
};

// What building cells needs of a terrain model: the lowest and highest
// elevation (m) inside a map rectangle; false where the model has no data.
// The terrain layers implement it over their elevation grids.
class QZ_TerrainRange {
public:
  virtual ~QZ_TerrainRange() = default;
  virtual bool ElevationRangeInRect(double x0, double y0, double x1, double y1, float& zmin,
                                    float& zmax) const = 0;
};

struct QZ_SurfLoadLevel {
  double time = 0;   // Julian day
  float level = 0;   // m
  float volume = 0;  // documented volume, m^3
};

struct QZ_SurfLoadKeyLevel {
  float level = 0, volume = 0, computed = 0;  // m, documented m^3, computed m^3
};

class QZ_SurfLoad : public QZ_GeoProfile {
public:
  static constexpr int kMaxKeyLevels = 8;
  static constexpr double kWaterWeight = 9800.0;  // N per m^3

  QZ_SurfLoad();

  // Reads the surface-load XML from the line after the current one of an open
  // file, up to a line holding "</surface" or "<water_>" or the end of the
  // input; cells are placed with the projection (may be null: the map
  // positions then stay 0 until SetProjection). False, with the reason in
  // `error`, when the text holds no geometry or malformed counts.
  virtual bool ReadXml(platform::File* file, const QZ_LonLatMapper* projection,
                       std::string* error = nullptr);
  // Opens the path and reads it whole; false when it cannot be opened.
  bool ReadXmlFile(const std::string& path, const QZ_LonLatMapper* projection,
                   std::string* error = nullptr);
  // The documented area-capacity table: two header lines, then rows of
  // "level capacity area" up to the end or a line starting '['. Unchanged
  // when the file cannot be opened; returns the row count.
  virtual int ReadTable(const std::string& path);
  // Writes the XML atomically: every cell that is not excluded (wet and dry
  // alike) with its own bottom and top, and the load's own level history.
  // 0 when the file cannot be written, else 1.
  virtual int WriteXml(const std::string& path) const;
  virtual int SetGeometry(double lon, double lat, float sx, float sy,
                          const QZ_LonLatMapper* projection);
  virtual int SetRectangle(double lon1, double lat1, double lon2, double lat2, float width,
                           const QZ_LonLatMapper* projection);
  // Field of the wet cells added to the outputs: displacement (3) and strain
  // xx, yy, zz, yz, xz, xy at one point; point tables and grids in the
  // column order of the fault field (QZ_FieldColumn).
  virtual void FieldAtPoint(float x, float y, float z, QZ_Vector3D& displacement, double* strain,
                            QZ_Earth* earth);
  virtual void FieldAtPoints(double** table, int n, QZ_Earth* earth);
  virtual void FieldOnGrid(float*** table, int rows, int cols, QZ_Earth* earth);

  // Cells of the nx by ny grid from a terrain model: bottom 20 m below the
  // lowest ground of the cell, top 20 m below its highest; cells outside the
  // polygon (map points, when given), without terrain data or above the full
  // level are dropped. Returns the number of cells.
  virtual int BuildCellsFromDem(const QZ_TerrainRange& terrain, const QZ_LonLatMapper* projection,
                                const std::vector<QZ_Vector2D>* polygon);
  // Places the cells' map centres with a projection (not owned).
  void SetProjection(const QZ_LonLatMapper* projection);
  const QZ_LonLatMapper* Projection() const { return projection_; }

  double AreaVolumeAtLevel(double level, double* area) const;
  double CorrectionFactorAt(double level) const;
  double LevelAtTime(double julianDay) const;
  void ComputeCellLoads();
  // Returns the corrected water volume in 10^6 m^3.
  double UpdateLoadsAtTime(double julianDay);
  // The water of a static computation, whatever an earlier time step left:
  // every cell that is not excluded filled to the full level (baseMax), as
  // the load was read or built.
  void FillToFullLevel();
  // The water of a computation at `time`: UpdateLoadsAtTime for a Julian
  // day above 1, FillToFullLevel for a static computation (1 or less).
  void PrepareAt(double time);
  // Returns the change of corrected volume in 10^6 m^3.
  double LoadChange(double t1, double t2);
  int FindCell(double x, double y, double z, float& bottom, float& depth) const;
  // Map view: every cell with state >= 0 a rectangle from
  // (x0 + (cx - half-length) s, y0 + (cy - half-width) s) to
  // (x0 + (cx + half-length) s, y0 + (cy + half-width) s), outlined in
  // 0xAAAAFF and filled with the palette's colour of its water depth (the
  // palette's own range). Nothing without a projection (cells unplaced).
  // Returns the cells drawn.
  virtual int DrawCells(platform::DC& dc, int x0, int y0, float scale,
                        const QZ_Pal1C& palette) const;
  // 3-D view: every cell with state >= 0 and |depth| >= 1e-5 one
  // quadrilateral at height (bottom + depth) s v, horizontal corners as on
  // the map times s, coloured by the depth. DrawCellsGL sends them to the
  // current OpenGL context; CellQuadsGL only builds them (the quad count).
  int CellQuadsGL(const QZ_Pal1C& palette, float scale, float verticalFactor,
                  QZ_SurfLoadQuads& out) const;
  virtual int DrawCellsGL(const QZ_Pal1C& palette, float scale, float verticalFactor = 1) const;
  int IsVisible() const { return visible; }
  int IsSwitchedOn() const { return active; }
  int FillAreaCapacityTable(QZ_MultiVarObj& table) const;
  int FillLevelHistoryTable(QZ_MultiVarObj& table) const;
  void BuildSample(double lon, double lat, float sx, float sy, const QZ_LonLatMapper* projection);

  std::vector<QZ_SurfLoadCell> cells;
  std::vector<QZ_SurfLoadLevel> history;
  int nx = 0, ny = 0;
  float waterHeight = 0;
  int computed = 0;
  int active = 1;                                  // a source of the engine's computations
  int visible = 1;                                 // drawn by the map and 3-D views
  std::vector<std::array<float, 3>> areaCapacity;  // level, capacity, area
  int keyLevelCount = 0;
  double centreLon = 0, centreLat = 0;
  float sizeX = 0, sizeY = 0;  // m
  std::array<QZ_SurfLoadKeyLevel, kMaxKeyLevels> keyLevels{};
  float baseMin = 0, baseMax = 0, baseRange = 0;  // m
  std::string tag = "S.L.";

private:
  void PlaceCell(QZ_SurfLoadCell& c) const;
  static double CellVolume(const QZ_SurfLoadCell& c, double level, double* area);
  // Displacement (3) and strain (xx, yy, zz, yz, xz, xy) of the wet cells.
  void SumField(double x, double y, double z, const QZ_Earth& earth, double* u, double* e) const;
  const QZ_LonLatMapper* projection_ = nullptr;
};
