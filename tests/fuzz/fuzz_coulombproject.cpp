// Coulomb project files: the whole read into an engine, with the sources it
// names (resolved beside the scratch file) and its surface loads; and the
// same bytes as the files a project names: a finite-fault file (".txt") and
// a file of fault lines.
// fuzz-deps: lv_coulomb lv_platform
#include <string>

#include "FuzzInput.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".xml");
  QZ_Coulomb c;
  std::string error;
  if (c.LoadProject(path, &error)) {
    c.LinkFaultChain();
    c.SourcesText();
  }
  for (const char* suffix : {".txt", ".csv"}) {
    QZ_CoulombProject project;
    QZ_CoulombProjectReader reader(project);
    reader.ReadSourceBlocks(lv_fuzz::ScratchFile(data, size, suffix));
  }
  return 0;
}
