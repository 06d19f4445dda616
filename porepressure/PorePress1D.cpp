/*
 * Solves one-dimensional pressure diffusion with a source on an even grid, by implicit time steps,
 * and turns the results into files and tables. InitGrid must come first: it sizes the arrays that
 * everything else shares. The Advance variants (constant, varying, cylindrical and spherical)
 * differ in the matrix they fill, while AdvanceWith runs the steps. Each step reads the source
 * from Q and moves p; previous holds the step's start and restart the state Reset returns to. The
 * outputs point into these arrays and must be set up again after a new grid. The functions at the
 * end evaluate closed radial-flow formulas and need no grid.
 */
#include "porepressure/PorePress1D.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/Model.h"
#include "numerics/Funct.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "rockphysics/RockFluid.h"

namespace {

// Every buffer handed to ReadDataLine here has this size, and the same constant is passed as its
// limit.
constexpr int kLine = 256;

bool Contains(const char* line, const char* text) { return std::strstr(line, text) != nullptr; }

// Reads data lines up to and including the first that contains text; false
// at the end of the text.
bool SkipTo(QZ_File* f, char* line, const char* text) {
  // The matching line stays in line, so a following ReadLines counts from the line after it.
  while (ReadDataLine(line, f, kLine))
    if (Contains(line, text)) return true;
  return false;
}

// Reads k data lines, leaving the last in line; false at the end of the text.
bool ReadLines(QZ_File* f, char* line, int k) {
  // k = 0 reads nothing, leaves line as it was and counts as success; ReadXml relies on this for
  // skip = 0.
  for (int i = 0; i < k; ++i)
    if (!ReadDataLine(line, f, kLine)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- life

QZ_PorePress1D::QZ_PorePress1D(QZ_RockFluidSet* rf, QZ_Running* run)
    : QZ_Solution(run), rockFluid(rf), model_(std::make_unique<QZ_Model1D>()) {}

// Defined here, where QZ_Model1D is a complete type, as the unique_ptr needs to delete it.
QZ_PorePress1D::~QZ_PorePress1D() = default;

// Keeps the message in error_ and logs it; the caller still has to return its own failure value.
// Text beyond 511 characters is cut.
void QZ_PorePress1D::Refuse(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  error_ = buf;
  platform::Log(platform::LogLevel::Warning, "%s", buf);
}

// An index outside the axis gives 0, which cannot be told from a node at zero.
double QZ_PorePress1D::Z(int i) const {
  return i >= 0 && i < int(model_->axis.size()) ? model_->axis[std::size_t(i)] : 0.0;
}

// ---------------------------------------------------------------- grid

int QZ_PorePress1D::SetUp() {
  // 101 nodes from -1000 to 0 lie 10 apart, so the source zone from -525 to -475 set below covers
  // the five nodes -520 to -480.
  if (!InitGrid(-1000.0f, 0.0f, 101, 0.25f)) return 0;
  zs0 = -525;
  zs1 = -475;
  rate = 1e-10f;
  t0 = 0;
  t1 = 1.0f;
  // End 0 is held at p = 0 and end 1 has no gradient. This has to follow InitGrid, which resets
  // both ends.
  ends[0] = {0, 0.0, 1.0, 0.0, 0.0};
  ends[1] = {0, 1.0, 0.0, 0.0, 0.0};
  return 1;
}

// Unusable input is refused before anything changes, so the old grid survives it. After a failed
// allocation, though, n is 0 and there is no grid. Success zeroes p and Q, resets the boundaries
// and clears the last error.
int QZ_PorePress1D::InitGrid(float z0, float z1, int count, float d) {
  if (count < 2 || count > QZ_Model1D::kMaxNodes) {
    Refuse("A pore-pressure grid needs 2 to %d nodes, not %d", int(QZ_Model1D::kMaxNodes), count);
    return 0;
  }
  if (!std::isfinite(z0) || !std::isfinite(z1) || z1 == z0) {
    Refuse("A pore-pressure grid needs two different finite ends");
    return 0;
  }
  name = "Pore pressure diffusing";
  model_->SetAxis(z0, z1, count, model_->unit, model_->name);
  // Coordinates in single precision, stored as doubles.
  for (int i = 0; i < count; ++i)
    model_->axis[std::size_t(i)] = double(z0 + float(i) * (z1 - z0) / float(count - 1));
  // D must be set before AllocArrays, because the version in QZ_PorePress1D_InH fills Di from it.
  D = d;
  if (!AllocArrays()) {
    Refuse("No memory for a pore-pressure grid of %d nodes", count);
    return 0;
  }
  std::fill(p.begin(), p.end(), 0.0);
  std::fill(Q.begin(), Q.end(), 0.0);
  ResetBoundaries();
  error_.clear();
  return 1;
}

int QZ_PorePress1D::AllocArrays() {
  // The output variables point into the arrays: they go with them.
  outputs.clear();
  nVar = 0;
  // n is set back to 0 on every failure below, and the other methods take a small n as "no grid".
  n = model_->n;
  if (n < 2) {
    n = 0;
    return 0;
  }
  dz = (model_->z1 - model_->z0) / (n - 1);
  halfOverDz = 0.5 / dz;
  try {
    for (auto* v : {&upper, &lower, &diag, &rhs, &work, &p, &previous, &restart, &Q, &q})
      v->assign(std::size_t(n), 0.0);
  } catch (const std::bad_alloc&) {
    n = 0;
    return 0;
  }
  return 1;
}

// alpha = 1 with beta = gamma = 0 means no gradient, so both ends are closed until SetBoundary or
// a model text says otherwise.
void QZ_PorePress1D::ResetBoundaries() {
  for (auto& e : ends) e = QZ_BoundaryRecord{0, 1.0, 0.0, 0.0, 0.0};
}

// Sets the condition alpha dp/dz + beta p = gamma at end 0 or 1; any other end is ignored. alpha =
// 0 fixes the pressure at gamma/beta, beta = 0 fixes the gradient at gamma/alpha.
void QZ_PorePress1D::SetBoundary(int end, float a, float b, float c) {
  if (end < 0 || end > 1) return;
  ends[end] = QZ_BoundaryRecord{0, a, b, c, 0.0};
}

// Works each end value out from its inner neighbour with a one-sided difference. At end 0 with
// alpha = 0, beta = 1, gamma = 5 and dz = 10, den is -10 and a[0] = -50 / -10 = 5.
void QZ_PorePress1D::ApplyEndConditions(const QZ_BoundaryRecord e[2], double* a) {
  if (n < 2 || !a) return;
  // A record without a solution for the end value (alpha = beta dz at end 0,
  // alpha = -beta dz at end 1) or a flux with D = 0 leaves the end as it is.
  const QZ_BoundaryRecord& b0 = e[0];
  // Kind 1 gives the flux -D dp/dz, counted positive towards higher node numbers at both ends.
  // That is why dz flux / D is added at end 0 and subtracted at end 1.
  if (b0.kind == 1) {
    if (D != 0) a[0] = a[1] + dz * b0.flux / D;
  } else {
    const double den = b0.alpha - b0.beta * dz;
    if (den != 0) a[0] = (b0.alpha * a[1] - b0.gamma * dz) / den;
  }
  const QZ_BoundaryRecord& b1 = e[1];
  if (b1.kind == 1) {
    if (D != 0) a[n - 1] = a[n - 2] - dz * b1.flux / D;
  } else {
    const double den = b1.beta * dz + b1.alpha;
    if (den != 0) a[n - 1] = (b1.alpha * a[n - 2] + b1.gamma * dz) / den;
  }
}

void QZ_PorePress1D::ApplyBoundaryConditions() {
  if (!p.empty()) ApplyEndConditions(ends, p.data());
}

// Despite the name, the values move outwards: each end takes the value of its inner neighbour,
// which means no gradient there.
void QZ_PorePress1D::CopyEndsInward(double* a) {
  if (n < 2 || !a) return;
  a[0] = a[1];
  a[n - 1] = a[n - 2];
}

// ---------------------------------------------------------------- stepping

bool QZ_PorePress1D::CheckStep(double step, double duration) {
  // Comparing the size of p as well as n catches arrays that do not match the grid, before the
  // loops index them.
  if (n < 2 || p.size() != std::size_t(n)) {
    Refuse("The pore-pressure solution has no grid");
    return false;
  }
  if (!running) {
    Refuse("The pore-pressure solution has no run settings");
    return false;
  }
  // The negated comparison also refuses NaN.
  if (!(step > 0) || !std::isfinite(step)) {
    Refuse("A time step must be positive, not %g", step);
    return false;
  }
  if (!std::isfinite(duration)) {
    Refuse("A duration must be finite");
    return false;
  }
  // Bounds the work of one call. A zero or negative duration passes, and AdvanceWith then takes a
  // single step.
  if (duration / step > kMaxSubSteps) {
    Refuse("%g / %g gives more than %.0f steps", duration, step, kMaxSubSteps);
    return false;
  }
  return true;
}

// A quotient within a relative 1e-9 of a whole number is taken as that number, so rounding adds no
// extra step: 3.0000000001 gives 3, while 2.5 gives 3 by rounding up. The result is at least 1,
// also for unusable input.
long long QZ_PorePress1D::StepCount(double step, double duration) {
  if (!(step > 0) || !(duration > 0)) return 1;
  const double q = duration / step;
  const double whole = std::round(q);
  const double n = std::fabs(q - whole) <= 1e-9 * std::max(1.0, q) ? whole : std::ceil(q);
  return n < 1 ? 1 : static_cast<long long>(n);
}

// Shortens the step so that whole steps fill the duration exactly: step 0.3 over 1.0 needs 4
// steps, so it returns 0.25. AdvanceWith does not do this itself; given 0.3 and 1.0 it would take
// 4 steps of 0.3 and end at 1.2.
double QZ_PorePress1D::EvenStep(double step, double duration) {
  if (!(step > 0) || !(duration > 0)) return step;
  return duration / double(StepCount(step, duration));
}

// The step loop shared by all variants. fill(dt) must write upper, lower and diag for the inner
// nodes. Returns kRefused if the input fails CheckStep, 0 on success, or the solver's code if a
// step fails. It counts steps but leaves running->currentTime alone, so the clock is the caller's
// task.
template <class Fill>
int QZ_PorePress1D::AdvanceWith(const double& step, double duration, bool updateFlux, Fill fill) {
  if (!CheckStep(step, duration)) return kRefused;
  const double dt = running->ToSeconds(step);
  // Keeps the pressure from before this advance, so that Reset can go back to it.
  restart = p;
  // Makes sure that at least one full step is taken.
  if (step > duration) duration = step;
  // The source is a rate per second: it is integrated over dt in seconds,
  // as the diffusion term is.
  const double rho = std::sin(3.14 / n);
  const long long steps = StepCount(step, duration);
  for (long long k = 0; k < steps; ++k) {
    ++running->stepCount;
    // The ends are set before SavePrevious, so previous includes them and the solve starts from
    // ends that fit the current inner values.
    ApplyEndConditions(ends, p.data());
    SavePrevious();
    fill(dt);
    // Backward Euler with all signs turned: upper p[i+1] + diag p[i] + lower p[i-1] = -(previous +
    // Q dt), which is why the variants start diag from -1.
    for (int i = 1; i <= n - 2; ++i) rhs[i] = -Q[i] * dt - previous[i];
    int r = solver_.SolveSOR(n, upper.data(), lower.data(), diag.data(), rhs.data(), p.data(), rho,
                             running->eps);
    // Relaxation converges slowly when D dt / dz^2 is large; a step that ends
    // at the iteration limit is finished by solving its tridiagonal system
    // directly, so that no step carries an unconverged pressure forward.
    if ((r == QZ_FDM1D::kLimitAcceptable || r == QZ_FDM1D::kNotConverged) &&
        QZ_FDM1D::SolveDirect(n, upper.data(), lower.data(), diag.data(), rhs.data(), p.data()))
      r = QZ_FDM1D::kConverged;
    // A higher code ends the advance in the middle; restart still holds the pressure from its
    // start.
    if (r > 1) return r;
    // ComputeFlux uses the single D. The variant with a diffusivity per node passes false, so its
    // q is left as it was.
    if (updateFlux) ComputeFlux();
  }
  return 0;
}

// With D = 0.25, dt = 100 s and dz = 10, r = 0.25 and diag = -1.5. Being implicit, the scheme puts
// no stability limit on dt; a large r just makes the relaxation slower.
int QZ_PorePress1D::Advance(const double& step, double duration) {
  return AdvanceWith(step, duration, true, [this](double dt) {
    const double r = D * dt / (dz * dz);
    for (int i = 1; i <= n - 2; ++i) {
      upper[i] = lower[i] = r;
      diag[i] = -1 - 2 * r;
    }
  });
}

// The outputs are refreshed whatever the result, and the code of Advance is passed on. The last
// argument is not used.
int QZ_PorePress1D::AdvanceAndRefresh(const double& step, double duration, int) {
  const int r = Advance(step, duration);
  RefreshOutputs();
  return r;
}

void QZ_PorePress1D::RefreshOutputs() {
  for (auto& v : outputs) v.UpdateDisplay(false, false);
}

// The flux is -D dp/dz from central differences. Each end takes the same difference as its
// neighbour, so q[0] equals q[1] and q[n-1] equals q[n-2].
void QZ_PorePress1D::ComputeFlux() {
  if (n < 3) return;
  for (int i = 1; i <= n - 2; ++i) q[i] = -D * (p[i + 1] - p[i - 1]) * halfOverDz;
  q[0] = -D * (p[2] - p[0]) * halfOverDz;
  q[n - 1] = -D * (p[n - 1] - p[n - 3]) * halfOverDz;
}

// Rebuilds Q from the current time, so it has to be called again whenever the clock moves. Outside
// t0 to t1, and at both limits, Q stays zero.
void QZ_PorePress1D::UpdateSource() {
  if (n < 1 || !running) return;
  const double t = running->currentTime;
  std::fill(Q.begin(), Q.end(), 0.0);
  if (t <= t0 || t >= t1) return;
  // The rate rises linearly over the first time unit: at t0 + 0.25 a quarter of it acts, from t0 +
  // 1 on all of it.
  const double f = std::min(1.0, t - double(t0));
  for (int i = 0; i < n; ++i) {
    const float z = float(Z(i));
    if (zs0 <= z && z < zs1) Q[i] = double(rate) * f;
  }
  // Five passes of a 1-2-1 filter soften the zone's edges; one pass turns a single 1 into 0.25,
  // 0.5, 0.25. The sum over the nodes is kept as long as the zone lies more than five nodes from
  // the ends. The result goes through work because each node needs its neighbours' old values.
  for (int pass = 0; pass < 5; ++pass) {
    for (int i = 1; i <= n - 2; ++i) work[i] = (Q[i - 1] + 2 * Q[i] + Q[i + 1]) / 4;
    for (int i = 1; i <= n - 2; ++i) Q[i] = work[i];
  }
}

// Makes the present pressure and time the point that Reset returns to.
void QZ_PorePress1D::CommitState() {
  previous = p;
  restart = p;
  if (running) running->startTime = running->currentTime;
}

// Call this after the grid exists and again after each new one, since the outputs hold bare
// pointers into p, restart, Q and q.
int QZ_PorePress1D::SetUpOutputs() {
  CommitState();
  outputs.assign(3, QZ_Var1D());
  outputs[0].Attach("P_L", "m", p.data(), restart.data(), n, 0, 0, 0, 1.0, 0, 0);
  outputs[1].Attach("Gw", "PV/s", Q.data(), nullptr, n, 0, 0, 0, 1.0, 0, 0);
  outputs[2].Attach("Qw", "PV/s", q.data(), nullptr, n, 0, 0, 0, 1.0, 0, 0);
  for (auto& v : outputs) v.UpdateDisplay(true, false);
  AllocateOutputs(3, n, 0);
  for (int i = 0; i < n; ++i) {
    obs[std::size_t(i)].node = i;
    obs[std::size_t(i)].position[2] = Z(i);
    obs[std::size_t(i)].distance = float(Z(i));
  }
  const int sel[6] = {0, 1, 2, 3, 0, 1};
  std::copy(sel, sel + 6, displaySelection);
  timeDisplay[0] = 1;
  timeDisplay[1] = timeDisplay[2] = timeDisplay[3] = 0;
  // These defaults replace whatever running held before, including settings that ReadXml put
  // there.
  if (running) {
    running->selectedVariable = 0;
    running->pictureVariable = 0;
    running->eps = 1e-4;
    running->timeUnit = 1;
    running->dt = running->dtCurrent = 0.01;
    running->dtMax = 1.0;
    running->T = 720;
    running->startTime = running->currentTime = 0;
    running->stepCount = 0;
  }
  Reset();
  return 1;
}

void QZ_PorePress1D::Reset() {
  QZ_Solution::Reset();
  // Both vectors hold n values, so the copy reuses the storage of p and the pointers in outputs
  // stay good. Q and q are not reset.
  p = restart;
  if (running) {
    running->currentTime = running->startTime;
    running->stepCount = 0;
  }
}

int QZ_PorePress1D::SavePrevious() {
  previous = p;
  return 0;
}

// Undoes the last step of an advance, because previous is taken at the start of each one.
void QZ_PorePress1D::RestorePrevious() { p = previous; }

// Linear between two nodes, in single precision: w = 0.25 between 100 and 200 gives 125. Where no
// cell with two nodes is found the result is 0.
double QZ_PorePress1D::PressureAt(float z) const {
  float w = 0;
  const int i = model_->Locate(z, &w);
  if (i < 0 || i + 1 >= n) return 0.0;
  return double((1 - w) * float(p[std::size_t(i)]) + w * float(p[std::size_t(i) + 1]));
}

// ---------------------------------------------------------------- variants

QZ_PorePress1D_InH::QZ_PorePress1D_InH(QZ_RockFluidSet* rf, QZ_Running* run)
    : QZ_PorePress1D(rf, run) {
  D = 0.1;
}

int QZ_PorePress1D_InH::InitGrid(float z0, float z1, int count, float d) {
  return QZ_PorePress1D::InitGrid(z0, z1, count, d);
}

// The base version runs first because it sets n. If the extra arrays cannot be had, n goes back to
// 0 and CheckStep refuses later advances.
int QZ_PorePress1D_InH::AllocArrays() {
  if (!QZ_PorePress1D::AllocArrays()) return 0;
  try {
    Di.assign(std::size_t(n), D);
    dDdz.assign(std::size_t(n), 0.0);
  } catch (const std::bad_alloc&) {
    n = 0;
    return 0;
  }
  return 1;
}

// With values, Di is d0 + g values[i], and values must hold n entries. Without them it is linear
// in z, with g the change per 1000 units: d0 = 0.25, g = 0.1 and z = -500 give 0.2. Call it after
// InitGrid, which fills Di with D again.
void QZ_PorePress1D_InH::SetDiffusivityField(float d0, float g, const float* values) {
  for (int i = 0; i < n && i < int(Di.size()); ++i)
    Di[std::size_t(i)] = values ? double(d0 + g * values[i]) : d0 + g * Z(i) * 0.001;
}

// Expands d/dz(Di dp/dz) into Di p'' + Di' p'. The gradient is taken anew on each call, so changes
// to Di between calls take effect; a grid of the wrong size is left for CheckStep to refuse.
int QZ_PorePress1D_InH::Advance(const double& step, double duration) {
  if (n >= 2 && Di.size() == std::size_t(n)) QZ_FDM1D::Gradient(n, dz, Di.data(), dDdz.data());
  return AdvanceWith(step, duration, false, [this](double dt) {
    const double cxx = dt / (dz * dz), cx = dt / (2 * dz);
    for (int i = 1; i <= n - 2; ++i) {
      const double a = cxx * Di[i], b = cx * dDdz[i];
      upper[i] = a + b;
      lower[i] = a - b;
      diag[i] = -1 - 2 * a;
    }
  });
}

int QZ_PorePress1D_2D_r::InitGrid(float r0, float r1, int count, float d) {
  if (!QZ_PorePress1D::InitGrid(r0, r1, count, d)) return 0;
  name = "Pore pressure diffusing";
  return 1;
}

int QZ_PorePress1D_2D_r::Advance(const double& step, double duration) {
  return AdvanceWith(step, duration, true, [this](double dt) {
    const double r = D * dt / (dz * dz);
    for (int i = 1; i <= n - 2; ++i) {
      const double ri = Z(i + 1);
      // The first-derivative term of cylindrical symmetry, D/r dp/dr; the 0.5 comes from the
      // central difference. What upper gains lower loses, so diag needs no change. A radius of 0
      // drops the term instead of dividing by it.
      const double s = ri != 0 ? (dt / dz) * D * 0.5 / ri : 0.0;
      upper[i] = r + s;
      lower[i] = r - s;
      diag[i] = -1 - 2 * r;
    }
  });
}

int QZ_PorePress1D_3D_r::InitGrid(float r0, float r1, int count, float d) {
  if (!QZ_PorePress1D::InitGrid(r0, r1, count, d)) return 0;
  name = "Pore pressure diffusing";
  return 1;
}

int QZ_PorePress1D_3D_r::Advance(const double& step, double duration) {
  return AdvanceWith(step, duration, true, [this](double dt) {
    const double r = D * dt / (dz * dz);
    for (int i = 1; i <= n - 2; ++i) {
      const double ri = Z(i + 1);
      // Spherical symmetry has 2D/r dp/dr, and the 2 cancels the 0.5 of the central difference.
      const double s = ri != 0 ? (dt / dz) * D / ri : 0.0;
      upper[i] = r + s;
      lower[i] = r - s;
      diag[i] = -1 - 2 * r;
    }
  });
}

// ---------------------------------------------------------------- model text

int QZ_PorePress1D::ReadModelFile(const char* file) {
  QZ_TextReader reader;
  if (!file || !reader.Open(file)) {
    Refuse("Cannot open the pore-pressure model %s", file ? file : "");
    return 0;
  }
  // WriteSeries builds its file names from this path.
  path = file;
  return ReadXml(reader.GetFile(), 0);
}

int QZ_PorePress1D::ReadXml(QZ_File* f, int skip) {
  if (!f) return 0;
  // Without a rock and fluid record the values are still parsed, into a local one that is dropped
  // at the end.
  QZ_RockFluidSet dummy;
  QZ_RockFluidSet& rf = rockFluid ? *rockFluid : dummy;
  char line[kLine] = "";
  // Every step below reads on only while the text lasts; the first step that
  // finds the end keeps the defaults of the remaining values. Without a grid
  // the text is not a model.
  auto noGrid = [&] {
    Refuse("The pore-pressure model ends before its grid (\"</pore-f\", \"ng=\")");
    return 0;
  };
  // The text is read by position: after each closing mark a fixed number of data lines is counted
  // off. A data line added to or taken from the text moves every later value.
  if (skip < 0 || !ReadLines(f, line, skip) || !ReadLines(f, line, 8)) return noGrid();
  params.gravity = GetKeyDouble(line, "g=", 0.0);
  if (!SkipTo(f, line, "</equat") || !ReadLines(f, line, 2)) return noGrid();
  rf.porosity = GetKeyDouble(line, "sity=", 0.18);
  // Permeability is scaled by 1e-15, so K=100 is stored as 1e-13; the moduli below are given in
  // units of 1e9.
  rf.permeability = GetKeyDouble(line, "K=", 100) * 1e-15;
  params.diffusivity = GetKeyDouble(line, "D=", 0.25);
  params.specificStorage = GetKeyDouble(line, "Ss=", 1e-10);
  if (!ReadLines(f, line, 1)) return noGrid();
  // "K=" names another modulus on each of the following lines, so the position of the line alone
  // tells them apart.
  rf.mineralDensity = GetKeyDouble(line, "den=", 2500);
  rf.Ks = GetKeyDouble(line, "K=", 35) * 1e9;
  rf.Gs = GetKeyDouble(line, "G=", 28) * 1e9;
  if (!ReadLines(f, line, 1)) return noGrid();
  rf.Kd = GetKeyDouble(line, "K=", 6) * 1e9;
  rf.Gd = GetKeyDouble(line, "G=", 6) * 1e9;
  if (!ReadLines(f, line, 1)) return noGrid();
  rf.Ku = GetKeyDouble(line, "K=", 8) * 1e9;
  if (!SkipTo(f, line, "</forma") || !ReadLines(f, line, 2)) return noGrid();
  rf.wetting.density = GetKeyDouble(line, "den=", 1000);
  rf.wetting.K = GetKeyDouble(line, "K=", 2.25) * 1e9;
  rf.wetting.viscosity = GetKeyDouble(line, "isc=", 0.001);
  if (!ReadLines(f, line, 1)) return noGrid();
  rf.nonWetting.density = GetKeyDouble(line, "den=", 1.29);
  rf.nonWetting.K = GetKeyDouble(line, "K=", 0.05) * 1e9;
  rf.nonWetting.viscosity = GetKeyDouble(line, "isc=", 1.5e-5);
  if (!ReadLines(f, line, 2)) return noGrid();
  rf.residualWetting = GetKeyDouble(line, "Sr_w=", 0.021);
  rf.residualNonWetting = GetKeyDouble(line, "Sr_n=", 0);
  if (!ReadLines(f, line, 1)) return noGrid();
  rf.vgN = GetKeyDouble(line, "n=", 2.8);
  // Two parameters of the record, each from its own key.
  rf.vgChi = GetKeyDouble(line, "chi=", 1.89);
  rf.vgEta = GetKeyDouble(line, "eta=", 0.5);
  if (!ReadLines(f, line, 1)) return noGrid();
  rf.coreyL = GetKeyDouble(line, "l=", 1.0);
  rf.coreyLambda = GetKeyDouble(line, "da=", 1.5);
  rf.coreyEpsilon = GetKeyDouble(line, "ps=", 1.0);
  if (!ReadLines(f, line, 1)) return noGrid();
  rf.relPermModel = Contains(line, "van") ? 0 : 1;
  if (!ReadLines(f, line, 1)) return noGrid();
  if (!SkipTo(f, line, "</pore-f") || !ReadLines(f, line, 2)) return noGrid();
  const float z0 = GetKeyFloat(line, "min=", -0.2f);
  const float z1 = GetKeyFloat(line, "max=", 0.0f);
  const int ng = GetKeyInt(line, "ng=", 201);
  // This zeroes p and Q and resets the boundaries, so it has to come before
  // ReadInitialAndBoundary. From here on a text that ends early still counts as a model.
  if (!InitGrid(z0, z1, ng, float(params.diffusivity))) return 0;
  if (!SkipTo(f, line, "</geom")) return 1;
  ReadInitialAndBoundary(f);
  if (!ReadLines(f, line, 1)) return 1;
  if (running) {
    // The first match wins, and a line with none of these words gives 0. A day is 1, as in
    // SetUpOutputs.
    running->timeUnit = Contains(line, "sec")   ? 4
                        : Contains(line, "min") ? 3
                        : Contains(line, "hou") ? 2
                        : Contains(line, "day") ? 1
                                                : 0;
    running->dt = running->dtCurrent = GetKeyDouble(line, "dt=", 0.01);
    running->dtMax = GetKeyDouble(line, "dt_max=", 1.0);
    running->T = GetKeyFloat(line, "T=", 1.0f);
  }
  if (!ReadLines(f, line, 1)) return 1;
  if (running) running->eps = GetKeyDouble(line, "eps=", 1e-5);
  if (!SkipTo(f, line, "</solver") || !ReadLines(f, line, 2)) return 1;
  timeDisplay[0] = GetKeyInt(line, "yr=", 0);
  timeDisplay[1] = GetKeyInt(line, "day=", 0);
  timeDisplay[2] = GetKeyInt(line, "min=", 0);
  timeDisplay[3] = GetKeyInt(line, "sec=", 0);
  while (ReadDataLine(line, f, kLine) && !Contains(line, "</visual")) {
    if (!Contains(line, "<range")) continue;
    const std::string var = GetKeyWord(line, "var=", "");
    if (var.empty()) continue;
    for (auto& v : outputs)
      if (EqualsNoCase(v.name, var)) {
        v.displayMin = GetKeyDouble(line, "min=", 0.0);
        v.displayMax = GetKeyDouble(line, "max=", 1.0);
        break;
      }
  }
  return 1;
}

// Expects the initial-value blocks before the boundary blocks: once a line of another kind
// appears, the first loop is over. Pw fills the pressure p, Gw the source Q.
void QZ_PorePress1D::ReadInitialAndBoundary(QZ_File* f) {
  char line[kLine];
  if (!ReadDataLine(line, f, kLine)) return;
  QZ_BoundaryCond sides[6];
  // The present conditions go in first, so that whatever the block leaves unset keeps its value.
  // Only the first two of the six sides are used for the two ends.
  for (int s = 0; s < 2; ++s) {
    sides[s].type = ends[s].kind;
    sides[s].a = ends[s].alpha;
    sides[s].b = ends[s].beta;
    sides[s].c = ends[s].gamma;
    sides[s].q = ends[s].flux;
  }
  bool more = true;
  while (more && Contains(line, "<initial_value")) {
    if (Contains(line, "Pw"))
      model_->ReadZoneLines(f, p.data(), 0);
    else if (Contains(line, "Gw"))
      model_->ReadZoneLines(f, Q.data(), 0);
    more = ReadDataLine(line, f, kLine);
  }
  while (more && Contains(line, "<bound")) {
    if (Contains(line, "Pw")) model_->ReadBoundaryBlock(f, sides);
    more = ReadDataLine(line, f, kLine);
  }
  for (int s = 0; s < 2; ++s)
    ends[s] = QZ_BoundaryRecord{sides[s].type, sides[s].a, sides[s].b, sides[s].c, sides[s].q};
}

// ---------------------------------------------------------------- state files

// A state file is the time (8-byte double), the n pressures (8-byte doubles)
// and, after them, the tag "LVPPSTAT" with n as an 8-byte integer. Files
// without the tag (as older versions wrote them) are accepted when their size
// fits the node count exactly.
namespace {
// The ninth character is the terminator; eight are written and compared.
constexpr char kStateTag[9] = "LVPPSTAT";
}

// The time is the caller's and is not read from running. For 101 nodes the file has 8 + 808 + 16 =
// 832 bytes. Numbers are written as they lie in memory, so the reader needs the same byte order.
bool QZ_PorePress1D::SaveState(const char* file, double time) {
  if (!file || n < 1) return false;
  platform::AtomicFile out(file, "wb");
  if (!out.IsOpen()) {
    Refuse("Cannot write the state file %s", file);
    return false;
  }
  const std::int64_t count = n;
  out.Write(&time, sizeof time);
  out.Write(p.data(), sizeof(double) * std::size_t(n));
  out.Write(kStateTag, 8);
  out.Write(&count, sizeof count);
  if (!out.Commit()) {
    Refuse("Cannot write the state file %s", file);
    return false;
  }
  return true;
}

bool QZ_PorePress1D::LoadState(const char* file, double& time) {
  if (!file || n < 1) return false;
  std::FILE* f = std::fopen(file, "rb");
  if (!f) {
    Refuse("Cannot open the state file %s", file);
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  bool tagged = false;
  std::int64_t count = -1;
  // A shorter file cannot hold the time and the 16 bytes of tag and count.
  if (size >= 24) {
    char tag[8];
    std::fseek(f, size - 16, SEEK_SET);
    // The count is read only after the tag has matched, since it directly follows it in the file.
    tagged = std::fread(tag, 1, 8, f) == 8 && std::memcmp(tag, kStateTag, 8) == 0 &&
             std::fread(&count, 8, 1, f) == 1;
  }
  const long body = long(sizeof(double)) * (1 + n);
  // With 101 nodes a tagged file must have 832 bytes and an untagged one 816.
  const bool ok = tagged ? count == n && size == body + 16 : size == body;
  if (!ok) {
    std::fclose(f);
    Refuse("The state file %s does not hold %d nodes", file, n);
    return false;
  }
  std::fseek(f, 0, SEEK_SET);
  // Time and pressures are read into locals first, so a failed read leaves both the caller's time
  // and p unchanged.
  double t = 0;
  std::vector<double> values(static_cast<std::size_t>(n), 0.0);
  const bool read = std::fread(&t, sizeof t, 1, f) == 1 &&
                    std::fread(values.data(), sizeof(double), values.size(), f) == values.size();
  std::fclose(f);
  if (!read) {
    Refuse("Cannot read the state file %s", file);
    return false;
  }
  time = t;
  // previous and restart keep their old values; CommitState makes the loaded pressure the one
  // Reset returns to. Setting the clock from time is left to the caller.
  p = values;
  return true;
}

// ---------------------------------------------------------------- series files

int QZ_PorePress1D::WriteSeries(int mode) {
  // Mode 0 opens one file per output and writes the first record, mode 1 appends a record to each,
  // mode 2 commits and closes them. series_[v] belongs to outputs[v], so the outputs must stay the
  // same from mode 0 to the last mode 1. The result is the number of files handled.
  int count = 0;
  const double now = running ? running->currentTime : 0.0;
  if (mode == 0) {
    series_.clear();
    series_.resize(outputs.size());
    if (running) running->outputCount = 0;
    for (std::size_t v = 0; v < outputs.size() && v < 32; ++v) {
      if (!outputs[v].values || outputs[v].count < 1) continue;
      auto file = std::make_unique<platform::AtomicFile>();
      const std::string name = path + "_" + outputs[v].name + ".dat";
      if (!file->Open(name, "wb")) continue;
      if (outputs[v].Write(file->Get(), 'b', 4, now)) ++count;
      series_[v] = std::move(file);
    }
  } else if (mode == 1) {
    for (std::size_t v = 0; v < series_.size(); ++v)
      if (series_[v] && outputs[v].Write(series_[v]->Get(), 'b', 4, now)) ++count;
  } else if (mode == 2) {
    for (auto& s : series_)
      if (s) {
        if (!s->Commit()) Refuse("A series file could not be written");
        ++count;
      }
    series_.clear();
    return count;
  }
  // Counts rounds of records, not files; mode 2 has returned before this.
  if (count && running) ++running->outputCount;
  return count;
}

// ---------------------------------------------------------------- result tables

int QZ_PorePress1D::AddProfileColumn(QZ_MultiVarObj* table, bool first) {
  // The first call writes depth and mobility and then one profile; later calls add one profile
  // each. Returns the new number of columns, or 0 if no profile was added.
  if (!table || n < 1 || table->GetRowCapacity() < n) return 0;
  if (first) {
    if (table->GetColumnCapacity() < 2) return 0;
    for (int i = 0; i < n; ++i) table->Column(0)[i] = Z(i);
    table->vars[0].Set(n, model_->z0, model_->z1, "Z", "km", 1);
    // Permeability over viscosity is one number for the whole grid, repeated in every row; it is 0
    // without rock data or with zero viscosity.
    const double kv = rockFluid && rockFluid->wetting.viscosity != 0
                          ? rockFluid->permeability / rockFluid->wetting.viscosity
                          : 0.0;
    for (int i = 0; i < n; ++i) table->Column(1)[i] = kv;
    table->vars[1].Set(n, 0, 1.0, "K/Visc", "m^2/s", 2);
    table->columnCount = 2;
  }
  const int c = table->columnCount;
  const int v = displaySelection[0];
  if (c >= table->GetColumnCapacity() || v < 0 || v >= int(outputs.size())) return 0;
  const QZ_Var1D& var = outputs[std::size_t(v)];
  for (int i = 0; i < n; ++i) table->Column(c)[i] = var.values ? var.values[i] : 0.0;
  char label[128];
  platform::SPrintC(label, sizeof label, "%s(t=%4.1f%s)", var.name.c_str(),
                    running ? running->currentTime : 0.0f, running ? running->TimeUnitName(0) : "");
  table->vars[std::size_t(c)].Set(n, 0, 1.0, label, var.unit.c_str(), 2);
  table->columnCount = c + 1;
  return table->columnCount;
}

namespace {
// The source of the tables: the rate at every node inside the zone, bounds
// included, without ramp or smoothing.
void PlainSource(QZ_PorePress1D& s) {
  for (int i = 0; i < s.n; ++i) {
    const float z = float(s.Z(i));
    s.Q[std::size_t(i)] = s.zs0 <= z && z <= s.zs1 ? double(s.rate) : 0.0;
  }
}
}  // namespace

void QZ_PorePress1D::TimeSeriesAtDepths(const char* depthText, QZ_MultiVarObj* table, bool fresh) {
  if (!table || !running || n < 2 || table->GetColumnCapacity() < 2) return;
  QZ_Range depths(depthText ? depthText : "", table->GetRowCapacity());
  const int nd = std::min(depths.count, table->GetColumnCapacity() - 1);
  if (nd < 1) return;
  int row = 0;
  double offset = 0;
  // When continuing, new rows follow those already in the table and their times go on from the
  // last one.
  if (!fresh) {
    row = std::min(table->vars[0].count, table->GetRowCapacity());
    if (row > 0) offset = table->Column(0)[row - 1];
  }
  PlainSource(*this);
  const float T = running->T;
  const float interval = 0.01f * T;
  if (!(interval > 0)) {
    Refuse("A time series needs a positive end time");
    return;
  }
  // Row k at k hundredths of T: each advance ends at its row's time (never
  // past it), and the times are counted, not summed, so no rounding
  // accumulates.
  const double every = 0.01 * double(T);
  // At least ten steps per row, none longer than dt: for T = 720 a row spans 7.2, so dt = 1 is cut
  // to 0.72 and dt = 0.01 gives 720 steps.
  const double step = EvenStep(std::min(running->dt, 0.1 * every), every);
  // k stops at 99, so the last row lies at 0.99 T, or earlier if the table is full.
  for (int k = 1; k < 100 && row < table->GetRowCapacity(); ++k) {
    if (AdvanceAndRefresh(step, every, 0) == kRefused) break;
    table->Column(0)[row] = double(k) * every + offset;
    for (int j = 0; j < nd; ++j) table->Column(j + 1)[row] = PressureAt(float(depths.GetValue(j)));
    ++row;
  }
  table->positionValues.assign(depths.values.begin(), depths.values.begin() + nd);
  depths.FillVar1D(table->positionVar, "r", "m", 0);
  const std::string unit = running->FormatTime(0);
  table->vars[0].Set(row, 0, QZ_Math::CeilOneDigit(T + offset), "Time", unit.c_str(), 1);
  for (int j = 0; j < nd; ++j) {
    char label[64];
    platform::SPrintC(label, sizeof label, "P(z=%.2fm)", depths.GetValue(j));
    table->vars[std::size_t(j) + 1].Set(row, 0, 1e6, label, "Pa", 2);
  }
  table->columnCount = nd + 1;
}

void QZ_PorePress1D::ProfilesAtTimes(const char* depthText, const char* timeText,
                                     QZ_MultiVarObj* table) {
  if (!table || !running || n < 2 || table->GetColumnCapacity() < 2) return;
  QZ_Range depths(depthText ? depthText : "", table->GetRowCapacity());
  QZ_Range times(timeText ? timeText : "", table->GetRowCapacity());
  const int nd = std::min(depths.count, table->GetRowCapacity());
  const int nt = std::min(times.count, table->GetColumnCapacity() - 1);
  if (nd < 1) return;
  // Replaces Q, so a source left by UpdateSource does not survive this call.
  PlainSource(*this);
  for (int i = 0; i < nd; ++i) table->Column(0)[i] = depths.GetValue(i);
  double tPrev = 0;
  int written = 0;
  for (int k = 0; k < nt; ++k) {
    const double tk = times.GetValue(k);
    // Whole steps of at most dt that end at this column's own time.
    if (tk > tPrev &&
        AdvanceAndRefresh(EvenStep(running->dt, tk - tPrev), tk - tPrev, 0) == kRefused)
      break;
    // Times are expected in rising order. One that is not later than those before it causes no
    // advance, and its column shows the pressure already reached.
    tPrev = std::max(tPrev, tk);
    char label[64];
    platform::SPrintC(label, sizeof label, "P(t=%.0f)", tk);
    table->vars[std::size_t(k) + 1].Set(nd, 0, 1e6, label, "Pa", 2);
    for (int i = 0; i < nd; ++i) table->Column(k + 1)[i] = PressureAt(float(depths.GetValue(i)));
    written = k + 1;
  }
  // Counts finished columns only, so a refused advance leaves a shorter but complete table.
  table->columnCount = written + 1;
  table->positionValues.assign(times.values.begin(), times.values.begin() + written);
  times.FillVar1D(table->positionVar, "time", "day", 0);
  table->vars[0].Set(nd, depths.start, depths.end, "R", "m", 1);
}

void QZ_PorePress1D::MonteCarloDiffusivity(float duration, const char* depthText, void*, int trials,
                                           QZ_MultiVarObj* table) {
  if (!table || !running || n < 2 || trials < 1) return;
  QZ_Range depths(depthText ? depthText : "", 0);
  const int nd = depths.count;
  if (nd < 1 || !table->Allocate(nd + 2, trials)) return;
  // Column 1 first holds normal deviates x and is then overwritten with D0 10^x, so x = -1 stands
  // for a tenth of D0.
  QZ_Rand_Norm normal(0.0, 1.0);
  normal.Generate(table->Column(1), trials);
  const float D0 = float(D);
  for (int i = 0; i < trials; ++i) {
    table->Column(0)[i] = i;
    // Starts each trial from the same pressure. It works because the advance sets restart to its
    // own starting pressure, which is the one just restored. The source Q is used as it stands.
    Reset();
    D = D0 * std::pow(10.0, table->Column(1)[i]);
    table->Column(1)[i] = D;
    AdvanceAndRefresh(EvenStep(running->dt, double(duration)), duration, 0);
    for (int j = 0; j < nd; ++j) table->Column(j + 2)[i] = PressureAt(float(depths.GetValue(j)));
  }
  // D belongs to the solution, so the value from before the trials is put back.
  D = D0;
  table->columnCount = nd + 2;
  table->vars[0].Set(trials, 1.0, trials, "n", "", 1);
  table->vars[1].Set(trials, 0, 1.0, "D, m2/s", "", 0);
  for (int j = 0; j < nd; ++j) {
    char label[64];
    platform::SPrintC(label, sizeof label, "P(z=%.2fm)", depths.GetValue(j));
    table->vars[std::size_t(j) + 2].Set(trials, 0, 1e6, label, "Pa", 2);
  }
}

void QZ_PorePress1D::SnapshotTable(QZ_MultiVarObj* table, float ta, float tb, float dt) {
  if (!table || !running || table->GetColumnCapacity() < 1) return;
  const int rows = std::min(nObs, table->GetRowCapacity());
  for (int i = 0; i < rows; ++i) table->Column(0)[i] = obs[std::size_t(i)].position[2];
  table->vars[0].Set(rows, model_->z0, model_->z1, "Z", "km", 1);
  table->columnCount = 1;
  // Looks up where the chosen variable lies in the stored snapshots. If it is not among them, the
  // table keeps its depth column alone.
  int v = -1;
  for (int k = 0; k < int(varIndex.size()); ++k)
    if (varIndex[std::size_t(k)] == displaySelection[4]) v = k;
  if (v < 0 || v >= int(outputs.size()) || !(dt > 0)) return;
  double t = ta;
  int j = 1;
  while (t < tb && t <= running->currentTime && j < table->GetColumnCapacity()) {
    // The snapshot may be later than t, but the label shows the time asked for.
    QZ_SolutionSnapshot* s = FindSnapshotAtOrAfter(t);
    if (!s) break;
    for (int i = 0; i < rows; ++i) table->Column(j)[i] = s->values[v][i];
    char label[128];
    platform::SPrintC(label, sizeof label, "%s(t=%4.1f%s)", outputs[std::size_t(v)].name.c_str(), t,
                      running->TimeUnitName(0));
    table->vars[std::size_t(j)].Set(rows, 0, 1.0, label, outputs[std::size_t(v)].unit.c_str(), 2);
    table->columnCount = j + 1;
    // At most 20 snapshot columns follow the depth column.
    if (j >= 20) break;
    t += dt;
    ++j;
  }
}

// ---------------------------------------------------------------- radial flow

double RadialFlowPressure(const QZ_RadialFlowRecord& rec, bool withStop) {
  // The order of these eight values is what the QZ_Funct formulas take, so it must not change on
  // one side alone.
  double p[8] = {rec.t, rec.r, rec.Q, rec.K, rec.D, rec.mu, rec.H, rec.T};
  return withStop ? QZ_Funct::RadialFlow_Layer_T(p) : QZ_Funct::RadialFlow_Layer(p);
}

// Spreads K log-normally with a standard deviation of 0.2 decades: a deviate of 0.2 multiplies K0
// by about 1.58. The time of the calculation is rec.t, while timeDays appears only in the title. K
// is put back at the end; rec.r is used as a working field.
void RadialFlowMonteCarloTest(QZ_RadialFlowRecord& rec, float timeDays, const char* distances,
                              void*, int trials, QZ_MultiVarObj* table) {
  if (!table || trials < 1) return;
  QZ_Range r(distances ? distances : "", 0);
  const int nr = r.count;
  if (nr < 1 || !table->Allocate(nr + 2, trials)) return;
  QZ_Rand_Norm normal(0.0, 0.2);
  normal.Generate(table->Column(1), trials);
  const double K0 = rec.K;
  for (int i = 0; i < trials; ++i) {
    table->Column(0)[i] = i;
    rec.K = K0 * std::pow(10.0, table->Column(1)[i]);
    table->Column(1)[i] = std::log10(rec.K);
    for (int j = 0; j < nr; ++j) {
      rec.r = r.GetValue(j);
      table->Column(j + 2)[i] = RadialFlowPressure(rec, true);
    }
  }
  rec.K = K0;
  table->columnCount = nr + 2;
  table->vars[0].Set(trials, 1.0, trials, "n", "", 1);
  table->vars[1].Set(trials, std::log10(K0) - 2, std::log10(K0) + 2, "log(K)", "m^2", 2);
  for (int j = 0; j < nr; ++j) {
    char label[64];
    platform::SPrintC(label, sizeof label, "P(z=%.2fm)", r.GetValue(j));
    table->vars[std::size_t(j) + 2].Set(trials, 0, 1e6, label, "Pa", j == 5 ? 2 : 0);
    table->vars[std::size_t(j) + 2].ComputeRange();
  }
  char title[160];
  platform::SPrintC(title, sizeof title,
                    "MC test for K of QZ_Funct::RadialFlow_Layer_T. t=%.2f day", timeDays);
  table->header[0] = title;
}

// Finds for each permeability how far a pressure rise of dP has reached. K, D and r of rec are
// overwritten on the way and keep their last values.
int PressureFrontRadius(QZ_RadialFlowRecord& rec, float phi, float c1, float c2,
                        const char* permeabilities, QZ_MultiVarObj* table, float dP) {
  if (!table) return 0;
  // With a threshold of zero or below the search could run to its outer limit for every
  // permeability; NaN is refused here as well.
  if (!(dP > 0)) {
    platform::Log(platform::LogLevel::Warning,
                  "The pressure-front threshold must be positive, not %g", double(dP));
    return 0;
  }
  QZ_Range ks(permeabilities ? permeabilities : "", 0);
  const int nk = ks.count;
  if (nk < 1 || !table->Allocate(4, nk + 8)) return 0;
  // The front is searched out to 10 000 km.
  constexpr double kMaxRadius = 1e7;
  for (int j = 0; j < nk; ++j) {
    table->Column(0)[j] = ks.GetValue(j);
    rec.K = ks.GetValue(j) * 1e-15;
    // For example K = 1e-13, c1 + c2 = 1e-9, mu = 1e-3 and phi = 0.2 give D = 0.5.
    const float d = float(rec.K / ((double(c1) + c2) * rec.mu * phi));
    table->Column(1)[j] = d;
    rec.D = d;
    // Walks outwards in steps of 100 m to the first radius where the pressure is below dP, so a
    // front at 2350 m is reported as 2.4 km. This takes the pressure to fall with distance.
    rec.r = 100;
    while (rec.r < kMaxRadius && RadialFlowPressure(rec, false) >= dP) rec.r += 100;
    table->Column(2)[j] = rec.r * 0.001;
  }
  table->columnCount = 3;
  table->vars[0].Set(nk, 0, 1000, "K", "mD", 1);
  table->vars[1].Set(nk, 0, 1.0, "D", "m^2/s", 2);
  table->vars[2].Set(nk, 0, 20, "Rfrnt", "km", 2);
  char title[200];
  platform::SPrintC(title, sizeof title,
                    "Pressure front(dP > %.0f Pa) for fai=%.2f, mu=%.2e, at t=%.2f day", double(dP),
                    double(phi), rec.mu, rec.t / 86400);
  table->header[0] = title;
  return 1;
}
