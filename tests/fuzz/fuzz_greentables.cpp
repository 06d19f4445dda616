// Elastic Green-function table files, and one rectangular source summed
// from what was read.
#include "FuzzInput.h"
#include "earth/LayeredEarth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".all");
  QZ_Earth_LayEHS model(3e10, 3e10);
  if (model.ReadModel(path) == 1) {
    double out[12];
    model.Dislocation(0.66, 2.0, 3.0, -1.0, 0.0, 8.0, 1.0, 3.0, 3.0, 2.0, 2.0, 1.0, 0.5, 0.1, out);
  }
  return 0;
}
