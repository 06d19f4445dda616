// Space-time ETAS catalogues simulated by generations from a background
// uniform in a rectangle (the synthetic catalogues of the tests and benches).
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

// th has the same parameter order as the catalogue header, but th[0] is not read: rate * T alone
// sets the mean background count over the whole rectangle.
EtasSpaceSimulated SimulateEtasSpace(const double th[8], double rate, double T, double x0,
                                     double x1, double y0, double y1, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::exponential_distribution<double> mag(std::log(10.0));
  struct Ev {
    double t, x, y, m;
    int parent;
  };
  std::vector<Ev> all;
  std::poisson_distribution<int> nb(rate * T);
  const int n0 = nb(gen);
  for (int k = 0; k < n0; ++k)
    all.push_back({U(gen) * T, x0 + U(gen) * (x1 - x0), y0 + U(gen) * (y1 - y0), mag(gen), -1});
  const double A = th[1], c = th[2], al = th[3], p = th[4], d = th[5], q = th[6], g = th[7];
  constexpr size_t kLimit = 2000000;
  // The list grows while it is walked, so children become parents in turn. The limit is looked at
  // between parents, so one family can carry the total past it.
  for (size_t k = 0; k < all.size() && all.size() < kLimit; ++k) {
    // A copy, since push_back below may move the vector's storage.
    const Ev par = all[k];
    std::poisson_distribution<int> kids(A * std::exp(al * par.m));
    const int nk = kids(gen);
    const double D = d * std::exp(g * par.m);
    for (int s = 0; s < nk; ++s) {
      // Inverts the power-law distribution of delays, which needs p > 1. With c = 0.01, p = 1.5
      // and a draw of 0.75, 0.25^-2 = 16 gives dt = 0.15.
      const double dt = c * (std::pow(1 - U(gen), 1 / (1 - p)) - 1);
      const double r = std::sqrt(D * (std::pow(1 - U(gen), 1 / (1 - q)) - 1));
      const double a = 2 * M_PI * U(gen);
      const double mm = mag(gen);
      if (par.t + dt >= T) continue;
      all.push_back({par.t + dt, par.x + r * std::cos(a), par.y + r * std::sin(a), mm, int(k)});
    }
  }
  std::vector<size_t> order(all.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return all[a].t < all[b].t; });
  std::vector<int> rank(all.size());
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = int(k);
  EtasSpaceSimulated out;
  for (size_t k : order) {
    out.t.push_back(all[k].t);
    out.x.push_back(all[k].x);
    out.y.push_back(all[k].y);
    out.m.push_back(all[k].m);
    // Parents were stored as generation indices; rank turns them into positions in the time-sorted
    // output.
    out.parent.push_back(all[k].parent < 0 ? -1 : rank[size_t(all[k].parent)]);
  }
  return out;
}
