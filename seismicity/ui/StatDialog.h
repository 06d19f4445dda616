#pragma once
// The statistics dialog CDlgTPS ("Time Point Processing"): a modeless
// window with the statistics sheet QZ_GridEQ (six tabbed pages, each on its
// own house grid QZ_GridTPS) beside two space-time panes, the upper one
// showing the magnitude-frequency distribution with its fits and the lower
// one the space-time plot (or the plot kind the sheet picks).
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTabWidget;
class QPainter;
class QRectF;
class QTableWidget;
class QZ_PSdata;
class QZ_SpaceTimeView;
class QZ_GmapPs_EQ;
class QZ_GeoProj;
struct QZ_WellProjection;
struct QZ_ScanGrid;
struct QZ_ScanProfile;
struct QZ_XyProfileGeometry;
class QZ_Gmap;
class QZ_Vector2D;

class QZ_GridEQ;
class QZ_GridTPS;
namespace platform {
struct JobOutcome;
}
class QZ_SelfExcite;
class QZ_SelfExcite_Ext;
class QZ_PointProc_Nonparam;
class QZ_Frame;
class QZ_MultiVarObj;
class QZ_GmapPs_;
class CGraphView;

class CDlgTPS : public QDialog {
  Q_OBJECT
public:
  CDlgTPS(std::shared_ptr<QZ_PSdata> target, std::shared_ptr<QZ_PSdata> cause,
          QWidget* parent = nullptr);
  ~CDlgTPS() override;
  QZ_PSdata* Target() { return target_.get(); }
  std::shared_ptr<QZ_PSdata> TargetPtr() const { return target_; }
  QZ_PSdata* Cause() { return cause_.get(); }
  QZ_GridEQ* Sheet() { return sheet_; }
  QZ_SpaceTimeView* MagnitudePane() { return mfView_; }
  QZ_SpaceTimeView* TpsPane() { return tpsView_; }
  // The plot kind of the lower pane (32001 .. 32229), and of the owner
  // frame's space-time pane when the dialog is attached to a frame.
  void SetTpsMode(int kind);
  // The frame that opened the dialog becomes the sheet's owner: its
  // space-time pane shows the target series as the point plot (32227).
  void AttachFrame(QZ_Frame* frame);
  // The dialog on new series: a new sheet (its pages built for them) in
  // place of the old one, the panes on the new target. The owner frame
  // stays; attach it again to hand it the new series.
  void SetSeries(std::shared_ptr<QZ_PSdata> target, std::shared_ptr<QZ_PSdata> cause);
  void Redraw();
  // The sheet's result table (the tables its commands make): shown under
  // the panes with the table's columns and names, its title in the pane's
  // tool tip. Hidden until a command shows one.
  void ShowTable(const QZ_MultiVarObj& table);
  QTableWidget* ResultTable() { return results_; }
  // The table page commands write: the owner frame's document table, or
  // the dialog's own when the frame has none (or there is no frame).
  QZ_MultiVarObj* DocTable();
  // Shows the document table: in the frame's data and graph panes, or in
  // the dialog's result table with its graph beside it.
  void ShowDocTable();
  CGraphView* GraphPane() { return graph_; }

private:
  std::shared_ptr<QZ_PSdata> target_, cause_;
  QZ_GridEQ* sheet_ = nullptr;
  QZ_SpaceTimeView* mfView_ = nullptr;
  QZ_SpaceTimeView* tpsView_ = nullptr;
  QTableWidget* results_ = nullptr;
  CGraphView* graph_ = nullptr;
  std::unique_ptr<QZ_MultiVarObj> table_;
  class QSplitter* split_ = nullptr;
};

// The sheet: its pages edit the series' settings and run the commands; it
// reaches the hosting frame's panes and document table once attached.
class QZ_GridEQ : public QWidget {
  Q_OBJECT
public:
  // Pressure tables of the injection page with more evaluations than this
  // run as a job.
  static inline long long kInjectionOnWindow = 100000;
  QZ_GridEQ(CDlgTPS* owner, QZ_PSdata* series, const std::string& causeTitle = {});
  ~QZ_GridEQ() override;
  // The six tabbed pages " PS-t ", " H-V ", " TS ", " TPS/Decluster ",
  // " X-Y ", " INJection " (in that order), built for the series; run once
  // by the constructor.
  void CreateTabs();
  // Binds the sheet to the frame that opened the dialog: the frame becomes
  // the owner, its space-time pane (activated) gets the target series and
  // the point plot (32227); the page in front stays in front.
  void AttachFrame(QZ_Frame* frame);
  // -1 before the pages exist, 0 while they are built, 1 after the main
  // build, 2 once the " TS " statistics rows are built; the " TPS/Decluster "
  // commands need it positive.
  int buildState = -1;
  // Set when the inter-event, multifractal or 4-D correlation settings
  // change; the commands that recompute clear them.
  int interEventDirty = 1, fractalDirty = 1, correlationDirty = 1;
  // The optional extra page (-1: none) and the numbers of the six pages.
  int sheetExtra = -1;
  int sheetPSt = 0, sheetHV = 1, sheetTS = 2, sheetTPS = 3, sheetXY = 4, sheetInjection = 5;
  // First row of the " PS-t " page's sections.
  int topRow = 0;
  // " PS-t " commands: magnitude of completeness by the chosen method
  // (0 axis minimum, 1 maximum curvature, 2 goodness of fit 90 %) and the
  // b-value; moving windows of the size and step in the window row.
  void RunBValue();
  void RunWindows();
  // " PS-t " page: the command of a button at (row, col): "Redraw", "Save as
  // (PS0)", the b-value and window rows; the variable rows' edits set axis
  // and selection ranges, their check boxes the select and AND flags.
  void RunPSt(int row, int col);
  // Writes the selected columns as PSDATA01 (asks for the path when none is
  // given); false when cancelled or not written (with a message).
  bool SaveSelectedPS0(const std::string& path = {});
  // The context menu of a variable row: item 2000 "Uni-interval %s", 2001
  // "Randomize(UNI) %s" replace the variable by its surrogate.
  void PstMenuCommand(int row, int item);
  // The items a variable row adds to the page's context menu (none for the
  // other rows).
  std::vector<std::pair<int, std::string>> PstMenuItems(int row) const;
  // The periodicity test of choice k of the periodicity row (tidal phase
  // with 30, 15 or 10 degree bins, Moon age, seasonal, hour of day) into
  // the document table, shown; false with a message when it cannot run.
  bool RunPeriodicity(int choice);
  // The second periodicity row: 0 the Schuster spectrum over the periods
  // of the "Period: " row, 1 the KORRECT density ("T=, Pulse=, Shift=").
  bool RunPeriodScan(int choice);
  // "Mage=..": the Moon's age at the date of the row into its column 3.
  void RunMoonAge();
  // "Self Triggering" (cross false) and "Cross Triggering" "Do(in map).."
  // stacking from the rows' settings into the document table; the number
  // of main events (0 with a message).
  int RunStacking(bool cross, bool logLog);
  // Row k (0 .. 9) of "Create new series" ("c*10^(q*M).." .. "Sum2(s1,s2)..")
  // on the "Target series" column, appended; the PS-t and H-V pages are
  // rebuilt with the new column. False with a message when refused.
  bool RunCreateSeries(int k);
  // The PS-t and H-V pages built again from the series' columns.
  void RebuildSeriesPages();
  // "N=C*10^(alfa*M)" "Do..": aftershock productivity.
  bool RunProductivity();
  // Bin counts the Omori fits take at most.
  static constexpr int kMaxStackBins = 8000;
  // Rows of the " PS-t " page: the H-Axis choice, the stacking T-Axis, the
  // periodicity title, and row k of the magnitude-frequency section.
  int AxisRow() const { return axisRow_; }
  int StackRow() const { return stackRow_; }
  int PeriodicRow() const { return periodicRow_; }
  int PstRow(int k) const;
  // " H-V " page: "Refresh" (row 10) band fits, "Do.." (row 20) the
  // weighted H-distribution, "Refresh" (row 25) the H-V density.
  void RunHV(int row, int col);
  // The house grid of a page (every page now: " PS-t ", " H-V ", " TS ",
  // " TPS/Decluster ", " X-Y ", " INJection "), null for the pages still on
  // plain tables.
  QZ_GridTPS* Grid(int page);
  // The grid's notifications: a button clicked, a list line chosen (its
  // index), a cell edited.
  void OnGridButton(int page, int row, int col);
  void OnGridChoice(int page, int row, int col, int index);
  void OnGridEdit(int page, int row, int col);
  QTabWidget* Tabs() { return tabs_; }
  std::string CellText(int page, int row, int col);
  void SetCellText(int page, int row, int col, const std::string& text);
  QTableWidget* WindowTable() { return windows_; }
  // Number after the first "=" of a cell (the whole text when there is
  // none), 0 when nothing reads.
  double CellValue(int page, int row, int col);
  // The same as a whole number, limited to +-1e9 (huge texts do not wrap).
  int CellInt(int page, int row, int col);

  // " TS " page: the command of a button or list at (row, col). The test
  // window is events i0 .. i0 + nW - 1 of row 5; "Set.." (row 6) builds the
  // statistics rows on its first use.
  void RunTS(int row, int col);
  // "Save selected..": the target catalogue layer writes its selected events
  // (asking for the file); the number written, 0 without a layer (with a
  // message) or when nothing was written.
  int TsSaveSelected();
  // "Table..": the window records of the last "Scan" as the document table
  // (QZ_PSdata::WindowStatsTable), shown in the frame's data and graph
  // panes; false with a message before a scan.
  bool TsWindowStatsTable();
  // The correlation integral of the m-dimensional delay embedding of the
  // window's event times (m, dt, nt of row 43) into the document table,
  // shown; false with a message when the settings do not fit the window.
  bool TsEmbeddingCorrelation(int i0, int nW);
  // The " TS " page's statistics rows: 2 once built, 0 before.
  int TsBuildState() const { return buildState >= 2 ? 2 : 0; }
  // The last link the " TS " page's link spin reaches (the spin wraps).
  int TsLinkMax() const;
  // The grid's check-box and spin notifications.
  void OnGridCheck(int page, int row, int col, bool on);
  void OnGridSpin(int page, int row, int col, long msg);
  // " TPS/Decluster " page: the command at (row, col). "Set.." (row 4) loads
  // events i0 .. i0 + nWin - 1 of row 1 into the ETAS model; "Run.." (row
  // 43) declusters the fitted window by the events' background
  // probabilities.
  void RunTPS(int row, int col);
  // Running-sum declustering: each probability becomes 1 where the sum of
  // the probabilities so far reaches the next whole number, else 0; the
  // number of ones.
  static int DeclusterProbabilities(std::vector<float>& p);
  // " X-Y " page: the statistic of the chosen function at the point of row
  // 6 ("Check=."); its text goes into column 3 of that row.
  void RunXY(int row, int col);
  // Where the series' map coordinates come from: km east and north of the
  // centre (byProjection false), or a map projection the sheet does not
  // keep (the point check then is not offered).
  void SetGeoReference(double lon0, double lat0, bool byProjection);
  // The map's projection (the sheet keeps its own copy) and the map point of
  // the series' origin, in the map's metres; aboutOrigin: the series' events
  // were projected about the map's origin (ToMapXY), else about its corner.
  // With it the point check and the map cursor work on map points.
  void SetMapProjection(const QZ_GeoProj& proj, double originX, double originY, bool aboutOrigin);
  // The map cursor: "Lo=%7.2f" / "La=%6.2f" of the point into row 6 of the
  // " X-Y " page; when that page is in front, the statistic of the point as
  // the "Check=." button gives it ("b(ML)=%4.2f(%4.2f), p=%.4f(Moon age) at
  // (%f, %f)" for the b-value functions). The page in front stays.
  void OnMapCursor(double lon, double lat);
  // The two end points of the vertical profile into rows 16 and 17 of the
  // " X-Y " page ("lo=%.2f", "la=%.2f").
  void OnMapCursorLonLat(double lon1, double lat1, double lon2, double lat2);
  // The document a help cell names: the text after "?=" in the cell (column
  // < 0 counts as 0); an HTM or HTML page gets the anchor "#_%03d" of the
  // row. Empty when the cell names none.
  std::string HelpTarget(int page, int row, int col);
  // Opens HelpTarget through the owner frame (not in a pane); false when
  // the cell names none or there is no frame.
  bool ShowHelp(int page, int row, int col);
  void SetOwnerFrame(QZ_Frame* frame);
  QZ_Frame* OwnerFrame() const;
  // The target and cause catalogue layers and the projection of the frame
  // that opened the dialog, asked for at each command that needs them (so a
  // layer closed meanwhile is not used); false when there are none.
  using LayerSource =
      std::function<bool(QZ_GmapPs_*& target, QZ_GmapPs_*& cause, QZ_GeoProj*& proj)>;
  void SetLayerSource(LayerSource source) { layers_ = std::move(source); }
  // " PS-t " "Do(Global).." (cross triggering): the target layer's events
  // stacked around the main events of the cause layer into the result
  // table; the number of main events (0 with a message).
  int RunGlobalCrossTriggering();
  // " PS-t " "Diffusion" "Do(1p).." and "Do(poly)..": the injection points
  // (with "Do(poly).." and a polygon of more than two points in the owner
  // frame's document, its points inside the map region, at most 10; else
  // the point of the "Injection P." row) and the settings of the rows above
  // into the series; the space-time pane shows the distances from the
  // points against time (32108).
  void RunInjectionFront(bool polygon = false);
  // " TS " single-link clustering ("Do..." of row 49 on the test window of
  // row 5, a new "Weight" on the time selection) with Lmax and nL of row 48:
  // the last link highlighted, the median-link statistic into row 73; the
  // window's clustering is shown as plot kind 32223. A new highlighted link
  // shows the plot again.
  void RunClustering(bool testWindow, int weighting);
  void HighlightLink(int link);
  // Settings of the point statistics.
  int pointFunction = 1, spatialMethod = 0, spatialEvents = 100;
  float spatialRadius = 50, mainEventSpan = 14, timeBin = 1;
  QZ_SelfExcite_Ext* Etas() { return etas_; }
  QZ_PointProc_Nonparam* Nonparam() { return nonparam_.get(); }
  // "Plot.." of the TPS page's row 26 with a choice (the row's list exists
  // only after a fit).
  void TpsDerivedTableForTests(int choice) { TpsDerivedTable(choice); }
  // Fits ("minAIC..", the TPS page's fits) of more events than this ask
  // first (default answer: no), since each evaluation sums over all pairs.
  static constexpr int kAskFitEvents = 2000;
  bool ConfirmLongFit(int events);

  enum PstRow { kRowMagnitudes = 0, kRowMcMethod, kRowBValue, kRowBResult, kRowWindow };
  enum HvRow { kRowPlot = 27 };
  enum Pages { kPagePst = 0, kPageHv, kPageTs, kPageTps, kPageXy, kPageInjection };
  enum XyRow {
    kXyFunction = 1,
    kXyMethod,
    kXyEvents,
    kXyRadius,
    kXyMain,
    kXyCheck,
    kXyPalette = 8,
    kXyRange,
    kXyWE = 11,
    kXySN,
    kXyGrids,
    kXyMapNew,
    kXyProfileLeft = 16,
    kXyProfileRight,
    kXyProfileGrids,
    kXyProfileDip,
    kXyProfileNew
  };
  enum TpsRow {
    kTpsWindow = 1,
    kTpsSet = 4,
    kTpsGR = 8,
    kTpsSim = 9,
    kTpsEtasIndex = 12,
    kTpsEtasModel = 13,
    kTpsEtasFirstPar = 14,
    kTpsAicC = 19,  // "AIC(c).." (types 6 to 11), "ne_2,oder" (type 15)
    kTpsAIC = 21,
    kTpsMinAIC = 22,
    kTpsGRange = 23,     // "gAmx | gTmx"
    kTpsPlotRange = 24,  // "Range": n, nT, Lamd
    kTpsDo = 25,
    kTpsPlot = 26,
    kTpsRun = 27,
    kTpsSmoothing = 20,
    kTpsDistanceGrid = 6,
    kTpsTimeGrid = 7,
    kTpsNpInit = 31,
    kTpsNpDistance = 32,
    kTpsNpTime = 33,
    kTpsNpMagnitude = 34,
    kTpsNpKernel = 35,
    kTpsNpRun = 36,
    kTpsNpDo = 37,
    kTpsDecluster = 43,
    kTpsLenR = 46,
    kTpsLenTime = 47,
    kTpsLenReshuffle = 48,
    kTpsLenInit = 49,
    kTpsLenRun = 50,
    kTpsCorrR = 53,
    kTpsCorrT = 54,
    kTpsCorrDo = 56,
    kTpsCorrPlot = 57,
    kTpsCorrFirstRange = 59,  // N(r,t), C(r,t), G(r,t), N(r), N(t), R(t)
  };
  // Cells of the " TS " page's two file and table commands: "Save selected.."
  // in the count row, "Table.." in the action row.
  static constexpr int kTsSaveColumn = 2, kTsTableColumn = 3;
  enum TsRow {
    kTsTAxis = 2,
    kTsSAxis = 3,
    kTsCount = 4,  // "N=", "Save selected.."
    kTsWindow = 5,
    kTsStep = 6,
    kTsBValue = 9,
    kTsMagnitudes = 10,
    kTsGR = 11,
    kTsInterEvent = 14,         // "Do.." and the method list
    kTsInterEventQ = 15,        // q1, q2
    kTsInterEventRange = 16,    // the inter-event time range text
    kTsInterEventBand = 17,     // the fitting band
    kTsInterEventY = 18,        // the plot's y range
    kTsInterEventRefresh = 19,  // "Refresh"
    kTsEtasIndex = 22,
    kTsEtasModel = 23,
    kTsEtasFirstPar = 24,
    kTsAicC = 29,       // "AIC(c).." (types 6 to 11), "ne_2,oder" (type 15)
    kTsSmoothing = 30,  // "dim" (type 15), "ne_2" (types 16 to 18)
    kTsAIC = 31,
    kTsMinAIC = 32,
    kTsEtasGRange = 33,     // "gAmx | gTmx"
    kTsEtasPlotRange = 34,  // "Refresh..": n, nT, Lamd
    kTsNaturalEnergy = 38,  // a, q
    kTsNaturalK1 = 39,
    kTsNaturalDo = 40,  // "Do", "Refresh"
    kTsFractalQ = 52,   // "q & Dim"
    kTsFractalR = 53,   // Rmin, Rmax | nR
    kTsFractalBand = 54,
    kTsFractalDo = 55,  // "Do..." (column 0), "Refresh.." (column 2)
    kTsRtlParams = 58,  // R0, T0, p
    kTsRtlRange = 59,
    kTsRtlDo = 60,        // "Do...", "Refresh"
    kTsEmbedding = 43,    // m, dt, nt of the m-dimensional correlation
    kTsEmbeddingDo = 44,  // "Do" (column 1), "Refresh" (column 2)
    kTsClusterWeight = 47,
    kTsClusterRange = 48,   // Lmax, nL
    kTsClusterLink = 49,    // the highlighted link, "Do..."
    kTsClusterMedian = 73,  // the median-link statistic goes into column 1
    kTsEnergy = 66,
    kTsFirstItem = 68,
    kTsTidal = 90,
    kTsMain = 91,
    kTsAction = 92,  // "Scan", "Refresh ", "Table.."
  };

private:
  QWidget* Choice(int page, int row, int col, const QStringList& lines, int current);
  void Title(int page, int row, const std::string& text);
  void Row(int page, int row, const char* name, const QString& c1, const QString& c2,
           const QString& c3, const char* help);
  QStringList ColumnLines(bool withNone) const;
  void OnEditPSt(int row, int col);
  void OnPstChoice(int row, int col, int k);
  void OnHvChoice(int row, int col, int k);
  void BuildBandFitSection(int firstRow, int function);
  void ReadHvOptions();
  void BuildPst();
  void BuildHv();
  void BuildTsHeader();
  // Rows 2 and 3 of the " TS " page: the T-Axis and S-Axis choices of the
  // series' columns (again after a derived column was added).
  void BuildTsAxisRows();
  void BuildTsStatistics();
  // The fitted (or current) ETAS parameters into rows 24-28 of the " TS "
  // page and 14-18 of the " TPS/Decluster " page (the pages built so far);
  // nothing when flag is set or the target is empty.
  void ShowFitResult(int flag = 0);
  // Rows 5 and 6 of the ETAS parameter block for the model type: the grid
  // search of c (types 6 to 11), the spline's smoothing, order and dimension
  // (type 15) or the moving window's half width (types 16 to 18); "-" else.
  void BuildETASSection();
  // "Reset" of the "Mc, Alfa" row: the start values of the window, the
  // rows rebuilt, the AIC at the start values.
  // The help texts (column 4) of the built rows of " TS " or " TPS/Decluster ".
  void ShowRowHelps(int page);
  void TpsGutenbergRichter();
  void EtasResetParameters(int page);
  // "AIC(c)..": the grid search of c over the range of the row, its table
  // shown and the best fit's AIC and outcome in the AIC row.
  void EtasGridSearchC(int page);
  // Types 15 to 18 ("AIC=" with the smoothing value of the block's row 6,
  // "minAIC.." over that row's range), the table shown.
  // The fit runs off the window's thread; after (may be empty) follows the
  // page's update when it has ended.
  void EtasForcingFit(int page, bool optimise, std::function<void()> after = {});
  // The outcome of the model's last fit for the AIC row's last cell.
  std::string EtasFitOutcomeText() const;
  // Fits a copy of the model off the window's thread (StatPageFitJob.cpp):
  // `fit` works on the copy there; when it ends the copy replaces the model
  // and `then` follows here with fit's value. After a Stop (or a failure) the
  // model stays as it was and the page's row says so in its cell col.
  // False when another computation runs (the row says so too).
  bool FitOffThread(const char* what, int page, int row,
                    std::function<double(QZ_SelfExcite_Ext&)> fit, std::function<void(double)> then,
                    int col = 3);
  void ReadEtasParameters(int page, int row, int first);
  void OnTsEdit(int row, int col);
  void TsWindowBValue(int i0, int nW);
  void TsEtasFit(bool optimise);
  void TsMainEvents();
  // "Scan": the windows computed on the worker thread; then (may be empty)
  // follows their display when it has ended.
  void TsScan(std::function<void()> then = {});
  void TsShowScan();
  // The inter-event time analyses of the test window (row 14's method);
  // the natural time of the window; the multifractal dimensions of the
  // window (computed when doIt or the settings changed); the RTL scan.
  void TsInterEvent(bool doIt, int i0, int nW);
  void TsNaturalTime(int i0, int nW);
  void TsMultifractal(bool doIt);
  void TsRtl(bool doIt, int nW, int nS);
  void BuildTsAnalysisRows();
  void LoadEtasWindow(int i0, int nW, bool depths = false);
  void BuildTps();
  // The declustering rows of the " TPS/Decluster " page (StatPageTpsDecluster.cpp):
  // the non-parametric model's "Init..", "..Run.." and "Do/Plot.." (rows 31,
  // 36, 37), the link-window "Run.." (row 43) and the derived tables of the
  // fitted ETAS model ("Plot..", row 26).
  void BuildTpsDeclusterRows();
  // The 4-D correlation rows (StatPageTpsCorrelation.cpp): rows 53 and 54
  // the distance and delay grids, "Do.." (row 56) counts the series' space-
  // time correlation over its time selection (anew after a change of the
  // settings or the data) and writes the ranges of its six functions into
  // rows 59 to 64, "Plot.." (row 57) draws the chosen grid (plot kind
  // 32226).
  void BuildTpsCorrelationRows();
  void ReadTpsCorrelationSettings();
  void TpsCorrelation(int row);
  // "Init.." (row 49): the window of row 1 into the correlation; "Run.."
  // (row 50): its distance distribution, mean distance by delay or that
  // split by the ETAS model's probabilities, shown as the table.
  void TpsCorrelationLength(int row);
  void TpsNonparamInit();
  void TpsNonparamRun();
  // The page after a declustering run (result: Iterate's, -1 when the bins
  // could not be set).
  void TpsNonparamShow(int result, QZ_MultiVarObj& table, const platform::JobOutcome& outcome);
  void TpsNonparamDo(int choice);
  void TpsLinkWindow();
  void TpsDerivedTable(int choice);
  // Writes per-window-event probabilities (source order from row i0) into
  // the series' trigger-probability column and records the mark; the number
  // written.
  int StoreWindowProbabilities(const std::vector<double>& p, int mark);
  // " PS-t " time-to-failure "Do.." of list line 0 .. 7 into the document
  // table, shown: 0 to 2 tabulate the model curve of the rows, 3 "Test
  // Fitting" and 5 "Test Prediction" run the analysis on it, 4 "Fitting" is
  // FitCriticalPoint, 6 "Prediction" and 7 "Prediction_UC" are
  // PredictFailureTime. False for other lines.
  bool RunCriticalPoint(int choice);
  // The normalised energy curves of the series' cumulative energy
  // 10^(c + q M) at the times of the range text (c, q of the
  // "c*10^(q*M).." row); false with a message when it cannot run.
  bool FitCriticalPoint(const std::string& range, QZ_MultiVarObj* table);
  // The extrapolated failure time tk = (1 - x) S of the series' energy
  // curve: line 6 by the RGS extrapolation, 7 by the energy-rate Monte
  // Carlo, both by the NGS extrapolation when nMC < 2.
  bool PredictFailureTime(int choice, const std::string& range, QZ_MultiVarObj* table);
  // The three parameter rows under the time-to-failure list, named and
  // filled for the method of the chosen line.
  void RelabelCriticalRows(int choice);
  // The series' cumulative energy at the n times (1 - r_j) S of the range
  // (S the span of the time column, in time order) with c, q of the
  // moment row; false with a message when the series has no span or no
  // energy there.
  bool CriticalEnergyCurve(const std::string& range, std::vector<double>& t, std::vector<double>& E,
                           double span[3], double cq[2]);
  // The two lines after the analysis' own header: the data line and
  // "START_TIME: " of the series.
  void CriticalHeader(QZ_MultiVarObj* table, const std::string& dataLine);
  // Rows 25 to 27, built after a fit: "Do/Plot..", "Plot..", "Run/Go.." with
  // their choice lists.
  void BuildTpsResultRows();
  void TpsDo(int choice);
  void TpsRunGo(int choice);
  int ChoiceIndex(int page, int row, int col);
  void BuildXy();
  // " X-Y " rows 9 to 14: the function's range, the map region, the grid
  // numbers and "New.."/"Add.."; the map scan of the chosen function on the
  // worker thread (false when refused), its grid as a map layer "_new_"
  // handed to the frame (keepLast: earlier ones stay).
  void BuildXyMapRows();
  // The display range of the chosen point function's statistic; false for
  // the functions without one (their layers keep the scan's ranges).
  bool XyFunctionRange(float& lo, float& hi);
  bool RunXyMap(bool keepLast);
  void AddScanLayer(const QZ_ScanGrid& grid, bool keepLast, int function);
  // The profile rows 15-20 (ends, depths, cell counts, dip, "New.."/
  // "Add.."); the profile scan of the chosen function on the worker thread
  // (false when refused: the z-value has none), its cells as a profile
  // layer "_new_" handed to the frame (keepLast: earlier ones stay).
  void BuildXyProfileRows();
  bool RunXyProfile(bool keepLast);
  void AddProfileLayer(const QZ_ScanProfile& scan, const QZ_XyProfileGeometry& geometry,
                       bool keepLast, int function);
  // " INJection ": the page built for the series' wells; the model rows of
  // choice 1 (1-D), 2 (2-D) or 3 (3-D); a well ticked; a list line chosen;
  // the "Inj. Period" dates edited (false, with a message, when they are
  // not two dates); the page's commands; the pore-pressure tables (P(t)|r
  // or, surface, P(t,r)).
  void BuildInjection();
  void SetInjectionModel(int choice);
  void OnInjectionCheck(int row, bool on);
  void OnInjectionChoice(int row, int index);
  void OnInjectionEdit(int row, int col);
  bool InjectionPeriod(double& startJd, double& endJd);
  void RunInjection(int row, int col);
  // "P(t)|r.." and "P(t,r)..": the pressure table; more evaluations than
  // kInjectionOnWindow run as a job (the table is filled when it ends).
  void RunInjectionPressure(bool surface);
  // Event rates in bins of the row's "dT=" (its column 1; none: the
  // series' time unit) or per calendar month, with the selected wells'
  // volumes, into the document table, shown; false with a message.
  bool RunEventRates(int page, int row, bool monthly);
  // Longitude and latitude to the series' map metres and back, for wells.
  QZ_WellProjection WellProjection() const;
  void OnXyEdit(int row, int col);
  void OnXyChoice(int row, int index);
  // " TPS/Decluster ": the model and optimiser lists; which cells the user
  // edits (not the names, nor the index range of the time-varying
  // backgrounds, which covers every loaded event); an edited cell.
  void OnTpsChoice(int row, int col, int index);
  // " TS ": the axis, model, optimiser and weighting lists, the statistics'
  // check boxes (the tidal one needs tidal phases) and the link spin.
  void OnTsChoice(int row, int col, int index);
  void OnTsCheck(int row, int col, bool on);
  void OnTsSpin(int row, int col, long msg);
  // " PS-t ": a spin cell stepped (msg) or given a value (msg 0).
  void OnPstSpin(int row, int col, long msg, int value);
  int tsLinkMax_ = 0;
  // An Mc typed into row 8 of " TPS/Decluster " replaces the estimate.
  bool tpsMcTyped_ = false;
  bool TpsCellEditable(int row, int col) const;
  void OnTpsEdit(int row, int col);
  QWidget* Button(int page, int row, int col, const char* text);
  QWidget* TsButton(int row, int col, const char* text);
  CDlgTPS* owner_;
  QZ_PSdata* s_;
  QTabWidget* tabs_ = nullptr;
  QZ_GridTPS* pst_ = nullptr;
  QZ_GridTPS* hv_ = nullptr;
  QTableWidget* windows_ = nullptr;
  QZ_GridTPS* ts_ = nullptr;
  QZ_GridTPS* tps_ = nullptr;
  QZ_GridTPS* xy_ = nullptr;
  QZ_GridTPS* inj_ = nullptr;
  std::string causeTitle_;
  bool filling_ = false;  // rows written by the sheet, not edits
  int axisRow_ = 0, stackRow_ = 0, periodicRow_ = 0, pstMfRow_ = 0, paletteType_ = 0;
  double lon0_ = 0, lat0_ = 0;
  bool byProjection_ = false;
  // The series' ETAS model (the series owns it with its positions).
  QZ_SelfExcite_Ext* etas_ = nullptr;
  // The non-parametric model of the " TPS/Decluster " page, made on first use.
  std::unique_ptr<QZ_PointProc_Nonparam> nonparam_;
  std::unique_ptr<QZ_GeoProj> mapProj_;
  double mapOriginX_ = 0, mapOriginY_ = 0;
  bool mapAboutOrigin_ = true;
  QPointer<QZ_Frame> frame_;
  // The offset (series units: km, or m for a catalogue held in metres) of a
  // map point from the series' origin; false when the sheet cannot place map
  // points. SeriesMetres is the metres of one series unit.
  bool PointOffset(double lon, double lat, float& x, float& y) const;
  double SeriesMetres() const;
  // The statistic of the chosen function at a point into row 6, column 3.
  void EstimateAt(double lon, double lat, bool cursor);
  int etasRowOffset_ = 0;   // series row of the ETAS model's first loaded event
  bool tsFilling_ = false;  // rows written by the sheet, not edits
  // The ETAS model holds simulated events (after "1: 1 Simulation" or the
  // Monte-Carlo run) until the next load: its probabilities are not the
  // series' and are not written into it.
  bool etasSimulated_ = false;
  LayerSource layers_;
};

// Builds the point series of a catalogue layer: map coordinates in km about
// the catalogue's centre (or through the projection), times in days from the
// first event's day.
std::shared_ptr<QZ_PSdata> QZ_SeriesFromLayer(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj);
// Opens the dialog of a layer (the layer's statistics command); refuses
// below 10 events with "N<10, further processing is not available !".
CDlgTPS* QZ_OpenStatistics(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj, QWidget* parent);
// The map program's statistics command on its active layer. A layer that
// is not a point-set layer is refused with "Not MAP_PSDATA !!". The series
// holds the layer's events projected with the map's projection, about the
// projection's centre, inside the user polygon when it has more than two
// vertices (vertices outside the map's region are dropped). Fewer than 10
// events bring "Number of events N<10, insufficient for statistic
// processing!"; with 2 to 9 the dialog still opens, below 2 it does not.
// Null when no dialog opened.
// With reuse, that dialog takes the new series (SetSeries) in place of a
// new dialog. A given target series (and cause) is used as it is: the
// series the frame's document already built from the layer.
CDlgTPS* QZ_OpenMapStatistics(QZ_Gmap* layer, QZ_GeoProj* proj,
                              const std::vector<QZ_Vector2D>* lonLatPolygon, QWidget* parent,
                              CDlgTPS* reuse = nullptr, std::shared_ptr<QZ_PSdata> given = nullptr,
                              std::shared_ptr<QZ_PSdata> givenCause = nullptr);
// The residual analysis of a fitted temporal model in a box of the
// space-time pane (plot kind 32222), with the response function of the
// exponential kernels; the number of window events.
int QZ_DrawResidualPane(QPainter& p, const QRectF& box, QZ_SelfExcite& model);
// The last dialog opened (tests look at it).
CDlgTPS* QZ_LastStatDialog();
