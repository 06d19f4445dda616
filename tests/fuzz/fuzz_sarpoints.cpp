// SAR line-of-sight files: read, the data list and the nearest point.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapSAR.h"

// A file the layer refuses ends the run early; an accepted one is listed into a table through the
// projection, then searched for the point nearest to 135, 35.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "_SAR_.txt");
  QZ_GmapSAR s(path, "");
  if (!s.ReadFile(0)) return 0;
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(120, 150, 20, 50, 0, 0);
  QZ_MultiVarObj table;
  s.MakeDataList(&proj, &table);
  s.NearestPoint(135, 35);
  return 0;
}
