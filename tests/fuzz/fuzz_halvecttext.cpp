// fuzz-deps: lv_halvect lv_earth lv_waveform lv_numerics lv_core lv_platform
// The Green-function program's parameter text and depth list on arbitrary
// bytes, and the child text built from what they give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "halvect/Halvect.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  HalvectParams p = ParseHalvectText(text);
  std::vector<float> depths;
  std::string why;
  const int n = ReadDepthList(p.depthText, depths, &why);
  if (n > 0) {
    const HalvectParams back = ParseHalvectText(ChildParameterText(p, depths[0]));
    (void)back;
  }
  return 0;
}
