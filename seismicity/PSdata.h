#pragma once
// QZ_PSdata: the point series of an earthquake catalogue: up to 48 named
// columns of doubles (one row per event) with axis and selection ranges,
// column roles, time origin and units, the plot settings of the space-time
// pane, the moving-window statistics and the magnitude-frequency
// distribution it owns. Filled once from an event list (LoadEvents), written
// as a PSDATA01 text.
#include <memory>
#include <string>
#include <vector>

#include "core/ColumnFit.h"
#include "core/Rounding.h"
#include "seismicity/WindowStats.h"

class QZ_MFdist;
class QZ_MultiVarObj;
class QZ_SLCluster;
class QZ_Fract_4D;
class QZ_Fract_1D;
class QZ_Fract_3D;
class QZ_NaturalTime;
class QZ_SelfExcite_Ext;
class QZ_Well;
struct QZ_ScanGrid;
struct QZ_ScanProfile;
struct QZ_ScanCell;
struct QZ_ScanSettings;
struct QZ_WellProjection;
namespace platform {
class DC;
class JobControl;
}  // namespace platform

// One catalogue event as the layers hand it over: map coordinates, depth,
// time in days from the layer's reference day, magnitude, tidal phase,
// trigger probability and the layer's 16-bit mark.
struct QZ_PsEvent {
  double x = 0, y = 0, z = 0;
  float time = 0, magnitude = 0, tidalPhase = 0, probability = 0;
  short mark = 0;
};

struct QZ_PsPoint {
  double x, y;
};

// One moving window: its rows, time span and statistics.
struct QZ_WindowStat {
  int first = 0, last = 0;  // rows, inclusive
  double tStart = 0, tEnd = 0, tMean = 0;
  double rate = 0;  // events per time unit
  double meanM = 0, maxM = 0;
  double b = 0, sigmaB = 0, mc = 0;
  double energy = 0;  // sum of a 10^(q M)
};

// One of the 24 statistics of the moving-window scan: its name, display
// range and whether the scan computes it and the window table shows it.
struct QZ_StatItem {
  char name[16] = {};
  float min = 0, max = 1;
  unsigned char on = 0;
};

// The plot and statistics options of a series (its sheet's settings): the
// point plot, the fit bands and crack-growth parameters of the scatter fits,
// the page and plot sizes (0.01 mm), the density maps of the H-V page, and
// the stacking commands: main events by magnitude (mode 0, mainMcMin ..
// mainMcMax) or one main event by time (mode 1, a Julian day), the Omori
// parameters and fit model, the stacked time span T (time units), its bin
// count nT and the distance range (space units; distanceMax is also the
// "R_max" of the distance plots).
struct QZ_PSdataOptions {
  int plotFlag = 1, symbolType = 2;
  float symbolSize = 0.5f, barSize = 1, lineSize = 1;
  // Four fitting bands; the plot stops at the first empty one.
  float bandMin[4] = {0, 0, 0, 0}, bandMax[4] = {0, 0, 0, 0};
  int fitFunction = 0;
  float corrosionN1 = 6, corrosionN = 12, rateT0 = 0, initiationTime = -3, failureTime = 0,
        confiningPressure = 20;
  int pointPlotHColumn = 0;
  // Page of the space-time pane and the plot area ("Graph size"), 0.01 mm.
  struct Size {
    int cx = 0, cy = 0;
  };
  Size pageSize{15000, 10000}, plotSize{15000, 4000};
  float hueMin = 20, hueMax = 220;  // palette of density and spatial maps
  float densityMin = 0, densityMax = 1, vDivision1 = 0.5f;
  int gridsH = 20, gridsV = 20, smoothing = 0, inserting = 2, imageOptions = 0;
  float mainMcMin = 7.0f, mainMcMax = 10.0f;
  float stackTimeMax = 100.0f;
  float omoriP = 1.0f, omoriC = 0.1f, omoriN0 = 0;
  int omoriModel = 2, mainEventMode = 0;
  float distanceMin = 0, distanceMax = 1e10f;
  double mainEventT0 = 0;
  int stackGrids = 50;
};

class QZ_PSdata {
public:
  static constexpr int kMaxColumns = 48;
  QZ_PSdata();
  ~QZ_PSdata();
  QZ_PSdata(const QZ_PSdata&) = delete;
  QZ_PSdata& operator=(const QZ_PSdata&) = delete;

  // Builds the series. Events outside the polygon (when it has >= 3 points)
  // are left out; events out of time order are put in order (stable) and
  // counted in OutOfOrder(). Returns the row count.
  int LoadEvents(const std::vector<QZ_PsEvent>& events, double timeOriginJulian, float zoneHours,
                 const std::string& title, const std::string& spaceUnit,
                 const std::string& timeUnit, double originX = 0, double originY = 0,
                 const std::vector<QZ_PsPoint>* polygon = nullptr, int tidalFlag = 0);
  void RecomputeColumnStats(int column);
  // Selected columns as PSDATA01 (atomic). 1 written, 0 failure.
  int WritePSData01(const std::string& path) const;
  bool IsRowSelected(int row) const;

  // Windows of `size` events moved by `step` events over the time
  // selection; returns the window count (0 when fewer rows than size).
  // The same windows also become the records of windowList (flags as
  // ComputeWindows takes them), stored in lastSegmentWindows.
  int MovingWindows(int size, int step, int flags = 1);
  const std::vector<QZ_WindowStat>& Windows() const { return windows_; }

  // ---- moving-window statistics (PSdataWindows.cpp)
  // Window records of `size` events moved by `step` over rows first ..
  // last (inclusive, clipped to the last row) appended to windowList (emptied
  // first when clear); a last window that would run past `last` is moved
  // back to end there. Flags: 1 the basic statistics (always), 8 the
  // clustering correlation length, 16 the temporal ETAS parameters, 64 or
  // 128 the tidal statistics; the number of windows.
  int ComputeWindows(int first, int last, int size, int step, int flags, int clear);
  // Statistics 0 to 6 of rows first .. last (event rate, log energy rate,
  // b by maximum likelihood and least squares, recurrence times of Mtr,
  // nonextensive q); always 1.
  int WindowBasicStats(int first, int last, QZ_WindowStats& record);
  // Statistics 9 to 13: the temporal ETAS model fitted by maximum
  // likelihood to rows first .. last (background term, K, alpha, c, p).
  void WindowEtasStats(int first, int last, QZ_WindowStats& record);
  // Schuster's log10 p, the ratio N-/(N+ + 0.1) and the binomial p of the
  // "TidePhs" phases of the selected rows first .. end - 1 (first >= end:
  // the time selection); 0 (log p 0, ratio -1, binomial p 0) without the
  // column or with fewer than 10 rows.
  int TidalPhaseStats(int first, int end, double* logP, double* ratio, double* binomialP = nullptr);
  // windowList as a table (sized here): column 0 the H column at each
  // window's middle event, then one column per statistic that is on (the
  // energy rate as its log10); the number of columns.
  int WindowStatsTable(QZ_MultiVarObj* table);
  // The scan over segments: rows of the time selection split at the
  // positive segment starts (in order; the first start <= 0 ends the
  // split), windows of each segment on their own; windowCount gets the
  // windows before the last segment, lastSegmentWindows those of the last.
  // The total, 0 (nothing changed) when the selection holds fewer than size
  // events.
  int MovingWindowsSegments(const int starts[3], int size, int step, int flags);
  // The RTL value of windows of `size` events moved by `step` over the time
  // selection, laid out as the moving windows are (Sobolev and Tyupkin 1997): R = sum exp(-r_j/r0),
  // T = sum exp(-(t_e - t_j)/t0) (t_e the window's last time), L = sum (l_j/r_j)^p with r_j the
  // distance from the target point (the series' origin) and l_j = 10^(0.5 M - 1.8); each detrended
  // against the window time and scaled, their product stored per window. The number of RTL windows
  // (0 with fewer than size events or three windows).
  int ComputeRTL(int size, int step, float r0, float t0, float p, int clear);
  // A series of the columns, ranges, roles and analysis settings the scan
  // reads, for a scan on the worker thread (the series stays as it is
  // meanwhile); AdoptScan takes the scan's windows, RTL and the clustering
  // length's display maximum back.
  std::unique_ptr<QZ_PSdata> CloneForScan() const;
  void AdoptScan(QZ_PSdata& scanned);
  // While set, the window loop reports its windows and ends on Stop.
  platform::JobControl* control = nullptr;
  std::vector<QZ_RTLWindow> rtlList;
  int rtlWindowCount = 0;
  int segmentStarts[3] = {0, 0, 0};
  int windowCount = 0;
  // Ranges of rows first .. last (first >= last: the time selection) with
  // at least 10 events: the magnitude-frequency object's count and its
  // summary record (rates per time of the selection), the magnitudes for
  // natural time, the events for the ETAS model (marks i1, i2 relative to
  // first). 0 (nothing done) for fewer events.
  int RangeBValue(int first, int last);
  int BValueSummary(int first, int last, QZ_WindowStats& record);
  int SetNaturalTimeRange(int first, int last);
  int LoadETASRange(int first, int last, int i1, int i2, int mode);
  // The times (X, Y, Z) of rows start .. end (start < end, else the time
  // selection) into the 1-D (3-D) correlation object; 0 with ten rows or
  // fewer. The objects are made on first use.
  int Fractal1D(int start, int end);
  int Fractal3D(int start, int end);
  QZ_Fract_1D* GetFract1D();
  QZ_Fract_3D* GetFract3D();
  QZ_NaturalTime* GetNaturalTime();
  // The 24 statistics with their default names, ranges and on flags.
  void ResetStatItems();
  QZ_StatItem statItems[24];
  std::vector<QZ_WindowStats> windowList;
  int lastSegmentWindows = 0;

  // The first row r >= start whose value in the column is at least `value`;
  // -1 when none or the column is not in use.
  int FindRowAtOrAbove(int column, float value, int start) const;
  // Replaces a column in place by a surrogate over its axis range [lo, hi]
  // of n rows: mode 0 evenly spaced lo + (i + 0.5)(hi - lo)/n, otherwise
  // uniform random values (sorted when the name holds "time"); the name
  // becomes ":Rnd(name)", the selection the axis range. 0 for a column
  // not in use.
  int MakeRandom(int column, int mode, bool append = false);

  // ---- derived columns (PSdataDerived.cpp). Each writes into a new column
  // (append; refused with 48 columns in use) or over the source column; 1
  // done, 0 refused (bad column, no room) with nothing changed.
  int MakeLog(int column, bool append);
  // (x - selection min) / (selection max - selection min), 1 minus that
  // when inverted; refused when the axis maximum is not positive.
  int Normalise(int column, bool invert, bool append);
  // The distance of each event from (x, y, z) in metres of the map.
  int MakeDistance(float x, float y, float z, int column, bool append);
  // Residual of the least-squares line against the H column.
  int TrendCut(int column, bool append);
  int AutoCorrelation(int column, bool append);
  // Always a new column: FFT correlation of the two centred columns.
  int CrossCorrelation(int columnA, int columnB);
  int MagnitudeToMoment(int column, float c, float q, bool append);
  int CumulativeMoment(int column, float c, float q, bool append);
  int LinearCombination(int columnA, int columnB, float a, float b, bool append);
  // Turns the pair about its means by the angle (degrees) in place.
  int Rotate(int hColumn, int vColumn, float angle);
  // A new zero-filled column (its index), -1 with 48 columns in use.
  int AppendColumn();
  // "%02d:%s" (column + 1, name) when numbered, else the bare name;
  // "00:None" for a column not in use.
  std::string ColumnMenuText(int column, bool numbered) const;

  int GetRowCount() const { return rowCount; }
  int GetColumnCount() const { return columnCount; }
  const double* GetColumn(int c) const;
  double* GetColumn(int c);
  QZ_MFdist* GetMFdist() { return mfDist.get(); }
  // The temporal ETAS model of the series with its events' positions, kept
  // for the series' lifetime.
  QZ_SelfExcite_Ext* GetEtas() { return etas_.get(); }
  // Single-link clustering of the X, Y, Z of rows start .. end (start < end),
  // else of the time selection, with the weighting (0 .. 2), the largest
  // distance and the bin count of its curve; the clustering is made on first
  // use. 0 (nothing done) with ten rows or fewer.
  int ClusterWindow(float dmax, int bins, int start, int end, int weighting);
  QZ_SLCluster* GetCluster() { return cluster_.get(); }
  // The space-time correlation of the series (made by LoadEvents, empty until
  // Fractal4D gives it events); null before the first load.
  QZ_Fract_4D* GetFract4D() { return fract4D_.get(); }
  // compute 0: recounts the analysis from the events it holds (its
  // Compute). Otherwise hands it rows start .. end (start < end), else the
  // time selection: time, magnitude, X, Y when dims > 1 and Z when dims > 2,
  // and counts them. 0 (nothing done) with ten rows or fewer, or when the
  // analysis refuses the events.
  int Fractal4D(int compute, int start, int end, int dims);
  // The distance of every event from the nearest injection point against
  // time, with the triggering and back fronts of pore-pressure diffusion for
  // 0.5, 1, 1.5 and 2 times the diffusivity; (x0, y0) the upper-left corner
  // in logical units, y upward, w x h.
  void DrawInjectionDistanceTime(platform::DC& dc, int x0, int y0, int w, int h);
  // The fronts of that plot (metres; diffusivity D in m^2/s, times in
  // seconds from the injection's start): the triggering front
  // sqrt(4 pi D t) (Shapiro et al. 1997) and, after an injection of t0, the
  // back front sqrt(2 d D t (t / t0 - 1) ln(t / (t - t0))) in d = 3
  // dimensions (Parotidis et al. 2004); 0 before they exist.
  static double TriggeringFront(double D, double t);
  static double BackFront(double D, double t, double t0);

  // ---- plot dispatch of the space-time pane (PSdataPlot.cpp)
  // Draws plot kind k (32001 .. 32229) with its upper-left corner at (x0,
  // y0) in logical units (y upward) over the page pageSize (plotSize.cy for
  // the injection plot); kinds without a drawing draw nothing. Returns
  // pageH; drawn (when given) gets the events or links drawn, -1 for
  // nothing.
  int DrawPlot(platform::DC& dc, int x0, int y0, int kind, int* drawn = nullptr);
  // The time plot (32001, 32227): the selected columns against the plot's
  // time column (pointPlotHColumn), stacked (plotFlag) or overlaid, with
  // the window-statistic panels of statH height beneath when windows exist
  // (else the time axis when axisFlag); w, h 0 take plotSize. The bottom of
  // the last panel minus 1500; 0 for an empty time range, y0 without rows.
  int DrawTimePlot(platform::DC& dc, int x0, int y0, int w, int h, int statH, int axisFlag);
  // The panels of the window statistics that are on and have values, two
  // (three for the dimensions) to a panel, against the H column; the column
  // axis beneath when the low byte of flags is set. The last panel's bottom.
  int DrawStatisticPanels(platform::DC& dc, int x0, int y0, int w, int d, int flags);
  // The panels DrawStatisticPanels draws; the logical height a plot kind
  // takes below its top (the time plots with their panels).
  int StatisticPanelCount() const;
  int PlotExtent(int kind) const;
  // The horizontal axis of a column under a plot, 250 below y: a calendar
  // for a column named with "Time"/"time", else linear.
  void DrawColumnAxis(platform::DC& dc, int x0, int y, int length, int column) const;
  // The Moon's age as a fraction of the synodic month (29.530589 days)
  // folded to 0 (new) .. 0.5 (full) .. 0 (the curve under magnitude stems).
  static double FoldedMoonPhase(double julianDay);
  // Unweighted straight line y = a + b x.
  static void FitLine(const double* x, const double* y, int n, double* a, double* b, double* sigmaA,
                      double* sigmaB);
  // The H-V scatter with band fits (32101), the weighted histogram (32102),
  // the density map (32103, 32104) and the other pictures the user
  // interface paints: each hands the kind and its rectangle to the plot
  // painter the program registered; the rows drawn (0 without a painter).
  int DrawXYBandFit(platform::DC& dc, int x0, int y0, int w, int h);
  int DrawWeightedHistogram(platform::DC& dc, int x0, int y0, int w, int h);
  int DrawDensityMap(platform::DC& dc, int x0, int y0, int w, int h, int kind);
  using PlotPainter = int (*)(platform::DC& dc, QZ_PSdata& series, int kind, int x0, int y0, int w,
                              int h);
  static void SetPlotPainter(PlotPainter painter);
  int OutOfOrder() const { return outOfOrder_; }

  // ---- main-event stacking and productivity (PSdataStack.cpp)
  // Fore- and aftershocks stacked in nT bins of T / nT around the main
  // events (of the cause series when given, else of this one) within the
  // horizontal distances distanceMin .. distanceMax (space units), fitted by
  // the Omori law (log-log axes when logLog) into the table with two more
  // header lines. The number of main events (0: nothing done, table as it
  // was).
  int StackForeAftershocks(QZ_MultiVarObj* table, bool logLog, const QZ_PSdata* cause);
  // Mean number of later events within T of an event, per magnitude bin, and
  // the line log10 N = log10 C + alpha M fitted to it.
  void AftershockProductivity(QZ_MultiVarObj* table, float T, int bins);
  // Events per bin along a column's axis range.
  void CountEventsAlongAxis(int column, int bins, QZ_MultiVarObj* table);
  QZ_PSdataOptions options;
  QZ_PSdataOptions& GetOptions() { return options; }
  const QZ_PSdataOptions& GetOptions() const { return options; }

  // ---- embedding correlation and energy (PSdataEnergy.cpp)
  // The correlation integral of the m-dimensional delay embedding of the
  // times of rows i0 .. i1 at nk radii dr (s + 1) D / N^2 (D the sum of the
  // pair distances), its log-log line in the header; 0 without rows.
  int EmbeddingCorrelation(QZ_MultiVarObj* table, int m, float dr, int nk, int i0, int i1);
  // The running sum of 10^(a + b M) over the time selection sampled at the
  // increasing offsets tau (from the selection minimum) into out (which the
  // caller zeroes), made non-decreasing and smoothed; count.
  int CumulativeEnergyCurve(const double* tau, double* out, int count, float a, float b) const;
  // The data of the first column named with "Prob_trg", null when none.
  double* FindTriggerProbability();
  // Copies the trigger probabilities of rows first .. last into the
  // probabilities of the catalogue events the rows came from (eventIndex
  // into a list of count events); the series' mark of stored probabilities
  // becomes 1. The list position after the last event written (count when
  // the walk ran to the list's end), 0 without the column or the list.
  int StoreTriggerProbabilities(int first, int last, float* eventProbability, int count);

  // ---- monthly counts (PSdataMonthlySSA.cpp). Calendar months (day 1,
  // 00:00 in the series' zone) from the month of the time axis minimum:
  // the count of selected rows per month and the month's day 15 in days
  // from the first month's start, up to the month holding the last counted
  // event (an event at a month's start belongs to the month before). The first month's boundary
  // (Julian day), year and month come back too; the month count.
  int MonthlyCounts(std::vector<float>& counts, std::vector<float>& times, double& firstBoundary,
                    int& year0, int& month0) const;
  // The analysis window for a number of months: 2 RoundToInt(2.5 ln N), or
  // N/2 - 2 when that is smaller.
  static int MonthlySsaWindow(int months);
  // Singular spectrum analysis of the monthly counts into the table (column
  // 0 the months' mid times, "Time" in days), the eigenvalue table (mode 1)
  // or the weighted correlations (mode 0) into its child; the window used,
  // 0 when fewer than 4 months (the table then stays as it was).
  int MonthlyCountSSA(QZ_MultiVarObj* table, int mode);

  // ---- periodicity tests (PSdataPeriodic.cpp). Each fills the table with
  // a histogram column, a fitted sine where there is one and header lines
  // with the test results; a series without rows leaves the table as it is.
  // Selected rows only; the Julian day of a row is t timeScale / 86400 +
  // timeOrigin.
  void HourOfDayFrequency(QZ_MultiVarObj* table, int bins);
  void SeasonalSchusterTest(QZ_MultiVarObj* table, int bins);
  void MoonAgeSchusterTest(QZ_MultiVarObj* table, int bins);
  // Bins of w degrees over the "TidePhs" column (-180 .. 180): Schuster's
  // and the binomial probability, LURR and a sine fit.
  void TidalPhaseTest(QZ_MultiVarObj* table, float binWidth);
  // Some event carries a tidal phase ("TidePhs" column of a loaded phase).
  bool HasTidalPhases() const;
  // Schuster's probability over the periods of a range text ("T=0.1, 2,
  // +=0.001") for rows first .. end - 1 (first >= end: the time
  // selection); false with fewer than 10 rows.
  bool SchusterSpectrum(QZ_MultiVarObj* table, const std::string& periods, int first, int end);
  // Events per phase shift inside a pulse of the period (KORRECT); false
  // with fewer than 10 events in the time selection.
  bool KorrectDensity(QZ_MultiVarObj* table, float period, float pulse, float step);
  // exp(-(C^2 + S^2) / N); 1 for no phases.
  static double SchusterProbability(double sumCos, double sumSin, int n);
  // The first column whose name equals the text (case-insensitive), -1 else.
  int FindColumn(const std::string& name) const;
  double RowJulianDay(int row) const;
  // Rows of the time column's selection: first at or above its minimum, end
  // the first above its maximum (rowCount when none).
  void SelectedTimeRange(int& first, int& end) const;

  std::string title, sourceTitle, spaceUnit = "km", timeUnit = "day";
  double spaceScale = 1000, timeScale = 86400, timeOrigin = 0, mainEventTime = 0;
  float zoneHours = 0;
  int rowCount = 0, columnCount = 0, hasTidalPhase = 0;
  std::vector<std::vector<double>> columns;
  std::vector<std::string> names, descriptions;
  std::vector<double> axisMin, axisMax, selectionMin, selectionMax, columnMean;
  std::vector<int> selectFlags, filterFlags;
  // 0 plain, 1 a running sum, 2 a moment (drawn with their own symbols).
  std::vector<int> columnStyle;
  std::vector<short> eventMarks;
  std::vector<int> eventIndex;
  int hColumn = 0, vColumn = 1, timeColumn = 0, xColumn = 1, yColumn = 2, zColumn = 3,
      magnitudeColumn = 4, targetColumn = 4, probabilityColumn = 5, weightColumn = -1,
      tidalPhaseColumn = -1;
  // Which model last wrote probabilities of being triggered into the
  // catalogue's events: 0 none, 1 the ETAS model, 2 the non-parametric model
  // or the link-window declustering.
  int triggerMark = 0;
  float mcSetting = 0, dMSetting = 0.1f;
  // The magnitude step of the catalogue's b-values: dMSetting, 0.1 when unset.
  float MagnitudeStep() const { return dMSetting > 0 ? dMSetting : 0.1f; }
  float momentQ = 0.89f, momentC = 13.0f, timeBin = 1.0f;
  // Injection points (map metres: x, y, z; a z above 100 means horizontal
  // distances) of the distance plots, the injection's start and end (time
  // units after the time axis minimum), the diffusivity (m^2/s) and the
  // events' symbol kind in those plots.
  static constexpr int kMaxInjectionPoints = 10;
  double injectionPoints[kMaxInjectionPoints][3] = {{0, 0, -3}};
  int injectionPointCount = 1;
  float injectionStart = 0, injectionEnd = 100.0f, diffusivity = 0.3f;
  int eventSymbol = 2;
  // The table the injection distance plot draws over (not owned).
  QZ_MultiVarObj* overlayTable = nullptr;
  // The injection points' defaults: the first at (0, 0, -3), the others 0.
  void InitInjectionPoints();

  // ---- injection wells and rates (PSdataWells.cpp)
  // Reads a well (its "*.inj" and "_Pres.txt") with the series' time origin
  // as reference time unless one above 0 is given; the new well count, 0
  // (wells unchanged, the reason in *error) when it cannot be read.
  int AddWellFromFile(const std::string& path, const QZ_WellProjection& projection,
                      double referenceTime = 0, std::string* error = nullptr);
  // Appends a well the caller made; the new well count.
  int AddWell(std::unique_ptr<QZ_Well> well);
  const std::vector<std::unique_ptr<QZ_Well>>& GetWellList() const { return wells; }
  // Wells whose selected flag is positive.
  int CountActiveWells() const;
  // For each active well in list order the pair (volume / (t2 - t1) per day,
  // volume in m^3) between Julian days t1 < t2 into out (2 x active wells);
  // the number of values written.
  int WellRates(double t1, double t2, double* out) const;
  // Calendar-month counts of the selected rows with each active well's rate
  // and running volume per month.
  void MonthlyRates(QZ_MultiVarObj* table);
  // Counts of all rows in bins of e days with their differences, running
  // sums, the wells' volumes per bin and running volumes, and the
  // statistics of the counts in the header.
  void IntervalRates(QZ_MultiVarObj* table, float e);
  // Display range of statistic k of statItems (k < 0: pointFunction).
  void GetFunctionRange(float& vmin, float& vmax, int k = -1) const;
  void SetFunctionRange(float vmin, float vmax, int k = -1);
  // ---- spatial scans (PSdataScan.cpp): grids of nx x ny nodes over
  // lon0 .. lon1, lat0 .. lat1 in the depth slab z0 .. z1 (series units).
  // ScanStatisticsMap: b by maximum likelihood and least squares, q, the
  // Schuster probabilities (%) of season, Moon age and tidal phase and the
  // density of the events used. BetaMap: Beta against a Poisson rate and
  // against the bins before the main event. ZTestMap: z, R0 and its
  // standard deviation. Null, with the reason in *error, for fewer than
  // two nodes a side, more nodes than memory allows, no events, or a scan
  // stopped through `control` (which gets the nodes as its progress).
  std::unique_ptr<QZ_ScanGrid> ScanStatisticsMap(const QZ_ScanSettings& set, float lon0, float lon1,
                                                 int nx, float lat0, float lat1, int ny, float z0,
                                                 float z1, std::string* error);
  std::unique_ptr<QZ_ScanGrid> BetaMap(const QZ_ScanSettings& set, float lon0, float lon1, int nx,
                                       float lat0, float lat1, int ny, float z0, float z1,
                                       std::string* error);
  std::unique_ptr<QZ_ScanGrid> ZTestMap(const QZ_ScanSettings& set, float lon0, float lon1, int nx,
                                        float lat0, float lat1, int ny, float z0, float z1,
                                        std::string* error);
  // Profile scans over nh x nz cells whose centres (series units, the
  // along-profile index outer) the caller's profile geometry gives; each
  // depth row of cells is tested in the slab of its own height, (z1 - z0) /
  // (nz - 1) thick on either side. ScanStatisticsProfile: the six local
  // statistics (-32500 where too few events lie within reach);
  // BetaProfile: Beta against a Poisson rate and against the bins before
  // the main event. Null, with the reason, for nh or nz below 2, more cells
  // than memory allows, no events or a stopped scan.
  std::unique_ptr<QZ_ScanProfile> ScanStatisticsProfile(const QZ_ScanSettings& set,
                                                        const std::vector<QZ_ScanCell>& cells,
                                                        int nh, float z0, float z1, int nz,
                                                        std::string* error);
  std::unique_ptr<QZ_ScanProfile> BetaProfile(const QZ_ScanSettings& set,
                                              const std::vector<QZ_ScanCell>& cells, int nh,
                                              float z0, float z1, int nz, std::string* error);
  // Nodes or cells a scan takes at most (seven float variables each): callers
  // check it before they make the cells.
  static constexpr long long kScanMaxNodes = 20000000;
  // The point function the X-Y page maps (0 b-value ML, 1 LS, ...).
  int pointFunction = 0;
  std::vector<std::unique_ptr<QZ_Well>> wells;

private:
  std::unique_ptr<QZ_MFdist> mfDist;
  std::unique_ptr<QZ_SLCluster> cluster_;
  std::unique_ptr<QZ_Fract_4D> fract4D_;
  std::unique_ptr<QZ_Fract_1D> fract1D_;
  std::unique_ptr<QZ_Fract_3D> fract3D_;
  std::unique_ptr<QZ_NaturalTime> naturalTime_;
  // The rows of a range of the window analyses ([first, last] inclusive).
  bool ResolveRange(int& first, int& last) const;
  bool ResolveAnalysisRange(int& first, int& end) const;
  std::unique_ptr<QZ_SelfExcite_Ext> etas_;
  std::vector<QZ_WindowStat> windows_;
  int outOfOrder_ = 0;
  int DerivedTarget(int column, bool append);
};
