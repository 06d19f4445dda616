// The frequency-wavenumber run on arbitrary input files: the FK input (and a
// model file it names) read, checked and, when it passes and is small, run
// for its own distances into a Green-function folder beside it. The parts of the input
// make the folder (FuzzFolder.h); the first is the input file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "core/TextReader.h"
#include "earth/FK.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "FK_inp.txt");
  if (parts.empty()) return 0;
  // The run is made only for inputs of a few seconds' work under the
  // sanitizers: the reading and the checks are the target, the wavenumber
  // integration of a large input only takes its time.
  {
    QZ_TextReader reader;
    if (!reader.Open(parts[0].path)) return 0;
    QZ_FkInput in;
    std::string why;
    if (ReadFkInput(reader.GetFile(), in, &why)) {
      const QZ_FkParams& q = in.par;
      const bool small = q.nums <= 256 && q.smooth <= 1 && in.layerCount <= 2 &&
                         in.distances.size() <= 1 && q.delk >= 0.5 && q.kmax <= 5;
      if (!small) return 0;
    }
  }
  QZ_FK fk;
  fk.Run(parts[0].path, 10, 0, nullptr, 0, nullptr);
  return 0;
}
