// The location sample as the guide walks it: the real map program opened on
// samples/location/cluster.gmp (its phase file, the station list beside it,
// a Lambert projection about the cluster) links
// the map's earth model; the event layer's "Working Sheet.." > "Run.."
// ("0: Locaton") locates every event near its true place
// (true_hypocentres.txt), much nearer than the catalogue place the phase
// file gives; the double-difference chain of the same page (Step-1, Step-2
// pairing, Step-4a, Step-4b) relocates the cluster in process and "Load
// Reloc.." with "Apply relocation.." moves the events, their places relative
// to the cluster's centroid nearer the truth than the catalogue's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/hypodd/HypoDD.h"
#include "waveform/WaveXcorr.h"
#include "mapapp/ui/DlgEqPhase.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"
#include "../screenshot.h"
#include "tests/window_answers.h"

namespace {

struct LocSampleQuake {
  double lat, lon, depth;
};

std::vector<LocSampleQuake> LocSampleTruth() {
  std::ifstream in(std::string(LV_SAMPLES) + "/location/true_hypocentres.txt");
  std::vector<LocSampleQuake> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int y, mo, d, h, mi;
    double sec, mag;
    LocSampleQuake q{};
    if (s >> y >> mo >> d >> h >> mi >> sec >> q.lat >> q.lon >> q.depth >> mag) out.push_back(q);
  }
  return out;
}

// Horizontal and vertical distances (km) of an event from a true place.
void LocSampleMiss(const QZ_EqEvent& e, const LocSampleQuake& q, double* h, double* z) {
  const double k = M_PI / 180, R = 6371.0;
  const double dn = (e.latitude - q.lat) * k * R;
  const double de = (e.longitude - q.lon) * k * R * std::cos(q.lat * k);
  *h = std::hypot(dn, de);
  *z = std::fabs(e.depth - q.depth);
}

// The mean misfit (km) of the events' places relative to their centroid
// against the true ones: what a relative relocation improves.
double LocSampleRelativeMiss(const std::vector<QZ_EqEvent>& e,
                             const std::vector<LocSampleQuake>& q) {
  const double k = M_PI / 180, R = 6371.0;
  const std::size_t n = std::min(e.size(), q.size());
  double ce[3] = {0, 0, 0}, cq[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    ce[0] += e[i].latitude / n, ce[1] += e[i].longitude / n, ce[2] += e[i].depth / n;
    cq[0] += q[i].lat / n, cq[1] += q[i].lon / n, cq[2] += q[i].depth / n;
  }
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dn = ((e[i].latitude - ce[0]) - (q[i].lat - cq[0])) * k * R;
    const double de = ((e[i].longitude - ce[1]) - (q[i].lon - cq[1])) * k * R * std::cos(cq[0] * k);
    const double dz = (e[i].depth - ce[2]) - (q[i].depth - cq[2]);
    sum += std::sqrt(dn * dn + de * de + dz * dz) / n;
  }
  return sum;
}

}  // namespace

TEST(LocationSample, LocatesAndRelocatesTheShippedClusterNearItsTruePlaces) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string work = folder + "work/";
  std::filesystem::create_directories(work);
  for (const char* n : {"cluster.gmp", "cluster.pha", "station.dat", "true_hypocentres.txt"})
    map_test::WriteAll(folder + n, map_test::ReadAll(std::string(LV_SAMPLES) + "/location/" + n));
  const std::vector<LocSampleQuake> truth = LocSampleTruth();
  ASSERT_EQ(truth.size(), 12u);
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "cluster.gmp"}, folder,
                               "Lunavex_MapLocSample" + std::to_string(getpid())));
  auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(frame, nullptr);
  QApplication::processEvents();
  QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->quakes.size(), 12u);
  ASSERT_NE(doc->StationNetworkLayer(), nullptr);
  EXPECT_EQ(doc->StationNetworkLayer()->GetStationCount(), 10) << "station.dat beside is read";
  ASSERT_NE(events->earthModel, nullptr);
  const std::vector<QZ_EqEvent> catalogue = events->quakes;
  double catH = 0, catZ = 0;
  for (std::size_t i = 1; i < 12; ++i) {
    double h = 0, z = 0;
    LocSampleMiss(catalogue[i], truth[i], &h, &z);
    catH += h / 11, catZ += z / 11;
  }

  // "Working Sheet..", page "Relocation", "Run.." "0: Locaton".
  CLayerTreeView* tree = frame->LayerTree();
  tree->setCurrentItem(tree->FindItem(events->GetTitle()));
  QApplication::processEvents();
  CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(options->ShownLayer(), events);
  EXPECT_EQ(options->PressButton(18, 1), 1);
  auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
  ASSERT_NE(dialog, nullptr);
  QZ_GridEQphase* sheet = dialog->Sheet();
  sheet->SelectTab(1);
  EXPECT_EQ(sheet->QuickGetText(1, 1), "0: Locaton");
  sheet->ClickCell(0, 1);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000)) << "the location runs off the window's thread";
  QApplication::processEvents();
  EXPECT_EQ(events->locationRejected, 0);
  {
    // The end box: how many were located, how far they moved (against the
    // distances measured here between the catalogue and the results) and
    // the rms.
    ASSERT_FALSE(rec.texts.empty());
    const std::string told = rec.texts.back();
    EXPECT_EQ(told.rfind("Location ended: 12 of 12 event(s) located, 0 kept", 0), 0u) << told;
    double meanMove = 0;
    for (std::size_t i = 0; i < 12; ++i) {
      double h = 0, z = 0;
      const QZ_EqEvent& c = catalogue[i];
      LocSampleMiss(events->quakes[i], {c.latitude, c.longitude, double(c.depth)}, &h, &z);
      meanMove += std::sqrt(h * h + z * z) / 12;
    }
    const std::size_t at = told.find("moved ");
    ASSERT_NE(at, std::string::npos) << told;
    double said = 0, rms = -1;
    ASSERT_EQ(std::sscanf(told.c_str() + at, "moved %lf km", &said), 1) << told;
    EXPECT_NEAR(said, meanMove, 0.05 + 0.02 * meanMove) << told;
    const std::size_t r = told.find("residuals is ");
    ASSERT_NE(r, std::string::npos) << told;
    ASSERT_EQ(std::sscanf(told.c_str() + r, "residuals is %lf s", &rms), 1);
    EXPECT_GE(rms, 0.0);
    EXPECT_LT(rms, 0.5) << "the sample's picks fit their locations";
    EXPECT_TRUE(doc->IsModified()) << "the moved events are unsaved changes";
  }
  double locH = 0, locZ = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    double h = 0, z = 0;
    LocSampleMiss(events->quakes[i], truth[i], &h, &z);
    std::printf("[located] event %zu: %.2f km off, %.2f km in depth\n", i + 1, h, z);
    // Event 1 was timed along straight rays at 6.5 and 3.75 km/s (its
    // waveforms), the others through the map's model the locator uses.
    EXPECT_LT(h, i == 0 ? 1.0 : 0.5) << "event " << i + 1;
    EXPECT_LT(z, i == 0 ? 3.0 : 0.5) << "event " << i + 1;
    if (i > 0) locH += h / 11, locZ += z / 11;
  }
  std::printf("[located] mean miss %.2f km (catalogue %.2f), depth %.2f km (catalogue %.2f)\n",
              locH, catH, locZ, catZ);
  frame->MapView()->ZoomFit();
  QApplication::processEvents();
  EXPECT_TRUE(lv_test::Screenshot("lunavex_map_location", frame));
  EXPECT_LT(locH, 0.2 * catH);
  EXPECT_LT(locZ, 0.2 * catZ);

  // The relocation chain from the catalogue places.
  events->quakes = catalogue;
  const double catalogueRelative = LocSampleRelativeMiss(catalogue, truth);
  std::vector<std::string> opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  files.Answer(work + "station.dat");
  files.Answer(work + "phase.pha");
  sheet->ClickCell(1, 17);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000))
      << "the files are written off the window's thread";
  ASSERT_TRUE(std::filesystem::exists(work + "phase.pha"));
  sheet->ChooseFromList(1, 25, 1);
  sheet->ClickCell(0, 25);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000)) << "the pairing runs off the window's thread";
  ASSERT_TRUE(std::filesystem::exists(work + "dt.ct"))
      << (rec.texts.empty() ? "" : rec.texts.back());
  // Step-3 "1: Create dt.cc" from the shipped event sets (samples/location/
  // sets): every event's records at the ten stations, the same wavelets at
  // the true onsets, so that the correlation links the pairs closely on P
  // and on S.
  ASSERT_TRUE(std::filesystem::exists(work + "event.sel"));
  ASSERT_EQ(WriteCc2DtInput(work + "cc_2_dt.inp", QZ_Cc2DtParams()), 1);
  sheet->ChooseFromList(1, 36, 1);
  files.Answer(std::string(LV_SAMPLES) + "/location/sets");
  files.Answer(work + "cc_2_dt.inp");
  rec.texts.clear();
  sheet->ClickCell(0, 36);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000)) << "dt.cc is made off the window's thread";
  {
    std::ifstream dtcc(work + "dt.cc");
    ASSERT_TRUE(dtcc.good()) << (rec.texts.empty() ? "" : rec.texts.back());
    std::string line;
    int pairs = 0, p = 0, sLines = 0, close = 0;
    while (std::getline(dtcc, line)) {
      if (line.empty() || line[0] == '!') continue;
      if (line[0] == '#') {
        ++pairs;
        continue;
      }
      char sta[16] = {}, pha[4] = {};
      double dt = 0, weight = 0;
      if (std::sscanf(line.c_str(), "%15s %lf %lf %3s", sta, &dt, &weight, pha) != 4) continue;
      (pha[0] == 'P' ? p : sLines) += 1;
      close += weight >= 0.9;
    }
    std::printf("[dt.cc] %d pairs, %d P and %d S links, %d with a coefficient of 0.9 or more\n",
                pairs, p, sLines, close);
    EXPECT_GE(pairs, 20);
    EXPECT_GE(p, 4 * pairs);
    EXPECT_GE(sLines, 4 * pairs);
    EXPECT_GE(close, (p + sLines) * 9 / 10);
  }
  EXPECT_EQ(sheet->QuickGetText(1, 37), "3: cross & cat");
  sheet->ChooseFromList(1, 37, 2);  // the relocation below on the catalogue's times
  sheet->ClickCell(1, 41);
  rec.texts.clear();
  sheet->ClickCell(1, 42);
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000))
      << "the relocation runs off the window's thread";
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.back().rfind("Relocation normally ended", 0), 0u) << rec.texts.back();
  {
    // The box says which events were relocated and which were left out:
    // counted here from the pairing's event list and the result file.
    std::vector<std::string> all, done;
    std::ifstream ev(work + "event.dat"), out(work + "hypoDD_All.reloc");
    for (std::string line; std::getline(ev, line);) {
      std::istringstream s(line);
      std::string f[10];
      for (std::string& x : f) s >> x;
      if (!f[9].empty()) all.push_back(f[9]);
    }
    for (std::string line; std::getline(out, line);) {
      std::istringstream s(line);
      std::string id;
      if (s >> id) done.push_back(id);
    }
    ASSERT_EQ(all.size(), 12u);
    std::printf("[relocation box] %s\n", rec.texts.back().c_str());
    ASSERT_FALSE(done.empty());
    const std::string& told = rec.texts.back();
    EXPECT_NE(told.find(std::to_string(done.size()) + " of 12 event(s) relocated"),
              std::string::npos)
        << told;
    for (const std::string& id : all)
      if (std::find(done.begin(), done.end(), id) == done.end())
        EXPECT_NE(told.find(" " + id), std::string::npos) << "left out: " << id << "\n" << told;
    if (done.size() < all.size()) EXPECT_NE(told.find("not relocated"), std::string::npos) << told;
  }
  files.Answer(work + "hypoDD_All.reloc");
  EXPECT_EQ(options->PressButton(20, 1), 1);
  int attached = 0;
  for (const QZ_SeisEvtData& d : events->seis) attached += d.relocated != nullptr;
  doc->SetModifiedFlag(false);
  rec.texts.clear();
  EXPECT_EQ(options->PressButton(22, 1), 1);
  // "Apply relocation.." says how many moved and leaves the map modified.
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.back().rfind(
                "Apply relocation: " + std::to_string(attached) + " of 12 event(s) moved", 0),
            0u)
      << rec.texts.back();
  EXPECT_TRUE(doc->IsModified());
  // Their errors become km (the records give metres): a relocation of metres
  // is not a hypocentre kilometres off, and the layer's error filters keep it.
  for (std::size_t i = 0; i < events->seis.size(); ++i)
    if (const QZ_RelocatedHypocentre* r = events->seis[i].relocated.get())
      EXPECT_NEAR(events->quakes[i].errorX, std::hypot(r->ex, r->ey) / 1000, 1e-6) << i;
  const double relocated = LocSampleRelativeMiss(events->quakes, truth);
  std::printf("[relocated] relative miss %.2f km (catalogue %.2f km)\n", relocated,
              catalogueRelative);
  EXPECT_LT(relocated, 0.9 * catalogueRelative);
  platform::Shell::SetOpenHookForTests(nullptr);

  // The waveforms of event 1 opened into this map ("Seismic netWork" >
  // "Open a Wavefile"): miniSEED holds no station positions, the map's
  // network gives them; the arrivals are the phase file's picks of event 1
  // (its stations named by their codes alone), also on the Station tab.
  map_test::WriteAll(folder + "event.mseed",
                     map_test::ReadAll(std::string(LV_SAMPLES) + "/waveform/event.mseed"));
  files.Answer(folder + "event.mseed");
  EXPECT_TRUE(app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_MAP_OPEN_WAVE_FILE));
  QApplication::processEvents();
  QZ_WaveData* set = events->GetWaveData();
  ASSERT_NE(set, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
  ASSERT_EQ(set->stations.size(), 4u);
  for (const auto& st : set->stations) {
    const CStationObj* known =
        doc->StationNetworkLayer()->FindStation(QZ_GmapSeisNet::StationKey("", st->station));
    ASSERT_NE(known, nullptr) << st->station;
    EXPECT_FLOAT_EQ(st->latitude, known->latitude) << st->station;
    EXPECT_FLOAT_EQ(st->longitude, known->longitude) << st->station;
    EXPECT_NE(st->latitude, 0.0f);
  }
  {
    std::ifstream pha(std::string(LV_SAMPLES) + "/location/cluster.pha");
    std::map<std::string, double> p, s;
    std::string line;
    int header = 0;
    while (std::getline(pha, line) && !(line[0] == '#' && ++header > 1)) {
      std::istringstream f(line);
      std::string sta, phase;
      double t = 0, w = 0;
      if (line[0] != '#' && f >> sta >> t >> w >> phase) (phase == "P" ? p : s)[sta] = t;
    }
    ASSERT_EQ(p.size(), 10u);
    CSeisFrame* seis = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(seis, nullptr);
    CGridSeis* sheet = seis->GetSheet();
    sheet->SetSheetNumber(1);
    QApplication::processEvents();
    for (std::size_t i = 0; i < set->stations.size(); ++i) {
      const CStationObj* st = set->stations[i].get();
      SCOPED_TRACE(st->station);
      ASSERT_TRUE(p.count(st->station));
      EXPECT_NEAR(st->pTime, p[st->station], 1e-4);
      EXPECT_NEAR(st->sTime, s[st->station], 1e-4);
      EXPECT_NEAR(sheet->QuickGetNumber(1, long(CGridSeis::kFirstRow + i)), p[st->station], 1e-3);
    }
  }
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}

namespace {

// A cluster too large to relocate in a moment, written into `dir` as the
// chain's files (station.sel, event.sel, dt.ct, hypodd.inp): events in a
// cloud around 35 N 120 E timed through a layered model, stations on rings.
void LocSampleWriteLargeCluster(const std::string& dir, int nev, int nst, int ngh) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  QZ_HypoDD truth;
  truth.model.top = {0, 4, 12, 25};
  truth.model.vp = {4.8f, 5.9f, 6.4f, 7.9f};
  truth.ratio = 1.73f;
  for (int s = 0; s < nst; ++s) {
    const double az = 2 * M_PI * s / nst, r = 10 + 60.0 * (s % 5) / 4;
    QZ_HypoDD::Station st;
    st.name = "S" + std::to_string(s);
    st.lat = 35 + r * std::cos(az) / 111.2;
    st.lon = 120 + r * std::sin(az) / 91.1;
    truth.sta.push_back(st);
  }
  std::vector<double> la(nev), lo(nev);
  std::vector<float> de(nev);
  for (int i = 0; i < nev; ++i) {
    la[i] = 35 + 3 * u(rng) / 111.2;
    lo[i] = 120 + 3 * u(rng) / 91.1;
    de[i] = float(8 + 1.5 * u(rng));
  }
  truth.TravelTimesAndPartials(nev, la.data(), lo.data(), de.data());
  FILE* f = std::fopen((dir + "station.sel").c_str(), "w");
  for (const auto& s : truth.sta) std::fprintf(f, "%s %.5f %.5f 0\n", s.name.c_str(), s.lat, s.lon);
  std::fclose(f);
  f = std::fopen((dir + "event.sel").c_str(), "w");
  for (int i = 0; i < nev; ++i)
    std::fprintf(f, "20200101 %08d %.6f %.6f %.4f 1.0 0 0 0 %d 0\n", 1000000 + i,
                 la[i] + 0.5 * u(rng) / 111.2, lo[i] + 0.5 * u(rng) / 91.1, de[i] + 0.5 * u(rng),
                 i + 1);
  std::fclose(f);
  f = std::fopen((dir + "dt.ct").c_str(), "w");
  for (int i = 0; i < nev; ++i)
    for (int k = 1; k <= ngh; ++k) {
      const int j = (i + k * 37) % nev;
      std::fprintf(f, "# %d %d\n", i + 1, j + 1);
      for (int s = 0; s < nst; ++s) {
        std::fprintf(f, "%s %.5f %.5f 1.0 P\n", truth.sta[s].name.c_str(),
                     truth.ttP[std::size_t(s) * nev + i], truth.ttP[std::size_t(s) * nev + j]);
        std::fprintf(f, "%s %.5f %.5f 1.0 S\n", truth.sta[s].name.c_str(),
                     truth.ttS[std::size_t(s) * nev + i], truth.ttS[std::size_t(s) * nev + j]);
      }
    }
  std::fclose(f);
  f = std::fopen((dir + "hypodd.inp").c_str(), "w");
  std::fprintf(f,
               "hypoDD_2 numevt=%d, numsta=%d, numdat=1000000, numcluster=20, ouopt=1\n"
               "dt.cc\ndt.ct\nevent.sel\nstation.sel\nhypoDD\n2 3 300\n0 8 -999 -999 -999\n"
               "2 2 0 5\n",
               nev + 10, nst + 10);
  for (int k = 0; k < 5; ++k) std::fprintf(f, "1 0.01 0.01 -9 -9 1.0 0.5 -9 -9 %d\n", 40 - 5 * k);
  std::fprintf(f, "0\n4 1.73\n0 4 12 25\n4.8 5.9 6.4 7.9\n0\n");
  std::fclose(f);
}

}  // namespace

// Step-4b on a cluster that takes seconds: the run goes off the window's
// thread (a 10 ms timer keeps firing), the status bar's read-out names the
// cluster and iteration and moves at least once a second, another step
// meanwhile is refused, the status bar's Stop ends the run within a second
// and the status text says how it ended; nothing is written as a result.
TEST(LocationSample, RelocationRunAnswersShowsProgressAndStops) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  // The chain works in the folder of the layer's phase file.
  const std::string work = folder;
  for (const char* n : {"cluster.gmp", "cluster.pha", "station.dat"})
    map_test::WriteAll(folder + n, map_test::ReadAll(std::string(LV_SAMPLES) + "/location/" + n));
  LocSampleWriteLargeCluster(work, 1500, 20, 10);
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "cluster.gmp"}, folder,
                               "Lunavex_MapRelocRun" + std::to_string(getpid())));
  CMapMainFrame* main = app.MainFrame();
  auto* doc = dynamic_cast<CTerrovaDoc*>(main->ActiveDocument());
  auto* frame = dynamic_cast<CGmapFrame*>(main->ActiveChild());
  ASSERT_TRUE(doc && frame);
  main->resize(1024, 768);
  main->show();
  QApplication::processEvents();
  QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->GetD2()->workingFolder + "/", work);
  CLayerTreeView* tree = frame->LayerTree();
  tree->setCurrentItem(tree->FindItem(events->GetTitle()));
  QApplication::processEvents();
  CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->PressButton(18, 1), 1);
  auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
  ASSERT_NE(dialog, nullptr);
  QZ_GridEQphase* sheet = dialog->Sheet();
  sheet->SelectTab(1);

  QElapsedTimer clock;
  clock.start();
  sheet->ClickCell(1, 42);
  EXPECT_WINDOW_ANSWERS(clock.elapsed());
  ASSERT_TRUE(platform::BackgroundJob::Running());
  // Another step of the chain meanwhile is refused with the message.
  sheet->ClickCell(1, 41);
  QApplication::processEvents();
  EXPECT_EQ(main->StatusText(0), platform::BackgroundJob::kBusyText);

  auto* readout = main->findChild<QLabel*>(QStringLiteral("JobProgress"));
  auto* stop = main->findChild<QPushButton*>(QStringLiteral("JobStop"));
  ASSERT_TRUE(readout && stop);
  qint64 longestGap = 0, longestStill = 0;
  int changes = 0;
  bool sawIteration = false;
  QString last = readout->text();
  {
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer since, still;
    since.start();
    still.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, since.restart());
      const QString now = readout->text();
      if (now != last) {
        ++changes;
        longestStill = std::max(longestStill, still.restart());
        last = now;
        sawIteration = sawIteration || now.contains(QStringLiteral("iteration"));
      }
    });
    tick.start();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 20000 && platform::BackgroundJob::Running() &&
           !(sawIteration && changes >= 5))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  ASSERT_TRUE(platform::BackgroundJob::Running()) << "the relocation ended before Stop";
  EXPECT_TRUE(sawIteration) << last.toStdString();
  EXPECT_TRUE(last.startsWith(QStringLiteral("Relocation"))) << last.toStdString();
  EXPECT_WINDOW_ANSWERS(longestGap);
  // The read-out's clock moves every second; the refresh that shows the new
  // second and the 10 ms tick that sees it may each come late on a busy
  // machine (a tenth of a second in all).
  EXPECT_LE(longestStill, 1000 + 100) << "the read-out stood still";
  EXPECT_TRUE(lv_test::Screenshot("lunavex_map_relocation_running", main));
  clock.restart();
  stop->click();
  ASSERT_TRUE(platform::BackgroundJob::Wait(5000));
  EXPECT_LT(clock.elapsed(), 1000) << "Stop took too long";
  QApplication::processEvents();
  EXPECT_EQ(main->StatusText(0), "Relocation stopped by the user: no relocation was written");
  EXPECT_FALSE(std::filesystem::exists(work + "hypoDD_All.reloc"));
  const std::string log = map_test::ReadAll(work + "HypoDD_Lunavex.log");
  EXPECT_NE(log.find("Stopped by the user"), std::string::npos) << log.substr(0, 400);
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}

// A phase file of nev events under the sample's ten stations, each picked
// (P and S) at every station through a uniform half space: a joint
// determination of seconds.
void LocSampleWriteLargePhases(const std::string& path, int nev) {
  struct Sta {
    const char* name;
    double lat, lon;
  };
  const Sta sta[] = {{"SMP1", 36.25, 140.25}, {"SMP2", 35.9, 139.9},  {"SMP3", 36.45, 139.7},
                     {"SMP4", 35.7, 140.6},   {"SMP5", 36.6, 140.2},  {"SMP6", 35.95, 140.45},
                     {"SMP7", 36.3, 139.85},  {"SMP8", 35.8, 140.15}, {"SMP9", 36.05, 139.6},
                     {"SMP10", 36.4, 140.55}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  FILE* f = std::fopen(path.c_str(), "w");
  for (int i = 0; i < nev; ++i) {
    const double lat = 36.1 + 0.2 * u(rng), lon = 140.1 + 0.25 * u(rng), z = 30 + 15 * u(rng);
    std::fprintf(f, "# 2026 03 14 05 %02d %5.2f %8.4f %9.4f %6.2f 2.0 0.50 1.00 0.10 %d\n",
                 (i / 60) % 60, double(i % 60), lat, lon, z, i + 1);
    for (const Sta& s : sta) {
      const double dx = (s.lon - lon) * 90.0, dy = (s.lat - lat) * 111.2;
      const double r = std::sqrt(dx * dx + dy * dy + z * z);
      std::fprintf(f, "%-6s %8.3f 1.000 P\n%-6s %8.3f 0.500 S\n", s.name, r / 6.0, s.name, r / 3.5);
    }
  }
  std::fclose(f);
}

// "Run JHD.." of the sheet ("Auto run"): the window answers during the run,
// the read-out names the iteration, Stop ends it within a second, the status
// says so and no event is relocated.
TEST(LocationSample, JointDeterminationAnswersShowsProgressAndStops) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  for (const char* n : {"cluster.gmp", "station.dat"})
    map_test::WriteAll(folder + n, map_test::ReadAll(std::string(LV_SAMPLES) + "/location/" + n));
  LocSampleWriteLargePhases(folder + "cluster.pha", 20000);
  std::filesystem::create_directories(folder + "jhd");
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "cluster.gmp"}, folder,
                               "Lunavex_MapJhdRun" + std::to_string(getpid())));
  CMapMainFrame* main = app.MainFrame();
  auto* doc = dynamic_cast<CTerrovaDoc*>(main->ActiveDocument());
  auto* frame = dynamic_cast<CGmapFrame*>(main->ActiveChild());
  ASSERT_TRUE(doc && frame);
  main->resize(1024, 768);
  main->show();
  QApplication::processEvents();
  QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->quakes.size(), 20000u);
  CLayerTreeView* tree = frame->LayerTree();
  tree->setCurrentItem(tree->FindItem(events->GetTitle()));
  QApplication::processEvents();
  CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->PressButton(18, 1), 1);
  auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
  ASSERT_NE(dialog, nullptr);
  QZ_GridEQphase* sheet = dialog->Sheet();
  sheet->SelectTab(1);
  ASSERT_EQ(sheet->GetCellChoice(1, 11), 1) << "Auto run";

  files.Answer(folder + "jhd");
  // The click answers at once: the inputs are written by the job.
  QElapsedTimer click;
  click.start();
  sheet->ClickCell(0, 11);
  const qint64 clickMs = click.elapsed();
  EXPECT_WINDOW_ANSWERS(clickMs);
  ASSERT_TRUE(platform::BackgroundJob::Running()) << (rec.texts.empty() ? "" : rec.texts.back());
  auto* readout = main->findChild<QLabel*>(QStringLiteral("JobProgress"));
  auto* stop = main->findChild<QPushButton*>(QStringLiteral("JobStop"));
  ASSERT_TRUE(readout && stop);
  QApplication::processEvents();
  EXPECT_TRUE(readout->isVisible());
  EXPECT_NE(platform::BackgroundJob::ReadoutText().find("JHD"), std::string::npos);
  qint64 longestGap = 0;
  bool sawIteration = false;
  {
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer since;
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, since.restart());
      sawIteration = sawIteration || readout->text().contains(QStringLiteral("JHD iteration"));
    });
    tick.start();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < 20000 && platform::BackgroundJob::Running() &&
           !(sawIteration && run.elapsed() > 600))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  ASSERT_TRUE(platform::BackgroundJob::Running()) << "the run ended before Stop";
  EXPECT_TRUE(sawIteration) << readout->text().toStdString();
  EXPECT_WINDOW_ANSWERS(longestGap);
  QElapsedTimer clock;
  clock.start();
  stop->click();
  ASSERT_TRUE(platform::BackgroundJob::Wait(5000));
  EXPECT_LT(clock.elapsed(), 1000) << "Stop took too long";
  QApplication::processEvents();
  EXPECT_EQ(main->StatusText(0), "JHD stopped by the user: no event was relocated");
  EXPECT_FALSE(std::filesystem::exists(folder + "jhd/reloc.18"));
  int relocated = 0;
  for (const QZ_SeisEvtData& d : events->seis) relocated += d.relocated != nullptr;
  EXPECT_EQ(relocated, 0);
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}
