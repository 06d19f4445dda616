// Time-domain statistics of ranges of a point series: the correlation
// dimensions of a window, the b-value summary of a range, natural time, the
// ETAS input, the segmented moving-window scan and the RTL scan.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/ColumnFit.h"
#include "core/MathUtil.h"
#include "seismicity/Etas.h"
#include "seismicity/Fract.h"
#include "seismicity/MFdist.h"
#include "seismicity/NaturalTime.h"
#include "seismicity/PSdata.h"
#include "seismicity/SLCluster.h"
#include "seismicity/SelfExciteExt.h"

namespace {
// Residuals of the nonextensive model over the fit buffers: y - model(x).
void PsTimeStatsNonextensiveResidual(int m, int, const float* p, float* r) {
  // The callback receives only the parameters, so the samples come from the fit kit's buffers.
  // p[0] is the decimal logarithm of the amplitude and p[1] is q, matching how BValueSummary
  // unpacks them.
  const auto& x = QZ_FitKit::BufferX();
  const auto& y = QZ_FitKit::BufferY();
  for (int i = 0; i < m; ++i) r[i] = y[i] - QZ_Math::NonextensiveLogNR3(p[0], p[1], x[i]);
}
}  // namespace

// Created on first use and owned by this object, so callers must not delete the pointer.
// CloneForScan reads the member directly, which stays null until this has been called.
QZ_Fract_1D* QZ_PSdata::GetFract1D() {
  if (!fract1D_) fract1D_ = std::make_unique<QZ_Fract_1D>();
  return fract1D_.get();
}

QZ_Fract_3D* QZ_PSdata::GetFract3D() {
  if (!fract3D_) fract3D_ = std::make_unique<QZ_Fract_3D>();
  return fract3D_.get();
}

QZ_NaturalTime* QZ_PSdata::GetNaturalTime() {
  if (!naturalTime_) naturalTime_ = std::make_unique<QZ_NaturalTime>();
  return naturalTime_.get();
}

// Both ends are inclusive and are changed in place. first >= last asks for the selected time
// range, so passing 0, 0 is the usual way to say so. At least 11 rows must remain after clamping,
// otherwise the result is false.
bool QZ_PSdata::ResolveRange(int& first, int& last) const {
  if (rowCount < 1 || !GetColumn(timeColumn)) return false;
  if (first >= last) SelectedTimeRange(first, last);
  first = std::max(first, 0);
  last = std::min(last, rowCount - 1);
  return last - first >= 10;
}

// As with ResolveRange, an empty request means the selection and 11 rows are the minimum, end
// included.
bool QZ_PSdata::ResolveAnalysisRange(int& first, int& end) const {
  if (rowCount <= 9 || columnCount <= 1) return false;
  if (!(first < end)) {
    const double* t = GetColumn(timeColumn);
    if (!t) return false;
    int e = 0;
    SelectedTimeRange(first, e);
    end = e - 1;
  }
  first = std::max(first, 0);
  end = std::min(end, rowCount - 1);
  return end - first > 9;
}

// The range is resolved first because start offsets the column pointer; the count passed on
// includes both ends.
int QZ_PSdata::Fractal1D(int start, int end) {
  const double* t = GetColumn(timeColumn);
  if (!t || !ResolveAnalysisRange(start, end)) return 0;
  QZ_Fract_1D* f = GetFract1D();
  f->unit = timeUnit;
  return f->SetData(t + start, end - start + 1);
}

// Depth is optional: without a z column the calculation gets a null pointer, whereas x and y are
// required.
int QZ_PSdata::Fractal3D(int start, int end) {
  const double *x = GetColumn(xColumn), *y = GetColumn(yColumn), *z = GetColumn(zColumn);
  if (!x || !y || !ResolveAnalysisRange(start, end)) return 0;
  QZ_Fract_3D* f = GetFract3D();
  f->unit = spaceUnit;
  return f->SetData(x + start, y + start, z ? z + start : nullptr, end - start + 1);
}

// Works on the rows first to last, whether selected or not, with the parameters held in mfDist.
// The groups filled are 0 event rate, 1 energy rate, 2 least-squares b, 3 maximum-likelihood b and
// 4 the nonextensive fit. A group that can't be computed stays unset, so readers must ask Has
// first.
int QZ_PSdata::BValueSummary(int first, int last, QZ_WindowStats& w) {
  const QZ_MFdist& mf = *mfDist;
  const float a = mf.a, q = mf.q, mc = mf.Mc, dmb = MagnitudeStep(), mtr = mf.Mtr;
  w = QZ_WindowStats{};
  w.params[0] = a, w.params[1] = q, w.params[2] = mc, w.params[3] = dmb, w.params[4] = mtr;
  w.first = std::max(first, 0);
  w.last = std::min(last, rowCount - 1);
  const double* m = GetColumn(magnitudeColumn);
  const double* t = GetColumn(timeColumn);
  if (!m || !t || w.last < w.first) return 0;
  constexpr int kBins = 80;
  // The bins start one magnitude unit below Mc and are 0.25 wide, so 80 of them span 20 units.
  const double mlow = double(mc) - 1;
  int bins[kBins] = {};
  double energy = 0, sum = 0;
  int n = 0;
  for (int i = w.first; i <= w.last; ++i) {
    if (!(m[i] >= mc)) continue;
    // Bin k counts the event while k < 4 (M - Mlow) (strictly).
    const int top = CeilToInt(4 * (m[i] - mlow)) - 1;
    // With Mc = 3, Mlow is 2; magnitude 3.5 gives top = 5, so after summing it counts in bins 0 to
    // 5, whose thresholds run from 2.0 to 3.25. Magnitudes past the last bin are kept in it.
    if (top >= 0) ++bins[std::min(kBins - 1, top)];
    // Events above Mtr stay in the binned counts but add nothing to the energy, the magnitude sum
    // or n.
    if (m[i] > mtr) continue;
    energy += a * std::pow(10.0, double(q) * m[i]);
    sum += m[i] - mc + dmb / 2.0;
    ++n;
  }
  // Summing from the top turns the bins into cumulative counts: 0, 2, 1 becomes 3, 3, 1. The loop
  // over nt below depends on this, since counts that can't rise make the first empty bin the end
  // of the data.
  for (int k = kBins - 2; k >= 0; --k) bins[k] += bins[k + 1];
  w.count = n;
  const double D = t[w.last] - t[w.first];
  if (n > 0 && sum > 0) {
    // Aki (1965) with Utsu's half-bin correction; Aki's error b / sqrt(n).
    const double b = n / (std::log(10.0) * sum);
    w.Put(3, b, b / std::sqrt(double(n)));
    // Chosen so that the line a - b * M passes through log10(n) at Mc.
    w.stats[3].a = std::log10(double(n)) + b * mc;
  }
  double xm[kBins], yl[kBins];
  int nt = 0;
  while (nt < kBins && bins[nt] >= 1) {
    xm[nt] = mlow + 0.25 * nt;
    yl[nt] = std::log10(double(bins[nt]));
    ++nt;
  }
  // The fit covers thresholds from the last one not above Mc up to, but not including, the first
  // one above Mtr.
  int k0 = 0, k1 = nt;
  for (int k = 0; k < nt; ++k)
    if (xm[k] <= mc) k0 = k;
  for (int k = k0; k < nt; ++k)
    if (xm[k] > mtr) {
      k1 = k;
      break;
    }
  if (k1 - k0 >= 2) {
    QZ_LineFit ls;
    FitStraightLineRecord(xm + k0, yl + k0, k1 - k0, nullptr, ls);
    // Counts fall with magnitude, so the slope is negated to store b as a positive number. The
    // record is written whole, with its valid bit set by hand, to keep the other results of the
    // fit.
    ls.b = -ls.b;
    w.stats[2] = ls;
    w.valid |= 1u << 2;
  }
  if (D > 0) w.Put(0, n / D), w.Put(1, energy / D);
  // The nonextensive model of the counts relative to the first bin: A in
  // the intercept slot, q in the value slot of group 4 (none when the fit
  // failed).
  if (nt >= 3) {
    double p[4] = {std::log10(0.01), 1.78, 0, 0};
    double dy[kBins];
    // Dividing the counts by the first bin is a subtraction in logarithms, so the curve starts at
    // 0.
    for (int k = 0; k < nt; ++k) dy[k] = yl[k] - yl[0];
    const double var = QZ_FitKit::FitNonlinear(xm, dy, nt, PsTimeStatsNonextensiveResidual, p, 2);
    // A negative or NaN variance counts as failure. The bound on p[0] keeps the amplitude 10^p[0]
    // between 1e-30 and 1e30.
    if (var >= 0 && std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) < 30) {
      w.Put(4, p[1]);
      w.stats[4].a = std::pow(10.0, p[0]);
    }
  }
  return 1;
}

int QZ_PSdata::RangeBValue(int first, int last) {
  const double* m = GetColumn(magnitudeColumn);
  const double* t = GetColumn(timeColumn);
  if (!m || !t || !ResolveRange(first, last)) return 0;
  mfDist->Compute(m + first, last - first + 1);
  // Fills the summary only after Compute has run, then the rates below are adjusted in the same
  // record.
  BValueSummary(first, last, mfDist->summary);
  const double span = selectionMax[std::size_t(timeColumn)] - selectionMin[std::size_t(timeColumn)];
  QZ_WindowStats& w = mfDist->summary;
  if (span > 0) {
    // The rate here counts all rows of the range over the selected time span, replacing the one
    // based on events from Mc to Mtr.
    w.Put(0, (last - first + 1) / span);
    // Exchanges the divisor: energy 100 over 10 days was stored as 10, and with a span of 20 days
    // it becomes 10 * 10 / 20 = 5.
    if (w.Has(1)) w.stats[1].b *= (t[last] - t[first]) / span;
  }
  return 1;
}

int QZ_PSdata::SetNaturalTimeRange(int first, int last) {
  const double* m = GetColumn(magnitudeColumn);
  if (!m || !ResolveRange(first, last)) return 0;
  return GetNaturalTime()->SetMagnitudes(m + first, last - first + 1);
}

int QZ_PSdata::LoadETASRange(int first, int last, int i1, int i2, int mode) {
  const double* t = GetColumn(timeColumn);
  const double* m = GetColumn(magnitudeColumn);
  if (!t || !m || !ResolveRange(first, last)) return 0;
  // Without a tidal phase column, column 0 takes its place, so the phases vector has the same
  // length as the times.
  const double* ph = GetColumn(tidalPhaseColumn >= 0 ? tidalPhaseColumn : 0);
  EtasEventSeries ev;
  ev.times.assign(t + first, t + last + 1);
  ev.magnitudes.assign(m + first, m + last + 1);
  ev.phases.assign(ph + first, ph + last + 1);
  const double *x = GetColumn(xColumn), *y = GetColumn(yColumn), *z = GetColumn(zColumn);
  if (x && y) ev.x.assign(x + first, x + last + 1), ev.y.assign(y + first, y + last + 1);
  etas_->timeUnitText = timeUnit;
  etas_->spaceUnitText = spaceUnit;
  // i1 and i2 arrive as rows of the series and are passed relative to the loaded range: with first
  // = 100, row 250 becomes 150.
  etas_->LoadEventsWithPositions(timeOrigin, timeScale, ev, z ? z + first : nullptr, i1 - first,
                                 i2 - first, mode);
  return 1;
}

// Splits the usable rows at up to three starts and scans each part separately, so that no window
// crosses a boundary. Returns the number of windows over all parts.
int QZ_PSdata::MovingWindowsSegments(const int starts[3], int size, int step, int flags) {
  if (rowCount <= 0 || size < 2 || step < 1) return 0;
  const double* t = GetColumn(timeColumn);
  if (!t) return 0;
  // The rows used satisfy both the selection and the axis limits; the searches below need
  // ascending times.
  const double lo = std::max(selectionMin[timeColumn], axisMin[timeColumn]);
  const double hi = std::min(selectionMax[timeColumn], axisMax[timeColumn]);
  const int first = int(std::lower_bound(t, t + rowCount, lo) - t);
  const int end = int(std::upper_bound(t, t + rowCount, hi) - t);
  if (end - first < size) return 0;
  // The summary windows follow the whole selection as before (their
  // records are made again per segment below: basic statistics only here).
  MovingWindows(size, step, 1);
  // The list is emptied after the summary scan, so only the segmented windows remain in it.
  windowList.clear();
  windowCount = 0;
  lastSegmentWindows = 0;
  int s = first, seg = 0;
  auto run = [&](int a, int b) {  // rows a .. b - 1
    const std::size_t before = windowList.size();
    // A segment shorter than one window adds none but still uses up its number, so segment numbers
    // match the starts. Basic statistics are computed whatever the flags say.
    const int n = b - a >= size ? ComputeWindows(a, b - 1, size, step, flags | 1, 0) : 0;
    for (std::size_t k = before; k < windowList.size(); ++k) windowList[k].segment = seg;
    ++seg;
    return n;
  };
  for (int k = 0; k < 3; ++k) {
    const int start = starts[k];
    if (start <= 0) break;
    // Clamping keeps the cuts in order. For 1000 rows and starts 300, 200, 0 the segments are rows
    // 0 to 299, an empty one, and 300 to 999.
    const int cut = std::clamp(start, s, end);
    windowCount += run(s, cut);
    s = cut;
  }
  // windowCount holds the windows before the last segment and lastSegmentWindows the rest; the
  // total is their sum.
  lastSegmentWindows = run(s, end);
  return windowCount + lastSegmentWindows;
}

// Sums a distance, a time and a rupture-length term for each window, removes a linear trend from
// each series, and multiplies the three deviations. Distances are taken from the coordinate
// origin, so positions must be relative to the place studied. A zero clear appends to the earlier
// results.
int QZ_PSdata::ComputeRTL(int size, int step, float r0, float t0, float p, int clear) {
  const double *t = GetColumn(timeColumn), *m = GetColumn(magnitudeColumn);
  const double *x = GetColumn(xColumn), *y = GetColumn(yColumn), *z = GetColumn(zColumn);
  if (clear) rtlList.clear();
  rtlWindowCount = 0;
  if (!t || !m || !x || !y || size < 2 || step < 1 || !(r0 > 0) || !(t0 > 0)) return 0;
  // The windows of the moving-window scan over the same rows (a last
  // window that would run past the range is moved back to end there), so
  // that equal counts mean equal windows.
  const double lo = std::max(selectionMin[timeColumn], axisMin[timeColumn]);
  const double hi = std::min(selectionMax[timeColumn], axisMax[timeColumn]);
  const int first = int(std::lower_bound(t, t + rowCount, lo) - t);
  const int end = int(std::upper_bound(t, t + rowCount, hi) - t);
  if (end - first < size) return 0;
  std::vector<double> R, T, L, tc;
  std::vector<QZ_RTLWindow> list;
  for (int s = first;;) {
    int e = s + size - 1;
    // For rows 0 to 99, size 30 and step 20, the windows start at 0, 20, 40 and 60; the next would
    // end at 109, so it is moved back to rows 70 to 99 and the loop ends.
    if (e >= end - 1 + step) break;
    if (e > end - 1) e = end - 1, s = end - size;
    const double te = t[e];
    double sr = 0, st = 0, sl = 0;
    for (int j = s; j <= e; ++j) {
      const double dz = z ? z[j] : 0.0;
      // The length grows tenfold for two magnitude units: 1 at magnitude 3.6 and about 5 at
      // magnitude 5.
      const double l = std::pow(10.0, 0.5 * m[j] - 1.8);
      // Within its own rupture length an event counts as l/r = 1.
      const double rj = std::max(std::sqrt(x[j] * x[j] + y[j] * y[j] + dz * dz), l);
      // rj is at least l, which is positive, so an event exactly at the origin does not cause a
      // division by zero further on.
      sr += std::exp(-rj / r0);
      st += std::exp(-(te - t[j]) / t0);
      sl += std::pow(l / rj, double(p));
    }
    R.push_back(sr), T.push_back(st), L.push_back(sl), tc.push_back(0.5 * (t[s] + te));
    list.push_back({s, e, 0.0f});
    if (e == end - 1) break;
    s += step;
  }
  const int nw = int(list.size());
  if (nw < 3) return 0;
  for (std::vector<double>* v : {&R, &T, &L}) {
    QZ_LineFit f;
    FitStraightLineRecord(tc.data(), v->data(), nw, nullptr, f);
    // A fit without a positive intercept error gives scale 0, which makes the product 0 for each
    // window instead of infinite.
    const double scale = f.sigmaA > 0 ? 1.0 / f.sigmaA : 0.0;
    for (int k = 0; k < nw; ++k) (*v)[k] = ((*v)[k] - (f.a + f.b * tc[k])) * scale;
  }
  // The sign comes from all three factors: -1, -2 and -1.5 give -3, but two negative factors and a
  // positive one give a positive value.
  for (int k = 0; k < nw; ++k) list[k].rtl = float(R[k] * T[k] * L[k]);
  rtlList.insert(rtlList.end(), list.begin(), list.end());
  rtlWindowCount = nw;
  // The values go into slot 21 only when the window list consists of one segment with as many
  // windows, so the moving-window scan must come first.
  if (rtlWindowCount == lastSegmentWindows && int(windowList.size()) == nw)
    for (int k = 0; k < nw; ++k) windowList[k].Put(21, list[k].rtl);
  return nw;
}

// Copies the data and settings a scan needs but not the window or RTL lists; AdoptScan brings
// those back. A new setting that affects the statistics must be added here, or the scan will run
// with its default.
std::unique_ptr<QZ_PSdata> QZ_PSdata::CloneForScan() const {
  auto c = std::make_unique<QZ_PSdata>();
  c->title = title, c->spaceUnit = spaceUnit, c->timeUnit = timeUnit;
  c->spaceScale = spaceScale, c->timeScale = timeScale, c->timeOrigin = timeOrigin;
  c->rowCount = rowCount, c->columnCount = columnCount, c->hasTidalPhase = hasTidalPhase;
  c->columns = columns, c->names = names, c->descriptions = descriptions;
  c->axisMin = axisMin, c->axisMax = axisMax, c->selectionMin = selectionMin;
  c->selectionMax = selectionMax, c->columnMean = columnMean;
  c->selectFlags = selectFlags, c->filterFlags = filterFlags, c->columnStyle = columnStyle;
  c->eventMarks = eventMarks, c->eventIndex = eventIndex;
  c->hColumn = hColumn, c->vColumn = vColumn, c->timeColumn = timeColumn;
  c->xColumn = xColumn, c->yColumn = yColumn, c->zColumn = zColumn;
  c->magnitudeColumn = magnitudeColumn, c->targetColumn = targetColumn;
  c->probabilityColumn = probabilityColumn, c->weightColumn = weightColumn;
  c->tidalPhaseColumn = tidalPhaseColumn;
  c->options = options;
  std::copy(std::begin(statItems), std::end(statItems), std::begin(c->statItems));
  std::copy(std::begin(segmentStarts), std::end(segmentStarts), std::begin(c->segmentStarts));
  // The analysis settings: magnitude-frequency parameters, the ETAS
  // model's record, the clustering's range and the correlation grids.
  QZ_MFdist& mf = *c->mfDist;
  mf.a = mfDist->a, mf.q = mfDist->q, mf.Mc = mfDist->Mc, mf.dMb = mfDist->dMb;
  mf.Mtr = mfDist->Mtr, mf.dM = mfDist->dM, mf.M0 = mfDist->M0, mf.M1 = mfDist->M1;
  // The magnitude step and completeness the statistics show.
  c->dMSetting = dMSetting, c->mcSetting = mcSetting;
  c->etas_->rec = etas_->rec;
  c->etas_->optimiser = etas_->optimiser;
  // The copy gets a clustering object even when the source has none, and then keeps the default
  // settings.
  c->cluster_ = std::make_unique<QZ_SLCluster>();
  if (cluster_) {
    c->cluster_->dmax = cluster_->dmax, c->cluster_->bins = cluster_->bins;
    c->cluster_->weightOption = cluster_->weightOption;
  }
  // A source that was not created yet leaves the copy's grid at its defaults. The fit ranges are
  // copied as six consecutive values.
  auto grid = [](const QZ_Fract* from, QZ_Fract& to) {
    if (!from) return;
    to.rMin = from->rMin, to.rMax = from->rMax, to.nBins = from->nBins;
    to.qMin = from->qMin, to.qMax = from->qMax;
    std::copy(&from->fitRange[0][0], &from->fitRange[0][0] + 6, &to.fitRange[0][0]);
  };
  grid(fract1D_.get(), *c->GetFract1D());
  grid(fract3D_.get(), *c->GetFract3D());
  if (fract3D_) c->GetFract3D()->horizontalOnly = fract3D_->horizontalOnly;
  return c;
}

// Takes over the results by swapping, so s is left holding the previous lists and should not be
// read as the scan's outcome afterwards.
void QZ_PSdata::AdoptScan(QZ_PSdata& s) {
  windowList.swap(s.windowList);
  windows_.swap(s.windows_);
  rtlList.swap(s.rtlList);
  rtlWindowCount = s.rtlWindowCount;
  lastSegmentWindows = s.lastSegmentWindows;
  windowCount = s.windowCount;
  std::copy(std::begin(s.segmentStarts), std::end(s.segmentStarts), std::begin(segmentStarts));
  // The upper limit of statistic 14 can only widen here; the other display limits stay as they
  // were.
  statItems[14].max = std::max(statItems[14].max, s.statItems[14].max);
}
