#include "earth/Earth.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// ---- base -------------------------------------------------------------------------

QZ_Earth::~QZ_Earth() { QZ_Earth::ClearLayers(); }

void QZ_Earth::ClearLayers() {
  layers.clear();
  layers.shrink_to_fit();
  layerCount = 0;
}

int QZ_Earth::SetLayerCount(int n) {
  ClearLayers();
  if (n < 0 || n > std::numeric_limits<int>::max() - 4) throw std::bad_alloc();
  layerCount = n;
  layers.assign(static_cast<size_t>(n) + 4, QZ_EarthLayer{});
  for (int i = 0; i <= n; ++i) {
    QZ_EarthLayer& l = layers[i];
    l.lambda = lambda;
    l.mu = mu;
    l.density[QZ_EarthLayer::kLayer] = density;
  }
  return n;
}

int QZ_Earth::GetVelocityRange(float& vpMax, float& vFast, float& vSlow) const {
  double vp = 0.0, vsMin = 0.0;
  const int n = std::min<int>(layerCount, static_cast<int>(layers.size()) - 1);
  for (int i = 0; i <= n; ++i) {
    const QZ_EarthLayer& l = layers[i];
    if (i == 0 || l.vp[QZ_EarthLayer::kTop] > vp) vp = l.vp[QZ_EarthLayer::kTop];
    if (i == 0 || l.vs[QZ_EarthLayer::kTop] < vsMin) vsMin = l.vs[QZ_EarthLayer::kTop];
  }
  vpMax = static_cast<float>(vp);
  vFast = static_cast<float>(0.8 * vsMin);
  vSlow = static_cast<float>(0.6 * vsMin);
  return 1;
}

bool QZ_Earth::ReportIncomplete() {
  const int skipped = skippedPatchCount.exchange(0);
  const int unsupported = unsupportedSourceCount.exchange(0);
  if (skipped <= 0 && unsupported <= 0) return false;
  std::string text;
  if (skipped > 0)
    text += platform::StrFormat(
        "%d source patches lay outside the depths or distances of the Green-function tables "
        "and were left out of the result.\n",
        skipped);
  if (unsupported > 0)
    text += platform::StrFormat(
        "This earth model gives no point-source response: %d point sources were answered with "
        "zeros.\n",
        unsupported);
  platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONWARNING);
  return true;
}

// ---- homogeneous half-space ---------------------------------------------------------

QZ_Earth_EHS::QZ_Earth_EHS(double lambda_, double mu_, double density_) {
  lambda = lambda_;
  mu = mu_;
  density = density_;
  QZ_Earth_EHS::SetLayerCount(1);
  QZ_Earth_EHS::UpdateConstants();
}

QZ_Earth_EHS::~QZ_Earth_EHS() = default;

QZ_Earth_EHS* QZ_Earth_EHS::UpdateConstants() {
  skippedPatchCount = 0;
  alpha = (lambda + mu) / (lambda + 2.0 * mu);
  poisson = lambda / 2.0 / (lambda + mu);
  youngModulus = mu * (3.0 * lambda + 2.0 * mu) / (lambda + mu);
  bulkModulus = youngModulus / (3.0 * (1.0 - 2.0 * poisson));
  invMu = 1.0 / mu;
  muOverLambdaMu = mu / (lambda + mu);
  invLambdaMu = 1.0 / (lambda + mu);
  pModulus = lambda + 2.0 * mu;
  pModulusOverLambdaMu = pModulus * invLambdaMu;
  pModulusOverLambdaMuMu = pModulusOverLambdaMu * invMu;
  if (layers.size() >= 2) {
    QZ_EarthLayer& l = layers[0];
    l.vp[QZ_EarthLayer::kLayer] = std::sqrt((lambda + 2.0 * mu) / density);
    l.vs[QZ_EarthLayer::kLayer] = std::sqrt(mu / density);
    l.Alfa = 1.0;
    layers[1] = layers[0];
  }
  return this;
}

void QZ_Earth_EHS::StrainToStress(const double* e, double* s) const {
  const double tr = e[0] + e[1] + e[2];
  s[0] = 2.0 * mu * e[0] + lambda * tr;
  s[1] = 2.0 * mu * e[1] + lambda * tr;
  s[2] = 2.0 * mu * e[2] + lambda * tr;
  s[3] = 2.0 * mu * e[3];
  s[4] = 2.0 * mu * e[4];
  s[5] = 2.0 * mu * e[5];
}

std::string QZ_Earth_EHS::Describe(int /*option*/) {
  // The moduli are printed in GPa, so the unit must say so.
  return platform::StrFormat("HEHS: Lamda=%.2GGPa, G=%.2fGPa, Ro=%.0fkg/m^3\n", lambda * 1e-9,
                             mu * 1e-9, density);
}

int QZ_Earth_EHS::GetLayerAtDepth(double /*z*/, QZ_EarthLayer& out) {
  out.topDepth = 0.0;
  out.density[QZ_EarthLayer::kLayer] = density;
  out.lambda = lambda;
  out.mu = mu;
  out.alpha = alpha;
  out.Eta_k = 0.0;
  out.Eta_m = 0.0;
  out.Alfa = 1.0;
  return 0;
}

int QZ_Earth_EHS::ReadModel(const std::string& /*path*/) { return 0; }

int QZ_Earth_EHS::RefineBySpline(QZ_MultiVarObj& /*table*/, int /*a*/, int /*b*/) { return 0; }

void QZ_Earth_EHS::VerticalPointForce(double force, double x, double y, double z,
                                      double* out) const {
  // Boussinesq: load positive downward at the surface origin. With R the
  // distance, the displacement is
  //   ux = -c x (z/(mu R^3) + 1/((l+mu) R (R-z))), uy likewise,
  //   uz = -c (z^2/(mu R^3) + (l+2mu)/((l+mu) mu R)).
  const double c = force / (4.0 * kPi);
  const double r2 = x * x + y * y + z * z;
  const double r = std::sqrt(r2);
  const double ir = 1.0 / r;
  const double ir3 = ir * ir * ir;
  const double ir5 = ir3 * ir * ir;
  const double rz = r - z;
  const double irz = 1.0 / rz;
  // f = z/(mu R^3) + 1/((l+mu) R (R - z)); g = R (R - z)
  const double f = z * invMu * ir3 + invLambdaMu * ir * irz;
  // derivatives of 1/(R (R - z)): d/dx = -x (2R - z)/(R^3 (R-z)^2) ; d/dz = 1/(R^3 (R - z)) ... see
  // below
  const double h = ir * irz;                                  // 1/(R (R-z))
  const double hx_over_x = -(2.0 * r - z) * ir3 * irz * irz;  // (dh/dx)/x
  const double hz =
      ir3;  // d/dz [1/(R(R-z))] = (R(R-z))^-2 (R - z - z (R-z)/R) ... simplifies to 1/R^3
  (void)h;
  // d/dx (z/R^3) = -3 x z / R^5 ; d/dz (z/R^3) = 1/R^3 - 3 z^2/R^5
  const double fx_over_x = -3.0 * z * invMu * ir5 + invLambdaMu * hx_over_x;
  const double fz = invMu * (ir3 - 3.0 * z * z * ir5) + invLambdaMu * hz;
  // uz = -c w with w = z^2/(mu R^3) + pm/R, pm = (l+2mu)/((l+mu) mu)
  const double pm = pModulusOverLambdaMuMu;
  const double w = z * z * invMu * ir3 + pm * ir;
  const double wx_over_x = -3.0 * z * z * invMu * ir5 - pm * ir3;
  const double wz = invMu * (2.0 * z * ir3 - 3.0 * z * z * z * ir5) - pm * z * ir3;

  out[0] = -c * x * f;
  out[1] = -c * y * f;
  out[2] = -c * w;
  // d/dx
  out[3] = -c * (f + x * x * fx_over_x);
  out[4] = -c * y * x * fx_over_x;
  out[5] = -c * x * wx_over_x;
  // d/dy
  out[6] = out[4];
  out[7] = -c * (f + y * y * fx_over_x);
  out[8] = -c * y * wx_over_x;
  // d/dz
  out[9] = -c * x * fz;
  out[10] = -c * y * fz;
  out[11] = -c * wz;
}

void QZ_Earth_EHS::HorizontalPointForce(double force, double x, double y, double z,
                                        double* out) const {
  // Cerruti: force in +x at the surface origin. With c = F/(4 pi mu R) and
  // m = mu/(l+mu):
  //   ux = c (1 + x^2/R^2 + m (R/(R-z) - x^2/(R-z)^2))
  //   uy = c (x y/R^2 - m x y/(R-z)^2)
  //   uz = c (x z/R^2 - m x/(R-z))
  const double m = muOverLambdaMu;
  const double k = force / (4.0 * kPi * mu);
  const double r2 = x * x + y * y + z * z;
  const double r = std::sqrt(r2);
  const double ir = 1.0 / r;
  const double ir2 = ir * ir;
  const double ir3 = ir2 * ir;
  const double s = r - z;  // R - z
  const double is = 1.0 / s;
  const double is2 = is * is;
  const double is3 = is2 * is;
  // derivatives of R and s = R - z
  const double rx = x * ir, ry = y * ir, rz = z * ir;
  const double sx = rx, sy = ry, sz = rz - 1.0;

  // bracket terms B1 = 1 + x^2/R^2 + m (R/s - x^2/s^2), B2 = x y/R^2 - m x y/s^2,
  // B3 = x z/R^2 - m x/s ; u_i = k B_i / R
  const double b1 = 1.0 + x * x * ir2 + m * (r * is - x * x * is2);
  const double b2 = x * y * ir2 - m * x * y * is2;
  const double b3 = x * z * ir2 - m * x * is;
  // partial derivatives of 1/R^2, R/s, 1/s^2, 1/s
  auto dInvR2 = [&](double ri) { return -2.0 * ri * ir3; };
  auto dRoverS = [&](double ri, double si) { return ri * is - r * si * is2; };
  auto dInvS2 = [&](double si) { return -2.0 * si * is3; };
  auto dInvS = [&](double si) { return -si * is2; };

  const double rr[3] = {rx, ry, rz};
  const double ss[3] = {sx, sy, sz};
  double db1[3], db2[3], db3[3];
  for (int i = 0; i < 3; ++i) {
    const double ex = (i == 0), ey = (i == 1), ez = (i == 2);
    db1[i] = 2.0 * x * ex * ir2 + x * x * dInvR2(rr[i]) +
             m * (dRoverS(rr[i], ss[i]) - 2.0 * x * ex * is2 - x * x * dInvS2(ss[i]));
    db2[i] = (ex * y + x * ey) * ir2 + x * y * dInvR2(rr[i]) -
             m * ((ex * y + x * ey) * is2 + x * y * dInvS2(ss[i]));
    db3[i] = (ex * z + x * ez) * ir2 + x * z * dInvR2(rr[i]) - m * (ex * is + x * dInvS(ss[i]));
  }
  const double kr = k * ir;
  out[0] = kr * b1;
  out[1] = kr * b2;
  out[2] = kr * b3;
  for (int i = 0; i < 3; ++i) {
    // d(k B/R)/dxi = k (dB/R - B R_i/R^2)
    out[3 + 3 * i] = k * (db1[i] * ir - b1 * rr[i] * ir2);
    out[4 + 3 * i] = k * (db2[i] * ir - b2 * rr[i] * ir2);
    out[5 + 3 * i] = k * (db3[i] * ir - b3 * rr[i] * ir2);
  }
}

int QZ_Earth_EHS::AreaLoad(double x, double y, double z, double x1, double x2, double y1, double y2,
                           double height, double* out) {
  const double force = (x2 - x1) * (y2 - y1) * height * 0.098;
  VerticalPointForce(force, x, y, z, out);
  return 1;
}
