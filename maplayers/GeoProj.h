#pragma once
// Map projections: geographic positions (degrees) to map coordinates and back,
// with the geographic region of one map and its projected box. Three kinds
// share the interface: the plain projection (100 000 map units per degree),
// Lambert azimuthal equal-area on a sphere and UTM on WGS 84 or Bessel 1841.
//
// The conversions pass positions through single precision and use the angle
// constants 0.0174532928 and 57.29578 on purpose: every stored map and model
// of the system was computed that way, so positions keep agreeing to the
// metre with what users already have.
#include <string>
#include <vector>

// The polygon's points are declared only: the projection is included by
// most drawing files, and the vector header then rebuilds all of them.
class QZ_Vector2D;

namespace platform {
class DC;
}

struct QZ_LonLat {
  double lon = 0, lat = 0;
};

class QZ_GeoProj {
public:
  static constexpr double kDeg2Rad = 0.0174532928;
  static constexpr double kRad2Deg = 57.29578;

  // Indices of the region record.
  enum {
    kEast = 0,
    kWest,
    kNorth,
    kSouth,
    kWidth,
    kHeight,
    kXmin,
    kXmax,
    kYmin,
    kYmax,
    kZmin,
    kZmax
  };

  QZ_GeoProj(double lon, double lat, const std::string& datum = "WGS 84");
  QZ_GeoProj(const QZ_GeoProj&);
  QZ_GeoProj& operator=(const QZ_GeoProj&);
  virtual ~QZ_GeoProj();

  // Re-centres on `centre` (null: recomputes from the current centre).
  virtual void Init(const QZ_LonLat* centre = nullptr);
  virtual QZ_GeoProj* Clone() const;
  // Absolute projected coordinates.
  virtual void ForwardF(float lon, float lat, double out[2]) const;
  virtual void Forward(double lon, double lat, double out[2]) const;
  virtual void InverseF(float x, float y, double out[2]) const;
  virtual void Inverse(double x, double y, double out[2]) const;

  // The caller owns the result. Keys: "proj=", "sys=", "zone=", "pC_lo=", "pC_la=".
  static QZ_GeoProj* CreateFromText(const char* text);
  static QZ_GeoProj* CreateFromText(const std::string& text) {
    return CreateFromText(text.c_str());
  }

  void SetCentre(double lon, double lat);
  QZ_LonLat GetCentre() const { return {mapLon_, mapLat_}; }
  void SetRegion(double west, double east, double south, double north, double zmin, double zmax);
  void SetMapBox(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
  void MapExtent(double west, double east, double south, double north, double* width,
                 double* height, double* x0, double* y0) const;

  // Relative to the map origin; 1 when inside the projected box.
  int ToMapXY(double lon, double lat, double out[2]) const;
  int ToMapXYF(float lon, float lat, double out[2]) const;
  // Relative to the map corner (upper left of the region).
  void ToMapXYOffset(double lon, double lat, double out[2]) const;
  void ToMapXYOffsetF(float lon, float lat, double out[2]) const;
  void ToLoLa(double x, double y, double out[2]) const;
  void ToLoLaF(float x, float y, double out[2]) const;
  void ToLoLaOffsetF(float x, float y, double out[2]) const;
  int InRegion(double lon, double lat) const;
  int InRegionF(float lon, float lat) const;

  float* GetRegionF() { return region_; }
  const float* GetRegionF() const { return region_; }
  std::vector<QZ_Vector2D>& GetPolygon() { return polygon_; }
  const std::vector<QZ_Vector2D>& GetPolygon() const { return polygon_; }
  // Projected width and height of the region (map units, km for metre maps).
  void GetExtentKm(double out[2]) const;

  // Four boxes of 1000 logical units, labelled at 0, 2000 and 4000 units;
  // `scale` is logical units per metre.
  // Four segments of `segment` drawing units (1000 unless a small map
  // needs a shorter bar), labelled at 0, 2 and 4.
  void DrawScaleBar(platform::DC& dc, int x, int y, double scale, int segment = 1000) const;

  int Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  const std::string& Datum() const { return datum_; }
  double CornerX() const { return cornerX_; }
  double CornerY() const { return cornerY_; }
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  double CentreLon() const { return pcLon_; }
  double CentreLat() const { return pcLat_; }

  // Drawing switches read by the layers.
  int thinLines = 0;       // fine lines: width 0 pens and halved symbols
  float zScale = 1.0f;     // vertical exaggeration of 3-D drawings
  float factor2 = 1.0f;    // second factor, kept for layers that use it
  int compactSymbols = 0;  // point layers draw small fixed symbols when set
  float GroundHeight = 0;  // metres up: the highest top edge of a fault patch

protected:
  double west_ = 0, north_ = 0, east_ = 0, south_ = 0;
  double pcLon_ = 0, pcLat_ = 0;    // projection centre
  double mapLon_ = 0, mapLat_ = 0;  // map centre
  double cornerX_ = 0, cornerY_ = 0;
  double pcX_ = 0, pcY_ = 0;  // projected projection centre
  double originX_ = 0, originY_ = 0;
  int kind_ = 0;
  float region_[12] = {};
  std::vector<QZ_Vector2D> polygon_;
  std::string name_ = "Cylinder";
  std::string datum_ = "WGS 84";
};

class QZ_GeoProj_LambertAEA : public QZ_GeoProj {
public:
  static constexpr double kR2 = 40544355828025.0;   // R^2, R = 6 367 445 m
  static constexpr double k2R2 = 81088711656050.0;  // 2 R^2

  QZ_GeoProj_LambertAEA(double lon, double lat, const std::string& datum = "WGS 84");
  void Init(const QZ_LonLat* centre = nullptr) override;
  QZ_GeoProj* Clone() const override;
  void ForwardF(float lon, float lat, double out[2]) const override;
  void InverseF(float x, float y, double out[2]) const override;
  void Inverse(double x, double y, double out[2]) const override;

private:
  double sinLat0_ = 0, cosLat0_ = 1;
};

class QZ_GeoProj_UTM : public QZ_GeoProj {
public:
  // zone -2: the 6-degree zone holding lon; -1: lon is the central meridian;
  // otherwise 6 zone - 183.
  QZ_GeoProj_UTM(double lon, double lat, int zone, const std::string& datum = "WGS 84");
  void Init(const QZ_LonLat* centre = nullptr) override;
  QZ_GeoProj* Clone() const override;
  void ForwardF(float lon, float lat, double out[2]) const override;
  void Forward(double lon, double lat, double out[2]) const override;
  void InverseF(float x, float y, double out[2]) const override;
  void Inverse(double x, double y, double out[2]) const override;

  int Zone() const { return zone_; }
  double SemiMajor() const { return a_; }
  double Flattening() const { return f_; }
  // Iterations of the last inverse (tests); bounded by kMaxInverseSteps.
  static constexpr int kMaxInverseSteps = 50;

private:
  static double CentralMeridian(double lon, int zone);
  void SetEllipsoid();
  // Easting and northing (before the scale factor) of phi, l in radians.
  void Series(double phi, double l, double* easting, double* northing) const;
  double ArcN(double phi) const;

  int zone_ = 0;
  double a_ = 0, f_ = 0, k0_ = 0.9996;
  double e2_ = 0, ep2_ = 0, e4_ = 0, e6_ = 0, e8_ = 0;
  double A_ = 0, B_ = 0, C_ = 0, D_ = 0, E_ = 0;
};
