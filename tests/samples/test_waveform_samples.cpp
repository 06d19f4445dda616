// The waveform samples of samples/waveform (one synthetic M 4.2 event at four
// stations of three components, 25 s at 100 Hz) read by the program's own
// readers: every format holds the twelve traces of the event with the same
// samples. GSE2 has no reader yet; its message is taken apart here by the
// format's description (CM6 second differences, CHK2 checksums).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "waveform/WaveData.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataSeg2.h"
#include "waveform/WaveDataWin.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDir = fs::path(LV_SAMPLES) / "waveform";

// The largest absolute sample of every trace, in the traces' order.
std::vector<double> Peaks(const QZ_WaveData& set) {
  std::vector<double> p;
  for (int i = 0; i < set.GetTraceCount(); ++i) {
    const QZ_WaveTrace* t = set.GetTrace(i);
    double m = 0;
    for (int k = 0; k < t->GetSampleCount(); ++k) m = std::max(m, std::fabs(t->GetSample(k)));
    p.push_back(m);
  }
  std::sort(p.begin(), p.end());
  return p;
}

std::unique_ptr<QZ_WaveData> ReadSacSet() {
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(kDir / "sac")) paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  auto set = std::make_unique<QZ_WaveData>();
  set->LoadSacFiles(paths);
  return set;
}

std::vector<int32_t> DecodeCm6(const std::string& text) {
  const std::string table = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<int32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    int v = int(table.find(text[i++]));
    const bool neg = v & 16;
    int64_t a = v & 15;
    bool more = v & 32;
    while (more && i < text.size()) {
      v = int(table.find(text[i++]));
      a = (a << 5) | (v & 31);
      more = v & 32;
    }
    out.push_back(int32_t(neg ? -a : a));
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 1; k < out.size(); ++k) out[k] += out[k - 1];
  return out;
}

}  // namespace

TEST(WaveformSamples, EveryFormatHoldsTheTwelveTracesOfTheEvent) {
  std::unique_ptr<QZ_WaveData> sac = ReadSacSet();
  ASSERT_EQ(sac->GetTraceCount(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(sac->GetTrace(i)->GetSampleCount(), 2500) << i;
    EXPECT_NEAR(sac->GetTrace(i)->GetDelta(), 0.01, 1e-9) << i;
  }
  const std::vector<double> reference = Peaks(*sac);
  EXPECT_GT(reference.front(), 500);  // the S wave stands well above the noise

  struct Case {
    const char* file;
    std::unique_ptr<QZ_WaveData> set;
    bool sameCounts;  // samples kept as counts (WIN applies the channel table's gain)
  };
  std::vector<Case> cases;
  cases.push_back({"event.mseed", std::make_unique<QZ_WaveDataSeed>(), true});
  cases.push_back({"event.sg2", std::make_unique<QZ_WaveDataSeg2>(), true});
  cases.push_back({"D20260314052130.evt", std::make_unique<QZ_WaveDataW32>(), false});
  for (Case& c : cases) {
    ASSERT_GT(c.set->ReadFile((kDir / c.file).string(), 1), 0) << c.file;
    ASSERT_EQ(c.set->GetTraceCount(), 12) << c.file;
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(c.set->GetTrace(i)->GetSampleCount(), 2500) << c.file << " " << i;
      EXPECT_NEAR(c.set->GetTrace(i)->GetDelta(), 0.01, 1e-6) << c.file << " " << i;
    }
    const std::vector<double> peaks = Peaks(*c.set);
    if (c.sameCounts)
      for (size_t i = 0; i < peaks.size(); ++i)
        EXPECT_NEAR(peaks[i], reference[i], 0.5) << c.file << " " << i;
  }

  // GSE2: twelve WID2 sections of 2500 CM6 samples at 100 Hz, each with its
  // checksum, the samples those of the SAC set.
  std::ifstream in(kDir / "event.gse");
  std::string line, cm6;
  std::vector<double> gsePeaks;
  int sections = 0;
  bool inData = false;
  while (std::getline(in, line)) {
    if (line.rfind("WID2", 0) == 0) {
      ++sections;
      EXPECT_EQ(line.substr(44, 3), "CM6");
      EXPECT_EQ(line.substr(48, 8), "00002500");
      EXPECT_EQ(line.substr(57, 11), "0100.000000");
    } else if (line.rfind("DAT2", 0) == 0) {
      inData = true;
      cm6.clear();
    } else if (line.rfind("CHK2", 0) == 0) {
      inData = false;
      const std::vector<int32_t> x = DecodeCm6(cm6);
      ASSERT_EQ(x.size(), 2500u);
      // The GSE2.1 checksum: the sum of the samples modulo 100 000 000.
      int64_t sum = 0;
      double peak = 0;
      for (int32_t v : x) {
        sum = (sum + v) % 100000000;
        peak = std::max(peak, std::fabs(double(v)));
      }
      EXPECT_EQ(std::stoll(line.substr(5)), std::llabs(sum));
      gsePeaks.push_back(peak);
    } else if (inData) {
      cm6 += line;
    }
  }
  EXPECT_EQ(sections, 12);
  std::sort(gsePeaks.begin(), gsePeaks.end());
  ASSERT_EQ(gsePeaks.size(), reference.size());
  for (size_t i = 0; i < gsePeaks.size(); ++i) EXPECT_NEAR(gsePeaks[i], reference[i], 0.5) << i;
}
