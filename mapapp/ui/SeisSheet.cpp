// The waveform sheet: tab set-up, the Event and Station rows, the routing of
// cell events to the tab handlers, edited cells, the context menu, the help
// links and the rows the trace views refresh.
#include "mapapp/ui/SeisSheet.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/LunaveApp.h"
#include "core/MathUtil.h"
#include "core/Tokens.h"
#include "waveform/SacHeader.h"
#include "core/Vector.h"
#include "core/GreatCircle.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisWaveView.h"
#include "numerics/Rand.h"
#include "numerics/Wavelet.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/MainFrame.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataWin.h"
#include "waveform/WaveWinWriter.h"
#include "waveform/Gse2.h"

namespace {

constexpr const char* kSeisSheetEventActions =
    "0: Set/Reset tp, ts and hypocenter data (Batch)\n1: Fill tp, ts(AIC) \n2: Fill tp, ts(AIC), "
    "ML\n3: Fill tp, ts(AIC) (Batch)\n4: Fill tp, ts(AIC), ML (Batch)\n5: Collect phase data "
    "from SACs\n6: Make SACs for TM (Batch)\n7: *Refresh event list\n8: *Next event \n9: *Load "
    "event waveform\n10: *Add to template lib\n11: Add to template lib (Batch)\n12: Load "
    "Ref./Syn./Twin event waveform\n13: Calculate ML\n14: Save changes to SACs \n15: Gain "
    "correction (Batch)\n16: BJT 2 UTC (-8h)\n17: Gain correction of Basel MS data (Batch)\n";
// The file utilities of the Wave tab ("Do.." of row 5).
constexpr const char* kSeisSheetFileUtilities =
    "0: Backup\n1: Restore\n2: Resampling for CAP\n3: Cut (Remove outports) \n4: To SACex\n"
    "5: To SACex (sub evt folder)\n6: To SAC\n7: To SAC (sub evt folde)\n8: Correct "
    "Ampl.(*=-1)\n9: Correct Ampl.(*=10)\n10: Correct Ampl.(*=0.1)\n11: save as GSE(INT)\n12: "
    "Save as GSE(CM6)\n13: Save as WIN\n14: Save as WIN32\n15: SACs special correction\n";
// The processing list of the Wave tab ("Do.." of row 3).
constexpr const char* kSeisSheetWaveUtilities =
    "0: show head information\n1: Load WIN-style channel table\n2: Refind Minimum-Maximum\n"
    "3: Remove DC & slope\n4: IIR_filter(1-10Hz)\n5: IIR_filter(0.2-10Hz)\n"
    "6: IIR_filter(0.02-)\n7: IIR_filter(0.01-0.2Hz)\n8: IIR filter\n9: Resampling 1/2\n"
    "10: Resampling 2/1\n11: Resampling\n12: Integeration\n13: Inte. + HP(0.02-)\n"
    "14: Differation\n";
// The amplitude-scale modes of the Wave tab's "Ascl" row: the record's
// scale as typed, one scale for every trace that fits the largest into its
// row, or each trace fitted to its own row (how a set opens).
constexpr const char* kSeisSheetScaleModes = "0: Given\n1: Auto\n2: Normalized\n";
constexpr const char* kSeisSheetShiftModes =
    "0: No shift\n1: Shift Ref. by tp\n2: Shift Ref. by ts\n3: Shift Ref. by tR\n4: Shift Ref. "
    "by tL\n";

// The first two numbers of a text (0 where there is none).
void SeisSheetTwoNumbers(const char* text, double* a, double* b) {
  *a = *b = 0;
  if (!text) return;
  const char* p = text;
  double* out[2] = {a, b};
  for (int k = 0; k < 2 && *p;) {
    while (*p && !(std::isdigit((unsigned char)*p) || *p == '-' || *p == '+' || *p == '.')) ++p;
    if (!*p) break;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    *out[k++] = v;
    p = end;
  }
}

// The number after a key in a text; fallback when the key is absent.
double SeisSheetAfter(const std::string& text, const char* key, double fallback) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return fallback;
  return std::atof(text.c_str() + at + std::strlen(key));
}

long SeisSheetRound(double x) { return long(std::floor(x + 0.5)); }

std::string SeisSheetFormat(const char* fmt, double a) {
  char c[128];
  std::snprintf(c, sizeof c, fmt, a);
  return c;
}

}  // namespace

// ---------------------------------------------------------------- access

QZ_GmapSeisEvt* CGridSeis::EventLayer() const { return doc_ ? doc_->SeismicEventLayer() : nullptr; }

QZ_WaveData* CGridSeis::WaveData() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  return layer ? layer->GetWaveData() : nullptr;
}

CSeisFrame* CGridSeis::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CSeisFrame*>(w)) return f;
  return nullptr;
}

void CGridSeis::Send(long hint) {
  if (doc_) doc_->UpdateAllViews(nullptr, hint);
}

void CGridSeis::Say(const std::string& text) {
  message_ = text;
  platform::MessageBox::Show(text);
}

// ---------------------------------------------------------------- set-up

void CGridSeis::OnSetup() {
  QZ_GridFit::OnSetup();
  SetTabWidth(320);
  SetNumberSheets(5);
  AddTab("Event", kEventTab);
  AddTab("Station", kStationTab);
  AddTab("Wave", kWaveTab);
  AddTab("Hypo, Mech", kHypoTab);
  AddTab("gCAP", kCapTab);
  for (int s = 4; s >= 0; --s) {
    SetSheetNumber(s);
    SetupSheet(20, 5);
  }
}

void CGridSeis::RebuildSheets() {
  BuildWaveSheet();
  BuildTemplateSection(false);
  BuildHypoSheet();
  BuildCapSheet();
}

// ---------------------------------------------------------------- Event tab

void CGridSeis::BuildTemplateSection(bool refresh) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  QZ_WaveData* set = layer->GetWaveData();
  QZ_EventWaveSettings& t = layer->templ;
  if (set && set->GetTraceCount() > 0 && set->GetTrace(0)->GetDelta() > 0)
    t.samplingRate = int(SeisSheetRound(1.0 / set->GetTrace(0)->GetDelta()));
  OnTab(kEventTab, [&] {
    if (!refresh || firstEventRow_ == 0) {
      SetRowCount(0, false);
      currentEventRow_ = -1;
      SetupSheet(120, 5);
      const int widths[5] = {160, 120, 120, 120, 320};
      for (int c = 0; c < 5; ++c) SetColWidth(c, widths[c]);
      LockColumns(4);
      LockRows(kFirstRow);
      if (set && !set->filePath.empty()) {
        std::string folder = std::filesystem::path(set->filePath).parent_path().string();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        t.folder = folder;
      }
      SetTitleRow(2, "Make template library", 1, 0);
      SetButtonCell(0, 3, "Path SACs..");
      JoinCells(1, 3, 2, 3);
      SetCellText(1, 3, t.folder.c_str());
      SetDropListCellByIndex(3, 3, "0: SACs\n1: SAC\n", t.format);
      SetCellText(4, 3, "Path of template SACs file library");
      SetCellText(0, 4, "Options");
      SetCellText(1, 4, SeisSheetFormat("SNmi=%.1f", t.minSN).c_str());
      SetCellText(2, 4, SeisSheetFormat("Rmx=%.1f", t.maxDistance).c_str());
      SetCellText(3, 4, SeisSheetFormat("Mmi=%.1f", t.minMagnitude).c_str());
      SetCellText(4, 4, "Minimum S/N ratio, maximum SR distance...");
      SetCellText(0, 5, " ");
      SetCellFormatInt(1, 5, "Srate=%d", t.samplingRate);
      SetCellText(2, 5, SeisSheetFormat("T_b=%.1f", t.secondsBefore).c_str());
      SetCellText(3, 5, SeisSheetFormat("T_a=%.1f", t.secondsAfter).c_str());
      SetCellText(4, 5, "Sampling rate and time windows");
      SetButtonCell(0, 6, "Do..");
      JoinCells(1, 6, 2, 6);
      SetDropListCellByIndex(1, 6, kSeisSheetEventActions, 0);
      SetCellText(3, 6, "");
      SetCellText(4, 6, "* for wave fles not extracted by Lunavex_Map");
      SetCellText(0, 7, "Other");
      SetCellText(1, 7, SeisSheetFormat("t_zone= %.1f", t.zoneHours).c_str());
      SetCellText(2, 7, " ");
      SetButtonCell(3, 7, "Do.. ");
      SetCellText(4, 7, "Time zone (for phase data and file name) ");
      SetCellText(0, 8, " ");
      SetButtonCell(1, 8, "<<(50)..");
      SetButtonCell(2, 8, ">>(50)..");
      SetCellText(3, 8, " ");
      SetCellText(4, 8, "Event range");
      const char* heads[5] = {"ID code", "Long.", "Lat.", "H(km), M", "Name"};
      for (int c = 0; c < 5; ++c) SetCellText(c, 9, heads[c]);
      for (int c = 1; c <= 3; ++c)
        for (long r = 4; r <= 5; ++r) SetCellEditable(c, r, 1);
      SetCellEditable(1, 7, 1);
      SetCellEditable(3, 6, 1);
      firstEventRow_ = kFirstRow;
      RedrawAll();
      pageStart_ = 0;
    }
    const int n = int(layer->quakes.size());
    if (pageStart_ >= n) pageStart_ = 0;
    for (int e = pageStart_; e < n && e - pageStart_ < kEventsPerPage; ++e) WriteEventRow(e);
  });
  SelectEventRow(pageStart_);
}

void CGridSeis::WriteEventRow(int e) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer || e < 0 || e >= int(layer->quakes.size())) return;
  const QZ_EqEvent& q = layer->quakes[size_t(e)];
  const long row = kFirstRow + e - pageStart_;
  if (row < kFirstRow || row >= GetNumberRows()) return;
  OnTab(kEventTab, [&] {
    const std::string tag = QZ_GmapSeisEvt::EventTimeTag(q);
    QuickSetText(-1, row, std::to_string(e));
    SetCellText(0, row, tag.c_str());
    SetCellText(1, row, SeisSheetFormat("%f", q.longitude).c_str());
    SetCellText(2, row, SeisSheetFormat("%f", q.latitude).c_str());
    char c[96];
    std::snprintf(c, sizeof c, "H=%.2f, M=%4.2f", double(q.depth), double(q.magnitude));
    SetCellText(3, row, c);
    SetCellText(4, row, tag.c_str());
    for (int col = 0; col < 5; ++col) SetCellEditable(col, row, 1);
  });
}

void CGridSeis::SelectEventRow(int e) {
  if (!EventLayer()) return;
  OnTab(kEventTab, [&] {
    if (currentEventRow_ >= 0 && currentEventRow_ < GetNumberRows()) {
      QuickSetBackColor(-1, currentEventRow_, kPreviousColour);
      RedrawCell(-1, currentEventRow_);
    }
    currentEventRow_ = kFirstRow + e - pageStart_;
    QuickSetBackColor(-1, currentEventRow_, kCurrentColour);
    RedrawRow(currentEventRow_);
  });
  BuildStationSheet(true);
}

void CGridSeis::RefreshCurrentEventRow() {
  if (currentEventRow_ < 0) return;
  WriteEventRow(pageStart_);
  OnTab(kEventTab, [&] { RedrawRow(currentEventRow_); });
}

void CGridSeis::EventRowEdited(int col, long row, const char* text) {
  QZ_GmapSeisEvt* layer = EventLayer();
  const int e = pageStart_ + int(row) - kFirstRow;
  if (!layer || e < 0 || e >= int(layer->quakes.size()) || col < 1 || col > 3) return;
  QZ_EqEvent& q = layer->quakes[size_t(e)];
  double a = 0, b = 0;
  SeisSheetTwoNumbers(text, &a, &b);
  if (col == 1) q.longitude = a;
  if (col == 2) q.latitude = a;
  if (col == 3) {
    const std::string s = text ? text : "";
    q.depth = float(SeisSheetAfter(s, "H=", q.depth));
    q.magnitude = float(SeisSheetAfter(s, "M=", q.magnitude));
  }
  // The traces of the loaded set take the edited event.
  if (QZ_WaveData* set = layer->GetWaveData()) {
    for (auto& t : set->traces) {
      QZ_SacHeader* h = t->GetSacHeader();
      if (!h) continue;
      h->user0 = q.magnitude;
      std::snprintf(h->kuser0, sizeof h->kuser0, "%s", "mag");
      h->evlo = float(q.longitude);
      h->evla = float(q.latitude);
      h->evdp = q.depth;
      if (h->evel < -12340) h->evel = 0;
    }
    set->modified = 1;
  }
}

// ---------------------------------------------------------------- Station tab

void CGridSeis::BuildStationSheet(bool keepHead) {
  QZ_WaveData* set = WaveData();
  if (!set) return;
  const long stations = long(set->stations.size());
  OnTab(kStationTab, [&] {
    if (keepHead && firstStationRow_ != 0) {
      SetRowCount(kFirstRow, false);
      SetRowCount(stations + kFirstRow, true);
    } else {
      SetRowCount(0, false);
      SetupSheet(int(stations + kFirstRow), 7);
      SetColWidth(0, 120);
      for (int c = 1; c <= 4; ++c) SetColWidth(c, 100);
      LockColumns(6);
      LockRows(kFirstRow);
      currentStation_ = -1;
      SetButtonCell(0, 4, "Redraw..");
      JoinCells(1, 4, 2, 4);
      SetDropListCellByIndex(1, 4, kSeisSheetShiftModes, 0);
      SetCellText(4, 4, "Ref./Syn./Twin utilities");
      SetButtonCell(0, 5, "Do..");
      JoinCells(1, 5, 2, 5);
      SetDropListCellByIndex(1, 5, "0: Swap Ref. and Target \n1: Cross-correlation\n", 0);
      SetCellText(4, 5, "Ref./Syn./Twin utilities");
      SetButtonCell(0, 6, "Do..");
      JoinCells(1, 6, 2, 6);
      SetDropListCellByIndex(1, 6, "0: Add phase data \n1: Rotate E, N to r, t\n", 0);
      SetCellText(4, 6, "Select an operation");
      SetButtonCell(0, 7, "Do..");
      JoinCells(1, 7, 2, 7);
      SetDropListCellByIndex(1, 7,
                             "0: All\n1: None \n2: Random 75% \n3: EH(short period) \n4: BH(wide "
                             "band) \n5: VH(very wide band) \n6: sort by SR Distance\n7: sort by "
                             "Az \n",
                             0);
      SetCellText(4, 7, "Select/sort stations");
      SetButtonCell(0, 8, "Do..");
      JoinCells(1, 8, 2, 8);
      SetDropListCellByIndex(1, 8,
                             "0: Travel time vs dist.\n1: Refresh phase data\n2: Tp, Ts of given "
                             "V-model\n3: Save changes to SAC_ex\n4: !!Shift waves of Ref,\n5: "
                             "!!Save changes of Ref SAC_ex\n",
                             0);
      SetCellText(4, 8, "Utilities");
      const char* heads[7] = {"Code", "Tp", "Ts", "Ap", "As", "Wei5", "more data"};
      for (int c = 0; c < 7; ++c) SetCellText(c, 9, heads[c]);
      firstStationRow_ = kFirstRow;
    }
    for (long i = 0; i < stations; ++i) WriteStationRow(int(i), nullptr, false);
  });
  SelectStation(0);
}

void CGridSeis::WriteStationRow(int i, CStationObj* s, bool rowOnly) {
  QZ_WaveData* set = WaveData();
  if (!set) return;
  if (!s) {
    if (i < 0 || i >= int(set->stations.size())) return;
    s = set->stations[size_t(i)].get();
  }
  const long row = kFirstRow + i;
  OnTab(kStationTab, [&] {
    if (row >= GetNumberRows()) return;
    char c[256];
    if (!rowOnly) {
      SetCellText(0, 0, "Station");
      SetCellText(1, 0, s->network.c_str());
      SetCellText(2, 0, s->station.c_str());
      SetButtonCell(3, 0, "<<.. ");
      SetButtonCell(4, 0, ">>..");
      SetCellText(5, 0, "<< >> shift time window");
      SetCellText(0, 1, "Amplif.");
      SetCellText(1, 1, SeisSheetFormat("%g", s->amplification).c_str());
      SetCellEditable(1, 1, 1);
      SetButtonCell(2, 1, "set.. ");
      SetButtonCell(3, 1, "to all..");
      SetCellText(4, 1, "Change amplification factor of the current station or all stations");
      SetButtonCell(0, 2, "Refresh..");
      SetCellText(1, 2, SeisSheetFormat("Qp=%.0f", s->qp).c_str());
      SetCellText(2, 2, SeisSheetFormat("Qs=%.0f", s->qs).c_str());
      SetCellText(3, 2, SeisSheetFormat("la=%.5f", s->latitude).c_str());
      SetCellText(4, 2, SeisSheetFormat("lo=%.5f", s->longitude).c_str());
      SetCellText(5, 2, SeisSheetFormat("elv=%.1fm", s->elevation).c_str());
      // The codes and the station values are edited in place; "Refresh.."
      // reads them back.
      for (int c = 1; c <= 2; ++c) SetCellEditable(c, 0, 1);
      for (int c = 1; c <= 5; ++c) SetCellEditable(c, 2, 1);
      SetCellText(6, 2, "Editable station information");
    }
    SetCheckCell(0, row, s->station.c_str(), s->selected ? 1 : 0);
    QuickSetText(-1, row, std::to_string(i));
    SetCellNumber(1, row, s->pTime);
    SetCellNumber(2, row, s->sTime);
    SetCellNumber(3, row, s->pAmplitude);
    SetCellNumber(4, row, s->sAmplitude);
    SetCellText(5, row, s->weightText.c_str());
    std::snprintf(c, sizeof c, "%s %s: Dsr=%.2f, Asr=%.0f, (%.4f %.4f %.0f), SN=%.2f, %.2f",
                  s->network.c_str(), s->station.c_str(), double(s->distance), double(s->azimuth),
                  double(s->latitude), double(s->longitude), double(s->elevation),
                  double(s->pWeight), double(s->sWeight));
    SetCellText(6, row, c);
    for (int col = 1; col <= 5; ++col) SetCellEditable(col, row, 1);
  });
}

void CGridSeis::ShowStation(int i) {
  WriteStationRow(i, nullptr, false);
  OnTab(kStationTab, [&] { RedrawRow(kFirstRow + i); });
}

void CGridSeis::SelectStation(int i) {
  QZ_WaveData* set = WaveData();
  if (!set || i < 0 || i >= int(set->stations.size())) return;
  OnTab(kStationTab, [&] {
    if (currentStation_ >= 0 && kFirstRow + currentStation_ < GetNumberRows()) {
      QuickSetBackColor(-1, kFirstRow + currentStation_, kPreviousColour);
      RedrawCell(-1, kFirstRow + currentStation_);
    }
    currentStation_ = i;
    QuickSetBackColor(-1, kFirstRow + i, kCurrentColour);
    RedrawRow(kFirstRow + i);
  });
  set->SelectStation(i);
  ShowStation(i);
  RefreshPickRows();
  if (CSeisFrame* frame = Frame()) frame->GetWave3Pane(1);
  Send(kSeisHintChanged);
}

void CGridSeis::ShowStationOf(const CStationObj* station) {
  QZ_WaveData* set = WaveData();
  if (!set || !station) return;
  for (std::size_t i = 0; i < set->stations.size(); ++i)
    if (set->stations[i]->station == station->station) return ShowStation(int(i));
}

void CGridSeis::SelectStationOf(const CStationObj* station) {
  QZ_WaveData* set = WaveData();
  if (!set || !station) return;
  for (std::size_t i = 0; i < set->stations.size(); ++i)
    if (set->stations[i]->station == station->station) return SelectStation(int(i));
}

// ---------------------------------------------------------------- Wave tab rows

void CGridSeis::BuildWaveSheet() {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  ResetSpectrumSettings();
  OnTab(kWaveTab, [&] {
    SetRowCount(0, false);
    SetupSheet(50, 5);
    for (int c = 1; c <= 3; ++c) SetColWidth(c, 110);
    LockRows(0);
    SetButtonCell(0, 0, "<<..");
    SetButtonCell(3, 0, ">>..");
    SetCellText(4, 0, "Move viewing window and set window length in time unit");
    SetCellText(0, 1, "Ascl");
    SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, set->display.normalisation == 1 ? 2 : 0);
    SetButtonCell(3, 1, "Redraw");
    SetCellText(4, 1, "Set amplitude scale");
    SetCellText(0, 2, "Plot Area");
    SetCellText(4, 2, "Dimension of plot area in mm");
    SetButtonCell(0, 3, "Do..");
    SetDropListCellByIndex(1, 3, kSeisSheetWaveUtilities, 0);
    SetCellText(3, 3, "");
    SetCellText(4, 3, "Utilities on meta data");
    WriteUtilityParameters(0);
    SetButtonCell(0, 5, "Do..");
    SetDropListCellByIndex(1, 5, kSeisSheetFileUtilities, 0);
    SetCellText(3, 5, "");
    SetCellText(4, 5, "File utilities on waveforms of selected stations");
    SetCellText(0, 7, "Tp, Ts");
    SetCellText(0, 8, "P-Ampl.");
    SetCellText(1, 8, "Ap_E=");
    SetCellText(2, 8, "Ap_N=");
    SetCellText(3, 8, "Ap_U=");
    SetCellText(4, 8, "Ap=");
    SetCellText(0, 9, "Inc. Ang.");
    SetCellText(1, 9, "P_Az=");
    SetCellText(2, 9, "P_Ad=");
    SetButtonCell(3, 9, "Ap=>Az,Ad..");
    SetCellText(4, 9, "");
    SetCellText(0, 10, "Rotation");
    SetButtonCell(1, 10, "=> RTH..");
    SetCellText(2, 10, "");
    SetCellText(3, 10, "Rotate EW/NS/UD to R/T/H roecords");
    SetButtonCell(0, 11, "Td=>Mf..");
    SetCellText(1, 11, "Td=");
    SetCellText(2, 11, "Mf=");
    SetCellText(3, 11, "-");
    SetCellText(4, 11, "Mf=3log(Td)+c");
    const QZ_WaveletSettings& w = EventLayer()->GetWaveletSettings();
    SetTitleRow(13, "3D hodogram analysing", 1, 0);
    SetCellText(0, 14, "Wavelet:");
    std::string names;
    for (const std::string& n : WaveletNames()) names += n + "\n";
    SetDropListCell(1, 14, names.c_str(), w.name.c_str());
    SetCellText(3, 14, "Select mother wavelet function");
    SetCellText(0, 16, "Levels");
    SetDropListCell(1, 16, "2\n3\n4\n5\n6\n7\n8\n9\n10\n", std::to_string(w.maxLevel).c_str());
    SetDropListCell(2, 16, "1\n2\n4\n8\n16\n32\n", std::to_string(w.subLevels).c_str());
    SetCellText(3, 16, "The maximum and sub levels");
    SetCellText(0, 17, " ");
    SetButtonCell(1, 17, "Wavelet...");
    SetButtonCell(2, 17, "Hodogram...");
    SetCellText(3, 17, "Shows wavelet or hodogram");
    for (int c = 1; c <= 2; ++c)
      for (long r = 0; r <= 2; ++r) SetCellEditable(c, r, 1);
    for (int c = 1; c <= 2; ++c) SetCellEditable(c, 4, 1);
    for (int c = 1; c <= 3; ++c) SetCellEditable(c, 8, 1);
    BuildSpectrumRows();
  });
  UpdateScaleRows();
  RefreshPickRows();
}

void CGridSeis::UpdateScaleRows() {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  const QZ_WaveDisplay& d = set->display;
  const double s = set->GetTrace(0)->GetDelta();
  OnTab(kWaveTab, [&] {
    SetCellInt(1, 0, int(SeisSheetRound(double(d.firstSample) * s)));
    SetCellInt(2, 0, int(SeisSheetRound(double(d.lastSample - d.firstSample) * s)));
    char c[64];
    QZ_Math::FormatShortNumber(d.amplitudeScale, c);
    SetCellText(1, 1, (std::string("sclA=") + c).c_str());
    // The mode list follows the record (a typed scale or "No norm." shows
    // "0: Given"; the one-off "1: Auto" stays shown while no fit is on).
    const int shown = ParseChoiceNumber(QuickGetText(2, 1).c_str());
    const int mode = d.normalisation == 1 ? 2 : (shown == 1 ? 1 : 0);
    if (shown != mode) SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, mode);
    SetCellFormatInt(1, 2, "sX=%d mm", d.drawingWidth / 100);
    SetCellFormatInt(2, 2, "sY=%d mm", d.drawingHeight / 100);
  });
}

bool CGridSeis::SetScaleMode(int mode) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0 || mode < 0 || mode > 2) return false;
  QZ_WaveDisplay& d = set->display;
  if (mode == 2) {
    d.normalisation = 1;
  } else {
    d.normalisation = 0;
    if (mode == 1) {
      // One scale: the largest half peak-to-peak over the window of the
      // traces "Waves" draws (its last row table; before a drawing, those
      // of the selected stations) fills kRowFill of a row.
      const int64_t window = std::max<int64_t>(1, d.lastSample - d.firstSample);
      double largest = 0;
      int rows = 0;
      std::vector<bool> drawn(set->traces.size(), set->traceLayout.empty());
      for (const QZ_TraceLayoutEntry& e : set->traceLayout)
        if (e.trace >= 0 && std::size_t(e.trace) < drawn.size()) drawn[size_t(e.trace)] = true;
      for (std::size_t i = 0; i < set->traces.size(); ++i) {
        const auto& t = set->traces[i];
        if (t->station && !t->station->selected) continue;
        ++rows;
        if (!drawn[i]) continue;
        const int first = int(std::clamp<int64_t>(d.firstSample, 0, t->GetSampleCount()));
        const int last = int(std::min<int64_t>(t->GetSampleCount(), d.firstSample + window));
        if (last <= first) continue;
        float lo = 0, hi = 0, half = 0;
        t->FindMinMax(first, last, &lo, &hi, &half);
        largest = std::max(largest, double(half) * std::fabs(t->GetAmplitudeFactor()));
      }
      // The row height of "Waves" (its page is twice the plot height).
      const int h = 2 * std::max(d.drawingHeight, 1000) / std::max(rows, 1);
      if (largest > 0) d.amplitudeScale = float(mapwave::kRowFill * h / 2 / largest);
    }
  }
  OnTab(kWaveTab, [&] { SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, mode); });
  UpdateScaleRows();
  Send(kSeisHintChanged);
  return true;
}

void CGridSeis::UpdatePAmplitudeRows() {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  CStationObj* st = set->GetCurrentStation();
  if (!st) return;
  std::vector<QZ_WaveTrace*> mine;
  for (auto& t : set->traces)
    if (t->station == st && mine.size() < 3) mine.push_back(t.get());
  if (mine.size() < 3) return;
  OnTab(kWaveTab, [&] {
    const char* fmt[3] = {"Ap_E=%.4f", "Ap_N=%.4f", "Ap_U=%.4f"};
    for (int k = 0; k < 3; ++k)
      SetCellFormatDouble(1 + k, 8, fmt[k],
                          mine[size_t(k)]->hdr.ampPick * mine[size_t(k)]->hdr.ampFactor);
    SetCellFormatDouble(1, 9, "P_Az=%.0f", st->value2[0]);
    SetCellFormatDouble(2, 9, "P_Ad=%.0f", st->value2[1]);
  });
}

void CGridSeis::UpdatePickTimeRows() {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  CStationObj* st = set->GetCurrentStation();
  if (!st) return;
  OnTab(kWaveTab, [&] {
    SetCellFormatDouble(1, 7, "Tp=%f", st->pTime);
    SetCellFormatDouble(2, 7, "Ts=%f", st->sTime);
    SetCellFormatDouble(3, 7, "R=%f", 6.0 * (double(st->sTime) - double(st->pTime)));
  });
}

void CGridSeis::RefreshPickRows() {
  UpdatePAmplitudeRows();
  UpdatePickTimeRows();
}

// ---------------------------------------------------------------- routing

int CGridSeis::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (row < 0) return 0;
  switch (GetSheetNumber()) {
    case kEventTab: OnEventSheetNotify(id, col, row, msg, param); break;
    case kStationTab: OnStationSheetNotify(id, col, row, msg, param); break;
    case kWaveTab: OnWaveSheetNotify(id, col, row, msg, param); break;
    case kHypoTab: OnHypoSheetNotify(id, col, row, msg, param); break;
    case kCapTab: OnCapSheetNotify(id, col, row, msg, param); break;
    default: break;
  }
  return 1;
}

void CGridSeis::OnSH_LClicked(int col, long row, bool pressed) {
  if (row < 0 || !pressed) return;
  QZ_GridFit::OnSH_LClicked(col, row, pressed);
  if (GetSheetNumber() != kStationTab || row < kFirstRow) return;
  const int i = int(row - kFirstRow);
  QZ_WaveData* set = WaveData();
  if (set && i < int(set->stations.size()) && i != currentStation_) SelectStation(i);
}

bool CGridSeis::OnEditFinish(int col, long row, const std::string& text, bool cancelled) {
  if (cancelled) return true;
  if (GetSheetNumber() == kStationTab && row >= kFirstRow && col == 5) {
    // "Wei5": the P and S weights of the station, each from 0 to 1.
    double a = 0, b = 0;
    SeisSheetTwoNumbers(text.c_str(), &a, &b);
    if (!text.empty() && (a < 0 || a > 1 || b < 0 || b > 1)) {
      Say("Enter a number btween 0.0 to 1.0!!");
      return false;
    }
  }
  OnCellEdited(col, row, text.c_str());
  return true;
}

void CGridSeis::OnCellEdited(int col, long row, const char* text) {
  std::string own;
  if (!text) {
    own = QuickGetText(col, row);
    text = own.c_str();
  }
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  double a = 0, b = 0;
  SeisSheetTwoNumbers(text, &a, &b);
  QZ_EventWaveSettings& t = layer->templ;
  switch (GetSheetNumber()) {
    case kEventTab:
      if (row >= kFirstRow) return EventRowEdited(col, row, text);
      if (col == 3 && row == 3) t.format = ParseChoiceNumber(text);
      if (row == 4 && col == 1) t.minSN = float(a);
      if (row == 4 && col == 2) t.maxDistance = float(a);
      if (row == 4 && col == 3) t.minMagnitude = float(a);
      if (row == 5 && col == 1) t.samplingRate = int(a);
      if (row == 5 && col == 2) t.secondsBefore = float(a);
      if (row == 5 && col == 3) t.secondsAfter = float(a);
      break;
    case kStationTab: {
      QZ_WaveData* set = layer->GetWaveData();
      if (!set) return;
      // The factor typed in (1,1) is applied by "set.. " and "to all..".
      if (row == 1 && col == 1) return;
      const long i = row - kFirstRow;
      if (i < 0 || i >= long(set->stations.size())) return;
      CStationObj* s = set->stations[size_t(i)].get();
      if (col == 1) s->pTime = float(a);
      if (col == 2) s->sTime = float(a);
      if (col == 3) s->pAmplitude = float(a);
      if (col == 4) s->sAmplitude = float(a);
      if (col == 5) s->weightText = std::string(text).substr(0, 31);
      set->modified = 1;
      break;
    }
    case kWaveTab: {
      QZ_WaveData* set = layer->GetWaveData();
      if (!set || set->GetTraceCount() <= 0) return;
      if (row >= 21) {
        if (!SpectrumRowEdited(col, row, text)) WriteSpectrumRows();
        return;
      }
      if (row == 15 || row == 19) {
        WaveletRowEdited(col, row, text);
        return;
      }
      QZ_WaveDisplay& d = set->display;
      const double delta = set->GetTrace(0)->GetDelta();
      if (row == 0 && delta > 0) {
        const int64_t length = d.lastSample - d.firstSample;
        if (col == 1) {
          d.firstSample = std::max<int64_t>(0, SeisSheetRound(a / delta));
          d.lastSample = d.firstSample + length;
        }
        if (col == 2 && a > 0) d.lastSample = d.firstSample + SeisSheetRound(a / delta);
      }
      if (row == 1 && col == 1 && a > 0) {
        // A typed scale is the user's: the traces are drawn with it.
        d.amplitudeScale = float(SeisSheetAfter(text, "=", a));
        d.normalisation = 0;
        OnTab(kWaveTab, [&] { SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, 0); });
      }
      if (row == 2 && col == 1 && a > 0) d.drawingWidth = int(100 * a);
      if (row == 2 && col == 2 && a > 0) d.drawingHeight = int(100 * a);
      UpdateScaleRows();
      Send(kSeisHintChanged);
      break;
    }
    case kCapTab:
      if (col == 3 && row == 5) CapMagnitudeEdited(text);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- tab handlers

// The layered model the picker uses: the event layer's link, else the
// document's earth-model layer (made on first use).
QZ_Earth_LayEHS* CGridSeis::PickingModel() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return nullptr;
  if (!layer->earthModel && doc_) doc_->LinkEarthModel(layer);
  return layer->earthModel;
}

bool CGridSeis::ReadMagnitudeBand(float* f1, float* f2) {
  std::string text;
  OnTab(kEventTab, [&] { text = QuickGetText(3, 6); });
  double a = 0, b = 0;
  SeisSheetTwoNumbers(text.c_str(), &a, &b);
  if (!(a > 0) || !(b > a) || !std::isfinite(b)) {
    Say("The magnitude band \"" + text +
        "\" needs two corners f1 < f2 above 0 Hz, e.g. f=0.1, 5.0");
    return false;
  }
  *f1 = float(a), *f2 = float(b);
  QZ_SpectrumSettings& s = EventLayer()->GetSpectrumSettings();
  s.bandPassLow = *f1, s.bandPassHigh = *f2;
  return true;
}

bool CGridSeis::RunLibraryJob(const std::string& what, LibraryWork work) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set) return false;
  if (platform::BackgroundJob::Refuse()) return false;
  const std::string remembered = set->filePath;
  const std::string folder = layer->templ.folder;
  auto result = std::make_shared<std::pair<int, std::string>>(0, std::string());
  QPointer<CGridSeis> self(this);
  message_ = what + " runs over " + folder;
  return platform::BackgroundJob::Start(
      what,
      [work, folder, result](platform::JobControl& job) {
        result->first = work(folder, &result->second, job);
      },
      [self, what, remembered, result, folder](const platform::JobOutcome& o) {
        if (!self) return;
        QZ_GmapSeisEvt* l = self->EventLayer();
        if (!l) return;
        // The set loaded before is read again: the batch may have rewritten it.
        if (!remembered.empty()) l->LinkWaveformsToEvent(remembered, 1023, 1, 1);
        if (CSeisFrame* frame = self->Frame()) frame->OnSetLoaded();
        // The library stays the one the batch ran over (a rebuilt tab
        // would point it at the reloaded file's folder).
        l->templ.folder = folder;
        self->BuildTemplateSection(true);
        self->OnTab(kEventTab, [&] { self->SetCellText(1, 3, folder.c_str()); });
        std::string text;
        if (o.stopped)
          text = what + " stopped by the user after " + std::to_string(result->first) + " set(s)";
        else if (!o.error.empty())
          text = what + " failed: " + o.error;
        else if (result->first == 0 && result->second.empty())
          text = what + ": no SAC set (*.sacs) of " + folder + " was changed";
        else
          text = what + ": " + std::to_string(result->first) + " set(s) written";
        if (!result->second.empty()) text += "; " + result->second;
        self->Say(text);
      },
      this);
}

bool CGridSeis::RunEventAction(int action) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set) return false;
  QZ_EventWaveSettings& t = layer->templ;
  auto needFolder = [&]() {
    if (t.folder.empty()) {
      t.folder = platform::FileDialog::AskFolder("Specify path of template library", {});
      if (!t.folder.empty() && t.folder.back() != '/') t.folder += '/';
      OnTab(kEventTab, [&] { SetCellText(1, 3, t.folder.c_str()); });
    }
    return !t.folder.empty();
  };
  auto needModel = [&]() -> std::shared_ptr<QZ_Earth_LayEHS> {
    QZ_Earth_LayEHS* m = PickingModel();
    if (!m || m->layers.empty()) {
      Say("The automatic picks need the layered model of the earth-model layer.");
      return nullptr;
    }
    // The batch works on its own copy of the layers.
    auto copy = std::make_shared<QZ_Earth_LayEHS>(320000, 320000);
    copy->layers = m->layers;
    copy->layerCount = m->layerCount;
    return copy;
  };
  switch (action) {
    case 0: {
      if (!needFolder()) return false;
      const std::string catalogue = AskOpenPath("Specify file of relocated hypocenters",
                                                "Hypocenter data(.eqt, .reloc)|*.eqt;*.reloc||");
      if (catalogue.empty()) return false;
      const std::string output =
          platform::FileDialog::AskFolder("Out path, or <Cancel> to replace", {});
      auto model = needModel();
      if (!model) return false;
      return RunLibraryJob("Set/Reset tp, ts and hypocenter data",
                           [catalogue, output, model](const std::string& folder, std::string* why,
                                                      platform::JobControl& job) {
                             return QZ_GmapSeisEvt::AttachCatalogueFolder(catalogue, folder, output,
                                                                          model.get(), why, &job);
                           });
    }
    case 1:
    case 2: {
      float f1 = 0.1f, f2 = 5.0f;
      if (action == 2 && !ReadMagnitudeBand(&f1, &f2)) return false;
      if (!PickingModel()) {
        Say("The automatic picks need the layered model of the earth-model layer.");
        return false;
      }
      layer->PickLoadedSet(action - 1);
      for (int i = 0; i < int(set->stations.size()); ++i)
        WriteStationRow(i, set->stations[size_t(i)].get(), true);
      if (action == 2) {
        message_ = SeisSheetFormat("ML=%.2f", layer->lastLocalMagnitude);
        if (QZ_EqEvent* e = layer->GetCurrentEvent())
          if (layer->lastLocalMagnitude > -9) e->magnitude = layer->lastLocalMagnitude;
        RefreshCurrentEventRow();
      }
      Send(kSeisHintChanged);
      return true;
    }
    case 3:
    case 4: {
      float f1 = 0.1f, f2 = 5.0f;
      if (action == 4 && !ReadMagnitudeBand(&f1, &f2)) return false;
      if (!needFolder()) return false;
      auto model = needModel();
      if (!model) return false;
      const int flag = action - 3;
      const float sn = t.minSN;
      return RunLibraryJob(action == 3 ? "Fill tp, ts(AIC)" : "Fill tp, ts(AIC), ML",
                           [flag, model, f1, f2, sn](const std::string& folder, std::string* why,
                                                     platform::JobControl& job) {
                             return QZ_GmapSeisEvt::PickLibraryFolder(folder, flag, model.get(), f1,
                                                                      f2, sn, why, &job);
                           });
    }
    case 5: {
      if (!needFolder()) return false;
      const int n = layer->CollectLibraryEvents(t.folder, t.minSN, true);
      if (doc_) layer->Project(doc_->GetProjection());
      pageStart_ = 0;
      BuildTemplateSection(false);
      Send(kSeisHintMap);
      if (n <= 0)
        Say("No SAC set (*.sacs) with a readable SAC header was found in " + t.folder);
      else
        message_ = std::to_string(n) + " event(s) collected from " + t.folder;
      return n > 0;
    }
    case 6: {
      if (!needFolder()) return false;
      const std::string output =
          platform::FileDialog::AskFolder("Select folder for saving SAC or SACex files.", {});
      if (output.empty()) return false;  // a cancelled dialog writes nothing
      const QZ_EventWaveSettings settings = t;
      return RunLibraryJob(
          "Make SACs for TM", [output, settings](const std::string& folder, std::string* why,
                                                 platform::JobControl& job) {
            return QZ_GmapSeisEvt::SaveEventTraceFolder(folder, output, settings, why, &job);
          });
    }
    case 7: BuildTemplateSection(true); return true;
    case 9: {
      // The current event's set from the template library.
      if (layer->currentEvent < 0) {
        Say("Choose an event of the list first.");
        return false;
      }
      const int read = layer->LoadEventWaveformSet(layer->currentEvent, 1023, 1);
      if (read <= 0) {
        if (!layer->LastError().empty()) Say(layer->LastError());
        return false;
      }
      if (CSeisFrame* frame = Frame()) frame->OnSetLoaded();
      return true;
    }
    case 13: {
      float f1 = 0.1f, f2 = 5.0f;
      if (!ReadMagnitudeBand(&f1, &f2)) return false;
      float m = -9;
      layer->LocalMagnitude(&m);
      for (auto& tr : set->traces)
        if (QZ_SacHeader* h = tr->GetSacHeader()) {
          h->user0 = m;
          SacSetText(h->kuser0, 8, "mag");
        }
      ++set->modified;
      if (QZ_EqEvent* e = layer->GetCurrentEvent()) e->magnitude = m;
      message_ = SeisSheetFormat("ML=%.2f", m);
      RefreshCurrentEventRow();
      return true;
    }
    case 15: {
      if (!needFolder()) return false;
      float gain = 0;
      OnTab(kEventTab, [&] { gain = GetCellValue(3, 6, "=", false); });
      if (!std::isfinite(gain) || !(gain > 0)) {
        Say("The gain factor must be a positive number, e.g. G *=2.08");
        return false;
      }
      if (platform::MessageBox::Show(
              "This will change the amplitude of waveforms in all sacs files, are you sure?",
              platform::MB_YESNO) != platform::IDYES)
        return false;
      return RunLibraryJob("Gain correction", [gain](const std::string& folder, std::string* why,
                                                     platform::JobControl& job) {
        return QZ_GmapSeisEvt::GainLibraryFolder(folder, gain, why, &job);
      });
    }
    case 17: {
      // The event-set correction of three-component deployments: the two
      // folders and the correction table are asked for.
      const int n = layer->CorrectSacsFiles();
      if (n <= 0 && !layer->LastError().empty()) Say(layer->LastError());
      return n > 0;
    }
    case 10: {
      const int saved = layer->SaveEventWaveforms();
      if (saved <= 0 && !layer->LastError().empty()) Say(layer->LastError());
      return saved > 0;
    }
    case 11: {
      // Every file of a folder with the loaded file's extension into the
      // library; the loaded file is read again afterwards.
      const std::string remembered = set->filePath;
      std::string folder = platform::FileDialog::AskFolder("Specify path of template library", {});
      if (folder.empty()) return false;
      if (folder.back() != '/') folder += '/';
      const std::string ext = GetExtension(remembered);
      const int saved =
          layer->SaveEventWaveformsOfFolder(folder + "*" + (ext.empty() ? "" : "." + ext));
      if (saved <= 0 && !layer->LastError().empty()) Say(layer->LastError());
      if (!remembered.empty()) layer->LinkWaveformsToEvent(remembered, 1023, 1, 1);
      if (CSeisFrame* frame = Frame()) frame->OnSetLoaded();
      return saved > 0;
    }
    case 12: {
      // A cancelled dialog hands the layer an empty path, which reads nothing.
      const std::string path = AskOpenPath(
          "Specify Ref./Twin/Syn. event waveform file.",
          "Seismogram file(K-net, W32, WIN, Seed...)|*.evt;*.cnt;*.seed;*.gse;*.sac*|All "
          "file(*.*)|*.*||");
      const int read = path.empty() ? 0 : layer->LoadReferenceWaveform(path);
      if (!path.empty() && read <= 0 && !layer->LastError().empty()) Say(layer->LastError());
      Send(kSeisHintChanged);
      return read > 0;
    }
    case 8: {
      const std::string before = set->filePath;
      layer->LoadEventWaveform(1);
      if (layer->GetWaveData() && layer->GetWaveData()->filePath != before)
        if (CSeisFrame* frame = Frame()) frame->OnSetLoaded();
      return true;
    }
    case 16:
      if (platform::MessageBox::Show("This will change the time by -8 hours, are you sure?",
                                     platform::MB_YESNO) != platform::IDYES)
        return false;
      if (!layer->ShiftRecordTime(-8)) {
        Say("The record time of the loaded set cannot be read.");
        return false;
      }
      Send(kSeisHintChanged);
      return true;
    case 14: {
      std::string path = set->filePath;
      if (path.empty()) path = AskOpenPath("Specify a sacs file", "*.sacs");
      if (path.empty()) return false;
      const std::size_t dot = path.find_last_of('.');
      const std::size_t slash = path.find_last_of('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
      path += ".sacs";
      if (QZ_WaveData::ExportSacs(path, set, 0, 0, -1, 1, 0) != 0) {
        Say("Cannot write " + path);
        return false;
      }
      return true;
    }
    default: return false;
  }
}

int CGridSeis::OnEventSheetNotify(long, int col, long row, long msg, intptr_t param) {
  if (col < 0) return 0;
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return 1;
  QZ_EventWaveSettings& t = layer->templ;
  if (msg == platform::kGridDropListSelect && row == 3 && col == 3) {
    t.format = ParseChoiceNumber(reinterpret_cast<const char*>(param));
  } else if (msg == platform::kGridDropListSelect && row == 6 && col == 1 && param) {
    // The extra cell shows what the chosen action reads.
    const int n = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    const QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
    char c[64];
    if (n == 2 || n == 4 || n == 13)
      std::snprintf(c, sizeof c, "f=%.1f, %.1f", double(s.bandPassLow), double(s.bandPassHigh));
    else if (n == 15)
      std::snprintf(c, sizeof c, "G *=2.08");
    else
      std::snprintf(c, sizeof c, "(no value)");
    OnTab(kEventTab, [&] {
      SetCellText(3, 6, c);
      SetCellEditable(3, 6, 1);
      RedrawCell(3, 6);
    });
  } else if (msg == platform::kGridButtonClick && row == 3 && col == 0) {
    t.folder = platform::FileDialog::AskFolder("Specify path of template library", t.folder);
    OnTab(kEventTab, [&] { SetCellText(1, 3, t.folder.c_str()); });
  } else if (msg == platform::kGridButtonClick && row == 6 && col == 0) {
    int action = 0;
    OnTab(kEventTab, [&] { action = ParseChoiceNumber(QuickGetText(1, 6).c_str()); });
    RunEventAction(action);
  } else if (msg == platform::kGridButtonClick && row == 7 && col == 3) {
    t.zoneHours = GetCellValue(1, 7, "=", false);
  } else if (msg == platform::kGridButtonClick && row == 8 && col == 1) {
    if (pageStart_ >= kEventsPerPage) {
      pageStart_ -= kEventsPerPage;
      BuildTemplateSection(true);
    }
  } else if (msg == platform::kGridButtonClick && row == 8 && col == 2) {
    if (pageStart_ + kEventsPerPage <= int(layer->quakes.size())) {
      pageStart_ += kEventsPerPage;
      BuildTemplateSection(true);
    }
  }
  return 1;
}

int CGridSeis::OnStationSheetNotify(long, int col, long row, long msg, intptr_t param) {
  QZ_WaveData* set = WaveData();
  if (!set || col < 0) return set ? 1 : 0;
  if (msg == platform::kGridCheckChanged && col == 0 && row >= kFirstRow) {
    const long i = row - kFirstRow;
    if (i < long(set->stations.size())) {
      set->stations[size_t(i)]->selected = param ? 1 : 0;
      Send(kSeisHintWaves);
    }
    return 1;
  }
  if (msg == platform::kGridDropListSelect && row == 4 && col == 1 && param) {
    set->display.pickAlignment = ParseChoiceNumber(reinterpret_cast<const char*>(param));
    return 1;
  }
  if (msg != platform::kGridButtonClick) return 1;
  if (row == 0 && (col == 3 || col == 4)) {
    MoveStationWindow(col == 4);
    return 1;
  }
  if (row == 2 && col == 0) {
    RefreshStationFromCells();
    return 1;
  }
  if (row == 1 && (col == 2 || col == 3)) {
    SetStationAmplification(col == 3);
    return 1;
  }
  if (col != 0 || row < 4 || row > 8) return 1;
  int choice = 0;
  OnTab(kStationTab, [&] { choice = GetCellChoice(1, row); });
  RunStationAction(int(row), choice);
  return 1;
}

bool CGridSeis::MoveStationWindow(bool forward) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return false;
  QZ_WaveDisplay& d = set->display;
  const int64_t length = std::max<int64_t>(1, d.lastSample - d.firstSample);
  const int64_t w = length <= 2000 ? 100 : 1000;
  const int64_t n = set->GetTrace(0)->GetSampleCount();
  if (!forward) {
    if (d.firstSample <= 0) return false;
    d.firstSample = std::max<int64_t>(0, d.firstSample - w);
  } else {
    if (d.firstSample >= n - 2) return false;
    d.firstSample =
        n - length >= d.firstSample + w ? d.firstSample + w : std::max<int64_t>(0, n - length);
  }
  d.lastSample = d.firstSample + length;
  const double s = set->GetTrace(0)->GetDelta();
  OnTab(kWaveTab, [&] {
    SetCellNumber(1, 0, double(d.firstSample) * s);
    SetCellNumber(2, 0, double(length) * s);
  });
  if (QZ_GmapSeisEvt* layer = EventLayer()) layer->DeleteHodogram();
  Send(kSeisHintChanged);
  return true;
}

bool CGridSeis::SetStationAmplification(bool all) {
  QZ_WaveData* set = WaveData();
  CStationObj* st = set ? set->GetCurrentStation() : nullptr;
  if (!set || (!st && !all)) return false;
  std::string text;
  OnTab(kStationTab, [&] { text = QuickGetText(1, 1); });
  const platform::TypedNumber v = platform::ReadTypedNumber(text, false);
  if (!v.ok || !(v.value > 0) || !std::isfinite(v.value)) {
    Say("The amplification factor must be a number above 0: " + (v.ok ? text : v.reason));
    if (st)
      OnTab(kStationTab,
            [&] { SetCellText(1, 1, SeisSheetFormat("%g", st->amplification).c_str()); });
    return false;
  }
  if (all)
    for (auto& s : set->stations) s->amplification = float(v.value);
  else
    st->amplification = float(v.value);
  ++set->modified;
  message_ = all ? "Amplification factor " + v.text + " for all " +
                       std::to_string(set->stations.size()) + " stations"
                 : "Amplification factor " + v.text + " for " + st->network + " " + st->station;
  return true;
}

bool CGridSeis::RefreshStationFromCells() {
  QZ_WaveData* set = WaveData();
  CStationObj* st = set ? set->GetCurrentStation() : nullptr;
  if (!st) return false;
  std::string network, station, cells[5];
  OnTab(kStationTab, [&] {
    network = QuickGetText(1, 0);
    station = QuickGetText(2, 0);
    for (int c = 1; c <= 5; ++c) cells[c - 1] = QuickGetText(c, 2);
  });
  // Every number is read whole before anything changes.
  double v[5] = {0, 0, 0, 0, 0};
  const char* keys[5] = {"Qp=", "Qs=", "la=", "lo=", "elv="};
  for (int k = 0; k < 5; ++k) {
    const std::size_t at = cells[k].find('=');
    char* end = nullptr;
    const char* p = at == std::string::npos ? "" : cells[k].c_str() + at + 1;
    v[k] = std::strtod(p, &end);
    while (end && (*end == ' ' || *end == 'm')) ++end;
    if (at == std::string::npos || end == p || (end && *end) || !std::isfinite(v[k])) {
      Say(std::string("Not a number after \"") + keys[k] + "\": " + cells[k]);
      return false;
    }
  }
  if (v[2] < -90 || v[2] > 90 || v[3] < -180 || v[3] > 360) {
    Say("The latitude must lie in -90..90 and the longitude in -180..360 degrees.");
    return false;
  }
  auto trim = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t;
  };
  network = trim(network), station = trim(station);
  if (station.empty()) {
    Say("The station code (the cell right of the network code) is empty.");
    return false;
  }
  st->network = network;
  st->station = station;
  st->key = network + station;
  st->qp = float(v[0]), st->qs = float(v[1]);
  st->latitude = float(v[2]), st->longitude = float(v[3]), st->elevation = float(v[4]);
  ++set->modified;
  BuildStationSheet(false);
  if (doc_)
    if (QZ_GmapSeisNet* net = doc_->GetSeisNetLayer()) {
      net->RemoveAllStations();
      net->MergeStations(set->stations);
    }
  Send(kSeisHintChanged);
  return true;
}

bool CGridSeis::RunStationAction(int row, int n) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set) return false;
  QZ_WaveData* ref = layer->GetWorkingWaveData(false);
  QZ_EqEvent* event = nullptr;
  if (layer && !layer->quakes.empty() && currentEventRow_ >= kFirstRow) {
    const long e = pageStart_ + currentEventRow_ - kFirstRow;
    if (e >= 0 && e < long(layer->quakes.size())) event = &layer->quakes[size_t(e)];
  }
  if (!event) event = layer->GetCurrentEvent();
  switch (row) {
    case 4: Send(kSeisHintWaves | kSeisHintWave3); return true;
    case 5:
      if (!ref) {
        Say("Ref./Syn./Twin has not been loaded!");
        return false;
      }
      if (n == 1) {
        // The loaded set against the reference set over the shown window.
        CSeisFrame* frame = Frame();
        QZ_MultiVarObj* table = frame ? frame->GetDocTable() : (doc_ ? doc_->GetTable() : nullptr);
        const QZ_WaveDisplay& d = set->display;
        const long first = long(std::max<int64_t>(0, d.firstSample));
        long count = long(d.lastSample - d.firstSample);
        if (count <= 0 && set->GetTrace(0)) count = set->GetTrace(0)->GetSampleCount() - first;
        if (!table || QZ_GmapSeisEvt::CrossCorrelateSets(*set, *ref, first, count, table) <= 0) {
          Say("No trace of the loaded set has a trace of the same station, channel and "
              "sampling interval in the reference set over the shown window.");
          return false;
        }
        if (frame) frame->ShowTable();
        return true;
      }
      if (n != 0) return false;
      if (!layer->SwapReferenceAndLoaded()) return false;
      BuildStationSheet(false);
      Send(kSeisHintWaves | kSeisHintWave3 | kSeisHintTrace);
      return true;
    case 6:
      if (n == 0) {
        if (QZ_GmapEarth* earth = EarthLayer()) earth->WriteSacWithPhases(set, "", 3, 1, "");
        if (event) {
          QZ_SacHeader* h = set->GetTrace(0) ? set->GetTrace(0)->GetSacHeader() : nullptr;
          if (h && SacGetText(h->kuser0, 8).find("mag") != std::string::npos)
            event->magnitude = h->user0;
          if (set->event) {
            const QZ_WaveEvent& w = *set->event;
            event->year = w.year, event->month = w.month, event->day = w.day;
            event->hour = w.hour, event->minute = w.minute, event->second = w.second;
            event->latitude = w.latitude, event->longitude = w.longitude, event->depth = w.depth;
          }
        }
        BuildStationSheet(false);
        RefreshCurrentEventRow();
        Send(kSeisHintChanged);
        return true;
      }
      if (n == 1) {
        if (set->RotateToRT() <= 0) {
          Say("No station has E and N traces with a known azimuth to rotate.");
          return false;
        }
        BuildStationSheet(false);
        Send(kSeisHintChanged);
        return true;
      }
      return false;
    case 7: {
      if (n >= 0 && n <= 5) {
        const char* bands[3] = {"EH", "BH", "VH"};
        for (std::size_t i = 0; i < set->stations.size(); ++i) {
          CStationObj& s = *set->stations[i];
          if (n == 0) s.selected = 1;
          if (n == 1) s.selected = 0;
          if (n == 2) s.selected = Random01() < 0.75 ? 1 : 0;
          if (n >= 3) {
            bool has = s.component.find(bands[n - 3]) != std::string::npos;
            for (auto& t : set->traces)
              if (t->station == &s && std::strstr(t->hdr.channel, bands[n - 3])) has = true;
            s.selected = has ? 1 : 0;
          }
          OnTab(kStationTab, [&] {
            if (kFirstRow + long(i) < GetNumberRows()) {
              SetCheckCell(0, kFirstRow + long(i), s.station.c_str(), s.selected);
              RedrawCell(0, kFirstRow + long(i));
            }
          });
        }
      } else if (n == 6 || n == 7) {
        set->SortStations(n == 6 ? 2 : 3);
        BuildStationSheet(false);
      } else {
        return false;
      }
      Send(kSeisHintWaves);
      return true;
    }
    case 8: {
      if (n <= 2 && !event) return false;
      switch (n) {
        case 0: {
          QZ_GmapEarth* earth = EarthLayer();
          CSeisFrame* frame = Frame();
          QZ_MultiVarObj* table =
              frame ? frame->GetDocTable() : (doc_ ? doc_->GetTable() : nullptr);
          if (!earth || !table || !earth->StationTravelTimeTable(set, table, event->depth)) {
            Say("The travel-time table needs stations and the layered model of the earth-model "
                "layer.");
            return false;
          }
          if (frame) frame->ShowTable();
          break;
        }
        case 1: RefreshEventPhases(*event); break;
        case 2:
          if (!StationTimesFromModel(*event)) {
            Say("The theoretical times need the layered model of the earth-model layer.");
            return false;
          }
          BuildStationSheet(true);
          break;
        case 3:
          if (set->filePath.empty() ||
              QZ_WaveData::ExportSacs(set->filePath, set, 0, 0, -1, 1, 0) != 0) {
            Say("Cannot write " +
                (set->filePath.empty() ? std::string("the set (no file)") : set->filePath));
            return false;
          }
          break;
        case 4:
          if (!ref || ref->GetTraceCount() != set->GetTraceCount()) return false;
          ShiftReferenceTraces(*set, *ref);
          break;
        case 5:
          if (!ref) return false;
          if (ref->filePath.empty() ||
              QZ_WaveData::ExportSacs(ref->filePath, ref, 0, 0, -1, 1, 0) != 0) {
            Say("Cannot write " + (ref->filePath.empty()
                                       ? std::string("the reference set (no file)")
                                       : ref->filePath));
            return false;
          }
          break;
        default: return false;
      }
      Send(kSeisHintWaves);
      return true;
    }
    default: return false;
  }
}

void CGridSeis::RefreshEventPhases(QZ_EqEvent& e) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set) return;
  const std::ptrdiff_t at = &e - layer->quakes.data();
  if (at < 0 || at >= std::ptrdiff_t(layer->seis.size())) return;
  std::vector<QZ_PhasePick>& picks = layer->seis[size_t(at)].picks;
  picks.clear();
  for (auto& sp : set->stations) {
    const CStationObj& s = *sp;
    const std::string name = (s.network + s.station).substr(0, 11);
    for (int k = 0; k < 2; ++k) {
      QZ_PhasePick p;
      std::snprintf(p.station, sizeof p.station, "%s", name.c_str());
      std::snprintf(p.phase, sizeof p.phase, "%s", k == 0 ? "P" : "S");
      p.time = k == 0 ? s.pTime : s.sTime;
      p.weight = 1.0f;
      p.polarity = k == 0 ? s.pAmplitude : s.sAmplitude;
      picks.push_back(p);
    }
  }
  for (auto& t : set->traces) {
    QZ_SacHeader* h = t->GetSacHeader();
    if (!h || !t->station) continue;
    const double delta = t->GetDelta();
    const int rate = delta > 0 ? int(std::lround(1.0 / delta)) : 0;
    h->t1 = t->station->pTime;
    h->t2 = t->station->sTime;
    t->SetPickP(int(t->station->pTime * rate), 10.0f);
    t->SetPickS(int(t->station->sTime * rate), 10.0f);
    h->t1 = t->station->pTime;
    h->t2 = t->station->sTime;
  }
  ++set->modified;
}

bool CGridSeis::StationTimesFromModel(const QZ_EqEvent& e) {
  QZ_WaveData* set = WaveData();
  QZ_Earth_LayEHS* model = PickingModel();
  if (!set || !model || model->layers.empty()) return false;
  QZ_FK fk;
  fk.SetModel(*model);
  for (auto& sp : set->stations) {
    CStationObj& s = *sp;
    const float hr = -s.elevation / 1000.0f;
    s.azimuth =
        QZ_Math::GreatCircleAzimuth(float(e.longitude), e.latitude, s.longitude, s.latitude);
    s.distance =
        QZ_Math::GreatCircleDistance(float(e.longitude), e.latitude, s.longitude, s.latitude) /
        1000.0f;
    double a = 0, p = 0, z = 0;
    s.pTime = float(fk.TravelTime(e.depth, hr, s.distance, 1, &a, &p, &z));
    s.sTime = float(fk.TravelTime(e.depth, hr, s.distance, 2, &a, &p, &z));
  }
  for (auto& t : set->traces) {
    QZ_SacHeader* h = t->GetSacHeader();
    if (!h || !t->station) continue;
    h->evla = float(e.latitude), h->evlo = float(e.longitude), h->evdp = e.depth;
    h->t1 = h->t5 = t->station->pTime;
    h->t2 = h->t6 = t->station->sTime;
  }
  ++set->modified;
  return true;
}

void CGridSeis::ShiftReferenceTraces(const QZ_WaveData& set, QZ_WaveData& ref) {
  for (int i = 0; i < ref.GetTraceCount(); ++i) {
    QZ_WaveTrace& r = *ref.GetTrace(i);
    const QZ_WaveTrace& l = *set.GetTrace(i);
    const QZ_SacHeader* hr = r.GetSacHeader();
    const QZ_SacHeader* hl = l.GetSacHeader();
    if (!hr || !hl || !(r.GetDelta() > 0)) continue;
    const int k = int((double(hr->t1) - hl->t1) / r.GetDelta());
    const int npts = r.GetSampleCount();
    if (k > 0 && k < npts)
      for (int j = npts - k - 1; j >= 0; --j) r.samples[size_t(j + k)] = r.samples[size_t(j)];
    else if (k < 0 && -k < npts)
      for (int j = 0; j <= npts + k - 1; ++j) r.samples[size_t(j)] = r.samples[size_t(j - k)];
    r.UpdateStatistics(false);
  }
  ++ref.modified;
}

bool CGridSeis::RunFileUtility(int entry, const std::string& folderGiven) {
  QZ_WaveData* set = WaveData();
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!set || !layer || set->GetTraceCount() <= 0) return false;
  const QZ_WaveDisplay& d = set->display;
  const int start = int(std::max<int64_t>(0, d.firstSample));
  const int count = int(std::max<int64_t>(1, d.lastSample - d.firstSample));
  auto folderFor = [&](const char* title) {
    std::string f = folderGiven.empty() ? platform::FileDialog::AskFolder(title, {}) : folderGiven;
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
  };
  auto both = [&](auto&& step) {
    step(*set);
    if (QZ_WaveData* w = layer->GetWorkingWaveData(false)) step(*w);
  };
  switch (entry) {
    case 0:
      both([](QZ_WaveData& s) {
        for (auto& t : s.traces)
          t->backup.assign(t->samples.begin(), t->samples.begin() + t->GetSampleCount());
      });
      break;
    case 1:
      both([](QZ_WaveData& s) {
        for (auto& t : s.traces) {
          if (t->backup.empty()) continue;
          if (int(t->backup.size()) > int(t->samples.size()) && !t->Resize(int(t->backup.size())))
            continue;
          std::copy(t->backup.begin(), t->backup.end(), t->samples.begin());
          t->hdr.sampleCount = int(t->backup.size());
          t->backup.clear();
          t->UpdateStatistics(false);
        }
      });
      break;
    case 4:
    case 5: {
      const std::string folder = folderFor("Select folder for saving SAC files.");
      if (folder.empty()) return false;
      if (QZ_WaveData::ExportSacs(folder, set, 0, 0, -1, 1, entry == 5 ? 1 : 0) != 0) {
        Say("Cannot write the SAC set into " + folder);
        return false;
      }
      return true;
    }
    case 8: set->ScaleSelectedStations(-1); break;
    case 9: set->ScaleSelectedStations(10); break;
    case 10: set->ScaleSelectedStations(0.1f); break;
    case 11:
    case 12:
    case 13:
    case 14: {
      const std::string folder = folderFor("Specify a output folder");
      if (folder.empty()) return false;
      std::string name = GetFileNamePart(set->filePath, true);
      if (name.empty()) name = "waveforms";
      bool ok = false;
      if (entry <= 12)
        ok = WriteGse21File(folder + name + ".gse", *set, start, count,
                            entry == 11 ? "INT" : "CM6") != 0;
      else if (entry == 13)
        ok = WriteTimeNamedEventFiles(folder + name, *set, start, count);
      else
        ok = WriteEvtEventFiles(folder + name, *set, start, count);
      if (!ok) Say("Cannot write the waveforms into " + folder);
      return ok;
    }
    default: return RunMoreFileUtility(entry, folderGiven);
  }
  ++set->modified;
  Send(kSeisHintChanged);
  return true;
}

bool CGridSeis::AmplitudesToAngles() {
  QZ_WaveData* set = WaveData();
  CStationObj* st = set ? set->GetCurrentStation() : nullptr;
  if (!st) return false;
  std::vector<QZ_WaveTrace*> mine;
  for (auto& t : set->traces)
    if (t->station == st && mine.size() < 3) mine.push_back(t.get());
  if (mine.size() < 3) return false;
  double a[3] = {0, 0, 0};
  OnTab(kWaveTab, [&] {
    for (int k = 0; k < 3; ++k) a[k] = GetCellValue(1 + k, 8, "=", true);
  });
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(a[k])) return false;
    // Stored so that the row shows the amplitude as typed.
    QZ_WaveTrace& t = *mine[size_t(k)];
    t.hdr.ampPick = t.hdr.ampFactor != 0 ? a[k] / t.hdr.ampFactor : a[k];
    if (QZ_SacHeader* h = t.GetSacHeader()) h->user1 = float(t.hdr.ampPick);
  }
  QZ_Vector3D v(a[0], a[1], a[2]);
  const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (!(length > 0)) return false;
  v = QZ_Vector3D(a[0] / length, a[1] / length, a[2] / length);
  double azimuth = 0, polar = 0;
  v.ToAnglesDegrees(azimuth, polar);
  st->value2[0] = float(azimuth);
  st->value2[1] = float(polar);
  UpdatePAmplitudeRows();
  return true;
}

void CGridSeis::WriteUtilityParameters(int entry) {
  const char* c1 = " ";
  const char* c2 = " ";
  const char* help = "Additional parameters";
  if (entry == 8) c1 = "fl=0.01", c2 = "fh=0.2", help = "corner frequencies of BPF";
  if (entry == 11) c1 = "dt=0.02", help = "s, new sampling interval";
  SetCellText(0, 4, " ");
  SetCellText(1, 4, c1);
  SetCellText(2, 4, c2);
  SetCellText(3, 4, " ");
  SetCellText(4, 4, help);
}

bool CGridSeis::RunWaveUtility(int entry) {
  QZ_WaveData* set = WaveData();
  CSeisFrame* frame = Frame();
  if (!set || set->GetTraceCount() <= 0) return false;
  switch (entry) {
    case 0:
      if (frame) frame->ShowStationDialog();
      return true;
    case 2:
      for (auto& t : set->traces) t->UpdateStatistics(false);
      break;
    case 3: set->RemoveMean(5, 25, -1); break;
    case 9:
    case 10:
    case 11: {
      double dt = set->GetTraceDelta(0);
      if (entry == 9) dt *= 2;
      if (entry == 10) dt /= 2;
      if (entry == 11) {
        OnTab(kWaveTab, [&] { dt = GetCellValue(1, 4, "=", false); });
        if (!(dt > 0) || !std::isfinite(dt)) {
          Say("The new sampling interval must be a positive number of seconds.");
          return false;
        }
      }
      set->Resample(float(dt));
      break;
    }
    case 1: {
      const std::string path = platform::FileDialog::AskOpen(
          "Specify file of WIN-formatted channel table", "(*.ch)|*.ch||");
      if (path.empty()) return false;
      const std::vector<QZ_WinChannel> table = ReadWinChannelTable(path);
      if (table.empty()) {
        Say("No channel was read from " + path);
        return false;
      }
      auto last = [](const char* text) {
        std::string t(text);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t.empty() ? '\0' : t.back();
      };
      for (auto& t : set->traces) {
        const std::string code = t->station ? t->station->station : std::string();
        for (const QZ_WinChannel& c : table) {
          if (!c.station[0] || last(c.component) != last(t->hdr.channel)) continue;
          if (code == c.station || std::strstr(t->hdr.lineId, c.station)) {
            t->hdr.winChannel = int16_t(c.number);
            break;
          }
        }
      }
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
      double fl = 1, fh = 10;
      if (entry == 5) fl = 0.2;
      if (entry == 6) fl = 0.02;
      if (entry == 7) fl = 0.01, fh = 0.2;
      if (entry == 8)
        OnTab(kWaveTab, [&] {
          fl = GetCellValue(1, 4, "=", false);
          fh = GetCellValue(2, 4, "=", false);
        });
      if (!set->BandPass(fl, fh)) {
        Say(SeisSheetFormat("The band-pass %g", fl) + SeisSheetFormat(" - %g Hz", fh) +
            " does not fit below the Nyquist frequency of the set.");
        return false;
      }
      if (QZ_WaveData* w = EventLayer() ? EventLayer()->GetWorkingWaveData(false) : nullptr)
        w->BandPass(fl, fh);
      break;
    }
    case 12: set->Integrate(); break;
    case 13:
      set->Integrate();
      if (!set->HighPass(0.02)) Say("The 0.02 Hz high-pass does not fit this set.");
      break;
    case 14: set->Differentiate(); break;
    default: return false;
  }
  ++set->modified;
  if (frame) frame->OnRefresh();
  return true;
}

int CGridSeis::OnWaveSheetNotify(long, int col, long row, long msg, intptr_t param) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return 1;
  QZ_GmapSeisEvt* layer = EventLayer();
  if (row >= 21) return OnSpectrumRowNotify(col, row, msg, param);
  if (msg == platform::kGridDropListSelect && row == 3 && col == 1 && param) {
    OnTab(kWaveTab,
          [&] { WriteUtilityParameters(ParseChoiceNumber(reinterpret_cast<const char*>(param))); });
    return 1;
  }
  if (msg == platform::kGridDropListSelect && row == 1 && col == 2 && param) {
    SetScaleMode(ParseChoiceNumber(reinterpret_cast<const char*>(param)));
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 1 && col == 3) {
    layer->DeleteHodogram();
    Send(kSeisHintChanged);
    return 1;
  }
  if (row == 15 || row == 18 || row == 19 || (row == 17 && msg == platform::kGridCheckChanged))
    return OnMoreWaveRowNotify(col, row, msg, param);
  if (msg == platform::kGridDropListSelect && param) {
    const char* text = reinterpret_cast<const char*>(param);
    QZ_WaveletSettings& w = layer->GetWaveletSettings();
    if (row == 14 && col == 1) w.name = text;
    if (row == 16 && col == 1) w.maxLevel = std::clamp(std::atoi(text), 2, 10);
    if (row == 16 && col == 2) w.subLevels = std::clamp(std::atoi(text), 1, 32);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 3 && col == 0) {
    int entry = 0;
    OnTab(kWaveTab, [&] { entry = ParseChoiceNumber(QuickGetText(1, 3).c_str()); });
    RunWaveUtility(entry);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 6 && col == 0) {
    int entry = 0;
    OnTab(kWaveTab, [&] { entry = ParseChoiceNumber(QuickGetText(1, 6).c_str()); });
    RunWaveFunction(entry);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 5 && col == 0) {
    int entry = 0;
    OnTab(kWaveTab, [&] { entry = ParseChoiceNumber(QuickGetText(1, 5).c_str()); });
    RunFileUtility(entry);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 9 && col == 3) {
    AmplitudesToAngles();
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 17 && col == 1) {
    layer->DeleteHodogram();
    if (!layer->CreateWavelet()) {
      Say("The wavelet needs a current trace with a window of 16 samples or more.");
      return 1;
    }
    if (CSeisFrame* frame = Frame()) frame->GetWave3Pane(1);
    Send(kSeisHintWave3);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 17 && col == 2) {
    layer->DeleteWavelet();
    if (!layer->CreateHodogram()) {
      Say("The hodogram needs a current station with three traces.");
      return 1;
    }
    if (CSeisFrame* frame = Frame()) frame->GetWave3Pane(1);
    Send(kSeisHintWave3);
    return 1;
  }
  if (msg != platform::kGridButtonClick || row != 0) return 1;
  // "<<.." and ">>..": the window moves by its length.
  QZ_WaveDisplay& d = set->display;
  const int64_t length = std::max<int64_t>(1, d.lastSample - d.firstSample);
  if (col == 0) d.firstSample = std::max<int64_t>(0, d.firstSample - length);
  if (col == 3) {
    int64_t longest = 0;
    for (auto& t : set->traces) longest = std::max<int64_t>(longest, t->GetSampleCount());
    if (d.firstSample + length < longest) d.firstSample += length;
  }
  d.lastSample = d.firstSample + length;
  UpdateScaleRows();
  Send(kSeisHintChanged);
  return 1;
}


// ---------------------------------------------------------------- menu, help

bool CGridSeis::OnMenuStart(int col, long row, int section) {
  EmptyMenu();
  if (section == platform::kGridSectionCells) {
    AddMenuItem(kMenuCopy, "Copy");
    AddMenuItem(kMenuPaste, "Paste");
  } else if (section == platform::kGridSectionSideHeading && GetSheetNumber() == kStationTab &&
             row >= kFirstRow) {
    AddMenuItem(kMenuSelectAll, "Select all stations");
    AddMenuItem(kMenuUnselectAll, "Unselect all stations");
    AddMenuItem(kMenuUnselectFollowing, "Unselect following stations");
  }
  (void)col;
  return true;
}

void CGridSeis::OnMenuCommand(int col, long row, int section, int item) {
  QZ_WaveData* set = WaveData();
  if (!set) return;
  if (item == kMenuCopy || item == kMenuPaste)
    return QZ_GridFit::OnMenuCommand(col, row, section, item);
  if (item != kMenuSelectAll && item != kMenuUnselectAll && item != kMenuUnselectFollowing) return;
  const long from = item == kMenuUnselectFollowing ? std::max(0L, row - kFirstRow) : 0;
  for (long i = from; i < long(set->stations.size()); ++i)
    set->stations[size_t(i)]->selected = item == kMenuSelectAll ? 1 : 0;
  OnTab(kStationTab, [&] {
    for (long i = 0; i < long(set->stations.size()) && kFirstRow + i < GetNumberRows(); ++i)
      SetCheckCell(0, kFirstRow + i, set->stations[size_t(i)]->station.c_str(),
                   set->stations[size_t(i)]->selected);
  });
  Send(kSeisHintWaves);
}

std::string CGridSeis::HelpReference(const std::string& cell, long row) {
  const std::size_t at = cell.find("?=");
  if (at == std::string::npos) return {};
  std::size_t p = at + 2;
  while (p < cell.size() && (cell[p] == ' ' || cell[p] == '"' || cell[p] == '\'')) ++p;
  std::size_t end = p;
  while (end < cell.size() && std::string(" ,;\t\r\n\"'<").find(cell[end]) == std::string::npos)
    ++end;
  const std::string word = cell.substr(p, end - p);
  if (word.empty()) return {};
  // Only a page name: no folders, no scheme, no query.
  for (char c : word)
    if (!(std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.')) return {};
  if (word.find("..") != std::string::npos) return {};
  std::string up = word;
  for (char& c : up) c = char(std::toupper((unsigned char)c));
  const bool html = (up.size() >= 3 && up.compare(up.size() - 3, 3, "HTM") == 0) ||
                    (up.size() >= 4 && up.compare(up.size() - 4, 4, "HTML") == 0);
  char c[300];
  if (html)
    std::snprintf(c, sizeof c, "Lunavex_Seismogram/%s#_%03ld", word.c_str(), row);
  else
    std::snprintf(c, sizeof c, "Lunavex_Seismogram/%s", word.c_str());
  return c;
}

void CGridSeis::ShowHelp(int col, long row) {
  const std::string ref = HelpReference(QuickGetText(col < 0 ? 0 : col, row), row);
  if (ref.empty()) return;
  reference_ = CLunaveApp::WebBaseAddress() + ref;
  if (CSeisFrame* frame = Frame()) frame->OpenReference(reference_, 0);
}

// ---------------------------------------------------------------- view

CGridSeisView::CGridSeisView(QWidget* parent) : QZ_GridHostView(new CGridSeis(), parent) {
  setObjectName(QStringLiteral("SeisSheet"));
  QZ_GridHostView::Sheet()->CreateGrid();
}

CGridSeis* CGridSeisView::Sheet() const {
  return static_cast<CGridSeis*>(QZ_GridHostView::Sheet());
}

void CGridSeisView::OnInitialUpdate() {
  Sheet()->SetDocument(dynamic_cast<CTerrovaDoc*>(GetDocument()));
  Sheet()->RebuildSheets();
}

void CGridSeisView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & kSeisHintSheet)) return;
  Sheet()->SetDocument(dynamic_cast<CTerrovaDoc*>(GetDocument()));
  Sheet()->RebuildSheets();
}

void CGridSeisView::RefreshCurrentEventRow() { Sheet()->RefreshCurrentEventRow(); }
