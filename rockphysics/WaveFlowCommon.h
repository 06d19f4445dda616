#pragma once
// What the wave-induced-flow model files share, private to them: pi and the
// imaginary unit, the rows a range gives a table, a floored log10, the
// quantity a family table plots of a result, the Biot moduli of a frame with
// a fluid and the axes of a family table (in WaveFlowModels.cpp).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

#include "core/Range.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/WaveFlowModels.h"

class QZ_MultiVarObj;

using cplx = std::complex<double>;

inline constexpr double kWaveFlowPi = 3.14159265358979323846;
inline const cplx kWaveFlowI(0.0, 1.0);

// Rows of a range text, never more than the table holds.
inline int RangeRows(QZ_Range& r, QZ_MultiVarObj*, int limit) {
  return std::max(0, std::min(r.count, limit));
}

inline double Log10Floor(double v) { return std::log10(std::max(v, 1e-5)); }

// The quantity a family table plots of one model result (its plot type):
// 0 r.v[1], 1 r.v[5], 2 log10 of r.v[5], 3 r.v[0], 4 log10 of r.v[4].
inline double PlotQuantity(const QZ_LDMResult& r, int type) {
  switch (type) {
    case 0: return r.v[1];
    case 1: return r.v[5];
    case 2: return Log10Floor(r.v[5]);
    case 3: return r.v[0];
    case 4: return Log10Floor(r.v[4]);
    default: return 0;
  }
}

// Biot modulus and saturated P modulus of the frame with a fluid of modulus Kf.
inline void BiotModuli(const QZ_RockFluidSet& s, double Kf, double& M, double& H) {
  const double g = 1 - s.Kd / s.Ks, L = s.Kd + 4 * s.Gd / 3;
  M = 1 / ((g - s.porosity) / s.Ks + s.porosity / Kf);
  H = g * g * M + L;
}
// Axes of a family table: saturation or frequency rows (first column), one
// column per family member of the position variable `name` (cm).
void SetFamilyAxes(QZ_MultiVarObj* t, int n, const QZ_Range& rows, bool vsSw,
                   const QZ_Range& family, int members, const char* name);
