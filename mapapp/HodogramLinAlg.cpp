// The hodogram's polarisation from the symmetric eigen solver, in a file of
// its own so that the solver's templates compile once, not again with every
// edit of the drawing headers the hodogram reads.
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>

#include "mapapp/Hodogram.h"

void QZ_Hodogram::Polarisation(const double m[9], double* degree, double* azimuth,
                               double* incidence) {
  Eigen::Matrix3d a;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a(r, c) = m[r * 3 + c];
  const double trace = a.trace();
  *degree = *azimuth = *incidence = 0;
  if (!(trace > 0) || !std::isfinite(trace)) return;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(a);
  const Eigen::Vector3d l = solver.eigenvalues();  // ascending
  const double s = l.sum();
  *degree = ((l[0] - l[1]) * (l[0] - l[1]) + (l[1] - l[2]) * (l[1] - l[2]) +
             (l[2] - l[0]) * (l[2] - l[0])) *
            0.5 / (s * s);
  // The principal direction: the eigenvector of the largest eigenvalue.
  Eigen::Vector3d d = solver.eigenvectors().col(2).normalized();
  const double z = std::clamp(d[2], -1.0, 1.0);
  double inc = std::acos(z) * 180 / M_PI;
  double az = std::fabs(z) > 0.99999 ? 0 : std::atan2(d[1], d[0]) * 180 / M_PI;
  if (inc > 90) {
    inc = 180 - inc;
    az += 180;
  }
  if (az > 180) az -= 360;
  *azimuth = az;
  *incidence = inc;
}
