// The catalogue's event SEED files looked up in an archive by year and month:
// names in zone 0 with the date rolled over, the 0.05 s tries in their
// order, the copies byte for byte, the catalogue of the events found; the
// map document's "Some utilities" item 7 with its two folder dialogs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "core/GreatCircle.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GmapPsEq.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/BackgroundJob.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace {

std::string ArcRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void ArcWrite(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

QZ_EqEvent ArcEvent(int y, int mo, int d, int h, int mi, float s, float m) {
  QZ_EqEvent e;
  e.year = int16_t(y), e.month = uint8_t(mo), e.day = uint8_t(d), e.hour = uint8_t(h);
  e.minute = uint8_t(mi), e.second = s, e.magnitude = m;
  e.latitude = 35.5, e.longitude = 139.5, e.depth = 12.5f;
  return e;
}

// An archive of event files and a layer in zone +9 whose events find them
// (or not): the list of the events, the archive root, what each should give.
struct ArcFixture {
  std::string root, seed;
  std::vector<QZ_EqEvent> events;
  void Make(const std::string& base) {
    root = base + "archive/";
    seed = ArcRead(std::string(LV_SAMPLES) + "/waveform/event.mseed");
    // 21:30:45.42 JST = 12:30:45.42 UTC: seconds x 10 rounded.
    ArcWrite(root + "2026/202604/202604101230454.QEN.SEED", seed);
    // 08:10:05.97 JST on 1 May = 23:10:05.97 UTC on 30 April: "05" and "10".
    ArcWrite(root + "2026/202604/2026043023100510.QEN.SEED", "second file");
    // 00:00:00.00 JST on 11 April = 15:00:00.00 UTC on 10 April; no file at
    // 0 or -0.05 s, the third try (+0.05 s, 0.5 tenths rounded up) finds the
    // file of 00.1 s; the one of 00.2 s (a later try) is not taken.
    ArcWrite(root + "2026/202604/202604101500001.QEN.SEED", "third file");
    ArcWrite(root + "2026/202604/202604101500002.QEN.SEED", "later try");
    // A hidden event's file, and one after the stop mark.
    ArcWrite(root + "2026/202604/202604120000000.QEN.SEED", "hidden");
    events = {ArcEvent(2026, 4, 10, 21, 30, 45.42f, 3.1f),
              ArcEvent(2026, 5, 1, 8, 10, 5.97f, 2.0f),
              ArcEvent(2026, 4, 11, 0, 0, 0.0f, 4.25f),
              ArcEvent(2026, 4, 12, 3, 0, 0.0f, 1.0f),  // no file
              ArcEvent(2026, 4, 12, 9, 0, 0.0f, 1.0f),  // hidden
              ArcEvent(2026, 4, 13, 9, 0, 0.0f, 1.0f),
              ArcEvent(2026, 4, 12, 9, 0, 0.0f, 1.0f)};
    events[4].state = -1;
    events[5].state = -2;
  }
};

}  // namespace

TEST(CatalogueArchive, EventSeedFilesByZoneZeroNamesAndTheirTries) {
  struct Name {
    int y, mo, d, h, mi;
    double s;
    const char* name;
  } names[] = {{2026, 4, 10, 12, 30, 45.42, "202604101230454.QEN.SEED"},
               {2026, 4, 10, 12, 30, 45.97, "2026041012304510.QEN.SEED"},
               {2026, 4, 10, 12, 30, 5.0, "202604101230050.QEN.SEED"},
               {2026, 4, 10, 12, 30, 0.96, "2026041012300010.QEN.SEED"}};
  for (const Name& n : names)
    EXPECT_EQ(QZ_GmapPs_EQ::ArchiveSeedName(n.y, n.mo, n.d, n.h, n.mi, n.s), n.name);

  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  ArcFixture f;
  f.Make(base);
  QZ_GmapPs_EQ layer("", "quakes");
  layer.timeZone = 9;
  layer.quakes = f.events;
  const std::string out = base + "out/";
  ASSERT_EQ(layer.WriteEqtAndSeedList(nullptr, f.root, out, nullptr), 3) << layer.LastError();
  EXPECT_TRUE(layer.LastError().empty()) << layer.LastError();
  EXPECT_EQ(ArcRead(out + "seed/2026_04_10_12_30_45420.seed"), f.seed) << "a byte-exact copy";
  EXPECT_EQ(ArcRead(out + "seed/2026_04_30_23_10_05970.seed"), "second file");
  EXPECT_EQ(ArcRead(out + "seed/2026_04_10_15_00_00050.seed"), "third file");
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(out + "seed")) ++copies, (void)e;
  EXPECT_EQ(copies, 3);
  std::vector<std::string> lines;
  {
    std::ifstream in(out + "Earthquake.eqt");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "! time zone:  9.00");
  EXPECT_EQ(lines[3], "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm");
  EXPECT_EQ(lines[4], "2026\t04\t10\t21\t30\t45.42\t035.5000\t0139.5000\t012.50\t3.10\t2");
  EXPECT_EQ(lines[5].substr(0, 22), "2026\t05\t01\t08\t10\t05.97");
  EXPECT_EQ(lines[6].substr(0, 22), "2026\t04\t11\t00\t00\t00.00");

  // A polygon leaves the events outside it; an output folder that cannot be
  // made writes nothing and says why.
  const std::vector<QZ_Vector2D> away = {{0, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(layer.WriteEqtAndSeedList(nullptr, f.root, base + "out2/", &away), 0);
  ArcWrite(base + "plain", "x");
  EXPECT_EQ(layer.WriteEqtAndSeedList(nullptr, f.root, base + "plain/", nullptr), 0);
  EXPECT_FALSE(layer.LastError().empty());
}

// The map program's catalogue layer: "Some utilities" item 7 asks "Sellect
// seed folder" and "Sellect output folder" and says what it wrote.
TEST(CatalogueArchive, UtilityItemSevenOfTheMapDocument) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  for (const char* f : {"kanto_quakes.gmp", "map/kanto_sites.txt", "map/kanto_quakes.eqt"})
    ArcWrite(base + f, ArcRead(std::string(LV_SAMPLES) + "/" + f));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(base + "kanto_quakes.gmp"), 1);
  QZ_GmapPs_EQ* eq = nullptr;
  for (auto& l : doc.Layers(CTerrovaDoc::kObjectMaps))
    if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
  ASSERT_NE(eq, nullptr);
  ArcFixture f;
  f.Make(base);
  eq->timeZone = 9;
  eq->quakes = f.events;
  ASSERT_GT(eq->GetOptionRowCount(), 11);
  eq->GetOptionRow(11)->value = 7;
  platform::FileDialogRecorder files;
  files.Answer(f.root);
  files.Answer(base + "out/");
  rec.texts.clear();
  EXPECT_EQ(doc.OnLayerCommand(eq, doc.GetProjection(), 111, doc.GetLayerTable()), 0);
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[0].title, "Sellect seed folder");
  EXPECT_EQ(files.requests[1].title, "Sellect output folder");
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.back().rfind("3 events with SEED files", 0), 0u) << rec.texts.back();
  EXPECT_EQ(ArcRead(base + "out/seed/2026_04_10_12_30_45420.seed"), f.seed);
}

namespace {

// One hour of a station's vertical record at 20 Hz from 15:00:00 UTC on 30
// April, sample i holding i; in zone +9 it is the first hour of 1 May, so
// its day key is 20260501 while the catalogue's month folder is 202604.
std::string ArcContinuousRoot(const std::string& base) {
  const std::string root = base + "ctn_fntz900/";
  const int n = 72000;
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(i);
  QZ_SacHeader h;
  SacNewHeader(&h, 0.05f, n, 0.0f);
  h.nzyear = 2026, h.nzjday = 120, h.nzhour = 15, h.nzmin = 0, h.nzsec = 0, h.nzmsec = 0;
  SacSetStationCodes(&h, "XX", "ST1", "HHZ");
  h.stla = 35.8f, h.stlo = 139.9f;
  std::filesystem::create_directories(root + "202604");
  EXPECT_EQ(SacWriteFile((root + "202604/20260501.XX.ST1.HHZ.sac").c_str(), &h, x.data(), 1.0f), 0);
  return root;
}

}  // namespace

// The window around each origin, sample for sample from the record: the
// day key in the records' zone across the month's end, one read for two
// events of the record, a window held at the record's start, the theoretical
// times of the model, the reference time at the origin.
TEST(CatalogueArchive, ContinuousRecordsCutIntoEventSets) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string root = ArcContinuousRoot(base), out = base + "sets/";
  std::filesystem::create_directories(out);
  QZ_GmapEarth earth;
  std::vector<QZ_EqEvent> events = {ArcEvent(2026, 4, 30, 15, 30, 0.25f, 3.0f),
                                    ArcEvent(2026, 4, 30, 15, 0, 2.0f, 2.5f),
                                    ArcEvent(2026, 4, 30, 18, 0, 0.0f, 2.0f)};  // no record
  std::string why;
  ASSERT_EQ(QZ_GmapPs_EQ::ScanContinuousRecords(events, 0.0f, 5, 20, earth.GetEarthModel(), root,
                                                out, &why, nullptr),
            2)
      << why;
  struct Want {
    const char* name;
    int first;
    float b;
    int hour, minute, second, msec;
    float magnitude;
  } wants[] = {{"2026_04_30_15_30_00250_M3.0.sacs", 35905, -5.0f, 15, 30, 0, 250, 3.0f},
               {"2026_04_30_15_00_02000_M2.5.sacs", 0, -2.0f, 15, 0, 2, 0, 2.5f}};
  QZ_FK fk;
  fk.SetModel(*earth.GetEarthModel());
  for (const Want& w : wants) {
    QZ_WaveDataSAC_Ex set;
    ASSERT_EQ(set.ReadSacsFile(out + w.name), 1) << w.name;
    const QZ_SacHeader& h = set.sacHeaders[0];
    EXPECT_EQ(h.npts, 400) << w.name;
    EXPECT_NEAR(h.b, w.b, 1e-5) << w.name;
    EXPECT_EQ(h.nzhour, w.hour) << w.name;
    EXPECT_EQ(h.nzmin, w.minute) << w.name;
    EXPECT_EQ(h.nzsec, w.second) << w.name;
    EXPECT_EQ(h.nzmsec, w.msec) << w.name << ": the reference time is the origin";
    EXPECT_EQ(h.nzjday, 120);
    for (int k : {0, 1, 199, 399})
      EXPECT_EQ(set.sacData[0][k], float(w.first + k)) << w.name << " sample " << k;
    const float dist = QZ_Math::GreatCircleDistance(139.5f, 35.5f, 139.9f, 35.8f) / 1000.0f;
    EXPECT_NEAR(h.dist, dist, 1e-3);
    fk.SetSourceReceiver(12.5f, 0);
    EXPECT_NEAR(h.t1, fk.TravelTime(12.5f, 0, h.dist, 1, nullptr, nullptr, nullptr), 1e-4);
    EXPECT_NEAR(h.t2, fk.TravelTime(12.5f, 0, h.dist, 2, nullptr, nullptr, nullptr), 1e-4);
    EXPECT_EQ(SacGetText(h.kt1, 8), "tp_cal");
    EXPECT_GT(h.t7, -1) << "dT/dz of P";
    EXPECT_FLOAT_EQ(h.user0, w.magnitude);
  }
  // A root without a kind word writes nothing and says how to name it.
  EXPECT_EQ(QZ_GmapPs_EQ::ScanContinuousRecords(events, 0.0f, 5, 20, earth.GetEarthModel(),
                                                base + "records/", out, &why, nullptr),
            0);
  EXPECT_EQ(why.rfind("The folder must be named as:", 0), 0u) << why;
  struct Kind {
    const char* root;
    int kind;
  } kinds[] = {{"/d/ctn_hour_byday/", 6}, {"/d/tn_byday/", 5},  {"/d/tn_daysacs/", 3},
               {"/d/202604Ctn_hour/", 2}, {"/d/202604ctn/", 4}, {"/d/records/", 0}};
  for (const Kind& k : kinds) EXPECT_EQ(QZ_GmapPs_EQ::ContinuousRecordKind(k.root), k.kind);
}

#ifdef LV_HAVE_LIBMSEED
#include <libmseed.h>

namespace {

void ArcMseedCollect(char* rec, int len, void* h) {
  static_cast<std::string*>(h)->append(rec, size_t(len));
}

}  // namespace

// An hourly miniSEED record written by Debian's libmseed (Steim-2, 512-byte
// records): the cut window holds its samples exactly, across the record
// boundaries.
TEST(CatalogueArchive, ContinuousMiniSeedOfLibmseedCutSampleForSample) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string root = base + "ctn_hour_fntz900/", out = base + "sets/";
  std::filesystem::create_directories(root + "202604");
  std::filesystem::create_directories(out);
  const int n = 72000;
  std::vector<int32_t> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = (i * 37) % 20011 - 10000;
  MSRecord* msr = msr_init(nullptr);
  std::strcpy(msr->network, "XX");
  std::strcpy(msr->station, "ST2");
  std::strcpy(msr->location, "");
  std::strcpy(msr->channel, "HHZ");
  msr->dataquality = 'D';
  // 2026-04-30 15:00:00 UTC: 01:00 on 1 May in zone +9, the hourly key 2026050100.
  msr->starttime = ms_time2hptime(2026, 120, 15, 0, 0, 0);
  msr->samprate = 20.0;
  msr->encoding = DE_STEIM2;
  msr->byteorder = 1;
  msr->reclen = 512;
  msr->datasamples = x.data();
  msr->numsamples = n;
  msr->sampletype = 'i';
  std::string bytes;
  int64_t packed = 0;
  ASSERT_GT(msr_pack(msr, ArcMseedCollect, &bytes, &packed, 1, 0), 1);
  msr->datasamples = nullptr;
  msr_free(&msr);
  ASSERT_EQ(packed, n);
  ArcWrite(root + "202604/2026050100.XX.ST2.HHZ.seed", bytes);
  QZ_GmapEarth earth;
  std::vector<QZ_EqEvent> events = {ArcEvent(2026, 4, 30, 15, 30, 0.25f, 3.0f)};
  std::string why;
  ASSERT_EQ(QZ_GmapPs_EQ::ScanContinuousRecords(events, 0.0f, 5, 20, earth.GetEarthModel(), root,
                                                out, &why, nullptr),
            1)
      << why;
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadSacsFile(out + "2026_04_30_15_30_00250_M3.0.sacs"), 1);
  const QZ_SacHeader& h = set.sacHeaders[0];
  ASSERT_EQ(h.npts, 400);
  EXPECT_NEAR(h.b, -5.0f, 1e-5);
  EXPECT_EQ(h.nzmin, 30);
  EXPECT_EQ(h.nzmsec, 250);
  // Sample 35905 of the record is 5 s before the origin (1800.25 s in).
  const float scale = set.sacData[0][0] / float(x[35905]);
  for (int k = 0; k < 400; ++k)
    ASSERT_FLOAT_EQ(set.sacData[0][k], scale * float(x[size_t(35905 + k)])) << k;
  // One factor for all (the set writer's unit factor of the reader's counts).
  EXPECT_TRUE(std::isfinite(scale) && scale != 0) << scale;
}
#endif

// The map document's "Some utilities" item 9 on a folder of continuous SAC
// records: the two folder dialogs, the run off the window's thread, one
// ".sacs" set per event with a record, and what it says.
TEST(CatalogueArchive, UtilityItemNineOfTheMapDocument) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  for (const char* f : {"kanto_quakes.gmp", "map/kanto_sites.txt", "map/kanto_quakes.eqt"})
    ArcWrite(base + f, ArcRead(std::string(LV_SAMPLES) + "/" + f));
  const std::string root = ArcContinuousRoot(base), out = base + "sets/";
  std::filesystem::create_directories(out);
  // The events are dated in Japanese time, 1 May: the month folder of their
  // catalogue date is 202605.
  std::filesystem::create_directories(root + "202605");
  std::filesystem::rename(root + "202604/20260501.XX.ST1.HHZ.sac",
                          root + "202605/20260501.XX.ST1.HHZ.sac");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(base + "kanto_quakes.gmp"), 1);
  QZ_GmapPs_EQ* eq = nullptr;
  for (auto& l : doc.Layers(CTerrovaDoc::kObjectMaps))
    if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
  ASSERT_NE(eq, nullptr);
  eq->timeZone = 9;  // the events in Japanese time
  eq->quakes = {ArcEvent(2026, 5, 1, 0, 30, 0.25f, 3.0f), ArcEvent(2026, 5, 1, 0, 10, 0.0f, 2.2f),
                ArcEvent(2026, 5, 1, 5, 0, 0.0f, 1.0f)};  // past the record
  ASSERT_GT(eq->GetOptionRowCount(), 11);
  eq->GetOptionRow(10)->value = 5, eq->GetOptionRow(10)->value2 = 20;
  eq->GetOptionRow(11)->value = 9;
  platform::FileDialogRecorder files;
  files.Answer(root);
  files.Answer(out);
  rec.texts.clear();
  EXPECT_EQ(doc.OnLayerCommand(eq, doc.GetProjection(), 111, doc.GetLayerTable()), 0);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // runs off the window's thread
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[0].title, "Sellect root folder of coninuous records");
  EXPECT_EQ(files.requests[1].title, "Sellect output folder for SACs");
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.back().rfind("2 event sets written to " + out, 0), 0u) << rec.texts.back();
  int sets = 0;
  for (const auto& f : std::filesystem::directory_iterator(out))
    sets += f.path().extension() == ".sacs";
  EXPECT_EQ(sets, 2);
  QZ_WaveDataSAC_Ex set;
  ASSERT_EQ(set.ReadSacsFile(out + "2026_05_01_00_30_00250_M3.0.sacs"), 1);
  EXPECT_EQ(set.sacData[0][0], 35905.0f) << "5 s before 15:30:00.25 UTC";
  // A root without a kind word: the message, nothing run.
  files.Answer(base + "records/");
  files.Answer(out);
  rec.texts.clear();
  EXPECT_EQ(doc.OnLayerCommand(eq, doc.GetProjection(), 111, doc.GetLayerTable()), 0);
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.back().rfind("The folder must be named as:", 0), 0u) << rec.texts.back();
}

namespace {

// FNV-1a of a file's bytes.
uint64_t ArcHash(const std::string& path) {
  uint64_t h = 1469598037103934211ull;
  for (unsigned char c : ArcRead(path)) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Continuous records of three stations at 10 Hz: in "ctn" two hours from
// 00:00 UTC of 1 and 2 March as day files of the month folder (ST2 starts
// 30.5 s late, ST3 has no coordinates, ST3 is missing on 2 March), in
// "ctn_hour_byday" the same samples as hourly files in day folders.
std::string ArcCutRoot(const std::string& base, bool hourly) {
  const std::string root = base + (hourly ? "ctn_hour_byday/" : "ctn/");
  for (int day : {1, 2})
    for (int s = 1; s <= 3; ++s) {
      if (day == 2 && s == 3) continue;
      const double late = s == 2 ? 30.5 : 0.0;
      const int n = 72000 - int(late * 10);
      for (int hour = 0; hour < (hourly ? 2 : 1); ++hour) {
        const int first = hourly ? hour * 36000 - (hour ? int(late * 10) : 0) : 0;
        const int count = hourly ? (hour ? n - first : 36000 - int(late * 10)) : n;
        std::vector<float> x(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
          x[size_t(i)] = float((first + i) * (s + 1) % 9973) + 0.25f * float(day);
        QZ_SacHeader h;
        SacNewHeader(&h, 0.1f, count, 0.0f);
        h.nzyear = 2026, h.nzjday = 59 + day, h.nzhour = hour, h.nzmin = 0, h.nzsec = 0;
        h.nzmsec = 0;
        h.b = float(hour ? 0.0 : late);
        const std::string sta = "ST" + std::to_string(s);
        SacSetStationCodes(&h, "XX", sta.c_str(), "HHZ");
        if (s != 3) h.stla = 35.6f + 0.1f * float(s), h.stlo = 139.7f - 0.2f * float(s);
        char folder[32], name[64];
        if (hourly) {
          std::snprintf(folder, sizeof folder, "202603%02d/", day);
          std::snprintf(name, sizeof name, "202603%02d%02d.XX.%s.HHZ.sac", day, hour, sta.c_str());
        } else {
          std::snprintf(folder, sizeof folder, "202603/");
          std::snprintf(name, sizeof name, "202603%02d.XX.%s.HHZ.sac", day, sta.c_str());
        }
        std::filesystem::create_directories(root + folder);
        EXPECT_EQ(SacWriteFile((root + folder + name).c_str(), &h, x.data(), 1.0f), 0);
      }
    }
  return root;
}

}  // namespace

// The event sets cut from day and hourly records, byte for byte as this
// cutter has always written them: events sharing a record, a window held
// at a record's start and one running past its end, a station starting
// late, one without coordinates, a day without a station, a hidden event
// and one without records, two depths.
TEST(CatalogueArchive, ContinuousCutsKeepTheirBytes) {
  struct Want {
    const char* name;
    uintmax_t size;
    uint64_t hash;
  };
  // (The SAC texts keep all 8 bytes, "-12345  " with its blanks.)
  const std::vector<Want> day = {
      {"2026_03_01_09_00_02000_M2.5.sacs", 3668, 0xd42cd282cecaa76full},
      {"2026_03_01_09_30_00250_M3.0.sacs", 5500, 0x22fae7d3b035e5f3ull},
      {"2026_03_01_09_45_10500_M2.0.sacs", 5500, 0xc632cc1cffdec450ull},
      {"2026_03_01_10_59_40000_M1.5.sacs", 5500, 0x7c869f601cad767aull},
      {"2026_03_02_09_20_07750_M3.5.sacs", 3668, 0x9ff1ff1290ed9c47ull},
      {"2026_03_02_10_00_30000_M1.2.sacs", 3668, 0x873723b7e33add0eull},
  };
  const std::vector<Want> hour = {
      {"2026_03_01_09_00_02000_M2.5.sacs", 3668, 0xd42cd282cecaa76full},
      {"2026_03_01_09_30_00250_M3.0.sacs", 5500, 0x22fae7d3b035e5f3ull},
      {"2026_03_01_09_45_10500_M2.0.sacs", 5500, 0xc632cc1cffdec450ull},
      {"2026_03_01_10_59_40000_M1.5.sacs", 5500, 0xfba907754ea412e0ull},
      {"2026_03_02_09_20_07750_M3.5.sacs", 3668, 0x9ff1ff1290ed9c47ull},
      {"2026_03_02_10_00_30000_M1.2.sacs", 3668, 0x18e23af618d80d20ull},
  };
  for (bool hourly : {false, true}) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    const std::string root = ArcCutRoot(base, hourly), out = base + "sets/";
    std::filesystem::create_directories(out);
    QZ_GmapEarth earth;
    std::vector<QZ_EqEvent> events = {
        ArcEvent(2026, 3, 1, 9, 30, 0.25f, 3.0f),  ArcEvent(2026, 3, 1, 9, 0, 2.0f, 2.5f),
        ArcEvent(2026, 3, 1, 10, 59, 40.0f, 1.5f), ArcEvent(2026, 3, 1, 9, 45, 10.5f, 2.0f),
        ArcEvent(2026, 3, 2, 9, 20, 7.75f, 3.5f),  ArcEvent(2026, 3, 2, 10, 0, 30.0f, 1.2f),
        ArcEvent(2026, 3, 3, 9, 10, 0.0f, 4.0f),   ArcEvent(2026, 3, 1, 9, 50, 0.0f, 2.8f)};
    events[3].depth = 45.0f, events[3].longitude = 140.2;
    events[7].state = -1;
    std::string why;
    const int written = QZ_GmapPs_EQ::ScanContinuousRecords(
        events, 9.0f, 5, 30, earth.GetEarthModel(), root, out, &why, nullptr);
    EXPECT_TRUE(why.empty()) << why;
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(out))
      names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<Want>& want = hourly ? hour : day;
    std::string got;
    for (const std::string& n : names) {
      char line[160];
      std::snprintf(line, sizeof line, "      {\"%s\", %ju, 0x%016llxull},\n", n.c_str(),
                    std::filesystem::file_size(out + n),
                    static_cast<unsigned long long>(ArcHash(out + n)));
      got += line;
    }
    ASSERT_EQ(written, int(want.size())) << got;
    ASSERT_EQ(names.size(), want.size()) << got;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(names[i], want[i].name) << got;
      EXPECT_EQ(std::filesystem::file_size(out + names[i]), want[i].size) << names[i];
      EXPECT_EQ(ArcHash(out + names[i]), want[i].hash) << names[i] << "\n" << got;
    }
  }
}

// Sets that cannot be written fail alone and are reported: a disk full in
// the middle of the batch, a disk failing the one sync, a read-only file and
// a folder of a set's name. No set is half-written under its name, no
// temporary is left, the other sets are whole and what was there stays.
TEST(CatalogueArchive, ContinuousCutsThatCannotBeWrittenLandNothingHalfWritten) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string root = ArcCutRoot(base, false), ref = base + "ref/";
  std::filesystem::create_directories(ref);
  QZ_GmapEarth earth;
  const std::vector<QZ_EqEvent> events = {
      ArcEvent(2026, 3, 1, 9, 30, 0.25f, 3.0f),  ArcEvent(2026, 3, 1, 9, 0, 2.0f, 2.5f),
      ArcEvent(2026, 3, 1, 10, 59, 40.0f, 1.5f), ArcEvent(2026, 3, 1, 9, 45, 10.5f, 2.0f),
      ArcEvent(2026, 3, 2, 9, 20, 7.75f, 3.5f),  ArcEvent(2026, 3, 2, 10, 0, 30.0f, 1.2f)};
  std::string why;
  ASSERT_EQ(QZ_GmapPs_EQ::ScanContinuousRecords(events, 9.0f, 5, 30, earth.GetEarthModel(), root,
                                                ref, &why, nullptr),
            6)
      << why;
  const std::string taken = "2026_03_01_09_30_00250_M3.0.sacs";
  struct Case {
    const char* what;
    int failed;
    const char* says;  // in the message
  } cases[] = {
      {"a full disk at the fifth write", 1, "event sets could not be written"},
      {"a disk failing the sync", 6, "cannot be made durable"},
      {"a read-only file of a set's name", 1, taken.c_str()},
      {"a folder of a set's name", 1, taken.c_str()},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = base + "sets" + std::to_string(k) + "/";
    std::filesystem::create_directories(out);
    if (k == 0) platform::AtomicFile::FailWriteAfterForTesting(5);
    if (k == 1) platform::AtomicFileSet::FailSyncForTesting(true);
    if (k == 2) {
      ArcWrite(out + taken, "old");
      std::filesystem::permissions(
          out + taken, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    }
    if (k == 3) std::filesystem::create_directories(out + taken);
    ++k;
    const int written = QZ_GmapPs_EQ::ScanContinuousRecords(
        events, 9.0f, 5, 30, earth.GetEarthModel(), root, out, &why, nullptr);
    platform::AtomicFile::FailWriteAfterForTesting(0);
    platform::AtomicFileSet::FailSyncForTesting(false);
    EXPECT_EQ(written, 6 - c.failed);
    EXPECT_EQ(why.rfind(std::to_string(c.failed) + " event sets could not be written (" + out, 0),
              0u)
        << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    int whole = 0;
    for (const auto& f : std::filesystem::directory_iterator(out)) {
      const std::string n = f.path().filename().string();
      EXPECT_NE(n[0], '.') << "a temporary is left: " << n;
      if (n == taken && k > 2) continue;  // what was there
      EXPECT_EQ(ArcRead(out + n), ArcRead(ref + n)) << n;
      ++whole;
    }
    EXPECT_EQ(whole, 6 - c.failed);
  }
  EXPECT_EQ(ArcRead(base + "sets2/" + taken), "old");
  EXPECT_TRUE(std::filesystem::is_directory(base + "sets3/" + taken));
}

// Sets cut into the record folder itself: a set of a record's name (an
// earlier cut, read as a record of its day) is not replaced by its cut copy;
// the refusal is a failure with the name, the other set is written.
TEST(CatalogueArchive, ContinuousCutsNeverReplaceTheirRecords) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string day = ArcCutRoot(base, false), root = base + "ctn_daysacs/";
  const std::string out = root + "202603/";
  std::filesystem::create_directories(out);
  QZ_WaveDataSAC one;
  ASSERT_EQ(one.ReadFile(day + "202603/20260301.XX.ST1.HHZ.sac", 1), 1);
  ASSERT_EQ(QZ_WaveData::ExportSacs(out + "2026_03_01.XX.sacs", &one, 0, 0, -1, 1, 0), 0);
  const std::string earlier = out + "2026_03_01_00_30_00000_M3.0.sacs";
  std::filesystem::copy_file(out + "2026_03_01.XX.sacs", earlier);
  const std::string before = ArcRead(earlier);
  const std::vector<QZ_EqEvent> events = {ArcEvent(2026, 3, 1, 0, 30, 0.0f, 3.0f),
                                          ArcEvent(2026, 3, 1, 0, 40, 0.0f, 1.0f)};
  QZ_GmapEarth earth;
  std::string why;
  EXPECT_EQ(QZ_GmapPs_EQ::ScanContinuousRecords(events, 0.0f, 5, 30, earth.GetEarthModel(), root,
                                                out, &why, nullptr),
            1);
  EXPECT_EQ(why, "1 event sets could not be written (" + earlier + ")");
  EXPECT_EQ(ArcRead(earlier), before);
  EXPECT_TRUE(std::filesystem::exists(out + "2026_03_01_00_40_00000_M1.0.sacs"));
}

// A record key whose file cannot be read does not hide the key read before
// it: the later events of that key are cut from their record again.
TEST(CatalogueArchive, ContinuousCutsAfterAnUnreadableRecord) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string day = ArcCutRoot(base, false), root = base + "ctn_sets/", out = base + "sets/";
  std::filesystem::create_directories(root + "202603");
  std::filesystem::create_directories(out);
  QZ_WaveDataSAC one;
  ASSERT_EQ(one.ReadFile(day + "202603/20260301.XX.ST1.HHZ.sac", 1), 1);
  ASSERT_EQ(QZ_WaveData::ExportSacs(root + "202603/20260301.XX.sacs", &one, 0, 0, -1, 1, 0), 0);
  ArcWrite(root + "202603/20260302.XX.sacs", "not a set of records");
  const std::vector<QZ_EqEvent> events = {ArcEvent(2026, 3, 1, 0, 30, 0.0f, 3.0f),
                                          ArcEvent(2026, 3, 2, 0, 30, 0.0f, 2.0f),
                                          ArcEvent(2026, 3, 1, 0, 40, 0.0f, 1.0f)};
  QZ_GmapEarth earth;
  std::string why;
  EXPECT_EQ(QZ_GmapPs_EQ::ScanContinuousRecords(events, 0.0f, 5, 30, earth.GetEarthModel(), root,
                                                out, &why, nullptr),
            2)
      << why;
  EXPECT_TRUE(std::filesystem::exists(out + "2026_03_01_00_40_00000_M1.0.sacs"));
}

// Stop asked for before the cut: it ends with JobStopped, no set written.
TEST(CatalogueArchive, ContinuousCutsStop) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string root = ArcCutRoot(base, false), out = base + "sets/";
  std::filesystem::create_directories(out);
  const std::vector<QZ_EqEvent> events(40, ArcEvent(2026, 3, 1, 0, 30, 0.0f, 3.0f));
  QZ_GmapEarth earth;
  platform::JobControl job;
  job.RequestStop();
  std::string why;
  EXPECT_THROW(QZ_GmapPs_EQ::ScanContinuousRecords(events, 0.0f, 5, 30, earth.GetEarthModel(), root,
                                                   out, &why, &job),
               platform::JobStopped);
  EXPECT_TRUE(std::filesystem::is_empty(out));
}
