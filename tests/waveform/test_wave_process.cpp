// Whole-set processing: display reset, resampling, rotation, ordering,
// SAC headers and stepping through numbered event files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Portable.h"
#include "wave_test_util.h"
#include "waveform/WaveDataSac.h"

using namespace wavetest;

namespace {

// Builds small waveform sets in memory, runs one whole-set operation on each, and compares the
// resulting samples, headers and order with values worked out by hand. AddTrace hands ownership of
// a new trace to the set and returns a borrowed pointer, which the tests use to fill samples and
// headers before the call and to read them afterwards. Letters reduces the trace order to one
// string, so reordering and removal can be checked in a single comparison. The event tests at the
// end work on numbered files in a temporary directory instead, and their steps build on each other
// because each load starts from the file the previous one left current.
QZ_WaveTrace* AddTrace(QZ_WaveData& set, int n, const char* ch, CStationObj* st = nullptr) {
  auto t = std::make_unique<QZ_WaveTrace>(n);
  std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
  t->station = st;
  return set.AddTrace(std::move(t));
}

// Reads the third character of each channel code, so BHE, BHN, BHZ becomes "ENZ". Channel codes
// used with it need at least three characters.
std::string Letters(QZ_WaveData& set) {
  std::string s;
  for (int i = 0; i < set.GetTraceCount(); ++i) s += set.GetTrace(i)->hdr.channel[2];
  return s;
}

}  // namespace

TEST(WaveProcess, InitDisplayScalesAndHeights) {
  struct Case {
    int samples, traces;
    float hscale;
    int height, drawing;
  } cases[] = {{1000, 3, 15.0f, 3000, 9000},
               {5000, 1, 4.0f, 3000, 3000},
               {4096, 40, 4.0f, 600, 24000},
               {100, 8, 160.0f, 2000, 16000},
               {3000, 25, 5.0f, 500, 12500}};
  // In each row the drawing height is the trace count times the trace height: 3 x 3000 = 9000 and
  // 40 x 600 = 24000.
  for (const Case& c : cases) {
    QZ_WaveData set;
    for (int i = 0; i < c.traces; ++i) AddTrace(set, c.samples, "BHZ");
    set.InitDisplay();
    const QZ_WaveDisplay& d = set.GetDisplay();
    EXPECT_EQ(d.horizontalScale, c.hscale) << c.samples;
    EXPECT_EQ(d.traceHeight, c.height) << c.traces;
    EXPECT_EQ(d.drawingHeight, c.drawing) << c.traces;
    // The visible range is capped at 4096 samples: 5000 samples give 4096, while 100 give 100.
    EXPECT_EQ(d.lastSample, std::min(c.samples, 4096));
    EXPECT_EQ(d.lineWidth, 10);
    EXPECT_EQ(d.drawingWidth, 18000);
  }
}

// The step is the largest of 1 or 5 times a power of ten that does not exceed the range: 40 gives
// 10 because 50 is too large, and 0.9 gives 0.5. The last row differs, since a range of 2e7 comes
// back as the step itself.
TEST(WaveProcess, AmplitudeStepIsOneOrFiveTimesAPowerOfTen) {
  struct Case {
    double range, step;
  } cases[] = {{3e-4, 1e-4}, {7e-4, 5e-4}, {1.5, 1.0}, {40.0, 10.0}, {0.9, 0.5}, {2e7, 2e7}};
  for (const Case& c : cases) {
    QZ_WaveData set;
    QZ_WaveTrace* t = AddTrace(set, 10, "BHZ");
    // The range is split evenly about zero, so maximum minus minimum equals c.range. The header is
    // set directly and the samples play no part in the expected step.
    t->hdr.maximum = c.range / 2;
    t->hdr.minimum = -c.range / 2;
    set.InitDisplay();
    // The tolerance is relative because the steps run from 1e-4 to 2e7.
    EXPECT_NEAR(set.GetDisplay().amplitudeStep, c.step, c.step * 1e-5) << c.range;
  }
}

TEST(WaveProcess, ResampleSkipsTracesWithinOnePercent) {
  QZ_WaveData set;
  QZ_WaveTrace* a = AddTrace(set, 100, "BHZ");
  QZ_WaveTrace* b = AddTrace(set, 100, "BHN");
  a->hdr.delta = 0.01;
  b->hdr.delta = 0.02;
  b->hdr.pickP = 30;
  for (int i = 0; i < 100; ++i) a->samples[(size_t)i] = b->samples[(size_t)i] = (float)i;
  set.Resample(0.01005f);  // within 1 % of a's interval
  EXPECT_EQ(a->GetSampleCount(), 100);
  EXPECT_DOUBLE_EQ(a->GetDelta(), 0.01);
  // 100 samples at 0.02 s resampled to 0.01005 s give 100 x 0.02 / 0.01005 = 199.004, so 199
  // samples.
  EXPECT_EQ(b->GetSampleCount(), 199);
  EXPECT_FLOAT_EQ((float)b->GetDelta(), 0.01005f);
  // A pick is a sample index and has to move with the interval: 30 x 0.02 / 0.01005 = 59.7, cut to
  // 59.
  EXPECT_EQ(b->hdr.pickP, 59);
  // Growing interpolates linearly: the ramp stays a ramp.
  EXPECT_NEAR(b->samples[100], 100 * 100.0 / 199.0 * (0.01005 / 0.01005), 0.02);
}

// A purely radial and a purely transverse motion at azimuth 30 degrees.
TEST(WaveProcess, RotationOfAKnownTwoComponentSignal) {
  QZ_WaveData set;
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX", "A"));
  st->azimuth = 30.0f;
  QZ_WaveTrace* e = AddTrace(set, 50, "BHE", st);
  QZ_WaveTrace* n = AddTrace(set, 50, "BHN", st);
  AddTrace(set, 50, "BHZ", st);
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 50, 0);
  SacSetText(h.kcmpnm, 8, "BHE");
  // Only the east trace gets a SAC header, so the rotation also has to cope with traces that carry
  // none.
  e->SetSacHeader(h);
  const double az = 30.0 * M_PI / 180;
  for (int i = 0; i < 50; ++i) {
    // v is zero for the first 25 samples, so any radial motion leaking into the transverse trace
    // shows up there by itself.
    double u = std::sin(0.3 * i), v = i < 25 ? 0.0 : std::cos(0.2 * i);
    // This is the inverse of the rotation under test: E sin(az) + N cos(az) gives back u, and E
    // cos(az) - N sin(az) gives back v. The radial result therefore replaces E and the transverse
    // one replaces N.
    e->samples[(size_t)i] = (float)(u * std::sin(az) + v * std::cos(az));
    n->samples[(size_t)i] = (float)(u * std::cos(az) - v * std::sin(az));
  }
  EXPECT_EQ(set.RotateToRT(), 1);
  for (int i = 0; i < 50; ++i) {
    double u = std::sin(0.3 * i), v = i < 25 ? 0.0 : std::cos(0.2 * i);
    EXPECT_NEAR(e->samples[(size_t)i], u, 1e-6);
    EXPECT_NEAR(n->samples[(size_t)i], v, 1e-6);
  }
  EXPECT_EQ(Letters(set), "RTZ");
  // The component name in the SAC header has to change along with the channel code.
  EXPECT_EQ(e->GetSacHeader()->kcmpnm[2], 'R');
  EXPECT_EQ(set.RotateToRT(), 0);  // already rotated
}

// Only a consecutive E, N, Z is rotated. Unmatched traces ahead of it are removed, as in ENNENZ,
// which loses its first three, while an incomplete group after it stays, as in ENZEN. With no
// triplet at all, ZZ is left as it is.
TEST(WaveProcess, RotationWalksTriplets) {
  struct Case {
    const char* in;
    int rotated;
    const char* out;
  } cases[] = {{"ENZEN", 1, "RTZEN"},
               {"NENZ", 1, "RTZ"},
               {"EZENZ", 1, "RTZ"},
               {"ENNENZ", 1, "RTZ"},
               {"ZZ", 0, "ZZ"}};
  for (const Case& c : cases) {
    QZ_WaveData set;
    for (const char* p = c.in; *p; ++p) {
      char ch[4] = {'B', 'H', *p, 0};
      AddTrace(set, 4, ch);
    }
    EXPECT_EQ(set.RotateToRT(), c.rotated) << c.in;
    EXPECT_EQ(Letters(set), c.out) << c.in;
    // Removing traces must keep the list and the reported count in step.
    EXPECT_EQ((int)set.GetTraceList().size(), set.GetTraceCount());
  }
}

// A positive shift moves samples later and repeats the first one in the gap, so 2 turns 1 2 3 4 5
// into 1 1 1 2 3. A negative shift repeats the last sample instead. A shift beyond the length,
// such as 9, leaves only the repeated edge value.
TEST(WaveProcess, ShiftTraces) {
  struct Case {
    int n;
    std::vector<float> out;
  } cases[] = {
      {2, {1, 1, 1, 2, 3}}, {-2, {3, 4, 5, 5, 5}}, {0, {1, 2, 3, 4, 5}}, {9, {1, 1, 1, 1, 1}}};
  for (const Case& c : cases) {
    QZ_WaveData set;
    QZ_WaveTrace* t = AddTrace(set, 5, "BHZ");
    for (int i = 0; i < 5; ++i) t->samples[(size_t)i] = (float)(i + 1);
    set.ShiftTraces(c.n, 0, 0);
    EXPECT_EQ(std::vector<float>(t->samples.begin(), t->samples.begin() + 5), c.out) << c.n;
  }
}

TEST(WaveProcess, StationOrderingAndUpdate) {
  QZ_WaveData set;
  float dist[3] = {30, 10, 20};
  // These pointers stay in creation order A, B, C however the set sorts its own list, so st[0] is
  // still A after both sorts.
  std::vector<CStationObj*> st;
  for (int i = 0; i < 3; ++i) {
    st.push_back(
        set.AddStation(std::make_unique<CStationObj>("XX", std::string(1, char('A' + i)))));
    st.back()->distance = dist[i];
    st.back()->azimuth = 100.0f - 10 * i;
  }
  // Mode 2 sorts by increasing distance: B at 10, C at 20, A at 30. Azimuths are 100, 90 and 80,
  // so sorting by azimuth puts C first instead.
  set.SortStations(2);
  EXPECT_EQ(set.GetStationList()[0]->station, "B");
  EXPECT_EQ(set.GetStationList()[2]->station, "A");
  set.SortStations(0);  // azimuth
  EXPECT_EQ(set.GetStationList()[0]->station, "C");

  // Station A has three components with weights; C has none and goes.
  const char* comps[3] = {"BHE", "BHN", "BHZ"};
  float weights[3] = {0.2f, 0.9f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    QZ_WaveTrace* t = AddTrace(set, 4, comps[i], st[0]);
    t->hdr.ampFactor = 2.0;
    QZ_SacHeader h;
    SacNewHeader(&h, 0.01f, 4, 0);
    SacSetText(h.kcmpnm, 8, comps[i]);
    h.user3 = weights[i];
    h.t1 = 10.0f + i;
    h.user1 = 3.0f + i;
    h.user4 = -12345.0f;
    t->SetSacHeader(h);
  }
  AddTrace(set, 4, "HHZ", st[1]);
  set.UpdateStations(1);
  // Station C has no trace and is dropped here, so st[2] must not be used from this point on.
  ASSERT_EQ(set.GetStationList().size(), 2u);
  EXPECT_EQ(st[0]->component.substr(0, 3), "BHE");
  EXPECT_EQ(st[1]->component, "HHZ");
  // The pick values come from the trace with the largest user3, BHN at 0.9, and not from the first
  // trace: t1 is 10 + 1 = 11, and the amplitude is user1 times ampFactor, 4 x 2 = 8.
  EXPECT_EQ(st[0]->pTime, 11.0f);
  EXPECT_EQ(st[0]->pAmplitude, 8.0f);
  EXPECT_FLOAT_EQ(st[0]->pWeight, 0.9f);
  EXPECT_EQ(st[0]->selected, 1);
}

TEST(WaveProcess, AlignAndGroupComponents) {
  QZ_WaveData set;
  CStationObj* a = set.AddStation(std::make_unique<CStationObj>("XX", "A"));
  CStationObj* b = set.AddStation(std::make_unique<CStationObj>("XX", "B"));
  QZ_WaveTrace* z = AddTrace(set, 100, "BHZ", a);
  QZ_WaveTrace* bz = AddTrace(set, 10, "HHZ", b);
  QZ_WaveTrace* e = AddTrace(set, 100, "BHE", a);
  QZ_WaveTrace* n = AddTrace(set, 80, "BHN", a);
  (void)bz;
  // A double of this size resolves about 40 microseconds when it counts days. That is far below
  // the 0.01 s sample interval, but a shift computed from it may come out just under five and
  // needs rounding.
  const double jd = 2459000.5;
  z->hdr.beginJulian = jd;
  e->hdr.beginJulian = jd + 0.05 / 86400;  // five samples later
  n->hdr.beginJulian = jd;
  for (int i = 0; i < 100; ++i) z->samples[(size_t)i] = (float)i;
  QZ_WaveTrace* list[3] = {z, e, n};
  set.AlignComponents(list, 3);
  EXPECT_EQ(list[0], e);
  EXPECT_EQ(list[1], n);
  EXPECT_EQ(list[2], z);
  EXPECT_EQ(z->samples[0], 5.0f);  // the first five samples dropped
  for (QZ_WaveTrace* t : list) {
    // Z keeps 100 - 5 = 95 samples, E keeps 100 and N keeps 80 - 5 = 75. All three are cut to the
    // shortest.
    EXPECT_EQ(t->GetSampleCount(), 75);  // N starts with Z and is cut too
    EXPECT_DOUBLE_EQ(t->hdr.beginJulian, e->hdr.beginJulian);
  }
  set.GroupTracesByStation(0);
  EXPECT_EQ(Letters(set), "ENZZ");
  EXPECT_EQ(set.GetTrace(3)->station, b);
  // Grouping moves B's trace from position 1 to 3, and the trace number, counted from zero,
  // follows the new position.
  EXPECT_EQ(set.GetTrace(3)->hdr.traceNumber, 3);
  EXPECT_EQ(set.GetTraceCount(), 4);
  // The entries are trace positions. Taking 3, 2, 1 from E N Z Z puts N last, and the unlisted
  // position 0 stays in front.
  int idx[3] = {3, 2, 1};
  set.SortComponents(idx, 3);
  EXPECT_EQ(Letters(set), "EZZN");
}

TEST(WaveProcess, MakeSacHeadersForTracesWithout) {
  QZ_WaveData set;
  std::strcpy(set.GetSetHeader().acqDate, "2021/03/01");
  std::strcpy(set.GetSetHeader().acqTime, "12:34:56");
  set.GetSetHeader().acqMicroseconds = 789000;
  // The trailing blanks are deliberate: the station key checked below must come out as XXST
  // without them.
  CStationObj* st = set.AddStation(std::make_unique<CStationObj>("XX ", "ST  "));
  st->longitude = 140.0f;
  st->latitude = 1.0f;
  QZ_WaveTrace* t = AddTrace(set, 200, "BHZ", st);
  t->hdr.sx = 140.0;
  t->hdr.sy = 0.0;
  t->hdr.magnitude = 5.5;
  t->hdr.startTime = -2.0;
  QZ_WaveTrace* other = AddTrace(set, 5, "BHN", st);
  QZ_SacHeader keep;
  SacNewHeader(&keep, 0.5f, 5, 0);
  other->SetSacHeader(keep);
  EXPECT_EQ(set.MakeSacHeaders(), 0);
  EXPECT_EQ(st->key, "XXST");
  const QZ_SacHeader* h = t->GetSacHeader();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->nzyear, 2021);
  // 1 March 2021 is day 31 + 28 + 1 = 60.
  EXPECT_EQ(h->nzjday, 60);
  EXPECT_EQ(h->nzsec, 56);
  EXPECT_EQ(h->nzmsec, 789);
  EXPECT_EQ(h->npts, 200);
  EXPECT_FLOAT_EQ(h->b, -2.0f);
  // The last sample lies 199 intervals after the first, not 200, so the end time is -0.01 s.
  EXPECT_NEAR(h->e, -2.0 + 199 * 0.01, 1e-5);
  EXPECT_EQ(h->idep, 7);
  EXPECT_EQ(h->user0, 5.5f);
  // SAC text fields have a fixed width, so only the first three characters are compared.
  EXPECT_EQ(std::string(h->kuser0, 3), "mag");
  EXPECT_NEAR(h->az, 0.0, 1e-3);                        // due north
  EXPECT_NEAR(h->dist, 6367.445 * M_PI / 180.0, 0.01);  // one degree on the 6367445 m sphere
  EXPECT_EQ(other->GetSacHeader()->delta, 0.5f);        // left alone
}

// ---------------------------------------------------------------------------
// Numbered event files.

namespace {

// All four samples hold the same value, so reading one sample tells which file was loaded. A
// failed ASSERT returns from this helper only, and the calling test carries on.
void WriteEvent(const std::string& path, float value) {
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 4, 0.0f);
  h.nzyear = 2020;
  h.nzjday = 1;
  h.nzhour = h.nzmin = h.nzsec = h.nzmsec = 0;
  float d[4] = {value, value, value, value};
  ASSERT_EQ(SacWriteFile(path.c_str(), &h, d, 1.0f), 0);
}

}  // namespace

TEST(WaveProcess, EventNumberFromTheFileName) {
  QZ_WaveData set;
  set.filePath = "/data/000123.wav";
  // The leading zeros must not make the number octal, which would give 83.
  EXPECT_EQ(set.GetEventNumber(), 123);
  set.cachedEvent = 7;
  // A cached number takes precedence over the file name.
  EXPECT_EQ(set.GetEventNumber(), 7);
}

TEST(WaveProcess, LoadEventReadsTheNextFileAndKeepsTheCurrentOne) {
  TempDir dir;
  WriteEvent(dir / "000123.sac", 1.0f);
  WriteEvent(dir / "000125.sac", 5.0f);
  QZ_WaveDataSAC set;
  set.filePath = dir / "000123.sac";
  platform::MessageRecorder rec;
  EXPECT_EQ(set.LoadEvent(1, 0), 125);  // 124 is missing: the next existing one
  EXPECT_EQ(set.filePath, dir / "000125.sac");
  // cachedEvent holds the number of the event just left, while filePath already names the new
  // file.
  EXPECT_EQ(set.cachedEvent, 123);
  EXPECT_EQ(set.GetTrace(0)->GetSample(0), 5.0);
  EXPECT_TRUE(platform::FileExists(dir / "000123.sac"));
}

TEST(WaveProcess, LoadEventDisposesOnlyAfterSuccess) {
  TempDir dir;
  WriteEvent(dir / "000010.sac", 1.0f);
  QZ_WaveDataSAC set;
  set.filePath = dir / "000010.sac";
  {
    // No successor: the current file stays whatever the mode.
    platform::MessageRecorder rec;
    // With Yes queued for every possible question, the file can survive only because no successor
    // was loaded, not because a prompt was declined.
    for (int i = 0; i < 40; ++i) rec.Answer(platform::IDYES);
    EXPECT_EQ(set.LoadEvent(1, 1), -1);
    EXPECT_TRUE(platform::FileExists(dir / "000010.sac"));
  }
  {
    // A successor that is not a SAC file cannot be read: nothing is disposed of.
    std::FILE* f = std::fopen((dir / "000011.sac").c_str(), "wb");
    // The name fits the numbering, so the step finds this file and fails only on reading it.
    std::fputs("not a seismogram", f);
    std::fclose(f);
    platform::MessageRecorder rec;
    EXPECT_EQ(set.LoadEvent(1, 2), -1);
    EXPECT_TRUE(platform::FileExists(dir / "000010.sac"));
    EXPECT_FALSE(platform::FileExists(dir / "S_000010.sac"));
    // Left in place, this file would be the next one after 10 again and block the step to 12.
    std::remove((dir / "000011.sac").c_str());
  }
  WriteEvent(dir / "000012.sac", 2.0f);
  {
    // Mode 2 moves the current file once the next one is in.
    platform::MessageRecorder rec;
    // Reaching 12 and moving file 10 relies on the two failed loads having left 10 as the current
    // file.
    EXPECT_EQ(set.LoadEvent(1, 2), 12);
    EXPECT_FALSE(platform::FileExists(dir / "000010.sac"));
    EXPECT_TRUE(platform::FileExists(dir / "S_000010.sac"));
  }
  WriteEvent(dir / "000013.sac", 3.0f);
  {
    // Deletion asks first; No keeps the file.
    platform::MessageRecorder rec;
    rec.Answer(platform::IDNO);
    // Answering No keeps file 12 but does not cancel the step: 13 is loaded all the same.
    EXPECT_EQ(set.LoadEvent(1, 1), 13);
    EXPECT_TRUE(rec.Saw("Delete"));
    EXPECT_TRUE(platform::FileExists(dir / "000012.sac"));
  }
  WriteEvent(dir / "000014.sac", 4.0f);
  {
    platform::MessageRecorder rec;
    rec.Answer(platform::IDYES);
    EXPECT_EQ(set.LoadEvent(1, 1), 14);
    EXPECT_FALSE(platform::FileExists(dir / "000013.sac"));
    EXPECT_EQ(set.GetTrace(0)->GetSample(0), 4.0);
  }
}
