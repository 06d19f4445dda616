// The answer of the ocean-tide loading program (QZ_ReadOceanTideAnswer),
// read for a request of as many samples as the first byte says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "tides/OceanTideProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const int samples = size ? 1 + data[0] % 64 : 1;
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  std::vector<QZ_OceanTideSample> out;
  std::string why;
  QZ_ReadOceanTideAnswer(path, samples, out, why);
  return 0;
}
