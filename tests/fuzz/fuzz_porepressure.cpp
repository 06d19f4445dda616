// Pore-pressure readers: the 1-D model text, the 2-D grid model and the 1-D
// state file, each on the same bytes; then one short advance of what was read.
// fuzz-deps: lv_porepressure lv_rockphysics lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "porepressure/PorePress1D.h"
#include "porepressure/PorePress2D.h"
#include "rockphysics/RockFluid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".fq");
  {
    QZ_RockFluidSet rf;
    QZ_Running run;
    QZ_PorePress1D s(&rf, &run);
    if (s.ReadModelFile(path.c_str())) {
      s.SetUpOutputs();
      s.Advance(run.dt, run.dt);
    }
    QZ_PorePress1D t(&rf, &run);
    double time = 0;
    if (t.InitGrid(-1, 0, 11, 1.0f)) t.LoadState(path.c_str(), time);
  }
  {
    QZ_Running run;
    QZ_PorePress2D s(0, &run);
    if (s.ReadGridModel(path.c_str())) s.Advance(1.0, 1.0);
  }
  return 0;
}
