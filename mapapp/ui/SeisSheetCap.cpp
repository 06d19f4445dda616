// The "gCAP" tab of the waveform sheet: the CAP parameters of the map's
// earth-model layer as rows, read back into the layer's inversion on every
// button, and the row actions on the loaded set: P alignment, rotation and
// resampling, the band-pass test, the source function, the radiation
// table, the first-motion mechanism, its focal-sphere page and the
// mechanism catalogue.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/NumberText.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Grid.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

#include <QPointer>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The number in front of each entry is what ParseChoiceNumber hands to the row 22 handler. Entries
// 0, 1 and 3 go to RunCapInversionItem and the others to RunCapItem, so renumbering the list means
// changing both switches.
constexpr const char* kSeisCapRunItems =
    "0: Start for gCAP\n1: (R,T,Z) CAP\n2: U/D only\n3: P/S ratio\n4: Draw beachball\n5: Add to "
    "_CSV.cmt file\n";

// Formats one to three numbers into a cell text. Formats with fewer fields leave the extra
// arguments unused, which printf permits, and the result is cut at 127 characters.
std::string SeisCapFormat(const char* fmt, double a, double b = 0, double c = 0) {
  char t[128];
  std::snprintf(t, sizeof t, fmt, a, b, c);
  return t;
}

// The mechanism page of "X-Ys graph": the layer and the loaded set found
// anew at every painting (a later load replaces the set).
void SeisCapMechanismPage(void* data, platform::DC& dc, int x, int y, int w, int h) {
  // data must be the sheet itself, as RunCapItem passes it with the callback; the cast back relies
  // on that exact type.
  auto* sheet = static_cast<CGridSeis*>(data);
  QZ_GmapEarth* earth = sheet ? sheet->EarthLayer() : nullptr;
  if (!earth) return;
  // The set is entered again before drawing because prepareSource leaves waveSet null after the
  // row 17 actions.
  earth->GetCapInversion()->source->waveSet = sheet->WaveData();
  QZ_GmapEarth::DrawMechanismPage(earth, dc, x, y, w, h);
}

// A copy of the loaded set a worker-thread run reads while the window may
// load another: stations cloned, traces with their samples, each trace
// pointing at its station's clone.
std::unique_ptr<QZ_WaveData> SeisCapCopySet(const QZ_WaveData& from) {
  auto to = std::make_unique<QZ_WaveDataSAC>();
  to->GetSetHeader() = from.setHeader;
  // The header is copied whole, trace count included. The count goes back to 0 before AddTrace
  // puts the traces in one by one.
  to->GetSetHeader().traceCount = 0;
  // The originals are listed in the order in which their clones are added, so one index finds a
  // station in both sets.
  std::vector<const CStationObj*> old;
  for (const auto& st : from.stations) {
    old.push_back(st.get());
    to->AddStation(CStationObj::Clone(*st));
  }
  for (const auto& t : from.traces) {
    auto c = std::make_unique<QZ_WaveTrace>(*t);
    // The copied trace still points into the original set. The pointer is cleared first, so that a
    // trace whose station is not in the list ends with null and not with a station the window may
    // free.
    c->station = nullptr;
    for (size_t i = 0; i < old.size(); ++i)
      if (old[i] == t->station) c->station = to->stations[i].get();
    to->AddTrace(std::move(c));
  }
  to->display = from.display;
  return to;
}

// The folder part of a path, with its separator ("" without one).
std::string SeisCapFolderOf(const std::string& path) {
  // Accepts both separators: "models/a.vel" gives "models/", and a bare "a.vel" gives "". Callers
  // append folder names directly to the result.
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// An empty folder stays empty. That lets callers wrap a folder dialog in this call and still
// recognise a cancelled dialog by empty().
std::string SeisCapWithSlash(std::string f) {
  if (!f.empty() && f.back() != '/' && f.back() != '\\') f += '/';
  return f;
}

}  // namespace

QZ_GmapEarth* CGridSeis::EarthLayer() const { return doc_ ? doc_->EarthModelLayer() : nullptr; }

// Tries the current event first, then the SAC header of the set's first trace, and keeps 4.0 and
// 2.0 km for what neither gives.
void CGridSeis::CurrentEventMagnitudeDepth(float& mw, float& depth) const {
  mw = 4.0f, depth = 2.0f;
  QZ_GmapSeisEvt* layer = EventLayer();
  if (QZ_EqEvent* e = layer ? layer->GetCurrentEvent() : nullptr) {
    mw = e->magnitude, depth = e->depth;
    return;
  }
  // Without a current event the loaded set's own event.
  QZ_WaveData* set = WaveData();
  const QZ_SacHeader* h =
      set && set->GetTraceCount() > 0 ? set->GetTrace(0)->GetSacHeader() : nullptr;
  if (!h) return;
  // SAC marks an unset field with -12345, compared here with a tolerance because the fields are
  // floats. Each field is tested on its own: a header with user0 but no evdp gives its magnitude
  // and the default depth of 2.0 km.
  if (std::fabs(h->user0 + 12345.0f) > 0.5f) mw = h->user0;
  if (std::fabs(h->evdp + 12345.0f) > 0.5f) depth = h->evdp;
}

// Lays out the rows by fixed numbers that ReadCapSheet and OnCapSheetNotify use again. Moving a
// row means changing all three methods.
void CGridSeis::BuildCapSheet() {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_WaveData* set = WaveData();
  // The source record follows the loaded set (none after an unload).
  if (earth) earth->GetCapInversion()->source->waveSet = set;
  // Without usable traces the tab shrinks to three rows with a notice. The readers test for at
  // least 24 rows and so take nothing from this short form.
  if (!earth || !set || set->GetTraceCount() <= 0) {
    OnTab(kCapTab, [&] {
      SetRowCount(0, false);
      SetupSheet(3, 5);
      SetTitleRow(0, "Load an event waveform set: the CAP rows work on the loaded set.", 1, 1);
    });
    return;
  }
  float mw = 4, depth = 2;
  CurrentEventMagnitudeDepth(mw, depth);
  QZ_CAP& cap = *earth->GetCapInversion();
  // The defaults are set from the magnitude before any row is written, since p refers to the same
  // parameters and the texts below print them.
  cap.SetDefaults(mw, -1.0f);
  const QZ_CapParams& p = cap.params;
  OnTab(kCapTab, [&] {
    SetRowCount(0, false);
    SetupSheet(70, 5);
    const int widths[5] = {120, 120, 120, 120, 360};
    for (int c = 0; c < 5; ++c) SetColWidth(c, widths[c]);
    SetTitleRow(0,
                "Focal mechanism solution by CAP+ method. (Cut and paste, BSSA 1996) "
                "?=\"CAP.pdf\"",
                1, 0);
    SetChoiceRowByIndex(1, "1-Step..", "0: Show phases\n1: Show total seismogram\n", 0, " ",
                        "Preliminary process on waveforms");
    SetParamRow(2, "->RTZ&Rsamp..", SeisCapFormat("dt=%.2f", p.dt).c_str(), "-", "-",
                "Resampling and Rotation");
    SetParamRow(3, nullptr, SeisCapFormat("%.2f, %.2f", p.pnlCorners[0], p.pnlCorners[1]).c_str(),
                SeisCapFormat("%.2f, %.2f", p.surfaceCorners[0], p.surfaceCorners[1]).c_str(),
                "Tes..", "Coner freqs for body and surface waves");
    SetCheckCell(0, 3, "BPF", 1);
    SetChoiceRowByIndex(4, "3-Step..", "0: Trapezoid\n1: Load(SAC)\n", 0, " ",
                        "Select a source function.");
    SetParamRow(5, "  Show..", SeisCapFormat("rise=%.4f s", p.riseTime).c_str(),
                SeisCapFormat("dura=%.4f s", p.duration).c_str(),
                SeisCapFormat("Mw=%.1f", mw).c_str(),
                "Define relative rise time(0-0.5) and duration(~{10^[(M-5)/2]+0.5}) for the "
                "source function.");
    SetChoiceRowByIndex(6, "4-Data", "0: Velocity\n1: Displacement\n", 0, " ",
                        "Select data for CAP");
    // These velocities are fixed starting texts and not taken from p. They reach the parameters
    // when a button click runs ReadCapSheet; the same holds for the powers of row 9 and the angle
    // grids of rows 13 to 15.
    SetParamRow(7, "VaP, VaL, VaR", "7.8", "3.5", "3.1",
                "Apparent velocity of P, Love, and Rayleigh waves");
    SetParamRow(8, "W, S, P", SeisCapFormat("%.0f, %.0f", p.pnlWindow, p.surfaceWindow).c_str(),
                SeisCapFormat("%.0f, %.0f", p.pnlShift, p.surfaceShift).c_str(), "-",
                "mx Windows, mx Shifts, powerw of body and surface waves");
    SetParamRow(9, "Power", "1.0", "0.5", "2.0",
                "Power of body(1), surface(0.5) waves, weight of Pnl(2)");
    // The search range is half a magnitude unit to either side: Mw 4.0 gives "3.5,4.5,0.01", the
    // start, end and step that ReadCapSheet takes apart.
    SetParamRow(10, "Mw", SeisCapFormat("%.1f", mw).c_str(),
                SeisCapFormat("%.1f,%.1f,0.01", mw - 0.5, mw + 0.5).c_str(), " ",
                "Grid-search range and step for Mw");
    // The step of 0 is intended for ISO and CLVD: ReadCapSheet accepts zero steps in rows 10 to
    // 12, but wants a positive one in rows 13 to 15.
    SetParamRow(11, "ISO", "0", "-0.5, 0.5, +=0.0", " ",
                "Grid-search range [-1,1] and step for ISO");
    SetParamRow(12, "CLVD", "0", "-0.2, 0.2, +=0.0", " ",
                "Grid-search range [-0.5,0.5] and step for CLVD");
    SetParamRow(13, "  Strike", "152", "0, 360, 5", " ", "Grid-search range and step for strike");
    SetParamRow(14, "  Dip", "54", "0, 90, 5", " ", "Grid-search range and step for dip");
    SetParamRow(15, "  Rake", "166", "-180, 180, 5", " ", "Grid-search range and step for rake");
    SetParamRow(16, "  Hs", SeisCapFormat("%.1f", depth).c_str(), "Hs=1, 19, +=1", " ",
                "Grid-search range and step for focal depth");
    SetChoiceRowByIndex(17, "5-Check..",
                        "0: Radiation (Az)\n1: Radiation (LSP)\n2: Souce Fun (strike-rupture)\n", 0,
                        " ", "Checking somethins");
    SetParamRow(18, "  R..", "R=150", "R=0, 100, +=10", " ", "Distance of stations");
    SetParamRow(19, "  Az..", "Az=40", "Az=0, 360, +=15", " ", "Azimuth of stations");
    SetChoiceRowByIndex(20, "6-Syn..", "0: Syn(Hs)\n1: Syn(R)\n2: Syn(Az) \n3: Syn(stations)\n", 0,
                        " ", "Make synthetic seismograms for all stations.");
    SetParamRow(21, "U/D", "UD_thr=0.0", " ", " ", "Up/Dn_thr");
    SetChoiceRowByIndex(22, "7-Run..", kSeisCapRunItems, 0, " ", "Select a method and run.");
    SetParamRow(23, "Do..", "Mw>=3.0", "-", "-", "Making working folds for all events");
    RedrawAll();
  });
}

// Copies the cells of the tab into p. OnCapSheetNotify calls it at every button click, before the
// row's action, so that the action works with what the sheet shows.
void CGridSeis::ReadCapSheet(QZ_CapParams& p) {
  OnTab(kCapTab, [&] {
    // Leaves p as it is while the tab shows its three-row notice.
    if (GetNumberRows() < 24) return;
    // Reads the number behind "=" where there is one, so "dt=0.10" gives 0.10.
    const auto value = [&](int col, long row) { return GetCellValue(col, row, "=", false); };
    p.dt = value(1, 2);
    GetCellFloat2(1, 3, p.pnlCorners[0], p.pnlCorners[1], true);
    GetCellFloat2(2, 3, p.surfaceCorners[0], p.surfaceCorners[1], true);
    p.riseTime = value(1, 5);
    p.duration = value(2, 5);
    p.vP = value(1, 7), p.vLove = value(2, 7), p.vRayleigh = value(3, 7);
    GetCellFloat2(1, 8, p.pnlWindow, p.surfaceWindow, false);
    GetCellFloat2(2, 8, p.pnlShift, p.surfaceShift, false);
    p.powerBody = value(1, 9), p.powerSurface = value(2, 9), p.weightPnl = value(3, 9);
    p.mw = value(1, 10);
    // Grids: Mw, ISO and CLVD as start, end, step; strike, dip and rake as
    // start, step and the number of steps (end - start) / step truncated.
    // A text that is not a range is kept for the inversion to refuse
    // (capBadGridRow_), never read as some other grid.
    capBadGridRow_ = -1;
    // The three grids stand in rows 10, 11 and 12 in this order. A row that fails the test keeps
    // its earlier grid in p, and the first such row is remembered for the message of
    // RunCapInversionItem.
    float* mic[3] = {p.mwGrid, p.isoGrid, p.clvdGrid};
    for (int k = 0; k < 3; ++k) {
      float a = 0, b = 0, c = 0;
      if (ParseRangeTextF(QuickGetText(2, 10 + k).c_str(), a, b, c) == 3 && b >= a && c >= 0)
        mic[k][0] = a, mic[k][1] = b, mic[k][2] = c;
      else if (capBadGridRow_ < 0)
        capBadGridRow_ = 10 + k;
    }
    for (int k = 0; k < 3; ++k) {
      float a = 0, b = 0, c = 0;
      if (ParseRangeTextF(QuickGetText(2, 13 + k).c_str(), a, b, c) == 3 && c > 0 && b > a) {
        p.sdrStart[k] = a, p.sdrStep[k] = c;
        // "0, 360, 5" gives 72 steps and "0, 90, 5" gives 18. The quotient is limited to a million
        // before the conversion, because a tiny step could otherwise exceed the range of int.
        p.sdrCount[k] = static_cast<int>(std::min(1e6f, (b - a) / c));
      } else {
        // A count of 0 marks the angle as having no grid. The row is noted too, unless an earlier
        // bad row already was.
        p.sdrCount[k] = 0;
        if (capBadGridRow_ < 0) capBadGridRow_ = 13 + k;
      }
    }
  });
}

// Accepts "Mw=5.0" as well as "5.0"; a text without a number changes nothing. The magnitude is
// used for the rise time and duration here, while p.mw is read from row 10.
void CGridSeis::CapMagnitudeEdited(const char* text) {
  QZ_GmapEarth* earth = EarthLayer();
  if (!earth || !text) return;
  const char* at = std::strchr(text, '=');
  float mw = 0;
  if (std::sscanf(at ? at + 1 : text, "%f", &mw) != 1) return;
  QZ_CapParams& p = earth->GetCapInversion()->params;
  p.duration = SourceDurationFromMagnitude(mw, &p.riseTime, 0.0f);
  // The cells are written directly, without OnTab, since OnCellEdited calls this while the CAP tab
  // is current. They have to follow the parameters, because the next button click reads both
  // values back from row 5.
  SetCellText(1, 5, SeisCapFormat("rise=%.2f s", p.riseTime).c_str());
  SetCellText(2, 5, SeisCapFormat("dura=%.2f s", p.duration).c_str());
  RedrawRow(5);
}

// Handles one notification of the tab in three stages: the source record and parameters are
// refreshed from the cells, the row's choice number is read, and the switch runs the action.
// Without an earth layer or a set with traces nothing happens.
int CGridSeis::OnCapSheetNotify(long, int col, long row, long msg, intptr_t param) {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_WaveData* set = WaveData();
  if (!earth || !set || set->GetTraceCount() <= 0 || col < 0) return 1;
  QZ_CAP& cap = *earth->GetCapInversion();
  QZ_SourcePar& src = *cap.source;
  src.waveSet = set;
  const bool click = msg == platform::kGridButtonClick;
  float hs = 0, threshold = 0;
  OnTab(kCapTab, [&] {
    if (GetNumberRows() < 24) return;
    // ISO, CLVD, depth and polarity threshold are taken at every notification, clicks or not.
    // Values that an earlier action put into src.iso and src.clvd are thus replaced by the cells
    // of rows 11 and 12.
    src.iso = GetCellValue(1, 11, "=", false);
    src.clvd = GetCellValue(1, 12, "=", false);
    hs = GetCellValue(1, 16, "=", false);
    threshold = GetCellValue(1, 21, "=", false);
  });
  if (click) ReadCapSheet(cap.params);
  CSeisFrame* frame = Frame();
  QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
  int item = 0;
  OnTab(kCapTab, [&] { item = ParseChoiceNumber(QuickGetText(1, row).c_str()); });
  const QZ_CapParams& p = cap.params;
  // Rows 17 "5-Check.." and 20 "6-Syn.." share this preparation: the
  // velocity model (a cancelled dialog keeps the previous one), the source
  // record's Green-function folder, filter, output kind, source function and
  // mechanism, then the stations' travel times in the result table.
  auto prepareSource = [&](float* strike, float* dip, float* rake) {
    bool bandPass = false, displacement = false;
    // The dip is held between 0.1 and 89.9 degrees, so exactly horizontal and exactly vertical
    // planes don't reach the source record.
    OnTab(kCapTab, [&] {
      *strike = GetCellValue(1, 13, "=", false);
      *dip = std::clamp(GetCellValue(1, 14, "=", false), 0.1f, 89.9f);
      *rake = GetCellValue(1, 15, "=", false);
      // The "BPF" check cell of row 3 reads "1" when it is ticked.
      bandPass = QuickGetText(0, 3) == "1";
      displacement = ParseChoiceNumber(QuickGetText(1, 6).c_str()) == 1;
    });
    // Asked before the model is replaced, so a preparation refused because of a background job
    // changes neither the model nor the source record.
    if (platform::BackgroundJob::Refuse()) return false;
    AskCapVelocityModel(false);
    // The small addition offsets float rounding: 0.01f times 1000 is slightly below 10, and a bare
    // floor would give 9 and so another folder name. With it the name is GreenFun_dt0010ms.
    const int dtms = static_cast<int>(std::floor(double(p.dt) * 1000 + 1e-3));
    src.greenFolder =
        platform::StrFormat("%sGreenFun_dt%04dms/", cap.greenFolders[0].c_str(), dtms);
    // The filter is off unless the box is ticked and SetBandPass accepts the band, so a refused
    // band leaves no filter of an earlier run active. The band spans both pairs of row 3: 0.05 to
    // 0.3 and 0.02 to 0.1 become 0.02 to 0.3.
    src.filterOn = 0;
    if (bandPass && p.dt > 0 &&
        src.SetBandPass(std::min(p.pnlCorners[0], p.surfaceCorners[0]),
                        std::max(p.pnlCorners[1], p.surfaceCorners[1]), p.dt))
      src.filterOn = 1;
    src.outputKind = displacement ? -1 : 0;
    if (p.dt > 0 && p.duration > 0) src.SetTrapezoidSource(p.riseTime, p.duration, p.dt);
    src.SetMechanism(*strike, *dip, *rake);
    // The source record lets go of the loaded set here. The row 20 handler enters it again once
    // its synthetics call returns.
    src.waveSet = nullptr;
    earth->StationTravelTimeTable(set, table, hs);
    if (frame) frame->ShowTable();
    return true;
  };
  // Used after the samples have changed: the statistics of each trace must be renewed before the
  // views are told to draw again.
  auto refreshSet = [&] {
    for (auto& t : set->traces) t->UpdateStatistics(false);
    ++set->modified;
    Send(kSeisHintChanged);
  };
  switch (row) {
    case 1:
      if (!click || col != 0) break;
      // Entry 0, "Show phases", lines the traces up on P; any other entry switches the alignment
      // off.
      set->display.alignOnP = item == 0 ? 1 : 0;
      if (frame) frame->UpdateViews(1);
      Send(kSeisHintWaves);
      break;
    case 2:
      if (!click || col != 0) break;
      // Written as a negation so that a NaN from the cell is refused as well as zero and negative
      // values.
      if (!(p.dt > 0)) {
        Say("The sampling interval of row 2 must be a positive number of seconds.");
        break;
      }
      {
        // R and T follow the stations' azimuths from the event: without the
        // event's position (no station has a distance or an azimuth) the
        // rotation would turn every station as if the event lay at 0 E 0 N.
        bool placed = false, positioned = false;
        // One station with a distance or an azimuth is enough to go on. The second flag has no say
        // in whether the rotation runs; it picks the wording of the message.
        for (const auto& st : set->stations) {
          placed = placed || (st && (st->distance > 0 || st->azimuth != 0));
          positioned = positioned || (st && StationPlaced(*st));
        }
        if (!placed) {
          // The azimuths need the stations' positions as well as the event's:
          // say which are missing and where a user gives them.
          Say(std::string("->RTZ&Rsamp.. turns N and E into R and T by the stations' azimuths "
                          "from the event, and this set holds no event position (no station has "
                          "a distance or an azimuth): nothing was rotated. ") +
              (positioned ? ""
                          : "Its stations have no positions either: open the records into a map "
                            "whose station network holds them, or type each station's la= and "
                            "lo= on the Station tab, each with \"Refresh..\". ") +
              "Give the set its event first: its phases, SAC records whose headers hold it, or "
              "the Event tab's Long., Lat. and \"H=, M=\" followed by the Station tab's "
              "\"2: Tp, Ts of given V-model\".");
          break;
        }
      }
      // Resampling brings the traces to p.dt, the same interval that later goes into the names of
      // the Green-function, SAC and CAP folders. The views hear of it once, after the last step.
      set->RotateToRT();
      set->Resample(p.dt);
      set->RemoveMean(5, 25, -1);
      set->SortStations(2);
      refreshSet();
      break;
    case 3:
      if (!click || col != 3) break;
      // One band for all traces, from the lower of the two low corners to the higher of the two
      // high ones. On failure the views are not refreshed.
      if (!set->BandPass(std::min(p.pnlCorners[0], p.surfaceCorners[0]),
                         std::max(p.pnlCorners[1], p.surfaceCorners[1]))) {
        Say("The band-pass of row 3 does not fit below the Nyquist frequency of the set.");
        break;
      }
      refreshSet();
      break;
    case 4: {
      // This row answers to a choice in the drop list and not to its button. The parameter then
      // carries the chosen text, which is why it is tested for null and cast below.
      if (msg != platform::kGridDropListSelect || !param) break;
      const int chosen = ParseChoiceNumber(reinterpret_cast<const char*>(param));
      float mw = 4, depth = 2;
      CurrentEventMagnitudeDepth(mw, depth);
      float rise = 0;
      // Rise time and duration come from the current event's magnitude, or its fallback, and not
      // from the Mw typed in row 5; the cell is overwritten with the magnitude used.
      const float duration = SourceDurationFromMagnitude(mw, &rise, p.dt);
      bool trapezoid = chosen == 0;
      if (chosen == 1) {
        // The synthetics and the inversion always use the trapezoid; the
        // file only marks the row.
        const std::string path = platform::FileDialog::AskOpen(
            "Specify SAC file for source function", "(*.sac)|*.sac||");
        // A cancelled file dialog means the trapezoid again, and the block below then sets the
        // list back to entry 0.
        trapezoid = path.empty();
      }
      OnTab(kCapTab, [&] {
        if (trapezoid) {
          SetDropListCellByIndex(1, 4, "0: Trapezoid\n1: Load(SAC)\n", 0);
          SetCellText(1, 5, SeisCapFormat("rise=%.1f s", rise).c_str());
          SetCellText(2, 5, SeisCapFormat("dura=%.1f s", duration).c_str());
          SetCellText(3, 5, SeisCapFormat("Mw=%.1f", mw).c_str());
        } else {
          for (int c = 1; c <= 3; ++c) SetCellText(c, 5, "-");
        }
        RedrawRow(4);
        RedrawRow(5);
      });
      break;
    }
    case 5:
      if (!click || col != 0) break;
      if (!earth->SourceFunctionTable(table, p.dt, p.riseTime, p.duration)) {
        Say("The source function needs a positive sampling interval, rise time and duration.");
        break;
      }
      if (frame) frame->ShowTable();
      break;
    case 17:
      if (!click || col != 0) break;
      {
        float strike = 0, dip = 0, rake = 0;
        // The preparation runs for every entry of row 17, including its file question, and a
        // refusal ends the action with nothing drawn.
        if (!prepareSource(&strike, &dip, &rake)) break;
        if (item == 0) {
          earth->RadiationTable(src.iso, src.clvd, strike, dip, rake, 45.0, table);
          if (frame) frame->ShowTable();
        } else if (item == 1) {
          CGraphView* graph = frame ? frame->GetGraphPane(1) : nullptr;
          if (graph) graph->SetDrawCallback(&QZ_GmapEarth::DrawRadiationSpheres, earth);
        } else if (item == 2 && table) {
          // The Doppler factor of a rupture along the strike against azimuth.
          constexpr double rupDir = 0, phsVel = 3.0, rupVel = 2.4;
          // 73 rows cover 0 to 360 degrees in steps of 5 with both ends included: row 72 holds
          // 360.
          if (!table->Allocate(2, 73)) break;
          double** c = table->GetColumns();
          for (int i = 0; i < 73; ++i) {
            c[0][i] = 5.0 * i;
            c[1][i] = DirectivityFactor(c[0][i], strike, dip, rupDir, phsVel, rupVel);
          }
          table->columnCount = 2, table->dataRowCount = 73;
          QZ_Var1D* v = table->GetVariables();
          v[0].Set(73, 0, 360, "Az", "Deg", 1);
          // The axis limits come from the formula and not from the column: with 2.4 and 3.0 km/s
          // they are 0.2 and 1.8.
          v[1].Set(73, 1 - rupVel / phsVel, 1 + rupVel / phsVel, "Doppler", " ", 2);
          table->header[0] = "Function:Doppler(Az)";
          table->headerCount = 1;
          // The index is the old count, so this text becomes header[1] and the count ends at 2.
          table->header[table->headerCount++] = platform::StrFormat(
              "fltStr=%.0f, fltDip=%.0f, rupDir=%.0f, phsVel=%.2f km/s, rupVel=%.2f, km/s",
              double(strike), double(dip), rupDir, phsVel, rupVel);
          if (frame) frame->ShowTable();
        }
      }
      break;
    case 20:
      if (!click || col != 0) break;
      {
        float strike = 0, dip = 0, rake = 0, r = 0, az = 0;
        OnTab(kCapTab, [&] {
          r = GetCellValue(1, 18, "=", false);
          az = GetCellValue(1, 19, "=", false);
        });
        if (!prepareSource(&strike, &dip, &rake)) break;
        float mw = 4, depth = 2;
        CurrentEventMagnitudeDepth(mw, depth);
        // The magnitude of row 10 has priority; the event's is used when that cell gives zero or
        // less.
        RunCapSynthetics(item, hs, r, az, p.mw > 0 ? p.mw : mw);
        src.waveSet = set;
      }
      break;
    case 22:
      if (!click || col != 0) break;
      // These three share the checks, the file questions and the folder names of
      // RunCapInversionItem. The depth text is handed over unparsed, because entry 1 is the one
      // that needs it.
      if (item == 0 || item == 1 || item == 3) {
        std::string depths;
        OnTab(kCapTab, [&] { depths = QuickGetText(2, 16); });
        RunCapInversionItem(item, depths);
        break;
      }
      RunCapItem(item, hs, threshold);
      break;
    case 23:
      if (!click || col != 0) break;
      {
        float limit = 3.0f;
        std::string text;
        OnTab(kCapTab, [&] { text = QuickGetText(1, 23); });
        // The text after the first "=" is read, so "Mw>=3.0" gives 3.0; a plain "3.0" is read
        // whole. A text that is no number stops here with the reason, before any folder is asked
        // for.
        const size_t eq = text.find('=');
        const platform::TypedNumber n =
            platform::ReadTypedNumber(eq == std::string::npos ? text : text.substr(eq + 1), false);
        if (!n.ok) {
          Say("Row 23 takes the smallest magnitude as \"Mw>=3.0\"; \"" + text + "\": " + n.reason);
          break;
        }
        limit = static_cast<float>(n.value);
        PrepareCapWorkingFolders(limit);
      }
      break;
    default: break;
  }
  return 1;
}

// Runs the row 22 entries that need no inversion: first motions, the mechanism page and the
// catalogue. Other numbers are passed on to RunCapInversionItem with an empty depth text, which
// entry 1 refuses as no list of depths.
bool CGridSeis::RunCapItem(int item, float hs, float threshold) {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_WaveData* set = WaveData();
  CSeisFrame* frame = Frame();
  if (!earth || !set) return false;
  QZ_SourcePar& src = *earth->GetCapInversion()->source;
  switch (item) {
    case 2: {
      QZ_FmResult r;
      QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
      const int flag = earth->SearchFocalMechanism(&r, set, hs, 1, table, threshold);
      if (frame) frame->ShowTable();
      // With flag 1 the result record holds no mechanism, so the function leaves before the source
      // record is touched. The table is shown either way.
      if (flag == 1) {
        char t[200];
        std::snprintf(t, sizeof t,
                      "No mechanism fits the first motions: %d observations of the selected "
                      "stations (Z traces with a polarity in user5).",
                      src.stationCount);
        Say(t);
        return false;
      }
      src.strike = r.strike, src.dip = r.dip, src.rake = r.rake;
      // The first-motion result is stored as a pure double couple. The next notification of the
      // tab reads ISO and CLVD from rows 11 and 12 again, so these zeros last until then.
      src.iso = src.clvd = 0;
      return true;
    }
    case 4: {
      earth->TakeMechanismSource(set);
      CGraphView* graph = frame ? frame->GetGraphPane(1) : nullptr;
      if (!graph) return false;
      // The page gets the sheet and not the set, because painting happens later and must find the
      // set that is loaded at that time.
      graph->SetDrawCallback(&SeisCapMechanismPage, this);
      return true;
    }
    case 5: {
      const std::string path =
          platform::FileDialog::AskSave("Specify a CSV_CMT file", "(*CSV*.cmt)|*CSV*.cmt||");
      if (path.empty()) return false;
      if (!earth->AppendMechanismCatalogue(path)) {
        Say("The mechanism could not be added to " + path +
            " (the file cannot be read whole or written; it is as it was).");
        return false;
      }
      return true;
    }
    default: return RunCapInversionItem(item, {});
  }
}

bool CGridSeis::AskCapVelocityModel(bool stopOnCancel) {
  QZ_GmapEarth* earth = EarthLayer();
  if (!earth) return false;
  const std::string path =
      platform::FileDialog::AskOpen("Load from velocity model file", "(*.vel)|*.vel||");
  // After a cancelled dialog the answer depends on the caller: the CAP runs stop, while the
  // synthetics and the working folders go on with the previous model.
  if (path.empty()) return !stopOnCancel;
  // The path and the folders below are stored after a successful read, so an unreadable file
  // leaves all three as they were.
  if (!earth->GetEarthModel()->ReadModelFile(path)) {
    Say("The file holds no velocity model: " + path);
    return false;
  }
  // The folder keeps its trailing separator, because prepareSource appends the name of the
  // Green-function folder to it directly.
  const std::string folder = SeisCapFolderOf(path);
  earth->modelFilePath = path;
  earth->header.rows[12].kind = folder;
  earth->GetCapInversion()->greenFolders[0] = folder;
  return true;
}

// The cheap checks come first, then the file and folder questions, then the work. Each return
// before the questions leaves the model and the CAP folders as they were.
bool CGridSeis::RunCapInversionItem(int item, const std::string& depthText) {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_WaveData* set = WaveData();
  CSeisFrame* frame = Frame();
  if (!earth || !set || set->GetTraceCount() <= 0) {
    Say("Load an event waveform set first: the CAP runs work on the loaded set.");
    return false;
  }
  if (item != 0 && item != 1 && item != 3) return false;
  if (platform::BackgroundJob::Refuse()) return false;
  QZ_CAP& cap = *earth->GetCapInversion();
  const QZ_CapParams& p = cap.params;
  if (!(p.dt > 0)) {
    Say("The sampling interval of row 2 must be a positive number of seconds.");
    return false;
  }
  // Depths first, so a bad range text asks for no file.
  std::vector<float> depths;
  if (item == 1) {
    // One depth, or start, end and step of at most 50 depths.
    float a = 0, b = 0, c = 0;
    // "Hs=1, 19, +=1" is read as three numbers and gives the 19 depths from 1 to 19 km; a single
    // number gives one depth.
    const int read = ParseRangeTextF(depthText.c_str(), a, b, c);
    if (read == 1 && std::isfinite(a)) {
      depths.push_back(a);
    } else if (read == 3 && c > 0 && b >= a && std::isfinite(b)) {
      // The limit is one above the permitted 50, so a longer list arrives with 51 values and is
      // refused below, where a limit of 50 would cut it unnoticed.
      QZ_RangeF range(depthText, 51);
      for (int i = 0; i < range.count; ++i) depths.push_back(range.values[size_t(i)]);
    }
    if (depths.empty() || depths.size() > 50) {
      Say("Row 16 gives the depths as \"Hs=1, 19, +=1\" (one depth, or start, end and step of "
          "at most 50 depths); \"" +
          depthText + "\" is not such a list.");
      return false;
    }
    // ReadCapSheet noted this row at the click. The refusal applies to entry 1, the run that
    // searches the grids in this process; entries 0 and 3 don't come here.
    if (capBadGridRow_ >= 0) {
      std::string text;
      OnTab(kCapTab, [&] { text = QuickGetText(2, capBadGridRow_); });
      Say("Row " + std::to_string(capBadGridRow_) + " takes the grid as \"start, end, step\" " +
          "with end not below start" + (capBadGridRow_ >= 13 ? " and a positive step" : "") +
          "; \"" + text + "\" is not one.");
      return false;
    }
  }
  if (!AskCapVelocityModel(true)) return false;
  const std::string work =
      SeisCapWithSlash(platform::FileDialog::AskFolder("Specify working folder"));
  // Empty means that the folder dialog was cancelled. The model chosen just before stays in place.
  if (work.empty()) return false;
  cap.workingFolder = work;
  // The interval in whole milliseconds keeps runs at different sampling apart: 0.05 s gives
  // SAC_RTZ50 and CAP50_DC under the working folder, and GreenFun_dt0050ms under the model's.
  const int dtms = static_cast<int>(std::floor(double(p.dt) * 1000 + 1e-3));
  const std::string sacFolder = platform::StrFormat("%sSAC_RTZ%02d/", work.c_str(), dtms);
  const std::string capFolder = platform::StrFormat("%sCAP%02d_DC/", work.c_str(), dtms);
  cap.sacFolder = sacFolder;
  // This entry ends once the model and folders are stored; no file is written and no job is
  // started.
  if (item == 3) {
    Note("P/S ratio: the velocity model and the working folder " + work + " are set.");
    return true;
  }
  if (item == 0) {
    std::error_code ec;
    // Folders that exist already are no error. Failures arrive in ec and not as an exception, so
    // the message can name the folder.
    std::filesystem::create_directories(sacFolder, ec);
    if (ec) {
      Say("Cannot make the SAC folder " + sacFolder + ": " + ec.message());
      return false;
    }
    // The traces go out before the CAP input is written, since that input is given the folder they
    // are in.
    earth->WriteTracesToSac(set, sacFolder, 0, false);
    const std::string green = platform::StrFormat(
        "%sGreenFun_dt%04dms/", SeisCapWithSlash(cap.greenFolders[0]).c_str(), dtms);
    const std::string name =
        earth->WriteCapInputWith(capFolder, 5.0f, set, green, sacFolder, false, true);
    // Both an empty name and the word "null" count as failure.
    if (name.empty() || name == "null") {
      Say("The CAP input file could not be written in " + capFolder);
      return false;
    }
    // Halvect computes the Green functions it misses from the FK input of
    // the model's folder: without one for this sampling interval, the one of
    // the model just read (the stations' distances in its distance block).
    std::vector<float> distances;
    // Stations that are not selected, or have no distance from the event, add nothing to the
    // distance block.
    for (const auto& st : set->GetStationList())
      if (st->selected && st->distance > 0) distances.push_back(st->distance);
    std::string fkPath;
    const int fk = earth->EnsureFkInput(cap.greenFolders[0], p.dt, distances.data(),
                                        static_cast<int>(distances.size()), &fkPath);
    if (fk < 0) {
      Say("The FK input file " + fkPath +
          " could not be written: Halvect would have no Green functions to compute from.");
      return false;
    }
    // Halvect waits on the '?' for the user to confirm or type the depths.
    if (!earth->StartHalvect(name + ";Hs=1,2,3,4,5,6,7,8,9?", capFolder)) return false;
    // The note mentions the FK input when the result was 1, the case in which the file was written
    // by this call.
    Note("Halvect started on " + capFolder + name +
         (fk == 1 ? "; the Green functions it misses come from the FK input written as " + fkPath
                  : std::string()));
    return true;
  }
  // "(R,T,Z) CAP": one run per depth on a copy of the set, off the window's
  // thread.
  struct Run {
    // Both lists grow together, one entry for each finished depth, so one index finds a summary
    // and its result file. ShowCapDepthResults relies on this.
    std::vector<QZ_CapRunSummary> found;
    std::vector<std::string> results;
    std::string error;
  };
  // Shared by the worker and the finishing function: the worker fills it, and the window's thread
  // reads it after the job has ended.
  auto run = std::make_shared<Run>();
  std::shared_ptr<QZ_WaveData> copy = SeisCapCopySet(*set);
  // Set, parameters and Green folder are copied on the window's thread before the start. Later
  // edits of the tab or another loaded file don't reach the running job.
  auto params = std::make_shared<QZ_CapParams>(p);
  const std::string green = cap.greenFolders[0];
  // A QPointer turns null when the sheet is destroyed, so the finishing function can tell that the
  // window was closed during the run.
  QPointer<CGridSeis> self(this);
  const bool started = platform::BackgroundJob::Start(
      "CAP inversion",
      [run, copy, params, green, work, depths](platform::JobControl& job) {
        QZ_CAP local;
        local.params = *params;
        local.greenFolders[0] = green;
        local.workingFolder = work;
        local.job = &job;
        for (size_t i = 0; i < depths.size(); ++i) {
          // A stop takes effect between two depths here; the run also has the job through
          // local.job. Depths already finished stay in the lists and are shown.
          if (job.StopRequested()) break;
          job.SetText(platform::StrFormat("CAP at Hs=%.1f km (%zu of %zu)", double(depths[i]),
                                          i + 1, depths.size()));
          const int rc = local.RunOnWaveSet(copy.get(), depths[i]);
          // The first failing depth ends the loop. Its number goes into the error text, because
          // the earlier depths are still reported as results.
          if (rc < 0) {
            run->error = platform::StrFormat("Hs=%.1f km: ", double(depths[i])) + local.LastError();
            break;
          }
          run->found.push_back(local.lastRun);
          run->results.push_back(local.ResultPath());
        }
      },
      [self, run](const platform::JobOutcome& o) {
        if (!self) return;
        self->ShowCapDepthResults(run->found, run->results, o.stopped,
                                  o.error.empty() ? run->error : o.error);
      },
      this);
  if (!started) return false;
  Note(platform::StrFormat("CAP inversion of %zu depths started in %s", depths.size(),
                           work.c_str()));
  return true;
}

// Runs on the window's thread after the job. With at least one finished depth it fills the table
// and the source record, even if the run was stopped or ended with an error.
void CGridSeis::ShowCapDepthResults(const std::vector<QZ_CapRunSummary>& found,
                                    const std::vector<std::string>& results, bool stopped,
                                    const std::string& error) {
  QZ_GmapEarth* earth = EarthLayer();
  CSeisFrame* frame = Frame();
  QZ_MultiVarObj* table = frame ? frame->GetDocTable() : nullptr;
  if (!earth) return;
  const int n = static_cast<int>(found.size());
  // The smallest misfit wins, and on a tie the earlier depth stays: misfits 0.31, 0.28, 0.28 pick
  // index 1.
  size_t best = 0;
  for (size_t i = 1; i < found.size(); ++i)
    if (found[i].misfit < found[best].misfit) best = i;
  if (table && n > 0 && table->Allocate(9, n)) {
    double** c = table->GetColumns();
    for (int i = 0; i < n; ++i) {
      const QZ_CapRunSummary& f = found[size_t(i)];
      // The order of these nine values must match kNames and kUnits below, since all three are
      // indexed by the same k.
      const double v[9] = {f.depth,  f.strike,           f.dip, f.rake, f.mw, f.iso, f.clvd,
                           f.misfit, f.varianceReduction};
      for (int k = 0; k < 9; ++k) c[k][i] = v[k];
    }
    table->columnCount = 9, table->dataRowCount = n;
    static const char* const kNames[9] = {"Hs",  "Strike", "Dip",    "Rake", "Mw",
                                          "ISO", "CLVD",   "Misfit", "VR"};
    static const char* const kUnits[9] = {"km", "deg", "deg", "deg", " ", " ", " ", " ", "%"};
    QZ_Var1D* var = table->GetVariables();
    for (int k = 0; k < 9; ++k) {
      // The extremes start from row 0, which exists because the table is filled for n above 0.
      // They become the axis limits of the column.
      double lo = c[k][0], hi = c[k][0];
      for (int i = 1; i < n; ++i) lo = std::min(lo, c[k][i]), hi = std::max(hi, c[k][i]);
      var[k].Set(n, lo, hi, kNames[k], kUnits[k], k == 0 ? 1 : 2);
    }
    table->header[0] = "Function:CAP misfit(Hs)";
    table->headerCount = 1;
    const QZ_CapRunSummary& b = found[best];
    table->header[table->headerCount++] = platform::StrFormat(
        "Best: Hs=%.1f km, FM %.0f/%.0f/%.0f, Mw %.2f, ISO %.2f, CLVD %.2f, VR %.1f%%",
        double(b.depth), double(b.strike), double(b.dip), double(b.rake), double(b.mw),
        double(b.iso), double(b.clvd), b.varianceReduction);
    if (frame) frame->ShowTable();
  }
  // Stands apart from the table block, so the best mechanism is stored even when there is no table
  // to fill.
  if (n > 0) {
    const QZ_CapRunSummary& b = found[best];
    QZ_CAP& cap = *earth->GetCapInversion();
    QZ_SourcePar& src = *cap.source;
    src.SetMechanism(b.strike, b.dip, b.rake);
    src.iso = b.iso, src.clvd = b.clvd;
    src.sourceDepth = b.depth;
    // The parameter is updated but not the cell: the next button click reads Mw from row 10 again.
    cap.params.mw = b.mw;
    earth->capOutPath = results[best];
    CGraphView* graph = frame ? frame->GetGraphPane(1) : nullptr;
    if (graph) graph->SetDrawCallback(&QZ_GmapEarth::DrawCapResultPage, earth);
  }
  std::string text;
  if (n > 0)
    text = platform::StrFormat(
        "CAP: %d depths, best Hs=%.1f km FM %.0f/%.0f/%.0f Mw %.2f (VR %.1f%%)", n,
        double(found[best].depth), double(found[best].strike), double(found[best].dip),
        double(found[best].rake), double(found[best].mw), found[best].varianceReduction);
  if (stopped) text += (text.empty() ? "" : "; ") + std::string("stopped");
  // An error opens a message box with the summary of the finished depths below it; a normal or
  // stopped end goes to the status bar.
  if (!error.empty()) {
    Say("The CAP inversion ended: " + error + (text.empty() ? "" : "\n" + text));
    return;
  }
  Note(text.empty() ? "CAP: no depth was inverted" : text);
}

// Expects the source record as prepareSource leaves it, with Green folder, filter, output kind,
// source function and mechanism set. Entry 3 works through the stations at once on this thread;
// the others start a job.
bool CGridSeis::RunCapSynthetics(int item, float hs, float r, float az, float mw) {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!earth || !set || !layer) return false;
  QZ_CAP& cap = *earth->GetCapInversion();
  QZ_SourcePar& src = *cap.source;
  const std::string out = SeisCapWithSlash(
      platform::FileDialog::AskFolder("Select folder for synthetic seismogram files."));
  if (out.empty()) return false;
  src.outFolder = out;
  std::string rangeText;
  // Entry 0 varies the depth of row 16, entry 1 the distance of row 18 and entry 2 the azimuth of
  // row 19. Entry 3 reads a text as well but returns before using it.
  const int rangeRow = item == 0 ? 16 : item == 1 ? 18 : 19;
  OnTab(kCapTab, [&] { rangeText = QuickGetText(2, rangeRow); });
  // Taken by value, because the station loop sets a new double couple in src each time and must
  // start from the same fault angles.
  const float strike = src.strike, dip = src.dip, rake = src.rake;
  if (item == 3) {
    // The selected stations' synthetics into the working set, then one SAC set.
    QZ_WaveData* working = layer->GetWorkingWaveData(true);
    if (!working) return false;
    src.waveSet = set;
    // The loop moves currentTrace to each station's first trace, so the user's choice is saved
    // here and put back after it.
    const int current = set->currentTrace;
    int made = 0, missing = 0;
    for (auto& st : set->stations) {
      if (!st || !st->selected) continue;
      int firstTrace = -1;
      for (size_t i = 0; i < set->traces.size(); ++i)
        if (set->traces[i]->station == st.get()) {
          firstTrace = int(i);
          break;
        }
      // A selected station without any trace is passed over and not counted as missing; that count
      // is for absent Green functions.
      if (firstTrace < 0) continue;
      set->currentTrace = firstTrace;
      src.station = st.get();
      // Green functions are looked up by whole kilometres, rounded down: a station at 87.6 km uses
      // the file for 87.
      src.greenBase = QZ_FK::GreenFileName(hs, 0, std::floor(st->distance), 0, 1);
      const std::string path = src.greenFolder + src.greenBase + ".sacs";
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) {
        Say(path + " not found!!");
        ++missing;
        continue;
      }
      src.termCount = 3;
      // The strike enters relative to the station's azimuth: azimuth 40 and strike 152 give -112.
      src.SetDoubleCouple(st->azimuth - strike, dip, rake);
      // The usual relation log10 M0 = 1.5 Mw + 16.1 in dyne-cm, scaled down by 10^20: Mw 4.0 gives
      // 10^2.1, about 126.
      src.moment = std::pow(10.0, 1.5 * mw + 16.1 - 20);
      if (src.MakeSeismogramsFromFile(st->azimuth, set, working) == 3) ++made;
    }
    set->currentTrace = current;
    src.station = nullptr;
    // The fields start at 0, so a date or time that cannot be read appears as zeros in the file
    // name. A time of 07:08:09 with 250000 microseconds gives 070809250.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    std::sscanf(set->setHeader.acqDate, "%4d/%2d/%2d", &y, &mo, &d);
    std::sscanf(set->setHeader.acqTime, "%2d:%2d:%2d", &h, &mi, &sec);
    const std::string stamp = platform::StrFormat("%04d%02d%02d_%02d%02d%02d%03d", y, mo, d, h, mi,
                                                  sec, int(set->setHeader.acqMicroseconds / 1000));
    // The depth is written in hundredths of a kilometre: 12.5 km gives syn_hs01250.
    const std::string name = platform::StrFormat("syn_hs%05d_%s", int(hs * 100), stamp.c_str());
    const int n = working->traces.empty() ? 0 : working->traces[0]->GetSampleCount();
    // With nothing made, the export is skipped and the note reports 0 stations. The length of the
    // first trace is used for the whole file.
    if (made > 0 && QZ_WaveData::ExportSacs(out + name + ".sacs", working, 0, n, -1, 1, 0) != 0) {
      Say("The synthetic set could not be written: " + out + name + ".sacs");
      return false;
    }
    Note(
        platform::StrFormat("Synthetics of %d stations into %s%s.sacs (%d without Green "
                            "functions)",
                            made, out.c_str(), name.c_str(), missing));
    Send(kSeisHintChanged);
    return made > 0;
  }
  // By depth, distance or azimuth: up to 500 runs of three SAC files each.
  std::vector<float> values;
  {
    float a = 0, b = 0, c = 0;
    const int read = ParseRangeTextF(rangeText.c_str(), a, b, c);
    if (read == 1 && std::isfinite(a)) {
      values.push_back(a);
    } else if (read == 3 && c > 0 && b >= a && std::isfinite(b)) {
      // As with the depths, the limit of one too many makes an overlong list fail the test below;
      // "R=0, 100, +=10" gives 11 distances.
      QZ_RangeF range(rangeText, 501);
      for (int i = 0; i < range.count; ++i) values.push_back(range.values[size_t(i)]);
    }
  }
  if (values.empty() || values.size() > 500) {
    Say("Row " + std::to_string(rangeRow) + " takes one value or start, end and step of at most " +
        "500 values; \"" + rangeText + "\" is not such a list.");
    return false;
  }
  if (platform::BackgroundJob::Refuse()) return false;
  struct Run {
    int made = 0, failed = 0;
  };
  auto run = std::make_shared<Run>();
  QPointer<CGridSeis> self(this);
  // The job works on its own source record (the layer's may go with its
  // document while the job runs).
  auto record = std::make_shared<QZ_SourcePar>();
  // Field by field, the record takes over what prepareSource set up. A new setting of the source
  // record that the synthetics depend on must be added here, or the job runs without it.
  record->greenFolder = src.greenFolder;
  record->outFolder = src.outFolder;
  record->filterOn = src.filterOn, record->filterOrder = src.filterOrder;
  record->sectionCount = src.sectionCount;
  std::copy(std::begin(src.filterNum), std::end(src.filterNum), std::begin(record->filterNum));
  std::copy(std::begin(src.filterDen), std::end(src.filterDen), std::begin(record->filterDen));
  record->outputKind = src.outputKind;
  record->ruptureDirection = src.ruptureDirection;
  record->vp = src.vp, record->vs = src.vs, record->ruptureVelocity = src.ruptureVelocity;
  record->riseTime = src.riseTime, record->duration = src.duration;
  if (src.sourceFunction && src.sourceHeader.npts > 0) {
    // The samples get a buffer of their own. Copying the pointer would tie the job to memory of
    // the layer's record, which may be gone before the job ends.
    record->sourceFunction = new double[size_t(src.sourceHeader.npts)];
    std::copy(src.sourceFunction, src.sourceFunction + src.sourceHeader.npts,
              record->sourceFunction);
  }
  record->sourceHeader = src.sourceHeader;
  return platform::BackgroundJob::Start(
      "CAP synthetics",
      [run, record, item, values, hs, r, az, mw, strike, dip, rake](platform::JobControl& job) {
        for (size_t i = 0; i < values.size(); ++i) {
          if (job.StopRequested()) break;
          job.SetProgress(static_cast<long long>(i), static_cast<long long>(values.size()));
          // One of the three quantities takes the listed value, while the other two stay at the
          // single values of their rows.
          const float h = item == 0 ? values[i] : hs;
          const float x = item == 1 ? values[i] : r;
          const float a = item == 2 ? values[i] : az;
          record->greenBase = QZ_FK::GreenFileName(h, 0, std::floor(x), 0, 1);
          // Depth is written in hundredths and distance in tenths of a kilometre: azimuth 40, 12.5
          // km and 87.5 km give syn_Az040_hs01250hr00000_x00875. The Green file for that distance
          // is the one for 87 km.
          record->outBase = platform::StrFormat("syn_Az%03d_hs%05dhr%05d_x%05d", int(a),
                                                int(h * 100), 0, int(x * 10));
          // A run counts as made when it returns 3, one for each component file; anything less is
          // a failure, and the loop goes on with the next value.
          if (record->RunDoubleCouple(a, mw, strike, dip, rake, nullptr) == 3)
            ++run->made;
          else
            ++run->failed;
        }
      },
      [self, run, record](const platform::JobOutcome& o) {
        if (!self) return;
        const std::string text = platform::StrFormat(
            "Synthetics: %d sets written into %s, %d without a readable Green set", run->made,
            record->outFolder.c_str(), run->failed);
        // Any failed run brings up a message box, so missing Green functions aren't lost in the
        // status bar.
        if (run->failed > 0 || !o.error.empty())
          self->Say(text + (o.error.empty() ? "" : ": " + o.error));
        else
          self->Note(text + (o.stopped ? " (stopped)" : ""));
      },
      this);
}

bool CGridSeis::PrepareCapWorkingFolders(float threshold) {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!earth || !layer) return false;
  if (platform::BackgroundJob::Refuse()) return false;
  const std::string library = SeisCapWithSlash(layer->templ.folder);
  // Tested before the dialogs, so the user isn't asked for a model and a folder in vain.
  // SeisCapWithSlash keeps an unset folder empty, which makes this test work.
  if (library.empty()) {
    Say("The event library folder of the Event tab is not set: the CAP folders are made from "
        "its event sets.");
    return false;
  }
  AskCapVelocityModel(false);
  const std::string work =
      SeisCapWithSlash(platform::FileDialog::AskFolder("Specify working folder"));
  if (work.empty()) return false;
  earth->GetCapInversion()->workingFolder = work;
  struct Run {
    int count = 0;
    std::string notes;
  };
  auto run = std::make_shared<Run>();
  // The batch works on a layer of its own with this layer's model folder,
  // Green interval and CAP settings (the document may close while
  // it runs); the folders it ends with come back to the layer's CAP.
  auto batch = std::make_shared<QZ_GmapEarth>();
  // What the folders take of the model: its name (the input's model
  // identifier) and the surface elevation (the stations' heights).
  batch->GetEarthModel()->name = earth->GetEarthModel()->name;
  batch->GetEarthModel()->surfaceElevation = earth->GetEarthModel()->surfaceElevation;
  batch->header.rows[7].value = earth->header.rows[7].value;
  batch->header.rows[12].kind = earth->header.rows[12].kind;
  batch->GetCapInversion()->params = earth->GetCapInversion()->params;
  QPointer<CGridSeis> self(this);
  return platform::BackgroundJob::Start(
      "CAP folders",
      [run, batch, library, work, threshold](platform::JobControl& job) {
        // The batch writes its count and the notes on passed-over sets into run, which the
        // finishing function reads. A negative count means that the library could not be listed.
        run->count = batch->PrepareCapFolders(library, work, threshold, &job, &run->notes);
      },
      [self, run, batch, library, work, threshold](const platform::JobOutcome& o) {
        if (!self) return;
        // The layer is looked up again through the sheet, because the one from the start may have
        // gone with its document. Settings come back when at least one folder was made.
        if (QZ_GmapEarth* layer = self->EarthLayer(); layer && run->count > 0) {
          QZ_CAP& cap = *layer->GetCapInversion();
          cap.params = batch->GetCapInversion()->params;
          cap.workingFolder = batch->GetCapInversion()->workingFolder;
          cap.sacFolder = batch->GetCapInversion()->sacFolder;
        }
        if (run->count < 0) {
          self->Say("The event library folder cannot be listed: " + library);
          return;
        }
        std::string text =
            platform::StrFormat("CAP working folders of %d event sets (Mw>=%.1f) made in %s",
                                run->count, double(threshold), work.c_str());
        if (o.stopped) text += " (stopped)";
        if (!o.error.empty()) text += ": " + o.error;
        if (!run->notes.empty()) text += "\nPassed over:\n" + run->notes;
        // No folder at all or an error opens a box; otherwise the text, with the list of
        // passed-over sets, goes to the status bar.
        if (run->count == 0 || !o.error.empty())
          self->Say(text);
        else
          self->Note(text);
      },
      this);
}

// Unlike Say, this opens no box, so it doesn't hold up the user. The text is kept for
// LastMessage() even when there is no frame to show it.
void CGridSeis::Note(const std::string& text) {
  message_ = text;
  if (CSeisFrame* frame = Frame()) frame->ShowStatusText(text, 0);
}
