// Every writer of SAC files, one row each, read back with the SAC reader:
// the codes a trace names (network, station, component) come back as
// given, and a field the writer leaves undefined holds SAC's "-12345",
// never blanks (other tools take a blank network for a network named "").
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/WaveDataGse.h"
#include "maplayers/GeoProj.h"
#include "maplayers/LayerHost.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

namespace fs = std::filesystem;

namespace {

// The text fields of the header by name, as the format lists them.
struct SacWritersText {
  // The key that SacWritersField looks up, also printed when a check fails.
  const char* name;
  // Byte position in QZ_SacHeader and length of the text; SacGetText is given the width, so a
  // field need not end in a zero byte. kevnm takes 16 bytes, the others 8.
  std::size_t offset, width;
};
// The blank check in the test walks this whole table, so a text field dropped from it would no
// longer be checked in any writer's output.
const SacWritersText kSacWritersTexts[] = {
    {"kstnm", offsetof(QZ_SacHeader, kstnm), 8},   {"kevnm", offsetof(QZ_SacHeader, kevnm), 16},
    {"khole", offsetof(QZ_SacHeader, khole), 8},   {"ko", offsetof(QZ_SacHeader, ko), 8},
    {"ka", offsetof(QZ_SacHeader, ka), 8},         {"kt0", offsetof(QZ_SacHeader, kt0), 8},
    {"kt1", offsetof(QZ_SacHeader, kt1), 8},       {"kt2", offsetof(QZ_SacHeader, kt2), 8},
    {"kt3", offsetof(QZ_SacHeader, kt3), 8},       {"kt4", offsetof(QZ_SacHeader, kt4), 8},
    {"kt5", offsetof(QZ_SacHeader, kt5), 8},       {"kt6", offsetof(QZ_SacHeader, kt6), 8},
    {"kt7", offsetof(QZ_SacHeader, kt7), 8},       {"kt8", offsetof(QZ_SacHeader, kt8), 8},
    {"kt9", offsetof(QZ_SacHeader, kt9), 8},       {"kf", offsetof(QZ_SacHeader, kf), 8},
    {"kuser0", offsetof(QZ_SacHeader, kuser0), 8}, {"kuser1", offsetof(QZ_SacHeader, kuser1), 8},
    {"kuser2", offsetof(QZ_SacHeader, kuser2), 8}, {"kcmpnm", offsetof(QZ_SacHeader, kcmpnm), 8},
    {"knetwk", offsetof(QZ_SacHeader, knetwk), 8}, {"kdatrd", offsetof(QZ_SacHeader, kdatrd), 8},
    {"kinst", offsetof(QZ_SacHeader, kinst), 8},
};

// Finds the field by a linear search of the table and reads its bytes straight out of the header,
// so the offsets hold only while QZ_SacHeader keeps its text fields as plain character arrays.
std::string SacWritersField(const QZ_SacHeader& h, const char* name) {
  for (const SacWritersText& t : kSacWritersTexts)
    if (std::strcmp(t.name, name) == 0)
      return SacGetText(reinterpret_cast<const char*>(&h) + t.offset, t.width);
  // A name missing from the table gives "?", which is neither blank nor "-12345", so a misspelt
  // name fails the check for an undefined field instead of passing it.
  return "?";
}

// The headers of the SAC files (".sac" one record, ".sacs" many) in a folder
// and its subfolders, read by our readers.
std::vector<std::pair<std::string, QZ_SacHeader>> SacWritersRead(const fs::path& folder) {
  std::vector<std::pair<std::string, QZ_SacHeader>> out;
  // The order of a directory walk is unspecified, so the caller applies the same expectations to
  // each record and relies on no order. Files with other extensions are passed over, which lets a
  // row keep inputs such as phase.txt or master.in in its folder.
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string p = e.path().string(), ext = e.path().extension().string();
    if (ext == ".sac") {
      QZ_SacHeader h{};
      // The samples come back in a malloc block that the caller frees; only the header is kept. A
      // file that cannot be read is reported here and left out of the result, so the row's record
      // count falls short too.
      float* d = SacReadFile(p.c_str(), &h);
      EXPECT_NE(d, nullptr) << p;
      std::free(d);
      if (d) out.emplace_back(p, h);
    } else if (ext == ".sacs") {
      QZ_WaveDataSAC_Ex set;
      EXPECT_GT(set.ReadSacsFile(p), 0) << p;
      // Each record of a set gets its own entry, named by path and index ("set.sacs#2" for the
      // third), so a failure message points to the record.
      for (int k = 0; k < set.recordCount; ++k)
        out.emplace_back(p + "#" + std::to_string(k), set.sacHeaders[std::size_t(k)]);
    }
  }
  return out;
}

// The earth layer's host: its station layer makes the synthetic sets.
struct SacWritersHost : QZ_LayerHost {
  // Not owned; it must be set before the earth layer asks for synthetics, since
  // MakeStationSynthetics calls through it without a check.
  QZ_GmapSeisNet* net = nullptr;
  int AddSection(QZ_GeoProj*, double, double, double, double, float, float, double, int) override {
    return 0;
  }
  QZ_GeoProj* HostProjection() override { return nullptr; }
  int ShowLayerDrawing(DrawCallback, void*) override { return 0; }
  QZ_WaveDataSAC_Ex* MakeStationSynthetics(QZ_GeoProj* region, QZ_SourcePar* source, float Mw,
                                           float strike, float dip, float rake, double lon,
                                           double lat, float depth) override {
    return net->MakeSyntheticSet(region, source, Mw, strike, dip, rake, lon, lat, depth);
  }
};

// Three channels of one station without a network and without an instrument.
void SacWritersSet(QZ_WaveData& set) {
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2013/04/20");
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "08:02:46");
  // The set takes over the station; the raw pointer returned stays usable for filling it in and
  // for linking the traces below to it.
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("", "MY01"));
  st->latitude = 30.5f, st->longitude = 103.5f;
  st->selected = 1;
  // With the instrument name empty, the rows that export this set directly can expect kinst to be
  // undefined.
  st->instrument.clear();
  for (const char* ch : {"BHN", "BHE", "BHZ"}) {
    auto t = std::make_unique<QZ_WaveTrace>(100);
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
    // 100 samples at 0.1 s make a record of 10 s.
    t->hdr.delta = 0.1;
    t->hdr.sampleCount = 100;
    t->hdr.ampFactor = 1e-6;
    for (int i = 0; i < 100; ++i) t->samples[std::size_t(i)] = float(i % 7);
    t->station = st;
    set.AddTrace(std::move(t));
  }
}

// A Green set of nine records with one impulse each, at dist km.
bool SacWritersGreen(const fs::path& path, float dist) {
  QZ_WaveDataSAC_Ex g;
  g.AllocSacSet(9);
  for (int k = 0; k < 9; ++k) {
    SacNewHeader(&g.sacHeaders[std::size_t(k)], 0.1f, 256, 0.0f);
    g.sacHeaders[std::size_t(k)].dist = dist;
    g.sacData[std::size_t(k)] = static_cast<float*>(std::calloc(256, sizeof(float)));
    // Record k has its impulse at sample 20 + k, from 2.0 s for the first to 2.8 s for the ninth,
    // so the nine records differ and all impulses lie well inside the 256 samples.
    g.sacData[std::size_t(k)][20 + k] = 1.0f;
  }
  return g.WriteSacsFile(path.string()) == 0;
}

}  // namespace

// Each row runs one writer in a folder of its own, then all records found there are read back and
// held against the row's codes. To cover a new writer, add a row with its expected codes and the
// number of records it leaves.
TEST(SacWriters, EveryWriterLeavesUndefinedFieldsUndefined) {
  platform::LogRecorder quiet;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  struct Row {
    const char* writer;
    // Writes into the folder; false when it could not.
    std::function<bool(const fs::path&)> write;
    // Besides the empty text, "*" accepts any code that is not blank, and a trailing "?" compares
    // only the characters before it: "BH?" takes BHN, BHE and BHZ.
    std::string network, station, component;  // "" expects "-12345"
    // Counted over all files of the folder, the records inside .sacs files one by one.
    std::size_t records;
    // Rows that leave this out accept any instrument text that is not blank.
    std::string instrument = "*";
  };
  const Row rows[] = {
      {"source time function (earth/PointSource)",
       [](const fs::path& f) {
         int n = 0;
         // The returned array is of no use here and is deleted at once; the file written on the
         // way is what the row checks.
         delete[] MakeTrapezoidSourceFunction(0.5, 1.0, 0.1, &n, (f / "stf.sac").c_str());
         return n > 0;
       },
       "", "", "s.time", 1},
      {"synthetics at a station (earth/PointSource)",
       [](const fs::path& f) {
         fs::create_directories(f / "green");
         if (!SacWritersGreen(f / "green" / "g.sacs", 20)) return false;
         CStationObj st("", "AAA");
         QZ_SourcePar sp;
         sp.greenFolder = (f / "green").string() + "/";
         sp.greenBase = "g";
         sp.outFolder = f.string() + "/";
         sp.outBase = "syn";
         sp.station = &st;
         const int made = sp.RunDoubleCouple(30, 5.0f, 0, 90, 0, nullptr);
         // The Green set is itself a .sacs file, and its nine records would be counted with the
         // three synthetics if it stayed.
         fs::remove_all(f / "green");
         return made > 0;
       },
       "", "AAA", "BH?", 3},
      {"event folder with phases (earth/gmap/GmapEarthPhases)",
       [](const fs::path& f) {
         QZ_WaveData set;
         SacWritersSet(set);
         fs::create_directories(f / "SAC_ORG");
         // The temporary stream closes at the end of this statement, so the phase file is complete
         // on disk before the layer runs. The origin, 08:02:50.123, lies 4.123 s after the set's
         // start time of 08:02:46.
         std::ofstream(f / "phase.txt")
             << "2013 4 20 8 2 50.123 30.3 103.0 13.0 7.0\nMY01 4.5 1 P\nMY01 8.0 1 S\n";
         QZ_GmapEarth layer;
         return layer.WriteSacWithPhases(&set, "", 1, 0, (f / "SAC_ORG").string() + "/") == 1;
       },
       "", "MY01", "BH?", 3},
      {"processed traces (earth/gmap/GmapEarthPhases)",
       [](const fs::path& f) {
         QZ_WaveData set;
         SacWritersSet(set);
         set.MakeSacHeaders();  // the headers a set read from files has
         QZ_GmapEarth layer;
         return layer.WriteTracesToSac(&set, f.string() + "/", 0, false) == 1;
       },
       "", "MY01", "BH?", 3},
      {"one file per trace (waveform/WaveDataSac)",
       [](const fs::path& f) {
         QZ_WaveData set;
         SacWritersSet(set);
         return ExportSacFiles(f.string() + "/", &set, 0, 0, -1) == 1;
       },
       "", "MY01", "BH?", 3, ""},
      {"one .sacs file (waveform/WaveDataSacs)",
       [](const fs::path& f) {
         QZ_WaveData set;
         SacWritersSet(set);
         // Success is 0 here, while ExportSacFiles in the row above returns 1.
         return QZ_WaveData::ExportSacs((f / "set.sacs").string(), &set, 0, 0, -1, 1, 0) == 0;
       },
       "", "MY01", "BH?", 3, ""},
      {"headers made for a set (waveform/WaveProcess)",
       [](const fs::path& f) {
         QZ_WaveData set;
         SacWritersSet(set);
         // Must come before MakeSacHeaders, so that the headers are made from a trace with an
         // empty code. The row therefore accepts any component, and the blank check does the work.
         // The files become h_.sac, h_BHE.sac and h_BHZ.sac, still three distinct names.
         set.traces[0]->hdr.channel[0] = 0;  // a trace without a channel code
         set.MakeSacHeaders();
         for (auto& t : set.traces)
           if (SacWriteFile((f / (std::string("h_") + t->hdr.channel + ".sac")).c_str(),
                            t->GetSacHeader(), t->samples.data(), 1.0f) != 0)
             return false;
         return true;
       },
       "", "MY01", "*", 3},
      {"template detections (waveform/WaveXcorr)",
       [](const fs::path& f) {
         // A master with its picks at 10 and 12 s and a slave holding the
         // master's wavelet twice as large at 20 s; neither names a network.
         std::vector<float> wavelet(100);
         unsigned seed = 7;
         // The unsigned product wraps modulo 2^32, and its upper 16 bits, 0 to 65535, are shifted
         // to -32768 to 32767. The fixed seed gives the same noise-like wavelet on every run.
         for (float& w : wavelet) w = float((seed = seed * 1103515245u + 12345u) >> 16) - 32768.0f;
         // Writes one record of npts samples at 0.01 s, zero except for the wavelet times gain
         // from sample at on; at + 100 must not exceed npts.
         auto file = [&](const char* name, const char* code, int npts, int at, float gain) {
           QZ_SacHeader h;
           SacNewHeader(&h, 0.01f, npts, 0.0f);
           h.nzyear = 2020, h.nzjday = 45, h.nzhour = 10, h.nzmin = 20, h.nzsec = 30;
           h.nzmsec = 500;
           h.t1 = 10.0f, h.t2 = 12.0f;
           SacSetStationCodes(&h, "", code, "BHZ");
           std::vector<float> x(std::size_t(npts), 0.0f);
           for (int k = 0; k < 100; ++k) x[std::size_t(at + k)] = gain * wavelet[std::size_t(k)];
           return SacWriteFile((f / name).c_str(), &h, x.data(), 1.0f) == 0;
         };
         // The master's wavelet starts at sample 950, or 9.5 s, half a second before its pick at
         // 10 s. The ".in" names keep both inputs out of the records read back, so only the
         // detection is counted.
         if (!file("master.in", "MAS", 3000, 950, 1.0f) || !file("slave.in", "SLV", 10000, 2000, 2))
           return false;
         QZ_WaveXcorr x;
         QZ_XcorrParams p;
         p.windowStart = 0.5f;
         p.windowEnd = 1.5f;
         fs::create_directories(f / "out");
         return x.ScanTemplate((f / "master.in").string(), (f / "slave.in").string(), p,
                               (f / "out" / "det_").string()) == 1;
       },
       "", "*", "BHZ", 1},
      {"hourly pieces of a continuous record (mapapp/GmapSeisEvtSeed)",
       [](const fs::path& f) {
         // 400000 samples at 0.01 s last 4000 s, so the record runs from 10:30:00 to 11:36:40. It
         // crosses one full hour, at 11:00, which gives the two records the row expects.
         std::vector<float> data(400000, 1.0f);
         QZ_SacHeader h;
         SacNewHeader(&h, 0.01f, int(data.size()), 0.0f);
         h.nzyear = 2026, h.nzjday = 73, h.nzhour = 10, h.nzmin = 30, h.nzsec = 0, h.nzmsec = 0;
         SacSetStationCodes(&h, "", "SMP1", "HHZ");
         // Starts as a value that matches no day of the year; the writer gets its address.
         int lastDay = -1;
         return QZ_GmapSeisEvt::WriteHourlySacPieces(h, data.data(), f.string() + "/", &lastDay) >
                0;
       },
       "", "SMP1", "HHZ", 2},
      {"event windows cut from a record (mapapp/GmapSeisEvtCont)",
       [](const fs::path& f) {
         QZ_GmapSeisNet net("", "Seis Net");
         QZ_GmapSeisEvt events("", "Seismic Events");
         std::ofstream(f / "one.pha") << "# 2026  3 14  5 21 33.00  36.0000  140.0000  10.00  2.50"
                                         "  0.50  0.50  0.10  1\nSMP1  4.000  1.000  P\n";
         auto st = std::make_unique<CStationObj>("", "SMP1");
         st->longitude = 140.25f, st->latitude = 36.25f;
         net.stations.push_back(std::move(st));
         // The network layer is filled and attached before the phase file is read, so the events
         // layer has SMP1 at hand and its place is known.
         events.SetSeisNetLayer(&net);
         if (events.ReadEventsAndPhases((f / "one.pha").string(), nullptr) != 1) return false;
         QZ_WaveData set;
         const int n = 4000;
         auto t = std::make_unique<QZ_WaveTrace>(n);
         t->hdr.delta = 0.01;
         std::strcpy(t->hdr.channel, "HHZ");
         QZ_SacHeader h;
         SacNewHeader(&h, 0.01f, n, 0.0f);
         // The 40 s record runs from 05:21:30 to 05:22:10 on day 73, which is 14 March 2026. It
         // holds the origin at 05:21:33 with 3 s before it, and the P arrival 4 s later.
         h.nzyear = 2026, h.nzjday = 73, h.nzhour = 5, h.nzmin = 21, h.nzsec = 30, h.nzmsec = 0;
         SacSetStationCodes(&h, "", "SMP1", "HHZ");
         t->SetSacHeader(h);
         set.GetTraceList().push_back(std::move(t));
         QZ_GmapSeisEvt::ContRecordSettings cs;
         cs.before = 3;
         cs.length = 20;
         fs::create_directories(f / "cut");
         return events.CutEventWaveforms(set, (f / "cut").string() + "/", events.quakes[0],
                                         events.seis[0], cs, true) == 1;
       },
       "", "SMP1", "HHZ", 1},
      {"GSE2 records saved as SAC (mapapp/WaveDataGse)",
       [](const fs::path& f) {
         QZ_WaveDataGSE set;
         if (set.ReadFile(std::string(LV_SAMPLES) + "/waveform/event.gse", 1) != 1) return false;
         // The headers made by the reader are written directly as g0.sac, g1.sac and so on; the
         // export below then writes the same traces into the same folder, and the row's 24 records
         // take in both passes.
         for (int i = 0; i < set.GetTraceCount(); ++i) {
           QZ_WaveTrace* t = set.GetTrace(i);
           if (!t->GetSacHeader()) return false;
           const std::string name = (f / ("g" + std::to_string(i) + ".sac")).string();
           if (SacWriteFile(name.c_str(), t->GetSacHeader(), t->samples.data(), 1.0f) != 0)
             return false;
         }
         return ExportSacFiles(f.string() + "/", &set, 0, 0, -1) > 0;
       },
       // The reader's own code of a network it does not read: "??".
       "??", "*", "*", 24},
      {"station synthetics (mapapp/GmapSeisNet)",
       [](const fs::path& f) {
         // The folder name carries the sample interval, 100 ms, which has to agree with the 0.1 s
         // of the Green records and of option row 7.
         const fs::path green = f / "lib" / "GreenFun_dt0100ms";
         fs::create_directories(green);
         fs::create_directories(f / "syn");
         QZ_GmapSeisNet net("", "Seis Net");
         QZ_StationList list;
         auto st = std::make_unique<CStationObj>("", "AAA");
         st->longitude = 140.3f, st->latitude = 36.2f, st->selected = 1;
         list.push_back(std::move(st));
         net.MergeStations(list);
         QZ_GeoProj region(140.0, 36.0);
         region.SetRegion(139, 141, 35, 37, 0, 0);
         // Computed with the source place set in option row 16 and the station's place, latitude
         // first, unlike the projection above, which takes longitude first. The distance, about 35
         // km, goes into both the Green file's name and its headers.
         const float dist = float(DistanceAzimuth(36.0, 140.0, 36.2, 140.3).km);
         // The 10 in the file name is the same value as in option row 17; change one without the
         // other and the run would look for a different Green set.
         if (!SacWritersGreen(green / (QZ_FK::GreenFileName(10, 0, dist, 0, 1) + ".sacs"), dist))
           return false;
         QZ_GmapEarth earth;
         SacWritersHost host;
         // The earth layer reaches the stations only through its host, so both links have to be
         // set before RunOption.
         host.net = &net;
         earth.host = &host;
         QZ_OptionRow* r = earth.header.rows;
         r[7].value = 0.1;
         r[12].kind = (f / "lib").string() + "/";
         r[14].value = 30;
         r[15].value = 60, r[15].value2 = 40;
         r[16].value = 140.0, r[16].value2 = 36.0;
         r[17].value = 10, r[17].value2 = 4.5;
         r[19].value = 1.0, r[19].value2 = 0.25;
         r[20].value = 6;  // selected stations, displacement
         platform::FileDialogRecorder answer;
         // Queued before the run, as the output folder is asked for by a dialog.
         answer.Answer((f / "syn").string());
         // The result is not looked at here; a run that makes nothing shows up as a record count
         // other than 3.
         earth.RunOption(&region, 12, nullptr);
         fs::remove_all(f / "lib");  // the Green set is no writer's output
         return true;
       },
       "", "AAA", "*", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.writer);
    // The row's index names its folder, so no row reads back what another has written.
    const fs::path folder = root / std::to_string(&row - rows);
    fs::create_directories(folder);
    // A failed writer is reported and the loop goes on, so one run shows the state of all writers.
    if (!row.write(folder)) {
      ADD_FAILURE() << "the writer failed";
      continue;
    }
    const auto read = SacWritersRead(folder);
    // Not fatal: the records that were found are still checked when the number is wrong.
    EXPECT_EQ(read.size(), row.records);
    for (const auto& entry : read) {
      const auto& path = entry.first;
      const auto& h = entry.second;
      SCOPED_TRACE(path);
      for (const SacWritersText& t : kSacWritersTexts)
        EXPECT_FALSE(SacWritersField(h, t.name).empty())
            << t.name << " is blank: an undefined text is \"-12345\"";
      auto expect = [&](const char* field, const std::string& want) {
        const std::string got = SacWritersField(h, field);
        if (want == "*") return;  // any code, checked above for blanks
        // The empty case has to be tested before want.back() below, which needs at least one
        // character.
        if (want.empty()) {
          EXPECT_EQ(got, "-12345") << field;
        } else if (want.back() == '?') {
          EXPECT_EQ(got.substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << field;
        } else {
          EXPECT_EQ(got, want) << field;
        }
      };
      expect("knetwk", row.network);
      expect("kstnm", row.station);
      expect("kcmpnm", row.component);
      EXPECT_EQ(SacWritersField(h, "khole"), "-12345");
      EXPECT_EQ(SacWritersField(h, "kdatrd"), "-12345");
      expect("kinst", row.instrument);
    }
  }
}
