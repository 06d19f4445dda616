// The "Wave" tab's rows of the waveform sheet: the window, amplitude scale
// and plot area, the pick and P-amplitude rows the trace views refresh, the
// wavelet and hodogram rows, the processing list and the file utilities of
// the loaded set (the spectrum rows and functions on waveforms are in
// SeisSheetSpectra.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/MathUtil.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSheetCells.h"
#include "mapapp/ui/SeisWaveView.h"
#include "numerics/Wavelet.h"
#include "platform/FileDialog.h"
#include "waveform/Gse2.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataWin.h"
#include "waveform/WaveWinWriter.h"

namespace {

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

}  // namespace

// ---------------------------------------------------------------- Wave tab rows

void CGridSeis::BuildWaveSheet() {
  // Every row below describes a loaded set, so the tab keeps its old contents when there is no set
  // or no trace. UpdateScaleRows also reads trace 0 and relies on the same test.
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  ResetSpectrumSettings();
  OnTab(kWaveTab, [&] {
    // The old rows are dropped before the layout is made. Throughout this function a cell is
    // addressed by column first and row second, so SetCellText(4, 0, ...) writes the help text in
    // the last column of the top row.
    SetRowCount(0, false);
    SetupSheet(50, 5);
    for (int c = 1; c <= 3; ++c) SetColWidth(c, 110);
    LockRows(0);
    SetButtonCell(0, 0, "<<..");
    SetButtonCell(3, 0, ">>..");
    SetCellText(4, 0, "Move viewing window and set window length in time unit");
    SetCellText(0, 1, "Ascl");
    // The list index equals the mode number of SetScaleMode: 2 when normalisation is 1, otherwise
    // 0. "Auto" (1) is not stored in the record, so a freshly built sheet cannot show it.
    SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, set->display.normalisation == 1 ? 2 : 0);
    SetButtonCell(3, 1, "Redraw");
    SetCellText(4, 1, "Set amplitude scale");
    SetCellText(0, 2, "Plot Area");
    SetCellText(4, 2, "Dimension of plot area in mm");
    SetButtonCell(0, 3, "Do..");
    SetDropListCellByIndex(1, 3, kSeisSheetWaveUtilities, 0);
    SetCellText(3, 3, "");
    SetCellText(4, 3, "Utilities on meta data");
    // Row 4 belongs to the entry chosen in row 3. The list has just been set to entry 0, so the
    // parameters are written for entry 0 as well.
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
    // A drop list takes its entries as one string with a newline after each, like the fixed lists
    // at the top.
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
    // The three amplitudes can be typed because AmplitudesToAngles reads them back from these
    // cells; row 4 above is open for the same reason, as input to RunWaveUtility.
    for (int c = 1; c <= 3; ++c) SetCellEditable(c, 8, 1);
    BuildSpectrumRows();
  });
  // The labels now exist, so the current values can replace the placeholders. Both functions enter
  // the tab themselves and are therefore called after the block above.
  UpdateScaleRows();
  RefreshPickRows();
}

void CGridSeis::UpdateScaleRows() {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  const QZ_WaveDisplay& d = set->display;
  // The window is kept in samples and shown in time units, with the interval of the first trace
  // used for the whole set. With an interval of 0.01, samples 500 to 3500 show as start 5 and
  // length 30, rounded to whole numbers.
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
    // Sizes are stored in hundredths of a millimetre; the integer division drops a fraction, so
    // 15050 shows as 150 mm.
    SetCellFormatInt(1, 2, "sX=%d mm", d.drawingWidth / 100);
    SetCellFormatInt(2, 2, "sY=%d mm", d.drawingHeight / 100);
  });
}

// Applies one of the three entries of the scale list: 0 keeps the given scale, 1 computes a common
// scale once, 2 turns normalisation on. Any other number, or a missing set, returns false and
// changes nothing.
bool CGridSeis::SetScaleMode(int mode) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0 || mode < 0 || mode > 2) return false;
  QZ_WaveDisplay& d = set->display;
  if (mode == 2) {
    d.normalisation = 1;
  } else {
    // Modes 0 and 1 leave the same normalisation value in the record. After "Auto" the computed
    // number is an ordinary given scale, and just the text of the list cell tells the two apart.
    d.normalisation = 0;
    if (mode == 1) {
      // One scale: the largest half peak-to-peak over the window of the
      // traces "Waves" draws (its last row table; before a drawing, those
      // of the selected stations) fills kRowFill of a row.
      const int64_t window = std::max<int64_t>(1, d.lastSample - d.firstSample);
      double largest = 0;
      int rows = 0;
      // With an empty row table every trace starts as drawn; otherwise none does, and the table
      // marks its own. Entries that point outside the trace list are ignored.
      std::vector<bool> drawn(set->traces.size(), set->traceLayout.empty());
      for (const QZ_TraceLayoutEntry& e : set->traceLayout)
        if (e.trace >= 0 && std::size_t(e.trace) < drawn.size()) drawn[size_t(e.trace)] = true;
      for (std::size_t i = 0; i < set->traces.size(); ++i) {
        const auto& t = set->traces[i];
        if (t->station && !t->station->selected) continue;
        // A row is counted before the drawn test, so traces of selected stations, and traces with
        // no station, take part in the division of the page even if they add nothing to the
        // largest amplitude.
        ++rows;
        if (!drawn[i]) continue;
        // The window may start before a trace or run past its end. Both limits are brought inside
        // the samples, and a trace the window does not touch is skipped.
        const int first = int(std::clamp<int64_t>(d.firstSample, 0, t->GetSampleCount()));
        const int last = int(std::min<int64_t>(t->GetSampleCount(), d.firstSample + window));
        if (last <= first) continue;
        float lo = 0, hi = 0, half = 0;
        t->FindMinMax(first, last, &lo, &hi, &half);
        // The factor enters by its absolute value, so a trace with reversed sign still counts with
        // its full size.
        largest = std::max(largest, double(half) * std::fabs(t->GetAmplitudeFactor()));
      }
      // The row height of "Waves" (its page is twice the plot height).
      const int h = 2 * std::max(d.drawingHeight, 1000) / std::max(rows, 1);
      // With a drawing height of 10000 and 5 rows, h is 4000; a largest amplitude of 200 then
      // gives 10 times kRowFill. If the window holds no amplitude the old scale stays, which also
      // avoids a division by zero.
      if (largest > 0) d.amplitudeScale = float(mapwave::kRowFill * h / 2 / largest);
    }
  }
  // The list is written before UpdateScaleRows, which reads this cell to decide whether "Auto" may
  // stay shown.
  OnTab(kWaveTab, [&] { SetDropListCellByIndex(2, 1, kSeisSheetScaleModes, mode); });
  UpdateScaleRows();
  Send(kSeisHintChanged);
  return true;
}

// Fills the amplitude and angle rows from the current station. The first three traces of that
// station, in set order, stand for E, N and U; with fewer than three the rows keep their former
// text.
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
    // The two angles are those AmplitudesToAngles stored in the station, azimuth first.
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
    // The distance from S - P needs both picks, S after P (an unpicked S
    // would give a negative distance).
    const bool both = st->pTime > 0 && st->sTime > st->pTime && st->pTime != SAC_UNDEF_F;
    // As an example, picks at 10 and 15 show R=30. Without a usable pair the cell says what is
    // needed instead of a number.
    if (both)
      SetCellFormatDouble(3, 7, "R=%f", 6.0 * (double(st->sTime) - double(st->pTime)));
    else
      SetCellText(3, 7, "R=- (needs P and a later S)");
  });
}

void CGridSeis::RefreshPickRows() {
  UpdatePAmplitudeRows();
  UpdatePickTimeRows();
}

// ---------------------------------------------------------------- Wave tab actions

bool CGridSeis::RunFileUtility(int entry, const std::string& folderGiven) {
  // The entry number is the one in front of the text in the file utility list. Entries that change
  // samples leave the switch by break and are announced at the end; entries that write files
  // return directly, since the set is unchanged.
  QZ_WaveData* set = WaveData();
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!set || !layer || set->GetTraceCount() <= 0) return false;
  const QZ_WaveDisplay& d = set->display;
  // The viewing window as a start and a sample count of at least 1. The GSE, WIN and WIN32 writers
  // use it.
  const int start = int(std::max<int64_t>(0, d.firstSample));
  const int count = int(std::max<int64_t>(1, d.lastSample - d.firstSample));
  // A folder given by the caller replaces the dialog. The result ends with a slash because file
  // names are appended directly; an empty answer stays empty, and the callers then stop.
  auto folderFor = [&](const char* title) {
    std::string f = folderGiven.empty() ? platform::FileDialog::AskFolder(title, {}) : folderGiven;
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
  };
  // Runs a step on the loaded set and on the working set when there is one, so that a backup or a
  // restore covers both.
  auto both = [&](auto&& step) {
    step(*set);
    if (QZ_WaveData* w = layer->GetWorkingWaveData(false)) step(*w);
  };
  switch (entry) {
    case 0:
      // Copies the valid samples, not the whole buffer, which may be longer than the sample count.
      // A second backup replaces the first.
      both([](QZ_WaveData& s) {
        for (auto& t : s.traces)
          t->backup.assign(t->samples.begin(), t->samples.begin() + t->GetSampleCount());
      });
      break;
    case 1:
      both([](QZ_WaveData& s) {
        for (auto& t : s.traces) {
          // A trace without a backup is left as it is, so a restore can follow a backup that
          // covered fewer traces.
          if (t->backup.empty()) continue;
          // The buffer must hold the backup before the copy below. If it cannot grow, the trace is
          // skipped and its backup is kept.
          if (int(t->backup.size()) > int(t->samples.size()) && !t->Resize(int(t->backup.size())))
            continue;
          std::copy(t->backup.begin(), t->backup.end(), t->samples.begin());
          t->hdr.sampleCount = int(t->backup.size());
          // A backup serves one restore; a second one finds it empty and changes nothing until a
          // new backup is made. The sample count is set from the backup beforehand.
          t->backup.clear();
          t->UpdateStatistics(false);
        }
      });
      break;
    case 4:
    case 5: {
      const std::string folder = folderFor("Select folder for saving SAC files.");
      if (folder.empty()) return false;
      std::string written;
      // Zero means success here. Entry 5 differs from entry 4 in the flag for the event's
      // sub-folder, and the path handed back in written is used in both messages.
      if (QZ_WaveData::ExportSacs(folder, set, 0, 0, -1, 1, entry == 5 ? 1 : 0, nullptr, -1,
                                  &written) != 0) {
        Say("Cannot write the SAC set " + (written.empty() ? "into " + folder : written));
        return false;
      }
      Note("Saved the set to " + written);
      return true;
    }
    // The factor -1 reverses polarity. These three entries act on the loaded set and leave the
    // working set alone.
    case 8: set->ScaleSelectedStations(-1); break;
    case 9: set->ScaleSelectedStations(10); break;
    case 10: set->ScaleSelectedStations(0.1f); break;
    case 11:
    case 12:
    case 13:
    case 14: {
      const std::string folder = folderFor("Specify a output folder");
      if (folder.empty()) return false;
      // Output files take the name of the set's own file; a set without one is written under
      // "waveforms", for example waveforms.gse.
      std::string name = GetFileNamePart(set->filePath, true);
      if (name.empty()) name = "waveforms";
      bool ok = false;
      // The GSE writer reports success by a nonzero value, unlike the SAC export above, while the
      // two WIN writers return a bool.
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
  // Reached by the entries that changed samples in place, so the set is counted as modified before
  // the views are told.
  ++set->modified;
  Send(kSeisHintChanged);
  return true;
}

// Turns the amplitudes typed in row 8 into the direction angles of row 9. It needs a current
// station with three traces, in the same order as UpdatePAmplitudeRows, and stores the picks and
// angles before that function rewrites the rows.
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
    // The row shows pick times factor, so the typed value is divided by the factor: 2 typed with a
    // factor of 0.5 is stored as 4. A zero factor cannot be divided by, and the value is then
    // stored directly.
    t.hdr.ampPick = t.hdr.ampFactor != 0 ? a[k] / t.hdr.ampFactor : a[k];
    if (QZ_SacHeader* h = t.GetSacHeader()) h->user1 = float(t.hdr.ampPick);
  }
  QZ_Vector3D v(a[0], a[1], a[2]);
  const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  // Three zero amplitudes have no direction, and the division below would fail. For (3, 0, 4) the
  // length is 5 and the unit vector (0.6, 0, 0.8).
  if (!(length > 0)) return false;
  v = QZ_Vector3D(a[0] / length, a[1] / length, a[2] / length);
  double azimuth = 0, polar = 0;
  v.ToAnglesDegrees(azimuth, polar);
  st->value2[0] = float(azimuth);
  st->value2[1] = float(polar);
  UpdatePAmplitudeRows();
  return true;
}

// Writes row 4 for a processing entry. It sets cells without entering the tab, so the caller must
// already be inside OnTab. Choosing an entry again puts its default values back over typed ones.
void CGridSeis::WriteUtilityParameters(int entry) {
  const char* c1 = " ";
  const char* c2 = " ";
  const char* help = "Additional parameters";
  // The "name=" prefix stays in the cell with the number, and RunWaveUtility reads these cells
  // with "=" as the mark.
  if (entry == 8) c1 = "fl=0.01", c2 = "fh=0.2", help = "corner frequencies of BPF";
  if (entry == 11) c1 = "dt=0.02", help = "s, new sampling interval";
  SetCellText(0, 4, " ");
  SetCellText(1, 4, c1);
  SetCellText(2, 4, c2);
  SetCellText(3, 4, " ");
  SetCellText(4, 4, help);
}

// Runs the processing entry with the given list number on the loaded set. It returns false when
// the set stays unprocessed because of bad input, a cancelled dialog or an unknown number.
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
      // The new interval starts from that of the first trace: 0.01 becomes 0.02 for "1/2", which
      // halves the samples, and 0.005 for "2/1".
      double dt = set->GetTraceDelta(0);
      if (entry == 9) dt *= 2;
      if (entry == 10) dt /= 2;
      if (entry == 11) {
        OnTab(kWaveTab, [&] { dt = GetCellValue(1, 4, "=", false); });
        // Written as a negated comparison so that a value that is not a number is refused together
        // with zero and negative ones.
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
      // Gives the last character that is not a blank, so "BHZ " and "Z" both compare as Z. A blank
      // name gives the null character.
      auto last = [](const char* text) {
        std::string t(text);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t.empty() ? '\0' : t.back();
      };
      for (auto& t : set->traces) {
        const std::string code = t->station ? t->station->station : std::string();
        for (const QZ_WinChannel& c : table) {
          // Table lines without a station name are passed over; an empty name would otherwise be
          // found inside any line identifier by the search below.
          if (!c.station[0] || last(c.component) != last(t->hdr.channel)) continue;
          // A trace matches by its exact station code or by a line identifier that contains the
          // name. The first fitting line of the table wins, and a trace with no match keeps its
          // channel number.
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
      // Entry 4 uses these defaults of 1 to 10 Hz. Entries 5 and 6 lower the first corner and keep
      // 10 Hz, entry 7 sets both, and entry 8 takes both from row 4.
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
      // The working set is filtered with the same corners, but not before the loaded set has
      // accepted them.
      if (QZ_WaveData* w = EventLayer() ? EventLayer()->GetWorkingWaveData(false) : nullptr)
        w->BandPass(fl, fh);
      break;
    }
    case 12: set->Integrate(); break;
    case 13:
      // The high-pass follows the integration to hold back the slow drift integration brings out.
      // If it does not fit, the message appears and the integrated samples stay, so the set still
      // counts as modified.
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

// Routes the events of this tab by message, row and column. Specific cells are tested before
// general cases, and for a list selection param carries the chosen text, so a null one is ignored.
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
  // This must stand before the general list branch, which answers any remaining list selection
  // with 1 and would swallow those of these rows.
  if (row == 15 || row == 18 || row == 19 || (row == 17 && msg == platform::kGridCheckChanged))
    return OnMoreWaveRowNotify(col, row, msg, param);
  if (msg == platform::kGridDropListSelect && param) {
    const char* text = reinterpret_cast<const char*>(param);
    QZ_WaveletSettings& w = layer->GetWaveletSettings();
    if (row == 14 && col == 1) w.name = text;
    // Text that is not a number reads as 0 and is raised to the lower limit of 2. The choice is
    // stored without a redraw.
    if (row == 16 && col == 1) w.maxLevel = std::clamp(std::atoi(text), 2, 10);
    if (row == 16 && col == 2) w.subLevels = std::clamp(std::atoi(text), 1, 32);
    return 1;
  }
  if (msg == platform::kGridButtonClick && row == 3 && col == 0) {
    int entry = 0;
    // The entry is read from the list cell at the moment of the click: "12: Integeration" gives
    // 12.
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
    // Wavelet and hodogram share the third pane and exclude each other, so each button deletes the
    // other's result first. The pane is opened after the calculation has succeeded.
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
  // From here on just the two buttons of the top row matter; other events need no action.
  if (msg != platform::kGridButtonClick || row != 0) return 1;
  // "<<.." and ">>..": the window moves by its length.
  QZ_WaveDisplay& d = set->display;
  const int64_t length = std::max<int64_t>(1, d.lastSample - d.firstSample);
  // At the start of the record the window stops at sample 0 but keeps its length: 300 to 1300
  // becomes 0 to 1000.
  if (col == 0) d.firstSample = std::max<int64_t>(0, d.firstSample - length);
  if (col == 3) {
    int64_t longest = 0;
    for (auto& t : set->traces) longest = std::max<int64_t>(longest, t->GetSampleCount());
    // The step is taken while the next window would still begin inside the longest trace. With
    // 5000 samples and a length of 1000, a start of 3500 moves to 4500, and a start of 4000 stays.
    if (d.firstSample + length < longest) d.firstSample += length;
  }
  // The end is derived from the new start, so paging leaves the window length unchanged.
  d.lastSample = d.firstSample + length;
  UpdateScaleRows();
  Send(kSeisHintChanged);
  return 1;
}
