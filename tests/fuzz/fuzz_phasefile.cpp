// Phase files in their three layouts on arbitrary bytes: zone and event
// lines, picks with their columns and continued stations.
// fuzz-deps: lv_earth_gmap
#include <cstddef>
#include <cstdint>
#include <string>

#include "earth/gmap/GmapEarth.h"
#include "platform/Log.h"
#include "platform/Portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int layout = 0; layout < 3; ++layout) {
    auto file = platform::File::FromBytes(bytes, "fuzz_phase.txt");
    QZ_PhaseFile p;
    ReadPhaseFile(file.get(), layout, p);
  }
  return 0;
}
