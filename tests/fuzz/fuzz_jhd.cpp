// The joint hypocentre determination's readers on arbitrary bytes: the input
// gives "station.txt" and "phase.txt" of a scratch folder (parts split at
// "\n@@ name"), and a two-iteration run goes over them in a four-layer model.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  lv_fuzz::WriteParts(data, size, "station.txt", 4);
  static QZ_Earth_LayEHS* model = [] {
    auto* m = new QZ_Earth_LayEHS(3e10, 3e10);
    m->SetModelFourLayer();
    return m;
  }();
  QZ_EqLocation loc;
  loc.SetEarthModel(model);
  loc.nIter = 2;
  loc.ResetSdCuts();
  std::string dir = lv_fuzz::PartsFolder();
  dir.pop_back();
  loc.RunJhd(dir);
  return 0;
}
