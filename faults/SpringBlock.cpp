// The spring-block chain: random block properties, elastic or viscoelastic
// loading to the first failure, the slip event with its quasi-static drops
// and implicit dynamic steps, the event list and its plot.
#include "faults/SpringBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/LinearAlgebra.h"
#include "core/PlotHelpers.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

// Construction draws the block tables from seed 1. To get another set, call Seed and then Reset:
// Reset goes on from the generator's current state and does not rewind it.
LSBmodel1D::LSBmodel1D() { SetBlockCount(500); }

LSBmodel1D::~LSBmodel1D() { ClearEvents(); }

// The recurrence relies on unsigned arithmetic wrapping at 32 bits. From seed 1 the state becomes
// 2745024 and the first value is 41.
int LSBmodel1D::Rand() {
  seed_ = seed_ * 214013u + 2531011u;
  return static_cast<int>((seed_ >> 16) & 0x7fff);
}

bool LSBmodel1D::SetBlockCount(int count) {
  if (count > kMaxBlocks || count < 2) return false;
  n = count;
  Reset();
  return true;
}

void LSBmodel1D::Reset() {
  for (int i = 0; i < n; ++i) {
    const double th = i * 3.14 / 100;
    mu0(i) = 0.5 + 0.02 * std::sin(th) + 0.001 * (Rand() % 100);
    mus[i] = mu0(i);
    Ec(i) = 3000 + 20 * std::sin(th) + 0.0002 * (Rand() % 1000);
    El(i) = 1000 + 0.0001 * (Rand() % 1000);
    mass[i] = 10.0;
    normal[i] = 10.0;
    d(i) = stress(i) = V(i) = A(i) = moves[i] = 0;
    strength[i] = mus[i] * normal[i];
  }
  d(n) = d(0), d(-1) = d(n - 1);
  // The order matters here: the ghosts of Ec and El are copied before the scaling, which runs over
  // them too, and the diagonal is formed after both because it reads the ghost Ec(-1).
  Ec(-1) = Ec(n - 1), Ec(n) = Ec(0);
  El(-1) = El(n - 1), El(n) = El(0);
  for (int i = -1; i <= n; ++i) {
    Ec(i) *= n / L;
    El(i) *= n / L;
  }
  A(-1) = A(n - 1), A(n) = A(0);
  V(-1) = V(n - 1), V(n) = V(0);
  for (int i = 0; i < n; ++i) diagonal[i] = -(El(i) + Ec(i - 1) + Ec(i));
  time = 0;
  ClearEvents();
  BindOutputs(false);
}

// The unit texts live in members so that the pointers handed to the outputs stay valid after the
// return. The + 1 offsets skip the ghost in front of the ring tables.
void LSBmodel1D::BindOutputs(bool afterStep) {
  const double spacing = L / n;
  unitEc_ = platform::StrFormat("%5.0fMpa", spacing);
  unitV_ = platform::StrFormat("%5.0fm/s", spacing);
  unitA_ = platform::StrFormat("%5.0fm/s/s", spacing);
  QZ_Var1D* o = outputs_;
  o[0].Attach("Mu0", "dyne", mu0_ + 1, nullptr, n, 0, 0, 1, 1, 0, 0);
  o[1].Attach("Mus", "dyne", mus, nullptr, n, 0, 0, 1, 1, 0, 0);
  o[4].SetSeries("Ec", unitEc_.c_str(), Ec_ + 1, nullptr, n, 0, 0, 0);
  o[5].SetSeries("El", unitEc_.c_str(), El_ + 1, nullptr, n, 0, 0, 0);
  o[6].SetSeries("Strength", "Mpa", strength, nullptr, n, 0, 0, 0);
  o[4].ComputeRange(), o[5].ComputeRange(), o[6].ComputeRange();
  o[7].Attach("Move", "num", moves, nullptr, n, 0, -1, 4, 1, 0, 0);
  if (!afterStep) {
    o[2].SetSeries("d", "m", d_ + 1, nullptr, n, 0, 0, 0);
    o[2].ComputeRange();
    o[3].SetSeries("Stress", "Mpa", stress_ + 1, nullptr, n, 0, 0, 0);
    o[3].ComputeRange();
    o[8].Attach("V", unitV_.c_str(), V_ + 1, nullptr, n, 0, 0, 0.1, 1, 0, 0);
    o[9].Attach("A", unitA_.c_str(), A_ + 1, nullptr, n, 0, 0, 20, 1, 0, 0);
  } else {
    const double span = PlateSpeed() * time;
    // Displacement is shown against the plate's travel: at the default 1.59e-9 m/s, a time of 1e9
    // s gives a range of 1.59 m. A zero span is replaced by 1 so that the range is not empty.
    o[2].Attach("d", "m", d_ + 1, nullptr, n, 0, 0, span > 0 ? span : 1, 1, 0, 0);
    o[3].SetSeries("Stress", "MPa", stress_ + 1, nullptr, n, 0, 0, 0);
    o[3].ComputeRange();
    o[8].Attach("V", unitV_.c_str(), V_ + 1, nullptr, n, 0, 0, 0.01, 1, 0, 0);
    o[9].Attach("A", unitA_.c_str(), A_ + 1, nullptr, n, 0, 0, 2, 1, 0, 0);
  }
  for (QZ_Var1D& v : outputs_) v.UpdateDisplay(false, false);
}

double LSBmodel1D::ViscoelasticLoadingTime() const {
  // The leaf spring is a standard linear solid: under the plate's constant
  // rate its stress grows by El vp t + El (E2/E1) vp tau (1 - exp(-t/tau)),
  // at least El vp t, so every block fails before margin / (El vp). The
  // first failure is found by bisection per block and rounded up to the
  // dt grid on which the stepping search would have found it.
  const double vp = PlateSpeed(), dt = TimeStep();
  const double r = E2E1, tc = tau;
  if (!(vp > 0) || !(dt > 0)) return -1;
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    const double el = const_cast<LSBmodel1D*>(this)->El(i);
    const double margin = strength[i] - const_cast<LSBmodel1D*>(this)->stress(i);
    if (!(el > 0) || !std::isfinite(margin)) continue;
    if (margin <= 0) return dt;
    auto load = [&](double t) {
      const double relax = tc > 0 ? r * tc * (1 - std::exp(-t / tc)) : 0.0;
      return el * vp * (t + relax);
    };
    // The bisection keeps load(hi) at or above the margin throughout, so hi, and not the midpoint,
    // is the time taken as the failure.
    double lo = 0, hi = margin / (el * vp);
    if (!std::isfinite(hi)) continue;
    for (int k = 0; k < 200 && hi - lo > 1e-3 * dt; ++k) {
      const double mid = 0.5 * (lo + hi);
      (load(mid) >= margin ? hi : lo) = mid;
    }
    best = std::min(best, hi);
  }
  if (!std::isfinite(best)) return -1;
  // At the default dt of 0.001 s a failure at 0.01234 s is 12.34 steps and returns 0.013 s. The
  // 1e-9 stops a rounding error just above a whole number from adding a step.
  return std::max(1.0, std::ceil(best / dt - 1e-9)) * dt;
}

void LSBmodel1D::DynamicSystem(double* sub, double* dia, double* sup, double* rhs) {
  const double dt = TimeStep(), h2 = dt * dt / 3, h6 = dt * dt / 6;
  const double P = PlateSpeed() * time;
  const double rk = 1.0 / skRatio;
  for (int i = 0; i < n; ++i) {
    if (!(moves[i] > 0)) {
      // A block that has not failed in this event is held by static
      // friction (which takes up any force below its strength): it does
      // not accelerate.
      sub[i] = 0, dia[i] = 1, sup[i] = 0, rhs[i] = 0;
      continue;
    }
    sub[i] = Ec(i - 1) * h6;
    dia[i] = diagonal[i] * h6 + mass[i];
    sup[i] = Ec(i) * h6;
    // Sliding friction is a force, N mu rk, as the strength N mu and the
    // quasi-static drop to N mu rk are.
    const double f = normal[i] * mus[i] * rk;
    // The spring forces are taken at displacements predicted from the known state, d + V dt + A dt
    // dt / 3. They read both neighbours, so the ghosts of d, V and A must be current when this is
    // called.
    rhs[i] = El(i) * P + (V(i - 1) * dt + d(i - 1) + A(i - 1) * h2) * Ec(i - 1) +
             (V(i) * dt + d(i) + A(i) * h2) * diagonal[i] +
             (V(i + 1) * dt + d(i + 1) + A(i + 1) * h2) * Ec(i) - f;
  }
}

bool LSBmodel1D::Step() {
  error_.clear();
  const double vp = PlateSpeed(), dt = TimeStep(), rk = 1.0 / skRatio;
  const double h2 = dt * dt / 3, h6 = dt * dt / 6;
  // Loading.
  if (!viscoelastic) {
    int k = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
      if (strength[i] - stress(i) < best) best = strength[i] - stress(i), k = i;
    if (!(vp > 0) || !(El(k) > 0) || !std::isfinite(best)) {
      error_ = "No block can reach its strength: the driving velocity must be above 0.";
      return false;
    }
    // A block already above its strength gives a negative margin, which counts as 0: no load and
    // no time. Otherwise a margin of 2 with El(k) = 25 at the default velocity takes 2 / 25 /
    // 1.59e-9, about 5.0e7 s.
    const double dSigma = std::max(best, 0.0);
    for (int i = 0; i < n; ++i) stress(i) += dSigma;
    time += dSigma / El(k) / vp;
  } else {
    const double t = ViscoelasticLoadingTime();
    if (t < 0) {
      error_ =
          "No block can reach its strength under the viscoelastic loading: the driving "
          "velocity and the leaf springs must be above 0.";
      return false;
    }
    // The same load curve as in ViscoelasticLoadingTime; the two must stay in step, or the block
    // that time was found for would not arrive at its strength.
    const double g = tau > 0 ? std::exp(-t / tau) : 0.0;
    for (int i = 0; i < n; ++i)
      stress(i) += El(i) * vp * (t + (tau > 0 ? E2E1 * tau * (1 - g) : 0.0));
    time += t;
  }
  for (int i = -1; i <= n; ++i) {
    if (i >= 0 && i < n) moves[i] = 0;
    A(i) = V(i) = 0;
  }
  bool any = false;
  for (int pass = 0; pass < 10000000; ++pass) {
    bool slipped = false;
    for (int i = 0; i < n; ++i) {
      if (strength[i] > stress(i)) continue;
      // This slip brings the block's own stress down to its sliding friction while its neighbours
      // stay put. From a stress of 5 with friction 4 and a stiffness sum of 175 it is 1 / 175,
      // about 0.0057 m.
      d(i) += (stress(i) - normal[i] * mus[i] * rk) / (El(i) + Ec(i - 1) + Ec(i));
      moves[i] += 1;
      slipped = true;
    }
    d(n) = d(0), d(-1) = d(n - 1);
    if (!slipped) break;
    any = true;
    DynamicSystem(sub_, dia_, sup_, rhs_);
    // The solution goes to x_ + 1 so that slots 0 and n + 1 can take the ring's ghosts. A singular
    // system ends the event, but the slips made so far stay and are still recorded below; Step
    // then returns false.
    if (!QZ_Math::SolveCyclicTridiagonal(sub_, dia_, sup_, rhs_, x_ + 1, n)) {
      error_ = "The dynamic step of the chain is singular.";
      break;
    }
    x_[0] = x_[n], x_[n + 1] = x_[1];
    for (int i = 0; i < n; ++i) {
      const double xi = x_[i + 1];
      V(i) += (A(i) + xi) * dt / 2;
      if (V(i) < 0) V(i) = 0;
      // Friction stops a block; it never moves it backwards.
      d(i) += std::max(0.0, dt * V(i) + h2 * A(i) + h6 * xi);
      strength[i] = mus[i] * normal[i];
    }
    d(n) = d(0), d(-1) = d(n - 1);
    V(n) = V(0), V(-1) = V(n - 1);
    A(n) = A(0), A(-1) = A(n - 1);
    for (int i = 0; i < n; ++i)
      stress(i) = Ec(i - 1) * d(i - 1) + diagonal[i] * d(i) + Ec(i) * d(i + 1) + El(i) * vp * time;
    // The new accelerations replace the old ones last, because the updates of V and d above need
    // both.
    for (int i = -1; i <= n; ++i) A(i) = x_[i + 1];
    time += dt;
  }
  if (any) {
    // Adjacent moved blocks become one event: moves of 0 1 2 0 1 give first 1, count 2 and first
    // 4, count 1. The scan does not wrap, so a slip across the ring's seam is listed as two
    // events.
    for (int i = 0; i < n;) {
      if (moves[i] < 1) {
        ++i;
        continue;
      }
      int j = i;
      while (j < n && moves[j] >= 1) ++j;
      events.push_back({time, i, j - i});
      i = j;
    }
  }
  BindOutputs(true);
  return error_.empty();
}

void LSBmodel1D::DrawEvents(platform::DC& dc, int x, int y, int w, int h) const {
  if (n <= 0 || events.size() < 2) return;
  const double t0 = events.front().time;
  double t1 = events.back().time;
  // Events of one Step share the same time, so there may be no time span to divide by.
  if (t0 >= t1) t1 = t0 + 1;
  DrawAxisX(dc, x, y, w, -1, 0.0f, static_cast<float>(n), 5, "X");
  DrawAxisX(dc, x, y + h, w, 1, 0.0f, static_cast<float>(n), 5, "X");
  DrawAxisY(dc, x - 250, y, h, 1, 0.0f, static_cast<float>(t1 - t0), 5, "Time, sec");
  DrawAxisY(dc, x + w + 250, y, h, -1, 0.0f, static_cast<float>(t1 - t0), 5, "Time, sec");
  for (const LSBEvent& e : events) {
    const int yy = static_cast<int>(y + (e.time - t0) * h / (t1 - t0));
    dc.MoveTo(x + e.first * w / n, yy);
    dc.LineTo(x + (e.first + e.count) * w / n, yy);
  }
}
