// The "Event" tab of the waveform sheet: the template-library rows, the
// catalogue pages of fifty events, edited event rows, and the "Do.." actions
// of row 6 (batch work over the template library on the worker thread).
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/Tokens.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSheetCells.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// Shows the layer's event list a page at a time and starts the work on the events and their
// template library. The layer's quakes and templ settings hold the data: cells are written from
// them, and an edited position, depth or magnitude is parsed back into the event and into the
// headers of the loaded traces. A click on row 6 takes the number before the colon in this list
// and hands it to RunEventAction, so the numbers must match its cases. Folder jobs with a tally go
// through RunLibraryJob, which afterwards reloads the set and refreshes the tab.
constexpr const char* kSeisSheetEventActions =
    "0: Set/Reset tp, ts and hypocenter data (Batch)\n1: Fill tp, ts(AIC) \n2: Fill tp, ts(AIC), "
    "ML\n3: Fill tp, ts(AIC) (Batch)\n4: Fill tp, ts(AIC), ML (Batch)\n5: Collect phase data "
    "from SACs\n6: Make SACs for TM (Batch)\n7: *Refresh event list\n8: *Next event \n9: *Load "
    "event waveform\n10: *Add to template lib\n11: Add to template lib (Batch)\n12: Load "
    "Ref./Syn./Twin event waveform\n13: Calculate ML\n14: Save changes to SACs \n15: Gain "
    "correction (Batch)\n16: BJT 2 UTC (-8h)\n17: Gain correction of Basel MS data (Batch)\n";

}  // namespace

// ---------------------------------------------------------------- Event tab

void CGridSeis::BuildTemplateSection(bool refresh) {
  // With refresh the fixed rows stay as they are and just the event rows of the current page are
  // written again; without it the whole tab is laid out anew and goes back to the first page. Both
  // ways end by marking the first event of the page.
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  QZ_WaveData* set = layer->GetWaveData();
  QZ_EventWaveSettings& t = layer->templ;
  // The sampling rate follows the first trace: an interval of 0.01 s gives 100. The test for a
  // positive interval keeps the division from meeting zero, and without a usable trace the earlier
  // rate stays.
  if (set && set->GetTraceCount() > 0 && set->GetTrace(0)->GetDelta() > 0)
    t.samplingRate = int(SeisSheetRound(1.0 / set->GetTrace(0)->GetDelta()));
  OnTab(kEventTab, [&] {
    // A firstEventRow_ of 0 means the tab was not laid out yet, so even a refresh builds it in
    // full the first time.
    if (!refresh || firstEventRow_ == 0) {
      SetRowCount(0, false);
      // The marked row goes with the old rows; left set, SelectEventRow would paint a row of the
      // new sheet in the colour of a previous choice.
      currentEventRow_ = -1;
      SetupSheet(120, 5);
      const int widths[5] = {160, 120, 120, 120, 320};
      for (int c = 0; c < 5; ++c) SetColWidth(c, widths[c]);
      LockColumns(4);
      LockRows(kFirstRow);
      if (set && !set->filePath.empty()) {
        // The library folder follows the loaded file: "a/x.sacs" gives "a/". A bare file name
        // gives an empty folder, and then needFolder in RunEventAction asks for one.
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
      // From here on a refresh may skip the layout, as the fixed rows exist.
      firstEventRow_ = kFirstRow;
      RedrawAll();
      pageStart_ = 0;
    }
    const int n = int(layer->quakes.size());
    // The list may have become shorter since the page was chosen: with a page start of 100 and 80
    // events left, the first page is shown instead of none.
    if (pageStart_ >= n) pageStart_ = 0;
    for (int e = pageStart_; e < n && e - pageStart_ < kEventsPerPage; ++e) WriteEventRow(e);
  });
  // This runs after the rows are written, because it colours one of them; it also rebuilds the
  // station sheet.
  SelectEventRow(pageStart_);
}

// Writes one event into its row if that row is on the current page; an index outside the list or
// the page is ignored, so callers need not check it.
void CGridSeis::WriteEventRow(int e) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer || e < 0 || e >= int(layer->quakes.size())) return;
  const QZ_EqEvent& q = layer->quakes[size_t(e)];
  // Rows count from the page start: with a page start of 50, event 53 goes to kFirstRow + 3.
  // EventRowEdited turns this formula round and must change with it.
  const long row = kFirstRow + e - pageStart_;
  if (row < kFirstRow || row >= GetNumberRows()) return;
  OnTab(kEventTab, [&] {
    const std::string tag = QZ_GmapSeisEvt::EventTimeTag(q);
    // The row's label is the index in the whole list, not the place on the page, so the second
    // page starts at its own page start.
    QuickSetText(-1, row, std::to_string(e));
    SetCellText(0, row, tag.c_str());
    SetCellText(1, row, SeisSheetFormat("%f", q.longitude).c_str());
    SetCellText(2, row, SeisSheetFormat("%f", q.latitude).c_str());
    char c[96];
    // EventRowEdited looks for the keys "H=" and "M=" in this text, so a change of either key has
    // to be made in both places.
    std::snprintf(c, sizeof c, "H=%.2f, M=%4.2f", double(q.depth), double(q.magnitude));
    SetCellText(3, row, c);
    SetCellText(4, row, tag.c_str());
    for (int col = 0; col < 5; ++col) SetCellEditable(col, row, 1);
  });
}

// Moves the mark to the row of event e, which is expected to be on the current page, and rebuilds
// the station sheet.
void CGridSeis::SelectEventRow(int e) {
  if (!EventLayer()) return;
  OnTab(kEventTab, [&] {
    // After a new layout the old row is -1, and a smaller sheet may no longer have it; in both
    // cases there is nothing to repaint.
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

// Takes a typed cell of an event row into the layer. Only columns 1 to 3 have an effect; text
// typed into the code or the name changes no event.
void CGridSeis::EventRowEdited(int col, long row, const char* text) {
  QZ_GmapSeisEvt* layer = EventLayer();
  const int e = pageStart_ + int(row) - kFirstRow;
  if (!layer || e < 0 || e >= int(layer->quakes.size()) || col < 1 || col > 3) return;
  QZ_EqEvent& q = layer->quakes[size_t(e)];
  double a = 0, b = 0;
  // Text without a number yields 0, so an emptied longitude or latitude cell sets that coordinate
  // to 0.
  SeisSheetTwoNumbers(text, &a, &b);
  if (col == 1) q.longitude = a;
  if (col == 2) q.latitude = a;
  if (col == 3) {
    const std::string s = text ? text : "";
    // The old value is the fallback for a missing key: "M=3.1" alone changes the magnitude and
    // keeps the depth, while "H=12.5, M=3.1" sets both. A key with no number behind it reads as 0.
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
      // SAC marks an undefined header value with -12345. The comparison leaves a margin for the
      // float, and an undefined event elevation becomes 0 while a known one is kept.
      if (h->evel < -12340) h->evel = 0;
    }
    set->modified = 1;
  }
}

// ---------------------------------------------------------------- Event tab actions

bool CGridSeis::ReadMagnitudeBand(float* f1, float* f2) {
  // Reads the two corner frequencies from the extra cell of row 6: "f=0.1, 5.0" gives 0.1 and 5.0,
  // as the letters before a number are skipped. On refusal the caller's values and the layer's
  // settings stay untouched. The layer is used unchecked further down, so the caller must have
  // made sure there is one.
  std::string text;
  OnTab(kEventTab, [&] { text = QuickGetText(3, 6); });
  double a = 0, b = 0;
  SeisSheetTwoNumbers(text.c_str(), &a, &b);
  // The negated comparisons also refuse a NaN. The last test is needed because strtod accepts
  // words such as "+inf", which would pass as a corner above f1.
  if (!(a > 0) || !(b > a) || !std::isfinite(b)) {
    Say("The magnitude band \"" + text +
        "\" needs two corners f1 < f2 above 0 Hz, e.g. f=0.1, 5.0");
    return false;
  }
  *f1 = float(a), *f2 = float(b);
  // The band is kept in the layer so that the extra cell shows it again when an ML action is next
  // chosen.
  QZ_SpectrumSettings& s = EventLayer()->GetSpectrumSettings();
  s.bandPassLow = *f1, s.bandPassHigh = *f2;
  return true;
}

// Runs work over the library folder on the worker and, once it ends, updates the layer and the
// sheet. The return value tells just whether the job was started; what it achieved is told later
// through Say. Work's own count is dropped, and the message is built from the tally and the
// reason.
bool CGridSeis::RunLibraryJob(const std::string& what, LibraryWork work, LibraryApply apply) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set) return false;
  if (platform::BackgroundJob::Refuse()) return false;
  // Both paths are copied before the start: the worker gets the folder without touching the layer,
  // and the closing step still knows them if the layer's settings change during the run.
  const std::string remembered = set->filePath;
  const std::string folder = layer->templ.folder;
  // The tally counts the sets as they land: a stopped batch tells what it wrote.
  struct Result {
    QZ_LibraryTally tally;
    std::string why;
  };
  // Both callbacks share this result, so it lives until the later of them is done with it.
  auto result = std::make_shared<Result>();
  QPointer<CGridSeis> self(this);
  message_ = what + " runs over " + folder;
  return platform::BackgroundJob::Start(
      what,
      [work, folder, result](platform::JobControl& job) {
        work(folder, &result->why, job, &result->tally);
      },
      [self, what, remembered, result, folder, apply](const platform::JobOutcome& o) {
        // The sheet may have been closed during the run; the QPointer is then null and nothing of
        // it may be touched. The layer is looked up afresh for the same reason.
        if (!self) return;
        QZ_GmapSeisEvt* l = self->EventLayer();
        if (!l) return;
        // The caller's step comes before the reload: it may link another set, and the set loaded
        // before the run must be the one that ends up loaded.
        if (apply) apply(*l, result->tally);
        // The set loaded before is read again: the batch may have rewritten it.
        if (!remembered.empty()) l->LinkWaveformsToEvent(remembered, 1023, 1, 1);
        if (CSeisFrame* frame = self->Frame()) frame->OnSetLoaded();
        // The library stays the one the batch ran over (a rebuilt tab
        // would point it at the reloaded file's folder).
        l->templ.folder = folder;
        self->BuildTemplateSection(true);
        // A refresh does not write row 3, so the folder cell is set here.
        self->OnTab(kEventTab, [&] { self->SetCellText(1, 3, folder.c_str()); });
        const QZ_LibraryTally& tally = result->tally;
        const std::string written = std::to_string(tally.written) + " set(s)";
        std::string text;
        // The order of the tests matters: a stop is told as a stop even if sets were written, and
        // "no set was changed" appears only when there is no reason to give and no set was left
        // alone. With 0 written and 4 unchanged the text says 0 written and then names the 4.
        if (o.stopped)
          text = what + " stopped by the user after " + written;
        else if (!o.error.empty())
          text = what + " failed after " + written + ": " + o.error;
        else if (tally.written == 0 && tally.unchanged == 0 && result->why.empty())
          text = what + ": no SAC set (*.sacs) of " + folder + " was changed";
        else
          text = what + ": " + written + " written";
        if (!tally.last.empty()) text += ", the last " + tally.last;
        if (tally.unchanged > 0)
          text += "; " + std::to_string(tally.unchanged) +
                  " set(s) already held the correction and were left alone";
        if (!result->why.empty()) text += "; " + result->why;
        self->Say(text);
      },
      this);
}

// Carries out one item of the "Do.." list, by its number. It needs a loaded set even for the
// folder jobs. True means the action was done or its job started; false covers a cancelled dialog,
// a refused value and a failure alike.
bool CGridSeis::RunEventAction(int action) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set) return false;
  QZ_EventWaveSettings& t = layer->templ;
  // Asks for the library folder only while none is set. A cancelled dialog leaves it empty and
  // ends the action.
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
    // The layers and their count have to be copied together, as the one describes the other.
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
      // A cancelled dialog is a valid answer here: the empty path is passed on and, as the prompt
      // says, means that the sets are replaced. It must not be turned into an early return as in
      // case 6.
      const std::string output =
          platform::FileDialog::AskFolder("Out path, or <Cancel> to replace", {});
      auto model = needModel();
      if (!model) return false;
      return RunLibraryJob(
          "Set/Reset tp, ts and hypocenter data",
          [catalogue, output, model](const std::string& folder, std::string* why,
                                     platform::JobControl& job, QZ_LibraryTally* tally) {
            // The lambda holds the shared pointer, which keeps the model alive for as long as the
            // worker uses the raw one.
            return QZ_GmapSeisEvt::AttachCatalogueFolder(catalogue, folder, output, model.get(),
                                                         why, &job, tally);
          });
    }
    case 1:
    case 2: {
      float f1 = 0.1f, f2 = 5.0f;
      // PickLoadedSet is given no band, so the typed one must have reached the layer's settings
      // through ReadMagnitudeBand before the call.
      if (action == 2 && !ReadMagnitudeBand(&f1, &f2)) return false;
      if (!PickingModel()) {
        Say("The automatic picks need the layered model of the earth-model layer.");
        return false;
      }
      // Items 1 and 2 become flags 0 and 1, the second adding the magnitude to the picks; items 3
      // and 4 are mapped the same way for the folder.
      layer->PickLoadedSet(action - 1);
      for (int i = 0; i < int(set->stations.size()); ++i)
        WriteStationRow(i, set->stations[size_t(i)].get(), true);
      if (action == 2) {
        message_ = SeisSheetFormat("ML=%.2f", layer->lastLocalMagnitude);
        // A value of -9 stands for no magnitude, as in case 13, and then the event keeps its own.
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
      return RunLibraryJob(
          action == 3 ? "Fill tp, ts(AIC)" : "Fill tp, ts(AIC), ML",
          [flag, model, f1, f2, sn](const std::string& folder, std::string* why,
                                    platform::JobControl& job, QZ_LibraryTally* tally) {
            return QZ_GmapSeisEvt::PickLibraryFolder(folder, flag, model.get(), f1, f2, sn, why,
                                                     &job, tally);
          });
    }
    case 5: {
      if (!needFolder()) return false;
      if (platform::BackgroundJob::Refuse()) return false;
      // The sets are read on the worker; what they give replaces the
      // layer's events once all are read (a stopped read changes nothing).
      const std::string folder = t.folder;
      const float ratio = t.minSN, zone = layer->timeZone;
      // The worker fills this list and the closing step moves it into the layer, so the layer's
      // events are not touched from the worker.
      auto found = std::make_shared<std::vector<QZ_LibraryEvent>>();
      QPointer<CGridSeis> self(this);
      message_ = "Collect phase data runs over " + folder;
      return platform::BackgroundJob::Start(
          "Collect phase data from SACs",
          [found, folder, ratio, zone](platform::JobControl& job) {
            *found = QZ_GmapSeisEvt::ReadLibraryEvents(folder, ratio, zone, &job);
          },
          [self, found, folder](const platform::JobOutcome& o) {
            if (!self) return;
            QZ_GmapSeisEvt* l = self->EventLayer();
            if (!l) return;
            if (o.stopped) {
              self->Say("Collect phase data stopped by the user after " +
                        std::to_string(found->size()) +
                        " set(s); the events were left as they were");
              return;
            }
            if (!o.error.empty()) {
              self->Say("Collect phase data failed: " + o.error);
              return;
            }
            const int n = l->TakeLibraryEvents(std::move(*found), true);
            if (self->doc_) l->Project(self->doc_->GetProjection());
            self->pageStart_ = 0;
            // The tab is laid out in full because the new list may be shorter, and a refresh would
            // leave rows of the old one standing.
            self->BuildTemplateSection(false);
            self->Send(kSeisHintMap);
            if (n <= 0)
              self->Say("No SAC set (*.sacs) with a readable SAC header was found in " + folder);
            else
              self->Note(std::to_string(n) + " event(s) collected from " + folder);
          },
          this);
    }
    case 6: {
      if (!needFolder()) return false;
      const std::string output =
          platform::FileDialog::AskFolder("Select folder for saving SAC or SACex files.", {});
      if (output.empty()) return false;  // a cancelled dialog writes nothing
      // A copy, because t refers into the layer, which can change while the worker runs.
      const QZ_EventWaveSettings settings = t;
      return RunLibraryJob("Make SACs for TM",
                           [output, settings](const std::string& folder, std::string* why,
                                              platform::JobControl& job, QZ_LibraryTally* tally) {
                             return QZ_GmapSeisEvt::SaveEventTraceFolder(folder, output, settings,
                                                                         why, &job, tally);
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
      // Written as a negation so that a NaN is refused together with the starting value -9.
      if (!(m > -9)) {
        // No station gave a magnitude: the headers and the event keep theirs.
        Say("No local magnitude: no selected station with E and N traces, a defined distance "
            "and depth and a signal above the S/N limit gave one. The event and the SAC headers "
            "keep their magnitude.");
        return false;
      }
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
      // A factor of 0 would wipe out the samples and a NaN would spoil them, so both are refused
      // before the question is asked.
      if (!std::isfinite(gain) || !(gain > 0)) {
        Say("The gain factor must be a positive number, e.g. G *=2.08");
        return false;
      }
      if (platform::MessageBox::Show(
              "This will change the amplitude of waveforms in all sacs files, are you sure?",
              platform::MB_YESNO) != platform::IDYES)
        return false;
      return RunLibraryJob(
          "Gain correction", [gain](const std::string& folder, std::string* why,
                                    platform::JobControl& job, QZ_LibraryTally* tally) {
            return QZ_GmapSeisEvt::GainLibraryFolder(folder, gain, why, &job, tally);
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
      // library, on the worker over a copy of the layer; the loaded file is
      // read again afterwards.
      if (platform::BackgroundJob::Refuse()) return false;
      std::string source = platform::FileDialog::AskFolder("Specify path of template library", {});
      if (source.empty()) return false;
      if (source.back() != '/') source += '/';
      // The source folder was asked for above; this one is the library that receives the sets. It
      // has to be known before the layer is copied, because the worker ignores the folder it is
      // handed and relies on the copy.
      if (!needFolder()) return false;
      const std::string ext = GetExtension(set->filePath);
      const std::string pattern = source + "*" + (ext.empty() ? "" : "." + ext);
      // Members are destroyed in reverse order, so the event layer goes before the earth and net
      // layers made along with it. Keep it below them.
      struct Copy {
        std::unique_ptr<QZ_GmapSeisNet> net;
        std::unique_ptr<QZ_GmapEarth> earth;
        std::unique_ptr<QZ_GmapSeisEvt> events;
        std::string lastSource;
      };
      auto copy = std::make_shared<Copy>();
      copy->events = layer->TemplateWorkerCopy(&copy->net, &copy->earth);
      const std::size_t count = layer->quakes.size();
      return RunLibraryJob(
          "Add to template lib",
          [copy, pattern, source, ext](const std::string&, std::string* why,
                                       platform::JobControl& job, QZ_LibraryTally* tally) {
            const int saved = copy->events->SaveEventWaveformFiles(pattern, {}, nullptr, &job,
                                                                   tally, &copy->lastSource);
            // A reason is given only when nothing was saved and the user did not stop the run,
            // since a stop has its own text.
            if (saved <= 0 && !job.StopRequested())
              *why = !copy->events->LastError().empty()
                         ? copy->events->LastError()
                         : "no file *" + (ext.empty() ? std::string() : "." + ext) + " of " +
                               source + " gave a trace to save";
            return saved;
          },
          [copy, count, self = QPointer<CGridSeis>(this)](QZ_GmapSeisEvt& l,
                                                          const QZ_LibraryTally&) {
            // What the run changed of the layer: the current event and the
            // magnitude the arrivals took; then the last set saved is linked,
            // which may add its event to the list.
            if (l.quakes.size() == count) l.currentEvent = copy->events->currentEvent;
            if (copy->earth && l.GetEarthLayer())
              l.GetEarthLayer()->eventMagnitude = copy->earth->eventMagnitude;
            if (!copy->lastSource.empty()) l.LinkWaveformsToEvent(copy->lastSource, 1023, 1, 1);
            if (l.quakes.size() != count && self && self->doc_) {
              l.Project(self->doc_->GetProjection());
              self->Send(kSeisHintMap);
            }
          });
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
      // The path before the call tells whether another set was loaded; if it is the same
      // afterwards, the frame is not told.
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
      // A set read from "a/x.mseed" is saved beside it as "a/x.sacs", so the source file is not
      // overwritten; a .sacs file is.
      path = SeisSheetSacsTarget(path);
      if (QZ_WaveData::ExportSacs(path, set, 0, 0, -1, 1, 0) != 0) {
        Say("Cannot write " + path);
        return false;
      }
      Note("Saved the set to " + path);
      return true;
    }
    default: return false;
  }
}

// Routes the tab's clicks and list choices by row and column. Settings go straight into the
// layer's templ, and the actions go to RunEventAction.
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
    // These are the items that call ReadMagnitudeBand, and 15 reads the number after "=". A new
    // action that reads this cell needs its starting text here.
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
    // Only the reading happens inside OnTab; the action runs after it, as it opens dialogs and
    // writes to tabs by itself.
    OnTab(kEventTab, [&] { action = ParseChoiceNumber(QuickGetText(1, 6).c_str()); });
    RunEventAction(action);
  } else if (msg == platform::kGridButtonClick && row == 7 && col == 3) {
    // A typed time zone reaches the layer when this button is clicked; until then the old one
    // stays in force.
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
