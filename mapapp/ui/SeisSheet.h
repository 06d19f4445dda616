#pragma once
// The waveform sheet of the waveform window: five tabs over the map
// document's event layer and its loaded set. "Event" pages through the
// catalogue fifty events at a time and holds the template settings,
// "Station" lists the set's stations with their picks and selection; the
// "Wave" tab keeps the window, scale and pick rows the trace views refresh.
// The sheet keeps no copies: every cell is written from the layer and read
// back into it when edited.
#include <functional>
#include <string>
#include <vector>

#include "app/GridFit.h"
#include "app/GridHostView.h"

class CTerrovaDoc;
class CSeisFrame;
class CStationObj;
class QZ_GmapSeisEvt;
class QZ_GmapEarth;
struct QZ_CapParams;
struct QZ_CapRunSummary;
class QZ_WaveData;
class QZ_Earth_LayEHS;
struct QZ_EqEvent;
struct QZ_LibraryTally;
namespace platform {
class JobControl;
}

class CGridSeis : public QZ_GridFit {
  Q_OBJECT
public:
  enum : int { kEventTab = 0, kStationTab = 1, kWaveTab = 2, kHypoTab = 3, kCapTab = 4 };
  static constexpr int kEventsPerPage = 50;
  static constexpr int kFirstRow = 10;
  static constexpr int kMenuSelectAll = 1021, kMenuUnselectAll = 1022,
                       kMenuUnselectFollowing = 1023;
  static constexpr unsigned kCurrentColour = 0x0000ff00;   // RGB(0,255,0)
  static constexpr unsigned kPreviousColour = 0x00807fff;  // RGB(255,127,128)

  CGridSeis() = default;
  void SetDocument(CTerrovaDoc* doc) { doc_ = doc; }
  CTerrovaDoc* Document() const { return doc_; }
  QZ_GmapSeisEvt* EventLayer() const;
  QZ_WaveData* WaveData() const;

  // ---- kit notifications
  void OnSetup() override;
  void OnSH_LClicked(int col, long row, bool pressed) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  bool OnMenuStart(int col, long row, int section) override;
  void ShowHelp(int col, long row) override;
  void OnCellEdited(int col, long row, const char* text) override;

  // ---- tabs
  void RebuildSheets();
  void BuildTemplateSection(bool refresh);
  void WriteEventRow(int e);
  void SelectEventRow(int e);
  void RefreshCurrentEventRow();
  void BuildStationSheet(bool keepHead);
  void WriteStationRow(int i, CStationObj* station, bool rowOnly);
  void ShowStation(int i);
  void SelectStation(int i);
  void ShowStationOf(const CStationObj* station);
  void SelectStationOf(const CStationObj* station);
  void BuildWaveSheet();
  void BuildHypoSheet();
  // The current event located from the loaded set's picks through the
  // location dialog (SeisSheetHypo.cpp): 1 after OK, 0 after Cancel or
  // without an event, a set or a projection.
  int LocateSingleEvent();
  void BuildCapSheet();
  // The gCAP tab's cells into the CAP parameters of the earth-model layer.
  void ReadCapSheet(QZ_CapParams& p);
  // "7-Run.." of the gCAP tab: 2 the first-motion mechanism of the loaded
  // set (at depth hs km, polarity threshold) into the source record and
  // the result table, 4 its focal-sphere page in "X-Ys graph", 5 the
  // mechanism appended to a catalogue the user names. False when nothing
  // was done.
  bool RunCapItem(int item, float hs, float threshold);
  // The velocity model of the gCAP rows: asked for and read; its folder
  // becomes the earth layer's model folder and the CAP's Green-function
  // base folder (a cancelled dialog keeps both). False when the dialog was
  // cancelled and stopOnCancel, or when the file holds no model.
  bool AskCapVelocityModel(bool stopOnCancel);
  // "7-Run.." 0 "Start for gCAP", 1 "(R,T,Z) CAP" (every depth of
  // depthText, at most 50, on the worker thread with progress and Stop; the
  // depths into the result table, the best mechanism into the source
  // record and the result page) and 3 "P/S ratio". False when nothing
  // started.
  bool RunCapInversionItem(int item, const std::string& depthText);
  // "6-Syn.." after the shared preparation: 0 by depth, 1 by distance, 2 by
  // azimuth (written as SAC files on the worker thread), 3 the selected
  // stations into the working set and one SAC set.
  bool RunCapSynthetics(int item, float hs, float r, float az, float mw);
  // "Do.." of row 23: CAP working folders of the event library's sets from
  // magnitude `threshold` on (worker thread).
  bool PrepareCapWorkingFolders(float threshold);
  // A result line in the frame's status bar (and LastMessage).
  void Note(const std::string& text);
  // The depths of a finished "(R,T,Z) CAP" run into the result table and
  // the best one into the source record and the result page.
  void ShowCapDepthResults(const std::vector<QZ_CapRunSummary>& found,
                           const std::vector<std::string>& results, bool stopped,
                           const std::string& error);
  // The map's earth-model layer (made on first use).
  QZ_GmapEarth* EarthLayer() const;
  void UpdateScaleRows();
  // The "Ascl" row's mode: 0 the record's scale, 1 one scale that fits the
  // largest shown trace into its row, 2 each trace fitted to its row.
  bool SetScaleMode(int mode);
  // Row 4 of the Wave tab for an entry of the processing list, and the
  // entry run on the loaded set (false: nothing changed).
  void WriteUtilityParameters(int entry);
  // "Do.." of the Event tab's row 6 (false: nothing done). The batch
  // actions run over the template library on the worker thread (progress
  // and Stop in the status bar); the loaded file is read again afterwards.
  bool RunEventAction(int action);
  // The Station tab: the window moved by "<<.. "/">>..", "Refresh.." (the
  // codes of (1,0), (2,0) and the values of row 2 into the current
  // station), and the "Do.." of rows 4 to 8 with the choice of the row.
  bool MoveStationWindow(bool forward);
  bool RefreshStationFromCells();
  // "set.. " (the shown station) and "to all..": the factor of (1,1),
  // a number above 0, or a message.
  bool SetStationAmplification(bool all);
  bool RunStationAction(int row, int choice);
  // "Refresh phase data": two phase records per station into the event,
  // t1, t2 and the pick indexes of every trace with a SAC header.
  void RefreshEventPhases(QZ_EqEvent& e);
  // "Tp, Ts of given V-model": distance, azimuth and the model's P and S
  // times of every station for the event (false without a model); stations
  // without a position are passed over (counted in *unplaced).
  bool StationTimesFromModel(const QZ_EqEvent& e, int* unplaced = nullptr);
  // A station with a position: records that carry none (miniSEED without a
  // station volume) read as 0 N 0 E, a missing one as a longitude below -180.
  static bool StationPlaced(const CStationObj& s);
  // "!!Shift waves of Ref,": each reference trace moved by its t1 offset.
  static void ShiftReferenceTraces(const QZ_WaveData& set, QZ_WaveData& ref);
  bool RunWaveUtility(int entry);
  // The spectral settings reset for the loaded set (rate 1/DELTA and the
  // magnitude of trace 0's SAC header; Welch window, no H/V plot), the
  // spectrum rows 21 to 35 built and refreshed from them, an edit of one
  // of their cells read back (false: not a number the row takes), and
  // their lists and check boxes (SeisSheetSpectra.cpp).
  void ResetSpectrumSettings();
  void BuildSpectrumRows();
  void WriteSpectrumRows();
  bool SpectrumRowEdited(int col, long row, const char* text);
  int OnSpectrumRowNotify(int col, long row, long msg, intptr_t param);
  // "Run.." of row 6: 0 automatic P picks by AIC on every trace, 1 the FFT
  // spectrum of the current trace into the result table.
  bool RunWaveFunction(int entry);
  // "Do.." of row 37: the source-spectrum fit of 0 the current trace, 1 the
  // event (the fit table), 2 the event's observed and model spectra; the
  // results into rows 34 to 36 and the result table shown.
  bool RunSpectrumWork(int entry);
  // Works 3 to 5 of row 37: every set of the event library fitted on the
  // worker thread, one row per event into the result table (rowLimit > 0:
  // at most that many rows; mode 1 also a PS0 file, -1 also each set's
  // fit table beside it; ps0: the answer of the save dialog, asked when
  // empty). False when no run started.
  bool RunLibrarySpectra(int rowLimit, int mode, const std::string& ps0 = {});
  // "Ap=>Az,Ad..": the three P amplitudes of row 8 into the current
  // station's traces, and their direction as its P azimuth and incidence.
  bool AmplitudesToAngles();
  // "Do.." of row 5: the file utilities (folder: the answer of the folder
  // dialog, asked when empty). False when nothing was done.
  bool RunFileUtility(int entry, const std::string& folder = {});
  // Entries 2 (resampling to the earth model's Green-function dt), 3 (cut
  // to the window of row 0), 6 and 7 (one SAC file per trace, 7 in a
  // folder per event) and 15 (the SACs correction) of the same list
  // (SeisSheetSpectra.cpp).
  bool RunMoreFileUtility(int entry, const std::string& folder);
  // Rows 15, 18, 19 and 41 to 49 (wavelet options, FTAN ranges, the
  // Rayleigh-wave rows) built, and their cells acted on.
  void BuildMoreWaveRows();
  int OnMoreWaveRowNotify(int col, long row, long msg, intptr_t param);
  // An edit of the Gabor width (1, 15) or the amplitude range (1, 19).
  bool WaveletRowEdited(int col, long row, const char* text);
  // "Do.." of row 49: the strain profiles of a Rayleigh wave to 50 km into
  // the result table.
  bool RunRayleighProfile();
  void UpdatePAmplitudeRows();
  void UpdatePickTimeRows();
  void RefreshPickRows();

  // The five notify slots: (control id, column, row, message, parameter).
  int OnEventSheetNotify(long id, int col, long row, long msg, intptr_t param);
  int OnStationSheetNotify(long id, int col, long row, long msg, intptr_t param);
  int OnWaveSheetNotify(long id, int col, long row, long msg, intptr_t param);
  int OnHypoSheetNotify(long id, int col, long row, long msg, intptr_t param);
  int OnCapSheetNotify(long id, int col, long row, long msg, intptr_t param);

  // The reference a help cell opens ("" for none): the word after "?=".
  static std::string HelpReference(const std::string& cell, long row);

  int PageStart() const { return pageStart_; }
  long CurrentEventRow() const { return currentEventRow_; }
  int CurrentStation() const { return currentStation_; }
  // The last message shown to the user (tests read it).
  const std::string& LastMessage() const { return message_; }
  // The last reference opened by a help cell.
  const std::string& LastReference() const { return reference_; }

private:
  using LibraryWork = std::function<int(const std::string& folder, std::string* why,
                                        platform::JobControl& job, QZ_LibraryTally* tally)>;
  // What a finished (or stopped) batch changes of the layer, on the
  // window's thread before the loaded set is read again.
  using LibraryApply = std::function<void(QZ_GmapSeisEvt& layer, const QZ_LibraryTally& tally)>;
  bool RunLibraryJob(const std::string& what, LibraryWork work, LibraryApply apply = {});
  bool ReadMagnitudeBand(float* f1, float* f2);
  QZ_Earth_LayEHS* PickingModel() const;
  CSeisFrame* Frame() const;
  void Send(long hint);
  void Say(const std::string& text);
  void EventRowEdited(int col, long row, const char* text);
  // Runs f with the sheet switched to tab, then switches back.
  template <class F>
  void OnTab(int tab, F f) {
    const int was = GetSheetNumber();
    if (was != tab) SetSheetNumber(tab);
    f();
    if (was != tab) SetSheetNumber(was);
  }
  // ---- the gCAP tab (SeisSheetCap.cpp)
  // The magnitude and depth the tab starts from: the current event's, else
  // those of the loaded set's first SAC header, else 4.0 and 2.0 km.
  void CurrentEventMagnitudeDepth(float& mw, float& depth) const;
  // An edit of the magnitude cell (3, 5): the CAP rise time and duration.
  void CapMagnitudeEdited(const char* text);

  CTerrovaDoc* doc_ = nullptr;
  int pageStart_ = 0;
  long currentEventRow_ = -1;
  int currentStation_ = -1;
  long firstEventRow_ = 0;
  long firstStationRow_ = 0;
  std::string message_;
  int capBadGridRow_ = -1;  // the gCAP grid row whose text is no range
  std::string reference_;
};

class CGridSeisView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridSeisView(QWidget* parent = nullptr);
  CGridSeis* Sheet() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void RefreshCurrentEventRow();
};
