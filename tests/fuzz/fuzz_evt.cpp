// EVT reader on arbitrary bytes: header, channel records, per-second data.
#include <cstddef>
#include <cstdint>

#include "platform/Log.h"
#include "waveform/WaveDataEvt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  QZ_WaveDataEVT set;
  set.ReadEvtBytes(data, size, "fuzz_net_XY.evt", 1);
  return 0;
}
