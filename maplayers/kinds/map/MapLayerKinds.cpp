// Layer kinds of the map program: point-set text maps (files ending "psm", any
// case, or listed in a point-set section of a map file) open as plain
// point-set layers.
#include "maplayers/GmapPs.h"
#include "maplayers/LayerKinds.h"

namespace {

std::unique_ptr<QZ_Gmap> MakePointMap(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapPs>(r.path, "");
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError().empty() ? "not a point-set text map" : layer->LastError();
    return nullptr;
  }
  // A map draws the point set at its file's symbol sizes: a size factor of
  // 0 (nothing drawn) becomes 1 until the layer's options say otherwise.
  if (QZ_OptionRow* size = layer->GetOptionRow(7); size && size->value == 0) size->value = 1;
  return layer;
}

const QZ_LayerKindRegistration kPointMapKind("point-set text map", {"psm"}, MakePointMap);

}  // namespace
