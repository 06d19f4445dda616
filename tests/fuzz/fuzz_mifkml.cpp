// MIF and KML line work: the first byte picks the reader (even MIF, odd
// KML); the layer reads the rest, then draws, writes MIF and KML back into
// the scratch folder and computes its direction histogram.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMif.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size < 1) return 0;
  const bool kml = data[0] & 1;
  const std::string path = lv_fuzz::WriteNamed(data + 1, size - 1, kml ? "lines.kml" : "lines.mif");
  QZ_GmapMif layer(path);
  if (!layer.ReadFile(0)) return 0;
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(130, 150, 30, 45, 0, 0);
  QImage image(64, 64, QImage::Format_RGB32);
  {
    platform::DC dc(&image);
    layer.Draw(dc, 0, 64, &proj, 0.0001f);
  }
  layer.WriteFile(lv_fuzz::PairFolder() + "/out.mif", &proj);
  layer.WriteFile(lv_fuzz::PairFolder() + "/out.kml", &proj);
  QZ_MultiVarObj table;
  layer.RunOption(&proj, 1, &table);
  return 0;
}
