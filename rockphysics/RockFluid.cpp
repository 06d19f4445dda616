#include "rockphysics/RockFluid.h"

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

double FluidDensity(const QZ_RockFluidSet& s) {
  return s.Sw * s.wetting.density + (1 - s.Sw - s.So) * s.nonWetting.density +
         s.So * s.third.density;
}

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
  return (s.Ku - s.Kd) * s.permeability / s.wetting.viscosity * (s.Kd + g) / (s.Ku + g) /
         (alpha * alpha);
}
