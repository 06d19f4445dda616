// The base-parameter sheet: four pages over the document's rock and
// pore-fluid record.
#include "rockphysics/ui/BaseParSheet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "app/QZ_Doc.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
// The pore-pressure document is linked into every program that shows this
// sheet (its rows register the *.fq files this frame opens on).
#include "app/FenrikDoc.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/ui/RockFrame.h"
#include "simulator/MeshMaker.h"

using platform::StrFormat;

// The sheet owns a record and a palette of its own as fallbacks, so it can be filled even when no
// document supplies them. The record gets its default crust fluids at once, before a page reads
// it.
SP_GridBasePar::SP_GridBasePar(SP_FitFrame* frame, QWidget* parent)
    : QZ_GridFit(parent),
      frame_(frame),
      own_(std::make_unique<QZ_RockFluidSet>()),
      palette_(std::make_unique<QZ_Pal1C>()) {
  SetDefaultCrustFluids(*own_);
}

SP_GridBasePar::~SP_GridBasePar() = default;

// Looks the record up on each call instead of keeping a pointer, so the sheet follows the frame's
// document. The document's set is taken when there is a frame, its document is a CFenrikDoc and
// that has a set; otherwise own_ is used. The result is therefore never null, and callers
// dereference it directly.
QZ_RockFluidSet* SP_GridBasePar::RockFluid() {
  if (frame_)
    if (auto* d = dynamic_cast<CFenrikDoc*>(frame_->GetDoc()))
      if (QZ_RockFluidSet* s = d->GetRockFluidSet()) return s;
  return own_.get();
}

QZ_Pal1C& SP_GridBasePar::HatchPalette() {
  if (frame_)
    if (auto* d = dynamic_cast<CFenrikDoc*>(frame_->GetDoc())) return *d->GetHatchPalette();
  return *palette_;
}

// The sheets must be set up before the builders run, because each builder selects its sheet by
// number and then writes to the current one. Sheet 0 is selected last, so the sheet opens on the
// first page.
void SP_GridBasePar::BuildPages() {
  SetTabWidth(340);
  AddTab("Solid & Fluids", 0);
  AddTab("Permeability", 1);
  AddTab("Drawing pars", 2);
  AddTab("Mesh Maker", 3);
  SetNumberSheets(4);
  BuildSolidFluidsPage();
  BuildPermeabilityPage();
  BuildDrawingPage();
  BuildMeshMakerPage();
  SetSheetNumber(0);
}

namespace {
// Pascals in the record become gigapascals in the cells: 2.25e9 shows as 2.25. OnCellEdited
// multiplies by 1e9 on the way back.
std::string G9(double pa) { return StrFormat("%g", pa * 1e-9); }
std::string Num(double v) { return StrFormat("%g", v); }
}  // namespace

// The row numbers used here are a contract with OnCellEdited and OnSolidFluidsCommand, which find
// the field from row and column; moving a row means changing those methods too.
void SP_GridBasePar::BuildSolidFluidsPage() {
  SetSheetNumber(0);
  SetupSheet(30, 5);
  // Not a const reference, because building this page also writes the record: mixingLaw is set to
  // match the list's initial choice.
  QZ_RockFluidSet& s = *RockFluid();
  // The list shows Reuss, the law the record is given here.
  s.mixingLaw = 0;
  SetTitleRow(0, "Basic parameters of fluids", 1, 0);
  SetTextRow(1, "Phase", "K, GPa", "Ro, kg/m^3", "Viscocity, Pas", "Notes");
  const QZ_FluidPhase* ph[3] = {&s.wetting, &s.nonWetting, &s.third};
  static const char* names[3] = {"Wetting", "Non-wetting", "3rd-phaseg"};
  static const char* help[3] = {"Properties of the wetting phase",
                                "Properties of the non-wetting phase",
                                "Properties of the 3rd non-wetting phase"};
  for (int i = 0; i < 3; ++i)
    SetParamRow(2 + i, names[i], G9(ph[i]->K).c_str(), Num(ph[i]->density).c_str(),
                Num(ph[i]->viscosity).c_str(), help[i]);
  // The question marks stand until ComputeEffectiveFluid fills the row, after a law is picked or
  // "Rock..." is pressed.
  SetParamRow(5, "", "?", "?", nullptr, "Effective fluid of phases");
  SetDropListCell(0, 5, "Brie\nReuss\nVoigt\n", "Reuss");
  SetButtonCell(3, 5, "Draw...");
  SetParamRow(6, "Brie_e", Num(s.brieExponent).c_str(), "-", "-",
              "e(0,inf) index in Brie's effective modulus");
  SetTitleRow(8, "Parameters of rock", 1, 0);
  SetParamRow(9, "Fai", Num(s.porosity).c_str(), " ", " ", "Porosity ");
  // Shown in units of 1e-15 m^2, so 1e-13 m^2 appears as 100; OnCellEdited applies the inverse
  // factor.
  SetParamRow(10, "Kperm", Num(s.permeability * 1e15).c_str(), " ", " ",
              "(md 1e-15 m^2)Permeability");
  SetTitleRow(14, "Basic parameters of grain, frame", 1, 0);
  SetTextRow(15, " ", "K, GPa", "G, GPa", "Ro, kg/m^3", "Notes");
  SetParamRow(16, "Grain", G9(s.Ks).c_str(), G9(s.Gs).c_str(), Num(s.mineralDensity).c_str(),
              "Bulk, shear muduli & density of the solid grains");
  SetParamRow(17, "Frame", G9(s.Kd).c_str(), G9(s.Gd).c_str(), "-",
              "Dry bulk & shear muduli of the frame");
  SetParamRow(18, "Frame_u", G9(s.Ku).c_str(), "-", "-", "Unrelaxed bulk mudulus of the frame");
  SetTitleRow(19,
              "Gassmann's relation(best for <100Hz, less well as frequency increase towards 1MHz)",
              1, 1);
  SetParamRow(20, "", "?", "?", "?", "K, G, of the rock saturated with fluids");
  SetButtonCell(0, 20, "Rock...");
  SetParamRow(21, "Kr,Kv,Kb vs Sw", "", nullptr, "", "Draw K_R, K_V, K_B as function of Sw");
  SetButtonCell(2, 21, "Draw");
  // Rows 5 and 20 hold computed results, so typing into their value columns is blocked.
  for (long r : {5L, 20L})
    for (int c = 1; c <= 3; ++c) SetCellEditable(c, r, 0);
}

// Rows 2 to 12 match the switch for page 1 in OnCellEdited. Values are shown and stored without
// conversion.
void SP_GridBasePar::BuildPermeabilityPage() {
  SetSheetNumber(1);
  SetupSheet(20, 5);
  const QZ_RockFluidSet& s = *RockFluid();
  SetTitleRow(0, "Parameters for permeability models", 1, 0);
  SetParamRow(2, "Sr_w", Num(s.residualWetting).c_str(), " ", "-",
              "Irreducible, residual saturation of the wetting fluid");
  SetParamRow(3, "Sr_n", Num(s.residualNonWetting).c_str(), " ", "-",
              "Irreducible, residual saturation of the wetting fluid (Sn at Pn-w=0");
  SetTitleRow(4, "Brooks & Corey model for relative permeabilities", 1, 0);
  SetParamRow(5, "Corey_L", Num(s.coreyL).c_str(), " ", "-",
              "L-parameter for Corey relative permeability");
  SetParamRow(6, "Corey_R", Num(s.coreyLambda).c_str(), " ", "-", " Ramda in Corey model");
  SetParamRow(7, "Corey_E", Num(s.coreyEpsilon).c_str(), " ", "-", "(m-1) Eps in Corey model");
  SetTitleRow(9, "van Genuch model for relative permeabilities", 1, 0);
  SetParamRow(10, "van_n", Num(s.vgN).c_str(), " ", "-",
              "n parameter in van Genuch model, m=1-1/n");
  SetParamRow(11, "van_Eta", Num(s.vgEta).c_str(), " ", "-", " Eta parameter in van Genuch model");
  SetParamRow(12, "van_Chi", Num(s.vgChi).c_str(), " ", "(m-1) Chi parameter in van Genuch model");
  // The order of the two lines matters: OnCellTypeNotify gets the index of the chosen line and
  // turns 0 into relPermModel 1 and another index into 0.
  SetRadioCell(0, 14, "Brooks_Corey\nvan Genuchten\n", nullptr, 2);
  SetCellText(2, 14, "-");
  SetCellText(3, 14, "-");
  SetCellText(4, 14, "Select rellative permeability model & draw Kr, Hc(Hg-Hw) vs Sw");
}

// In rows 2 and 4 column 1 is a single value and column 2 a range text that is stored as typed.
// The saturation range also feeds the curves drawn from the first two pages.
void SP_GridBasePar::BuildDrawingPage() {
  SetSheetNumber(2);
  SetupSheet(15, 5);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  const QZ_RockFluidSet& s = *RockFluid();
  SetTitleRow(0, "Parameters for calculation and drawing", 1, 0);
  SetTextRow(1, "Variable", "Value", "Range", "Notes");
  SetParamRow(2, "Freq", Num(s.frequency).c_str(), s.frequencyRange.c_str(),
              "Frequency, for calculation & drawing");
  SetParamRow(3, "So", Num(s.So).c_str(), " ", "Saturation of 3rd-phase");
  SetParamRow(4, "Sw", Num(s.Sw).c_str(), s.saturationRange.c_str(),
              "Saturation of wet-phase for calculation & drawing");
  const QZ_Pal1C& p = HatchPalette();
  SetParamRow(10, " ", StrFormat("h=%3.0f,%3.0f", p.hue1, p.hue2).c_str(), nullptr,
              "Color palette for hatching");
  std::string list;
  // One name per line for the drop list. A choice comes back as text and OnCellTypeNotify compares
  // it with these names, so they have to differ from one another.
  for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) list += p.GetPaletteName(i) + "\n";
  // A type out of range shows an empty choice instead of asking for a name that does not exist.
  SetDropListCell(
      2, 10, list.c_str(),
      p.type >= 0 && p.type < QZ_Pal1C::kPaletteCount ? p.GetPaletteName(p.type).c_str() : "");
}

// The cells of this page are the input itself: nothing is copied to the record, and
// OnMeshMakerCommand reads the texts when a button is pressed. Row numbers and the "name=value"
// form must therefore stay in step with that method.
void SP_GridBasePar::BuildMeshMakerPage() {
  SetSheetNumber(3);
  SetupSheet(60, 5);
  SetColWidth(1, 88);
  SetColWidth(2, 148);
  static const char* kZ = "Z=z0, z1, +(*)=dz. +=dz and *=dz for linea and log scales, respectively";
  static const char* kX = "X=x0, x1, +(*)=dx. +=dx and *=dx for linea and log scales, respectively";
  static const char* kR = "R=r0, r1, +(*)=dr. +=dr and *=dr for linea and log scales, respectively";
  static const char* kY = "Y=y0, y1, +(*)=dy. +=dy and *=dy for linea and log scales, respectively";
  static const char* kFlux =
      "Generate also GENER.txt by converting flux to injection rate for boundary condition";
  SetParamRow(1, "Option", nullptr, nullptr, nullptr,
              "AHTX: interface area for heat exchange with semi-inifinite confining beds.");
  SetDropListCell(1, 1, "0:AHTX=0\n1:AHTX=auto\n", "1:AHTX=0");
  SetTitleRow(3, "1D Mesh Generation", 1, 0);
  SetParamRow(4, "Z..", "dX,dY=1,1m", "Z=-2500, -2000, +=5m", nullptr, kZ);
  SetParamRow(5, "X..", "dX,dZ=1,1m", "X=0, 1000, +=5m", nullptr, kX);
  SetParamRow(7, "Radial", nullptr, nullptr, nullptr, "Switch between 2D and 3D models");
  SetDropListCell(1, 7, "0:2D radial\n1:3D radial\n", "0:2D radial");
  SetParamRow(8, "R..", "H=10m", "R=0.5, 10000, *=1.2", nullptr, kR);
  SetTitleRow(10, "2D Cartiesian Mesh Generation", 1, 0);
  SetParamRow(11, "X-axis", "X=0, 1500, +=15m", nullptr, nullptr, kX);
  SetParamRow(12, "Z-axis", "Z=-2500, -2000, +=10m", nullptr, nullptr, kZ);
  SetParamRow(13, "XZ..", "dY=1m", "dip=0deg", nullptr,
              "Create XZ mesh with given thickness(dY) and dip angle");
  SetParamRow(14, "Y-axis", "Y=0, 1500, +=15m", nullptr, nullptr, kY);
  SetParamRow(15, "XY..", "dZ=1m", "dip=0deg", nullptr,
              "Create XY mesh with given thickness(dZ) and dip angle");
  SetTitleRow(20, "2D Cylindrical Mesh Generation", 1, 0);
  SetParamRow(21, "R-axis", "R=2, 1500, *=1.2", nullptr, nullptr, kR);
  SetParamRow(22, "Z-axis", "Z=-2500, -2000, +=10m", nullptr, nullptr, kZ);
  SetParamRow(23, "flux(1):Z-", "HEAT=0.076 W/m^2", nullptr, nullptr, kFlux);
  SetParamRow(24, "flux(2):Z-", "COM2=1e-8 kg/m^2/s", nullptr, nullptr, kFlux);
  SetParamRow(25, "RZ..", "-", "-", nullptr, "Create 2D radial mesh");
  SetTitleRow(30, "3D Cartiesian Mesh Generation", 1, 0);
  SetParamRow(31, "X-axis", "X=0, 5000, +=100m", nullptr, nullptr, kX);
  SetParamRow(32, "Y-axis", "Y=0, 5000, +=100m", nullptr, nullptr, kY);
  SetParamRow(33, "Z-axis", "Z=-2000, 0, +=100m", nullptr, nullptr, kZ);
  SetParamRow(34, "flux(1):Z-", "HEAT=0.076 W/m^2", nullptr, nullptr, kFlux);
  SetParamRow(35, "flux(2):Z-", "COM3=1.0e-8 kg/m^2/s", nullptr, nullptr, kFlux);
  SetParamRow(36, "XYZ..", "-", "dipX=0deg", nullptr,
              "Create XYZ mesh with given dip direction and angle");
  SetTitleRow(38, "Create MESH from FV_mesh_maker file", 1, 0);
  SetParamRow(39, "Mesh..", "Delaun..", "-", nullptr,
              "Open a FV_mesh_maker file and create a MESH file");
  SetTitleRow(40, "Mesh editor", 1, 0);
  SetParamRow(41, "Load..", "X=", nullptr, nullptr, "Load information");
  SetParamRow(42, "", "Y=");
  SetParamRow(43, "", "Z=");
  SetParamRow(44, "  ", "V=1E51", "X>", nullptr, "Set volume of elements of given conditions");
  SetParamRow(45, "Do..", nullptr, nullptr, nullptr, "Select an iterm");
  SetDropListCell(1, 45,
                  "0: Vol\n1: Vol:X-,X+,Y-,Y+,Z-\n2: Vol:X-,X+    Y+,Z-\n3: Vol:   X+    Y+,Z-\n"
                  "4: Inactive boundaries\n5: X<->Y, Z->-Z\n6: Create perm_0\n",
                  "0: Vol");
  SetParamRow(46, "Make INCON..", "Z0=400m", "T0=10", "dT=4", "P=(Z0-Z)*9810, T=t0+(Z0-Z)*dT/100");
  SetParamRow(47, "", "X=0.0025", "X2=0", "X3=-99");
  SetTitleRow(48, "MESH file utilities", 1, 0);
  SetParamRow(49, "Do..", nullptr, nullptr, nullptr, "Select an iterm and click D..");
  SetDropListCell(1, 49, "0: Create FV_mesh_maker file\n1: Extract material IDs\n",
                  "0: Create FV_mesh_maker file");
  // These labels turn into buttons that keep their caption. The rows are the ones
  // OnMeshMakerCommand accepts; a row added here needs a case there as well.
  for (long r : {4L, 5L, 8L, 13L, 15L, 25L, 36L, 39L, 41L, 45L, 46L, 49L}) {
    const std::string name = QuickGetText(0, r);
    SetButtonCell(0, r, name.c_str());
  }
  // A second button on row 39, told apart by its column in OnCellTypeNotify: column 0 builds a
  // mesh, this one writes lattice points.
  SetButtonCell(1, 39, "Delaun..");
}

bool SP_GridBasePar::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

// Copies one edited cell to the record, chosen by page, row and column, and converts it to the
// record's units. Without a text it reads the cell; own then keeps the string alive while text
// points into it.
void SP_GridBasePar::OnCellEdited(int col, long row, const char* text) {
  std::string own;
  if (!text) {
    own = QuickGetText(col, row);
    text = own.c_str();
  }
  // The check covers the range cells too: "1, 1000" passes on its 1 and the whole text is stored,
  // while a range that does not begin with a number is ignored.
  double v = 0;
  // Only the first number of the text is used; a text without one changes nothing.
  if (platform::ScanC(text, "%lf", &v) != 1 || !std::isfinite(v)) return;
  QZ_RockFluidSet& s = *RockFluid();
  const int page = GetSheetNumber();
  if (page == 0) {
    QZ_FluidPhase* ph[3] = {&s.wetting, &s.nonWetting, &s.third};
    // Rows 2, 3 and 4 are the phases in the order of ph, so row - 2 is the index. A modulus typed
    // as 2.25 is stored as 2.25e9 Pa.
    if (row >= 2 && row <= 4) {
      QZ_FluidPhase& p = *ph[row - 2];
      if (col == 1) p.K = v * 1e9;
      if (col == 2) p.density = v;
      if (col == 3) p.viscosity = v;
    } else if (row == 6 && col == 1) {
      s.brieExponent = v;
    } else if (row == 9) {
      s.porosity = v;
    } else if (row == 10) {
      s.permeability = v * 1e-15;
    } else if (row == 16) {
      if (col == 1) s.Ks = v * 1e9;
      if (col == 2) s.Gs = v * 1e9;
      if (col == 3) s.mineralDensity = v;
    } else if (row == 17) {
      if (col == 1) s.Kd = v * 1e9;
      if (col == 2) s.Gd = v * 1e9;
    } else if (row == 18 && col == 1) {
      s.Ku = v * 1e9;
    }
  } else if (page == 1) {
    switch (row) {
      case 2: s.residualWetting = v; break;
      case 3: s.residualNonWetting = v; break;
      case 5: s.coreyL = v; break;
      case 6: s.coreyLambda = v; break;
      case 7: s.coreyEpsilon = v; break;
      case 10: s.vgN = v; break;
      case 11: s.vgEta = v; break;
      case 12: s.vgChi = v; break;
      default: break;
    }
  } else if (page == 2) {
    if (row == 2 && col == 1) s.frequency = static_cast<float>(v);
    if (row == 2 && col == 2) s.frequencyRange = text;
    if (row == 3 && col == 1) {
      s.So = static_cast<float>(v);
      // A larger third-phase share pushes Sw down so that the two do not add up to more than 1,
      // and the Sw cell is rewritten to match. So = 0.3 with Sw = 0.8 gives Sw = 0.7.
      if (1 - s.So < s.Sw) {
        s.Sw = 1 - s.So;
        SetCellNumber2(1, 4, s.Sw, 2);
      }
    }
    if (row == 4 && col == 1) s.Sw = static_cast<float>(v);
    if (row == 4 && col == 2) s.saturationRange = text;
  }
}

// Leaves its result in Kf and fluidDensity as well as in row 5; the "Rock..." command uses Kf
// right afterwards. The first sheet must be current, because the cells are addressed by column and
// row alone.
void SP_GridBasePar::ComputeEffectiveFluid() {
  const QZ_RockFluidSet& s = *RockFluid();
  Kf = EffectiveFluidModulus(s.wetting.K, s.nonWetting.K, s.third.K, s.Sw, s.So, s.mixingLaw,
                             s.brieExponent);
  fluidDensity = FluidDensity(s);
  SetCellNumber(1, 5, Kf * 1e-9);
  SetCellNumber(2, 5, fluidDensity);
}

// Routes cell events by page, row, column and message after the base class has seen them. For a
// drop list param is the address of the chosen text, for the radio cell the index of the chosen
// line.
int SP_GridBasePar::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  const int page = GetSheetNumber();
  QZ_RockFluidSet& s = *RockFluid();
  if (page == 0) {
    OnSolidFluidsCommand(col, row, msg, param);
  } else if (page == 1 && row == 14 && col == 0 && msg == platform::kGridRadioChanged) {
    // First line Brooks-Corey (a non-zero switch), second van Genuchten (0).
    s.relPermModel = param == 0 ? 1 : 0;
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 1001);
    if (!t) return 1;
    RelativePermeabilityTable(*t, s, s.saturationRange.c_str(), s.relPermModel);
    frame_->ShowTable();
  } else if (page == 2 && row == 10 && col == 2 && msg == platform::kGridDropListSelect && param) {
    const char* text = reinterpret_cast<const char*>(param);
    for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i)
      if (HatchPalette().GetPaletteName(i) == text) HatchPalette().SetType(i);
  } else if (page == 3 && msg == platform::kGridButtonClick && col == 0) {
    OnMeshMakerCommand(row);
  } else if (page == 3 && msg == platform::kGridButtonClick && col == 1 && row == 39) {
    // "Delaun..": the lattice points of a DELAUNAY description.
    const std::string path = platform::FileDialog::AskOpen(
        "Open a FV_mesh_maker file of TYPE=\"DELAUNAY\"", "Mesh file(*.txt)|*.txt||");
    QZ_TPmesh mesh;
    // A cancelled dialog gives an empty path and passes silently; the message appears when a
    // chosen file produced no points.
    if (!path.empty() && !mesh.WriteLatticePoints(path))
      platform::MessageBox::Show("No lattice points were written: " + QZ_TPmesh::LastError());
  }
  return 1;
}

void SP_GridBasePar::OnSolidFluidsCommand(int col, long row, long msg, intptr_t param) {
  QZ_RockFluidSet& s = *RockFluid();
  if (row == 5 && col == 0 && msg == platform::kGridDropListSelect && param) {
    const std::string text = reinterpret_cast<const char*>(param);
    // The stored codes are 2, 0 and 1, not the order of the list, so the match is by text. An
    // unknown text keeps the current law, and row 5 is computed again regardless.
    if (text == "Brie") s.mixingLaw = 2;
    if (text == "Reuss") s.mixingLaw = 0;
    if (text == "Voigt") s.mixingLaw = 1;
    ComputeEffectiveFluid();
  } else if (row == 5 && col == 3 && msg == platform::kGridButtonClick) {
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 1001);
    if (!t) return;
    // Moduli in GPa as the curves are labelled; the Brie curve uses the
    // record's exponent.
    FluidMixingCurves(*t, s.wetting.K * 1e-9, s.nonWetting.K * 1e-9, s.saturationRange.c_str(),
                      s.brieExponent, s.brieExponent);
    frame_->ShowTable();
  } else if (row == 20 && col == 0 && msg == platform::kGridButtonClick) {
    // The pore fluid is the record's as it stands now, so an unused row 5
    // never passes the dry frame off as saturated.
    ComputeEffectiveFluid();
    // Needs Kf from the call above. Gassmann's relation changes the bulk modulus and leaves the
    // shear modulus of the frame as it is, which is why Gd is shown for the saturated rock.
    Ksat = GassmannModulus(s.Kd, s.Ks, Kf, s.porosity);
    bulkDensity = BulkDensity(s);
    SetCellNumber(1, 20, Ksat * 1e-9);
    SetCellNumber(2, 20, s.Gd * 1e-9);
    SetCellNumber(3, 20, bulkDensity);
  } else if (row == 21 && col == 2 && msg == platform::kGridButtonClick) {
    QZ_MultiVarObj* t = frame_->PrepareTable(10, 1001);
    if (!t) return;
    GassmannVelocityCurves(*t, s, s.saturationRange.c_str(), s.brieExponent);
    frame_->ShowTable();
  }
}

namespace {
// The files of a folder with their last changes, to tell what a step wrote.
std::map<std::string, std::filesystem::file_time_type> MeshFolderFiles(const std::string& folder) {
  std::map<std::string, std::filesystem::file_time_type> out;
  std::error_code ec;
  // An empty folder name, which is what a bare file name leaves, means the current directory. With
  // the error code, a folder that cannot be opened yields an empty map instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec))
    if (e.is_regular_file(ec)) out[e.path().filename().string()] = e.last_write_time(ec);
  return out;
}
}  // namespace

// Runs one mesh step for the button's row: ask for a file, take a snapshot of its folder, call the
// matching QZ_TPmesh method, then report what changed. ok stays 0 unless a step sets it, so an
// unhandled list choice also ends in the failure message.
void SP_GridBasePar::OnMeshMakerCommand(long row) {
  static const char* kFilter = "Mesh file(*.txt)|*.txt||";
  auto ask = [&](bool open, const char* title) {
    return open ? platform::FileDialog::AskOpen(title, kFilter)
                : platform::FileDialog::AskSave(title, kFilter, {}, "txt");
  };
  auto text = [&](int col, long r) { return QuickGetText(col, r); };
  auto value = [&](int col, long r, bool unit) { return double(GetCellValue(col, r, "=", unit)); };
  // A flux row: the component is the first four characters, the rate the
  // number after "=".
  auto fluxAt = [&](long r) {
    // For example "HEAT=0.076 W/m^2" becomes component HEAT with rate 0.076; a text shorter than
    // four characters is taken whole.
    const std::string t = text(1, r);
    return FluxSource{value(1, r, false), t.substr(0, std::min<std::size_t>(4, t.size()))};
  };
  std::string path;
  // Rows up to 36 include headings and axis rows without a button; the inner test sends those back
  // before a dialog opens.
  if (row <= 36 || row == 39) {
    if (row != 4 && row != 5 && row != 8 && row != 13 && row != 15 && row != 25 && row != 36 &&
        row != 39)
      return;
    // "Mesh.." reads a description; the builders write the chosen mesh file.
    path = ask(row == 39, "Create Mesh File");
  } else if (row == 41) {
    path = ask(true, "Load information from given Mesh File");
  } else if (row == 45) {
    path = ask(true, "Modify Mesh File");
  } else if (row == 46) {
    path = ask(true, "Specify the associated mesh file for INCON file");
  } else if (row == 49) {
    path = ask(true, "Extract grid data from Mesh File of regular mesh structure");
  } else {
    return;
  }
  if (path.empty()) return;
  const int ahtx = GetCellChoice(1, 1);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // Must be taken before the mesh step, or there would be nothing to compare the folder with
  // afterwards.
  const auto before = MeshFolderFiles(folder);
  QZ_TPmesh mesh;
  // Clears the shared error text, so that a message shown below belongs to this step and not to an
  // earlier one.
  QZ_TPmesh::ClearError();
  int ok = 0;
  switch (row) {
    case 4:
    case 5: {
      double a = 1, b = 1;
      GetCellDouble2(1, row, a, b, true);
      ok = row == 4 ? mesh.WriteColumnMeshZ(path, text(2, 4), a, b)
                    : mesh.WriteColumnMeshX(path, text(2, 5), a, b);
      break;
    }
    case 8: {
      // The second line of the list in row 7 asks for the 3D form, which is passed on as a
      // thickness of -1; otherwise the thickness is the number after "H=".
      const double h = GetCellChoice(1, 7) == 1 ? -1.0 : value(1, 8, true);
      ok = mesh.MakeRadialMesh1D(path, text(2, 8), h, ahtx);
      break;
    }
    // Rows 11 and 12 give the two axes; the XY mesh below shares the X-axis row and takes Y from
    // row 14.
    case 13:
      ok = mesh.MakeXZMeshFromRanges(path, text(1, 11), text(1, 12), value(1, 13, true),
                                     value(2, 13, false), ahtx, nullptr, 0);
      break;
    case 15:
      ok = mesh.MakeXYMeshFromRanges(path, text(1, 11), text(1, 14), value(1, 15, true),
                                     value(2, 15, false), ahtx, nullptr, 0);
      break;
    case 25: {
      const FluxSource flux[2] = {fluxAt(23), fluxAt(24)};
      ok = mesh.MakeRZMeshFromRanges(path, text(1, 21), text(1, 22), flux, 2);
      break;
    }
    case 36: {
      const FluxSource flux[2] = {fluxAt(34), fluxAt(35)};
      ok = mesh.MakeXYZMeshFromRanges(path, text(1, 31), text(1, 32), text(1, 33), flux, 2,
                                      static_cast<float>(value(2, 36, false)));
      break;
    }
    case 39: ok = mesh.MakeMesh(path); break;
    // Reads the mesh without changing it: the extents go to column 1 of rows 41 to 43 and the
    // counts to column 3. A failed scan leaves the cells as they were.
    case 41: {
      QZ_MeshAxes a;
      ok = QZ_TPmesh::ScanMeshAxes(path, a);
      if (!ok) break;
      for (int i = 0; i < 3; ++i) {
        const char axis = "XYZ"[i];
        SetCellText(1, 41 + i, StrFormat("%c=%.2f %.2f", axis, a.min[i], a.max[i]).c_str());
        SetCellText(3, 41 + i, StrFormat("n%c=%d", axis, a.Count(i)).c_str());
      }
      // The suggested limits lie 0.01 inside the mesh, so points at its extremes fall beyond them:
      // X from 0 to 1000 gives "X<0.01, X>999.99". The volume choices of row 45 read this cell.
      SetCellText(2, 44, StrFormat("X<%.2f, X>%.2f\n", a.min[0] + 0.01, a.max[0] - 0.01).c_str());
      break;
    }
    case 45: {
      // Choices 0 to 3 share one call that takes the volume and the limits from row 44 and the
      // choice itself; choice 6 uses the first of those two cells again.
      const int choice = GetCellChoice(1, 45);
      if (choice >= 0 && choice <= 3)
        ok = QZ_TPmesh::MarkElementsBeyondLimits(path, text(1, 44), text(2, 44), choice);
      else if (choice == 4)
        ok = QZ_TPmesh::MarkBoundaryElements(path, 0);
      else if (choice == 5)
        ok = QZ_TPmesh::TurnMeshUpsideDown(path);
      else if (choice == 6)
        ok = QZ_TPmesh::WritePermeabilityFile(path, text(1, 44));
      break;
    }
    case 46: {
      const double dT = value(3, 46, false);
      ok = QZ_TPmesh::WriteIncon(path, value(1, 46, true), value(2, 46, false), dT, dT,
                                 value(1, 47, false), value(2, 47, false), value(3, 47, false));
      break;
    }
    case 49:
      ok = GetCellChoice(1, 49) == 1 ? QZ_TPmesh::WriteMaterialIds(path)
                                     : QZ_TPmesh::WriteSampleInput(path);
      break;
    default: return;
  }
  // The path stands in for the reason when QZ_TPmesh left no error text.
  if (!ok) {
    platform::MessageBox::Show("The mesh maker did not finish: " +
                               (QZ_TPmesh::LastError().empty() ? path : QZ_TPmesh::LastError()));
    return;
  }
  if (row == 41) return;  // the rows show what was read
  // What the step wrote, and how many elements a mesh file holds.
  std::string written, counted;
  for (const auto& [name, when] : MeshFolderFiles(folder)) {
    const auto was = before.find(name);
    // A file counts as written when it is new or its time of change differs from the snapshot.
    if (was != before.end() && was->second == when) continue;
    written += (written.empty() ? "" : ", ") + name;
    QZ_MeshAxes axes;
    const std::string file = (std::filesystem::path(folder) / name).string();
    // The test on counted comes first, so once a file has given an element count the later ones
    // are not scanned. The map hands the names over in sorted order.
    if (counted.empty() && QZ_TPmesh::ScanMeshAxes(file, axes) && axes.elementCount > 0)
      counted = StrFormat("; %s holds %d elements", name.c_str(), axes.elementCount);
  }
  if (written.empty()) return;
  platform::MessageBox::Show("The mesh maker wrote " + written + " in " + folder + counted + ".",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

void SP_GridBasePar::ShowHelp(int col, long row) {
  static const char* kKeys[4] = {"base", "perm", "draw", "mesh"};
  const int page = GetSheetNumber();
  // A page number outside the four falls back to the help key of the first page.
  OpenSheetHelp(frame_, *this, col, row, kKeys[page >= 0 && page < 4 ? page : 0], page == 0 ? 4 : 3,
                "Qam_Petrane");
}
