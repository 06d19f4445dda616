// Visco-elastic Green-function table files, and one rectangular source at a
// few times.
#include "FuzzInput.h"
#include "earth/LayeredEarth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".vis");
  QZ_Earth_LayViscoEHS model(3e10, 3e10);
  if (model.ReadModel(path) == 1) {
    double out[12];
    for (double t : {0.0, 3.0e7, 1e12})
      model.Dislocation(0.66, 2.0, 3.0, -1.0, t, 8.0, 1.0, 3.0, 3.0, 2.0, 2.0, 1.0, 0.5, 0.1, out);
  }
  return 0;
}
