// The station table of the event-set correction ("station value gain1 gain2
// gain3" per line).
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "mapapp/GmapSeisEvt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  std::vector<QZ_SacsCorrection> table;
  std::string why;
  QZ_GmapSeisEvt::ReadSacsCorrectionFile(path, table, &why);
  return 0;
}
