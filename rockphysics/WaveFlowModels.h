#pragma once
// Wave-induced-flow models of partly saturated rock: the common base with its
// reference velocities, patchy (Hill) and uniform (Wood) bounds and table
// plots; Biot, squirt and combined Biot-squirt flow; continuous random media
// with Gaussian, exponential and fractal correlation; White's spherical,
// layered, self-similar and diffusion patch models; the Darcy-Brinkman-Biot
// plane-wave tables. Every model reads the rock and pore-fluid set it is
// given (SI units) and fills plot tables without growing them.
#include <complex>
#include <string>
#include <vector>

#include "rockphysics/FluidFormulas.h"
#include "rockphysics/RockFluid.h"

class QZ_MultiVarObj;
struct QZ_RockFluidSet;

// Result of one model evaluation (see the index comments).
struct QZ_LDMResult {
  // 0 Vs, 1 Vp, 2-3 further P waves, 4 1/Qs, 5 1/Qp, 6-7 1/Q of the further
  // P waves, 8-16 amplitudes and phases of the two-fluid model, 17 bulk
  // density, 18-19 complex P-wave modulus (Pa).
  double v[20] = {};
  void Clear();
};

// 2 J1(z) / (z J0(z)) for complex z (1 at z = 0).
std::complex<double> BesselJ1J0Ratio(std::complex<double> z);

class QZ_ElasticLDM {
public:
  QZ_ElasticLDM();
  virtual ~QZ_ElasticLDM() = default;
  virtual int PlotVsSaturation(QZ_MultiVarObj* t, double frequency, const char* swRange);
  virtual int PlotVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange);
  virtual int PlotFamilies(QZ_MultiVarObj* t, const char* swRange, const char* fRange, int type);
  // 0 on success. The base clears the result and leaves the bounds alone.
  virtual int ComputeModel(double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                           double* vpWood);

  void SetRockFluid(QZ_RockFluidSet* s) { rf_ = s; }
  QZ_RockFluidSet* RockFluid() const { return rf_; }
  std::string GetPlotMenuText() const;
  const std::string& Name() const { return name_; }
  int PlotCount() const { return count_; }
  const std::string& PlotItem(int i) const { return items_[i]; }

  void ComputeFullSaturation1(double* ksat, double* rho, double* vp, double* vs) const;
  void ComputeFullSaturation2(double* ksat, double* rho, double* vp, double* vs) const;
  void ComputeHillWoodVelocities(double frequency, double Sw, double* vpHill, double* vpWood) const;

  // Darcy-Brinkman-Biot tables (fixed granular medium); return 1.
  int TabulateDbbVsFrequency(QZ_MultiVarObj* t, float X, const char* omegaRange);
  int TabulateDbbVsDistance(QZ_MultiVarObj* t, float omega, const char* xRange);

  // Patch-size plots: b ranges in cm; the set's b is restored afterwards.
  int PlotVsPatchSize(QZ_MultiVarObj* t, double Sw, double f, const char* bRange);
  int PlotPatchFamiliesVsSw(QZ_MultiVarObj* t, double f, const char* swRange, const char* bRange,
                            int kind);
  int PlotPatchFamiliesVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange,
                                   const char* bRange, int kind);
  int PlotAttenuationFamilies(QZ_MultiVarObj* t, const char* swRange);
  int PlotVelocityChangeFamilies(QZ_MultiVarObj* t, const char* swRange);

protected:
  void AppendItem(const char* format);
  // Velocity axis from the two full-saturation P velocities.
  void VelocityAxis(float& ymin, float& ymax) const;
  void FullSaturation(int which, double* ksat, double* rho, double* vp, double* vs) const;

  QZ_RockFluidSet* rf_ = nullptr;
  std::string name_;
  std::vector<std::string> items_;
  int count_ = 0;
};

// The pore fluid of the set at Sw (fluid 3 keeps the set's share): MixFluids
// of the shared formulas.
using QZ_MixedFluid = QZ_FluidPhase;

class QZ_ElasticLDM_BISQ : public QZ_ElasticLDM {
public:
  QZ_ElasticLDM_BISQ();
  int ComputeModel(double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                   double* vpWood) override;
  int ComputeVariant(int variant, double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                     double* vpWood);
  void PlotVariantsVsFrequency(QZ_MultiVarObj* t, const char* fRange, int shear);
  void PlotVsSquirtLength(QZ_MultiVarObj* t, int, double frequency, const char* rRange);

  int variant = 0;          // 0 Biot, 1 squirt, 2 BISQ, 3 reformulated, 4 extended squirt
  double tortuosity = 3.0;  // variants 0, 2, 3
  double R = 1e-3;          // squirt-flow length, m
};

class QZ_ElasticLDM_CRM : public QZ_ElasticLDM {
public:
  QZ_ElasticLDM_CRM(double shortCut, double length);
  int ComputeModel(double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                   double* vpWood) override;
  virtual std::complex<double> CorrelationFunction(std::complex<double> z, double a) = 0;
  virtual double ModulusVariance(double Sw);
  int PlotCorrelation(QZ_MultiVarObj* t, double L);
  int PlotHypergeometric(QZ_MultiVarObj* t, double a, double b, double c, double x0, double x1);
  int PlotFamiliesVsSaturation(QZ_MultiVarObj* t, double f, const char* swRange,
                               const char* sclRange, int type);
  int PlotFamiliesVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange,
                              const char* sclRange, int type);

  int kind = 0;  // 1 normal, 2 exponential, 3 fractal
  double shortCut = 0, length = 0;
  QZ_ElasticLDM* partner = nullptr;  // not owned

private:
  int Families(QZ_MultiVarObj* t, bool vsSaturation, double fixed, const char* rows,
               const char* sclRange, int type);
};

class QZ_ElasticLDM_CRM_Norm : public QZ_ElasticLDM_CRM {
public:
  QZ_ElasticLDM_CRM_Norm(double shortCut, double length);
  std::complex<double> CorrelationFunction(std::complex<double> z, double a) override;
};
class QZ_ElasticLDM_CRM_Expon : public QZ_ElasticLDM_CRM {
public:
  QZ_ElasticLDM_CRM_Expon(double shortCut, double length);
  std::complex<double> CorrelationFunction(std::complex<double> z, double a) override;
};
class QZ_ElasticLDM_CRM_Fract : public QZ_ElasticLDM_CRM {
public:
  QZ_ElasticLDM_CRM_Fract(double shortCut, double length, double hurst);
  std::complex<double> CorrelationFunction(std::complex<double> z, double a) override;
  double hurst;
};
// Type 1 normal, 2 exponential, 3 fractal from the set's lengths; else null.
QZ_ElasticLDM_CRM* CreateRandomMediumModel(int type, QZ_RockFluidSet* s);

class QZ_ElasticLDM_White : public QZ_ElasticLDM {
public:
  QZ_ElasticLDM_White();
  int PlotVsSaturation(QZ_MultiVarObj* t, double frequency, const char* swRange) override;
  int PlotVsFrequency(QZ_MultiVarObj* t, double Sw, const char* fRange) override;
  int ComputeModel(double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                   double* vpWood) override;

  int Variant = 0;                       // 0 spheres, 1 layers, 2 self-similar spheres, 3 diffusion
  QZ_ElasticLDM* SquirtModel = nullptr;  // not owned
  bool InnerFluid1 = false;
  double b0 = 1e-5, b1 = 0.01;  // m

private:
  struct Fluid {
    double K, rho, eta;
  };
  void SphericalCore(const Fluid& A, const Fluid& B, double a, double b, double f,
                     QZ_LDMResult* r) const;
  void Spherical(double f, double Sw, QZ_LDMResult* r, double* h, double* w);
  void Layered(double f, double Sw, QZ_LDMResult* r, double* h, double* w) const;
  void SelfSimilar(double f, double Sw, QZ_LDMResult* r, double* h, double* w) const;
  void Diffusion(double f, double Sw, QZ_LDMResult* r, double* h, double* w) const;
};

// One Darcy-Brinkman-Biot plane wave: RZ1, DMP1, PHS1, RZ2, DMP2, PHS2, RZ3,
// DMP3, PHS3, PHSP, PHSW, PHSU.
void DarcyBrinkmanBiotWaves(double out[12], float omega, float X);

// Van Genuchten-Mualem relative permeabilities and capillary head: the
// shared VanGenuchtenMualem (FluidFormulas.h) with the triple (n, L, alpha).

// Roots of c[0] x^3 + c[1] x^2 + c[2] x + c[3] = 0 ordered by increasing
// modulus; false when the leading coefficient vanishes or a root is not finite.
bool CubicRoots(const std::complex<double> c[4], std::complex<double> roots[3]);

// Solid frame and two fluids coupled by inertia, drag and capillarity: three
// P waves and one S wave; keeps the last capillary pressure and slope.
class QZ_ElasticLDM_Triphase : public QZ_ElasticLDM {
public:
  QZ_ElasticLDM_Triphase();
  int ComputeModel(double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                   double* vpWood) override;
  double Pc = 0, PcSlope = 0;  // Pa
};

// Two immiscible fluids with delayed capillary relaxation; returns 1 for a
// coefficient set whose static stiffness is not positive.
class QZ_ElasticLDM_TwoFluid : public QZ_ElasticLDM {
public:
  QZ_ElasticLDM_TwoFluid();
  int ComputeModel(double frequency, double Sw, QZ_LDMResult* r, double* vpHill,
                   double* vpWood) override;
  double Mww = 2.0e9, Msw = 1.0e9, Mnn = 0.8e9, Msn = 0.4e9, Mwn = 0.2e9;  // Pa
  double Xialf = 0.01;                                                     // s
  double Pc = 0, Kcp = 0, Kds = 0;
};
