/*
 * Runs the sheet that shows and changes the map's range, projection, scale and grid and creates
 * sections, and the view that draws those sections. Values travel in a circle: FillMapValues
 * copies them from the document into the cells, the user edits them, and Refresh or SectionButton
 * writes them back and tells the views through Update. The hint bits decide who reacts; the
 * section view answers to 0 or bit 0x20. The cells are also working storage, since the buttons
 * read their input from them, so BuildSheet must have laid out the rows first.
 */
#include "mapapp/ui/MapOptSheet.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/QZ_Frame.h"
#include "core/MathUtil.h"
#include "core/Range.h"
#include "core/Tokens.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/MainFrame.h"

namespace {
// Hints of the sheet's buttons: the map and the overview; a section added
// or removed; the section panels only.
constexpr long kMapOptHintMap = 129;
// 4257 is 0x10A1: it holds the bits of the map hint (0x81) and of the section plot hint (0x20),
// plus 0x1000. Bit 0x20 is what makes CMapSectView::OnUpdate redraw.
constexpr long kMapOptHintSections = 4257;
constexpr long kMapOptHintSectionPlot = 32;

}  // namespace

QZ_Frame* CMapOptSheet::GetFrame() const {
  // The nearest frame above the sheet wins; null while the sheet is not placed inside one.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<QZ_Frame*>(w)) return f;
  return nullptr;
}

CTerrovaDoc* CMapOptSheet::GetDoc() const {
  // A document set directly takes precedence over the one of the surrounding frame.
  if (doc_) return doc_;
  QZ_Frame* f = GetFrame();
  return f ? dynamic_cast<CTerrovaDoc*>(f->GetDoc()) : nullptr;
}

void CMapOptSheet::BuildSheet() {
  SetupSheet(40, 5);
  SetSH_Width(18);
  SetColWidth(0, 80);
  SetColWidth(1, 72);
  SetColWidth(2, 72);
  LockColumns(3);
  LockRows(1);
  SetTitleRow(-1, "Mapping parameters", 1, 0);
  SetTextRow(0, "Key", "min", "max", "Map range");
  QuickSetText(-1, 0, "?");
  SetParamRow(kRowLon, "(E-W, deg)", "0", "0", "Longitude(EW)-range");
  SetParamRow(kRowLat, "(S-N, deg)", "0", "0", "Latitude(SN)-range");
  SetParamRow(kRowHeight, "H, m", "0", "0", "Vertical extension");
  // The digit before the colon is the value: Refresh reads only the first character of this cell,
  // so the entries must keep their leading numbers.
  SetChoiceRow(kRowProjection, "Projection", "0:cylinder\n1:utm\n2:lambert\n", "0:cylinder",
               "Select projection, Do.. to refresh changes");
  // "--" holds no digit, which Refresh takes as a centre that was not typed.
  SetParamRow(kRowCentre, "Proj. center", "--", "--", "Longitude & latitude of projection center");
  SetParamRow(kRowScale, "Scale", "0", "Zz=1.0", "1/?, scale; Zoom factor for Z-axis");
  SetParamRow(kRowGrid, "Grid Intv", "0", "0", "Grid interval in degree");
  SetParamRow(kRowRatio, "X/Y ratio", "0", "-", "X/Y ratio");
  SetButtonCell(1, kRowRefresh, "Refresh");
  SetChoiceRow(kRowGo, "Go..", "0: Google Earth\n1: Export Point data\n", "0:Google Earth",
               "Lunch some things");
  SetButtonCell(0, kRowGo, "Go..");
  SetTitleRow(15, "Create section", 1, 0);
  QuickSetText(-1, 15, "?");
  SetTextRow(16, " ", "lo", "la", " ");
  SetParamRow(kRowLeft, "L:", "0", "0", "Coordinates of Left point");
  SetParamRow(kRowRight, "R:", "0", "0", "Coordinates of Right point");
  SetParamRow(kRowWidth, "W(m)", "20000", "-", "Projection distance");
  SetParamRow(kRowDepth, "H(m), Dip", "20000", "90", "Depth(m) and dip angle(deg)");
  // The three captions stand in columns 0, 1 and 2, the numbers SectionButton tells the actions
  // apart by.
  SetButtonRow2(kRowNew, "Remove..", "New..", "Add...",
                "Create a new section. <New..> will remove previous sections.");
  SetButtonCell(0, kRowNew, "Remove..");
  SetParamRow(kRowZoom, "Zoom", "1", "-", "Zooming factors for section plots.");
  SetButtonRow2(kRowRefreshSection, " ", " ", "Refresh..", "Refresh section plot.");
  // Comes last because it overwrites the placeholders set above; without a projection and a base
  // map they stay.
  FillMapValues();
}

// Copies the document's values into the cells and changes nothing in the document. It also resets
// the L: and R: rows to the default section, so end points typed or picked before are replaced on
// each call.
void CMapOptSheet::FillMapValues() {
  CTerrovaDoc* doc = GetDoc();
  QZ_GeoProj* proj = doc ? doc->GetProjection() : nullptr;
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!proj || !bm) return;
  const float* r = proj->GetRegionF();
  const float w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast];
  const float s = r[QZ_GeoProj::kSouth], n = r[QZ_GeoProj::kNorth];
  SetCellText(1, kRowLon, platform::StrFormat("%8.4f", double(w)).c_str());
  SetCellText(2, kRowLon, platform::StrFormat("%8.4f", double(e)).c_str());
  SetCellText(1, kRowLat, platform::StrFormat("%7.4f", double(s)).c_str());
  SetCellText(2, kRowLat, platform::StrFormat("%7.4f", double(n)).c_str());
  SetCellText(1, kRowHeight, platform::StrFormat("%.0f", double(r[QZ_GeoProj::kZmin])).c_str());
  SetCellText(2, kRowHeight, platform::StrFormat("%.0f", double(r[QZ_GeoProj::kZmax])).c_str());
  const int kind = proj->Kind();
  SetCellText(1, kRowProjection, kind == 2 ? "2:lambert" : kind == 1 ? "1:utm" : "0:cylinder");
  SetCellNumber(1, kRowCentre, proj->CentreLon());
  SetCellNumber(2, kRowCentre, proj->CentreLat());
  SetCellNumber(1, kRowScale, bm->GetScale());
  SetCellText(2, kRowScale, platform::StrFormat("Zz=%3.1f", double(proj->zScale)).c_str());
  SetCellNumber(1, kRowGrid, bm->GetGridIntervalLon());
  SetCellNumber(2, kRowGrid, bm->GetGridIntervalLat());
  // The default section: across the middle of the map from west to east.
  const double mid = (double(s) + double(n)) / 2;
  SetCellText(1, kRowLeft, platform::StrFormat("%8.4f", double(w)).c_str());
  SetCellText(2, kRowLeft, platform::StrFormat("%7.4f", mid).c_str());
  SetCellText(1, kRowRight, platform::StrFormat("%8.4f", double(e)).c_str());
  SetCellText(2, kRowRight, platform::StrFormat("%7.4f", mid).c_str());
}

void CMapOptSheet::SetSectionPoints(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  // Fills only the cells; a section is made from them when "New.." or "Add..." is pressed.
  SetCellText(1, kRowLeft, platform::StrFormat("%8.4f", p0.x).c_str());
  SetCellText(2, kRowLeft, platform::StrFormat("%7.4f", p0.y).c_str());
  SetCellText(1, kRowRight, platform::StrFormat("%8.4f", p1.x).c_str());
  SetCellText(2, kRowRight, platform::StrFormat("%7.4f", p1.y).c_str());
}

void CMapOptSheet::Update(long hint) {
  if (CTerrovaDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, hint);
}

// Applies the cells to the base map and the projection. The ranges are read and checked before
// anything is written, so a refused range leaves the map as it was and the cells return to its
// values.
void CMapOptSheet::Refresh() {
  CTerrovaDoc* doc = GetDoc();
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!bm || !doc->GetProjection()) return;
  float w = GetCellValue(1, kRowLon, nullptr, false), e = GetCellValue(2, kRowLon, nullptr, false);
  float s = GetCellValue(1, kRowLat, nullptr, false), n = GetCellValue(2, kRowLat, nullptr, false);
  float zmin = GetCellValue(1, kRowHeight, nullptr, false);
  float zmax = GetCellValue(2, kRowHeight, nullptr, false);
  // A box without extent would leave the map nothing to draw.
  if (!(e > w) || !(n > s) || !std::isfinite(e - w) || !std::isfinite(n - s)) {
    platform::MessageBox::Show(
        "The map range must run from west to a larger east and from south to a larger "
        "north: nothing was changed.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    FillMapValues();
    return;
  }
  // A vertical range out of proportion with the map's width (metres against
  // degrees of longitude) becomes the width's depth, rounded up.
  if ((e - w) * 110000.0f < zmax - zmin || zmax - zmin < (e - w) * 11000.0f) {
    zmax = 0.0f;
    zmin = -1000.0f * QZ_Math::CeilOneDigitF((e - w) * 110.0f);
    SetCellText(1, kRowHeight, platform::StrFormat("%d", int(zmin)).c_str());
    SetCellText(2, kRowHeight, platform::StrFormat("%d", int(zmax)).c_str());
  }
  bm->SetViewRect(w, e, s, n, false);
  const float scale = GetCellValue(1, kRowScale, nullptr, false);
  // Values that make no sense as a scale or grid interval are passed over, and the base map keeps
  // what it has.
  if (scale > 1) bm->SetScale(scale);
  const float gx = GetCellValue(1, kRowGrid, nullptr, false);
  const float gy = GetCellValue(2, kRowGrid, nullptr, false);
  if (gx > 0) bm->SetGridIntervalLon(gx);
  if (gy > 0) bm->SetGridIntervalLat(gy);
  const std::string kindText = QuickGetText(1, kRowProjection);
  // "1:utm" gives '1' - '0' = 1; an empty cell or another first character means cylinder.
  const int kind =
      !kindText.empty() && kindText[0] >= '0' && kindText[0] <= '2' ? kindText[0] - '0' : 0;
  // The centre as typed; "--" or nothing: the middle of the range.
  const std::string lonText = QuickGetText(1, kRowCentre), latText = QuickGetText(2, kRowCentre);
  // Both cells need a digit. If just one is typed, both coordinates come from the middle: a range
  // of 130 to 140 gives 135.
  const bool typed = lonText.find_first_of("0123456789") != std::string::npos &&
                     latText.find_first_of("0123456789") != std::string::npos;
  const double clon = typed ? GetCellValue(1, kRowCentre, nullptr, false) : (w + e) / 2.0;
  const double clat = typed ? GetCellValue(2, kRowCentre, nullptr, false) : (s + n) / 2.0;
  bm->SetProjection(kind, clon, clat);
  // Fetched after SetProjection, so the region and the Z factor go to the projection the document
  // holds from now on.
  QZ_GeoProj* proj = doc->GetProjection();
  proj->SetRegion(w, e, s, n, zmin, zmax);
  const float zz = GetCellValue(2, kRowScale, "=", false);
  if (zz > 0) proj->zScale = zz;
  Update(kMapOptHintMap);
  // Shows what was really applied, including values that were passed over or replaced above.
  FillMapValues();
}

void CMapOptSheet::SectionButton(int col) {
  CTerrovaDoc* doc = GetDoc();
  QZ_GeoProj* proj = doc ? doc->GetProjection() : nullptr;
  if (!proj) return;
  if (col == 0) {
    // Removes the first section until the document reports that none is left.
    while (doc->RemoveSection(0)) {
    }
  } else if (col == 1 || col == 2) {
    const float* r = proj->GetRegionF();
    // Keeps the section's ends strictly inside the map's region: with an east limit of 140, both
    // 140 and 150 become 139.9999, while 135 stays as it is.
    auto pull = [](double v, double lo, double hi) {
      if (v >= hi) return hi - 0.0001;
      if (v <= lo) return lo + 0.0001;
      return v;
    };
    const double west = r[QZ_GeoProj::kWest], east = r[QZ_GeoProj::kEast];
    const double south = r[QZ_GeoProj::kSouth], north = r[QZ_GeoProj::kNorth];
    const double lo1 = pull(GetCellValue(1, kRowLeft, nullptr, false), west, east);
    const double la1 = pull(GetCellValue(2, kRowLeft, nullptr, false), south, north);
    const double lo2 = pull(GetCellValue(1, kRowRight, nullptr, false), west, east);
    const double la2 = pull(GetCellValue(2, kRowRight, nullptr, false), south, north);
    const float width = GetCellValue(1, kRowWidth, nullptr, false);
    const float depth = GetCellValue(1, kRowDepth, nullptr, false);
    const float dip = GetCellValue(2, kRowDepth, nullptr, false);
    // The depth is typed as a positive number and handed over negative, so 20000 becomes -20000.
    // The last argument is 1 for "Add..." and 0 for "New..".
    doc->AddSection(proj, lo1, la1, lo2, la2, width, -depth, dip, col == 2 ? 1 : 0);
    doc->SetSectionZoom(GetCellValue(1, kRowZoom, nullptr, false));
  } else {
    return;
  }
  Update(kMapOptHintSections);
  if (auto* f = dynamic_cast<CGmapFrame*>(GetFrame())) f->GetSectionPane(true);
}

// Gives the existing sections the zoom and width from the cells. End points, depth and dip are not
// read here; changing those takes a new section.
void CMapOptSheet::RefreshSections() {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  doc->SetSectionZoom(GetCellValue(1, kRowZoom, nullptr, false));
  const float width = GetCellValue(1, kRowWidth, nullptr, false);
  // A zero, negative or non-finite width leaves the widths of the sections alone.
  if (width > 0 && std::isfinite(width))
    for (QZ_MapSection& s : *doc->GetSections()) s.width = width;
  Update(kMapOptHintSectionPlot);
  if (auto* f = dynamic_cast<CGmapFrame*>(GetFrame())) f->GetSectionPane(true);
}

void CMapOptSheet::Go() {
  auto* f = dynamic_cast<CGmapFrame*>(GetFrame());
  CTerrovaView* map = f ? f->GetMapPane(false) : nullptr;
  if (!map) return;
  // As with the projection, only the leading digit of the choice counts; any other text does
  // nothing.
  const std::string choice = QuickGetText(1, kRowGo);
  if (!choice.empty() && choice[0] == '0')
    map->ExportKml("");
  else if (!choice.empty() && choice[0] == '1')
    map->ExportPointText("");
}

int CMapOptSheet::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  // The base class handles the event first, then the buttons are told apart by row, column and
  // message. "Go.." reacts when the button is released, the others on the click.
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 1;
  if (row == kRowRefresh && col == 1 && msg == platform::kGridButtonClick)
    Refresh();
  else if (row == kRowGo && msg == platform::kGridButtonUp)
    Go();
  else if (row == kRowNew && msg == platform::kGridButtonClick)
    SectionButton(col);
  else if (row == kRowRefreshSection && col == 2 && msg == platform::kGridButtonClick)
    RefreshSections();
  return 1;
}

bool CMapOptSheet::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  // A cancelled edit must not reach the map, because OnCellEdited writes to it at once.
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

// Height, scale and grid edits go straight into the projection or base map, but no view is told,
// so the drawing follows at the next update. The other rows wait for their buttons.
void CMapOptSheet::OnCellEdited(int col, long row, const char* text) {
  if (row != kRowHeight && row != kRowScale && row != kRowGrid) return;
  CTerrovaDoc* doc = GetDoc();
  QZ_GeoProj* proj = doc ? doc->GetProjection() : nullptr;
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  if (!proj || !bm) return;
  const std::string t = text ? std::string(text) : QuickGetText(col, row);
  const std::size_t eq = t.find('=');
  float a = 0, b = 0, c = 0;
  // Only the part after "=" is parsed, so "Zz=2.5" gives a = 2.5; a cell without "=" is parsed
  // whole. The second and third numbers are not used.
  ParseRangeTextF((eq == std::string::npos ? t : t.substr(eq + 1)).c_str(), a, b, c);
  if (!std::isfinite(a)) return;
  // This points into the projection, so the assignments below change its region directly. The
  // proportion of height to width is checked only in Refresh.
  float* r = proj->GetRegionF();
  if (row == kRowHeight && col == 1) r[QZ_GeoProj::kZmin] = a;
  if (row == kRowHeight && col == 2) r[QZ_GeoProj::kZmax] = a;
  if (row == kRowScale && col == 1 && a > 1) bm->SetScale(a);
  if (row == kRowScale && col == 2 && a > 0) proj->zScale = a;
  if (row == kRowGrid && col == 1 && a > 0) bm->SetGridIntervalLon(a);
  if (row == kRowGrid && col == 2 && a > 0) bm->SetGridIntervalLat(a);
}

void CMapOptSheet::ShowHelp(int col, long row) {
  // A help page is named in the cell itself, after "?="; a click left of the first column looks in
  // column 0. Cells without that mark have no help.
  const std::string cell = QuickGetText(col < 0 ? 0 : col, row);
  const std::size_t at = cell.find("?=");
  if (at == std::string::npos) return;
  const std::string page = cell.substr(at + 2);
  if (page.empty()) return;
  QZ_Frame* f = GetFrame();
  if (!f) return;
  const std::string up = UpperAscii(page);
  const bool html = up.size() >= 3 && (up.ends_with("HTM") || up.ends_with("HTML"));
  // Web pages get an anchor made from the row number: "Map.htm" in row 5 opens
  // "Lunavex_Map/Map.htm#_005". Other files are opened without one. The test is made on upper
  // case, so "map.HTM" counts too.
  f->OpenReference(html ? platform::StrFormat("Lunavex_Map/%s#_%03d", page.c_str(), int(row))
                        : "Lunavex_Map/" + page,
                   0);
}

// ---------------------------------------------------------------- host view

CMapOptView::CMapOptView(QWidget* parent) : QZ_GridHostView(new CMapOptSheet(), parent) {
  Sheet()->CreateGrid();
}
// The cast holds because the constructor hands a CMapOptSheet to the host view.
CMapOptSheet* CMapOptView::Map() const { return static_cast<CMapOptSheet*>(Sheet()); }
void CMapOptView::OnInitialUpdate() { Map()->BuildSheet(); }
void CMapOptView::OnUpdate(platform::View*, long hint, void*) {
  // Also when the base map's level changed (a zoom): the values follow it.
  if (hint == 0 || (hint & 0x100) || (hint & kMapHintTree)) Map()->FillMapValues();
}

// ---------------------------------------------------------------- section view

CMapSectView::CMapSectView(QWidget* parent) : QZ_View(parent) {
  m_xMargin = 1500;
  m_yMargin = -2000;
  OnCommand(kCmdCopyDib, [this] { CopyAsDib(); });
  OnCommand(kCmdCopyEmf, [this] { CopyAsEmf(); });
  OnCommand(kCmdSavePicture, [this] { SaveToGraphicFile({}); });
  static const int palettes[][2] = {{kCmdPaletteRedBlue, 0},
                                    {kCmdPaletteGray, -1},
                                    {kCmdPaletteRainbow, 3},
                                    {kCmdPaletteRgyb, 2},
                                    {kCmdPaletteFile, 4}};
  // Each handler keeps its own copy of the choice, since it runs long after this loop has ended.
  for (const auto& [id, choice] : palettes) {
    // "Palette File..." keeps its place in the menu; no palette file is
    // read here.
    if (id != kCmdPaletteFile)
      OnCommand(id, [this, c = choice] { SetPalette(c); });
    else
      OnCommand(id, [] {});
    // The check mark is worked out from palette_ whenever it is asked for, so SetPalette has no
    // menu state to keep in step.
    OnUpdateCommand(id, [this, c = choice](platform::CmdUI& ui) {
      ui.Enable();
      ui.SetCheck(palette_ == c ? 1 : 0);
    });
  }
  OnCommand(kCmdPaletteReverse, [] {});
  OnUpdateCommand(kCmdPaletteReverse, [](platform::CmdUI& ui) { ui.Enable(); });
}

void CMapSectView::SetPalette(int choice) {
  palette_ = choice;
  // The palette hint (0x10): the panels themselves do not redraw for it.
  if (CTerrovaDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, 0x10);
}

void CMapSectView::FillContextMenu(QMenu& menu) {
  // Each entry asks the view's update handlers for its state once, while the menu is being built.
  // The menu therefore has to be filled anew for each opening, or its check marks would be out of
  // date.
  auto add = [&](QMenu* m, int id, const char* text) {
    QAction* a = m->addAction(QString::fromUtf8(text), this, [this, id] { OnCmdMsg(id); });
    platform::CmdUI ui;
    ui.id = id;
    if (OnUpdateCmdUI(ui) && ui.checkable) {
      a->setCheckable(true);
      a->setChecked(ui.check != 0);
    }
    return a;
  };
  add(&menu, kCmdCopyDib, "Copy as DIB");
  add(&menu, kCmdCopyEmf, "Copy as EMF");
  add(&menu, kCmdSavePicture, "&Save as BMP/WMF/EMF file");
  menu.addSeparator();
  add(&menu, platform::ID_FILE_PRINT, "&Print...\tCtrl+P");
  add(&menu, ID_FILE_PRINT_PREVIEW, "Pre&view");
  menu.addSeparator();
  QMenu* palettes = menu.addMenu(QStringLiteral("Palette"));
  add(palettes, kCmdPaletteRedBlue, "Red-Blue");
  add(palettes, kCmdPaletteGray, "Gray");
  add(palettes, kCmdPaletteRainbow, "Rainbow");
  add(palettes, kCmdPaletteRgyb, "RGYB");
  add(palettes, kCmdPaletteReverse, "Reverse");
  add(palettes, kCmdPaletteFile, "Palette File...");
}

void CMapSectView::contextMenuEvent(QContextMenuEvent* e) {
  // The view's frame becomes the active one first, so that the commands act
  // on this map.
  platform::Application* app = platform::Application::Instance();
  if (app && app->GetMainFrame() && GetParentFrame())
    app->GetMainFrame()->ActivateFrame(GetParentFrame());
  QMenu menu(this);
  FillContextMenu(menu);
  // Blocks until the menu closes, so the local menu outlives the choice made in it.
  menu.exec(e->globalPos());
}

CTerrovaDoc* CMapSectView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CMapSectView::Resize() {
  int w = 0, h = 0;
  // The page is as large as the sections need; without a document it is 0 by 0.
  if (CTerrovaDoc* doc = GetDoc()) doc->GetSectionsExtent(&w, &h);
  SetPageSize(w, h);
}

void CMapSectView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  Resize();
}

void CMapSectView::OnUpdate(platform::View*, long hint, void*) {
  // Hint 0 and hints with bit 0x20 pass, such as 32 and 4257; the map hint 129 and the palette
  // hint 0x10 end here.
  if (hint != 0 && !(hint & 0x20)) return;
  // The page size comes first because the number of sections may have changed; the cache is then
  // rebuilt before the repaint is requested.
  Resize();
  RebuildCache();
  viewport()->update();
}

// The mode itself is not used; the call only forces a redraw by posing as a section plot hint.
void CMapSectView::SetDrawMode(int) { OnUpdate(nullptr, 0x20, nullptr); }

void CMapSectView::DrawContent(platform::DC& dc) {
  // Set on each drawing, so the 1500 from the constructor holds only until the first one.
  m_xMargin = 2500;
  CTerrovaDoc* doc = GetDoc();
  drawn_ = doc ? doc->DrawSections(dc, m_xMargin, m_yMargin) : 0;
}
