// Stepping through numbered event files of one folder (ev000001.sac,
// ev000002.sac ... and the same as recorder event files, .evt): the first part is opened, then the next and the
// previous event are loaded, and the last one is renamed away (the event
// file dispositions). The parts of the input make the folder (FuzzFolder.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "platform/Log.h"
#include "waveform/WaveDataEvt.h"
#include "waveform/WaveDataSac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "ev000001.sac");
  if (parts.empty()) return 0;
  const std::string& first = parts[0].path;
  auto step = [](QZ_WaveData& set, const std::string& path) {
    if (!set.ReadFile(path, 1, 0, 0)) return;
    set.LoadEvent(1, 0);
    set.LoadEvent(-1, 0);
    set.LoadEvent(1, 2);
    (void)set.GetEventNumber();
  };
  if (first.size() >= 3 && first.compare(first.size() - 3, 3, "evt") == 0) {
    QZ_WaveDataEVT set;
    step(set, first);
  } else {
    QZ_WaveDataSAC set;
    step(set, first);
  }
  return 0;
}
