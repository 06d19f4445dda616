// The map document's terrain layers: elevation files, tiles and folders
// made into terrain layers, and the map text's terrain sections (a file or
// a folder) read into them.
#include <algorithm>
#include <filesystem>

#include "core/Tokens.h"
#include "mapapp/ElevationTiles.h"
#include "mapapp/FileKinds.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapDocNames.h"
#include "mapapp/MapFile.h"
#include "maplayers/Dem.h"

namespace {
using QZ_MapDocNames::Contains;
}  // namespace

// Last step of the terrain adds shown here. It takes ownership of the layer, which is destroyed
// when the list is full (return 0). An empty title leaves the layer's own title as it is, while
// the list entry still records the empty one.
int CTerrovaDoc::PlaceTerrain(std::unique_ptr<QZ_GmapTerrain> layer, const std::string& section,
                              const std::string& path, const std::string& title, int shown) {
  if (int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  layer->SetVisible(shown);
  layer->terrainShown = shown;
  if (!title.empty()) layer->SetTitle(title);
  QZ_MapLayer entry{std::move(layer), section, path, title, "terrain", {}};
  // Options come from the map-text entry that ReadLayerSection points reading_ at during its call.
  // They must be in the entry before it is moved into the list.
  TakeOptions(entry, reading_);
  lists_[kTerrain].push_back(std::move(entry));
  SelectCurrentLayers();
  return 1;
}

// Reads one map-text section in one of two forms: a "*.*" path goes to addFolder, whose result is
// returned; otherwise make builds an empty layer, the layer reads its own file, and place takes it
// over. A layer whose read fails is dropped here and never reaches place.
int CTerrovaDoc::ReadLayerSection(const QZ_MapEntry& e, const std::string& path,
                                  int (CTerrovaDoc::*addFolder)(const std::string&,
                                                                const std::string&, float*),
                                  const std::function<std::unique_ptr<QZ_Gmap>()>& make,
                                  const std::function<int(std::unique_ptr<QZ_Gmap>)>& place) {
  if (Contains(e.path, "*.*")) {
    // A folder: the path without its "*.*".
    const std::size_t star = path.rfind("*.*");
    // reading_ borrows the caller's entry only while layers are being placed; it is cleared
    // afterwards so that a later add from a menu or a drop does not take this section's options.
    reading_ = &e;
    const int n = (this->*addFolder)(path.substr(0, star), e.title, nullptr);
    reading_ = nullptr;
    return n;
  }
  std::unique_ptr<QZ_Gmap> layer = make();
  if (!layer->ReadFile(0)) {
    Tell(layer->LastError().empty() ? "no elevation grid in " + path : layer->LastError());
    return 0;
  }
  // Set only after the file was read, so the early return above leaves reading_ untouched.
  reading_ = &e;
  const int placed = place(std::move(layer));
  reading_ = nullptr;
  return placed;
}

int CTerrovaDoc::MakeTerrainSection(const QZ_MapEntry& e, const std::string& path) {
  return ReadLayerSection(
      e, path, &CTerrovaDoc::AddTerrainFolder,
      [&] { return std::unique_ptr<QZ_Gmap>(new QZ_GmapTerrain(path, GetFolderPart(path))); },
      [&](std::unique_ptr<QZ_Gmap> layer) {
        // The cast holds because the make function just above builds a QZ_GmapTerrain; the two
        // functions must change together. release() hands the pointer straight to the new owner.
        std::unique_ptr<QZ_GmapTerrain> t(static_cast<QZ_GmapTerrain*>(layer.release()));
        return PlaceTerrain(std::move(t), e.section, StoredPath(path), e.title, e.shown ? 1 : 0);
      });
}

int CTerrovaDoc::AddTerrainLayer(const std::string& path) {
  // Tested before the file is loaded, so a full list costs no reading; PlaceTerrain tests it
  // again.
  if (int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  // A path that is not a droppable elevation file gives 1 with no layer added and no message, so 1
  // alone does not prove that a layer was added.
  if (!QZ_FileKinds::IsDroppedElevation(path)) return 1;
  auto layer = std::make_unique<QZ_GmapTerrain>("", "");
  QZ_Dem* image = layer->LoadBilDemImage(path);
  if (!image) {
    Tell(layer->LastError().empty() ? "no elevation grid in " + path : layer->LastError());
    return 0;
  }
  layer->SetPath(path);
  return PlaceTerrain(std::move(layer), "[MASK_IMG]", StoredPath(path),
                      GetFileNamePart(path, false), 1);
}

// Loads all the tiles into one layer, so a set takes a single place among the terrain layers.
// Tiles that fail are reported and the rest are kept; only when none loads is the layer given up.
int CTerrovaDoc::AddTerrainTiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  if (int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  auto layer = std::make_unique<QZ_GmapTerrain>("", "");
  std::vector<std::string> read, refused;
  for (const std::string& p : paths) (layer->LoadBilDemImage(p) ? read : refused).push_back(p);
  if (read.empty()) {
    Tell(layer->LastError().empty() ? "no elevation grid in " + paths.front() : layer->LastError());
    return 0;
  }
  if (!refused.empty())
    Tell(std::to_string(refused.size()) + " of " + std::to_string(paths.size()) +
         " elevation files could not be read, the first " + refused.front() + ": " +
         layer->LastError());
  // The map file names the tiles' folder when they are all of its grids;
  // otherwise the first tile (and says so).
  const std::string folder = GetFolderPart(read.front());
  // The folder may stand for the tiles only if reopening it would give the same set. First every
  // tile read must come from one folder, then the names must equal the folder's .lem and .dem
  // files. With a.lem and b.lem read and c.dem also there, the lists differ and only a.lem is
  // named.
  bool wholeFolder = std::all_of(read.begin(), read.end(),
                                 [&](const std::string& p) { return GetFolderPart(p) == folder; });
  if (wholeFolder) {
    std::vector<std::string> inFolder;
    std::string why;
    QZ_ElevationTiles::ListFolder(folder.empty() ? "." : folder, {".lem", ".dem"}, inFolder, &why);
    std::vector<std::string> a = read;
    for (std::string& p : a) p = std::filesystem::path(p).filename().string();
    for (std::string& p : inFolder) p = std::filesystem::path(p).filename().string();
    // Only the read names are sorted here, so the comparison relies on ListFolder giving its names
    // in sorted order. A tile passed twice also makes the lists differ.
    std::sort(a.begin(), a.end());
    wholeFolder = a == inFolder;
  }
  const std::string title =
      std::to_string(read.size()) + " tiles from " + GetFileNamePart(read.front(), false);
  if (!wholeFolder)
    Tell("The map file will name only " + read.front() + " of the " + std::to_string(read.size()) +
         " tiles of this terrain layer");
  layer->SetPath(wholeFolder ? folder : read.front());
  return PlaceTerrain(std::move(layer), "[MASK_IMG]",
                      StoredPath(wholeFolder ? folder : read.front()), title, 1) > 0
             ? 1
             : 0;
}

// The signature must match the member pointer that ReadLayerSection takes; a map-text section
// passes a null box.
int CTerrovaDoc::AddTerrainFolder(const std::string& folder, const std::string& title, float* box) {
  return AddFolderLayer(kTerrain, folder, title, box);
}
