/*
 * Builds a merge tree over points, measures it and draws it. SetPoints fills points_, Cluster
 * joins the two closest centres until one is left and records each join in merges_, and BuildCurve
 * turns the join distances into curve_. The drawing methods and CorrelationLength only read these
 * results. Cluster takes points_ as input and leaves cluster centres there, so the points have to
 * be set again before another run, while BuildCurve can be repeated with another range.
 */
#include "seismicity/SLCluster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/MathUtil.h"
#include "core/PlotHelpers.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

using platform::Brush;
using platform::BrushSelect;
using platform::DC;
using platform::Pen;
using platform::PenSelect;

const char* const QZ_SLCluster::kWeightNames = "0:no weight\n1:num. of points\n2:size of cluster\n";

void QZ_SLCluster::SetPoints(int n, const double* x, const double* y, const double* z, float dm,
                             int nb) {
  // A negative n gives an empty list. The assign also resets weight to 1 and mergeIndex to -1, by
  // which the drawing knows an input point.
  points_.assign(std::size_t(std::max(0, n)), QZ_ClusterPoint());
  for (int i = 0; i < n; ++i) {
    QZ_ClusterPoint& p = points_[std::size_t(i)];
    p.x = x[i];
    p.y = y[i];
    p.z = z ? z[i] : 0.0;
  }
  Cluster();
  BuildCurve(dm, nb);
}

// With points at 0, 1 and 3 on a line, merge 0 joins the first two at distance 1 into a centre at
// 0.5. Merge 1 joins the point at 3 with it at distance 2.5, and weight option 1 puts the last
// centre at 1/3 * 3 + 2/3 * 0.5 = 1.33, the mean of all three.
void QZ_SLCluster::Cluster() {
  merges_.clear();
  const int n = int(points_.size());
  if (n < 2) return;
  merges_.reserve(std::size_t(n - 1));
  // The active clusters in their order (the others keep their order, a new
  // cluster follows them), each with its nearest later cluster: the first
  // one met at the smallest squared distance. A merge only changes the
  // neighbours of the clusters whose neighbour it took away, and the new
  // cluster, which comes last, can only become a nearer neighbour; so each
  // step costs a pass over the actives instead of one over all pairs, and
  // the merges are the same as those of the search over every pair (the
  // closest pair, the first in order among equals).
  std::vector<QZ_ClusterPoint> node(points_);
  node.reserve(std::size_t(2 * n - 1));
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[std::size_t(i)] = i;
  // nn and nd are indexed by node number, not by place in order: 0 to n - 1 are the input points,
  // n + q is the cluster of merge q. Entries of merged nodes go stale but are not read again, as
  // the scans go through order.
  std::vector<int> nn(std::size_t(2 * n - 1), -1);
  std::vector<double> nd(std::size_t(2 * n - 1), std::numeric_limits<double>::infinity());
  auto d2 = [&](int r, int s) {
    const QZ_ClusterPoint &a = node[std::size_t(r)], &b = node[std::size_t(s)];
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
  };
  auto nearest = [&](std::size_t i) {
    const int r = order[i];
    double best = std::numeric_limits<double>::infinity();
    int at = -1;
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      const double d = d2(r, order[j]);
      // The test on at takes the first candidate whatever its distance, so nn gets a valid node
      // even if the distances are infinite.
      if (d < best || at < 0) best = d, at = order[j];
    }
    nn[std::size_t(r)] = at, nd[std::size_t(r)] = best;
  };
  for (std::size_t i = 0; i + 1 < order.size(); ++i) nearest(i);
  for (int q = 0; q + 1 < n; ++q) {
    std::size_t bi = 0;
    for (std::size_t i = 1; i + 1 < order.size(); ++i)
      if (nd[std::size_t(order[i])] < nd[std::size_t(order[bi])]) bi = i;
    const int ra = order[bi], rb = nn[std::size_t(ra)];
    const QZ_ClusterPoint a = node[std::size_t(ra)], b = node[std::size_t(rb)];
    merges_.push_back({a, b, float(std::sqrt(nd[std::size_t(ra)]))});
    // e is the share of a in the new centre: weights 3 and 1 give 0.75, a quarter of the way from
    // a to b.
    const double e = weightOption == 1 ? double(a.weight) / (a.weight + b.weight) : 0.5;
    QZ_ClusterPoint c;
    c.x = e * a.x + (1 - e) * b.x;
    c.y = e * a.y + (1 - e) * b.y;
    c.z = e * a.z + (1 - e) * b.z;
    c.weight = a.weight + b.weight;
    c.mergeIndex = q;
    const int rc = int(node.size());
    node.push_back(c);
    // remove_if keeps the survivors in their relative order, on which the choice among equal
    // distances and the notion of a later neighbour rest.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](int k) { return k == ra || k == rb; }),
                order.end());
    order.push_back(rc);
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const int r = order[i];
      if (nn[std::size_t(r)] == ra || nn[std::size_t(r)] == rb) {
        nearest(i);
      } else {
        const double d = d2(r, rc);
        if (d < nd[std::size_t(r)]) nn[std::size_t(r)] = rc, nd[std::size_t(r)] = d;
      }
    }
  }
  // The array as the merging leaves it: slot k (k < n - 1) holds the
  // cluster of merge n - 2 - k, the last slot the last input point.
  for (int k = 0; k + 1 < n; ++k) points_[std::size_t(k)] = node[std::size_t(n + (n - 2 - k))];
}

// Bin i gets the highest index of a merge closer than i * c, then is divided by the last bin. With
// bins 1 wide and merge distances 0.5, 1.5 and 2.5, four bins hold 0, 0, 1, 2 and end as 0, 0,
// 0.5, 1. Centres move as they merge, so a later distance can be smaller than an earlier one and
// the inner loop has to look at every merge.
void QZ_SLCluster::BuildCurve(float dm, int nb) {
  dmax = dm;
  bins = nb;
  curve_.clear();
  if (nb < 1 || !(dm > 0)) return;
  curve_.assign(std::size_t(nb), 0.0);
  const double c = double(dm) / nb;
  for (int i = nb - 1; i >= 0; --i) {
    int largest = 0;
    for (int j = 0; j < MergeCount(); ++j)
      if (merges_[std::size_t(j)].distance < i * c) largest = j;
    curve_[std::size_t(i)] = largest;
  }
  const double last = curve_.back();
  if (last > 0)
    for (double& v : curve_) v /= last;
}

float QZ_SLCluster::CorrelationLength(float level) const {
  if (curve_.empty()) return 0;
  for (std::size_t i = 1; i < curve_.size(); ++i) {
    const double v = curve_[i], before = curve_[i - 1];
    // Takes the first rising bin that reaches the level; the rise keeps the divisor below from
    // being zero. With one unit a bin, 0.4 in bin 3 and 0.6 in bin 4, level 0.5 gives r = 4 - 0.1
    // / 0.2 = 3.5, and 8 points double it to 7.
    if (v < level || v <= before) continue;
    const double r = (double(i) - (v - level) / (v - before)) * dmax / bins;
    return float(std::cbrt(double(MergeCount() + 1)) * r);
  }
  return 0;
}

void QZ_SLCluster::DrawCurve(DC& dc, int x, int y, int w, int h) const {
  if (MergeCount() < 1 || curve_.empty()) return;
  const int yb = y - h;
  const double step = double(w) / double(curve_.size());
  {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 20, 0xFF0000));
    std::vector<platform::POINT> line;
    for (std::size_t i = 0; i < curve_.size(); ++i)
      line.push_back({int(x + i * step), int(yb + curve_[i] * h)});
    dc.Polyline(line.data(), int(line.size()));
  }
  DrawAxisX(dc, x, yb, w, -1, 0, dmax, 10, "Distance", 0);
  DrawAxisY(dc, x - 250, yb, h, 1, 0, 1, 10, "PDF", 0);
  DrawAxisY(dc, x + w + 250, yb, h, -1, 0, 1, 10, "PDF", 0);
  dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
  dc.TextOut(x + 2000, yb + 1500, platform::StrFormat("Cor.L(p=0.5)=%f", CorrelationLength(0.5f)));
}

// Walks down from a merge to the input points below it and circles each. Cluster gives a merged
// side a lower index than the merge itself, and insisting on that bounds the recursion.
void QZ_SLCluster::DrawMembers(DC& dc, int merge, int x, int y, double xmin, double ymax,
                               double sx, double sy, int depth) const {
  if (merge < 0 || merge >= MergeCount() || depth > MergeCount()) return;
  const QZ_ClusterMerge& g = merges_[std::size_t(merge)];
  for (const QZ_ClusterPoint* p : {&g.a, &g.b}) {
    if (p->mergeIndex < 0) {
      const int px = int(x + (p->x - xmin) * sx), py = int(y + (p->y - ymax) * sy);
      dc.Ellipse(px - 50, py - 50, px + 50, py + 50);
    } else if (p->mergeIndex < merge) {
      DrawMembers(dc, p->mergeIndex, x, y, xmin, ymax, sx, sy, depth + 1);
    }
  }
}

void QZ_SLCluster::DrawClusters(DC& dc, int x, int y, int w, int h, double xmin, double xmax,
                                double ymin, double ymax, bool labels) const {
  if (MergeCount() < 1 || !(xmax > xmin) || !(ymax > ymin)) return;
  const double sx = w / (xmax - xmin), sy = h / (ymax - ymin);
  auto at = [&](const QZ_ClusterPoint& p) {
    return platform::POINT{int(x + (p.x - xmin) * sx), int(y + (p.y - ymax) * sy)};
  };
  auto circle = [&](platform::POINT c, int r) { dc.Ellipse(c.x - r, c.y - r, c.x + r, c.y + r); };
  DrawAxisX(dc, x, y - h, w, -1, float(xmin), float(xmax), 10, "X", 0);
  DrawAxisX(dc, x, y, w, 1, float(xmin), float(xmax), 10, "X", 0);
  DrawAxisY(dc, x, y - h, h, 1, float(ymin), float(ymax), 10, "Y", 0);
  DrawAxisY(dc, x + w, y - h, h, -1, float(ymin), float(ymax), 10, "Y", 0);
  {
    BrushSelect brush(dc, Brush(0xA48000));
    for (const QZ_ClusterMerge& g : merges_)
      for (const QZ_ClusterPoint* p : {&g.a, &g.b})
        if (p->weight == 1) circle(at(*p), 75);
  }
  {
    BrushSelect brush(dc, Brush(0x00FF00));
    // Slot 0 holds the last merge, which has all the points, so the largest circle is drawn first
    // and smaller ones stay visible over it. With 100 merges a cluster of 20 points has the radius
    // 20 * 500 / 100 + 50 = 150.
    for (const QZ_ClusterPoint& p : points_)
      if (p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax)
        circle(at(p), p.weight * 500 / MergeCount() + 50);
  }
  auto link = [&](const QZ_ClusterMerge& g) {
    const platform::POINT a = at(g.a), b = at(g.b);
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  };
  {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 20, 0));
    dc.SetTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
    for (int q = 0; q < MergeCount(); ++q) {
      const QZ_ClusterMerge& g = merges_[std::size_t(q)];
      link(g);
      if (labels) {
        const platform::POINT a = at(g.a), b = at(g.b);
        dc.TextOut((a.x + b.x) / 2, (a.y + b.y) / 2,
                   q < 10000 ? platform::StrFormat("%d", q) : platform::StrFormat("%.4g", double(q)));
      }
    }
  }
  // The last seven merges, the last first, in the curve colours.
  for (int k = 0; k < 7 && k < MergeCount(); ++k) {
    PenSelect pen(dc, Pen(platform::PS_SOLID, 20, QZ_Math::CurveColor(k + 1)));
    link(merges_[std::size_t(MergeCount() - 1 - k)]);
  }
  if (selectedMerge >= 0 && selectedMerge < MergeCount()) {
    BrushSelect brush(dc, Brush(0x0000FF));
    PenSelect pen(dc, Pen(platform::PS_SOLID, 10, 0x0000FF));
    DrawMembers(dc, selectedMerge, x, y, xmin, ymax, sx, sy, 0);
  }
}
