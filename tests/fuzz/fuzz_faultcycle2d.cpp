// The 2-D rate-and-state fault text: the engine's reader and the document
// model's reader (which also builds the dipping form) over the same bytes.
// fuzz-deps: lv_faults_cycle lv_faults lv_maplayers lv_numerics lv_core lv_platform
#include "FuzzInput.h"
#include "core/Solver.h"
#include "faults/Fault2D.h"
#include "faults/FaultRS.h"
#include "faults/cycle/Fault2DModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  SetFaultDenseBudget(64LL << 20);
  const std::string path = lv_fuzz::ScratchFile(data, size, ".f2d");
  {
    QZ_Fault2D_3X f;
    f.ReadFile(path);
  }
  QZ_Running run;
  QZ_Fault2D m(nullptr, &run);
  m.ReadFile(path);
  return 0;
}
