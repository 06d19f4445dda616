// Value lookup, the refined map section, and the map drawings of the mesh
// layer: coloured cells, orientation bars, the vertical section panel and the
// colour scales.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

// The cell c of n cells whose edges hold x (edge_c <= x < edge_c+1, the last
// edge belonging to the last cell); false outside. Edges may run either way.
inline float AxisInverse(const float* e, int n) {
  // Cells per unit of coordinate, with the sign of the axis: edges from 10 to 20 in 5 cells give
  // 0.5, and falling edges give a negative factor, so (x - e[0]) * inv is never negative inside
  // the grid. An axis without extent gives 0, which makes the first guess cell 0.
  const float span = e[n] - e[0];
  return span != 0 ? float(n) / span : 0.0f;
}

// The cell is guessed as if the edges were evenly spaced, then corrected by walking to the
// neighbours. On a nearly regular axis this costs a step or two instead of a search. The caller
// passes inv from AxisInverse, so loops compute it once.
inline bool FindCell(const float* e, int n, float x, int& c, float inv) {
  const float e0 = e[0], en = e[n];
  // Only NaN differs from itself. It would pass both range tests below, and converting it to int
  // is undefined.
  if (!(x == x)) return false;
  if (en >= e0) {
    if (x < e0 || x > en) return false;
    int g = int((x - e0) * inv);
    // x on the last edge gives the guess n, one past the last cell; the clamp puts it into cell n
    // - 1.
    g = std::clamp(g, 0, n - 1);
    int steps = 0;
    while (g > 0 && x < e[g] && ++steps < 8) --g;
    while (g < n - 1 && x >= e[g + 1] && ++steps < 8) ++g;
    // The walk gave up, so the spacing is very uneven. The number of inner edges not above x is
    // the cell: with edges 0, 1, 10, 100 and x = 10, both inner edges count and the cell is 2.
    if (steps >= 8) g = int(std::upper_bound(e + 1, e + n, x) - (e + 1));
    c = g;
  } else {
    // Falling edges mirror the comparisons. A value on an inner edge still goes to the cell with
    // the higher index, as on a rising axis.
    if (x > e0 || x < en) return false;
    int g = int((x - e0) * inv);
    g = std::clamp(g, 0, n - 1);
    int steps = 0;
    while (g > 0 && x > e[g] && ++steps < 8) --g;
    while (g < n - 1 && x <= e[g + 1] && ++steps < 8) ++g;
    // upper_bound needs rising order, so the falling axis falls back to a plain scan from cell 0.
    if (steps >= 8) {
      g = 0;
      while (g < n - 1 && x <= e[g + 1]) ++g;
    }
    c = g;
  }
  return true;
}

// For single lookups; it works out the factor, a division, on every call.
inline bool FindCell(const float* e, int n, float x, int& c) {
  return FindCell(e, n, x, c, AxisInverse(e, n));
}

// The two cells whose centres bracket x around cell c and the weight of the
// second; constant beyond the outer centres.
inline void CentrePair(const float* e, int n, int c, float x, int& i0, int& i1, float& t) {
  // A single cell has no neighbour to blend with; weight 0 keeps its own value.
  if (n < 2) {
    i0 = i1 = 0;
    t = 0;
    return;
  }
  // The side of the cell's centre on which x lies picks the neighbour. With edges 0, 10, 20, 30
  // and x = 12 in cell 1 (centre 15), the pair is cells 0 and 1 with centres 5 and 15, and t =
  // 0.7.
  const float cc = 0.5f * (e[c] + e[c + 1]);
  const bool before = (e[n] >= e[0]) ? x < cc : x > cc;
  i0 = before ? c - 1 : c;
  if (i0 < 0) i0 = 0;
  // Past the last centre the pair would reach outside the grid. It is moved back by one, and t
  // then clamps to 1, which gives the last cell's value.
  if (i0 > n - 2) i0 = n - 2;
  i1 = i0 + 1;
  const float a = 0.5f * (e[i0] + e[i0 + 1]), b = 0.5f * (e[i1] + e[i1 + 1]);
  float d = b - a;
  // Keeps the division below defined when two centres coincide in float precision.
  if (std::fabs(d) < 1e-8f) d = 1e-8f;
  t = std::clamp((x - a) / d, 0.0f, 1.0f);
}

bool MeshDrawContains(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

inline platform::POINT Screen(const QZ_GeoProj* p, int ox, int oy, float scale, double lon,
                              double lat) {
  double m[2];
  p->ToMapXYOffset(lon, lat, m);
  return {int(ox + scale * m[0]), int(oy + scale * m[1])};
}

bool ViewOverlaps(const QZ_GeoProj* proj, const QZ_GmapHeader& h) {
  const float* r = proj->GetRegionF();
  // Regions that only touch along an edge still count as overlapping.
  return !(r[QZ_GeoProj::kEast] < h.west || r[QZ_GeoProj::kWest] > h.east ||
           r[QZ_GeoProj::kNorth] < h.south || r[QZ_GeoProj::kSouth] > h.north);
}

}  // namespace

int QZ_GmapMesh::NameFlags(int v) const {
  const std::string& name = varNames[v];
  int f = 0;
  // The tests are case-sensitive substring searches, so a variable's name decides how it is
  // interpolated; renaming one can change the looked-up values.
  if (name.find("ID") != std::string::npos) f |= 1;
  if (name.find("Vp") != std::string::npos || name.find("Vs") != std::string::npos) f |= 2;
  return f;
}

float QZ_GmapMesh::LookupCellValue(float x, float y, float z, float* rel, int sub, Source source,
                                   int v) const {
  // Lets the code below write the reliability without testing for null each time.
  float dummy;
  if (!rel) rel = &dummy;
  *rel = -1.0f;
  if (v < 0 || v >= varCount || !HasGrid()) return -9999.0f;
  const float inv[3] = {AxisInverse(xEdges.data(), nx), AxisInverse(yEdges.data(), ny),
                        nz > 1 ? AxisInverse(zEdges.data(), nz) : 0.0f};
  // Without usable base data a request for kBase reads the current values.
  const std::vector<float>& grid =
      source == kBase && HasBase() ? baseData[std::size_t(v)] : varData[std::size_t(v)];
  // Flags matter only when interpolating, so the name searches are skipped for sub <= 1.
  return LookupCore(grid.data(), x, y, z, rel, sub, sub > 1 ? NameFlags(v) : 0, inv);
}

// The shared kernel of the single and the general batch lookup. It takes the raw grid, so current
// and base values go through the same steps, and it relies on the caller for a non-null rel, a
// grid that matches the counts, and inv from AxisInverse.
float QZ_GmapMesh::LookupCore(const float* g, float x, float y, float z, float* rel, int sub,
                              int flags, const float inv[3]) const {
  *rel = -1.0f;
  int ci, cj, ck = 0;
  if (!FindCell(xEdges.data(), nx, x, ci, inv[0]) || !FindCell(yEdges.data(), ny, y, cj, inv[1]))
    return -9999.0f;
  // A mesh with one layer never checks z: it answers for any height.
  if (nz > 1 && !FindCell(zEdges.data(), nz, z, ck, inv[2])) return -9999.0f;
  const float* R = reliability.data();
  const std::size_t plane = std::size_t(nx) * ny;
  const std::size_t cell = ck * plane + std::size_t(cj) * nx + ci;
  *rel = R[cell];
  // The cell that holds the point decides first. For a cell without data its stored value is still
  // returned, so a caller must judge by the reliability and not by looking for -9999.
  if (*rel < 0 || sub <= 1) return g[cell];
  // Identifiers cannot be averaged: halfway between 3 and 7 there is no meaningful 5.
  if (flags & 1) return g[cell];
  const bool slowness = (flags & 2) != 0;
  if (nz == 1) {
    // The 2-D case in straight-line code: four corners, weights, one check.
    int i0, i1, j0, j1;
    float tx, ty;
    CentrePair(xEdges.data(), nx, ci, x, i0, i1, tx);
    CentrePair(yEdges.data(), ny, cj, y, j0, j1, ty);
    if (i0 == i1) tx = 0;
    if (j0 == j1) ty = 0;
    const std::size_t a0 = std::size_t(j0) * nx, a1 = std::size_t(j1) * nx;
    const float w00 = (1 - tx) * (1 - ty), w01 = tx * (1 - ty), w10 = (1 - tx) * ty, w11 = tx * ty;
    const float r00 = R[a0 + i0], r01 = R[a0 + i1], r10 = R[a1 + i0], r11 = R[a1 + i1];
    // A corner without data spoils the result only if it carries weight. The point then counts as
    // no data, although its own cell has some. The single | evaluates all four tests without
    // branching between them.
    if ((r00 < 0 && w00 > 0) | (r01 < 0 && w01 > 0) | (r10 < 0 && w10 > 0) | (r11 < 0 && w11 > 0)) {
      *rel = -1.0f;
      return g[cell];
    }
    float g00 = g[a0 + i0], g01 = g[a0 + i1], g10 = g[a1 + i0], g11 = g[a1 + i1];
    *rel = w00 * r00 + w01 * r01 + w10 * r10 + w11 * r11;
    if (!slowness) return w00 * g00 + w01 * g01 + w10 * g10 + w11 * g11;
    // Velocities are averaged through their reciprocals: 2 and 4 at equal weights give 1 / (0.25 +
    // 0.125) = 2.67, not 3.
    const double sum =
        w00 / double(g00) + w01 / double(g01) + w10 / double(g10) + w11 / double(g11);
    return float(1.0 / sum);
  }
  int i0, i1, j0, j1, k0 = 0, k1 = 0;
  float tx, ty, tz = 0;
  CentrePair(xEdges.data(), nx, ci, x, i0, i1, tx);
  CentrePair(yEdges.data(), ny, cj, y, j0, j1, ty);
  if (nz > 1) CentrePair(zEdges.data(), nz, ck, z, k0, k1, tz);
  // An axis with one cell contributes one term of weight 1; otherwise up to eight centres are
  // blended.
  const int ni = i0 == i1 ? 1 : 2, nj = j0 == j1 ? 1 : 2, nk = k0 == k1 ? 1 : 2;
  double sum = 0, rsum = 0;
  for (int a = 0; a < nk; ++a) {
    const float wz = nk == 1 ? 1.0f : (a ? tz : 1 - tz);
    // Skipping zero weights does more than save time: a no-data cell that contributes nothing must
    // not reach the reliability test below.
    if (wz == 0) continue;
    for (int b = 0; b < nj; ++b) {
      const float wy = nj == 1 ? 1.0f : (b ? ty : 1 - ty);
      if (wy == 0) continue;
      for (int q = 0; q < ni; ++q) {
        const float wx = ni == 1 ? 1.0f : (q ? tx : 1 - tx);
        if (wx == 0) continue;
        const std::size_t c = (a ? k1 : k0) * plane + std::size_t(b ? j1 : j0) * nx + (q ? i1 : i0);
        if (R[c] < 0) {
          *rel = -1.0f;
          return g[cell];
        }
        // The weights of the visited centres add up to 1, so neither sum needs normalizing
        // afterwards.
        const double w = double(wx) * wy * wz;
        sum += w * (slowness ? 1.0 / g[c] : g[c]);
        rsum += w * R[c];
      }
    }
  }
  *rel = float(rsum);
  return float(slowness ? 1.0 / sum : sum);
}

float QZ_GmapMesh::LookupValue(float x, float y, float z, float* rel, int sub, int v) const {
  // This must come before the lookup, since LookupCellValue rejects a negative index.
  if (v < 0) v = currentVar;
  float value = LookupCellValue(x, y, z, rel, sub, kCurrent, v);
  if (differential > 0 && HasBase() && !(value == -9999.0f && rel && *rel < 0))
    value -= LookupCellValue(x, y, z, rel, sub, kBase, v);
  return value;
}

// Gives the points one of two paths: direct arithmetic for a 2-D mesh with even edges, or
// LookupCore for the rest. Both must follow the same rules for edges, no data, identifiers and
// slowness, so a change to one belongs in the other and in LookupCore too.
void QZ_GmapMesh::LookupValues(const float* x, const float* y, float z, int n, float* out,
                               float* rel, int sub, int v) const {
  if (v < 0) v = currentVar;
  const bool ok = v >= 0 && v < varCount && HasGrid();
  // Points ahead are prefetched: scattered points over a large mesh would
  // otherwise wait on memory one lookup at a time.
  constexpr int kAhead = 16;
  const float* g = ok ? varData[std::size_t(v)].data() : nullptr;
  const float* R = reliability.data();
  const float x0 = ok ? xEdges[0] : 0, y0 = ok ? yEdges[0] : 0;
  const float fx =
      ok && xEdges[std::size_t(nx)] != x0 ? float(nx) / (xEdges[std::size_t(nx)] - x0) : 0;
  const float fy =
      ok && yEdges[std::size_t(ny)] != y0 ? float(ny) / (yEdges[std::size_t(ny)] - y0) : 0;
  int k = 0;
  // This level only steers the prefetch. With z outside the grid it falls back to 0, and
  // LookupCore still reports each point as outside.
  if (ok && nz > 1 && !FindCell(zEdges.data(), nz, z, k)) k = 0;
  const std::size_t plane = std::size_t(k) * nx * ny;
  const int flags = ok && sub > 1 ? NameFlags(v) : 0;
  const float inv[3] = {ok ? AxisInverse(xEdges.data(), nx) : 0,
                        ok ? AxisInverse(yEdges.data(), ny) : 0,
                        ok && nz > 1 ? AxisInverse(zEdges.data(), nz) : 0.0f};
  const float* base =
      ok && differential > 0 && HasBase() ? baseData[std::size_t(v)].data() : nullptr;
  // A 2-D mesh with evenly spaced edges (within 2 % of a cell, what float
  // edges far from 0 give) takes cells and weights from the coordinates
  // directly; the answers are those of the single lookup.
  auto even = [](const std::vector<float>& e, int m) {
    const float d = (e[std::size_t(m)] - e[0]) / float(m);
    // Falling or zero-width axes are refused here, so the direct path may assume rising edges and
    // positive factors.
    if (!(d > 0)) return false;
    for (int q = 0; q < m; ++q)
      if (std::fabs(e[std::size_t(q) + 1] - e[std::size_t(q)] - d) > 0.02f * d) return false;
    return true;
  };
  // Testing for evenness walks all edges, which pays only with enough points: a 200 x 200 mesh
  // needs more than 100. The 1LL keeps the product from overflowing int.
  const bool direct =
      ok && nz == 1 && 1LL * n * 4 > nx + ny && even(xEdges, nx) && even(yEdges, ny);
  if (direct) {
    const float x1 = xEdges[std::size_t(nx)], y1 = yEdges[std::size_t(ny)];
    const bool noInterp = sub <= 1 || (flags & 1);
    const bool slow = (flags & 2) != 0;
    // u is the position in cell units, so centres lie at 0.5, 1.5 and so on. u = 1.2 is in cell 1
    // and gives w = 0.7, the pair 0 and 1, and t = 0.7, the same answer as CentrePair.
    auto axis = [](float u, int m, int* c, int* a0, int* a1, float* t) {
      *c = std::min(int(u), m - 1);
      if (m < 2) {
        *a0 = *a1 = 0;
        *t = 0;
        return;
      }
      const float w = u - 0.5f;
      int lo = int(std::floor(w));
      lo = std::clamp(lo, 0, m - 2);
      *a0 = lo;
      *a1 = lo + 1;
      *t = std::clamp(w - float(lo), 0.0f, 1.0f);
    };
    for (int i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        // The point ahead has not been range-checked yet, so its cell is clamped to keep the
        // address inside the arrays.
        const int pi = std::clamp(int((x[i + kAhead] - x0) * fx), 0, nx - 1);
        const int pj = std::clamp(int((y[i + kAhead] - y0) * fy), 0, ny - 1);
        const std::size_t c = std::size_t(pj) * nx + pi;
        __builtin_prefetch(g + c);
        __builtin_prefetch(R + c);
        // Interpolation may also read the next row, which lies nx values further on in memory.
        if (pj + 1 < ny) {
          __builtin_prefetch(g + c + nx);
          __builtin_prefetch(R + c + nx);
        }
      }
      const float xi = x[i], yi = y[i];
      float r = -1.0f, value = -9999.0f;
      // NaN fails these comparisons, so such a point keeps -9999 and -1.
      if (xi >= x0 && xi <= x1 && yi >= y0 && yi <= y1) {
        int ci, cj, i0, i1, j0, j1;
        float tx, ty;
        axis((xi - x0) * fx, nx, &ci, &i0, &i1, &tx);
        axis((yi - y0) * fy, ny, &cj, &j0, &j1, &ty);
        const std::size_t cell = std::size_t(cj) * nx + ci;
        r = R[cell];
        if (r < 0 || noInterp) {
          value = base ? g[cell] - base[cell] : g[cell];
        } else {
          const std::size_t a0 = std::size_t(j0) * nx, a1 = std::size_t(j1) * nx;
          const float w00 = (1 - tx) * (1 - ty), w01 = tx * (1 - ty), w10 = (1 - tx) * ty,
                      w11 = tx * ty;
          const float r00 = R[a0 + i0], r01 = R[a0 + i1], r10 = R[a1 + i0], r11 = R[a1 + i1];
          if ((r00 < 0 && w00 > 0) | (r01 < 0 && w01 > 0) | (r10 < 0 && w10 > 0) |
              (r11 < 0 && w11 > 0)) {
            // Same rule as in LookupCore: a weighted corner without data makes the point no data
            // and returns its own cell's value.
            r = -1.0f;
            value = base ? g[cell] - base[cell] : g[cell];
          } else {
            r = w00 * r00 + w01 * r01 + w10 * r10 + w11 * r11;
            // Current and base grids are blended separately and then subtracted. For slowness the
            // order matters: values 2, 4 over a base of 1, 1 give 2.67 - 1 = 1.67 at equal
            // weights, while blending the differences 1 and 3 would give 1.5.
            auto blend = [&](const float* q) {
              if (!slow)
                return w00 * q[a0 + i0] + w01 * q[a0 + i1] + w10 * q[a1 + i0] + w11 * q[a1 + i1];
              return float(1.0 / (w00 / double(q[a0 + i0]) + w01 / double(q[a0 + i1]) +
                                  w10 / double(q[a1 + i0]) + w11 / double(q[a1 + i1])));
            };
            value = blend(g);
            if (base) value -= blend(base);
          }
        }
      }
      out[i] = value;
      if (rel) rel[i] = r;
    }
    return;
  }
  // The general path, for several layers, uneven or falling edges, or few points.
  for (int i = 0; i < n; ++i) {
    if (ok && i + kAhead < n) {
      const int pi = std::clamp(int((x[i + kAhead] - x0) * fx), 0, nx - 1);
      const int pj = std::clamp(int((y[i + kAhead] - y0) * fy), 0, ny - 1);
      const std::size_t c = plane + std::size_t(pj) * nx + pi;
      __builtin_prefetch(g + c);
      __builtin_prefetch(R + c);
      if (pj + 1 < ny) {
        __builtin_prefetch(g + c + nx);
        __builtin_prefetch(R + c + nx);
      }
    }
    float r = -1.0f;
    float value = -9999.0f;
    if (ok) {
      value = LookupCore(g, x[i], y[i], z, &r, sub, flags, inv);
      // A point outside keeps -9999 instead of a difference. Value and reliability are tested
      // together because -9999 alone could be a stored value. The second lookup overwrites r with
      // the same result, as both grids share one reliability array.
      if (base && !(value == -9999.0f && r < 0))
        value -= LookupCore(base, x[i], y[i], z, &r, sub, flags, inv);
    }
    out[i] = value;
    if (rel) rel[i] = r;
  }
}

int QZ_GmapMesh::BuildSection(float depth, int* subInOut) {
  int s = std::max(subInOut ? *subInOut : 1, 1);
  // Sections finer than 2048 refined cells along an axis (or 4 M in all)
  // are reduced; a sub-division of 1 always fits.
  constexpr long long kMaxAxis = 2048, kMaxCells = 1LL << 22;
  while (s > 1 && (1LL * std::max(nx, ny) * s > kMaxAxis || 1LL * nx * ny * s * s > kMaxCells)) --s;
  // The reduced count is handed back even if the build then fails. With nx = 500 and ny = 100, a
  // request for 8 drops to 4, since 500 * 5 = 2500 exceeds 2048 and 2000 fits.
  if (subInOut) *subInOut = s;
  if (!HasGrid() || currentVar < 0 || currentVar >= varCount) return 0;
  sectionNx = nx * s;
  sectionNy = ny * s;
  sectionXEdges.resize(std::size_t(sectionNx) + 1);
  sectionYEdges.resize(std::size_t(sectionNy) + 1);
  // Each cell is split evenly between its own edges, so uneven grids stay uneven: a cell from 0 to
  // 10 with s = 4 starts its parts at 0, 2.5, 5 and 7.5.
  for (int c = 0; c < nx; ++c)
    for (int m = 0; m < s; ++m)
      sectionXEdges[std::size_t(c) * s + m] =
          xEdges[std::size_t(c)] +
          float(m) * (xEdges[std::size_t(c) + 1] - xEdges[std::size_t(c)]) / s;
  // The loop writes only the starting edges; the closing one is copied from the grid.
  sectionXEdges[std::size_t(sectionNx)] = xEdges[std::size_t(nx)];
  for (int c = 0; c < ny; ++c)
    for (int m = 0; m < s; ++m)
      sectionYEdges[std::size_t(c) * s + m] =
          yEdges[std::size_t(c)] +
          float(m) * (yEdges[std::size_t(c) + 1] - yEdges[std::size_t(c)]) / s;
  sectionYEdges[std::size_t(sectionNy)] = yEdges[std::size_t(ny)];
  const std::size_t n = std::size_t(sectionNx) * sectionNy;
  // Everything starts as no data, so a depth outside the grid leaves a valid but empty section and
  // still returns 1.
  sectionTable.assign(n, -9999.0f);
  sectionTable2.assign(n, -1.0f);
  if (s == 1) {
    // Cell centres lie in their own cells: the section is the level's cells.
    int k = 0;
    if (nz > 1 && !FindCell(zEdges.data(), nz, depth, k)) return 1;
    const std::size_t off = std::size_t(k) * nx * ny;
    const float* cur = Var(currentVar) + off;
    const float* base = differential > 0 && HasBase() ? baseData[currentVar].data() + off : nullptr;
    const float* R = reliability.data() + off;
    for (std::size_t c = 0; c < n; ++c) {
      sectionTable[c] = base ? cur[c] - base[c] : cur[c];
      sectionTable2[c] = R[c];
    }
    return 1;
  }
  std::vector<float> xc(static_cast<std::size_t>(sectionNx));
  for (int c = 0; c < sectionNx; ++c)
    xc[std::size_t(c)] = 0.5f * (sectionXEdges[std::size_t(c)] + sectionXEdges[std::size_t(c) + 1]);
#pragma omp parallel for schedule(static)
  for (int r = 0; r < sectionNy; ++r) {
    const float yc = 0.5f * (sectionYEdges[std::size_t(r)] + sectionYEdges[std::size_t(r) + 1]);
    std::vector<float> yr(static_cast<std::size_t>(sectionNx), yc);
    // Each row fills its own stretch of the two tables and xc is only read, so the threads need no
    // locking.
    const std::size_t at = std::size_t(r) * sectionNx;
    LookupValues(xc.data(), yr.data(), depth, sectionNx, &sectionTable[at], &sectionTable2[at], s,
                 currentVar);
  }
  return 1;
}

int QZ_GmapMesh::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!p) return 0;
  // Projection and origin are stored before the early returns, so they are updated even when
  // nothing is drawn.
  proj = p;
  drawOrigin = {ox, oy};
  if (!HasGrid()) return 0;
  if (!ViewOverlaps(p, header)) return 0;
  // Cells go first because they are filled areas and would cover the bars.
  if (currentVar >= 0) DrawCells(dc, ox, oy, p, scale);
  if (overlapVar >= 0) DrawAmplitudeBars(dc, ox, oy, p, scale);
  return 1;
}

int QZ_GmapMesh::DrawCells(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  const QZ_OptionRow* r = header.rows;
  const float depth = float(r[11].value);
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  const int asked = std::max(int(r[7].value), 1);
  int s = asked;
  // With one sub-cell the section is the level's own cells: they are drawn
  // straight from the layer (the section tables are left as they were).
  const float *vals, *rels, *base = nullptr, *X, *Y;
  int cols, rowsN;
  if (asked == 1) {
    if (currentVar < 0 || currentVar >= varCount) return 0;
    int k = 0;
    // A depth outside the layers draws nothing.
    if (nz > 1 && !FindCell(zEdges.data(), nz, depth, k)) return 0;
    const std::size_t off = std::size_t(k) * nx * ny;
    vals = Var(currentVar) + off;
    rels = reliability.data() + off;
    if (differential > 0 && HasBase()) base = baseData[std::size_t(currentVar)].data() + off;
    X = xEdges.data(), Y = yEdges.data(), cols = nx, rowsN = ny;
  } else {
    // BuildSection has already subtracted the base when differential is on. base must stay null on
    // this path, or the difference would be taken twice.
    if (!BuildSection(depth, &s)) return 0;
    // Never a message box while painting: the reduction goes to the log.
    if (s < asked)
      platform::Log(platform::LogLevel::Info, "%s: section drawn with %d sub-cells instead of %d",
                    header.shortName.c_str(), s, asked);
    if (sectionTable.empty()) return 0;
    vals = sectionTable.data(), rels = sectionTable2.data();
    X = sectionXEdges.data(), Y = sectionYEdges.data(), cols = sectionNx, rowsN = sectionNy;
  }
  palette->type = int(r[3].value);
  palette->hue1 = r[4].value;
  if (r[4].value2 > -1e49) palette->hue2 = r[4].value2;
  // A second value at or below -1e49 leaves the ranges alone. Otherwise painting writes the row's
  // range back into varMin and varMax, so drawing changes the layer's state.
  if (currentVar >= 0 && r[5].value2 > -1e49) {
    varMin[currentVar] = float(r[5].value);
    varMax[currentVar] = float(r[5].value2);
    palette->vmin = varMin[currentVar];
    palette->vmax = varMax[currentVar];
  }
  palette->UpdateRange();
  const float* reg = p->GetRegionF();
  const float west = reg[QZ_GeoProj::kWest], east = reg[QZ_GeoProj::kEast];
  const float south = reg[QZ_GeoProj::kSouth], north = reg[QZ_GeoProj::kNorth];
  // Only cells lying wholly inside the view are kept. With edges 0, 10, 20, 30, 40 and a view from
  // 5 to 35, c0 is 1 and c1 is 3, which draws cells 1 and 2.
  int c0 = 0;
  while (c0 < cols && X[c0] < west) ++c0;
  int c1 = c0;
  while (c1 < cols && !(east < X[c1 + 1])) ++c1;
  int r0 = 0;
  while (r0 < rowsN && Y[r0] < south) ++r0;
  int r1 = r0;
  while (r1 < rowsN && !(north < Y[r1 + 1])) ++r1;
  if (c0 >= c1 || r0 >= r1) return 0;
  const bool usePolygon = polygon.size() > 2;

  // Uniform refined cells (widths within 5 % of their mean) on the plain
  // projection are one picture of one pixel per cell, stretched over the
  // cells' rectangle: the same cells, drawn in one call.
  auto uniform = [](const float* e, int a, int b) {
    const float d = (e[b] - e[a]) / float(b - a);
    for (int i = a; i < b; ++i)
      if (std::fabs((e[i + 1] - e[i]) - d) > 0.05f * std::fabs(d)) return false;
    return d != 0;
  };
  const long long cells = 1LL * (c1 - c0) * (r1 - r0);
  if (p->Kind() == 0 && cells > 4096 && uniform(X, c0, c1) && uniform(Y, r0, r1)) {
    // A colour table over the value range: 4096 steps.
    constexpr int kSteps = 4096;
    std::vector<std::uint32_t> lut(kSteps + 1);
    const double vmin = palette->vmin, vmax = palette->vmax;
    for (int k = 0; k <= kSteps; ++k) {
      const platform::COLORREF c = palette->ValueToColor(vmin + (vmax - vmin) * k / kSteps, 1.0);
      lut[std::size_t(k)] = 0xFF000000u | (std::uint32_t(platform::GetRValue(c)) << 16) |
                            (std::uint32_t(platform::GetGValue(c)) << 8) |
                            std::uint32_t(platform::GetBValue(c));
    }
    // A range without extent gives 0, so all cells take the first colour. For a range of 0 to 8
    // the factor is 512, and the value 2 picks entry 1024.
    const double toStep = vmax > vmin ? kSteps / (vmax - vmin) : 0.0;
    const platform::POINT sw = Screen(p, ox, oy, scale, X[c0], Y[r0]);
    const platform::POINT ne = Screen(p, ox, oy, scale, X[c1], Y[r1]);
    // Image lines run downwards from the top, but logical axes may run either way. Comparing the
    // corners in device coordinates tells whether rows or columns must be reversed.
    const platform::POINT dsw = dc.LPtoDP(sw), dne = dc.LPtoDP(ne);
    const bool northUp = dne.y < dsw.y, eastRight = dne.x >= dsw.x;
    const int w = c1 - c0, h = r1 - r0;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
#pragma omp parallel for schedule(static)
    // Each thread writes only the scan lines of its own rows.
    for (int row = r0; row < r1; ++row) {
      const int line = northUp ? (r1 - 1 - row) : (row - r0);
      auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(line));
      const float* rowVals = vals + std::size_t(row) * cols;
      const float* rowRels = rels + std::size_t(row) * cols;
      const float* rowBase = base ? base + std::size_t(row) * cols : nullptr;
      for (int c = c0; c < c1; ++c) {
        const int px = eastRight ? c - c0 : c1 - 1 - c;
        const float rel = rowRels[c];
        if (rel < lo || rel > hi ||
            (usePolygon && (QZ_Geometry::InsidePolygon(polygon, X[c], Y[row]) < 0 ||
                            QZ_Geometry::InsidePolygon(polygon, X[c + 1], Y[row + 1]) < 0))) {
          // An all-zero pixel is fully transparent in this format, so what was painted beneath
          // shows through.
          out[px] = 0;
          continue;
        }
        const double k = ((rowBase ? rowVals[c] - rowBase[c] : rowVals[c]) - vmin) * toStep;
        const int idx = k <= 0 ? 0 : k >= kSteps ? kSteps : int(k);
        out[px] = lut[std::size_t(idx)];
      }
    }
    const int x = std::min(sw.x, ne.x), y = std::min(sw.y, ne.y);
    dc.StretchImage(x, y, std::abs(ne.x - sw.x), std::abs(ne.y - sw.y), image);
    dc.SetBkColor(platform::RGB(255, 255, 255));
    return 0;
  }
  for (int row = r0; row < r1; ++row)
    for (int c = c0; c < c1; ++c) {
      const std::size_t at = std::size_t(row) * cols + c;
      const float rel = rels[at];
      if (rel < lo || rel > hi) continue;
      // Two opposite corners stand for the whole cell; one of them outside the polygon drops it.
      if (usePolygon && (QZ_Geometry::InsidePolygon(polygon, X[c], Y[row]) < 0 ||
                         QZ_Geometry::InsidePolygon(polygon, X[c + 1], Y[row + 1]) < 0))
        continue;
      const platform::POINT a = Screen(p, ox, oy, scale, X[c], Y[row]);
      const platform::POINT b = Screen(p, ox, oy, scale, X[c + 1], Y[row + 1]);
      const int w = b.x - a.x, h = b.y - a.y;
      // Truncated corners could leave gaps between cells, so each rectangle is drawn 40 units
      // larger, away from its starting corner. The next cells paint over the surplus.
      dc.FillSolidRect(a.x, a.y, w + (w >= 0 ? 40 : -40), h + (h >= 0 ? 40 : -40),
                       palette->ValueToColor(base ? vals[at] - base[at] : vals[at], 1.0));
    }
  dc.SetBkColor(platform::RGB(255, 255, 255));
  return 0;
}

int QZ_GmapMesh::DrawAmplitudeBars(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  const int a = overlapVar;
  // Three consecutive variables are needed: the amplitude, and after it the two components whose
  // ratio gives the angle.
  if (a < 0 || a + 2 >= varCount || !MeshDrawContains(varNames[a], "AMP")) return 0;
  const QZ_OptionRow* r = header.rows;
  const float d = float(r[11].value);
  const int n = std::max(int(r[7].value2), 1);
  // Rows are thinned less than columns, and the start i = j % n shifts them sideways. With n = 4
  // every third row is used, and rows 0, 3 and 6 start at columns 0, 3 and 2.
  const int rowStep = (2 * n - 2) / 3 + 1;
  int l = 0;
  if (nz >= 2) {
    l = 0;
    while (l < nz && zEdges[std::size_t(l)] < d) ++l;
    if (l > 0) --l;
    if (l >= nz) l = nz - 1;
  }
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  const float span = varMax[a] - varMin[a];
  // Half a bar is 250 units for an amplitude equal to the variable's range: with a range of 0.5,
  // an amplitude of 0.2 reaches 100 units to each side. A range of zero shrinks the bars to
  // points.
  const float f = span != 0 ? 250.0f / span : 0.0f;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, int(10 * r[2].value),
                                            platform::COLORREF(std::uint32_t(r[1].value))));
  for (int j = 0; j < ny; j += rowStep)
    for (int i = j % n; i < nx; i += n) {
      const int c = CellIndex(i, j, l);
      const float rel = reliability[std::size_t(c)];
      if (rel < lo || rel > hi) continue;
      const float x = xEdges[std::size_t(i)], y = yEdges[std::size_t(j)];
      if (!p->InRegion(x, y) || !CellPassesPolygon(x, y)) continue;
      const float A = Var(a)[c];
      // The components describe twice the angle, so it is halved: components 0 and 1 give 90
      // degrees and a bar at 45. A bar has no head, so half a turn covers all directions.
      const double th = std::atan2(Var(a + 2)[c], Var(a + 1)[c]) / 2;
      const int hx = int(std::cos(th) * A * f), hy = int(std::sin(th) * A * f);
      const platform::POINT q = Screen(p, ox, oy, scale, x, y);
      dc.MoveTo(q.x - hx, q.y - hy);
      dc.LineTo(q.x + hx, q.y + hy);
    }
  dc.MoveTo(ox + 1000, oy - 1100);
  // The sample line is 500 units long, the full length of a bar whose amplitude equals span, the
  // number printed beside it.
  dc.LineTo(ox + 1500, oy - 1100);
  DrawNumberAligned(dc, ox + 1700, oy - 1200, span, platform::TA_BASELINE);
  int ty = oy - 600;
  DrawMultilineText(dc, ox + 1000, &ty, varNames[a]);
  return 0;
}

int QZ_GmapMesh::DrawSectionPanel(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale,
                                  const QZ_MeshSectionPlane& plane) {
  if (!p || !HasGrid() || !ViewOverlaps(p, header) || nz < 2) return 0;
  int range[6];
  CellRangeOfBox(p, range);
  if (range[1] < range[0] || range[3] < range[2]) return 0;
  const float e = scale * p->zScale;
  float lo, hi;
  ReliabilityRange(&lo, &hi);
  const int s = std::max(int(header.rows[7].value), 1);
  const double L = plane.Length(), W = plane.Width();
  // The panel is sampled on a fixed grid of 200 steps each way, whatever the mesh resolution. The
  // extra 20 units in the rectangle size make neighbours overlap.
  const double as = L / 200, ds = W / 200;
  const int w = int(scale * as + 20), h = int(e * ds + 20);
  const platform::COLORREF bk = dc.GetBkColor();
  if (currentVar >= 0 && as > 0 && ds > 0) {
    for (double a = 0; a <= L; a += as)
      for (double d = 0; d <= W; d += ds) {
        double q[3], ll[2];
        plane.PointAt(a, d, q);
        p->ToLoLaF(float(q[0]), float(q[1]), ll);  // map points: the map origin is added
        float rel;
        const float v = LookupValue(float(ll[0]), float(ll[1]), float(q[2]), &rel, s, currentVar);
        if (rel < lo || rel > hi) continue;
        const int X = int(ox + scale * a), Y = int(oy - e * d);
        dc.FillSolidRect(X - w / 2, Y - h / 2, w, h, palette->ValueToColor(v, 1.0));
      }
  }
  // The caller's background colour is put back, whereas DrawCells leaves it white.
  dc.SetBkColor(bk);
  const int o = overlapVar;
  if (o < 0 || o + 2 >= varCount || !MeshDrawContains(varNames[o], "AMP")) return 0;
  const float span = varMax[o] - varMin[o];
  const float f = span != 0 ? 250.0f / span : 0.0f;
  const double astep = nx > 0 ? (xEdges[1] - xEdges[0]) * 100000.0 : 0;
  double dstep = nz > 0 ? zEdges[1] - zEdges[0] : 0;
  if (astep > 0 && dstep > 0) {
    // Rows of bars are spread until they are at least 500 units apart: a spacing of 300 grows to
    // 360, 432 and 518. The guard ends the loop if the scale keeps the product from growing.
    for (int guard = 0; e * dstep < 500 && guard < 200; ++guard) dstep *= 1.2;
    // A fixed sequence instead of the run-time generator: the same picture every time.
    std::uint32_t seed = 12345;
    auto rnd = [&seed] {
      // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
      // The result lies in 0 to just below 1.
      seed = seed * 1103515245u + 12345u;
      return double((seed >> 16) & 0x7FFF) / 32768.0;
    };
    for (double a = rnd() * astep; a <= L; a += astep)
      for (double d = dstep; d <= W; d += dstep) {
        double q[3], ll[2];
        plane.PointAt(a, d + rnd() * dstep * 0.2, q);
        p->ToLoLaF(float(q[0]), float(q[1]), ll);
        float rel;
        // Sub-division 0 reads the cell's own values, so amplitude and both components come from
        // one cell unblended. Its reliability is shared by all variables, so r2 need not be
        // checked.
        const float A = LookupValue(float(ll[0]), float(ll[1]), float(q[2]), &rel, 0, o);
        if (rel < lo || rel > hi) continue;
        float r2;
        const float C = LookupValue(float(ll[0]), float(ll[1]), float(q[2]), &r2, 0, o + 1);
        const float S = LookupValue(float(ll[0]), float(ll[1]), float(q[2]), &r2, 0, o + 2);
        const double th = std::atan2(S, C) / 2;
        const int X = int(ox + scale * a), Y = int(oy - e * d);
        dc.MoveTo(int(X - std::cos(th) * A * f), int(Y - std::sin(th) * A * f));
        dc.LineTo(int(X + std::cos(th) * A * f), int(Y + std::sin(th) * A * f));
      }
  }
  // The key goes 800 units beyond the panel's lower end, which lies W * e from the origin.
  const int yl = int(oy - W * e - 800);
  dc.MoveTo(ox + 8000, yl);
  dc.LineTo(ox + 8500, yl);
  DrawNumberAligned(dc, ox + 8700, yl - 200, span, platform::TA_BASELINE);
  int ty = yl - 200;
  DrawMultilineText(dc, ox + 11000, &ty, varNames[o]);
  return 1;
}

// The bar stands on (x, y) and reaches h up (its name below it).
int QZ_GmapMesh::DrawLegend(platform::DC& dc, int x, int y, int w, int h) {
  return palette->DrawVerticalBar(dc, x, y + h, h, w, 1.0);
}

int QZ_GmapMesh::DrawScale(platform::DC& dc, int x, int y, int w, int h) {
  palette->DrawHorizontalBar(dc, x, y, w, h, 1.0);
  return 1;
}
