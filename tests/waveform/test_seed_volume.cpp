// SEED volumes: control headers (volume, dictionary and station headers,
// blockettes that run across logical records) written byte by byte from the
// published layout, with data records packed by libmseed; samples checked
// against libmseed's own decode of the same records.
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

using SeedVolumeBytes = std::vector<uint8_t>;
constexpr int kLogical = 256;  // logical record length of the test volumes

void SeedVolumeWriteBytes(const std::string& path, const SeedVolumeBytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write((const char*)b.data(), (std::streamsize)b.size());
}

// Control headers written with blank-padded numbers ("  21" for "0021") in
// their sequence numbers and blockette types and lengths, as some writers do.
bool gBlankPadded = false;

// One blockette: type, length (of the whole blockette) and body.
std::string Blockette(int type, const std::string& body) {
  char head[24];
  std::snprintf(head, sizeof head, gBlankPadded ? "%3d%4d" : "%03d%04d", type % 1000,
                ((int)body.size() + 7) % 10000);
  return head + body;
}

// Control headers of one type cut into logical records; a blockette that
// does not fit goes on in the next record, which is marked as a continuation.
void AppendControl(SeedVolumeBytes& out, int& sequence, char type, const std::string& stream) {
  size_t at = 0;
  bool first = true;
  while (at < stream.size() || first) {
    char head[24];
    std::snprintf(head, sizeof head, gBlankPadded ? "%6d%c%c" : "%06d%c%c", sequence++, type,
                  first ? ' ' : '*');
    std::string rec(head, 8);
    size_t take = std::min(stream.size() - at, (size_t)kLogical - 8);
    rec += stream.substr(at, take);
    at += take;
    rec.resize(kLogical, ' ');
    out.insert(out.end(), rec.begin(), rec.end());
    first = false;
  }
}

std::string Station(const char* sta, const char* lat, const char* lon, const char* elev,
                    const char* net) {
  std::string b = sta;
  b.resize(5, ' ');
  b += lat;   // D[10]
  b += lon;   // D[11]
  b += elev;  // D[7]
  b += "0003000Test site~000"
       "3210"
       "10"
       "2020,001~~N";
  b += net;
  return Blockette(50, b);
}

std::string Channel(const char* loc, const char* cha, const char* lat, const char* lon,
                    const char* dip, const char* rate) {
  std::string b = std::string(loc) + cha +
                  "0000000"
                  "~"
                  "001000";
  b += lat;
  b += lon;
  b += "  120.0"
       "  0.0"
       "  0.0";
  b += dip;
  b += "0011"
       "08";
  b += rate;  // D[10]
  b += "0.0000E+00"
       "0000"
       "CG~2020,001~~N";
  return Blockette(52, b);
}

std::string Sensitivity(const char* value) {
  return Blockette(58, std::string("00") + value +
                           "+1.00000E+00"
                           "00");
}

// The control headers of a volume with one station and three channels: BHZ,
// LHZ (far from any special place) and EHN (no data).
SeedVolumeBytes ControlHeaders(int& sequence) {
  SeedVolumeBytes out;
  AppendControl(out, sequence, 'V', Blockette(10, "02.308~~~Test~Label~"));
  AppendControl(out, sequence, 'A',
                Blockette(30,
                          "Steim2 Integer Compression Format~0011050"
                          "00") +
                    Blockette(34, "001M/S~Velocity in meters per second~"));
  std::string s = Station("ABC", "+35.500000", "+139.250000", "  120.0", "XX");
  s += Channel("00", "BHZ", "+35.500000", "+139.250000", "-90.0", "1.0000E+02");
  s += Sensitivity("+6.00000E+08");
  s += Channel("00", "LHZ", "+35.500000", "+139.250000", "-90.0", "1.0000E+00");
  s += Sensitivity("+2.00000E+08");
  s += Channel("00", "EHN", "+35.500000", "+139.250000", "  0.0", "2.0000E+02");
  s += Sensitivity("+1.00000E+08");
  AppendControl(out, sequence, 'S', s);
  return out;
}

std::vector<int32_t> SeedVolumeSignal(int n, int seed) {
  std::mt19937 rng((unsigned)seed);
  std::vector<int32_t> v((size_t)n);
  int32_t x = 0;
  for (int i = 0; i < n; ++i) {
    int32_t lim = (i / 50) % 3 == 0 ? 9 : (i / 50) % 3 == 1 ? 3000 : 200000;
    x += (int32_t)(rng() % (2u * (uint32_t)lim + 1)) - lim;
    v[(size_t)i] = x;
  }
  return v;
}

TEST(SeedVolume, RecognisedByItsFirstRecordNotByItsName) {
  int seq = 1;
  SeedVolumeBytes v = ControlHeaders(seq);
  EXPECT_TRUE(QZ_WaveDataSeed::LooksLikeVolume(v.data(), v.size()));
  SeedVolumeBytes d(64, ' ');
  std::memcpy(d.data(), "000001D 0101010", 15);
  EXPECT_FALSE(QZ_WaveDataSeed::LooksLikeVolume(d.data(), d.size()));
}

TEST(SeedVolume, HeadersAloneGiveChannelsButNoTrace) {
  int seq = 1;
  SeedVolumeBytes v = ControlHeaders(seq);
  ASSERT_GT(v.size(), (size_t)kLogical * 3);  // the station headers span records
  wavetest::TempDir dir;
  SeedVolumeWriteBytes(dir / "headers.seed", v);
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  EXPECT_EQ(set.ReadFile(dir / "headers.seed", 1), 0);
  EXPECT_TRUE(log.Contains("holds no readable data records (3 channels"));
  EXPECT_TRUE(set.GetStationList().empty());  // nothing kept of a volume without data
  ASSERT_EQ(set.channels.size(), 3u);
  const QZ_SeedChannel& c = set.channels[1];
  EXPECT_EQ(c.channel, "LHZ");
  EXPECT_EQ(c.location, "00");
  EXPECT_EQ(c.key, "XXABC");
  EXPECT_DOUBLE_EQ(c.latitude, 35.5);
  EXPECT_DOUBLE_EQ(c.longitude, 139.25);
  EXPECT_FLOAT_EQ(c.dip, -90.0f);
  EXPECT_EQ(c.formatCode, 11);
  EXPECT_EQ(c.recordExponent, 8);
  EXPECT_FLOAT_EQ(c.sampleRate, 1.0f);
  EXPECT_DOUBLE_EQ(c.sensitivity, 2e8);
  EXPECT_EQ(c.signalUnit, 1);
  EXPECT_TRUE(c.bigEndian);
  EXPECT_EQ(set.FindChannel(0, "XXABC", "LHZ"), 1);
  EXPECT_EQ(set.FindChannel(0, "XX", "EHN"), 2);
  EXPECT_EQ(set.FindChannel(2, "XXABC", "BHZ"), 3);  // none from 2 on
  EXPECT_EQ(set.FindChannel(0, "YY", "BHZ"), 3);
  // A volume cut inside its station headers loses only what is cut.
  SeedVolumeBytes cut(v.begin(), v.begin() + kLogical * 2 + 100);
  SeedVolumeWriteBytes(dir / "cut.seed", cut);
  QZ_WaveDataSeed set2;
  EXPECT_EQ(set2.ReadFile(dir / "cut.seed", 1), 0);
  EXPECT_LE(set2.channels.size(), 1u);
}

// The same volume with blank-padded numbers is recognised and read alike.
TEST(SeedVolume, BlankPaddedNumbersInControlHeaders) {
  gBlankPadded = true;
  int seq = 1;
  SeedVolumeBytes v = ControlHeaders(seq);
  gBlankPadded = false;
  ASSERT_EQ(std::string(v.begin(), v.begin() + 15), "     1V  10  27");
  EXPECT_TRUE(QZ_WaveDataSeed::LooksLikeVolume(v.data(), v.size()));
  // Blanks pad a number; they do not split one or stand for it.
  for (const char* head : {"     1V 1 0  27", "000001V 010    ", "      V 010  27"}) {
    SeedVolumeBytes b = v;
    std::memcpy(b.data(), head, 15);
    EXPECT_FALSE(QZ_WaveDataSeed::LooksLikeVolume(b.data(), b.size())) << head;
  }
  wavetest::TempDir dir;
  SeedVolumeWriteBytes(dir / "padded.seed", v);
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  EXPECT_EQ(set.ReadFile(dir / "padded.seed", 1), 0);
  EXPECT_TRUE(log.Contains("holds no readable data records (3 channels"));
  ASSERT_EQ(set.channels.size(), 3u);
  EXPECT_EQ(set.channels[0].channel, "BHZ");
  EXPECT_EQ(set.channels[1].key, "XXABC");
  EXPECT_DOUBLE_EQ(set.channels[1].sensitivity, 2e8);
  EXPECT_EQ(set.channels[2].recordExponent, 8);
}

#ifdef LV_HAVE_LIBMSEED

void Collect(char* rec, int len, void* h) {
  static_cast<std::vector<SeedVolumeBytes>*>(h)->emplace_back((uint8_t*)rec, (uint8_t*)rec + len);
}

std::vector<SeedVolumeBytes> Pack(const char* cha, double rate, int64_t startUs,
                                  const std::vector<int32_t>& x) {
  MSRecord* msr = msr_init(nullptr);
  std::strcpy(msr->network, "XX");
  std::strcpy(msr->station, "ABC");
  std::strcpy(msr->location, "00");
  std::strcpy(msr->channel, cha);
  msr->dataquality = 'D';
  msr->starttime = startUs;
  msr->samprate = rate;
  msr->encoding = DE_STEIM2;
  msr->byteorder = 1;
  msr->reclen = kLogical;
  std::vector<int32_t> copy = x;
  msr->datasamples = copy.data();
  msr->numsamples = (int64_t)copy.size();
  msr->sampletype = 'i';
  std::vector<SeedVolumeBytes> out;
  int64_t packed = 0;
  msr_pack(msr, Collect, &out, &packed, 1, 0);
  msr->datasamples = nullptr;
  msr_free(&msr);
  return out;
}

// libmseed's decode of each record: start (us) and samples.
std::vector<std::pair<int64_t, std::vector<int32_t>>> SeedVolumeLmDecode(
    const std::vector<SeedVolumeBytes>& recs) {
  std::vector<std::pair<int64_t, std::vector<int32_t>>> out;
  for (const SeedVolumeBytes& r : recs) {
    MSRecord* msr = nullptr;
    SeedVolumeBytes copy = r;
    if (msr_parse((char*)copy.data(), (uint64_t)copy.size(), &msr, 0, 1, 0) != MS_NOERROR) break;
    std::vector<int32_t> v((int32_t*)msr->datasamples,
                           (int32_t*)msr->datasamples + msr->numsamples);
    out.push_back({msr->starttime, v});
    msr_free(&msr);
  }
  return out;
}

TEST(SeedVolume, DataRecordsTakeTheirChannelsHeadersAndLibmseedsSamples) {
  const int64_t t0 = ((int64_t)(lv_wave::DaysFromCivil(2020, 3, 1)) * 86400 + 3600) * 1000000LL;
  std::vector<int32_t> bz = SeedVolumeSignal(3000, 1), lz = SeedVolumeSignal(120, 2);
  std::vector<SeedVolumeBytes> bhz = Pack("BHZ", 100.0, t0, bz);
  std::vector<SeedVolumeBytes> lhz = Pack("LHZ", 1.0, t0 + 5000000, lz);
  ASSERT_GT(bhz.size(), 3u);
  ASSERT_GT(lhz.size(), 1u);
  const auto lmB = SeedVolumeLmDecode(bhz), lmL = SeedVolumeLmDecode(lhz);
  ASSERT_EQ(lmB.size(), bhz.size());
  // The LHZ records lose their blockette 1000: the channel header gives
  // their length, encoding and word order.
  for (SeedVolumeBytes& r : lhz) {
    r[39] = 0;
    r[46] = r[47] = 0;
  }
  int seq = 1;
  SeedVolumeBytes vol = ControlHeaders(seq);
  std::vector<SeedVolumeBytes> data = bhz;
  data.insert(data.end(), lhz.begin(), lhz.end());
  std::mt19937 rng(5);
  std::shuffle(data.begin(), data.end(), rng);
  for (SeedVolumeBytes& r : data) {
    char s[24];
    std::snprintf(s, sizeof s, "%06d", seq++ % 1000000);
    std::memcpy(r.data(), s, 6);
    vol.insert(vol.end(), r.begin(), r.end());
  }
  wavetest::TempDir dir;
  SeedVolumeWriteBytes(dir / "event.dat", vol);  // any name: the content tells a volume
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  ASSERT_EQ(set.ReadFile(dir / "event.dat", 1), 1);
  EXPECT_EQ(set.refusedRecords, 0);
  EXPECT_TRUE(set.breaks.empty());
  ASSERT_EQ(set.GetTraceCount(), 2);
  const QZ_WaveTrace* b = nullptr;
  const QZ_WaveTrace* l = nullptr;
  for (int i = 0; i < 2; ++i)
    (std::strcmp(set.GetTrace(i)->hdr.channel, "BHZ") == 0 ? b : l) = set.GetTrace(i);
  ASSERT_TRUE(b && l);
  ASSERT_STREQ(l->hdr.channel, "LHZ");  // kept wherever the station is
  EXPECT_EQ(b->GetSampleCount(), 3000);
  EXPECT_NEAR(b->GetDelta(), 0.01, 1e-15);
  for (const auto& [us, v] : lmB) {
    int first = (int)((us - t0) / 10000);
    for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(b->samples[first + k], (float)v[k]);
  }
  // LHZ starts 5 s after BHZ: it keeps its samples and starts later.
  EXPECT_NEAR(l->GetDelta(), 1.0, 1e-15);
  const int lOffset = l->GetSampleCount() - (int)lz.size();
  ASSERT_GE(lOffset, 0);
  EXPECT_NEAR(lOffset * l->GetDelta() + l->GetStartTime(), 5.0, 1e-9);
  for (size_t k = 0; k < lz.size(); ++k) ASSERT_EQ(l->samples[lOffset + k], (float)lz[k]) << k;
  // Headers: unit and gain from blockettes 34 and 58, position and
  // orientation from blockette 52, station from blockette 50.
  EXPECT_STREQ(b->hdr.unit, "mm/s");
  EXPECT_NEAR(b->hdr.ampFactor, 1000.0 / 6e8, 1e-15);
  EXPECT_NEAR(l->hdr.ampFactor, 1000.0 / 2e8, 1e-15);
  EXPECT_DOUBLE_EQ(b->hdr.rx, 139.25);
  EXPECT_DOUBLE_EQ(b->hdr.ry, 35.5);
  EXPECT_DOUBLE_EQ(b->hdr.rz, 120.0);
  EXPECT_DOUBLE_EQ(b->hdr.cmpinc, 0.0);
  EXPECT_STREQ(b->hdr.lineId, "XXABC");
  EXPECT_STREQ(b->hdr.note, "chn#=0, SEED(N,E,Z)->SG2(X(N), Y(E), Z(U))");
  ASSERT_EQ(set.GetStationList().size(), 1u);
  EXPECT_EQ(b->station, l->station);
  EXPECT_EQ(b->station->description, "Extract from SEED file");
  EXPECT_FLOAT_EQ(b->station->latitude, 35.5f);
  EXPECT_STREQ(set.GetSetHeader().acqDate, "2020/03/01");
  EXPECT_STREQ(set.GetSetHeader().acqTime, "01:00:00.000");
  EXPECT_STREQ(set.GetSetHeader().note, "Seed File:event.dat");

  // A station header blockette whose length runs past its records costs only
  // itself: the data records after it are still read.
  const std::string last = "0580035";
  auto at = std::search(vol.rbegin(), vol.rend(), last.rbegin(), last.rend());
  ASSERT_NE(at, vol.rend());
  const size_t pos = (size_t)(vol.rend() - at) - last.size();
  std::memcpy(vol.data() + pos, "0589999", 7);
  SeedVolumeWriteBytes(dir / "bad.dat", vol);
  QZ_WaveDataSeed bad;
  ASSERT_EQ(bad.ReadFile(dir / "bad.dat", 1), 1);
  EXPECT_TRUE(log.Contains("reaches past its records (length 9999)"));
  EXPECT_EQ(bad.GetTraceCount(), 2);
  EXPECT_EQ(bad.channels.size(), 3u);
}

// A volume whose control headers and data records carry blank-padded
// sequence numbers gives the samples libmseed decodes from its records.
TEST(SeedVolume, BlankPaddedVolumeGivesLibmseedsSamples) {
  const int64_t t0 = ((int64_t)(lv_wave::DaysFromCivil(2020, 3, 1)) * 86400) * 1000000LL;
  const std::vector<int32_t> bz = SeedVolumeSignal(1500, 7);
  const std::vector<SeedVolumeBytes> bhz = Pack("BHZ", 100.0, t0, bz);
  const auto lm = SeedVolumeLmDecode(bhz);
  ASSERT_EQ(lm.size(), bhz.size());
  gBlankPadded = true;
  int seq = 1;
  SeedVolumeBytes vol = ControlHeaders(seq);
  gBlankPadded = false;
  for (SeedVolumeBytes r : bhz) {
    char s[24];
    std::snprintf(s, sizeof s, "%6d", seq++ % 1000000);
    std::memcpy(r.data(), s, 6);
    vol.insert(vol.end(), r.begin(), r.end());
  }
  wavetest::TempDir dir;
  SeedVolumeWriteBytes(dir / "padded.seed", vol);
  QZ_WaveDataSeed set;
  platform::LogRecorder log;
  ASSERT_EQ(set.ReadFile(dir / "padded.seed", 1), 1);
  EXPECT_EQ(set.refusedRecords, 0);
  ASSERT_EQ(set.GetTraceCount(), 1);
  const QZ_WaveTrace* b = set.GetTrace(0);
  EXPECT_STREQ(b->hdr.channel, "BHZ");
  EXPECT_NEAR(b->hdr.ampFactor, 1000.0 / 6e8, 1e-15);
  ASSERT_EQ(b->GetSampleCount(), 1500);
  for (const auto& [us, v] : lm) {
    const int first = (int)((us - t0) / 10000);
    for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(b->samples[first + k], (float)v[k]);
  }
}

TEST(SeedVolume, DataOnlyFileNamedSeedIsStillRead) {
  const int64_t t0 = ((int64_t)(lv_wave::DaysFromCivil(2021, 1, 1)) * 86400) * 1000000LL;
  SeedVolumeBytes file;
  for (const SeedVolumeBytes& r : Pack("BHZ", 100.0, t0, SeedVolumeSignal(500, 3)))
    file.insert(file.end(), r.begin(), r.end());
  wavetest::TempDir dir;
  SeedVolumeWriteBytes(dir / "data.seed", file);
  QZ_WaveDataSeed set;
  ASSERT_EQ(set.ReadFile(dir / "data.seed", 1), 1);
  ASSERT_EQ(set.GetTraceCount(), 1);
  EXPECT_EQ(set.GetTrace(0)->GetSampleCount(), 500);
  EXPECT_TRUE(set.channels.empty());
}

// A volume (and a plain miniSEED file) whose last record ends with its last
// sample, the rest of the record not written: every sample libmseed decodes
// from the whole records is read, the last one too; cut inside the last
// sample's word, that record is refused rather than read wrong.
TEST(SeedVolume, ALastRecordEndingWithItsLastSampleIsReadWhole) {
  const int64_t t0 = ((int64_t)(lv_wave::DaysFromCivil(2020, 5, 1)) * 86400) * 1000000LL;
  for (const int n : {610, 611, 999}) {
    SCOPED_TRACE(n);
    const std::vector<SeedVolumeBytes> recs = Pack("BHZ", 20.0, t0, SeedVolumeSignal(n, 11));
    const auto lm = SeedVolumeLmDecode(recs);
    ASSERT_EQ(lm.size(), recs.size());
    // Where the last record's data end: its last word that is not zero.
    const SeedVolumeBytes& last = recs.back();
    size_t end = last.size();
    while (end > 64 && last[end - 1] == 0) --end;
    end = (end + 3) / 4 * 4;
    ASSERT_LT(end, last.size()) << "the last record has unused room";
    for (const bool volume : {true, false}) {
      SCOPED_TRACE(volume ? "volume" : "miniSEED");
      int seq = 1;
      SeedVolumeBytes file = volume ? ControlHeaders(seq) : SeedVolumeBytes();
      for (const SeedVolumeBytes& r0 : recs) {
        SeedVolumeBytes r = r0;
        char sq[24];
        std::snprintf(sq, sizeof sq, "%06d", seq++ % 1000000);
        std::memcpy(r.data(), sq, 6);
        file.insert(file.end(), r.begin(), r.end());
      }
      const size_t whole = file.size(), cut = whole - (last.size() - end);
      wavetest::TempDir dir;
      for (const size_t size : {whole, cut}) {
        SeedVolumeWriteBytes(dir / "v.seed",
                             SeedVolumeBytes(file.begin(), file.begin() + (long)size));
        QZ_WaveDataSeed set;
        platform::LogRecorder log;
        ASSERT_EQ(set.ReadFile(dir / "v.seed", 1), 1);
        EXPECT_EQ(set.refusedRecords, 0);
        ASSERT_EQ(set.GetTraceCount(), 1);
        const QZ_WaveTrace* t = set.GetTrace(0);
        ASSERT_EQ(t->GetSampleCount(), n) << (size == whole ? "whole" : "cut");
        for (const auto& [us, v] : lm) {
          const int first = (int)std::llround((us - t0) * 20e-6);
          for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(t->samples[first + k], (float)v[k]);
        }
      }
      // Cut inside the last sample's word: that record is not read as data.
      SeedVolumeWriteBytes(dir / "short.seed",
                           SeedVolumeBytes(file.begin(), file.begin() + (long)cut - 2));
      QZ_WaveDataSeed shorter;
      platform::LogRecorder log;
      ASSERT_EQ(shorter.ReadFile(dir / "short.seed", 1), 1);
      EXPECT_EQ(shorter.refusedRecords, 1);
      ASSERT_EQ(shorter.GetTraceCount(), 1);
      EXPECT_EQ(shorter.GetTrace(0)->GetSampleCount(), n - (int)lm.back().second.size());
    }
  }
}

#endif

}  // namespace
