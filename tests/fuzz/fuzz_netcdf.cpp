// The 30-second netCDF global grid: anything but its fixed layout is refused.
#include <string>

#include "FuzzInput.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QZ_Dem dem;
  QZ_GeoWindow w;
  w.west = 140, w.east = 141, w.south = 35, w.north = 36;
  dem.ReadFile(lv_fuzz::ScratchFile(data, size, ".nc"), &w);
  return 0;
}
