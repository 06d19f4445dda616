// Range texts typed into the rock-physics sheets: every table that reads one.
// fuzz-deps: lv_rockphysics lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/FaultCalculators.h"
#include "rockphysics/ReservoirFormulas.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowModels.h"

// Splits the input at its first newline into two range texts and feeds them to the table builders,
// which share one table and one fluid set. The dispersion models follow on a smaller table with
// the same fluids. No result is checked, so a run fails only by crashing or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string a = text.substr(0, text.find('\n'));
  // Without a newline both texts are the whole input. "1\n2" gives "1" and "2"; a trailing newline
  // leaves b empty, and b keeps any later newlines.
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
  // The dispersion models on a small table (each cell is one model evaluation).
  QZ_MultiVarObj m;
  if (!m.Allocate(16, 40)) return 0;
  QZ_ElasticLDM_White white;
  // The models are handed a pointer to s, which is declared before them and so outlives them.
  white.SetRockFluid(&s);
  white.PlotVsSaturation(&m, 1000, a.c_str());
  white.PlotPatchFamiliesVsFrequency(&m, 0.5, a.c_str(), b.c_str(), 2);
  white.PlotVsPatchSize(&m, 0.5, 1000, b.c_str());
  QZ_ElasticLDM_BISQ bisq;
  bisq.SetRockFluid(&s);
  bisq.PlotVsSquirtLength(&m, 0, 1000, a.c_str());
  bisq.PlotFamilies(&m, a.c_str(), b.c_str(), 4);
  QZ_ElasticLDM_CRM_Expon crm(0, 0.01);
  crm.SetRockFluid(&s);
  crm.PlotFamiliesVsSaturation(&m, 1000, a.c_str(), b.c_str(), 0);
  crm.PlotVsFrequency(&m, 0.5, b.c_str());
  // Unlike the models above, this one is given no fluid set.
  QZ_ElasticLDM plain;
  plain.TabulateDbbVsDistance(&m, 1000, a.c_str());
  return 0;
}
