// The undamped least-squares step of small clusters (ISOLV 1): the same
// weighted system as the LSQR step, with four rows that hold the cluster's
// mean shift in x, y, z and t at zero, solved densely.
#include <Eigen/Dense>
#include <cmath>

#include "core/DateTime.h"
#include "mapapp/hypodd/HypoDD.h"

// Returns 1 after a step and 0 when the system is rank deficient, in which case dt, src and the
// shift arrays are still untouched. The unknowns run x, y, z, t per event, so parameter k of event
// e is column 4 * e + k. weightedVariance is read back for the errors and must not be null.
int QZ_HypoDD::SVDfit(float* weightedVariance) {
  const int ndt = int(dt.size()), nev = int(ev.size()), nsrc = int(src.size());
  const int n = 4 * nev;
  Log(" setting up G matrix.. \n");
  Log("    ndt=%d, nev=%d, nsrc=%d (svd)\n", ndt, nev, nsrc);
  int constraints = 0;
  for (const Event& e : ev) {
    // Rows per fix code, which must match the rows written in the switch below: code 3 writes
    // three, code 6 two. A mismatch would shift the last four rows or run past the end of g.
    static const int rowsOf[7] = {0, 1, 2, 3, 4, 1, 2};
    if (e.fix >= 1 && e.fix <= 6) constraints += rowsOf[e.fix];
  }
  const int m = ndt + constraints + 4;
  Eigen::MatrixXd g = Eigen::MatrixXd::Zero(m, n);
  Eigen::VectorXd d = Eigen::VectorXd::Zero(m);
  for (int i = 0; i < ndt; ++i) {
    const Datum& q = dt[i];
    const double w = q.wt;
    const bool p = q.type == 1 || q.type == 3;
    const std::vector<float>& px = p ? dPx : dSx;
    const std::vector<float>& py = p ? dPy : dSy;
    const std::vector<float>& pz = p ? dPz : dSz;
    // With one common source all events share its partials; otherwise the event index is also the
    // source index. Partials lie station by station: with 5 sources, station 2 and source 3 give
    // element 13.
    const int s1 = nsrc == 1 ? 0 : q.ev1, s2 = nsrc == 1 ? 0 : q.ev2;
    const std::size_t k1 = std::size_t(q.sta) * nsrc + s1, k2 = std::size_t(q.sta) * nsrc + s2;
    g(i, 4 * q.ev1 + 0) += w * px[k1];
    g(i, 4 * q.ev1 + 1) += w * py[k1];
    g(i, 4 * q.ev1 + 2) += w * pz[k1];
    g(i, 4 * q.ev1 + 3) += w;
    g(i, 4 * q.ev2 + 0) -= w * px[k2];
    g(i, 4 * q.ev2 + 1) -= w * py[k2];
    g(i, 4 * q.ev2 + 2) -= w * pz[k2];
    g(i, 4 * q.ev2 + 3) -= w;
    d(i) = q.res * 1000.0 * w;
  }
  // d stays zero in the rows from here on, so each pulls its parameter towards no shift, the
  // harder the larger its coefficient.
  int r = ndt;
  for (int e = 0; e < nev; ++e) {
    const int b = 4 * e;
    switch (ev[e].fix) {
      case 1: g(r++, b + 2) = 100; break;
      case 2: g(r++, b + 2) = 100, g(r++, b + 3) = 100; break;
      case 3: g(r++, b + 3) = 10, g(r++, b + 1) = 10, g(r++, b + 2) = 10; break;
      case 4:
        for (int k = 0; k < 4; ++k) g(r++, b + k) = 100;
        break;
      case 5: g(r++, b + 3) = 1000; break;
      case 6: g(r++, b + 0) = 100, g(r++, b + 1) = 100; break;
      default: break;
    }
  }
  // In a data row the two time coefficients are w and -w, so a time shift common to all events
  // leaves the data unchanged. The data alone cannot determine it; these rows do.
  for (int k = 0; k < 4; ++k)
    for (int e = 0; e < nev; ++e) g(r + k, 4 * e + k) = 1;
  // Columns scaled as in the LSQR step, so that the rank test sees
  // comparable columns.
  Eigen::VectorXd norm(n);
  for (int j = 0; j < n; ++j) {
    norm(j) = g.col(j).head(ndt).norm() / std::sqrt(double(std::max(ndt, 1)));
    if (!(norm(j) > 0)) norm(j) = 1;
  }
  Eigen::MatrixXd gs = g * norm.cwiseInverse().asDiagonal();
  Log(" svd ...    %s\n", NowText(false).c_str());
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(gs, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd sv = svd.singularValues();
  const double smax = sv.size() ? sv(0) : 0;
  int rank = 0;
  for (int k = 0; k < sv.size(); ++k) rank += sv(k) > smax * 1e-6;
  // Fewer rows than unknowns also end here, since there are then at most m singular values.
  if (rank < n) {
    Log(">>> Singular values below 1e-6 of the largest: %d of %d; no step\n", n - rank, n);
    return 0;
  }
  Log("  condition number (CND) = %f\n", smax / sv(n - 1));
  const Eigen::VectorXd x = (svd.solve(d)).cwiseQuotient(norm);
  // Covariance of the unscaled parameters.
  const Eigen::MatrixXd vs = svd.matrixV() * sv.cwiseInverse().asDiagonal();
  if (nsrc == 1) {
    const Source s0 = src[0];
    src.assign(nev, s0);
    for (int i = 0; i < nev; ++i) src[i].id = ev[i].id;
  }
  for (int i = 0; i < ndt; ++i) {
    // The row carries the weight, so it is divided out again: a product of 20 with w 0.5 is 40 ms,
    // or 0.04 s off the residual. Weight 0 has an all-zero row, and dividing by 1 leaves its
    // residual as it was.
    const double w = dt[i].wt != 0 ? dt[i].wt : 1;
    dt[i].res = float(dt[i].res - g.row(i).dot(x) / w / 1000.0);
  }
  ResidualStatistics(weightedVariance);
  const double sdev = std::sqrt(std::max(double(*weightedVariance), 0.0));
  dx.resize(nev), dy.resize(nev), dz.resize(nev), dtt.resize(nev);
  ex.resize(nev), ey.resize(nev), ez.resize(nev), et.resize(nev);
  float me[4] = {0, 0, 0, 0}, ms[4] = {0, 0, 0, 0};
  for (int i = 0; i < nev; ++i) {
    float* shift[4] = {&dx[i], &dy[i], &dz[i], &dtt[i]};
    float* err[4] = {&ex[i], &ey[i], &ez[i], &et[i]};
    for (int k = 0; k < 4; ++k) {
      // The stored shift is the negated solution. Its error comes from the length of this
      // parameter's row in V / S, the root of the covariance diagonal, divided by the column
      // scale.
      const int j = 4 * i + k;
      *shift[k] = float(-x(j));
      *err[k] = float(vs.row(j).norm() / norm(j) * sdev * 2.7955);
      me[k] += *err[k];
      ms[k] += std::fabs(*shift[k]);
    }
    src[i].id = ev[i].id;
  }
  for (int k = 0; k < 4; ++k) {
    meanErr[k] = me[k] / nev;
    meanShift[k] = ms[k] / nev;
    // On the first pass old equals new, so the changes logged in brackets are zero.
    if (firstIteration) meanErrOld[k] = meanErr[k], meanShiftOld[k] = meanShift[k];
  }
  firstIteration = 0;
  Log("Location summary:\n");
  Log(" mean 2sig-error (x,y,z,t) [m,ms]: \n");
  Log(" %.1f, %.1f, %.1f, %.1f (%.1f, %.1f, %.1f, %.1f)\n", meanErr[0], meanErr[1], meanErr[2],
      meanErr[3], meanErr[0] - meanErrOld[0], meanErr[1] - meanErrOld[1],
      meanErr[2] - meanErrOld[2], meanErr[3] - meanErrOld[3]);
  Log(" mean shift (x,y,z,t) [m,ms] (DX,DY,DZ,DT): \n");
  Log(" %.1f, %.1f, %.1f, %.1f (%.1f, %.1f, %.1f, %.1f)\n", meanShift[0], meanShift[1],
      meanShift[2], meanShift[3], meanShift[0] - meanShiftOld[0], meanShift[1] - meanShiftOld[1],
      meanShift[2] - meanShiftOld[2], meanShift[3] - meanShiftOld[3]);
  for (int k = 0; k < 4; ++k) meanErrOld[k] = meanErr[k], meanShiftOld[k] = meanShift[k];
  return 1;
}
