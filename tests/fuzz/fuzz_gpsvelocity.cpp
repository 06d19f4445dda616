// GPS velocity files: read, then the data list, the profile, the covariance
// and the fault-parallel fit over what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "_GPS_.txt");
  QZ_GmapGPS g(path, "");
  if (!g.ReadFile(0) || g.GetPointList().size() > 3000) return 0;
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(120, 150, 20, 50, 0, 0);
  QZ_MultiVarObj table;
  g.MakeDataList(&proj, &table);
  g.MakeProfile(&proj, &table);
  g.EstimateCovariance(&proj, &table);
  g.MakeFaultParallelTable(&proj, &table);
  g.ValueTextAt(135, 35, &proj);
  return 0;
}
