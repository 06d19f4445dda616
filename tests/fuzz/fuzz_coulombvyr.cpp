// Coulomb projects read by the document's model: the engine's read plus the
// map part (terrain named by the project, map layers, the default
// projection), read twice into one model as the document does, then a small
// grid on what was read.
// fuzz-deps: lv_coulomb lv_platform
#include <string>

#include "FuzzInput.h"
#include "core/Solver.h"
#include "coulomb/CoulombVyr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".xml");
  QZ_Running running;
  QZ_CoulombVyr m(nullptr, &running);
  std::string error;
  for (int pass = 0; pass < 2; ++pass)
    if (!m.LoadProject(path, &error)) return 0;
  m.HorizontalGrids(float(m.domain.xmin), float(m.domain.xmax), 3, float(m.domain.ymin),
                    float(m.domain.ymax), 3, -5000, &m.receiver, 0, 0);
  if (m.QZ_Mesh::GetDem()) m.TerrainGrids(m.QZ_Mesh::GetDem(), -1000, &m.receiver, 1, 0);
  m.DamageRate(0, 0, 0);
  return 0;
}
