// The pairing stage of double-difference relocation: a control file, the
// station file and the phase file it names (parts of the input, FuzzFolder.h;
// the first is the control file), paired into dt.ct and the selections.
// fuzz-deps: lv_hypodd lv_earth lv_core lv_platform
#include <cstddef>
#include <cstdint>

#include "FuzzFolder.h"
#include "mapapp/hypodd/HypoDD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "ph2dt.inp", 4);
  if (parts.empty()) return 0;
  QZ_HypoDD engine;
  engine.RunPh2dt(parts.front().path);
  return 0;
}
