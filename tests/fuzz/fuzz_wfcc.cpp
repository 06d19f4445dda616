// Cross-correlation (WFCC) files and the cluster counts made from them.
#include <vector>

#include "FuzzInput.h"
#include "waveform/WaveXcorr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  QZ_WfccData w;
  // Clustering costs grow with the square of the events; the reader itself is
  // what is fuzzed here, so only small sets are clustered.
  if (QZ_WaveXcorr::ReadWfcc(path, w) && w.n <= 200) {
    std::vector<double> ccth, byDist, byCorr;
    QZ_WaveXcorr::ClusterCounts(w, ccth, byDist, byCorr);
  }
  return 0;
}
