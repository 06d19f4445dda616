// The pairing stage against the published example 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mapapp/hypodd/HypoDD.h"
#include "tests/hypodd/hypodd_test_util.h"

using namespace ddtest;

TEST(HypoDDPairing, Example1GivesThePublishedDtCtAndCounts) {
  TempDir dir;
  for (const char* f : {"ph2dt.inp", "El16.pha", "station.dat"})
    CopyInto(dir, std::string("example1/") + f, f);
  QZ_HypoDD engine;
  const int n = engine.RunPh2dt(dir / "ph2dt.inp");
  const std::string log = ReadAll(dir / "ph2dt.log");
  SCOPED_TRACE(log);
  const std::vector<DtPair> ours = ReadDtCt(dir / "dt.ct");
  const std::vector<DtPair> published = ReadDtCt(Data("example1/dt.ct"));
  ASSERT_EQ(ours.size(), published.size());
  int lines = 0;
  for (std::size_t p = 0; p < ours.size(); ++p) {
    ASSERT_EQ(ours[p].id1, published[p].id1) << "pair " << p;
    ASSERT_EQ(ours[p].id2, published[p].id2) << "pair " << p;
    ASSERT_EQ(ours[p].lines.size(), published[p].lines.size()) << "pair " << p;
    for (std::size_t k = 0; k < ours[p].lines.size(); ++k) {
      const DtLine& a = ours[p].lines[k];
      const DtLine& b = published[p].lines[k];
      EXPECT_EQ(a.station, b.station) << "pair " << p << " line " << k;
      EXPECT_EQ(a.phase, b.phase);
      EXPECT_NEAR(a.t1, b.t1, 5e-4);
      EXPECT_NEAR(a.t2, b.t2, 5e-4);
      EXPECT_NEAR(a.w, b.w, 5e-5);
      ++lines;
    }
  }
  EXPECT_EQ(n, lines);
  // The published log counts one pair more than its dt.ct holds.
  EXPECT_EQ(LogValue(log, "> linked event pairs ="), double(published.size()));
  const std::string ref = ReadAll(Data("example1/ph2dt.log"));
  for (const char* key :
       {"> stations =", "> events total =", "> events selected =", "> phases =",
        "> P-phase pairs total =", "> S-phase pairs total =", "> outliers =",
        "> phases at stations not in station list =", "> phases at distances larger than MAXDIST =",
        "> P-phase pairs selected =", "> S-phase pairs selected =", "> weakly linked events =",
        "> average links per pair ="})
    EXPECT_EQ(LogValue(log, key), LogValue(ref, key)) << key;
  EXPECT_NEAR(LogValue(log, "> average offset (km) betw. linked events ="),
              LogValue(ref, "> average offset (km) betw. linked events ="), 1e-4);
  EXPECT_NEAR(LogValue(log, "> max. offset (km) betw. strongly linked events ="),
              LogValue(ref, "> max. offset (km) betw. strongly linked events ="), 1e-4);
}

// The command-line runner pairs and relocates in its folder; started
// without arguments it relocates with the folder's hypodd.inp.
TEST(HypoDDRunner, PairsAndRelocatesFromArgumentLists) {
  TempDir dir;
  for (const char* f : {"ph2dt.inp", "El16.pha", "station.dat"})
    CopyInto(dir, std::string("example1/") + f, f);
  auto run = [&](std::vector<std::string> args) {
    std::vector<char*> argv;
    args.insert(args.begin(), LV_HYPODD_PROGRAM);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(100);
      std::freopen("/dev/null", "w", stdout);
      execv(argv[0], argv.data());
      _exit(101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run({"ph2dt.inp"}), 0);
  EXPECT_EQ(ReadDtCt(dir / "dt.ct").size(), 101u);
  WriteAll(dir / "hypodd.inp",
           "hypoDD_2\ndt.cc\ndt.ct\nevent.sel\nstation.sel\nhypoDD\n2 3 120\n0 8 -999 -999 -999\n"
           "2 2 0 1\n4 0.01 0.01 -9 -9 1.0 0.5 -9 -9 20\n0\n"
           "10 1.73\n0.00 0.25 1.50 2.50 3.50 5.00 6.00 9.00 15.00 25.00\n"
           "1.42 3.24 4.82 5.36 5.60 5.65 5.90 6.15 6.60 8.00\n0\n");
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(ReadReloc(dir / "hypoDD_All.reloc").size(), 16u);
  EXPECT_EQ(run({"hypodd", "missing.inp"}), 1);
  EXPECT_EQ(run({"bogus", "hypodd.inp"}), 2);
}
