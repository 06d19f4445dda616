// The map frame's terrain commands: "Save Terrain to LEM" and the terrain folder.
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "platform/FileDialog.h"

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
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  const std::string folder = platform::FileDialog::AskFolder("Select a folder");
  if (folder.empty() || doc->AddTerrainFolder(folder, std::string()) <= 0) return;
  doc->SetModifiedFlag(true);
  GetTreePane(true);
  if (tree_) tree_->Rebuild();
  doc->UpdateAllViews(nullptr, kMapHintLayers);
}
