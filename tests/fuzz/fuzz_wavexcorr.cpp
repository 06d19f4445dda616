// Waveform similarity on arbitrary files: a pair-correlation (WFCC) file
// read and clustered into a report, the cross-correlation parameter file, a
// template scanned over a record (two SAC files), and the differential times
// of two event sets (.sacs) against an event list. The parts of the input
// make the folder (FuzzFolder.h): wfcc.txt, cc_2_dt.inp, master.sac,
// slave.sac, a.sacs, b.sacs and events.dat.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "platform/Log.h"
#include "waveform/WaveXcorr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "wfcc.txt");
  if (parts.empty()) return 0;
  const std::string dir = lv_fuzz::PartsFolder();
  QZ_WaveXcorr x;
  QZ_WfccData w;
  if (QZ_WaveXcorr::ReadWfcc(dir + "wfcc.txt", w) > 0) {
    std::vector<double> ccth, byDist, byCorr;
    QZ_WaveXcorr::ClusterCounts(w, ccth, byDist, byCorr);
    x.ClusterEvents(dir + "wfcc.txt", dir + "report.txt", x.params);
  }
  QZ_Cc2DtPar p;
  ReadCc2DtInput(dir + "cc_2_dt.inp", p);
  x.ScanTemplate(dir + "master.sac", dir + "slave.sac", x.params, dir + "scan");
  if (std::FILE* out = std::tmpfile()) {
    int nP = 0, nS = 0;
    x.CorrelateEventPair(dir + "a.sacs", dir + "b.sacs", dir + "events.dat", p, out, &nP, &nS);
    std::fclose(out);
  }
  return 0;
}
