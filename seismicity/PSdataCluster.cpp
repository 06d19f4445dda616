// The point series' single-link clustering of a time window, and its plot
// of event distances from injection points against time with the fronts of
// pore-pressure diffusion.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/PlotHelpers.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/Fract4D.h"
#include "seismicity/SLCluster.h"

using platform::DC;

namespace {
// The rows of a window analysis: start .. end when start < end, else the
// time selection (from the first row at or after its start to the row
// before the first one past its end); false with ten rows or fewer.
bool PSdataClusterWindowRows(const QZ_PSdata& s, int start, int end, int& first, int& last) {
  if (s.rowCount <= 9 || s.columnCount <= 1) return false;
  first = start, last = end;
  if (!(start < end)) {
    const double* t = s.GetColumn(s.timeColumn);
    if (!t) return false;
    first = 0;
    while (first < s.rowCount && t[first] < s.selectionMin[std::size_t(s.timeColumn)]) ++first;
    last = first;
    while (last < s.rowCount && t[last] <= s.selectionMax[std::size_t(s.timeColumn)]) ++last;
    --last;
  }
  first = std::max(first, 0);
  last = std::min(last, s.rowCount - 1);
  return last - first > 9;
}
}  // namespace

int QZ_PSdata::ClusterWindow(float dmax, int bins, int start, int end, int weighting) {
  int first = 0, last = 0;
  if (!PSdataClusterWindowRows(*this, start, end, first, last)) return 0;
  const double *x = GetColumn(xColumn), *y = GetColumn(yColumn), *z = GetColumn(zColumn);
  if (!x || !y) return 0;
  if (!cluster_) cluster_ = std::make_unique<QZ_SLCluster>();
  cluster_->weightOption = std::clamp(weighting, 0, 2);
  cluster_->SetPoints(last - first + 1, x + first, y + first, z ? z + first : nullptr, dmax, bins);
  cluster_->selectedMerge = cluster_->MergeCount() - 1;
  return 1;
}

int QZ_PSdata::Fractal4D(int compute, int start, int end, int dims) {
  if (!fract4D_) {
    fract4D_ = std::make_unique<QZ_Fract_4D>();
    fract4D_->timeUnit = timeUnit;
    fract4D_->distanceUnit = spaceUnit;
  }
  if (compute == 0) return fract4D_->Compute();
  int first = 0, last = 0;
  if (!PSdataClusterWindowRows(*this, start, end, first, last)) return 0;
  const double* t = GetColumn(timeColumn);
  const double* x = GetColumn(xColumn);
  if (!t || !x) return 0;
  const double* m = magnitudeColumn < columnCount ? GetColumn(magnitudeColumn) : nullptr;
  const double* y = dims > 1 ? GetColumn(yColumn) : nullptr;
  const double* z = dims > 2 && y ? GetColumn(zColumn) : nullptr;
  auto at = [first](const double* c) { return c ? c + first : nullptr; };
  if (!fract4D_->SetData(last - first + 1, at(t), at(m), at(x), at(y), at(z))) return 0;
  return fract4D_->Compute();
}

void QZ_PSdata::DrawInjectionDistanceTime(DC& dc, int x0, int y0, int w, int h) {
  const double* t = GetColumn(timeColumn);
  const double *x = GetColumn(xColumn), *y = GetColumn(yColumn), *z = GetColumn(zColumn);
  if (rowCount <= 0 || !t || !x || !y || w <= 0 || h <= 0) return;
  const int d = h;
  const double rMax = double(options.distanceMax) * spaceScale;  // metres
  const double tmin = axisMin[timeColumn], tmax = axisMax[timeColumn], S = tmax - tmin;
  if (!(rMax > 0) || !(S > 0)) return;
  const double sy = d / rMax, sx = w / S;
  const int yb = y0 - d;
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, 0));
    const platform::POINT box[] = {{x0, yb}, {x0 + w, yb}, {x0 + w, y0}, {x0, y0}, {x0, yb}};
    dc.Polyline(box, 5);
  }
  const int points = std::clamp(injectionPointCount, 1, kMaxInjectionPoints);
  const std::string title =
      (injectionPoints[0][2] > 100 ? "H-Distance, " : "Distance, ") + spaceUnit;
  DrawAxisY(dc, x0, yb, d, 1, 0, options.distanceMax, 10, title.c_str(), 0);
  DrawAxisX(
      dc, x0, yb, w, -1, float(tmin), float(tmax), 10,
      (names.size() > std::size_t(timeColumn) ? names[std::size_t(timeColumn)] : "Time").c_str(),
      0);

  // The events within the largest distance.
  const double* m = GetColumn(magnitudeColumn);
  for (int r = 0; r < rowCount; ++r) {
    if (t[r] < tmin) continue;
    if (t[r] > tmax) break;
    if (!IsRowSelected(r)) continue;
    double best = 2 * rMax;
    for (int k = 0; k < points; ++k) {
      const double* p = injectionPoints[k];
      const double dx = x[r] * spaceScale - p[0], dy = y[r] * spaceScale - p[1];
      const double dz = p[2] > 100 || !z ? 0.0 : z[r] * spaceScale - p[2];
      best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    if (best > rMax) continue;
    // The row's mark times the symbol size, at least 0.3 mm across so
    // that rows without a mark show.
    const int mark = std::size_t(r) < eventMarks.size() ? eventMarks[std::size_t(r)] : 1;
    DrawEventSymbol(dc, int(x0 + (t[r] - tmin) * sx), int(yb + best * sy), m ? float(m[r]) : 0.0f,
                    std::max(15.0f, mark * options.symbolSize), eventSymbol);
  }

  // The injection's span inside the time axis.
  if (injectionStart < 0 || injectionStart > S) injectionStart = 0;
  if (injectionEnd < injectionStart || injectionEnd > S) injectionEnd = float(S);
  const double ts = 0.01 * S;
  // One front: points (time from the injection's start, distance) until it
  // leaves the box, drawn with its label where it leaves.
  auto front = [&](std::vector<platform::POINT>& line, platform::COLORREF colour, double D) {
    if (line.empty()) return;
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, colour));
    dc.Polyline(line.data(), int(line.size()));
    const platform::POINT end = line.back();
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    std::string label = platform::StrFormat("D=%5.2fm^2/s", D);
    if (label.size() > 12) label.resize(12);
    dc.TextOut(std::min(end.x, x0 + w), std::min(end.y, y0), label);
  };
  auto collect = [&](std::vector<platform::POINT>& line, double px, double py) {
    const bool out = py > d || px > w;
    // The first point beyond the box is kept at the box's edge.
    line.push_back({int(x0 + std::min(px, double(w))), int(yb + std::min(py, double(d)))});
    return !out;
  };
  for (double f : {0.5, 1.0, 1.5, 2.0}) {
    const double D = f * diffusivity;
    std::vector<platform::POINT> line;
    for (int i = 0; i < 100000; ++i) {
      const double tau = i * ts;
      if (!collect(line, (tau + injectionStart) * sx, TriggeringFront(D, tau * timeScale) * sy))
        break;
    }
    front(line, 255, D);
  }
  if (injectionEnd < S) {
    const double t0 = double(injectionEnd) - injectionStart;
    for (double f : {0.5, 1.0, 1.5, 2.0}) {
      const double D = f * diffusivity;
      std::vector<platform::POINT> line;
      line.push_back({int(x0 + (t0 + injectionStart) * sx), yb});
      if (t0 > 0)
        for (int i = 1; i < 100000; ++i) {
          const double tau = t0 + i * ts;
          const double r = BackFront(D, tau * timeScale, t0 * timeScale);
          if (!collect(line, (tau + injectionStart) * sx, r * sy)) break;
        }
      front(line, 136, D);
    }
  }
}

double QZ_PSdata::TriggeringFront(double D, double t) {
  return t > 0 && D > 0 ? std::sqrt(4 * M_PI * D * t) : 0.0;
}

double QZ_PSdata::BackFront(double D, double t, double t0) {
  if (!(t > t0) || !(t0 > 0) || !(D > 0)) return 0.0;
  return std::sqrt(2 * 3 * D * t * (t / t0 - 1) * std::log(t / (t - t0)));
}
