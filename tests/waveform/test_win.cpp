// WIN and WIN32 files and their channel tables, laid out byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "waveform/WaveDataWin.h"
#include "wave_test_util.h"

namespace {

// Binary mode keeps the 0x0a and 0x0d bytes of packed samples as they are on platforms that
// translate line ends. An existing file is truncated, so a test can write the same path again with
// other contents.
void WinWrite(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// The braces build the string from two characters, so zero bytes count towards its length: Be16(1)
// is 00 01, two bytes long.
std::string Be16(int v) { return {(char)((v >> 8) & 0xff), (char)(v & 0xff)}; }
// Keeps the low 32 bits in two's complement, high byte first; -500 becomes ff ff fe 0c.
std::string Be32(int64_t v) { return Be16((int)((v >> 16) & 0xffff)) + Be16((int)(v & 0xffff)); }
// Holds for 0 to 99: 59 becomes the byte 0x59. A four-digit year has to be split before it comes
// here.
char Bcd(int v) { return (char)(((v / 10) << 4) | (v % 10)); }

// A channel block: samples as a first value and differences of size code.
std::string ChannelBlock(int ch, int code, const std::vector<int32_t>& x, bool win32) {
  // The length is given explicitly, and the two bytes stand before the channel number in the WIN32
  // form of the block.
  std::string s = win32 ? std::string("\x01\x02", 2) : std::string();
  // The size code takes the top four bits and the sample count the low twelve, so 100 samples of
  // code 1 give 0x1064 and 4095 is the largest count. The samples must not be empty, since x[0] is
  // stored whole.
  s += Be16(ch) + Be16((code << 12) | (int)x.size()) + Be32(x[0]);
  std::string nib;
  for (size_t k = 1; k < x.size(); ++k) {
    int32_t d = x[k] - x[k - 1];
    if (code == 0) {
      // Two 4-bit differences share a byte, the earlier one in the high half, so each must lie in
      // -8 to 7. For 100 samples the 99 differences fill 50 bytes and the last low half stays 0.
      if (k % 2 == 1)
        nib += (char)((d & 15) << 4);
      else
        nib.back() = (char)(nib.back() | (d & 15));
    } else {
      // Writes the low bytes of the difference, high byte first. The caller picks a code wide
      // enough for the signed value: one byte holds -128 to 127.
      for (int b = code - 1; b >= 0; --b) s += (char)((d >> (8 * b)) & 0xff);
    }
  }
  // One of the two parts is empty beyond the header: code 0 collects its differences in nib, the
  // other codes append straight to s.
  return s + nib;
}

// A straight line with a repeating offset of -wobble, 0, +wobble. Start 0, step 1, wobble 3 gives
// -3, 1, 5, 0, so the differences run 4, 4, -5 and test both signs. The largest difference is what
// decides the size code a caller may use.
std::vector<int32_t> WinRamp(int n, int start, int step, int wobble) {
  std::vector<int32_t> x((size_t)n);
  for (int i = 0; i < n; ++i) x[(size_t)i] = start + step * i + ((i % 3) - 1) * wobble;
  return x;
}

// Shared by several tests, which count on its five rows. Rows 2 and 3 end before the coordinates,
// row 2 mixes a tab with blanks, and the components come as U, NS, EW, Z and Y to cover different
// spellings.
const char* kTable =
    "# channel table\n"
    "0001 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6 35.5 139.5 10 0 0 first channel\n"
    "0002\t1 0 ST01 NS 6 24 100.0 mm/s 1.0 0.7 20 1.0e-6\n"
    "0003 1 0 ST01 EW 6 24 100.0 m/s/s 1.0 0.7 20 1.0e-6\n"
    "0004 1 0 ST02 Z 6 24 50.0 m/s 1.0 0 0 2.0e-6 36 140 5\n"
    "0005 1 0 ST03 Y 6 24 50.0 m/s 1.0 0 0 2.0e-6 36 140 5\n";

TEST(Win, ChannelTableColumnsAndUnits) {
  wavetest::TempDir dir;
  WinWrite(dir / "t.ch", kTable);
  auto c = ReadWinChannelTable(dir / "t.ch");
  // The leading # line is not counted as a channel.
  ASSERT_EQ(c.size(), 5u);
  EXPECT_STREQ(c[0].component, "EHZ");
  EXPECT_STREQ(c[1].component, "EHN");
  EXPECT_STREQ(c[2].component, "EHE");
  EXPECT_STREQ(c[4].component, "EHN");
  EXPECT_FLOAT_EQ(c[1].latitude, 35.5f);  // kept from the line before
  EXPECT_FLOAT_EQ(c[3].latitude, 36.0f);
  EXPECT_FLOAT_EQ(c[0].adStep, 1.0e-6f);
  EXPECT_STREQ(c[0].comment, "first channel");
  EXPECT_STREQ(c[1].unit, "mm/s");

  // Numbers that do not fit their fields read as 0 (no undefined conversion).
  WinWrite(dir / "big.ch", "0001 1e18 0 ST01 U 6 -1e300 1e300 m/s 1.0 0.7 20 1.0e-6\n");
  auto big = ReadWinChannelTable(dir / "big.ch");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].recordingFlag, 0);
  EXPECT_EQ(big[0].adBits, 0);
  EXPECT_EQ(big[0].sensitivity, 0.0f);
  // The 6 stands between the unreadable values, so this shows that a number read as 0 still takes
  // up its column and does not shift its neighbours.
  EXPECT_EQ(big[0].monitorReduction, 6);
}

// A fixed-column table: the amplifier gain begins at the 62nd character and
// may touch the damping before it; the columns after the gain follow it.
TEST(Win, FixedColumnGainFromTheSixtySecondCharacter) {
  const std::string head = "0001 1 0 ST01 U 6 24 1.000e+02 m/s 1.000";
  // head is 40 characters long, so with 16 blanks the text 0.70054 begins at offset 56. The cut at
  // offset 61 splits it into damping 0.700 and gain 54, where splitting at blanks alone would give
  // 0.70054 as damping and take the next column as gain.
  const std::string touching = head + std::string(16, ' ') + "0.70054 1.023e-07 35.5 139.5 10\n";
  ASSERT_EQ(touching.find("0.70054"), 56u);  // damping at 57-61, gain from 62
  // The gain in its own columns, after a blank: read as it stands.
  const std::string apart = "0002" + head.substr(4) + std::string(15, ' ') + "0.650 20 2.0e-07\n";
  ASSERT_EQ(apart.find("0.650 20"), 55u);
  // A free-form line whose damping lies wholly past the 62nd character.
  const std::string late =
      "0003 1 0 ST03       U 6 24 1.000e+02     m/s/s        1.000 "
      "    0.600 40 3.0e-07\n";
  // With the damping this far right, the 62nd character is a blank in front of it. Taking the gain
  // from that position would read 0.600 as the gain, so the plain column order has to win here.
  ASSERT_GT(late.find("0.600"), 61u);
  wavetest::TempDir dir;
  WinWrite(dir / "fixed.ch", touching + apart + late);
  auto c = ReadWinChannelTable(dir / "fixed.ch");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FLOAT_EQ(c[0].damping, 0.7f);
  EXPECT_FLOAT_EQ(c[0].gainDb, 54.0f);
  EXPECT_FLOAT_EQ(c[0].adStep, 1.023e-07f);
  EXPECT_FLOAT_EQ(c[0].latitude, 35.5f);
  EXPECT_FLOAT_EQ(c[0].height, 10.0f);
  EXPECT_FLOAT_EQ(c[1].damping, 0.65f);
  EXPECT_FLOAT_EQ(c[1].gainDb, 20.0f);
  EXPECT_FLOAT_EQ(c[1].adStep, 2.0e-07f);
  EXPECT_FLOAT_EQ(c[1].latitude, 35.5f);  // kept from the line before
  EXPECT_STREQ(c[2].station, "ST03");
  EXPECT_FLOAT_EQ(c[2].damping, 0.6f);
  EXPECT_FLOAT_EQ(c[2].gainDb, 40.0f);
  EXPECT_FLOAT_EQ(c[2].adStep, 3.0e-07f);
}

// Joins the channel blocks behind a length and a six-byte BCD time, fixed at 05-12-01 09:30 with a
// variable second. The length counts its own 4 bytes and the 6 of the time: a 27-byte block gives
// 37.
std::string WinSecond(int second, const std::vector<std::string>& chans) {
  std::string body;
  for (auto& c : chans) body += c;
  std::string t = {Bcd(5), Bcd(12), Bcd(1), Bcd(9), Bcd(30), Bcd(second)};
  return Be32((int64_t)(4 + 6 + body.size())) + t + body;
}

TEST(Win, SecondsChannelsGapsAndEventInformation) {
  wavetest::TempDir dir;
  std::string path = dir / "05120109.30";
  WinWrite(path + ".ch", kTable);
  std::string file;
  // Writes seconds 58 and 59. The size codes 0 to 4 all occur, matched to the data: channel 2 has
  // differences of 137, too large for one signed byte. Channel 0x99 has no row in the table and so
  // must yield no trace.
  for (int s = 0; s < 2; ++s)
    file += WinSecond(59 - 1 + s, {ChannelBlock(1, 1, WinRamp(100, 10 * s, 1, 3), false),
                                   ChannelBlock(2, 2, WinRamp(100, -500, 97, 40), false),
                                   ChannelBlock(0x99, 3, WinRamp(100, 0, 1000, 5), false),
                                   ChannelBlock(3, 0, WinRamp(100, 0, 0, 2), false),
                                   ChannelBlock(4, 4, WinRamp(50, 1 << 20, -70000, 1), false)});
  WinWrite(path, file);
  // The event text takes the data file's name with .txt in place of the minute. Its last line has
  // no colon and must not disturb the values read before it.
  WinWrite(dir / "05120109.txt",
        "ORIGIN_JST : 2005/12/01 18:30:20.5\nLATITUDE : 35.5S\nLONGITUDE : 140.25E\nDEPTH : "
        "12.5\nM : 4.1\nno colon here\n");
  QZ_WaveDataWin set;
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  // Channel 4 has 50 samples a second, yet the set takes the higher rate.
  EXPECT_EQ(set.samplingRate, 100);
  EXPECT_EQ(set.secondsPerFile, 2);
  ASSERT_EQ(set.GetTraceCount(), 4);  // channel 5 is not in the first second
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2005/12/01");
  EXPECT_STREQ(set.GetSetHeader().acqTime, "09:30:58");
  // ST01 and ST02; ST03 has just channel 5, which carries no data here.
  ASSERT_EQ(set.GetStationList().size(), 2u);
  // Station ST01: three traces ordered by component letter.
  const QZ_WaveTrace* z = nullptr;
  // Traces are ordered by component and not by channel number, so the one wanted is searched for
  // by its channel.
  for (int i = 0; i < 4; ++i)
    if (set.GetTrace(i)->hdr.winChannel == 1) z = set.GetTrace(i);
  ASSERT_NE(z, nullptr);
  EXPECT_DOUBLE_EQ(z->GetDelta(), 0.01);
  EXPECT_EQ(z->GetSampleCount(), 200);
  // The two seconds of channel 1 start at 0 and 10, which makes a swapped or repeated second
  // visible. Sample 150 of the trace is sample 50 of the second one.
  auto r0 = WinRamp(100, 0, 1, 3), r1 = WinRamp(100, 10, 1, 3);
  EXPECT_EQ(z->samples[0], (float)r0[0]);
  EXPECT_EQ(z->samples[99], (float)r0[99]);
  EXPECT_EQ(z->samples[150], (float)r1[50]);
  EXPECT_STREQ(z->hdr.unit, "mm/s");
  // A/D step over sensitivity, then over 10 for the 20 dB gain, then over the damping 0.7. The
  // factor 1000 turns m/s into the mm/s expected above.
  EXPECT_NEAR(z->hdr.ampFactor, 1e-6 / 100.0 / 10.0 / 0.7 * 1000, 1e-12);
  EXPECT_DOUBLE_EQ(z->hdr.cmpinc, 0.0);
  for (int i = 0; i < 4; ++i) {
    const QZ_WaveTrace* t = set.GetTrace(i);
    switch (t->hdr.winChannel) {
      case 2:
        EXPECT_STREQ(t->hdr.unit, "mm/s");  // already millimetres: no factor 1000
        EXPECT_NEAR(t->hdr.ampFactor, 1e-6 / 100.0 / 10.0 / 0.7, 1e-15);
        EXPECT_DOUBLE_EQ(t->hdr.cmpaz, 0.0);
        EXPECT_DOUBLE_EQ(t->hdr.cmpinc, 90.0);
        EXPECT_EQ(t->samples[199], (float)WinRamp(100, -500, 97, 40)[99]);
        break;
      case 3:
        EXPECT_STREQ(t->hdr.unit, "mm/s/s");
        EXPECT_DOUBLE_EQ(t->hdr.cmpaz, 90.0);
        EXPECT_EQ(t->samples[101], (float)WinRamp(100, 0, 0, 2)[1]);
        break;
      case 4: {
        auto r = WinRamp(50, 1 << 20, -70000, 1);
        EXPECT_EQ(t->samples[49], (float)r[49]);
        // WIN data is not stretched: 50 samples fill the first half of a 100-sample second and
        // zeros the other half. The second one starts at 100, so its last real sample is at 149.
        EXPECT_EQ(t->samples[50], 0.0f);  // the rest of a slower channel's second
        EXPECT_EQ(t->samples[149], (float)r[49]);
        break;
      }
    }
  }
  ASSERT_TRUE(set.event != nullptr);
  // The origin time is given as 18:30 JST and comes out in UTC, nine hours earlier.
  EXPECT_EQ(set.event->hour, 9);
  EXPECT_EQ(set.event->minute, 30);
  EXPECT_NEAR(set.event->second, 20.5, 1e-3);
  // South latitude is written as 35.5S and becomes negative.
  EXPECT_DOUBLE_EQ(set.event->latitude, -35.5);
  EXPECT_DOUBLE_EQ(set.event->longitude, 140.25);
  // The depth of 12.5 km is stored in metres with height counted upwards, hence the minus sign.
  EXPECT_NEAR(set.GetTrace(0)->hdr.sz, -12500, 1e-3);

  // Read again with the rate known: every table channel gets a trace.
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  // Five and not nine: the second read replaced the four traces of the first.
  EXPECT_EQ(set.GetTraceCount(), 5);
}

TEST(Win, DamagedFilesAndMissingTables) {
  wavetest::TempDir dir;
  std::string path = dir / "a.00";
  std::string good = WinSecond(0, {ChannelBlock(1, 1, WinRamp(20, 0, 1, 0), false)});
  // The appended piece begins with a length of 37 but has 20 bytes, as if the file had been cut
  // off inside its second second.
  WinWrite(path, good + good.substr(0, 20));
  QZ_WaveDataWin set;
  // A trace put in beforehand shows whether a failed read leaves the set's contents alone.
  set.AddTrace(std::make_unique<QZ_WaveTrace>(30));
  platform::LogRecorder log;
  EXPECT_EQ(set.ReadFile(path, 1), 0);  // no table
  EXPECT_TRUE(log.Contains("No channel table"));
  EXPECT_EQ(set.GetTraceCount(), 1);
  WinWrite(path + ".ch", kTable);
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  EXPECT_TRUE(log.Contains("more than the file holds"));
  // The whole second is kept and the cut one dropped, so the damage is logged without failing the
  // read.
  EXPECT_EQ(set.secondsPerFile, 1);
  // A channel block longer than its second is refused, the rest kept.
  std::string bad = good;
  // Length and time take 10 bytes, and byte 3 of the block is the low byte of its code and count.
  // The count goes from 20 to 100, which would need 99 difference bytes where 19 are present.
  bad[10 + 3] = (char)100;  // rate 100 in a block of 20 samples
  WinWrite(path, bad);
  QZ_WaveDataWin other;
  // The refused block was the file's one channel, so nothing is left to read and the result is 0.
  EXPECT_EQ(other.ReadFile(path, 1), 0);
  EXPECT_TRUE(log.Contains("does not fit its block"));
}

// A channel table named by a rule that exists but gives no channel ends the
// choice: the channels read before are kept, no other rule's table is taken.
TEST(Win, AnEmptyNamedTableKeepsTheChannelsBefore) {
  wavetest::TempDir dir;
  const std::string a = dir / "a.00", b = dir / "b.00";
  const std::string second = WinSecond(0, {ChannelBlock(1, 1, WinRamp(20, 0, 1, 0), false),
                                           ChannelBlock(4, 1, WinRamp(20, 5, 1, 0), false)});
  WinWrite(a, second);
  WinWrite(b, second);
  WinWrite(a + ".ch", kTable);
  WinWrite(b + ".ch", "# this station's table lists no channel yet\n");
  // A usable table under the other accepted name. If the reader fell through to it, channel 9
  // would replace the five channels checked below.
  WinWrite(dir / "b.ch", "0009 1 0 ST09 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n");
  // Records dialog requests, so an empty list proves that the user was not asked.
  platform::FileDialogRecorder dialogs;
  platform::LogRecorder log;
  QZ_WaveDataWin set;
  ASSERT_EQ(set.ReadFile(a, 1), 1);
  ASSERT_EQ(set.channels.size(), 5u);
  const int before = set.GetTraceCount();
  // b.00.ch exists: neither b.ch nor the dialog replaces it.
  EXPECT_EQ(set.ReadFile(b, 0), 1);
  EXPECT_TRUE(log.Contains("b.00.ch gives no channel; the 5 channels before it are kept"));
  EXPECT_TRUE(dialogs.requests.empty());
  ASSERT_EQ(set.channels.size(), 5u);
  EXPECT_EQ(set.channels[0].number, 1);
  EXPECT_GE(set.GetTraceCount(), before);
  // A fresh set with that table alone gets no traces, and says why.
  QZ_WaveDataWin fresh;
  // The read itself counts as successful; with no channel listed there is simply nothing to make
  // traces from.
  EXPECT_EQ(fresh.ReadFile(b, 1), 1);
  EXPECT_TRUE(fresh.channels.empty());
  EXPECT_EQ(fresh.GetTraceCount(), 0);
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST(Win, RecorderConfigurationGivesTheChannels) {
  // A zero-filled image of the file. The replacements below have the same length as what they
  // replace, so later offsets do not move.
  std::string cfg(493, '\0');
  auto put = [&](size_t at, int32_t v) { cfg.replace(at, 4, Be32(v)); };
  put(196, 100);  // first group: 100 samples/s, 24 bits, gains 20 dB, 0 dB, off
  put(200, 2);
  put(204, 1);
  put(208, 0);
  put(212, 24);
  // The second group's fields lie 64 bytes after the first group's: rate at 260 after 196, bits at
  // 276 after 212.
  put(260, 50);  // second group: one channel
  put(264, 1);
  put(276, 16);
  // Degrees and minutes run together: S3530.00 is 35 degrees 30 minutes south, or -35.5, and
  // E13945.000 is 139 + 45/60 = 139.75.
  cfg.replace(464, 8, "S3530.00");
  cfg.replace(474, 10, "E13945.000");
  cfg.replace(485, 5, "123.5");
  wavetest::TempDir dir;
  std::string path = dir / "rec.00";
  WinWrite(path + ".set", cfg);
  std::string file;
  for (int s = 0; s < 2; ++s)
    file += WinSecond(s, {ChannelBlock(0, 2, WinRamp(100, s, 3, 1), false),
                          ChannelBlock(1, 2, WinRamp(100, 0, 1, 0), false),
                          ChannelBlock(2, 2, WinRamp(50, 7, 0, 2), false)});
  WinWrite(path, file);
  QZ_WaveDataWin set;
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  // Two from the first group, whose third gain is off, and one from the second. Data channels are
  // numbered from 0 here.
  ASSERT_EQ(set.channels.size(), 3u);
  EXPECT_EQ(set.samplingRate, 100);
  // With a recorder configuration the file length is taken as 60 seconds, although two were
  // written. The traces are therefore 60 x 100 = 6000 samples long, and sample 199 is the last one
  // that was recorded.
  EXPECT_EQ(set.secondsPerFile, 60);
  EXPECT_STREQ(set.channels[0].component, "EHZ");
  EXPECT_STREQ(set.channels[2].component, "EHE");
  EXPECT_EQ(set.channels[2].adBits, 16);
  // The step is the range over 2 to the power of the bit count; gain code 2 stands for 20 dB and
  // divides it by a further 10, code 1 leaves it as it is.
  EXPECT_FLOAT_EQ(set.channels[0].adStep, (float)(40.0 / 10.0 / (1 << 24)));
  EXPECT_FLOAT_EQ(set.channels[1].adStep, (float)(40.0 / (1 << 24)));
  EXPECT_NEAR(set.channels[0].latitude, -35.5, 1e-5);
  EXPECT_NEAR(set.channels[0].longitude, 139.75, 1e-5);
  EXPECT_FLOAT_EQ(set.channels[0].height, 123.5f);
  ASSERT_EQ(set.GetTraceCount(), 3);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 6000);
  EXPECT_EQ(set.GetTrace(0)->samples[199], (float)WinRamp(100, 1, 3, 1)[99]);
  platform::LogRecorder log;
  // Cut to 400 of its 493 bytes, the configuration must be refused.
  WinWrite(path + ".set", cfg.substr(0, 400));
  QZ_WaveDataWin other;
  EXPECT_EQ(other.ReadFile(path, 1), 0);
  EXPECT_TRUE(log.Contains("not a recorder configuration file"));
}

// Differs from WinSecond in three ways: the time comes first, has eight BCD bytes with a
// four-digit year and hundredths, and the length counts the channel blocks alone. A sec100 of 1830
// gives the bytes 0x18 and 0x30, for 18.30 seconds.
std::string W32Second(int sec100, const std::vector<std::string>& chans) {
  std::string body;
  for (auto& c : chans) body += c;
  std::string t = {Bcd(20), Bcd(11),           Bcd(3),           Bcd(11), Bcd(14),
                   Bcd(46), Bcd(sec100 / 100), Bcd(sec100 % 100)};
  return t + Be32(0) + Be32((int64_t)body.size()) + body;
}

TEST(Win32, SecondsStretchedToTheHighestRateAndNavigation) {
  wavetest::TempDir dir;
  const char* table =
      "0001 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6 35.5 139.5 10\n"
      "0002 1 0 ST01 N 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n"
      "0003 1 0 ST01 E 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n"
      "0004 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n"
      "0005 1 0 ST09 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n";
  std::string a = dir / "201103111446_x.cnt", b = dir / "201103111447_x.cnt";
  // Both files get the same contents, with 14:46 in their time fields, so path and sample count
  // are what tell which file was loaded.
  for (const std::string& p : {a, b}) {
    WinWrite(p.substr(0, p.size() - 3) + "ch", table);
    // Four bytes stand before the first second of a WIN32 file.
    std::string f = "HEAD";
    for (int s = 0; s < 3; ++s)
      f += W32Second(1830 + 100 * s, {ChannelBlock(1, 2, WinRamp(100, 5 * s, 2, 7), true),
                                      ChannelBlock(2, 1, WinRamp(20, 0, 10, 0), true),
                                      ChannelBlock(3, 1, WinRamp(100, 1, 0, 1), true),
                                      ChannelBlock(4, 1, WinRamp(100, 2, 0, 1), true),
                                      ChannelBlock(0x77, 1, WinRamp(100, 2, 0, 1), true)});
    WinWrite(p, f);
  }
  QZ_WaveDataW32 set;
  ASSERT_EQ(set.ReadFile(a, 1), 1);
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2011/03/11");
  EXPECT_STREQ(set.GetSetHeader().acqTime, "14:46:18.30");
  ASSERT_EQ(set.GetTraceCount(), 4);           // channel 5 is absent from the data
  EXPECT_EQ(set.GetStationList().size(), 2u);  // four channels of ST01: 3 + 1
  const QZ_WaveTrace* slow = nullptr;
  for (int i = 0; i < 4; ++i)
    if (set.GetTrace(i)->hdr.winChannel == 2) slow = set.GetTrace(i);
  ASSERT_NE(slow, nullptr);
  EXPECT_DOUBLE_EQ(slow->GetDelta(), 0.01);
  EXPECT_EQ(slow->GetSampleCount(), 300);
  // Sample 50 of 100 falls near input sample 10 of 20, around 95 to 100. The tolerance of one ramp
  // step leaves the exact interpolation open.
  EXPECT_NEAR(slow->samples[50], 95.0, 10.0);  // 20 samples of 0..190 stretched over 100
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 300);

  // The shift is in minutes and carries into hour, day, month and year; the folder and the text
  // after the digits stay. The next case needs the leap day of 2020.
  EXPECT_EQ(QZ_WaveDataW32::ShiftedName(dir / "201101010000_x.cnt", -1),
            dir / "201012312359_x.cnt");
  EXPECT_EQ(QZ_WaveDataW32::ShiftedName(dir / "202002282359.cnt", 1), dir / "202002290000.cnt");
  platform::LogRecorder log;
  EXPECT_EQ(set.LoadEvent(-1, 0), 0);  // no such file: the set as it was
  EXPECT_EQ(set.GetTraceCount(), 4);
  // Appending joins the second file's 300 samples to the 300 present and moves filePath on to b.
  // LoadEvent below replaces instead, so the count falls back to 300.
  ASSERT_EQ(set.LoadNextFile(), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 600);
  EXPECT_EQ(set.filePath, b);
  ASSERT_EQ(set.LoadEvent(-1, 0), 1);
  EXPECT_EQ(set.filePath, a);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 300);
}

}  // namespace

namespace {

// A one-second WIN file of a given minute whose samples tell station and minute.
std::string MinuteFile(int yy, int mo, int d, int h, int mi, int ch, int value) {
  // Twenty equal samples, so a single one identifies the block. The file holds one second, and a
  // minute therefore adds 20 samples to a trace.
  std::string body = ChannelBlock(ch, 2, WinRamp(20, value, 0, 0), false);
  std::string t = {Bcd(yy), Bcd(mo), Bcd(d), Bcd(h), Bcd(mi), Bcd(0)};
  return Be32((int64_t)(4 + 6 + body.size())) + t + body;
}

// A recording tree: root/<station>/DATA/SHORT/... with the station's own
// channel table root/<station>/<station>.ch.
struct Tree {
  wavetest::TempDir dir;
  // Takes the year as two digits, because Bcd cannot hold more. The table is rewritten with one
  // row at each call, so a station has to keep the same channel number throughout a test.
  void Add(const std::string& station, int ch, int yy, int mo, int d, int h, int mi) {
    std::string folder = dir / station + "/";
    std::string rel = QZ_WaveDataWin::MinuteRelativePath(yy, mo, d, h, mi);
    // Cuts the file name off the relative path and creates the folders above it, since the file
    // stream in WinWrite does not create them.
    std::filesystem::create_directories(folder + rel.substr(0, rel.rfind('/')));
    char line[128];
    std::snprintf(line, sizeof line, "%04X 1 0 %s U 6 24 100.0 m/s 1.0 0.7 0 1.0e-6\n", ch,
                  station.c_str());
    WinWrite(folder + station + ".ch", line);
    // The value encodes channel and minute: channel 7 at minute 5 gives 7005.
    WinWrite(folder + rel, MinuteFile(yy, mo, d, h, mi, ch, 1000 * ch + mi));
  }
};

}  // namespace

TEST(Win, MinutesShiftAcrossDaysMonthsAndYears) {
  // Times are YYMMDDhhmm with a two-digit year. The cases cross a year both ways, reach the leap
  // day of 2004, carry 150 minutes as 2 h 30 min, and leave the time unchanged for 0.
  struct Case {
    const char* from;
    int minutes;
    const char* to;
  } cases[] = {{"0512312359", 1, "0601010000"},
               {"0601010000", -1, "0512312359"},
               {"0402282359", 1, "0402290000"},
               {"0503311010", 150, "0503311240"},
               {"0510101010", 0, "0510101010"}};
  for (const Case& c : cases) EXPECT_EQ(QZ_WaveDataWin::ShiftMinute(c.from, c.minutes), c.to);
  // Without its minute digits the text is not a valid time, and the answer is an empty string.
  EXPECT_EQ(QZ_WaveDataWin::ShiftMinute("05123123", 1), "");
  EXPECT_EQ(QZ_WaveDataWin::MinuteRelativePath(2005, 12, 1, 9, 30),
            "DATA/SHORT/051201/05120109/05120109.30");
}

TEST(Win, StationFoldersMergedNavigatedAndAppended) {
  Tree tree;
  // ST01 (channel 1) and ST02 (channel 7) hold 10:05 to 10:09; .hidden is skipped.
  for (int mi = 5; mi <= 9; ++mi) {
    tree.Add("ST01", 1, 5, 12, 1, 10, mi);
    tree.Add("ST02", 7, 5, 12, 1, 10, mi);
  }
  tree.Add(".hidden", 9, 5, 12, 1, 10, 5);
  std::string root = tree.dir.path();
  QZ_WaveDataWin set;
  platform::LogRecorder log;
  ASSERT_EQ(set.GetDataFilePath(root, "0512011005", 3), 1);
  // A merged set has no single file, so its path is made of root, first minute and number of
  // minutes.
  EXPECT_EQ(set.filePath, root + "...0512011005_3");
  ASSERT_EQ(set.GetTraceCount(), 2);
  ASSERT_EQ(set.GetStationList().size(), 2u);
  const QZ_WaveTrace* a = set.GetTrace(0);
  const QZ_WaveTrace* b = set.GetTrace(1);
  EXPECT_EQ(a->station->station, "ST01");
  EXPECT_EQ(b->station->station, "ST02");
  ASSERT_EQ(a->GetSampleCount(), 60);  // three minutes of one 20-sample second
  // Samples 0 and 20 open the minutes 10:05 and 10:06 of channel 1; sample 59 of the other trace
  // closes 10:07 of channel 7.
  EXPECT_EQ(a->samples[0], 1005.0f);
  EXPECT_EQ(a->samples[20], 1006.0f);
  EXPECT_EQ(b->samples[59], 7007.0f);
  // The next minute appended: four minutes, the path keeps its first minute.
  ASSERT_EQ(set.LoadNextFile(), 1);
  EXPECT_EQ(set.filePath, root + "...0512011005_4");
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 80);
  EXPECT_EQ(set.GetTrace(1)->samples[79], 7008.0f);
  // Stepping moves by the set's length; past the recording nothing changes.
  ASSERT_EQ(set.LoadEvent(-1, 0), -1);  // 10:01 is not recorded
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 80);
  EXPECT_EQ(set.filePath, root + "...0512011005_4");
  std::string r2 = root;
  ASSERT_EQ(set.GetDataFilePath(r2, "0512011006", 2), 1);
  ASSERT_EQ(set.LoadEvent(1, 0), 1);  // 10:08 and 10:09
  EXPECT_EQ(set.filePath, root + "...0512011008_2");
  EXPECT_EQ(set.GetTrace(0)->samples[0], 1008.0f);
  EXPECT_EQ(set.GetTrace(0)->samples[39], 1009.0f);
  // A minute held by no folder: 0, the set as it was.
  std::string r3 = root;
  EXPECT_EQ(set.GetDataFilePath(r3, "0512011100", 1), 0);
  EXPECT_EQ(set.filePath, root + "...0512011008_2");
  EXPECT_TRUE(log.Contains("No station folder"));
}

TEST(Win, SingleFileStepsAndAppendsThroughTheRecorderLayout) {
  Tree tree;
  // Three consecutive minutes on either side of New Year. The station's table lies four folders
  // above the data files and has to be found from there.
  tree.Add("ST01", 1, 5, 12, 31, 23, 59);
  tree.Add("ST01", 1, 6, 1, 1, 0, 0);
  tree.Add("ST01", 1, 6, 1, 1, 0, 1);
  const std::string folder = tree.dir / "ST01/";
  QZ_WaveDataWin set;
  platform::LogRecorder log;
  ASSERT_EQ(set.ReadFile(folder + QZ_WaveDataWin::MinuteRelativePath(5, 12, 31, 23, 59), 1), 1);
  EXPECT_EQ(set.GetTrace(0)->samples[0], 1059.0f);
  // Two appends take the two following minutes, across the year.
  ASSERT_EQ(set.LoadNextFile(), 1);
  ASSERT_EQ(set.LoadNextFile(), 1);
  ASSERT_EQ(set.GetTrace(0)->GetSampleCount(), 60);
  // The minute restarts at 0 after the year change: 1000 is 00:00 and 1001 is 00:01.
  EXPECT_EQ(set.GetTrace(0)->samples[20], 1000.0f);
  EXPECT_EQ(set.GetTrace(0)->samples[40], 1001.0f);
  EXPECT_EQ(set.LoadNextFile(), 0);  // 00:02 is not recorded
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 60);
  // Stepping back one minute from 00:01 gives 00:00 of 2006/01/01.
  ASSERT_EQ(set.LoadEvent(-1, 0), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 20);
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2006/01/01");
  ASSERT_EQ(set.LoadEvent(-1, 0), 1);
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2005/12/31");
  EXPECT_EQ(set.LoadEvent(-1, 0), -1);
}

TEST(Win, RatesUpToTheTwelveBitLimitDecodeWhole) {
  // 4095 is the largest count twelve bits can hold; 1023 and 1024 lie on either side of a power of
  // two.
  for (int rate : {1023, 1024, 2500, 4095}) {
    SCOPED_TRACE(rate);
    wavetest::TempDir dir;
    const std::string path = dir / "05120109.30";
    WinWrite(path + ".ch", "0001 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 0 1.0e-6\n");
    // The differences are 61, 61 and -119, which still fit the one signed byte of code 1.
    std::vector<int32_t> x = WinRamp(rate, -50, 1, 60);
    WinWrite(path, WinSecond(0, {ChannelBlock(1, 1, x, false)}));
    QZ_WaveDataWin set;
    ASSERT_EQ(set.ReadFile(path, 1), 1);
    ASSERT_EQ(set.GetTraceCount(), 1);
    const QZ_WaveTrace* t = set.GetTrace(0);
    ASSERT_EQ(t->GetSampleCount(), rate);
    EXPECT_DOUBLE_EQ(t->GetDelta(), 1.0 / rate);
    EXPECT_EQ(t->samples[(size_t)rate - 1], (float)x.back());
    // The remainder keeps the index inside the shortest trace: a rate of 1023 checks sample 0, the
    // higher rates sample 1023.
    EXPECT_EQ(t->samples[1023 % rate], (float)x[1023 % rate]);
  }
}

TEST(Win, TheUserNamesAChannelTableWhenNoneLiesBesideTheData) {
  wavetest::TempDir dir;
  const std::string path = dir / "a.00", w32 = dir / "201103111446.cnt";
  WinWrite(path, WinSecond(0, {ChannelBlock(1, 1, WinRamp(20, 0, 1, 0), false)}));
  // The table lies in the same folder but its name does not match the data file, so it is found
  // through the dialog alone.
  WinWrite(dir / "tables.chtbl", kTable);
  platform::FileDialogRecorder dialogs;
  platform::LogRecorder log;
  // Cancelled: nothing read.
  dialogs.Cancel();
  QZ_WaveDataWin set;
  EXPECT_EQ(set.ReadFile(path, 1), 0);
  // Answers are set up before the read that asks, and requests add up over the test: one here, a
  // second for the chosen table, a third for WIN32 at index 2.
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Specify the associated file of channel table");
  EXPECT_EQ(dialogs.requests[0].filter,
            "Channel table file(*.ch;*.chtbl;*cnf)|*.ch;*.chtbl;*.cnf|");
  EXPECT_TRUE(log.Contains("No channel table found or chosen"));
  EXPECT_EQ(set.GetTraceCount(), 0);
  // Chosen: the table is read and the file with it.
  dialogs.Answer(dir / "tables.chtbl");
  ASSERT_EQ(set.ReadFile(path, 1), 1);
  EXPECT_EQ(set.GetTraceCount(), 1);
  EXPECT_EQ(set.channels.size(), 5u);
  // WIN32 offers its own filter.
  WinWrite(w32, std::string(4, '\0'));
  dialogs.Cancel();
  QZ_WaveDataW32 w;
  EXPECT_EQ(w.ReadFile(w32, 1), 0);
  ASSERT_EQ(dialogs.requests.size(), 3u);
  EXPECT_EQ(dialogs.requests[2].filter, "Channel table file(*.ch;*.chtbl)|*.ch;*.chtbl|");
}
