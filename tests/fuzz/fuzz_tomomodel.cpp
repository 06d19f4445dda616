// Tomography model files (*.msd): mesh text, value sections, station lists,
// observation sections and the draw block, read as File > Open does.
#include <string>

// fuzz-deps: lv_tomography lv_platform

#include "FuzzInput.h"
#include "tomography/TomoEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".msd");
  QZ_Tomo2D engine;
  if (engine.OpenModel(path)) {
    double m = 0;
    engine.VelocityStep(&m);
    engine.AttenuationStep(&m);
  }
  return 0;
}
