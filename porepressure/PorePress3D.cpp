/*
 * Solves the transient diffusion of pore pressure in a box-shaped grid, one implicit time step
 * after another. InitGrid shapes the model, allocates the arrays and sets the default faces;
 * Advance then, for each sub-step, copies p to previous, builds seven coefficients per inner node,
 * relaxes p and renews the outer faces from their records. The pressure grids are made together
 * with one shape, and the copies between p, previous and restart rely on that. InitGrid must
 * succeed before Advance, which refuses while nx is below 3.
 */
#include "porepressure/PorePress3D.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/Vector.h"
#include "maplayers/Model.h"
#include "platform/Log.h"

// The last index runs fastest in memory: in a 4 x 5 x 6 grid, node [1][2][3] is element (1 * 5 +
// 2) * 6 + 3 = 45. The sizes are multiplied as size_t because 1501 nodes on each axis would
// overflow an int.
bool QZ_Grid3D::Make(int nx, int ny, int nz) {
  Clear();
  if (nx < 1 || ny < 1 || nz < 1) return false;
  try {
    block_.assign(std::size_t(nx) * ny * nz, 0.0);
    rows_.resize(std::size_t(nx) * ny);
    planes_.resize(std::size_t(nx));
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r] = block_.data() + r * std::size_t(nz);
  for (int i = 0; i < nx; ++i) planes_[std::size_t(i)] = rows_.data() + std::size_t(i) * ny;
  return true;
}

void QZ_Grid3D::Clear() {
  block_ = {};
  rows_ = {};
  planes_ = {};
}

QZ_PorePress3D::QZ_PorePress3D(int o, QZ_Running* run)
    : QZ_Solution(run), owner(o), model_(std::make_unique<QZ_Model3D>()) {}

QZ_PorePress3D::~QZ_PorePress3D() = default;

void QZ_PorePress3D::Refuse(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  error_ = buf;
  platform::Log(platform::LogLevel::Warning, "%s", buf);
}

// Zeroing the counts is what makes Advance and ApplyBoundaryConditions turn away a solution
// without arrays.
void QZ_PorePress3D::FreeGrids() {
  for (auto* g : {&cE, &cW, &cN, &cS, &cU, &cL, &centre, &rhs, &p, &previous, &restart}) g->Clear();
  for (auto& f : faces) f.clear();
  nx = ny = nz = 0;
}

// Counts and extents come from the model, so its SetGrid has to run first. A failed allocation
// drops the grids already made.
int QZ_PorePress3D::AllocGrids() {
  FreeGrids();
  const int mx = model_->nx, my = model_->ny, mz = model_->nz;
  if (mx < 3 || my < 3 || mz < 3) return 0;
  // n nodes span n - 1 intervals: 11 nodes over 100 m are 10 m apart.
  dx = (model_->x1 - model_->x0) / (mx - 1);
  dy = (model_->y1 - model_->y0) / (my - 1);
  dz = (model_->z1 - model_->z0) / (mz - 1);
  for (auto* g : {&cE, &cW, &cN, &cS, &cU, &cL, &centre, &rhs, &p, &previous, &restart})
    if (!g->Make(mx, my, mz)) {
      FreeGrids();
      return 0;
    }
  try {
    faces[0].assign(std::size_t(my) * mz, {});
    faces[1].assign(std::size_t(my) * mz, {});
    faces[2].assign(std::size_t(mx) * my, {});
    faces[3].assign(std::size_t(mx) * my, {});
    faces[4].assign(std::size_t(mx) * mz, {});
    faces[5].assign(std::size_t(mx) * mz, {});
  } catch (const std::bad_alloc&) {
    FreeGrids();
    return 0;
  }
  // With an all-zero record the denominator in ApplyBoundaryConditions is zero, so the face just
  // copies the node two steps inward until real conditions are set.
  for (auto& f : faces)
    for (auto& r : f) r = QZ_BoundaryRecord{0, 0, 0, 0, 0};
  nx = mx, ny = my, nz = mz;
  stepCount = 0;
  startTime = currentTime = 0;
  return 1;
}

// The span is the length of the second index and must agree with the face sizes assigned in
// AllocGrids.
QZ_BoundaryRecord& QZ_PorePress3D::Face(int face, int a, int b) {
  const int span = face < 2 ? nz : face < 4 ? ny : nz;
  return faces[face][std::size_t(a) * span + b];
}

void QZ_PorePress3D::SavePrevious() { std::copy(p.Data(), p.Data() + p.Size(), previous.Data()); }
void QZ_PorePress3D::RestorePrevious() {
  std::copy(previous.Data(), previous.Data() + p.Size(), p.Data());
}

// AllocGrids leaves restart at zero, so the field returns to zero unless restart has been filled
// since.
void QZ_PorePress3D::Reset() {
  std::copy(restart.Data(), restart.Data() + p.Size(), p.Data());
  stepCount = 0;
  currentTime = startTime;
}

// A face value solves alpha * du/dn + beta * u = gamma, with the outward slope taken as (face -
// inner) / 2h and inner two nodes in, hence the minimum of 3 nodes. With alpha 1 and the others 0
// the face equals inner (no flow); with alpha 0 and beta 1 it equals gamma.
void QZ_PorePress3D::ApplyBoundaryConditions() {
  if (nx < 3) return;
  double*** u = p.Cube();
  auto value = [](const QZ_BoundaryRecord& r, double h, double inner) {
    const double den = r.alpha + 2 * h * r.beta;
    return den != 0 ? (2 * h * r.gamma + r.alpha * inner) / den : inner;
  };
  for (int j = 0; j < ny; ++j)
    for (int k = 0; k < nz; ++k) {
      u[nx - 1][j][k] = value(Face(1, j, k), dx, u[nx - 3][j][k]);
      u[0][j][k] = value(Face(0, j, k), dx, u[2][j][k]);
    }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      u[i][j][nz - 1] = value(Face(3, i, j), dz, u[i][j][nz - 3]);
      u[i][j][0] = value(Face(2, i, j), dz, u[i][j][2]);
    }
  // The y faces go last, so their values win on the edges shared with the x and z faces.
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      u[i][ny - 1][k] = value(Face(4, i, k), dy, u[i][ny - 3][k]);
      u[i][0][k] = value(Face(5, i, k), dy, u[i][2][k]);
    }
}

// ---------------------------------------------------------------- variant

QZ_PorePress3D_InH::QZ_PorePress3D_InH(int o, QZ_Running* run) : QZ_PorePress3D(o, run) { D = 0.1; }
QZ_PorePress3D_InH::~QZ_PorePress3D_InH() = default;

int QZ_PorePress3D_InH::AllocArrays() {
  if (!AllocGrids()) return 0;
  if (!Dijk.Make(nx, ny, nz)) {
    FreeGrids();
    return 0;
  }
  std::fill(Dijk.Data(), Dijk.Data() + Dijk.Size(), D);
  try {
    gradStore.assign(Dijk.Size(), QZ_Vector3D());
    gradRows.resize(std::size_t(nx) * ny);
    gradPlanes.resize(std::size_t(nx));
  } catch (const std::bad_alloc&) {
    FreeGrids();
    return 0;
  }
  for (std::size_t r = 0; r < gradRows.size(); ++r) gradRows[r] = gradStore.data() + r * nz;
  for (int i = 0; i < nx; ++i) gradPlanes[std::size_t(i)] = gradRows.data() + std::size_t(i) * ny;
  return 1;
}

int QZ_PorePress3D_InH::InitGrid(float x0, float x1, float y0, float y1, float z0, float z1, int cx,
                                 int cy, int cz, float d) {
  const int top = QZ_Model3D::kMaxNodes;
  if (cx < 3 || cy < 3 || cz < 3 || cx > top || cy > top || cz > top) {
    Refuse("A three-dimensional grid needs 3 to %d nodes per axis, not %d x %d x %d", top, cx, cy,
           cz);
    return 0;
  }
  // Has to precede AllocArrays, which fills Dijk with D.
  D = d;
  name = "Pore pressure diffusing";
  model_->SetGrid(x0, x1, cx, y0, y1, cy, z0, z1, cz, "m", "m", "m", "3D");
  if (!AllocArrays()) {
    Refuse("No memory for a %d x %d x %d pore-pressure grid", cx, cy, cz);
    return 0;
  }
  SetDefaultBoundaries();
  if (running) {
    running->dt = running->dtCurrent = 0.01;
    running->outputInterval = 100;
    running->timeUnit = 1;
  }
  error_.clear();
  return 1;
}

void QZ_PorePress3D_InH::SetDefaultBoundaries() {
  for (int f = 0; f < 6; ++f)
    for (auto& r : faces[f]) r = QZ_BoundaryRecord{0, 1, 0, 0, 0};
  // The top records take the pressure p has there at this moment; after a later change of p they
  // keep the old values until this runs again.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) Face(3, i, j) = {0, 0, 1, p.Cube()[i][j][nz - 1], 0};
}

int QZ_PorePress3D_InH::Advance(double step, double duration) {
  if (nx < 3 || !running) {
    Refuse("The pore-pressure solution has no grid or run settings");
    return kRefused;
  }
  // Written as !(step > 0) so that a NaN is refused as well.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(duration) ||
      duration / step > QZ_PorePress1D::kMaxSubSteps) {
    Refuse("A time step must be positive and the duration finite (%g, %g)", step, duration);
    return kRefused;
  }
  const double dt = running->ToSeconds(step);
  const double cxx = dt / (dx * dx), cx = dt / (2 * dx), cyy = dt / (dy * dy), cy = dt / (2 * dy),
               czz = dt / (dz * dz), cz = dt / (2 * dz);
  // Dijk stays fixed during the loop, so one gradient serves all sub-steps; edits made between
  // calls are picked up here.
  QZ_FDM3D::Gradient(nx, ny, nz, dx, dy, dz, Dijk.Cube(), gradPlanes.data());
  // A duration shorter than the step, even a negative one, is raised to one step.
  if (step > duration) duration = step;
  double ***e = cE.Cube(), ***w = cW.Cube(), ***nn = cN.Cube(), ***s = cS.Cube();
  double ***up = cU.Cube(), ***lo = cL.Cube(), ***c = centre.Cube(), ***h = rhs.Cube();
  double ***prev = previous.Cube(), ***d = Dijk.Cube();
  QZ_Vector3D*** g = gradPlanes.data();
  const long long steps = QZ_PorePress1D::StepCount(step, duration);
  for (long long n = 0; n < steps; ++n) {
    ++stepCount;
    currentTime += step;
    SavePrevious();
#pragma omp parallel for schedule(static) if (long(nx) * ny * nz >= 32768)
    for (int i = 1; i <= nx - 2; ++i)
      for (int j = 1; j <= ny - 2; ++j)
        for (int k = 1; k <= nz - 2; ++k) {
          // Expands div(D grad u) into D times the second differences plus grad D times the
          // central first differences. With D = 0.1 uniform, dt = 1000 s and 10 m spacing, a = cc
          // = f = 1, so the six neighbours get 1 and the centre -1 - 2 * 3 = -7.
          const double dd = d[i][j][k];
          const QZ_Vector3D& gg = g[i][j][k];
          const double a = cxx * dd, b = cx * gg.x, cc = cyy * dd, ee = cy * gg.y, f = czz * dd,
                       q = cz * gg.z;
          e[i][j][k] = a + b;
          w[i][j][k] = a - b;
          nn[i][j][k] = cc + ee;
          s[i][j][k] = cc - ee;
          up[i][j][k] = f + q;
          lo[i][j][k] = f - q;
          c[i][j][k] = -1 - 2 * (a + cc + f);
          h[i][j][k] = -prev[i][j][k];
        }
    const int r = solver_.SolveSOR(nx, ny, nz, e, w, nn, s, up, lo, c, h, p.Cube(), 1e-5);
    // On this exit stepCount and currentTime already include the sub-step, while previous still
    // holds the field before it.
    if (r > 1) return r;
    ApplyBoundaryConditions();
  }
  return 0;
}
