// Profile files on arbitrary bytes: a read that yields a section is also
// tabled, smoothed and written back.
// fuzz-deps: lv_faults lv_maplayers lv_platform
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "faults/GmapProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, "_profile.txt");
  QZ_GmapProfile layer(path);
  if (!layer.ReadFile(0)) return 0;
  QZ_MultiVarObj table;
  layer.MakeDataSheet(&table);
  layer.MeanVarianceTable(&table);
  layer.SmoothFunction();
  layer.WriteFile(lv_fuzz::ScratchFile(nullptr, 0, "_out.txt"));
  return 0;
}
