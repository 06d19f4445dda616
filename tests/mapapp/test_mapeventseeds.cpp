// Event folders from continuous SEED records: the record that starts within
// 2 s of a selected catalogue event (searched in whole tenths of a second)
// is found, also 0.3 s early and across a minute; its folder holds the copy,
// phase.txt, SAC_ORG/, SAC_RTZ16/ and CAP16_DC/; an event without a record
// and one outside the selection make nothing; an output folder that cannot
// be written is reported before anything is made, and the records stay.
#include <gtest/gtest.h>

#include <QThread>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "earth/gmap/GmapEarth.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/LayerTree.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/BackgroundJob.h"
#include "waveform/WaveDataSeed.h"

namespace {

namespace fs = std::filesystem;

void SeedsPut16(std::string& r, int at, int v) {
  r[at] = char((v >> 8) & 0xff);
  r[at + 1] = char(v & 0xff);
}

// One 512-byte miniSEED record of the published layout: the fixed header,
// blockette 1000 (32-bit integers, big-endian) and 112 samples.
std::string SeedsRecord(const char* station, const char* channel, int year, int jday, int hour,
                        int minute, int second, int tenthMs, int seq) {
  std::string r(512, '\0');
  char head[24];
  std::snprintf(head, sizeof head, "%06dD ", seq);
  std::memcpy(&r[0], head, 8);
  std::string sta = station;
  sta.resize(5, ' ');
  std::memcpy(&r[8], sta.data(), 5);
  std::memcpy(&r[13], "00", 2);
  std::memcpy(&r[15], channel, 3);
  std::memcpy(&r[18], "XX", 2);
  SeedsPut16(r, 20, year);
  SeedsPut16(r, 22, jday);
  r[24] = char(hour), r[25] = char(minute), r[26] = char(second);
  SeedsPut16(r, 28, tenthMs);
  SeedsPut16(r, 30, 112);
  SeedsPut16(r, 32, 20);  // 20 samples per second
  SeedsPut16(r, 34, 1);
  r[39] = 1;
  SeedsPut16(r, 44, 64);
  SeedsPut16(r, 46, 48);
  SeedsPut16(r, 48, 1000);
  SeedsPut16(r, 50, 0);
  r[52] = 3, r[53] = 1, r[54] = 9;
  for (int i = 0; i < 112; ++i) {
    const int32_t v = int32_t(1000.0 * std::sin(i * 0.3 + channel[2]));
    const uint32_t u = uint32_t(v);
    for (int b = 0; b < 4; ++b) r[64 + 4 * i + b] = char((u >> (24 - 8 * b)) & 0xff);
  }
  return r;
}

// A three-component record of station SMP1 starting at a UTC time.
std::string SeedsVolume(int year, int month, int day, int hour, int minute, int second,
                        int tenths) {
  const int jday =
      int(JulianDayOfDate(year, month, day, 0, 0, 0, 0) - JulianDayOfDate(year, 1, 1, 0, 0, 0, 0)) +
      1;
  std::string v;
  int seq = 1;
  for (const char* c : {"BHZ", "BHN", "BHE"})
    v += SeedsRecord("SMP1", c, year, jday, hour, minute, second, tenths * 1000, seq++);
  return v;
}

std::string SeedsReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int SeedsCount(const std::string& folder, const std::string& ext) {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    n += it->path().extension() == ext;
  return n;
}

QZ_EqEvent SeedsEvent(int y, int mo, int d, int h, int mi, float s, float m, short state = 0) {
  QZ_EqEvent e;
  e.year = int16_t(y), e.month = uint8_t(mo), e.day = uint8_t(d), e.hour = uint8_t(h),
  e.minute = uint8_t(mi), e.second = s, e.magnitude = m, e.depth = 10;
  e.latitude = 35.5, e.longitude = 139.5;
  e.state = state;
  return e;
}

}  // namespace

TEST(MapEventSeeds, SearchInWholeTenthsAcrossMinutes) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  struct Case {
    const char* file;   // the record in the folder
    double jd;          // the event (UTC)
    const char* stamp;  // the event folder's time, or null: not found
  } cases[] = {
      // 0.3 s before the event: found at dt = -0.3, named by its own time.
      {"202003011200297.DIZ.SEED", JulianDayOfDate(2020, 3, 1, 12, 0, 30.0f, 0),
       "2020_03_01_12_00_29700"},
      // 1.9 s after it, and across the minute and the day.
      {"202003020000012.DIZ.SEED", JulianDayOfDate(2020, 3, 1, 23, 59, 59.3f, 0),
       "2020_03_02_00_00_01200"},
      // 2.1 s before: outside the window.
      {"202003031200279.DIZ.SEED", JulianDayOfDate(2020, 3, 3, 12, 0, 30.0f, 0), nullptr},
      // Exactly 2.0 s before: the first name tried.
      {"202003041200280.DIZ.SEED", JulianDayOfDate(2020, 3, 4, 12, 0, 30.0f, 0),
       "2020_03_04_12_00_28000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(f + "s");
    fs::create_directories(f + "s");
    map_test::WriteAll(f + "s/" + c.file, "x");
    std::string name, stamp;
    const bool found = CTerrovaDoc::SeedRecordOfEvent(f + "s/", c.jd, &name, &stamp);
    EXPECT_EQ(found, c.stamp != nullptr);
    if (c.stamp) {
      EXPECT_EQ(name, c.file);
      EXPECT_EQ(stamp, c.stamp);
    }
  }
}

TEST(MapEventSeeds, EventFoldersOfTheSelectedEvents) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString() + "/";
  const std::string seeds = root + "seeds/", out = root + "out/";
  fs::create_directories(seeds);
  // Records at 03:10:29.7 UTC (the event 0.3 s later) and 05:00:00.0 UTC.
  map_test::WriteAll(seeds + "202003010310297.DIZ.SEED", SeedsVolume(2020, 3, 1, 3, 10, 29, 7));
  map_test::WriteAll(seeds + "202003010500000.DIZ.SEED", SeedsVolume(2020, 3, 1, 5, 0, 0, 0));
  const std::string recordBytes = SeedsReadAll(seeds + "202003010310297.DIZ.SEED");
  {
    QZ_WaveDataSeed check;
    ASSERT_EQ(check.ReadFile(seeds + "202003010310297.DIZ.SEED", 1), 1);
    ASSERT_EQ(check.GetTraceCount(), 3);
  }
  CTerrovaDoc doc;
  QZ_GmapPs_EQ eq("", "quakes");
  eq.timeZone = 9.0f;
  // Local times (zone 9): the first and third have records, the second
  // none, the fourth is not selected; the fifth ends the walk.
  eq.quakes = {SeedsEvent(2020, 3, 1, 12, 10, 30.0f, 4.2f),
               SeedsEvent(2020, 3, 1, 13, 0, 0.0f, 3.5f), SeedsEvent(2020, 3, 1, 14, 0, 0.0f, 3.1f),
               SeedsEvent(2020, 3, 1, 14, 0, 0.0f, 3.5f, -1),
               SeedsEvent(2020, 3, 1, 14, 30, 0.0f, 3.5f, -2)};
  std::string report;
  const int done = doc.OrganiseEventSeeds(&eq, nullptr, seeds, out, nullptr, &report);
  EXPECT_EQ(done, 2) << report;
  const std::string first = out + "2020_03_01_03_10_29700_M4.2/";
  EXPECT_EQ(SeedsReadAll(first + "2020_03_01_03_10_29700.seed"), recordBytes);
  EXPECT_EQ(SeedsReadAll(first + "phase.txt"),
            "time_zone= 9.00\n2020 03 01 12 10 30.00 35.5000 139.5000 10.00 4.20\n");
  EXPECT_EQ(SeedsCount(first + "SAC_ORG/", ".sac"), 3);
  EXPECT_EQ(SeedsCount(first + "SAC_RTZ16/", ".sac"), 3);
  EXPECT_EQ(SeedsCount(first + "CAP16_DC/", ".txt"), 1);
  EXPECT_TRUE(fs::is_directory(out + "2020_03_01_05_00_00000_M3.1/SAC_RTZ16"));
  // One line per selected event: two folders and the one without a record.
  EXPECT_NE(report.find("2 of 3 selected events organised"), std::string::npos) << report;
  EXPECT_NE(report.find("2020/03/01 13:00:00.00 M3.5: no SEED record within 2 s"),
            std::string::npos)
      << report;
  std::error_code ec;
  int folders = 0;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) ++folders;
  EXPECT_EQ(folders, 2);
  // The records themselves are left as they were.
  EXPECT_EQ(SeedsReadAll(seeds + "202003010310297.DIZ.SEED"), recordBytes);

  // An output folder that cannot be made (a file stands in its place):
  // reported, nothing made, nothing counted.
  map_test::WriteAll(root + "plain", "a file");
  report.clear();
  EXPECT_EQ(doc.OrganiseEventSeeds(&eq, nullptr, seeds, root + "plain/out/", nullptr, &report), 0);
  EXPECT_NE(report.find("cannot be written"), std::string::npos) << report;
  EXPECT_EQ(SeedsReadAll(root + "plain"), "a file");
}

// The real program: the catalogue's "Some utilities" 8 on the sample map
// asks for the two folders, runs on the worker thread and says per event
// what it made; the event with a record gets its folder.
TEST(MapEventSeedsProgram, SomeUtilitiesMakesTheEventFolders) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapSeeds", 600, 500));
  QZ_GmapPs_EQ* eq = nullptr;
  for (auto& l : p.doc->Layers(CTerrovaDoc::kObjectMaps))
    if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
  ASSERT_NE(eq, nullptr);
  const QZ_EqEvent* event = nullptr;
  for (const QZ_EqEvent& e : eq->quakes)
    if (e.state != -1 && e.state != -2 && !event) event = &e;
  ASSERT_NE(event, nullptr);
  // The record of that event, 0.3 s early, in UTC.
  const double jd = EventJulianDay(*event, eq->GetTimeZone()) - 0.3 / 86400;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  float s = 0;
  JulianDayToDate(jd + 1e-7, y, mo, d, h, mi, s, 0);
  const int tenths = int(std::floor(s * 10 + 1e-3));
  const std::string seeds = p.dir.path().toStdString() + "/seeds/";
  const std::string out = p.dir.path().toStdString() + "/events/";
  fs::create_directories(seeds);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%03d.DIZ.SEED", y, mo, d, h, mi, tenths);
  map_test::WriteAll(seeds + name, SeedsVolume(y, mo, d, h, mi, tenths / 10, tenths % 10));
  QZ_GmapEarth* earth = p.doc->EarthModelLayer();
  ASSERT_NE(earth, nullptr);
  // Without a Green-function library the command says what it needs.
  platform::FileDialogRecorder files;
  p.doc->SetActiveLayer(eq);
  eq->GetOptionRow(11)->value = 8;
  p.rec.texts.clear();
  EXPECT_EQ(p.doc->OnLayerCommand(eq, p.doc->GetProjection(), 111, p.doc->GetTable()), 0);
  EXPECT_TRUE(p.rec.Saw(
      "Load a velocity model with precalculated Green functions from [Earth Model]-layer!"));
  EXPECT_TRUE(files.requests.empty());
  earth->GetOptionRow(12)->kind = p.dir.path().toStdString() + "/green/";
  files.Answer(seeds);
  files.Answer(out);
  p.rec.texts.clear();
  const std::string rowBefore = earth->GetOptionRow(23)->kind;
  EXPECT_EQ(p.doc->OnLayerCommand(eq, p.doc->GetProjection(), 111, p.doc->GetTable()), 0);
  // The job works on copies: the window's earth-model layer changes only
  // once the job is done, on the window's thread.
  EXPECT_EQ(earth->GetOptionRow(23)->kind, rowBefore);
  ASSERT_EQ(files.requests.size(), 2u);
  EXPECT_EQ(files.requests[0].title, "Sellect seed folder");
  EXPECT_EQ(files.requests[1].title, "Sellect output folder");
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // off the window's thread
  ASSERT_FALSE(p.rec.texts.empty());
  const std::string said = p.rec.texts.back();
  EXPECT_NE(said.find("1 of "), std::string::npos) << said;
  EXPECT_NE(said.find("no SEED record within 2 s"), std::string::npos) << said;
  char folder[96];
  std::snprintf(folder, sizeof folder, "%04d_%02d_%02d_%02d_%02d_%05d_M%3.1f/", y, mo, d, h, mi,
                tenths * 100, event->magnitude);
  EXPECT_EQ(SeedsCount(out + folder + "SAC_RTZ16/", ".sac"), 3) << said;
  EXPECT_EQ(SeedsCount(out + folder + "CAP16_DC/", ".txt"), 1);
  EXPECT_EQ(earth->GetOptionRow(23)->kind, out + folder + "SAC_RTZ16/");
  EXPECT_DOUBLE_EQ(earth->GetOptionRow(7)->value, 0.16);
  EXPECT_DOUBLE_EQ(earth->GetOptionRow(7)->value2, 1024);
}

// A job of the map (here one that works until it is stopped, started as the
// map's own are) belongs to the map: taking the catalogue layer out of the
// tree, or closing the map's window, asks first; No keeps the layer, the
// window and the job, Yes stops and joins the job before anything goes, and
// no job and no read-out remain.
TEST(MapEventSeedsProgram, RemovingALayerOrClosingTheMapUnderItsJobAsks) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapJobOwner", 600, 500));
  std::atomic<bool> working{false};
  auto startEndless = [&] {
    working = false;
    return platform::BackgroundJob::Start(
        "Endless",
        [&](platform::JobControl& job) {
          working = true;
          while (!job.StopRequested()) QThread::msleep(2);
        },
        [](const platform::JobOutcome&) {}, p.frame);
  };
  QZ_GmapPs_EQ* eq = nullptr;
  for (auto& l : p.doc->Layers(CTerrovaDoc::kObjectMaps))
    if (auto* e = dynamic_cast<QZ_GmapPs_EQ*>(l.layer.get())) eq = e;
  ASSERT_NE(eq, nullptr);
  CLayerTreeView* tree = p.frame->LayerTree();
  ASSERT_TRUE(tree);
  QTreeWidgetItem* item = tree->FindItem(eq->GetTitle());
  ASSERT_TRUE(item);
  ASSERT_TRUE(startEndless());
  while (!working) QThread::msleep(1);
  struct Case {
    int answer;
    bool removed;
  } cases[] = {{platform::IDNO, false}, {platform::IDYES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed ? "Yes" : "No");
    tree->setCurrentItem(tree->FindItem(eq->GetTitle()));
    p.rec.texts.clear();
    p.rec.Answer(c.answer);
    EXPECT_EQ(tree->DeleteCurrent(), c.removed);
    ASSERT_EQ(p.rec.texts.size(), 1u);
    EXPECT_EQ(p.rec.texts[0], platform::BackgroundJob::kStopAndClose);
    EXPECT_EQ(platform::BackgroundJob::Running(), !c.removed);
    bool there = false;
    for (auto& l : p.doc->Layers(CTerrovaDoc::kObjectMaps)) there |= l.layer.get() == eq;
    EXPECT_EQ(there, !c.removed);
  }
  EXPECT_EQ(platform::BackgroundJob::ReadoutText(), "");

  // The map's window closed under a new job: the same question.
  ASSERT_TRUE(startEndless());
  while (!working) QThread::msleep(1);
  p.rec.texts.clear();
  p.rec.Answer(platform::IDNO);
  EXPECT_FALSE(p.frame->close());
  EXPECT_TRUE(platform::BackgroundJob::Running());
  p.rec.Answer(platform::IDYES);
  p.rec.Answer(platform::IDNO);  // not saved
  EXPECT_TRUE(p.frame->close());
  EXPECT_TRUE(p.rec.Saw(platform::BackgroundJob::kStopAndClose));
  EXPECT_FALSE(platform::BackgroundJob::Running());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(p.app.Documents().empty());
  p.doc = nullptr;
  p.frame = nullptr;
}
