// Base maps: the "GEO_MAP" text file, its property file and a binary data
// file. The input holds the lengths of the two texts (two bytes each,
// little-endian), the texts and then the data file; they are written as
// base.geo, base.prp and d.bin. The text is read as it is and drawn at every
// level; then a fixed text that names base.prp and d.bin at levels 0 and 1
// reads the same files, so that every input reaches the data-file reader.
// fuzz-deps: lv_mapapp lv_platform
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "mapapp/BaseMap.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

namespace {

void ReadAndDraw(const std::string& path) {
  CBaseMap bm(path);
  if (!bm.ReadGeoMap()) return;
  QImage image(96, 96, QImage::Format_RGB32);
  image.fill(0xffffffff);
  for (int k = bm.FirstLevel(); k <= bm.LastLevel(); ++k) {
    bm.SetZoomLevel(k);
    platform::DC dc(&image);
    bm.DrawBaseData(dc, 0, 0);
    bm.DrawGrid(dc, 0, 0);
    dc.Close();
    std::vector<QZ_BaseMapLine> lines;
    for (int j = 0; j < bm.FileCount(k); ++j) bm.ReadPolylines(k, j, &lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  std::size_t n1 = size >= 2 ? std::size_t(data[0] | (data[1] << 8)) : 0;
  std::size_t n2 = size >= 4 ? std::size_t(data[2] | (data[3] << 8)) : 0;
  const std::size_t head = size >= 4 ? 4 : size;
  const uint8_t* p = data + head;
  std::size_t left = size - head;
  if (n1 > left) n1 = left;
  if (n2 > left - n1) n2 = left - n1;
  const std::string geo = lv_fuzz::WriteNamed(p, n1, "base.geo");
  lv_fuzz::WriteNamed(p + n1, n2, "base.prp");
  lv_fuzz::WriteNamed(p + n1 + n2, left - n1 - n2, "d.bin");
  ReadAndDraw(geo);
  static const std::string fixed =
      "GEO_MAP\nfixed\n[PROPERTY]\nbase.prp\n[DATA]\n0 1 0\n0 360 20 20 200\n1 90 10 20 50\n"
      "0 1\nd.bin\n1 1\nd.bin\n";
  const std::string fixedPath = lv_fuzz::WriteNamed(reinterpret_cast<const uint8_t*>(fixed.data()),
                                                    fixed.size(), "fixed.geo");
  ReadAndDraw(fixedPath);
  return 0;
}
