#pragma once
// The space-time pane of the statistics dialog: draws a point series as a
// space-time scatter (the time column across, the sheet's V column up), a
// scatter of any two columns, a histogram or a density plot of the H column,
// or the magnitude-frequency distribution with its fits, by plot kind.
#include <QWidget>
#include <string>
#include <functional>
#include <vector>

class QPainter;
class QRectF;
class QZ_PSdata;
class QZ_MFdist;

enum QZ_PlotKind : int {
  kPlotSpaceTime = 32001,
  kPlotScatter = 32002,
  kPlotHistogram = 32003,
  kPlotDensity = 32004,  // the density map, as 32103 and 32104
  kPlotBandFit = 32101,
  kPlotWeightedHistogram = 32102,
  kPlotDensityMap = 32103,
  kPlotDensityMap2 = 32104,
  kPlotInjectionDistance = 32108,  // drawn by the frames' space-time pane
  kPlotMagnitudeFrequency = 32221,
  kPlotEtasCount = 32222,      // drawn from the curves the pane is given
  kPlotClusters = 32223,       // drawn by the frames' space-time pane
  kPlotCorrelation4D = 32226,  // the space-time correlation's grids
  kPlotPointPlot = 32227,
};

// One straight-line fit of a band of the scatter: y = a + b x over the rows
// first .. last of a run with lo <= x <= hi.
struct QZ_BandLine {
  int band = 0, first = 0, last = 0;
  double lo = 0, hi = 0, a = 0, b = 0, sigmaA = 0, sigmaB = 0;
};
// The band fits of the H and V columns: for each band with a range (the
// first empty one ends the list) the runs of rows in order whose H value
// lies in the band; a run of fewer than 4 rows ends the band. Every row of a
// run enters its fit.
std::vector<QZ_BandLine> QZ_BandFits(const QZ_PSdata& s);
// The weighted histogram of the H column in gridsH bins over its axis range,
// split by V below (first) or at and above (second) vDivision1, per unit of
// H. Returns the rows counted (0 when the range is empty).
int QZ_WeightedHistogram(const QZ_PSdata& s, std::vector<double>& below,
                         std::vector<double>& above);
// The weighted density of H-V on gridsH x gridsV cells (row-major by H
// index, then V), events per unit area, smoothed `smoothing` passes; events
// on the axis maximum fall into the last cell. Returns the rows counted.
int QZ_DensityGrid(const QZ_PSdata& s, std::vector<double>& grid);

// Drawing into any painter (the pane, pictures, the benchmark). Each returns
// the number of points drawn.
int QZ_DrawScatter(QPainter& p, const QZ_PSdata& s, int hColumn, int vColumn, const QRectF& box,
                   const char* title);
int QZ_DrawHistogram(QPainter& p, const QZ_PSdata& s, int column, int bins, const QRectF& box,
                     bool density);
// The distribution with its fits above, and N(>m)/N with the two fitted
// nonextensive models below.
int QZ_DrawMagnitudeFrequency(QPainter& p, QZ_MFdist& mf, const QRectF& box);
// The H-V plots of the series' options: the scatter with its band fits
// (points drawn), the weighted histogram and the density map (rows counted).
int QZ_DrawBandFit(QPainter& p, const QZ_PSdata& s, const QRectF& box);
int QZ_DrawWeightedHistogram(QPainter& p, const QZ_PSdata& s, const QRectF& box);
int QZ_DrawDensityMap(QPainter& p, const QZ_PSdata& s, const QRectF& box);
// The plot kind in a rectangle; the space-time kind draws the M-F plot above
// the space-time scatter when the series has a magnitude column.
// The space-time correlation's chosen grid (plot kind 32226) fitted into the
// box; the events it holds, 0 without a grid.
int QZ_DrawCorrelation4D(QPainter& p, QZ_PSdata& s, const QRectF& box);
int QZ_DrawPlot(QPainter& p, QZ_PSdata& s, int kind, const QRectF& box);
// The observed cumulative number of events (black steps) and the model's
// (red line) against time; the points of the model's line drawn (0 with
// fewer than two points or unequal lengths).
int QZ_DrawCountCurves(QPainter& p, const std::vector<double>& t, const std::vector<double>& n,
                       const std::vector<double>& model, const QRectF& box);

class QZ_SpaceTimeView : public QWidget {
  Q_OBJECT
public:
  explicit QZ_SpaceTimeView(QWidget* parent = nullptr);
  void SetSeries(QZ_PSdata* s) {
    series_ = s;
    update();
  }
  void SetPlotKind(int kind) {
    kind_ = kind;
    update();
  }
  int PlotKind() const { return kind_; }
  // The curves of the ETAS count plot (kind 32222): times, observed and
  // model counts.
  void SetCountCurves(std::vector<double> t, std::vector<double> n, std::vector<double> model) {
    curveT_ = std::move(t), curveN_ = std::move(n), curveModel_ = std::move(model);
    update();
  }
  // A drawing that takes the place of those curves (the residual analysis
  // of the fitted model, from the statistics sheet); empty: the curves. It
  // returns the number of events drawn.
  void SetResidualPlot(std::function<int(QPainter&, const QRectF&)> f) {
    residualPlot_ = std::move(f);
    update();
  }
  // The page in 0.01 mm: margins 2000 across and -1000 down, the page size
  // and the scroll size (width = margin + page or plot width + 6000, height
  // 32000). SetDrawMode takes the series' page size and the scroll width of
  // its plot width with the kind; without a series it does nothing.
  void SetDrawMode(int kind);
  // An update: a non-zero hint without bit 0x20 is ignored; otherwise the
  // scroll width follows the series' page width and the pane redraws (the
  // hint does not choose the plot kind). False when ignored or no series.
  bool OnUpdate(long hint);
  void OnInitialUpdate() { OnUpdate(0); }
  int MarginX() const { return marginX_; }
  int MarginY() const { return marginY_; }
  QSize PageSize() const { return QSize(pageW_, pageH_); }
  QSize ScrollSize() const { return QSize(scrollW_, scrollH_); }
  // The points drawn by the last paint (tests and the benchmark read it).
  int LastDrawn() const { return drawn_; }
  QImage Picture(const QSize& size);
  // The pane's commands: the graph to the clipboard (as a picture), to a
  // picture file (BMP, PNG or JPG by extension; the path is asked for when
  // empty; false when cancelled or not written), and to a printer.
  void CopyGraph();
  bool SaveGraph(const std::string& path = {});
  void PrintGraph();

protected:
  void paintEvent(QPaintEvent*) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  QZ_PSdata* series_ = nullptr;
  int kind_ = kPlotSpaceTime;
  std::vector<double> curveT_, curveN_, curveModel_;
  std::function<int(QPainter&, const QRectF&)> residualPlot_;
  int Draw(QPainter& p, const QRectF& box);
  int drawn_ = 0;
  int marginX_ = 2000, marginY_ = -1000;
  int pageW_ = 15000, pageH_ = 10000, scrollW_ = 2000 + 15000 + 6000, scrollH_ = 32000;
};
