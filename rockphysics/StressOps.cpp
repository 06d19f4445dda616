/*
 * Projects a stress tensor onto a fault's normal, dip and strike directions to get shear, normal
 * and Coulomb stress. It also rotates tensors about the vertical and converts Lame constants to
 * other moduli.
 */
#include "rockphysics/StressOps.h"

#include <cmath>

namespace {
constexpr double kStressOpsPi = 3.141592653589793;

// Computes a.t.b for a symmetric tensor stored once per off-diagonal pair, which is why those
// entries take both cross products. With a = b = n it is the normal stress.
double Traction(const double* t, const double* a, const double* b) {
  return a[0] * b[0] * t[0] + a[1] * b[1] * t[1] + a[2] * b[2] * t[2] +
         (a[1] * b[2] + a[2] * b[1]) * t[3] + (a[0] * b[2] + a[2] * b[0]) * t[4] +
         (a[0] * b[1] + a[1] * b[0]) * t[5];
}
}  // namespace

int ResolveStressOnFault(const double* stress, double strike, double dip, double rake,
                         double friction, QZ_StressOnPlane& result) {
  if (strike >= kStressOpsPi) {
    strike -= kStressOpsPi;
    dip = -dip;
  }
  // Angles in single precision, products with the tensor in double.
  const float phi = static_cast<float>(strike);
  const float delta = static_cast<float>(std::fabs(dip));
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double cd = std::cos(delta), sd = std::sin(delta);
  double n[3], d[3], s[3];
  // n, d and s are orthogonal unit vectors. A negative dip reverses their horizontal parts, which
  // equals turning the strike by pi, so strike 1.25 pi with dip 0.3 gives the same vectors before
  // and after the folding above.
  if (dip >= 0.0) {
    n[0] = cp * sd, n[1] = -sp * sd, n[2] = cd;
    d[0] = -cp * cd, d[1] = sp * cd, d[2] = sd;
    s[0] = sp, s[1] = cp, s[2] = 0.0;
  } else {
    n[0] = -cp * sd, n[1] = sp * sd, n[2] = cd;
    d[0] = cp * cd, d[1] = -sp * cd, d[2] = sd;
    s[0] = -sp, s[1] = -cp, s[2] = 0.0;
  }
  double r = rake - kStressOpsPi / 2;
  // Wraps the shifted angle: a rake of -pi becomes -1.5 pi, then 0.5 pi.
  if (r <= -kStressOpsPi) r += 2 * kStressOpsPi;
  const float rf = static_cast<float>(r);
  // cos(r) t(d,n) - sin(r) t(s,n) = sin(rake) t(d,n) + cos(rake) t(s,n)
  result.shear = std::cos(rf) * Traction(stress, d, n) - std::sin(rf) * Traction(stress, s, n);
  result.normal = Traction(stress, n, n);
  // Tension is positive, so compression across the plane lowers the Coulomb stress.
  result.coulomb = result.shear + friction * result.normal;
  result.spare = 0.0;
  return 0;
}

int ResolveStressOnReceiver(const double* stress, const double* receiver,
                            QZ_StressOnPlane& result) {
  return ResolveStressOnFault(stress, receiver[0], receiver[1], receiver[2], receiver[4], result);
}

void RotateStressTensorZ(double c, double s, const double* in, double* out) {
  // All six inputs are copied before the first write, which is what lets out be the same array as
  // in.
  const double xx = in[0], yy = in[1], zz = in[2], yz = in[3], xz = in[4], xy = in[5];
  out[0] = c * c * xx + s * s * yy + 2 * c * s * xy;
  out[1] = s * s * xx + c * c * yy - 2 * c * s * xy;
  out[2] = zz;
  out[3] = c * yz - s * xz;
  out[4] = s * yz + c * xz;
  out[5] = -c * s * xx + c * s * yy + (c * c - s * s) * xy;
}

void ModuliFromLame(double lambda, double mu, double& nu, double& K, double& E, double& M) {
  // Needs lambda + mu nonzero. With lambda = mu = 30 the results are nu 0.25, K 50, E 75 and M 90.
  nu = lambda / (2 * (lambda + mu));
  K = lambda + 2 * mu / 3;
  E = mu * (3 * lambda + 2 * mu) / (lambda + mu);
  M = lambda + 2 * mu;
}
