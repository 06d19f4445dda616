// The rock-physics frame, its calculator sheet, the material bank and the
// command that opens the frame on a pore-pressure document.
#include "rockphysics/ui/RockFrame.h"

#include <QFileInfo>
#include <QSplitter>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/LunaveApp.h"
#include "app/QZ_Doc.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Tabulate.h"
#include "core/TextReader.h"
#include "numerics/Funct.h"
#include "numerics/Rand.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"
#include "platform/MessageBox.h"
#include "app/FenrikDoc.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/FaultCalculators.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/ui/BaseParSheet.h"
#include "rockphysics/ui/LdmSheet.h"
#include "rockphysics/ui/ReservoirSheet.h"

using platform::GridColor;
namespace {
// Red goes in the low byte and blue in the third, so Rgb(255, 238, 221) is 0xDDEEFF, the reverse
// of the usual web order.
constexpr GridColor Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
}  // namespace

// ---------------------------------------------------------------- bank

CGridBank::CGridBank(QWidget* parent) : platform::Grid(parent) {}

// SetSheetNumber picks the sheet that the calls after it work on, so the loop sizes each sheet in
// turn and the fluid table is written after sheet 2 is picked again.
void CGridBank::OnSetup() {
  int font = AddFont("Arial", 16, 400);
  AddMenuItem(1000, "Menu");
  EnableMenu(true);
  SetTabWidth(280);
  AddTab("Rocks", 0);
  AddTab("Mines", 1);
  AddTab("Fluids", 2);
  SetNumberSheets(3);
  for (int s = 0; s < 3; ++s) {
    SetSheetNumber(s);
    SetDefFont(font);
    SetDefRowHeight(20);
    SetDefColWidth(80);
    SetNumberCols(8);
    // The fluid sheet needs one header row and five data rows, so ten are enough; the other two
    // get twenty.
    SetNumberRows(s == 2 ? 10 : 20);
    SetColWidth(0, 120);
  }
  SetSheetNumber(2);
  static const char* head[] = {"Name",       "K, GPa",      "Ro, kg/m^3",
                               "Visc., Pas", "SurfT., N/m", "Notes"};
  SetHeaderLine(0, head, 6);
  static const char* rows[5][6] = {
      {"Water", "2.25", "1000", "1e-3", "0.073", "Water"},
      {"Air", "0.05", "1.29", "1.5e-5", "     ", "Air"},
      {" g.CO2", "0.025", "124", "1.7e-5", "0.116", "Gaseous CO2 at 23C, 5MPa"},
      {"lq.CO2", "0.066", "700", "8.5e-5", "", "Liquid CO2 at 23C, 12MPa"},
      {"sc.CO2", "0.046", "620", "7e-5", "", "Super critical CO2 at 34C, 12MPa"}};
  // Row 0 holds the header, so record r goes to row r + 1.
  for (int r = 0; r < 5; ++r) SetDataLine(r + 1, rows[r], 6);
  // Leaves the first tab as the current sheet once the fluids have been filled in.
  SetSheetNumber(0);
}

// Writes n texts from column 0 and stretches the last one to column 7. n must be 1 to 8: with 0
// the join would start at column -1, and the sheet has eight columns.
void CGridBank::SetHeaderLine(long row, const char* const* t, int n) {
  for (int c = 0; c < n; ++c) {
    QuickSetText(c, row, t[c]);
    QuickSetBackColor(c, row, Rgb(238, 255, 238));
  }
  // With the six fluid headings this joins columns 5 to 7, which gives the notes the width of
  // three columns.
  JoinCells(n - 1, row, 7, row);
}

// Same layout as SetHeaderLine, but the name column gets its own tint. n has the same limits.
void CGridBank::SetDataLine(long row, const char* const* t, int n) {
  for (int c = 0; c < n; ++c) {
    QuickSetText(c, row, t[c]);
    QuickSetBackColor(c, row, c == 0 ? Rgb(255, 238, 221) : Rgb(221, 238, 255));
  }
  JoinCells(n - 1, row, 7, row);
  // Overrides the tint the loop has just given the last column, so it must come after the loop.
  QuickSetBackColor(n - 1, row, Rgb(238, 238, 238));
}

// The menu is rebuilt for each cell. A negative column or row is no data cell: the menu stays
// empty and false is returned.
bool CGridBank::OnMenuStart(int col, long row, int) {
  EmptyMenu();
  if (col < 0 || row < 0) return false;
  AddMenuItem(1001, "Copy");
  return true;
}

// The item number must stay the same as the one OnMenuStart gives to "Copy"; other items do
// nothing.
void CGridBank::OnMenuCommand(int, long, int, int item) {
  if (item == 1001) CopySelected();
}

// ---------------------------------------------------------------- calculator

SP_GridCalcu::SP_GridCalcu(SP_FitFrame* frame, QWidget* parent)
    : QZ_GridFit(parent), frame_(frame) {}

// Tabs and the sheet count come first, because each page builder begins by selecting its own
// sheet. The last call brings the sheet back to the first page.
void SP_GridCalcu::BuildPages() {
  SetTabWidth(280);
  AddTab("Elasticity", 0);
  AddTab("NDS", 1);
  SetNumberSheets(2);
  BuildElasticityPage();
  BuildNdsPage();
  SetSheetNumber(0);
}

// Row and column numbers here are a contract with OnElasticityCommand and ComputeModuli, which
// address the cells by the same literal numbers. Moving a row means changing all three, and
// OnCellTypeNotify for the rows it locks.
void SP_GridCalcu::BuildElasticityPage() {
  SetSheetNumber(0);
  SetupSheet(50, 4);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  SetTitleRow(0, "Elastic moduli in an istropic, linear elastic material", 1, 0);
  SetButtonCell(0, 1, " =.");
  // The number at the start of each choice matters: OnCellTypeNotify reads it with atoi to decide
  // which cells are open for input.
  SetDropListCell(1, 1, "0: Given E, v\n1: Given Lames\n2: Given Vp, Vs\n", "0: Given E, v");
  SetCellText(3, 1, "Select given parameters");
  SetParamRow(2, "Ramda", "31", "", "Lame's parameter Ramda");
  SetParamRow(3, "G", "22", "", "Shear modulus, Lame's parameter Myu");
  // The third text is the range of Poisson's ratio that the "Draw" button of row 8 uses.
  SetParamRow(4, "Pois", "", "0,0.5,0.005", "Poisson's ratio");
  SetParamRow(5, "K", "", "", "Bulk modulus");
  SetParamRow(6, "E", "", "", "Young's modulus");
  SetParamRow(7, "M", "", "", "P wave modulus");
  SetParamRow(8, "Vp/Vs,Vr/Vs", "", nullptr, "Darw Vp/Vs Vr/Vs as function of Poisson's ratio");
  SetButtonCell(2, 8, "Draw");
  SetParamRow(9, "Den", "2.2", "", "Density");
  SetParamRow(10, "Vp", "4.8", "", "P velocity");
  SetParamRow(11, "Vs", "2.78", "", "S velocity");
  SetParamRow(12, "Ve", "", "", "Extensional wave in a narrow bar");
  SetParamRow(13, "Vr", "", "",
              "Rayleigh wave phase velocity at the surface of an isotropic homogeneous elastic "
              "half-space.");
  SetTitleRow(20, "Permeability: from stable flow rate under constant differential pressure", 1, 0);
  SetParamRow(21, "L, R", "13.0", "5.0", "cm,     Length & radius of the sample");
  SetParamRow(22, "dP", "2", "--", "MPa,    Differential pressure");
  SetParamRow(23, "Visc.", "8.5e-4", "--", "Pa*s,   Viscosity of the fluid");
  SetParamRow(24, "Qv", "4", "--", "ml/min, Flow rate");
  SetButtonCell(0, 25, "K=.");
  SetCellText(1, 25, " ");
  SetCellText(2, 25, "--");
  SetCellText(3, 25, "mD,     Permeability");
  SetTitleRow(15,
              "Radiation pattern of a circular source on an elastic half-space (Miller and "
              "Pursey, 1954)",
              1, 0);
  SetParamRow(16, "r", "0.25", nullptr, "cm, Radius of the source");
  SetParamRow(17, "fai", "0", nullptr, "fai angle in spherical system. S source only");
  SetParamRow(18, "Result", nullptr, nullptr, "Caculate & draw radiation paterns");
  SetButtonCell(1, 18, "P-source");
  SetButtonCell(2, 18, "S-source");
  SetTitleRow(30, "Gas density by van der Waals equation", 1, 0);
  SetParamRow(31, "Gas:", nullptr, "", "Select gas");
  SetDropListCell(1, 31, "CO2\nCH4\n", "CO2");
  SetParamRow(32, "T0, G", "T0=15", "G=30", "T0, G(dC/km), Temperature and its gradient");
  SetButtonCell(0, 33, "D|V-P..");
  // Start, end and step, in the order in which OnElasticityCommand parses them; fewer than three
  // numbers stop the command.
  SetCellText(1, 33, "0.1,30,0.1MPa");
  SetCellText(3, 33, "Density & velocity versus P");
  SetButtonCell(0, 34, "D|V-H..");
  SetCellText(1, 34, "0,3,0.1km");
  SetCellText(3, 34, "Density & velocity versus H");
  SetButtonCell(0, 35, "D(t,p)=.");
  // These two range cells, pressure and temperature, serve the buttons of both row 35 and row 36,
  // so row 36 has no ranges of its own.
  SetCellText(1, 35, "p=0.1, 50, 0.5MPa");
  SetCellText(2, 35, "t=0, 50, 0.5");
  SetCellText(3, 35, "Draw density of (t,p)");
  SetButtonCell(0, 36, "V(t,p)=.");
  SetCellText(3, 36, "Draw P-velocity of (t,p)");
  SetTitleRow(40, "Q calculating fron relative power specturm to aluminum sample", 1, 0);
  SetParamRow(41, "c, x", "2.5", "50", "Velocity(km/s), and S-R distance(mm)");
  SetParamRow(42, "Slope", "-0.75", " ", "Slope of log(A/Aref)-frequency");
  SetParamRow(43, "Q=.", " ", "--", "Q: ln(A/Ar)=ln(10)*log(A/Ar) = [x/(2cQ)]fReq");
  SetButtonCell(0, 43, "Q=.");
  SetCellEditable(1, 43, 0);
  // choice 0: Poisson's ratio and E are given
  for (long r : {2, 3, 5, 7, 10, 11}) SetCellEditable(1, r, 0);
  // Density in row 9 is left out of both loops because it is an input for each of the three
  // choices.
  for (long r : {4, 6}) SetCellEditable(1, r, 1);
  // The page opens with its given values as they stand (Vp 4.8, Vs 2.78 and
  // empty moduli): nothing is computed until " =." is pressed.
}

// The common last step of the three input choices. lambda, G and density must be set before, and
// lambda + G must not be zero because two formulas divide by it. With lambda 31 and G 22,
// Poisson's ratio is 31/53/2 = 0.292, K is 45.67, E is 56.87 and M is 75.
void SP_GridCalcu::ComputeModuli() {
  // From lambda and G: everything else, velocities from the density.
  poisson = lambda / (lambda + G) / 2;
  K = lambda + 2 * G / 3;
  E = G * (3 * lambda + 2 * G) / (lambda + G);
  M = lambda + 2 * G;
  SetCellNumber(1, 2, lambda);
  SetCellNumber(1, 3, G);
  SetCellNumber(1, 4, poisson);
  SetCellNumber(1, 5, K);
  SetCellNumber(1, 6, E);
  SetCellNumber(1, 7, M);
  SetCellNumber(1, 9, density);
  // Without a positive density the velocity rows 8 and 10 to 13 keep what they showed before.
  // Moduli in GPa with density in g/cm^3 give km/s: M = 75 and density 2.2 give Vp = 5.84.
  if (density > 0) {
    double vp = std::sqrt(M / density), vs = std::sqrt(G / density);
    SetCellNumber(1, 10, vp);
    SetCellNumber(1, 11, vs);
    // A narrow bar is free to contract sideways, so its wave speed follows E and not the P-wave
    // modulus M.
    SetCellNumber(1, 12, std::sqrt(E / density));
    // RayleighRatio gives the surface-wave speed as a fraction of Vs, hence the product.
    SetCellNumber(1, 13, RayleighRatio(poisson) * vs);
    // A material with G = 0 has no S wave; the ratio is then shown as 0 instead of dividing by
    // zero.
    SetCellNumber(1, 8, vs > 0 ? vp / vs : 0);
  }
}

// The base class handles each message first and its result is dropped. After that a choice in the
// list only changes which cells can be edited, and messages 1 and 3 go to the handler of the
// current page. The message number is passed on because some commands answer to 1 and others to 3.
int SP_GridCalcu::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  if (row == 1 && col == 1 && msg == 101 && param) {
    // For this message param carries a pointer to the chosen text; "2: Given Vp, Vs" reads as 2.
    int choice = std::atoi(reinterpret_cast<const char*>(param));
    // Locks the whole set first and then opens the chosen pair, so no cell of the former choice
    // stays editable.
    for (long r : {2, 3, 4, 5, 6, 7, 10, 11}) SetCellEditable(1, r, 0);
    // Choice 0 opens rows 4 and 6 (Poisson's ratio, E), choice 1 rows 2 and 3 (the Lame
    // parameters), and any other number rows 10 and 11 (Vp, Vs).
    long a = choice == 0 ? 4 : (choice == 1 ? 2 : 10), b = choice == 0 ? 6 : (choice == 1 ? 3 : 11);
    SetCellEditable(1, a, 1);
    SetCellEditable(1, b, 1);
    return 1;
  }
  if (msg != 3 && msg != 1) return 0;
  if (GetSheetNumber() == 1)
    OnNdsCommand(col, row, msg);
  else
    OnElasticityCommand(col, row, msg);
  return 1;
}

// Column 1 holds a single value and column 2 a range for each parameter. In rows 4 to 8 the button
// in column 0 computes one number from the values, and the one in column 2 fills a table from the
// ranges. OnNdsCommand relies on these positions.
void SP_GridCalcu::BuildNdsPage() {
  SetSheetNumber(1);
  SetupSheet(30, 4);
  SetColWidth(1, 100);
  SetColWidth(2, 120);
  SetTitleRow(0,
              "Weibull distribution(P=1-exp(-(e/er)^m)) & none-linear behavior of rock "
              "deformation and fracturing",
              1, 0);
  // The value stands after an equals sign, which is why OnNdsCommand passes "=" when it reads this
  // column.
  SetParamRow(1, "er", "er=5.0", "-", "er: chracteristic strain");
  SetParamRow(2, "e", "e=2.0", "e=0,10,0.05", "e: straine ");
  SetParamRow(3, "m", "m=1.6", "logm=0.5,10,1.1", "m: inhomogeneous index ");
  SetParamRow(4, "P(e)=.", " ", "P(m,e)..", "P(m,e)=1-eps(-e/er)^(m)");
  SetParamRow(5, "Tao(e)=.", " ", "Tao(m,e)..", "tao(e)=e eps(-e/er)^(m)");
  SetParamRow(6, "Peak(m)=.", " ", "(ep,ek)(m)..", "ep=(1/m)^(1/m), ek=((m+1)/m)^(1/m)");
  SetParamRow(7, "(ef/ec)=.", " ", "Y(m)..", "Y=ef/ec=((2^m-1)/(mln2))^(1/m)");
  SetParamRow(8, "(tf/tc)=.", " ", "Y(m)..", "Y=tf/tc=((2^m-1)/(mln2))^(1/m)exp(ln2/(2^m-1)-1/m)");
  // Turns the texts just written into buttons with the same captions. Both captions are copied
  // first because SetButtonCell writes to the cells they come from. Column 1 shows results, so it
  // is locked.
  for (long r = 4; r <= 8; ++r) {
    const std::string a = QuickGetText(0, r), b = QuickGetText(2, r);
    SetButtonCell(0, r, a.c_str());
    SetButtonCell(2, r, b.c_str());
    SetCellEditable(1, r, 0);
  }
  SetTitleRow(10, "Entropy", 1, 0);
  SetParamRow(11, "TS..", "N=10000", nullptr, "Generate time series of length N");
  SetButtonCell(0, 11, "TS..");
  SetDropListCell(2, 11, "0:Uniform\n1:Gauss\n2:Exponential\n3:Fractal\n", "1:Gauss");
  // The single q goes into the entropies of rows 14 to 17, and the range into the table of the
  // "S(q)" button.
  SetParamRow(13, "q", "q=1.0", "q=0.0,6,0.05", "Range of the entropic index q");
}

namespace {
// Carries the third parameter through the tabulator, which knows just the base type with its two
// variables. The functions below cast back to this type, so they must be called with a WeibullArgs
// and no other argument object.
struct WeibullArgs : QZ_FormulaArgs {  // first e, second m
  double er = 5;
};
double WeibullP(QZ_FormulaArgs* a) {
  // The order is strain, index m, characteristic strain; WeibullTao passes the same order.
  double p[3] = {a->first, a->second, static_cast<WeibullArgs*>(a)->er};
  return QZ_Funct::WeibullCdf(p);
}
double WeibullTao(QZ_FormulaArgs* a) {
  double p[3] = {a->first, a->second, static_cast<WeibullArgs*>(a)->er};
  return QZ_Funct::WeibullWeighted(p);
}
// Strain at which e*exp(-e^m) is largest, in units of er: the derivative vanishes where m*e^m = 1.
// For m = 2 this is 0.707. m must be positive.
double PeakStrain(double m) { return std::pow(1 / m, 1 / m); }
// Strain at the inflection beyond the peak, where the second derivative vanishes and e^m = (m +
// 1)/m. For m = 2 this is 1.225.
double KneeStrain(double m) { return std::pow((m + 1) / m, 1 / m); }
}  // namespace

// All parameters are read up front, whichever button was pressed, so an edit in the cells takes
// effect at the next command. Single results go to column 1 of the same row. Table commands fetch
// the frame's table, fill it, set its row count and then show it, in that order.
void SP_GridCalcu::OnNdsCommand(int col, long row, long msg) {
  if (msg != 3) return;
  WeibullArgs w;
  w.er = GetCellValue(1, 1, "=", false);
  const double e = GetCellValue(1, 2, "=", false), m = GetCellValue(1, 3, "=", false);
  double q = GetCellValue(1, 13, "=", false);
  const std::string eRange = QuickGetText(2, 2), mRange = QuickGetText(2, 3);
  // Wide and long enough for the curve families below. The result is null when the frame has no
  // table or it cannot grow, so each caller tests it before writing.
  auto table = [&]() { return frame_->PrepareTable(32, 1001); };
  if ((row == 4 || row == 5) && col == 0) {
    w.first = e, w.second = m;
    SetCellNumber(1, row, row == 4 ? WeibullP(&w) : WeibullTao(&w));
  } else if ((row == 4 || row == 5) && col == 2) {
    QZ_MultiVarObj* t = table();
    if (!t) return;
    const QZ_FormulaLabels names{"e", "m", row == 4 ? "P" : "t"};
    // The strain range runs down the rows and each value of the m range makes one curve; er stays
    // fixed in w.
    t->TabulateFunctionVsFirst(row == 4 ? &WeibullP : &WeibullTao, &w, names, eRange.c_str(),
                               mRange.c_str(), 0);
    // The table may have room for more rows than were tabulated; this limits it to the filled
    // ones.
    t->dataRowCount = t->vars[0].count;
    frame_->ShowTable();
  } else if (row == 6 && col == 0) {
    SetCellText(1, 6, platform::StrFormat("P(e=%4.2f)=%f", m, PeakStrain(m)).c_str());
  } else if (row == 6 && col == 2) {
    QZ_MultiVarObj* t = table();
    if (!t) return;
    t->TabulateTwoFunctions(&PeakStrain, &KneeStrain, QZ_FormulaLabels{"m", "Knee", "Peak"},
                            mRange.c_str());
    // The names follow the order in which the functions were passed, PeakStrain first and
    // KneeStrain second, and replace the labels given to the tabulator.
    t->vars[1].name = "Peak";
    t->vars[2].name = "Knee";
    t->dataRowCount = t->vars[0].count;
    frame_->ShowTable();
  } else if ((row == 7 || row == 8) && col == 0) {
    SetCellText(
        1, row,
        platform::StrFormat("%f", row == 7 ? QZ_Funct::StrainRatio(m) : QZ_Funct::TimeRatio(m))
            .c_str());
  } else if ((row == 7 || row == 8) && col == 2) {
    QZ_MultiVarObj* t = table();
    if (!t) return;
    // These ratios depend on m alone, so a plain function pointer is enough and er and e play no
    // part.
    t->TabulatePlainFunction(row == 7 ? &QZ_Funct::StrainRatio : &QZ_Funct::TimeRatio,
                             QZ_FormulaLabels{"m", "", row == 7 ? "e_f/e_c" : "t_f/t_c"},
                             mRange.c_str());
    t->dataRowCount = t->vars[0].count;
    frame_->ShowTable();
  } else if (row == 11 && col == 0) {
    const double n = GetCellValue(1, 11, "=", false);
    // Written as a negated test so that a value that is not a number is refused too. The upper
    // limit also keeps the conversion to int further down within range.
    if (!(n >= 1 && n <= 1e7)) {
      platform::MessageBox::Show("The series length must be 1 to 10000000.");
      return;
    }
    std::unique_ptr<QZ_Rand> g;
    switch (GetCellChoice(2, 11)) {
      case 0: g = std::make_unique<QZ_Rand_Uni>(-0.5, 0.5); break;
      case 1: g = std::make_unique<QZ_Rand_Norm>(0.0, 0.5); break;
      case 2: g = std::make_unique<QZ_Rand_Expon>(1 / std::sqrt(0.5)); break;
      case 3: g = std::make_unique<QZ_Rand_Fract>(0.001, 0.2, -1.0); break;
      // An unknown choice leaves before the stored series is touched, so the entropy buttons keep
      // working on the earlier one.
      default: return;
    }
    // One block holds five rows of 100 values end to end: x, simulated density, theoretical
    // density, simulated and theoretical cumulative curve. It is a member because the entropy
    // commands read its second row later.
    series_.assign(500, 0.0);
    double* rows[5];
    for (int k = 0; k < 5; ++k) rows[k] = series_.data() + 100 * k;
    // The interval of width 5 is split into 100 bins of 0.05 each, and n random numbers are drawn
    // to fill them.
    g->TestHistogram(rows, -2.5, 2.5, 100, int(n));
    QZ_MultiVarObj* t = table();
    if (!t) return;
    static const char* kNames[5] = {"x", "p_sim", "pdf", "cdf_sim", "cdf"};
    for (int k = 0; k < 5; ++k) {
      std::copy(rows[k], rows[k] + 100, t->Column(k));
      // The x column gets the limits of the histogram and the other four the limits 0 to 1.
      t->vars[k].Set(100, k == 0 ? -2.5 : 0, k == 0 ? 2.5 : 1, kNames[k], "", k == 0 ? 1 : 2);
    }
    t->columnCount = 5;
    t->dataRowCount = 100;
    t->header[0] = g->text;
    t->headerCount = 1;
    frame_->ShowTable();
    // The entropy rows, once the sheet has a series.
    if (QuickGetText(0, 14) != "S(q=)") {
      // Written once. On later runs the label in row 14 is found, and the results of the earlier
      // series stay in column 1 until "S(q=)" is pressed again.
      SetParamRow(14, "S(q=)", "", nullptr, "Shannon entropy: -SUM(X(:).*logX(:))");
      SetParamRow(15, "", "", "S(q)", "Renyi entropy: -log(SUM(X(:).^q))/(q-1)");
      SetParamRow(16, "", "", nullptr, "Tsallis entropy: SUM(X(:) - X(:).^q)/(q-1)");
      SetParamRow(17, "", "", nullptr,
                  "escort Tsallis entropy: ( 1- SUM(X(:).^(1/q)).^(-q))/(q-1)");
      SetButtonCell(0, 14, "S(q=)");
      SetButtonCell(2, 15, "S(q)");
    }
  } else if (row == 14 && col == 0 && !series_.empty()) {
    // Skips the x row: the entropies are taken over the 100 simulated values that start at index
    // 100. The test for an empty series above guards this offset.
    const double* x = series_.data() + 100;
    SetCellText(
        1, 14,
        platform::StrFormat("E(q=%3.1f)=%f", q, QZ_Funct::ShannonEntropy(x, 100, &q)).c_str());
    SetCellText(
        1, 15, platform::StrFormat("I(q=%3.1f)=%f", q, QZ_Funct::RenyiEntropy(x, 100, &q)).c_str());
    SetCellText(
        1, 16,
        platform::StrFormat("S(q=%3.1f)=%f", q, QZ_Funct::TsallisEntropy(x, 100, &q)).c_str());
    SetCellText(1, 17,
                platform::StrFormat("eS(q=%3.1f)=%f", q, QZ_Funct::EscortTsallisEntropy(x, 100, &q))
                    .c_str());
  } else if (row == 15 && col == 2 && !series_.empty()) {
    QZ_MultiVarObj* t = table();
    if (!t) return;
    const double* x = series_.data() + 100;
    // The row capacity limits the number of steps, so a very fine range cannot write past the
    // columns. The default, 0 to 6 by 0.05, needs 121 rows.
    QZ_Range r(QuickGetText(2, 13), t->GetRowCapacity());
    const int n = std::min(r.count, t->GetRowCapacity());
    for (int i = 0; i < n; ++i) {
      // The entropy functions take q by address, so each step needs a variable of its own.
      double qi = r.GetValue(i);
      t->Column(0)[i] = qi;
      t->Column(1)[i] = QZ_Funct::RenyiEntropy(x, 100, &qi);
      t->Column(2)[i] = QZ_Funct::TsallisEntropy(x, 100, &qi);
      t->Column(3)[i] = QZ_Funct::EscortTsallisEntropy(x, 100, &qi);
    }
    static const char* kNames[4] = {"q", "Renyi", "Tsallis", "E.Tsaliis"};
    for (int k = 0; k < 4; ++k) {
      t->vars[k].count = n;
      if (k == 0)
        t->vars[0].Set(n, r.start, r.end, kNames[0], "", 1);
      else
        t->vars[k].SetRounded(n, kNames[k], "", 2);
    }
    t->columnCount = 4;
    t->dataRowCount = n;
    frame_->ShowTable();
  }
}

namespace {
// Gas state at pressure first (Pa) and temperature second (degrees C).
double Co2DensityAt(QZ_FormulaArgs* a) {
  double p[2] = {a->first, a->second};
  return QZ_Funct::Co2Density(p);
}
// Arguments come in the same order as in Co2DensityAt, since OnElasticityCommand calls either of
// them through one function pointer.
double Ch4DensityAt(QZ_FormulaArgs* a) {
  double p[2] = {a->first, a->second};
  return QZ_Funct::Ch4Density(p);
}
double Co2VelocityAt(QZ_FormulaArgs* a) {
  double p[2] = {a->first, a->second};
  return QZ_Funct::Co2SoundSpeed(p) / 1000;  // km/s
}
double Ch4VelocityAt(QZ_FormulaArgs* a) {
  double p[2] = {a->first, a->second};
  return QZ_Funct::Ch4SoundSpeed(p) / 1000;
}
}  // namespace

// Dispatches on row and column. The commands that accept message 1 are tested first; after the
// check for message 3 further down, no other message gets through. The members lambda, G and
// density are the link to ComputeModuli.
void SP_GridCalcu::OnElasticityCommand(int col, long row, long msg) {
  if (row == 1 && col == 0 && msg == 3) {
    density = GetCellValue(1, 9, nullptr, false);
    switch (GetCellChoice(1, 1)) {
      case 0: {  // E and Poisson's ratio
        double nu = GetCellValue(1, 4, nullptr, false), e = GetCellValue(1, 6, nullptr, false);
        // At 0.5 the factor 1 - 2*nu is zero and at -1 the factor 1 + nu is, and both stand in the
        // denominator of lambda. The negated form also rejects values that are not numbers.
        if (!(nu > -1 && nu < 0.5) || !(e > 0)) return;
        // E = 50 and Poisson's ratio 0.25 give G = 50/2.5 = 20 and lambda = 12.5/(1.25*0.5) = 20.
        G = e / (2 * (1 + nu));
        lambda = e * nu / ((1 + nu) * (1 - 2 * nu));
        break;
      }
      case 1:
        lambda = GetCellValue(1, 2, nullptr, false);
        G = GetCellValue(1, 3, nullptr, false);
        break;
      case 2: {
        double vp = GetCellValue(1, 10, nullptr, false), vs = GetCellValue(1, 11, nullptr, false);
        // Inverts the velocity formulas of ComputeModuli. The opening values, density 2.2, Vp 4.8
        // and Vs 2.78, give G = 17.0 and lambda = 50.69 - 34.0 = 16.68.
        G = density * vs * vs;
        lambda = density * vp * vp - 2 * G;
        break;
      }
      default: return;
    }
    // Keeps a zero or negative lambda + G out of the divisions in ComputeModuli. G = 0 with a
    // positive lambda is allowed, as for a fluid. On refusal the cells stay as they were, though
    // lambda and G already hold the new numbers.
    if (!(lambda + G > 0) || !(G >= 0)) return;
    ComputeModuli();
    return;
  }
  if (row == 35 || (row == 36 && col == 0 && msg == 1)) {
    // Density or P velocity of the gas over pressure (rows) and temperature (columns).
    const std::string gas = QuickGetText(1, 31);
    // The gas is recognised by its name inside the cell text; when neither is found, the command
    // ends before the table is touched.
    const bool co2 = gas.find("CO2") != std::string::npos,
               ch4 = gas.find("CH4") != std::string::npos;
    if (!co2 && !ch4) return;
    QZ_MultiVarObj* t = frame_->PrepareTable(32, 1001);
    if (!t) return;
    // Read from row 35 even for the velocity button of row 36.
    const std::string p = QuickGetText(1, 35), temps = QuickGetText(2, 35);
    QZ_FormulaArgs args;
    QZ_FormulaFn fn =
        row == 35 ? (co2 ? &Co2DensityAt : &Ch4DensityAt) : (co2 ? &Co2VelocityAt : &Ch4VelocityAt);
    const QZ_FormulaLabels names{"p", "t", row == 35 ? "Rho" : "Vp"};
    const int cols = t->TabulateFunctionVsFirst(fn, &args, names, p.c_str(), temps.c_str(), 0);
    // Column 0 is the pressure, so the unit of the result starts at column 1.
    for (int k = 1; k < cols; ++k) t->vars[k].unit = row == 35 ? "kg/m^3" : "km/s";
    t->dataRowCount = t->vars[0].count;
    frame_->ShowTable();
    return;
  }
  if (row == 18 && (col == 1 || col == 2) && msg == 1) {
    const double vp = GetCellValue(1, 10, nullptr, false), vs = GetCellValue(1, 11, nullptr, false);
    const double r = GetCellValue(1, 16, nullptr, false), fai = GetCellValue(1, 17, nullptr, false);
    SP_GridBasePar* bp = frame_->BasePar();
    // The wave frequency comes from the rock-fluid record of the base parameter sheet and is 0
    // when there is no sheet or record.
    const double f = bp && bp->RockFluid() ? bp->RockFluid()->frequency : 0;
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 200);
    if (!t) return;
    const int n = col == 1 ? PistonRadiationPattern(*t, r, vp, vs, f)
                           : ShearRadiationPattern(*t, r, vp, vs, f, fai);
    if (n == 0) {
      platform::MessageBox::Show("The radiation pattern needs positive velocities.");
      return;
    }
    frame_->ShowTable();
    return;
  }
  if (msg != 3) return;
  if (row == 43 && col == 0) {
    const double c = GetCellValue(1, 41, nullptr, false), x = GetCellValue(2, 41, nullptr, false);
    const double slope = GetCellValue(1, 42, nullptr, false);
    // Both c and the slope end up in a denominator; a question mark is shown instead of a number.
    if (!(c > 0) || slope == 0) {
      SetCellText(1, 43, "?");
      return;
    }
    // Distance in mm over velocity in km/s is a time in microseconds, so the slope has to be per
    // MHz. Amplitude that falls with frequency has a negative slope, and the minus sign turns that
    // into a positive Q: 50/(2*2.5*2.3026)/0.75 = 5.79 for the opening values.
    SetCellNumber(1, 43, -x / (2 * c * std::log(10.0)) / slope);
    return;
  }
  if (row == 25 && col == 0) {
    // Both sample sizes are in cm, as their cell says.
    double L = GetCellValue(1, 21, nullptr, false) * 0.01;
    double R = GetCellValue(2, 21, nullptr, false) * 0.01;
    // From here on everything is in SI units: MPa becomes Pa.
    double dP = GetCellValue(1, 22, nullptr, false) * 1e6;
    double visc = GetCellValue(1, 23, nullptr, false);
    // From ml/min to m^3/s: 4 ml/min is 4e-6/60 = 6.67e-8.
    double Q = GetCellValue(1, 24, nullptr, false) * 1e-6 / 60;
    // The permeability comes back in m^2 and is divided by the size of one millidarcy to suit the
    // unit in column 3.
    SetCellNumber(1, 25, SteadyFlowPermeability(L, R, dP, visc, Q) / kMilliDarcy);
  } else if (row == 8 && col == 2) {
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 1001);
    if (!t) return;
    PoissonVelocityRatios(*t, QuickGetText(2, 4).c_str());
    frame_->ShowTable();
  } else if ((row == 33 || row == 34) && col == 0) {
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 1001);
    if (!t) return;
    // Any text without "CH4" counts as CO2 here, while the (t,p) tables above need one of the two
    // names.
    bool ch4 = QuickGetText(1, 31).find("CH4") != std::string::npos;
    double a, b, s;
    // "0.1,30,0.1MPa" gives start 0.1, end 30 and step 0.1; the command stops if fewer than three
    // numbers are found.
    if (ParseRangeText(QuickGetText(1, row).c_str(), a, b, s) < 3) return;
    if (row == 33) {
      // Over pressure the temperature is constant, so T0 is used and the gradient is not. The
      // depth branch reads both.
      double temp = GetCellValue(1, 32, "=", false);
      ch4 ? Ch4DensityVelocityVsPressure(*t, temp, a, b, s)
          : Co2DensityVelocityVsPressure(*t, temp, a, b, s);
    } else {
      double t0 = GetCellValue(1, 32, "=", false), g = GetCellValue(2, 32, "=", false);
      ch4 ? Ch4DensityVelocityVsDepth(*t, t0, g, a, b, s)
          : Co2DensityVelocityVsDepth(*t, t0, g, a, b, s);
    }
    frame_->ShowTable();
  }
}

// ---------------------------------------------------------------- effective medium

SP_GridEM::SP_GridEM(SP_FitFrame* frame, QWidget* parent)
    : QZ_GridFit(parent), frame_(frame), dem_(std::make_unique<QZ_ElasticDEM>()) {}
// Defined where QZ_ElasticDEM is a complete type, which the unique_ptr dem_ needs in order to
// delete it.
SP_GridEM::~SP_GridEM() = default;

// Same order as in the calculator: tabs, sheet count, pages, then back to the first sheet.
void SP_GridEM::BuildPages() {
  SetTabWidth(280);
  AddTab("EM", 0);
  AddTab("DEM", 1);
  SetNumberSheets(2);
  BuildEmPage();
  BuildDemPage();
  SetSheetNumber(0);
}

// OnEmCommand finds its inputs by these row and column numbers. The opening fractions of the three
// phases add up to 1: 0.584 + 0.146 + 0.27.
void SP_GridEM::BuildEmPage() {
  SetSheetNumber(0);
  SetupSheet(30, 5);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 90);
  SetTitleRow(0, "Effective Mediua", 1, 0);
  SetTitleRow(1, " Hashin-Shtrikman bounds: more than two phases", 1, 0);
  SetTextRow(2, "Phase", "K", "G", "Fraction");
  SetParamRow(3, "1", "36", "45", "0.584", "modulus and fraction of phase-1");
  SetParamRow(4, "2", "75", "31", "0.146", "modulus and fraction of phase-2");
  SetParamRow(5, "3", "2.2", "0", "0.27", "modulus and fraction of phase-3");
  SetParamRow(6, "4", "-", "-", "-", "modulus and fraction of phase-4");
  SetParamRow(7, "5", "-", "-", "-", "modulus and fraction of phase-5");
  SetButtonCell(0, 8, "=");
  SetParamRow(9, "", "-", "-", "-Upper bound");
  SetCellText(1, 8, "-");
  SetCellText(2, 8, "-");
  SetCellText(3, 8, "-");
  SetCellText(4, 8, "Lower bound");
  SetTitleRow(10, "  Hashin-Shtrikman bounds: two phases", 1, 0);
  SetTextRow(11, "", "Phase-1", "Phase-2", " ");
  SetParamRow(12, "K", "36", "2.2", nullptr, "Bulk moduli");
  SetParamRow(13, "G", "45", "0", nullptr, "Shear moduli");
  // The single fraction feeds the buttons of rows 17 and 18.
  SetParamRow(15, "F-2", "0.2", "0, 1, 0.05", nullptr, "Fraction of phase-2");
  SetTextRow(16, "", "HS-", "HS+", "-/+: lower/upper bound");
  SetButtonCell(0, 17, "Ke=..");
  SetCellText(4, 17, "Effective K");
  SetButtonCell(0, 18, "Ge=..");
  SetCellText(4, 18, "Effective G");
  SetParamRow(19, "HS bounds vs {C15}", "", nullptr, nullptr,
              "HS bounds as function of the fraction of phase-2");
  SetButtonCell(2, 19, "Draw");
  SetParamRow(20, "Nom. HS+- vs {C15}", "", nullptr, nullptr,
              " Normalized HS bounds as function of the fraction of phase-2");
  SetButtonCell(2, 20, "Draw");
  SetTitleRow(21, "Dry rock compressibility at constant Pp, 1/Kdry = 1/Ko + Fai/Kfai)", 1, 1);
  SetParamRow(22, "K_0", "36", " ", nullptr, "bulk modulus of mineral material");
  SetParamRow(24, "Kdry/Ko vs Porosity", "", nullptr, nullptr,
              "Kdry/Ko vs Porosity with various Kfai/Ko");
  SetButtonCell(2, 24, "Draw");
  SetTextRow(25, "Data", "Kdry/Ko", "Porosity");
  SetParamRow(26, "#1", "0.4", "0.2", nullptr, "Data point for fluid-a");
}

// The DEM page gets every message with its parameter, while the EM page gets message 3 alone. A
// negative column is left to the base class.
int SP_GridEM::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  if (GetSheetNumber() == 1)
    OnDemCommand(col, row, msg, param);
  else if (msg == 3)
    OnEmCommand(col, row);
  return 1;
}

void SP_GridEM::OnEmCommand(int col, long row) {
  // Strict reader: false when the cell does not begin with a number, as with "-" or an empty cell,
  // and for infinite values. The caller must not use v after a false result.
  auto num = [this](int c, long r, double& v) {
    std::string t = QuickGetText(c, r);
    return std::sscanf(t.c_str(), "%lf", &v) == 1 && std::isfinite(v);
  };
  if (row == 8 && col == 0) {
    // The first three phases with their fractions as given ("-" reads 0).
    double K[3], G[3], f[3];
    for (int i = 0; i < 3; ++i) {
      K[i] = GetCellValue(1, 3 + i, "=", true);
      G[i] = GetCellValue(2, 3 + i, "=", true);
      f[i] = GetCellValue(3, 3 + i, "=", true);
    }
    const int n = 3;
    double b[4];
    HashinShtrikmanBounds(K, G, f, n, b);
    // The bounds come in pairs, lower and upper K, then lower and upper G. Row 8 takes the lower
    // ones (0 and 2) and row 9 the upper ones (1 and 3).
    SetCellNumber(1, 8, b[0]);
    SetCellNumber(2, 8, b[2]);
    SetCellNumber(1, 9, b[1]);
    SetCellNumber(2, 9, b[3]);
    return;
  }
  double K1, K2, G1, G2;
  // The commands below this line run only when all four moduli of the two-phase block are numbers.
  if (!num(1, 12, K1) || !num(2, 12, K2) || !num(1, 13, G1) || !num(2, 13, G2)) return;
  if (row == 17 || row == 18) {
    double x, b[4];
    if (col != 0 || !num(1, 15, x)) return;
    HashinShtrikmanBounds2(K1, G1, K2, G2, x, b);
    // Row 17 shows the pair for K and row 18 the pair for G, lower bound in column 1 and upper in
    // column 2.
    SetCellNumber(1, row, row == 17 ? b[0] : b[2]);
    SetCellNumber(2, row, row == 17 ? b[1] : b[3]);
  } else if ((row == 19 || row == 20) && col == 2) {
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 101);
    if (!t) return;
    // The last argument is 1 for the normalized curves of row 20 and 0 for the plain ones of row
    // 19.
    HashinShtrikmanTable(*t, K1, G1, K2, G2, row == 20 ? 1 : 0);
    frame_->ShowTable();
  } else if (row == 24 && col == 2) {
    QZ_MultiVarObj* t = frame_->PrepareTable(12, 41);
    if (!t) return;
    DryModulusCurves(*t, GetCellValue(1, 22, "=", true), 0);
    frame_->ShowTable();
  }
}

// ---------------------------------------------------------------- fluid

SP_GridFluid::SP_GridFluid(SP_FitFrame* frame, QWidget* parent)
    : QZ_GridFit(parent), frame_(frame) {}

void SP_GridFluid::BuildPages() {
  SetTabWidth(280);
  AddTab("Fluid", 0);
  SetNumberSheets(1);
  BuildFluidPage();
  SetSheetNumber(0);
}

// OnFluidCommand and ShowDemData use these row numbers directly. The blocks feed each other: the
// mixing buttons write the fluid density of row 22 for the Gassmann block, and the DEM drawings
// take their mineral, fluid and aspect-ratio values from the rows above them.
void SP_GridFluid::BuildFluidPage() {
  SetSheetNumber(0);
  SetupSheet(50, 4);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  SetTitleRow(0, "Equivalent bulk modulus of 2 fluids", 1, 0);
  SetParamRow(1, "Kw, Kn", "2.2", "0.13", "Bulk modulus of wetting & non-wetting fluids)");
  SetParamRow(2, "Sw", ".5", "0,1,.01", "Volumetric fraction of wetting fluid");
  SetParamRow(3, "e", "20", nullptr, "e-parameter in Brie's model");
  SetButtonCell(0, 4, "K_fl_B=.");
  SetCellText(3, 4, "Brie's model: Kf = (Kw-Kn)*Sw^e+Kn");
  SetButtonCell(0, 5, "K_fl_R=.");
  SetCellText(3, 5, "Reuss (lower) bound: 1/Kf = Sw/Kw + (1-Sw)/Kn");
  SetButtonCell(0, 6, "K_fl_V=.");
  SetCellText(3, 6, "Voigt (upper) bound: Kf = Sw*Kw + (1-Sw)*Kn");
  // The law picked here also governs the Vp and Vp/Vs drawings of rows 34 to 37, but only after "K
  // vs Sw..." has been pressed.
  SetDropListCell(0, 7, "Brie\nReuss\nVoigt\n", "Brie");
  SetButtonCell(2, 7, "K vs Sw...");
  SetCellText(3, 7, "K_R, K_V, K_B as function of Sw");
  SetParamRow(8, "Dw, Dn", "1.0", "0.01", "Density of fluid-w and fluid-n");
  SetTitleRow(10, "Gassmann's Relations", 1, 0);
  SetParamRow(11, "K_0", "36", " ", "bulk modulus of mineral material");
  SetParamRow(12, "G_0", "32", " ", "shear modulus of mineral material");
  SetParamRow(13, "K_fl", "2.2", " ", "effective bulk modulus of pore fluid");
  SetParamRow(14, "Fai", ".2", " ", "porosity");
  SetParamRow(15, "K_dry", "12", " ", "effective bulk modulus of dry rock");
  SetParamRow(16, "G_dry", "10", " ", "effective shear modulus of dry rock");
  SetButtonCell(0, 17, "K_sat=.");
  SetCellText(3, 17, "effective bulk modulus of the rock with pore fluid");
  SetParamRow(18, "G_sat", " ", " ", "effective shear modulus of the rock with pore fluid");
  SetParamRow(19, "(Vp/Vs)~", " ", " ", "Vp/Vs / (Vp/Vs)0, Vp/Vs = sqrt[(K+4G/3)/G])");
  SetParamRow(20, "(Vs)~", " ", " ", "Vs/Vs(0), =sqrt[G Do/(Go Dsat)])");
  SetParamRow(21, "Do", "2.2", " ", "Density of mineral material");
  SetParamRow(22, "Dfl", "0.2", " ", "Density of fluid");
  SetTitleRow(25,
              "Vp/Vs in cracked rocks, normalized to their intrinsic values in terms of crack "
              "density and water saturation.",
              2, 0);
  SetParamRow(26, "Alfa", "0.01", "", "Aspect ratio");
  SetParamRow(27, "CD", "0.2", "", "Crack density, 3Fai/(4*PI*Alfa)");
  SetButtonCell(0, 28, "Fai=.");
  SetCellText(3, 28, "Porosity =4*c*Pi*Alfa/3");
  SetTitleRow(30, "DEM model", 1, 1);
  SetTextRow(31, "Fai", "Kdry", "Gdry", " ");
  // Columns 0 to 2 become one wide cell, since ShowDemData writes a whole sentence into column 0.
  JoinCells(0, 32, 2, 32);
  SetCellText(3, 32, "<=Paste DEM results here");
  JoinCells(0, 33, 2, 33);
  SetCellText(3, 33, " ");
  // Fills in the state at the time the page is built; OnFluidCommand calls it again before each
  // DEM drawing.
  ShowDemData();
  const char* const kDraw[6][2] = {{"(Vp/Vs)~ vs (F,S)", "V(F, S) using kf_R or kf_V"},
                                   {"(Vp/Vs)~ vs (S,F)", "V(S, F) using kf_R or kf_V"},
                                   {"Vp vs (F,S)", "V(F, S) using kf_R or kf_V"},
                                   {"Vp vs (S,F)", "V(S, F) using kf_R or kf_V"},
                                   {"Vs vs (F,S)", "V(F, S) using kf_R or kf_V"},
                                   {"Vs vs (S,F)", "V(S, F) using kf_R or kf_V"}};
  // Button k sits in row 34 + k, and the switch in OnFluidCommand tells the six drawings apart by
  // that row.
  for (int k = 0; k < 6; ++k) {
    SetCellText(0, 34 + k, kDraw[k][0]);
    JoinCells(0, 34 + k, 1, 34 + k);
    SetButtonCell(2, 34 + k, "Draw");
    SetCellText(3, 34 + k, kDraw[k][1]);
  }
  SetTitleRow(41, "Linear form of Gassmann's relation, K/Ko = Kp/(Kp + Ko Fai) (Mavko et al.)", 1,
              1);
  SetCellText(0, 42, "Data");
  SetCellText(1, 42, "K/Ko");
  SetCellText(2, 42, "Porosity");
  SetParamRow(43, "Fluid-a", "0.4", "0.2", "Data point for fluid-a");
  SetButtonCell(0, 44, "Fluid-w=.");
  SetCellText(3, 44, "Show results");
}

// Sums up the document's DEM results in two cells. No frame, another kind of document and an empty
// result all read as zero steps. Only the porosity is tested for being empty, so the dry moduli
// must be stored together with it.
void SP_GridFluid::ShowDemData() {
  auto* d = dynamic_cast<CFenrikDoc*>(frame_ ? frame_->GetDoc() : nullptr);
  const size_t n = d ? d->DemPorosity().size() : 0;
  if (n == 0) {
    SetCellText(0, 32, "No DEM data");
    SetCellText(0, 33, "(EM/DEM, Start.. with dry inclusions)");
    return;
  }
  SetCellText(0, 32, platform::StrFormat("%d DEM steps, Fai 0 - %.4f", int(n),
                                         d->DemPorosity().back())
                         .c_str());
  SetCellText(0, 33, platform::StrFormat("Kdry %.3f - %.3f, Gdry %.3f - %.3f", d->DemDryK()[0],
                                         d->DemDryK().back(), d->DemDryG()[0], d->DemDryG().back())
                         .c_str());
}

int SP_GridFluid::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0 || msg != 3) return 0;
  OnFluidCommand(col, row);
  return 1;
}

// The cells are the only inputs apart from the DEM results in the document and the member mixing,
// which keeps the last chosen mixing law between commands.
void SP_GridFluid::OnFluidCommand(int col, long row) {
  auto v = [this](int c, long r) {
    return static_cast<double>(GetCellValue(c, r, nullptr, false));
  };
  const double Kw = v(1, 1), Kn = v(2, 1), Sw = v(1, 2), e = v(1, 3);
  // Any of the three buttons refreshes all three models, so the results always belong to the same
  // inputs.
  if (row >= 4 && row <= 6 && col == 0) {
    SetCellNumber(1, 4, BrieModulus(Kw, Kn, Sw, e));
    SetCellNumber(1, 5, ReussModulus(Kw, Kn, Sw));
    SetCellNumber(1, 6, VoigtModulus(Kw, Kn, Sw));
    // Overwrites the fluid density that the Gassmann block uses with the volume average of the two
    // fluids. The opening values give 1.0*0.5 + 0.5*0.01 = 0.505.
    SetCellNumber(1, 22, v(1, 8) * Sw + (1 - Sw) * v(2, 8));
  } else if (row == 7 && col == 2) {
    std::string choice = QuickGetText(0, 7);
    // Codes: 0 Reuss, 1 Voigt, 2 Brie. A text that matches none of them leaves the former law in
    // force.
    if (choice.find("Brie") != std::string::npos)
      mixing = 2;
    else if (choice.find("Reuss") != std::string::npos)
      mixing = 0;
    else if (choice.find("Voigt") != std::string::npos)
      mixing = 1;
    QZ_MultiVarObj* t = frame_->PrepareTable(8, 1001);
    if (!t) return;
    // The Brie curve uses the exponent of row 3.
    FluidMixingCurves(*t, Kw, Kn, QuickGetText(2, 2).c_str(), 0, e);
    frame_->ShowTable();
  } else if (row == 17 && col == 0) {
    const double K0 = v(1, 11), G0 = v(1, 12), Kf = v(1, 13), phi = v(1, 14);
    const double Kd = v(1, 15), Gd = v(1, 16), Do = v(1, 21), Dfl = v(1, 22);
    const double Ks = GassmannModulus(Kd, K0, Kf, phi);
    // Vp/Vs from the moduli alone; the density cancels. The mineral values 36 and 32 give
    // sqrt(1.125 + 1.333) = 1.568.
    auto r = [](double K, double G) { return std::sqrt(K / G + 4.0 / 3); };
    // The saturated rock's density, not the fluid's, divides the shear modulus.
    const double Dsat = (1 - phi) * Do + phi * Dfl;
    SetCellNumber(1, 17, Ks);
    // In Gassmann's theory the pore fluid carries no shear, so the saturated shear modulus equals
    // the dry one.
    SetCellNumber(1, 18, Gd);
    SetCellNumber(1, 19, r(Ks, Gd) / r(K0, G0));
    // Vs relative to that of the solid mineral. With the opening values the saturated density is
    // 0.8*2.2 + 0.2*0.2 = 1.80, and the ratio is sqrt(10*2.2/(32*1.80)) = 0.618.
    SetCellNumber(1, 20, std::sqrt(Gd * Do / (G0 * Dsat)));
  } else if (row == 28 && col == 0) {
    // Aspect ratio 0.01 and crack density 0.2 give a porosity of 0.00838.
    SetCellNumber(1, 28, 4 * 3.14159265358979323846 * v(1, 26) * v(1, 27) / 3);
  } else if (row >= 34 && row <= 39 && col == 2) {
    // The DEM results may have changed since the page was built, so the summary is renewed before
    // they are drawn.
    ShowDemData();
    auto* d = dynamic_cast<CFenrikDoc*>(frame_->GetDoc());
    const int nDEM = d ? int(d->DemPorosity().size()) : 0;
    if (nDEM < 1) {
      platform::MessageBox::Show("No DEM data");
      return;
    }
    float from, to, step, unit;
    bool isLog;
    // Takes the saturations from the range cell of row 2.
    GetCellRange(2, 2, from, to, step, unit, isLog);
    std::vector<double> sw;
    // A zero or negative step, or an end below the start, leaves the list empty, and this also
    // keeps the division valid.
    if (step > 0 && to >= from) {
      // Adding 0.5 rounds to the nearest step, so "0,1,.01" gives 101 values even if the quotient
      // falls just below 100. At most 1000 values are taken.
      const int n = std::min(1000, int((to - from) / step + 0.5) + 1);
      // Rounding may carry the last value a little beyond the end of the range, hence the limit.
      for (int i = 0; i < n; ++i) sw.push_back(std::min<double>(from + i * step, to));
    }
    // With no usable range the curves are drawn for the single saturation in column 1.
    if (sw.empty()) sw.push_back(Sw);
    const double mineral[3] = {v(1, 11), v(1, 12), v(1, 21)};
    // Each triple holds bulk modulus, shear modulus and density, like the mineral above; the shear
    // modulus of a fluid is 0.
    const double wet[3] = {Kw, 0, v(1, 8)}, non[3] = {Kn, 0, v(2, 8)};
    const double alfa = v(1, 26);
    const double *phi = d->DemPorosity().data(), *K = d->DemDryK().data(),
                 *G = d->DemDryG().data();
    // Needs one row per DEM step, and at least 101 rows even when there are few steps.
    QZ_MultiVarObj* t = frame_->PrepareTable(40, std::max(nDEM, 101));
    if (!t) return;
    const int ns = int(sw.size());
    int cols = 0;
    // Rows 34, 36 and 39 draw against porosity and take the saturation list; rows 35, 37 and 38
    // draw against saturation and do without it. The two Vs drawings take no mixing law, because
    // the fluid changes Vs through the density alone.
    switch (row) {
      case 34:
        cols = DemShearRatioCurves(*t, mineral, wet, non, alfa, phi, K, G, nDEM, sw.data(), ns,
                                   mixing, e);
        break;
      case 35:
        cols = DemShearRatioSaturationCurves(*t, mineral, wet, non, alfa, phi, K, G, nDEM, mixing,
                                             e);
        break;
      case 36:
        cols = DemVpCurves(*t, mineral, wet, non, alfa, phi, K, G, nDEM, sw.data(), ns, mixing, e);
        break;
      case 37:
        cols = DemVpSaturationCurves(*t, mineral, wet, non, alfa, phi, K, G, nDEM, mixing, e);
        break;
      case 38: cols = DemVsSaturationCurves(*t, mineral, wet, non, alfa, phi, K, G, nDEM); break;
      default:
        cols = DemVsCurves(*t, mineral, wet, non, alfa, phi, K, G, nDEM, sw.data(), ns);
        break;
    }
    // Zero columns mean that nothing was drawn, and the panes stay as they are.
    if (cols > 0) frame_->ShowTable();
  } else if (row == 44 && col == 0) {
    QZ_MultiVarObj* t = frame_->PrepareTable(12, 41);
    if (!t) return;
    // The non-wetting fluid goes first here, the reverse of the order in FluidMixingCurves.
    ModulusRatioCurves(*t, v(1, 11), Kn, Kw);
    frame_->ShowTable();
  }
}

// ---------------------------------------------------------------- frame

namespace {
// Ignores the initial update that OpenRockPhysicsFrame sends to the views of the new frame; by
// then OnCreateClient has already built the calculator's grid and pages.
class CalcuView : public QZ_GridHostView {
public:
  explicit CalcuView(SP_GridCalcu* sheet) : QZ_GridHostView(sheet), calc_(sheet) {}
  void OnInitialUpdate() override {}
  SP_GridCalcu* calc_;
};
class BankView : public QZ_GridHostView {
public:
  explicit BankView(CGridBank* bank) : QZ_GridHostView(bank) {}
};
// The graph of the frame draws the table YY-X first.
class GraphViewDem : public CGraphView {
public:
  GraphViewDem() { SetPlotMode(kYYX); }
};
}  // namespace

SP_FitFrame::SP_FitFrame(QWidget* parent) : QZ_Frame(parent) {}
SP_FitFrame::~SP_FitFrame() = default;

// Builds the panes from left to right: the base parameters above the sheet tabs, then the data and
// bank tabs above the input, graph and hints tabs. It returns false at the first view that cannot
// be made, and OpenRockPhysicsFrame then deletes the half-built frame.
bool SP_FitFrame::OnCreateClient(platform::CreateContext& ctx) {
  auto* outer = new QSplitter(Qt::Horizontal, this);
  auto* column = new QSplitter(Qt::Vertical, outer);
  // Comes before the other sheets because the LDM sheet is given this pointer when it is
  // constructed.
  basePar_ = new SP_GridBasePar(this);
  auto* bp = CreateView(ctx, [this] { return new QZ_GridHostView(basePar_); });
  if (!bp) return false;
  column->addWidget(bp->Widget());
  // The grid has to exist before BuildPages can add tabs and cells to it; the other sheets follow
  // the same order.
  basePar_->CreateGrid();
  basePar_->BuildPages();
  left_ = new QTabWidget(column);
  left_->setTabPosition(QTabWidget::South);
  auto* right = new QSplitter(Qt::Vertical, outer);
  upper_ = new QTabWidget(right);
  upper_->setTabPosition(QTabWidget::West);
  lower_ = new QTabWidget(right);
  lower_->setTabPosition(QTabWidget::West);

  // No factory is passed, so the view comes from the context, which OpenRockPhysicsFrame has set
  // to the document's own text view.
  platform::View* input = CreateView(ctx);
  if (!input) return false;
  lower_->addTab(input->Widget(), QStringLiteral("Input"));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new GraphViewDem(); }));
  if (!graph_) return false;
  // The calculators' curves show whole in the pane.
  graph_->SetFitToPane(true);
  lower_->addTab(graph_->Widget(), QStringLiteral("Graph"));
  hints_ = static_cast<platform::WebView*>(CreateView(ctx, [] { return new platform::WebView(); }));
  if (!hints_) return false;
  lower_->addTab(hints_, QStringLiteral("Hints"));
  lower_->setCurrentIndex(0);

  calc_ = new SP_GridCalcu(this);
  auto* cv = static_cast<CalcuView*>(CreateView(ctx, [this] { return new CalcuView(calc_); }));
  if (!cv) return false;
  left_->addTab(cv, QStringLiteral("Calculator"));
  calc_->CreateGrid();
  calc_->BuildPages();
  // A sheet in its host view as a tab of the left pane, its pages built.
  auto addSheet = [&](auto* sheet, const char* title) {
    // The sheet is wrapped in its host view first, then gets its grid and its pages. A false
    // result must end OnCreateClient, as each caller below does.
    auto* view = CreateView(ctx, [sheet] { return new QZ_GridHostView(sheet); });
    if (!view) return false;
    left_->addTab(view->Widget(), QString::fromLatin1(title));
    sheet->CreateGrid();
    sheet->BuildPages();
    return true;
  };
  em_ = new SP_GridEM(this);
  if (!addSheet(em_, "EM/DEM")) return false;
  fluid_ = new SP_GridFluid(this);
  if (!addSheet(fluid_, "Fluid")) return false;
  ldm_ = new SP_GridLDM(this, basePar_);
  if (!addSheet(ldm_, "LDM")) return false;
  reservoir_ = new SP_GridReservoir(this);
  if (!addSheet(reservoir_, "Reservoir")) return false;

  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  if (!data_) return false;
  upper_->addTab(data_, QStringLiteral("Modeling"));
  bank_ = new CGridBank();
  auto* bv = CreateView(ctx, [this] { return new BankView(bank_); });
  if (!bv) return false;
  upper_->addTab(bv->Widget(), QStringLiteral("Bank"));
  // No BuildPages call follows, because the bank writes its tables in OnSetup.
  bank_->CreateGrid();

  outer->setStretchFactor(0, 2);
  outer->setStretchFactor(1, 3);
  // The graph pane gets three quarters of the height: a plot fitted into it
  // keeps its texts at a readable size.
  right->setStretchFactor(0, 1);
  right->setStretchFactor(1, 3);
  setWidget(outer);
  // The text view becomes the active one, matching the "Input" tab that was made current above.
  SetActiveView(input);
  // OpenReference puts this folder in front of each page name.
  SetReferenceFolder(CLunaveApp::WebBaseAddress());
  return true;
}

// A nonzero argument also brings the tab to the front. The result is null until OnCreateClient has
// made the pane, and the data and graph getters work the same way.
platform::WebView* SP_FitFrame::GetHtmlPane(int activate) {
  if (activate && hints_) lower_->setCurrentWidget(hints_);
  return hints_;
}

// Checks that a local help page exists before handing over to the base class, so a missing page
// gives a message and not an empty pane. An address that contains "http" goes through without the
// check.
void SP_FitFrame::OpenReference(const std::string& name, int inPane) {
  const std::string address = ReferenceFolder() + name;
  if (address.find("http") == std::string::npos) {
    // The part from "#" on is a place within the page and not part of the file name. Without a "#"
    // the whole address is kept.
    const std::string path = address.substr(0, address.find('#'));
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
      platform::MessageBox::Show(
          platform::StrFormat("The help page %s cannot be found.", path.c_str()));
      return;
    }
  }
  QZ_Frame::OpenReference(name, inPane);
}

// Looks for a link in three steps: a "?=" key word in the clicked cell, then one in the help
// column of that row, then a place in the common help page built from key and row. Key "Elast" and
// row 4 give Petrane.htm#Elast_004. An explicit link is opened with pane flag 0 and the common
// page with 1.
void OpenSheetHelp(QZ_Frame* frame, const QZ_GridFit& sheet, int col, long row, const char* key,
                   int helpCol, const char* folder) {
  if (!frame || row < 0) return;
  // A click on the row header has column -1 and is treated as a click on column 0.
  std::string name = GetKeyWord(sheet.QuickGetText(std::max(col, 0), row), "?=", "");
  if (name.empty()) name = GetKeyWord(sheet.QuickGetText(helpCol, row), "?=", "");
  if (!name.empty())
    frame->OpenReference(platform::StrFormat("%s/%s", folder, name.c_str()), 0);
  else
    frame->OpenReference(
        platform::StrFormat("%s/Petrane.htm#%s_%03d", folder, key, static_cast<int>(row)), 1);
}

void SP_GridCalcu::ShowHelp(int col, long row) {
  OpenSheetHelp(frame_, *this, col, row, GetSheetNumber() == 0 ? "Elast" : "Funct", 3,
                "Qam_Petrane");
}

void SP_GridEM::ShowHelp(int, long row) {
  // This sheet's links always open outside the frame, without the folder.
  if (frame_ && row >= 0)
    frame_->OpenReference(
        platform::StrFormat("Petrane.htm#%s_%03d", GetSheetNumber() == 0 ? "em" : "dem",
                            static_cast<int>(row)),
        0);
}

void SP_GridFluid::ShowHelp(int col, long row) {
  OpenSheetHelp(frame_, *this, col, row, "Fluid", 3, "Qam_Petrane");
}

// Null when there is no document or it is not a QZ_Doc, so callers must test the result.
QZ_Doc* SP_FitFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

CGridViewData* SP_FitFrame::GetDataPane(int activate) {
  if (activate && data_) upper_->setCurrentWidget(data_);
  return data_;
}
CGraphView* SP_FitFrame::GetGraphPane(int activate) {
  if (activate && graph_) lower_->setCurrentWidget(graph_->Widget());
  return graph_;
}
QZ_MultiVarObj* SP_FitFrame::GetDocTable() {
  QZ_Doc* d = GetDoc();
  return d ? d->GetTable() : nullptr;
}

// Forwards to the free function, which works for any QZ_Frame and so also serves sheets hosted by
// another frame.
QZ_MultiVarObj* SP_FitFrame::PrepareTable(int columns, int rows) {
  return QZ_PrepareFrameTable(this, columns, rows);
}

// Returns the document's table with room for at least the given size, or null without a frame or
// table or when the memory cannot be had. Callers must test for null before writing.
QZ_MultiVarObj* QZ_PrepareFrameTable(QZ_Frame* frame, int columns, int rows) {
  QZ_MultiVarObj* t = frame ? frame->GetDocTable() : nullptr;
  if (!t) return nullptr;
  if (t->GetColumnCapacity() < columns || t->GetRowCapacity() < rows) {
    // Each dimension keeps the larger of old and new, so growing one never shrinks the other: a
    // table of 32 by 500 asked for 8 by 1001 becomes 32 by 1001.
    if (!t->Allocate(std::max(columns, t->GetColumnCapacity()),
                     std::max(rows, t->GetRowCapacity())))
      return nullptr;
  }
  // Runs on each request, whether or not the table had to grow. Callers go on to use the capacity
  // checked above, so this call must leave it in place.
  t->Allocate(0, 0);
  return t;
}

// To be called after the columns, names and row count are set. Data and graph sit in different tab
// groups, so bringing both to the front shows them together.
void SP_FitFrame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (!t) return;
  // The data pane is also given the graph. It is fetched without activation here and brought
  // forward in the next step.
  if (CGridViewData* d = GetDataPane(1)) d->SetTable(t, GetGraphPane(0));
  if (CGraphView* g = GetGraphPane(1)) {
    // After a grid picture the table is drawn as the frame's curves again.
    if (g->PlotMode() == CGraphView::kPicture) g->SetPlotMode(CGraphView::kYYX);
    g->SetTable(t);
  }
}

namespace {
// Filled by AddRockPhysics and used as the default view factory of each rock-physics frame.
platform::DocTemplate::ViewFactory g_baseView;  // the row's text view
}  // namespace

// Opens a second frame on the document that the calling frame shows, so both work on the same
// table and DEM results. Returns null when there is no frame or document, or when the panes cannot
// be built.
SP_FitFrame* OpenRockPhysicsFrame(platform::MdiChildFrame* from) {
  if (!from || !from->GetActiveDocument()) return nullptr;
  platform::Document* doc = from->GetActiveDocument();
  auto* f = new SP_FitFrame();
  // Must come before OnCreateClient: the fluid sheet asks the frame for its document while its
  // page is being built.
  f->AttachDocument(doc, from->GetDocTemplate());
  platform::CreateContext ctx;
  ctx.document = doc;
  ctx.docTemplate = from->GetDocTemplate();
  ctx.newView = g_baseView;
  if (!f->OnCreateClient(ctx)) {
    delete f;
    return nullptr;
  }
  // The document also lists the views of the frame the command came from. The parent test leaves
  // those alone, so they are not initialised a second time.
  for (platform::View* v : doc->GetViews())
    if (v->GetParentFrame() == f) v->OnInitialUpdate();
  f->OnUpdateFrameTitle();
  platform::Application* app = platform::Application::Instance();
  // Without an application or main window the frame is shown as a window of its own.
  platform::MainFrame* main = app ? app->GetMainFrame() : nullptr;
  if (main) {
    main->AddChildFrame(f);
    main->ActivateFrame(f);
  } else {
    f->show();
  }
  return f;
}

// ---------------------------------------------------------------- registration

namespace {
// Row 132 keeps its document and frame; its frames answer the "Rock
// physics" command and its menu carries it.
platform::DocTemplate::FrameFactory g_baseFrame;

// Makes the frame with the factory saved by AddRockPhysics and adds the command handler to it. The
// handler opens the sheets on the document of the very frame it was pressed in. A missing factory
// gives null.
platform::MdiChildFrame* NewFrameWithRockCommand() {
  platform::MdiChildFrame* f = g_baseFrame ? g_baseFrame() : nullptr;
  if (f) f->OnCommand(ID_ROCKPHYSICS_OPEN, [f] { OpenRockPhysicsFrame(f); });
  return f;
}

void AddRockPhysics(QZ_TemplateRow& row) {
  // Both factories are saved before newFrame is replaced. In the other order
  // NewFrameWithRockCommand would be saved as its own base and call itself without end.
  g_baseFrame = row.newFrame;
  g_baseView = row.newView;
  row.newFrame = &NewFrameWithRockCommand;
  // The menu of the pore-pressure document (the standard commands are the
  // application's and the framework's) with the rock-physics command.
  using platform::MenuItem;
  // This list replaces the row's menu as a whole, so the standard commands have to be repeated in
  // it. The rock-physics item must carry the same identifier that NewFrameWithRockCommand listens
  // for.
  std::vector<MenuItem> menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(57600, "&New", "Ctrl+N"),
                       MenuItem::Command(57601, "&Open...", "Ctrl+O"),
                       MenuItem::Command(57603, "&Save", "Ctrl+S"),
                       MenuItem::Command(57604, "Save &As..."), MenuItem::Command(57602, "&Close"),
                       MenuItem::Separator(), MenuItem::Command(57665, "E&xit")}),
      MenuItem::Popup("&Edit", {MenuItem::Command(57643, "&Undo", "Ctrl+Z"),
                                MenuItem::Command(57635, "Cu&t", "Ctrl+X"),
                                MenuItem::Command(57634, "&Copy", "Ctrl+C"),
                                MenuItem::Command(57637, "&Paste", "Ctrl+V")}),
      MenuItem::Popup("&Rock physics",
                      {MenuItem::Command(ID_ROCKPHYSICS_OPEN, "Rock-physics &sheets", {},
                                         "Open the rock-physics calculators on this document")}),
      MenuItem::Popup(
          "&Window",
          {MenuItem::Command(57648, "&New Window"), MenuItem::Command(57650, "&Cascade"),
           MenuItem::Command(57651, "&Tile"), MenuItem::Command(57649, "&Arrange Icons")}),
      MenuItem::Popup("&Help", {MenuItem::Command(57664, "&About Fenrik...")}),
  };
  row.menu = menu;
}

// Stands after g_baseFrame and g_baseView because objects in one source file are constructed in
// order of definition; both are then ready when AddRockPhysics assigns them, however early it is
// called.
const QZ_TemplateRegistration kRockRow(QZ_TemplateId::Fenrik, &AddRockPhysics);
}  // namespace
