// The map frame's "Save Terrain to LEM".
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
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
