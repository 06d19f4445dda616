// Navi files of the navigation track layer: the bytes read as a Navi file,
// drawn, written back (and read again with the same track count), and
// exported as KML placemarks and MIF polylines.
// fuzz-deps: lv_mapapp lv_platform
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "mapapp/GmapNavi.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".nvi");
  QZ_GmapNavi layer(path);
  if (!layer.ReadFile(0)) return 0;
  QZ_GeoProj proj(139.25, 35.25);
  proj.SetRegion(138, 141, 34, 37, 0, 0);
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(0);
  {
    platform::DC dc(&image);
    layer.Draw(dc, 0, 96, &proj, 90.0f / 300000);
  }
  const std::string back = path + ".back.nvi";
  const int tracks = layer.WriteFile(back);
  QZ_GmapNavi again(back);
  if (tracks > 0 && again.ReadFile(0) && again.GetObjectCount() > tracks) std::abort();
  std::remove(back.c_str());
  const std::string kml = path + ".kml";
  if (std::FILE* f = std::fopen(kml.c_str(), "w")) {
    layer.ExportKml(0, f);
    std::fclose(f);
  }
  std::remove(kml.c_str());
  const std::string mif = path + ".mif";
  layer.ExportMif(mif);
  std::remove(mif.c_str());
  return 0;
}
