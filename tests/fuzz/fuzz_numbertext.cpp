// The reader of numbers typed into cells: the bytes as a typed text, with and
// without a unit allowed, and as the text a cell shows.
// fuzz-deps: lv_platform
#include <string>

#include "FuzzInput.h"
#include "platform/NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool unit : {false, true}) {
    const platform::TypedNumber n = platform::ReadTypedNumber(text, unit);
    // What it keeps reads back as the same number.
    if (n.ok && !platform::ReadTypedNumber(n.text, unit).ok) __builtin_trap();
    platform::IsOneNumberText(text, unit);
  }
  return 0;
}
