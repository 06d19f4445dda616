/*
 * Traces rays through a triangle mesh as shortest paths on a graph of sources, receivers, mesh
 * nodes and points along the mesh lines, and turns travel time misfits into model corrections.
 * Init sizes the arrays from the mesh and the survey and has to succeed before Trace; Trace fills
 * rays, travelTime and rayLength, and Update then spreads the misfit of those rays over cells,
 * zones and finally p.values. RunBootstrap alternates the two, first on the measured times and
 * then on resampled ones. During a trace the threads share slowness_ and the point coordinates
 * read-only, while each keeps its own search state.
 */
#include "tomography/TomoRay.h"

#include <algorithm>
#include <cmath>

#include "platform/DC.h"
#include "platform/JobControl.h"
#include "tomography/TomoMesh.h"

#ifdef _OPENMP
#include <omp.h>
#endif

int TomoRayThreads() {
#ifdef _OPENMP
  return omp_get_max_threads();
#else
  return 1;
#endif
}

bool QZ_RayTracing::StopAsked() const { return job_ && job_->StopRequested(); }

// Called from the worker threads, once per finished source; Trace sets traced_ back to 0 before
// the threads start.
void QZ_RayTracing::SourceTraced(int of) {
  if (!job_) return;
  int done = 0;
#pragma omp atomic capture
  // The capture increments and reads in one atomic step, so two threads finishing together still
  // report different counts.
  done = ++traced_;
  job_->SetProgress(done, of);
}

namespace tomo_ray {

// Start value of every point's time; a point still at this value was not reached from the source.
constexpr double kUnreached = 1e10;
// Far above zero but far below kUnreached: a path through a crack loses to a cheaper detour, yet
// still counts as reached when there is none.
constexpr double kCrackPenalty = 9999.0;

// Indexed binary heap of graph points by (time, order): among equal times
// the point relaxed last comes first (a relaxed point goes in front of the
// queued points with the same time).
class PointHeap {
public:
  void Reset(int n) {
    pos_.assign(std::size_t(n), -1);
    heap_.clear();
    stamp_ = 0;
  }
  bool Empty() const { return heap_.empty(); }
  // pos_ holds a point's index in heap_, or -1 when it is not queued.
  bool Contains(int v) const { return pos_[std::size_t(v)] >= 0; }
  // Inserts v or moves it to its lowered time.
  void Push(int v, double t, std::vector<double>& time, std::vector<std::uint32_t>& order) {
    time[std::size_t(v)] = t;
    // The newer stamp also sorts the point earlier among equal times, so a repeated Push never
    // makes it sort later.
    order[std::size_t(v)] = ++stamp_;
    int i = pos_[std::size_t(v)];
    if (i < 0) {
      i = int(heap_.size());
      heap_.push_back(v);
      pos_[std::size_t(v)] = i;
    }
    // Only upward: a time raised here would leave the heap out of order, so callers push a queued
    // point only with a lower time.
    Up(i, time, order);
  }
  // Needs a non-empty heap. The last entry fills the root and sinks to its place; when the popped
  // point was the only entry there is nothing to move.
  int Pop(const std::vector<double>& time, const std::vector<std::uint32_t>& order) {
    const int top = heap_.front();
    pos_[std::size_t(top)] = -1;
    const int last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
      heap_[0] = last;
      pos_[std::size_t(last)] = 0;
      Down(0, time, order);
    }
    return top;
  }

private:
  static bool Before(int a, int b, const std::vector<double>& time,
                     const std::vector<std::uint32_t>& order) {
    const double ta = time[std::size_t(a)], tb = time[std::size_t(b)];
    if (ta != tb) return ta < tb;
    return order[std::size_t(a)] > order[std::size_t(b)];
  }
  void Place(int i, int v) {
    heap_[std::size_t(i)] = v;
    pos_[std::size_t(v)] = i;
  }
  // Shifts parents down into the gap and writes v once at the end, with Place keeping pos_ in step
  // with heap_ at each move.
  void Up(int i, const std::vector<double>& time, const std::vector<std::uint32_t>& order) {
    const int v = heap_[std::size_t(i)];
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!Before(v, heap_[std::size_t(parent)], time, order)) break;
      Place(i, heap_[std::size_t(parent)]);
      i = parent;
    }
    Place(i, v);
  }
  void Down(int i, const std::vector<double>& time, const std::vector<std::uint32_t>& order) {
    const int n = int(heap_.size());
    const int v = heap_[std::size_t(i)];
    for (;;) {
      int c = 2 * i + 1;
      if (c >= n) break;
      // Picks the earlier of the two children, so the one moved up may stand above its sibling.
      if (c + 1 < n && Before(heap_[std::size_t(c + 1)], heap_[std::size_t(c)], time, order)) ++c;
      if (!Before(heap_[std::size_t(c)], v, time, order)) break;
      Place(i, heap_[std::size_t(c)]);
      i = c;
    }
    Place(i, v);
  }
  std::vector<int> heap_;
  std::vector<int> pos_;
  std::uint32_t stamp_ = 0;
};

}  // namespace tomo_ray

// ---------------------------------------------------------------- rays

void QZ_Ray::Draw(platform::DC& dc, int originX, int originY, float offsetX, float offsetY,
                  double scaleX, double scaleY) const {
  std::vector<platform::POINT> pts;
  pts.reserve(std::min<std::size_t>(segments.size(), kMaxDrawPoints));
  for (const RaySegment& s : segments) {
    // Longer rays are cut here. Grid rays are stored from the receiver back, so it is the source
    // end that goes undrawn.
    if (int(pts.size()) >= kMaxDrawPoints) break;
    pts.push_back(
        {int(originX + (s.x - offsetX) * scaleX), int(originY + (s.y - offsetY) * scaleY)});
  }
  if (pts.empty()) return;
  // The hollow brush leaves the inside of the end marker unfilled, so what lies beneath it stays
  // visible.
  platform::BrushSelect brush(dc, platform::Brush::Hollow());
  dc.Ellipse(pts[0].x - 50, pts[0].y + 50, pts[0].x + 50, pts[0].y - 50);
  dc.Polyline(pts.data(), int(pts.size()));
}

// ---------------------------------------------------------------- base

QZ_RayTracing::QZ_RayTracing() = default;
QZ_RayTracing::~QZ_RayTracing() = default;

void QZ_RayTracing::Clear() {
  rays.clear();
  rayLength.Reset();
  travelTime.Reset();
  cellMean.clear(), cellLength.clear(), regionCorrection.clear(), regionLength.clear();
  nodeSum.clear(), cellEntries.clear(), nodeHits.clear();
}

// Copies the counts out of mesh and survey, so a change to either needs a new Init before the next
// Trace or Update. Both objects are kept by pointer and must outlive their use here.
bool QZ_RayTracing::Init(QZ_Mesh2DSeis* m, LObsData* obs, int /*option*/) {
  Clear();
  mesh = m;
  observations = obs;
  if (!mesh || !obs) return false;
  sourceCount = obs->nSources, receiverCount = obs->nReceivers;
  nodeCount = mesh->nodeCount, lineCount = mesh->lineCount, cellCount = mesh->triangleCount;
  crackCount = mesh->crackCount;
  rayLength.Assign(sourceCount, receiverCount);
  travelTime.Assign(sourceCount, receiverCount);
  const std::size_t C = std::size_t(cellCount), N = std::size_t(nodeCount);
  // The region arrays are indexed by zone but sized by cell, so each zone number has to lie in 0
  // to cellCount - 1.
  regionCorrection.assign(C, 0), regionLength.assign(C, 0), cellMean.assign(C, 0);
  cellLength.assign(C, 0), cellEntries.assign(C, 0);
  nodeSum.assign(N, 0), nodeHits.assign(N, 0);
  return true;
}

void QZ_RayTracing::DrawRays(platform::DC& dc, int originX, int originY, double scaleX,
                             double scaleY, int source) const {
  if (!mesh) return;
  for (const QZ_Ray& r : rays)
    if (source == -1 || r.source == source)
      r.Draw(dc, originX, originY, float(mesh->x0), float(mesh->y0), scaleX, scaleY);
}

// With valueKind 2 the array holds one value per node and a cell takes the mean of its three
// corners: 2, 3 and 4 give 3. Otherwise the array is indexed by cell directly.
double QZ_RayTracing::CellValue(const double* a, int cell, int valueKind) const {
  if (valueKind != 2) return a[cell];
  const QZ_MeshTriangle& t = mesh->triangles[std::size_t(cell)];
  return (a[t.nodes[0]] + a[t.nodes[1]] + a[t.nodes[2]]) / 3.0;
}

// One simultaneous step: the corrections of all rays are summed before any value changes, so the
// order of the rays gives none of them precedence. Returns -1 with nothing changed when an input
// is absent, otherwise valueKind; the misfit is the weighted mean square residual before this
// step.
int QZ_RayTracing::Update(TomoParams& p, double* misfit) {
  if (!p.observed || !p.weights || !p.observed->Exists() || !p.weights->Exists() || !mesh ||
      !p.values)
    return -1;
  const std::size_t C = std::size_t(cellCount);
  std::fill(cellEntries.begin(), cellEntries.end(), 0);
  std::fill(cellMean.begin(), cellMean.end(), 0.0);
  std::fill(cellLength.begin(), cellLength.end(), 0.0);
  std::fill(regionCorrection.begin(), regionCorrection.end(), 0.0);
  std::fill(regionLength.begin(), regionLength.end(), 0.0);
  const bool directional = p.anisoMode >= 2 && p.direction;
  auto factor = [&](const RaySegment& s) {
    if (!directional) return 1.0;
    const double d = CellValue(p.direction, s.cell, p.valueKind);
    return std::fabs(s.dy * std::cos(d) + s.dx * std::sin(d));
  };
  double misfitSum = 0, weightSum = 0;
  // cellMean first holds the sum of q f l over the cell's entries.
  for (const QZ_Ray& ray : rays) {
    const int i = ray.source, j = ray.receiver;
    if (i < 0 || i >= p.observed->rows || j < 0 || j >= p.observed->cols) continue;
    const double w = (*p.weights)[i][j];
    // Such pairs count neither in the misfit nor in the corrections; the length test also guards
    // the division that forms q.
    if (w < 0.1 || ray.length < 0.01f) continue;
    const double o = (*p.observed)[i][j];
    double c = 0;
    // Without a grid of computed times, the time is summed along the ray as length times value,
    // which treats p.values as slowness.
    if (p.computed && p.computed->Exists()) {
      c = (*p.computed)[i][j];
    } else {
      for (const RaySegment& s : ray.segments)
        if (s.cell >= 0 && s.cell < cellCount)
          c += s.length * CellValue(p.values, s.cell, p.valueKind) * factor(s);
    }
    const double r = o - c;
    misfitSum += r * r * w;
    weightSum += w;
    // Spreads the residual evenly along the ray: 0.5 left over on a length of 10 with weight 1
    // gives 0.05 per unit length, which summed back over the ray makes up 0.5.
    const double q = r * w / ray.length;
    int prev = -1;
    for (const RaySegment& s : ray.segments) {
      if (s.cell < 0 || s.cell >= cellCount) continue;
      const std::size_t k = std::size_t(s.cell);
      // Consecutive segments in one cell make one entry whose value is the
      // length-weighted mean of q f over them.
      if (s.cell != prev) ++cellEntries[k];
      cellMean[k] += q * factor(s) * s.length;
      cellLength[k] += s.length;
      prev = s.cell;
    }
  }
  for (std::size_t k = 0; k < C; ++k)
    if (cellEntries[k] > 0) cellMean[k] /= cellLength[k] + 1e-10;
  for (std::size_t k = 0; k < C; ++k)
    if (cellLength[k] > 0) regionLength[std::size_t(mesh->triangles[k].zone)] += cellLength[k];
  // Gives each zone the length-weighted mean of its cells. Cells with means 0.1 and 0.3 and ray
  // lengths 2 and 6 give (0.2 + 1.8) / 8 = 0.25. A zone that no ray crosses keeps 0.
  for (std::size_t k = 0; k < C; ++k) {
    const std::size_t g = std::size_t(mesh->triangles[k].zone);
    if (regionLength[g] > 0.00001)
      regionCorrection[g] += cellMean[k] * cellLength[k] / regionLength[g];
  }
  auto apply = [&](std::size_t e, double correction) {
    // A fuzzy value of 1 suppresses the step entirely, 0 lets it through in full.
    const double fz = p.fuzzy ? p.fuzzy[e] : 0.0;
    if (p.slownessUpdate == 1) {
      if (!(p.values[e] > 0)) return;  // no data or no velocity: left alone
      // Taking reciprocals swaps the bounds: the highest velocity is the lowest slowness.
      const double sMin = 1.0 / p.vHigh, sMax = 1.0 / p.vLow;
      const double step = (1 - fz) * correction, s0 = 1.0 / p.values[e];
      // An entry without a step inside the bounds keeps its value exactly.
      if (step == 0 && s0 >= sMin && s0 <= sMax) return;
      double s = step + s0;
      // The damping is the share of the overshoot removed: 1 clamps to the bound, 0 ignores it.
      // With a slowness limit of 0.5, a result of 0.6 and dampLow 0.75 the entry ends at 0.5 + 0.1
      // * 0.25 = 0.525.
      if (s < sMin) s = sMin + (s - sMin) * (1 - p.dampHigh);
      if (s > sMax) s = sMax + (s - sMax) * (1 - p.dampLow);
      if (p.anisoMode == 0 || !p.aniso) {
        p.values[e] = 1.0 / s;
      } else {
        const double v0 = p.values[e], vn = 1.0 / s, a = p.aniso[e];
        // With anisoRelax 1 the anisotropy stays as it was; with 0 the product (1 + a) * v is held
        // instead. For a = 0.2 and a velocity going from 2 to 2.5, 0 gives 1.2 * 2 / 2.5 - 1 =
        // -0.04.
        p.aniso[e] = ((a + 1) * p.anisoRelax * (vn - v0) + (a + 1) * v0) / vn - 1;
        p.values[e] = vn;
      }
    } else if (p.anisoMode < 2) {
      double v = p.values[e] + (1 - fz) * correction;
      if (p.vHigh > v) v = p.vHigh + (v - p.vHigh) * (1 - p.dampHigh);
      if (p.vLow < v) v = p.vLow + (v - p.vLow) * (1 - p.dampLow);
      p.values[e] = v;
    }
  };
  if (p.valueKind == 2) {
    std::fill(nodeSum.begin(), nodeSum.end(), 0.0);
    std::fill(nodeHits.begin(), nodeHits.end(), 0);
    // A node takes the plain mean of the zone corrections of the triangles around it: 0.1, 0.1 and
    // 0.4 give 0.2. Nodes on a zone border therefore blend both sides.
    for (std::size_t k = 0; k < C; ++k)
      for (int n : mesh->triangles[k].nodes) {
        nodeSum[std::size_t(n)] += regionCorrection[std::size_t(mesh->triangles[k].zone)];
        ++nodeHits[std::size_t(n)];
      }
    for (std::size_t n = 0; n < std::size_t(nodeCount); ++n)
      if (nodeHits[n] > 0) apply(n, nodeSum[n] / nodeHits[n]);
  } else {
    for (std::size_t k = 0; k < C; ++k)
      apply(k, regionCorrection[std::size_t(mesh->triangles[k].zone)]);
  }
  if (misfit) *misfit = weightSum > 0 ? misfitSum / weightSum : 0.0;
  return p.valueKind;
}

void QZ_RayTracing::ResampleObservations(TomoParams& p, const TomoGrid& observedCopy,
                                         const TomoGrid& computedCopy, TomoGrid& target) {
  const int S = target.rows, R = target.cols;
  const long P = long(S) * R;
  std::vector<long> usable;
  for (long k = 0; k < P; ++k)
    if (p.weights->v[std::size_t(k)] > 0.8) usable.push_back(k);
  for (int i = 0; i < S; ++i)
    for (int j = 0; j < R; ++j) {
      // A pair without a computed time, or a survey with no weight above 0.8, keeps its observed
      // time.
      if (usable.empty() || computedCopy[i][j] < 0.001) {
        target[i][j] = observedCopy[i][j];
        continue;
      }
      // Draws as the C library's rand() would, a bounded number of times;
      // then a direct pick among the usable pairs.
      long k = -1;
      for (int tries = 0; tries < 10000 && k < 0; ++tries) {
        const long d = long(random_.Next()) % P;
        if (p.weights->v[std::size_t(d)] > 0.8) k = d;
      }
      if (k < 0) k = usable[std::size_t(random_.Next()) % usable.size()];
      // Undoes the row-by-row layout: with 8 receivers, k = 19 is source 2, receiver 3.
      const int a = int(k / R), b = int(k % R);
      target[i][j] = computedCopy[i][j] + computedCopy[a][b] - observedCopy[a][b];
    }
}

// Runs N iterations on the real data, then N on each of B resamples from the same starting model,
// and from them forms the curves over the iterations. Returns -1 when an input is absent or Update
// refuses, otherwise 1.
int QZ_RayTracing::RunBootstrap(TomoParams& p, int N, int B, const std::function<bool()>& keepGoing,
                                const std::function<bool()>& stopAsked) {
  if (!p.observed || !p.weights || !p.values || !mesh) return -1;
  // The curves lie in blocks at offsets 0, 50 and 100 of p.curves, so kCurveLength above 50 would
  // make them overlap.
  N = std::clamp(N, 1, TomoParams::kCurveLength);
  B = std::max(B, 0);
  // The arrays behind values, aniso and direction must hold at least this many entries; each is
  // copied in full so that every resample can start from the same model.
  const std::size_t n = std::size_t(p.valueKind == 2 ? nodeCount : cellCount);
  const std::vector<double> v0(p.values, p.values + n);
  const std::vector<double> a0 =
      p.aniso ? std::vector<double>(p.aniso, p.aniso + n) : std::vector<double>();
  const std::vector<double> d0 =
      p.direction ? std::vector<double>(p.direction, p.direction + n) : std::vector<double>();
  auto restore = [&] {
    std::copy(v0.begin(), v0.end(), p.values);
    if (p.aniso) std::copy(a0.begin(), a0.end(), p.aniso);
    if (p.direction) std::copy(d0.begin(), d0.end(), p.direction);
  };
  const TomoGrid* obsGrid = p.observed;
  for (int it = 0; it < N; ++it) {
    // QZ_RayGrid::Trace takes its velocities from mesh->cellValues, not from p, so an update
    // reaches the next trace only when p.values points into that storage.
    Trace(nullptr, 0, &p);
    double m = 0;
    if (Update(p, &m) < 0) return -1;
    p.curves[std::size_t(100 + it)] = m;
    if (it + 1 < N && stopAsked && stopAsked()) {
      // A stop here keeps the iterations made so far and skips the resampling; the curves are then
      // formed from the real-data misfits alone.
      N = it + 1, B = 0;
      break;
    }
  }
  // These times come from the last trace, made before the final Update changed the values.
  const TomoGrid computed0 = travelTime, observed0 = *obsGrid;
  const double P = double(observed0.v.size());
  const double sigmaN = p.curves[std::size_t(100 + N - 1)];
  std::vector<double> A1(std::size_t(N), -P * B), A2(std::size_t(N), -P * B);
  TomoGrid resampled = observed0;
  int done = 0;
  for (int b = 0; b < B; ++b) {
    ResampleObservations(p, observed0, computed0, resampled);
    // Points at a local grid, so each way out of this function has to put obsGrid back, or
    // p.observed would be left dangling.
    p.observed = &resampled;
    restore();
    for (int it = 0; it < N; ++it) {
      Trace(nullptr, 0, &p);
      double m = 0;
      if (Update(p, &m) < 0) {
        p.observed = obsGrid;
        return -1;
      }
      double s1 = 0, s2 = 0;
      // s1 compares the real data with the model fitted to the resample, s2 the resample with the
      // original computed times. Times of 0.01 or less are left out as absent.
      for (std::size_t k = 0; k < observed0.v.size(); ++k) {
        if (travelTime.v[k] > 0.01) s1 += std::pow(observed0.v[k] - travelTime.v[k], 2);
        if (computed0.v[k] > 0.01) s2 += std::pow(resampled.v[k] - computed0.v[k], 2);
      }
      A1[std::size_t(it)] += m > 0 ? s1 / m : 0;
      A2[std::size_t(it)] += sigmaN > 0 ? s2 / sigmaN : 0;
    }
    ++done;
    // Asked after a complete resample, so with B above 0 at least one always enters the averages.
    if (keepGoing && !keepGoing()) break;
  }
  // A run ended early averages over the resamples it made.
  const int used = std::max(done, 1);
  for (int it = 0; it < N; ++it) {
    // Turns the starting -P * B into -P * done. With P = 64, B = 100 and an end after 40
    // resamples, -6400 + 3840 = -2560, which divided by 40 is again -64 per resample.
    A1[std::size_t(it)] += P * (B - done), A2[std::size_t(it)] += P * (B - done);
    p.curves[std::size_t(50 + it)] =
        (std::log(6.28 * p.curves[std::size_t(100 + it)]) + 1) * P + A1[std::size_t(it)] / used;
    p.curves[std::size_t(it)] = A2[std::size_t(it)] / used + p.curves[std::size_t(50 + it)];
  }
  p.iterations = N;
  p.resamples = done;
  p.observed = obsGrid;
  // Leaves the times of the real-data run in travelTime rather than those of the last resample.
  travelTime = computed0;
  return 1;
}

// ---------------------------------------------------------------- grid search

struct QZ_RayGrid::Work {
  std::vector<double> time;
  std::vector<std::uint32_t> order;
  // 0 untouched, 1 queued with a time that may still fall, 2 settled.
  std::vector<std::uint8_t> state;
  // The point a path came from and the cell it crossed to get here; -1 marks the start of a path
  // or an unreached point.
  std::vector<int> predecessor, viaCell;
  tomo_ray::PointHeap heap;
  void Reset(int n) {
    time.assign(std::size_t(n), tomo_ray::kUnreached);
    order.assign(std::size_t(n), 0);
    state.assign(std::size_t(n), 0);
    predecessor.assign(std::size_t(n), -1);
    viaCell.assign(std::size_t(n), -1);
    heap.Reset(n);
  }
};

QZ_RayGrid::QZ_RayGrid() = default;
QZ_RayGrid::~QZ_RayGrid() = default;

void QZ_RayGrid::Clear() {
  QZ_RayTracing::Clear();
  px_.clear(), py_.clear(), slowness_.clear();
  pointCount_ = 0;
}

bool QZ_RayGrid::Init(QZ_Mesh2DSeis* m, LObsData* obs, int lineNodes) {
  if (!QZ_RayTracing::Init(m, obs, lineNodes)) return false;
  lineNodes_ = std::clamp(lineNodes, 0, 200);
  firstReceiver_ = sourceCount;
  firstNode_ = sourceCount + receiverCount;
  firstLinePoint_ = firstNode_ + nodeCount;
  // Counted in long and checked before the narrowing to int below.
  const long total = long(firstLinePoint_) + long(lineCount) * lineNodes_;
  if (total > 200000000L) return false;
  pointCount_ = int(total);
  px_.assign(std::size_t(pointCount_), 0), py_.assign(std::size_t(pointCount_), 0);
  for (int i = 0; i < sourceCount; ++i)
    px_[std::size_t(i)] = obs->sources[std::size_t(i)].x,
    py_[std::size_t(i)] = obs->sources[std::size_t(i)].y;
  for (int i = 0; i < receiverCount; ++i) {
    px_[std::size_t(firstReceiver_ + i)] = obs->receivers[std::size_t(i)].x;
    py_[std::size_t(firstReceiver_ + i)] = obs->receivers[std::size_t(i)].y;
  }
  for (int i = 0; i < nodeCount; ++i)
    px_[std::size_t(firstNode_ + i)] = m->nodes[std::size_t(i)].x,
                                 py_[std::size_t(firstNode_ + i)] = m->nodes[std::size_t(i)].y;
  for (int l = 0; l < lineCount; ++l) {
    const QZ_MeshNode& a = m->nodes[std::size_t(m->lines[std::size_t(l)].a)];
    const QZ_MeshNode& b = m->nodes[std::size_t(m->lines[std::size_t(l)].b)];
    for (int k = 1; k <= lineNodes_; ++k) {
      const std::size_t i = std::size_t(firstLinePoint_ + l * lineNodes_ + k - 1);
      // Even spacing without the end nodes: three points on a line from 0 to 8 lie at 2, 4 and 6.
      // The first is next to node a and the last next to node b, which TraceSource relies on.
      px_[i] = a.x + float(k) * (b.x - a.x) / float(lineNodes_ + 1);
      py_[i] = a.y + float(k) * (b.y - a.y) / float(lineNodes_ + 1);
    }
  }
  slowness_.assign(std::size_t(cellCount), 0);
  return true;
}

// Travel time of the straight step from a to b within one cell.
double QZ_RayGrid::Cost(int a, int b, int cell, bool aniso, const double* v, const double* dv,
                        const double* dir) const {
  const double ex = double(px_[std::size_t(b)]) - px_[std::size_t(a)];
  const double ey = double(py_[std::size_t(b)]) - py_[std::size_t(a)];
  const double d = std::sqrt(ex * ex + ey * ey);
  if (!aniso) {
    double c = d * slowness_[std::size_t(cell)];
    // Only cells with a crack in them pay for the intersection test.
    if (mesh->triangles[std::size_t(cell)].crackCrossings != 0) {
      QZ_MeshNode pa, pb;
      pa.x = px_[std::size_t(a)], pa.y = py_[std::size_t(a)];
      pb.x = px_[std::size_t(b)], pb.y = py_[std::size_t(b)];
      if (mesh->SegmentCrossesCrack(&pa, &pb)) c += tomo_ray::kCrackPenalty;
    }
    return c;
  }
  const double V = v[cell];
  // Nearly coincident points have no usable direction; leaving here keeps d out of the divisor
  // below.
  if (d < 0.00001) return d / V;
  const double e = 1 + dv[cell];
  const double cosPhi = (ex * std::cos(dir[cell]) + ey * std::sin(dir[cell])) / d;
  // Elliptical velocity: e * V along the cell's direction and V across it. V = 2 with dV = 0.5
  // gives 3 along and 2 across.
  const double vel = e * V / std::sqrt(e * e + cosPhi * cosPhi * (1 - e * e));
  return d / vel;
}

// Dijkstra search from one source over nodes and line points, then receivers, then the paths read
// back. If the source lies in no cell the queue stays empty, so each receiver gets the time 1e10
// and a ray of one point with length 0.
void QZ_RayGrid::TraceSource(int s, bool aniso, Work& w, std::vector<QZ_Ray>& out, double* timeRow,
                             double* lengthRow) const {
  const double* V = mesh->cellValues->V.data();
  const double* dV = mesh->cellValues->dV.data();
  const double* Dir = mesh->cellValues->Dir.data();
  w.Reset(pointCount_);
  w.time[std::size_t(s)] = 0;
  const int c0 = observations->sources[std::size_t(s)].cell;
  auto relax = [&](int v, int from, int cell, double t) {
    w.heap.Push(v, t, w.time, w.order);
    w.state[std::size_t(v)] = 1;
    w.predecessor[std::size_t(v)] = from;
    w.viaCell[std::size_t(v)] = cell;
  };
  const auto& tris = mesh->triangles;
  if (c0 >= 0 && c0 < cellCount) {
    const QZ_MeshTriangle& t = tris[std::size_t(c0)];
    for (int j = 0; j < 3; ++j)
      relax(firstNode_ + t.nodes[j], s, c0,
            Cost(s, firstNode_ + t.nodes[j], c0, aniso, V, dV, Dir));
    for (int j = 0; j < 3; ++j) {
      const int base = firstLinePoint_ + t.lines[j] * lineNodes_;
      for (int k = 0; k < lineNodes_; ++k) {
        const double c = Cost(s, base + k, c0, aniso, V, dV, Dir);
        if (c < w.time[std::size_t(base + k)]) relax(base + k, s, c0, c);
      }
    }
  }
  // Points on u's own line (or on a line from u's node) are relaxed through
  // their neighbour only: a straight run along a line costs the same in one
  // step as through its points, so the times do not change.
  const auto& lines = mesh->lines;
  auto expandCell = [&](int u, int uNode, int uLine, int uK, int cell) {
    const QZ_MeshTriangle& t = tris[std::size_t(cell)];
    const double tu = w.time[std::size_t(u)];
    auto offer = [&](int q) {
      // Step costs are not negative, so a settled point cannot be improved and must not be queued
      // again.
      if (w.state[std::size_t(q)] == 2) return;
      const double c = tu + Cost(u, q, cell, aniso, V, dV, Dir);
      if (c < w.time[std::size_t(q)]) relax(q, u, cell, c);
    };
    for (int j = 0; j < 3; ++j) {
      offer(firstNode_ + t.nodes[j]);
      const int l = t.lines[j];
      const int base = firstLinePoint_ + l * lineNodes_;
      if (l == uLine) {
        if (uK > 0) offer(base + uK - 1);
        if (uK + 1 < lineNodes_) offer(base + uK + 1);
      } else if (uNode >= 0 && lines[std::size_t(l)].a == uNode) {
        if (lineNodes_ > 0) offer(base);
      } else if (uNode >= 0 && lines[std::size_t(l)].b == uNode) {
        if (lineNodes_ > 0) offer(base + lineNodes_ - 1);
      } else {
        for (int k = 0; k < lineNodes_; ++k) offer(base + k);
      }
    }
  };
  while (!w.heap.Empty()) {
    const int u = w.heap.Pop(w.time, w.order);
    w.state[std::size_t(u)] = 2;
    // Sources and receivers are never queued, so a number below firstLinePoint_ is a node.
    if (u < firstLinePoint_) {
      const int node = u - firstNode_;
      const QZ_MeshNode& n = mesh->nodes[std::size_t(node)];
      for (int k = 0; k < n.triangleCount; ++k) expandCell(u, node, -1, -1, n.triangles[k]);
    } else {
      // With lineNodes_ 0 there are no line points, so this branch and its divisions are not
      // reached.
      const int line = (u - firstLinePoint_) / lineNodes_, k0 = (u - firstLinePoint_) % lineNodes_;
      const QZ_MeshLine& l = lines[std::size_t(line)];
      for (int k = 0; k < l.triangleCount && k < 2; ++k)
        expandCell(u, -1, line, k0, l.triangles[k]);
    }
  }
  // Receivers last: reached from the points of their cell, never relaying.
  for (int r = 0; r < receiverCount; ++r) {
    const int rp = firstReceiver_ + r;
    const int c = observations->receivers[std::size_t(r)].cell;
    if (c >= 0 && c < cellCount) {
      const QZ_MeshTriangle& t = tris[std::size_t(c)];
      auto offer = [&](int from) {
        if (w.time[std::size_t(from)] >= tomo_ray::kUnreached) return;
        const double tt = w.time[std::size_t(from)] + Cost(from, rp, c, aniso, V, dV, Dir);
        if (tt < w.time[std::size_t(rp)]) {
          w.time[std::size_t(rp)] = tt;
          w.predecessor[std::size_t(rp)] = from;
          w.viaCell[std::size_t(rp)] = c;
        }
      };
      for (int j = 0; j < 3; ++j) {
        offer(firstNode_ + t.nodes[j]);
        const int base = firstLinePoint_ + t.lines[j] * lineNodes_;
        for (int k = 0; k < lineNodes_; ++k) offer(base + k);
      }
    }
    timeRow[r] = w.time[std::size_t(rp)];
    QZ_Ray ray;
    ray.source = s, ray.receiver = r;
    int a = rp;
    // Walks from the receiver back to the source. A path source, P, Q, receiver is stored as
    // segments ending at receiver, Q and P, followed by the bare source point. The direction of
    // each segment points the way the wave travels.
    while (w.predecessor[std::size_t(a)] != -1) {
      const int p = w.predecessor[std::size_t(a)];
      RaySegment seg;
      seg.x = px_[std::size_t(a)], seg.y = py_[std::size_t(a)];
      const float ex = px_[std::size_t(a)] - px_[std::size_t(p)];
      const float ey = py_[std::size_t(a)] - py_[std::size_t(p)];
      seg.length = std::sqrt(ex * ex + ey * ey);
      if (seg.length > 0) seg.dx = ex / seg.length, seg.dy = ey / seg.length;
      seg.cell = w.viaCell[std::size_t(a)];
      ray.length += seg.length;
      ray.segments.push_back(seg);
      a = p;
    }
    RaySegment end;
    end.x = px_[std::size_t(a)], end.y = py_[std::size_t(a)];
    ray.segments.push_back(end);
    lengthRow[r] = ray.length;
    out.push_back(std::move(ray));
  }
}

// Traces the listed sources, skipping numbers out of range, or all of them when the list is null.
// Returns false without values on the mesh or after a stop.
bool QZ_RayGrid::Trace(const int* sourceList, int count, const TomoParams* params) {
  if (!mesh || !observations || !mesh->HasValues()) return false;
  // Refreshed at each call because the velocities may have changed since the last one; the
  // anisotropic costs read V itself instead.
  for (int c = 0; c < cellCount; ++c)
    slowness_[std::size_t(c)] = 1.0 / mesh->cellValues->V[std::size_t(c)];
  rays.clear();
  traced_ = 0;
  std::vector<int> list;
  if (sourceList) {
    for (int i = 0; i < count; ++i)
      if (sourceList[i] >= 0 && sourceList[i] < sourceCount) list.push_back(sourceList[i]);
  } else {
    for (int i = 0; i < sourceCount; ++i) list.push_back(i);
  }
  const bool aniso = params && params->anisoMode != 0;
  std::vector<std::vector<QZ_Ray>> perSource(list.size());
  const int n = int(list.size());
  // Small graphs trace serially: a thread team costs more than it saves.
  const bool parallel = threads_ != 1 && n > 1 && (threads_ > 1 || double(pointCount_) * n > 2e5);
#pragma omp parallel if (parallel) num_threads(threads_ > 0 ? threads_ : TomoRayThreads())
  {
    Work w;
#pragma omp for schedule(dynamic, 1)
    for (int i = 0; i < n; ++i) {
      // An OpenMP loop cannot be broken out of, so after a stop the remaining sources are passed
      // over one by one.
      if (StopAsked()) continue;
      TraceSource(list[std::size_t(i)], aniso, w, perSource[std::size_t(i)],
                  travelTime[list[std::size_t(i)]], rayLength[list[std::size_t(i)]]);
      SourceTraced(n);
    }
  }
  // A stopped trace leaves rays empty, though travelTime and rayLength may already hold new rows
  // for the sources that finished.
  if (StopAsked()) return false;
  // Joined in list order after the threads are done, so the order of rays does not depend on which
  // source finished first.
  for (auto& v : perSource)
    for (QZ_Ray& r : v) rays.push_back(std::move(r));
  return true;
}
