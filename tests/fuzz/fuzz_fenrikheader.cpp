// The modules' shared document's scan of a text before it opens it: the
// header line's "lib=" and "mode=" and the model sections, then the
// simulator back-end the header names.
// fuzz-deps: lv_app
#include <string>

#include "FuzzInput.h"
#include "app/FenrikOpen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".fqt");
  const QZ_FenrikHeader header = QZ_ReadFenrikHeader(path);
  if (!header.lib.empty()) QZ_FindSimulatorBackend(header.lib, header.mode);
  QZ_ClassifyFenrikPath(path);
  return 0;
}
