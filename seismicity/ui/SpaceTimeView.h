#pragma once
// The space-time pane of the statistics dialog: draws a point series as a
// space-time scatter (the time column across, the sheet's V column up), a
// scatter of any two columns, a histogram or a density plot of the H column,
// or the magnitude-frequency distribution with its fits, by plot kind.
#include <QWidget>

class QPainter;
class QRectF;
class QZ_PSdata;
class QZ_MFdist;

enum QZ_PlotKind : int {
  kPlotSpaceTime = 32001,
  kPlotScatter = 32002,
  kPlotHistogram = 32003,
  kPlotDensity = 32004,
  kPlotMagnitudeFrequency = 32221,
};

// Drawing into any painter (the pane, pictures, the benchmark). Each returns
// the number of points drawn.
int QZ_DrawScatter(QPainter& p, const QZ_PSdata& s, int hColumn, int vColumn, const QRectF& box,
                   const char* title);
int QZ_DrawHistogram(QPainter& p, const QZ_PSdata& s, int column, int bins, const QRectF& box,
                     bool density);
int QZ_DrawMagnitudeFrequency(QPainter& p, const QZ_MFdist& mf, const QRectF& box);
// The plot kind in a rectangle; the space-time kind draws the M-F plot above
// the space-time scatter when the series has a magnitude column.
int QZ_DrawPlot(QPainter& p, QZ_PSdata& s, int kind, const QRectF& box);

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
  // The points drawn by the last paint (tests and the benchmark read it).
  int LastDrawn() const { return drawn_; }
  QImage Picture(const QSize& size);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QZ_PSdata* series_ = nullptr;
  int kind_ = kPlotSpaceTime;
  int drawn_ = 0;
};
