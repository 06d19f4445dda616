// Palette files (".pal") of the map program's meshed elevation images: the
// text and the file reader, and a colour lookup over what was read.
// fuzz-deps: lv_mapapp lv_platform
#include <string>

#include "FuzzInput.h"
#include "mapapp/PaletteTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  QZ_PaletteTable table;
  std::string why;
  if (table.Parse(text, &why)) {
    for (const QZ_PaletteTable::Entry& e : table.entries) (void)table.ColorOf(e.upper);
    (void)table.ColorOf(-1e300);
    (void)table.ColorOf(1e300);
  }
  QZ_PaletteTable fromFile;
  fromFile.ReadFile(lv_fuzz::ScratchFile(data, size, ".pal"), &why);
  return 0;
}
