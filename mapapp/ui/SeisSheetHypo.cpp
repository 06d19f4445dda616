// The "Hypo, Mech" tab of the waveform sheet: the grid of absolute and
// relative location, the single-event location of the current event on the
// layer's locator (linear inversion or grid search), the locator's joint
// hypocentre settings as they stand, relative location against the
// reference event (the working set), the files of waveform
// cross-correlation for double-difference relocation and the template
// pick table.
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/MultiVar.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/RelativeLocation.h"
#include "mapapp/TemplatePicks.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Grid.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveXcorr.h"

namespace {

// Lays out the location tab and carries out its rows. BuildHypoSheet writes the rows with their
// starting values; a click brings OnHypoSheetNotify, which reads the grid and the number of the
// item chosen in the clicked row and then branches on the row. The row numbers and the numbers in
// these lists are therefore a contract between the two. A location found goes into the layer's
// current event, and the event row is refreshed after it, while the cross-correlation file is made
// on the worker.
constexpr const char* kSeisHypoRunItems =
    "0: Lin. Invers (P)\n1: Lin. Invers (S)\n2: Lin. Invers (P,S)\n3: Grid Search (P)\n4: Grid "
    "Search (S)\n5: Grid Search (P,S)\n6: Refresh location changes\n";
constexpr const char* kSeisHypoRelItems =
    "0: Show dT(p,s)-Az\n1: ReLoc Using tp\n2: ReLoc Using ts\n3: ReLoc Using tp & ts\n4: Show "
    "dT(L,R)-Az\n5: ReLoc Using L\n6: ReLoc Using R\n7: ReLoc Using L & R\n";
constexpr const char* kSeisHypoHybridItems =
    "0: Add to input file\n1: Create input file for all event\n";
constexpr const char* kSeisHypoDtItems =
    "0: Create cc_2_dt.inp\n1: Edit   cc_2_dt.inp\n2: Create dt.cc file\n";

// Formats up to two numbers; a format that uses one ignores the second. Longer results are cut at
// 127 characters.
std::string SeisHypoFormat(const char* fmt, double a, double b = 0) {
  char t[128];
  std::snprintf(t, sizeof t, fmt, a, b);
  return t;
}

void SeisHypoShowFile(const std::string& path) {
  std::string why;
  if (!platform::Shell::Open(path, &why))
    platform::MessageBox::Show("Cannot show " + path + ": " + why);
}

}  // namespace

// Lays the tab out from scratch, so typed grid values return to their defaults, while the
// joint-location rows show what the layer's locator holds.
void CGridSeis::BuildHypoSheet() {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  QZ_EqLocation* loc = layer->GetEqLocation();
  OnTab(kHypoTab, [&] {
    SetRowCount(0, false);
    SetupSheet(26, 5);
    const int widths[5] = {120, 120, 120, 120, 360};
    for (int c = 0; c < 5; ++c) SetColWidth(c, widths[c]);
    LockColumns(3);
    LockRows(3);
    SetTitleRow(0, "Grid for absolute Location and Relative location", 1, 0);
    QuickSetText(-1, 0, "?");  // the sheet's help mark
    QuickSetCellType(-1, 0, ButtonType());
    // The handler reads the number after "=" in these two rows, so the texts must keep that sign.
    SetParamRow(1, "EW,SN", "dR=0.2", "N=15", "dR(km), num of grids in H");
    SetParamRow(2, "Z", "dV=0.2", "N=15", "dV(km), num of grids in V");
    SetChoiceRowByIndex(3, "Run..", kSeisHypoRunItems, 3, nullptr, "Single event location");
    SetTitleRow(5, "Joint Hypocenter Determination and Station Correction", 1, 0);
    QuickSetText(-1, 5, "?");  // the sheet's help mark
    QuickSetCellType(-1, 5, ButtonType());
    // The flag becomes the index of the list item: 0 for P only, 1 for P and S.
    SetChoiceRowByIndex(6, "Phase", "0: P only\n1: P and S\n", loc->bUseS ? 1 : 0, nullptr,
                        "Chose phase(s) for JHD");
    SetParamRowInt(7, "iCONDON", loc->iCONDON, nullptr,
                   "0:Free inversion, >0: MAX. COND. # FOR STA. CORR., <0:# OF NON-0 S.V. TO "
                   "CANCEL");
    SetParamRow(8, "Station");
    SetCheckCell(1, 8, "Elev. Correction", loc->bElevCorr);
    SetCellText(3, 8, "Consideration of station elevation");
    SetParamRow(9, "init.");
    SetCheckCell(1, 9, "Use initial estimates", loc->bInitCorr);
    SetCellText(3, 9, "Use initial estimates of station corr.");
    SetParamRowInt(10, "Max GAP", loc->nMaxGap, nullptr, "Maximum GAP");
    SetParamRow(11, "SV14, Elamd", SeisHypoFormat("%.0f", loc->fSV14mx).c_str(),
                SeisHypoFormat("%.2f", loc->LAMBDA).c_str(),
                "Maximum SV1/SV4, Initial dampping factor");
    SetTitleRow(14, "Relative location with reference event", 1, 0);
    SetChoiceRowByIndex(15, "Do..", kSeisHypoRelItems, 0, nullptr, "Grid searching");
    SetTitleRow(17, "Create dt_cc for HypoDD", 1, 0);
    SetChoiceRowByIndex(18, "Do..", kSeisHypoDtItems, 0, "numEvt=1000", "Edit cc_2_dt.inp");
    SetTitleRow(20,
                "FMS by HybridMT method. Kwiatek, Martinez-Garzon & Bohnhoff (2016), Seismol. Res. "
                "Lett. 87(4), 964-976, https://doi.org/10.1785/0220150251",
                1, 0);
    SetChoiceRowByIndex(21, "Do..", kSeisHypoHybridItems, 0, nullptr, "Create HybirdMT input file");
    SetTitleRow(23, "FMS using P(U,D) + SH/PR ratio", 1, 0);
    SetChoiceRowByIndex(24, "Do..", "0: Current event\n", 0, nullptr, "Select a source function.");
  });
}

// Locates the current event from the picks of the loaded set, with a locator of its own, so the
// observations of the layer's locator stay as they are. It returns 0 when something needed is
// missing or the dialog is cancelled. After OK it returns 1 even if no location was found, because
// the values of the dialog have been taken over.
int CGridSeis::LocateSingleEvent() {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  QZ_GeoProj* proj = doc_ ? doc_->GetProjection() : nullptr;
  QZ_EqEvent* event = layer ? layer->GetCurrentEvent() : nullptr;
  if (!event || !set || !proj) return 0;
  QZ_EqLocation loc;
  loc.DeleteAll();
  loc.SetEarthModel(layer->earthModel);
  for (const auto& s : set->stations) {
    // A longitude below -180 marks a station without a position, which cannot take part.
    if (s->longitude < -180) continue;
    double p[2];
    proj->ToMapXYF(s->longitude, s->latitude, p);
    QZ_LocObservation o;
    // The map works in metres and the locator in kilometres: 12500 m becomes 12.5. Depth counts
    // downwards, so the elevation changes its sign.
    o.x = float(p[0] / 1000), o.y = float(p[1] / 1000), o.z = -s->elevation / 1000;
    o.weight = 1;
    // Unpicked phases (time 0) would pull the event to the stations.
    if (s->pTime > 0) {
      o.phase = 'P', o.time = s->pTime;
      loc.AddObservation(o);
    }
    if (s->sTime > 0) {
      o.phase = 'S', o.time = s->sTime;
      loc.AddObservation(o);
    }
  }
  CDlgLocation dlg(this);
  dlg.m_lon = float(event->longitude);
  dlg.m_lat = float(event->latitude);
  // A depth under 0.1 km, such as an unset 0, is offered as 3 km in the dialog.
  dlg.m_depth = event->depth < 0.1f ? 3.0f : event->depth;
  dlg.m_time = 0;
  if (dlg.DoModal() != platform::IDOK) return 0;
  // The dialog's values go in first, so they remain if the automatic location is switched off, has
  // too few phases or does not converge.
  event->longitude = dlg.m_lon;
  event->latitude = dlg.m_lat;
  event->depth = dlg.m_depth;
  if (dlg.m_auto) {
    double e[2];
    proj->ToMapXYF(dlg.m_lon, dlg.m_lat, e);
    QZ_LocStart start;
    start.x = float(e[0] / 1000), start.y = float(e[1] / 1000);
    start.depth = dlg.m_depth;
    start.time = float(dlg.m_time);
    start.fixX = char(dlg.m_fixLon), start.fixY = char(dlg.m_fixLat);
    start.fixDepth = char(dlg.m_fixDepth), start.fixTime = char(dlg.m_fixTime);
    // Longitude, latitude, depth and time are four unknowns, so fewer than four phases cannot
    // settle them. Phases are counted, not stations: two stations with P and S each pass.
    if (loc.observations.size() < 4) {
      Say("Hypocenter not determinded, initial values! (fewer than four picked phases at "
          "stations with positions)");
    } else {
      loc.LocateEvent(start);
      // Only a converged location moves the event.
      if (loc.LastStatus() != QZ_EqLocation::Status::kConverged) {
        Say("Hypocenter not determinded, initial values!");
      } else {
        double ll[2];
        // The result goes back from kilometres to the metres the projection expects.
        proj->ToLoLa(loc.x * 1000.0, loc.y * 1000.0, ll);
        event->longitude = ll[0];
        event->latitude = ll[1];
        event->depth = loc.depth;
      }
    }
  }
  const float t = float(dlg.m_time);
  for (auto& tr : set->traces) {
    QZ_SacHeader* h = tr->GetSacHeader();
    if (!h) break;
    // The time typed in the dialog moves the start of the trace: a begin of -2.0 with 1.5 s
    // becomes -0.5, and 0 leaves it alone.
    h->b += t;
    h->e = h->b + float(h->npts) * h->delta;
    h->evla = float(event->latitude), h->evlo = float(event->longitude);
    h->evdp = event->depth, h->evel = 0;
  }
  RefreshCurrentEventRow();
  Send(kSeisHintChanged);
  return 1;
}

int CGridSeis::OnHypoSheetNotify(long, int col, long row, long msg, intptr_t) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return 1;
  // The model is linked on demand, as the layer may not have one yet. It can still be missing
  // afterwards, so the searches test it again.
  if (!layer->earthModel && doc_) doc_->LinkEarthModel(layer);
  float dR = 0.2f, dV = 0.2f;
  int nH = 15, nV = 15, item = 0;
  OnTab(kHypoTab, [&] {
    // On a sheet not laid out yet the cells are not read, and the defaults above hold.
    if (GetNumberRows() < 19) return;
    dR = GetCellValue(1, 1, "=", false);
    dV = GetCellValue(1, 2, "=", false);
    nH = int(GetCellValue(2, 1, "=", false));
    nV = int(GetCellValue(2, 2, "=", false));
    item = ParseChoiceNumber(QuickGetText(1, row).c_str());
  });
  QZ_WaveData* set = WaveData();
  CSeisFrame* frame = Frame();
  // The table may be null, for instance without a frame; code that reads its header has to test
  // it.
  QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
  // Row 24 measures on its button and on choosing its item.
  if (row == 24 && (msg == platform::kGridButtonClick || msg == platform::kGridDropListSelect)) {
    if (!set || !table) return 0;
    QZ_SynthSetup synth;
    if (!synth.MeasureTemplateAmplitudes(set, table)) {
      Say("The template table needs traces with SAC headers.");
      return 0;
    }
    // The stations are now in order of distance.
    BuildStationSheet(true);
    if (frame) frame->ShowTable();
    return 1;
  }
  if (msg != platform::kGridButtonClick || col != 0) return 1;
  // The comparisons also refuse a step that is NaN. The upper limit of 200 keeps the number of
  // grid nodes, and with it the search time, bounded.
  const bool gridOk = dR > 0 && dV > 0 && nH >= 0 && nV >= 0 && nH <= 200 && nV <= 200;
  auto badGrid = [&] {
    Say("The grid of rows 1 and 2 needs steps dR and dV above 0 km and numbers of grids N from 0 "
        "to 200.");
  };
  switch (row) {
    case 3:
      if (item <= 2) return set ? LocateSingleEvent() : 0;
      if (item <= 5) {
        if (!set) return 0;
        if (!gridOk) return badGrid(), 0;
        if (!layer->earthModel) {
          Say("The grid search needs the map's earth-model layer (its layered model).");
          return 0;
        }
        QZ_RelLocResult r;
        // The search takes a phase code instead of the item: items 3, 4 and 5 become 1 for P, 2
        // for S and 3 for both.
        if (!RelativeLocationGridSearch(set, dR, dV, nH, nV, item - 2, layer->earthModel, table,
                                        &r)) {
          Say(r.error);
          return 0;
        }
        if (QZ_EqEvent* e = layer->GetCurrentEvent()) {
          e->longitude = r.longitude, e->latitude = r.latitude, e->depth = float(r.depth);
        }
        message_ = table ? table->header[0] : std::string();
        RefreshCurrentEventRow();
        Send(kSeisHintChanged);
        if (frame) frame->ShowTable();
        return 1;
      }
      // This goes the other way from the searches: the event takes its place and time from the
      // loaded set, with the first trace's header giving the position.
      if (item == 6) {
        QZ_EqEvent* e = layer->GetCurrentEvent();
        const QZ_SacHeader* h =
            set && set->GetTraceCount() > 0 ? set->GetTrace(0)->GetSacHeader() : nullptr;
        if (!e || !h) return 0;
        BuildStationSheet(true);
        e->longitude = h->evlo, e->latitude = h->evla, e->depth = h->evdp;
        const QZ_WaveSetHeader& sh = set->GetSetHeader();
        int y = 0, mo = 0, d = 0, hh = 0, mi = 0;
        float s = 0;
        // The date is taken over only if all three parts were read, so a damaged text cannot leave
        // a date mixed from old and new parts. The time below follows the same rule.
        if (std::sscanf(sh.acqDate, "%4d/%2d/%2d", &y, &mo, &d) == 3)
          e->year = int16_t(y), e->month = uint8_t(mo), e->day = uint8_t(d);
        if (std::sscanf(sh.acqTime, "%2d:%2d:%f", &hh, &mi, &s) == 3)
          e->hour = uint8_t(hh), e->minute = uint8_t(mi), e->second = s;
        e->second += float(sh.acqMicroseconds * 1e-6);
        RefreshCurrentEventRow();
        return 1;
      }
      return 1;
    case 15: {
      QZ_WaveData* ref = layer->GetWorkingWaveData(false);
      // A set compared with itself would give no time differences to work with, so the working set
      // has to be another one.
      if (!set || !ref || ref == set) {
        Say("Relative location needs a reference event: load its set as the working set "
            "(comparison waveforms) first.");
        return 0;
      }
      if (item > 7) return 1;
      if (!gridOk) return badGrid(), 0;
      if (!layer->earthModel) {
        Say("Relative location needs the map's earth-model layer (its layered model).");
        return 0;
      }
      QZ_RelLocResult r;
      // Items 0 to 3 compare body waves on the grid and pass their number on as it is. Items 4 to
      // 7 use surface waves and become 0 to 3, so 5, 6 and 7 arrive as 1 for L, 2 for R and 3 for
      // both.
      const bool ok = item <= 3 ? RelativeLocationToReference(set, ref, dR, dV, nH, nV, item,
                                                              layer->earthModel, table, item, &r)
                                : RelativeLocationBySurfaceWaves(set, ref, layer->earthModel, table,
                                                                 item - 4, &r);
      if (!ok) {
        Say(r.error);
        return 0;
      }
      // Items 0 and 4 just show the differences in the table, and the event must keep its place.
      if (item != 0 && item != 4) {
        if (QZ_EqEvent* e = layer->GetCurrentEvent())
          e->longitude = r.longitude, e->latitude = r.latitude, e->depth = float(r.depth);
        message_ = table ? table->header[0] : std::string();
        RefreshCurrentEventRow();
        Send(kSeisHintWaves | kSeisHintWave3);
      }
      if (frame) frame->ShowTable();
      return 1;
    }
    case 18: {
      if (!set) return 0;
      if (item == 0) {
        const std::string path = platform::FileDialog::AskSave("Specify the cc_2_dt.inp file.",
                                                               "(*.inp)|*.inp||", {}, "inp");
        if (path.empty()) return 0;
        // The file is written with the default parameters and then opened, so that the user can
        // adapt it.
        if (!WriteCc2DtInput(path, QZ_Cc2DtParams())) {
          Say("Cannot write " + path);
          return 0;
        }
        SeisHypoShowFile(path);
        return 1;
      }
      const std::string control =
          platform::FileDialog::AskOpen("Select the cc_2_dt.inp file.", "(*.inp)|*.inp||");
      if (control.empty()) return 0;
      if (item == 1) {
        SeisHypoShowFile(control);
        return 1;
      }
      std::string folder = set->filePath;
      const auto slash = folder.find_last_of('/');
      // The event sets are looked for beside the loaded file: "a/x.sacs" gives "a/", and a bare
      // name gives "./".
      folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
      struct Run {
        int n = 0;
        std::string why;
      };
      auto run = std::make_shared<Run>();
      QPointer<CGridSeis> self(this);
      platform::BackgroundJob::Start(
          "dt.cc",
          [run, control, folder](platform::JobControl& job) {
            run->n = QZ_GmapSeisEvt::CrossCorrelationDtFiles(control, folder, &run->why, &job);
          },
          [self, run](const platform::JobOutcome& o) {
            // A closed sheet cannot show anything, and a stopped run ends without a message.
            if (!self || o.stopped) return;
            // An error of the job itself comes before the reason the work gave.
            if (run->n < 1 || !o.error.empty())
              self->Say("dt.cc: " + (o.error.empty() ? run->why : o.error));
            else
              self->message_ = "dt.cc written from " + std::to_string(run->n) + " event sets";
          },
          this);
      return 1;
    }
    case 21: {
      // Both items append the current event's block.
      QZ_EqEvent* event = layer->GetCurrentEvent();
      QZ_GeoProj* proj = doc_ ? doc_->GetProjection() : nullptr;
      if (!set || !event || !proj) {
        Say("The HybridMT input needs a loaded set and the event layer's current event.");
        return 0;
      }
      const std::string path =
          platform::FileDialog::AskSave("HybirdMT input file", "(*.txt)|*.txt||", {}, "txt");
      if (path.empty()) return 0;
      const int n = layer->WriteHybridMTInput(proj, event, path);
      // Only a negative count is a failure; with 0 the event was appended without any P pulse.
      if (n < 0) {
        Say(layer->LastError());
        return 0;
      }
      message_ = "HybridMT input: the event and " + std::to_string(n) +
                 " vertical P pulses appended to " + path;
      return 1;
    }
    default: return 1;
  }
}
