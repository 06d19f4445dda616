// The waveform window's library works: "3: Test run (10 events)" of the
// Wave tab fits every event set of the library on the worker thread into
// the result table, "6: To SAC" writes one SAC file per trace, row 49
// tabulates the Rayleigh-wave profiles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"

namespace {

// A Brune event at three vertical stations, as in the library tests; with
// horizontals, each station also has E and N traces of a 1 Hz wave of
// amplitude 0.002 after S (its local magnitude).
void SeisLibWriteEvent(const std::string& path, double fc, int day, bool horizontals = false) {
  QZ_WaveData set;
  const double dt = 0.01;
  const int n = 3000;
  // Seeding with the day makes the noise repeatable from run to run yet different between events.
  // One generator serves all three stations, so their noise differs too.
  std::mt19937 gen{unsigned(day)};
  std::normal_distribution<double> e(0.0, 1e-6);
  std::snprintf(set.setHeader.acqDate, sizeof set.setHeader.acqDate, "2024/03/%02d", day);
  std::snprintf(set.setHeader.acqTime, sizeof set.setHeader.acqTime, "12:00:00");
  for (int k = 0; k < 3; ++k) {
    auto* st = set.AddStation(std::make_unique<CStationObj>("XX", "ST" + std::to_string(k)));
    st->selected = 1;
    // The stations lie at 20, 30 and 40 km. With the depth of 10 km set below, the middle one
    // gives the 31.6 km that the test's magnitude formula uses.
    st->distance = 20.0f + 10 * k;
    auto t = std::make_unique<QZ_WaveTrace>(n);
    t->hdr.sampleCount = n;
    t->hdr.delta = dt;
    if (int(t->samples.size()) < n) t->samples.resize(size_t(n));
    std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "nm");
    std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "BHZ");
    QZ_SacHeader h{};
    SacNewHeader(&h, float(dt), n, 0.0f);
    h.t1 = 5.0f, h.t2 = 10.0f, h.evdp = 10.0f, h.user0 = 3.0f, h.dist = st->distance;
    h.evla = 35, h.evlo = 139, h.idep = 6;
    t->SetSacHeader(h);
    // A pulse t * exp(-t / tau) has the amplitude spectrum tau^2 / (1 + (f / fc)^2): flat below
    // fc, falling with the square of frequency above it. This tau therefore plants the corner the
    // fit must find, e.g. fc = 2 Hz gives tau = 0.080 s.
    const double tau = 1 / (2 * M_PI * fc);
    for (int i = 0; i < n; ++i) {
      // Times count from the S and P onsets at 11.5 s and 5.2 s. The tests for > 0 below are
      // needed: ahead of an onset the exponential grows instead of decaying, and at i = 0 with fc
      // = 2 Hz it would be near 1e62, beyond the range of float.
      const double ts = i * dt - 11.5, tp = i * dt - 5.2;
      double v = e(gen);
      if (ts > 0) v += ts * std::exp(-ts / tau);
      if (tp > 0) v += 0.3 * tp * std::exp(-tp / tau);
      t->samples[size_t(i)] = float(v);
    }
    // The samples were written straight into the vector, so the statistics are updated only after
    // the loop has filled it.
    t->UpdateStatistics(false);
    t->station = st;
    set.AddTrace(std::move(t));
    for (const char* ch : {"BHE", "BHN"}) {
      if (!horizontals) break;
      auto w = std::make_unique<QZ_WaveTrace>(n);
      w->hdr.sampleCount = n;
      w->hdr.delta = dt;
      if (int(w->samples.size()) < n) w->samples.resize(size_t(n));
      std::snprintf(w->hdr.unit, sizeof w->hdr.unit, "nm");
      std::snprintf(w->hdr.channel, sizeof w->hdr.channel, "%s", ch);
      w->SetSacHeader(h);
      const double sign = ch[2] == 'E' ? 1.0 : -1.0;  // E and N apart
      // The wave starts at sample 1000, which is 10 s and the t2 pick, and at phase zero, so there
      // is no step. The second term, 20000 times smaller, keeps the part before it from being all
      // zeros.
      for (int i = 0; i < n; ++i)
        w->samples[size_t(i)] =
            float((i >= 1000 ? sign * 0.002 * std::sin(2 * M_PI * (i - 1000) * dt) : 0.0) +
                  1e-7 * std::sin(i * 0.37));
      w->UpdateStatistics(false);
      w->station = st;
      set.AddTrace(std::move(w));
    }
  }
  // A failed ASSERT only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  ASSERT_EQ(QZ_WaveData::ExportSacs(path, &set, 0, 0, -1, 1, 0), 0) << path;
}

}  // namespace

TEST(SeisWaveLibraryProgram, TestRunFillsTheTableAndToSacWritesEachTrace) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string library = folder + "lib/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(library)));
  const double corners[3] = {2.0, 3.0, 5.0};
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(
        SeisLibWriteEvent(library + "ev" + std::to_string(i) + ".sacs", corners[i], 1 + i, i == 0));
  {
    // The program lives in this inner block so that it is destroyed before the profile folder is
    // reset and the temporary directory is removed.
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({library + "ev0.sacs"}, folder,
                                 "Lunavex_MapFiles" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_GmapSeisEvt* layer = sheet->EventLayer();
    ASSERT_NE(layer, nullptr);
    layer->templ.folder = library;
    sheet->SelectTab(CGridSeis::kWaveTab);
    EXPECT_EQ(sheet->QuickGetText(0, 49), "Do..");
    EXPECT_EQ(sheet->QuickGetText(1, 42), "T=1, 50s");
    // A reference, so the values below change the layer's own settings; they have to be in place
    // before the run is started. Three traces is exactly what each event offers on its vertical
    // channels.
    QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
    s.qp0 = 1e9f, s.sWindowStart = 0, s.sWindowEnd = 10, s.fitModel = 3, s.componentBits = 2;
    s.statistic = 1, s.minimumTraces = 3;
    const std::string loaded = frame->WaveData()->filePath;

    // "3: Test run (10 events)": one row per event with its own corner.
    sheet->ChooseFromList(1, 37, 3);
    EXPECT_EQ(sheet->QuickGetText(1, 37), "3: Test run (10 events)");
    sheet->ClickCell(0, 37);
    // The fit runs on the worker thread, so the table may be read only after this wait.
    ASSERT_TRUE(platform::BackgroundJob::Wait(120000));
    QZ_MultiVarObj* table = frame->GetDocTable();
    ASSERT_NE(table, nullptr);
    // Fatal on purpose, since the checks below index three rows. The 15 % bands around the corners
    // (1.7 to 2.3, 2.55 to 3.45, 4.25 to 5.75 Hz) do not overlap, so they also prove the order of
    // the rows.
    ASSERT_EQ(table->dataRowCount, 3) << sheet->LastMessage();
    EXPECT_EQ(table->columnCount, 35);
    EXPECT_EQ(table->vars[10].name, "Fc");
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(table->GetColumns()[10][i], corners[i], 0.15 * corners[i]) << i;
    EXPECT_NE(sheet->LastMessage().find("Source spectra: 3 event(s) of 3 set(s)"),
              std::string::npos)
        << sheet->LastMessage();
    EXPECT_EQ(frame->WaveData()->filePath, loaded) << "the loaded set stays";
    // The ML column: the first event's local magnitude (Hutton & Boore at
    // the middle station's 31.6 km, the Event tab's S/N limit), -9 for the
    // two of vertical traces alone, which the message names.
    EXPECT_EQ(table->vars[6].name, "ML(Lunavex)");
    // Hypocentral distance from 30 km epicentral and 10 km depth: sqrt(900 + 100) = 31.6 km. The
    // expected magnitude is then 0.619 - 0.555 - 0.129 + 3 = 2.93.
    const double r = std::sqrt(1000.0);
    EXPECT_NEAR(table->GetColumns()[6][0],
                std::log10(0.002 * 2080) + 1.11 * std::log10(r / 100) + 0.00189 * (r - 100) + 3,
                0.03);
    EXPECT_EQ(table->GetColumns()[6][1], -9);
    EXPECT_EQ(table->GetColumns()[6][2], -9);
    EXPECT_NE(sheet->LastMessage().find("2 row(s) without a local magnitude:\nev1.sacs: ML -9: no "
                                        "station has both an E and an N trace"),
              std::string::npos)
        << sheet->LastMessage();

    // Row 49: the Rayleigh-wave profiles to 50 km.
    sheet->ClickCell(0, 49);
    EXPECT_EQ(table->columnCount, 5);
    EXPECT_EQ(table->dataRowCount, 100);
    EXPECT_EQ(table->vars[3].name, "fDilat_");

    // "2: Evaluate response" says that it has no action.
    sheet->ChooseFromList(1, 6, 2);
    sheet->ClickCell(0, 6);
    EXPECT_NE(sheet->LastMessage().find("has no action in this window"), std::string::npos);

    // "6: To SAC": one file per trace that the SAC reader takes back equal.
    const std::string out = folder + "sac/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    // The answer is queued first because the folder is asked for during the click. The folder is
    // new and empty, so the files counted afterwards are those written by this step.
    files.Answer(out);
    sheet->ChooseFromList(1, 5, 6);
    sheet->ClickCell(0, 5);
    const QStringList written = QDir(QString::fromStdString(out)).entryList(QDir::Files);
    QZ_WaveData* set = frame->WaveData();
    ASSERT_EQ(written.size(), set->GetTraceCount()) << written.join(",").toStdString();
    int matched = 0;
    for (const QString& name : written) {
      QZ_SacHeader h{};
      float* x = SacReadFile((out + name.toStdString()).c_str(), &h);
      ASSERT_NE(x, nullptr) << name.toStdString();
      for (int k = 0; k < set->GetTraceCount(); ++k) {
        const QZ_WaveTrace& t = *set->GetTrace(k);
        // The station name has to be compared because the E traces of all three stations hold the
        // same samples, as do the N traces; without it one file would match several traces.
        if (h.npts != t.GetSampleCount() || t.station->station != SacGetText(h.kstnm, 8)) continue;
        bool same = true;
        // Exact equality is fair here, as SAC stores samples as 32-bit floats and nothing is
        // rounded on the way.
        for (int i = 0; i < h.npts && same; ++i) same = x[i] == t.samples[size_t(i)];
        if (same) ++matched;
      }
      std::free(x);
    }
    // The count comes out right only if each file matches one trace. The opposite signs given to E
    // and N keep a station's two horizontals from matching each other's files.
    EXPECT_EQ(matched, set->GetTraceCount());
  }
  platform::Profile::SetFolderForTests({});
}
