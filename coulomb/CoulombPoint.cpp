// Everything the engine knows at one point and instant: the summed source
// fields, the stress change resolved on the receiver, the surface-load pore
// pressure, and the plain-text point report.
#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr double kRad2Deg = 180.0 / 3.141592653589793;
using platform::StrFormat;
}  // namespace

int QZ_Coulomb::PointReport(float x, float y, float z, const QZ_FaultRecord* rcv, QZ_Vector3D& u,
                            double* strain, double* stress, double* result, double time, int reset,
                            std::string reportPath) {
  if (reset) {
    u = QZ_Vector3D(0, 0, 0);
    for (int k = 0; k < 6; ++k) strain[k] = 0;
  }
  for (const auto& f : faults)
    if (f->IsSource()) f->FieldAtReceiver(x, y, z, u, strain, earth.get(), time);
  for (const auto& l : surfaceLoads) {
    if (!l->active) continue;
    l->PrepareAt(time);
    l->FieldAtPoint(x, y, z, u, strain, earth.get());
  }
  for (int k = 0; k < 4; ++k) result[k] = 0;
  CoulombAtPoint(rcv, x, y, z, strain, stress, result);
  result[3] = 0;
  float diffusivity = 0;
  const double pp = LoadPorePressure(x, y, z, time, porePressureType, &diffusivity);
  result[3] += pp;
  if (rcv) result[2] += pp * rcv->friction;
  if (reportPath.empty()) return 0;

  std::string s;
  double ll[2] = {0, 0};
  if (geoProj) geoProj->ToLoLaF(x, y, ll);
  s += StrFormat("Lo=%.4f, La=%.4f, H=%.2fkm, t=%s\n", ll[0], ll[1],
                 (z + earth->surfaceElevation) * 0.001, FormatJulianDay(time, 0).c_str());
  s += StrFormat("%0d-D pressure-diffusing, C=%.2fm^2/s", porePressureType, hydraulicDiffusivity);
  s += ReceiverFaultText(1) + "\n";
  s += BackgroundStressText() + "\n";
  s += SourcesText() + "\n";
  s += "\nStrain convence: + for extension and dilatancy\n";
  const double* e = strain;  // xx, yy, zz, yz, xz, xy
  s += StrFormat(
      "dStrain(1e-6): Ev=%.4f, Ea=%.4f, Exx=%.4f, Eyy=%.4f, Ezz=%.4f, Exy=%.4f, Exz=%.4f, "
      "Eyz=%.4f\n",
      (e[0] + e[1] + e[2]) * 1e6, (e[0] + e[1]) * 1e6, e[0] * 1e6, e[1] * 1e6, e[2] * 1e6,
      e[5] * 1e6, e[4] * 1e6, e[3] * 1e6);
  QZ_PrincipalAxis ea[3];
  PrincipalAxes(strain, ea);
  s += "Pricipal dStrain (1e-6):\n";
  for (int i = 0; i < 3; ++i)
    s += StrFormat("  S%d: Strain=%.4f, Az=%.2f, Plunge=%.2f\n", i + 1, ea[i].value * 1e6,
                   ea[i].azimuth * kRad2Deg, ea[i].plunge * kRad2Deg);
  s += StrFormat("dStress:   Shear=%.4f, Normal(+for extension)=%.4f, P.P.=%.4f, CFS=%.4f\n",
                 result[0] * 1e-6, result[1] * 1e-6, result[3] * 1e-6, result[2] * 1e-6);
  s += "\n\nStress tensor (+ for compression):\n";
  double B[6], T[6];
  BackgroundStressAt(x, y, z, B, 0.0);
  for (int k = 0; k < 6; ++k) T[k] = B[k] - stress[k];
  auto tensor = [&](const char* label, const double* t) {
    s += StrFormat("%s: Txx=%.4f, Tyy=%.4f, Tzz=%.4f, Txy=%.4f, Txz=%.4f, Tyz=%.4f\n", label,
                   t[0] * 1e-6, t[1] * 1e-6, t[2] * 1e-6, t[5] * 1e-6, t[4] * 1e-6, t[3] * 1e-6);
  };
  tensor(" Backgound stress(MPa)", B);
  tensor("     Total stress(MPa)", T);
  QZ_PrincipalAxis ba[3], ta[3];
  PrincipalAxes(B, ba);
  PrincipalAxes(T, ta);
  s += "Pricipal stress:\n";
  const char* bl[3] = {" Backgroud S1", "           S2", "           S3"};
  const char* tl[3] = {"     Total S1", "           S2", "           S3"};
  for (int i = 0; i < 3; ++i)
    s += StrFormat("%s: Stress=%.4fMPa, Az=%.2f, Plunge=%.2f\n", bl[i], ba[i].value * 1e-6,
                   ba[i].azimuth * kRad2Deg, ba[i].plunge * kRad2Deg);
  for (int i = 0; i < 3; ++i)
    s += StrFormat("%s: Stress=%.4fMPa, Az=%.2f, Plunge=%.2f\n", tl[i], ta[i].value * 1e-6,
                   ta[i].azimuth * kRad2Deg, ta[i].plunge * kRad2Deg);
  s += StrFormat("Stress change: %.2f, %.2f, %.2f\n", (ta[0].value - ba[0].value) * 1e-6,
                 (ta[1].value - ba[1].value) * 1e-6, (ta[2].value - ba[2].value) * 1e-6);
  float rot[3];
  for (int i = 0; i < 3; ++i) {
    QZ_Vector3D a, b;
    a.SetAzimuthElevation(ba[i].azimuth, ba[i].plunge);
    b.SetAzimuthElevation(ta[i].azimuth, ta[i].plunge);
    rot[i] = static_cast<float>(std::acos(std::clamp(a.Dot(b), -1.0, 1.0)) * kRad2Deg);
  }
  s += StrFormat("Rotation(deg): %.2f, %.2f, %.2f\n", rot[0], rot[1], rot[2]);
  // A report that cannot be written is skipped; the outputs stand.
  if (!platform::WriteFileAtomically(reportPath, s))
    platform::Log(platform::LogLevel::Info, "point report not written: %s", reportPath.c_str());
  return 0;
}
