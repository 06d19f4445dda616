// Focal-mechanism files on arbitrary bytes: the first byte picks the name the
// rest is read under (NDK, CMT text, column layouts, CSV list); a read that
// yields mechanisms is also projected, drawn and written back.
// fuzz-deps: lv_maplayer_mech lv_faults lv_maplayers lv_platform
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GeoProj.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size == 0) return 0;
  static const char* const kinds[] = {".ndk", ".cmt", ".emt", "_csv.txt"};
  const std::string path = lv_fuzz::ScratchFile(data + 1, size - 1, kinds[data[0] % 4]);
  QZ_GmapPs_EQMT layer(path, "fuzz");
  if (!layer.ReadFile(0)) return 0;
  std::unique_ptr<QZ_GeoProj> proj(QZ_GeoProj::CreateFromText("proj=lambert pC_lo=137 pC_la=36"));
  if (!proj) return 0;
  proj->SetRegion(120, 155, 20, 50, -700, 10);
  layer.Project(proj.get());
  QImage image(64, 64, QImage::Format_RGB32);
  {
    platform::DC dc(&image);
    layer.Draw(dc, 32, 32, proj.get(), 0.0001f);
    dc.Close();
  }
  layer.WriteFile(lv_fuzz::ScratchFile(nullptr, 0, ".cmt"));
  return 0;
}
