#pragma once
// The one place where fault sums meet the earth model: one rectangular source
// (with its optional point inflation) evaluated over an array of receivers
// given in the source's local axes. Grid and table paths call only this; the
// half-space runs through the many-receiver form of its solutions.
struct QZ_DislocationSetup;
class QZ_Earth;

namespace lv_faults {

// out receives 12 doubles per receiver (ux, uy, uz and the nine derivatives
// in the earth model's order), overwritten. With the homogeneous half-space
// the receivers are evaluated in parallel; other models run serially through
// their own operations. dt is the time since the source's origin (s).
// The homogeneous half-space (rectangle and, when given, point inflation)
// whatever the caller's model, in parallel over the receivers.
void HalfSpaceAtReceivers(double alpha, const QZ_DislocationSetup& s, int n, const double* X,
                          const double* Y, const double* Z, double* out);

void SourceAtReceivers(QZ_Earth* earth, double dt, const QZ_DislocationSetup& s, int n,
                       const double* X, const double* Y, const double* Z, double* out);

// Rotates local displacement and derivatives (12 values) to map axes with the
// source's horizontal strike direction (sx, sy): displacement and the six
// strain components xx, yy, zz, yz, xz, xy. Inline: the grid and table sums
// call it once per receiver and source.
inline void LocalToMap(const double* u, double sx, double sy, double* disp, double* strain) {
  disp[0] = u[0] * sx - u[1] * sy;
  disp[1] = u[0] * sy + u[1] * sx;
  disp[2] = u[2];
  // u[3..11]: dux/dx duy/dx duz/dx dux/dy duy/dy duz/dy dux/dz duy/dz duz/dz
  const double xx = u[3], yy = u[7], zz = u[11];
  const double yz = 0.5 * (u[10] + u[8]), xz = 0.5 * (u[9] + u[5]), xy = 0.5 * (u[6] + u[4]);
  // The strain tensor turned about z by (c, s) = (sx, -sy).
  const double c = sx, s = -sy;
  strain[0] = c * c * xx + s * s * yy + 2 * c * s * xy;
  strain[1] = s * s * xx + c * c * yy - 2 * c * s * xy;
  strain[2] = zz;
  strain[3] = c * yz - s * xz;
  strain[4] = s * yz + c * xz;
  strain[5] = -c * s * xx + c * s * yy + (c * c - s * s) * xy;
}

}  // namespace lv_faults
