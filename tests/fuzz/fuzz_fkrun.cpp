// The frequency-wavenumber run on arbitrary input files: the FK input (and a
// model file it names) read, checked and, when it passes, run for its own
// distances into a Green-function folder beside it. The parts of the input
// make the folder (FuzzFolder.h); the first is the input file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "earth/FK.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "FK_inp.txt");
  if (parts.empty()) return 0;
  QZ_FK fk;
  fk.Run(parts[0].path, 10, 0, nullptr, 0, nullptr);
  float one = 20;
  QZ_FK again;
  again.Run(parts[0].path, 5, 0, &one, 1, nullptr);
  return 0;
}
