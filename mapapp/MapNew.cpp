// The map of the pseudo name "URL#": the New dialog's choice of an empty
// map, the fractal world or an online data base's map file.
#include <filesystem>
#include <utility>

#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"

namespace {
CTerrovaDoc::NewMapAsker g_newMapAsker;
}  // namespace

void CTerrovaDoc::SetNewMapAsker(NewMapAsker ask) { g_newMapAsker = std::move(ask); }

int CTerrovaDoc::NewMapDialog() {
  NewMapChoice c;  // the whole world
  if (!g_newMapAsker) {
    Tell("the New map dialog is not available in this program");
    return 0;
  }
  // The map shows a picture once a view handed its composed picture over.
  if (!g_newMapAsker(picture_ != nullptr, c)) return 0;
  switch (c.choice) {
    case 2: {
      const std::string path = ProgramFolder() + c.fileName;
      std::error_code ec;
      if (c.fileName.empty() || !std::filesystem::is_regular_file(path, ec)) {
        Tell("The map file of the online data base is missing: " + path);
        return 0;
      }
      return ReadMapFile(path);
    }
    case 0: {
      baseMap_ = std::make_unique<CBaseMap>("");
      baseMap_->SetRange(c.west, c.east, c.south, c.north, -100000, 0, 0, 0, -1);
      baseMap_->SetProjection(0, 0, 0);
      baseMap_->SetVisible(1);
      // The map file keeps the box as its empty base map.
      KeepEmptyBaseMapEntry(c.west, c.east, c.south, c.north);
      title_ = "Empty Map: you can <ADD> .gm0 files!";
      SelectCurrentLayers();
      return 1;
    }
    case 1: return MakeFractalWorld(c.west, c.east, c.south, c.north, 2);
    default: SelectCurrentLayers(); return 1;
  }
}
