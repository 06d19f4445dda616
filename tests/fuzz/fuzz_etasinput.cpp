// The space-time ETAS run's input: its control file and the catalogue it
// names, read as a run starts (QZ_ETASx::ReadInput). The parts of the input
// make the folder (FuzzFolder.h); the first is the control file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "seismicity/EtasSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "etas_in.txt");
  if (parts.empty()) return 0;
  QZ_ETASx etas;
  int np = 0;
  double hmin = 0;
  etas.ReadInput(parts[0].path, np, hmin);
  return 0;
}
