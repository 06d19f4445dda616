// Triangle-mesh layers from geo-object text maps: read, triangulate, query a
// cell, change the drawn variable, and a density map over the points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapTriMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "_tri_mesh.txt");
  QZ_GmapTriMesh mesh(path);
  mesh.ReadFile();
  if (mesh.GetPointList().size() > 20000) return 0;  // keeps each input quick
  mesh.ValueTextAt(135.5, 35.5, nullptr);
  mesh.GetOptionRow(5)->value = 1;
  mesh.OnOptionChanged(5);
  mesh.Triangulate();
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  QZ_GmapPs ps("", "f");
  for (const QZ_TriMeshPoint& p : mesh.GetPointList()) {
    double xy[2];
    proj.ToMapXYOffset(p.x, p.y, xy);
    QZ_TimedPoint t;
    t.x = xy[0], t.y = xy[1], t.m = p.values[0];
    ps.drawn.push_back(t);
  }
  for (int mode : {0, 2, -1}) ps.DensityMap(&proj, nullptr, 6, mode);
  return 0;
}
