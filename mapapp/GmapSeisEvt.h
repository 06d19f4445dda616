#pragma once
// The seismic-event layer of a map document: catalogue events with their
// phase picks and relocated hypocentres. It reads bulletins and phase files
// in eight layouts, writes the station and phase files of double-difference
// relocation, attaches and applies relocation results, and makes the phase
// and relocation statistics tables. One filter pass (FilterEvents) decides
// which events are shown; the drawing and every batch tool use its states.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapapp/EqLocation.h"
#include "maplayers/GmapPsEq.h"
#include "waveform/FilterDesign.h"
#include "waveform/SpectrumSettings.h"

class QZ_EqLocation;
namespace platform {
class JobControl;
}
class QZ_Hodogram;
class QZ_Wavelet;
class CStationObj;
struct QZ_WaveletSettings;
class QZ_Earth_LayEHS;

class QZ_GmapSeisNet;
class QZ_GmapMesh;
class QZ_GmapEarth;
class QZ_WaveData;
struct QZ_SacHeader;

// What a library batch has done so far, kept as each set lands, so that a
// stopped batch tells what it wrote.
struct QZ_LibraryTally {
  int written = 0;    // sets written
  int unchanged = 0;  // sets that already held the change, left alone
  std::string last;   // the path of the last set written
};

// One arrival of an event at a station.
struct QZ_PhasePick {
  char station[12] = {};  // network and station code joined (at most 11 characters)
  char phase[4] = {};     // first character 'P' or 'S'
  float time = 0;         // seconds after the event's origin
  float weight = 1;
  float polarity = 0;  // first motion +1 up, -1 down, 0 unknown
};

// A relocated hypocentre attached to an event.
// One station of an event-set correction file.
struct QZ_SacsCorrection {
  std::string station;
  float value = 0;
  float gain[3] = {1, 1, 1};
};

struct QZ_RelocatedHypocentre {
  std::int16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0;
  float magnitude = 0, second = 0, depth = 0;
  double latitude = 0, longitude = 0;
  float x = 0, y = 0, z = 0;
  float ex = 0, ey = 0, ez = 0;
  std::int16_t nccp = 0, nccs = 0, nctp = 0, ncts = 0;
  float rcc = 0, rct = 0;
  std::int32_t cluster = 0;
};

// What the event layer keeps of an event beside its catalogue record
// (QZ_EqEvent: the horizontal error is errorX (errorY the same), the
// vertical error errorZ, the sequence number cluster).
struct QZ_SeisEvtData {
  std::int32_t id = 0;
  float rms = 0;
  std::vector<QZ_PhasePick> picks;
  std::unique_ptr<QZ_RelocatedHypocentre> relocated;
};

// What one set of an event library gives: its stations, and (when it has a
// SAC header) its event with the picks.
struct QZ_LibraryEvent {
  std::vector<std::unique_ptr<CStationObj>> stations;
  bool hasEvent = true;
  QZ_EqEvent event;
  QZ_SeisEvtData data;
};

// The settings of a VelEst run, kept by the event layer.
struct QZ_VelEstSettings {
  float zMin = 0.0f, dMax = 200.0f, vAdj = 0.2f, zAdj = 5.0f;
  int lowVelocity = 0, nSP = 1, nMode = 0;
  float unused = 0.5f, vpvs = 1.73f;
  int nVmodel = 1;
  float dampT = 0.01f, dampXY = 0.01f, dampZ = 0.01f, dampV = 1.0f, dampSC = 0.01f;
  float delMin = 0.01f;
  int stCor = 1, maxIter = 5, invRatio = 1;
};

// The template settings of the waveform sheet's Event tab: the library
// folder and its format (0 one SAC set per event, 1 one SAC file per trace),
// the selection bounds, the sampling rate and the window around the origin.
struct QZ_EventWaveSettings {
  std::string folder;
  int format = 0;
  float minSN = 2.0f;
  float maxDistance = 100.0f;  // km
  float minMagnitude = 0.0f;
  int samplingRate = 100;
  float secondsBefore = 5.0f, secondsAfter = 55.0f;
  float zoneHours = 0.0f;  // time-zone offset of phase data and file names
  std::string winFolder;   // the last top folder of WIN loads
};

// A source-spectrum run over the event sets (".sacs") of a library folder:
// its inputs, and what it did.
struct QZ_SourceSpectraRun {
  std::string folder;            // the library's event-waveform folder
  QZ_SpectrumSettings settings;  // the fit settings; the last set's results after the run
  int rowLimit = 0;              // > 0: the run ends at that many rows
  float mlSnLimit = 2.5f;        // the local magnitude's first signal-to-noise limit
  int mode = 0;                  // 0 the table only; 1 also ps0Path; -1 also each set's fit table
  std::string ps0Path;           // the PSDATA table (and its "_SACs_name" list); empty: none
  std::string startText;         // the time window's start as text
  double timeOrigin = 0;         // Julian day of time 0 (0: the day of the first row)
  // Results: rows, sets examined, "<set>: why" of each set without a row,
  // the user's Stop, a file that could not be written.
  int rows = 0, sets = 0;
  std::vector<std::array<double, 35>> values;  // the rows, in the table's column order
  std::vector<std::string> skipped;
  std::vector<std::string> mlNotes;  // "<set>: why" of each row whose ML is -9
  bool stopped = false;
  std::string error;
};

// Largest number of picks one event keeps.
constexpr int kQZ_MaxPicksPerEvent = 1000;

class QZ_GmapSeisEvt : public QZ_GmapPs_EQ {
public:
  QZ_GmapSeisEvt(const std::string& path, const std::string& name);
  ~QZ_GmapSeisEvt() override;

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int ReadFile(int flag = 0) override;
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  int Project(QZ_GeoProj* proj) override;
  // Writes the events the filter pass shows (inside the polygon when one is
  // given) in the catalogue's formats, chosen by the extension as the
  // catalogue does. The number of events written.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  int ImportFile(QZ_GeoProj* proj, int useRegion) override;
  int DeleteAllPoints() override;

  // ---- links ----
  int SetSeisNetLayer(QZ_GmapSeisNet* layer) {
    net_ = layer;
    return 1;
  }
  QZ_GmapSeisNet* GetSeisNetLayer() const { return net_; }
  // The earth-model layer is a link that may stay null.
  int SetEarthLayer(QZ_GmapEarth* layer) {
    earth_ = layer;
    return 1;
  }
  QZ_GmapEarth* GetEarthLayer() const { return earth_; }
  // The surface elevation (m) of the linked earth model; 0 without one.
  // Set by the host that owns the earth-model layer.
  float surfaceElevation = 0;
  // The layered model of the linked earth-model layer (not owned), or null;
  // set by the same host. The locator traces its rays in it.
  QZ_Earth_LayEHS* earthModel = nullptr;

  // ---- waveform sets (GmapSeisEvtWave.cpp) ----
  // The loaded waveform set (null before a load) and the second set of
  // reference, synthetic or twin waveforms (null when none was made).
  QZ_WaveData* GetWaveData() const { return wave_.get(); }
  // The working set; with refresh first rebuilt from the loaded set: its
  // set header, a copy of every station, and per trace a trace of the same
  // length with its headers (the samples are the caller's to fill).
  QZ_WaveData* GetWorkingWaveData(bool refresh = false);
  // A ".sacs" file read as the working set of comparison waveforms: each
  // trace kept only when the loaded set has one of the same network,
  // station and component, the pair then cut to a common start. The traces
  // read (0: no working set; LastError says why).
  int LoadComparisonWaveforms(const std::string& path);
  // A reference, synthetic or twin waveform file as the working set.
  int LoadReferenceWaveform(const std::string& path) { return LoadComparisonWaveforms(path); }
  // The loaded and working sets exchange roles (false without both).
  bool SwapWaveData();
  // Reads a waveform file (SAC set ".sacs", SAC, WIN, WIN32, SEED, SEG-2,
  // GSE2.1) into a new set that replaces the loaded one; the number of
  // traces read, 0 when the file gave none (LastError says why; the loaded
  // set then stays).
  int LoadWaveformFile(const std::string& path);
  // The SAC files of a list (a drop) read as one set that replaces the
  // loaded one; names that are no local file are left out. The number of
  // traces, 0 when none could be read (the loaded set then stays).
  int LoadSacSet(const std::vector<std::string>& names);
  // SAC files read into one set that replaces the loaded one (a drop of
  // several SAC files); the traces read, 0 when none (LastError says why).
  int LoadSacFileSet(const std::vector<std::string>& paths);
  // A set made elsewhere becomes the loaded set (its stations selected, its
  // display reset); the working set and the hodogram go, the current
  // event stays.
  void AdoptWaveData(std::unique_ptr<QZ_WaveData> set);
  // The display of a set as the waveform window first shows it: reset
  // (window, scales), each trace fitted to its row (normalisation 1; the
  // sheet's "Ascl" list and the "No norm." command go back to the
  // record's amplitude scale).
  static void InitWaveDisplay(QZ_WaveData& set);
  // The stations of a set without a position (miniSEED without station
  // headers, WIN, SEG-2) take those of the linked network's stations of the
  // same code, with their traces' receiver fields and SAC STLA, STLO, STEL.
  // The stations placed.
  int PlaceStationsFromNetwork(QZ_WaveData& set) const;
  // The reader of a waveform file chosen by its name; null for a name no
  // reader takes.
  static std::unique_ptr<QZ_WaveData> MakeWaveSetFor(const std::string& path);
  // Splits a WIN folder load text "root...YYMMDDhhmm_minutes" (the length is
  // the number after the last "_"); false for another text.
  static bool SplitWinLoadText(const std::string& text, std::string* root, std::string* start,
                               int* minutes);
  // Loads the file (or WIN folder text) and, unless link is negative, makes
  // the catalogue event recorded by the set current: the first event not
  // before the record start, when it lies less than 0.8 record lengths
  // after it. Without one and with link above 0 an event is made from the
  // set. The traces read (0: the loaded set stays, LastError says why).
  // value and mode are handed to the earth-model layer's arrivals.
  int LinkWaveformsToEvent(const std::string& path, int value, int mode, int link);
  // The linking step of LinkWaveformsToEvent on the set already loaded (a
  // SAC set of a drop or a folder): the catalogue event the record holds
  // becomes current, else (link above 0) one is made from the set.
  // With a matching event and the earth-model layer: the event's hypocentre,
  // picks and theoretical arrivals go into the set's SAC headers (mode above
  // 0 also cuts the set to start at the origin).
  void LinkLoadedSetToEvent(int link, int mode = 0);
  // The waveform set of catalogue event e: the template folder's
  // "<time tag>.sacs" when it exists, else the file an open dialog titled
  // with that path names (cancelled: 0, nothing changes). A ".sacs" file
  // keeps the current event; another file is linked as a load would. The
  // traces read, 0 when none.
  int LoadEventWaveformSet(int e, int value, int mode);
  // Makes event index current (0 when out of range; index is set to the
  // event chosen). Without a loaded set that is all; with one, the template
  // folder must hold entries of the event ("No any waveform found for this
  // event" and the current event stays otherwise) and the event's set is
  // loaded. The chosen event, null for an empty catalogue.
  QZ_EqEvent* SelectEvent(int* index);
  // The template folder's entries named by the event's time tag (the tag
  // itself, or the tag followed by '.' or '_'), each a station record whose
  // code is the entry's name, in name order. The list is the caller's own:
  // what it held is dropped, no set's stations are touched.
  void CollectEventEntries(const QZ_EqEvent& e,
                           std::vector<std::unique_ptr<CStationObj>>& list) const;
  // Adds the loaded set (path given: that file linked first) to the
  // template library by its format: one "<name>.sacs" set (format 0) or one
  // "<name>_<station>_<channel>.sac" file per trace (format 1), name the
  // current event's time tag (else the file name). Each trace of a
  // selected, named station within the maximum distance with a pick is cut
  // from secondsBefore before the origin for secondsAfter seconds, brought
  // toward the sampling rate; the event must reach the minimum magnitude
  // and, with a projection, lie in its region. The traces saved.
  int SaveEventWaveforms(const std::string& path = {}, const std::string& folder = {},
                         const QZ_GeoProj* proj = nullptr);
  // SaveEventWaveforms for every file of path's folder with path's
  // extension (no hidden names, no folders), in name order; the last file
  // that saved traces is loaded again and linked. The traces saved in all.
  int SaveEventWaveformsOfFolder(const std::string& path, const std::string& folder = {},
                                 const QZ_GeoProj* proj = nullptr);
  // The saving of SaveEventWaveformsOfFolder without the final load: with a
  // job, its progress and its Stop between files (a stopped run returns what
  // it saved); the tally counts the files that saved traces and names the
  // library set of the last (format 1: that file), *lastSource that file.
  int SaveEventWaveformFiles(const std::string& path, const std::string& folder,
                             const QZ_GeoProj* proj, platform::JobControl* job,
                             QZ_LibraryTally* tally, std::string* lastSource);
  // A layer of its own for SaveEventWaveformFiles on the worker: the events
  // with their picks, the current event, the template settings and zone,
  // a copy of the network's stations in *net and of the earth-model layer's
  // layers in *earth. The run on the copy saves what the run on this layer
  // saves.
  std::unique_ptr<QZ_GmapSeisEvt> TemplateWorkerCopy(std::unique_ptr<QZ_GmapSeisNet>* net,
                                                     std::unique_ptr<QZ_GmapEarth>* earth) const;
  // The layer's filter designed with the four corners (Hz) times the first
  // trace's sampling interval; false without traces or when the design fails.
  bool DesignFilter(int type, float f1, float f2, float f3, float f4, float a, float b);
  // Set when a layer command loaded a set the waveform window should show;
  // reading clears it.
  bool TakeWaveWindowRequest() {
    const bool w = waveWindowWanted_;
    waveWindowWanted_ = false;
    return w;
  }
  // Set when a layer command changed the events' hypocentres (the map then
  // counts as modified); reading clears it.
  bool TakeEventsChanged() {
    const bool c = eventsChanged_;
    eventsChanged_ = false;
    return c;
  }
  // Appends a copy of the event unless one lies within 0.1 s of it; the
  // index of the new event, or -1.
  int AddEventFromWaveform(const QZ_EqEvent& e);
  // The record start of the loaded set as an event record (false without
  // a set or with an unreadable date).
  bool RecordStart(QZ_EqEvent* start) const;
  // The record step files on in the loaded set's event-file series (the
  // set reads it; the set stays as it was when there is none), its first
  // station current. 1 with a loaded set, else 0.
  int LoadEventWaveform(int step);
  // Moves the loaded set's record time and every SAC reference time by the
  // hours (the files stay until saved); false without a set or with an
  // unreadable record time.
  bool ShiftRecordTime(double hours);
  // ---- template library and automatic picks (GmapSeisEvtPicks.cpp) ----
  // P and S of one station (trace indices of its traces, three used) by the
  // AIC split of AR models around the times of the layered model, with
  // distance, azimuth, travel-time derivatives, amplitudes and ratios in
  // the SAC headers; false when a window runs past the trace's end (the P
  // results then stay) or the station cannot be picked.
  static bool PickStationTraces(QZ_WaveData& set, const int* index, int count,
                                const QZ_Earth_LayEHS* model);
  bool PickStation(const int* index, int count);
  // Every station with three traces picked; flag 1 also writes the local
  // magnitude (or -9) into user0. The stations picked.
  static int PickSetStations(QZ_WaveData& set, int flag, const QZ_Earth_LayEHS* model,
                             float bandLow, float bandHigh, float snLimit, float* ml);
  int PickLoadedSet(int flag);
  // The local magnitude of a set (Hutton & Boore's attenuation, a
  // Wood-Anderson gain of 2080 on the mean E and N amplitudes), the band
  // moved between passes: the station magnitudes of the last pass, ml -9
  // when none.
  static int EstimateLocalMagnitudeOf(QZ_WaveData& set, float bandLow, float bandHigh,
                                      float snLimit, float* ml);
  int EstimateLocalMagnitude(float* ml);
  int LocalMagnitude(float* ml);
  static float StationLocalMagnitude(double amplitudeE, double amplitudeN, double hypocentralKm);
  static float CombineStationMagnitudes(std::vector<float> magnitudes);
  float lastLocalMagnitude = -9;
  // Appends one event block to a HybridMT input file: the event line (its
  // origin, the count, the projected epicentre in m, the height -1000 x depth
  // and 2700) and one line per selected vertical trace with a measured first
  // P pulse (its amplitude, the station's projected position and elevation in
  // m; "!A=" repeats the pulse amplitude, "SN=" its level ratio, "T_2=" its
  // duration). The earlier blocks stay. The lines written, 0 without a
  // loaded set or event, -1 (the file untouched, *why said) when the file
  // cannot be read or written.
  static int WriteHybridMTInputOf(QZ_WaveData& set, const QZ_GeoProj* proj, const QZ_EqEvent* event,
                                  const std::string& path, std::string* why);
  int WriteHybridMTInput(const QZ_GeoProj* proj, const QZ_EqEvent* event, const std::string& path);
  // Every trace of the loaded set against the trace of the same station and
  // channel of the reference set over the samples [first, first + count):
  // the lag (s, positive when the reference comes later) of the largest
  // normalised correlation within a quarter of the window, one table row per
  // pair ("R" km, "Az" deg, "dt" s, "cc"). The pairs; 0 (table untouched)
  // when none match.
  static int CrossCorrelateSets(const QZ_WaveData& set, const QZ_WaveData& reference, long first,
                                long count, QZ_MultiVarObj* table);
  // Batches over the "*.sacs" sets of a folder, each read, changed and
  // written back through the atomic writer; the sets written, the files
  // that could not be written named in *why. With a job: progress and Stop
  // (a stopped batch returns what it wrote until then); with a tally, each
  // set is counted as it lands. The gain batch leaves a set alone that
  // already holds the same correction ("gc=2.08" in kinst).
  static int PickLibraryFolder(const std::string& folder, int flag, const QZ_Earth_LayEHS* model,
                               float bandLow, float bandHigh, float snLimit, std::string* why,
                               platform::JobControl* job, QZ_LibraryTally* tally = nullptr);
  static int GainLibraryFolder(const std::string& folder, float gain, std::string* why,
                               platform::JobControl* job, QZ_LibraryTally* tally = nullptr);
  int PickLibrary(int flag);
  int CorrectLibraryGain(float gain);
  // One event per set of the folder with the P and S picks whose ratio
  // exceeds minRatio; clear deletes the events first. The sets taken.
  int CollectLibraryEvents(const std::string& folder, float minRatio, bool clear);
  // Its two halves: the sets read (files only, in name order; the worker's
  // part, with progress and Stop: a stopped read gives the sets read until
  // then), and what they give taken into the layer and its network.
  static std::vector<QZ_LibraryEvent> ReadLibraryEvents(const std::string& folder, float minRatio,
                                                        float zone, platform::JobControl* job);
  int TakeLibraryEvents(std::vector<QZ_LibraryEvent> found, bool clear);
  int ShiftSetTime(double hours);
  // The catalogue's hypocentres attached to the library's sets: each set
  // takes the first event from 3 s before to 300 s after its record start
  // (times then count from the origin), is picked and written to output
  // (a folder; empty: back to its own file). The reference time moves to
  // the origin (whole milliseconds) and b, e, t1, t2 with it, so every
  // sample keeps its absolute time and a second run changes nothing. The
  // sets changed.
  static int AttachCatalogueFolder(const std::string& cataloguePath, const std::string& folder,
                                   const std::string& output, const QZ_Earth_LayEHS* model,
                                   std::string* why, platform::JobControl* job,
                                   QZ_LibraryTally* tally = nullptr);
  int AttachCatalogueToLibrary(const std::string& cataloguePath, const std::string& output);
  // Template files of the library's sets in the output folder (never the
  // library folder itself): the traces within the largest distance whose P
  // and S ratios reach the least, brought toward the sampling rate and cut
  // from secondsBefore before the origin for secondsAfter seconds; one
  // ".sacs" set per set (format 0) or one SAC file per trace (1). The sets
  // written.
  static int SaveEventTraceFolder(const std::string& folder, const std::string& output,
                                  const QZ_EventWaveSettings& settings, std::string* why,
                                  platform::JobControl* job, QZ_LibraryTally* tally = nullptr);
  int SaveEventTraceFiles(const std::string& output);
  // The loaded and the reference sets exchange roles (false without both).
  bool SwapReferenceAndLoaded();
  // Every event goes; the number there was.
  int DeleteAllEvents();
  // The current catalogue event (-1 none).
  int currentEvent = -1;
  QZ_EqEvent* GetCurrentEvent();
  // The settings the waveform sheet edits.
  QZ_EventWaveSettings templ;
  // The wavelet settings of the hodogram and wavelet rows (made on first use).
  QZ_WaveletSettings& GetWaveletSettings();
  // The spectral settings and results of the loaded event, and the filter
  // the "Spectrum" pane's "Create filter" designs (its response is drawn).
  QZ_SpectrumSettings& GetSpectrumSettings() { return spectrum_; }
  // Every set of run.folder in name order read, fitted with run.settings
  // (all stations; velocity high-passed at half the lower fit frequency)
  // and given one row of the 35 source-parameter columns in table; sets
  // that cannot be read or pass too few traces are named in run.skipped.
  // The library sets are only read. Looks at job's Stop between sets. The
  // rows.
  static int SourceSpectraAndMagnitudes(QZ_SourceSpectraRun& run, QZ_MultiVarObj* table,
                                        platform::JobControl* job);
  // The rows of a run with their column names, ranges and header lines
  // (false: the table cannot hold them).
  static bool SourceSpectraTable(const QZ_SourceSpectraRun& run, QZ_MultiVarObj* table);
  QZ_FilterDesign& GetFilterDesign() { return filterDesign_; }
  // The hodogram of the current station's first three traces over the
  // display window; false (no hodogram) without them. Null when none.
  bool CreateHodogram();
  void DeleteHodogram();
  QZ_Hodogram* GetHodogram() const { return hodogram_.get(); }
  // The wavelet transform of the current trace's display window (samples
  // over the larger of its maximum and minus its minimum); false (none)
  // without a current trace or with a window too short. Null when none.
  bool CreateWavelet();
  void DeleteWavelet();
  QZ_Wavelet* GetWavelet() const { return transform_.get(); }
  // An event's origin time as "%04d_%02d_%02d_%02d_%02d_%05.0f".
  static std::string EventTimeTag(const QZ_EqEvent& e);

  // ---- the one filter pass ----
  // Sets every event's state (0 shown, -1 filtered out, -2 the first after
  // the time window; later events keep their state) from the time window,
  // depth, magnitude, Eh, Ez, RMS, Seq | Cls and Num. Pha bounds and the
  // projection's region. The number of events shown.
  int FilterEvents(const QZ_GeoProj* proj);
  // How many events the last drawing showed (tests, status).
  int ShownCount() const { return shown_; }

  // ---- reading (GmapSeisEvtRead.cpp) ----
  // Reads a bulletin or phase file into the layer (appending in time
  // order); box is east, west, north, south or null. 1 when the layer holds
  // events afterwards, 0 when the file cannot be opened or gave none
  // (LastError says why).
  int ReadEventsAndPhases(const std::string& path, const float* box);
  // Puts an event and its data at its place in time order.
  void InsertEventByTime(QZ_EqEvent e, QZ_SeisEvtData d);
  // Puts events and their data (taken from d) where InsertEventByTime, called
  // for each in turn, puts them, in O(n log n): those that do not append are
  // placed by one stable merge.
  void InsertEventsByTime(const std::vector<QZ_EqEvent>& e, std::vector<QZ_SeisEvtData>& d);
  // The zone of a "Timezone+hhmm" / "Time_zone+hhmm" key of a file name, in
  // hours (hh + mm / 60); 0 without one.
  static float ZoneOfFileName(const std::string& name);

  // ---- relocation results (GmapSeisEvtReloc.cpp) ----
  // Attaches relocated hypocentres of a hypoDD ".reloc", a VelEst ".cnv" or
  // a JHD "reloc.18" file to the events of the same id; 0 when the file
  // cannot be opened, else the number of hypoDD lines that found an event
  // (the events given a record for the other two layouts).
  int ReadRelocationFile(const std::string& path);
  // Replaces the hypocentres by the attached ones; the number changed.
  int ApplyRelocation();
  // The shown events and their picks as a phase file (mode 1: only those
  // with a relocated record); 1 written, 0 when it cannot be.
  int SavePhaseData(const std::string& path, const QZ_GeoProj* proj, int mode);

  // ---- hypoDD files (GmapSeisEvtHypoDD.cpp) ----
  // Station and phase files of double-difference relocation; 0 without a
  // station layer or when the file cannot be written (LastError says why:
  // also a station or pick name too long for the station column).
  int WriteHypoDDStationFile(const std::string& path, const QZ_GeoProj* proj,
                             const std::vector<QZ_Vector2D>* polygon);
  int WriteHypoDDPhaseFile(const std::string& path, const QZ_GeoProj* proj,
                           const std::vector<QZ_Vector2D>* polygon);
  int RenumberEventIds();
  int ResetEventDepths(float mean, float variance, int mode);
  int ShiftPickTimes(float dtP, float dtS);
  // The common event test of the writers after FilterEvents: its state
  // and the polygon (kSelPass, kSelSkip, kSelStop).
  enum { kSelPass = 0, kSelSkip = 1, kSelStop = 2 };
  int SelectionTest(std::size_t i, const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                    bool phaseCount) const;

  // ---- tables (GmapSeisEvtStats.cpp) ----
  int PhaseTimeTable(const QZ_GeoProj* proj, QZ_MultiVarObj* table,
                     const std::vector<QZ_Vector2D>* polygon);
  int VpVsHistogram(const QZ_GeoProj* proj, QZ_MultiVarObj* table,
                    const std::vector<QZ_Vector2D>* polygon);
  int WriteRelocatedEqt(const std::string& path, const QZ_GeoProj* proj,
                        const std::vector<QZ_Vector2D>* polygon);
  int RelocationShiftTable(const QZ_GeoProj* proj, QZ_MultiVarObj* table);
  int RelocationErrorHistogram(const QZ_GeoProj* proj, QZ_MultiVarObj* table, float maxError,
                               int bins);
  int RelocationShiftHistogram(const QZ_GeoProj* proj, QZ_MultiVarObj* table, float maxShift,
                               int bins);
  // Julian days (the layer's zone) of the bad and well periods.
  int ApproximateBadEvents(const QZ_GeoProj* proj, double badStart, double badEnd, double wellStart,
                           double wellEnd);

  // ---- event waveforms from continuous records (GmapSeisEvtCont.cpp) ----
  // The settings of one cut (save items 5 to 8).
  struct ContRecordSettings {
    int folderKind = 0;   // FolderKind of the year folder's name
    int noMagnitude = 0;  // the layer's name holds "no_mag"
    int samplingRate = 100;
    float recordZone = 0;             // hours, "fntz" hhmm of the year folder's name
    float before = 5.0f;              // s before the origin
    float length = 100.0f;            // s of window
    float maxDistance = -150000.0f;   // m; negative also takes stations without picks
    float bandLow = 0, bandHigh = 0;  // Hz; a band-pass when they differ by more than 0.1
  };
  // The kind of a year folder by its name: 6 "tn_hour_byday", 5
  // "tn_day_byday" or "tn_byday", 3 "tn_daysacs", 2 "ctn_hour", 4 "ctn"; 0
  // for none.
  static int FolderKind(const std::string& name);
  // The layout of an event file by its name (without folder): 1 CEDC_L_, 2
  // CEDC_S1_, 3 CEDC_S_, 4 other CEDC bulletins, 5 "_HB", 6 "_BUL"/"_bul",
  // 7 "deck", 8 the hypoDD phase layout.
  static int EventFileLayout(const std::string& fileName);
  // The records' zone of a year folder's "fntz[+-]hhmm" key, in hours
  // (hh + mm / 60: fntz900 is 9 h, fntz-0530 is -5.5 h); 0 without one.
  static float RecordZoneOfFolderName(const std::string& name);
  // For every shown event (mode 1: with a relocated record) the records of
  // the year folder around its origin at the network's stations, cut into
  // one "<time tag>[_m<mag>].sacs" set in the output folder. The sets
  // written.
  int PickEventWaveformsFromRecords(const std::string& output, const std::string& yearFolder,
                                    const QZ_GeoProj* proj, int mode,
                                    const ContRecordSettings& settings,
                                    platform::JobControl* job = nullptr);
  // A layer of its own for a cut on the worker: the events this layer shows
  // in the projection's region (with their picks and relocations), its
  // bounds, zone and a copy of the network's stations in *net. The cut on
  // the copy (no region) gives the sets the cut on this layer gives.
  std::unique_ptr<QZ_GmapSeisEvt> RecordsWorkerCopy(const QZ_GeoProj* proj,
                                                    std::unique_ptr<QZ_GmapSeisNet>* net);
  // The same with what the station and phase writers read (the distance
  // reach, the surface elevation, the preset depth and the written counts):
  // the files a writer makes of the copy (with a copy of the projection)
  // are the files it makes of this layer. The copy's earthModel is the
  // caller's to set.
  std::unique_ptr<QZ_GmapSeisEvt> WriterWorkerCopy(const QZ_GeoProj* proj,
                                                   std::unique_ptr<QZ_GmapSeisNet>* net);
  // The written counts and paths of such a copy, taken back after its writers ran.
  void TakeWrittenCounts(const QZ_GmapSeisEvt& copy);
  // One event's window of the set; the traces written (0: none, no file).
  int CutEventWaveforms(QZ_WaveData& set, const std::string& output, const QZ_EqEvent& e,
                        const QZ_SeisEvtData& d, const ContRecordSettings& settings,
                        bool picksOnly);

  // ---- SEED to SAC (GmapSeisEvtSeed.cpp) ----
  // Selects the network's stations in the projection's region (and the
  // polygon, when it has three points); the number selected, 0 with
  // "Station list is empty!" for a network without stations.
  int SelectStationsInRegion(const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  // Save items 9 and 10: the stations in the region selected, the first
  // SEED file and the output folder asked for, then every file of that
  // folder with the file's extension converted (hourly: one-hour pieces
  // with 100 s overlap; else one SAC file per trace) into day folders
  // "YYYYMMDD/". The SAC files written.
  int SeedToHourlySac(const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  int SeedToSac(const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  // The same without dialogs (an empty output folder: the SEED folder).
  int ConvertSeedFolder(const std::string& firstSeed, const std::string& output, bool hourly);
  // A station a conversion takes.
  struct SeedStation {
    std::string network, station;
  };
  // The network's selected stations.
  std::vector<SeedStation> SelectedSeedStations() const;
  // The conversion of ConvertSeedFolder on its own: the stations wanted
  // (null: every station), with a job's progress and Stop (a stopped run
  // returns what it wrote). The SAC files written.
  static int ConvertSeedFiles(const std::string& firstSeed, const std::string& output, bool hourly,
                              const std::vector<SeedStation>* wanted, platform::JobControl* job);
  // Save items 9 (hourly) and 10 as a job on the worker: the dialogs of
  // SeedToHourlySac and SeedToSac, then ConvertSeedFiles with a read-out
  // and Stop; the count in a message box when it ends. False when nothing
  // was started.
  bool StartSeedToSacJob(const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                         bool hourly);
  // One trace's hourly pieces "YYYYMMDDhh.NET.STA.CMP.sac" from the SAC
  // header h and its samples into the day folders of output; *lastDay is
  // the day of year whose folder was made last (-1 none). The pieces
  // written.
  static int WriteHourlySacPieces(const QZ_SacHeader& h, const float* data,
                                  const std::string& output, int* lastDay);

  // ---- double-difference relocation (GmapSeisEvtDD.cpp) ----
  // The relocation settings, made on first use; their working folder is
  // the folder of the last station file written and their model the linked
  // layered model.
  class QZ_D2* GetD2();
  // False, with the reason in the layer's error, when the relocation
  // settings have no working folder (no event file read, no Step-1 files).
  bool HasRelocationFolder();
  // The steps of the relocation page, each 0 with LastError filled on
  // failure. Step-1: station.dat and phase.pha in folder (made the working
  // folder); Step-2: ph2dt.inp and pairing, the number of differential
  // times; Step-3: cc_2_dt.inp beside the control files (kept when present)
  // and dt.cc from the event sets of sacsFolder; Step-4a: hypodd.inp for
  // numdat differential times; Step-4b: relocation, the path of
  // <base>_All.reloc in *relocPath.
  int RelocationStep1(const std::string& folder, const QZ_GeoProj* proj,
                      const std::vector<QZ_Vector2D>* polygon);
  int RelocationStep2();
  int RelocationStep3(const std::string& sacsFolder);
  int RelocationStep4a(int numdat);
  int RelocationStep4b(std::string* relocPath);
  // dt.cc beside the control file from every pair of event sets in folder;
  // the number of sets, 0 when there is none or the event list is missing.
  int MakeCrossCorrelationDtFiles(const std::string& control, const std::string& folder);
  // The same free of the layer, so that it may run off the window's thread:
  // why (when given) says why nothing was made; with a job, its progress and
  // its Stop (platform::JobStopped is thrown, no dt.cc is written).
  static int CrossCorrelationDtFiles(const std::string& control, const std::string& folder,
                                     std::string* why, platform::JobControl* job);
  // Event-set correction of a deployment of three-component stations: the
  // station table comes from a correction file ("station value gain1 gain2
  // gain3" per line, gains relative to 0.596046). Traces 18-21 go; the
  // first 18 traces of a listed station get their elevation negated, the
  // value in header words 63 and 64, kinst "XYZ", their components scaled
  // and, from trace 3 on, turned from symmetric-triaxial to orthogonal.
  // Stations the table lacks stay as they are and are named in *report.
  // The number of sets written.
  static int ReadSacsCorrectionFile(const std::string& path, std::vector<QZ_SacsCorrection>& out,
                                    std::string* why);
  // The table of the deployment the correction was made for, the default:
  // OT2, OT1, HAL, STJ, SCH, RI2 and BA1 with their values and gains.
  static std::vector<QZ_SacsCorrection> DefaultSacsCorrections();
  static int CorrectSacsFolder(const std::string& input, const std::string& output,
                               const std::vector<QZ_SacsCorrection>& table, std::string* report);
  // The same after asking for the two folders and whether the default table
  // serves (No asks for a correction file); a cancelled dialog does nothing.
  int CorrectSacsFiles();

  // ---- location (GmapSeisEvtLocate.cpp) ----
  // The layer's hypocentre locator, made on first use.
  QZ_EqLocation* GetEqLocation();
  // Locates each selected event on its own from its picks at the network's
  // stations through earthModel; only converged locations move
  // an event (its origin time stays). The number located; 0 without a
  // station or earth-model layer (LastError says why).
  int LocateAllEvents(const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  // The same in three steps, the middle one free of the layer so that it may
  // run off the window's thread: the selected events' picks at the network's
  // stations (false, LastError saying why, without a station layer, an
  // earth model or a projection); their locations (each task's `ok`, x, y
  // and depth; with a job, its progress and its Stop, on which it throws
  // platform::JobStopped); and the moves of the converged ones (the number
  // moved; nothing when the layer's events changed meanwhile).
  struct LocationTask {
    std::size_t index = 0;
    int id = 0;
    std::vector<QZ_LocObservation> observations;
    QZ_LocStart start;
    bool ok = false;
    float x = 0, y = 0, depth = 0;
    float rms = 0;  // of the travel-time residuals at the result (s)
  };
  bool PrepareLocation(const QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                       std::vector<LocationTask>& tasks);
  static void LocateTasks(QZ_Earth_LayEHS* model, std::vector<LocationTask>& tasks,
                          platform::JobControl* job);
  int ApplyLocation(const QZ_GeoProj* proj, const std::vector<LocationTask>& tasks);
  // ---- joint hypocentre determination (GmapSeisEvtJhd.cpp) ----
  // "station.txt": the network's stations within Dmax of the map that some
  // selected event picked; the number written, 0 without a station layer
  // or when the file cannot be written (LastError says why).
  int WriteJhdStationFile(const std::string& path, const QZ_GeoProj* proj,
                          const std::vector<QZ_Vector2D>* polygon);
  // "phase.txt": the selected events with picks at four stations or more;
  // the number written, 0 as above.
  int WriteJhdPhaseFile(const std::string& path, const QZ_GeoProj* proj,
                        const std::vector<QZ_Vector2D>* polygon);
  // Writes the four JHD inputs into folder (the caller asked for it; an
  // empty folder writes nothing), and with passes above 0 runs the joint
  // determination there, each pass reading "reloc.18" back (and applying
  // it when passes is above 1). 1 done; 0 when a file cannot be written,
  // no event qualifies or the run failed (LastError says why).
  int WriteJhdInputs(const std::string& folder, const QZ_GeoProj* proj, int passes);
  // The run's settings on a locator (the one WriteJhdInputs writes with), so
  // that a run off the window's thread can use a locator of its own.
  static void ConfigureJhd(QZ_EqLocation& loc);
  // Reads a run's "reloc.18" back and its station terms ("stacor.13") into
  // the station layer; 0 when no event was relocated (LastError says why).
  int ReadJhdResults(const std::string& folder);
  // The VelEst settings of the phase and location sheet.
  QZ_VelEstSettings velEst;
  QZ_VelEstSettings* GetVelEstParams() { return &velEst; }

  // ---- VelEst (GmapSeisEvtVelEst.cpp) ----
  // Writes "VelEst_in_station.txt", "VelEst_in_phase.txt",
  // "VelEst_in_velocity.txt" and "VelEst.cmn" into folder (made current)
  // from the selected events, the stations they picked within Dmax and a
  // copy of the earth model; 1 when all four were written, 0 otherwise
  // (LastError says why; an empty folder writes nothing).
  int WriteVelEstInputs(const std::string& folder, const QZ_GeoProj* proj,
                        const std::vector<QZ_Vector2D>* polygon);
  // Starts the outside VelEst in folder with its standard output in
  // "out.txt" there, without waiting; 0 when it cannot be started
  // (LastError says why). The program is the setting VelEstProgram of the
  // Settings section, else "VelEst" beside this program or on the path.
  int StartVelEst(const std::string& folder);
  static std::string VelEstProgram();
  // The initial 3-D model over the projection's region: 2 n + 1 nodes for
  // the n values of each grid text, one level per model layer with its P and
  // S speeds. Null without a model or projection. The caller owns it.
  std::unique_ptr<QZ_GmapMesh> Create3DVelocityModel(const QZ_GeoProj* proj,
                                                     const std::string& xGrid,
                                                     const std::string& yGrid);
  // What the last VelEst writing found: the reference station's index among
  // the written stations and their highest elevation (m; -10 before).
  int velEstReference = 0;
  float velEstHighest = -10;
  // The current event of the sheet's mechanism page: SelectEvent makes
  // event index current (an index outside the list selects nothing) and
  // returns it, null past the end.
  QZ_EqEvent* SelectEvent(int index);

  // P and S times and their difference at distances 0..99 km from sources
  // at 2, 4, .. 20 km through earthModel, in table; 0 without a model.
  int TravelTimeTable(QZ_MultiVarObj* table);
  // ---- first-motion mechanisms (GmapSeisEvtMechanism.cpp) ----
  // The "Foc.Mech.Sol." settings: largest epicentral distance (km) and the
  // data choice 0-5 (P, Sv, P & Sv, then the same with polarities predicted
  // from the layer's own mechanism, locationSettings[4..8]: strike, dip,
  // rake, Giso, Gclvd).
  float mechanismMaxDistance = 50;
  int mechanismData = 0;
  // One first motion of the last solve, as drawn on the focal sphere.
  struct MechanismPick {
    char phase = 'P';
    float value = 0, azimuth = 0, takeoff = 0;
    bool used = false;  // the data choice admits its phase
  };
  // What the last SolveMechanism found: the first motions (copies; the
  // picks stay as they are), the search's flag (1 no mechanism) and the
  // mechanism, and whether it was for all events.
  std::vector<MechanismPick> mechanismPicks;
  int mechanismFlag = 1, mechanismAll = 0;
  float mechanismStrike = 0, mechanismDip = 0, mechanismRake = 0;
  // Collects the first motions of every shown event (allEvents) or of the
  // current one at the network's stations within the distance, and runs the
  // polarity search on them (threshold 0.1; for the current event only with
  // more than 4). 1 when a mechanism was found.
  int SolveMechanism(int allEvents);
  // The focal-sphere pages of the last solve (graph-pane callbacks with the
  // layer as data; they only draw; mapapp/ui/SeisEvtMechanisms.cpp).
  static void DrawEventMechanisms(void* layer, platform::DC& dc, int x, int y, int w, int h);
  static void DrawCurrentEventMechanism(void* layer, platform::DC& dc, int x, int y, int w, int h);

  // Events the last LocateAllEvents left where they were although they had
  // four observations (the locator did not settle or failed).
  int locationRejected = 0;

  // Per event of quakes, in the same order.
  std::vector<QZ_SeisEvtData> seis;

  // Counters of the last files written for location programs.
  int stationsWritten = 0, eventsWritten = 0, picksWritten = 0;
  int relocationEventCount = 0, largestPickCount = 0;
  // Differential times of the last pairing (Step-2); below 1 after a
  // failed one, when the relocation control file takes 4 x picksWritten.
  int relocationLinkCount = 0;
  // The hypoDD station and phase files last written (the relocation
  // settings take their folder as the working folder).
  std::string hypoddStationPath, hypoddPhasePath;
  // The layer's own working folder: the folder of the event file it read
  // (absolute). The relocation steps work there until Step-1 files exist.
  std::string relocationFolder;
  // Location-sheet settings: [0] the phase writer's fixed depth (above -9
  // replaces the depth written).
  float locationSettings[9] = {-10.0f, 0.0f, 1, 250.0f, 45.0f, 75.0f, 175.0f, 0.0f, 0.0f};
  // The relocation settings' largest distance (km).
  float maxDist = 150;

  // The "Do.." lists of the option rows.
  static const char* const kStatisticsItems;
  static const char* const kSaveItems;

private:
  bool waveWindowWanted_ = false;
  bool eventsChanged_ = false;
  // The name of a template set saved from source: the current event's time
  // tag, else the source's file name.
  std::string TemplateSetName(const std::string& source);
  // Reading pieces by layout.
  int ReadHypoDDPhases(class QZ_TextReader& reader, const std::string& path, const float* box);
  int ReadBulletin(class QZ_TextReader& reader, const std::string& path, const float* box,
                   int layout);
  void FinishReading(const std::string& path);
  void FinishCollectedEvents();
  int ReadStationsBeside(const std::string& path);

  QZ_GmapSeisNet* net_ = nullptr;
  QZ_GmapEarth* earth_ = nullptr;
  std::unique_ptr<QZ_EqLocation> locator_;
  std::unique_ptr<class QZ_D2> d2_;
  std::unique_ptr<struct QZ_HypoDDModel> d2Model_;
  std::unique_ptr<QZ_WaveData> wave_;
  std::unique_ptr<QZ_WaveData> working_;
  std::unique_ptr<QZ_Hodogram> hodogram_;
  std::unique_ptr<QZ_WaveletSettings> wavelet_;
  std::unique_ptr<QZ_Wavelet> transform_;
  QZ_SpectrumSettings spectrum_;
  QZ_FilterDesign filterDesign_;
  int shown_ = 0;
  bool err_ = false;
  std::string netFilter_;
};
