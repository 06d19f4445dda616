// miniSEED reading: records packed by libmseed (every encoding, both byte
// orders, record lengths 256 to 8192, shuffled) decoded by our reader and by
// libmseed, and records laid out byte by byte for what libmseed does not
// write (no blockette 1000, broken offsets, rate rules).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "waveform/MiniSeed.h"
#include "waveform/WaveDataSeed.h"
#include "wave_test_util.h"

#ifdef LV_HAVE_LIBMSEED
#include <libmseed.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps bytes of value 10 as they are on platforms that translate line ends. The
// stream closes on return, so the file is complete when a reader opens it.
void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write((const char*)b.data(), (std::streamsize)b.size());
}

// Microseconds since 1970 of a date.
int64_t EpochUs(int y, int doy, int h, int m, int s, int us) {
  // The day of the year counts from 1, so day 45 of 2021 is 44 days after 1 January, 14 February.
  // The LL factors keep the arithmetic in 64 bits, as a present-day time is around 1.6e15
  // microseconds.
  return ((lv_wave::DaysFromCivil(y, 1, 1) + doy - 1) * 86400LL + h * 3600 + m * 60 + s) *
             1000000LL +
         us;
}

// Seconds between a Julian day and a time in microseconds since 1970.
double SecondsBetween(double julian, int64_t us) {
  // 2440587.5 is the Julian day of 1970-01-01 00:00. A double near 2.46 million has steps of 2^-31
  // day, about 40 microseconds, so the tests can compare start times no closer than their 5e-5 s.
  // The result is positive when the Julian day is the later of the two.
  return (julian - 2440587.5) * 86400.0 - (double)us * 1e-6;
}

// A test signal with differences of every Steim width.
std::vector<int32_t> Signal(int n, int seed) {
  std::mt19937 rng((unsigned)seed);
  std::vector<int32_t> v((size_t)n);
  int32_t x = 0;
  for (int i = 0; i < n; ++i) {
    // The step limit changes every 37 samples and repeats after 222. Steps up to 7 fit 4 bits, up
    // to 400 fit 10 bits and up to 15000 fit 15 bits; the two largest limits go beyond that.
    int band = (i / 37) % 6;
    int32_t lim = band == 0   ? 7
                  : band == 1 ? 100
                  : band == 2 ? 400
                  : band == 3 ? 15000
                  : band == 4 ? 500000
                              : 20000000;
    // The remainder runs from 0 to 2 lim, so the step runs from -lim to lim. Clamping after each
    // step keeps the sum within 420000000 in size, well inside an int32_t.
    x += (int32_t)(rng() % (2u * (uint32_t)lim + 1)) - lim;
    x = std::clamp(x, -400000000, 400000000);
    v[(size_t)i] = x;
  }
  return v;
}

#ifdef LV_HAVE_LIBMSEED

struct Packed {
  std::vector<Bytes> records;
};

// libmseed calls this once for each finished record. The bytes are copied because the buffer
// belongs to the library and does not outlast the packing.
void Collect(char* rec, int len, void* h) {
  static_cast<Packed*>(h)->records.emplace_back((uint8_t*)rec, (uint8_t*)rec + len);
}

// Packs samples (as ints, floats or doubles by the encoding) with libmseed.
std::vector<Bytes> LmPack(const char* net, const char* sta, const char* loc, const char* cha,
                          int64_t startUs, double rate, int encoding, int byteorder, int reclen,
                          const std::vector<int32_t>& ints) {
  MSRecord* msr = msr_init(nullptr);
  std::strcpy(msr->network, net);
  std::strcpy(msr->station, sta);
  std::strcpy(msr->location, loc);
  std::strcpy(msr->channel, cha);
  msr->dataquality = 'D';
  msr->starttime = startUs;
  msr->samprate = rate;
  msr->encoding = (int8_t)encoding;
  msr->byteorder = (int8_t)byteorder;
  msr->reclen = reclen;
  // The record structure is given bare pointers into these vectors, so they must live, and not
  // grow, until msr_pack has returned.
  std::vector<int32_t> i32 = ints;
  std::vector<int16_t> i16;
  std::vector<float> f32;
  std::vector<double> f64;
  msr->numsamples = (int64_t)ints.size();
  if (encoding == DE_FLOAT32) {
    for (int32_t v : ints) f32.push_back((float)v * 0.37f);
    msr->datasamples = f32.data();
    msr->sampletype = 'f';
  } else if (encoding == DE_FLOAT64) {
    for (int32_t v : ints) f64.push_back((double)v * 0.37e-3);
    msr->datasamples = f64.data();
    msr->sampletype = 'd';
  } else {
    // 16-bit samples must lie within -32768 to 32767; the remainder keeps the sign and stays
    // within 31999. The caller does not see the changed values, which is why the encoding test
    // takes its expected samples from LmDecode and not from its own signal.
    if (encoding == DE_INT16)
      for (int32_t& v : i32) v = v % 32000;
    msr->datasamples = i32.data();
    msr->sampletype = 'i';
  }
  Packed out;
  int64_t packed = 0;
  // The 1 is the flush flag: without it the last samples, too few to fill a record, would stay
  // unpacked.
  msr_pack(msr, Collect, &out, &packed, 1, 0);
  // msr_free would free the sample pointer too, but that memory belongs to one of the vectors
  // above, so it is detached first.
  msr->datasamples = nullptr;
  msr_free(&msr);
  return out.records;
}

struct LmRecord {
  std::string id;
  int64_t startUs;
  double rate;
  std::vector<float> samples;
};

// Reads the file record by record in file order, whatever the order in time. The record length of
// -1 lets libmseed detect the length of each record, which files of mixed lengths need. The loop
// ends at the end of the file and equally at an error, so callers check that something was read.
std::vector<LmRecord> LmDecode(const std::string& path) {
  std::vector<LmRecord> out;
  MSFileParam* fp = nullptr;
  MSRecord* msr = nullptr;
  while (ms_readmsr_r(&fp, &msr, path.c_str(), -1, nullptr, nullptr, 1, 1, 0) == MS_NOERROR) {
    LmRecord r;
    r.id =
        std::string(msr->network) + "." + msr->station + "." + msr->location + "." + msr->channel;
    r.startUs = msr->starttime;
    r.rate = msr->samprate;
    for (int64_t i = 0; i < msr->numsamples; ++i) {
      float v = 0;
      if (msr->sampletype == 'i') v = (float)((int32_t*)msr->datasamples)[i];
      if (msr->sampletype == 'f') v = ((float*)msr->datasamples)[i];
      if (msr->sampletype == 'd') v = (float)((double*)msr->datasamples)[i];
      r.samples.push_back(v);
    }
    out.push_back(std::move(r));
  }
  // A call without a file name makes libmseed close the file and release the reading state and the
  // record.
  ms_readmsr_r(&fp, &msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
  return out;
}

// Every sample of every record libmseed decodes sits at its time in our trace.
void ExpectSameAsLibmseed(const QZ_WaveData& set, const std::string& path) {
  std::vector<LmRecord> lm = LmDecode(path);
  ASSERT_FALSE(lm.empty());
  for (const LmRecord& r : lm) {
    const QZ_WaveTrace* t = nullptr;
    for (int i = 0; i < set.GetTraceCount(); ++i) {
      const QZ_WaveTrace* c = set.GetTrace(i);
      // The channel is the text after the last dot and the station must stand between dots, as in
      // XX.ABC.00.HHZ. Network and location are not compared, so a test set must not hold traces
      // that differ in those alone.
      if (r.id.substr(r.id.rfind('.') + 1) == c->hdr.channel &&
          r.id.find(std::string(".") + c->station->station + ".") != std::string::npos)
        t = c;
    }
    ASSERT_NE(t, nullptr) << r.id;
    EXPECT_NEAR(t->GetDelta(), 1.0 / r.rate, 1e-12);
    // Time of the record after the trace's first sample: the trace starts GetStartTime seconds
    // after beginJulian, so both are taken off. In the mixed test the record 105 s into channel
    // BHZ lands at place 105 / 0.05 = 2100.
    double offset = -SecondsBetween(t->hdr.beginJulian, r.startUs) - t->GetStartTime();
    double place = offset / t->GetDelta();
    // The place must be a whole sample. The 40 microsecond step of the Julian day is 0.004 of a
    // sample at 100 Hz, which the tolerance of 0.01 covers.
    ASSERT_NEAR(place, std::round(place), 1e-2) << r.id << " record at " << r.startUs;
    int first = (int)std::llround(place);
    ASSERT_LE(first + (int)r.samples.size(), t->GetSampleCount());
    for (size_t k = 0; k < r.samples.size(); ++k)
      ASSERT_EQ(t->samples[first + k], r.samples[k]) << r.id << " sample " << k;
  }
}

TEST(MiniSeed, EveryEncodingByteOrderAndLengthMatchesLibmseed) {
  wavetest::TempDir dir;
  struct Case {
    int encoding, byteorder, reclen;
  };
  std::vector<Case> cases;
  // Six encodings, two byte orders and four lengths make 48 cases, each with a signal of its own
  // from the running seed.
  for (int enc : {DE_INT16, DE_INT32, DE_FLOAT32, DE_FLOAT64, DE_STEIM1, DE_STEIM2})
    for (int bo : {1, 0})
      for (int len : {256, 512, 4096, 8192}) cases.push_back({enc, bo, len});
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " order " << c.byteorder
                                    << " length " << c.reclen);
    std::vector<int32_t> x = Signal(5000, seed++);
    // 123400 microseconds is a whole number of 0.0001 s units, so the start fits the fixed header
    // exactly.
    int64_t t0 = EpochUs(2021, 45, 3, 4, 5, 123400);
    auto recs = LmPack("XX", "ABC", "00", "HHZ", t0, 100.0, c.encoding, c.byteorder, c.reclen, x);
    // With a single record the shuffle would test nothing. Even as 16-bit integers the 5000
    // samples take 10000 bytes, more than the longest record.
    ASSERT_GT(recs.size(), 1u);
    std::mt19937 rng(7);
    std::shuffle(recs.begin(), recs.end(), rng);
    Bytes file;
    for (auto& r : recs) file.insert(file.end(), r.begin(), r.end());
    std::string path = dir / "a.mseed";
    WriteBytes(path, file);
    QZ_WaveDataSeed set;
    platform::LogRecorder log;
    ASSERT_EQ(set.ReadFile(path, 1), 1);
    ASSERT_EQ(set.GetTraceCount(), 1);
    const QZ_WaveTrace* t = set.GetTrace(0);
    EXPECT_EQ(t->GetSampleCount(), 5000);
    EXPECT_NEAR(t->GetDelta(), 0.01, 1e-15);
    EXPECT_NEAR(SecondsBetween(t->hdr.beginJulian, t0), 0.0, 5e-5);
    // Records that are out of order in the file but adjoin in time must not count as breaks.
    EXPECT_TRUE(set.breaks.empty());
    EXPECT_EQ(set.refusedRecords, 0);
    EXPECT_STREQ(t->hdr.channel, "HHZ");
    // The station key is the network followed by the station; location 00 is not part of it.
    EXPECT_EQ(t->station->key, "XXABC");
    ExpectSameAsLibmseed(set, path);
  }
}

// A start time whose 0.0001 s field holds 10000 (a writer's rounding up to
// the next second) reads, as libmseed reads it, as one second more; in both
// byte orders, whatever the seconds field holds.
TEST(MiniSeed, FractionOfTenThousandIsTheNextSecondAsLibmseedReadsIt) {
  wavetest::TempDir dir;
  for (int bo : {1, 0})
    for (int second : {5, 59}) {
      SCOPED_TRACE(testing::Message() << "order " << bo << " second " << second);
      const int64_t t0 = EpochUs(2021, 45, 3, 4, second, 0);
      // The 1500 samples last 15 s, so in the case that starts at second 59 later records begin in
      // the next minute.
      auto recs = LmPack("XX", "ABC", "00", "HHZ", t0, 100.0, DE_STEIM2, bo, 512, Signal(1500, 3));
      ASSERT_GT(recs.size(), 1u);
      // Each record's start one second earlier with 10000 more in the field
      // (the first record's field then holds 10000 itself).
      Bytes file;
      for (Bytes& r : recs) {
        // Bytes 25 and 26 hold the minute and the second, bytes 28 and 29 the 0.0001 s field in
        // the record's byte order. A start at 04:05.0000 becomes 04:04 with 10000 in the field.
        // One at 05:00.2000 has no second to give, so it borrows from the minute: 04:59 with
        // 12000.
        int sec = r[26], min = r[25];
        const int frac = (bo ? (r[28] << 8) | r[29] : (r[29] << 8) | r[28]) + 10000;
        if (sec > 0) {
          --sec;
        } else {
          sec = 59;
          --min;
        }
        r[26] = uint8_t(sec);
        r[25] = uint8_t(min);
        r[28] = uint8_t(bo ? frac >> 8 : frac & 255);
        r[29] = uint8_t(bo ? frac & 255 : frac >> 8);
        file.insert(file.end(), r.begin(), r.end());
      }
      const std::string path = dir / "frac.mseed";
      WriteBytes(path, file);
      // libmseed is checked first: it must give back the unaltered start, so the expectation for
      // our reader does not rest on this test's own arithmetic. The records are not shuffled here,
      // so the front one is the first in time.
      ASSERT_FALSE(LmDecode(path).empty()) << "libmseed reads the records";
      EXPECT_EQ(LmDecode(path).front().startUs, t0);
      QZ_WaveDataSeed set;
      platform::LogRecorder log;
      ASSERT_EQ(set.ReadFile(path, 1), 1);
      EXPECT_EQ(set.refusedRecords, 0);
      ASSERT_EQ(set.GetTraceCount(), 1);
      const QZ_WaveTrace* t = set.GetTrace(0);
      EXPECT_EQ(t->GetSampleCount(), 1500);
      EXPECT_NEAR(SecondsBetween(t->hdr.beginJulian, t0), 0.0, 5e-5);
      ExpectSameAsLibmseed(set, path);
    }
}

TEST(MiniSeed, MixedLengthsChannelsGapsAndOverlapsArePlacedByTime) {
  wavetest::TempDir dir;
  // Ten seconds before midnight on day 200, 19 July, so the data run into the next day while the
  // set header must keep the date of the start.
  const int64_t t0 = EpochUs(2019, 200, 23, 59, 50, 0);
  std::vector<int32_t> z = Signal(6000, 3), n = Signal(3000, 4);
  // Z: the first 2000 samples in 512-byte Steim-2 records, the rest in
  // 4096-byte Steim-1 records; then samples 2000..2099 are left out (a gap)
  // and samples 4000..4199 sent twice (an overlap).
  auto part1 = LmPack("XX", "ABC", "", "BHZ", t0, 20.0, DE_STEIM2, 1, 512,
                      std::vector<int32_t>(z.begin(), z.begin() + 2000));
  // At 20 Hz a sample lasts 50000 microseconds, so sample 2100 starts 105 s after the first.
  auto part2 = LmPack("XX", "ABC", "", "BHZ", t0 + 2100 * 50000, 20.0, DE_STEIM1, 1, 4096,
                      std::vector<int32_t>(z.begin() + 2100, z.end()));
  // The repeated samples carry the same values as the first copy, so the expected trace does not
  // depend on which copy is kept.
  auto part3 = LmPack("XX", "ABC", "", "BHZ", t0 + 4000 * 50000, 20.0, DE_STEIM2, 0, 256,
                      std::vector<int32_t>(z.begin() + 4000, z.begin() + 4200));
  // N: starts 10 s later, little-endian Steim-2.
  auto partN = LmPack("XX", "ABC", "", "BHN", t0 + 10000000, 20.0, DE_STEIM2, 0, 1024, n);
  std::vector<Bytes> all;
  for (auto* p : {&part1, &part2, &part3, &partN}) all.insert(all.end(), p->begin(), p->end());
  std::mt19937 rng(11);
  std::shuffle(all.begin(), all.end(), rng);
  Bytes file;
  for (auto& r : all) file.insert(file.end(), r.begin(), r.end());
  std::string path = dir / "mixed.miniseed";
  WriteBytes(path, file);

  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 2);
  ASSERT_EQ(set.GetStationList().size(), 1u);
  // The records were shuffled across channels, so the traces are told apart by channel and not by
  // position.
  const QZ_WaveTrace* tz =
      std::strcmp(set.GetTrace(0)->hdr.channel, "BHZ") == 0 ? set.GetTrace(0) : set.GetTrace(1);
  const QZ_WaveTrace* tn = tz == set.GetTrace(0) ? set.GetTrace(1) : set.GetTrace(0);
  EXPECT_EQ(tz->station, tn->station);
  // The 100 missing samples keep their places and the 200 repeated ones add none, so the length is
  // that of the whole signal.
  EXPECT_EQ(tz->GetSampleCount(), 6000);
  // N is aligned on the set start: 200 samples of padding, none lost.
  EXPECT_EQ(tn->GetSampleCount(), 3200);
  EXPECT_EQ(tn->samples[200], (float)n[0]);
  EXPECT_EQ(tn->samples[3199], (float)n[2999]);
  EXPECT_NEAR(SecondsBetween(tz->hdr.beginJulian, t0), 0.0, 5e-5);
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2019/07/19");
  EXPECT_STREQ(set.GetSetHeader().acqTime, "23:59:50.000");
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(tz->samples[i], (float)z[i]) << i;
  for (int i = 2100; i < 6000; ++i) ASSERT_EQ(tz->samples[i], (float)z[i]) << i;
  // The gap is interpolated between its neighbours.
  double a = z[1999], b = z[2100];
  // From sample 1999 to 2100 there are 101 steps, and sample 2050 is 51 steps along.
  EXPECT_NEAR(tz->samples[2050], a + (b - a) * 51.0 / 101.0, std::fabs(b - a) * 1e-5 + 1);
  // The overlap may span several records; each is reported.
  int64_t gaps = 0, overlaps = 0;
  // A break counts missing samples as positive and repeated ones as negative. Summing each kind
  // makes the check independent of how many records the overlap was packed into.
  for (const QZ_SeedBreak& b : set.breaks) {
    EXPECT_FALSE(b.split);
    (b.samples > 0 ? gaps : overlaps) += b.samples;
  }
  EXPECT_EQ(gaps, 100);
  EXPECT_EQ(overlaps, -200);
  EXPECT_TRUE(log.Contains("gap of 100 samples"));
  EXPECT_TRUE(log.Contains("overlap of"));
  ExpectSameAsLibmseed(set, path);
}

TEST(MiniSeed, WindowsScannedByHalfTheirLength) {
  wavetest::TempDir dir;
  const int64_t t0 = EpochUs(2022, 10, 0, 0, 0, 0);
  std::vector<int32_t> x = Signal(10000, 11);  // 100 s at 100 Hz
  Bytes file;
  for (auto& r : LmPack("XX", "WIN", "", "HHZ", t0, 100.0, DE_STEIM2, 1, 512, x))
    file.insert(file.end(), r.begin(), r.end());
  WriteBytes(dir / "w.mseed", file);
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  // Windows of 20 s from 10 s, 10 s apart: 10-30, 20-40, ..., 80-100.
  ASSERT_EQ(set.ScanWindows(dir / "w.mseed", 10.0f, 20.0f), 8);
  // After a scan the set holds the first window: 10 s at 100 Hz is sample 1000, and 2000 samples
  // reach sample 2999. The window's position is kept in the start time, while beginJulian stays at
  // the start of the file.
  ASSERT_EQ(set.GetTraceCount(), 1);
  const QZ_WaveTrace* t = set.GetTrace(0);
  ASSERT_EQ(t->GetSampleCount(), 2000);
  EXPECT_DOUBLE_EQ(t->GetStartTime(), 10.0);
  EXPECT_EQ(t->samples[0], (float)x[1000]);
  EXPECT_EQ(t->samples[1999], (float)x[2999]);
  EXPECT_NEAR(SecondsBetween(t->hdr.beginJulian, t0), 0.0, 5e-5);
  // The last window, and windows that hold nothing or are not windows.
  ASSERT_EQ(set.ScanWindows(dir / "w.mseed", 80.0f, 20.0f), 1);
  EXPECT_EQ(set.GetTrace(0)->samples[1999], (float)x[9999]);
  EXPECT_EQ(set.ScanWindows(dir / "w.mseed", 200.0f, 20.0f), 0);
  EXPECT_EQ(set.ScanWindows(dir / "w.mseed", 0.0f, -1.0f), 0);
  EXPECT_EQ(set.ScanWindows(dir / "none.mseed", 0.0f, 10.0f), 0);
  ASSERT_EQ(set.GetTraceCount(), 1);  // the set as it was
  EXPECT_DOUBLE_EQ(set.GetTrace(0)->GetStartTime(), 80.0);
}

TEST(MiniSeed, ComponentFilesReadOneAfterAnotherShareTheirStation) {
  wavetest::TempDir dir;
  const int64_t t0 = EpochUs(2022, 1, 0, 0, 0, 0);
  QZ_WaveDataSeed set;
  int k = 0;
  for (const char* cha : {"HHE", "HHN", "HHZ"}) {
    auto recs = LmPack("JP", "KAW", "", cha, t0, 100.0, DE_STEIM2, 1, 4096, Signal(1000, 20 + k));
    Bytes file;
    for (auto& r : recs) file.insert(file.end(), r.begin(), r.end());
    std::string path = dir / (std::string(cha) + ".mseed");
    WriteBytes(path, file);
    // Passing 1 for the first file and 0 for the next two lets the traces add up in one set.
    ASSERT_EQ(set.ReadFile(path, k == 0 ? 1 : 0), 1);
    ++k;
  }
  ASSERT_EQ(set.GetTraceCount(), 3);
  EXPECT_EQ(set.GetStationList().size(), 1u);
  // The pointers are compared, so the components must share one station object and not merely hold
  // equal names.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(set.GetTrace(i)->station, set.GetTrace(0)->station);
}

#endif  // LV_HAVE_LIBMSEED

// A record laid out byte by byte: big-endian fixed header, optional
// blockette 1000, 32-bit integer samples.
struct RawRecord {
  // The defaults give a readable record of 100 Hz starting at 12:30:15.25; tests then overwrite
  // single fields by offset. A negative exponent stands for the true length, while any other is
  // written as given, so a record can claim a length it does not have.
  Bytes b;
  explicit RawRecord(int length, int samples, int16_t factor = 100, int16_t mult = 1,
                     bool b1000 = true, int encoding = 3, int exponent = -1) {
    // Everything starts as zero, so the fields not written below, such as the time correction and
    // the activity flags, read as unset.
    b.assign((size_t)length, 0);
    std::memcpy(b.data(), "000001D ", 8);
    std::memcpy(b.data() + 8, "STA  ", 5);
    std::memcpy(b.data() + 13, "  ", 2);
    std::memcpy(b.data() + 15, "HHZ", 3);
    std::memcpy(b.data() + 18, "XX", 2);
    Put16(20, 2020);
    Put16(22, 60);  // 29 February
    b[24] = 12;
    b[25] = 30;
    b[26] = 15;
    // In units of 0.0001 s, hence 0.25 s.
    Put16(28, 2500);
    Put16(30, (uint16_t)samples);
    Put16(32, (uint16_t)factor);
    Put16(34, (uint16_t)mult);
    // The count of blockettes and the offset of the first must agree: 1 and 48, directly after the
    // fixed header, or 0 and 0 when there is none. The samples begin at 64 in both cases.
    b[39] = b1000 ? 1 : 0;
    Put16(44, 64);
    Put16(46, b1000 ? 48 : 0);
    if (b1000) {
      Put16(48, 1000);
      Put16(50, 0);
      b[52] = (uint8_t)encoding;
      b[53] = 1;
      // The length is stored as a power of two: 512 bytes give 9, 256 give 8.
      int e = 0;
      while ((1 << e) < length) ++e;
      b[54] = (uint8_t)(exponent >= 0 ? exponent : e);
    }
    // The header keeps the declared count, but writing stops at the end of the record: 512 bytes
    // have room for (512 - 64) / 4 = 112 samples. The values 3i - 7 are never 0, so real samples
    // cannot be mistaken for the zeros of an undecodable record.
    for (int i = 0; i < samples && 64 + 4 * i + 4 <= length; ++i) Put32(64 + 4 * i, i * 3 - 7);
  }
  void Put16(int o, uint16_t v) {
    b[(size_t)o] = (uint8_t)(v >> 8);
    b[(size_t)o + 1] = (uint8_t)v;
  }
  void Put32(int o, int32_t v) {
    Put16(o, (uint16_t)((uint32_t)v >> 16));
    Put16(o + 2, (uint16_t)v);
  }
};

TEST(MiniSeed, SampleRateFromFactorAndMultiplier) {
  struct Case {
    int16_t factor, mult;
    // A positive factor is samples per second and a negative one seconds per sample; a positive
    // multiplier multiplies the rate and a negative one divides it. So -10 and -2 give 1 / (10 *
    // 2) = 0.05 Hz, a step of 20 s.
    double delta;
  } cases[] = {{100, 1, 0.01}, {1, -10, 10.0}, {-10, 1, 10.0}, {-10, -2, 20.0}, {20, 5, 0.01}};
  for (const Case& c : cases) {
    RawRecord r(512, 100, c.factor, c.mult);
    lv_wave::MseedRecord rec;
    std::string error;
    ASSERT_TRUE(lv_wave::MseedParseHeader(r.b.data(), r.b.size(), rec, error)) << error;
    EXPECT_NEAR(1.0 / rec.rate, c.delta, 1e-12) << c.factor << " " << c.mult;
  }
}

TEST(MiniSeed, DataOnlyBlockettesAndTimeCorrections) {
  // Blockette 1000 at 48, 1001 (microseconds) at 56, 100 (rate) at 64, data at 128.
  struct Case {
    int microseconds;
    int32_t correction;  // 0.0001 s
    uint8_t activity;    // bit 1: correction already applied
    bool rate100;
    int64_t expectNsAfter;  // beyond 12:30:15.25
    double rate;
  } cases[] = {{37, 0, 0, false, 37000, 100.0},
               {-20, 0, 0, true, -20000, 25.5},
               {0, 12, 0, false, 1200000, 100.0},
               {0, 12, 0x02, false, 0, 100.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microseconds);
    RawRecord r(512, 20);
    // The longer blockette chain would run into samples at 64, so the data offset moves to 128 and
    // the samples are written again there further down.
    r.Put16(44, 128);
    r.Put16(50, 56);  // B1000 -> B1001
    r.Put16(56, 1001);
    r.Put16(58, c.rate100 ? 64 : 0);
    r.b[60] = 100;
    // The microseconds are a signed byte, so -20 must survive the cast and move the start back by
    // 20000 ns.
    r.b[61] = (uint8_t)(int8_t)c.microseconds;
    r.b[39] = c.rate100 ? 3 : 2;
    if (c.rate100) {
      r.Put16(64, 100);
      r.Put16(66, 0);
      float rate = 25.5f;
      int32_t bits;
      // The bits of the float are copied so that Put32 can store them in big-endian order. The
      // 25.5 Hz must take the place of the 100 Hz given by factor and multiplier.
      std::memcpy(&bits, &rate, 4);
      r.Put32(68, bits);
    }
    // 12 units of 0.0001 s are 1200000 ns. With bit 0x02 set the header's start already includes
    // them, and adding them again would shift the record.
    r.Put32(40, c.correction);
    r.b[36] = c.activity;
    for (int i = 0; i < 20; ++i) r.Put32(128 + 4 * i, 5 * i);
    lv_wave::MseedRecord rec;
    std::string error;
    ASSERT_TRUE(lv_wave::MseedParseHeader(r.b.data(), r.b.size(), rec, error)) << error;
    const int64_t base =
        (lv_wave::DaysFromCivil(2020, 2, 29) * 86400LL + 12 * 3600 + 30 * 60 + 15) * 1000000000LL +
        250000000LL;
    EXPECT_EQ(rec.startNs - base, c.expectNsAfter);
    EXPECT_DOUBLE_EQ(rec.rate, c.rate);
    EXPECT_EQ(rec.dataOffset, 128);
    std::vector<float> out(20);
    ASSERT_EQ(lv_wave::MseedDecode(r.b.data(), rec, out.data(), error), 20) << error;
    EXPECT_EQ(out[19], 95.0f);
  }
}

TEST(MiniSeed, RecordsWithoutBlockette1000AndTheirTimes) {
  // Steim-1 words laid out by hand: frame 0 holds X0 = 10, Xn = 16 and one
  // word of four 8-bit differences (ignored first, then +2, +2, +2).
  RawRecord r1(256, 4, 10, 1, false);
  // Clears the integer samples the constructor wrote, which would otherwise be read as Steim
  // words.
  for (int i = 64; i < 256; ++i) r1.b[(size_t)i] = 0;
  // The first word of a frame holds a 2-bit code for each of its 16 words, the highest bits first,
  // so word 3 has its code at bit 24. Code 1 means four 8-bit differences.
  r1.Put32(64, (int32_t)(1u << (30 - 2 * 3)));  // word 3: code 1
  r1.Put32(68, 10);
  r1.Put32(72, 16);
  // The first difference leads from the previous record's last sample, and X0 already gives the
  // first one here. The 99 would spoil the result if it were added; the right samples are 10, 12,
  // 14 and 16.
  r1.b[76] = 99, r1.b[77] = 2, r1.b[78] = 2, r1.b[79] = 2;
  RawRecord r2 = r1;
  r2.Put16(28, 6500);  // 0.4 s later: the next record of the series
  r2.Put32(68, 16);
  r2.Put32(72, 22);
  Bytes file = r1.b;
  file.insert(file.end(), r2.b.begin(), r2.b.end());
  wavetest::TempDir dir;
  WriteBytes(dir / "old.mseed", file);
  // Fewer than 10 samples make no trace; read the records themselves.
  lv_wave::MseedRecord rec;
  std::string error;
  ASSERT_TRUE(lv_wave::MseedParseHeader(file.data(), file.size(), rec, error));
  EXPECT_FALSE(rec.hasB1000);
  EXPECT_EQ(rec.startNs, (lv_wave::DaysFromCivil(2020, 2, 29) * 86400LL + 12 * 3600 + 30 * 60 +
                          15) * 1000000000LL +
                             250000000LL);
  // Without blockette 1000 the header states neither length nor encoding, so they are set by hand
  // before decoding; 10 is Steim-1.
  rec.recordLength = 256;
  rec.encoding = 10;
  float out[4] = {};
  ASSERT_EQ(lv_wave::MseedDecode(file.data(), rec, out, error), 4) << error;
  EXPECT_EQ(out[0], 10.0f);
  EXPECT_EQ(out[3], 16.0f);
  // A series long enough for a trace: 30 records of 4 samples each.
  Bytes many;
  for (int k = 0; k < 30; ++k) {
    RawRecord r = r1;
    // Start in units of 0.0001 s, 4000 for four samples at 10 Hz. Record 2 is at 10500, which is
    // split into one more second and 500 in the fraction field.
    int tenth = 2500 + k * 4000;
    r.b[26] = (uint8_t)(15 + tenth / 10000);
    r.Put16(28, (uint16_t)(tenth % 10000));
    r.Put32(68, 10 + 6 * k);
    r.Put32(72, 16 + 6 * k);
    many.insert(many.end(), r.b.begin(), r.b.end());
  }
  WriteBytes(dir / "old30.mseed", many);
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  // Here the reader has to find the record length and the encoding by itself, and the 30 records
  // must join without a break.
  ASSERT_EQ(set.ReadFile(dir / "old30.mseed", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 120);
  EXPECT_TRUE(set.breaks.empty());
  EXPECT_EQ(set.GetTrace(0)->samples[4], 16.0f);
  EXPECT_EQ(set.GetTrace(0)->samples[119], 10.0f + 6 * 29 + 6);
  EXPECT_STREQ(set.GetSetHeader().acqTime, "12:30:15.250");
  EXPECT_TRUE(log.Contains("without blockette 1000"));
}

TEST(MiniSeed, MalformedRecordsAreRefusedWithAMessage) {
  struct Case {
    const char* what;
    RawRecord rec;
    const char* message;
  };
  RawRecord outside(512, 50);
  // Offset 50 is the link from blockette 1000 to the next one.
  outside.Put16(50, 600);  // next blockette beyond the record
  RawRecord loop(512, 50);
  // Following this link without a check would never end.
  loop.Put16(50, 48);  // a blockette pointing back at itself
  RawRecord first(512, 50);
  // At 510 just 2 bytes remain, fewer than the 4 that hold a blockette's type and link.
  first.Put16(46, 510);  // first blockette too close to the end
  std::vector<Case> cases = {
      {"next blockette outside", outside, "outside the record"},
      {"blockette loop", loop, "outside the record"},
      {"first blockette at the end", first, "outside the record"},
      {"exponent", RawRecord(512, 50, 100, 1, true, 3, 30), "exponent 30"},
      {"cut short", RawRecord(512, 50, 100, 1, true, 3, 12), "cut short"},
  };
  wavetest::TempDir dir;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = c.rec.b;
    WriteBytes(dir / "bad.mseed", file);
    QZ_WaveDataSeed set;
    std::strcpy(set.GetSetHeader().note, "kept");
    platform::LogRecorder log;
    EXPECT_EQ(set.ReadFile(dir / "bad.mseed", 1), 0);
    EXPECT_TRUE(log.Contains(c.message)) << (log.Entries().empty() ? "" : log.Entries()[0].text);
    EXPECT_EQ(set.GetTraceCount(), 0);
  }
  // Records whose samples cannot be decoded keep their place, as zeros.
  struct Zeros {
    const char* what;
    RawRecord rec;
    const char* message;
  } zeros[] = {
      {"too many samples", RawRecord(512, 200, 100, 1, true, 3), "holds room for"},
      {"unknown encoding", RawRecord(512, 50, 100, 1, true, 33), "encoding 33"},
  };
  for (Zeros& c : zeros) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "zeros.mseed", c.rec.b);
    QZ_WaveDataSeed set;
    platform::LogRecorder log;
    // An undecodable record is not refused as the ones above are: its header still gives time and
    // count, so the read succeeds. 200 samples need 800 bytes where 448 are left.
    ASSERT_EQ(set.ReadFile(dir / "zeros.mseed", 1), 1);
    EXPECT_TRUE(log.Contains(c.message));
    const QZ_WaveTrace* t = set.GetTrace(0);
    EXPECT_EQ(t->GetSampleCount(), c.rec.b[31] | (c.rec.b[30] << 8));
    EXPECT_TRUE(std::all_of(t->samples.begin(), t->samples.end(), [](float v) { return v == 0; }));
  }
  // Not a record at all, and a file that is too short: the set keeps its traces.
  QZ_WaveDataSeed set;
  set.AddTrace(std::make_unique<QZ_WaveTrace>(20));
  // 600 bytes are long enough for a header, so this file fails by its content, while the 40 bytes
  // below fall short of the 48-byte fixed header.
  WriteBytes(dir / "text.mseed", Bytes(600, 'x'));
  Bytes whole = RawRecord(512, 50).b;
  WriteBytes(dir / "short.mseed", Bytes(whole.begin(), whole.begin() + 40));
  platform::LogRecorder log;
  EXPECT_EQ(set.ReadFile(dir / "text.mseed", 1), 0);
  EXPECT_EQ(set.ReadFile(dir / "short.mseed", 1), 0);
  EXPECT_EQ(set.ReadFile(dir / "missing.mseed", 1), 0);
  EXPECT_EQ(set.GetTraceCount(), 1);
  EXPECT_TRUE(log.Contains("does not begin with a miniSEED data record"));
  EXPECT_TRUE(log.Contains("too short"));
}

TEST(MiniSeed, ABadRecordAmongGoodOnesCostsOnlyItself) {
  Bytes file;
  for (int k = 0; k < 3; ++k) {
    RawRecord r(512, 100);
    int tenth = 2500 + k * 10000;  // 100 samples at 100 Hz: 1 s a record
    r.b[26] = (uint8_t)(15 + tenth / 10000);
    r.Put16(28, (uint16_t)(tenth % 10000));
    // 700 lies beyond the 512 bytes of the middle record, whose second then has no data between
    // its two good neighbours.
    if (k == 1) r.Put16(46, 700);  // its blockette lies outside it
    file.insert(file.end(), r.b.begin(), r.b.end());
  }
  wavetest::TempDir dir;
  WriteBytes(dir / "one-bad.mseed", file);
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  ASSERT_EQ(set.ReadFile(dir / "one-bad.mseed", 1), 1);
  EXPECT_EQ(set.refusedRecords, 1);
  ASSERT_EQ(set.GetTraceCount(), 1);
  // 100 samples from each good record and 100 places for the gap. The last record is still found,
  // so the reader carries on at byte 1024 after the refusal at 512.
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 300);  // the bad record's second is a gap
  ASSERT_EQ(set.breaks.size(), 1u);
  EXPECT_EQ(set.breaks[0].samples, 100);
  EXPECT_TRUE(log.Contains("record at byte 512 refused"));
}

}  // namespace
