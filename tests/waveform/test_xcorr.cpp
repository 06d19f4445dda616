// Waveform cross-correlation: the normalised correlation, tapering,
// template scanning of a long record, and clustering from a WFCC file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/MultiVar.h"
#include "platform/Portable.h"
#include "wave_test_util.h"
#include "waveform/WaveXcorr.h"

using namespace wavetest;

namespace {

// A linear congruential generator on 32-bit unsigned arithmetic, which wraps by definition, so a
// seed gives the same series in each run and the expected values below stay reproducible. Bits 8
// to 23 of the state are scaled to the range -0.5 to 0.5, so the series has a mean near zero.
std::vector<float> Noise(int n, unsigned seed) {
  std::vector<float> v((size_t)n);
  unsigned s = seed;
  for (auto& x : v) {
    s = s * 1103515245u + 12345u;
    x = (float)((s >> 8) & 0xFFFF) / 65535.0f - 0.5f;
  }
  return v;
}

// A file that cannot be opened gives an empty string, so a missing report shows up as a failed
// search in the caller.
std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A WFCC file of n events and the listed pairs.
void WriteWfcc(const std::string& path, int n,
               const std::vector<std::tuple<int, int, double>>& pairs) {
  // The count in the header must equal the number of name lines after the path, so both come from
  // n. A pair's indices and its coefficient stand on different lines with a lag line between them,
  // so a reader has to remember the indices until CC_mean_h arrives.
  std::ofstream f(path);
  f << "WFCC result\n# comment lines are skipped\nNumber of events=" << n << "\npath=/data/sac/\n";
  for (int i = 0; i < n; ++i) f << "ev" << i << "\n";
  for (auto& [i, j, c] : pairs)
    f << "Events[" << i << "," << j << "]\n  lags 0 0\nCC_mean_h = " << c << "\n";
}

}  // namespace

TEST(Xcorr, CorrelationAndTaper) {
  std::vector<float> a = Noise(1000, 1), neg(a), scaled(a), flat(1000, 0.001f);
  for (auto& x : neg) x = -x;
  for (auto& x : scaled) x *= 7.0f;
  // Scaling by 7 must leave the coefficient at 1 and a change of sign must turn it to -1: only the
  // shape counts, not the amplitude.
  EXPECT_NEAR(QZ_WaveXcorr::Correlate(1000, a.data(), a.data()), 1.0f, 1e-6);
  EXPECT_NEAR(QZ_WaveXcorr::Correlate(1000, a.data(), neg.data()), -1.0f, 1e-6);
  EXPECT_NEAR(QZ_WaveXcorr::Correlate(1000, a.data(), scaled.data()), 1.0f, 1e-6);
  EXPECT_EQ(QZ_WaveXcorr::Correlate(1000, a.data(), flat.data()), 0.0f);  // mean square below 1e-5
  std::vector<float> b = Noise(1000, 2);
  // Unrelated series of n samples scatter around 0 by about 1/sqrt(n), here 0.03, so 0.1 leaves
  // about three times that.
  EXPECT_LT(std::fabs(QZ_WaveXcorr::Correlate(1000, a.data(), b.data())), 0.1f);

  std::vector<float> t(100, 1.0f);
  // A fraction of 0.1 of 100 samples tapers 10 at either end: 0 at the outermost sample, one half
  // at the fifth from it, and full weight from index 10. Index 94 mirrors index 5, since 99 - 94 =
  // 5.
  QZ_WaveXcorr::TaperEnds(t.data(), 100, 0.1f);
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_FLOAT_EQ(t[5], 0.5f);
  EXPECT_FLOAT_EQ(t[94], 0.5f);
  EXPECT_EQ(t[99], 0.0f);
  EXPECT_EQ(t[10], 1.0f);
}

TEST(Xcorr, TemplateScanFindsTheCopies) {
  TempDir dir;
  const float dt = 0.01f;
  std::vector<float> wavelet = Noise(100, 7);
  RawSac m = StationFile("XX", "MAS", "BHZ", 3000, dt);
  m.F(11, 10.0f);  // t1: pick at 10 s
  m.F(12, 12.0f);  // t2
  std::vector<float> master(3000, 0.0f);
  // The pick at 10 s less the 0.5 s of windowStart is 9.5 s, sample 950 at 0.01 s, so the wavelet
  // fills the 100-sample template exactly.
  std::copy(wavelet.begin(), wavelet.end(), master.begin() + 950);
  WriteRaw(dir / "master.sac", m, master);
  RawSac s = StationFile("XX", "SLV", "BHZ", 10000, dt);
  std::vector<float> slave(10000, 0.0f);
  for (int k = 0; k < 100; ++k) {
    // The two copies differ in size by a factor of four, and both must be found because the
    // correlation is normalised.
    slave[(size_t)(2000 + k)] = 2.0f * wavelet[(size_t)k];
    slave[(size_t)(7000 + k)] = 0.5f * wavelet[(size_t)k];
  }
  WriteRaw(dir / "slave.sac", s, slave);

  QZ_WaveXcorr x;
  QZ_XcorrParams p;
  p.windowStart = 0.5f;  // the template starts 0.5 s before the pick
  p.windowEnd = 1.5f;
  std::filesystem::create_directories(dir / "out");
  EXPECT_EQ(x.ScanTemplate(dir / "master.sac", dir / "slave.sac", p, dir / "out/det_"), 2);
  // 2000 samples after 10:20:30.500 is 10:20:50.500.
  std::string first = dir / "out/det_20200214_102050500_XXMAS_BHZ.sac";
  // Sample 7000 is 70 s after 10:20:30.500, which gives 10:21:40.500. The station in the name is
  // the master's, although the data come from the slave.
  std::string second = dir / "out/det_20200214_102140500_XXMAS_BHZ.sac";
  ASSERT_TRUE(platform::FileExists(first));
  ASSERT_TRUE(platform::FileExists(second));
  QZ_SacHeader h;
  float* d = SacReadFile(first.c_str(), &h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(h.npts, 100);
  // The picks are carried over relative to the start of the cut: 10 - 9.5 = 0.5 and 12 - 9.5 =
  // 2.5. The second lies beyond the 1 s of data and is kept all the same.
  EXPECT_FLOAT_EQ(h.t1, 0.5f);
  EXPECT_FLOAT_EQ(h.t2, 2.5f);
  EXPECT_EQ(h.b, 0.0f);
  EXPECT_EQ(h.nzsec, 50);
  EXPECT_EQ(h.nzmsec, 500);
  // The samples come from SacReadFile as a buffer the caller owns and releases with free, not
  // delete.
  std::free(d);

  // A slave shorter than the window: nothing found, nothing written.
  RawSac tiny = StationFile("XX", "SLV", "BHZ", 50, dt);
  WriteRaw(dir / "tiny.sac", tiny, std::vector<float>(50, 1.0f));
  EXPECT_EQ(x.ScanTemplate(dir / "master.sac", dir / "tiny.sac", p, dir / "none_"), 0);
  // An unreadable record gives -1, which keeps it apart from a scan that ran and found nothing.
  EXPECT_EQ(x.ScanTemplate(dir / "master.sac", dir / "missing.sac", p, dir / "none_"), -1);
  // With the defaults and 0.01 s the template is 1500 samples long.
  QZ_XcorrParams def;
  EXPECT_EQ(x.ScanTemplate(dir / "master.sac", dir / "slave.sac", def, dir / "none_"), 0);
}

TEST(Xcorr, ThreeEventReport) {
  TempDir dir;
  WriteWfcc(dir / "cc.txt", 3, {{0, 1, 0.97}, {0, 2, 0.5}, {1, 2, 0.4}});
  QZ_WaveXcorr x;
  QZ_XcorrParams p;
  // The return value is the number of events, not of clusters. With the threshold at 0.95 only the
  // pair 0 and 1 (0.97) joins, and event 2 is left alone.
  ASSERT_EQ(x.ClusterEvents(dir / "cc.txt", dir / "cc_cluster.txt", p), 3);
  std::string r = ReadText(dir / "cc_cluster.txt");
  EXPECT_NE(r.find("WFCC file=\"" + (dir / "cc.txt") + "\"\n"), std::string::npos);
  EXPECT_NE(r.find("SAC path=\"/data/sac/\"\nNumber of events=3\nCCth=0.95 Number of clusters=2\n"),
            std::string::npos);
  EXPECT_NE(r.find(", Number of events=2\n0, \"ev0\"\n1, \"ev1\"\nSingle event cluster: 1\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find(", 2\n====All cluster==================\n[0,0,0]\n"), std::string::npos) << r;
}

// A pair the file does not list is uncorrelated, not identical.
TEST(Xcorr, UnlistedPairsCountAsUncorrelated) {
  TempDir dir;
  WriteWfcc(dir / "cc.txt", 3, {{0, 1, 0.97}});
  QZ_WaveXcorr x;
  // Were the missing pairs 0-2 and 1-2 taken as distance 0, all three events would fall into one
  // cluster instead of two.
  ASSERT_EQ(x.ClusterEvents(dir / "cc.txt", dir / "rep.txt", x.params), 3);
  std::string r = ReadText(dir / "rep.txt");
  EXPECT_NE(r.find("Number of clusters=2\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Single event cluster: 1\n"), std::string::npos) << r;
}

TEST(Xcorr, ClustersBuiltIntoASyntheticMatrix) {
  TempDir dir;
  // Events 0, 2, 4 and 1, 3, 5 are two families; 6 stands alone.
  std::vector<std::tuple<int, int, double>> pairs;
  for (int i = 0; i < 7; ++i)
    for (int j = i + 1; j < 7; ++j) {
      bool same = i < 6 && j < 6 && i % 2 == j % 2;
      // Inside a family the values run from 0.96 to 0.98, across families from 0.20 to 0.35, so
      // the 0.95 threshold separates them clearly. Pair 0-2 gets 0.96 + 0.02 = 0.98, pair 1-2 gets
      // 0.2 + 0.10 = 0.30.
      pairs.emplace_back(i, j, same ? 0.96 + 0.01 * ((i + j) % 3) : 0.2 + 0.05 * ((i * j) % 4));
    }
  WriteWfcc(dir / "cc.txt", 7, pairs);
  QZ_WaveXcorr x;
  ASSERT_EQ(x.ClusterEvents(dir / "cc.txt", dir / "rep.txt", x.params), 7);
  std::string r = ReadText(dir / "rep.txt");
  EXPECT_NE(r.find("Number of clusters=3\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Number of events=3\n0, \"ev0\"\n2, \"ev2\"\n4, \"ev4\"\n"), std::string::npos)
      << r;
  EXPECT_NE(r.find("Number of events=3\n1, \"ev1\"\n3, \"ev3\"\n5, \"ev5\"\n"), std::string::npos)
      << r;
  EXPECT_NE(r.find("Single event cluster: 1\n"), std::string::npos) << r;

  QZ_ClusterIndex idx;
  const int c[7] = {1, 0, 1, 0, 1, 0, 2};
  // Build orders clusters by size, smallest first, and equal sizes stay in number order. The
  // members are indexed by that position, not by cluster number: position 2 holds cluster 1,
  // events 0, 2 and 4, while cluster 2 is the lone event 6 at position 0.
  idx.Build(3, c, 7);
  EXPECT_EQ(idx.counts, (std::vector<int>{1, 3, 3}));
  EXPECT_EQ(idx.numbers, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(idx.members[2], (std::vector<int>{0, 2, 4}));
  idx.Clear();
  EXPECT_EQ(idx.k, 0);
}

TEST(Xcorr, ClusterCountTable) {
  TempDir dir;
  WriteWfcc(dir / "cc.txt", 3, {{0, 1, 0.97}, {0, 2, 0.5}, {1, 2, 0.4}});
  QZ_WaveXcorr x;
  QZ_MultiVarObj table;
  ASSERT_EQ(x.ClusterCountTable(dir / "cc.txt", &table), 3);
  double** col = table.GetColumns();
  EXPECT_NEAR(col[0][0], 0.01, 1e-12);
  EXPECT_NEAR(col[0][98], 0.99, 1e-12);
  EXPECT_EQ(col[1][0], 1.0);   // cut at distance 0.99: one cluster
  EXPECT_EQ(col[1][98], 3.0);  // cut at distance 0.01: every event alone
  // Row i stands for a threshold of (i + 1) / 100. At 0.94 the cut is at distance 0.06, which
  // joins the pair at distance 0.03 but not event 2. At 0.99 the cut of 0.01 is below 0.03 and
  // nothing joins.
  EXPECT_EQ(col[1][93], 2.0);  // CCth 0.94
  EXPECT_EQ(col[3][50], 0.0);
  EXPECT_EQ(table.GetColumnCount(), 5);
  EXPECT_EQ(table.header[0], "WFCC file=\"" + (dir / "cc.txt") + "\" Number of events=3\n");
  EXPECT_EQ(x.ClusterCountTable(dir / "missing.txt", &table), 0);
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before ClusterEvents opens it.
  std::ofstream(dir / "zero.txt") << "x\nNumber of events=0\n";
  EXPECT_EQ(x.ClusterEvents(dir / "zero.txt", dir / "r.txt", x.params), 0);
  EXPECT_FALSE(platform::FileExists(dir / "r.txt"));
}
