// SAC files as waveform sets and waveform sets as SAC files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/DateTime.h"
#include "platform/MessageRecorder.h"
#include "platform/Portable.h"
#include "wave_test_util.h"
#include "waveform/WaveDataSac.h"

using namespace wavetest;

namespace {

// Each sample equals its own index times scale, so a value read back tells which position it came
// from. Floats hold whole numbers exactly up to 16777216, far above the 730000 samples of the
// longest ramp used here.
std::vector<float> Ramp(int n, float scale = 1.0f) {
  std::vector<float> v((size_t)n);
  for (int i = 0; i < n; ++i) v[(size_t)i] = (float)i * scale;
  return v;
}

}  // namespace

TEST(SacData, ReadFileFillsSetStationAndTrace) {
  TempDir dir;
  RawSac r = StationFile("XX", "ABC", "BHZ", 2000, 0.01f);
  // F takes a word index into the float block and K a byte offset into the whole header. Word 5
  // therefore lies at byte 20, while 448 is directly the start of kevnm. These edits must come
  // before WriteRaw, which puts the record on disk.
  r.F(5, 2.5f);    // b
  r.F(11, 12.5f);  // t1
  r.F(40, 0.75f);  // user0
  r.F(41, 42.0f);  // user1 -> station P amplitude
  r.F(53, 7.0f);   // gcarc kept as read
  r.K(448, "QUAKE", 16);
  r.K(624, "STS2");
  WriteRaw(dir / "x.sac", r, Ramp(2000));
  QZ_WaveDataSAC set;
  // A second argument of 1 replaces the contents of the set, 0 appends to them. The return value
  // counts the traces read, so 0 means failure.
  ASSERT_EQ(set.ReadFile(dir / "x.sac", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 1);
  const QZ_WaveSetHeader& sh = set.GetSetHeader();
  EXPECT_STREQ(sh.note, "GSE File:x.sac");
  EXPECT_STREQ(sh.acqDate, "2020/02/14");
  EXPECT_STREQ(sh.acqTime, "10:20:30");
  EXPECT_EQ(sh.acqMicroseconds, 500000);
  EXPECT_STREQ(sh.waveUnits, "mm/s");
  EXPECT_STREQ(sh.traceSort, "ASCHNNO");
  const QZ_WaveTrace* t = set.GetTrace(0);
  // The pick is a sample index counted from the first sample: t1 12.5 less b 2.5 gives 10 s, and
  // 10 / 0.01 is 1000. pickPValue keeps the same difference in seconds.
  EXPECT_EQ(t->hdr.pickP, 1000);
  EXPECT_EQ(t->hdr.pickPValue, 10.0);
  EXPECT_EQ(t->hdr.pickS, 0);
  EXPECT_DOUBLE_EQ(t->hdr.ampFactor, 1e-6);
  EXPECT_STREQ(t->hdr.unit, "mm/s");
  EXPECT_STREQ(t->hdr.channel, "BHZ");
  EXPECT_STREQ(t->hdr.lineId, "XXABC:BHZ");
  EXPECT_STREQ(t->hdr.note, "QUAKE");
  EXPECT_DOUBLE_EQ(t->hdr.startTime, 2.5);
  EXPECT_DOUBLE_EQ(t->hdr.sz, -10000.0);  // evel undefined, depth 10 km
  // beginJulian is the header's reference time, 10:20:30 plus 500 ms. The b of 2.5 s is not added
  // to it but kept apart in startTime, so code that wants the time of the first sample has to
  // combine the two.
  EXPECT_NEAR(t->hdr.beginJulian, JulianDayOfDate(2020, 2, 14, 10, 20, 30.5f, 0), 1e-9);
  EXPECT_EQ(t->GetSample(1999), 1999.0);
  // The maximum is in scaled units: 1997 times the factor 1e-6. GetSample above returns the
  // unscaled 1999, so the two cannot be compared directly.
  EXPECT_NEAR(t->hdr.maximum, 1997e-6, 1e-9);
  const CStationObj* st = t->station;
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->key, "XXABC");
  EXPECT_EQ(st->instrument, "STS2");
  EXPECT_EQ(st->pAmplitude, 42.0f);
  EXPECT_EQ(st->value16[1], 24);
  EXPECT_NEAR(st->distance, 111.2, 0.5);  // computed: the header's dist was undefined
  EXPECT_NEAR(st->azimuth, 0.0, 1e-3);
  const QZ_SacHeader* h = t->GetSacHeader();
  ASSERT_NE(h, nullptr);
  // The computed distance of 111.2 km is about one degree, yet the 7 given in the file stays.
  // Values already defined in the header are not replaced by computed ones, and baz stays
  // undefined although the azimuth was worked out.
  EXPECT_EQ(h->gcarc, 7.0f);
  EXPECT_EQ(h->baz, -12345.0f);
  // A second file appended without clearing.
  ASSERT_EQ(set.ReadFile(dir / "x.sac", 0), 1);
  EXPECT_EQ(set.GetTraceCount(), 2);
  // Trace numbers count from 0, so the appended trace is number 1.
  EXPECT_EQ(set.GetTrace(1)->hdr.traceNumber, 1);
}

TEST(SacData, UnitsByDependentVariable) {
  TempDir dir;
  // The component name matters as well as idep: UD is used for idep 5 because a name starting with
  // B or S would turn that code into velocity. The factor is 1e-6 except for dyne*cm, which is
  // left unscaled.
  struct Case {
    int idep;
    const char* cmp;
    const char* unit;
    double factor;
  } cases[] = {{-12345, "BHZ", "mm/s", 1e-6},
               {5, "UD", "dyne*cm", 1.0},
               {50, "UD", "V", 1e-6},
               {6, "UD", "mm", 1e-6},
               {8, "HNZ", "mm/s/s", 1e-6}};
  for (const Case& c : cases) {
    RawSac r = StationFile("XX", "A", c.cmp, 4, 0.01f);
    r.I(16, c.idep);
    WriteRaw(dir / "u.sac", r, Ramp(4));
    QZ_WaveDataSAC set;
    ASSERT_EQ(set.ReadFile(dir / "u.sac", 1), 1);
    EXPECT_STREQ(set.GetTrace(0)->hdr.unit, c.unit) << c.idep;
    EXPECT_DOUBLE_EQ(set.GetTrace(0)->hdr.ampFactor, c.factor) << c.idep;
  }
}

TEST(SacData, BigEndianAndCorruptFiles) {
  TempDir dir;
  RawSac r = StationFile("XX", "A", "BHZ", 5, 0.01f);
  r.SetBigEndian();
  WriteRaw(dir / "be.sac", r, {1, 2, 3, 4, 5});
  QZ_WaveDataSAC set;
  ASSERT_EQ(set.ReadFile(dir / "be.sac", 1), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSample(4), 5.0);
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2020/02/14");
  // Truncated: the set keeps what it had, nothing half-read appears.
  RawSac s = StationFile("XX", "A", "BHZ", 5000, 0.01f);
  WriteRaw(dir / "short.sac", s, Ramp(100));
  // The header promises 5000 samples and the file holds 100. Although the call asks for the set to
  // be cleared, the earlier trace must survive, so a file has to prove readable before anything is
  // thrown away.
  EXPECT_EQ(set.ReadFile(dir / "short.sac", 1), 0);
  EXPECT_EQ(set.GetTraceCount(), 1);
  EXPECT_EQ(set.ExtractWindow(dir / "short.sac", 0, 2458000.0, 10.0f), 0);
  EXPECT_EQ(set.ReadFile(dir / "missing.sac", 1), 0);
}

TEST(SacData, WindowExtraction) {
  TempDir dir;
  const int npts = 730000;  // a little over two hours at 100 per second
  RawSac r = StationFile("XX", "A", "BHZ", npts, 0.01f);
  r.I(5, 0);  // no milliseconds: the reference time is 10:20:30.000
  WriteRaw(dir / "long.sac", r, Ramp(npts));
  const double ref = JulianDayOfDate(2020, 2, 14, 10, 20, 30.0f, 0);
  // At 100 samples per second a start of 7200 s is sample 720000, and 60 s give 6000 samples. A
  // start of -100 s is moved to sample 0 with the full 5 s kept. From 7290 s only 1000 of the
  // 10000 samples asked for exist, so the rest are zeros.
  struct Case {
    double start;  // seconds after the reference time
    float length;
    int first;  // first sample read, -1: none
    int n, tailZeroFrom;
  } cases[] = {
      {7200, 60, 720000, 6000, 6000}, {-100, 5, 0, 500, 500}, {7290, 100, 729000, 10000, 1000}};
  for (const Case& c : cases) {
    QZ_WaveDataSAC set;
    // A double holding a Julian day of this size resolves about 40 microseconds, far less than the
    // 10 ms between samples, so the start still falls on the intended sample.
    ASSERT_EQ(set.ExtractWindow(dir / "long.sac", 1, ref + c.start / 86400.0, c.length), 1);
    const QZ_WaveTrace* t = set.GetTrace(0);
    EXPECT_EQ(t->GetSampleCount(), c.n) << c.start;
    EXPECT_NEAR(t->GetSample(0), c.first, 0.5) << c.start;
    EXPECT_NEAR(t->GetSample(c.tailZeroFrom - 1), c.first + c.tailZeroFrom - 1, 0.5);
    // The first two cases have no padded tail: there tailZeroFrom equals n, and the last sample is
    // real data.
    if (c.tailZeroFrom < c.n) {
      EXPECT_EQ(t->GetSample(c.n - 1), 0.0);
    }
    const QZ_SacHeader* h = t->GetSacHeader();
    EXPECT_EQ(h->npts, c.n);
    EXPECT_EQ(h->b, 0.0f);
    // The expected start is clamped like the window itself: the case of -100 s begins at the
    // reference time, not before it.
    double s = std::max(0.0, c.start);
    // Month and day can be fixed because the latest window starts at 12:22:00 on the same day. The
    // header keeps whole milliseconds, hence the tolerance of 2 ms.
    double jd =
        JulianDayOfDate(h->nzyear, 2, 14, h->nzhour, h->nzmin, h->nzsec + h->nzmsec * 0.001f, 0);
    EXPECT_NEAR((jd - ref) * 86400.0, s, 0.002) << c.start;
    EXPECT_NEAR((t->hdr.beginJulian - ref) * 86400.0, s, 0.002);
  }
  // Around a time only 10 s after the start: the lead shrinks to 10 s.
  QZ_WaveDataSAC set;
  // The arguments are 30 s before the time and 20 s after it. With 10 s available before it, the
  // window runs 10 + 20 = 30 s, which is 3000 samples; the lost lead is not made up at the end.
  ASSERT_EQ(set.ExtractAroundTime(dir / "long.sac", 1, ref + 10.0 / 86400, 30.0f, 20.0f), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 3000);
  EXPECT_EQ(set.GetTrace(0)->GetSample(0), 0.0);
  EXPECT_EQ(set.GetTrace(0)->GetSample(2999), 2999.0);
  // Here the full lead fits: 100 - 30 = 70 s, which is sample 7000. A second argument of -1 adds
  // the trace to the set instead of clearing it.
  ASSERT_EQ(set.ExtractAroundTime(dir / "long.sac", -1, ref + 100.0 / 86400, 30.0f, 20.0f), 1);
  EXPECT_EQ(set.GetTraceCount(), 2);
  EXPECT_NEAR(set.GetTrace(1)->GetSample(0), 7000.0, 1.0);
}

TEST(SacData, FolderOfFilesGroupedByStation) {
  TempDir dir;
  std::vector<std::string> paths;
  const char* comps[4] = {"BHE", "BHN", "BHZ", "BHZ"};
  const char* stas[4] = {"A", "A", "A", "B"};
  int lengths[4] = {300, 250, 300, 100};
  for (int i = 0; i < 4; ++i) {
    RawSac r = StationFile("XX", stas[i], comps[i], lengths[i], 0.01f);
    // The first file alone gets a defined t1; the others carry SAC's undefined value.
    r.F(11, i == 0 ? 1.0f : -12345.0f);
    r.K(496, "P  s");  // kt1 with 's' as fourth character
    r.F(40, 6.1f);
    std::string p = dir / (std::to_string(i) + ".sac");
    WriteRaw(p, r, Ramp(lengths[i]));
    paths.push_back(p);
  }
  paths.push_back("");
  paths.push_back(dir / "0.sac");  // after the end marker: not read
  QZ_WaveData set;
  EXPECT_EQ(set.LoadSacFiles(paths), 4);
  ASSERT_EQ(set.GetStationList().size(), 2u);
  // Traces of one station are cut to the shortest of them, here 250 of 300, 250 and 300 samples.
  // Station B is a group of its own and keeps its 100.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(set.GetTrace(i)->GetSampleCount(), 250) << i;  // aligned
  EXPECT_EQ(set.GetTrace(3)->GetSampleCount(), 100);
  EXPECT_EQ(set.GetTrace(0)->hdr.pickPValue, 5.0);
  // Line labels from this reader hold network and station without the component, unlike the
  // "XXABC:BHZ" that QZ_WaveDataSAC::ReadFile produces.
  EXPECT_STREQ(set.GetTrace(0)->hdr.lineId, "XXA");
  EXPECT_EQ(std::string(set.GetTrace(0)->hdr.note).rfind("SAC: dis=", 0), 0u);
  ASSERT_NE(set.event, nullptr);
  // The event is built from the headers: user0 becomes the magnitude, and the depth stays in
  // kilometres, while a trace's sz holds metres with up positive.
  EXPECT_FLOAT_EQ(set.event->magnitude, 6.1f);
  EXPECT_FLOAT_EQ(set.event->depth, 10.0f);
  EXPECT_EQ(set.event->year, 2020);
  EXPECT_EQ(set.event->month, 2);
  EXPECT_STREQ(set.GetSetHeader().note, "SAC->SEG2");
}

TEST(SacData, ComponentNameFromThePath) {
  TempDir dir;
  // The component field is undefined, so the name has to come from the path. BH2 is found in the
  // file name and its digit 2 is read as the north component, giving BHN.
  RawSac r = StationFile("XX", "A", "-12345", 10, 0.01f);
  std::filesystem::create_directories(dir / "sub");
  std::string p = dir / "sub/XX_A_BH2_sac";
  WriteRaw(p, r, Ramp(10));
  QZ_WaveData set;
  ASSERT_EQ(set.LoadSacFiles({p, ""}), 1);
  EXPECT_STREQ(set.GetTrace(0)->hdr.channel, "BHN");
}

TEST(SacData, AtMost1200FilesOfAList) {
  TempDir dir;
  RawSac r = StationFile("XX", "A", "BHZ", 2, 0.01f);
  WriteRaw(dir / "one.sac", r, {1, 2});
  // One path repeated 1500 times will do, because duplicates are not merged: each entry counts
  // towards the limit.
  std::vector<std::string> paths(1500, dir / "one.sac");
  QZ_WaveData set;
  EXPECT_EQ(set.LoadSacFiles(paths), 1200);
}

TEST(SacData, ExportedFilesReadBackFieldByField) {
  TempDir dir;
  QZ_WaveData set;
  std::strcpy(set.GetSetHeader().acqDate, "2020/02/14");
  std::strcpy(set.GetSetHeader().acqTime, "10:20:30");
  // The quarter second must survive into the file: 30.25 s plus 2 s gives the 32250 in the file
  // name and nzsec 32 with nzmsec 250.
  set.GetSetHeader().acqMicroseconds = 250000;
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", "ABC"));
  st->longitude = 139.5f;
  st->latitude = 35.25f;
  st->elevation = 120.0f;
  st->instrument = "STS2";
  const char* comps[3] = {"BHE", "BHN", "BHZ"};
  for (const char* c : comps) {
    auto t = std::make_unique<QZ_WaveTrace>(500);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", c);
    t->station = st;
    t->hdr.delta = 0.02;
    t->hdr.ampFactor = 1e-6;
    t->hdr.pickP = 150;
    t->hdr.sx = 139.0;
    t->hdr.sy = 35.0;
    t->hdr.sz = -8000.0;  // 8 km deep (metres, up positive)
    t->hdr.magnitude = 4.2;
    for (int i = 0; i < 500; ++i) t->samples[(size_t)i] = (float)i;
    set.AddTrace(std::move(t));
  }
  // Starting from -1 shows that the export itself sets the counter to 0.
  int failures = -1;
  // The arguments 100 and 0 select samples 100 to the end, which leaves 400 of 500. The -1 writes
  // all three components.
  EXPECT_EQ(ExportSacFiles(dir.path(), &set, 100, 0, -1, &failures), 1);  // 3 files / 3
  EXPECT_EQ(failures, 0);
  // The first written sample is 100 x 0.02 s = 2 s after the acquisition time.
  std::string name = dir / "2020_02_14_10_20_32250_XX.ABC_BHN.sac";
  ASSERT_TRUE(platform::FileExists(name));
  QZ_SacHeader h;
  float* d = SacReadFile(name.c_str(), &h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(h.npts, 400);
  EXPECT_FLOAT_EQ(h.delta, 0.02f);
  EXPECT_EQ(h.b, 0.0f);
  // The end time belongs to the last sample, so it spans 399 intervals of 0.02 s, or 7.98 s, not
  // 400.
  EXPECT_NEAR(h.e, 399 * 0.02, 1e-4);
  EXPECT_NEAR(h.t1, 3.0, 1e-5);
  EXPECT_EQ(h.nzyear, 2020);
  // Day of the year, counted from 1: 31 days of January plus 14.
  EXPECT_EQ(h.nzjday, 45);
  EXPECT_EQ(h.nzhour, 10);
  EXPECT_EQ(h.nzmin, 20);
  EXPECT_EQ(h.nzsec, 32);
  EXPECT_EQ(h.nzmsec, 250);
  EXPECT_EQ(h.idep, 7);
  EXPECT_EQ(h.cmpaz, 0.0f);
  EXPECT_EQ(h.cmpinc, 0.0f);
  EXPECT_FLOAT_EQ(h.stla, 35.25f);
  EXPECT_FLOAT_EQ(h.stel, 120.0f);
  EXPECT_FLOAT_EQ(h.user0, 4.2f);
  EXPECT_FLOAT_EQ(h.evdp, 8.0f);  // kilometres, as the reader takes it
  EXPECT_EQ(std::string(h.knetwk, 8), "XX      ");
  EXPECT_EQ(std::string(h.kstnm, 3), "ABC");
  EXPECT_EQ(std::string(h.kinst, 4), "STS2");
  EXPECT_NEAR(d[0], 100.0f, 1e-3);  // scaled by amplitude factor x 1e6
  std::free(d);
  // Read back through the waveform reader.
  QZ_WaveDataSAC back;
  ASSERT_EQ(back.ReadFile(name, 1), 1);
  EXPECT_EQ(back.GetTrace(0)->hdr.pickP, 150);
  EXPECT_NEAR(back.GetTrace(0)->hdr.sz, -8000.0, 1e-3);  // the depth comes back
  EXPECT_STREQ(back.GetTrace(0)->hdr.channel, "BHN");
  EXPECT_NEAR(back.GetTrace(0)->GetSample(1), 101.0, 1e-3);
  // A folder holding the date stamp gets short names.
  std::filesystem::create_directories(dir / "20200214");
  // Component 2 alone is written, and one file divided by 3 gives 0. A result of 0 is therefore no
  // sign of failure, which is why the file itself is looked for.
  EXPECT_EQ(ExportSacFiles(dir / "20200214/", &set, 0, 0, 2, nullptr), 0);
  EXPECT_TRUE(platform::FileExists(dir / "20200214/XX.ABC.BHZ.sac"));
  QZ_SacHeader z;
  ASSERT_EQ(SacReadHeader((dir / "20200214/XX.ABC.BHZ.sac").c_str(), &z), 1);
  EXPECT_EQ(z.cmpinc, -90.0f);
}

TEST(SacData, ExportCountsOnlyFilesWritten) {
  TempDir dir;
  QZ_WaveData set;
  std::strcpy(set.GetSetHeader().acqDate, "2020/01/01");
  std::strcpy(set.GetSetHeader().acqTime, "00:00:00");
  for (int i = 0; i < 3; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(20);
    std::strcpy(t->hdr.channel, "EHZ");
    set.AddTrace(std::move(t));
  }
  int failures = 0;
  testing::internal::CaptureStderr();
  // The folder does not exist, so all three writes fail. They are reported in one summary on
  // stderr, which has to be captured before the call.
  EXPECT_EQ(ExportSacFiles(dir / "missing/", &set, 0, 0, -1, &failures), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(failures, 3);
  EXPECT_NE(err.find("3 of 3 SAC files could not be written"), std::string::npos);
  // Traces without a station are named by number and keep the new SAC header.
  EXPECT_EQ(ExportSacFiles(dir.path(), &set, 0, 0, -1, &failures), 1);
  EXPECT_TRUE(platform::FileExists(dir / "2020_01_01_00_00_00000_02_EHZ.sac"));
  EXPECT_NE(set.GetTrace(0)->GetSacHeader(), nullptr);
  EXPECT_EQ(set.ExportByExtension(dir / "x.sac", 0, 0, 0), 1);
  EXPECT_EQ(set.modified, 0);
}

TEST(SacData, AFullSetTakesNoFurtherTrace) {
  TempDir dir;
  RawSac r = StationFile("XX", "A", "BHZ", 2, 0.01f);
  WriteRaw(dir / "one.sac", r, {1, 2});
  QZ_WaveDataSAC set;
  QZ_WaveTrace src(1);
  // The set is filled to its limit with copies of a one-sample trace, which keeps the memory
  // needed small.
  for (int i = 0; i < WAVE_MAX_TRACES; ++i) set.InsertTraceCopy(&src, -1, true);
  // The recorder must exist before the read, since it has to catch the message raised there.
  platform::MessageRecorder rec;
  EXPECT_EQ(set.ReadFile(dir / "one.sac", 0), 0);
  EXPECT_TRUE(rec.Saw("To many channels, only 8192 will be loaded!"));
  EXPECT_EQ(set.GetTraceCount(), 8192);
  // Room is judged after clearing, so a full set still accepts a file that replaces its contents.
  EXPECT_EQ(set.ReadFile(dir / "one.sac", 1), 1);  // a cleared set has room
  EXPECT_EQ(set.GetTraceCount(), 1);
}

// SAC's undefined network "-12345" is no network: stations, keys and line
// labels read it as empty, and every SAC writer puts "-12345" back.
TEST(SacData, UndefinedNetworkReadsEmptyAndIsWrittenBack) {
  TempDir dir;
  RawSac r = StationFile("-12345", "ABC", "BHZ", 100, 0.01f);
  WriteRaw(dir / "x.sac", r, Ramp(100));
  RawSac named = StationFile("XX", "ABC", "BHN", 100, 0.01f);
  WriteRaw(dir / "y.sac", named, Ramp(100));

  QZ_WaveDataSAC one;
  ASSERT_EQ(one.ReadFile(dir / "x.sac", 1), 1);
  const QZ_WaveTrace* t = one.GetTrace(0);
  ASSERT_NE(t->station, nullptr);
  EXPECT_EQ(t->station->network, "");
  EXPECT_EQ(t->station->key, "ABC");
  EXPECT_STREQ(t->hdr.lineId, "ABC:BHZ");

  // The folder reader (station keys and line labels) and the ".sacs" reader.
  QZ_WaveData list;
  ASSERT_EQ(list.LoadSacFiles({dir / "x.sac", dir / "y.sac", ""}), 2);
  // Both files have station code ABC, but keys join network and station, so an empty network and
  // XX give two separate stations.
  ASSERT_EQ(list.GetStationList().size(), 2u);
  EXPECT_EQ(list.GetStationList()[0]->key, "ABC");
  EXPECT_EQ(list.GetStationList()[1]->key, "XXABC");
  EXPECT_STREQ(list.GetTrace(0)->hdr.lineId, "ABC");
  const std::string sacs = dir / "set.sacs";
  ASSERT_EQ(QZ_WaveData::ExportSacs(sacs, &list, 0, 0, -1, 1, 0), 0);
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadFile(sacs, 1), 1);
  ASSERT_EQ(set.GetStationList().size(), 2u);
  EXPECT_EQ(set.GetStationList()[0]->network, "");
  EXPECT_EQ(set.GetStationList()[0]->key, "ABC");
  // The header kept with the trace still holds the raw "-12345"; the station object alone shows it
  // as empty.
  EXPECT_EQ(SacGetText(set.GetTrace(0)->GetSacHeader()->knetwk, 8), "-12345");
  EXPECT_EQ(set.GetStationList()[1]->network, "XX");

  // Written back as SAC files: the undefined network is "-12345" again.
  ASSERT_EQ(ExportSacFiles(dir.path() + "/", &one, 0, 0, -1, nullptr), 0);
  int found = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.find("ABC_BHZ") == std::string::npos) continue;
    QZ_SacHeader h;
    ASSERT_EQ(SacReadHeader(e.path().c_str(), &h), 1);
    EXPECT_EQ(std::string(h.knetwk, 8), "-12345  ") << name;
    ++found;
  }
  EXPECT_EQ(found, 1);
}

// Every text of a SAC header keeps its 8 bytes (16 for kevnm): a SAC file
// and a SAC set written from it read the full codes into the station, the
// trace and the header kept with it.
TEST(SacData, EightByteTextsKeepEveryByte) {
  TempDir dir;
  // The second case fills each field to its last byte. Such a text has no terminator inside the
  // header and runs straight into the next field, so a reader must stop at the field width. The
  // other cases mix in short, blank-padded texts.
  struct Texts {
    const char *net, *sta, *cmp, *event, *inst;
  } cases[] = {
      {"XX", "ABC", "BHZ", "QUAKE", "STS2"},
      {"NETWORK8", "STATION8", "HHZ_SYNT", "SIXTEEN_CHARS_EV", "INSTRUM8"},
      {"N1", "S1234567", "EHZ00ABC", "A", "I"},
  };
  for (const Texts& c : cases) {
    SCOPED_TRACE(c.cmp);
    RawSac r = StationFile(c.net, c.sta, c.cmp, 100, 0.01f);
    r.K(608, c.net);
    r.K(448, c.event, 16);
    r.K(624, c.inst);
    WriteRaw(dir / "t.sac", r, Ramp(100));
    QZ_WaveDataSAC one;
    ASSERT_EQ(one.ReadFile(dir / "t.sac", 1), 1);
    const QZ_WaveTrace* t = one.GetTrace(0);
    EXPECT_STREQ(t->hdr.channel, c.cmp);
    EXPECT_EQ(t->station->component, c.cmp);
    EXPECT_EQ(t->station->station, c.sta);
    EXPECT_EQ(SacGetText(t->GetSacHeader()->kcmpnm, 8), c.cmp);
    EXPECT_EQ(SacGetText(t->GetSacHeader()->kinst, 8), c.inst) << "a neighbour left as it was";
    // The same header in a SAC set, read back.
    QZ_WaveDataSAC_Ex sacs;
    sacs.AllocSacSet(1);
    // 632 bytes are the whole header: 70 floats, 40 integers and 192 bytes of text. The copy
    // bypasses the text helpers, so the set starts from exactly the bytes of the file.
    std::memcpy(&sacs.sacHeaders[0], r.bytes, 632);
    // The set holds this buffer from here on; the test does not free it.
    sacs.sacData[0] = static_cast<float*>(std::malloc(100 * sizeof(float)));
    for (int i = 0; i < 100; ++i) sacs.sacData[0][i] = float(i);
    // WriteSacsFile returns 0 on success, whereas ReadFile returns the number of traces, with 0
    // for failure.
    ASSERT_EQ(sacs.WriteSacsFile(dir / "t.sacs"), 0);
    QZ_WaveDataSAC_Ex set;
    ASSERT_EQ(set.ReadFile(dir / "t.sacs", 1), 1);
    const QZ_WaveTrace* s = set.GetTrace(0);
    EXPECT_STREQ(s->hdr.channel, c.cmp);
    EXPECT_EQ(s->station->component, c.cmp);
    EXPECT_EQ(s->station->station, c.sta);
    EXPECT_STREQ(s->hdr.note, c.event);
    const QZ_SacHeader& h = *s->GetSacHeader();
    EXPECT_EQ(SacGetText(h.kcmpnm, 8), c.cmp);
    EXPECT_EQ(SacGetText(h.knetwk, 8), c.net);
    EXPECT_EQ(SacGetText(h.kstnm, 8), c.sta);
    EXPECT_EQ(SacGetText(h.kevnm, 16), c.event);
    EXPECT_EQ(SacGetText(h.kinst, 8), c.inst);
  }
}
