#pragma once
// An elevation grid (QZ_Dem, longitude/latitude nodes, row 0 southern) seen
// as the terrain that surface loads build their cells from: the lowest and
// highest height inside a map rectangle of the load's projection.
#include "porepressure/SurfaceLoad.h"

class QZ_Dem;

class QZ_DemTerrainRange : public QZ_TerrainRange {
public:
  // Neither is owned; both must outlive this object.
  QZ_DemTerrainRange(QZ_Dem& dem, const QZ_LonLatMapper& projection)
      : dem_(dem), proj_(projection) {}
  // The grid nodes inside the rectangle count; a rectangle holding no node
  // takes the heights interpolated at its centre and corners. False when
  // none of them has data (outside the grid or missing heights).
  bool ElevationRangeInRect(double x0, double y0, double x1, double y1, float& zmin,
                            float& zmax) const override;

private:
  QZ_Dem& dem_;
  const QZ_LonLatMapper& proj_;
};
