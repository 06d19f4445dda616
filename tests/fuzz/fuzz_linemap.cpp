// Line-map files: the layer reads the header and type table, then draws the
// lines straight from the open file; the same bytes with "LINK" in front
// are loaded into objects and drawn from them. Counts beyond the file must
// end the lines without a huge allocation.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapLine.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

namespace {
void LineMapFuzzDraw(QZ_GmapLine& layer) {
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(130, 150, 30, 45, 0, 0);
  // Every type and flag shown, so every block is drawn.
  layer.header.lower[1] = -1e9, layer.header.upper[1] = 1e9;
  layer.header.lower[2] = -1e9, layer.header.upper[2] = 1e9;
  QImage image(64, 64, QImage::Format_RGB32);
  platform::DC dc(&image);
  layer.Draw(dc, 0, 64, &proj, 0.0001f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  {
    QZ_GmapLine streamed(lv_fuzz::ScratchFile(data, size, ".txt"));
    if (streamed.ReadFile(0)) LineMapFuzzDraw(streamed);
  }
  std::string linked = "LINE_MAP LINK\n";
  linked.append(reinterpret_cast<const char*>(data), size);
  // The input's own first line becomes the title line and so on.
  QZ_GmapLine loaded(
      lv_fuzz::ScratchFile(reinterpret_cast<const uint8_t*>(linked.data()), linked.size(), ".lnk"));
  if (loaded.ReadFile(0)) LineMapFuzzDraw(loaded);
  return 0;
}
