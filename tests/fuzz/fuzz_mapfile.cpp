// Map files and map descriptions of the map program, and numbers typed
// into layer option cells.
// fuzz-deps: lv_mapapp lv_platform
#include <string>

#include "FuzzInput.h"
#include "mapapp/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool header : {true, false}) {
    QZ_MapText map;
    std::string why;
    if (QZ_MapFile::Parse(text, header, map, &why)) {
      // What was read is written back and read again.
      QZ_MapText again;
      QZ_MapFile::Parse(QZ_MapFile::Format(map), header, again, &why);
    }
  }
  // Each line as a number typed into a layer option cell.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    double v = 0;
    QZ_MapFile::ParseNumberText(text.substr(start, end - start), &v);
    start = end + 1;
  }
  const std::string path = lv_fuzz::ScratchFile(data, size, ".gmp");
  QZ_MapText map;
  std::string why;
  QZ_MapFile::ReadFile(path, true, map, &why);
  return 0;
}
