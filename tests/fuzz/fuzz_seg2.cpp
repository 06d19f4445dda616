// SEG-2 reader on arbitrary bytes: descriptor blocks, pointers, strings, data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/Log.h"
#include "waveform/WaveDataSeg2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a path: the bytes go through a scratch file.
  static std::string path = "/tmp/fuzz_seg2_" + std::to_string(getpid()) + ".sg2";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  platform::LogRecorder quiet;
  QZ_WaveDataSeg2 set;
  set.ReadFile(path, 1);
  set.ReadFile(path, 0, 2, 3);
  return 0;
}
