// Poroelastic wave model texts: the 3-D and the x-z reader on the same
// bytes, then the source tables of what was read, and the wave layer's
// snapshot reader on the bytes as a snapshot of a small model.
// fuzz-deps: lv_porepressure lv_waveform lv_maplayers lv_numerics lv_core lv_platform
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "porepressure/GmapMac.h"
#include "porepressure/MacWave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QZ_MacWave3D::cellLimit = 1 << 16;
  const std::string path = lv_fuzz::ScratchFile(data, size, ".mac");
  {
    QZ_MacWave3D e;
    if (e.ReadModel(path)) {
      QZ_MultiVarObj t;
      e.SourceDistributionTable(0, &t);
      if (e.nt <= 100000) e.SourceFunctionTable(0, &t);
    }
    QZ_MacWave2D f;
    f.ReadModel(path);
  }
  // A snapshot for a 4 x 4 x 4 model.
  static const char kModel[] =
      "<mesh>\n<x> min=0 max=3 ng=4 </x>\n<y> min=0 max=3 ng=4 </y>\n<z> min=0 max=3 ng=4 "
      "</z>\n</mesh>\n<formation>\nstra phai=0.2\n</formation>\n";
  static const std::string model = lv_fuzz::ScratchFile(reinterpret_cast<const uint8_t*>(kModel),
                                                        sizeof kModel - 1, ".model.mac");
  const std::string snap = lv_fuzz::ScratchFile(data, size, ".xyz");
  QZ_GmapMac layer(model);
  if (layer.LoadModel(model)) {
    layer.LoadSnapshot(snap);
    layer.DifferenceSnapshot(snap, 1, -1);
  }
  return 0;
}
