// CAP input file reader on arbitrary bytes: the header lines, Green-function
// sets with their regions, the parameter lines, the grid and the stations.
#include <cstddef>
#include <cstdint>
#include <string>

#include "earth/CAP.h"
#include "platform/Log.h"
#include "platform/Portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  auto file = platform::File::FromBytes(std::string(reinterpret_cast<const char*>(data), size),
                                        "CAP_inp_0050.txt");
  QZ_CapInput in;
  std::string why;
  ReadCapInput(file.get(), in, &why);
  CapFileToken(in.modelId);
  for (const auto& s : in.stations) CapStationTail(s.name);
  return 0;
}
