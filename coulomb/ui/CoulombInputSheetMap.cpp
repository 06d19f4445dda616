// The input sheet's "Map" page (mapping domain, projection, coordinate
// conversion, Moon age, terrain) and "Gmaps" page (the mesh's extra map
// layers and the option rows of the selected one).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFunctionSheetLayer.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace clb_input_map {
namespace {
// The number in front of each line is a sum of flags: 1 for the grid, 2 for the legend, 4 for the
// text, so "5: 1+4" shows grid and text. BuildMapPage selects a line by its index and OnMapCommand
// stores the number parsed from the chosen line, so the position and the leading number of a line
// have to agree.
const char* const kGridLineChoices =
    "0: Hide\n1: Grid\n2: Legend\n3: 1+2\n4: Text\n5: 1+4\n6: 2+4\n7: 1+2+4\n";

bool MapPageHas(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// Program-wide: rows the last full rendering of layer options filled.
long g_renderedRows = 0;

// Pairs "a, b" as typed: -30, 30 shows as "-30, 30" again.
void SetMapPair(QZ_GridFit& g, int col, long row, double a, double b) {
  // Adding 0.0 turns a negative zero into a plain one, so a bound of -0.0 is shown as "0" and not
  // as "-0".
  g.QuickSetText(col, row, StrFormat("%.10g, %.10g", a + 0.0, b + 0.0));
}

std::string DemTitle(const QZ_Dem& dem) {
  const char* t = dem.header.title1;
  // The title is a fixed array that may be filled to its last byte without a terminator; strnlen
  // stops at the end of the array in that case.
  return std::string(t, strnlen(t, sizeof dem.header.title1));
}

// The model's own projection wins over the one of its view. The pointer is borrowed and may be
// null, so callers test it before use. A model without its own projection must have a view,
// because GetView() is dereferenced directly.
QZ_GeoProj* ProjectionOf(QZ_CoulombVyr* m) {
  if (!m) return nullptr;
  return m->geoProj ? m->geoProj.get() : m->GetView()->projection;
}
}  // namespace
}  // namespace clb_input_map

using namespace clb_input_map;

// Copies the domain's degree bounds and depth range into the projection. It has to run after the
// domain fields were changed, as it reads them and takes no arguments; without a model or a
// projection it does nothing.
void CLB_GridIn::SetRegionFromDomain() {
  QZ_CoulombVyr* m = Model();
  QZ_GeoProj* p = ProjectionOf(m);
  if (!m || !p) return;
  const QZ_CoulombDomain& d = m->domain;
  p->SetRegion(d.west, d.east, d.south, d.north, d.zmin, d.zmax);
}

void CLB_GridIn::ShowDemRanges() {
  QZ_CoulombVyr* m = Model();
  // The qualified name calls the version of GetDem in QZ_Mesh itself, even if the model's class
  // overrides it.
  QZ_Dem* dem = m ? m->QZ_Mesh::GetDem() : nullptr;
  if (!dem) return;
  const auto& h = dem->header;
  SetTextRow(18, "Ranges", StrFormat("lo=%7.2f, %7.2f", h.x0, h.x1).c_str(),
             StrFormat("la=%6.2f, %6.2f", h.y0, h.y1).c_str(),
             StrFormat("nG=%d, %d", int(h.nx), int(h.ny)).c_str(),
             "lo,la (deg), Range of longitude and latitude, nG: number of grids");
}

// Lays out the page with fixed row numbers. OnMapCellEdited and OnMapCommand test the same
// numbers, so a row that moves here has to move there too. The grid is sized before the model is
// looked up, which leaves an empty sheet when there is no model.
void CLB_GridIn::BuildMapPage() {
  const int s = SheetOfPage(0);
  if (s < 0) return;
  SetSheetNumber(s);
  SetupSheet(35, 7);
  SetColWidth(1, 140);
  SetColWidth(2, 140);
  LockColumns(3);
  LockRows(1);
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  QZ_CoulombDomain& d = m->domain;
  const QZ_GeoProj* p = ProjectionOf(m);
  // f is the size of one displayed length unit in model units. Lengths are divided by f for
  // display and multiplied by f when read back: with f = 1000 an xmin of -30000 shows as -30.
  const double f = LengthUnit();
  SetTitleRow(0, "Mapping parameters & Gmap data", 1, 0);
  const std::string projText = p ? StrFormat("%s, %s", p->Name().c_str(), p->Datum().c_str()) : "-";
  const double clon = p ? p->GetCentre().lon : d.centreLon;
  const double clat = p ? p->GetCentre().lat : d.centreLat;
  SetTextRow(1, "Projection", projText.c_str(),
             StrFormat("(Lo,La)=%7.2f, %6.2f", clon, clat).c_str(),
             "Projection data can be changed from input file only!");
  SetParamRow(2, "Grid Lines", StrFormat("%g", d.lineSpacing).c_str(), " ",
              "deg, Interval of Grid lines!");
  // The stored flags are clamped to 0 to 7 because the value serves as an index into the eight
  // lines of the list.
  SetDropListCellByIndex(2, 2, kGridLineChoices, std::clamp(m->display.gridLines, 0, 7));
  SetParamRow(3, "Scale", StrFormat("%d", d.mapScale).c_str(),
              StrFormat("%g", p ? p->zScale : 1.0f).c_str(),
              "Scale for plots in the 2D view window");
  SetTitleRow(5, "Coordinate convertion, Moon age & Juliday calculation", 1, 0);
  SetParamRow(6, "Lo,La=.", " ", " ", "deg, Longitude and latitude");
  QuickSetText(1, 6, StrFormat("%.10g", d.west));
  QuickSetText(2, 6, StrFormat("%.10g", d.south));
  SetParamRow(7, "X, Y =.", "--", "--", "km, x and y coordinate values");
  std::string date, time;
  // A modelTime of 1 or less counts as not set, and today's date is shown instead. The 8 passed
  // here is the same time lag as in the "lagUT=8" label of the row, so date, time and label belong
  // together.
  FormatJulianDayParts(m->modelTime > 1 ? m->modelTime : TodayJulianDay(), date, time, 8);
  SetParamRow(8, "lagUT=8", date.c_str(), time.c_str(),
              "Time zone (CST=8, JST=9) EQ512:JD2454598.76949");
  // The label column is opened for typing here because the MoonAge button reads the time lag from
  // this very cell.
  SetCellEditable(0, 8, 1);
  SetParamRow(9, "MoonAge=", "-", "-", "Calculate the Moon age for specified date");
  SetButtonCell(0, 9, "MoonAge=");
  SetButtonRow2(12, " ", "min,max(km)", "min,max(deg)", " ");
  SetParamRow(13, "X(E-W)", " ", " ", "Extension along EW direction");
  SetMapPair(*this, 1, 13, d.xmin / f, d.xmax / f);
  SetMapPair(*this, 2, 13, d.west, d.east);
  SetParamRow(14, "Y(N-S)", " ", " ", "Extension along NS direction");
  SetMapPair(*this, 1, 14, d.ymin / f, d.ymax / f);
  SetMapPair(*this, 2, 14, d.south, d.north);
  SetParamRow(15, "H(U-D)", " ", "-", "Extension along UD direction");
  SetMapPair(*this, 1, 15, d.zmin / f, d.zmax / f);
  SetButtonRow2(17, "Terrain", "Load..", "Refresh..", "Load DEM file for 3D visualization");
  // The check box goes into column 0 after the button row has been written, since both set that
  // cell. Its text is later compared with "1" in OnMapCommand.
  SetCheckCell(0, 17, "Terrain", d.terrainShown);
  QuickSetText(-1, 17, "?");
  // Rows 18 to 21 are filled only when an elevation model is present. Its header takes the colour
  // range of the domain first, so a rebuild of the page replaces a range that was typed into row
  // 20 but not yet taken over with "Refresh..".
  if (QZ_Dem* dem = m->QZ_Mesh::GetDem()) {
    dem->header.vmin = float(d.elevationMin);
    dem->header.vmax = float(d.elevationMax);
    ShowDemRanges();
    SetParamRow(19, "Palette",
                StrFormat("h=%3.0f,%3.0f", m->display.terrainHue1, m->display.terrainHue2).c_str(),
                " ", "Color palette for DEM visulization");
    SetDropListCell(2, 19, Clb_PaletteChoices().c_str(),
                    Clb_PaletteName(m->display.terrainPaletteType).c_str());
    SetParamRow(20, "Zmin, Zmax", StrFormat("Z=%.0f,%.0f", d.elevationMin, d.elevationMax).c_str(),
                "-", "Range of elevation");
    SetButtonRow2(21, "H=-7.5", "New..", "Add..",
                  "Calculation on the terrain grids at the specified depth");
    // "H=-7.5" is an input as well as a label: the "New.." and "Add.." buttons read the depth from
    // it, so the cell must stay editable.
    SetCellEditable(0, 21, 1);
    QuickSetText(-1, 21, "?");
  }
  RedrawAll();
}

// Stores a typed value in the domain, the projection or the elevation model. Cells holding a pair
// use both a and b, the others only a. A cell that is not listed returns before the mesh is synced
// and the document is marked as modified.
void CLB_GridIn::OnMapCellEdited(int col, long row, const QZ_CellNumbers& v) {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  QZ_CoulombDomain& d = m->domain;
  QZ_GeoProj* p = ProjectionOf(m);
  const double f = LengthUnit(), a = v.a, b = v.b;
  // Set only by the edits that SetRegionFromDomain passes on: the degree pairs and the depth
  // range. The X and Y pairs in length units are not part of the projection's region.
  bool region = false;
  if (col == 1 && row == 2) {
    d.lineSpacing = a;
  } else if (col == 1 && row == 3) {
    // The upper limit of 2000000000 stays below 2147483647, the largest value of a 32-bit int.
    d.mapScale = Clb_TypedInt(a, 0, 2000000000);
  } else if (col == 2 && row == 3) {
    if (p) p->zScale = float(a);
  } else if (col == 1 && row == 13) {
    d.xmin = a * f, d.xmax = b * f;
  } else if (col == 1 && row == 14) {
    d.ymin = a * f, d.ymax = b * f;
  } else if (col == 1 && row == 15) {
    d.zmin = a * f, d.zmax = b * f;
    region = true;
  } else if (col == 2 && row == 13) {
    d.west = a, d.east = b;
    region = true;
  } else if (col == 2 && row == 14) {
    d.south = a, d.north = b;
    region = true;
  } else if (col == 1 && row == 20) {
    // The typed range reaches only the header of the elevation model; elevationMin and
    // elevationMax of the domain change when "Refresh.." is pressed.
    if (QZ_Dem* dem = m->QZ_Mesh::GetDem())
      dem->header.vmin = float(a), dem->header.vmax = float(b);
  } else {
    return;
  }
  // The projection gets the new region before the mesh is synced, so both steps see the same
  // bounds.
  if (region) SetRegionFromDomain();
  m->SyncMeshFromDomain();
  Modified();
}

// Handles the drop list, check box and buttons of the page. Message 101 carries the chosen line as
// a text pointer in param, 53 is taken for the check box of row 17, and 3 for the buttons. The
// result is 1 on every path, also when there is no model or the user cancels.
int CLB_GridIn::OnMapCommand(long, int col, long row, long msg, intptr_t param) {
  QZ_CoulombVyr* m = Model();
  if (!m) return 1;
  QZ_CoulombDomain& d = m->domain;
  QZ_GeoProj* p = ProjectionOf(m);
  const double f = LengthUnit();
  QZ_Dem* dem = m->QZ_Mesh::GetDem();
  if (msg == 101 && param && row == 2) {
    m->display.gridLines = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    Modified();
    return 1;
  }
  if (msg == 53 && row == 17 && col == 0) {
    d.terrainShown = QuickGetText(0, 17) == "1" ? 1 : 0;
    if (dem) dem->header.vmin = float(d.elevationMin), dem->header.vmax = float(d.elevationMax);
    // The list of entries ends at the first null. Only grids whose title contains "Geometry
    // Terrain" take the domain's range, so other calculated grids keep theirs.
    for (int i = 0; QZ_Dem* o = m->GetEntryObjectAt(i); ++i)
      if (MapPageHas(DemTitle(*o), "Geometry Terrain"))
        o->header.vmin = float(d.elevationMin), o->header.vmax = float(d.elevationMax);
    m->SyncMeshFromDomain();
    Redraw();
    return 1;
  }
  if (msg != 3) return 1;
  platform::WaitCursor wait;
  if (row == 6) {
    // The button of row 6 fills its own row from the X and Y of row 7, and the button of row 7
    // works the other way round. Without a projection the result stays at 0, 0.
    const double x = GetCellValue(1, 7, "=", true) * f, y = GetCellValue(2, 7, "=", true) * f;
    double ll[2] = {0, 0};
    if (p) p->ToLoLa(x, y, ll);
    QuickSetText(1, 6, StrFormat("%.10g", ll[0]));
    QuickSetText(2, 6, StrFormat("%.10g", ll[1]));
    RedrawRow(6);
  } else if (row == 7) {
    double a = 0, b = 0, xy[2] = {0, 0};
    const QZ_CellNumbers lon = QZ_ReadCellNumbers(QuickGetText(1, 6).c_str());
    const QZ_CellNumbers lat = QZ_ReadCellNumbers(QuickGetText(2, 6).c_str());
    a = lon.a, b = lat.a;
    if (p) p->ToMapXY(a, b, xy);
    QuickSetText(1, 7, StrFormat("%.10g", xy[0] / f + 0.0));
    QuickSetText(2, 7, StrFormat("%.10g", xy[1] / f + 0.0));
    RedrawRow(7);
  } else if (row == 9) {
    // The lag comes from the text after "lagUT=" and is 0 when that key is missing. The Julian day
    // is kept in modelTime, which the terrain calculation of row 21 also uses.
    const int zone = GetKeyInt(QuickGetText(0, 8), "lagUT=", 0);
    int y = 0, mo = 0, da = 0, h = 0, mi = 0;
    float sec = 0;
    ParseDate(QuickGetText(1, 8).c_str(), y, mo, da);
    ParseTime(QuickGetText(2, 8).c_str(), h, mi, sec);
    m->modelTime = JulianDayOfDate(y, mo, da, h, mi, sec, float(zone));
    QuickSetText(2, 9, StrFormat("JD=%.4f", m->modelTime));
    QuickSetText(1, 9, StrFormat("Moon=%.2f", MoonAge(m->modelTime)));
    RedrawRow(9);
  } else if (row == 12 && (col == 1 || col == 2)) {
    // Each button syncs in one direction and then rewrites the pair of columns it stands above:
    // column 1 the lengths, column 2 the degrees. Only the second changes bounds that the
    // projection holds, so only there the region is set again.
    if (col == 1) {
      m->SyncMapRegion(0);
      SetMapPair(*this, 1, 13, d.xmin / f, d.xmax / f);
      SetMapPair(*this, 1, 14, d.ymin / f, d.ymax / f);
    } else {
      m->SyncMapRegion(1);
      SetMapPair(*this, 2, 13, d.west, d.east);
      SetMapPair(*this, 2, 14, d.south, d.north);
      SetRegionFromDomain();
    }
    RedrawRow(13);
    RedrawRow(14);
    Modified();
  } else if (row == 17 && col == 1) {
    const std::string path = platform::FileDialog::AskOpen("Load DEM", "*.lem|*.lem||");
    if (path.empty()) return 1;
    // The pointer fetched at the top dates from before the load, so it is fetched again as part of
    // the test.
    if (!m->LoadDem(path) || !(dem = m->QZ_Mesh::GetDem())) {
      platform::MessageBox::Show("The elevation model could not be read: " + path,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    dem->header.vmin = float(d.elevationMin), dem->header.vmax = float(d.elevationMax);
    ShowDemRanges();
    std::unique_ptr<QZ_DemEx> layer = m->ElevationGrids(dem, 0);
    if (!layer) return 1;
    // The range is set while the layer is still owned here; the next statement moves it into the
    // model and leaves the local pointer empty.
    layer->header.vmin = float(d.elevationMin), layer->header.vmax = float(d.elevationMax);
    m->AddDemLayer(std::shared_ptr<QZ_Dem>(std::move(layer)), false);
    d.terrainShown = 1;
    // The whole page is rebuilt because rows 18 to 21 may not have existed before the load.
    BuildMapPage();
    Redraw();
  } else if (row == 17 && col == 2 && dem) {
    // A negative choice means that nothing usable is selected, and the present palette type is
    // kept.
    const int pal = GetCellChoice(2, 19);
    if (pal >= 0) m->display.terrainPaletteType = pal;
    const QZ_CellNumbers h = QZ_ReadCellNumbers(QuickGetText(1, 19).c_str());
    m->display.terrainHue1 = float(h.a), m->display.terrainHue2 = float(h.b);
    const QZ_CellNumbers z = QZ_ReadCellNumbers(QuickGetText(1, 20).c_str());
    d.elevationMin = z.a, d.elevationMax = z.b;
    for (int i = 0; QZ_Dem* o = m->GetEntryObjectAt(i); ++i) {
      const std::string name = DemTitle(*o);
      // Refresh also recolours grids with "Elevat" in the title, which the check box of the row
      // leaves alone.
      if (MapPageHas(name, "Geometry Terrain") || MapPageHas(name, "Elevat"))
        o->header.vmin = float(z.a), o->header.vmax = float(z.b);
    }
    dem->header.vmin = float(z.a), dem->header.vmax = float(z.b);
    Redraw();
  } else if (row == 21 && (col == 1 || col == 2) && dem) {
    // The depth is typed in display units: with f = 1000, "H=-7.5" becomes -7500. Column 1 passes
    // 0 for a new result and column 2 passes 1 to add to it.
    const float depth = GetCellValue(0, 21, "H=", true) * float(f);
    if (m->TerrainGrids(dem, depth, &m->receiver, col == 1 ? 0 : 1, m->modelTime)) Redraw();
  }
  return 1;
}

// ---------------------------------------------------------------- Gmaps

void CLB_GridIn::BuildGmapsPage() {
  const int s = SheetOfPage(1);
  QZ_CoulombVyr* m = Model();
  if (s < 0 || !m) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  if (GetNumberCols() < 7) SetupSheet(35, 7);
  // Dropped before the list is walked, since the layer it pointed to may have been released. The
  // loop then leaves the last layer selected, or null and "Add" when there is none.
  selectedLayer_ = nullptr;
  std::string list = "Add\nClear\n", current = "Add";
  for (int i = 0; QZ_Gmap* g = m->GetExtraLayerAt(i); ++i) {
    // Layers are numbered from 1 in the list, so the first reads "01:" and its title.
    // OnGmapsCommand subtracts the 1 again.
    const std::string line = StrFormat("%02d:%s", i + 1, g->GetTitle().c_str());
    list += line + "\n";
    selectedLayer_ = g;
    current = line;
  }
  SetChoiceRow(0, "Gmap", list.c_str(), current.c_str(),
               "Add/Clear Gmap files(MIF;DLG;XYZ;MSH...)");
  SetCheckCell(0, 0, "On/Off", 0);
  SetSheetNumber(keep);
  // A negative first entry asks RenderLayerOptions for a full rendering rather than a partial one.
  if (selectedLayer_) selectedLayer_->refreshRows[0] = -1;
  RenderLayerOptions();
}

// Draws the option rows of the selected layer and, in a full rendering, the variable rows below
// them. It also sets the row positions and counts by which the edit and command handlers turn a
// sheet row into an index, so it has to run whenever the selection changes.
void CLB_GridIn::RenderLayerOptions() {
  const int s = SheetOfPage(1);
  if (s < 0) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  QZ_Gmap* g = selectedLayer_;
  if (!g) {
    // Clearing starts at row 1 to keep the layer list in row 0, and stops at the present row count
    // because the sheet may have shrunk since the last full rendering.
    for (long r = 1; r < std::min<long>(g_renderedRows, GetNumberRows()); ++r) ClearRow(r);
    g_renderedRows = 0;
    SetRowCount(22);
    layerVariables_ = layerOptions_ = 0;
    SetCheckCell(0, 0, "On/Off", 0);
    QuickSetText(0, -1, "Gmaps");
    RedrawAll();
    SetSheetNumber(keep);
    return;
  }
  // The counts are limited to the header's maximum sizes; OnGmapsCellEdited later uses
  // layerVariables_ as its bound when it indexes header.lower and header.upper.
  layerVariables_ = std::clamp(g->GetVariableCount(), 0, int(QZ_GmapHeader::kMaxVars));
  layerOptions_ = std::clamp(g->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
  SetCheckCell(0, 0, "On/Off", g->IsVisible() ? 1 : 0);
  const bool full = g->refreshRows[0] < 0;
  if (full) {
    for (long r = 1; r < std::min<long>(g_renderedRows, GetNumberRows()); ++r) ClearRow(r);
    g_renderedRows = 0;
    QuickSetText(0, -1, g->GetTitle());
    SetRowCount(layerVariables_ + layerOptions_ + 15);
    for (long r = 0; r < GetNumberRows(); ++r) QuickSetText(-1, r, std::to_string(r));
  }
  firstOptionRow_ = 1;
  int m1 = g->refreshRows[0], m2 = g->refreshRows[1], m3 = g->refreshRows[2];
  for (int i = 0; i < layerOptions_; ++i) {
    const long r = firstOptionRow_ + i;
    // A requested row is set to -2 once it has been drawn, and -2 passes the test just as -1 does.
    // With requests 5, -1, -1, rows 1 to 4 are skipped and row 5 and those after it are drawn.
    const bool pass =
        (m1 < 0 || m1 == r) && (m1 >= 0 || m2 < 0 || m2 == r) && (m2 >= 0 || m3 < 0 || m3 == r);
    if (!pass) continue;
    Clb_RenderOptionRow(*this, r, *g->GetOptionRow(i));
    if (m1 == r) m1 = -2;
    if (m2 == r) m2 = -2;
    if (m3 == r) m3 = -2;
  }
  if (!full) {
    // The requests are used up, so the next call is a full rendering unless a new row is entered
    // first. The variable rows are left as they were.
    g->refreshRows[0] = g->refreshRows[1] = g->refreshRows[2] = -1;
    SetSheetNumber(keep);
    return;
  }
  long r = firstOptionRow_ + layerOptions_;
  // -1 marks a layer without variable rows, which OnGmapsCellEdited checks before it uses the
  // position. One row is left blank between the options and the variables.
  firstVariableRow_ = -1;
  if (layerVariables_ > 0) {
    long first = -1;
    r = Clb_RenderVariableRows(*this, r + 1, *g, 0, first);
    firstVariableRow_ = int(first);
  }
  g_renderedRows = r;
  gmapsRows_ = int(GetNumberRows());
  RedrawAll();
  SetSheetNumber(keep);
}

// Turns the sheet row into an option index or, further down, a variable index, and stores the text
// there. Text that gives no number leaves the value unchanged, though the edit counter still goes
// up.
void CLB_GridIn::OnGmapsCellEdited(int col, long row, const std::string& text) {
  QZ_Gmap* g = selectedLayer_;
  if (!g || row < firstOptionRow_) return;
  const long i = row - firstOptionRow_;
  if (i < layerOptions_) {
    QZ_OptionRow& o = *g->GetOptionRow(int(i));
    if (col == 3) {
      o.hint = text;
    } else if (!MapPageHas(o.label, "//") && !MapPageHas(o.kind, "=")) {
      // An option with "//" in its label or "=" in its kind holds text, so the typed string goes
      // into kind unparsed. Other options take a number, column 1 into value and column 2 into
      // value2.
      double v = 0;
      if (Clb_ReadOptionValue(text, 0, v) && (col == 1 || col == 2)) {
        (col == 1 ? o.value : o.value2) = v;
        const int flags = g->OnOptionChanged(int(i));
        // Bit 1 of the flags asks for the option rows to be shown again and bit 2 for the plots to
        // be redrawn.
        if (flags & 1) {
          g->refreshRows[0] = int(row);
          RenderLayerOptions();
        }
        if (flags & 2) Redraw();
      }
    } else {
      o.kind = text;
    }
  } else if (firstVariableRow_ >= 0 && row >= firstVariableRow_ &&
             row < firstVariableRow_ + layerVariables_) {
    double v = 0;
    const int j = int(row - firstVariableRow_);
    if (Clb_ReadOptionValue(text, 0, v)) {
      if (col == 1) g->header.lower[j] = v;
      if (col == 2) g->header.upper[j] = v;
    }
  }
  ++g->editCount;
}

// Runs the command behind an option button and returns its flags, or -1 when the follow-up was
// already done here. The caller must have checked that a layer is selected and that the index is
// in range.
int CLB_GridIn::RunLayerButton(int col, long row, int index) {
  QZ_Gmap* g = selectedLayer_;
  QZ_OptionRow& o = *g->GetOptionRow(index);
  ++g->editCount;
  // A button in column 0 keeps its code in value2, one in another column in value. If bit 2 of the
  // type is set, the row's index is the code instead.
  int code = int(col == 0 ? o.value2 : o.value);
  if (o.type & 2) code = index;
  if (code >= 90 && code <= 98) {
    frame_->OpenEqStatistics(code);
    return 0;
  }
  if (code >= 51 && code <= 89) return 0;
  int type = int(o.value2);
  // For column 0, value2 was already used as the code, so the type is read from the text of column
  // 1. If the key is missing there, codes above 99 fall back to 0: a value2 of 120 gives type 0,
  // one of 20 gives type 20.
  if (col == 0) type = GetKeyInt(QuickGetText(1, row), "ype=", code > 99 ? 0 : type);
  bool toDocument = false;
  const int flags = Clb_RunLayerCommand(*frame_, *g, ProjectionOf(Model()), code, type, toDocument);
  if (toDocument) {
    // BuildGmapsPage may select another layer, so -1 tells the caller to stop and not go on with
    // the layer it was holding.
    if (flags & 1) BuildGmapsPage();
    if (flags & 2) Redraw();
    return -1;
  }
  return flags;
}

int CLB_GridIn::OnGmapsCommand(long, int col, long row, long msg, intptr_t param) {
  QZ_CoulombVyr* m = Model();
  if (!m || !frame_) return 1;
  const char* text = msg == 101 && param ? reinterpret_cast<const char*>(param) : nullptr;
  if (row == 0 && text) {
    const std::string chosen = text;
    if (UpperAscii(chosen) == "ADD") {
      const std::string path =
          platform::FileDialog::AskOpen("Add a map layer",
                                        "*.mif;*.dlg;*.txt;*.lem;*.xyz;*.cmt;*.emt;*.ndk|"
                                        "*.mif;*.dlg;*.txt;*.lem;*.xyz;*.cmt;*.emt;*.ndk||");
      if (path.empty()) return 1;
      if (!m->LoadLayerFile(path, true)) {
        platform::MessageBox::Show(
            m->LastMessage().empty() ? "The file gave no layer: " + path : m->LastMessage(),
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 1;
      }
      BuildGmapsPage();
      Redraw();
    } else if (UpperAscii(chosen) == "CLEAR") {
      // The page has to be rebuilt right after the release, because selectedLayer_ is a plain
      // pointer to one of the layers.
      m->ReleaseObjects();
      BuildGmapsPage();
    } else {
      QZ_Gmap* g = m->GetExtraLayerAt(ParseChoiceNumber(text) - 1);
      // Choosing the layer that is already selected does nothing. For another one the requests are
      // reset, so that the rows of the previous layer are cleared by a full rendering.
      if (g && g != selectedLayer_) {
        selectedLayer_ = g;
        g->refreshRows[0] = g->refreshRows[1] = g->refreshRows[2] = -1;
        RenderLayerOptions();
      }
    }
    return 1;
  }
  QZ_Gmap* g = selectedLayer_;
  if (!g) return 1;
  if (row == 0 && col == 0 && msg == 53) {
    g->SetVisible(QuickGetText(0, 0) == "1" ? 1 : 0);
    Redraw();
    return 1;
  }
  const long i = row - firstOptionRow_;
  // Guards the option index for everything below, including RunLayerButton, which does not check
  // it again.
  if (i < 0 || i >= layerOptions_) return 1;
  int flags = 0;
  if ((msg == 101 && text && row > firstOptionRow_) || msg == 53) {
    QZ_OptionRow& o = *g->GetOptionRow(int(i));
    o.value = msg == 101 ? ParseChoiceNumber(text) : (QuickGetText(col, row) == "1" ? 1 : 0);
    flags = g->OnOptionChanged(int(i));
    ++g->editCount;
  } else if (msg == 3) {
    flags = RunLayerButton(col, row, int(i));
    if (flags < 0) return 1;  // the document's command ends there
    // A command may change any row (a folder, a model name): all are shown anew.
    if (flags & 1) g->refreshRows[0] = g->refreshRows[1] = g->refreshRows[2] = -1;
  } else {
    return 1;
  }
  if (flags & 1) RenderLayerOptions();
  if (flags & 2) Redraw();
  if (flags & 4) frame_->ShowTable();
  return 1;
}
