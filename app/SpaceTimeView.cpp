/*
 * Draws the plots of an event series with QPainter and gives them a widget with copy, save and
 * print. The widget's Draw hands over to the count curves or to QZ_DrawPlot, which picks one
 * drawing function by plot kind; screen, image, clipboard, file and printer output all run through
 * that one path. Inner cuts the plot frame out of a box and leaves the margins in which Frame
 * writes titles and axis ends, so the two must be changed together. Band fits, weighted histogram
 * and density grid are computed into vectors first, and separate drawing functions scale these to
 * pixels.
 */
#include "app/SpaceTimeView.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/MathUtil.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "seismicity/Fract4D.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/Stati.h"

namespace {
// The texts lie outside r, so r must come from Inner or leave the same margins. y0 is written at
// the bottom and y1 at the top; callers have to map larger values to smaller pixel rows. The
// painter is left with a thin black pen and no brush, which is why callers choose their own pen
// after this call.
void Frame(QPainter& p, const QRectF& r, const QString& xTitle, const QString& yTitle, double x0,
           double x1, double y0, double y1) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  p.drawText(QRectF(r.left(), r.bottom() + 2, r.width(), 16), Qt::AlignHCenter, xTitle);
  p.save();
  // Once turned by -90 degrees, the text runs up the page. The rectangle below is given in turned
  // coordinates, so its width is the frame's height and the title is centred along the y axis.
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

// The left 70 pixels hold the y numbers and the turned title, the top 20 the heading, the bottom
// 22 the x texts. A box of 400 x 300 at (0, 0) gives a frame from (70, 20) to (390, 278).
QRectF Inner(const QRectF& box) { return box.adjusted(70, 20, -10, -22); }
}  // namespace

// Returns the number of distinct pixels marked, not of rows: a thousand equal events count as 1.
// Row selection plays no part here.
int QZ_DrawScatter(QPainter& p, const QZ_PSdata& s, int h, int v, const QRectF& box,
                   const char* title) {
  const double* x = s.GetColumn(h);
  const double* y = s.GetColumn(v);
  if (!x || !y || s.GetRowCount() <= 0) return 0;
  const QRectF r = Inner(box);
  const double x0 = s.axisMin[h], x1 = s.axisMax[h], y0 = s.axisMin[v], y1 = s.axisMax[v];
  // The floor keeps an axis range of zero from dividing by zero; values equal to the lower end
  // still map to pixel 0.
  const double sx = r.width() / std::max(1e-30, x1 - x0);
  const double sy = r.height() / std::max(1e-30, y1 - y0);
  Frame(p, r, QString::fromStdString(s.names[h]), QString::fromStdString(s.names[v]), x0, x1, y0,
        y1);
  if (title) p.drawText(QRectF(r.left(), box.top(), r.width(), 18), Qt::AlignHCenter, title);
  const int n = s.GetRowCount();
  // One pixel per event cell: points falling on the same pixel are drawn once.
  const int w = std::max(1, int(r.width())), hh = std::max(1, int(r.height()));
  // One flag per pixel, stored row by row as iy * w + ix. The cast comes before the product, so
  // the size is computed in size_t.
  std::vector<unsigned char> seen(size_t(w) * hh, 0);
  std::vector<QPointF> pts;
  pts.reserve(std::min(n, w * hh));
  for (int i = 0; i < n; ++i) {
    // y is measured down from the axis maximum because pixel rows grow downward. The negated range
    // test that follows also drops NaN, for which every comparison is false.
    const double px = (x[i] - x0) * sx, py = (y1 - y[i]) * sy;
    // The axis ends belong to the plot: a value on the maximum takes the last pixel.
    if (!(px >= 0 && px <= w && py >= 0 && py <= hh)) continue;
    // With w = 320 a value on the axis maximum gives px = 320, which passes the test above and is
    // stored in column 319; without the limit it would index the next row.
    const int ix = std::min(int(px), w - 1), iy = std::min(int(py), hh - 1);
    unsigned char& c = seen[size_t(iy) * w + ix];
    if (c) continue;
    c = 1;
    // The half pixel puts the point in the centre of its cell.
    pts.emplace_back(r.left() + ix + 0.5, r.top() + iy + 0.5);
  }
  p.setPen(QPen(QColor(200, 0, 0), 2));
  p.drawPoints(pts.data(), int(pts.size()));
  return int(pts.size());
}

// Splits the column's axis range into equal bins and returns the number of bins drawn, or 0 when
// there is no column, row, bin or positive range.
int QZ_DrawHistogram(QPainter& p, const QZ_PSdata& s, int column, int bins, const QRectF& box,
                     bool density) {
  const double* x = s.GetColumn(column);
  if (!x || bins < 1 || s.GetRowCount() <= 0) return 0;
  const double x0 = s.axisMin[column], x1 = s.axisMax[column];
  if (!(x1 > x0)) return 0;
  std::vector<double> c(bins, 0.0);
  for (int i = 0; i < s.GetRowCount(); ++i) {
    // For a range 0 to 10 in 5 bins, the value 10 gives k = 5 and is counted in bin 4 by the
    // equality test; 10.5 also gives k = 5 but fails that test and is left out.
    const int k = int((x[i] - x0) / (x1 - x0) * bins);
    if (k >= 0 && k < bins)
      c[k] += 1;
    else if (k == bins && x[i] == x1)
      c[bins - 1] += 1;
  }
  const double width = (x1 - x0) / bins;
  // The divisor takes in all rows, also those outside the axis range, so the bar areas add up to
  // the share of rows inside it. With 200 rows and bins 0.5 wide, a count is divided by 100.
  if (density)
    for (double& v : c) v /= s.GetRowCount() * width;
  // The highest bin fills the frame. The floor gives bars of height zero, not a division by zero,
  // when every bin is empty.
  const double top = std::max(1e-30, *std::max_element(c.begin(), c.end()));
  const QRectF r = Inner(box);
  Frame(p, r, QString::fromStdString(s.names[column]), density ? "Density" : "Count", x0, x1, 0,
        top);
  p.setBrush(QColor(120, 160, 220));
  for (int k = 0; k < bins; ++k) {
    const double hgt = c[k] / top * r.height();
    p.drawRect(QRectF(r.left() + k * r.width() / bins, r.bottom() - hgt, r.width() / bins, hgt));
  }
  return bins;
}

namespace {
// What a plot has drawn (markers and line pieces), so that its labels go
// where they cover none of it.
class LabelRoom {
public:
  void Mark(const QRectF& r) { boxes_.push_back(r); }
  void Mark(const QLineF& l) { lines_.push_back(l); }
  // Starts at the second point, so a polyline of one point or none adds no mark.
  void Mark(const QPolygonF& line) {
    for (int i = 1; i < line.size(); ++i) Mark(QLineF(line[i - 1], line[i]));
  }
  // The number of marks a rectangle covers.
  int Hits(const QRectF& r) const {
    int n = 0;
    // Boxes that merely touch the rectangle's edge do not count as overlapping.
    for (const QRectF& b : boxes_) n += r.intersects(b);
    const QLineF edges[4] = {{r.topLeft(), r.topRight()},
                             {r.topRight(), r.bottomRight()},
                             {r.bottomRight(), r.bottomLeft()},
                             {r.bottomLeft(), r.topLeft()}};
    for (const QLineF& l : lines_) {
      // An end point inside is a hit at once; the edge tests catch a line that runs right across
      // the rectangle with both ends outside. Either way one line adds at most 1.
      bool hit = r.contains(l.p1()) || r.contains(l.p2());
      for (int k = 0; k < 4 && !hit; ++k)
        hit = l.intersects(edges[k], nullptr) == QLineF::BoundedIntersection;
      n += hit;
    }
    return n;
  }
  // The first candidate (top-left corners) whose block lies in the frame and
  // covers nothing; when every one covers something, the one covering least.
  QRectF Place(const QRectF& frame, const QSizeF& block,
               const std::vector<QPointF>& candidates) const {
    // The order of the candidates is a preference: the first free one wins, and among covered ones
    // the earlier wins a tie, since only a smaller count replaces the best. An empty list returns
    // a null rectangle.
    QRectF best;
    int fewest = -1;
    for (const QPointF& c : candidates) {
      QRectF r(c, block);
      // Kept inside the frame.
      r.moveLeft(std::clamp(r.left(), frame.left() + 2, frame.right() - 2 - r.width()));
      // std::clamp requires its lower bound not to exceed the upper one, so the block has to fit
      // into the frame less 2 pixels on every side.
      r.moveTop(std::clamp(r.top(), frame.top() + 2, frame.bottom() - 2 - r.height()));
      const int n = Hits(r);
      if (n == 0) return r;
      if (fewest < 0 || n < fewest) fewest = n, best = r;
    }
    return best;
  }

private:
  std::vector<QRectF> boxes_;
  std::vector<QLineF> lines_;
};

// Measures with the painter's current font, so DrawBlock must run with the same font. The 2 extra
// pixels leave room for the 1-pixel inset DrawBlock uses on the left.
QSizeF BlockSize(const QPainter& p, const QStringList& lines) {
  const QFontMetricsF fm(p.font());
  double w = 0;
  for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
  return QSizeF(w + 2, fm.lineSpacing() * lines.size());
}

// Drawing text at a point takes that point as the baseline, hence the ascent added to the top of
// the first line.
void DrawBlock(QPainter& p, const QRectF& r, const QStringList& lines) {
  const QFontMetricsF fm(p.font());
  for (int i = 0; i < lines.size(); ++i)
    p.drawText(QPointF(r.left() + 1, r.top() + fm.ascent() + i * fm.lineSpacing()), lines[i]);
}

// Candidate corners of a block in a frame: top right, bottom left, bottom
// right, top left.
std::vector<QPointF> Corners(const QRectF& frame, const QSizeF& b) {
  // These corners lie right on the frame; LabelRoom::Place moves the block 2 pixels inward.
  return {QPointF(frame.right() - b.width(), frame.top()),
          QPointF(frame.left(), frame.bottom() - b.height()),
          QPointF(frame.right() - b.width(), frame.bottom() - b.height()), frame.topLeft()};
}
}  // namespace

// Draws counts and cumulative counts with two straight-line fits above, the normalised cumulative
// curve with two model curves below. Returns the markers of both panels together. It also changes
// mf: the model parameters found here are stored in neAlpha and neQ.
int QZ_DrawMagnitudeFrequency(QPainter& p, QZ_MFdist& mf, const QRectF& whole) {
  const QRectF box(whole.left(), whole.top(), whole.width(), whole.height() * 0.58);
  const QRectF r = Inner(box);
  // Rounds the log of the first cumulative value up to whole decades unless a number is fixed: 3.2
  // gives 4, while an exact 3.0 stays 3. The next line keeps at least one decade, since the scales
  // divide by it.
  int decades = mf.fixedDecades > 0 ? mf.fixedDecades : int(mf.logCumulative[0] + 0.999);
  decades = std::max(decades, 1);
  const double m0 = mf.M0, m1 = mf.M1;
  const double sx = r.width() / std::max(1e-6, m1 - m0), sy = r.height() / decades;
  Frame(p, r, "m", "N(>m)", m0, m1, 1, std::pow(10.0, decades));
  p.setPen(QPen(QColor(220, 220, 220), 1));
  for (int d = 1; d < decades; ++d)
    p.drawLine(QPointF(r.left(), r.bottom() - d * sy), QPointF(r.right(), r.bottom() - d * sy));
  auto at = [&](double m, double lg) {
    return QPointF(r.left() + (m - m0) * sx, r.bottom() - lg * sy);
  };
  LabelRoom room;
  int drawn = 0;
  p.setPen(QPen(Qt::black, 1));
  // The open circles of the single counts come first, so the filled cumulative ones lie on top
  // where both meet.
  for (int pass = 0; pass < 2; ++pass) {
    const auto& v = pass ? mf.logCumulative : mf.logCounts;
    p.setBrush(pass ? QBrush(Qt::black) : QBrush(Qt::white));
    for (int i = 0; i < QZ_MFdist::kBins; ++i) {
      // Log values below -1 stand for bins without a value, as the log of a count of 1 or more is
      // never negative. Such gaps are skipped here, since filled bins may follow.
      if (v[i] < -1 || mf.magnitudes[i] > m1) continue;
      const QPointF c = at(mf.magnitudes[i], v[i]);
      p.drawEllipse(c, 3, 3);
      // The marked box is 8 pixels wide around a circle of 6, which keeps labels a pixel clear of
      // it.
      room.Mark(QRectF(c - QPointF(4, 4), QSizeF(8, 8)));
      ++drawn;
    }
  }
  // Without a first bin, or with fewer than two bins in the range, both lines and their texts are
  // left out.
  const int e = mf.FitFirstBin(), t = mf.FitLastBin();
  if (e >= 0 && t > e) {
    const double me = mf.magnitudes[e], mt = mf.magnitudes[t];
    // Both lines are log N = a - b m, drawn between the first and the last fitted bin. With a = 5
    // and b = 1 the line passes m = 3 at log 2, that is 100 events.
    const QLineF ls(at(me, mf.fit.a - mf.fit.b * me), at(mt, mf.fit.a - mf.fit.b * mt));
    const QLineF ml(at(me, mf.aML - mf.bML * me), at(mt, mf.aML - mf.bML * mt));
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(ls);
    p.setPen(QPen(QColor(0, 160, 0), 2));
    p.drawLine(ml);
    room.Mark(ls);
    room.Mark(ml);
    // The fitted values beside the maximum-likelihood line, above and right
    // of it a third of the way along the fit; elsewhere in the frame where
    // that would cover the points or the lines.
    const QStringList lines = {QString::asprintf("b_ls=%-4.2f, SE=%-4.2f", mf.fit.b, mf.fit.sigmaB),
                               QString::asprintf("b_ml=%-4.2f, SE=%-4.2f", mf.bML, mf.seML)};
    const QSizeF size = BlockSize(p, lines);
    // For a fit from bin 10 to bin 22 this is bin 14.
    const int k = e + (t - e) / 3;
    const QPointF beside = at(mf.magnitudes[k], mf.aML - mf.bML * mf.magnitudes[k]) +
                           QPointF(0.06 * r.width(), -0.1 * r.height() - size.height());
    std::vector<QPointF> where = {beside};
    for (const QPointF& c : Corners(r, size)) where.push_back(c);
    p.setPen(Qt::black);
    DrawBlock(p, room.Place(r, size, where), lines);
  }
  p.drawText(QRectF(r.left(), box.top(), r.width(), 18), Qt::AlignHCenter,
             QString::asprintf("Magnitude-frequency, Mc=%.2f", mf.Mc));

  // Lower panel: N(>m)/N over -D .. 0 decades with the nonextensive fits.
  const QRectF r2 =
      Inner(QRectF(whole.left(), box.bottom(), whole.width(), whole.height() - box.height()));
  // The lower panel needs its own vertical scale but shares sx, because both frames are cut from
  // boxes of equal left edge and width.
  const double sy2 = r2.height() / decades;
  Frame(p, r2, "m", "N(>m)/N", m0, m1, std::pow(10.0, -decades), 1);
  // Here lg is zero or negative and counted down from the top: with 4 decades, -1 lies a quarter
  // of the way down.
  auto at2 = [&](double m, double lg) {
    return QPointF(r2.left() + (m - m0) * sx, r2.top() - lg * sy2);
  };
  LabelRoom room2;
  // Subtracting the first log divides by the total, so the first marker sits at 0, the top of the
  // panel.
  const float c0 = mf.logCumulative[0];
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::black);
  for (int i = 0; i < QZ_MFdist::kBins; ++i) {
    // A cumulative curve does not rise again after it has run out, so the first bin without a
    // value ends the loop.
    if (mf.logCumulative[i] < -1) break;
    if (mf.magnitudes[i] > m1) break;
    const QPointF c = at2(mf.magnitudes[i], mf.logCumulative[i] - c0);
    p.drawEllipse(c, 2.5, 2.5);
    room2.Mark(QRectF(c - QPointF(3.5, 3.5), QSizeF(7, 7)));
    ++drawn;
  }
  // t2 becomes the number of leading bins the model curves may use: up to mf.Mtr, and not below
  // the panel's lowest decade.
  int t2 = 0;
  while (t2 < QZ_MFdist::kBins && mf.magnitudes[t2] <= mf.Mtr &&
         mf.logCumulative[t2] >= c0 - decades)
    ++t2;
  static const char* const kModel[2] = {"Nonextensive model (e~r^3)", "Nonextensive model (e~r)"};
  const QColor colour[2] = {QColor(255, 0, 0), QColor(0, 0, 255)};
  p.setBrush(Qt::NoBrush);
  QStringList texts[2];
  for (int k = 0; k < 2; ++k) {
    // The start values are set anew for each model, so the second fit does not depend on the
    // result of the first.
    float alpha = 0.01f, q = 1.7f;
    mf.FitNonextensive(alpha, q, mf.Mc, mf.Mtr, k);
    mf.neAlpha[k] = alpha;
    mf.neQ[k] = q;
    const float la = std::log10(alpha);
    QPolygonF line;
    // Both curves begin at the upper left corner, where the whole catalogue is counted and the log
    // is 0.
    line << QPointF(r2.left(), r2.top());
    for (int i = 0; i < t2; ++i) {
      const float v = k ? QZ_Math::NonextensiveLogNR(la, q, mf.magnitudes[i])
                        : QZ_Math::NonextensiveLogNR3(la, q, mf.magnitudes[i]);
      // A curve ends at its first undefined value or where it would leave the panel at the bottom.
      if (!std::isfinite(v) || v < -decades) break;
      line << at2(mf.magnitudes[i], v);
    }
    p.setPen(QPen(colour[k], 2));
    p.drawPolyline(line);
    room2.Mark(line);
    texts[k] = {kModel[k], QString::asprintf("Alfa=%4.2e, q=%4.2f", alpha, q)};
  }
  // Both models' texts, once both curves are drawn, the second below the
  // first where there is room.
  QPointF next(r2.left() + 0.55 * r2.width(), r2.top() + 4);
  for (int k = 0; k < 2; ++k) {
    const QSizeF size = BlockSize(p, texts[k]);
    std::vector<QPointF> where = {next};
    for (const QPointF& c : Corners(r2, size)) where.push_back(c);
    const QRectF placed = room2.Place(r2, size, where);
    p.setPen(colour[k]);
    DrawBlock(p, placed, texts[k]);
    // The text just placed is marked too, so that the second model's text avoids it as well as the
    // curves.
    room2.Mark(placed);
    next = placed.bottomLeft() + QPointF(0, 2);
  }
  return drawn;
}

// Fits a straight line to every run of consecutive rows whose h value stays in a band. Row order
// therefore matters: the same values in another order form other runs. All rows take part, whether
// selected or not.
std::vector<QZ_BandLine> QZ_BandFits(const QZ_PSdata& s) {
  std::vector<QZ_BandLine> out;
  const double* x = s.GetColumn(s.hColumn);
  const double* y = s.GetColumn(s.vColumn);
  const int n = s.GetRowCount();
  if (!x || !y || n <= 0) return out;
  for (int j = 0; j < 4; ++j) {
    const double lo = s.options.bandMin[j], hi = s.options.bandMax[j];
    // The first band without width ends the list, so bands have to be filled from the front; one
    // behind an empty band is not reached.
    if (hi - lo < 1e-10) break;
    int r = 0;
    // For the band 1 to 5 and the values 1, 2, 3, 4, 5, 9, 2 the first run has first = 0, last = 4
    // and len = 5; the row with 9 ends it and the search goes on at row 6.
    while (r < n) {
      // A run starts at the next row inside the band.
      while (r < n && !(x[r] >= lo && x[r] <= hi)) ++r;
      if (r >= n) break;
      const int first = r;
      while (r < n && x[r] >= lo && x[r] <= hi) ++r;
      const int len = r - first;
      // A run of fewer than 4 rows ends the search in this band, not just that run.
      if (len < 4) break;
      QZ_BandLine f;
      f.band = j;
      f.first = first;
      f.last = r - 1;
      f.lo = lo;
      f.hi = hi;
      // The fit works on float arrays, so the run is copied from the double columns; r is already
      // one past its last row.
      std::vector<float> fx(x + first, x + r), fy(y + first, y + r);
      QZ_Stati::FitStraightLineF(fx.data(), fy.data(), len, nullptr, &f.a, &f.b, &f.sigmaA,
                                 &f.sigmaB);
      out.push_back(f);
      ++r;  // the row that ended the run is passed over
    }
  }
  return out;
}

// Returns the number of events drawn; the fitted lines are not counted. An axis range too small
// for its grid count returns 0 before anything is drawn.
int QZ_DrawBandFit(QPainter& p, const QZ_PSdata& s, const QRectF& box) {
  const int h = s.hColumn, v = s.vColumn;
  const double* x = s.GetColumn(h);
  const double* y = s.GetColumn(v);
  if (!x || !y || s.GetRowCount() <= 0) return 0;
  const double x0 = s.axisMin[h], x1 = s.axisMax[h], y0 = s.axisMin[v], y1 = s.axisMax[v];
  if (std::fabs(x1 - x0) / std::max(1, s.options.gridsH) < 1e-10 ||
      std::fabs(y1 - y0) / std::max(1, s.options.gridsV) < 1e-10)
    return 0;
  const QRectF r = Inner(box);
  Frame(p, r, QString::fromStdString(s.names[h]), QString::fromStdString(s.names[v]), x0, x1, y0,
        y1);
  const double sx = r.width() / (x1 - x0), sy = r.height() / (y1 - y0);
  auto at = [&](double a, double b) {
    return QPointF(r.left() + (a - x0) * sx, r.top() + (y1 - b) * sy);
  };
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1));
  // A symbol size of 0.5 gives a radius of 2 pixels; smaller sizes end at 1 pixel so that the
  // circles stay visible.
  const double rad = std::max(1.0, double(s.options.symbolSize) * 4);
  int drawn = 0;
  for (int i = 0; i < s.GetRowCount(); ++i) {
    if (!s.IsRowSelected(i) || x[i] < x0 || x[i] > x1 || y[i] < y0 || y[i] > y1) continue;
    p.drawEllipse(at(x[i], y[i]), rad, rad);
    ++drawn;
  }
  p.setPen(QPen(QColor(255, 0, 0), 2));
  // The selection and axis tests above limit the circles alone; the fits use all rows. Each line
  // spans the whole band from lo to hi, also where its run covers less, and a band with several
  // runs gets several lines.
  for (const QZ_BandLine& f : QZ_BandFits(s)) {
    const QPointF a = at(f.lo, f.a + f.b * f.lo), b = at(f.hi, f.a + f.b * f.hi);
    p.drawLine(a, b);
    p.drawText((a + b) / 2 + QPointF(5, -5),
               QString::asprintf("Y=%f(%f) + %f(%f)X", f.a, f.sigmaA, f.b, f.sigmaB));
  }
  return drawn;
}

// Sums the weights per h bin, split at vDivision1: smaller v values go to below, equal or larger
// ones to above. Both vectors are resized and cleared first, so they hold gridsH zeros (at least
// one) even when 0 is returned.
int QZ_WeightedHistogram(const QZ_PSdata& s, std::vector<double>& below,
                         std::vector<double>& above) {
  const double* x = s.GetColumn(s.hColumn);
  const double* y = s.GetColumn(s.vColumn);
  // A null weight column is allowed, and every row then weighs 1.
  const double* w = s.GetColumn(s.weightColumn);
  const int nb = std::max(1, s.options.gridsH);
  below.assign(nb, 0.0);
  above.assign(nb, 0.0);
  if (!x || !y || s.GetRowCount() <= 0) return 0;
  const double dx = (s.axisMax[s.hColumn] - s.axisMin[s.hColumn]) / nb;
  if (std::fabs(dx) < 1e-10) return 0;
  int counted = 0;
  for (int i = 0; i < s.GetRowCount(); ++i) {
    if (!s.IsRowSelected(i)) continue;
    const double f = (x[i] - s.axisMin[s.hColumn]) / dx;
    // The upper axis end is excluded: a value on it gives f = nb and is not counted. The negated
    // form rejects NaN before the conversion to int.
    if (!(f >= 0 && f < nb)) continue;
    const int k = int(f);
    (y[i] < s.options.vDivision1 ? below : above)[k] += w ? w[i] : 1.0;
    ++counted;
  }
  // Turns sums into values per unit of h: a sum of 6 in a bin 0.5 wide becomes 12.
  for (int k = 0; k < nb; ++k) below[k] /= dx, above[k] /= dx;
  return counted;
}

// Stacks the two parts of each bin, the one below the division in blue and the other in red on
// top. The plain rectangle is drawn before the counting, so a plot without counted rows still
// shows an empty frame.
int QZ_DrawWeightedHistogram(QPainter& p, const QZ_PSdata& s, const QRectF& box) {
  if (s.GetRowCount() <= 0 || !s.GetColumn(s.hColumn) || !s.GetColumn(s.vColumn)) return 0;
  const QRectF r = Inner(box);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
  std::vector<double> a, b;
  const int counted = QZ_WeightedHistogram(s, a, b);
  if (!counted) return 0;
  const double ymin = s.options.densityMin, ymax = s.options.densityMax;
  // Equal density limits fall back to a span of 1 and avoid a division by zero.
  const double sy = r.height() / (std::fabs(ymax - ymin) > 1e-30 ? ymax - ymin : 1.0);
  const int nb = int(a.size());
  const double bw = r.width() / nb;
  p.setPen(Qt::NoPen);
  for (int k = 0; k < nb; ++k) {
    const double ha = std::max(0.0, (a[k] - ymin) * sy), hb = std::max(0.0, (b[k] - ymin) * sy);
    p.fillRect(QRectF(r.left() + k * bw, r.bottom() - ha, bw, ha), QColor(0, 0, 255));
    p.fillRect(QRectF(r.left() + k * bw, r.bottom() - ha - hb, bw, hb), QColor(255, 0, 0));
  }
  // The frame comes after the bars, which would otherwise cover its lines.
  Frame(p, r, QString::fromStdString(s.names[s.hColumn]), "Weighted Number of points",
        s.axisMin[s.hColumn], s.axisMax[s.hColumn], ymin, ymax);
  const std::string wname = s.weightColumn >= 0 && s.weightColumn < s.GetColumnCount()
                                ? s.names[s.weightColumn]
                                : "00:None";
  p.drawText(QPointF(r.left() + 5, box.top() + 14),
             QString::asprintf("division=%f, ", s.options.vDivision1) +
                 QString::fromStdString(s.names[s.vColumn] + "weighted by " + wname));
  return counted;
}

// Fills a grid of nx columns with ny cells each; cell (i, j) is at i * ny + j, so with ny = 3 cell
// (2, 1) is element 7. Readers of the grid must use the same order. Returns the number of rows
// counted, not the sum of weights.
int QZ_DensityGrid(const QZ_PSdata& s, std::vector<double>& grid) {
  const int nx = std::max(1, s.options.gridsH), ny = std::max(1, s.options.gridsV);
  grid.assign(size_t(nx) * ny, 0.0);
  const int h = s.hColumn, v = s.vColumn;
  const double* x = s.GetColumn(h);
  const double* y = s.GetColumn(v);
  const double* w = s.GetColumn(s.weightColumn);
  if (!x || !y || s.GetRowCount() <= 0) return 0;
  const double x0 = s.axisMin[h], x1 = s.axisMax[h], y0 = s.axisMin[v], y1 = s.axisMax[v];
  const double dx = (x1 - x0) / nx, dy = (y1 - y0) / ny;
  if (std::fabs(dx) < 1e-10 || std::fabs(dy) < 1e-10) return 0;
  int counted = 0;
  for (int r = 0; r < s.GetRowCount(); ++r) {
    if (!s.IsRowSelected(r) || x[r] < x0 || x[r] > x1 || y[r] < y0 || y[r] > y1) continue;
    // A value on the axis maximum gives index nx and is moved into the last cell: for 0 to 10 in
    // 10 cells, 10 goes to cell 9.
    const int i = std::clamp(int((x[r] - x0) / dx), 0, nx - 1);
    const int j = std::clamp(int((y[r] - y0) / dy), 0, ny - 1);
    grid[size_t(i) * ny + j] += w ? w[r] : 1.0;
    ++counted;
  }
  // Dividing by the cell area makes the values independent of the grid's fineness.
  for (double& c : grid) c /= dx * dy;
  // Smoothing passes: each cell becomes the mean of itself and its four
  // neighbours inside the grid.
  std::vector<double> t(grid.size());
  // Each pass reads grid and writes t, so a cell never sees neighbours already smoothed in the
  // same pass. More than 100 passes are cut to 100; zero or a negative number leaves the grid as
  // it is.
  for (int pass = 0; pass < std::min(s.options.smoothing, 100); ++pass) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        double sum = grid[size_t(i) * ny + j];
        // k counts the cells that went into the sum. On a grid of at least 2 x 2, a corner
        // averages 3 cells, and on larger grids an inner cell averages 5.
        int k = 1;
        if (i > 0) sum += grid[size_t(i - 1) * ny + j], ++k;
        if (i + 1 < nx) sum += grid[size_t(i + 1) * ny + j], ++k;
        if (j > 0) sum += grid[size_t(i) * ny + j - 1], ++k;
        if (j + 1 < ny) sum += grid[size_t(i) * ny + j + 1], ++k;
        t[size_t(i) * ny + j] = sum / k;
      }
    grid.swap(t);
  }
  return counted;
}

namespace {
// Hue of a value over the palette's hue range (low values at hueMin).
QColor PaletteColor(const QZ_PSdata& s, double v) {
  // Values outside the density limits take the colour of the nearer end. With hueMin 240 and
  // hueMax 0, a value halfway gets hue 120. The remainder by 360 keeps the hue within the 0 to 1
  // that fromHsvF expects.
  const double span = s.options.densityMax - s.options.densityMin;
  double f = std::fabs(span) > 1e-30 ? (v - s.options.densityMin) / span : 0.0;
  f = std::clamp(f, 0.0, 1.0);
  const double hue = s.options.hueMin + f * (s.options.hueMax - s.options.hueMin);
  return QColor::fromHsvF(std::fmod(std::fabs(hue), 360.0) / 360.0, 1.0, 1.0);
}
// Ten colour ranks over the value range.
QColor RankColor(const QZ_PSdata& s, double v) {
  // A value at the upper limit gives 10 and is held at rank 9. Hues fall by 24 degrees a rank,
  // from 240 to 24, so a value halfway has rank 5 and hue 120.
  const double span = s.options.densityMax - s.options.densityMin;
  int k = std::fabs(span) > 1e-30 ? int((v - s.options.densityMin) / span * 10) : 0;
  k = std::clamp(k, 0, 9);
  return QColor::fromHsvF((240 - 24 * k) / 360.0, 0.9, 0.95);
}
}  // namespace

// Bit 0 of imageOptions paints with the palette hues, bit 1 with the ten ranks. With both set, the
// ranks cover the hues in the map, but both colour bars stay visible side by side; with neither,
// frame and texts remain.
int QZ_DrawDensityMap(QPainter& p, const QZ_PSdata& s, const QRectF& box) {
  std::vector<double> g;
  const int counted = QZ_DensityGrid(s, g);
  if (!counted) return 0;
  const int h = s.hColumn, v = s.vColumn, nx = std::max(1, s.options.gridsH),
            ny = std::max(1, s.options.gridsV);
  // The 60 pixels on the right hold the bars: the second starts 34 pixels from the map and is 18
  // wide, so it ends at 52.
  const QRectF r = Inner(box).adjusted(0, 0, -60, 0);
  const double cw = r.width() / nx, ch = r.height() / ny;
  for (int bit = 0; bit < 2; ++bit) {
    if (!(s.options.imageOptions & (1 << bit))) continue;
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const double val = g[size_t(i) * ny + j];
        // j grows upward while pixel rows grow downward, hence the offset from the bottom. The
        // extra half pixel lets neighbouring cells overlap, so no gaps show at fractional cell
        // sizes.
        p.fillRect(QRectF(r.left() + i * cw, r.bottom() - (j + 1) * ch, cw + 0.5, ch + 0.5),
                   bit ? RankColor(s, val) : PaletteColor(s, val));
      }
    // The colour bar beside the map.
    const QRectF bar(r.right() + 8 + bit * 26, r.top(), 18, r.height() * 0.6);
    // The bar is built from 50 strips with the lowest value at the bottom, each coloured by the
    // value at its middle through the same functions as the map.
    for (int k = 0; k < 50; ++k) {
      const double val =
          s.options.densityMin + (s.options.densityMax - s.options.densityMin) * (k + 0.5) / 50;
      p.fillRect(QRectF(bar.left(), bar.bottom() - (k + 1) * bar.height() / 50, bar.width(),
                        bar.height() / 50 + 0.5),
                 bit ? RankColor(s, val) : PaletteColor(s, val));
    }
  }
  Frame(p, r, QString::fromStdString(s.names[h]), QString::fromStdString(s.names[v]), s.axisMin[h],
        s.axisMax[h], s.axisMin[v], s.axisMax[v]);
  p.drawText(QRectF(r.left(), box.top(), r.width(), 18), Qt::AlignHCenter, "Density, 1/area");
  if (s.weightColumn >= 0 && s.weightColumn < s.GetColumnCount())
    p.drawText(QPointF(r.left() + 5, r.top() + 14),
               QString::fromStdString("Weighted by " + s.names[s.weightColumn]));
  return counted;
}

// Needs a fractal object that already holds its grid; without one nothing is drawn. Width and
// height are scaled separately to the box, so the picture's proportions follow the box.
int QZ_DrawCorrelation4D(QPainter& p, QZ_PSdata& s, const QRectF& box) {
  QZ_Fract_4D* f = s.GetFract4D();
  if (!f || !f->HasNGrid() || box.width() < 2 || box.height() < 2) return 0;
  // The picture's logical page (0.01 mm, y upward) fitted into the box.
  constexpr int kW = 12000, kH = 9000, kPageW = kW + 9500, kPageH = kH + 6500;
  p.save();
  {
    // The DC has a scope of its own so that it is destroyed before the painter's state is
    // restored.
    platform::DC dc(&p);
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(kPageW, kPageH);
    dc.SetViewportOrg(int(box.left()), int(box.top()));
    dc.SetViewportExt(int(box.width()), -int(box.height()));
    f->Draw(dc, 2000, 500, kW, kH, 0, f->plotChoice);
  }
  p.restore();
  return f->n;
}

// The pictures the series draws itself (time plot with its statistic
// panels, correlation dimensions, natural time) fitted into the box: the
// logical page (0.01 mm, y upward) keeps its proportions.
int QZ_DrawSeriesPicture(QPainter& p, QZ_PSdata& s, int kind, const QRectF& box) {
  if (box.width() < 2 || box.height() < 2) return 0;
  const int pageW = s.options.pageSize.cx + 8000, pageH = s.PlotExtent(kind) + 1000;
  // The smaller ratio fits the page in both directions: a page of 20000 x 10000 in a box of 400 x
  // 300 gets 0.02 and covers 400 x 200 pixels.
  const double scale = std::min(box.width() / pageW, box.height() / pageH);
  // Stays negative if the series reports no number; the return then turns it into 0.
  int drawn = -1;
  p.save();
  {
    platform::DC dc(&p);
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(pageW, pageH);
    dc.SetViewportOrg(int(box.left()), int(box.top()));
    // The negative height turns the logical y axis upward, so the start at y = -1000 in the call
    // below lies under the top edge of the box.
    dc.SetViewportExt(int(pageW * scale), -int(pageH * scale));
    s.DrawPlot(dc, 2500, -1000, kind, &drawn);
  }
  p.restore();
  return std::max(drawn, 0);
}

// The box is cleared before the kind is looked at, so a kind not handled here, or a plot without
// data, leaves a white area and not old pixels.
int QZ_DrawPlot(QPainter& p, QZ_PSdata& s, int kind, const QRectF& box) {
  p.fillRect(box, Qt::white);
  if (kind == kPlotPointPlot || kind == 32224 || kind == 32225 || kind == 32229)
    return QZ_DrawSeriesPicture(p, s, kind, box);
  switch (kind) {
    case kPlotMagnitudeFrequency: return QZ_DrawMagnitudeFrequency(p, *s.GetMFdist(), box);
    case kPlotCorrelation4D: return QZ_DrawCorrelation4D(p, s, box);
    case kPlotScatter: return QZ_DrawScatter(p, s, s.hColumn, s.vColumn, box, "X-Y");
    case kPlotHistogram: return QZ_DrawHistogram(p, s, s.hColumn, 50, box, false);
    case kPlotBandFit: return QZ_DrawBandFit(p, s, box);
    case kPlotWeightedHistogram: return QZ_DrawWeightedHistogram(p, s, box);
    case kPlotDensity:
    case kPlotDensityMap:
    case kPlotDensityMap2: return QZ_DrawDensityMap(p, s, box);
    case kPlotSpaceTime: {
      // If the vertical column is the time itself, the x column takes its place; time would
      // otherwise be plotted against time.
      const int v = s.vColumn == s.timeColumn ? s.xColumn : s.vColumn;
      return QZ_DrawScatter(p, s, s.timeColumn, v, box, "Space-time");
    }
    default: return 0;  // kinds of analyses not drawn here
  }
}

// Needs three arrays of equal length with at least two entries, or just the white box remains.
// Rows with a value that is not finite are passed over by the same test in both loops, so ranges
// and curves rest on the same rows. Returns the number of model points.
int QZ_DrawCountCurves(QPainter& p, const std::vector<double>& t, const std::vector<double>& n,
                       const std::vector<double>& model, const QRectF& box) {
  p.fillRect(box, Qt::white);
  const std::size_t k = t.size();
  if (k < 2 || n.size() != k || model.size() != k) return 0;
  // y1 starts at 1, so the division by it below cannot be by zero even if all counts are zero.
  double t0 = t[0], t1 = t[0], y1 = 1;
  for (std::size_t i = 0; i < k; ++i) {
    if (!std::isfinite(t[i]) || !std::isfinite(n[i]) || !std::isfinite(model[i])) continue;
    t0 = std::min(t0, t[i]), t1 = std::max(t1, t[i]);
    y1 = std::max({y1, n[i], model[i]});
  }
  // If all times are equal, the axis is given a length of 1.
  if (!(t1 > t0)) t1 = t0 + 1;
  const QRectF r = Inner(box);
  Frame(p, r, "Time", "N(t)", t0, t1, 0, y1);
  p.drawText(QRectF(r.left(), box.top(), r.width(), 18), Qt::AlignHCenter,
             "Cumulative number: observed (black) and ETAS (red)");
  // Values outside 0 to y1 are held at the frame's edge.
  auto at = [&](double x, double y) {
    return QPointF(r.left() + (x - t0) / (t1 - t0) * r.width(),
                   r.bottom() - std::clamp(y / y1, 0.0, 1.0) * r.height());
  };
  std::vector<QPointF> obs, mod;
  obs.reserve(2 * k);
  mod.reserve(k);
  double last = 0;  // the count before the step at t[i]
  for (std::size_t i = 0; i < k; ++i) {
    if (!std::isfinite(t[i]) || !std::isfinite(n[i]) || !std::isfinite(model[i])) continue;
    // Adds the corner of the step before the count rises. Times 1, 2 with counts 1, 2 give the
    // points (1, 1), (2, 1), (2, 2), so up to two points a row, as reserved above.
    if (!obs.empty()) obs.push_back(at(t[i], last));
    obs.push_back(at(t[i], n[i]));
    last = n[i];
    mod.push_back(at(t[i], model[i]));
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawPolyline(obs.data(), int(obs.size()));
  p.setPen(QPen(QColor(200, 0, 0), 2));
  p.drawPolyline(mod.data(), int(mod.size()));
  return int(mod.size());
}

// The count plot works from its own curves and needs no series; if residualPlot_ is set, it takes
// over the whole drawing and its return value is passed on.
int QZ_SpaceTimeView::Draw(QPainter& p, const QRectF& box) {
  if (kind_ == kPlotEtasCount) {
    if (residualPlot_) return residualPlot_(p, box);
    return QZ_DrawCountCurves(p, curveT_, curveN_, curveModel_, box);
  }
  if (!series_) {
    p.fillRect(box, Qt::white);
    return 0;
  }
  return QZ_DrawPlot(p, *series_, kind_, box);
}

QZ_SpaceTimeView::QZ_SpaceTimeView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(300, 240);
  // Qt does not erase the background of such a widget, so every path through Draw has to paint the
  // whole box, including a drawing function set as residualPlot_.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QZ_SpaceTimeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawn_ = Draw(p, QRectF(rect()));
}

// Renders the plot anew at the given size instead of grabbing the screen, so it also works while
// the widget is hidden. It overwrites drawn_ just as a paint event does.
QImage QZ_SpaceTimeView::Picture(const QSize& size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The inner scope ends the painter before the image is returned.
    QPainter p(&img);
    drawn_ = Draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return img;
}

void QZ_SpaceTimeView::CopyGraph() {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setImage(Picture(size()));
}

// Asks for a path when none is given; cancelling returns false without a message, while a failed
// encoding or write shows one.
bool QZ_SpaceTimeView::SaveGraph(const std::string& given) {
  std::string path = given;
  if (path.empty())
    path = platform::FileDialog::AskSave(
        "Save as BMP/WMF/EMF file",
        "BMP files (*.bmp)|*.bmp|PNG files (*.png)|*.png|JPEG files (*.jpg)|*.jpg||", {}, "bmp");
  if (path.empty()) return false;
  QString ext = QString::fromStdString(path).section('.', -1).toLower();
  // PNG and JPEG are chosen by the path's ending; any other ending is encoded as BMP.
  if (ext != "png" && ext != "jpg" && ext != "jpeg") ext = "bmp";
  // The picture is encoded in memory first, so a failed encoding does not touch an existing file
  // at the path.
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  const bool encoded = Picture(size().expandedTo(QSize(300, 240))).save(&buf, ext.toLatin1());
  if (!encoded ||
      !platform::WriteFileAtomically(path, std::string_view(bytes.data(), size_t(bytes.size())))) {
    platform::MessageBox::Show("Cannot write " + path, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  return true;
}

// Prints the widget's picture as a bitmap, enlarged or reduced to the page with its proportions
// kept and set at the top left. The print's detail thus depends on the widget's size.
void QZ_SpaceTimeView::PrintGraph() {
  QPrinter printer;
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  QPainter p(&printer);
  const QRect page = p.viewport();
  const QImage img = Picture(size());
  const QSize fit = img.size().scaled(page.size(), Qt::KeepAspectRatio);
  p.drawImage(QRect(page.topLeft(), fit), img);
}

// The pane's context menu "Dalmet"; the font and property items have no
// command of this pane.
void QZ_SpaceTimeView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu("Dalmet", this);
  menu.addAction("Text Font...")->setEnabled(false);
  menu.addAction("Property")->setEnabled(false);
  menu.addSeparator();
  menu.addAction("Copy graph as DIB", this, [this] { CopyGraph(); });
  menu.addAction("Copy graph as EMF", this, [this] { CopyGraph(); });
  menu.addSeparator();
  menu.addAction("&Save as BMP/WMF/EMF file", this, [this] { SaveGraph(); });
  menu.addAction("&Print...\tCtrl+P", this, [this] { PrintGraph(); });
  // exec returns after the menu has closed, so the menu can live on the stack.
  menu.exec(e->globalPos());
}

// Without a series nothing changes, the plot kind included.
void QZ_SpaceTimeView::SetDrawMode(int kind) {
  if (!series_) return;
  pageW_ = series_->options.pageSize.cx;
  pageH_ = series_->options.pageSize.cy;
  scrollW_ = marginX_ + series_->options.plotSize.cx + 6000;
  scrollH_ = 32000;
  SetPlotKind(kind);
}

// Answers to hint 0 and to hints with bit 0x20 set; 0x21 passes, 0x10 does not. The result tells
// whether the view took the update, and false comes back without a series too.
bool QZ_SpaceTimeView::OnUpdate(long hint) {
  if (hint != 0 && !(hint & 0x20)) return false;
  if (!series_) return false;
  scrollW_ = marginX_ + series_->options.pageSize.cx + 6000;
  scrollH_ = 32000;
  update();
  return true;
}
