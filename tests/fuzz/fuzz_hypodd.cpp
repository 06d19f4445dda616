// The relocation stage of double-difference relocation: a control file and
// the event, station and differential-time files it names (parts of the
// input, FuzzFolder.h; the first is the control file), relocated with its
// result files and log.
// fuzz-deps: lv_hypodd lv_earth lv_core lv_platform
#include <cstddef>
#include <cstdint>

#include "FuzzFolder.h"
#include "mapapp/hypodd/HypoDD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "hypodd.inp", 6);
  if (parts.empty()) return 0;
  QZ_HypoDD engine;
  engine.RunDoubleDifferenceRelocation(parts.front().path);
  return 0;
}
