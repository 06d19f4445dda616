// Delaunay triangulation of the triangle-mesh layers' points: incremental
// insertion in Hilbert-curve order, point location by a walk from the last
// new triangle, the cavity of the new point (every triangle whose
// circumcircle holds it) replaced by a fan. Triangles know their three
// neighbours, so a run takes about n log n (the sort) and memory grows with
// n. The enclosing triangle is centred on the points' box, far outside it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "maplayers/GmapTriMesh.h"

namespace {

struct TriGeomTri {
  int v[3];
  int nb[3];  // neighbour across the edge opposite v[k]; -1 none
  bool alive;
};

inline double TriGeomOrient(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Positive when d lies strictly inside the circle through the
// counter-clockwise a, b, c.
inline double TriGeomInCircle(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c,
                              const QZ_Vector2D& d) {
  const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y;
  const double cdx = c.x - d.x, cdy = c.y - d.y;
  const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
  return al * (bdx * cdy - bdy * cdx) + bl * (cdx * ady - cdy * adx) + cl * (adx * bdy - ady * bdx);
}

// Position along a Hilbert curve of order 16 of a cell (x, y) < 65536.
std::uint64_t TriGeomHilbert(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t kSide = 1u << 16;
  std::uint64_t d = 0;
  for (std::uint32_t s = kSide / 2; s > 0; s /= 2) {
    const std::uint32_t rx = (x & s) ? 1 : 0, ry = (y & s) ? 1 : 0;
    d += std::uint64_t(s) * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) x = kSide - 1 - x, y = kSide - 1 - y;
      std::swap(x, y);
    }
  }
  return d;
}

double TriGeomCornerAngle(const QZ_Vector2D& a, const QZ_Vector2D& b, const QZ_Vector2D& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y;
  return std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy);
}

}  // namespace

void QZ_GeoCircle::SetCircumcircle(const QZ_GeoTriangle& t) {
  const double x0 = t.a.x, y0 = t.a.y, x1 = t.b.x, y1 = t.b.y, x2 = t.c.x, y2 = t.c.y;
  const double h = 2 * ((x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0));
  if (h == 0) {
    centre = t.a, radius = 0;
    return;
  }
  const double l = x1 * x1 - x0 * x0 + y1 * y1 - y0 * y0;
  const double m = x2 * x2 - x0 * x0 + y2 * y2 - y0 * y0;
  centre = QZ_Vector2D(((y2 - y0) * l + (y0 - y1) * m) / h, ((x0 - x2) * l + (x1 - x0) * m) / h);
  radius = std::hypot(x0 - centre.x, y0 - centre.y);
}

double QZ_Geometry::Triangulate() {
  triangles.clear();
  edges.clear();
  cells.clear();
  cellEdges.clear();
  const int n = int(vertices.size());
  hull_.assign(std::size_t(std::max(n, 0)), 0);
  if (n < 3) return 100000.0;
  std::vector<QZ_Vector2D> p;
  p.reserve(std::size_t(n) + 3);
  double x0 = vertices[0].x, x1 = x0, y0 = vertices[0].y, y1 = y0;
  for (const Vertex& v : vertices) {
    x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
  }
  const double span = std::max({x1 - x0, y1 - y0, 1e-9});
  const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
  // Centred and scaled to the unit box: the predicates work on numbers of
  // one size whatever the points' units.
  for (const Vertex& v : vertices) p.emplace_back((v.x - cx) / span, (v.y - cy) / span);
  constexpr double kFar = 1e5;
  p.emplace_back(-kFar, -kFar);
  p.emplace_back(kFar, -kFar);
  p.emplace_back(0, kFar);
  // Insertion order along a Hilbert curve keeps each walk short.
  std::vector<int> order(static_cast<std::size_t>(n));
  {
    std::vector<std::uint64_t> key(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double fx = std::clamp(p[std::size_t(i)].x + 0.5, 0.0, 1.0);
      const double fy = std::clamp(p[std::size_t(i)].y + 0.5, 0.0, 1.0);
      key[std::size_t(i)] =
          TriGeomHilbert(std::uint32_t(fx * 65535.0), std::uint32_t(fy * 65535.0));
    }
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return key[std::size_t(a)] < key[std::size_t(b)]; });
  }
  std::vector<TriGeomTri> T;
  T.reserve(std::size_t(2 * n + 8));
  T.push_back({{n, n + 1, n + 2}, {-1, -1, -1}, true});
  std::vector<int> freeSlots, cavity, stack;
  std::vector<int> stamp(1, -1);
  struct Boundary {
    int a, b, outer, outerEdge;
  };
  std::vector<Boundary> boundary;
  std::vector<int> made;
  int last = 0;
  std::uint32_t rng = 2463534242u;
  for (int step = 0; step < n; ++step) {
    const int i = order[std::size_t(step)];
    const QZ_Vector2D& q = p[std::size_t(i)];
    // Walk towards the point; a walk that does not end (rounding at
    // near-degenerate sets) falls back to a scan of all triangles.
    int t = last;
    if (!T[std::size_t(t)].alive) t = 0;
    while (!T[std::size_t(t)].alive) ++t;
    bool found = false;
    for (int walk = 0; walk < 4 * n + 64; ++walk) {
      const TriGeomTri& tr = T[std::size_t(t)];
      rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
      const int start = int(rng % 3);
      int next = -1;
      for (int r = 0; r < 3 && next < 0; ++r) {
        const int k = (start + r) % 3;
        const QZ_Vector2D& a = p[std::size_t(tr.v[(k + 1) % 3])];
        const QZ_Vector2D& b = p[std::size_t(tr.v[(k + 2) % 3])];
        if (TriGeomOrient(a, b, q) < 0 && tr.nb[k] >= 0) next = tr.nb[k];
      }
      if (next < 0) {
        found = true;
        break;
      }
      t = next;
    }
    if (!found) {
      for (t = 0; t < int(T.size()); ++t) {
        const TriGeomTri& tr = T[std::size_t(t)];
        if (!tr.alive) continue;
        if (TriGeomOrient(p[std::size_t(tr.v[0])], p[std::size_t(tr.v[1])], q) >= 0 &&
            TriGeomOrient(p[std::size_t(tr.v[1])], p[std::size_t(tr.v[2])], q) >= 0 &&
            TriGeomOrient(p[std::size_t(tr.v[2])], p[std::size_t(tr.v[0])], q) >= 0)
          break;
      }
      if (t == int(T.size())) continue;  // outside everything: not inserted
    }
    // The cavity: the triangles, connected to the first, whose circumcircle
    // holds the point.
    if (stamp.size() < T.size()) stamp.resize(T.capacity(), -1);
    cavity.clear();
    stack.clear();
    stack.push_back(t);
    stamp[std::size_t(t)] = step;
    while (!stack.empty()) {
      const int c = stack.back();
      stack.pop_back();
      cavity.push_back(c);
      for (int k = 0; k < 3; ++k) {
        const int nb = T[std::size_t(c)].nb[k];
        if (nb < 0 || stamp[std::size_t(nb)] == step) continue;
        const TriGeomTri& o = T[std::size_t(nb)];
        if (TriGeomInCircle(p[std::size_t(o.v[0])], p[std::size_t(o.v[1])], p[std::size_t(o.v[2])],
                            q) > 0) {
          stamp[std::size_t(nb)] = step;
          stack.push_back(nb);
        }
      }
    }
    // Its outline, each edge a -> b with the point on its left.
    boundary.clear();
    for (int c : cavity)
      for (int k = 0; k < 3; ++k) {
        const int nb = T[std::size_t(c)].nb[k];
        if (nb >= 0 && stamp[std::size_t(nb)] == step) continue;
        int outerEdge = -1;
        if (nb >= 0)
          for (int m = 0; m < 3; ++m)
            if (T[std::size_t(nb)].nb[m] == c) outerEdge = m;
        boundary.push_back(
            {T[std::size_t(c)].v[(k + 1) % 3], T[std::size_t(c)].v[(k + 2) % 3], nb, outerEdge});
      }
    for (int c : cavity) {
      T[std::size_t(c)].alive = false;
      freeSlots.push_back(c);
    }
    made.clear();
    for (const Boundary& e : boundary) {
      int slot;
      if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
      } else {
        slot = int(T.size());
        T.push_back({});
        if (stamp.size() < T.size()) stamp.resize(T.capacity(), -1);
      }
      T[std::size_t(slot)] = {{e.a, e.b, i}, {-1, -1, e.outer}, true};
      if (e.outer >= 0 && e.outerEdge >= 0) T[std::size_t(e.outer)].nb[e.outerEdge] = slot;
      made.push_back(slot);
    }
    // The fan's inner edges: triangle (a, b, i) meets the one whose a is its
    // b across b -> i, and the one whose b is its a across i -> a.
    for (std::size_t u = 0; u < made.size(); ++u) {
      TriGeomTri& tu = T[std::size_t(made[u])];
      for (std::size_t w = 0; w < made.size(); ++w) {
        if (u == w) continue;
        const TriGeomTri& tw = T[std::size_t(made[w])];
        if (tw.v[0] == tu.v[1]) tu.nb[0] = made[w];
        if (tw.v[1] == tu.v[0]) tu.nb[1] = made[w];
      }
    }
    last = made.empty() ? 0 : made.front();
  }
  for (Vertex& v : vertices) v.flag = v.flag < 0 ? std::int16_t(0) : v.flag;
  // The triangles of the points alone; the outline is where a neighbour
  // touches the enclosing triangle.
  std::vector<int> next(std::size_t(n), -1);
  auto corner = [&](int k) {
    return QZ_Vector2D(vertices[std::size_t(k)].x, vertices[std::size_t(k)].y);
  };
  auto add = [&](int a, int b, int c) {
    QZ_GeoTriangle g;
    g.ia = a, g.ib = b, g.ic = c;
    g.a = corner(a), g.b = corner(b), g.c = corner(c);
    triangles.push_back(g);
  };
  for (const TriGeomTri& tr : T) {
    if (!tr.alive || tr.v[0] >= n || tr.v[1] >= n || tr.v[2] >= n) continue;
    if (!(TriGeomOrient(p[std::size_t(tr.v[0])], p[std::size_t(tr.v[1])], p[std::size_t(tr.v[2])]) >
          0))
      continue;
    add(tr.v[0], tr.v[1], tr.v[2]);
    for (int k = 0; k < 3; ++k) {
      const int nb = tr.nb[k];
      const bool outside = nb < 0 || T[std::size_t(nb)].v[0] >= n || T[std::size_t(nb)].v[1] >= n ||
                           T[std::size_t(nb)].v[2] >= n;
      if (outside) next[std::size_t(tr.v[(k + 1) % 3])] = tr.v[(k + 2) % 3];
    }
  }
  // Where the outline turns inward (a point just inside a hull side hides
  // it from the far triangle), the gap triangle is added, so the outline is
  // the convex hull.
  int first = -1, count = 0;
  for (int k = 0; k < n; ++k)
    if (next[std::size_t(k)] >= 0) first = first < 0 ? k : first, ++count;
  for (bool changed = first >= 0; changed && count > 3;) {
    changed = false;
    int a = first;
    for (int guard = 0; guard <= count + 1; ++guard) {
      const int b = next[std::size_t(a)];
      const int c = b >= 0 ? next[std::size_t(b)] : -1;
      if (b < 0 || c < 0) break;
      if (c != a && TriGeomOrient(p[std::size_t(a)], p[std::size_t(b)], p[std::size_t(c)]) < 0) {
        add(a, c, b);
        next[std::size_t(a)] = c;
        next[std::size_t(b)] = -1;
        if (first == b) first = a;
        --count;
        changed = true;
        break;
      }
      a = b;
    }
  }
  for (int k = 0; k < n; ++k)
    if (next[std::size_t(k)] >= 0)
      hull_[std::size_t(k)] = hull_[std::size_t(next[std::size_t(k)])] = 1;
  edges.reserve(3 * triangles.size());
  for (const QZ_GeoTriangle& g : triangles) {
    const int c[3] = {g.ia, g.ib, g.ic};
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      edges.push_back(a < b ? QZ_GeoEdge{a, b} : QZ_GeoEdge{b, a});
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  double smallest = 100000.0;
  for (const QZ_GeoTriangle& g : triangles)
    smallest = std::min({smallest, TriGeomCornerAngle(g.a, g.b, g.c),
                         TriGeomCornerAngle(g.b, g.c, g.a), TriGeomCornerAngle(g.c, g.a, g.b)});
  return smallest;
}

int QZ_Geometry::BuildCellEdges() {
  cellEdges.clear();
  // Each edge once, with the first point whose cell has it: a shared edge
  // is met again reversed.
  std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> seen;
  auto key = [](const QZ_Vector2D& a, const QZ_Vector2D& b) {
    // Ends equal within 1e-6 share a key (rounded to a 1e-6 grid).
    auto r = [](double v) { return std::round(v * 1e6) / 1e6; };
    return std::make_pair(std::make_pair(r(a.x), r(a.y)), std::make_pair(r(b.x), r(b.y)));
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& c = cells[i];
    for (std::size_t k = 0; k < c.size(); ++k) {
      const QZ_Vector2D& a = c[k];
      const QZ_Vector2D& b = c[(k + 1) % c.size()];
      if (std::fabs(a.x - b.x) < 1e-8 && std::fabs(a.y - b.y) < 1e-8) continue;
      if (seen.count(key(a, b)) || seen.count(key(b, a))) continue;
      seen[key(a, b)] = int(i);
      cellEdges.push_back({a, b, int(i)});
    }
  }
  return int(cellEdges.size());
}
