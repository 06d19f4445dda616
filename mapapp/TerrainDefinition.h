#pragma once
// The tile definition text of a terrain layer ("[MESH]" files): a title
// line (elevation tiles when it holds "DEM"), a "BASE=" line for DEM and
// MSH titles, an optional "MASK=" line, the "Hmin=" / "Hmax=" line, then
// either the generated form ("AUTO_MESH": tile boxes from the mesh code by
// LOGI / LATI / SIZE rules, page name templates, "[MESH]" with a code range
// or a code list) or the listed form (one box line, a name and page-count
// line and the page lines per tile).
//
// Every count is checked before it is used: pages 1 to 8, page sizes 1 to
// 65535 samples, at most 5000 tiles, codes that fit 16 bits, divisors that
// are not zero. Page names stay inside the base folder: absolute names and
// ".." parts are refused.
#include <string>
#include <string_view>
#include <vector>

struct QZ_TerrainPageDef {
  int width = 0, height = 0;
  std::string path;  // base folder + page name
};

struct QZ_TerrainTileDef {
  double west = 0, north = 0, east = 0, south = 0;
  float extentX = 0, extentY = 0;
  int code = 0;
  std::string title;
  std::vector<QZ_TerrainPageDef> pages;
  bool lineGraph = false;  // listed form: its name line holds "DLG"
};

struct QZ_TerrainDefinition {
  std::string title;  // the first line, trimmed, upper case
  bool elevation = false;
  // The title's kind: 1 "DEM", else 2 "MSH", else 3 "DLG", else 0.
  int mode = 0;
  bool generated = false;  // "AUTO_MESH" form
  float hmin = -4000, hmax = 4000;
  std::string paletteName;  // the first word of the Hmin= / palette line
  std::vector<QZ_TerrainTileDef> tiles;
};

namespace terrain_def {

constexpr int kMaxPages = 8;
constexpr int kMaxTiles = 5000;

// True when the text looks like a definition: printable text whose first
// lines hold "[MESH]", "BASE=", "MASK=", "Hmin=" or "Hmax=".
bool Looks(std::string_view text);
// Parses the text; pages are made from baseFolder + name. False (and *why)
// when the text is no definition or a count is out of range; a definition
// that stops early keeps the tiles made so far (true when there is one).
bool Parse(std::string_view text, const std::string& baseFolder, QZ_TerrainDefinition& out,
           std::string* why);
// Reads a file of at most 4 MiB and parses it.
bool ReadFile(const std::string& path, const std::string& baseFolder, QZ_TerrainDefinition& out,
              std::string* why);
// True for a relative name without ".." parts (it stays inside its folder).
bool SafeName(const std::string& name);
// The page name of a template for a code (the "####" rules).
std::string PageName(const std::string& pattern, int code);

}  // namespace terrain_def
