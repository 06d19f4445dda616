// Coulomb project files: the whole read into an engine, with the sources it
// names (resolved beside the scratch file) and its surface loads.
// fuzz-deps: lv_coulomb lv_platform
#include <string>

#include "FuzzInput.h"
#include "coulomb/Coulomb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".xml");
  QZ_Coulomb c;
  std::string error;
  if (c.LoadProject(path, &error)) {
    c.LinkFaultChain();
    c.SourcesText();
  }
  return 0;
}
