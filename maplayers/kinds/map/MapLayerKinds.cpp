// Layer kinds of the map program: point-set text maps (files ending "psm", any
// case, or listed in a point-set section of a map file) open as plain
// point-set layers; well lists and line maps, which the map document asks
// for by name (file names with "Well", line-map sections and files).
#include "maplayers/GmapLine.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapWell.h"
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

// A well list stays in the map whatever its read gives (an empty layer then).
std::unique_ptr<QZ_Gmap> MakeWellMap(const QZ_LayerRequest& r, std::string*) {
  auto layer = std::make_unique<QZ_GmapWell>(r.path, "");
  layer->ReadFile(0);
  return layer;
}

const QZ_LayerKindRegistration kWellMapKind(QZ_GmapWell::kKind, MakeWellMap);

std::unique_ptr<QZ_Gmap> MakeLineMap(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapLine>(r.path);
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError();
    return nullptr;
  }
  return layer;
}

const QZ_LayerKindRegistration kLineMapKind(QZ_GmapLine::kKind, MakeLineMap);

}  // namespace
