// Vector layer files ("[V2D]"): read, then the data sheet and the value at
// a point over what was read.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "mapapp/GmapVect.h"
#include "maplayers/GeoProj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "[V2D].txt");
  QZ_GmapVect v(path, "");
  if (!v.ReadFile(0) || v.GetPointList().size() > 3000) return 0;
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(120, 150, 20, 50, 0, 0);
  QZ_MultiVarObj table;
  v.RunOption(&proj, 7, &table);
  v.ValueTextAt(135, 35, &proj);
  return 0;
}
