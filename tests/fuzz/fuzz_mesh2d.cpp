// The two-dimensional mesh text: any bytes are read as a mesh; a mesh that
// is accepted must have sound indices, answer queries and write back.
// fuzz-deps: lv_maplayers lv_numerics lv_core lv_platform
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "core/DataVar.h"
#include "maplayers/Mesh2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  QZ_Mesh2D mesh;
  if (!mesh.Load(path)) return 0;
  mesh.TriangleAtPoint(0.5f, 0.5f);
  mesh.NearestNode(0, 0);
  if (mesh.grid && mesh.nodeCount > 0) {
    std::vector<double> v(static_cast<std::size_t>(mesh.nodeCount), 1.0);
    QZ_Var1D var;
    var.SetSeries("Node", "-", v.data(), nullptr, mesh.nodeCount, 0, 0, 0);
    mesh.InterpolateToGrid(&var, mesh.grid, mesh.nx, mesh.ny, nullptr, nullptr, 0);
  }
  if (std::FILE* f = std::tmpfile()) {
    mesh.WriteText(f);
    std::fclose(f);
  }
  return 0;
}
