// The result files of a space-time ETAS iteration: the rate grid, the
// declustered EQT catalogue and the triggering matrix.
#include "seismicity/EtasSpace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/JobControl.h"
#include "seismicity/EtasSpaceShared.h"

namespace {

using QZ_EtasSpace::Fmt;
using QZ_EtasSpace::Gauss;

}  // namespace

// Sums a Gaussian kernel of each event's own width h[e] at every node, once weighted by phi and
// once plain, and opens the file only when the whole grid is ready. Returns 0 for fewer than two
// nodes in either direction, since the spacing divides by NX - 1 and NY - 1.
int QZ_ETASx::WriteRateGrid(const std::string& path) const {
  if (NX < 2 || NY < 2) return 0;
  const int n = int(t.size());
  std::vector<double> rt(size_t(NX) * NY), rb(size_t(NX) * NY);
  // A Stop asked for skips the remaining columns; the grid is then not
  // written.
  platform::JobControl* watch = control;
  const int iteration = progressIteration_, last = std::max(iterations - 1, 1);
  std::atomic<int> columns{0};
#pragma omp parallel for schedule(dynamic, 4) if (size_t(NX) * NY * n > 100000)
  for (int i = 0; i < NX; ++i) {
    if (watch) {
      // An OpenMP loop may not be left by break, so each remaining column is passed over instead.
      if (watch->StopRequested()) continue;
      const int k = columns++;
      if (k % 16 == 0)
        watch->SetText(
            Fmt("iteration %d of %d, rate grid column %d of %d", iteration, last, k, NX));
    }
    const double lon = W + (i + 0.5) * (E - W) / (NX - 1);
    // Longitude is shrunk by cosLat0 about lon0 while latitude stays in plain degrees, so that dx
    // and dy below share one scale.
    const double gx = lon0 + (lon - lon0) * cosLat0;
    for (int j = 0; j < NY; ++j) {
      const double gy = S + (j + 0.5) * (N - S) / (NY - 1);
      double a = 0, b = 0;
      for (int e = 0; e < n; ++e) {
        const double dx = gx - x[e], dy = gy - y[e];
        const double k = Gauss(dx * dx + dy * dy, h[e]);
        a += phi[e] * k;
        b += k;
      }
      // Latitude runs fastest, and the file keeps this order. Each (i, j) has its own cell, so the
      // threads need no lock.
      rt[size_t(i) * NY + j] = a;
      rb[size_t(i) * NY + j] = b;
    }
  }
  // Thrown here because an exception must not leave an OpenMP region, and before the file is
  // opened.
  if (watch) watch->ThrowIfStopped();
  platform::AtomicFile f(path, "w");
  if (!f.IsOpen()) return 0;
  std::string s = "! ETAS: seismic rate\n" + Fmt("! mc=%.2f\n", mc);
  s +=
      Fmt("<meta>W=%.4f, E=%.4f, S=%.4f, N=%.4f, HD=-100, HU=0, NX=%3d, NY=%3d, NZ=1, V1=\"Rt\", "
          "V2=\"Rb/mu\", V3=\"log(Rt)\", V4=\"log(Rb/mu)\", ORDER=\"YXZ-, UNI_GRID\" </meta>\n",
          W, E, S, N, NX, NY);
  f.Write(s);
  for (size_t k = 0; k < rt.size(); ++k) {
    s = Fmt("%f %f %f %f\n", rt[k], rb[k], std::log(rt[k]), std::log(rb[k]));
    f.Write(s);
  }
  return f.Commit() ? 1 : 0;
}

int QZ_ETASx::WriteEqtCatalog(const std::string& path, int iteration) const {
  platform::AtomicFile f(path, "w");
  if (!f.IsOpen()) return 0;
  std::string s = Fmt("!time zone:%.2f\n", zone);
  s += "!EQT file save by Lunavex\n!Application: Lunavex, Lunavex_Map\n!S-T ETAS results\n";
  const double* th = theta;
  s += Fmt("!Iter=%d mu=%.4f A=%.4f c=%.4f alfa=%.4f p=%.4f d=%.4f q=%.4f gamma=%.4f\n", iteration,
           th[0], th[1], th[2], th[3], th[4], th[5], th[6], th[7]);
  s += "!Omg: Probability being a triggered event of S-T ETAS\n";
  s += "yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\tOmg\n\n";
  f.Write(s);
  for (size_t i = 0; i < columns.size() && i < phi.size(); ++i) {
    const EtasSpaceEvent& e = columns[i];
    // phi is the background share, so a phi of 0.25 is written as Omg=0.7500.
    s = Fmt("%04d\t%02d\t%02d\t%02d\t%02d\t%.2f\t%.4f\t%.4f\t%.2f\t%.2f\tOmg=%.4f\n", e.year,
            e.month, e.day, e.hour, e.minute, double(e.second), double(e.lat), double(e.lon),
            double(e.depth), double(e.mag), 1 - phi[i]);
    f.Write(s);
  }
  return f.Commit() ? 1 : 0;
}

// Writes the two int32 bounds, then 16-byte records without padding: int32 i, int32 j, double rho,
// in the machine's byte order. rho is the share of event i's intensity that comes from the earlier
// event j.
int QZ_ETASx::WriteTriggerMatrix(const std::string& path) const {
  platform::AtomicFile f(path, "wb");
  if (!f.IsOpen()) return 0;
  int32_t head[2] = {ista2, iend2};
  f.Write(head, sizeof head);
  const double A = theta[AA], c = theta[CC], al = theta[ALFA], p = theta[PP], d = theta[DD],
               q = theta[QQ], g = theta[GAMMA];
  std::vector<char> buf;
  std::vector<double> ae, Dj;
  Factors(xs, ae, Dj);
  for (int i = ista2 + 1; i < iend2; ++i) {
    const double lam = IntensityWith(i, xs, ae.data(), Dj.data(), nullptr);
    buf.clear();
    // Sources start at event 0, not at ista2, so events before the target range still count as
    // triggers.
    for (int j = 0; j < i; ++j) {
      const double dt = t[i] - t[j];
      const double D = d * std::exp(g * m[j]);
      const double dx = x[i] - x[j], dy = y[i] - y[j], r2 = dx * dx + dy * dy;
      // The factors (1 + dt / c)^-p and (1 + r2 / D)^-q go into one exponent through log1p, which
      // stays accurate when the ratios are small.
      const double w = A * std::exp(al * m[j] - p * std::log1p(dt / c) - q * std::log1p(r2 / D)) *
                       (p - 1) / c * (q - 1) / (M_PI * D);
      const double rho = w / lam;
      // The negated test also drops a NaN share, which a plain rho <= 1e-20 would let through.
      if (!(rho > 1e-20)) continue;
      char rec[16];
      int32_t ij[2] = {i, j};
      std::memcpy(rec, ij, 8);
      std::memcpy(rec + 8, &rho, 8);
      buf.insert(buf.end(), rec, rec + 16);
    }
    if (!buf.empty()) f.Write(buf.data(), buf.size());
  }
  return f.Commit() ? 1 : 0;
}
