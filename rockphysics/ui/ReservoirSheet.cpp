// The reservoir sheet: closed-form pore-pressure responses and stress
// diagrams into the document table.
#include "rockphysics/ui/ReservoirSheet.h"

#include <algorithm>
#include <memory>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "coulomb/Coulomb.h"
#include "core/Solver.h"
#include "core/TextReader.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "porepressure/PorePress1D.h"
#include "rockphysics/FaultCalculators.h"
#include "rockphysics/ReservoirFormulas.h"
#include "rockphysics/ui/BaseParSheet.h"
#include "rockphysics/ui/RockFrame.h"

namespace {
// Columns a tabulation may fill (one per value of its second range).
constexpr int kMaxPlotColumns = 32;
// What a solver test run shows: the list of its row says, never a counter.
constexpr const char* kSolverOutputs = "0: P(t), then released\n1: P(r) at times\n";
}  // namespace

// Keeps the frame pointer and builds no cells; the two pages come into being in BuildPages.
SP_GridReservoir::SP_GridReservoir(QZ_Frame* frame, QWidget* parent)
    : QZ_GridFit(parent), frame_(frame) {}

// Each page builder selects its own sheet and leaves it selected, so the last call here returns to
// sheet 0. Cell reads take no sheet argument and follow the selected sheet.
void SP_GridReservoir::BuildPages() {
  SetTabWidth(280);
  AddTab("Well", 0);
  AddTab("in situ stress", 1);
  SetNumberSheets(2);
  BuildWellPage();
  BuildStressPage();
  SetSheetNumber(0);
}

// The cell texts are the inputs themselves, with name, number and unit in one string.
// OnWellCommand, RunSolverTest and RunWellTest find them by fixed column and row numbers, so
// moving a row here means changing those numbers too.
void SP_GridReservoir::BuildWellPage() {
  SetSheetNumber(0);
  SetupSheet(60, 5);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 120);
  SetTitleRow(0, "d(P)/dt = D*Laplace(P): Diffusion equation in homogeneous isotropic reservoir.",
              1, 0);
  SetParamRow(1, " ", "Fai=0.1", "-", "-", "Fai: Porocity");
  SetParamRow(2, " ", "Mu=0.001 Pa*s", "Bfl=4e-10 /Pa", "Bpv=1e-9 /Pa",
              "Viscosity of fluid, Compressibility of fluid and pore");
  SetParamRow(3, " ", "K=1.4e-13", "D= ", nullptr,
              "K:Permeability m^2, D: Diffusivity, K/(Mu/(Bfl+Bpv)");
  SetButtonCell(3, 3, "D=..");
  SetParamRow(6, "V.Opt..", "P=0, 1MPa", "R=0, 5000m", "-", "Parameters of visualization");
  SetButtonCell(0, 6, "V.Opt..");
  SetParamRow(8, "t, r, D", "0, 10000, +=20m", "0.1, 100, +=0.5day", "D=1.0m^2/s", " ");
  SetParamRow(9, "Green Fun..", nullptr, nullptr, "Select model for step response.");
  // The position in this list is used as a number: OnWellCommand accepts 0 to 2 and passes the
  // choice plus 1 to the engine, so "2: 3D" becomes type 3.
  SetDropListCellByIndex(1, 9, "0: 1D(Channel flow)\n1: 2D(Fault flow)\n2: 3D(Radial flow)\n", 0);
  SetTitleRow(11,
              "1D pore pressure diffusion due to pressure step in homogeneous isotropic reservoir.",
              1, 0);
  SetParamRow(12, "Reservoir", "D=1.0m^2/s", "L=-1 m", nullptr,
              "D: Diffusivity, L:length, <0 for inifinete ");
  SetParamRow(13, "Injection", "Px=1MPa", "T=0.1day", "T=75day",
              "Injection pressure (Px), characteristic time, period (T) of injection");
  SetParamRow(14, "P(t)|z..", "t=0.1, 100, +=1day", "z=0, 10000, +=20m", nullptr,
              "Draw P(t) at given z= or logz=");
  SetParamRow(15, "P(z)|t..", "t=0.1, 100, +=1day", "z=0, 10000, +=20m", nullptr,
              "Draw P(z) at given t= or logt=");
  SetParamRow(16, "P(t,z)..", "t=0.1, 100, +=1day", "z=0, 10000, +=20m", nullptr, "Draw P(t,z)");
  SetParamRow(17, "P(t)||P(z)..", "t=1, 100, *=1.2day", "z=1, 1000, *=1.2m", nullptr,
              "Testing QZ_Porepressure_1D");
  // RunSolverTest reads this list for rows 17, 27 and 37: entry 1 asks for profiles, and any other
  // answer gives the time series.
  SetDropListCellByIndex(3, 17, kSolverOutputs, 0);
  SetTitleRow(20, "2D radial flow (Well pumping/injection in a homogeneous isotropic layer).", 1,
              0);
  SetParamRow(21, "Reservoir", "H=0.1 m", "D=1.0 m^2/s", "K=1.4e-13",
              "H: Thickness, D: Diffusivity, K: Permeability m^2");
  SetParamRow(22, " ", "Mu=0.001 Pa*s", "K=1, 100, +=1 mD", nullptr, "Mu: Viscosity of fluid");
  SetParamRow(23, "Injection", "Q=1e-4 m^3/s", "Ts=1day", "Te=3day",
              "Injection rate (Q), period (T) of injection.");
  SetParamRow(24, "t, r", "t=0.1, 100, +=1day", "r=0, 10000, +=20 m", nullptr,
              "Draw P(t) at given distance r= or logr=");
  SetParamRow(25, "Do..", nullptr, nullptr, "Pcri=2000 Pa", "Draw selected function");
  // OnWellCommand branches on these positions: 0 goes to the time axis, 1 and 2 to the distance
  // axis, 3 and 4 to the radial-flow record. New entries belong at the end, together with a wider
  // range check there.
  SetDropListCellByIndex(1, 25, "0: P(t)|r\n1: P(r)|t\n2: P(t,r)\n3: P(r)|t&MC\n4: Pfront(K)\n", 0);
  SetParamRow(27, "P(t)&P(r)..", "t=1, 100, *=1.2day", "r= 1, 100, *=1.2m", nullptr,
              "Test QZ_PorePress3D_2D_r");
  SetDropListCellByIndex(3, 27, kSolverOutputs, 0);
  SetParamRow(28, "MC sim..", "t=10day", "log(K)+= Gauss(0, 2)", nullptr, "Demo of MC simulation");
  SetParamRow(29, "Run..", nullptr, nullptr, "-",
              "Senstivity, data fitting. ?=\"Well_pumping.pdf\"");
  // RunWellTest takes the position as its job number: 0 to 2 vary the parameters, 3 shows a data
  // file, 4 and 5 fit one.
  SetDropListCellByIndex(1, 29,
                         "0: K*(1/4,..,4)\n1: const K*D \n2: const K*H \n3: Well head data\n4: 1 "
                         "well pumping\n5: 2 well pumping\n",
                         0);
  SetTitleRow(30, "3D radial flow (Point injection in homogeneous isotropic reservoir).", 1, 0);
  SetParamRow(31, "Reservoir", "D=0.05 m^2/s", "R=1000m", "-",
              "D: Diffusivity, R:dimension, and nG: number of grid");
  SetParamRow(32, "Source", "q=5e6 w", "T=50day", "-",
              "Source strength (Q, W), period (T) of injection.");
  SetParamRow(33, "P(t)|r..", "t=0, 100, 1 day", "r=10, 100, 5m", nullptr,
              "Draw P(t) at given distance r= or logr=");
  SetParamRow(34, "P(r)|t..", "t=0, 100, 5 day", "r= 1, 100, 1m", nullptr,
              "Draw P(r) at given times t= or logt=");
  SetParamRow(35, "P(t,r)..", "t=0, 100, 1 day", "r= 1, 100, 1m", nullptr,
              "Draw P(r) at given times t= or logt=");
  SetParamRow(36, "T.Frnt..", "t=0, 100, 1 day", nullptr, nullptr,
              "Triggering front r=Sqrt(4*PI*D*t) (Shapiro et al., 1997)");
  SetParamRow(37, "P(t)||P(r)..", "t=1, 100, *=1.2day", "r= 1, 100, *=1.5m", nullptr,
              "Test QZ_PorePress3D_3D_r");
  SetDropListCellByIndex(3, 37, kSolverOutputs, 0);
  SetTitleRow(49, "Response of an open well to periodic loading of a confined aquifer", 1, 0);
  SetTitleRow(50, "(Hsieh, Bredehoeft and Farr, 1987)", 1, 1);
  SetParamRow(51, "Well", "Rw=0.08m", "Rc=0.09m", "-", "Rw/Rc: ridius of the open/casing portion");
  SetParamRow(52, "Aquifer", "d=150m", "S=1e-4", "K=1e-15m^2",
              "Aquifer thickness(d), storage coieficient(S), permeability(K)");
  SetParamRow(53, "Por fluid", "ro=1000kg/m^3", "Mu=1e-3 Pa*s", " ",
              "Density and dynamic viscosity of the fluid");
  SetParamRow(55, "Phase shift..", "T=1,1e7,*=1.5", "S=1e-8, 1e-3, *=10", " ",
              "Phase shift as function of period (T) and S");
  SetParamRow(56, "Amplit. Res..", "  ", " ", " ", "Amplitude response");
  // Turns the labels already written in column 0 into buttons, so it has to follow the rows above.
  // The list matches the rows that OnWellCommand handles for column 0; a new command needs an
  // entry in both places.
  for (long r :
       {6L, 9L, 14L, 15L, 16L, 17L, 25L, 27L, 28L, 29L, 33L, 34L, 35L, 36L, 37L, 55L, 56L}) {
    const std::string name = QuickGetText(0, r);
    SetButtonCell(0, r, name.c_str());
  }
  // The diffusivity cell is a result, written by the "D=.." button beside it, so typing into it is
  // switched off.
  SetCellEditable(2, 3, 0);
}

// The buttons sit at column 0 of row 2 and column 1 of rows 10, 12 and 13. OnStressCommand tests
// for exactly these cells.
void SP_GridReservoir::BuildStressPage() {
  SetSheetNumber(1);
  SetupSheet(50, 5);
  SetColWidth(1, 100);
  SetColWidth(2, 80);
  // One text serves as both the subtitle and the help of row 2. For Mu=0.6 the formula gives
  // (1.166+0.6)^2, about 3.12; for Mu=0 it gives 1.
  static const char* kRatio =
      "Critical stress ratio, (S1-P)/(S3-P)=[sqrt(Mu^2+1)+Mu]^2 (Jaeger and Cook, 1979)";
  SetTitleRow(0, "Critical stress, )", 1, 0);
  SetTitleRow(1, kRatio, 1, 1);
  SetParamRow(2, "(~S1/~S3)..", "-", "Mu=0.0, 1.0, 0.05", nullptr, kRatio);
  SetTitleRow(5, "Fault reactivation. (Sibson, 1985)", 1, 0);
  SetParamRow(6, "Sv=", "h=10km", "Rho=2650", nullptr, "Sv=Rho*g*h, Sv'=(Sv-Pf)=fgh(1-Rv)");
  SetParamRow(7, "Mu_s", "0.6", "0.6, 1.0, 0.1", nullptr,
              "Static friction coefficient, usually 0.6-0.85 (Byerlee, 1978)");
  SetParamRow(8, "T", "20 MPa", " ", nullptr,
              "Tesile strength. The intrinic cohesion of the fault c= 2T, less than the cohesion "
              "strength of intact rock");
  SetParamRow(9, "Rv", "Rv=0.1", "Rv=0, 0.95, 0.05", nullptr,
              "Rv=Pf/Sv, Reactivation plot of diifferential stress vs. dip angle.");
  SetParamRow(10, " ", "S1-S3 vs dip..", "dip=0,75,1", nullptr,
              "R_v=Pf/Sv, Reactivation plot of diifferential stress vs. dip angle.");
  SetButtonCell(1, 10, "S1-S3 vs dip..");
  SetParamRow(11, " ", "hw=0.5", "h=0, 20, 0.05 km", nullptr, "water level, depth range");
  SetParamRow(12, "N. fault", "Sh vs h..", "-", nullptr,
              "Show Sh vs depth for active normal fault");
  SetButtonCell(1, 12, "Sh vs h..");
  SetParamRow(13, "R. fault", "SH vs h..", "-", nullptr,
              "Show SH vs depth for active reverse fault");
  SetButtonCell(1, 13, "SH vs h..");
  SetButtonCell(0, 2, "(~S1/~S3)..");
}

// The last argument asks for the number with its unit applied. Times therefore arrive in seconds,
// "T=50day" as 4320000, which is why callers that need days divide by 86400.
double SP_GridReservoir::Value(int col, long row) const {
  return GetCellValue(col, row, "=", true);
}

// The base class sees each message first. Commands run on button release alone, so one click does
// not start a tabulation twice, and the selected sheet decides which handler gets the cell.
int SP_GridReservoir::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  if (msg != platform::kGridButtonUp) return 1;
  if (GetSheetNumber() == 0)
    OnWellCommand(col, row);
  else if (GetSheetNumber() == 1)
    OnStressCommand(col, row);
  return 1;
}

// Call this after the table has been filled, because the row count is taken from column 0 as it
// stands then. It reads row 6 of the well page, so that page must be the selected one.
void SP_GridReservoir::ApplyPressureRange() {
  QZ_MultiVarObj* t = frame_->GetDocTable();
  // Tabulations count rows per column; the table's row count follows its first.
  if (t && t->columnCount > 0) t->dataRowCount = t->vars[0].count;
  // Both limits must be present in the cell; with fewer than two numbers the scales stay as the
  // tabulation left them. The range starts at column 1 so that the time or distance axis keeps its
  // own limits.
  double p0 = 0, p1 = 0;
  if (t && GetCellDouble2(1, 6, p0, p1, true) >= 2) t->SetColumnRange(p0, p1, 1, 10000);
}

// The row picks the command and the cells around it supply the arguments. Tabulated commands share
// one pattern: read the inputs, check them, prepare the table, fill it, set the ranges, show it.
void SP_GridReservoir::OnWellCommand(int col, long row) {
  const double phi = Value(1, 1), mu = Value(1, 2), bfl = Value(2, 2), bpv = Value(3, 2);
  const double k = Value(1, 3);
  // This is the one command outside column 0. Besides its own result cell it overwrites D and K of
  // the 2D radial-flow block in row 21, so later runs of rows 25 to 29 use the new values.
  if (row == 3 && col == 3) {
    const double D = ReservoirDiffusivity(k, mu, bfl, bpv, phi);
    SetCellFormatFloat(2, 3, "D=%.2e", float(D));
    SetCellFormatFloat(2, 21, "D=%f m^2/s", float(D));
    SetCellFormatFloat(3, 21, "K=%.2e", float(k));
    return;
  }
  if (col != 0) return;
  QZ_MultiVarObj* t = nullptr;
  // Preparing the table is put off until a command has checked its input. Used as the last term of
  // a condition, as in row 9, it is not reached when an earlier test has already failed.
  auto table = [&]() {
    t = QZ_PrepareFrameTable(frame_, kMaxPlotColumns, 1001);
    return t != nullptr;
  };
  if (row == 6) {
    ApplyPressureRange();
    frame_->ShowTable();
  } else if (row == 9) {
    // The step response of a unit pressure at the centre of a 1-D, 2-D or
    // 3-D medium, from a Coulomb engine made for the command.
    const int dim = GetCellChoice(1, 9);
    if (dim < 0 || dim > 2 || !table()) return;
    QZ_Coulomb engine;
    engine.hydraulicDiffusivity = Value(3, 8);
    engine.porePressureType = dim + 1;
    if (!engine.PorePressureOutput(*t, QuickGetText(1, 8), QuickGetText(2, 8))) {
      platform::MessageBox::Show("The step response needs distances and times.");
      return;
    }
    frame_->ShowTable();
  } else if (row >= 14 && row <= 16) {
    QZ_ChannelArgs a;
    a.D = Value(1, 12);
    a.Px = Value(1, 13);
    a.T = Value(3, 13);
    // The factor does not change the sign, so this is a test for L >= 0. A length of zero is
    // refused along with positive ones; the default of -1 passes.
    if (Value(2, 12) * 1.00001 >= 0) {
      platform::MessageBox::Show(
          "A channel of finite length is not available in this version; "
          "give L<0 for an infinite channel.");
      return;
    }
    if (!table()) return;
    QZ_FormulaLabels names{"t", "z", "P"};
    const std::string tr = QuickGetText(1, row), zr = QuickGetText(2, row);
    // The range that forms the axis is passed first and the one that forms the curves second,
    // hence the swapped tr and zr. Row 14 gives one P(t) curve per z; rows 15 and 16 give one P(z)
    // curve per t.
    if (row == 14)
      t->TabulateFunctionVsFirst(&ChannelFlowPressure, &a, names, tr.c_str(), zr.c_str(), 0);
    else
      t->TabulateFunctionVsSecond(&ChannelFlowPressure, &a, names, zr.c_str(), tr.c_str());
    ApplyPressureRange();
    frame_->ShowTable();
  } else if (row == 25) {
    QZ_InjectionArgs a;
    a.H = Value(1, 21);
    a.D = Value(2, 21);
    a.K = Value(3, 21);
    a.mu = Value(1, 22);
    a.Q = Value(1, 23);
    a.Ts = Value(2, 23);
    a.Te = Value(3, 23);
    // The list says which output: never a hidden counter.
    const int choice = GetCellChoice(1, 25);
    if (choice < 0 || choice > 4 || !table()) return;
    if (choice >= 3) {
      // Choices 3 and 4 use a record with a single time and a duration instead of Ts and Te. With
      // the defaults of 1 and 3 days, T becomes 172800 s; if Te is not after Ts, 1e30 s stands for
      // an injection that does not end.
      QZ_RadialFlowRecord rec;
      rec.mu = a.mu, rec.K = a.K, rec.D = a.D, rec.Q = a.Q, rec.H = a.H;
      // Times from the start of the injection; it lasts Te - Ts.
      rec.T = a.Te > a.Ts ? a.Te - a.Ts : 1e30;
      if (choice == 3) {
        // The time comes from row 28, not from row 24. It is kept in seconds in the record and
        // handed over in days as an argument, so "t=10day" is 864000 in one and 10 in the other.
        const double t0 = Value(1, 28);
        rec.t = t0;
        const std::string rr = QuickGetText(2, 24);
        RadialFlowMonteCarloTest(rec, float(t0 / 86400), rr.c_str(), nullptr, 500, t);
        t->dataRowCount = t->vars[0].count;
        // The pressure range goes to the pressure columns, not to log(K).
        double p0 = 0, p1 = 0;
        if (GetCellDouble2(1, 6, p0, p1, true) >= 2) t->SetColumnRange(p0, p1, 2, 10000);
      } else {
        // The front is evaluated at the moment the injection stops, measured from its start, with
        // the permeabilities taken from the range in row 22.
        rec.t = a.Te - a.Ts;
        const std::string ks = QuickGetText(2, 22);
        if (!PressureFrontRadius(rec, float(phi), float(bfl), float(bpv), ks.c_str(), t,
                                 float(Value(3, 25)))) {
          platform::MessageBox::Show(
              "No pressure front: Pcri must be positive and the permeability range must hold "
              "values.");
          return;
        }
        // This path returns without ApplyPressureRange, so the row count has to be set here.
        t->dataRowCount = t->vars[0].count;
      }
      frame_->ShowTable();
      return;
    }
    QZ_FormulaLabels names{"t,day", "r,m", "P"};
    const std::string tr = QuickGetText(1, 24), rr = QuickGetText(2, 24);
    if (choice == 0)
      t->TabulateFunctionVsFirst(&InjectionPeriodPressure, &a, names, tr.c_str(), rr.c_str(), 0);
    else
      t->TabulateFunctionVsSecond(&InjectionPeriodPressure, &a, names, rr.c_str(), tr.c_str());
    ApplyPressureRange();
    frame_->ShowTable();
  } else if (row == 17 || row == 27 || row == 28 || row == 37) {
    RunSolverTest(row);
  } else if (row == 29) {
    RunWellTest();
  } else if (row >= 33 && row <= 35) {
    QZ_PointSourceArgs a;
    a.D = Value(1, 31);
    a.q = Value(1, 32);
    a.T = Value(2, 32);
    if (!table()) return;
    QZ_FormulaLabels names{"t", "r", "P"};
    const std::string tr = QuickGetText(1, row), rr = QuickGetText(2, row);
    if (row == 33)
      t->TabulateFunctionVsFirst(&PointSourcePeriodPressure, &a, names, tr.c_str(), rr.c_str(), 0);
    else
      t->TabulateFunctionVsSecond(&PointSourcePeriodPressure, &a, names, rr.c_str(), tr.c_str());
    ApplyPressureRange();
    frame_->ShowTable();
  } else if (row == 36) {
    if (!table()) return;
    // The period goes over in days, while the diffusivity passed beside it stays in m^2/s.
    const double T = Value(2, 32) / 86400;
    const std::string tr = QuickGetText(1, 36);
    TriggeringFrontTable(tr.c_str(), T, Value(1, 31), *t);
    double r0 = 0, r1 = 0;
    // The columns hold distances here, so their scale comes from the R limits of row 6 and not
    // from the P limits.
    if (GetCellDouble2(2, 6, r0, r1, true) >= 2) t->SetColumnRange(r0, r1, 1, 10000);
    frame_->ShowTable();
  } else if (row == 55 || row == 56) {
    QZ_OpenWellArgs a;
    a.Rw = Value(1, 51);
    a.Rc = Value(2, 51);
    a.d = Value(1, 52);
    a.K = Value(3, 52);
    a.ro = Value(1, 53);
    a.mu = Value(2, 53);
    if (!table()) return;
    QZ_FormulaLabels names{"T", "S", row == 55 ? "PS" : "Amp"};
    // Both commands read the ranges of row 55; the cells of row 56 are blank. S is not set in the
    // argument record because it is the second tabulated variable.
    const std::string pr = QuickGetText(1, 55), sr = QuickGetText(2, 55);
    const int cols = t->TabulateFunctionVsFirst(
        row == 55 ? &OpenWellPhaseShift : &OpenWellAmplitude, &a, names, pr.c_str(), sr.c_str(), 0);
    // Fewer than two columns means there is no curve beside the period. The row test also protects
    // c0[n - 1] below, which would otherwise read before the column.
    if (cols < 2 || t->vars[0].count < 1) return;
    if (row == 55)
      t->SetColumnRange(-100, 0, 1, cols - 1);
    else
      t->SetColumnRange(0, 1, 1, cols - 1);
    // The permeability is scaled so that 1e-15 m^2 prints as 1.0000mD, taking a millidarcy as
    // 1e-15 m^2.
    t->header[0] =
        platform::StrFormat(row == 55 ? "Phase shift, r_c=%.3fm, r_w=%.3fm, H=%.fm, K=%.4fmD"
                                      : "Amplitude, r_c=%.3fm, r_w=%.3fm, H=%.fm, K=%.4fmD",
                            a.Rc, a.Rw, a.d, a.K * 1e15);
    t->headerCount = 1;
    // The period axis in days.
    double* c0 = t->Column(0);
    const int n = t->vars[0].count;
    // The conversion comes after the tabulation because the formula was given periods in seconds.
    // A period of 1e7 s becomes about 115.7 days.
    for (int i = 0; i < n; ++i) c0[i] /= 86400;
    // The axis ends at the last period, which assumes an ascending range, and begins at 1e-4 day,
    // or 8.64 s.
    t->vars[0].Set(n, 1e-4, c0[n - 1], "T", "day", 1);
    t->dataRowCount = n;
    frame_->ShowTable();
  }
}

// Single values from column 1 are read up front for all commands, while the ranges are fetched as
// text in each branch. T matters to the reactivation curves of row 10, hw to the depth profiles of
// rows 12 and 13.
void SP_GridReservoir::OnStressCommand(int col, long row) {
  const float mu = float(Value(1, 7)), rho = float(Value(2, 6)), h = float(Value(1, 6));
  const float T = float(Value(1, 8)), Rv = float(Value(1, 9)), hw = float(Value(1, 11));
  QZ_MultiVarObj* t = QZ_PrepareFrameTable(frame_, kMaxPlotColumns, 1001);
  if (!t) return;
  if (row == 2 && col == 0) {
    const std::string r = QuickGetText(2, 2);
    t->TabulatePlainFunction(&CriticalStressRatio, QZ_FormulaLabels{"Friction", " ", "S1/S3"},
                             r.c_str());
    t->dataRowCount = t->vars[0].count;
  } else if (row == 10 && col == 1) {
    // The dip angles form the axis, and the Rv range of the row above supplies the second
    // variable.
    const std::string dips = QuickGetText(2, 10), rv = QuickGetText(2, 9);
    ReverseFaultReactivationCurves(mu, rho, h, T, *t, dips.c_str(), rv.c_str());
  } else if ((row == 12 || row == 13) && col == 1) {
    // Normal and reverse faults share the depth range of row 11 and the friction range of row 7,
    // so the two plots can be compared directly.
    const std::string depths = QuickGetText(2, 11), mus = QuickGetText(2, 7);
    if (row == 12)
      NormalFaultShminProfiles(mu, rho, hw, Rv, *t, depths.c_str(), mus.c_str());
    else
      ReverseFaultSHmaxProfiles(mu, rho, hw, Rv, *t, depths.c_str(), mus.c_str());
  } else {
    return;
  }
  frame_->ShowTable();
}

// Builds a numerical solver for the row, sets its boundaries, and writes time series, profiles or
// a Monte-Carlo sample into the table. Row 28 borrows the geometry and diffusivity of the well in
// rows 21 and 27.
void SP_GridReservoir::RunSolverTest(long row) {
  // The channel (row 17, length L, 100 nodes), the well (row 27) or the
  // point source (row 37) held at 1 MPa for the injection period on a grid
  // of 201 nodes out to the end of the distances of row 27 or to R; the run settings are the
  // command's own (days, 0.1-day steps), so the document's run is not touched.
  auto* fit = dynamic_cast<SP_FitFrame*>(frame_);
  SP_GridBasePar* bp = fit ? fit->BasePar() : nullptr;
  if (!bp) {
    platform::MessageBox::Show(
        "The solver test takes the base parameters of the rock-physics sheets: open them with "
        "\"Rock physics\" and run it there.",
        platform::MB_OK | platform::MB_ICONINFORMATION);
    return;
  }
  // The solver is given a pointer to these settings, and they are still being filled in after it
  // is made. Declaring them before the solver means they are destroyed after it.
  QZ_Running run;
  std::unique_ptr<QZ_PorePress1D> s;
  double r1 = 0, D = 0, days = 0;
  int nodes = 201;
  if (row == 17) {
    // The channel of length L with a zone of half the diffusivity at nodes 40 to 49.
    s = std::make_unique<QZ_PorePress1D_InH>(bp->RockFluid(), &run);
    // A finite channel is needed here: the default L=-1, which means infinite for rows 14 to 16,
    // fails the r1 > 0 test below.
    r1 = Value(2, 12) * 1.00001;
    D = Value(1, 12);
    days = Value(3, 13) / 86400;
    nodes = 100;
  } else if (row == 27 || row == 28) {
    s = std::make_unique<QZ_PorePress1D_2D_r>(bp->RockFluid(), &run);
    float a = 0, b = 0;
    GetCellFloat2(2, 27, a, b, true);
    // The larger limit is the outer radius, so a range written from high to low gives the same
    // grid.
    r1 = b > a ? b : a;
    D = Value(2, 21);
    // The hold lasts from zero to Te, 3 days by default; Ts is not used.
    days = Value(3, 23) / 86400;
  } else {
    s = std::make_unique<QZ_PorePress1D_3D_r>(bp->RockFluid(), &run);
    r1 = Value(2, 31);
    D = Value(1, 31);
    days = Value(2, 32) / 86400;
  }
  run.timeUnit = 1;
  run.dt = run.dtCurrent = 0.1;
  run.stepCount = 0;
  // The negated comparisons also catch a NaN. InitGrid runs last and only on positive input, so an
  // empty LastError points to a bad cell and a filled one to the grid.
  if (!(r1 > 0) || !(D > 0) || !(days > 0) || !s->InitGrid(0, float(r1), nodes, float(D))) {
    platform::MessageBox::Show(
        s->LastError().empty() ? "The test run needs a positive distance, diffusivity and period."
                               : s->LastError());
    return;
  }
  s->zs0 = s->zs1 = 0;
  s->rate = 0;
  // Reset first, then set: the other way round the reset would undo the 1 MPa. After the side come
  // a gradient weight, a pressure weight and a value, so 0, 1, 1e6 holds the pressure at 1 MPa and
  // 1, 0, 0 closes the end.
  s->ResetBoundaries();
  s->SetBoundary(0, 0, 1, 1e6f);
  if (row == 17) {
    s->SetBoundary(1, 1, 0, 0);  // closed far end
    auto* inh = static_cast<QZ_PorePress1D_InH*>(s.get());
    // This has to follow InitGrid, which sets up the node diffusivities being halved. The cast is
    // valid because row 17 is the case that created this solver class.
    for (int i = 40; i < 50 && i < int(inh->Di.size()); ++i) inh->Di[std::size_t(i)] *= 0.5;
  } else {
    // The far end of the radial grids is held at zero pressure, unlike the closed end of the
    // channel.
    s->SetBoundary(1, 0, 1, 0);
  }
  QZ_MultiVarObj* t = QZ_PrepareFrameTable(frame_, kMaxPlotColumns, 1001);
  if (!t) return;
  const std::string distances = QuickGetText(2, row), times = QuickGetText(1, row);
  if (row == 28) {
    // 500 runs with log10 D drawn from a normal law, the pressure at the
    // distances of row 27 after the time of (1,28) in days.
    const std::string rr = QuickGetText(2, 27);
    // Here the unit is not applied, so "t=10day" gives 10, matching a solver that runs in days.
    const float tDays = GetCellValue(1, 28, "=", false);
    if (!(tDays > 0)) {
      platform::MessageBox::Show("The Monte-Carlo run needs a positive time.");
      return;
    }
    s->MonteCarloDiffusivity(tDays, rr.c_str(), nullptr, 500, t);
  } else if (GetCellChoice(3, row) == 1) {
    // There is no release in this branch: the inner boundary stays at 1 MPa throughout. The run
    // length is twice the period, 150 days for the default 75 of row 17.
    run.T = float(2 * days);
    s->ProfilesAtTimes(distances.c_str(), times.c_str(), t);
  } else {
    // The order matters: the first call covers the hold, then the inner boundary drops to zero,
    // and the second call, with false, follows the decay. T stays at one period for both parts.
    run.T = float(days);
    s->TimeSeriesAtDepths(distances.c_str(), t, true);
    s->SetBoundary(0, 0, 1, 0);  // released
    s->TimeSeriesAtDepths(distances.c_str(), t, false);
  }
  t->dataRowCount = t->vars[0].count;
  ApplyPressureRange();
  frame_->ShowTable();
}

void SP_GridReservoir::ShowHelp(int col, long row) {
  OpenSheetHelp(frame_, *this, col, row, GetSheetNumber() == 0 ? "Well" : "Stress", 4,
                "Lunavex_Petrane");
}

// Loads the chosen file into the given table. True guarantees at least two columns and one row,
// which RunWellTest relies on when it divides by the row count. Cancelling the dialog returns
// false without a message.
bool SP_GridReservoir::ReadWellRecord(QZ_MultiVarObj* t) {
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Open;
  req.filter = "File of observed well head data(*.ps0)|*.ps0||";
  req.defaultExt = "ps0";
  const platform::FileDialogResult r = platform::FileDialog::Ask(req);
  if (!r.ok || r.path().empty()) return false;
  if (t->ReadFile(r.path()) < 1 || t->GetColumnCount() < 2 || t->vars[0].count < 1) {
    if (!t->LastReadError().empty()) platform::MessageBox::Show(t->LastReadError());
    return false;
  }
  t->dataRowCount = t->vars[0].count;
  return true;
}

namespace {
// The pressure at distance r into column v (appended when v is the column
// count) over the table's times; the times are in the unit of the time
// range, factor seconds each.
void PressureColumn(QZ_MultiVarObj* t, QZ_InjectionArgs a, double r, int v, double factor) {
  // Column 0 holds the times and must not be overwritten, and a column beyond the next free one
  // would leave a gap. With three columns, v=3 appends and v=4 does nothing.
  if (v < 1 || v >= t->GetColumnCapacity() || v > t->GetColumnCount()) return;
  const int n = std::min(t->vars[0].count, t->GetRowCapacity());
  double* c = t->Column(v);
  for (int i = 0; i < n; ++i) {
    // The formula wants seconds while the column keeps the unit of its range. For a range in days
    // the factor is 86400, so 0.1 becomes 8640 s.
    a.first = t->Column(0)[i] * factor;
    a.second = r;
    c[i] = InjectionPeriodPressure(&a);
  }
  t->vars[v].count = n;
  if (v == t->GetColumnCount()) ++t->columnCount;
}
}  // namespace

// Jobs 0 to 2 compare five permeabilities using the sheet's inputs. Jobs 3 to 5 read a file of
// observations; 4 and 5 then search a grid around K and D of row 21 for the least mean squared
// error and add the best curve as a column.
void SP_GridReservoir::RunWellTest() {
  QZ_InjectionArgs a;
  a.H = float(Value(1, 21));
  a.D = float(Value(2, 21));
  a.K = float(Value(3, 21));
  a.mu = float(Value(1, 22));
  a.Q = float(Value(1, 23));
  a.Ts = float(Value(2, 23));
  a.Te = float(Value(3, 23));
  const double K0 = a.K, D0 = a.D, H0 = a.H;
  const int job = GetCellChoice(1, 29);
  const double rEval = Value(2, 24);
  QZ_MultiVarObj* t = QZ_PrepareFrameTable(frame_, kMaxPlotColumns, 1001);
  if (!t || job < 0 || job > 5) return;
  const QZ_FormulaLabels names{"t,day", "r,m", "P"};
  if (job <= 2) {
    static const char* kLabels[3][5] = {
        {"P(k/4)", "P(k/2)", "P(k  )", "P(k*2)", "P(k*4)"},
        {"P(k/4, D*4)", "P(k/2, D*2)", "P(k,   D)", "P(k*2, D/2)", "P(k*4, D/4)"},
        {"P(k/4, H*4)", "P(k/2, H*2)", "P(k,   H)", "P(k*2, H/2)", "P(k*4, H/4)"}};
    static const char* kLine2[3] = {"                K *= 0.25, 0.5, 1, 2, 4",
                                    "                K*D = constant",
                                    "                K*H = constant"};
    const std::string tr = QuickGetText(1, 24), rr = QuickGetText(2, 24);
    const double factors[5] = {0.25, 0.5, 1, 2, 4};
    for (int v = 1; v <= 5; ++v) {
      const double f = factors[v - 1];
      QZ_InjectionArgs b = a;
      b.K = f * K0;
      // With f=0.25, job 1 uses K/4 and D*4, so K*D is unchanged. Job 2 uses K/4 and H*4 to keep
      // K*H, and D/4 because diffusivity follows permeability. Job 0 changes K alone.
      if (job == 1) b.D = D0 / f;
      if (job == 2) b.D = f * D0, b.H = H0 / f;
      // The first pass tabulates the whole ranges because PressureColumn needs the time column to
      // exist. Later passes put their pressure at rEval into columns 2 to 5, adding a column when
      // the distance range gave too few.
      if (v == 1)
        t->TabulateFunctionVsFirst(&InjectionPeriodPressure, &b, names, tr.c_str(), rr.c_str(), 0);
      else
        PressureColumn(t, b, rEval, v, QZ_Range(tr, 1).unitFactor);
    }
    const int n = t->vars[0].count;
    for (int v = 1; v <= 5 && v < t->GetColumnCount(); ++v)
      t->vars[v].Set(n, 0, 1e6, kLabels[job][v - 1], "Pa", 2);
    t->header[1] = platform::StrFormat("2D radial flow: H=%.1f, K=%.2e, D=%.2e, mu=%.2e, Q=%.2e",
                                       H0, K0, D0, a.mu, a.Q);
    t->header[2] = kLine2[job];
    t->headerCount = 3;
    ApplyPressureRange();
    frame_->ShowTable();
    return;
  }
  if (!ReadWellRecord(t)) return;
  if (job == 3) {
    frame_->ShowTable();
    return;
  }
  const int nCols = t->GetColumnCount(), n = t->dataRowCount;
  const std::string title = t->header[0];
  // The observations are in the last column, after the times and one rate column per well, hence
  // at least 3 columns for one well and 4 for two. One spare column is needed for the model.
  if (nCols >= t->GetColumnCapacity() || (job == 5 && nCols < 4) || (job == 4 && nCols < 3)) {
    platform::MessageBox::Show("Not a valid data file read for data fitting!");
    frame_->ShowTable();
    return;
  }
  const double* tDays = t->Column(0);
  const double* observed = t->Column(nCols - 1);
  // This points to the column just past those counted, and the table does not include it until
  // columnCount is raised at the end.
  double* model = t->Column(nCols);
  const std::vector<QZ_PumpingPeriod> p1 = PumpingPeriods(tDays, t->Column(1), n);
  const std::vector<QZ_PumpingPeriod> p2 =
      job == 5 ? PumpingPeriods(tDays, t->Column(2), n) : std::vector<QZ_PumpingPeriod>();
  // Converts the model in place from Pa to metres of water, 9810 Pa being 1 m, then returns the
  // mean squared misfit. A second call on the same values would divide again, so each trial must
  // recompute the column first.
  auto error = [&]() {
    float err = 0;
    for (int i = 0; i < n; ++i) {
      model[i] /= 9810;
      const float d = float(model[i] - observed[i]);
      err += d * d;
    }
    return err / float(n);
  };
  double bestErr = 1e10, bestK = K0, bestD = D0;
  if (job == 4) {
    // The distance comes from the title line of the file: "r=" first, then "r1=", and 0.15 m if
    // neither is there.
    double r = GetKeyFloat(title, "r=", 0);
    if (r < 0.0001) r = GetKeyFloat(title, "r1=", 0.15f);
    // Steps 0 to 38 try 0.2 to 4.0 times the starting value. Step 39 of both loops takes the best
    // pair found, so the final evaluation leaves the best fit in the model column; ending the
    // loops earlier would leave some other trial there.
    for (int i = 0; i < 40; ++i) {
      const double K = i < 39 ? (0.2 + 0.1 * i) * K0 : bestK;
      for (int j = 0; j < 40; ++j) {
        const double D = j < 39 ? (0.2 + 0.1 * j) * D0 : bestD;
        QZ_InjectionArgs b = a;
        b.K = K, b.D = D;
        PumpingResponse(p1, b, r, tDays, n, model, true);
        const double err = error();
        if (err < bestErr) bestErr = err, bestK = K, bestD = D;
      }
    }
    t->header[1] =
        platform::StrFormat("2D radial flow: H=%.1f, K=%.2e, D=%.2e, mu=%.2e", H0, K0, D0, a.mu);
    t->header[2] = platform::StrFormat("                r = %.2f, Best: K=%.2e, D=%.2e, fErr=%.2f",
                                       r, bestK, bestD, bestErr);
  } else {
    const double r1 = GetKeyFloat(title, "r1=", 0), r2 = GetKeyFloat(title, "r2=", 0);
    // A missing "k1/k2=" gives -1. A negative entry fixes the ratio at its absolute value, while a
    // positive one is a starting point to search around.
    const double k12 = GetKeyFloat(title, "k1/k2=", -1);
    if (r1 < 0.01 || r2 < 0.01) {
      platform::MessageBox::Show("Not a valid data file read for data fitting!");
      frame_->ShowTable();
      return;
    }
    double bestRatio = std::fabs(k12);
    for (int ia = 0; ia < 10; ++ia) {
      // For k1/k2=2 the passes try ratios from 1.4 to 3.0, and the tenth repeats the best one.
      // With a negative entry the first pass is already the last.
      const bool last = k12 < 0 || ia == 9;
      const double ratio = last ? bestRatio : (0.7 + 0.1 * ia) * k12;
      for (int j = 0; j < 17; ++j) {
        // The same closing step as for one well: 16 trials from 0.5 to 2.0 times the start, then
        // the best value so far, so that the last trial of the last pass restores the best model.
        const double K = j < 16 ? (0.5 + 0.1 * j) * K0 : bestK;
        for (int l = 0; l < 17; ++l) {
          const double D = l < 16 ? (0.5 + 0.1 * l) * D0 : bestD;
          QZ_InjectionArgs b = a;
          b.D = D;
          // K belongs to the second well and the first gets ratio times as much, which is why the
          // header reports K2. Both wells share D. The flags differ so that the second response
          // adds to the first.
          b.K = ratio * K;
          PumpingResponse(p1, b, r1, tDays, n, model, true);
          b.K = K;
          PumpingResponse(p2, b, r2, tDays, n, model, false);
          const double err = error();
          if (err < bestErr) bestErr = err, bestK = K, bestD = D, bestRatio = ratio;
        }
      }
      if (last) break;
    }
    t->header[1] = platform::StrFormat(
        "2D radial flow: H=%.1f, K1/K2=%.2f, K=%.2e, D=%.2e, mu=%.2e", H0, k12, K0, D0, a.mu);
    t->header[2] = platform::StrFormat(
        "                r1 = %.2f, r2 = %.2f, Best: K1/k2=%.2f, K2=%.2e, D=%.2e, fErr=%.4f", r1,
        r2, bestRatio, bestK, bestD, bestErr);
  }
  // From here the model counts as a column of the table. Raising the count earlier would not suit
  // the search, which addresses the observations and the model through nCols.
  t->columnCount = nCols + 1;
  QZ_Var1D& obs = t->vars[nCols - 1];
  t->vars[nCols].count = n;
  t->vars[nCols].Set(n, obs.vmin, obs.vmax, "dWH", "m", 2);
  t->headerCount = 3;
  ApplyPressureRange();
  frame_->ShowTable();
}
