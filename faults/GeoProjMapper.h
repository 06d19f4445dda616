#pragma once
// The map projection of the map layers seen through the small interface the
// fault planes take: geographic degrees to map metres and back.
#include "faults/GeoProfile.h"
#include "maplayers/GeoProj.h"

class QZ_GeoProjMapper : public QZ_LonLatMapper {
public:
  explicit QZ_GeoProjMapper(const QZ_GeoProj* projection = nullptr) : proj_(projection) {}
  void Set(const QZ_GeoProj* projection) { proj_ = projection; }
  const QZ_GeoProj* Get() const { return proj_; }
  void ToMapXY(double lon, double lat, double& x, double& y) const override {
    double out[2] = {0, 0};
    if (proj_) proj_->ToMapXY(lon, lat, out);
    x = out[0];
    y = out[1];
  }
  void ToLonLat(double x, double y, double& lon, double& lat) const override {
    double out[2] = {0, 0};
    if (proj_) proj_->ToLoLa(x, y, out);
    lon = out[0];
    lat = out[1];
  }

private:
  const QZ_GeoProj* proj_;
};
