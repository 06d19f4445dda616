/*
 * Offers a set of tools as a map layer: function and random number tables, curve fits, transform
 * tests, ETAS runs and file conversions. ResetRows lays out the option rows, OnOptionChanged
 * adapts the parameter row beside a changed choice, and RunOption sends a command number to one of
 * the Run methods. These read their choice and parameters back from the same rows by fixed index,
 * so the row layout, the choice lists and the switches have to change together. Work that goes
 * into the caller's table returns 4; the file tools, cancelled dialogs and unknown choices return
 * 0.
 */
#include "maplayers/GmapVyrs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Tabulate.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GmapMif.h"
#include "core/Interpolation.h"
#include "numerics/FFT.h"
#include "numerics/FFTZ.h"
#include "numerics/Funct.h"
#include "numerics/Rand.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "seismicity/EtasSpace.h"
#include "seismicity/SSA.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveXcorr.h"

namespace {

// Fills the number fields of a parameter row that the chosen item does not use.
constexpr double kVyrsNone = -2e16;
constexpr double kVyrsPi = 3.14159265358979323846;
// Shared by ResetRows and OnOptionChanged, so going back to item 0 of row 15 brings back the hint
// it started with.
constexpr const char* kVyrsEtasLink = "Space-Time ETAS ?=\"\"";

// Adapter for TabulateFunctionVsFirst: first is x and second the order, which arrives as a double
// and is cut to an integer.
double VyrsBessel(QZ_FormulaArgs* a) { return QZ_Special::BesselJn(int(a->second), a->first); }

// Note the order of the texts: kind comes before hint. OnOptionChanged passes a row's own kind
// back in, which leaves that field as it was.
void VyrsSetRow(QZ_OptionRow& r, const char* label, const char* kind, const char* hint,
                double value, double second, int type) {
  r.label = label;
  r.kind = kind;
  r.hint = hint;
  r.value = value;
  r.value2 = second;
  r.type = std::int16_t(type);
}

// Column i described as n samples over [lo, hi]; column 0 is the x column.
void VyrsDescribe(QZ_MultiVarObj* t, int i, int n, double lo, double hi, const char* name) {
  if (QZ_Var1D* v = t->GetColumnVar(i)) v->Set(n, lo, hi, name, " ", i == 0 ? 1 : 2);
}

// The counts are those to be shown and may be smaller than what was allocated: TestFftPsd
// allocates 8 columns and shows 6.
void VyrsTitle(QZ_MultiVarObj* t, const char* title, int columns, int rows) {
  t->header[0] = title;
  t->headerCount = 1;
  t->columnCount = columns;
  t->dataRowCount = rows;
}

// stat follows symbolic links, so a link to a regular file counts, while a folder does not.
bool VyrsFileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QZ_GmapVyrs::QZ_GmapVyrs(const std::string&, const std::string& second) : QZ_Gmap(second) {
  header.shortName = "Lunavex+";
  helpDoc = "Lunavex.pdf";
  header.varCount = 0;
  ResetRows();
}

QZ_GmapVyrs::~QZ_GmapVyrs() = default;

// In the Do, Rnd and Test rows that this class handles, value is the selected item and value2 the
// command number RunOption receives, such as 11 for row 8 and 41 for row 19. The numbers written
// in the choice lists are the case labels of the Run methods.
void QZ_GmapVyrs::ResetRows() {
  QZ_OptionRow* r = header.rows;
  for (auto& row : header.rows) row = QZ_OptionRow();
  VyrsSetRow(r[0], "Seperate", "", "Lunavex files. ?=../Lunavex_Files.pdf", 0, -2e50, 0);
  VyrsSetRow(r[1], "Seperate", "", "Lunavex integrated manual in PDF. ?=../Lunavex.pdf", 0, -2e50,
             0);
  VyrsSetRow(r[2], "Seperate", "", "Triangle mesh generator", 0, -2e50, 0);
  VyrsSetRow(r[3], "nX, dX", "###", "Grid number, interval (m) along EW direction", 10, 0, 3);
  VyrsSetRow(r[4], "Do..", "0: Regular\n1: Regular + Turb.\n2: Random\n", "Partern of points", 1,
             701, 0);
  VyrsSetRow(r[5], "Create SeismicNet..", "BT:", "Create a empty layer of Seismic Stations", 710,
             -2e50, 0);
  VyrsSetRow(r[6], "Seperate", "", "Calculator", 0, -2e50, 0);
  VyrsSetRow(r[7], "q, p", "###", "Resampling by p/q", 1, 2, 3);
  VyrsSetRow(r[8], "Do..",
             "0: Bessel Jn(x) [type=1]\n1: QZ_FFT, PSD test [type=1]\n2: imsl_fft_c test "
             "[type=1]\n3: QZ_FFTZ test [type=1]\n4: Resampling test [type=1]\n5: nCC by FFT "
             "[type=1]\n6: Sigular Spectrum Analysis(0) [type=1]\n7: Sigular Spectrum "
             "Analysis(1) [type=1]\n",
             "Plot a selected special function", 0, 11, 0);
  VyrsSetRow(r[9], "Rnd..",
             "0: Uniform[type=1]\n1: Normal[type=1]\n2: Exponential[type=1]\n3: "
             "Fractal[type=1]\n4: vonMises[type=1]\n",
             "Random number generators", 0, 12, 0);
  VyrsSetRow(r[10], "min, max", "###", "Minimum, maximum", 0, 1, 3);
  VyrsSetRow(r[11], "Seperate", "", "Matrix data analysis", 0, -2e50, 0);
  VyrsSetRow(r[12], "Do..",
             "0: Load data[type=1]\n1: y(i)=a+bx(i+k) [type=1]\n2: y=ax^b [type=1]\n3: "
             "y=a(x-c)^b [type=1]\n4: y=a(x-const)^b [type=1]\n5: Corey Krg [type=1]\n6: Corey "
             "Krl [type=1]\n7: van G-M Krl [type=1]\n8: Sin[type=1]\n9: Spline [type=1]\n",
             "X-Y fitting", 0, 21, 0);
  VyrsSetRow(r[13], " ", "###", " ", 0, 0, 0);
  VyrsSetRow(r[14], "Seperate", "", "non GUI utilities", 0, -2e50, 0);
  VyrsSetRow(r[15], "Do..",
             "0: S-T ETAS (Etas8.exe)\n1: S-T ETAS (Embeded)\n2: XY(region) 2 MIF\n3: Clusterize "
             "from WFCC results\n4: Clusterize from WFCC results \n",
             kVyrsEtasLink, 0, 25, 0);
  VyrsSetRow(r[16], "Seperate", "", "Test something", 0, -2e50, 0);
  VyrsSetRow(r[17], "Test..",
             "0: Test QZ_Math::Indexx [type=1]\n1: Cross correlation of 2 SACs\n2: CC Scan\n3: "
             "Test any thing [type=1]\n",
             "Test some new codes for debugging", 0, 31, 0);
  VyrsSetRow(r[18], "Seperate", "", "File coversion utilities", 0, -2e50, 0);
  VyrsSetRow(r[19], "Do..", "0: Row reversion of text file\n",
             "Utilities for file format coversion", 0, 41, 0);
  header.rowCount = kRowCount;
}

int QZ_GmapVyrs::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  // Item is asked for valid rows alone; any other row gets -1 and ends in the default case.
  const int item = row >= 0 && row < kRowCount ? Item(row) : -1;
  switch (row) {
    case 8:
      if (item >= 1 && item <= 4) {
        r[7].label = "q, p", r[7].hint = "Resampling by p/q";
        // Type 3 goes with two numbers and type 1 with a single one, so it has to change together
        // with the label.
        r[7].value = 1, r[7].value2 = 2, r[7].type = 3;
      } else if (item == 6) {
        r[7].label = "M", r[7].hint = "Maximum oder";
        r[7].value = 12, r[7].value2 = 0, r[7].type = 1;
      }
      refreshRows[0] = 7;
      return 1;
    case 9: {
      // Indexed by the item of row 9, in the order of the switch in RunRandom. value and second
      // become a and b there, so these defaults must suit the constructor chosen.
      static const struct {
        const char* label;
        const char* hint;
        double value, second;
      } kRows[5] = {{"min, max", "Minimum, maximum", 0, 1},
                    {"mean, var", "Mean, variance(>0)", 0, 0.5},
                    {"Lamda", "Lamda(>0)", 1, kVyrsNone},
                    {"Hurst, s_cut", "Hurst[0,1], short cut(>0)", 0.6, 0.01},
                    {"Mean, k", "Mean[-PI,PI), k(>0)", kVyrsPi / 2, 2}};
      if (item >= 0 && item < 5) {
        r[10].label = kRows[item].label, r[10].hint = kRows[item].hint;
        r[10].value = kRows[item].value, r[10].value2 = kRows[item].second;
      }
      refreshRows[0] = 10;
      return 1;
    }
    case 12:
      // Items 1, 4 and 9 take parameters from row 13; for the others the row is blanked. Its kind
      // is handed back unchanged each time.
      if (item == 1)
        VyrsSetRow(r[13], "k", r[13].kind.c_str(), "Advance x by k", 0, kVyrsNone, 1);
      else if (item == 4)
        VyrsSetRow(r[13], "c", r[13].kind.c_str(), "c-constant", 0.05, kVyrsNone, 1);
      else if (item == 9)
        VyrsSetRow(r[13], "m, n", r[13].kind.c_str(),
                   "Order (m) & Dimension of the Spline function", 3, 10, 3);
      else
        VyrsSetRow(r[13], " ", r[13].kind.c_str(), " ", kVyrsNone, kVyrsNone, 0);
      refreshRows[0] = 13;
      return 1;
    case 15:
      r[15].hint = item == 0 ? kVyrsEtasLink : "Non GUI utilities";
      refreshRows[0] = 15;
      return 1;
    default: return 0;
  }
}

// The table may be null: the methods that write to it test it themselves, RunEtas and RunTest just
// for the items that need it, since their other items work on files.
int QZ_GmapVyrs::RunOption(QZ_GeoProj*, int commandNumber, QZ_MultiVarObj* table) {
  switch (commandNumber) {
    case 11: return RunCalculator(table);
    case 12: return RunRandom(table);
    case 21: return RunFit(table);
    case 25: return RunEtas(table);
    case 31: return RunTest(table);
    case 41: return RunConversion();
    default: return 0;
  }
}

int QZ_GmapVyrs::RunCalculator(QZ_MultiVarObj* table) {
  if (!table) return 0;
  const int item = Item(8);
  switch (item) {
    case 0: {
      // 401 rows of x and a column for each of the three orders.
      if (table->GetColumnCapacity() < 4 || table->GetRowCapacity() < 401)
        table->Allocate(std::max(4, table->GetColumnCapacity()),
                        std::max(401, table->GetRowCapacity()));
      // The ranges below give 200 / 0.5 + 1 = 401 values of x and the orders 0, 1 and 2, matching
      // the capacity ensured above.
      QZ_FormulaArgs args;
      const QZ_FormulaLabels names{"x", "n", "Jn"};
      table->TabulateFunctionVsFirst(&VyrsBessel, &args, names, "0, 200, +=0.5", "0, 2, +=1", 0);
      return 4;
    }
    case 1: TestFftPsd(table, int(header.rows[7].value), int(header.rows[7].value2)); return 4;
    case 2: TestImslFft(table, int(header.rows[7].value), int(header.rows[7].value2)); return 4;
    case 3: TestFftz(table, int(header.rows[7].value), int(header.rows[7].value2)); return 4;
    case 4: TestResampling(table); return 4;
    case 5: TestNccByFft(table); return 4;
    case 6:
    case 7: TestSsa(table, item - 6); return 4;
    default: return 0;
  }
}

int QZ_GmapVyrs::RunRandom(QZ_MultiVarObj* table) {
  if (!table) return 0;
  const double a = header.rows[10].value, b = header.rows[10].value2;
  std::unique_ptr<QZ_Rand> generator;
  switch (Item(9)) {
    case 0: generator = std::make_unique<QZ_Rand_Uni>(a, b); break;
    case 1: generator = std::make_unique<QZ_Rand_Norm>(a, b); break;
    case 2: generator = std::make_unique<QZ_Rand_Expon>(a); break;
    // Row 10 lists the Hurst number first and the short cut second, while this constructor is
    // given them the other way round.
    case 3: generator = std::make_unique<QZ_Rand_Fract>(b, a, -1); break;
    case 4: generator = std::make_unique<QZ_Rand_vonMises>(a, b); break;
    default: return 0;
  }
  // An unknown item has already returned, so generator is set here.
  generator->FillTestTable(table, 1000, 1, 0);
  return 4;
}

int QZ_GmapVyrs::RunFit(QZ_MultiVarObj* table) {
  if (!table) return 0;
  const int item = Item(12);
  const QZ_OptionRow& p = header.rows[13];
  if (item == 0) {
    const std::string file =
        AskOpenPath("Load PS0 file", "(*.ps0;*.his;*.csv)|*.ps0;*.his;*.csv||");
    if (file.empty()) return 0;
    table->ReadFile(file);
    return 4;
  }
  if (item == 1) {
    // Row 13 holds the shift k for this item; no constant is passed.
    table->FitColumns(1, int(p.value), nullptr);
    return 4;
  }
  if (item >= 2 && item <= 8) {
    // A local copy is passed by address, so anything FitColumns might store in it does not reach
    // the option row. The item number itself selects the model.
    float c = float(p.value);
    table->FitColumns(item, 0, &c);
    return 4;
  }
  if (item == 9) {
    const int m = int(p.value), n = int(p.value2);
    if (m > n) {
      platform::MessageBox::Show(
          "Spline Order must be less than or equal to Dimension, the Order is reset!");
      return 0;
    }
    table->FitSpline(m, n);
    return 4;
  }
  return 0;
}

int QZ_GmapVyrs::RunEtas(QZ_MultiVarObj* table) {
  const int item = Item(15);
  if (item == 0) {
    const std::string control = AskOpenPath("Select parameter file.", "(*.txt)|*.txt||");
    if (control.empty()) return 0;
    // The program is looked for beside the application first, and the user is asked only if it is
    // not there. It is merely logged, so cancelling that second dialog still opens the terminal.
    std::string program = platform::DynamicLibrary::ProgramFolder() + "/Etas8.exe";
    if (!VyrsFileExists(program))
      program = AskOpenPath("Specify Etas8.exe file!", "(Etas8.exe)|Etas8.exe||");
    platform::Log(platform::LogLevel::Info, "ETAS program: %s",
                  program.empty() ? "(not given)" : program.c_str());
    // The user runs the program in a terminal opened in the parameter
    // file's folder (the program's own folder stays current).
    const std::string folder = GetFolderPart(control);
    std::string why;
    if (!platform::Shell::Start("x-terminal-emulator", {}, folder, &why))
      platform::Log(platform::LogLevel::Warning, "no terminal in %s: %s", folder.c_str(),
                    why.c_str());
    return 0;
  }
  if (item == 1) {
    const std::string control = AskOpenPath("Select parameter file.", "(*.txt)|*.txt||");
    if (control.empty()) return 0;
    // The engine reads and writes in the control file's folder.
    auto engine = std::make_unique<QZ_ETASx>();
    if (!engine->Run(control))
      platform::MessageBox::Show("The ETAS estimation did not run: " + engine->LastError());
    return 0;
  }
  if (item == 2) {
    const std::string xy = AskOpenPath("Select XY file.", "(*.txt;+.xy)|*.txt;*.xy||");
    if (xy.empty()) return 0;
    QZ_GmapMif converter("");
    if (!converter.ConvertXyToMif(xy))
      platform::MessageBox::Show(xy + ": " + converter.LastError());
    return 0;
  }
  if (item == 4) {
    // Of the items here this is the one that fills the table, so the null test stands here and not
    // at the top.
    if (!table) return 0;
    const std::string file = AskOpenPath("Select the CC_templates.txt file.", "(*.txt)|*.txt||");
    if (file.empty()) return 0;
    QZ_WaveXcorr x;
    return x.ClusterCountTable(file, table) ? 4 : 0;
  }
  return 0;  // item 3 does nothing
}

int QZ_GmapVyrs::RunTest(QZ_MultiVarObj* table) {
  const int item = Item(17);
  if (item == 3) {
    if (!table) return 0;
    TestEnvelope(table);
    return 4;
  }
  if (item == 0) {
    const std::string out = AskSavePath("Select an output file.", "(*.txt)|*.txt||");
    if (out.empty()) return 0;
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (!f) {
      platform::MessageBox::Show("Cannot create " + out);
      return 0;
    }
    std::fprintf(f, "Start: %s\n", NowText(false).c_str());
    float v[100];
    int index[100];
    for (float& x : v) x = float(RandomUniform(0, 1));
    // Indexx leaves v in place and fills index with zero-based positions, so v[index[i]] walks the
    // values in the order it found. The output line shows i, that position and the value.
    QZ_Math::Indexx(100, v, index);
    for (int i = 0; i < 100; ++i) std::fprintf(f, "%3d %3d %.4f\n", i, index[i], v[index[i]]);
    std::fclose(f);
    platform::Shell::Open(out);
    return 0;
  }
  if (item == 1) {
    const std::string a = AskOpenPath("Select the 1st SAC file.", "(*.sac)|*.sac||");
    if (a.empty()) return 0;
    const std::string b = AskOpenPath("Select the 2nd SAC file.", "(*.sac)|*.sac||");
    if (b.empty()) return 0;
    QZ_SacHeader ha{}, hb{};
    // The samples come back in a buffer the caller must release with std::free. From here on each
    // way out frees what has been read, including the return after a failed second file.
    float* sa = SacReadFile(a.c_str(), &ha);
    if (!sa) return 0;
    float* sb = SacReadFile(b.c_str(), &hb);
    if (!sb) {
      std::free(sa);
      return 0;
    }
    const int shorter = std::min(ha.npts, hb.npts);
    // n becomes the largest power of two that fits the shorter record: 3000 and 5000 samples give
    // 2048. It starts at 2, so records of fewer than 2 samples would be overrun; the tests of
    // shorter below skip the correlation and the writing for them.
    int n = 2;
    while (2 * n <= shorter) n *= 2;
    std::vector<float> cc(std::size_t(n) + 8, 0.0f);
    if (shorter >= 2) QZ_FFT::CorrelateF(sa, sb, n, cc.data());
    const std::string out = AskSavePath("SAC file for Cross correlation.", "(*.sac)|*.sac||");
    if (!out.empty() && shorter >= 2) {
      // The first file's header is reused for the result with just the sample count changed, so
      // its other fields still describe the first record.
      ha.npts = n;
      SacWriteFile(out.c_str(), &ha, cc.data(), 1.0f);
    }
    std::free(sa);
    std::free(sb);
    return 0;
  }
  if (item == 2) {
    const std::string master = AskOpenPath("Select the Template SAC file.", "(*.sac)|*.sac||");
    if (master.empty()) return 0;
    const std::string slave = AskOpenPath("Select the Long rec SAC file.", "(*.sac)|*.sac||");
    if (slave.empty()) return 0;
    // The scan is given this folder for its results and nothing goes to the table, hence the
    // return of 0.
    const std::string folder = AskOutputFolder("Select the output path for detected event");
    if (folder.empty()) return 0;
    QZ_XcorrParams p;
    p.windowStart = 0.5f;
    p.windowEnd = 1.5f;
    p.taper = 1;
    QZ_WaveXcorr x;
    x.ScanTemplate(master, slave, p, folder);
    return 0;
  }
  return 0;
}

int QZ_GmapVyrs::RunConversion() {
  const std::string in = AskOpenPath("File for row reversion", "(*.txt;*.eqt)|*.txt;*.eqt||");
  if (in.empty()) return 0;
  const std::string out = AskSavePath("File for output", "(*.txt;*.eqt)|*.txt;*.eqt||");
  if (out.empty()) return 0;
  if (!CopyReversedLines(in.c_str(), out.c_str()))
    platform::MessageBox::Show("Cannot reverse " + in + " into " + out);
  return 0;
}

// The taper over the first quarter of n samples and, mirrored, the last:
// sample i of either end gets weight(i).
template <class Weight>
static void VyrsTaperQuarters(double* f, int n, Weight weight) {
  // For n = 2048, i runs from 0 to 511 and is paired with 2047 - i; the middle half stays as it
  // is. weight is called twice for each i, so it must give the same answer both times.
  for (int i = 0; i < n / 4; ++i) {
    f[i] *= weight(i);
    f[n - 1 - i] *= weight(i);
  }
}

// Three sines, the second from n/8 on, the third from n/4 on, tapered by
// exp(0.2 dt (i - n/4)) at both ends.
static void VyrsFftPsdSignal(double* f, int n, double dt, double a0, double a1) {
  for (int i = 0; i < n; ++i) {
    double v = a0 * std::sin(i * dt);
    if (i >= n / 8) v += a1 * std::sin(4 * i * dt);
    if (i >= n / 4) v += a1 * std::sin(8 * i * dt);
    f[i] = v;
  }
  // For n = 2048 and the dt of TestFftPsd the exponent starts at -pi, so the ends are scaled by
  // about 0.043 and the weight rises to nearly 1 at the quarter points.
  VyrsTaperQuarters(f, n, [&](int i) { return std::exp(0.2 * dt * (i - n / 4)); });
}

// Resamples a test signal by q/p through its spectrum: transform, shorten or lengthen the
// spectrum, transform back. Column 3 holds the result, column 1 the signal computed directly at
// the new length, and columns 4 and 5 two spectra of column 1 for comparison.
int QZ_GmapVyrs::TestFftPsd(QZ_MultiVarObj* t, int q, int p) {
  const int n = 2048;
  // A ratio that is not positive means no resampling.
  if (q <= 0 || p <= 0) {
    platform::Log(platform::LogLevel::Warning, "resampling by %d/%d: taken as 1", q, p);
    q = p = 1;
  }
  int M = n, L = n;
  if (q != p) {
    // L is the wanted length and M the power of two that holds it, as the transform needs. 1/2
    // gives L = M = 1024; 2/3 gives L = 1365 and M = 2048.
    L = int(std::lround(float(n) * float(q) / float(p)));
    // The table and work arrays are sized by M; 64 Ki samples at most.
    M = 2;
    while (M < L && M < (1 << 16)) M *= 2;
    if (M < L)
      platform::Log(platform::LogLevel::Warning, "resampling to %d samples: kept to %d", L, M);
  }
  const int Mc = M / 2;
  if (!t->Allocate(8, std::max(8192, M))) return 1;
  double** c = t->GetColumns();
  double dt = 2 * kVyrsPi * 10 / n;
  for (int i = 0; i < n; ++i) c[0][i] = i;
  VyrsFftPsdSignal(c[1], n, dt, -0.25, 0.25);
  // The work array holds the longer of the two spectra (and later M complex values).
  std::vector<double> w(std::max(2 * std::size_t(M), std::size_t(2 * n)), 0.0);
  std::copy(c[1], c[1] + n, w.begin());
  // The 2048 real samples are taken as 1024 complex pairs, hence the length n / 2. Negative
  // frequencies end up in the upper half of the array, so the length is changed in the middle.
  QZ_FFT::Four1(w.data(), n / 2, 1);
  if (q < p) {
    // The upper half of the new spectrum is the end of the old one, then
    // the entries beyond L about the new middle are cleared.
    for (int i = Mc; i < M; ++i) w[std::size_t(i)] = w[std::size_t(i + n - M)];
    // For 2/3 this is (2048 - 1365) / 2 = 341, so the entries 683 to 1364 around the middle 1024,
    // the highest frequencies, become 0.
    const int clear = (M - L) / 2;
    for (int k = 0; k < clear; ++k) {
      if (Mc + k < M) w[std::size_t(Mc + k)] = 0;
      if (Mc - 1 - k >= 0) w[std::size_t(Mc - 1 - k)] = 0;
    }
  } else if (q > p) {
    // The upper half of the old spectrum moves to the end of the longer one.
    for (int i = n - 1; i >= n / 2; --i) w[std::size_t(i + M - n)] = w[std::size_t(i)];
    // For 2/1, M is 4096: the old entries 1024 to 2047 now sit at 3072 to 4095, and the gap from
    // 1024 to 3071 is zeroed, which also removes what was left of the moved half.
    for (int i = n / 2; i < M - n / 2; ++i) w[std::size_t(i)] = 0;
  }
  if (q != p) {
    // This equals 2 pi 10 / M, so the slowest sine still makes ten periods over the new length.
    dt = 10 * kVyrsPi / Mc;
    for (int i = 0; i < M; ++i) c[0][i] = i;
    VyrsFftPsdSignal(c[1], M, dt, -0.5, 0.2);
  }
  // The spectrum is saved before the transform back overwrites w in place.
  for (int i = 0; i < M; ++i) c[2][i] = w[std::size_t(i)];
  QZ_FFT::Four1(w.data(), Mc, -1);
  // Four1 does not scale, so the result is divided by the forward length n / 2, whatever M is;
  // this keeps the amplitude when the length changes.
  for (int i = 0; i < M; ++i) c[3][i] = 2 * w[std::size_t(i)] / n;
  for (int i = M; i < n; ++i) c[3][i] = 0;
  // The amplitude spectrum of the M samples.
  std::fill(w.begin(), w.end(), 0.0);
  for (int i = 0; i < M; ++i) w[2 * std::size_t(i)] = c[1][i];
  QZ_FFT::Four1(w.data(), M, -1);
  // 0.5 / Mc is 1 / M, so a sine of amplitude A that falls exactly on a bin shows as A / 2.
  for (int i = 0; i < Mc; ++i)
    c[4][i] = std::hypot(w[2 * std::size_t(i)], w[2 * std::size_t(i) + 1]) * 0.5 / Mc;
  c[4][0] *= 0.5;
  QZ_FFT::DoPSD(c[1], c[5], Mc, 1, 0, 0, 0);
  // Empty bins stay plottable.
  for (int i = 0; i < Mc; ++i) {
    c[4][i] = std::log10(std::max(c[4][i], 1e-30));
    // Half the logarithm of a power is the logarithm of an amplitude, which puts this column on
    // the scale of column 4. The two floors agree: both come to -30.
    c[5][i] = 0.5 * std::log10(std::max(c[5][i], 1e-60));
  }
  VyrsDescribe(t, 0, M, 0, M, "i");
  VyrsDescribe(t, 1, M, -1, 1, "Fun");
  VyrsDescribe(t, 2, M, -20, 20, "FFT(r,i)");
  VyrsDescribe(t, 3, M, -1, 1, "Fun");
  VyrsDescribe(t, 4, M, -5, 1, "log[ASD(fft)]");
  VyrsDescribe(t, 5, M, -5, 1, "0.5*log[fft.DoPSD]");
  VyrsTitle(t, "Test of QZ_FFT algorithm", 6, M);
  return 1;
}

int QZ_GmapVyrs::TestFftz(QZ_MultiVarObj* t, int, int) {
  const int n = 2048;
  if (!t->Allocate(4, 8192)) return 1;
  double** c = t->GetColumns();
  const double dt = 2 * kVyrsPi * 10 / 1024;
  for (int i = 0; i < n; ++i) {
    double f = -0.5 * std::sin(i * dt);
    if (i >= 256) f += 0.2 * std::sin(4 * i * dt);
    if (i >= 512) f += 0.2 * std::sin(8 * i * dt);
    c[0][i] = i;
    c[1][i] = f;
  }
  VyrsTaperQuarters(c[1], n, [&](int i) { return std::exp(0.2 * dt * (i - 512)); });
  std::vector<QZ_Complex> z(n / 2);
  // Neighbouring samples form the real and imaginary part of one complex value, so 2048 reals need
  // a transform of 1024. Columns 2 and 3 are unpacked the same way, and column 3 should repeat
  // column 1.
  for (int k = 0; k < n / 2; ++k) z[std::size_t(k)] = {c[1][2 * k], c[1][2 * k + 1]};
  QZ_FFTZ(z.data(), n / 2, 1.0f);
  for (int k = 0; k < n / 2; ++k)
    c[2][2 * k] = z[std::size_t(k)].real(), c[2][2 * k + 1] = z[std::size_t(k)].imag();
  // The inverse of this family divides by the length itself.
  QZ_FFTZ(z.data(), n / 2, -1.0f);
  for (int k = 0; k < n / 2; ++k)
    c[3][2 * k] = z[std::size_t(k)].real(), c[3][2 * k + 1] = z[std::size_t(k)].imag();
  VyrsDescribe(t, 0, n, 0, n, "i");
  VyrsDescribe(t, 1, n, -1, 1, "Fun");
  VyrsDescribe(t, 2, n, -20, 20, "FFT(r,i)");
  VyrsDescribe(t, 3, n, -1, 1, "Fun");
  VyrsTitle(t, "Test of QZ_FFTZ algorithm", 4, n);
  return 1;
}

int QZ_GmapVyrs::TestEnvelope(QZ_MultiVarObj* t) {
  const int n = 1000;
  if (!t->Allocate(6, n)) return 1;
  double** c = t->GetColumns();
  const double dt = 2 * kVyrsPi * 10 / n;
  for (int i = 0; i < n; ++i) {
    c[0][i] = i;
    c[1][i] = -0.5 * std::sin(i * dt) + 0.1 * std::sin(0.2 * i * dt) + 0.1 * std::sin(0.1 * i * dt);
  }
  QZ_Math::CosineTaper(c[1], n, 3, 0.5f);
  // Both envelope routines work in place, so each gets its own copy of the absolute signal, and
  // column 2 keeps the untouched one to compare with.
  for (int i = 0; i < n; ++i) c[2][i] = c[3][i] = c[4][i] = std::fabs(c[1][i]);
  QZ_Math::EnvelopeLinear(c[3], n);
  QZ_Math::EnvelopeSpline(c[4], n, 0, 3);
  VyrsDescribe(t, 0, n, 0, n, "i");
  VyrsDescribe(t, 1, n, -1, 1, "Fun");
  VyrsDescribe(t, 2, n, -1, 1, "Amp");
  VyrsDescribe(t, 3, n, -1, 1, "Env");
  VyrsDescribe(t, 4, n, -1, 1, "EnvSpl");
  VyrsTitle(t, "Test of QZ_Math::Envelope()", 5, n);
  return 1;
}

int QZ_GmapVyrs::TestImslFft(QZ_MultiVarObj* t, int, int) {
  const int n = 1024;
  if (!t->Allocate(6, n)) return 1;
  const double dt = 2 * kVyrsPi * 10 / 1024;
  double** c = t->GetColumns();
  // Single-precision complex values, imaginary parts 0.
  std::vector<float> signal(2 * std::size_t(n), 0.0f), spectrum;
  for (int i = 0; i < n; ++i) {
    double f = -0.5 * std::sin(i * dt);
    if (i >= 128) f += 0.2 * std::sin(2 * i * dt);
    // The power 1.3 makes the phase grow faster than i, so this part rises in frequency along the
    // record.
    if (i >= 256) f += 0.2 * std::sin(std::pow(double(i), 1.3) * dt);
    // The taper over the first quarter and, mirrored, the last.
    const int j = i < n / 4 ? i : i >= n - n / 4 ? n - 1 - i : -1;
    if (j >= 0) f *= std::exp(0.05 * (j - 256));
    c[0][i] = i;
    c[1][i] = f;
    signal[2 * std::size_t(i)] = float(f);
  }
  // Forward exp(-2 pi i jk/n) into a second array, backward into the first
  // divided by n.
  spectrum = signal;
  QZ_FFT::Four1F(spectrum.data(), n, -1);
  signal = spectrum;
  QZ_FFT::Four1F(signal.data(), n, 1);
  for (int i = 0; i < n; ++i) {
    c[2][i] = spectrum[2 * std::size_t(i)];
    c[3][i] = spectrum[2 * std::size_t(i) + 1];
    // After both transforms the real part should match column 1 and the imaginary part be 0, up to
    // single-precision rounding.
    c[4][i] = signal[2 * std::size_t(i)] / n;
    c[5][i] = signal[2 * std::size_t(i) + 1] / n;
  }
  VyrsDescribe(t, 0, n, 0, n, "i");
  VyrsDescribe(t, 1, n, -1, 1, "Fun");
  VyrsDescribe(t, 2, n, -20, 20, "FFT(r)");
  VyrsDescribe(t, 3, n, -20, 20, "FFT(i)");
  VyrsDescribe(t, 4, n, -1, 1, "Fun(r)");
  VyrsDescribe(t, 5, n, -1, 1, "Fun(i)");
  VyrsTitle(t, "Test of imsl_fft_c algorithm", 6, n);
  return 1;
}

int QZ_GmapVyrs::TestResampling(QZ_MultiVarObj* t) {
  const int n = 2048;
  if (!t->Allocate(4, n)) return 1;
  const double dt = 2 * kVyrsPi * 10 / 1024;
  double** c = t->GetColumns();
  for (int i = 0; i < n; ++i) {
    c[0][i] = i;
    // A burst of 40 periods in the middle half, with zeros on both sides, so ringing from the
    // resampling shows outside it.
    c[1][i] = i >= 512 && i < 1536 ? std::sin(4 * dt * (i - 512)) : 0.0;
    c[2][i] = c[3][i] = c[1][i];
  }
  QZ_FFT::Resample(c[2], n, 1, 2);
  // Column 3 takes the odd samples without averaging: row 0 gets sample 1 and row 1023 sample
  // 2047, the last one. Halving leaves 1024 rows, which is why no more are described.
  for (int i = 0; i < 1024; ++i) c[3][i] = c[1][2 * i + 1];
  VyrsDescribe(t, 0, 1024, 0, 1024, "i");
  VyrsDescribe(t, 1, 1024, -1, 1, "Fun");
  VyrsDescribe(t, 2, 1024, -1, 1, "byFFT");
  VyrsDescribe(t, 3, 1024, -1, 1, "Mean");
  VyrsTitle(t, "Test of resampling algorithm", 4, 1024);
  return 1;
}

int QZ_GmapVyrs::TestNccByFft(QZ_MultiVarObj* t) {
  // The template's sine has a period of 2048 / 10 = 204.8 samples, so w = 204 covers about one
  // period.
  const int n = 2048, w = 204;
  if (!t->Allocate(5, n)) return 1;
  const double dt = 2 * kVyrsPi * 10 / 2048;
  double** c = t->GetColumns();
  for (int k = 1; k < 5; ++k)
    for (int i = 0; i < n; ++i) c[k][i] = 0;
  // The fill sets column 1 outright, so it must come before the burst is added to it.
  RandomUniformFillDouble(-0.1, 0.3, c[1], n);
  for (int i = 0; i < n; ++i) {
    c[0][i] = i;
    if (i >= 512 && i < 1024) c[1][i] += 0.2 * std::sin((i - 512) * dt);
    if (i < w) c[2][i] = std::sin(i * dt);
  }
  QZ_FFT::Correlate(c[1], c[2], n, c[3]);
  float s1 = 0, s2 = 0;
  for (int i = 0; i < w; ++i) s1 += float(c[1][i] * c[1][i]), s2 += float(c[2][i] * c[2][i]);
  c[4][0] = c[3][0] / std::sqrt(double(s1) * s2);
  // Normalizing stops while the window still lies inside the series: the last k is 1843, whose
  // window ends at 2046. Later rows keep the 0 set at the start.
  for (int k = 1; k < n - w; ++k) {
    // The energy of the window is carried along instead of summed anew: it gains the sample that
    // enters and loses the one that leaves. At k = 1 sample 204 comes in and sample 0 goes out.
    // The template's energy s2 stays the same throughout.
    s1 += float(c[1][k + w - 1] * c[1][k + w - 1]) - float(c[1][k - 1] * c[1][k - 1]);
    c[4][k] = c[3][k] / std::sqrt(double(s1) * s2);
  }
  VyrsDescribe(t, 0, n, 0, n, "i");
  VyrsDescribe(t, 1, n, -1, 1, "F");
  VyrsDescribe(t, 2, n, -1, 1, "T");
  VyrsDescribe(t, 3, n, -1, 1, "CC");
  VyrsDescribe(t, 4, n, -1, 1, "nCC");
  VyrsTitle(t, "Test of QZ_FFT algorithm", 5, n);
  return 1;
}

int QZ_GmapVyrs::TestSsa(QZ_MultiVarObj* t, int mode) {
  float series[200];
  for (int i = 0; i < 200; ++i)
    series[i] = float(0.001 * (i - 100) * (i - 100) + 2 * std::sin(2 * kVyrsPi * i / 20) +
                      0.75 * std::sin(2 * kVyrsPi * i / 30) + RandomUniform(-1, 1));
  // m comes from row 7, where OnOptionChanged puts 12 when item 6 is chosen. mode is the item
  // minus 6, so 0 or 1.
  int m = int(header.rows[7].value);
  QZ_SSA ssa;
  ssa.Decompose(series, 200, m, t, mode);
  if (QZ_Var1D* v = t->GetColumnVar(0)) {
    v->Set(200, 0, 200, "t", " ", 1);
    v->plotStyle = 2;
  }
  // The second bound keeps the loop within the columns the table has, even if m is larger. The
  // components share one fixed range, so their sizes can be compared directly.
  for (int k = 1; k <= m + 1 && k < t->columnCount; ++k)
    if (QZ_Var1D* v = t->GetColumnVar(k)) {
      v->vmin = -2;
      v->vmax = 12;
    }
  t->header[0] = "SSA component";
  t->headerCount = 1;
  return 1;
}
