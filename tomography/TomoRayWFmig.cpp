/*
 * Traces seismic rays by moving a wavefront through the model in equal time steps and then walking
 * back from each receiver to the source. Rasterize turns the mesh velocities into a regular grid
 * and derives the step sizes; Propagate builds the fronts of one source with Advance, storing with
 * each point its parents on the front before; BackTrace follows those parents from a receiver.
 * Trace runs this for all sources, joins the paths and cuts them into ray segments by mesh cell.
 * Init and then Rasterize must have succeeded before V, CellAt or Propagate can be used.
 */
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "platform/DC.h"
#include "tomography/TomoMesh.h"
#include "tomography/TomoRay.h"

namespace tomo_wfm {

constexpr double kAngleStep = 0.05235987755982988;  // 3 degrees
// This bound lets the loop reach 270 degrees, the same direction as its start at -90, so an uncut
// ring closes on itself.
constexpr double kAngleEnd = 4.76474885794452;      // -pi/2 + 2 pi + a little
// Bounds that end a propagation that would not end by itself: points of all
// fronts of one source.
constexpr std::size_t kMaxPoints = 8000000;

// Positive when b points to the left of a, that is, counter-clockwise from it with x right and y
// up. The receiver test and the spacing test both depend on this sign.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace tomo_wfm

QZ_RayWFmig::QZ_RayWFmig() = default;
QZ_RayWFmig::~QZ_RayWFmig() = default;

// With nx and ny at zero the clamps in CellAt and V would get an upper bound of -1, so neither may
// be called again until Init and Rasterize have run.
void QZ_RayWFmig::Clear() {
  QZ_RayTracing::Clear();
  cellMap.clear(), vRaster.clear(), pathPoints.clear(), pathStart.clear();
  last_ = Fronts{};
  nx = ny = 0;
}

bool QZ_RayWFmig::Init(QZ_Mesh2DSeis* m, LObsData* obs, int option) {
  if (!QZ_RayTracing::Init(m, obs, option)) return false;
  if (m->cellValues)
    cellV = m->cellValues->V.data(), cellDv = m->cellValues->dV.data(),
    cellDir = m->cellValues->Dir.data();
  if (m->nodeValues)
    nodeV = m->nodeValues->V.data(), nodeDv = m->nodeValues->dV.data(),
    nodeDir = m->nodeValues->Dir.data();
  const double W = m->width, H = m->height;
  // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
  if (!(W > 0) || !(H > 0)) return false;
  // Gives roughly 10000 square raster cells whatever the shape of the model. A model of 200 by 50
  // gets h = 1, nx = 200 and ny = 50.
  h = std::sqrt(W * H / 10000);
  // A side more than 10000 times shorter than the other would truncate to zero cells, hence the
  // lower limit of 1.
  nx = std::max(1, int(W / h)), ny = std::max(1, int(H / h));
  // The extra entry closes the range of the last ray. With all entries zero, PathOf returns an
  // empty path for each pair until Trace has filled the table.
  pathStart.assign(std::size_t(sourceCount) * std::size_t(receiverCount) + 1, 0);
  return true;
}

bool QZ_RayWFmig::Rasterize() {
  if (!mesh->nodeValues || !mesh->cellValues) return false;
  // The pointers are taken again on each call, because those from Init dangle if the value arrays
  // have been reallocated since.
  nodeV = mesh->nodeValues->V.data(), nodeDv = mesh->nodeValues->dV.data();
  nodeDir = mesh->nodeValues->Dir.data();
  cellV = mesh->cellValues->V.data(), cellDv = mesh->cellValues->dV.data();
  cellDir = mesh->cellValues->Dir.data();
  QZ_Var1D var;
  var.Attach("V(Node)", "km/sec", mesh->nodeValues->V.data(), nullptr, nodeCount, 0, 0, 0, 1, 0, 0);
  if (!mesh->RasterizeNodeValues(&var, vRaster, nx, ny, h, cellMap, &meanV, 0)) return false;
  if (!(meanV > 0)) return false;
  // The target point spacing is 1% of the longer side, and dt is the time to cover it at the mean
  // velocity. For a model of 100 by 40 and a mean velocity of 2, ds = 1 and dt = 0.5.
  ds = float(0.01 * std::max(mesh->width, mesh->height));
  dt = float(ds / meanV);
  return ds > 0 && dt > 0;
}

int QZ_RayWFmig::CellAt(double x, double y) const {
  const int i = std::clamp(int((x - mesh->x0) / h), 0, nx - 1);
  const int j = std::clamp(int((y - mesh->y0) / h), 0, ny - 1);
  // The raster is stored column by column, so y runs fastest: i = 3, j = 1 with ny = 50 reads
  // entry 151. The result can be negative, which callers test before they index cell arrays with
  // it.
  return cellMap[std::size_t(i) * std::size_t(ny) + std::size_t(j)];
}

double QZ_RayWFmig::V(double x, double y) const {
  // Truncation towards zero, as the lookup is defined, then clamped.
  const int i = std::clamp(int((x - mesh->x0) / h), 0, nx - 1);
  // Points outside the extent take the value of the nearest border cell, which lets a front run on
  // past the edge of the model.
  const int j = std::clamp(int((y - mesh->y0) / h), 0, ny - 1);
  return vRaster[std::size_t(i) * std::size_t(ny) + std::size_t(j)];
}

// The advance of segment (a, b): Huygens circles of radii va dt and vb dt
// round a and b and their common tangent on the outer side. Returns a's
// step; n the unit direction, stepB b's step.
double QZ_RayWFmig::Advance(const FrontPoint& a, const FrontPoint& b,
                            const std::vector<FrontPoint>& pts, bool aniso, double& nxo,
                            double& nyo, double& stepB) const {
  const double ga = V(a.x, a.y) * dt, gb = V(b.x, b.y) * dt;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double f = std::hypot(dx, dy);
  const double q = (ga - gb) * (ga - gb) + f * f;
  // Two points that practically coincide and have equal radii define no tangent, so they take the
  // other branch.
  if (q > 1e-8 && f > 0) {
    // The normal n must satisfy f (e . n) = ga - gb for both circles to touch the same line. With
    // ga = 3, gb = 1 and f = 4, c is 0.5 and n leans 60 degrees from the segment. The clamp covers
    // one circle lying inside the other, where no common tangent exists.
    const double c = std::clamp((ga - gb) / f, -1.0, 1.0), sn = std::sqrt(1 - c * c);
    const double ex = dx / f, ey = dy / f;
    // With equal radii this is (ey, -ex), the right-hand side of the direction a to b. That is
    // outward only because fronts are stored counter-clockwise; reversing the point order would
    // send them back to the source.
    nxo = c * ex + sn * ey, nyo = c * ey - sn * ex;
  } else {
    auto parentMid = [&](const FrontPoint& p, double& x, double& y) {
      // Needs parent1 to be a valid index. Ring points have parent 0, the source, so the fallback
      // direction for them leads away from the source.
      const FrontPoint& pp = pts[std::size_t(p.parent1)];
      x = pp.x, y = pp.y;
    };
    double pax, pay, pbx, pby;
    parentMid(a, pax, pay), parentMid(b, pbx, pby);
    const double mx = (double(a.x) + b.x) / 2 - (pax + pbx) / 2;
    const double my = (double(a.y) + b.y) / 2 - (pay + pby) / 2;
    const double mn = std::hypot(mx, my);
    nxo = mn > 0 ? mx / mn : 1, nyo = mn > 0 ? my / mn : 0;
  }
  double sa = ga, sb = gb;
  if (aniso && cellDv && cellDir) {
    // Elliptic anisotropy (axis Dir, (1 + dV) v along it, v across): the
    // front moves along its normal n at the phase velocity
    // v sqrt(e^2 w^2 + 1 - w^2), w the cosine between n and the axis.
    auto step = [&](const FrontPoint& p, double base) {
      const int c = CellAt(p.x, p.y);
      // Without a mesh cell under the point there is no anisotropy to read, so the isotropic step
      // stands.
      if (c < 0) return base;
      const double e = 1 + cellDv[c];
      const double w = std::sin(cellDir[c]) * nyo + std::cos(cellDir[c]) * nxo;
      return base * std::sqrt(e * e * w * w + 1 - w * w);
    };
    sa = step(a, ga), sb = step(b, gb);
  }
  stepB = sb;
  return sa;
}

void QZ_RayWFmig::Propagate(int source, bool aniso, Fronts& f) const {
  f.points.clear(), f.frontStart.clear();
  // A parent of -1 marks a receiver that no front has reached yet; BackTrace and Trace both test
  // for it.
  f.receiverHits.assign(std::size_t(receiverCount), FrontPoint{0, 0, -1, -1, 0});
  f.hitTime.assign(std::size_t(receiverCount), 0);
  f.frontCount = 0, f.source = source, f.pseudoFront = 0;
  if (source < 0 || source >= sourceCount) return;
  const LObsPoint& S = observations->sources[std::size_t(source)];
  const double xmin = mesh->x0, xmax = mesh->x1, ymin = mesh->y0, ymax = mesh->y1;
  std::vector<FrontPoint>& P = f.points;
  // The source must stay at index 0: ring points name it as their parent, and BackTrace stops when
  // it gets there.
  P.push_back({S.x, S.y, 0, 0, 1});
  // Front k occupies the points from frontStart[k] up to, but not including, frontStart[k + 1].
  // Once the ring is in, frontStart has frontCount entries, and the newest front is number
  // frontCount - 2.
  f.frontStart.push_back(1);
  // The initial front: a circle of radius 2 v dt (an ellipse with elliptic
  // anisotropy), cut by the extent widened by a margin.
  const double r = 2 * V(S.x, S.y) * dt;
  // About 0.105 r, roughly twice the distance between neighbouring ring points, so a cut front
  // still reaches a little beyond the border.
  const double m = 2 * r * std::sin(3 * M_PI / 180);
  const int c0 = CellAt(S.x, S.y);
  std::vector<FrontPoint> ring;
  int gap = -1, n = 0;
  for (double a = -M_PI / 2; a < tomo_wfm::kAngleEnd; a += tomo_wfm::kAngleStep, ++n) {
    double ra = r;
    // Elliptic anisotropy: the ellipse reached in 2 dt, the ray velocity
    // e v / sqrt(e^2 + cos^2(a - Dir) (1 - e^2)) in the direction a.
    if (aniso && c0 >= 0 && cellV && cellDv && cellDir) {
      const double e = 1 + cellDv[c0], ca = std::cos(a - cellDir[c0]);
      ra = 2 * dt * e * cellV[c0] / std::sqrt(e * e + ca * ca * (1 - e * e));
    }
    const double x = S.x + ra * std::cos(a), y = S.y + ra * std::sin(a);
    if (x < xmin - m || x > xmax + m || y < ymin - m || y > ymax + m) {
      // Holds the number of points kept before the latest skipped direction, which is the index of
      // the first point after it.
      gap = int(ring.size());
      continue;
    }
    ring.push_back({float(x), float(y), 0, 0, 1});
  }
  if (ring.size() < 2) return;
  // A gap inside the sequence: the front starts just after it (open front).
  if (gap > 0 && gap < int(ring.size())) std::rotate(ring.begin(), ring.begin() + gap, ring.end());
  P.insert(P.end(), ring.begin(), ring.end());
  f.frontStart.push_back(int(P.size()));
  // The count starts at 2 because the ring lies at time 2 dt. The newest front thus stands at
  // frontCount * dt, which the arrival times rely on.
  f.frontCount = 2;
  const double DS = ds;
  // A bound on the fronts from the model size and dt: the slowest raster
  // velocity crosses the model's diagonal twice.
  double vmin = meanV;
  // Zero or negative raster values are left out, as they would make the bound on the number of
  // fronts meaningless.
  for (double v : vRaster)
    if (v > 0) vmin = std::min(vmin, v);
  const double diag = std::hypot(xmax - xmin, ymax - ymin);
  const int maxFronts = int(std::min(1e6, 4 * diag / (vmin * dt) + 10));
  int unhit = receiverCount;
  std::vector<double> sx, sy, sa, sb;
  while (true) {
    const int c0i = f.frontStart[std::size_t(f.frontCount - 2)];
    const int c1i = f.frontStart[std::size_t(f.frontCount - 1)];
    // a. receivers between this front and the one before.
    for (int q = c0i; q + 1 < c1i && unhit > 0; ++q) {
      const FrontPoint& Q0 = P[std::size_t(q)];
      const FrontPoint& Q1 = P[std::size_t(q + 1)];
      // The points k0 to k1 of the previous front are the stretch that this segment grew from,
      // including points whose successors were merged away. Ring segments have parent 0 at both
      // ends and are skipped.
      const int k0 = Q0.parent1, k1 = Q1.parent2;
      if (k1 <= k0) continue;
      double lx = std::min(Q0.x, Q1.x), hx = std::max(Q0.x, Q1.x);
      double ly = std::min(Q0.y, Q1.y), hy = std::max(Q0.y, Q1.y);
      for (int k = k0; k <= k1; ++k) {
        lx = std::min(lx, double(P[std::size_t(k)].x)),
        hx = std::max(hx, double(P[std::size_t(k)].x));
        ly = std::min(ly, double(P[std::size_t(k)].y)),
        hy = std::max(hy, double(P[std::size_t(k)].y));
      }
      for (int rr = 0; rr < receiverCount; ++rr) {
        FrontPoint& hit = f.receiverHits[std::size_t(rr)];
        // The first front to sweep over a receiver wins; later passes do not replace its hit.
        if (hit.parent1 >= 0) continue;
        const double Rx = observations->receivers[std::size_t(rr)].x;
        const double Ry = observations->receivers[std::size_t(rr)].y;
        // A cheap box test first, since the loop visits each receiver for each segment of the
        // front.
        if (Rx < lx || Rx > hx || Ry < ly || Ry > hy) continue;
        for (int k = k0; k < k1; ++k) {
          const FrontPoint& A = P[std::size_t(k)];
          const FrontPoint& D = P[std::size_t(k + 1)];
          // In this order the corners run counter-clockwise for a front moving outward, so an
          // inside point has no negative cross product. Points exactly on an edge count as inside.
          const FrontPoint* quad[4] = {&A, &Q0, &Q1, &D};
          bool inside = true;
          for (int e = 0; e < 4 && inside; ++e) {
            const FrontPoint& u = *quad[e];
            const FrontPoint& w = *quad[(e + 1) % 4];
            if (tomo_wfm::Cross(double(w.x) - u.x, double(w.y) - u.y, Rx - u.x, Ry - u.y) < 0)
              inside = false;
          }
          if (!inside) continue;
          const FrontPoint& K2 = P[std::size_t(k1)];
          const double ddx = double(K2.x) - A.x, ddy = double(K2.y) - A.y;
          const double L = std::hypot(ddx, ddy) + 1e-10;
          hit.x = float(Rx), hit.y = float(Ry);
          hit.parent1 = k, hit.parent2 = k1;
          // The weight is 1 at A and 0 at K2, by projection on the line between them. With A = (0,
          // 0), K2 = (4, 0) and the receiver at (1, 2) it is 1 - 4/16 = 0.75, which puts the
          // parent point at (1, 0).
          hit.weight = float(1 - ((Rx - A.x) * ddx + (Ry - A.y) * ddy) / (L * L));
          const double tl = std::hypot(double(Q1.x) - Q0.x, double(Q1.y) - Q0.y) + 1e-10;
          const double tx = (double(Q1.x) - Q0.x) / tl, ty = (double(Q1.y) - Q0.y) / tl;
          const double md = (Ry - Q0.y) * tx - (Rx - Q0.x) * ty;
          // The distance behind the front at the receiver's own velocity.
          const double vr = V(Rx, Ry);
          // For example, front 10 with dt = 0.02 stands at 0.2; a receiver 0.05 behind it, where
          // the velocity is 2.5, was reached 0.02 earlier, at 0.18.
          f.hitTime[std::size_t(rr)] = f.frontCount * double(dt) - md / vr;
          --unhit;
          break;
        }
      }
    }
    if (unhit <= 0) break;
    // b. the front has left the model.
    const int size = c1i - c0i;
    int outside = 0;
    for (int q = c0i; q < c1i; ++q)
      if (mesh->IsOutsideExtent(P[std::size_t(q)].x, P[std::size_t(q)].y)) ++outside;
    // Stops when fewer than two points are still inside. This comes after the receiver search so
    // that the last front can still register hits.
    if (outside > size - 2) break;
    if (f.frontCount - 1 >= maxFronts) break;
    // c. the next front.
    const int segs = size - 1;
    sx.assign(std::size_t(segs), 0), sy.assign(std::size_t(segs), 0);
    sa.assign(std::size_t(segs), 0), sb.assign(std::size_t(segs), 0);
    // All segment steps are worked out before any point is added, since each inner point needs the
    // results of both its neighbouring segments.
    for (int s = 0; s < segs; ++s) {
      double ux, uy, stepB;
      sa[std::size_t(s)] =
          Advance(P[std::size_t(c0i + s)], P[std::size_t(c0i + s + 1)], P, aniso, ux, uy, stepB);
      sb[std::size_t(s)] = stepB, sx[std::size_t(s)] = ux, sy[std::size_t(s)] = uy;
    }
    const int start = int(P.size());
    if (P.size() + std::size_t(2 * size) > tomo_wfm::kMaxPoints) break;
    for (int i = 0; i < size; ++i) {
      const int q = c0i + i;
      double ux, uy, st;
      if (i == 0) {
        ux = sx[0], uy = sy[0], st = sa[0];
      } else if (i == size - 1) {
        ux = sx[std::size_t(i - 1)], uy = sy[std::size_t(i - 1)], st = sb[std::size_t(i - 1)];
      } else {
        // Adding the unit normals and rescaling gives the bisector: (1, 0) and (0, 1) become
        // (0.707, 0.707). If they cancel exactly, the sum stays zero and the point does not move.
        ux = sx[std::size_t(i - 1)] + sx[std::size_t(i)];
        uy = sy[std::size_t(i - 1)] + sy[std::size_t(i)];
        const double un = std::hypot(ux, uy);
        if (un > 0) ux /= un, uy /= un;
        st = (sb[std::size_t(i - 1)] + sa[std::size_t(i)]) / 2;
      }
      const FrontPoint& Q = P[std::size_t(q)];
      // The new point is built from Q before push_back can reallocate the storage, and Q is not
      // used afterwards. Both parents are the point it came from, so its weight has no effect.
      P.push_back({float(Q.x + st * ux), float(Q.y + st * uy), q, q, 1});
    }
    f.frontStart.push_back(int(P.size()));
    ++f.frontCount;
    // e. regularise: merge points that come too close (or cross), fill gaps.
    auto parentPoint = [&](const FrontPoint& p, double& x, double& y) {
      const FrontPoint& a = P[std::size_t(p.parent1)];
      const FrontPoint& b = P[std::size_t(p.parent2)];
      x = p.weight * a.x + (1 - p.weight) * b.x, y = p.weight * a.y + (1 - p.weight) * b.y;
    };
    // Erasing and inserting affect only the newest front at the end of P, so parent indices, which
    // refer to earlier fronts, stay valid.
    for (int q = start; q + 1 < int(P.size());) {
      const FrontPoint& A = P[std::size_t(q)];
      const FrontPoint& B = P[std::size_t(q + 1)];
      double px, py;
      parentPoint(A, px, py);
      double dx = A.x - px, dy = A.y - py;
      const double dn = std::hypot(dx, dy);
      if (dn > 0) dx /= dn, dy /= dn;
      // The gap to the next point, measured across A's direction of travel in units of ds. It
      // turns negative when the two points have changed order.
      const double md = tomo_wfm::Cross(dx, dy, double(B.x) - A.x, double(B.y) - A.y) / DS;
      if (md < 0.05 && int(P.size()) - start > 2) {
        // A clear crossing removes both points, a mere crowding only A. The tests keep at least
        // two points, and the front's last point is never erased.
        const int drop = md <= -0.05 && q + 2 < int(P.size()) && int(P.size()) - start > 3 ? 2 : 1;
        P.erase(P.begin() + q, P.begin() + q + drop);
        // Steps back because the removal has made new neighbours, which must be checked in turn.
        q = std::max(start, q - drop - 1);
        continue;
      }
      // With ds = 0.1 a gap of 0.25 gives 2.5 and gets a midpoint. The parent test allows this
      // only between descendants of adjacent points, which also stops a second insertion into the
      // same gap on this front.
      if (md > 2 && B.parent1 == A.parent2 + 1) {
        FrontPoint mid{(A.x + B.x) / 2, (A.y + B.y) / 2, A.parent2, B.parent1, 0.5f};
        P.insert(P.begin() + q + 1, mid);
      }
      ++q;
    }
    // The end recorded before the merging no longer holds once points have been erased or
    // inserted.
    f.frontStart.back() = int(P.size());
    if (int(P.size()) - start < 2) break;
  }
  // 3. the receivers' pseudo-front after the last front.
  f.pseudoFront = int(P.size());
  P.insert(P.end(), f.receiverHits.begin(), f.receiverHits.end());
}

// Appends the path from the receiver back to the source, one point for each front crossed. A
// receiver that was not hit adds nothing, and this test must come before its parents of -1 are
// used as indices.
void QZ_RayWFmig::BackTrace(const Fronts& f, int receiver,
                            std::vector<std::array<float, 2>>& out) const {
  const std::vector<FrontPoint>& P = f.points;
  const FrontPoint& hit = f.receiverHits[std::size_t(receiver)];
  if (hit.parent1 < 0) return;
  int d = f.pseudoFront + receiver, b = d;
  double e = 1;
  double X = hit.x, Y = hit.y;
  out.push_back({float(X), float(Y)});
  auto parentPoint = [&](int i, double& x, double& y) {
    const FrontPoint& p = P[std::size_t(i)];
    const FrontPoint& a = P[std::size_t(p.parent1)];
    const FrontPoint& c = P[std::size_t(p.parent2)];
    x = p.weight * a.x + (1 - p.weight) * c.x, y = p.weight * a.y + (1 - p.weight) * c.y;
  };
  // Each pass goes back one front, so the front count bounds the walk.
  for (int guard = 0; guard <= f.frontCount + 2; ++guard) {
    double ax, ay, bx, by;
    parentPoint(d, ax, ay), parentPoint(b, bx, by);
    // The path point lies between d and b with weight e on d; both are mapped to the previous
    // front and mixed with the same weight.
    X = e * ax + (1 - e) * bx, Y = e * ay + (1 - e) * by;
    out.push_back({float(X), float(Y)});
    d = P[std::size_t(d)].parent1, b = P[std::size_t(b)].parent2;
    if (d > b) std::swap(d, b);
    if (d <= 0) break;
    if (d == b) {
      e = 1;
      continue;
    }
    // The segment of [d, b] nearest to the path point.
    double best = 1e300, bestT = 0;
    int bestK = d;
    for (int k = d; k < b; ++k) {
      const FrontPoint& p0 = P[std::size_t(k)];
      const FrontPoint& p1 = P[std::size_t(k + 1)];
      const double sx = double(p1.x) - p0.x, sy = double(p1.y) - p0.y;
      const double L2 = sx * sx + sy * sy;
      double t = L2 > 0 ? ((X - p0.x) * sx + (Y - p0.y) * sy) / L2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double dd = std::hypot(p0.x + t * sx - X, p0.y + t * sy - Y);
      if (dd < best) best = dd, bestT = t, bestK = k;
    }
    d = bestK, b = bestK + 1;
    const FrontPoint& p0 = P[std::size_t(d)];
    const FrontPoint& p1 = P[std::size_t(b)];
    // The weight belongs to d, while bestT is measured from d towards b: bestT = 0.25 gives e =
    // 0.75. A segment of almost no length simply uses d.
    e = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y) < 1e-8 ? 1 : 1 - bestT;
  }
}

void QZ_RayWFmig::PropagateWavefront(int source, const TomoParams* params) {
  if (!mesh || !observations || vRaster.empty()) return;
  // The result is kept in last_ so that DrawRays can show these fronts without computing them
  // again.
  Propagate(source, params && params->anisoMode == 1, last_);
  lastAniso_ = params && params->anisoMode == 1;
}

// The source list and count are ignored; all sources are traced. The result is false when the
// raster cannot be built or a stop was asked for.
bool QZ_RayWFmig::Trace(const int* /*sourceList*/, int /*count*/, const TomoParams* params) {
  if (!mesh || !observations || !Rasterize()) return false;
  const bool aniso = params && params->anisoMode == 1;
  lastAniso_ = aniso;
  traced_ = 0;
  const int S = sourceCount, R = receiverCount;
  std::vector<std::vector<std::array<float, 2>>> paths(static_cast<std::size_t>(S));
  std::vector<std::vector<std::int64_t>> starts(static_cast<std::size_t>(S));
  // Threads share no output: each has its own Fronts, and each source writes only its own path,
  // its own starts and its own row of travelTime.
  const bool parallel = threads_ != 1 && S > 1;
#pragma omp parallel if (parallel) num_threads(threads_ > 0 ? threads_ : TomoRayThreads())
  {
    Fronts f;
#pragma omp for schedule(dynamic, 1)
    for (int i = 0; i < S; ++i) {
      // An OpenMP loop may not be left with break, so after a stop request the remaining sources
      // are passed over one by one.
      if (StopAsked()) continue;
      Propagate(i, aniso, f);
      auto& path = paths[std::size_t(i)];
      auto& st = starts[std::size_t(i)];
      st.resize(std::size_t(R) + 1);
      for (int j = 0; j < R; ++j) {
        st[std::size_t(j)] = std::int64_t(path.size());
        BackTrace(f, j, path);
        // A receiver that was not reached gets a travel time of 0 and an empty path.
        travelTime[i][j] =
            f.receiverHits[std::size_t(j)].parent1 >= 0 ? f.hitTime[std::size_t(j)] : 0;
      }
      st[std::size_t(R)] = std::int64_t(path.size());
      SourceTraced(S);
    }
  }
  if (StopAsked()) return false;
  pathPoints.clear();
  pathStart.assign(std::size_t(S) * std::size_t(R) + 1, 0);
  // Joining in source order makes the layout independent of thread scheduling. If source 0 has 40
  // points, a path starting at 12 within source 1 starts at 52 overall.
  for (int i = 0; i < S; ++i) {
    const std::int64_t base = std::int64_t(pathPoints.size());
    for (int j = 0; j < R; ++j)
      pathStart[std::size_t(i) * std::size_t(R) + std::size_t(j)] =
          base + starts[std::size_t(i)][std::size_t(j)];
    pathPoints.insert(pathPoints.end(), paths[std::size_t(i)].begin(), paths[std::size_t(i)].end());
  }
  pathStart[std::size_t(S) * std::size_t(R)] = std::int64_t(pathPoints.size());
  // The threads' fronts are gone by now, so the last source is propagated once more for display.
  if (S > 0) Propagate(S - 1, aniso, last_);
  // Rays: one segment per run of path points in one cell.
  rays.clear();
  for (int i = 0; i < S; ++i)
    for (int j = 0; j < R; ++j) {
      rayLength[i][j] = 0;
      const std::size_t k = std::size_t(i) * std::size_t(R) + std::size_t(j);
      const std::int64_t a = pathStart[k], b = pathStart[k + 1];
      if (b - a < 2) continue;
      QZ_Ray ray;
      ray.source = i, ray.receiver = j;
      RaySegment seg;
      seg.x = pathPoints[std::size_t(a)][0], seg.y = pathPoints[std::size_t(a)][1];
      seg.cell = CellAt(seg.x, seg.y);
      double total = 0, segLen = 0;
      for (std::int64_t p = a + 1; p < b; ++p) {
        const auto& p0 = pathPoints[std::size_t(p - 1)];
        const auto& p1 = pathPoints[std::size_t(p)];
        const double l = std::hypot(double(p1[0]) - p0[0], double(p1[1]) - p0[1]);
        total += l, segLen += l;
        const int c = CellAt(p1[0], p1[1]);
        // The step that enters a new cell is counted in the segment being left. For points in
        // cells 7, 7, 9, 9 the first segment runs to the third point and the second from there to
        // the fourth. A change at the very last point opens no new segment.
        if (c != seg.cell && p + 1 < b) {
          const double dx = double(p1[0]) - seg.x, dy = double(p1[1]) - seg.y;
          const double dn = std::hypot(dx, dy);
          if (dn > 0) seg.dx = float(dx / dn), seg.dy = float(dy / dn);
          // The length follows the path through its points, while dx and dy give the straight
          // direction between the ends, so the length can exceed that distance.
          seg.length = float(segLen);
          ray.segments.push_back(seg);
          seg = RaySegment{};
          seg.x = p1[0], seg.y = p1[1], seg.cell = c;
          segLen = 0;
        }
      }
      const auto& last = pathPoints[std::size_t(b - 1)];
      const double dx = double(last[0]) - seg.x, dy = double(last[1]) - seg.y;
      const double dn = std::hypot(dx, dy);
      if (dn > 0) seg.dx = float(dx / dn), seg.dy = float(dy / dn);
      seg.length = float(segLen);
      ray.segments.push_back(seg);
      // A closing entry that carries only the end position, so a ray has one more entry than it
      // has real segments.
      RaySegment end;
      end.x = last[0], end.y = last[1];
      ray.segments.push_back(end);
      ray.length = float(total);
      rayLength[i][j] = total;
      rays.push_back(std::move(ray));
    }
  return true;
}

std::vector<std::array<float, 2>> QZ_RayWFmig::PathOf(int s, int r) const {
  if (s < 0 || s >= sourceCount || r < 0 || r >= receiverCount || pathStart.empty()) return {};
  const std::size_t k = std::size_t(s) * std::size_t(receiverCount) + std::size_t(r);
  if (k + 1 >= pathStart.size()) return {};
  return {pathPoints.begin() + pathStart[k], pathPoints.begin() + pathStart[k + 1]};
}

void QZ_RayWFmig::DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                           int source) const {
  if (!mesh || !observations) return;
  const double xmin = float(mesh->x0), ymin = float(mesh->y0);
  auto X = [&](double x) { return int(originX + (x - xmin) * scaleX); };
  auto Y = [&](double y) { return int(originY + (y - ymin) * scaleY); };
  {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 255, 0)));
    QZ_RayTracing::DrawRays(dc, originX, originY, scaleX, scaleY, source);
  }
  // A negative source draws the raw paths of all rays over the segmented ones and shows no fronts.
  if (source < 0) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(255, 0, 0)));
    std::vector<platform::POINT> pts;
    for (std::size_t k = 0; k + 1 < pathStart.size(); ++k) {
      pts.clear();
      for (std::int64_t p = pathStart[k]; p < pathStart[k + 1]; ++p)
        pts.push_back({X(pathPoints[std::size_t(p)][0]), Y(pathPoints[std::size_t(p)][1])});
      if (pts.size() >= 2) dc.Polyline(pts.data(), int(pts.size()));
    }
    return;
  }
  if (source >= sourceCount || vRaster.empty()) return;
  // The fronts of the chosen source (propagated again when another was last).
  Fronts own;
  const Fronts* f = &last_;
  if (last_.source != source) {
    // The anisotropy mode of the last run is reused so that the fronts match the traced rays.
    Propagate(source, lastAniso_ != 0, own);
    f = &own;
  }
  const std::vector<FrontPoint>& P = f->points;
  for (int k = 0; k + 1 < f->frontCount; ++k) {
    platform::PenSelect pen(
        dc, platform::Pen(platform::PS_SOLID, k % 5 == 0 ? 25 : 10, platform::RGB(255, 0, 0)));
    bool down = false;
    for (int q = f->frontStart[std::size_t(k)]; q < f->frontStart[std::size_t(k + 1)]; ++q) {
      const FrontPoint& p = P[std::size_t(q)];
      if (mesh->IsOutsideExtent(p.x, p.y)) {
        // Lifts the pen, so that no line is drawn across the stretch where the front lies outside
        // the model.
        down = false;
        continue;
      }
      if (down)
        dc.LineTo(X(p.x), Y(p.y));
      else
        dc.MoveTo(X(p.x), Y(p.y));
      down = true;
    }
  }
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(64, 64, 64)));
  for (int k = f->frontCount - 3; k >= 2; --k)  // the last but one front down to front 2
    for (int q = f->frontStart[std::size_t(k)]; q < f->frontStart[std::size_t(k + 1)]; ++q) {
      const FrontPoint& p = P[std::size_t(q)];
      if (mesh->IsOutsideExtent(p.x, p.y)) continue;
      const FrontPoint& a = P[std::size_t(p.parent1)];
      const FrontPoint& b = P[std::size_t(p.parent2)];
      // The same weighting as in BackTrace, so these grey lines show the links that the back
      // tracing follows.
      const double px = p.weight * a.x + (1 - p.weight) * b.x;
      const double py = p.weight * a.y + (1 - p.weight) * b.y;
      dc.MoveTo(X(p.x), Y(p.y));
      dc.LineTo(X(px), Y(py));
    }
}
