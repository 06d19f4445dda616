// GeoTIFF elevation rasters: the whole raster and the header alone.
#include <string>

#include "FuzzInput.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".tif");
  QZ_Dem dem;
  dem.ReadFile(path);
  QZ_LemHeader h;
  QZ_Dem::ReadGridHeader(path, &h);
  return 0;
}
