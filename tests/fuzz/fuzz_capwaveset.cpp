// A loaded waveform set as the CAP inversion on a set takes it (the stations'
// T, R and Z traces by component letter, the event from the first trace's
// SAC header, the Green sets of the folder) at a small grid, and the folder's
// ".sacs" sets as a library of CAP working folders. The parts make the
// folder (FuzzFolder.h); "set.sacs" is the loaded set. No FK input is kept:
// a missing Green function ends the run instead of computing one.
// fuzz-deps: lv_earth_gmap
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "earth/CAP.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "waveform/WaveDataSac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  platform::LogRecorder quiet;
  platform::MessageRecorder boxes;
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "set.sacs");
  if (parts.empty()) return 0;
  const std::string& folder = lv_fuzz::PartsFolder();
  std::error_code ec;
  for (const lv_fuzz::FolderPart& p : parts)
    if (p.name.find("FK_inp") != std::string::npos) fs::remove(p.path, ec);
  QZ_WaveDataSAC_Ex set;
  if (set.ReadFile(folder + "set.sacs", 1) > 0 && set.GetTraceCount() > 0 &&
      set.GetTraceCount() <= 60) {
    QZ_CAP cap;
    cap.SetDefaults(4.0f, -1);
    const double delta = set.GetTrace(0)->GetDelta();
    cap.params.dt = delta > 1e-3 && delta < 10 ? static_cast<float>(delta) : 0.1f;
    cap.params.mwGrid[0] = 4.0f, cap.params.mwGrid[1] = 4.2f, cap.params.mwGrid[2] = 0.1f;
    const int count[3] = {4, 3, 3};
    for (int k = 0; k < 3; ++k) cap.params.sdrCount[k] = count[k], cap.params.sdrStep[k] = 20;
    cap.greenFolders[0] = folder;
    cap.workingFolder = folder + "work/";
    fs::create_directories(cap.workingFolder, ec);
    cap.RunOnWaveSet(&set, 10.0f);
    cap.RunOnWaveSet(&set, -3.0f);
  }
  // The library: small sets only (resampling is the work, not the reading).
  bool small = true;
  for (const lv_fuzz::FolderPart& p : parts) small = small && p.bytes.size() < 65536;
  if (small) {
    QZ_GmapEarth layer;
    std::string notes;
    layer.PrepareCapFolders(folder, folder + "out/", 0.0f, nullptr, &notes);
  }
  return 0;
}
