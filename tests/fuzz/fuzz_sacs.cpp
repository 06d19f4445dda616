// The ".sacs" set: as a SAC set in memory and as a waveform set.
#include "FuzzInput.h"
#include "waveform/WaveDataSac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".sacs");
  {
    QZ_WaveDataSAC_Ex set;
    set.ReadSacsFile(path);
  }
  {
    QZ_WaveDataSAC_Ex set;
    set.ReadFile(path, 1);
  }
  return 0;
}
