#pragma once
// Differential effective medium: ellipsoidal inclusions (one or two shape
// groups) are added to a host in small steps, each step replacing the
// fraction f of the current composite by inclusion material:
//   C <- C - f (C - C1) : [I + S : C^-1 : (C1 - C)]^-1,
// with S the Eshelby tensor of the inclusion shape in the current medium.
// Stiffnesses in GPa, densities in g/cm^3, velocities in km/s. Tensors are
// held as 6x6 matrices in the orthonormal (Mandel) form, where contraction of
// fourth-order tensors is the matrix product.
#include <array>
#include <string>

class QZ_MultiVarObj;

class QZ_ElasticDEM {
public:
  using Mat6 = std::array<std::array<double, 6>, 6>;

  QZ_ElasticDEM();
  virtual ~QZ_ElasticDEM() = default;

  void SetInclusionGroup(int group, float a1, float a2, float a3, float fraction);
  void SelectInclusionGroup(int group);
  void SetHostIsotropic(double lambda, double mu);
  void SetHostHexagonal(double C11, double C13, double C33, double C44, double C66);
  void SetInclusionHexagonal(double C11, double C13, double C33, double C44, double C66);
  void SaveHost() { savedHost = C0; }
  void RestoreHost() { C0 = savedHost; }

  // One step of fraction f; 1 done, 0 refused (message in LastError(), C0 unchanged).
  int Step(double f);
  // Steps from the saved host to the final porosity in nSteps equal porosity
  // increments, both groups per step, a row per step into the seven-column
  // isotropic table (or none when table is null). 1 done, 0 refused.
  int Run(double finalPorosity, int nSteps, QZ_MultiVarObj* table);
  void InitResultTable(QZ_MultiVarObj& t) const;
  void AddResultRow(QZ_MultiVarObj& t) const;

  // Effective isotropic moduli (Voigt average of C0), GPa.
  void IsotropicModuli(double& K, double& G) const;
  // Vp(0) = sqrt(C33 / rho), Vs(0) = sqrt(C44 / rho), Thomsen eps, gamma, delta.
  void EffectiveVelocities(double out[5]) const;
  // Analytic Eshelby tensor of the current aspect ratios in an isotropic
  // medium of Poisson's ratio nu (sphere, oblate or prolate spheroid).
  // 0 with a message for three different axes or non-positive axes.
  int EshelbyTensor(double nu, Mat6& S);
  double GetPorosity() const { return porosity; }
  const Mat6& Stiffness() const { return C0; }
  const std::string& LastError() const { return lastError; }

  // members the sheet writes directly
  std::array<std::array<double, 4>, 2> groups{};
  std::array<double, 3> aspect{1, 1, 1};
  double poisson = 0.25;
  double stepFraction = 0.0005;
  double porosity = 0;
  double density = 2.55;
  double hostDensity = 2.55;
  double inclusionDensity = 0.001;
  int scheme = 1;         // 1 compliance form, otherwise stiffness form
  int symmetryClass = 1;  // 1 isotropic ... 6
  int method = 1;         // 1 analytic; the numerical methods are not available here

private:
  Mat6 C0{}, C1{}, savedHost{};
  std::string lastError;
};

// Mandel-form helpers (exposed for tests).
bool InvertMat6(const QZ_ElasticDEM::Mat6& a, QZ_ElasticDEM::Mat6& out);
QZ_ElasticDEM::Mat6 IsotropicMandel(double lambda, double mu);
