// The rock-physics module's part of the module document: the rock and
// pore-fluid record the models and the rock-physics sheets share (the crust's
// default fluids), and the differential-effective-medium model of the
// "EM/DEM" and "Fluid" sheets, made on first use.
#include <memory>

#include "app/FenrikDoc.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/RockFluid.h"

namespace {

void RockPartSetUp(CFenrikDoc& doc) {
  auto set = std::make_shared<QZ_RockFluidSet>();
  SetDefaultCrustFluids(*set);
  doc.SetRockFluidSet(std::move(set));
  doc.SetDemMaker([] { return std::make_shared<QZ_ElasticDEM>(); });
}

const QZ_FenrikRegistration kRockPart([] {
  QZ_FenrikHandlers h;
  h.setUp = &RockPartSetUp;
  return h;
}());

}  // namespace
