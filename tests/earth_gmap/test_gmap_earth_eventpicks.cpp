// The SAC headers of an event set completed from an event and its picks:
// the origin in another zone, the set aligned to it or its b counted from
// it, theoretical times against direct travel-time calls, observed picks
// over kept and theoretical ones, one SAC file per chosen trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/EqCatalogue.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

// The epicentre in degrees, shared by both tests; the stations are placed by small offsets from
// it, so moving it moves them too.
constexpr double kEvtPkLon = 139.5, kEvtPkLat = 35.5;
constexpr int kEvtPkSamples = 6000;  // 60 s at 100 Hz

// Two three-component stations and a long-period trace, starting
// 12:30:15 UTC; station 2's traces carry a T1 of 35.2 s already.
std::unique_ptr<QZ_WaveData> EvtPkSet() {
  auto set = std::make_unique<QZ_WaveData>();
  std::snprintf(set->setHeader.acqDate, sizeof set->setHeader.acqDate, "2026/04/10");
  std::snprintf(set->setHeader.acqTime, sizeof set->setHeader.acqTime, "12:30:15");
  for (int s = 0; s < 2; ++s) {
    auto st = std::make_unique<CStationObj>("XX", "A" + std::to_string(s + 1));
    // Station 1 lies 0.2 degrees east of the epicentre and station 2 lies 0.4, both 0.1 north, so
    // the two have different distances and travel times.
    st->longitude = float(kEvtPkLon + 0.2 * (s + 1)), st->latitude = float(kEvtPkLat + 0.1);
    CStationObj* sp = set->AddStation(std::move(st));
    for (const char* ch : {"HHE", "HHN", "HHZ", "LHZ"}) {
      // Station 1 gets no LHZ, so the set holds 3 + 4 = 7 traces, of which six are HH channels.
      if (s == 0 && ch[0] == 'L') continue;
      auto t = std::make_unique<QZ_WaveTrace>(kEvtPkSamples);
      // Each sample holds its own index, so the first sample left after a cut tells how many were
      // dropped.
      for (int i = 0; i < kEvtPkSamples; ++i) t->samples[size_t(i)] = float(i);
      t->hdr.delta = 0.01;
      t->hdr.ampFactor = 2e-6;
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
      QZ_SacHeader h;
      SacNewHeader(&h, 0.01f, kEvtPkSamples, 0.0f);
      SacSetStationCodes(&h, "XX", sp->station, ch);
      // -12345 is the SAC value for an undefined field; station 1 therefore starts with no P time
      // at all, and T2 is undefined at both stations.
      h.t1 = s == 1 ? 35.2f : -12345.0f;
      h.t2 = -12345.0f;
      t->SetSacHeader(h);
      t->station = sp;
      t->UpdateStatistics(false);
      set->AddTrace(std::move(t));
    }
  }
  return set;
}

}  // namespace

TEST(GmapEarthEventPicks, AlignedAndUnalignedSetsAgainstTheOriginAndTheModel) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("evtpk_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  QZ_GmapEarth layer;
  // Origin 21:30:45 in zone +9 = 12:30:45 UTC: 30 s after the set's start.
  QZ_EqEvent e;
  e.year = 2026, e.month = 4, e.day = 10, e.hour = 21, e.minute = 30, e.second = 45;
  e.longitude = kEvtPkLon, e.latitude = kEvtPkLat, e.depth = 10, e.magnitude = 3.4f;
  std::vector<QZ_PhaseFilePick> picks(3);
  // Picks name a station by network and code joined, XX and A1, and their times are seconds after
  // the origin.
  picks[0].station = "XXA1", picks[0].phase = "P", picks[0].time = 7.5f, picks[0].polarity = 1;
  picks[1].station = "XXA1", picks[1].phase = "S", picks[1].time = 12.25f;
  picks[2].station = "XXA2", picks[2].phase = "S", picks[2].time = 0;  // no time: not taken
  QZ_FK fk;
  // A separate engine with the layer's own model and the event's depth of 10 km gives the expected
  // travel times, so the model must not change between here and the checks.
  fk.SetModel(*layer.GetEarthModel());
  fk.SetSourceReceiver(10, 0);

  struct Case {
    // Unaligned, the set starts 30 s before the origin, so b is -30 and all samples stay. Aligned,
    // 30 s / 0.01 s = 3000 samples are cut from the front, so b is 0, the first sample is 3000 and
    // 3000 of the 6000 remain.
    int align;
    double b, firstSample;
    int npts;
  } cases[] = {{0, -30.0, 0.0, kEvtPkSamples}, {1, 0.0, 3000.0, kEvtPkSamples - 3000}};
  for (const Case& c : cases) {
    // The call rewrites headers and samples in place, so each case needs a fresh set; a reused one
    // would already carry the other case's times.
    auto set = EvtPkSet();
    // An output folder for each case keeps the file count below from mixing the two.
    const std::string out = (dir / ("a" + std::to_string(c.align))).string();
    fs::create_directories(out);
    EXPECT_EQ(layer.WriteSacWithEventPicks(set.get(), e, picks, 9.0f, 1023, c.align, out), 2)
        << "six chosen traces, two stations";
    EXPECT_FLOAT_EQ(layer.eventMagnitude, 3.4f);
    for (const auto& tp : set->traces) {
      const QZ_WaveTrace& t = *tp;
      const QZ_SacHeader& h = *t.GetSacHeader();
      const std::string name = t.station->station + t.hdr.channel;
      if (t.hdr.channel[0] == 'L') {
        EXPECT_EQ(h.evla, -12345.0f) << "a channel outside the selection is left untouched";
        continue;
      }
      EXPECT_NEAR(h.b, c.b, 1e-4) << name;
      EXPECT_EQ(h.npts, c.npts) << name;
      // Exact comparison is sound here because a float holds whole numbers of this size without
      // rounding.
      EXPECT_EQ(t.samples[0], float(c.firstSample)) << name;
      // Both cases end at the same instant: -30 + 5999 * 0.01 and 0 + 2999 * 0.01 are both 29.99
      // s, since only the front is cut.
      EXPECT_NEAR(h.e, h.b + (h.npts - 1) * 0.01, 1e-3);
      EXPECT_EQ(h.nzhour, c.align ? 12 : 12);
      EXPECT_EQ(h.nzsec, c.align ? 45 : 15);
      // 10 April is day 31 + 28 + 31 + 10 = 100 of 2026, which is not a leap year.
      EXPECT_EQ(h.nzjday, 100);
      EXPECT_FLOAT_EQ(h.evdp, 10.0f);
      EXPECT_EQ(h.idep, 7);
      // Division by 1000 turns metres into the kilometres of the SAC distance field.
      const float dist = QZ_Math::GreatCircleDistance(float(kEvtPkLon), float(kEvtPkLat),
                                                      t.station->longitude, t.station->latitude) /
                         1000.0f;
      EXPECT_NEAR(h.dist, dist, 1e-3);
      double aP = 0, aS = 0;
      // The distance is taken from the header itself, so a small rounding difference in it cannot
      // show up as a travel-time error. Wave 1 is compared with the P fields and wave 2 with the S
      // fields.
      const double tP = fk.TravelTime(10, 0, h.dist, 1, &aP, nullptr, nullptr);
      const double tS = fk.TravelTime(10, 0, h.dist, 2, &aS, nullptr, nullptr);
      EXPECT_NEAR(h.t5, tP, 1e-4);
      EXPECT_NEAR(h.t6, tS, 1e-4);
      EXPECT_NEAR(h.xminimum, aP, 1e-3);
      EXPECT_NEAR(h.xmaximum, aS, 1e-3);
      if (t.station->station == "A1") {
        // Observed picks win.
        EXPECT_FLOAT_EQ(h.t1, 7.5f);
        EXPECT_FLOAT_EQ(h.a, 7.5f);
        EXPECT_EQ(SacGetText(h.kt1, 8), "tp_ob");
        EXPECT_FLOAT_EQ(h.t2, 12.25f);
        EXPECT_EQ(SacGetText(h.kt2, 8), "ts_ob");
        EXPECT_EQ(h.user1, 1.0f);
      } else {
        // The kept T1 moves with the cut; S is theoretical.
        EXPECT_NEAR(h.t1, c.align ? 35.2 - 30 : 35.2, 1e-4);
        EXPECT_EQ(SacGetText(h.kt1, 8), "tp_sy");
        // The S pick of this station has time 0 and T2 was undefined, so the model time is what
        // remains.
        EXPECT_NEAR(h.t2, tS, 1e-4);
        EXPECT_EQ(SacGetText(h.kt2, 8), "ts_sy");
      }
      // The trace's pick is a sample index counted from b: for A1 it is (7.5 + 30) / 0.01 = 3750
      // unaligned and 750 aligned. One sample of tolerance allows for rounding.
      EXPECT_NEAR(t.hdr.pickP, (h.t1 - h.b) / 0.01, 1.0) << name;
      const char third = t.hdr.channel[2];
      EXPECT_EQ(h.cmpinc, third == 'Z' ? -90.0f : 0.0f);
      EXPECT_EQ(h.cmpaz, third == 'E' ? 90.0f : 0.0f);
    }
    EXPECT_EQ(std::string(set->setHeader.acqTime).substr(0, 5), "12:30");
    // The files: the stamp of the start (or the origin), scaled samples.
    const std::string stamp = c.align ? "2026_04_10_12_30_45000" : "2026_04_10_12_30_15000";
    int files = 0;
    for (const auto& f : fs::directory_iterator(out)) {
      ++files;
      const std::string n = f.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(n.rfind(stamp + "_d", 0), 0u) << n;
      QZ_SacHeader h;
      float* x = SacReadFile(f.path().c_str(), &h);
      ASSERT_NE(x, nullptr) << n;
      EXPECT_EQ(h.npts, c.npts);
      // Sample 10 is 10 * 2e-6 * 1e6 = 20 in the unaligned file and 3010 * 2 = 6020 in the aligned
      // one, which checks the cut and the scaling together.
      EXPECT_NEAR(x[10], (c.firstSample + 10) * 2e-6 * 1e6, 1e-3) << n;
      std::free(x);
    }
    EXPECT_EQ(files, 6);
  }
  fs::remove_all(dir);
}

// CAP working folders from a folder of labelled sets: the magnitude class's
// interval names the folders, the SAC files are rotated and resampled, the
// input file points at them; unlabelled and small events are passed over.
TEST(GmapEarthEventPicks, CapFoldersOfLabelledSets) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("evtcap_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sets");
  struct Set {
    const char* name;
    float magnitude;
    // Only the first set qualifies: the second is below the limit of 2.0, and the third is large
    // enough but lacks the label that marks user0 as a magnitude.
    const char* label;
  } sets[] = {{"2026_04_10_12_30_45000", 3.5f, "mag"},
              {"2026_04_10_13_00_00000", 1.0f, "mag"},
              {"2026_04_10_14_00_00000", 4.0f, ""}};
  for (const Set& s : sets) {
    QZ_WaveDataSAC_Ex w;
    w.AllocSacSet(6);
    for (int k = 0; k < 6; ++k) {
      QZ_SacHeader& h = w.sacHeaders[size_t(k)];
      SacNewHeader(&h, 0.01f, 4000, -5.0f);
      SacSetText(h.knetwk, 8, "XX");
      // Traces 0 to 2 belong to C1 and 3 to 5 to C2; the remainder by 3 picks east, north or
      // vertical.
      SacSetText(h.kstnm, 8, k < 3 ? "C1" : "C2");
      SacSetText(h.kcmpnm, 8, k % 3 == 0 ? "HHE" : k % 3 == 1 ? "HHN" : "HHZ");
      h.evla = float(kEvtPkLat), h.evlo = float(kEvtPkLon), h.evdp = 8;
      h.stla = float(kEvtPkLat + (k < 3 ? 0.2 : 0.4)), h.stlo = float(kEvtPkLon + 0.1);
      h.user0 = s.magnitude;
      SacSetText(h.kuser0, 8, s.label);
      // All three sets get the same header time, so the differing event folder names checked below
      // follow the set's file name.
      h.nzyear = 2026, h.nzjday = 100, h.nzhour = 12;
      w.sacData[size_t(k)] = static_cast<float*>(std::malloc(sizeof(float) * 4000));
      for (int i = 0; i < 4000; ++i) w.sacData[size_t(k)][i] = float(std::sin(0.05 * i + k));
    }
    ASSERT_EQ(w.WriteSacsFile((dir / "sets" / (std::string(s.name) + ".sacs")).string()), 0);
  }
  QZ_GmapEarth layer;
  std::string why;
  // The return value counts the events prepared, one of three. The output folder does not exist
  // yet, so the call has to create it.
  EXPECT_EQ(
      layer.PrepareCapFolders((dir / "sets").string(), (dir / "cap").string(), 2.0f, nullptr, &why),
      1)
      << why;
  const fs::path event = dir / "cap" / "2026_04_10_12_30_45000_M3.5";
  ASSERT_TRUE(fs::is_directory(event / "SAC_RTZ80")) << "dt 0.08 s for M 3.5";
  ASSERT_TRUE(fs::is_directory(event / "CAP80_DC"));
  int sacs = 0;
  for (const auto& f : fs::directory_iterator(event / "SAC_RTZ80")) {
    QZ_SacHeader h;
    // Entries that do not read as SAC are passed over here; the count after the loop still demands
    // two stations of three components.
    if (SacReadHeader(f.path().c_str(), &h) != 1) continue;
    ++sacs;
    // The records went in at 0.01 s, so this shows an eightfold coarser interval, matching the 80
    // ms in the folder name.
    EXPECT_NEAR(h.delta, 0.08, 1e-6) << f.path();
  }
  EXPECT_GE(sacs, 6);
  int inputs = 0;
  for (const auto& f : fs::directory_iterator(event / "CAP80_DC")) {
    ++inputs;
    std::ifstream in(f.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("SAC_RTZ80"), std::string::npos) << "path_sac of " << f.path();
  }
  // Every entry of the folder is counted, so a stray extra file fails the test too.
  EXPECT_EQ(inputs, 1);
  // These are the names the two rejected sets would have received, built from file name and
  // magnitude like the accepted one.
  EXPECT_FALSE(fs::exists(dir / "cap" / "2026_04_10_13_00_00000_M1.0"));
  EXPECT_FALSE(fs::exists(dir / "cap" / "2026_04_10_14_00_00000_M4.0"));
  fs::remove_all(dir);
}
