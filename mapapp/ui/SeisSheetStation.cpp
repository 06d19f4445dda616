// The "Station" tab of the waveform sheet: the station rows of the loaded
// set with their picks and selection, the current station's codes, values
// and amplification, the window moved from the tab, and the "Do.." rows 4 to
// 8 (reference-set utilities, phase data, selection and sorting, travel
// times).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSheetCells.h"
#include "numerics/Rand.h"
#include "platform/NumberText.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// The chosen entry reaches OnStationSheetNotify as text, which ParseChoiceNumber turns into
// display.pickAlignment, so the wording in front of each colon is input to the code and not only a
// label.
constexpr const char* kSeisSheetShiftModes =
    "0: No shift\n1: Shift Ref. by tp\n2: Shift Ref. by ts\n3: Shift Ref. by tR\n4: Shift Ref. "
    "by tL\n";

}  // namespace

// ---------------------------------------------------------------- Station tab

void CGridSeis::BuildStationSheet(bool keepHead) {
  // A rebuild either keeps the head rows and replaces only the station rows, or lays out the whole
  // sheet. Both ways end in SelectStation(0), so a caller loses the previously current station.
  // Without wave data the sheet stays as it is.
  QZ_WaveData* set = WaveData();
  if (!set) return;
  const long stations = long(set->stations.size());
  OnTab(kStationTab, [&] {
    // firstStationRow_ is set only by a full layout, so a keepHead request that comes before any
    // layout falls through to the full one.
    if (keepHead && firstStationRow_ != 0) {
      // Cutting back to the head before growing again drops the old station rows, also when the
      // new set has fewer stations than the old one.
      SetRowCount(kFirstRow, false);
      SetRowCount(stations + kFirstRow, true);
    } else {
      SetRowCount(0, false);
      SetupSheet(int(stations + kFirstRow), 7);
      SetColWidth(0, 120);
      for (int c = 1; c <= 4; ++c) SetColWidth(c, 100);
      LockColumns(6);
      LockRows(kFirstRow);
      // A fresh sheet has no highlighted row. Without this reset, SelectStation would paint the
      // old current row as "previous" on a sheet that never showed it as current.
      currentStation_ = -1;
      SetButtonCell(0, 4, "Redraw..");
      JoinCells(1, 4, 2, 4);
      SetDropListCellByIndex(1, 4, kSeisSheetShiftModes, 0);
      SetCellText(4, 4, "Ref./Syn./Twin utilities");
      SetButtonCell(0, 5, "Do..");
      JoinCells(1, 5, 2, 5);
      // The position of an entry is the n that RunStationAction branches on: the second entry here
      // is n == 1, the cross-correlation. Reordering or inserting entries in any of the "Do.."
      // lists needs the same change in that switch.
      SetDropListCellByIndex(1, 5, "0: Swap Ref. and Target \n1: Cross-correlation\n", 0);
      SetCellText(4, 5, "Ref./Syn./Twin utilities");
      SetButtonCell(0, 6, "Do..");
      JoinCells(1, 6, 2, 6);
      SetDropListCellByIndex(1, 6, "0: Add phase data \n1: Rotate E, N to r, t\n", 0);
      SetCellText(4, 6, "Select an operation");
      SetButtonCell(0, 7, "Do..");
      JoinCells(1, 7, 2, 7);
      // Entries 3 to 5 index the band names in RunStationAction as n - 3, and entries 6 and 7
      // become sort modes 2 and 3, so these two groups depend on their numbers as well as their
      // order.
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
      // The headings follow the column order WriteStationRow uses: check box with code, two times,
      // two amplitudes, weight text, and the summary line.
      const char* heads[7] = {"Code", "Tp", "Ts", "Ap", "As", "Wei5", "more data"};
      for (int c = 0; c < 7; ++c) SetCellText(c, 9, heads[c]);
      firstStationRow_ = kFirstRow;
    }
    // With rowOnly false each call also rewrites the head, so after the loop it shows the last
    // station; SelectStation(0) below then puts the first station's values there.
    for (long i = 0; i < stations; ++i) WriteStationRow(int(i), nullptr, false);
  });
  SelectStation(0);
}

void CGridSeis::WriteStationRow(int i, CStationObj* s, bool rowOnly) {
  // With a null s the station is looked up by i, and an index out of range does nothing. With a
  // given s, i only chooses the row and is not checked against the set.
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
    // The head has room for one station, so it shows whichever was written last with rowOnly
    // false. Pass true to update a row without disturbing the head.
    if (!rowOnly) {
      SetCellText(0, 0, "Station");
      SetCellText(1, 0, s->network.c_str());
      SetCellText(2, 0, s->station.c_str());
      SetButtonCell(3, 0, "<<.. ");
      SetButtonCell(4, 0, ">>..");
      SetCellText(5, 0, "<< >> shift time window");
      SetCellText(0, 1, "Amplif.");
      // SetStationAmplification reads the factor back from this cell for both buttons beside it,
      // so the cell position is shared between the two methods.
      SetCellText(1, 1, SeisSheetFormat("%g", s->amplification).c_str());
      SetCellEditable(1, 1, 1);
      SetButtonCell(2, 1, "set.. ");
      SetButtonCell(3, 1, "to all..");
      SetCellText(4, 1, "Change amplification factor of the current station or all stations");
      SetButtonCell(0, 2, "Refresh..");
      // The text up to "=" is part of the format that RefreshStationFromCells parses, and so is
      // the "m" after the elevation. A changed prefix must keep its "=", and the column order must
      // match the order of the values there.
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
    // Column -1 is the row label. It carries the station's index in the set, counted from 0, not
    // the row number of the sheet.
    QuickSetText(-1, row, std::to_string(i));
    SetCellNumber(1, row, s->pTime);
    SetCellNumber(2, row, s->sTime);
    SetCellNumber(3, row, s->pAmplitude);
    SetCellNumber(4, row, s->sAmplitude);
    SetCellText(5, row, s->weightText.c_str());
    // snprintf cuts the line at the buffer size, so very long codes shorten the summary instead of
    // overrunning c.
    std::snprintf(c, sizeof c, "%s %s: Dsr=%.2f, Asr=%.0f, (%.4f %.4f %.0f), SN=%.2f, %.2f",
                  s->network.c_str(), s->station.c_str(), double(s->distance), double(s->azimuth),
                  double(s->latitude), double(s->longitude), double(s->elevation),
                  double(s->pWeight), double(s->sWeight));
    SetCellText(6, row, c);
    for (int col = 1; col <= 5; ++col) SetCellEditable(col, row, 1);
  });
}

void CGridSeis::ShowStation(int i) {
  // This refreshes both the row and the head but leaves currentStation_ and the set's own
  // selection alone; SelectStation is the call that moves them.
  WriteStationRow(i, nullptr, false);
  OnTab(kStationTab, [&] { RedrawRow(kFirstRow + i); });
}

void CGridSeis::SelectStation(int i) {
  QZ_WaveData* set = WaveData();
  if (!set || i < 0 || i >= int(set->stations.size())) return;
  OnTab(kStationTab, [&] {
    // The former row may no longer exist after a rebuild with fewer stations, hence the test
    // against the row count. If i is already current, the row gets the previous colour first and
    // the current colour after it, so the order of the two paints matters.
    if (currentStation_ >= 0 && kFirstRow + currentStation_ < GetNumberRows()) {
      QuickSetBackColor(-1, kFirstRow + currentStation_, kPreviousColour);
      RedrawCell(-1, kFirstRow + currentStation_);
    }
    currentStation_ = i;
    QuickSetBackColor(-1, kFirstRow + i, kCurrentColour);
    RedrawRow(kFirstRow + i);
  });
  // The set keeps its own current station, which the amplification and "Refresh.." actions act on.
  // It has to move together with currentStation_, and before the pick rows and the other views are
  // refreshed.
  set->SelectStation(i);
  ShowStation(i);
  RefreshPickRows();
  if (CSeisFrame* frame = Frame()) frame->GetWave3Pane(1);
  Send(kSeisHintChanged);
}

void CGridSeis::ShowStationOf(const CStationObj* station) {
  // The match is by station code, not by pointer, so a station object of another set finds its
  // counterpart here. The network code is not compared, and the first match wins.
  QZ_WaveData* set = WaveData();
  if (!set || !station) return;
  for (std::size_t i = 0; i < set->stations.size(); ++i)
    if (set->stations[i]->station == station->station) return ShowStation(int(i));
}

void CGridSeis::SelectStationOf(const CStationObj* station) {
  // Same lookup as ShowStationOf, but the station found becomes the current one, with the view
  // updates that brings. If no code matches, the selection stays.
  QZ_WaveData* set = WaveData();
  if (!set || !station) return;
  for (std::size_t i = 0; i < set->stations.size(); ++i)
    if (set->stations[i]->station == station->station) return SelectStation(int(i));
}

// ---------------------------------------------------------------- Station tab actions

int CGridSeis::OnStationSheetNotify(long, int col, long row, long msg, intptr_t param) {
  // The result is 0 only when there is no wave data. Otherwise it is 1, also for messages this tab
  // ignores, such as one from the row label column.
  QZ_WaveData* set = WaveData();
  if (!set || col < 0) return set ? 1 : 0;
  // param holds the new state of the check box. The flag in the station object is the stored
  // selection; the cell only mirrors it.
  if (msg == platform::kGridCheckChanged && col == 0 && row >= kFirstRow) {
    const long i = row - kFirstRow;
    if (i < long(set->stations.size())) {
      set->stations[size_t(i)]->selected = param ? 1 : 0;
      Send(kSeisHintWaves);
    }
    return 1;
  }
  // For this message param is a pointer to the chosen text, so a zero param is skipped before the
  // cast.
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
  // The remaining buttons all sit in column 0, and the choice is read from column 1 of the same
  // row. Row 4 has already stored its mode when the list entry was picked, so RunStationAction
  // ignores the choice for it.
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
  // The window length is kept while the start moves, and it is at least one sample even if the
  // stored window is empty.
  const int64_t length = std::max<int64_t>(1, d.lastSample - d.firstSample);
  // The step depends on the length: 100 samples for windows up to 2000 samples, 1000 for longer
  // ones.
  const int64_t w = length <= 2000 ? 100 : 1000;
  const int64_t n = set->GetTrace(0)->GetSampleCount();
  if (!forward) {
    if (d.firstSample <= 0) return false;
    d.firstSample = std::max<int64_t>(0, d.firstSample - w);
  } else {
    if (d.firstSample >= n - 2) return false;
    // The start is limited so that the window ends at the trace end. With 10000 samples, a length
    // of 3000 and a start of 6500, the step of 1000 would give 7500, past 10000 - 3000, so the
    // start becomes 7000. A window longer than the trace starts at 0.
    d.firstSample =
        n - length >= d.firstSample + w ? d.firstSample + w : std::max<int64_t>(0, n - length);
  }
  d.lastSample = d.firstSample + length;
  // The wave tab shows start and length as times, so sample counts are multiplied by the interval
  // of the first trace: sample 7000 at 0.01 s is shown as 70.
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
  // A current station is needed only when the factor goes to one station; "to all.." works without
  // one.
  if (!set || (!st && !all)) return false;
  std::string text;
  OnTab(kStationTab, [&] { text = QuickGetText(1, 1); });
  const platform::TypedNumber v = platform::ReadTypedNumber(text, false);
  // Writing the test as !(value > 0) also turns down a NaN, which a plain "<= 0" would let
  // through. On refusal the cell gets the station's stored factor back, so the sheet does not show
  // a value that was never applied.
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
  // The cells, these prefixes and v share one order: Qp, Qs, latitude, longitude, elevation. The
  // prefixes serve only the error message; the parser looks for "=" alone.
  const char* keys[5] = {"Qp=", "Qs=", "la=", "lo=", "elv="};
  for (int k = 0; k < 5; ++k) {
    const std::size_t at = cells[k].find('=');
    char* end = nullptr;
    const char* p = at == std::string::npos ? "" : cells[k].c_str() + at + 1;
    // strtod stops at the first character that is not part of the number, and the loop after it
    // passes over blanks and the metre sign. "elv=123.4m" therefore gives 123.4, while "la=12x"
    // stops at the x and is refused.
    v[k] = std::strtod(p, &end);
    while (end && (*end == ' ' || *end == 'm')) ++end;
    if (at == std::string::npos || end == p || (end && *end) || !std::isfinite(v[k])) {
      Say(std::string("Not a number after \"") + keys[k] + "\": " + cells[k]);
      return false;
    }
  }
  // Longitudes are accepted in both common conventions, -180..180 and 0..360, and are stored as
  // typed.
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
  // The key is the network and station codes joined, "AB" and "XYZ" giving "ABXYZ", so it must be
  // renewed whenever either code changes.
  st->key = network + station;
  st->qp = float(v[0]), st->qs = float(v[1]);
  st->latitude = float(v[2]), st->longitude = float(v[3]), st->elevation = float(v[4]);
  ++set->modified;
  // The full rebuild makes the first station current, so after editing, say, the fifth station the
  // head shows the first one again.
  BuildStationSheet(false);
  if (doc_)
    if (QZ_GmapSeisNet* net = doc_->GetSeisNetLayer()) {
      // The layer is emptied before merging; otherwise a renamed station would remain there under
      // its old code beside the new one.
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
  // The reference set is optional. ref can be null here, and each action that uses it tests it
  // first.
  QZ_WaveData* ref = layer->GetWorkingWaveData(false);
  QZ_EqEvent* event = nullptr;
  if (layer && !layer->quakes.empty() && currentEventRow_ >= kFirstRow) {
    // currentEventRow_ is a row of the shown page, so the page start is added: with pageStart_
    // 200, the third event row is quake 202. If the row gives no valid quake, the layer's current
    // event is used, which may also be null.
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
        // An empty window means everything from first to the end of the first trace.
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
      // The swap exchanges the two sets, so set and ref as fetched above should not be relied on
      // afterwards; BuildStationSheet fetches the loaded set again.
      if (!layer->SwapReferenceAndLoaded()) return false;
      BuildStationSheet(false);
      Send(kSeisHintWaves | kSeisHintWave3 | kSeisHintTrace);
      return true;
    case 6:
      if (n == 0) {
        if (QZ_GmapEarth* earth = EarthLayer()) earth->WriteSacWithPhases(set, "", 3, 1, "");
        if (event) {
          // In SAC, user0 is a free field whose meaning kuser0 can name. Its value is taken as the
          // magnitude only when that label contains "mag"; otherwise the event keeps its own.
          QZ_SacHeader* h = set->GetTrace(0) ? set->GetTrace(0)->GetSacHeader() : nullptr;
          if (h && SacGetText(h->kuser0, 8).find("mag") != std::string::npos)
            event->magnitude = h->user0;
          // Origin time and position are copied from the loaded set over the event row, so values
          // edited in that row are replaced.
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
          // Each station is drawn on its own, so the share is 75% on average, not exactly: of 40
          // stations about 30 end up selected.
          if (n == 2) s.selected = Random01() < 0.75 ? 1 : 0;
          if (n >= 3) {
            // A station qualifies if either its component text or the channel of one of its traces
            // contains the band code. The traces are searched as well because the component text
            // alone may not name the band.
            bool has = s.component.find(bands[n - 3]) != std::string::npos;
            for (auto& t : set->traces)
              if (t->station == &s && std::strstr(t->hdr.channel, bands[n - 3])) has = true;
            s.selected = has ? 1 : 0;
          }
          // Only the check cells are rewritten, so the current station stays current. The sort
          // choices below do need a rebuild, because they change which station belongs to which
          // row.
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
      // Choices 0 to 2 dereference the event; saving and shifting work without one.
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
        case 2: {
          int unplaced = 0;
          if (!StationTimesFromModel(*event, &unplaced)) {
            Say("The theoretical times need the layered model of the earth-model layer.");
            return false;
          }
          // The head layout is kept here, since only station values changed. Unplaced stations do
          // not make the action fail; they are reported after the rebuild.
          BuildStationSheet(true);
          if (unplaced > 0)
            Say(std::to_string(unplaced) + " of " + std::to_string(set->stations.size()) +
                " stations have no position (la= and lo= on this tab, with \"Refresh..\"): "
                "their distances, azimuths and times from the event were not computed.");
          break;
        }
        case 3:
        case 5: {
          // The changes go into the set's own file when it is a SAC set, else
          // into a SAC set of the same name beside it; the status names it.
          QZ_WaveData* which = n == 3 ? set : ref;
          if (!which) return false;
          const char* what = n == 3 ? "the set" : "the reference set";
          if (which->filePath.empty()) {
            Say(std::string("Cannot write ") + what + " (no file)");
            return false;
          }
          const std::string target = SeisSheetSacsTarget(which->filePath);
          if (QZ_WaveData::ExportSacs(target, which, 0, 0, -1, 1, 0) != 0) {
            Say("Cannot write " + target);
            return false;
          }
          Note(std::string("Saved ") + what + " to " + target);
          break;
        }
        case 4:
          // ShiftReferenceTraces pairs traces by index and does not check the other set's size, so
          // equal counts are a precondition tested here.
          if (!ref || ref->GetTraceCount() != set->GetTraceCount()) return false;
          ShiftReferenceTraces(*set, *ref);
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
  // e must be an element of layer->quakes, because its index comes from its address. The same
  // index selects the picks in layer->seis, which runs parallel to quakes and may be shorter.
  const std::ptrdiff_t at = &e - layer->quakes.data();
  if (at < 0 || at >= std::ptrdiff_t(layer->seis.size())) return;
  std::vector<QZ_PhasePick>& picks = layer->seis[size_t(at)].picks;
  // The old picks are cleared first, so repeating the action does not pile up duplicates. Each
  // station then adds a P and an S pick: 10 stations give 20 picks.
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
    // The pick functions take sample numbers, so times are multiplied by the rounded sampling
    // rate: 0.01 s gives 100 per second, and a P time of 12.5 s becomes sample 1250. An interval
    // of 0 gives rate 0 instead of a division by zero.
    const int rate = delta > 0 ? int(std::lround(1.0 / delta)) : 0;
    h->t1 = t->station->pTime;
    h->t2 = t->station->sTime;
    t->SetPickP(int(t->station->pTime * rate), 10.0f);
    t->SetPickS(int(t->station->sTime * rate), 10.0f);
    // The times are stored again after the pick calls, so the header ends with the station's exact
    // values whatever those calls write there.
    h->t1 = t->station->pTime;
    h->t2 = t->station->sTime;
  }
  ++set->modified;
}

bool CGridSeis::StationPlaced(const CStationObj& s) {
  // A longitude below -180 counts as unset, which covers SAC's undefined value -12345, and so does
  // the pair 0, 0. A station on the equator at longitude 30 still counts as placed.
  return s.longitude >= -180 && (s.latitude != 0 || s.longitude != 0);
}

bool CGridSeis::StationTimesFromModel(const QZ_EqEvent& e, int* unplaced) {
  QZ_WaveData* set = WaveData();
  QZ_Earth_LayEHS* model = PickingModel();
  if (unplaced) *unplaced = 0;
  // Without a layered model nothing is changed, and the caller can report the failure with the old
  // times still in place.
  if (!set || !model || model->layers.empty()) return false;
  QZ_FK fk;
  fk.SetModel(*model);
  for (auto& sp : set->stations) {
    CStationObj& s = *sp;
    // A station without a position has no distance from the event: it keeps
    // what it had.
    if (!StationPlaced(s)) {
      if (unplaced) ++*unplaced;
      continue;
    }
    // Elevation is in metres upwards, while the model wants depth in kilometres downwards: a
    // station at 1500 m becomes -1.5.
    const float hr = -s.elevation / 1000.0f;
    // Both great-circle calls take longitude before latitude, event first and station second. The
    // distance comes back in metres and is stored in kilometres, the unit TravelTime receives.
    s.azimuth =
        QZ_Math::GreatCircleAzimuth(float(e.longitude), e.latitude, s.longitude, s.latitude);
    s.distance =
        QZ_Math::GreatCircleDistance(float(e.longitude), e.latitude, s.longitude, s.latitude) /
        1000.0f;
    double a = 0, p = 0, z = 0;
    // The fourth argument selects the wave: 1 for P, 2 for S. The values returned through a, p and
    // z are not used here.
    s.pTime = float(fk.TravelTime(e.depth, hr, s.distance, 1, &a, &p, &z));
    s.sTime = float(fk.TravelTime(e.depth, hr, s.distance, 2, &a, &p, &z));
  }
  for (auto& t : set->traces) {
    QZ_SacHeader* h = t->GetSacHeader();
    if (!h || !t->station) continue;
    // The event position goes into every header with a station, placed or not; the times follow
    // only for placed ones, so the others keep the picks they had.
    h->evla = float(e.latitude), h->evlo = float(e.longitude), h->evdp = e.depth;
    if (!StationPlaced(*t->station)) continue;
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
    // Traces without headers are skipped, and the interval must be above 0 because the time
    // difference is divided by it below.
    if (!hr || !hl || !(r.GetDelta() > 0)) continue;
    const int k = int((double(hr->t1) - hl->t1) / r.GetDelta());
    const int npts = r.GetSampleCount();
    // The samples move within one array, so the copy direction matters. For a positive k it runs
    // from the end, so that no sample is overwritten before it is read: with 5 samples and k = 2,
    // elements 4, 3 and 2 are written in that order. A negative k runs forwards for the same
    // reason. A shift of the full length or more moves nothing.
    if (k > 0 && k < npts)
      for (int j = npts - k - 1; j >= 0; --j) r.samples[size_t(j + k)] = r.samples[size_t(j)];
    else if (k < 0 && -k < npts)
      for (int j = 0; j <= npts + k - 1; ++j) r.samples[size_t(j)] = r.samples[size_t(j - k)];
    r.UpdateStatistics(false);
  }
  ++ref.modified;
}
