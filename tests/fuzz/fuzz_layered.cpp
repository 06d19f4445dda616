// Layered velocity-model files, the model plot and the spline refinement.
#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "earth/LayeredEarth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".vel");
  QZ_Earth_LayEHS model(3e10, 3e10);
  if (model.ReadModelFile(path)) {
    QZ_MultiVarObj plot, refined;
    model.PlotModel(plot);
    model.RefineBySpline(refined, 4, 2);
  }
  return 0;
}
