// Space-time ETAS input on arbitrary bytes: the first byte picks whether the
// rest is read as a control file, an EQT catalogue or a column catalogue.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "core/DateTime.h"
#include "seismicity/EtasSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size == 0) return 0;
  const int kind = data[0] % 3;
  static const char* const suffix[] = {"_in.txt", ".eqt", ".txt"};
  const std::string path = lv_fuzz::ScratchFile(data + 1, size - 1, suffix[kind]);
  std::string err;
  if (kind == 0) {
    EtasSpaceControl c;
    ReadEtasSpaceControl(path, c, &err);
  } else {
    EtasCatalogueRead r;
    const double j1 = JulianDayOfDate(2000, 1, 1, 0, 0, 0, 0);
    ReadEtasSpaceCatalogue(path, j1, (data[0] & 4) ? 2.0 : -10.0, (data[0] & 8) ? 1e9 : 100.0,
                           (data[0] & 16) ? 3 : 1000000, r, &err);
  }
  return 0;
}
