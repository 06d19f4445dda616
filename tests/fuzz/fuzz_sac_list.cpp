// A list of SAC files into one set: the same file three times, so that the
// three components of a station are aligned.
#include "FuzzInput.h"
#include "waveform/WaveDataSac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".BHZ.sac");
  QZ_WaveDataSAC set;
  set.LoadSacFiles({path, path, path});
  return 0;
}
