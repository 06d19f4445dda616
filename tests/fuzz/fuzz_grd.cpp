// Raw global grids: the "short" layout with its own header, whole and
// windowed, thinned to a small grid; and the default layout.
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QZ_Dem dem;
  dem.maxGridSize = 64;
  const std::string s = lv_fuzz::WriteNamed(data, size, "world_short.grd");
  dem.ReadFile(s);
  QZ_GeoWindow w;
  w.west = -10, w.east = 10, w.south = -5, w.north = 5;
  dem.ReadFile(s, &w);
  dem.ReadFile(lv_fuzz::WriteNamed(data, size, "world.grd"), &w);
  return 0;
}
