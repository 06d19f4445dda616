// Georeference side files (".hdr") and degree boxes in picture names from
// any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string title;
  float w = 0, e = 0, s = 0, n = 0;
  platform::ParseGeoreferenceSideFile(text, title, w, e, s, n);
  platform::ParseDegreeBoxName(text, w, e, s, n);
  return 0;
}
