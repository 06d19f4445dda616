// Surface-load XML: read, the sums over its cells and history, written back
// and read again; the same bytes as an area-capacity table.
// fuzz-deps: lv_porepressure lv_maplayers lv_platform
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"
#include "platform/Portable.h"
#include "porepressure/SurfaceLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  QZ_GeoProj proj(138.0, 36.0);
  QZ_GeoProjMapper m(&proj);
  auto f = platform::File::FromBytes(bytes, "load.xml");
  QZ_SurfLoad s;
  if (s.ReadXml(f.get(), &m)) {
    const double t = s.history.empty() ? 0 : s.history.front().time;
    s.UpdateLoadsAtTime(t + 10);
    s.LoadChange(t, t + 100);
    QZ_MultiVarObj table;
    s.FillLevelHistoryTable(table);
    s.FillAreaCapacityTable(table);
    const std::string out = lv_fuzz::ScratchFile(nullptr, 0, ".out.xml");
    if (s.WriteXml(out)) {
      QZ_SurfLoad r;
      r.ReadXmlFile(out, &m);
    }
  }
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  s.ReadTable(path);
  return 0;
}
