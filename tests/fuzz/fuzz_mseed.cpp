// miniSEED reader on arbitrary bytes: records, blockette chains, Steim frames.
#include <cstddef>
#include <cstdint>

#include "platform/Log.h"
#include "waveform/WaveDataSeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  QZ_WaveDataSeed set;
  set.DecodeMiniSeed(data, size, "fuzz.mseed");
  return 0;
}
