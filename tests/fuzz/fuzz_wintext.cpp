// WIN text files on arbitrary bytes: channel tables and event information.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/Log.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataWin.h"

// Stores the input in a scratch file named by process id and gives the same bytes to both text
// readers, as a channel table and then as event information. The file is removed after each run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_wintext_" + std::to_string(getpid()) + ".txt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  platform::LogRecorder quiet;
  std::vector<QZ_WinChannel> table = ReadWinChannelTable(path);
  QZ_WaveEvent event;
  ReadWinEventInfo(path, event);
  std::remove(path.c_str());
  return 0;
}
