#pragma once
// What a layer asks of the document that holds it: a section line handed to
// the document's sections, and a drawing put on the document's graph pane.
// The document that runs a layer's commands (or places it) sets itself as
// the layer's host; a layer never looks for "the active document".
namespace platform {
class DC;
}
class QZ_GeoProj;
class QZ_SourcePar;
class QZ_WaveDataSAC_Ex;

class QZ_LayerHost {
public:
  // data, device context, x margin, y margin, page width, page height.
  using DrawCallback = void (*)(void* data, platform::DC& dc, int xMargin, int yMargin, int width,
                                int height);
  virtual ~QZ_LayerHost() = default;
  // A section line from (lo1, la1) to (lo2, la2), degrees; width and depth in
  // metres (depth negative down), dip in degrees; append 0 replaces the
  // earlier sections. The number of sections, 0 when the host keeps none.
  virtual int AddSection(QZ_GeoProj* proj, double lo1, double la1, double lo2, double la2,
                         float width, float depth, double dip, int append) = 0;
  // The projection of the host's map (the context of the layer's tables),
  // null when it has none.
  virtual QZ_GeoProj* HostProjection() = 0;
  // Puts a drawing on the graph pane; 0 when the host has none.
  virtual int ShowLayerDrawing(DrawCallback callback, void* data) = 0;
  // Synthetic seismograms of a double couple at the host's selected stations
  // inside `region` (a new set the caller owns); null when the host keeps no
  // stations.
  virtual QZ_WaveDataSAC_Ex* MakeStationSynthetics(QZ_GeoProj* /*region*/, QZ_SourcePar* /*source*/,
                                                   float /*Mw*/, float /*strike*/, float /*dip*/,
                                                   float /*rake*/, double /*longitude*/,
                                                   double /*latitude*/, float /*depth*/) {
    return nullptr;
  }
};
