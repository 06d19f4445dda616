#pragma once
// A fault model's plane (QZ_GeoProfile) as the section plane under which a
// gridded mesh layer draws its vertical section panel: length along strike,
// width down dip, and the map point (x, y, z) at a distance along strike and
// down dip from the start of the top edge.
#include "faults/GeoProfile.h"
#include "maplayers/GmapMesh.h"

class QZ_ProfileSectionPlane : public QZ_MeshSectionPlane {
public:
  // The profile is not owned and must outlive the adapter; its geometry is
  // read at every call, so later edits of the profile are followed.
  explicit QZ_ProfileSectionPlane(const QZ_GeoProfile& profile) : profile_(profile) {}
  double Length() const override { return profile_.length; }
  double Width() const override { return profile_.width; }
  void PointAt(double along, double down, double out[3]) const override {
    QZ_Vector3D p;
    profile_.FromPlane(along, down, p);
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
  }

private:
  const QZ_GeoProfile& profile_;
};
