// Fault text blocks: the plane, curved and two-dip readers over the same
// bytes, chained through one reading context.
// fuzz-deps: lv_faults lv_maplayers lv_platform
#include <string>

#include "FuzzInput.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"
#include "platform/Portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QZ_GeoProj proj(138.0, 36.0);
  QZ_GeoProjMapper m(&proj);
  QZ_FaultReadContext ctx;
  {
    auto f = platform::File::FromBytes(bytes, "block.txt");
    QZ_FaultPatch p;
    p.ReadText(f.get(), &m, 1000.0f, &ctx);
    p.Refresh();
  }
  ctx = QZ_FaultReadContext();
  QZ_FaultCurved a, b;
  {
    auto f = platform::File::FromBytes(bytes, "block.txt");
    a.ReadText(f.get(), &m, 1000.0f, &ctx);
    b.ReadText(f.get(), &m, 1000.0f, &ctx);
  }
  QZ_FaultCurved_2Dip d, e;
  {
    auto f = platform::File::FromBytes(bytes, "block.txt");
    d.ReadText(f.get(), &m, 1000.0f, &ctx);
    e.ReadText(f.get(), nullptr, 1000.0f, &ctx);
  }
  return 0;
}
