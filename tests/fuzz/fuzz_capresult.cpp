// CAP result texts and bootstrap lists on arbitrary bytes: the head lines
// with the best solution, the station lines of three or five windows, and
// the bootstrap table, the window files its station lines name, the event
// time and the planes and axes of its mechanism.
// fuzz-deps: lv_earth_gmap
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  const std::string path = lv_fuzz::ScratchFile(data, size, "_CAP_out.txt");
  QZ_CapBest best;
  std::vector<std::string> head;
  ReadCapResultHead(path, best, &head);
  int y, mo, d, h, mi;
  double sec;
  CapEventTime(best.eventName, y, mo, d, h, mi, sec);
  CapEventTime(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64)), y, mo,
               d, h, mi, sec);
  CapPlanesAndAxes(best);
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  for (int n = 0; n < 200 && std::getline(lines, line); ++n) {
    QZ_CapResultStation s;
    ParseCapStationLine(line, s);
  }
  QZ_MultiVarObj table;
  ReadCapBootstrapList(path, &table);
  std::vector<std::string> windows;
  QZ_GmapEarth::ListCapWindowFiles(path, windows);
  return 0;
}
