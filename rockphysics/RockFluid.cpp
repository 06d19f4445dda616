/*
 * Fills the rock and fluid set from built-in defaults or from a "<formation" text block, and
 * derives densities and diffusivity from it. The two default setters start from a shared routine
 * and then write what differs, so together they assign every field. ReadFormationBlock assigns
 * just the properties its lines carry: names, the third fluid, residual saturations and the
 * capillary and relative-permeability parameters keep what the caller put there.
 */
#include "rockphysics/RockFluid.h"

#include <cstring>

#include "core/TextReader.h"

namespace {
void SetCommon(QZ_RockFluidSet& s) {
  s.Ks = 35e9;
  s.Gs = 28e9;
  s.mineralDensity = 2500;
  s.wetting = {2.25e9, 1000, 0.001, "Water"};
  s.nonWetting = {4.6e7, 620, 7e-5, "sc CO2"};
  s.third = {1.5e9, 820, 0.01, "Oil"};
  s.residualWetting = 0.021;
  s.mixingLaw = 0;
  s.brieExponent = 10;
  s.spare1 = 0.25;
  s.spare2 = 1e-12;
  s.coreyL = 1;
  s.coreyLambda = 2;
  s.coreyEpsilon = 1;
  s.vgN = 2.811;
  s.vgEta = 0.5;
  s.vgChi = 1.89;
  s.relPermModel = 0;
  s.spare3 = 9.82;
  s.spare4 = 1.0;
  s.shellRadius = 0.0015;
  s.cutOff = 0;
  s.So = 0;
  s.Sw = 0.5f;
  s.frequency = 260000;
  s.saturationRange = "0.0, 1.0, 0.01";
}
}  // namespace

void SetDefaultCrustFluids(QZ_RockFluidSet& s) {
  SetCommon(s);
  s.rockName = "Crust";
  s.Ku = 32e9;
  s.Kd = 30e9;
  s.Gd = 30e9;
  s.porosity = 0.1;
  s.permeability = 1e-16;
  s.residualNonWetting = 0.01;
  s.correlationDistance = 0.01;
  s.hurst = 0.2;
  s.frequencyRange = "0.001, 1e3, *=1.2";
}

void SetDefaultSandstoneFluids(QZ_RockFluidSet& s) {
  SetCommon(s);
  s.rockName = "Tako Sandstone";
  s.Ku = 8e9;
  s.Kd = 6e9;
  s.Gd = 6e9;
  s.porosity = 0.24;
  s.permeability = 1e-14;
  s.residualNonWetting = 0.1;
  s.correlationDistance = 0.0015;
  s.hurst = 0.8;
  s.frequencyRange = "0.01, 1e7, *=1.2";
}

// The non-wetting fluid fills whatever Sw and So leave. The defaults, with Sw = 0.5 and So = 0,
// give 500 + 310 = 810 kg/m^3.
double FluidDensity(const QZ_RockFluidSet& s) {
  return s.Sw * s.wetting.density + (1 - s.Sw - s.So) * s.nonWetting.density +
         s.So * s.third.density;
}

// Takes the saturations as arguments, so a sweep can evaluate many of them without changing the
// set.
double BulkDensityAt(const QZ_RockFluidSet& s, float Sw, float So) {
  const double fluid =
      Sw * s.wetting.density + (1 - Sw - So) * s.nonWetting.density + So * s.third.density;
  return (1 - s.porosity) * s.mineralDensity + s.porosity * fluid;
}

double BulkDensity(const QZ_RockFluidSet& s) {
  return (1 - s.porosity) * s.mineralDensity + s.porosity * FluidDensity(s);
}

double HydraulicDiffusivity(const QZ_RockFluidSet& s) {
  // Poroelastic diffusivity (Rice and Cleary; Detournay and Cheng): the
  // drained and undrained P-wave-like moduli carry 4G/3.
  const double alpha = 1 - s.Kd / s.Ks;
  const double g = 4 * s.Gd / 3;
  // The wetting viscosity is used whatever the saturation, and Kd must differ from Ks or alpha is
  // zero. The sandstone defaults give 0.02 * 14 / 16 / 0.6865, about 0.0255 m^2/s.
  return (s.Ku - s.Kd) * s.permeability / s.wetting.viscosity * (s.Kd + g) / (s.Ku + g) /
         (alpha * alpha);
}

int ReadFormationBlock(platform::File* file, QZ_RockFluidSet& set, int positioned) {
  constexpr int kLine = 1024;
  char line[kLine];
  if (!file) return 0;
  if (!positioned) {
    for (;;) {
      if (!ReadDataLine(line, file, kLine)) return 0;
      // Tested before the closing tags, so a line holding both still opens the block.
      if (std::strstr(line, "<formation")) break;
      if (std::strstr(line, "</case") || std::strstr(line, "</Fenrik")) return 0;
    }
  }
  // The next data line, empty at the end of the text (every key then takes
  // its default).
  bool ended = false;  // "[END]" or the end of the input ends the text for good
  // Every call reuses the one line buffer, so all keys of a line must be read before the next
  // call. Once ended is set, no further line is read and the rest of the block falls to defaults.
  auto next = [&]() {
    if (ended || !ReadDataLine(line, file, kLine)) ended = true, line[0] = '\0';
    return static_cast<const char*>(line);
  };
  constexpr double GPa = 1e9, cm = 0.01;
  const char* l = next();  // 1
  set.porosity = GetKeyDouble(l, "porosity=", 0.2);
  set.permeability = GetKeyDouble(l, "K=", 100) * 1e-15;
  l = next();  // 2
  set.Ks = GetKeyDouble(l, "K=", 35) * GPa;
  set.Gs = GetKeyDouble(l, "G=", 28) * GPa;
  set.mineralDensity = GetKeyDouble(l, "den=", 2500);
  l = next();  // 3
  set.Kd = GetKeyDouble(l, "K=", 6) * GPa;
  set.Gd = GetKeyDouble(l, "G=", 6) * GPa;
  l = next();  // 4
  set.Ku = GetKeyDouble(l, "K_u=", 8) * GPa;
  // Skipped lines must still be consumed, or the keys after them would be looked up on the wrong
  // lines.
  next(), next();  // 5, 6
  l = next();      // 7
  set.wetting.K = GetKeyDouble(l, "K=", 2.25) * GPa;
  set.wetting.density = GetKeyDouble(l, "den=", 1000);
  // A key is matched anywhere in the line, so this fragment also matches inside a longer word that
  // ends with it.
  set.wetting.viscosity = GetKeyDouble(l, "isc=", 0.001);
  l = next();  // 8
  set.nonWetting.K = GetKeyDouble(l, "K=", 0.05) * GPa;
  set.nonWetting.density = GetKeyDouble(l, "den=", 1.0);
  set.nonWetting.viscosity = GetKeyDouble(l, "isc=", 1e-5);
  next(), next();  // 9, 10
  l = next();      // 11
  set.correlationDistance = GetKeyDouble(l, "a=", 1) * cm;
  set.hurst = GetKeyDouble(l, "urst=", 0.3);
  set.cutOff = GetKeyDouble(l, "_0=", 0) * cm;
  l = next();  // 12
  set.shellRadius = GetKeyDouble(l, "b=", 1) * cm;
  next(), next();  // 13, 14
  l = next();      // 15
  set.Sw = GetKeyFloat(l, "Sw=", 0.5f);
  set.saturationRange = GetKeyWord(l, "Sw[]=", "1.0, 0.0, -0.01");
  l = next();  // 16
  set.frequency = GetKeyFloat(l, "F=", 260000.0f);
  set.frequencyRange = GetKeyWord(l, "F[]=", "0.001, 1e7, *=2");
  // Consumes the unused seventeenth line, so the caller's next read starts after it.
  next();
  return 1;
}
