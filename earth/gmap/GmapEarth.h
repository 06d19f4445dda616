#pragma once
// The earth-model map layer: a layered velocity model and everything that
// rests on it, worked through the layer's option rows. It loads, chooses,
// saves and plots velocity models, writes the FK input file of a
// Green-function library and starts Halvect to fill it, checks the library
// against a folder of observed SAC files, writes and runs CAP inversions and
// draws their results in the frame's graph pane. It draws nothing on maps.
//
// The layer is a model object: what it needs of the window it runs in (the
// active frame's graph pane and its document's waveform set) it reaches
// through QZ_GmapEarthHost, which the program's user interface installs.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

class QZ_Earth_LayEHS;
class QZ_CAP;
class QZ_WaveData;
class QZ_Frame;
struct QZ_EqEvent;
class QZ_GmapEarth;
struct QZ_FmResult;
class QZ_WaveTrace;
class CStationObj;
struct QZ_SacHeader;
namespace platform {
class DC;
class File;
class JobControl;
}  // namespace platform

// A page of the graph pane: data, device context, x and y margin, page size.
using QZ_EarthPageFn = void (*)(void* data, platform::DC& dc, int xMargin, int yMargin, int width,
                                int height);

// What the layer asks of the program around it; every entry may be unset
// (a program without graph panes or waveform documents).
struct QZ_GmapEarthHost {
  // Makes the active frame's graph pane draw `page` with `data`; false when
  // there is no such pane.
  bool (*showGraphPage)(QZ_EarthPageFn page, void* data) = nullptr;
  // The active document's waveform set, or null.
  QZ_WaveData* (*activeWaveData)() = nullptr;
  // The active document opens the listed files ("*SACS*" mode, limit);
  // returns the number of files loaded (0 for documents without waveforms).
  int (*openWaveFiles)(const std::vector<std::string>& files, int mode, int limit) = nullptr;
  // The active frame takes a new result layer (owning it); false when
  // there is no frame (the caller then deletes it).
  bool (*addResultLayer)(QZ_Gmap* layer) = nullptr;
  // Opens the modeless earth-model dialog over `frame`, attached to `layer`,
  // with plots going to `table`; false when there is no dialog.
  // Makes the active frame's 3-D pane draw the layer's radiation
  // (QZ_GmapEarth::DrawRadiation3D); false when there is no such pane.
  bool (*showRadiation3D)(QZ_GmapEarth* layer) = nullptr;
  bool (*openEarthDialog)(QZ_Frame* frame, QZ_GmapEarth* layer, QZ_MultiVarObj* table) = nullptr;
};

// A phase file: zone, event and picks (times in s after the origin).
struct QZ_PhaseFilePick {
  std::string station;  // at most 11 characters
  std::string phase;    // at most 3 characters
  float time = 0, weight = 0, polarity = 0;
};
struct QZ_PhaseFile {
  float zone = 0;  // hours
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  float second = 0, latitude = 0, longitude = 0, depth = 0, magnitude = 0;
  std::vector<QZ_PhaseFilePick> picks;
  // 0 plain, 1 bulletin (".phase"), 2 station report ("CEDC_S").
  static int LayoutOf(const std::string& path);
};
// 1 read; 0 an empty file; -1 no event line that a template reads.
int ReadPhaseFile(platform::File* file, int layout, QZ_PhaseFile& out);

// The SAC header of a trace, made from the trace and its station (codes,
// position) when the trace has none yet.
QZ_SacHeader& GmapEarthTraceSac(QZ_WaveTrace& t, const CStationObj& st);

// One station line of a CAP result file.
struct QZ_CapResultStation {
  std::string name;
  float distance = 0, azimuth = 0, pTakeoff = 0, sTakeoff = 0, shift = 0;
  int windows = 3;  // 3 or 5
  int on[5] = {};
  float misfit[5] = {};
  int correlation[5] = {};
  float windowShift[5] = {};
  int polarity[3] = {};
  float tp = 0;
  int valueCount = 0;
};

// Parses one station line; false when it holds fewer than 17 values (the
// end of the station list).
bool ParseCapStationLine(const std::string& line, QZ_CapResultStation& out);

// The best solution of one CAP result file with what derives from it.
struct QZ_CapBest {
  std::string eventName;
  float lon = 0, lat = 0, eventDepth = 0, depth = 0;
  float strike = 0, dip = 0, rake = 0, mw = 0, iso = 0, clvd = 0;
  double misfit = 0;
  int dataCount = 0;
  double varianceReduction = 0, aic = 0, m0 = 0;
  double tensor[6] = {};
  // Second nodal plane, P and T axes (azimuth 0-360, plunge), shares.
  float strike2 = 0, dip2 = 0, rake2 = 0;
  float pAz = 0, pPl = 0, tAz = 0, tPl = 0;
  double gdc = 1, giso = 0, gclvd = 0;
};

// Shares of double couple, isotropic and CLVD parts of fractions iso, clvd.
void CapShares(double iso, double clvd, double& gdc, double& giso, double& gclvd);
// Second plane and P and T axes of strike, dip and rake (degrees).
void CapPlanesAndAxes(QZ_CapBest& b);
// Reads lines 1 to 4 of a result file; false when it cannot be opened or
// line 2 lacks the mechanism.
bool ReadCapResultHead(const std::string& path, QZ_CapBest& out, std::vector<std::string>* lines);

// The depth search over the CAP_out*.txt files of a folder.
struct QZ_CapDepthSearch {
  std::vector<QZ_CapBest> records;  // sorted by depth
  std::vector<double> curve;        // normalised 0..100
  int best = -1;                    // index into records
  double bestDepth = 0, depthError = -0.0001, minimum = 0;
  bool errorKnown = false;  // false: no real error (shown as none)
  double smallestGdc = 1;
  std::string eventName, summary;
};
// Fills `out` from the result files in `folder` whose depth lies within
// [from, to]; false (out holds no best) with fewer than three files.
bool RunCapDepthSearch(const std::string& folder, float from, float to, bool aic,
                       QZ_CapDepthSearch& out);
// The bytes of a file that an append writes anew: true with them, or with
// nothing when there is no such file; false when it exists but cannot be
// read whole (the append must then leave it alone).
bool CapReadForRewrite(const std::string& path, std::string& out);
// The Global-CMT-style block of a best solution appended to `path`; false
// when the file cannot be read or written (it is then as it was).
bool AppendCmtBlock(const std::string& path, const QZ_CapBest& best, double cmtDepth);
// Date and time of an event name ("2026_12_17_04_00_00..." or
// "20261217_040000..."); false when it holds none.
bool CapEventTime(const std::string& name, int& year, int& month, int& day, int& hour, int& minute,
                  double& second);
// Reads a bootstrap list into a 7-column table; 1, or 0 (table untouched)
// when the file cannot be opened.
int ReadCapBootstrapList(const std::string& path, QZ_MultiVarObj* table);

// What the Green page of the velocity-model sheet gives the static Green
// function input files: depth and distance ranges (km), the oceanic (0) or
// continental (1) switch, time samples and window (days), accuracy, gravity.
struct QZ_StaticGreenInput {
  float obsFrom = 0, obsTo = 20, obsStep = 1;
  float distFrom = 0, distTo = 1000, distStep = 2.5f;
  float srcFrom = 1, srcTo = 25, srcStep = 1;
  int continental = 1;
  int samples = 16;
  double window = 5478.75;
  double accuracy = 0.025, gravity = 0.0;
};
// 2n + 1 model lines for n layers over the half-space.
int ModelLineCount(const QZ_Earth_LayEHS& m);
// The elastic (EDGRN-type) and visco-elastic (PSGRN-type) input files: 0
// after writing (and without a model), 1 when the file cannot be created.
int WriteEdgrnInputFile(const std::string& path, const QZ_Earth_LayEHS* m,
                        const QZ_StaticGreenInput& p);
int WritePsgrnInputFile(const std::string& path, const QZ_Earth_LayEHS* m,
                        const QZ_StaticGreenInput& p);

class QZ_GmapEarth : public QZ_Gmap {
public:
  QZ_GmapEarth();
  ~QZ_GmapEarth() override;

  QZ_Earth_LayEHS* GetEarthModel() { return earthModel.get(); }
  QZ_CAP* GetCapInversion() { return capInversion.get(); }

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) override;

  // ---- Green-function library and Halvect ----
  int WriteFkInputFile(const float* depths, int depthCount, const float* distances,
                       int distanceCount, const char* distanceText, bool noStart);
  // The FK input text of the layer's model at the sampling interval dt with
  // the layer's other Green-function rows (samples, sigma, taper, filter,
  // wavenumbers) and, when given, a distance block.
  std::string FkInputText(double dt, const float* distances, int distanceCount) const;
  // The FK input file "FK_inp_dt%04dms.txt" of dt in `folder` (its path in
  // *path): 0 when it is there already (it is not touched), 1 when it was
  // written from the layer's model, -1 when it could not be written.
  int EnsureFkInput(const std::string& folder, double dt, const float* distances, int distanceCount,
                    std::string* path);
  int ReadGreenToDoList(const float* depths, int depthCount, bool noStart);
  int VerifyGreenLibrary(float sourceDepth, int* stationCount, int* missingCount);
  int LoadSacFolder(int mode);
  int ShowSacFolder();
  // Halvect with its parameter text (none: the program asks) in `folder`;
  // false, with a message, when the program is missing or cannot start.
  bool StartHalvect(const std::string& parameterText, const std::string& folder);
  // The Halvect program: the setting "Settings/HalvectPath", else beside
  // the running program, else asked for (empty when cancelled).
  static std::string HalvectProgram();
  // The parameter text of an FK file and its depths (Halvect's form).
  static std::string HalvectParameterText(const std::string& fkName, const float* depths,
                                          int depthCount, bool fileHasDistances,
                                          const char* distanceText);
  static std::string FkInputName(float dt);
  std::string GreenFolder() const;  // row 12 + "GreenFun_dt%04dms/"

  // ---- travel-time tables (depths at a layer top move 1 m below it, in
  // the caller's list) ----
  int PlotTravelTimes(QZ_MultiVarObj* table, float* depths, int depthCount, const float* distances,
                      float receiverDepth, int distanceCount);
  int PlotTravelTimeTerms(QZ_MultiVarObj* table, float sourceDepth, float receiverDepth,
                          const float* distances, int distanceCount);
  int PlotTravelTimeDerivatives(QZ_MultiVarObj* table, float* depths, int depthCount,
                                const float* distances, float receiverDepth, int distanceCount);

  // ---- phase files and the SAC folder ----
  // "%04d_%02d_%02d_%02d_%02d_%05d" of the set's start (milliseconds of the minute).
  static std::string SetStamp(const QZ_WaveData& set);
  // Completes the SAC headers of `set` from a phase file and writes one SAC
  // file per channel into folder; files written / 3, 0 on failure.
  int WriteSacWithPhases(QZ_WaveData* set, const std::string& phasePath, int channelMask,
                         int originMode, const std::string& folder);
  // The same from an event record and its picks (station codes joined, times
  // in s after the origin): hypocentre, theoretical and observed P and S,
  // distance and azimuth in every chosen trace's SAC header (bit 1 of
  // selection: channels beginning with 'B'; bit 2: 'S', 'E' or 'H'); with
  // align above 0 the set is cut to start at the origin (in zone hours),
  // else b counts from the origin. With a folder one SAC file per trace;
  // files written / 3. The layer keeps the event's magnitude.
  int WriteSacWithEventPicks(QZ_WaveData* set, const QZ_EqEvent& event,
                             const std::vector<QZ_PhaseFilePick>& picks, float zone, int selection,
                             int align, const std::string& folder);
  // Distance, observed and theoretical P and S times, apparent velocities
  // and take-off angles of the set's stations in its list order (the
  // angles also into each station's value2) for a source at hs km (below
  // 0: the first depth of the "Hs" row). 0 without a set, table or model.
  int StationTravelTimeTable(QZ_WaveData* set, QZ_MultiVarObj* table, float hs);
  // Writes the selected traces of a processed set; files written / 3.
  // quiet: failures go to the log only (a run on the worker thread).
  int WriteTracesToSac(QZ_WaveData* set, const std::string& folder, int cutMode, bool subFolder,
                       bool quiet = false);
  // Reads a recording (or a folder of SAC files) and writes it with phases
  // into the SAC folder.
  int AddWaveFile(const std::string& path, int channelMask, int originMode);

  // ---- CAP input ----
  // Writes "CAP_inp_%04d.txt" into folder (made when missing) from the
  // inversion settings and the stations of `set` (none: the SAC folder's
  // "../sac_list.txt"); the file name, "null" when it cannot be written,
  // empty when the folder cannot be made or the list cannot be read.
  std::string WriteCapInputFile(const std::string& folder, float depth, QZ_WaveData* set);
  // The same from the CAP parameters as they stand, with the given Green
  // and SAC folders (the layer's rows are neither read nor changed; a
  // folder that cannot be made is logged, not shown).
  // With paramGrids the grid-search ranges are the parameters' own (the
  // sheet's rows: mwGrid, isoGrid, clvdGrid, sdrStart/sdrStep/sdrCount),
  // else the magnitude's +-0.5 and the fixed ranges of a batch.
  std::string WriteCapInputWith(const std::string& folder, float depth, QZ_WaveData* set,
                                const std::string& greenFolder, const std::string& sacFolder,
                                bool quiet, bool paramGrids = false);
  // CAP working folders for every "*.sacs" event set of `folder` whose first
  // trace carries "mag" in KUSER0 and a USER0 magnitude of at least
  // minMagnitude: the set with the CAP defaults of its magnitude, rotated,
  // resampled, its mean of samples 5-25 removed and sorted by distance,
  // written into "<root><set>_M<m>/SAC_RTZ<ms>/" with a CAP input file at
  // 5 km in ".../CAP<ms>_DC/". Unreadable sets, sets without a magnitude
  // and smaller events are passed over; existing folders are used as they
  // are. The number of sets prepared (-1 when the folder cannot be listed).
  // Looks at job's Stop between sets; notes (when given) get one line per
  // set passed over.
  int PrepareCapFolders(const std::string& folder, const std::string& root, float minMagnitude,
                        platform::JobControl* job = nullptr, std::string* notes = nullptr);
  // Appends the station lines of capOutPath to an input file the user picks.
  int SaveCapResultsToInput();
  // The velocity-model identifier: the model name up to its first ':', as
  // a file-name token.
  std::string CapModelId() const;

  // ---- rupture directivity ----
  // 24 runs over rupture directions 0..345 degrees.
  int ScanRuptureDirection(const std::string& input, QZ_MultiVarObj* table);
  // 38 runs over rupture velocities 0.10..1.95; phaseChoice 1: S and surface waves.
  int ScanRuptureVelocity(const std::string& input, QZ_MultiVarObj* table, int phaseChoice);
  int CompareWithReferenceEvent(const std::string& target, const std::string& reference,
                                QZ_MultiVarObj* table);
  // Appends the observed window files of a result file; their number.
  static int ListCapWindowFiles(const std::string& path, std::vector<std::string>& out);

  // ---- CAP results ----
  static void DrawCapResultPage(void* layer, platform::DC& dc, int x0, int y0, int w, int h);
  static void DrawCapDepthSearch(void* layer, platform::DC& dc, int x0, int y0, int w, int h);
  static void DrawCapTimeShifts(void* layer, platform::DC& dc, int x0, int y0, int w, int h);
  // The radiation of the source record in OpenGL: sphere or lobes of the
  // "3D plot" row's phase, axes, and by the "3D opt" row the nodal planes
  // and radiation arrows; detail above 1 draws coarser. Lives with the 3-D
  // pane in the window layer.
  static void DrawRadiation3D(void* layer, int detail, float elevation, float azimuth);
  static void DrawMechanismCheck(void* layer, platform::DC& dc, int x0, int y0, int w, int h);
  // P, SV and SH radiation of the layer's source record on three focal
  // spheres side by side, the mechanism written over each.
  static void DrawRadiationSpheres(void* layer, platform::DC& dc, int x0, int y0, int w, int h);
  static void DrawRadiationBall(platform::DC& dc, int cx, int cy, int R, double iso, double clvd,
                                double strike, double dip, double rake, int phase);
  // The radiation of the record's mechanism against azimuth into a table.
  int RadiationTable(double iso, double clvd, double strike, double dip, double rake,
                         double takeoff, QZ_MultiVarObj* table);
  // A new grid layer "Radiation" (P, Sv, Sh) of nx x ny cells over the
  // projection's region; null without a region.
  QZ_Gmap* MakeRadiationGrid(QZ_GeoProj* proj, int nx, int ny);
  int SourceFunctionTable(QZ_MultiVarObj* table, double dt, double rise, double duration);

  // ---- focal mechanism from first motions (GmapEarthMechanism.cpp) ----
  // The selected stations of `set` with a Z trace whose user5 is above -2
  // give one P observation each (value user1, the P take-off angle in the
  // layer's model at sourceDepth km and the azimuth from the event; the Z
  // trace's SAC header keeps them in cmpinc and cmpaz); method 1 runs the
  // polarity search with threshold, any other the amplitude search. The
  // mechanism goes into *result, the observations and the event into
  // `table` (may be null), their number and the set into the source
  // record (the set the catalogue line and the page use). Returns
  // the polarity search's flag (1: no mechanism, also without
  // observations), 0 after an amplitude search.
  int SearchFocalMechanism(QZ_FmResult* result, QZ_WaveData* set, float sourceDepth, int method,
                           QZ_MultiVarObj* table, float threshold);
  // One line of the source record's mechanism for the event of its
  // waveform set appended to a mechanism catalogue text (the header lines
  // first when the file is new). 1; 0 without a waveform set or when the
  // file cannot be read whole or written (it is then as it was).
  int AppendMechanismCatalogue(const std::string& path);
  // The graph page of the source record's mechanism: its P, SV and SH
  // radiation with nodal planes and the observed polarities of its
  // waveform set. It changes nothing.
  static void DrawMechanismPage(void* layer, platform::DC& dc, int x0, int y0, int w, int h);
  // The stored mechanism's first plane and the event of `set` (its first
  // trace's SAC header) become the layer's source settings, as the
  // mechanism page shows them; 0 without a SAC header.
  int TakeMechanismSource(QZ_WaveData* set);
  // The first trace's reference time plus b as a Julian day (zone 0);
  // false without a SAC header.
  static bool FirstTraceJulianDay(QZ_WaveData* set, double& julianDay);

  // Number of stations with a window on drawn by the last result page.
  int lastPageStations = 0;

  // ---- members ----
  std::unique_ptr<QZ_Earth_LayEHS> earthModel;
  std::unique_ptr<QZ_CAP> capInversion;
  int capResultPage = 0;
  int stationOrder = 0;
  int radiationColourScale = 1;
  int aicCurve = 0;  // the depth page plots AIC (1) or the misfit (0)
  std::string capOutPath;
  std::string cmtPath;
  std::string modelFilePath;
  // The magnitude of the event of the last phase file read (-1: none read).
  // Its own field: row 14's second value is the rupture direction.
  float eventMagnitude = -1;
  std::vector<std::string> fileList;  // the SAC files last listed for the document

  static QZ_GmapEarthHost& Host();

private:
  void CopyRowsToInversion();
  int QuickInversion(int item, const std::vector<float>& depths, QZ_MultiVarObj* table);
  int MakeSynthetics(int item, const std::vector<float>& depths,
                     const std::vector<float>& distances, QZ_GeoProj* region = nullptr);
  void ModelTail(QZ_MultiVarObj* table);
  void CopyBackSource();
  void ShowPage(QZ_EarthPageFn page);
  void Show3D();
  void SetRowText(int row, const char* label, const char* hint, const char* text, double v1,
                  double v2);
};
