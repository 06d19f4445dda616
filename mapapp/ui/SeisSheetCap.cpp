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
#include "earth/CAP.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/StrFormat.h"
#include "platform/ui/Grid.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

constexpr const char* kSeisCapRunItems =
    "0: Start for gCAP\n1: (R,T,Z) CAP\n2: U/D only\n3: P/S ratio\n4: Draw beachball\n5: Add to "
    "_CSV.cmt file\n";

std::string SeisCapFormat(const char* fmt, double a, double b = 0, double c = 0) {
  char t[128];
  std::snprintf(t, sizeof t, fmt, a, b, c);
  return t;
}

// The mechanism page of "X-Ys graph": the layer and the loaded set found
// anew at every painting (a later load replaces the set).
void SeisCapMechanismPage(void* data, platform::DC& dc, int x, int y, int w, int h) {
  auto* sheet = static_cast<CGridSeis*>(data);
  QZ_GmapEarth* earth = sheet ? sheet->EarthLayer() : nullptr;
  if (!earth) return;
  earth->GetCapInversion()->source->waveSet = sheet->WaveData();
  QZ_GmapEarth::DrawMechanismPage(earth, dc, x, y, w, h);
}

}  // namespace

QZ_GmapEarth* CGridSeis::EarthLayer() const { return doc_ ? doc_->EarthModelLayer() : nullptr; }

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
  if (std::fabs(h->user0 + 12345.0f) > 0.5f) mw = h->user0;
  if (std::fabs(h->evdp + 12345.0f) > 0.5f) depth = h->evdp;
}

void CGridSeis::BuildCapSheet() {
  QZ_GmapEarth* earth = EarthLayer();
  QZ_WaveData* set = WaveData();
  // The source record follows the loaded set (none after an unload).
  if (earth) earth->GetCapInversion()->source->waveSet = set;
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
    SetParamRow(7, "VaP, VaL, VaR", "7.8", "3.5", "3.1",
                "Apparent velocity of P, Love, and Rayleigh waves");
    SetParamRow(8, "W, S, P", SeisCapFormat("%.0f, %.0f", p.pnlWindow, p.surfaceWindow).c_str(),
                SeisCapFormat("%.0f, %.0f", p.pnlShift, p.surfaceShift).c_str(), "-",
                "mx Windows, mx Shifts, powerw of body and surface waves");
    SetParamRow(9, "Power", "1.0", "0.5", "2.0",
                "Power of body(1), surface(0.5) waves, weight of Pnl(2)");
    SetParamRow(10, "Mw", SeisCapFormat("%.1f", mw).c_str(),
                SeisCapFormat("%.1f,%.1f,0.01", mw - 0.5, mw + 0.5).c_str(), " ",
                "Grid-search range and step for Mw");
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

void CGridSeis::ReadCapSheet(QZ_CapParams& p) {
  OnTab(kCapTab, [&] {
    if (GetNumberRows() < 24) return;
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
  });
}

void CGridSeis::CapMagnitudeEdited(const char* text) {
  QZ_GmapEarth* earth = EarthLayer();
  if (!earth || !text) return;
  const char* at = std::strchr(text, '=');
  float mw = 0;
  if (std::sscanf(at ? at + 1 : text, "%f", &mw) != 1) return;
  QZ_CapParams& p = earth->GetCapInversion()->params;
  p.duration = SourceDurationFromMagnitude(mw, &p.riseTime, 0.0f);
  SetCellText(1, 5, SeisCapFormat("rise=%.2f s", p.riseTime).c_str());
  SetCellText(2, 5, SeisCapFormat("dura=%.2f s", p.duration).c_str());
  RedrawRow(5);
}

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
  auto refreshSet = [&] {
    for (auto& t : set->traces) t->UpdateStatistics(false);
    ++set->modified;
    Send(kSeisHintChanged);
  };
  switch (row) {
    case 1:
      if (!click || col != 0) break;
      set->display.alignOnP = item == 0 ? 1 : 0;
      if (frame) frame->UpdateViews(1);
      Send(kSeisHintWaves);
      break;
    case 2:
      if (!click || col != 0) break;
      if (!(p.dt > 0)) {
        Say("The sampling interval of row 2 must be a positive number of seconds.");
        break;
      }
      set->RotateToRT();
      set->Resample(p.dt);
      set->RemoveMean(5, 25, -1);
      set->SortStations(2);
      refreshSet();
      break;
    case 3:
      if (!click || col != 3) break;
      if (!set->BandPass(std::min(p.pnlCorners[0], p.surfaceCorners[0]),
                         std::max(p.pnlCorners[1], p.surfaceCorners[1]))) {
        Say("The band-pass of row 3 does not fit below the Nyquist frequency of the set.");
        break;
      }
      refreshSet();
      break;
    case 4: {
      if (msg != platform::kGridDropListSelect || !param) break;
      const int chosen = ParseChoiceNumber(reinterpret_cast<const char*>(param));
      float mw = 4, depth = 2;
      CurrentEventMagnitudeDepth(mw, depth);
      float rise = 0;
      const float duration = SourceDurationFromMagnitude(mw, &rise, p.dt);
      bool trapezoid = chosen == 0;
      if (chosen == 1) {
        // The synthetics and the inversion always use the trapezoid; the
        // file only marks the row.
        const std::string path = platform::FileDialog::AskOpen(
            "Specify SAC file for source function", "(*.sac)|*.sac||");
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
        bool bandPass = false, displacement = false;
        OnTab(kCapTab, [&] {
          strike = GetCellValue(1, 13, "=", false);
          dip = std::clamp(GetCellValue(1, 14, "=", false), 0.1f, 89.9f);
          rake = GetCellValue(1, 15, "=", false);
          bandPass = QuickGetText(0, 3) == "1";
          displacement = ParseChoiceNumber(QuickGetText(1, 6).c_str()) == 1;
        });
        // The source record as the synthetics take it: filter, output kind,
        // source function and mechanism.
        src.filterOn = 0;
        if (bandPass && p.dt > 0 &&
            src.SetBandPass(std::min(p.pnlCorners[0], p.surfaceCorners[0]),
                            std::max(p.pnlCorners[1], p.surfaceCorners[1]), p.dt))
          src.filterOn = 1;
        src.outputKind = displacement ? -1 : 0;
        if (p.dt > 0 && p.duration > 0) src.SetTrapezoidSource(p.riseTime, p.duration, p.dt);
        src.SetMechanism(strike, dip, rake);
        if (item == 0) {
          earth->RadiationTable(src.iso, src.clvd, strike, dip, rake, 45.0, table);
          if (frame) frame->ShowTable();
        } else if (item == 1) {
          CGraphView* graph = frame ? frame->GetGraphPane(1) : nullptr;
          if (graph) graph->SetDrawCallback(&QZ_GmapEarth::DrawRadiationSpheres, earth);
        } else if (item == 2 && table) {
          // The Doppler factor of a rupture along the strike against azimuth.
          constexpr double rupDir = 0, phsVel = 3.0, rupVel = 2.4;
          if (!table->Allocate(2, 73)) break;
          double** c = table->GetColumns();
          for (int i = 0; i < 73; ++i) {
            c[0][i] = 5.0 * i;
            c[1][i] = DirectivityFactor(c[0][i], strike, dip, rupDir, phsVel, rupVel);
          }
          table->columnCount = 2, table->dataRowCount = 73;
          QZ_Var1D* v = table->GetVariables();
          v[0].Set(73, 0, 360, "Az", "Deg", 1);
          v[1].Set(73, 1 - rupVel / phsVel, 1 + rupVel / phsVel, "Doppler", " ", 2);
          table->header[0] = "Function:Doppler(Az)";
          table->headerCount = 1;
          table->header[table->headerCount++] = platform::StrFormat(
              "fltStr=%.0f, fltDip=%.0f, rupDir=%.0f, phsVel=%.2f km/s, rupVel=%.2f, km/s",
              double(strike), double(dip), rupDir, phsVel, rupVel);
          if (frame) frame->ShowTable();
        }
      }
      break;
    case 22:
      if (!click || col != 0) break;
      RunCapItem(item, hs, threshold);
      break;
    default:
      if (click && (row == 20 || row == 23))
        Say("The synthetics and the CAP working folders come with the CAP inversion of the map "
            "program.");
      break;
  }
  return 1;
}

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
      src.iso = src.clvd = 0;
      return true;
    }
    case 4: {
      earth->TakeMechanismSource(set);
      CGraphView* graph = frame ? frame->GetGraphPane(1) : nullptr;
      if (!graph) return false;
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
    default:
      Say("This run comes with the CAP inversion of the map program; \"2: U/D only\", \"4: Draw "
          "beachball\" and \"5: Add to _CSV.cmt file\" work on the loaded set.");
      return false;
  }
}
