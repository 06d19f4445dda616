// NMEA "$GPGGA" sentences of a GPS receiver on a serial port: the bytes of
// one read (at most 1000, as the link reads them) parsed as a fix; a fix it
// accepts holds finite numbers inside the globe.
// fuzz-deps: lv_mapapp lv_platform
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "mapapp/GpsLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size < 1000 ? size : 1000);
  QZ_GpsFix fix;
  if (!QZ_GpsLink::ParseGga(text.c_str(), fix)) return 0;
  if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude) ||
      std::fabs(fix.latitude) > 90 || std::fabs(fix.longitude) > 180)
    std::abort();
  return 0;
}
