#include "faults/DislocationField.h"

#include <algorithm>
#include <cmath>

#include "earth/Earth.h"
#include "earth/OkadaBatch.h"
#include "faults/FaultPatch.h"

namespace lv_faults {

void HalfSpaceAtReceivers(double alpha, const QZ_DislocationSetup& s, int n, const double* X,
                          const double* Y, const double* Z, double* out) {
  QZ_OkadaRectangleSource rect;
  rect.alpha = alpha;
  rect.depth = s.depth;
  rect.dip = s.dip;
  rect.al1 = s.halfLength1;
  rect.al2 = s.halfLength2;
  rect.aw1 = s.halfWidth1;
  rect.aw2 = s.halfWidth2;
  rect.disl1 = s.slipStrike;
  rect.disl2 = s.slipDip;
  rect.disl3 = s.slipOpen;
  QZ_OkadaPointSource point;
  point.alpha = alpha;
  point.depth = s.depth;
  point.dip = s.dip;
  point.pot4 = s.inflation;
  const bool inflate = std::fabs(s.inflation) > 1e-10;
  // Fixed blocks, so the result of a receiver does not depend on the number
  // of threads; the solutions keep no state between calls. Blocks go to
  // whichever thread is free: on a shared machine a thread held back by the
  // system delays no one but itself.
  constexpr int kBlock = 256;
  const int blocks = (n + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(dynamic, 2) if (blocks > 1)
  for (int b = 0; b < blocks; ++b) {
    const int first = b * kBlock, count = std::min(kBlock, n - first);
    double* o = out + 12 * static_cast<long>(first);
    QZ_OkadaRectangleBatch(rect, count, X + first, Y + first, Z + first, o);
    if (inflate) {
      double p[12 * kBlock];
      QZ_OkadaPointBatch(point, count, X + first, Y + first, Z + first, p);
      for (int k = 0; k < 12 * count; ++k) o[k] += p[k];
    }
  }
}

void SourceAtReceivers(QZ_Earth* earth, double dt, const QZ_DislocationSetup& s, int n,
                       const double* X, const double* Y, const double* Z, double* out) {
  const double alpha = earth->alpha;
  if (earth->GetModelType() == 1) {
    HalfSpaceAtReceivers(alpha, s, n, X, Y, Z, out);
    return;
  }
  const bool inflate = std::fabs(s.inflation) > 1e-10;
  for (int r = 0; r < n; ++r) {
    double* o = out + 12 * static_cast<long>(r);
    earth->Dislocation(alpha, X[r], Y[r], Z[r], dt, s.depth, s.dip, s.halfLength1, s.halfLength2,
                       s.halfWidth1, s.halfWidth2, s.slipStrike, s.slipDip, s.slipOpen, o);
    if (inflate) {
      double p[12];
      if (earth->PointDislocation(alpha, X[r], Y[r], Z[r], dt, s.depth, s.dip, 0, 0, 0, s.inflation,
                                  p) == QZ_Earth::kUnsupportedSource) {
        ++earth->unsupportedSourceCount;
        continue;
      }
      for (int k = 0; k < 12; ++k) o[k] += p[k];
    }
  }
}

}  // namespace lv_faults
