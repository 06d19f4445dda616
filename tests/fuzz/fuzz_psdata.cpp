// PSDATA, history and CSV tables from arbitrary bytes: the reader must refuse
// or read without crashing, and never allocate past what the file can hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/MultiVar.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/lv_fuzz_psdata_" + std::to_string(::getpid());
  static const char* const kSuffixes[] = {".txt", ".HIS", ".CSV"};
  platform::MessageRecorder messages;
  platform::LogRecorder log;
  // The first byte picks the reader, the rest is the file.
  const char* suffix = kSuffixes[size > 0 ? data[0] % 3 : 0];
  const std::string path = base + suffix;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  QZ_MultiVarObj table;
  table.ReadFile(path);
  std::remove(path.c_str());
  return 0;
}
