// Cut-and-paste moment-tensor inversion: the grid search over strike, dip and
// rake (one event and the doublet), the first-motion test and the cut of weak
// components.
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Transform3D.h"
#include "earth/CAP.h"
#include "platform/StrFormat.h"
#include "earth/PointSource.h"
#include "platform/JobControl.h"

int QZ_CAP::CheckFirstMotions(const double M[3][3], const QZ_CapPolarity* pol, int count,
                              double threshold) const {
  for (int i = 0; i < count; ++i) {
    const int code = pol[i].code;
    if (code == 0) continue;
    const double a =
        QZ_SourcePar::RadiationAmplitude(M, pol[i].takeoff, pol[i].azimuth, std::abs(code));
    if (std::fabs(a) >= threshold && a * (code > 0 ? 1 : -1) < 0) return -1;
  }
  return 0;
}

int QZ_CAP::DisableWeakComponents(int ns, QZ_CapStation* st, const QZ_CapSolution& sol,
                                  const float* cutoff, int nc) const {
  int count = 0;
  for (int i = 0; i < ns; ++i)
    for (int k = 0; k < nc; ++k)
      if (sol.correlationPercent[i][k] < cutoff[k]) {
        st[i].components[k].on = 0;
        ++count;
      }
  return count;
}

// ---------------------------------------------------------------------------
// The search.

namespace {

struct PointResult {
  double error[5], scale[5];
  int percent[5], shift[5];
};

// Degrees to radians, as the moment-tensor coefficients take them.
constexpr double kCapRad = 3.14159265358979323846 / 180.0;

// Lags of a window searched in the fast form of StationMisfit.
constexpr int kCapLagBuffer = 512;

// Misfit of one mechanism at one station (coefficients already scaled by M0).
// Built twice, for AVX2 (four lags a vector; no fused multiply-adds, so the
// same values) and for any processor, the loader picking one.
__attribute__((target_clones("avx2", "default"))) double StationMisfit(const QZ_CapStation& s,
                                                                       const double a[6],
                                                                       const int* maxShift,
                                                                       float tie, int nc,
                                                                       PointResult& r) {
  const QZ_CapComponent* c = s.components;
  const double onSH = c[0].on > 0, onR = c[1].on > 0, onZ = c[2].on > 0;
  const double onPr = nc > 3 && c[3].on > 0, onPz = nc > 4 && c[4].on > 0;
  auto sum = [&](int k, int l) {
    const QZ_CapComponent& q = c[k];
    if (k == 0) return a[4] * q.correlation[0][l] + a[5] * q.correlation[1][l];
    return a[0] * q.correlation[0][l] + a[1] * q.correlation[1][l] + a[2] * q.correlation[2][l] +
           a[3] * q.correlation[3][l];
  };
  int lagSH = 0, lagSV = 0, lagP = 0;
  double bestSH = -DBL_MAX, bestSV = -DBL_MAX, bestP = -DBL_MAX;
  double C[5] = {};
  const int surfLags = maxShift[0] + 1, pnlLags = nc > 3 ? maxShift[3] + 1 : 0;
  if (surfLags <= kCapLagBuffer && pnlLags <= kCapLagBuffer) {
    // Every lag's sums first, the lags in vector lanes (each sum formed term
    // by term as below, so the values are the same), then the best lags.
    double csh[kCapLagBuffer], cr[kCapLagBuffer], cz[kCapLagBuffer];
    double e1[kCapLagBuffer], e2[kCapLagBuffer];
    {
      const double *h0 = c[0].correlation[0].data(), *h1 = c[0].correlation[1].data();
      const double *r0 = c[1].correlation[0].data(), *r1 = c[1].correlation[1].data(),
                   *r2 = c[1].correlation[2].data(), *r3 = c[1].correlation[3].data();
      const double *z0 = c[2].correlation[0].data(), *z1 = c[2].correlation[1].data(),
                   *z2 = c[2].correlation[2].data(), *z3 = c[2].correlation[3].data();
#pragma omp simd
      for (int l = 0; l < surfLags; ++l) {
        csh[l] = a[4] * h0[l] + a[5] * h1[l];
        cr[l] = a[0] * r0[l] + a[1] * r1[l] + a[2] * r2[l] + a[3] * r3[l];
        cz[l] = a[0] * z0[l] + a[1] * z1[l] + a[2] * z2[l] + a[3] * z3[l];
        const double sv = onR * cr[l] + onZ * cz[l];
        e1[l] = (1 - tie) * onSH * csh[l] + tie * sv;
        e2[l] = tie * onSH * csh[l] + (1 - tie) * sv;
      }
    }
    int at1 = -1, at2 = -1;
    for (int l = 0; l < surfLags; ++l) {
      if (e1[l] > bestSH) bestSH = e1[l], at1 = l;
      if (e2[l] > bestSV) bestSV = e2[l], at2 = l;
    }
    if (at1 >= 0) lagSH = at1, C[0] = csh[at1];
    if (at2 >= 0) lagSV = at2, C[1] = cr[at2], C[2] = cz[at2];
    if (nc > 3) {
      double cpr[kCapLagBuffer], cpz[kCapLagBuffer], e[kCapLagBuffer];
      const double *p0 = c[3].correlation[0].data(), *p1 = c[3].correlation[1].data(),
                   *p2 = c[3].correlation[2].data(), *p3 = c[3].correlation[3].data();
      const QZ_CapComponent& last = c[nc > 4 ? 4 : 3];
      const double *q0 = last.correlation[0].data(), *q1 = last.correlation[1].data(),
                   *q2 = last.correlation[2].data(), *q3 = last.correlation[3].data();
      // Two loops, so that neither holds a choice per lag (both in vectors).
      if (nc > 4) {
#pragma omp simd
        for (int l = 0; l < pnlLags; ++l) {
          cpr[l] = a[0] * p0[l] + a[1] * p1[l] + a[2] * p2[l] + a[3] * p3[l];
          cpz[l] = a[0] * q0[l] + a[1] * q1[l] + a[2] * q2[l] + a[3] * q3[l];
          e[l] = onPr * cpr[l] + onPz * cpz[l];
        }
      } else {
#pragma omp simd
        for (int l = 0; l < pnlLags; ++l) {
          cpr[l] = a[0] * p0[l] + a[1] * p1[l] + a[2] * p2[l] + a[3] * p3[l];
          cpz[l] = 0.0;
          e[l] = onPr * cpr[l] + onPz * 0.0;
        }
      }
      int at = -1;
      for (int l = 0; l < pnlLags; ++l)
        if (e[l] > bestP) bestP = e[l], at = l;
      if (at >= 0) lagP = at, C[3] = cpr[at], C[4] = cpz[at];
    }
  } else {
    for (int l = 0; l <= maxShift[0]; ++l) {
      const double csh = sum(0, l), cr = sum(1, l), cz = sum(2, l);
      const double sv = onR * cr + onZ * cz;
      const double e1 = (1 - tie) * onSH * csh + tie * sv;
      const double e2 = tie * onSH * csh + (1 - tie) * sv;
      if (e1 > bestSH) bestSH = e1, lagSH = l, C[0] = csh;
      if (e2 > bestSV) bestSV = e2, lagSV = l, C[1] = cr, C[2] = cz;
    }
    if (nc > 3)
      for (int l = 0; l <= maxShift[3]; ++l) {
        const double cpr = sum(3, l), cpz = nc > 4 ? sum(4, l) : 0.0;
        const double e = onPr * cpr + onPz * cpz;
        if (e > bestP) bestP = e, lagP = l, C[3] = cpr, C[4] = cpz;
      }
  }
  const int lags[5] = {lagSH, lagSV, lagSV, lagP, lagP};
  double misfit = 0;
  for (int k = 0; k < nc; ++k) {
    const QZ_CapComponent& q = c[k];
    const double* g = q.greenProducts;
    double S;
    if (k == 0) {
      S = a[4] * a[4] * g[0] + a[5] * a[5] * g[1] + a[5] * a[4] * g[2];
    } else {
      S = a[0] * a[0] * g[0] + a[1] * a[1] * g[1] + a[1] * a[0] * g[2] + a[2] * a[2] * g[3] +
          a[2] * a[1] * g[4] + a[2] * a[0] * g[5] + a[3] * a[3] * g[6] + a[3] * a[2] * g[7] +
          a[3] * a[1] * g[8] + a[3] * a[0] * g[9];
    }
    double scale = 1.0;
    if (s.teleseismic && q.on > 0) scale = C[k] > 0 && S > 0 ? C[k] / S : 0.0;
    const double err = scale * scale * S + q.dataEnergy - 2 * scale * C[k];
    const double den = std::sqrt(q.dataEnergy * S);
    r.error[k] = err;
    r.scale[k] = scale;
    r.percent[k] = den > 0 ? static_cast<int>(100 * C[k] / den) : 0;
    r.shift[k] = lags[k];
    misfit += q.on * err;
  }
  return misfit;
}

// Misfit of a doublet at one station: both events shift together; the second
// event's windows are its own (cut delaySamples earlier).
double StationMisfitDoublet(const QZ_CapStation& s, const double a1[6], const double a2[6],
                            const int* maxShift, float tie, int nc, PointResult& r) {
  const QZ_CapComponent* c = s.components;
  auto coefs = [](int k, const double* a, double* out) {
    if (k == 0) {
      out[0] = a[4], out[1] = a[5], out[2] = out[3] = 0;
    } else {
      for (int j = 0; j < 4; ++j) out[j] = a[j];
    }
  };
  auto sum = [&](int k, int l) {
    double x[4], y[4];
    coefs(k, a1, x);
    coefs(k, a2, y);
    const QZ_CapComponent& q = c[k];
    double v = 0;
    for (int j = 0; j < 4; ++j) v += x[j] * q.correlation[j][l] + y[j] * q.correlation2[j][l];
    return v;
  };
  const double onSH = c[0].on > 0, onR = c[1].on > 0, onZ = c[2].on > 0;
  const double onPr = nc > 3 && c[3].on > 0, onPz = nc > 4 && c[4].on > 0;
  int lagSH = 0, lagSV = 0, lagP = 0;
  double bestSH = -DBL_MAX, bestSV = -DBL_MAX, bestP = -DBL_MAX, C[5] = {};
  for (int l = 0; l <= maxShift[0]; ++l) {
    const double csh = sum(0, l), cr = sum(1, l), cz = sum(2, l);
    const double sv = onR * cr + onZ * cz;
    const double e1 = (1 - tie) * onSH * csh + tie * sv, e2 = tie * onSH * csh + (1 - tie) * sv;
    if (e1 > bestSH) bestSH = e1, lagSH = l, C[0] = csh;
    if (e2 > bestSV) bestSV = e2, lagSV = l, C[1] = cr, C[2] = cz;
  }
  if (nc > 3)
    for (int l = 0; l <= maxShift[3]; ++l) {
      const double cpr = sum(3, l), cpz = sum(4, l), e = onPr * cpr + onPz * cpz;
      if (e > bestP) bestP = e, lagP = l, C[3] = cpr, C[4] = cpz;
    }
  const int lags[5] = {lagSH, lagSV, lagSV, lagP, lagP};
  double misfit = 0;
  for (int k = 0; k < nc; ++k) {
    const QZ_CapComponent& q = c[k];
    double x[4], y[4];
    coefs(k, a1, x);
    coefs(k, a2, y);
    // Energies from the stored products (off-diagonal ones doubled).
    auto energy = [&](const double* v, const double* g) {
      return v[0] * v[0] * g[0] + v[1] * v[1] * g[1] + v[1] * v[0] * g[2] + v[2] * v[2] * g[3] +
             v[2] * v[1] * g[4] + v[2] * v[0] * g[5] + v[3] * v[3] * g[6] + v[3] * v[2] * g[7] +
             v[3] * v[1] * g[8] + v[3] * v[0] * g[9];
    };
    double S = energy(x, q.greenProducts) + energy(y, q.greenProducts2);
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 4; ++l) S += 2 * x[j] * y[l] * q.crossProducts[4 * j + l];
    const double err = S + q.dataEnergy - 2 * C[k];
    const double den = std::sqrt(q.dataEnergy * S);
    r.error[k] = err;
    r.scale[k] = 1.0;
    r.percent[k] = den > 0 ? static_cast<int>(100 * C[k] / den) : 0;
    r.shift[k] = lags[k];
    misfit += q.on * err;
  }
  return misfit;
}

}  // namespace

void QZ_CAP::InnerDoublet(QZ_CapSolution& out, int ns, QZ_CapStation* st, int npol,
                          const QZ_CapPolarity* pol, float threshold, const int* maxShift,
                          float tie, const QZ_CapRange* ranges, QZ_CapGrid& grid, int nc) {
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  const double m1 = firstShare * m0, m2 = secondShare * m0;
  const int n0 = grid.count[0], n1 = grid.count[1], n2 = grid.count[2];
  const long long total = static_cast<long long>(n0) * n1 * n2;
  auto angles = [&](long long p, double& s, double& d, double& r) {
    s = grid.origin[0] + static_cast<double>(p % n0) * grid.step[0];
    d = grid.origin[1] + static_cast<double>((p / n0) % n1) * grid.step[1];
    r = grid.origin[2] + static_cast<double>(p / (static_cast<long long>(n0) * n1)) * grid.step[2];
  };
  // Azimuth coefficients of every orientation at every station, once.
  std::vector<double> coef(static_cast<size_t>(total) * ns * 6);
  for (long long p = 0; p < total; ++p) {
    double s, d, r, M[3][3], c12[12];
    angles(p, s, d, r);
    BuildMomentTensor(iso, clvd, s, d, r, M);
    for (int k = 0; k < ns; ++k) {
      MomentTensorAzimuthCoefs(st[k].azimuth, M, c12);
      double* c = &coef[(static_cast<size_t>(p) * ns + k) * 6];
      c[0] = c12[9], c[1] = c12[6], c[2] = c12[3], c[3] = c12[0], c[4] = c12[8], c[5] = c12[5];
    }
  }
  const int nt = threads > 0 ? threads : omp_get_max_threads();
  std::vector<double> bestMisfit(nt, DBL_MAX);
  std::vector<long long> best1(nt, -1), best2(nt, -1);
  std::vector<std::vector<PointResult>> bestRes(nt, std::vector<PointResult>(ns));
  WatchSearch(total);
  platform::JobControl* const watch = job;
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num();
    std::vector<PointResult> cur(ns);
#pragma omp for schedule(dynamic, 1)
    for (long long p1 = 0; p1 < total; ++p1) {
      if (watch) {
        if (watch->StopRequested()) continue;
        watch->SetProgress(p1, total);
      }
      double s, d, r, M[3][3];
      angles(p1, s, d, r);
      BuildMomentTensor(iso, clvd, s, d, r, M);
      if (CheckFirstMotions(M, pol, npol, threshold) < 0) continue;
      for (long long p2 = 0; p2 < total; ++p2) {
        double misfit = 0;
        for (int k = 0; k < ns; ++k) {
          const double* c1 = &coef[(static_cast<size_t>(p1) * ns + k) * 6];
          const double* c2 = &coef[(static_cast<size_t>(p2) * ns + k) * 6];
          double a1[6], a2[6];
          for (int j = 0; j < 6; ++j) a1[j] = m1 * c1[j], a2[j] = m2 * c2[j];
          misfit += StationMisfitDoublet(st[k], a1, a2, maxShift, tie, nc, cur[k]);
        }
        if (misfit < bestMisfit[t]) {
          bestMisfit[t] = misfit;
          best1[t] = p1;
          best2[t] = p2;
          bestRes[t] = cur;
        }
      }
    }
  }
  EndIfStopped();
  int w = 0;
  for (int t = 1; t < nt; ++t) {
    if (best1[t] < 0) continue;
    const bool better = best1[w] < 0 || bestMisfit[t] < bestMisfit[w] ||
                        (bestMisfit[t] == bestMisfit[w] &&
                         (best1[t] < best1[w] || (best1[t] == best1[w] && best2[t] < best2[w])));
    if (better) w = t;
  }
  out.misfit = DBL_MAX;
  out.minimaCount = 0;
  out.boundaryFlag = 0;
  for (double& c : out.curvature) c = 1.0;
  if (best1[w] < 0) {
    out.boundaryFlag = 1;
    return;
  }
  double s, d, r;
  angles(best1[w], s, d, r);
  out.strike = static_cast<float>(s), out.dip = static_cast<float>(d),
  out.rake = static_cast<float>(r);
  angles(best2[w], s, d, r);
  out.strike2 = static_cast<float>(s), out.dip2 = static_cast<float>(d),
  out.rake2 = static_cast<float>(r);
  out.misfit = bestMisfit[w];
  for (int k = 0; k < ns; ++k)
    for (int c = 0; c < nc; ++c) {
      out.error[k][c] = bestRes[w][k].error[c];
      out.scale[k][c] = bestRes[w][k].scale[c];
      out.correlationPercent[k][c] = bestRes[w][k].percent[c];
      out.shift[k][c] = bestRes[w][k].shift[c];
    }
}

void QZ_CAP::WatchSearch(long long total) {
  if (!job) return;
  ++searches_;
  job->SetText(platform::StrFormat("grid search %d", searches_));
  job->SetProgress(0, total);
}

void QZ_CAP::EndIfStopped() {
  if (!job || !job->StopRequested()) return;
  Logf("Stopped by the user\n");
  throw platform::JobStopped{};
}

void QZ_CAP::InnerSearch(QZ_CapSolution& out, int ns, QZ_CapStation* st, int npol,
                         const QZ_CapPolarity* pol, float threshold, const int* maxShift, float tie,
                         const QZ_CapRange* ranges, QZ_CapGrid& grid, int nc) {
  const double mw = ranges[0].value, iso = ranges[1].value, clvd = ranges[2].value;
  const double m0 = std::pow(10.0, 1.5 * mw + 16.1 - 20);
  const int n0 = grid.count[0], n1 = grid.count[1], n2 = grid.count[2];
  const long long total = static_cast<long long>(n0) * n1 * n2;
  const int nt = threads > 0 ? threads : omp_get_max_threads();
  std::vector<double> bestMisfit(nt, DBL_MAX);
  std::vector<long long> bestIndex(nt, -1);
  std::vector<std::vector<PointResult>> bestRes(nt, std::vector<PointResult>(ns));
  std::vector<double> sinAz(static_cast<size_t>(std::max(ns, 0))), cosAz(sinAz.size());
  for (int s = 0; s < ns; ++s) {
    sinAz[static_cast<size_t>(s)] = std::sin(double(st[s].azimuth) * kCapRad);
    cosAz[static_cast<size_t>(s)] = std::cos(double(st[s].azimuth) * kCapRad);
  }
  WatchSearch(total);
  platform::JobControl* const watch = job;
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num();
    std::vector<PointResult> cur(ns);
    // Runs of points go to whichever thread is free (a thread the system
    // holds back delays no one); the best point is the same on any schedule,
    // the lowest index winning a tie.
#pragma omp for schedule(dynamic, 64)
    for (long long p = 0; p < total; ++p) {
      if (watch) {
        if (watch->StopRequested()) continue;
        if ((p & 63) == 0) watch->SetProgress(p, total);
      }
      const int i = static_cast<int>(p % n0), j = static_cast<int>((p / n0) % n1),
                k = static_cast<int>(p / (static_cast<long long>(n0) * n1));
      const double strike = grid.origin[0] + i * grid.step[0];
      const double dip = grid.origin[1] + j * grid.step[1];
      const double rake = grid.origin[2] + k * grid.step[2];
      double M[3][3];
      BuildMomentTensor(iso, clvd, strike, dip, rake, M);
      double misfit = DBL_MAX;
      if (CheckFirstMotions(M, pol, npol, threshold) >= 0) {
        misfit = 0;
        for (int s = 0; s < ns; ++s) {
          double coef[12];
          MomentTensorAzimuthCoefs(sinAz[static_cast<size_t>(s)], cosAz[static_cast<size_t>(s)], M,
                                   coef);
          const double a[6] = {m0 * coef[9], m0 * coef[6], m0 * coef[3],
                               m0 * coef[0], m0 * coef[8], m0 * coef[5]};
          misfit += StationMisfit(st[s], a, maxShift, tie, nc, cur[s]);
        }
      }
      if (grid.misfit) grid.misfit[p] = misfit;
      if (misfit < bestMisfit[t]) {
        bestMisfit[t] = misfit;
        bestIndex[t] = p;
        bestRes[t] = cur;
      }
    }
  }
  EndIfStopped();
  int w = 0;
  for (int t = 1; t < nt; ++t)
    if (bestIndex[t] >= 0 && (bestIndex[w] < 0 || bestMisfit[t] < bestMisfit[w] ||
                              (bestMisfit[t] == bestMisfit[w] && bestIndex[t] < bestIndex[w])))
      w = t;
  out.misfit = DBL_MAX;
  out.minimaCount = 0;
  out.boundaryFlag = 0;
  if (bestIndex[w] >= 0 && bestMisfit[w] < DBL_MAX) {
    const long long p = bestIndex[w];
    out.strike = grid.origin[0] + static_cast<float>(p % n0) * grid.step[0];
    out.dip = grid.origin[1] + static_cast<float>((p / n0) % n1) * grid.step[1];
    out.rake =
        grid.origin[2] + static_cast<float>(p / (static_cast<long long>(n0) * n1)) * grid.step[2];
    out.misfit = bestMisfit[w];
    out.minima[0] = static_cast<int>(p);
    out.minimaCount = 1;
    for (int s = 0; s < ns; ++s)
      for (int c = 0; c < nc; ++c) {
        out.error[s][c] = bestRes[w][s].error[c];
        out.scale[s][c] = bestRes[w][s].scale[c];
        out.correlationPercent[s][c] = bestRes[w][s].percent[c];
        out.shift[s][c] = bestRes[w][s].shift[c];
      }
  } else {
    out.boundaryFlag = 1;
  }
  for (double& c : out.curvature) c = 1.0;
}

void QZ_CAP::GridSearch(QZ_CapSolution& out, int level, int ns, QZ_CapStation* st, int npol,
                        const QZ_CapPolarity* pol, float threshold, const int* maxShift, float tie,
                        QZ_CapRange* ranges, QZ_CapGrid grid, int interpolate, int nc) {
  if (level <= 0 && doubletMode_) {
    InnerDoublet(out, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, nc);
    Logf("%.2f %.2f %.2f %.2e %.1f/%.1f/%.1f\n", ranges[0].value, ranges[1].value, ranges[2].value,
         out.misfit, out.strike, out.dip, out.rake);
    Logf("%.2f %.2f %.2f %.2e %.1f/%.1f/%.1f\n", ranges[0].value, ranges[1].value, ranges[2].value,
         out.misfit, out.strike2, out.dip2, out.rake2);
    return;
  }
  if (level <= 0) {
    InnerSearch(out, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, nc);
    Logf("Mw=%5.2f  iso=%5.2f clvd=%5.2f misfit = %9.3e\n", ranges[0].value, ranges[1].value,
         ranges[2].value, out.misfit);
    if (interpolate == 1 && bootstrapCount < 1 && grid.misfit && out.misfit < DBL_MAX) {
      QZ_GridRefinement ref{};
      int missing = 0, count = 0, best[QZ_GRID_MAX_MINIMA] = {};
      const QZ_GridDims dims{grid.count[0], grid.count[1], grid.count[2]};
      const size_t len = static_cast<size_t>(dims.nx) * dims.ny * dims.nz;
      const double m = FindGridMinima3D(grid.misfit, dims, &ref, missing, count, best, len);
      if (m >= 0) {
        out.misfit = m;
        Logf(" interpolation  misfit = %9.3e\n", m);
        out.strike = static_cast<float>(grid.origin[0] + grid.step[0] * ref.x);
        out.dip = static_cast<float>(grid.origin[1] + grid.step[1] * ref.y);
        out.rake = static_cast<float>(grid.origin[2] + grid.step[2] * ref.z);
        const double s0 = grid.step[0], s1 = grid.step[1], s2 = grid.step[2];
        out.curvature[0] = ref.Axx / (s0 * s0);
        out.curvature[1] = ref.Ayy / (s1 * s1);
        out.curvature[2] = ref.Azz / (s2 * s2);
        out.curvature[3] = ref.Bxy / (s0 * s1);
        out.curvature[4] = ref.Bxz / (s0 * s2);
        out.curvature[5] = ref.Byz / (s1 * s2);
        out.minimaCount = std::min(count, 10);
        for (int i = 0; i < out.minimaCount; ++i) out.minima[i] = best[i];
      }
      // A flat or edge-bound grid keeps its best grid point, marked.
      out.boundaryFlag = missing;
      if (m < 0 && !out.boundaryFlag) out.boundaryFlag = 1;
    }
    return;
  }
  QZ_CapRange& r = ranges[level - 1];
  r.variance = 0;
  double h = r.step;
  auto search = [&](double v, int interp, QZ_CapSolution& s) {
    r.value = static_cast<float>(v);
    GridSearch(s, level - 1, ns, st, npol, pol, threshold, maxShift, tie, ranges, grid, interp, nc);
  };
  auto inside = [&](double v) { return v >= r.min - 1e-6 && v <= r.max + 1e-6; };
  if (bootstrapCount >= 1) {
    double lo = r.min, hi = r.max;
    if (h < 0.001) lo = hi = r.value, h = 1;
    double bestV = r.value, bestM = DBL_MAX;
    auto tmp = std::make_unique<QZ_CapSolution>();
    for (double v = lo; v <= hi + 1e-9; v += h) {
      search(v, 0, *tmp);
      if (tmp->misfit < bestM) {
        bestM = tmp->misfit;
        bestV = v;
        out = *tmp;
      }
    }
    if (bestM == DBL_MAX) out = *tmp;
    r.value = static_cast<float>(bestV);
    r.variance = 0;
    return;
  }
  const double v0 = r.value;
  if (h <= 0.001) {
    search(v0, 1, out);
    return;
  }
  auto cur = std::make_unique<QZ_CapSolution>();
  auto next = std::make_unique<QZ_CapSolution>();
  auto prev = std::make_unique<QZ_CapSolution>();
  search(v0, 0, *cur);
  if (!inside(v0 + h)) h = -h;
  if (!inside(v0 + h)) {  // a range of one point
    search(v0, 1, out);
    return;
  }
  double v = v0 + h;
  search(v, 0, *next);
  bool havePrev = false, edge = false;
  if (cur->misfit < next->misfit) {
    if (!inside(v0 - h)) {  // the start is the lower end's minimum
      *prev = *next;
      search(v0, 1, out);
      r.variance = static_cast<float>(h * h / std::max(1e-300, prev->misfit - cur->misfit));
      return;
    }
    h = -h;
    v = v0;
    std::swap(cur, next);
    *prev = *cur;
    havePrev = true;
  }
  while (cur->misfit > next->misfit) {
    std::swap(prev, cur);
    std::swap(cur, next);
    havePrev = true;
    v += h;
    if (!inside(v)) {
      edge = true;
      next->misfit = prev->misfit;
      break;
    }
    search(v, 0, *next);
  }
  double value = v - h;
  if (!havePrev) {
    value = v0;  // equal first misfits: keep the first value
  } else if (edge) {
    const double d = prev->misfit - cur->misfit;
    r.variance = d > 0 ? static_cast<float>(h * h / d) : 0.0f;
  } else {
    const double den = next->misfit + prev->misfit - 2 * cur->misfit;
    if (den > 0) {
      r.variance = static_cast<float>(2 * h * h / den);
      value = v - (h + 0.5 * h * (next->misfit - prev->misfit) / den);
    }
  }
  const float var = r.variance;
  search(value, 1, out);
  r.variance = var;
}
