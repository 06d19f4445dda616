// The simulator's result folder (mesh files, element files, a text state or
// a binary results file): the parts go into "run/" of a scratch folder and
// are opened as a binary results layer and as a text state layer; every
// snapshot is loaded and every derived variable made.
// fuzz-deps: lv_simulator lv_maplayers lv_numerics lv_core lv_platform
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "simulator/GmapTough.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  lv_fuzz::WriteParts(data, size, "run/Mesh.txt");
  for (const char* name : {"run/r_bin", "run/SAVE"}) {
    QZ_GmapTough g(lv_fuzz::PartsFolder() + name);
    if (!g.ReadFile(0)) continue;
    const int shots = g.snapshotCount < 4 ? g.snapshotCount : 4;
    for (int s = 0; s < shots; ++s) g.LoadSnapshot(s);
    for (int kind = 0; kind <= 5; ++kind)
      for (int target = 1; target <= 2; ++target) g.MakeDerivedVariable(kind, target, 1);
    g.MakeDerivedVariable(-1, 0, 0);
  }
  return 0;
}
