// The utility layer: its menu rows, the parameter rows its choices rewrite,
// the results it puts into the table (special function, random numbers,
// spline fit, self-tests of resampling, correlation and SSA), and the file
// tools with their questions answered or cancelled.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/GmapVyrs.h"
#include "maplayers/Mesh.h"
#include "numerics/FFT.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"

namespace {

struct VyrsMessages : platform::MessageBoxHandler {
  std::vector<std::string> texts;
  platform::MessageBoxHandler* previous = platform::MessageBox::SetHandler(this);
  ~VyrsMessages() override { platform::MessageBox::SetHandler(previous); }
  int Show(const std::string& text, const std::string&, unsigned) override {
    texts.push_back(text);
    return 1;
  }
};

int VyrsRunPython(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(GmapVyrs, MenuRowsOfTheContainersUtilityLayer) {
  QZ_Mesh m;
  auto* u = dynamic_cast<QZ_GmapVyrs*>(m.GetExtraLayerAt(0));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetTitle(), "Lunavex+");
  EXPECT_EQ(u->helpDoc, "Lunavex.pdf");
  EXPECT_EQ(u->GetPath(), "");
  EXPECT_EQ(u->header.rowCount, 20);
  EXPECT_EQ(u->ReadFile(0), 1);
  EXPECT_EQ(u->ReadFileWithProjection(nullptr), 1);
  const QZ_OptionRow* r = u->header.rows;
  EXPECT_EQ(r[4].value2, 701);
  EXPECT_EQ(r[5].value, 710);
  EXPECT_EQ(r[5].kind, "BT:");
  const int commands[][2] = {{8, 11}, {9, 12}, {12, 21}, {15, 25}, {17, 31}, {19, 41}};
  for (const auto& c : commands) {
    EXPECT_EQ(r[c[0]].label.substr(0, 2), c[0] == 9 ? "Rn" : c[0] == 17 ? "Te" : "Do") << c[0];
    EXPECT_EQ(r[c[0]].value2, c[1]) << c[0];
  }
  EXPECT_NE(r[15].kind.find("4: Clusterize from WFCC results \n"), std::string::npos);
  EXPECT_EQ(r[0].value2, -2e50);
  // Numbers meant for the document and unknown numbers do nothing here.
  QZ_MultiVarObj t;
  EXPECT_EQ(u->RunOption(nullptr, 701, &t), 0);
  EXPECT_EQ(u->RunOption(nullptr, 710, &t), 0);
  EXPECT_EQ(u->RunOption(nullptr, 99, &t), 0);
}

// Choices rewrite their parameter row and name it for redrawing.
TEST(GmapVyrs, ChoicesRewriteTheirParameterRows) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  QZ_OptionRow* r = u.header.rows;
  r[8].value = 6;
  EXPECT_EQ(u.OnOptionChanged(8), 1);
  EXPECT_EQ(u.refreshRows[0], 7);
  EXPECT_EQ(r[7].label, "M");
  EXPECT_EQ(r[7].value, 12);
  EXPECT_EQ(r[7].type, 1);
  r[8].value = 5;  // leaves row 7
  u.OnOptionChanged(8);
  EXPECT_EQ(r[7].label, "M");
  r[8].value = 2;
  u.OnOptionChanged(8);
  EXPECT_EQ(r[7].label, "q, p");
  EXPECT_EQ(r[7].value2, 2);

  const struct {
    int item;
    const char* label;
    double value, second;
  } kRandom[] = {{0, "min, max", 0, 1},
                 {1, "mean, var", 0, 0.5},
                 {2, "Lamda", 1, -2e16},
                 {3, "Hurst, s_cut", 0.6, 0.01},
                 {4, "Mean, k", M_PI / 2, 2}};
  for (const auto& c : kRandom) {
    r[9].value = c.item;
    EXPECT_EQ(u.OnOptionChanged(9), 1);
    EXPECT_EQ(u.refreshRows[0], 10);
    EXPECT_EQ(r[10].label, c.label);
    EXPECT_DOUBLE_EQ(r[10].value, c.value);
    EXPECT_DOUBLE_EQ(r[10].value2, c.second);
  }

  r[12].value = 1;
  u.OnOptionChanged(12);
  EXPECT_EQ(r[13].label, "k");
  EXPECT_EQ(r[13].type, 1);
  r[12].value = 9;
  u.OnOptionChanged(12);
  EXPECT_EQ(r[13].label, "m, n");
  EXPECT_EQ(r[13].value, 3);
  EXPECT_EQ(r[13].value2, 10);
  r[12].value = 3;
  u.OnOptionChanged(12);
  EXPECT_EQ(r[13].label, " ");
  EXPECT_EQ(r[13].value, -2e16);

  r[15].value = 2;
  u.OnOptionChanged(15);
  EXPECT_EQ(r[15].hint, "Non GUI utilities");
  r[15].value = 0;
  u.OnOptionChanged(15);
  EXPECT_EQ(r[15].hint.rfind("Space-Time ETAS ?=", 0), 0u);
  EXPECT_EQ(u.OnOptionChanged(3), 0);
}

// Bessel functions against the standard library's, an exponential sample
// from the first value alone, and the spline order checked against its
// dimension.
TEST(GmapVyrs, CalculatorRandomNumbersAndSplineFit) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  QZ_OptionRow* r = u.header.rows;
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(8, 1000), 1);  // the frame's results table
  ASSERT_EQ(u.RunOption(nullptr, 11, &t), 4);
  ASSERT_EQ(t.columnCount, 4);
  EXPECT_EQ(t.vars[0].count, 401);
  double** c = t.GetColumns();
  for (int i = 0; i < 401; i += 37)
    for (int n = 0; n <= 2; ++n)
      EXPECT_NEAR(c[n + 1][i], std::cyl_bessel_j(double(n), c[0][i]), 1e-9) << i << " " << n;

  r[9].value = 2;
  u.OnOptionChanged(9);
  r[10].value = 2;  // lambda
  QZ_MultiVarObj e;
  ASSERT_EQ(u.RunOption(nullptr, 12, &e), 4);
  ASSERT_EQ(e.columnCount, 2);
  double mean = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_GE(e.GetColumns()[1][i], 0);
    mean += e.GetColumns()[1][i] / 1000;
  }
  EXPECT_NEAR(mean, 0.5, 0.1);  // rate 2: mean 1/2

  // y = sin x over 100 points; a cubic spline of dimension 3, then order 4.
  QZ_MultiVarObj fit;
  ASSERT_EQ(fit.Allocate(8, 100), 1);
  for (int i = 0; i < 100; ++i)
    fit.GetColumns()[0][i] = i * 0.05, fit.GetColumns()[1][i] = std::sin(i * 0.05);
  fit.vars[0].Set(100, 0, 5, "x", " ", 1);
  fit.vars[1].Set(100, -1, 1, "y", " ", 2);
  fit.columnCount = 2;
  fit.dataRowCount = 100;
  r[12].value = 9;
  u.OnOptionChanged(12);
  r[13].value = 3, r[13].value2 = 3;
  EXPECT_EQ(u.RunOption(nullptr, 21, &fit), 4);
  EXPECT_GT(fit.columnCount, 2);
  const int before = fit.columnCount;
  VyrsMessages messages;
  r[13].value = 4;
  EXPECT_EQ(u.RunOption(nullptr, 21, &fit), 0);
  EXPECT_EQ(fit.columnCount, before);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "Spline Order must be less than or equal to Dimension, the Order is reset!");
}

// The Bessel row's table against SciPy's jv over the whole table: x from 0
// to 200 by 0.5 and orders 0, 1 and 2.
TEST(GmapVyrs, BesselTableAgainstSciPy) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  QZ_MultiVarObj t;
  ASSERT_EQ(t.Allocate(8, 1000), 1);
  ASSERT_EQ(u.RunOption(nullptr, 11, &t), 4);
  ASSERT_EQ(t.columnCount, 4);
  const int rows = t.vars[0].count;
  ASSERT_EQ(rows, 401);
  QTemporaryDir dir;
  const std::string out = dir.filePath("jv.txt").toStdString(),
                    script = dir.filePath("jv.py").toStdString();
  std::ofstream(script) << R"(import sys
try:
    import numpy as np
    from scipy.special import jv
except ImportError:
    sys.exit(77)
x = np.arange(401) * 0.5
np.savetxt(sys.argv[1], np.column_stack([jv(n, x) for n in range(3)]), fmt="%.17g")
)";
  int rc = VyrsRunPython({"/usr/bin/python3", script, out});
  if (rc == 77 || rc < 0) rc = VyrsRunPython({"python3", script, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with SciPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  double** c = t.GetColumns();
  for (int i = 0; i < rows; ++i) {
    ASSERT_DOUBLE_EQ(c[0][i], 0.5 * i);
    for (int n = 0; n <= 2; ++n) {
      double v = 0;
      f >> v;
      ASSERT_NEAR(c[n + 1][i], v, 1e-10) << "x " << c[0][i] << " order " << n;
    }
  }
  ASSERT_TRUE(f);
}

// Resampling by 1/2 through the spectrum matches every second (re, im) pair
// inside the smooth part of the pulse; the normalised correlation of the
// template peaks where it was planted; SSA decomposes with the window of row 7.
TEST(GmapVyrs, SelfTestsOfResamplingCorrelationAndSsa) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  QZ_OptionRow* r = u.header.rows;
  QZ_MultiVarObj t;
  r[8].value = 4;
  ASSERT_EQ(u.RunOption(nullptr, 11, &t), 4);
  EXPECT_EQ(t.header[0], "Test of resampling algorithm");
  ASSERT_EQ(t.columnCount, 4);
  double** c = t.GetColumns();
  double worst = 0;
  // The column is a series of (re, im) pairs: pair k of the result is pair
  // 2k of the input.
  for (int k = 160; k < 350; ++k)
    for (int j = 0; j < 2; ++j)
      worst = std::max(worst, std::fabs(c[2][2 * k + j] - c[1][4 * k + j]));
  EXPECT_LT(worst, 0.05);
  EXPECT_EQ(t.vars[2].name, "byFFT");

  QZ_MultiVarObj n;
  r[8].value = 5;
  ASSERT_EQ(u.RunOption(nullptr, 11, &n), 4);
  ASSERT_EQ(n.columnCount, 5);
  const double* ncc = n.GetColumns()[4];
  // The planted 2.5 periods match at 512 and one period later; elsewhere
  // the template meets noise alone.
  const double best = *std::max_element(ncc, ncc + 2048);
  EXPECT_GT(ncc[512], 0.9 * best);
  EXPECT_LE(best, 1.0 + 1e-6);
  double outside = 0;
  for (int k = 0; k < 1844; ++k)
    if (k < 470 || k > 830) outside = std::max(outside, ncc[k]);
  EXPECT_LT(outside, 0.5 * best);
  EXPECT_EQ(ncc[1900], 0.0);

  // The complex FFT against a direct sum of the transform, and back.
  QZ_MultiVarObj f;
  r[8].value = 2;
  ASSERT_EQ(u.RunOption(nullptr, 11, &f), 4);
  EXPECT_EQ(f.header[0], "Test of imsl_fft_c algorithm");
  ASSERT_EQ(f.columnCount, 6);
  double** g = f.GetColumns();
  for (int k : {0, 10, 20, 77, 511}) {
    double re = 0, im = 0;
    for (int i = 0; i < 1024; ++i)
      re += g[1][i] * std::cos(2 * M_PI * k * i / 1024),
          im -= g[1][i] * std::sin(2 * M_PI * k * i / 1024);
    EXPECT_NEAR(g[2][k], re, 1e-3) << k;
    EXPECT_NEAR(g[3][k], im, 1e-3) << k;
  }
  double back = 0;
  for (int i = 0; i < 1024; ++i)
    back = std::max({back, std::fabs(g[4][i] - g[1][i]), std::fabs(g[5][i])});
  EXPECT_LT(back, 1e-5);
  EXPECT_NEAR(g[1][1], -0.5 * std::sin(2 * M_PI * 10 / 1024) * std::exp(0.05 * (1 - 256)), 1e-12);
  EXPECT_LT(std::fabs(g[1][1023]), 1e-5);  // tapered end

  QZ_MultiVarObj s;
  r[8].value = 6;
  u.OnOptionChanged(8);
  ASSERT_EQ(u.RunOption(nullptr, 11, &s), 4);
  EXPECT_EQ(s.header[0], "SSA component");
  EXPECT_EQ(s.vars[0].name, "t");
  EXPECT_GE(s.columnCount, 3);
}

// File tools: a cancelled question does nothing; the row reversion writes
// the lines in reverse order; the XY conversion writes the MIF beside it.
TEST(GmapVyrs, FileToolsAskAndWrite) {
  QTemporaryDir dir;
  const std::string in = dir.filePath("rows.txt").toStdString();
  const std::string out = dir.filePath("reversed.txt").toStdString();
  std::ofstream(in) << "a\nb\nc\n";
  QZ_GmapVyrs u("GmapVyrs++", "");
  platform::FileDialogRecorder dialogs;
  dialogs.Cancel();
  EXPECT_EQ(u.RunOption(nullptr, 41, nullptr), 0);
  dialogs.Answer(in);
  dialogs.Answer(out);
  EXPECT_EQ(u.RunOption(nullptr, 41, nullptr), 0);
  ASSERT_EQ(dialogs.requests.size(), 3u);
  EXPECT_EQ(dialogs.requests[1].title, "File for row reversion");
  EXPECT_EQ(dialogs.requests[2].title, "File for output");
  std::ifstream r(out);
  const std::string text((std::istreambuf_iterator<char>(r)), {});
  EXPECT_EQ(text.substr(0, 1), "c");
  EXPECT_NE(text.find('a'), std::string::npos);
  EXPECT_LT(text.find('b'), text.find('a'));

  const std::string xy = dir.filePath("outline.xy").toStdString();
  std::ofstream(xy) << "139.0 35.0\n139.5 35.0\n139.5 35.5\n>\n140 36\n140.2 36.1\n";
  u.header.rows[15].value = 2;
  dialogs.Answer(xy);
  EXPECT_EQ(u.RunOption(nullptr, 25, nullptr), 0);
  std::ifstream m(dir.filePath("outline.mif").toStdString());
  const std::string mif((std::istreambuf_iterator<char>(m)), {});
  EXPECT_EQ(mif.rfind("Version 300\nCharset \"WindowsEnglish\"", 0), 0u) << mif;
  EXPECT_NE(mif.find("Region 1\n3\n139.000000 35.000000"), std::string::npos) << mif;
  EXPECT_NE(mif.find("Region 1\n2\n140.000000 36.000000"), std::string::npos) << mif;

  // Cancelled fit loading leaves the table.
  QZ_MultiVarObj t;
  dialogs.Cancel();
  u.header.rows[12].value = 0;
  EXPECT_EQ(u.RunOption(nullptr, 21, &t), 0);
  EXPECT_EQ(t.columnCount, 0);
}

// The outside ETAS item asks for the program once when it is not beside
// ours and opens a terminal in the parameter file's folder, leaving the
// current folder alone.
TEST(GmapVyrs, OutsideEtasOpensATerminalInTheParameterFolder) {
  QTemporaryDir dir;
  const std::string control = dir.filePath("etas.txt").toStdString();
  std::ofstream(control) << "parameters\n";
  std::vector<std::string> started;
  platform::Shell::SetStartHookForTests(
      [&](const std::string& program, const std::vector<std::string>&, const std::string& folder) {
        started.push_back(program + "@" + folder);
        return true;
      });
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  QZ_GmapVyrs u("GmapVyrs++", "");
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(control);
  dialogs.Cancel();  // no program chosen
  EXPECT_EQ(u.RunOption(nullptr, 25, nullptr), 0);
  platform::Shell::SetStartHookForTests(nullptr);
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[1].title, "Specify Etas8.exe file!");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], "x-terminal-emulator@" + dir.path().toStdString() + "/");
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

// The spectrum self-tests against NumPy and SciPy on the same signals: the
// packed complex spectrum of the FFT test (exp(+i..)), its amplitude
// spectrum and power spectral density, and the forward transform of the
// complex scaled FFT; both come back to the signal.
TEST(GmapVyrs, SpectrumSelfTestsAgainstNumPy) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  QZ_OptionRow* r = u.header.rows;
  r[8].value = 1;
  u.OnOptionChanged(8);
  r[7].value = r[7].value2 = 1;  // no resampling
  QZ_MultiVarObj t;
  ASSERT_EQ(u.RunOption(nullptr, 11, &t), 4);
  EXPECT_EQ(t.header[0], "Test of QZ_FFT algorithm");
  ASSERT_EQ(t.columnCount, 6);
  ASSERT_EQ(t.vars[5].count, 2048);
  EXPECT_EQ(t.vars[5].name, "0.5*log[fft.DoPSD]");
  double** c = t.GetColumns();
  double back = 0;
  for (int i = 0; i < 2048; ++i) back = std::max(back, std::fabs(c[3][i] - c[1][i]));
  EXPECT_LT(back, 1e-12);

  r[8].value = 3;
  QZ_MultiVarObj z;
  ASSERT_EQ(u.RunOption(nullptr, 11, &z), 4);
  EXPECT_EQ(z.header[0], "Test of QZ_FFTZ algorithm");
  ASSERT_EQ(z.columnCount, 4);
  ASSERT_EQ(z.vars[3].count, 2048);
  double** g = z.GetColumns();
  back = 0;
  for (int i = 0; i < 2048; ++i) back = std::max(back, std::fabs(g[3][i] - g[1][i]));
  EXPECT_LT(back, 1e-12);
  // 20 periods over the series, tapered at both ends.
  EXPECT_NEAR(g[1][600],
              -0.5 * std::sin(600 * 2 * M_PI * 10 / 1024) +
                  0.2 * std::sin(4 * 600 * 2 * M_PI * 10 / 1024) +
                  0.2 * std::sin(8 * 600 * 2 * M_PI * 10 / 1024),
              1e-12);
  EXPECT_LT(std::fabs(g[1][2047]), 0.01);

  QTemporaryDir dir;
  const std::string in = dir.filePath("signals.txt").toStdString(),
                    out = dir.filePath("spectra.txt").toStdString(),
                    script = dir.filePath("spectra.py").toStdString();
  {
    std::ofstream f(in);
    f.precision(17);
    for (int i = 0; i < 2048; ++i)
      f << c[1][i] << " " << g[1][i] << " " << QZ_FFT::Window(i + 1, 1023.5, 1.0 / 1024.5, 0)
        << "\n";
  }
  std::ofstream(script) << R"(import sys
try:
    import numpy as np
    from scipy import signal
except ImportError:
    sys.exit(77)
d = np.loadtxt(sys.argv[1])
x, y, w = d[:, 0], d[:, 1], d[:, 2]
zx = x[0::2] + 1j * x[1::2]
s = np.fft.ifft(zx) * len(zx)                 # exp(+i..), not divided
a = np.abs(np.fft.fft(x))[:1024] / 2048
a[0] *= 0.5
f, p = signal.periodogram(x, fs=2048, window=w, detrend=False, scaling="density")
zy = np.fft.fft(y[0::2] + 1j * y[1::2])       # exp(-i..)
out = np.concatenate([np.column_stack([s.real, s.imag]).ravel(), np.log10(a),
                      0.5 * np.log10(p[:1024]), np.column_stack([zy.real, zy.imag]).ravel()])
np.savetxt(sys.argv[2], out, fmt="%.17g")
)";
  int rc = VyrsRunPython({"/usr/bin/python3", script, in, out});
  if (rc == 77 || rc < 0) rc = VyrsRunPython({"python3", script, in, out});
  if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with NumPy and SciPy is not installed";
  ASSERT_EQ(rc, 0);
  std::ifstream f(out);
  auto next = [&f] {
    double v = 0;
    f >> v;
    return v;
  };
  for (int i = 0; i < 2048; ++i) ASSERT_NEAR(c[2][i], next(), 1e-9) << "spectrum " << i;
  for (int i = 0; i < 1024; ++i) ASSERT_NEAR(c[4][i], next(), 1e-9) << "amplitude " << i;
  for (int i = 0; i < 1024; ++i) ASSERT_NEAR(c[5][i], next(), 1e-9) << "density " << i;
  for (int i = 0; i < 2048; ++i) ASSERT_NEAR(g[2][i], next(), 1e-9) << "FFTZ " << i;
  ASSERT_TRUE(f);
}

// The default q = 1, p = 2 shortens the spectrum to 1024 entries; q = 2,
// p = 1 pads it to 4096 (a longer array than the signal's), and the padded
// inverse passes through the original samples at every second complex value.
TEST(GmapVyrs, SpectrumTestResamplesByQOverP) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  QZ_OptionRow* r = u.header.rows;
  r[8].value = 1;
  u.OnOptionChanged(8);
  EXPECT_EQ(r[7].value, 1);
  EXPECT_EQ(r[7].value2, 2);
  QZ_MultiVarObj half;
  ASSERT_EQ(u.RunOption(nullptr, 11, &half), 4);
  EXPECT_EQ(half.dataRowCount, 1024);
  EXPECT_EQ(half.vars[0].count, 1024);
  EXPECT_EQ(half.vars[0].vmax, 1024);
  // The base sine makes 10 periods over the rewritten 1024 samples.
  const double* asd = half.GetColumns()[4];
  EXPECT_EQ(std::max_element(asd + 1, asd + 512) - asd, 10);

  r[7].value = r[7].value2 = 1;
  QZ_MultiVarObj same;
  ASSERT_EQ(u.RunOption(nullptr, 11, &same), 4);
  r[7].value = 2, r[7].value2 = 1;
  QZ_MultiVarObj twice;
  ASSERT_EQ(u.RunOption(nullptr, 11, &twice), 4);
  ASSERT_EQ(twice.dataRowCount, 4096);
  ASSERT_GE(twice.GetRowCapacity(), 4096);
  const double* x = same.GetColumns()[1];
  const double* y = twice.GetColumns()[3];
  double worst = 0;
  for (int k = 0; k < 1024; ++k)
    worst =
        std::max({worst, std::fabs(y[4 * k] - x[2 * k]), std::fabs(y[4 * k + 1] - x[2 * k + 1])});
  EXPECT_LT(worst, 1e-12);
  // A ratio without meaning is no resampling.
  r[7].value = 0;
  QZ_MultiVarObj none;
  ASSERT_EQ(u.RunOption(nullptr, 11, &none), 4);
  EXPECT_EQ(none.dataRowCount, 2048);
}

// The envelope test: the magnitude of a tapered signal, its straight
// envelope through the local maxima and the spline one.
TEST(GmapVyrs, EnvelopeTestFillsMagnitudeAndEnvelopes) {
  QZ_GmapVyrs u("GmapVyrs++", "");
  u.header.rows[17].value = 3;
  QZ_MultiVarObj t;
  EXPECT_EQ(u.RunOption(nullptr, 31, nullptr), 0);  // no table, nothing
  ASSERT_EQ(u.RunOption(nullptr, 31, &t), 4);
  EXPECT_EQ(t.header[0], "Test of QZ_Math::Envelope()");
  ASSERT_EQ(t.columnCount, 5);
  ASSERT_EQ(t.dataRowCount, 1000);
  EXPECT_EQ(t.vars[3].name, "Env");
  EXPECT_EQ(t.vars[4].name, "EnvSpl");
  double** c = t.GetColumns();
  EXPECT_NEAR(c[1][0], 0, 1e-12);  // tapered
  const double dt = 2 * M_PI * 10 / 1000;
  EXPECT_NEAR(c[1][500],
              -0.5 * std::sin(500 * dt) + 0.1 * std::sin(100 * dt) + 0.1 * std::sin(50 * dt),
              1e-12);
  int maxima = 0;
  double spline = 0;
  for (int i = 1; i < 999; ++i) {
    EXPECT_DOUBLE_EQ(c[2][i], std::fabs(c[1][i]));
    if (c[2][i - 1] < c[2][i] && c[2][i] > c[2][i + 1]) {
      ++maxima;
      EXPECT_DOUBLE_EQ(c[3][i], c[2][i]) << i;
    }
    spline = std::max(spline, std::fabs(c[4][i] - c[2][i]));
  }
  EXPECT_GE(maxima, 20);
  EXPECT_GT(spline, 0.01);  // the spline replaced the magnitude
}
