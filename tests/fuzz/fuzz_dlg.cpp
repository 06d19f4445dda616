// Digital line graphs: the bytes as a DLG text file (header, area and line
// records) loaded by the DLG layer and drawn with every DLG flag, which
// writes the binary copy beside it; then the bytes as that binary copy of a
// small valid file, read instead of its text and drawn.
// fuzz-deps: lv_mapapp lv_platform
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "mapapp/GmapImgDlg.h"
#include "mapapp/ImgObjDlg.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"

namespace {

void FuzzDlgDraw(const std::string& path) {
  QZ_GmapImg_DLG layer(path);
  float box[4];
  layer.LoadLayerPalette(&box[0], &box[1], &box[2], &box[3]);
  QZ_GeoProj proj(139.25, 35.25);
  proj.SetRegion(138, 141, 34, 37, 0, 0);
  QImage image(96, 96, QImage::Format_ARGB32);
  for (int flag : {3, 2, 1, 0}) {
    layer.GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value = flag;
    image.fill(0);
    platform::DC dc(&image);
    layer.Draw(dc, 0, 96, &proj, 90.0f / 300000);
  }
  // Once a body is held, its counts name no more entries than it holds (a
  // header read alone gives the file's counts before the body is read).
  QZ_ImgObjDlg* d = layer.DlgObject();
  if (d && (!d->References().empty() || !d->Points().empty())) {
    const int n = d->ReferenceCount(), p = d->PointCount();
    if (n < 0 || p < 0 || std::size_t(n) > d->References().size() ||
        std::size_t(p) > d->Points().size())
      std::abort();
  }
}

// A small valid line graph: one area of one closed line and a road.
const char kFuzzDlgSeed[] =
    "DLG\nCELL\nFUZZ\n     3     0     0     4 0.1D+01\n 0.6378137D+07 0.0D+00\n"
    " 0.0D+00 0.0D+00 0.0D+00\n\n\n\n 0.0D+00 0.0D+00 0.0D+00 0.0D+00\n"
    "SW 35.0 139.0 0 0\nNW 35.5 139.0 0 500\nNE 35.5 139.5 500 500\nSE 35.0 139.5 500 0\n"
    "CATEGORY            0010     0     0 010     2     2 010     2     2\n"
    "A    1 0 0 0 1 0 0 0 0\n    -1\nA    2 1 1 0 1 0 1 0 0\n     1\n     1     0\n"
    "L    1    1    1    2    1            4     0     0\n"
    " 100 100 400 100 400 400 100 100\n"
    "L    2    2    2    1    1            2     1     0\n 50 250 450 250\n     0     0\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".dlg");
  const std::string dlb = path.substr(0, path.size() - 3) + "DLB";
  std::remove(dlb.c_str());
  FuzzDlgDraw(path);
  std::remove(dlb.c_str());
  // The bytes as the binary copy of the seed.
  const std::string seed = lv_fuzz::ScratchFile(reinterpret_cast<const uint8_t*>(kFuzzDlgSeed),
                                                sizeof kFuzzDlgSeed - 1, "_seed.dlg");
  const std::string seedDlb = seed.substr(0, seed.size() - 3) + "DLB";
  if (std::FILE* f = std::fopen(seedDlb.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  FuzzDlgDraw(seed);
  std::remove(seedDlb.c_str());
  return 0;
}
