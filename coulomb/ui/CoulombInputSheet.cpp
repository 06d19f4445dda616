/*
 * Shows the document's Coulomb engine as a sheet of tabbed pages and writes the user's edits,
 * choices and button clicks back into it. Attach stores the frame and builds the pages; after
 * that, cell events are sent to a handler by logical page number, which pageOffset_ translates to
 * and from the tab position. The engine is looked up through frame and document at each use, so
 * nothing works before Attach. Handlers change the engine first, refresh the rows concerned and
 * then call Modified, which marks the document and redraws the map. Cells show degrees, MPa and
 * km/s, while the engine holds radians, Pa and moduli.
 */
#include "coulomb/ui/CoulombInputSheet.h"

#include <cmath>
#include <string>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/TextReader.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFunctionSheetLayer.h"
#include "earth/Earth.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/ChildFrame.h"
#include "porepressure/DemTerrain.h"
#include "porepressure/SurfaceLoad.h"

using platform::StrFormat;

namespace {
// Multiplying by this turns typed degrees into the engine's radians, and dividing turns them back
// for display.
constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr int kPages = 6;
// The index is the logical page number used by LogicalPage, SheetOfPage and the event handlers,
// whichever tabs are shown. kHelpNames has to keep the same order.
const char* const kTabTitles[kPages] = {"Map",      "Gmaps", "Coulomb", "Fault", "DEM/Surface Load",
                                        "Injection"};
const char* const kHelpNames[kPages] = {"Mapping", "Gmaps", "Coulomb", "Fault", "Dem", "Inj"};

std::string Fixed(const char* fmt, double v) { return StrFormat(fmt, v); }
}  // namespace

CLB_GridIn::CLB_GridIn(QWidget* parent) : QZ_GridFit(parent) {}
CLB_GridIn::~CLB_GridIn() = default;

// A page number outside the table falls back to the Coulomb help.
const char* CLB_GridIn::HelpName(int page) {
  return page >= 0 && page < kPages ? kHelpNames[page] : "Coulomb";
}

void CLB_GridIn::OnSetup() {
  QZ_GridFit::OnSetup();
  SetTabWidth(420);
}

void CLB_GridIn::OnDClicked(int col, long row) { StartEdit(col, row); }

// Null until a frame with a document is attached, so callers test the result before use.
QZ_Coulomb* CLB_GridIn::Engine() const {
  QZ_Doc* d = frame_ ? frame_->GetDoc() : nullptr;
  return d ? d->GetCoulomb() : nullptr;
}

QZ_CoulombVyr* CLB_GridIn::Model() const {
  QZ_Doc* d = frame_ ? frame_->GetDoc() : nullptr;
  return d ? d->GetCoulombVyr() : nullptr;
}

// With pageOffset_ 2 all six pages have tabs and the numbers agree. With 0 the Map and Gmaps tabs
// are left out, so tab 0 is page 2, Coulomb.
int CLB_GridIn::LogicalPage() const {
  const int s = GetSheetNumber();
  return pageOffset_ == 2 ? s : s + 2;
}

// The inverse of LogicalPage, with -1 for a page that has no tab. With pageOffset_ 0, page 5 is
// tab 3 and page 1 gives -1.
int CLB_GridIn::SheetOfPage(int page) const {
  if (page < 0 || page >= kPages) return -1;
  if (pageOffset_ == 0 && page < 2) return -1;
  return pageOffset_ == 2 ? page : page - 2;
}

// Call this after the new value is in the engine. Without a Coulomb layer the document is only
// marked as changed and no pane is redrawn.
void CLB_GridIn::Modified() {
  QZ_Doc* d = frame_ ? frame_->GetDoc() : nullptr;
  if (!d) return;
  d->SetModifiedFlag(true);
  // A map shows the engine through its Coulomb layer: the layer's picture
  // is drawn again with the edited model.
  if (QZ_Gmap* layer = d->GetCoulombLayer()) {
    ++layer->editCount;
    frame_->RedrawPanes();
  }
}

// Redraws the panes without marking the document as changed.
void CLB_GridIn::Redraw() {
  if (frame_) frame_->RedrawPanes();
}

// The result is always positive: a missing engine or a unit of zero or less gives 1000.
double CLB_GridIn::LengthUnit() const {
  const QZ_Coulomb* e = Engine();
  return e && e->domain.lengthUnit > 0 ? e->domain.lengthUnit : 1000.0;
}

void CLB_GridIn::Attach(QZ_Frame* frame) {
  frame_ = frame;
  QZ_Coulomb* engine = Engine();
  // Tabs are made and pageOffset_ is chosen on the first call only. A later Attach fills the pages
  // again in the same layout, even if the engine's meshFlag has changed since.
  if (GetNumberSheets() < 2) {
    pageOffset_ = engine && engine->meshFlag ? 2 : 0;
    // For pageOffset_ 2 this adds pages 0 to 5 as tabs 0 to 5; for 0 it adds pages 2 to 5 as tabs
    // 0 to 3. The sheet count below is then 6 or 4.
    for (int p = 2 - pageOffset_; p < kPages; ++p) AddTab(kTabTitles[p], p - (2 - pageOffset_));
    SetNumberSheets(pageOffset_ + 4);
  }
  if (pageOffset_ == 2) {
    BuildMapPage();
    // The size, widths and locks of the Gmaps page are set here, since OnUpdate calls
    // BuildGmapsPage on its own to fill the page again.
    SetSheetNumber(1);
    SetupSheet(35, 7);
    SetColWidth(1, 140);
    SetColWidth(2, 140);
    LockColumns(3);
    LockRows(1);
    BuildGmapsPage();
  }
  BuildCoulombPage();
  BuildFaultPage();
  BuildDemPage();
  BuildInjectionPage();
  // The builders switch sheets as they work, so the first tab is selected again at the end.
  SetSheetNumber(0);
  RedrawAll();
}

// ---------------------------------------------------------------- pages

void CLB_GridIn::BuildCoulombPage() {
  // The row numbers used here are repeated in OnCoulombCommand, OnCellEdited, ShowReceiverRows,
  // ShowEarthRows and RunEarthRow. Moving a row means changing it there too, or an edit would
  // reach the wrong field.
  const int s = SheetOfPage(2);
  if (s < 0) return;
  SetSheetNumber(s);
  SetupSheet(70, 7);
  for (int c = 0; c <= 3; ++c) SetColWidth(c, 100);
  SetTitleRow(-1,
              "Earth model, Regional stress, and fault parameters for the calculation of "
              "defomation and Coulomb stress",
              1, 0);
  QuickSetText(-1, 0, "?");
  QZ_Coulomb* e = Engine();
  // Without an engine the page keeps just its title and help mark.
  if (!e) return;
  // Row 0: the receiver mode.
  std::string modes;
  // The list position is the mode number: the current mode is selected by index, and
  // OnCoulombCommand stores the number parsed from the chosen text as the new mode.
  for (int i = 0; i < e->receiverModeCount && i < int(e->receiverModes.size()); ++i)
    modes += e->receiverModes[std::size_t(i)].name + "\n";
  SetParamRow(0, "Receiver", "", "", "", " ");
  SetDropListCellByIndex(1, 0, modes.c_str(), e->receiverMode);
  JoinCells(1, 0, 3, 0);
  ShowReceiverRows();

  SetTitleRow(5, "Regional background stress.", 1, 1);
  std::string patterns;
  // Entry k of the table is pattern k (entry 0 asks for one).
  for (const QZ_TextPair& p : e->backgroundModels) patterns += p.name + "\n";
  SetParamRow(6, "Pattern", "", "", "", "Select a pattern matching your field data");
  SetDropListCellByIndex(1, 6, patterns.c_str(), e->backgroundModel);
  JoinCells(1, 6, 3, 6);
  SetTextRow(7, "Sigma-#", "Sigma-1", "Sigma-2", "Sigma-3", "The principal stress axes");
  const auto& r = e->regional;
  // Column c holds principal axis c - 1 in this row and the next two; OnCellEdited relies on the
  // same mapping.
  SetParamRow(8, "Az, N+", Fixed("%.1f", r[0].azimuth / kDeg).c_str(),
              Fixed("%.1f", r[1].azimuth / kDeg).c_str(),
              Fixed("%.1f", r[2].azimuth / kDeg).c_str(),
              "deg, Azimuth and dip of the principal stress axes");
  SetParamRow(9, "Ad,H+", Fixed("%.1f", r[0].inclination / kDeg).c_str(),
              Fixed("%.1f", r[1].inclination / kDeg).c_str(),
              Fixed("%.1f", r[2].inclination / kDeg).c_str(),
              "S1, S2, S3 form a right-hand coordinate system");
  // Pa are shown as MPa: 5e7 reads "50.00".
  SetParamRow(10, "Stress", Fixed("%.2f", r[0].magnitude / 1e6).c_str(),
              Fixed("%.2f", r[1].magnitude / 1e6).c_str(),
              Fixed("%.2f", r[2].magnitude / 1e6).c_str(),
              "MPa, S1>=S2>=S3, magnitude of the principal stresses");
  SetButtonRow3(11, " ", "1,2(S)=>2(D),3..", "3,1(S)=>1(D),2", "Check..",
                "Make/check direction of principal stresses. ?=\"Lunavex_RegionalStress.pdf\"");
  QuickSetText(-1, 11, "?");
  BuildStressRows();
  // The lithology model.
  SetTitleRow(28, "Lithology model of the earth", 1, 1);
  SetTextRow(29, "Model", "", "", "", "Select a lithology model");
  // The position in this list equals earthKind, and OnCoulombCommand accepts exactly 0 to 2.
  SetDropListCellByIndex(1, 29,
                         "0:Elastic Half-Space\n1: !!!Under construction!! Layered Elastic "
                         "Half-Space\n2: Layered Viscoelastic Half-Space\n",
                         e->earthKind);
  JoinCells(1, 29, 3, 29);
  SetTextRow(31, "H(km)", "Vp, Vs(km/s)", "Ro(kg/m^3)", "eta1, eta2(Pa*s)", "Alpha");
  QuickSetText(5, 31, "c,m^2/s");
  QuickSetText(6, 31, "K, G, Mu, Pois");
  ShowEarthRows();
  RedrawAll();
}

void CLB_GridIn::ShowEarthRows() {
  // Other pages may be in front when this runs, so the current sheet is remembered, the Coulomb
  // sheet is selected for writing, and the old one is restored at the end.
  const int s = SheetOfPage(2);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e || !e->GetEarth()) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  QZ_Earth* earth = e->GetEarth();
  const bool layered = e->earthKind == 1 || e->earthKind == 2;
  // A half-space needs rows up to 32 only, hence 33. The count is set first because the loops
  // below stop at the number of rows.
  SetRowCount(layered ? 65 : 33, false);
  for (long r = 32; r < std::min<long>(42, GetNumberRows()); ++r)
    SetTextRow(r, " ", " ", " ", " ", " ");
  if (!layered) {
    SetTextRow(30, "", "", "", "",
               "Analytical Green functions of rectangular and point dislocations in an elastic "
               "half-space (closed form of 1992)");
    SetButtonCell(0, 30, "Do..");
    SetDropListCellByIndex(1, 30, "0: Refresh changes\n", 0);
    JoinCells(1, 30, 3, 30);
    earthRowMarker_ = 1;
    // A density that is not positive is replaced by 2700 for display, which keeps the divisions
    // below valid; the engine's own value is not touched.
    const double rho = earth->density > 0 ? earth->density : 2700;
    // Vp is sqrt((lambda + 2 mu) / rho) and Vs is sqrt(mu / rho), in km/s. With lambda and mu both
    // 3e10 Pa and rho 2700 the row reads "5.77, 3.33".
    const double vp = std::sqrt((earth->lambda + 2 * earth->mu) / rho) / 1000;
    const double vs = std::sqrt(earth->mu / rho) / 1000;
    SetParamRow(32, "-", StrFormat("%.2f, %.2f", vp, vs).c_str(), StrFormat("%.0f", rho).c_str(),
                "-", "-");
    QuickSetText(5, 32, StrFormat("%.2f", e->hydraulicDiffusivity));
    // Cleared because the moduli belong to the last run of row 30; RunEarthRow writes them again.
    QuickSetText(6, 32, " ");
  } else {
    SetTextRow(30, "", "", "", "", "Load pre-calculated or make new green functions");
    SetButtonCell(0, 30, "Do..");
    SetDropListCellByIndex(1, 30, "1: Load\n2: Make from INP file\n3: Make from Earth Sheet\n", 0);
    JoinCells(1, 30, 3, 30);
    earthRowMarker_ = 9;
    // At most ten layers are shown, filling rows 32 to 41, the same rows that were cleared above.
    // A negative layer count shows none.
    const int n = std::min(std::max(earth->layerCount, 0), 10);
    for (int i = 0; i < n && i < int(earth->layers.size()); ++i) {
      const QZ_EarthLayer& l = earth->layers[std::size_t(i)];
      const double rho =
          l.density[QZ_EarthLayer::kLayer] > 0 ? l.density[QZ_EarthLayer::kLayer] : 2700;
      // A negative modulus gives a speed of 0 instead of NaN.
      const double vp = std::sqrt(std::max(0.0, (l.lambda + 2 * l.mu) / rho)) / 1000;
      const double vs = std::sqrt(std::max(0.0, l.mu / rho)) / 1000;
      const long r = 32 + i;
      SetTextRow(r, StrFormat("%g", l.topDepth).c_str(), StrFormat("%.2f,%.2f", vp, vs).c_str(),
                 StrFormat("%.0f", rho).c_str(),
                 e->earthKind == 2 ? StrFormat("%.2e,%.2e", l.Eta_k, l.Eta_m).c_str() : "-",
                 e->earthKind == 2 ? StrFormat("%g", l.Alfa).c_str() : "-");
    }
  }
  for (long r = 29; r < std::min<long>(42, GetNumberRows()); ++r) RedrawRow(r);
  SetSheetNumber(keep);
}

// Carries out the "Do.." button of row 30. For the half-space it takes the typed values of row 32
// into the earth model; for the layered kinds it follows the choice in column 1.
void CLB_GridIn::RunEarthRow() {
  QZ_Coulomb* e = Engine();
  if (!e || !e->GetEarth()) return;
  const int keep = GetSheetNumber();
  // Cells are read from the selected sheet, so the Coulomb sheet is selected before any text is
  // taken. Page 2 has a tab in both layouts, so the number is never -1.
  SetSheetNumber(SheetOfPage(2));
  const int choice = ParseChoiceNumberStr(QuickGetText(1, 30));
  const bool layered = e->earthKind == 1 || e->earthKind == 2;
  if (!layered) {
    // The half-space from row 32: Vp, Vs (km/s), density, diffusivity.
    const QZ_CellNumbers v = QZ_ReadCellNumbers(QuickGetText(1, 32).c_str());
    const double rho = QZ_ReadCellNumbers(QuickGetText(2, 32).c_str()).a;
    const double c = QZ_ReadCellNumbers(QuickGetText(5, 32).c_str()).a;
    // Nothing is stored unless all three numbers pass, so a bad row leaves the old earth model
    // whole.
    if (v.a > v.b && v.b > 0 && rho > 0) {
      QZ_Earth* earth = e->GetEarth();
      earth->density = rho;
      // mu comes first because lambda uses it. With Vp 6, Vs 3.5 and rho 2700, mu is 3.3075e10 Pa
      // and lambda is 9.72e10 - 6.615e10 = 3.105e10 Pa.
      earth->mu = rho * std::pow(1000 * v.b, 2);
      earth->lambda = rho * std::pow(1000 * v.a, 2) - 2 * earth->mu;
      // Runs after density, mu and lambda are stored and before column 6 shows the bulk modulus
      // and Poisson's ratio.
      if (auto* h = dynamic_cast<QZ_Earth_EHS*>(earth)) h->UpdateConstants();
      // An empty, zero or negative diffusivity keeps the old one and does not stop the other
      // values.
      if (c > 0) e->hydraulicDiffusivity = c;
      QuickSetText(6, 32,
                   StrFormat("%.2fGPa, %.2fGPa, %.2f", earth->bulkModulus / 1e9, earth->mu / 1e9,
                             earth->poisson));
      RedrawRow(32);
      Modified();
    } else {
      platform::MessageBox::Show("Vp > Vs > 0 and a positive density are needed in row 32.",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
  } else if (choice == 1) {
    const std::string path =
        platform::FileDialog::AskOpen("Specify file for green functions", "(*.all)|*.all||");
    // An empty path ends the choice with nothing changed.
    if (!path.empty()) {
      if (e->GetEarth()->ReadModel(path)) {
        // The layer rows and the Green function block both show the model just read, so both are
        // filled again before the document is marked.
        ShowEarthRows();
        BuildGreenBlock();
        Modified();
      } else {
        platform::MessageBox::Show("No Green functions could be read from " + path,
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
      }
    }
  } else if (choice == 2) {
    StartGreenProgram();
  } else if (frame_) {
    // The earth-model sheet makes the programs' input files and runs them.
    frame_->OpenEqStatistics('[');
  }
  SetSheetNumber(keep);
}

void CLB_GridIn::ShowReceiverRows() {
  // Rows 1 to 4 are blanked and then filled for the current mode: strike, dip and rake for modes 0
  // and 1, the search distance above mode 2, and friction for every mode. Without receiverFlag
  // they stay blank.
  const int s = SheetOfPage(2);
  QZ_Coulomb* e = Engine();
  if (s < 0 || !e) return;
  const int keep = GetSheetNumber();
  SetSheetNumber(s);
  const int mode = e->receiverMode;
  if (mode >= 0 && mode < int(e->receiverModes.size()))
    QuickSetText(4, 0, e->receiverModes[std::size_t(mode)].unit);
  for (long r = 1; r <= 4; ++r) SetTextRow(r, " ", " ", " ", " ", " ");
  if (e->receiverFlag) {
    const QZ_FaultRecord& f = e->receiver;
    if (mode == 0 || mode == 1) {
      // Rounded, not cut, so that an angle stored as 29.9999 degrees shows 30. The engine keeps
      // the full value until the cell is edited.
      SetParamRow(1, "Strike,Dip", StrFormat("%d", int(std::lround(f.strike / kDeg))).c_str(),
                  StrFormat("%d", int(std::lround(f.dip / kDeg))).c_str(), "-",
                  "deg, (0, 360), strike clockwise from north; dip (0, 90) to the right");
      SetParamRow(2, "Rake", StrFormat("%d", int(std::lround(f.rake / kDeg))).c_str(), "-", "-",
                  "deg, (-180, 180), slip direction of the hanging wall from the strike");
    }
    if (mode > 2)
      SetParamRow(4, "Distance", Fixed("%g", e->searchDistance).c_str(), "-", "-",
                  "Maximum distance defining a nearby fault");
    SetParamRow(3, "Friction", Fixed("%g", f.friction).c_str(), "-", "-", "Friction coieficient");
  }
  for (long r = 1; r <= 4; ++r) RedrawRow(r);
  SetSheetNumber(keep);
}

// Takes degrees and stores radians, so a strike of 90 becomes about 1.5708. It also turns the
// receiver on and sets mode 1, one of the two modes whose rows show all three angles.
void CLB_GridIn::SetReceiverMechanism(float strike, float dip, float rake) {
  QZ_Coulomb* e = Engine();
  if (!e) return;
  e->receiverFlag = 1;
  e->receiverMode = 1;
  e->receiver.strike = strike * kDeg;
  e->receiver.dip = dip * kDeg;
  e->receiver.rake = rake * kDeg;
  ShowReceiverRows();
  Modified();
}

// ---------------------------------------------------------------- notifications

int CLB_GridIn::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  switch (LogicalPage()) {
    case 0: return OnMapCommand(id, col, row, msg, param);
    case 1: return OnGmapsCommand(id, col, row, msg, param);
    case 2: return OnCoulombCommand(id, col, row, msg, param);
    case 3: return OnFaultCommand(id, col, row, msg, param);
    case 4: return OnDemCommand(id, col, row, msg, param);
    // The Injection page, logical page 5, ends here and runs nothing more than the base class did.
    default: return 1;
  }
}

bool CLB_GridIn::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  // A cancelled edit never reaches the engine; the answer is true either way.
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

// A choice arrives as message 101 with the chosen text in param, a button click as message 3;
// other messages do nothing.
int CLB_GridIn::OnCoulombCommand(long, int col, long row, long msg, intptr_t param) {
  QZ_Coulomb* e = Engine();
  if (!e) return 1;
  platform::WaitCursor wait;
  if (msg == 101 && param) {
    const int k = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    if (row == 0) {
      if (k >= 0 && k < e->receiverModeCount) e->receiverMode = k;
      ShowReceiverRows();
      Modified();
    } else if (row == 29) {
      // Choosing the kind already in use does nothing, so the present earth model is not set up
      // again.
      if (k >= 0 && k <= 2 && k != e->earthKind) {
        e->SetEarthModel(k);
        ShowEarthRows();
        Modified();
      }
    } else if (row == 6) {
      e->backgroundModel = k;
      EnableStressRows(k);
      Modified();
    } else {
      OnStressCommand(col, row, msg, param);
    }
    return 1;
  }
  if (msg != 3) return 1;
  // The stress rows get each click first; a non-zero answer means that it was handled.
  if (OnStressCommand(col, row, msg, param)) return 1;
  if (row == 30 && col == 0) {
    RunEarthRow();
    return 1;
  }
  if (row == 11 && col == 1) {
    // The arguments are axis indices from 0, in the order of the button's label:
    // "1,2(S)=>2(D),3.." passes 0, 1, 2 and the next button, starting from axis 3, passes 2, 0, 1.
    e->CompleteStressAxes(0, 1, 2);
  } else if (row == 11 && col == 2) {
    e->CompleteStressAxes(2, 0, 1);
  } else if (row == 11 && col == 3) {
    CheckStress();
    return 1;
  } else {
    return 1;
  }
  // The completed axes.
  const auto& rg = e->regional;
  // Only the two axis buttons get this far, as the other branches return. Their result changes
  // angles alone, so rows 8 and 9 are rewritten and the magnitudes of row 10 are left.
  for (int c = 1; c <= 3; ++c) {
    QuickSetText(c, 8, Fixed("%.1f", rg[std::size_t(c - 1)].azimuth / kDeg));
    QuickSetText(c, 9, Fixed("%.1f", rg[std::size_t(c - 1)].inclination / kDeg));
  }
  RedrawRow(8);
  RedrawRow(9);
  Modified();
  return 1;
}

void CLB_GridIn::OnCellEdited(int col, long row, const char* text) {
  // A null text means that the cell's own content is the new value. It is kept in a local string
  // so the later uses have it too.
  const std::string own = text ? std::string() : QuickGetText(col, row);
  const QZ_CellNumbers v = QZ_ReadCellNumbers(text ? text : own.c_str());
  const double a = v.a;
  QZ_Coulomb* e = Engine();
  if (!e) return;
  switch (LogicalPage()) {
    case 2: {
      QZ_FaultRecord& f = e->receiver;
      if (v.count == 0) {
        // Every edited cell of this page is a number: refuse text.
        platform::MessageBox::Show(
            StrFormat("No number in \"%s\": the value is not changed.", text ? text : own.c_str()),
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        break;
      }
      // Stays true only if a branch stores the number, so an edit in an unlisted cell does not
      // mark the document. Typed units are converted back on the way: 45 degrees becomes about
      // 0.785 and 50 MPa becomes 5e7 Pa.
      bool used = true;
      if (col == 1 && row == 1 && e->receiverMode <= 3)
        f.strike = a * kDeg;
      else if (col == 2 && row == 1)
        f.dip = a * kDeg;
      else if (col == 1 && row == 2)
        f.rake = a * kDeg;
      else if (col == 1 && row == 3)
        f.friction = a;
      else if (col == 1 && row == 4)
        e->searchDistance = float(a);
      else if (col >= 1 && col <= 3 && row == 8)
        e->regional[std::size_t(col - 1)].azimuth = a * kDeg;
      else if (col >= 1 && col <= 3 && row == 9)
        e->regional[std::size_t(col - 1)].inclination = a * kDeg;
      else if (col >= 1 && col <= 3 && row == 10)
        e->regional[std::size_t(col - 1)].magnitude = a * 1e6;
      else if (col == 1 && row == 15)
        e->rockDensity = float(a);
      else if (col == 1 && row == 16)
        e->fluidRockRatio = float(a);
      else if (col == 1 && row == 17)
        e->shapeRatio = float(a);
      else if (col == 1 && row == 19)
        e->kh = float(a);
      else if (col == 2 && row == 19)
        e->ch = float(a);
      else if (col == 1 && row == 20)
        e->kH = float(a);
      else if (col == 2 && row == 20)
        e->cH = float(a);
      else if (col == 1 && row == 22) {
        // The depth of the Mohr circles is the engine's reference depth.
        e->referenceDepthKm = float(a);
        // The new depth has to be stored before this call, and the magnitudes are shown after it.
        e->LithostaticStress(2);
        ShowRegionalMagnitudes();
      } else if (col == 5 && row == 32)
        e->hydraulicDiffusivity = a;
      else
        used = false;
      if (used) Modified();
      break;
    }
    case 0: OnMapCellEdited(col, row, v); break;
    case 1: OnGmapsCellEdited(col, row, text ? std::string(text) : own); break;
    case 3: OnFaultCellEdited(col, row, v, text ? std::string(text) : own); break;
    case 4: OnDemCellEdited(col, row, v); break;
    default: break;
  }
}

void CLB_GridIn::OnSH_LClicked(int col, long row, bool pressed) {
  QZ_GridFit::OnSH_LClicked(col, row, pressed);
  if (!pressed || row < 21) return;
  QZ_Coulomb* e = Engine();
  if (!e) return;
  // The list of surface loads starts at row 21, so row 23 is load 2. A row past the last load, or
  // the load already selected, changes nothing.
  const long i = row - 21;
  if (i >= e->SurfaceLoadCount() || i == selectedLoad_) return;
  selectedLoad_ = int(i);
  ShowSurfaceLoad();
}

void CLB_GridIn::ShowHelp(int col, long row) {
  if (!frame_) return;
  // A click left of the first column is treated as one in column 0.
  col = std::max(col, 0);
  std::string key = GetKeyWord(QuickGetText(col, row), "?=", "");
  const int page = LogicalPage();
  // The clicked cell is searched for a "?=" key first, then the row's notes column: 4 on the
  // Coulomb and Fault pages, 3 elsewhere.
  if (key.empty()) key = GetKeyWord(QuickGetText(page == 2 || page == 3 ? 4 : 3, row), "?=", "");
  // A quoted document name is taken without its quotes.
  if (key.size() >= 2 && key.front() == '"') key = key.substr(1, key.find('"', 1) - 1);
  if (key.empty()) {
    // Without a key the help opens at an anchor made of page name and row: row 8 of the Coulomb
    // page gives "Coulomb_008".
    const char* name = HelpName(page);
    frame_->OpenReference(StrFormat("Lunavex_CFS/%s.htm#%s_%03d", name, name, int(row)), 1);
  } else {
    frame_->OpenReference(StrFormat("Lunavex_CFS/%s", key.c_str()), 0);
  }
}

// ---------------------------------------------------------------- host view

CLB_GridInView::CLB_GridInView(QWidget* parent) : QZ_GridHostView(new CLB_GridIn(), parent) {
  Sheet()->CreateGrid();
}

// The cast holds because the constructor passes a CLB_GridIn to the host view.
CLB_GridIn* CLB_GridInView::GetGrid() const { return static_cast<CLB_GridIn*>(Sheet()); }

void CLB_GridInView::OnInitialUpdate() {
  QZ_GridHostView::OnInitialUpdate();
  // Under a parent that is no QZ_Frame the sheet stays unattached: it has no tabs and Engine
  // returns null.
  if (auto* f = dynamic_cast<QZ_Frame*>(GetParentFrame())) GetGrid()->Attach(f);
}

void CLB_GridInView::OnUpdate(platform::View*, long hint, void*) {
  // Only this bit refills the Gmaps page; other hints are ignored.
  if (hint & 0x1000) GetGrid()->BuildGmapsPage();
}
