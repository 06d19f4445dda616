// Picture layers: a picture (BMP, TIFF, PCX, TGA, GIF, JPEG, PNG) with its
// ".hdr" georeference side file, or a grid (LEM, ESRI ASCII) coloured by
// the palette, through the layer's loader; then each picture's source read
// again from its file by the DIB loader. The first byte picks the file type
// and whether the name carries a degree box; the rest is the side file and
// the picture (FuzzPair.h).
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/GmapImg.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size < 1) return 0;
  static const char* const kTypes[] = {"bmp", "tif", "pcx", "tga", "gif",
                                       "jpg", "png", "lem", "asc", "BMP"};
  const char* type = kTypes[(data[0] & 15) % 10];
  const char* stem = (data[0] & 16) ? "map(E1353000N352000E1360000N345500)" : "picture";
  // Without a side file when asked: the degree box of the name, or the world.
  const std::string path = lv_fuzz::WritePair(data + 1, size - 1, stem, type, "hdr");
  if (data[0] & 32) std::remove((path.substr(0, path.size() - 3) + "hdr").c_str());
  QZ_GmapImg layer(path);
  float w, e, s, n;
  if (layer.LoadImage(&w, &e, &s, &n)) {
    for (int k = 0; k < layer.PictureCount(); ++k) {
      auto* picture = dynamic_cast<QZ_ImgObjBmp*>(layer.Picture(k));
      if (!picture) continue;
      picture->LoadSource(0);
      (void)picture->GetPicture(0);
    }
  }
  return 0;
}
