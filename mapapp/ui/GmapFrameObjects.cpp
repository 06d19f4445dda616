// The map frame's command for adding objects to a layer through the map view.
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Gmap.h"

void CGmapFrame::AddObjectCommands() {
  // The mode copies the active layer's last object, so it needs one.
  auto canAdd = [this] {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    QZ_Gmap* layer = doc ? doc->ActiveLayer() : nullptr;
    return map_ && layer && layer->GetObjectCount() > 0;
  };
  OnCommand(ID_MAP_ADD_OBJECT, [this, canAdd] {
    if (!map_) return;
    if (map_->MouseMode() == CTerrovaView::kModeAddObject)
      map_->SetMouseMode(CTerrovaView::kModeInfo);
    else if (canAdd())
      map_->SetMouseMode(CTerrovaView::kModeAddObject);
  });
  OnUpdateCommand(ID_MAP_ADD_OBJECT, [this, canAdd](platform::CmdUI& ui) {
    ui.Enable(canAdd());
    ui.SetCheck(map_ && map_->MouseMode() == CTerrovaView::kModeAddObject);
  });
}
