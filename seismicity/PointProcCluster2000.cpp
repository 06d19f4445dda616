// Link-window declustering: the interaction radius and look-ahead time grow
// with the largest magnitude of the cluster an event belongs to.
#include "seismicity/PointProcCluster2000.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/CLocale.h"

// Times are shifted by t[0], so the first record has time 0. A null z loads every depth as 0,
// which makes lo[2] and hi[2] both 0. With n = 0 the starting limits remain unchanged.
void LoadPointProcEvents(const double* t, const double* x, const double* y, const double* z,
                         const double* m, int n, std::vector<QZ_PointProcEvent>& ev, double* lo,
                         double* hi) {
  ev.assign(std::size_t(n), QZ_PointProcEvent{});
  for (int k = 0; k < 3; ++k) lo[k] = 1e10, hi[k] = -1e10;
  lo[3] = 100, hi[3] = -100;
  const double t0 = n > 0 ? t[0] : 0.0;
  for (int i = 0; i < n; ++i) {
    QZ_PointProcEvent& e = ev[std::size_t(i)];
    e = {t[i] - t0, x[i], y[i], z ? z[i] : 0.0, m[i], 0.0};
    const double v[4] = {e.x, e.y, e.z, e.m};
    for (int k = 0; k < 4; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
  }
}

int QZ_PointProc_Cluster2000::SetEvents(double referenceJulianDay, double timeUnitSeconds,
                                        const double* t, const double* x, const double* y,
                                        const double* z, const double* m, int n) {
  // Rejected input returns before any member changes, so an earlier catalogue stays loaded. The n
  // >= 1 test also covers the t[0] and ev_.back() reads below.
  if (!t || !x || !y || !m || n < 1 || n > kMaxEvents) return 0;
  LoadPointProcEvents(t, x, y, z, m, n, ev_, lo_, hi_);
  n_ = n;
  dim_ = z ? 3 : 2;
  // Loading overwrites Mc with the smallest magnitude, so a caller's own cutoff has to be set
  // after this call.
  Mc = float(lo_[3]);
  lastTime_ = float(ev_.back().t);
  unitSeconds_ = timeUnitSeconds;
  // The offset is converted to days: t[0] = 48 in units of 3600 s adds 2 to the reference day.
  firstJulianDay_ = referenceJulianDay + t[0] * timeUnitSeconds / 86400;
  timeUnitText = "day";
  spaceUnitText = "km";
  return 1;
}

bool QZ_PointProc_Cluster2000::IsLinked(int i, int j, float a) const {
  const Event &p = ev_[std::size_t(i)], &q = ev_[std::size_t(j)];
  const float dx = float(q.x - p.x), dy = float(q.y - p.y);
  const float dz = dim_ == 3 ? float(q.z - p.z) : 0.0f;
  const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Both terms grow as 10^(0.4 M), and the sum is capped at 30. With rfact = 10 and both
  // magnitudes 5, R = 11 + 1.1 = 12.1; with both at 6 the sum is about 30.4 and the cap applies.
  // Event j's magnitude plays no part, so the test is not symmetric in i and j.
  const float R = std::min(
      rfact * 0.011f * std::pow(10.0f, 0.4f * float(p.m)) + 0.011f * std::pow(10.0f, 0.4f * a),
      30.0f);
  return r <= R;
}

namespace cluster2000 {

// A count of 0 marks a cluster merged into another. M1 at T1 is the largest magnitude and M2 at T2
// the second largest; largest is the event index that belongs to M1.
struct Cluster {
  int count = 0, largest = -1;
  double first[6] = {};  // time of the first event, centroid x, y, z, magnitude, spare
  float M1 = 0, M2 = 0, T1 = 0, T2 = 0, duration = 0, energy = 0;
};

void Join(Cluster& k, int e, const double* pos, double t, double m) {
  const int c = ++k.count;
  // Running mean of the positions; first[0] is left alone, so it keeps the time of the founding
  // event.
  for (int d = 0; d < 3; ++d) k.first[1 + d] = ((c - 1) * k.first[1 + d] + pos[d]) / c;
  k.energy += float(std::pow(10.0, 1.2 * m));
  // The strict comparison leaves the earlier holder as largest on a tie; the equal newcomer can
  // still become M2.
  if (float(m) > k.M1) {
    k.M2 = k.M1, k.T2 = k.T1;
    k.M1 = float(m), k.T1 = float(t), k.largest = e;
  } else if (float(m) > k.M2) {
    k.M2 = float(m), k.T2 = float(t);
  }
}

}  // namespace cluster2000

// Each event i in time order looks ahead over its window tau and links later events, founding,
// extending or merging clusters. The marks and the table are made only after the last link, since
// any later merge can change a cluster's largest event.
int QZ_PointProc_Cluster2000::Decluster(double* out, QZ_MultiVarObj* table) {
  using cluster2000::Cluster;
  const int n = n_;
  clusters_ = 0;
  if (n < 1) return 0;
  std::vector<int> of(std::size_t(n), -1);
  std::vector<Cluster> cl;
  // Members of each cluster number, so that a merge renumbers only them.
  std::vector<std::vector<int>> members;
  auto pos = [&](int e, double* p) {
    const Event& v = ev_[std::size_t(e)];
    p[0] = v.x, p[1] = v.y, p[2] = v.z;
  };
  // The statistics, the number in of and the member list must change together, because a merge
  // finds the events to renumber through members.
  auto join = [&](int k, int e) {
    double p[3];
    pos(e, p);
    cluster2000::Join(cl[std::size_t(k)], e, p, ev_[std::size_t(e)].t, ev_[std::size_t(e)].m);
    of[std::size_t(e)] = k;
    members[std::size_t(k)].push_back(e);
  };
  // P = 0.95 gives lnQ of about 3.0; P has to stay below 1 for a finite value.
  const double lnQ = -std::log(1.0 - double(P));
  for (int i = 0; i < n; ++i) {
    const Event& ei = ev_[std::size_t(i)];
    // An event in no cluster yet, or one not later than its cluster's largest event, looks ahead
    // by tauMin.
    double tau = tauMin;
    if (of[std::size_t(i)] >= 0) {
      const Cluster& k = cl[std::size_t(of[std::size_t(i)])];
      const double dt = ei.t - k.T1;
      if (dt > 0) {
        const double dM = (1.0 - xk) * k.M1 - Mc;
        // The window lengthens with the time since the largest event and shortens with its
        // magnitude. For xk = 0.5, Mc = 1, M1 = 6 and dt = 10, dM is 2 and tau = 3.0 * 10 /
        // 10^(2/3), about 6.5.
        tau = lnQ * dt / std::pow(10.0, 2.0 * (dM - 1.0) / 3.0);
        if (tau > tauMax) tau = tauMax;
        if (tau < tauMin) tau = tauMin;
      }
    }
    for (int j = i + 1; j < n; ++j) {
      // Read again for each j, since a link made in this loop can give event i a cluster or a new
      // number.
      const int ki = of[std::size_t(i)], kj = of[std::size_t(j)];
      if (ki >= 0 && ki == kj) continue;
      // Stopping here relies on the time order: every later j is at least as far away in time.
      if (ev_[std::size_t(j)].t - ei.t > tau) break;
      const float a = ki >= 0 ? cl[std::size_t(ki)].M1 : float(ei.m);
      if (!IsLinked(i, j, a)) continue;
      if (ki >= 0 && kj >= 0) {
        // Clusters are numbered in order of founding, so the lower number has the earlier start
        // and its first[0] stays valid for the merged cluster.
        const int K1 = std::min(ki, kj), K2 = std::max(ki, kj);
        Cluster &w = cl[std::size_t(K1)], &g = cl[std::size_t(K2)];
        const int c = w.count + g.count;
        for (int d = 1; d <= 3; ++d) w.first[d] = (w.count * w.first[d] + g.count * g.first[d]) / c;
        w.energy += g.energy;
        for (int e : members[std::size_t(K2)]) of[std::size_t(e)] = K1;
        members[std::size_t(K1)].insert(members[std::size_t(K1)].end(),
                                        members[std::size_t(K2)].begin(),
                                        members[std::size_t(K2)].end());
        members[std::size_t(K2)].clear();
        w.count = c;
        // The emptied cluster stays in cl, so the other cluster numbers remain valid indices.
        g.count = 0;
        // The winner keeps M1, T1 and its largest event; M2 is the larger of
        // the loser's M1 and the winner's M2.
        float loserM = g.M1, loserT = g.T1;
        // Example: w with 5 and 4 meets g with 6 and 3. The swap brings in M2 = 3, M1 becomes 6,
        // and the loser's 5 then replaces the 3.
        if (!(w.M1 >= g.M1)) {
          loserM = w.M1, loserT = w.T1;
          std::swap(w.M2, g.M2), std::swap(w.T2, g.T2);  // the winner's M2 is K2's
          w.M1 = g.M1, w.T1 = g.T1, w.largest = g.largest;
        }
        if (loserM > w.M2) w.M2 = loserM, w.T2 = loserT;
        w.duration = float(ei.t - w.first[0]);
      } else if (ki >= 0) {
        join(ki, j);
      } else if (kj >= 0) {
        join(kj, i);
      } else {
        const int k = int(cl.size());
        Cluster c;
        // M2 starts at -2 as a placeholder until the join of event j below supplies a real second
        // magnitude.
        c.count = 1, c.largest = i, c.M1 = float(ei.m), c.M2 = -2, c.T1 = float(ei.t), c.T2 = 0;
        c.energy = float(std::pow(10.0, 1.2 * ei.m));
        const double rec[6] = {ei.t, ei.x, ei.y, ei.z, ei.m, 0};
        std::copy(rec, rec + 6, c.first);
        cl.push_back(c);
        members.push_back({i});
        of[std::size_t(i)] = k;
        join(k, j);
      }
    }
    if (of[std::size_t(i)] >= 0) {
      Cluster& k = cl[std::size_t(of[std::size_t(i)])];
      // Every member has its own turn as i, so the final duration reaches to the cluster's last
      // event.
      k.duration = float(ei.t - k.first[0]);
    }
  }
  for (int i = 0; i < n; ++i) {
    const int k = of[std::size_t(i)];
    if (out) out[i] = (k >= 0 && cl[std::size_t(k)].largest != i) ? 1.0 : 0.0;
  }
  int rows = 0;
  for (const Cluster& c : cl) rows += c.count > 0;
  clusters_ = rows;
  if (!table) return 1;
  if (!table->Allocate(8, std::max(rows, 1))) return 1;
  double** col = table->GetColumns();
  int r = 0;
  for (const Cluster& c : cl) {
    if (c.count <= 0) continue;
    col[0][r] = c.first[0];
    col[1][r] = c.first[1], col[2][r] = c.first[2], col[3][r] = c.first[3];
    // Inverts the energy sum to one equivalent magnitude: two events of magnitude 5 give 5 + 0.301
    // / 1.2, about 5.25.
    col[4][r] = std::log10(double(c.energy)) / 1.2;
    // Gives 0.5 when the largest event opens the cluster and about 1.5 when it closes it. The
    // floor of 0.001 avoids dividing by zero when all members coincide.
    col[5][r] = (c.T1 - c.first[0]) / std::max(double(c.duration), 0.001) + 0.5;
    col[6][r] = c.M1 - c.M2;
    col[7][r] = c.T2 - c.T1;
    ++r;
  }
  static const char* const kNames[8] = {"time", "X", "Y", "Z", "m", "fore", "M1-M2", "T1-T2"};
  const char* units[8] = {timeUnitText.c_str(),
                          spaceUnitText.c_str(),
                          spaceUnitText.c_str(),
                          spaceUnitText.c_str(),
                          " ",
                          " ",
                          " ",
                          "day"};
  QZ_Var1D* v = table->GetVariables();
  for (int k = 0; k < 8; ++k) {
    double lo = 0, hi = 1;
    if (rows > 0) {
      lo = *std::min_element(col[k], col[k] + rows);
      hi = *std::max_element(col[k], col[k] + rows);
    }
    // A constant column would have an empty axis, so it is widened to one unit.
    if (!(hi > lo)) hi = lo + 1;
    v[k].Set(rows, lo, hi, kNames[k], units[k], k == 0 ? 1 : 2);
  }
  table->columnCount = 8;
  table->dataRowCount = rows;
  char buf[256];
  {
    platform::CNumericScope cl_;
    std::snprintf(buf, sizeof buf,
                  "Decluster: xk=%.2f, Mc=%.2f, tau_mi=%.1f, tau_mx=%.1f, rfact=%.1f, P=%.2f",
                  double(xk), double(Mc), double(tauMin), double(tauMax), double(rfact), double(P));
  }
  table->header[0] = buf;
  table->header[1] = "START_TIME: " + FormatJulianDay(firstJulianDay_, 0);
  table->headerCount = 2;
  return 1;
}
