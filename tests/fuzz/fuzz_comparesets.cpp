// Comparison waveforms on arbitrary bytes: the bytes are read as a SAC set
// into the event layer as its loaded set and again as its comparison set,
// which pairs the traces by their codes and cuts each pair to a common
// start from the header words; the overlay copy and the swap follow.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "mapapp/GmapSeisEvt.h"
#include "waveform/WaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "_compare.sacs");
  QZ_GmapSeisEvt layer("", "Seismic Events");
  if (layer.LinkWaveformsToEvent(path, 1023, 0, -1) <= 0) return 0;
  layer.LoadComparisonWaveforms(path);
  layer.GetWorkingWaveData(true);
  layer.SwapWaveData();
  layer.SwapWaveData();
  return 0;
}
