// GPS receiver logs on arbitrary bytes: the satellite check over several
// epochs and the position series, one receiver carrying its orbits and
// epoch from one reading into the next as in the program.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "mapapp/GpsReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".gps");
  QZ_GpsReceiver receiver;
  QZ_MultiVarObj table;
  receiver.CheckSatellitePositions(path, &table, 3);
  receiver.ReadPositionLog(path, &table, 50);
  receiver.CheckSatellitePositions(path, &table, 1);
  return 0;
}
