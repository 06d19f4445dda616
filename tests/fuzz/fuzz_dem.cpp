// Elevation-model grids (native LEM): the whole grid, the last frame and the
// header alone, under names that select the short-header box.
#include <string>

#include "FuzzInput.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "e120n40.lem");
  QZ_Dem dem;
  double t = 0;
  dem.ReadAny(path, nullptr, 0, &t);
  dem.ReadAny(path, nullptr, -1, &t);
  QZ_LemHeader h;
  QZ_Dem::ReadGridHeader(path, &h);
  return 0;
}
