#pragma once
// The base map of every map document: it owns the map's projections through
// which layers, views and pick tests convert coordinates, the map's range,
// its fourteen zoom levels and the current scale (the drawing factor is
// 100000 over the scale denominator, in drawing units per map unit). A base
// map is empty over a box (SetRange) or read from a "GEO_MAP" text file with
// its line classes (property file) and its binary coastline and boundary
// files per zoom level (ReadGeoMap). It is a map layer, so that the layer
// tree and the options pane show it; its one option row is the line-width
// factor of its pens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

namespace platform {
class DC;
struct Pen;
}  // namespace platform
class QZ_GeoProj;

// One row of the zoom-level table: the degrees the view covers, the
// graticule interval, the pan step and the scale denominator of the level.
struct QZ_ZoomLevel {
  double span, grid, snap, scale;
};

// One line class of the data files (a record of the property file).
struct QZ_BaseMapClass {
  std::string name;
  std::int16_t style = 0;
  std::int16_t width10 = 10;  // pen width times 10
  std::uint32_t colour = 0;   // RGB as the device context takes it
};

// One polyline of a data file as read: its class and its points (degrees).
struct QZ_BaseMapLine {
  int cls = 0;
  std::vector<double> lon, lat;
};

class CBaseMap : public QZ_Gmap {
public:
  static constexpr int kLevelCount = 14;
  static constexpr int kFileLevels = 12;               // levels that may name data files
  static constexpr int kFilesPerLevel = 9;             // data files of one level
  static constexpr int kMaxTableEntries = 400;         // blocks, and sub-blocks of a block
  static constexpr std::size_t kDataBytes = 4u << 20;  // the part of a data file used
  static constexpr int kKindCode = 1026;
  // The default table: levels 0 (the world at 1:200 000 000) to 13 (1:7 500).
  static const QZ_ZoomLevel& Level(int k);

  explicit CBaseMap(const std::string& path);
  ~CBaseMap() override;

  // ---- range and reading ----
  // Range of the map; levels up to 14, start level -1 for the default.
  void SetRange(double west, double east, double south, double north, double zmin, double zmax,
                int levels, int ignored, int startLevel);
  // Reads the "GEO_MAP" file of the path: 1, or 0 with the base map
  // unchanged and the reason in LastError() (a missing file or one of
  // another kind keeps the defaults; a file that breaks the tables' limits
  // changes nothing either).
  int ReadGeoMap();
  // Reads the property file (line classes): 1, or 0 (records kept as they
  // were, the reason in LastError()).
  int ReadProperties();
  int SpareFlag() override { return ReadProperties(); }
  // Rebuilds the view projection: kind 0 plain longitude-latitude, 1 UTM,
  // 2 Lambert, at the centre; its region is the view record.
  void SetProjection(int kind, double lon, double lat);
  // The view projection (the layers draw through it) and the projection of
  // the whole map (plain, its region the map record).
  QZ_GeoProj* GetGeoProj() const { return proj_.get(); }
  QZ_GeoProj* GetMapProj() const { return mapProj_.get(); }

  const std::string& GetMapTitle() const { return title_; }
  double West() const { return west_; }
  double East() const { return east_; }
  double South() const { return south_; }
  double North() const { return north_; }
  // The depth range of the map's sections and 3-D views.
  double DepthMin() const { return zmin_; }
  double DepthMax() const { return zmax_; }
  int Levels() const { return levels_; }
  int StartLevel() const { return startLevel_; }
  int ProjectionKind() const { return kind_; }
  std::string overviewPath;

  // ---- zoom levels ----
  // This map's row of level k (a "GEO_MAP" file replaces the rows of its
  // levels); the level's longitude and latitude grid intervals.
  QZ_ZoomLevel Row(int k) const;
  double GridLon(int k) const { return gridLon_[Clamp(k)]; }
  double GridLat(int k) const { return gridLat_[Clamp(k)]; }
  // The usable zoom levels: the first is the finest level whose span still
  // covers the range, the last first + levels - 1 (13 levels when none are
  // given), at most 13; a "GEO_MAP" file names them.
  int FirstLevel() const { return first_; }
  int LastLevel() const { return last_; }
  // The level of the current scale: the usable level nearest to it.
  int CurrentLevel() const { return current_; }
  // Goes to a usable level (its scale): 1 when changed, 0 when out of range
  // or the current one. The view record keeps its middle at the level's
  // span, moved back into the map by whole snap steps where it would reach
  // beyond the map's east or south (a level covering the map shows it all).
  int SetZoomLevel(int level);
  // Grid intervals of the current level.
  double GetGridIntervalLon() const { return gridLon_[current_]; }
  double GetGridIntervalLat() const { return gridLat_[current_]; }
  void SetGridIntervalLon(double v);
  void SetGridIntervalLat(double v);

  // Scale denominator; the drawing factor is 100000 / scale.
  double GetScale() const { return scale_; }
  void SetScale(double scale);
  // The drawing scale only: the current level stays (the map view fits a
  // zoom level's view record into its window).
  void SetScaleKeepingLevel(double scale);
  float Factor() const { return float(100000.0 / scale_); }
  double PrintScale() const { return printScale_; }
  // The scale that puts the whole view record into w x h drawing units.
  double FitScale(int w, int h) const;
  // Size of the view record in drawing units at the current scale.
  void PixelSize(int* w, int* h) const;

  // ---- the view record ----
  // The geographic range of the view: west, east, south, north. The map
  // view draws the whole view record as one picture and zooms and scrolls
  // over it; the record is the map record until a zoom level narrows it
  // (the zoom-in mode's ZoomAt, a level of the zoom list) or a pan moves it.
  double ViewWest() const { return vw_; }
  double ViewEast() const { return ve_; }
  double ViewSouth() const { return vs_; }
  double ViewNorth() const { return vn_; }
  int RedrawFlag() const { return redraw_; }
  // Snaps the point up to the current level's snap step (centred: the view
  // is centred there) and places the view's north-west corner there, a
  // level's span wide, within the map. 1.
  int SetViewCorner(double lon, double lat, bool centred);
  // The view record becomes (west, east, south, north); with chooseLevel the
  // current level becomes the finest one whose span still covers it. 1.
  int SetViewRect(double west, double east, double south, double north, bool chooseLevel);
  // step levels deeper (at most the last) with the view centred at the
  // point: 1, or 0 at the last level (nothing changed).
  int ZoomAt(double lon, double lat, int step);
  // One snap step east (1), south (2), west (4), north (8) while the map
  // reaches beyond the view; 0: back to the first level at the map's
  // north-west corner. 1 when the view moved.
  int Pan(int flags);
  // The view size in drawing units at the current scale (stored), and the
  // whole map's size at the print scale.
  void UpdateViewSize(int* w = nullptr, int* h = nullptr);
  void GetMapSize(int* w, int* h) const;
  // The overview (BaseMapOverview.cpp). ScaleBy divides the print scale by
  // the factor (a factor that is not positive and finite changes nothing)
  // and gives the new map size; two factors are not inverse unless their
  // product is 1.
  void ScaleBy(double factor, int* w = nullptr, int* h = nullptr);
  // The view record's north-west and south-east corners through the map
  // projection at the print scale: the overview's frame (logical, y up).
  platform::RECT ViewFrameRect() const;
  // Inverts the edges of the view frame on the overview.
  void InvertViewFrame(platform::DC& dc) const;
  // The overview picture (a local file, or a web picture), data file 0 of
  // the first level and the first level's graticule over the whole map at
  // the print scale; the factor used. A web picture is read once, on the
  // worker thread (never while the window waits), and kept; the document's
  // views are told to draw again when it arrives.
  double DrawOverview(platform::DC& dc);
  struct OverviewWeb;  // the web picture read for overviewPath
  const std::shared_ptr<OverviewWeb>& GetOverviewWeb() const { return overviewWeb_; }
  void GetViewExtentKm(double* w, double* h) const;
  // Longitude and latitude of a point in drawing units from the view's
  // north-west corner (y up, so negative below it) at the current scale;
  // proj receives the point's map coordinates (MapMetres) when given.
  void ScreenToLoLa(double x, double y, double lola[2], double proj[2] = nullptr) const;
  // The map coordinates of a position: the map's projection (the view's
  // kind and centre) measured from the middle of the map's range, the same
  // for every zoom level, pan and view record.
  void MapMetres(double lon, double lat, double out[2]) const;
  int IsOutsideView(double lon, double lat) const;

  // ---- drawing ----
  // The current level's data files clipped to the view record at (x0, y0),
  // the view's north-west corner (logical y up): the number of files drawn
  // (0 while hidden).
  int DrawBaseData(platform::DC& dc, int x0, int y0);
  // The graticule of the current level's intervals over the view record,
  // with labels, the frame and (unless x0 modulo 1000 is 100) the scale bar.
  void DrawGrid(platform::DC& dc, int x0, int y0);
  // Data file `slot` of `level` clipped to (west, east, south, north) with
  // the factor, every step-th point, through proj (null: the view
  // projection): the number of polylines drawn, -1 when the file cannot be
  // opened or is refused (the reason in LastError(), logged once a file).
  int DrawDataFile(platform::DC& dc, int x0, int y0, int level, int slot, const double clip[4],
                   double factor, int step, QZ_GeoProj* proj);
  // The pen of a line class: its style, its width (x 10) times the
  // line-width factor, its colour; a class without record gets a thin black
  // solid pen.
  platform::Pen MakePen(int cls) const;
  // "..." + the last 12 characters of each drawn data file of the current
  // level, each followed by "; "; empty while hidden.
  std::string GetDataFilesText() const;

  // ---- data files ----
  int FileCount(int level) const;
  // The path of data file `slot` of `level` (empty when none).
  std::string FileName(int level, int slot) const;
  int SlotShown(int slot) const { return slot >= 0 && slot < kLevelCount ? slots_[slot] : 0; }
  void SetSlotShown(int slot, int on) {
    if (slot >= 0 && slot < kLevelCount) slots_[slot] = on ? 1 : 0;
  }
  // The named parts of the base map: the current level's data files.
  int PartCount() const { return FileCount(current_); }
  std::string PartName(int p) const { return FileName(current_, p); }
  // Reads the polylines of a data file (clipped to the box when given): the
  // count, -1 when the file cannot be opened or is refused.
  int ReadPolylines(int level, int slot, std::vector<QZ_BaseMapLine>* out,
                    const double* clip = nullptr);
  const std::vector<QZ_BaseMapClass>& Classes() const { return classes_; }
  const std::string& PropertyPath() const { return propertyPath_; }

  // What the base map's picture depends on (the map pictures compare it).
  void AppendDrawState(std::vector<double>& s) const;

private:
  static int Clamp(int k) { return k < 0 ? 0 : k >= kLevelCount ? kLevelCount - 1 : k; }
  void MakeProjections(double lon, double lat);
  void SetViewRecord(double w, double e, double s, double n);
  // The view's north-west corner at the point (within the map), a level's
  // span wide.
  void PlaceViewCorner(double lon, double lat);
  double LineFactor() const;
  // Parses the data file in buffer_; calls back each polyline overlapping
  // the clip box. False (with error_) when the file breaks a rule.
  template <class F>
  bool ParseData(std::size_t size, const double* clip, F&& each);
  bool LoadData(const std::string& path, std::size_t* size);
  void Refused(const std::string& path, const std::string& why);

  std::string title_ = "Empty Map";
  std::string propertyPath_;
  std::vector<QZ_BaseMapClass> classes_;
  std::string folder_;
  std::string names_[kFileLevels * kFilesPerLevel];
  int counts_[kLevelCount] = {};
  int slots_[kLevelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  double span_[kLevelCount], gridLon_[kLevelCount], gridLat_[kLevelCount], snap_[kLevelCount],
      scales_[kLevelCount];
  double printScale_ = 200000000;
  std::unique_ptr<QZ_GeoProj> proj_, mapProj_;
  std::shared_ptr<OverviewWeb> overviewWeb_;
  // The map record: 80 to 150 east and 20 to 50 north until a range is set.
  double west_ = 80, east_ = 150, south_ = 20, north_ = 50, zmin_ = -100000, zmax_ = 0;
  double vw_ = 80, ve_ = 150, vs_ = 20, vn_ = 50;
  int levels_ = 0, startLevel_ = -1, kind_ = 0;
  int first_ = 0, last_ = kLevelCount - 1, current_ = 0;
  int redraw_ = 1;
  int viewSize_[2] = {0, 0};
  double scale_ = 1e6;
  std::vector<unsigned char> buffer_;  // the data file being read (made at the first use)
  std::vector<std::string> refused_;   // files already reported
};
