// ESRI ASCII elevation grids: the whole grid and the header alone.
#include <string>

#include "FuzzInput.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".asc");
  QZ_Dem dem;
  dem.ReadFile(path);
  QZ_LemHeader h;
  QZ_Dem::ReadGridHeader(path, &h);
  return 0;
}
