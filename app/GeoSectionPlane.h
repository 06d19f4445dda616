#pragma once
// A vertical (or dipping) section of the geological model as the section
// plane under which gridded mesh layers make their section surfaces: the
// top edge from the section's left to its right end on the map, down dip
// from its top to its bottom (kilometres in the section, metres here).
#include "maplayers/GmapMesh.h"

class QZ_GeoProj;
struct QZ_GeoSection;

class QZ_GeoSectionPlane : public QZ_MeshSectionPlane {
public:
  QZ_GeoSectionPlane(const QZ_GeoSection& section, const QZ_GeoProj& proj);
  double Length() const override { return length_; }
  double Width() const override { return width_; }
  void PointAt(double along, double down, double out[3]) const override;

private:
  double x0_ = 0, y0_ = 0, top_ = 0;
  double strike_[2] = {0, 1}, dip_[3] = {0, 0, -1};
  double length_ = 0, width_ = 0;
};
