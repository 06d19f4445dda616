#pragma once
// The base map of every map document: it owns the map's projection through
// which layers, views and pick tests convert coordinates, the map's range,
// its zoom levels and the current scale (the drawing factor is 100000 over
// the scale denominator, in pixels per map unit).
#include <memory>
#include <string>

namespace platform {
class DC;
}
class QZ_GeoProj;

// One row of the zoom-level table: the degrees the view covers, the
// graticule interval, the pan step and the scale denominator of the level.
struct QZ_ZoomLevel {
  double span, grid, snap, scale;
};

class CBaseMap {
public:
  static constexpr int kLevelCount = 14;
  // The levels 0 (the world at 1:200 000 000) to 13 (1:7 500).
  static const QZ_ZoomLevel& Level(int k);

  explicit CBaseMap(const std::string& path);
  ~CBaseMap();
  CBaseMap(const CBaseMap&) = delete;
  CBaseMap& operator=(const CBaseMap&) = delete;

  // Range of the map; levels up to 14, start level -1 for the default.
  void SetRange(double west, double east, double south, double north, double zmin, double zmax,
                int levels, int ignored, int startLevel);
  // Rebuilds the projection: kind 0 plain longitude-latitude, 1 UTM, 2 Lambert.
  void SetProjection(int kind, double lon, double lat);
  QZ_GeoProj* GetGeoProj() const { return proj_.get(); }

  double West() const { return west_; }
  double East() const { return east_; }
  double South() const { return south_; }
  double North() const { return north_; }
  int Levels() const { return levels_; }
  int StartLevel() const { return startLevel_; }
  int ProjectionKind() const { return kind_; }
  const std::string& GetPath() const { return path_; }

  // The usable zoom levels, set with the range: the first is the finest
  // level whose span still covers the range, the last first + levels - 1
  // (13 levels when none are given), at most 13.
  int FirstLevel() const { return first_; }
  int LastLevel() const { return last_; }
  // The level of the current scale: the usable level nearest to it.
  int CurrentLevel() const { return current_; }
  // Goes to a usable level (its scale): 1 when changed, 0 when out of range
  // or the current one.
  int SetZoomLevel(int level);

  // Scale denominator; the drawing factor is 100000 / scale.
  double GetScale() const { return scale_; }
  void SetScale(double scale);
  float Factor() const { return float(100000.0 / scale_); }
  // The scale that puts the whole range into w x h pixels.
  double FitScale(int w, int h) const;
  // Size of the map in pixels at the current scale.
  void PixelSize(int* w, int* h) const;

  void SetVisible(int v) { shown_ = v; }
  int IsVisible() const { return shown_; }
  std::string overviewPath;

  // Draws the frame of the map and a graticule at (x0, y0), the map's
  // upper-left corner (logical y grows upwards).
  void Draw(platform::DC& dc, int x0, int y0) const;

private:
  std::string path_;
  std::unique_ptr<QZ_GeoProj> proj_;
  double west_ = -180, east_ = 180, south_ = -90, north_ = 90, zmin_ = -100000, zmax_ = 0;
  int levels_ = 0, startLevel_ = -1, kind_ = 0;
  int first_ = 0, last_ = kLevelCount - 1, current_ = 0;
  double scale_ = 1e6;
  int shown_ = 1;
};
