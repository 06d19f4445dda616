#pragma once
// The events of a point-set layer as a series for the earthquake statistics.
#include <functional>
#include <memory>
#include <vector>

class QZ_GmapPs;
class QZ_Gmap;
class QZ_Vector2D;
class QZ_GeoProj;
class QZ_PSdata;
class QZ_Frame;
class QZ_GmapPs_;
class QDialog;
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

// Opens the statistics dialog on a point-set layer's events (projected with
// `proj`, inside the degree polygon when it has more than two vertices),
// attached to the frame that asks (its space-time pane shows the series).
// The statistics module registers it; frames of this program call it
// through QZ_OpenStatisticsDialog, which does nothing while none is set.
using QZ_StatisticsDialogOpener = void (*)(QZ_Gmap& layer, QZ_GeoProj* proj,
                                           const std::vector<QZ_Vector2D>* lonLatPolygon,
                                           QZ_Frame* frame);
void QZ_SetStatisticsDialogOpener(QZ_StatisticsDialogOpener opener);
// 1 when an opener was called, 0 when none is registered.
int QZ_OpenStatisticsDialog(QZ_Gmap& layer, QZ_GeoProj* proj,
                            const std::vector<QZ_Vector2D>* lonLatPolygon,
                            QZ_Frame* frame = nullptr);
// Hands the frame again to every open statistics dialog attached to it, so
// that the dialog and the frame's space-time pane draw anew; the number of
// dialogs. Registered by the statistics module like the opener (0 without).
using QZ_StatisticsDialogRefresher = int (*)(QZ_Frame* frame);
void QZ_SetStatisticsDialogRefresher(QZ_StatisticsDialogRefresher refresher);
int QZ_RefreshStatisticsDialogs(QZ_Frame* frame);

// Opens a new statistics dialog on a target series and its cause series
// (null: none), attached to the frame that asks, whose cross-triggering
// command asks `layers` for the target and cause layers and the projection
// when it runs (false: there are none). The dialog has no parent: the frame
// that asked deletes it. The statistics module registers the opener; frames
// that hold their own dialog (the Coulomb frame) call it through
// QZ_OpenSeriesStatistics, which returns null while none is set.
using QZ_StatisticsLayerSource =
    std::function<bool(QZ_GmapPs_*& target, QZ_GmapPs_*& cause, QZ_GeoProj*& proj)>;
using QZ_SeriesStatisticsOpener = QDialog* (*)(std::shared_ptr<QZ_PSdata> target,
                                               std::shared_ptr<QZ_PSdata> cause, QZ_Frame* frame,
                                               QZ_StatisticsLayerSource layers);
void QZ_SetSeriesStatisticsOpener(QZ_SeriesStatisticsOpener opener);
QDialog* QZ_OpenSeriesStatistics(std::shared_ptr<QZ_PSdata> target,
                                 std::shared_ptr<QZ_PSdata> cause, QZ_Frame* frame,
                                 QZ_StatisticsLayerSource layers);
