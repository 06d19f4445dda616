// Registers the profile layer with the layer-kind registry: profile files
// ("PROFILE_*.txt" or "profile_*.txt", as the profile layer writes them)
// open as sections, placed by the map's projection when there is one.
#include <memory>

#include "faults/GmapProfile.h"
#include "maplayers/LayerKinds.h"

namespace {

std::unique_ptr<QZ_Gmap> MakeProfileSection(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapProfile>(r.path);
  const int ok = r.proj ? layer->ReadFileWithProjection(r.proj) : layer->ReadFile(0);
  if (!ok) {
    if (why) *why = layer->LastError().empty() ? "no profile in " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

const QZ_LayerKindRegistration kProfileKind("profile section", {"txt"}, MakeProfileSection,
                                            {"PROFILE_", "profile_"});

}  // namespace
