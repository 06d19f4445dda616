// The map frame's terrain and base-image commands: "Save Terrain to LEM",
// the folders added as terrain or base-image layers, and the "DLG option"
// commands of the meshed base image.
#include <functional>

#include "mapapp/GmapImgMeshed.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "platform/FileDialog.h"

namespace {

// Asks for a folder and adds it with add; on a positive result the tree is
// rebuilt (its page shown) and the views learn of the new layer.
void AddAskedFolder(CGmapFrame& frame, CLayerTreeView* tree,
                    const std::function<int(CTerrovaDoc&, const std::string&)>& add) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(frame.GetActiveDocument());
  if (!doc) return;
  const std::string folder = platform::FileDialog::AskFolder("Select a folder");
  if (folder.empty() || add(*doc, folder) <= 0) return;
  doc->SetModifiedFlag(true);
  frame.GetTreePane(true);
  if (tree) tree->Rebuild();
  doc->UpdateAllViews(nullptr, kMapHintLayers);
}

QZ_GmapImg_Meshed* MeshedBaseImage(CGmapFrame& frame) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(frame.GetActiveDocument());
  return doc ? dynamic_cast<QZ_GmapImg_Meshed*>(doc->FindMeshedBaseImage()) : nullptr;
}

}  // namespace

void CGmapFrame::SaveTerrainToLem() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc || !doc->CurrentTerrain()) return;
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Save;
  req.title = "Specify LEM file (include \"float\" for 4bytes LEM)";
  req.filter = "(*.lem)|*.lem";
  req.confirmOverwrite = true;
  const platform::FileDialogResult r = platform::FileDialog::Ask(req);
  if (!r.ok || r.path().empty()) return;
  doc->SaveRenderRaster(r.path());
}

void CGmapFrame::AddTerrainFolder() {
  AddAskedFolder(*this, tree_, [](CTerrovaDoc& d, const std::string& f) {
    return d.AddTerrainFolder(f, std::string());
  });
}

void CGmapFrame::AddBaseImageFolder() {
  AddAskedFolder(*this, tree_, [](CTerrovaDoc& d, const std::string& f) {
    return d.AddBaseImageFolder(f, std::string());
  });
}

void CGmapFrame::AddFolder() {
  AddAskedFolder(*this, tree_, [](CTerrovaDoc& d, const std::string& f) { return d.AddFolder(f); });
}

void CGmapFrame::AddMeshedCommands() {
  OnCommand(ID_MAP_ADD_BASE_IMAGE_FOLDER, [this] { AddBaseImageFolder(); });
  OnCommand(ID_MAP_ADD_FOLDER, [this] { AddFolder(); });
  // The palette's draw mode: only palettes with patterns have one.
  const int modes[3][2] = {
      {ID_MAP_DLG_HATCHING, 0}, {ID_MAP_DLG_PATTERN, 1}, {ID_MAP_DLG_HATCHING_PATTERN, 2}};
  for (const auto& m : modes) {
    const int mode = m[1];
    OnCommand(m[0], [this, mode] {
      QZ_GmapImg_Meshed* img = MeshedBaseImage(*this);
      if (!img || !img->PaletteTable().HasPatterns() || img->PaletteTable().drawMode == mode)
        return;
      img->PaletteTable().drawMode = mode;
      GetActiveDocument()->UpdateAllViews(nullptr, kMapHintLayers);
    });
    OnUpdateCommand(m[0], [this, mode](platform::CmdUI& ui) {
      QZ_GmapImg_Meshed* img = MeshedBaseImage(*this);
      ui.Enable(img && img->PaletteTable().HasPatterns());
      ui.SetCheck(img && img->PaletteTable().drawMode == mode);
    });
  }
  // The image's "DLG flag" row: lines, areas or both, for images with line
  // data (aux bit 8).
  const int rows[3][2] = {{ID_MAP_DLG_LINE, 1}, {ID_MAP_DLG_AREA, 2}, {ID_MAP_DLG_AREA_LINE, 3}};
  for (const auto& r : rows) {
    const int value = r[1];
    OnCommand(r[0], [this, value] {
      QZ_GmapImg_Meshed* img = MeshedBaseImage(*this);
      constexpr int row = QZ_GmapImg::kRowDlgFlag;
      if (!img || !(img->GetAuxValue() & 8) || img->GetOptionValue(row) == float(value)) return;
      img->GetOptionRow(row)->value = value;
      img->OnOptionChanged(row);
      GetActiveDocument()->UpdateAllViews(nullptr, kMapHintLayers);
    });
    OnUpdateCommand(r[0], [this, value](platform::CmdUI& ui) {
      QZ_GmapImg_Meshed* img = MeshedBaseImage(*this);
      ui.Enable(img && (img->GetAuxValue() & 8) != 0);
      ui.SetCheck(img && img->GetOptionValue(QZ_GmapImg::kRowDlgFlag) == float(value));
    });
  }
}
