/*
 * Measures how map pictures and point sets fill the plane, and formats several of the results as
 * text tables. BoxCount and CorrelationIntegral gather counts per scale and pass them to
 * LogLogSlope for the fit. CorrelationIntegral and RipleyK find close points through a hash grid
 * whose cell side is the search radius, while GeneralisedCorrelation visits every pair. The heavy
 * loops run under OpenMP, and threads add into reductions or into private arrays merged in a
 * critical section. The text functions only format what they are given, so the tables have to be
 * computed first; no function keeps state between calls.
 */
#include "mapapp/FractalMeasures.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <unordered_map>

// Scales 1, 2, 4 with counts 16, 4, 1 give a slope of -2. If the lists differ in length, the
// surplus of the longer one is ignored.
double LogLogSlope(const std::vector<double>& scales, const std::vector<double>& counts,
                   int* used) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (std::size_t i = 0; i < scales.size() && i < counts.size(); ++i) {
    // A zero has no logarithm, so such a scale is left out of the fit instead of spoiling the
    // sums.
    if (!(counts[i] > 0) || !(scales[i] > 0)) continue;
    const double a = std::log(scales[i]), b = std::log(counts[i]);
    sx += a, sy += b, sxx += a * a, sxy += a * b;
    ++n;
  }
  if (used) *used = n;
  const double d = n * sxx - sx * sx;
  // A line needs two points at different scales; with fewer, or with equal scales that make d
  // zero, the slope is reported as 0.
  return n >= 2 && d != 0 ? (n * sxy - sx * sy) / d : 0;
}

QZ_ScalingFit BoxCount(const std::uint8_t* raster, int w, int h) {
  QZ_ScalingFit fit;
  if (!raster || w < 1 || h < 1) return fit;
  // Boxes larger than half the shorter side say little about scaling. A 100 x 60 raster has limit
  // 30 and so gets sizes 1, 2, 4, 8 and 16.
  const int limit = std::max(1, std::min(w, h) / 2);
  // A pyramid of occupied boxes: each level the OR of 2 x 2 boxes of the
  // one before, so every size costs a quarter of the one before it.
  std::vector<std::uint8_t> level;
  int lw = w, lh = h;
  const std::uint8_t* cur = raster;
  for (int s = 1; s <= limit; s *= 2) {
    long long boxes = 0;
#pragma omp parallel for reduction(+ : boxes) schedule(static)
    for (int y = 0; y < lh; ++y) {
      const std::uint8_t* row = cur + std::size_t(y) * std::size_t(lw);
      long long n = 0;
      for (int x = 0; x < lw; ++x) n += row[x] != 0;
      boxes += n;
    }
    fit.scales.push_back(s);
    fit.counts.push_back(double(boxes));
    // Leaves before a further level is built that the loop would not count.
    if (s * 2 > limit) break;
    // Rounded up so that an odd last column or row keeps a box of its own: 5 columns become 3.
    const int nw = (lw + 1) / 2, nh = (lh + 1) / 2;
    std::vector<std::uint8_t> next(std::size_t(nw) * std::size_t(nh));
#pragma omp parallel for schedule(static)
    for (int y = 0; y < nh; ++y) {
      const std::uint8_t* r0 = cur + std::size_t(2 * y) * std::size_t(lw);
      // On an odd height the last row stands in for its missing partner, which leaves the OR
      // unchanged and avoids reading past the level. The column index x1 below does the same.
      const std::uint8_t* r1 = 2 * y + 1 < lh ? r0 + lw : r0;
      std::uint8_t* out = next.data() + std::size_t(y) * std::size_t(nw);
      for (int x = 0; x < nw; ++x) {
        const int x1 = 2 * x + 1 < lw ? 2 * x + 1 : 2 * x;
        out[x] = (r0[2 * x] | r0[x1] | r1[2 * x] | r1[x1]) != 0;
      }
    }
    // cur may still point into the old level while next is filled, so the swap comes only
    // afterwards and cur is then set to the new data. The caller's raster is never written.
    level.swap(next);
    cur = level.data();
    lw = nw;
    lh = nh;
  }
  fit.slope = LogLogSlope(fit.scales, fit.counts, &fit.used);
  return fit;
}

// Counts fall as boxes grow, hence the sign: a full 64 x 64 raster has counts 4096, 1024, 256 and
// so on, slope -2 and dimension 2.
double BoxCountDimension(const QZ_ScalingFit& fit) { return -fit.slope; }

namespace {

// Points sorted into square cells of side c: the cell of each point and the
// points of each cell.
struct FractalCells {
  double x0 = 0, y0 = 0, c = 1;
  long long nx = 1, ny = 1;
  std::unordered_map<long long, std::vector<int>> cells;
  // Unique only while i lies in 0 to nx - 1: with nx 4, cell (-1, 2) would get key 7, which
  // belongs to cell (3, 1).
  long long Key(long long i, long long j) const { return j * nx + i; }
};

FractalCells FractalMakeCells(const std::vector<double>& x, const std::vector<double>& y,
                              double c) {
  FractalCells g;
  if (x.empty()) return g;
  const auto [xmin, xmax] = std::minmax_element(x.begin(), x.end());
  const auto [ymin, ymax] = std::minmax_element(y.begin(), y.end());
  g.x0 = *xmin, g.y0 = *ymin;
  // A side of zero or less would break the divisions below, so 1 takes its place.
  g.c = c > 0 ? c : 1;
  // The extra cell holds the largest coordinate: x from 0 to 10 with side 3 gives 4 columns, and x
  // = 10 falls into column 3.
  g.nx = std::max<long long>(1, (long long)((*xmax - *xmin) / g.c) + 1);
  g.ny = std::max<long long>(1, (long long)((*ymax - *ymin) / g.c) + 1);
  for (std::size_t k = 0; k < x.size(); ++k) {
    const long long i = (long long)((x[k] - g.x0) / g.c), j = (long long)((y[k] - g.y0) / g.c);
    g.cells[g.Key(i, j)].push_back(int(k));
  }
  return g;
}

// For point k: the squared distances to the other points within rmax.
template <class F>
void FractalNeighbours(const FractalCells& g, const std::vector<double>& x,
                       const std::vector<double>& y, int k, double rmax2, F&& take) {
  // Searching the 3 x 3 block around the point's cell finds every neighbour only if the cell side
  // is at least the search radius; both callers build the grid with that very radius.
  const long long i = (long long)((x[std::size_t(k)] - g.x0) / g.c),
                  j = (long long)((y[std::size_t(k)] - g.y0) / g.c);
  for (long long dj = -1; dj <= 1; ++dj)
    for (long long di = -1; di <= 1; ++di) {
      const long long ii = i + di, jj = j + dj;
      // Tested before Key is formed, because an index outside the grid could alias a real cell in
      // another row.
      if (ii < 0 || jj < 0 || ii >= g.nx || jj >= g.ny) continue;
      const auto it = g.cells.find(g.Key(ii, jj));
      if (it == g.cells.end()) continue;
      for (int m : it->second) {
        // Only the point itself is skipped; another point at the same place still counts, with
        // distance 0.
        if (m == k) continue;
        const double dx = x[std::size_t(m)] - x[std::size_t(k)],
                     dy = y[std::size_t(m)] - y[std::size_t(k)];
        const double d2 = dx * dx + dy * dy;
        if (d2 <= rmax2) take(d2);
      }
    }
}

}  // namespace

QZ_ScalingFit CorrelationIntegral(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& radii) {
  QZ_ScalingFit fit;
  fit.scales = radii;
  fit.counts.assign(radii.size(), 0);
  const std::size_t n = std::min(x.size(), y.size());
  // Too little input returns zero counts, one per radius, with slope 0.
  if (n < 2 || radii.empty()) return fit;
  std::vector<double> r2(radii.size());
  // Squared radii are compared with squared distances, which saves a square root for each pair.
  for (std::size_t i = 0; i < radii.size(); ++i) r2[i] = radii[i] * radii[i];
  const double rmax = *std::max_element(radii.begin(), radii.end());
  const FractalCells g = FractalMakeCells(x, y, rmax);
  const int nr = int(radii.size());
  std::vector<long long> total(radii.size(), 0);
#pragma omp parallel
  {
    // Each thread counts into its own array, so the inner loop needs no locking. The counts are
    // integers, so the order of merging does not affect the totals.
    std::vector<long long> local(radii.size(), 0);
#pragma omp for schedule(dynamic, 256)
    for (long long k = 0; k < (long long)n; ++k)
      FractalNeighbours(g, x, y, int(k), rmax * rmax, [&](double d2) {
        // The first radius that holds the pair; counts are made cumulative.
        const int b = int(std::lower_bound(r2.begin(), r2.end(), d2) - r2.begin());
        // With radii 1, 2 and 4 a pair 1.5 apart has d2 2.25 and goes into bin 1. The test drops a
        // pair beyond the last radius.
        if (b < nr) ++local[std::size_t(b)];
      });
#pragma omp critical
    for (std::size_t i = 0; i < radii.size(); ++i) total[i] += local[i];
  }
  long long run = 0;
  for (std::size_t i = 0; i < radii.size(); ++i) {
    // The running sum lets that pair count at radius 2 and at 4 but not at 1. It is met once from
    // either end, so it adds 2.
    run += total[i];
    fit.counts[i] = double(run);
  }
  fit.slope = LogLogSlope(fit.scales, fit.counts, &fit.used);
  return fit;
}

std::vector<double> RipleyK(const std::vector<double>& x, const std::vector<double>& y, double x0,
                            double x1, double y0, double y1, const std::vector<double>& radii) {
  std::vector<double> k(radii.size(), 0);
  const std::size_t n = std::min(x.size(), y.size());
  const double area = (x1 - x0) * (y1 - y0);
  if (n < 2 || !(area > 0)) return k;
  // Mean density of points. With 100 points in a 10 x 10 area it is 1, so 150 pairs from 50
  // centres give K = 3.
  const double lambda = double(n) / area;
  for (std::size_t ir = 0; ir < radii.size(); ++ir) {
    const double r = radii[ir];
    if (!(r > 0)) continue;
    // The grid is rebuilt for each radius, so its cell side matches the search and small radii
    // scan few points.
    const FractalCells g = FractalMakeCells(x, y, r);
    long long centres = 0, pairs = 0;
#pragma omp parallel for reduction(+ : centres, pairs) schedule(dynamic, 256)
    for (long long p = 0; p < (long long)n; ++p) {
      const double px = x[std::size_t(p)], py = y[std::size_t(p)];
      // A centre's circle must lie wholly inside the rectangle, or its empty outer part would
      // lower the count. Points near the border still count as neighbours of other centres.
      if (px - x0 < r || x1 - px < r || py - y0 < r || y1 - py < r) continue;
      ++centres;
      FractalNeighbours(g, x, y, int(p), r * r, [&](double) { ++pairs; });
    }
    // Once r exceeds half the shorter side no centre is left, and K is reported as 0.
    k[ir] = centres > 0 ? double(pairs) / double(centres) / lambda : 0;
  }
  return k;
}

#include <cstdarg>
#include <cstdio>

#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"

namespace {

// Ratio of successive radii, a tenth of a decade; GeneralisedCorrelation and CorrelationMfrText
// both use it, so the counts and the printed radii stay in step.
constexpr double kFractalRadiusStep = 1.25892548;

}  // namespace

QZ_CorrTable GeneralisedCorrelation(const std::vector<double>& x, const std::vector<double>& y,
                                    platform::JobControl* control) {
  QZ_CorrTable table(kQZ_CorrRadii);
  const long long n = (long long)std::min(x.size(), y.size());
  // With fewer than two points the table comes back full of zeros.
  if (n < 2) return table;
  double r2[kQZ_CorrRadii];
  for (int k = 0; k < kQZ_CorrRadii; ++k) r2[k] = std::pow(kFractalRadiusStep, 2.0 * k);
  std::vector<double> S(std::size_t(kQZ_CorrRadii) * kQZ_CorrOrders, 0.0);
  // Pairs done (the work of point i is n - 1 - i pairs), for the read-out.
  std::atomic<long long> pairs{0};
  const long long allPairs = n * (n - 1) / 2;
#pragma omp parallel
  {
    std::vector<double> local(S.size(), 0.0);
    // The extra last bin takes pairs beyond the largest radius; the running sum below leaves it
    // out.
    long long hist[kQZ_CorrRadii + 1];
#pragma omp for schedule(dynamic, 64)
    for (long long i = 0; i < n - 1; ++i) {
      if (control) {
        // An OpenMP loop cannot be left with break, so after a stop request the remaining points
        // are passed over quickly.
        if (control->StopRequested()) continue;
        // fetch_add returns the value before the addition, so this point's own pairs are not yet
        // included. Relaxed order is enough for a plain counter. Only thread 0 reports it.
        const long long done = pairs.fetch_add(n - 1 - i, std::memory_order_relaxed);
        if (omp_get_thread_num() == 0) control->SetProgress(done, allPairs);
      }
      std::fill(hist, hist + kQZ_CorrRadii + 1, 0);
      const double xi = x[std::size_t(i)], yi = y[std::size_t(i)];
      for (long long j = i + 1; j < n; ++j) {
        const double dx = x[std::size_t(j)] - xi, dy = y[std::size_t(j)] - yi;
        const double d2 = dx * dx + dy * dy;
        ++hist[std::lower_bound(r2, r2 + kQZ_CorrRadii, d2) - r2];
      }
      long long run = 0;
      for (int k = 0; k < kQZ_CorrRadii; ++k) {
        run += hist[k];
        // Only later points are counted, but the divisor is n - 1 for every i. With 101 points and
        // 25 later ones within the radius, p is 0.25, which adds 0.25 at index 0 and 0.0625 at
        // index 1.
        const double p = double(run) / double(n - 1);
        double pq = p;  // p^(q-1), q = 2 first
        for (int q = 0; q < kQZ_CorrOrders; ++q) {
          local[std::size_t(k) * kQZ_CorrOrders + std::size_t(q)] += pq;
          pq *= p;
        }
      }
    }
#pragma omp critical
    for (std::size_t m = 0; m < S.size(); ++m) S[m] += local[m];
  }
  // Thrown only here because an exception must not leave an OpenMP parallel region. It also keeps
  // the partial sums of a stopped run from being returned.
  if (control) control->ThrowIfStopped();
  for (int k = 0; k < kQZ_CorrRadii; ++k)
    for (int q = 0; q < kQZ_CorrOrders; ++q) {
      // Index q stands for order q + 2, so the root is 1 / (q + 1): index 0 keeps the mean as it
      // is and index 1 takes its square root.
      double c = std::pow(S[std::size_t(k) * kQZ_CorrOrders + std::size_t(q)] / double(n),
                          1.0 / double(q + 1));
      if (!(c > 0)) c = 1e-7;
      table[std::size_t(k)][std::size_t(q)] = std::log10(c);
    }
  return table;
}

std::string CorrelationMfrText(const QZ_CorrTable& table, const std::string& summary, int n,
                               int lon, int lat) {
  std::string t =
      platform::StrFormat("Log(r), km@Log(C(R>r))@%s N=%d~(%d %d)\n", summary.c_str(), n, lon, lat);
  t += platform::StrFormat("%d  %d  %d\n", kQZ_CorrRadii, 2, 15);
  for (int k = 0; k < kQZ_CorrRadii && k < int(table.size()); ++k) {
    // The first column is log10 of the radius, about 0.1 * k, so rows run from 0 to about 3.2.
    t += platform::StrFormat("%f", std::log10(kFractalRadiusStep) * k);
    for (int q = 0; q < kQZ_CorrOrders; ++q)
      t += platform::StrFormat(" %f", table[std::size_t(k)][std::size_t(q)]);
    t += "\n";
  }
  t += "[OPTION]\n0\n0 2.5\n-5 0\n2,20;20,200\n";
  return t;
}

QZ_BoxCounts BoxCountTable(const std::uint8_t* raster, int w, int h, bool marked) {
  QZ_BoxCounts out;
  // These sides are not successive doublings, so each is counted from the raster itself and not
  // from a pyramid as in BoxCount.
  out.sides = {2,  4,  6,  8,  10, 12, 16,  20,  24,  28,  34,
               40, 48, 56, 64, 80, 96, 120, 150, 200, 250, 320};
  out.n0.assign(out.sides.size(), 0);
  out.n1.assign(out.sides.size(), 0);
  if (!raster || w < 1 || h < 1) return out;
  for (std::size_t si = 0; si < out.sides.size(); ++si) {
    const int s = out.sides[si];
    // Rounded up, so a partial box at the right or bottom edge counts too: width 100 at side 64
    // gives 2 boxes, the second 36 wide.
    const int bw = (w + s - 1) / s, bh = (h + s - 1) / s;
    long long n0 = 0, n1 = 0;
#pragma omp parallel for reduction(+ : n0, n1) schedule(static)
    for (int by = 0; by < bh; ++by) {
      std::vector<int> e(std::size_t(bw), 0);
      const int y1 = std::min(h, (by + 1) * s);
      for (int y = by * s; y < y1; ++y) {
        const std::uint8_t* row = raster + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) e[std::size_t(x / s)] += row[x] != 0;
      }
      for (int bx = 0; bx < bw; ++bx) {
        const int set = e[std::size_t(bx)];
        // The box's true area after clipping at the edges, so that the majority test stays fair
        // for partial boxes.
        const int cells = (std::min(w, (bx + 1) * s) - bx * s) * (y1 - by * s);
        if (set > 0) ++n0;
        // For a full 4 x 4 box the marked test needs 9 to 15 set pixels, the other one at least 2.
        if (marked ? (2 * set > cells && set < cells) : (set >= s / 2 && set > 0)) ++n1;
      }
    }
    out.n0[si] = double(n0);
    out.n1[si] = double(n1);
  }
  return out;
}

std::string BoxCountPsText(const QZ_BoxCounts& c, const std::string& summary, double west,
                           double south, double east, double north, double lengthPerPixel) {
  auto lg = [](double v) { return v > 0 ? std::log10(v) : -1.0; };
  std::string t = platform::StrFormat("PSDATA01 Box-Counting:%s Area:(%5.1f %4.1f, %5.1f %4.1f)\n",
                                      summary.c_str(), west, south, east, north);
  t += platform::StrFormat("SAMPLES %d\n", int(c.sides.size()));
  t += "r(km) N0(r) N1(r)\n";
  for (std::size_t i = 0; i < c.sides.size(); ++i)
    t += platform::StrFormat("%f %f %f\n", std::log10(c.sides[i] * lengthPerPixel), lg(c.n0[i]),
                             lg(c.n1[i]));
  t += "[OPTION]\n0\n0 1.5\n";
  // The smallest side comes first; more than 10000 occupied boxes there, a logarithm above 4,
  // selects the other option line.
  t += (!c.n0.empty() && lg(c.n0[0]) > 4) ? "1 5\n" : "0 4\n";
  t += "2,13;15,200\n";
  return t;
}

std::vector<int> GapDistribution(const std::uint8_t* raster, int w, int h) {
  std::vector<int> bins(std::size_t(std::max(w, h) / 5), 0);
  if (!raster || w < 1 || h < 1) return bins;
  for (int y = 0; y < h; y += 5) {
    const std::uint8_t* row = raster + std::size_t(y) * std::size_t(w);
    int r = 0;
    for (int x = 0; x < w; ++x) {
      if (!row[x]) {
        ++r;
        continue;
      }
      // A gap counts only when a set pixel ends it, so one running to the right edge is dropped
      // while one starting at the left edge is kept. A length of 7 goes into bin 1. With w 12 and
      // h 3 there are 2 bins, and a gap of 11 falls outside them.
      if (r > 0 && std::size_t(r / 5) < bins.size()) ++bins[std::size_t(r / 5)];
      r = 0;
    }
  }
  return bins;
}

std::string GapMfrText(const std::vector<int>& bins, const std::string& summary, int lon, int lat,
                       double lengthPerPixel) {
  std::string t = platform::StrFormat("r, (km)@N(r))@Distance Distribution:%s~(%d %d)\n",
                                      summary.c_str(), lon, lat);
  t += platform::StrFormat("%d  1  1\n", int(bins.size()));
  // The printed distance is the lower end of the bin: bin 3 at 2 km per pixel starts at 30.
  for (std::size_t b = 0; b < bins.size(); ++b)
    t += platform::StrFormat("%f %d\n", double(b) * 5 * lengthPerPixel, bins[b]);
  return t;
}

std::string PaletteAreaText(const std::vector<double>& areas, const std::vector<std::string>& names,
                            int west, int east, int south, int north) {
  std::string t = platform::StrFormat(
      "PSDATA01 Geological statistics. Area:(w:%d e:%d s:%d n:%d)\n", west, east, south, north);
  t += platform::StrFormat("SAMPLES %d\n", int(areas.size()));
  t += "PalIndex Area(relative)\n";
  // Areas are printed as passed in, without normalising. An entry beyond the end of names gets an
  // empty name, so names may be the shorter list.
  for (std::size_t i = 0; i < areas.size(); ++i)
    t += platform::StrFormat("%03d %06.4f %s\n", int(i), areas[i],
                             i < names.size() ? names[i].c_str() : "");
  return t;
}
