// WIN and WIN32 readers on arbitrary bytes, with a fixed channel table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/Log.h"
#include "waveform/WaveDataWin.h"

namespace {
// Gives arbitrary bytes to the WIN and WIN32 readers through files under /tmp whose names carry
// the process id, so parallel fuzzing processes keep apart. The first call writes the fixed
// channel table under both names; after that the low bit of an input's first byte picks the reader
// and the remaining bytes become its file.
void Put(const std::string& path, const void* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/fuzz_win_" + std::to_string(getpid());
  static bool tables = false;
  if (!tables) {
    const char* t =
        "0001 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6 35.5 139.5 10\n"
        "0002 1 0 ST01 N 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n"
        "0003 1 0 ST02 E 6 24 100.0 mm/s 1.0 0.7 20 1.0e-6\n";
    Put(base + ".00.ch", t, std::char_traits<char>::length(t));
    Put(base + ".ch", t, std::char_traits<char>::length(t));
    tables = true;
  }
  platform::LogRecorder quiet;
  // The first byte chooses the format; the rest is the file.
  if (size < 1) return 0;
  if (data[0] & 1) {
    Put(base + ".00", data + 1, size - 1);
    QZ_WaveDataWin set;
    set.ReadFile(base + ".00", 1);
    // The second read goes into an object already used once, so state left by the first is
    // exercised too.
    set.ReadFile(base + ".00", 1);
  } else {
    Put(base + ".cnt", data + 1, size - 1);
    QZ_WaveDataW32 set;
    set.ReadFile(base + ".cnt", 1);
  }
  return 0;
}
