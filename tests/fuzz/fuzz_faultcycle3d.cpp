// The 3-D rate-and-state fault text of the document model.
// fuzz-deps: lv_faults_cycle lv_faults lv_maplayers lv_numerics lv_core lv_platform
#include "FuzzInput.h"
#include "core/Solver.h"
#include "faults/FaultRS.h"
#include "faults/cycle/Fault3DModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  SetFaultDenseBudget(4LL << 20);  // small dense kernels: the reading is the target
  const std::string path = lv_fuzz::ScratchFile(data, size, ".f3d");
  QZ_Running run;
  QZ_Fault3D m(nullptr, &run);
  m.ReadFile(path);
  return 0;
}
