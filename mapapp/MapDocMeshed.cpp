// The map document's meshed elevation images: the map of a survey data
// disc, the meshed half of a dropped-files map, folders added as base
// images and the base-image sections that name them.
#include <algorithm>

#include "core/Tokens.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapImgMeshed.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"
#include "maplayers/Dem.h"

namespace {

constexpr const char* kMeshedKind = "meshed elevation image";
constexpr const char* kDiscCredit = "elevations: 50 m mesh of the national survey";

}  // namespace

// Reads the disc's mesh into a new layer first and builds the base map only once that layer is
// placed, so a disc that cannot be read leaves the present base map standing. Returns 1 on
// success, else 0.
int CTerrovaDoc::OpenMeshFolderAsMap(const std::string& path) {
  // Cuts the last nine characters, the length of the file name expected here: a path of 30
  // characters keeps its first 21, separator included. A shorter path gives an empty folder.
  const std::string folder = path.size() >= 9 ? path.substr(0, path.size() - 9) : std::string();
  folder_ = folder;
  auto layer = std::make_unique<QZ_GmapImg_Meshed>(path, folder);
  float box[4] = {0, 0, 0, 0};
  if (layer->LoadGsiMeshElevations(box) < 1) {
    Tell("No elevation mesh of the survey disc at " + path + ": " + layer->LastError());
    return 0;
  }
  // Pointer and title are taken now because the move into Place empties layer.
  QZ_Gmap* raw = layer.get();
  const std::string title = layer->GetTitle();
  if (!Place(std::move(layer), kMeshedKind, "[BASE_IMG]", StoredPath(path), "", 1)) return 0;
  // The disc's box as it is (not rounded).
  baseMap_ = std::make_unique<CBaseMap>("");
  baseMap_->SetRange(box[0], box[1], box[2], box[3], 4.0, 40000.0, 0, 0, -1);
  // The projection is centred on the box: 138, 139, 35, 36 gives 138.5 and 35.5.
  baseMap_->SetProjection(0, 0.5 * (box[0] + box[1]), 0.5 * (box[2] + box[3]));
  baseMap_->SetVisible(1);
  KeepEmptyBaseMapEntry(box[0], box[1], box[2], box[3]);
  title_ = title;
  note_ = title + ", " + kDiscCredit;
  SelectCurrentLayers();
  baseImage_ = raw;
  return 1;
}

// On success taken holds the path of each tile read, so the caller can tell which of the dropped
// names were used. On failure it is empty.
int CTerrovaDoc::AddDroppedMeshedImage(const std::vector<std::string>& names, float box[4],
                                       std::vector<std::string>& taken) {
  taken.clear();
  auto layer = std::make_unique<QZ_GmapImg_Meshed>("", "");
  if (layer->ReadDroppedFiles(names, box) < 1) return 0;
  const QZ_ElevationTiles& tiles = layer->Tiles();
  // Tiles() is a reference into the layer, so the paths are copied out before the layer is moved
  // away. The front() below needs at least one tile.
  for (int k = 0; k < tiles.Count(); ++k) taken.push_back(tiles.Tile(k)->GetPath());
  // The map file lists it as the folder of its first grid.
  const std::string folder = GetFolderPart(taken.front());
  layer->SetPath(folder);
  QZ_Gmap* raw = layer.get();
  if (!Place(std::move(layer), kMeshedKind, "[BASE_IMG]", StoredPath(folder) + "*.*", "", 1)) {
    taken.clear();
    return 0;
  }
  baseImage_ = raw;
  return 1;
}

int CTerrovaDoc::AddBaseImageFolder(const std::string& folder, const std::string& title,
                                    float* box) {
  return AddFolderLayer(kBaseImages, folder, title, box);
}

// Common path of the terrain and base-image lists. Returns what ReadFolder counted, or 0 after a
// message. The caller's box is written only at the very end, so it keeps its values on failure.
int CTerrovaDoc::AddFolderLayer(int list, const std::string& folder, const std::string& title,
                                float* box) {
  const bool terrain = list == kTerrain;
  // Checked before any file is read. With a limit of 12, eleven layers let one more in (11 > 11 is
  // false) and twelve refuse it.
  if (int(lists_[list].size()) > (terrain ? kMaxTerrains : kMaxBaseImages) - 1) {
    Tell(terrain ? "Only 4 sub-layers are permeated in Terrain layer!"
                 : "Only 12 sub-layers are permeated in Base Image layer!");
    return 0;
  }
  // From here on dir ends in a separator; the name below and the "*.*" pattern both build on that.
  std::string dir = folder.empty() ? std::string("./") : folder;
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  std::unique_ptr<QZ_Gmap> layer;
  float b[4] = {0, 0, 0, 0};
  int read = 0;
  if (terrain) {
    auto t = std::make_unique<QZ_GmapTerrain>(dir, dir);
    read = t->ReadFolder(dir, b);
    layer = std::move(t);
  } else {
    auto m = std::make_unique<QZ_GmapImg_Meshed>(dir, dir);
    read = m->ReadFolder(dir, b);
    layer = std::move(m);
  }
  if (read < 1) {
    Tell("No elevation grid (LEM, DEM) in the folder " + dir +
         (layer->LastError().empty() ? std::string() : ": " + layer->LastError()));
    return 0;
  }
  layer->SetPath(dir);
  // Its own name: the folder's, as the user sees it in the tree.
  const std::string name = [&] {
    // "maps/dem/" loses its last character and gives "dem"; "./" gives ".". If nothing is left,
    // the layer keeps the title it has.
    const std::string d = dir.substr(0, dir.size() - 1);
    const int sep = QZ_MapFile::LastPathSeparator(d);
    return sep < 0 ? d : d.substr(std::size_t(sep) + 1);
  }();
  if (!title.empty())
    layer->SetTitle(title);
  else if (!name.empty())
    layer->SetTitle(name);
  // While a map file is being read (reading_ set), path, shown state and section follow its entry;
  // a folder added otherwise gets "*.*" and is shown.
  const std::string stored = reading_ ? StoredPath(dir) : StoredPath(dir) + "*.*";
  const int shown = reading_ ? (reading_->shown ? 1 : 0) : 1;
  if (terrain) {
    // A unique_ptr does not convert to a derived type, hence release and cast. The cast holds
    // because the terrain branch above made this object.
    std::unique_ptr<QZ_GmapTerrain> t(static_cast<QZ_GmapTerrain*>(layer.release()));
    if (!PlaceTerrain(std::move(t), "[MASK_IMG]", stored, title, shown)) return 0;
  } else {
    const std::string section = reading_ ? reading_->section : std::string("[BASE_IMG]");
    // Place gets the caller's title, which may be empty even though the layer now bears the
    // folder's name.
    if (!Place(std::move(layer), kMeshedKind, section, stored, title, shown)) return 0;
    SelectCurrentLayers();
  }
  if (box) std::copy(b, b + 4, box);
  return read;
}

int CTerrovaDoc::AddMeshedDefinition(const std::string& path) {
  auto layer = std::make_unique<QZ_GmapImg_Meshed>(path, GetFolderPart(path));
  if (!layer->ReadFile(0)) {
    Tell(layer->LastError().empty() ? "no tile in " + path : layer->LastError());
    return 0;
  }
  if (!Place(std::move(layer), kMeshedKind, "[BASE_IMG]", StoredPath(path), "", 1)) return 0;
  SelectCurrentLayers();
  return 1;
}

int CTerrovaDoc::AddFolder(const std::string& folder) {
  return AddBaseImageFolder(folder, std::string(), nullptr);
}

QZ_Gmap* CTerrovaDoc::FindMeshedBaseImage() const {
  if (groups_[kGroupBaseImages] == 0) return nullptr;
  // The mask 14 clears bits 2, 4 and 8 of kind, so a meshed image with any of these flags still
  // matches. The first visible one in list order wins.
  for (const QZ_MapLayer& l : lists_[kBaseImages])
    if (l.layer->IsVisible() && (l.layer->kind & ~14) == QZ_GmapImg_Meshed::kKind)
      return l.layer.get();
  return nullptr;
}

// Gives ReadLayerSection the folder adder and two lambdas, one to make the layer and one to place
// it. They capture by reference, so they must not outlive this call.
int CTerrovaDoc::MakeMeshedSection(const QZ_MapEntry& e, const std::string& path) {
  return ReadLayerSection(
      e, path, &CTerrovaDoc::AddBaseImageFolder,
      [&] { return std::unique_ptr<QZ_Gmap>(new QZ_GmapImg_Meshed(path, GetFolderPart(path))); },
      [&](std::unique_ptr<QZ_Gmap> layer) {
        return Place(std::move(layer), kMeshedKind, e.section, StoredPath(path), e.title,
                     e.shown ? 1 : 0);
      });
}
