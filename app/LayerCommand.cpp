#include "app/LayerCommand.h"

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/TextReader.h"
#include "maplayers/Gmap.h"
#include "platform/MessageBox.h"

QZ_ButtonRoute QZ_RouteOfButton(int code) {
  if (code == 99) return QZ_ButtonRoute::kPalette;
  if (code >= 90 && code <= 98) return QZ_ButtonRoute::kTool;
  if (code >= 51 && code <= 89) return QZ_ButtonRoute::kNothing;
  return QZ_ButtonRoute::kCommand;
}

QZ_ButtonCommand QZ_CommandOfButton(const QZ_OptionRow& row, int col, long sheetRow,
                                    const std::string& column1Text) {
  QZ_ButtonCommand c;
  c.code = int(col == 0 ? row.value2 : row.value);
  if (row.type & 2) c.code = int(sheetRow);
  c.type = col == 0 ? GetKeyInt(column1Text, "ype=", 0) : int(row.value2);
  return c;
}

int QZ_RunButtonCommand(QZ_Gmap* layer, QZ_Doc* doc, QZ_Frame* frame, QZ_GeoProj* proj,
                        const QZ_ButtonCommand& command, bool docTableAlways, QZ_Gmap** made) {
  if (made) *made = nullptr;
  if (!layer) return 0;
  const int k = command.code, t = command.type;
  QZ_MultiVarObj* table = doc ? doc->GetTable() : nullptr;
  QZ_Gmap* created = nullptr;
  int flags = 0;
  {
    platform::WaitCursor wait;
    if (k < 100) {
      if (t == 1) {
        flags = layer->RunOption(proj, k, table);
        if (flags && frame) frame->ShowTable();
      } else if (t == 2) {
        created = layer->CreateLayer(proj, k);
      } else {
        flags = layer->RunOption(proj, k, nullptr);
      }
    } else if (doc) {
      if (t == 1) {
        flags = doc->OnLayerCommand(layer, proj, k, table);
        if (flags && frame) frame->ShowTable();
      } else if (t == 2) {
        created = doc->CreateLayer(layer, proj, k);
      } else {
        flags = doc->OnLayerCommand(layer, proj, k, docTableAlways ? table : nullptr);
      }
    }
  }
  if (made)
    *made = created;
  else
    delete created;
  return flags;
}
