// The readers of the relocation stage on their own: a control file in either
// layout (the engine's five file names or the published nine, IMOD 0, 1 or
// 5, with or without capacities), then the event, station, dt.cc and dt.ct
// files it names (parts of the input, FuzzFolder.h; the first is the
// control file), loaded and screened without relocating.
// fuzz-deps: lv_hypodd lv_earth lv_core lv_platform
#include <cstddef>
#include <cstdint>

#include "FuzzFolder.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<lv_fuzz::FolderPart> parts =
      lv_fuzz::WriteParts(data, size, "hypoDD.inp", 6);
  if (parts.empty()) return 0;
  QZ_HypoDD engine;
  const std::string& control = parts.front().path;
  if (!engine.Load_HypoDD_inp(control)) return 0;
  const std::string folder = HypoDDFolderOf(control);
  for (std::string* name :
       {&engine.ccFile, &engine.ctFile, &engine.eventFile, &engine.stationFile})
    *name = HypoDDJoin(folder, *name);
  engine.Load_data();
  return 0;
}
