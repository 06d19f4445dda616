// The pairing stage against the published example 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <cstdio>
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
  // The published example 4 as it stands: its own control file (nine file
  // names, straight rays) and its station list with elevations.
  for (const char* f : {"hypoDD.inp", "dt.ct", "event.sel.noise", "station.sel.z"})
    CopyInto(dir, std::string("example4/") + f, f);
  std::filesystem::remove(dir / "hypoDD_All.reloc");
  EXPECT_EQ(run({"hypodd", "hypoDD.inp"}), 0) << ReadAll(dir / "HypoDD_Lunavex.log");
  EXPECT_EQ(ReadReloc(dir / "hypoDD_All.reloc").size(), 21u);
}

// Edge cases of the pairing method on small synthetic inputs: repeated IDs,
// preferred picks written first and on top of MAXOBS, outlier limits by
// phase, events with too few picks.
TEST(HypoDDPairing, RenumberingPreferredPicksOutliersAndSelection) {
  TempDir dir;
  {
    std::string sta;
    for (int s = 0; s < 60; ++s) {
      char line[96];
      std::snprintf(line, sizeof line, "S%d %.4f %.4f 0\n", s, 35.0 + 0.01 * (s + 1), 120.0);
      sta += line;
    }
    WriteAll(dir / "station.dat", sta);
  }
  // Events A (id 5), B (id 5 again), C (id 3), 10 km apart along the
  // meridian at the same depth; D with two picks only.
  std::string pha;
  auto event = [&](double lat, int id) {
    char line[160];
    std::snprintf(line, sizeof line, "# 2020 1 1 0 0 0.00 %.5f 120.00000 5.0 1.0 0 0 0 %d\n", lat,
                  id);
    pha += line;
  };
  event(35.0, 5);
  for (int s = 0; s < 60; ++s) {
    char line[64];
    // Three preferred picks (weight -1) among 60.
    std::snprintf(line, sizeof line, "S%d 10.000 %s P\n", s, s >= 57 ? "-1.0" : "1.0");
    pha += line;
  }
  pha += "S0 20.000 1.0 S\n";
  event(35.0 + 10 / 111.19492, 5);
  for (int s = 0; s < 60; ++s) pha += "S" + std::to_string(s) + " 10.100 1.0 P\n";
  pha += "S0 23.100 1.0 S\n";  // 3.1 s later: no S outlier (limit 4.85 s)
  event(35.0 - 10 / 111.19492, 3);
  for (int s = 0; s < 60; ++s)
    pha += "S" + std::to_string(s) + (s == 0 ? " 13.100" : " 10.050") + " 1.0 P\n";
  event(35.0, 9);
  pha += "S0 10.0 1.0 P\nS1 10.0 1.0 P\n";
  WriteAll(dir / "phase.pha", pha);
  WriteAll(dir / "ph2dt.inp",
           "station.dat\nphase.pha\n0 200 30 10 8 8 50\n"
           "<maxnumber>evt=10, sta=70, obs=70</maxnumber>\n");
  QZ_HypoDD engine;
  const int n = engine.RunPh2dt(dir / "ph2dt.inp");
  const std::string log = ReadAll(dir / "ph2dt.log");
  SCOPED_TRACE(log);
  // The repeated 5 becomes 6; the unique 3 stays.
  EXPECT_NE(log.find(">>Event 5 is renumbered to 6"), std::string::npos);
  EXPECT_EQ(log.find("is renumbered to 7"), std::string::npos);
  EXPECT_NE(log.find("> events total = 4"), std::string::npos);
  EXPECT_NE(log.find("> events selected = 3"), std::string::npos);
  const std::string sel = ReadAll(dir / "event.sel");
  EXPECT_EQ(sel.find(" 9 0 "), std::string::npos) << "two picks are below MINOBS";
  EXPECT_NE(ReadAll(dir / "event.dat").find(" 9 0 "), std::string::npos);
  const std::vector<DtPair> pairs = ReadDtCt(dir / "dt.ct");
  ASSERT_FALSE(pairs.empty());
  // A with B: 60 P and one S; 3 preferred first, then the 50 nearest: 53.
  const DtPair* ab = nullptr;
  const DtPair* ac = nullptr;
  for (const DtPair& p : pairs) {
    if (p.id1 == 5 && p.id2 == 6) ab = &p;
    if (p.id1 == 5 && p.id2 == 3) ac = &p;
  }
  ASSERT_NE(ab, nullptr);
  ASSERT_EQ(ab->lines.size(), 53u);
  // (equal distances keep the heap order of the published method)
  std::set<std::string> first;
  for (int k = 0; k < 3; ++k) first.insert(ab->lines[k].station);
  EXPECT_EQ(first, (std::set<std::string>{"S57", "S58", "S59"}));
  EXPECT_DOUBLE_EQ(ab->lines[0].w, 1.0);
  // The 3.1 s S difference at 10 km is kept (S limit 4.85 s).
  bool sKept = false;
  for (const DtLine& d : ab->lines) sKept |= d.phase == 'S';
  EXPECT_TRUE(sKept);
  // A with C: the 3.1 s P difference at S0 is an outlier (P limit 3.0 s).
  ASSERT_NE(ac, nullptr);
  for (const DtLine& d : ac->lines) EXPECT_NE(d.station, "S0");
  EXPECT_NE(log.find("> outliers = 1 "), std::string::npos);
  EXPECT_GT(n, 0);
}

// The neighbour search against the method's walk over all events (a full
// link table, every event ordered by separation) on a random catalogue whose
// pairs share random sets of picks: the same pairs, in the same order, with
// the same data, strong and weak links alike.
TEST(HypoDDPairing, NeighbourSearchGivesThePairsOfTheFullWalk) {
  TempDir dir;
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> u(0, 1);
  const int nev = 1500, nst = 12;
  std::string sta;
  for (int s = 0; s < nst; ++s)
    sta += "T" + std::to_string(s) + " " + std::to_string(35.0 + 0.05 * (s % 4)) + " " +
           std::to_string(120.0 + 0.05 * (s / 4)) + " 0\n";
  WriteAll(dir / "station.dat", sta);
  struct Ev {
    float lat, lon, depth;
    std::vector<std::pair<int, char>> picks;
  };
  std::vector<Ev> ev(static_cast<std::size_t>(nev));
  std::string pha;
  for (int i = 0; i < nev; ++i) {
    Ev& e = ev[std::size_t(i)];
    char line[160];
    std::snprintf(line, sizeof line, "# 2020 1 1 0 0 0.00 %.5f %.5f %.3f 1.0 0 0 0 %d\n",
                  35.0 + 0.18 * u(rng), 120.0 + 0.22 * u(rng), 2.0 + 10.0 * u(rng), i + 1);
    pha += line;
    std::sscanf(line + 2, "%*d %*d %*d %*d %*d %*f %f %f %f", &e.lat, &e.lon, &e.depth);
    for (int s = 0; s < nst; ++s)
      for (char ph : {'P', 'S'})
        if (u(rng) < 0.62f) {
          e.picks.emplace_back(s, ph);
          pha += "T" + std::to_string(s) + " 10.000 1.0 " + ph + "\n";
        }
  }
  WriteAll(dir / "phase.pha", pha);
  const float maxsep = 4, kKm = 111.19492f;
  const int maxngh = 6, minlnk = 9, minobs = 6;
  WriteAll(dir / "ph2dt.inp", "station.dat\nphase.pha\n0 200 4 6 9 6 50\n");
  QZ_HypoDD engine;
  ASSERT_GT(engine.RunPh2dt(dir / "ph2dt.inp"), 0) << ReadAll(dir / "ph2dt.log");
  const std::vector<DtPair> ours = ReadDtCt(dir / "dt.ct");
  // The full walk (every selected event: all have at least MINOBS picks?).
  std::vector<int> sel;
  for (int i = 0; i < nev; ++i)
    if (int(ev[std::size_t(i)].picks.size()) >= minobs) sel.push_back(i);
  const int n = int(sel.size());
  std::vector<char> link(std::size_t(n) * n, '1');
  std::vector<std::pair<int, int>> pairs;  // ids, and their counts below
  std::vector<int> counts;
  std::vector<float> sep(static_cast<std::size_t>(n));
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int a = 0; a < n; ++a) {
    const Ev& A = ev[std::size_t(sel[std::size_t(a)])];
    const float coslat = std::cos(A.lat * 3.14159265f / 180.0f);
    for (int b = 0; b < n; ++b) {
      const Ev& B = ev[std::size_t(sel[std::size_t(b)])];
      const float dla = (A.lat - B.lat) * kKm, dlo = (A.lon - B.lon) * coslat * kKm,
                  dz = A.depth - B.depth;
      sep[std::size_t(b)] = b == a ? 99999.0f : std::sqrt(dla * dla + dlo * dlo + dz * dz);
      order[std::size_t(b)] = b;
    }
    std::sort(order.begin(), order.end(), [&](int x, int y) {
      return sep[std::size_t(x)] < sep[std::size_t(y)] ||
             (sep[std::size_t(x)] == sep[std::size_t(y)] && x < y);
    });
    int strong = 0;
    for (int m = 0; m < n - 1 && strong < maxngh; ++m) {
      const int b = order[std::size_t(m)];
      const char mark = link[std::size_t(b) * n + a];
      if (mark == '0') {
        ++strong;
        continue;
      }
      if (mark == '9') continue;
      if (sep[std::size_t(b)] > maxsep) break;
      const Ev& B = ev[std::size_t(sel[std::size_t(b)])];
      int common = 0;
      for (const auto& p : A.picks)
        common += std::find(B.picks.begin(), B.picks.end(), p) != B.picks.end();
      if (common >= minobs) {
        pairs.emplace_back(sel[std::size_t(a)] + 1, sel[std::size_t(b)] + 1);
        counts.push_back(common);
      }
      link[std::size_t(a) * n + b] = common < minlnk ? '9' : '0';
      if (common >= minlnk) ++strong;
    }
  }
  ASSERT_GT(pairs.size(), 1000u);
  ASSERT_EQ(ours.size(), pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    ASSERT_EQ(ours[k].id1, pairs[k].first) << k;
    ASSERT_EQ(ours[k].id2, pairs[k].second) << k;
    ASSERT_EQ(int(ours[k].lines.size()), counts[k]) << k;
  }
}

// An hour field of 9999 would wrap the time key of the pair's event: the
// line is refused with its number, nothing is written.
TEST(HypoDDPairing, TimeFieldsOutsideTheirRangesAreRefused) {
  TempDir dir;
  WriteAll(dir / "station.dat", "S1 35.0 120.0 0\nS2 35.1 120.1 0\n");
  WriteAll(dir / "ph2dt.inp", "station.dat\nphase.pha\n0 200 10 10 1 1 50\n");
  for (const char* time : {"9999 0 0.00", "1 60 0.00", "1 0 61.00", "-1 0 0.00"}) {
    SCOPED_TRACE(time);
    WriteAll(dir / "phase.pha", std::string("# 2020 1 1 0 0 1.00 35.0 120.0 5.0 1 0 0 0 1\n"
                                            "S1 1.0 1.0 P\nS2 2.0 1.0 P\n# 2020 1 1 ") +
                                    time +
                                    " 35.001 120.0 5.0 1 0 0 0 2\nS1 1.0 1.0 P\nS2 2.0 1.0 P\n");
    std::filesystem::remove(dir / "dt.ct");
    QZ_HypoDD engine;
    EXPECT_EQ(engine.RunPh2dt(dir / "ph2dt.inp"), 0);
    const std::string log = ReadAll(dir / "ph2dt.log");
    EXPECT_NE(log.find(">>Error: event line 4: the date or time"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir / "dt.ct"));
  }
  // In range, the two events pair.
  WriteAll(dir / "phase.pha",
           "# 2020 1 1 0 0 1.00 35.0 120.0 5.0 1 0 0 0 1\nS1 1.0 1.0 P\nS2 2.0 1.0 P\n"
           "# 2020 1 1 23 59 59.99 35.001 120.0 5.0 1 0 0 0 2\nS1 1.0 1.0 P\nS2 2.0 1.0 P\n");
  QZ_HypoDD engine;
  EXPECT_EQ(engine.RunPh2dt(dir / "ph2dt.inp"), 2);
  EXPECT_NE(ReadAll(dir / "event.sel").find("20200101 23595999"), std::string::npos);
}
