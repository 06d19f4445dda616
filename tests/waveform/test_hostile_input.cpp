// SAC files, ".sacs" sets and WFCC files with hostile values: huge, tiny,
// NaN, negative and the int ends. Each is refused with its message (the set
// left as it was) or read with its values kept inside their types.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "platform/MessageRecorder.h"
#include "wave_test_util.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

namespace {

using wavetest::TempDir;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The cases start from 12:00:00 on day 61 of 2020, which is 1 March because 2020 is a leap year
// (31 + 29 + 1). Each test changes the fields it is about after this call, so an odd result can be
// traced to them.
QZ_SacHeader GoodHeader(int npts, float delta) {
  QZ_SacHeader h;
  SacNewHeader(&h, delta, npts, 0.0f);
  h.nzyear = 2020, h.nzjday = 61, h.nzhour = 12, h.nzmin = 0, h.nzsec = 0, h.nzmsec = 0;
  h.idep = 7;
  SacSetText(h.kstnm, 8, "STA");
  SacSetText(h.knetwk, 8, "XX");
  SacSetText(h.kcmpnm, 8, "BHZ");
  return h;
}

std::string WriteSac(const TempDir& dir, const char* name, const QZ_SacHeader& h) {
  // A negative npts cast to size_t would ask for an enormous vector, so the count is held at 0 or
  // more. The header itself is written unchanged.
  std::vector<float> x((size_t)std::max(0, h.npts), 1.0f);
  std::string p = dir / name;
  EXPECT_EQ(SacWriteFile(p.c_str(), &h, x.data(), 1.0f), 0);
  return p;
}

// A set holding one good trace, to see that a refused file leaves it alone.
void LoadGood(QZ_WaveDataSAC& set, const TempDir& dir) {
  // The ASSERT macros need a function that returns void, so the set comes in by reference instead
  // of being returned.
  ASSERT_EQ(set.ReadFile(WriteSac(dir, "good.sac", GoodHeader(50, 0.01f)), 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 1);
}

}  // namespace

TEST(HostileSac, ImpossibleReferenceTimesAreRefusedAndTheSetKept) {
  TempDir dir;
  const struct {
    const char* field;
    std::function<void(QZ_SacHeader&)> set;
  } cases[] = {
      {"nzmsec INT_MAX", [](QZ_SacHeader& h) { h.nzmsec = INT_MAX; }},
      {"nzmsec INT_MIN", [](QZ_SacHeader& h) { h.nzmsec = INT_MIN; }},
      {"nzyear INT_MAX", [](QZ_SacHeader& h) { h.nzyear = INT_MAX; }},
      {"nzyear INT_MIN", [](QZ_SacHeader& h) { h.nzyear = INT_MIN; }},
      {"nzjday 2^30", [](QZ_SacHeader& h) { h.nzjday = 1 << 30; }},
      {"nzsec -10^9", [](QZ_SacHeader& h) { h.nzsec = -1000000000; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    QZ_SacHeader h = GoodHeader(20, 0.01f);
    c.set(h);
    const std::string p = WriteSac(dir, "bad.sac", h);
    QZ_WaveDataSAC set;
    LoadGood(set, dir);
    // One capture spans both calls, so the search below looks for the message in their joint
    // output, while the two return values check each call by itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(set.ReadFile(p, 0), 0);
    EXPECT_EQ(set.ExtractWindow(p, 0, 2458910.0, 10.0f), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("impossible reference time"),
              std::string::npos);
    // The good trace has 50 samples and the refused file 20, so the two checks tell an added trace
    // and a replaced one apart.
    EXPECT_EQ(set.GetTraceCount(), 1);
    EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 50);
  }
  // Unit codes at the int ends name no unit.
  for (int idep : {INT_MIN, INT_MAX, -12345, 4, 11}) EXPECT_STREQ(SacUnitText(idep), "?") << idep;
  // The undefined reference time (-12345 everywhere) still reads.
  QZ_SacHeader h = GoodHeader(20, 0.01f);
  h.nzyear = h.nzjday = h.nzhour = h.nzmin = h.nzsec = h.nzmsec = SAC_UNDEF_I;
  QZ_WaveDataSAC set;
  EXPECT_EQ(set.ReadFile(WriteSac(dir, "undef.sac", h), 1), 1);
}

TEST(HostileSac, PicksAndWindowsStayInsideTheFile) {
  TempDir dir;
  const struct {
    const char* what;
    float delta, t1;
    int year;
    double windowSeconds;
  } cases[] = {
      {"huge pick", 0.01f, 3e38f, 2020, 60},
      {"infinite pick", 0.01f, kInf, 2020, 60},
      {"tiny delta", 1e-30f, 100.0f, 2020, 60},
      {"reference far before the window", 0.01f, 1.0f, -90000, 60},
      {"reference far after the window", 0.01f, 1.0f, 90000, 60},
      {"window of 10^30 s", 0.01f, 1.0f, 2020, 1e30},
  };
  // This is the reference time of GoodHeader, so in the cases that keep the year 2020 the window
  // is asked for at the file's own reference time.
  const double when = JulianDayOfDate(2020, 3, 1, 12, 0, 0.0f, 0.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_SacHeader h = GoodHeader(100, c.delta);
    // With the tiny delta, a pick at 100 s would be sample 100 / 1e-30 = 1e32, far beyond an int.
    h.t1 = c.t1;
    h.t2 = c.t1;
    h.nzyear = c.year;
    const std::string p = WriteSac(dir, "pick.sac", h);
    QZ_WaveDataSAC set;
    ASSERT_EQ(set.ReadFile(p, 1), 1);
    // The pointer is used again after two more traces have joined the set, so the test relies on a
    // trace keeping its address while the set grows.
    const QZ_WaveTrace* t = set.GetTrace(0);
    EXPECT_GE(t->hdr.pickP, 0);  // saturated, never wrapped negative
    // Windows never hold more samples than the file.
    ASSERT_EQ(set.ExtractWindow(p, 0, when, (float)c.windowSeconds), 1);
    EXPECT_LE(set.GetTrace(1)->GetSampleCount(), 100);
    ASSERT_EQ(set.ExtractAroundTime(p, 0, when, 1e30f, (float)c.windowSeconds), 1);
    EXPECT_LE(set.GetTrace(2)->GetSampleCount(), 100);
    // Three copies of the file as three components of one station.
    QZ_WaveDataSAC list;
    // Year -90000 lies about 31 million days before day 0, so the start compared below is a
    // negative Julian day in that case.
    ASSERT_EQ(list.LoadSacFiles({p, p, p}), 3);
    // Aligned at their own start, also before day 0 of the Julian count.
    EXPECT_EQ(list.GetTrace(0)->hdr.beginJulian, t->hdr.beginJulian);
  }
}

namespace {

// A ".sacs" set of records with the given deltas and user5 values.
std::string WriteSet(const TempDir& dir, const std::vector<float>& deltas, float user5 = -12345.0f,
                     int year = 2020) {
  // The set is allocated first because the loop writes into its header and data slots by index.
  // Each data block is as long as the 32 samples its header declares. The write reports success as
  // 0, unlike the reads in these tests, where 0 is failure.
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet((int)deltas.size());
  for (size_t i = 0; i < deltas.size(); ++i) {
    set.sacHeaders[i] = GoodHeader(32, deltas[i]);
    set.sacHeaders[i].user5 = user5;
    set.sacHeaders[i].nzyear = year;
    set.sacData[i] = static_cast<float*>(std::calloc(32, sizeof(float)));
  }
  std::string p = dir / "set.sacs";
  EXPECT_EQ(set.WriteSacsFile(p), 0);
  return p;
}

}  // namespace

// The result and the trace count are separate columns because a read can fail and still keep what
// came before: with deltas 0.01 and NaN it returns 0 but leaves one trace.
TEST(HostileSac, SacsRecordsWithHostileValues) {
  TempDir dir;
  const struct {
    const char* what;
    std::vector<float> deltas;
    float user5;
    int year;
    int result, traces;
    const char* message;
  } cases[] = {
      {"NaN delta ends the read", {0.01f, kNaN}, 1.0f, 2020, 0, 1, nullptr},
      {"infinite delta ends the read", {0.01f, kInf}, 1.0f, 2020, 0, 1, nullptr},
      {"huge amplitude sign", {0.01f}, 3e38f, 2020, 1, 1, nullptr},
      {"year INT_MAX", {0.01f}, 1.0f, INT_MAX, 0, 0, nullptr},
      {"intervals 10^9 apart", {1e-6f, 1e3f}, 1.0f, 2020, 0, 0, "differ too much"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = WriteSet(dir, c.deltas, c.user5, c.year);
    QZ_WaveDataSAC_Ex set;
    // The recorder has to exist before the read to catch its message. The captured stderr is just
    // discarded.
    platform::MessageRecorder rec;
    testing::internal::CaptureStderr();
    EXPECT_EQ(set.ReadFile(p, 1), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(set.GetTraceCount(), c.traces);
    if (c.message) {
      EXPECT_TRUE(rec.Saw(c.message));
    }
    // This selects the 3e38 case, since the other rows have a user5 of 1. The value is held at
    // 32767, the largest 16-bit signed integer.
    if (c.traces == 1 && c.user5 > 1) {
      EXPECT_EQ(set.GetTrace(0)->hdr.ampPickSign, 32767);
    }
  }
}

TEST(HostileSac, WfccCountsMustMatchTheEventLines) {
  TempDir dir;
  const struct {
    const char* text;
    int result;
  } cases[] = {
      {"WFCC\nNumber of events=10000\n", 0},
      {"WFCC\nNumber of events=3\npath=/x/\nev0\nev1\n", 0},
      {"WFCC\nNumber of events=2147483647\npath=/x/\nev0\n", 0},
      {"WFCC\nNumber of events=-5\npath=/x/\nev0\n", 0},
      {"WFCC\nNumber of events=2\npath=/x/\nev0\nev1\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string p = dir / "cc.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadWfcc opens it.
    std::ofstream(p) << c.text;
    QZ_WfccData w;
    testing::internal::CaptureStderr();
    // A count of 2147483647 would mean about 4.6e18 distances. The time limit shows that the count
    // is checked against the lines before any work or memory of that size is spent on it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QZ_WaveXcorr::ReadWfcc(p, w), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The distances form a full square: 2 events give 4 entries, and a refused file leaves none.
    EXPECT_EQ(w.distance.size(), (size_t)c.result * c.result);
  }
}
