// The HybridMT input file of an event set: the event line and one line per
// selected vertical trace with its first P pulse, appended block by block;
// the map program's "Hypo, Mech" tab row 21 writes it for the current event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

// The event, the projection's reference point and the station grid all hang on this one point, so
// the expected map positions stay small offsets around it.
constexpr double kHmtLon = 139.5, kHmtLat = 35.5;

// Station k's vertical trace: quiet, then from 1 s a first pulse of sign
// and height 5 over 0.2 s, then the opposite swing.
std::vector<float> HmtPulse(int n, int sign) {
  // At 0.01 s per sample, index 100 is 1 s. The first half sine covers samples 100 to 119 and
  // peaks at sample 110 with 5 times the sign; the opposite one covers 120 to 159 with height 3.
  // The 0.01 sine runs under the whole trace, so the quiet part is not exactly zero.
  std::vector<float> x(size_t(n), 0.0f);
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(0.01 * std::sin(0.7 * i));
  for (int i = 100; i < 120; ++i) x[size_t(i)] += float(sign * 5 * std::sin(M_PI * (i - 100) / 20));
  for (int i = 120; i < 160; ++i) x[size_t(i)] -= float(sign * 3 * std::sin(M_PI * (i - 120) / 40));
  return x;
}

// A file that cannot be opened gives an empty list, and a newline at the end of the file adds no
// extra entry. The line counts in the tests rest on both.
std::vector<std::string> HmtLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Three stations with Z and E traces written as one set.
void HmtWriteSet(const std::string& path) {
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(6);
  for (int k = 0; k < 6; ++k) {
    // Traces come in pairs: k = 0 and 1 belong to station 0, 2 and 3 to station 1, 4 and 5 to
    // station 2. Even k is the vertical HHZ, odd k the HHE.
    const int st = k / 2;
    QZ_SacHeader& h = set.sacHeaders[size_t(k)];
    SacNewHeader(&h, 0.01f, 400, 0.0f);
    // Day 100 of 2026 is 10 April, since January to March take 90 days. This is the date the
    // program test gives its event.
    h.nzyear = 2026, h.nzjday = 100, h.nzhour = 12, h.nzmin = 30, h.nzsec = 15;
    h.evlo = float(kHmtLon), h.evla = float(kHmtLat), h.evdp = 8.0f;
    h.stla = float(kHmtLat + 0.1 * st), h.stlo = float(kHmtLon + 0.1 * (st - 1));
    h.stel = float(100 * st);
    // The pick sits at 1 s, the sample where HmtPulse starts its first swing, so header and
    // samples must be changed together.
    h.t1 = 1.0f;
    SacSetText(h.knetwk, 8, "XX");
    SacSetText(h.kstnm, 8, ("M" + std::to_string(st + 1)).c_str());
    SacSetText(h.kcmpnm, 8, k % 2 == 0 ? "HHZ" : "HHE");
    const auto x = HmtPulse(400, st == 1 ? -1 : 1);
    set.sacData[size_t(k)] = static_cast<float*>(std::malloc(sizeof(float) * 400));
    std::copy(x.begin(), x.end(), set.sacData[size_t(k)]);
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller has to
  // wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(set.WriteSacsFile(path), 0);
}

}  // namespace

// The model: the lines against the projection and the measure; earlier
// blocks kept; a velocity trace measured on its integral and given back
// unchanged; a file that cannot be written is a failure that names it.
TEST(SeisEvtHybridMT, BlocksOfTheEventAndItsVerticalPulses) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/hmt.txt";
  QZ_GeoProj proj(kHmtLon, kHmtLat);
  QZ_WaveData set;
  for (int s = 0; s < 3; ++s) {
    auto st = std::make_unique<CStationObj>("XX", "M" + std::to_string(s + 1));
    st->longitude = float(kHmtLon + 0.1 * (s - 1)), st->latitude = float(kHmtLat + 0.1 * s);
    st->elevation = float(100 * s);
    st->selected = s != 2;  // the third station is not selected
    // The station is moved into the set, so the traces below are linked through the returned
    // pointer; st is null from here on.
    CStationObj* sp = set.AddStation(std::move(st));
    for (const char* ch : {"HHZ", "HHE"}) {
      auto t = std::make_unique<QZ_WaveTrace>(400);
      const auto x = HmtPulse(400, s == 1 ? -1 : 1);
      std::copy(x.begin(), x.end(), t->samples.begin());
      t->hdr.delta = 0.01;
      std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", ch);
      // Only station 0 is velocity. The other traces are already displacement, so the two selected
      // stations cover both ways of measuring.
      std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "%s", s == 0 ? "mm/s" : "mm");
      QZ_SacHeader h;
      SacNewHeader(&h, 0.01f, 400, 0.0f);
      h.t1 = 1.0f;
      t->SetSacHeader(h);
      t->hdr.ampPickSign = int16_t(s == 1 ? -1 : 1);
      t->station = sp;
      t->UpdateStatistics(false);
      set.AddTrace(std::move(t));
    }
  }
  QZ_EqEvent e;
  // The 59.6 s tell cutting from rounding: the event line must end its time in 59, where rounding
  // would give 60.
  e.year = 2026, e.month = 4, e.day = 10, e.hour = 12, e.minute = 30, e.second = 59.6f;
  e.longitude = kHmtLon + 0.05, e.latitude = kHmtLat - 0.05, e.depth = 8.5f;
  // Samples, unit and amplitude factor of the velocity trace are noted before the call, to show
  // afterwards that measuring on the integral left nothing behind.
  const std::vector<float> before(set.GetTrace(0)->samples.begin(), set.GetTrace(0)->samples.end());
  const double factor = set.GetTrace(0)->GetAmplitudeFactor();
  std::string why;
  // The result counts the trace lines: three stations less the unselected one, and only the Z
  // trace of each, gives 2.
  ASSERT_EQ(QZ_GmapSeisEvt::WriteHybridMTInputOf(set, &proj, &e, path, &why), 2) << why;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), set.GetTrace(0)->samples.begin()));
  EXPECT_STREQ(set.GetTrace(0)->hdr.unit, "mm/s");
  EXPECT_EQ(set.GetTrace(0)->GetAmplitudeFactor(), factor);
  // Second block.
  ASSERT_EQ(QZ_GmapSeisEvt::WriteHybridMTInputOf(set, &proj, &e, path, &why), 2) << why;
  const auto lines = HmtLines(path);
  // Each call appends one event line and two trace lines, so two calls make 6 and line n of the
  // first block matches line n + 3.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], lines[3]);
  EXPECT_EQ(lines[1], lines[4]);
  double ex[2];
  proj.ToMapXYF(float(e.longitude), float(e.latitude), ex);
  char want[160];
  // The projection returns east in element 0 and north in element 1, while the file wants north
  // first. The depth of 8.5 km becomes a height of -8500 m.
  std::snprintf(want, sizeof want, "20260410123059 00002 %.0f %.0f -8500 2700", ex[1], ex[0]);
  EXPECT_EQ(lines[0], want) << "whole seconds, north, east, height in m";
  for (int s = 0; s < 2; ++s) {
    std::istringstream in(lines[size_t(1 + s)]);
    std::string code, comp, phase, a, sn, t2;
    double amp = 0, north = 0, east = 0, elev = 0;
    in >> code >> comp >> phase >> amp >> north >> east >> elev >> a >> sn >> t2;
    EXPECT_EQ(code, "XXM" + std::to_string(s + 1));
    EXPECT_EQ(comp, "Z");
    EXPECT_EQ(phase, "P");
    double at[2];
    proj.ToMapXYF(float(kHmtLon + 0.1 * (s - 1)), float(kHmtLat + 0.1 * s), at);
    // A coordinate rounded to whole metres is off by up to 0.5, so 0.6 leaves a little room for
    // float error.
    EXPECT_NEAR(north, at[1], 0.6);
    EXPECT_NEAR(east, at[0], 0.6);
    EXPECT_EQ(elev, 100 * s);
    float area = 0, ratio = 0, duration = 0;
    // Z and E were added in turn for each station, so the vertical trace of station s has index 2
    // * s.
    QZ_WaveTrace& z = *set.GetTrace(2 * s);
    if (s == 0) {
      // Measured on the integral of the velocity trace.
      QZ_WaveTrace copy(z);
      copy.Integrate();
      copy.FirstMotion(&area, &ratio, &duration);
    } else {
      z.FirstMotion(&area, &ratio, &duration);
    }
    EXPECT_NEAR(amp, area, 1e-5 * std::fabs(area) + 1e-12) << s;
    EXPECT_EQ(a.rfind("!A=", 0), 0u);
    // The number starts after the three characters of "!A="; the next two fields are cut the same
    // way, by three and four characters.
    EXPECT_NEAR(std::stod(a.substr(3)), area, 1e-6 + 1e-5 * std::fabs(area));
    EXPECT_NEAR(std::stod(sn.substr(3)), ratio, 1e-4 * ratio + 1e-6);
    EXPECT_NEAR(std::stod(t2.substr(4)), duration, 1e-5);
    EXPECT_GT(duration, 0.1);
    if (s == 1) EXPECT_LT(amp, 0) << "a downward first motion";
  }
  // No set, no event: nothing written; a folder that is not there: refused.
  QZ_WaveData empty;
  EXPECT_EQ(QZ_GmapSeisEvt::WriteHybridMTInputOf(empty, &proj, &e, path, &why), 0);
  EXPECT_EQ(QZ_GmapSeisEvt::WriteHybridMTInputOf(set, &proj, nullptr, path, &why), 0);
  // Cleared so that the file name found below can only come from this failing call.
  why.clear();
  EXPECT_EQ(QZ_GmapSeisEvt::WriteHybridMTInputOf(set, &proj, &e,
                                                 dir.path().toStdString() + "/none/h.txt", &why),
            -1);
  EXPECT_NE(why.find("none/h.txt"), std::string::npos) << why;
  // Still the 6 lines from before: the empty set, the null event and the refused path added
  // nothing to the existing file.
  EXPECT_EQ(HmtLines(path).size(), 6u);
}

// The program: row 20's heading and row 21's list as the user sees them;
// "Do.." asks for the file in "HybirdMT input file" and appends a block per
// click; a cancelled dialog writes nothing.
TEST(SeisEvtProgram, HybridMTRowAppendsTheCurrentEventAndItsVerticalPulses) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  // Set before the program starts, so its settings go to the temporary folder; the reset at the
  // end comes after the inner block, when the program object is already gone.
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "2026_04_10_12_30_15000.sacs";
  ASSERT_NO_FATAL_FAILURE(HmtWriteSet(sacs));
  {
    CLunavex_MapApp app;
    // The process id in the name keeps test runs going on at the same time apart.
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapHmt" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    frame->resize(1200, 900);
    frame->show();
    QApplication::processEvents();
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 6);
    // With all three stations selected, each block holds one event line and three trace lines.
    for (auto& st : set->stations) st->selected = 1;
    QZ_EqEvent e;
    e.year = 2026, e.month = 4, e.day = 10, e.hour = 12, e.minute = 30, e.second = 15;
    e.longitude = kHmtLon, e.latitude = kHmtLat, e.depth = 8;
    layer->InsertEventByTime(e, QZ_SeisEvtData{});
    // The row writes the event at this index, so it must be set before the first click.
    layer->currentEvent = int(layer->quakes.size()) - 1;

    CGridSeis* sheet = frame->GetSheet();
    sheet->SelectTab(CGridSeis::kHypoTab);
    ASSERT_EQ(sheet->GetSheetNumber(), CGridSeis::kHypoTab);
    EXPECT_EQ(sheet->QuickGetText(0, 20).rfind("FMS by HybridMT method.", 0), 0u);
    EXPECT_EQ(sheet->QuickGetText(0, 21), "Do..");
    EXPECT_EQ(sheet->QuickGetText(1, 21).rfind("0: Add to input file", 0), 0u);
    EXPECT_EQ(sheet->QuickGetText(4, 21), "Create HybirdMT input file");
    const std::string path = folder + "hybridmt.txt";
    {
      platform::FileDialogRecorder files;
      // The answers are used up in order, one per dialog: the first click is cancelled, the next
      // two get the same path.
      files.Cancel();
      files.Answer(path);
      files.Answer(path);
      sheet->ClickCell(0, 21);
      EXPECT_FALSE(std::filesystem::exists(path));
      sheet->ClickCell(0, 21);
      sheet->ChooseFromList(1, 21, 1);
      sheet->ClickCell(0, 21);
      // Three clicks, three dialogs: the choice from the list between them opens none. The ASSERT
      // also guards the access to the first request below.
      ASSERT_EQ(files.requests.size(), 3u);
      EXPECT_EQ(files.requests[0].title, "HybirdMT input file");
    }
    const auto lines = HmtLines(path);
    // Two blocks of 1 + 3 lines; the cancelled click and the choice from the list add none.
    ASSERT_EQ(lines.size(), 8u) << "two blocks of the event and three vertical pulses";
    EXPECT_EQ(lines[0].rfind("20260410123015 00003 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0], lines[4]);
    EXPECT_EQ(lines[1].rfind("XXM1 Z P ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("XXM3 Z P ", 0), 0u) << lines[3];
    // Station 2, counted from 0, was written with an elevation of 100 * 2 m, and that field stands
    // right before the area.
    EXPECT_NE(lines[3].find(" 200 !A="), std::string::npos) << "the elevation in m: " << lines[3];
    // No message may have come up during the run. The text after << is evaluated only on failure,
    // so front() is not called on an empty list.
    EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  }
  platform::Profile::SetFolderForTests({});
}
