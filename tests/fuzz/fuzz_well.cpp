// Well lists: the well layer reads any bytes through the geo-object text map
// reader, draws where the region meets its box and writes its short list of
// the wells inside the region into the scratch folder.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapWell.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QZ_GmapWell layer(lv_fuzz::ScratchFile(data, size, ".well"), "");
  if (!layer.ReadFile(0)) return 0;
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(130, 150, 30, 45, 0, 0);
  {
    QImage image(64, 64, QImage::Format_RGB32);
    platform::DC dc(&image);
    layer.Draw(dc, 0, 64, &proj, 0.0001f);
  }
  const std::string list = lv_fuzz::PairFolder() + "/short.txt";
  lv_fuzz::PairFiles().insert(list);
  layer.WriteFile(list, &proj);
  return 0;
}
