#pragma once
// Rock, frame and pore-fluid parameters carried by the pore-pressure,
// faulting and simulator documents, with their two default sets and the
// derived densities and hydraulic diffusivity. SI units.
#include <string>

namespace platform {
class File;
}

struct QZ_FluidPhase {
  double K = 0;          // bulk modulus, Pa
  double density = 0;    // kg/m^3
  double viscosity = 0;  // Pa s
  std::string name;
};

struct QZ_RockFluidSet {
  std::string rockName;
  double Ks = 0, Gs = 0, mineralDensity = 0;  // grains
  double Ku = 0, Kd = 0, Gd = 0;              // frame: undrained, dry bulk, dry shear
  double porosity = 0;
  double permeability = 0;  // m^2
  QZ_FluidPhase wetting, nonWetting, third;
  double residualWetting = 0, residualNonWetting = 0;
  int mixingLaw = 0;  // 0 Reuss, 1 Voigt, 2 Brie
  double brieExponent = 0;
  double spare1 = 0, spare2 = 0;
  double coreyL = 0, coreyLambda = 0, coreyEpsilon = 0;
  double vgN = 0, vgEta = 0, vgChi = 0;
  int relPermModel = 0;  // 0 van Genuchten, otherwise Brooks-Corey
  double spare3 = 0, spare4 = 0;
  double shellRadius = 0;          // m
  double correlationDistance = 0;  // m
  double hurst = 0;
  double cutOff = 0;  // m
  float So = 0, Sw = 0;
  float frequency = 0;  // Hz
  std::string saturationRange, frequencyRange;
};

void SetDefaultCrustFluids(QZ_RockFluidSet& s);
void SetDefaultSandstoneFluids(QZ_RockFluidSet& s);
double FluidDensity(const QZ_RockFluidSet& s);
double BulkDensity(const QZ_RockFluidSet& s);
double BulkDensityAt(const QZ_RockFluidSet& s, float Sw, float So);
// c = k / eta (Ku - Kd)(Kd + 4 Gd / 3) / ((Ku + 4 Gd / 3) alpha^2), alpha = 1 - Kd / Ks.
double HydraulicDiffusivity(const QZ_RockFluidSet& s);

// Reads a "<formation" block of a text into the set. With positioned nonzero
// the caller has just read the line holding "<formation"; otherwise data
// lines are searched for it, the search ending with 0 at the end of the text
// or at a line holding "</case" or "</Fenrik". The block is a fixed sequence
// of sixteen data lines (and one more, not used) after that line, each key
// found anywhere in its line; a missing key or line gives the default.
// Moduli are read in GPa, lengths in cm, permeability in 1e-15 m^2. Returns
// 1 once the block is positioned.
int ReadFormationBlock(platform::File* file, QZ_RockFluidSet& set, int positioned);
