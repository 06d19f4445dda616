// The relocation stage against the published examples 1 and 4, and its
// control file.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <tuple>

#include "mapapp/hypodd/HypoDD.h"
#include "platform/Shell.h"
#include "tests/hypodd/hypodd_test_util.h"

using namespace ddtest;

namespace {

struct Offsets {
  double mean[3] = {0, 0, 0};  // east, north, down (m)
  double spread[3] = {0, 0, 0};
  std::size_t matched = 0;
};

// Differences ours minus published: their mean (the cluster's common shift)
// and the largest deviation from it (the relative positions).
Offsets Compare(const std::vector<RelocLine>& ours, const std::vector<RelocLine>& published) {
  std::map<int, RelocLine> byId;
  for (const RelocLine& r : ours) byId[r.id] = r;
  std::vector<std::array<double, 3>> d;
  for (const RelocLine& p : published) {
    auto it = byId.find(p.id);
    if (it == byId.end()) continue;
    const RelocLine& a = it->second;
    d.push_back({(a.lon - p.lon) * 111194.9 * std::cos(p.lat * M_PI / 180),
                 (a.lat - p.lat) * 111194.9, (a.depth - p.depth) * 1000});
  }
  Offsets o;
  o.matched = d.size();
  if (d.empty()) return o;
  for (const auto& v : d)
    for (int k = 0; k < 3; ++k) o.mean[k] += v[k] / double(d.size());
  for (const auto& v : d)
    for (int k = 0; k < 3; ++k) o.spread[k] = std::max(o.spread[k], std::fabs(v[k] - o.mean[k]));
  return o;
}

// The synthetic example's true hypocentres (an event.sel: date, time, lat,
// lon, depth, magnitude, errors, rms, id).
std::vector<RelocLine> ReadEventSel(const std::string& path) {
  std::vector<RelocLine> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::vector<double> v;
    double x;
    while (s >> x) v.push_back(x);
    if (v.size() < 10) continue;
    RelocLine r;
    r.lat = v[2];
    r.lon = v[3];
    r.depth = v[4];
    r.id = int(v[9]);
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(HypoDDRelocation, Example4SyntheticsComeBackToThePublishedRelativePositions) {
  TempDir dir;
  for (const char* f : {"relocation.inp", "dt.ct", "event.sel.noise", "station.surface"})
    CopyInto(dir, std::string("example4/") + f, f);
  QZ_HypoDD engine;
  ASSERT_EQ(engine.RunDoubleDifferenceRelocation(dir / "relocation.inp"), 1)
      << ReadAll(dir / "HypoDD_Lunavex.log");
  const std::string log = ReadAll(dir / "HypoDD_Lunavex.log");
  EXPECT_NE(log.find("# catologe P dtimes = 7560"), std::string::npos);
  EXPECT_NE(log.find("# cataloge S dtimes = 7560"), std::string::npos);
  EXPECT_NE(log.find("# events after dtime match = 21"), std::string::npos);
  EXPECT_NE(log.find("# stations = 36"), std::string::npos);
  EXPECT_NE(log.find("> clusters: 1,"), std::string::npos);
  EXPECT_NE(log.find("! Normally Ended."), std::string::npos);
  const auto ours = ReadReloc(dir / "hypoDD_All.reloc");
  const auto published = ReadReloc(Data("example4/hypoDD.reloc"));
  ASSERT_EQ(ours.size(), published.size());
  const Offsets o = Compare(ours, published);
  EXPECT_EQ(o.matched, published.size());
  // Relative positions within metres; the cluster's common depth is weakly
  // determined by differential times and settles some tens of metres apart.
  for (int k = 0; k < 3; ++k) EXPECT_LT(o.spread[k], 3.0) << "axis " << k;
  EXPECT_LT(std::fabs(o.mean[0]), 5.0);
  EXPECT_LT(std::fabs(o.mean[1]), 5.0);
  EXPECT_LT(std::fabs(o.mean[2]), 70.0);
  // The per-cluster file's last block is the final result.
  const auto last = ReadReloc(dir / "hypoDD_C01.reloc");
  ASSERT_GE(last.size(), ours.size());
  for (std::size_t k = 0; k < ours.size(); ++k) {
    const RelocLine& a = last[last.size() - ours.size() + k];
    EXPECT_EQ(a.id, ours[k].id);
    EXPECT_DOUBLE_EQ(a.lat, ours[k].lat);
  }
}

TEST(HypoDDRelocation, Example1CatalogueAndCorrelationData) {
  TempDir dir;
  for (const char* f : {"relocation.inp", "dt.ct", "dt.cc", "event.sel", "station.sel"})
    CopyInto(dir, std::string("example1/") + f, f);
  // The published run's solver (ISOLV 1), and LSQR on the same data.
  const std::string svd = ReadAll(dir / "relocation.inp");
  std::string lsqr = svd;
  lsqr.replace(lsqr.find("    2        1     1     5"), 26, "    2        2     1     5");
  WriteAll(dir / "lsqr.inp", lsqr);
  for (const char* control : {"relocation.inp", "lsqr.inp"}) {
    SCOPED_TRACE(control);
    QZ_HypoDD engine;
    ASSERT_EQ(engine.RunDoubleDifferenceRelocation(dir / control), 1);
    const std::string log = ReadAll(dir / "HypoDD_Lunavex.log");
    // The published counts.
    for (const char* line : {"# cross corr P dtimes = 881,", "# cross corr S dtimes = 731,",
                             "# catologe P dtimes = 1984,", "# cataloge S dtimes = 28,",
                             "# dtimes total = 3624", "# events after dtime match = 16",
                             "# stations = 75", "> clusters: 1,", "> clustered events = 16 (16)"})
      EXPECT_NE(log.find(line), std::string::npos) << line;
    const auto ours = ReadReloc(dir / "hypoDD_All.reloc");
    const auto published = ReadReloc(Data("example1/hypoDD.reloc"));
    ASSERT_EQ(ours.size(), published.size());
    const Offsets o = Compare(ours, published);
    EXPECT_EQ(o.matched, published.size());
    for (const RelocLine& r : ours) {
      EXPECT_EQ(r.fields, 18);
      EXPECT_EQ(r.cluster, 0);
    }
    if (std::string(control) == "relocation.inp") {
      // Every event within metres of the published location.
      double worst = 0;
      for (const RelocLine& p : published)
        for (const RelocLine& a : ours)
          if (a.id == p.id) worst = std::max(worst, Metres(a, p));
      // With the pairs' origin-time corrections applied (as the published
      // residual file shows the published run did) and the cross-correlation
      // cut-off a multiple of the spread of the P and S residuals together
      // (the published log's cut-offs, 0.108 s in iteration 5 and 0.021 s in
      // the last), every event comes within the file's metre of depth.
      EXPECT_LT(worst, 1.5);
      EXPECT_LT(o.spread[0], 1.0);
      EXPECT_LT(o.spread[1], 1.0);
      EXPECT_LT(o.spread[2], 1.5);
      for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(o.mean[k]), 0.5) << "axis " << k;
    } else {
      // LSQR lets the centroid move: horizontal relative positions agree.
      EXPECT_LT(o.spread[0], 40.0);
      EXPECT_LT(o.spread[1], 60.0);
      EXPECT_LT(o.spread[2], 120.0);
      for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(o.mean[k]), 400.0) << "axis " << k;
    }
  }
}

TEST(HypoDDControl, WrittenFileReadsBack) {
  TempDir dir;
  QZ_HypoDDModel model{{0, 5, 10, 20}, {4.5f, 5.8f, 6.3f, 8.0f}};
  QZ_D2 d2;
  d2.workingFolder = dir.path();
  d2.velocityModel = &model;
  d2.dataType = 3;
  d2.phaseType = 1;
  d2.maxDist = 120;
  ASSERT_TRUE(d2.WriteHypoDDInput(24, 14, 1004, 20));
  QZ_HypoDD e;
  ASSERT_EQ(e.Load_HypoDD_inp(dir / "hypodd.inp"), 1);
  EXPECT_EQ(e.numevt, 24);
  EXPECT_EQ(e.numsta, 14);
  EXPECT_EQ(e.numdat, 1004);
  EXPECT_EQ(e.numcluster, 20);
  EXPECT_EQ(e.ouopt, 3);
  EXPECT_EQ(e.ccFile, "dt.cc");
  EXPECT_EQ(e.ctFile, "dt.ct");
  EXPECT_EQ(e.eventFile, "event.sel");
  EXPECT_EQ(e.stationFile, "station.sel");
  EXPECT_EQ(e.outBase, "hypoDD");
  EXPECT_EQ(e.idat, 3);
  EXPECT_EQ(e.ipha, 1);
  EXPECT_FLOAT_EQ(e.dist, 120);
  EXPECT_EQ(e.obscc, 0);
  EXPECT_EQ(e.obsct, 8);
  EXPECT_FLOAT_EQ(e.minds, 0);
  EXPECT_FLOAT_EQ(e.maxds, 120);
  EXPECT_FLOAT_EQ(e.maxgap, -999);
  EXPECT_EQ(e.iaq, 0);
  ASSERT_EQ(e.nset, 2);
  EXPECT_EQ(e.sets[0].niter, 5);
  EXPECT_EQ(e.sets[1].niter, 10);
  EXPECT_EQ(e.totalIterations, 10);
  EXPECT_FLOAT_EQ(e.sets[0].wrcc, -999);
  EXPECT_FLOAT_EQ(e.sets[1].wrct, 6);
  EXPECT_FLOAT_EQ(e.sets[1].damp, 80);
  ASSERT_EQ(e.model.top.size(), 4u);
  EXPECT_FLOAT_EQ(e.model.top[3], 20);
  EXPECT_FLOAT_EQ(e.model.vp[3], 8);
  EXPECT_EQ(e.cidFirst, -1);
  EXPECT_TRUE(e.ids.empty());
}

TEST(HypoDDControl, CapacitiesClusterRangesAndBadCounts) {
  TempDir dir;
  const std::string body =
      "dt.cc\ndt.ct\nevent.sel\nstation.sel\nout\n2 3 100\n0 8 -999 -999 -999\n2 2 0 2\n"
      " 5 0.01 0.01 -9 -9 1 0.5 -9 -9 80\n 5 0.01 0.01 -9 -9 1 0.5 6 4 80\n0\n4 1.73\n"
      "0 5 10 20\n4 5 6 8\n";
  struct Case {
    std::string first, cid;
    int ok, cidFirst, cidLast, evt;
  } cases[] = {
      // Capacities the first line does not name follow the data (0).
      {"hypoDD_2", "   0     \n", 1, -1, -1, 0},
      {"hypoDD_2 numevt=7", "2\n", 1, 1, 1, 7},
      {"x", "2 3\n", 1, 1, 2, 0},
      {"x", "3 2\n", 1, 2, 2, 0},
  };
  for (const Case& c : cases) {
    WriteAll(dir / "c.inp", c.first + "\n" + body + c.cid);
    QZ_HypoDD e;
    EXPECT_EQ(e.Load_HypoDD_inp(dir / "c.inp"), c.ok);
    EXPECT_EQ(e.numevt, c.evt);
    EXPECT_EQ(e.numsta, 0);
    EXPECT_EQ(e.numdat, 0);
    EXPECT_EQ(e.ouopt, 1);
    EXPECT_EQ(e.cidFirst, c.cidFirst) << c.cid;
    if (c.cidFirst >= 0) {
      EXPECT_EQ(e.cidLast, c.cidLast) << c.cid;
    }
    EXPECT_EQ(e.model.top.size(), 4u);
  }
  // Counts the file does not hold are refused.
  const char* bad[] = {"2 2 0 11\n", "2 2 0 0\n"};
  for (const char* b : bad) {
    std::string t = "x\n" + body;
    t.replace(t.find("2 2 0 2\n"), 8, b);
    WriteAll(dir / "c.inp", t);
    QZ_HypoDD e;
    EXPECT_EQ(e.Load_HypoDD_inp(dir / "c.inp"), 0) << b;
  }
  {
    std::string t = "x\n" + body;
    t.replace(t.find("4 1.73\n"), 7, "51 1.73\n");
    WriteAll(dir / "c.inp", t);
    QZ_HypoDD e;
    EXPECT_EQ(e.Load_HypoDD_inp(dir / "c.inp"), 0);
    t = "x\n" + body;
    t.replace(t.find("4 1.73\n"), 7, "5 1.73\n");  // five layers, four values
    WriteAll(dir / "c.inp", t);
    EXPECT_EQ(e.Load_HypoDD_inp(dir / "c.inp"), 0);
  }
  QZ_HypoDD e;
  EXPECT_EQ(e.RunDoubleDifferenceRelocation(dir / "missing.inp"), 0);
  EXPECT_NE(ReadAll(dir / "HypoDD_Lunavex.log").find("Error in Load_HypoDD_inp()!"),
            std::string::npos);
}

// The settings object: the pairing control file as the sheet writes it, the
// engine's status handed back, outside programs started from argument lists.
TEST(HypoDDControl, SettingsWriteRunAndStart) {
  TempDir dir;
  QZ_D2 d2;
  d2.workingFolder = dir.path();
  ASSERT_TRUE(d2.WritePh2dtInput(20, 79, 164));
  const std::string inp = ReadAll(dir / "ph2dt.inp");
  EXPECT_NE(inp.find("station.dat\n* Input phase file:\nphase.pha\n"), std::string::npos);
  EXPECT_NE(inp.find("\n  0.00  150 10 10 8 8 50\n"), std::string::npos);
  EXPECT_NE(inp.find("<maxnumber>evt=20, sta=79, obs=164</maxnumber>"), std::string::npos);
  // Without its input files the pairing fails and says why in its log.
  EXPECT_EQ(d2.RunPh2dtInFolder(), 0);
  // The relocation's status comes back: no control file, 0.
  EXPECT_EQ(d2.RunRelocationInFolder(), 0);
  std::string msg, path;
  EXPECT_EQ(QZ_HypoDDSteps::Relocate(d2, &path, &msg), 0);
  EXPECT_EQ(msg, "Relocation ended with errors, Check HypoDD_Lunavex.log!");
  // No model: the relocation control file is not written.
  EXPECT_FALSE(d2.WriteHypoDDInput(20, 20, 100, 20));
  EXPECT_FALSE(std::filesystem::exists(dir / "hypodd.inp"));
  // A folder that cannot take files.
  QZ_D2 nowhere;
  nowhere.workingFolder = dir / "missing/folder";
  EXPECT_FALSE(nowhere.WritePh2dtInput(1, 1, 1));
  EXPECT_FALSE(nowhere.error.empty());

  // "GO..": the runner beside the program, started without arguments in
  // the working folder; a terminal likewise.
  WriteAll(dir / "Lunavex_HypoDD", "#!/bin/sh\n");
  EXPECT_EQ(QZ_HypoDDSteps::ProgramBeside(dir.path(), "Lunavex_HypoDD"), dir / "Lunavex_HypoDD");
  EXPECT_EQ(QZ_HypoDDSteps::ProgramBeside(dir.path(), "Corrivo"), "");
  std::filesystem::create_directories(dir / "work; rm -rf x");
  std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> started;
  platform::Shell::SetStartHookForTests(
      [&](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
        started.emplace_back(p, a, f);
        return true;
      });
  EXPECT_EQ(QZ_HypoDDSteps::StartProgram(dir / "Lunavex_HypoDD", dir / "work; rm -rf x", &msg), 1);
  EXPECT_EQ(QZ_HypoDDSteps::OpenTerminal(dir.path(), &msg), 1);
  EXPECT_EQ(QZ_HypoDDSteps::StartProgram("", dir.path(), &msg), 0);
  platform::Shell::SetStartHookForTests(nullptr);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(std::get<0>(started[0]), dir / "Lunavex_HypoDD");
  EXPECT_TRUE(std::get<1>(started[0]).empty());
  EXPECT_EQ(std::get<2>(started[0]), dir / "work; rm -rf x") << "the folder is passed as it is";
  EXPECT_EQ(std::get<0>(started[1]), "x-terminal-emulator");
  EXPECT_EQ(std::get<2>(started[1]), dir.path());
}

// A cluster with fewer than four data per event ends normally without a
// result: the step reports that nothing was relocated.
TEST(HypoDDControl, NormalEndWithoutResultIsNoSuccessOfTheStep) {
  TempDir dir;
  CopyInto(dir, "example4/station.surface", "station.sel");
  CopyInto(dir, "example4/event.sel.noise", "event.sel");
  std::string dt = "# 64 65\n";
  const char* sta[] = {"A01", "A02", "A03", "A04", "A05", "A06"};
  for (const char* s : sta) dt += std::string(s) + " 10.0 10.1 1.0 P\n";
  WriteAll(dir / "dt.ct", dt);
  WriteAll(dir / "hypodd.inp",
           "hypoDD_2\ndt.cc\ndt.ct\nevent.sel\nstation.sel\nhypoDD\n2 3 120\n0 0 -999 -999 -999\n"
           "2 2 0 1\n3 0.01 0.01 -9 -9 1.0 0.5 -9 -9 20\n0\n1 1.73\n0\n4\n0\n");
  QZ_D2 d2;
  d2.workingFolder = dir.path();
  std::string path, msg;
  EXPECT_EQ(d2.RunRelocationInFolder(), 1);
  EXPECT_EQ(d2.relocatedClusters, 0);
  EXPECT_NE(ReadAll(dir / "HypoDD_Lunavex.log").find(">>> Warning: ndt < 4*nev, skipe relocation"),
            std::string::npos);
  EXPECT_TRUE(ReadReloc(dir / "hypoDD_All.reloc").empty());
  EXPECT_EQ(QZ_HypoDDSteps::Relocate(d2, &path, &msg), 0);
  EXPECT_EQ(msg, "No cluster was relocated, Check HypoDD_Lunavex.log!");
}

// Data type 0: theoretical differences at the catalogue positions, weight
// 100, pass the screening whole (a weight above 8.99 is no removal mark);
// exact data leave nothing to move.
TEST(HypoDDControl, SyntheticDataTypePassesTheScreening) {
  TempDir dir;
  for (const char* f : {"event.sel.noise", "station.surface"})
    CopyInto(dir, std::string("example4/") + f, f);
  std::string inp = ReadAll(Data("example4/relocation.inp"));
  inp.replace(inp.find("    2     3      120"), 20, "    0     3      120");
  WriteAll(dir / "hypodd.inp", inp);
  QZ_HypoDD engine;
  EXPECT_EQ(engine.RunDoubleDifferenceRelocation(dir / "hypodd.inp"), 1);
  const std::string log = ReadAll(dir / "HypoDD_Lunavex.log");
  EXPECT_NE(log.find("# synthetic P dtimes 720"), std::string::npos);
  EXPECT_NE(log.find("   after gap/distance check: 1440 100.00"), std::string::npos);
  EXPECT_NE(log.find("# events after dtime match = 21"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "dtime.P.syn"));
  EXPECT_EQ(engine.relocatedClusters, 0);
}

// The published examples from their own control files: nine file names, no
// capacity words, IMOD 1 (Vp/Vs per layer, lists ended by -9) and IMOD 5
// (straight rays), a CID line and no NID line. Example 1 agrees to the
// published depths' metre; example 4's relative positions agree within 2 m,
// while its common depth, which the damped differential times hardly fix,
// settles 56 m above the published one (both fit the data to 0.4 ms, the
// rounding of its millisecond times). Example 4 is synthetic: against its
// true hypocentres our run's common depth is 26 m off where the published
// run's is 82 m, and no event lies farther from its truth than in the
// published run.
TEST(HypoDDRelocation, PublishedControlFilesRelocateTheirExamples) {
  struct Case {
    const char* folder;
    std::vector<const char*> files;
    double worst, spreadH, spreadZ, meanZ;
  } cases[] = {
      {"example1", {"hypoDD.inp", "dt.ct", "dt.cc", "event.sel", "station.sel"}, 1.5, 1, 1.5, 0.5},
      {"example4", {"hypoDD.inp", "dt.ct", "event.sel.noise", "station.sel.z"}, 60, 1.5, 2.5, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir dir;
    for (const char* f : c.files) CopyInto(dir, std::string(c.folder) + "/" + f, f);
    QZ_HypoDD engine;
    ASSERT_EQ(engine.RunDoubleDifferenceRelocation(dir / "hypoDD.inp"), 1)
        << ReadAll(dir / "HypoDD_Lunavex.log");
    EXPECT_TRUE(engine.publishedLayout);
    EXPECT_EQ(engine.numsta, 0) << "capacities follow the data";
    EXPECT_EQ(engine.cidFirst, 0);
    const std::string log = ReadAll(dir / "HypoDD_Lunavex.log");
    EXPECT_NE(log.find("! Normally Ended."), std::string::npos);
    const auto ours = ReadReloc(dir / "hypoDD_All.reloc");
    const auto published = ReadReloc(Data(std::string(c.folder) + "/hypoDD.reloc"));
    ASSERT_EQ(ours.size(), published.size());
    const Offsets o = Compare(ours, published);
    EXPECT_EQ(o.matched, published.size());
    double worst = 0;
    for (const RelocLine& p : published)
      for (const RelocLine& a : ours)
        if (a.id == p.id) worst = std::max(worst, Metres(a, p));
    EXPECT_LT(worst, c.worst);
    EXPECT_LT(o.spread[0], c.spreadH);
    EXPECT_LT(o.spread[1], c.spreadH);
    EXPECT_LT(o.spread[2], c.spreadZ);
    EXPECT_LT(std::fabs(o.mean[2]), c.meanZ);
    if (std::string(c.folder) == "example4") {
      const auto truth = ReadEventSel(Data("example4/event.sel"));
      ASSERT_EQ(truth.size(), published.size());
      const Offsets ot = Compare(ours, truth), pt = Compare(published, truth);
      EXPECT_EQ(ot.matched, truth.size());
      EXPECT_LT(std::fabs(ot.mean[2]), 35.0) << "common depth against the truth";
      EXPECT_LT(std::fabs(ot.mean[2]), std::fabs(pt.mean[2]));
      auto worstFromTruth = [&](const std::vector<RelocLine>& run) {
        double w = 0;
        for (const RelocLine& t : truth)
          for (const RelocLine& a : run)
            if (a.id == t.id) w = std::max(w, Metres(a, t));
        return w;
      };
      EXPECT_LE(worstFromTruth(ours), worstFromTruth(published));
    }
  }
  // Example 1's model: ten layers, a Vp/Vs of 1.73 each.
  QZ_HypoDD e;
  ASSERT_EQ(e.Load_HypoDD_inp(Data("example1/hypoDD.inp")), 1);
  EXPECT_EQ(e.imod, 1);
  ASSERT_EQ(e.model.top.size(), 10u);
  EXPECT_FLOAT_EQ(e.model.top[1], 0.25f);
  EXPECT_FLOAT_EQ(e.model.vp[9], 8.0f);
  ASSERT_EQ(e.ratios.size(), 10u);
  EXPECT_FLOAT_EQ(e.ratios[9], 1.73f);
  EXPECT_EQ(e.ccFile, "dt.cc");
  EXPECT_EQ(e.stationFile, "station.sel");
  EXPECT_EQ(e.outBase, "hypoDD");
  EXPECT_EQ(e.nset, 5);
  EXPECT_EQ(e.totalIterations, 13);
  // File names may be absolute.
  {
    TempDir dir;
    std::string text = ReadAll(Data("example1/hypoDD.inp"));
    text.replace(text.find("\ndt.ct\n"), 7, "\n" + Data("example1/dt.ct") + "\n");
    WriteAll(dir / "hypoDD.inp", text);
    QZ_HypoDD a;
    ASSERT_EQ(a.Load_HypoDD_inp(dir / "hypoDD.inp"), 1);
    EXPECT_EQ(a.ctFile, Data("example1/dt.ct"));
    EXPECT_TRUE(a.publishedLayout);
  }
  // Example 4 names no cross-correlation file (a blank line) and no source
  // output; straight rays at 4 km/s.
  ASSERT_EQ(e.Load_HypoDD_inp(Data("example4/hypoDD.inp")), 1);
  EXPECT_EQ(e.ccFile, "");
  EXPECT_EQ(e.eventFile, "event.sel.noise");
  EXPECT_TRUE(e.straightRays);
  EXPECT_FLOAT_EQ(e.model.vp[0], 4.0f);
}

// A wrong control file names its line and what was expected there.
TEST(HypoDDControl, ErrorsNameTheLineAndWhatWasExpected) {
  TempDir dir;
  const std::string published = ReadAll(Data("example1/hypoDD.inp"));
  struct Case {
    std::string from, to, expect;
  } cases[] = {
      // A data-type line that is not one reads as a tenth file name.
      {"    3     3      120", "    3     x      120",
       "or 9 (four inputs and five outputs) before it, not 10"},
      {"    2        1     1     5", "    2        1     1", "ISTART ISOLV IAQ NSET"},
      {"  3      1      0.5      5     2   0.1    0.05    9     2   20  ctcc",
       "  3      1      0.5      5", "NITER WTCCP"},
      {"\n1\n0.00 0.25", "\n9\n0.00 0.25", "this engine has no IMOD 9"},
      {"1.42 3.24 4.82 5.36 5.60 5.65 5.90 6.15  6.60  8.00 -9",
       "1.42 3.24 4.82 5.36 5.60 5.65 5.90 6.15  6.60 -9", "as many values as the TOP line"},
      {"hypoDD.sta\n", "", "5 file names (engine layout) or 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    std::string t = published;
    const std::size_t k = t.find(c.from);
    ASSERT_NE(k, std::string::npos);
    t.replace(k, c.from.size(), c.to);
    WriteAll(dir / "hypoDD.inp", t);
    QZ_HypoDD e;
    EXPECT_EQ(e.RunDoubleDifferenceRelocation(dir / "hypoDD.inp"), 0);
    const std::string log = ReadAll(dir / "HypoDD_Lunavex.log");
    EXPECT_NE(log.find("Error in " + dir / "hypoDD.inp"), std::string::npos) << log;
    EXPECT_NE(log.find(c.expect), std::string::npos) << log;
    EXPECT_NE(log.find("Error in Load_HypoDD_inp()!"), std::string::npos);
  }
  // The line number is that of the file (comments counted).
  std::string t = published;
  t.replace(t.find("    2        1     1     5"), 26, "    2        1     1    50");
  WriteAll(dir / "hypoDD.inp", t);
  QZ_HypoDD e;
  EXPECT_EQ(e.Load_HypoDD_inp(dir / "hypoDD.inp"), 0);
  EXPECT_EQ(e.RunDoubleDifferenceRelocation(dir / "hypoDD.inp"), 0);
  int lineNo = 1;
  for (std::size_t k = 0; k < t.find("    2        1     1    50"); ++k) lineNo += t[k] == '\n';
  EXPECT_NE(ReadAll(dir / "HypoDD_Lunavex.log")
                .find("line " + std::to_string(lineNo) + ": expected NSET between 1 and 10"),
            std::string::npos)
      << ReadAll(dir / "HypoDD_Lunavex.log");
}

// The origin-time correction of a dt.cc pair header is taken off the
// differential time (dt - otc, as the published residual file lists it);
// -999 skips the pair; a station missing from the list is reported once.
TEST(HypoDDData, OriginTimeCorrectionAndMissingStationsOnce) {
  TempDir dir;
  CopyInto(dir, "example4/station.surface", "station.sel");
  CopyInto(dir, "example4/event.sel.noise", "event.sel");
  WriteAll(dir / "dt.cc",
           "#  64  65  0.25\nA01 0.30 0.9 P\nA02 -0.10 0.8 S\nXX9 0.1 0.9 P\n"
           "#  64  66  -999\nA01 0.30 0.9 P\n"
           "#  65  66\nA03 0.05 0.7 P\nXX9 0.1 0.9 P\nXX9 0.1 0.9 S\n");
  QZ_HypoDD e;
  ASSERT_EQ(e.Load_HypoDD_inp(Data("example4/relocation.inp")), 1);
  e.stationFile = dir / "station.sel";
  e.eventFile = dir / "event.sel";
  e.ccFile = dir / "dt.cc";
  e.idat = 1;
  // The tables the reader needs: the events and stations.
  e.ctFile = dir / "none";
  ASSERT_EQ(e.Load_data(), 1);
  ASSERT_EQ(e.dt.size(), 3u);
  EXPECT_NEAR(e.dt[0].obs, 0.30 - 0.25, 1e-6);
  EXPECT_NEAR(e.dt[1].obs, -0.10 - 0.25, 1e-6);
  EXPECT_NEAR(e.dt[2].obs, 0.05, 1e-6);
  EXPECT_FLOAT_EQ(e.dt[0].qual, 0.9f);
  // In a run's log: one line for the missing station, and the count.
  WriteAll(dir / "hypodd.inp",
           "hypoDD_2\ndt.cc\ndt.ct\nevent.sel\nstation.sel\nhypoDD\n1 3 120\n0 0 -999 -999 -999\n"
           "2 2 0 1\n3 0.01 0.01 -9 -9 1.0 0.5 -9 -9 20\n0\n1 1.73\n0\n4\n0\n");
  QZ_HypoDD run;
  run.RunDoubleDifferenceRelocation(dir / "hypodd.inp");
  const std::string log = ReadAll(dir / "HypoDD_Lunavex.log");
  // The data are read once for the run and once for the cluster.
  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t k = log.find(what); k != std::string::npos; k = log.find(what, k + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Reading data"), 2) << log;
  EXPECT_EQ(count(" Station not found: XX9\n"), 2) << log;
  EXPECT_EQ(count(" Station not found"), 2) << log;
  EXPECT_NE(log.find(" 3 data at 1 stations not in the station list skipped"), std::string::npos)
      << log;
  EXPECT_NE(log.find("no org. time corr. for 1 event pairs"), std::string::npos) << log;
}

// Data lines in every form the C library's scanf reads (tabs, exponents, a
// leading plus, hexadecimal, a phase glued to its weight or followed by more
// text) give the values scanf gives them.
TEST(HypoDDData, DataLinesReadAsScanfReadsThem) {
  TempDir dir;
  CopyInto(dir, "example4/station.surface", "station.sel");
  CopyInto(dir, "example4/event.sel.noise", "event.sel");
  const char* cc[] = {"A01 0.30 0.9 P",     "A01\t-1.5e-1\t0.8\tS", "A02 +0.25 0.7 P",
                      "A02 0x1p-2 0.6 S",   "A03 .5 1 P",           "A03 0.125 0.9 PX",
                      "A01 0.1 0.5 P more", "A02 -0.0625 7.5e-1 S"};
  const char* ct[] = {"A01 1.25 1.00 0.5 P", "A02 2.5e0 2.25 1 S", "A03 1.5 1.2 0.8P",
                      "A01 +3 2.875 0.25 P", "A02 4.5 4 1E-1 S",   "A03  1.0   0.5   0.75   S"};
  std::string fcc = "#  64  65  0.25\n", fct = "#  64  66\n";
  for (const char* l : cc) fcc += std::string(l) + "\n";
  for (const char* l : ct) fct += std::string(l) + "\n";
  WriteAll(dir / "dt.cc", fcc);
  WriteAll(dir / "dt.ct", fct);
  QZ_HypoDD e;
  ASSERT_EQ(e.Load_HypoDD_inp(Data("example4/relocation.inp")), 1);
  e.stationFile = dir / "station.sel";
  e.eventFile = dir / "event.sel";
  e.ccFile = dir / "dt.cc";
  e.ctFile = dir / "dt.ct";
  e.idat = 3;
  ASSERT_EQ(e.Load_data(), 1);
  struct Expected {
    std::string station;
    float obs, qual;
    char phase;
  };
  std::vector<Expected> want;
  for (const char* l : cc) {
    char name[256], ph = 0;
    float v[2];
    ASSERT_EQ(std::sscanf(l, "%255s %f %f %c", name, &v[0], &v[1], &ph), 4) << l;
    want.push_back({name, v[0] - 0.25f, v[1], ph});
  }
  for (const char* l : ct) {
    char name[256], ph = 0;
    float v[3];
    ASSERT_EQ(std::sscanf(l, "%255s %f %f %f %c", name, &v[0], &v[1], &v[2], &ph), 5) << l;
    want.push_back({name, v[0] - v[1] - 0.0f, v[2], ph});
  }
  ASSERT_EQ(e.dt.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k < std::size(cc) ? cc[k] : ct[k - std::size(cc)]);
    EXPECT_EQ(e.dt[k].station, want[k].station);
    EXPECT_EQ(e.dt[k].obs, want[k].obs);
    EXPECT_EQ(e.dt[k].qual, want[k].qual);
    const bool p = want[k].phase == 'P';
    EXPECT_EQ(e.dt[k].type, k < std::size(cc) ? (p ? 1 : 2) : (p ? 3 : 4));
  }
}
