/*
 * Fills a two-page grid, one page for display options and one for earthquake layers, and writes
 * what the user does there straight into the Coulomb model. Pages are laid out by fixed or
 * remembered row numbers, and the handlers find the edited value by the same numbers, so layout
 * and handlers must change together. Grid events arrive in the routing methods near the end, which
 * pass them to the handlers of the page now selected. The sheet keeps no copy of the model: frame,
 * model and target layer are looked up at each call. Pictures change mostly when a handler asks
 * the frame or a pane to redraw.
 */
#include "coulomb/ui/CoulombFunctionSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/QZ_Doc.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRender.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombFunctionSheetLayer.h"
#include "coulomb/ui/CoulombViews.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace clb_function_sheet {
namespace {
constexpr double kFunDeg = 3.14159265358979323846 / 180.0;
// One choice per line; the leading digit is what FunChoiceNumber reads back and what is stored as
// the slip mode, so text and number must stay paired.
const char* const kSlipModes = "0: Outline\n1: Arrow\n2: Color bar\n3: Full\n";

bool FunHas(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The list number of a chosen line ("-2: ...", "00: Clear", "07:name").
int FunChoiceNumber(const char* text) { return text ? std::atoi(text) : 0; }

// Adds no numbers of its own. The handlers read a choice back by its leading number, so each name
// has to begin with its own index; a name without one would read as 0.
std::string ChoiceList(const std::vector<QZ_TextPair>& names, int count) {
  std::string s;
  for (int i = 0; i < count && i < int(names.size()); ++i) s += names[std::size_t(i)].name + "\n";
  return s;
}

// An index outside the list gives an empty text, so a cell can be filled from a selection that
// names nothing.
std::string NameAt(const std::vector<QZ_TextPair>& names, int i) {
  return i >= 0 && i < int(names.size()) ? names[std::size_t(i)].name : std::string();
}

// The model's own projection goes before the one of its view.
QZ_GeoProj* FunProjection(QZ_CoulombVyr* m) {
  if (!m) return nullptr;
  return m->geoProj ? m->geoProj.get() : m->GetView()->projection;
}

// Compares addresses only and never looks into a layer, so it also answers for a pointer whose
// layer has just been deleted. Null is never in the list, which makes an unset selection fall back
// to a default.
bool InList(const std::vector<QZ_Gmap*>& list, const QZ_Gmap* g) {
  return g && std::find(list.begin(), list.end(), g) != list.end();
}
}  // namespace
}  // namespace clb_function_sheet

using namespace clb_function_sheet;

CLB_GridFun::CLB_GridFun(QWidget* parent) : QZ_GridFit(parent) {}
CLB_GridFun::~CLB_GridFun() = default;

// Climbs the parent chain at each call, since the sheet sits some levels below the frame. Null
// while no frame is above it, and callers must allow for that.
CLB_Frame* CLB_GridFun::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CLB_Frame*>(w)) return f;
  return nullptr;
}

QZ_CoulombVyr* CLB_GridFun::Model() const {
  CLB_Frame* f = Frame();
  return f ? f->GetModel() : nullptr;
}

QZ_Gmap* CLB_GridFun::Target() const {
  QZ_CoulombVyr* m = Model();
  return m ? m->selectedLayer1 : nullptr;
}

void CLB_GridFun::Redraw() {
  if (CLB_Frame* f = Frame()) f->RedrawPanes();
}

// The second argument of AddTab matches the sheet number the rest of the code selects: 0 for the
// functions, 1 for the earthquake sets.
void CLB_GridFun::OnSetup() {
  QZ_GridFit::OnSetup();
  SetTabWidth(280);
  AddTab("Functions", 0);
  AddTab("EQ:Set", 1);
  SetNumberSheets(2);
}

// Both page builders leave their own sheet selected, so the first is selected again before
// drawing.
void CLB_GridFun::BuildSheet() {
  BuildFunctionsPage();
  BuildEqSetPage();
  SetSheetNumber(0);
  RedrawAll();
}

// ---------------------------------------------------------------- Functions

void CLB_GridFun::BuildFunctionsPage() {
  // The row numbers below are repeated in OnFunctionsNotify (lists, checks, buttons) and
  // OnFunctionsCellEdited (typed values); moving a row here means moving it there.
  SetSheetNumber(0);
  // The 75 rows also bound the function list at the bottom, which runs from row 41 to row 74 and
  // so has room for 34 functions.
  SetupSheet(75, 4);
  for (int c = 0; c <= 3; ++c) SetColWidth(c, 100);
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  // These are references into the model, not copies, so a change to the model further down is seen
  // through them.
  const QZ_CoulombDisplay& d = m->display;
  const QZ_CoulombRanges& r = m->ranges;
  SetTitleRow(-1, "Visualization options and parameters", 1, 0);
  SetTextRow(0, "Layer", "Function", "", "Quick hints");
  JoinCells(1, 0, 2, 0);
  SetParamRow(1, "Color", "", "", "Select function &range for viewing");
  SetDropListCell(1, 1, ChoiceList(m->outputVariables, m->outputCount).c_str(),
                  NameAt(m->outputVariables, m->selectedOutput).c_str());
  JoinCells(1, 1, 2, 1);
  SetParamRow(2, "Overlay", "", "", "Select overlay function");
  SetDropListCell(1, 2, ChoiceList(m->displayTypes, m->displayTypeCount).c_str(),
                  NameAt(m->displayTypes, m->selectedDisplayType).c_str());
  JoinCells(1, 2, 2, 2);
  for (long row : {1L, 2L, 16L, 25L}) QuickSetText(-1, row, "?");
  SetParamRow(3, "Palette", StrFormat("h=%3.0f,%3.0f", d.hue1, d.hue2).c_str(), " ",
              "Color palette for hatching");
  SetDropListCell(2, 3, Clb_PaletteChoices().c_str(), Clb_PaletteName(d.paletteType).c_str());
  SetTitleRow(5, "Function range (minimum, maximum) for visualization", 1, 0);
  SetTextRow(6, "Function", "min", "max");
  SetParamRow(7, "Disp, m", StrFormat("%g", r.displacementMin).c_str(),
              StrFormat("%g", r.displacementMax).c_str(),
              "m, minimum and maximum values for displacement.");
  // Strain is stored as a plain ratio and shown in millionths: a stored 2e-6 appears as 2, and the
  // edit handler multiplies by 1e-6 on the way back.
  SetParamRow(8, "Strain, e-6", StrFormat("%g", r.strainMin * 1e6).c_str(),
              StrFormat("%g", r.strainMax * 1e6).c_str(), "minimum and maximum values for strain.");
  SetParamRow(9, "Stress, Pa", StrFormat("%g", r.stressMin).c_str(),
              StrFormat("%g", r.stressMax).c_str(), "bar, minimum and maximum values for stress.");
  // Building the page sets the mode to 3 to agree with the "3: Full" shown in the list, so a
  // rebuild drops a mode chosen earlier.
  m->display.slipMode = 3;
  SetParamRow(10, "Slip, m", " ", StrFormat("%g", d.slipMax).c_str(), "m, maximum value for slip.");
  SetDropListCell(1, 10, kSlipModes, "3: Full");
  // One cell holds two numbers. The edit handler drops everything up to the equals sign, so the
  // label in front may change but the sign must stay.
  SetParamRow(11, "Elev, m",
              StrFormat("Z=%6.0f, %5.0f", m->domain.elevationMin, m->domain.elevationMax).c_str(),
              StrFormat("Hue=%4.0f, %4.0f", d.terrainHue1, d.terrainHue2).c_str(),
              "m, minimum and maximum values for elevation.");
  // The light is kept as a vector; the cell shows it as two angles in degrees, and an edit makes a
  // new vector from the two typed numbers.
  double az = 0, polar = 0;
  d.light.ToAnglesDegrees(az, polar);
  SetParamRow(12, "Light(Az, Ad)", StrFormat("%4.0f, %3.0f", az, polar).c_str(), " ",
              "Direction of light for shading");
  SetDropListCell(2, 12, Clb_PaletteChoices().c_str(),
                  Clb_PaletteName(d.terrainPaletteType).c_str());
  SetButtonRow2(14, " ", "Refresh..", " ", "Refresh associated views for parameters changed");
  SetTitleRow(16, "Additional options for 2D map", 1, 0);
  SetParamRow(17, "Interpolate", "4", " ", "Draw interpolating color, the default is mozaic.");
  SetButtonCell(2, 17, "ReDraw..");
  SetTitleRow(20, "Additional options for profile/section plot", 1, 0);
  // A length unit that is not positive is replaced by 1000, which also avoids a division by zero.
  // With a unit of 1000 a stored distance of 5000 shows as 5; OnFunctionsNotify uses the same rule
  // to turn 5 back into 5000.
  const double f = m->domain.lengthUnit > 0 ? m->domain.lengthUnit : 1000.0;
  SetParamRow(21, "Dproj", StrFormat("%g", d.projectionDistance / f).c_str(), " ",
              "The maximum distance for projecting a 3D point objects (such as hypocenters) to "
              "profile.");
  SetButtonCell(2, 21, "ReDraw");
  SetParamRow(22, "Interpolate", "2", " ", "Draw interpolating color, the default is mozaic.");
  SetParamRow(23, "Zoom", "1", " ", "Zoom factor.");
  // The redraw button spans the three section rows because one press reads all of their values;
  // the handler expects it under row 21.
  JoinCells(2, 21, 2, 23);
  SetTitleRow(25, "Plugin", 1, 0);
  SetButtonRow2(26, " ", "Google Earth", " ",
                "Dispplaying the iamge in Google Earth as a ground overlay");
  SetButtonRow2(27, " ", "Lunavex_Map", " ",
                "Lunavex_Map and shows dCFS results as GmapObj layers");
  SetTitleRow(30,
              "Damage rate: the ratio of volumetric to shear strain of the damage-rheology model "
              "(Lyakhovsky, Ben-Zion and Agnon, 1997)",
              1, 0);
  SetParamRow(31, "C", "", "", "Kinetic parameter");
  SetParamRow(32, "Beta", "0.15", "", "constant");
  SetParamRow(33, "Eta0", "-0.6", "", "constant");
  SetButtonRow2(34, " ", "Do..", " ",
                "Calculate damage rate from the resulted strain tensor and specified constants");
  SetTitleRow(40, "Fuction options and utilities", 1, 0);
  // The smaller of the two counts keeps the loop inside the names. It starts at 1, so function 0
  // gets no check box, and function v always lies on row 40 + v.
  const int n = std::min<int>(m->outputCount, int(m->outputVariables.size()));
  for (int v = 1; v < n && 40 + v < 75; ++v) {
    const long row = 40 + v;
    SetTextRow(row, "", m->outputVariables[std::size_t(v)].unit.c_str(), "", " ");
    SetCheckCell(0, row, "Select", m->outputFlags[std::size_t(v)] > 0 ? 1 : 0);
  }
  QuickSetText(3, 41, "Only the selected functions will be included in 3D mesh file");
  RedrawAll();
}

// Message 101 brings the text of a list choice, 53 a changed check box and 3 a pressed button.
// List choices and checks are only stored in the model; the buttons apply them to the panes.
int CLB_GridFun::OnFunctionsNotify(int col, long row, long msg, const char* param) {
  QZ_CoulombVyr* m = Model();
  CLB_Frame* fr = Frame();
  if (!m || !fr) return 1;
  QZ_CoulombDisplay& d = m->display;
  if (msg == 101 && param) {
    const int k = FunChoiceNumber(param);
    if (row == 1) {
      // A number outside the model's count is ignored and the former selection stays.
      if (k >= 0 && k < m->outputCount) m->selectedOutput = k;
    } else if (row == 2) {
      if (k >= 0 && k < m->displayTypeCount) m->selectedDisplayType = k;
    } else if (row == 3 && col == 2) {
      d.paletteType = k;
    } else if (row == 10 && col == 1) {
      d.slipMode = k;
    } else if (row == 12 && col == 2) {
      d.terrainPaletteType = k;
    }
    return 1;
  }
  // Row 41 is function 1, row 42 function 2 and so on. The index is held below both the model's
  // count and kOutputCount before it is used on the flags.
  if (msg == 53 && row > 40 && row < 40 + m->outputCount && row - 40 < QZ_Coulomb::kOutputCount) {
    m->outputFlags[std::size_t(row - 40)] = QuickGetText(0, row) == "1" ? 1 : 0;
    return 1;
  }
  if (msg != 3) return 1;
  platform::WaitCursor wait;
  const double f = m->domain.lengthUnit > 0 ? m->domain.lengthUnit : 1000.0;
  if (row == 14) {
    fr->RedrawPanes();
    // The document table's palette keeps its own value limits and takes over only the hues and the
    // palette type.
    if (QZ_MultiVarObj* t = fr->GetDocTable())
      if (QZ_Pal1C* p = t->GetPalette()) p->Set(p->vmin, p->vmax, d.hue1, d.hue2, d.paletteType);
    if (CGraphView* g = fr->GetGraphPane(0)) g->update();
  } else if (row == 17) {
    // The finer interpolation holds for this one refresh and goes back to 1 right after, so later
    // redraws of the plan do not use it. Typed text reaches the model here only, when the button
    // is pressed.
    d.planInterpolation = Clb_TypedInt(GetCellValue(1, 17, "=", true), 1, 64);
    if (Clb_SurfView* plan = fr->GetPlanPane(1)) plan->Refresh();
    d.planInterpolation = 1;
  } else if (row == 21) {
    // Unlike the plan's interpolation, these three section values stay in the model after the
    // redraw. The distance is typed in the model's length unit and multiplied back by it.
    d.projectionDistance = float(GetCellValue(1, 21, "=", true) * f);
    d.sectionInterpolation = Clb_TypedInt(GetCellValue(1, 22, "=", true), 1, 64);
    d.sectionZoom = GetCellValue(1, 23, "=", true);
    if (Clb_SectionView* s = fr->GetSectionPane(0)) s->UpdatePage();
  } else if (row == 26) {
    // The export goes ahead as soon as one result grid is named as a horizontal grid in degrees;
    // empty entries are passed over.
    bool degrees = false;
    for (auto& e : m->GetResultGrids())
      degrees = degrees ||
                (e && e->grid &&
                 QZ_ResultGridName(*e->grid).find("Horizontal grids(deg)") != std::string::npos);
    if (!degrees) {
      platform::MessageBox::Show(
          "Compute a horizontal grid in longitude and latitude first: there is nothing to export.",
          platform::MB_OK);
    } else if (Clb_SurfView* plan = fr->GetPlanPane(0)) {
      plan->ExportKml();  // says itself when a file cannot be written
    }
  } else if (row == 27) {
    platform::MessageBox::Show("Under construction", platform::MB_OK);
  } else if (row == 34) {
    // The constants are read from the cells at the press, as no edit handler stores them.
    const float C = GetCellValue(1, 31, "=", true), beta = GetCellValue(1, 32, "=", true);
    const float eta0 = GetCellValue(1, 33, "=", true);
    const int v = m->DamageRate(C, beta, eta0);
    // The index returned by the calculation becomes the coloured function, and the choice in row 1
    // is rewritten to match before the plan and the other panes are drawn.
    m->selectedOutput = v;
    QuickSetText(1, 1, NameAt(m->outputVariables, v));
    RedrawRow(1);
    if (Clb_SurfView* plan = fr->GetPlanPane(0)) plan->Refresh();
    fr->RedrawPanes();
  }
  return 1;
}

// Only the text after an equals sign is parsed, or the whole text when there is none: "h=120,240"
// gives a = 120 and b = 240, while a plain "5" gives a = 5. Rows with one number per cell use a
// alone. Nothing is redrawn here.
void CLB_GridFun::OnFunctionsCellEdited(int col, long row, const std::string& text) {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  const std::size_t eq = text.find('=');
  const std::string numbers = eq == std::string::npos ? text : text.substr(eq + 1);
  float a = 0, b = 0, step = 0;
  ParseRangeTextF(numbers.c_str(), a, b, step);
  QZ_CoulombDisplay& d = m->display;
  QZ_CoulombRanges& r = m->ranges;
  if (row == 3 && col == 1) {
    d.hue1 = a, d.hue2 = b;
  } else if (row == 7 && (col == 1 || col == 2)) {
    (col == 1 ? r.displacementMin : r.displacementMax) = a;
  } else if (row == 8 && (col == 1 || col == 2)) {
    (col == 1 ? r.strainMin : r.strainMax) = a * 1e-6;
  } else if (row == 9 && (col == 1 || col == 2)) {
    (col == 1 ? r.stressMin : r.stressMax) = a;
  } else if (row == 10 && col == 2) {
    d.slipMax = a;
  } else if (row == 11 && (col == 1 || col == 2)) {
    // Column 1 carries the elevation limits and column 2 the terrain hues, each as a pair.
    if (col == 1)
      m->domain.elevationMin = a, m->domain.elevationMax = b;
    else
      d.terrainHue1 = a, d.terrainHue2 = b;
    // The elevation model keeps its own copy of the limits in its header, so it has to follow the
    // domain's. The qualified call picks the QZ_Mesh version of GetDem.
    if (QZ_Dem* dem = m->QZ_Mesh::GetDem())
      dem->header.vmin = float(m->domain.elevationMin),
      dem->header.vmax = float(m->domain.elevationMax);
    // The first entry object follows only when its title contains "Elevat", as it may hold another
    // quantity. The title is measured with a bound because a full character array need not end in
    // a zero.
    if (QZ_Dem* first = m->GetEntryObjectAt(0)) {
      const char* t = first->header.title1;
      if (FunHas(std::string(t, strnlen(t, sizeof first->header.title1)), "Elevat"))
        first->header.vmin = float(m->domain.elevationMin),
        first->header.vmax = float(m->domain.elevationMax);
    }
  } else if (row == 12 && col == 1) {
    d.light = QZ_Vector3D(double(a), double(b));
  }
}

// ---------------------------------------------------------------- EQ:Set

void CLB_GridFun::BuildEqSetPage() {
  // Sheet 1 must be selected before any row is written, as the setters work on the selected sheet.
  SetSheetNumber(1);
  SetupSheet(20, 4);
  SetColWidth(0, 100);
  SetColWidth(1, 140);
  SetColWidth(2, 140);
  SetColWidth(3, 100);
  SetTitleRow(-1, "Utilities for EQ data set", 1, 0);
  QuickSetText(-1, 1, "?");
  BuildLayerChoiceRows();
}

// Rebuilds both layer lists after layers were added or deleted, repairs the two selections and
// then lays out the target's rows. The sheet selected on entry is selected again at the end.
void CLB_GridFun::BuildLayerChoiceRows() {
  QZ_CoulombVyr* m = Model();
  if (!m) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(1);
  std::vector<QZ_Gmap*>& layers = m->GetLayers();
  std::string list = "-2: Add EQ file\n-1: Add Simulated EQs\n00: Clear\n";
  // Layers are numbered from 1 because 00 is taken by Clear: the third layer is listed as "03:"
  // and its title, and the handler subtracts 1 to get index 2. An empty slot keeps its number, so
  // the later ones do not shift.
  for (std::size_t i = 0; i < layers.size(); ++i)
    list += StrFormat("%02d:%s\n", int(i + 1), layers[i] ? layers[i]->GetTitle().c_str() : "");
  // The user's target and cause stay chosen while they are in the list;
  // a choice that left it falls back to the first and second layers.
  if (!InList(layers, m->selectedLayer1)) m->selectedLayer1 = layers.empty() ? nullptr : layers[0];
  // With fewer than two layers there is no cause, while a single layer still serves as the target.
  if (!InList(layers, m->selectedLayer2))
    m->selectedLayer2 = layers.size() < 2 ? nullptr : layers[1];
  // Mind the crossing: row 0 is the cause and selectedLayer2, row 1 the target and selectedLayer1.
  QZ_Gmap* cause = m->selectedLayer2;
  QZ_Gmap* target = m->selectedLayer1;
  SetChoiceRow(0, "Cause PS", list.c_str(), cause ? cause->GetTitle().c_str() : "-Select PS-",
               "Select reference(cause) PS set for statistic analysises");
  SetChoiceRow(1, "Target PS", list.c_str(), target ? target->GetTitle().c_str() : "-Select PS-",
               "Select targe PS set for statistic analysises");
  // The check box on the target's row shows and switches that layer's visibility.
  SetCheckCell(0, 1, "Target PS", target && target->IsVisible() ? 1 : 0);
  if (target) {
    BuildLayerOptionRows();
  } else {
    // Without a target the old option rows are wiped and both counts set to 0, so that no row is
    // taken for an option or a bound any more.
    for (long r = 2; r < GetNumberRows(); ++r) ClearRow(r);
    SetRowCount(20);
    optionCount_ = variableCount_ = 0;
    RedrawAll();
  }
  SetSheetNumber(keep);
}

// Lays out the target's options, then its variables, then the closing buttons, and records where
// each block starts for the handlers. With 5 options and no variables the options take rows 3 to
// 7, metadataStart_ and refreshRow_ are both 8, and Save is on row 9.
void CLB_GridFun::BuildLayerOptionRows() {
  QZ_Gmap* g = Target();
  if (!g) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(1);
  for (long r = 2; r < GetNumberRows(); ++r) ClearRow(r);
  // Both counts come from the layer and are held to the header's capacity, since they later bound
  // the indexes into its option rows and limits.
  optionCount_ = std::clamp(g->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
  variableCount_ = std::clamp(g->GetVariableCount(), 0, int(QZ_GmapHeader::kMaxVars));
  SetRowCount(optionCount_ + variableCount_ + 30);
  SetButtonRow2(2, "Refresh", " ", " ", "Refresh the map for any change.");
  QuickSetText(-1, 2, "?");
  optionStart_ = 3;
  long r = optionStart_;
  for (int i = 0; i < optionCount_; ++i, ++r) Clb_RenderOptionRow(*this, r, *g->GetOptionRow(i));
  metadataStart_ = r;
  if (variableCount_ > 0)
    r = Clb_RenderVariableRows(*this, r, *g, g->GetTimeZone(), metadataStart_);
  // The row after the last variable is whatever the renderer returned, so the buttons follow it
  // without assuming one row per variable.
  refreshRow_ = r;
  SetButtonRow2(r, "Refresh", " ", " ", "Refresh the map with changes have  beeen mad.");
  SetButtonRow2(r + 1, " ", "Save..", " ",
                "Save to refresh newly added tidal phase and or dCFS data");
  JoinCells(1, r + 1, 2, r + 1);
  RedrawAll();
  SetSheetNumber(keep);
}

// Writes straight into the layer. With metadataStart_ at 8, an edit in row 9 concerns variable 1:
// column 1 sets its lower limit, column 2 the upper. The map follows when Refresh is pressed.
void CLB_GridFun::OnEqSetCellEdited(int col, long row, const std::string& text) {
  QZ_Gmap* g = Target();
  if (!g) return;
  double v = 0;
  // A text that yields no number leaves the option or bound as it was.
  if (!Clb_ReadOptionValue(text, g->GetTimeZone(), v)) return;
  if (row >= optionStart_ && row < optionStart_ + optionCount_) {
    QZ_OptionRow& o = *g->GetOptionRow(int(row - optionStart_));
    if (col == 1) o.value = v;
    if (col == 2) o.value2 = v;
  } else if (row >= metadataStart_ && row < metadataStart_ + variableCount_) {
    const int j = int(row - metadataStart_);
    if (col == 1)
      g->header.lower[j] = v;
    else
      g->header.upper[j] = v;
  }
}

int CLB_GridFun::OnEqSetNotify(int col, long row, long msg, const char* param) {
  QZ_CoulombVyr* m = Model();
  CLB_Frame* fr = Frame();
  if (!m || !fr) return 1;
  if ((row == 0 || row == 1) && msg == 101 && param) {
    // A layer's line gives its number, "07:name" being 7, and the commands give -2, -1 and 0.
    // Adding and clearing work alike from the cause and the target row.
    const int k = FunChoiceNumber(param);
    if (k == -2) {
      const std::string path = platform::FileDialog::AskOpen(
          "Add an EQ file", "*.equ;*.reloc;*.eqt;*.cmt|*.equ;*.reloc;*.eqt;*.cmt||");
      // A cancelled file dialog leaves layers and selections untouched.
      if (path.empty()) return 1;
      if (!m->LoadQuakeLayer(path, true, false)) {
        platform::MessageBox::Show(
            m->LastMessage().empty() ? "No events were read from " + path : m->LastMessage(),
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 1;
      }
      BuildLayerChoiceRows();
      fr->RedrawPanes();
    } else if (k == -1) {
      m->AddPointSetLayer(true, 1, "Simulated EQs");
      BuildLayerChoiceRows();
      fr->RedrawPanes();
    } else if (FunHas(param, "Clear")) {
      // The lists are rebuilt before the panes redraw, so that both selections are settled again
      // by the time anything is drawn.
      m->DeleteLayers(true);
      BuildLayerChoiceRows();
      fr->RedrawPanes();
    } else if (k > 0 && row == 0) {
      // A new cause needs no new rows, because the options below belong to the target.
      m->selectedLayer2 = m->GetLayerAt(k - 1);
    } else if (k > 0 && row == 1) {
      QZ_Gmap* g = m->GetLayerAt(k - 1);
      // Choosing the present target again does nothing, which spares a rebuild of its rows.
      if (g && g != m->selectedLayer1) {
        m->selectedLayer1 = g;
        BuildLayerOptionRows();
        SetCheckCell(0, 1, "Target PS", g->IsVisible() ? 1 : 0);
      }
    }
    return 1;
  }
  QZ_Gmap* g = Target();
  if (row == 1 && msg == 53) {
    // With no target there is nothing to show or hide, so the check is taken back.
    if (!g)
      SetCheckCell(0, 1, "Target PS", 0);
    else
      g->SetVisible(QuickGetText(0, 1) == "1" ? 1 : 0);
    return 1;
  }
  if (!g) return 1;
  if ((row == 2 || row == refreshRow_) && msg == 3) {
    fr->RedrawPanes();
    return 1;
  }
  if (row == refreshRow_ + 1 && msg == 3) {
    QZ_Doc* doc = fr->GetDoc();
    g->SaveAs(FunProjection(m), doc ? doc->GetPolygon() : nullptr);
    return 1;
  }
  // Past this point the row is known to be an option row, so the index lies between 0 and
  // optionCount_ - 1.
  if (row < optionStart_ || row >= optionStart_ + optionCount_) return 1;
  const int index = int(row - optionStart_);
  QZ_OptionRow& o = *g->GetOptionRow(index);
  // Bits that say what must follow: 1 rebuilds the option rows, 2 redraws the panes, 4 refreshes
  // the statistics dialog. They combine, so 3 rebuilds the rows and then redraws.
  int flags = 0;
  if (msg == 101 && param) {
    o.value = FunChoiceNumber(param);
    flags = g->OnOptionChanged(index);
    ++g->editCount;
  } else if (msg == 53) {
    o.value = QuickGetText(col, row) == "1" ? 1 : 0;
    flags = g->OnOptionChanged(index);
    ++g->editCount;
  } else if (msg == 3) {
    ++g->editCount;
    // An option row can carry a button in column 0 or in a later one, and value2 changes its role:
    // for column 0 it is the command and the kind is read from "type=" in column 1; otherwise
    // value is the command and value2 the kind.
    const int id = int(col == 0 ? o.value2 : o.value);
    const int kind = col == 0 ? GetKeyInt(QuickGetText(1, row), "type=", 0) : int(o.value2);
    if (id == 99) return 1;
    // Codes 90 to 98 open the statistics through the frame and return at once, with no follow-up
    // bits; 99 has already returned without a command.
    if (id >= 90 && id <= 98) {
      fr->OpenEqStatistics(id);
      return 1;
    }
    bool toDocument = false;
    flags = Clb_RunLayerCommand(*fr, *g, FunProjection(m), id, kind, toDocument);
  } else {
    return 1;
  }
  if (flags & 1) BuildLayerOptionRows();
  if (flags & 2) fr->RedrawPanes();
  if (flags & 4) fr->RefreshStatisticsDialog();
  return 1;
}

// ---------------------------------------------------------------- routing

int CLB_GridFun::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  // The base class handles the event first, so a check box or cell text is read after its turn. A
  // negative column is not passed on to the pages.
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  // The parameter is a text pointer only with message 101. For other messages it is never read as
  // text, and the handlers get null.
  const char* text = msg == 101 && param ? reinterpret_cast<const char*>(param) : nullptr;
  return GetSheetNumber() == 0 ? OnFunctionsNotify(col, row, msg, text)
                               : OnEqSetNotify(col, row, msg, text);
}

// A cancelled edit never reaches the model.
bool CLB_GridFun::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

// When no text is passed, the cell's present content is used.
void CLB_GridFun::OnCellEdited(int col, long row, const char* text) {
  const std::string t = text ? std::string(text) : QuickGetText(col, row);
  if (GetSheetNumber() == 0)
    OnFunctionsCellEdited(col, row, t);
  else
    OnEqSetCellEdited(col, row, t);
}

void CLB_GridFun::ShowHelp(int col, long row) {
  CLB_Frame* fr = Frame();
  if (!fr) return;
  const bool first = GetSheetNumber() == 0;
  const char* folder = first ? "Lunavex_CFS" : "Lunavex_Seismicity";
  const char* page = first ? "Funct" : "Eq_set";
  // A help key in the clicked cell goes before one in the hint column 3. A click in the title
  // column, which is negative, reads column 0.
  std::string key = GetKeyWord(QuickGetText(std::max(col, 0), row), "?=", "");
  if (key.empty()) key = GetKeyWord(QuickGetText(3, row), "?=", "");
  // Keeps what stands between the quotes, so "a.htm" with its quotes becomes a.htm; when the
  // closing quote is missing, the rest of the text is taken.
  if (key.size() >= 2 && key.front() == '"') key = key.substr(1, key.find('"', 1) - 1);
  // Without a key the row number chooses the anchor: row 7 of the first page leads to
  // Funct.htm#Funct_007. Moving a row therefore also changes its help target.
  if (key.empty())
    fr->OpenReference(StrFormat("%s/%s.htm#%s_%03d", folder, page, page, int(row)), 1);
  else
    fr->OpenReference(StrFormat("%s/%s", folder, key.c_str()), 0);
}

// ---------------------------------------------------------------- host view

CLB_GridFunView::CLB_GridFunView(QWidget* parent) : QZ_GridHostView(new CLB_GridFun(), parent) {
  Sheet()->CreateGrid();
}

// The cast holds because the constructor hands the base a CLB_GridFun.
CLB_GridFun* CLB_GridFunView::GetGrid() const { return static_cast<CLB_GridFun*>(Sheet()); }

// The pages are filled here and not in the constructor, since the sheet finds its model through
// the frame above it. The flag lets this happen once, so a further call does not reset the rows.
void CLB_GridFunView::OnInitialUpdate() {
  if (built_) return;
  built_ = true;
  GetGrid()->BuildSheet();
}
