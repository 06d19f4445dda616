// The waveform window's Event and Station tabs driven as a user does: the
// sample SAC set opened, "2: Fill tp, ts(AIC), ML" and the station rows that
// show its picks, the batch actions over a template library on the worker
// thread, and the Station tab's window moves, swap, phase records and
// theoretical times.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "maplayers/EqCatalogue.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

void SeisEvtProgWriteSampleSet(const std::string& path) {
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  QZ_WaveDataSAC_Ex joined;
  QZ_WaveDataSAC plain;
  std::vector<std::string> files;
  for (const QString& n :
       QDir(QString::fromStdString(samples)).entryList({"*.sac"}, QDir::Files, QDir::Name))
    files.push_back(samples + n.toStdString());
  ASSERT_EQ(files.size(), 12u);
  ASSERT_EQ(plain.LoadSacFiles(files), 12);
  joined.AllocSacSet(12);
  for (int i = 0; i < 12; ++i) {
    QZ_WaveTrace* t = plain.GetTrace(i);
    ASSERT_NE(t->GetSacHeader(), nullptr);
    joined.sacHeaders[size_t(i)] = *t->GetSacHeader();
    joined.sacData[size_t(i)] =
        static_cast<float*>(std::malloc(sizeof(float) * t->GetSampleCount()));
    std::memcpy(joined.sacData[size_t(i)], t->GetSamples(), sizeof(float) * t->GetSampleCount());
  }
  ASSERT_EQ(joined.WriteSacsFile(path), 0);
}

// An event's place, depth and magnitude as text.
std::string SeisEvtProgFormat(const QZ_EqEvent& e) {
  char c[96];
  std::snprintf(c, sizeof c, " %.4f %.4f %.2f %.2f", e.longitude, e.latitude, double(e.depth),
                double(e.magnitude));
  return c;
}

// The window seams for one test: later tests of this program expect none
// (declared before the recorders, so that it goes after them).
struct SeisEvtProgSeams {
  SeisEvtProgSeams() { platform::InstallWindowSeams(); }
  ~SeisEvtProgSeams() { platform::RemoveWindowSeams(); }
};

}  // namespace

TEST(SeisEvtProgram, FillPicksAndMagnitudeShowInTheStationRows) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  SeisEvtProgSeams seams;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(sacs));
  // The operator picks of the sample are the onsets the picker must find.
  QZ_WaveDataSAC_Ex original;
  ASSERT_EQ(original.ReadSacsFile(sacs), 12);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapPick" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 12);
    // Without operator picks everything is picked automatically.
    for (int i = 0; i < 12; ++i) {
      QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
      h->t1 = h->t2 = -12345.0f;
    }

    sheet->SelectTab(CGridSeis::kEventTab);
    sheet->ChooseFromList(1, 6, 2);
    EXPECT_EQ(sheet->QuickGetText(3, 6), "f=0.1, 5.0") << "the band the magnitude uses";
    sheet->ClickCell(0, 6);
    EXPECT_FALSE(rec.Saw("comes with")) << (rec.texts.empty() ? "" : rec.texts.back());
    sheet->SelectTab(CGridSeis::kStationTab);
    for (int s = 0; s < 4; ++s) {
      const CStationObj& st = *set->stations[size_t(s)];
      // The row shows the picked times and the ratios.
      const double tp = std::atof(sheet->QuickGetText(1, CGridSeis::kFirstRow + s).c_str());
      const double ts = std::atof(sheet->QuickGetText(2, CGridSeis::kFirstRow + s).c_str());
      int k = -1;
      for (int i = 0; i < 12; ++i)
        if (SacGetText(original.sacHeaders[size_t(i)].kstnm, 8) == st.station) k = i;
      ASSERT_GE(k, 0);
      EXPECT_NEAR(tp, original.sacHeaders[size_t(k)].t1, 0.06) << st.station;
      // S is picked where its window (1.9 S-P times) fits into the 25-s
      // record: the two near stations; the far ones keep their S unset.
      const QZ_SacHeader* hk = set->GetTrace(k)->GetSacHeader();
      if (s < 2) {
        EXPECT_EQ(SacGetText(hk->kt2, 8), "ts_aic") << st.station;
        EXPECT_NEAR(ts, original.sacHeaders[size_t(k)].t2, 0.06) << st.station;
      } else {
        EXPECT_EQ(SacGetText(hk->kt2, 8), "ts_syn") << st.station;
      }
      EXPECT_NE(sheet->QuickGetText(6, CGridSeis::kFirstRow + s).find("SN="), std::string::npos);
      EXPECT_GT(st.pWeight, 1.5f);
    }
    for (int i = 0; i < 12; ++i) {
      const QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
      EXPECT_EQ(SacGetText(h->kt1, 8), "tp_aic");
      EXPECT_EQ(SacGetText(h->kuser0, 8), "mag");
      EXPECT_FLOAT_EQ(h->user0, layer->lastLocalMagnitude);
    }

    // The set's own event becomes the catalogue's current one.
    layer->LinkLoadedSetToEvent(1);
    ASSERT_NE(layer->GetCurrentEvent(), nullptr);
    // "13: Calculate ML" with every event depth undefined (-12345): no
    // station has a hypocentral distance, so no magnitude; the message says
    // so and the event and the headers keep theirs. With the depths back it
    // is the magnitude "2:" found.
    {
      QZ_EqEvent* e = layer->GetCurrentEvent();
      e->magnitude = 4.2f;
      const float ml = layer->lastLocalMagnitude;
      ASSERT_GT(ml, -9);
      std::vector<float> depths;
      for (int i = 0; i < 12; ++i) {
        QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
        depths.push_back(h->evdp);
        h->evdp = -12345.0f;
      }
      sheet->SelectTab(CGridSeis::kEventTab);
      sheet->ChooseFromList(1, 6, 13);
      rec.texts.clear();
      sheet->ClickCell(0, 6);
      EXPECT_TRUE(rec.Saw("No local magnitude")) << (rec.texts.empty() ? "" : rec.texts.back());
      EXPECT_FLOAT_EQ(e->magnitude, 4.2f);
      for (int i = 0; i < 12; ++i) {
        QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
        EXPECT_FLOAT_EQ(h->user0, ml) << i;
        h->evdp = depths[size_t(i)];
      }
      rec.texts.clear();
      sheet->ClickCell(0, 6);
      EXPECT_FALSE(rec.Saw("No local magnitude"));
      EXPECT_NEAR(e->magnitude, ml, 1e-4);
      // The Wave tab's distance from S - P: none without an S after P.
      CStationObj* st = set->GetCurrentStation();
      ASSERT_NE(st, nullptr);
      const float s0 = st->sTime;
      st->sTime = 0;
      sheet->RefreshPickRows();
      sheet->SelectTab(CGridSeis::kWaveTab);
      EXPECT_EQ(sheet->QuickGetText(3, 7).rfind("R=-", 0), 0u) << sheet->QuickGetText(3, 7);
      st->sTime = s0;
      sheet->RefreshPickRows();
      EXPECT_NEAR(std::atof(sheet->QuickGetText(3, 7).c_str() + 2), 6.0 * (s0 - st->pTime), 1e-3)
          << sheet->QuickGetText(3, 7);
      sheet->SelectTab(CGridSeis::kStationTab);
    }
    // "0: Travel time vs dist." fills the table pane: one row a station.
    sheet->ChooseFromList(1, 8, 0);
    sheet->ClickCell(0, 8);
    QZ_MultiVarObj* table = frame->GetDocTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount, 9);
    EXPECT_EQ(table->dataRowCount, 4);
    EXPECT_EQ(table->GetVariables()[2].GetName(), "tp_s");

    // The window moves of row 0 (2500 samples a trace).
    struct Move {
      long start, length;
      int col;
      long expected;
    } moves[] = {{50, 1500, 3, 0},     {50, 1500, 4, 150}, {0, 1500, 3, 0},
                 {950, 1500, 4, 1000}, {50, 2400, 4, 100}, {2499, 100, 4, 2499},
                 {1500, 2100, 3, 500}};
    for (const Move& m : moves) {
      set->display.firstSample = m.start;
      set->display.lastSample = m.start + m.length;
      sheet->ClickCell(m.col, 0);
      EXPECT_EQ(set->display.firstSample, m.expected) << m.start << " " << m.length;
      EXPECT_EQ(set->display.lastSample - set->display.firstSample, m.length);
    }

    // "Refresh phase data": two records per station, P and S alternating.
    QZ_EqEvent* e = layer->GetCurrentEvent();
    ASSERT_NE(e, nullptr) << "the set made its event";
    sheet->ChooseFromList(1, 8, 1);
    sheet->ClickCell(0, 8);
    const std::vector<QZ_PhasePick>& picks = layer->seis[size_t(layer->currentEvent)].picks;
    ASSERT_EQ(picks.size(), 2 * set->stations.size());
    for (std::size_t i = 0; i < picks.size(); ++i) EXPECT_EQ(picks[i].phase[0], i % 2 ? 'S' : 'P');

    // "Tp, Ts of given V-model": a station 1000 m up has its receiver 1 km
    // above the surface level.
    set->stations[0]->elevation = 1000;
    sheet->ChooseFromList(1, 8, 2);
    sheet->ClickCell(0, 8);
    {
      QZ_FK fk;
      fk.SetModel(*layer->earthModel);
      const CStationObj& st = *set->stations[0];
      const float r = QZ_Math::GreatCircleDistance(float(e->longitude), e->latitude, st.longitude,
                                                   st.latitude) /
                      1000.0f;
      double a = 0, p = 0, z = 0;
      EXPECT_NEAR(st.pTime, fk.TravelTime(e->depth, -1.0f, r, 1, &a, &p, &z), 1e-4);
      EXPECT_GT(st.pTime, fk.TravelTime(e->depth, 0.0f, r, 1, &a, &p, &z));
    }

    // Swap without a reference set says so; with one, twice restores.
    sheet->ClickCell(0, 5);
    EXPECT_TRUE(rec.Saw("Ref./Syn./Twin has not been loaded!"));
    sheet->SelectTab(CGridSeis::kEventTab);
    files.Answer(sacs);
    sheet->ChooseFromList(1, 6, 12);
    sheet->ClickCell(0, 6);
    QZ_WaveData* loaded = layer->GetWaveData();
    QZ_WaveData* ref = layer->GetWorkingWaveData(false);
    ASSERT_NE(ref, nullptr);
    sheet->SelectTab(CGridSeis::kStationTab);
    sheet->ChooseFromList(1, 5, 0);
    sheet->ClickCell(0, 5);
    EXPECT_EQ(layer->GetWaveData(), ref);
    EXPECT_EQ(layer->GetWorkingWaveData(false), loaded);
    sheet->ClickCell(0, 5);
    EXPECT_EQ(layer->GetWaveData(), loaded);
    set = layer->GetWaveData();

    // Select rows: the check cells follow the flags.
    for (int choice : {1, 0, 2}) {
      sheet->ChooseFromList(1, 7, choice);
      sheet->ClickCell(0, 7);
      for (std::size_t s = 0; s < set->stations.size(); ++s)
        EXPECT_EQ(sheet->GetCellValue(0, CGridSeis::kFirstRow + long(s), nullptr, false) > 0,
                  set->stations[s]->selected != 0);
    }
  }
  platform::Profile::SetFolderForTests({});
}

TEST(SeisEvtProgram, BatchActionsRunOverTheLibraryOnTheWorker) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  SeisEvtProgSeams seams;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(sacs));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "lib")));
  ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(folder + "lib/a.sacs"));
  ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(folder + "lib/b.sacs"));
  QZ_WaveDataSAC_Ex before;
  ASSERT_EQ(before.ReadSacsFile(folder + "lib/a.sacs"), 12);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapBatch" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    layer->templ.folder = folder + "lib/";
    sheet->SelectTab(CGridSeis::kEventTab);

    // "0: Set/Reset tp, ts and hypocenter data (Batch)" in place ("Cancel to
    // replace") with a catalogue whose origin is 8 s after the records'
    // reference: the reference moves to the origin, b to -8 s, every sample
    // keeps its time; a second run leaves the sets byte for byte.
    {
      QZ_EqEvent e;
      e.year = 2026, e.month = 3, e.day = 14, e.hour = 5, e.minute = 21, e.second = 38.0f;
      e.latitude = 36.1, e.longitude = 140.1, e.depth = 45, e.magnitude = 4.2f;
      ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(folder + "cat.eqt", {e}, QZ_EqtWriteOptions()));
      auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      };
      std::string first;
      for (int run = 1; run <= 2; ++run) {
        files.Answer(folder + "cat.eqt");
        files.Cancel();
        sheet->ChooseFromList(1, 6, 0);
        sheet->ClickCell(0, 6);
        ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
        EXPECT_TRUE(rec.Saw("Set/Reset tp, ts and hypocenter data: 2 set(s) written, the last " +
                            folder + "lib/b.sacs"))
            << rec.texts.back();
        QZ_WaveDataSAC_Ex moved;
        ASSERT_EQ(moved.ReadSacsFile(folder + "lib/a.sacs"), 12);
        for (int i : {0, 5, 11}) {
          const QZ_SacHeader &h = moved.sacHeaders[size_t(i)], &h0 = before.sacHeaders[size_t(i)];
          EXPECT_EQ(h.nzsec, 38) << run;
          EXPECT_NEAR(h.b, h0.b - 8.0, 1e-4) << run;
          EXPECT_EQ(moved.sacData[size_t(i)][1000], before.sacData[size_t(i)][1000]);
        }
        if (run == 1) first = bytes(folder + "lib/a.sacs");
        if (run == 2) EXPECT_TRUE(bytes(folder + "lib/a.sacs") == first) << "the rerun moved it";
      }
      ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(folder + "lib/a.sacs"));
      ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(folder + "lib/b.sacs"));
    }

    // "4: Fill tp, ts(AIC), ML (Batch)": both sets rewritten with ML.
    sheet->ChooseFromList(1, 6, 4);
    sheet->ClickCell(0, 6);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_TRUE(rec.Saw("2 set(s) written")) << (rec.texts.empty() ? "" : rec.texts.back());
    QZ_WaveDataSAC_Ex picked;
    {
      QZ_WaveDataSAC_Ex pa;
      EXPECT_EQ(pa.ReadSacsFile(folder + "lib/a.sacs"), 12);
      auto x = QZ_GmapSeisEvt::MakeWaveSetFor(folder + "lib/a.sacs");
      EXPECT_GT(x->ReadFile(folder + "lib/a.sacs", 1), 0);
      EXPECT_EQ(x->GetTraceCount(), 12);
    }
    ASSERT_EQ(picked.ReadSacsFile(folder + "lib/b.sacs"), 12);
    EXPECT_EQ(SacGetText(picked.sacHeaders[0].kuser0, 8), "mag");
    EXPECT_GT(picked.sacHeaders[0].user3, 1.0f);
    EXPECT_EQ(frame->WaveData()->filePath, sacs) << "the loaded file is read again";
    EXPECT_EQ(layer->templ.folder, folder + "lib/") << "the library stays";

    // "15: Gain correction (Batch)": No changes nothing, Yes multiplies.
    sheet->ChooseFromList(1, 6, 15);
    EXPECT_EQ(sheet->QuickGetText(3, 6), "G *=2.08");
    rec.Answer(platform::IDNO);
    sheet->ClickCell(0, 6);
    EXPECT_TRUE(rec.Saw("This will change the amplitude of waveforms in all sacs files"));
    EXPECT_FALSE(platform::BackgroundJob::Running());
    rec.Answer(platform::IDYES);
    sheet->ClickCell(0, 6);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    QZ_WaveDataSAC_Ex gained;
    ASSERT_EQ(gained.ReadSacsFile(folder + "lib/a.sacs"), 12);
    for (int i : {0, 1000, 2000})
      EXPECT_NEAR(gained.sacData[3][i], 2.08f * before.sacData[3][i],
                  1e-5f * std::fabs(before.sacData[3][i]) + 1e-9f);
    EXPECT_EQ(SacGetText(gained.sacHeaders[3].kinst, 8), "gc=2.08");
    EXPECT_TRUE(rec.Saw("Gain correction: 2 set(s) written, the last " + folder + "lib/b.sacs"))
        << rec.texts.back();
    // Again: the sets already hold the correction and are left alone.
    sheet->ChooseFromList(1, 6, 15);
    rec.Answer(platform::IDYES);
    sheet->ClickCell(0, 6);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_TRUE(rec.Saw("2 set(s) already held the correction and were left alone"))
        << rec.texts.back();
    QZ_WaveDataSAC_Ex again;
    ASSERT_EQ(again.ReadSacsFile(folder + "lib/a.sacs"), 12);
    EXPECT_EQ(again.sacData[3][1000], gained.sacData[3][1000]) << "not multiplied twice";

    // "6: Make SACs for TM (Batch)": a cancelled folder dialog ends it.
    sheet->ChooseFromList(1, 6, 6);
    files.Cancel();
    sheet->ClickCell(0, 6);
    EXPECT_FALSE(platform::BackgroundJob::Running());
    EXPECT_TRUE(
        QDir(QString::fromStdString(folder + "lib")).entryList({"*.sac"}, QDir::Files).isEmpty());

    // "5: Collect phase data from SACs": one event per set, read on the
    // worker; the status names the count.
    sheet->ChooseFromList(1, 6, 5);
    sheet->ClickCell(0, 6);
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_EQ(sheet->LastMessage(), "2 event(s) collected from " + folder + "lib/");
    EXPECT_EQ(layer->quakes.size(), 2u);
    EXPECT_GT(layer->seis[0].picks.size(), 0u);

    // "11: Add to template lib (Batch)" over a folder of picked sets: set 0
    // records a listed event, the others start 1, 2, 3 hours later and
    // record none (the last one's event joins the list at the end, as the
    // loaded set's does when it is read again).
    {
      auto writeSources = [&](const std::string& dest, int count, int firstShift,
                              bool hours) -> ::testing::AssertionResult {
        QZ_WaveDataSAC_Ex set;
        if (set.ReadSacsFile(folder + "lib/a.sacs") != 12)
          return ::testing::AssertionFailure() << "lib/a.sacs";
        if (!QDir().mkpath(QString::fromStdString(dest))) return ::testing::AssertionFailure();
        const std::vector<QZ_SacHeader> original = set.sacHeaders;
        for (int k = 0; k < count; ++k) {
          for (std::size_t i = 0; i < set.sacHeaders.size(); ++i) {
            QZ_SacHeader& h = set.sacHeaders[i];
            h = original[i];
            if (!hours)
              h.nzjday += firstShift + k;
            else if (k == 0)
              h.nzsec -= 2;  // begins before the listed event
            else
              h.nzhour += k;
            h.user0 = 2.5f;
            SacSetText(h.kuser0, 8, "mag");
          }
          char name[16];
          std::snprintf(name, sizeof name, "s%02d.sacs", k);
          if (set.WriteSacsFile(dest + name) != 0) return ::testing::AssertionFailure() << name;
        }
        return ::testing::AssertionSuccess();
      };
      ASSERT_TRUE(writeSources(folder + "src/", 4, 0, true));
      auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
      };
      auto library = [&](const std::string& lib) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const QString& n :
             QDir(QString::fromStdString(lib)).entryList(QDir::Files, QDir::Name))
          out.emplace_back(n.toStdString(), bytes(lib + n.toStdString()));
        return out;
      };
      auto events = [&] {
        std::vector<std::string> out;
        for (const QZ_EqEvent& q : layer->quakes)
          out.push_back(QZ_GmapSeisEvt::EventTimeTag(q) + SeisEvtProgFormat(q));
        return out;
      };
      const std::vector<QZ_EqEvent> quakes = layer->quakes;
      std::vector<QZ_SeisEvtData> seis;
      for (const QZ_SeisEvtData& d : layer->seis) {
        seis.emplace_back();
        seis.back().id = d.id, seis.back().rms = d.rms, seis.back().picks = d.picks;
      }
      const int current = layer->currentEvent;

      // The records last 25 s: a window of 20 s after the origin.
      layer->templ.secondsAfter = 20;
      // The same steps made directly on the layer.
      layer->templ.folder = folder + "direct/";
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "direct")));
      EXPECT_EQ(layer->SaveEventWaveformsOfFolder(folder + "src/*.sacs"), 4 * 12);
      layer->LinkWaveformsToEvent(sacs, 1023, 1, 1);
      const auto direct = library(folder + "direct/");
      const std::vector<std::string> directEvents = events();
      const int directCurrent = layer->currentEvent;
      ASSERT_EQ(direct.size(), 4u);
      ASSERT_EQ(direct.front().first, QZ_GmapSeisEvt::EventTimeTag(quakes.front()) + ".sacs");
      ASSERT_EQ(directEvents.size(), 4u) << "the last set's and the loaded set's events joined";
      layer->quakes = quakes;
      layer->seis = std::move(seis);
      layer->currentEvent = current;

      // The click returns at once with the read-out; the job's library and
      // events are those of the direct run.
      layer->templ.folder = folder + "job/";
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "job")));
      sheet->ChooseFromList(1, 6, 11);
      files.Answer(folder + "src/");
      QElapsedTimer clock;
      clock.start();
      sheet->ClickCell(0, 6);
      EXPECT_LT(clock.elapsed(), 100);
      ASSERT_TRUE(platform::BackgroundJob::Running());
      EXPECT_EQ(platform::BackgroundJob::ReadoutText().rfind("Add to template lib", 0), 0u)
          << platform::BackgroundJob::ReadoutText();
      ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
      EXPECT_TRUE(
          rec.Saw("Add to template lib: 4 set(s) written, the last " + folder + "job/s03.sacs"))
          << rec.texts.back();
      const auto job = library(folder + "job/");
      ASSERT_EQ(job.size(), direct.size());
      for (std::size_t i = 0; i < job.size(); ++i) {
        EXPECT_EQ(job[i].first, direct[i].first);
        EXPECT_TRUE(job[i].second == direct[i].second) << job[i].first << " differs";
      }
      EXPECT_EQ(events(), directEvents);
      EXPECT_EQ(layer->currentEvent, directCurrent);
      EXPECT_EQ(frame->WaveData()->filePath, sacs) << "the loaded file is read again";
      // The joined event shows in the Event tab's list.
      const std::string joined = QZ_GmapSeisEvt::EventTimeTag(layer->quakes.back());
      bool listed = false;
      for (long r = 10; r < sheet->GetNumberRows(); ++r)
        listed = listed || sheet->QuickGetText(0, r) == joined;
      EXPECT_TRUE(listed) << joined;

      // Stop on a folder of sixty sets ends the run within a second; the
      // message counts the sets written and names the last.
      ASSERT_TRUE(writeSources(folder + "many/", 60, 1, false));
      layer->templ.folder = folder + "stop/";
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "stop")));
      sheet->ChooseFromList(1, 6, 11);
      files.Answer(folder + "many/");
      clock.restart();
      sheet->ClickCell(0, 6);
      EXPECT_LT(clock.elapsed(), 100);
      ASSERT_TRUE(platform::BackgroundJob::Running());
      // Stop once the read-out counts a set written.
      std::string readout = platform::BackgroundJob::ReadoutText();
      while (platform::BackgroundJob::Running() &&
             (readout.find(" set(s) written") == std::string::npos ||
              readout.find(", 0 set(s) written") != std::string::npos)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        readout = platform::BackgroundJob::ReadoutText();
      }
      EXPECT_EQ(readout.rfind("Add to template lib: ", 0), 0u) << readout;
      clock.restart();
      platform::BackgroundJob::Stop();
      ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
      const qint64 stopMs = clock.elapsed();
      EXPECT_LT(stopMs, 1000);
      const QStringList written = QDir(QString::fromStdString(folder + "stop"))
                                      .entryList({"*.sacs"}, QDir::Files, QDir::Name);
      EXPECT_GT(written.size(), 0);
      EXPECT_LT(written.size(), 60);
      std::string said = "Add to template lib stopped by the user after " +
                         std::to_string(written.size()) + " set(s)";
      if (!written.isEmpty())
        said += ", the last " + folder + "stop/" + written.back().toStdString();
      EXPECT_TRUE(rec.Saw(said)) << rec.texts.back();
      std::printf("stopped in %lld ms: %s\n", static_cast<long long>(stopMs),
                  rec.texts.back().c_str());
    }
  }
  platform::Profile::SetFolderForTests({});
}

// Station tab "Save changes to SAC_ex" on a set opened from miniSEED: the
// SAC set of the same name lands beside it (one new file in the folder),
// the status bar names it, and it reads back with the set's traces; on a
// set opened from "EVENT.SACS" the file itself is rewritten, none added.
TEST(SeisEvtProgram, SaveChangesWritesTheSacSetItNames) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  SeisEvtProgSeams seams;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;  // any dialog asked is cancelled
  const std::string folder = dir.path().toStdString() + "/";
  struct Case {
    std::string opened, written;
  } cases[] = {{"event.mseed", "event.sacs"}, {"EVENT.SACS", "EVENT.SACS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    const std::string sub = folder + (c.opened == "event.mseed" ? "m/" : "s/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sub)));
    if (c.opened == "event.mseed")
      ASSERT_TRUE(QFile::copy(QString(LV_SAMPLES) + "/waveform/event.mseed",
                              QString::fromStdString(sub + c.opened)));
    else
      ASSERT_NO_FATAL_FAILURE(SeisEvtProgWriteSampleSet(sub + c.opened));
    CLunavex_MapApp app;
    ASSERT_TRUE(
        app.InitInstance({sub + c.opened}, folder, "Lunavex_MapSave" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->filePath, sub + c.opened);
    const int traces = set->GetTraceCount();
    ASSERT_GT(traces, 0);
    sheet->SelectTab(CGridSeis::kStationTab);
    sheet->ChooseFromList(1, 8, 3);
    sheet->ClickCell(0, 8);
    EXPECT_EQ(sheet->LastMessage(), "Saved the set to " + sub + c.written);
    const QStringList listing = QDir(QString::fromStdString(sub)).entryList(QDir::Files);
    EXPECT_EQ(listing.size(), c.opened == c.written ? 1 : 2) << listing.join(",").toStdString();
    EXPECT_TRUE(listing.contains(QString::fromStdString(c.written)));
    QZ_WaveDataSAC_Ex back;
    EXPECT_EQ(back.ReadSacsFile(sub + c.written), traces);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
