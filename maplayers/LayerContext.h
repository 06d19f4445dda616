#pragma once
// What the hosting document hands a layer before one of its commands: the
// models a command may work with. The shell calls QZ_HandLayerContext; a layer
// folder that needs them registers a receiver (at namespace scope of a
// source the program links whole), so that no layer asks for the active
// document itself.
class QZ_Gmap;
class QZ_Coulomb;
namespace platform {
class DC;
}

// A drawing of the host frame's graph pane: data, device context, x margin,
// y margin, page width, page height.
using QZ_LayerGraphDraw = void (*)(void* data, platform::DC& dc, int xMargin, int yMargin,
                                   int width, int height);

struct QZ_LayerContext {
  QZ_Coulomb* coulomb = nullptr;  // the document's Coulomb model, or null
  // The host frame and how it shows a drawing in its graph pane (both null
  // without a frame).
  void* frame = nullptr;
  void (*showGraph)(void* frame, QZ_LayerGraphDraw draw, void* data) = nullptr;
  // Hands a new layer to the frame's result objects (keepLast as the
  // frame's AddResultObject); null without a frame.
  void (*addResult)(void* frame, QZ_Gmap* layer, int keepLast) = nullptr;
  // Switches the frame's graph pane to `draw` with `data`; false without one.
  bool ShowGraph(QZ_LayerGraphDraw draw, void* data) const {
    if (!frame || !showGraph) return false;
    showGraph(frame, draw, data);
    return true;
  }
};

using QZ_LayerContextReceiver = void (*)(QZ_Gmap* layer, const QZ_LayerContext& host);

class QZ_LayerContextRegistration {
public:
  explicit QZ_LayerContextRegistration(QZ_LayerContextReceiver receiver);
};

// Hands `host` to every registered receiver with the layer.
void QZ_HandLayerContext(QZ_Gmap* layer, const QZ_LayerContext& host);
