// The saved state (*.sim) and history (*.sol) of a fault run, loaded into the
// demonstration 2-D model; the bytes are tried as both.
// fuzz-deps: lv_faults lv_maplayers lv_numerics lv_core lv_platform
#include "FuzzInput.h"
#include "faults/Fault2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  static QZ_Fault2D_3X* f = [] {
    auto* g = new QZ_Fault2D_3X;
    g->MakeDemo();
    return g;
  }();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".sim");
  double tag = 0;
  f->LoadState(path, &tag);
  f->LoadHistory(path);
  f->ResetState();
  f->ClearHistory();
  return 0;
}
