// Spatial scans of a point series over a longitude-latitude grid: local
// b-values and periodicity tests, the Beta statistic and the z-test.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/DateTime.h"
#include "core/Interpolation.h"
#include "core/MathUtil.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "seismicity/ScanGrid.h"
#include "seismicity/ScanIndex.h"

namespace {

// Computes local seismicity statistics at the nodes of a map grid or the cells of a profile. A
// public scan has ScanNewGrid or ScanNewProfile check the request and allocate the layer, gathers
// the events of its depth slabs in QZ_ScanEvents, then runs a lambda per node or cell on several
// threads through ScanNodes or ScanProfileCells. The threads share the series, the gathered events
// and the layer, and each call writes only at its own index k. A refused or stopped scan returns
// null and puts the reason in *error when error is given.
constexpr long long kScanMaxNodes = QZ_PSdata::kScanMaxNodes;

// Checks the request before allocating, so a refusal gives the caller null and no half-built
// layer. ScanNodes relies on the node counts and the projection tested here and does not test them
// again. Values are stored row by row, node (i, j) at j * nx + i.
std::unique_ptr<QZ_ScanGrid> ScanNewGrid(const QZ_PSdata& s, const QZ_ScanSettings& set, float lon0,
                                         float lon1, int nx, float lat0, float lat1, int ny,
                                         float z0, float z1, int vars, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<QZ_ScanGrid>();
  };
  if (nx < 2 || ny < 2)
    return fail(platform::StrFormat("A map scan needs at least 2 x 2 nodes, not %d x %d.", nx, ny));
  // The product is formed in 64 bits, since 100000 x 100000 would overflow an int before the
  // comparison could refuse it.
  if ((long long)nx * ny > kScanMaxNodes)
    return fail(platform::StrFormat("%d x %d nodes are more than a scan can hold (%lld).", nx, ny,
                                    kScanMaxNodes));
  // A NaN limit passes both inequality tests, because NaN != x is true. The sum catches it, as one
  // NaN or infinite term makes the whole sum non-finite.
  if (!(lon1 != lon0) || !(lat1 != lat0) || !std::isfinite(lon0 + lon1 + lat0 + lat1))
    return fail("The scan's region has no extent.");
  if (s.GetRowCount() < 1 || !s.GetColumn(s.xColumn) || !s.GetColumn(s.timeColumn))
    return fail("The series holds no events to scan.");
  if (!set.toSeries) return fail("The scan has no map projection.");
  auto g = std::make_unique<QZ_ScanGrid>();
  g->nx = nx, g->ny = ny;
  g->lon0 = lon0, g->lon1 = lon1, g->lat0 = lat0, g->lat1 = lat1;
  // Only the limits stored with the layer are multiplied by spaceScale; the scans build their
  // event slabs from the unscaled z0 and z1.
  g->z0 = float(z0 * s.spaceScale), g->z1 = float(z1 * s.spaceScale);
  g->variables.resize(vars);
  for (auto& v : g->variables) v.values.assign(size_t(nx) * ny, 0.0f);
  g->work.assign(size_t(nx) * ny, 0.0f);
  return g;
}

// k must be below the vars count given to ScanNewGrid, as it is not checked here. The limits are
// stored beside the values and clip nothing.
void ScanSetVar(QZ_ScanGrid& g, int k, const char* name, float vmin, float vmax,
                const std::string& unit = {}) {
  g.variables[k].name = name;
  g.variables[k].unit = unit;
  g.variables[k].vmin = vmin, g.variables[k].vmax = vmax;
}

// Runs f(i, j, x, y) over the nodes (rows outer) on the worker's cores,
// reporting the nodes done; false when stopped.
template <class F>
bool ScanNodes(const QZ_ScanGrid& g, const QZ_ScanSettings& set, platform::JobControl* control,
               F f) {
  const long long total = (long long)g.nx * g.ny;
  std::atomic<long long> done{0};
  std::atomic<bool> stopped{false};
#pragma omp parallel for schedule(dynamic, 16)
  // One flat index covers rows and columns, so blocks of 16 nodes can be dealt out across row
  // ends. f runs on several threads at once and may write only to the slots of its own node.
  for (long long k = 0; k < total; ++k) {
    // An OpenMP loop cannot be left with break, so after a stop the remaining iterations pass
    // through without work.
    if (stopped.load(std::memory_order_relaxed)) continue;
    if (control && control->StopRequested()) {
      stopped = true;
      continue;
    }
    // With nx = 10, k = 23 is row j = 2, column i = 3, the inverse of j * nx + i.
    const int j = int(k / g.nx), i = int(k % g.nx);
    double xy[2];
    set.toSeries(g.NodeLon(i), g.NodeLat(j), xy);
    f(i, j, float(xy[0]), float(xy[1]));
    // Counts finished nodes, which need not finish in the order of k. The atomic increment gives
    // each node a different d, so exactly one of them sees d == total and reports the end.
    const long long d = ++done;
    if (control && (d % 64 == 0 || d == total)) control->SetProgress(d, total);
  }
  // A stop asked for after the last node has been started goes unseen here, and the finished layer
  // counts as complete.
  return !stopped.load();
}

// The smoother takes an array of column pointers while the layer stores rows, so each variable is
// copied into columns, smoothed there and copied back. It has to run after the threads are done,
// when no node is still being written. g.work is not touched.
void ScanSmooth(QZ_ScanGrid& g) {
  std::vector<float*> cols(g.nx);
  for (auto& v : g.variables) {
    // Column i holds the ny values of nodes (i, j): a transposed copy.
    std::vector<float> t(size_t(g.nx) * g.ny);
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) t[size_t(i) * g.ny + j] = v.values[size_t(j) * g.nx + i];
    // t is a new buffer for each variable, so the pointers must be set again on each pass.
    for (int i = 0; i < g.nx; ++i) cols[i] = t.data() + size_t(i) * g.ny;
    QZ_Math::Smooth2DFloat(cols.data(), g.nx, g.ny, 1);
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) v.values[size_t(j) * g.nx + i] = t[size_t(i) * g.ny + j];
  }
}

// The slope of log10 N(>= M) against M over bins of dM from Mc (bins with
// events), by least squares; 0 with fewer than three such bins.
double ScanLeastSquaresB(const std::vector<double>& m, double mc, double dM) {
  // Starting from mc keeps nb at 1 or more for an empty list; the first bin then finds no events
  // and the result is 0.
  double top = mc;
  for (double v : m) top = std::max(top, v);
  // The + 1 adds the bin at mc itself: mc = 2, top = 4 and dM = 1 give 3 bins. dM must be
  // positive, which the callers ensure by falling back to 0.1. The cap bounds the work, as each
  // bin walks the whole list.
  const int nb = std::min(1000, int((top - mc) / dM) + 1);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (int k = 0; k < nb; ++k) {
    const double mk = mc + k * dM;
    int c = 0;
    // The 1e-9 keeps a magnitude that lies on the bin edge when mc + k * dM rounds to slightly
    // more than it.
    for (double v : m) c += v >= mk - 1e-9;
    // Cumulative counts cannot rise with k, so after the first empty bin the later ones are empty
    // too. Leaving here also keeps log10 away from 0.
    if (c < 1) break;
    const double y = std::log10(double(c));
    sx += mk, sy += y, sxx += mk * mk, sxy += mk * y, ++n;
  }
  // Counts of 100, 10 and 1 at M = 2, 3 and 4 give sx = 9, sy = 3, sxx = 29 and sxy = 7, so den =
  // 6 and the result is -(21 - 27) / 6 = 1. The sign is turned so that falling counts give a
  // positive b.
  const double den = n * sxx - sx * sx;
  return n >= 3 && den > 0 ? -(n * sxy - sx * sy) / den : 0;
}

}  // namespace

// One QZ_LocalStatistics call per node supplies the first six variables, the work value and the
// density. Unlike the Beta and z-test maps, this layer is not passed through ScanSmooth.
std::unique_ptr<QZ_ScanGrid> QZ_PSdata::ScanStatisticsMap(const QZ_ScanSettings& set, float lon0,
                                                          float lon1, int nx, float lat0,
                                                          float lat1, int ny, float z0, float z1,
                                                          std::string* error) {
  auto g = ScanNewGrid(*this, set, lon0, lon1, nx, lat0, lat1, ny, z0, z1, 7, error);
  if (!g) return g;
  g->title = "Scan XY", g->path = "New";
  ScanSetVar(*g, 0, "b_ML", 0.5f, 1.5f);
  ScanSetVar(*g, 1, "b_LS", 0.5f, 1.5f);
  ScanSetVar(*g, 2, "q(NTF)", 1.5f, 2);
  ScanSetVar(*g, 3, "p(%), season", 0, 100);
  ScanSetVar(*g, 4, "p(%), Moon age", 0, 100);
  ScanSetVar(*g, 5, "p(%), Tidal phase", 0, 100);
  ScanSetVar(*g, 6, "n, Density", 0, 1);
  // Centre and half thickness of the depth slab: z0 = 0 and z1 = 20 give zc = 10 and dz = 10.
  const float zc = (z0 + z1) / 2, dz = (z1 - z0) / 2;
  auto& V = g->variables;
  QZ_ScanEvents ev(*this, GetMFdist()->Mc, zc, dz, true);
  // Set before the threads start, since they share ev. Of the season, Moon age and tide results
  // only the schuster values are read below.
  ev.sineFits = false;
  const bool ok = ScanNodes(*g, set, control, [&](int i, int j, float x, float y) {
    const size_t k = size_t(j) * nx + i;
    QZ_PointStats p;
    std::vector<double> mags;
    if (QZ_LocalStatistics(*this, ev, x, y, set.radius, set.events, p, &mags)) {
      V[0].values[k] = float(p.b);
      // The least-squares line of the cumulative counts above Mc.
      V[1].values[k] = float(ScanLeastSquaresB(mags, p.mc, dMSetting > 0 ? dMSetting : 0.1));
      // The nonextensive q; a fit that failed leaves the node without it.
      V[2].values[k] = p.qFitted ? float(p.q) : -1.1e25f;
      // A schuster value of 0.05 is stored as 5, to match the 0 to 100 limits set above.
      V[3].values[k] = float(100 * p.season.schuster);
      V[4].values[k] = float(100 * p.moonAge.schuster);
      V[5].values[k] = float(100 * p.tide.schuster);
      // Grows towards 1 with the number of events used: 4 give 0.5, 100 give 0.9. A node without
      // statistics gets -1 instead.
      g->work[k] = float(1 - 1 / std::sqrt(double(p.used)));
    } else {
      for (int v = 0; v < 6; ++v) V[v].values[k] = -1.1e25f;
      g->work[k] = -1;
    }
    V[6].values[k] = p.radius > 0 ? float(p.used / (M_PI * double(p.radius) * p.radius)) : 0.0f;
  });
  if (!ok) {
    if (error) *error = "The scan was stopped; no layer was made.";
    return nullptr;
  }
  // The density is written outside the branch and so never holds the -1.1e25 mark, which leaves
  // this maximum a real density. A maximum of 0.03 has a log10 of about -1.5, rounded up to -1,
  // and gives a limit of 0.1.
  const float dmax = *std::max_element(V[6].values.begin(), V[6].values.end());
  // The colour limit of the density: the next power of ten above its largest value.
  V[6].vmax = dmax > 0 ? float(std::pow(10.0, std::ceil(std::log10(double(dmax))))) : 1.0f;
  return g;
}

// Gathers the events once for the main time and time bin, then has QZ_BetaAtPoint fill both
// variables at each node. A node for which that call sets nothing keeps 0.
std::unique_ptr<QZ_ScanGrid> QZ_PSdata::BetaMap(const QZ_ScanSettings& set, float lon0, float lon1,
                                                int nx, float lat0, float lat1, int ny, float z0,
                                                float z1, std::string* error) {
  auto g = ScanNewGrid(*this, set, lon0, lon1, nx, lat0, lat1, ny, z0, z1, 2, error);
  if (!g) return g;
  g->title = "Beta static", g->path = "Beta";
  ScanSetVar(*g, 0, "Beta_Poisson", -20, 20);
  ScanSetVar(*g, 1, "Beta_null", -20, 20);
  const float zc = (z0 + z1) / 2, dz = (z1 - z0) / 2;
  auto& V = g->variables;
  const QZ_ScanEvents ev(*this, GetMFdist()->Mc, zc, dz, false, set.mainJulianDay, set.timeBin);
  const bool ok = ScanNodes(*g, set, control, [&](int i, int j, float x, float y) {
    const size_t k = size_t(j) * nx + i;
    float bp = 0, bn = 0;
    QZ_BetaAtPoint(*this, ev, x, y, set.radius, bp, bn);
    V[0].values[k] = bp, V[1].values[k] = bn;
    g->work[k] = 0.1f;
  });
  if (!ok) {
    if (error) *error = "The scan was stopped; no layer was made.";
    return nullptr;
  }
  // Reached only by a complete scan; a stopped one has returned above.
  ScanSmooth(*g);
  return g;
}

// The main time, bin and window go to QZ_ZTestAtPoint at each node instead of into the gathered
// events, unlike BetaMap, where the events are built for them.
std::unique_ptr<QZ_ScanGrid> QZ_PSdata::ZTestMap(const QZ_ScanSettings& set, float lon0, float lon1,
                                                 int nx, float lat0, float lat1, int ny, float z0,
                                                 float z1, std::string* error) {
  auto g = ScanNewGrid(*this, set, lon0, lon1, nx, lat0, lat1, ny, z0, z1, 3, error);
  if (!g) return g;
  g->halfInside = false;
  g->title = "z-test: " + FormatJulianDay(set.mainJulianDay, 0), g->path = "Z-test";
  const std::string unit = platform::StrFormat("#/%.1f day", set.timeBin);
  ScanSetVar(*g, 0, "z-value", -20, 20);
  ScanSetVar(*g, 1, "R0", 0, 1, unit);
  ScanSetVar(*g, 2, "SE_R0", 0, 1, unit);
  const float zc = (z0 + z1) / 2, dz = (z1 - z0) / 2;
  auto& V = g->variables;
  const QZ_ScanEvents ev(*this, GetMFdist()->Mc, zc, dz, false);
  const bool ok = ScanNodes(*g, set, control, [&](int i, int j, float x, float y) {
    const size_t k = size_t(j) * nx + i;
    float z = 0, r0 = 0, sd = 0;
    QZ_ZTestAtPoint(*this, ev, x, y, set.radius, set.mainJulianDay, set.timeBin, set.window,
                    set.events, z, r0, sd);
    V[0].values[k] = z, V[1].values[k] = r0, V[2].values[k] = sd;
    g->work[k] = 0.1f;
  });
  if (!ok) {
    if (error) *error = "The scan was stopped; no layer was made.";
    return nullptr;
  }
  // The limits of R0 and SE_R0 come from the values before smoothing. A maximum of 0 falls back to
  // 1, so that the range from vmin = 0 is not empty.
  const float r0max = *std::max_element(V[1].values.begin(), V[1].values.end());
  const float sdmax = *std::max_element(V[2].values.begin(), V[2].values.end());
  V[1].vmax = QZ_Math::CeilOneDigitF(r0max > 0 ? r0max : 1);
  V[2].vmax = QZ_Math::CeilOneDigitF(sdmax > 0 ? sdmax : 1);
  ScanSmooth(*g);
  return g;
}

namespace {
// Marks a profile cell without a result. ScanNewProfile fills the variables with it, so a cell
// whose lambda returns early needs no further writing.
constexpr float kScanProfileNoResult = -32500.0f;

// The checks of a profile scan; the slabs of its depth rows are made by the
// caller.
std::unique_ptr<QZ_ScanProfile> ScanNewProfile(const QZ_PSdata& s,
                                               const std::vector<QZ_ScanCell>& cells, int nh,
                                               int nz, int vars, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<QZ_ScanProfile>();
  };
  if (nh < 2 || nz < 2)
    return fail(platform::StrFormat(
        "A profile scan needs at least 2 cells along and 2 down it, not %d x %d.", nh, nz));
  if ((long long)nh * nz > kScanMaxNodes)
    return fail(platform::StrFormat("%d x %d cells are more than a scan can hold (%lld).", nh, nz,
                                    kScanMaxNodes));
  // ScanProfileCells and the slabs read cells[k] for each k below nh * nz, so a shorter list would
  // be read past its end.
  if ((long long)cells.size() != (long long)nh * nz)
    return fail("The profile's cells do not match its grid.");
  if (s.GetRowCount() < 1 || !s.GetColumn(s.xColumn) || !s.GetColumn(s.timeColumn))
    return fail("The series holds no events to scan.");
  auto p = std::make_unique<QZ_ScanProfile>();
  p->nh = nh, p->nz = nz;
  p->variables.resize(size_t(vars));
  for (auto& v : p->variables) v.values.assign(size_t(nh) * nz, kScanProfileNoResult);
  return p;
}

void ScanSetProfileVar(QZ_ScanProfile& p, int k, const char* name, float vmin, float vmax) {
  p.variables[size_t(k)].name = name;
  p.variables[size_t(k)].vmin = vmin, p.variables[size_t(k)].vmax = vmax;
}

// Runs f(j, i, cell) over the cells on the worker's cores; false when stopped.
template <class F>
bool ScanProfileCells(const QZ_ScanProfile& p, const std::vector<QZ_ScanCell>& cells,
                      platform::JobControl* control, F f) {
  const long long total = (long long)p.nh * p.nz;
  std::atomic<long long> done{0};
  std::atomic<bool> stopped{false};
#pragma omp parallel for schedule(dynamic, 8)
  // Cells run down a column first, the reverse of the map's order: with nz = 10, k = 23 is
  // position j = 2 along the profile and depth row i = 3.
  for (long long k = 0; k < total; ++k) {
    if (stopped.load(std::memory_order_relaxed)) continue;
    if (control && control->StopRequested()) {
      stopped = true;
      continue;
    }
    f(int(k / p.nz), int(k % p.nz), cells[size_t(k)]);
    const long long d = ++done;
    if (control && (d % 16 == 0 || d == total)) control->SetProgress(d, total);
  }
  return !stopped.load();
}

// The cell heights of each depth row (the rows share one height along a
// vertical profile; a dipping one moves them, so every cell of a row is
// looked at).
std::vector<float> ScanProfileRowHeights(const std::vector<QZ_ScanCell>& cells, int nh, int nz) {
  // Holds one height per cell, not per row. The narrowing to float is done once here, so later
  // comparisons for equality see identical values.
  std::vector<float> z(size_t(nh) * nz);
  for (size_t k = 0; k < z.size(); ++k) z[k] = float(cells[k].z);
  return z;
}

// The depth slabs of a profile: one a distinct cell height (a vertical
// profile: one a depth row), each with the events `make` gathers about that
// height. The cells of a depth row share their height (dipping or not);
// cells given at more heights than there are rows are served by plain passes
// instead, and there are no slabs. A stop asked for leaves the slabs not yet
// made empty.
struct ScanProfileSlabs {
  // Built on the calling thread before the cells are scanned; afterwards the threads only read it.
  // `distinct` is initialised from `heights`, so `heights` must stay declared first.
  template <class Make>
  ScanProfileSlabs(const std::vector<QZ_ScanCell>& cells, int nh, int nz,
                   platform::JobControl* control, Make make)
      : heights(ScanProfileRowHeights(cells, nh, nz)), distinct(heights) {
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Bounds the number of event sets held in memory by the number of depth rows.
    indexed = distinct.size() <= size_t(nz);
    events.resize(indexed ? distinct.size() : 0);
    for (size_t k = 0; k < events.size(); ++k) {
      if (control && control->StopRequested()) break;
      events[k] = make(distinct[k]);
    }
  }
  // The slab of cell k (0 when there are no slabs).
  size_t Of(size_t k) const {
    // `distinct` is sorted and contains each cell's height, so lower_bound lands on the exact
    // entry: with heights 0, 5 and 10, a cell at 5 gets slab 1.
    return indexed ? size_t(std::lower_bound(distinct.begin(), distinct.end(), heights[k]) -
                            distinct.begin())
                   : 0;
  }
  std::vector<float> heights;  // of each cell, j * nz + i
  std::vector<float> distinct;
  bool indexed = false;
  std::vector<std::unique_ptr<QZ_ScanEvents>> events;
};
}  // namespace

// Cells served by a slab use the events gathered for their height; the others use the overload
// that takes the height and dz directly.
std::unique_ptr<QZ_ScanProfile> QZ_PSdata::ScanStatisticsProfile(
    const QZ_ScanSettings& set, const std::vector<QZ_ScanCell>& cells, int nh, float z0, float z1,
    int nz, std::string* error) {
  auto p = ScanNewProfile(*this, cells, nh, nz, 6, error);
  if (!p) return p;
  p->title = "Scan profile";
  ScanSetProfileVar(*p, 0, "b_ML", 0.5f, 1.5f);
  ScanSetProfileVar(*p, 1, "b_LS", 0.5f, 1.5f);
  ScanSetProfileVar(*p, 2, "q of NTF", 1, 2);
  ScanSetProfileVar(*p, 3, "p(Season)", 0, 100);
  ScanSetProfileVar(*p, 4, "p(MoonAge)", 0, 100);
  ScanSetProfileVar(*p, 5, "p(Tide)", 0, 100);
  // The spacing of the depth rows, 2 for 0 to 20 in 11 rows; ScanNewProfile has already refused nz
  // below 2. It is passed where the maps pass half a thickness, so the slabs of neighbouring rows
  // overlap.
  const float dz = std::fabs(z1 - z0) / float(nz - 1);
  const float mc = GetMFdist()->Mc;
  const ScanProfileSlabs slabs(cells, nh, nz, control, [&](float z) {
    auto e = std::make_unique<QZ_ScanEvents>(*this, mc, z, dz, true);
    e->sineFits = false;
    return e;
  });
  auto& V = p->variables;
  const float dM = dMSetting > 0 ? dMSetting : 0.1f;
  const bool ok = ScanProfileCells(*p, cells, control, [&](int j, int i, const QZ_ScanCell& c) {
    const size_t k = size_t(j) * nz + i;
    const QZ_ScanEvents* slab = slabs.indexed ? slabs.events[slabs.Of(k)].get() : nullptr;
    QZ_PointStats st;
    std::vector<double> mags;
    // A slab left empty by a stop and a failed statistic end alike: the cell keeps its no-result
    // mark.
    if (slabs.indexed ? !slab || !QZ_LocalStatistics(*this, *slab, float(c.x), float(c.y),
                                                     set.radius, set.events, st, &mags)
                      : !QZ_LocalStatistics(*this, float(c.x), float(c.y), slabs.heights[k], dz,
                                            set.radius, set.events, st, &mags))
      return;
    V[0].values[k] = float(st.b);
    V[1].values[k] = float(ScanLeastSquaresB(mags, st.mc, dM));
    V[2].values[k] = st.qFitted ? float(st.q) : kScanProfileNoResult;
    V[3].values[k] = float(100 * st.season.schuster);
    V[4].values[k] = float(100 * st.moonAge.schuster);
    V[5].values[k] = float(100 * st.tide.schuster);
  });
  // Asking again also refuses the profile when the stop came during the last cells, which
  // ScanProfileCells does not notice.
  if (!ok || (control && control->StopRequested())) {
    if (error) *error = "The scan was stopped; no layer was made.";
    return nullptr;
  }
  return p;
}

// Works as ScanStatisticsProfile does, with slabs built for the main time and time bin. A cell
// whose slab is missing keeps the no-result mark, while one that was computed starts from 0.
std::unique_ptr<QZ_ScanProfile> QZ_PSdata::BetaProfile(const QZ_ScanSettings& set,
                                                       const std::vector<QZ_ScanCell>& cells,
                                                       int nh, float z0, float z1, int nz,
                                                       std::string* error) {
  auto p = ScanNewProfile(*this, cells, nh, nz, 2, error);
  if (!p) return p;
  p->title = "Beta profile";
  ScanSetProfileVar(*p, 0, "Beta_Poisson", -10, 10);
  ScanSetProfileVar(*p, 1, "Beta_null", -10, 10);
  // The second variable is the layer's current one.
  p->currentVar = 1;
  const float dz = std::fabs(z1 - z0) / float(nz - 1);
  const float mc = GetMFdist()->Mc;
  const ScanProfileSlabs slabs(cells, nh, nz, control, [&](float z) {
    return std::make_unique<QZ_ScanEvents>(*this, mc, z, dz, false, set.mainJulianDay, set.timeBin);
  });
  auto& V = p->variables;
  const bool ok = ScanProfileCells(*p, cells, control, [&](int j, int i, const QZ_ScanCell& c) {
    const size_t k = size_t(j) * nz + i;
    const QZ_ScanEvents* slab = slabs.indexed ? slabs.events[slabs.Of(k)].get() : nullptr;
    float bp = 0, bn = 0;
    if (!slabs.indexed)
      QZ_BetaAtPoint(*this, float(c.x), float(c.y), slabs.heights[k], dz, set.radius,
                     set.mainJulianDay, set.timeBin, bp, bn);
    else if (slab)
      QZ_BetaAtPoint(*this, *slab, float(c.x), float(c.y), set.radius, bp, bn);
    else
      return;
    V[0].values[k] = bp, V[1].values[k] = bn;
  });
  if (!ok || (control && control->StopRequested())) {
    if (error) *error = "The scan was stopped; no layer was made.";
    return nullptr;
  }
  return p;
}
