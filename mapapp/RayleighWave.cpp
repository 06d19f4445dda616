/*
 * Finds the Rayleigh-wave speed of a half-space by bisection and tabulates the wave's strain
 * against depth. The two parts are independent: the profile uses the object's own c, which need
 * not be the root for its alpha and beta.
 */
#include "mapapp/RayleighWave.h"

#include <cmath>
#include <cstdio>

#include "core/DataVar.h"
#include "core/MultiVar.h"

double QZ_RayleighWave::HalfSpaceVelocity(double a, double b) {
  // The negated comparisons turn a NaN away too.
  if (!(b > 0) || !(a > b) || !std::isfinite(a)) return 0;
  // R(x) with x = c/b: negative just below 1, positive near 0 after the
  // factor x^-2 is removed; bisection on (1e-6, 1).
  auto r = [a, b](double x) {
    const double e = x * x;
    const double ra = std::sqrt(1 - e * b * b / (a * a));
    const double rb = std::sqrt(1 - e);
    return (2 - e) * (2 - e) - 4 * ra * rb;
  };
  double lo = 1e-6, hi = 1 - 1e-15;
  if (r(lo) * r(hi) > 0) return 0;
  // Each pass halves the bracket, so about 50 suffice. For a = 8660 and b = 5000 the root is x =
  // 0.919, about 4597 m/s.
  for (int i = 0; i < 200 && hi - lo > 1e-15; ++i) {
    const double m = 0.5 * (lo + hi);
    (r(lo) * r(m) <= 0 ? hi : lo) = m;
  }
  return 0.5 * (lo + hi) * b;
}

bool QZ_RayleighWave::DepthProfile(QZ_MultiVarObj* table, float maxDepthKm) const {
  // c < beta < alpha keeps both square roots below real and rb above 0, which is a divisor.
  if (!table || !(c > 0) || !(beta > c) || !(alpha > beta) || !(T > 0) || !(maxDepthKm >= 0) ||
      !std::isfinite(maxDepthKm))
    return false;
  constexpr int kRows = 100;
  if (!table->Allocate(5, kRows) || table->GetRowCapacity() < kRows) return false;
  // The last row lies one step short of the full depth: 50 km gives steps of 500 m and ends at
  // 49.5 km.
  const double step = double(maxDepthKm) * 1000.0 / kRows;
  const double omega = 6.283185307179586 / T;
  const double k = omega / c;  // wavenumber
  const double e = c * c / (beta * beta);
  const double ra = std::sqrt(1 - c * c / (alpha * alpha));  // c * qa
  const double rb = std::sqrt(1 - e);                        // c * qb
  const double g = 1 - e / 2;
  // Normalised by D so that the vertical displacement is 1 at the surface.
  const double d = ra - g / rb;
  double** col = table->GetColumns();
  for (int i = 0; i < kRows; ++i) {
    const double z = -i * step;  // negative below the surface
    // The fields decay with depth.
    const double pa = std::exp(k * ra * z);
    const double pb = std::exp(k * rb * z);
    const double err = -k * (pa - g * pb) / d;
    const double ezz = k * (ra * ra * pa - g * pb) / d;
    // At z = 0 this is 0 just when g * g = ra * rb, the Rayleigh equation; another c leaves a
    // shear strain at the surface.
    const double erz = 0.5 * k * (2 * ra * pa - g * (rb + 1 / rb) * pb) / d;
    col[0][i] = z / 1000.0;
    col[1][i] = err;
    col[2][i] = ezz;
    col[3][i] = err + ezz;
    col[4][i] = erz;
  }
  table->columnCount = 5;
  table->dataRowCount = kRows;
  table->vars[0].Set(kRows, -double(maxDepthKm), 0, "Z", "km", 1);
  const char* names[4] = {"fErr_", "fEzz_", "fDilat_", "fErz_"};
  for (int j = 0; j < 4; ++j) table->vars[size_t(j + 1)].Set(kRows, 0, 1, names[j], " ", 2);
  table->header[0] = "Strain of a Rayleigh wave in a half-space, per metre of surface uz";
  char line[160];
  std::snprintf(line, sizeof line, "Vp=%.0f m/s, Vs=%.0f m/s, c=%.0f m/s, T=%.2f s", alpha, beta, c,
                T);
  table->header[1] = line;
  table->headerCount = 2;
  return true;
}
