// The map frame's "Sheet" and "X-Ys graph" panes and the document's result
// table, and the main toolbar's view-pattern selection they use.
#include <QComboBox>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapMainFrm.h"
#include "platform/ui/Application.h"

CGridViewData* CGmapFrame::GetSheetPane(bool activate) const {
  return dynamic_cast<CGridViewData*>(Page(kRightUpper, 2, activate));
}

CGraphView* CGmapFrame::GetGraphPane(int activate) {
  return dynamic_cast<CGraphView*>(Page(kRightLower, LowerPaneIndex(1), activate != 0));
}

QZ_MultiVarObj* CGmapFrame::GetDocTable() {
  QZ_Doc* doc = GetDoc();
  return doc ? doc->GetTable() : nullptr;
}

void CGmapFrame::ShowTable() {
  platform::Application* app = platform::Application::Instance();
  if (auto* main = app ? dynamic_cast<CMapMainFrame*>(app->GetMainFrame()) : nullptr)
    main->SelectViewCombo(0);
  ApplyViewPattern();
  QZ_MultiVarObj* table = GetDocTable();
  if (!table) return;
  CGraphView* graph = GetGraphPane(1);
  if (CGridViewData* sheet = GetSheetPane(true)) sheet->SetTable(table, graph);
  if (graph) graph->SetTable(table);
}

void CMapMainFrame::SelectViewCombo(int index) {
  if (!viewPatternList_ || index < 0 || index >= viewPatternList_->count()) return;
  viewPatternList_->setCurrentIndex(index);
  // As when the user chooses the entry: the active map frame lays its panes
  // out.
  if (auto* frame = dynamic_cast<CGmapFrame*>(ActiveChild())) frame->OnCmdMsg(ID_MAP_VIEW_PATTERN);
}
