/*
 * Keeps the node axes of one-, two- and three-dimensional models, fills property arrays on them
 * from zone lines in a text file, and draws or saves the resulting fields. Axis buffers are
 * allocated once at kMaxNodes entries, and only the leading entries up to the current node count
 * mean anything. Value arrays are indexed [x][y] and hold one value per node or one per cell, a
 * cell array being one shorter along an axis. The readers are told which by a centred flag, while
 * the profile and contour drawings infer it by comparing array size with node count. CellAtPoint
 * can store the selected node, and the profile drawings then take their column or row from it.
 */
#include "maplayers/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PaletteDraw.h"
#include "core/PlotHelpers.h"
#include "core/PolyPlot.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

using namespace platform;

namespace {

constexpr int kModelLine = 256;

// Node counts beyond the axis buffers are clipped, and the user told.
int ClipNodes(int n, int most, const char* axis) {
  if (n > most) {
    MessageBox::Format(MB_OK | MB_ICONWARNING,
                       "%d nodes along %s; a model axis holds at most %d, the rest is left out", n,
                       axis, most);
    // The axis fills do no bounds check of their own, so this limit is what keeps their indices
    // inside the buffers.
    return most;
  }
  // A negative count becomes 0, which makes loops over the axis do nothing.
  return std::max(n, 0);
}

// Node i = start + i step, the step taken in single precision.
void FillAxisF(std::vector<double>& axis, float start, float end, int n) {
  // A single node gets step 0, which avoids dividing by zero and puts it at start. Because the
  // step is rounded to float, the last node can miss end slightly: 0 to 1 with 4 nodes ends near
  // 1.00000003.
  const float step = n > 1 ? (end - start) / float(n - 1) : 0.0f;
  for (int i = 0; i < n; ++i) axis[std::size_t(i)] = double(start) + double(i) * double(step);
}

// Finds the interval holding v by walking down from the last one until its left node is not above
// v. The axis must ascend, and neighbouring nodes must differ because their gap is a divisor. frac
// is not clamped: on nodes 0, 100, 200 the value 150 gives index 1 and 0.5, 250 gives 1 and 1.5,
// and -50 gives 0 and -0.5. frac may be null.
int LocateOn(const std::vector<double>& p, int n, float v, float* frac) {
  if (n < 2) {
    if (frac) *frac = 0;
    return 0;
  }
  int i = n - 2;
  while (i > 0 && p[std::size_t(i)] > v) --i;
  if (frac) *frac = float((v - p[std::size_t(i)]) / (p[std::size_t(i + 1)] - p[std::size_t(i)]));
  return i;
}

// Indices i0..i1 of positions inside [a, b]; false when none.
bool IndexRange(const std::vector<double>& p, int N, double a, double b, int& i0, int& i1) {
  // Positions must ascend. The margin of 0.0001 is absolute, in axis units, so a node that
  // rounding has moved just past a limit still counts. On nodes 0, 100, 200, 300 the range 100 to
  // 250 gives indices 1 to 2, while 110 to 190 falls between nodes, leaves i1 below i0 and returns
  // false.
  if (N <= 0) return false;
  i0 = N - 1;
  for (int i = 0; i <= N - 2; ++i)
    if (a - 0.0001 <= p[std::size_t(i)]) {
      i0 = i;
      break;
    }
  i1 = N - 1;
  while (i1 >= i0 && b + 0.0001 < p[std::size_t(i1)]) --i1;
  return i1 >= i0;
}

bool ModelStartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Inside or on the edge of a closed polygon.
bool InsideOrOnEdge(const std::vector<double>& px, const std::vector<double>& py, double x,
                    double y) {
  const std::size_t n = px.size();
  // Fewer than three vertices enclose nothing, so a polygon block without usable points changes no
  // value.
  if (n < 3) return false;
  bool inside = false;
  // j trails i and starts at the last vertex, so the closing edge is tested without the first
  // point having to be repeated.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = px[i], yi = py[i], xj = px[j], yj = py[j];
    // On the edge (within a small tolerance of the segment)?
    const double dx = xj - xi, dy = yj - yi;
    const double len2 = dx * dx + dy * dy;
    if (len2 > 0) {
      // Projects the point onto the edge and clamps to its ends, so that ex, ey below is the
      // offset to the nearest point of the segment, not of the endless line.
      const double t = std::clamp(((x - xi) * dx + (y - yi) * dy) / len2, 0.0, 1.0);
      const double ex = xi + t * dx - x, ey = yi + t * dy - y;
      // Squared distances are compared, so the tolerance is a millionth of the edge length, and at
      // least 1e-6 units. An edge 1000 long accepts points up to 0.001 away.
      if (ex * ex + ey * ey <= 1e-12 * std::max(1.0, len2)) return true;
    } else if (xi == x && yi == y) {
      // A repeated vertex makes an edge of zero length, which cannot be projected on, so only an
      // exact match counts.
      return true;
    }
    // Even-odd rule: each edge crossed towards larger x flips the state. The strict comparison on
    // both ends counts a vertex shared by two edges once, and it also excludes horizontal edges
    // before the division by yj - yi.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

std::string ModelAxisTitle(const QZ_Var0D& v) { return v.name + ", " + v.unit; }

}  // namespace

void QZ_BoundaryCond::Set(float fa, float fb, float fc) {
  // Type 0 is the form described by a, b and c; ReadBoundaryBlock uses type 1 for a side given by
  // q. A q stored earlier is left as it was.
  type = 0;
  a = fa;
  b = fb;
  c = fc;
}

// ---------------------------------------------------------------------------

QZ_Model1D::QZ_Model1D() : axis(kMaxNodes, 0.0) {
  name = "null";
  // Gives the axis valid content from the start: 16 nodes, 100 apart, from 0 to 1500.
  SetAxis(0, 1500, 16, "m", "null");
}

int QZ_Model1D::SetAxis(float a, float b, int count, const std::string& u, const std::string& nm) {
  // The count is clipped before the fill, so a clipped axis still spans a to b, only with a wider
  // step.
  n = ClipNodes(count, kMaxNodes, "the depth axis");
  z0 = a;
  z1 = b;
  unit = u;
  name = nm;
  FillAxisF(axis, a, b, n);
  return 1;
}

int QZ_Model1D::Locate(float v, float* frac) const { return LocateOn(axis, n, v, frac); }

// Applies lines in file order, so a later zone overwrites an earlier one and a smoothing line acts
// on what has been set up to that point. Reading stops at the end of input or at a line whose
// first non-blank character is '<'. With centred set, values needs n - 1 entries, otherwise n.
void QZ_Model1D::ReadZoneLines(QZ_File* file, double* values, int centred) {
  if (!file || !values) return;
  const int used = centred ? n - 1 : n;
  if (used <= 0) return;
  std::vector<double> pos(static_cast<std::size_t>(used));
  // Cell values sit halfway between nodes: nodes 0, 100, 200 give positions 50 and 150.
  for (int i = 0; i < used; ++i)
    pos[std::size_t(i)] =
        centred ? (axis[std::size_t(i)] + axis[std::size_t(i + 1)]) / 2 : axis[std::size_t(i)];
  char line[kModelLine];
  while (ReadDataLine(line, file, kModelLine)) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '<') break;
    if (line[0] == 'S') {
      int passes = 0;
      // The pass count is read from the third character on, as in "S 3". Without a positive number
      // the line does nothing, whereas the two-dimensional reader then makes one pass.
      if (std::strlen(line) > 2) platform::ScanC(line + 2, "%d", &passes);
      if (passes > 0) {
        QZ_Var1D temp;
        temp.Attach("temp", "temp", values, nullptr, used, 0, 0, 1, 1, 0, 0);
        temp.Smooth(passes);
      }
      continue;
    }
    double za = 0, zb = 0, va = 0, vb = 0;
    const int got = platform::ScanC(line, "%lf %lf %lf %lf", &za, &zb, &va, &vb);
    // A lone number is the value for the whole array, not a position.
    if (got == 1) {
      std::fill(values, values + used, za);
      continue;
    }
    if (got < 3) continue;  // two numbers name no value
    // Three numbers describe a zone of constant value, so the end value is set equal to the start
    // value.
    if (got < 4) vb = va;
    int i0, i1;
    if (!IndexRange(pos, used, za, zb, i0, i1)) continue;
    // The value runs linearly from va at za to vb at zb. For the line "0 200 10 30" the position
    // 50 gets 10 + 20 * 50 / 200 = 15. When za equals zb there is no slope to compute and va is
    // used.
    for (int i = i0; i <= i1; ++i)
      values[i] = zb != za ? va + (vb - va) * (pos[std::size_t(i)] - za) / (zb - za) : va;
  }
}

// The side chosen by a keyword stays in force for the lines after it, so its name and its keys may
// stand on separate lines. Keywords are matched anywhere in the line and by case. Only sides[0]
// and sides[1] can be written here.
void QZ_Model1D::ReadBoundaryBlock(QZ_File* file, QZ_BoundaryCond sides[6]) {
  if (!file || !sides) return;
  char line[kModelLine];
  int side = -1;
  while (ReadDataLine(line, file, kModelLine)) {
    // This test has to come first, because the closing tag itself contains "bo" and would
    // otherwise be taken for side 0.
    if (std::strstr(line, "</bound")) break;
    if (std::strstr(line, "bo") || std::strstr(line, "lef"))
      side = 0;
    else if (std::strstr(line, "up") || std::strstr(line, "rig"))
      side = 1;
    // Lines ahead of the first side keyword have nothing to apply to and are skipped.
    if (side < 0 || side > 5) continue;
    QZ_BoundaryCond& s = sides[side];
    // The kind of condition is decided anew on each line. A line with "q=" sets type 1 and leaves
    // a, b and c alone; a later line for the same side without "q=" turns it back to type 0 and
    // rewrites all three.
    if (std::strstr(line, "q=")) {
      s.type = 1;
      s.q = GetKeyFloat(line, "q=", 0.0f);
    } else {
      s.type = 0;
      s.a = GetKeyFloat(line, "a=", 0.0f);
      s.b = GetKeyFloat(line, "b=", 1.0f);
      s.c = GetKeyFloat(line, "c=", 0.0f);
    }
  }
}

// ---------------------------------------------------------------------------

QZ_Model2D::QZ_Model2D() : xAxis(kMaxNodes, 0.0), yAxis(kMaxNodes, 0.0) {
  // The default grid has 16 by 21 nodes, with steps of 100 along x and 60 along y.
  SetGrid(0, 1500, 16, -4000, -2800, 21, "m", "m", "null");
}

int QZ_Model2D::SetGrid(float a0, float a1, int cx, float b0, float b1, int cy,
                        const std::string& xl, const std::string& yl, const std::string& nm) {
  nx = ClipNodes(cx, kMaxNodes, "x");
  ny = ClipNodes(cy, kMaxNodes, "y");
  x0 = a0;
  x1 = a1;
  y0 = b0;
  y1 = b1;
  xLabel = xl;
  yLabel = yl;
  name = nm;
  FillAxisF(xAxis, a0, a1, nx);
  FillAxisF(yAxis, b0, b1, ny);
  // A new grid moves the selection to its middle node, 16 nodes giving index 8 and 21 giving 10,
  // so an index from a larger former grid does not linger.
  selX = nx / 2;
  selY = ny / 2;
  return 1;
}

int QZ_Model2D::SetGridExtent(const QZ_GridExtent& e) {
  // The extent counts cells, and nodes are one more. A width of 1000 with nx = 10 gives 11 nodes,
  // 100 apart. Counts below 1 are treated as one cell, and the origin is 0 on both axes.
  return SetGrid(0.0f, float(e.width), std::max(e.nx, 1) + 1, 0.0f, float(e.height),
                 std::max(e.ny, 1) + 1, e.xText, e.yText, e.name);
}

// Takes node positions from two variables as they are, so spacing may be uneven, unlike SetGrid.
// If either pointer is null only the name changes, the old grid stays, and the result is still 1.
int QZ_Model2D::SetGridFromVars(const QZ_Var1D* xs, const QZ_Var1D* ys, const std::string& nm) {
  name = nm;
  if (!xs || !ys) return 1;
  xLabel = xs->unit;
  yLabel = ys->unit;
  // The extents come from the display limits, not from the first and last node. Drawing places
  // nodes relative to x0 and y0, so limits and positions have to describe the same range.
  x0 = xs->displayMin;
  x1 = xs->displayMax;
  y0 = ys->displayMin;
  y1 = ys->displayMax;
  // The smaller of the declared count and the stored size is used, so the copy below cannot read
  // beyond the display vector.
  nx = ClipNodes(std::min<int>(xs->count, int(xs->display.size())), kMaxNodes, "x");
  ny = ClipNodes(std::min<int>(ys->count, int(ys->display.size())), kMaxNodes, "y");
  for (int i = 0; i < nx; ++i) xAxis[std::size_t(i)] = xs->display[std::size_t(i)];
  for (int j = 0; j < ny; ++j) yAxis[std::size_t(j)] = ys->display[std::size_t(j)];
  selX = nx / 2;
  selY = ny / 2;
  return 1;
}

int QZ_Model2D::LocateX(float v, float* frac) const { return LocateOn(xAxis, nx, v, frac); }
int QZ_Model2D::LocateY(float v, float* frac) const { return LocateOn(yAxis, ny, v, frac); }

int QZ_Model2D::IsOutside(float x, float y) const {
  // Points on the border count as inside. The test needs x0 <= x1 and y0 <= y1; with reversed
  // limits it would report every point as outside.
  return (x < x0 || x > x1 || y < y0 || y > y1) ? 1 : 0;
}

// Finds the node whose surrounding area holds a device point. A node's area reaches halfway to its
// neighbours, so among nodes 0, 100, 200 the middle one owns 50 to 150 and the first only 0 to 50.
// The row is sought first, and columns are tried only when a row was found.
int QZ_Model2D::CellAtPoint(int px, int py, int ox, int oy, double sx, double sy, int* outI,
                            int* outJ) {
  // oy is where y1 is drawn, and y0 lies one plot height lower in coordinate value, the same
  // placement as in the drawing methods.
  const int bottom = oy - int((y1 - y0) * sy);
  auto mapY = [&](double v) { return int(bottom + (v - y0) * sy); };
  auto mapX = [&](double u) { return ox + int((u - x0) * sx); };
  int j = -1;
  for (int r = 0; r < ny && j < 0; ++r) {
    const double lo = r == 0 ? yAxis[0] : (yAxis[std::size_t(r - 1)] + yAxis[std::size_t(r)]) / 2;
    const double hi = r == ny - 1 ? yAxis[std::size_t(r)]
                                  : (yAxis[std::size_t(r)] + yAxis[std::size_t(r + 1)]) / 2;
    int a = mapY(lo), b = mapY(hi);
    // A negative scale would reverse the mapped limits, so they are put in order before the
    // comparison.
    if (a > b) std::swap(a, b);
    if (a <= py && py <= b) j = r;
  }
  int i = -1;
  if (j >= 0) {
    // nx stands for "row found but no column", as opposed to -1 when no row matched.
    i = nx;
    for (int c = 0; c < nx; ++c) {
      const double lo = c == 0 ? xAxis[0] : (xAxis[std::size_t(c - 1)] + xAxis[std::size_t(c)]) / 2;
      const double hi = c == nx - 1 ? xAxis[std::size_t(c)]
                                    : (xAxis[std::size_t(c)] + xAxis[std::size_t(c + 1)]) / 2;
      int a = mapX(lo), b = mapX(hi);
      if (a > b) std::swap(a, b);
      if (a < px && px < b) {
        i = c;
        break;
      }
    }
  }
  const bool found = j >= 0 && i >= 0 && i < nx;
  // A caller that passes either pointer only asks: the selection stays untouched. The indices are
  // written even on a miss, as -1 or nx, so the return value must be checked before using them.
  if (outI || outJ) {
    if (outI) *outI = i;
    if (outJ) *outJ = j;
  } else if (found) {
    selX = i;
    selY = j;
  }
  return found ? 1 : 0;
}

double QZ_Model2D::PosX(int i, bool centred) const {
  // The centred form reads node i + 1, so i may go no further than nx - 2. Callers get this by
  // looping to nx - 1 for cell arrays.
  return centred ? (xAxis[std::size_t(i)] + xAxis[std::size_t(i + 1)]) / 2 : xAxis[std::size_t(i)];
}
double QZ_Model2D::PosY(int j, bool centred) const {
  return centred ? (yAxis[std::size_t(j)] + yAxis[std::size_t(j + 1)]) / 2 : yAxis[std::size_t(j)];
}

// Polygons and plain zone lines are applied in file order, each overwriting what came before. A
// polygon is a "<P" line carrying its value, then vertex lines, then a closing line. Tags are
// recognised only in the first column.
void QZ_Model2D::ReadPolygonZones(QZ_File* file, double** grid, int centred) {
  if (!file || !grid) return;
  const bool c = centred != 0;
  const int ux = c ? nx - 1 : nx, uy = c ? ny - 1 : ny;
  char line[kModelLine];
  while (ReadDataLine(line, file, kModelLine)) {
    if (ModelStartsWith(line, "</")) break;
    if (!ModelStartsWith(line, "<P")) {
      ReadZoneLine(line, grid, centred);
      continue;
    }
    double value = 0;
    // The value starts at the fourth character, after "<P" and a separator. A missing number
    // leaves 0, which is then written as the polygon's value.
    if (std::strlen(line) > 3) platform::ScanC(line + 3, "%lf", &value);
    std::vector<double> px, py;
    while (ReadDataLine(line, file, kModelLine)) {
      // Whatever line starts with '<' ends the vertex list and is consumed here, so a polygon's
      // own closing tag does not reach the outer test for "</" and end the whole block.
      if (line[0] == '<') break;
      double a, b;
      if (platform::ScanC(line, "%lf %lf", &a, &b) == 2) {
        px.push_back(a);
        py.push_back(b);
      }
    }
    // Tests each node, or each cell midpoint when centred, against the polygon; points on its edge
    // take the value too.
    for (int i = 0; i < ux; ++i)
      for (int j = 0; j < uy; ++j)
        if (InsideOrOnEdge(px, py, PosX(i, c), PosY(j, c))) grid[i][j] = value;
  }
}

// The first character picks the form: S smooths the whole grid, X and Y set bands, C sets a disc,
// and anything else is read as numbers. Lines with too few numbers leave the grid unchanged.
void QZ_Model2D::ReadZoneLine(const char* line, double** grid, int centred) {
  if (!line || !grid) return;
  const bool c = centred != 0;
  const int ux = c ? nx - 1 : nx, uy = c ? ny - 1 : ny;
  if (ux <= 0 || uy <= 0) return;
  // Arguments begin at the third character. Shorter lines yield an empty text, so the scans find
  // nothing instead of reading past the terminator.
  const char* rest = std::strlen(line) > 2 ? line + 2 : "";
  switch (line[0]) {
    case 'S': {
      int passes = 1;
      platform::ScanC(rest, "%d", &passes);
      // Passes are bounded, as for profiles: long before the bound the zone
      // is flat, and a line of a model file must not run for days.
      constexpr int kMaxPasses = 10000;
      if (passes > kMaxPasses) {
        platform::Log(platform::LogLevel::Warning, "Smoothing %d times is cut to %d times", passes,
                      kMaxPasses);
        passes = kMaxPasses;
      }
      // A separate table of the first ux row pointers is passed on; the rows themselves are still
      // the caller's. It is declared before temp and therefore outlives it.
      std::vector<double*> rows(grid, grid + ux);
      QZ_Var2D temp;
      temp.Attach("temp", "temp", rows.data(), nullptr, ux, uy, 0, 0, 1, 1, 0, 0);
      // Zero and negative counts still make one pass.
      temp.Smooth(std::max(passes, 1));
      return;
    }
    case 'X': {
      double xa, xb, va, vb;
      const int got = platform::ScanC(rest, "%lf %lf %lf %lf", &xa, &xb, &va, &vb);
      if (got < 3) return;
      if (got < 4) vb = va;
      int i0, i1;
      if (!IndexRange(xAxis, nx, xa, xb, i0, i1)) return;
      // The search ran over nodes, while a cell array has one column fewer. Without this cut a
      // band reaching the last node would write past the grid.
      i1 = std::min(i1, ux - 1);
      for (int i = i0; i <= i1; ++i) {
        // A cell takes the value at its left node here, not at its midpoint. For "X 0 400 10 30"
        // the index at x = 100 gets 10 + 20 * 100 / 400 = 15.
        const double v = xb != xa ? va + (vb - va) * (xAxis[std::size_t(i)] - xa) / (xb - xa) : va;
        for (int j = 0; j < uy; ++j) grid[i][j] = v;
      }
      return;
    }
    case 'Y': {
      double ya, yb, va, vb;
      const int got = platform::ScanC(rest, "%lf %lf %lf %lf", &ya, &yb, &va, &vb);
      if (got < 3) return;
      if (got < 4) vb = va;
      int j0, j1;
      if (!IndexRange(yAxis, ny, ya, yb, j0, j1)) return;
      // Cell rows are selected by their lower node, so the last node has no row of its own and is
      // dropped.
      j1 = std::min(j1, uy - 1);
      for (int j = j0; j <= j1; ++j) {
        const double v = yb != ya ? va + (vb - va) * (yAxis[std::size_t(j)] - ya) / (yb - ya) : va;
        for (int i = 0; i < ux; ++i) grid[i][j] = v;
      }
      return;
    }
    case 'C': {
      double xc, yc, r, vc, ve;
      const int got = platform::ScanC(rest, "%lf %lf %lf %lf %lf", &xc, &yc, &r, &vc, &ve);
      if (got < 4) return;
      if (got < 5) ve = vc;
      for (int i = 0; i < ux; ++i)
        for (int j = 0; j < uy; ++j) {
          const double d = std::hypot(PosX(i, c) - xc, PosY(j, c) - yc);
          // The value changes linearly from vc at the centre to ve at the rim: with r = 100, vc =
          // 10 and ve = 30, a distance of 50 gives 20. A radius of 0 reaches only a point exactly
          // at the centre, and the separate branch avoids 0 / 0 there. A negative radius matches
          // nothing.
          if (d <= r) grid[i][j] = r > 0 ? vc + d * (ve - vc) / r : vc;
        }
      return;
    }
    default: {
      double xa, xb, ya, yb, v;
      // No letter precedes this form, so scanning starts at the beginning of the line. The order
      // is both x limits, both y limits, then the value.
      const int got = platform::ScanC(line, "%lf %lf %lf %lf %lf", &xa, &xb, &ya, &yb, &v);
      if (got == 1) {
        for (int i = 0; i < ux; ++i)
          for (int j = 0; j < uy; ++j) grid[i][j] = xa;
        return;
      }
      if (got < 5) return;  // two to four numbers name no value
      int i0, i1, j0, j1;
      // Searching only ux and uy positions already keeps the indices within a cell array, so no
      // later cut is needed as in the bands.
      if (!IndexRange(xAxis, ux, xa, xb, i0, i1) || !IndexRange(yAxis, uy, ya, yb, j0, j1)) return;
      for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) grid[i][j] = v;
      return;
    }
  }
}

// ---------------------------------------------------------------------------

void QZ_Model2D::DrawGrid(DC& dc, int x, int y, double sx, double sy, const QZ_Pal1C* palette,
                          double** values, int rows, int cols, int refine) const {
  if (!palette) return;
  DrawNodeGridImage(dc, x, y, sx, sy, *palette, xAxis.data(), nx, yAxis.data(), ny, x0, x1, y0, y1,
                    values, rows, cols, refine);
}

void QZ_Model2D::Draw(DC& dc, int x, int y, double sx, double sy, const QZ_Pal1C* palette,
                      const QZ_Var2D* var, int refine) const {
  if (!var || !var->grid || !palette) return;
  // With components at zero or below the grid holds plain values and is drawn directly.
  if (var->components <= 0) {
    DrawGrid(dc, x, y, sx, sy, palette, var->grid, var->nx, var->ny, refine);
    return;
  }
  // Complex pairs: draw the moduli.
  const int rows = var->nx, cols = var->ny;
  // One block holds all moduli and mod points into it row by row, giving DrawGrid the pointer
  // table it expects. Both must live until that call returns.
  std::vector<double> store(std::size_t(rows) * std::size_t(cols));
  std::vector<double*> mod(static_cast<std::size_t>(rows));
#pragma omp parallel for schedule(static)
  for (int i = 0; i < rows; ++i) {
    // Each iteration writes only its own row and its own pointer, so the threads need no lock.
    // Real and imaginary parts alternate along a row: the pair 3, 4 becomes 5.
    double* row = &store[std::size_t(i) * std::size_t(cols)];
    mod[std::size_t(i)] = row;
    for (int j = 0; j < cols; ++j)
      row[j] = std::hypot(var->grid[i][2 * j], var->grid[i][2 * j + 1]);
  }
  DrawGrid(dc, x, y, sx, sy, palette, mod.data(), rows, cols, refine);
}

void QZ_Model2D::DrawAxes(DC& dc, int x, int y, double sx, double sy, const std::string& t) const {
  const int W = PixelWidth(sx), H = PixelHeight(sy);
  // The plot covers y - H to y, with y0 at y - H. Both axes stand 250 units off its edges, so they
  // do not touch the frame.
  DrawAxisX(dc, x, y - H - 250, W, -1, float(x0), float(x1), 10, xLabel.c_str(), 0);
  DrawAxisY(dc, x - 250, y - H, H, 1, float(y0), float(y1), 10, yLabel.c_str(), 0);
  dc.SetTextAlign(0);
  dc.TextOut(x - 250, y - H - 1700, t);
}

void QZ_Model2D::DrawFrame(DC& dc, int x, int y, double sx, double sy) const {
  const int W = PixelWidth(sx), H = PixelHeight(sy);
  PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(0, 0, 0)));
  // The fifth point repeats the first, because a polyline does not close itself.
  const POINT box[] = {{x, y}, {x + W, y}, {x + W, y - H}, {x, y - H}, {x, y}};
  dc.Polyline(box, 5);
}

void QZ_Model2D::DrawContours(DC& dc, int x, int y, double sx, double sy, const QZ_Var2D* var,
                              QZ_ColorRank* ranks, unsigned flags) const {
  if (!var || !var->displayGrid || !ranks) return;
  ranks->SetTitle(var->name + "," + var->unit);
  // The caller's ranks object is modified: its title and levels are replaced to suit this
  // variable, and its blank value is passed back in unchanged.
  ranks->SetLevels(float(var->gridDisplayMin), float(var->gridDisplayMax), ranks->blank);
  const int H = PixelHeight(sy);
  // The y count alone decides for both axes, so the array must be per cell along both or per node
  // along both.
  const bool cellBased = var->ny < ny;
  auto X = [&](double u) { return int(x + (u - x0) * sx); };
  auto Y = [&](double v) { return int(y - H + (v - y0) * sy); };
  std::vector<ColourTriangle> tris;
  // Here j runs along x and i along y, the reverse of the other loops in this class.
  for (int j = 0; j + 1 < var->nx; ++j) {
    // A cell-based rectangle spans two midpoints and so reads nodes j to j + 2, one more than the
    // node-based case. Stopping here keeps those reads within the axis.
    if ((cellBased && j + 2 >= nx) || (!cellBased && j + 1 >= nx)) break;
    const int left = X(cellBased ? (xAxis[std::size_t(j)] + xAxis[std::size_t(j + 1)]) / 2
                                 : xAxis[std::size_t(j)]);
    const int right = X(cellBased ? (xAxis[std::size_t(j + 1)] + xAxis[std::size_t(j + 2)]) / 2
                                  : xAxis[std::size_t(j + 1)]);
    for (int i = 0; i + 1 < var->ny; ++i) {
      if ((cellBased && i + 2 >= ny) || (!cellBased && i + 1 >= ny)) break;
      const int lower = Y(cellBased ? (yAxis[std::size_t(i)] + yAxis[std::size_t(i + 1)]) / 2
                                    : yAxis[std::size_t(i)]);
      const int upper = Y(cellBased ? (yAxis[std::size_t(i + 1)] + yAxis[std::size_t(i + 2)]) / 2
                                    : yAxis[std::size_t(i + 1)]);
      double** g = var->displayGrid;
      // Each rectangle is split along the diagonal from lower left to upper right. Both triangles
      // use the same two points and values there, so the colours meet without a seam.
      ColourTriangle a, b;
      a.p[0] = {left, lower};
      a.v[0] = float(g[j][i]);
      a.p[1] = {right, upper};
      a.v[1] = float(g[j + 1][i + 1]);
      a.p[2] = {left, upper};
      a.v[2] = float(g[j][i + 1]);
      b.p[0] = {left, lower};
      b.v[0] = float(g[j][i]);
      b.p[1] = {right, upper};
      b.v[1] = float(g[j + 1][i + 1]);
      b.p[2] = {right, lower};
      b.v[2] = float(g[j + 1][i]);
      tris.push_back(a);
      tris.push_back(b);
    }
  }
  // Bit 0 fills the triangles and bit 1 draws the lines. The lines get a second pass over the
  // whole list, as a neighbour's fill would otherwise cover lines already drawn.
  if (flags & 1)
    for (const ColourTriangle& t : tris) t.Draw(dc, ranks);
  if (flags & 2)
    for (const ColourTriangle& t : tris) t.DrawLines(dc, ranks);
}

namespace {

// The pens of the profile and series drawings.
void ProfileLine(DC& dc, QZ_PolyPlot& pp, bool dotted, COLORREF colour) {
  // Callers use dotted for a variable's second data set and solid for its main one.
  pp.Draw(dc, dotted ? PS_DOT : PS_SOLID, 10, colour, true, false);
}

}  // namespace

// Plots value against y along the selected column for up to two variables, each stretched over its
// own display range, and adds the mean over all columns. The first variable is black with a blue
// mean, the second red with a magenta mean.
void QZ_Model2D::DrawProfileAtX(DC& dc, int x, int y, double sx, double sy, const QZ_Var2D* a,
                                const QZ_Var2D* b, int withAxes) const {
  if (nx < 1 || ny < 1) return;
  const int H = PixelHeight(sy);
  const int Wp = std::min(PixelWidth(sx), 6000);
  // The selection is clamped to the present axis before it is used as an index.
  const int ix = std::clamp(selX, 0, nx - 1);
  const QZ_Var2D* vars[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    const QZ_Var2D* v = vars[k];
    if (!v || !v->displayGrid || v->nx <= 0 || v->ny <= 0) continue;
    const double vmin = v->gridDisplayMin, vmax = v->gridDisplayMax;
    // An empty range cannot be scaled, since D would divide by zero, so the variable is left out
    // together with its axis.
    if (vmax == vmin) continue;
    // With a width of 6000 and a range of 2 to 5, D is 2000 per unit, and the value 3 lands 2000
    // to the right of x.
    const double D = Wp / (vmax - vmin);
    const bool cellY = v->ny < ny;
    // A cell array has no column for the last node, so that selection falls back to its last
    // column.
    const int col = std::min(ix, v->nx - 1);
    auto pos = [&](int m) {
      // Cell values are placed midway between nodes. The min in the other branch keeps the index
      // on the axis if the variable has more rows than the axis has nodes.
      return cellY && m + 1 < ny ? (yAxis[std::size_t(m)] + yAxis[std::size_t(m + 1)]) / 2
                                 : yAxis[std::size_t(std::min(m, ny - 1))];
    };
    const COLORREF line = k == 0 ? RGB(0, 0, 0) : RGB(255, 0, 0);
    const COLORREF meanColour = k == 0 ? RGB(0, 0, 255) : RGB(255, 0, 255);
    QZ_PolyPlot pp;
    auto profile = [&](double** g, bool dotted, COLORREF colour) {
      for (int m = 0; m < v->ny; ++m)
        pp.AddPoint(int(x + D * (g[col][m] - vmin)), int(y - H + sy * (pos(m) - y0)));
      ProfileLine(dc, pp, dotted, colour);
    };
    // Averages each row over all columns with equal weight, whatever the spacing of the x nodes.
    auto meanProfile = [&](double** g, bool dotted) {
      for (int m = 0; m < v->ny; ++m) {
        double s = 0;
        for (int r = 0; r < v->nx; ++r) s += g[r][m];
        pp.AddPoint(int(x + D * (s / v->nx - vmin)), int(y - H + sy * (pos(m) - y0)));
      }
      ProfileLine(dc, pp, dotted, meanColour);
    };
    // The dotted second set is drawn first, so that the solid main curve lies on top where they
    // meet.
    if (v->grid2 && v->displayGrid2) profile(v->displayGrid2, true, line);
    profile(v->displayGrid, false, line);
    if (v->grid2 && v->displayGrid2) meanProfile(v->displayGrid2, true);
    meanProfile(v->displayGrid, false);
    // The two variables have different scales, so their axes go on opposite edges of the plot.
    int ay = k == 0 ? y : y - H;
    if (!withAxes) ay += 250;
    const std::string t = ModelAxisTitle(*v);
    if (v->logMode == 1)
      DrawLogAxisX(dc, x, ay, Wp, k == 0 ? 1 : -1, int(vmin), int(vmax), t.c_str());
    else
      DrawAxisX(dc, x, ay, Wp, k == 0 ? 1 : -1, float(vmin), float(vmax), 5, t.c_str(), 0);
  }
  {
    // Marks the selected column with a short tick at the plot's y0 edge, placed by the map scale
    // sx and not by the value scale. The last node has no interval to its right and is marked at
    // its own position.
    const double xm = ix + 1 < nx ? (xAxis[std::size_t(ix)] + xAxis[std::size_t(ix + 1)]) / 2
                                  : xAxis[std::size_t(ix)];
    const int tx = int(x + sx * (xm - x0));
    PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(0, 0, 0)));
    dc.MoveTo(tx, y - H);
    dc.LineTo(tx, y - H + 100);
  }
  if (withAxes) {
    const std::string t = StrFormat("Y, m (X=%6.0f)", xAxis[std::size_t(ix)]);
    DrawAxisY(dc, x, y - H, H, 1, float(y0), float(y1), 10, t.c_str(), 0);
    DrawAxisY(dc, x + Wp, y - H, H, -1, float(y0), float(y1), 10, t.c_str(), 0);
  }
}

// Counterpart of DrawProfileAtX along the selected row: values go up the y direction, and no mean
// curve is drawn. The plot height is capped at 6000 and its y end stays at y, so the lower edge yb
// moves with the height.
void QZ_Model2D::DrawProfileAtY(DC& dc, int x, int y, double sx, double sy, const QZ_Var2D* a,
                                const QZ_Var2D* b) const {
  if (nx < 1 || ny < 1) return;
  const int W = PixelWidth(sx);
  const int Hp = int(std::min((y1 - y0) * sy, 6000.0));
  const int yb = y - Hp;
  const int iy = std::clamp(selY, 0, ny - 1);
  const QZ_Var2D* vars[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    const QZ_Var2D* v = vars[k];
    if (!v || !v->displayGrid || v->nx <= 0 || v->ny <= 0) continue;
    const double vmin = v->gridDisplayMin, vmax = v->gridDisplayMax;
    if (vmax == vmin) continue;
    const double D = Hp / (vmax - vmin);
    const bool cellX = v->nx < nx;
    // In a cell array the last node has no row, so the last existing row stands in for it.
    const int row = std::min(iy, v->ny - 1);
    auto pos = [&](int m) {
      return cellX && m + 1 < nx ? (xAxis[std::size_t(m)] + xAxis[std::size_t(m + 1)]) / 2
                                 : xAxis[std::size_t(std::min(m, nx - 1))];
    };
    const COLORREF line = k == 0 ? RGB(0, 0, 0) : RGB(255, 0, 0);
    QZ_PolyPlot pp;
    auto profile = [&](double** g, bool dotted) {
      for (int m = 0; m < v->nx; ++m)
        pp.AddPoint(int(x + sx * (pos(m) - x0)), int(yb + D * (g[m][row] - vmin)));
      ProfileLine(dc, pp, dotted, line);
    };
    if (v->grid2 && v->displayGrid2) profile(v->displayGrid2, true);
    profile(v->displayGrid, false);
    const std::string t = ModelAxisTitle(*v);
    // The first variable's axis goes on the left edge and the second's on the right, each with its
    // own scale.
    const int ax = k == 0 ? x : x + W;
    if (v->logMode == 1)
      DrawLogAxisY(dc, ax, yb, Hp, k == 0 ? 1 : -1, int(vmin), int(vmax), t.c_str());
    else
      DrawAxisY(dc, ax, yb, Hp, k == 0 ? 1 : -1, float(vmin), float(vmax), 10, t.c_str(), 0);
  }
  {
    const int ty = int(yb + sy * (yAxis[std::size_t(iy)] - y0));
    PenSelect pen(dc, Pen(PS_SOLID, 20, RGB(0, 0, 0)));
    dc.MoveTo(x, ty);
    dc.LineTo(x + 100, ty);
  }
  const std::string t = StrFormat("X, m (Y=%6.0f)", yAxis[std::size_t(iy)]);
  DrawAxisX(dc, x, yb, W, -1, float(x0), float(x1), 10, t.c_str(), 0);
  DrawAxisX(dc, x, yb + Hp, W, 1, float(x0), float(x1), 10, t.c_str(), 0);
}

void QZ_Model2D::DrawSeriesX(DC& dc, int x, int y, double sx, double sy, const QZ_Var1D* s,
                             int k) const {
  if (!s || s->count <= 0 || nx < 1) return;
  const int W = PixelWidth(sx), H = PixelHeight(sy);
  // Series take at most half the plot height, and no more than 6000 units.
  const int Hs = std::min(H / 2, 6000);
  const double vmin = s->displayMin, vmax = s->displayMax;
  if (vmax == vmin) return;
  const double D = Hs / (vmax - vmin);
  const COLORREF colour = QZ_Math::CurveColor(k);
  dc.SetTextColor(colour);
  const int n = std::min<int>(s->count, int(s->display.size()));
  const bool nodes = n < nx;
  QZ_PolyPlot pp;
  auto series = [&](const std::vector<double>& d, bool dotted) {
    const int last = nodes ? n : n - 1;
    for (int m = 0; m < last && m < int(d.size()); ++m) {
      if (!nodes && m + 1 >= nx) break;
      const double p =
          nodes ? xAxis[std::size_t(m)] : (xAxis[std::size_t(m)] + xAxis[std::size_t(m + 1)]) / 2;
      pp.AddPoint(int(x + sx * (p - x0)), int(y - H + D * (d[std::size_t(m)] - vmin)));
    }
    ProfileLine(dc, pp, dotted, colour);
  };
  if (s->values2 && !s->display2.empty()) series(s->display2, true);
  series(s->display, false);
  const std::string t = ModelAxisTitle(*s);
  // k separates several series drawn into one plot: it selects the colour and shifts the axis, to
  // 250 units beyond the right edge for k = 0, 2050 for 1 and 3850 for 2.
  const int ax = x + W + 250 + 1800 * k;
  if (s->logMode == 1)
    DrawLogAxisY(dc, ax, y - H, Hs, -1, int(vmin), int(vmax), t.c_str());
  else
    DrawAxisY(dc, ax, y - H, Hs, -1, float(vmin), float(vmax), 10, t.c_str(), colour);
}

// Draws a series along y with its values running to the right over at most half the plot width. k
// again selects the colour and moves the value axis outwards.
void QZ_Model2D::DrawSeriesY(DC& dc, int x, int y, double sx, double sy, const QZ_Var1D* s,
                             int k) const {
  if (!s || s->count <= 0 || ny < 1) return;
  const int H = PixelHeight(sy);
  const int Ws = int(std::min((x1 - x0) * sx / 2, 6000.0));
  const double vmin = s->displayMin, vmax = s->displayMax;
  if (vmax == vmin) return;
  const double D = Ws / (vmax - vmin);
  const COLORREF colour = QZ_Math::CurveColor(k);
  dc.SetTextColor(colour);
  const int n = std::min<int>(s->count, int(s->display.size()));
  const bool mids = n < ny;
  QZ_PolyPlot pp;
  auto series = [&](const std::vector<double>& d, bool dotted) {
    // Three limits apply: the series count, the length of the vector being drawn, since display2
    // may be shorter than display, and the number of nodes.
    for (int m = 0; m < n && m < int(d.size()) && m < ny; ++m) {
      const double p = mids && m + 1 < ny ? (yAxis[std::size_t(m)] + yAxis[std::size_t(m + 1)]) / 2
                                          : yAxis[std::size_t(m)];
      pp.AddPoint(int(x + D * (d[std::size_t(m)] - vmin)), int(y - H + sy * (p - y0)));
    }
    ProfileLine(dc, pp, dotted, colour);
  };
  if (s->values2 && !s->display2.empty()) series(s->display2, true);
  series(s->display, false);
  const std::string t = ModelAxisTitle(*s);
  // Axes of successive series are stacked 1500 apart, at 250, 1750 and 3250 from y.
  const int ay = y + 250 + 1500 * k;
  if (s->logMode == 1)
    DrawLogAxisX(dc, x, ay, Ws, 1, int(vmin), int(vmax), t.c_str());
  else
    DrawAxisX(dc, x, ay, Ws, 1, float(vmin), float(vmax), 10, t.c_str(), colour);
}

// ---------------------------------------------------------------------------

namespace {
// Stores the low byte first whatever the host's byte order: 300 becomes the bytes 44 and 1. The
// value must fit a signed 16-bit integer, as only its low 16 bits are kept.
void ModelPut16(unsigned char* b, int at, int v) {
  const auto u = std::uint16_t(std::int16_t(v));
  b[at] = std::uint8_t(u);
  b[at + 1] = std::uint8_t(u >> 8);
}
void ModelPutF(unsigned char* b, int at, float v) {
  std::uint32_t u;
  // Copying the bytes gives the bit pattern without breaking the aliasing rules; shifting then
  // writes it low byte first, so 1.0 becomes 00 00 80 3F.
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(u >> (8 * i));
}
}  // namespace

// Writes a header of 512 bytes, the time as an 8-byte double, and then the grid through the
// variable's own Write. The result is 1 only when every step and the final commit succeed.
int QZ_Model2D::SaveLem(const std::string& path, const QZ_Var2D* var, const std::string& t,
                        double time) {
  if (!var || !var->grid) return 0;
  platform::AtomicFile file;
  std::FILE* f = file.Open(path, "wb");
  if (!f) return 0;
  // Starting from zeros means that bytes no field covers are written as 0, not as leftover stack
  // content.
  unsigned char h[512] = {};
  ModelPut16(h, 0, 20);
  ModelPut16(h, 2, 37);
  ModelPut16(h, 4, 3);
  ModelPut16(h, 6, 8);
  ModelPut16(h, 8, var->nx);
  ModelPut16(h, 10, var->ny);
  ModelPut16(h, 12, nx > 0 ? int((x1 - x0) / nx) : 0);
  ModelPut16(h, 14, 0);
  ModelPutF(h, 16, float(var->scale));
  ModelPutF(h, 20, float(y0));
  ModelPutF(h, 24, float(x0));
  ModelPutF(h, 28, float(y1));
  ModelPutF(h, 32, float(x1));
  ModelPutF(h, 36, float(var->vmin));
  ModelPutF(h, 40, float(var->vmax));
  ModelPut16(h, 44, 1);
  ModelPut16(h, 46, 1);
  std::string label = var->name + " " + var->unit;
  // The label's length is at offset 48 and its text starts at 50. With 63 characters it ends at
  // 112, just short of the next length field at 114.
  if (label.size() > 63) label.resize(63);
  ModelPut16(h, 48, int(label.size()));
  std::memcpy(h + 50, label.data(), label.size());
  std::string text = t;
  // Starting at 116, 395 characters end at offset 510, which keeps the copy inside the header and
  // leaves its last byte zero.
  if (text.size() > 395) text.resize(395);
  ModelPut16(h, 114, int(text.size()));
  std::memcpy(h + 116, text.data(), text.size());
  unsigned char tb[8];
  std::memcpy(tb, &time, 8);  // little-endian hosts only write this layout
  if (std::fwrite(h, 1, 512, f) != 512 || std::fwrite(tb, 1, 8, f) != 8) return 0;
  if (!const_cast<QZ_Var2D*>(var)->Write(f, 'b', 8)) return 0;
  // Commit is reached only after all writes have succeeded; each failure above returns before it.
  return file.Commit() ? 1 : 0;
}

int QZ_Model2D::WriteTable(const QZ_Var2D* var, const std::string& t, std::FILE* f) const {
  if (!var || !var->grid || !f || var->nx <= 0) return 0;
  platform::PrintC(f, "%s\n", t.c_str());
  platform::PrintC(f, "NAME:%s %s\n", var->name.c_str(), var->unit.c_str());
  const bool complex = var->components > 0;
  // Rows run from the highest y index down, so the text reads like a map with large y at the top
  // when the axis ascends. Complex values are written as moduli.
  for (int j = var->ny - 1; j >= 0; --j)
    for (int i = 0; i < var->nx; ++i) {
      const double v =
          complex ? std::hypot(var->grid[i][2 * j], var->grid[i][2 * j + 1]) : var->grid[i][j];
      // Tabs separate the columns and the last one ends the line, so each row of the grid is one
      // line of text.
      platform::PrintC(f, i + 1 < var->nx ? "%f\t" : "%f\n", v);
    }
  return 1;
}

// ---------------------------------------------------------------------------

QZ_Model3D::QZ_Model3D() : xAxis(kMaxNodes, 0.0), yAxis(kMaxNodes, 0.0), zAxis(kMaxNodes, 0.0) {
  // The default is 16 by 16 by 21 nodes, with steps of 100, 100 and 60.
  SetGrid(0, 1500, 16, 0, 1500, 16, -4000, -2800, 21, "m", "m", "m", "null");
}

int QZ_Model3D::SetGrid(float a0, float a1, int cx, float b0, float b1, int cy, float c0, float c1,
                        int cz, const std::string& xl, const std::string& yl, const std::string& zl,
                        const std::string& nm) {
  nx = ClipNodes(cx, kMaxNodes, "x");
  ny = ClipNodes(cy, kMaxNodes, "y");
  nz = ClipNodes(cz, kMaxNodes, "z");
  x0 = a0;
  x1 = a1;
  y0 = b0;
  y1 = b1;
  z0 = c0;
  z1 = c1;
  // The steps are kept as members here, unlike in the two-dimensional grid. An axis with one node
  // gets step 0 and stays at its lower end. Counts are clipped first, so the steps match the nodes
  // really held.
  dx = nx > 1 ? (x1 - x0) / (nx - 1) : 0;
  dy = ny > 1 ? (y1 - y0) / (ny - 1) : 0;
  dz = nz > 1 ? (z1 - z0) / (nz - 1) : 0;
  // Each node is computed from its index instead of by adding steps up, so rounding errors do not
  // accumulate along the axis.
  for (int i = 0; i < nx; ++i) xAxis[std::size_t(i)] = x0 + i * dx;
  for (int i = 0; i < ny; ++i) yAxis[std::size_t(i)] = y0 + i * dy;
  for (int i = 0; i < nz; ++i) zAxis[std::size_t(i)] = z0 + i * dz;
  xLabel = xl;
  yLabel = yl;
  zLabel = zl;
  name = nm;
  selX = nx / 2;
  selY = ny / 2;
  selZ = nz / 2;
  return 1;
}

// As in the other grids, the result is the lower node of the interval, and the fraction leaves 0
// to 1 when v lies beyond the axis.
int QZ_Model3D::LocateX(float v, float* frac) const { return LocateOn(xAxis, nx, v, frac); }
int QZ_Model3D::LocateY(float v, float* frac) const { return LocateOn(yAxis, ny, v, frac); }
int QZ_Model3D::LocateZ(float v, float* frac) const { return LocateOn(zAxis, nz, v, frac); }
