// The files of the stress inversion read from the same bytes: the mechanism
// data file (inverted when it holds few events), the inversion file
// (ReadBoxTable) and the bootstrap file (ReadResults, WriteUncertainty).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "seismicity/StressInversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  QZ_StressInversion inv;
  if (size < 4096) {
    double misfit = 0, norm = 0;
    inv.Run(path.c_str(), 1.4, &misfit, &norm, 0.5);
    inv.RunBootstrap(path.c_str(), 3, 0.5, 1.4, 0.5);
  }
  int count = 0;
  std::unique_ptr<StressBoxRecord[]> boxes(inv.ReadBoxTable(path.c_str(), &count));
  QZ_MultiVarObj table;
  inv.ReadResults(path.c_str(), 95, 1, 0, 0, 0, 0, &table);
  inv.WriteUncertainty(path.c_str(), 95, 1);
  // The files the runs write next to the input.
  const std::string stem = path.substr(0, path.size() - 4);
  for (const char* made :
       {"_inversion.txt", "_inversion_tri_mesh.txt", "_inversion_optfault_CSV.cmt",
        "_bootstrape.txt", "_uncert_STRINV.txt", "_mean.txt"})
    std::remove((stem + made).c_str());
  return 0;
}
