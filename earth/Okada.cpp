// Internal deformation of shear and tensile dislocations in a homogeneous
// half-space (Okada 1992, BSSA 82, 1018-1040): a point source of four potencies
// and a rectangle of uniform slip. Each source is an infinite-medium term (A) of
// the real source plus A, B and C of its image above the surface. The three
// parts of the rectangle are evaluated at its four corners and combined with
// alternating signs (the Chinnery notation f(xi, eta)||).
#include <cmath>
#include <cstring>

#include "earth/Earth.h"

namespace {

constexpr double kPi2 = 6.283185307179586;  // 2 pi
// The clamp is absolute, in the length unit of the coordinates, not relative to the size of the
// source. The same value also decides when the cosine of the dip counts as zero, which is within
// about 1e-6 radians of vertical.
constexpr double kEps = 1.0e-6;             // clamp of tiny coordinates in the constants
// Far tighter than kEps, so a receiver between 1e-12 and 1e-6 from a corner passes the edge test
// in OkadaRectangle and is caught only later, when the clamp turns its distance into exactly zero.
constexpr double kSingularEps = 1.0e-12;    // receiver on an edge line of the rectangle

// Zeros and a singular count of one for a receiver at a corner.
inline int Singular(double* out) {
  // The twelve values are four triples: the three displacements, then their derivatives to x (3 to
  // 5), to y (6 to 8) and to z (9 to 11). The parts, the rotation and the final sums all rely on
  // this layout.
  std::memset(out, 0, 12 * sizeof(double));
  return 1;
}

// Adds to u instead of replacing it, so the contributions of several slip components pile up in
// one array. The caller must zero u first and fill all twelve entries of du.
inline void AddScaled(double* u, const double* du, double factor) {
  for (int i = 0; i < 12; ++i) u[i] += factor * du[i];
}

}  // namespace

// Fills the part of the work area that depends only on the medium and the dip, in radians. It must
// run before either geometry setter, and once per call is enough because those setters leave these
// fields alone. Alpha must not be zero, as alp3 divides by it; alpha = 2/3 gives alp1 = 1/6, alp2
// = 1/3 and alp3 = 1/2.
void QZ_Earth_EHS::SetMediumConstants(QZ_OkadaWork& w, double alpha, double dip) {
  w.alp1 = (1.0 - alpha) / 2.0;
  w.alp2 = alpha / 2.0;
  w.alp3 = (1.0 - alpha) / alpha;
  w.alp4 = 1.0 - alpha;
  w.alp5 = alpha;
  w.sd = std::sin(dip);
  w.cd = std::cos(dip);
  // A vertical fault must select the limit forms exactly.
  if (std::fabs(w.cd) < kEps) {
    // FiniteSourcePartB compares cd with exactly zero and otherwise divides by cd and its square.
    // The cosine of pi/2 in double precision is about 6e-17, not zero, so without this snap a
    // vertical fault would take the dipping branch and multiply rounding errors by some 1e32. The
    // sine keeps its sign, so a dip of -90 degrees stays distinct from +90.
    w.cd = 0.0;
    w.sd = w.sd > 0.0 ? 1.0 : -1.0;
  }
  // The products are formed after the snap so that they agree with it: a vertical fault gets sdsd
  // = 1, cdcd = 0, sdcd = 0 and c2d = -1 exactly.
  w.sdsd = w.sd * w.sd;
  w.cdcd = w.cd * w.cd;
  w.sdcd = w.sd * w.cd;
  w.s2d = 2.0 * w.sdcd;
  w.c2d = w.cdcd - w.sdsd;
}

// Fills the geometry of one receiver relative to one point source, d being the vertical distance.
// It reads sd and cd, so the medium constants come first. Each call overwrites the geometry of the
// one before, which is why real and image source are worked off one after the other.
void QZ_Earth_EHS::SetPointSourceConstants(QZ_OkadaWork& w, double x, double y, double d) {
  // The clamp changes only the local copies. The parts are still handed the caller's own x, y and
  // d, while squares, distances and ratios in w come from the clamped ones.
  if (std::fabs(x) < kEps) x = 0.0;
  if (std::fabs(y) < kEps) y = 0.0;
  if (std::fabs(d) < kEps) d = 0.0;
  // Rotates the offset into the fault frame: p lies along the dip direction and q normal to the
  // plane. A vertical fault gives p = d and q = y.
  w.p = y * w.cd + d * w.sd;
  w.q = y * w.sd - d * w.cd;
  // s and t are the derivatives of the product p q: s is the one to y, and t is minus the one to
  // d. They serve the dip-slip terms, which contain p q.
  w.s = w.p * w.sd + w.q * w.cd;
  w.t = w.p * w.cd - w.q * w.sd;
  w.xy = x * y;
  w.x2 = x * x;
  w.y2 = y * y;
  w.d2 = d * d;
  w.r2 = w.x2 + w.y2 + w.d2;
  w.r = std::sqrt(w.r2);
  // Everything below divides by r, so the remaining fields keep their former or unset values here.
  // The caller has to test w.r before using any part; this happens when all three offsets are
  // below kEps.
  if (w.r == 0.0) return;
  w.r3 = w.r * w.r2;
  w.r5 = w.r3 * w.r2;
  w.r7 = w.r5 * w.r2;
  // These factors appear when a power of r is differentiated, for example the x derivative of x /
  // r3 is a3 / r3. For x = 3, y = 0, d = 4 the distance is 5, so a3 = 1 - 27/25 = -0.08, b3 = 1
  // and c3 = 1 - 48/25 = -0.92, which sum to zero.
  w.a3 = 1.0 - 3.0 * w.x2 / w.r2;
  w.a5 = 1.0 - 5.0 * w.x2 / w.r2;
  w.b3 = 1.0 - 3.0 * w.y2 / w.r2;
  w.c3 = 1.0 - 3.0 * w.d2 / w.r2;
  w.qr = 3.0 * w.q / w.r5;
  w.qrx = 5.0 * w.qr * x / w.r2;
  // Divided by r5, uy and uz are the y and z derivatives of q / r5, and vy and vz those of p q /
  // r5. The z derivative is taken with d shrinking as z grows, hence the plus sign before 5 d.
  w.uy = w.sd - 5.0 * y * w.q / w.r2;
  w.uz = w.cd + 5.0 * d * w.q / w.r2;
  w.vy = w.s - 5.0 * y * w.p * w.q / w.r2;
  w.vz = w.t + 5.0 * d * w.p * w.q / w.r2;
  // With the extra sd and cd, q wy / r5 and q wz / r5 are the derivatives of q squared over r5,
  // which the tensile terms need.
  w.wy = w.uy + w.sd;
  w.wz = w.uz + w.cd;
}

// Fills the geometry for one corner of the rectangle: xi along strike, et along dip, q normal to
// the plane. The sd and cd passed in must be the ones already held in w, because the parts mix
// both.
void QZ_Earth_EHS::SetFiniteSourceConstants(QZ_OkadaWork& w, double xi, double et, double q,
                                            double sd, double cd) {
  // Clamping to exact zero is what lets the equality tests below recognise a receiver on the plane
  // or on the extension of an edge. Only the local copies change; the caller passes its own values
  // on to the parts.
  if (std::fabs(xi) < kEps) xi = 0.0;
  if (std::fabs(et) < kEps) et = 0.0;
  if (std::fabs(q) < kEps) q = 0.0;
  w.xi2 = xi * xi;
  w.et2 = et * et;
  w.q2 = q * q;
  w.r2 = w.xi2 + w.et2 + w.q2;
  // Unlike the point version there is no early return. A zero distance lets the divisions below
  // produce infinities or NaN in w, so the caller must check w.r before evaluating a part.
  w.r = std::sqrt(w.r2);
  w.r3 = w.r * w.r2;
  w.r5 = w.r3 * w.r2;
  // Undoes the fault rotation and gives the horizontal and vertical offset from this corner, not
  // from the reference point of the fault. For a vertical fault with sd = 1 they are simply q and
  // et.
  w.y = et * cd + q * sd;
  w.d = et * sd - q * cd;
  // The arctangent jumps between -pi/2 and +pi/2 as q passes through zero. On the plane itself the
  // mean of both sides, zero, is taken, which also avoids the division by q.
  w.tt = q == 0.0 ? 0.0 : std::atan(xi * et / (q * w.r));
  // On the extension of an edge line with xi negative, r equals -xi and r + xi is zero, so the
  // ordinary logarithm and quotients would blow up. Since (r + xi)(r - xi) = et2 + q2, the
  // logarithm splits into a diverging part that is the same for both ends in xi, and so cancels in
  // the alternating corner sum, and -log(r - xi). For xi = -3 that leaves -log 6.
  if (xi < 0.0 && q == 0.0 && et == 0.0) {
    w.alx = -std::log(w.r - xi);
    w.x11 = 0.0;
    w.x32 = 0.0;
  } else {
    const double rxi = w.r + xi;
    w.alx = std::log(rxi);
    w.x11 = 1.0 / (w.r * rxi);
    // x32 arises from differentiating x11: the derivative of x11 to q is -q x32. For xi = 3, et =
    // 0, q = 4 we have r = 5 and rxi = 8, so x11 = 1/40 = 0.025 and x32 = 13 * 0.000625 / 5 =
    // 0.001625.
    w.x32 = (w.r + rxi) * w.x11 * w.x11 / w.r;
  }
  // The same treatment with the roles of xi and et exchanged, for a receiver on the extension of
  // an edge that runs down the dip. Here the diverging logarithm is common to both ends in et.
  if (et < 0.0 && q == 0.0 && xi == 0.0) {
    w.ale = -std::log(w.r - et);
    w.y11 = 0.0;
    w.y32 = 0.0;
  } else {
    const double ret = w.r + et;
    w.ale = std::log(ret);
    w.y11 = 1.0 / (w.r * ret);
    w.y32 = (w.r + ret) * w.y11 * w.y11 / w.r;
  }
  // ey and ez are the y and z derivatives of q / r. The other pairs likewise collect factors that
  // recur in the derivative rows of parts A and B, with y and d taken at this corner.
  w.ey = sd / w.r - w.y * q / w.r3;
  w.ez = cd / w.r + w.d * q / w.r3;
  w.fy = w.d / w.r3 + w.xi2 * w.y32 * sd;
  w.fz = w.y / w.r3 + w.xi2 * w.y32 * cd;
  w.gy = 2.0 * w.x11 * sd - w.y * q * w.x32;
  w.gz = 2.0 * w.x11 * cd + w.d * q * w.x32;
  w.hy = w.d * q * w.x32 + xi * q * w.y32 * sd;
  w.hz = w.y * q * w.x32 + xi * q * w.y32 * cd;
}

// ---- point source -------------------------------------------------------------

void QZ_Earth_EHS::PointSourcePartA(const QZ_OkadaWork& w, double x, double y, double d,
                                    double pot1, double pot2, double pot3, double pot4, double* u) {
  // Part A serves both sources, with different d. The potencies are strike slip, dip slip, tensile
  // opening and inflation; each adds its own twelve terms, and a zero one is skipped as it would
  // add nothing. u must start at zero because all the blocks accumulate into it.
  std::memset(u, 0, 12 * sizeof(double));
  double du[12];
  const double alp1 = w.alp1, alp2 = w.alp2, sd = w.sd, cd = w.cd;
  const double r3 = w.r3, r5 = w.r5, q = w.q, p = w.p, s = w.s, t = w.t, qr = w.qr, qrx = w.qrx;
  const double x2 = w.x2, xy = w.xy;
  if (pot1 != 0.0) {
    // With alpha = 2/3, a vertical fault, x = d = 0 and y = 1, we get q = r = 1 and the first term
    // is alp1 = 1/6, so a unit potency adds 0.1667 / 6.2832 = 0.0265 to the displacement along
    // strike.
    du[0] = alp1 * q / r3 + alp2 * x2 * qr;
    du[1] = alp1 * x / r3 * sd + alp2 * xy * qr;
    du[2] = -alp1 * x / r3 * cd + alp2 * x * d * qr;
    du[3] = x * qr * (-alp1 + alp2 * (1.0 + w.a5));
    du[4] = alp1 * w.a3 / r3 * sd + alp2 * y * qr * w.a5;
    du[5] = -alp1 * w.a3 / r3 * cd + alp2 * d * qr * w.a5;
    du[6] = alp1 * (sd / r3 - y * qr) + alp2 * 3.0 * x2 / r5 * w.uy;
    du[7] = 3.0 * x / r5 * (-alp1 * y * sd + alp2 * (y * w.uy + q));
    du[8] = 3.0 * x / r5 * (alp1 * y * cd + alp2 * d * w.uy);
    // The last triple is minus the derivative to d, which is the z derivative as long as d shrinks
    // when z grows. That holds for the image; the caller has to allow for the opposite sense of
    // the real source.
    du[9] = alp1 * (cd / r3 + d * qr) + alp2 * 3.0 * x2 / r5 * w.uz;
    du[10] = 3.0 * x / r5 * (alp1 * d * sd + alp2 * y * w.uz);
    du[11] = 3.0 * x / r5 * (-alp1 * d * cd + alp2 * (d * w.uz - q));
    AddScaled(u, du, pot1 / kPi2);
  }
  if (pot2 != 0.0) {
    du[0] = alp2 * x * p * qr;
    du[1] = alp1 * s / r3 + alp2 * y * p * qr;
    du[2] = -alp1 * t / r3 + alp2 * d * p * qr;
    du[3] = alp2 * p * qr * w.a5;
    // qrx carries the x derivative of qr, which is -qrx. That is why the terms that only depend on
    // x through qr change sign here.
    du[4] = -alp1 * 3.0 * x * s / r5 - alp2 * y * p * qrx;
    du[5] = alp1 * 3.0 * x * t / r5 - alp2 * d * p * qrx;
    du[6] = alp2 * 3.0 * x / r5 * w.vy;
    du[7] = alp1 * (w.s2d / r3 - 3.0 * y * s / r5) + alp2 * (3.0 * y / r5 * w.vy + p * qr);
    du[8] = -alp1 * (w.c2d / r3 - 3.0 * y * t / r5) + alp2 * 3.0 * d / r5 * w.vy;
    du[9] = alp2 * 3.0 * x / r5 * w.vz;
    du[10] = alp1 * (w.c2d / r3 + 3.0 * d * s / r5) + alp2 * 3.0 * y / r5 * w.vz;
    du[11] = alp1 * (w.s2d / r3 - 3.0 * d * t / r5) + alp2 * (3.0 * d / r5 * w.vz - p * qr);
    AddScaled(u, du, pot2 / kPi2);
  }
  if (pot3 != 0.0) {
    du[0] = alp1 * x / r3 - alp2 * x * q * qr;
    du[1] = alp1 * t / r3 - alp2 * y * q * qr;
    du[2] = alp1 * s / r3 - alp2 * d * q * qr;
    du[3] = alp1 * w.a3 / r3 - alp2 * q * qr * w.a5;
    du[4] = -alp1 * 3.0 * x * t / r5 + alp2 * y * q * qrx;
    du[5] = -alp1 * 3.0 * x * s / r5 + alp2 * d * q * qrx;
    du[6] = -alp1 * 3.0 * xy / r5 - alp2 * x * qr * w.wy;
    du[7] = alp1 * (w.c2d / r3 - 3.0 * y * t / r5) - alp2 * (y * w.wy + q) * qr;
    du[8] = alp1 * (w.s2d / r3 - 3.0 * y * s / r5) - alp2 * d * qr * w.wy;
    du[9] = alp1 * 3.0 * x * d / r5 - alp2 * x * qr * w.wz;
    du[10] = -alp1 * (w.s2d / r3 - 3.0 * d * t / r5) - alp2 * y * qr * w.wz;
    du[11] = alp1 * (w.c2d / r3 + 3.0 * d * s / r5) - alp2 * (d * w.wz - q) * qr;
    AddScaled(u, du, pot3 / kPi2);
  }
  if (pot4 != 0.0) {
    // Inflation is a multiple of the gradient of 1/r, so its cross derivatives are equal in pairs.
    // The later rows copy earlier ones, so du[4], du[5] and du[8] must be set before du[6], du[9]
    // and du[10].
    du[0] = -alp1 * x / r3;
    du[1] = -alp1 * y / r3;
    du[2] = -alp1 * d / r3;
    du[3] = -alp1 * w.a3 / r3;
    du[4] = alp1 * 3.0 * xy / r5;
    du[5] = alp1 * 3.0 * x * d / r5;
    du[6] = du[4];
    du[7] = -alp1 * w.b3 / r3;
    du[8] = alp1 * 3.0 * y * d / r5;
    du[9] = -du[5];
    du[10] = -du[8];
    du[11] = alp1 * w.c3 / r3;
    AddScaled(u, du, pot4 / kPi2);
  }
}

void QZ_Earth_EHS::PointSourcePartB(const QZ_OkadaWork& w, double x, double y, double d, double z,
                                    double pot1, double pot2, double pot3, double pot4, double* u) {
  std::memset(u, 0, 12 * sizeof(double));
  double du[12];
  const double r = w.r, r2 = w.r2, r3 = w.r3, r5 = w.r5, q = w.q, p = w.p, qr = w.qr, qrx = w.qrx;
  const double x2 = w.x2, y2 = w.y2, d2 = w.d2, xy = w.xy, alp3 = w.alp3, sd = w.sd;
  // Called for the image, where d = depth - z, this sum gives back the source depth whatever the
  // receiver depth is. The z derivatives below therefore treat c as a constant.
  const double c = d + z;
  // rd is a divisor in all the factors that follow. It is positive while d is not negative and r
  // is not zero, which holds for a source at or below the surface and z at most zero.
  const double rd = r + d;
  const double d12 = 1.0 / (r * rd * rd);
  // The derivative of 1 / (r rd) to x is -x d32, so fi5 is the x derivative of x / (r rd) and fi4
  // its y derivative. The higher factors d33, d53 and d54 come from differentiating further.
  const double d32 = d12 * (2.0 * r + d) / r2;
  const double d33 = d12 * (3.0 * r + d) / (r2 * rd);
  const double d53 = d12 * (8.0 * r2 + 9.0 * r * d + 3.0 * d2) / (r2 * r2 * rd);
  const double d54 = d12 * (5.0 * r2 + 4.0 * r * d + d2) / r3 * d12;
  const double fi1 = y * (d12 - x2 * d33);
  const double fi2 = x * (d12 - y2 * d33);
  // fi3 is obtained as the remainder of a known sum, and fj3, fj4 and fk3 follow in the same way,
  // so the order of these lines matters. For x = 3, y = 0, d = 4: r = 5, rd = 9, d12 = 1/405, fi2
  // = 0.0074 and fi3 = 3/125 - 0.0074 = 0.0166.
  const double fi3 = x / r3 - fi2;
  const double fi4 = -xy * d32;
  const double fi5 = 1.0 / (r * rd) - x2 * d32;
  const double fj1 = -3.0 * xy * (d33 - x2 * d54);
  const double fj2 = 1.0 / r3 - 3.0 * d12 + 3.0 * x2 * y2 * d54;
  const double fj3 = w.a3 / r3 - fj2;
  const double fj4 = -3.0 * xy / r5 - fj1;
  const double fk1 = -y * (d32 - x2 * d53);
  const double fk2 = -x * (d32 - y2 * d53);
  const double fk3 = -3.0 * x * d / r5 - fk2;
  if (pot1 != 0.0) {
    du[0] = -x2 * qr - alp3 * fi1 * sd;
    du[1] = -xy * qr - alp3 * fi2 * sd;
    du[2] = -c * x * qr - alp3 * fi4 * sd;
    du[3] = -x * qr * (1.0 + w.a5) - alp3 * fj1 * sd;
    du[4] = -y * qr * w.a5 - alp3 * fj2 * sd;
    du[5] = -c * qr * w.a5 - alp3 * fk1 * sd;
    du[6] = -3.0 * x2 / r5 * w.uy - alp3 * fj2 * sd;
    du[7] = -3.0 * xy / r5 * w.uy - x * qr - alp3 * fj4 * sd;
    du[8] = -3.0 * c * x / r5 * w.uy - alp3 * fk2 * sd;
    du[9] = -3.0 * x2 / r5 * w.uz + alp3 * fk1 * sd;
    du[10] = -3.0 * xy / r5 * w.uz + alp3 * fk2 * sd;
    // The derivative of 1 / (r rd) to d is just -1 / r3, so the alp3 term collapses to this short
    // form and needs none of the long factors.
    du[11] = 3.0 * x / r5 * (-c * w.uz + alp3 * y * sd);
    AddScaled(u, du, pot1 / kPi2);
  }
  if (pot2 != 0.0) {
    const double sdcd = w.sdcd;
    du[0] = -x * p * qr + alp3 * fi3 * sdcd;
    du[1] = -y * p * qr + alp3 * fi1 * sdcd;
    du[2] = -c * p * qr + alp3 * fi5 * sdcd;
    du[3] = -p * qr * w.a5 + alp3 * fj3 * sdcd;
    du[4] = y * p * qrx + alp3 * fj1 * sdcd;
    du[5] = c * p * qrx + alp3 * fk3 * sdcd;
    du[6] = -3.0 * x / r5 * w.vy + alp3 * fj1 * sdcd;
    du[7] = -3.0 * y / r5 * w.vy - p * qr + alp3 * fj2 * sdcd;
    du[8] = -3.0 * c / r5 * w.vy + alp3 * fk1 * sdcd;
    du[9] = -3.0 * x / r5 * w.vz - alp3 * fk3 * sdcd;
    du[10] = -3.0 * y / r5 * w.vz - alp3 * fk1 * sdcd;
    du[11] = -3.0 * c / r5 * w.vz + alp3 * w.a3 / r3 * sdcd;
    AddScaled(u, du, pot2 / kPi2);
  }
  if (pot3 != 0.0) {
    const double sdsd = w.sdsd;
    du[0] = x * q * qr - alp3 * fi3 * sdsd;
    du[1] = y * q * qr - alp3 * fi1 * sdsd;
    du[2] = c * q * qr - alp3 * fi5 * sdsd;
    du[3] = q * qr * w.a5 - alp3 * fj3 * sdsd;
    du[4] = -y * q * qrx - alp3 * fj1 * sdsd;
    du[5] = -c * q * qrx - alp3 * fk3 * sdsd;
    du[6] = x * qr * w.wy - alp3 * fj1 * sdsd;
    du[7] = qr * (y * w.wy + q) - alp3 * fj2 * sdsd;
    du[8] = c * qr * w.wy - alp3 * fk1 * sdsd;
    du[9] = x * qr * w.wz + alp3 * fk3 * sdsd;
    du[10] = y * qr * w.wz + alp3 * fk1 * sdsd;
    du[11] = c * qr * w.wz - alp3 * w.a3 / r3 * sdsd;
    AddScaled(u, du, pot3 / kPi2);
  }
  if (pot4 != 0.0) {
    // These are the inflation terms of part A with the opposite sign and alp3 in place of alp1,
    // including the rule that the copied rows come last.
    du[0] = alp3 * x / r3;
    du[1] = alp3 * y / r3;
    du[2] = alp3 * d / r3;
    du[3] = alp3 * w.a3 / r3;
    du[4] = -alp3 * 3.0 * xy / r5;
    du[5] = -alp3 * 3.0 * x * d / r5;
    du[6] = du[4];
    du[7] = alp3 * w.b3 / r3;
    du[8] = -alp3 * 3.0 * y * d / r5;
    du[9] = -du[5];
    du[10] = -du[8];
    du[11] = -alp3 * w.c3 / r3;
    AddScaled(u, du, pot4 / kPi2);
  }
}

void QZ_Earth_EHS::PointSourcePartC(const QZ_OkadaWork& w, double x, double y, double d, double z,
                                    double pot1, double pot2, double pot3, double pot4, double* u) {
  // Part C enters the field multiplied by the receiver's z, so its first triple is needed twice by
  // the caller: once as displacement and once in the z derivative of that product.
  std::memset(u, 0, 12 * sizeof(double));
  double du[12];
  const double r2 = w.r2, r3 = w.r3, r5 = w.r5, r7 = w.r7, q = w.q, p = w.p, s = w.s, t = w.t;
  const double qr = w.qr, qrx = w.qrx, x2 = w.x2, y2 = w.y2, d2 = w.d2, xy = w.xy;
  const double alp4 = w.alp4, alp5 = w.alp5, sd = w.sd, cd = w.cd;
  const double sdsd = w.sdsd, sdcd = w.sdcd, s2d = w.s2d, c2d = w.c2d, a3 = w.a3, a5 = w.a5,
               c3 = w.c3;
  const double c = d + z;
  const double q2 = q * q;
  // The factors with 7 come from differentiating terms over r5 and r7 once more, just as a3 and a5
  // do one level below. The digit names the power of r that they belong to.
  const double a7 = 1.0 - 7.0 * x2 / r2;
  const double b5 = 1.0 - 5.0 * y2 / r2;
  const double b7 = 1.0 - 7.0 * y2 / r2;
  const double c5 = 1.0 - 5.0 * d2 / r2;
  const double c7 = 1.0 - 7.0 * d2 / r2;
  const double d7 = 2.0 - 7.0 * q2 / r2;
  const double qr5 = 5.0 * q / r2;
  const double qr7 = 7.0 * q / r2;
  const double dr5 = 5.0 * d / r2;
  if (pot1 != 0.0) {
    du[0] = -alp4 * a3 / r3 * cd + alp5 * c * qr * a5;
    du[1] = 3.0 * x / r5 * (alp4 * y * cd + alp5 * c * (sd - y * qr5));
    du[2] = 3.0 * x / r5 * (-alp4 * y * sd + alp5 * c * (cd + d * qr5));
    du[3] = alp4 * 3.0 * x / r5 * (2.0 + a5) * cd - alp5 * c * qrx * (2.0 + a7);
    du[4] = 3.0 / r5 * (alp4 * y * a5 * cd + alp5 * c * (a5 * sd - y * qr5 * a7));
    du[5] = 3.0 / r5 * (-alp4 * y * a5 * sd + alp5 * c * (a5 * cd + d * qr5 * a7));
    // In this part the y derivative of the first component equals the x derivative of the second,
    // for each of the four potencies, so the row is copied instead of being evaluated twice.
    du[6] = du[4];
    du[7] = 3.0 * x / r5 * (alp4 * b5 * cd - alp5 * 5.0 * c / r2 * (2.0 * y * sd + q * b7));
    du[8] = 3.0 * x / r5 * (-alp4 * b5 * sd + alp5 * 5.0 * c / r2 * (d * b7 * sd - y * c7 * cd));
    du[9] = 3.0 / r5 * (-alp4 * d * a5 * cd + alp5 * c * (a5 * cd + d * qr5 * a7));
    du[10] = 15.0 * x / r7 * (alp4 * y * d * cd + alp5 * c * (d * b7 * sd - y * c7 * cd));
    du[11] = 15.0 * x / r7 * (-alp4 * y * d * sd + alp5 * c * (2.0 * d * cd - q * c7));
    AddScaled(u, du, pot1 / kPi2);
  }
  if (pot2 != 0.0) {
    du[0] = alp4 * 3.0 * x * t / r5 - alp5 * c * p * qrx;
    du[1] = -alp4 / r3 * (c2d - 3.0 * y * t / r2) + alp5 * 3.0 * c / r5 * (s - y * p * qr5);
    du[2] = -alp4 * a3 / r3 * sdcd + alp5 * 3.0 * c / r5 * (t + d * p * qr5);
    du[3] = alp4 * 3.0 * t / r5 * a5 - alp5 * 5.0 * c * p * qr / r2 * a7;
    du[4] =
        3.0 * x / r5 * (alp4 * (c2d - 5.0 * y * t / r2) - alp5 * 5.0 * c / r2 * (s - y * p * qr7));
    du[5] = 3.0 * x / r5 * (alp4 * (2.0 + a5) * sdcd - alp5 * 5.0 * c / r2 * (t + d * p * qr7));
    du[6] = du[4];
    du[7] = 3.0 / r5 *
            (alp4 * (2.0 * y * c2d + t * b5) + alp5 * c * (s2d - 10.0 * y * s / r2 - p * qr5 * b7));
    du[8] = 3.0 / r5 * (alp4 * y * a5 * sdcd - alp5 * c * ((3.0 + a5) * c2d + y * p * dr5 * qr7));
    du[9] = 3.0 * x / r5 * (-alp4 * (s2d - t * dr5) - alp5 * 5.0 * c / r2 * (t + d * p * qr7));
    du[10] =
        3.0 / r5 *
        (-alp4 * (d * b5 * c2d + y * c5 * s2d) - alp5 * c * ((3.0 + a5) * c2d + y * p * dr5 * qr7));
    du[11] =
        3.0 / r5 * (-alp4 * d * a5 * sdcd - alp5 * c * (s2d - 10.0 * d * t / r2 + p * qr5 * c7));
    AddScaled(u, du, pot2 / kPi2);
  }
  if (pot3 != 0.0) {
    // Only the tensile terms contain z on its own besides c. The z derivatives below must
    // therefore also differentiate this explicit z, not just d.
    du[0] = 3.0 * x / r5 * (-alp4 * s + alp5 * (c * q * qr5 - z));
    du[1] = alp4 / r3 * (s2d - 3.0 * y * s / r2) +
            alp5 * 3.0 / r5 * (c * (t - y + y * q * qr5) - y * z);
    du[2] = -alp4 / r3 * (1.0 - a3 * sdsd) - alp5 * 3.0 / r5 * (c * (s - d + d * q * qr5) - d * z);
    du[3] = -alp4 * 3.0 * s / r5 * a5 + alp5 * (c * qr * qr5 * a7 - 3.0 * z / r5 * a5);
    du[4] =
        3.0 * x / r5 *
        (-alp4 * (s2d - 5.0 * y * s / r2) - alp5 * 5.0 / r2 * (c * (t - y + y * q * qr7) - y * z));
    du[5] =
        3.0 * x / r5 *
        (alp4 * (1.0 - (2.0 + a5) * sdsd) + alp5 * 5.0 / r2 * (c * (s - d + d * q * qr7) - d * z));
    du[6] = du[4];
    du[7] = 3.0 / r5 *
            (-alp4 * (2.0 * y * s2d + s * b5) -
             alp5 * (c * (2.0 * sdsd + 10.0 * y * (t - y) / r2 - q * qr5 * b7) + z * b5));
    du[8] = 3.0 / r5 *
            (alp4 * y * (1.0 - a5 * sdsd) + alp5 * (c * (3.0 + a5) * s2d - y * dr5 * (c * d7 + z)));
    // The lone -1.0 is the derivative of the explicit -z in du[0], and the closing -y in the next
    // row that of -y z in du[1]. Changing the z terms above means changing these as well.
    du[9] =
        3.0 * x / r5 *
        (-alp4 * (c2d + s * dr5) + alp5 * (5.0 * c / r2 * (s - d + d * q * qr7) - 1.0 - z * dr5));
    du[10] = 3.0 / r5 *
             (alp4 * (d * b5 * s2d - y * c5 * c2d) +
              alp5 * (c * (3.0 + a5) * s2d - y * dr5 * (c * d7 + z) - y));
    du[11] = 3.0 / r5 *
             (-alp4 * d * (1.0 - a5 * sdsd) -
              alp5 * (c * (c2d + 10.0 * d * (s - d) / r2 - q * qr5 * c7) + z * (1.0 + c5)));
    AddScaled(u, du, pot3 / kPi2);
  }
  if (pot4 != 0.0) {
    du[0] = alp4 * 3.0 * x * d / r5;
    du[1] = alp4 * 3.0 * y * d / r5;
    du[2] = alp4 * c3 / r3;
    du[3] = alp4 * 3.0 * d / r5 * a5;
    du[4] = -alp4 * 15.0 * xy * d / r7;
    du[5] = -alp4 * 3.0 * x / r5 * c5;
    du[6] = du[4];
    du[7] = alp4 * 3.0 * d / r5 * b5;
    du[8] = -alp4 * 3.0 * y / r5 * c5;
    du[9] = du[5];
    du[10] = du[8];
    du[11] = alp4 * 3.0 * d / r5 * (2.0 + c5);
    AddScaled(u, du, pot4 / kPi2);
  }
}

// ---- finite rectangle ---------------------------------------------------------

void QZ_Earth_EHS::FiniteSourcePartA(const QZ_OkadaWork& w, double xi, double et, double q,
                                     double disl1, double disl2, double disl3, double* u) {
  // Evaluates one corner. The three slips are strike slip, dip slip and tensile opening. The
  // components are along strike, along dip and normal to the fault, and OkadaRectangle rotates
  // them into the axes of the half-space, while the derivatives are already to x, y and z.
  std::memset(u, 0, 12 * sizeof(double));
  double du[12];
  const double alp1 = w.alp1, alp2 = w.alp2, sd = w.sd, cd = w.cd, r = w.r, r3 = w.r3;
  // xy, qx and qy are xi y11, q x11 and q y11 here, not products of coordinates. y and d are the
  // offsets from this corner, taken from w.
  const double xy = xi * w.y11, qx = q * w.x11, qy = q * w.y11;
  const double xi2 = w.xi2, q2 = w.q2, y = w.y, d = w.d;
  if (disl1 != 0.0) {
    // The arctangent carries the slip jump. Just beside the middle of the plane the four signed
    // corners of tt add up to 2 pi, so tt / 2 over 2 pi contributes half a slip on one side and
    // minus half on the other.
    du[0] = w.tt / 2.0 + alp2 * xi * qy;
    du[1] = alp2 * q / r;
    du[2] = alp1 * w.ale - alp2 * q * qy;
    du[3] = -alp1 * qy - alp2 * xi2 * q * w.y32;
    du[4] = -alp2 * xi * q / r3;
    du[5] = alp1 * xy + alp2 * xi * q2 * w.y32;
    du[6] = alp1 * xy * sd + alp2 * xi * w.fy + d / 2.0 * w.x11;
    du[7] = alp2 * w.ey;
    du[8] = alp1 * (cd / r + qy * sd) - alp2 * q * w.fy;
    du[9] = alp1 * xy * cd + alp2 * xi * w.fz + y / 2.0 * w.x11;
    du[10] = alp2 * w.ez;
    du[11] = -alp1 * (sd / r - qy * cd) - alp2 * q * w.fz;
    AddScaled(u, du, disl1 / kPi2);
  }
  if (disl2 != 0.0) {
    du[0] = alp2 * q / r;
    du[1] = w.tt / 2.0 + alp2 * et * qx;
    du[2] = alp1 * w.alx - alp2 * q * qx;
    du[3] = -alp2 * xi * q / r3;
    du[4] = -qy / 2.0 - alp2 * et * q / r3;
    du[5] = alp1 / r + alp2 * q2 / r3;
    du[6] = alp2 * w.ey;
    du[7] = alp1 * d * w.x11 + xy / 2.0 * sd + alp2 * et * w.gy;
    du[8] = alp1 * y * w.x11 - alp2 * q * w.gy;
    du[9] = alp2 * w.ez;
    du[10] = alp1 * y * w.x11 + xy / 2.0 * cd + alp2 * et * w.gz;
    du[11] = -alp1 * d * w.x11 - alp2 * q * w.gz;
    AddScaled(u, du, disl2 / kPi2);
  }
  if (disl3 != 0.0) {
    du[0] = -alp1 * w.ale - alp2 * q * qy;
    du[1] = -alp1 * w.alx - alp2 * q * qx;
    du[2] = w.tt / 2.0 - alp2 * (et * qx + xi * qy);
    du[3] = -alp1 * xy + alp2 * xi * q2 * w.y32;
    du[4] = -alp1 / r + alp2 * q2 / r3;
    du[5] = -alp1 * qy - alp2 * q * q2 * w.y32;
    du[6] = -alp1 * (cd / r + qy * sd) - alp2 * q * w.fy;
    du[7] = -alp1 * y * w.x11 - alp2 * q * w.gy;
    du[8] = alp1 * (d * w.x11 + xy * sd) + alp2 * q * w.hy;
    du[9] = alp1 * (sd / r - qy * cd) - alp2 * q * w.fz;
    du[10] = alp1 * d * w.x11 - alp2 * q * w.gz;
    du[11] = alp1 * (y * w.x11 + xy * cd) + alp2 * q * w.hz;
    AddScaled(u, du, disl3 / kPi2);
  }
}

void QZ_Earth_EHS::FiniteSourcePartB(const QZ_OkadaWork& w, double xi, double et, double q,
                                     double disl1, double disl2, double disl3, double* u) {
  std::memset(u, 0, 12 * sizeof(double));
  double du[12];
  const double alp3 = w.alp3, sd = w.sd, cd = w.cd, r = w.r, r3 = w.r3;
  const double xi2 = w.xi2, q2 = w.q2, y = w.y, d = w.d;
  // d is the vertical offset of the image corner, so rd stays positive as long as that corner is
  // not above the receiver and r is not zero. Both the logarithm and the divisions below depend on
  // it.
  const double rd = r + d;
  const double d11 = 1.0 / (r * rd);
  const double aj2 = xi * y / rd * d11;
  const double aj5 = -(d + y * y / rd) * d11;
  double ai3, ai4, ak1, ak3, aj3, aj6;
  // The exact comparison works because SetMediumConstants has already set a nearly vertical dip to
  // zero. Away from that limit the factor 1 / cdcd still magnifies rounding: at 89 degrees it is
  // about 3300.
  if (cd != 0.0) {
    if (xi == 0.0) {
      // The integral is odd in xi, so it is zero at the centre, where the arctangent below would
      // divide by xi.
      ai4 = 0.0;
    } else {
      const double x = std::sqrt(xi2 + q2);
      ai4 = 1.0 / w.cdcd *
            (xi / rd * w.sdcd +
             2.0 * std::atan((et * (x + q * cd) + x * (r + x) * sd) / (xi * (r + x) * cd)));
    }
    ai3 = (y * cd / rd - w.ale + sd * std::log(rd)) / w.cdcd;
    // The order is fixed: aj3 is built from ak1 and aj6 from ak3, and the values after the branch
    // are built from these in turn.
    ak1 = xi * (d11 - w.y11 * sd) / cd;
    ak3 = (q * w.y11 - y * d11) / cd;
    aj3 = (ak1 - aj2 * sd) / cd;
    aj6 = (ak3 - aj5 * sd) / cd;
  } else {
    // vertical fault: limit forms of the integrals
    const double rd2 = rd * rd;
    // Letting cd go to zero makes the numerators of the dipping forms vanish too, so these
    // expressions replace the quotients with their finite limits. They hold for sd = 1 and sd = -1
    // alike.
    ai3 = (et / rd + y * q / rd2 - w.ale) / 2.0;
    ai4 = xi * y / rd2 / 2.0;
    ak1 = xi * q / rd * d11;
    ak3 = sd / rd * (xi2 * d11 - 1.0);
    aj3 = -xi / rd2 * (q2 * d11 - 0.5);
    aj6 = -y / rd2 * (xi2 * d11 - 0.5);
  }
  const double xy = xi * w.y11;
  // From here on both branches share the same relations, since the remaining integrals follow from
  // the first ones and the dip. In the vertical case the cd terms drop out by themselves.
  const double ai1 = -xi / rd * cd - ai4 * sd;
  const double ai2 = std::log(rd) + ai3 * sd;
  const double ak2 = 1.0 / r + ak3 * sd;
  const double ak4 = xy * cd - ak1 * sd;
  const double aj1 = aj5 * cd - aj6 * sd;
  const double aj4 = -xy - aj2 * cd + aj3 * sd;
  const double qx = q * w.x11, qy = q * w.y11;
  if (disl1 != 0.0) {
    du[0] = -xi * qy - w.tt - alp3 * ai1 * sd;
    du[1] = -q / r + alp3 * y / rd * sd;
    du[2] = q * qy - alp3 * ai2 * sd;
    du[3] = xi2 * q * w.y32 - alp3 * aj1 * sd;
    du[4] = xi * q / r3 - alp3 * aj2 * sd;
    du[5] = -xi * q2 * w.y32 - alp3 * aj3 * sd;
    du[6] = -xi * w.fy - d * w.x11 + alp3 * (xy + aj4) * sd;
    du[7] = -w.ey + alp3 * (1.0 / r + aj5) * sd;
    du[8] = q * w.fy - alp3 * (qy - aj6) * sd;
    du[9] = -xi * w.fz - y * w.x11 + alp3 * ak1 * sd;
    du[10] = -w.ez + alp3 * y * d11 * sd;
    du[11] = q * w.fz + alp3 * ak2 * sd;
    AddScaled(u, du, disl1 / kPi2);
  }
  if (disl2 != 0.0) {
    const double sdcd = w.sdcd;
    du[0] = -q / r + alp3 * ai3 * sdcd;
    du[1] = -et * qx - w.tt - alp3 * xi / rd * sdcd;
    du[2] = q * qx + alp3 * ai4 * sdcd;
    du[3] = xi * q / r3 + alp3 * aj4 * sdcd;
    du[4] = et * q / r3 + qy + alp3 * aj5 * sdcd;
    du[5] = -q2 / r3 + alp3 * aj6 * sdcd;
    du[6] = -w.ey + alp3 * aj1 * sdcd;
    du[7] = -et * w.gy - xy * sd + alp3 * aj2 * sdcd;
    du[8] = q * w.gy + alp3 * aj3 * sdcd;
    du[9] = -w.ez - alp3 * ak3 * sdcd;
    du[10] = -et * w.gz - xy * cd - alp3 * xi * d11 * sdcd;
    du[11] = q * w.gz - alp3 * ak4 * sdcd;
    AddScaled(u, du, disl2 / kPi2);
  }
  if (disl3 != 0.0) {
    const double sdsd = w.sdsd;
    du[0] = q * qy - alp3 * ai3 * sdsd;
    du[1] = q * qx + alp3 * xi / rd * sdsd;
    du[2] = et * qx + xi * qy - w.tt - alp3 * ai4 * sdsd;
    du[3] = -xi * q2 * w.y32 - alp3 * aj4 * sdsd;
    du[4] = -q2 / r3 - alp3 * aj5 * sdsd;
    du[5] = q * q2 * w.y32 - alp3 * aj6 * sdsd;
    du[6] = q * w.fy - alp3 * aj1 * sdsd;
    du[7] = q * w.gy - alp3 * aj2 * sdsd;
    du[8] = -q * w.hy - alp3 * aj3 * sdsd;
    du[9] = q * w.fz + alp3 * ak3 * sdsd;
    du[10] = q * w.gz + alp3 * xi * d11 * sdsd;
    du[11] = -q * w.hz + alp3 * ak4 * sdsd;
    AddScaled(u, du, disl3 / kPi2);
  }
}

void QZ_Earth_EHS::FiniteSourcePartC(const QZ_OkadaWork& w, double xi, double et, double q,
                                     double z, double disl1, double disl2, double disl3,
                                     double* u) {
  std::memset(u, 0, 12 * sizeof(double));
  double du[12];
  const double alp4 = w.alp4, alp5 = w.alp5, sd = w.sd, cd = w.cd;
  const double sdsd = w.sdsd, cdcd = w.cdcd, sdcd = w.sdcd;
  const double r = w.r, r2 = w.r2, r3 = w.r3, r5 = w.r5, xi2 = w.xi2, et2 = w.et2, q2 = w.q2;
  const double y = w.y, d = w.d, x11 = w.x11, y11 = w.y11, x32 = w.x32, y32 = w.y32;
  // With d taken at the image corner, c is the depth of the edge this corner lies on, not the
  // reference depth. For a vertical fault at depth 10 with aw1 = 2 and aw2 = 3 it is 12 on the
  // lower edge and 7 on the upper.
  const double c = d + z;
  // Built on the cubes of x11 and y11, these factors are zero whenever the setter has zeroed those
  // on the extension of an edge, so the special case carries through without another test.
  const double x53 = (8.0 * r2 + 9.0 * r * xi + 3.0 * xi2) * x11 * x11 * x11 / r2;
  const double y53 = (8.0 * r2 + 9.0 * r * et + 3.0 * et2) * y11 * y11 * y11 / r2;
  const double h = q * cd - z;
  const double z32 = sd / r3 - h * y32;
  const double z53 = 3.0 * sd / r5 - h * y53;
  // y0 is the derivative of xi y11 to xi, and z0 plays the same part for xi z32. z0 needs z32 and
  // z53 to be ready, and qq below needs z0.
  const double y0 = y11 - xi2 * y32;
  const double z0 = z32 - xi2 * z53;
  const double ppy = cd / r3 + q * y32 * sd;
  const double ppz = sd / r3 - q * y32 * cd;
  const double qq = z * y32 + z32 + z0;
  const double qqy = 3.0 * c * d / r5 - qq * sd;
  const double qqz = 3.0 * c * y / r5 - qq * cd + q * y32;
  const double xy = xi * y11;
  const double qy = q * y11;
  // qr is computed locally, because the field of that name in w is set only on the point-source
  // path.
  const double qr = 3.0 * q / r5;
  const double cdr = (c + d) / r3;
  const double yy0 = y / r3 - y0 * cd;
  if (disl1 != 0.0) {
    du[0] = alp4 * xy * cd - alp5 * xi * q * z32;
    du[1] = alp4 * (cd / r + 2.0 * qy * sd) - alp5 * c * q / r3;
    du[2] = alp4 * qy * cd - alp5 * (c * et / r3 - z * y11 + xi2 * z32);
    du[3] = alp4 * y0 * cd - alp5 * q * z0;
    du[4] = -alp4 * xi * (cd / r3 + 2.0 * q * y32 * sd) + alp5 * c * xi * qr;
    du[5] = -alp4 * xi * q * y32 * cd + alp5 * xi * (3.0 * c * et / r5 - qq);
    du[6] = -alp4 * xi * ppy * cd - alp5 * xi * qqy;
    du[7] = alp4 * 2.0 * (d / r3 - y0 * sd) * sd - y / r3 * cd -
            alp5 * (cdr * sd - et / r3 - c * y * qr);
    du[8] = -alp4 * q / r3 + yy0 * sd + alp5 * (cdr * cd + c * d * qr - (y0 * cd + q * z0) * sd);
    du[9] = alp4 * xi * ppz * cd - alp5 * xi * qqz;
    du[10] = alp4 * 2.0 * (y / r3 - y0 * cd) * sd + d / r3 * cd - alp5 * (cdr * cd + c * d * qr);
    du[11] = yy0 * cd - alp5 * (cdr * sd - c * y * qr - y0 * sdsd + q * z0 * cd);
    AddScaled(u, du, disl1 / kPi2);
  }
  if (disl2 != 0.0) {
    du[0] = alp4 * cd / r - qy * sd - alp5 * c * q / r3;
    du[1] = alp4 * y * x11 - alp5 * c * et * q * x32;
    du[2] = -d * x11 - xy * sd - alp5 * c * (x11 - q2 * x32);
    du[3] = -alp4 * xi / r3 * cd + alp5 * c * xi * qr + xi * q * y32 * sd;
    du[4] = -alp4 * y / r3 + alp5 * c * et * qr;
    du[5] = d / r3 - y0 * sd + alp5 * c / r3 * (1.0 - 3.0 * q2 / r2);
    du[6] = -alp4 * et / r3 + y0 * sdsd - alp5 * (cdr * sd - c * y * qr);
    du[7] = alp4 * (x11 - y * y * x32) - alp5 * c * ((d + 2.0 * q * cd) * x32 - y * et * q * x53);
    du[8] = xi * ppy * sd + y * d * x32 + alp5 * c * ((y + 2.0 * q * sd) * x32 - y * q2 * x53);
    du[9] = -q / r3 + y0 * sdcd - alp5 * (cdr * cd + c * d * qr);
    du[10] = alp4 * y * d * x32 - alp5 * c * ((y - 2.0 * q * sd) * x32 + d * et * q * x53);
    du[11] =
        -xi * ppz * sd + x11 - d * d * x32 - alp5 * c * ((d - 2.0 * q * cd) * x32 - d * q2 * x53);
    AddScaled(u, du, disl2 / kPi2);
  }
  if (disl3 != 0.0) {
    // As in the point source, the tensile terms contain z apart from c, so their z derivatives
    // hold more than the change of d.
    du[0] = -alp4 * (sd / r + qy * cd) - alp5 * (z * y11 - q2 * z32);
    du[1] = alp4 * 2.0 * xy * sd + d * x11 - alp5 * c * (x11 - q2 * x32);
    du[2] = alp4 * (y * x11 + xy * cd) + alp5 * q * (c * et * x32 + xi * z32);
    du[3] =
        alp4 * xi / r3 * sd + xi * q * y32 * cd + alp5 * xi * (3.0 * c * et / r5 - 2.0 * z32 - z0);
    du[4] = alp4 * 2.0 * y0 * sd - d / r3 + alp5 * c / r3 * (1.0 - 3.0 * q2 / r2);
    du[5] = -alp4 * yy0 - alp5 * (3.0 * c * et * q / r5 - q * z0);
    du[6] = alp4 * (q / r3 + y0 * sdcd) + alp5 * (z / r3 * cd + c * d * qr - q * z0 * sd);
    du[7] = -alp4 * 2.0 * xi * ppy * sd - y * d * x32 +
            alp5 * c * ((y + 2.0 * q * sd) * x32 - y * q2 * x53);
    du[8] = -alp4 * (xi * ppy * cd - x11 + y * y * x32) +
            alp5 * (c * ((d + 2.0 * q * cd) * x32 - y * et * q * x53) + xi * qqy);
    du[9] = -et / r3 + y0 * cdcd - alp5 * (z / r3 * sd - c * y * qr - y0 * sdsd + q * z0 * cd);
    du[10] = alp4 * 2.0 * xi * ppz * sd - x11 + d * d * x32 -
             alp5 * c * ((d - 2.0 * q * cd) * x32 - d * q2 * x53);
    du[11] = alp4 * (xi * ppz * cd + y * d * x32) +
             alp5 * (c * ((y - 2.0 * q * sd) * x32 + d * et * q * x53) + xi * qqz);
    AddScaled(u, du, disl3 / kPi2);
  }
}

// ---- the two sources ------------------------------------------------------------

int QZ_Earth_EHS::OkadaPoint(double alpha, double x, double y, double z, double depth, double dip,
                             double pot1, double pot2, double pot3, double pot4, double* out) {
  // The solution holds for z at most zero. A receiver above the ground is evaluated 0.001 length
  // units below the surface instead, so z = 5 gives the field at -0.001, while z = 0 is kept as it
  // is.
  if (z > 0.0) z = -0.001;
  QZ_OkadaWork w;
  double u[12] = {0};
  double a[12], b[12], c[12];
  SetMediumConstants(w, alpha, dip);

  // real source
  double dd = depth + z;
  // The real source lies depth + z from the receiver vertically and the image depth - z: with
  // depth 10 and z = -4 these are 6 and 14.
  SetPointSourceConstants(w, x, y, dd);
  if (w.r == 0.0) {
    std::memset(out, 0, 12 * sizeof(double));
    return 1;
  }
  PointSourcePartA(w, x, y, dd, pot1, pot2, pot3, pot4, a);
  // The real source enters as minus part A. Its d grows with z while part A's last triple assumes
  // that it shrinks, so the two signs cancel there and those three entries are added.
  for (int i = 0; i < 9; ++i) u[i] -= a[i];
  for (int i = 9; i < 12; ++i) u[i] += a[i];

  // image source
  dd = depth - z;
  SetPointSourceConstants(w, x, y, dd);
  if (w.r == 0.0) {  // only when the source itself lies at the surface point
    std::memset(out, 0, 12 * sizeof(double));
    return 1;
  }
  // A is evaluated again because w now holds the image geometry; B and C exist for the image only.
  PointSourcePartA(w, x, y, dd, pot1, pot2, pot3, pot4, a);
  PointSourcePartB(w, x, y, dd, z, pot1, pot2, pot3, pot4, b);
  PointSourcePartC(w, x, y, dd, z, pot1, pot2, pot3, pot4, c);
  for (int i = 0; i < 12; ++i) {
    // The displacement contains z times part C, so by the product rule its z derivative is z times
    // the derivative of C plus C itself. The second piece does not vanish at the surface, where z
    // = 0 removes the first.
    u[i] += a[i] + b[i] + z * c[i];
    if (i >= 9) u[i] += c[i - 9];
  }
  std::memcpy(out, u, 12 * sizeof(double));
  return 0;
}

int QZ_Earth_EHS::OkadaRectangle(double alpha, double x, double y, double z, double depth,
                                 double dip, double al1, double al2, double aw1, double aw2,
                                 double disl1, double disl2, double disl3, double* out) {
  if (z > 0.0) z = -0.001;
  QZ_OkadaWork w;
  double u[12] = {0};
  double a[12], b[12], c[12], du[12];
  SetMediumConstants(w, alpha, dip);
  const double sd = w.sd, cd = w.cd;
  // The rectangle reaches from -al1 to al2 along strike, so these are the receiver's offsets from
  // its two ends. They serve both sources, as mirroring in the surface only moves the depth.
  const double xi[2] = {x + al1, x - al2};

  // real source
  double d = depth + z;
  double p = y * cd + d * sd;
  double q = y * sd - d * cd;
  // Index 0 is the edge aw1 down the dip from the reference point and index 1 the one aw2 up the
  // dip.
  double et[2] = {p + aw1, p - aw2};
  // Offsets of opposite sign, or a zero, mean that the receiver lies between the ends, the ends
  // included. With al1 = 2 and al2 = 5, x = 1 gives 3 * -4 and is inside, x = 6 gives 8 * 1 and is
  // not.
  const bool alongStrike = (x + al1) * (x - al2) <= 0.0;
  const bool alongDip = (p + aw1) * (p - aw2) <= 0.0;

  // A receiver on an edge line sits on the dislocation itself: the field is not
  // defined there (at a corner the terms are not even finite). Answer zeros with
  // the count, as the published routine does, so nothing spreads into grids.
  int singular = 0;
  // The count goes over corner combinations, not edges: with sides of non-zero length, a receiver
  // in the middle of an edge gives 2 and one at a corner gives 3. On the extension of an edge
  // beyond its ends it stays 0, and the setter's special forms take over.
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      if (std::fabs(q) <= kSingularEps && ((alongStrike && std::fabs(et[k]) <= kSingularEps) ||
                                           (alongDip && std::fabs(xi[j]) <= kSingularEps)))
        ++singular;
  if (singular > 0) {
    std::memset(out, 0, 12 * sizeof(double));
    return singular;
  }

  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 2; ++j) {
      SetFiniteSourceConstants(w, xi[j], et[k], q, sd, cd);
      if (w.r == 0.0) return Singular(out);  // within the coordinate clamp of a corner
      FiniteSourcePartA(w, xi[j], et[k], q, disl1, disl2, disl3, a);
      // Steps through the four triples, turning each from the fault frame into the axes of the
      // half-space and negating it, since the real source counts as minus part A.
      for (int i = 0; i < 12; i += 3) {
        du[i] = -a[i];
        du[i + 1] = -a[i + 1] * cd + a[i + 2] * sd;
        du[i + 2] = -a[i + 1] * sd - a[i + 2] * cd;
      }
      // Turns the sign of the z derivatives back, because d = depth + z grows with z for the real
      // source.
      du[9] = -du[9];
      du[10] = -du[10];
      du[11] = -du[11];
      // The corner sum is f(0,0) - f(0,1) - f(1,0) + f(1,1). Anything that depends on xi alone or
      // et alone drops out, which the replaced logarithms in SetFiniteSourceConstants rely on.
      const double sign = (j + k == 1) ? -1.0 : 1.0;  // j + k = 3 in one-based counting
      for (int i = 0; i < 12; ++i) u[i] += sign * du[i];
    }
  }

  // image source
  d = depth - z;
  p = y * cd + d * sd;
  q = y * sd - d * cd;
  et[0] = p + aw1;
  et[1] = p - aw2;
  for (int k = 0; k < 2; ++k) {
    for (int j = 0; j < 2; ++j) {
      // The dip has not changed, so the medium constants in w still apply and only the corner
      // geometry is refilled, now with the image's q and et.
      SetFiniteSourceConstants(w, xi[j], et[k], q, sd, cd);
      if (w.r == 0.0) return Singular(out);
      FiniteSourcePartA(w, xi[j], et[k], q, disl1, disl2, disl3, a);
      FiniteSourcePartB(w, xi[j], et[k], q, disl1, disl2, disl3, b);
      FiniteSourcePartC(w, xi[j], et[k], q, z, disl1, disl2, disl3, c);
      for (int i = 0; i < 12; i += 3) {
        du[i] = a[i] + b[i] + z * c[i];
        du[i + 1] =
            (a[i + 1] + b[i + 1] + z * c[i + 1]) * cd - (a[i + 2] + b[i + 2] + z * c[i + 2]) * sd;
        // In the vertical component part C enters with the opposite sign to the horizontal ones,
        // as A + B - z C after rotation.
        du[i + 2] =
            (a[i + 1] + b[i + 1] - z * c[i + 1]) * sd + (a[i + 2] + b[i + 2] - z * c[i + 2]) * cd;
      }
      // The product rule again: part C itself, rotated, joins the z derivatives. The third line
      // subtracts because z C is subtracted in the vertical component.
      du[9] += c[0];
      du[10] += c[1] * cd - c[2] * sd;
      du[11] -= c[1] * sd + c[2] * cd;
      const double sign = (j + k == 1) ? -1.0 : 1.0;
      for (int i = 0; i < 12; ++i) u[i] += sign * du[i];
    }
  }
  std::memcpy(out, u, 12 * sizeof(double));
  return 0;
}

// The field is static, so the time argument has no influence. The result is the singular count: 0
// for a valid field, 1 with zeros in out when the receiver coincides with the source.
int QZ_Earth_EHS::PointDislocation(double alpha, double x, double y, double z, double /*time*/,
                                   double depth, double dip, double pot1, double pot2, double pot3,
                                   double pot4, double* out) {
  return OkadaPoint(alpha, x, y, z, depth, dip, pot1, pot2, pot3, pot4, out);
}

// Static as well, with time ignored. A non-zero result means that the receiver lies on an edge or
// within the clamp of a corner and that out holds zeros, so callers can tell this from a field
// that is really zero.
int QZ_Earth_EHS::Dislocation(double alpha, double x, double y, double z, double /*time*/,
                              double depth, double dip, double al1, double al2, double aw1,
                              double aw2, double disl1, double disl2, double disl3, double* out) {
  return OkadaRectangle(alpha, x, y, z, depth, dip, al1, al2, aw1, aw2, disl1, disl2, disl3, out);
}
