/*
 * Builds a tree of bounding boxes over points and answers disk and nearest-distance queries from
 * it. Build copies the usable points into px_, py_ and id_, and BuildRange reorders these three
 * together so that each node owns one contiguous range. The queries start at node 0 and skip boxes
 * that are too far away; with no points there are no nodes and they find nothing.
 */
#include "seismicity/ScanIndex.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kScanIndexLeaf = 12;
}

void QZ_ScanIndex::Build(const double* x, const double* y, const std::vector<int>& ids) {
  nodes_.clear();
  px_.clear(), py_.clear(), id_.clear();
  id_.reserve(ids.size());
  // A NaN coordinate would also break the ordering that nth_element needs and spoil the bounding
  // boxes.
  for (int i : ids)
    if (std::isfinite(x[i]) && std::isfinite(y[i])) id_.push_back(i);
  if (id_.empty()) return;
  px_.resize(id_.size()), py_.resize(id_.size());
  for (size_t k = 0; k < id_.size(); ++k) px_[k] = x[id_[k]], py_[k] = y[id_[k]];
  nodes_.reserve(2 * id_.size() / kScanIndexLeaf + 2);
  BuildRange(0, int(id_.size()), 0);
}

int QZ_ScanIndex::BuildRange(int lo, int hi, int depth) {
  Node n{px_[lo], px_[lo], py_[lo], py_[lo], lo, hi, -1, -1};
  for (int k = lo + 1; k < hi; ++k) {
    n.x0 = std::min(n.x0, px_[k]), n.x1 = std::max(n.x1, px_[k]);
    n.y0 = std::min(n.y0, py_[k]), n.y1 = std::max(n.y1, py_[k]);
  }
  // The node is stored before its children, which puts the root at 0. It is addressed by index
  // from here on, because the recursion appends to nodes_ and may move it.
  const int at = int(nodes_.size());
  nodes_.push_back(n);
  // Balanced halves keep the depth below log2(count / leaf) + 1 (the
  // queries' stacks hold 64 nodes).
  if (hi - lo <= kScanIndexLeaf || depth > 56 || (n.x0 == n.x1 && n.y0 == n.y1)) return at;
  const bool alongX = n.x1 - n.x0 >= n.y1 - n.y0;
  const int mid = lo + (hi - lo) / 2;
  // Sort a permutation of the range by the split coordinate, then apply it.
  std::vector<int> perm(size_t(hi - lo));
  for (int k = 0; k < hi - lo; ++k) perm[size_t(k)] = lo + k;
  const std::vector<double>& key = alongX ? px_ : py_;
  std::nth_element(perm.begin(), perm.begin() + (mid - lo), perm.end(),
                   [&key](int a, int b) { return key[size_t(a)] < key[size_t(b)]; });
  // The reordered values go through temporaries, as perm refers to the old places and writing in
  // place would overwrite entries still to be read.
  std::vector<double> tx(perm.size()), ty(perm.size());
  std::vector<int> ti(perm.size());
  for (size_t k = 0; k < perm.size(); ++k)
    tx[k] = px_[size_t(perm[k])], ty[k] = py_[size_t(perm[k])], ti[k] = id_[size_t(perm[k])];
  std::copy(tx.begin(), tx.end(), px_.begin() + lo);
  std::copy(ty.begin(), ty.end(), py_.begin() + lo);
  std::copy(ti.begin(), ti.end(), id_.begin() + lo);
  const int left = BuildRange(lo, mid, depth + 1);
  const int right = BuildRange(mid, hi, depth + 1);
  nodes_[size_t(at)].left = left, nodes_[size_t(at)].right = right;
  return at;
}

void QZ_ScanIndex::Within(double x, double y, double r2,
                          std::vector<std::pair<int, double>>& out) const {
  ForWithin(x, y, r2, [&out](int id, double d2) { out.emplace_back(id, d2); });
}

void QZ_ScanIndex::Nearest(double x, double y, int k, double bound2,
                           std::vector<double>& out) const {
  out.clear();
  if (nodes_.empty() || k < 1) return;
  // A max-heap of the k smallest squared distances seen.
  auto limit = [&]() { return int(out.size()) < k ? bound2 : out.front(); };
  int stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[size_t(stack[--top])];
    // Tested when popped, not when pushed, since the limit may have shrunk in between.
    if (!(BoxDistance2(n, x, y) < limit())) continue;
    if (n.left < 0) {
      for (int e = n.lo; e < n.hi; ++e) {
        const double dx = px_[size_t(e)] - x, dy = py_[size_t(e)] - y;
        const double d2 = dx * dx + dy * dy;
        if (!(d2 < limit())) continue;
        if (int(out.size()) == k) {
          std::pop_heap(out.begin(), out.end());
          out.back() = d2;
        } else {
          out.push_back(d2);
        }
        std::push_heap(out.begin(), out.end());
      }
      continue;
    }
    // The nearer child is searched first (pushed last).
    const Node& a = nodes_[size_t(n.left)];
    const Node& b = nodes_[size_t(n.right)];
    if (BoxDistance2(a, x, y) <= BoxDistance2(b, x, y)) {
      stack[top++] = n.right;
      stack[top++] = n.left;
    } else {
      stack[top++] = n.left;
      stack[top++] = n.right;
    }
  }
  std::sort_heap(out.begin(), out.end());
}
