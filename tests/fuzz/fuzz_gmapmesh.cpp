// Gridded mesh files: the "Gmap formatted" mesh file (binary and text data),
// plain mesh texts, and the polygon companion, through the layer's reader.
#include <string>

#include "FuzzInput.h"
#include "maplayers/GmapMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".xyz");
  for (int headerOnly : {0, 1}) {
    QZ_GmapMesh m(path);
    m.ReadFile(headerOnly);
  }
  QZ_GmapMesh p("polygon");
  p.ReadPolygonFile(path);
  return 0;
}
