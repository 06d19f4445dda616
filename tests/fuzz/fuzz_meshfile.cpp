// A mesh file (ELEME/CONNE records) through every reader and editor of
// finished meshes; their side files are written beside it in the scratch
// folder.
// fuzz-deps: lv_simulator lv_maplayers lv_numerics lv_core lv_platform
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "simulator/MeshMaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  lv_fuzz::WriteParts(data, size, "Mesh.txt");
  const std::string path = lv_fuzz::PartsFolder() + "Mesh.txt";
  QZ_MeshAxes axes;
  std::vector<QZ_MeshIndexRecord> records;
  if (QZ_TPmesh::ReadMeshIndex(path, axes, records))
    for (const QZ_MeshIndexRecord& r : records)
      if (r.ix < 0 || r.ix >= axes.Count(0) || r.iy < 0 || r.iy >= axes.Count(1) || r.iz < 0 ||
          r.iz >= axes.Count(2) || r.rock < 0 || r.rock >= static_cast<int>(axes.rocks.size()))
        __builtin_trap();
  QZ_TPmesh::ScanMeshAxes(path, axes);
  QZ_TPmesh::WriteSampleInput(path);
  QZ_TPmesh::WriteMaterialIds(path);
  QZ_TPmesh::MarkBoundaryElements(path, 0);
  QZ_TPmesh::MarkElementsBeyondLimits(path, "V=1E51", "X<1, X>2 <Z-3", 0);
  QZ_TPmesh::MarkElementsBeyondLimits(path, "V=0", "", 1);
  QZ_TPmesh::WritePermeabilityFile(path, "rock");
  QZ_TPmesh::WriteIncon(path, 400, 10, 4, 4, 0.0025, 0, -99);
  QZ_TPmesh mesh;
  mesh.inconDefinitions.push_back(QZ_InconDefine{"all", {1e5f, 0, 0, 20}, 4, -1e30f});
  mesh.WriteInconFromDefinitions(path);
  QZ_TPmesh::TurnMeshUpsideDown(path);
  return 0;
}
