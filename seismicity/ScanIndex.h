#pragma once
// A k-d tree over event epicentres for the spatial scans: the nodes of a map
// or a profile ask for the events of a disk or for the k-th smallest squared
// distance, so a node reads the events near it instead of the catalogue.
// Squared distances are formed as (x_i - x)^2 + (y_i - y)^2 in doubles, the
// same arithmetic as a plain pass, so a selection made through the tree
// holds exactly the events the pass would take.
#include <utility>
#include <vector>

class QZ_ScanIndex {
public:
  // Builds over the events `ids` at (x[id], y[id]); events with a coordinate
  // that is not finite are left out (no distance to them is below a bound).
  void Build(const double* x, const double* y, const std::vector<int>& ids);
  int Size() const { return int(id_.size()); }
  // Appends (id, d2) of every event with d2 <= r2, in no particular order.
  void Within(double x, double y, double r2, std::vector<std::pair<int, double>>& out) const;
  // Calls f(id, d2) for every event with d2 <= r2.
  template <class F>
  void ForWithin(double x, double y, double r2, F f) const;
  // The k smallest squared distances below bound2 (strictly), ascending,
  // into `out` (fewer when fewer events lie that close).
  void Nearest(double x, double y, int k, double bound2, std::vector<double>& out) const;

private:
  struct Node {
    double x0, x1, y0, y1;  // bounding box of the node's events
    int lo, hi;             // its events: px_[lo .. hi)
    int left, right;        // children (-1 for a leaf)
  };
  std::vector<Node> nodes_;
  std::vector<double> px_, py_;
  std::vector<int> id_;
  int BuildRange(int lo, int hi, int depth);
  static double BoxDistance2(const Node& n, double x, double y) {
    const double dx = x < n.x0 ? n.x0 - x : (x > n.x1 ? x - n.x1 : 0.0);
    const double dy = y < n.y0 ? n.y0 - y : (y > n.y1 ? y - n.y1 : 0.0);
    return dx * dx + dy * dy;
  }
};

template <class F>
void QZ_ScanIndex::ForWithin(double x, double y, double r2, F f) const {
  if (nodes_.empty()) return;
  int stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[stack[--top]];
    if (BoxDistance2(n, x, y) > r2) continue;
    if (n.left < 0) {
      for (int k = n.lo; k < n.hi; ++k) {
        const double dx = px_[k] - x, dy = py_[k] - y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= r2) f(id_[k], d2);
      }
      continue;
    }
    stack[top++] = n.left;
    stack[top++] = n.right;
  }
}
