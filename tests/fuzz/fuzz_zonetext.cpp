// Zone texts of hours and minutes ("+0530", "fntz800"), and the civil time
// they move: any bytes are read or refused, and a read zone moves a date
// without leaving the calendar.
// fuzz-deps: lv_core
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "core/DateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  float hours = 0;
  if (ParseZoneText(text.c_str(), &hours)) {
    if (hours < -24 || hours > 24) std::abort();
    int y = 2026, mo = 2, d = 28, h = 23, mi = 59;
    double s = 59.5;
    ShiftCivilTime(y, mo, d, h, mi, s, double(hours) * 3600);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s >= 60)
      std::abort();
  }
  return 0;
}
