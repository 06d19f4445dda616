// SEG-2 files laid out byte by byte and written back, the text exports,
// GSE2.1 with CM6 and its checksum, and saving by the extension of the path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "waveform/CText.h"
#include "waveform/Gse2.h"
#include "waveform/WaveDataSeg2.h"
#include "wave_test_util.h"

namespace {

// Binary mode keeps the bytes as they are on disk, so offsets and line ends can be compared
// exactly. A path that cannot be opened yields an empty string, which shows up later as a failed
// comparison and not as an error here.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Opening without append mode empties an existing file first. The damaged-file test relies on
// this, since it writes several images of different lengths to one path. The stream closes on
// return, so the bytes are on disk before a reader opens them.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A newline at the end of the text adds no empty last element: "a\nb\n" gives two lines. The exact
// line counts in the export tests depend on that.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

// A SEG-2 image built from the published block layout.
struct Seg2Builder {
  std::string b;
  std::vector<size_t> pointers;
  // Low byte first, whatever the byte order of the host: 0x3A55 becomes the bytes 55 3A.
  void P16(uint16_t v) {
    b += (char)(v & 0xff);
    b += (char)(v >> 8);
  }
  void P32(uint32_t v) {
    P16((uint16_t)v);
    P16((uint16_t)(v >> 16));
  }
  void Str(const std::string& s) {
    // The stored length counts its own two bytes and the closing zero as well as the text, hence +
    // 3: "NOTE a" has 6 characters and is stored with length 9.
    P16((uint16_t)(s.size() + 3));
    b += s;
    b += '\0';
  }
  // Writes the 32-byte file header (four 16-bit words and 24 zero bytes), room for one 4-byte
  // pointer per trace, then the file's strings, ended by a zero length. The pointers stay zero
  // until Trace fills them in, so Trace has to be called once for each declared trace.
  explicit Seg2Builder(int traces, const std::vector<std::string>& strings) {
    P16(0x3A55);
    P16(1);
    P16((uint16_t)(4 * traces));
    P16((uint16_t)traces);
    b.append(24, '\0');
    b.append((size_t)4 * traces, '\0');
    for (auto& s : strings) Str(s);
    P16(0);
  }
  // A trace descriptor, its strings, then the data bytes.
  void Trace(int code, uint32_t n, const std::vector<std::string>& strings,
             const std::string& data) {
    size_t p = b.size();
    size_t i = pointers.size();
    pointers.push_back(p);
    // The pointer table starts right after the 32-byte header, so the pointer of trace i lies at
    // 32 + 4 * i. The calls to Trace set the order, and p is the offset of the descriptor from the
    // start of the file.
    b[32 + 4 * i] = (char)(p & 0xff);
    b[33 + 4 * i] = (char)((p >> 8) & 0xff);
    b[34 + 4 * i] = (char)((p >> 16) & 0xff);
    b[35 + 4 * i] = (char)((p >> 24) & 0xff);
    P16(0x4422);
    P16(0);
    P32((uint32_t)data.size());
    P32(n);
    b += (char)code;
    b.append(19, '\0');
    for (auto& s : strings) Str(s);
    P16(0);
    // The descriptor's size covers its 32 fixed bytes, the strings and the zero length that ends
    // them. It is known only now, so the placeholder at p + 2 is patched before the data goes on;
    // the data is not part of it.
    size_t x = b.size() - p;
    b[p + 2] = (char)(x & 0xff);
    b[p + 3] = (char)(x >> 8);
    b += data;
  }
};

// Masking makes negative values come out as their two's complement bytes, so ~3 is stored as FC
// FF, the 16-bit word 0xFFFC.
std::string Le16(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s += (char)(x & 0xff), s += (char)((x >> 8) & 0xff);
  return s;
}

TEST(Seg2, ReaderFollowsTheBlockLayout) {
  Seg2Builder f(4, {"ACQUISITION_DATE 2021/03/04", "notes lower-case keyword",
                    "TIME_SEC_USEC 12 345", "UNKNOWN_WORD x"});
  // Trace 1: 20-bit floats: mantissa -3 exponent 2, 5 exponent 3, 7 exponent 0, -1 exponent 15
  // (negative mantissas in one's complement: ~3, ~1).
  f.Trace(3, 4, {"SAMPLE_INTERVAL 1.000000e-003", "AMPPICKUP 0.5"},
          Le16({2 | (3 << 4) | (0 << 8) | (15 << 12), ~3, 5, 7, ~1}));
  // Trace 2: doubles, no interval string (the default stays), channel number given.
  std::string d;
  // The doubles are copied in the byte order of the host while the builder writes low byte first,
  // so this trace presumes a little-endian machine.
  for (double v : {1.5, -2.25}) {
    char raw[8];
    std::memcpy(raw, &v, 8);
    d.append(raw, 8);
  }
  f.Trace(5, 2, {"CHANNEL_NUMBER 40", "AMPPICKUP -0.5"}, d);
  // Trace 3: 16-bit integers, zero interval becomes 1 s.
  f.Trace(1, 3, {"SAMPLE_INTERVAL 0", "AMPPICKUP 0", "LINE_ID ABC:HHZ", "PICKUP 70000 9"},
          Le16({-7, 300, 32767}));
  // Trace 4: 32-bit integers.
  f.Trace(2, 2, {"RECEIVER_LOCATION 1.5 2.5 -3", "DELAY 0.25"},
          std::string("\x01\x00\x00\x80\xff\xff\xff\xff", 8));
  wavetest::TempDir dir;
  WriteAll(dir / "f.sg2", f.b);

  QZ_WaveDataSeg2 set;
  ASSERT_EQ(set.ReadFile(dir / "f.sg2", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 4);
  const QZ_WaveSetHeader& h = set.GetSetHeader();
  EXPECT_STREQ(h.acqDate, "2021/03/04");
  // The file spells the keyword "notes", so this also checks that the case of a keyword does not
  // matter.
  EXPECT_STREQ(h.note, "lower-case keyword");
  // No string in the file gives these three values, so they show what the header holds when the
  // file is silent.
  EXPECT_STREQ(h.timeUnits, "Time(sec)");
  EXPECT_STREQ(h.units, "NONE");
  EXPECT_STREQ(h.waveUnits, " ");
  EXPECT_EQ(h.acqSeconds, 12);
  EXPECT_EQ(h.acqMicroseconds, 345);
  const QZ_WaveTrace* t1 = set.GetTrace(0);
  EXPECT_EQ(t1->hdr.traceNumber, 1);
  EXPECT_DOUBLE_EQ(t1->GetDelta(), 0.001);
  EXPECT_EQ(t1->hdr.ampPickSign, 1);
  EXPECT_EQ(t1->hdr.dataFormat, 3);
  std::vector<float> s1(t1->samples.begin(), t1->samples.begin() + 4);
  // The exponent word holds 2, 3, 0 and 15 from the lowest nibble up, so the samples are -3 x 4 =
  // -12, 5 x 8 = 40, 7 x 1 = 7 and -1 x 32768 = -32768.
  EXPECT_EQ(s1, (std::vector<float>{-12, 40, 7, -32768}));
  const QZ_WaveTrace* t2 = set.GetTrace(1);
  EXPECT_EQ(t2->hdr.traceNumber, 40);
  EXPECT_DOUBLE_EQ(t2->GetDelta(), QZ_WaveTraceHeader{}.delta);
  EXPECT_EQ(t2->hdr.ampPickSign, -1);
  EXPECT_EQ(t2->samples[1], -2.25f);
  const QZ_WaveTrace* t3 = set.GetTrace(2);
  EXPECT_DOUBLE_EQ(t3->GetDelta(), 1.0);
  EXPECT_EQ(t3->hdr.ampPickSign, 0);
  EXPECT_STREQ(t3->hdr.lineId, "ABC:HHZ");
  EXPECT_EQ(t3->hdr.pickP, 70000);  // picks are not cut to 16 bits
  EXPECT_EQ(t3->samples[0], -7.0f);
  EXPECT_EQ(t3->samples[2], 32767.0f);
  const QZ_WaveTrace* t4 = set.GetTrace(3);
  // The bytes 01 00 00 80 are the integer -2147483647, which a float cannot hold exactly. The
  // expected value goes through the same conversion, so both sides round alike.
  EXPECT_EQ(t4->samples[0], (float)(int32_t)0x80000001u);
  EXPECT_EQ(t4->samples[1], -1.0f);
  EXPECT_DOUBLE_EQ(t4->hdr.ry, 2.5);
  EXPECT_DOUBLE_EQ(t4->GetStartTime(), 0.25);

  // Traces 3 and 4 alone, appended to a set that keeps its header.
  std::strcpy(set.GetSetHeader().note, "kept");
  // The trace range counts from 1 and includes both ends, so two traces join the four already
  // there. Index 4 of the set is then trace 3 of the file, whose second sample is 300.
  ASSERT_EQ(set.ReadFile(dir / "f.sg2", 0, 3, 4), 1);
  ASSERT_EQ(set.GetTraceCount(), 6);
  EXPECT_STREQ(set.GetSetHeader().note, "kept");
  EXPECT_EQ(set.GetTrace(4)->samples[1], 300.0f);
}

// 20-bit samples as recorded files store them: a negative mantissa is the
// one's complement of its magnitude (0xFFFF is minus zero), the exponent
// nibbles run from the lowest bits, and every sample is mantissa x 2^exponent.
TEST(Seg2, TwentyBitMantissasAreOnesComplement) {
  struct Case {
    uint16_t word;
    int exponent;
    float value;
  } cases[] = {
      {0x0005, 3, 40},     {0xFFFC, 2, -12},    {0xFFFE, 0, -1},      {0xFFFF, 4, 0},
      {0x8000, 0, -32767}, {0x7FFF, 1, 65534},  {0xFFFE, 15, -32768}, {0xFF00, 0, -255},
      {0x0000, 15, 0},     {0x0001, 15, 32768}, {0xEC77, 1, -10000},  {0x1388, 1, 10000},
  };
  const int n = (int)std::size(cases);
  std::string data;
  // Samples are packed in groups of four: one word with the four exponents, then four mantissa
  // words. The first group has exponents 3, 2, 0 and 4, which gives the word 0x4023. A last group
  // that is not full would be filled up with zeros.
  for (int g = 0; g < n; g += 4) {
    int e = 0;
    for (int s = 0; s < 4 && g + s < n; ++s) e |= cases[g + s].exponent << (4 * s);
    std::vector<int> words = {e};
    for (int s = 0; s < 4; ++s) words.push_back(g + s < n ? cases[g + s].word : 0);
    for (int w : words) data += Le16({w});
  }
  Seg2Builder f(1, {});
  f.Trace(3, (uint32_t)n, {}, data);
  wavetest::TempDir dir;
  WriteAll(dir / "twenty.sg2", f.b);
  QZ_WaveDataSeg2 set;
  ASSERT_EQ(set.ReadFile(dir / "twenty.sg2", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 1);
  const QZ_WaveTrace* t = set.GetTrace(0);
  ASSERT_EQ(t->GetSampleCount(), n);
  // The comparison can be exact because a float holds each of these products without rounding. For
  // 0xEC77 the complement is 0x1388 = 5000, so with exponent 1 the sample is -10000. Minus zero
  // compares equal to 0, so the 0xFFFF case passes with either sign.
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(t->samples[(size_t)i], cases[i].value) << "word " << std::hex << cases[i].word;
}

// A keyword is the whole first word of its string: longer words that begin
// with one are not it; NOTES has always been read as NOTE; a tab also ends it.
TEST(Seg2, KeywordsAreWholeWords) {
  Seg2Builder f(1, {"ACQUISITION_TIME 10:20:30", "ACQUISITION_TIME_MICROSECONDS_UTC 0",
                    "ACQUISITION_DATE 2020/01/02", "ACQUISITION_DATES 1999/09/09", "NOTES the note",
                    "NOTEBOOK not a note", "UNITS\tMETERS", "ROTATIONS 5 6", "INSTRUMENT"});
  f.Trace(4, 1,
          {"DELAY 0.5", "DELAY_SAMPLES 99", "SAMPLE_INTERVAL 0.002", "SAMPLE_INTERVAL_UNITS 7",
           "STACKED 9", "STACK 3", "UNITS mm"},
          std::string(4, '\0'));
  wavetest::TempDir dir;
  WriteAll(dir / "k.sg2", f.b);
  QZ_WaveDataSeg2 set;
  ASSERT_EQ(set.ReadFile(dir / "k.sg2", 1), 1);
  const QZ_WaveSetHeader& h = set.GetSetHeader();
  EXPECT_STREQ(h.acqTime, "10:20:30");
  // ACQUISITION_DATES comes later in the file than ACQUISITION_DATE, so a match on the beginning
  // of the word would replace this date with 1999/09/09.
  EXPECT_STREQ(h.acqDate, "2020/01/02");
  EXPECT_STREQ(h.note, "the note");
  EXPECT_STREQ(h.units, "METERS");
  EXPECT_EQ(h.rotation[0], 0);
  // The INSTRUMENT string has a keyword but no value, and the field stays empty.
  EXPECT_STREQ(h.instrument, "");
  ASSERT_EQ(set.GetTraceCount(), 1);
  const QZ_WaveTraceHeader& th = set.GetTrace(0)->hdr;
  EXPECT_DOUBLE_EQ(th.startTime, 0.5);
  EXPECT_DOUBLE_EQ(th.delta, 0.002);
  EXPECT_EQ(th.stackCount, 3);
  // UNITS is taken from the file's strings, as METERS shows above, but among the strings of a
  // trace it leaves the trace's own unit empty.
  EXPECT_STREQ(th.unit, "");
}

// Float traces of no samples, declared so or cut to none by the end of the
// file, are read as empty traces (no copy into a trace that has no array).
TEST(Seg2, FloatTracesOfNoSamples) {
  Seg2Builder f(2, {});
  f.Trace(4, 0, {"SAMPLE_INTERVAL 0.5"}, "");
  f.Trace(4, 5, {}, std::string(3, '\0'));  // 5 declared, not one whole float there
  wavetest::TempDir dir;
  WriteAll(dir / "empty.sg2", f.b);
  QZ_WaveDataSeg2 set;
  // The recorder has to exist before the read, or the message checked at the end would not be
  // captured.
  platform::LogRecorder log;
  ASSERT_EQ(set.ReadFile(dir / "empty.sg2", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 2);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 0);
  EXPECT_DOUBLE_EQ(set.GetTrace(0)->GetDelta(), 0.5);
  EXPECT_EQ(set.GetTrace(1)->GetSampleCount(), 0);
  EXPECT_TRUE(log.Contains("trace 2 holds 0 of its 5 samples"));
}

TEST(Seg2, DamagedFilesKeepWhatCameBeforeAndSaySo) {
  // The second trace has 4000 data bytes at the very end of the image. Cutting 3000 bytes
  // therefore leaves 1000 bytes, or 250 whole floats, and touches neither descriptor nor pointer.
  Seg2Builder good(2, {"NOTE a"});
  good.Trace(4, 3, {"SAMPLE_INTERVAL 0.5"}, std::string(12, '\0'));
  good.Trace(4, 1000, {}, std::string(4000, '\0'));
  wavetest::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    int result, traces;
    const char* message;
  } cases[] = {
      {"cut inside the second trace's data", good.b.substr(0, good.b.size() - 3000), 1, 2,
       "cut short: trace 2 holds 250 of its 1000 samples"},
      {"pointer past the end",
       [&] {
         std::string b = good.b;
         // Bytes 36 to 39 are the second pointer. It becomes 0x00FFFFFF, far past the end, while
         // the first pointer still leads to a good trace, so one trace is expected.
         b[36] = (char)0xff, b[37] = (char)0xff, b[38] = (char)0xff;
         return b;
       }(),
       1, 1, "has no trace descriptor"},
      {"pointers beyond the file",
       [&] {
         // 40 bytes hold just the header and the two pointers. The header is then changed to 200
         // traces and 0x0320 = 800 pointer bytes, which agree with each other but do not fit in
         // the file.
         std::string b = good.b.substr(0, 40);
         b[6] = (char)200;
         b[4] = (char)0x20, b[5] = (char)0x03;
         return b;
       }(),
       1, 0, "trace pointers do not fit"},
      {"not SEG-2", std::string(100, 'x'), 0, 0, "is not a SEG-2 file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(dir / "bad.sg2", c.bytes);
    QZ_WaveDataSeg2 set;
    platform::LogRecorder log;
    // A result of 1 does not mean that the file was whole: damaged SEG-2 files return 1 with the
    // traces that could be read, and 0 is kept here for a file that is not SEG-2. The log message
    // tells the cases apart.
    EXPECT_EQ(set.ReadFile(dir / "bad.sg2", 1), c.result);
    EXPECT_EQ(set.GetTraceCount(), c.traces);
    EXPECT_TRUE(log.Contains(c.message));
  }
}

// Fills a set with known values that the write and export tests below check one by one, down to
// line numbers and printed digits, so a change here changes their expected values too. Samples run
// from -999.75 to 1000.25; the fraction of 0.25 fits a float exactly and makes visible which
// formats drop fractions.
void Seg2GseMakeSet(QZ_WaveData& set, int traces, int n) {
  std::strcpy(set.GetSetHeader().acqDate, "2020/05/06");
  std::strcpy(set.GetSetHeader().acqTime, "10:20:30");
  std::strcpy(set.GetSetHeader().comments, "round trip");
  set.GetSetHeader().rotation[1] = -4;
  for (int i = 0; i < traces; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    t->hdr.delta = 0.01;
    t->hdr.ampFactor = 2.5e-7;
    t->hdr.rx = 139.123456;
    t->hdr.pickP = 150;
    t->hdr.pickS = 50;
    t->hdr.beginJulian = 2459000.25;
    // Gives ST0:HHE, ST1:HHN and ST2:HHZ. The GSE test takes station and channel from this text
    // for a trace that has no station.
    std::snprintf(t->hdr.lineId, sizeof t->hdr.lineId, "ST%d:HH%c", i, "ENZ"[i % 3]);
    std::strcpy(t->hdr.unit, "mm/s");
    for (int k = 0; k < n; ++k)
      t->samples[(size_t)k] = (float)((k * 37 + i * 11) % 2001 - 1000) + 0.25f;
    set.AddTrace(std::move(t));
  }
}

TEST(Seg2, WrittenFilesReadBackInEveryWrittenFormat) {
  wavetest::TempDir dir;
  struct Case {
    // Format 4 stores floats, so the samples come back exactly. Formats 2 and 1 store integers and
    // lose the fraction, so they may differ by up to 1.
    int code;
    float tolerance;
  } cases[] = {{4, 0.0f}, {2, 1.0f}, {1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    QZ_WaveData set;
    Seg2GseMakeSet(set, 3, 1000);
    // Writes 500 samples from index 100 on. What is tied to the start moves along: the start time
    // becomes 100 x 0.01 = 1.0 s and the P pick 150 - 100 = 50.
    ASSERT_EQ(set.WriteSeg2File(dir / "w.SG2", 100, 500, c.code), 1);
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.ReadFile(dir / "w.SG2", 1), 1);
    ASSERT_EQ(back.GetTraceCount(), 3);
    EXPECT_STREQ(back.GetSetHeader().comments, "round trip");
    EXPECT_EQ(back.GetSetHeader().rotation[1], -4);
    for (int i = 0; i < 3; ++i) {
      const QZ_WaveTrace* t = back.GetTrace(i);
      ASSERT_EQ(t->GetSampleCount(), 500);
      // Numbers from 0 show that the file carries the trace number, since a trace without one is
      // numbered from 1 by the reader.
      EXPECT_EQ(t->hdr.traceNumber, i);
      EXPECT_EQ(t->hdr.dataFormat, c.code);
      EXPECT_NEAR(t->GetStartTime(), 1.0, 1e-9);
      EXPECT_DOUBLE_EQ(t->GetDelta(), 0.01);
      EXPECT_NEAR(t->hdr.ampFactor, 2.5e-7, 1e-12);
      EXPECT_EQ(t->hdr.pickP, 50);
      EXPECT_EQ(t->hdr.pickS, 0);  // before the first written sample
      EXPECT_STREQ(t->hdr.unit, "mm/s");
      EXPECT_NEAR(t->hdr.beginJulian, 2459000.25, 1e-6);
      for (int k = 0; k < 500; ++k)
        ASSERT_NEAR(t->samples[(size_t)k], set.GetTrace(i)->samples[(size_t)(k + 100)],
                    c.tolerance);
    }
  }
  // Exponents carry three digits; a path not ending in SG2 gets the basic set.
  QZ_WaveData set;
  Seg2GseMakeSet(set, 1, 10);
  ASSERT_EQ(set.WriteSeg2File(dir / "w.seg", 0, 0, 4), 1);
  std::string bytes = ReadAll(dir / "w.seg");
  EXPECT_NE(bytes.find("SAMPLE_INTERVAL 1.000000e-002"), std::string::npos);
  EXPECT_EQ(bytes.find("PICKUP"), std::string::npos);
  EXPECT_EQ(bytes.find("COMMENTS"), std::string::npos);
}

TEST(Seg2, AFailedWriteLeavesTheOldFile) {
  wavetest::TempDir dir;
  QZ_WaveData set;
  Seg2GseMakeSet(set, 2, 100);
  WriteAll(dir / "old.sg2", "old contents");
  platform::AtomicFile::FailWriteAfterForTesting(1);
  platform::LogRecorder log;
  // EXPECT and not ASSERT, so that the test goes on to switch the forced failure off again. The
  // switch is static and would otherwise reach the writes of later tests.
  EXPECT_EQ(set.WriteSeg2File(dir / "old.sg2", 0, 0, 4), 0);
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_EQ(ReadAll(dir / "old.sg2"), "old contents");
  EXPECT_TRUE(log.Contains("Cannot write"));
  EXPECT_EQ(set.WriteSeg2File(dir / "no/such/folder/x.sg2", 0, 0, 4), 0);
}

TEST(TextExports, KeywordTextAndTabTable) {
  wavetest::TempDir dir;
  QZ_WaveData set;
  Seg2GseMakeSet(set, 2, 1000);
  // The table needs a value from both traces in each row, so the shorter one limits it: a count of
  // 0 gives 800 rows, not 1000.
  set.GetTrace(1)->Resize(800);
  ASSERT_EQ(set.WriteTabTextFile(dir / "t.txt", 0, 0), 1);
  auto lines = Lines(ReadAll(dir / "t.txt"));
  EXPECT_EQ(lines[0], "TXT-TAB\t2\t800");
  // 9 lines for the set, 12 for the traces and one per sample. The trace lines therefore start at
  // index 9 and the samples at index 21.
  EXPECT_EQ(lines.size(), 9u + 12u + 800u);
  EXPECT_EQ(lines[9], "LINE-ID\tST0:HHE\tST1:HHN");
  EXPECT_EQ(lines[21].substr(0, 5), "    0");
  ASSERT_EQ(set.WriteTabTextFile(dir / "t.txt", 10, 500), 1);
  lines = Lines(ReadAll(dir / "t.txt"));
  EXPECT_EQ(lines.size(), 9u + 12u + 500u);
  // The table starts at sample 10, so the delay is 10 x 0.01 = 0.1 s.
  EXPECT_EQ(lines[18], "DELAY\t0.100000\t0.100000");

  ASSERT_EQ(set.WriteTextFile(dir / "k.txt", 0, 0), 1);
  lines = Lines(ReadAll(dir / "k.txt"));
  EXPECT_EQ(lines[0], "ACQUISITION_DATE 2020/05/06");
  EXPECT_EQ(lines[8], "CHANNELS 2");
  EXPECT_EQ(lines[14], "SAMPLE_INTERVAL 1.000000e-002");
  // This export gives the trace its own length of 1000; the trace cut to 800 does not limit it as
  // it does the table.
  EXPECT_EQ(lines[25], "SAMPLES 1000");
  EXPECT_EQ(lines[26].substr(0, 12), "-999.750000 ");
}

// An independent CM6 decoder following the GSE2.1 description.
std::vector<int32_t> DecodeCm6(const std::string& text) {
  const std::string table = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<int32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      ++i;
      continue;
    }
    // The position in the table is a 6-bit value: 32 says that more characters follow, 16 is the
    // sign and the low four bits start the magnitude. Later characters carry five bits and no
    // sign. In "UE", U is 32 (more, magnitude 0) and E is 16, so the value is 0 x 32 + 16 = 16.
    int v = (int)table.find(text[i++]);
    bool neg = v & 16;
    int64_t a = v & 15;
    bool more = v & 32;
    while (more) {
      while (text[i] == '\n') ++i;
      v = (int)table.find(text[i++]);
      a = (a << 5) | (v & 31);
      more = v & 32;
    }
    out.push_back((int32_t)(neg ? -a : a));
  }
  // The text holds second differences, and two running sums undo them. "3J++" decodes to 5, -5, 0,
  // 0; the first pass gives 5, 0, 0, 0 and the second 5, 5, 5, 5.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 1; k < out.size(); ++k) out[k] += out[k - 1];
  return out;
}

TEST(Gse2, Cm6TextsAndChecksums) {
  struct Case {
    std::vector<int32_t> x;
    const char* text;
    int checksum;
  } cases[] = {{{0, 1, 2, 3}, "+-++", 6},
               {{-1}, "F", 1},
               {{16}, "UE", 16},
               {{5, 5, 5, 5}, "3J++", 20},
               {{99999999, 2}, nullptr, 1},
               {{-150000000, 1}, nullptr, 49999999}};
  for (Case& c : cases) {
    // PackCm6 gets a writable pointer, so it works on a copy and c.x stays as the reference.
    std::vector<int32_t> x = c.x;
    std::string text;
    bool ok = PackCm6(x.data(), (int)x.size(), text);
    EXPECT_EQ(x, c.x);  // given back unchanged
    // Cases with a null text are there for the checksum alone; whether they can be packed is left
    // open.
    if (c.text) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(text, c.text);
    }
    // The checksum is the size of the sum modulo 100000000, without its sign: 99999999 + 2 gives
    // 1, and -150000000 + 1 gives 49999999.
    EXPECT_EQ(Gse2Checksum(c.x.data(), (int)c.x.size()), c.checksum);
  }
  // Random series of every magnitude decode back exactly.
  std::mt19937 rng(5);
  std::vector<int32_t> x(5000);
  int32_t v = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // Steps lie between -lim and lim with lim from 1 to 2^23, so values of quite different lengths
    // are mixed. Two neighbouring steps differ by at most 2^24, well below the 2^29 refused
    // further down, so packing has to succeed. The fixed seed repeats the same series in each run.
    int lim = 1 << (int)(rng() % 24);
    v += (int32_t)(rng() % (2u * lim + 1)) - lim;
    x[i] = v;
  }
  std::string text;
  ASSERT_TRUE(PackCm6(x.data(), (int)x.size(), text));
  EXPECT_EQ(DecodeCm6(text), x);
  // Second differences CM6 cannot hold are refused, not cut.
  std::vector<int32_t> big = {0, 1 << 29};
  text.clear();
  EXPECT_FALSE(PackCm6(big.data(), 2, text));
  EXPECT_TRUE(text.empty());
}

TEST(Gse2, Cm6LinesOf132Characters) {
  // Second differences of 20 (two characters each) for 40 samples, then 0
  // (one character): 340 characters in lines of 132, 132 and 76.
  std::vector<int32_t> d(300, 0);
  for (int i = 0; i < 40; ++i) d[(size_t)i] = 20;
  // Summing twice builds a series whose second differences are the chosen d. It ends at 224400,
  // which a float holds exactly, so the conversion below does not disturb the character count.
  IntegrateInPlace(d.data(), 300);
  IntegrateInPlace(d.data(), 300);
  std::vector<float> x(d.begin(), d.end());
  std::string out = "DAT2\n";
  ASSERT_EQ(WriteCm6Block(out, x.data(), 300), 340);
  std::vector<size_t> lengths;
  // Starts at 5 to skip "DAT2\n". The lengths leave out the newlines, as does the returned 340.
  for (size_t at = 5, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lengths.push_back(nl - at);
  EXPECT_EQ(lengths, (std::vector<size_t>{132, 132, 76}));
  // Samples CM6 cannot hold leave the text as it was.
  std::vector<float> big = {0.0f, 1073741824.0f};
  std::string kept = "DAT2\n";
  EXPECT_EQ(WriteCm6Block(kept, big.data(), 2), 0);
  EXPECT_EQ(kept, "DAT2\n");
  EXPECT_EQ(WriteCm6Block(kept, big.data(), 0), 0);
}

TEST(Gse2, MessageColumnsAndSamples) {
  wavetest::TempDir dir;
  QZ_WaveData set;
  Seg2GseMakeSet(set, 3, 1000);
  auto st = std::make_unique<CStationObj>("NETWK", "STAXY");
  st->selected = 1;
  st->elevation = 250;
  st->latitude = 35.5f;
  st->longitude = 139.25f;
  // The set takes over the station and hands back a plain pointer for the traces to refer to,
  // valid as long as the set keeps the station.
  CStationObj* s = set.AddStation(std::move(st));
  auto off = std::make_unique<CStationObj>("NO", "OFF");
  CStationObj* unselected = set.AddStation(std::move(off));
  set.GetTrace(0)->station = s;
  // The writer is expected to divide the factor by pi / 500000, so this choice makes the
  // calibration come out as 1234567, printed as 1.235e+006.
  set.GetTrace(0)->hdr.ampFactor = 1234567.0 * M_PI / 500000.0;
  set.GetTrace(0)->hdr.cmpaz = 90;
  set.GetTrace(0)->hdr.cmpinc = 90;
  std::strcpy(set.GetTrace(0)->hdr.channel, "HHZ");
  set.GetTrace(1)->station = unselected;
  // Trace 2 has no station: its line identifier gives station and channel.
  ASSERT_EQ(WriteGse21File(dir / "out.gse", set, 250, 300), 1);
  auto lines = Lines(ReadAll(dir / "out.gse"));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "BEGIN GSE2.1");
  EXPECT_EQ(lines[2], "MSG_ID 2020/05/06_10:20 QRT_NDC");
  EXPECT_EQ(lines[3], "DATA_TYPE WAVEFORM GSE2.1:CM6");
  const std::string& wid = lines[5];
  EXPECT_EQ(wid.substr(0, 4), "WID2");
  EXPECT_EQ(wid.substr(5, 10), "2020/05/06");
  // Sample 250 was asked for, which is 2.5 s after 10:20:30, but the section is expected to start
  // at the whole second before it: 2.0 s, or sample 200. The count of 300 is kept, so samples 200
  // to 499 are written.
  EXPECT_EQ(wid.substr(16, 12), "10:20:32.000");
  EXPECT_EQ(wid.substr(29, 5), "STAXY");
  EXPECT_EQ(wid.substr(35, 3), "HHZ");
  EXPECT_EQ(wid.substr(44, 3), "CM6");
  EXPECT_EQ(wid.substr(48, 8), "00000300");
  EXPECT_EQ(wid.substr(57, 11), "0100.000000");
  EXPECT_EQ(wid.substr(69, 10), "1.235e+006");
  EXPECT_EQ(wid.substr(80, 7), "  1.000");
  EXPECT_EQ(wid.substr(95, 5), " 90.0");
  EXPECT_EQ(wid.substr(101, 4), "90.0");
  EXPECT_EQ(wid.size(), 105u);
  // The elevation of 250 appears divided by 1000, as 0.250.
  EXPECT_EQ(lines[6], "STA2 NETWK      35.50000  139.25000              0.250 0.000");
  EXPECT_EQ(lines[7], "DAT2");
  // The CM6 lines decode to the truncated samples 200..499, and CHK2 follows.
  std::string cm6;
  size_t k = 8;
  // rfind with position 0 matches only at the start of the line, so this gathers the sample lines
  // up to the checksum line.
  for (; k < lines.size() && lines[k].rfind("CHK2", 0) != 0; ++k) {
    EXPECT_LE(lines[k].size(), 132u);
    cm6 += lines[k];
  }
  std::vector<int32_t> expect;
  // The cast cuts the fraction towards zero, as the writer has to: sample 200 is 397.25 and
  // becomes 397.
  for (int j = 200; j < 500; ++j) expect.push_back((int32_t)set.GetTrace(0)->samples[(size_t)j]);
  EXPECT_EQ(DecodeCm6(cm6), expect);
  EXPECT_EQ(lines[k], "CHK2 " + std::to_string(Gse2Checksum(expect.data(), 300)));
  // The unselected station's trace is left out; the trace without a station follows.
  std::string all = ReadAll(dir / "out.gse");
  EXPECT_EQ(all.find("NO "), std::string::npos);
  EXPECT_NE(all.find(" ST2   HHZ"), std::string::npos);
  EXPECT_NE(all.find("STA2 Unkown"), std::string::npos);

  // A count of 0 writes the sections without samples.
  ASSERT_EQ(WriteGse21File(dir / "zero.gse", set, 0, 0), 1);
  lines = Lines(ReadAll(dir / "zero.gse"));
  EXPECT_EQ(lines[5].substr(48, 8), "00000000");
  EXPECT_EQ(lines[8], "CHK2 0");
}

TEST(SaveByExtension, TheExtensionChoosesTheWriter) {
  wavetest::TempDir dir;
  // The option matters for the text files: 1 gives the keyword text and 0 the table. Upper and
  // lower case extensions act alike, and .seg and .DAT are saved under the same name with .sg2, so
  // the file to look at differs from the path passed in.
  struct Case {
    const char* name;
    int option;
    const char* written;
    std::string begins;
  } cases[] = {
      {"a.txt", 1, "a.txt", "ACQUISITION_DATE"},
      {"b.TXT", 0, "b.TXT", "TXT-TAB"},
      {"c.gse", 0, "c.gse", "BEGIN GSE2.1"},
      {"d.seg", 0, "d.sg2", std::string("\x55\x3a", 2)},
      {"e.DAT", 0, "e.sg2", std::string("\x55\x3a", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_WaveData set;
    Seg2GseMakeSet(set, 2, 200);
    set.modified = 3;
    EXPECT_EQ(set.ExportByExtension(dir / c.name, c.option, 0, 100), 1);
    EXPECT_EQ(set.modified, 0);
    EXPECT_EQ(ReadAll(dir / c.written).substr(0, c.begins.size()), c.begins);
  }
  // The full keyword set when the save names another extension.
  EXPECT_NE(ReadAll(dir / "e.sg2").find("TIME_BEGIN"), std::string::npos);
  // A failed save keeps the set modified.
  QZ_WaveData set;
  Seg2GseMakeSet(set, 1, 50);
  set.modified = 2;
  platform::LogRecorder log;
  // The folder "missing" does not exist, so all three writers fail, and the count of changes must
  // stay at 2 after each attempt.
  for (const char* name : {"x.txt", "x.gse", "x.seg"}) {
    EXPECT_EQ(set.ExportByExtension(dir / (std::string("missing/") + name), 0, 0, 0), 0);
    EXPECT_EQ(set.modified, 2);
  }
}

TEST(CText, NumbersIgnoreTheUserLocaleAndCarryThreeExponentDigits) {
  EXPECT_EQ(lv_wave::CFormat("%e", 0.01), "1.000000e-002");
  EXPECT_EQ(lv_wave::CFormat("%5.3e|%f", 1234567.0, 2.5), "1.235e+006|2.500000");
  // 2E+05 is widened to three digits, 1e-100 already has them, and Re+12 stays because no digit
  // stands before its e, so it is not a number.
  EXPECT_EQ(lv_wave::WidenExponents("1e-100 2E+05 Re+12"), "1e-100 2E+005 Re+12");
  EXPECT_DOUBLE_EQ(lv_wave::CToDouble("1.000000e-002"), 0.01);
}

}  // namespace
