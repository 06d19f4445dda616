// Pattern files of legend palettes (the text sheet of 16 x 16 fill tiles a
// legend names on its second line): read beside a fixed legend of three
// units, then every tile, the swatch and the written file are asked for;
// what was read writes back to a file that reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GeoPal.h"
#include "platform/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string pattern = lv_fuzz::ScratchFile(data, size, ".ptn");
  const std::size_t slash = pattern.find_last_of('/');
  const std::string legend = "Units\nPATERN=" + pattern.substr(slash + 1) +
                             "\nNo\tR\tG\tB\tUnit\tNote\n1 255 0 0 Qa\tsand\n2 0 255 0 Tm\tmud\n"
                             "3 0 0 255 Gr\tgranite\n";
  const std::string palPath =
      lv_fuzz::ScratchFile(reinterpret_cast<const uint8_t*>(legend.data()), legend.size(), ".pal");
  QZ_GeoPal pal(palPath);
  if (pal.GetColorCount() != 3) std::abort();
  if (pal.HasPattern()) {
    const int s = pal.PatternCellWidth();
    if (s < 1 || s > 64) std::abort();
    platform::Dib tile;
    for (int e = -1; e <= 4; ++e)
      for (bool full : {false, true}) (void)pal.GetPatternDib(tile, e, e == 4, full);
    const std::string text = pal.PatternFileText();
    if (text.empty()) std::abort();
    { std::ofstream(pattern, std::ios::binary) << text; }
    QZ_GeoPal back(palPath);
    if (!back.HasPattern() || back.PatternFileText() != text) std::abort();
  }
  platform::Dib strip;
  (void)pal.GetPaletteStripDib(strip);
  return 0;
}
