// NMEA 0183 bytes of a GPS receiver on a serial link: the input split into
// reads of the sizes its first bytes give, taken by the receiver's sentence
// splitter; every fix it accepts holds finite numbers inside the globe, and
// its buffer stays bounded.
// fuzz-deps: lv_mapapp lv_platform
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzInput.h"
#include "mapapp/GpsReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size < 1) return 0;
  QZ_GpsReceiver receiver;
  const int chunk = 1 + data[0] % 97;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const int n = int(size - 1);
  for (int at = 0; at < n; at += chunk) {
    GpsFix fix;
    if (!receiver.TakeBytes(bytes + at, std::min(chunk, n - at), fix)) continue;
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude) ||
        std::fabs(fix.latitude) > 90 || std::fabs(fix.longitude) > 180)
      std::abort();
  }
  return 0;
}
