// The commands that the layers' option rows hand to the map (codes of 100
// and above): those that need more than the layer itself.
#include <string>

#include "mapapp/MapDoc.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPsEq.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/View.h"

namespace {
// The map frame's "Play back" command.
constexpr int kPlaybackCommand = 33111;
// The catalogue's utility row and its "Play back" entry.
constexpr int kCatalogueUtilityRow = 11, kPlaybackItem = 10;
}  // namespace

int CTerrovaDoc::OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj*, int code, QZ_MultiVarObj*) {
  if (!layer) return 0;
  const int item = layer->GetOptionRowCount() > kCatalogueUtilityRow
                       ? int(layer->GetOptionRow(kCatalogueUtilityRow)->value)
                       : -1;
  if (code == 111 && item == kPlaybackItem && dynamic_cast<QZ_GmapPs_EQ*>(layer)) {
    // The playback switch of the frame that shows this map.
    for (platform::View* v : GetViews())
      if (platform::MdiChildFrame* frame = v->GetParentFrame()) {
        frame->OnCmdMsg(kPlaybackCommand);
        return 2;
      }
    return 0;
  }
  Tell("Layer command " + std::to_string(code) + " of " + layer->GetTitle() +
       " is not built yet in the map program.");
  return 0;
}
