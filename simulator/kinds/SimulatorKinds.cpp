// Registers the simulator result layer with the layer-kind registry: results
// files of the porous-flow simulator ("*.sav", the binary "_bin" ones and
// the text "SAVE" ones) open as gridded result layers.
#include <memory>

#include "maplayers/LayerKinds.h"
#include "simulator/GmapTough.h"

namespace {

std::unique_ptr<QZ_Gmap> MakeSimulatorResults(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapTough>(r.path);
  if (!layer->ReadFile(0)) {
    if (why)
      *why = layer->LastError().empty() ? "no simulator mesh for " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

const QZ_LayerKindRegistration kSimulatorKind("simulator output", {"sav"}, MakeSimulatorResults);

}  // namespace
