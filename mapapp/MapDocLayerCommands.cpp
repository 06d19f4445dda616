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
#include "app/QZ_Frame.h"
#include "platform/FileDialog.h"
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
    // The velocity layer's strain utilities: a new layer "Strain".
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
    const int done = QZ_CoulombEventCommand(*engine, layer, code, mode, table, &why);
    if (!done && !why.empty()) Tell(why);
    return done;
  }
  Tell("Layer command " + std::to_string(code) + " of " + layer->GetTitle() +
       " is not built yet in the map program.");
  return 0;
}
