// Earthquake catalogue import on arbitrary bytes: the first byte picks the
// file type the rest is read as (text layouts chosen by name or first line,
// or the binary catalogue); every line layout also parses the text directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "maplayers/EqCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size == 0) return 0;
  static const char* const kinds[] = {".eqt",        ".txt",      ".equ", ".dat",
                                      "_Hi-net.txt", "_SCSN.txt", ".loc", ".ypo"};
  const char* suffix = kinds[data[0] % 8];
  const std::string path = lv_fuzz::ScratchFile(data + 1, size - 1, suffix);
  std::vector<QZ_EqEvent> events;
  QZ_EqEvent first, last;
  float zone = 0;
  const float region[4] = {180, -180, 90, -90};
  QZ_EqCatalogue::ImportCatalogue(path, events, &first, &last, &zone,
                                  (data[0] & 8) ? region : nullptr, (data[0] & 16) ? 5 : 0);
  // Each layout on the first line of the input.
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line = line.substr(0, line.find_first_of(std::string("\n\0", 2)));
  const double origin[2] = {140, 36};
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 22, 26, 28, 31}) {
    std::string copy = line;
    QZ_EqEvent e;
    QZ_EqCatalogue::ParseCatalogueLine(copy.data(), code, &e, origin, 0, 0, 0, 2456000.5, code & 1);
  }
  QZ_EqEvent e;
  QZ_EqCatalogue::ParseEqtLine(line.c_str(), &e);
  return 0;
}
