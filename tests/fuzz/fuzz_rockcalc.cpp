// Range texts typed into the rock-physics sheets: every table that reads one.
// fuzz-deps: lv_rockphysics lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/FaultCalculators.h"
#include "rockphysics/ReservoirFormulas.h"
#include "rockphysics/RockFluid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string a = text.substr(0, text.find('\n'));
  std::string b = text.find('\n') == std::string::npos ? a : text.substr(text.find('\n') + 1);
  QZ_MultiVarObj t;
  if (!t.Allocate(24, 500)) return 0;
  QZ_RockFluidSet s;
  SetDefaultSandstoneFluids(s);
  FluidMixingCurves(t, 2.25e9, 1e8, a.c_str(), 0, 3);
  GassmannVelocityCurves(t, s, a.c_str(), 3);
  PoissonVelocityRatios(t, a.c_str());
  TriggeringFrontTable(a.c_str(), 50, 1, t);
  RelativePermeabilityTable(t, s, a.c_str(), 0);
  RelativePermeabilityTable(t, s, b.c_str(), 1);
  FaultReactivationCurves(0.6f, 5e7f, 0, t, a.c_str());
  FaultShearStrengthCurves(0.6f, 0, 0.4f, 5e6f, t, b.c_str(), a.c_str());
  ReverseFaultReactivationCurves(0.6f, 2500, 3000, 0, t, a.c_str(), b.c_str());
  NormalFaultShminProfiles(0, 2500, 1, 0.4f, t, a.c_str(), b.c_str());
  StressRegimeProfiles(2500, 0, 1, 1, 1, 1, t, a.c_str());
  return 0;
}
