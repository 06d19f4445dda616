// Stress-inversion result maps: read, the station text, the horizontal axes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GmapSAR.h"

// A file the layer refuses ends the run; otherwise one position is queried for its text and the
// axis is computed from every point's values, with the results dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "_STRESS_.txt");
  QZ_GmapStress g(path, "");
  if (!g.ReadFile(0)) return 0;
  g.ValueTextAt(135, 35, nullptr);
  for (const QZ_TriMeshPoint& p : g.GetPointList()) {
    float az, lo, hi;
    QZ_GmapStress::HorizontalAxis(p.values, &az, &lo, &hi);
  }
  return 0;
}
