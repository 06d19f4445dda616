#pragma once
// The earthquake catalogue layer: a catalogue's events in time order, read
// from EQT, the binary catalogue or any outside line layout of the import,
// filtered by time window, depth, magnitude, probability, location errors and
// cluster number into drawn points with labels of the larger events; marking
// of fore-, main- and aftershock sequences, couples and isolated events;
// declustering, noise and degree-minute correction; writers of EQT (three
// column orders), the binary catalogue, PSDATA01 and KML placemarks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPs.h"

class QZ_SolidTides;
namespace platform {
class JobControl;
}

class QZ_ETASx;
class QZ_Earth_LayEHS;
namespace platform {
class JobControl;
}

class QZ_GmapPs_EQ : public QZ_GmapPs_ {
public:
  QZ_GmapPs_EQ(const std::string& path, const std::string& name);
  ~QZ_GmapPs_EQ() override;

  // The items of the "Go.." row (code 16), one per line.
  static const char* const kGoItems;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // What SaveAs does (the statistics sheet's name for it): asks "Save
  // selected hypocenter data" and writes the events WriteFile selects; the
  // number written, 0 when cancelled or nothing was written (with a message).
  virtual int SaveSelected(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  // By the extension: "ps0" PSDATA01, "dat" longitude-first EQT, "tas"
  // (".etas") ETAS-program order, "equ" binary, else EQT. The number of
  // events written, 0 when the file cannot be written.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // limit != 0 reads at most 2000 events. 1 read, 0 failed (the layer as it
  // was; LastError says why).
  int ReadFile(int limit = 0) override;
  // Reads the events inside the projection's region.
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  std::string CopyObjectText(int index) override;
  std::string GetTitle() override;
  // Placemarks of the drawn events of magnitude 4 and more (the caller
  // writes the document and the "s_eq" style).
  int ExportKml(int ignored, std::FILE* file) override;

  int ImportFile(QZ_GeoProj* proj, int onlyInRegion) override;
  int AddNoise() override;
  int Project(QZ_GeoProj* proj) override;
  int GetFilteredValues(float* values, int capacity, int which, QZ_GeoProj* proj) override;
  int DeleteAllPoints() override;

  // PSDATA01 point series (running number, days since the start time, x, y
  // and depth in km, magnitude, errors) of the events passing the time,
  // depth, magnitude, region and polygon tests.
  int WriteRandomPsdata(const std::string& path, QZ_GeoProj* proj,
                        const std::vector<QZ_Vector2D>* polygon);
  // EQT of the events the marking selected (cluster -1 or with bit 4).
  int WriteEqt(const std::string& path, QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  // A whole KML document of ExportKml's placemarks, written atomically; the
  // number of placemarks, -1 when the file cannot be written.
  int WriteKmlFile(const std::string& path);

  // Appends the events of another catalogue file (merged in time order);
  // the number added. The import seam of ImportFile.
  int AppendCatalogue(const std::string& path, const QZ_GeoProj* regionOf);

  // Fore- and aftershocks of this catalogue's events around the events of
  // another catalogue layer (angular distances, km); 0 when the main-event
  // layer is not a catalogue or no main event qualifies.
  int EventSummary(QZ_GeoProj* proj, const QZ_StatParams& sp, QZ_MultiVarObj* table,
                   QZ_GmapPs_* mainLayer) override;

  // ---- working files and tables of other tools ----
  // The tidal phase of every event of a year from 500 to 5000 and a latitude
  // within 89.9 degrees (others get -999 and no row): a five-column table of
  // the solid-earth tide's vertical displacement (mm) and phase and those of
  // the ocean-tide loading program. The events keep the ocean-tide phase, or
  // the solid-earth phase when that program is not available; the tidal
  // flag is set. Returns 1 (0 without a table).
  int TidalPhases(QZ_GeoProj* proj, QZ_MultiVarObj* table = nullptr) override;
  // TidalPhases in two steps, so that the long one can go on the worker
  // thread: the tides of copies of the events (any thread; the ocean-tide
  // program is looked up on the window's thread when the run is made), then
  // the table, the events' phases and the message on the window's thread.
  struct TideRun {
    TideRun();
    ~TideRun();
    std::vector<QZ_EqEvent> events;
    float timeZone = 0;
    std::unique_ptr<QZ_SolidTides> tides;
    bool ocean = false;  // the program gave every event's prediction
    std::vector<double> solidUp, solidPhase, seaUp, seaPhase;  // per eligible event
  };
  // False, with the reason, when the table cannot hold the eligible events.
  bool PrepareTideRun(TideRun& run, std::string* why) const;
  // job, when given, gets the events done of all and ends the run on Stop.
  static void ComputeTideRun(TideRun& run, platform::JobControl* job = nullptr);
  // 1 when the run's rows went into the table and the events; 0 (layer
  // unchanged) when its events are no longer the layer's or the table
  // cannot hold them.
  int TakeTideRun(const TideRun& run, QZ_MultiVarObj* table);
  // Normalised counts of the events passing the writer filter by hour of the
  // day (n bins, clock time in the layer's zone) into a two-column table.
  void HourOfDayHistogram(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                          QZ_MultiVarObj* table, int n);
  // A working folder with "Etas.eqt" and the control file "ETAS_in.txt" of
  // the space-time ETAS engine; 1 when both were written, 0 when the folder
  // cannot be made, fewer than 10 events were written or the control file
  // cannot be written. The region is the projection's, else the data box.
  int WriteEtasControlFile(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                           const std::string& folder);
  // The same for an outside space-time ETAS program: "Etas.etas" (ETAS
  // column order) and its input file "Etas.in".
  int WriteEtasProgramInput(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon,
                            const std::string& folder);
  // The control file of the last "Create input file" command ("" before one).
  std::string lastControlFile;
  // What the last run of the space-time ETAS engine ("ETASx Run") ended
  // with, for the host to show; control is "" before a run.
  struct EtasRun {
    std::string control;
    int events = 0;        // target events of the fit
    double theta[8] = {};  // mu, A, c, alfa, p, d, q, gamma
    double aic = 0;
    std::string end;  // how the run ended
  } lastEtasRun;
  // The summary of a finished engine run (started: what QZ_ETASx::Run gave).
  static EtasRun SummariseEtasRun(const QZ_ETASx& engine, int started, const std::string& control);
  // The windows run "ETASx Run" off their thread: with a runner installed
  // the command asks for the control file and hands it over (the runner
  // fills lastEtasRun when the run ends); without one it runs here.
  using EtasRunner = void (*)(QZ_GmapPs_EQ& layer, const std::string& control);
  static void SetEtasRunner(EtasRunner runner);

  // ---- waveform archives ----
  // The archive's event SEED file of every event (root/YYYY/YYYYMM/
  // "YYYYMMDDhhmmsss.QEN.SEED" in zone 0, the time moved by 0.05 s steps up
  // to 19.95 s either side when not there), copied into output's "seed/"
  // under its time tag, and the EQT catalogue "Earthquake.eqt" of the
  // events found (flag 2 copied, 1 not). Events outside a polygon (of three
  // vertices or more; lon, lat) are passed over. The events written; 0 when
  // the catalogue cannot be written (LastError says why).
  int WriteEqtAndSeedList(QZ_GeoProj* proj, const std::string& root, const std::string& output,
                          const std::vector<QZ_Vector2D>* polygon);
  // For every event (state -1 passed over, -2 stops) the continuous
  // records of its day or hour (root's kind word: "tn_hour_byday",
  // "tn_day_byday"/"tn_byday", "tn_daysacs", "ctn_hour", "ctn"; their zone
  // "fntz+hhmm" in the root) are read once per record key, and the window of
  // "Tb(s), Length(s)" around the origin is written as
  // "YYYY_MM_DD_hh_mm_sssss_Mm.m.sacs" into output with theoretical P and S
  // times of the layered model (b and the reference time at the origin).
  // The sets written; 0 with LastError when the root has no kind word.
  int ScanContinuousRecordFolders(const QZ_Earth_LayEHS* model, QZ_GeoProj* proj,
                                  const std::string& root, const std::string& output,
                                  const std::vector<QZ_Vector2D>* polygon);
  // The same over a list of events in a zone, Tb and Length given; with a
  // job: progress and Stop (JobStopped thrown).
  static int ScanContinuousRecords(const std::vector<QZ_EqEvent>& events, float zone, double Tb,
                                   double length, const QZ_Earth_LayEHS* model,
                                   const std::string& root, const std::string& output,
                                   std::string* why, platform::JobControl* job);
  // The kind of a continuous-record root by the first word it holds: 6
  // hourly files in day folders, 5 day files in day folders, 3 day SAC sets
  // in month folders, 2 hourly files in month folders, 4 day files in month
  // folders; 0 none.
  static int ContinuousRecordKind(const std::string& root);
  // The record files of folder whose names begin with prefix and hold a '.'
  // after it, by name; no folders, no names beginning with '.'.
  static std::vector<std::string> ContinuousRecordFiles(const std::string& folder,
                                                        const std::string& prefix);
  // Whether name ends with tail (upper case) in any case.
  static bool RecordNameEnds(const std::string& name, const char* tail);

  // The archive file name of a time in zone 0 (seconds with their fraction).
  static std::string ArchiveSeedName(int year, int month, int day, int hour, int minute,
                                     double second);

  // ---- marking and utilities; each returns 2 (MarkClustersFromFile the
  // number of cluster blocks) ----
  int MarkClustersFromFile(const std::string& path);
  int MarkForeMainAfter(QZ_GeoProj* proj, double lowerMagnitude, double spanFactor);
  int MarkIsolates(QZ_GeoProj* proj, double m1, double m2);
  int MarkCouples(QZ_GeoProj* proj, double m1, double m2);
  int ConvertDegMinToDeg();
  // Probabilities become 1 where the running sum reaches 1, else 0.
  int Decluster();

  // The statistics command: opens the statistics dialog of the layer's
  // events through the command the statistics module sets; 0 when none is set.
  using StatisticsCommand = int (*)(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj);
  static void SetStatisticsCommand(StatisticsCommand command);
  int OpenStatistics(QZ_GeoProj* proj);

  QZ_EqEvents quakes;  // time order
  // The event of each label object (index into quakes).
  std::vector<std::size_t> labelEvents;

protected:
  // A redraw of the plain catalogue layer keeps the drawn points, the labels
  // and the events' states while no event was written to since the last
  // projection (the events' mark) and the filters, size classes and the
  // projection are those it had (their fingerprint); a layer that projects
  // its own way always projects again.
  int ProjectForDrawing(QZ_GeoProj* proj) override;

private:
  // The fingerprint of the filters, size classes and projection Project
  // reads (the events' place and number too).
  std::uint64_t SettingsPrint(const QZ_GeoProj* proj) const;
  int ProjectWalk(QZ_GeoProj* proj);
  struct ProjectedState {
    bool valid = false;
    std::uint64_t settings = 0;
    const QZ_TimedPoint* points = nullptr;
    std::size_t count = 0, labels = 0;
    int result = 0;
  } projected_;
  // The chunked walk's verdicts and times, kept for the next walk.
  std::vector<std::uint8_t> walkVerdicts_;
  std::vector<float> walkTimes_;
  enum { kPass = 0, kSkip = 1, kStop = 2 };
  enum : unsigned {
    kTestProbability = 1,
    kTestCluster = 2,
  };
  int WriterTest(const QZ_EqEvent& e, unsigned extra, const QZ_GeoProj* proj,
                 const std::vector<QZ_Vector2D>* polygon) const;
  QZ_EqtWriteOptions WriteOptions(bool clusterFirst) const;
  void SetRangesAfterRead(const QZ_EqEvent& first, const QZ_EqEvent& last, const float* region);
};

// The variant with the shorter filter: no appending, only the time window,
// depth and magnitude, positions inside the map box; no display states or
// labels.
class QZ_GmapPs_EQ_Ms : public QZ_GmapPs_EQ {
public:
  using QZ_GmapPs_EQ::QZ_GmapPs_EQ;
  int ImportFile(QZ_GeoProj*, int) override { return 0; }
  int Project(QZ_GeoProj* proj) override;
  int GetFilteredValues(float* values, int capacity, int which, QZ_GeoProj* proj) override;
};

// Creates the earthquake catalogue layer of a catalogue file: EQT (".eqt"),
// the binary catalogue (".equ"), location outputs (".ypo", ".loc") and every
// outside line layout the catalogue import recognises. With a projection the
// events inside its region are read (the container's way), without one the
// whole file. Null, with the reason in *error, when the file cannot be read
// or holds no event. The layer is named after the file.
std::unique_ptr<QZ_GmapPs_EQ> QZ_CreateQuakeLayer(const std::string& path,
                                                  const QZ_GeoProj* proj = nullptr,
                                                  std::string* error = nullptr);
