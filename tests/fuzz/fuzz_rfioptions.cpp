// The search options of the neighbourhood algorithm ("<neighbour" block of a
// project or an "na.in" file) on arbitrary bytes; options that read are
// checked against a search of four parameters, and a small search is
// initialised and sampled once (no reports written).
#include <cstddef>
#include <cstdint>
#include <string>

#include "earth/NA.h"
#include "platform/Log.h"
#include "platform/Portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  auto file =
      platform::File::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "na.in");
  QZ_NA na;
  na.nd = 4;
  na.rangeMin.assign(4, 0.0f);
  na.rangeMax.assign(4, 1.0f);
  na.scales.assign(5, 0.0f);
  std::string why;
  if (!na.ReadOptions(file.get(), &why)) return 0;
  if ((long long)na.ns * na.itmax + na.nsi > 5000) return 0;  // the search's own work
  if (na.NA_initialize()) {
    na.InitialSample();
    na.Iterate();
  }
  return 0;
}
