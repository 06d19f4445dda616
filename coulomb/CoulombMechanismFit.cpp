// How well the nodal planes of observed focal mechanisms suit slip in the
// engine's regional stress: misfit of the rake to the direction of largest
// shear, tensor correlation of observed and predicted slip, slip tendency
// and the pore pressure each plane needs to fail.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "earth/PointSource.h"
#include "maplayers/EQMT.h"

namespace {

constexpr double kMechFitDeg = 57.29577951308232;

// Normalised inner product of the moment tensors of (strike, dip, rake) and
// (strike, dip, predicted rake), angles in degrees.
double MechFitTensorCorrelation(double s, double d, double r, double rp) {
  double a[3][3], b[3][3];
  BuildMomentTensor(0, 0, s, d, r, a);
  BuildMomentTensor(0, 0, s, d, rp, b);
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      ab += a[i][j] * b[i][j];
      aa += a[i][j] * a[i][j];
      bb += b[i][j] * b[i][j];
    }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

int QZ_Coulomb::MechanismStressFit(std::vector<QZ_EQMT*>* list, QZ_MultiVarObj& t) {
  if (!list) return 0;
  int n = 0;
  for (const QZ_EQMT* m : *list) {
    if (m->eventState <= -2) break;
    if (m->eventState != -1) ++n;
  }
  if (!t.Allocate(22, n + 4)) return 0;
  double** c = t.GetColumns();
  const float depth0 = referenceDepthKm;
  const double mu = receiver.friction;
  int row = 0;
  for (QZ_EQMT* m : *list) {
    if (m->eventState <= -2) break;
    if (m->eventState == -1) continue;
    c[0][row] = row;
    c[1][row] = m->eventLongitude;
    c[2][row] = m->eventLatitude;
    c[3][row] = m->eventDepthKm;
    c[4][row] = m->Mw;
    referenceDepthKm = float(std::max(m->eventDepthKm, 0.001));  // no zero-depth division
    LithostaticStress(2);
    double ct[2] = {}, st[2] = {}, pf[2] = {};
    for (int k = 0; k < 2; ++k) {
      const QZ_NodalPlane& p = k == 0 ? m->plane1 : m->plane2;
      double shear = 0, normal = 0, rp = 0;
      st[k] = SlipTendencyHydrostatic(regional.data(), mu, p.strike, p.dip, &shear, &normal, &rp);
      const double s = p.strike * kMechFitDeg, d = p.dip * kMechFitDeg, r = p.rake * kMechFitDeg;
      // The misfit angle between the observed and the predicted rake, the
      // short way round: 170 against -170 degrees is 20.
      double phi = std::fmod(std::fabs(r - rp * kMechFitDeg), 360.0);
      if (phi > 180) phi = 360 - phi;
      ct[k] = MechFitTensorCorrelation(s, d, r, rp * kMechFitDeg);
      pf[k] = mu != 0 ? (mu * normal - shear) / mu : 0.0;
      const int c0 = 8 + 7 * k;
      c[c0][row] = s;
      c[c0 + 1][row] = d;
      c[c0 + 2][row] = r;
      c[c0 + 3][row] = phi;
      c[c0 + 4][row] = ct[k];
      c[c0 + 5][row] = st[k];
      c[c0 + 6][row] = pf[k];
    }
    if (ct[1] < ct[0]) {
      c[5][row] = 1;
      c[6][row] = st[0];
      c[7][row] = pf[0];
    } else {
      // "Flt" names the better plane; the layer's mechanisms keep their order.
      c[5][row] = 2;
      c[6][row] = st[1];
      c[7][row] = pf[1];
    }
    const int better = ct[1] < ct[0] ? 0 : 1;
    m->fitAngle = float(c[11 + 7 * better][row]);
    m->porePressure = float(pf[better]);
    ++row;
  }
  referenceDepthKm = depth0;
  LithostaticStress(2);
  QZ_Var1D* v = t.GetVariables();
  v[0].Set(n, 0, n, "#", "", 1);
  v[1].Set(n, 0, 360, "Lon", "deg", 0);
  v[2].Set(n, -90, 90, "Lat", "deg", 0);
  v[3].Set(n, 0, 100, "H", "km", 0);
  v[4].Set(n, 0, 10, "M", "", 0);
  v[5].Set(n, 0, 5, "Flt", "", 0);
  v[6].Set(n, 0, 1, "ST", "", 2);
  v[7].Set(n, 0, 50, "Pf", "", 2);
  static const char* const names[2][7] = {{"Str1", "Dip1", "Rak1", "Phi1", "CT1", "ST1", "Pf1"},
                                          {"Str2", "Dip2", "Rak2", "Phi2", "CT2", "ST2", "Pf2"}};
  const double lo[7] = {0, 0, -180, -180, -1, 0, 0}, hi[7] = {360, 90, 180, 180, 1, 1, 50};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 7; ++j)
      v[8 + 7 * k + j].Set(n, lo[j], hi[j], names[k][j], j < 4 ? "deg" : "", 0);
  t.columnCount = 22;
  t.dataRowCount = n;
  char caption[160] = "";
  const QZ_PrincipalStress* s = regional.data();
  switch (backgroundModel) {
    case 1:
      std::snprintf(caption, sizeof caption,
                    "Ts(S1,S2,S3, fR_pf): S[]=(%.2f, %.f, %.f)  Lamda=%4.2f", s[0].magnitude * 1e-6,
                    s[1].magnitude * 1e-6, s[2].magnitude * 1e-6, fluidRockRatio);
      break;
    case 2:
      std::snprintf(caption, sizeof caption,
                    "norml. Ts(R, Mu): R=(S1-S2)/(S1-S3)=%4.2f Lamda(Pf)=%.2f Mu=%4.2f", shapeRatio,
                    fluidRockRatio, mu);
      break;
    case 3:
      std::snprintf(caption, sizeof caption,
                    "Ts(Sh/Sv, SH/Sv): Sh/Sv=%4.2f, SH/Sv=%4.2f Lamda(Pf)=%.2f", ch, cH,
                    fluidRockRatio);
      break;
    case 4:
      std::snprintf(caption, sizeof caption,
                    "Ts(Sh/Sv, SH/Sv): Sh/Sv=%4.2f, SH/Sv=%4.2f, Sv(Lithostatic), Lamda(Pf)=%.2f",
                    ch, cH, fluidRockRatio);
      break;
    default: break;
  }
  if (caption[0]) {
    t.header[0] = caption;
    if (t.headerCount < 1) t.headerCount = 1;
  }
  return n;
}
