// Point-set layers on arbitrary bytes: the first byte picks the reader (the
// point-set text map, the PSDATA01 point table, the catalogue layer with its
// header scan, or a cluster file over a small catalogue); each must refuse or
// read without crashing, then project and write what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size == 0) return 0;
  static const char* const kinds[] = {".psm", ".ps0", ".eqt", ".cls"};
  const int which = data[0] % 4;
  const std::string path = lv_fuzz::ScratchFile(data + 1, size - 1, kinds[which]);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(120, 150, 20, 50, 0, 0);
  const std::string out = path + ".out.ps0";
  switch (which) {
    case 0: {
      QZ_GmapPs ps(path, "");
      if (ps.ReadFile()) {
        ps.Project(&proj);
        float v[16];
        ps.GetFilteredValues(v, 16, 0, &proj);
        ps.WriteFile(out, &proj, nullptr);
      }
      break;
    }
    case 1: {
      QZ_GmapPs_ ps(path, "p");
      if (ps.ReadFile()) {
        ps.Project(&proj);
        ps.WriteFile(out, &proj, nullptr);
      }
      break;
    }
    case 2: {
      QZ_GmapPs_EQ eq(path, "e");
      if (eq.ReadFile(data[0] & 4)) {
        eq.Project(&proj);
        eq.MarkForeMainAfter(&proj, 4.5, 1.0);
        eq.WriteFile(out, &proj, nullptr);
      }
      break;
    }
    default: {
      QZ_GmapPs_EQ eq("none.eqt", "e");
      eq.quakes.resize(8);
      eq.MarkClustersFromFile(path);
      break;
    }
  }
  std::remove(out.c_str());
  return 0;
}
