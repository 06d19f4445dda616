#pragma once
// A rectangular plane in the earth: the top edge between two map points, a
// dip, top and bottom elevations and a slab of half-thickness around it. The
// base of sections, fault patches and surface loads. Map x east, y north in
// metres, z elevation (up) in metres, angles in radians.
#include <string>
#include <vector>

#include "core/Vector.h"

class QZ_Pal1C;
namespace platform {
class DC;
}

// What the plane needs of a map projection: geographic degrees to map metres
// and back. The map layers' projection answers through an adapter.
class QZ_LonLatMapper {
public:
  virtual ~QZ_LonLatMapper() = default;
  virtual void ToMapXY(double lon, double lat, double& x, double& y) const = 0;
  virtual void ToLonLat(double x, double y, double& lon, double& lat) const = 0;
};

// Node table of `layers` layers of along x down floats; layer 0 x, 1 y, 2 z,
// further layers hold values. Node (j, i): j along strike, i down the table.
struct QZ_NodeTable {
  int layers = 0, along = 0, down = 0;
  std::vector<float> values;
  void Resize(int l, int a, int d) {
    layers = l, along = a, down = d;
    values.assign(static_cast<size_t>(l) * a * d, 0.0f);
  }
  float& At(int layer, int j, int i) {
    return values[(static_cast<size_t>(layer) * along + j) * down + i];
  }
  float At(int layer, int j, int i) const {
    return values[(static_cast<size_t>(layer) * along + j) * down + i];
  }
  bool Empty() const { return values.empty(); }
};

class QZ_GeoProfile {
public:
  QZ_GeoProfile() = default;
  QZ_GeoProfile(const QZ_GeoProfile&) = default;
  QZ_GeoProfile& operator=(const QZ_GeoProfile&) = default;
  virtual ~QZ_GeoProfile() = default;

  virtual int Set(double lon1, double lat1, double lon2, double lat2, float halfThickness,
                  float bottomZ, float topZ, float dip, const QZ_LonLatMapper* projection);
  // Writes x, y, z into layers 0..2; returns the down-dip width.
  virtual float FillGrid(QZ_NodeTable& grid, int nAlong, int nDown);
  virtual float MakeGrid(int nAlong, int nDown, int nValues);
  // Projects the geographic ends when a projection is given, then derives
  // length, directions and strike from xy1 and xy2.
  virtual void UpdateGeometry(const QZ_LonLatMapper* projection);
  // 0 when the point lies on the rectangle within the slab, -1 otherwise;
  // (s, t) and n are written in either case.
  virtual int ToPlane(const QZ_Vector3D& p, double* st, float& n) const;
  virtual void FromPlane(double s, double t, QZ_Vector3D& p) const;
  virtual void ToPlaneXYZ(double x, double y, double z, float& s, float& t, float& n) const;
  virtual void ToPlanePoint(const QZ_Vector3D& p, float& s, float& t, float& n) const;
  virtual QZ_Vector2D LowerCorner1LonLat(const QZ_LonLatMapper& projection) const;
  virtual QZ_Vector2D LowerCorner2LonLat(const QZ_LonLatMapper& projection) const;
  // The trace on the map: device point (x0 + scale x, y0 + scale y), y up;
  // flag 2 adds the slab ticks across both ends.
  virtual void DrawTrace(platform::DC& dc, int x0, int y0, double scale, int flags) const;
  // Section view of one value layer values[along][down] (null: the outline
  // and axes only); the top edge at y0, `scale` units per metre along strike
  // and scale x verticalFactor vertically (QZ_DrawSectionGrid).
  virtual void DrawSection(platform::DC& dc, int x0, int y0, double scale, double verticalFactor,
                           float* const* values, int nAlong, int nDown, const QZ_Pal1C& palette,
                           int smoothing, int flags) const;
  // OpenGL: value layer `layer` of a node table as coloured quad strips, and
  // the red outline of the plane (z times scale times verticalFactor).
  virtual int DrawGLValues(double scale, double verticalFactor, const QZ_NodeTable& table,
                           int layer, const QZ_Pal1C& palette) const;
  virtual int DrawGLOutline(double scale, double verticalFactor) const;

  double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
  QZ_Vector2D xy1, xy2;
  float halfThickness = 5.0f;
  float topZ = 0;
  float bottomZ = 0;
  float length = 0;
  float width = 0;
  float dip = 0;
  float strike = 0;
  QZ_Vector3D strikeDir, dipDir, normalDir;
  std::string name;
  char label = 'A';
  QZ_NodeTable grid;  // 3 + gridValues layers when made
  int gridAlong = 0, gridDown = 0, gridValues = 0;

protected:
  // The plane's own frame from xy1, xy2 and dip (steps shared with patches).
  void DeriveDirections();
};
