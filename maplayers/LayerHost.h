#pragma once
// What the hosting document hands a layer before one of its commands: the
// models a command may work with. The shell calls QZ_HandLayerHost; a layer
// folder that needs them registers a receiver (at namespace scope of a
// source the program links whole), so that no layer asks for the active
// document itself.
class QZ_Gmap;
class QZ_Coulomb;

struct QZ_LayerHost {
  QZ_Coulomb* coulomb = nullptr;  // the document's Coulomb model, or null
};

using QZ_LayerHostReceiver = void (*)(QZ_Gmap* layer, const QZ_LayerHost& host);

class QZ_LayerHostRegistration {
public:
  explicit QZ_LayerHostRegistration(QZ_LayerHostReceiver receiver);
};

// Hands `host` to every registered receiver with the layer.
void QZ_HandLayerHost(QZ_Gmap* layer, const QZ_LayerHost& host);
