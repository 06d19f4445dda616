// ".sacs" sets: the SAC set in memory, its file, and any waveform set written
// as one ".sacs" file and read back as traces.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <omp.h>

#include "platform/Log.h"
#include "platform/Portable.h"
#include "wave_test_util.h"
#include "waveform/WaveDataSac.h"

using namespace wavetest;

namespace {

// Writes a ".sacs" file record by record from raw headers.
void WriteSacs(const std::string& path,
               const std::vector<std::pair<RawSac, std::vector<float>>>& recs, int announce = -1) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  int32_t n = announce >= 0 ? announce : (int32_t)recs.size();
  std::fwrite(&n, 4, 1, f);
  for (const auto& r : recs) {
    std::fwrite(r.first.bytes, 1, 632, f);
    std::fwrite(r.second.data(), 4, r.second.size(), f);
  }
  std::fclose(f);
}

void MakeSet(QZ_WaveData& set, int traces, int samples, double delta) {
  std::strcpy(set.GetSetHeader().acqDate, "2019/07/04");
  std::strcpy(set.GetSetHeader().acqTime, "03:04:12");
  set.GetSetHeader().acqMicroseconds = 345000;
  for (int s = 0; s < traces / 3 + (traces % 3 ? 1 : 0); ++s) {
    auto st = std::make_unique<CStationObj>("NW", "S" + std::to_string(s));
    st->selected = 1;
    st->longitude = 135.0f + s;
    st->latitude = 35.0f;
    set.AddStation(std::move(st));
  }
  const char* comps[3] = {"BHE", "BHN", "BHZ"};
  for (int i = 0; i < traces; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(samples);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", comps[i % 3]);
    t->station = set.GetStationList()[(size_t)(i / 3)].get();
    t->hdr.delta = delta;
    t->hdr.ampFactor = 1e-6;
    t->hdr.pickP = 20;
    for (int k = 0; k < samples; ++k) t->samples[(size_t)k] = (float)(k + 1000 * i);
    set.AddTrace(std::move(t));
  }
}

}  // namespace

TEST(Sacs, SacSetRoundTrip) {
  TempDir dir;
  QZ_WaveDataSAC_Ex a;
  a.AllocSacSet(12);
  for (int i = 0; i < 12; ++i) {
    SacNewHeader(&a.sacHeaders[(size_t)i], 0.1f, 5 + i, 0.0f);
    a.sacData[(size_t)i] = (float*)std::malloc(sizeof(float) * (size_t)(5 + i));
    for (int k = 0; k < 5 + i; ++k) a.sacData[(size_t)i][k] = (float)(i * 100 + k);
  }
  EXPECT_EQ(a.WriteSacsFile(dir / "g.sacs"), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "g.sacs"), 4u + 12u * 632u + 4u * (12u * 5u + 66u));
  QZ_WaveDataSAC_Ex b;
  EXPECT_EQ(b.ReadSacsFile(dir / "g.sacs"), 12);
  EXPECT_EQ(b.sacHeaders[11].npts, 16);
  EXPECT_EQ(b.sacData[11][15], 1115.0f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(a.WriteSacsFile(dir / "none/g.sacs"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in opening file for writing"),
            std::string::npos);
}

TEST(Sacs, EmptyTruncatedAndOversizedFiles) {
  TempDir dir;
  WriteSacs(dir / "empty.sacs", {});
  QZ_WaveDataSAC_Ex s;
  EXPECT_EQ(s.ReadSacsFile(dir / "empty.sacs"), 0);
  EXPECT_EQ(s.ReadFile(dir / "empty.sacs", 1), 0);

  RawSac r1 = StationFile("NW", "A", "BHZ", 10, 0.01f);
  RawSac r2 = StationFile("NW", "A", "BHN", 2000, 0.01f);
  WriteSacs(dir / "short.sacs",
            {{r1, std::vector<float>(10, 1.0f)}, {r2, std::vector<float>(500, 2.0f)}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(s.ReadSacsFile(dir / "short.sacs"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error in reading SAC data for reading " + (dir / "short.sacs")),
            std::string::npos);
  // What was read is kept; the short record shows no samples it does not have.
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_EQ(s.sacHeaders[0].npts, 10);
  EXPECT_EQ(s.sacHeaders[1].npts, 0);
  // As traces: the first record only, and the result tells the read was incomplete.
  EXPECT_EQ(s.ReadFile(dir / "short.sacs", 1), 0);
  EXPECT_EQ(s.GetTraceCount(), 1);

  // A count far beyond the file is refused before anything is allocated.
  WriteSacs(dir / "huge.sacs", {{r1, std::vector<float>(10, 1.0f)}}, 2000000000);
  {
    platform::LogRecorder log;
    EXPECT_EQ(s.ReadSacsFile(dir / "huge.sacs"), 0);
    EXPECT_EQ(s.ReadFile(dir / "huge.sacs", 1), 0);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].level, platform::LogLevel::Error);
    EXPECT_EQ(log.Entries()[0].text,
              "Error in reading SAC header for reading " + (dir / "huge.sacs"));
  }
  EXPECT_EQ(s.recordCount, 0);
}

TEST(Sacs, RecordFieldsBecomeTraceAndStationValues) {
  TempDir dir;
  RawSac r = StationFile("NW", "A", "BHZ", 50, 0.01f);
  r.F(33, 12445.0f);  // stel above 12000: a depth code
  r.F(34, 20.0f);     // stdp
  r.F(40, 5.1f);      // user0
  r.K(576, "mag");
  r.F(41, 3.5f);   // user1: P amplitude pick
  r.F(43, 0.8f);   // user3: P pick value
  r.F(45, -1.0f);  // user5: sign
  r.F(63, -4.0f);  // word 63 not positive
  r.F(65, 2.5f);
  RawSac q = StationFile("NW", "A", "BHN", 50, 0.01f);
  q.F(40, 5.1f);  // without "mag" in kuser0
  WriteSacs(dir / "f.sacs", {{r, std::vector<float>(50, 3.0f)}, {q, std::vector<float>(50, 4.0f)}});
  QZ_WaveDataSAC_Ex s;
  ASSERT_EQ(s.ReadFile(dir / "f.sacs", 1), 1);
  ASSERT_EQ(s.GetTraceCount(), 2);
  ASSERT_EQ(s.GetStationList().size(), 1u);
  const QZ_WaveTrace* t = s.GetTrace(0);
  const CStationObj* st = t->station;
  EXPECT_FLOAT_EQ(st->elevation, 100.0f);
  EXPECT_EQ(t->GetSacHeader()->stdp, 0.0f);
  EXPECT_FLOAT_EQ((float)t->hdr.magnitude, 5.1f);
  EXPECT_EQ(s.GetTrace(1)->hdr.magnitude, 0.0);
  EXPECT_EQ(t->hdr.ampPickSign, -1);
  EXPECT_FLOAT_EQ((float)t->hdr.ampPick, 3.5f);
  EXPECT_FLOAT_EQ((float)t->hdr.pickPValue, 0.8f);
  EXPECT_EQ(s.GetTrace(1)->hdr.ampPickSign, 0);  // user5 undefined
  EXPECT_EQ(st->stationValues[0], 0.0f);
  EXPECT_EQ(st->stationValues[2], 2.5f);
  EXPECT_EQ(st->description, "from SACs file");
  EXPECT_STREQ(s.GetSetHeader().acqTime, "10:20:30.500");
}

TEST(Sacs, MixedRatesAreResampledToTheHighest) {
  TempDir dir;
  RawSac slow = StationFile("NW", "A", "BHZ", 20, 0.05f);
  RawSac fast = StationFile("NW", "B", "BHZ", 100, 0.01f);
  RawSac counts = StationFile("NW", "C", "BHZ", 100, 0.01f);
  std::vector<float> ramp(20), big(100, 0.0f);
  for (int i = 0; i < 20; ++i) ramp[(size_t)i] = (float)i;
  big[50] = 3e16f;  // spans more than 1e10 after the 1e-6 amplitude factor
  WriteSacs(dir / "m.sacs", {{slow, ramp}, {fast, std::vector<float>(100, 1.0f)}, {counts, big}});
  QZ_WaveDataSAC_Ex s;
  ASSERT_EQ(s.ReadFile(dir / "m.sacs", 1), 1);
  const QZ_WaveTrace* t = s.GetTrace(0);
  EXPECT_EQ(t->GetSampleCount(), 100);
  EXPECT_NEAR(t->GetDelta(), 0.01, 1e-7);
  EXPECT_NEAR(t->GetSample(50), 10.0, 0.01);  // linear between old samples 10 and 11
  EXPECT_FLOAT_EQ((float)s.GetTrace(2)->GetSample(50), 3e10f);  // scaled by 1e-6
}

// A set of one rate keeps it whatever the float of its interval: 1 / 0.1f
// and 1 / 0.05f are a little below 10 and 20, and were once truncated to 9
// and 19 Hz, so such sets came in resampled.
TEST(Sacs, OneRateSetsKeepTheirInterval) {
  TempDir dir;
  for (float delta : {0.1f, 0.05f, 0.16f, 0.08f, 0.04f, 0.025f, 0.02f, 0.01f, 0.005f, 1.0f}) {
    const int rate = (int)std::lround(1.0 / delta);
    RawSac a = StationFile("NW", "A", "BHZ", 50, delta);
    RawSac b = StationFile("NW", "B", "BHZ", 50, delta);
    std::vector<float> ramp(50);
    for (int i = 0; i < 50; ++i) ramp[(size_t)i] = (float)i;
    WriteSacs(dir / "r.sacs", {{a, ramp}, {b, ramp}});
    QZ_WaveDataSAC_Ex s;
    ASSERT_EQ(s.ReadFile(dir / "r.sacs", 1), 1) << delta;
    ASSERT_EQ(s.GetTraceCount(), 2) << delta;
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(s.GetTrace(t)->GetSampleCount(), 50) << delta;
      EXPECT_FLOAT_EQ((float)s.GetTrace(t)->GetDelta(), delta) << delta;
      EXPECT_EQ(s.GetTrace(t)->GetSamplingRate(), rate) << delta;
      EXPECT_DOUBLE_EQ(s.GetTrace(t)->GetSample(17), 17.0) << delta;  // not resampled
    }
  }
}

TEST(Sacs, MagnitudeKeyStaysInItsFieldAndAppendingResamplesAll) {
  TempDir dir;
  // kuser0 filled to its 8 characters, "mag" only in the next field (kuser1).
  RawSac r = StationFile("NW", "A", "BHZ", 20, 0.0625f);
  r.F(40, 6.2f);
  std::memcpy(r.bytes + 576, "ABCDEFGHmag", 11);
  RawSac q = StationFile("NW", "B", "BHZ", 20, 0.0625f);
  q.F(40, 4.4f);
  std::memcpy(q.bytes + 576, "xxmagxxx", 8);  // within the field, unterminated
  std::vector<float> ramp(20);
  for (int i = 0; i < 20; ++i) ramp[(size_t)i] = (float)i;
  WriteSacs(dir / "slow.sacs", {{r, ramp}, {q, ramp}});
  QZ_WaveDataSAC_Ex s;
  ASSERT_EQ(s.ReadFile(dir / "slow.sacs", 1), 1);
  EXPECT_EQ(s.GetTrace(0)->hdr.magnitude, 0.0);
  EXPECT_FLOAT_EQ((float)s.GetTrace(1)->hdr.magnitude, 4.4f);

  // Appending a faster file brings the traces read before to its rate.
  RawSac fast = StationFile("NW", "C", "BHZ", 100, 0.01f);
  WriteSacs(dir / "fast.sacs", {{fast, std::vector<float>(100, 1.0f)}});
  for (int clear : {0, -1}) {
    QZ_WaveDataSAC_Ex a;
    ASSERT_EQ(a.ReadFile(dir / "slow.sacs", 1), 1);
    ASSERT_EQ(a.ReadFile(dir / "fast.sacs", clear), 1);
    ASSERT_EQ(a.GetTraceCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(a.GetTrace(i)->GetDelta(), 0.01, 1e-7) << "clear " << clear << " trace " << i;
      EXPECT_EQ(a.GetTrace(i)->GetSampleCount(), i < 2 ? 125 : 100) << i;
    }
    EXPECT_NEAR(a.GetTrace(0)->GetSample(50), 8.0, 0.01);  // 16 per second to 100
  }
}

TEST(Sacs, ExportedSetReadsBack) {
  TempDir dir;
  QZ_WaveData set;
  MakeSet(set, 6, 300, 0.02);
  set.GetTrace(5)->Resize(200);  // shorter: padded with zeros
  std::string path = dir / "out.sacs";
  EXPECT_EQ(QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0), 0);
  QZ_WaveDataSAC_Ex back;
  ASSERT_EQ(back.ReadFile(path, 1), 1);
  ASSERT_EQ(back.GetTraceCount(), 6);
  ASSERT_EQ(back.GetStationList().size(), 2u);
  EXPECT_EQ(back.GetStationList()[1]->station, "S1");
  for (int i = 0; i < 6; ++i) {
    const QZ_WaveTrace* t = back.GetTrace(i);
    EXPECT_EQ(t->GetSampleCount(), 300) << i;
    EXPECT_EQ(t->GetSample(7), 7.0 + 1000 * i) << i;
    EXPECT_EQ(t->hdr.pickP, 20) << i;
    EXPECT_STREQ(t->hdr.channel, i % 3 == 0 ? "BHE" : i % 3 == 1 ? "BHN" : "BHZ");
  }
  EXPECT_EQ(back.GetTrace(5)->GetSample(250), 0.0);
  EXPECT_STREQ(back.GetSetHeader().acqDate, "2019/07/04");
  EXPECT_STREQ(back.GetSetHeader().acqTime, "03:04:12.345");
  EXPECT_EQ(back.GetTrace(2)->GetSacHeader()->cmpinc, -90.0f);

  // Resampling on the way: the set at half the interval, back again.
  set.Resample(0.01f);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 600);
  EXPECT_EQ(set.GetTrace(0)->hdr.pickP, 40);
  EXPECT_EQ(QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0), 0);
  ASSERT_EQ(back.ReadFile(path, 1), 1);
  EXPECT_NEAR(back.GetTrace(0)->GetDelta(), 0.01, 1e-7);
  EXPECT_EQ(back.GetTrace(0)->GetSampleCount(), 600);
  EXPECT_NEAR(back.GetTrace(0)->GetSample(15), 7.5, 1e-4);
  EXPECT_EQ(back.GetTrace(0)->hdr.pickP, 40);

  // Save by extension: ".sacs" is one set file.
  EXPECT_EQ(set.ExportByExtension(dir / "byext.sacs", 0, 0, 0), 0);
  EXPECT_TRUE(platform::FileExists(dir / "byext.sacs"));
}

TEST(Sacs, ExportNamesAndOverwrite) {
  TempDir dir;
  QZ_WaveData set;
  MakeSet(set, 3, 300, 0.01);
  // Named by the start time: 12.345 s into the minute gives the field 12350.
  EXPECT_EQ(QZ_WaveData::ExportSacs(dir.path(), &set, 0, 0, -1, 1, 0), 0);
  EXPECT_TRUE(platform::FileExists(dir / "2019_07_04_03_04_12350.sacs"));
  // 100 samples at 100 per second move the stamp by one second.
  EXPECT_EQ(QZ_WaveData::ExportSacs(dir.path(), &set, 100, 0, -1, 1, 1), 0);
  EXPECT_TRUE(platform::FileExists(dir / "2019_07_04_03_04_13350/2019_07_04_03_04_13350.sacs"));
  // An existing file is left alone without the overwrite flag.
  std::string p = dir / "keep.sacs";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fputs("old", f);
  std::fclose(f);
  EXPECT_EQ(QZ_WaveData::ExportSacs(p, &set, 0, 0, -1, 0, 0), 0);
  EXPECT_EQ(std::filesystem::file_size(p), 3u);
  // Unselected stations and traces shorter than 10 samples are left out.
  set.GetStationList()[0]->selected = 0;
  EXPECT_EQ(QZ_WaveData::ExportSacs(p, &set, 0, 0, -1, 1, 0), 0);
  EXPECT_EQ(std::filesystem::file_size(p), 4u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(QZ_WaveData::ExportSacs(dir / "none/x.sacs", &set, 0, 0, -1, 1, 0), -1);
  testing::internal::GetCapturedStderr();
}

TEST(Sacs, ExportStampsMagnitudeAndEventName) {
  TempDir dir;
  QZ_WaveData set;
  MakeSet(set, 3, 100, 0.01);
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 100, 0);
  h.user0 = 4.5f;
  set.GetTrace(0)->SetSacHeader(h);
  EXPECT_EQ(QZ_WaveData::ExportSacs(dir.path(), &set, 0, 0, -1, 1, 0), 0);
  EXPECT_TRUE(platform::FileExists(dir / "2019_07_04_03_04_12350_M4.5.sacs"));
  // Index -2: named after the first event name holding "CC"; traces whose
  // header names another event are left out, traces without one are kept.
  SacSetText(h.kevnm, 16, "EV1");
  set.GetTrace(0)->SetSacHeader(h);
  SacSetText(h.kevnm, 16, "CC07");
  set.GetTrace(1)->SetSacHeader(h);
  EXPECT_EQ(QZ_WaveData::ExportSacs(dir.path(), &set, 0, 0, -2, 1, 0), 0);
  std::string p = dir / "2019_07_04_03_04_12350_CC07.sacs";
  ASSERT_TRUE(platform::FileExists(p));
  QZ_WaveDataSAC_Ex back;
  EXPECT_EQ(back.ReadSacsFile(p), 2);
}

// The statistics summed while reading are those of the samples as they stand
// (a record longer than one read block among them); the capacity's slack is zeros.
TEST(Sacs, StatisticsWhileReadingEqualThoseAfterwards) {
  TempDir dir;
  QZ_WaveData set;
  MakeSet(set, 3, 300001, 0.01);
  for (int k = 0; k < 300001; ++k)
    set.GetTrace(1)->samples[(size_t)k] = (float)std::sin(0.001 * k) * 1e3f + (float)(k % 17);
  const std::string path = dir / "stats.sacs";
  ASSERT_EQ(QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0), 0);
  QZ_WaveDataSAC_Ex back;
  ASSERT_EQ(back.ReadFile(path, 1), 1);
  ASSERT_EQ(back.GetTraceCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QZ_WaveTrace* t = back.GetTrace(i);
    const double mx = t->hdr.maximum, mn = t->hdr.minimum, mean = t->hdr.mean;
    t->UpdateStatistics(false);
    EXPECT_EQ(t->hdr.maximum, mx) << i;
    EXPECT_EQ(t->hdr.minimum, mn) << i;
    EXPECT_EQ(t->hdr.mean, mean) << i;
    for (size_t k = (size_t)t->GetSampleCount(); k < t->samples.size(); ++k)
      ASSERT_EQ(t->samples[k], 0.0f) << i << " " << k;
  }
}

// Records long enough to be read in more than one block, and around the
// length from which a record's memory is made ready before its read, come back
// bit for bit: a NaN's payload, -0, a subnormal and random values alike.
TEST(Sacs, LongRecordsReadBackBitForBit) {
  TempDir dir;
  const int lengths[] = {16383, 16385, 262145, 300001};
  std::vector<std::pair<RawSac, std::vector<float>>> recs;
  uint32_t state = 12345;
  for (int n : lengths) {
    std::vector<float> v((size_t)n);
    for (float& x : v) {
      state = state * 1664525u + 1013904223u;
      x = (float)(state >> 8) * (1.0f / 16777216.0f) * 2000.0f - 1000.0f;
    }
    const uint32_t nan = 0x7fc01234u;
    std::memcpy(&v[10], &nan, 4);
    v[11] = -0.0f;
    v[12] = 1e-40f;
    recs.push_back({StationFile("NW", ("L" + std::to_string(n)).c_str(), "BHZ", n, 0.01f), v});
  }
  WriteSacs(dir / "long.sacs", recs);
  QZ_WaveDataSAC_Ex s;
  ASSERT_EQ(s.ReadFile(dir / "long.sacs", 1), 1);
  ASSERT_EQ(s.GetTraceCount(), (int)recs.size());
  for (int i = 0; i < s.GetTraceCount(); ++i) {
    const QZ_WaveTrace* t = s.GetTrace(i);
    const std::vector<float>& v = recs[(size_t)i].second;
    ASSERT_EQ(t->GetSampleCount(), (int)v.size());
    EXPECT_EQ(std::memcmp(t->samples.data(), v.data(), 4 * v.size()), 0) << v.size();
    for (size_t k = v.size(); k < t->samples.size(); ++k) ASSERT_EQ(t->samples[k], 0.0f);
  }
}

// A set big enough to be read on several threads (9.6 MB, records of unequal
// lengths, stations of three components) gives the written samples bit for
// bit and the same statistics, stations and trace names on one thread and on
// several, equal to those UpdateStatistics gives afterwards; cut inside its
// last record it keeps the records before the cut, as a set read in one pass.
TEST(Sacs, LargeSetReadsTheSameOnAnyThreadCount) {
  TempDir dir;
  std::vector<std::pair<RawSac, std::vector<float>>> recs;
  uint32_t state = 987654321u;
  for (int i = 0; i < 12; ++i) {
    const int n = 200001 + 37 * i;
    std::vector<float> v((size_t)n);
    for (float& x : v) {
      state = state * 1664525u + 1013904223u;
      // Magnitudes over six decades, so that a sum in another order differs.
      x = ((float)(state >> 8) * (1.0f / 16777216.0f) - 0.5f) * std::pow(10.0f, (float)(i % 6));
    }
    v[7] = -0.0f;
    v[8] = 1e-40f;
    const std::string station = "T" + std::to_string(i / 3);
    const char* comps[3] = {"BHE", "BHN", "BHZ"};
    recs.push_back({StationFile("NW", station.c_str(), comps[i % 3], n, 0.01f), v});
  }
  const std::string path = dir / "large.sacs";
  WriteSacs(path, recs);
  const int threadsBefore = omp_get_max_threads();
  std::vector<std::array<uint64_t, 3>> firstStats;
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    QZ_WaveDataSAC_Ex s;
    ASSERT_EQ(s.ReadFile(path, 1), 1) << threads;
    ASSERT_EQ(s.GetTraceCount(), 12) << threads;
    EXPECT_EQ(s.GetStationList().size(), 4u) << threads;
    for (int i = 0; i < 12; ++i) {
      QZ_WaveTrace* t = s.GetTrace(i);
      const std::vector<float>& v = recs[(size_t)i].second;
      ASSERT_EQ(t->GetSampleCount(), (int)v.size()) << threads << " " << i;
      EXPECT_EQ(std::memcmp(t->samples.data(), v.data(), 4 * v.size()), 0) << threads << " " << i;
      for (size_t k = v.size(); k < t->samples.size(); ++k) ASSERT_EQ(t->samples[k], 0.0f);
      EXPECT_EQ(std::string(t->hdr.lineId), "NWT" + std::to_string(i / 3) + ":" +
                                                std::string(i % 3 == 0   ? "BHE"
                                                            : i % 3 == 1 ? "BHN"
                                                                         : "BHZ"));
      const std::array<uint64_t, 3> st = {std::bit_cast<uint64_t>(t->hdr.maximum),
                                          std::bit_cast<uint64_t>(t->hdr.minimum),
                                          std::bit_cast<uint64_t>(t->hdr.mean)};
      if (threads == 1) {
        firstStats.push_back(st);
        t->UpdateStatistics(false);
        const std::array<uint64_t, 3> after = {std::bit_cast<uint64_t>(t->hdr.maximum),
                                               std::bit_cast<uint64_t>(t->hdr.minimum),
                                               std::bit_cast<uint64_t>(t->hdr.mean)};
        EXPECT_EQ(after, st) << i;
      } else {
        EXPECT_EQ(st, firstStats[(size_t)i]) << threads << " " << i;
      }
    }
  }
  // Cut 1000 bytes into the samples of the last record.
  const auto full = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, full - 4 * recs.back().second.size() + 1000);
  QZ_WaveDataSAC_Ex cut;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cut.ReadFile(path, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in reading SAC data"),
            std::string::npos);
  ASSERT_EQ(cut.GetTraceCount(), 11);
  EXPECT_EQ(cut.GetStationList().size(), 4u);
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(std::memcmp(cut.GetTrace(i)->samples.data(), recs[(size_t)i].second.data(),
                          4 * recs[(size_t)i].second.size()),
              0)
        << i;
  omp_set_num_threads(threadsBefore);
}
