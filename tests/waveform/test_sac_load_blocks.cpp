// SAC files read in blocks straight into the traces (swap and statistics in
// one pass, no zero-fill):
// the arrays of both byte orders must be the samples as written, the slack up
// to the rounded capacity zeros, and the statistics exactly what
// UpdateStatistics gives the loaded array, within rounding of the plain sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "wave_test_util.h"
#include "waveform/SampleKernels.h"
#include "waveform/WaveDataSac.h"

using namespace wavetest;

namespace {

std::vector<float> Samples(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
  std::vector<float> v((size_t)n);
  for (auto& x : v) x = u(gen);
  return v;
}

TEST(SacLoadBlocks, BothByteOrdersGiveTheWrittenSamplesAndTheirStatistics) {
  TempDir dir;
  // Lengths around the capacity rounding of 256 and the largest single read
  // (2^20 samples), and the tiny ones whose statistics range (samples 2 .. n-3)
  // is empty.
  const int lengths[] = {1, 3, 4, 5, 6, 255, 8191, 8193, 20001, 65537, 1048577};
  for (bool big : {false, true}) {
    std::vector<std::string> paths;
    std::vector<std::vector<float>> written;
    int k = 0;
    for (int n : lengths) {
      RawSac r = StationFile("XX", ("S" + std::to_string(k)).c_str(), "BHZ", n, 0.01f);
      if (big) r.SetBigEndian();
      auto v = Samples(n, 7 + k);
      if (n > 10) {
        v[5] = -0.0f;
        v[7] = std::numeric_limits<float>::max();
        v[(size_t)n - 1] = 1e30f;  // outside the statistics range
      }
      const std::string p = dir / ("f" + std::to_string(k++) + ".sac");
      WriteRaw(p, r, v);
      paths.push_back(p);
      written.push_back(v);
    }
    paths.push_back("");
    QZ_WaveData set;
    ASSERT_EQ(set.LoadSacFiles(paths), (int)written.size());
    for (int i = 0; i < set.GetTraceCount(); ++i) {
      QZ_WaveTrace* t = set.GetTrace(i);
      const auto& v = written[(size_t)i];
      const int n = (int)v.size();
      ASSERT_EQ(t->GetSampleCount(), n);
      EXPECT_EQ(t->hdr.capacity, ((n + 255) / 256) * 256);
      ASSERT_EQ(t->samples.size(), (size_t)t->hdr.capacity);
      const auto diff = std::mismatch(v.begin(), v.end(), t->samples.begin());
      ASSERT_TRUE(diff.first == v.end()) << n << " " << (diff.first - v.begin());
      for (size_t j = (size_t)n; j < t->samples.size(); ++j) ASSERT_EQ(t->samples[j], 0.0f);
      // The statistics of the former sequential loop, to rounding of the sum.
      double mx = -1e10, mn = 1e10, sum = 0;
      for (int j = 2; j < n - 2; ++j) {
        mx = std::max<double>(mx, v[(size_t)j]);
        mn = std::min<double>(mn, v[(size_t)j]);
        sum += v[(size_t)j];
      }
      const double amp = t->hdr.ampFactor;
      if (n > 6) {  // (one sample in range collapses to the +-1e-20 floor)
        EXPECT_EQ(t->hdr.maximum, mx * amp) << n;
        EXPECT_EQ(t->hdr.minimum, mn * amp) << n;
        EXPECT_NEAR(t->hdr.mean, sum / n * amp, 1e-12 * std::fabs(sum / n * amp) + 1e-15) << n;
      }
      const double loaded[3] = {t->hdr.maximum, t->hdr.minimum, t->hdr.mean};
      t->UpdateStatistics(false);
      EXPECT_EQ(loaded[0], t->hdr.maximum) << n;
      EXPECT_EQ(loaded[1], t->hdr.minimum) << n;
      EXPECT_EQ(loaded[2], t->hdr.mean) << n;
    }
  }
}

// Statistics fed in blocks of any length equal one pass over the whole trace,
// and a NaN sample never becomes the maximum or minimum (as in one comparison).
TEST(SacLoadBlocks, StatisticsDoNotDependOnTheBlocks) {
  auto v = Samples(1003, 3);
  v[500] = std::numeric_limits<float>::quiet_NaN();
  lv_wave::SampleStats whole;
  whole.count = (int64_t)v.size();
  auto copy = v;
  whole.Add(copy.data(), 0, whole.count);
  EXPECT_FALSE(std::isnan(whole.maximum));
  EXPECT_FALSE(std::isnan(whole.minimum));
  EXPECT_TRUE(std::isnan(whole.Total()));
  v[500] = 1.0f;
  for (int block : {1, 3, 4, 8, 64, 1000}) {
    lv_wave::SampleStats a, b;
    a.count = b.count = (int64_t)v.size();
    auto x = v;
    a.Add(x.data(), 0, a.count);
    for (int64_t i = 0; i < b.count; i += block)
      b.Add(x.data() + i, i, std::min<int64_t>(block, b.count - i));
    EXPECT_EQ(a.maximum, b.maximum) << block;
    EXPECT_EQ(a.minimum, b.minimum) << block;
    EXPECT_EQ(a.Total(), b.Total()) << block;
  }
}

}  // namespace
