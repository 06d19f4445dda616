// The pore-pressure response table: the pressure a unit pressure step held
// at the source causes at a set of distances after a set of elapsed times,
// solved once by a one-dimensional diffusion solution (plain, radial or
// spherical by the pore-pressure type) and read by the surface-load pore
// pressure of types 2 and 3.
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Solver.h"
#include "coulomb/Coulomb.h"
#include "platform/StrFormat.h"
#include "porepressure/PorePress1D.h"
#include "rockphysics/RockFluid.h"

namespace {
constexpr int kMaxAxis = 4096;
constexpr float kSpan = 40000.0f;  // m, the solver's reach
constexpr int kNodes = 501;
constexpr double kSecondsPerDay = 86400.0;

// Interval of v on an ascending axis: index i and fraction f of
// [axis[i], axis[i+1]]; f lies outside 0..1 when v is outside the axis.
int Locate(const std::vector<double>& a, double v, double& f) {
  if (a.size() < 2) return f = -1, 0;
  std::size_t i = std::upper_bound(a.begin(), a.end(), v) - a.begin();
  i = std::clamp<std::size_t>(i, 1, a.size() - 1) - 1;
  const double w = a[i + 1] - a[i];
  f = w != 0 ? (v - a[i]) / w : -1;
  return int(i);
}
}  // namespace

double QZ_PoreResponse::At(double distance, double seconds) const {
  double fr = 0, ft = 0;
  const int r = Locate(distances, distance, fr);
  const int k = Locate(times, seconds, ft);
  if (fr < 0 || fr > 1 || ft < 0 || ft > 1) return 0;
  const std::size_t nt = times.size();
  return (1 - ft) * values[r * nt + k] + ft * values[r * nt + k + 1];
}

int QZ_Coulomb::PorePressureOutput(QZ_MultiVarObj& t, const std::string& distanceText,
                                   const std::string& timeText) {
  double a = 0, b = 0, c0 = 0;
  const bool given = ParseRangeText(distanceText.c_str(), a, b, c0) >= 1 &&
                     ParseRangeText(timeText.c_str(), a, b, c0) >= 1;
  QZ_Range rd(distanceText, kMaxAxis), rt(timeText, kMaxAxis);
  const int nd = given ? std::min(rd.count, kMaxAxis) : 0;
  const int nt = given ? std::min(rt.count, kMaxAxis) : 0;
  if (nd < 1 || nt < 1 || !t.Allocate(nt + 1, nd)) return 0;
  // The block is sized by this request, whatever an earlier call asked for.
  auto response = std::make_unique<QZ_PoreResponse>();
  response->distances.assign(rd.values.begin(), rd.values.begin() + nd);
  response->times.resize(nt);
  for (int e = 0; e < nt; ++e) response->times[e] = rt.values[e] * kSecondsPerDay;
  response->values.assign(std::size_t(nd) * nt, 0.0);

  QZ_RockFluidSet fluids;
  SetDefaultSandstoneFluids(fluids);
  QZ_Running running;
  std::unique_ptr<QZ_PorePress1D> solver;
  if (porePressureType == 1)
    solver = std::make_unique<QZ_PorePress1D>(&fluids, &running);
  else if (porePressureType == 2)
    solver = std::make_unique<QZ_PorePress1D_2D_r>(&fluids, &running);
  else
    solver = std::make_unique<QZ_PorePress1D_3D_r>(&fluids, &running);
  // A solution sets its run settings' defaults when it is made: the table's
  // own settings come after.
  running.timeUnit = 1;
  running.dt = running.dtCurrent = 0.1;
  running.eps = 1e-8;
  double** c = t.GetColumns();
  bool solved = solver->InitGrid(0.0f, kSpan, kNodes, float(hydraulicDiffusivity)) != 0;
  if (solved) {
    solver->ResetBoundaries();
    solver->SetBoundary(0, 0, 1.0f, 1.0f);  // unit pressure held at the centre
    solver->SetBoundary(1, 0, 1.0f, 0.0f);  // none at the far end
  }
  double previous = 0;
  for (int e = 0; e < nt; ++e) {
    const double te = rt.values[e];
    // Steps that relaxation cannot finish are solved directly by the
    // solution; only a refused step ends the table.
    // Whole steps of at most dt that end at the row's own time: the row
    // shows the pressure at the time its label gives.
    if (solved && te > previous) {
      const double span = te - previous;
      solved = solver->Advance(QZ_PorePress1D::EvenStep(running.dt, span), span) !=
               QZ_PorePress1D::kRefused;
      previous = te;
    }
    for (int p = 0; p < nd; ++p) {
      const float r = float(rd.values[p]);
      const double v = solved && r >= 0 && r < kSpan ? solver->PressureAt(r) : 0.0;
      c[e + 1][p] = v;
      response->values[std::size_t(p) * nt + e] = v;
    }
  }
  for (int p = 0; p < nd; ++p) c[0][p] = rd.values[p];
  t.vars[0].Set(nd, 0, rd.end, "Dist", "m", 1);
  for (int e = 0; e < nt; ++e)
    t.vars[e + 1].Set(nd, 0, 1, platform::StrFormat("P|t=%.2fd", rt.values[e]).c_str(), "Pa", 2);
  t.positionValues.assign(rt.values.begin(), rt.values.begin() + nt);
  t.positionVar.name = "Time";
  t.positionVar.unit = "day";
  t.columnCount = nt + 1;
  t.dataRowCount = nd;
  t.header[0] = platform::StrFormat("%0d-D pressure-diffusing, C=%.2fm^2/s", porePressureType,
                                    hydraulicDiffusivity);
  t.headerCount = 1;
  poreResponse = std::move(response);
  return nt + 1;
}
