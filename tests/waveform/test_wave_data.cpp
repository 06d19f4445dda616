// Waveform sets, traces and stations: construction, lists and statistics.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

#include "waveform/WaveData.h"

namespace {

// The constructor sizes the storage from the value count, so the copy always fits. Statistics
// aren't computed here; a test that reads them calls UpdateStatistics itself.
std::unique_ptr<QZ_WaveTrace> Trace(std::initializer_list<float> v, const char* ch = "BHZ") {
  auto t = std::make_unique<QZ_WaveTrace>((int)v.size());
  std::copy(v.begin(), v.end(), t->samples.begin());
  std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
  return t;
}

}  // namespace

// Pins the values a set and a station hold before any loader touches them. The station key is the
// two texts joined without a separator, and longitude -181 lies outside -180..180, so it can't be
// mistaken for a real position.
TEST(WaveData, NewSetAndStationDefaults) {
  QZ_WaveData set;
  EXPECT_EQ(set.GetTraceCount(), 0);
  EXPECT_STREQ(set.GetSetHeader().timeUnits, "Time(sec)");
  EXPECT_EQ(set.GetEventNumber(), 0);  // empty path, no cached number
  // Asking for the event number of a set without a path returns 0 but doesn't store it: the cache
  // still reads -1.
  EXPECT_EQ(set.cachedEvent, -1);
  EXPECT_EQ(set.outputFormat, 4);
  EXPECT_STREQ(set.GetTypeName(), "Waveform File");
  EXPECT_EQ(set.filter.type, -1);
  EXPECT_EQ(set.filter.responseLength, 1024);
  EXPECT_EQ(set.GetTrace(0), nullptr);
  CStationObj st("XX", "ABC");
  EXPECT_EQ(st.key, "XXABC");
  EXPECT_EQ(st.longitude, -181.0f);
  EXPECT_EQ(st.factor1, 1.0f);
  EXPECT_EQ(st.factor2, 1.5f);
  EXPECT_EQ(st.number, "99555");
  EXPECT_EQ(st.component, "???");
  EXPECT_EQ(st.sensor, "Unknown");
}

// Storage grows in whole blocks, so 257 samples take 2 x 256 = 512. Zero and negative sizes both
// give a count of 0 and a null sample pointer, yet the header defaults below hold for them too.
TEST(WaveData, TraceCapacityInBlocksOf256) {
  struct Case {
    int n, count, capacity;
    bool array;
  } cases[] = {{1, 1, 256, true},
               {256, 256, 256, true},
               {257, 257, 512, true},
               {0, 0, 0, false},
               {-3, 0, 0, false}};
  for (const Case& c : cases) {
    QZ_WaveTrace t(c.n);
    EXPECT_EQ(t.GetSampleCount(), c.count) << c.n;
    EXPECT_EQ(t.hdr.capacity, c.capacity) << c.n;
    EXPECT_EQ(t.GetSamples() != nullptr, c.array) << c.n;
    EXPECT_EQ(t.hdr.ampFactor, 1.0);
    EXPECT_EQ(t.hdr.maximum, 1.0);
    EXPECT_EQ(t.hdr.minimum, -1.0);
    EXPECT_EQ(t.hdr.delta, 0.01);
  }
}

// InsertTraceCopy and DeleteTrace both return the count after the call, so a refused deletion
// shows as 0 here while the set still holds three traces.
TEST(WaveData, GetDeleteInsertKeepTheCount) {
  QZ_WaveData set;
  QZ_WaveTrace src(10);
  src.hdr.mean = 2.5;
  for (int i = 0; i < 10; ++i) src.samples[(size_t)i] = (float)i;
  // Into an empty set the copy is appended.
  EXPECT_EQ(set.InsertTraceCopy(&src, 0, false), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSample(9), 9.0);
  src.hdr.traceNumber = 7;
  EXPECT_EQ(set.InsertTraceCopy(&src, -1, true), 2);  // next to the last trace
  EXPECT_EQ(set.GetTrace(1)->hdr.traceNumber, 7);
  src.hdr.traceNumber = 3;
  EXPECT_EQ(set.InsertTraceCopy(&src, 0, false), 3);  // before trace 0
  EXPECT_EQ(set.GetTrace(0)->hdr.traceNumber, 3);
  EXPECT_EQ(set.GetTrace(-1), nullptr);
  EXPECT_EQ(set.GetTrace(3), nullptr);
  EXPECT_EQ(set.DeleteTrace(-1), 0);
  EXPECT_EQ(set.DeleteTrace(3), 0);
  EXPECT_EQ(set.GetTraceCount(), 3);
  // Neither the three insertions nor the two refused deletions mark the set as modified; the
  // deletion that succeeds does.
  EXPECT_EQ(set.modified, 0);
  EXPECT_EQ(set.DeleteTrace(0), 2);
  EXPECT_EQ(set.modified, 1);
  EXPECT_EQ((int)set.GetTraceList().size(), set.GetTraceCount());
  // The order was 3, the first copy, 7. Deleting index 0 leaves the first copy and 7, and the swap
  // brings 7 to the front.
  set.SwapTraces(0, 1);
  EXPECT_EQ(set.GetTrace(0)->hdr.traceNumber, 7);
}

// At WAVE_MAX_TRACES an insertion leaves the list alone and returns the unchanged count, so a
// caller notices the refusal only by comparing the count before and after.
TEST(WaveData, InsertRefusesTheTraceBeyondTheLimit) {
  QZ_WaveData set;
  QZ_WaveTrace src(1);
  for (int i = 0; i < WAVE_MAX_TRACES; ++i) set.InsertTraceCopy(&src, -1, true);
  EXPECT_EQ(set.GetTraceCount(), 8192);
  EXPECT_EQ(set.InsertTraceCopy(&src, -1, true), 8192);
  EXPECT_EQ((int)set.GetTraceList().size(), 8192);
}

// Building a trace from another's header must copy the SAC header deeply. With a shared one, the
// write of 2.0 through b would also change the interval of a.
TEST(WaveData, CopiedTraceHeaderOwnsItsSacHeader) {
  QZ_WaveTrace a(4);
  QZ_SacHeader h;
  SacNewHeader(&h, 0.5f, 4, 0);
  a.SetSacHeader(h);
  QZ_WaveTrace b(a.hdr);
  ASSERT_NE(b.GetSacHeader(), nullptr);
  EXPECT_NE(b.GetSacHeader(), a.GetSacHeader());
  b.GetSacHeader()->delta = 2.0f;
  EXPECT_EQ(a.GetSacHeader()->delta, 0.5f);
}

// The range runs from index 2 to n - 3, so with n = 4 it is empty. The extremes are then the
// placeholders 2e10 and -2e10 at a factor of 2, not amplitudes.
TEST(WaveData, StatisticsLeaveOutTwoSamplesAtEachEnd) {
  // One to four samples: nothing in range.
  for (int n = 1; n <= 4; ++n) {
    QZ_WaveTrace t(n);
    t.hdr.ampFactor = 2.0;
    t.UpdateStatistics(false);
    EXPECT_EQ(t.hdr.maximum, 2e10) << n;
    EXPECT_EQ(t.hdr.minimum, -2e10) << n;
    EXPECT_EQ(t.hdr.mean, 0.0) << n;
  }
  // The outer samples are left out of the extremes and the sum, not the divisor.
  auto t = Trace({100, -100, 1, 5, 3, 100, -100});
  // Only 1, 5 and 3 are in range: the extremes are 5 x 0.5 and 1 x 0.5, while the sum 9 is divided
  // by all 7 samples before the factor is applied.
  t->hdr.ampFactor = 0.5;
  t->UpdateStatistics(false);
  EXPECT_DOUBLE_EQ(t->hdr.maximum, 2.5);
  EXPECT_DOUBLE_EQ(t->hdr.minimum, 0.5);
  EXPECT_DOUBLE_EQ(t->hdr.mean, 9.0 / 7.0 * 0.5);
  // A constant trace has no spread. The extremes become 1e-20 and -1e-20 instead of equal values,
  // so a scale computed from their difference doesn't divide by zero.
  auto flat = Trace({4, 4, 4, 4, 4, 4, 4});
  flat->UpdateStatistics(true);
  EXPECT_EQ(flat->hdr.maximum, 1e-20);
  EXPECT_EQ(flat->hdr.minimum, -1e-20);
  EXPECT_EQ(flat->hdr.mean, 0.0);
}

TEST(WaveData, RemoveMeanClampsItsRange) {
  QZ_WaveTrace t(100);
  for (int i = 0; i < 100; ++i) t.samples[(size_t)i] = (float)i;
  t.RemoveMean(0, 1000000);  // averages samples 0..99: 49.5
  EXPECT_FLOAT_EQ(t.samples[0], -49.5f);
  EXPECT_FLOAT_EQ(t.samples[99], 49.5f);
  QZ_WaveTrace u(10);
  for (int i = 0; i < 10; ++i) u.samples[(size_t)i] = (float)i;
  // The end index is inclusive and the start -5 becomes 0, so the mean is (0 + 1) / 2 = 0.5 and
  // sample 9 turns from 9 into 8.5.
  u.RemoveMean(-5, 1);  // mean of 0 and 1, removed from the whole trace
  EXPECT_FLOAT_EQ(u.samples[9], 8.5f);
}

TEST(WaveData, AppendResizeReserveAndMinMax) {
  auto a = Trace({1, 2, 3});
  auto b = Trace({4, 5});
  // Append returns the number of samples added, not the new length.
  EXPECT_EQ(a->Append(*b), 2);
  EXPECT_EQ(a->GetSampleCount(), 5);
  EXPECT_EQ(a->GetSample(4), 5.0);
  float mn, mx, half, dur;
  // The extremes come from the five samples that exist and half is (5 - 1) / 2 = 2, but the
  // duration uses the bounds as given: 100 - (-3) = 103 intervals.
  EXPECT_EQ(a->FindMinMax(-3, 100, &mn, &mx, &half, &dur), 1);
  EXPECT_EQ(mn, 1.0f);
  EXPECT_EQ(mx, 5.0f);
  EXPECT_EQ(half, 2.0f);
  EXPECT_FLOAT_EQ(dur, 103 * 0.01f);
  QZ_WaveTrace empty(0);
  // Reserve makes room without changing the sample count.
  EXPECT_EQ(empty.Reserve(300), 300);
  EXPECT_EQ(empty.GetSampleCount(), 0);
  // Resize sets the capacity to the exact count, unlike the constructor, which rounds up to a
  // block.
  EXPECT_TRUE(a->Resize(2));
  EXPECT_EQ(a->hdr.capacity, 2);
}

// The sample array is sized without filling only where a loader writes every
// element; every way of making or growing a trace still gives zeros, also
// where a shrunken trace's storage held other values.
TEST(WaveData, MadeAndGrownTracesHoldZeros) {
  // The vector covers the whole capacity, 4 x 256 = 1024, and not just the 1000 samples, so loops
  // over the trace must stop at GetSampleCount().
  QZ_WaveTrace t(1000);
  EXPECT_EQ(t.samples.size(), 1024u);
  for (float v : t.samples) ASSERT_EQ(v, 0.0f);
  // Filling the storage with 7 before shrinking makes stale values visible: a growth that only
  // moved the count would bring them back. The check starts at index 2 because the two kept
  // samples are still 7.
  std::fill(t.samples.begin(), t.samples.end(), 7.0f);
  ASSERT_TRUE(t.Resize(2));
  for (int n : {900, 1500}) {  // within the storage, then beyond it
    ASSERT_TRUE(t.Resize(n));
    for (int i = 2; i < n; ++i) ASSERT_EQ(t.samples[(size_t)i], 0.0f) << n << " " << i;
  }
  auto a = Trace({1, 2, 3});
  auto b = Trace({4, 5});
  // The 9s lie behind the last sample, where Append has to write, so samples 3 and 4 must come
  // from b and not from old storage.
  std::fill(a->samples.begin() + 3, a->samples.end(), 9.0f);
  ASSERT_TRUE(a->Resize(3));
  EXPECT_EQ(a->Append(*b), 2);
  EXPECT_EQ(a->GetSample(3), 4.0);
  EXPECT_EQ(a->GetSample(4), 5.0);
  QZ_WaveTrace empty(0);
  ASSERT_EQ(empty.Reserve(300), 300);
  for (float v : empty.samples) ASSERT_EQ(v, 0.0f);
}

// Traces are joined pairwise, so sets of one and two traces are refused before any sample moves
// and before modified is set. Once b is down to one trace, the lengths add up to 2 + 1 = 3.
TEST(WaveData, SetAppendNeedsEqualTraceCounts) {
  QZ_WaveData a, b;
  a.AddTrace(Trace({1, 2}));
  b.AddTrace(Trace({3}));
  b.AddTrace(Trace({4}));
  EXPECT_EQ(a.Append(&b), 0);
  EXPECT_EQ(a.GetTrace(0)->GetSampleCount(), 2);
  EXPECT_EQ(a.modified, 0);
  b.DeleteTrace(1);
  EXPECT_EQ(a.Append(&b), 1);
  EXPECT_EQ(a.GetTrace(0)->GetSampleCount(), 3);
  EXPECT_EQ(a.modified, 1);
}

TEST(WaveData, SelectStationAndTrace) {
  QZ_WaveData set;
  CStationObj* s1 = set.AddStation(std::make_unique<CStationObj>("XX", "A"));
  CStationObj* s2 = set.AddStation(std::make_unique<CStationObj>("XX", "B"));
  CStationObj* lonely = set.AddStation(std::make_unique<CStationObj>("XX", "C"));
  (void)lonely;
  // Traces hold plain pointers to stations the set owns, so the pointers are good only while the
  // station list keeps them.
  for (CStationObj* s : {s1, s1, s2}) set.AddTrace(Trace({0}))->station = s;
  set.SelectStation(1);
  EXPECT_EQ(set.GetCurrentTraceIndex(), 2);
  EXPECT_EQ(set.GetCurrentStation(), s2);
  // A station without traces gives the trace count as index, one past the last trace. An index
  // outside the station list gives 0 and no station instead, so callers must check before using
  // either.
  set.SelectStation(2);  // no trace refers to it
  EXPECT_EQ(set.GetCurrentTraceIndex(), 3);
  set.SelectStation(9);
  EXPECT_EQ(set.GetCurrentTraceIndex(), 0);
  EXPECT_EQ(set.GetCurrentStation(), nullptr);
  set.SelectTrace(1);
  EXPECT_EQ(set.GetCurrentStation(), s1);
  set.SelectTrace(5);
  EXPECT_EQ(set.GetCurrentTraceIndex(), 0);
  EXPECT_EQ(set.GetCurrentStation(), nullptr);
  // True drops the traces but keeps the stations; false empties the station list as well.
  set.Clear(true);
  EXPECT_EQ(set.GetTraceCount(), 0);
  EXPECT_EQ(set.GetStationList().size(), 3u);
  set.Clear(false);
  EXPECT_TRUE(set.GetStationList().empty());
}

// Pick indices of long traces must not wrap at 16 bits.
TEST(WaveData, PicksOfLongTraces) {
  QZ_WaveTrace t(100000);
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 100000, 2.0f);
  // The SAC header must be in place before the picks are set, because SetPickP and SetPickS also
  // write their times into it: 2 + 70000 x 0.01 = 702 s.
  t.SetSacHeader(h);
  t.SetPickP(70000, 10.0f);
  t.SetPickS(99999, 5.0f);
  EXPECT_EQ(t.hdr.pickP, 70000);
  EXPECT_EQ(t.hdr.pickS, 99999);
  EXPECT_FLOAT_EQ(t.GetSacHeader()->t1, 702.0f);
  EXPECT_NEAR(t.GetSacHeader()->t2, 1001.99f, 1e-3);
  // Doubling the interval halves the count and moves the pick with it, 70000 to 35000, so it stays
  // at the same time.
  t.Resample(0.02f);
  EXPECT_EQ(t.GetSampleCount(), 50000);
  EXPECT_EQ(t.hdr.pickP, 35000);
  EXPECT_EQ(t.GetSacHeader()->npts, 50000);
  EXPECT_FLOAT_EQ(t.GetSacHeader()->delta, 0.02f);
}

TEST(WaveData, TraceAccessors) {
  QZ_WaveTrace t(10);
  t.hdr.rx = 3;
  t.hdr.ry = 4;
  t.hdr.sz = 12;
  t.SetDelta(0.004);
  t.SetStartTime(1.0);
  // The rate is 1 / 0.004 = 250, the start sample is 1.0 / 0.004 = 250 and sample 5 lies at 1.0 +
  // 5 x 0.004.
  EXPECT_EQ(t.GetSamplingRate(), 250);
  EXPECT_EQ(t.GetStartSample(), 250);
  EXPECT_DOUBLE_EQ(t.GetSampleTime(5), 1.02);
  EXPECT_EQ(t.GetCoordinate(1), 4.0);
  EXPECT_EQ(t.GetCoordinate(5), 12.0);
  // The distance is the root of 9 + 16 + 144 = 169; the coordinates not set here count as 0.
  EXPECT_DOUBLE_EQ(t.GetSourceReceiverDistance(), 13.0);
}
