// The seismic-event and station-network layers: hypoDD's published example
// 1 read, written and read back, its relocations attached and applied; the
// bulletin layouts from column fixtures; the relocation layouts by their
// field counts; the filter pass against the drawing; the Vp/Vs histogram of
// a catalogue made with Vp/Vs 1.73; DistanceAzimuth against GeographicLib.
#include <gtest/gtest.h>
#include <omp.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapTriMesh.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"

namespace {

const std::string kHypoDD = std::string(LV_TEST_DATA) + "/hypodd/";

std::string SeisReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void SeisWriteAll(const std::string& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A line with texts at columns (blanks between).
struct Cols {
  std::string s;
  Cols& at(int col, const std::string& text) {
    if (int(s.size()) < col + int(text.size())) s.resize(std::size_t(col) + text.size(), ' ');
    s.replace(std::size_t(col), text.size(), text);
    return *this;
  }
};

// Dialogs answered as cancelled and message boxes recorded, whatever an
// earlier test of the program installed.
struct SeisQuiet {
  platform::FileDialogRecorder files;
  platform::MessageRecorder boxes;
};

struct SeisPair {
  QZ_GmapSeisNet net{"", "Seis Net"};
  QZ_GmapSeisEvt evt{"", "Seismic Events"};
  SeisPair() { evt.SetSeisNetLayer(&net); }
};

// A projection over a box (west, east, south, north).
void SeisProjection(QZ_GeoProj& p, float w, float e, float s, float n) {
  p.SetCentre(0.5 * (w + e), 0.5 * (s + n));
  p.SetRegion(w, e, s, n, 0, 0);
}

}  // namespace

TEST(SeisEvt, HypoDDExampleReadWrittenAndReadBackUnchanged) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  for (const char* n : {"El16.pha", "station.dat", "hypoDD.reloc"})
    SeisWriteAll(f + n, SeisReadAll(kHypoDD + n));
  SeisPair a;
  // The station list beside the phase file fills the station layer.
  ASSERT_EQ(a.evt.ReadEventsAndPhases(f + "El16.pha", nullptr), 1) << a.evt.LastError();
  EXPECT_EQ(a.net.GetStationCount(), 1961);
  ASSERT_EQ(a.evt.quakes.size(), 16u);
  EXPECT_EQ(a.evt.header.shortName, "El16.pha");
  std::size_t picks = 0;
  for (const QZ_SeisEvtData& d : a.evt.seis) picks += d.picks.size();
  EXPECT_EQ(picks, 579u - 16u);
  // The first event line: 1985 1 24 2 19 58.71 37.8832 -122.2415 9.80 1.40
  // 0.15 0.51 0.02 38542, and its first pick NCCSP 2.850 -1.000 P.
  const QZ_EqEvent& e0 = a.evt.quakes[0];
  EXPECT_EQ(e0.year, 1985);
  EXPECT_EQ(e0.month, 1);
  EXPECT_EQ(e0.day, 24);
  EXPECT_NEAR(e0.second, 58.71, 1e-4);
  EXPECT_NEAR(e0.latitude, 37.8832, 1e-9);
  EXPECT_NEAR(e0.longitude, -122.2415, 1e-9);
  EXPECT_NEAR(e0.errorX, 0.15, 1e-6);
  EXPECT_NEAR(e0.errorZ, 0.51, 1e-6);
  EXPECT_NEAR(a.evt.seis[0].rms, 0.02, 1e-6);
  EXPECT_EQ(a.evt.seis[0].id, 38542);
  EXPECT_STREQ(a.evt.seis[0].picks[0].station, "NCCSP");
  EXPECT_NEAR(a.evt.seis[0].picks[0].time, 2.85, 1e-5);
  EXPECT_NEAR(a.evt.seis[0].picks[0].weight, -1.0, 1e-6);
  EXPECT_STREQ(a.evt.seis[0].picks[0].phase, "P");
  // The filters are off after a read: every event is taken.
  EXPECT_EQ(a.evt.FilterEvents(nullptr), 16);

  // Written back and read again: the same file.
  ASSERT_EQ(a.evt.WriteHypoDDPhaseFile(f + "out1.pha", nullptr, nullptr), 1) << a.evt.LastError();
  EXPECT_EQ(a.evt.eventsWritten, 16);
  EXPECT_EQ(a.evt.picksWritten, 563);
  SeisPair b;
  ASSERT_EQ(b.evt.ReadEventsAndPhases(f + "out1.pha", nullptr), 1);
  ASSERT_EQ(b.evt.quakes.size(), 16u);
  ASSERT_EQ(b.evt.WriteHypoDDPhaseFile(f + "out2.pha", nullptr, nullptr), 1);
  EXPECT_EQ(SeisReadAll(f + "out1.pha"), SeisReadAll(f + "out2.pha"));
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(b.evt.seis[i].id, a.evt.seis[i].id);
    EXPECT_EQ(b.evt.seis[i].picks.size(), a.evt.seis[i].picks.size());
    EXPECT_NEAR(b.evt.quakes[i].latitude, a.evt.quakes[i].latitude, 1e-9);
  }
  // The station file names every picked station of the list once: 97
  // stations are picked, NCCMW1 and NCCCH1 are not in the list.
  const int stations = a.evt.WriteHypoDDStationFile(f + "station.out", nullptr, nullptr);
  EXPECT_EQ(stations, 95) << a.evt.LastError();
  EXPECT_EQ(a.evt.largestPickCount, 4 * 67) << "below 300 times 4";
  EXPECT_NE(SeisReadAll(f + "station.out").find("NCCSP 37."), std::string::npos);

  // The published relocations attach by id; applying them moves the events
  // and keeps the picks' arrival times.
  EXPECT_EQ(a.evt.ReadRelocationFile(f + "hypoDD.reloc"), 16);
  const QZ_RelocatedHypocentre* r0 = a.evt.seis[0].relocated.get();
  ASSERT_NE(r0, nullptr);
  EXPECT_NEAR(r0->latitude, 37.878642, 1e-9);
  EXPECT_NEAR(r0->ex, 3.2, 1e-5);
  EXPECT_EQ(r0->nctp, 177);
  EXPECT_EQ(r0->cluster, 1);
  const double arrival = EventJulianDay(a.evt.quakes[0], 0) * 86400.0 + a.evt.seis[0].picks[0].time;
  EXPECT_EQ(a.evt.ApplyRelocation(), 16);
  EXPECT_NEAR(a.evt.quakes[0].latitude, 37.878642, 1e-9);
  EXPECT_NEAR(a.evt.quakes[0].second, 58.74, 1e-4);
  EXPECT_NEAR(a.evt.quakes[0].depth, 9.251, 1e-4);
  EXPECT_NEAR(EventJulianDay(a.evt.quakes[0], 0) * 86400.0 + a.evt.seis[0].picks[0].time, arrival,
              2e-3);
  EXPECT_NEAR(a.evt.seis[0].picks[0].time, 2.82, 1e-3);
  // The record's errors are metres; the event's are km.
  EXPECT_NEAR(a.evt.quakes[0].errorX, std::hypot(3.2, 3.2) / 1000, 1e-7);
  EXPECT_NEAR(a.evt.seis[0].rms, 0.047, 1e-6);
  // Applying again changes nothing more.
  EXPECT_EQ(a.evt.ApplyRelocation(), 16);
  EXPECT_NEAR(a.evt.seis[0].picks[0].time, 2.82, 1e-3);
}

TEST(SeisEvt, RelocationLinesByTheirFieldCount) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  SeisWriteAll(
      f + "x.pha",
      "# 2010 05 01 12 00 00.30 30.0000 104.0000 10.00 2.00 0.10 0.20 0.05 7\nSCABC 1.50 1.00 P\n"
      "# 2010 05 01 13 00 00.00 30.1000 104.1000 11.00 2.10 0.10 0.20 0.05 8\nSCABC 2.00 1.00 S\n");
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "x.pha", nullptr), 1);
  // 24 fields (published program), then 18 (our engine: the cluster last),
  // then 17 (skipped); a later line of the same id wins and counts again.
  SeisWriteAll(
      f + "r.reloc",
      "7 30.01 104.01 10.5 1 2 3 40 50 60 2010 5 1 12 0 0.1 2.0 11 12 13 14 0.01 0.02 3\n"
      "8 30.11 104.11 11.5 1 2 3 41 51 61 2010 5 1 13 0 0.2 2.1 9\n"
      "8 30.2 104.2 12 1 2 3 41 51 61 2010 5 1 13 0 0.2 2.1\n"
      "99 30.2 104.2 12 1 2 3 41 51 61 2010 5 1 13 0 0.2 2.1 4\n"
      "7 30.02 104.02 10.6 1 2 3 40 50 60 2010 5 1 12 0 0.1 2.0 11 12 13 14 0.01 0.03 3\n");
  EXPECT_EQ(s.evt.ReadRelocationFile(f + "r.reloc"), 3);
  const QZ_RelocatedHypocentre* a = s.evt.seis[0].relocated.get();
  const QZ_RelocatedHypocentre* b = s.evt.seis[1].relocated.get();
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(a->latitude, 30.02, 1e-9);
  EXPECT_NEAR(a->rct, 0.03f, 1e-7);
  EXPECT_EQ(a->cluster, 3);
  EXPECT_EQ(b->cluster, 9) << "the 18th field of our engine is the cluster";
  EXPECT_EQ(b->nccp, 0) << "a cleared record, not the previous line's counts";
  EXPECT_EQ(b->rct, 0);
  // JHD results: iterations below 2 are skipped, the last one wins; a shift
  // of -0.5 s on 12:00:00.30 gives 11:59:59.80.
  SeisWriteAll(f + "reloc.18",
               "7 10 -0.2 104.5 30.5 9.0 0.1 1\n7 10 -0.5 104.6 30.6 9.5 0.2 2\n"
               "7 10 -0.5 104.7 30.7 9.7 0.3 5\n");
  EXPECT_EQ(s.evt.ReadRelocationFile(f + "reloc.18"), 2);
  a = s.evt.seis[0].relocated.get();
  EXPECT_NEAR(a->longitude, 104.7, 1e-9);
  EXPECT_EQ(a->hour, 11);
  EXPECT_EQ(a->minute, 59);
  EXPECT_NEAR(a->second, 59.8, 1e-3);
  EXPECT_NEAR(a->rct, 0.3, 1e-6);
  // After applying, RMS is rct when rcc is 0.
  s.evt.ApplyRelocation();
  EXPECT_NEAR(s.evt.seis[0].rms, 0.3, 1e-6);
  EXPECT_NEAR(s.evt.seis[0].picks[0].time, 2.0, 2e-3) << "the pick keeps its arrival";
  // A file that cannot be opened changes nothing.
  EXPECT_EQ(s.evt.ReadRelocationFile(f + "none.reloc"), 0);
}

TEST(SeisEvt, PhaseWriterKeepsTheCatalogueDepthAndRefusesLongNames) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  SeisWriteAll(
      f + "x.pha",
      "# 2010 05 01 12 00 00.30 30.0000 104.0000 10.00 2.00 0.10 0.20 0.05 7\nSCABC 1.50 1.00 P\n");
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "x.pha", nullptr), 1);
  s.evt.locationSettings[0] = 5.0f;
  ASSERT_EQ(s.evt.WriteHypoDDPhaseFile(f + "y.pha", nullptr, nullptr), 1);
  EXPECT_NE(SeisReadAll(f + "y.pha").find(" 5.00 2.00 "), std::string::npos);
  EXPECT_FLOAT_EQ(s.evt.quakes[0].depth, 10.0f) << "the fixed depth goes into the text only";
  // A station name too long for the column: refused, no file.
  std::strcpy(s.evt.seis[0].picks[0].station, "SCABCDEFGH");
  EXPECT_EQ(s.evt.WriteHypoDDPhaseFile(f + "z.pha", nullptr, nullptr), 0);
  EXPECT_NE(s.evt.LastError().find("SCABCDEFGH"), std::string::npos);
  EXPECT_FALSE(std::ifstream(f + "z.pha").good());
}

// The eight layouts from fixtures made from their columns.
TEST(SeisEvt, LayoutsFromTheirColumns) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  struct Case {
    const char* name;
    std::string text;
    std::size_t events;
    double lat, lon, depth, mag;
    std::vector<float> times;  // the first event's pick times
    float zone;
    float polarity;  // of the first pick
  };
  std::vector<Case> cases;
  // hypoDD phase file: an event line of eleven numbers gives the id and no
  // errors; a zone key "+0530" is 5.5 hours.
  cases.push_back({"ev_Timezone+0530.pha",
                   "# 2010 5 1 12 30 15.5 30.5 104.5 10.0 3.2 17\n\tSCABC\t4.5\t1.0\tP\n"
                   "\t\t7.0\t0.5\tS\n",
                   1,
                   30.5,
                   104.5,
                   10.0,
                   3.2,
                   {4.5f, 7.0f},
                   5.5f,
                   0});
  {
    // CEDC_S_: polarity, the midnight rule and a repeated pick.
    Cols ev;
    ev.at(3, "2010/05/01 23:59:50.00")
        .at(25, " 30.1234")
        .at(33, "104.5678 ")
        .at(42, " 10.")
        .at(46, "  3.5");
    Cols p1;
    p1.at(0, "SC").at(3, "ABC").at(15, "U").at(17, "P").at(32, "00:00:05.50");
    Cols p2;
    p2.at(17, "P").at(32, "23:59:58.00");
    Cols p3;
    p3.at(17, "P").at(32, "23:59:57.00");
    Cols p4;
    p4.at(3, "DEF").at(15, "D").at(17, "S").at(32, "00:00:09.00");
    cases.push_back({"CEDC_S_2010.txt",
                     ev.s + "\n" + p1.s + "\n" + p2.s + "\n" + p3.s + "\n" + p4.s + "\n",
                     1,
                     30.1234,
                     104.5678,
                     10,
                     3.5,
                     {7.0f, 19.0f},
                     0,
                     1});
    // The same with ERR: whole degrees at the cell's middle.
    cases.push_back(
        {"CEDC_S_ERR.txt", ev.s + "\n" + p1.s + "\n", 1, 30.5, 104.5, 10, 3.5, {15.5f}, 0, 1});
  }
  {
    // CEDC_S1_: ddmm 3012 is 30.2 degrees.
    Cols ev;
    ev.at(0, "SC").at(14, "2010 05 01 12 30 15.50").at(36, " 3012 10430 2.5 8.0");
    Cols p1;
    p1.at(27, "ABC").at(35, "Pg").at(40, "12:30:20.00");
    Cols p2;
    p2.at(31, "M").at(35, "S").at(40, "12:30:25.00");
    cases.push_back({"CEDC_S1_2010.txt",
                     ev.s + "\n" + p1.s + "\n" + p2.s + "\n",
                     1,
                     30.2,
                     104.5,
                     8.0,
                     2.5,
                     {4.5f},
                     0,
                     0});
  }
  {
    // CEDC_L_: the network code from the name.
    Cols ev;
    ev.at(1, "2010/05/01   12:30:15.50")
        .at(27, "30.1234")
        .at(36, "104.5678")
        .at(59, " 3.1")
        .at(64, " 12.0");
    Cols p1;
    p1.at(0, "ABC").at(32, "P").at(38, "12:30:20.00");
    cases.push_back({"CEDC_L_SC2010.txt",
                     ev.s + "\n" + p1.s + "\n",
                     1,
                     30.1234,
                     104.5678,
                     12.0,
                     3.1,
                     {4.5f},
                     0,
                     0});
  }
  {
    // CEDC records with the network filter "_[SC": the XX event and its
    // pick are skipped.
    Cols ev;
    ev.at(0, "DBO")
        .at(4, "SC")
        .at(9, "2010 05 01  12:30:15.5")
        .at(33, "30.1230")
        .at(40, "104.560")
        .at(47, " 8.5")
        .at(55, "  3.2")
        .at(60, "   0.31");
    Cols pk;
    pk.at(0, "DPB").at(5, "SC").at(7, "abc").at(31, "P 0.5").at(41, "2010 05 01  12:30:20.50");
    Cols ev2 = ev;
    ev2.at(4, "XX").at(9, "2010 05 01  13:30:15.5");
    cases.push_back({"CEDC_[SC]_2010.txt",
                     ev.s + "\n" + pk.s + "\n" + ev2.s + "\n" + pk.s + "\n",
                     1,
                     30.123,
                     104.56,
                     8.5,
                     3.2,
                     {5.0f},
                     0,
                     0});
  }
  {
    // _HB bulletin: the event line of thirteen numbers (the larger of the
    // two horizontal errors kept), the phase block up to the station list;
    // an "SM" phase is no S.
    Cols p1;
    p1.at(2, "SC").at(5, "ABC").at(30, "Pg").at(34, "2010-05-01 12:30:20.00").at(64, "1.0");
    Cols p2;
    p2.at(2, "SC").at(5, "DEF").at(30, "SM").at(34, "2010-05-01 12:30:22.00");
    Cols p3;
    p3.at(2, "SC").at(5, "GHI").at(30, "Sg").at(34, "2010-05-01 12:30:23.00");
    cases.push_back({"region_HB_2010.txt",
                     "2010 05 01 12 30 15.50 30.1234 0.5 104.5678 0.8 10.0 1.2 3.3\n"
                     "Phase list\nNet Sta Phase Time\n" +
                         p1.s + "\n" + p2.s + "\n" + p3.s + "\nStation magnitudes\n",
                     1,
                     30.1234,
                     104.5678,
                     10.0,
                     3.3,
                     {4.5f, 7.5f},
                     0,
                     0});
  }
  {
    // BUL bulletin: the origin over six lines (degrees and minutes, south
    // and west signs), picks after the dotted line, station and network
    // carried from the line above.
    Cols hd;
    hd.at(15, "2010-05-01 12:30:15.50");
    Cols ll;
    ll.at(13, "  30")
        .at(17, "d: ")
        .at(20, "30.0")
        .at(24, "m:")
        .at(27, "S")
        .at(31, " 104")
        .at(36, "d: ")
        .at(39, "15.0")
        .at(43, "m:")
        .at(46, "W");
    Cols er;
    er.at(21, "1.5").at(38, "2.5").at(56, "0.25");
    Cols p1;
    p1.at(4, "SC").at(7, "ABC").at(13, "P ").at(19, "12:30:20.00");
    Cols p2;
    p2.at(13, "S ").at(19, "12:30:23.00");
    cases.push_back({"net_BUL_2010.txt",
                     hd.s + "\n" + ll.s + "\n" + std::string(13, ' ') + "3.4\n" +
                         std::string(13, ' ') + "11.5\nx\n" + er.s + "\n...........\nh1\nh2\n" +
                         p1.s + "\n" + p2.s + "\n",
                     1,
                     -30.5,
                     -104.25,
                     11.5,
                     3.4,
                     {4.5f, 7.5f},
                     0,
                     0});
  }
  {
    // Deck cards: the second arrival an hour on when its minute is
    // smaller; a card whose first phase is neither P nor S gives nothing.
    Cols hy;
    hy.at(0, "J2010050112301550 025")
        .at(21, " 35300000")
        .at(30, "00")
        .at(32, " 139450000")
        .at(42, "00")
        .at(44, " 1050120")
        .at(52, "35");
    Cols c1;
    c1.at(0, "_ABC").at(13, "01P").at(19, "12302000S").at(31, "291000");
    Cols c2;
    c2.at(0, "_DEF").at(13, "01X").at(19, "12302000S").at(31, "301000");
    cases.push_back({"deck2010.txt",
                     hy.s + "\n" + c1.s + "\n" + c2.s + "\nE\n",
                     1,
                     35.5,
                     139.75,
                     10.5,
                     3.5,
                     {4.5f, 3534.5f},
                     0,
                     0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeisWriteAll(f + c.name, c.text);
    SeisPair s;
    ASSERT_EQ(s.evt.ReadEventsAndPhases(f + c.name, nullptr), 1) << s.evt.LastError();
    ASSERT_EQ(s.evt.quakes.size(), c.events);
    const QZ_EqEvent& e = s.evt.quakes[0];
    EXPECT_NEAR(e.latitude, c.lat, 1e-4);
    EXPECT_NEAR(e.longitude, c.lon, 1e-4);
    EXPECT_NEAR(e.depth, c.depth, 1e-4);
    EXPECT_NEAR(e.magnitude, c.mag, 1e-4);
    EXPECT_FLOAT_EQ(s.evt.GetTimeZone(), c.zone);
    const auto& picks = s.evt.seis[0].picks;
    ASSERT_EQ(picks.size(), c.times.size());
    for (std::size_t k = 0; k < picks.size(); ++k)
      EXPECT_NEAR(picks[k].time, c.times[k], 2e-3) << k;
    EXPECT_EQ(picks[0].polarity, c.polarity);
  }
  // The station of the first CEDC_S_ pick: network and station joined.
  {
    SeisPair s;
    ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "CEDC_S_2010.txt", nullptr), 1);
    EXPECT_STREQ(s.evt.seis[0].picks[0].station, "SCABC");
    EXPECT_STREQ(s.evt.seis[0].picks[1].station, "SCDEF");
    EXPECT_EQ(s.evt.seis[0].picks[1].polarity, -1);
  }
  // ERR cells take the place from the catalogue the dialog names: the event
  // of the same time, never the one before it.
  {
    QZ_EqEvent before, same;
    before.year = same.year = 2010, before.month = same.month = 5, before.day = same.day = 1;
    before.hour = 22, same.hour = 23, before.minute = same.minute = 59;
    before.second = same.second = 50;
    before.latitude = 31.9, before.longitude = 105.9, before.depth = 20, before.magnitude = 2;
    same.latitude = 30.1234, same.longitude = 104.5678, same.depth = 9.5, same.magnitude = 3.5;
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(f + "correct.eqt", {before, same}, {}, nullptr));
    {
      std::vector<QZ_EqEvent> back;
      QZ_EqEvent a, b;
      ASSERT_EQ(
          QZ_EqCatalogue::ImportCatalogue(f + "correct.eqt", back, &a, &b, nullptr, nullptr, 0), 1);
      ASSERT_EQ(back.size(), 2u);
    }
    // The station file is asked for first (none lies beside), then the
    // catalogue.
    platform::FileDialogRecorder files;
    files.Cancel();
    files.Answer(f + "correct.eqt");
    SeisPair s;
    ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "CEDC_S_ERR.txt", nullptr), 1);
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_NE(files.requests[1].title.find("correct hypocenter"), std::string::npos);
    ASSERT_EQ(s.evt.quakes.size(), 1u);
    EXPECT_NEAR(s.evt.quakes[0].latitude, 30.1234, 1e-4);
    EXPECT_NEAR(s.evt.quakes[0].longitude, 104.5678, 1e-4);
    EXPECT_NEAR(s.evt.quakes[0].depth, 9.5, 1e-3);
  }
  // A box that leaves every event out gives 0.
  {
    SeisPair s;
    const float box[4] = {100, 99, 10, 9};  // east, west, north, south
    EXPECT_EQ(s.evt.ReadEventsAndPhases(f + "ev_Timezone+0530.pha", box), 0);
  }
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::ZoneOfFileName("a_Timezone+0900.pha"), 9.0f);
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::ZoneOfFileName("a_Time_zone-0500.pha"), 0.0f);
  // hhmm keys are hours and minutes: +0530 is 5.5 h, in file names and in
  // the year folders' record zones alike.
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::ZoneOfFileName("a_Time_zone+0945.pha"), 9.75f);
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::RecordZoneOfFolderName("tn_day_byday_fntz900"), 9.0f);
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::RecordZoneOfFolderName("tn_day_byday_fntz530"), 5.5f);
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::RecordZoneOfFolderName("ctn_hour_fntz-0330"), -3.5f);
  EXPECT_FLOAT_EQ(QZ_GmapSeisEvt::RecordZoneOfFolderName("ctn_hour"), 0.0f);
}

TEST(SeisEvt, ThousandPicksPerEventAtMost) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  std::string text = "# 2010 05 01 12 00 00.30 30.0000 104.0000 10.00 2.00 0.10 0.20 0.05 7\n";
  for (int i = 0; i < 1001; ++i) text += "S" + std::to_string(i) + " 1.00 1.00 P\n";
  SeisWriteAll(f + "x.pha", text);
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "x.pha", nullptr), 1);
  EXPECT_EQ(s.evt.seis[0].picks.size(), 1000u);
}

// Num. Pha 5..-1: the filter pass, the drawing's symbols and the phase
// export take the same events.
TEST(SeisEvt, FilterPassAndDrawingAgree) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  SeisWriteAll(f + "El16.pha", SeisReadAll(kHypoDD + "El16.pha"));
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "El16.pha", nullptr), 1);
  int atLeast40 = 0;
  for (const QZ_SeisEvtData& d : s.evt.seis) atLeast40 += d.picks.size() >= 40;
  ASSERT_GT(atLeast40, 0);
  ASSERT_LT(atLeast40, 16);
  s.evt.header.lower[8] = 40, s.evt.header.upper[8] = -1;
  QZ_GeoProj p(-122, 38);
  SeisProjection(p, -123, -121, 37, 39);
  EXPECT_EQ(s.evt.FilterEvents(&p), atLeast40);
  EXPECT_EQ(s.evt.Project(&p), atLeast40) << "symbols of the shown events only";
  for (const QZ_TimedPoint& t : s.evt.drawn) EXPECT_EQ(t.source->state, 0);
  ASSERT_EQ(s.evt.SavePhaseData(f + "saved.pha", &p, 0), 1);
  SeisPair b;
  ASSERT_EQ(b.evt.ReadEventsAndPhases(f + "saved.pha", nullptr), 1);
  EXPECT_EQ(int(b.evt.quakes.size()), atLeast40);
  // The catalogue writer keeps the same events, and the bounds stay.
  const double lower8 = s.evt.header.lower[8];
  EXPECT_EQ(s.evt.WriteFile(f + "saved.eqt", &p), atLeast40);
  EXPECT_EQ(s.evt.header.lower[8], lower8);
  EXPECT_EQ(s.evt.seis.size(), s.evt.quakes.size());
  std::istringstream eqt(SeisReadAll(f + "saved.eqt"));
  int lines = 0;
  for (std::string line; std::getline(eqt, line);)
    lines += !line.empty() && line[0] >= '0' && line[0] <= '9';
  EXPECT_EQ(lines, atLeast40);
  // Mode 1 without relocated events: an empty file, and success.
  ASSERT_EQ(s.evt.SavePhaseData(f + "none.pha", &p, 1), 1);
  EXPECT_TRUE(SeisReadAll(f + "none.pha").empty());
  // A region east of every event shows none.
  QZ_GeoProj east(10.5, 38);
  SeisProjection(east, 10, 11, 37, 39);
  EXPECT_EQ(s.evt.FilterEvents(&east), 0);
}

// Picks made with Vp 6 km/s and Vp/Vs 1.73: the histogram peaks in the bin
// of 1.73, and every row of the time table says so.
TEST(SeisEvt, VpVsHistogramPeaksAtTheCatalogueRatio) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  std::string sta, pha;
  for (int k = 0; k < 12; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "XX%03d %.4f %.4f\n", k, 30.0 + 0.1 * std::cos(k),
                  104.0 + 0.1 * std::sin(k * 1.3) + 0.02 * k);
    sta += line;
  }
  SeisWriteAll(f + "station.dat", sta);
  for (int i = 0; i < 20; ++i) {
    char line[160];
    const double lat = 30.0 + 0.003 * i, lon = 104.0 - 0.002 * i, depth = 8.0 + 0.2 * i;
    std::snprintf(line, sizeof line,
                  "# 2010 05 %02d 12 00 00.00 %.4f %.4f %.2f 2.00 0.10 0.20 0.05 %d\n", 1 + i, lat,
                  lon, depth, i + 1);
    pha += line;
    for (int k = 0; k < 12; ++k) {
      const double slat = 30.0 + 0.1 * std::cos(k),
                   slon = 104.0 + 0.1 * std::sin(k * 1.3) + 0.02 * k;
      const double r = QZ_Math::GreatCircleDistance(float(slon), slat, lon, lat) / 1000.0;
      const double tp = std::sqrt(r * r + depth * depth) / 6.0;
      std::snprintf(line, sizeof line, "XX%03d %.3f 1.00 P\nXX%03d %.3f 1.00 S\n", k, tp, k,
                    1.73 * tp);
      pha += line;
    }
  }
  SeisWriteAll(f + "v.pha", pha);
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "v.pha", nullptr), 1);
  ASSERT_EQ(s.net.GetStationCount(), 12);
  QZ_MultiVarObj table;
  ASSERT_EQ(s.evt.VpVsHistogram(nullptr, &table, nullptr), 1);
  int peak = 0;
  for (int i = 1; i < 100; ++i)
    if (table.Column(1)[i] > table.Column(1)[peak]) peak = i;
  EXPECT_EQ(peak, 36) << "the bin 1.72 to 1.74";
  EXPECT_EQ(table.Column(1)[peak], 240);
  EXPECT_EQ(table.header[0], "Phase file: v.pha, nData=240");
  EXPECT_EQ(table.GetColumnVar(1)->vmax, 60) << "m = 300 for 240 data, the axis to 300 / 5";
  QZ_MultiVarObj times;
  ASSERT_EQ(s.evt.PhaseTimeTable(nullptr, &times, nullptr), 1);
  ASSERT_EQ(times.dataRowCount, 240);
  for (int r = 0; r < 240; ++r) EXPECT_NEAR(times.Column(6)[r], 1.73, 0.01) << r;
  EXPECT_EQ(times.Column(1)[239], 20) << "the event counter";
}

// DistanceAzimuth against GeographicLib's geodesics on WGS84 (Geodesic.WGS84
// .Inverse of python3-geographiclib 2.0): the formula's distance runs 0.11 to
// 0.16 % long, its azimuth within 0.11 degrees.
TEST(SeisEvt, DistanceAzimuthAgainstGeographicLib) {
  SeisQuiet quiet;
  struct Ref {
    double lat1, lon1, lat2, lon2, km, azimuth;
  } refs[] = {
      {37.8832, -122.2415, 37.8612, -122.4300, 16.763904, 261.682234},
      {35.0000, 139.0000, 35.5000, 139.5000, 71.748582, 39.218418},
      {0.0000, 0.0000, 0.0000, 10.0000, 1113.194908, 90.000000},
      {10.0000, 100.0000, -20.0000, 130.0000, 4670.935487, 135.315026},
      {60.0000, 10.0000, 61.0000, 30.0000, 1100.393377, 75.544814},
      {-33.9000, 18.4000, 51.5000, -0.1000, 9631.973174, 348.536378},
      {30.0000, 104.0000, 31.0000, 105.0000, 146.647199, 40.637895},
      {45.0000, 0.0000, 45.0000, 90.0000, 6690.232933, 54.726097},
      {-70.0000, -60.0000, -60.0000, 120.0000, 5580.877911, 180.000000},
      {89.0000, 0.0000, 80.0000, 45.0000, 1040.816709, 130.690853},
      {35.6800, 139.7700, 34.6900, 135.5000, 404.092358, 255.467676},
      {19.4000, -99.1000, 40.7000, -74.0000, 3357.773826, 39.864736},
  };
  for (const Ref& r : refs) {
    const QZ_DistAz d = DistanceAzimuth(r.lat1, r.lon1, r.lat2, r.lon2);
    EXPECT_NEAR(d.km / r.km - 1, 0.00135, 0.0003) << r.lat1 << " " << r.lon1;
    double daz = std::fabs(d.azimuth - r.azimuth);
    daz = std::min(daz, 360 - daz);
    EXPECT_LT(daz, 0.11) << r.lat1 << " " << r.lon1;
    EXPECT_NEAR(d.delta, d.km / (6378.14 * 3.141592653589793 / 180), d.delta * 0.004);
  }
  // A point at a pole stays finite.
  const QZ_DistAz pole = DistanceAzimuth(10, 20, 90, 0);
  EXPECT_TRUE(std::isfinite(pole.azimuth));
  EXPECT_NEAR(pole.azimuth, 0, 1e-9);
  const double geocentric = std::atan(0.993231 * std::tan(10 * 3.141592653589793 / 180));
  EXPECT_NEAR(pole.delta, 90 - geocentric * 180 / 3.141592653589793, 1e-9);
}

TEST(SeisNet, StationFilesCorrectionsAndMerging) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  const std::string f = dir.path().toStdString() + "/";
  // A plain list: name, latitude, longitude, elevation (optional).
  SeisWriteAll(f + "list.dat", "XX1234 30.5 104.5\nXX1235\t30.6\t104.6\t1250\nXX1234 31 105 10\n");
  QZ_GmapSeisNet net("", "Seis Net");
  ASSERT_EQ(net.ReadStationFile(f + "list.dat"), 1);
  ASSERT_EQ(net.GetStationCount(), 2) << "the duplicate is skipped";
  EXPECT_EQ(net.stations[0]->network, "XX");
  EXPECT_EQ(net.stations[0]->station, "1234");
  EXPECT_EQ(net.stations[0]->elevation, 0);
  EXPECT_EQ(net.stations[0]->flag, 1);
  EXPECT_EQ(net.stations[1]->elevation, 1250);
  EXPECT_TRUE(rec.Saw("Skipe duplicated station: XX1234"));
  // Corrections of the joint determination: the fourth and fifth number.
  SeisWriteAll(f + "stacor.13", "XX1234 1.0 2.0 3.0 0.25 -0.5\nXX1235 1.0 2.0 3.0 0.4\n");
  ASSERT_EQ(net.LoadStationCorrections(f + "stacor.13"), 1);
  EXPECT_FLOAT_EQ(net.stations[0]->tpCor, 0.25f);
  EXPECT_FLOAT_EQ(net.stations[0]->tsCor, -0.5f);
  EXPECT_FLOAT_EQ(net.stations[1]->tpCor, 0.0f) << "four numbers change nothing";
  // Written as the SEISMIC_STATION text map and read back.
  ASSERT_EQ(net.WriteFile(f + "net.txt"), 1);
  const std::string text = SeisReadAll(f + "net.txt");
  EXPECT_EQ(text.rfind("[GEO_OBJ_FILE_VER1.0 SEISMIC_STATION]\nSeismic stations\n", 0), 0u);
  EXPECT_NE(text.find("104.5000\t30.5000\t0.0\t1\t0.25\t-0.50\tXX\t1234\tXX1234\t"),
            std::string::npos);
  QZ_GmapSeisNet back("", "Seis Net");
  ASSERT_EQ(back.ReadStationFile(f + "net.txt"), 1) << back.LastError();
  ASSERT_EQ(back.GetStationCount(), 2);
  EXPECT_EQ(back.stations[0]->network, "XX");
  EXPECT_EQ(back.stations[0]->station, "1234");
  EXPECT_FLOAT_EQ(back.stations[0]->tpCor, 0.25f);
  EXPECT_FLOAT_EQ(back.stations[1]->elevation, 1250.0f);
  // Merging: a new station is cloned, a known one takes the pick values.
  QZ_StationList in;
  in.push_back(std::make_unique<CStationObj>("XX", "1234"));
  in.back()->pTime = 3.5f;
  in.push_back(std::make_unique<CStationObj>("YY", "9"));
  in.back()->longitude = 100, in.back()->latitude = 20, in.back()->signs[0] = 1;
  EXPECT_EQ(back.MergeStations(in), 3);
  EXPECT_FLOAT_EQ(back.stations[0]->pTime, 3.5f);
  EXPECT_EQ(back.stations[2]->key, "YY9");
  EXPECT_EQ(back.stations[2]->signs[0], 0) << "the clone clears the marks";
  EXPECT_EQ(back.GetObjectCount(), 3);
  // The station key drops trailing blanks and points and upper-cases.
  EXPECT_EQ(QZ_GmapSeisNet::StationKey("nc. ", "csp."), "NCCSP");
}

// Relocation statistics at their bin edges, the relocated catalogue, the
// VelEst layout's two-digit years and the approximation of a badly located
// event from the relocated event whose picks are most alike.
TEST(SeisEvt, RelocationStatisticsCatalogueAndApproximation) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  SeisWriteAll(f + "x.pha",
               "# 1996 05 01 12 00 00.30 30.0000 104.0000 10.00 2.00 0.10 0.20 0.05 7\n"
               "SCABC 2.00 1.00 P\nSCABC 3.50 1.00 S\n"
               "# 2012 05 01 13 00 00.00 30.1000 104.1000 11.00 2.10 0.10 0.20 0.05 8\n"
               "SCABC 2.10 1.00 P\n");
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "x.pha", nullptr), 1);
  // VelEst: "96" for an event of 1996 is 1996, "12" for one of 2012 is 2012.
  Cols h1, h2;
  h1.at(0, "960501 1200  0.30 30.0100N 104.0100E   9.50   2.00  0   7  0.05");
  h2.at(0, "120501 1300  0.00 30.1100N 104.1100E  10.50   2.10  0   8  0.07");
  SeisWriteAll(f + "v.cnv", h1.s + "\nSCABCP1  2.00\n\n" + h2.s + "\nSCABCP1  2.10\n\n");
  EXPECT_EQ(s.evt.ReadRelocationFile(f + "v.cnv"), 2);
  ASSERT_TRUE(s.evt.seis[0].relocated && s.evt.seis[1].relocated);
  EXPECT_EQ(s.evt.seis[0].relocated->year, 1996);
  EXPECT_EQ(s.evt.seis[1].relocated->year, 2012);
  EXPECT_NEAR(s.evt.seis[1].relocated->latitude, 30.11, 1e-5);
  EXPECT_NEAR(s.evt.seis[1].relocated->rct, 0.07, 1e-6);
  // Errors and shifts at the edges of their bins.
  s.evt.seis[0].relocated->ex = 50, s.evt.seis[0].relocated->ey = 0,
  s.evt.seis[0].relocated->ez = 1000;
  QZ_MultiVarObj table;
  ASSERT_EQ(s.evt.RelocationErrorHistogram(nullptr, &table, 1000.0f, 20), 1);
  EXPECT_EQ(table.Column(1)[1], 1) << "50 m falls into 50 to 100 m";
  EXPECT_EQ(table.Column(2)[0], 2) << "both Ey 0";
  EXPECT_EQ(table.Column(3)[19], 0) << "1000 m is beyond the last bin";
  EXPECT_EQ(table.header[1], "Number of events: 2/2");
  QZ_GeoProj p(104.05, 30.05);
  SeisProjection(p, 103, 105, 29, 31);
  // Relocated depth 30 m shallower than the event: dz = +30 m, bin 50 of
  // w = 200; -30 m, bin 49.
  s.evt.seis[0].relocated->latitude = 30.0, s.evt.seis[0].relocated->longitude = 104.0;
  s.evt.seis[0].relocated->depth = 9.97f;
  s.evt.seis[1].relocated->latitude = 30.1, s.evt.seis[1].relocated->longitude = 104.1;
  s.evt.seis[1].relocated->depth = 11.03f;
  ASSERT_EQ(s.evt.RelocationShiftHistogram(&p, &table, 10000.0f, 50), 1);
  EXPECT_EQ(table.Column(3)[50], 1);
  EXPECT_EQ(table.Column(3)[49], 1);
  EXPECT_EQ(table.Column(1)[50], 2) << "no horizontal shift: bin 50";
  EXPECT_NEAR(table.Column(0)[49], -100, 1e-9);
  // The relocated catalogue: the header lines and one line per event.
  ASSERT_EQ(s.evt.WriteRelocatedEqt(f + "r.eqt", &p, nullptr), 2);
  const std::string eqt = SeisReadAll(f + "r.eqt");
  EXPECT_EQ(eqt.rfind("! time zone: +0.00,  \n! EQT file save by Lunavex\n", 0), 0u) << eqt;
  EXPECT_NE(eqt.find("1996\t05\t01\t12\t00\t00.30\t030.0000\t0104.0000\t010.00\t2.00\n"),
            std::string::npos);
  // Approximation: event 8 without its relocation takes event 7's place
  // within 3 x the time distance (0.1 s): 0.003 degrees and 0.3 km; the
  // seeded generator moves it the same way every time.
  s.evt.seis[1].relocated.reset();
  const double start = JulianDayOfDate(1990, 1, 1, 0, 0, 0, 0);
  const double end = JulianDayOfDate(2020, 1, 1, 0, 0, 0, 0);
  const QZ_EqEvent keep = s.evt.quakes[1];
  ASSERT_EQ(s.evt.ApproximateBadEvents(&p, start, end, start, end), 1);
  const QZ_EqEvent first = s.evt.quakes[1];
  EXPECT_LE(std::fabs(first.latitude - 30.0), 0.003 + 1e-9);
  EXPECT_LE(std::fabs(first.longitude - 104.0), 0.003 + 1e-9);
  EXPECT_LE(std::fabs(first.depth - 10.0), 0.3 + 1e-5);
  s.evt.quakes[1] = keep;
  ASSERT_EQ(s.evt.ApproximateBadEvents(&p, start, end, start, end), 1);
  EXPECT_EQ(s.evt.quakes[1].latitude, first.latitude);
  EXPECT_EQ(s.evt.quakes[1].depth, first.depth);
}

// Rings of virtual stations: R = 10 km over a map box of about 124 x 68 km
// gives rings of 0, 10, 20 and 30 km with 1, 6, 12 and 18 stations; the
// selected stations make a triangle mesh.
// "V-models": each selected station's layered model file (the earth
// models' own format) tabulated as Vp against depth, layer by layer; at
// most 100 station columns and their mean; a station without a file is
// left out.
TEST(SeisNet, VelocityProfilesFromLayeredModelFiles) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/vel/";
  std::filesystem::create_directories(f);
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_StationList in;
  for (int k = 0; k < 150; ++k) {
    in.push_back(std::make_unique<CStationObj>("XX", "S" + std::to_string(k)));
    in.back()->longitude = 104, in.back()->latitude = 30;
    // Thicknesses 2 and 10 km over a half-space; no file for S0.
    if (k > 0)
      SeisWriteAll(f + "XX_S" + std::to_string(k) + ".vel",
                   "!station model\nnumber of layers=3   format=2\n  2.00  " +
                       std::to_string(4 + 0.01 * k) +
                       "  2.6\n 10.00  6.0  3.5\n  0.00  8.0  4.6\n");
  }
  net.MergeStations(in);
  for (auto& s : net.stations) s->selected = 1;
  net.GetOptionRow(11)->kind = f;
  net.GetOptionRow(9)->value = 6;
  QZ_MultiVarObj table;
  ASSERT_EQ(net.RunOption(nullptr, 1, &table), 4);
  ASSERT_EQ(table.columnCount, 102) << "depth, 100 stations, their mean";
  EXPECT_EQ(table.header[0], "Vp at 100 stations");
  EXPECT_EQ(table.dataRowCount, 201);
  double** col = table.GetColumns();
  EXPECT_EQ(std::string(table.GetVariables()[1].name), "S1") << "S0 has no file";
  // Depth rows every 0.5 km: the first layer to 2 km (its bottom included),
  // the second to 12 km, then the half-space; steps, not ramps.
  for (const auto& [row, vp] : std::vector<std::pair<int, double>>{
           {0, 4.01}, {4, 4.01}, {5, 6.0}, {24, 6.0}, {25, 8.0}, {200, 8.0}})
    EXPECT_NEAR(col[1][row], vp, 1e-9) << "row " << row;
  EXPECT_NEAR(col[100][0], 4.0 + 0.01 * 100, 1e-9);
  EXPECT_NEAR(col[101][0], 4.0 + 0.01 * 50.5, 1e-9) << "the mean of S1 to S100";
  EXPECT_NEAR(col[101][30], 8.0, 1e-9);
}

TEST(SeisNet, VirtualStationRingsAndTriangulation) {
  SeisQuiet quiet;
  QZ_GeoProj p(140, 36);
  SeisProjection(p, 139.38f, 140.62f, 35.66f, 36.34f);
  QZ_GmapSeisNet net("", "Seis Net");
  {
    double a[2], b[2];
    p.ToMapXYF(139.38f, 35.66f, a);
    p.ToMapXYF(140.62f, 36.34f, b);
    const double limit = std::min(b[0] - a[0], b[1] - a[1]) / 2;
    ASSERT_GT(limit, 30000);
    ASSERT_LT(limit, 40000);
  }
  EXPECT_EQ(net.AddVirtualStations(&p, 10, 10000), 37);
  EXPECT_EQ(net.stations[0]->network, "GT");
  EXPECT_EQ(net.stations[0]->station, "000");
  EXPECT_EQ(net.stations[36]->station, "036");
  EXPECT_EQ(net.stations[36]->description, "Virtual");
  EXPECT_EQ(net.GetObjectCount(), 37);
  std::unique_ptr<QZ_GmapTriMesh> mesh = net.TriangulateStations(&p);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetPointList().size(), 37u);
  EXPECT_EQ(mesh->varNames[0], "Flag");
  EXPECT_TRUE(mesh->IsTriangulated());
}

// Stations drawn on a picture, then picked at their drawn place: the click
// flips the station's selection, and unselected stations get no polarity
// mark.
TEST(SeisNet, DrawnStationsPickedByClick) {
  SeisQuiet quiet;
  map_test::EnsureQt();
  QZ_GeoProj p(140, 36);
  SeisProjection(p, 139.5f, 140.5f, 35.5f, 36.5f);
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_StationList in;
  for (int k = 0; k < 3; ++k) {
    in.push_back(std::make_unique<CStationObj>("XX", "S" + std::to_string(k)));
    in.back()->longitude = 139.7f + 0.3f * k, in.back()->latitude = 36.0f;
    in.back()->selected = 1;
  }
  net.MergeStations(in);
  net.stations[0]->polarity = 1;
  QImage image(800, 800, QImage::Format_RGB32);
  image.fill(0xFFFFFFFF);
  {
    platform::DC dc(&image);
    EXPECT_EQ(net.Draw(dc, 0, 800, &p, 800.0f / 1.1e5f), 1);
    dc.Close();
  }
  const platform::POINT at = net.GetObjectAt(0)->GetScreenPoint();
  ASSERT_NE(at.x, kQZ_NotDrawn);
  ASSERT_NE(net.FindObjectsNear(at.x, at.y, 1), nullptr);
  EXPECT_EQ(net.stations[0]->selected, 0);
  EXPECT_EQ(net.stations[1]->selected, 1);
  ASSERT_NE(net.FindObjectsNear(at.x, at.y, 1), nullptr);
  EXPECT_EQ(net.stations[0]->selected, 1);
  // Without the toggle nothing changes.
  net.FindObjectsNear(at.x, at.y, 0);
  EXPECT_EQ(net.stations[0]->selected, 1);
}

// The phase reader's numbers are those std::from_chars gives for the same
// texts (times and weights as floats, event fields as doubles), in plain,
// signed, long, exponent and odd forms; the common pick lines read as the
// general ones (tabs, carriage returns, repeated stations, long lines, a
// line longer than the reading window, lines across the window's edges).
TEST(SeisEvt, PhaseNumbersAsFromCharsAndLinesAcrossTheWindow) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  std::mt19937 rng(53);
  auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
  auto decimal = [&] {
    const int digits = 1 + int(pick(12)), decimals = int(pick(std::size_t(digits) + 1));
    std::string s = pick(8) == 0 ? "-" : pick(8) == 0 ? "+" : "";
    std::string body;
    for (int i = 0; i < digits; ++i) body += char('0' + pick(10));
    if (decimals > 0) body.insert(body.size() - std::size_t(decimals), ".");
    s += body;
    if (pick(10) == 0) s += "e" + std::to_string(int(pick(20)) - 10);
    return s;
  };
  const char* odd[] = {"0.1000000014901161193847656250",
                       "16777217",
                       "3.4028235677973366e38",
                       "1e-46",
                       "-0",
                       ".5",
                       "5.",
                       "0.33333334326744079589843750",
                       "1.00000005960464477539062",
                       "123456789012345678901234567890",
                       "1.5x"};
  struct Want {
    std::string station;
    float time, weight;
  };
  std::vector<std::vector<Want>> want;
  std::vector<std::string> lats;
  std::ostringstream text;
  auto asFloat = [](const std::string& s, float& out) {
    const char* b = s.data() + (s[0] == '+' ? 1 : 0);
    return std::from_chars(b, s.data() + s.size(), out).ec == std::errc();
  };
  for (int ev = 0; ev < 4000; ++ev) {
    std::string lat =
        pick(3) == 0 ? decimal() : std::to_string(pick(80)) + "." + std::to_string(pick(100000));
    double dlat;
    const char* lb = lat.data() + (lat[0] == '+' ? 1 : 0);
    const auto got = std::from_chars(lb, lat.data() + lat.size(), dlat);
    if (got.ec != std::errc() || got.ptr != lat.data() + lat.size() || !(std::fabs(dlat) <= 90))
      lat = "35.5";
    text << "# 2020 1 " << 1 + ev / 1440 << " " << ev / 60 % 24 << " " << ev % 60 << " 7.25 " << lat
         << " 139.25 10.0 2.5 0.1 0.2 0.05 " << ev << "\n";
    lats.push_back(lat);
    std::vector<Want> picks;
    std::string last;
    const int n = int(pick(8));
    for (int k = 0; k < n; ++k) {
      std::string t = pick(6) == 0 ? odd[pick(std::size(odd))] : decimal(), w = decimal();
      const std::string station = "st" + std::to_string(pick(1000));
      const int form = int(pick(10));
      std::string line;
      if (form == 0)
        line = station + "\t" + t + "\t" + w + "\tP";
      else if (form == 1 && !last.empty())
        line = t + " " + w + " S";
      else if (form == 2)
        line = "  " + station + "   " + t + "  " + w + "  P  \r";
      else if (form == 3)
        line = station + " " + t + " " + w + " P" + std::string(300, ' ') + "x";
      else
        line = station + " " + t + " " + w + " " + (pick(2) ? "P" : "Sg");
      float tv, wv;
      const std::string name = form == 1 && !last.empty() ? last : station;
      const bool ok = asFloat(t, tv) && asFloat(w, wv) && std::isfinite(tv) && std::isfinite(wv);
      if (ok) {
        std::string up = name;
        for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (form != 3) picks.push_back({up, tv, wv});
        if (form != 3) last = name;
      }
      if (form == 3) {
        if (ok) {
          std::string up = name;
          for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
          picks.push_back({up, tv, wv});
          last = name;
        }
      }
      text << line << "\n";
    }
    want.push_back(picks);
    if (ev == 2000) {
      // A line longer than the reading window is passed over.
      text << std::string(3 << 20, 'z') << "\n";
    }
  }
  SeisWriteAll(f + "numbers.pha", text.str());
  SeisPair s;
  ASSERT_EQ(s.evt.ReadEventsAndPhases(f + "numbers.pha", nullptr), 1);
  ASSERT_EQ(s.evt.quakes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    double lat;
    const char* lb = lats[i].data() + (lats[i][0] == '+' ? 1 : 0);
    std::from_chars(lb, lats[i].data() + lats[i].size(), lat);
    ASSERT_EQ(s.evt.quakes[i].latitude, lat) << lats[i];
    const auto& got = s.evt.seis[i].picks;
    ASSERT_EQ(got.size(), want[i].size()) << "event " << i;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(std::string(got[k].station), want[i][k].station);
      EXPECT_EQ(std::memcmp(&got[k].time, &want[i][k].time, 4), 0)
          << got[k].time << " " << want[i][k].time;
      EXPECT_EQ(std::memcmp(&got[k].weight, &want[i][k].weight, 4), 0);
    }
  }
}

// A phase file above a megabyte is read in parts on the threads (each part
// from an event line on) while the rest is still being read; on one thread
// it is read through the window. Both give the same events in the same
// order (events out of time order put in their place), the same picks, the
// same counts of event lines not read and of picks with long station
// names, and the same message; with a box the same events are kept.
TEST(SeisEvt, PhaseFileReadInPartsAsThroughTheWindow) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/parts.pha";
  std::mt19937 rng(11);
  std::ostringstream text;
  text << "some words before the first event\n";
  for (int ev = 0; ev < 12000; ++ev) {
    // One event in 50 a day early (placed by its time), one in 97 not read.
    const int day = 1 + ev / 1440 - (ev % 50 == 7 && ev > 3000 ? 1 : 0);
    if (ev % 97 == 5)
      text << "# 2020 13 40 0 0 0 x\n";
    else
      text << "# 2020 1 " << day << " " << ev / 60 % 24 << " " << ev % 60 << " 7.25 "
           << 30 + (ev % 100) * 0.1 << " " << 135 + (ev % 77) * 0.1 << " 10.0 2.5 0.1 0.2 0.05 "
           << ev << "\n";
    const int n = int(rng() % 12);
    for (int k = 0; k < n; ++k) {
      const int form = int(rng() % 20);
      const std::string st = form == 0 ? "averyverylongname" : "st" + std::to_string(rng() % 500);
      if (form == 1)
        text << "1.5 1.0 S\n";  // the station of the pick before
      else if (form == 2)
        text << st << "\t" << (rng() % 1000) * 0.01 << "\t1.0\tP\n";
      else
        text << st << " " << (rng() % 1000) * 0.01 << " 0.5 " << (k % 2 ? "S" : "P") << "\n";
    }
    if (ev % 333 == 1) text << "\x01 end of the picks\nst1 1.0 1.0 P\n";
  }
  SeisWriteAll(f, text.str());
  ASSERT_GT(std::filesystem::file_size(f), std::uintmax_t(1) << 20);
  const int threads = omp_get_max_threads();
  const float box[4] = {140.0f, 135.5f, 36.0f, 30.0f};  // east, west, north, south
  for (const float* b : {static_cast<const float*>(nullptr), box}) {
    SeisPair one, many;
    omp_set_num_threads(1);
    ASSERT_EQ(one.evt.ReadEventsAndPhases(f, b), 1);
    omp_set_num_threads(4);
    ASSERT_EQ(many.evt.ReadEventsAndPhases(f, b), 1);
    omp_set_num_threads(threads);
    ASSERT_GT(one.evt.quakes.size(), b ? 3000u : 11000u);
    ASSERT_EQ(one.evt.quakes.size(), many.evt.quakes.size());
    ASSERT_EQ(one.evt.seis.size(), many.evt.seis.size());
    EXPECT_EQ(one.evt.LastError(), many.evt.LastError());
    EXPECT_NE(one.evt.LastError().find("more than 11 characters"), std::string::npos);
    for (std::size_t i = 0; i < one.evt.quakes.size(); ++i) {
      const QZ_EqEvent &a = one.evt.quakes[i], &c = many.evt.quakes[i];
      ASSERT_EQ(std::memcmp(&a, &c, sizeof a), 0) << i;
      const QZ_SeisEvtData &p = one.evt.seis[i], &q = many.evt.seis[i];
      EXPECT_EQ(p.id, q.id) << i;
      ASSERT_EQ(p.picks.size(), q.picks.size()) << i;
      for (std::size_t k = 0; k < p.picks.size(); ++k)
        ASSERT_EQ(std::memcmp(&p.picks[k], &q.picks[k], sizeof p.picks[k]), 0) << i << " " << k;
    }
    // The early events sit in time order.
    for (std::size_t i = 1; i < one.evt.quakes.size(); ++i)
      ASSERT_LE(EventJulianDay(one.evt.quakes[i - 1], 0), EventJulianDay(one.evt.quakes[i], 0))
          << i;
  }
}

// The phase file read whole on the threads gives what the window on one
// thread gives on awkward files: line ends of CR LF, no line end after the
// last line, blank lines and comment lines in and between events, "#"
// inside a line, a file smaller than the scans' margin, and event lines
// placed at and around the edges of the reading blocks (so that an event
// runs across a block's edge, an event line starts right at one or just
// before or after it, or a block holds no event line at all).
TEST(SeisEvt, PhaseFileReadOnTheThreadsAsOnOneOnAwkwardFiles) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  constexpr std::size_t kBlock = std::size_t(1) << 20;  // the reader's read block
  std::mt19937 rng(7);
  int count = 0;
  // An event and its picks (nl the line end).
  auto event = [&](std::string& t, const std::string& nl, const char* lead = "") {
    const int ev = count++;
    t += lead + std::string("# 2021 ") + std::to_string(1 + ev / 40320) + " " +
         std::to_string(1 + ev / 1440 % 28) + " " + std::to_string(ev / 60 % 24) + " " +
         std::to_string(ev % 60) + " 1.5 35." + std::to_string(ev % 1000) + " 139.25 10.0 " +
         "2.5 0.1 0.2 0.05 " + std::to_string(ev) + nl;
    const int n = int(rng() % 25);
    for (int k = 0; k < n; ++k)
      t += "st" + std::to_string(rng() % 300) + " " + std::to_string(rng() % 900) + "." +
           std::to_string(rng() % 100) + " 1.0 " + (k % 2 ? "S" : "P") + nl;
  };
  // Events up to `to` bytes, then a line that takes the text to exactly `to`.
  auto eventsTo = [&](std::string& t, std::size_t to, const std::string& nl) {
    while (t.size() + 1200 < to) event(t, nl);
    if (t.size() < to) t += std::string(to - t.size() - 1, 'z') + "\n";
  };
  struct Case {
    const char* name;
    std::string text;
  };
  std::vector<Case> cases;
  {
    std::string t;
    while (t.size() < 5 * kBlock) event(t, "\r\n");
    cases.push_back({"crlf", t});
  }
  {
    std::string t;
    while (t.size() < 3 * kBlock) event(t, "\n");
    t += "# 2021 9 1 0 0 1.5 35.5 139.25 10.0 2.5 0.1 0.2 0.05 1\nst1 1.5 1.0 P\nst2 2.5 1.0 S";
    cases.push_back({"no last line end", t});
    cases.push_back({"ends in an event line", t + "\n# 2021 9 1 0 1 1.5 35.5 139.25 10.0 2.5"});
  }
  {
    std::string t = "\n\n";
    while (t.size() < 3 * kBlock) {
      event(t, "\n");
      const int form = int(rng() % 7);
      if (form == 0) t += "\n";  // a blank line ends the event's picks
      if (form == 1) t += "# a comment line\nst9 1.0 1.0 P\n";
      if (form == 2) event(t, "\n", "   ");
      if (form == 3) t += "a line of words\n\t\n   \n";
      if (form == 4) t += "#\n#\n";
      if (form == 5) t += std::string("st7 1.0 1.0 P\0rest\n", 19);
      if (form == 6) t += "st6 1.0 1.0 P#1\nst5 2.0 1.0 S\n";  // "#" inside a line
    }
    cases.push_back({"blank and comment lines", t});
  }
  {
    std::string t;
    while (t.size() < 3 * kBlock) {
      t += "x#y\n";
      event(t, "\n");
      for (int k = 0; k < 8; ++k) t += "st6 1.0 1.0 P#1\nst5 2.0 1.0 S#\n";
    }
    cases.push_back({"# inside lines", t});
  }
  cases.push_back({"tiny", "# 2021 3 1 0 0 1.5 35.5 139.25 10.0 2.5 0 0 0 1\nst1 1 1 P"});
  {
    // Event lines at offsets around every block edge, one offset an edge.
    std::string t;
    const long offsets[] = {0, 1, -1, -63, -64, -65, 63, 64, 65, 200};
    for (std::size_t k = 0; k < std::size(offsets); ++k) {
      eventsTo(t, std::size_t(long((k + 1) * kBlock) + offsets[k]), "\n");
      event(t, "\n");
    }
    cases.push_back({"event lines at block edges", t});
  }
  {
    // Blocks without an event line: an event of 200 000 picks (all but the
    // first thousand left out) and a line of 5 MB.
    std::string t;
    event(t, "\n");
    for (int k = 0; k < 200000; ++k) t += "st" + std::to_string(k % 400) + " 1.25 1.0 P\n";
    event(t, "\n");
    t += std::string(5 << 20, 'y') + "\n";
    while (t.size() < 10 * kBlock) event(t, "\n");
    cases.push_back({"blocks without event lines", t});
  }
  const int threads = omp_get_max_threads();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = dir.path().toStdString() + "/awkward.pha";
    SeisWriteAll(f, c.text);
    SeisPair one, many;
    omp_set_num_threads(1);
    const int readOne = one.evt.ReadEventsAndPhases(f, nullptr);
    omp_set_num_threads(4);
    const int readMany = many.evt.ReadEventsAndPhases(f, nullptr);
    omp_set_num_threads(threads);
    ASSERT_EQ(readOne, 1);
    ASSERT_EQ(readMany, 1);
    ASSERT_EQ(one.evt.quakes.size(), many.evt.quakes.size());
    ASSERT_EQ(one.evt.seis.size(), many.evt.seis.size());
    EXPECT_EQ(one.evt.LastError(), many.evt.LastError());
    std::size_t picks = 0;
    for (std::size_t i = 0; i < one.evt.quakes.size(); ++i) {
      const QZ_EqEvent &a = one.evt.quakes[i], &b = many.evt.quakes[i];
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
      const QZ_SeisEvtData &p = one.evt.seis[i], &q = many.evt.seis[i];
      ASSERT_EQ(p.id, q.id) << i;
      ASSERT_EQ(std::memcmp(&p.rms, &q.rms, sizeof p.rms), 0) << i;
      ASSERT_EQ(p.picks.size(), q.picks.size()) << i;
      for (std::size_t k = 0; k < p.picks.size(); ++k)
        ASSERT_EQ(std::memcmp(&p.picks[k], &q.picks[k], sizeof p.picks[k]), 0) << i << " " << k;
      picks += p.picks.size();
    }
    EXPECT_GT(picks, 0u);
  }
}

namespace {

// A phase file of events at the given seconds after 2022-03-01 00:00 (the
// id of each its place in the list plus first), each with picks of its own.
std::string SeisTimedPhaseFile(const std::vector<int>& seconds, int first) {
  std::string t;
  char line[160];
  for (std::size_t k = 0; k < seconds.size(); ++k) {
    const int s = seconds[k], id = first + int(k);
    std::snprintf(line, sizeof line,
                  "# 2022 3 %d %d %d %d.25 35.%04d 139.5 10.0 2.5 0.1 0.2 0.05 %d\n", 1 + s / 86400,
                  s / 3600 % 24, s / 60 % 60, s % 60, id % 10000, id);
    t += line;
    for (int p = 0; p < 1 + id % 3; ++p) {
      std::snprintf(line, sizeof line, "s%d %d.5 1.0 %c\n", id, p + 1, p % 2 ? 'S' : 'P');
      t += line;
    }
  }
  return t;
}

void SeisCopyEvent(QZ_GmapSeisEvt& to, const QZ_EqEvent& e, const QZ_SeisEvtData& d) {
  QZ_SeisEvtData c;
  c.id = d.id, c.rms = d.rms, c.picks = d.picks;
  to.InsertEventByTime(e, std::move(c));
}

}  // namespace

// A phase file read into a layer places its events, with their picks, as
// inserting them one by one in the file's order does: the tie rule (an event
// of the last one's time appends, any other goes before the first of its
// time or later) over sorted, reversed and shuffled times, many of them
// equal, with events in the layer before the read, and a single event.
TEST(SeisEvt, PhaseFileOutOfOrderPlacedAsOneByOne) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  std::mt19937 rng(5);
  std::vector<int> rising(400), few(600), wide(500);
  for (std::size_t k = 0; k < rising.size(); ++k) rising[k] = int(k) * 37;
  for (int& s : few) s = int(rng() % 9) * 600;  // nine times, many equal
  for (int& s : wide) s = int(rng() % 200000);
  struct Case {
    const char* name;
    std::vector<int> before, file;  // seconds of the events already there, of the file's
  };
  std::vector<int> falling(rising.rbegin(), rising.rend());
  std::vector<int> shuffled = rising;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<int> sortedFew = few;
  std::sort(sortedFew.begin(), sortedFew.end());
  const std::vector<Case> cases = {
      {"sorted", {}, rising},
      {"reversed", {}, falling},
      {"shuffled", {}, shuffled},
      {"many equal times", {}, few},
      {"many equal times, some there before", {0, 600, 600, 2400, 4800, 4800}, few},
      {"sorted, equal times there before", sortedFew, sortedFew},
      {"wide, many there before", few, wide},
      {"all before those there", {300000, 300000, 400000}, rising},
      {"one event", {}, {1234}},
      {"one event before those there", {2000, 3000}, {1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = dir.path().toStdString() + "/before.pha";
    const std::string f = dir.path().toStdString() + "/order.pha";
    SeisWriteAll(before, SeisTimedPhaseFile(c.before, 1000000));
    SeisWriteAll(f, SeisTimedPhaseFile(c.file, 1));
    // The events as read (in whatever order) by id, put one by one into the
    // reference in the order of the file.
    SeisPair parsed, ref, read;
    if (!c.before.empty()) ASSERT_EQ(parsed.evt.ReadEventsAndPhases(before, nullptr), 1);
    ASSERT_EQ(parsed.evt.ReadEventsAndPhases(f, nullptr), 1);
    ASSERT_EQ(parsed.evt.quakes.size(), c.before.size() + c.file.size());
    std::vector<std::size_t> at(c.file.size() + 1, std::size_t(-1));
    std::vector<std::size_t> earlier;
    for (std::size_t i = 0; i < parsed.evt.seis.size(); ++i) {
      const int id = parsed.evt.seis[i].id;
      if (id >= 1000000)
        earlier.push_back(i);
      else
        at[std::size_t(id)] = i;
    }
    // Those there before go in one by one in their file's order (ids rising).
    std::sort(earlier.begin(), earlier.end(), [&](std::size_t a, std::size_t b) {
      return parsed.evt.seis[a].id < parsed.evt.seis[b].id;
    });
    for (std::size_t i : earlier) {
      SeisCopyEvent(ref.evt, parsed.evt.quakes[i], parsed.evt.seis[i]);
      SeisCopyEvent(read.evt, parsed.evt.quakes[i], parsed.evt.seis[i]);
    }
    for (std::size_t id = 1; id <= c.file.size(); ++id) {
      ASSERT_NE(at[id], std::size_t(-1)) << id;
      SeisCopyEvent(ref.evt, parsed.evt.quakes[at[id]], parsed.evt.seis[at[id]]);
    }
    ASSERT_EQ(read.evt.ReadEventsAndPhases(f, nullptr), 1);
    ASSERT_EQ(read.evt.quakes.size(), ref.evt.quakes.size());
    ASSERT_EQ(read.evt.seis.size(), ref.evt.seis.size());
    for (std::size_t i = 0; i < ref.evt.quakes.size(); ++i) {
      const QZ_EqEvent &a = read.evt.quakes[i], &b = ref.evt.quakes[i];
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
      const QZ_SeisEvtData &p = read.evt.seis[i], &q = ref.evt.seis[i];
      ASSERT_EQ(p.id, q.id) << i;
      ASSERT_EQ(p.picks.size(), q.picks.size()) << i;
      ASSERT_EQ(p.picks.size(), std::size_t(1 + p.id % 3)) << i;
      for (std::size_t k = 0; k < p.picks.size(); ++k) {
        ASSERT_EQ(std::memcmp(&p.picks[k], &q.picks[k], sizeof p.picks[k]), 0) << i << " " << k;
        EXPECT_EQ(std::string(p.picks[k].station), "S" + std::to_string(p.id)) << i;
      }
    }
  }
}

// A phase file of 100 000 events in falling time order reads in well under
// a second (one by one insertion took tens of seconds).
TEST(SeisEvt, ReversedPhaseFileReadFast) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  std::vector<int> seconds(100000);
  for (std::size_t k = 0; k < seconds.size(); ++k) seconds[k] = int(seconds.size() - k) * 20;
  const std::string f = dir.path().toStdString() + "/reversed.pha";
  SeisWriteAll(f, SeisTimedPhaseFile(seconds, 1));
  SeisPair read;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(read.evt.ReadEventsAndPhases(f, nullptr), 1);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(read.evt.quakes.size(), seconds.size());
  EXPECT_EQ(read.evt.seis.front().id, int(seconds.size()));
  EXPECT_EQ(read.evt.seis.back().id, 1);
  std::printf("reversed phase file of %zu events read in %.3f s\n", seconds.size(), took);
  EXPECT_LT(took, 3.0);
}

// A bulletin read into a layer places its events out of time order (many
// at equal times, some before those already there) as one by one insertion
// in the file's order does, picks with their events.
TEST(SeisEvt, BulletinOutOfOrderPlacedAsOneByOne) {
  SeisQuiet quiet;
  QTemporaryDir dir;
  std::mt19937 rng(9);
  // An event of a CEDC_S_ report at minute m of the day, its latitude
  // 30 + k / 10^4 telling it apart.
  auto report = [](const std::vector<int>& minutes, int first) {
    std::string t;
    char s[32];
    for (std::size_t k = 0; k < minutes.size(); ++k) {
      const int m = minutes[k], n = first + int(k);
      Cols ev, p;
      std::snprintf(s, sizeof s, "2010/05/01 %02d:%02d:10.00", m / 60, m % 60);
      ev.at(3, s);
      std::snprintf(s, sizeof s, " 30.%04d", n);
      ev.at(25, s).at(33, "104.5678 ").at(42, " 10.").at(46, "  3.5");
      std::snprintf(s, sizeof s, "%02d:%02d:%02d.00", m / 60, m % 60, 12 + n % 40);
      p.at(0, "SC").at(3, "ABC").at(17, "P").at(32, s);
      t += ev.s + "\n" + p.s + "\n";
    }
    return t;
  };
  std::vector<int> there = {30, 30, 200, 500}, file(700);
  for (int& m : file) m = int(rng() % 12) * 60;
  const std::string before = dir.path().toStdString() + "/CEDC_S_before.txt";
  const std::string f = dir.path().toStdString() + "/CEDC_S_order.txt";
  SeisWriteAll(before, report(there, 9000));
  SeisWriteAll(f, report(file, 0));
  SeisPair parsed, ref, read;
  ASSERT_EQ(parsed.evt.ReadEventsAndPhases(before, nullptr), 1);
  ASSERT_EQ(parsed.evt.ReadEventsAndPhases(f, nullptr), 1);
  ASSERT_EQ(parsed.evt.quakes.size(), there.size() + file.size());
  std::vector<std::size_t> at(10000, std::size_t(-1));
  for (std::size_t i = 0; i < parsed.evt.quakes.size(); ++i)
    at[std::size_t(std::lround((parsed.evt.quakes[i].latitude - 30) * 1e4))] = i;
  for (std::size_t k = 0; k < there.size(); ++k) {
    ASSERT_NE(at[9000 + k], std::size_t(-1)) << k;
    SeisCopyEvent(ref.evt, parsed.evt.quakes[at[9000 + k]], parsed.evt.seis[at[9000 + k]]);
    SeisCopyEvent(read.evt, parsed.evt.quakes[at[9000 + k]], parsed.evt.seis[at[9000 + k]]);
  }
  for (std::size_t k = 0; k < file.size(); ++k) {
    ASSERT_NE(at[k], std::size_t(-1)) << k;
    SeisCopyEvent(ref.evt, parsed.evt.quakes[at[k]], parsed.evt.seis[at[k]]);
  }
  ASSERT_EQ(read.evt.ReadEventsAndPhases(f, nullptr), 1);
  ASSERT_EQ(read.evt.quakes.size(), ref.evt.quakes.size());
  ASSERT_EQ(read.evt.seis.size(), ref.evt.seis.size());
  for (std::size_t i = 0; i < ref.evt.quakes.size(); ++i) {
    ASSERT_EQ(std::memcmp(&read.evt.quakes[i], &ref.evt.quakes[i], sizeof(QZ_EqEvent)), 0) << i;
    const QZ_SeisEvtData &p = read.evt.seis[i], &q = ref.evt.seis[i];
    ASSERT_EQ(p.picks.size(), 1u) << i;
    ASSERT_EQ(q.picks.size(), 1u) << i;
    ASSERT_EQ(std::memcmp(&p.picks[0], &q.picks[0], sizeof p.picks[0]), 0) << i;
  }
}
