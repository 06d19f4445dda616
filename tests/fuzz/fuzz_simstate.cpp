// The state files of the simulator variants: one double time, then the
// pressures and temperatures of the model's elements.
// fuzz-deps: lv_simulator lv_rockphysics lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "rockphysics/RockFluid.h"
#include "simulator/ToughPVariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".sta");
  QZ_Running running;
  QZ_RockFluidSet rock;
  for (int n : {0, 1, 3}) {
    QZ_ToughP_CO2 tp(&rock, &running);
    tp.n = n;
    tp.pressure.assign(std::size_t(n), 0.0);
    tp.temperature.assign(std::size_t(n), 0.0);
    double t = 0;
    tp.LoadState(path.c_str(), &t);
  }
  return 0;
}
