// Tile definition texts of the terrain layer: the parser and the layer
// that reads one (tiles, pages, codes), then draws nothing from missing pages.
// fuzz-program: Lunavex_Map
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/TerrainDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  QZ_TerrainDefinition def;
  std::string why;
  if (terrain_def::Parse(text, "/nonexistent/", def, &why)) {
    if (def.tiles.empty() || def.tiles.size() > std::size_t(terrain_def::kMaxTiles))
      __builtin_trap();
    for (const QZ_TerrainTileDef& t : def.tiles)
      if (t.pages.empty() || t.pages.size() > std::size_t(terrain_def::kMaxPages)) __builtin_trap();
  }
  terrain_def::Looks(text);
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  QZ_GmapTerrain layer(path, "/nonexistent/");
  layer.ReadFile(0);
  layer.FindTileByCode(5339);
  return 0;
}
