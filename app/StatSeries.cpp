/*
 * Copies the events of a point layer into a new shared series, and passes requests for the
 * statistics dialogs on through three registered function pointers. The pointers start out null
 * and the latest registration replaces the one before.
 */
#include "app/StatSeries.h"

#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "seismicity/PSdata.h"

std::shared_ptr<QZ_PSdata> QZ_SeriesOfPointLayer(QZ_GmapPs& layer, QZ_GeoProj* proj, double ox,
                                                 double oy, const std::vector<QZ_PsPoint>* polygon,
                                                 int tidal) {
  // Projection comes before the point list is read, so the events copied below take the
  // coordinates the layer holds afterwards.
  if (proj) layer.Project(proj);
  std::vector<QZ_PsEvent> events;
  const std::vector<QZ_TimedPoint>& pts = *layer.GetPointList();
  events.reserve(pts.size());
  for (const QZ_TimedPoint& p : pts) {
    QZ_PsEvent e;
    e.x = p.x;
    e.y = p.y;
    e.z = p.z;
    e.time = p.t;
    e.magnitude = p.m;
    e.tidalPhase = p.tidalPhase;
    e.probability = p.probability;
    e.mark = p.cluster;
    events.push_back(e);
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(events, layer.GetStartTime(), layer.GetTimeZone(), layer.GetTitle(), "m", "day", ox,
                oy, polygon, tidal);
  return s;
}

void QZ_PointLayerToMap(const QZ_Gmap& layer, QZ_GeoProj& proj, double lon, double lat,
                        double xy[2]) {
  // The cast is on a pointer, so another layer type gives null and takes the offset branch; a
  // reference cast would throw.
  if (dynamic_cast<const QZ_GmapPs_*>(&layer))
    proj.ToMapXY(lon, lat, xy);
  else
    proj.ToMapXYOffset(lon, lat, xy);
}

namespace {
QZ_StatisticsDialogOpener g_dialogOpener = nullptr;
QZ_StatisticsDialogRefresher g_dialogRefresher = nullptr;
QZ_SeriesStatisticsOpener g_seriesOpener = nullptr;
}  // namespace

void QZ_SetSeriesStatisticsOpener(QZ_SeriesStatisticsOpener opener) { g_seriesOpener = opener; }

QDialog* QZ_OpenSeriesStatistics(std::shared_ptr<QZ_PSdata> target,
                                 std::shared_ptr<QZ_PSdata> cause, QZ_Frame* frame,
                                 QZ_StatisticsLayerSource layers) {
  // Without an opener both series are simply released and the caller gets null, so the result must
  // be tested before use.
  if (!g_seriesOpener) return nullptr;
  return g_seriesOpener(std::move(target), std::move(cause), frame, std::move(layers));
}

void QZ_SetStatisticsDialogRefresher(QZ_StatisticsDialogRefresher refresher) {
  g_dialogRefresher = refresher;
}

int QZ_RefreshStatisticsDialogs(QZ_Frame* frame) {
  // A null frame counts as no dialogs: the refresher is not called and the result is 0.
  return g_dialogRefresher && frame ? g_dialogRefresher(frame) : 0;
}

void QZ_SetStatisticsDialogOpener(QZ_StatisticsDialogOpener opener) { g_dialogOpener = opener; }

int QZ_OpenStatisticsDialog(QZ_Gmap& layer, QZ_GeoProj* proj,
                            const std::vector<QZ_Vector2D>* lonLatPolygon, QZ_Frame* frame) {
  if (!g_dialogOpener) return 0;
  g_dialogOpener(layer, proj, lonLatPolygon, frame);
  return 1;
}
