// EVT event files laid out byte by byte from the published record layout.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "waveform/WaveDataEvt.h"
#include "wave_test_util.h"

namespace {

// Builds the bytes of an event file in memory: the constructor lays down the file header, each
// Channel call appends one channel's records, and the tests then append the sample data to b
// themselves. All headers must be in place before the first sample.
struct EvtBuilder {
  std::string b;
  // Overwrites bytes in place and never grows s, so the record must already have its full size.
  void At(size_t off, const void* p, size_t n, std::string& s) { std::memcpy(&s[off], p, n); }
  // The width written is that of T, so callers name the type; a bare literal would put down an int
  // or a double. Bytes go out in the host's order.
  template <class T>
  void Put(std::string& s, size_t off, T v) {
    At(off, &v, sizeof v, s);
  }
  // The zero fill also terminates the id, which is copied without its null. Six 16-bit date fields
  // from 260 end at 272, where the length in seconds follows.
  EvtBuilder(const char* id, int channels, int seconds) {
    b.assign(276, '\0');
    std::memcpy(&b[0], id, std::strlen(id));
    Put<int32_t>(b, 120, channels);
    int16_t date[6] = {2023, 4, 5, 6, 7, 8};
    std::memcpy(&b[260], date, sizeof date);
    Put<int32_t>(b, 272, seconds);
  }
  // Appends a 120-byte channel record and 12312 bytes for each component. The order of calls fixes
  // the order in which each second's samples must follow.
  void Channel(const char* name, int16_t bits, int32_t rate, const std::vector<const char*>& comps,
               int16_t cls) {
    std::string r(120, '\0');
    std::memcpy(&r[4], name, std::strlen(name));
    Put<int16_t>(r, 34, bits);
    Put<float>(r, 36, 2.5f);
    Put<int32_t>(r, 40, rate);
    Put<int32_t>(r, 44, (int32_t)comps.size());
    Put<float>(r, 80, 35.0f);
    Put<float>(r, 84, 139.0f);
    Put<float>(r, 88, 12.0f);
    std::memcpy(&r[108], "L4C", 3);
    Put<int16_t>(r, 116, cls);
    b += r;
    for (const char* c : comps) {
      std::string k(12312, '\0');
      std::memcpy(&k[0], c, std::strlen(c));
      Put<float>(k, 16, 200.0f);
      b += k;
    }
  }
};

// The stream closes on return, so the bytes are on disk before a test reads them; an existing file
// is replaced.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

TEST(Evt, ChannelsComponentsAndSamplesSecondBySecond) {
  EvtBuilder f("DIGITAL EVENT", 3, 2);
  f.Channel("N.STA01", 16, 100, {"UD", "NS", "EW"}, 0);
  f.Channel("STA02", 4, 200, {"EHZ"}, 1);
  f.Channel("X/FLAT", 8, 200, {""}, 7);
  // Each second holds, channel by channel, four bytes and then that second's samples, one
  // component after the other.
  for (int s = 0; s < 2; ++s) {
    f.b.append(4, '\0');
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 100; ++i) {
        int16_t v = (int16_t)(1000 * c + 10 * s + i - 50);
        f.b.append((const char*)&v, 2);
      }
    f.b.append(4, '\0');
    // The high nibble stays within 0 to 7 and so is never negative; the low one runs through all
    // 16 values. Byte 0 is 0x09, byte 7 is 0x70.
    for (int i = 0; i < 100; ++i) f.b += (char)(((i % 8) << 4) | ((i + 9) % 16));  // 200 nibbles
    f.b.append(4, '\0');
    f.b.append(200, (char)5);  // a constant trace
  }
  wavetest::TempDir dir;
  // STA02 has no network prefix in its name, and its expected network AB is the last part of this
  // file name.
  std::string path = dir / "ev_net_AB.evt";
  Write(path, f.b);
  QZ_WaveDataEVT set;
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  EXPECT_EQ(set.largestRate, 200);
  ASSERT_EQ(set.GetTraceCount(), 4);  // the constant trace is gone
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2023/04/05");
  EXPECT_STREQ(set.GetSetHeader().acqTime, "06:07:08");
  EXPECT_STREQ(set.GetSetHeader().waveUnits, "AD");
  // The flat channel's station stays listed although its trace is dropped.
  ASSERT_EQ(set.GetStationList().size(), 3u);
  EXPECT_EQ(set.GetStationList()[0]->network, "N");
  EXPECT_EQ(set.GetStationList()[0]->station, "STA01");
  EXPECT_EQ(set.GetStationList()[1]->network, "AB");
  EXPECT_EQ(set.GetStationList()[2]->network, "X");
  EXPECT_EQ(set.GetStationList()[0]->sensor, "SH(Short period)");
  // Station 1's traces, ordered by component, resampled to 0.005 s.
  std::vector<std::string> channels;
  for (int i = 0; i < 4; ++i) channels.push_back(set.GetTrace(i)->hdr.channel);
  EXPECT_EQ(channels, (std::vector<std::string>{"SHE", "SHN", "SHZ", "EHZ"}));
  // UD was written first but sorts last of the three, as SHZ.
  const QZ_WaveTrace* z = set.GetTrace(2);
  EXPECT_STREQ(z->hdr.lineId, "N.STA01:SHZ");
  EXPECT_NEAR(z->GetDelta(), 0.005, 1e-9);
  // 2 s at 100 Hz are 200 samples, doubled by the resampling to 200 Hz.
  EXPECT_EQ(z->GetSampleCount(), 400);
  EXPECT_NEAR(z->hdr.ampFactor, 0.001 / 200.0, 1e-12);
  EXPECT_STREQ(z->hdr.note, "Vpp= 2.5V, nBit=16");
  const QZ_WaveTrace* e = set.GetTrace(3);
  EXPECT_EQ(e->GetSampleCount(), 400);
  EXPECT_EQ(e->samples[0], 0.0f);   // high nibble 0
  EXPECT_EQ(e->samples[1], -7.0f);  // low nibble 9, sign-extended
  EXPECT_EQ(e->samples[15], 0.0f);  // byte 7: high nibble 7, low nibble 0
  EXPECT_EQ(e->samples[14], 7.0f);
  EXPECT_TRUE(z->GetSacHeader() != nullptr);
}

TEST(Evt, SamplesOfEveryBitCount) {
  struct Case {
    int bits;
    std::vector<uint8_t> bytes;
    std::vector<float> samples;
    int taken;
  } cases[] = {
      {4, {0x7f, 0x18}, {7, -1, 1, -8}, 2},         // high half first, sign-extended
      {4, {0x3c, 0x50}, {3, -4, 5}, 2},             // an odd count takes a whole byte
      {8, {0x80, 0x7f, 0xff}, {-128, 127, -1}, 3},  // signed bytes
      {16, {0x00, 0x80, 0xff, 0x7f}, {-32768, 32767}, 4},
      {24, {0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff}, {1, -1}, 8},  // four bytes each
      {32, {0x00, 0x00, 0x00, 0x80}, {-2147483648.0f}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // The 99 fill shows up any sample the reader leaves unwritten.
    std::vector<float> out(c.samples.size(), 99.0f);
    // The return value counts bytes consumed, not samples.
    EXPECT_EQ(ReadEvtSamples(c.bytes.data(), c.bytes.size(), out.data(), (int)out.size(), c.bits),
              c.taken);
    EXPECT_EQ(out, c.samples);
  }
  float x[4] = {};
  const uint8_t two[2] = {1, 2};
  EXPECT_EQ(ReadEvtSamples(two, 2, x, 2, 12), -1);  // no such bit count
  EXPECT_EQ(ReadEvtSamples(two, 2, x, 2, 16), -1);  // too few bytes
  // The two bytes would have held one 16-bit sample, so the zero shows that nothing is stored when
  // the input is too short.
  EXPECT_EQ(x[0], 0.0f);
}

TEST(Evt, DamagedFilesAreRefusedOrReadAsFarAsTheyGo) {
  // The lower-case id is accepted too: the first case below reads successfully with it.
  EvtBuilder f("digital event", 1, 3);
  f.Channel("STA", 16, 50, {"UD"}, 0);
  std::string full = f.b;
  for (int s = 0; s < 3; ++s) {
    full.append(4, '\0');
    for (int i = 0; i < 50; ++i) {
      int16_t v = (int16_t)(s * 100 + i);
      full.append((const char*)&v, 2);
    }
  }
  int32_t many = 1000000;
  std::string counts = f.b;
  // 276 skips the file header, so this is the first channel's component count; a million blocks of
  // 12312 bytes go far beyond the file.
  std::memcpy(&counts[276 + 44], &many, 4);
  std::string bits = f.b;
  int16_t b12 = 12;
  std::memcpy(&bits[276 + 34], &b12, 2);
  struct Case {
    const char* what;
    // samples counts only when result is nonzero. The cut leaves two whole seconds at 50 Hz, hence
    // 100.
    std::string bytes;
    int result, samples;
    const char* message;
  } cases[] = {
      {"cut in the last second", full.substr(0, full.size() - 10), 1, 100,
       "holds 2 of its 3 seconds"},
      {"component count beyond the file", counts, 0, 0, "which the file cannot hold"},
      {"bit count", bits, 0, 0, "12 bits per sample"},
      {"header only", full.substr(0, 200), 0, 0, "too short"},
      {"not EVT", std::string(400, 'a'), 0, 0, "Not a valid EVT"},
  };
  wavetest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(dir / "x.evt", c.bytes);
    QZ_WaveDataEVT set;
    // A trace already in the set shows whether a refused file disturbs it.
    set.AddTrace(std::make_unique<QZ_WaveTrace>(20));
    // The recorder has to exist before ReadFile runs, to catch its message.
    platform::LogRecorder log;
    EXPECT_EQ(set.ReadFile(dir / "x.evt", 1), c.result);
    EXPECT_TRUE(log.Contains(c.message));
    if (c.result)
      EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), c.samples);
    else
      EXPECT_EQ(set.GetTraceCount(), 1);  // the set as it was
  }
}

}  // namespace
