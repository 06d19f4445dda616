// Terrain meshes: the mesh file, the image-stack volume ("lm3"), x y z point
// files, scan files (x y z text or LEM), and the mesh layer's LEM volume
// reader on the same bytes.
#include <string>

#include "FuzzInput.h"
#include "maplayers/DemEx.h"
#include "maplayers/GmapMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  // Point lattices of at most 2^18 nodes: the reading is the target, not the
  // filling of a lattice the format allows to be a thousand times larger.
  QZ_DemEx::SetPointLatticeBudget(std::int64_t(1) << 18);
  const std::string mesh = lv_fuzz::ScratchFile(data, size, ".lem");
  const std::string stack = lv_fuzz::ScratchFile(data, size, ".lm3");
  const std::string points = lv_fuzz::ScratchFile(data, size, ".txt");
  QZ_DemEx t;
  t.ReadTerrainMesh(mesh);
  t.ReadTerrainMesh(stack);
  t.BuildTerrainFromPoints(points);
  // the scan reader on both of its forms
  const std::string scan = lv_fuzz::ScratchFile(data, size, ".xyz");
  QZ_DemEx s;
  s.ReadScanFile(scan);
  s.ReadScanFile(mesh);
  QZ_GmapMesh layer(mesh);
  layer.ReadFile(0);
  return 0;
}
