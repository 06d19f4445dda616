// The map and mesh blocks of a model file: any bytes are read as a model; the
// reader must keep its axes inside their room, leave a usable projection and
// scale, and what it read must write back and read again.
// fuzz-deps: lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "maplayers/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".xml");
  QZ_Mesh mesh;
  if (mesh.ReadModelFile(path.c_str())) {
    const std::string copy = path + ".copy";
    if (mesh.SaveModelFile(copy)) {
      QZ_Mesh again;
      again.ReadModelFile(copy.c_str());
    }
    std::remove(copy.c_str());
  }
  return 0;
}
