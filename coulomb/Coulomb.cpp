/*
 * Computes the stress change at a point from its strain, resolves it on a receiver fault, and
 * rates how close planes are to slipping under a background stress. In CoulombAtPoint strain
 * becomes stress through the earth layer at that depth, the background is combined with it to find
 * principal axes, and receiverMode picks the plane: fixed, optimal, or copied from the nearest
 * fault or earthquake solution. The slip tendency methods branch on the same backgroundModel that
 * shapes the background. z points up, so depth is -z; angles are in radians; background stress
 * counts compression as positive, strain-derived stress extension.
 */
#include "coulomb/Coulomb.h"

#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "core/LinearAlgebra.h"
#include "core/MultiVar.h"
#include "core/DataVar.h"
#include "core/Transform3D.h"
#include "earth/Earth.h"
#include "earth/LayeredEarth.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProfile.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "porepressure/SurfaceLoad.h"
#include "platform/StrFormat.h"
#include "rockphysics/StressOps.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kG = 9.81;

QZ_Vector3D AxisDirection(const QZ_PrincipalStress& s) {
  QZ_Vector3D v;
  v.SetAzimuthElevation(s.azimuth, s.inclination);
  return v;
}

// The rake of the hanging wall's slip on the plane of normal n (either
// sense) under principal stresses S1, S2, S3 (compression positive) along
// a1, a2, a3: the slip runs against the shear traction the footwall puts on
// the hanging wall, -(sigma n - (n . sigma n) n) with n upward. The rake is
// measured from the strike, positive up the dip. 0 without shear.
double CoulombSlipRake(double S1, double S2, double S3, const QZ_Vector3D& a1,
                       const QZ_Vector3D& a2, const QZ_Vector3D& a3, QZ_Vector3D n) {
  if (n.z < 0) n = -n;
  const double l = n.Dot(a1), m = n.Dot(a2), k = n.Dot(a3);
  const QZ_Vector3D t = S1 * l * a1 + S2 * m * a2 + S3 * k * a3;
  const QZ_Vector3D shear = t - t.Dot(n) * n;
  const QZ_Vector3D slip = -shear;
  // Strike direction and down-dip direction of the plane.
  const double h = std::sqrt(n.x * n.x + n.y * n.y);
  QZ_Vector3D s(0, 1, 0);
  if (h > 1e-12) s = QZ_Vector3D(-n.y / h, n.x / h, 0.0);
  const QZ_Vector3D up = CrossProduct(n, s);  // the up-dip direction
  if (slip.Length() < 1e-12 * (std::fabs(S1) + std::fabs(S3) + 1e-300)) return 0.0;
  // With S1 = 3 along +x, S3 = 1 vertical and a plane dipping 45 degrees toward +x, slip is
  // (-0.707, 0, 0.707), equal to the up-dip direction, so the rake is 90 degrees, a reverse fault.
  return std::atan2(slip.Dot(up), slip.Dot(s));
}

// Index of the largest (first on ties) and smallest (last on ties) of three.
void OrderThree(const float* v, int& i1, int& i2, int& i3) {
  i1 = 0;
  i3 = 0;
  for (int i = 1; i < 3; ++i) {
    if (v[i] > v[i1]) i1 = i;
    // The <= here against the > above keeps the two indices apart on ties, which the sum for i2
    // needs: {2, 5, 2} gives i1 = 1, i3 = 2, i2 = 0.
    if (v[i] <= v[i3]) i3 = i;
  }
  if (i1 == i3) i3 = 2;  // all equal
  if (i1 == i3) i3 = 1;
  i2 = 3 - i1 - i3;
}

QZ_TextPair P(const char* a, const char* b) { return QZ_TextPair{a, b}; }
}  // namespace

QZ_Coulomb::QZ_Coulomb() {
  earth = std::make_unique<QZ_Earth_EHS>(3.2e10, 3.2e10, 2700.0);
  earth->surfaceElevation = 0.0f;
  // Horizontal S1 toward 30 degrees, vertical S2, horizontal S3 toward 120 degrees: a right-handed
  // perpendicular set in falling magnitude, for which CheckStressAxes returns 0.
  regional[0] = {30 * QZ_DEG2RAD, 0.0, 40e6};
  regional[1] = {120 * QZ_DEG2RAD, 90 * QZ_DEG2RAD, 30e6};
  regional[2] = {120 * QZ_DEG2RAD, 0.0, 20e6};
  receiver.strike = kPi;
  receiver.dip = kPi / 2;
  receiver.rake = 0;
  receiver.depth = -7.5;
  receiver.friction = 0.6;
  modelTime = JulianDayOfDate(2000, 1, 1, 0, 0, 0.0f, 0.0f);
  version = "Lunavex::CLB, V20200202 Convention: + for extension";
  // The position in this list is the variable's number, which GetDisplayRange sorts into groups,
  // so an entry inserted in the middle would shift the ranges of those behind it.
  outputVariables = {P("00: none", ""),
                     P("01:Displ. Ux", "Ux, m"),
                     P("02:Displ. Uy", "Uy, m"),
                     P("03:Displ. Uz", "Uz, m"),
                     P("04:Displ. |Ux+Uy|", "|U_h|, m"),
                     P("05:Displ. |U|", "|U|, m"),
                     P("06:Strain Exx", "Exx, 1e-6"),
                     P("07:Strain Eyy", "Eyy, 1e-6"),
                     P("08:Strain Ezz", "Ezz, 1e-6"),
                     P("09:Strain Exy", "Exy, 1e-6"),
                     P("10:Strain Exz", "Exz, 1e-6"),
                     P("11:Strain Eyz", "Eyz, 1e-6"),
                     P("12:Strain Dilatacy", "Evol, 1e-6"),
                     P("13:Stress Txx", "Txx, Pa"),
                     P("14:Stress Tyy", "Tyy, Pa"),
                     P("15:Stress Tzz", "Tzz, Pa"),
                     P("16:Stress Txy", "Txy, Pa"),
                     P("17:Stress Txz", "Txz, Pa"),
                     P("18:Stress Tyz", "Tyz, Pa"),
                     P("19:Stress shear", "Shear, Pa"),
                     P("20:Stress normal", "Normal, Pa"),
                     P("21:Stress Coulomb", "dCFS, Pa"),
                     P("22:Slip tendency", "Slip tend."),
                     P("23:Pore pressure", "P.P., Pa"),
                     P("24:Diffusivity", "C, m^2/s"),
                     P("25:Displ.LOS(1)", "LOS(1), m"),
                     P("26:Displ.LOS(2)", "LOS(2), m"),
                     P("27:Displ.LOS(3)", "LOS(3), m"),
                     P("28:Displ.LOS(4)", "LOS(4), m")};
  outputFlags = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  displayTypes = {P("00: none", ""),
                  P("01:Displ (Ux,Uy)", "Uxy, m"),
                  P("02:Displ U", "U, m"),
                  P("03:Displ U, wireframe", "U, m"),
                  P("04:Principal axes", "Sigma-1, Pa"),
                  P("05:Receiver strike", "Rcv strike"),
                  P("06:Receiver dip", "Rcv dip"),
                  P("07:Receiver rake", "Rcv rake")};
  // Indexed by receiverMode, with the numbers CoulombAtPoint switches on. ReceiverFaultText cuts
  // off the first two characters of the name, so the digit and colon have to stay.
  receiverModes = {
      P("0:Select", "Select type receiver fault"),
      P("1:Given(S, D, R)", "dCFS for surfaces of given Strike, Dip, Rake."),
      P("2:Opt. Fault",
        "dCFS for optimally oriented fault of maximum slip-tendency. Regional stress must be "
        "fully determined"),
      P("3:Nearest fault", "dCFS for surfaces of (S, D, R) same to the nearest fault"),
      P("4:Run time CMTs", "dCFS for surfaces of (S, D, R) from nearby CMT solutions")};
  backgroundModels = {P("0:Select", "Select a model of background stress"),
                      P("1: Given stresses", "Given principal stresses"),
                      P("2: Given R=(S1-S2)/(S1-S3)", "Given ration R=(S1-S2)/(S1-S3)"),
                      P("3: Given Sh/Sv and SH/Sv", "Given ratios of Sh/Sv and SH/Sv"),
                      P("4: 3+Lithostatic", "Given Sh/Sv, SH/Sv with lithostatic assumptions"),
                      P("5: Mesh File loaded", "Load fully defined 3D stress data")};
  receiverMechanism.SetStrikeDipRake(receiver.strike, receiver.dip, receiver.rake);
}

QZ_Coulomb::~QZ_Coulomb() { Reset(); }

void QZ_Coulomb::Reset() {
  ClearFaults();
  ClearSurfaceLoads();
}

// Null for an index out of range. The list keeps ownership; the pointer outlives an AddFault,
// which moves just the owning pointers, but not ClearFaults.
QZ_FaultPatch* QZ_Coulomb::GetFault(int i) const {
  return i >= 0 && i < FaultCount() ? faults[i].get() : nullptr;
}

int QZ_Coulomb::AddFault(std::unique_ptr<QZ_FaultPatch> f) {
  faults.push_back(std::move(f));
  return FaultCount() - 1;
}

void QZ_Coulomb::ClearFaults() { faults.clear(); }

// Replaces the elastic model but carries over its constants, density and surface elevation, which
// are read before the final move destroys the old one. A kind other than 0, 1 or 2 is stored in
// earthKind, while earth and rockDensity stay as they were.
int QZ_Coulomb::SetEarthModel(int kind) {
  earthKind = kind;
  std::unique_ptr<QZ_Earth> m;
  const double la = earth->lambda, mu = earth->mu;
  if (kind == 0)
    m = std::make_unique<QZ_Earth_EHS>(la, mu, 3000.0);
  else if (kind == 1)
    m = std::make_unique<QZ_Earth_LayEHS>(la, mu);
  else if (kind == 2)
    m = std::make_unique<QZ_Earth_LayViscoEHS>(la, mu);
  else
    return kind;
  m->density = earth->density;
  m->surfaceElevation = earth->surfaceElevation;
  rockDensity = static_cast<float>(m->density);
  earth = std::move(m);
  return kind;
}

void QZ_Coulomb::AttachDomain(const QZ_CoulombDomain& d) {
  // Fields of d that aren't listed below survive in the member copy; the listed ones are set to
  // defaults.
  domain = d;
  QZ_CoulombDomain& r = domain;
  r.xmin = -50000, r.xmax = 50000;
  r.ymin = -50000, r.ymax = 50000;
  r.zmin = -25000, r.zmax = 0;
  r.nx = 101, r.ny = 101, r.nz = 51;
  r.west = 138, r.east = 139, r.south = 36, r.north = 37;
  r.centreLon = 138.5, r.centreLat = 36.5;
  r.lineSpacing = 0.25;
  r.elevationMin = 0, r.elevationMax = 6000;
  r.mapScale = 1000000;
  r.lengthUnit = 1000.0;
  ranges = QZ_CoulombRanges();
  if (geoProj) {
    geoProj->SetRegion(r.west, r.east, r.south, r.north, r.zmin, r.zmax);
    geoProj->zScale = 1.0f;
  }
}

void QZ_Coulomb::GetDisplayRange(double& vmin, double& vmax, int v) const {
  if (v < 0) v = selectedOutput;
  if (v >= 1 && v <= 5) {
    vmin = ranges.displacementMin, vmax = ranges.displacementMax;
  } else if (v >= 6 && v <= 12) {
    vmin = ranges.strainMin, vmax = ranges.strainMax;
  } else if (v >= 13 && v <= 22) {
    vmin = ranges.stressMin, vmax = ranges.stressMax;
  } else if (v == 23) {
    vmin = ranges.porePressureMin, vmax = ranges.porePressureMax;
  } else {
    vmin = 0, vmax = 1.0;
  }
}

// Returns 0 for a usable set of axes, or the first rule broken: 1 magnitudes not in falling order
// (equal ones pass), 2 axes not perpendicular, 3 axes left-handed. A dot product of 1e-4 is about
// 0.006 degrees away from a right angle.
int QZ_Coulomb::CheckStressAxes() const {
  if (regional[1].magnitude > regional[0].magnitude ||
      regional[1].magnitude < regional[2].magnitude)
    return 1;
  const QZ_Vector3D a1 = AxisDirection(regional[0]), a2 = AxisDirection(regional[1]),
                    a3 = AxisDirection(regional[2]);
  if (std::fabs(a1.Dot(a2)) > 1e-4 || std::fabs(a1.Dot(a3)) > 1e-4 || std::fabs(a2.Dot(a3)) > 1e-4)
    return 2;
  if (std::fabs(CrossProduct(a1, a2).Dot(a3) - 1) > 1e-4) return 3;
  return 0;
}

// Completes a perpendicular set from the full direction of axis i and the azimuth of axis j: j
// gets an inclination, k both angles, and the magnitudes stay. Passing i, j, k in cyclic order,
// such as 0, 1, 2 or 1, 2, 0, makes it right-handed; 0, 2, 1 yields a set that fails the
// handedness test of CheckStressAxes.
int QZ_Coulomb::CompleteStressAxes(int i, int j, int k) {
  const QZ_Vector3D u = AxisDirection(regional[i]);
  const double az = regional[j].azimuth;
  const double e = std::sin(az) * u.x + std::cos(az) * u.y;
  // Perpendicular means cos(inc) * e + sin(inc) * u.z = 0. With u rising 30 degrees to the north
  // and j also at azimuth 0, e = 0.866 and u.z = 0.5 give -60 degrees. When e vanishes, a
  // horizontal j already fits.
  regional[j].inclination = std::fabs(e) < 1e-10 ? 0.0 : std::atan2(-e, u.z);
  QZ_Vector3D c = UnitCrossProduct(u, AxisDirection(regional[j]));
  regional[k].azimuth = kPi / 2 - std::atan2(c.y, c.x);
  regional[k].inclination = std::asin(std::clamp(c.z, -1.0, 1.0));
  return k;
}

std::string QZ_Coulomb::ReceiverFaultText(int detail) const {
  if (detail < 1) return platform::StrFormat("F=%4.2f", receiver.friction);
  if (receiverMode == 1)
    return platform::StrFormat("S=%4d, D=%2d, R=%4d, F=%4.2f",
                               static_cast<int>(receiver.strike * QZ_RAD2DEG),
                               static_cast<int>(receiver.dip * QZ_RAD2DEG),
                               static_cast<int>(receiver.rake * QZ_RAD2DEG), receiver.friction);
  const std::string mode =
      receiverMode >= 0 && receiverMode < static_cast<int>(receiverModes.size())
          ? receiverModes[receiverMode].name.substr(2)
          : std::string();
  return platform::StrFormat("%s, F=%4.2f", mode.c_str(), receiver.friction);
}

std::string QZ_Coulomb::SourcesText() const {
  // Every source of a computation: the source faults, the switched-on
  // surface loads and the map layers whose compute flag is set.
  std::string s;
  for (const auto& f : faults)
    if (f->IsSource()) s += "S: " + f->name + "\n";
  for (const auto& l : surfaceLoads)
    if (l && l->IsSwitchedOn()) s += "S: " + l->name + "\n";
  if (mapLayers)
    for (QZ_Gmap* g : *mapLayers)
      if (g && g->SourceSelection > 0) s += "S: " + g->SelectionSummary() + "\n";
  return s;
}

// Angles are stored in radians and magnitudes in pascals; the text shows degrees and MPa. Models 3
// and 4 print formulas because their stress varies with depth.
std::string QZ_Coulomb::BackgroundStressText() const {
  const std::string name =
      backgroundModel >= 0 && backgroundModel < static_cast<int>(backgroundModels.size())
          ? backgroundModels[backgroundModel].name
          : std::string();
  std::string s = "B.Stress: " + name + ". \n";
  auto deg = [](double r) { return r * QZ_RAD2DEG; };
  const auto& r = regional;
  switch (backgroundModel) {
    case 1:
      for (int i = 0; i < 3; ++i)
        s += platform::StrFormat("S%d(%4.0f, %3.0f, %6.1fMPa)\n", i + 1, deg(r[i].azimuth),
                                 deg(r[i].inclination), r[i].magnitude * 1e-6);
      break;
    case 2:
      s += platform::StrFormat("S1(%4.0f, %3.0f, SH)\n", deg(r[0].azimuth), deg(r[0].inclination));
      s += platform::StrFormat("S2(%4.0f, %3.0f, Sh)\n", deg(r[1].azimuth), deg(r[1].inclination));
      s += platform::StrFormat("S3(%4.0f, %3.0f, Sv) R=(S1-S2)/(S1-S3)=%.2f\n", deg(r[2].azimuth),
                               deg(r[2].inclination), shapeRatio);
      break;
    case 3:
    case 4:
      s += platform::StrFormat("S1(%4.0f, %3.0f, (%4.2f/z(km)+%4.2f)*Sv)\n", deg(r[0].azimuth),
                               deg(r[0].inclination), kH, cH);
      s += platform::StrFormat("S2(%4.0f, %3.0f, (%4.2f/z(km)+%4.2f)*Sv)\n", deg(r[1].azimuth),
                               deg(r[1].inclination), kh, ch);
      s += platform::StrFormat("S3(%4.0f, %3.0f, Sv(Lithostatic))\n", deg(r[2].azimuth),
                               deg(r[2].inclination));
      break;
    default: s += "Stress parttern not defined!!\n";
  }
  return s;
}

// Isotropic Hooke's law with the constants of the layer at depth -z. Components run xx, yy, zz and
// then the shears, which are tensor strains, hence 2 mu. With lambda = mu = 3.2e10 Pa and e[0] =
// 1e-6 alone, t[0] is 96000 Pa and t[1] and t[2] are 32000 Pa.
void QZ_Coulomb::StrainToStress(const double* e, double* t, double z) const {
  QZ_EarthLayer layer;
  earth->GetLayerAtDepth(-z, layer);
  const double la = layer.lambda, mu = layer.mu;
  const double vol = e[0] + e[1] + e[2];
  for (int k = 0; k < 3; ++k) t[k] = 2 * mu * e[k] + la * vol;
  for (int k = 3; k < 6; ++k) t[k] = 2 * mu * e[k];
}

double QZ_Coulomb::NormalisedPoreTerm(int model) const {
  // Model 2 normalises effective stresses (the optimal plane is critical
  // under the effective stress), so its pore pressure is already inside.
  // Model 3 normalises by SH = cH Sv; a hydrostatic pore pressure is then
  // (fluid / rock density) / cH in the same units.
  if (model == 3 && cH != 0) return fluidRockRatio / cH;
  return 0.0;
}

// Principal stresses at height z, compression positive. Models 2 to 4 build two horizontal axes
// and a vertical one from the azimuth of regional[0], ignore the other stored angles, take off the
// hydrostatic pressure and sort the result largest first. out must hold three entries.
void QZ_Coulomb::BackgroundPrincipalAt(double z, QZ_PrincipalStress* out,
                                       double waterTableDepth) const {
  const double d = -z;
  for (int k = 0; k < 3; ++k) out[k] = regional[k];
  // Models 1 and 0, and 5 until a loaded stress field is attached: the
  // regional stress as given, independent of depth.
  if (backgroundModel < 2 || backgroundModel > 4) return;
  QZ_PrincipalStress a[3];
  a[0] = {regional[0].azimuth, 0.0, 0.0};
  a[1] = {regional[0].azimuth + kPi / 2, 0.0, 0.0};
  a[2] = {regional[0].azimuth, kPi / 2, 0.0};
  const double Sv = rockDensity * kG * d;
  const double Pf = (d - waterTableDepth) * 9810.0;
  if (backgroundModel == 2) {
    // Effective stresses with S1 - S3 : S2 - S3 = 1 : 1 - R, the optimal
    // plane just critical, scaled so the vertical carries Sv - Pf.
    const double phi = std::atan(receiver.friction);
    // In units of S1 - S3 the Mohr circle has radius 1/2 and touches the friction line when its
    // centre is at 1 / (2 sin(phi)); s3 is the centre less the radius. Friction 0.6 gives sin(phi)
    // = 0.5145 and s3 = 0.472, so S1 is about 3.12 times S3. Friction has to be above 0.
    const double s3 = (1 / std::sin(phi) - 1) / 2;
    const double unit = (Sv - Pf) / s3;
    a[0].magnitude = (s3 + 1) * unit;
    a[1].magnitude = (s3 + 1 - shapeRatio) * unit;
    a[2].magnitude = Sv - Pf;
  } else if (backgroundModel == 3) {
    a[0].magnitude = cH * Sv - Pf;
    a[1].magnitude = ch * Sv - Pf;
    a[2].magnitude = Sv - Pf;
  } else {
    // kH enters as a term free of depth. It equals Sv * kH / d, the form LithostaticStress uses,
    // but multiplied out it also holds at d = 0.
    a[0].magnitude = rockDensity * kG * kH + cH * Sv - Pf;
    a[1].magnitude = rockDensity * kG * kh + ch * Sv - Pf;
    a[2].magnitude = Sv - Pf;
  }
  const float v[3] = {static_cast<float>(a[0].magnitude), static_cast<float>(a[1].magnitude),
                      static_cast<float>(a[2].magnitude)};
  int i1, i2, i3;
  // Ratios below 1 can make the vertical stress the largest, so each axis is reordered together
  // with its magnitude.
  OrderThree(v, i1, i2, i3);
  out[0] = a[i1];
  out[1] = a[i2];
  out[2] = a[i3];
}

void QZ_Coulomb::BackgroundStressAt(double, double, double z, double* out,
                                    double waterTableDepth) const {
  QZ_PrincipalStress a[3];
  BackgroundPrincipalAt(z, a, waterTableDepth);
  PrincipalToGeographic(a[0], a[1], a[2], out);
}

// Refreshes the regional magnitudes from the ratios at the reference depth and leaves the axes
// alone. These are total stresses, with no pore pressure taken off, unlike those of
// BackgroundPrincipalAt. The reference depth must not be 0, since kH and kh are divided by it.
void QZ_Coulomb::LithostaticStress(int v) {
  if (backgroundModel != 4) return;
  const float z = referenceDepthKm * 1000.0f;
  const float Sv = static_cast<float>(rockDensity * kG * z);
  const double H = Sv * (kH / z + cH), h = Sv * (kh / z + ch);
  float m[3];
  if (v == 2) {
    m[0] = static_cast<float>(H), m[1] = static_cast<float>(h), m[2] = Sv;
  } else if (v == 1) {
    m[0] = static_cast<float>(H), m[1] = Sv, m[2] = static_cast<float>(h);
  } else {
    m[0] = Sv, m[1] = static_cast<float>(H), m[2] = static_cast<float>(h);
  }
  int i1, i2, i3;
  OrderThree(m, i1, i2, i3);
  regional[0].magnitude = m[i1];
  regional[1].magnitude = m[i2];
  regional[2].magnitude = m[i3];
}

void QZ_Coulomb::PrincipalToGeographic(const QZ_PrincipalStress& a, const QZ_PrincipalStress& b,
                                       const QZ_PrincipalStress& c, double* t) const {
  // For orthonormal axes the inverse of the component map is its transpose:
  // sigma = sum S_k a_k a_k^T.
  const QZ_Vector3D v[3] = {AxisDirection(a), AxisDirection(b), AxisDirection(c)};
  const double S[3] = {a.magnitude, b.magnitude, c.magnitude};
  for (int k = 0; k < 6; ++k) t[k] = 0;
  for (int k = 0; k < 3; ++k) {
    // Components are stored as xx, yy, zz, yz, xz, xy. An axis enters each product twice, so
    // pointing it the opposite way changes nothing.
    t[0] += S[k] * v[k].x * v[k].x;
    t[1] += S[k] * v[k].y * v[k].y;
    t[2] += S[k] * v[k].z * v[k].z;
    t[3] += S[k] * v[k].y * v[k].z;
    t[4] += S[k] * v[k].x * v[k].z;
    t[5] += S[k] * v[k].x * v[k].y;
  }
}

// Turns a six-component tensor into three axes, with the eigenvectors read from the rows of v. An
// axis has no sense, so its azimuth is brought into the range from 0 up to 180 degrees, and the
// plunge, positive upward, changes sign when the line is turned round.
void QZ_Coulomb::PrincipalAxes(const double* t, QZ_PrincipalAxis* axes) const {
  double a[3][3] = {{t[0], t[5], t[4]}, {t[5], t[1], t[3]}, {t[4], t[3], t[2]}};
  double d[3], v[3][3];
  QZ_Math::Jacobi3(a, d, v);
  for (int k = 0; k < 3; ++k) {
    const double vx = v[k][0], vy = v[k][1], vz = std::clamp(v[k][2], -1.0, 1.0);
    double p = std::asin(vz);
    const double h = std::cos(p);
    double s = 1, c = 1;
    // An almost vertical axis has no clear azimuth; leaving s = c = 1 avoids dividing by a tiny h
    // and ends in azimuth 0.
    if (h >= 1e-5) {
      s = std::min(vx / h, 1.0);
      c = std::min(vy / h, 1.0);
    }
    s = std::max(s, -1.0);
    c = std::max(c, -1.0);
    // Arcsine and arccosine each leave two candidates, and the closest pair marks the true
    // azimuth. With vx = -0.5, vy = 0.866, vz = 0 the sine offers -30 and -150 degrees, the cosine
    // 30 and -30, so az = -30, which is then turned to 150.
    const double a1 = std::asin(s);
    const double a2 = a1 >= 0 ? kPi - a1 : -kPi - a1;
    const double Ahi = std::max(a1, a2), Alo = std::min(a1, a2);
    const double b = std::acos(c);
    const double Bhi = b, Blo = -b;
    const double diff[4] = {std::fabs(Bhi - Ahi), std::fabs(Blo - Alo), std::fabs(Bhi - Alo),
                            std::fabs(Blo - Ahi)};
    int best = 0;
    for (int i = 1; i < 4; ++i)
      if (diff[i] < diff[best]) best = i;
    double az = (best == 1 || best == 3) ? Blo : Bhi;
    if (az < 0) {
      az += kPi;
      p = -p;
    } else if (az >= kPi) {
      az -= kPi;
      p = -p;
    }
    axes[k] = {az, p, d[k]};
  }
}

void QZ_Coulomb::OptimalPlane(const QZ_PrincipalAxis* axes, const QZ_FaultRecord& rcv,
                              QZ_FaultRecord& plane) const {
  const QZ_PrincipalStress s[3] = {{axes[0].azimuth, axes[0].plunge, axes[0].value},
                                   {axes[1].azimuth, axes[1].plunge, axes[1].value},
                                   {axes[2].azimuth, axes[2].plunge, axes[2].value}};
  QZ_EQMT::OptimalPlaneFromStress(s, rcv, plane);
  plane.friction = rcv.friction;
}

// Copies strike, dip and rake from the nearest fault, or sets kNoPlane when none is within
// searchDistance. The return value tells just whether there are any faults, so callers have to
// look at the strike to learn whether a plane was found.
int QZ_Coulomb::NearestFaultPlane(double x, double y, double z, const QZ_FaultRecord& rcv,
                                  QZ_FaultRecord& plane) const {
  const QZ_FaultPatch* best = nullptr;
  double bestDistance = 0;
  for (const auto& f : faults) {
    float u = 0, t = 0, w = 0;
    f->ToPlaneXYZ(x, y, z, u, t, w);
    // Distance is the larger of the offset from the plane and the overshoot past either end of the
    // length; t doesn't count. For length 10000, u = 12500 and w = 1000 it is 2500. On a tie the
    // later fault wins.
    double dist = std::fabs(w);
    if (u < 0) dist = std::max(dist, static_cast<double>(-u));
    if (u > f->length) dist = std::max(dist, static_cast<double>(u - f->length));
    if (!best || dist <= bestDistance) {
      best = f.get();
      bestDistance = dist;
    }
  }
  if (best && searchDistance > bestDistance) {
    plane.strike = best->strike;
    plane.dip = best->dip;
    plane.rake = best->slip.rake;
  } else {
    // CoulombAtPoint and NodeSlipTendency recognise this mark by strike > 1000, far above a real
    // strike in radians, so kNoPlane has to exceed that.
    plane.strike = kNoPlane;
    plane.dip = 0;
    plane.rake = 0;
  }
  plane.friction = rcv.friction;
  return best ? 1 : 0;
}

// Returns a borrowed pointer into cmtList, or null without a list, a projection or a usable entry.
// distance is written only when an entry is found.
const QZ_EQMT* QZ_Coulomb::FindNearestCmt(double x, double y, double z, double& distance) const {
  if (!cmtList || !projection) return nullptr;
  const QZ_EQMT* best = nullptr;
  for (const QZ_EQMT& m : *cmtList) {
    // A state of -2 or less ends the search; other negative states skip just that entry.
    if (m.eventState <= -2) break;
    if (m.eventState < 0) continue;
    double ex = 0, ey = 0;
    projection->ToMapXY(m.eventLongitude, m.eventLatitude, ex, ey);
    // Event depth is positive downward and z upward, so the sum is the vertical gap: 10 km and z =
    // -8000 give 2000 m.
    const double dz = m.eventDepthKm * 1000 + z;
    const double d = std::sqrt((ex - x) * (ex - x) + (ey - y) * (ey - y) + dz * dz);
    if (!best || d < distance) {
      best = &m;
      distance = d;
    }
  }
  return best;
}

int QZ_Coulomb::NearestCmtPlane(double x, double y, double z, const QZ_FaultRecord& rcv,
                                QZ_FaultRecord& plane, int nodalPlane) const {
  double distance = 0;
  const QZ_EQMT* m = FindNearestCmt(x, y, z, distance);
  if (m && searchDistance > distance) {
    const QZ_NodalPlane& p = nodalPlane == 1 ? m->plane1 : m->plane2;
    plane.strike = p.strike;
    plane.dip = p.dip;
    plane.rake = p.rake;
  } else {
    plane.strike = kNoPlane;
    plane.dip = 0;
    plane.rake = 0;
  }
  plane.friction = rcv.friction;
  return m ? 1 : 0;
}

// dsig is filled in either case; without a receiver the method stops there and leaves res and
// axesOut untouched. Otherwise res receives the shear, normal and Coulomb stress changes and a
// zero, so it needs room for four values.
void QZ_Coulomb::CoulombAtPoint(const QZ_FaultRecord* rcv, double x, double y, double z,
                                const double* strain, double* dsig, double* res,
                                QZ_PrincipalAxis* axesOut) const {
  StrainToStress(strain, dsig, z);
  if (!rcv) return;
  double B[6], total[6];
  BackgroundStressAt(x, y, z, B, 0.0);
  // The minus joins the two sign conventions. The total serves the principal axes and, through
  // them, the optimal plane; the values in res are resolved from dsig alone.
  for (int k = 0; k < 6; ++k) total[k] = B[k] - dsig[k];
  QZ_PrincipalAxis axes[3];
  PrincipalAxes(total, axes);
  if (axesOut)
    for (int k = 0; k < 3; ++k) axesOut[k] = axes[k];
  QZ_FaultRecord plane = *rcv;
  QZ_StressOnPlane r;
  auto resolve = [&](const QZ_FaultRecord& p, QZ_StressOnPlane& out) {
    if (p.strike > 1000) {
      out = QZ_StressOnPlane();
      return;
    }
    ResolveStressOnFault(dsig, p.strike, p.dip, p.rake, p.friction, out);
  };
  switch (receiverMode) {
    case 2:
      OptimalPlane(axes, *rcv, plane);
      resolve(plane, r);
      break;
    case 3:
      NearestFaultPlane(x, y, z, *rcv, plane);
      resolve(plane, r);
      break;
    case 4: {
      // A solution has two nodal planes and either may be the fault, so the one with the larger
      // Coulomb stress is reported, with its own shear and normal values.
      QZ_FaultRecord p2 = *rcv;
      QZ_StressOnPlane r2;
      NearestCmtPlane(x, y, z, *rcv, plane, 1);
      NearestCmtPlane(x, y, z, *rcv, p2, 2);
      resolve(plane, r);
      resolve(p2, r2);
      if (r2.coulomb > r.coulomb) r = r2;
      break;
    }
    default: resolve(*rcv, r);
  }
  res[0] = r.shear;
  res[1] = r.normal;
  res[2] = r.coulomb;
  res[3] = 0;
}

// ---- slip tendency --------------------------------------------------------

double QZ_Coulomb::MaxShearRake(double a, double b, double c) {
  const double s = std::sin(2 * b);
  double g = std::fabs(s) < 1e-6 ? kPi / 2 : -std::atan(std::cos(c) * (std::cos(2 * b) + a) / s);
  if ((b > 0 && b <= kPi / 2) || (b > kPi && b <= 3 * kPi / 2))
    g = a >= -std::cos(2 * b) ? g + kPi : g - kPi;
  if (g > kPi) g = kPi - g;
  if (g < -kPi) g += 2 * kPi;
  return g;
}

double QZ_Coulomb::MaxShearRakeOfNormal(double a, const QZ_Vector3D& n) {
  double az = 0, p = 0;
  n.ToAngles(az, p);
  // ToAngles counts the azimuth from +x toward +y; pi / 2 minus it counts clockwise from +y.
  return MaxShearRake(a, kPi / 2 - az, kPi - p);
}

double QZ_Coulomb::SlipTendencyOnPlane(double S1, double S2, double S3, const QZ_Vector3D& a1,
                                       const QZ_Vector3D& a2, const QZ_Vector3D& a3,
                                       const QZ_Vector3D& n, double pp, double* shear,
                                       double* normal, double* rake) {
  // The squares of these cosines add up to 1 when n is a unit vector and the axes are
  // perpendicular, which the formulas for sn and t need. S1 = 3, S3 = 1 and a normal halfway
  // between their axes give sn = 2, t = 1 and, with pp = 0, a tendency of 0.5.
  const double l = n.Dot(a1), m = n.Dot(a2), k = n.Dot(a3);
  const double sn = S1 * l * l + S2 * m * m + S3 * k * k;
  const double t =
      std::sqrt(l * l * m * m * (S1 - S2) * (S1 - S2) + m * m * k * k * (S2 - S3) * (S2 - S3) +
                k * k * l * l * (S3 - S1) * (S3 - S1));
  if (shear) *shear = t;
  if (normal) *normal = sn;
  if (rake) *rake = CoulombSlipRake(S1, S2, S3, a1, a2, a3, n);
  return t / (sn - pp);
}

double QZ_Coulomb::SlipTendencyGiven(const QZ_PrincipalStress* reg, const QZ_Vector3D& n, double pp,
                                     double* shear, double* normal, double* rake) const {
  // Stresses and pressure are scaled to MPa together, so the ratio doesn't change, but shear and
  // normal come back in MPa.
  return SlipTendencyOnPlane(
      static_cast<float>(reg[0].magnitude * 1e-6), static_cast<float>(reg[1].magnitude * 1e-6),
      static_cast<float>(reg[2].magnitude * 1e-6), AxisDirection(reg[0]), AxisDirection(reg[1]),
      AxisDirection(reg[2]), n, pp * 1e-6, shear, normal, rake);
}

double QZ_Coulomb::SlipTendencyShapeRatio(const QZ_PrincipalStress* reg, const QZ_Vector3D& n,
                                          double R, double mu, double* shear, double* normal,
                                          double* rake) const {
  const QZ_Vector3D a1 = AxisDirection(reg[0]), a2 = AxisDirection(reg[1]),
                    a3 = AxisDirection(reg[2]);
  const double l = n.Dot(a1), m = n.Dot(a2), k = n.Dot(a3);
  const double phi = std::atan(mu);
  const double t =
      std::sqrt(R * R * l * l * m * m + (1 - R) * (1 - R) * m * m * k * k + k * k * l * l);
  // In units of S1 - S3, the first term is S1 of the critical state, 1.472 for mu = 0.6, and the
  // rest subtracts what S2 and S3 fall short of it. On the optimal plane t / sn comes out as mu.
  const double sn = (1 / std::sin(phi) + 1) / 2 - R * m * m - k * k;
  if (shear) *shear = t;
  if (normal) *normal = sn;
  // An equal pressure added to the three stresses causes no shear, so S3 may be taken as 0 here.
  if (rake) *rake = CoulombSlipRake(1, 1 - R, 0, a1, a2, a3, n);
  return t / (sn - NormalisedPoreTerm(2));
}

double QZ_Coulomb::SlipTendencyRatios(const QZ_PrincipalStress* reg, const QZ_Vector3D& n,
                                      double chv, double cHv, double* shear, double* normal,
                                      double* rake) const {
  const QZ_Vector3D a1 = AxisDirection(reg[0]), a2 = AxisDirection(reg[1]),
                    a3 = AxisDirection(reg[2]);
  const double l = n.Dot(a1), m = n.Dot(a2), k = n.Dot(a3);
  // Stresses are divided by SH, so chv = 1.2 and cHv = 2 give 1, 0.6 and 0.5. The axes in reg have
  // to be in the order SH, Sh, Sv.
  const double q = chv / cHv, w = 1 / cHv;
  const double sn = l * l + q * m * m + w * k * k;
  // Squared traction less squared normal part; rounding can take it just below 0 on a plane
  // without shear, hence the max.
  const double t = std::sqrt(std::max(0.0, l * l + q * q * m * m + w * w * k * k - sn * sn));
  if (shear) *shear = t;
  if (normal) *normal = sn;
  if (rake) *rake = CoulombSlipRake(1, q, w, a1, a2, a3, n);
  return t / (sn - NormalisedPoreTerm(3));
}

// Which inputs count depends on the model: 1, 4 and 5 use pp and give shear and normal in MPa; 2
// uses mu, 3 uses neither, and both give normalised values. Any other model returns 0 and leaves
// the outputs unwritten.
double QZ_Coulomb::SlipTendency(const QZ_PrincipalStress* reg, double pp, double mu, double strike,
                                double dip, double* shear, double* normal, double* rake) const {
  QZ_Vector3D n(std::sin(dip) * std::cos(strike), -std::sin(dip) * std::sin(strike), std::cos(dip));
  if (n.z < 0) n = -n;
  switch (backgroundModel) {
    case 1:
    case 4:
    case 5: return SlipTendencyGiven(reg, n, pp, shear, normal, rake);
    case 2: return SlipTendencyShapeRatio(reg, n, shapeRatio, mu, shear, normal, rake);
    case 3: return SlipTendencyRatios(reg, n, ch, cH, shear, normal, rake);
    default: return 0;
  }
}

double QZ_Coulomb::NodeSlipTendency(double z, double pp, double mu, double strike,
                                    double dip) const {
  if (strike > 1000) return 0.0;  // no plane
  // The stress and the pressure of one state: model 4 the effective
  // lithostatic stress at the node's depth (the hydrostatic pressure already
  // taken off), models 1 and 5 the given stress taken as effective, models 2
  // and 3 their normalised effective stresses. Only the surface-load excess
  // pressure is subtracted on top.
  if (backgroundModel == 4) {
    QZ_PrincipalStress a[3];
    BackgroundPrincipalAt(z, a, 0.0);
    return SlipTendency(a, pp, mu, strike, dip, nullptr, nullptr, nullptr);
  }
  return SlipTendency(regional.data(), pp, mu, strike, dip, nullptr, nullptr, nullptr);
}

double QZ_Coulomb::SlipTendencyHydrostatic(const QZ_PrincipalStress* reg, double mu, double strike,
                                           double dip, double* shear, double* normal,
                                           double* rake) const {
  // The pressure follows from S3, so S3 has to be the weight of the rock: a ratio of 0.37 and 27
  // MPa give about 10 MPa.
  const float pp = static_cast<float>(fluidRockRatio * reg[2].magnitude);
  return SlipTendency(reg, pp, mu, strike, dip, shear, normal, rake);
}

void QZ_Coulomb::StressOnPlaneFromPrincipal(double S1, double S2, double S3, double strike,
                                            double dip, double& shear, double& normal) {
  // S1, S2 and S3 lie along x, y and z here, so the components of the normal serve directly as
  // direction cosines.
  QZ_Vector3D s, r, n;
  QZ_EQMT::StrikeDipVectors(strike, dip, s, r, n);
  const double u = n.x, v = n.y, w = n.z;
  normal = S1 * u * u + S2 * v * v + S3 * w * w;
  shear = std::sqrt((S1 - S2) * (S1 - S2) * u * u * v * v + (S2 - S3) * (S2 - S3) * v * v * w * w +
                    (S3 - S1) * (S3 - S1) * w * w * u * u);
}

double QZ_Coulomb::OptimalStressRatio(const QZ_PrincipalStress* reg, double pp, double mu,
                                      double* shear, double* normal) const {
  const double f = kPi / 2 - std::atan(mu);
  const double S1 = reg[0].magnitude, S3 = reg[2].magnitude;
  const double t = std::sin(f) * (S1 - S3) / 2;
  const double sn = (S1 + S3) / 2 - std::cos(f) * (S1 - S3) / 2;
  if (shear) *shear = t;
  if (normal) *normal = sn;
  return t / (mu * (sn - pp));
}

// Scans Sh/Sv away from 1 at a fixed shape ratio, tabulates how critical the optimal plane becomes
// and looks for the first pair of ratios that reaches target. Returns the number of rows, or 0
// when the table can't be allocated. The regional magnitudes are overwritten on the way, and kh
// and kH end at 0.
int QZ_Coulomb::CriticalStressRatios(double target, QZ_MultiVarObj& table) {
  kh = 0;
  kH = 0;
  if (!table.Allocate(8, 1000)) return 0;
  // v becomes the steepest principal axis, taken as the vertical one; it decides whether Sv is S1,
  // S2 or S3.
  int v = std::fabs(regional[1].inclination) >= std::fabs(regional[0].inclination) ? 1 : 0;
  if (std::fabs(regional[2].inclination) >= std::fabs(regional[v].inclination)) v = 2;
  const double R = shapeRatio;
  double t = v == 2 ? 1.05 : 0.95;
  double Q = 0;
  int picked = -1, rows = 500;
  double pickCh = ch, pickCH = cH;
  const int savedModel = backgroundModel;
  backgroundModel = 4;  // the lithostatic magnitudes need it
  for (int i = 0; i < 500; ++i) {
    // Fine steps start 0.05 below the target so that the scan doesn't jump over the narrow window
    // tested further down. In the first pass Q hasn't been computed yet.
    const bool near = i > 0 && Q > target - 0.05 && Q < 1.1;
    const double step = near ? 0.001 : (v == 2 ? 0.05 : 0.01);
    t += v == 2 ? step : -step;
    ch = static_cast<float>(t);
    // The three forms solve R = (S1 - S2) / (S1 - S3) for SH with Sv = 1. For v = 2, R = 0.5 and t
    // = 1.1, cH is 1.2, and (1.2 - 1.1) / (1.2 - 1) is 0.5 again. For v = 1 and v = 2, R must not
    // be 1.
    if (v == 2)
      cH = static_cast<float>((t - R) / (1 - R));
    else if (v == 1)
      cH = static_cast<float>((1 - R * t) / (1 - R));
    else
      cH = static_cast<float>(1 - (1 - t) * R);
    LithostaticStress(v);
    const double p = fluidDensity * kG * referenceDepthKm * 1000;
    double shear = 0, normal = 0;
    Q = OptimalStressRatio(regional.data(), p, receiver.friction, &shear, &normal);
    QZ_FaultRecord plane;
    QZ_EQMT::OptimalPlaneFromStress(regional.data(), receiver, plane);
    double rakeDeg = plane.rake * QZ_RAD2DEG;
    if (rakeDeg < 0) rakeDeg += 360;
    const double row[7] = {ch, cH, Q, shear * 1e-6, normal * 1e-6, p * 1e-6, rakeDeg};
    for (int c = 0; c < 7; ++c) table.Column(c)[i] = row[c];
    if (picked < 0 && Q >= target && Q < target + 0.05) {
      picked = i;
      pickCh = ch;
      pickCH = cH;
    }
    if ((picked >= 0 && Q > 1.2) || Q > 2) {
      // The row that ends the scan has been written but isn't counted.
      rows = i;
      break;
    }
  }
  backgroundModel = savedModel;
  if (picked > 0) {
    ch = static_cast<float>(pickCh);
    cH = static_cast<float>(pickCH);
  }
  static const char* names[7] = {"Sh/Sv", "SH/Sv", "ST", "Shear", "Normal", "Pp", "Rage"};
  static const char* units[7] = {"", "", "", "MPa", "MPa", "MPa", "Deg"};
  static const double hi[7] = {3.0, 3.0, 2.0, 100, 100, 100, 360};
  static const int plot[7] = {1, 2, 2, 0, 0, 0, 0};
  table.columnCount = 7;
  for (int c = 0; c < 7; ++c) {
    QZ_Var1D* var = table.GetColumnVar(c);
    var->Set(rows, 0.0, hi[c], names[c], units[c], plot[c]);
    if (c > 0) var->selected = 1;
  }
  table.dataRowCount = rows;
  table.header[0] = platform::StrFormat(
      "Sritical stress(%.4f): (S1-S2)/(S1-S3)=%.2f, Sh/Sv=%.3f, SH/Sv=%.3f, Sv(Lithostatic), "
      "Pf=Hydrostatic",
      target, R, ch, cH);
  table.headerCount = 1;
  return rows;
}

// Uses the same formulas as SlipTendencyOnPlane, but returns 0 when the pore pressure cancels the
// normal stress exactly. Stresses and pressure have to share one unit.
double ShearAndNormalStress(float s1, float s2, float s3, const QZ_Vector3D& e1,
                            const QZ_Vector3D& e2, const QZ_Vector3D& e3, double porePressure,
                            const QZ_Vector3D& n, double& shear, double& normal) {
  const double l1 = n.Dot(e1), l2 = n.Dot(e2), l3 = n.Dot(e3);
  const double a = l1 * l1, b = l2 * l2, c = l3 * l3;
  shear = std::sqrt(a * b * (s1 - s2) * (s1 - s2) + b * c * (s2 - s3) * (s2 - s3) +
                    c * a * (s3 - s1) * (s3 - s1));
  normal = s1 * a + s2 * b + s3 * c;
  const double effective = normal - porePressure;
  return effective != 0 ? shear / effective : 0;
}
