// The mesh-maker description with the files it names (node-point rock
// tables): the parts of the input go into a scratch folder, "d.txt" is
// meshed there; the writers' outputs stay inside that folder.
// fuzz-deps: lv_simulator lv_maplayers lv_numerics lv_core lv_platform
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "simulator/MeshMaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  lv_fuzz::WriteParts(data, size, "d.txt");
  QZ_TPmesh mesh;
  mesh.MakeMesh(lv_fuzz::PartsFolder() + "d.txt");
  return 0;
}
