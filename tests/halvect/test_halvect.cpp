// The Green-function program: its parameter-text grammar, depth lists,
// child texts, the joining of Green files, one computation, the dialog's
// Run.. without input, and the real program computing two depths in two
// children.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earth/FK.h"
#include "halvect/Halvect.h"
#include "halvect/ui/HalvectDlg.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "tests/screenshot.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path dir;
  explicit TempDir(const std::string& name) {
    dir = fs::temp_directory_path() / ("lv_halvect_" + name + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
};

const char* kFk =
    "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
    "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
    " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
    "<GreenFunction>\nnums=   256\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
    "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\npmax=   1.0\n"
    "delk=   0.50\nkmax=   10\n</GreenFunction>\n";

void WriteComponent(const fs::path& p, float value) {
  QZ_SacHeader h;
  SacNewHeader(&h, 0.1f, 4, 0.0f);
  const float d[4] = {value, value, value, value};
  ASSERT_EQ(SacWriteFile(p.c_str(), &h, d, 1.0f), 0);
}

}  // namespace

// The grammar of the parameter text, case by case.
TEST(HalvectText, GrammarTable) {
  struct Case {
    const char* text;
    const char* input;
    const char* depth;
    const char* distance;
    int method, outFmt;
    bool close;
  } cases[] = {
      {"", "", "", "R=defined_in_the_INP_file", 0, 0, false},
      {"FK_inp_dt0100ms.txt", "FK_inp_dt0100ms.txt", "", "R=defined_in_the_INP_file", 0, 0, true},
      {"FK_inp.txt Hs=3", "FK_inp.txt Hs=3", "", "R=defined_in_the_INP_file", 0, 0, true},
      {";Hs=3", ";Hs=3", "", "R=defined_in_the_INP_file", 0, 0, true},
      {"FK_inp.txt;Hs=1.0,2.0R=defined_in_the_INP_file", "FK_inp.txt", "1.0,2.0",
       "R=defined_in_the_INP_file", 0, 0, true},
      {"FK_inp.txt;Hs=1.0,2.0?R=10,100,10", "FK_inp.txt", "1.0,2.0", "R=10,100,10", 0, 0, true},
      {"CAP_inp_0050.txt;Hs=5.00R=x;Method=1;OutFmt=1", "CAP_inp_0050.txt", "5.00",
       "R=x;Method=1;OutFmt=1", 1, 1, true},
      {"CAP_inp.txt;Hs=5,6;Method=7", "CAP_inp.txt", "5,6", "R=defined_in_the_INP_file", 7, 0,
       true},
      {"CAP_inp.txt;Method=x", "CAP_inp.txt", "", "R=defined_in_the_INP_file", 0, 0, true},
      // A path holding blanks, ";" and key-like texts stays whole.
      {"my dir;R=2/FK_inp Hs=9.txt;Hs=4.00R=defined;Method=0;OutFmt=1",
       "my dir;R=2/FK_inp Hs=9.txt", "4.00", "R=defined;Method=0;OutFmt=1", 0, 1, true},
      {"a;b", "a", "", "R=defined_in_the_INP_file", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HalvectParams p = ParseHalvectText(c.text);
    EXPECT_EQ(p.inputPath, c.input);
    EXPECT_EQ(p.depthText, c.depth);
    EXPECT_EQ(p.distanceText, c.distance);
    EXPECT_EQ(p.method, c.method);
    EXPECT_EQ(p.outFmt, c.outFmt);
    EXPECT_EQ(p.closeAfterRun, c.close);
    // A "?" after the depths asks for them; it is no part of the depths shown.
    EXPECT_EQ(p.askDepths, std::string(c.text).find("?R=") != std::string::npos);
  }
  // The map program's start for gCAP: the depths shown without the "?".
  const HalvectParams ask = ParseHalvectText("CAP_inp_0050.txt;Hs=1,2,3,4,5,6,7,8,9?");
  EXPECT_EQ(ask.depthText, "1,2,3,4,5,6,7,8,9");
  EXPECT_TRUE(ask.askDepths);
}

TEST(HalvectText, DepthListsAndChildTexts) {
  struct Case {
    const char* text;
    int count;
    float first;
  } cases[] = {{"", 0, 0},     {"2,5,10", 3, 2}, {" 7.5 ", 1, 7.5f}, {"5.00;Method=0", 1, 5},
               {"1,,2", 2, 1}, {"x,2", -1, 0}};
  for (const Case& c : cases) {
    std::vector<float> d;
    std::string why;
    EXPECT_EQ(ReadDepthList(c.text, d, &why), c.count) << c.text;
    if (c.count > 0) {
      EXPECT_FLOAT_EQ(d[0], c.first);
    }
  }
  std::string many;
  for (int i = 1; i <= 21; ++i) many += std::to_string(i) + (i < 21 ? "," : "");
  std::vector<float> d;
  std::string why;
  EXPECT_EQ(ReadDepthList(many, d, &why), -2);
  EXPECT_EQ(why, "At most 20 source depths can be computed, 21 were given");
  // A child's text carries one depth and reads back as it was meant.
  HalvectParams p = ParseHalvectText("/tmp/a b;c/FK_inp_dt0100ms.txt;Hs=2,3R=10,20,10");
  EXPECT_EQ(p.inputPath, "/tmp/a b;c/FK_inp_dt0100ms.txt");
  const std::string child = ChildParameterText(p, 3);
  EXPECT_EQ(child, "/tmp/a b;c/FK_inp_dt0100ms.txt;Hs=3.00;R=10,20,10;Method=0;OutFmt=0");
  const HalvectParams back = ParseHalvectText(child);
  EXPECT_EQ(back.inputPath, p.inputPath);
  EXPECT_EQ(back.depthText, "3.00");
  EXPECT_EQ(back.distanceText, "R=10,20,10;Method=0;OutFmt=0");
}

// Twelve component files become one set in the order 0..8, a, b, c and are
// deleted; a base without its 'c' stays; a set that cannot be written keeps
// its components.
TEST(HalvectCompile, JoinsCompleteSetsOnly) {
  TempDir t("join");
  const char comps[] = "012345678abc";
  for (int k = 0; k < 12; ++k)
    WriteComponent(t.dir / (std::string("grn_A_") + comps[k] + ".sac"), float(k));
  for (int k = 0; k < 11; ++k)
    WriteComponent(t.dir / (std::string("grn_B_") + comps[k] + ".sac"), float(k));
  std::string last;
  EXPECT_EQ(JoinGreenSets(t.dir.string(), &last), 1);
  EXPECT_EQ(last, (t.dir / "grn_A.sacs").string());
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadSacsFile(last), 12);
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(set.sacData[k][0], float(k));
  EXPECT_FALSE(fs::exists(t.dir / "grn_A_0.sac"));
  EXPECT_FALSE(fs::exists(t.dir / "grn_A_c.sac"));
  EXPECT_TRUE(fs::exists(t.dir / "grn_B_0.sac"));
  EXPECT_FALSE(fs::exists(t.dir / "grn_B.sacs"));
  // A failed write deletes nothing.
  WriteComponent(t.dir / "grn_B_c.sac", 11);
  platform::LogRecorder quiet;
  platform::AtomicFile::FailWriteAfterForTesting(1);
  EXPECT_EQ(JoinGreenSets(t.dir.string(), nullptr), 0);
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_TRUE(fs::exists(t.dir / "grn_B_0.sac"));
  EXPECT_TRUE(fs::exists(t.dir / "grn_B_c.sac"));
  EXPECT_EQ(JoinGreenSets(t.dir.string(), nullptr), 1);
}

// A computation reports its engine's outcome: the CAP log's last error, the
// FK engine's failure, and nothing for an input of no known kind.
TEST(HalvectCompute, OutcomesReachTheStatus) {
  TempDir t("compute");
  platform::LogRecorder quiet;
  std::ofstream(t.dir / "CAP_inp_0050.txt")
      << "grn=\"g/\"\npath_sac=\"sac/\"\nID_VELMD=\"M\"\n5\n0\n0\n10\n20\n1\n2\n0.1\n0\n0\nx\n0\n"
         "1.73\n30\n6\n3.5\n3.1\n1\n0.5\n2\n1\n1\n2\nTAP= 0.1 0.5 0.1\n0.05 0.2 0.02 0.1\n"
         "m0= 4 4 0\niso= 0 0 0\nclvd= 0 0 0\nstrike= 0 90 45\ndip= 45 90 45\nrake= 0 90 90\n1 0\n"
         "ABC, 10 0 0 0 1 1 1 1 1 -1 0\n";
  const std::string cwd = fs::current_path().string();
  HalvectParams p = ParseHalvectText((t.dir / "CAP_inp_0050.txt").string());
  HalvectOutcome o = HalvectCompute(p, -10, 0, false);
  fs::current_path(cwd);
  EXPECT_TRUE(o.ran);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.status, "Ended with errors or warnings! Sea CAP_Log.txt for details!");
  EXPECT_EQ(o.detail, "failed to load sac/ABC_T.sac");
  p.method = 1;  // the full-wave run meets the same missing record
  o = HalvectCompute(p, -10, 0, false);
  fs::current_path(cwd);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.detail, "failed to load sac/ABC_T.sac");
  HalvectParams d = ParseHalvectText((t.dir / "CAP_inp_doublet.txt").string());
  o = HalvectCompute(d, -10, 0, false);
  fs::current_path(cwd);
  EXPECT_EQ(o.result, -1);
  EXPECT_NE(o.detail.find("cannot open"), std::string::npos) << o.detail;
  // FK with distances it cannot read: a failure, not "Completed!".
  std::ofstream(t.dir / "FK_inp_dt0100ms.txt") << kFk;
  HalvectParams f = ParseHalvectText((t.dir / "FK_inp_dt0100ms.txt").string() + ";Hs=5R=oops");
  o = HalvectCompute(f, 5, 0, false);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.status, "Failed!");
  EXPECT_NE(o.detail.find("Unreadable distances"), std::string::npos);
  // The engine's own reason reaches the status, not only the log.
  HalvectParams above =
      ParseHalvectText((t.dir / "FK_inp_dt0100ms.txt").string() + ";Hs=5R=10,20,10");
  o = HalvectCompute(above, -3, 0, false);
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.detail.find("The FK engine failed: the source must lie below the top of the model"),
            std::string::npos)
      << o.detail;
  EXPECT_EQ(o.detail.find("program log"), std::string::npos);
  EXPECT_EQ(GreenFolderOfFkInput((t.dir / "FK_inp_dt0100ms.txt").string()),
            (t.dir / "GreenFun_dt0100ms/").string());
  HalvectParams other = ParseHalvectText("notes.txt");
  EXPECT_FALSE(HalvectCompute(other, 5, 0, false).ran);
}

// The real program with two depths: the mother starts one child per depth,
// waits for both, joins their component files into sets and closes; with an
// input that does not exist the children fail and the mother says so.
TEST(HalvectProgram, TwoDepthsInTwoChildren) {
  TempDir t("prog");
  std::ofstream(t.dir / "FK_inp_dt0100ms.txt") << kFk;
  auto run = [&](const QString& text, QString& out) {
    QProcess proc;
    proc.setWorkingDirectory(QString::fromStdString(t.dir.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(QStringLiteral(HALVECT_EXE), {text});
    EXPECT_TRUE(proc.waitForFinished(120000));
    out = QString::fromLocal8Bit(proc.readAll());
    return proc.exitCode();
  };
  QString out;
  EXPECT_EQ(run(QStringLiteral("FK_inp_dt0100ms.txt;Hs=5,10R=10,20,10"), out), 0)
      << out.toStdString();
  const std::string text = out.toStdString();
  EXPECT_NE(text.find("This is the mother task...."), std::string::npos) << text;
  EXPECT_NE(text.find("[Hs=5.00] Completed!"), std::string::npos) << text;
  EXPECT_NE(text.find("[Hs=10.00] Completed!"), std::string::npos) << text;
  EXPECT_NE(text.find("4 Green-function sets joined"), std::string::npos) << text;
  EXPECT_NE(text.find("Completed! All 2 depths computed"), std::string::npos) << text;
  const fs::path g = t.dir / "GreenFun_dt0100ms";
  for (float hs : {5.0f, 10.0f})
    for (float x : {10.0f, 20.0f}) {
      const fs::path set = g / (QZ_FK::GreenFileName(hs, 0, x, 1, 1) + ".sacs");
      QZ_WaveDataSAC_Ex s;
      EXPECT_EQ(s.ReadSacsFile(set.string()), 12) << set;
    }
  int loose = 0;
  for (const auto& e : fs::directory_iterator(g)) loose += e.path().extension() == ".sac";
  EXPECT_EQ(loose, 0);

  EXPECT_EQ(run(QStringLiteral("FK_inp_missing.txt;Hs=1,2"), out), 1);
  const std::string bad = out.toStdString();
  EXPECT_NE(bad.find("[Hs=1.00] Failed!"), std::string::npos) << bad;
  EXPECT_NE(bad.find("Ended with errors: 2 of 2 depths failed"), std::string::npos) << bad;
  EXPECT_EQ(bad.find("Completed! All"), std::string::npos) << bad;
}

// "Run.." with nothing to run (empty fields, or a file of neither kind):
// the status says why instead of "In calculation, ...", no child starts and
// the dialog stays for the next try.
TEST(HalvectDialog, RunWithoutInputSaysWhyAndStaysUsable) {
  static int argc = 1;
  static char name[] = "test_halvect";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  TempDir t("dlg");
  std::ofstream(t.dir / "notes.txt") << "no input\n";
  struct Case {
    std::string input;
    const char* says;
  } cases[] = {
      {"", "No input file"},
      {(t.dir / "notes.txt").string(), "neither an FK_inp nor a CAP_inp file"},
  };
  for (const Case& c : cases) {
    CHalvectDlg dlg(HalvectParams{}, false);
    dlg.show();
    auto* input = dlg.findChild<QLineEdit*>(QStringLiteral("input"));
    ASSERT_TRUE(input);
    input->setText(QString::fromStdString(c.input));
    QPushButton* run = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Run..")) run = b;
    ASSERT_TRUE(run);
    run->click();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 &&
           (dlg.Busy() || dlg.StatusText().startsWith(QStringLiteral("Computing"))))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(dlg.Busy());
    EXPECT_NE(dlg.StatusText().toStdString().find(c.says), std::string::npos)
        << dlg.StatusText().toStdString();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(run->isEnabled());
    if (c.input.empty()) EXPECT_TRUE(lv_test::Screenshot("halvect_dialog", &dlg, false));
    EXPECT_TRUE(dlg.findChildren<QProcess*>().isEmpty());
  }
}

// The Green-function samples (samples/halvect) run by the real program as a
// user starts it, each in a copy of its folder: the FK input computes its
// four distances, the CAP input finds the source its records were made from
// (strike 30, dip 60, rake 40, Mw 4.3, or its auxiliary plane), each in
// under a minute.
TEST(HalvectProgram, SamplesComputeInUnderAMinute) {
  struct Case {
    const char* folder;
    const char* text;
    const char* says;
  } cases[] = {{"fk", "FK_inp_dt0100ms.txt;Hs=10", "Completed!"},
               {"cap", "CAP_inp_0100.txt", "Ended!"}};
  for (const Case& c : cases) {
    TempDir t(std::string("sample_") + c.folder);
    fs::copy(fs::path(LV_SAMPLES) / "halvect" / c.folder, t.dir, fs::copy_options::recursive);
    QProcess proc;
    proc.setWorkingDirectory(QString::fromStdString(t.dir.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    proc.start(QStringLiteral(HALVECT_EXE), {QString::fromLatin1(c.text)});
    ASSERT_TRUE(proc.waitForFinished(60000)) << c.folder;
    const qint64 ms = clock.elapsed();
    const std::string out = QString::fromLocal8Bit(proc.readAll()).toStdString();
    std::printf("Halvect on the %s sample: %lld ms\n", c.folder, static_cast<long long>(ms));
    EXPECT_EQ(proc.exitCode(), 0) << out;
    EXPECT_LT(ms, 60000);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    if (std::string(c.folder) == "fk") {
      for (float x : {20.0f, 40.0f, 60.0f, 80.0f})
        EXPECT_TRUE(fs::exists(t.dir / "GreenFun_dt0100ms" /
                               (QZ_FK::GreenFileName(10, 0, x, 1, 1) + ".sacs")) ||
                    fs::exists(t.dir / "GreenFun_dt0100ms" /
                               (QZ_FK::GreenFileName(10, 0, x, 1, 0) + "0.sac")))
            << x;
    } else {
      // The result line the program prints: strike, dip, rake and Mw.
      const size_t at = out.find("FM ");
      ASSERT_NE(at, std::string::npos) << out;
      int strike = 0, dip = 0, rake = 0;
      float mw = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at, "FM %d %d %d, Mw %f", &strike, &dip, &rake, &mw), 4)
          << out.substr(at, 80);
      // The grid steps 10 degrees; the first plane is the one found here.
      EXPECT_LE(std::abs(strike - 30), 10) << out.substr(at, 80);
      EXPECT_LE(std::abs(dip - 60), 10) << out.substr(at, 80);
      EXPECT_LE(std::abs(rake - 40), 10) << out.substr(at, 80);
      EXPECT_NEAR(mw, 4.3, 0.1) << out.substr(at, 80);
    }
  }
}
