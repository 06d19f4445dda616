// GSE2.1 reader on arbitrary bytes: WID2 columns, STA2, INT and CM6 blocks,
// station groups and resampling; once into an empty set, once appended.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "mapapp/WaveDataGse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  QZ_WaveDataGSE set;
  set.ReadGseText(text, "fuzz.gse", 1);
  set.ReadGseText(text, "fuzz.gse", 0);
  std::vector<int32_t> values;
  unpackcm6(text, values, 16, 2);
  return 0;
}
