/*
 * Traces rays from sources to receivers through a triangle mesh by following arcs from cell to
 * cell and searching for the take-off direction that ends near the receiver. Init sets the
 * tolerance and the side-to-line table, and PrepareCells turns node velocities into one plane per
 * cell, which must exist before a ray can be followed. Follow moves a ray along by calling Enter,
 * which calls Cross for the geometry and time of one cell. FindDirections runs Follow for the fan
 * and the bisection, writing into its arguments, so threads can share the tracer. Trace then
 * re-follows the directions kept in shotDir_ to build the segments.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/DC.h"
#include "tomography/TomoMesh.h"
#include "tomography/TomoRay.h"

namespace tomo_shoot {

// Compared with the curvature 1 / R, so an arc of radius above 100000 mesh units is taken as
// straight.
constexpr double kStraight = 0.00001;  // curvature below which a step is straight
// A real direction is a unit vector with components up to 1, so the marker cannot be mistaken for
// one; DrawRays separates the two at 1.5.
constexpr double kNoRay = 2.0;         // direction component marking a pair without a ray

// Time along the ray between two points of a cell whose velocity is linear
// with gradient magnitude g: the ray is the geodesic of the half-plane whose
// boundary is the line v = 0, so t = acosh(1 + g^2 d^2 / (2 v0 v1)) / g,
// exact for arcs and for straight rays along the gradient alike.
double LinearTime(double g, double d, double v0, double v1) {
  // Without two positive velocities the formula has no meaning; the larger one, floored at 1e-12,
  // keeps the result finite.
  if (!(v0 > 0) || !(v1 > 0)) return d / std::max(std::max(v0, v1), 1e-12);
  // For g 0.1, d 10, v0 2 and v1 3, x is 0.0833 and the result is ln(1.5) / 0.1 = 4.05, the same
  // as integrating 1 / v straight along the gradient.
  const double x = g * g * d * d / (2 * v0 * v1);
  // For small x, acosh(1 + x) tends to sqrt(2x), which divided by g leaves d / sqrt(v0 v1); this
  // also avoids dividing by a vanishing g.
  if (g < 1e-12 || x < 1e-16) return d / std::sqrt(v0 * v1);
  // acosh(1 + x) written with log1p, which keeps the digits that 1 + x would lose when x is small.
  return std::log1p(x + std::sqrt(x * (x + 2))) / g;
}

}  // namespace tomo_shoot

// Fan tables and bisection scratch of one trace (one per thread).
struct QZ_RayShoot::Fan {
  // Index n means the same ray in all these arrays, and entries from count upwards are stale or
  // unset. Neighbouring indices are neighbouring take-off angles except where rays of no length
  // were dropped.
  Point2 dir[kFanSize];
  Point2 end[kFanSize];
  float length[kFanSize] = {};
  float time[kFanSize] = {};
  double ex[kFanSize] = {}, ey[kFanSize] = {};  // end directions
  double ev[kFanSize] = {};                     // end velocities
  int count = 0;
  // Fan indices sorted by distance to the current receiver; kept here so its storage is reused
  // from one receiver to the next.
  std::vector<int> order;
};

QZ_RayShoot::QZ_RayShoot() = default;
QZ_RayShoot::~QZ_RayShoot() = default;

// Emptying g0_ also makes FindReceiverDirections and DrawRays see that the cell planes are gone,
// since both compare its size with cellCount.
void QZ_RayShoot::Clear() {
  QZ_RayTracing::Clear();
  receiverDir_.clear(), shotDir_.clear();
  gx_.clear(), gy_.clear(), g0_.clear(), sideLine_.clear();
  nodeV = nodeDv = nodeDir = nullptr;
}

// Prepares what depends on geometry alone. The cell planes wait for PrepareCells, because they
// depend on the node velocities.
bool QZ_RayShoot::Init(QZ_Mesh2DSeis* m, LObsData* obs, int option) {
  if (!QZ_RayTracing::Init(m, obs, option)) return false;
  if (m->nodeValues) {
    nodeV = m->nodeValues->V.data(), nodeDv = m->nodeValues->dV.data();
    nodeDir = m->nodeValues->Dir.data();
  }
  receiverDir_.assign(std::size_t(receiverCount), Point2{});
  // Pairs that are never traced keep the marker, so drawing skips them.
  shotDir_.assign(std::size_t(sourceCount) * std::size_t(receiverCount),
                  Point2{float(tomo_shoot::kNoRay), float(tomo_shoot::kNoRay)});
  // With one source in a model 100 by 40 the tolerance is 0.2; with the first two sources 10 apart
  // it becomes 1. Two sources at the same place give d = 0 and keep the first value, as a zero
  // tolerance could never be met.
  const double side = std::max(m->width, m->height);
  tolerance_ = 0.002 * side;
  if (sourceCount >= 2) {
    const double d = std::hypot(double(obs->sources[0].x) - obs->sources[1].x,
                                double(obs->sources[0].y) - obs->sources[1].y);
    if (d > 0) tolerance_ = 0.1 * d;
  }
  // The line of each side, found from its two corners.
  sideLine_.assign(std::size_t(cellCount), {-1, -1, -1});
  // The order of a triangle's lines is not taken to match its sides, so both node orders are
  // compared. A side without a matching line keeps -1, which ends a ray there in Follow.
  for (int c = 0; c < cellCount; ++c) {
    const QZ_MeshTriangle& t = m->triangles[std::size_t(c)];
    for (int k = 0; k < 3; ++k) {
      const int a = t.nodes[k], b = t.nodes[(k + 1) % 3];
      for (int l : t.lines) {
        if (l < 0 || l >= lineCount) continue;
        const QZ_MeshLine& ln = m->lines[std::size_t(l)];
        if ((ln.a == a && ln.b == b) || (ln.a == b && ln.b == a))
          sideLine_[std::size_t(c)][std::size_t(k)] = l;
      }
    }
  }
  return true;
}

// Fits a velocity plane to each cell from its corner nodes. Cells sharing a side share its two
// nodes, so the velocity is continuous across it and a ray needs no refraction when it changes
// cell. The planes are a snapshot: changed node velocities take effect at the next call.
void QZ_RayShoot::PrepareCells() {
  // Fetched again because the pointer taken in Init would dangle if the vector had reallocated
  // since.
  if (mesh->nodeValues) nodeV = mesh->nodeValues->V.data();
  gx_.assign(std::size_t(cellCount), 0), gy_.assign(std::size_t(cellCount), 0);
  g0_.assign(std::size_t(cellCount), 0);
  for (int c = 0; c < cellCount; ++c) {
    const QZ_MeshTriangle& t = mesh->triangles[std::size_t(c)];
    const QZ_MeshNode& n0 = mesh->nodes[std::size_t(t.nodes[0])];
    const QZ_MeshNode& n1 = mesh->nodes[std::size_t(t.nodes[1])];
    const QZ_MeshNode& n2 = mesh->nodes[std::size_t(t.nodes[2])];
    const double v0 = nodeV[t.nodes[0]], v1 = nodeV[t.nodes[1]], v2 = nodeV[t.nodes[2]];
    // Cramer's rule for v = gx x + gy y + g0 through the three corners.
    const double x0 = n0.x, y0 = n0.y, x1 = n1.x, y1 = n1.y, x2 = n2.x, y2 = n2.y;
    // Twice the signed area of the triangle; its sign cancels in the quotients, so the corners may
    // run either way round. Corners (0,0), (1,0), (0,1) with velocities 2, 3, 4 give det 1 and v =
    // x + 2y + 2.
    const double det = x0 * (y1 - y2) - y0 * (x1 - x2) + (x1 * y2 - x2 * y1);
    if (det == 0) {
      // Collinear corners: no plane; the cell is crossed straight at the mean.
      g0_[std::size_t(c)] = (v0 + v1 + v2) / 3;
      continue;
    }
    gx_[std::size_t(c)] = (v0 * (y1 - y2) - y0 * (v1 - v2) + (v1 * y2 - v2 * y1)) / det;
    gy_[std::size_t(c)] = (x0 * (v1 - v2) - v0 * (x1 - x2) + (x1 * v2 - x2 * v1)) / det;
    g0_[std::size_t(c)] =
        (x0 * (y1 * v2 - y2 * v1) - y0 * (x1 * v2 - x2 * v1) + v0 * (x1 * y2 - x2 * y1)) / det;
  }
}

// Finds where a ray entering at P with unit direction u leaves the cell, first as an arc, then as
// a straight line if the arc is too flat or gives no usable exit. st is fully rewritten, and side
// -1 tells the caller that the ray does not run through this cell.
void QZ_RayShoot::Cross(int cell, double px, double py, double ux, double uy, Step& st) const {
  const std::size_t c = std::size_t(cell);
  const double Gx = gx_[c], Gy = gy_[c];
  auto vAt = [&](double x, double y) { return Gx * x + Gy * y + g0_[c]; };
  const QZ_MeshTriangle& t = mesh->triangles[c];
  double qx[3], qy[3];
  for (int k = 0; k < 3; ++k)
    qx[k] = mesh->nodes[std::size_t(t.nodes[k])].x, qy[k] = mesh->nodes[std::size_t(t.nodes[k])].y;
  const double scale = std::max({std::fabs(qx[1] - qx[0]), std::fabs(qx[2] - qx[0]),
                                 std::fabs(qy[1] - qy[0]), std::fabs(qy[2] - qy[0]), 1e-30});
  // P usually lies on a side itself, so that side would offer P as an exit and the ray would not
  // move. The limit scales with the cell so that small and large meshes behave alike.
  const double atP = 1e-7 * scale;  // a candidate this close to P is the entry point
  st = Step{};
  st.cell = cell, st.startX = px, st.startY = py, st.startDx = ux, st.startDy = uy;
  const double v = vAt(px, py);
  const double ug = ux * Gx + uy * Gy;
  // The curvature vector is minus the part of the gradient across the ray, divided by v, so the
  // ray bends towards lower velocity. With u (1,0), gradient (0,0.5) and v 2 it is (0,-0.25):
  // radius 4, centre straight below P. The formula relies on u having length 1.
  double kx = (ux * ug - Gx) / v, ky = (uy * ug - Gy) / v;
  const double kk = std::hypot(kx, ky);
  if (v > 0 && kk >= tomo_shoot::kStraight) {
    const double R = 1 / kk, nx = kx / kk, ny = ky / kk;
    const double cx = px + nx * R, cy = py + ny * R;
    // Sense of the motion round the centre: +1 anticlockwise.
    const double rx = px - cx, ry = py - cy;
    // Sign of the cross product of the radius to P and the direction of travel.
    const double sense = rx * uy - ry * ux >= 0 ? 1.0 : -1.0;
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
      const double ax = qx[k], ay = qy[k];
      const double dx = qx[(k + 1) % 3] - ax, dy = qy[(k + 1) % 3] - ay;
      const double L = std::hypot(dx, dy);
      if (L <= 0) continue;
      const double ex = dx / L, ey = dy / L;
      // tf is the foot of the centre on the side's line and hh the centre's distance from it, so
      // the circle meets the line at tf - a and tf + a. R 5 and hh 3 give a = 4.
      const double tf = (cx - ax) * ex + (cy - ay) * ey;
      const double hh = std::fabs((cx - ax) * ey - (cy - ay) * ex);
      if (hh > R + 1e-8) continue;
      const double a = std::sqrt(std::max(0.0, R * R - hh * hh));
      for (const double tt : {tf - a, tf + a}) {
        // The small slack at both ends lets a ray through a corner hit at least one of the two
        // sides instead of slipping between them by rounding.
        if (tt < -1e-8 * L || tt > L * (1 + 1e-8)) continue;
        const double X = ax + ex * tt, Y = ay + ey * tt;
        if (std::hypot(X - px, Y - py) < atP) continue;
        // Angle travelled from P to the candidate in the sense of the motion.
        const double wx = X - cx, wy = Y - cy;
        double ang = std::atan2(sense * (rx * wy - ry * wx), rx * wx + ry * wy);
        // atan2 answers between -pi and pi; a negative angle means the point lies further round,
        // so -pi/2 becomes 3 pi/2. The smallest positive angle is then the first side the ray
        // reaches.
        if (ang <= 0) ang += 2 * M_PI;
        if (ang < best) {
          best = ang;
          st.side = k, st.x = X, st.y = Y;
        }
      }
    }
    if (st.side >= 0) {
      const double wx = st.x - cx, wy = st.y - cy;
      // The tangent is the exit radius turned by a right angle in the sense of motion. It is
      // normalised again so that rounding does not build up over many cells.
      st.dx = -sense * wy / R, st.dy = sense * wx / R;
      const double dn = std::hypot(st.dx, st.dy);
      st.dx /= dn, st.dy /= dn;
      st.length = R * best;
      st.time = tomo_shoot::LinearTime(std::hypot(Gx, Gy), std::hypot(st.x - px, st.y - py), v,
                                       vAt(st.x, st.y));
      // An arc beyond half a circle is not a ray of this cell's field.
      if (best <= M_PI) {
        st.radius = R, st.cx = cx, st.cy = cy, st.nx = nx, st.ny = ny;
        return;
      }
      // Drops the rejected exit; otherwise its side would survive when the straight search finds
      // none.
      st = Step{};
      st.cell = cell, st.startX = px, st.startY = py, st.startDx = ux, st.startDy = uy;
    }
  }
  // Straight: the intersection with a side farthest ahead.
  double far = -1;
  for (int k = 0; k < 3; ++k) {
    const double ax = qx[k], ay = qy[k];
    const double dx = qx[(k + 1) % 3] - ax, dy = qy[(k + 1) % 3] - ay;
    const double den = ux * dy - uy * dx;
    // A side parallel to the ray has no single intersection, and den would be near zero.
    if (std::fabs(den) < 1e-8 * std::hypot(dx, dy)) continue;
    const double wx = ax - px, wy = ay - py;
    const double s = (wx * dy - wy * dx) / den;  // along the ray
    const double q = (wx * uy - wy * ux) / den;  // along the side, 0..1
    if (q < -1e-9 || q > 1 + 1e-9 || s <= atP) continue;
    // Inside a triangle a line leaves once, so the farthest hit ahead is the exit, while a hit
    // left near the entry by rounding loses.
    if (s > far) {
      far = s;
      st.side = k, st.x = px + ux * s, st.y = py + uy * s;
    }
  }
  // The ray points out of the cell or merely touches it; Enter then tries the cells around it.
  if (st.side < 0) return;
  st.dx = ux, st.dy = uy, st.length = far;
  const double v0 = v, v1 = vAt(st.x, st.y);
  // Velocity change per unit length along this path. The last formula below is ln(v1 / v0) / g: 10
  // units from velocity 2 to 4 give g 0.2 and time 3.47. Near g = 0 it would be 0 / 0, hence the
  // plain quotient there.
  const double g = (v1 - v0) / far;
  if (!(v0 > 0) || !(v1 > 0))  // no velocity: a time, not a logarithm of nothing
    st.time = far / std::max({v0, v1, 1e-12});
  else if (std::fabs(g) < 1e-8)
    st.time = far / v0;
  else
    st.time = std::log(std::fabs(g * far / v0 + 1)) / g;
}

// Tells whether a point lies in the cell or on its edge, by the sign of the cross product with
// each side. The slack makes a point on a shared side belong to both cells, which Enter depends
// on.
bool QZ_RayShoot::Holds(int cell, double px, double py) const {
  const QZ_MeshTriangle& t = mesh->triangles[std::size_t(cell)];
  double x[3], y[3];
  for (int k = 0; k < 3; ++k)
    x[k] = mesh->nodes[std::size_t(t.nodes[k])].x, y[k] = mesh->nodes[std::size_t(t.nodes[k])].y;
  const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  const double scale = std::fabs(x[1] - x[0]) + std::fabs(y[1] - y[0]) + std::fabs(x[2] - x[0]) +
                       std::fabs(y[2] - y[0]);
  // The cross products are areas, so the slack goes with the scale squared. Corners (0,0), (10,0),
  // (0,10) give scale 20 and eps 0.0004, which is 0.00004 of distance from a side of length 10.
  const double eps = 1e-6 * scale * scale;
  for (int k = 0; k < 3; ++k) {
    const int a = k, b = (k + 1) % 3;
    const double c = (x[b] - x[a]) * (py - y[a]) - (y[b] - y[a]) * (px - x[a]);
    // Corners may run either way round; the sign of the area decides which side is outside.
    if (area >= 0 ? c < -eps : c > eps) return false;
  }
  return true;
}

int QZ_RayShoot::Enter(int hint, double px, double py, double ux, double uy, Step& st) const {
  Cross(hint, px, py, ux, uy, st);
  if (st.side >= 0) return hint;
  // A start on a side or a corner: the ray goes into another cell round the
  // corners of this one.
  const QZ_MeshTriangle& t = mesh->triangles[std::size_t(hint)];
  // Cells sharing a side with this one also share its corners, so walking round the three corners
  // covers neighbours across sides as well as across corners.
  for (int n : t.nodes) {
    const QZ_MeshNode& node = mesh->nodes[std::size_t(n)];
    for (int k = 0; k < node.triangleCount && k < 24; ++k) {
      const int c = node.triangles[k];
      if (c == hint || c < 0 || c >= cellCount || !Holds(c, px, py)) continue;
      Cross(c, px, py, ux, uy, st);
      // st belongs to the returned cell, which may differ from the hint, so callers must look up
      // st.side in that cell.
      if (st.side >= 0) return c;
    }
  }
  st.side = -1;
  return -1;
}

// Follows one ray from the source until it leaves the mesh or can go no further. end holds the
// last point reached, and true may come with length 0 when the direction points straight out of
// the model. Crossings are appended to steps, so the caller clears it. The direction must be a
// unit vector.
bool QZ_RayShoot::Follow(int source, double ux, double uy, Shot& end,
                         std::vector<Step>* steps) const {
  end = Shot{};
  if (source < 0 || source >= sourceCount) return false;
  const LObsPoint& s = observations->sources[std::size_t(source)];
  int cell = s.cell;
  if (cell < 0 || cell >= cellCount) return false;
  double px = s.x, py = s.y;
  end.x = px, end.y = py, end.dx = ux, end.dy = uy;
  const std::size_t c0 = std::size_t(cell);
  end.v = gx_[c0] * px + gy_[c0] * py + g0_[c0];
  Step st;
  // A ray crosses each cell a few times at most; the bound stops a ray
  // caught between two cells by rounding.
  const int maxSteps = 8 * cellCount + 16;
  for (int n = 0; n < maxSteps; ++n) {
    // The exit of one crossing is the entry of the next, with point and direction handed over
    // unchanged.
    cell = Enter(cell, px, py, ux, uy, st);
    if (cell < 0) break;
    end.length += st.length, end.time += st.time;
    px = st.x, py = st.y, ux = st.dx, uy = st.dy;
    const std::size_t c = std::size_t(cell);
    end.x = px, end.y = py, end.dx = ux, end.dy = uy;
    end.v = gx_[c] * px + gy_[c] * py + g0_[c];
    if (steps) steps->push_back(st);
    const int l = sideLine_[c][std::size_t(st.side)];
    if (l < 0) break;
    const QZ_MeshLine& ln = mesh->lines[std::size_t(l)];
    // A line with fewer than two triangles lies on the edge of the mesh, where the ray ends.
    if (ln.triangleCount < 2) break;
    // The line's other cell becomes the next hint; Enter corrects it if the ray passes through a
    // corner.
    const int next = ln.triangles[0] == cell ? ln.triangles[1] : ln.triangles[0];
    if (next < 0 || next >= cellCount || next == cell) break;
    cell = next;
  }
  return true;
}

void QZ_RayShoot::FindDirections(int source, Fan& fan, Point2* dirOut, double* timeRow,
                                 double* lengthRow) const {
  // The fan: angles 0, 1/32, ... below 2 pi; rays of no length are dropped.
  fan.count = 0;
  Shot sh;
  // 1/32 is exact in binary, so the angle gathers no error, and the last one is 201/32 = 6.28125,
  // just short of the full turn.
  for (float a = 0; a < 6.2832f && fan.count < kFanSize; a += 0.03125f) {
    const double ux = std::cos(double(a)), uy = std::sin(double(a));
    // False here means the source lies in no cell, which holds for all directions; the fan stays
    // empty and all receivers keep the marker.
    if (!Follow(source, ux, uy, sh, nullptr)) break;
    if (!(sh.length > 0)) continue;
    const int n = fan.count++;
    fan.dir[n] = {float(ux), float(uy)};
    fan.end[n] = {float(sh.x), float(sh.y)};
    fan.length[n] = float(sh.length), fan.time[n] = float(sh.time);
    fan.ex[n] = sh.dx, fan.ey[n] = sh.dy, fan.ev[n] = sh.v;
  }
  const int F = fan.count;
  const double tol = tolerance_;
  for (int r = 0; r < receiverCount; ++r) {
    Point2& out = dirOut[r];
    out = {float(tomo_shoot::kNoRay), float(tomo_shoot::kNoRay)};
    // Reset before any early exit, so a receiver without a ray shows zero time and length rather
    // than those of an earlier trace.
    timeRow[r] = 0, lengthRow[r] = 0;
    if (F < 2) continue;
    const double rx = observations->receivers[std::size_t(r)].x;
    const double ry = observations->receivers[std::size_t(r)].y;
    auto d2 = [&](int f) {
      const double dx = fan.end[f].x - rx, dy = fan.end[f].y - ry;
      return dx * dx + dy * dy;
    };
    // Ends f and e bracket the receiver when it lies between them, or when
    // its foot on their chord does and it is within ten tolerances of the
    // chord (a receiver just inside the model from the ends).
    auto brackets = [&](int f, int e) {
      const double ax = fan.end[f].x - rx, ay = fan.end[f].y - ry;
      const double bx = fan.end[e].x - rx, by = fan.end[e].y - ry;
      // The receiver sees the two ends at a right angle or wider, which puts it inside the circle
      // over their chord.
      if (ax * bx + ay * by <= 0) return true;
      const double cx = bx - ax, cy = by - ay, cc = cx * cx + cy * cy;
      if (!(cc > 0)) return false;
      // Opposite signs put the foot between the ends. Ends at (-1,3) and (2,3) from the receiver
      // fail the test above, but pa is -3 and pb 6, and the chord is 3 away, so they bracket if
      // the tolerance is at least 0.3.
      const double pa = ax * cx + ay * cy, pb = bx * cx + by * cy;
      return pa * pb <= 0 && std::fabs(ax * cy - ay * cx) / std::sqrt(cc) <= 10 * tol;
    };
    // Candidates by increasing distance (equal distances in fan order).
    fan.order.resize(std::size_t(F));
    std::iota(fan.order.begin(), fan.order.end(), 0);
    std::stable_sort(fan.order.begin(), fan.order.end(),
                     [&](int a, int b) { return d2(a) < d2(b); });
    double bestT = 1e10, prev = -1;
    int bf = -1, be = -1, found = 0, tries = 0;
    for (int f : fan.order) {
      const double df2 = d2(f);
      // Rays ending at practically the same distance as the last one examined are passed over, so
      // a cluster of ends does not use up the tries.
      if (prev >= 0 && !(df2 > 1.0001 * prev)) continue;
      prev = df2;
      // The neighbour on either side in the fan may close the bracket; the index wraps because the
      // fan is a full circle.
      int e = (f + 1) % F;
      if (!brackets(f, e)) e = (f + F - 1) % F;
      if (!brackets(f, e)) {
        // Four misses in a row end the search, since later candidates end still farther from the
        // receiver.
        if (++tries >= 4) break;
        continue;
      }
      tries = 0;
      ++found;
      const double df = std::sqrt(df2), de = std::sqrt(d2(e));
      // Interpolates the time with the nearer end weighing more: distances 1 and 3 with times 10
      // and 12 give 10.5.
      const double T =
          df + de > 0 ? (fan.time[f] * de + fan.time[e] * df) / (df + de) : double(fan.time[f]);
      // Several brackets can exist when rays reach a receiver by different paths; the smallest
      // estimated time is kept. After more than ten brackets the search stops at the first one
      // that brings no gain.
      if (T < bestT) {
        bestT = T, bf = f, be = e;
      } else if (found > 10) {
        break;
      }
    }
    if (bf < 0) continue;
    // The time at the receiver to first order from the ray's end: the
    // end's slowness vector times the offset.
    auto atReceiver = [&](double t, double ex, double ey, double ux, double uy, double v) {
      // An offset across the ray adds nothing and one along it adds its length over v: 0.3 ahead
      // at velocity 3 adds 0.1.
      return v > 0 ? t + ((rx - ex) * ux + (ry - ey) * uy) / v : t;
    };
    // The fan ray already ends close enough, so no bisection is needed.
    if (d2(bf) < tol * tol) {
      out = fan.dir[bf];
      timeRow[r] = atReceiver(fan.time[bf], fan.end[bf].x, fan.end[bf].y, fan.ex[bf], fan.ey[bf],
                              fan.ev[bf]);
      lengthRow[r] = fan.length[bf];
      continue;
    }
    double d1x = fan.dir[bf].x, d1y = fan.dir[bf].y, d2x = fan.dir[be].x, d2y = fan.dir[be].y;
    double e1x = fan.end[bf].x, e1y = fan.end[bf].y;
    // Sides are told along the chord of the two ends.
    const double chx = double(fan.end[be].x) - e1x, chy = double(fan.end[be].y) - e1y;
    double mx = d1x, my = d1y;
    Shot mid;
    bool accepted = false, any = false;
    // Each pass about halves the gap, so neighbouring fan rays 1/32 apart need at most nine passes
    // before the directions count as equal.
    while (std::hypot(d1x - d2x, d1y - d2y) >= 0.0001) {
      mx = d1x + d2x, my = d1y + d2y;
      const double n = std::hypot(mx, my);
      // Opposite directions have no middle to try.
      if (!(n > 0)) break;
      mx /= n, my /= n;
      Follow(source, mx, my, mid, nullptr);
      any = true;
      if (std::hypot(mid.x - rx, mid.y - ry) < tol) {
        accepted = true;
        break;
      }
      // A middle ray that ends on the same side of the receiver as the first end replaces it,
      // otherwise it replaces the second. The chord stays fixed, so the meaning of the sides does
      // not drift during the search.
      if (((e1x - rx) * chx + (e1y - ry) * chy) * ((mid.x - rx) * chx + (mid.y - ry) * chy) >= 0)
        d1x = mx, d1y = my, e1x = mid.x, e1y = mid.y;
      else
        d2x = mx, d2y = my;
    }
    // A miss within ten tolerances keeps its direction but leaves the length 0, so Trace builds no
    // segments for it while DrawRays still shows it.
    if (accepted) {
      out = {float(mx), float(my)};
      timeRow[r] = atReceiver(mid.time, mid.x, mid.y, mid.dx, mid.dy, mid.v);
      lengthRow[r] = mid.length;
    } else if (any && std::hypot(mid.x - rx, mid.y - ry) < 10 * tol) {
      out = {float(mx), float(my)};  // drawn, but without a time
    }
  }
}

// Fills receiverDir_ and leaves shotDir_ alone, so the rays drawn for pairs do not change.
// Existing cell planes are used as they are.
void QZ_RayShoot::FindReceiverDirections(int source) {
  if (!mesh || !observations || source < 0 || source >= sourceCount || !nodeV) return;
  if (g0_.size() != std::size_t(cellCount)) PrepareCells();
  Fan fan;
  FindDirections(source, fan, receiverDir_.data(), travelTime[source], rayLength[source]);
}

// Works in two passes: directions, times and lengths for the listed sources, then segments for the
// pairs that have a length. A null list means all sources, and indices out of range are skipped.
bool QZ_RayShoot::Trace(const int* sourceList, int count, const TomoParams* /*params*/) {
  if (!mesh || !observations || !mesh->nodeValues) return false;
  // Must come before the parallel loops, which read the planes from several threads.
  PrepareCells();
  traced_ = 0;
  std::vector<int> list;
  if (sourceList) {
    // A source should be listed once, because each loop pass writes that source's rows without a
    // lock.
    for (int i = 0; i < count; ++i)
      if (sourceList[i] >= 0 && sourceList[i] < sourceCount) list.push_back(sourceList[i]);
  } else {
    for (int i = 0; i < sourceCount; ++i) list.push_back(i);
  }
  const int n = int(list.size());
  const int R = receiverCount;
  const int threads = threads_ > 0 ? threads_ : TomoRayThreads();
  const bool parallel = threads_ != 1 && n > 1;
#pragma omp parallel if (parallel) num_threads(threads)
  {
    Fan fan;
#pragma omp for schedule(dynamic, 1)
    for (int i = 0; i < n; ++i) {
      // An OpenMP loop cannot be left with break, so the remaining passes run empty after a stop.
      if (StopAsked()) continue;
      const int s = list[std::size_t(i)];
      FindDirections(s, fan, &shotDir_[Index(s, 0)], travelTime[s], rayLength[s]);
      SourceTraced(n);
    }
  }
  // A stopped trace returns before rays is touched, so the former rays stay in place.
  if (StopAsked()) return false;
  // receiverDir_ ends up with the last listed source, as if FindReceiverDirections had been called
  // for it.
  if (!list.empty() && R > 0)
    std::copy(&shotDir_[Index(list.back(), 0)], &shotDir_[Index(list.back(), 0)] + R,
              receiverDir_.begin());
  // The rays of every pair with a path, re-followed from their directions.
  rays.clear();
  // One list per source lets threads append without a lock, and joining them in index order makes
  // the order of rays independent of scheduling.
  std::vector<std::vector<QZ_Ray>> perSource(static_cast<std::size_t>(sourceCount));
#pragma omp parallel if (parallel) num_threads(threads)
  {
    std::vector<Step> steps;
#pragma omp for schedule(dynamic, 1)
    // Runs over all sources, not just the listed ones, so rows of rayLength filled earlier also
    // yield rays again.
    for (int s = 0; s < sourceCount; ++s)
      for (int r = 0; r < R; ++r) {
        // Pairs without a time have length 0 and are skipped here, along with any ray shorter than
        // 0.01.
        if (rayLength[s][r] < 0.01) continue;
        const Point2 d = shotDir_[Index(s, r)];
        steps.clear();
        Shot sh;
        if (!Follow(s, d.x, d.y, sh, &steps)) continue;
        QZ_Ray ray;
        ray.source = s, ray.receiver = r, ray.shot = 1;
        // Taken from the table, so both agree even though the ray is followed again from a
        // direction rounded to float.
        ray.length = float(rayLength[s][r]);
        ray.segments.reserve(steps.size() + 1);
        for (const Step& st : steps) {
          RaySegment seg;
          seg.x = float(st.startX), seg.y = float(st.startY);
          // The direction is that of the chord but the length is that of the arc, so start plus
          // direction times length overshoots on a curved step: a quarter circle of radius 4 has
          // length 6.28 and chord 5.66.
          const double cx = st.x - st.startX, cy = st.y - st.startY;
          const double cl = std::hypot(cx, cy);
          if (cl > 0) seg.dx = float(cx / cl), seg.dy = float(cy / cl);
          seg.length = float(st.length);
          seg.cell = st.cell;
          ray.segments.push_back(seg);
        }
        // Closes the path at the point where the ray ended, which is near the receiver rather than
        // exactly on it.
        RaySegment last;
        last.x = float(sh.x), last.y = float(sh.y);
        ray.segments.push_back(last);
        perSource[std::size_t(s)].push_back(std::move(ray));
      }
  }
  for (auto& v : perSource)
    for (QZ_Ray& r : v) rays.push_back(std::move(r));
  return true;
}

void QZ_RayShoot::DrawShot(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                           int source, double ux, double uy) const {
  std::vector<Step> steps;
  Shot sh;
  if (!Follow(source, ux, uy, sh, &steps)) return;
  const double xmin = float(mesh->x0), ymin = float(mesh->y0);
  auto X = [&](double x) { return int(originX + (x - xmin) * scaleX); };
  auto Y = [&](double y) { return int(originY + (y - ymin) * scaleY); };
  for (const Step& st : steps) {
    dc.MoveTo(X(st.startX), Y(st.startY));
    // A straight step leaves the radius 0 and needs just the final line.
    if (st.radius > 0) {
      // One chord per degree of arc, so the smoothness does not depend on the radius.
      const double R = st.radius, s1 = st.length, ds = R * 3.1415926 / 180;
      for (double s = ds; s < s1; s += ds) {
        const double a = s / R;
        // At a = 0 this is the centre minus R times the normal, the entry point. Turning from
        // there towards the start direction suits both senses of motion.
        const double x = st.cx + R * (std::sin(a) * st.startDx - std::cos(a) * st.nx);
        const double y = st.cy + R * (std::sin(a) * st.startDy - std::cos(a) * st.ny);
        dc.LineTo(X(x), Y(y));
      }
    }
    dc.LineTo(X(st.x), Y(st.y));
  }
}

void QZ_RayShoot::DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                           int source) const {
  // Following a ray needs the cell planes, so nothing is drawn until they have been built.
  if (!mesh || !observations || g0_.size() != std::size_t(cellCount)) return;
  if (source < 0) {
    {
      // The inner block ends the pen's scope before the arcs are drawn.
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 25, platform::RGB(0, 255, 0)));
      QZ_RayTracing::DrawRays(dc, originX, originY, scaleX, scaleY, source);
    }
    for (int s = 0; s < sourceCount; ++s)
      for (int r = 0; r < receiverCount; ++r) {
        const Point2 d = shotDir_[Index(s, r)];
        if (d.x < 1.5f) DrawShot(dc, originX, originY, scaleX, scaleY, s, d.x, d.y);
      }
    return;
  }
  if (source >= sourceCount) return;
  // A chosen source shows 88 trial rays two degrees apart instead of its rays to the receivers, so
  // nothing from shotDir_ is used.
  for (int deg = -88; deg <= 86; deg += 2) {
    const double a = deg * M_PI / 180;
    DrawShot(dc, originX, originY, scaleX, scaleY, source, std::cos(a), std::sin(a));
  }
}
