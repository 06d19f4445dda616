// SEED volume reader on arbitrary bytes: control headers across logical
// records, station and channel fields, data records tied to channels.
#include <cstddef>
#include <cstdint>

#include "platform/Log.h"
#include "waveform/WaveDataSeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  QZ_WaveDataSeed set;
  set.DecodeVolume(data, size, "fuzz.seed");
  return 0;
}
