/*
 * Draws a point series with QPainter as a scatter, a histogram, a density plot or a
 * magnitude-frequency plot. QZ_DrawPlot picks the routine by plot kind, and each routine takes the
 * plot area from Inner, scales data to it and lets Frame draw the border and labels. The widget's
 * paint and Picture both go through QZ_DrawPlot, so screen and image follow the same rules. The
 * view holds a plain pointer to the series, which must outlive it or be replaced through
 * SetSeries.
 */
#include "seismicity/ui/SpaceTimeView.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"

namespace {
// Labels lie outside r, in the margins that Inner leaves free; only the lowest and highest value
// of each axis are written.
void Frame(QPainter& p, const QRectF& r, const QString& xTitle, const QString& yTitle, double x0,
           double x1, double y0, double y1) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  p.drawText(QRectF(r.left(), r.bottom() + 2, r.width(), 16), Qt::AlignHCenter, xTitle);
  // The vertical title is drawn in a turned coordinate system; save and restore keep the turn away
  // from the number labels that follow.
  p.save();
  p.translate(r.left() - 30, r.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-r.height() / 2, -14, r.height(), 16), Qt::AlignHCenter, yTitle);
  p.restore();
  p.drawText(QRectF(r.left() - 2, r.bottom() + 2, 60, 16), Qt::AlignLeft,
             QString::number(x0, 'g', 4));
  p.drawText(QRectF(r.right() - 60, r.bottom() + 2, 62, 16), Qt::AlignRight,
             QString::number(x1, 'g', 4));
  p.drawText(QRectF(r.left() - 64, r.bottom() - 14, 60, 16), Qt::AlignRight,
             QString::number(y0, 'g', 4));
  p.drawText(QRectF(r.left() - 64, r.top() - 2, 60, 16), Qt::AlignRight,
             QString::number(y1, 'g', 4));
}

// A 400 by 300 box leaves a plot 320 wide and 258 high, with most of the margin at the left for
// the vertical labels.
QRectF Inner(const QRectF& box) { return box.adjusted(70, 20, -10, -22); }
}  // namespace

int QZ_DrawScatter(QPainter& p, const QZ_PSdata& s, int h, int v, const QRectF& box,
                   const char* title) {
  const double* x = s.GetColumn(h);
  const double* y = s.GetColumn(v);
  // The columns are tested before h and v are used as indexes into the axis limits and names.
  if (!x || !y || s.GetRowCount() <= 0) return 0;
  const QRectF r = Inner(box);
  const double x0 = s.axisMin[h], x1 = s.axisMax[h], y0 = s.axisMin[v], y1 = s.axisMax[v];
  // The floor of 1e-30 avoids dividing by zero when all values of a column are equal; such points
  // have offset 0 and land on the first pixel.
  const double sx = r.width() / std::max(1e-30, x1 - x0);
  const double sy = r.height() / std::max(1e-30, y1 - y0);
  Frame(p, r, QString::fromStdString(s.names[h]), QString::fromStdString(s.names[v]), x0, x1, y0,
        y1);
  if (title) p.drawText(QRectF(r.left(), box.top(), r.width(), 18), Qt::AlignHCenter, title);
  const int n = s.GetRowCount();
  // One pixel per event cell: points falling on the same pixel are drawn once.
  const int w = std::max(1, int(r.width())), hh = std::max(1, int(r.height()));
  std::vector<unsigned char> seen(size_t(w) * hh, 0);
  std::vector<QPointF> pts;
  pts.reserve(std::min(n, w * hh));
  for (int i = 0; i < n; ++i) {
    // Screen y grows downwards, so it is measured from the axis maximum. The test below is written
    // as a negation so that NaN values fail it and are skipped.
    const double px = (x[i] - x0) * sx, py = (y1 - y[i]) * sy;
    // The axis ends belong to the plot: a value on the maximum takes the last pixel.
    if (!(px >= 0 && px <= w && py >= 0 && py <= hh)) continue;
    // On a plot 400 pixels wide a value at the maximum has px = 400, which would index past the
    // row; the limit puts it in pixel 399.
    const int ix = std::min(int(px), w - 1), iy = std::min(int(py), hh - 1);
    unsigned char& c = seen[size_t(iy) * w + ix];
    if (c) continue;
    c = 1;
    pts.emplace_back(r.left() + ix + 0.5, r.top() + iy + 0.5);
  }
  p.setPen(QPen(QColor(200, 0, 0), 2));
  p.drawPoints(pts.data(), int(pts.size()));
  // This counts occupied pixels, so it can be far smaller than the number of events.
  return int(pts.size());
}

int QZ_DrawHistogram(QPainter& p, const QZ_PSdata& s, int column, int bins, const QRectF& box,
                     bool density) {
  const double* x = s.GetColumn(column);
  if (!x || bins < 1 || s.GetRowCount() <= 0) return 0;
  const double x0 = s.axisMin[column], x1 = s.axisMax[column];
  // An axis without extent has no bin width, so nothing is drawn.
  if (!(x1 > x0)) return 0;
  std::vector<double> c(bins, 0.0);
  for (int i = 0; i < s.GetRowCount(); ++i) {
    const int k = int((x[i] - x0) / (x1 - x0) * bins);
    if (k >= 0 && k < bins)
      c[k] += 1;
    else if (k == bins && x[i] == x1)
      c[bins - 1] += 1;
  }
  // Dividing by events times bin width makes the bar areas add up to 1 when every value lies
  // within the axis: 50 of 200 events in a bin 0.5 wide give 50 / (200 * 0.5) = 0.5.
  const double width = (x1 - x0) / bins;
  if (density)
    for (double& v : c) v /= s.GetRowCount() * width;
  // The floor keeps the bar heights finite when every bin is empty.
  const double top = std::max(1e-30, *std::max_element(c.begin(), c.end()));
  const QRectF r = Inner(box);
  Frame(p, r, QString::fromStdString(s.names[column]), density ? "Density" : "Count", x0, x1, 0,
        top);
  p.setBrush(QColor(120, 160, 220));
  for (int k = 0; k < bins; ++k) {
    const double hgt = c[k] / top * r.height();
    p.drawRect(QRectF(r.left() + k * r.width() / bins, r.bottom() - hgt, r.width() / bins, hgt));
  }
  // The result is the number of bars, empty ones included, not the number of events.
  return bins;
}

int QZ_DrawMagnitudeFrequency(QPainter& p, const QZ_MFdist& mf, const QRectF& box) {
  const QRectF r = Inner(box);
  // Unless fixed, the decades are the log of the first cumulative bin rounded up: 2.3 gives
  // int(3.299) = 3, so the axis runs from 1 to 1000.
  int decades = mf.fixedDecades > 0 ? mf.fixedDecades : int(mf.logCumulative[0] + 0.999);
  decades = std::max(decades, 1);
  const double m0 = mf.M0, m1 = mf.M1;
  const double sx = r.width() / std::max(1e-6, m1 - m0), sy = r.height() / decades;
  Frame(p, r, "m", "N(>m)", m0, m1, 1, std::pow(10.0, decades));
  p.setPen(QPen(QColor(220, 220, 220), 1));
  for (int d = 1; d < decades; ++d)
    p.drawLine(QPointF(r.left(), r.bottom() - d * sy), QPointF(r.right(), r.bottom() - d * sy));
  // Takes a magnitude and a base-10 log of a count, not the count itself.
  auto at = [&](double m, double lg) {
    return QPointF(r.left() + (m - m0) * sx, r.bottom() - lg * sy);
  };
  int drawn = 0;
  p.setPen(QPen(Qt::black, 1));
  // White circles are the counts per bin; black ones, drawn second and so on top, are the
  // cumulative counts.
  for (int pass = 0; pass < 2; ++pass) {
    const auto& v = pass ? mf.logCumulative : mf.logCounts;
    p.setBrush(pass ? QBrush(Qt::black) : QBrush(Qt::white));
    for (int i = 0; i < QZ_MFdist::kBins; ++i) {
      if (v[i] < -1 || mf.magnitudes[i] > m1) continue;
      p.drawEllipse(at(mf.magnitudes[i], v[i]), 3, 3);
      ++drawn;
    }
  }
  const int e = mf.FitFirstBin(), t = mf.FitLastBin();
  // The fit lines need two different bins; without them the points and the title are still drawn.
  if (e >= 0 && t > e) {
    const double me = mf.magnitudes[e], mt = mf.magnitudes[t];
    p.setPen(QPen(QColor(255, 0, 0), 2));
    // Red is the least-squares fit and green the maximum-likelihood one, both as log N = a - b *
    // m: a = 5 and b = 1 put m = 3 at log N = 2, or 100 events.
    p.drawLine(at(me, mf.fit.a - mf.fit.b * me), at(mt, mf.fit.a - mf.fit.b * mt));
    p.setPen(QPen(QColor(0, 160, 0), 2));
    p.drawLine(at(me, mf.aML - mf.bML * me), at(mt, mf.aML - mf.bML * mt));
    // The fitted values in the upper right corner of the frame.
    const QPointF tp(r.left() + 0.45 * r.width(), r.top() + 18);
    p.setPen(Qt::black);
    p.drawText(tp, QString::asprintf("b_ls=%-4.2f, SE=%-4.2f", mf.fit.b, mf.fit.sigmaB));
    p.drawText(tp + QPointF(0, 16), QString::asprintf("b_ml=%-4.2f, SE=%-4.2f", mf.bML, mf.seML));
  }
  p.drawText(QRectF(r.left(), box.top(), r.width(), 18), Qt::AlignHCenter,
             QString::asprintf("Magnitude-frequency, Mc=%.2f", mf.Mc));
  return drawn;
}

int QZ_DrawPlot(QPainter& p, QZ_PSdata& s, int kind, const QRectF& box) {
  p.fillRect(box, Qt::white);
  switch (kind) {
    case kPlotMagnitudeFrequency: return QZ_DrawMagnitudeFrequency(p, *s.GetMFdist(), box);
    case kPlotScatter: return QZ_DrawScatter(p, s, s.hColumn, s.vColumn, box, "X-Y");
    case kPlotHistogram: return QZ_DrawHistogram(p, s, s.hColumn, 50, box, false);
    case kPlotDensity: return QZ_DrawHistogram(p, s, s.hColumn, 50, box, true);
    default: {
      // Time is already the horizontal axis, so when V is also the time column the x column is
      // plotted instead. Any unknown kind lands in this branch too.
      const int v = s.vColumn == s.timeColumn ? s.xColumn : s.vColumn;
      return QZ_DrawScatter(p, s, s.timeColumn, v, box, "Space-time");
    }
  }
}

QZ_SpaceTimeView::QZ_SpaceTimeView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(300, 240);
  // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
  // rectangle, with or without a series.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QZ_SpaceTimeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!series_) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  drawn_ = QZ_DrawPlot(p, *series_, kind_, QRectF(rect()));
}

// Drawing a picture also replaces the count that LastDrawn returns.
QImage QZ_SpaceTimeView::Picture(const QSize& size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  if (series_) {
    QPainter p(&img);
    drawn_ = QZ_DrawPlot(p, *series_, kind_, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return img;
}
