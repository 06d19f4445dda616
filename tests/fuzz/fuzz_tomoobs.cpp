// Tomography observation files (travel-time texts, value files): read into
// the synthetic survey as "Load travel time" and "Load Cell/Node Values" do,
// and station lists as a model file's.
#include <string>

// fuzz-deps: lv_tomography lv_platform

#include "FuzzInput.h"
#include "tomography/TomoEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  // The synthetic survey is made once (its travel times take a ray tracing of
  // a third of a second); each input is read into it anew.
  static QZ_Tomo2D* survey = [] {
    auto* e = new QZ_Tomo2D;
    e->NewModel("");
    return e;
  }();
  survey->GetObservations()->ReadObservations(path);
  survey->GetMesh()->ReadValuesFile(path, false);
  QZ_Tomo2D engine;
  engine.DropFile(path);
  LObsData stations;
  if (stations.ReadStations(path)) stations.ReadObservations(path);
  return 0;
}
