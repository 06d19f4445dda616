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
// strain components xx, yy, zz, yz, xz, xy.
void LocalToMap(const double* u12, double sx, double sy, double* disp3, double* strain6);

}  // namespace lv_faults
