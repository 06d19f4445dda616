// The stress rows of the input sheet's Coulomb page (12 to 27): the stress
// plots of the graph and 3-D panes, the reactivation and shear-strength
// curves, densities, stress ratios and critical stress; the stress check
// every analysis runs first; the Green-function rows of layered earth
// models and the start of the outside Green-function programs.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/CGraphView.h"
#include "app/QZ_Frame.h"
#include "app/QZ_glView.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/TextReader.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "earth/Earth.h"
#include "earth/LayeredEarth.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "rockphysics/FaultCalculators.h"

using platform::StrFormat;

namespace {
// Radians per degree. The receiver's angles are kept in radians and shown in degrees, so display
// divides by this and typed angles are multiplied by it.
constexpr double kStressDeg = 3.14159265358979323846 / 180.0;
// The leading number is stored as radiationKind. DrawRadiation sends 0 and 1 to the graph pane and
// higher kinds to the 3-D pane, so the order of the lines matters.
const char* const kRadiationKinds =
    "0: P (LHS projection)\n1: S (LHS projection)\n2: P (3D sphere)\n3: S (3D sphere)\n4: "
    "P+vecotr\n5: S+vecotr\n6: P(3D)\n7: S(3D)\n8: P(3D)+vector\n9: S(3D)+vector\n";

// The two outside Green-function programs: name, setting, question, filter.
struct StressGreenProgram {
  const char* name;
  const char* setting;
  const char* ask;
  const char* filter;
};
const StressGreenProgram kStressPrograms[2] = {
    {"EdGreen_Maro", "EdGreenPath", "Specify EdGreen_Maro.exe file!", "(EdGreen*)|EdGreen*||"},
    {"PsGreen_Maro", "PsGreenPath", "Specify PsGreen_Maro.exe file!", "(PsGreen*)|PsGreen*||"},
};

// The error_code overload makes an unreadable or malformed path count as "not a file" instead of
// throwing.
bool StressIsFile(const std::string& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// Rows enabled by background pattern 1 to 5: Stress, density, R, ratios.
const int kPatternRows[5][4] = {
    {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}};
}  // namespace

// Returns 1 when the principal stresses can be used and 0 otherwise. A bad set of axes is
// explained in a message box, so callers simply stop; a missing engine gives 0 without a message.
int CLB_GridIn::CheckStress() {
  const QZ_Coulomb* e = Engine();
  if (!e) return 0;
  const int r = e->CheckStressAxes();
  if (r == 0) return 1;
  std::string text;
  if (r == 1) {
    text = "Be sure S1>=S2>=S3 !";
  } else if (r == 2) {
    // The axes are rebuilt from azimuth and inclination to show the user which pair is not
    // perpendicular: a perpendicular pair has an inner product of 0.
    QZ_Vector3D a[3];
    for (int k = 0; k < 3; ++k)
      a[k].SetAzimuthElevation(e->regional[std::size_t(k)].azimuth,
                               e->regional[std::size_t(k)].inclination);
    text = StrFormat(
        "Principal stress axes are badly defined: non zero inner product. <1,2>=%f, <1,3>=%f, "
        "<2,3>=%f",
        a[0].Dot(a[1]), a[0].Dot(a[2]), a[1].Dot(a[2]));
  } else {
    text = "(S1,S2,S3) do not form a right-hand coordinate system!";
  }
  platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return 0;
}

// Switches the input rows to suit a background pattern. Pattern 4, for example, turns rows 10 and
// 17 off and rows 15, 19 and 20 on. Rows 19 and 20 share one flag, as the two ratios are used
// together. A pattern outside 1 to 5 leaves the rows as they are.
void CLB_GridIn::EnableStressRows(int pattern) {
  if (pattern < 1 || pattern > 5) return;
  const int* f = kPatternRows[pattern - 1];
  SetRowEnabled(10, f[0]);
  SetRowEnabled(15, f[1]);
  SetRowEnabled(17, f[2]);
  SetRowEnabled(19, f[3]);
  SetRowEnabled(20, f[3]);
}

// Fills rows 12 to 26 from the engine. OnStressCommand reads many of its inputs back from these
// cells by fixed row and column, so the layout and the handler have to change together. In the
// button rows the text is set first and the button then takes over its cell.
void CLB_GridIn::BuildStressRows() {
  QZ_Coulomb* e = Engine();
  if (!e) return;
  SetTextRow(12, "", "", "", "", "Draw radiation parttern of the optimally-orented fault.");
  SetButtonCell(0, 12, "Opt.Faul..");
  SetDropListCellByIndex(1, 12, kRadiationKinds, e->radiationKind);
  JoinCells(1, 12, 3, 12);
  const char* reactivation =
      "Reactivation plot of differential stress vs. angle between S1 and fault";
  SetTextRow(13, "", "Tc= 0 MPa", "theta=0, 75, +=1 deg", "", reactivation);
  SetButtonCell(0, 13, "S1-S3()|Rv..");
  JoinCells(2, 13, 3, 13);
  SetTextRow(14, "", "dPp= 10 MPa", "S3=25, 176, +=50 MPa", "", reactivation);
  SetButtonCell(0, 14, "S1-S3()|S3..");
  JoinCells(2, 14, 3, 14);
  SetParamRow(15, "Ro(z), kg/m^3", StrFormat("%.0f", e->rockDensity).c_str(), "Bank..", "Load..",
              "Define density as a function of depth");
  SetButtonCell(2, 15, "Bank..");
  SetButtonCell(3, 15, "Load..");
  SetParamRow(16, "Pf/Sv(0-1)", StrFormat("%.4f", e->fluidRockRatio).c_str(), "<=Pf/Ph..-", "1.0",
              "Ratio of Pf over S3");
  SetButtonCell(2, 16, "<=Pf/Ph..-");
  SetParamRow(17, "R=(S1-S2)/(S1-S3)", StrFormat("%.2f", e->shapeRatio).c_str(), "Cri. stress..",
              "0.99",
              "Critical stress of optimally oriented faults ?=\"Lunavex_CriticalStress.pdf\"");
  SetButtonCell(2, 17, "Cri. stress..");
  // The two rows hold the terms of ratio = G/z + B with z in metres. Gh=20 and Bh=0.8 give 0.02 +
  // 0.8 = 0.82 at 1000 m. The texts set here are replaced below by the engine's own coefficients.
  SetParamRow(19, "Sh/Sv", "Gh=20", "Bh=0.8", "Show..", "Sh/Sv=Gh/z(m) + Bh");
  SetParamRow(20, "SH/Sv", "GH=50", "BH=1.2", " ",
              "SH/Sv=GH/z(m) + BH ?=\"Lunavex_StressRatios.pdf\"");
  QuickSetText(1, 19, StrFormat("Gh=%.0f", e->kh));
  QuickSetText(2, 19, StrFormat("Bh=%.2f", e->ch));
  QuickSetText(1, 20, StrFormat("GH=%.0f", e->kH));
  QuickSetText(2, 20, StrFormat("BH=%.2f", e->cH));
  SetButtonCell(3, 19, "Show..");
  JoinCells(3, 19, 3, 20);
  SetTextRow(22, "", StrFormat("H=%.2f km", e->referenceDepthKm).c_str(), "H=1,20, +=2 km", "",
             "Draw Mohr-circles at different depthes");
  SetButtonCell(0, 22, "Mohr-circle..");
  JoinCells(2, 22, 3, 22);
  SetTextRow(24, "", "Ts=0,1.0", "", "", "Show (normalized) slip-tendency");
  SetButtonCell(0, 24, "Slip-Tend..");
  QZ_Pal1C shown;
  // The temporary palette only supplies the look of the cell; the kind itself stays in the engine.
  shown.SetType(e->stereoPaletteKind);
  SetPaletteCell(2, 3, 24, shown);
  SetTextRow(26, "", "A=40", "Ss=", "Sn=",
             "A: angle betweem Sigma-1 and the normal of the surface for shear and normal stress");
  SetButtonCell(0, 26, "T,S..");
  // These are the defaults that remain when the project's pattern is outside 1 to 5. The pattern
  // is applied last so that it can override them. R in row 17 is opened separately, after its row
  // was disabled.
  SetRowEnabled(10, 1);
  SetRowEnabled(15, 0);
  SetRowEnabled(17, 0);
  SetRowEnabled(18, 0);
  SetCellEditable(1, 17, 1);
  // The rows of the project's own pattern.
  EnableStressRows(e->backgroundModel);
}

// Copies the three principal stresses from Pa into the MPa cells of row 10. Call it after
// LithostaticStress, since it only displays what the engine holds at that moment.
void CLB_GridIn::ShowRegionalMagnitudes() {
  const QZ_Coulomb* e = Engine();
  if (!e) return;
  for (int c = 1; c <= 3; ++c)
    QuickSetText(c, 10, StrFormat("%.2f", e->regional[std::size_t(c - 1)].magnitude / 1e6));
  RedrawRow(10);
}

// Gives the first number in the cell's text. The value alone cannot tell an empty cell from a real
// number, which is why ok reports whether one was found.
double CLB_GridIn::CellNumber(int col, long row, bool* ok) const {
  const std::string t = QuickGetText(col, row);
  const QZ_CellNumbers v = QZ_ReadCellNumbers(t.c_str());
  if (ok) *ok = v.count > 0;
  return v.a;
}

// Same as CellNumber, but names the cell and its text in a message when there is no number. value
// is written even then, so the result must be tested before value is used.
bool CLB_GridIn::CellNumberOrSay(int col, long row, double& value) const {
  bool ok = false;
  value = CellNumber(col, row, &ok);
  if (!ok)
    platform::MessageBox::Show(
        StrFormat("No number in cell %s: \"%s\".", CellName(col, row).c_str(),
                  QuickGetText(col, row).c_str()),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return ok;
}

// Chooses the pane by the kind: 2 and above, including "P+vecotr" and "S+vecotr", go to the 3-D
// pane, 0 and 1 to the graph pane. If that pane does not exist, nothing is drawn.
void CLB_GridIn::DrawRadiation() {
  QZ_Coulomb* e = Engine();
  if (!e || !frame_) return;
  if (e->radiationKind > 1) {
    if (QZ_glView* v = frame_->Get3DPane(1))
      v->SetRenderCallback(&QZ_Coulomb::RenderRadiationPattern3D, e);
  } else if (CGraphView* g = frame_->GetGraphPane(1)) {
    g->SetDrawCallback(&QZ_Coulomb::DrawOptimalPlaneRadiation, e);
  }
}

// Handles the drop lists (message 101, with the chosen line in param) and the buttons (message 3)
// of the stress rows. It returns 1 when the cell is one of its own, even if a check or a missing
// number stopped the work, and 0 when there is no engine or the message is not for these rows.
int CLB_GridIn::OnStressCommand(int col, long row, long msg, intptr_t param) {
  QZ_Coulomb* e = Engine();
  if (!e) return 0;
  if (msg == 101 && param) {
    const int k = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    if (row == 12) {
      if (!CheckStress()) return 1;
      // A number outside 0 to 9 keeps the previous kind; the pattern is drawn again in either
      // case.
      if (k >= 0 && k <= 9) e->radiationKind = k;
      DrawRadiation();
      return 1;
    }
    if (row == 24 && col == 2) {
      if (QZ_MultiVarObj* t = frame_ ? frame_->GetDocTable() : nullptr) t->SetPaletteType(k);
      return 1;
    }
    return 0;
  }
  if (msg != 3) return 0;
  QZ_MultiVarObj* table = frame_ ? frame_->GetDocTable() : nullptr;
  const double mu = e->receiver.friction;
  if (row == 12 && col == 0) {
    if (!CheckStress()) return 1;
    // Kind 0 is set while the optimal plane is worked out and the graph pane gets its callback.
    // The kind chosen in the drop list is put back further down, and DrawRadiation then serves the
    // pane that belongs to it.
    e->radiationKind = 0;
    e->SetReceiverToOptimalPlane();
    if (frame_)
      if (CGraphView* g = frame_->GetGraphPane(1))
        g->SetDrawCallback(&QZ_Coulomb::DrawOptimalPlaneRadiation, e);
    ShowReceiverRows();
    // The receiver was changed by the step above, so its strike, dip and rake are written back to
    // rows 1 and 2 in degrees; a strike of pi/2 reads 90.00.
    QuickSetText(1, 1, StrFormat("%.2f", e->receiver.strike / kStressDeg));
    QuickSetText(2, 1, StrFormat("%.2f", e->receiver.dip / kStressDeg));
    QuickSetText(1, 2, StrFormat("%.2f", e->receiver.rake / kStressDeg));
    RedrawRow(1);
    RedrawRow(2);
    const int kind = ParseChoiceNumberStr(QuickGetText(1, 12));
    e->radiationKind = kind >= 0 && kind <= 9 ? kind : 0;
    DrawRadiation();
    Modified();
    return 1;
  }
  // The calculators fill what the table holds: a room of 64 curves of
  // 2000 points at least.
  auto roomy = [&]() {
    // Fails silently when there is no table. A true result also implies that frame_ is set,
    // because the table was obtained through it; the calls to ShowTable below rely on this. The
    // sizes are passed as maxima, so a table that is already larger in one direction is not
    // shrunk.
    if (!table) return false;
    if (table->GetColumnCapacity() >= 64 && table->GetRowCapacity() >= 2000) return true;
    if (table->Allocate(std::max(64, table->GetColumnCapacity()),
                        std::max(2000, table->GetRowCapacity())))
      return true;
    platform::MessageBox::Show("No memory for the table.", platform::MB_OK);
    return false;
  };
  if ((row == 13 || row == 14) && col == 0) {
    if (!CheckStress() || !roomy()) return 1;
    // Stresses in Pa (the cells say "MPa").
    double tc = 0;
    // Both plots take Tc from row 13, whichever button was pressed. The unit in the cell supplies
    // the factor, so "10 MPa" becomes 1e7 Pa.
    if (!CellNumberOrSay(1, 13, tc)) return 1;
    tc *= ParseUnitFactor(QuickGetText(1, 13));
    int n = 0;
    if (row == 13) {
      n = FaultReactivationCurves(float(mu), float(e->regional[2].magnitude), float(tc), *table,
                                  QuickGetText(2, 13).c_str());
    } else {
      // The strength curves also need the fluid pressure ratio of row 16 and the pressure change
      // of row 14. They use two range texts, the S3 range of row 14 and the angle range of row 13.
      double rv = 0, dpf = 0;
      if (!CellNumberOrSay(1, 16, rv) || !CellNumberOrSay(1, 14, dpf)) return 1;
      dpf *= ParseUnitFactor(QuickGetText(1, 14));
      n = FaultShearStrengthCurves(float(mu), float(tc), float(rv), float(dpf), *table,
                                   QuickGetText(2, 14).c_str(), QuickGetText(2, 13).c_str());
    }
    // A count of zero or less means that the ranges produced nothing, and the table is then not
    // brought up.
    if (n <= 0) {
      platform::MessageBox::Show("No curves: check the ranges of the row.",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 1;
    }
    frame_->ShowTable();
    return 1;
  }
  if (row == 16 && col == 2) {
    double ratio = 0;
    if (!CellNumberOrSay(3, 16, ratio)) return 1;
    // Written as a negated comparison so that a NaN density is turned away along with zero and
    // negative ones, before the division.
    if (!(e->rockDensity > 0)) return 1;
    // Converts the ratio to hydrostatic pressure in column 3 into one to rock pressure. With
    // densities of 1000 and 2500, a ratio of 1.0 gives 1.0 * 1000 / 2500 = 0.4.
    e->fluidRockRatio = float(ratio * e->fluidDensity / e->rockDensity);
    QuickSetText(1, 16, StrFormat("%.4f", e->fluidRockRatio));
    RedrawRow(16);
    Modified();
    return 1;
  }
  if (row == 17 && col == 2) {
    if (platform::MessageBox::Show("Works only for partern-4 with all pricipal stress axes are "
                                   "either vetical or horizontal!",
                                   platform::MB_YESNO) == platform::IDNO)
      return 1;
    double R = 0, target = 0;
    // Both numbers are read and the table is tested before the engine is touched, so a failed read
    // leaves the shape ratio as it was.
    if (!CellNumberOrSay(1, 17, R) || !CellNumberOrSay(3, 17, target) || !table) return 1;
    e->shapeRatio = float(R);
    e->CriticalStressRatios(target, *table);
    // The coefficients are read back from the engine after the calculation. LithostaticStress then
    // has to run before the magnitudes are shown, or row 10 would display the old stresses.
    QuickSetText(1, 19, StrFormat("Gh=%.2f", e->kh));
    QuickSetText(1, 20, StrFormat("GH=%.2f", e->kH));
    QuickSetText(2, 19, StrFormat("Bh=%.3f", e->ch));
    QuickSetText(2, 20, StrFormat("BH=%.3f", e->cH));
    RedrawRow(19);
    RedrawRow(20);
    frame_->ShowTable();
    e->LithostaticStress(2);
    ShowRegionalMagnitudes();
    Modified();
    return 1;
  }
  if (row == 19 && col == 3) {
    if (!roomy()) return 1;
    // The density of the earth model takes precedence; the engine's own rock density is used only
    // when no earth model is set.
    const float rho = e->GetEarth() ? float(e->GetEarth()->density) : e->rockDensity;
    StressRegimeProfiles(rho, 0, e->kh, e->ch, e->kH, e->cH, *table, "0.0, 20, +=0.2 km");
    e->LithostaticStress(2);
    ShowRegionalMagnitudes();
    frame_->ShowTable();
    return 1;
  }
  if (row == 22 && col == 0) {
    if (!CheckStress() || !frame_) return 1;
    if (CGraphView* g = frame_->GetGraphPane(1))
      g->SetDrawCallback(&QZ_Coulomb::DrawMohrDiagram, e);
    return 1;
  }
  if (row == 24 && col == 0) {
    if (!CheckStress() || !frame_) return 1;
    // The palette kind is stored before the callback is installed, so that the plot already finds
    // the new kind when it is drawn.
    e->stereoPaletteKind = ParseChoiceNumberStr(QuickGetText(2, 24));
    if (CGraphView* g = frame_->GetGraphPane(1))
      g->SetDrawCallback(&QZ_Coulomb::DrawSlipTendencyStereoplots, e);
    return 1;
  }
  if (row == 26 && col == 0) {
    if (!CheckStress()) return 1;
    double A = 0;
    if (!CellNumberOrSay(1, 26, A)) return 1;
    A *= kStressDeg;
    const double S1 = e->regional[0].magnitude * 1e-6, S3 = e->regional[2].magnitude * 1e-6;
    // Mohr's circle in MPa: the mean stress plus or minus half the difference, turned by twice the
    // angle. For S1=100, S3=50 and A=40 the mean is 75 and the radius 25, giving Su=79.34,
    // Sv=70.66 and Suv=-24.6202. Su and Sv always add up to S1+S3.
    const double su = (S1 + S3) / 2 + (S1 - S3) / 2 * std::cos(2 * A);
    const double sv = (S1 + S3) / 2 - (S1 - S3) / 2 * std::cos(2 * A);
    const double suv = -(S1 - S3) / 2 * std::sin(2 * A);
    QuickSetText(2, 26, StrFormat("Su,Sv=%.2f, %.2f", su, sv));
    QuickSetText(3, 26, StrFormat("Suv=%.4f", suv));
    RedrawRow(26);
    return 1;
  }
  // G is the title row of the Green-function block. With the marker at 9 it is row 42, so the four
  // buttons lie in rows 49 to 52 and are passed on as 0 to 3. For another marker value
  // BuildGreenBlock writes no block, so the rows are not treated as buttons.
  const long G = earthRowMarker_ + 33;
  if (earthRowMarker_ == 9 && col == 0 && row >= G + 7 && row <= G + 10) {
    ShowGreenTable(int(row - G - 7));
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- Green functions

void CLB_GridIn::BuildGreenBlock() {
  // Writes the block only for an earth of type QZ_Earth_LayEHS with the marker at 9. Depths and
  // distances are held in metres and shown in kilometres.
  QZ_Coulomb* e = Engine();
  auto* lay = e ? dynamic_cast<QZ_Earth_LayEHS*>(e->GetEarth()) : nullptr;
  if (!lay || earthRowMarker_ != 9) return;
  const long G = earthRowMarker_ + 33;
  SetTitleRow(G, "Parameters of the green functions\"", 1, 1);
  SetTextRow(G + 1, "EQ type", "", "", "", "Flag for oceanic(0) or continental(1) earthquakes");
  SetTextRow(G + 2, "Obs. R", "R=0f, 100, +=1 km", "", "", "Source-Receiver distance");
  JoinCells(1, G + 2, 3, G + 2);
  SetTextRow(G + 3, "Obs. H",
             StrFormat("Zo=%.2f, %.2f, +=%.2f km", lay->obsDepthMin / 1000, lay->obsDepthMax / 1000,
                       lay->obsDepthStep / 1000)
                 .c_str(),
             "", "", "Observation depth(km), green functions at every depth will be created");
  JoinCells(1, G + 3, 3, G + 3);
  SetTextRow(G + 4, "Sou. H",
             StrFormat("Zs=%.2f, %.2f, +=%.2f km", lay->sourceDepthMin / 1000,
                       lay->sourceDepthMax / 1000, lay->sourceDepthStep / 1000)
                 .c_str(),
             "", "", "Source depth, unit=km");
  JoinCells(1, G + 4, 3, G + 4);
  // With a single time sample there is no curve against time. The two time rows are then
  // overwritten with blanks, which also removes what an earlier, time-dependent model left there.
  const bool timed = lay->timeCount > 1;
  if (timed)
    SetTextRow(G + 5, "Time", "nT=512, T=46628.75", "", "", "Time samplling, unit=day");
  else
    SetTextRow(G + 5, " ", " ", " ", " ", " ");
  JoinCells(1, G + 5, 3, G + 5);
  // The middle of each depth range serves as the starting value: a source range of 0 to 20000 m
  // gives Zs=10km.
  const double zs = (lay->sourceDepthMin + lay->sourceDepthMax) / 2 / 1000;
  const double zo = (lay->obsDepthMin + lay->obsDepthMax) / 2 / 1000;
  // Proposes a distance about a quarter of the way along the list: a count of 101 gives index 25.
  // The modulo keeps the index inside the vector when the count and the vector's size differ, and
  // an empty vector gives 0.
  const double r =
      lay->distances.empty()
          ? 0
          : lay->distances[std::size_t(lay->distanceCount / 4) % lay->distances.size()] / 1000;
  // In each of the four button rows one cell holds the sample count of the quantity that varies,
  // here nR. The other three are fixed values that the user can edit and that ShowGreenTable reads
  // back.
  SetTextRow(G + 7, "", StrFormat("Zs=%.0fkm", zs).c_str(), StrFormat("Zo=%.0fkm", zo).c_str(),
             StrFormat("nR=%d", lay->distanceCount).c_str(), "t=0yr");
  QuickSetText(5, G + 7, "Show green function as a function of distance");
  SetButtonCell(0, G + 7, "Grn(r)..");
  SetTextRow(G + 8, "", StrFormat("Zs=%.0fkm", zs).c_str(),
             StrFormat("nZ=%d", lay->obsDepthCount).c_str(), StrFormat("r=%.0fkm", r).c_str(),
             "t=0yr");
  QuickSetText(5, G + 8, "Show green function as a function of observation depth");
  SetButtonCell(0, G + 8, "Grn(z)..");
  SetTextRow(G + 9, "", StrFormat("nZs=%d", lay->sourceDepthCount).c_str(),
             StrFormat("Zo=%.0fkm", zo).c_str(), StrFormat("r=%.0fkm", r).c_str(), "t=0yr");
  QuickSetText(5, G + 9, "Show green function as a function of source depth");
  SetButtonCell(0, G + 9, "Grn(zs)..");
  if (timed) {
    SetTextRow(G + 10, "", StrFormat("Zs=%.0fkm", zs).c_str(), StrFormat("Zo=%.0fkm", zo).c_str(),
               StrFormat("r=%.0fkm", r).c_str(), StrFormat("nT=%d", lay->timeCount).c_str());
    QuickSetText(5, G + 10, "Show green function as a function of time");
    SetButtonCell(0, G + 10, "Grn(t)..");
  } else {
    SetTextRow(G + 10, " ", " ", " ", " ", " ");
  }
  QuickSetBackColor(0, 30, platform::GridColor(0x8888FF));  // RGB(255, 136, 136)
  for (long k = G; k < std::min<long>(65, GetNumberRows()); ++k) RedrawRow(k);
  RedrawRow(30);
  // Shows the curves against distance at once. It comes last because ShowGreenTable reads its
  // values from the cells written above.
  ShowGreenTable(0);
}

// Fills the table with one set of curves: 0 against distance, 1 against observation depth, 2
// against source depth, and other values against time. A message appears when the earth model, the
// table or the loaded functions are missing.
void CLB_GridIn::ShowGreenTable(int which) {
  QZ_Coulomb* e = Engine();
  auto* lay = e ? dynamic_cast<QZ_Earth_LayEHS*>(e->GetEarth()) : nullptr;
  QZ_MultiVarObj* table = frame_ ? frame_->GetDocTable() : nullptr;
  if (!lay || !table || !lay->HasTables()) {
    platform::MessageBox::Show("No Green functions are loaded (\"Do..\" with \"1: Load\").",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  const long row = earthRowMarker_ + 33 + 7 + which;
  // Takes the value after the "=" of a cell in the chosen row. The columns differ from case to
  // case, because the one with the sample count is left out.
  auto v = [&](int c) { return double(GetCellValue(c, row, "=", true)); };
  switch (which) {
    case 0: lay->GreenTableVsDistance(v(1), v(2), v(4), *table); break;
    case 1: lay->GreenTableVsObservationDepth(v(1), v(3), v(4), *table); break;
    case 2: lay->GreenTableVsSourceDepth(v(2), v(3), v(4), *table); break;
    default: lay->GreenTableVsTime(v(1), v(2), v(3), *table); break;
  }
  frame_->ShowTable();
}

// Asks for an input file, finds the program that suits the model choice in row 29 and starts it.
// Cancelling the first dialog ends the call without a message.
void CLB_GridIn::StartGreenProgram() {
  QZ_Coulomb* e = Engine();
  if (!e) return;
  const std::string input =
      platform::FileDialog::AskOpen("Specify input file", "(*.inp;*.txt)|*.txt;*.inp||");
  if (input.empty()) return;
  // Choice 1 selects the first entry of the table; other values select the second.
  const StressGreenProgram& g =
      kStressPrograms[ParseChoiceNumberStr(QuickGetText(1, 29)) == 1 ? 0 : 1];
  // The program named by its setting, else the one beside ours, else the
  // one the user points at (remembered).
  std::string program = platform::Profile::GetString("Settings", g.setting, "");
  if (!StressIsFile(program)) program = platform::DynamicLibrary::ProgramFolder() + g.name;
  if (!StressIsFile(program)) {
    program = platform::FileDialog::AskOpen(g.ask, g.filter);
    if (!StressIsFile(program)) {
      platform::MessageBox::Show(StrFormat("%s was not started: no program was given.", g.name),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
    // Only a path picked by the user is remembered. A program found beside ours is looked up again
    // the next time.
    platform::Profile::SetString("Settings", g.setting, program);
  }
  // The folder passed along is that of the input file, not that of the program.
  const std::string folder = std::filesystem::path(input).parent_path().string();
  std::string why;
  // A failed start is both logged with the full program path and reported to the user with the
  // reason returned in why.
  if (!platform::Shell::Start(program, {input}, folder, &why)) {
    platform::Log(platform::LogLevel::Warning, "%s did not start: %s", program.c_str(),
                  why.c_str());
    platform::MessageBox::Show(StrFormat("%s could not be started: %s", g.name, why.c_str()),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
}
