// CT volumes: the same bytes as an LM3 volume, an AVS field file and each raw
// scanner slice kind, loaded fresh and appended, then turned and stored.
// fuzz-deps: lv_tomography lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "tomography/CtVolume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  for (const char* suffix : {".lm3", ".fld", ".dr", ".ct", ".rw3", ".rc0"}) {
    const std::string path = lv_fuzz::ScratchFile(data, size, suffix);
    QZ_Mat3D m;
    if (m.LoadFile(path) && !m.IsEmpty()) {
      m.LoadFile(path, true);
      m.Turn90();
      m.Rotate(30);
      m.FlipZ();
      m.ClampCursor();
    }
  }
  return 0;
}
