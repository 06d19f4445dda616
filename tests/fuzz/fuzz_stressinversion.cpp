// The files of the damped stress inversion: the mechanism data file, the
// inversion result file (ReadBoxTable) and the bootstrap file, each read
// from the same bytes; a data file that reads is also solved.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "seismicity/StressInversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  QZ_StressInversion inv;
  QZ_StressGrid grid;
  std::vector<QZ_StressDatum> lines;
  if (inv.ReadData(path, grid, lines) && lines.size() <= 2000) {
    double misfit = 0, variance = 0;
    inv.Solve(grid, lines, 1.4, 0.5, misfit, variance);
  }
  std::vector<QZ_StressBox> boxes;
  inv.ReadBoxTable(path, boxes);
  std::vector<QZ_StressInversion::Sample> samples;
  inv.ReadBootstrap(path, grid, samples);
  return 0;
}
