/*
 * Fills and serves a three-page grid for phase data: velocity model, relocation and mechanism
 * solution. Initialize builds the pages; later button clicks, choices and check boxes enter
 * through OnCellTypeNotify, which hands them to the command method of the current page, and typed
 * text enters through OnEditFinish. The event layer and its earth model hold the settings and are
 * looked up through the owner frame at each use, so the cells are a view of them. Long steps copy
 * what they need, run as a BackgroundJob and write results to the layer in a second function when
 * the job ends. The relocation steps build on each other: station and phase files, pairing, the
 * input of hypoDD, then the run, with counts kept in the layer between them.
 */
#include "mapapp/ui/DlgEqPhase.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/CGraphView.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Vector.h"
#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "platform/CLocale.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Grid.h"
#include "platform/ui/MainFrame.h"
#include <QPointer>
#include <memory>
#include "waveform/WaveXcorr.h"

namespace {

// Subtracted from a row number to get the case numbers in OnVelModelEdited: row 22 (Dmax) becomes
// case 2 and row 40 (inv Ratio) becomes case 20. Moving the VelEst block means changing this base
// together with the row numbers in VelEstRows.
constexpr int kEqPhaseVelEstBase = 20;
// Layers take rows 4 to 18, so 15 fit. Row 21 starts the VelEst block, and a larger value would
// let layer rows run into it. A model with more layers keeps them; they are just not shown or
// editable here.
constexpr int kEqPhaseMaxLayerRows = 15;

// The number before each colon is the value the code acts on: OnVelModelCommand switches on it for
// row 1, so an item may be reworded but not renumbered without changing that switch.
const char* const kEqPhaseModels =
    "0: Load\n1: Save\n2: ISPEI91\n3: Sichuan\n4: Zigong\n5: Dianxi\n";
// Shared by BuildRelocationPage and the two places that set row 37 after a cross-correlation step,
// so the row is rebuilt with the same items. Those places rely on number 3 being the combined
// kind.
const char* const kEqPhaseDataTypes = "0: synthetics\n1: cross corr\n2: catalog\n3: cross & cat\n";
// RunPreparation and the drop-list branch of OnRelocationCommand both work by these numbers. Item
// 0 leads to no action, and items 2 and 3 differ there by item - 2, which is passed on as 0 or 1.
const char* const kEqPhaseDoItems =
    "0: Nothing\n1: Reset event ID\n2: Reset depth\n3: Reset depth of air quakes\n4: Shift Tp & "
    "Ts\n";

// The 64-byte buffer has to hold whatever FormatShortNumber writes, as no length is passed to it.
// The text is returned as a string, so the buffer does not outlive the call.
std::string EqPhaseShort(double v) {
  char b[64];
  QZ_Math::FormatShortNumber(v, b);
  return b;
}

// The format must contain exactly one conversion for a double, such as "%.2f"; the value is passed
// through a variable argument list, where a wrong conversion is not corrected. The buffer size is
// passed along, so long results are bounded by 64 bytes.
std::string EqPhaseFormat(const char* fmt, double v) {
  char b[64];
  platform::SPrintC(b, sizeof b, fmt, v);
  return b;
}

std::string EqPhaseInt(int v) { return std::to_string(v); }

// Up to three numbers of a cell text (C locale); how many were read.
int EqPhaseNumbers(const char* text, double* v) {
  // The three values are cleared first because sscanf leaves the unread ones untouched. A caller
  // that ignores the count then sees 0 for a missing number.
  v[0] = v[1] = v[2] = 0;
  if (!text) return 0;
  platform::CNumericScope c;
  // Numbers must be parted by at least one blank or comma: "4, 50" gives 4, 50, 0 and returns 2.
  // Text that starts with a letter, like "x=0", returns 0. For an empty text sscanf returns EOF, a
  // negative number, which max turns into 0.
  return std::max(0, std::sscanf(text, "%lf%*[ ,]%lf%*[ ,]%lf", &v[0], &v[1], &v[2]));
}

// "yyyy/mm/dd" as a Julian day in zone 0; false when it is no date.
bool EqPhaseDay(const std::string& text, double& jd) {
  int y = 0, m = 0, d = 0;
  // Three numbers must be read, with the month in 1..12 and the day in 1..31. On a false return jd
  // is left as it was, so a caller must test the result before using it.
  if (std::sscanf(text.c_str(), "%d/%d/%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  jd = JulianDayOfDate(y, m, d, 0, 0, 0, 0);
  return true;
}

}  // namespace

QZ_GridEQphase::QZ_GridEQphase(QWidget* parent) : QZ_GridFit(parent) {}
QZ_GridEQphase::~QZ_GridEQphase() = default;

// Gives null without an owner and also when the owner's document is of another type, since the
// cast is checked at run time. Layer and Model build on this, so one null test at the end of the
// chain covers a missing frame, document or layer.
CTerrovaDoc* QZ_GridEQphase::Doc() const {
  return owner ? dynamic_cast<CTerrovaDoc*>(owner->GetDoc()) : nullptr;
}

// Asked anew on each use instead of being kept as a member. The end functions of background jobs
// depend on that: they call Layer() again after the run and stop if the document no longer offers
// one.
QZ_GmapSeisEvt* QZ_GridEQphase::Layer() const {
  CTerrovaDoc* d = Doc();
  return d ? d->SeismicEventLayer() : nullptr;
}

QZ_Earth_LayEHS* QZ_GridEQphase::Model() const {
  QZ_GmapSeisEvt* l = Layer();
  return l ? l->earthModel : nullptr;
}

void QZ_GridEQphase::Redraw() {
  if (owner) owner->RedrawPanes();
}

// The owner is set before the pages are built because the builders reach the layer through it;
// without it they would show default values. Tabs are added only when there are not yet three
// sheets, so a second call rebuilds the contents without doubling the tabs. Each builder leaves
// its own page current, hence the return to sheet 0 at the end.
void QZ_GridEQphase::Initialize(CGmapFrame* ownerFrame) {
  owner = ownerFrame;
  SetTabWidth(280);
  if (GetNumberSheets() != 3) {
    SetNumberSheets(3);
    AddTab("VelModel", 0);
    AddTab("Relocation", 1);
    AddTab("Foc.Mech.Sol.", 2);
  }
  BuildVelModelPage();
  BuildRelocationPage();
  BuildMechanismPage();
  SetSheetNumber(0);
  SelectTab(0);
}

// Selects the page and leaves it selected, so the Set... calls that follow in a builder land on
// it. Column 4 is the widest, since it carries the descriptions, and the heading cell of column 0
// becomes a button marked "?".
static void EqPhasePageSetup(QZ_GridEQphase& g, int page, int rows) {
  g.SetSheetNumber(page);
  g.SetupSheet(rows, 5);
  const int widths[5] = {120, 100, 100, 100, 640};
  for (int c = 0; c < 5; ++c) g.SetColWidth(c, widths[c]);
  g.QuickSetText(-1, 0, "?");
  g.QuickSetCellType(-1, 0, g.ButtonType());
}

// The row numbers used here are repeated in OnVelModelCommand, OnVelModelEdited and Create3DModel:
// button row 2, layer rows 4 to 18, buttons 42, 43 and 48, and grid rows 46 and 47. A row that
// moves here has to move there too.
void QZ_GridEQphase::BuildVelModelPage() {
  EqPhasePageSetup(*this, 0, 50);
  SetTitleRow(0, "Initial 1D model", 1, 0);
  SetChoiceRow(1, "Do..", kEqPhaseModels, "0: Load", "Load, Save, select build-in models");
  SetTextRow(2, " ");
  SetButtonCell(1, 2, "Draw TT..");
  SetButtonCell(2, 2, "Draw Prof..");
  SetButtonCell(3, 2, " ");
  SetTextRow(3, "H(top)", "Vp", "Vs", "Vp/Vs", " ");
  // The box must exist before ShowLayerRows is called, which reads this cell to decide whether Vs
  // or Vp/Vs can be typed. It starts unchecked, so at first the ratio is editable and Vs follows
  // from Vp.
  SetCheckCell(2, 3, "Vs", 0);
  ShowLayerRows();
  VelEstRows();
  SetTitleRow(45, "Initial 3D model, Center of the map view is (x=0, y=0)", 1, 0);
  SetParamRow(46, "X-grid", "x=0, 50, +=5 km", "", "X-coordinates");
  SetParamRow(47, "Y-grid", "y=0, 50, +=5 km", "", "Y-coordinates");
  SetButtonRow2(48, " ", "Create 3D model..", "", "Create a 3D velocty model");
}

void QZ_GridEQphase::VelEstRows() {
  QZ_GmapSeisEvt* l = Layer();
  // A copy of the layer's settings is taken for display, or the type's defaults when there is no
  // layer. Edits do not go through this copy: OnVelModelEdited and OnVelModelCommand write to the
  // layer's own settings.
  const QZ_VelEstSettings v = l ? *l->GetVelEstParams() : QZ_VelEstSettings();
  SetTitleRow(21, "VelEst: Derive 1-D velocity model", 1, 0);
  // Writes one row with the current value in column 1 and a hint in column 2. The hint is fixed
  // text and does not follow the value, so after an edit it still shows the suggested number.
  auto num = [&](long row, const char* name, double value, const char* hint, const char* desc) {
    SetParamRow(row, name, EqPhaseShort(value).c_str(), hint, desc);
  };
  num(22, "Dmax", v.dMax, "200", "Maximum epicenter distance for use of phase");
  num(23, "Zmin", v.zMin, "0.0", "Minimum focal depth to avoid air quakes");
  num(24, "V adj", v.vAdj, "0.2", "Maximal adjustement of layer velocity in each iteration");
  num(25, "Z adj", v.zAdj, "5.0", "Maximal adjustement of focal depth in each iteration");
  SetChoiceRowByIndex(26, "nMode", "0: Simultaneous mode\n1: Single event mode", v.nMode, nullptr,
                      "Switch controling mode");
  SetCheckRow(27, "LVY", "Enable Low Velocity Layers", "", "Enable/Disable lovelocity layers");
  SetCheckCell(1, 27, "Enable Low Velocity Layers", v.lowVelocity == 1);
  SetChoiceRowByIndex(28, "nSP", "1: P only\n2: P and S\n3:", v.nSP, nullptr,
                      "Chose phases for use");
  num(29, "Vp/Vs", v.vpvs, "1.73", "Vp/Vs ratio");
  SetParamRow(30, "nVmodel", EqPhaseInt(v.nVmodel).c_str(), "1", "Number Velocilty models");
  num(31, "Damp_T", v.dampT, "0.01", "damping of origin-time");
  num(32, "Damp_XY", v.dampXY, "0.01", "damping of horizontal hypocentral coordinates");
  num(33, "Damp_Z", v.dampZ, "0.01", "damping of hypocentral depth");
  num(34, "Damp_V", v.dampV, "1.00", "damping of velocity-model");
  num(35, "Damp_SC", v.dampSC, "0.01", "damping of station-corrections");
  num(36, "DEL min", v.delMin, "0.01", "Criterion to stop iteration in single-event-mode");
  SetCheckRow(37, "ST cor", "Inverte Sta Cor.", "",
              "Enable/Disable inversion of station correction");
  SetCheckCell(1, 37, "Inverte Sta Cor.", v.stCor == 1);
  SetParamRow(39, "max ITER", EqPhaseInt(v.maxIter).c_str(), "5", "Number of iteration");
  SetParamRow(40, "inv Ratio", EqPhaseInt(v.invRatio).c_str(), "1", "Steps of full inversion");
  SetButtonRow2(42, " ", "Create & view input files..", "",
                "Create and view all input files for VelEst.");
  SetButtonRow2(43, " ", "Start VelEst..", "",
                "Excute VelEst to derive velocity model and hypocenter location");
}

// Brings the layer rows in line with the model, and is called again after a model is loaded or a
// built-in one chosen. It switches to sheet 0 for its work and returns to the sheet that was
// current, so callers need not care which page shows.
void QZ_GridEQphase::ShowLayerRows() {
  const int page = GetSheetNumber();
  SetSheetNumber(0);
  QZ_Earth_LayEHS* m = Model();
  // The smaller of the two numbers is used because clearing a row in OnVelModelEdited lowers
  // layerCount but leaves the vector at its length. With layerCount 2 and five stored layers, two
  // rows are shown.
  const int count = m ? std::min<int>(m->layerCount, int(m->layers.size())) : 0;
  const int shown = std::min(count, kEqPhaseMaxLayerRows);
  for (int j = 0; j < shown; ++j) {
    const QZ_EarthLayer& L = m->layers[std::size_t(j)];
    const long row = j + 4;
    const double vp = L.vp[QZ_EarthLayer::kLayer], vs = L.vs[QZ_EarthLayer::kLayer];
    // The ratio is divided in float precision, the same way as after an edit of Vp, so both places
    // show the same figure. A layer with Vs 0 shows ratio 0 instead of dividing by zero; Vp 5.8
    // with Vs 3.36 gives about 1.726.
    SetTextRow(row, EqPhaseShort(L.topDepth).c_str(), EqPhaseShort(vp).c_str(),
               EqPhaseShort(vs).c_str(),
               EqPhaseShort(vs > 0 ? double(float(vp) / float(vs)) : 0.0).c_str(), " ");
    SetCellEditable(0, row, 1);
    // With the box on, Vs is typed and the ratio is locked; with it off it is the other way round.
    // Exactly one of the two is open, so the three values of a layer cannot be set independently
    // of each other.
    const bool vsBox = QuickGetText(2, 3) == "1";
    SetCellEditable(1, row, 1);
    SetCellEditable(2, row, vsBox ? 1 : 0);
    SetCellEditable(3, row, vsBox ? 0 : 1);
  }
  // Blanks what a longer earlier model left behind. With three layers, rows 4, 5 and 6 are filled
  // and 7 to 18 are emptied.
  for (int r = shown + 4; r <= 18; ++r) {
    SetTextRow(r, " ", " ", " ", " ", " ");
    SetCellEditable(0, r, 1);
  }
  RedrawAll();
  SetSheetNumber(page);
}

// Rebuilding the page puts back the shown defaults as well as the layer's settings, and RunJhd
// calls it again at its end. Text typed into rows with fixed defaults, such as the periods in rows
// 51 and 52 or the correlation rows 27 to 35, is replaced then.
void QZ_GridEQphase::BuildRelocationPage() {
  EqPhasePageSetup(*this, 1, 60);
  QZ_GmapSeisEvt* l = Layer();
  QZ_EqLocation* loc = l ? l->GetEqLocation() : nullptr;
  // The fallbacks after the colons serve only a map without an event layer or locator. With one,
  // the page shows the locator's own values.
  const int useS = loc ? loc->bUseS : 1, cond = loc ? loc->iCONDON : 2000;
  const int elev = loc ? loc->bElevCorr : 1, init = loc ? loc->bInitCorr : 0;
  const int gap = loc ? loc->nMaxGap : 10000, iter = loc ? loc->nIter : 10;
  const double sv = loc ? loc->fSV14mx : 150, lambda = loc ? loc->LAMBDA : 0.2;
  SetChoiceRow(1, "Run..", "0: Locaton\n", "0: Locaton", "Standard location");
  SetTitleRow(3, "Joint Hypocenter Determination and Station Correction", 1, 0);
  SetChoiceRowByIndex(4, "Phase", "0: P only\n1: P and S\n", useS, nullptr,
                      "Chose phase(s) for JHD");
  SetParamRow(5, "iCONDON", EqPhaseInt(cond).c_str(), "",
              "0:Free inversion, >0: MAX. COND. # FOR STA. CORR., <0:# OF NON-0 S.V. TO CANCEL");
  SetCheckRow(6, "Station", "Elev. Correction", "", "Consideration of station elevation");
  SetCheckCell(1, 6, "Elev. Correction", elev == 1);
  SetCheckRow(7, "init.", "Use initial estimates", "", "Use initial estimates of station corr.");
  SetCheckCell(1, 7, "Use initial estimates", init == 1);
  SetParamRow(8, "Max GAP", EqPhaseInt(gap).c_str(), "", "Maximum GAP");
  SetParamRow(9, "SV14, Elamd", EqPhaseFormat("%.0f", sv).c_str(),
              EqPhaseFormat("%.2f", lambda).c_str(), "Maximum SV1/SV4, Initial dampping factor");
  SetParamRow(10, "Iteration", ("n=" + EqPhaseInt(iter)).c_str(), "SDmin=0.1",
              "Iteration number and the minimum SD cut");
  SetChoiceRowByIndex(11, "Run JHD..", "0:Step by Step\n1:Auto run\n", 1, nullptr, "Start JHD");

  SetTitleRow(14, "HypoDD & TomoDD", 1, 0);
  SetParamRow(15, "dep_0", "3", "1.00", "initial depth(<0: use phase data) and its variance");
  SetChoiceRowByIndex(16, "Do..", kEqPhaseDoItems, 0, nullptr, "Some preparing processes");
  SetButtonRow2(17, "Step-1", "Create station & phase files..", "",
                "Create phase and station files in hypoDD format");
  // Rows 18-24 and 37-40 show the event layer's relocation settings, rows
  // 27-35 the correlation settings' first values; column 2 is the hint.
  QZ_D2 fresh;
  // Binds to the layer's settings when there are any, else to a fresh set that must live as long
  // as the reference, which is why it is a named local variable and not a temporary.
  const QZ_D2& d2 = l ? *l->GetD2() : fresh;
  // Always freshly made, because the layer keeps no correlation settings for this page. What the
  // user types in rows 27 to 35 lives in the cells until RunDtCrossCorrelationStep writes it to a
  // file.
  const QZ_Cc2DtParams cc;
  struct Row {
    long row;
    const char* name;
    std::string value;
    const char *hint, *desc;
  };
  // A table keeps row number, value and hint of a setting side by side. The row numbers are the
  // contract with StorePairingRows (18 to 24) and RunDtCrossCorrelationStep (27 to 35), which read
  // the cells back by number. Row 34 holds two values in one cell, "minimum, maximum", and is
  // split there by EqPhaseNumbers.
  const Row dd[] = {
      {18, "minWGHT", EqPhaseFormat("%.0f", d2.minWeight), "0", "Minimum pick weight allowed"},
      {19, "maxDIST", EqPhaseFormat("%.0f", d2.maxDist), "200",
       "km, max. distance between event pair and stations"},
      {20, "maxSEP", EqPhaseFormat("%.0f", d2.maxSep), "10", "km, max. hypocentral separation"},
      {21, "maxNGH", EqPhaseInt(d2.maxNeighbours), "10", "max. number of neighbors per event"},
      {22, "minLNK", EqPhaseInt(d2.minLinks), "8",
       "min. number of links required to define a neighbor"},
      {23, "minOBS", EqPhaseInt(d2.minObs), "8", "min. number of links per pair saved"},
      {24, "maxOBS", EqPhaseInt(d2.maxObs), "50", "max. number of links per pair saved"},
      {27, "t_shift", EqPhaseFormat("%.1f", cc.t_shift), "2", "maximum shift time [1]"},
      {28, "t_window", EqPhaseFormat("%.1f", cc.t_window), "2",
       "time window for cross correlation [2]"},
      {29, "ccmi", EqPhaseFormat("%.1f", cc.ccmi), "0.5",
       "thresholg of correlation coieficient to define a link [0.5]"},
      {30, "maxDistSR", EqPhaseFormat("%.1f", cc.maxDistSR), "100",
       "maximum distance between epicenter and station [100]"},
      {31, "maxDistSep", EqPhaseFormat("%.1f", cc.maxDistSep), "10",
       "maximum distance between a pair of epicenters [10]"},
      {32, "maxNumNeib", EqPhaseInt(cc.maxNumNeib), "10",
       "maximum number of neighbors per event [10]"},
      {33, "minNumLink", EqPhaseInt(cc.minNumLink), "4",
       "minimum number of links required to define a neighbor [4]"},
      {34, "mi,mx Obs", EqPhaseInt(cc.minNumObs) + ", " + EqPhaseInt(cc.maxNumObs), "4, 50",
       "minimum,maximum number of links per pair saved [4, 50]"},
      {35, "fTzEvt2Sac", EqPhaseFormat("%.1f", cc.fTzEvt2Sac), "0.0",
       "time diff (may be 8.0) between event(may be BJT) and sacs (may be UTC)"},
  };
  for (const Row& r : dd) {
    SetParamRow(r.row, r.name, r.value.c_str(), r.hint, r.desc);
    // Column 2 is only a hint in these rows, so it is locked; the steps take their values from
    // column 1.
    SetCellEditable(2, r.row, 0);
  }
  SetChoiceRowByIndex(25, "Step-2..", "0: Create ph2dt.inp\n1: Create dt.ct\n2: Lunavex_hypoDD\n",
                      0, nullptr, "Utilities relalted to dt.ct");
  SetChoiceRowByIndex(36, "Step-3..", "0: Create cc_2_dt.inp\n1: Create dt.cc\n2: Lunch Corrivo\n",
                      0, nullptr, "Utilities relalted to dt.cc");
  SetChoiceRowByIndex(37, "Data type", kEqPhaseDataTypes, d2.dataType, nullptr,
                      "Data type selection");
  SetChoiceRowByIndex(38, "Phase type", "1: P\n2: S\n3: P & S\n", d2.phaseType, nullptr,
                      "Phase selection");
  SetChoiceRowByIndex(39, "Start source", "1: Single source\n2: Network sources\n", d2.startType,
                      nullptr, "Start flag selection");
  SetChoiceRowByIndex(40, "Solver", "1: SVD*\n2: LSQR\n", d2.solver, nullptr, "Solver selection");
  SetButtonRow2(41, "Step-4a", "Create hypoDD.inp", "",
                "Create, open & edit input controll file for hypoDD");
  SetButtonRow2(42, "Step-4b", "Run Lunavex_HypoDD..", "", "Start hypoDD & drink your coffee");
  SetChoiceRowByIndex(43, "GO..", "0: Lunch Lunavex_hypoDD\n1: DOS CMD\n", 0, nullptr,
                      "or Open a DOS Comand winodw in which you run original HypoDD.exe");
  SetButtonRow2(47, "Step-5a", "Create tomoDD.inp", "",
                "Create, open & edit input controll file for tomoDD");
  SetButtonRow2(48, "Step-5b", "Run HypoDD..", "", "Start hypoDD & drink your coffee");
  SetTitleRow(50,
              "Aproxiamte hypocenters of badly determined events with well-relocated events "
              "according to distance in the travel time space",
              1, 0);
  SetParamRow(51, "Well", "2009/07/01", "2010/07/31", "period of well located events");
  SetParamRow(52, "Bad", "2009/01/01", "2010/06/30", "Period of badly located events");
  SetButtonRow2(53, " ", "Run ..", "", "finding the closest event from the well located ones");
}

// Row 12 chooses between the current event and all events, and starts with "All events" selected.
// The page ends by showing event 0, which also fills the texts of rows 3 and 4 that the plain rows
// above leave blank.
void QZ_GridEQphase::BuildMechanismPage() {
  EqPhasePageSetup(*this, 2, 50);
  SetTitleRow(0, "Mechanism Solution", 1, 0);
  SetParamRow(1, "M0=2.5", "0", nullptr, "Select event");
  // The first column is opened for typing because the label itself carries a value: NextEvent
  // reads the number after "=" in "M0=2.5" as its magnitude limit.
  SetCellEditable(0, 1, 1);
  SetButtonCell(2, 1, "Next..");
  SetParamRow(2, "Station", "maxD=50", "", "Maximum SR distance");
  SetTextRow(3, " ", " ", " ", "Current event");
  SetTextRow(4, " ", " ", " ", "Number of data");
  SetChoiceRowByIndex(5, "Data", "0: P\n1: Sv\n2: P & Sv\n3: cal. P\n4: cal. Sv\n5: cal. P & Sv\n",
                      0, nullptr, "Amplitude data used for mechanuism solution");
  SetParamRow(6, "Mw", " 0, 0, +=0", "0", "Range and step of grid search for Mw");
  SetParamRow(7, "ISO", "-1, 1, +=0", "0.0", "Range and step of grid search for ISO");
  SetParamRow(8, "CLVD", "-0.5, 0.5, +=0", "0.0", "Range and step of grid search for CLVD");
  SetParamRow(9, "Strike", "0, 360, +=5", "45", "Range and step of grid search for strike");
  SetParamRow(10, "Dip", "0,  90, +=5", "75", "Range and step of grid search for dip");
  SetParamRow(11, "Rake", "0, 360, +=5", "175", "Range and step of grid search for rake");
  SetChoiceRowByIndex(12, "Do..", "0: Current event\n1: All events\n", 1, nullptr,
                      "Mechanism solution or momen inversion");
  SetTextRow(13, "F1.Str", " ", " ", "Strike and its deviation");
  SetTextRow(14, "F1.Dip", " ", " ", "Dip and its deviation");
  SetTextRow(15, "F1.Rak", " ", " ", "Rakeand its deviation");
  ShowCurrentEvent(0);
}

// Selects the event in the layer and writes its data to page 2, whichever page is current, then
// returns to that page. The result is null when there is no layer or no such event; rows 3 and 4
// then keep their former text while the number cell still gets the index asked for.
const QZ_EqEvent* QZ_GridEQphase::ShowCurrentEvent(int index) {
  const int page = GetSheetNumber();
  SetSheetNumber(2);
  QZ_GmapSeisEvt* l = Layer();
  const QZ_EqEvent* e = l ? l->SelectEvent(index) : nullptr;
  // The layer's answer replaces the number asked for, because the picks below are taken by this
  // index and must belong to the event that was really selected.
  if (e && l) index = l->currentEvent;
  QuickSetText(1, 1, EqPhaseInt(index));
  if (e) {
    int nP = 0, nS = 0;
    const auto& picks = l->seis[std::size_t(index)].picks;
    for (const QZ_PhasePick& p : picks) {
      // Only the first letter of the phase name counts, so "Pg" and "Pn" are both P. A pick
      // starting with another letter is in numPha but in neither nP nor nS, so the two need not
      // add up to the total.
      nP += p.phase[0] == 'P';
      nS += p.phase[0] == 'S';
    }
    char date[32];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", int(e->year), int(e->month), int(e->day));
    QuickSetText(0, 3, date);
    QuickSetText(1, 3, EqPhaseFormat("M=%.2f", e->magnitude));
    QuickSetText(2, 3, EqPhaseFormat("H=%.2f", e->depth));
    QuickSetText(0, 4, "numPha=" + EqPhaseInt(int(picks.size())));
    QuickSetText(1, 4, "nP=" + EqPhaseInt(nP));
    QuickSetText(2, 4, "nS=" + EqPhaseInt(nS));
  }
  for (int c = 0; c < 3; ++c) {
    SetCellEditable(c, 3, 0);
    SetCellEditable(c, 4, 0);
  }
  RedrawRow(1);
  RedrawRow(3);
  RedrawRow(4);
  SetSheetNumber(page);
  return e;
}

// A cancelled edit stores nothing. The true return value is the same in both cases, so this method
// never refuses an edit.
bool QZ_GridEQphase::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (!cancelled) OnCellEdited(col, row, text.c_str());
  return true;
}

void QZ_GridEQphase::OnCellEdited(int col, long row, const char* text) {
  // Only page 0 writes typed values into the model or settings at once. On the other pages a value
  // stays in its cell until a step reads it, as StorePairingRows does with rows 18 to 24.
  if (GetSheetNumber() == 0) OnVelModelEdited(col, row, text);
}

int QZ_GridEQphase::CellValueKind(int col, long row) const {
  // The layer rows may be emptied, because clearing one is how the user shortens the model; see
  // the blank test in OnVelModelEdited. Other cells follow the rule of the base grid.
  if (GetSheetNumber() == 0 && row >= 4 && row < 4 + kEqPhaseMaxLayerRows)
    return platform::kGridValueAutoOrEmpty;
  return QZ_GridFit::CellValueKind(col, row);
}

// Handles two blocks of page 0. A row that belongs to a shown layer changes the model and
// recomputes the dependent cell; any other row is tried as a VelEst setting. Without an event
// layer the second part does nothing.
void QZ_GridEQphase::OnVelModelEdited(int col, long row, const char* text) {
  QZ_Earth_LayEHS* m = Model();
  QZ_GmapSeisEvt* l = Layer();
  // A null text means the cell's present content is taken, so the method can also be used to store
  // what already stands there.
  std::string given = text ? text : QuickGetText(col, row);
  double v[3];
  const int n = EqPhaseNumbers(given.c_str(), v);
  const double x = v[0];
  const int count = m ? std::min<int>(m->layerCount, int(m->layers.size())) : 0;
  const int i = int(row) - 4;
  if (m && i >= 0 && i < count && i < kEqPhaseMaxLayerRows) {
    // Both tests are needed: unreadable text also gives n == 0, but only a blank cell means that
    // the layer is to go. Example with four layers in rows 4 to 7: clearing row 5 gives i = 1,
    // marks rows 5 to 7 with "-" and leaves layerCount at 1. The stored layers stay in the vector.
    if (n == 0 && given.find_first_not_of(" \t") == std::string::npos) {
      // Cleared: the model ends above this layer.
      for (long r = row; r <= count + 3 && r <= 18; ++r) SetTextRow(r, "-", "-", "-", " ");
      m->layerCount = i;
      RedrawAll();
      return;
    }
    QZ_EarthLayer& L = m->layers[std::size_t(i)];
    // The layer is made uniform: each element of the array gets the same speed, not just the
    // kLayer element this page reads back. Setting only that one would leave the others at the old
    // model's values.
    auto setVp = [&](double vp) {
      for (double& a : L.vp) a = vp;
    };
    auto setVs = [&](double vs) {
      for (double& a : L.vs) a = vs;
    };
    const bool boxOn = QuickGetText(2, 3) == "1";
    double ratio[3];
    // The ratio comes from the cell and not from the model, as the model stores no ratio of its
    // own. Only ratio[0] is used.
    EqPhaseNumbers(QuickGetText(3, row).c_str(), ratio);
    switch (col) {
      case 0: L.topDepth = x; break;
      case 1:
        setVp(x);
        // With the Vs box on, Vs is held and the ratio is recomputed: Vp 6 with Vs 3.5 shows about
        // 1.714. With it off, the ratio is held and Vs follows: Vp 6 with ratio 1.73 gives Vs
        // about 3.468. A ratio of 0 or less leaves Vs alone and avoids the division.
        if (boxOn) {
          const double vs = L.vs[QZ_EarthLayer::kLayer];
          QuickSetText(3, row, EqPhaseShort(vs > 0 ? double(float(x) / float(vs)) : 0.0));
        } else if (ratio[0] > 0) {
          setVs(x / ratio[0]);
          QuickSetText(2, row, EqPhaseShort(x / ratio[0]));
        }
        break;
      case 2:
        setVs(x);
        // Here the ratio is held and Vp follows, so Vs 3.5 with ratio 1.73 sets Vp to 6.055. The
        // model and the cell are written together to keep them in step.
        setVp(ratio[0] * x);
        QuickSetText(1, row, EqPhaseShort(ratio[0] * x));
        break;
      case 3:
        // A new ratio changes Vs and leaves Vp: Vp 6 with ratio 1.75 gives Vs about 3.43. Zero or
        // a negative number is ignored in the model, which also prevents a division by zero.
        if (x > 0) {
          setVs(L.vp[QZ_EarthLayer::kLayer] / x);
          QuickSetText(2, row, EqPhaseShort(L.vp[QZ_EarthLayer::kLayer] / x));
        }
        break;
      default: break;
    }
    RedrawRow(row);
    return;
  }
  if (!l) return;
  QZ_VelEstSettings& p = *l->GetVelEstParams();
  // Rows 26, 27, 28 and 37 have no case because they are choices and check boxes, stored by
  // OnVelModelCommand. Counts are cut to whole numbers by int(x), so 5.9 iterations become 5.
  switch (int(row) - kEqPhaseVelEstBase) {
    case 2: p.dMax = float(x); break;
    case 3: p.zMin = float(x); break;
    case 4: p.vAdj = float(x); break;
    case 5: p.zAdj = float(x); break;
    case 9: p.vpvs = float(x); break;
    case 10: p.nVmodel = int(x); break;
    case 11: p.dampT = float(x); break;
    case 12: p.dampXY = float(x); break;
    case 13: p.dampZ = float(x); break;
    case 14: p.dampV = float(x); break;
    case 15: p.dampSC = float(x); break;
    case 16: p.delMin = float(x); break;
    case 19: p.maxIter = int(x); break;
    case 20: p.invRatio = int(x); break;
    default: break;
  }
}

// The base class sees the event first, so its own handling of the cell is done before a command
// reads the cell. Events of heading cells, which have a negative column or row, go no further than
// that.
int QZ_GridEQphase::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0 || row < 0) return 0;
  switch (GetSheetNumber()) {
    case 0: return OnVelModelCommand(col, row, msg, param);
    case 1: return OnRelocationCommand(col, row, msg, param);
    case 2: return OnMechanismCommand(col, row, msg, param);
    default: return 0;
  }
}

void QZ_GridEQphase::ShowHelp(int col, long row) {
  if (!owner) return;
  // The text before "=" names the help page, so a cell "M0=2.5" leads to the key "M0". Without a
  // key the general page is used, and in both cases the row number, padded to three digits, makes
  // the anchor. A column below 0 is read as column 0.
  const std::string key = GetKeyWord(QuickGetText(std::max(col, 0), row), "=", "");
  char ref[256];
  if (key.empty())
    std::snprintf(ref, sizeof ref, "Qam_Coulomb/EQ_Proc.htm#EQ_Proc_%03d", int(row));
  else
    std::snprintf(ref, sizeof ref, "Qam_Coulomb/%s.htm#EQ_Proc_%03d", key.c_str(), int(row));
  owner->OpenReference(ref, 0);
}

// The return value tells whether the event was taken: 0 for other messages or a missing layer.
// Check boxes and drop lists are stored at once, while button clicks run a step chosen by row and
// column.
int QZ_GridEQphase::OnVelModelCommand(int col, long row, long msg, intptr_t param) {
  QZ_GmapSeisEvt* l = Layer();
  QZ_Earth_LayEHS* m = Model();
  if (msg == platform::kGridCheckChanged) {
    const int on = param ? 1 : 0;
    // The Vs box only swaps which column can be typed; no speed changes here. Rows 4 to count + 3
    // get the same state that ShowLayerRows would give them.
    if (row == 3 && col == 2 && m) {
      const int count = std::min<int>(m->layerCount, kEqPhaseMaxLayerRows);
      for (long r = 4; r < count + 4; ++r) {
        SetCellEditable(2, r, on);
        SetCellEditable(3, r, on ? 0 : 1);
      }
      return 1;
    }
    if (!l) return 0;
    if (row == 27) l->GetVelEstParams()->lowVelocity = on;
    if (row == 37) l->GetVelEstParams()->stCor = on;
    return 1;
  }
  if (msg == platform::kGridDropListSelect) {
    if (!l || !param) return 1;
    // For this message param is a pointer to the chosen item's text, and the leading number is
    // what gets stored: "1: Single event mode" gives 1. The null test above has to come before
    // this cast is used.
    const int item = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    if (row == 26) l->GetVelEstParams()->nMode = item;
    if (row == 28) l->GetVelEstParams()->nSP = item;
    return 1;
  }
  if (msg != platform::kGridButtonClick) return 0;
  if (row == 1 && col == 0 && m) {
    // Loading and the built-in models leave the switch and reach ShowLayerRows, since the model
    // may have changed. Saving returns directly, because the rows already show what was written.
    switch (GetCellChoice(1, 1)) {
      case 0: {
        const std::string p =
            platform::FileDialog::AskOpen("Load from velocity model file", "(*.vel)|*.vel||");
        if (p.empty()) return 1;
        if (!m->ReadModelFile(p)) platform::MessageBox::Show("Cannot read the velocity model " + p);
        break;
      }
      case 1: {
        const std::string p = platform::FileDialog::AskSave("Save to velocity model file",
                                                            "(*.vel)|*.vel||", {}, "vel");
        if (!p.empty() && !m->WriteModelFile(p)) platform::MessageBox::Show("Cannot write " + p);
        return 1;
      }
      case 2: m->SetModelIasp91(); break;
      case 3: m->SetModelScMean(); break;
      case 4: m->SetModelCtSc(); break;
      case 5: m->SetModelDxMean(); break;
      default: return 1;
    }
    ShowLayerRows();
    return 1;
  }
  if (row == 2 && (col == 1 || col == 2)) {
    CTerrovaDoc* d = Doc();
    QZ_MultiVarObj* t = d ? d->GetTable() : nullptr;
    if (!t || !l || !m) return 1;
    // Column 1 fills the table with travel times from the layer, column 2 with the profile of the
    // model. The table is brought up only when the call reports success, so a failed one does not
    // switch the view.
    const int done = col == 1 ? l->TravelTimeTable(t) : m->PlotModel(*t);
    if (done && owner) owner->ShowTable();
    return 1;
  }
  if (row == 42 && col == 1) return CreateVelEstInputs();
  if (row == 43 && col == 1) return StartVelEst();
  if (row == 48 && col == 1) return Create3DModel();
  return 1;
}

int QZ_GridEQphase::CreateVelEstInputs() {
  CTerrovaDoc* d = Doc();
  QZ_GmapSeisEvt* l = Layer();
  if (!d || !l) return 0;
  // The folder is kept as a member because StartVelEst runs in it later; this step therefore comes
  // first.
  velEstFolder = platform::FileDialog::AskFolder("Select working folder for running VelEst");
  if (velEstFolder.empty()) return 0;  // a cancelled dialog writes nothing
  if (!l->WriteVelEstInputs(velEstFolder, d->GetProjection(), nullptr)) {
    platform::MessageBox::Show("VelEst: " + l->LastError());
    return 0;
  }
  // The four files, shown with the desktop's viewer.
  for (const char* f :
       {"VelEst_in_station.txt", "VelEst_in_phase.txt", "VelEst_in_velocity.txt", "VelEst.cmn"})
    platform::Shell::Open(velEstFolder + "/" + f);
  return 1;
}

// Starts the program and returns without waiting for it, so the message speaks of a start and not
// of a result. The new hypocentres are not read here.
int QZ_GridEQphase::StartVelEst() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  if (!l->StartVelEst(velEstFolder)) {
    platform::MessageBox::Show("VelEst: " + l->LastError());
    return 0;
  }
  platform::MessageBox::Show("VelEst started in " + velEstFolder + "; its output goes to out.txt");
  Redraw();
  return 1;
}

int QZ_GridEQphase::Create3DModel() {
  CTerrovaDoc* d = Doc();
  QZ_GmapSeisEvt* l = Layer();
  if (!d || !l || !owner) return 0;
  // The two grid texts stand on page 0, so that page is made current just for reading them and the
  // former one is put back before the longer work starts.
  const int page = GetSheetNumber();
  SetSheetNumber(0);
  const std::string xs = QuickGetText(1, 46), ys = QuickGetText(1, 47);
  SetSheetNumber(page);
  std::unique_ptr<QZ_GmapMesh> mesh = l->Create3DVelocityModel(d->GetProjection(), xs, ys);
  if (!mesh) {
    platform::MessageBox::Show("The 3D model needs the map's earth model and a map region.");
    return 0;
  }
  mesh->SetPath("_new_");
  // release() gives up the unique_ptr's hold and passes the bare pointer to the frame. From here
  // on this method must not delete the mesh; before this point an early return frees it.
  owner->AddResultObject(mesh.release(), 1);
  owner->RedrawPanes();
  return 1;
}

namespace {
// How a run of the chain ended, in the main window's status bar.
void EqPhaseStatus(const std::string& text) {
  platform::Application* app = platform::Application::Instance();
  // Does nothing without an application or a main window, so a job's end function can call it
  // without checking first.
  if (platform::MainFrame* main = app ? app->GetMainFrame() : nullptr)
    main->SetStatusTextLater(0, text);
}

// What a location run did, for its end box: how many events were located
// and kept, how far the located ones moved from their catalogue places and
// the rms of their residuals.
std::string EqPhaseLocationSummary(const std::vector<QZ_GmapSeisEvt::LocationTask>& tasks,
                                   int located, int kept) {
  double moved = 0, most = 0, rms = 0;
  int n = 0;
  for (const QZ_GmapSeisEvt::LocationTask& t : tasks) {
    // Tasks without a solution are left out of the averages, which is why n can be smaller than
    // the number of tasks. The distance is three-dimensional: a shift of 3, 4 and 0 counts as 5.
    if (!t.ok) continue;
    const double dx = t.x - t.start.x, dy = t.y - t.start.y, dz = t.depth - t.start.depth;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    moved += d;
    most = std::max(most, d);
    rms += double(t.rms) * t.rms;
    ++n;
  }
  std::string text = "Location ended: " + EqPhaseInt(located) + " of " +
                     EqPhaseInt(int(tasks.size())) + " event(s) located, " + EqPhaseInt(kept) +
                     " kept at their catalogue places (no convergence).";
  // Guards the divisions by n when no task succeeded. The rms is the root of the mean square and
  // not a plain mean: events with 0.3 and 0.4 s give sqrt(0.25 / 2), about 0.354 s.
  if (n > 0)
    text += platform::StrFormat(
        "\nThe located events moved %.2f km on average (at most %.2f km); the rms of their "
        "travel-time residuals is %.3f s.",
        moved / n, most, std::sqrt(rms / n));
  return text;
}

// The event ids of a relocation file: field `field` (0 first) of each line
// that has it as a whole number; empty when the file cannot be read.
std::vector<long> EqPhaseIds(const std::string& path, int field) {
  std::vector<long> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string token;
    // Tokens are read one by one up to the wanted field, so field 9 is the tenth. A shorter line
    // ends the loop early and adds nothing.
    for (int k = 0; k <= field && (s >> token); ++k)
      if (k == field) {
        char* end = nullptr;
        const long id = std::strtol(token.c_str(), &end, 10);
        // The whole token must be a number: "12" is taken, while "12.0" or a heading word is
        // passed over. The last test rejects a token where strtol read no digit at all.
        if (end && *end == '\0' && end != token.c_str()) out.push_back(id);
      }
  }
  return out;
}

// The list is cut after 30 ids to keep the message box readable. Exactly 30 are shown without the
// dots; from 31 on ", ..." follows.
std::string EqPhaseIdList(const std::vector<long>& ids) {
  std::string s;
  for (std::size_t i = 0; i < ids.size() && i < 30; ++i)
    s += (i ? ", " : "") + std::to_string(ids[i]);
  if (ids.size() > 30) s += ", ...";
  return s;
}

// Which events a relocation took and which it left out, and why: the
// pairing's event list (event.dat, every event of the phase file), its
// selection (event.sel, those with at least MINOBS picks) and the result.
std::string EqPhaseRelocatedEvents(const QZ_D2& d2, const std::string& reloc) {
  const std::vector<long> all = EqPhaseIds(HypoDDJoin(d2.workingFolder, "event.dat"), 9);
  const std::vector<long> chosen = EqPhaseIds(HypoDDJoin(d2.workingFolder, "event.sel"), 9);
  // A relative result path is taken from the working folder, as the other files are. An empty path
  // stays empty, cannot be opened and so yields no ids.
  const std::vector<long> done = EqPhaseIds(
      !reloc.empty() && reloc[0] != '/' ? HypoDDJoin(d2.workingFolder, reloc) : reloc, 0);
  // Without an event list there is nothing to compare with. The empty text tells RunHypoDD to
  // leave this part out of its message.
  if (all.empty()) return {};
  std::string text =
      EqPhaseInt(int(done.size())) + " of " + EqPhaseInt(int(all.size())) + " event(s) relocated";
  const std::set<long> inAll(all.begin(), all.end()), inChosen(chosen.begin(), chosen.end()),
      inDone(done.begin(), done.end());
  // Renumbered events (the pairing's option) cannot be named across files.
  for (long id : chosen)
    if (!inAll.count(id)) return text + ".";
  std::vector<long> fewPicks, notRelocated;
  // Sorts each event by the first stage that lost it: missing from the selection means too few
  // picks; selected but missing from the result means not relocated. The else matters, as an event
  // left out by the pairing is missing from the result too and would otherwise be listed twice.
  for (long id : all)
    if (!inChosen.count(id))
      fewPicks.push_back(id);
    else if (!inDone.count(id))
      notRelocated.push_back(id);
  if (!fewPicks.empty())
    text += "; left out by the pairing, with fewer than " + EqPhaseInt(d2.minObs) +
            " picks: " + EqPhaseIdList(fewPicks);
  if (!notRelocated.empty()) {
    // The log gives each cluster's events at its start and its end: the
    // events in no cluster were linked too weakly to the others; those a
    // cluster lost went in its iterations (air quakes, events left without
    // data).
    long started = 0, ended = 0;
    // Stays false when the log is missing or has no start line. The reasons are then left out,
    // because a start total of 0 would make each selected event look weakly linked.
    bool counted = false;
    std::ifstream log(HypoDDJoin(d2.workingFolder, "HypoDD_Lunavex.log"));
    for (std::string line; std::getline(log, line);) {
      int c = 0, n = 0;
      if (std::sscanf(line.c_str(), "Start of relocation cluster: %d, %d events", &c, &n) == 2)
        started += n, counted = true;
      if (std::sscanf(line.c_str(), "End of relocation cluster: %d, %d events", &c, &n) == 2)
        ended += n;
    }
    text += "; not relocated: " + EqPhaseIdList(notRelocated);
    if (counted) {
      // Example: 120 events selected, clusters starting with 80 and 30 and ending with 78 and 30.
      // That gives 120 - 110 = 10 weakly linked and 110 - 108 = 2 dropped. The max keeps a log
      // that does not match the selection from giving negative counts.
      const long weak = std::max(0L, long(chosen.size()) - started);
      const long dropped = std::max(0L, started - ended);
      std::string why;
      if (weak > 0)
        why += std::to_string(weak) + " too weakly linked to the others to join a cluster";
      if (dropped > 0)
        why += (why.empty() ? "" : ", ") + std::to_string(dropped) +
               " dropped by the iterations, as air quakes or for lack of data";
      if (!why.empty()) text += " (" + why + "; HypoDD_Lunavex.log tells which)";
    }
  }
  return text + ".";
}

}  // namespace

// Handles the choice in row 16 and the step buttons of page 1. The column tests in the switch pick
// the cell that carries the button: column 0 for rows with a choice, column 1 for plain button
// rows. A click elsewhere in such a row counts as handled and does nothing.
int QZ_GridEQphase::OnRelocationCommand(int col, long row, long msg, intptr_t param) {
  if (col < 0) return 0;
  if (msg == platform::kGridDropListSelect && row == 16 && param) {
    const int item = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    // The meaning of row 15 depends on the chosen preparation, so its label and defaults change
    // with it: depth and variance for the depth items, two time shifts for item 4. RunPreparation
    // reads the same two cells for either use, and values typed before the choice are replaced.
    if (item == 3)
      SetParamRow(15, "dep_0", "3", "1", "initial depth(<0: use phase data) and its variance");
    else if (item == 4)
      SetParamRow(15, "Tp, Ts", "1.0", "1.00", "Shift Tp & Ts by + given values");
    else
      SetParamRow(15, "dep_0", "-10", "0", "initial depth(<0: use phase data) and its variance");
    RedrawRow(15);
    return 1;
  }
  if (msg != platform::kGridButtonClick) return 1;
  // The steps wait while a relocation or pairing runs.
  if (platform::BackgroundJob::Refuse()) return 0;
  switch (row) {
    case 1: return col == 0 ? RunLocation() : 1;
    case 11: return col == 0 ? RunJhd() : 1;
    case 16: return col == 0 ? RunPreparation() : 1;
    case 17: return col == 1 ? CreateStationAndPhaseFiles() : 1;
    case 25: return col == 0 ? RunDtCatalogStep() : 1;
    case 36: return col == 0 ? RunDtCrossCorrelationStep() : 1;
    case 41: return col == 1 ? CreateHypoDDInput() : 1;
    case 42: return col == 1 ? RunHypoDD() : 1;
    case 43: return col == 0 ? RunOutsideRelocation() : 1;
    case 53: return col == 1 ? ApproximateBadEvents() : 1;
    default: return 1;  // Step-5a and Step-5b do nothing
  }
}

// Prepares one task per event to locate, solves them in the background and applies them together
// at the end. The tasks are shared by both functions, so they live until the later one is gone.
// Nothing in the layer moves when the run is stopped or fails.
int QZ_GridEQphase::RunLocation() {
  CTerrovaDoc* d = Doc();
  QZ_GmapSeisEvt* l = Layer();
  if (!d || !l) return 0;
  auto tasks = std::make_shared<std::vector<QZ_GmapSeisEvt::LocationTask>>();
  if (!l->PrepareLocation(d->GetProjection(), nullptr, *tasks)) {
    platform::MessageBox::Show("Location: " + l->LastError());
    return 0;
  }
  // The events are located off the window's thread through a copy of the
  // model's layers; they move when all are done.
  auto model = std::make_shared<QZ_Earth_LayEHS>(320000, 320000);
  model->layers = l->earthModel->layers;
  model->layerCount = l->earthModel->layerCount;
  // Becomes null when the grid is destroyed during the run. The end function tests it before
  // asking for the layer or the document, so a result that arrives after the window has gone is
  // dropped.
  QPointer<QZ_GridEQphase> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Location",
      [tasks, model](platform::JobControl& job) {
        QZ_GmapSeisEvt::LocateTasks(model.get(), *tasks, &job);
      },
      [self, tasks](const platform::JobOutcome& o) {
        QZ_GmapSeisEvt* layer = self ? self->Layer() : nullptr;
        CTerrovaDoc* doc = self ? self->Doc() : nullptr;
        if (!layer || !doc) return;
        if (o.stopped) {
          EqPhaseStatus("Location stopped by the user: no event was moved");
          return;
        }
        if (!o.error.empty()) {
          EqPhaseStatus("Location failed");
          platform::MessageBox::Show("Location: " + o.error);
          return;
        }
        // The projection is asked for again here and not carried through the job. The document is
        // marked as changed only when at least one event was really located.
        const int n = layer->ApplyLocation(doc->GetProjection(), *tasks);
        if (n > 0) doc->SetModifiedFlag(true);
        self->Redraw();
        const std::string summary = EqPhaseLocationSummary(*tasks, n, layer->locationRejected);
        // The status bar has one line, so only the part before the first line break goes there;
        // the message box gets the whole text. Without a line break find returns npos and substr
        // gives everything.
        EqPhaseStatus(summary.substr(0, summary.find('\n')));
        platform::MessageBox::Show(summary, platform::MB_OK | platform::MB_ICONINFORMATION);
      },
      this);
  return on ? 1 : 0;
}

int QZ_GridEQphase::RunJhd() {
  CTerrovaDoc* d = Doc();
  QZ_GmapSeisEvt* l = Layer();
  if (!d || !l) return 0;
  // Item 0, "Step by Step", makes this run write the inputs and stop there; item 1 goes on to the
  // inversion and reads its results back. The value is taken once and passed into both functions,
  // so a later change of the cell does not affect this run.
  const int passes = GetCellChoice(1, 11);
  const std::string folder = platform::FileDialog::AskFolder("Select working folder");
  if (folder.empty()) return 0;  // a cancelled dialog writes nothing
  // Must come before the copies below, which follow the earthModel pointer to take its layers.
  if (!l->earthModel) {
    platform::MessageBox::Show("JHD: no earth model is linked");
    return 0;
  }
  // The layer's locator takes the run's settings, as the inputs say.
  QZ_EqLocation& own = *l->GetEqLocation();
  own.SetEarthModel(l->earthModel);
  QZ_GmapSeisEvt::ConfigureJhd(own);
  // The four inputs are written and the run goes off the window's thread,
  // both on copies of the shown events, the stations, the projection and
  // the model's layers; the written counts, hypocentres and station terms
  // come back when it ends.
  struct Jhd {
    std::unique_ptr<QZ_GmapSeisNet> net;
    std::unique_ptr<QZ_GmapSeisEvt> events;
    std::unique_ptr<QZ_GeoProj> proj;
    std::shared_ptr<QZ_Earth_LayEHS> model;
    bool written = false;
    std::string inputs, why;
  };
  // The run owns its copies for as long as either function needs them. The copied events get a
  // pointer to the copied model just below, so an edit of the layer rows during the run does not
  // reach the calculation.
  auto run = std::make_shared<Jhd>();
  run->events = l->WriterWorkerCopy(d->GetProjection(), &run->net);
  if (const QZ_GeoProj* p = d->GetProjection()) run->proj.reset(p->Clone());
  run->model = std::make_shared<QZ_Earth_LayEHS>(320000, 320000);
  run->model->layers = l->earthModel->layers;
  run->model->layerCount = l->earthModel->layerCount;
  run->events->earthModel = run->model.get();
  QPointer<QZ_GridEQphase> self(this);
  const bool on = platform::BackgroundJob::Start(
      "JHD",
      [run, folder, passes](platform::JobControl& job) {
        job.SetText("JHD: writing the inputs");
        if (!run->events->WriteJhdInputs(folder, run->proj.get(), 0)) {
          // Two error texts are kept apart: this one for inputs that could not be written, and why
          // for a failed inversion. The end function tests them in that order and words its
          // message accordingly.
          run->inputs = run->events->LastError();
          return;
        }
        run->written = true;
        if (passes < 1) return;
        job.ThrowIfStopped();
        // A separate locator is set up in the worker in the same way as the layer's own, so the
        // layer's one is not used from the other thread.
        QZ_EqLocation loc;
        loc.SetEarthModel(run->model.get());
        QZ_GmapSeisEvt::ConfigureJhd(loc);
        if (!loc.RunJhd(folder, &job)) run->why = loc.JhdError();
      },
      [self, run, folder, passes](const platform::JobOutcome& o) {
        QZ_GmapSeisEvt* layer = self ? self->Layer() : nullptr;
        if (!layer) return;
        // Done before the stop test: the files may already be complete when the user stops, and
        // the counts then have to match what is on disk.
        if (run->written) layer->TakeWrittenCounts(*run->events);
        if (o.stopped) {
          EqPhaseStatus("JHD stopped by the user: no event was relocated");
          return;
        }
        if (!run->inputs.empty()) {
          platform::MessageBox::Show("JHD: " + run->inputs);
          return;
        }
        if (!o.error.empty() || !run->why.empty()) {
          EqPhaseStatus("JHD ended with errors");
          platform::MessageBox::Show("JHD failed: " + (o.error.empty() ? run->why : o.error));
          return;
        }
        // When only inputs were wanted there are no results to read, so the method refreshes the
        // display and ends before ReadJhdResults.
        if (passes < 1) {
          self->Redraw();
          self->BuildRelocationPage();
          return;
        }
        if (!layer->ReadJhdResults(folder)) {
          EqPhaseStatus("JHD ended with errors");
          platform::MessageBox::Show("JHD: " + layer->LastError());
          return;
        }
        self->Redraw();
        self->BuildRelocationPage();
        EqPhaseStatus("JHD normally ended: the hypocentres of reloc.18 were read back");
      },
      this);
  return on ? 1 : 0;
}

int QZ_GridEQphase::RunPreparation() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  const int item = GetCellChoice(1, 16);
  // Reads the two cells of row 15, whose meaning OnRelocationCommand set when the item was chosen:
  // depth and variance, or the shifts of Tp and Ts.
  const double a = GetCellValue(1, 15, nullptr, false), b = GetCellValue(2, 15, nullptr, false);
  char text[128];
  if (item == 1) {
    if (platform::MessageBox::Show("Are you sure to renumber event ID?", platform::MB_OKCANCEL) !=
        platform::IDOK)
      return 0;
    l->RenumberEventIds();
    return 1;
  }
  if (item == 2 || item == 3) {
    platform::SPrintC(text, sizeof text,
                      item == 2 ? "Set depth of all quakes to %.2f(%.2f) ?"
                                : "Set depth of air quakes to %.2f(%.2f) ?",
                      a, b);
    if (platform::MessageBox::Show(text, platform::MB_OKCANCEL) != platform::IDOK) return 0;
    // The last argument is 0 for item 2, where the question speaks of all quakes, and 1 for item
    // 3, where it speaks of air quakes.
    l->ResetEventDepths(float(a), float(b), item - 2);
    Redraw();
    return 1;
  }
  if (item == 4) {
    platform::SPrintC(text, sizeof text, "Shift: Tp +=%.4f, Ts += %.4f ?", a, b);
    if (platform::MessageBox::Show(text, platform::MB_OKCANCEL) != platform::IDOK) return 0;
    l->ShiftPickTimes(float(a), float(b));
    return 1;
  }
  return 0;
}

// Step 1 of the chain. Either file may be left out by cancelling its dialog; only when both are
// cancelled does nothing start. The counts it brings back to the layer are used later by
// RunDtCatalogStep and CreateHypoDDInput.
int QZ_GridEQphase::CreateStationAndPhaseFiles() {
  CTerrovaDoc* d = Doc();
  QZ_GmapSeisEvt* l = Layer();
  if (!d || !l) {
    platform::MessageBox::Show("The map holds no phase data.");
    return 0;
  }
  const std::string title = l->surfaceElevation > 0.1f
                                ? "hypoDD-formatted station data file [station_elvcorrected.dat]"
                                : "hypoDD-formatted station data file [station.dat]";
  const std::string sta =
      platform::FileDialog::AskSave(title, "Station file (*.dat)|*.dat||", {}, "dat");
  const std::string pha = platform::FileDialog::AskSave(
      "hypoDD-formatted phase data file [phase.pha]", "Phase file (*.pha)|*.pha||", {}, "pha");
  if (sta.empty() && pha.empty()) return 0;  // cancelled dialogs write nothing
  // Both files are written off the window's thread from copies of the shown
  // events, the stations, the projection and the polygon; the written
  // counts come back when it ends, and a failed file is said then.
  struct Files {
    std::unique_ptr<QZ_GmapSeisNet> net;
    std::unique_ptr<QZ_GmapSeisEvt> events;
    std::unique_ptr<QZ_GeoProj> proj;
    std::vector<QZ_Vector2D> polygon;
    bool hasPolygon = false;
    // Three states are told apart: -1 means the file was not tried, 0 that nothing was written,
    // and more than 0 that it was written. The end function relies on -1 to tell a skipped or
    // stopped file from a failed one.
    int stations = -1, phases = -1;
    std::string stationWhy, phaseWhy;
  };
  auto files = std::make_shared<Files>();
  files->events = l->WriterWorkerCopy(d->GetProjection(), &files->net);
  if (const QZ_GeoProj* p = d->GetProjection()) files->proj.reset(p->Clone());
  if (const std::vector<QZ_Vector2D>* polygon = d->GetPolygon()) {
    // The polygon is copied so that the worker does not read the document's own list. The flag
    // keeps "no polygon" apart from an empty one, since the writers take a null pointer for the
    // first.
    files->polygon = *polygon;
    files->hasPolygon = true;
  }
  QPointer<QZ_GridEQphase> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Station & phase files",
      [files, sta, pha](platform::JobControl& job) {
        const std::vector<QZ_Vector2D>* polygon = files->hasPolygon ? &files->polygon : nullptr;
        if (!sta.empty()) {
          job.SetText("Writing " + sta);
          files->stations = files->events->WriteHypoDDStationFile(sta, files->proj.get(), polygon);
          files->stationWhy = files->events->LastError();
        }
        // The stop is noticed between the two files. A station file written before it stays on
        // disk, and phases keeps its -1.
        job.ThrowIfStopped();
        if (!pha.empty()) {
          job.SetText("Writing " + pha);
          files->phases = files->events->WriteHypoDDPhaseFile(pha, files->proj.get(), polygon);
          files->phaseWhy = files->events->LastError();
        }
      },
      [self, files, sta, pha](const platform::JobOutcome& o) {
        QZ_GmapSeisEvt* layer = self ? self->Layer() : nullptr;
        if (!layer) return;
        layer->TakeWrittenCounts(*files->events);
        if (!o.error.empty()) {
          EqPhaseStatus("Station & phase files failed");
          platform::MessageBox::Show("Station & phase files: " + o.error);
          return;
        }
        if (files->stations == 0)
          platform::MessageBox::Show(files->stationWhy.empty() ? "No station written to " + sta
                                                               : files->stationWhy);
        if (files->phases == 0)
          platform::MessageBox::Show(files->phaseWhy.empty() ? "Cannot write " + pha
                                                             : files->phaseWhy);
        // Only a stop that cost the wanted phase file ends the report here. If just the station
        // file was asked for, the normal report below tells whether it was written.
        if (o.stopped && !pha.empty() && files->phases < 0) {
          EqPhaseStatus(files->stations > 0 ? "Stopped by the user: the phase file was not written"
                                            : "Stopped by the user: no file was written");
          return;
        }
        // What was written is said (the files are the next steps' input).
        std::string written;
        if (files->stations > 0)
          written =
              "Step-1: " + EqPhaseInt(layer->stationsWritten) + " station(s) written to " + sta;
        if (files->phases > 0)
          written += (written.empty() ? "Step-1: " : ";\n") + EqPhaseInt(layer->eventsWritten) +
                     " event(s) with " + EqPhaseInt(layer->picksWritten) + " pick(s) written to " +
                     pha;
        if (written.empty()) {
          EqPhaseStatus("No station or phase file written");
          return;
        }
        EqPhaseStatus(written.substr(0, written.find('\n')));
        platform::MessageBox::Show(written + ".", platform::MB_OK | platform::MB_ICONINFORMATION);
      },
      this);
  return on ? 1 : 0;
}

// ---- the double-difference chain of page "Relocation"

namespace {
// Makes a page current for the life of the scope (the steps read page 1
// whichever page shows).
struct EqPhasePageScope {
  QZ_GridEQphase& g;
  int page;
  EqPhasePageScope(QZ_GridEQphase& grid, int p) : g(grid), page(grid.GetSheetNumber()) {
    g.SetSheetNumber(p);
  }
  // The destructor puts the former page back on each way out of the scope, early returns included.
  // Without it a step would leave later cell calls pointing at page 1 instead of the user's page.
  ~EqPhasePageScope() { g.SetSheetNumber(page); }
};

// A text file of the chain shown with the desktop's viewer.
void EqPhaseShowFile(const std::string& path) {
  std::string why;
  if (!platform::Shell::Open(path, &why))
    platform::MessageBox::Show("Cannot show " + path + ": " + why);
}
}  // namespace

// Copies rows 18 to 24 into the layer's settings. It has to run before WritePh2dtInput, because
// typed values of this page are not stored at the time of the edit. Counts are cut to whole
// numbers.
void QZ_GridEQphase::StorePairingRows() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return;
  QZ_D2* d2 = l->GetD2();
  EqPhasePageScope scope(*this, 1);
  d2->minWeight = GetCellValue(1, 18, nullptr, false);
  d2->maxDist = GetCellValue(1, 19, nullptr, false);
  d2->maxSep = GetCellValue(1, 20, nullptr, false);
  d2->maxNeighbours = int(GetCellValue(1, 21, nullptr, false));
  d2->minLinks = int(GetCellValue(1, 22, nullptr, false));
  d2->minObs = int(GetCellValue(1, 23, nullptr, false));
  d2->maxObs = int(GetCellValue(1, 24, nullptr, false));
}

// The counterpart for the four choices in rows 37 to 40. The stored values are the items' own
// numbers, the same ones BuildRelocationPage passes in to show them.
void QZ_GridEQphase::StoreRelocationChoices() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return;
  QZ_D2* d2 = l->GetD2();
  EqPhasePageScope scope(*this, 1);
  d2->dataType = GetCellChoice(1, 37);
  d2->phaseType = GetCellChoice(1, 38);
  d2->startType = GetCellChoice(1, 39);
  d2->solver = GetCellChoice(1, 40);
}

int QZ_GridEQphase::RunDtCatalogStep() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  int item = 0;
  {
    // The scope is closed again right after reading, so the dialogs and programs started below run
    // with the user's page current.
    EqPhasePageScope scope(*this, 1);
    item = GetCellChoice(1, 25);
  }
  // Handled before the folder test, since StartRelocationProgram makes that test itself.
  if (item == 2)
    return StartRelocationProgram("Lunavex_HypoDD", "Specify Lunavex_HypoDD file!",
                                  "(Lunavex_HypoDD)|Lunavex_HypoDD||");
  if (!l->HasRelocationFolder()) {
    platform::MessageBox::Show(l->LastError());
    return 0;
  }
  QZ_D2* d2 = l->GetD2();
  const std::string control = HypoDDJoin(d2->workingFolder, d2->ph2dtInput);
  if (item == 0) {
    StorePairingRows();
    // The sizes come from the counts of the last station and phase files, each with 4 added: 200
    // events written give 204. Step 1 should therefore have run before, or the sizes rest on
    // whatever counts the layer holds.
    if (!d2->WritePh2dtInput(l->eventsWritten + 4, l->stationsWritten + 4,
                             l->largestPickCount + 4)) {
      platform::MessageBox::Show(d2->error);
      return 0;
    }
    EqPhaseShowFile(control);
    return 1;
  }
  if (item != 1) return 1;
  // Pairing without a control file takes the settings shown.
  std::error_code ec;
  // An existing control file is kept, so changes made by hand in it survive. It also means that
  // newly typed rows are not stored by this item; item 0 is the one that writes them to the file
  // again.
  if (!std::filesystem::exists(control, ec)) {
    StorePairingRows();
    if (!d2->WritePh2dtInput(l->eventsWritten + 4, l->stationsWritten + 4,
                             l->largestPickCount + 4)) {
      platform::MessageBox::Show(d2->error);
      return 0;
    }
  }
  // The pairing goes off the window's thread on a copy of the settings.
  auto settings = std::make_shared<QZ_D2>(*d2);
  auto pairs = std::make_shared<int>(0);
  QPointer<QZ_GridEQphase> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Pairing (dt.ct)",
      [settings, pairs](platform::JobControl& job) { *pairs = settings->RunPh2dtInFolder(&job); },
      [self, settings, pairs](const platform::JobOutcome& o) {
        QZ_GmapSeisEvt* layer = self ? self->Layer() : nullptr;
        if (!layer) return;
        const int n = *pairs;
        layer->relocationLinkCount = n;
        if (o.stopped) {
          // A stopped or failed pairing gives no usable number, so an estimate of four
          // differential times per pick takes its place: 1500 picks give 6000. CreateHypoDDInput
          // passes this value on, so it should not stay at 0 or below.
          layer->relocationLinkCount = 4 * layer->picksWritten;
          EqPhaseStatus("Pairing stopped by the user: dt.ct was not written");
          return;
        }
        if (n < 1 || !o.error.empty()) {
          layer->relocationLinkCount = 4 * layer->picksWritten;
          EqPhaseStatus("Pairing ended with errors");
          platform::MessageBox::Show(o.error.empty() ? "Ended with errors, Check ph2dt.log!"
                                                     : "Pairing failed: " + o.error);
          // The log is opened from the copied settings, which name the folder and file this run
          // used even if the layer's settings have changed since.
          EqPhaseShowFile(HypoDDJoin(settings->workingFolder, settings->ph2dtLog));
          return;
        }
        EqPhaseStatus("Pairing normally ended: " + EqPhaseInt(n) + " differential times in dt.ct");
      },
      this);
  return on ? 1 : 0;
}

// Item 0 writes the control file from rows 27 to 35, item 1 correlates in the background and item
// 2 starts Corrivo. Items 1 and 2 end by setting the data type to cross correlation and catalogue,
// in the settings and in row 37 alike.
int QZ_GridEQphase::RunDtCrossCorrelationStep() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  EqPhasePageScope scope(*this, 1);
  const int item = GetCellChoice(1, 36);
  auto bothKinds = [&] {
    l->GetD2()->dataType = 3;
    SetChoiceRowByIndex(37, "Data type", kEqPhaseDataTypes, 3, nullptr, "Data type selection");
    RedrawRow(37);
  };
  if (item == 0) {
    const std::string path = platform::FileDialog::AskSave("Specify the cc_2_dt.inp file.",
                                                           "(*.inp)|*.inp||", {}, "inp");
    if (path.empty()) return 0;  // a cancelled dialog writes nothing
    // Starts from the type's defaults, then takes each value from its cell. The settings are local
    // to this call; the file is the only place where they are kept, and item 1 asks for that file.
    QZ_Cc2DtParams p;
    p.t_shift = GetCellValue(1, 27, nullptr, false);
    p.t_window = GetCellValue(1, 28, nullptr, false);
    p.ccmi = GetCellValue(1, 29, nullptr, false);
    p.maxDistSR = GetCellValue(1, 30, nullptr, false);
    p.maxDistSep = GetCellValue(1, 31, nullptr, false);
    p.maxNumNeib = int(GetCellValue(1, 32, nullptr, false));
    p.minNumLink = int(GetCellValue(1, 33, nullptr, false));
    double obs[3];
    EqPhaseNumbers(QuickGetText(1, 34).c_str(), obs);
    // "4, 50" in row 34 becomes a minimum of 4 and a maximum of 50. A number that is missing from
    // the cell arrives as 0, because EqPhaseNumbers clears its results first.
    p.minNumObs = int(obs[0]);
    p.maxNumObs = int(obs[1]);
    p.fTzEvt2Sac = GetCellValue(1, 35, nullptr, false);
    if (!WriteCc2DtInput(path, p)) {
      platform::MessageBox::Show("Cannot write " + path);
      return 0;
    }
    EqPhaseShowFile(path);
    return 1;
  }
  if (item == 1) {
    const std::string folder = platform::FileDialog::AskFolder("Path of sacs file of templats");
    if (folder.empty()) return 0;
    const std::string control =
        platform::FileDialog::AskOpen("Select the cc_2_dt.inp file.", "(*.inp)|*.inp||");
    if (control.empty()) return 0;
    // The correlations go off the window's thread; they read the event sets
    // and write only dt.cc.
    struct Run {
      int n = 0;
      std::string why;
    };
    auto run = std::make_shared<Run>();
    QPointer<QZ_GridEQphase> self(this);
    const bool on = platform::BackgroundJob::Start(
        "dt.cc",
        [run, control, folder](platform::JobControl& job) {
          run->n = QZ_GmapSeisEvt::CrossCorrelationDtFiles(control, folder, &run->why, &job);
        },
        [self, run](const platform::JobOutcome& o) {
          QZ_GmapSeisEvt* layer = self ? self->Layer() : nullptr;
          if (!layer) return;
          if (o.stopped) {
            EqPhaseStatus("dt.cc stopped by the user: dt.cc was not written");
            return;
          }
          if (run->n < 1 || !o.error.empty()) {
            EqPhaseStatus("dt.cc ended with errors");
            platform::MessageBox::Show("dt.cc: " + (o.error.empty() ? run->why : o.error));
            return;
          }
          // The scope at the top of the method ended when the job was started, so the end function
          // needs its own; the user may be on another page by now, and row 37 would be written
          // there.
          EqPhasePageScope page(*self, 1);
          layer->GetD2()->dataType = 3;
          self->SetChoiceRowByIndex(37, "Data type", kEqPhaseDataTypes, 3, nullptr,
                                    "Data type selection");
          self->RedrawRow(37);
          EqPhaseStatus("dt.cc normally ended: " + EqPhaseInt(run->n) + " event sets correlated");
        },
        this);
    return on ? 1 : 0;
  }
  if (item == 2) {
    if (!StartRelocationProgram("Corrivo", "Specify Corrivo file!", "(Corrivo)|Corrivo||"))
      return 0;
    bothKinds();
  }
  return 1;
}

int QZ_GridEQphase::CreateHypoDDInput() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  // The choices go into the settings before RelocationStep4a runs, so that it finds what the page
  // shows. The rows 18 to 24 are not stored here; that is done when the pairing's control file is
  // written.
  StoreRelocationChoices();
  // Without a successful pairing the data count is four per pick.
  if (l->relocationLinkCount < 1) l->relocationLinkCount = 4 * l->picksWritten;
  if (!l->RelocationStep4a(l->relocationLinkCount)) {
    platform::MessageBox::Show("hypoDD.inp: " + l->LastError());
    return 0;
  }
  const QZ_D2* d2 = l->GetD2();
  EqPhaseShowFile(HypoDDJoin(d2->workingFolder, d2->hypoddInput));
  return 1;
}

// Runs the built-in relocation in the working folder. It stores no rows first, so a choice changed
// after "Create hypoDD.inp" is not picked up from the page by this step.
int QZ_GridEQphase::RunHypoDD() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  if (!l->HasRelocationFolder()) {
    platform::MessageBox::Show(l->LastError());
    return 0;
  }
  // The relocation goes off the window's thread on a copy of the settings;
  // it reads and writes only the working folder's files.
  struct Run {
    QZ_D2 d2;
    int r = 0;
    std::string reloc, message;
  };
  auto run = std::make_shared<Run>();
  // A value copy, so the worker can fill in its results without touching the layer. The number of
  // relocated clusters is the one field brought back at the end.
  run->d2 = *l->GetD2();
  QPointer<QZ_GridEQphase> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Relocation",
      [run](platform::JobControl& job) {
        run->r = QZ_HypoDDSteps::Relocate(run->d2, &run->reloc, &run->message, &job);
      },
      [self, run](const platform::JobOutcome& o) {
        QZ_GmapSeisEvt* layer = self ? self->Layer() : nullptr;
        if (!layer) return;
        layer->GetD2()->relocatedClusters = run->d2.relocatedClusters;
        const std::string log = HypoDDJoin(run->d2.workingFolder, "HypoDD_Lunavex.log");
        if (o.stopped) {
          EqPhaseStatus("Relocation stopped by the user: no relocation was written");
          return;
        }
        // The engine's own end is told either way.
        if (run->r < 1 || !o.error.empty()) {
          EqPhaseStatus("Relocation ended with errors");
          platform::MessageBox::Show(o.error.empty() ? run->message
                                                     : "Relocation failed: " + o.error);
          EqPhaseShowFile(log);
          return;
        }
        const std::string text =
            "Relocation normally ended: " + EqPhaseInt(run->d2.relocatedClusters) +
            " cluster(s) relocated into " + run->reloc;
        // The events themselves are not moved here: the message tells the user to load the
        // relocation file through the event layer.
        self->Redraw();
        EqPhaseStatus(text);
        const std::string events = EqPhaseRelocatedEvents(run->d2, run->reloc);
        platform::MessageBox::Show(text + "; \"Load Reloc..\" of the event layer reads them." +
                                   (events.empty() ? std::string() : "\n" + events));
      },
      this);
  return on ? 1 : 0;
}

// Looks for the program in three places and starts it in the layer's working folder. A missing
// folder ends the step before any search, and the result is 0 whenever nothing was started.
int QZ_GridEQphase::StartRelocationProgram(const char* name, const char* title,
                                           const char* filter) {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  // The program works in the layer's folder, never wherever this one was
  // started.
  if (!l->HasRelocationFolder()) {
    platform::MessageBox::Show(l->LastError());
    return 0;
  }
  const std::string folder = l->GetD2()->workingFolder;
  // The setting <name>Program of [Settings], else beside this program, else
  // the user's pick.
  std::string program = platform::Profile::GetString("Settings", std::string(name) + "Program", "");
  std::error_code ec;
  // A setting that no longer names an ordinary file is dropped, so the search goes on instead of
  // failing with an outdated path. The error_code form keeps the test from throwing.
  if (!program.empty() && !std::filesystem::is_regular_file(program, ec)) program.clear();
  if (program.empty())
    program = QZ_HypoDDSteps::ProgramBeside(platform::DynamicLibrary::ProgramFolder(), name);
  if (program.empty()) program = platform::FileDialog::AskOpen(title, filter);
  if (program.empty()) return 0;  // cancelled: nothing starts
  std::string why;
  if (!QZ_HypoDDSteps::StartProgram(program, folder, &why)) {
    platform::MessageBox::Show(why);
    return 0;
  }
  return 1;
}

// Item 0 starts the same program as item 2 of RunDtCatalogStep; any other choice opens a terminal
// in the working folder. The folder test is needed only for the terminal, as
// StartRelocationProgram has its own.
int QZ_GridEQphase::RunOutsideRelocation() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  int item = 0;
  {
    EqPhasePageScope scope(*this, 1);
    item = GetCellChoice(1, 43);
  }
  if (item == 0)
    return StartRelocationProgram("Lunavex_HypoDD", "Specify Lunavex_HypoDD file!",
                                  "(Lunavex_HypoDD)|Lunavex_HypoDD||");
  if (!l->HasRelocationFolder()) {
    platform::MessageBox::Show(l->LastError());
    return 0;
  }
  std::string why;
  if (!QZ_HypoDDSteps::OpenTerminal(l->GetD2()->workingFolder, &why)) {
    platform::MessageBox::Show(why);
    return 0;
  }
  return 1;
}

int QZ_GridEQphase::ApproximateBadEvents() {
  CTerrovaDoc* d = Doc();
  QZ_GmapSeisEvt* l = Layer();
  if (!d || !l) return 0;
  double w0, w1, b0, b1;
  // The || chain stops at the first text that is no date, so nothing is used unless all four were
  // read. Row 51 is the period of well located events and row 52 that of the badly located ones.
  if (!EqPhaseDay(QuickGetText(1, 51), w0) || !EqPhaseDay(QuickGetText(2, 51), w1) ||
      !EqPhaseDay(QuickGetText(1, 52), b0) || !EqPhaseDay(QuickGetText(2, 52), b1)) {
    platform::MessageBox::Show("The periods are dates: yyyy/mm/dd");
    return 0;
  }
  // The order of the arguments differs from that of the rows: the bad period comes first, then the
  // well located one. Swapping them would move the wrong set of events.
  l->ApproximateBadEvents(d->GetProjection(), b0, b1, w0, w1);
  Redraw();
  return 1;
}

// Searches onward from the number in the cell for an event above the magnitude limit. With
// "M0=2.5" an event of exactly 2.5 is passed over, since the comparison is strict. When the list
// ends, the search goes back to number 0, which is then shown.
int QZ_GridEQphase::NextEvent() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l) return 0;
  const int page = GetSheetNumber();
  SetSheetNumber(2);
  int n = int(GetCellValue(1, 1, nullptr, false));
  const double m = GetCellValue(0, 1, "=", false);
  const int count = int(l->quakes.size());
  // Counts the steps and not the event number. It limits the search to one pass over the list,
  // even if the cell holds an odd start number.
  for (int guard = 0; guard <= count; ++guard) {
    ++n;
    const QZ_EqEvent* e = l->SelectEvent(n);
    // A missing event and the state -2 both end the list. Other states apart from 0 are skipped
    // two lines further on, so such events are never offered as the next one.
    if (!e || e->state == -2) {
      n = 0;
      break;
    }
    if (e->state != 0) continue;
    QuickSetText(1, 1, EqPhaseInt(n));
    if (e->magnitude > m) break;
  }
  SetSheetNumber(page);
  ShowCurrentEvent(n);
  return 1;
}

int QZ_GridEQphase::OnMechanismCommand(int col, long row, long msg, intptr_t) {
  if (msg != platform::kGridButtonClick) return 1;
  if (row == 1 && col == 2) return NextEvent();
  if (row == 12 && col == 0) return SolveMechanisms();
  return 1;
}

// Takes the distance limit, data kind and scope from page 2 into the layer and then solves. The
// settings have to be stored first, because SolveMechanism is given only the scope.
int QZ_GridEQphase::SolveMechanisms() {
  QZ_GmapSeisEvt* l = Layer();
  if (!l || !owner) return 0;
  const int page = GetSheetNumber();
  SetSheetNumber(2);
  l->mechanismMaxDistance = GetCellValue(1, 2, "=", false);
  l->mechanismData = GetCellChoice(1, 5);
  const int all = GetCellChoice(1, 12) == 1 ? 1 : 0;
  SetSheetNumber(page);
  const int found = l->SolveMechanism(all);
  if (CGraphView* graph = owner->GetGraphPane(1)) {
    // Set whether or not a solution was found. The layer's pointer is handed over with the
    // function, so the graph pane depends on the layer for as long as this callback is in place.
    graph->SetDrawCallback(
        all ? &QZ_GmapSeisEvt::DrawEventMechanisms : &QZ_GmapSeisEvt::DrawCurrentEventMechanism, l);
  }
  if (!found) platform::MessageBox::Show("Mechanism: " + l->LastError());
  return found;
}

// The dialog is not modal, so the map stays usable while it is open. The sheet is a child of the
// dialog and is deleted with it by Qt. The pages are not built here: Initialize does that and
// needs the owner frame.
CDlgEQphase::CDlgEQphase(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Phase data and location");
  setModal(false);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  sheet_ = new QZ_GridEQphase(this);
  box->addWidget(sheet_);
  sheet_->CreateGrid();
  resize(1000, 700);
}

CDlgEQphase::~CDlgEQphase() = default;
