// The commands that the layers' option rows hand to the map (codes of 100
// and above): those that need more than the layer itself.
#include <string>

#include "app/CGraphView.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEventCommands.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapTriMesh.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageBox.h"
#include "maplayers/GmapVyrs.h"
#include "mapapp/GmapTerrain.h"
#include "earth/gmap/GmapEarth.h"
#include <memory>
#include "app/QZ_Frame.h"
#include "platform/FileDialog.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/MainFrame.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/View.h"

namespace {
// The map frame's "Play back" command.
constexpr int kPlaybackCommand = 33111;
// The catalogue's utility row and its "Play back" entry.
constexpr int kCatalogueUtilityRow = 11, kPlaybackItem = 10;
}  // namespace

int CTerrovaDoc::OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) {
  if (!layer) return 0;
  if (auto* coulomb = dynamic_cast<QZ_GmapCoulomb*>(layer); coulomb && code == 300)
    return RunCoulombFileUtility(coulomb, proj);
  if (auto* net = dynamic_cast<QZ_GmapSeisNet*>(layer); net && code == 500) {
    // The station layer's "Utilities with phase data".
    const int choice = int(net->GetOptionRow(12)->value);
    QZ_GmapSeisEvt* events = SeismicEventLayer();
    const std::vector<QZ_Vector2D>* polygon = proj ? &proj->GetPolygon() : nullptr;
    switch (choice) {
      case 2:
      case 3:
        if (!events || !table) {
          Tell("Add a phase file to the map first: the tables come from its picks.");
          return 0;
        }
        if (choice == 2)
          events->PhaseTimeTable(proj, table, polygon);
        else
          events->VpVsHistogram(proj, table, polygon);
        return 2;
      case 4: {
        std::unique_ptr<QZ_GmapTriMesh> mesh = net->TriangulateStations(proj);
        if (!mesh) {
          Tell("Too few selected stations in the map for a triangulation.");
          return 0;
        }
        return AddResultLayer(mesh.release(), 0) >= 0 ? 2 : 0;
      }
      case 0:
        if (!CreatePhaseLayer()) return 0;
        UpdateAllViews(nullptr, 4096);
        return 1;
      case 1: {
        const std::string file = platform::FileDialog::AskOpen(
            "Open Seimogram File",
            "Seismogram file(K-net, W32, WIN, Seed...)|*.evt;*.cnt;*.seed;*.gse|All "
            "file(*.*)|*.*||");
        if (file.empty()) return 0;
        // The main frame shows the waveform window when the file gave traces.
        waveWindowWanted_ = LoadWaveFile(file) > 0;
        return 1;
      }
      default: return 0;
    }
  }
  if (auto* gps = dynamic_cast<QZ_GmapGPS*>(layer); gps && (code == 704 || code == 721)) {
    // The velocity layer's strain utilities: a new layer "Strain". A grid
    // goes on the worker thread.
    if (gps->StrainMakesGrid()) {
      struct Made {
        std::unique_ptr<QZ_Gmap> layer;
        std::string why;
      };
      auto made = std::make_shared<Made>();
      CTerrovaDoc* self = this;
      if (platform::BackgroundJob::Start(
              "Strain grid of " + gps->GetTitle(),
              [gps, proj, made](platform::JobControl& job) {
                made->layer = gps->StrainOfChosenMethod(proj, &made->why, &job);
              },
              [self, made](const platform::JobOutcome& o) {
                self->layerJob_ = false;
                if (o.stopped) {
                  if (platform::Application* app = platform::Application::Instance())
                    if (platform::MainFrame* main = app->GetMainFrame())
                      main->SetStatusText(0, "Stopped by the user: no strain grid was made.");
                  return;
                }
                if (!o.error.empty()) return self->Tell("The strain grid failed: " + o.error);
                if (!made->layer) return self->Tell(made->why);
                if (self->AddResultLayer(made->layer.release(), 1) < 0) return;
                self->UpdateAllViews(nullptr, 4225, nullptr);
              }))
        layerJob_ = true;
      return 0;
    }
    std::string why;
    std::unique_ptr<QZ_Gmap> made = gps->StrainOfChosenMethod(proj, &why);
    if (!made) {
      Tell(why);
      return 0;
    }
    if (AddResultLayer(made.release(), 1) < 0) return 0;
    UpdateAllViews(nullptr, 4225, nullptr);
    return 1;
  }
  if (auto* sar = dynamic_cast<QZ_GmapSAR*>(layer); sar && code == 722) {
    // The SAR layer's profile and fault-locking fit along the last section.
    if (sections_.empty()) {
      Tell(
          "Make a section along the fault first: the profile and the fit run along the last "
          "section, within its width.");
      return 0;
    }
    const QZ_MapSection& s = sections_.back();
    QZ_MultiVarObj* t = table ? table : GetLayerTable();
    const int item = int(sar->GetOptionRow(26)->value);
    if (sar->MakeSectionProfile(proj, item, s.lo1, s.la1, s.lo2, s.la2, s.width * 0.001, t) < 0) {
      Tell("The section " + s.name + " gives no profile of " + sar->GetTitle() + ".");
      return 0;
    }
    for (platform::View* v : GetViews())
      if (auto* frame = dynamic_cast<QZ_Frame*>(v->GetParentFrame())) {
        frame->ShowTable();
        break;
      }
    return 2;
  }
  const int item = layer->GetOptionRowCount() > kCatalogueUtilityRow
                       ? int(layer->GetOptionRow(kCatalogueUtilityRow)->value)
                       : -1;
  if (code == 111 && item == kPlaybackItem && dynamic_cast<QZ_GmapPs_EQ*>(layer)) {
    // The playback switch of the frame that shows this map.
    for (platform::View* v : GetViews())
      if (platform::MdiChildFrame* frame = v->GetParentFrame()) {
        frame->OnCmdMsg(kPlaybackCommand);
        return 2;
      }
    return 0;
  }
  // The per-event Coulomb commands of point-set layers on the map's Coulomb
  // layer: tidal phases (modes 1-4) and dCFS (5) of catalogues (112),
  // timed layers (102) and mechanism layers (212); the stereoplots (210).
  if (auto* events = dynamic_cast<QZ_GmapPs*>(layer);
      events && (code == 102 || code == 112 || code == 210 || code == 212)) {
    const int row = code == 102 ? 22 : code == 112 ? 13 : 17;
    const int mode = code == 210 ? 1 : int(layer->GetOptionValue(row));
    if (mode < 0 || mode > 5) return 0;
    if (mode == 0) {
      if (code == 212) return events->ClearTidalFlag(), 1;
      if (auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer); eq && table) {
        // One tide prediction (and one ocean-tide prediction) per event:
        // on the worker thread over copies of the events.
        auto run = std::make_shared<QZ_GmapPs_EQ::TideRun>();
        std::string why;
        if (!eq->PrepareTideRun(*run, &why)) {
          Tell(why);
          return 0;
        }
        CTerrovaDoc* self = this;
        if (platform::BackgroundJob::Start(
                "Tidal phases of " + layer->GetTitle(),
                [run](platform::JobControl& job) { QZ_GmapPs_EQ::ComputeTideRun(*run, &job); },
                [self, eq, table, run](const platform::JobOutcome& o) {
                  self->layerJob_ = false;
                  if (!self->HoldsLayer(eq) || o.stopped) return;
                  if (!o.error.empty()) {
                    self->Tell("The tidal phases failed: " + o.error + "; the layer is unchanged.");
                    return;
                  }
                  if (!eq->TakeTideRun(*run, table)) return;
                  self->UpdateAllViews(nullptr, 4225, nullptr);
                  for (platform::View* v : self->GetViews())
                    if (auto* frame = dynamic_cast<QZ_Frame*>(v->GetParentFrame())) {
                      frame->ShowTable();
                      break;
                    }
                }))
          layerJob_ = true;
        return 0;
      }
      auto* timed = dynamic_cast<QZ_GmapPs_*>(layer);
      return timed && timed->TidalPhases(proj, table) ? 1 : 0;
    }
    if (!MapCoulombLayer()) {
      Tell("Lunavex_Map can not find the Coulomb_V layer which is required for dCFS!");
      return 0;
    }
    QZ_Coulomb* engine = GetCoulomb();
    if (code == 210) {
      engine->SetSlipTendencyList(events->GetEventList(), engine->nodalPlaneChoice);
      for (platform::View* v : GetViews())
        if (auto* frame = dynamic_cast<QZ_Frame*>(v->GetParentFrame()))
          if (CGraphView* g = frame->GetGraphPane(1)) {
            g->SetDrawCallback(&QZ_Coulomb::DrawSlipTendencyStereoplots, engine);
            return 0;
          }
      Tell("The slip-tendency stereoplots need a frame with a graph pane.");
      return 0;
    }
    if (mode != 5 && events->tidalFlag &&
        platform::MessageBox::Show("Are you sure to replace the old tidal phase data?",
                                   platform::MB_YESNO) != platform::IDYES)
      return 0;
    std::string why;
    if (mode >= 1 && mode <= 4) {
      // The tidal phases go on the worker thread over copies of the events;
      // they come back into the layer when the run has ended.
      auto run = std::make_shared<QZ_TidalPhaseRun>();
      if (!QZ_PrepareTidalPhaseRun(*engine, layer, code, mode, *run, &why)) {
        if (!why.empty()) Tell(why);
        return 0;
      }
      CTerrovaDoc* self = this;
      if (platform::BackgroundJob::Start(
              "Tidal phases of " + layer->GetTitle(),
              [engine, run](platform::JobControl& job) {
                QZ_ComputeTidalPhaseRun(*engine, *run, &job);
              },
              [self, layer, run, title = layer->GetTitle()](const platform::JobOutcome& o) {
                self->layerJob_ = false;
                if (!self->HoldsLayer(layer)) return;  // gone meanwhile
                if (!o.error.empty()) {
                  self->Tell("The tidal phases failed: " + o.error + "; the layer is unchanged.");
                  return;
                }
                if (o.stopped) {
                  if (platform::Application* app = platform::Application::Instance())
                    if (platform::MainFrame* main = app->GetMainFrame())
                      main->SetStatusText(
                          0, "Stopped by the user: " + title + " keeps its tidal phases.");
                  return;
                }
                std::string why;
                if (!QZ_ApplyTidalPhaseRun(layer, *run, &why)) {
                  self->Tell(why);
                  return;
                }
                self->UpdateAllViews(nullptr, 4225, nullptr);
              }))
        layerJob_ = true;
      return 0;
    }
    const int done = QZ_CoulombEventCommand(*engine, layer, code, mode, table, &why);
    if (!done && !why.empty()) Tell(why);
    return done;
  }
  // The polygon is passed on only when it is one (three vertices or more).
  const std::vector<QZ_Vector2D>* polygon =
      proj && proj->GetPolygon().size() >= 3 ? &proj->GetPolygon() : nullptr;
  auto* ps = dynamic_cast<QZ_GmapPs*>(layer);
  auto densityMesh = [&](QZ_GmapPs* points) {
    const QZ_OptionRow* r = points->GetOptionRow(10);
    std::unique_ptr<QZ_GmapTriMesh> mesh =
        points->DensityMap(proj, polygon, int(r->value), r->value2 > -1e50 ? int(r->value2) : 0);
    if (!mesh) {
      Tell("Too few points of " + points->GetTitle() + " for a density mesh.");
      return 0;
    }
    if (AddResultLayer(mesh.release(), 1) < 0) return 0;
    UpdateAllViews(nullptr, 4225, nullptr);
    return 2;
  };
  if (code == 101 && ps && !dynamic_cast<QZ_GmapPs_EQ*>(layer) && ps->GetOptionRowCount() > 11) {
    switch (int(ps->GetOptionRow(11)->value)) {
      case 0: ps->AddNoise(); return 2;
      case 3: ps->SaveAs(proj, polygon); return 0;
      case 5: return densityMesh(ps);
      default: return 0;
    }
  }
  if (code == 111 && dynamic_cast<QZ_GmapPs_EQ*>(layer)) {
    auto* eq = static_cast<QZ_GmapPs_EQ*>(layer);
    switch (item) {
      case 0: eq->AddNoise(); return 2;
      case 1:
      case 2: {
        // The import dialog again until the user stops.
        int imported = 0;
        while (eq->ImportFile(proj, item == 2 ? 1 : 0) > 0) ++imported;
        return imported > 0 ? 3 : 0;
      }
      case 3: eq->SaveAs(proj, polygon); return 0;
      case 4: eq->ConvertDegMinToDeg(); return 0;
      case 5: return densityMesh(eq);
      case 6: {
        std::string from = platform::FileDialog::AskFolder("Sellect folder of event files");
        if (from.empty()) return 0;
        std::string to = platform::FileDialog::AskFolder("Sellect output folder");
        if (to.empty()) return 0;
        if (from.back() != '/') from += '/';
        if (to.back() != '/') to += '/';
        std::string report;
        CollectEventSacs(eq, proj, from, to, polygon, &report);
        Tell(report);
        return 0;
      }
      case 7: {
        std::string from = platform::FileDialog::AskFolder("Sellect seed folder");
        if (from.empty()) return 0;
        std::string to = platform::FileDialog::AskFolder("Sellect output folder");
        if (to.empty()) return 0;
        if (from.back() != '/') from += '/';
        if (to.back() != '/') to += '/';
        const int n = eq->WriteEqtAndSeedList(proj, from, to, polygon);
        std::string report = std::to_string(n) + " events with SEED files written to " + to +
                             "Earthquake.eqt, their files copied to " + to + "seed/";
        if (!eq->LastError().empty())
          report = n > 0 ? report + "; " + eq->LastError() : eq->LastError();
        Tell(report);
        return 0;
      }
      case 9: {
        if (platform::BackgroundJob::Refuse()) return 0;
        std::string from =
            platform::FileDialog::AskFolder("Sellect root folder of coninuous records");
        if (from.empty()) return 0;
        std::string to = platform::FileDialog::AskFolder("Sellect output folder for SACs");
        if (to.empty()) return 0;
        if (from.back() != '/') from += '/';
        if (to.back() != '/') to += '/';
        if (QZ_GmapPs_EQ::ContinuousRecordKind(from) == 0) {
          Tell(
              "The folder must be named as: YYYYMMctn or YYYYMMctn_hour or ctn_hour_byday or "
              "ctn_hour_byday!!");
          return 0;
        }
        QZ_GmapEarth* earth = EarthModelLayer();
        if (!earth || !earth->GetEarthModel()) {
          Tell("The theoretical P and S times need the map's earth-model layer.");
          return 0;
        }
        // The run works on copies of the events, the zone, the window and
        // the earth model as they are now.
        struct Run {
          std::vector<QZ_EqEvent> events;
          const QZ_Earth_LayEHS* model = nullptr;
          float zone = 0;
          double before = 0, length = 0;
          int written = 0;
          std::string why;
          std::shared_ptr<QZ_GmapEarth> earth;
        };
        std::shared_ptr<QZ_GmapEarth> own = EventSeedsEarth(*earth);
        auto run = std::make_shared<Run>(
            Run{eq->quakes, own->GetEarthModel(), eq->timeZone, 0, 0, 0, {}, own});
        if (const QZ_OptionRow* r = eq->GetOptionRowCount() > 10 ? eq->GetOptionRow(10) : nullptr)
          run->before = r->value, run->length = r->value2;
        platform::BackgroundJob::Start(
            "Extract evt SACs",
            [run, from, to](platform::JobControl& job) {
              run->written = QZ_GmapPs_EQ::ScanContinuousRecords(
                  run->events, run->zone, run->before, run->length, run->model, from, to, &run->why,
                  &job);
            },
            [run, to](const platform::JobOutcome& o) {
              if (o.stopped) return;
              std::string report = std::to_string(run->written) + " event sets written to " + to;
              if (!o.error.empty())
                report = o.error;
              else if (!run->why.empty())
                report = run->written > 0 ? report + "; " + run->why : run->why;
              platform::MessageBox::Show(report);
            });
        return 0;
      }
      case 8: {
        QZ_GmapEarth* earth = EarthModelLayer();
        if (!earth || earth->GetOptionRowCount() <= 23 ||
            earth->GetOptionRow(12)->kind.find("Not defined!") != std::string::npos) {
          Tell(
              "Load a velocity model with precalculated Green functions from [Earth Model]-layer!");
          return 0;
        }
        std::string seeds = platform::FileDialog::AskFolder("Sellect seed folder");
        if (seeds.empty()) return 0;
        std::string to = platform::FileDialog::AskFolder("Sellect output folder");
        if (to.empty()) return 0;
        if (seeds.back() != '/') seeds += '/';
        if (to.back() != '/') to += '/';
        // The inversion's sampling: 0.16 s, 1024 points.
        earth->GetOptionRow(7)->value = 0.16;
        earth->GetOptionRow(7)->value2 = 1024;
        // The job works on copies of the events and of the earth-model layer;
        // the window's layer takes the traces' folder and the message is
        // shown on the window's thread once the job is done.
        struct Seeds {
          std::vector<QZ_EqEvent> events;
          float zone = 0;
          std::unique_ptr<QZ_GmapEarth> earth;
          std::string report, sacFolder;
        };
        auto run = std::make_shared<Seeds>();
        run->events = eq->quakes;
        run->zone = eq->GetTimeZone();
        run->earth = EventSeedsEarth(*earth);
        CTerrovaDoc* self = this;
        StartJob(
            "Create gCAP folders for sellected events",
            [run, seeds, to](platform::JobControl& job) {
              OrganiseEventSeedsOf(run->events, run->zone, run->earth.get(), seeds, to,
                                   &run->report, &job, &run->sacFolder);
            },
            [self, run](bool stopped, const std::string& error) {
              if (QZ_GmapEarth* shown = self->EarthModelLayer();
                  shown && !run->sacFolder.empty() && shown->GetOptionRowCount() > 23)
                shown->header.rows[23].kind = run->sacFolder;
              std::string text = run->report;
              if (!error.empty()) text = "The event folders failed: " + error + "\n" + text;
              if (stopped) text = "Stopped by the user.\n" + text;
              self->Tell(text);
            });
        return 0;
      }
      default: return 0;
    }
  }
  if (auto* terrain = dynamic_cast<QZ_GmapTerrain*>(layer);
      terrain && code == 330 && terrain->GetOptionRowCount() > 12) {
    if (int(terrain->GetOptionRow(12)->value) == 0) {
      const float* r = proj ? proj->GetRegionF() : nullptr;
      if (!r) return 0;
      terrain->GetOptionRow(9)->value = (r[QZ_GeoProj::kWest] + r[QZ_GeoProj::kEast]) / 2;
      terrain->GetOptionRow(9)->value2 = (r[QZ_GeoProj::kSouth] + r[QZ_GeoProj::kNorth]) / 2;
      terrain->GetOptionRow(10)->value = terrain->GetOptionRow(10)->value2 = 100;
      terrain->GetOptionRow(11)->value = terrain->GetOptionRow(11)->value2 = 500;
      return 1;
    }
    Tell(
        "The dam lake model needs the surface-load writer of the map program, which is not "
        "there yet; write the Coulomb project with \"Create Lunavex_CFS <XML> file\" and add "
        "the lake in Lunavex.");
    return 0;
  }
  if (dynamic_cast<QZ_GmapVyrs*>(layer) && code == 701) {
    const float* r = proj ? proj->GetRegionF() : nullptr;
    if (!r) return 0;
    auto mesh = std::make_unique<QZ_GmapTriMesh>("");
    const float box[4] = {r[QZ_GeoProj::kEast], r[QZ_GeoProj::kWest], r[QZ_GeoProj::kNorth],
                          r[QZ_GeoProj::kSouth]};
    const int n = layer->GetOptionRowCount() > 4 ? int(layer->GetOptionRow(3)->value) : 20;
    const int pattern = layer->GetOptionRowCount() > 4 ? int(layer->GetOptionRow(4)->value) : 0;
    if (!mesh->SetPoints(box, n, pattern, 0)) {
      Tell("No triangle mesh of " + std::to_string(n) + " points across the map's region.");
      return 0;
    }
    mesh->SetTitle("TriMesh of random points");
    if (AddResultLayer(mesh.release(), 1) < 0) return 0;
    UpdateAllViews(nullptr, 4225, nullptr);
    return 1;
  }
  if (dynamic_cast<QZ_GmapVyrs*>(layer) && code == 710) {
    // A station layer placed in the map (the built-in one waits unplaced).
    for (const QZ_MapLayer& l : lists_[kObjectMaps])
      if (dynamic_cast<QZ_GmapSeisNet*>(l.layer.get())) {
        Tell("Already existing");
        return 0;
      }
    if (QZ_GmapSeisNet* net = EnsureStationNetworkLayer()) net->SetTitle("SeismicNet");
    UpdateAllViews(nullptr, 4225, nullptr);
    return 1;
  }
  if ((code >= 600 && code <= 619)) return 1;
  // The ranges that do nothing by design stay silent; any other code is
  // named, so that a row without an action does not look broken.
  if (!(code >= 200 && code <= 299) && !(code >= 740 && code <= 759))
    Tell("Layer command " + std::to_string(code) + " of " + layer->GetTitle() +
         " has no action in the map program.");
  return 0;
}
