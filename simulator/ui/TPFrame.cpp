/*
 * Sets up the frame window of a simulator document: sheets for input, output, functions, elements
 * and history become tabs in the panes of the base frame. A sheet reaches its data by climbing its
 * parent widgets to the frame, which gives the document and through it the simulator object; each
 * link may be missing, and null is then passed on. Pages are found again by their tab titles, so a
 * title must read the same where it is added and where it is looked up. A static object at the end
 * ties the document, frame and plan view to their template row.
 */
#include "simulator/ui/TPFrame.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/GeoModelView.h"
#include "app/Templates.h"
#include "platform/StrFormat.h"
#include "app/FenrikDoc.h"
#include "simulator/ToughP.h"

using platform::StrFormat;

// ---- frame -----------------------------------------------------------------

TP_Frame::TP_Frame(QWidget* parent) : QZ_GeoModelFrame(parent) {}

CFenrikDoc* TP_Frame::GetFenrikDoc() { return dynamic_cast<CFenrikDoc*>(GetDoc()); }

QZ_ToughP* TP_Frame::GetToughP() {
  CFenrikDoc* d = GetFenrikDoc();
  return d ? d->GetToughP() : nullptr;
}

// The base class runs first because the tabs go into its containers. A view that cannot be made
// ends the whole creation with false.
bool TP_Frame::OnCreateClient(platform::CreateContext& ctx) {
  if (!QZ_GeoModelFrame::OnCreateClient(ctx)) return false;
  auto add = [&](int container, platform::View* v, const char* title) {
    if (!v) return false;
    v->Widget()->setObjectName(QString::fromUtf8(title));
    TabContainer(container)->addTab(v->Widget(), QString::fromUtf8(title));
    return true;
  };
  if (!add(kUpperLeft, CreateView(ctx, [] { return new TP_GridViewIn(); }), "TPin")) return false;
  TabContainer(kUpperLeft)->setCurrentIndex(0);
  if (!add(kMiddleLeft, CreateView(ctx, [] { return new TP_GridViewOut(); }), "TPout"))
    return false;
  TabContainer(kMiddleLeft)->setCurrentIndex(0);
  if (!add(kUpperRight, CreateView(ctx, [] { return new TP_GridViewFun(); }), "Function") ||
      !add(kUpperRight, CreateView(ctx, [] { return new TP_GridViewElement(); }), "TP_Elms"))
    return false;
  // The index counts tabs the container held before, too, so inserting a page ahead of this one
  // changes which is shown.
  TabContainer(kUpperRight)->setCurrentIndex(1);
  if (!add(kLowerRight, CreateView(ctx, [] { return new TP_HistView(); }), "Hist")) return false;
  TabContainer(kLowerRight)->setCurrentIndex(1);
  OnCommand(ID_TP_REDRAW, [this] { RedrawPanes(); });
  OnCommand(platform::ID_APP_ABOUT, [this] {
    CAbout box(
        "Lunavex reservoir-simulator coupling: the porous-flow simulator library is "
        "driven in-process, one step per timer tick.",
        {}, this);
    box.exec();
  });
  OpenReference("Lunavex_FQ/FQ_Vyr.htm", 1);
  return true;
}

// Returns null when the container or the title is absent. A nonzero activate also brings the page
// to the front, so pass 0 to reach a sheet without changing what the user sees.
QWidget* TP_Frame::FindPage(int container, const char* title, int activate) {
  QTabWidget* t = TabContainer(container);
  if (!t) return nullptr;
  for (int i = 0; i < t->count(); ++i)
    if (t->tabText(i) == QString::fromUtf8(title)) {
      if (activate) t->setCurrentIndex(i);
      return t->widget(i);
    }
  return nullptr;
}

TP_GridOut* TP_Frame::GetRunSheet(int activate) {
  auto* v = dynamic_cast<TP_GridViewOut*>(FindPage(kMiddleLeft, "TPout", activate));
  return v ? static_cast<TP_GridOut*>(v->Sheet()) : nullptr;
}

TP_GridIn* TP_Frame::GetInputSheet(int activate) {
  auto* v = dynamic_cast<TP_GridViewIn*>(FindPage(kUpperLeft, "TPin", activate));
  return v ? static_cast<TP_GridIn*>(v->Sheet()) : nullptr;
}

TP_GridElement* TP_Frame::GetElementSheet(int activate) {
  auto* v = dynamic_cast<TP_GridViewElement*>(FindPage(kUpperRight, "TP_Elms", activate));
  return v ? static_cast<TP_GridElement*>(v->Sheet()) : nullptr;
}

TP_HistView* TP_Frame::GetHistView(int activate) {
  return dynamic_cast<TP_HistView*>(FindPage(kLowerRight, "Hist", activate));
}

void TP_Frame::ShowDocTable() {
  QZ_MultiVarObj* t = GetDocTable();
  CGraphView* g = GetGraphPane(0);
  if (CGridViewData* d = GetDataPane(0)) d->SetTable(t, g);
  if (g) g->SetTable(t);
}

// ---- host views ------------------------------------------------------------
// The sheets' cell types (buttons, lists) and fonts exist only once each grid
// is created: without it every button of a page is plain text.

TP_GridViewIn::TP_GridViewIn() : QZ_GridHostView(new TP_GridIn()) { Sheet()->CreateGrid(); }
void TP_GridViewIn::OnInitialUpdate() { static_cast<TP_SheetBase*>(Sheet())->BuildPages(); }
TP_GridViewOut::TP_GridViewOut() : QZ_GridHostView(new TP_GridOut()) { Sheet()->CreateGrid(); }
void TP_GridViewOut::OnInitialUpdate() { static_cast<TP_SheetBase*>(Sheet())->BuildPages(); }
TP_GridViewFun::TP_GridViewFun() : QZ_GridHostView(new TP_GridFun()) { Sheet()->CreateGrid(); }
void TP_GridViewFun::OnInitialUpdate() { static_cast<TP_SheetBase*>(Sheet())->BuildPages(); }
TP_GridViewElement::TP_GridViewElement() : QZ_GridHostView(new TP_GridElement()) {}
// The tabs are filled here and not in the constructor, where the sheet has no frame above it yet
// and Doc() would give null.
void TP_GridViewElement::OnInitialUpdate() {
  auto* g = static_cast<TP_GridElement*>(Sheet());
  g->SetupTabs();
}
// An update only repaints; the cells keep their old values until Refresh runs.
void TP_GridViewElement::OnUpdate(platform::View*, long, void*) { update(); }

// ---- sheet base ------------------------------------------------------------

TP_Frame* TP_SheetBase::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<TP_Frame*>(w)) return f;
  return nullptr;
}

CFenrikDoc* TP_SheetBase::Doc() const {
  TP_Frame* f = Frame();
  return f ? f->GetFenrikDoc() : nullptr;
}

QZ_ToughP* TP_SheetBase::ToughP() const {
  CFenrikDoc* d = Doc();
  return d ? d->GetToughP() : nullptr;
}

// ---- element sheet -----------------------------------------------------------

TP_GridElement::TP_GridElement(QWidget* parent) : platform::Grid(parent) {}

CFenrikDoc* TP_GridElement::Doc() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<TP_Frame*>(w)) return f->GetFenrikDoc();
  return nullptr;
}

// The fill methods write to whichever page is current, so each is selected first; Element comes
// last and stays in front.
void TP_GridElement::SetupTabs() {
  SetNumberSheets(2);
  AddTab("Element", 0);
  AddTab("Connection", 1);
  SetSheetNumber(1);
  FillConnectionPage();
  SetSheetNumber(0);
  FillElementPage();
}

void TP_GridElement::FillElementPage() {
  CFenrikDoc* d = Doc();
  QZ_Mesh* mesh = d ? d->GetModel() : nullptr;
  QZ_ToughP* tp = d ? d->GetToughP() : nullptr;
  // The simulator's element count decides the rows; without a simulator the mesh nodes do, and
  // then only the number and coordinates are filled.
  const int rows = tp ? tp->nAll : mesh ? int(mesh->nodes.size()) : 0;
  SetNumberCols(13);
  SetNumberRows(rows);
  const char* titles[13] = {"name",       "x",          "y",    "z",     "vol",
                            "*P(0), MPa", "P(-1), MPa", "temp", "poro.", "*log K(0).",
                            "log K(-1).", "log K(-2).", "Ro"};
  for (int c = 0; c < 13; ++c) QuickSetText(c, -1, titles[c]);
  if (rows < 1) return;
  QZ_TPElement rec{};
  std::vector<double> A, B;
  int state = 0;
  double prop[4] = {};
  QZ_SimFolderScope scope(tp ? tp->DeckFolder() : std::string());
  for (int i = 1; i <= rows; ++i) {
    const long r = i - 1;
    QuickSetText(-1, r, std::to_string(i));
    // The simulator counts elements from 1, the mesh nodes from 0. Elements past the last node
    // show zero coordinates.
    const QZ_Point3F p =
        std::size_t(r) < mesh->nodes.size() ? mesh->nodes[std::size_t(r)] : QZ_Point3F{};
    QuickSetText(1, r, StrFormat("%.4f", p.x));
    QuickSetText(2, r, StrFormat("%.4f", p.y));
    QuickSetText(3, r, StrFormat("%.4f", p.z));
    if (!tp) continue;
    if (tp->ElementRecord(i, &rec)) {
      // The name may fill its ten characters with no closing zero, so the length is bounded.
      QuickSetText(0, r, std::string(rec.name, strnlen(rec.name, 10)));
      QuickSetText(4, r, StrFormat("%.4g", rec.volume));
      QuickSetText(12, r, StrFormat("%d", int(rec.rock)));
    }
    // Elements numbered above n are shaded: with n = 3 and nAll = 5, rows 4 and 5 are grey.
    QuickSetBackColor(0, r,
                      i > tp->n ? platform::RGB(238, 238, 238) : platform::RGB(255, 255, 255));
    if (tp->ElementState(i, &A, &B, &state) && A.size() >= 2) {
      // Entry 1 is the present state and entry 0 the one before, the reverse of the columns'
      // order. Pascals become megapascals: 2.5e7 shows as 25.0000.
      QuickSetText(5, r, StrFormat("%.4f", A[1] * 1e-6));
      QuickSetText(6, r, StrFormat("%.4f", A[0] * 1e-6));
      QuickSetText(7, r, StrFormat("%.4f", B[1]));
    }
    // Level 0 takes two columns, porosity and log K, and the older levels one each: 8 and 9, then
    // 10, then 11.
    int col = 8;
    for (int level : {0, -1, -2}) {
      if (!tp->ElementProperties(i, level, prop)) continue;
      if (level == 0) QuickSetText(col++, r, StrFormat("%.4f", prop[0]));
      // The logarithm needs a positive value; zero or less shows as a dash, and 1e-14 as -14.0000.
      QuickSetText(col++, r, prop[1] > 0 ? StrFormat("%.4f", std::log10(prop[1])) : "-");
    }
  }
}

void TP_GridElement::FillConnectionPage() {
  CFenrikDoc* d = Doc();
  QZ_ToughP* tp = d ? d->GetToughP() : nullptr;
  const int k = tp ? tp->NFLUX : 0;
  SetNumberCols(k + 7);
  const char* titles[7] = {"ELM_1", "ELM_2", "D1", "D2", "Area", "beta", "Ki"};
  for (int c = 0; c < 7; ++c) QuickSetText(c, -1, titles[c]);
  // Fluxes are named from 1 but stored from 0, so the first has its title in column 6 + 1 and its
  // value in column 7 + 0.
  for (int f = 1; f <= k; ++f) QuickSetText(6 + f, -1, tp->FluxName(f));
  const int rows = tp ? tp->nConnections : 0;
  SetNumberRows(rows);
  // This also covers a missing simulator, whose row count is 0, so tp can be used from here on.
  if (rows < 1) return;
  QZ_SimFolderScope scope(tp->DeckFolder());
  QZ_TPConnection c{};
  std::vector<double> F;
  // Eight characters are taken whatever they hold, then trailing blanks and zeros go; reading up
  // to a closing zero could run past a full field.
  auto trim = [](const char* s) {
    std::string t(s, 8);
    while (!t.empty() && (t.back() == ' ' || t.back() == 0)) t.pop_back();
    return t;
  };
  for (int i = 1; i <= rows; ++i) {
    const long r = i - 1;
    QuickSetText(-1, r, std::to_string(i));
    if (!tp->ConnectionRecord(i, &c)) continue;
    QuickSetText(0, r, trim(c.name1));
    QuickSetText(1, r, trim(c.name2));
    QuickSetText(2, r, StrFormat("%.4f", c.d1));
    QuickSetText(3, r, StrFormat("%.4f", c.d2));
    QuickSetText(4, r, StrFormat("%.4f", c.area));
    QuickSetText(5, r, StrFormat("%.4f", c.beta));
    QuickSetText(6, r, std::to_string(c.dir));
    if (tp->ConnectionFlux(i, &F))
      for (int f = 0; f < k; ++f) QuickSetText(7 + f, r, StrFormat("%g", F[std::size_t(f)]));
  }
}

// Notes the page in front before switching, since refilling needs each page current, and puts it
// back at the end.
void TP_GridElement::Refresh() {
  const int shown = GetSheetNumber();
  SetSheetNumber(1);
  FillConnectionPage();
  SetSheetNumber(0);
  FillElementPage();
  SetSheetNumber(shown);
}

bool TP_GridElement::OnMenuStart(int col, long row, int) {
  EmptyMenu();
  if (col >= 0 && row >= 0) {
    AddMenuItem(1001, "Cut");
    AddMenuItem(1002, "Copy");
    AddMenuItem(1003, "Paste");
    AddMenuItem(1020, "Refresh");
  }
  return true;
}

void TP_GridElement::OnMenuCommand(int col, long row, int section, int item) {
  if (item == 1020)
    Refresh();
  else
    platform::Grid::OnMenuCommand(col, row, section, item);
}

// ---- registration --------------------------------------------------------------

namespace {
platform::Document* TPFrameNewDoc() { return new CFenrikDoc(); }
platform::MdiChildFrame* TPFrameNewFrame() { return new TP_Frame(); }
platform::View* TPFrameNewPlan() { return new QZ_GeoModel2Dview(); }
void TPFrameUseRow(QZ_TemplateRow& row) {
  row.newDoc = &TPFrameNewDoc;
  row.newFrame = &TPFrameNewFrame;
  row.newView = &TPFrameNewPlan;
}
// Built during static initialisation, so the row is registered without a call from the code above.
const QZ_TemplateRegistration kTPFrameRow(QZ_TemplateId::FenrikVyr, &TPFrameUseRow);
}  // namespace
