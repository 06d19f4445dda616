// CSV tables, read into a fresh table and into one that holds data.
#include "FuzzInput.h"
#include "core/MultiVar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".csv");
  QZ_MultiVarObj fresh;
  fresh.ReadCsv(path);
  QZ_MultiVarObj used;
  if (used.Allocate(3, 4)) {
    used.columnCount = 3;
    used.dataRowCount = 4;
    used.ReadCsv(path);
  }
  return 0;
}
