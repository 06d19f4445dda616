// Hand-over messages as a peer sends them.
#include "FuzzInput.h"
#include "platform/FileHandOver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  std::string buffer(reinterpret_cast<const char*>(data), size);
  platform::HandOverMessage m;
  // The path is built only from a Complete message; on any other parse result m is dropped without
  // being read.
  if (platform::DecodeHandOver(buffer, m) == platform::HandOverParse::Complete)
    platform::HandOverPath(m);
  return 0;
}
