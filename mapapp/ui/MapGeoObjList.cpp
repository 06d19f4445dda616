/*
 * Shows a chain of picked map objects as a two-column grid and turns a press on a row into the
 * choice of that object. The view hands the grid the document and the head of its chain; a press
 * walks the chain again to the row's object, stores it in the document, moves the map if needed
 * and calls back to the map view. The grid keeps a plain pointer to objects it does not own, so an
 * update drops it once the document has no linked object.
 */
#include "mapapp/ui/MapGeoObjList.h"

#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "platform/DC.h"

namespace {
constexpr platform::GridColor kSldGreen = platform::RGB(0, 200, 0);
constexpr int kSldMaxRows = 100000;  // a chain longer than this is cut
}  // namespace

CGridSldObj::CGridSldObj(QWidget* parent) : platform::Grid(parent) {
  setObjectName(QStringLiteral("GeoObjList"));
}

void CGridSldObj::OnSetup() {
  normal_ = AddFont("Arial", 12, 400);
  bold_ = AddFont("Arial", 12, 600);
  SetDefFont(normal_);
  AddMenuItem(kMenuCopy, "Copy");
  AddMenuItem(kMenuPaste, "Paste");
  EnableMenu(true);
}

void CGridSldObj::OnMenuCommand(int, long, int, int item) {
  if (item == kMenuCopy) CopySelected();
  if (item == kMenuPaste) Paste();
}

void CGridSldObj::Clear() {
  head_ = nullptr;
  SetNumberRows(0);
}

void CGridSldObj::ShowObjects(QZ_GeoObj* head) {
  if (!head) return;
  head_ = head;
  int n = 0;
  // Counted first because the sheet needs its row count before the cells are filled; the limit
  // also ends a chain that runs in a circle.
  for (QZ_GeoObj* o = head; o && n < kSldMaxRows; o = o->GetNext()) ++n;
  SetNumberRows(0);
  SetDefRowHeight(20);
  SetNumberCols(2);
  SetNumberRows(n);
  SetColWidth(0, 80);
  SetColWidth(1, 640);
  QuickSetText(0, -1, "Title");
  QuickSetText(1, -1, "Information");
  for (int c = 0; c < 2; ++c) {
    QuickSetFont(c, -1, bold_);
    QuickSetTextColor(c, -1, platform::RGB(255, 0, 0));
  }
  int i = 0;
  for (QZ_GeoObj* o = head; o && i < n; o = o->GetNext(), ++i) {
    QuickSetText(-1, i, std::to_string(i + 1));
    QuickSetText(0, i, o->GetFieldsText(1));  // the first field and a blank
    QuickSetText(1, i, o->GetFieldsText(-1));
    QuickSetTextColor(1, i, platform::RGB(0, 0, 255));
  }
  // Row 0 is the chain's head, the object already chosen when the page is filled.
  QuickSetBackColor(-1, 0, kSldGreen);
  RedrawAll();
}

void CGridSldObj::OnLClicked(int, long row, bool pressed) { SelectObjectRow(row, pressed); }
void CGridSldObj::OnSH_LClicked(int, long row, bool pressed) { SelectObjectRow(row, pressed); }

int CGridSldObj::SelectObjectRow(long row, bool pressed) {
  // The release of the button arrives with pressed false and does nothing, and so does a press on
  // the heading (row -1).
  if (!pressed || row < 0 || row >= GetNumberRows() || !head_) return 0;
  QZ_GeoObj* o = head_;
  for (long i = 0; i < row && o; ++i) o = o->GetNext();
  if (!o) return 0;
  QuickSetBackColor(-1, row, kSldGreen);
  RedrawRow(row);
  // Without a document the row is only coloured, yet the press counts as handled.
  if (!doc_) return 1;
  doc_->SetLinkedObject(o);
  const QZ_XYZ p = o->GetPosition();
  if (CBaseMap* bm = doc_->GetBaseMap(); bm && bm->IsOutsideView(p.x, p.y)) {
    bm->SetViewCorner(p.x, p.y, true);
    doc_->UpdateAllViews(nullptr, 193);
  }
  if (act_) act_(o);
  return 1;
}

CGridSldObjView::CGridSldObjView(QWidget* parent) : QZ_GridHostView(new CGridSldObj(), parent) {
  setObjectName(QStringLiteral("Sld GeoObj"));
  List()->CreateGrid();  // fonts and context menu
  // The frame is looked up at each call, since the view has no place in a frame while it is being
  // constructed.
  List()->SetActOnObject([this](QZ_GeoObj* o) {
    auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame());
    if (CTerrovaView* map = frame ? frame->MapView() : nullptr) map->ActOnObject(o);
  });
}

CGridSldObj* CGridSldObjView::List() const { return static_cast<CGridSldObj*>(Sheet()); }

void CGridSldObjView::OnInitialUpdate() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  List()->SetDocument(doc);
  if (doc) List()->ShowObjects(doc->LinkedObject());
}

void CGridSldObjView::OnUpdate(platform::View*, long hint, void*) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  List()->SetDocument(doc);
  // The chain lives in the layers: once the document forgot it, so does the list.
  if (List()->Head() && (!doc || !doc->LinkedObject())) List()->Clear();
  (void)hint;
}
