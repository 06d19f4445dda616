// The fractal tree's parameter file, as a text and as a file drawn from.
// fuzz-deps: lv_mapapp lv_platform
#include <string>

#include "FuzzInput.h"
#include "mapapp/FractMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  QZ_FractMaps maps;
  if (CFractMap::ParseParameters(text, &maps, nullptr)) {
    // What was accepted gives a table of 25 slots a map, each a map's index.
    const std::vector<int> table = CFractMap::LookupTable(maps);
    if (table.size() != std::size_t(25 * maps.n)) __builtin_trap();
    for (int k : table)
      if (k < 0 || k >= maps.n) __builtin_trap();
  }
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  CFractMap layer;
  layer.parameterFile = path;
  const QZ_FractMaps used = layer.TreeMaps();
  if (used.n < 1 || used.n > QZ_FractMaps::kMaxMaps || used.xmax == used.xmin) __builtin_trap();
  return 0;
}
