// FK input file reader on arbitrary bytes: tags, layer rows, the thirteen
// parameters and the distance block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "earth/FK.h"
#include "platform/Log.h"
#include "platform/Portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  auto file = platform::File::FromBytes(std::string(reinterpret_cast<const char*>(data), size),
                                        "fuzz_fk.txt");
  QZ_FkInput in;
  std::string why;
  if (ReadFkInput(file.get(), in, &why)) {
    QZ_FK fk;
    if (fk.SetRows(in.rows.data(), in.layerCount)) fk.SetSourceReceiver(10, 0);
  }
  return 0;
}
