// Solver history (snapshot) files, read by a solution of two variables at
// three points with one extra value.
#include "FuzzInput.h"
#include "core/Solver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".his");
  QZ_Running run;
  QZ_Solution s(&run);
  if (s.AllocateOutputs(2, 3, 1)) s.LoadSnapshots(path.c_str());
  return 0;
}
