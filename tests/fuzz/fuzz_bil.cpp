// Elevation grids with a text companion (.dem or .bil data, .hdr text): the
// whole file and a small window of it. Input layout: see FuzzPair.h.
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::WritePair(data, size, "grid", "dem", "hdr");
  QZ_Dem dem;
  dem.maxGridSize = 64;
  dem.ReadFile(path);
  QZ_GeoWindow w;
  w.west = -10, w.east = 10, w.south = -5, w.north = 5;
  dem.ReadFile(path, &w);
  // The same bytes under the ".bil" name take the same reader.
  const std::string bil = lv_fuzz::WritePair(data, size, "grid", "bil", "hdr");
  dem.ReadFile(bil);
  return 0;
}
