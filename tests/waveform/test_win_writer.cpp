// WIN and WIN32 events written from a waveform set, taken apart byte by
// byte: names and seconds from the start sample, the day carried at
// midnight, the size of the differences, the channel table and the
// hypocentre text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "waveform/WaveData.h"
#include "waveform/WaveDataWin.h"
#include "waveform/WaveWinWriter.h"
#include "wave_test_util.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

unsigned U8(const std::string& s, size_t at) { return (unsigned char)s.at(at); }
unsigned U16(const std::string& s, size_t at) { return U8(s, at) << 8 | U8(s, at + 1); }
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) << 16 | U16(s, at + 2); }

// A set of one station with traces of 100 samples a second.
void WinWriterMakeSet(QZ_WaveData& set, const char* date, const char* time,
                      const std::vector<std::vector<float>>& traces) {
  std::strcpy(set.GetSetHeader().acqDate, date);
  std::strcpy(set.GetSetHeader().acqTime, time);
  auto st = std::make_unique<CStationObj>("XX", "STA");
  st->selected = 1;
  CStationObj* s = set.AddStation(std::move(st));
  for (std::size_t k = 0; k < traces.size(); ++k) {
    auto t = std::make_unique<QZ_WaveTrace>(int(traces[k].size()));
    t->hdr.delta = 0.01;
    t->hdr.winChannel = int16_t(0x10 + k);
    t->hdr.ampFactor = 1.5e-7;
    t->hdr.rx = 139.5;
    t->hdr.ry = 35.25;
    t->hdr.rz = 120;
    t->hdr.sx = -140.5;
    t->hdr.sy = -12.5;
    t->hdr.sz = -10000;
    t->hdr.magnitude = 4.2;
    std::strcpy(t->hdr.channel, k == 0 ? "HHZ" : "HHN");
    for (std::size_t i = 0; i < traces[k].size(); ++i) t->samples[i] = traces[k][i];
    t->station = s;
    set.AddTrace(std::move(t));
  }
}

}  // namespace

// Names and block counts: start 1250 at 100 a second begins at second 12;
// 6050 samples give 60 whole seconds; WIN blocks carry the two-digit year
// and month word (2012/5: 0x1205), WIN32 the four-digit year (0x2012).
TEST(WinWriter, NamesSecondsAndTimeWords) {
  wavetest::TempDir dir;
  QZ_WaveData set;
  WinWriterMakeSet(set, "2012/05/06", "07:08:09", {std::vector<float>(8000, 3.0f)});
  std::string win, w32;
  ASSERT_TRUE(WriteTimeNamedEventFiles(dir / "ignored", set, 1250, 6050, &win));
  ASSERT_TRUE(WriteEvtEventFiles(dir / "ignored", set, 1250, 6050, &w32));
  EXPECT_EQ(win, dir / "20120506.070821");
  EXPECT_EQ(w32, dir / "D20120506070821.evt");
  const std::string a = Slurp(win), b = Slurp(w32);
  // WIN: length, BCD 12 05 06 07 08 21, then one channel of 100 samples of
  // one-byte differences.
  const size_t winBlock = 10 + 8 + 99;
  ASSERT_EQ(a.size(), 60 * winBlock);
  EXPECT_EQ(U32(a, 0), winBlock);
  EXPECT_EQ(U16(a, 4), 0x1205u);
  EXPECT_EQ(U16(a, 6), 0x0607u);
  EXPECT_EQ(U16(a, 8), 0x0821u);
  EXPECT_EQ(U16(a, 10), 0x10u);              // channel
  EXPECT_EQ(U16(a, 12), 1u * 4096 + 100);    // one-byte differences, 100 samples
  EXPECT_EQ(U32(a, 14), 3u);                 // first sample
  EXPECT_EQ(U16(a, winBlock + 8), 0x0822u);  // the next second
  // WIN32: four blanks, then per second 8 BCD bytes, 10, the data length.
  const size_t w32Block = 16 + 10 + 99;
  ASSERT_EQ(b.size(), 4 + 60 * w32Block);
  EXPECT_EQ(b.substr(0, 4), "    ");
  EXPECT_EQ(U16(b, 4), 0x2012u);
  EXPECT_EQ(U16(b, 6), 0x0506u);
  EXPECT_EQ(U16(b, 8), 0x0708u);
  EXPECT_EQ(U16(b, 10), 0x2100u);
  EXPECT_EQ(U32(b, 12), 10u);
  EXPECT_EQ(U32(b, 16), 10u + 99);
  EXPECT_EQ(b.substr(20, 2), "  ");
  EXPECT_EQ(U16(b, 22), 0x10u);
}

// A record that starts at 23:59:59 on the last day of a year goes on at
// 00:00:00 of the first day of the next.
TEST(WinWriter, MidnightCarriesTheDate) {
  wavetest::TempDir dir;
  QZ_WaveData set;
  WinWriterMakeSet(set, "2019/12/31", "23:59:59", {std::vector<float>(200, 1.0f)});
  std::string path;
  ASSERT_TRUE(WriteEvtEventFiles(dir / "x", set, 0, 200, &path));
  const std::string b = Slurp(path);
  const size_t block = 16 + 10 + 99;
  ASSERT_EQ(b.size(), 4 + 2 * block);
  EXPECT_EQ(U16(b, 4 + block), 0x2020u);
  EXPECT_EQ(U16(b, 6 + block), 0x0101u);
  EXPECT_EQ(U16(b, 8 + block), 0x0000u);
  EXPECT_EQ(U16(b, 10 + block), 0x0000u);
}

// The size of a second's differences: largest magnitude 127 one byte, 128 two bytes,
// 32767 two, 32768 four; the WIN reader gives the samples back.
TEST(WinWriter, DifferenceSizes) {
  struct Case {
    float jump;
    unsigned size;
  };
  for (const Case& c :
       {Case{127, 1}, Case{128, 2}, Case{32767, 2}, Case{32768, 4}, Case{-127, 1}, Case{-128, 2}}) {
    SCOPED_TRACE(c.jump);
    wavetest::TempDir dir;
    QZ_WaveData set;
    std::vector<float> x(100, -7.0f);
    x[50] = -7.0f + c.jump;
    WinWriterMakeSet(set, "2021/02/03", "04:05:06", {x});
    std::string path;
    ASSERT_TRUE(WriteTimeNamedEventFiles(dir / "x", set, 0, 100, &path));
    const std::string a = Slurp(path);
    EXPECT_EQ(U16(a, 12) >> 12, c.size);
    EXPECT_EQ(a.size(), 10 + 8 + 99 * c.size);
    QZ_WaveDataWin back;
    ASSERT_EQ(back.ReadFile(path, 1), 1);
    ASSERT_EQ(back.GetTraceCount(), 1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(back.GetTrace(0)->samples[(size_t)i], x[(size_t)i]);
  }
}

// The channel table: one station line before its two channel lines, the
// vertical written "U"; the hypocentre text with south and west.
TEST(WinWriter, ChannelTableAndHypocentreText) {
  wavetest::TempDir dir;
  QZ_WaveData set;
  WinWriterMakeSet(set, "2021/02/03", "04:05:06",
                   {std::vector<float>(100), std::vector<float>(100)});
  ASSERT_EQ(WriteWinChannelTable(set, dir / "t.ch"), 2);
  EXPECT_EQ(Slurp(dir / "t.ch"),
            "# XX STA\n"
            "0010  1  0  STA     U    16   24  1000.00  m/s     1.00  1.00  0  1.500e-07  35.2500 "
            "139.5000   120  0  0  XXSTA\n"
            "0011  1  0  STA     N    16   24  1000.00  m/s     1.00  1.00  0  1.500e-07  35.2500 "
            "139.5000   120  0  0  XXSTA\n");
  const std::vector<QZ_WinChannel> back = ReadWinChannelTable(dir / "t.ch");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].number, 0x11);
  ASSERT_TRUE(WriteWinHypocentreFile(set, dir / "h.txt"));
  EXPECT_EQ(Slurp(dir / "h.txt"),
            "ORIGIN_UTC : 2021/02/03 04:05:06\n"
            "LATITUDE : 12.5000S\n"
            "LONGITUDE : 140.5000W\n"
            "DEPTH : 10km\n"
            "M : 4.2\n"
            "HYPO_AREA : here today, gone tomorrow!\n");
}
