// The SAC sets CAP reads and FK writes: a CAP input with its observed
// records (<sac folder>/<station>_T.sac, _R, _Z) and Green-function sets
// (".sacs" or ten ".sac" files), run as the inversion, the full-wave
// variant and the doublet without computing missing Green functions; the
// ".sacs" sets of the folder as the synthetics' table and as the Green set
// of a double-couple synthetic. The parts of the input make the folder
// (FuzzFolder.h); the first is the CAP input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "earth/CAP.h"
#include "earth/PointSource.h"
#include "platform/Log.h"
#include "platform/Portable.h"
#include "waveform/WaveDataSac.h"

namespace {

// Grid nodes of a run: the search over them is the inversion's own work,
// not reading; larger grids are not run.
bool SmallSearch(const std::string& path) {
  QZ_TextReader reader;
  platform::File* file = reader.Open(path.c_str());
  if (!file) return false;
  QZ_CapInput in;
  std::string why;
  if (ReadCapInput(file, in, &why) <= 0) return true;  // refused early: cheap
  double nodes = 1;
  for (int k = 0; k < 6; ++k) {
    const double step = in.range[k][2];
    const double span = in.range[k][1] - in.range[k][0];
    if (!(step > 0) || !(span >= 0)) continue;
    nodes *= 1 + span / step;
  }
  return nodes * double(in.stations.size() + 1) * (in.bootstrap + 1) < 20000 &&
         in.pnlWindow + in.surfaceWindow < 2000 * (in.dt > 0 ? in.dt : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  static const std::filesystem::path home = std::filesystem::current_path();
  const std::vector<lv_fuzz::FolderPart> parts =
      lv_fuzz::WriteParts(data, size, "CAP_inp_0100.txt");
  if (parts.empty()) return 0;
  const std::string& folder = lv_fuzz::PartsFolder();
  if (SmallSearch(parts[0].path)) {
    for (int mode = 0; mode < 3; ++mode) {
      QZ_CAP cap;
      cap.workingFolder = folder;
      QZ_CapSolution result;
      if (mode == 0) cap.Run(parts[0].path, false, -10, -999, -1, &result);
      if (mode == 1) cap.RunFullWave(parts[0].path, false, -10);
      if (mode == 2) {
        cap.InitDoublet();
        cap.RunDoublet(parts[0].path, false, -10, 0.5f, 0.4f, &result);
        cap.DestroyDoublet();
      }
      // The run works in the input's folder: back to where the campaign
      // writes its findings.
      std::error_code ec;
      std::filesystem::current_path(home, ec);
    }
  }
  QZ_SynthContext context;
  QZ_MultiVarObj table;
  context.LoadSacSets(folder, folder, &table);
  for (const lv_fuzz::FolderPart& p : parts) {
    if (p.name.size() < 6 || p.name.compare(p.name.size() - 5, 5, ".sacs") != 0) continue;
    QZ_SourcePar source;
    source.greenFolder = folder;
    source.greenBase = p.name.substr(0, p.name.size() - 5);
    source.SetTrapezoidSource(0.2f, 0.6f, 0.1);
    QZ_WaveDataSAC_Ex out;
    source.RunDoubleCouple(30, 4.5f, 10, 60, 40, &out);
  }
  return 0;
}
