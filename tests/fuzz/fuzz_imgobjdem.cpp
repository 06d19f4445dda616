// The level readers of elevation objects and the run-length writer: the
// bytes as a LEM level (and compressed in place), as a BIL level with its
// header (input layout of FuzzPair.h) and as a mesh text page, each drawn
// whole and through a window.
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/ImgObjDem.h"
#include "platform/Dib.h"

namespace {

void FuzzImgObjDemDraw(const std::string& path) {
  QZ_ImgObjDem obj(139, 36, 140, 35);
  obj.AddSource(64, 48, path);
  platform::Dib dib;
  obj.MakeImage(dib, nullptr, 0, 0, 10);
  QZ_SampleBox box{3, 5, 40, 30};
  obj.MakeImage(dib, &box, 0, -100, 0.5f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string lem = lv_fuzz::ScratchFile(data, size, ".lem");
  FuzzImgObjDemDraw(lem);
  if (CompressLemFile(lem)) FuzzImgObjDemDraw(lem);
  FuzzImgObjDemDraw(lv_fuzz::WritePair(data, size, "grid", "dem", "hdr"));
  FuzzImgObjDemDraw(lv_fuzz::ScratchFile(data, size, ".txt"));
  return 0;
}
