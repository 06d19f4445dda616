// The domain file (".par") of a point file: any bytes as the domain; the
// default meshes it sets must stay inside the axes' room.
// fuzz-deps: lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "maplayers/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string par = lv_fuzz::ScratchFile(data, size, ".par");
  // The point file itself need not exist: only its domain is read here.
  const std::string points = par.substr(0, par.size() - 3) + "ps0";
  QZ_Mesh mesh;
  mesh.OpenPointFileWithDomain(points.c_str());
  return 0;
}
