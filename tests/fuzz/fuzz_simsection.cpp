// The simulator project section (title, scaling, map part, deck section,
// formation, initial values, boundary faces, solver and display settings) on
// a coupling object without a library; and the same bytes as a project
// file opened by its path and read again.
// fuzz-deps: lv_simulator lv_rockphysics lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "platform/Portable.h"
#include "rockphysics/RockFluid.h"
#include "simulator/ToughP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QZ_Running running;
  QZ_RockFluidSet rock;
  QZ_ToughP tp(&rock, &running);
  auto f = platform::File::FromBytes(bytes, "project.fqt");
  tp.ReadInputSection(f.get(), 0);
  for (int inside : {0, 1}) {
    auto g = platform::File::FromBytes(bytes, "project.fqt");
    tp.ReadVisualSection(g.get(), inside);
    auto h = platform::File::FromBytes(bytes, "project.fqt");
    tp.ReadInitialSection(h.get(), inside);
    auto k = platform::File::FromBytes(bytes, "project.fqt");
    tp.ReadBoundarySection(k.get(), inside);
  }
  const std::string path = lv_fuzz::ScratchFile(data, size, ".fqt");
  QZ_ToughP opened(&rock, &running);
  if (opened.ReadProjectFile(path.c_str())) opened.ReloadProjectFile();
  return 0;
}
