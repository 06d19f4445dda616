// Registers the focal-mechanism layer for the "cmt", "emt" and "ndk" files
// of the model containers and the map program.
#include "core/Tokens.h"
#include "maplayers/LayerContext.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/mech/GmapTide.h"
#include "maplayers/mech/GmapPsEqmt.h"

namespace {

std::unique_ptr<QZ_Gmap> MakeMechanisms(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapPs_EQMT>(
      r.path, r.name.empty() ? GetFileNamePart(r.path, false) : r.name);
  const int ok = r.proj ? layer->ReadFileWithProjection(r.proj) : layer->ReadFile(0);
  if (!ok) {
    if (why)
      *why = layer->LastError().empty() ? "no focal mechanism in " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

const QZ_LayerKindRegistration kMechanismKind(QZ_LayerKinds::kMechanisms, MakeMechanisms);

// The document's Coulomb model for the commands of mechanism and tide layers.
void HandMechanismHost(QZ_Gmap* layer, const QZ_LayerContext& host) {
  if (auto* m = dynamic_cast<QZ_GmapPs_EQMT*>(layer)) {
    m->coulomb = host.coulomb;
    m->context = host;
  }
  if (auto* t = dynamic_cast<QZ_GmapTide*>(layer)) t->coulomb = host.coulomb;
}
const QZ_LayerContextRegistration kMechanismHost(HandMechanismHost);

}  // namespace
