// The survey's mesh folders and the meshed elevation image: a disc
// ("ZUMEI.CSV" and data/<code>/<code>kj.MEM) assembled sheet by sheet, each
// mesh file alone, and the meshed image's readers of one grid, a folder and
// dropped files (grids with a palette). The parts of the input make the
// folder (FuzzFolder.h). The first part is also read as a tile definition
// text and as a survey code list, and the parts as elevation objects of the
// image layer.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "mapapp/GmapImgMeshed.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GsiMesh.h"

namespace {
bool EndsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "ZUMEI.CSV");
  if (parts.empty()) return 0;
  const std::string& folder = lv_fuzz::PartsFolder();
  std::string why;
  // The disc's sheets, as the converter assembles them.
  for (const std::string& code : gsi_mesh::ReadIndex(folder + "ZUMEI.CSV", &why)) {
    std::vector<std::int16_t> grid;
    if (gsi_mesh::AssembleSheet(folder, code, grid) > 0 &&
        grid.size() != std::size_t(gsi_mesh::kSheetSize) * gsi_mesh::kSheetSize)
      __builtin_trap();
  }
  std::vector<std::string> paths;
  for (const lv_fuzz::FolderPart& p : parts) {
    paths.push_back(p.path);
    if (EndsWith(p.name, ".MEM") || EndsWith(p.name, ".SEM") || EndsWith(p.name, ".TEM")) {
      QZ_GsiMeshFile m;
      gsi_mesh::ReadFile(p.path, m, &why);
    }
  }
  {
    // The first part as the layer's file: a disc index or one grid.
    QZ_GmapImg_Meshed layer(parts[0].path, folder);
    layer.ReadFile(0);
  }
  float box[4];
  {
    QZ_GmapImg_Meshed layer(parts[0].path, folder);
    layer.ReadDefinition(parts[0].path, true);
    layer.LoadGsiCodeList(box);
  }
  {
    QZ_GmapImg layer(parts[0].path);
    layer.OpenDemImage();
    QZ_GmapImg list("");
    list.LoadDemFiles(paths);
  }
  {
    QZ_GmapImg_Meshed layer(folder, folder);
    layer.ReadFolder(folder, box);
  }
  {
    QZ_GmapImg_Meshed layer("", "");
    layer.ReadDroppedFiles(paths, box);
  }
  return 0;
}
