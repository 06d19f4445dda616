// GSE2.1 messages read into a waveform set: the files our writer makes, the
// columns of WID2 and STA2, INT and CM6 blocks, station groups, rates, and
// what damaged files give.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/WaveDataGse.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "waveform/SacHeader.h"
#include "waveform/Gse2.h"
#include "waveform/WaveData.h"

namespace {

// A WID2 line in the columns of the GSE2.1 standard; blank fields with
// empty texts.
std::string GseWid2(const char* time, const char* station, const char* channel, const char* format,
                    int n, double rate, const char* calib = "1.000e+000",
                    const char* calper = "  1.000", const char* hang = "  0.0",
                    const char* vang = "90.0") {
  char line[160];
  std::snprintf(line, sizeof line,
                "WID2 2020/01/02 %s %-5.5s %-3.3s      %-3.3s %08d %011.6f %10s %7s        %5s %4s",
                time, station, channel, format, n, rate, calib, calper, hang, vang);
  return line;
}

std::string GseIntBlock(const std::vector<int>& v) {
  std::string s = "DAT2\n";
  for (std::size_t i = 0; i < v.size(); ++i)
    s += std::to_string(v[i]) + (i + 1 < v.size() ? " " : "\n");
  return s + "CHK2 " + std::to_string(Gse2Checksum(v.data(), int(v.size()))) + "\n";
}

std::string GseCm6Block(const std::vector<float>& v) {
  std::string s = "DAT2\n";
  WriteCm6Block(s, v.data(), int(v.size()));
  return s + "CHK2 0\n";
}

std::vector<int> GseRamp(int n, int from = 0) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[std::size_t(i)] = from + (i * 7) % 23 - 11;
  return v;
}

}  // namespace

// Hand-made CM6 text: "+" 0, "-" 1, "F" -1 (sign bit 16), "UE" 16 (a
// continued first group of 0 and a second group of 16); two running sums
// undo the two differences.
TEST(GseRead, Cm6DecodesByTheStandardsAlphabet) {
  std::vector<int32_t> v;
  ASSERT_TRUE(unpackcm6("+-FUE", v, 0, 0));
  EXPECT_EQ(v, (std::vector<int32_t>{0, 1, -1, 16}));
  ASSERT_TRUE(unpackcm6("+-FUE", v, 0, 2));
  EXPECT_EQ(v, (std::vector<int32_t>{0, 1, 1, 17}));
  // A count limit stops early; a continued value at the end keeps what it has.
  platform::LogRecorder log;
  ASSERT_TRUE(unpackcm6("+-FUE", v, 2, 0));
  EXPECT_EQ(v, (std::vector<int32_t>{0, 1}));
  ASSERT_TRUE(unpackcm6("-U", v, 0, 0));
  EXPECT_EQ(v, (std::vector<int32_t>{1, 0}));
  // Our writer's text decodes to the truncated samples, large ones too.
  std::vector<float> x;
  for (int i = 0; i < 400; ++i) x.push_back(float(std::lround(3e6 * std::sin(i * 0.07))) + 0.75f);
  std::string text;
  ASSERT_GT(WriteCm6Block(text, x.data(), int(x.size())), 0);
  std::string joined;
  for (char c : text)
    if (c != '\n') joined += c;
  ASSERT_TRUE(unpackcm6(joined, v, 0, 2));
  ASSERT_EQ(v.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(v[i], int32_t(x[i])) << i;
}

// What our writer makes reads back: stations, positions, channels, the
// calibration as the amplitude factor, samples truncated to integers, the
// set header; the sample file of the program reads whole.
TEST(GseRead, WrittenFilesReadBack) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  QZ_WaveData set;
  std::strcpy(set.GetSetHeader().acqDate, "2021/07/08");
  std::strcpy(set.GetSetHeader().acqTime, "09:10:11");
  CStationObj* a = set.AddStation(std::make_unique<CStationObj>("NT", "AAA"));
  CStationObj* b = set.AddStation(std::make_unique<CStationObj>("NT", "BBBB"));
  a->latitude = 35.5f, a->longitude = 139.25f, a->elevation = 250, a->selected = 1;
  b->latitude = -12.125f, b->longitude = -77.5f, b->elevation = 1500, b->selected = 1;
  const char* channels[] = {"HHE", "HHN", "HHZ", "BHZ"};
  for (int i = 0; i < 4; ++i) {
    auto t = std::make_unique<QZ_WaveTrace>(300);
    t->hdr.delta = 0.01;
    t->hdr.ampFactor = 2.5e-7 * (i + 1);
    t->hdr.cmpaz = i == 0 ? 90 : 0;
    t->hdr.cmpinc = i == 2 || i == 3 ? 0 : 90;
    std::strcpy(t->hdr.channel, channels[i]);
    t->station = i < 3 ? a : b;
    for (int k = 0; k < 300; ++k)
      t->samples[std::size_t(k)] = float((k * 37 + i * 11) % 2001 - 1000) + 0.5f;
    set.AddTrace(std::move(t));
  }
  // INT data: twenty values a line, the checksum after them.
  const std::string ints = folder + "int.gse";
  ASSERT_EQ(WriteGse21File(ints, set, 0, 25, "INT"), 1);
  {
    const std::string text = map_test::ReadAll(ints);
    const std::size_t at = text.find("DAT2\n") + 5;
    const std::size_t l1 = text.find('\n', at), l2 = text.find('\n', l1 + 1);
    EXPECT_EQ(l1 - at, 20u * 9);
    EXPECT_EQ(l2 - l1 - 1, 5u * 9);
    EXPECT_EQ(text.compare(l2 + 1, 5, "CHK2 "), 0);
    QZ_WaveDataGSE back;
    platform::LogRecorder log;
    ASSERT_EQ(back.ReadFile(ints, 1), 1);
    EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().text;
    ASSERT_EQ(back.GetTraceCount(), 4);
    for (int k = 0; k < 25; ++k)
      EXPECT_EQ(back.GetTrace(3)->samples[std::size_t(k)],
                std::trunc(set.GetTrace(3)->samples[std::size_t(k)]));
  }
  const std::string path = folder + "out.gse";
  ASSERT_EQ(WriteGse21File(path, set, 0, 300), 1);
  QZ_WaveDataGSE back;
  platform::LogRecorder log;
  ASSERT_EQ(back.ReadFile(path, 1), 1);
  EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().text;
  ASSERT_EQ(back.GetTraceCount(), 4);
  ASSERT_EQ(back.stations.size(), 2u);
  const CStationObj& s = *back.stations[0];
  EXPECT_EQ(s.network, "??");
  EXPECT_EQ(s.station, "AAA");
  EXPECT_EQ(s.key, "??AAA");
  EXPECT_FLOAT_EQ(s.latitude, 35.5f);
  EXPECT_FLOAT_EQ(s.longitude, 139.25f);
  EXPECT_FLOAT_EQ(s.elevation, 250.0f) << "written in km, read back in metres";
  EXPECT_FLOAT_EQ(back.stations[1]->elevation, 1500.0f);
  EXPECT_EQ(s.description, "Extract from GSE file");
  EXPECT_EQ(s.value16[1], 24);
  EXPECT_EQ(s.selected, 0);
  EXPECT_STREQ(back.GetSetHeader().acqDate, "2021/07/08");
  EXPECT_STREQ(back.GetSetHeader().acqTime, "09:10:11");
  EXPECT_STREQ(back.GetSetHeader().note, "GSE File:out.gse");
  EXPECT_STREQ(back.GetSetHeader().waveUnits, "mm/s");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QZ_WaveTrace* t = back.GetTrace(i);
    const QZ_WaveTrace* o = set.GetTrace(i);
    EXPECT_EQ(t->hdr.traceNumber, i);
    EXPECT_STREQ(t->hdr.channel, channels[i]);
    EXPECT_EQ(t->station, back.stations[i < 3 ? 0 : 1].get());
    ASSERT_EQ(t->GetSampleCount(), 300);
    EXPECT_NEAR(t->GetDelta(), 0.01, 1e-12);
    EXPECT_NEAR(t->GetAmplitudeFactor() / o->GetAmplitudeFactor(), 1.0, 1e-3);
    EXPECT_EQ(t->hdr.cmpaz, o->hdr.cmpaz);
    EXPECT_EQ(t->hdr.cmpinc, o->hdr.cmpinc);
    for (int k = 0; k < 300; ++k)
      ASSERT_EQ(t->samples[std::size_t(k)], std::trunc(o->samples[std::size_t(k)])) << k;
    const QZ_SacHeader* h = t->GetSacHeader();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->npts, 300);
    EXPECT_EQ(h->idep, 6);
    EXPECT_NEAR(h->e, 3.0, 1e-5);
    EXPECT_EQ(h->nzyear, 2021);
    EXPECT_EQ(h->nzhour, 9);
  }
  // The program's sample: four stations of three components.
  QZ_WaveDataGSE sample;
  ASSERT_EQ(sample.ReadFile(std::string(LV_SAMPLES) + "/waveform/event.gse", 1), 1);
  EXPECT_EQ(sample.GetTraceCount(), 12);
  EXPECT_EQ(sample.stations.size(), 4u);
  // A missing file leaves the set as it was.
  EXPECT_EQ(sample.ReadFile(folder + "none.gse", 1), 0);
  EXPECT_EQ(sample.GetTraceCount(), 12);
}

// The Part's edge cases, each a message of its own.
TEST(GseRead, RatesGroupsAndBlocks) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> counts;     // samples of the traces
    std::vector<double> deltas;  // their intervals
    int stations;
  };
  const std::string head = "BEGIN GSE2.1\nMSG_TYPE data\nDATA_TYPE WAVEFORM GSE2.1:INT\n";
  const std::vector<int> r100 = GseRamp(100), r50 = GseRamp(50);
  Case cases[] = {
      {"100 and 50 Hz: all at 0.01 s",
       head + GseWid2("00:00:00.000", "AAA", "HHZ", "INT", 100, 100) + "\n" + GseIntBlock(r100) +
           GseWid2("00:00:00.000", "BBB", "HHZ", "INT", 50, 50) + "\n" + GseIntBlock(r50),
       {100, 100},
       {0.01, 0.01},
       2},
      {"99.6 Hz beside 100 Hz keeps its rate",
       head + GseWid2("00:00:00.000", "AAA", "HHZ", "INT", 100, 100) + "\n" + GseIntBlock(r100) +
           GseWid2("00:00:00.000", "BBB", "HHZ", "INT", 100, 99.6) + "\n" + GseIntBlock(r100),
       {100, 100},
       {0.01, 1 / 99.6},
       2},
      {"99.6 Hz alone goes to 99 Hz",
       head + GseWid2("00:00:00.000", "AAA", "HHZ", "INT", 100, 99.6) + "\n" + GseIntBlock(r100),
       {99},
       {1 / 99.0},
       1},
      {"three channels 0.5 s apart: the latest start and a common length",
       head + GseWid2("00:00:00.500", "AAA", "HHZ", "INT", 100, 100) + "\n" + GseIntBlock(r100) +
           GseWid2("00:00:00.000", "AAA", "HHN", "INT", 100, 100) + "\n" + GseIntBlock(r100) +
           GseWid2("00:00:00.000", "AAA", "HHE", "INT", 100, 100) + "\n" + GseIntBlock(r100),
       {50, 50, 50},
       {0.01, 0.01, 0.01},
       1},
      {"two channels stay as they are",
       head + GseWid2("00:00:00.500", "AAA", "HHZ", "INT", 100, 100) + "\n" + GseIntBlock(r100) +
           GseWid2("00:00:00.000", "AAA", "HHN", "INT", 60, 100) + "\n" + GseIntBlock(GseRamp(60)),
       {100, 60},
       {0.01, 0.01},
       1},
      {"a station again after another: a second record",
       head + GseWid2("00:00:00.000", "AAA", "HHZ", "INT", 10, 100) + "\n" +
           GseIntBlock(GseRamp(10)) + GseWid2("00:00:00.000", "BBB", "HHZ", "INT", 10, 100) + "\n" +
           GseIntBlock(GseRamp(10)) + GseWid2("00:00:00.000", "AAA", "HHN", "INT", 10, 100) + "\n" +
           GseIntBlock(GseRamp(10)),
       {10, 10, 10},
       {0.01, 0.01, 0.01},
       3},
      {"other sub-formats give zeros; STA2 and DAT2 before WID2 are ignored",
       head +
           "STA2 NT         35.00000  139.00000              0.100 0.000\nDAT2\n1 2 3\nCHK2 0\n" +
           GseWid2("00:00:00.000", "AAA", "HHZ", "CM8", 4, 100) + "\nDAT2\nabcd\nCHK2 0\n",
       {4},
       {0.01},
       1},
      {"a count the file cannot hold leaves the trace out",
       head + GseWid2("00:00:00.000", "AAA", "HHZ", "INT", 99999999, 100) + "\n" +
           GseIntBlock(r50) + GseWid2("00:00:00.000", "AAA", "HHN", "INT", 50, 0) + "\n" +
           GseIntBlock(r50),
       {},
       {},
       1},
      {"no WID2 line: an empty set", head + "STOP\n", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogRecorder log;
    QZ_WaveDataGSE set;
    ASSERT_EQ(set.ReadGseText(c.text, "case.gse", 1), 1);
    ASSERT_EQ(set.GetTraceCount(), int(c.counts.size()));
    EXPECT_EQ(int(set.stations.size()), c.stations);
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      EXPECT_EQ(set.GetTrace(int(i))->GetSampleCount(), c.counts[i]) << i;
      EXPECT_NEAR(set.GetTrace(int(i))->GetDelta(), c.deltas[i], 1e-9) << i;
    }
  }
}

TEST(GseRead, ColumnsValuesAndTheLastCm6Sample) {
  platform::LogRecorder log;
  // INT lines with commas, semicolons and no closing separator; a blank
  // calibration period reads 1.0, blank angles repeat the last ones.
  const std::string text =
      "BEGIN GSE2.1\n" +
      GseWid2("12:34:56.789", "XY1", "BHN", "INT", 7, 20, "3.000e+000", "  2.000", " 45.0",
              "80.0") +
      "\nSTA2 NT         -5.25000   10.50000 WGS-84       1.500 0.250\nDAT2\n1, 2,3\n 4;5;6\n7 8 "
      "9\nCHK2 28\n" +
      GseWid2("12:34:56.789", "XY1", "BHZ", "INT", 3, 20, "3.000e+000", "", "", "") +
      "\nDAT2\n10\t20\t30\nCHK2 999\n" + GseWid2("12:34:56.789", "XY2", "BH1", "CM6", 3, 20) + "\n";
  // A CM6 block whose last value jumps by 150000: it takes the one before.
  std::string cm6 = GseCm6Block({5, 6, 150006});
  QZ_WaveDataGSE set;
  ASSERT_EQ(set.ReadGseText(text + cm6, "cols.gse", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 3);
  const QZ_WaveTrace* n = set.GetTrace(0);
  EXPECT_EQ(std::vector<float>(n->samples.begin(), n->samples.begin() + 7),
            (std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_STREQ(n->hdr.lineId, "XY1  :BHN");
  EXPECT_STREQ(n->hdr.note, "Angle(H:  45, V: 80)");
  EXPECT_DOUBLE_EQ(n->hdr.calper, 2.0);
  EXPECT_NEAR(n->GetAmplitudeFactor(), 3.0 * 1e-6 * 2 * M_PI / 2.0, 1e-15);
  const CStationObj& st = *set.stations[0];
  EXPECT_FLOAT_EQ(st.latitude, -5.25f);
  EXPECT_FLOAT_EQ(st.longitude, 10.5f);
  EXPECT_FLOAT_EQ(st.elevation, 1250.0f) << "(elevation - depth) in metres";
  EXPECT_EQ(st.extra, "WGS-84");
  EXPECT_DOUBLE_EQ(n->hdr.rz, 1250.0);
  const QZ_WaveTrace* z = set.GetTrace(1);
  EXPECT_EQ(std::vector<float>(z->samples.begin(), z->samples.begin() + 3),
            (std::vector<float>{10, 20, 30}));
  EXPECT_DOUBLE_EQ(z->hdr.calper, 1.0);
  EXPECT_DOUBLE_EQ(z->hdr.cmpaz, 45.0);
  EXPECT_DOUBLE_EQ(z->hdr.cmpinc, 80.0);
  const QZ_WaveTrace* one = set.GetTrace(2);
  EXPECT_STREQ(one->hdr.channel, "BH1") << "the channel as the file gives it";
  EXPECT_EQ(std::vector<float>(one->samples.begin(), one->samples.begin() + 3),
            (std::vector<float>{5, 6, 6}));
  EXPECT_STREQ(set.GetSetHeader().acqTime, "12:34:56");
  EXPECT_NEAR(n->hdr.beginJulian, JulianDayOfDate(2020, 1, 2, 12, 34, 56.789f, 0), 1e-8);
  // The checksums: the first block agrees, the second does not (told).
  int told = 0;
  for (const auto& e : log.Entries())
    told += e.text.find("CHK2 of XY1   BHZ is 999") != std::string::npos;
  EXPECT_EQ(told, 1);
  // Appended to a set that is not cleared, the traces come after its own.
  ASSERT_EQ(set.ReadGseText(text + cm6, "cols.gse", 0), 1);
  EXPECT_EQ(set.GetTraceCount(), 6);
  EXPECT_EQ(set.GetTrace(5)->hdr.traceNumber, 5);
}

// The event layer reads GSE files as its waveform set.
TEST(GseRead, TheEventLayerLoadsAGseFile) {
  platform::LogRecorder log;
  QZ_GmapSeisEvt layer("", "Seismic Events");
  ASSERT_EQ(layer.LoadWaveformFile(std::string(LV_SAMPLES) + "/waveform/event.gse"), 12)
      << layer.LastError();
  ASSERT_NE(layer.GetWaveData(), nullptr);
  EXPECT_NE(dynamic_cast<QZ_WaveDataGSE*>(layer.GetWaveData()), nullptr);
  EXPECT_EQ(layer.GetWaveData()->stations.size(), 4u);
}

// A CM6 data line may begin with the letters "CHK2" (second differences 14,
// -3, -6 and 4 are the characters C, H, K and 2): it is data, and only the
// line of "CHK2", blanks and a number ends the block. Every one of 750
// samples is kept, the checksum is verified, and a wrong one is told.
// Channel codes come without the blanks that pad their columns.
TEST(GseRead, DataLineBeginningWithChk2KeepsEverySampleAndTheChecksumIsVerified) {
  const int n = 750;
  // The line length of the writer: the characters of one line of
  // one-character values.
  std::vector<float> probe(n, 0.0f);
  std::string probeText;
  WriteCm6Block(probeText, probe.data(), n);
  const std::size_t lineLength = probeText.find('\n');
  ASSERT_NE(lineLength, std::string::npos);
  ASSERT_LT(lineLength + 4, std::size_t(n));
  // Second differences of one character each, C H K 2 at a line's start.
  std::vector<int> d2(n);
  for (int i = 0; i < n; ++i) d2[std::size_t(i)] = (i * 7) % 15 - 7;
  const int pattern[4] = {14, -3, -6, 4};
  for (int k = 0; k < 4; ++k) d2[lineLength + std::size_t(k)] = pattern[k];
  std::vector<int> x(n);
  long long d1 = 0, v = 0;
  for (int i = 0; i < n; ++i) {
    d1 += d2[std::size_t(i)];
    v += d1;
    x[std::size_t(i)] = int(v);
  }
  std::vector<float> xf(x.begin(), x.end());
  std::string block = "DAT2\n";
  WriteCm6Block(block, xf.data(), n);
  ASSERT_NE(block.find("\nCHK2"), std::string::npos) << "a data line begins with CHK2";
  const int sum = Gse2Checksum(x.data(), n);
  for (const bool right : {true, false}) {
    SCOPED_TRACE(right ? "right checksum" : "wrong checksum");
    const std::string text = "BEGIN GSE2.1\n" +
                             GseWid2("01:02:03.000", "AB1", "HZ", "CM6", n, 100) + "\n" + block +
                             "CHK2   " + std::to_string(right ? sum : sum + 1) + "\n";
    platform::LogRecorder log;
    QZ_WaveDataGSE set;
    ASSERT_EQ(set.ReadGseText(text, "chk2.gse", 1), 1);
    ASSERT_EQ(set.GetTraceCount(), 1);
    const QZ_WaveTrace* t = set.GetTrace(0);
    ASSERT_EQ(t->GetSampleCount(), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(t->samples[std::size_t(i)], xf[std::size_t(i)]) << i;
    int told = 0;
    for (const auto& e : log.Entries()) told += e.text.find("CHK2 of AB1") != std::string::npos;
    EXPECT_EQ(told, right ? 0 : 1);
    // "HZ" fills two of the three channel columns: no padding.
    EXPECT_STREQ(t->hdr.lineId, "AB1  :HZ");
    EXPECT_STREQ(t->hdr.channel, "HZ");
  }
}

// The channel field of columns 36-38 read as the format lays it out, padded
// on either side; a block whose CHK2 does not match its samples is read and
// marked, or left out, as the policy says, and a message box names it.
TEST(GseRead, ChannelFieldAsLaidOutAndTheChecksumPolicy) {
  struct Field {
    const char* columns;  // columns 36-38 as written
    const char* channel;  // as read
  } fields[] = {{"  Z", "Z"}, {"Z  ", "Z"}, {" BZ", "BZ"}, {"SHZ", "SHZ"}, {"   ", "???"}};
  for (const Field& f : fields) {
    std::string line = GseWid2("02:33:49.850", "RJOB", "", "INT", 3, 100);
    line.replace(35, 3, f.columns);
    QZ_WaveDataGSE set;
    ASSERT_EQ(set.ReadGseText("BEGIN GSE2.1\n" + line + "\n" + GseIntBlock({1, 2, 3}), "ch.gse", 1),
              1);
    ASSERT_EQ(set.GetTraceCount(), 1) << f.columns;
    EXPECT_STREQ(set.GetTrace(0)->hdr.channel, f.channel) << "[" << f.columns << "]";
    EXPECT_EQ(SacGetText(set.GetTrace(0)->GetSacHeader()->kcmpnm, 8),
              std::string(f.channel) == "???" ? "???" : f.channel);
  }
  // Two traces, the second's CHK2 one off its samples.
  const std::vector<int> a = GseRamp(40), b = GseRamp(40, 5);
  std::string bad = GseIntBlock(b);
  const std::size_t at = bad.rfind("CHK2 ");
  bad = bad.substr(0, at) + "CHK2 " + std::to_string(Gse2Checksum(b.data(), 40) + 1) + "\n";
  const std::string text = "BEGIN GSE2.1\n" + GseWid2("00:00:00.000", "ST1", "HHN", "INT", 40, 50) +
                           "\n" + GseIntBlock(a) +
                           GseWid2("00:00:00.000", "ST1", "HHZ", "INT", 40, 50) + "\n" + bad;
  for (const int policy : {QZ_WaveDataGSE::kMarkBadChecksum, QZ_WaveDataGSE::kRefuseBadChecksum}) {
    SCOPED_TRACE(policy == QZ_WaveDataGSE::kMarkBadChecksum ? "mark" : "refuse");
    platform::MessageRecorder boxes;
    platform::LogRecorder log;
    QZ_WaveDataGSE set;
    set.checksumPolicy = policy;
    ASSERT_EQ(set.ReadGseText(text, "broken.gse", 1), 1);
    ASSERT_EQ(set.badChecksums, std::vector<std::string>{"ST1:HHZ"});
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.Saw("broken.gse: the CHK2 checksum of ST1:HHZ does not match"));
    EXPECT_STREQ(set.GetTrace(0)->hdr.channel, "HHN");
    EXPECT_EQ(std::string(set.GetTrace(0)->hdr.note).find("CHK2"), std::string::npos);
    if (policy == QZ_WaveDataGSE::kMarkBadChecksum) {
      ASSERT_EQ(set.GetTraceCount(), 2);
      EXPECT_TRUE(boxes.Saw("read and marked"));
      EXPECT_NE(std::string(set.GetTrace(1)->hdr.note).find("CHK2 mismatch"), std::string::npos);
      EXPECT_EQ(set.GetTrace(1)->samples[39], float(b[39]));
    } else {
      ASSERT_EQ(set.GetTraceCount(), 1);
      EXPECT_TRUE(boxes.Saw("left out"));
    }
  }
}
