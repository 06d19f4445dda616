/*
 * Lays out a rectangular fault patch from its top edge, dip and two elevations, and adds up the
 * displacement and strain that its slip causes. UpdateFault derives directions, width, lower
 * corners and centre, and the division, field and drawing data build on those results, so it has
 * to run after an edge, dip or elevation changes. A patch can be divided in two ways: into a grid
 * whose cells replace its own slip, or into nested taper patches that add to it. The field methods
 * visit the sub-patches first, then turn the receivers into strike axes, call the earth model and
 * add its answer, turned back to map axes, to what the caller's store already holds.
 */
#include "faults/FaultPatch.h"

#include <algorithm>
#include <cmath>

#include "core/Transform3D.h"
#include "earth/Earth.h"
#include "faults/DislocationField.h"
#include "maplayers/EQMT.h"

namespace {
using lv_faults::LocalToMap;
using lv_faults::SourceAtReceivers;
namespace C = QZ_FieldColumn;

// Times are in days, while the earth model is given elapsed seconds.
constexpr double kPatchSecondsPerDay = 86400.0;

// Absolute values are compared, so a negative opening or inflation counts as much as a positive
// one. A patch is skipped only when slip, opening and inflation are all negligible.
bool NothingToAdd(const QZ_SlipVector& s) {
  return std::fabs(s.amount) < 1e-5 && std::fabs(s.opening) < 1e-5 &&
         std::fabs(s.inflation) < 1e-10;
}

// Before its origin a source adds nothing; a time of 1 or less means no time.
bool NotYet(double time, double originTime) {
  // A receiver time equal to the origin time already counts. With origin 2450000.5 and time
  // 2450000.0 the difference is -43200 s, so the source is left out.
  return time > 1 && (time - originTime) * kPatchSecondsPerDay < 0;
}
}  // namespace

QZ_FaultPatch::QZ_FaultPatch() { label = 'F'; }

// The sub-patches are held by value and are copied with the patch, but prevPatch and nextPatch are
// plain pointers: a copy refers to the same neighbours as its original.
QZ_FaultPatch::QZ_FaultPatch(const QZ_FaultPatch& o) = default;
QZ_FaultPatch& QZ_FaultPatch::operator=(const QZ_FaultPatch& o) = default;
QZ_FaultPatch::~QZ_FaultPatch() = default;

// Inputs are xy1, xy2, topZ, bottomZ, dip and slip; the other geometry is overwritten from them.
// The current slip becomes fullSlip, the amount from which MakeTaperPatches starts. A non-zero
// retaper rebuilds a taper set of more than one patch, while 0 leaves the sub-patches alone.
void QZ_FaultPatch::UpdateFault(int retaper, const QZ_LonLatMapper*) {
  label = 'F';
  fullSlip = slip;
  const double dx = xy2.x - xy1.x, dy = xy2.y - xy1.y;
  const double len = std::hypot(dx, dy);
  length = static_cast<float>(len);
  // A patch of zero length gets a northward strike, which avoids dividing by zero and keeps the
  // directions defined.
  strikeDir = len > 0 ? QZ_Vector3D(dx / len, dy / len, 0.0) : QZ_Vector3D(0.0, 1.0, 0.0);
  // A nearly flat patch has no usable elevation difference, so it is taken as square. Otherwise,
  // top -1000, bottom -9000 and dip 30 degrees give 8000 / 0.5 = 16000 m.
  width = std::fabs(dip) < 0.001f ? length : (topZ - bottomZ) / std::sin(dip);
  // atan2 counts counterclockwise from east, strike clockwise from north. A line to the east gives
  // pi/2 - 0 = pi/2; one to the west gives pi/2 - pi = -pi/2, which the next step wraps to 3pi/2.
  double s = QZ_PI_2 - std::atan2(strikeDir.y, strikeDir.x);
  if (s < 0) s += QZ_2PI;
  strike = static_cast<float>(s);
  // The horizontal direction to the right of strike: for a strike of north (0, 1) it is east (1,
  // 0). The patch therefore dips to the right when seen from xy1 towards xy2, and swapping the two
  // corners reverses the dip side.
  const double px = strikeDir.y, py = -strikeDir.x;
  const double dp = dip;
  dipDir = QZ_Vector3D(std::cos(dp) * px, std::cos(dp) * py, -std::sin(dp));
  normalDir = UnitCrossProduct(dipDir, strikeDir);  // into the hanging wall
  lowerXY1 = QZ_Vector2D(xy1.x + width * dipDir.x, xy1.y + width * dipDir.y);
  lowerXY2 = QZ_Vector2D(xy2.x + width * dipDir.x, xy2.y + width * dipDir.y);
  centre = QZ_Vector3D(lowerXY1.x, lowerXY1.y, static_cast<double>(bottomZ)) +
           (length / 2.0) * strikeDir - (width / 2.0) * dipDir;
  // A divided patch keeps its division; only a taper set is rebuilt.
  if (retaper && subCount > 1 && nStrike * nDip <= 1)
    MakeTaperPatches(subCount, taperInsetStrike, taperInsetDip);
}

// Recomputes this patch and then its sub-patches recursively. The result counts the direct
// sub-patches, not those nested deeper.
int QZ_FaultPatch::Refresh() {
  UpdateFault(0);
  // The zero arguments re-lay the existing grid on the new geometry and keep the slip of each
  // cell.
  if (nStrike * nDip > 1 && !placedSubPatches) MakeSubPatches(0, 0);
  int visited = 0;
  for (auto& p : subPatches) {
    p.Refresh();
    ++visited;
  }
  return visited;
}

// Solves (R + s strikeDir - o) . n = 0 for s, with o the neighbour's first top corner. When it
// returns false, s is left as it was.
bool QZ_FaultPatch::NeighbourCrossing(const QZ_Vector3D& R, const QZ_FaultPatch& nb,
                                      const QZ_Vector3D& n, double& s) const {
  // For unit vectors this is the cosine between strike and the neighbour's normal; near zero the
  // line runs along the plane and the division would blow up.
  const double den = strikeDir.Dot(n);
  if (std::fabs(den) < 1e-9) return false;
  const QZ_Vector3D o(nb.xy1.x, nb.xy1.y, static_cast<double>(nb.topZ));
  s = (o - R).Dot(n) / den;
  return true;
}

// Gives the stretch of one row, as distances along strike from R. Without neighbours it is 0 to
// length; with them the row is cut or extended to their planes, so start may be negative and end
// may exceed length. The neighbours' directions must already be up to date, since their normals
// are formed from them here.
void QZ_FaultPatch::RowExtent(const QZ_Vector3D& R, double& start, double& end) const {
  start = 0.0;
  end = length;
  double s = 0;
  if (prevPatch && NeighbourCrossing(R, *prevPatch,
                                     UnitCrossProduct(prevPatch->dipDir, prevPatch->strikeDir), s))
    start = s;
  if (nextPatch && NeighbourCrossing(R, *nextPatch,
                                     UnitCrossProduct(nextPatch->dipDir, nextPatch->strikeDir), s))
    end = s;
}

// With a * b above 1 the old sub-patches are discarded and a new grid of a columns along strike by
// b rows down dip is made. Other arguments, such as 0 and 0, re-lay the present sub-patches and
// keep their slip.
void QZ_FaultPatch::MakeSubPatches(int a, int b) {
  const bool fresh = a * b > 1;
  if (fresh) {
    nStrike = a;
    nDip = b;
    subPatches.assign(static_cast<size_t>(a) * b, QZ_FaultPatch());
  }
  subCount = static_cast<int>(subPatches.size());
  // Taper sets have nStrike and nDip at 0, so they fail this test and are not forced into a grid.
  if (subCount < 1 || nStrike * nDip != subCount) return;
  const double dz = topZ - bottomZ;
  // The down-dip width from elevations and dip: dz = 8000 at 30 degrees gives 16000 m, and four
  // rows are then 4000 m each.
  const double Wc = std::sqrt(dz * dz + std::pow(dz / std::tan(dip), 2));
  const double subW = Wc / nDip;
  const QZ_Vector3D O(xy1.x, xy1.y, static_cast<double>(topZ));
  for (int k = 0; k < nDip; ++k) {
    const double v = k * subW;
    const QZ_Vector3D R = O + v * dipDir;
    double start = 0, end = 0;
    RowExtent(R, start, end);
    // Columns share the row's own extent, so their length can differ from row to row when a
    // neighbour cuts the patch obliquely.
    const double l = (end - start) / nStrike;
    for (int j = 0; j < nStrike; ++j) {
      // Cells are stored row by row from the top edge down, with columns running from xy1 towards
      // xy2. SlipAt and SetTaperedSlip use the same order.
      QZ_FaultPatch& p = subPatches[static_cast<size_t>(k) * nStrike + j];
      const double sj = start + j * l;
      p.xy1 = QZ_Vector2D(xy1.x + sj * strikeDir.x + v * dipDir.x,
                          xy1.y + sj * strikeDir.y + v * dipDir.y);
      p.topZ = static_cast<float>(topZ + v * dipDir.z);
      p.xy2 = QZ_Vector2D(p.xy1.x + l * strikeDir.x, p.xy1.y + l * strikeDir.y);
      p.bottomZ = static_cast<float>(p.topZ + subW * dipDir.z);
      p.dip = dip;
      p.isReceiver = isReceiver;
      p.isSource = isSource;
      p.isVisible = isVisible;
      p.kind = kind;
      p.originTime = originTime;
      // On a re-lay the cells may carry a slip distribution, so the parent's slip is copied into
      // new cells only. Inflation is not handed down.
      if (fresh) {
        p.slip.rake = slip.rake;
        p.slip.amount = slip.amount;
        p.slip.opening = slip.opening;
      }
      p.UpdateFault(fresh ? 1 : 0);
      // UpdateFault placed the lower corners straight down dip, but a row cut by a neighbour
      // starts elsewhere. The row above takes this row's top corners so that the two meet.
      if (k > 0) {
        QZ_FaultPatch& above = subPatches[static_cast<size_t>(k - 1) * nStrike + j];
        if (prevPatch) above.lowerXY1 = p.xy1;
        if (nextPatch) above.lowerXY2 = p.xy2;
      }
    }
  }
  // Both patches get the midpoint of their facing lower corners: x of 100 and 110 become 105 in
  // each. This writes into the neighbour, and a later UpdateFault on either patch computes its own
  // corner anew.
  if (prevPatch) {
    const QZ_Vector2D m = (lowerXY1 + prevPatch->lowerXY2) * 0.5;
    lowerXY1 = m;
    prevPatch->lowerXY2 = m;
  }
  if (nextPatch) {
    const QZ_Vector2D m = (lowerXY2 + nextPatch->lowerXY1) * 0.5;
    lowerXY2 = m;
    nextPatch->lowerXY1 = m;
  }
}

// Fills layers 0, 1 and 2 with x, y and z of the nodes and returns the down-dip width. Rows use
// the same neighbour limits as the sub-patch grid.
float QZ_FaultPatch::FillGrid(QZ_NodeTable& g, int nAlong, int nDown) {
  const double dz = topZ - bottomZ;
  const double Wc = std::sqrt(dz * dz + std::pow(dz / std::tan(dip), 2));
  // A single row or column gets a step of 0 instead of a division by zero.
  const double stepZ = nDown > 1 ? dz / (nDown - 1) : 0.0;
  const double stepW = nDown > 1 ? Wc / (nDown - 1) : 0.0;
  const QZ_Vector3D O(xy1.x, xy1.y, static_cast<double>(topZ));
  for (int r = 0; r < nDown; ++r) {
    // Table rows run upward: with nDown = 3 the top edge goes to row 2 and the bottom edge to row
    // 0.
    const int row = nDown - 1 - r;
    const double v = r * stepW;
    double start = 0, end = 0;
    RowExtent(O + v * dipDir, start, end);
    const double step = nAlong > 1 ? (end - start) / (nAlong - 1) : 0.0;
    for (int j = 0; j < nAlong; ++j) {
      const double s = start + j * step;
      g.At(0, j, row) = static_cast<float>(xy1.x + s * strikeDir.x + v * dipDir.x);
      g.At(1, j, row) = static_cast<float>(xy1.y + s * strikeDir.y + v * dipDir.y);
      g.At(2, j, row) = static_cast<float>(topZ - r * stepZ);
    }
  }
  return static_cast<float>(Wc);
}

// Stacks count smaller patches inside this one, each carrying an equal share of the slip. With
// count = 3 and 4 m of slip, the patch and its three inner patches carry 1 m each: the centre sums
// to 4 m and the rim to 1 m.
void QZ_FaultPatch::MakeTaperPatches(int count, float insetStrike, float insetDip) {
  subCount = count;
  taperInsetStrike = insetStrike;
  taperInsetDip = insetDip;
  // The share is taken from the full slip, so calling again with another count does not divide an
  // already divided amount.
  slip = fullSlip;
  subPatches.clear();
  // A zero grid size marks a taper set: OwnSlipCounts then stays true and the patch's own share is
  // added to those of its sub-patches.
  nStrike = nDip = 0;
  if (count <= 0) {
    subCount = 0;
    return;
  }
  subPatches.assign(static_cast<size_t>(count), QZ_FaultPatch());
  const double d = count + 1;
  slip.amount /= d;
  slip.opening /= d;
  for (int i = 1; i <= count; ++i) {
    QZ_FaultPatch& p = subPatches[i - 1];
    // Patch i is inset by the same distance on opposite sides. With count = 3 and insetStrike =
    // 2000, the insets at each end are 500, 1000 and 1500 m.
    const double e = i * insetStrike / d, f = i * insetDip / d;
    p.xy1 =
        QZ_Vector2D(xy1.x + e * strikeDir.x + f * dipDir.x, xy1.y + e * strikeDir.y + f * dipDir.y);
    p.topZ = static_cast<float>(topZ + f * dipDir.z);
    p.xy2 = QZ_Vector2D(xy1.x + (length - e) * strikeDir.x + f * dipDir.x,
                        xy1.y + (length - e) * strikeDir.y + f * dipDir.y);
    p.bottomZ = static_cast<float>(topZ + (width - f) * dipDir.z);
    p.slip.rake = slip.rake;
    p.slip.amount = slip.amount;
    p.slip.opening = slip.opening;
    p.dip = dip;
    p.isReceiver = isReceiver;
    p.isSource = isSource;
    p.isVisible = isVisible;
    p.kind = kind;
    p.originTime = originTime;
    p.UpdateFault(1);
  }
}

// Builds the patch from its centre, angles and size by finding the top edge and elevations, then
// lets UpdateFault derive the rest.
void QZ_FaultPatch::SetGeometry(double st, double dp, double rake, float cx, float cy, float cz,
                                float L, float W, float amount) {
  // Flat dips are raised to 0.01 rad because the width is later found by dividing by the sine of
  // the dip.
  dip = static_cast<float>(std::fabs(dp) < 0.01 ? 0.01 : dp);
  strike = static_cast<float>(st);
  length = L;
  width = W;
  strikeDir = QZ_Vector3D(std::sin(st), std::cos(st), 0.0);
  const double cdp = dip;
  dipDir = QZ_Vector3D(std::cos(cdp) * strikeDir.y, -std::cos(cdp) * strikeDir.x, -std::sin(cdp));
  normalDir = UnitCrossProduct(dipDir, strikeDir);
  // Half the vertical extent: W = 16000 at 30 degrees gives 4000, so a centre at -5000 spans -1000
  // to -9000.
  const double h = std::sin(dip) * W / 2;
  topZ = static_cast<float>(cz + h);
  bottomZ = static_cast<float>(cz - h);
  xy1 = QZ_Vector2D(cx - L / 2.0 * strikeDir.x - W / 2.0 * dipDir.x,
                    cy - L / 2.0 * strikeDir.y - W / 2.0 * dipDir.y);
  xy2 = QZ_Vector2D(cx + L / 2.0 * strikeDir.x - W / 2.0 * dipDir.x,
                    cy + L / 2.0 * strikeDir.y - W / 2.0 * dipDir.y);
  slip.rake = rake;
  slip.amount = amount;
  UpdateFault(1);
  // UpdateFault has recomputed the width from rounded float elevations; the requested value is put
  // back.
  width = W;
}

void QZ_FaultPatch::SetGeometryFromRecord(const QZ_NodalPlane& plane, float cx, float cy, float cz,
                                          float L, float W) {
  // The record supplies angles but no slip, so the patch gets a fixed 5 m.
  SetGeometry(plane.strike, plane.dip, plane.rake, cx, cy, cz, L, W, 5.0f);
}

// Divides the patch into n by n cells and tapers the slip towards all four edges. The factor makes
// up for the weaker rim, so that the mean slip over equal cells stays at slip.amount.
void QZ_FaultPatch::SetTaperedSlip(const double* profile, int n, double factor) {
  std::vector<double> p(profile, profile + n);
  for (double& v : p) v *= slip.amount * factor;
  MakeSubPatches(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      QZ_FaultPatch& s = subPatches[static_cast<size_t>(i) * n + j];
      s.slip.rake = slip.rake;
      s.slip.opening = slip.opening;
      // The smaller of the two profile values gives rectangular rings: a corner cell has the edge
      // value itself, not its square.
      s.slip.amount = std::min(p[i], p[j]);
    }
}

void QZ_FaultPatch::SetTaperedSlip7() {
  static const double p[7] = {0.2, 0.5, 1, 1, 1, 0.5, 0.2};
  // Over the 49 cells, 9 weigh 1, 16 weigh 0.5 and 24 weigh 0.2, a sum of 21.8; 49 / 21.8 is about
  // 2.248. A changed profile needs a new factor.
  SetTaperedSlip(p, 7, 2.248);
}
void QZ_FaultPatch::SetTaperedSlip5() {
  static const double p[5] = {0.5, 1, 1, 1, 0.5};
  // The weights add up to 9 + 16 * 0.5 = 17 over 25 cells.
  SetTaperedSlip(p, 5, 25.0 / 17.0);
}
void QZ_FaultPatch::SetTaperedSlip3() {
  static const double p[3] = {0.5, 1, 0.5};
  // The weights add up to 1 + 8 * 0.5 = 5 over 9 cells, hence 9 / 5.
  SetTaperedSlip(p, 3, 1.8);
}

// Returns 0 and leaves out untouched when ToPlane reports a non-zero result. Otherwise a grid
// answers with the slip of the cell that holds the point, and an undivided patch or a taper set
// with the patch's own slip.
int QZ_FaultPatch::SlipAt(const QZ_Vector3D& p, QZ_SlipVector& out) const {
  double st[2];
  float n = 0;
  if (ToPlane(p, st, n) != 0) return 0;
  if (subCount > 1 && nStrike > 0 && nDip > 0 && nStrike * nDip == subCount) {
    // With 5 columns over 10000 m, a point at 4500 m gives floor(2.25) = 2, the third column.
    int c = static_cast<int>(std::floor(nStrike * st[0] / length));
    int r = static_cast<int>(std::floor(nDip * st[1] / width));
    // A point exactly on the far edge gives nStrike, one past the last column, and is drawn back
    // into the grid.
    c = std::clamp(c, 0, nStrike - 1);
    r = std::clamp(r, 0, nDip - 1);
    out = subPatches[static_cast<size_t>(r) * nStrike + c].slip;
  } else {
    out = slip;
  }
  return 1;
}

// The first component is positive for right-lateral slip, the second for reverse slip;
// RakeFromComponents turns the pair back into the rake.
void QZ_FaultPatch::GetSlipComponents(float& a, float& b) const {
  a = static_cast<float>(-std::cos(slip.rake) * slip.amount);
  b = static_cast<float>(std::sin(slip.rake) * slip.amount);
}

// Describes the patch about its centre, so both half lengths and both half widths are equal.
// Unlike in GetSlipComponents, slipStrike is positive for left-lateral slip.
void QZ_FaultPatch::GetDislocationSetup(QZ_DislocationSetup& s, float& cx, float& cy,
                                        QZ_Vector2D& strike2, QZ_Vector2D& normal2) const {
  cx = static_cast<float>(centre.x);
  cy = static_cast<float>(centre.y);
  strike2 = QZ_Vector2D(strikeDir.x, strikeDir.y);
  strike2.Normalize();
  // Points to the left of strike, which is the up-dip side.
  normal2 = QZ_Vector2D(-strike2.y, strike2.x);
  // Elevation is turned into depth: -1000 and -9000 give a centre depth of 5000.
  s.depth = -(topZ + bottomZ) / 2.0;
  s.dip = dip;
  s.halfLength1 = s.halfLength2 = length / 2.0;
  s.halfWidth1 = s.halfWidth2 = width / 2.0;
  s.slipStrike = std::cos(slip.rake) * slip.amount;
  s.slipDip = std::sin(slip.rake) * slip.amount;
  s.slipOpen = slip.opening;
  s.inflation = slip.inflation;
}

namespace {
// Local coordinates of receivers for one patch, evaluated and added back in
// map axes through the caller's store.
struct PatchFrame {
  QZ_DislocationSetup setup;
  float cx = 0, cy = 0;
  double sx = 0, sy = 0;
  double surface = 0;
  double dt = 0;
};

// Collects what the three field methods need: source setup, map centre, strike direction, surface
// elevation and elapsed seconds.
PatchFrame FrameOf(const QZ_FaultPatch& p, const QZ_Earth& earth, double time) {
  PatchFrame f;
  QZ_Vector2D s2, n2;
  p.GetDislocationSetup(f.setup, f.cx, f.cy, s2, n2);
  f.surface = earth.surfaceElevation;
  // Depth is counted from the model's surface: with the surface at 200 m, a centre at -5000 m lies
  // 5200 m deep. The callers subtract the same elevation from receiver z, and the two must stay in
  // step.
  f.setup.depth += f.surface;
  f.sx = s2.x;
  f.sy = s2.y;
  f.dt = (time - p.originTime) * kPatchSecondsPerDay;
  return f;
}
}  // namespace

// Results are added to displacement and strain, so the caller clears them before the first source.
// An origin time still ahead also skips the sub-patches.
void QZ_FaultPatch::FieldAtReceiver(float x, float y, float z, QZ_Vector3D& displacement,
                                    double* strain, QZ_Earth* earth, double time) const {
  if (NotYet(time, originTime)) return;
  if (subCount > 1)
    for (const auto& p : subPatches) p.FieldAtReceiver(x, y, z, displacement, strain, earth, time);
  // A grid parent stops here, since its cells have already supplied the slip; a taper parent goes
  // on to add its own share.
  if (!OwnSlipCounts() || NothingToAdd(slip)) return;
  const PatchFrame f = FrameOf(*this, *earth, time);
  const double dx = static_cast<double>(x) - f.cx, dy = static_cast<double>(y) - f.cy;
  // X runs along strike and Y to its left, both from the patch centre. LocalToMap takes the same
  // strike direction to turn the results back.
  const double X = dx * f.sx + dy * f.sy;
  const double Y = -dx * f.sy + dy * f.sx;
  const double Z = z - f.surface;
  double u[12], d[3], e[6];
  SourceAtReceivers(earth, f.dt, f.setup, 1, &X, &Y, &Z, u);
  LocalToMap(u, f.sx, f.sy, d, e);
  displacement.x += d[0];
  displacement.y += d[1];
  displacement.z += d[2];
  // The six values keep LocalToMap's order xx, yy, zz, yz, xz, xy, which differs from the column
  // order of the tables.
  for (int k = 0; k < 6; ++k) strain[k] += e[k];
}

void QZ_FaultPatch::FieldAtPoints(double** t, int n, QZ_Earth* earth, double time) const {
  if (NotYet(time, originTime) || n <= 0) return;
  if (subCount > 1)
    for (const auto& p : subPatches) p.FieldAtPoints(t, n, earth, time);
  if (!OwnSlipCounts() || NothingToAdd(slip)) return;
  const PatchFrame f = FrameOf(*this, *earth, time);
  std::vector<double> X(n), Y(n), Z(n), u(12 * static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    const double dx = t[C::X][r] - f.cx, dy = t[C::Y][r] - f.cy;
    X[r] = dx * f.sx + dy * f.sy;
    Y[r] = -dx * f.sy + dy * f.sx;
    Z[r] = t[C::Z][r] - f.surface;
  }
  // One call serves all n receivers; u holds 12 consecutive values for each.
  SourceAtReceivers(earth, f.dt, f.setup, n, X.data(), Y.data(), Z.data(), u.data());
  for (int r = 0; r < n; ++r) {
    double d[3], e[6];
    LocalToMap(&u[12 * static_cast<size_t>(r)], f.sx, f.sy, d, e);
    t[C::Ux][r] += d[0];
    t[C::Uy][r] += d[1];
    t[C::Uz][r] += d[2];
    t[C::Exx][r] += e[0];
    t[C::Eyy][r] += e[1];
    t[C::Ezz][r] += e[2];
    // The shear terms change places here: e runs yz, xz, xy while the columns run xy, xz, yz.
    t[C::Exy][r] += e[5];
    t[C::Exz][r] += e[4];
    t[C::Eyz][r] += e[3];
  }
}

// Does the work of FieldAtPoints for float tables indexed [column][row][col], again adding to
// their contents.
void QZ_FaultPatch::FieldOnGrid(float*** t, int rows, int cols, QZ_Earth* earth,
                                double time) const {
  if (rows <= 0 || cols <= 0) return;
  if (subCount > 1)
    for (const auto& p : subPatches) p.FieldOnGrid(t, rows, cols, earth, time);
  if (!OwnSlipCounts() || NothingToAdd(slip) || NotYet(time, originTime)) return;
  const PatchFrame f = FrameOf(*this, *earth, time);
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  // Receivers in the source's axes and their 12 results. The engine calls
  // this for every source and block of a few thousand nodes: the buffers of
  // such blocks stay with the thread for its next call instead of being
  // allocated and zero-filled each time (which cost as much memory traffic
  // as the results); larger requests get buffers of their own.
  constexpr std::size_t kKeptNodes = 1 << 13;  // at most ~1 MB kept per thread
  // The recursive calls for sub-patches have finished by this point, so they cannot overwrite the
  // buffer while this patch is using it.
  thread_local std::vector<double> kept;
  std::vector<double> own;
  std::vector<double>& buffer = n <= kKeptNodes ? kept : own;
  // Each node needs 15 doubles, 3 coordinates and 12 results. The buffer grows when needed and may
  // hold old values, so coordinates are written for every node before use.
  if (buffer.size() < 15 * n) buffer.resize(15 * n);
  double* X = buffer.data();
  double* Y = X + n;
  double* Z = Y + n;
  // The parallel loop must go through this pointer: naming the thread_local vector there would
  // give each worker its own buffer instead of the caller's.
  double* u = Z + n;
  for (int i = 0; i < rows; ++i) {
    const float *tx = t[C::X][i], *ty = t[C::Y][i], *tz = t[C::Z][i];
    const std::size_t r0 = static_cast<std::size_t>(i) * cols;
    for (int j = 0; j < cols; ++j) {
      const double dx = tx[j] - f.cx, dy = ty[j] - f.cy;
      X[r0 + j] = dx * f.sx + dy * f.sy;
      Y[r0 + j] = -dx * f.sy + dy * f.sx;
      Z[r0 + j] = tz[j] - f.surface;
    }
  }
  SourceAtReceivers(earth, f.dt, f.setup, int(n), X, Y, Z, u);
#pragma omp parallel for schedule(static) if (n > 256)
  // Iteration i writes row i of the tables and reads its own part of u, so the threads need no
  // locking.
  for (int i = 0; i < rows; ++i) {
    float *ux = t[C::Ux][i], *uy = t[C::Uy][i], *uz = t[C::Uz][i];
    float *exx = t[C::Exx][i], *eyy = t[C::Eyy][i], *ezz = t[C::Ezz][i];
    float *exy = t[C::Exy][i], *exz = t[C::Exz][i], *eyz = t[C::Eyz][i];
    const double* ui = u + 12 * static_cast<std::size_t>(i) * cols;
    for (int j = 0; j < cols; ++j) {
      double d[3], e[6];
      LocalToMap(ui + 12 * j, f.sx, f.sy, d, e);
      ux[j] += static_cast<float>(d[0]);
      uy[j] += static_cast<float>(d[1]);
      uz[j] += static_cast<float>(d[2]);
      exx[j] += static_cast<float>(e[0]);
      eyy[j] += static_cast<float>(e[1]);
      ezz[j] += static_cast<float>(e[2]);
      exy[j] += static_cast<float>(e[5]);
      exz[j] += static_cast<float>(e[4]);
      eyz[j] += static_cast<float>(e[3]);
    }
  }
}

// Strike -1 with reverse 0 gives 0, and strike 0 with reverse 1 gives pi/2. Two positive zeros
// give pi, because the negated strike becomes -0.
double RakeFromComponents(float strikeComponent, float reverseComponent) {
  return std::atan2(static_cast<double>(reverseComponent), -static_cast<double>(strikeComponent));
}

// Swaps the roles of the two mechanism vectors: the slip direction becomes the normal of the new
// plane and the old normal its slip direction. Centre, length, width and slip amount carry over;
// opening, inflation, origin time and roles keep their defaults.
QZ_FaultPatch FaultPatchFromMechanism(const QZ_FaultPatch& P) {
  QZ_Vector3D n = UnitCrossProduct(P.dipDir, P.strikeDir);
  QZ_Transform3D t;
  // The tiny extra angle matters for vertical slip: with dip and rake both pi/2, u would point
  // straight up and b would have no length to normalize.
  t.SetAxisRotation(n, static_cast<float>(P.slip.rake + 0.0001));
  QZ_Vector3D u = P.strikeDir;
  t.Apply(u);
  // Reversing both vectors leaves the mechanism unchanged and makes the new normal point upward,
  // as the dip computed below requires.
  if (u.z < 0) {
    u = -u;
    n = -n;
  }
  const QZ_Vector3D n2 = u, u2 = n;
  // The horizontal direction within the new plane, its strike; a quarter turn about the normal
  // then gives the down-dip direction d.
  QZ_Vector3D b(-n2.y, n2.x, 0.0);
  b.Normalize();
  QZ_Transform3D r;
  r.SetAxisRotation(n2, static_cast<float>(-QZ_PI_2));
  QZ_Vector3D d = b;
  r.Apply(d);
  QZ_FaultPatch Q;
  const QZ_Vector3D c = P.centre;
  const double L2 = P.length / 2.0, W2 = P.width / 2.0;
  Q.xy1 = QZ_Vector2D(c.x - L2 * b.x - W2 * d.x, c.y - L2 * b.y - W2 * d.y);
  Q.xy2 = QZ_Vector2D(c.x + L2 * b.x - W2 * d.x, c.y + L2 * b.y - W2 * d.y);
  Q.dip = static_cast<float>(std::asin(-d.z));
  Q.topZ = static_cast<float>(c.z - W2 * d.z);
  Q.bottomZ = static_cast<float>(c.z + W2 * d.z);
  Q.slip.amount = P.slip.amount;
  Q.slip.rake = RakeFromComponents(static_cast<float>(-u2.Dot(b)), static_cast<float>(-u2.Dot(d)));
  Q.UpdateFault(1);
  // The sign tells the auxiliary patch from its original, provided the index is not 0.
  Q.index = -P.index;
  return Q;
}

int QZ_FaultPatch::TopWaterFromLoads(const std::vector<QZ_WetCellSource*>& loads, float step,
                                     float z, double time) {
  waterDistance.clear();
  waterBase.clear();
  waterDepth.clear();
  waterCount = 0;
  // A step that is not positive, or one giving more samples than a profile
  // can sensibly hold, yields no profile.
  if (!(step > 0) || !(length >= 0) || length / step > 1e7) return 0;
  // Counts the sample at distance 0: length 10 and step 4 give floor(3.5) = 3 samples, at 0, 4 and
  // 8.
  const int n = static_cast<int>(std::floor(length / step + 1));
  std::vector<float> base(static_cast<size_t>(n), 0.0f), depth(static_cast<size_t>(n), 0.0f);
  for (QZ_WetCellSource* load : loads) {
    if (!load) continue;
    // The load is brought to the requested time before its cells are queried.
    load->PrepareAt(time);
    for (int k = 0; k < n; ++k) {
      const double x = xy1.x + k * step * strikeDir.x, y = xy1.y + k * step * strikeDir.y;
      float b = 0, d = 0;
      if (load->WetCellAt(x, y, z, b, d)) {
        base[k] = b;
        depth[k] = std::max(depth[k], d);
      }
    }
  }
  int first = -1, last = -1;
  for (int k = 0; k < n; ++k)
    if (depth[k] > 0) {
      if (first < 0) first = k;
      last = k;
    }
  // A single wet sample has first equal to last and gives no profile, like a dry edge; the vectors
  // were emptied above.
  if (first < 0 || first >= last) return 0;
  // One dry sample on either side closes the curve at the shore; it keeps
  // the base its sample had (0 when no cell gave one).
  first = std::max(0, first - 1);
  // With 11 samples of which 3 to 5 are wet, samples 2 to 6 are kept, five points. At an end of
  // the patch there may be no dry sample to add.
  last = std::min(n - 1, last + 1);
  for (int k = first; k <= last; ++k) {
    // Distances count from xy1, not from the first kept sample.
    waterDistance.push_back(static_cast<float>(k * static_cast<double>(step)));
    waterBase.push_back(base[k]);
    waterDepth.push_back(depth[k]);
  }
  waterCount = last - first + 1;
  return waterCount;
}
