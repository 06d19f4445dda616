// LEM grids: the first and the last frame.
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "core/LemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".lem");
  for (int frame : {0, -1}) {
    // Declared inside the loop so that the read with frame -1 starts from fresh outputs, not from
    // what frame 0 left behind.
    QZ_LemHeader h;
    std::vector<double> v;
    double t = 0;
    std::string err;
    QZ_LemRead(path.c_str(), frame, h, v, &t, &err);
  }
  return 0;
}
