// STR structure-line files in degree and map modes (the header names the
// projection and the survey origin): read, drawn and written back in
// degree mode into the scratch folder.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapStr.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::WriteNamed(data, size, "lines.str");
  QZ_GmapStr layer(path, "fuzz");
  if (!layer.ReadFile(0)) return 0;
  for (const QZ_StrLine& s : layer.lines)
    if (s.count < 2 || s.count > QZ_GmapStr::kMaxVertices || s.count != int(s.vertices.size()))
      std::abort();
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(130, 150, 30, 45, 0, 0);
  QImage image(64, 64, QImage::Format_RGB32);
  {
    platform::DC dc(&image);
    layer.Draw(dc, 0, 64, &proj, 0.0001f);
  }
  layer.WriteFile(lv_fuzz::PairFolder() + "/out.str");
  return 0;
}
