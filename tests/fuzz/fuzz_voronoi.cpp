// The Voronoi mesh maker's input (locat, bound and toler blocks), and the
// same bytes as a project whose "<toughp_input" sections become decks. No
// outside library is loaded: the plug-in folder is one that does not exist.
// fuzz-deps: lv_simulator lv_maplayers lv_numerics lv_core lv_platform
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "simulator/MeshMaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  lv_fuzz::WriteParts(data, size, "v.txt");
  const std::string path = lv_fuzz::PartsFolder() + "v.txt";
  QZ_TPmesh::SetPluginFolder(lv_fuzz::PartsFolder() + "no-plugins");
  QZ_TPmesh mesh;
  mesh.MakeVoronoiMesh(path);
  mesh.WriteMeshMakerInput(path, "T2_MESH");
  mesh.WriteMeshFromProject(path);
  return 0;
}
