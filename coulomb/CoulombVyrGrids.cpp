// Result grids of the Coulomb model: horizontal, longitude-latitude,
// terrain, elevation, section and fault-plane grids, and the damage rate.
#include <algorithm>
#include <cmath>

#include "core/LemFile.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/CoulombVyr.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "porepressure/PorePress2D.h"
#include "porepressure/SurfaceLoad.h"

namespace {
namespace R = QZ_ResultColumn;
constexpr double kVyrGridsPi = 3.14159265358979323846;
constexpr int kMaxCount = 32767;  // a header count is a short

// A new result grid of `layers` frames over nx x ny nodes, or null when the
// counts are unusable or the grid too large to allocate.
std::unique_ptr<QZ_DemEx> NewGrid(const char* name, int nx, int ny, int layers, double x0,
                                  double x1, double y0, double y1, double vmin, double vmax) {
  // Two nodes is the least any builder can use, because each divides by a count less one once this
  // check has passed. The upper limit keeps the casts to int16 in the header from wrapping to
  // negative counts.
  if (nx < 2 || ny < 2 || nx > kMaxCount || ny > kMaxCount) {
    platform::Log(platform::LogLevel::Warning,
                  "A result grid needs 2 to %d nodes per side, not %d x %d", kMaxCount, nx, ny);
    return nullptr;
  }
  // The 1LL makes the product 64-bit. At the largest counts, 32767 x 32767 x 35 is about 3.76e10,
  // far beyond an int, and a wrapped product could slip under the limit.
  if (1LL * nx * ny * layers > QZ_DemEx::kFullResolution) {
    platform::Log(platform::LogLevel::Warning, "A %d x %d result grid is too large", nx, ny);
    return nullptr;
  }
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 4;
  h.nx = static_cast<std::int16_t>(nx);
  h.ny = static_cast<std::int16_t>(ny);
  h.scale = 1.0f;
  h.x0 = static_cast<float>(x0);
  h.x1 = static_cast<float>(x1);
  h.y0 = static_cast<float>(y0);
  h.y1 = static_cast<float>(y1);
  h.vmin = static_cast<float>(vmin);
  h.vmax = static_cast<float>(vmax);
  h.frameCount = static_cast<std::int16_t>(layers);
  h.bands = 1;
  h.SetTitle1(name);
  h.SetTitle2("--");
  auto g = std::make_unique<QZ_DemEx>();
  // The builders index frames by fixed column numbers without a bounds check. A grid that came
  // back with fewer frames than asked for would send them past the end of the frame table, so it
  // counts as a failure.
  if (!g->Create(h) || g->GetFrameCount() != layers) return nullptr;
  return g;
}

// Gathers the frame pointers so that callers can write t[column][i][j] and hand the whole table to
// ComputeGrid. The pointers belong to the grid and are good only while it lives; the table owns
// nothing.
std::vector<float**> Frames(QZ_DemEx& g) {
  std::vector<float**> t(std::size_t(g.GetFrameCount()));
  for (int k = 0; k < g.GetFrameCount(); ++k) t[std::size_t(k)] = g.Frame(k);
  return t;
}

// With a null receiver the three frames are left as the new grid holds them.
void SetReceiver(std::vector<float**>& t, int i, int j, const QZ_FaultRecord* rcv) {
  if (!rcv) return;
  t[R::Strike][i][j] = static_cast<float>(rcv->strike);
  t[R::Dip][i][j] = static_cast<float>(rcv->dip);
  t[R::Rake][i][j] = static_cast<float>(rcv->rake);
}

// The grid's node counts as the header keeps them.
int Nx(const QZ_DemEx& g) { return std::uint16_t(g.header.nx); }
int Ny(const QZ_DemEx& g) { return std::uint16_t(g.header.ny); }
}  // namespace

QZ_DemEx* QZ_CoulombVyr::HorizontalGrids(float x0, float x1, int nx, float y0, float y1, int ny,
                                         float z, const QZ_FaultRecord* rcv, int append,
                                         double time) {
  auto grid = NewGrid("Horizontal grids(m)", nx, ny, R::Count, x0, x1, y0, y1, 0, 3);
  if (!grid) return nullptr;
  std::vector<float**> t = Frames(*grid);
  const float dx = (x1 - x0) / float(nx - 1), dy = (y1 - y0) / float(ny - 1);
  // Positions are summed in float, so the last node meets x1 to within rounding rather than
  // exactly. With x0 = 0, x1 = 10 and nx = 11 the step is 1.
  float x = x0;
  for (int i = 0; i < nx; ++i, x += dx) {
    float y = y0;
    for (int j = 0; j < ny; ++j, y += dy) {
      t[R::X][i][j] = x;
      t[R::Y][i][j] = y;
      t[R::Z][i][j] = z;
      SetReceiver(t, i, j, rcv);
    }
  }
  // The grid joins the list only after the evaluation has succeeded. On a zero result the
  // unique_ptr frees it here and the list has not been touched, even when append would have
  // changed it.
  if (!ComputeGrid(t.data(), nx, ny, rcv, time)) return nullptr;
  // Taken before the move, which leaves the unique_ptr null. The grid itself does not move in
  // memory, so the pointer stays good for as long as the list keeps the entry.
  QZ_DemEx* out = grid.get();
  AddResultGrid(std::move(grid), append, nullptr);
  return out;
}

QZ_DemEx* QZ_CoulombVyr::HorizontalGridsDeg(float west, float east, int rows, float south,
                                            float north, int cols, float z,
                                            const QZ_FaultRecord* rcv, int append, double time) {
  // The engine's method of the same name builds and evaluates the grid; this one only files it in
  // the list. The class qualifier is needed because the method here hides the engine's.
  std::unique_ptr<QZ_DemEx> grid =
      QZ_Coulomb::HorizontalGridsDeg(west, east, rows, south, north, cols, z, rcv, time);
  if (!grid) return nullptr;
  QZ_DemEx* out = grid.get();
  AddResultGrid(std::move(grid), append, nullptr);
  return out;
}

// Nodes of a terrain: i along the terrain's columns (longitude), j along its
// rows (latitude), each at its map position; z left to the caller.
static bool TerrainNodes(QZ_CoulombVyr& m, QZ_Dem& terrain, std::vector<float**>& t) {
  // The nodes can only be placed through the view's projection. Without one nothing is written,
  // and both callers give up and return null.
  const QZ_GeoProj* proj = m.GetView()->projection;
  if (!proj) return false;
  const int nx = terrain.GetColumnCount(), ny = terrain.GetRowCount();
  const double w = terrain.header.x0, e = terrain.header.x1, s = terrain.header.y0,
               n = terrain.header.y1;
  double lon = w;
  // Both counts are at least 2 by now, since the callers run NewGrid first, so the divisions are
  // defined. A terrain from 100 to 102 degrees with 5 columns gets nodes every 0.5 degrees.
  for (int i = 0; i < nx; ++i, lon += (e - w) / (nx - 1)) {
    double lat = s;
    for (int j = 0; j < ny; ++j, lat += (n - s) / (ny - 1)) {
      double xy[2] = {0, 0};
      proj->ToMapXY(lon, lat, xy);
      t[R::X][i][j] = static_cast<float>(xy[0]);
      t[R::Y][i][j] = static_cast<float>(xy[1]);
    }
  }
  return true;
}

QZ_DemEx* QZ_CoulombVyr::TerrainGrids(QZ_Dem* terrain, float elevation, const QZ_FaultRecord* rcv,
                                      int append, double time) {
  if (!terrain || !terrain->GetGrid()) return nullptr;
  const QZ_LemHeader& th = terrain->header;
  const int nx = terrain->GetColumnCount(), ny = terrain->GetRowCount();
  auto grid =
      NewGrid("Terrain grids", nx, ny, R::Count, th.x0, th.x1, th.y0, th.y1, th.vmin, th.vmax);
  if (!grid) return nullptr;
  std::vector<float**> t = Frames(*grid);
  if (!TerrainNodes(*this, *terrain, t)) return nullptr;
  // ComputeGrid takes the node positions from these frames, so Z must hold the one evaluation
  // height until it returns. Filling in the terrain heights any earlier would move the evaluation
  // points onto the surface.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      t[R::Z][i][j] = elevation;
      SetReceiver(t, i, j, rcv);
    }
  if (!ComputeGrid(t.data(), nx, ny, rcv, time)) return nullptr;
  // Drawn on the terrain surface; the values belong to the evaluation height.
  float** h = terrain->GetGrid();
  // The terrain is indexed row first, h[j][i], and the result grid column first, [i][j], so the
  // copy transposes.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) t[R::Z][i][j] = h[j][i];
  QZ_DemEx* out = grid.get();
  AddResultGrid(std::move(grid), append, nullptr);
  return out;
}

std::unique_ptr<QZ_DemEx> QZ_CoulombVyr::ElevationGrids(QZ_Dem* terrain, int) {
  if (!terrain || !terrain->GetGrid()) return nullptr;
  const QZ_LemHeader& th = terrain->header;
  const int nx = terrain->GetColumnCount(), ny = terrain->GetRowCount();
  // Three frames are enough because TerrainNodes writes X and Y and the loop below writes Z.
  // SetReceiver must not be used on this grid: its columns lie beyond the last frame.
  auto grid = NewGrid("Elevat., m", nx, ny, 3, th.x0, th.x1, th.y0, th.y1, th.vmin, th.vmax);
  if (!grid) return nullptr;
  std::vector<float**> t = Frames(*grid);
  if (!TerrainNodes(*this, *terrain, t)) return nullptr;
  float** h = terrain->GetGrid();
  const float scale = th.scale;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) t[R::Z][i][j] = h[j][i] * scale;
  return grid;
}

QZ_DemEx* QZ_CoulombVyr::VerticalGrids(float x0, float x1, float y0, float y1, int nAlong,
                                       float bottom, float top, int nDown,
                                       const QZ_FaultRecord* rcv, int append, float dipDeg,
                                       float width, double time) {
  const double ex = double(x1) - x0, ey = double(y1) - y0;
  const double L = std::sqrt(ex * ex + ey * ey);
  // Written as negated comparisons so that a NaN coordinate is rejected too. L must be positive
  // because the unit vectors below divide by it.
  if (!(L > 0) || !(top > bottom)) {
    platform::Log(platform::LogLevel::Warning,
                  "A section needs a trace of some length and a top above its bottom");
    return nullptr;
  }
  // u runs along the trace and v is u turned a quarter clockwise, so the section dips to the right
  // when looking from start to end. A trace along +y gives u = (0, 1) and v = (1, 0), which dips
  // towards +x.
  const double ux = ex / L, uy = ey / L, vx = uy, vy = -ux;
  const double dip = dipDeg * kVyrGridsPi / 180;
  auto grid = NewGrid("Vertical grids", nAlong, nDown, R::Count, 0, L, 0, top - bottom, 0, 1);
  if (!grid) return nullptr;
  std::vector<float**> t = Frames(*grid);
  const float du = static_cast<float>(L / (nAlong - 1));
  const double H = double(top) - bottom;
  float s = 0;
  for (int i = 0; i < nAlong; ++i, s += du) {
    // Anything steeper than 89 degrees is laid out as a vertical plane and the width is ignored,
    // which keeps the tangent and cosine of the other branch away from 90 degrees. Row 0 is the
    // bottom.
    if (dipDeg > 89) {
      const float dz = static_cast<float>(H / (nDown - 1));
      float z = bottom;
      for (int k = 0; k < nDown; ++k, z += dz) {
        t[R::X][i][k] = static_cast<float>(x0 + s * ux);
        t[R::Y][i][k] = static_cast<float>(y0 + s * uy);
        t[R::Z][i][k] = z;
      }
    } else {
      // Height falls from the top as H * (1 - w/W)^p, with p chosen so that the slope at the top
      // edge equals the dip. A width taken from the dip gives p = 1, a flat plane. A larger width
      // gives a listric curve: H = 10, dip 45 and W = 20 give p = 2, so halfway out, at w = 10,
      // the section is 2.5 above the bottom.
      const double W = width < 0.1f ? H / std::tan(dip) : double(width);
      const double p = W * std::sin(dip) / (H * std::cos(dip));
      const double dw = W / (nDown - 1);
      double w = 0;
      // Starts at the top edge, which lies on the trace at w = 0, and fills the rows backwards, so
      // that row 0 is the bottom here as in the vertical branch.
      for (int k = nDown - 1; k >= 0; --k, w += dw) {
        // The summed w can end slightly past W. Without the floor at 0, pow would get a negative
        // base and, with a fractional exponent, return NaN.
        const double f = W > 0 ? std::max(0.0, (W - w) / W) : 0.0;
        t[R::X][i][k] = static_cast<float>(x0 + s * ux + w * vx);
        t[R::Y][i][k] = static_cast<float>(y0 + s * uy + w * vy);
        t[R::Z][i][k] = static_cast<float>(bottom + H * std::pow(f, p));
      }
    }
    for (int k = 0; k < nDown; ++k) SetReceiver(t, i, k, rcv);
  }
  if (!ComputeGrid(t.data(), nAlong, nDown, rcv, time)) return nullptr;
  QZ_DemEx* out = grid.get();
  const double a[2] = {x0, y0}, b[2] = {x1, y1};
  AddSectionGrid(std::move(grid), append, a, b, bottom, top, static_cast<float>(dip));
  return out;
}

// The water depth (m) over the fault's top edge at distance `along` from its
// first end: the deepest wet cell of the switched-on loads at their current
// water state, else the fault's own top-water table, else 0.
static double TopWaterDepth(const QZ_CoulombVyr& m, const QZ_FaultPatch& f, double along) {
  const double x = f.xy1.x + f.strikeDir.x * along, y = f.xy1.y + f.strikeDir.y * along;
  double depth = 0;
  // Kept apart from the depth because a cell that is found settles the answer even when its depth
  // is 0. The fault's own table is consulted only when no active load has a cell at this point.
  bool covered = false;
  for (const auto& l : m.surfaceLoads) {
    if (!l->active) continue;
    float base = 0, d = 0;
    if (l->FindCell(x, y, f.topZ, base, d)) {
      covered = true;
      depth = std::max(depth, double(d));
    }
  }
  if (covered) return depth;
  // The stated count is held to what both arrays really contain. A negative count is raised to 0
  // before the cast, which would otherwise turn it into a huge unsigned number.
  const std::size_t n = std::min(
      {f.waterDistance.size(), f.waterDepth.size(), std::size_t(std::max(0, f.waterCount))});
  if (n == 0) return 0;
  // Outside the table the nearest end value holds; between points the depth is linear. With
  // distances 0 and 1000 and depths 10 and 30, along = 250 gives 15.
  if (along <= f.waterDistance[0]) return f.waterDepth[0];
  for (std::size_t k = 1; k < n; ++k)
    if (along <= f.waterDistance[k]) {
      const double d0 = f.waterDistance[k - 1], d1 = f.waterDistance[k];
      const double w = d1 > d0 ? (along - d0) / (d1 - d0) : 1.0;
      return f.waterDepth[k - 1] + w * (f.waterDepth[k] - f.waterDepth[k - 1]);
    }
  return f.waterDepth[n - 1];
}

QZ_DemEx* QZ_CoulombVyr::FaultGridStress(QZ_FaultPatch* fault, float friction, float spacing,
                                         int diffusion, int append, float dt, float interval,
                                         double t, float obsStrike, float obsDip,
                                         QZ_MultiVarObj* table) {
  if (!fault || !(spacing > 0)) return nullptr;
  QZ_FaultRecord rcv;
  rcv.strike = fault->strike;
  rcv.dip = fault->dip;
  rcv.rake = fault->slip.rake;
  rcv.depth = 0;
  rcv.friction = friction;
  // Nodes along one side, held to 11 to 101. With a spacing of 200, an extent of 5000 gives 26,
  // 1000 gives 6 and is raised to 11, and 50000 gives 251 and is cut to 101. The negated test also
  // catches NaN, so the cast to int is always defined.
  auto count = [&](double extent) {
    double n = extent / spacing + 1;
    if (!(n <= 101)) n = 101;
    if (n < 11) n = 11;
    return static_cast<int>(n);
  };
  const int ns = count(fault->length), nd = count(fault->width);
  auto grid = NewGrid("Coulomb stress on Fault grids", ns, nd, R::Count, 0, fault->length, 0,
                      fault->width, fault->bottomZ, fault->topZ);
  if (!grid) return nullptr;
  QZ_NodeTable nodes;
  nodes.Resize(4, ns, nd);
  const float W = fault->FillGrid(nodes, ns, nd);
  std::vector<float**> g = Frames(*grid);
  const bool curved = fault->kind == QZ_FaultPatch::kCurved;
  for (int i = 0; i < ns; ++i)
    for (int j = 0; j < nd; ++j) {
      for (int k = 0; k < 3; ++k) g[std::size_t(k)][i][j] = nodes.At(k, i, j);
      SetReceiver(g, i, j, &rcv);
      // On a curved fault the dip varies from node to node, so it replaces the single dip that
      // SetReceiver has just written; the order of the two matters.
      if (curved) g[R::Dip][i][j] = nodes.At(3, i, j);
    }
  // The engine runs with type 0 for this one call, and the diffusion below adds its own pressure
  // to the result. The former type is put back before the result is tested, so a stopped
  // evaluation cannot leave the model at 0.
  const int savedType = porePressureType;
  porePressureType = 0;
  const int ok = ComputeGrid(g.data(), ns, nd, &rcv, t);
  porePressureType = savedType;
  if (!ok) return nullptr;

  // Diffusion starts at the latest second history entry among the active loads. Loads with fewer
  // than two entries do not count, and if none qualifies T0 stays 0 and diffusion is skipped.
  double T0 = 0;
  for (const auto& l : surfaceLoads)
    if (l->active && l->history.size() > 1) T0 = std::max(T0, l->history[1].time);
  // Kept as a double so that an enormous count can be refused before it is cast to int. With t -
  // T0 = 365 and an interval of 30 this is 13 rows, the last one covering only 5 days.
  const double rowsWanted = interval > 0 ? std::ceil((t - T0) / interval) : 0;
  const bool diffuse = T0 >= 1 && T0 < t && diffusion && running && dt > 0 && interval > 0;
  if (diffuse && !(rowsWanted <= 100000)) {
    platform::Log(platform::LogLevel::Warning,
                  "The fault-plane diffusion would take %.0f output steps: it is left out",
                  rowsWanted);
  }
  int rowsDone = 0;
  if (diffuse && rowsWanted <= 100000) {
    const int rows = static_cast<int>(rowsWanted);
    QZ_PorePress2D_InH solver(0, running);
    if (!solver.InitGrid(fault->length, W, ns, nd, float(hydraulicDiffusivity))) {
      platform::Log(platform::LogLevel::Warning, "%s", solver.LastError().c_str());
    } else {
      // The solver's second index runs up the plane (its face 3 is the top
      // edge); the grid's runs the way the fault lays its nodes.
      const bool topFirst = g[R::Z][0][0] > g[R::Z][0][nd - 1];
      // The mirror is its own inverse, so the same formula converts in either direction: with nd =
      // 11, row 0 pairs with row 10 and row 5 with itself.
      auto gj = [&](int j) { return topFirst ? nd - 1 - j : j; };
      // rowsOf points into this buffer, so it must not be resized once the row pointers are set.
      // The heights are stored in the solver's row order, not the grid's.
      std::vector<float> elevation(std::size_t(ns) * nd);
      std::vector<float*> rowsOf(static_cast<std::size_t>(ns));
      for (int i = 0; i < ns; ++i) {
        rowsOf[std::size_t(i)] = elevation.data() + std::size_t(i) * nd;
        for (int j = 0; j < nd; ++j) rowsOf[std::size_t(i)][j] = g[R::Z][i][gj(j)];
      }
      solver.SetDiffusivityField(fault->damageCMax, fault->damageGrad, rowsOf.data());
      for (auto& r : solver.faces[2]) r = QZ_BoundaryRecord{0, 1, 0, 0, 0};
      running->timeUnit = 1;
      running->dt = running->dtCurrent = dt;
      // A table that cannot be allocated only turns the history off; the diffusion and the result
      // grid go ahead without it.
      const bool tabulate = table && table->Allocate(6, rows + 10);
      // The observation point is given as fractions, along strike from the first end and down dip
      // from the top edge. With ns = 26 and nd = 11, (0.5, 0.25) gives io = 13 and jo = 8, counted
      // up the plane. The clamp is needed because a fraction of 1 along strike, or 0 down dip,
      // would land one past the last node.
      const int io = std::clamp(static_cast<int>(obsStrike * ns), 0, ns - 1);
      const int jo = std::clamp(static_cast<int>((1 - obsDip) * nd), 0, nd - 1);
      double s = T0;
      for (int k = 0; t > s && k < rows; ++k) {
        // The top edge takes the water of this pass's time, so the history
        // follows the reservoir's filling.
        const double when = std::min(t, s + interval);
        // Must come before TopWaterDepth, which reads the loads at their current water state and
        // takes no time itself.
        for (const auto& l : surfaceLoads)
          if (l->active) l->UpdateLoadsAtTime(when);
        for (int i = 0; i < ns && i < int(solver.faces[3].size()); ++i) {
          const double p = TopWaterDepth(*this, *fault, i * double(spacing)) * 10000.0;
          // A depth of 25 m gives p = 250000, which goes into the record as the edge value. A node
          // with practically no water gets the same record as all of face 2. The records are
          // rewritten on every pass, so a node can change kind as the water rises or falls.
          solver.faces[3][std::size_t(i)] =
              p < 1 ? QZ_BoundaryRecord{0, 1, 0, 0, 0} : QZ_BoundaryRecord{0, 0, 1, p, 0};
        }
        // Whole steps of at most dt that end at this row's time (the last
        // row ends at t, not a whole interval past it).
        const double span = when - s;
        solver.Advance(QZ_PorePress1D::EvenStep(dt, span), span);
        if (tabulate) {
          const double pp = solver.P()[io][jo];
          const int gjo = topFirst ? nd - 1 - jo : jo;
          // The Cfs frame still holds the stress change alone here, because the pressure is added
          // to the grid only after the loop. The last column therefore adds this row's own share:
          // with friction 0.4, a pressure of 50000 Pa adds 20000 Pa.
          const double row[6] = {when - T0,
                                 g[R::Evol][io][gjo] * 1e6,
                                 g[R::Shear][io][gjo],
                                 g[R::Normal][io][gjo],
                                 pp,
                                 g[R::Cfs][io][gjo] + pp * friction};
          for (int c = 0; c < 6; ++c) table->Column(c)[k] = row[c];
        }
        s = when;
        ++rowsDone;
      }
      // However the loop ended, the loads are left at their state for time t.
      for (const auto& l : surfaceLoads)
        if (l->active) l->UpdateLoadsAtTime(t);
      double dmax = 0;
      for (int i = 0; i < ns; ++i)
        for (int j = 0; j < nd; ++j) {
          const int sj = topFirst ? nd - 1 - j : j;
          const double p = solver.P()[i][sj];
          // Added to what ComputeGrid wrote, so this must run once only and after the history rows
          // have been taken.
          g[R::Cfs][i][j] += static_cast<float>(p * friction);
          g[R::Pp][i][j] += static_cast<float>(p);
          g[R::Diffusivity][i][j] = static_cast<float>(solver.Dij.Rows()[i][sj]);
          dmax = std::max(dmax, double(g[R::Diffusivity][i][j]));
        }
      ranges.porePressureMin = 0;
      ranges.porePressureMax = dmax > 0.5 ? 1.0 : dmax;
      caption +=
          platform::StrFormat("P.P.: 2D, %s, dt=%3.0f days, Cmax=%4.2f m2/s, C_Vgrad=%6.4f /km\n",
                              FormatJulianDay(t, 0).c_str(), double(dt), double(fault->damageCMax),
                              double(fault->damageGrad));
      if (tabulate && rowsDone > 0) {
        static const char* names[6] = {"Time", "Evol", "Shear", "Normal", "Pp", "dCFS"};
        static const char* units[6] = {"day", "1e-6", "Pa", "Pa", "Pa", "Pa"};
        for (int c = 0; c < 6; ++c) {
          double lo = ranges.stressMin, hi = ranges.stressMax;
          if (c == 0) lo = interval, hi = rowsDone * double(interval);
          // The strain limits get the same factor of 1e6 as the Evol values stored in the rows.
          if (c == 1) lo = ranges.strainMin * 1e6, hi = ranges.strainMax * 1e6;
          table->GetColumnVar(c)->Set(rowsDone, lo, hi, names[c], units[c], c == 0 ? 1 : 0);
        }
        table->columnCount = 6;
        table->dataRowCount = rowsDone;
        table->header[0] = ReceiverFaultText(1);
        table->header[1] = BackgroundStressText();
        table->header[2] = SourcesText();
        table->header[3] =
            platform::StrFormat("Obs: (%.0f, %.0f)~ on fault", double(obsStrike), double(obsDip));
        table->headerCount = 4;
        table->header[4] = "START_TIME: " + FormatJulianDay(T0, 0);
      }
    }
  }
  QZ_DemEx* out = grid.get();
  // The entry keeps the fault's pointer without owning it, so the fault must outlive the entry or
  // the entry must be cleared first.
  AddResultGrid(std::move(grid), append, fault);
  return out;
}

int QZ_CoulombVyr::DamageRate(float, float, float) {
  // The ratio of the volumetric strain to the shear-strain magnitude; a node
  // without shear strain has no defined rate and gets 0.
  for (auto& e : resultGrids_) {
    QZ_DemEx& g = *e->grid;
    // Coordinate-only grids have no strain frames to read and are passed over.
    if (g.GetFrameCount() < R::Count) continue;
    std::vector<float**> t = Frames(g);
    for (int i = 0; i < Nx(g); ++i)
      for (int j = 0; j < Ny(g); ++j) {
        const float shear =
            std::sqrt(t[R::Exy][i][j] * t[R::Exy][i][j] + t[R::Exz][i][j] * t[R::Exz][i][j] +
                      t[R::Eyz][i][j] * t[R::Eyz][i][j]);
        const float vol = t[R::Exx][i][j] + t[R::Eyy][i][j] + t[R::Ezz][i][j];
        // Overwrites the frame of variable 22, so its earlier values are lost until the grid is
        // computed again. Only strain frames are read, so a repeated call gives the same result.
        // Shear strains of 3e-6, 4e-6 and 0 have magnitude 5e-6, and a volumetric strain of 1e-5
        // then gives 2.
        t[R::SlipTendency][i][j] = shear > 0 ? vol / shear : 0.0f;
      }
  }
  if (outputVariables.size() > 22) outputVariables[22] = {"22:Damage rate", "Damage rate"};
  outputFlags[22] = 0;
  return 22;
}
