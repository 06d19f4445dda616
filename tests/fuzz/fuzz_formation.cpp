// The "<formation" block reader, searching for the block and positioned.
// fuzz-deps: lv_rockphysics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "platform/Portable.h"
#include "rockphysics/RockFluid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int positioned : {0, 1}) {
    auto f = platform::File::FromBytes(bytes, "formation.txt");
    QZ_RockFluidSet s;
    SetDefaultSandstoneFluids(s);
    ReadFormationBlock(f.get(), s, positioned);
    HydraulicDiffusivity(s);
  }
  return 0;
}
