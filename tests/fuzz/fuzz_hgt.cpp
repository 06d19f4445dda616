// SRTM elevation tiles, named as a tile so the reader gets past the name.
#include <string>

#include "FuzzPair.h"
#include "FuzzInput.h"
#include "maplayers/Dem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QZ_Dem dem;
  dem.ReadFile(lv_fuzz::WriteNamed(data, size, "N35E138.hgt"));
  return 0;
}
