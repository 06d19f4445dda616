// River files (header lines with the coordinate and fault lines up to
// "X_COORD", then x y z points): read as a river layer, then its fractal
// length is computed and it is drawn.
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
#include "maplayers/GmapRiverSys.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::WriteNamed(data, size, "river.txt");
  QZ_GmapRiverSys layer(path);
  if (!layer.ReadFile(0)) return 0;
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(130, 150, 30, 45, 0, 0);
  QZ_MultiVarObj table;
  layer.RunOption(&proj, 20, &table);
  QImage image(64, 64, QImage::Format_RGB32);
  {
    platform::DC dc(&image);
    layer.Draw(dc, 0, 64, &proj, 0.0001f);
  }
  return 0;
}
