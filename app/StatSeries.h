#pragma once
// The events of a point-set layer as a series for the earthquake statistics.
#include <memory>
#include <vector>

class QZ_GmapPs;
class QZ_Gmap;
class QZ_GeoProj;
class QZ_PSdata;
struct QZ_PsPoint;

// The layer is projected with `proj` (null: as it stands), and its events go
// into a new series in metres and days about the origin (ox, oy), inside the
// map-unit `polygon` when one is given, with tidal phases when `tidal` is set.
std::shared_ptr<QZ_PSdata> QZ_SeriesOfPointLayer(QZ_GmapPs& layer, QZ_GeoProj* proj, double ox,
                                                 double oy, const std::vector<QZ_PsPoint>* polygon,
                                                 int tidal);

// A geographic point (degrees) in the map units the layer's events are held
// in: catalogue layers keep them about the map's origin, other point-set
// layers about its north-west corner.
void QZ_PointLayerToMap(const QZ_Gmap& layer, QZ_GeoProj& proj, double lon, double lat,
                        double xy[2]);
