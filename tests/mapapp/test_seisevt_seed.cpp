// Continuous records to SAC files: a trace cut into hourly pieces with 100 s
// of overlap across an hour and a day boundary; a miniSEED folder of the
// map's stations converted whole and by the hour; only the stations in the
// map's region count.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <vector>

#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

struct SeedPiece {
  QZ_SacHeader h{};
  std::vector<float> data;
};

SeedPiece SeedReadPiece(const std::string& path) {
  SeedPiece p;
  float* d = SacReadFile(path.c_str(), &p.h);
  if (d) {
    p.data.assign(d, d + p.h.npts);
    std::free(d);
  }
  return p;
}

QZ_SacHeader SeedTraceHeader(int year, int jday, int hour, int minute, int sec, int npts) {
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, npts, 0.0f);
  h.nzyear = year, h.nzjday = jday, h.nzhour = hour, h.nzmin = minute, h.nzsec = sec;
  h.nzmsec = 0;
  SacSetText(h.knetwk, 8, "XX");
  SacSetText(h.kstnm, 8, "SMP1");
  SacSetText(h.kcmpnm, 8, "HHZ");
  return h;
}

std::size_t SeedFileCount(const std::string& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    n += it->is_regular_file() && it->path().extension() == ".sac";
  return n;
}

}  // namespace

TEST(SeisEvtSeed, HourlyPiecesOverlapByHundredSecondsAcrossHoursAndDays) {
  QTemporaryDir dir;
  const std::string out = dir.path().toStdString() + "/";
  // 10:59:30 on 2026-03-14 (day 73), 8000 s at 100 Hz.
  const int npts = 800000;
  std::vector<float> data(npts);
  for (int i = 0; i < npts; ++i) data[std::size_t(i)] = float(i);
  int lastDay = -1;
  const QZ_SacHeader h = SeedTraceHeader(2026, 73, 10, 59, 30, npts);
  ASSERT_EQ(QZ_GmapSeisEvt::WriteHourlySacPieces(h, data.data(), out, &lastDay), 4);
  // Rest of the hour plus 100 s, then an hour plus 100 s from each full hour.
  struct Want {
    int hour, first, n;
  };
  const Want want[] = {
      {10, 0, 13000}, {11, 3000, 370000}, {12, 363000, 370000}, {13, 723000, 77000}};
  for (const Want& w : want) {
    const SeedPiece p = SeedReadPiece(out + "20260314/202603141" + std::to_string(w.hour - 10) +
                                      ".XX.SMP1.HHZ.sac");
    ASSERT_EQ(p.h.npts, w.n) << w.hour;
    EXPECT_EQ(p.h.nzhour, w.hour);
    EXPECT_EQ(p.h.nzmin, w.hour == 10 ? 59 : 0);
    EXPECT_EQ(p.h.nzsec, w.hour == 10 ? 30 : 0);
    EXPECT_FLOAT_EQ(p.h.e, w.n * 0.01f);
    EXPECT_EQ(p.data.front(), float(w.first));
    EXPECT_EQ(p.data.back(), float(w.first + w.n - 1));
  }
  // Across midnight the pieces go into the next day's folder; too short a
  // trace gives none.
  const QZ_SacHeader late = SeedTraceHeader(2026, 73, 23, 30, 0, 400000);
  EXPECT_EQ(QZ_GmapSeisEvt::WriteHourlySacPieces(late, data.data(), out, &lastDay), 2);
  const SeedPiece next = SeedReadPiece(out + "20260315/2026031500.XX.SMP1.HHZ.sac");
  ASSERT_EQ(next.h.npts, 400000 - 180000);
  EXPECT_EQ(next.h.nzjday, 74);
  EXPECT_EQ(next.data.front(), 180000.0f);
  const QZ_SacHeader shortTrace = SeedTraceHeader(2026, 73, 10, 0, 0, 999);
  EXPECT_EQ(QZ_GmapSeisEvt::WriteHourlySacPieces(shortTrace, data.data(), out, &lastDay), 0);
}

TEST(SeisEvtSeed, StationsOfTheRegionConvertedWholeAndByTheHour) {
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string base = dir.path().toStdString() + "/";
  std::filesystem::create_directories(base + "seed");
  std::filesystem::copy_file(std::string(LV_SAMPLES) + "/waveform/event.mseed",
                             base + "seed/day1.seed");
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_GmapSeisEvt events("", "Seismic Events");
  events.SetSeisNetLayer(&net);
  QZ_GeoProj proj(140.0, 36.0);
  proj.SetRegion(139.0, 141.0, 35.0, 37.0, 0, 0);

  // No station: the message, nothing asked.
  EXPECT_EQ(events.SeedToSac(&proj, nullptr), 0);
  EXPECT_TRUE(rec.Saw("Station list is empty!"));
  EXPECT_TRUE(files.requests.empty());

  // SMP1 and SMP3 of the sample's four stations lie in the region.
  auto add = [&](const char* code, float lon, float lat) {
    auto st = std::make_unique<CStationObj>("XX", code);
    st->longitude = lon, st->latitude = lat;
    net.stations.push_back(std::move(st));
  };
  add("SMP1", 140.25f, 36.25f);
  add("SMP3", 139.70f, 36.45f);
  add("SMP9", 150.0f, 20.0f);
  EXPECT_EQ(events.SelectStationsInRegion(&proj, nullptr), 2);
  EXPECT_EQ(net.stations[2]->selected, 0);

  // Whole traces: 05:21:30 is named for hour 05.
  files.Answer(base + "seed/day1.seed");
  files.Answer(base + "whole/");
  EXPECT_EQ(events.SeedToSac(&proj, nullptr), 6);
  EXPECT_EQ(SeedFileCount(base + "whole/"), 6u);
  const SeedPiece z = SeedReadPiece(base + "whole/20260314/2026031405.XX.SMP1.HHZ.sac");
  ASSERT_EQ(z.h.npts, 2500);
  EXPECT_EQ(z.h.nzhour, 5);
  EXPECT_EQ(z.h.nzmin, 21);
  EXPECT_FALSE(std::filesystem::exists(base + "whole/20260314/2026031405.XX.SMP2.HHZ.sac"));
  // The mean of samples 5 to 25 is taken away.
  double mean = 0;
  for (int i = 5; i <= 25; ++i) mean += z.data[std::size_t(i)];
  EXPECT_NEAR(mean / 21, 0.0, 1e-3);

  // By the hour: the file's name must hold a selected station; the
  // sample's does not, so nothing is written; a file named for SMP1 is
  // cut (25 s, one piece for each of its twelve traces).
  files.Answer(base + "seed/day1.seed");
  files.Answer(base + "hourly/");
  EXPECT_EQ(events.SeedToHourlySac(&proj, nullptr), 0);
  std::filesystem::rename(base + "seed/day1.seed", base + "seed/XX.SMP1.day1.seed");
  files.Answer(base + "seed/XX.SMP1.day1.seed");
  files.Answer(base + "hourly/");
  EXPECT_EQ(events.SeedToHourlySac(&proj, nullptr), 12);
  const SeedPiece hz = SeedReadPiece(base + "hourly/20260314/2026031405.XX.SMP1.HHZ.sac");
  EXPECT_EQ(hz.h.npts, 2500);
  // Cancelled: nothing more.
  files.Answer("");
  EXPECT_EQ(events.SeedToHourlySac(&proj, nullptr), 0);
  EXPECT_EQ(SeedFileCount(base + "hourly/"), 12u);
}

namespace {

// One event 3 s after the samples' record start (2026-03-14 05:21:30),
// picked at SMP1 (P and S) and SMP2 (P), and the samples' four stations.
void ContEventLayer(QZ_GmapSeisEvt& events, QZ_GmapSeisNet& net, const std::string& folder) {
  std::ofstream(folder + "one.pha") << "# 2026  3 14  5 21 33.00  36.0000  140.0000  10.00  2.50"
                                       "  0.50  0.50  0.10  1\n"
                                       "XXSMP1  4.000  1.000  P\n"
                                       "XXSMP1  7.000  1.000  S\n"
                                       "XXSMP2  5.000  1.000  P\n";
  const struct {
    const char* code;
    float lon, lat;
  } sites[] = {{"SMP1", 140.25f, 36.25f},
               {"SMP2", 139.90f, 35.90f},
               {"SMP3", 139.70f, 36.45f},
               {"SMP4", 140.60f, 35.70f}};
  for (const auto& s : sites) {
    auto st = std::make_unique<CStationObj>("XX", s.code);
    st->longitude = s.lon, st->latitude = s.lat;
    net.stations.push_back(std::move(st));
  }
  events.SetSeisNetLayer(&net);
  ASSERT_EQ(events.ReadEventsAndPhases(folder + "one.pha", nullptr), 1) << events.LastError();
  ASSERT_EQ(events.quakes.size(), 1u);
}

// The sample SAC records copied into folder under names made by name().
template <class F>
void ContCopySamples(const std::string& folder, F name) {
  std::filesystem::create_directories(folder);
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  for (const auto& e : std::filesystem::directory_iterator(samples)) {
    const std::string n = e.path().filename().string();  // ..._XX.SMP1_HHZ.sac
    const std::string station = n.substr(n.find("XX.") + 3, 4), comp = n.substr(n.size() - 7, 3);
    std::filesystem::copy_file(e.path(), folder + name(station, comp));
  }
}

}  // namespace

TEST(SeisEvtSeed, EventWindowsCutFromHourlyAndDailyRecords) {
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string base = dir.path().toStdString() + "/";
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_GmapSeisEvt events("", "Seismic Events");
  ASSERT_NO_FATAL_FAILURE(ContEventLayer(events, net, base));
  EXPECT_EQ(QZ_GmapSeisEvt::FolderKind("2026ctn_hour"), 2);
  EXPECT_EQ(QZ_GmapSeisEvt::FolderKind("tn_day_byday_fntz900"), 5);
  EXPECT_EQ(QZ_GmapSeisEvt::FolderKind("ctn_hour_byday"), 6);
  EXPECT_EQ(QZ_GmapSeisEvt::FolderKind("2026"), 0);

  // Hourly files of the month folder: every file of the hour is read; with
  // a positive distance only the picked stations' traces are cut.
  ContCopySamples(base + "2026ctn_hour/202603/", [](const std::string& s, const std::string& c) {
    return "2026031405.XX." + s + "." + c + ".sac";
  });
  QZ_GmapSeisEvt::ContRecordSettings cs;
  cs.folderKind = 2;
  cs.samplingRate = 100;
  cs.length = 20;
  cs.maxDistance = 150000;
  ASSERT_EQ(
      events.PickEventWaveformsFromRecords(base + "out", base + "2026ctn_hour", nullptr, 0, cs), 1)
      << events.LastError();
  QZ_WaveDataSAC_Ex set;
  ASSERT_GT(set.ReadSacsFile(base + "out/2026_03_14_05_21_33000_m2.5.sacs"), 0);
  ASSERT_EQ(set.recordCount, 6);
  QZ_SacHeader original;
  float* raw =
      SacReadFile((base + "2026ctn_hour/202603/2026031405.XX.SMP1.HHZ.sac").c_str(), &original);
  ASSERT_NE(raw, nullptr);
  int seen = 0;
  for (int i = 0; i < set.recordCount; ++i) {
    const QZ_SacHeader& h = set.sacHeaders[std::size_t(i)];
    const std::string station = SacGetText(h.kstnm, 8), comp = SacGetText(h.kcmpnm, 8);
    EXPECT_TRUE(station == "SMP1" || station == "SMP2") << station;
    // The record starts 3 s before the origin: the lead is 3 s.
    EXPECT_FLOAT_EQ(h.b, -3.0f);
    EXPECT_EQ(h.npts, 2300) << "3 s before and 20 s after";
    EXPECT_EQ(h.nzhour, 5);
    EXPECT_EQ(h.nzmin, 21);
    EXPECT_EQ(h.nzsec, 30);
    EXPECT_FLOAT_EQ(h.user0, 2.5f);
    EXPECT_EQ(h.iqual, 0);
    EXPECT_NEAR(h.dist, station == "SMP1" ? 35.6 : 14.2, 1.0);
    if (comp == "HHZ") EXPECT_EQ(h.cmpinc, -90.0f);
    if (station == "SMP1") {
      EXPECT_FLOAT_EQ(h.t1, 4.0f);
      EXPECT_EQ(SacGetText(h.kt1, 8), "tp_opr");
      EXPECT_FLOAT_EQ(h.t2, 7.0f);
      EXPECT_EQ(SacGetText(h.kt2, 8), "ts_opr");
    }
    if (station == "SMP1" && comp == "HHZ") {
      ++seen;
      const float* x = set.sacData[std::size_t(i)];
      EXPECT_EQ(x[0], 0.0f);
      for (int j : {1, 500, 2299})
        EXPECT_NEAR(x[j], raw[j] - raw[0], 1e-3 * std::fabs(raw[j]) + 1e-3);
    }
  }
  std::free(raw);
  EXPECT_EQ(seen, 1);

  // Daily files by station name: only the listed (picked) stations' files
  // are read; a negative distance takes every station within reach, and
  // the picks no longer decide.
  ContCopySamples(base + "2026ctn/202603/", [](const std::string& s, const std::string& c) {
    return "20260314.XX." + s + "." + c + ".sac";
  });
  cs.folderKind = 4;
  ASSERT_EQ(events.PickEventWaveformsFromRecords(base + "daily", base + "2026ctn", nullptr, 0, cs),
            1);
  QZ_WaveDataSAC_Ex daily;
  ASSERT_GT(daily.ReadSacsFile(base + "daily/2026_03_14_05_21_33000_m2.5.sacs"), 0);
  EXPECT_EQ(daily.recordCount, 6);
  cs.maxDistance = -150000;
  ASSERT_EQ(events.PickEventWaveformsFromRecords(base + "all", base + "2026ctn", nullptr, 0, cs),
            1);
  QZ_WaveDataSAC_Ex all;
  ASSERT_GT(all.ReadSacsFile(base + "all/2026_03_14_05_21_33000_m2.5.sacs"), 0);
  EXPECT_EQ(all.recordCount, 12);
  // Mode 1: the event has no relocation, nothing is written.
  EXPECT_EQ(events.PickEventWaveformsFromRecords(base + "reloc", base + "2026ctn", nullptr, 1, cs),
            0);
}

// A record whose trace has no station and a network code left undefined
// ("-12345") is matched to its picks by the station code alone, and the cut
// keeps the undefined network as "-12345", never as blanks. The shared
// writer of the codes does the same for an empty station.
TEST(SeisEvtSeed, UndefinedNetworkIsNoPartOfThePickNameAndStaysUndefined) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_GmapSeisEvt events("", "Seismic Events");
  ASSERT_NO_FATAL_FAILURE(ContEventLayer(events, net, base));
  QZ_WaveData set;
  const int n = 4000;
  auto t = std::make_unique<QZ_WaveTrace>(n);
  t->hdr.delta = 0.01;
  std::strcpy(t->hdr.channel, "HHZ");
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, n, 0.0f);
  h.nzyear = 2026, h.nzjday = 73, h.nzhour = 5, h.nzmin = 21, h.nzsec = 30, h.nzmsec = 0;
  SacSetStationCodes(&h, "", "SMP1", "HHZ");
  EXPECT_EQ(SacGetText(h.knetwk, 8), "-12345");
  t->SetSacHeader(h);
  for (int i = 0; i < n; ++i) t->samples[std::size_t(i)] = float(i % 17);
  set.GetTraceList().push_back(std::move(t));
  QZ_GmapSeisEvt::ContRecordSettings cs;
  cs.before = 3;
  cs.length = 20;
  std::filesystem::create_directories(base + "cut");
  ASSERT_EQ(
      events.CutEventWaveforms(set, base + "cut/", events.quakes[0], events.seis[0], cs, true), 1)
      << "the picks of XXSMP1 are found by the code SMP1";
  QZ_WaveDataSAC_Ex out;
  ASSERT_EQ(out.ReadSacsFile(base + "cut/2026_03_14_05_21_33000_m2.5.sacs"), 1);
  const QZ_SacHeader& c = out.sacHeaders[0];
  EXPECT_FLOAT_EQ(c.t1, 4.0f);
  EXPECT_EQ(SacGetText(c.knetwk, 8), "-12345");
  EXPECT_EQ(SacGetText(c.kstnm, 8), "SMP1");
  QZ_SacHeader empty;
  SacNewHeader(&empty, 0.01f, 10, 0.0f);
  SacSetStationCodes(&empty, "XX", "", "");
  EXPECT_EQ(SacGetText(empty.knetwk, 8), "XX");
  EXPECT_EQ(SacGetText(empty.kstnm, 8), "-12345");
  EXPECT_EQ(SacGetText(empty.kcmpnm, 8), "-12345");
}
